/*
 * Builds the shell's drag and clipboard forms of one folder and its child items and serves them
 * through a data object held as one byte string per clipboard format. TDropPIDLSource keeps cloned
 * PIDLs; MakeDataObject turns them into the "Shell IDList Array" block and, when every child is on
 * disk, a DROPFILES block. Execute runs a drag through RunDragDrop with a stack-held drop source,
 * and CopyToClipboard hands a new data object with a preferred effect to the clipboard. GetData
 * copies the stored bytes into a new HGLOBAL on each call.
 */
#include "platform/dragdrop/DropPIDLSource.h"

#include <shellapi.h>

#include <cstring>

#include "platform/dragdrop/DropComboTarget.h"
#include "platform/rtl/ComPtr.h"

namespace {

UINT PIDLSize(LPCITEMIDLIST P) { return P ? ILGetSize(P) : 0; }

// The "Shell IDList Array" block of a folder and its children.
std::string MakeIDListBlock(LPCITEMIDLIST Folder, const std::vector<LPCITEMIDLIST>& Children) {
  const UINT Count = static_cast<UINT>(Children.size());
  // One UINT of count plus Count+1 offsets; with two children the header is 16 bytes and the
  // folder's offset is 16.
  const size_t Header = sizeof(UINT) * (Count + 2);
  std::string Block(Header, '\0');
  auto Put = [&Block](UINT Index, LPCITEMIDLIST P) {
    // Each offset is the block size before its PIDL is appended, so entries lie in call order; a
    // null PIDL adds no bytes and shares its offset with the next entry.
    const UINT Off = static_cast<UINT>(Block.size());
    memcpy(Block.data() + sizeof(UINT) * (Index + 1), &Off, sizeof(UINT));
    Block.append(reinterpret_cast<const char*>(P), PIDLSize(P));
  };
  memcpy(Block.data(), &Count, sizeof(UINT));
  Put(0, Folder);
  for (UINT i = 0; i < Count; ++i) Put(i + 1, Children[i]);
  return Block;
}

// A DROPFILES block of the children that are files or folders on disk; empty when one is not.
std::string MakeHDropBlock(LPCITEMIDLIST Folder, const std::vector<LPCITEMIDLIST>& Children) {
  std::wstring Names;
  for (LPCITEMIDLIST C : Children) {
    TAbsolutePIDL Abs(ILCombine(Folder, C));
    wchar_t Path[MAX_PATH * 4] = {};
    // The buffer is four times MAX_PATH so longer paths still fit; a child without a file-system
    // path, or with an empty one, makes the whole block empty.
    const bool Ok = Abs && SHGetPathFromIDListEx(Abs.get(), Path, MAX_PATH * 4, GPFIDL_DEFAULT) && Path[0];
    Abs.reset();
    if (!Ok) return {};
    Names += Path;
    Names += L'\0';
  }
  if (Names.empty()) return {};
  // The list ends with a second NUL after the last name's own.
  Names += L'\0';
  DROPFILES DF{};
  // The names start right after the header and are wide characters.
  DF.pFiles = sizeof(DROPFILES);
  DF.fWide = TRUE;
  std::string Block(reinterpret_cast<const char*>(&DF), sizeof(DF));
  Block.append(reinterpret_cast<const char*>(Names.data()), Names.size() * sizeof(wchar_t));
  return Block;
}

// Lives on the stack of the drag it serves.
class TPIDLDropSource : public TComMember<IDropSource> {
 public:
  explicit TPIDLDropSource(const std::function<void(DWORD, bool&)>& OnDrop) : FOnDrop(OnDrop) {}
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL Escape, DWORD KeyState) override {
    if (Escape) return DRAGDROP_S_CANCEL;
    // While a mouse button is held the drag goes on; the release of the buttons is what triggers
    // the question below.
    if (KeyState & (MK_LBUTTON | MK_RBUTTON)) return S_OK;
    bool Continue = true;
    if (FOnDrop) FOnDrop(FLastEffect, Continue);
    return Continue ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD Effect) override {
    FLastEffect = Effect;
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }

 private:
  // Held by reference: the function must outlive this object, which RunDragDrop guarantees by
  // keeping both in its own frame.
  const std::function<void(DWORD, bool&)>& FOnDrop;
  DWORD FLastEffect = DROPEFFECT_NONE;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Data object

void TPIDLDataObject::SetPIDLs(LPCITEMIDLIST Folder, const std::vector<LPCITEMIDLIST>& Children) {
  FData[CF_ShellIDList()] = MakeIDListBlock(Folder, Children);
  std::string Drop = MakeHDropBlock(Folder, Children);
  // A CF_HDROP from an earlier call is erased when the new items are not all on disk, so no stale
  // file list is offered.
  if (!Drop.empty())
    FData[CF_HDROP] = std::move(Drop);
  else
    FData.erase(CF_HDROP);
}

void TPIDLDataObject::SetGlobal(CLIPFORMAT Format, const void* Bytes, size_t Size) {
  FData[Format] = std::string(static_cast<const char*>(Bytes), Size);
}

void TPIDLDataObject::SetText(const std::wstring& Text) {
  // The length includes the terminating NUL.
  SetGlobal(CF_UNICODETEXT, Text.c_str(), (Text.size() + 1) * sizeof(wchar_t));
}

void TPIDLDataObject::SetPreferredEffect(DWORD Effect) { SetGlobal(CF_PreferredDropEffect(), &Effect, sizeof(Effect)); }

HRESULT TPIDLDataObject::QueryGetData(FORMATETC* Format) {
  if (!Format) return E_INVALIDARG;
  if (!(Format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
  // Only the medium and the format are checked; aspect and index are not.
  return FData.count(Format->cfFormat) ? S_OK : DV_E_FORMATETC;
}

HRESULT TPIDLDataObject::GetData(FORMATETC* Format, STGMEDIUM* Medium) {
  if (!Format || !Medium) return E_INVALIDARG;
  const HRESULT Q = QueryGetData(Format);
  if (Q != S_OK) return Q;
  const std::string& Bytes = FData[Format->cfFormat];
  // An empty format still gets a one-byte zeroed block, since a zero-size allocation is not handed
  // out.
  HGLOBAL H = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, Bytes.size() ? Bytes.size() : 1);
  if (!H) return E_OUTOFMEMORY;
  if (void* P = GlobalLock(H)) {
    if (!Bytes.empty()) memcpy(P, Bytes.data(), Bytes.size());
    GlobalUnlock(H);
  }
  Medium->tymed = TYMED_HGLOBAL;
  Medium->hGlobal = H;
  // With no release object, the receiver frees the HGLOBAL itself through ReleaseStgMedium.
  Medium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT TPIDLDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* Out) {
  if (Out) Out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

HRESULT TPIDLDataObject::SetData(FORMATETC* Format, STGMEDIUM* Medium, BOOL Release) {
  // Only HGLOBAL data is taken; any other medium, or a null argument, answers DV_E_TYMED.
  if (!Format || !Medium || Medium->tymed != TYMED_HGLOBAL) return DV_E_TYMED;
  const SIZE_T Size = GlobalSize(Medium->hGlobal);
  if (const void* P = GlobalLock(Medium->hGlobal)) {
    SetGlobal(Format->cfFormat, P, Size);
    GlobalUnlock(Medium->hGlobal);
  }
  // When Release is set this object owns the medium, so it is released after its bytes were
  // copied.
  if (Release) ReleaseStgMedium(Medium);
  return S_OK;
}

HRESULT TPIDLDataObject::EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Enum) {
  if (Direction != DATADIR_GET) return E_NOTIMPL;
  std::vector<FORMATETC> List;
  // Formats come out in ascending number, the order of the map.
  for (const auto& [Format, Bytes] : FData)
    List.push_back(FORMATETC{Format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
  return SHCreateStdEnumFmtEtc(static_cast<UINT>(List.size()), List.data(), Enum);
}

// ---------------------------------------------------------------------------------------------
// Drag source

void TDropPIDLSource::SetPIDLs(LPCITEMIDLIST Folder, const std::vector<LPCITEMIDLIST>& Children) {
  Clear();
  FFolder.reset(Folder ? ILClone(Folder) : nullptr);
  for (LPCITEMIDLIST C : Children) FChildren.List.push_back(ILClone(C));
}

void TDropPIDLSource::Clear() {
  FFolder.reset();
  TPIDLListOwner<TCoTaskMemFreePIDL> Children;
  Children.List.swap(FChildren.List);
}

TPIDLDataObject* TDropPIDLSource::MakeDataObject() const {
  auto* Data = new TPIDLDataObject();
  std::vector<LPCITEMIDLIST> Children(FChildren.List.begin(), FChildren.List.end());
  Data->SetPIDLs(FFolder.get(), Children);
  return Data;
}

DWORD RunDragDrop(IDataObject* Data, DWORD Allowed,
                  const std::function<void(DWORD DragType, bool& ContinueDrop)>& OnDrop) {
  if (!Data) return DROPEFFECT_NONE;
  TPIDLDropSource Source(OnDrop);
  DWORD Effect = DROPEFFECT_NONE;
  const HRESULT R = DoDragDrop(Data, &Source, Allowed, &Effect);
  // Any result but a drop, such as a cancel, reports no effect, whatever Effect holds.
  return R == DRAGDROP_S_DROP ? Effect : DROPEFFECT_NONE;
}

DWORD TDropPIDLSource::Execute() {
  // Nothing is dragged without a folder and at least one child.
  if (!FFolder || FChildren.List.empty()) return DROPEFFECT_NONE;
  TComPtr<TPIDLDataObject> Data(MakeDataObject());
  const DWORD Effect = RunDragDrop(Data.get(), DragTypes, [this](DWORD DragType, bool& Continue) {
    if (OnDrop) OnDrop(this, DragType, Continue);
  });
  return Effect;
}

bool TDropPIDLSource::CopyToClipboard(bool Cut) {
  if (!FFolder || FChildren.List.empty()) return false;
  TComPtr<TPIDLDataObject> Data(MakeDataObject());
  // A cut offers only move; otherwise copy or link is preferred. The clipboard keeps its own
  // reference, so Data may release its own at the return.
  Data->SetPreferredEffect(Cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY | DROPEFFECT_LINK);
  return OleSetClipboard(Data.get()) == S_OK;
}
