// The table of the main window's commands. Each row is one command: id, name, caption, shortcut,
// secondary shortcut, target, enabling rule, picture, its work, the work's argument, automatic
// check and group. The list, the menus and the tests all read it here.
//
// Adding a command: give it an id in TMainCommandId (frmMainActions.h, in the order of this table)
// and a row here. Its work is a handler of the actions, TActionHandler (a shared one below with
// the row's Arg, such as OnPane for one call on the target pane, or a function of its own), or,
// when it needs the real window, a function of TMainCommands given as a TWindowWork. Its enabling
// is the row's rule; its picture is a qzi... index. Nothing else wires it: the menus, the ribbon
// and the toolbars only place it (by name, frmMainCommandBars.cpp).
#include <winnetwk.h>

#include "app/commands/frmMainActions.h"
#include "app/commands/frmMainCommands.h"
#include "app/commands/frmMainTools.h"
#include "app/mainwindow/frmMain.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/uQZImages.h"

using namespace GlobalSettings;

namespace {
// Short aliases of the TActionTarget values, so that each row of the table fits on one or two
// lines. Rows store one of them in Target. ViewMode treats only L and R as a side. OnPane and
// HistoryStepOfSide pass the target to PaneFor, and most of the other handlers never read it.
constexpr TActionTarget F = atFocused, FS = atFocusedNoSearch, L = atLeft, R = atRight, B = atBoth, P = atProgram;
// The enabling rules (TActionEnableRule) as the rows write them.
constexpr unsigned A = erAlways, PF = erPaneFocused, LE = erLeftExplore, RE = erRightExplore, OF = erPaneOffers,
                   OD = erDispatch;
// The argument of CopyText: a TPaneTextKind with these flags.
constexpr int In83 = 0x10, OfList = 0x20;

// ---- Handlers shared by rows (the row's Arg says what they do)

// One call on the pane of the row's target (Arg: the TPaneCommand).
void OnPane(TMainActions& Act, const TMainActionDef& Row) {
  // PaneFor turns the row's target into a pane, and RunOn runs the command cast back from the int
  // Arg. One handler thus serves the generic, left and right rows. For example, mcRefresh,
  // mcRefreshL and mcRefreshR differ only in Target (F, L, R) and all pass pcmRefresh.
  Act.RunOn(Act.PaneFor(Row.Target), static_cast<TPaneCommand>(Row.Arg));
}

// The pane-to-pane operations (Arg: the TOperationBetweenFrames).
void PaneToPane(TMainActions& Act, const TMainActionDef& Row) {
  // Row.Target is not read here; only the operation is passed on. The rows give it opCopy,
  // opMoveRename, opLink, opArchive or opUnarchive, stored as int and cast back.
  Act.PaneToPane(static_cast<TOperationBetweenFrames>(Row.Arg));
}

// Recycle and kill on the focused pane (Arg: the operation).
void DeleteItems(TMainActions& Act, const TMainActionDef& Row) {
  // Only mcRecycle (Arg opRecycle) and mcKill (Arg opKill) use this handler. Like PaneToPane, it
  // ignores Row.Target and passes just the operation.
  Act.DeleteItems(static_cast<TOperationBetweenFrames>(Row.Arg));
}

// Names and paths to the clipboard (Arg: the text kind, In83, OfList).
void CopyText(TMainActions& Act, const TMainActionDef& Row) {
  // Arg packs the kind into its low four bits and the two flags into the bits above. For example,
  // ptkPath | OfList | In83 gives the kind ptkPath from Arg & 0xF, with the 8.3 flag true and the
  // list flag true. The split holds only while each TPaneTextKind used by the rows stays below
  // 0x10, since a larger value would overlap In83 or OfList.
  Act.CopyTexts(static_cast<TPaneTextKind>(Row.Arg & 0xF), (Row.Arg & In83) != 0, (Row.Arg & OfList) != 0);
}

// A view mode (Arg: 0 ... 5, Details to Thumb Flow): the generic action follows the focused side.
void ViewMode(TMainActions& Act, const TMainActionDef& Row) {
  // Rows with target L or R set their own side; the bool is true for left. Every other target, in
  // practice the F rows, goes through GenericViewMode. For example, mcThumbsR has Target R and Arg
  // 4, so it calls SetViewModeOf(false, 4). mcReport leaves Arg out and so passes the row's
  // default.
  if (Row.Target == atLeft || Row.Target == atRight)
    Act.SetViewModeOf(Row.Target == atLeft, Row.Arg);
  else
    Act.GenericViewMode(Row.Arg);
}

// Pane widths (Arg: the left share in percent).
void ArrangePanes(TMainActions& Act, const TMainActionDef& Row) { Act.ArrangePanes(Row.Arg); }

// A folder-tab command that needs the tab set shown (Arg: the TPaneCommand).
void TabOnShownSet(TMainActions& Act, const TMainActionDef& Row) {
  // FS() may give no pane. The command is then dropped.
  TActionPane* Pane = Act.FS();
  // While the pane's tab set is hidden, the command is dropped silently, with no beep, unlike
  // HistoryStep.
  if (Pane && Pane->TabSetVisible()) Pane->Run(static_cast<TPaneCommand>(Row.Arg));
}

// History: the generic actions act on the focused main pane only, while its side's action is
// enabled; a beep otherwise.
void HistoryStep(TMainActions& Act, TMainCommandId LeftId, TMainCommandId RightId, TPaneCommand Command) {
  // With no pane from FS(), the step ends here without a beep.
  TActionPane* Pane = Act.FS();
  if (!Pane) return;
  // The gate is the enabled state of the side's own row (mcBackwardL/R or mcForwardL/R), looked up
  // by id through Find. The generic step therefore follows the same state as the side buttons. A
  // pane that is neither main pane, or whose side is disabled, gets Beep(0) instead of the
  // command.
  if (Pane == Act.Host().Left() && Act.Find(LeftId)->Enabled())
    Pane->Run(Command);
  else if (Pane == Act.Host().Right() && Act.Find(RightId)->Enabled())
    Pane->Run(Command);
  else
    Act.Host().Beep(0);
}
// The row passes no Arg; the command and the two gating ids are fixed here.
void HistoryBack(TMainActions& Act, const TMainActionDef&) {
  // The left and right backward rows are the gates, and pcmHistoryBack is the command run on the
  // chosen pane.
  HistoryStep(Act, mcBackwardL, mcBackwardR, pcmHistoryBack);
}
// Mirror of HistoryBack, using the forward rows as gates.
void HistoryForward(TMainActions& Act, const TMainActionDef&) {
  // The same gating as Backward, with pcmHistoryForward run on the pane.
  HistoryStep(Act, mcForwardL, mcForwardR, pcmHistoryForward);
}
// A side's step does nothing while it is disabled (Arg: the TPaneCommand).
void HistoryStepOfSide(TMainActions& Act, const TMainActionDef& Row) {
  // The row finds itself through Find(Row.Id). The step is thus gated by the same enabled state
  // that HistoryStep reads for the generic rows, even though the side rows declare the rule A.
  if (Act.Find(Row.Id)->Enabled()) Act.RunOn(Act.PaneFor(Row.Target), static_cast<TPaneCommand>(Row.Arg));
}
// The mcHistory row gives pcmHistoryMenu as Arg, but this handler runs that command by itself and
// does not read the row.
void HistoryOfMainPane(TMainActions& Act, const TMainActionDef&) {
  // This uses F(), not FS() as the Backward and Forward steps do.
  TActionPane* Pane = Act.F();
  // Only the left or right main pane opens the menu. Any other focused pane is ignored with no
  // beep.
  if (Pane && (Pane == Act.Host().Left() || Pane == Act.Host().Right())) Pane->Run(pcmHistoryMenu);
}

// ---- Handlers of one row

void DuplicatePane(TMainActions& Act, const TMainActionDef&) {
  // Makes the focused pane show the same location as the opposite one. With no focused pane, it
  // does nothing and does not beep.
  TActionPane* Pane = Act.F();
  if (!Pane) return;
  TActionPane* Opposite = Act.Host().Opposite();
  // A missing opposite pane, or either pane in search mode, beeps and leaves both panes as they
  // were.
  if (!Opposite || Pane->SearchMode() || Opposite->SearchMode()) {
    Act.Host().Beep(0);
    return;
  }
  // The focused pane browses to the opposite pane's full PIDL; the second argument is passed as
  // nullptr.
  Pane->BrowseTo(Opposite->FullPIDL(), nullptr);
}

// The opening of the focused item in two steps; the row's Arg is not read.
void ForceInArchive(TMainActions& Act, const TMainActionDef&) {
  TActionPane* Pane = Act.FS();
  if (!Pane) return;
  // The focused pane is switched first with pcmForceInArchive, so the open that follows runs after
  // it.
  Pane->Run(pcmForceInArchive);
  // The open goes through the mcExecuteShell row. Its OnPane handler runs pcmExecuteFocused on the
  // focused target, so both steps share the behaviour of a plain Open item.
  Act.Find(mcExecuteShell)->Execute();
}

// Runs the paste on the pane from FS(). With none, nothing happens, and the opposite pane is left
// untouched as well.
void Paste(TMainActions& Act, const TMainActionDef&) {
  TActionPane* Pane = Act.FS();
  if (!Pane) return;
  Pane->Run(pcmPaste);
  // The opposite pane is checked separately: it may be missing or in search mode, and either case
  // skips it.
  TActionPane* Opposite = Act.Host().Opposite();
  // Only the opposite pane gets SetWatchCanRefresh(true). The pane that pasted does not.
  if (Opposite && !Opposite->SearchMode()) Opposite->SetWatchCanRefresh(true);
}

// Rename runs only when a focused pane exists, has items, and FocusedItem fills Item.
void Rename(TMainActions& Act, const TMainActionDef&) {
  TActionPane* Pane = Act.F();
  // Item is filled but never read afterwards. The call only serves as the test that a focused item
  // exists.
  TPaneFocusedItem Item;
  if (Pane && Pane->HasItems() && Pane->FocusedItem(Item)) Pane->Run(pcmRename);
}

// Shows the disk information of the drive in the focused pane's path; the row gives no Arg.
void DiskProperties(TMainActions& Act, const TMainActionDef&) {
  TActionPane* Pane = Act.F();
  if (!Pane) return;
  // The breadcrumb path is the source of the drive letter.
  std::wstring Path = Pane->CrumbPath();
  // Only a path of the form X:..., with a colon at index 1, names a drive. For example,
  // "c:\Windows" gives 'C' through towupper. An empty or one-character path, or one without the
  // colon, does nothing and gives no message.
  if (Path.size() >= 2 && Path[1] == L':') Act.Host().ShowDiskInfos(static_cast<wchar_t>(std::towupper(Path[0])));
}

// This row is an automatic check (its last field is true), so Checked(Row) supplies the state the
// bar is given.
void ShowFavoritesBar(TMainActions& Act, const TMainActionDef& Row) {
  const bool Checked = Act.Checked(Row);
  // The favorites bar follows the check in every case.
  Act.Host().SetFavoritesVisible(Checked);
  // With favorites present, the tbFavTabs toolbar follows the check. With none, the toolbar is
  // left as it is, and if it is hidden the QZNoFavorites error message is shown.
  if (!Act.Host().Favorites().empty())
    Act.Host().SetToolbarVisible(L"tbFavTabs", Checked);
  else if (!Act.Host().ToolbarVisible(L"tbFavTabs"))
    Act.Host().ShowMessageConstant(L"QZNoFavorites", MB_ICONERROR);
}

// A switch of both main panes.
void OnBothPanes(TMainActions& Act, void (TActionPane::*Set)(bool), bool Value) {
  // Applies the setter to the left and right main panes and skips a missing one. The member
  // pointer lets one loop serve the four switches below.
  for (TActionPane* Pane : {Act.Host().Left(), Act.Host().Right()})
    if (Pane) (Pane->*Set)(Value);
}
// The new check state is written to the global setting first. The stored value is then pushed to
// both panes, so the setting and the panes agree.
void ShowHiddenItems(TMainActions& Act, const TMainActionDef& Row) {
  // ShowHiddenSystem drives SetShowSystemAndHidden on both panes.
  Files::ShowHiddenSystem = Act.Checked(Row);
  OnBothPanes(Act, &TActionPane::SetShowSystemAndHidden, Files::ShowHiddenSystem);
}
// Same order as ShowHiddenItems: the setting first, then both panes.
void SortFolders(TMainActions& Act, const TMainActionDef& Row) {
  Files::SortFolders = Act.Checked(Row);
  OnBothPanes(Act, &TActionPane::SetSortFolders, Files::SortFolders);
}
// Same order: the setting first, then both panes get it through SetSortWithLogicalOrder.
void SortWithLogicalOrder(TMainActions& Act, const TMainActionDef& Row) {
  Files::SortWithLogicalOrder = Act.Checked(Row);
  OnBothPanes(Act, &TActionPane::SetSortWithLogicalOrder, Files::SortWithLogicalOrder);
}
// The tab position goes to both panes through SetTabFolderPositionBottom after the setting is
// stored.
void FolderTabsAtBottom(TMainActions& Act, const TMainActionDef& Row) {
  General::DisplayFolderTabAtBottom = Act.Checked(Row);
  OnBothPanes(Act, &TActionPane::SetTabFolderPositionBottom, General::DisplayFolderTabAtBottom);
}
// Only the launcher is told about the change; the panes are not.
void AppBarBigIcons(TMainActions& Act, const TMainActionDef& Row) {
  General::DisplayAppBarWithBigIcons = Act.Checked(Row);
  Act.Host().LauncherBigIcons(General::DisplayAppBarWithBigIcons);
}
// The theme switch is the one toggle here that writes the settings file.
void ImmersiveTheme(TMainActions& Act, const TMainActionDef& Row) {
  Colors::ImmersiveSkin = Act.Checked(Row);
  // The save happens only when a settings file name is set, and it passes 2 as the second
  // argument. It runs before ThemeChanged.
  if (!SettingsFileName.empty()) SaveSettings(SettingsFileName, 2);
  // ThemeChanged runs whether or not the settings were saved.
  Act.Host().ThemeChanged();
}

// The generic tree switch: the focused pane unless it searches, else the main pane whose tree has
// the focus.
void ToggleTree(TMainActions& Act, const TMainActionDef&) {
  // A pane from FS() takes the switch at once, and the main panes are not looked at.
  if (TActionPane* Pane = Act.FS()) {
    Pane->Run(pcmToggleTree);
    return;
  }
  // Only without such a pane are the two main panes searched, left first, for a tree that has the
  // focus.
  for (TActionPane* Pane : {Act.Host().Left(), Act.Host().Right()})
    if (Pane && Pane->TreeHasFocus()) {
      // The first match takes the switch and the search stops. If neither matches, nothing
      // happens.
      Pane->Run(pcmToggleTree);
      return;
    }
}

}  // namespace

// Each row sits at its id, so that a command is found by its id without a search.
template <size_t N>
constexpr bool RowsInIdOrder(const TMainActionDef (&Rows)[N]) {
  // Evaluated at compile time by the static_assert in MainActionTable. The table must have exactly
  // mcCount rows, and row i must carry id i. For example, a row inserted out of place, or one left
  // out, fails the build instead of letting a lookup by id land on the wrong row.
  if (N != mcCount) return false;
  // Each index is compared with the id cast to TMainCommandId, so any gap or swap fails.
  for (size_t i = 0; i < N; ++i)
    if (Rows[i].Id != static_cast<TMainCommandId>(i)) return false;
  return true;
}

// Returns a span over one static constexpr array. It is built at compile time, and every caller
// sees the same rows for the life of the program.
std::span<const TMainActionDef> MainActionTable() {
  // Handlers take either the actions and the row, or TMainCommands& when they reach the real
  // window through Window() or Tools(). Enabling rules combine with |, as in PF | OF. Rows that
  // leave out Arg, the check or the group take whatever defaults TMainActionDef gives those
  // fields. The L and R rows of a group keep the caption and picture of their generic row.
  static constexpr TMainActionDef Table[] = {
      // Navigation and current folder
      {mcShowCtxtMenuDir, L"ActShowCtxtMenuDir", L"Path context menu", L"Shift+F10", L"", FS, PF | OF, qziPathMenu,
       OnPane, pcmCrumbContextPopup},
      {mcShowPopupLst, L"ActShowPopupLst", L"List menu", L"Shift+Alt+F10", L"", F, A | OF, qziListMenu, OnPane,
       pcmPopupFolderMenu},
      {mcPropDir, L"ActPropDir", L"Path properties", L"Ctrl+Alt+Enter", L"", FS, PF | OF, qziPathProperties, OnPane,
       pcmDirProperties},
      {mcGotoRoot, L"ActGotoRoot", L"Go to root", L"Alt+Home", L"", FS, PF | OF, qziGoToRoot, OnPane, pcmGoToRoot},
      {mcGotoRootL, L"ActGotoRootL", L"Go to root", L"", L"", L, PF | OF, qziGoToRoot, OnPane, pcmGoToRoot},
      {mcGotoRootR, L"ActGotoRootR", L"Go to root", L"", L"", R, PF | OF, qziGoToRoot, OnPane, pcmGoToRoot},
      {mcRefresh, L"ActRefresh", L"Refresh", L"Ctrl+R", L"", F, PF | OF, qziRefresh, OnPane, pcmRefresh},
      {mcRefreshL, L"ActRefreshL", L"Refresh", L"", L"", L, PF | OF, qziRefresh, OnPane, pcmRefresh},
      {mcRefreshR, L"ActRefreshR", L"Refresh", L"", L"", R, PF | OF, qziRefresh, OnPane, pcmRefresh},
      {mcRefreshBoth, L"ActRefreshBoth", L"Refresh panes", L"", L"", B, A, qziRefreshBoth,
       [](TMainActions& Act, const TMainActionDef&) { Act.Host().RefreshBoth(); }},
      {mcShowCtxtItem, L"ActShowCtxtItem", L"Item context menu", L"Ctrl+Shift+F10", L"", F, A | OF, qziItemMenu, OnPane,
       pcmItemContextPopup},
      {mcShowPropItem, L"ActShowPropItem", L"Item properties", L"Alt+Enter", L"", F, A | OF, qziItemProperties, OnPane,
       pcmItemProperties},
      {mcGoUpDir, L"ActGoUpDir", L"Go up", L"BkSp", L"", FS, PF | OF, qziGoUp, OnPane, pcmGoUp},
      {mcGoUpDirL, L"ActGoUpDirL", L"Go up", L"", L"", L, PF | OF, qziGoUp, OnPane, pcmGoUp},
      {mcGoUpDirR, L"ActGoUpDirR", L"Go up", L"", L"", R, PF | OF, qziGoUp, OnPane, pcmGoUp},
      {mcBackward, L"ActBackward", L"Backward", L"Alt+Left", L"", FS, A, qziBackward, HistoryBack},
      {mcBackwardL, L"ActBackwardL", L"Backward", L"", L"", L, A, qziBackward, HistoryStepOfSide, pcmHistoryBack},
      {mcBackwardR, L"ActBackwardR", L"Backward", L"", L"", R, A, qziBackward, HistoryStepOfSide, pcmHistoryBack},
      {mcForward, L"ActForward", L"Forward", L"Alt+Right", L"", FS, A, qziForward, HistoryForward},
      {mcForwardL, L"ActForwardL", L"Forward", L"", L"", L, A, qziForward, HistoryStepOfSide, pcmHistoryForward},
      {mcForwardR, L"ActForwardR", L"Forward", L"", L"", R, A, qziForward, HistoryStepOfSide, pcmHistoryForward},
      {mcHistory, L"ActHistory", L"History", L"Ctrl+H", L"", F, PF | OF, qziHistory, HistoryOfMainPane, pcmHistoryMenu},
      {mcHistoryL, L"ActHistoryL", L"History", L"", L"", L, PF | OF, qziHistory, OnPane, pcmHistoryMenu},
      {mcHistoryR, L"ActHistoryR", L"History", L"", L"", R, PF | OF, qziHistory, OnPane, pcmHistoryMenu},
      {mcOpenInOppositePaneL, L"ActOpenInOppositePaneL", L"Open in opposite pane", L"Ctrl+Right", L"", L, A,
       qziOpenInOppositePane, [](TMainActions& Act, const TMainActionDef&) { Act.OpenInOppositePane(true); }},
      {mcOpenInOppositePaneR, L"ActOpenInOppositePaneR", L"Open in opposite pane", L"Ctrl+Left", L"", R, A,
       qziOpenInOppositePane, [](TMainActions& Act, const TMainActionDef&) { Act.OpenInOppositePane(false); }},
      {mcLeftIsRight, L"ActLeftIsRight", L"Duplicate pane", L"Ctrl+E", L"", F, PF, qziDuplicatePane, DuplicatePane},
      {mcInvertLists, L"ActInvertLists", L"Invert panes", L"", L"", B, PF, qziInvertPanes,
       [](TMainActions& Act, const TMainActionDef&) { Act.InvertLists(); }},
      {mcExecuteShell, L"ActExecuteShell", L"Open item", L"", L"", F, A | OF, qziOpenItem, OnPane, pcmExecuteFocused},
      {mcForceInArchive, L"ActForceInArchive", L"Navigate into item", L"", L"", FS, A | OF, qziNavigateInto,
       ForceInArchive, pcmForceInArchive},
      {mcEditPath, L"ActEditPath", L"Edit path", L"Alt+D", L"", F, PF | OF, qziEditPath, OnPane, pcmEditPath},
      // Clipboard, deletion and selection
      {mcCutItems, L"ActCutItems", L"Cut", L"Ctrl+X", L"", F, A | OF, qziCut, OnPane, pcmCut},
      {mcCopyItems, L"ActCopyItems", L"Copy", L"Ctrl+C", L"", F, A | OF, qziCopy, OnPane, pcmCopy},
      {mcPasteItems, L"ActPasteItems", L"Paste", L"Ctrl+V", L"", FS, A | OF, qziPaste, Paste, pcmPaste},
      {mcRecycle, L"ActRecycle", L"Recycle Bin", L"Del", L"", F, A, qziRecycle, DeleteItems, opRecycle},
      {mcKill, L"ActKill", L"Kill", L"Shift+Del", L"", F, A, qziKill, DeleteItems, opKill},
      {mcSelAllItems, L"ActSelAllItems", L"Select all", L"Ctrl+A", L"", F, A | OF, qziSelectAll, OnPane, pcmSelectAll},
      {mcSelOnlyFiles, L"ActSelOnlyFiles", L"Select files", L"Ctrl+Shift+A", L"", F, A | OF, qziSelectFiles, OnPane,
       pcmSelectFiles},
      {mcDeselAll, L"ActDeselAll", L"Deselect all", L"Ctrl+Alt+A", L"", F, A | OF, qziDeselectAll, OnPane,
       pcmDeselectAll},
      {mcInvertSel, L"ActInvertSel", L"Invert selection", L"Ctrl+I", L"", F, A | OF, qziInvertSelection, OnPane,
       pcmInvertSelection},
      {mcRestoreSelection, L"ActRestoreSelection", L"Restore selection", L"", L"", F, A | OF, qziRestoreSelection,
       OnPane, pcmRestoreSelection},
      {mcFilterSetting, L"actFilterSetting", L"Filter settings", L"Ctrl+F12", L"", FS, PF, qziFilterSettings,
       [](TMainCommands& C) { C.Tools()->ShowFilter(fuFilterList); }},
      {mcFilterSelection, L"actFilterSelection", L"Filter selection", L"", L"", F, A, qziFilterSelection,
       [](TMainCommands& C) { C.Tools()->ShowFilter(fuSelect); }},
      {mcFilterDeselection, L"actFilterDeselection", L"Filter deselection", L"", L"", F, A, qziFilterDeselection,
       [](TMainCommands& C) { C.Tools()->ShowFilter(fuDeselect); }},
      // Names and paths to the clipboard
      {mcCopyFileName, L"ActCopyFileName", L"Copy item name", L"Ctrl+J", L"", F, A, qziCopyName, CopyText, ptkName},
      {mcCopyFileDir, L"ActCopyFileDir", L"Copy item dir", L"Ctrl+K", L"", F, A, qziCopyFolder, CopyText, ptkDir},
      {mcCopyFilePath, L"ActCopyFilePath", L"Copy full path", L"Ctrl+L", L"", F, A, qziCopyPath, CopyText, ptkPath},
      {mcCopyFileName83, L"ActCopyFileName83", L"Copy item name (8.3)", L"Ctrl+Alt+J", L"", F, A, qziCopyName, CopyText,
       ptkName | In83},
      {mcCopyFileDir83, L"ActCopyFileDir83", L"Copy item dir (8.3)", L"Ctrl+Alt+K", L"", F, A, qziCopyFolder, CopyText,
       ptkDir | In83},
      {mcCopyFilePath83, L"ActCopyFilePath83", L"Copy full path (8.3)", L"Ctrl+Alt+L", L"", F, A, qziCopyPath, CopyText,
       ptkPath | In83},
      {mcCopyFileNameList, L"ActCopyFileNameList", L"Copy item name", L"Ctrl+Shift+J", L"", F, A, qziCopyName, CopyText,
       ptkName | OfList},
      {mcCopyFileDirList, L"ActCopyFileDirList", L"Copy item dir", L"Ctrl+Shift+K", L"", F, A, qziCopyFolder, CopyText,
       ptkDir | OfList},
      {mcCopyFilePathList, L"ActCopyFilePathList", L"Copy full path", L"Ctrl+Shift+L", L"", F, A, qziCopyPath, CopyText,
       ptkPath | OfList},
      {mcCopyFileNameList83, L"ActCopyFileNameList83", L"Copy item name (8.3)", L"Ctrl+Shift+Alt+J", L"", F, A,
       qziCopyName, CopyText, ptkName | OfList | In83},
      {mcCopyFileDirList83, L"ActCopyFileDirList83", L"Copy item dir (8.3)", L"Ctrl+Shift+Alt+K", L"", F, A,
       qziCopyFolder, CopyText, ptkDir | OfList | In83},
      {mcCopyFilePathList83, L"ActCopyFilePathList83", L"Copy full path (8.3)", L"Ctrl+Shift+Alt+L", L"", F, A,
       qziCopyPath, CopyText, ptkPath | OfList | In83},
      // Operations
      {mcCopyToOtherList, L"ActCopyToOtherList", L"Copy to", L"F5", L"Shift+F5", F, A | OD, qziCopyTo, PaneToPane,
       opCopy},
      {mcMoveToOtherList, L"ActMoveToOtherList", L"Move to", L"F6", L"Shift+F6", F, A | OD, qziMoveTo, PaneToPane,
       opMoveRename},
      {mcMakeShortcut, L"ActMakeShortcut", L"Create shortcut", L"F8", L"Shift+F8", F, PF | OD, qziShortcut, PaneToPane,
       opLink},
      {mcCreateArchive, L"actCreateArchive", L"Create archive", L"Alt+F5", L"Shift+Alt+F5", F, A | OD, qziCreateArchive,
       PaneToPane, opArchive},
      {mcUnArchive, L"actUnArchive", L"Unarchive", L"Alt+F6", L"Shift+Alt+F6", F, A | OD, qziUnarchive, PaneToPane,
       opUnarchive},
      {mcRename, L"ActRename", L"Rename", L"F2", L"", F, A | OF, qziRename, Rename, pcmRename},
      {mcMakeDir, L"ActMakeDir", L"Create Item", L"F7", L"", F, PF, qziCreateItem,
       [](TMainCommands& C) { C.Tools()->MakeDir(); }},
      {mcCalcDirsSizes, L"ActCalcDirsSizes", L"All folder sizes", L"Shift+Alt+Enter", L"", F, PF | OF,
       qziAllFolderSizes, OnPane, pcmCalcAllDirSizes},
      {mcCalcOneDirSize, L"ActCalcOneDirSize", L"Folder Size", L"Space", L"", F, PF | OF, qziFolderSize, OnPane,
       pcmCalcOneDirSize},
      {mcQuickViewOut, L"ActQuickViewOut", L"External viewer", L"F3", L"", F, A, qziExternalViewer,
       [](TMainCommands& C) { C.Window().ActQuickViewOutExecute(); }},
      {mcQuickView, L"ActQuickView", L"Embedded viewer", L"Shift+F3", L"", F, A, qziEmbeddedViewer,
       [](TMainCommands& C) { C.Window().ActQuickViewExecute(nullptr); }},
      {mcEdit, L"ActEdit", L"Edit", L"F4", L"Shift+F4", F, A, qziEdit,
       [](TMainCommands& C) { C.Tools()->Launchers().ActEdit(C.Tools()->Panes()); }},
      {mcSearchForShellItem, L"ActSearchForShellItem", L"Search items", L"Ctrl+F", L"", FS, PF, qziSearch,
       [](TMainCommands& C) { C.Window().ActSearchForShellItemExecute(); }},
      {mcEscape, L"ActEscape", L"", L"Esc", L"", F, A, qziEscape,
       [](TMainCommands& C) { C.Window().ActEscapeExecute(); }},
      {mcDiff, L"actDiff", L"Compare items", L"", L"", B, A, qziCompare,
       [](TMainCommands& C) { C.Tools()->Launchers().actDiff(C.Tools()->Panes()); }},
      {mcDiffPaths, L"actDiffPaths", L"Compare listed paths", L"", L"", B, A, qziCompareListed,
       [](TMainCommands& C) { C.Tools()->Launchers().actDiffPaths(C.Tools()->Panes()); }},
      {mcHash, L"actHash", L"Hash Tool", L"", L"", F, A, qziHashTool,
       [](TMainCommands& C) { C.Tools()->Launchers().actHash(C.Tools()->Panes()); }},
      {mcDupFinder, L"actDupFinder", L"Duplicates Finder", L"", L"", F, A, qziDuplicatesFinder,
       [](TMainCommands& C) { C.Tools()->Launchers().actDupFinder(C.Tools()->Panes()); }},
      // Tools and program
      {mcPreferences, L"ActPreferences", L"Preferences", L"Ctrl+O", L"", P, A, qziPreferences,
       [](TMainCommands& C) { C.ActPreferencesExecute(); }},
      {mcNetConnect, L"ActNetConnect", L"Connect drive", L"", L"", P, A, qziNetConnect,
       [](TMainActions& Act, const TMainActionDef&) {
         // Shows the Windows dialog for connecting a disk resource, owned by the main window's
         // handle. Its return value is not used.
         WNetConnectionDialog(Act.Host().WindowHandle(), RESOURCETYPE_DISK);
       }},
      {mcNetDisconnect, L"ActNetDisconnect", L"Disconnect drive", L"", L"", P, A, qziNetDisconnect,
       [](TMainActions& Act, const TMainActionDef&) {
         // The matching Windows dialog for disconnecting a disk resource, owned by the main
         // window's handle.
         WNetDisconnectDialog(Act.Host().WindowHandle(), RESOURCETYPE_DISK);
       }},
      {mcFavoritesManager, L"ActFavoritesManager", L"Favorites manager", L"", L"", L, A | OF, qziFavoritesManager,
       OnPane, pcmFavoritesManager},
      {mcDiskProperties, L"ActDiskProperties", L"Disk properties", L"", L"", F, A, qziDiskProperties, DiskProperties},
      {mcCmdLine, L"ActCmdLine", L"Show command line", L"F9", L"", F, A, qziCommandLine,
       [](TMainCommands& C) { C.Tools()->Launchers().ActCmdLine(C.Tools()->Panes(), false); }},
      {mcCmdLineAdmin, L"ActCmdLineAdmin", L"Show command line as Admin", L"Shift+F9", L"", F, A, qziCommandLineAdmin,
       [](TMainCommands& C) { C.Tools()->Launchers().ActCmdLine(C.Tools()->Panes(), true); }},
      {mcNewInstance, L"actNewInstance", L"New instance", L"Ctrl+N", L"", P, A, qziNewInstance,
       [](TMainCommands& C) { C.Tools()->Launchers().actNewInstance(false); }},
      {mcNewInstanceAdmin, L"actNewInstanceAdmin", L"New instance as Admin", L"", L"", P, A, qziNewInstanceAdmin,
       [](TMainCommands& C) { C.Tools()->Launchers().actNewInstance(true); }},
      {mcCloseAllListers, L"ActCloseAllListers", L"Close all viewers", L"", L"", P, A, qziCloseAllViewers,
       [](TMainActions& Act, const TMainActionDef&) { Act.Host().CloseViewersButEmbedded(); }},
      {mcExitQZ, L"ActExitQZ", L"Exit", L"Alt+F4", L"Alt+F4", P, A, qziExit,
       [](TMainActions& Act, const TMainActionDef&) { Act.Host().Terminate(); }},
      // View and layout toggles
      {mcShowHideAppBar, L"ActShowHideAppBar", L"Show or hide AppBar", L"", L"", B, A, qziAppBar,
       [](TMainActions& Act, const TMainActionDef& Row) {
         // The row's last two fields, 0 and true, give no Arg and mark it as an automatic check.
         // Checked(Row) then gives the visibility for the named toolbar.
         Act.Host().SetToolbarVisible(L"tbAppBar", Act.Checked(Row));
       },
       0, true},
      {mcShowHideCentreBar, L"ActShowHideCentreBar", L"Show or hide Center Toolbar", L"", L"", B, A, qziCentreBar,
       [](TMainActions& Act, const TMainActionDef& Row) {
         // Same pattern as the AppBar row, for the toolbar named tbCenterActions.
         Act.Host().SetToolbarVisible(L"tbCenterActions", Act.Checked(Row));
       },
       0, true},
      {mcShowMainTB, L"ActShowMainTB", L"Show main toolbar", L"", L"", B, A, qziMainToolbar,
       [](TMainActions& Act, const TMainActionDef& Row) {
         // Same pattern, for the toolbar named tbMainToolbar. Its target is B and its rule is A,
         // so no pane has to be focused.
         Act.Host().SetToolbarVisible(L"tbMainToolbar", Act.Checked(Row));
       },
       0, true},
      {mcShowLListTB, L"ActShowLListTB", L"Show left pane's toolbar", L"", L"", L, LE, qziLeftToolbar,
       [](TMainActions& Act, const TMainActionDef& Row) { Act.Host().SetToolbarVisible(L"tbLeft", Act.Checked(Row)); },
       0, true},
      {mcShowRListTB, L"ActShowRListTB", L"Show right pane's toolbar", L"", L"", R, RE, qziRightToolbar,
       [](TMainActions& Act, const TMainActionDef& Row) { Act.Host().SetToolbarVisible(L"tbRight", Act.Checked(Row)); },
       0, true},
      {mcShowHideFavtab, L"ActShowHideFavtab", L"Show or hide the Favorites Bar", L"", L"", B, A, qziFavoritesBar,
       ShowFavoritesBar, 0, true},
      {mcSendToTray, L"ActSendToTray", L"Minimize to tray", L"", L"", P, A, qziMinimizeToTray,
       [](TMainActions& Act, const TMainActionDef& Row) { General::PutInSysTray = Act.InvertCheck(Row); }},
      {mcCloseToTray, L"ActCloseToTray", L"Close to tray", L"", L"", P, A, qziCloseToTray,
       [](TMainActions& Act, const TMainActionDef& Row) { General::PutInSysTrayOnClose = Act.InvertCheck(Row); }},
      {mcShowHideHiddenItems, L"ActShowHideHiddenItems", L"Show hidden items", L"", L"", B, A, qziShowHidden,
       ShowHiddenItems, 0, true},
      {mcSortFolder, L"ActSortFolder", L"Sort folders", L"", L"", B, A, qziSortFolders, SortFolders, 0, true},
      {mcSortWithLogicalOrder, L"ActSortWithLogicalOrder", L"Sort with Logical Order", L"", L"", B, A, qziLogicalOrder,
       SortWithLogicalOrder, 0, true},
      {mcLVCheckBoxes, L"ActLVCheckBoxes", L"Item check boxes", L"", L"", B, A, qziCheckBoxes,
       [](TMainActions& Act, const TMainActionDef& Row) { Files::ShowCheckBoxes = Act.Checked(Row); }, 0, true},
      {mcLVRectangleMarquee, L"ActLVRectangleMarquee", L"Rectangle marquee", L"", L"", B, A, qziMarquee,
       [](TMainActions& Act, const TMainActionDef& Row) { Files::ShowRectangleMarquee = Act.Checked(Row); }, 0, true},
      {mcThumbInInfoTip, L"ActThumbInInfoTip", L"Show thumbnail in infotips", L"", L"", B, A, qziThumbInInfoTip,
       [](TMainActions& Act, const TMainActionDef& Row) { Files::ThumbnailInInfotip = Act.Checked(Row); }, 0, true},
      {mcLVAutoShowInfotip, L"ActLVAutoShowInfotip", L"Show infotip automatically", L"", L"", B, A, qziAutoInfoTip,
       [](TMainActions& Act, const TMainActionDef& Row) { Files::AutoShowInfotip = Act.Checked(Row); }, 0, true},
      {mcFolderTabBottom, L"ActFolderTabBottom", L"Folder tabs at bottom", L"", L"", B, A, qziTabsAtBottom,
       FolderTabsAtBottom, 0, true},
      {mcDisplayAppBarWithBigIcons, L"ActDisplayAppBarWithBigIcons", L"Display big icons in AppBar", L"", L"", B, A,
       qziBigIcons, AppBarBigIcons, 0, true},
      {mcImmersiveTheme, L"ActImmersiveTheme", L"Immersive Theme", L"", L"", P, A, qziImmersiveTheme, ImmersiveTheme, 0,
       true},
      {mcShowTooltip, L"ActShowTooltip", L"Show infotip", L"Ctrl+Shift+I", L"", F, PF | OF, qziInfoTip, OnPane,
       pcmShowInfoTip},
      {mcShowHideDrivePane, L"ActShowHideDrivePane", L"Show drive pane", L"", L"", F, A | OF, qziDrivePane, OnPane,
       pcmShowDrivesPane},
      {mcShowHideDrivePaneL, L"ActShowHideDrivePaneL", L"Show drive pane", L"Alt+F1", L"", L, LE | OF, qziDrivePane,
       OnPane, pcmShowDrivesPane},
      {mcShowHideDrivePaneR, L"ActShowHideDrivePaneR", L"Show drive pane", L"Alt+F2", L"", R, RE | OF, qziDrivePane,
       OnPane, pcmShowDrivesPane},
      {mcShowHideTree, L"ActShowHideTree", L"Show or hide tree", L"", L"", F, A | OF, qziFolderTree, ToggleTree,
       pcmToggleTree},
      {mcShowHideTreeL, L"ActShowHideTreeL", L"Show or hide tree", L"Ctrl+Alt+F1", L"", L, LE | OF, qziFolderTree,
       OnPane, pcmToggleTree},
      {mcShowHideTreeR, L"ActShowHideTreeR", L"Show or hide tree", L"Ctrl+Alt+F2", L"", R, RE | OF, qziFolderTree,
       OnPane, pcmToggleTree},
      {mcShowHideFolderTab, L"actShowHideFolderTab", L"Show or hide Folder Tabs", L"", L"", FS, PF | OF, qziFolderTabs,
       OnPane, pcmToggleFolderTabs},
      {mcShowHideFolderTabL, L"actShowHideFolderTabL", L"Show or hide Folder Tabs", L"", L"", L, LE | OF, qziFolderTabs,
       OnPane, pcmToggleFolderTabs},
      {mcShowHideFolderTabR, L"actShowHideFolderTabR", L"Show or hide Folder Tabs", L"", L"", R, RE | OF, qziFolderTabs,
       OnPane, pcmToggleFolderTabs},
      {mcTCFShowHideTabFolders, L"actTCFShowHideTabFolders", L"Show or hide Folder Tabs", L"", L"", FS, PF | OF,
       qziFolderTabs, OnPane, pcmToggleFolderTabs},
      // View modes: generic, then left (group 1) and right (group 2)
      {mcReport, L"ActReport", L"Details", L"", L"", F, A, qziViewDetails, ViewMode},
      {mcReportLarge, L"ActReportLarge", L"Large Report", L"", L"", F, A, qziViewLargeReport, ViewMode, 1},
      {mcIcons, L"ActIcons", L"Icons", L"", L"", F, A, qziViewIcons, ViewMode, 2},
      {mcList, L"ActList", L"List", L"", L"", F, A, qziViewList, ViewMode, 3},
      {mcThumbs, L"ActThumbs", L"Thumbnails", L"", L"", F, PF, qziViewThumbnails, ViewMode, 4},
      {mcFlow, L"ActFlow", L"Thumb Flow", L"", L"", F, PF, qziViewFlow, ViewMode, 5},
      {mcReportL, L"ActReportL", L"Details", L"", L"", L, A, qziViewDetails, ViewMode, 0, false, 1},
      {mcReportLargeL, L"ActReportLargeL", L"Large Report", L"", L"", L, A, qziViewLargeReport, ViewMode, 1, false, 1},
      {mcIconsL, L"ActIconsL", L"Icons", L"", L"", L, A, qziViewIcons, ViewMode, 2, false, 1},
      {mcListL, L"ActListL", L"List", L"", L"", L, A, qziViewList, ViewMode, 3, false, 1},
      {mcThumbsL, L"ActThumbsL", L"Thumbnails", L"", L"", L, LE, qziViewThumbnails, ViewMode, 4, false, 1},
      {mcFlowL, L"ActFlowL", L"Thumb Flow", L"", L"", L, LE, qziViewFlow, ViewMode, 5, false, 1},
      {mcReportR, L"ActReportR", L"Details", L"", L"", R, A, qziViewDetails, ViewMode, 0, false, 2},
      {mcReportLargeR, L"ActReportLargeR", L"Large Report", L"", L"", R, A, qziViewLargeReport, ViewMode, 1, false, 2},
      {mcIconsR, L"ActIconsR", L"Icons", L"", L"", R, A, qziViewIcons, ViewMode, 2, false, 2},
      {mcListR, L"ActListR", L"List", L"", L"", R, A, qziViewList, ViewMode, 3, false, 2},
      {mcThumbsR, L"ActThumbsR", L"Thumbnails", L"", L"", R, RE, qziViewThumbnails, ViewMode, 4, false, 2},
      {mcFlowR, L"ActFlowR", L"Thumb Flow", L"", L"", R, RE, qziViewFlow, ViewMode, 5, false, 2},
      // Favourites list
      {mcInvertSort, L"ActInvertSort", L"Invert sort", L"", L"", P, A, qziInvertSort,
       [](TMainCommands& C) { C.FavoritesInvertSort(); }},
      {mcOpenThisItem, L"ActOpenThisItem", L"Open this Favorite", L"", L"", F, A, qziOpenFavorite,
       [](TMainCommands& C) { C.FavoriteOpen(); }},
      {mcAddLeftPathToFav, L"ActAddLeftPathToFav", L"Add left path to Favorites", L"", L"", L, A, qziAddFavorite,
       [](TMainCommands& C) { C.FavoritesAddPathOf(true); }},
      {mcAddRightPathToFav, L"ActAddRightPathToFav", L"Add right path to Favorites", L"", L"", R, A, qziAddFavorite,
       [](TMainCommands& C) { C.FavoritesAddPathOf(false); }},
      {mcDeleteThisItem, L"ActDeleteThisItem", L"Remove this favorites", L"", L"", P, A, qziRemoveFavorite,
       [](TMainCommands& C) { C.FavoriteRemove(); }},
      {mcDeleteAll, L"ActDeleteAll", L"Remove all Favorites", L"", L"", P, A, qziRemoveAllFavorites,
       [](TMainCommands& C) { C.FavoritesRemoveAll(); }},
      {mcDeleteUnexistingPaths, L"ActDeleteUnexistingPaths", L"Remove invalid Favorites", L"", L"", P, A,
       qziRemoveInvalidFavorites, [](TMainCommands& C) { C.FavoritesRemoveUnavailable(); }},
      // Folder tabs
      {mcTCFNew, L"actTCFNew", L"Create new tab", L"Ctrl+T", L"", FS, PF | OF, qziNewTab, TabOnShownSet, pcmTabNew},
      {mcTCFNewBack, L"actTCFNewBack", L"Create new tab back", L"Ctrl+Shift+T", L"", FS, PF | OF, qziNewTabBack,
       TabOnShownSet, pcmTabNewBack},
      {mcTCFDelete, L"actTCFDelete", L"Close this tab", L"Ctrl+W", L"", FS, PF | OF, qziCloseTab, TabOnShownSet,
       pcmTabClose},
      {mcTCFDeleteByMenu, L"actTCFDeleteByMenu", L"Close this tab", L"", L"", FS, PF | OF, qziCloseTab, TabOnShownSet,
       pcmTabCloseByMenu},
      {mcTCFScrollLeft, L"actTCFScrollLeft", L"Previous tab", L"Ctrl+Tab", L"", FS, PF | OF, qziPreviousTab, OnPane,
       pcmTabPrevious},
      {mcTCFScrollRight, L"actTCFScrollRight", L"Next tab", L"Ctrl+Shift+Tab", L"", FS, PF | OF, qziNextTab, OnPane,
       pcmTabNext},
      {mcTCFToggleLock, L"actTCFToggleLock", L"Toggle lock", L"", L"", FS, PF | OF, qziLock, OnPane, pcmTabToggleLock},
      {mcTCFAllUnlocked, L"actTCFAllUnlocked", L"Unlock all tabs", L"", L"", FS, PF | OF, qziUnlock, OnPane,
       pcmTabUnlockAll},
      // Pane widths
      {mc20_80, L"act20_80", L"Arrange panes 20-80", L"", L"", B, A, qziPanesLeftNarrow, ArrangePanes, 20},
      {mc30_70, L"act30_70", L"Arrange panes 30-70", L"", L"", B, A, qziPanesLeftNarrow, ArrangePanes, 30},
      {mc40_60, L"act40_60", L"Arrange panes 40-60", L"", L"", B, A, qziPanesLeftNarrow, ArrangePanes, 40},
      {mc50_50, L"act50_50", L"Arrange panes 50-50", L"", L"", B, A, qziPanesEqual, ArrangePanes, 50},
      {mc60_40, L"act60_40", L"Arrange panes 60-40", L"", L"", B, A, qziPanesRightNarrow, ArrangePanes, 60},
      {mc70_30, L"act70_30", L"Arrange panes 70-30", L"", L"", B, A, qziPanesRightNarrow, ArrangePanes, 70},
      {mc80_20, L"act80_20", L"Arrange panes 80-20", L"", L"", B, A, qziPanesRightNarrow, ArrangePanes, 80},
      {mcEqualizeBothPanels, L"actEqualizeBothPanels", L"Equalize both panes", L"", L"", B, A, qziPanesEqual,
       [](TMainActions& Act, const TMainActionDef&) { Act.EqualizePanes(); }},
      {mcMaximizeLeft, L"actMaximizeLeft", L"Maximize left pane", L"", L"", B, A, qziMaximizeLeft,
       [](TMainActions& Act, const TMainActionDef&) { Act.MaximizeLeft(); }},
      {mcMaximizeRight, L"actMaximizeRight", L"Maximize right pane", L"", L"", B, A, qziMaximizeRight,
       [](TMainActions& Act, const TMainActionDef&) { Act.MaximizeRight(); }},
      // The L and R variants of an action show the picture of the action they belong to.
  };
  // Fails the build when the table and TMainCommandId disagree in count or order. A new command
  // thus needs its id and its row in matching places.
  static_assert(RowsInIdOrder(Table), "a row is missing or out of the order of TMainCommandId");
  // The array converts to a span of its full length, mcCount rows.
  return Table;
}

// A fixed list of command ids with key codes, built once on the first call. A key is a virtual-key
// code or character, optionally combined with the scCtrl or scAlt flag, as in scCtrl | 'A'.
const std::vector<TFocusShortCut>& FocusFollowingShortCuts() {
  // An id may repeat a key that another entry also uses. VK_BACK appears for mcGoUpDir and for its
  // L and R rows. Entries give a key code, not the text form used in the table's shortcut field.
  static const std::vector<TFocusShortCut> Keys = {
      {mcExitQZ, scAlt | VK_F4},
      {mcGoUpDir, VK_BACK},
      {mcGoUpDirL, VK_BACK},
      {mcGoUpDirR, VK_BACK},
      {mcCutItems, scCtrl | 'X'},
      {mcCopyItems, scCtrl | 'C'},
      {mcPasteItems, scCtrl | 'V'},
      {mcRecycle, VK_DELETE},
      {mcCalcOneDirSize, VK_SPACE},
      {mcFilterSelection, VK_ADD},
      {mcFilterDeselection, VK_SUBTRACT},
      {mcOpenInOppositePaneL, scCtrl | VK_RIGHT},
      {mcOpenInOppositePaneR, scCtrl | VK_LEFT},
      {mcRename, VK_F2},
      {mcEscape, VK_ESCAPE},
      {mcSelAllItems, scCtrl | 'A'},
  };
  // The vector is static and returned by reference, so it stays valid after the call and is the
  // same object on every call.
  return Keys;
}
