/*
 * Turns the shell items of a drag into absolute PIDLs and forwards the drag-and-drop layer's
 * target events to a widget's handlers, keeping those items between the drag entering and the
 * drop. TakeFrom builds every item list, whether read from a data object or copied from entries.
 * DragShellItem starts a drag of one shell item.
 */
#include "panel/navigation/uNavShellHooks.h"

#include "platform/dragdrop/DropPIDLSource.h"
#include "platform/rtl/ComPtr.h"

void TDraggedItems::Clear() {
  for (PItemIDList& P : Items) FreePIDL(P);
  Items.clear();
  Folder.reset();
}

void TDraggedItems::ReadFrom(IDataObject* Data) { TakeFrom(ReadShellIDList(Data)); }

void TDraggedItems::CopyFrom(const std::vector<LPITEMIDLIST>& ShellIDList) {
  std::vector<LPITEMIDLIST> Copy;
  Copy.reserve(ShellIDList.size());
  for (LPITEMIDLIST P : ShellIDList) Copy.push_back(ILClone(P));
  TakeFrom(std::move(Copy));
}

// The first entry becomes Folder and each later one is combined with it. For example, three
// entries give Folder plus two absolute Items, so PIDLCount is 3.
void TDraggedItems::TakeFrom(std::vector<LPITEMIDLIST>&& List) {
  // Clearing first keeps a previous drag's PIDLs from mixing into this one.
  Clear();
  if (List.empty()) return;
  Folder.reset(List[0]);
  for (size_t i = 1; i < List.size(); ++i) {
    TAbsolutePIDL Child(List[i]);
    Items.push_back(ILCombine(Folder.get(), Child.get()));
  }
}

TNavDropTarget::TNavDropTarget() {
  FTarget.DragTypes = ~DWORD(0);  // the widgets see the effects as offered
  FTarget.OnEnter = [this](TDropComboTarget* S) { FItems.CopyFrom(S->PIDLs()); };
  FTarget.OnDragOver = [this](TDropComboTarget* S, TShiftState, POINT Pt, int& E) {
    // With no handler the target reports no effect, refusing the drop.
    if (!OnDragOver) {
      E = DROPEFFECT_NONE;
      return;
    }
    DWORD Effect = static_cast<DWORD>(E);
    OnDragOver(S->DataObject(), FItems, S->KeyState(), Pt, Effect);
    E = static_cast<int>(Effect);
  };
  FTarget.OnLeave = [this](TDropComboTarget*) {
    if (OnDragLeave) OnDragLeave();
    FItems.Clear();
  };
  FTarget.OnDrop = [this](TDropComboTarget* S, TShiftState, POINT Pt, int& E) {
    // The items are read again for the drop handler and cleared afterwards.
    FItems.CopyFrom(S->PIDLs());
    DWORD Effect = static_cast<DWORD>(E);
    if (OnDrop)
      OnDrop(S->DataObject(), FItems, S->KeyState(), Pt, Effect);
    else
      Effect = DROPEFFECT_NONE;
    E = static_cast<int>(Effect);
    FItems.Clear();
  };
}

DWORD DragShellItem(IShellFolder* ParentFolder, PItemIDList RelPIDL, HWND Owner) {
  // A null folder or PIDL, or a failed data-object request, starts no drag.
  if (!ParentFolder || !RelPIDL) return DROPEFFECT_NONE;
  TComPtr<IDataObject> Data;
  PCUITEMID_CHILD Items[1] = {RelPIDL};
  if (FAILED(ParentFolder->GetUIObjectOf(Owner, 1, Items, IID_IDataObject, nullptr, reinterpret_cast<void**>(&Data))) ||
      !Data)
    return DROPEFFECT_NONE;
  return RunDragDrop(Data.get(), DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
}
