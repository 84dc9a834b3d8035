// The global actions against a fake main window: the table (names, captions, shortcuts, images),
// which pane each action works on (focused, opposite, left, right, Shift variants, search and
// preview sheets), the enabling rules, the widths and the clipboard texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "ActionsTestSupport.h"
#include "foundation/settings/QuazelbrookSetting.h"

namespace {

// Fixture: gtest builds a fresh one for each test, so the host's logs start empty and no pane is
// focused. Host is declared first, so it is destroyed after the actions that hold a reference to
// it.
class ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Owner = std::make_unique<TComponent>(nullptr);
    Actions = std::make_unique<TMainActions>(Owner.get(), Host);
  }
  // Releases the actions before their owner component, the reverse of the order SetUp created them
  // in.
  void TearDown() override {
    Actions.reset();
    Owner.reset();
  }
  // Runs an action by its name. When the name is missing, the failed ASSERT leaves only this
  // helper, so Execute is skipped and the calling test goes on.
  void Run(const wchar_t* Name) {
    TAction* A = Actions->Find(Name);
    ASSERT_NE(A, nullptr) << Name;
    A->Execute();
  }
  TFakeHost Host;
  std::unique_ptr<TComponent> Owner;
  std::unique_ptr<TMainActions> Actions;
};

// Every shortcut the window offers, with the action it runs.
TEST_F(ActionsTest, ShortcutsCaptionsAndImagesOfTheTable) {
  struct Row {
    const wchar_t* Name;
    const wchar_t* Caption;
    const wchar_t* Keys;  // "primary" or "primary / secondary"
  };
  // Expected caption and keys of each listed action. An action with no key has an empty Keys
  // string. ActEscape has an empty caption. ActExitQZ has Alt+F4 as both its primary and its
  // secondary key.
  const Row Rows[] = {
      {L"ActShowCtxtMenuDir", L"Path context menu", L"Shift+F10"},
      {L"ActShowPopupLst", L"List menu", L"Shift+Alt+F10"},
      {L"ActPropDir", L"Path properties", L"Ctrl+Alt+Enter"},
      {L"ActGotoRoot", L"Go to root", L"Alt+Home"},
      {L"ActGotoRootL", L"Go to root", L""},
      {L"ActRefresh", L"Refresh", L"Ctrl+R"},
      {L"ActRefreshBoth", L"Refresh panes", L""},
      {L"ActShowCtxtItem", L"Item context menu", L"Shift+Ctrl+F10"},
      {L"ActShowPropItem", L"Item properties", L"Alt+Enter"},
      {L"ActGoUpDir", L"Go up", L"BkSp"},
      {L"ActBackward", L"Backward", L"Alt+Left"},
      {L"ActForward", L"Forward", L"Alt+Right"},
      {L"ActHistory", L"History", L"Ctrl+H"},
      {L"ActOpenInOppositePaneL", L"Open in opposite pane", L"Ctrl+Right"},
      {L"ActOpenInOppositePaneR", L"Open in opposite pane", L"Ctrl+Left"},
      {L"ActLeftIsRight", L"Duplicate pane", L"Ctrl+E"},
      {L"ActInvertLists", L"Invert panes", L""},
      {L"ActForceInArchive", L"Navigate into item", L"Ctrl+PgDn"},
      {L"ActEditPath", L"Edit path", L"Alt+D"},
      {L"ActCutItems", L"Cut", L"Ctrl+X"},
      {L"ActCopyItems", L"Copy", L"Ctrl+C"},
      {L"ActPasteItems", L"Paste", L"Ctrl+V"},
      {L"ActRecycle", L"Recycle Bin", L"Del"},
      {L"ActKill", L"Kill", L"Shift+Del"},
      {L"ActSelAllItems", L"Select all", L"Ctrl+A"},
      {L"ActSelOnlyFiles", L"Select files", L"Shift+Ctrl+A"},
      {L"ActDeselAll", L"Deselect all", L"Ctrl+Alt+A"},
      {L"ActInvertSel", L"Invert selection", L"Ctrl+I"},
      {L"actFilterSetting", L"Filter settings", L"Ctrl+F12"},
      {L"ActCopyFileName", L"Copy item name", L"Ctrl+J"},
      {L"ActCopyFileDir", L"Copy item dir", L"Ctrl+K"},
      {L"ActCopyFilePath", L"Copy full path", L"Ctrl+L"},
      {L"ActCopyFileName83", L"Copy item name (8.3)", L"Ctrl+Alt+J"},
      {L"ActCopyFileDir83", L"Copy item dir (8.3)", L"Ctrl+Alt+K"},
      {L"ActCopyFilePath83", L"Copy full path (8.3)", L"Ctrl+Alt+L"},
      {L"ActCopyFileNameList", L"Copy item name", L"Shift+Ctrl+J"},
      {L"ActCopyFileDirList", L"Copy item dir", L"Shift+Ctrl+K"},
      {L"ActCopyFilePathList", L"Copy full path", L"Shift+Ctrl+L"},
      {L"ActCopyFileNameList83", L"Copy item name (8.3)", L"Shift+Ctrl+Alt+J"},
      {L"ActCopyFileDirList83", L"Copy item dir (8.3)", L"Shift+Ctrl+Alt+K"},
      {L"ActCopyFilePathList83", L"Copy full path (8.3)", L"Shift+Ctrl+Alt+L"},
      {L"ActCopyToOtherList", L"Copy to", L"F5 / Shift+F5"},
      {L"ActMoveToOtherList", L"Move to", L"F6 / Shift+F6"},
      {L"ActMakeShortcut", L"Create shortcut", L"F8 / Shift+F8"},
      {L"actCreateArchive", L"Create archive", L"Alt+F5 / Shift+Alt+F5"},
      {L"actUnArchive", L"Unarchive", L"Alt+F6 / Shift+Alt+F6"},
      {L"ActRename", L"Rename", L"F2"},
      {L"ActMakeDir", L"Create Item", L"F7"},
      {L"ActCalcDirsSizes", L"All folder sizes", L"Shift+Alt+Enter"},
      {L"ActCalcOneDirSize", L"Folder Size", L"Space"},
      {L"ActQuickViewOut", L"External viewer", L"F3"},
      {L"ActQuickView", L"Embedded viewer", L"Shift+F3"},
      {L"ActEdit", L"Edit", L"F4 / Shift+F4"},
      {L"ActSearchForShellItem", L"Search items", L"Ctrl+F"},
      {L"ActEscape", L"", L"Esc"},
      {L"actDiff", L"Compare items", L""},
      {L"actHash", L"Hash Tool", L""},
      {L"actDupFinder", L"Duplicates Finder", L""},
      {L"ActPreferences", L"Preferences", L"Ctrl+O"},
      {L"ActNetConnect", L"Connect drive", L""},
      {L"ActFavoritesManager", L"Favorites manager", L""},
      {L"ActDiskProperties", L"Disk properties", L""},
      {L"ActCmdLine", L"Show command line", L"F9"},
      {L"ActCmdLineAdmin", L"Show command line as Admin", L"Shift+F9"},
      {L"actNewInstance", L"New instance", L"Ctrl+N"},
      {L"actNewInstanceAdmin", L"New instance as Admin", L""},
      {L"ActCloseAllListers", L"Close all viewers", L""},
      {L"ActExitQZ", L"Exit", L"Alt+F4 / Alt+F4"},
      {L"ActShowHideFavtab", L"Show or hide the Favorites Bar", L""},
      {L"ActSendToTray", L"Minimize to tray", L""},
      {L"ActCloseToTray", L"Close to tray", L""},
      {L"ActImmersiveTheme", L"Immersive Theme", L""},
      {L"ActShowTooltip", L"Show infotip", L"Shift+Ctrl+I"},
      {L"ActShowHideDrivePaneL", L"Show drive pane", L"Alt+F1"},
      {L"ActShowHideDrivePaneR", L"Show drive pane", L"Alt+F2"},
      {L"ActShowHideTreeL", L"Show or hide tree", L"Ctrl+Alt+F1"},
      {L"ActShowHideTreeR", L"Show or hide tree", L"Ctrl+Alt+F2"},
      {L"actShowHideFolderTab", L"Show or hide Folder Tabs", L""},
      {L"ActReportLargeR", L"Large Report", L""},
      {L"ActFlowL", L"Thumb Flow", L""},
      {L"ActDeleteUnexistingPaths", L"Remove invalid Favorites", L""},
      {L"actTCFNew", L"Create new tab", L"Ctrl+T"},
      {L"actTCFNewBack", L"Create new tab back", L"Shift+Ctrl+T"},
      {L"actTCFDelete", L"Close this tab", L"Ctrl+W"},
      {L"actTCFScrollLeft", L"Previous tab", L"Ctrl+Tab"},
      {L"actTCFScrollRight", L"Next tab", L"Shift+Ctrl+Tab"},
      {L"act20_80", L"Arrange panes 20-80", L""},
      {L"act80_20", L"Arrange panes 80-20", L""},
      {L"actMaximizeRight", L"Maximize right pane", L""},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    TAction* A = Actions->Find(R.Name);
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(A->Caption(), R.Caption);
    std::wstring Keys = ShortCutToText(A->ShortCut());
    // Only the first secondary shortcut is compared, so any further ones go untested here.
    if (!A->SecondaryShortCuts.empty()) Keys += L" / " + ShortCutToText(A->SecondaryShortCuts[0]);
    EXPECT_EQ(Keys, R.Keys);
  }
  // Every action has a picture of the program's image table and its own name, and no two actions
  // answer the same key.
  std::set<std::wstring> Names;
  // Maps each shortcut to the first action seen with it. A second action with the same key makes
  // emplace fail, and It then names the earlier holder for the failure message.
  std::map<TShortCut, std::wstring> Keys;
  for (int i = 0; i < Actions->AMGeneralActions()->ActionCount(); ++i) {
    auto* A = static_cast<TAction*>(Actions->AMGeneralActions()->Actions(i));
    SCOPED_TRACE(A->Name());
    EXPECT_TRUE(Names.insert(A->Name()).second);
    EXPECT_GE(A->ImageIndex(), 0);
    EXPECT_LT(A->ImageIndex(), Actions->Images()->Count());
    // A zero shortcut means no key, so actions without one are left out of the duplicate check.
    if (A->ShortCut()) {
      auto [It, New] = Keys.emplace(A->ShortCut(), A->Name());
      EXPECT_TRUE(New) << "also on " << std::string(It->second.begin(), It->second.end());
    }
  }
  // Names holds only distinct names, so this fails both on a duplicate name in the list and on a
  // list whose size differs from the table.
  EXPECT_EQ(Names.size(), MainActionTable().size());
}

// Each command is its row: the id finds the action of the row's name, and each row has work.
TEST_F(ActionsTest, EveryCommandIdFindsTheActionOfItsRow) {
  // One table row per command id, and row i must carry Id i, so the table can be indexed directly
  // by a command id.
  ASSERT_EQ(MainActionTable().size(), static_cast<size_t>(mcCount));
  for (int i = 0; i < mcCount; ++i) {
    const TMainActionDef& Row = MainActionTable()[static_cast<size_t>(i)];
    SCOPED_TRACE(Row.Name);
    EXPECT_EQ(Row.Id, i);
    ASSERT_NE(Actions->Find(Row.Id), nullptr);
    EXPECT_EQ(Actions->Find(Row.Id)->Name(), Row.Name);
    // A row with neither its own work nor window work would do nothing when run.
    EXPECT_TRUE(Row.Work.Own || Row.Work.Window);
  }
  // Each of the six view-mode commands has a focused, a left and a right variant, named with no
  // suffix, "L" and "R". For example, i = 0 with atLeft must find ViewModeActionNames[0] followed
  // by "L".
  for (int i = 0; i < 6; ++i)
    for (auto [Side, Suffix] : {std::pair{atFocused, L""}, std::pair{atLeft, L"L"}, std::pair{atRight, L"R"}})
      EXPECT_EQ(Actions->Find(ViewModeCommand(i, Side))->Name(), std::wstring(ViewModeActionNames[i]) + Suffix);
  // The window's work reaches the host as its row, after the row's target guard.
  Host.FocusedPane = &Host.LeftPane;
  Run(L"actDiff");
  Run(L"ActPreferences");
  EXPECT_EQ(Host.Delegated, (std::vector<std::wstring>{L"actDiff", L"ActPreferences"}));
}

// Every case runs with the search pane in search mode. Only the first recorded operation is
// compared, and a beep takes precedence over any operation.
TEST_F(ActionsTest, CopyMoveAndLinkGoToTheOppositePaneOrTheSameOneWithShift) {
  struct Case {
    const wchar_t* Action;
    TOperationBetweenFrames Op;
    bool Shift;
    bool FocusSearch;       // the focused pane is a search pane
    bool RightShowsSearch;  // the right side shows its search sheet
    const char* Expect;     // "LR" source left target right, "LS" target search, "SS" ..., "beep", "none"
  };
  // For example, the second case keeps the left focus but makes the opposite pane the search pane,
  // so the copy goes from L to S. In the third case Shift keeps the move on the focused left pane,
  // giving LL.
  const Case Cases[] = {
      {L"ActCopyToOtherList", opCopy, false, false, false, "LR"},
      {L"ActCopyToOtherList", opCopy, false, false, true, "LS"},
      {L"ActMoveToOtherList", opMoveRename, true, false, false, "LL"},
      {L"ActMakeShortcut", opLink, false, false, false, "LR"},
      {L"ActCopyToOtherList", opCopy, true, true, false, "beep"},
      {L"actCreateArchive", opArchive, true, true, false, "SS"},
      {L"actCreateArchive", opArchive, false, false, true, "none"},  // the search pane is in search mode
      {L"actUnArchive", opUnarchive, false, false, false, "LR"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Action, C.Action + wcslen(C.Action)) + (C.Shift ? " shift" : ""));
    Host.Ops.clear();
    Host.Beeps.clear();
    Host.SearchPane.InSearch = true;
    // The static_cast makes the conditional yield the TActionPane* that FocusedPane holds.
    Host.FocusedPane = C.FocusSearch ? static_cast<TActionPane*>(&Host.SearchPane) : &Host.LeftPane;
    // A null OppositePane makes the fake fall back to the other main pane, which is the right one
    // here.
    Host.OppositePane = C.RightShowsSearch ? &Host.SearchPane : nullptr;
    Host.Shift = C.Shift;
    Run(C.Action);
    std::string Got = "none";
    if (!Host.Beeps.empty())
      Got = "beep";
    else if (!Host.Ops.empty()) {
      // Any pane that is neither main pane, in practice the search pane, is shown as S.
      auto Letter = [&](TActionPane* P) { return P == &Host.LeftPane ? 'L' : P == &Host.RightPane ? 'R' : 'S'; };
      EXPECT_EQ(Host.Ops[0].Operation, C.Op);
      Got = std::string{Letter(Host.Ops[0].Source), Letter(Host.Ops[0].Target)};
    }
    EXPECT_EQ(Got, C.Expect);
  }
}

TEST_F(ActionsTest, FocusedPaneGuardsAndTheirEnabling) {
  // Right after start no pane is focused: the pane actions are disabled and do nothing.
  Actions->UpdateRibbonForFocusedPane();
  for (const wchar_t* N : {L"ActGoUpDir", L"ActRefresh", L"actTCFNew", L"actTCFDelete", L"ActGoUpDirL"})
    EXPECT_FALSE(Actions->Find(N)->Enabled()) << std::wstring(N).c_str();
  EXPECT_TRUE(Actions->Find(L"ActRefreshBoth")->Enabled());
  // With no focused pane, select-all does not fall back to running on the left pane.
  Run(L"ActSelAllItems");
  EXPECT_TRUE(Host.LeftPane.Ran.empty());
  // Entering a pane enables them; the per-side ones follow the sides' sheets.
  Host.FocusedPane = &Host.RightPane;
  // Left exploration is off, so the left-side tree and thumbnail actions are disabled while their
  // right-side twins stay enabled. Per-side enabling follows each side's sheet, not the focus.
  Host.LeftExplore = false;
  Actions->UpdateRibbonForFocusedPane();
  EXPECT_TRUE(Actions->Find(L"ActGoUpDir")->Enabled());
  EXPECT_FALSE(Actions->Find(L"ActShowHideTreeL")->Enabled());
  EXPECT_FALSE(Actions->Find(L"ActThumbsL")->Enabled());
  EXPECT_TRUE(Actions->Find(L"ActShowHideTreeR")->Enabled());
  Run(L"ActGoUpDir");
  // A fixed-side L action acts on the left pane even though the right one has the focus.
  Run(L"ActGotoRootL");
  EXPECT_EQ(Host.RightPane.Ran, std::vector<TPaneCommand>{pcmGoUp});
  EXPECT_EQ(Host.LeftPane.Ran, std::vector<TPaneCommand>{pcmGoToRoot});
  // F-S: nothing while the focused pane searches; F still works.
  Host.RightPane.InSearch = true;
  Host.RightPane.Ran.clear();
  Run(L"ActGoUpDir");
  Run(L"ActSelAllItems");
  EXPECT_EQ(Host.RightPane.Ran, std::vector<TPaneCommand>{pcmSelectAll});
  // Folder tabs need the tab set shown.
  Host.RightPane.InSearch = false;
  // With the tab set hidden, actTCFNew records nothing, yet the previous-tab action still reaches
  // the pane.
  Host.RightPane.TabsShown = false;
  Host.RightPane.Ran.clear();
  Run(L"actTCFNew");
  Run(L"actTCFScrollLeft");
  EXPECT_EQ(Host.RightPane.Ran, std::vector<TPaneCommand>{pcmTabPrevious});
}

TEST_F(ActionsTest, OpenInOppositePaneOnAFolderAndOnAFile) {
  // The item's FullID borrows this PIDL, which is freed only at the end of the test.
  PIDLIST_ABSOLUTE Sub = ILCreateFromPathW(L"C:\\windows\\system32");
  Host.LeftPane.Item.FullID = Sub;
  Host.LeftPane.Item.IsFolder = true;
  // Ctrl+Right does nothing while the right pane has the focus.
  Host.FocusedPane = &Host.RightPane;
  // The L variant works only while the left pane has the focus.
  Run(L"ActOpenInOppositePaneL");
  EXPECT_TRUE(Host.RightPane.Browsed.empty());
  Host.FocusedPane = &Host.LeftPane;
  Run(L"ActOpenInOppositePaneL");
  ASSERT_EQ(Host.RightPane.Browsed.size(), 1u);
  EXPECT_EQ(Host.RightPane.Browsed[0].Folder, L"C:\\windows\\system32");
  EXPECT_EQ(Host.RightPane.Browsed[0].Preselect, L"");
  // A file (or "..") shows the left folder with the item preselected.
  Host.LeftPane.Item.IsFolder = false;
  // The focused item C:\windows\system32 is now a file, so the right pane browses to its parent
  // C:\windows and preselects the item itself.
  Run(L"ActOpenInOppositePaneL");
  ASSERT_EQ(Host.RightPane.Browsed.size(), 2u);
  EXPECT_EQ(Host.RightPane.Browsed[1].Folder, L"C:\\windows");
  EXPECT_EQ(Host.RightPane.Browsed[1].Preselect, L"C:\\windows\\system32");
  ILFree(Sub);
}

// The fake panes start in C:\windows (left) and C:\windows\system32 (right), so inverting must
// browse each pane to the other's folder.
TEST_F(ActionsTest, InvertPanesSwapsFoldersAndBeepsWithASearchPane) {
  Host.FocusedPane = &Host.LeftPane;
  Run(L"ActInvertLists");
  ASSERT_EQ(Host.LeftPane.Browsed.size(), 1u);
  ASSERT_EQ(Host.RightPane.Browsed.size(), 1u);
  EXPECT_EQ(Host.LeftPane.Browsed[0].Folder, L"C:\\windows\\system32");
  EXPECT_EQ(Host.RightPane.Browsed[0].Folder, L"C:\\windows");
  // With the opposite pane searching, both invert and duplicate beep, and the left pane is not
  // browsed a second time.
  Host.SearchPane.InSearch = true;
  Host.OppositePane = &Host.SearchPane;
  Run(L"ActInvertLists");
  Run(L"ActLeftIsRight");
  EXPECT_EQ(Host.Beeps.size(), 2u);
  EXPECT_EQ(Host.LeftPane.Browsed.size(), 1u);
}

TEST_F(ActionsTest, GenericViewModesFollowTheFocusedSideAndBeepOnASearchPane) {
  // The order matches the first five ViewModeActionNames entries, so index i pairs an action with
  // the mode it must set.
  const TLVViewMode Modes[5] = {vmReport, vmReportLarge, vmIcon, vmList, vmThumbs};
  // Each generic action on the right focus sets the right pane's mode, checks the matching R
  // action and stores the mode in the right pane's settings.
  for (int i = 0; i < 5; ++i) {
    Host.FocusedPane = &Host.RightPane;
    Run(ViewModeActionNames[i]);
    EXPECT_EQ(Host.RightPane.Mode, Modes[i]);
    EXPECT_TRUE(Actions->Find(std::wstring(ViewModeActionNames[i]) + L"R")->Checked());
    EXPECT_EQ(GlobalSettings::RightPane.Style, static_cast<int>(Modes[i]));
  }
  // The group keeps one mark per side.
  EXPECT_FALSE(Actions->Find(L"ActReportR")->Checked());
  Host.FocusedPane = &Host.SearchPane;
  Run(L"ActIcons");
  // The exact vector also shows that nothing in this test beeped before.
  EXPECT_EQ(Host.Beeps, std::vector<UINT>{MB_ICONHAND});
  // Thumb Flow: details with the cover flow beside, no stored mode.
  Host.FocusedPane = &Host.LeftPane;
  // A stored style of 3 set beforehand shows that Thumb Flow leaves the setting untouched.
  GlobalSettings::LeftPane.Style = 3;
  Run(L"ActFlow");
  EXPECT_EQ(Host.LeftPane.Mode, vmReport);
  EXPECT_TRUE(Host.LeftPane.RanCommand(pcmShowCoverFlow));
  EXPECT_EQ(GlobalSettings::LeftPane.Style, 3);
}

TEST_F(ActionsTest, PaneWidthsStoreTheirShareOrTheMeasuredOne) {
  // The fake starts with widths 500 + 501 = 1001. The preset stores its own share of 50, not the
  // measured 500 × 100 div 1001 = 49.
  Run(L"act50_50");
  EXPECT_EQ(Host.LeftWidth, 500);  // 1001 x 0.5 = 500.5, half to even
  EXPECT_EQ(GlobalSettings::General::SplitterPercent, 50);
  Run(L"act30_70");
  // The stored share is 30, whereas the measured 300 × 100 div 1001 would give 29.
  EXPECT_EQ(Host.LeftWidth, 300);  // 300.3
  EXPECT_EQ(GlobalSettings::General::SplitterPercent, 30);
  Host.LeftWidth = 300;
  Host.RightWidth = 703;  // 1003 x 0.5 = 501.5 -> 502
  Run(L"actEqualizeBothPanels");
  EXPECT_EQ(Host.LeftWidth, 502);
  EXPECT_EQ(GlobalSettings::General::SplitterPercent, 50);  // 502 x 100 div 1003
  // The left pane takes the total less the right minimum: 1003 − 40 = 963. The share is measured
  // as 963 × 100 div 1003 = 96.
  Run(L"actMaximizeLeft");
  EXPECT_EQ(Host.RightWidth, 40);
  EXPECT_EQ(GlobalSettings::General::SplitterPercent, 96);
  Run(L"actMaximizeRight");
  // The share is 40 × 100 div 1003 = 3.98, truncated to 3.
  EXPECT_EQ(Host.LeftWidth, 40);
  EXPECT_EQ(GlobalSettings::General::SplitterPercent, 3);
}

TEST_F(ActionsTest, ClipboardTextsOfTheFocusedItemAndTheSelection) {
  Host.FocusedPane = &Host.LeftPane;
  // The fake builds item texts as kind plus "83" for the short form, giving "dir83".
  Run(L"ActCopyFileDir83");
  EXPECT_EQ(Host.Clipboard, L"dir83");
  Run(L"ActCopyFilePathList");
  // The fake selection always has two items. Each line of the list, the last one included, ends
  // with CRLF.
  EXPECT_EQ(Host.Clipboard, L"path1\r\npath2\r\n");
}

TEST_F(ActionsTest, KillHoldsShiftOnlyForItsCallUnlessItWasDown) {
  Host.FocusedPane = &Host.LeftPane;
  // This changes the thread's real keyboard state. A key counts as down when its 0x80 bit is set.
  BYTE State[256];
  for (bool HeldBefore : {false, true}) {
    SCOPED_TRACE(HeldBefore);
    GetKeyboardState(State);
    State[VK_SHIFT] = HeldBefore ? 0x80 : 0;
    SetKeyboardState(State);
    Host.LeftPane.FileOps.clear();
    // The fake pane reads Shift at the moment of the file operation. Afterwards Shift must be back
    // to what it was before the call.
    Run(L"ActKill");
    ASSERT_EQ(Host.LeftPane.FileOps, std::vector<TOperationBetweenFrames>{opKill});
    EXPECT_TRUE(Host.LeftPane.ShiftDuringFileOp);
    EXPECT_EQ((GetKeyState(VK_SHIFT) & 0x8000) != 0, HeldBefore);
  }
  // Shift is released again so the recycle call starts from an up key, and later tests also see it
  // up.
  GetKeyboardState(State);
  State[VK_SHIFT] = 0;
  SetKeyboardState(State);
  Run(L"ActRecycle");
  // FileOps was not cleared after the loop, so the last entry is checked.
  EXPECT_EQ(Host.LeftPane.FileOps.back(), opRecycle);
  EXPECT_FALSE(Host.LeftPane.ShiftDuringFileOp);
}

TEST_F(ActionsTest, HistoryStepsFollowTheSideActionsAndDelegatedActionsAreGuarded) {
  Host.FocusedPane = &Host.LeftPane;
  // With the left-side back action disabled, the generic one beeps instead of running it.
  Actions->Find(L"ActBackwardL")->SetEnabled(false);
  Run(L"ActBackward");
  EXPECT_EQ(Host.Beeps.size(), 1u);
  Actions->Find(L"ActBackwardL")->SetEnabled(true);
  Run(L"ActBackward");
  EXPECT_EQ(Host.LeftPane.Ran, std::vector<TPaneCommand>{pcmHistoryBack});
  // A search pane: neither history nor the F-S delegated actions run.
  Host.FocusedPane = &Host.SearchPane;
  Host.SearchPane.InSearch = true;
  Run(L"ActBackward");
  Run(L"ActSearchForShellItem");
  Run(L"ActQuickViewOut");
  EXPECT_EQ(Host.Delegated, std::vector<std::wstring>{L"ActQuickViewOut"});
  EXPECT_EQ(Host.Beeps.size(), 1u);
}

TEST_F(ActionsTest, FocusFollowingKeysAreClearedAndSetAgain) {
  Actions->DisableKeyShortcuts();
  // Clearing removes the plain keys that follow the focus, but Kill keeps its Shift+Del.
  EXPECT_EQ(Actions->Find(L"ActRecycle")->ShortCut(), 0);
  EXPECT_EQ(Actions->Find(L"ActSelAllItems")->ShortCut(), 0);
  EXPECT_EQ(Actions->Find(L"ActKill")->ShortCut(), TextToShortCut(L"Shift+Del"));
  Actions->EnableKeyShortcuts();
  // Bare-key shortcuts compare equal to the plain virtual-key code.
  EXPECT_EQ(Actions->Find(L"ActRecycle")->ShortCut(), VK_DELETE);
  EXPECT_EQ(Actions->Find(L"actFilterSelection")->ShortCut(), VK_ADD);
  EXPECT_EQ(Actions->Find(L"ActGoUpDirL")->ShortCut(), VK_BACK);
}

TEST_F(ActionsTest, FavouritesBarSwitchShowsTheBarOnlyWithFavourites) {
  TAction* A = Actions->Find(L"ActShowHideFavtab");
  // With no favourites, the switch turns the favourites on and shows the QZNoFavorites message,
  // but calls no toolbar change. The fake reports tbFavTabs as hidden until it is set.
  A->Execute();  // checked, no favourites, bar hidden: a message, no bar
  EXPECT_TRUE(Host.FavoritesVisible);
  EXPECT_EQ(Host.Messages, std::vector<std::wstring>{L"QZNoFavorites"});
  EXPECT_TRUE(Host.Bars.empty());
  Host.Favs = {{L"Home", L""}};
  A->Execute();  // unchecked
  A->Execute();  // checked again
  // The uncheck and the recheck each changed the bar once. The last change shows it, and no second
  // message came.
  ASSERT_EQ(Host.Bars.size(), 2u);
  EXPECT_EQ(Host.Bars.back(), (std::pair<std::wstring, bool>{L"tbFavTabs", true}));
  EXPECT_EQ(Host.Messages.size(), 1u);
}

TEST_F(ActionsTest, EveryActionFirstClosesTheFlyingRibbonOrFocusesTheList) {
  Host.FocusedPane = &Host.LeftPane;
  Host.Flying = true;
  // While the ribbon is flying, closing it replaces focusing the list.
  Run(L"ActRefreshBoth");
  EXPECT_TRUE(Host.FlyingClosed);
  EXPECT_FALSE(Host.LeftPane.FocusListCalled);
  Host.Flying = false;
  Host.LeftPane.ListFocus = true;
  Run(L"ActRefreshBoth");
  EXPECT_FALSE(Host.LeftPane.FocusListCalled);  // the list has it already
  Host.LeftPane.ListFocus = false;
  Run(L"ActRefreshBoth");
  EXPECT_TRUE(Host.LeftPane.FocusListCalled);
  // Either way the action itself ran each time.
  EXPECT_EQ(std::count(Host.Delegated.begin(), Host.Delegated.end(), L"RefreshBoth"), 3);
}

TEST_F(ActionsTest, ActionsWhoseWorkIsNotThereLeaveTheirKeysToTheControls) {
  Host.FocusedPane = &Host.LeftPane;
  TActionList* List = Actions->AMGeneralActions();
  // All there: the keys run their actions.
  EXPECT_TRUE(List->IsShortCut(VK_ESCAPE));
  EXPECT_TRUE(List->IsShortCut(scCtrl | 'X'));
  EXPECT_TRUE(List->IsShortCut(VK_F5));
  EXPECT_EQ(Host.LeftPane.Ran, std::vector<TPaneCommand>{pcmCut});
  // Nothing behind Esc, F5 or the pane's cut: the keys go on.
  Host.Delegates = false;
  Host.Dispatch = false;
  Host.LeftPane.NotOffered = {pcmCut};
  EXPECT_FALSE(List->IsShortCut(VK_ESCAPE));
  EXPECT_FALSE(List->IsShortCut(scCtrl | 'X'));
  EXPECT_FALSE(List->IsShortCut(VK_F5));
  EXPECT_FALSE(Actions->Find(L"ActCutItems")->Enabled());
  EXPECT_TRUE(List->IsShortCut(scCtrl | 'A'));  // what the pane offers still runs
  EXPECT_EQ(Host.LeftPane.Ran.back(), pcmSelectAll);
}

TEST_F(ActionsTest, EveryActionLeavesTheWindowAloneWithNoPaneFocused) {
  // With nothing focused no action reaches a pane (besides the fixed-side ones) and none fails.
  for (int i = 0; i < Actions->AMGeneralActions()->ActionCount(); ++i) {
    auto* A = static_cast<TAction*>(Actions->AMGeneralActions()->Actions(i));
    std::wstring N = A->Name();
    // Every other action runs, ActExitQZ included, whose Terminate call the fake only records.
    if (N == L"ActNetConnect" || N == L"ActNetDisconnect") continue;  // system dialogs
    A->Execute();
  }
  // No operation between panes and no search-pane command may result.
  EXPECT_TRUE(Host.Ops.empty());
  EXPECT_TRUE(Host.SearchPane.Ran.empty());
}

}  // namespace
