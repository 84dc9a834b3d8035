// The archive list model on archives made by Debian's tools, with the real 7-Zip library: the
// handler choice, navigation (the ".." row, folders, Back, typed paths, refresh), the captions,
// extraction of items and of whole archives, deletion guards; and the extract-archive dialog
// (destination check and history).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "fileops/QuietProgress.h"
#include "fileops/SevenZipRunTree.h"
#include "fileops/archive/frmLVNonFSModel.h"
#include "fileops/archive/frmDoArchive.h"
#include "fileops/archive/frmUnArchive.h"
#include "models/shellcmds/libShellNew.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "fileops/nonwinfs/uTrdNonFS.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "foundation/ui/frmConfirmationdlg.h"
#include "models/ModelFakes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"

namespace {

std::wstring Real() {
  const char* dir = std::getenv("QZ_FILEOPS_REAL");
  return dir ? qztest::UnixToWinePath(dir) + L"\\" : std::wstring();
}
std::filesystem::path Fs(const std::wstring& Name) { return std::filesystem::path(Name); }
bool Exists(const std::wstring& Name) { return GetFileAttributesW(Name.c_str()) != INVALID_FILE_ATTRIBUTES; }

TNonWinFSIniRecord Entry(const std::wstring& Line) {
  TNonWinFSIniRecord R;
  EXPECT_TRUE(ParseNonWinFSLine(Line, R));
  return R;
}
const wchar_t* const BuiltIn = L"7z;zip;tar;gz;=192,QUAZELBROOK.QZX";

class ArchiveModelTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    UseRunTreeSevenZip();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    InitPIDLGlobals();
  }
  void SetUp() override {
    ASSERT_FALSE(Real().empty()) << "QZ_FILEOPS_REAL is not set";
    Model = std::make_unique<TNonFSFolderListImpl>();
    Model->InitFS(&View, nullptr);
    NonWinFSHandlers = {Entry(BuiltIn)};
    Model->SetSortFolders(true);
    Model->ShowMessage = [this](const std::wstring& T, UINT) {
      Messages.push_back(T);
      return IDOK;
    };
    Model->ShowErrorDlg = [this](const std::wstring& C, const std::wstring& I) { Messages.push_back(I + L": " + C); };
    Model->Beep = [this] { ++Beeps; };
    Model->INeedToQuit = [this](TObject*) { ++Quits; };
    Progress = std::make_shared<qztest::TQuietProgress>();
    NonFSProgressFactory = [P = Progress] { return std::shared_ptr<IFileOpProgress>(P, P.get()); };
  }
  void TearDown() override {
    Model.reset();
    NonFSProgressFactory = nullptr;
  }
  // Another model (on its own view) opens Archive from its file at Folder.
  static bool OpenAnew(TNonFSFolderListImpl& Fresh, qztest::FakeView& V, const std::wstring& Archive,
                       const std::wstring& Folder) {
    Fresh.InitFS(&V, nullptr);
    TPIDL P(PathToPIDL(nullptr, Archive));
    return Fresh.DoYouHandleThisNonFSAndKeepHandler(P.get(), true) && Fresh.SetPath(P.get(), nullptr, 0) &&
           Fresh.SetPath(Folder, true);
  }
  bool Open(const std::wstring& Archive, bool Force = false) {
    TPIDL P(PathToPIDL(nullptr, Archive));
    if (!P.get()) return false;
    return Model->DoYouHandleThisNonFSAndKeepHandler(P.get(), Force) && Model->SetPath(P.get(), nullptr, 0);
  }
  std::wstring Rows() const {
    std::wstring R;
    for (int i = 0; i < Model->Count(); ++i) R += (i ? L"," : L"") + Model->Items(i)->DisplayName;
    return R;
  }
  std::wstring Focused() {
    PFSItem F = Model->GetFSItemFocused();
    return F ? F->DisplayName : L"";
  }
  std::wstring Cell(const std::wstring& Name, int Column) {
    std::wstring T;
    Model->ListviewGetText(Model->FindLVIndexByCaption(Name), Column, T, 0);
    return T;
  }
  void Enter(const std::wstring& Name) {
    if (Name == L"..")
      ASSERT_TRUE(Model->SetFocusedItem(0, false));
    else
      ASSERT_TRUE(Model->SetFocusedByCaption(Name)) << "no row " << testing::PrintToString(Name);
    WORD Key = VK_RETURN;
    Model->ListViewKeyDown(Key, 0);
  }

  qztest::FakeView View;
  std::unique_ptr<TNonFSFolderListImpl> Model;
  std::shared_ptr<qztest::TQuietProgress> Progress;
  std::vector<std::wstring> Messages;
  int Beeps = 0, Quits = 0;
  qztest::TempDir Dir;
};

TEST_F(ArchiveModelTest, BrowsesZipAnd7zLikeFolders) {
  for (const wchar_t* Name : {L"r.zip", L"r.7z", L"z.zip"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(Name)));
    Quits = 0;
    const std::wstring Arc = Real() + Name;
    ASSERT_TRUE(Open(Arc));
    EXPECT_EQ(Model->CurrentNonWinFSName, Arc);
    EXPECT_EQ(Rows(), L"..,dir,a.txt");
    EXPECT_EQ(View.ItemsCount, 3);
    EXPECT_EQ(Model->Address, Arc + L"\\");
    EXPECT_EQ(Model->NbrOfFolders, 1);
    EXPECT_EQ(Model->NbrOfFiles, 1);
    // The captions: the ".." row names the handler, a folder shows its summed size once its row
    // was prepared, a file its size, CRC and method.
    EXPECT_EQ(Cell(L"..", 2).rfind(GetLangConstant(L"QZListUpDirType") + L" ", 0), 0u);
    EXPECT_EQ(Cell(L"..", 1), L"");
    EXPECT_EQ(Cell(L"..", 4), L"");
    PFSItem DirItem = Model->Items(static_cast<int>(Model->FindLVIndexByCaption(L"dir")));
    EXPECT_EQ(DirItem->LVSize, LVSizeFolder);  // "[folder]" until the row is prepared
    Model->InitFSItems(0, Model->Count() - 1);
    EXPECT_EQ(DirItem->LVSize, 20000 + 7);  // random.bin and b.txt
    EXPECT_EQ(Cell(L"a.txt", 1), FormatFileSize(0, 26));
    EXPECT_NE(Cell(L"a.txt", 4), L"");
    EXPECT_NE(Cell(L"a.txt", 5), L"");

    // Into the folder and its sub-folder; Back climbs and focuses the folder left.
    Enter(L"dir");
    EXPECT_EQ(Rows(), L"..,empty,b.txt,random.bin");
    EXPECT_EQ(Model->Address, Arc + L"\\dir");
    EXPECT_EQ(Model->InternalPath(), L"dir");
    Enter(L"empty");
    EXPECT_EQ(Rows(), L"..");
    EXPECT_EQ(Model->Address, Arc + L"\\dir\\empty");
    Enter(L"..");
    EXPECT_EQ(Model->Address, Arc + L"\\dir");
    EXPECT_EQ(Focused(), L"empty");
    WORD Back = VK_BACK;
    Model->ListViewKeyDown(Back, 0);
    EXPECT_EQ(Model->Address, Arc + L"\\");
    EXPECT_EQ(Focused(), L"dir");
    EXPECT_EQ(Quits, 0);
    // Back at the root leaves the archive.
    Model->Back();
    EXPECT_EQ(Quits, 1);
  }
  EXPECT_TRUE(Messages.empty()) << testing::PrintToString(Messages);
}

// Entries have no files: each row shows the shell's icons and type name of its kind (any folder,
// or its extension), asked once per kind for the whole program; a second panel's model, an
// archive of another format and rows of another folder get the same answers, closed and open
// folder icons kept apart.
TEST_F(ArchiveModelTest, RowsShowTheShellsIconsAndTypeNamesOfTheirKind) {
  std::wstring FolderType, TextType, BinType;
  GetFileTypeName(L"", FILE_ATTRIBUTE_DIRECTORY, FolderType);
  GetFileTypeName(L".txt", FILE_ATTRIBUTE_NORMAL, TextType);
  GetFileTypeName(L".bin", FILE_ATTRIBUTE_NORMAL, BinType);  // a type nobody registered
  ASSERT_FALSE(FolderType.empty());
  const int FolderIcon = GetSysIconIndexOfName(L"dir", false, FILE_ATTRIBUTE_DIRECTORY);
  const int FolderOpenIcon = GetSysIconIndexOfName(L"dir", true, FILE_ATTRIBUTE_DIRECTORY);
  const int TextIcon = GetSysIconIndexOfName(L"a.txt", false, FILE_ATTRIBUTE_NORMAL);
  const int BinIcon = GetSysIconIndexOfName(L"random.bin", false, FILE_ATTRIBUTE_NORMAL);
  struct {
    const wchar_t* Archive;
    const wchar_t* Folder;  // inner folder shown ("" the root)
    const wchar_t* Row;
    const std::wstring& Type;
    int Icon, OpenIcon;  // OpenIcon -1: a file, no open icon asked
  } const Cases[] = {
      {L"r.zip", L"", L"dir", FolderType, FolderIcon, FolderOpenIcon},
      {L"r.zip", L"", L"a.txt", TextType, TextIcon, -1},
      {L"r.7z", L"", L"dir", FolderType, FolderIcon, FolderOpenIcon},
      {L"r.7z", L"dir", L"b.txt", TextType, TextIcon, -1},
      {L"r.7z", L"dir", L"empty", FolderType, FolderIcon, FolderOpenIcon},
      {L"r.zip", L"dir", L"random.bin", BinType, BinIcon, -1},
  };
  for (int Pass = 0; Pass < 2; ++Pass) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(testing::PrintToString(std::wstring(C.Archive) + L"\\" + C.Folder + L" " + C.Row) +
                   (Pass ? " (second model)" : ""));
      ASSERT_TRUE(Open(Real() + C.Archive));
      if (*C.Folder) {
        ASSERT_TRUE(Model->SetPath(C.Folder, true));
      }
      const int Index = static_cast<int>(Model->FindLVIndexByCaption(C.Row));
      ASSERT_GE(Index, 0);
      Model->CreateRightIcone(Index);
      PFSItem Item = Model->Items(Index);
      EXPECT_EQ(Item->ImageIndex, C.Icon);
      if (C.OpenIcon >= 0) {
        EXPECT_EQ(Item->OpenImageIndex, C.OpenIcon);
      }
      EXPECT_EQ(Cell(C.Row, 2), C.Type);
    }
    // Another panel's model answers alike.
    Model = std::make_unique<TNonFSFolderListImpl>();
    Model->InitFS(&View, nullptr);
  }
}

TEST_F(ArchiveModelTest, TypedPathsInsideTheArchive) {
  ASSERT_TRUE(Open(Real() + L"r.zip"));
  struct {
    const wchar_t* From;
    const wchar_t* Typed;
    bool Relative, Absolute;
    const wchar_t* Lands;
  } const Cases[] = {
      {L"\\", L"dir", true, true, L"dir"},
      {L"\\dir", L"empty", true, false, L"dir\\empty"},
      {L"\\dir\\empty", L"..\\empty", true, false, L"dir\\empty"},
      {L"\\dir", L" empty ", true, false, L"dir\\empty"},  // trimmed
      {L"\\dir", L"\\dir\\empty", false, true, L"dir\\empty"},
      {L"\\dir", L"nothing", false, false, nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(C.From) + L" + " + C.Typed));
    ASSERT_TRUE(Model->SetPath(C.From, true));
    std::wstring R = C.Typed, A = C.Typed;
    EXPECT_EQ(Model->IsThisPathRelative(R), C.Relative);
    EXPECT_EQ(Model->IsThisPathAbsolute(A), C.Absolute);
    if (!C.Lands) continue;
    ASSERT_TRUE(Model->SetPath(C.Relative ? R : A, false));
    EXPECT_EQ(Model->InternalPath(), C.Lands);
  }
}

TEST_F(ArchiveModelTest, HandlerChoiceByExtensionAndByContent) {
  const std::wstring Zip = Real() + L"r.zip";
  // A missing packer is passed over; the built-in handler after it serves the extension.
  NonWinFSHandlers = {Entry(L"zip=4,C:\\nowhere\\missing.wcx"), Entry(BuiltIn)};
  EXPECT_NE(Model->DoYouHandleThisNonFSW(Zip, false), nullptr);
  // No entry lists the extension: nothing, and content is not tried without being asked.
  NonWinFSHandlers = {Entry(L"rar=192,QUAZELBROOK.QZX")};
  EXPECT_EQ(Model->DoYouHandleThisNonFSW(Zip, false), nullptr);
  EXPECT_NE(Model->DoYouHandleThisNonFSW(Zip, true), nullptr);
  // By content only entries that can detect are asked.
  NonWinFSHandlers = {Entry(L"rar=4,QUAZELBROOK.QZX")};
  EXPECT_EQ(Model->DoYouHandleThisNonFSW(Zip, true), nullptr);
  // A text file is no archive by content: "Unsupported archive type".
  NonWinFSHandlers = {Entry(BuiltIn)};
  const std::wstring Text = (Dir / L"plain.txt");
  std::ofstream(Fs(Text)) << "just text\n";
  TPIDL P(PathToPIDL(nullptr, Text));
  EXPECT_FALSE(Model->SetPath(P.get(), nullptr, 0));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(GetLangConstant(L"QZArcUnkFormatTitle")), std::wstring::npos);
}

TEST_F(ArchiveModelTest, RefreshStaysInsideWithTheHandlerThatOpenedIt) {
  const std::wstring Zip = Real() + L"r.zip";
  ASSERT_TRUE(Open(Zip));
  Enter(L"dir");
  ASSERT_TRUE(Model->SetFocusedByCaption(L"random.bin"));
  // The table changes so that no entry can detect by content any more (a plug-in that reads
  // archives only by their extension): a refresh must still keep the archive open.
  NonWinFSHandlers = {Entry(L"zip=4,QUAZELBROOK.QZX")};
  Model->ReReadSource();
  EXPECT_EQ(Model->Address, Zip + L"\\dir");
  EXPECT_EQ(Rows(), L"..,empty,b.txt,random.bin");
  EXPECT_EQ(Focused(), L"random.bin");
  EXPECT_EQ(Quits, 0);
  EXPECT_TRUE(Messages.empty()) << testing::PrintToString(Messages);
}

TEST_F(ArchiveModelTest, RefreshOfAVanishedArchiveLeavesIt) {
  const std::wstring Copy = (Dir / L"gone.zip");
  ASSERT_TRUE(CopyFileW((Real() + L"r.zip").c_str(), Copy.c_str(), FALSE));
  ASSERT_TRUE(Open(Copy));
  EXPECT_TRUE(Model->IsPathStillAvailable());
  ASSERT_TRUE(DeleteFileW(Copy.c_str()));
  EXPECT_FALSE(Model->IsPathStillAvailable());
  Model->ReReadSource();
  EXPECT_EQ(Quits, 1);
}

TEST_F(ArchiveModelTest, DamagedArchiveSaysWhyAndLeaves) {
  // A ".zip" that is no archive: chosen by its extension, refused when read.
  const std::wstring Bad = Dir / L"bad.zip";
  std::ofstream(Fs(Bad), std::ios::binary) << "PK\x03\x04 but nothing of a zip after it";
  TPIDL P(PathToPIDL(nullptr, Bad));
  ASSERT_NE(Model->DoYouHandleThisNonFSW(Bad, false), nullptr);
  Model->DoYouHandleThisNonFSAndKeepHandler(P.get(), false);
  EXPECT_FALSE(Model->SetPath(P.get(), nullptr, 0));
  EXPECT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Quits, Messages.size() == 1u && Model->Handler() && Model->Handler()->GetLastErrorMsg().size() ? 1 : 0);
  EXPECT_EQ(Model->Count(), 0);
}

TEST_F(ArchiveModelTest, CopyOutIsASilentExtractionOfTheSelection) {
  ASSERT_TRUE(Open(Real() + L"r.zip"));
  const std::wstring Dst = (Dir / L"out");
  CreateDirectoryW(Dst.c_str(), nullptr);
  // An existing file is overwritten without a question when silent.
  std::ofstream(Fs(Dst + L"\\a.txt")) << "old";
  Model->Items(static_cast<int>(Model->FindLVIndexByCaption(L"a.txt")))->Selected = true;
  Model->Items(static_cast<int>(Model->FindLVIndexByCaption(L"dir")))->Selected = true;
  TPIDL Target(PathToPIDL(nullptr, Dst));
  EXPECT_TRUE(Model->LaunchFileOperation(Target.get(), nullptr, nullptr, nullptr, opCopy, false, true, false));
  EXPECT_EQ(Progress->Questions, 0);
  std::ifstream A(Fs(Dst + L"\\a.txt"));
  std::string Line;
  std::getline(A, Line);
  EXPECT_EQ(Line, "hello from a test archive");
  EXPECT_TRUE(Exists(Dst + L"\\dir\\b.txt"));
  EXPECT_TRUE(Exists(Dst + L"\\dir\\random.bin"));
  EXPECT_TRUE(Exists(Dst + L"\\dir\\empty"));

  // From inside a folder, items land without the folder above them.
  Enter(L"dir");
  const std::wstring Dst2 = (Dir / L"out2");
  CreateDirectoryW(Dst2.c_str(), nullptr);
  ASSERT_TRUE(Model->SetFocusedByCaption(L"b.txt"));
  EXPECT_TRUE(Model->ExtractFilesSelected(Dst2, true, false, false, false));
  EXPECT_TRUE(Exists(Dst2 + L"\\b.txt"));
  EXPECT_FALSE(Exists(Dst2 + L"\\random.bin"));
}

TEST_F(ArchiveModelTest, LeavingDuringABackgroundExtractionKeepsItsLocationUntilItEnds) {
  ASSERT_TRUE(Open(Real() + L"r.zip"));
  const std::wstring Dst = Dir / L"bg";
  CreateDirectoryW(Dst.c_str(), nullptr);
  ASSERT_TRUE(Model->SetFocusedByCaption(L"dir"));
  ASSERT_TRUE(Model->ExtractFilesSelected(Dst, true, true, false, false));
  // The panel leaves the archive at once; the worker reports its end to the location it came
  // from, which must still be there.
  Model->CloseNonWinFSHandler();
  EXPECT_TRUE(qzui_test::PumpUntil([] { return RetiredArchiveLocations() == 0; }));
  EXPECT_TRUE(Exists(Dst + L"\\dir\\random.bin"));
}

TEST_F(ArchiveModelTest, NothingToExtractOrDelete) {
  ASSERT_TRUE(Open(Real() + L"r.zip"));
  ASSERT_TRUE(Model->SetFocusedItem(0, false));  // the ".." row
  // Extraction: nothing selected, ".." focused; silent says nothing, otherwise a warning.
  EXPECT_FALSE(Model->ExtractFilesSelected(Dir.Folder(), true, false, false, false));
  EXPECT_TRUE(Messages.empty());
  EXPECT_FALSE(Model->ExtractFilesSelected(Dir.Folder(), false, false, false, false));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], GetLangConstant(L"QZErrNoItemSelected"));
  // Deletion with only ".." focused: a beep, nothing changes.
  EXPECT_FALSE(Model->LaunchFileOperation(nullptr, nullptr, nullptr, nullptr, opKill, false, false, false));
  EXPECT_EQ(Beeps, 1);
  EXPECT_EQ(Rows(), L"..,dir,a.txt");
  // Other operations are refused with a beep.
  EXPECT_FALSE(Model->LaunchFileOperation(nullptr, nullptr, nullptr, nullptr, opLink, false, false, false));
  EXPECT_EQ(Beeps, 2);
  // Capabilities: the ".." row can do nothing; an entry can be copied, and Del (the recycle
  // action) deletes it as Shift+Del does: an entry has no Recycle Bin to go to.
  bool Ren, Mov, Cop, Rec, Del, Par;
  Model->GetItemCapabilities(0, Ren, Mov, Cop, Rec, Del, Par);
  EXPECT_FALSE(Ren || Mov || Cop || Rec || Del);
  Model->GetItemCapabilities(1, Ren, Mov, Cop, Rec, Del, Par);
  EXPECT_TRUE(Cop);
  EXPECT_TRUE(Del);
  EXPECT_EQ(Rec, Del);
}

TEST_F(ArchiveModelTest, DeletesInsideTheArchiveByWritingItAnew) {
  for (const wchar_t* Name : {L"r.zip", L"r.7z"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(Name)));
    const std::wstring Copy = Dir / (std::wstring(L"del_") + Name);
    ASSERT_TRUE(CopyFileW((Real() + Name).c_str(), Copy.c_str(), FALSE));
    ASSERT_TRUE(Open(Copy));
    // A folder (with all below it) and, inside another folder, one file.
    Enter(L"dir");
    Model->Items(static_cast<int>(Model->FindLVIndexByCaption(L"empty")))->Selected = true;
    Model->Items(static_cast<int>(Model->FindLVIndexByCaption(L"b.txt")))->Selected = true;
    EXPECT_TRUE(Model->LaunchFileOperation(nullptr, nullptr, nullptr, nullptr, opKill, false, false, false));
    EXPECT_EQ(Rows(), L"..,random.bin");  // the list is read again, still inside the folder
    EXPECT_EQ(Model->Address, Copy + L"\\dir");
    Model->Back();
    ASSERT_TRUE(Model->SetFocusedByCaption(L"a.txt"));
    EXPECT_TRUE(Model->LaunchFileOperation(nullptr, nullptr, nullptr, nullptr, opRecycle, false, false, false));
    EXPECT_EQ(Rows(), L"..,dir");
    EXPECT_TRUE(Messages.empty()) << testing::PrintToString(Messages);
    // Another model reads the archive from its file: the entries are gone, the rest is intact.
    TNonFSFolderListImpl Fresh;
    qztest::FakeView V;
    ASSERT_TRUE(OpenAnew(Fresh, V, Copy, L"dir"));
    EXPECT_EQ(Fresh.Count(), 2);
    const std::wstring Out = Dir / (std::wstring(L"check_") + Name);
    CreateDirectoryW(Out.c_str(), nullptr);
    ASSERT_TRUE(Fresh.SetFocusedByCaption(L"random.bin"));
    EXPECT_TRUE(Fresh.ExtractFilesSelected(Out, true, false, false, false));
    EXPECT_TRUE(FilesAreIdentical(Out + L"\\random.bin",
                                  qztest::UnixToWinePath(std::getenv("QZ_FILEOPS_REAL")) + L"\\src\\dir\\random.bin"));
    // No temporary file is left beside the archive.
    WIN32_FIND_DATAW Fd;
    HANDLE H = FindFirstFileW((Dir / L"qz*").c_str(), &Fd);
    EXPECT_EQ(H, INVALID_HANDLE_VALUE);
    if (H != INVALID_HANDLE_VALUE) FindClose(H);
  }
}

TEST_F(ArchiveModelTest, RunningAFileExtractsItIntoATemporaryFolderRemovedAtTheEnd) {
  ASSERT_TRUE(Open(Real() + L"r.zip"));
  Enter(L"dir");
  std::vector<std::wstring> Opened;
  int Asked = 0;
  bool Answer = false;
  Model->ConfirmRunItem = [&] {
    ++Asked;
    return Answer;
  };
  Model->OpenFile = [&](const std::wstring& F) { Opened.push_back(F); };
  Enter(L"b.txt");  // the user says No
  EXPECT_EQ(Asked, 1);
  EXPECT_TRUE(Opened.empty());
  Answer = true;
  Enter(L"b.txt");
  Enter(L"b.txt");
  ASSERT_EQ(Opened.size(), 2u);
  EXPECT_NE(ExtractFileDir(Opened[0]), ExtractFileDir(Opened[1]));  // a fresh folder each time
  for (const auto& F : Opened) {
    EXPECT_EQ(ExtractFileName(F), L"b.txt");
    EXPECT_TRUE(Exists(F));
  }
  EXPECT_EQ(Model->Address, Real() + L"r.zip\\dir");  // running a file does not move
  RemoveRunItemTempFolders();
  for (const auto& F : Opened) EXPECT_FALSE(Exists(ExtractFileDir(F)));
}

TEST_F(ArchiveModelTest, RenameNewFolderCopyInAndNewItemsInsideAnArchive) {
  const std::wstring Copy = Dir / L"write.7z";
  ASSERT_TRUE(CopyFileW((Real() + L"r.7z").c_str(), Copy.c_str(), FALSE));
  ASSERT_TRUE(Open(Copy));
  // F2 on a folder renames everything below it; the list is read again and the row focused.
  ASSERT_TRUE(Model->SetFocusedByCaption(L"dir"));
  EXPECT_TRUE(Model->RenameItem(1, L"docs"));
  EXPECT_EQ(Rows(), L"..,docs,a.txt");
  EXPECT_EQ(Focused(), L"docs");
  // F7 inside docs makes the folder there and focuses it.
  Enter(L"docs");
  EXPECT_TRUE(Model->CreateNewDir(Model->Path, L"new"));
  EXPECT_EQ(Focused(), L"new");
  EXPECT_EQ(Rows(), L"..,empty,new,b.txt,random.bin");
  // A copy from the other pane into the archive's own folder.
  const std::wstring File = Dir / L"from other pane.txt";
  qztest::WriteAll(File, "copied in\n");
  TPIDL Own(ILClone(Model->FullPIDL));
  TPIDL Src(PathToPIDL(nullptr, File));
  EXPECT_TRUE(Model->LaunchFileOperation(Own.get(), nullptr, nullptr, nullptr, {Src.get()}, opCopy, 0, false, false));
  EXPECT_NE(Rows().find(L"from other pane.txt"), std::wstring::npos);
  // A new item from a template, named after what the folder already holds.
  std::vector<std::wstring> Bases;
  Model->CreateNewItem = [&](int, const std::wstring& Folder, std::wstring& NewPath, const std::wstring& Base) {
    Bases.push_back(Base);
    NewPath = IncludeTrailingBackslash(Folder) + Base + L".txt";
    qztest::WriteAll(NewPath, "");
  };
  TFileNew Txt;
  Txt.Extension = L".txt";
  ShellNewTemplates = {Txt};
  for (const wchar_t* Want : {L"report.txt", L"report[2].txt", L"report[3].txt"}) {
    const std::wstring R = Model->CreateShortcut(0, L"", L"report");
    EXPECT_EQ(ExtractFileName(R), Want);
    EXPECT_EQ(Focused(), Want);
  }
  EXPECT_EQ(Bases, (std::vector<std::wstring>{L"report", L"report[2]", L"report[3]"}));
  ShellNewTemplates.clear();
  EXPECT_TRUE(Messages.empty()) << testing::PrintToString(Messages);
  // Another model reads it all back from the file.
  TNonFSFolderListImpl Fresh;
  qztest::FakeView V;
  ASSERT_TRUE(OpenAnew(Fresh, V, Copy, L"docs"));
  EXPECT_EQ(Fresh.Count(), 9);  // .., empty, new, 3 reports, b.txt, the copied file, random.bin
}

TEST_F(ArchiveModelTest, ClipboardCopyExtractsFirstAndAReadOnlyArchiveRefusesWrites) {
  ASSERT_TRUE(Open(Real() + L"r.zip"));
  ASSERT_TRUE(Model->SetFocusedByCaption(L"a.txt"));
  OleInitialize(nullptr);
  int Asked = 0;
  Model->ConfirmCopyCut = [&](bool) { return ++Asked > 1; };  // No, then Yes
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  Model->CopyItemsToClipboard(nullptr);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));  // No copies nothing
  Model->CopyItemsToClipboard(nullptr);
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  IDataObject* Data = nullptr;
  ASSERT_EQ(OleGetClipboard(&Data), S_OK);
  const std::vector<std::wstring> Files = ReadDropFiles(Data);
  Data->Release();
  ASSERT_EQ(Files.size(), 1u);
  EXPECT_EQ(qztest::ReadAll(Files[0]), "hello from a test archive\n");
  RemoveRunItemTempFolders();
  // A compressed tar is read only: a rename says so and changes nothing.
  ASSERT_TRUE(Open(Real() + L"r.tar.gz"));
  ASSERT_TRUE(Model->SetFocusedByCaption(L"a.txt"));
  EXPECT_FALSE(Model->RenameItem(1, L"b.txt"));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], GetLangConstant(L"QZErrNonFSReadOnly"));
  EXPECT_EQ(Model->ContextMenuPopup(POINT{}, false, nullptr), 0xFFFD);
}

// The dialog as the user answers it: OK pressed once it is on screen.
class ArchiveDialogTest : public ArchiveModelTest {
 protected:
  void SetUp() override {
    ArchiveModelTest::SetUp();
    Dialog = new TformExtractArchive(nullptr);
    Dialog->IniFileName = Dir / L"settings.ini";
    Model->ExtractDialog = [this] { return Dialog; };
    Model->ConfirmContinueWithErrors = [this](const TStringList& E) {
      for (int i = 0; i < E.Count(); ++i) ErrorsShown.push_back(E[i]);
      return true;
    };
    ConfirmDialogOnShown = [this](TCustomForm* F) {
      if (F != Dialog) return;
      ++Shown;
      if (OnShown) OnShown();
      Dialog->btnOKClick();
    };
  }
  void TearDown() override {
    ConfirmDialogOnShown = nullptr;
    delete Dialog;
    ArchiveModelTest::TearDown();
  }
  // Opens a copy of the real r.zip under Name.
  bool OpenCopyOfZip(const wchar_t* Name) {
    const std::wstring Copy = Dir / Name;
    return CopyFileW((Real() + L"r.zip").c_str(), Copy.c_str(), FALSE) && Open(Copy);
  }
  TformExtractArchive* Dialog = nullptr;
  std::function<void()> OnShown;
  std::vector<std::wstring> ErrorsShown;
  int Shown = 0;
};

TEST_F(ArchiveDialogTest, SeveralArchivesUnpackIntoFoldersOfTheirOwn) {
  const std::wstring Dst = (Dir / L"unpacked");
  const std::wstring Folder = (Dir / L"a folder");
  CreateDirectoryW(Folder.c_str(), nullptr);
  TPIDL Zip(PathToPIDL(nullptr, Real() + L"r.zip"));
  TPIDL SevenZ(PathToPIDL(nullptr, Real() + L"r.7z"));
  TPIDL Fold(PathToPIDL(nullptr, Folder));
  ASSERT_TRUE(Zip.get() && SevenZ.get() && Fold.get());
  OnShown = [this, Dst] {
    Dialog->SetDstPath(Dst);  // not there yet: OK creates it
    Dialog->SetCreateOneFolderPerArc(true);
  };
  TPIDL Target(PathToPIDL(nullptr, Dir.Folder()));
  // Twice: the second run finds the folders taken and numbers its own.
  for (int Run = 0; Run < 2; ++Run) {
    SCOPED_TRACE(Run);
    ErrorsShown.clear();
    EXPECT_TRUE(Model->LaunchFileOperation(Target.get(), nullptr, nullptr, nullptr,
                                           {Zip.get(), SevenZ.get(), Fold.get()}, opUnarchive, 0, false, false));
    ASSERT_EQ(ErrorsShown.size(), 1u);
    EXPECT_EQ(ErrorsShown[0], L"a folder -- " + GetLangConstant(L"QZArcErrArcIsFolder"));
  }
  EXPECT_EQ(Shown, 2);
  for (const wchar_t* Sub : {L"r", L"r[1]"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(Sub)));
    EXPECT_TRUE(Exists(Dst + L"\\" + Sub + L"\\a.txt"));
    EXPECT_TRUE(Exists(Dst + L"\\" + Sub + L"\\dir\\random.bin"));
  }
  // r.zip and r.7z share the name r: the second of them already took "r[1]" in the first run.
  EXPECT_TRUE(Exists(Dst + L"\\r[2]\\a.txt"));
  EXPECT_TRUE(Exists(Dst + L"\\r[3]\\a.txt"));
  EXPECT_FALSE(Exists(Dst + L"\\r[4]"));
  // The destination went to the history.
  TMemIniFile Ini(Dialog->IniFileName);
  EXPECT_EQ(Ini.ReadString(L"RecentDest", L"Rec1", std::wstring()), Dst);
}

TEST_F(ArchiveDialogTest, AMoveDeletesOnlyWhatReachedItsDestination) {
  // A move out of an archive is a copy that waits for its end, then a deletion.
  ASSERT_TRUE(OpenCopyOfZip(L"move.zip"));
  const std::wstring Dst = Dir / L"moved";
  CreateDirectoryW(Dst.c_str(), nullptr);
  std::ofstream(Fs(Dst + L"\\a.txt")) << "mine";
  Progress->Answer = dmmrNo;  // keep my a.txt
  TPIDL Target(PathToPIDL(nullptr, Dst));
  auto Move = [&] {
    if (!Model->LaunchFileOperation(Target.get(), nullptr, nullptr, nullptr, opCopy, false, false, false)) return false;
    const std::vector<std::wstring> Arrived = Model->LastTransferredItems();
    if (Arrived.empty()) return false;
    Model->RestrictNextDeletion(Arrived);
    return Model->LaunchFileOperation(nullptr, nullptr, nullptr, nullptr, opKill, true, false, false);
  };
  Model->Items(static_cast<int>(Model->FindLVIndexByCaption(L"a.txt")))->Selected = true;
  Model->Items(static_cast<int>(Model->FindLVIndexByCaption(L"dir")))->Selected = true;
  EXPECT_TRUE(Move());
  EXPECT_EQ(Progress->Questions, 1);
  EXPECT_EQ(Rows(), L"..,a.txt");  // dir went, the skipped a.txt stays in the archive
  EXPECT_FALSE(Model->LastTransferComplete());
  EXPECT_TRUE(Exists(Dst + L"\\dir\\random.bin"));
  std::ifstream Mine(Fs(Dst + L"\\a.txt"));
  std::string Line;
  std::getline(Mine, Line);
  EXPECT_EQ(Line, "mine");
  // Nothing reached the destination: nothing is deleted.
  ASSERT_TRUE(Model->SetFocusedByCaption(L"a.txt"));
  EXPECT_FALSE(Move());
  EXPECT_EQ(Rows(), L"..,a.txt");
  // A plain deletion afterwards is a deletion again.
  ASSERT_TRUE(Model->SetFocusedByCaption(L"a.txt"));
  EXPECT_TRUE(Model->LaunchFileOperation(nullptr, nullptr, nullptr, nullptr, opKill, true, false, false));
  EXPECT_EQ(Rows(), L"..");
  EXPECT_EQ(Shown, 2);
}

// A copy that waited for its end does not change what a later deletion takes: Del after it
// deletes the selection, not the entries that were copied.
TEST_F(ArchiveDialogTest, DeletionAfterACopyTakesTheSelection) {
  ASSERT_TRUE(OpenCopyOfZip(L"copied.zip"));
  const std::wstring Dst = Dir / L"copies";
  CreateDirectoryW(Dst.c_str(), nullptr);
  TPIDL Target(PathToPIDL(nullptr, Dst));
  ASSERT_TRUE(Model->SetFocusedByCaption(L"a.txt"));
  ASSERT_TRUE(Model->LaunchFileOperation(Target.get(), nullptr, nullptr, nullptr, opCopy, false, false, false));
  EXPECT_TRUE(Model->LastTransferComplete());
  EXPECT_EQ(Model->LastTransferredItems(), std::vector<std::wstring>{L"a.txt"});
  Model->Items(static_cast<int>(Model->FindLVIndexByCaption(L"dir")))->Selected = true;
  EXPECT_TRUE(Model->LaunchFileOperation(nullptr, nullptr, nullptr, nullptr, opKill, true, false, false));
  EXPECT_EQ(Rows(), L"..,a.txt");
  EXPECT_TRUE(Exists(Dst + L"\\a.txt"));
}

TEST_F(ArchiveDialogTest, CopyOutGoesThroughTheDialogUnlessSilent) {
  ASSERT_TRUE(Open(Real() + L"r.zip"));
  ASSERT_TRUE(Model->SetFocusedByCaption(L"a.txt"));
  const std::wstring Other = (Dir / L"other");
  CreateDirectoryW(Other.c_str(), nullptr);
  // The user ticks one folder per archive: the items go to a folder named as the archive.
  OnShown = [this] { Dialog->SetCreateOneFolderPerArc(true); };
  TPIDL Target(PathToPIDL(nullptr, Other));
  EXPECT_TRUE(Model->LaunchFileOperation(Target.get(), nullptr, nullptr, nullptr, opCopy, false, false, false));
  EXPECT_EQ(Shown, 1);
  EXPECT_TRUE(Exists(Other + L"\\r.zip\\a.txt"));
  // Cancel extracts nothing.
  ConfirmDialogOnShown = [this](TCustomForm* F) {
    if (F == Dialog) Dialog->SetModalResult(mrCancel);
  };
  EXPECT_FALSE(Model->ExtractFilesSelected((Dir / L"never"), false, false, false, false));
  EXPECT_FALSE(Exists((Dir / L"never")));
}

TEST_F(ArchiveDialogTest, DestinationCheckAndShowingAgain) {
  const std::wstring Base = (Dir / L"base");
  CreateDirectoryW(Base.c_str(), nullptr);
  Dialog->BaseFolder = Base;
  // A destination that does not exist is created with its parents; a relative one below the
  // base folder, and the absolute folder is what the caller reads.
  struct {
    std::wstring Typed;
    std::wstring Expect;
  } const Cases[] = {
      {(Dir / L"new\\deep"), (Dir / L"new\\deep")},
      {L"rel\\sub", Base + L"\\rel\\sub"},
      {L"", L""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Typed));
    Dialog->SetDstPath(C.Typed);
    Dialog->btnOKClick();
    EXPECT_EQ(Dialog->ModalResult(), mrOk);
    EXPECT_EQ(Dialog->DstPath(), C.Expect);
    if (!C.Expect.empty()) {
      EXPECT_TRUE(Exists(C.Expect));
    }
  }
  // A folder that cannot be made keeps the dialog open (no result).
  std::ofstream(Fs(Dir / L"afile")) << "x";
  Dialog->SetModalResult(mrNone);
  Dialog->SetDstPath((Dir / L"afile\\below"));
  std::vector<std::wstring> Said;
  TaskDialogExecutor = [&Said](TTaskDialog& D, const TTaskDialogParams&) {
    Said.push_back(D.Content);
    return IDOK;
  };
  Dialog->btnOKClick();
  TaskDialogExecutor = nullptr;
  EXPECT_EQ(Dialog->ModalResult(), mrNone);
  EXPECT_EQ(Said, std::vector<std::wstring>{GetLangConstant(L"QZErrDestPathCannotCreate")});

  // Every show starts with the password, its box and the one-folder box cleared; an FTP
  // confirmation is for one show only.
  Dialog->BaseFolder.clear();
  OnShown = [this] {
    EXPECT_EQ(Dialog->Password(), L"");
    EXPECT_FALSE(Dialog->CreateOneFolderPerArc());
    EXPECT_FALSE(Dialog->ShowPassword());
    Dialog->SetPassword(L"secret");
    Dialog->SetShowPassword(true);
    Dialog->SetCreateOneFolderPerArc(true);
  };
  for (bool Ftp : {true, false, false}) {
    Dialog->ConfirmForFTP = Ftp;
    Dialog->SetDstPath(Dir.Folder());
    EXPECT_EQ(Dialog->ShowModal(), mrOk);
    EXPECT_EQ(Dialog->PasswordBoxShown(), !Ftp);
    EXPECT_EQ(Dialog->Caption(), GetLangConstant(Ftp ? L"QZUnArcFTP" : L"QZUnArcArc"));
    EXPECT_EQ(Dialog->DstPath(), Dir.Folder());
  }
  EXPECT_EQ(Shown, 3);
}

TEST(ExtractDestination, ResolvedAndHistory) {
  struct {
    const wchar_t *Typed, *Base, *Expect;
  } const Cases[] = {
      {L"C:\\x", L"D:\\base", L"C:\\x"},   {L"\\\\server\\share\\x", L"D:\\base", L"\\\\server\\share\\x"},
      {L"x", L"D:\\base", L"D:\\base\\x"}, {L"..\\x", L"D:\\base\\in", L"D:\\base\\x"},
      {L"\\x", L"D:\\base", L"D:\\x"},     {L"  ", L"D:\\base", L"  "},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(C.Typed)));
    EXPECT_EQ(ResolveExtractDestination(C.Typed, C.Base), C.Expect);
  }
  std::vector<std::wstring> Lines;
  for (int i = 0; i < 25; ++i) Lines.push_back(L"C:\\d" + std::to_wstring(i));
  PushDestinationHistory(Lines, L"c:\\D7", 20);
  ASSERT_EQ(Lines.size(), 20u);
  EXPECT_EQ(Lines[0], L"c:\\D7");
  EXPECT_EQ(std::count(Lines.begin(), Lines.end(), L"C:\\d7"), 0);
  EXPECT_EQ(Lines[1], L"C:\\d0");
}

TEST_F(ArchiveDialogTest, HistoryOf25LinesIsWrittenBackAs20) {
  {
    TMemIniFile Ini(Dialog->IniFileName);
    for (int i = 1; i <= 25; ++i)
      Ini.WriteString(L"RecentDest", L"Rec" + std::to_wstring(i), L"C:\\h" + std::to_wstring(i));
    Ini.UpdateFile();
  }
  Dialog->LoadFromIni();
  EXPECT_EQ(Dialog->HistoryCount(), 20);
  Dialog->SaveToIni();
  TMemIniFile Ini(Dialog->IniFileName);
  EXPECT_EQ(Ini.ReadString(L"RecentDest", L"Rec20", std::wstring()), L"C:\\h20");
  EXPECT_EQ(Ini.ReadString(L"RecentDest", L"Rec21", std::wstring()), L"");
}

}  // namespace

// Alt+F5: the archive model's opArchive through "Archive creation" on screen, for 7z, zip and
// tar.gz (the TAR question answered Yes).
TEST_F(ArchiveModelTest, CreatesArchivesThroughTheDialog) {
  auto* Dlg = new TformCreateArchive(nullptr);
  Dlg->IniFileName = Dir / L"settings.ini";
  int TarAsked = 0;
  Dlg->AskTar = [&](const std::wstring&) { return ++TarAsked > 0; };
  Dlg->ShowError = [this](const std::wstring& T) { Messages.push_back(T); };
  Model->ArchiveDialog = [Dlg] { return Dlg; };
  int Format = 0;
  ConfirmDialogOnShown = [&](TCustomForm* F) {
    if (F != Dlg) return;
    Dlg->ChooseFormat(Format);
    Dlg->btnOKClick();
  };
  const std::wstring Src = Dir / L"src";
  CreateDirectoryW(Src.c_str(), nullptr);
  CreateDirectoryW((Src + L"\\sub").c_str(), nullptr);
  qztest::WriteAll(Src + L"\\one.txt", "one\n");
  qztest::WriteAll(Src + L"\\sub\\two.txt", "two\n");
  TPIDL One(PathToPIDL(nullptr, Src + L"\\one.txt"));
  TPIDL Sub(PathToPIDL(nullptr, Src + L"\\sub"));
  const std::wstring Out = Dir / L"out";
  CreateDirectoryW(Out.c_str(), nullptr);
  TPIDL Target(PathToPIDL(nullptr, Out));
  struct TCase {
    int Format;
    const wchar_t* Made;
  };
  for (const TCase& C : {TCase{0, L"src.7z"}, TCase{1, L"src.zip"}, TCase{2, L"src.tgz"}}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(C.Made)));
    Format = C.Format;
    EXPECT_TRUE(Model->LaunchFileOperation(Target.get(), nullptr, nullptr, nullptr, {One.get(), Sub.get()}, opArchive,
                                           0, false, false));
    const std::wstring Arc = Out + L"\\" + C.Made;
    ASSERT_TRUE(Exists(Arc));
    std::unique_ptr<TBaseNonWinFS> Loc = MakeSevenZipLocation();
    Loc->OpenNonWinFS(Arc);
    EXPECT_TRUE(Loc->FileExistsInArc(L"one.txt"));
    EXPECT_TRUE(Loc->FileExistsInArc(L"sub\\two.txt"));
  }
  EXPECT_EQ(TarAsked, 1);
  EXPECT_TRUE(Messages.empty()) << testing::PrintToString(Messages);
  // The format and level are remembered for the next time.
  EXPECT_EQ(TMemIniFile(Dlg->IniFileName).ReadInteger(L"RecentArcParams", L"LastFormat", -1), 2);
  ConfirmDialogOnShown = nullptr;
  delete Dlg;
}

// The extract dialog under a main window whose font is not the 9 points it is laid out for
// (Wine's default is 8, a user may pick a larger one), for archives and for an FTP download:
// every control shows whole inside its parent and the dialog, none cut at the right edge.
TEST(ExtractDialogLayout, EveryControlInsideTheDialogWhateverTheMainFont) {
  // The destination box completes paths through COM, as in the program's main thread.
  const HRESULT Com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  struct TComEnd {
    HRESULT R;
    ~TComEnd() {
      if (SUCCEEDED(R)) CoUninitialize();
    }
  } ComEnd{Com};
  TCustomForm* SavedMain = Application.MainForm();
  for (int Size : {8, 9, 12}) {
    for (bool Ftp : {false, true}) {
      SCOPED_TRACE(std::to_string(Size) + (Ftp ? " pt, FTP" : " pt, archive"));
      auto Main = std::make_unique<TForm>(nullptr);
      Main->Font().SetSize(Size);
      Application.SetMainForm(Main.get());
      auto Dialog = std::make_unique<TformExtractArchive>(nullptr);
      Dialog->ConfirmForFTP = Ftp;
      ASSERT_TRUE(qzui_test::ShowAndWait(*Dialog));
      RECT Client{};
      GetClientRect(Dialog->Handle(), &Client);
      MapWindowPoints(Dialog->Handle(), nullptr, reinterpret_cast<POINT*>(&Client), 2);
      std::function<void(TWinControl*)> Check = [&](TWinControl* Parent) {
        RECT Inside{};
        GetClientRect(Parent->Handle(), &Inside);
        MapWindowPoints(Parent->Handle(), nullptr, reinterpret_cast<POINT*>(&Inside), 2);
        for (int i = 0; i < Parent->ControlCount(); ++i) {
          auto* C = dynamic_cast<TWinControl*>(Parent->Controls(i));
          if (!C || !C->Visible() || !C->HandleAllocated()) continue;
          SCOPED_TRACE(testing::PrintToString(C->Name()));
          RECT R{};
          GetWindowRect(C->Handle(), &R);
          if (dynamic_cast<TComboBox*>(C)) R.bottom = R.top + C->Height();  // not its dropped list
          EXPECT_LE(R.right, std::min(Inside.right, Client.right));
          EXPECT_LE(R.bottom, std::min(Inside.bottom, Client.bottom));
          EXPECT_GE(R.left, Inside.left);
          Check(C);
        }
      };
      Check(Dialog.get());
      if (const char* Out = std::getenv("QZ_DIALOG_SHOTS"))
        qzui_test::SaveScreenshot(Dialog->Handle(), qztest::UnixToWinePath(Out) + L"\\extract_dialog_" +
                                                        std::to_wstring(Size) + (Ftp ? L"_ftp.png" : L".png"));
      Dialog->Hide();
      Dialog.reset();
      Application.SetMainForm(SavedMain);
      qzui_test::Pump();
    }
  }
}
