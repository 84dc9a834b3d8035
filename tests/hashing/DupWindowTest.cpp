// The duplicate finder's window in a test host: a scan of a fixture tree, the content view, a
// rule and "Manage..." deleting through the copy engine (a fully ticked group refused; a group
// whose copy that stays went away, changed or became a link left out whole; their messages in
// the interface language), the folder list with a blank and a missing entry, a store file that
// cannot be opened, and the viewer command lines of a group.
// QZ_DUP_SCREENSHOT=<png> saves a picture of the window after the content view.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "common/TempDir.h"
#include "fileops/QuietProgress.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "hashing/dupwindow/frmDupFinder.h"
#include "hashing/dupwindow/frmDupOps.h"
#include "models/shellcmds/uAssocHandlerManager.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sqlite/SQLite3_QMR.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "platform/vtree/VirtualTrees.h"

namespace {

struct Host {
  qztest::TempDir Dir;
  std::unique_ptr<TformDupFinder> Form;
  std::vector<std::wstring> Messages;
  std::vector<int> Answers;  // given in order; then IDOK/IDYES
  explicit Host(const char* Ini = nullptr) {
    EXPECT_TRUE(LoadSQLiteLibrary(RunTreeSQLiteLibraryPath()));
    SettingsFileName = Dir / L"Quazelbrook.ini";
    if (Ini) qztest::WriteAll(SettingsFileName, Ini);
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

  // "Keep first": the others go.
  H.Form->ChooseRule(3);
  H.Form->btnAutoSelApplyClick();
  EXPECT_EQ(H.Form->SelectedItems(), 3u);
  std::vector<std::wstring> Listed;
  std::wstring Kept;
  for (PVirtualNode N = H.Form->VTV->GetFirst(); N; N = H.Form->VTV->GetNext(N)) {
    auto* D = H.Form->VTV->GetNodeData<TNodeDupData>(N);
    if (!D->IsGroup && !D->Item->Selected && D->Item->FullPath.find(L".txt") != std::wstring::npos)
      Kept = D->Item->FullPath;
  }
  H.Messages.clear();
  H.Form->OnShowManageDialog = [&](TfrmDupOps& Dialog) {
    DialogShown = true;
    Listed = Dialog.lstDups;
    Dialog.chkDel->SetChecked(true);
    Dialog.chkDel2Recycle->SetChecked(false);
    Dialog.BtnOKClick();
    return static_cast<int>(mrOk);
  };
  H.Answers = {IDNO};  // no rescan
  H.Form->btnManageDupsClick();
  EXPECT_TRUE(DialogShown);
  ASSERT_EQ(H.Messages.size(), 1u) << H.Messages[0];
  EXPECT_EQ(Listed.size(), 3u);
  for (const std::wstring& P : Listed) EXPECT_FALSE(FileExists(P)) << "deleted";
  EXPECT_TRUE(FileExists(Kept));

  // A new scan finds no duplicates left.
  H.Form->CancelAndResetDup();
  H.Scan();
  H.View(ttContent);
  EXPECT_EQ(H.Groups(), 0u);
}

FILETIME WriteTime(const std::wstring& Path) {
  WIN32_FILE_ATTRIBUTE_DATA A{};
  GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &A);
  return A.ftLastWriteTime;
}

void SetWriteTime(const std::wstring& Path, const FILETIME& T) {
  HANDLE F = CreateFileW(Path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  SetFileTime(F, nullptr, nullptr, &T);
  CloseHandle(F);
}

// Between the scan and "Manage...", the copy that stays (or one that goes) is deleted, rewritten
// with other bytes of the same size under the old date, or replaced by a link to a copy that
// goes. The group of three copies is left out whole and named with what was found; the other
// group's ticked copy still goes.
TEST(DupWindow, ManageNeverRemovesTheLastCopy) {
  enum Change { KeeperDeleted, KeeperChanged, KeeperHardLink, KeeperSymLink, TickedChanged };
  struct Case {
    const char* Name;
    Change What;
    const wchar_t* Reason;  // after "<keeper>"
  } Cases[] = {
      {"keeper deleted", KeeperDeleted, L": no longer there"},
      {"keeper changed", KeeperChanged, L": no longer holds the same bytes as "},
      {"keeper hard link", KeeperHardLink, L": the same file as "},
      {"keeper symbolic link", KeeperSymLink, L": the same file as "},
      {"ticked changed", TickedChanged, L": no longer holds the same bytes as "},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Host H;
    // One date for the three copies, so that a link to a ticked copy still has the keeper's date.
    const FILETIME T = WriteTime(H.Dir / L"tree\\a\\one.txt");
    for (const wchar_t* F : {L"tree\\b\\one.txt", L"tree\\b\\copy.txt"}) SetWriteTime(H.Dir / F, T);
    H.Scan();
    H.View(ttContent);
    ASSERT_EQ(H.Groups(), 2u);
    H.Form->ChooseRule(3);  // keep first
    H.Form->btnAutoSelApplyClick();
    std::wstring Keeper, Group, DatTicked;
    std::vector<std::wstring> Ticked, Txt;
    for (PVirtualNode N = H.Form->VTV->GetFirst(); N; N = H.Form->VTV->GetNext(N)) {
      auto* D = H.Form->VTV->GetNodeData<TNodeDupData>(N);
      if (D->IsGroup) continue;
      const std::wstring& P = D->Item->FullPath;
      if (P.find(L".dat") != std::wstring::npos) {
        if (D->Item->Selected) DatTicked = P;
        continue;
      }
      Txt.push_back(P);
      Group = L"Group " + D->Item->Hash + L" (3 files)";
      if (D->Item->Selected)
        Ticked.push_back(P);
      else
        Keeper = P;
    }
    ASSERT_EQ(Ticked.size(), 2u);
    ASSERT_FALSE(Keeper.empty());
    ASSERT_FALSE(DatTicked.empty());
    std::wstring Other = Ticked[0];  // the ticked copy the reason names
    std::wstring Reason = C.Reason;
    bool Gone = C.What == KeeperDeleted;
    switch (C.What) {
      case KeeperDeleted: ASSERT_TRUE(DeleteFileW(Keeper.c_str())); break;
      case KeeperChanged: {
        const FILETIME T = WriteTime(Keeper);
        qztest::WriteAll(Keeper, "SAME CONTENT");
        SetWriteTime(Keeper, T);
        break;
      }
      case KeeperHardLink:
        ASSERT_TRUE(DeleteFileW(Keeper.c_str()));
        ASSERT_TRUE(CreateHardLinkW(Keeper.c_str(), Ticked[0].c_str(), nullptr)) << GetLastError();
        break;
      case KeeperSymLink:
        ASSERT_TRUE(DeleteFileW(Keeper.c_str()));
        ASSERT_TRUE(CreateSymbolicLinkW(Keeper.c_str(), Ticked[0].c_str(), 0)) << GetLastError();
        // Wine makes the link but does not open files through it: the keeper is then gone.
        if (GetFileAttributesW(Keeper.c_str()) == INVALID_FILE_ATTRIBUTES) {
          std::cout << "[ NOTE     ] a symbolic link to a file is not followed here: the keeper counts as gone\n";
          Reason = L": no longer there";
          Gone = true;
        }
        break;
      case TickedChanged: {
        Other = Ticked[1];
        const FILETIME T = WriteTime(Other);
        qztest::WriteAll(Other, "same CONTENT");
        SetWriteTime(Other, T);
        break;
      }
    }
    H.Form->OnShowManageDialog = [&](TfrmDupOps& Dialog) {
      Dialog.chkDel->SetChecked(true);
      Dialog.chkDel2Recycle->SetChecked(false);
      Dialog.BtnOKClick();
      return static_cast<int>(mrOk);
    };
    H.Messages.clear();
    H.Answers = {IDOK, IDNO};  // the summary; no rescan
    H.Form->btnManageDupsClick();
    for (const std::wstring& P : Txt) {
      if (P != Keeper || !Gone) {
        EXPECT_TRUE(FileExists(P)) << P;
      }
    }
    EXPECT_EQ(qztest::ReadAll(Ticked[0]), "same content");
    EXPECT_FALSE(FileExists(DatTicked));
    EXPECT_EQ(H.Messages.size(), 2u);  // the summary, then the rescan question
    const std::wstring Summary = H.Messages.size() == 2 ? H.Messages[0] : L"";
    EXPECT_NE(Summary.find(L"1 group(s) left out"), std::wstring::npos) << Summary;
    EXPECT_NE(Summary.find(Group), std::wstring::npos) << Summary;
    EXPECT_NE(Summary.find(Keeper + Reason + (Gone ? L"" : Other)), std::wstring::npos) << Summary;
  }
}

// The refusal of a fully ticked group and the summary of a group left out speak the interface
// language: with the constants translated, the messages read as translated.
TEST(DupWindow, GuardTextsAreTranslated) {
  struct Restore {
    ~Restore() { ReloadBuiltInConstants(); }
  } restore;
  LangConstants().SetValues(L"QZDupAllCopiesTicked", L"Toutes les copies de %s groupe(s) sont coch\u00e9es :");
  LangConstants().SetValues(L"QZDupLeftOutGroups", L"%s groupe(s) laiss\u00e9(s) de c\u00f4t\u00e9 :");
  LangConstants().SetValues(L"QZDupSkipGone", L"%s : disparu");
  Host H;
  H.Scan();
  H.View(ttContent);
  ASSERT_EQ(H.Groups(), 2u);
  H.Form->OnShowManageDialog = [&](TfrmDupOps& Dialog) {
    Dialog.chkDel->SetChecked(true);
    Dialog.chkDel2Recycle->SetChecked(false);
    Dialog.BtnOKClick();
    return static_cast<int>(mrOk);
  };
  H.Form->ChooseRule(5);
  H.Form->cbAutoSelFileMask->SetText(L"*.dat");
  H.Form->btnAutoSelApplyClick();
  H.Messages.clear();
  H.Form->btnManageDupsClick();
  ASSERT_EQ(H.Messages.size(), 1u);
  EXPECT_EQ(H.Messages[0].rfind(L"Toutes les copies de 1 groupe(s) sont coch\u00e9es :", 0), 0u) << H.Messages[0];

  H.Form->ChooseRule(3);  // keep first
  H.Form->btnAutoSelApplyClick();
  std::wstring Keeper;
  for (PVirtualNode N = H.Form->VTV->GetFirst(); N; N = H.Form->VTV->GetNext(N)) {
    auto* D = H.Form->VTV->GetNodeData<TNodeDupData>(N);
    if (!D->IsGroup && !D->Item->Selected && D->Item->FullPath.find(L".txt") != std::wstring::npos)
      Keeper = D->Item->FullPath;
  }
  ASSERT_TRUE(DeleteFileW(Keeper.c_str()));
  H.Messages.clear();
  H.Answers = {IDOK, IDNO};
  H.Form->btnManageDupsClick();
  ASSERT_EQ(H.Messages.size(), 2u);
  EXPECT_EQ(H.Messages[0].rfind(L"1 groupe(s) laiss\u00e9(s) de c\u00f4t\u00e9 :", 0), 0u) << H.Messages[0];
  EXPECT_NE(H.Messages[0].find(Keeper + L" : disparu"), std::wstring::npos) << H.Messages[0];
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

// The folder box's button: a chosen folder fills an empty box at once; otherwise the answer to
// "How do you want to use the folder you selected?" adds it, keeps only it or changes nothing.
// With results held, a changed list asks whether to abort them.
TEST(DupWindow, FolderChoiceAddsKeepsOrCancels) {
  Host H;
  const std::wstring A = H.Dir / L"tree\\a", B = H.Dir / L"tree\\b";
  std::vector<std::wstring> Asked;
  std::wstring StartedAt;
  H.Form->FolderPicker = [&](std::wstring& Folder) {
    StartedAt = Folder;
    Folder = B;
    return true;
  };
  int Answer = 0;
  H.Form->FolderUseQuestion = [&](const std::wstring& Folder) {
    Asked.push_back(Folder);
    return Answer;
  };
  struct TRow {
    std::wstring Before;
    int Answer;
    std::wstring After;
    size_t Questions;
  } Rows[] = {
      {L"", 0, B, 0},
      {L"  " + A + L"  ", tdrFirstCustom, A + L";" + B, 1},
      {A + L";", tdrFirstCustom, A + L";" + B, 1},
      {A, tdrFirstCustom + 1, B, 1},
      {A, tdrFirstCustom + 2, A, 1},
      {A, 2 /* closed */, A, 1},
  };
  for (const TRow& R : Rows) {
    Asked.clear();
    Answer = R.Answer;
    H.Form->btnedFolderList->SetText(R.Before);
    H.Form->AddFolderClick();
    EXPECT_EQ(H.Form->btnedFolderList->Text(), R.After) << R.Answer;
    ASSERT_EQ(Asked.size(), R.Questions);
    if (!Asked.empty()) {
      EXPECT_EQ(Asked[0], B);
    }
    EXPECT_EQ(StartedAt, R.Before.empty() ? std::wstring() : A);  // the browser starts at the list's first entry
  }
  EXPECT_TRUE(H.Messages.empty());

  H.Form->btnedFolderList->SetText(H.Dir / L"tree");
  H.Scan();
  ASSERT_TRUE(H.Form->DupFinder());
  Answer = tdrFirstCustom + 1;
  H.Answers = {IDYES};
  H.Form->AddFolderClick();
  ASSERT_EQ(H.Messages.size(), 1u);
  EXPECT_NE(H.Messages[0].find(L"abort"), std::wstring::npos) << H.Messages[0];
  EXPECT_FALSE(H.Form->DupFinder());  // aborted: back to idle
}

// Entering the folder box attaches path completion to it, once.
TEST(DupWindow, FolderBoxCompletesPaths) {
  Host H;
  const int Before = PathAutoCompleteCount();
  ASSERT_TRUE(qzui_test::ShowAndWait(*H.Form));
  H.Form->btnScan->SetFocus();
  H.Form->btnedFolderList->SetFocus();
  qzui_test::Pump();
  EXPECT_EQ(PathAutoCompleteCount(), Before + 1);
  H.Form->btnScan->SetFocus();
  H.Form->btnedFolderList->SetFocus();
  qzui_test::Pump();
  EXPECT_EQ(PathAutoCompleteCount(), Before + 1);
  H.Form->Hide();
  H.Form.reset();
  EXPECT_EQ(PathAutoCompleteCount(), Before);
}

// A language switch while the window is open: its column captions, stage names, buttons and
// item menu take the new language at once.
TEST(DupWindow, LanguageSwitchRetranslates) {
  qztest::TempDir Lang;
  qztest::WriteAll(Lang / L"Test.lng",
                   "LANGID=1036\r\n[$CONSTANTS]\r\nQZListColName=Nom\r\nQZListColModifDT=Date de modification\r\n"
                   "QZDupScan=Analyser\r\nQZDupResetDB=Effacer la base\r\nQZOpenWithMenu=Ouvrir avec\r\n"
                   "QZDupTaskFinished=Fini\r\nQZDupScanGrpNameAndCnt=Groupe %s (%s fichiers)\r\n");
  struct Restore {
    ~Restore() {
      SetCurrentLangID(0);
      ReloadBuiltInConstants();
    }
  } restore;
  SetDefaultLangID(0);
  SetCurrentLangID(0);
  ASSERT_TRUE(RegisterLangFile(Lang / L"Test.lng"));
  Host H;
  H.Scan();
  H.View(ttContent);
  ASSERT_EQ(H.Groups(), 2u);
  EXPECT_EQ(H.Form->VTV->Header().Columns(0)->Text(), L"Name");
  SetCurrentLangID(1036);
  EXPECT_EQ(H.Form->VTV->Header().Columns(0)->Text(), L"Nom");
  EXPECT_EQ(H.Form->VTV->Header().Columns(2)->Text(), L"Date de modification");
  EXPECT_EQ(H.Form->btnScan->Caption(), L"Effacer la base");  // a scan holds results
  EXPECT_EQ(H.Form->itOpenWith->Caption(), L"Ouvrir avec");
  H.Form->ChooseRule(1);  // by date: the date button names the column
  EXPECT_EQ(H.Form->btnAutoSelDateMode->Caption(), L"Date de modification");
  EXPECT_EQ(H.Form->VTV->Text(H.Form->VTV->GetFirst(), 0).rfind(L"Groupe ", 0), 0u);
  H.Form->CancelAndResetDup();
  EXPECT_EQ(H.Form->btnScan->Caption(), L"Analyser");
  H.Form->btnedFolderList->SetText(H.Dir / L"tree");
  H.Scan();
  EXPECT_EQ(H.Form->lblStage->Caption(), L"Fini");
}

// Laid out for 9 points; a 12-point interface font grows the fixed parts by 12 / 9.
TEST(DupWindow, ScaledForTheInterfaceFontSize) {
  if (Screen.PixelsPerInch() != 96) GTEST_SKIP() << "other densities scale the window already";
  struct Restore {
    int Size = GUIFontSize;
    std::wstring Name = GUIFontName;
    bool System = GlobalSettings::General::GUIFontUseSystem;
    ~Restore() {
      GUIFontSize = Size;
      GUIFontName = Name;
      GlobalSettings::General::GUIFontUseSystem = System;
    }
  } restore;
  int Dock9 = 0, Help9 = 0, Top9 = 0;
  {
    Host H("[General]\r\nGUIFontUseSystem=0\r\nGUIFont=Tahoma\r\nGUIFontSize=9\r\n");
    Dock9 = H.Form->pnlDock->Width();
    Help9 = H.Form->btnHelp->Width();
    Top9 = H.Form->btnedFolderList->Parent()->Height();
    EXPECT_EQ(H.Form->LayoutFontSize(), 9);
  }
  Host H("[General]\r\nGUIFontUseSystem=0\r\nGUIFont=Tahoma\r\nGUIFontSize=12\r\n");
  EXPECT_EQ(H.Form->LayoutFontSize(), 12);
  EXPECT_NEAR(H.Form->pnlDock->Width(), MulDiv(Dock9, 12, 9), 2);
  EXPECT_NEAR(H.Form->btnHelp->Width(), MulDiv(Help9, 12, 9), 2);
  EXPECT_NEAR(H.Form->btnedFolderList->Parent()->Height(), MulDiv(Top9, 12, 9), 2);
  EXPECT_EQ(H.Form->Font().Size(), 12);
  EXPECT_EQ(H.Form->btnHelp->Font().Size(), 12);
}

// "Open with" of an item row lists the programs of its extension, under its label and above
// "More...", which opens the system's chooser for that file; a group row gets no list.
TEST(DupWindow, OpenWithListsTheExtensionsPrograms) {
  Host H;
  H.Scan();
  H.View(ttContent);
  ASSERT_EQ(H.Groups(), 2u);
  PVirtualNode Group = H.Form->VTV->GetFirst();
  H.Form->VTV->SetFocusedNode(Group);
  H.Form->FillOpenWith();
  EXPECT_EQ(H.Form->itOpenWith->Count(), 0);
  PVirtualNode Row = H.Form->VTV->GetFirstChild(Group);
  H.Form->VTV->SetFocusedNode(Row);
  const std::wstring File = H.Form->VTV->GetNodeData<TNodeDupData>(Row)->Item->FullPath;
  H.Form->FillOpenWith();
  TSpTBXSubmenuItem* Menu = H.Form->itOpenWith;
  ASSERT_GE(Menu->Count(), 2);
  EXPECT_EQ(Menu->Items(0)->Caption(), L"Open with");
  TTBCustomItem* More = Menu->Items(Menu->Count() - 1);
  EXPECT_EQ(More->Caption(), GetLangConstant(L"QZDriveMoreFav"));
  std::vector<std::wstring> Chosen;
  TAssocHandlerManager::Instance().OpenWithDialog = [&](const std::wstring& Path, HWND) { Chosen.push_back(Path); };
  More->Click();
  TAssocHandlerManager::Instance().OpenWithDialog = nullptr;
  EXPECT_EQ(Chosen, std::vector<std::wstring>{File});
  // The file gone meanwhile: nothing is opened.
  ASSERT_TRUE(DeleteFileW(File.c_str()));
  TAssocHandlerManager::Instance().OpenWithDialog = [&](const std::wstring& Path, HWND) { Chosen.push_back(Path); };
  More->Click();
  TAssocHandlerManager::Instance().OpenWithDialog = nullptr;
  EXPECT_EQ(Chosen.size(), 1u);
}

// The dock's two panels fold to their captions with their buttons and open again as they were;
// the auto-selection panel moves up under a folded options panel.
TEST(DupWindow, SidePanelsFoldToTheirCaptions) {
  Host H;
  H.Scan();
  H.View(ttContent);
  ASSERT_TRUE(qzui_test::ShowAndWait(*H.Form));
  TGroupBox* Options = H.Form->gbSidePanels[0];
  const int Full = Options->Height(), AutoTop = H.Form->pnlAutoSelect->Top();
  const int AutoHeight = H.Form->pnlAutoSelect->Height();
  H.Form->btnMinimise[0]->Click();
  EXPECT_TRUE(H.Form->SidePanelMinimised(0));
  EXPECT_LT(Options->Height(), 40);
  EXPECT_EQ(H.Form->pnlAutoSelect->Top(), AutoTop - (Full - Options->Height()));
  H.Form->btnMinimise[1]->Click();
  EXPECT_LT(H.Form->pnlAutoSelect->Height(), 40);
  H.Form->btnMinimise[0]->Click();
  H.Form->btnMinimise[1]->Click();
  EXPECT_FALSE(H.Form->SidePanelMinimised(0) || H.Form->SidePanelMinimised(1));
  EXPECT_EQ(Options->Height(), Full);
  EXPECT_EQ(H.Form->pnlAutoSelect->Top(), AutoTop);
  EXPECT_EQ(H.Form->pnlAutoSelect->Height(), AutoHeight);
  EXPECT_TRUE(H.Form->btnAutoSelApply->Parent()->Parent()->Visible());
  H.Form->Hide();
}

// "Select by folder location" drops its folder list down under its button; the list closes up
// when the window is activated again, and the button counts the ticked folders.
TEST(DupWindow, FolderPopupDropsDownAndClosesOnLeaving) {
  Host H;
  H.Scan();
  H.View(ttContent);
  ASSERT_TRUE(qzui_test::ShowAndWait(*H.Form));
  H.Form->ChooseRule(6);
  H.Form->btnAutoSelFolders->Click();
  TFormFoldersCheck* Popup = H.Form->FormFoldersCheck;
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return Popup->Visible(); }));
  EXPECT_EQ(Popup->ItemsList().size(), 2u);  // tree\a and tree\b
  RECT Button{}, Drop{};
  GetWindowRect(H.Form->btnAutoSelFolders->Handle(), &Button);
  GetWindowRect(Popup->Handle(), &Drop);
  EXPECT_EQ(Drop.left, Button.left);
  EXPECT_EQ(Drop.top, Button.bottom);
  Popup->SelectAll(true);
  SetForegroundWindow(H.Form->Handle());
  SetActiveWindow(H.Form->Handle());
  EXPECT_TRUE(qzui_test::PumpUntil([&] { return !Popup->Visible(); }));
  EXPECT_EQ(H.Form->btnAutoSelFolders->Caption(), L"2 folder(s) selected");
  H.Form->Hide();
}
