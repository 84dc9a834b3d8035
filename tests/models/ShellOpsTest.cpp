// The shell-folder model's commands on real folders of the Wine prefix: renaming (collisions,
// case-only renames, a replace that fails), new folders, folder sizes (cancelled, interrupted by a
// refresh, a link loop), capabilities, and file operations handed to a recording operation
// dialog.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "ModelFakes.h"
#include "ShellTestFiles.h"
#include "NonWinFSFakes.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "models/shellcmds/libShellLink.h"
#include "tests/common/TempDir.h"

using qztest::FakeView;
using qztest::RecordingFileOpDialog;
using qztest::TempDir;
using qztest::WriteText;

namespace {

std::string ReadText(const std::wstring& Name) {
  HANDLE H = CreateFileW(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return "<missing>";
  char Buf[256];
  DWORD N = 0;
  ReadFile(H, Buf, sizeof(Buf), &N, nullptr);
  CloseHandle(H);
  return std::string(Buf, N);
}

// The exact name a folder holds for Name (its case included); empty when none.
std::wstring NoSlashText(std::wstring S) {
  if (!S.empty() && S.back() == L'\\') S.pop_back();
  return S;
}

std::wstring NameOnDisk(const std::wstring& Folder, const std::wstring& Name) {
  WIN32_FIND_DATAW FD;
  HANDLE H = FindFirstFileW((Folder + L"*").c_str(), &FD);
  if (H == INVALID_HANDLE_VALUE) return {};
  std::wstring R;
  do {
    if (lstrcmpiW(FD.cFileName, Name.c_str()) == 0) R = FD.cFileName;
  } while (FindNextFileW(H, &FD));
  FindClose(H);
  return R;
}

class ShellOps : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    InitPIDLGlobals();
  }
  void SetUp() override {
    CreateDirectoryW((Dir / L"sub").c_str(), nullptr);
    CreateDirectoryW((Dir / L"sub\\deeper").c_str(), nullptr);
    WriteText(Dir / L"sub\\f1.bin", std::string(100, 'x'));
    WriteText(Dir / L"sub\\deeper\\f2.bin", std::string(50, 'y'));
    WriteText(Dir / L"a.txt", "old a");
    WriteText(Dir / L"b.txt", "old b");
    M.InitFS(&View, nullptr);
    M.AskUser = [this](const std::wstring& Text, UINT Flags) {
      Asked.push_back(Text);
      AskedFlags.push_back(Flags);
      return Answer;
    };
    M.ProcessMessages = [this] {
      if (OnPump) OnPump();
    };
    M.FileOpDialogFactory = [this](TComponent*, const std::wstring& Ini, const std::wstring& Section) {
      EXPECT_TRUE(Ini.empty() && Section.empty());
      auto* D = new RecordingFileOpDialog();
      D->Confirm = true;
      Dialogs.push_back(D);
      return D;
    };
    ASSERT_TRUE(M.SetPath(Dir.Path(), false));
  }
  int IndexOf(const std::wstring& Name) {
    for (int i = 0; i < M.Count(); ++i)
      if (M.Items(i)->DisplayName == Name) return i;
    return -1;
  }
  std::wstring Focused() {
    PFSItem F = M.GetFSItemFocused();
    return F ? F->DisplayName : L"<none>";
  }
  TempDir Dir;
  FakeView View;
  TIShellFolderList M;
  std::vector<std::wstring> Asked;
  std::vector<UINT> AskedFlags;
  int Answer = IDNO;
  std::function<void()> OnPump;
  std::vector<RecordingFileOpDialog*> Dialogs;
};

TEST_F(ShellOps, RenamingAFileAsksOnlyOnARealCollision) {
  struct Case {
    const wchar_t* From;
    const wchar_t* To;
    int Answer;
    bool Result;
    const wchar_t* NewPathAfter;  // the name RenameFileSystemItem hands back
    const char* AContent;         // a.txt's content afterwards ("<missing>": gone)
    const char* BContent;
    int Questions;
  } Cases[] = {
      {L"a.txt", L"A.TXT", IDYES, true, L"A.TXT", "old a", "old b", 0},  // case only: renamed in place
      {L"a.txt", L"b.txt", IDNO, true, L"a.txt", "old a", "old b", 1},   // both kept, name reset
      {L"a.txt", L"b.txt", IDYES, true, L"b.txt", "<missing>", "old a", 1},
      {L"a.txt", L"c.txt", IDYES, true, L"c.txt", "<missing>", "old b", 0},
      {L"a.txt", L"a.txt", IDYES, true, L"a.txt", "old a", "old b", 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(C.To)) << " answer " << C.Answer);
    WriteText(Dir / L"a.txt", "old a");
    WriteText(Dir / L"b.txt", "old b");
    DeleteFileW((Dir / L"c.txt").c_str());
    Asked.clear();
    Answer = C.Answer;
    std::wstring NewPath = Dir / C.To;
    EXPECT_EQ(M.RenameFileSystemItem(Dir / C.From, NewPath), C.Result);
    EXPECT_EQ(NewPath, Dir / C.NewPathAfter);
    EXPECT_EQ(static_cast<int>(Asked.size()), C.Questions);
    if (C.Questions) {
      EXPECT_EQ(Asked[0], (Dir / L"b.txt") + L"\r\nalready exists!\r\nDo you want to overwrite?");
      EXPECT_EQ(AskedFlags[0], static_cast<UINT>(MB_YESNO | MB_ICONWARNING));  // 52
    }
    EXPECT_EQ(ReadText(Dir / L"a.txt"), C.AContent);
    EXPECT_EQ(ReadText(Dir / L"b.txt"), C.BContent);
    // A case-only rename is one plain move. (Wine keeps the name's case on its Unix file
    // system, so what the disk shows afterwards is the platform's; the file is still there.)
    if (std::wstring(C.To) == L"A.TXT") {
      EXPECT_FALSE(NameOnDisk(Dir.Path(), L"a.txt").empty());
    }
  }
}

TEST_F(ShellOps, AReplaceThatFailsKeepsTheExistingFile) {
  // The source cannot be moved (held open without sharing): the existing target must survive,
  // and the failure is reported.
  HANDLE Held = CreateFileW((Dir / L"a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(Held, INVALID_HANDLE_VALUE);
  Answer = IDYES;
  std::wstring NewPath = Dir / L"b.txt";
  EXPECT_FALSE(M.RenameFileSystemItem(Dir / L"a.txt", NewPath));
  CloseHandle(Held);
  EXPECT_EQ(ReadText(Dir / L"b.txt"), "old b");
  EXPECT_EQ(ReadText(Dir / L"a.txt"), "old a");
  ASSERT_EQ(Asked.size(), 2u);
  EXPECT_EQ(Asked[1], L"A problem occured during the overwriting of\r\n" + (Dir / L"b.txt"));
  EXPECT_EQ(AskedFlags[1], static_cast<UINT>(MB_ICONERROR));
}

TEST_F(ShellOps, RenameItemAndTheNamesOfferedForIt) {
  const int A = IndexOf(L"a.txt"), Sub = IndexOf(L"sub");
  ASSERT_GE(A, 0);
  ASSERT_GE(Sub, 0);
  EXPECT_EQ(M.GetDisplaynameForRenaming(static_cast<unsigned>(A)), L"a.txt");
  EXPECT_EQ(M.GetDisplaynameForRenaming(static_cast<unsigned>(Sub)), L"sub");
  EXPECT_TRUE(M.IsItemRenamable(static_cast<unsigned>(A)));
  // A name the file system refuses is offered to the shell, which refuses it too: False, and the
  // file keeps its name.
  EXPECT_FALSE(M.RenameItem(static_cast<unsigned>(A), L"bad<name>.txt"));
  EXPECT_EQ(ReadText(Dir / L"a.txt"), "old a");
  EXPECT_TRUE(M.RenameItem(static_cast<unsigned>(A), L"renamed.txt"));
  EXPECT_EQ(ReadText(Dir / L"renamed.txt"), "old a");
  EXPECT_TRUE(Asked.empty());
}

TEST_F(ShellOps, NewFoldersNestedExistingAndAbsolute) {
  EXPECT_TRUE(M.CreateNewDir(L"", L"x\\y"));
  EXPECT_TRUE(DirectoryExists(Dir / L"x\\y"));
  EXPECT_EQ(Focused(), L"x");  // the first level's row
  EXPECT_GE(IndexOf(L"x"), 0);

  EXPECT_FALSE(M.CreateNewDir(L"", L"x"));
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], L"The folder already exists");
  EXPECT_EQ(AskedFlags[0], static_cast<UINT>(MB_ICONWARNING));

  TempDir Other;
  EXPECT_TRUE(M.CreateNewDir(L"ignored\\", Other / L"abs"));
  EXPECT_TRUE(DirectoryExists(Other / L"abs"));

  // A name that cannot be a folder (a file is in the way).
  Asked.clear();
  EXPECT_FALSE(M.CreateNewDir(L"", L"a.txt\\z"));
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], L"Cannot create the folder\r\n" + (Dir / L"a.txt\\z"));

  // The "New" menu's folder entry goes the same way.
  EXPECT_EQ(M.CreateShortcut(-2, L"", L"fromnew"), L"");
  EXPECT_TRUE(DirectoryExists(Dir / L"fromnew"));
  EXPECT_TRUE(M.CanCreateDir());
}

TEST_F(ShellOps, FolderSizesCancelledRefreshedAndLooping) {
  const int Sub = IndexOf(L"sub");
  ASSERT_GE(Sub, 0);
  EXPECT_TRUE(M.DirSize(Sub));
  EXPECT_EQ(M.Items(Sub)->LVSize, 150);

  // Cancelled after the first entries: the partial sum stays.
  int Pumps = 0;
  OnPump = [&] {
    if (++Pumps == 3) M.CalcDirSizeContinue = false;
  };
  M.Items(Sub)->LVSize = LVSizeFolder;
  EXPECT_TRUE(M.DirSize(Sub));
  EXPECT_GE(M.Items(Sub)->LVSize, 0);
  EXPECT_LT(M.Items(Sub)->LVSize, 150);

  // A refresh while the walk yields frees the items: the walk ends and writes nowhere.
  Pumps = 0;
  OnPump = [&] {
    if (++Pumps == 2) M.ReReadSource();
  };
  EXPECT_TRUE(M.DirSize(IndexOf(L"sub")));
  EXPECT_FALSE(M.CalcDirSizeContinue);
  EXPECT_LE(Pumps, 3);
  const int SubAfter = IndexOf(L"sub");
  ASSERT_GE(SubAfter, 0);
  EXPECT_LT(M.Items(SubAfter)->LVSize, 0);  // the new listing's item has no size yet

  // A link back up the tree is walked once.
  OnPump = nullptr;
  if (!CreateSymbolicLinkW((Dir / L"sub\\deeper\\loop").c_str(), (Dir / L"sub").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
    GTEST_SKIP() << "no folder links here";
  M.ReReadSource();
  EXPECT_TRUE(M.DirSize(IndexOf(L"sub")));
  EXPECT_EQ(M.Items(IndexOf(L"sub"))->LVSize, 150);
  RemoveDirectoryW((Dir / L"sub\\deeper\\loop").c_str());
}

TEST_F(ShellOps, CapabilitiesOfRowsAndOfAOneItemList) {
  bool Ren, Mov, Cop, Rec, Del, Target;
  M.GetItemCapabilities(IndexOf(L"a.txt"), Ren, Mov, Cop, Rec, Del, Target);
  EXPECT_TRUE(Ren && Mov && Cop && Rec && Del);
  EXPECT_TRUE(Target);
  M.NbrOfSelectedItems = 0;
  M.GetItemCapabilities(0, Ren, Mov, Cop, Rec, Del, Target);  // ".." with nothing selected
  EXPECT_FALSE(Ren || Mov || Cop || Rec || Del);

  TempDir Empty;
  ASSERT_TRUE(M.SetPath(Empty.Path(), false));
  ASSERT_EQ(M.Count(), 1);  // the ".." row alone
  M.NbrOfSelectedItems = 1;
  M.GetItemCapabilities(0, Ren, Mov, Cop, Rec, Del, Target);
  EXPECT_FALSE(Ren || Mov || Cop || Rec || Del);
}

TEST_F(ShellOps, FileOperationsFillTheOperationDialog) {
  TempDir Target;
  PItemIDList TargetPIDL = PathToPIDL(nullptr, Target.Folder());
  ASSERT_NE(TargetPIDL, nullptr);
  std::vector<std::wstring> Events;
  auto Ev = [&](const wchar_t* Name) { return [&Events, Name](TObject*) { Events.push_back(Name); }; };

  // Only ".." focused and nothing selected: the message, and no dialog.
  M.DeselectAll();
  M.SetFocusedItem(0, false);
  EXPECT_FALSE(M.LaunchFileOperation(TargetPIDL, nullptr, nullptr, nullptr, opCopy, false, false, false));
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], L"Please select at least one item");
  EXPECT_EQ(AskedFlags[0], static_cast<UINT>(MB_ICONWARNING));
  EXPECT_TRUE(Dialogs.empty());

  // Two selected items, modal: entries in list order, sorted at the last, then freed.
  M.Items(IndexOf(L"b.txt"))->Selected = true;
  M.Items(IndexOf(L"a.txt"))->Selected = true;
  std::vector<std::wstring> Calls;
  std::vector<std::wstring> EntryNames;
  M.FileOpDialogFactory = [&](TComponent*, const std::wstring&, const std::wstring&) {
    struct Recorder : RecordingFileOpDialog {
      std::vector<std::wstring>* CallsOut;
      std::vector<std::wstring>* NamesOut;
      TOperationBetweenFrames* OpOut;
      ~Recorder() override {
        *CallsOut = Calls;
        for (const Entry& E : Entries) {
          std::wstring N;
          GetPIDLParsingName(E.FullPIDL, N);
          NamesOut->push_back(N + (E.SimplePIDL == ILFindLastID(E.FullPIDL) ? L"" : L" (bad last id)") +
                              (E.ImageIdx == -1 ? L"" : L" (image)"));
        }
      }
    };
    auto* D = new Recorder();
    D->CallsOut = &Calls;
    D->NamesOut = &EntryNames;
    return static_cast<TFileOpDialog*>(D);
  };
  EXPECT_TRUE(M.LaunchFileOperation(TargetPIDL, Ev(L"created"), Ev(L"launched"), Ev(L"destroyed"), opMoveRename, false,
                                    false, false));
  EXPECT_EQ(M.DialogFileOp, nullptr);
  EXPECT_EQ(Calls, (std::vector<std::wstring>{L"AddFOToList", L"ListFOParams 0", L"AddFOToList", L"ListFOParams 1 sort",
                                              L"Execute modal"}));
  EXPECT_EQ(EntryNames, (std::vector<std::wstring>{Dir / L"a.txt", Dir / L"b.txt"}));
  EXPECT_EQ(Events, (std::vector<std::wstring>{L"created", L"launched", L"destroyed"}));

  // In the background the dialog lives on; the model forgets it when it closes.
  RecordingFileOpDialog* Background = nullptr;
  M.FileOpDialogFactory = [&](TComponent*, const std::wstring&, const std::wstring&) {
    Background = new RecordingFileOpDialog();
    Background->Confirm = false;
    return static_cast<TFileOpDialog*>(Background);
  };
  TIDListArray One{M.Items(IndexOf(L"a.txt"))->FullID};
  Events.clear();
  EXPECT_TRUE(M.LaunchFileOperation(TargetPIDL, Ev(L"created"), Ev(L"launched"), Ev(L"destroyed"), One, opLink, ssShift,
                                    true, false));
  ASSERT_NE(Background, nullptr);
  EXPECT_EQ(Background->Calls.back(), L"Execute background");
  EXPECT_EQ(Background->OperationType, opLink);
  EXPECT_EQ(Background->ShiftState, static_cast<TShiftState>(ssShift));
  EXPECT_TRUE(Background->DoOnBackGround && Background->Details);
  EXPECT_TRUE(ILIsEqual(Background->PIDLTarget, TargetPIDL));
  EXPECT_NE(Background->PIDLTarget, TargetPIDL);  // a clone the dialog owns
  EXPECT_EQ(NoSlashText(Background->CurrentDirectory), NoSlashText(Dir.Path()));
  EXPECT_EQ(Events, (std::vector<std::wstring>{L"created", L"destroyed"}));  // cancelled
  EXPECT_EQ(M.DialogFileOp, nullptr);
  delete Background;
  ILFree(TargetPIDL);
}

TEST_F(ShellOps, DropsOpenTheDialogWithTheOperationOfTheEffect) {
  TempDir Source, Target;
  WriteText(Source / L"x.txt", "x");
  CreateDirectoryW((Target / L"into").c_str(), nullptr);
  ASSERT_TRUE(CreateShellLinkToPIDL(PathToPIDL(nullptr, Target / L"into"), L"", Dir / L"into.lnk"));
  ASSERT_TRUE(M.SetPath(Dir.Path(), false));
  PItemIDList Folder = PathToPIDL(nullptr, Source.Folder());
  PItemIDList File = PathToPIDL(nullptr, Source / L"x.txt");
  ASSERT_TRUE(Folder && File);
  const TIDListArray Drop{Folder, ILFindLastID(File)};

  struct Seen {
    TOperationBetweenFrames Op = opNone;
    std::wstring Target, Source;
    bool Background = false;
    int Dialogs = 0;
  } S;
  M.FileOpDialogFactory = [&](TComponent*, const std::wstring&, const std::wstring&) {
    struct D : RecordingFileOpDialog {
      Seen* Out;
      int Execute(bool Modal) override {
        ++Out->Dialogs;
        Out->Op = OperationType;
        Out->Background = !Modal;
        GetPIDLParsingName(PIDLTarget, Out->Target);
        if (!Entries.empty()) GetPIDLParsingName(Entries[0].FullPIDL, Out->Source);
        return RecordingFileOpDialog::Execute(Modal);
      }
    };
    auto* Dialog = new D();
    Dialog->Out = &S;
    return static_cast<TFileOpDialog*>(Dialog);
  };
  struct Case {
    int Effect;
    const wchar_t* Row;  // nullptr: no row under the drop
    int Dialogs;
    TOperationBetweenFrames Op;
    std::wstring Target;
  } Cases[] = {
      {DROPEFFECT_COPY, nullptr, 1, opCopy, Dir.Folder()},
      {DROPEFFECT_MOVE, L"sub", 1, opMoveRename, Dir / L"sub"},
      {DROPEFFECT_LINK, nullptr, 1, opLink, Dir.Folder()},
      {DROPEFFECT_MOVE, L"into.lnk", 1, opMoveRename, Target / L"into"},  // a link to a folder
      {0, nullptr, 0, opNone, L""},
      {static_cast<int>(DROPEFFECT_SCROLL), nullptr, 0, opNone, L""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "effect " << C.Effect);
    S = Seen{};
    int Effect = C.Effect;
    PFSItem Row = C.Row ? M.Items(IndexOf(C.Row)) : nullptr;
    M.DoDropPIDLs(nullptr, Drop, Row, 0, Effect, true, nullptr, nullptr, nullptr);
    EXPECT_EQ(S.Dialogs, C.Dialogs);
    if (!C.Dialogs) continue;
    EXPECT_EQ(S.Op, C.Op);
    EXPECT_EQ(NoSlashText(S.Target), C.Target);
    EXPECT_EQ(S.Source, Source / L"x.txt");
    EXPECT_TRUE(S.Background);  // a drag inside the program does not block it
  }
  // Data without shell items is not this path's.
  int Effect = DROPEFFECT_COPY;
  S = Seen{};
  M.DoDropPIDLs(nullptr, TIDListArray{Folder}, nullptr, 0, Effect, false, nullptr, nullptr, nullptr);
  EXPECT_EQ(S.Dialogs, 0);
  ILFree(Folder);
  ILFree(File);
}

TEST_F(ShellOps, AFocusedUnselectedItemIsDraggedAloneAndStaysUnselected) {
  const int A = IndexOf(L"a.txt"), B = IndexOf(L"b.txt");
  M.DeselectAll();
  View.Focused = A;
  std::vector<std::wstring> Dragged;
  std::wstring DraggedFolder;
  bool SelectedDuring = false;
  EXPECT_TRUE(M.BeginDragPIDLs([&](PItemIDList Folder, const TIDListArray& Children) {
    GetPIDLParsingName(Folder, DraggedFolder);
    for (PItemIDList C : Children) {
      std::wstring N;
      GetDisplayNameOfChild(M.FIShellFolder.get(), C, SHGDN_INFOLDER | SHGDN_FORPARSING, N);
      Dragged.push_back(N);
    }
    SelectedDuring = M.Items(A)->Selected;
  }));
  EXPECT_EQ(Dragged, (std::vector<std::wstring>{L"a.txt"}));
  EXPECT_EQ(NoSlashText(DraggedFolder), Dir.Folder());
  EXPECT_TRUE(SelectedDuring);
  EXPECT_FALSE(M.Items(A)->Selected);

  // A selection is dragged in list order; ".." never.
  M.Items(B)->Selected = true;
  M.Items(0)->Selected = true;
  Dragged.clear();
  EXPECT_TRUE(M.BeginDragPIDLs([&](PItemIDList, const TIDListArray& Children) {
    for (PItemIDList C : Children) {
      std::wstring N;
      GetDisplayNameOfChild(M.FIShellFolder.get(), C, SHGDN_INFOLDER | SHGDN_FORPARSING, N);
      Dragged.push_back(N);
    }
  }));
  EXPECT_EQ(Dragged, (std::vector<std::wstring>{L"a.txt", L"b.txt"}));

  M.DeselectAll();
  View.Focused = 0;
  EXPECT_FALSE(M.BeginDragPIDLs([&](PItemIDList, const TIDListArray&) { ADD_FAILURE() << "nothing to drag"; }));
}

TEST_F(ShellOps, FileSystemItemsAreTheirOwnRealFiles) {
  TempDir Dest;
  M.DeselectAll();
  M.Items(IndexOf(L"b.txt"))->Selected = true;
  M.Items(IndexOf(L"a.txt"))->Selected = true;
  M.Items(IndexOf(L"sub"))->Selected = true;
  struct Case {
    bool SkipFolders, FocusedOnly;
    std::vector<std::wstring> Expected;
  } Cases[] = {
      {false, false, {Dir / L"a.txt", Dir / L"b.txt", Dir / L"sub"}},
      {true, false, {Dir / L"a.txt", Dir / L"b.txt"}},
      {false, true, {Dir / L"sub"}},  // the focused row alone
  };
  View.Focused = IndexOf(L"sub");
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.SkipFolders << C.FocusedOnly);
    std::unique_ptr<TStringList> L =
        M.ExtractSelectionFromVirtual2FileSystem(Dest.Folder(), C.SkipFolders, C.FocusedOnly);
    std::vector<std::wstring> Got;
    for (int i = 0; i < L->Count(); ++i) Got.push_back(L->Strings(i));
    EXPECT_EQ(Got, C.Expected);
  }
  // Nothing was copied for them.
  WIN32_FIND_DATAW FD;
  HANDLE H = FindFirstFileW((Dest / L"*.txt").c_str(), &FD);
  EXPECT_EQ(H, INVALID_HANDLE_VALUE);
  if (H != INVALID_HANDLE_VALUE) FindClose(H);
}

TEST_F(ShellOps, NewItemsAreCreatedListedAndFocused) {
  // The "New" menu's empty-file entry: made under the name chosen, the list read again, the new
  // row focused.
  const std::wstring Made = M.CreateShortcut(-3, L"", L"note.txt");
  EXPECT_FALSE(Made.empty());
  EXPECT_TRUE(FileExists(Dir / L"note.txt"));
  EXPECT_GE(IndexOf(L"note.txt"), 0);
  EXPECT_EQ(Focused(), L"note.txt");
  // A second one of that name gets a free name of its own.
  const std::wstring Second = M.CreateShortcut(-3, L"", L"note.txt");
  EXPECT_NE(Second, Made);
  EXPECT_NE(Focused(), L"note.txt");
}

}  // namespace
