#pragma once
// A stand-in for the shared desktop folder that counts its references and hands every call to the
// real one. A test puts it in DesktopFolder for its lifetime to see that the code that lends the
// desktop folder and the code that releases what it got agree: under Wine the real desktop folder
// is a static object whose count never moves, so a release too many would go unseen there.
#include <windows.h>
#include <shlobj.h>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/ComObject.h"

namespace qztest {

class TCountingDesktop : public TComMember<IShellFolder> {
 public:
  TCountingDesktop() : FReal(DesktopFolder) {
    DesktopFolder = this;
    FStart = static_cast<long>(Count());
  }
  ~TCountingDesktop() { DesktopFolder = FReal; }
  TCountingDesktop(const TCountingDesktop&) = delete;
  TCountingDesktop& operator=(const TCountingDesktop&) = delete;

  // The references held now (1 for the global that lends it).
  ULONG Count() {
    const ULONG N = AddRef();
    Release();
    return N - 1;
  }
  // References taken through the stand-in less those given back since it took its place (0 when
  // every holder balanced).
  long Held() { return static_cast<long>(Count()) - FStart; }

  HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND W, IBindCtx* B, LPWSTR Name, ULONG* Eaten, PIDLIST_RELATIVE* P,
                                             ULONG* Attr) override {
    return FReal->ParseDisplayName(W, B, Name, Eaten, P, Attr);
  }
  HRESULT STDMETHODCALLTYPE EnumObjects(HWND W, SHCONTF Flags, IEnumIDList** E) override {
    return FReal->EnumObjects(W, Flags, E);
  }
  HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE P, IBindCtx* B, REFIID Id, void** Out) override {
    return FReal->BindToObject(P, B, Id, Out);
  }
  HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE P, IBindCtx* B, REFIID Id, void** Out) override {
    return FReal->BindToStorage(P, B, Id, Out);
  }
  HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM L, PCUIDLIST_RELATIVE A, PCUIDLIST_RELATIVE B) override {
    return FReal->CompareIDs(L, A, B);
  }
  HRESULT STDMETHODCALLTYPE CreateViewObject(HWND W, REFIID Id, void** Out) override {
    return FReal->CreateViewObject(W, Id, Out);
  }
  HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT N, PCUITEMID_CHILD_ARRAY P, SFGAOF* Attr) override {
    return FReal->GetAttributesOf(N, P, Attr);
  }
  HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND W, UINT N, PCUITEMID_CHILD_ARRAY P, REFIID Id, UINT* Reserved,
                                          void** Out) override {
    return FReal->GetUIObjectOf(W, N, P, Id, Reserved, Out);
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
  long FStart = 0;
};

}  // namespace qztest
