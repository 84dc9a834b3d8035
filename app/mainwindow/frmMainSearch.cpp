// The search sheets of the main window: a search opens on the side of the focused pane, on a
// sheet of that side's tab control named after it followed by "_QZSearch" and holding a pane of
// its own in search mode. A side has at most one such sheet; a second request reuses it. Leaving
// search mode (the pane's Exit, Esc) removes the sheet and returns to the side's exploration.
#include "app/mainwindow/frmMain.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/ui/QZHintWindow.h"
#include "models/views/frmLVSyncs.h"
#include "panel/frame/frmLVSearch.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "platform/ui/StdCtrls.h"

namespace {

// The name a side gives its search sheet, and the one the reuse loop below matches without regard
// to case by its "_qzsearch" part. For example, a side named "PCLeft" gets "PCLeft_QZSearch".
std::wstring SearchSheetName(TSpTBXTabControl* Side) { return Side->Name() + L"_QZSearch"; }

// Focuses the first control in the list that is non-null and can take focus, and skips the rest.
// If none can take focus, the focus stays where it was.
void FocusFirstOf(std::initializer_list<TWinControl*> Controls) {
  for (TWinControl* C : Controls)
    if (C && ControlCanFocus(C)) {
      C->SetFocus();
      return;
    }
}

}  // namespace

// Searches from the focused pane, unless that pane is already in search mode or has no controller.
// The selected items are the starting points; with no selection, or when the selection gives no
// list, the pane's own path is the only folder.
void TfrmMainGui::ActSearchForShellItemExecute() {
  TFrame2* F = FocusedPane();
  if (!IsPaneOfThisWindow(F) || F->FSearchMode || !F->MyFrmLVControler) return;
  std::unique_ptr<TStringList> Folders;
  if (F->MyFrmLVControler->NbrOfSelectedItems() > 0) Folders = F->ReturnFileSelectedArray(true, false, false);
  if (!Folders) {
    Folders = std::make_unique<TStringList>();
    Folders->Add(F->FPath);
  }
  // F goes in as the sender, but SearchInFolder ignores it and reads the focused pane again.
  SearchInFolder(F, Folders.get());
}

// Splits FolderPaths: existing folders become the base folders, and existing files give their
// names as masks. Entries that are neither are dropped. A null FolderPaths leaves both lists null
// for SearchShow.
void TfrmMainGui::SearchInFolder(TObject*, TStringList* FolderPaths) {
  TFrame2* Focused = FocusedPane();
  if (!IsPaneOfThisWindow(Focused) || Focused->FSearchMode) return;
  std::unique_ptr<TStringList> BaseDir, ItemMask;
  if (FolderPaths) {
    BaseDir = std::make_unique<TStringList>();
    // Sorted with dupIgnore, so the same folder listed twice is searched once.
    BaseDir->SetSorted(true);
    BaseDir->Duplicates = dupIgnore;
    for (int i = 0; i < FolderPaths->Count(); ++i) {
      const std::wstring& Entry = FolderPaths->Strings(i);
      if (DirectoryExists(Entry)) {
        BaseDir->Add(Entry);
      } else if (FileExists(Entry)) {
        // The mask list exists only once a file is met. With folders alone, SearchShow gets a null
        // mask list.
        if (!ItemMask) ItemMask = std::make_unique<TStringList>();
        ItemMask->Add(ExtractFileName(Entry));
      }
    }
    // For example, selecting only a.txt and b.txt gives one base folder, the pane's path, with
    // masks a.txt and b.txt.
    if (BaseDir->Count() == 0) BaseDir->Add(Focused->FPath);
  }
  TSpTBXTabControl* Side = PCLeft->ContainsControl(Focused) ? PCLeft : PcRight;
  for (int i = 0; i < Side->PageCount(); ++i) {
    TSpTBXTabSheet* Sheet = Side->Pages(i);
    TFrame2* F = FirstPaneOn(Sheet);
    // Only a sheet that holds a pane and whose name carries "_qzsearch" is reused. The first one
    // found takes the new folders and masks, with slsKeepAsItIs.
    if (!F || LowerCase(Sheet->Name()).find(L"_qzsearch") == std::wstring::npos) continue;
    Side->SetActiveTabIndex(i);
    F->SearchShow(ItemMask.get(), BaseDir.get(), slsKeepAsItIs);
    if (F->pnlSearch) FocusFirstOf({F->pnlSearch->cboFileMasks, F->pnlSearch->cboFileMasksLite});
    return;
  }

  // No search sheet on this side yet: a new one is built. Its name makes the loop above find it on
  // the next request.
  TSpTBXTabSheet* Sheet = Side->AddPage(GetLangConstant(L"frmMainSearchTabCaption"));
  Sheet->SetName(SearchSheetName(Side));
  if (Sheet->Item) Sheet->Item->SetHint(GetLangConstant(L"frmMainSearchTabHint"));
  auto* F = new TFrame2(Sheet);
  F->SetName(Side == PCLeft ? L"FrameSearchL" : L"FrameSearchR");
  F->SetParent(Sheet);
  F->SetAlign(alClient);
  WirePaneEvents(F);
  // The pane's quit and open-folder requests come back to this window.
  F->OnSearchQuit = [this](TObject* S) { SearchQuit(S); };
  F->OnSearchQueryOpenFolder = [this](TObject* S, PItemIDList Folder, PItemIDList Preselected) {
    SearchQueryOpenFolder(S, Folder, Preselected);
  };
  F->DragDropFromThisApp = false;
  F->SetShowSystemAndHidden(GlobalSettings::Files::ShowHiddenSystem);
  F->FormatSizeSetting = static_cast<std::uint8_t>(GlobalSettings::General::FormatSize);
  F->Font().Assign(Font());
  F->LVInit();
  // AddPage put the new sheet last, so its index is PageCount() - 1. A new pane starts with
  // slsForceLite, where a reused one keeps its state.
  Side->SetActiveTabIndex(Side->PageCount() - 1);
  F->SearchShow(ItemMask.get(), BaseDir.get(), slsForceLite);
  F->SetVisible(true);
  if (F->pnlSearch) FocusFirstOf({F->pnlSearch->cboFileMasks, F->pnlSearch->cboFileMasksLite});
}

void TfrmMainGui::SearchQuit(TObject* Sender) {
  // Posting defers the close until the message is handled. So the pane that raised the event is
  // not deleted while its handler still runs. Senders that are not panes are ignored.
  if (dynamic_cast<TFrame2*>(Sender)) PostMessageW(Handle(), WM_QZ_ENDSEARCHMODE, 0, 0);
}

void TfrmMainGui::QuitSearchMode(TFrame2* Frame) {
  if (!IsPaneOfThisWindow(Frame) || !Frame->FSearchMode) return;
  CloseSearchSheet(PCLeft->ContainsControl(Frame) ? PCLeft : PcRight, Frame);
}

// Returns false when no sheet of TabControl holds Frame. Before Frame is deleted, the window's
// focus pointers that name it are moved to the side's main pane (Frame21 left, Frame22 right) or
// cleared, so none is left pointing at a deleted pane.
bool TfrmMainGui::CloseSearchSheet(TSpTBXTabControl* TabControl, TFrame2* Frame) {
  for (int i = 0; i < TabControl->PageCount(); ++i) {
    TSpTBXTabSheet* Sheet = TabControl->Pages(i);
    if (!Sheet->ContainsControl(Frame)) continue;
    TabControl->SetActiveTabIndex(0);
    if (FrmLVFocused == Frame) FrmLVFocused = TabControl == PCLeft ? Frame21 : Frame22;
    if (FFocusInside == Frame) FFocusInside = nullptr;
    delete Frame;
    // The tab's index is read while Sheet, and so Sheet->Item, still exists. The tab is removed
    // only when it was found.
    const int Tab = TabControl->TabSet()->IndexOf(Sheet->Item);
    delete Sheet;
    if (Tab >= 0) TabControl->TabSet()->Delete(Tab);
    FocusPaneList(TabControl == PCLeft ? Frame21 : Frame22);
    return true;
  }
  return false;
}

void TfrmMainGui::SearchQueryOpenFolder(TObject* Sender, PItemIDList FolderFullID, PItemIDList PreselectedPIDL) {
  auto* F = dynamic_cast<TFrame2*>(Sender);
  // A null folder changes nothing. Otherwise the side goes back to its first sheet, whose first
  // pane opens the folder with the preselected item.
  if (!F || !FolderFullID) return;
  TSpTBXTabControl* Side = PCLeft->ContainsControl(F) ? PCLeft : PcRight;
  Side->SetActiveTabIndex(0);
  if (TFrame2* Main = FirstPaneOn(Side->ActivePage())) Main->ChangePath(FolderFullID, PreselectedPIDL);
}

// One Escape does one thing, taken in this order: leave the size-info panel, hide this pane's
// fixed info tip, stop a running search, close a preview, close the search sheet, and last hide
// the drives pane.
void TfrmMainGui::ActEscapeExecute() {
  TFrame2* F = FocusedPane();
  if (!IsPaneOfThisWindow(F)) return;
  if (F->PanelInfoSizeDir && F->PanelInfoSizeDir->Visible()) {
    FocusPaneList(F);
    return;
  }
  if (TQZHintWindow* Tip = TFrame2::InfoTip(); Tip && Tip->Visible() && Tip->Caller() == F && !Tip->FollowMouse) {
    F->HideInfoTip();
    return;
  }
  if (F->SearchModeSearching()) {
    if (F->pnlSearch) F->btnSearchClick(F->pnlSearch->btnExit);
    return;
  }
  // A preview of the other side closes first; a search sheet without one closes itself.
  if (EscapeClosesPreview(F)) return;
  if (F->FSearchMode) {
    QuitSearchMode(F);
    return;
  }
  if (F->svDrives && F->svDrives->Opened()) F->HideDrivesPane();
}
