// The controller's forwarding to the current model, the settings it pushes into its models, the
// search sheet and the operations that involve two models (see frmLVControler.h).
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "models/controller/frmLVControler.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

// ---------------------------------------------------------------------------------------------
// Item fields, flags and queries

namespace {
// Asks Model for the item at ItemIndex and returns Field(Item), or Neutral when GetFSItem gives
// null. T comes from Neutral unless the caller names it. For example, ItemDisplayName(-1) on a
// list without such an item gives an empty string.
template <class T, class F>
T ItemField(TBaseFrmLVModel* Model, int ItemIndex, T Neutral, F Field) {
  PFSItem Item = Model->GetFSItem(ItemIndex);
  return Item ? Field(Item) : Neutral;
}
}  // namespace

// Each accessor from here to ItemIsNTFSCompressed reads one field of the current model's item
// through ItemField. An index the model has no item for answers the neutral value: an empty
// string, nullptr, false or a default TThumbHolder.
std::wstring TFrmLVControler::ItemDisplayName(int I) {
  return ItemField(FModel, I, std::wstring(), [](PFSItem It) { return It->DisplayName; });
}
PItemIDList TFrmLVControler::ItemFullPIDL(int I) {
  // T is named because nullptr alone would make T std::nullptr_t, and the lambda's PItemIDList
  // could not be returned as that type.
  return ItemField<PItemIDList>(FModel, I, nullptr, [](PFSItem It) { return It->FullID; });
}
PItemIDList TFrmLVControler::ItemSimplePIDL(int I) {
  return ItemField<PItemIDList>(FModel, I, nullptr, [](PFSItem It) { return It->ID; });
}
IShellFolder* TFrmLVControler::ItemShellFolder(int I) {
  return ItemField<IShellFolder*>(FModel, I, nullptr, [](PFSItem It) { return It->ShellFolder; });
}
bool TFrmLVControler::ItemFolder(int I) {
  return ItemField(FModel, I, false, [](PFSItem It) { return It->IsFolder; });
}
TThumbHolder TFrmLVControler::ItemThumb(int I) {
  return ItemField(FModel, I, TThumbHolder(), [](PFSItem It) { return It->ThumbRqstFrmt; });
}
bool TFrmLVControler::ItemThumbIsForViewOnly(int I) {
  return ItemField(FModel, I, false, [](PFSItem It) { return It->ThumbIsForViewOnly; });
}
bool TFrmLVControler::ItemIsWinFS(int I) {
  return ItemField(FModel, I, false, [](PFSItem It) { return It->IsFileSystem; });
}
bool TFrmLVControler::ItemIsUpDirDotDot(int I) {
  return ItemField(FModel, I, false, [](PFSItem It) { return It->IsUpDir; });
}
bool TFrmLVControler::ItemIsNTFSCompressed(int I) {
  return ItemField(FModel, I, false, [](PFSItem It) { return It->IsNTFSCompressed; });
}
// Returns the model's answer as it is: the item itself, or null when the index has none.
PFSItem TFrmLVControler::GetItemFSItem(int I) { return FModel->GetFSItem(I); }
bool TFrmLVControler::GetItemSelected(int I) {
  return ItemField(FModel, I, false, [](PFSItem It) { return It->Selected; });
}
void TFrmLVControler::SetItemSelected(int I, bool Value) {
  // An index without item is ignored: nothing is set and nothing is reported.
  if (PFSItem It = FModel->GetFSItem(I)) It->Selected = Value;
}
bool TFrmLVControler::GetItemBolded(int I) {
  return ItemField(FModel, I, false, [](PFSItem It) { return It->Bolded; });
}
void TFrmLVControler::SetItemBolded(int I, bool Value) {
  if (PFSItem It = FModel->GetFSItem(I)) It->Bolded = Value;
}
std::wstring TFrmLVControler::GetItemInfoTip(int I) {
  // The tip is read through sInfoTip() and written into the Ext() record of the same item.
  return ItemField(FModel, I, std::wstring(), [](PFSItem It) { return It->sInfoTip(); });
}
void TFrmLVControler::SetItemInfoTip(int I, const std::wstring& Value) {
  if (PFSItem It = FModel->GetFSItem(I)) It->Ext().sInfoTip = Value;
}
bool TFrmLVControler::GetItemFocused(int I) {
  return ItemField(FModel, I, false, [](PFSItem It) { return It->Focused; });
}
// True exactly when the current model has an item at I, the same test every neutral answer above
// rests on.
bool TFrmLVControler::ItemExist(int I) { return FModel->GetFSItem(I) != nullptr; }
std::wstring TFrmLVControler::ItemFileName(int I, bool FullPath) { return FModel->GetItemName(I, FullPath); }
TColor TFrmLVControler::ItemColor(int I) { return FModel->GetItemTextColor(static_cast<unsigned>(I)); }
bool TFrmLVControler::ItemRenamable(int I) { return FModel->IsItemRenamable(static_cast<unsigned>(I)); }
std::wstring TFrmLVControler::ItemDisplayNameForRenaming(int I) {
  return FModel->GetDisplaynameForRenaming(static_cast<unsigned>(I));
}
void TFrmLVControler::GetNodeHintText(int I, std::wstring& HintText) {
  FModel->GetHintText(static_cast<unsigned>(I), HintText);
}

// ---------------------------------------------------------------------------------------------
// Focus and selection

PFSItem TFrmLVControler::GetFocusedFSItem() { return FModel->GetFSItemFocused(); }
// -1 when the model has no focused item, else that item's own IndexInList.
int TFrmLVControler::GetFocusedItemIndex() {
  PFSItem Item = FModel->GetFSItemFocused();
  return Item ? Item->IndexInList : -1;
}
bool TFrmLVControler::SetFocusedItem(int I) { return FModel->SetFocusedItem(I, false); }
bool TFrmLVControler::SetFocusedByPIDL(PItemIDList PIDL) { return FModel->SetFocusedByPidl(PIDL); }
bool TFrmLVControler::SetFocusedByFileName(const std::wstring& Name) { return FModel->SetFocusedByFileName(Name); }
bool TFrmLVControler::SetFocusedByDisplayName(const std::wstring& Name) { return FModel->SetFocusedByCaption(Name); }
bool TFrmLVControler::SetFocusedByFullPath(const std::wstring& Path) { return FModel->SetFocusedByFullPath(Path); }

// Focuses the first row, from index 1 on, whose full PIDL is an ancestor of ChildFullPIDL and
// returns what SetFocusedItem answers. It returns false for a null child or when no row matches.
// For example, a child under A\B shown in the folder holding A focuses A's row.
bool TFrmLVControler::SetFocusedByParenthood(PItemIDList ChildFullPIDL) {
  if (!ChildFullPIDL) return false;
  // Item 0 is skipped: in folders that have one it is the ".." row, a parent of everything.
  for (int i = 1; i < FModel->Count(); ++i) {
    PFSItem Item = FModel->GetFSItem(i);
    // With FALSE, ILIsParent accepts an ancestor at any depth, not only the immediate parent; rows
    // without FullID are skipped.
    if (Item && Item->FullID && ILIsParent(Item->FullID, ChildFullPIDL, FALSE)) return FModel->SetFocusedItem(i, false);
  }
  return false;
}

// Selection commands act on the current model only; the other models keep their own selections.
void TFrmLVControler::DeselectAll() { FModel->DeselectAll(); }
void TFrmLVControler::SelectAll(bool WithFolder) { FModel->SelectAll(WithFolder); }
void TFrmLVControler::InvertSelection() { FModel->InvertSelection(); }
void TFrmLVControler::SelectByFilter() { FModel->SelectByFilter(); }
void TFrmLVControler::DeSelectByFilter() { FModel->DeselectByFilter(); }
// All six counters are filled by the current model alone; nothing is summed across models.
void TFrmLVControler::ReturnSelectionStats(int64& NbShellItems, int64& NbFiles, int64& NbFolders, int64& NbVirtuals,
                                           int64& SizeFiles, int64& SizeFolders) {
  FModel->ReturnSelectionStats(NbShellItems, NbFiles, NbFolders, NbVirtuals, SizeFiles, SizeFolders);
}

// ---------------------------------------------------------------------------------------------
// View callbacks, item commands, drag and drop

void TFrmLVControler::InitNodes(int StartIndex, int EndIndex) { FModel->InitFSItems(StartIndex, EndIndex); }
// The size format setting goes through unchanged; the model formats the cell.
void TFrmLVControler::GetNodeText(unsigned Index, int Column, std::wstring& CellText, std::uint8_t FormatSize) {
  FModel->ListviewGetText(Index, Column, CellText, FormatSize);
}
void TFrmLVControler::GetNodeImageIndex(unsigned Index, int Column, bool Overlay, bool& Ghosted, int& ImageIndex) {
  FModel->ListviewGetImageIndex(Index, Column, Overlay, Ghosted, ImageIndex);
}
bool TFrmLVControler::GenerateThumbnails(unsigned I, bool AllowIcons) {
  return FModel->GenerateThumbnail(I, AllowIcons);
}
void TFrmLVControler::SetGlobalUpdirIcons(const std::wstring& UpDir16, const std::wstring& UpDir256) {
  FModel->SetUpDirIcons(UpDir16, UpDir256);
}
void TFrmLVControler::SortList(int ColumnIndex) { FModel->SortList(ColumnIndex); }
bool TFrmLVControler::ColumnIsDate(int ColumnIndex) { return FModel->ColumnIsDate(ColumnIndex); }
bool TFrmLVControler::ColumnIsSize(int ColumnIndex) { return FModel->ColumnIsSize(ColumnIndex); }
void TFrmLVControler::LanguageHasChanged() { FModel->LanguageHasChanged(); }
void TFrmLVControler::WMCommonThreadCallback(TModelRequestResult& Result) {
  // Archive and FTP models send no background requests.
  if (FModel == FShellModel.get() || IsSearchModel(FModel)) FModel->WMCommonThreadCallback(Result);
}

bool TFrmLVControler::RenameItem(unsigned I, const std::wstring& NewName) { return FModel->RenameItem(I, NewName); }
std::wstring TFrmLVControler::CreateShortCut(int SenderTag, const std::wstring& FilePath,
                                             const std::wstring& FileName) {
  return FModel->CreateShortcut(SenderTag, FilePath, FileName);
}
bool TFrmLVControler::CanCreateDir() { return FModel->CanCreateDir(); }
bool TFrmLVControler::CreateNewDir(const std::wstring& NewDirName) {
  // An absolute path is made on disk whatever the panel shows.
  if (IsAbsolutePath(NewDirName)) return FShellModel->CreateNewDir(std::wstring(), NewDirName);
  return FModel->CreateNewDir(std::wstring(), NewDirName);
}
bool TFrmLVControler::DirSize(int I) { return FModel->DirSize(I); }
// Only clears the flag of the model current now, so a size calculation started on another model is
// not stopped.
void TFrmLVControler::AbortCalcDirSize() { FModel->CalcDirSizeContinue = false; }
void TFrmLVControler::ShowProperties(bool ForParentFolder) { FModel->ShowProperties(ForParentFolder); }
// Returns whatever the model's popup returns; the callback goes to that model.
int TFrmLVControler::ContextMenuPopUp(POINT TopLeft, bool ForParentFolder, TNotifyEvent CallBackMethod) {
  return FModel->ContextMenuPopup(TopLeft, ForParentFolder, std::move(CallBackMethod));
}
void TFrmLVControler::CopyItemsToClipboard(TDropPIDLSource* S) { FModel->CopyItemsToClipboard(S); }
void TFrmLVControler::CutItemsToClipboard(TDropPIDLSource* S) { FModel->CutItemsToClipboard(S); }
void TFrmLVControler::PasteItemFromClipboard(TDropComboTarget* T) { FModel->PasteItemFromClipboard(T); }
void TFrmLVControler::GetItemCapabilities(int I, bool& Renamable, bool& Movable, bool& Copiable, bool& Recyclable,
                                          bool& Deletable, bool& ParentIsTarget) {
  FModel->GetItemCapabilities(I, Renamable, Movable, Copiable, Recyclable, Deletable, ParentIsTarget);
}

void TFrmLVControler::BeginDrag(TDropPIDLSource* S) { FModel->BeginDrag(S); }
void TFrmLVControler::DoDrop(TDropComboTarget* T, TShiftState Shift, POINT Point, int& Effect, bool FromThisApp,
                             TNotifyEvent OnCreated, TNotifyEvent OnLaunched, TNotifyEvent OnDestroyed) {
  FModel->DoDrop(T, Shift, Point, Effect, FromThisApp, std::move(OnCreated), std::move(OnLaunched),
                 std::move(OnDestroyed));
}
std::unique_ptr<TStringList> TFrmLVControler::DoDropDataNoPIDL(const TDroppedData& Data, PItemIDList TargetID) {
  return FModel->DoDropDataNoPIDL(Data, TargetID);
}
void TFrmLVControler::DoDragOver(TDropComboTarget* T, TShiftState Shift, POINT Point, int& Effect) {
  FModel->DoDragOver(T, Shift, Point, Effect);
}
void TFrmLVControler::DoDragLeave() { FModel->DoDragLeave(); }
int TFrmLVControler::DragOverWichItem() { return FModel->DragOverWichItem(); }
void TFrmLVControler::GetDropEffectOnPath(TDropComboTarget* T, int& Effect, TShiftState Shift, POINT Point) {
  FModel->GetDropEffectOnPath(T, Effect, Shift, Point);
}
void TFrmLVControler::GetDropEffectOnItem(TDropComboTarget* T, int I, int& Effect, TShiftState Shift, POINT Point) {
  FModel->GetDropEffectOnItem(T, I, Effect, Shift, Point);
}
// The from-this-app flag is dropped: the model's handler takes only sender, drag type and the
// continue flag.
void TFrmLVControler::DoDragSourceOnDrop(TObject* Sender, int DragType, bool& ContinueDrop, bool /*FromThisApp*/) {
  FModel->DoDragSourceOnDrop(Sender, DragType, ContinueDrop);
}

// Both image lists are the system-wide ones, the same whichever model is current.
TQZImageList& TFrmLVControler::ImgLstSmall() const { return SysImageListSmall(); }
TQZImageList& TFrmLVControler::ImgLstLarge() const { return SysImageListLarge(); }

// ---------------------------------------------------------------------------------------------
// Settings pushed to the models

namespace {
// Calls Push on Shell, on Archive when there is one, and on each open FTP model, in that order.
// The search model is never included, so callers treat it after. Shell is pushed without a check,
// so it must exist.
template <class F>
void ForListModels(TBaseFrmLVModel* Shell, TBaseFrmLVModel* Archive, const TNonWinFSModelFTPList& FTP, F Push) {
  Push(Shell);
  if (Archive) Push(Archive);
  for (const auto& M : FTP) Push(M.get());
}
}  // namespace

void TFrmLVControler::SetShowHiddenAndSystem(bool Value) {
  FShowHiddenAndSystem = Value;
  FModel->bShowHiddenSystem = Value;
}

void TFrmLVControler::SetUseShellNameSpacesIfPossible(bool Value) {
  FUseShellNS = Value;
  FModel->EnumFileSystemTroughShell = Value;
}

// Value goes to the shell, archive and FTP models; the search model, when made, is set on its own
// after.
void TFrmLVControler::SetFolderMustBeSorted(bool Value) {
  FFolderMustBeSorted = Value;
  ForListModels(FShellModel.get(), FNonFSModel.get(), FarrNonFSModelFTP,
                [&](TBaseFrmLVModel* M) { M->SetSortFolders(Value); });
  if (FSearchModel) FSearchModel->Model()->SetSortFolders(true);
}

void TFrmLVControler::SetSortWithLogicalOrder(bool Value) {
  FSortWithLogicalOrder = Value;
  ForListModels(FShellModel.get(), FNonFSModel.get(), FarrNonFSModelFTP,
                [&](TBaseFrmLVModel* M) { M->SetSortWithLogicalOrder(Value); });
  if (FSearchModel) FSearchModel->Model()->SetSortWithLogicalOrder(true);
}

void TFrmLVControler::SetSortOrderAsc(bool Value) {
  FSortOrderAsc = Value;
  ForListModels(FShellModel.get(), FNonFSModel.get(), FarrNonFSModelFTP,
                [&](TBaseFrmLVModel* M) { M->SetSortOrderAsc(Value); });
  if (FSearchModel) FSearchModel->Model()->SetSortOrderAsc(Value);
}

// The models are set before the field is stored, so a throwing model leaves FSortColumn at its old
// value.
void TFrmLVControler::SetSortColumn(int Value) {
  ForListModels(FShellModel.get(), FNonFSModel.get(), FarrNonFSModelFTP,
                [&](TBaseFrmLVModel* M) { M->SetSortColumnIndex(Value); });
  if (FSearchModel) FSearchModel->Model()->SetSortColumnIndex(Value);
  FSortColumn = Value;
}

// The search model is not reached here; SearchFrameShow copies the stored index into it when it
// makes it.
void TFrmLVControler::SetImageSortAscIdx(int Value) {
  FImageSortAscIdx = Value;
  ForListModels(FShellModel.get(), FNonFSModel.get(), FarrNonFSModelFTP,
                [&](TBaseFrmLVModel* M) { M->SetImageSortAscIdx(Value); });
}

void TFrmLVControler::SetImageSortDescIdx(int Value) {
  FImageSortDescIdx = Value;
  ForListModels(FShellModel.get(), FNonFSModel.get(), FarrNonFSModelFTP,
                [&](TBaseFrmLVModel* M) { M->SetImageSortDescIdx(Value); });
}

// Every list model gets the view, or null. With null the function stops there: no back link, no
// focus hook and no reread.
void TFrmLVControler::SetAlternativeView(TfrmLVAlterBase* Value) {
  FAlternativeView = Value;
  ForListModels(FShellModel.get(), FNonFSModel.get(), FarrNonFSModelFTP,
                [&](TBaseFrmLVModel* M) { M->SetAlternativeView(Value); });
  if (!Value) return;
  Value->SetParentLV(this);
  // The view brought another item to the front: focus it and scroll the list to it.
  Value->OnFocusedItemChanged = [this](TObject*, int ItemIndex) { FModel->SetFocusedItem(ItemIndex, true); };
  // The current model rereads its source only after the view is linked and hooked.
  FModel->ReReadSource();
}

// ---------------------------------------------------------------------------------------------
// The search sheet

void TFrmLVControler::SearchFrameShow() {
  if (FSearchModel) {
    // Search mode again after browsing: the search model made the first time is current again.
    FModel = FSearchModel->Model();
    return;
  }
  // Without a search factory, or when it yields nothing, FModel stays as it was, and every guarded
  // search call below then raises.
  if (!FModels.SearchModel) return;
  FSearchModel = FModels.SearchModel();
  if (!FSearchModel) return;
  TCommonFrmLVModel* M = FSearchModel->Model();
  // Requests is replaced only when the factories give one; otherwise the model keeps its own.
  if (FModels.Requests) M->Requests = FModels.Requests;
  // The search model gets the same sync manager and callback window as the other models.
  M->InitFS(FLVSyncsManager, FThreadCallbackDestinator);
  M->SetImageSortAscIdx(FImageSortAscIdx);
  M->SetImageSortDescIdx(FImageSortDescIdx);
  // A quit request from the search sheet takes the same road as one from an archive or FTP model.
  FSearchModel->SetNeedToQuit([this](TObject* Sender) { NonFSNeedToQuit(Sender); });
  // Results that are shell items run their operations through the same dialog as the folder.
  if (auto* Shell = dynamic_cast<TIShellFolderList*>(M)) Shell->FileOpDialogFactory = FShellModel->FileOpDialogFactory;
  FModel = M;
}

// Raises the language text unless the current model is the search model. After browsing away from
// the results, every search call fails until SearchFrameShow makes them current again.
void TFrmLVControler::SearchGuard() const {
  if (!IsSearchModel(FModel)) throw Exception(GetLangConstant(L"QZListErrFindOnNonSearch"));
}

void TFrmLVControler::SearchFrameStart() {
  SearchGuard();
  FSearchModel->SearchStart();
}
void TFrmLVControler::SearchFrameAbort() {
  SearchGuard();
  FSearchModel->SearchAbort();
}
void TFrmLVControler::SearchFrameQuit() { SearchGuard(); }
TComponent* TFrmLVControler::SearchFindFile() {
  SearchGuard();
  return FSearchModel->FindFile();
}
TCommonFrmLVModel* TFrmLVControler::SearchModel() {
  SearchGuard();
  return FSearchModel->Model();
}
// Even reading the event is guarded, so it raises on a panel not showing search results.
TNotifyEvent TFrmLVControler::OnSearchBegin() const {
  SearchGuard();
  return fOnSearchBegin;
}
void TFrmLVControler::SetOnSearchBegin(TNotifyEvent Value) {
  SearchGuard();
  // The controller keeps its own copy for the getter and hands the other to the link.
  fOnSearchBegin = Value;
  FSearchModel->SetOnSearchBegin(std::move(Value));
}
TNotifyEvent TFrmLVControler::OnSearchFinish() const {
  SearchGuard();
  return fOnSearchFinish;
}
void TFrmLVControler::SetOnSearchFinish(TNotifyEvent Value) {
  SearchGuard();
  fOnSearchFinish = Value;
  FSearchModel->SetOnSearchFinish(std::move(Value));
}
TSearchOpenFolderEvent TFrmLVControler::OnSearchOpenFolder() const {
  SearchGuard();
  return FOnSearchOpenFolder;
}
void TFrmLVControler::SetOnSearchOpenFolder(TSearchOpenFolderEvent Value) {
  SearchGuard();
  FOnSearchOpenFolder = Value;
  FSearchModel->SetOnSearchOpenFolder(std::move(Value));
}

// ---------------------------------------------------------------------------------------------
// Operations between panels

TIDListArray TFrmLVControler::SelectedPIDLs(TBaseFrmLVModel* Model) const {
  // Clones the full PIDL of every selected row except "..". Only when that yields nothing does it
  // take the focused row, again not "..". Example: three selected files plus a selected ".." give
  // three clones. Nothing selected and focus on ".." gives an empty array.
  TIDListArray R;
  for (int i = 0; i < Model->Count(); ++i) {
    PFSItem Item = Model->Items(i);
    if (Item->Selected && !Item->IsUpDir && Item->FullID) R.push_back(ILClone(Item->FullID));
  }
  if (R.empty()) {
    PFSItem Focused = Model->GetFSItemFocused();
    if (Focused && !Focused->IsUpDir && Focused->FullID) R.push_back(ILClone(Focused->FullID));
  }
  return R;
}

// The operations below start from copies of the PIDLs, freed when they are done (TPIDLList): the
// operation shows dialogs, and a refresh of the folder meanwhile frees the items (and the model's
// folder PIDL).

bool TFrmLVControler::QueryFileOp(TOperationRequest Request, TFrmLVControler* TargetPane) {
  if (Request.Options.PartOfSerie) {
    // A step of a longer route: the route, not the step, is what the user sees.
    Request.OnDialogCreated = nullptr;
    Request.OnLaunched = nullptr;
    Request.OnDialogDestroyed = nullptr;
  }
  // The target model is the target pane's archive model when it is current, else its current FTP
  // model. It stays null for a shell or search target, or when no pane is given.
  TNonFSFolderList* TargetModel = nullptr;
  if (TargetPane) {
    if (TargetPane->FNonFSModel && TargetPane->FModel == TargetPane->FNonFSModel.get())
      TargetModel = TargetPane->FNonFSModel.get();
    else if (TargetPane->FModel && TargetPane->FModel == TargetPane->ModelInUseForNonWinFSFTP())
      TargetModel = TargetPane->ModelInUseForNonWinFSFTP();
  }
  // Only a shell source towards an archive or FTP target takes this branch; a search source goes
  // the general road below.
  if (FModel == FShellModel.get() && TargetModel) {
    // Into an archive or an FTP site: the target's model does the work, from this selection.
    TPIDLList Owned;
    // Owned frees the clones when the function returns. The request only borrows them, which is
    // enough because it lives no longer than this call.
    if (Request.SourcePIDLs.empty()) {
      // With SrcIsParentFolder the shown folder itself is the source; without a folder PIDL the
      // list stays empty.
      if (Request.Options.SrcIsParentFolder) {
        if (FShellModel->FullPIDL) Owned.List.push_back(ILClone(FShellModel->FullPIDL));
      } else {
        Owned.List = SelectedPIDLs(FShellModel.get());
      }
      Request.SourcePIDLs = Owned.List;
    }
    Request.TargetPIDL = TargetModel->FullPIDL;
    // The shift state is read from the keyboard at launch, not taken from the request.
    Request.Options.Shift = KeyboardStateToShiftState();
    if (Request.SourcePIDLs.empty())
      // Nothing selected: the target's model says so (its own selection is not the source).
      return TargetModel->LaunchFileOperation(
          Request.TargetPIDL, Request.OnDialogCreated, Request.OnLaunched, Request.OnDialogDestroyed, TIDListArray(),
          Request.Kind, Request.Options.Shift, Request.Options.BackGround, Request.Options.PartOfSerie);
    return TargetModel->LaunchOperation(Request);
  }
  // On the general road the target pane's folder replaces any target the request carried. Without
  // a pane, the target set by the caller stays.
  if (TargetPane) Request.TargetPIDL = TargetPane->FullPIDL();
  if ((Request.Kind == opRecycle || Request.Kind == opKill) && FModel != FShellModel.get() && !IsSearchModel(FModel)) {
    // Archive and FTP models delete without a dialog of their own.
    if (ShowTaskMessageBox(GetLangConstant(L"QZListConfirmDeletion"), MB_YESNO | MB_ICONQUESTION) != tdrYes)
      return false;
  }
  // The main form gets the focus before the launch, when it can take it.
  if (TCustomForm* Main = Application.MainForm())
    if (ControlCanFocus(Main)) Main->SetFocus();
  return FModel->LaunchOperation(Request);
}

namespace {
// Builds a request from its parts. SourcePIDLs stays empty, so QueryFileOp falls back to this
// pane's selection, or its folder with SrcIsParentFolder.
TOperationRequest RequestOf(TOperationBetweenFrames Operation, TNotifyEvent OnFileOpCreated,
                            TNotifyEvent OnFileOpLaunched, TNotifyEvent OnFileOpDestroyed, bool BackGround,
                            bool PartOfSerie, bool SrcIsParentFolder) {
  TOperationRequest R;
  R.Kind = Operation;
  R.Options.BackGround = BackGround;
  R.Options.PartOfSerie = PartOfSerie;
  R.Options.SrcIsParentFolder = SrcIsParentFolder;
  R.OnDialogCreated = std::move(OnFileOpCreated);
  R.OnLaunched = std::move(OnFileOpLaunched);
  R.OnDialogDestroyed = std::move(OnFileOpDestroyed);
  return R;
}
}  // namespace

bool TFrmLVControler::QueryFileOpFromOuterFrame(TFrmLVControler* Target, TOperationBetweenFrames Operation,
                                                TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                                                TNotifyEvent OnFileOpDestroyed, bool BackGround, bool PartOfSerie,
                                                bool SrcIsParentFolder) {
  // A null pane launches nothing and answers false.
  if (!Target) return false;
  return QueryFileOp(RequestOf(Operation, std::move(OnFileOpCreated), std::move(OnFileOpLaunched),
                               std::move(OnFileOpDestroyed), BackGround, PartOfSerie, SrcIsParentFolder),
                     Target);
}

bool TFrmLVControler::QueryFileOpFromOuterFrame(PItemIDList TargetPIDL, TOperationBetweenFrames Operation,
                                                TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                                                TNotifyEvent OnFileOpDestroyed, bool BackGround, bool PartOfSerie,
                                                bool SrcIsParentFolder) {
  TOperationRequest R = RequestOf(Operation, std::move(OnFileOpCreated), std::move(OnFileOpLaunched),
                                  std::move(OnFileOpDestroyed), BackGround, PartOfSerie, SrcIsParentFolder);
  // Only the pointer is stored; the PIDL stays the caller's and must live through the call.
  R.TargetPIDL = TargetPIDL;
  return QueryFileOp(std::move(R));
}

// ---------------------------------------------------------------------------------------------
// Archive creation and extraction

bool TFrmLVControler::LaunchOnArchiveModel(PItemIDList FullPIDLCible, const TIDListArray& PIDLs, bool BackGround,
                                           bool PartOfSerie, TOperationBetweenFrames Operation) {
  // Without an archive model the user sees the not-supported message, and the answer is false.
  if (!FNonFSModel) {
    ShowTaskMessageBox(GetLangConstant(L"QZListErrNotSupported"), MB_ICONHAND);
    return false;
  }
  // The archive model gets no dialog events and a zero shift state.
  return FNonFSModel->LaunchFileOperation(FullPIDLCible, nullptr, nullptr, nullptr, PIDLs, Operation, 0, BackGround,
                                          PartOfSerie);
}

bool TFrmLVControler::ArchiveRelay(PItemIDList FullPIDLCible, bool BackGround, bool PartOfSerie, bool SrcIsParentFolder,
                                   TOperationBetweenFrames Operation, const wchar_t* ErrorConstant) {
  // Creating or extracting from inside an archive raises. Another current model that is neither
  // shell nor search, that is FTP, only beeps and answers false.
  if (FNonFSModel && FModel == FNonFSModel.get()) throw Exception(GetLangConstant(ErrorConstant));
  if (FModel != FShellModel.get() && !IsSearchModel(FModel)) {
    if (Beep) Beep();
    return false;
  }
  TPIDLList Owned;
  TIDListArray& Sources = Owned.List;
  if (SrcIsParentFolder) {
    if (FModel->FullPIDL) Sources.push_back(ILClone(FModel->FullPIDL));
  } else {
    Sources = SelectedPIDLs(FModel);
  }
  return LaunchOnArchiveModel(FullPIDLCible, Sources, BackGround, PartOfSerie, Operation);
}

bool TFrmLVControler::ArchiveRelay(PItemIDList FullPIDLCible, const TStringList& Items, bool BackGround,
                                   bool PartOfSerie, TOperationBetweenFrames Operation) {
  TPIDLList Owned;
  // Paths PathToPIDL cannot resolve are dropped silently; if none resolve, the archive model gets
  // an empty list.
  for (int i = 0; i < Items.Count(); ++i)
    if (PItemIDList P = PathToPIDL(nullptr, Items[i])) Owned.List.push_back(P);
  return LaunchOnArchiveModel(FullPIDLCible, Owned.List, BackGround, PartOfSerie, Operation);
}

bool TFrmLVControler::UnArchiveSelected(PItemIDList FullPIDLCible, bool BackGround, bool PartOfSerie) {
  return ArchiveRelay(FullPIDLCible, BackGround, PartOfSerie, false, opUnarchive, L"QZListErrUnArcFromNonFS");
}
// The PIDL overloads go straight to the archive model, without checking which model is current;
// the caller's PIDLs stay the caller's.
bool TFrmLVControler::UnArchiveSelected(PItemIDList FullPIDLCible, const TIDListArray& ArrOfPIDLs, bool BackGround,
                                        bool PartOfSerie) {
  return LaunchOnArchiveModel(FullPIDLCible, ArrOfPIDLs, BackGround, PartOfSerie, opUnarchive);
}
bool TFrmLVControler::UnArchiveSelected(PItemIDList FullPIDLCible, const TStringList& ArrOfItems, bool BackGround,
                                        bool PartOfSerie) {
  return ArchiveRelay(FullPIDLCible, ArrOfItems, BackGround, PartOfSerie, opUnarchive);
}
bool TFrmLVControler::DoArchiveSelected(PItemIDList FullPIDLCible, bool BackGround, bool PartOfSerie,
                                        bool SrcIsParentFolder) {
  return ArchiveRelay(FullPIDLCible, BackGround, PartOfSerie, SrcIsParentFolder, opArchive, L"QZListErrDoArcFromNonFS");
}
bool TFrmLVControler::DoArchiveSelected(PItemIDList FullPIDLCible, const TIDListArray& ArrOfPIDLs, bool BackGround,
                                        bool PartOfSerie) {
  return LaunchOnArchiveModel(FullPIDLCible, ArrOfPIDLs, BackGround, PartOfSerie, opArchive);
}
bool TFrmLVControler::DoArchiveSelected(PItemIDList FullPIDLCible, const TStringList& ArrOfItems, bool BackGround,
                                        bool PartOfSerie) {
  return ArchiveRelay(FullPIDLCible, ArrOfItems, BackGround, PartOfSerie, opArchive);
}

// ---------------------------------------------------------------------------------------------
// Real files for items

std::unique_ptr<TStringList> TFrmLVControler::ForceSelectionToRealShellAndReturnList(bool bFullPaths, bool AllowPartial,
                                                                                     bool FocusedFileOnly) {
  return RealFiles(nullptr, bFullPaths, AllowPartial, FocusedFileOnly);
}

std::unique_ptr<TStringList> TFrmLVControler::ForceFSItemToRealShellAndReturnList(PFSItem FSItem, bool bFullPaths,
                                                                                  bool AllowPartial,
                                                                                  bool FocusedFileOnly) {
  // A null item answers nullptr here; it does not fall back to the selection.
  if (!FSItem) return nullptr;
  return RealFiles(FSItem, bFullPaths, AllowPartial, FocusedFileOnly);
}

std::unique_ptr<TStringList> TFrmLVControler::RealFiles(PFSItem FSItem, bool bFullPaths, bool AllowPartial,
                                                        bool FocusedFileOnly) {
  // A new temporary folder is made for each call, and nullptr is returned when it cannot be made.
  // Cleanup tries to remove it at every return, which succeeds only if nothing was put in it, so
  // extracted files stay for the caller.
  std::wstring Folder = CreateUniqueTempFolder();
  if (Folder.empty()) return nullptr;
  Folder = IncludeTrailingBackslash(Folder);
  struct TRemoveIfEmpty {
    std::wstring Folder;
    ~TRemoveIfEmpty() { RemoveDirectoryW(Folder.c_str()); }  // fails, as it should, unless empty
  } Cleanup{Folder};

  std::unique_ptr<TStringList> R;
  // Archive and FTP items are extracted into the folder. Its content is listed when extraction
  // succeeded or when AllowPartial accepts what was made.
  const bool NonWinFS = (FNonFSModel && FModel == FNonFSModel.get()) || IsFTPModel(FModel);
  if (NonWinFS) {
    auto* Model = static_cast<TCommonNonWinFSFrmLVModel*>(FModel);
    bool Done = FSItem ? Model->ExtractFSItem(FSItem, Folder, true, false, false)
                       : Model->ExtractFilesSelected(Folder, true, false, false, FocusedFileOnly);
    if (Done || AllowPartial) R = ListFolder(Folder, L"*.*", lfoFolders, nullptr, nullptr, true, true, true);
  } else if ((FModel == FShellModel.get() || IsSearchModel(FModel)) && FModels.ExtractFromVirtual) {
    R = FModels.ExtractFromVirtual(static_cast<TCommonFrmLVModel*>(FModel), FSItem, Folder, FocusedFileOnly);
    if (R && !bFullPaths)
      for (int i = 0; i < R->Count(); ++i) R->Put(i, ExtractFileName((*R)[i]));
  }
  return R;
}
