// Archives in the panels of the test host, driven with real input: Enter on a zip browses into
// it, folders open, F5 (through a stand-in for the pane-to-pane dispatch) extracts to the other
// panel through "Extract archive", Del deletes inside after the confirmation, a refresh stays
// inside, Backspace leaves.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/panedispatch/uOperationBetweenFrames.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "fileops/QuietProgress.h"
#include "fileops/SevenZipRunTree.h"
#include "fileops/archive/frmLVNonFSParts.h"
#include "fileops/archive/frmUnArchive.h"
#include "fileops/engine/IFileOpProgress.h"
#include "fileops/TestArchives.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "foundation/ui/frmConfirmationdlg.h"
#include "panel/PanelNavSupport.h"
#include "panel/PanelTestSupport.h"
#include "foundation/ui/FormSpComboList.h"
#include "platform/rtl/IniFiles.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "tests/panel/PanelHostForm.h"

namespace {

using namespace qzui_test;

bool Exists(const std::wstring& Name) { return GetFileAttributesW(Name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// What the pane-to-pane dispatch does for F5 from an archive panel: the source controller's
// operation toward the other panel.
class TFakeDispatch {
 public:
  bool CopyToOtherPanel(TFrame2* From, TFrame2* To) {
    return From->MyFrmLVControler->QueryFileOpFromOuterFrame(To->MyFrmLVControler, opCopy, nullptr, nullptr, nullptr,
                                                             false, false, false);
  }
  bool Delete(TFrame2* In) {
    return In->MyFrmLVControler->QueryFileOpFromOuterFrame(In->MyFrmLVControler->FullPIDL(), opKill, nullptr, nullptr,
                                                           nullptr, false, false, false);
  }
};

class ArchivePanelTest : public testing::Test {
 protected:
  void SetUp() override {
    qztest::InitShellOnce();
    OleInitialize(nullptr);
    UseRunTreeSevenZip();
    const char* Real = std::getenv("QZ_FILEOPS_REAL");
    ASSERT_TRUE(Real);
    Root = Dir.Folder();
    Zip = Root + L"\\r.zip";
    ASSERT_TRUE(CopyFileW((qztest::UnixToWinePath(Real) + L"\\r.zip").c_str(), Zip.c_str(), FALSE));
    Out = Root + L"\\out";
    CreateDirectoryW(Out.c_str(), nullptr);
    DefaultArchiveModelFactory = [] { return MakeArchiveListModel(); };
    SetArchiveProgressFactory(
        [] { return std::shared_ptr<IFileOpProgress>(std::make_shared<qztest::TQuietProgress>()); });
    Host = std::make_unique<TPanelHostForm>(nullptr);
    ASSERT_TRUE(ShowAndWait(*Host));
    L = Host->Frame21;
    L->ChangePath(Root);
    Host->Frame22->ChangePath(Out);
    Pump();
  }
  void TearDown() override {
    ConfirmDialogOnShown = nullptr;
    TaskDialogExecutor = nullptr;
    Host.reset();
    Pump();
    DefaultArchiveModelFactory = nullptr;
    SetArchiveProgressFactory(nullptr);
  }
  std::wstring Rows(TFrame2* F) {
    std::wstring R;
    for (int i = 0; i < F->MyFrmLVControler->Count(); ++i)
      R += (i ? L"," : L"") + F->MyFrmLVControler->ItemDisplayName(i);
    return R;
  }
  // Focuses a row and presses a key on the list, as the user does.
  void KeyOn(const std::wstring& Name, WORD Key) {
    if (!Name.empty()) {
      ASSERT_TRUE(L->MyFrmLVControler->SetFocusedByDisplayName(Name)) << "no row";
    }
    L->frmLVSyncsManager1->CurrentListView()->SetFocus();
    Pump();
    PressKey(Key);
    Pump();
  }
  bool InArchive() { return L->MyFrmLVControler->ModelInUse() == L->MyFrmLVControler->ModelInUseForNonWinFS(); }
  // "Extract archive" is answered by OnShown; any other question fails the test (and is
  // cancelled, so that nothing waits for ever).
  void AnswerExtractDialog(std::function<void(TformExtractArchive*)> OnShown) {
    ConfirmDialogOnShown = [OnShown](TCustomForm* D) {
      if (auto* C = dynamic_cast<TfrmConfirmDialog*>(D)) {
        ADD_FAILURE() << "unexpected question: " << testing::PrintToString(C->MemLog->Lines().Text());
        PostClick(C->btnCancel);
        return;
      }
      if (auto* X = dynamic_cast<TformExtractArchive*>(D)) OnShown(X);
    };
  }

  qztest::TempDir Dir;
  std::wstring Root, Zip, Out;
  std::unique_ptr<TPanelHostForm> Host;
  TFrame2* L = nullptr;
  TFakeDispatch Dispatch;
};

TEST_F(ArchivePanelTest, EnterBrowsesF5ExtractsRefreshStaysBackspaceLeaves) {
  KeyOn(L"r.zip", VK_RETURN);
  ASSERT_TRUE(InArchive());
  EXPECT_EQ(Rows(L), L"..,dir,a.txt");
  EXPECT_EQ(L->MyFrmLVControler->Path(), Zip + L"\\");
  qztest::SavePanelShot(Host->Handle(), L"archive_root.png");

  KeyOn(L"dir", VK_RETURN);
  EXPECT_EQ(Rows(L), L"..,empty,b.txt,random.bin");
  EXPECT_EQ(L->MyFrmLVControler->Path(), Zip + L"\\dir");
  qztest::SavePanelShot(Host->Handle(), L"archive_dir.png");

  // F5: "Extract archive" comes up with the other panel's folder; the user presses Enter.
  ASSERT_TRUE(L->MyFrmLVControler->SetFocusedByDisplayName(L"b.txt"));
  int Shown = 0, HistoryLines = -1;
  std::wstring Proposed, PickedFromHistory;
  {
    TMemIniFile Ini(SettingsFileName);
    Ini.WriteString(L"RecentDest", L"Rec1", L"C:\\from\\history");
    Ini.UpdateFile();
  }
  ConfirmDialogOnShown = [&](TCustomForm* D) {
    auto* X = dynamic_cast<TformExtractArchive*>(D);
    if (!X) return;
    ++Shown;
    Proposed = X->DstPath();
    qztest::SavePanelShot(X->Handle(), L"archive_extract_dialog.png");
    // The history drop-down offers the destinations used before; the line clicked is taken.
    Click(X->btnHistory);
    Pump();
    HistoryLines = X->HistoryCount();
    if (HistoryLines > 0 && X->FormEditPathList->Visible()) {
      Click(X->FormEditPathList->SpTBXListBox, mbLeft, 20, 5);
      Pump();
    }
    PickedFromHistory = X->DstPath();
    X->SetDstPath(Proposed);
    X->cboPathAndHist->SetFocus();
    PressKey(VK_RETURN);
  };
  EXPECT_TRUE(Dispatch.CopyToOtherPanel(L, Host->Frame22));
  EXPECT_EQ(Shown, 1);
  EXPECT_EQ(Proposed, Out);
  EXPECT_EQ(HistoryLines, 1);
  EXPECT_EQ(PickedFromHistory, L"C:\\from\\history");
  EXPECT_TRUE(Exists(Out + L"\\b.txt"));
  EXPECT_FALSE(Exists(Out + L"\\random.bin"));

  // Del on b.txt: the confirmation first, then the entry is gone from the archive.
  ASSERT_TRUE(L->MyFrmLVControler->SetFocusedByDisplayName(L"b.txt"));
  std::vector<std::wstring> Asked;
  TaskDialogExecutor = [&Asked](TTaskDialog& D, const TTaskDialogParams&) {
    Asked.push_back(D.Content);
    return IDYES;
  };
  EXPECT_TRUE(Dispatch.Delete(L));
  TaskDialogExecutor = nullptr;
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], GetLangConstant(L"QZListConfirmDeletion"));
  EXPECT_EQ(Rows(L), L"..,empty,random.bin");
  Pump();
  qztest::SavePanelShot(Host->Handle(), L"archive_deleted.png");
  // Answering No deletes nothing.
  ASSERT_TRUE(L->MyFrmLVControler->SetFocusedByDisplayName(L"random.bin"));
  TaskDialogExecutor = [](TTaskDialog&, const TTaskDialogParams&) { return IDNO; };
  EXPECT_FALSE(Dispatch.Delete(L));
  TaskDialogExecutor = nullptr;
  EXPECT_EQ(Rows(L), L"..,empty,random.bin");

  // A refresh stays in the folder of the archive.
  ASSERT_TRUE(L->MyFrmLVControler->SetFocusedByDisplayName(L"random.bin"));
  L->tbToolRefreshClick(L, true);
  Pump();
  EXPECT_TRUE(InArchive());
  EXPECT_EQ(L->MyFrmLVControler->Path(), Zip + L"\\dir");
  EXPECT_EQ(Rows(L), L"..,empty,random.bin");

  // Backspace climbs, then leaves the archive for its folder.
  KeyOn(L"", VK_BACK);
  EXPECT_EQ(L->MyFrmLVControler->Path(), Zip + L"\\");
  KeyOn(L"", VK_BACK);
  EXPECT_FALSE(InArchive());
  EXPECT_EQ(L->FPath, Root);
  // The folder's rows are shown again (the view's count is the shell model's).
  EXPECT_EQ(L->frmLVSyncsManager1->GetItemsCount(), L->MyFrmLVControler->Count());
  EXPECT_NE(Rows(L).find(L"r.zip"), std::wstring::npos);
  qztest::SavePanelShot(Host->Handle(), L"archive_left.png");
}

TEST_F(ArchivePanelTest, SeveralArchivesSelectedInAFolderUnpackIntoFoldersOfTheirOwn) {
  const char* Real = std::getenv("QZ_FILEOPS_REAL");
  ASSERT_TRUE(CopyFileW((qztest::UnixToWinePath(Real) + L"\\r.7z").c_str(), (Root + L"\\r.7z").c_str(), FALSE));
  L->tbToolRefreshClick(L, true);
  Pump();
  // Exactly the two archives selected (by name, the focus left alone).
  TFrmLVControler* C = L->MyFrmLVControler;
  int Selected = 0;
  for (int i = 0; i < C->Count(); ++i) {
    const std::wstring N = C->ItemDisplayName(i);
    const bool Arc = N == L"r.zip" || N == L"r.7z";
    C->SetItemSelected(i, Arc);
    Selected += Arc;
  }
  ASSERT_EQ(Selected, 2);
  AnswerExtractDialog([](TformExtractArchive* X) {
    // Posted to the controls themselves: real input would go to whichever window the system made
    // the foreground one, and a dialog left open waits for ever.
    X->chkCreateFolderForEach->SetChecked(true);
    Pump();
    PostClick(X->btnOK);
  });
  // What the dispatch does for "unpack to the other panel", twice.
  for (int Run = 0; Run < 2; ++Run)
    EXPECT_TRUE(L->MyFrmLVControler->UnArchiveSelected(Host->Frame22->FullPIDL(), false, false));
  EXPECT_FALSE(InArchive());  // the panel still shows its folder
  for (const wchar_t* Sub : {L"r", L"r[1]", L"r[2]", L"r[3]"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(Sub)));
    EXPECT_TRUE(Exists(Out + L"\\" + Sub + L"\\dir\\b.txt"));
  }
  Host->Frame22->tbToolRefreshClick(Host->Frame22, true);
  Pump();
  qztest::SavePanelShot(Host->Handle(), L"archive_unpacked.png");
}

// F6 from an archive panel to a folder panel, through the pane-to-pane dispatch: the entries that
// arrived whole are deleted from the archive (after the deletion question); the one the user
// kept (an existing file, answered No) stays in it; a cancelled "Extract archive" deletes nothing.
TEST_F(ArchivePanelTest, MoveOutOfAnArchiveDeletesOnlyWhatArrived) {
  const std::wstring Real = qztest::UnixToWinePath(std::getenv("QZ_FILEOPS_REAL"));
  auto Progress = std::make_shared<qztest::TQuietProgress>();
  Progress->Answer = dmmrNo;  // keep the file already there
  SetArchiveProgressFactory([Progress] { return std::shared_ptr<IFileOpProgress>(Progress); });
  bool CancelDialog = false;
  int Shown = 0;
  AnswerExtractDialog([&](TformExtractArchive* X) {
    ++Shown;
    PostClick(CancelDialog ? X->btnCancel : X->btnOK);
  });
  std::vector<std::wstring> Asked;
  TaskDialogExecutor = [&Asked](TTaskDialog& D, const TTaskDialogParams&) {
    Asked.push_back(D.Content);
    return IDYES;
  };
  for (const wchar_t* Kind : {L"zip", L"7z"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(Kind)));
    const std::wstring Name = std::wstring(L"m.") + Kind;
    ASSERT_TRUE(CopyFileW((Real + L"\\r." + Kind).c_str(), (Root + L"\\" + Name).c_str(), FALSE));
    const std::wstring Dst = Out + L"\\" + Kind;
    CreateDirectoryW(Dst.c_str(), nullptr);
    qztest::WriteAll(Dst + L"\\a.txt", "mine");
    Host->Frame22->ChangePath(Dst);
    L->ChangePath(Root);
    Pump();
    KeyOn(Name, VK_RETURN);
    ASSERT_TRUE(InArchive());
    ASSERT_EQ(Rows(L), L"..,dir,a.txt");
    TFrmLVControler* C = L->MyFrmLVControler;
    for (int i = 0; i < C->Count(); ++i) C->SetItemSelected(i, C->ItemDisplayName(i) != L"..");
    Shown = Progress->Questions = 0;
    Asked.clear();

    QueryOperationBetweenFrames(L, Host->Frame22, opMoveRename, false);
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(Progress->Questions, 1);  // a.txt is there already
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0], GetLangConstant(L"QZListConfirmDeletion"));
    EXPECT_EQ(Rows(L), L"..,a.txt");
    EXPECT_EQ(qztest::ReadAll(Dst + L"\\a.txt"), "mine");
    EXPECT_EQ(qztest::ReadAll(Dst + L"\\dir\\b.txt"), "second\n");
    EXPECT_EQ(qztest::ReadAll(Dst + L"\\dir\\random.bin"), qztest::ReadAll(Real + L"\\src\\dir\\random.bin"));
    EXPECT_TRUE(Exists(Dst + L"\\dir\\empty"));
    // The archive file itself: opened afresh, it holds the kept entry only.
    KeyOn(L"", VK_BACK);
    ASSERT_FALSE(InArchive());
    KeyOn(Name, VK_RETURN);
    ASSERT_TRUE(InArchive());
    EXPECT_EQ(Rows(L), L"..,a.txt");

    // Cancelled at "Extract archive": nothing arrived, nothing goes, nothing is asked.
    ASSERT_TRUE(C->SetFocusedByDisplayName(L"a.txt"));
    C->SetItemSelected(static_cast<int>(C->GetFocusedItemIndex()), true);
    CancelDialog = true;
    Asked.clear();
    QueryOperationBetweenFrames(L, Host->Frame22, opMoveRename, false);
    CancelDialog = false;
    EXPECT_EQ(Shown, 2);
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(Rows(L), L"..,a.txt");
    KeyOn(L"", VK_BACK);
  }
  qztest::SavePanelShot(Host->Handle(), L"archive_moved_out.png");
}

// F6 out of an archive that holds one path twice and an entry whose data are damaged: the first
// copy of the path arrives, the second is kept out by the user's "No" (the file now there
// stays), the damaged entry fails. Only the entries that arrived whole leave the archive: the
// second copy and the damaged entry stay in it, and nothing damaged lands at the destination.
TEST_F(ArchivePanelTest, MoveKeepsTheDuplicateTheUserRefusedAndTheDamagedEntry) {
  auto Progress = std::make_shared<qztest::TQuietProgress>();
  Progress->Answer = dmmrNo;
  SetArchiveProgressFactory([Progress] { return std::shared_ptr<IFileOpProgress>(Progress); });
  AnswerExtractDialog([](TformExtractArchive* X) { PostClick(X->btnOK); });
  TaskDialogExecutor = [](TTaskDialog&, const TTaskDialogParams&) { return IDYES; };
  // A stored zip made here; one byte of the damaged entry's data flipped afterwards.
  const std::wstring Arc = Root + L"\\d.zip";
  std::string Bad(100000, '\0');
  for (std::size_t i = 0; i < Bad.size(); ++i) Bad[i] = static_cast<char>((i * 131 + i / 7) & 255);
  qztest::MakeDamagedZip(
      Arc,
      {{L"twice.txt", "first copy\n"}, {L"twice.txt", "second copy\n"}, {L"bad.bin", Bad}, {L"good.txt", "good\n"}},
      L"bad.bin");
  const std::wstring Dst = Out + L"\\dup";
  CreateDirectoryW(Dst.c_str(), nullptr);
  Host->Frame22->ChangePath(Dst);
  L->ChangePath(Root);
  Pump();
  KeyOn(L"d.zip", VK_RETURN);
  ASSERT_TRUE(InArchive());
  TFrmLVControler* C = L->MyFrmLVControler;
  ASSERT_EQ(C->Count(), 5) << testing::PrintToString(Rows(L));
  for (int i = 0; i < C->Count(); ++i) C->SetItemSelected(i, C->ItemDisplayName(i) != L"..");

  QueryOperationBetweenFrames(L, Host->Frame22, opMoveRename, false);
  EXPECT_EQ(qztest::ReadAll(Dst + L"\\twice.txt"), "first copy\n");
  EXPECT_EQ(qztest::ReadAll(Dst + L"\\good.txt"), "good\n");
  EXPECT_FALSE(Exists(Dst + L"\\bad.bin")) << "nothing damaged at the destination";
  // The archive file itself, read afresh: the second copy and the damaged entry.
  KeyOn(L"", VK_BACK);
  ASSERT_FALSE(InArchive());
  const auto Left = qztest::ReadTestArchive(Arc, 0x01);
  ASSERT_EQ(Left.size(), 2u);
  EXPECT_EQ(Left[0].first, L"twice.txt");
  EXPECT_EQ(Left[0].second, "second copy\n");
  EXPECT_EQ(Left[1].first, L"bad.bin");
  EXPECT_EQ(Left[1].second, "<damaged>");
}

}  // namespace

// A damaged archive (a zip cut in half) in a folder whose name begins with "n": Enter on it says
// so with its whole path as it is, the "\n" of "\notes" no line break.
TEST_F(ArchivePanelTest, ADamagedArchiveIsNamedByItsPathAsItIs) {
  const std::wstring Folder = Root + L"\\notes";
  ASSERT_TRUE(CreateDirectoryW(Folder.c_str(), nullptr));
  const std::wstring Broken = Folder + L"\\broken.zip";
  {
    HANDLE In = CreateFileW(Zip.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(In, INVALID_HANDLE_VALUE);
    std::string Data(GetFileSize(In, nullptr), '\0');
    DWORD N = 0;
    ReadFile(In, Data.data(), static_cast<DWORD>(Data.size()), &N, nullptr);
    CloseHandle(In);
    HANDLE Out = CreateFileW(Broken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(Out, INVALID_HANDLE_VALUE);
    WriteFile(Out, Data.data(), N / 2, &N, nullptr);
    CloseHandle(Out);
  }
  L->ChangePath(Folder);
  Pump();
  std::vector<std::wstring> Shown;
  TaskDialogExecutor = [&Shown](TTaskDialog& D, const TTaskDialogParams& P) {
    // What the system's dialog is given to show.
    TNativeTaskDialogConfig C;
    BuildNativeTaskDialogConfig(D, P, C);
    Shown.push_back(C.Config.pszContent ? C.Config.pszContent : L"");
    return IDOK;
  };
  KeyOn(L"broken.zip", VK_RETURN);
  TaskDialogExecutor = nullptr;
  ASSERT_FALSE(Shown.empty());
  EXPECT_NE(Shown[0].find(Broken), std::wstring::npos) << testing::PrintToString(Shown[0]);
}
