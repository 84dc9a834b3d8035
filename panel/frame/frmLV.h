#pragma once
// TFrame2: one file panel. The main window makes two ("Frame21" left, "Frame22" right). The
// panel owns what the user sees in a pane: the list views (through the view manager), the
// breadcrumb bar, the folder-tree pane on the left and the drive pane on the right (both fold to
// a 12-pixel strip with a button), two status bars with the disk gauge, and the FTP log. It
// reaches the items of its folder only through its own controller.
//
// Every change of folder goes through the controller and is followed by UpdateAfterNavigation,
// which brings the rest of the panel in line (breadcrumb bar, drive memory, tree, status bars,
// history, folder watcher). The folder watcher re-reads the folder when it changes outside the
// program, at most once per 500 ms, keeping focus, selection and scroll position; a folder that
// vanished is left for its nearest existing ancestor.
//
// Life: Create → the owner names, parents and wires it → LVInit → ChangePath to the start folder
// → ... → the destructor runs LVClose. Main thread only.
#include <windows.h>
#include <shlobj.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/controller/frmLVControler.h"
#include "models/views/frmLVSyncs.h"
#include "panel/frame/DirectoryWatch.h"
#include "panel/search/frmLVSearchCriteria.h"
#include "panel/coverflow/frmLVAltCoverFlow.h"
#include "panel/navigation/uNavShellHooks.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TQZCrumbBar;
class TfrmPanelDrive2;
class TframeShellTree;
class THistorique;
class TQZHintWindow;
class TGlobalModelRequests;
class TSearchSheet;
class TTabFolder;
class TSpTBXTabSet;
class TSpTBXTabItem;
class TDropComboTarget;
class TDropPIDLSource;
class TPopupMenu;
class TMenuItem;
class TAction;

// What the panel tells its owner through OnPropertyChanged (values are fixed: 0 to 12).
enum TPropertyChanged {
  pcFrame2Focused,
  pcFileOperation,
  pcBeginDrag,
  pcEndDrag,
  pcPathChanged,
  pcQueryQuickView,
  pcBackWard,
  pcForward,
  pcViewStyleWithThumb,
  pcRenamedNode,
  pcBeforeRename,
  pcBeforeDelete,
  pcTabChanged,
};
using TOnPropertyChanged = std::function<void(TObject* Sender, TPropertyChanged PropertyName, bool PropertyValue)>;
using TOnFocusLastFor500ms = std::function<void(TObject* Sender, unsigned FocusIndex)>;
using TOnQuerySearchInFolder = std::function<void(TObject* Sender, TStringList& FolderPaths)>;
using TOnQueryAddToFavorites =
    std::function<void(TObject* Sender, PItemIDList FullPIDL, const std::wstring& DisplayName)>;
using TOnShellNew = std::function<void(TObject* Sender, int ShellNewItemIndex)>;

// Messages the panel posts to itself and receives.
constexpr UINT WM_QZ_PANEL_RENAMEFOCUSED = WM_USER + 555;  // 1579: in-place rename of the focused item
constexpr UINT WM_QZ_PANEL_RECYCLE = WM_USER + 556;        // 1580: recycle the selection
constexpr UINT WM_QZ_PANEL_DELETE = WM_USER + 557;         // 1581: delete the selection
constexpr UINT WM_QZ_PANEL_CREATEITEM = WM_USER + 558;     // 1582: "New" item, LParam its index
// Timers of the side-pane buttons while a drag hovers over them.
constexpr UINT_PTR PanelTreeHoverTimerId = 1;
constexpr UINT_PTR PanelDrivesHoverTimerId = 4;
constexpr UINT PaneButtonHoverMs = 2000;
constexpr UINT WM_QZ_PANEL_DIRCHANGED = WM_USER + 561;   // the folder watcher saw a change
constexpr UINT WM_QZ_PANEL_FREEALTVIEW = WM_USER + 559;  // frees the alternative view that was hidden
// Timers of the panel window.
constexpr UINT_PTR PanelFocusTimerId = 3;    // the focused item rested 500 ms
constexpr UINT_PTR PanelRefreshTimerId = 5;  // a watcher change waits for the end of the throttle

// The minimum time between two refreshes of a panel, in milliseconds.
constexpr DWORD kRefreshThrottleMs = 500;

// The last-write time of a folder as one DOS date-time (date high, time low, local time); -1
// when the path is not an existing folder or is a drive root (whose date cannot be read).
int GetFolderDosDateTime(const std::wstring& Path);
// Used percentage of a volume, 100 when its size is 0; rounded to the nearest integer.
int DiskUsedPercent(std::uint64_t Total, std::uint64_t FreeToCaller);
// The gauge's fill colour for a percentage: green at 0 %, red at 100 %.
COLORREF GaugeColorForPercent(int Percent);

// The panel's tool images (virtImgLstTools): the places the panel's parts name by number, each
// a picture of the program's image table (uQZImages.h).
enum TPanelToolImage {
  ptiSortUp = 1,
  ptiSortDown = 2,
  ptiLock = 5,
  ptiNewTab = 7,
  ptiArrowLeft = 8,
  ptiArrowRight = 9,
  ptiFilter = 10,
  ptiGo = 11,
  ptiCloud = 12,
};
// The table row behind each place of the list, in list order (the places nobody names show the
// up-one-level picture).
const std::vector<int>& PanelToolImages();

// A split view: a pane that folds to a strip holding its button, and opens to OpenedWidth. The
// button shows an arrow towards where the pane folds to (images ptiArrowLeft and ptiArrowRight
// of Images).
class TPanelSplitView : public TPanel {
 public:
  TPanelSplitView(TComponent* AOwner, bool ButtonOnRight);
  std::wstring ClassName() const override { return L"TPanelSplitView"; }
  bool Opened() const { return FOpened; }
  void SetOpened(bool Value);
  int OpenedWidth = 200;
  int CompactWidth = 12;
  TPanel* Button() const { return FButton; }
  // The list the button's arrows come from (the panel's tool images).
  void SetImages(TCustomImageList* Images);
  TPanel* Content() const { return FContent; }
  TNotifyEvent OnOpened, OnClosed;

 private:
  void UpdateArrow();
  bool FOpened = false;
  TPanel* FButton;  // a TSplitViewButton (frmLV.cpp)
  TPanel* FContent;
};

// The used-space gauge of the status bar.
class TDiskGauge : public TCustomControl {
 public:
  explicit TDiskGauge(TComponent* AOwner) : TCustomControl(AOwner) {}
  std::wstring ClassName() const override { return L"TDiskGauge"; }
  int Position = 0, Min = 0, Max = 100;
  // The percentage drawn (the position clamped to the range).
  int Percent() const;
  void SetPosition(int Value);

 protected:
  void Paint() override;
};

class TFrame2 : public TFrame, public ICoverFlowPanel {
 public:
  explicit TFrame2(TComponent* AOwner);
  ~TFrame2() override;
  std::wstring ClassName() const override { return L"TFrame2"; }

  // ---- Components ----------------------------------------------------------------------------
  TPanel* Panelexplor;
  TPanel* pnlCrumbBar;
  TQZCrumbBar* QZCrumbBar1;
  // The panel's tool images (TPanelToolImage), in the skin's colours.
  TCustomImageList* virtImgLstTools = nullptr;
  // The cloud-state pictures (12 pixels at 96 dpi), in state order: 0 on the device, 1 online only,
  // 2 error, 3 always on the device, 4 syncing, 5 warning.
  TCustomImageList* virtImgLstOnlineIcons = nullptr;
  TPanel* pnlListViews;
  TfrmLVSyncsManager* frmLVSyncsManager1;
  TListBox* spTBXlbFTPLog;
  TPanelSplitView* svTree;
  TframeShellTree* frmShellTree1;
  TSplitter* splTree;
  TPanelSplitView* svDrives;
  TfrmPanelDrive2* FrmPanelDrive1;
  TPanel* pnlStatusBars;
  TPanel* SpTBXStatusBar1;
  TPanel* SpTBXStatusBar2;
  TDiskGauge* pbDiskGauge;
  TPanel* stbLbl0;  // folder statistics
  TPanel* stbLbl1;  // free space
  TPanel* stbLbl2;  // selection summary
  TPanel* PanelInfoSizeDir;
  TDirectoryWatch ShellChangeNotifier;

  // ---- State ---------------------------------------------------------------------------------
  TFrmLVControler* MyFrmLVControler = nullptr;
  std::unique_ptr<THistorique> clsHistorique;
  std::wstring FPath, FPathDisplayName;
  int CurrentLastModificationDate = -1;
  bool ChangeInFolder = false;
  bool WatchCanRefresh = true;
  DWORD LastRefreshTime = 0;
  bool PrevClicked = false;
  std::array<std::wstring, 26> DriveMemory;
  wchar_t Lecteur = 0;
  std::unique_ptr<TStringList> SavSelectionBeforeOperation;
  int columntosort = 0;
  bool SortOrderAsc = true;
  std::uint8_t FormatSizeSetting = 0;
  bool DirIsFiltered = false;
  TNotifyEvent DirIsFilteredButtonClick;
  bool DragDropFromThisApp = false;
  // Set by a host before LVInit: the drop targets are registered at the first idle (IdleCommands),
  // after the window has painted, not by LVInit.
  bool DropTargetsOnIdle = false;
  bool DragOver = false;
  bool IgnoreKeyboardPressWhenFocusChanges = false;
  bool ListviewIsScrolling = false;
  TPIDL TmpPIDL;

  // ---- Events --------------------------------------------------------------------------------
  TOnPropertyChanged OnPropertyChanged;
  void SetOnPropertyChanged(TOnPropertyChanged Value) { OnPropertyChanged = std::move(Value); }
  TOnFocusLastFor500ms OnFocusLastFor500ms;
  TNotifyEvent OnQueryFocusedItemChanged;
  TNotifyEvent OnQueryMoreDiskInfos;
  TNotifyEvent OnQueryFavoritesShow;
  TOnQuerySearchInFolder OnQuerySearch;

  // ---- Life ----------------------------------------------------------------------------------
  void LVInit();
  void LVClose();
  void FrameEnter();
  void FrameExit();
  void FrameResize();
  void OnIdle(TObject* Sender, bool& Done);
  // The interface text scale changed (percent of the normal size): pictures, bars and pane
  // widths follow it.
  void ApplyTextScale(int OldScalePercent, int NewScalePercent);
  // The interface language changed: the texts the panel makes itself are made again.
  void DKLCLanguageChanged();

  // ---- Navigation ----------------------------------------------------------------------------
  void ChangePath(const std::wstring& PathToBrowse);
  void ChangePath(PItemIDList PIDLToBrowse, PItemIDList PreselectID);
  void ChangePath(std::uint8_t IDL);
  void GoUpDir();
  void ExecuteFocusedItem();
  void tbToolRootClick(TObject* Sender);
  void tbHistPrevClick(TObject* Sender);
  void tbHistNextClick(TObject* Sender);
  // The history drop-downs: a jump to the back/forward entry Tag (its path Path), and a browse to
  // a visited folder (which extends the history).
  void PrevClick(const std::wstring& Path, int Tag);
  void PopUpHistoryClick(const std::wstring& Path);
  void UpdateAfterNavigation();
  void DriveButtonClick(PItemIDList aPIDL);
  void QZCrumbBar1NewPath(const std::wstring& NewPath, PItemIDList NewPIDL);
  void TreeNodeSelect(PItemIDList aPIDL);

  // ---- Refresh -------------------------------------------------------------------------------
  void tbToolRefreshClick(TObject* Sender, bool ForceRefresh);
  void RefreshListIfChangeInFolder();
  void ShellChangeNotifier1Change();
  bool SaveCurrentSelection(TObject* Sender);
  void RestoreSelection(TObject* Sender);
  void DeselectAll(TObject* Sender);
  bool IsRefreshing() const { return FIsRefreshing; }
  void SetIsRefreshing(bool Value);
  bool ReturnIsPathVirtual() const;
  // Lists through the shell's namespaces where possible; with Refresh the folder is re-read.
  void EnumTroughShell(bool UseShell, bool Refresh);
  // Drives were added or removed: Computer is re-read when shown, the drive bar repopulated.
  void UpdateVolumeList();
  PItemIDList FullPIDL() const;
  bool ShowSystemAndHidden() const { return FShowSystemAndHidden; }
  void SetShowSystemAndHidden(bool Value);
  TLVViewMode ViewMode() const { return frmLVSyncsManager1->ViewMode(); }
  void SetViewMode(TLVViewMode Value);
  // Lays the list out again in its view mode (its columns changed).
  void ReapplyViewMode();

  // ---- Settings kept across runs ------------------------------------------------------------
  // The pane's folder (as PIDL text), view mode, sort and tree pane into P, and back.
  void StorePaneSettings(TPaneSettings& P, std::wstring& FolderPIDLText);
  void ApplyPaneSettings(const TPaneSettings& P, const std::wstring& FolderPIDLText);

  // ---- Side panes, status and hints ----------------------------------------------------------
  void spShellTreeClick(TObject* Sender);
  void spShellDrivesClick(TObject* Sender);
  void ShowDrivesPane();
  void HideDrivesPane();
  void PanelPlusClick();
  void UpdateDiskGauge();
  void UpdateFolderStats();
  void SetAppHintToSelectionState();
  void UpdateCrumbBarHint();
  void UpdateStatusBarsHeight();
  // Widths and texts of the status labels for the room the bar has.
  void FitStatusTexts();
  void DisplayItemInfoTip(int ItemIndex, bool AtCursorPos);
  void HideInfoTip();
  // The info tip's picture: Item's thumbnail (none for null), and a thumbnail that arrived later.
  void ShowInfoTipThumbnail(PFSItem Item);
  // The cloud state of an item, drawn over its cell once the cell is painted.
  void PaintCloudState(int ItemIndex, TCanvas& Canvas, RECT CellRect, int ColumnIndex);
  void InfoTipThumbnailArrived(PFSItem Item);
  // Computes the size of the focused folder, or of all folders of the list.
  void CalcDirSize(bool AllFolders);
  void PanelInfoSizeDirExit();

  // The info tip shared by all panels (made on first use, owned by the application); null when
  // none was made yet.
  static TQZHintWindow* InfoTip();

  // Seams for tests: the disk-space query of UpdateDiskGauge (default GetDiskFreeSpaceExW).
  std::function<bool(const std::wstring& Root, std::uint64_t& FreeToCaller, std::uint64_t& Total)> DiskSpace;

  // ---- Folder tabs (frmLVTabs.cpp) ---------------------------------------------------------
  TPanel* SpTBXPnlTabFolder = nullptr;              // the tab bar: new-tab button and tab set
  class TSpTBXButton* SpTBXSpeedButton1 = nullptr;  // new tab
  TSpTBXTabSet* TCFolderTabs = nullptr;
  TPopupMenu* puTabFolder = nullptr;
  std::unique_ptr<TTabFolder> TabFolder;
  void NewPageClick(TObject* Sender);
  void NewPageBackGroundClick(TObject* Sender);
  void sbNewTabClick(TObject* Sender);
  void ToggleLockPageClick(TObject* Sender);
  // Sender: the tab item to close, or nullptr for the tab under the tab menu.
  void CloseThisPageClick(TObject* Sender);
  void CloseAllUnlockedPageClick(TObject* Sender);
  void ShowHideTabFoldersClick(TObject* Sender);
  void TCFScrollLeftExecute(TObject* Sender);
  void TCFScrollRightExecute(TObject* Sender);
  void SetTabFolderPosition(int Value);  // a TSpTBXTabPosition
  void SaveTabFolderToIni();
  void StoreFolderInTab(int TabIndex, bool CreateNewTab, bool Background);
  void RestoreFolderFromTab(int TabIndex);
  void TCFolderTabsActiveTabChange(TObject* Sender, int TabIndex);
  // "TabFolder" and the last character of the panel's name.
  std::wstring TabFolderSection() const;
  // Seam for tests: the question before a locked tab is closed (default: the remembered task
  // message); True closes it.
  std::function<bool()> ConfirmRemoveLockedTab;
  // Seam for tests: the message shown when the last tab would be closed.
  std::function<void()> ShowLastTabMessage;

  // ---- List commands (frmLVCommands.cpp) -----------------------------------------------------
  int iIndexOnWichMouseWasPressed = -1;
  bool bMouseHasMoved = false;
  bool SelectionStateOfRClicked = false;
  POINT DragPoint{-1, -1};
  bool InitializedByLeftButton = false;
  bool ContextInvokedThroughKeyboard = false;
  bool FContextMenuReturnsForParentFolder = false;
  bool FViewStyleWithThumb = false;
  bool bSortFolders = true;
  bool bSortWithLogicalOrder = true;
  bool ShowGridLines = false;
  TPIDL FPIDLToBrowseOnIdle;
  TPIDL FCrumbMenuPIDL;  // the folder whose breadcrumb menu is open
  TPopupMenu* PopupCtxtNonFS = nullptr;
  TOnQueryAddToFavorites OnQueryAddToFavorites;
  TNotifyEvent OnQueryHashVT;
  TOnShellNew OnQueryShellNew;
  void SelectAll(TObject* Sender, bool WithFolders);
  void Inverserlaselection(TObject* Sender);
  void SelectByFilter(TObject* Sender);
  void DeSelectByFilter(TObject* Sender);
  void ResetFilter(TFilterAttributes FilterRec);
  void ResetSelFilter(TFilterAttributes FilterRec);
  void SortList(int ColumnIndex, bool Ascending, bool ApplyImmediately);
  void SortListItems(int Column);
  void SetbSortFolders(bool Value);
  void SetbSortWithLogicalOrder(bool Value);
  void SetShowGridLines(bool Value);
  void tbClipCutFileClick(TObject* Sender);
  void tbClipCopyFileClick(TObject* Sender);
  void tbClipPasteFileClick(TObject* Sender);
  std::unique_ptr<TStringList> ReturnFileSelectedArray(bool bFullPath, bool AllowPartial, bool FocusedFileOnly);
  void ShowDirProperties(TObject* Sender);
  void proprietesFocusedClick(TObject* Sender);
  void EditCrumb(TObject* Sender);
  void RenameFocused();
  PFSItem FocusedItem();
  void GetFocusedItemCapabilities(bool& Renamable, bool& Movable, bool& Copiable, bool& Recyclable, bool& Deletable,
                                  bool& ParentIsTarget, bool& ParentIsPastable);
  std::wstring QueryFocusedFilePath(bool HeightThree);
  std::wstring QueryFocusedFileName(bool HeightThree);
  std::wstring QueryFocusedFileDir(bool HeightThree);
  // The caller owns the lists.
  std::unique_ptr<TStringList> QuerySelectedFilePathList(bool HeightThree, bool IncludeNonSelectedFocusedIfNoHit,
                                                         bool AddSrcObject);
  std::unique_ptr<TStringList> QuerySelectedFileNameList(bool HeightThree, bool IncludeNonSelectedFocusedIfNoHit);
  std::unique_ptr<TStringList> QuerySelectedFileDirList(bool HeightThree, bool IncludeNonSelectedFocusedIfNoHit);
  bool CheckIfVolumeSupportsHeightThree(const std::wstring& aPath, bool bShowAlert);
  // A request of this pane: its selection, the dialog's events of this pane, and this pane
  // refreshed when the run has ended. The caller adds the target and the options.
  TOperationRequest OperationRequest(TOperationBetweenFrames Kind);
  // Runs Request from this pane (towards TargetPane's location when one is given).
  bool QueryFileOp(TOperationRequest Request, TFrmLVControler* TargetPane = nullptr);
  // The end notice of an operation that touched this pane's folder: the list is read again at
  // once (or at the end of the refresh throttle), whether or not the folder watcher saw it.
  void OperationEnded();
  void ForceInArchive();
  bool UnArchiveSelected(PItemIDList FullPIDLCible, bool BackGround, bool PartOfSerie);
  bool UnArchiveSelected(PItemIDList FullPIDLCible, const TStringList& ArrOfItems, bool BackGround, bool PartOfSerie);
  bool DoArchiveSelected(PItemIDList FullPIDLCible, bool BackGround, bool PartOfSerie, bool SrcIsParentFolder);
  bool DoArchiveSelected(PItemIDList FullPIDLCible, const TStringList& ArrOfItems, bool BackGround, bool PartOfSerie);
  void DisplayFocusedItemCtxtPopup(POINT AtPos);
  void OnLVContextPopup(int ItemIndex, POINT MousePos);
  void ContextPopup(bool InvokedThroughKeyboard, bool ForParentFolder);
  // A command returned by a shell context menu (the table of the menu manager's results).
  void OnShellCtxtMenuReturned(int Command, const std::wstring& Caption);
  void QZCrumbContextPopup(TObject* Sender, POINT MousePos, bool& Handled);
  void OnQueryEdited(int ItemIndex, std::wstring& NewLabelValue);
  // Closes the list's rename box; when it was open, the window's shortcuts come back (every way
  // out of a rename gives them back, not only Esc).
  void EndListRename();
  // The file-operation callbacks given to the operation dialog.
  void FileOpCreated(TObject* Sender);
  void FileOpLaunched(TObject* Sender);
  void FileOpDestroyed(TObject* Sender);
  // The folder menu (the report header's popup, frmLVFolderMenu.cpp) and the report columns.
  TPopupMenu* PopupFolder = nullptr;
  TMenuItem *Trier1 = nullptr, *Affichage1 = nullptr, *Nouveau1 = nullptr, *Nouveau2 = nullptr, *PasteL1 = nullptr,
            *Actualiser1 = nullptr, *Proprietes1 = nullptr;
  void PopupFolderPopup();
  void MenuSort(TObject* Sender);
  // Fills a submenu with the new-item types; a click raises OnQueryShellNew with the entry's tag.
  void AddNewFiles(TMenuItem* MenuItem);
  void SetDefaultColumnSize(int ColumnIndex, int Size);
  int GetDefaultColumnSize(int ColumnIndex);
  void SetColumnOrdering(int ColumnIndex, int Order);
  std::wstring GetColumnOrderAsString();
  // Seam for tests: shows a context menu (default: the controller's); its result.
  std::function<int(POINT ScreenPos, bool ForParentFolder)> ShowContextMenu;

  // ---- Drag and drop (frmLVDrop.cpp) ---------------------------------------------------------
  std::unique_ptr<TDropComboTarget> DropFileTarget1, DropEditPathTarget, TreeSpbDropPIDLTarget, DrivesSpbDropPIDLTarget,
      TabFolderDropPIDLTarget;
  std::unique_ptr<TDropPIDLSource> DropFileSource1;
  // Items (absolute PIDLs, the caller's) into TargetPIDL (freed here) with the operation of a
  // drop effect.
  void DropItemsOnFolder(PItemIDList TargetPIDL, const TIDListArray& Items, int Effect);
  // Data without shell items (URL, streams) saved into TargetPIDL (freed here).
  void DropDataOnFolder(IDataObject* Data, PItemIDList TargetPIDL);
  void DropFileSource1Drop(TObject* Sender, int DragType, bool& ContinueDrop);
  // Registers every drop target again whose control got a new window.
  void ReRegisterDropTargets();

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
  // The folder watch tells this window (made with the main window's parts, after LVInit).
  void CreateWnd() override;
  // ---- Search sheet (frmLVSearch.cpp) --------------------------------------------------------
  TBaseFrmLVModel* FModelOfLastNavigation = nullptr;
  std::wstring FFreeSpaceText,
      FFreeSpaceShortText;  // the free space, with and without byte counts  // its columns are the ones laid out
  TSearchSheet* pnlSearch = nullptr;  // made by the first SearchShow; owned by the frame
  // Tells the panel when the interface language changes (owned by the frame).
  class TDKLanguageController* DKLanguageController1 = nullptr;
  bool FSearchMode = false;
  TNotifyEvent OnSearchQuit;
  TSearchOpenFolderEvent OnSearchQueryOpenFolder;
  std::wstring LastValidSearchExpression;
  bool LastValidSearchWholeWord = false, LastValidSearchCaseSensitive = false, LastValidSearchHexa = false;
  void SearchShow(TStringList* ItemMasks, TStringList* BaseDir, TSearchLiteSetting slLite);
  // The owner's way back from search mode (after OnSearchQuit): the normal panel on Folder.
  void SearchHide(const std::wstring& Folder);
  // True while the panel is in search mode and its engine is busy (SearchBusy, when set, answers
  // instead: a seam for tests).
  bool SearchModeSearching() const;
  std::function<bool()> SearchBusy;
  void btnSearchClick(TObject* Sender);
  void btnAdvSearchClick();
  void LaunchSearch();
  void AbortSearch();
  void QuitSearch();
  void SearchBeginEvent(TObject* Sender);
  void SearchFinishEvent(TObject* Sender);
  void SearchFolderChangeEvent(TObject* Sender, const std::wstring& Folder, TFolderIgnore& IgnoreFolder);

  // ---- Alternative view (frmLVDock.cpp) ----------------------------------------------------
  // The dock above the list that holds a second view of its items (the cover flow), with the
  // splitter below it; hidden while no view is docked.
  TPanel* dckpnlAltView = nullptr;
  TSplitter* SpTBXSplitter1 = nullptr;
  // The owner's command that turns the alternative view off (the "Details" view command); when
  // set, the dock's close request runs it instead of hiding the view itself.
  TAction* DetailsAction = nullptr;
  // Docks AltObject (the panel owns it from now on) and makes it the view the models feed; a
  // view already docked is hidden first. Null does nothing.
  void ShowAlternativeView(TfrmLVAlterBase* AltObject);
  // Hides the docked view; it is freed later, from the message loop, never inside the call
  // chain that asked to hide it.
  void HideAlternativeView();
  // The view's close request.
  void dckpnlAltViewClose();
  TfrmLVAlterBase* AlternativeFrmLV() const { return FAlternativeFrmLV; }
  // The cover flow's items and thumbnails, from the panel's list.
  PFSItem CoverFlowItem(int Index) override;
  void CoverFlowGenerateThumbnail(int Index) override;

 private:
  void CreateTabBar();
  void InitTabs();
  void UpdateTabAfterNavigation();
  // Idle work of the commands: drop targets re-registered on new windows, a link's target browsed.
  void IdleCommands();
  void WireListCommands();
  void CreateFolderMenu();
  bool CommandsWndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result);
  void ListCommandKeyDown(WORD& Key, TShiftState Shift);
  void ListCommandFocusChanged(int OldIndex, int NewIndex);
  void ListMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void ListMouseMove(TShiftState Shift, int X, int Y);
  void InitDropTargets();
  void CloseDropTargets();
  void PaneButtonDragOver(bool Tree, int& Effect);
  void PaneButtonLeave(bool Tree);
  void FreeAlternativeViews();
  TfrmLVAlterBase* FAlternativeFrmLV = nullptr;
  TfrmLVAlterBase* TmpAltViewToFree = nullptr;
  void WireViews();
  void ListKeyDown(WORD& Key, TShiftState Shift);
  void ListItemOpened(int ItemIndex);
  void ListFocusChanged(int NewIndex);
  void TreePaneOpened();
  void DrivesPaneOpened();
  void ArmRefreshTimer();
  bool FocusList();
  bool FIsRefreshing = false;
  bool FShowSystemAndHidden = false;
  bool FClosed = false;
  bool FSizeBoxShowing = false;
  // The shell context menu of the tree and drive bar, through the program's menu manager.
  std::unique_ptr<TNavContextMenu> FNavMenu;
};
