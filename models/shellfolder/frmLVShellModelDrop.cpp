// The shell-folder model as a drop target and drag source through the drag-and-drop layer: the
// drop target's shell items go to GetDropEffectOnPIDLs and DoDropPIDLs, data without shell items
// (a URL, file contents) is saved into the folder, and a drag of the selection is run by the
// layer's PIDL source.
#include "models/shellfolder/frmLVShellModel.h"
#include "models/list/uDroppedDataObject.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/dragdrop/DropPIDLSource.h"

namespace {
// Both PIDLs name places on the same drive (the first three characters of their parsing names).
bool SameVolume(PItemIDList A, PItemIDList B) {
  std::wstring NA, NB;
  GetPIDLParsingName(A, NA);
  GetPIDLParsingName(B, NB);
  return NA.size() >= 3 && NB.size() >= 3 && NA[1] == L':' && towupper(NA[0]) == towupper(NB[0]) && NB[1] == L':';
}

TIDListArray DroppedPIDLs(TDropComboTarget* T) {
  return T ? TIDListArray(T->PIDLs().begin(), T->PIDLs().end()) : TIDListArray();
}
}  // namespace

void TIShellFolderList::GetDropEffectOnPath(TDropComboTarget* aDropTarget, int& Effect, TShiftState ShiftState,
                                            POINT Point) {
  if (!aDropTarget) {
    Effect = 0;
    return;
  }
  if (aDropTarget->PIDLCount() < 2) {
    // Data without shell items is saved as files: a copy into a folder on disk.
    const bool Savable = !aDropTarget->URL().empty() || aDropTarget->HasFileStreams();
    Effect = Savable && !PathIsVirtualFolder ? (Effect & DROPEFFECT_COPY) : 0;
    return;
  }
  GetDropEffectOnPIDLs(aDropTarget->DataObject(), aDropTarget->Target(), DroppedPIDLs(aDropTarget), nullptr, Effect,
                       ShiftState, Point);
}

void TIShellFolderList::GetDropEffectOnItem(TDropComboTarget* aDropTarget, int ItemIndex, int& Effect,
                                            TShiftState ShiftState, POINT Point) {
  PFSItem Item = GetFSItem(ItemIndex);
  if (!aDropTarget || !Item) {
    Effect = 0;
    return;
  }
  if (aDropTarget->PIDLCount() < 2) {
    Effect = 0;  // data goes into the listed folder, not onto a row
    return;
  }
  GetDropEffectOnPIDLs(aDropTarget->DataObject(), aDropTarget->Target(), DroppedPIDLs(aDropTarget), Item, Effect,
                       ShiftState, Point);
}

void TIShellFolderList::BeginDrag(TDropPIDLSource* DDSource) {
  if (!DDSource) return;
  BeginDragPIDLs([DDSource](PItemIDList Folder, const TIDListArray& Children) {
    DDSource->SetPIDLs(Folder, std::vector<LPCITEMIDLIST>(Children.begin(), Children.end()));
    DDSource->Execute();
    DDSource->Clear();
  });
}

void TIShellFolderList::DoDrop(TDropComboTarget* DDTarget, TShiftState ShiftState, POINT Point, int& Effect,
                               bool DragDropFromThisApp, TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                               TNotifyEvent OnFileOpDestroyed) {
  if (!DDTarget) {
    Effect = 0;
    return;
  }
  // (-1,-1): the listed folder itself (a drop on the breadcrumb bar's free area).
  const int Row = (Point.x == -1 && Point.y == -1) || !LVSync ? -1 : LVSync->GetItemAt(Point.x, Point.y);
  PFSItem Item = GetFSItem(Row);
  if (Item && Item->IsUpDir) Item = nullptr;
  ClearDragOverItem();
  if (DDTarget->PIDLCount() < 2) {
    std::unique_ptr<TStringList> Written;
    if (DDTarget->DataObject()) Written = DoDropDataNoPIDL(TDataObjectDroppedData(DDTarget->DataObject()), FullPIDL);
    if (!Written) Effect = 0;
    return;
  }
  // The drop offers what the source allows: the target grants its part and the keys choose one.
  const TIDListArray PIDLs = DroppedPIDLs(DDTarget);
  int Granted = Effect;
  GetDropEffectOnPIDLs(DDTarget->DataObject(), DDTarget->Target(), PIDLs, Item, Granted, ShiftState, Point);
  Effect = ResolveDropEffect(Effect & Granted, ShiftState, SameVolume(PIDLs[0], Item ? Item->FullID : FullPIDL));
  if (Effect == 0) return;
  DoDropPIDLs(DDTarget->DataObject(), PIDLs, Item, ShiftState, Effect, DragDropFromThisApp, std::move(OnFileOpCreated),
              std::move(OnFileOpLaunched), std::move(OnFileOpDestroyed));
}
