#pragma once
// TDropPIDLSource: the program as a drag source (and clipboard writer) of shell items. It holds
// the items as the shell gives them to other programs: one folder and its children, offered in
// the "Shell IDList Array" form and, for file-system items, as file names (CF_HDROP), with the
// effect the source prefers ("Preferred DropEffect": move after a cut).
//
// TPIDLDataObject is the data object behind it: besides the shell items it keeps any other
// HGLOBAL data put into it (SetData or SetGlobal), so that text and URLs can be offered too.
#include <windows.h>
#include <oleidl.h>
#include <shlobj.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/ComObject.h"
#include "platform/rtl/OwnedPIDL.h"

// Made with the one reference its maker holds; deleted by the last Release.
class TPIDLDataObject : public TComObject<IDataObject> {
 public:
  TPIDLDataObject() = default;
  // The shell items: Folder (absolute) and its Children (relative); both are copied.
  void SetPIDLs(LPCITEMIDLIST Folder, const std::vector<LPCITEMIDLIST>& Children);
  // Any HGLOBAL data (a copy of Size bytes).
  void SetGlobal(CLIPFORMAT Format, const void* Bytes, size_t Size);
  void SetText(const std::wstring& Text);  // CF_UNICODETEXT
  void SetPreferredEffect(DWORD Effect);

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* Format, STGMEDIUM* Medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* Format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* Out) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* Format, STGMEDIUM* Medium, BOOL Release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Enum) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  ~TPIDLDataObject() override = default;    // through Release
  std::map<CLIPFORMAT, std::string> FData;  // the bytes of each format
};

// Runs a drag of Data with the program's drop source until the drop or the cancel; the effect
// the target took (0 for none). OnDrop, when given, is asked when the button is released over a
// target (with the effect the feedback showed last) and may cancel the drop.
DWORD RunDragDrop(IDataObject* Data, DWORD Allowed,
                  const std::function<void(DWORD DragType, bool& ContinueDrop)>& OnDrop = nullptr);

class TDropPIDLSource {
 public:
  TDropPIDLSource() = default;
  ~TDropPIDLSource() { Clear(); }
  TDropPIDLSource(const TDropPIDLSource&) = delete;
  TDropPIDLSource& operator=(const TDropPIDLSource&) = delete;

  // The items to offer: Folder and its children (relative); copies are kept.
  void SetPIDLs(LPCITEMIDLIST Folder, const std::vector<LPCITEMIDLIST>& Children);
  void Clear();
  int Count() const { return static_cast<int>(FChildren.List.size()); }
  DWORD DragTypes = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

  // Runs the drag until the drop or the cancel; the effect the target took (0 for none).
  DWORD Execute();
  // Puts the items on the clipboard; with Cut the preferred effect is move. False on failure.
  bool CopyToClipboard(bool Cut);
  // A new data object for the items (one reference, the caller's).
  TPIDLDataObject* MakeDataObject() const;

  // Raised when the user released the button over a target, before the target gets the drop:
  // ContinueDrop False cancels it. DragType: the effect the feedback showed last.
  std::function<void(TDropPIDLSource* Sender, DWORD DragType, bool& ContinueDrop)> OnDrop;

 private:
  TAbsolutePIDL FFolder;
  TPIDLListOwner<TCoTaskMemFreePIDL> FChildren;
};
