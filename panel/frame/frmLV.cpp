// The panel frame: construction, initialisation, closing, window messages and idle work.
// Navigation and refresh are in frmLVNav.cpp, side panes, status bars and info tips in
// frmLVStatus.cpp.
#include "panel/frame/frmLV.h"

#include <algorithm>

#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/common/StartupPhases.h"
#include "foundation/ui/DKLangController.h"
#include "foundation/ui/QZHintWindow.h"
#include "foundation/ui/uQZImages.h"
#include "models/list/uGlobalModelRequests.h"
#include "models/shellcmds/uShellCtxtMenuManager.h"
#include "panel/navigation/QZCrumbBar.h"
#include "panel/navigation/clsQZHistorique.h"
#include "panel/frame/clsQZTabFolder.h"
#include "panel/search/frmSearchFSLink.h"
#include "panel/navigation/frmShellTree.h"
#include "panel/navigation/uFramePanelDrives.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/dragdrop/DropPIDLSource.h"
#include "platform/ui/ControlMakers.h"

namespace {
// The request side of every panel's models: one for the process, living as long as it.
TGlobalModelRequests& PanelRequests() {
  // Made on first use and never deleted, so it stays valid however late a panel uses it during
  // shutdown.
  static auto* R = new TGlobalModelRequests();
  return *R;
}

// The frame's panels are owned by the frame, whatever their parent, and show no caption.
TPanel* NewFramePanel(TComponent* Owner, TWinControl* Parent, TAlign Align, int Size = 0) {
  TPanel* P = NewPanel(Parent, nullptr, Align, Size, Owner);
  P->SetShowCaption(false);
  return P;
}

TPanel* NewStatusLabel(TComponent* Owner, TWinControl* Parent, TAlign Align, int Width) {
  // A status label shows its caption left-aligned in bold, inside a lowered bevel, with hints on.
  auto* P = NewFramePanel(Owner, Parent, Align, Width);
  P->SetShowCaption(true);
  P->SetAlignment(taLeftJustify);
  P->SetBevelOuter(bvLowered);
  P->Font().SetStyle(fsBold);
  P->SetShowHint(true);
  return P;
}
// The shell context menu of one location, shown by the program's menu manager (through the
// 64-bit helper when the setting asks for it); waits for the manager's answer.
class TPanelNavMenu : public TNavContextMenu {
 public:
  explicit TPanelNavMenu(std::function<void()> ShellCommandRan) : FShellCommandRan(std::move(ShellCommandRan)) {}
  // Up to three captions of the program's own go to the manager, and any missing one is empty. The
  // menu is shown, and messages are pumped until the manager's callback fires. Done and Result are
  // captured by reference, which holds because the loop does not exit before the callback.
  int Popup(HWND Owner, PItemIDList FullPIDL, const std::vector<std::wstring>& OwnCaptions, POINT ScreenPos) override {
    TShellCtxtMenuManager* M = GetShellCtxtMenuManager(nullptr, Owner);
    M->Use64bitsStub = GlobalSettings::General::Use64bitsContextMenu;
    M->Clear();
    M->StringToAdd0 = OwnCaptions.size() > 0 ? OwnCaptions[0] : std::wstring();
    M->StringToAdd1 = OwnCaptions.size() > 1 ? OwnCaptions[1] : std::wstring();
    M->StringToAdd2 = OwnCaptions.size() > 2 ? OwnCaptions[2] : std::wstring();
    M->AddFullPidl(FullPIDL);
    bool Done = false;
    int Result = QZCtxMenuNone;
    M->OnShellCtxtMenuReturned = [&Done, &Result, M](TObject*) {
      Result = M->LastResult();
      Done = true;
    };
    M->ShowMenu(ScreenPos.x, ScreenPos.y);
    while (!Done) Application.HandleMessage();
    // Cleared before returning, so the manager keeps no callback that refers to this call's
    // locals.
    M->OnShellCtxtMenuReturned = nullptr;
    // The notice that a shell command ran is given only for results from 1 to 0x6FFF; the raw
    // result is returned either way.
    if (Result >= 1 && Result <= 0x6FFF && FShellCommandRan) FShellCommandRan();
    return Result;
  }

 private:
  std::function<void()> FShellCommandRan;
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// Split view

const std::vector<int>& PanelToolImages() {
  // A picture's position in this list is its index in the panel's tool images: qziLock at 5
  // matches TabLockImageIndex, and qziSortUp and qziSortDown at 1 and 2 match the sort images the
  // controller is given.
  static const std::vector<int> Images = {
      qziParentFolder, qziSortUp,       qziSortDown,      qziParentFolder,   qziParentFolder, qziLock, qziParentFolder,
      qziNewTab,       qziPaneOpenLeft, qziPaneOpenRight, qziFilterSettings, qziGo,           qziCloud};
  return Images;
}

// The split view's button: a strip that shows one picture of its list, centred (the strip may be
// narrower than the picture's box: the drawing sits in its middle).
class TSplitViewButton : public TPanel {
 public:
  using TPanel::TPanel;
  std::wstring ClassName() const override { return L"TSplitViewButton"; }
  TCustomImageList* Images = nullptr;
  int ImageIndex = -1;

 protected:
  void Paint() override {
    TPanel::Paint();
    if (!Images || ImageIndex < 0) return;
    RECT R = ClientRect();
    // Centring can give a negative offset: a strip 10 pixels wide with a 16-pixel picture draws it
    // at x = -3, so it overhangs both edges equally.
    Images->Draw(Canvas(), (R.right - R.left - Images->Width()) / 2, (R.bottom - R.top - Images->Height()) / 2,
                 ImageIndex, Enabled());
  }
};

TPanelSplitView::TPanelSplitView(TComponent* AOwner, bool ButtonOnRight) : TPanel(AOwner) {
  SetBevelOuter(bvNone);
  SetShowCaption(false);
  auto* Button = new TSplitViewButton(this);
  FButton = Button;
  FButton->SetParent(this);
  FButton->SetWidth(CompactWidth);
  FButton->SetAlign(ButtonOnRight ? alRight : alLeft);
  FButton->SetShowCaption(false);
  FButton->SetShowHint(true);
  FContent = new TPanel(this);
  FContent->SetParent(this);
  FContent->SetBevelOuter(bvNone);
  FContent->SetShowCaption(false);
  FContent->SetAlign(alClient);
  // The pane starts closed: only the button shows, and the panel's width is the compact width.
  FContent->SetVisible(false);
  // Most panes never open: their content's windows are made when they first do.
  FContent->SetHandleWhenShown(true);
  SetWidth(CompactWidth);
  UpdateArrow();
}

void TPanelSplitView::SetImages(TCustomImageList* Images) {
  static_cast<TSplitViewButton*>(FButton)->Images = Images;
  FButton->Invalidate();
}

void TPanelSplitView::UpdateArrow() {
  // The arrow points where the pane folds to: a button on the right folds the pane leftwards
  // when open.
  const bool Right = FButton->Align() == alRight;
  // Traced: a button on the right with the pane open, or on the left with it closed, shows the
  // left arrow; the other two cases show the right arrow.
  static_cast<TSplitViewButton*>(FButton)->ImageIndex = (Right == FOpened) ? ptiArrowLeft : ptiArrowRight;
  FButton->Invalidate();
}

void TPanelSplitView::SetOpened(bool Value) {
  // Setting the current state again does nothing, so OnOpened and OnClosed fire only on a real
  // change.
  if (Value == FOpened) return;
  FOpened = Value;
  if (Value) {
    FContent->SetVisible(true);
    SetWidth(OpenedWidth);
    UpdateArrow();
    if (OnOpened) OnOpened(this);
  } else {
    // The width the user gave the open pane is kept for the next opening; a width at or below the
    // compact width is never stored.
    if (Width() > CompactWidth) OpenedWidth = Width();
    FContent->SetVisible(false);
    SetWidth(CompactWidth);
    UpdateArrow();
    if (OnClosed) OnClosed(this);
  }
}

// ---------------------------------------------------------------------------------------------
// Frame

TFrame2::TFrame2(TComponent* AOwner) : TFrame(AOwner) {
  SetWidth(500);
  SetHeight(400);
  Panelexplor = NewFramePanel(this, this, alClient);
  // The status area is 44 pixels high and holds two bars of 22, one docked at its top and one at
  // its bottom.
  pnlStatusBars = NewFramePanel(this, this, alBottom, 44);
  SpTBXStatusBar2 = NewFramePanel(this, pnlStatusBars, alBottom, 22);
  SpTBXStatusBar1 = NewFramePanel(this, pnlStatusBars, alTop, 22);
  pbDiskGauge = new TDiskGauge(this);
  pbDiskGauge->SetParent(SpTBXStatusBar1);
  pbDiskGauge->SetWidth(80);
  pbDiskGauge->SetAlign(alRight);
  pbDiskGauge->SetShowHint(true);
  pbDiskGauge->OnClick = [this](TObject*) {
    if (OnQueryMoreDiskInfos) OnQueryMoreDiskInfos(this);
  };
  stbLbl0 = NewStatusLabel(this, SpTBXStatusBar1, alLeft, 300);
  stbLbl1 = NewStatusLabel(this, SpTBXStatusBar1, alClient, 0);
  stbLbl2 = NewStatusLabel(this, SpTBXStatusBar2, alClient, 0);
  StartupPhase(L"  pane: panels, status bars, gauge");

  virtImgLstTools = new TQZProgramImages(this, 16, PanelToolImages());
  // The tool images are 16 pixels at 100%, scaled to the screen's percentage; the cloud images
  // below use the same scaling from a base of 12.
  static_cast<TQZProgramImages*>(virtImgLstTools)->SetScalePercent(QZImageScreenPercent());
  // The cloud states: available online, on the device, always on it, syncing, error, warning.
  virtImgLstOnlineIcons = new TQZProgramImages(
      this, 12, {qziCloudOnDevice, qziCloud, qziCloudError, qziCloudAlwaysOnDevice, qziSynchronize, qziCloudWarning});
  static_cast<TQZProgramImages*>(virtImgLstOnlineIcons)->SetScalePercent(QZImageScreenPercent());
  pnlCrumbBar = NewFramePanel(this, Panelexplor, alTop, 26);
  QZCrumbBar1 = new TQZCrumbBar(this);
  QZCrumbBar1->SetParent(pnlCrumbBar);
  QZCrumbBar1->SetAlign(alClient);
  QZCrumbBar1->PopupIsLikeMenu = true;
  QZCrumbBar1->PopupIsPIDLEnum = true;
  QZCrumbBar1->PopupMaxHeight = 0;
  QZCrumbBar1->PopupMaxWidth = 0;
  QZCrumbBar1->SetFilteredButtonImage(virtImgLstTools, ptiFilter);
  QZCrumbBar1->SetFilteredButtonHint(GetLangConstant(L"frmLVCrumbFilterHint"));
  // The list takes the focus before the client hears about the filter button.
  QZCrumbBar1->OnFilteredClick = [this](TObject*) {
    FocusList();
    if (DirIsFilteredButtonClick) DirIsFilteredButtonClick(this);
  };
  QZCrumbBar1->GoButton()->Images = virtImgLstTools;
  QZCrumbBar1->GoButton()->ImageIndex = ptiGo;
  QZCrumbBar1->GoButton()->SetCaption(std::wstring());
  QZCrumbBar1->OnNewPath = [this](const std::wstring& P, PItemIDList I) { QZCrumbBar1NewPath(P, I); };
  // While the path is being edited the frame reports itself as not focused, and it reports focus
  // again once editing ends.
  QZCrumbBar1->OnBeginEdit = [this](TObject*) {
    FocusList();
    if (OnPropertyChanged) OnPropertyChanged(this, pcFrame2Focused, false);
  };
  QZCrumbBar1->OnEndEdit = [this](TObject*) {
    if (OnPropertyChanged) OnPropertyChanged(this, pcFrame2Focused, true);
    FocusList();
  };

  DKLanguageController1 = new TDKLanguageController(this);
  DKLanguageController1->OnLanguageChanged = [this](TObject*) { DKLCLanguageChanged(); };
  StartupPhase(L"  pane: crumb bar");
  // The tree pane docks left with its button on the right, so it folds leftwards; the drive pane
  // below mirrors it.
  svTree = new TPanelSplitView(this, true);
  svTree->SetParent(Panelexplor);
  svTree->SetAlign(alLeft);
  svTree->OpenedWidth = 200;
  svTree->SetImages(virtImgLstTools);
  svTree->Button()->SetHint(
      L"Display or hide a \"tree\" view of all drives, some virtual folders, your favorites and system folders");
  svTree->Button()->OnClick = [this](TObject* S) { spShellTreeClick(S); };
  frmShellTree1 = new TframeShellTree(this);
  frmShellTree1->SetParent(svTree->Content());
  frmShellTree1->SetAlign(alClient);
  StartupPhase(L"  pane: tree");
  splTree = new TSplitter(this);
  splTree->SetParent(Panelexplor);
  splTree->SetWidth(3);
  splTree->SetAlign(alLeft);
  splTree->MinSize = 75;
  // The splitter stays hidden while the tree is closed; the close handler hides it again.
  splTree->SetVisible(false);
  splTree->SetHandleWhenShown(true);
  // Dragging the splitter updates the remembered width, so the pane reopens at the size the user
  // chose.
  splTree->OnMoved = [this](TObject*) { svTree->OpenedWidth = svTree->Width(); };
  svTree->OnOpened = [this](TObject*) { TreePaneOpened(); };
  svTree->OnClosed = [this](TObject*) {
    splTree->SetVisible(false);
    FocusList();
  };

  svDrives = new TPanelSplitView(this, false);
  svDrives->SetParent(Panelexplor);
  svDrives->SetAlign(alRight);
  svDrives->OpenedWidth = 180;
  svDrives->SetImages(virtImgLstTools);
  svDrives->Button()->SetHint(L"Display a list of all drives, some virtual folders, your favorites and system folders");
  svDrives->Button()->OnClick = [this](TObject* S) { spShellDrivesClick(S); };
  StartupPhase(L"  pane: split views");
  FrmPanelDrive1 = new TfrmPanelDrive2(this);
  FrmPanelDrive1->SetParent(svDrives->Content());
  FrmPanelDrive1->SetAlign(alClient);
  svDrives->OnOpened = [this](TObject*) { DrivesPaneOpened(); };
  svDrives->OnClosed = [this](TObject*) { FocusList(); };

  StartupPhase(L"  pane: drive bar");
  pnlListViews = NewFramePanel(this, Panelexplor, alClient);
  spTBXlbFTPLog = new TListBox(this);
  spTBXlbFTPLog->SetParent(pnlListViews);
  spTBXlbFTPLog->SetHeight(90);
  spTBXlbFTPLog->SetAlign(alBottom);
  spTBXlbFTPLog->SetVisible(false);
  spTBXlbFTPLog->SetHandleWhenShown(true);
  frmLVSyncsManager1 = new TfrmLVSyncsManager(this);
  frmLVSyncsManager1->SetParent(pnlListViews);
  frmLVSyncsManager1->SetAlign(alClient);
  // The other views and the rename box are made when first shown (most panes show the report
  // view only).
  for (TControl* Hidden :
       {static_cast<TControl*>(frmLVSyncsManager1->WinListView), static_cast<TControl*>(frmLVSyncsManager1->SmartView),
        static_cast<TControl*>(frmLVSyncsManager1->edLabelEdit)})
    Hidden->SetHandleWhenShown(true);
  StartupPhase(L"  pane: list views");

  // The size box is placed in the middle of the list area by FrameResize while it is visible.
  PanelInfoSizeDir = new TPanel(this);
  PanelInfoSizeDir->SetParent(pnlListViews);
  PanelInfoSizeDir->SetBevelInner(bvRaised);
  PanelInfoSizeDir->SetBounds(0, 0, 320, 70);
  PanelInfoSizeDir->SetCaption(
      L"Calculating folder size : to abort, click outside this frame or press the tabulation key (TAB) of your  "
      L"keyboard.");
  PanelInfoSizeDir->SetVisible(false);
  PanelInfoSizeDir->SetHandleWhenShown(true);

  OnResize = [this](TObject*) { FrameResize(); };
  // The tab bar is made last, once every panel it may align against exists.
  CreateTabBar();
  StartupPhase(L"  pane: tab bar");
}

// LVClose is guarded by FClosed, so an explicit close made earlier turns this call into nothing.
TFrame2::~TFrame2() { LVClose(); }

void TFrame2::CreateWnd() {
  TFrame::CreateWnd();
  // The notifier is pointed at the new handle each time the window is made.
  ShellChangeNotifier.NotifyWindow = HandleValue();
}

void TFrame2::LVInit() {
  TControlerModels Models;
  // Each call makes a new search link, which its caller then owns.
  Models.SearchModel = [] { return std::unique_ptr<TSearchModelLink>(std::make_unique<TFrmSearchFSLink>()); };
  Models.Requests = &PanelRequests();
  Models.ExtractFromVirtual = [this](TCommonFrmLVModel*, PFSItem FSItem, const std::wstring& DestFolder,
                                     bool FocusedFileOnly) -> std::unique_ptr<TStringList> {
    // Extraction uses the model currently in use, and gives nothing while no controller exists.
    TIShellFolderList* Shell = MyFrmLVControler ? MyFrmLVControler->ModelInUseForThisFS() : nullptr;
    if (!Shell) return nullptr;
    return FSItem ? Shell->ExtractFSItemFromVirtual2FileSystem(FSItem, DestFolder, false)
                  : Shell->ExtractSelectionFromVirtual2FileSystem(DestFolder, false, FocusedFileOnly);
  };
  MyFrmLVControler = new TFrmLVControler(frmLVSyncsManager1, this, std::move(Models));
  MyFrmLVControler->SetUseShellNameSpacesIfPossible(true);
  MyFrmLVControler->SetSortWithLogicalOrder(true);
  MyFrmLVControler->SetFTPLog(&spTBXlbFTPLog->Items());
  MyFrmLVControler->OnFTPConnectAction = [this](TObject*, const std::wstring& Name, int Index,
                                                FTPConnectionAction Action) {
    TStringList& L = FrmPanelDrive1->FTPList;
    if (Action == ftpcaConnect) {
      // A connection is inserted at its index clamped to the list: index 9 with 3 entries is
      // appended at 3. A disconnection deletes only when the entry at that index has the same
      // name.
      L.Insert(std::clamp(Index, 0, L.Count()), Name);
    } else if (Index >= 0 && Index < L.Count() && L[Index] == Name) {
      L.Delete(Index);
    }
  };
  // These indices select qziSortUp and qziSortDown in PanelToolImages.
  MyFrmLVControler->SetImageSortAscIdx(1);
  MyFrmLVControler->SetImageSortDescIdx(2);
  StartupPhase(L"  pane: controller");
  WireViews();
  WireListCommands();
  StartupPhase(L"  pane: views wired");
  // Set only after the views are wired, so the report view already has its callbacks.
  frmLVSyncsManager1->SetViewMode(vmReport);
  // The report's layout (the large report's above all) is made for one set of columns: a folder
  // that brings another set lays the view out again (once the views are wired, not before).
  MyFrmLVControler->ModelInUseForThisFS()->ColumnSetChanged = [this] { ReapplyViewMode(); };
  StartupPhase(L"  pane: report view");

  // A shell command run from a menu may change the folder: the watcher may refresh again.
  FNavMenu = std::make_unique<TPanelNavMenu>([this] { WatchCanRefresh = true; });
  // Both panes share the frame's one menu object; LVClose takes their pointers back before the
  // frame is destroyed.
  FrmPanelDrive1->ContextMenu = FNavMenu.get();
  frmShellTree1->ContextMenu = FNavMenu.get();
  FrmPanelDrive1->OnBtnPIDLClick = [this](PItemIDList P) { DriveButtonClick(P); };
  FrmPanelDrive1->OnBtnFTPClick = [this](const std::wstring& T) { ChangePath(T); };
  FrmPanelDrive1->OnBtnPlusClick = [this] { PanelPlusClick(); };
  FrmPanelDrive1->OnQuerySearchInFolder = [this](TObject* S, TStringList& L) {
    if (OnQuerySearch) OnQuerySearch(S, L);
  };
  // The drive bar and the tree are filled when their pane first opens (DrivesPaneOpened,
  // TreePaneOpened): hidden at start, they would only slow the start down.
  frmShellTree1->OnNodeSelect = [this](PItemIDList P) { TreeNodeSelect(P); };
  frmShellTree1->OnNodeEditBegin = [this](TObject*) {
    if (OnPropertyChanged) OnPropertyChanged(this, pcFrame2Focused, false);
  };
  frmShellTree1->OnNodeEditEnd = [this](TObject*) {
    if (OnPropertyChanged) OnPropertyChanged(this, pcFrame2Focused, true);
  };
  frmShellTree1->OnSearchInFolder = [this](TObject* S, TStringList& L) {
    if (OnQuerySearch) OnQuerySearch(S, L);
  };

  clsHistorique = std::make_unique<THistorique>();
  QZCrumbBar1->SetBarHint(std::wstring());
  // Directory changes reach WndProc as WM_QZ_PANEL_DIRCHANGED, carrying the notifier's generation.
  ShellChangeNotifier.NotifyWindow = HandleValue();
  ShellChangeNotifier.NotifyMessage = WM_QZ_PANEL_DIRCHANGED;
  StartupPhase(L"  pane: history, notifier");
  try {
    // A failure in the first update is swallowed so that the drop targets and tabs are still set
    // up.
    UpdateAfterNavigation();
  } catch (...) {
  }
  StartupPhase(L"  pane: after-navigation update");
  SavSelectionBeforeOperation = std::make_unique<TStringList>();
  SetAppHintToSelectionState();
  InitDropTargets();
  StartupPhase(L"  pane: drop targets");
  // The tabs come last: loading them may navigate, which needs the history, the notifier and the
  // views.
  InitTabs();
  StartupPhase(L"  pane: tabs");
}

void TFrame2::LVClose() {
  if (FClosed) return;
  FClosed = true;
  // The timers are killed first, so no timer message reaches a frame that is half torn down.
  KillTimer(HandleValue(), PanelRefreshTimerId);
  KillTimer(HandleValue(), PanelFocusTimerId);
  if (FSizeBoxShowing) PanelInfoSizeDirExit();
  frmLVSyncsManager1->SetItemsCountValue(0);
  frmLVSyncsManager1->OnLVQueryMouseMove = nullptr;
  HideInfoTip();
  // The tabs are saved before the tab list is destroyed.
  SaveTabFolderToIni();
  TabFolder.reset();
  CloseDropTargets();
  FCrumbMenuPIDL.reset();
  FPIDLToBrowseOnIdle.reset();
  SavSelectionBeforeOperation.reset();
  frmShellTree1->DestroyShellTree();
  frmShellTree1->ContextMenu = nullptr;
  FrmPanelDrive1->ContextMenu = nullptr;
  ShellChangeNotifier.SetActive(false);
  FreeAlternativeViews();
  clsHistorique.reset();
  TmpPIDL.reset();
  TFrmLVControler* C = MyFrmLVControler;
  // The pointer is cleared before the delete, so the view callbacks and FrameResize, which test
  // it, see no controller while it is being destroyed.
  MyFrmLVControler = nullptr;
  delete C;
}

void TFrame2::StorePaneSettings(TPaneSettings& P, std::wstring& FolderPIDLText) {
  FolderPIDLText.clear();
  // The folder text stays empty when the frame shows no folder.
  if (PItemIDList F = FullPIDL()) PIDLToString(F, FolderPIDLText);
  P.Style = static_cast<int>(ViewMode());
  // Without a controller, the frame's own copies of the sort settings are stored.
  P.SortOn = MyFrmLVControler ? MyFrmLVControler->SortColumn() : columntosort;
  P.SortOrder = MyFrmLVControler ? MyFrmLVControler->SortOrderAsc() : SortOrderAsc;
  P.TreeVisible = svTree->Opened();
  // A closed tree stores its remembered width, not its compact one.
  P.TreeWidth = svTree->Opened() ? svTree->Width() : svTree->OpenedWidth;
}

void TFrame2::ApplyPaneSettings(const TPaneSettings& P, const std::wstring& FolderPIDLText) {
  // A stored style outside 0..4 is clamped: 7 becomes 4.
  SetViewMode(static_cast<TLVViewMode>(std::clamp(P.Style, 0, 4)));
  columntosort = P.SortOn;
  SortOrderAsc = P.SortOrder;
  MyFrmLVControler->SetSortOrderAsc(P.SortOrder);
  MyFrmLVControler->SetSortColumn(P.SortOn);
  // The width is at least the splitter's minimum: 40 becomes 75.
  svTree->OpenedWidth = std::max(P.TreeWidth, splTree->MinSize);
  TPIDL F(FolderPIDLText.empty() ? nullptr : StringToPIDL(FolderPIDLText));
  // A folder that no longer exists gives way to its nearest existing ancestor.
  while (F && F.get()->mkid.cb != 0 && !IsPIDLPathAvailable(F.get())) F.reset(GetParentPIDL(F.get()));
  ChangePath(F ? F.get() : DrivesPIDL, nullptr);
  F.reset();
  // The tree opens only after the folder is chosen.
  svTree->SetOpened(P.TreeVisible);
}

bool TFrame2::FocusList() {
  TWinControl* L = frmLVSyncsManager1->CurrentListView();
  if (L && L->CanFocus()) {
    L->SetFocus();
    return true;
  }
  return false;
}

void TFrame2::FrameEnter() {
  QZCrumbBar1->SetActive(true);
  // The list takes the focus only when it has items and the path is not being edited, so an edit
  // in progress keeps its focus.
  if (frmLVSyncsManager1->ItemsCount() > 0 && !QZCrumbBar1->Editing()) FocusList();
}

void TFrame2::FrameExit() { QZCrumbBar1->SetActive(false); }

void TFrame2::FrameResize() {
  // Resizes made before LVInit created the controller are ignored.
  if (!MyFrmLVControler) return;
  // The disk gauge is hidden for virtual paths.
  pbDiskGauge->SetVisible(!ReturnIsPathVirtual());
  if (PanelInfoSizeDir->Visible())
    PanelInfoSizeDir->SetBounds((pnlListViews->Width() - PanelInfoSizeDir->Width()) / 2,
                                (pnlListViews->Height() - PanelInfoSizeDir->Height()) / 2, PanelInfoSizeDir->Width(),
                                PanelInfoSizeDir->Height());
  FitStatusTexts();
}

void TFrame2::OnIdle(TObject*, bool&) {
  // Cleared on every idle pass.
  ListviewIsScrolling = false;
  IdleCommands();
}

bool TFrame2::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // The command handler sees every message first.
  if (CommandsWndProc(Msg, W, L, Result)) return true;
  switch (Msg) {
    case WM_QZ_PANEL_DIRCHANGED:
      // A notification whose changes a refresh already took (it came after them) needs none.
      if (static_cast<unsigned>(W) == ShellChangeNotifier.Generation() && !ShellChangeNotifier.NothingPending())
        ShellChangeNotifier1Change();
      Result = 0;
      return true;
    case WM_QZ_MODEL_SOURCECHANGED:
      ChangeInFolder = true;
      // During a refresh, the refresh timer is armed to try again later; otherwise the list is
      // refreshed now.
      if (FIsRefreshing)
        ArmRefreshTimer();
      else
        RefreshListIfChangeInFolder();
      Result = 0;
      return true;
    case WM_QZ_PANEL_FREEALTVIEW:
      // The alternative view is freed from this later message; the pointer is cleared, so a second
      // message deletes nothing.
      delete TmpAltViewToFree;
      TmpAltViewToFree = nullptr;
      Result = 0;
      return true;
    case WM_TIMER:
      ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
      if (W == PanelRefreshTimerId) {
        // The refresh timer fires once: it is killed first and armed again only if a change is
        // still flagged after the refresh call.
        KillTimer(HandleValue(), PanelRefreshTimerId);
        if (ChangeInFolder) tbToolRefreshClick(this, false);
        if (ChangeInFolder) ArmRefreshTimer();  // still inside the throttle (a refresh was running)
        Result = 0;
        return true;
      }
      if (W == PanelFocusTimerId) {
        // ListFocusChanged restarts this timer on each focus move, so the client hears only of a
        // focus that stayed put for 500 ms; a negative focused index is sent as 0.
        KillTimer(HandleValue(), PanelFocusTimerId);
        if (OnFocusLastFor500ms && MyFrmLVControler)
          OnFocusLastFor500ms(this, static_cast<unsigned>(std::max(0, frmLVSyncsManager1->FocusedItemIndex())));
        Result = 0;
        return true;
      }
      break;
    case WM_APPCOMMAND: {
      const int Cmd = GET_APPCOMMAND_LPARAM(L);
      switch (Cmd) {
        case APPCOMMAND_BROWSER_BACKWARD:
          tbHistPrevClick(this);
          Result = 1;
          return true;
        case APPCOMMAND_BROWSER_FORWARD:
          tbHistNextClick(this);
          Result = 1;
          return true;
        case APPCOMMAND_BROWSER_REFRESH:
          tbToolRefreshClick(this, true);
          Result = 1;
          return true;
        // These command codes are passed on to the main form synchronously and counted as handled
        // here.
        case 11:
        case 12:
        case 13:
        case 14:
        case 46:
        case 47:
          if (Application.MainForm()) SendMessageW(Application.MainForm()->Handle(), Msg, W, L);
          Result = 1;
          return true;
        default: break;
      }
      break;
    }
    default: break;
  }
  // Messages not handled above go to the base frame.
  return TFrame::WndProc(Msg, W, L, Result);
}

// ---------------------------------------------------------------------------------------------
// The list views answered from the controller

void TFrame2::WireViews() {
  TfrmLVSyncsManager* V = frmLVSyncsManager1;
  // C reads the controller pointer at call time, so every callback below answers false, or leaves
  // its output unchanged, once LVClose has cleared the pointer.
  auto C = [this] { return MyFrmLVControler; };
  V->OnQueryAfterNodePaint = [this](int I, TCanvas& Canvas, RECT Cell, int Column) {
    PaintCloudState(I, Canvas, Cell, Column);
  };
  V->OnQuerySelectedState = [C](int I, bool& S) { S = C() && C()->GetItemSelected(I); };
  V->OnQueryBoldedState = [C](int I, bool& B) { B = C() && C()->GetItemBolded(I); };
  V->OnQueryFolderState = [C](int I, bool& F) { F = C() && C()->ItemFolder(I); };
  V->OnQueryIsUpDirDotDot = [C](int I, bool& U) { U = C() && C()->ItemIsUpDirDotDot(I); };
  V->OnQueryIsNTFSCompressed = [C](int I, bool& X) { X = C() && C()->ItemIsNTFSCompressed(I); };
  V->OnLVQueryGetText = [this, C](int I, int Col, std::wstring& T) {
    // Text is asked for only for items the controller has; otherwise T is left as the view passed
    // it.
    if (C() && C()->ItemExist(I)) C()->GetNodeText(static_cast<unsigned>(I), Col, T, FormatSizeSetting);
  };
  V->OnLVQueryImageIndex = [C](int I, int Col, bool Overlay, bool& Ghosted, int& Image) {
    if (C() && C()->ItemExist(I)) C()->GetNodeImageIndex(static_cast<unsigned>(I), Col, Overlay, Ghosted, Image);
  };
  V->OnLVQueryCustomColor = [C](int I, TColor& Col) {
    if (C() && C()->ItemExist(I)) Col = C()->ItemColor(I);
  };
  V->OnLVQueryInitItem = [C](int I) {
    if (C()) C()->InitNodes(I, I);
  };
  V->OnQuerySelectionSnapShot = [C](std::vector<bool>& S) {
    S.clear();
    if (!C()) return;
    // One flag is recorded per controller item, in item order.
    for (int I = 0; I < C()->Count(); ++I) S.push_back(C()->GetItemSelected(I));
  };
  V->OnLVItemSelChngdByList = [this, C](int I, bool& S) {
    if (!C()) return;
    // A selection change made in the list is written to the controller first, then the selection
    // hint is updated.
    C()->SetItemSelected(I, S);
    SetAppHintToSelectionState();
  };
  V->OnLVItemDblClick = [this](int I) { ListItemOpened(I); };
  V->OnLVQueryKeyDown = [this](WORD& Key, TShiftState Shift) { ListKeyDown(Key, Shift); };
  V->OnLVFocusChanged = [this](TWinControl*, int, int NewIndex) { ListFocusChanged(NewIndex); };
  V->OnLVQueryDisplayInfotip = [this](int I) {
    if (GlobalSettings::Files::AutoShowInfotip) DisplayItemInfoTip(I, true);
  };
  V->OnLVEnter = [this](TObject*) {
    // The folder may have vanished while the list had no focus.
    if (MyFrmLVControler && !ReturnIsPathVirtual() && !FPath.empty()) {
      DWORD A = GetFileAttributesW(FPath.c_str());
      // A path that no longer exists, or is no longer a directory, counts as a change and
      // refreshes the list.
      if (A == INVALID_FILE_ATTRIBUTES || !(A & FILE_ATTRIBUTE_DIRECTORY)) {
        ChangeInFolder = true;
        RefreshListIfChangeInFolder();
      }
    }
  };
  V->OnLVExit = [this](TObject*) { HideInfoTip(); };
}

void TFrame2::ListFocusChanged(int NewIndex) {
  // Focus moves caused by a refresh are not reported.
  if (FIsRefreshing) return;
  if (OnQueryFocusedItemChanged) OnQueryFocusedItemChanged(this);
  // Setting the timer again with the same id restarts it, so WM_TIMER fires 500 ms after the last
  // focus move.
  SetTimer(Handle(), PanelFocusTimerId, 500, nullptr);
  SetAppHintToSelectionState();
  TQZHintWindow* Tip = InfoTip();
  // The tip moves to the new item only when it is showing and not following the mouse.
  if (Tip && Tip->Visible() && !Tip->FollowMouse) DisplayItemInfoTip(NewIndex, false);
}
