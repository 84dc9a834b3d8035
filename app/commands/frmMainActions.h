#pragma once
// The global actions of the main window: one action list (AMGeneralActions) whose actions the
// classic menus, the ribbon, the toolbars, the pane pop-ups and the keyboard all share.
//
// An action works on the focused pane, on a fixed pane (the names ending in L or R) or on both.
// The actions do not know the window nor the pane frames: they see them through two small
// interfaces declared here, TMainActionsHost (which pane is focused, which one is on the other
// side, the window-wide services) and TActionPane (what an action asks of one pane). The main
// window implements both over its frames; the tests implement them with fakes.
//
// A command is one row of the table (MainActionTable, frmMainActionTable.cpp): its id, name,
// caption, keys, target, enabling rule, picture and the work it does. The list is built from the
// rows and every action runs its own row; nothing else names the command to wire it. The work is
// either a handler of these actions (it sees the panes through the host) or, for work that needs
// the real window (tools, dialogs, search, favourites), a function of the window's commands
// (TMainCommands), which the host runs; the fake hosts of the tests only record it.
//
//   TMainActions Actions(Form, Host);          // builds the list, owned by Form
//   Actions.Find(mcRefresh)->Execute();
//   Actions.UpdateRibbonForFocusedPane();      // after a focus change
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <map>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/shell/libFileFolderFcts.h"
#include "models/views/frmLVSyncs.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ImgList.h"

// Who an action works on.
enum TActionTarget {
  atFocused,          // F: the focused pane; nothing when there is none
  atFocusedNoSearch,  // F-S: the same, and nothing while it is in search mode
  atLeft,             // L: always the left main pane
  atRight,            // R: always the right main pane
  atBoth,             // both panes, or the window
  atProgram,          // the program (no pane)
};

// When an action is enabled (beyond its own handler's checks): a set of these flags. The first
// three set the action's state at each UpdateRibbonForFocusedPane; the last two keep it disabled,
// checked at every update, while what it needs is not there.
enum TActionEnableRule : unsigned {
  erAlways = 0,
  erPaneFocused = 1,   // exactly when a pane is focused
  erLeftExplore = 2,   // exactly when the left side shows its "Exploration" sheet
  erRightExplore = 4,  // the same for the right side
  erPaneOffers = 8,    // only while the panes offer the row's pane command (its Arg)
  erDispatch = 16,     // only while the pane-to-pane dispatch is in the build
};

// The id of every command of the main window, in the order of the table (the action's name
// without its "Act" prefix).
enum TMainCommandId : int {
  mcShowCtxtMenuDir,
  mcShowPopupLst,
  mcPropDir,
  mcGotoRoot,
  mcGotoRootL,
  mcGotoRootR,
  mcRefresh,
  mcRefreshL,
  mcRefreshR,
  mcRefreshBoth,
  mcShowCtxtItem,
  mcShowPropItem,
  mcGoUpDir,
  mcGoUpDirL,
  mcGoUpDirR,
  mcBackward,
  mcBackwardL,
  mcBackwardR,
  mcForward,
  mcForwardL,
  mcForwardR,
  mcHistory,
  mcHistoryL,
  mcHistoryR,
  mcOpenInOppositePaneL,
  mcOpenInOppositePaneR,
  mcLeftIsRight,
  mcInvertLists,
  mcExecuteShell,
  mcForceInArchive,
  mcEditPath,
  mcCutItems,
  mcCopyItems,
  mcPasteItems,
  mcRecycle,
  mcKill,
  mcSelAllItems,
  mcSelOnlyFiles,
  mcDeselAll,
  mcInvertSel,
  mcRestoreSelection,
  mcFilterSetting,
  mcFilterSelection,
  mcFilterDeselection,
  mcCopyFileName,
  mcCopyFileDir,
  mcCopyFilePath,
  mcCopyFileName83,
  mcCopyFileDir83,
  mcCopyFilePath83,
  mcCopyFileNameList,
  mcCopyFileDirList,
  mcCopyFilePathList,
  mcCopyFileNameList83,
  mcCopyFileDirList83,
  mcCopyFilePathList83,
  mcCopyToOtherList,
  mcMoveToOtherList,
  mcMakeShortcut,
  mcCreateArchive,
  mcUnArchive,
  mcRename,
  mcMakeDir,
  mcCalcDirsSizes,
  mcCalcOneDirSize,
  mcQuickViewOut,
  mcQuickView,
  mcEdit,
  mcSearchForShellItem,
  mcEscape,
  mcDiff,
  mcDiffPaths,
  mcHash,
  mcDupFinder,
  mcPreferences,
  mcNetConnect,
  mcNetDisconnect,
  mcFavoritesManager,
  mcDiskProperties,
  mcCmdLine,
  mcCmdLineAdmin,
  mcNewInstance,
  mcNewInstanceAdmin,
  mcCloseAllListers,
  mcExitQZ,
  mcShowHideAppBar,
  mcShowHideCentreBar,
  mcShowMainTB,
  mcShowLListTB,
  mcShowRListTB,
  mcShowHideFavtab,
  mcSendToTray,
  mcCloseToTray,
  mcShowHideHiddenItems,
  mcSortFolder,
  mcSortWithLogicalOrder,
  mcLVCheckBoxes,
  mcLVRectangleMarquee,
  mcThumbInInfoTip,
  mcLVAutoShowInfotip,
  mcFolderTabBottom,
  mcDisplayAppBarWithBigIcons,
  mcImmersiveTheme,
  mcShowTooltip,
  mcShowHideDrivePane,
  mcShowHideDrivePaneL,
  mcShowHideDrivePaneR,
  mcShowHideTree,
  mcShowHideTreeL,
  mcShowHideTreeR,
  mcShowHideFolderTab,
  mcShowHideFolderTabL,
  mcShowHideFolderTabR,
  mcTCFShowHideTabFolders,
  mcReport,
  mcReportLarge,
  mcIcons,
  mcList,
  mcThumbs,
  mcFlow,
  mcReportL,
  mcReportLargeL,
  mcIconsL,
  mcListL,
  mcThumbsL,
  mcFlowL,
  mcReportR,
  mcReportLargeR,
  mcIconsR,
  mcListR,
  mcThumbsR,
  mcFlowR,
  mcInvertSort,
  mcOpenThisItem,
  mcAddLeftPathToFav,
  mcAddRightPathToFav,
  mcDeleteThisItem,
  mcDeleteAll,
  mcDeleteUnexistingPaths,
  mcTCFNew,
  mcTCFNewBack,
  mcTCFDelete,
  mcTCFDeleteByMenu,
  mcTCFScrollLeft,
  mcTCFScrollRight,
  mcTCFToggleLock,
  mcTCFAllUnlocked,
  mc20_80,
  mc30_70,
  mc40_60,
  mc50_50,
  mc60_40,
  mc70_30,
  mc80_20,
  mcEqualizeBothPanels,
  mcMaximizeLeft,
  mcMaximizeRight,
  mcCount
};

class TMainActions;
class TMainCommands;
struct TMainActionDef;
// The work of a command done by the actions themselves (on the panes, through the host).
using TActionHandler = void (*)(TMainActions& Actions, const TMainActionDef& Row);
// The work of a command done by the window's commands (it needs the real window).
using TWindowWork = void (*)(TMainCommands& Commands);
// One of the two, as the row gives it (a function or a lambda without captures).
struct TActionWork {
  TActionHandler Own = nullptr;
  TWindowWork Window = nullptr;
  constexpr TActionWork() = default;
  template <class Fn>
  constexpr TActionWork(Fn Work) {  // not explicit: a row gives its work plainly
    if constexpr (std::is_convertible_v<Fn, TActionHandler>)
      Own = Work;
    else
      Window = Work;
  }
};

// One row: a command.
struct TMainActionDef {
  TMainCommandId Id;
  const wchar_t* Name;
  const wchar_t* Caption;
  const wchar_t* ShortCut;   // "" for none
  const wchar_t* Secondary;  // "" for none
  TActionTarget Target;
  unsigned Rule;  // TActionEnableRule flags
  int Image;      // its index in the program's image table (uQZImages.h), -1 for none
  TActionWork Work;
  int Arg = 0;  // the handler's argument: a pane command, an operation, a view mode, a percent...
  bool AutoCheck = false;
  int GroupIndex = 0;
};

// Every command of the main window, in the order of the ids (checked when it compiles).
std::span<const TMainActionDef> MainActionTable();
inline const TMainActionDef& MainActionRow(TMainCommandId Id) { return MainActionTable()[static_cast<size_t>(Id)]; }

// What an action asks of one pane (a main pane or a search pane).
enum TPaneCommand {
  pcmCrumbContextPopup,  // the path's context menu at (-1, -1)
  pcmPopupFolderMenu,    // the list's folder menu at the list area's top left
  pcmDirProperties,
  pcmGoToRoot,
  pcmRefresh,  // forced
  pcmItemContextPopup,
  pcmItemProperties,
  pcmGoUp,
  pcmHistoryBack,
  pcmHistoryForward,
  pcmHistoryMenu,  // the history menu below the breadcrumb bar
  pcmExecuteFocused,
  pcmForceInArchive,
  pcmEditPath,
  pcmCut,
  pcmCopy,
  pcmPaste,
  pcmSelectAll,
  pcmSelectFiles,
  pcmDeselectAll,
  pcmInvertSelection,
  pcmRestoreSelection,
  pcmRename,
  pcmCalcAllDirSizes,
  pcmCalcOneDirSize,
  pcmShowInfoTip,
  pcmShowDrivesPane,
  pcmToggleTree,
  pcmToggleFolderTabs,
  pcmTabNew,
  pcmTabNewBack,
  pcmTabClose,
  pcmTabCloseByMenu,
  pcmTabPrevious,
  pcmTabNext,
  pcmTabToggleLock,
  pcmTabUnlockAll,
  pcmFavoritesManager,
  pcmHideAlternativeView,
  pcmShowCoverFlow,  // the cover-flow view as the pane's alternative view
  pcmApplyTheme,     // re-applies the theme to the report tree
};

// Texts of the focused item or the selection (the clipboard actions).
enum TPaneTextKind { ptkName, ptkDir, ptkPath };

struct TPaneFocusedItem {
  bool IsFolder = false;
  bool IsUpDir = false;
  PCIDLIST_ABSOLUTE FullID = nullptr;  // held by the pane
};

// What the focused item allows (the pane's answer; all allowed until a pane says otherwise).
struct TItemCapabilities {
  bool Renamable = true, Movable = true, Copiable = true, Recyclable = true, Deletable = true;
  bool FolderIsDropTarget = true, FolderAcceptsPaste = true;
};

// A column of the pane's report view, for the column-sorting menu.
struct TPaneColumn {
  std::wstring Caption;
  int Index = 0;
};

class TActionPane {
 public:
  virtual ~TActionPane() = default;
  virtual void Run(TPaneCommand Command) = 0;
  virtual bool SearchMode() const = 0;
  virtual bool Visible() const = 0;
  // The pane's folder (held by the pane).
  virtual PCIDLIST_ABSOLUTE FullPIDL() const = 0;
  // ChangePath: browse to a folder, preselecting an item (a full PIDL inside it) when given.
  virtual void BrowseTo(PCIDLIST_ABSOLUTE Folder, PCIDLIST_ABSOLUTE Preselect) = 0;
  // False when the list has no focused item.
  virtual bool FocusedItem(TPaneFocusedItem& Item) = 0;
  virtual bool HasItems() const = 0;
  virtual std::wstring FocusedText(TPaneTextKind Kind, bool Short) = 0;
  // IncludeNonSelectedFocusedIfNoHit, no source object.
  virtual std::vector<std::wstring> SelectedTexts(TPaneTextKind Kind, bool Short) = 0;
  virtual bool ListHasFocus() const = 0;
  virtual bool TreeHasFocus() const = 0;
  // The current list view takes the focus when it can.
  virtual void FocusList() = 0;
  virtual bool TabSetVisible() const = 0;
  // QueryFileOpFromOuterFrame with the pane's own controller as target (recycle, kill), in the
  // background, not part of a series.
  virtual void FileOpOnItself(TOperationBetweenFrames Operation, bool SrcIsParentFolder) = 0;
  virtual TLVViewMode ViewMode() const = 0;
  virtual void SetViewMode(TLVViewMode Mode) = 0;
  // Display switches of the main panes.
  virtual void SetShowSystemAndHidden(bool Value) = 0;
  virtual void SetSortFolders(bool Value) = 0;
  virtual void SetSortWithLogicalOrder(bool Value) = 0;
  virtual void SetTabFolderPositionBottom(bool Bottom) = 0;
  virtual void SetWatchCanRefresh(bool Value) = 0;
  // The breadcrumb path (its drive names the disk of "Disk properties").
  virtual std::wstring CrumbPath() const = 0;
  // What the File menu shows of the pane: its display path and focused item's display name, and
  // whether the path is virtual (no "New item" there).
  virtual std::wstring DisplayPath() const { return CrumbPath(); }
  virtual std::wstring FocusedDisplayName() { return std::wstring(); }
  virtual bool PathIsVirtual() const { return false; }
  // The pane's tree and drive pane are open (the View menu's marks).
  virtual bool TreeOpen() const { return false; }
  virtual bool DrivesPaneOpen() const { return false; }
  virtual TItemCapabilities FocusedItemCapabilities() { return TItemCapabilities(); }
  // The focused item's path names an existing file (the open-with drop-down).
  virtual bool FocusedItemIsExistingFile() { return false; }
  // The visible columns of the report view in column order, the sort column and order, and
  // sorting by a column.
  virtual std::vector<TPaneColumn> VisibleColumns() { return {}; }
  virtual int SortColumn() const { return -1; }
  virtual bool SortAscending() const { return true; }
  virtual void SortByColumn(int Column) { (void)Column; }
  // Listing through the shell or the file system ("Use Shell").
  virtual void EnumTroughShell(bool UseShell, bool Refresh) { (void)UseShell, (void)Refresh; }
  // Whether the pane can run a command at all: an action whose command its pane does not offer
  // stays disabled, so its key goes on to the control that has the focus.
  virtual bool Offers(TPaneCommand Command) const {
    (void)Command;
    return true;
  }
};

struct TFavoriteInfo {
  std::wstring Alias, Hint;
};

// An open viewer process.
struct TViewerInfo {
  std::wstring Title;      // its main form's title
  std::wstring FirstFile;  // the first file of its list
  int Index = 0;
  bool Embedded = false;  // shown in a preview sheet
};

// What the actions need of the main window.
class TMainActionsHost {
 public:
  virtual ~TMainActionsHost() = default;
  // The pane that last gained or lost the focus (search panes included), or null.
  virtual TActionPane* Focused() = 0;
  // Makes the left pane the focused one (GetOppositeFrame's rule when none is).
  virtual void FocusLeftWhenNone() = 0;
  virtual TActionPane* Left() = 0;
  virtual TActionPane* Right() = 0;
  // The pane on the other side of the focused one: that side's search pane while it shows its
  // search sheet (null when that sheet holds none), else its main pane.
  virtual TActionPane* Opposite() = 0;
  // Whether a side shows its "Exploration" sheet.
  virtual bool ExplorationSelected(bool Left) = 0;
  // The pane-to-pane dispatch (QueryOperationBetweenFrames).
  virtual void OperationBetweenFrames(TOperationBetweenFrames Operation, TActionPane* Source, TActionPane* Target,
                                      bool SrcIsParentFolder) = 0;
  // The viewers showing these items close before they are deleted (pcBeforeDelete).
  virtual void BeforeDelete(TActionPane* Pane) = 0;
  virtual void RefreshBoth() = 0;
  // A command whose work the window's commands do (its row's Work.Window).
  virtual void RunWindowWork(const TMainActionDef& Row) = 0;
  // Pane widths (PCLeft, PcRight) and their minimum widths; the left width set, the right follows.
  virtual void PaneWidths(int& Left, int& Right, int& MinLeft, int& MinRight) = 0;
  virtual void SetLeftPaneWidth(int Width) = 0;
  // Toolbars by name ("tbAppBar", "tbCenterActions", "tbMainToolbar", "tbLeft", "tbRight",
  // "tbFavTabs").
  virtual void SetToolbarVisible(const std::wstring& Name, bool Visible) = 0;
  virtual bool ToolbarVisible(const std::wstring& Name) = 0;
  // The favourites list's own Visible flag (kept with the favourites).
  virtual void SetFavoritesVisible(bool Visible) = 0;
  // A message box (ShowTaskMessageBox) with a named message constant and MessageBox flags.
  virtual void ShowMessageConstant(const std::wstring& Constant, UINT Flags) = 0;
  virtual void LauncherBigIcons(bool Big) = 0;
  // Skinned controls hear that the theme changed.
  virtual void ThemeChanged() = 0;
  virtual void Terminate() = 0;
  virtual HWND WindowHandle() = 0;
  // Whether Shift is down now (the keyboard state when the action runs).
  virtual bool ShiftHeld() = 0;
  virtual void Beep(UINT Type) = 0;
  // The collapsed ribbon's flying page: shown now, and closing it.
  virtual bool FlyingRibbonShowing() = 0;
  virtual void CloseFlyingRibbon() = 0;
  // Plain text to the clipboard.
  virtual void SetClipboardText(const std::wstring& Text) = 0;
  // The disk information dialog for a drive letter.
  virtual void ShowDiskInfos(wchar_t Drive) = 0;

  // Favourites (the favourites bar and menu): what there is, a favourite's folder (a new PIDL the
  // caller frees, null when gone), their sort order, and saving them with the launcher bar.
  virtual std::vector<TFavoriteInfo> Favorites() { return {}; }
  virtual PIDLIST_ABSOLUTE FavoritePIDL(int Index) {
    (void)Index;
    return nullptr;
  }
  virtual bool FavoritesSortedAscending() { return true; }
  virtual void SaveFavoritesAndAppBar() {}
  // Whether the window's work of a command, and the pane-to-pane dispatch, are in the build: the
  // actions that would reach nothing stay disabled (and leave their keys to the controls).
  virtual bool WindowWorkAvailable(const TMainActionDef& Row) {
    (void)Row;
    return true;
  }
  virtual bool OperationDispatchAvailable() { return true; }
  // Viewer processes: the open ones, closing all but the embedded ones, bringing one forward.
  virtual std::vector<TViewerInfo> Viewers() { return {}; }
  virtual void CloseViewersButEmbedded() {}
  virtual void ShowViewer(int Index) { (void)Index; }
};

// The keys that follow the focus (set while a pane list has it).
struct TFocusShortCut {
  TMainCommandId Action;
  TShortCut Key;
};
const std::vector<TFocusShortCut>& FocusFollowingShortCuts();

class TMainActions {
 public:
  // The list and its actions are owned by Owner (the main window); Host outlives them.
  TMainActions(TComponent* Owner, TMainActionsHost& Host);
  TMainActions(const TMainActions&) = delete;
  TMainActions& operator=(const TMainActions&) = delete;

  TActionList* AMGeneralActions() const { return FList; }
  TAction* Find(TMainCommandId Id) const;
  TAction* Find(const std::wstring& Name) const;
  // The row of one of the list's actions, or null.
  const TMainActionDef* RowOf(const TBasicAction* Action) const;
  // The 16-pixel action images (one per row of the table).
  TCustomImageList* Images() const { return FImages; }

  // Sets or clears the focus-following keys (clearing sets each to no shortcut).
  void EnableKeyShortcuts();
  void DisableKeyShortcuts();
  // Enables the commands by the focused pane and the sides' sheets.
  void UpdateRibbonForFocusedPane();
  // Enables the item commands by what the pane's focused item allows (on focus, path change and
  // focused-item change).
  void UpdateItemCapabilities(TActionPane* Pane);
  // Runs after UpdateItemCapabilities with the pane given (the command bars show the open-with
  // drop-down of "Open item").
  std::function<void(TActionPane* Pane)> OnItemCapabilities;
  // The check marks of the toggles from the settings and toolbars (at start and after options).
  void SyncToggles();

  // Runs after the enabling (the command bars re-bind their ribbon items to the focused side).
  std::function<void()> OnFocusedPaneUpdate;

  // The list's OnExecute: runs before every action.
  void AMGeneralActionsExecute(TBasicAction* Action, bool& Handled);

  // The launcher bar's request to browse to a folder (OnFolderToBrowse).
  void FolderToBrowse(PCIDLIST_ABSOLUTE Folder, PCIDLIST_ABSOLUTE Preselect);

  // ---- What the rows' handlers use
  TMainActionsHost& Host() const { return FHost; }
  TActionPane* F() const;   // focused or null
  TActionPane* FS() const;  // focused, not in search mode, or null
  // The pane of a row's target (null for both panes and the program, or when there is none).
  TActionPane* PaneFor(TActionTarget Target) const;
  void RunOn(TActionPane* Pane, TPaneCommand Command);
  bool Checked(const TMainActionDef& Row) const;
  // A toggle that is not checked automatically: inverts its mark and answers the new one.
  bool InvertCheck(const TMainActionDef& Row);
  void PaneToPane(TOperationBetweenFrames Operation);
  void DeleteItems(TOperationBetweenFrames Operation);
  void CopyTexts(TPaneTextKind Kind, bool Short, bool List);
  void OpenInOppositePane(bool FromLeft);
  void InvertLists();
  void SetViewModeOf(bool Left, int ModeIndex);
  void GenericViewMode(int ModeIndex);
  // Pane widths: the left share P (20 ... 80) and the computed ones.
  void ArrangePanes(int Percent);
  void EqualizePanes();
  void MaximizeLeft();
  void MaximizeRight();

 private:
  void Build();
  // Runs a row: its own handler, or the window's work guarded by the row's target.
  void Execute(const TMainActionDef& Row);
  // Whether a row's action may be enabled now (what it needs is there).
  bool Available(const TMainActionDef& Row) const;
  void StoreWidthPercent();

  TMainActionsHost& FHost;
  TActionList* FList;
  TCustomImageList* FImages;
  std::vector<TAction*> FById;
  std::map<std::wstring, TAction*> FByName;
  std::map<TMainCommandId, TShortCut> FFocusKeys;
};

// The six view actions of a side in the order Details, Large Report, Icons, List, Thumbnails,
// Thumb Flow (generic names with "L" or "R" appended).
extern const wchar_t* const ViewModeActionNames[6];
// The view action of a mode (0 ... 5 as above) on a side: generic, left or right.
TMainCommandId ViewModeCommand(int ModeIndex, TActionTarget Side);
