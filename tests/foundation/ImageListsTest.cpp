// System image lists in four sizes, scaled copies, own lists; shell execution with reported
// errors, command-line splitting, class-root look-ups and the image-viewer decision.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "foundation/ui/clsQZImageList.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/libShellExecute.h"
#include "foundation/ui/uOpenWithImageViewer.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/ui/ImgList.h"
#include "common/TempDir.h"
#include "common/Wait.h"

namespace {

// Writes the bytes of Text unchanged, with no byte-order mark and no character conversion, and
// replaces any file of that name. The tests below use it for a batch script, a text file and the
// viewer launcher.
void WriteText(const std::wstring& File, const std::string& Text) {
  HANDLE H = CreateFileW(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD N = 0;
  WriteFile(H, Text.data(), static_cast<DWORD>(Text.size()), &N, nullptr);
  CloseHandle(H);
}

TEST(ImageLists, FourSystemListsOfTheirRealSizes) {
  // Holds a reference, not a copy, so each case checks the process-wide list that the accessor
  // returns.
  struct Case {
    TQZImageList& L;
    TImgListStyle Style;
    int Size;
  } cases[] = {
      {SysImageListSmall(), ilsSmall, 16},
      {SysImageListLarge(), ilsLarge, 32},
      {SysImageListExtraLarge(), ilsExtraLarge, 48},
      {SysImageListJumbo(), ilsJumbo, 256},
  };
  // For every size, the style, width and height that the wrapper reports must agree with what the
  // native comctl32 list says about itself, and the list must already hold images.
  for (auto& c : cases) {
    EXPECT_TRUE(c.L.SystemImgLst());
    ASSERT_NE(c.L.Handle(), nullptr) << c.Size;
    EXPECT_EQ(c.L.ImagelistStyle(), c.Style);
    EXPECT_EQ(c.L.Width(), c.Size);
    EXPECT_EQ(c.L.Height(), c.Size);
    int W = 0, H = 0;
    // ImageList_GetIconSize reads the size from the native handle, so this catches a wrapper that
    // only stores the nominal size.
    ASSERT_TRUE(ImageList_GetIconSize(c.L.Handle(), &W, &H));
    EXPECT_EQ(W, c.Size);
    EXPECT_GT(ImageList_GetImageCount(c.L.Handle()), 0);
  }
  EXPECT_EQ(&SysImageListSmall(), &SysImageListSmall());  // one instance per process
}

TEST(ImageLists, ScaledCopiesAreNeverEnlarged) {
  // The path does not exist, yet an index still comes back, because the look-up goes by extension,
  // as the next check shows.
  int Txt = SysImageListSmall().GetSystemIconIndex(std::wstring(L"C:\\nowhere\\missing.txt"));
  EXPECT_GE(Txt, 0);
  EXPECT_EQ(Txt, GetSysIconIndexOfName(L".txt", false, FILE_ATTRIBUTE_NORMAL));  // by its extension

  struct Case {
    TImgListStyle Style;
    int Want;
    int Got;
  } cases[] = {
      {ilsLarge, 16, 16},   {ilsLarge, 64, 32},      {ilsJumbo, 100, 100},
      {ilsJumbo, 512, 256}, {ilsExtraLarge, 48, 48}, {ilsSmall, 8, 8},
  };
  // The cases trace one rule. A request at or below the list's native size is met exactly, and a
  // larger one is clamped: 64 from the 32-pixel large list gives 32, and 512 from the 256-pixel
  // jumbo list gives 256. A request of 100 from jumbo is scaled down to 100.
  for (const auto& c : cases) {
    auto I = GetSysImageListIcon(Txt, c.Want, c.Want, c.Style);
    ASSERT_TRUE(I && !I->Empty()) << c.Style;
    EXPECT_EQ(I->Width(), c.Got) << c.Style << " " << c.Want;
    EXPECT_EQ(I->Height(), c.Got) << c.Style << " " << c.Want;
    // The bitmap variant follows the same clamping rule as the icon.
    auto B = GetSysImageListBitmap(Txt, c.Want, c.Want, c.Style);
    ASSERT_TRUE(B);
    EXPECT_EQ(B->Width(), c.Got) << c.Style << " " << c.Want;
  }
  // The scaled bitmap holds the icon on white, not an empty picture.
  auto B = GetSysImageListBitmap(Txt, 24, 24, ilsJumbo);
  ASSERT_TRUE(B);
  int NonWhite = 0;
  for (int y = 0; y < 24; ++y) {
    // Each pixel is read as four bytes. The first three bytes all at 255 count as white, and the
    // fourth is not looked at.
    auto* Row = static_cast<const std::uint8_t*>(B->ScanLine(y));
    for (int x = 0; x < 24; ++x)
      if (Row[x * 4] != 255 || Row[x * 4 + 1] != 255 || Row[x * 4 + 2] != 255) ++NonWhite;
  }
  // More than 20 of the 576 pixels must differ from white, which shows that the icon was drawn
  // onto the white background.
  EXPECT_GT(NonWhite, 20);
  // An index far past the end of the list gives no icon at all rather than an empty one.
  EXPECT_EQ(GetSysImageListIcon(100000, 16, 16, ilsSmall), nullptr);

  std::unique_ptr<TIcon> G;
  // ExtractIcon fills the caller's unique_ptr and replaces any icon it held. The size follows the
  // list it is called on: 32 here, 16 below.
  EXPECT_TRUE(SysImageListLarge().ExtractIcon(Txt, G));
  ASSERT_TRUE(G);
  EXPECT_EQ(G->Width(), 32);
  wchar_t Sys[MAX_PATH];
  GetSystemDirectoryW(Sys, MAX_PATH);
  // The wstring overload takes a path and looks up the icon shown for that folder.
  EXPECT_TRUE(SysImageListSmall().ExtractIcon(std::wstring(Sys), G));
  EXPECT_EQ(G->Width(), 16);
  EXPECT_TRUE(SysImageListSmall().ExtractIconCSIDL(CSIDL_DRIVES, G));
  // A parse name that the shell cannot resolve raises EOSError rather than returning false.
  EXPECT_THROW(SysImageListSmall().ExtractIcon(std::wstring(L"::{not a guid}\\x"), G), EOSError);
  // The arguments are height, then width: asking for 20, 30 gives a bitmap 30 wide and 20 high.
  auto Bmp = IconToBitmap(*G, 20, 30);
  EXPECT_EQ(Bmp->Width(), 30);
  EXPECT_EQ(Bmp->Height(), 20);
  // The shield glyph may be null, and then nothing is checked. When present, it has the system's
  // small-icon width.
  if (TBitmap* Shield = ElevationShieldGlyph()) {
    EXPECT_EQ(Shield->Width(), GetSystemMetrics(SM_CXSMICON));
  }
}

TEST(ImageLists, OwnListsAndCopies) {
  // The false argument makes an own, non-system list. It takes the style's size, 48 for extra
  // large, until SetSize changes it.
  TQZImageList Own(false, ilsExtraLarge);
  EXPECT_FALSE(Own.SystemImgLst());
  EXPECT_EQ(Own.Width(), 48);
  Own.SetSize(24, 24);
  EXPECT_EQ(Own.Width(), 24);
  TImageList Target(nullptr);
  Target.SetSize(16, 16);
  EXPECT_EQ(Own.CopyFromSysToImgList(0, &Target), -1);  // own lists have no system icons
  EXPECT_EQ(Target.Count(), 0);
  // CopyFromSysToImgList appends to the target and returns the new image's index. That is 0 here,
  // then 1 for the system folder's icon, so the target ends with two images.
  int I = SysImageListSmall().CopyFromSysToImgList(0, &Target);
  EXPECT_EQ(I, 0);
  wchar_t Sys[MAX_PATH];
  GetSystemDirectoryW(Sys, MAX_PATH);
  EXPECT_EQ(SysImageListSmall().CopyFromSysToImgList(std::wstring(Sys), &Target), 1);
  EXPECT_EQ(Target.Count(), 2);
  // Icons of a file: not for the big lists, whose target is left alone.
  std::wstring Shell32 = std::wstring(Sys) + L"\\shell32.dll";
  // Both big lists return -1 for an icon taken from a file and add nothing, so the target still
  // holds its two images.
  EXPECT_EQ(SysImageListJumbo().ExtractIconFromFile(Shell32, 0, &Target), -1);
  EXPECT_EQ(SysImageListExtraLarge().ExtractIconFromFile(Shell32, 0, &Target), -1);
  EXPECT_EQ(Target.Count(), 2);
  // The small list appends the file's first icon at index 2. An icon index that the DLL does not
  // have returns -1.
  EXPECT_EQ(SysImageListSmall().ExtractIconFromFile(Shell32, 0, &Target), 2);
  EXPECT_EQ(SysImageListSmall().ExtractIconFromFile(Shell32, 100000, &Target), -1);
  // The returned HICON belongs to the caller, hence the DestroyIcon after the check.
  HICON H = SysImageListLarge().ExtractHIconFromFile(Shell32, 0);
  EXPECT_NE(H, nullptr);
  if (H) DestroyIcon(H);

  // Copies image 0 of the jumbo list into the own list, stretched to its current 24-pixel size.
  // The return value is the new index in Own.
  EXPECT_EQ(Own.StretchCopyFromQZImgl(0, SysImageListJumbo()), 0);
  TBitmap Glyph(10, 10, pf32bit);
  EXPECT_EQ(Own.InsertGlyphInImgl(Glyph), 1);
  // A glyph file that cannot be loaded returns -1 and adds nothing, so the list holds exactly the
  // two images counted next.
  EXPECT_EQ(Own.InsertGlyphInImgl(std::wstring(L"C:\\missing.ico")), -1);
  EXPECT_EQ(ImageList_GetImageCount(Own.Handle()), 2);
  Own.Clear();
  EXPECT_EQ(ImageList_GetImageCount(Own.Handle()), 0);
}

// ---- Shell execution ---------------------------------------------------------------------

TEST(ShellExec, ErrorTextsAndCommandLines) {
  // ShellExecute reports failure with values of 32 or less. The table maps the known codes to
  // texts, and codes without an entry (0, 4, 33, 42) give an empty string.
  struct Case {
    INT_PTR Code;
    const wchar_t* Text;
  } cases[] = {
      {2, L"File not found"},
      {3, L"Path not found"},
      {5, L"Access denied"},
      {8, L"Out of memory"},
      {26, L"A sharing violation occured"},
      {27, L"File association information not complete"},
      {28, L"DDE operation timed out"},
      {29, L"DDE operation failed"},
      {30, L"DDE operation busy"},
      {31, L"File association not available"},
      {32, L"Dynamic-link library not found"},
      {0, L""},
      {4, L""},
      {33, L""},
      {42, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellExecuteErrorText(c.Code), c.Text) << c.Code;

  struct Cmd {
    const wchar_t* Line;
    // End is a 1-based position. For "C:\Tools\ed.exe -n file.txt" it is the blank after ".exe",
    // the 16th character, and "a.dll x" ends at 6 the same way. With no blank after ".exe" or
    // ".dll", the result is the length plus one: 17 for the 16-character "notepad file.txt", and 1
    // for the empty string.
    size_t End;
  } cmds[] = {
      {L"C:\\Tools\\ed.exe -n file.txt", 16},
      {L"notepad file.txt", 17},
      {L"a.dll x", 6},
      {L"C:\\x.EXE", 9},  // no blank after: the whole text
      {L"x.e", 4},
      {L"", 1},
      {L"\"C:\\Program Files\\a.exe\" b", 27},  // a quoted path is not recognised: callers split those themselves
  };
  for (const auto& c : cmds) EXPECT_EQ(GetCommandLineExeEnd(c.Line), c.End) << c.Line;

  // StrToCoTaskMem returns a copy in COM task memory, which the caller frees with CoTaskMemFree.
  wchar_t* M = StrToCoTaskMem(L"abc");
  ASSERT_NE(M, nullptr);
  EXPECT_STREQ(M, L"abc");
  CoTaskMemFree(M);
}

TEST(ShellExec, FailuresAreReportedWithTheirTexts) {
  std::vector<std::pair<std::wstring, std::wstring>> Shown;
  // Replaces the dialog with a recorder so that no window opens. Each report must be an OK-only
  // error dialog, and the hook's return value stands for the pressed button.
  TaskDialogExecutor = [&](TTaskDialog& D, const TTaskDialogParams& P) {
    Shown.push_back({D.MainInstruction, D.Content});
    EXPECT_EQ(P.CommonButtons, cbOK);
    EXPECT_EQ(P.MainIcon, tiError);
    return 1;
  };
  // The beep hook is saved here and silenced. Both hooks are put back at the end because they are
  // process-wide and later tests use them.
  auto SavedBeep = TaskMessageBeep;
  TaskMessageBeep = [](UINT) {};
  qztest::TempDir Scratch;
  std::wstring Dir = Scratch.Folder();
  // Opening a missing file fails, so the result is a ShellExecute error code of 32 or less, and
  // exactly one dialog is shown.
  INT_PTR R = ShellExecuteReporting(nullptr, Dir + L"\\absent.txt", L"", SW_SHOWNORMAL);
  EXPECT_LE(R, 32);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].first, L"Error");
  // The dialog's content is the same text that ShellExecuteErrorText gives for the returned code,
  // under the caption "Error".
  EXPECT_EQ(Shown[0].second, ShellExecuteErrorText(R));
  EXPECT_FALSE(Shown[0].second.empty()) << R;
  ReportShellExecuteError(nullptr, 31);
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[1].second, L"File association not available");
  ReportShellExecuteError(nullptr, 42);  // success codes show nothing
  EXPECT_EQ(Shown.size(), 2u);
  TaskDialogExecutor = nullptr;
  TaskMessageBeep = SavedBeep;
}

// Waits for a file written by a started program: its first line, or "(timeout)".
std::string WaitForFile(const std::wstring& F) {
  // S keeps the last read across polls so that the caller gets the content.
  std::string S;
  bool Got = qztest::WaitUntil([&] {
    // The share mode admits only readers. While the batch still has the file open for writing, the
    // open fails and the poll simply tries again.
    HANDLE H = CreateFileW(F.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (H == INVALID_HANDLE_VALUE) return false;
    char Buf[256];
    DWORD N = 0;
    // At most 256 bytes are read, which is enough for the one short line that the batch writes.
    ReadFile(H, Buf, sizeof(Buf), &N, nullptr);
    CloseHandle(H);
    S.assign(Buf, N);
    // The line break marks a finished line, so a file caught half written is not taken.
    return S.find('\n') != std::string::npos;
  });
  return Got ? S : "(timeout)";
}

TEST(ShellExec, OpensFilesWithTheirAssociation) {
  qztest::TempDir Scratch;
  std::wstring Dir = Scratch.Folder();
  std::wstring Bat = Dir + L"\\echo.bat";
  std::wstring Out = Dir + L"\\out.txt";
  // The batch writes its first argument, between brackets, into out.txt.
  WriteText(Bat, "@echo [%1]> \"" + std::string(Out.begin(), Out.end()) + "\"\r\n");
  // Blank parameters are no parameters; others are passed.
  EXPECT_GT(ShellExecuteReporting(nullptr, Bat, L"   ", SW_HIDE), 32);
  // A parameter string of only blanks reaches the batch as no argument, so it writes "[]", while
  // "abc" below gives "[abc]". Each output is deleted so that the next wait does not see the old
  // line.
  EXPECT_EQ(WaitForFile(Out).substr(0, 2), "[]");
  DeleteFileW(Out.c_str());
  EXPECT_GT(ShellExecuteReporting(nullptr, Bat, L"abc", SW_HIDE), 32);
  EXPECT_EQ(WaitForFile(Out).substr(0, 5), "[abc]");
  DeleteFileW(Out.c_str());

  // A text file opens in the program associated with ".txt".
  std::wstring Txt = Dir + L"\\note.txt";
  WriteText(Txt, "hello");
  // The file is opened through its PIDL, which is freed with FreePIDL further down.
  LPITEMIDLIST PIDL = PathToPIDL(nullptr, Txt);
  ASSERT_NE(PIDL, nullptr);
  ShellExecutePIDL(nullptr, PIDL, L"", SW_SHOWNORMAL);
  // The editor's window shows the file's name once it has loaded it.
  HWND Editor = nullptr;
  std::wstring Title;
  // Polls for a window of class Notepad, the editor this test expects for ".txt", until its title
  // holds the file name. The outcome is checked afterwards, so a timeout reports the title seen.
  qztest::WaitUntil([&] {
    Editor = FindWindowW(L"Notepad", nullptr);
    if (Editor) {
      wchar_t T[256] = {};
      GetWindowTextW(Editor, T, 256);
      Title = T;
    }
    return Title.find(L"note") != std::wstring::npos;
  });
  EXPECT_NE(Editor, nullptr) << "the associated editor did not open";
  EXPECT_NE(Title.find(L"note"), std::wstring::npos) << Title;
  // Closing is only requested by a posted message. The delete at the end waits until the window
  // has gone.
  if (Editor) PostMessageW(Editor, WM_CLOSE, 0, 0);

  EXPECT_FALSE(ReadClassesRootDefault(L".txt").empty());
  // An unknown type reads as an empty string from the classes root, both for the type itself and
  // for a subkey under it.
  EXPECT_EQ(ReadClassesRootDefault(L".qz-no-such-type"), L"");
  EXPECT_EQ(ReadClassesRootSubDefault(L".qz-no-such-type", L"shellex\\DropHandler"), L"");
  // No "shellex\DropHandler" for the type: false, nothing created.
  IShellFolder* Desktop = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetDesktopFolder(&Desktop)));
  DWORD Effect = DROPEFFECT_COPY;
  // The drop must report false when the type has no drop handler.
  EXPECT_FALSE(DropOnFileDropHandler(nullptr, Desktop, PIDL, Effect));
  Desktop->Release();
  FreePIDL(PIDL);
  // The editor may still hold the file for a moment after its window went.
  if (Editor) qztest::WaitUntil([&] { return !IsWindow(Editor) && DeleteFileW(Txt.c_str()); });
}

TEST(ShellExec, ImageViewerDecision) {
  qztest::TempDir Scratch;
  std::wstring Prog = Scratch.Folder();
  // The launcher path is fixed below the program folder, and no file is there yet.
  InitOpenImageViewer(Prog);
  EXPECT_EQ(OpenImageViewerPath, Prog + L"\\Resources\\OpenImageApps\\OpenImageViewer.exe");
  bool Photos = true, Legacy = true;
  // Without the launcher nothing is chosen, the Photos app included.
  EXPECT_FALSE(ChooseImageViewerFor(L"Photos", L"Microsoft Corporation", 23, Photos, Legacy));
  EXPECT_FALSE(Photos || Legacy);
  EXPECT_FALSE(OpenImageInPhotosApp(nullptr, L"C:\\a.jpg"));

  // Creates the launcher file so that InitOpenImageViewer finds it; only its existence matters
  // here.
  CreateDirectoryW((Prog + L"\\Resources").c_str(), nullptr);
  CreateDirectoryW((Prog + L"\\Resources\\OpenImageApps").c_str(), nullptr);
  WriteText(OpenImageViewerPath, "MZ");
  // Called with a trailing backslash, it must still reach the same launcher path, as the assert on
  // OpenImageViewerPresent shows.
  InitOpenImageViewer(Prog + L"\\");
  ASSERT_TRUE(OpenImageViewerPresent);
  struct Case {
    const wchar_t* App;
    const wchar_t* Pub;
    int Code;
    bool Photos, Legacy;
  } cases[] = {
      {L"Photos", L"Microsoft Corporation", 23, true, false},
      {L"Photos", L"Microsoft Corporation", 24, true, false},
      {L"Photos", L"Microsoft Corporation", 22, false, true},
      {L"PHOTOS LEGACY", L"microsoft", 23, false, true},
      {L"Pictureflect Photo Viewer", L"Pictureflect Ltd", 22, false, true},
      {L"Photos", L"Someone else", 23, false, false},
      {L"Paint", L"Microsoft", 23, false, false},
      {L"", L"", 22, false, false},
  };
  for (const auto& c : cases) {
    // The cases trace the choice. "Photos" from "Microsoft Corporation" picks Photos at codes 23
    // and 24 but Legacy at 22. "PHOTOS LEGACY" by "microsoft" picks Legacy at 23, so the case of
    // names and publishers does not matter here. Pictureflect picks Legacy. Another publisher,
    // Paint, or empty names pick neither.
    bool Ok = ChooseImageViewerFor(c.App, c.Pub, static_cast<std::uint8_t>(c.Code), Photos, Legacy);
    EXPECT_EQ(Photos, c.Photos) << c.App << " " << c.Code;
    EXPECT_EQ(Legacy, c.Legacy) << c.App << " " << c.Code;
    // The return value is true exactly when one of the two flags was set.
    EXPECT_EQ(Ok, c.Photos || c.Legacy);
  }
  // Removing the launcher and initialising again leaves the global state with no launcher for
  // later tests.
  DeleteFileW(OpenImageViewerPath.c_str());
  InitOpenImageViewer(Prog);
}

}  // namespace
