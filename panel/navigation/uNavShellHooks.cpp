#include "panel/navigation/uNavShellHooks.h"

#include "platform/dragdrop/DropComboTarget.h"
#include "platform/dragdrop/DropPIDLSource.h"

void TDraggedItems::Clear() {
  for (PItemIDList& P : Items) FreePIDL(P);
  Items.clear();
  FreePIDL(Folder);
}

void TDraggedItems::ReadFrom(IDataObject* Data) {
  Clear();
  std::vector<LPITEMIDLIST> List = ReadShellIDList(Data);
  if (List.empty()) return;
  Folder = List[0];
  for (size_t i = 1; i < List.size(); ++i) {
    Items.push_back(ILCombine(Folder, List[i]));
    ILFree(List[i]);
  }
}

bool TNavDropTarget::Register(HWND Window) {
  Revoke();
  if (FAILED(RegisterDragDrop(Window, this))) return false;
  FWindow = Window;
  return true;
}

void TNavDropTarget::Revoke() {
  if (FWindow) RevokeDragDrop(FWindow);
  FWindow = nullptr;
}

HRESULT TNavDropTarget::QueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IUnknown || riid == IID_IDropTarget) {
    *ppv = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

POINT TNavDropTarget::ToClient(POINTL Pt) const {
  POINT P{Pt.x, Pt.y};
  if (FWindow) ScreenToClient(FWindow, &P);
  return P;
}

HRESULT TNavDropTarget::DragEnter(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) {
  if (FData) FData->Release();
  FData = Data;
  if (FData) FData->AddRef();
  FItems.ReadFrom(Data);
  return DragOver(KeyState, Pt, Effect);
}

HRESULT TNavDropTarget::DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) {
  DWORD E = *Effect;
  if (OnDragOver)
    OnDragOver(FData, FItems, KeyState, ToClient(Pt), E);
  else
    E = DROPEFFECT_NONE;
  *Effect = E;
  return S_OK;
}

HRESULT TNavDropTarget::DragLeave() {
  if (OnDragLeave) OnDragLeave();
  if (FData) FData->Release();
  FData = nullptr;
  FItems.Clear();
  return S_OK;
}

HRESULT TNavDropTarget::Drop(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) {
  FItems.ReadFrom(Data);
  DWORD E = *Effect;
  if (OnDrop) OnDrop(Data, FItems, KeyState, ToClient(Pt), E);
  *Effect = E;
  if (FData) FData->Release();
  FData = nullptr;
  FItems.Clear();
  return S_OK;
}

DWORD DragShellItem(IShellFolder* ParentFolder, PItemIDList RelPIDL, HWND Owner) {
  if (!ParentFolder || !RelPIDL) return DROPEFFECT_NONE;
  IDataObject* Data = nullptr;
  PCUITEMID_CHILD Items[1] = {RelPIDL};
  if (FAILED(ParentFolder->GetUIObjectOf(Owner, 1, Items, IID_IDataObject, nullptr, reinterpret_cast<void**>(&Data))) ||
      !Data)
    return DROPEFFECT_NONE;
  const DWORD Effect = RunDragDrop(Data, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
  Data->Release();
  return Effect;
}
