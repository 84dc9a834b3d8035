// The duplicate finder's window in a test host: a scan of a fixture tree, the content view, a
// rule and "Manage..." deleting through the copy engine (with a copy changed since the scan left
// out and reported, and a fully ticked group refused), the folder list with a blank and a missing
// entry, a store file that cannot be opened, and the viewer command lines of a group.
// QZ_DUP_SCREENSHOT=<png> saves a picture of the window after the content view.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <memory>

#include "common/TempDir.h"
#include "fileops/QuietProgress.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "hashing/dupwindow/frmDupFinder.h"
#include "hashing/dupwindow/frmDupOps.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sqlite/SQLite3_QMR.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "platform/vtree/VirtualTrees.h"

namespace {

struct Host {
  qztest::TempDir Dir;
  std::unique_ptr<TformDupFinder> Form;
  std::vector<std::wstring> Messages;
  std::vector<int> Answers;  // given in order; then IDOK/IDYES
  Host() {
    EXPECT_TRUE(LoadSQLiteLibrary(RunTreeSQLiteLibraryPath()));
    SettingsFileName = Dir / L"Quazelbrook.ini";
    UserDataFolder = Dir / L"data";
    CreateDirectoryW(UserDataFolder.c_str(), nullptr);
    CreateDirectoryW((Dir / L"tree").c_str(), nullptr);
    CreateDirectoryW((Dir / L"tree\\a").c_str(), nullptr);
    CreateDirectoryW((Dir / L"tree\\b").c_str(), nullptr);
    qztest::WriteAll(Dir / L"tree\\a\\one.txt", "same content");
    qztest::WriteAll(Dir / L"tree\\b\\one.txt", "same content");
    qztest::WriteAll(Dir / L"tree\\b\\copy.txt", "same content");
    qztest::WriteAll(Dir / L"tree\\a\\two.dat", "another content");
    qztest::WriteAll(Dir / L"tree\\b\\two.dat", "another content");
    qztest::WriteAll(Dir / L"tree\\a\\unique.txt", "only here");
    Form = std::make_unique<TformDupFinder>(nullptr);
    Form->OnMessage = [this](const std::wstring& Text, UINT Flags) {
      Messages.push_back(Text);
      if (!Answers.empty()) {
        int A = Answers.front();
        Answers.erase(Answers.begin());
        return A;
      }
      return (Flags & 0xF) == MB_YESNO ? IDYES : IDOK;
    };
    Form->NewProgress = [] { return std::make_shared<qztest::TQuietProgress>(); };
    Form->btnedFolderList->SetText(Dir / L"tree");
  }
  void Scan() {
    Form->btnScanClick();
    Form->WaitForTask();
  }
  void View(TFindDuplicateContentTaskType Task) {
    Form->ShowView(Task);
    Form->WaitForTask();
  }
  unsigned Groups() { return Form->VTV->RootNodeCount(); }
};

TEST(DupWindow, ScanViewRuleAndManage) {
  Host H;
  H.Scan();
  ASSERT_TRUE(H.Form->DupFinder());
  EXPECT_TRUE(H.Form->DupFinder()->DirAreScanned());
  H.View(ttContent);
  ASSERT_EQ(H.Groups(), 2u);
  EXPECT_TRUE(H.Form->pnlAutoSelect->Visible());
  if (const char* Shot = std::getenv("QZ_DUP_SCREENSHOT")) {
    H.Form->Show();
    qzui_test::PumpFor(500);
    std::string S(Shot);
    qzui_test::SaveScreenshot(H.Form->Handle(), std::wstring(S.begin(), S.end()));
  }

  // A mask that ticks every copy of a group: "Manage..." refuses it and shows no dialog.
  bool DialogShown = false;
  H.Form->OnShowManageDialog = [&](TfrmDupOps&) {
    DialogShown = true;
    return static_cast<int>(mrCancel);
  };
  H.Form->ChooseRule(5);
  H.Form->cbAutoSelFileMask->SetText(L"*.dat");
  H.Form->btnAutoSelApplyClick();
  EXPECT_EQ(H.Form->SelectedItems(), 2u);
  H.Messages.clear();
  H.Form->btnManageDupsClick();
  EXPECT_FALSE(DialogShown);
  ASSERT_EQ(H.Messages.size(), 1u);
  EXPECT_NE(H.Messages[0].find(L"at least one copy of each group must stay"), std::wstring::npos);

  // "Keep first": the others go; one of them changed since the scan and is left out, reported.
  H.Form->ChooseRule(3);
  H.Form->btnAutoSelApplyClick();
  EXPECT_EQ(H.Form->SelectedItems(), 3u);
  std::vector<std::wstring> Listed;
  // Whichever copy the listing put first stays; a ticked one is changed.
  std::wstring Kept, Changed;
  for (PVirtualNode N = H.Form->VTV->GetFirst(); N; N = H.Form->VTV->GetNext(N)) {
    auto* D = H.Form->VTV->GetNodeData<TNodeDupData>(N);
    if (D->IsGroup) continue;
    if (!D->Item->Selected && D->Item->FullPath.find(L".txt") != std::wstring::npos) Kept = D->Item->FullPath;
    if (D->Item->Selected && Changed.empty()) Changed = D->Item->FullPath;
  }
  ASSERT_FALSE(Changed.empty());
  qztest::WriteAll(Changed, "grown since the scan");
  H.Messages.clear();
  H.Form->OnShowManageDialog = [&](TfrmDupOps& Dialog) {
    DialogShown = true;
    Listed = Dialog.lstDups;
    Dialog.chkDel->SetChecked(true);
    Dialog.chkDel2Recycle->SetChecked(false);
    Dialog.BtnOKClick();
    return static_cast<int>(mrOk);
  };
  H.Answers = {IDOK, IDNO};  // the report of the left-out copy; no rescan
  H.Form->btnManageDupsClick();
  EXPECT_TRUE(DialogShown);
  ASSERT_EQ(H.Messages.size(), 2u);
  EXPECT_NE(H.Messages[0].find(Changed + L": changed since the scan"), std::wstring::npos);
  EXPECT_EQ(Listed.size(), 2u);
  for (const std::wstring& P : Listed) EXPECT_FALSE(FileExists(P)) << "deleted";
  EXPECT_TRUE(FileExists(Changed));
  EXPECT_TRUE(FileExists(Kept));

  // A new scan finds no duplicates left: the kept copy and the changed one differ now, and the
  // other group lost its second copy.
  H.Form->CancelAndResetDup();
  H.Scan();
  H.View(ttContent);
  EXPECT_EQ(H.Groups(), 0u);
}

TEST(DupWindow, FolderListAsksAboutMissingFoldersOnly) {
  Host H;
  const std::wstring Tree = H.Dir / L"tree";
  H.Form->btnedFolderList->SetText(Tree + L"; ;" + (H.Dir / L"missing"));
  H.Answers = {IDCANCEL};
  H.Form->btnScanClick();
  ASSERT_EQ(H.Messages.size(), 1u);
  EXPECT_NE(H.Messages[0].find(H.Dir / L"missing"), std::wstring::npos);
  EXPECT_FALSE(H.Form->DupFinder());  // Cancel: nothing scanned, the window reset
  H.Messages.clear();
  H.Scan();  // OK this time: only the existing folder is scanned
  EXPECT_EQ(H.Messages.size(), 1u);
  ASSERT_TRUE(H.Form->DupFinder());
  H.View(ttName);
  EXPECT_EQ(H.Groups(), 2u);  // one.txt and two.dat

  H.Form->btnedFolderList->SetText(H.Dir / L"missing");
  H.Form->CancelAndResetDup();
  H.Messages.clear();
  H.Form->btnScanClick();
  ASSERT_EQ(H.Messages.size(), 2u);
  EXPECT_NE(H.Messages[1].find(L"There is no valid folder to scan!"), std::wstring::npos);
}

// A store file that cannot be opened (here a folder stands in its place): a message, then a
// scan in memory all the same.
TEST(DupWindow, UnopenableStoreFallsBackToMemory) {
  Host H;
  CreateDirectoryW((UserDataFolder + L"\\DupFinderDB").c_str(), nullptr);
  CreateDirectoryW((UserDataFolder + L"\\DupFinderDB\\duplicate_files.db").c_str(), nullptr);
  H.Form->chkInMemDB->SetChecked(false);
  H.Scan();
  ASSERT_EQ(H.Messages.size(), 1u);
  EXPECT_NE(H.Messages[0].find(L"could not be opened"), std::wstring::npos);
  EXPECT_EQ(H.Form->DBPath(), L":memory:");
  H.View(ttContent);
  EXPECT_EQ(H.Groups(), 2u);
}

TEST(DupWindow, ViewerCommandLines) {
  Host H;
  std::vector<std::wstring> Eight;
  for (int I = 1; I <= 8; ++I) Eight.push_back(L"C:\\d\\f" + std::to_wstring(I) + L".jpg");
  const std::vector<std::wstring> P = H.Form->ViewerParams(Eight);
  ASSERT_EQ(P.size(), 6u);
  EXPECT_EQ(P[0], L"-QZViewer \"C:\\d\\f1.jpg\" 1/6");
  EXPECT_EQ(P[5], L"-QZViewer \"C:\\d\\f6.jpg\" 6/6");
  EXPECT_EQ(H.Form->ViewerParams({L"C:\\one.jpg"}), std::vector<std::wstring>{L"-QZViewer \"C:\\one.jpg\""});
  EXPECT_EQ(DupOddRowColor(0xFFFFFF), static_cast<TColor>(0xE6E6E6));
  EXPECT_EQ(DupOddRowColor(0x000000), static_cast<TColor>(0x191919));
  EXPECT_EQ(SplitDupFolders(L"C:\\a; ;;D:\\b "), (std::vector<std::wstring>{L"C:\\a", L"D:\\b "}));
}

}  // namespace
