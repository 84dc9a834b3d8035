/*
 * Reads what an OLE drag or the clipboard carries into plain values: shell item lists, file names,
 * text, URL and whether named streams are offered. The COM drop callbacks re-read the data object
 * on entry and at the drop, hand the owner's events client points and shift state, and mask every
 * effect they return by DragTypes. ReadData is the single place that fills or empties the cached
 * values, and the events read them through the accessors.
 */
#include "platform/dragdrop/DropComboTarget.h"

namespace {

CLIPFORMAT Registered(const wchar_t* Name) { return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(Name)); }

bool HasFormat(IDataObject* Data, CLIPFORMAT Format) {
  // Only HGLOBAL content is asked for, the only medium the readers below accept.
  FORMATETC FE{Format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  return Data && Data->QueryGetData(&FE) == S_OK;
}

// The text of an HGLOBAL format (wide or 8-bit), up to its first terminator.
std::wstring ReadGlobalText(IDataObject* Data, CLIPFORMAT Format, bool Wide) {
  std::wstring Result;
  FORMATETC FE{Format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM SM{};
  // SM stays zeroed on failure, so nothing needs releasing on that early return.
  if (!Data || FAILED(Data->GetData(&FE, &SM))) return Result;
  if (SM.tymed == TYMED_HGLOBAL && SM.hGlobal) {
    const SIZE_T Size = GlobalSize(SM.hGlobal);
    if (const void* P = GlobalLock(SM.hGlobal)) {
      if (Wide) {
        const auto* W = static_cast<const wchar_t*>(P);
        // The scan stops at the first NUL or at the block's end, whichever comes first, so an
        // unterminated block cannot be overread.
        const SIZE_T N = Size / sizeof(wchar_t);
        SIZE_T L = 0;
        while (L < N && W[L]) ++L;
        Result.assign(W, L);
      } else {
        const auto* A = static_cast<const char*>(P);
        SIZE_T L = 0;
        while (L < Size && A[L]) ++L;
        if (L) {
          // The first call only measures the converted length; the second fills the string sized
          // from it.
          int N = MultiByteToWideChar(CP_ACP, 0, A, static_cast<int>(L), nullptr, 0);
          Result.resize(static_cast<size_t>(N));
          MultiByteToWideChar(CP_ACP, 0, A, static_cast<int>(L), Result.data(), N);
        }
      }
      GlobalUnlock(SM.hGlobal);
    }
  }
  ReleaseStgMedium(&SM);
  return Result;
}

}  // namespace

CLIPFORMAT CF_ShellIDList() {
  // Function-local statics register each name once, on first use, and return the same number
  // afterwards.
  static const CLIPFORMAT F = Registered(CFSTR_SHELLIDLIST);
  return F;
}
CLIPFORMAT CF_FileGroupDescriptorW() {
  static const CLIPFORMAT F = Registered(CFSTR_FILEDESCRIPTORW);
  return F;
}
CLIPFORMAT CF_URLW() {
  static const CLIPFORMAT F = Registered(CFSTR_INETURLW);
  return F;
}
CLIPFORMAT CF_PreferredDropEffect() {
  static const CLIPFORMAT F = Registered(CFSTR_PREFERREDDROPEFFECT);
  return F;
}

std::vector<LPITEMIDLIST> ReadShellIDList(IDataObject* Data) {
  std::vector<LPITEMIDLIST> Result;
  FORMATETC FE{CF_ShellIDList(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM SM{};
  if (!Data || FAILED(Data->GetData(&FE, &SM))) return Result;
  if (SM.tymed == TYMED_HGLOBAL && SM.hGlobal) {
    const SIZE_T Size = GlobalSize(SM.hGlobal);
    if (const auto* Block = static_cast<const BYTE*>(GlobalLock(SM.hGlobal))) {
      const auto* Ida = reinterpret_cast<const CIDA*>(Block);
      // The header is the count plus cidl+1 offsets (the folder and each item); with cidl 2 that
      // is 4 UINTs, 16 bytes, which must fit before any offset is read.
      if (Size >= sizeof(CIDA) && sizeof(UINT) * (static_cast<SIZE_T>(Ida->cidl) + 2) <= Size) {
        // Inclusive bound: entry 0 is the folder, entries 1 to cidl the items.
        for (UINT i = 0; i <= Ida->cidl; ++i) {
          const UINT Off = Ida->aoffset[i];
          if (Off >= Size) break;
          // The id list must end inside the block.
          SIZE_T At = Off;
          bool Ends = false;
          // Walks the item ids by their leading byte counts until a zero count ends the list; a
          // count that leads past the block leaves Ends false and stops the reading.
          while (At + sizeof(USHORT) <= Size) {
            USHORT Cb = 0;
            memcpy(&Cb, Block + At, sizeof(Cb));
            if (Cb == 0) {
              Ends = true;
              break;
            }
            At += Cb;
          }
          if (!Ends) break;
          // Cloning detaches the entry from the HGLOBAL, which is released below.
          Result.push_back(ILClone(reinterpret_cast<LPCITEMIDLIST>(Block + Off)));
        }
      }
      GlobalUnlock(SM.hGlobal);
    }
  }
  ReleaseStgMedium(&SM);
  return Result;
}

std::vector<std::wstring> ReadDropFiles(IDataObject* Data) {
  std::vector<std::wstring> Result;
  FORMATETC FE{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM SM{};
  if (!Data || FAILED(Data->GetData(&FE, &SM))) return Result;
  if (SM.tymed == TYMED_HGLOBAL && SM.hGlobal) {
    auto H = static_cast<HDROP>(SM.hGlobal);
    // 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT Count = DragQueryFileW(H, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < Count; ++i) {
      // The length query leaves out the terminator, hence the extra character; the string is then
      // cut to the length actually copied.
      std::wstring F(DragQueryFileW(H, i, nullptr, 0) + 1, L'\0');
      F.resize(DragQueryFileW(H, i, F.data(), static_cast<UINT>(F.size())));
      Result.push_back(F);
    }
  }
  ReleaseStgMedium(&SM);
  return Result;
}

int ResolveDropEffect(int Allowed, TShiftState Shift, bool SameVolume) {
  // Example: Shift alone with Allowed COPY|LINK wants MOVE, which is not allowed, so the fallback
  // loop returns COPY.
  Allowed &= DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  int Wanted;
  if (((Shift & ssCtrl) && (Shift & ssShift)) || (Shift & ssAlt))
    Wanted = DROPEFFECT_LINK;
  else if (Shift & ssCtrl)
    Wanted = DROPEFFECT_COPY;
  else if (Shift & ssShift)
    Wanted = DROPEFFECT_MOVE;
  else
    Wanted = SameVolume ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  if (Allowed & Wanted) return Wanted;
  for (int E : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK})
    if (Allowed & E) return E;
  return DROPEFFECT_NONE;
}

TDropComboTarget::~TDropComboTarget() {
  Unregister();
  ClearData();
}

bool TDropComboTarget::Register(HWND Window) {
  // A target registered on another window is revoked first, so one object is never registered
  // twice.
  Unregister();
  if (!Window || FAILED(RegisterDragDrop(Window, this))) return false;
  FWindow = Window;
  return true;
}

void TDropComboTarget::Unregister() {
  if (FWindow) RevokeDragDrop(FWindow);
  FWindow = nullptr;
}

LPITEMIDLIST TDropComboTarget::AbsolutePIDL(int Index) const {
  // Index 0 is the folder itself, so only 1 to PIDLCount()-1 give an item.
  if (Index < 1 || Index >= PIDLCount()) return nullptr;
  return ILCombine(FPIDLs.List[0], FPIDLs.List[static_cast<size_t>(Index)]);
}

void TDropComboTarget::FreePIDLs() {
  // Swapping into a local owner empties FPIDLs; the old entries go with that owner when it leaves
  // scope.
  TPIDLListOwner<TCoTaskMemFreePIDL> Old;
  Old.List.swap(FPIDLs.List);
}

void TDropComboTarget::ReadData(IDataObject* Data) {
  // The reference is taken before reset so the object stays alive even when FData already held
  // this same object.
  if (Data) Data->AddRef();
  FData.reset(Data);
  FreePIDLs();
  FFiles.clear();
  FText.clear();
  FURL.clear();
  FHasStreams = false;
  if (!Data) return;
  FPIDLs.List = ReadShellIDList(Data);
  FFiles = ReadDropFiles(Data);
  FText = ReadGlobalText(Data, CF_UNICODETEXT, true);
  // The 8-bit text is tried only when no wide text was found; the URL below falls back the same
  // way.
  if (FText.empty()) FText = ReadGlobalText(Data, CF_TEXT, false);
  FURL = ReadGlobalText(Data, CF_URLW(), true);
  if (FURL.empty()) FURL = ReadGlobalText(Data, Registered(CFSTR_INETURLA), false);
  FHasStreams = HasFormat(Data, CF_FileGroupDescriptorW());
}

bool TDropComboTarget::CanPasteFromClipboard() {
  TComPtr<IDataObject> Data;
  if (OleGetClipboard(&Data) != S_OK || !Data) return false;
  // Text alone does not count as something to paste.
  return HasFormat(Data.get(), CF_ShellIDList()) || HasFormat(Data.get(), CF_HDROP) ||
         HasFormat(Data.get(), CF_FileGroupDescriptorW()) || HasFormat(Data.get(), CF_URLW());
}

POINT TDropComboTarget::ToClient(POINTL Pt) const {
  POINT P{Pt.x, Pt.y};
  // Without a registered window the screen point is passed through unchanged.
  if (FWindow) ScreenToClient(FWindow, &P);
  return P;
}

HRESULT TDropComboTarget::DragEnter(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) {
  ReadData(Data);
  if (OnEnter) OnEnter(this);
  // The entry is answered as a first DragOver, so OnDragOver also decides the entry effect.
  return DragOver(KeyState, Pt, Effect);
}

HRESULT TDropComboTarget::DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) {
  FKeyState = KeyState;
  // Without OnDragOver the drag is refused; whatever the handler picks is masked by DragTypes
  // again.
  int E = static_cast<int>(*Effect & DragTypes);
  if (OnDragOver)
    OnDragOver(this, KeysToShiftState(KeyState), ToClient(Pt), E);
  else
    E = DROPEFFECT_NONE;
  *Effect = static_cast<DWORD>(E) & DragTypes;
  return S_OK;
}

HRESULT TDropComboTarget::DragLeave() {
  if (OnLeave) OnLeave(this);
  // The data object and every cached value are dropped once the drag has left.
  ClearData();
  return S_OK;
}

HRESULT TDropComboTarget::Drop(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) {
  // The drop brings its own data object, so it is read afresh; the values are cleared again after
  // OnDrop.
  ReadData(Data);
  FKeyState = KeyState;
  int E = static_cast<int>(*Effect & DragTypes);
  if (OnDrop)
    OnDrop(this, KeysToShiftState(KeyState), ToClient(Pt), E);
  else
    E = DROPEFFECT_NONE;
  *Effect = static_cast<DWORD>(E) & DragTypes;
  ClearData();
  return S_OK;
}
