#pragma once
// The shared desktop folder with its references counted: while a TCountedDesktopFolder lives, the
// program's DesktopFolder is a stand-in that passes every call on to the real one and counts the
// references taken and given back through it. The shell lends the desktop folder as the parent of
// the desktop's own children; a holder that releases what it was lent shows here as more releases
// than references taken, which the real folder (a shared object) does not show.
#include <windows.h>
#include <shlobj.h>

#include "foundation/shell/libQZPIDLFcts.h"

namespace qztest {

class TCountedDesktopFolder final : public IShellFolder {
 public:
  TCountedDesktopFolder() : FReal(DesktopFolder) { DesktopFolder = this; }
  ~TCountedDesktopFolder() { DesktopFolder = FReal; }
  TCountedDesktopFolder(const TCountedDesktopFolder&) = delete;
  TCountedDesktopFolder& operator=(const TCountedDesktopFolder&) = delete;

  // References taken through the stand-in less those given back (0 when every holder balanced).
  long Held() const { return FAddRefs - FReleases; }
  long Releases() const { return FReleases; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Out) override {
    if (!Out) return E_POINTER;
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IShellFolder)) {
      *Out = static_cast<IShellFolder*>(this);
      AddRef();
      return S_OK;
    }
    return FReal->QueryInterface(Iid, Out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++FAddRefs - FReleases + 1); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(FAddRefs - ++FReleases + 1); }

  HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND W, IBindCtx* C, LPWSTR Name, ULONG* Eaten, PIDLIST_RELATIVE* Out,
                                             ULONG* Attrs) override {
    return FReal->ParseDisplayName(W, C, Name, Eaten, Out, Attrs);
  }
  HRESULT STDMETHODCALLTYPE EnumObjects(HWND W, SHCONTF Flags, IEnumIDList** Out) override {
    return FReal->EnumObjects(W, Flags, Out);
  }
  HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE P, IBindCtx* C, REFIID Iid, void** Out) override {
    return FReal->BindToObject(P, C, Iid, Out);
  }
  HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE P, IBindCtx* C, REFIID Iid, void** Out) override {
    return FReal->BindToStorage(P, C, Iid, Out);
  }
  HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM L, PCUIDLIST_RELATIVE A, PCUIDLIST_RELATIVE B) override {
    return FReal->CompareIDs(L, A, B);
  }
  HRESULT STDMETHODCALLTYPE CreateViewObject(HWND W, REFIID Iid, void** Out) override {
    return FReal->CreateViewObject(W, Iid, Out);
  }
  HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT N, PCUITEMID_CHILD_ARRAY Items, SFGAOF* Attrs) override {
    return FReal->GetAttributesOf(N, Items, Attrs);
  }
  HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND W, UINT N, PCUITEMID_CHILD_ARRAY Items, REFIID Iid, UINT* Reserved,
                                          void** Out) override {
    return FReal->GetUIObjectOf(W, N, Items, Iid, Reserved, Out);
  }
  HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD P, SHGDNF Flags, STRRET* Name) override {
    return FReal->GetDisplayNameOf(P, Flags, Name);
  }
  HRESULT STDMETHODCALLTYPE SetNameOf(HWND W, PCUITEMID_CHILD P, LPCWSTR Name, SHGDNF Flags,
                                      PITEMID_CHILD* Out) override {
    return FReal->SetNameOf(W, P, Name, Flags, Out);
  }

 private:
  IShellFolder* FReal;
  long FAddRefs = 0;
  long FReleases = 0;
};

}  // namespace qztest
