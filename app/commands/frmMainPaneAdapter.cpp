/*
 * Adapts one TFrame2 pane to the TActionPane interface that the global actions use, forwarding
 * each command or query to the frame or to its list controller. Run turns a TPaneCommand into the
 * matching frame handler, and Offers reports which commands Run handles. The list controller
 * (MyFrmLVControler) can be null, so the paths that need it check first and do nothing or return
 * an empty answer without it. The text queries all go through ItemText, which takes the item's
 * full file name and cuts it down to a name, a folder or a short path.
 */
#include "app/commands/frmMainPaneAdapter.h"

#include "app/panedispatch/uOperationBetweenFrames.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "models/controller/frmLVControler.h"
#include "panel/frame/frmLV.h"
#include "panel/coverflow/frmLVAltCoverFlow.h"
#include "panel/navigation/frmShellTree.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXTabs.h"

namespace {

// True when the focused window is C itself or any window below it, so a list view or tree counts
// as focused while one of its child windows has the focus. A control with no window handle yet
// can't hold the focus and returns false.
bool HoldsFocus(TWinControl* C) {
  if (!C || !C->HandleAllocated()) return false;
  HWND F = GetFocus();
  return F && (F == C->Handle() || IsChild(C->Handle(), F));
}

}  // namespace

// Commands that need the list controller are skipped when it is null; the rest go straight to the
// frame's own toolbar and menu handlers, passing a null Sender where the handler takes one.
void TFrame2ActionPane::Run(TPaneCommand Command) {
  TFrmLVControler* C = FFrame->MyFrmLVControler;
  switch (Command) {
    case pcmCrumbContextPopup:
      // The crumb and dir commands share controller calls with the item commands; only the boolean
      // differs, true here and in pcmDirProperties, false in pcmItemContextPopup and
      // pcmItemProperties.
      if (C) C->ContextMenuPopUp(POINT{-1, -1}, true, nullptr);
      break;
    case pcmDirProperties:
      if (C) C->ShowProperties(true);
      break;
    case pcmGoToRoot: FFrame->tbToolRootClick(nullptr); break;
    case pcmRefresh: FFrame->tbToolRefreshClick(nullptr, true); break;
    case pcmItemContextPopup:
      if (C) C->ContextMenuPopUp(POINT{-1, -1}, false, nullptr);
      break;
    case pcmItemProperties:
      if (C) C->ShowProperties(false);
      break;
    case pcmGoUp: FFrame->GoUpDir(); break;
    case pcmHistoryBack: FFrame->tbHistPrevClick(nullptr); break;
    case pcmHistoryForward: FFrame->tbHistNextClick(nullptr); break;
    case pcmExecuteFocused: FFrame->ExecuteFocusedItem(); break;
    // Through the frame: it repaints the rows and counts the selection in the status bar.
    case pcmSelectAll: FFrame->SelectAll(nullptr, true); break;
    // The same frame call as pcmSelectAll with the flag false.
    case pcmSelectFiles: FFrame->SelectAll(nullptr, false); break;
    case pcmDeselectAll: FFrame->DeselectAll(nullptr); break;
    case pcmInvertSelection: FFrame->Inverserlaselection(nullptr); break;
    case pcmRestoreSelection: FFrame->RestoreSelection(nullptr); break;
    case pcmCalcAllDirSizes: FFrame->CalcDirSize(true); break;
    case pcmCalcOneDirSize: FFrame->CalcDirSize(false); break;
    case pcmShowInfoTip:
      // Needs a focused row: an index of -1 means no item has the focus, and the tip is skipped.
      if (C && C->GetFocusedItemIndex() >= 0) FFrame->DisplayItemInfoTip(C->GetFocusedItemIndex(), false);
      break;
    case pcmShowDrivesPane: FFrame->ShowDrivesPane(); break;
    case pcmToggleTree: FFrame->spShellTreeClick(nullptr); break;
    case pcmFavoritesManager: FFrame->PanelPlusClick(); break;
    case pcmApplyTheme: ApplyThemeToControls(FFrame->frmLVSyncsManager1); break;
    case pcmHistoryMenu:
      // Does nothing unless the window has set OnHistoryMenu; Offers reports the same condition.
      if (OnHistoryMenu) OnHistoryMenu(FFrame);
      break;
    case pcmEditPath: FFrame->EditCrumb(nullptr); break;
    case pcmForceInArchive: FFrame->ForceInArchive(); break;
    case pcmCut: FFrame->tbClipCutFileClick(nullptr); break;
    case pcmCopy: FFrame->tbClipCopyFileClick(nullptr); break;
    case pcmPaste: FFrame->tbClipPasteFileClick(nullptr); break;
    case pcmRename: FFrame->RenameFocused(); break;
    case pcmPopupFolderMenu:
      // ClientToScreen needs the list container's window handle, so the menu only opens once that
      // handle exists.
      if (FFrame->PopupFolder && FFrame->frmLVSyncsManager1->HandleAllocated()) {
        // Client point (0,0) becomes the screen position of the list container's top-left corner,
        // where the folder menu opens.
        POINT P{0, 0};
        ClientToScreen(FFrame->frmLVSyncsManager1->Handle(), &P);
        FFrame->PopupFolder->Popup(P.x, P.y);
      }
      break;
    case pcmToggleFolderTabs: FFrame->ShowHideTabFoldersClick(nullptr); break;
    case pcmTabNew: FFrame->NewPageClick(nullptr); break;
    case pcmTabNewBack: FFrame->NewPageBackGroundClick(nullptr); break;
    case pcmTabClose:
      if (FFrame->TCFolderTabs) {
        // ActiveTabIndex is -1 when no tab is active, and then nothing is closed.
        const int I = FFrame->TCFolderTabs->ActiveTabIndex();
        if (I >= 0) FFrame->CloseThisPageClick(FFrame->TCFolderTabs->Tabs(I));
      }
      break;
    // Unlike pcmTabClose, this passes no tab and leaves the choice to the frame's handler.
    case pcmTabCloseByMenu: FFrame->CloseThisPageClick(nullptr); break;
    case pcmTabPrevious: FFrame->TCFScrollLeftExecute(nullptr); break;
    case pcmTabNext: FFrame->TCFScrollRightExecute(nullptr); break;
    case pcmTabToggleLock: FFrame->ToggleLockPageClick(nullptr); break;
    case pcmTabUnlockAll: FFrame->CloseAllUnlockedPageClick(nullptr); break;
    case pcmHideAlternativeView: FFrame->HideAlternativeView(); break;
    // Each request builds a new cover-flow view owned by the frame and hands it to
    // ShowAlternativeView.
    case pcmShowCoverFlow: FFrame->ShowAlternativeView(new TfrmLVAlterCoverFlow(FFrame)); break;
  }
}

// Lists the same commands Run handles; any other TPaneCommand value falls through to false.
bool TFrame2ActionPane::Offers(TPaneCommand Command) const {
  switch (Command) {
    case pcmCrumbContextPopup:
    case pcmDirProperties:
    case pcmGoToRoot:
    case pcmRefresh:
    case pcmItemContextPopup:
    case pcmItemProperties:
    case pcmGoUp:
    case pcmHistoryBack:
    case pcmHistoryForward:
    case pcmExecuteFocused:
    case pcmSelectAll:
    case pcmSelectFiles:
    case pcmDeselectAll:
    case pcmInvertSelection:
    case pcmRestoreSelection:
    case pcmCalcAllDirSizes:
    case pcmCalcOneDirSize:
    case pcmShowInfoTip:
    case pcmShowDrivesPane:
    case pcmToggleTree:
    case pcmFavoritesManager:
    case pcmApplyTheme:
    case pcmEditPath:
    case pcmForceInArchive:
    case pcmCut:
    case pcmCopy:
    case pcmPaste:
    case pcmRename:
    case pcmPopupFolderMenu:
    case pcmToggleFolderTabs:
    case pcmTabNew:
    case pcmTabNewBack:
    case pcmTabClose:
    case pcmTabCloseByMenu:
    case pcmTabPrevious:
    case pcmTabNext:
    case pcmTabToggleLock:
    case pcmTabUnlockAll:
    case pcmHideAlternativeView:
    case pcmShowCoverFlow: return true;
    // The history menu counts as offered only while a handler is set.
    case pcmHistoryMenu: return static_cast<bool>(OnHistoryMenu);
  }
  return false;
}

bool TFrame2ActionPane::SearchMode() const { return FFrame->FSearchMode; }
bool TFrame2ActionPane::TabSetVisible() const {
  // False when the tab panel doesn't exist as well as when it is hidden.
  return FFrame->SpTBXPnlTabFolder && FFrame->SpTBXPnlTabFolder->Visible();
}
void TFrame2ActionPane::SetTabFolderPositionBottom(bool Bottom) {
  FFrame->SetTabFolderPosition(Bottom ? ttpBottom : ttpTop);
}
bool TFrame2ActionPane::Visible() const { return FFrame->Visible(); }
PCIDLIST_ABSOLUTE TFrame2ActionPane::FullPIDL() const { return FFrame->FullPIDL(); }

void TFrame2ActionPane::BrowseTo(PCIDLIST_ABSOLUTE Folder, PCIDLIST_ABSOLUTE Preselect) {
  if (!Folder) return;
  // Calls with a null Folder are ignored; Preselect may be null. The const_casts only fit the
  // frame's non-const parameters.
  FFrame->ChangePath(const_cast<PItemIDList>(Folder), const_cast<PItemIDList>(Preselect));
}

bool TFrame2ActionPane::FocusedItem(TPaneFocusedItem& Item) {
  TFrmLVControler* C = FFrame->MyFrmLVControler;
  PFSItem F = C ? C->GetFocusedFSItem() : nullptr;
  // On false, Item is left as the caller passed it.
  if (!F) return false;
  Item.IsFolder = F->IsFolder;
  Item.IsUpDir = F->IsUpDir;
  Item.FullID = F->FullID;
  return true;
}

// False when there is no controller as well as when the list is empty.
bool TFrame2ActionPane::HasItems() const { return FFrame->MyFrmLVControler && FFrame->MyFrmLVControler->Count() > 0; }

std::wstring TFrame2ActionPane::ItemText(int Index, TPaneTextKind Kind, bool Short) {
  // Every kind of text starts from the item's full file name.
  std::wstring Path = FFrame->MyFrmLVControler->ItemFileName(Index, true);
  if (Short) {
    wchar_t Buf[MAX_PATH];
    // GetShortPathNameW returns the length without the terminator on success, the needed size when
    // Buf is too small, and 0 on failure, so only a result below MAX_PATH replaces the long path.
    DWORD N = GetShortPathNameW(Path.c_str(), Buf, MAX_PATH);
    if (N > 0 && N < MAX_PATH) Path.assign(Buf, N);
  }
  switch (Kind) {
    // For example, a full name of C:\Data\report.txt gives report.txt for ptkName; ptkDir keeps
    // the folder part, and any other kind returns the whole path.
    case ptkName: return ExtractFileName(Path);
    case ptkDir: return ExtractFilePath(Path);
    default: return Path;
  }
}

std::wstring TFrame2ActionPane::FocusedText(TPaneTextKind Kind, bool Short) {
  TFrmLVControler* C = FFrame->MyFrmLVControler;
  int I = C ? C->GetFocusedItemIndex() : -1;
  // An empty string when there is no controller or no focused item.
  return I >= 0 ? ItemText(I, Kind, Short) : std::wstring();
}

std::vector<std::wstring> TFrame2ActionPane::SelectedTexts(TPaneTextKind Kind, bool Short) {
  std::vector<std::wstring> R;
  TFrmLVControler* C = FFrame->MyFrmLVControler;
  if (!C) return R;
  // The ".." row is never returned, even when it is selected.
  for (int I = 0; I < static_cast<int>(C->Count()); ++I)
    if (C->GetItemSelected(I) && !C->ItemIsUpDirDotDot(I)) R.push_back(ItemText(I, Kind, Short));
  // Nothing selected: the focused item.
  if (R.empty() && C->GetFocusedItemIndex() >= 0 && !C->ItemIsUpDirDotDot(C->GetFocusedItemIndex()))
    R.push_back(ItemText(C->GetFocusedItemIndex(), Kind, Short));
  return R;
}

// The list part of the frame can be swapped (CurrentListView), so the check asks for the view
// showing now.
bool TFrame2ActionPane::ListHasFocus() const { return HoldsFocus(FFrame->frmLVSyncsManager1->CurrentListView()); }
bool TFrame2ActionPane::TreeHasFocus() const { return HoldsFocus(FFrame->frmShellTree1); }

void TFrame2ActionPane::FocusList() {
  TWinControl* L = FFrame->frmLVSyncsManager1->CurrentListView();
  // Skipped when there is no current view or it can't take the focus, for example while hidden.
  if (L && ControlCanFocus(L)) L->SetFocus();
}

// Starts a file operation with this pane as both source and target, so the frame's own controller
// is passed as the destination.
void TFrame2ActionPane::FileOpOnItself(TOperationBetweenFrames Operation, bool SrcIsParentFolder) {
  TFrmLVControler* C = FFrame->MyFrmLVControler;
  if (!C) return;
  TOperationRequest R = FFrame->OperationRequest(Operation);
  // Only the dialog's end concerns this key: the focus goes back to the list.
  R.OnDialogCreated = nullptr;
  R.OnLaunched = nullptr;
  // The frame's request is kept as it is apart from these callbacks and the SrcIsParentFolder
  // option.
  R.OnDialogDestroyed = RefocusPaneAfterDialog(FFrame);
  R.Options.SrcIsParentFolder = SrcIsParentFolder;
  FFrame->QueryFileOp(std::move(R), C);
}

TLVViewMode TFrame2ActionPane::ViewMode() const { return FFrame->ViewMode(); }
void TFrame2ActionPane::SetViewMode(TLVViewMode Mode) { FFrame->SetViewMode(Mode); }
void TFrame2ActionPane::SetShowSystemAndHidden(bool Value) { FFrame->SetShowSystemAndHidden(Value); }
void TFrame2ActionPane::SetSortFolders(bool Value) { FFrame->SetbSortFolders(Value); }
void TFrame2ActionPane::SetSortWithLogicalOrder(bool Value) { FFrame->SetbSortWithLogicalOrder(Value); }
void TFrame2ActionPane::SetWatchCanRefresh(bool Value) { FFrame->WatchCanRefresh = Value; }
std::wstring TFrame2ActionPane::CrumbPath() const { return FFrame->FPath; }

std::wstring TFrame2ActionPane::DisplayPath() const {
  // Falls back to the raw path when the frame has no display name for it.
  return FFrame->FPathDisplayName.empty() ? FFrame->FPath : FFrame->FPathDisplayName;
}

std::wstring TFrame2ActionPane::FocusedDisplayName() {
  TFrmLVControler* C = FFrame->MyFrmLVControler;
  int I = C ? C->GetFocusedItemIndex() : -1;
  // Display name of the focused row; an empty string with no controller or no focused item.
  return I >= 0 ? C->ItemDisplayName(I) : std::wstring();
}

bool TFrame2ActionPane::PathIsVirtual() const { return FFrame->ReturnIsPathVirtual(); }
// False when the tree view doesn't exist.
bool TFrame2ActionPane::TreeOpen() const { return FFrame->svTree && FFrame->svTree->Opened(); }
bool TFrame2ActionPane::DrivesPaneOpen() const { return FFrame->svDrives && FFrame->svDrives->Opened(); }

TItemCapabilities TFrame2ActionPane::FocusedItemCapabilities() {
  TItemCapabilities R;
  TFrmLVControler* C = FFrame->MyFrmLVControler;
  if (!C) return R;
  int I = C->GetFocusedItemIndex();
  // ParentIsTarget stays true when no item is focused, so an empty or unfocused list still reports
  // FolderAcceptsPaste.
  bool ParentIsTarget = true;
  if (I >= 0)
    C->GetItemCapabilities(I, R.Renamable, R.Movable, R.Copiable, R.Recyclable, R.Deletable, ParentIsTarget);
  else
    R.Renamable = R.Movable = R.Copiable = R.Recyclable = R.Deletable = false;
  // Comes from the controller's current folder, whether or not an item is focused.
  R.FolderIsDropTarget = C->CanCreateDir();
  R.FolderAcceptsPaste = ParentIsTarget;
  return R;
}

bool TFrame2ActionPane::FocusedItemIsExistingFile() {
  TFrmLVControler* C = FFrame->MyFrmLVControler;
  int I = C ? C->GetFocusedItemIndex() : -1;
  // Checked on disk with the item's full file name; false when there is no focused item.
  return I >= 0 && FileExists(C->ItemFileName(I, true));
}

int TFrame2ActionPane::SortColumn() const { return FFrame->columntosort; }
bool TFrame2ActionPane::SortAscending() const { return FFrame->SortOrderAsc; }

void TFrame2ActionPane::SortByColumn(int Column) {
  // Does nothing when the pane has no controller.
  if (TFrmLVControler* C = FFrame->MyFrmLVControler) C->SortList(Column);
}

void TFrame2ActionPane::EnumTroughShell(bool UseShell, bool Refresh) { FFrame->EnumTroughShell(UseShell, Refresh); }
