/*
 * Turns the shell ID list of dragged data into absolute PIDLs, makes a window an OLE drop target,
 * and starts a shell drag of one item. The drop target holds the data object and its items from
 * DragEnter until DragLeave or Drop, and hands them to its callbacks with the point in client
 * coordinates.
 */
#include "panel/uNavShellHooks.h"

void TDraggedItems::Clear() {
  for (PItemIDList& P : Items) FreePIDL(P);
  Items.clear();
  FreePIDL(Folder);
}

void TDraggedItems::ReadFrom(IDataObject* Data) {
  // Clearing first keeps the items of an earlier drag out of this one; when the data has no ID
  // list the result stays empty.
  Clear();
  if (!Data) return;
  static const CLIPFORMAT Fmt = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_SHELLIDLIST));
  FORMATETC FE{Fmt, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM SM{};
  if (FAILED(Data->GetData(&FE, &SM))) return;
  const SIZE_T Size = GlobalSize(SM.hGlobal);
  if (auto* Ida = static_cast<const CIDA*>(GlobalLock(SM.hGlobal))) {
    // Offsets are checked against the block: the data comes from another program.
    const SIZE_T Header = sizeof(UINT) * (static_cast<SIZE_T>(Ida->cidl) + 2);
    // The block holds cidl, then cidl + 1 offsets: with cidl 3, five UINTs (20 bytes) must fit
    // before any offset is read.
    if (Size >= sizeof(CIDA) && Header <= Size) {
      auto At = [&](UINT i) -> PCUIDLIST_RELATIVE {
        UINT Off = Ida->aoffset[i];
        return Off < Size ? reinterpret_cast<PCUIDLIST_RELATIVE>(reinterpret_cast<const BYTE*>(Ida) + Off) : nullptr;
      };
      // Offset 0 is the parent folder and offsets 1..cidl are children relative to it. Each child
      // is combined with the folder into an absolute PIDL, and any whose offset lies past the
      // block is left out.
      if (auto Parent = At(0)) {
        Folder = ILClone(reinterpret_cast<PCIDLIST_ABSOLUTE>(Parent));
        for (UINT i = 1; i <= Ida->cidl; ++i)
          if (auto Item = At(i)) Items.push_back(ILCombine(Folder, Item));
      }
    }
    GlobalUnlock(SM.hGlobal);
  }
  ReleaseStgMedium(&SM);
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
  // The reference is held so that DragOver, which is given no data object, can pass it on.
  if (FData) FData->Release();
  FData = Data;
  if (FData) FData->AddRef();
  FItems.ReadFrom(Data);
  return DragOver(KeyState, Pt, Effect);
}

HRESULT TNavDropTarget::DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) {
  DWORD E = *Effect;
  // Without an OnDragOver handler the effect is none, so no drop is offered.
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
  // Drop reads the items from the data it is given, then clears its state as DragLeave does,
  // without calling OnDragLeave.
  FItems.ReadFrom(Data);
  DWORD E = *Effect;
  if (OnDrop) OnDrop(Data, FItems, KeyState, ToClient(Pt), E);
  *Effect = E;
  if (FData) FData->Release();
  FData = nullptr;
  FItems.Clear();
  return S_OK;
}

namespace {

class TSimpleDropSource : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDropSource) {
      *ppv = static_cast<IDropSource*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // No reference counting: the source lives on DragShellItem's stack, and DoDragDrop returns
  // before it goes.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL Escape, DWORD KeyState) override {
    if (Escape) return DRAGDROP_S_CANCEL;
    // Once neither mouse button is down, the drag ends in a drop.
    if (!(KeyState & (MK_LBUTTON | MK_RBUTTON))) return DRAGDROP_S_DROP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

}  // namespace

DWORD DragShellItem(IShellFolder* ParentFolder, PItemIDList RelPIDL, HWND Owner) {
  if (!ParentFolder || !RelPIDL) return DROPEFFECT_NONE;
  IDataObject* Data = nullptr;
  PCUITEMID_CHILD Items[1] = {RelPIDL};
  if (FAILED(ParentFolder->GetUIObjectOf(Owner, 1, Items, IID_IDataObject, nullptr, reinterpret_cast<void**>(&Data))) ||
      !Data)
    return DROPEFFECT_NONE;
  TSimpleDropSource Source;
  DWORD Effect = DROPEFFECT_NONE;
  DoDragDrop(Data, &Source, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &Effect);
  Data->Release();
  return Effect;
}
