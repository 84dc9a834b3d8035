// The Windows Media Player control's site; see WMPLib.h.
#include "viewer/media/WMPLib.h"

#include <olectl.h>

#include "platform/rtl/ComObject.h"
#include "platform/rtl/SysUtils.h"

// Identifiers of the two interfaces declared in the header, for callers to pass to QueryInterface.
const GUID IID_QZ_IWMPControls3 = {0xA1D1110E, 0xD545, 0x476A, {0x9A, 0x78, 0xAC, 0x3E, 0x4C, 0xB1, 0xE6, 0xBD}};
const GUID IID_QZ_IWMPClosedCaption2 = {0x350BA78B, 0x6BC8, 0x4113, {0xA5, 0xF5, 0x31, 0x20, 0x56, 0x93, 0x4E, 0xB6}};

namespace {

const GUID kCLSID_WindowsMediaPlayer = {0x6BF52A52, 0x394A, 0x11D3, {0xB1, 0x53, 0x00, 0xC0, 0x4F, 0x79, 0xFA, 0xA6}};
const GUID kIID_IWMPPlayer4 = {0x6C497D62, 0x8919, 0x413C, {0x82, 0xDB, 0xE9, 0x35, 0xFB, 0x3E, 0xC5, 0x84}};
const GUID kDIID_WMPOCXEvents = {0x6BF52A51, 0x394A, 0x11D3, {0xB1, 0x53, 0x00, 0xC0, 0x4F, 0x79, 0xFA, 0xA6}};

// Dispatch ids of the player events that Invoke hands on; any other id is accepted and ignored.
constexpr DISPID kOpenStateChange = 5001, kStatusChange = 5002, kPlayStateChange = 5101, kError = 5501, kClick = 6505,
                 kMouseMove = 6511, kMouseUp = 6512;

// Converts the Index-th argument, counted in call order, to a 32-bit integer: with cArgs 4, Index
// 0 reads rgvarg[3]. Missing parameters, an index out of range or a failed conversion give 0.
long ArgLong(const DISPPARAMS* P, UINT Index) {
  // Arguments come last first.
  if (!P || Index >= P->cArgs) return 0;
  VARIANT V;
  VariantInit(&V);
  long R = 0;
  // Converting into a separate variant leaves the caller's argument untouched, and VariantClear
  // frees whatever the conversion made.
  if (SUCCEEDED(VariantChangeType(&V, &P->rgvarg[P->cArgs - 1 - Index], 0, VT_I4))) R = V.lVal;
  VariantClear(&V);
  return R;
}

}  // namespace

void OleCheck(HRESULT Hr, const wchar_t* What) {
  if (SUCCEEDED(Hr)) return;
  const std::wstring Hex = L"0x" + IntToHex(static_cast<std::uint32_t>(Hr), 8);
  std::wstring Text = SysErrorMessage(static_cast<std::uint32_t>(Hr));
  // A system text ending in ".\r\n" loses those three characters before " (0x...)" is appended; if
  // no text is left, "error" is used.
  while (!Text.empty() && (Text.back() == L'.' || Text.back() == L' ' || Text.back() == L'\r' || Text.back() == L'\n'))
    Text.pop_back();
  throw Exception(L"Windows Media Player: " + std::wstring(What) + L": " + (Text.empty() ? L"error" : Text) + L" (" +
                  Hex + L")");
}

std::wstring TakeBStr(BSTR S) {
  // SysStringLen keeps embedded null characters; a null BSTR gives an empty string and nothing to
  // free.
  std::wstring R = S ? std::wstring(S, SysStringLen(S)) : std::wstring();
  if (S) SysFreeString(S);
  return R;
}

// The container's side: client site, in-place site (the extended form, which some players ask
// for before the plain one) and a frame that offers nothing. A member of the control: it lives as
// long as the control, whatever the player's count of it says.
class TWindowsMediaPlayer::TSite final
    : public TComMember<IOleClientSite, TComAlias<IOleInPlaceSiteEx, IOleWindow, IOleInPlaceSite>,
                        TComAlias<IOleInPlaceFrame, IOleInPlaceUIWindow>> {
 public:
  // The owner is held as a plain pointer; the site lives inside it.
  explicit TSite(TWindowsMediaPlayer* Owner) : FOwner(Owner) {}
  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** M) override {
    *M = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** C) override {
    *C = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleWindow (shared by the in-place site and the frame)
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* W) override {
    *W = FOwner->Handle();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  // The frame handed out is the site itself. The control's position and clip are both the whole
  // client area, and the frame information names this control's window with no accelerator table.
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** Frame, IOleInPlaceUIWindow** Doc, LPRECT Pos,
                                             LPRECT Clip, LPOLEINPLACEFRAMEINFO Info) override {
    *Frame = static_cast<IOleInPlaceFrame*>(this);
    (*Frame)->AddRef();  // the caller releases it
    *Doc = nullptr;
    const RECT R = FOwner->ClientRect();
    *Pos = R;
    *Clip = R;
    if (Info) {
      Info->fMDIApp = FALSE;
      Info->hwndFrame = FOwner->Handle();
      Info->haccel = nullptr;
      Info->cAccelEntries = 0;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }
  // IOleInPlaceSiteEx
  HRESULT STDMETHODCALLTYPE OnInPlaceActivateEx(BOOL* NoRedraw, DWORD) override {
    // FALSE tells the control it has to redraw itself when activated.
    if (NoRedraw) *NoRedraw = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivateEx(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestUIActivate() override { return S_OK; }
  // IOleInPlaceUIWindow / IOleInPlaceFrame: no tool space, menus or accelerators to share.
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  // Refusing border space keeps the control from placing toolbars around the frame.
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
  // S_FALSE tells the control that the frame did not consume the keystroke.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

 private:
  TWindowsMediaPlayer* FOwner;
};

// The player's events as a dispatch interface; a member of the control, like the site.
class TWindowsMediaPlayer::TEvents final : public TComMember<TComAlias<IDispatch, _WMPOCXEvents>> {
 public:
  explicit TEvents(TWindowsMediaPlayer* Owner) : FOwner(Owner) {}
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* N) override {
    *N = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Each event reaches its std::function only when one is set; every id gets S_OK, whether handled
  // or not.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID Id, REFIID, LCID, WORD, DISPPARAMS* P, VARIANT*, EXCEPINFO*, UINT*) override {
    TWindowsMediaPlayer* O = FOwner;
    // Arguments arrive as Button, ShiftState, X, Y; the first two are cut to short to match the
    // handler signatures.
    auto Mouse = [&](const std::function<void(short, short, long, long)>& F) {
      if (F) F(static_cast<short>(ArgLong(P, 0)), static_cast<short>(ArgLong(P, 1)), ArgLong(P, 2), ArgLong(P, 3));
    };
    switch (Id) {
      case kOpenStateChange:
        if (O->OnOpenStateChange) O->OnOpenStateChange(ArgLong(P, 0));
        break;
      case kPlayStateChange:
        if (O->OnPlayStateChange) O->OnPlayStateChange(ArgLong(P, 0));
        break;
      case kStatusChange:
        if (O->OnStatusChange) O->OnStatusChange();
        break;
      case kError:
        if (O->OnError) O->OnError();
        break;
      case kClick: Mouse(O->OnPlayerClick); break;
      case kMouseMove: Mouse(O->OnPlayerMouseMove); break;
      case kMouseUp: Mouse(O->OnPlayerMouseUp); break;
      default: break;
    }
    return S_OK;
  }

 private:
  TWindowsMediaPlayer* FOwner;
};

// The site and the event sink are made with the control and owned by it, so they exist for every
// player the control creates.
TWindowsMediaPlayer::TWindowsMediaPlayer(TComponent* AOwner)
    : TCustomControl(AOwner), FSite(std::make_unique<TSite>(this)), FEvents(std::make_unique<TEvents>(this)) {}

// Release runs in the destructor's body, before the site and event sink members are destroyed, so
// the player is disconnected from them while they still exist.
TWindowsMediaPlayer::~TWindowsMediaPlayer() { Release(); }

// Unhooks the events, closes the control, clears its client site and drops the reference, in that
// order. With no player it does nothing, so it may be called repeatedly.
void TWindowsMediaPlayer::Release() {
  if (!FPlayer.P) return;
  IWMPPlayer4* P = FPlayer.P;
  TComPtr<IConnectionPointContainer> Cpc;
  // Events are unhooked only when an Advise succeeded (a nonzero cookie); a failing lookup is
  // passed over, since the control is released anyway.
  if (FCookie && SUCCEEDED(P->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&Cpc)))) {
    TComPtr<IConnectionPoint> Cp;
    if (SUCCEEDED(Cpc->FindConnectionPoint(kDIID_WMPOCXEvents, &Cp))) Cp->Unadvise(FCookie);
  }
  FCookie = 0;
  TComPtr<IOleObject> Ole;
  if (SUCCEEDED(P->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&Ole)))) {
    Ole->Close(OLECLOSE_NOSAVE);
    Ole->SetClientSite(nullptr);
  }
  FPlayer.reset();
}

// The steps run in order: create the control, give it the site, activate it in place inside
// Handle(), then connect the events. A failure at any step releases the half-made player and
// rethrows. A second call while a player exists returns at once.
void TWindowsMediaPlayer::CreateControl() {
  if (FPlayer.P) return;
  OleCheck(CoCreateInstance(kCLSID_WindowsMediaPlayer, nullptr, CLSCTX_INPROC_SERVER, kIID_IWMPPlayer4,
                            reinterpret_cast<void**>(&FPlayer)),
           L"create the control");
  try {
    TComPtr<IOleObject> Ole;
    OleCheck(FPlayer->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&Ole)), L"IOleObject");
    OleCheck(Ole->SetClientSite(static_cast<IOleClientSite*>(FSite.get())), L"SetClientSite");
    // The whole client area is the control's position at activation; Resize keeps it that way
    // afterwards.
    RECT R = ClientRect();
    OleCheck(Ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(FSite.get()), 0, Handle(), &R),
             L"activate in place");
    TComPtr<IConnectionPointContainer> Cpc;
    OleCheck(FPlayer->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&Cpc)), L"events");
    TComPtr<IConnectionPoint> Cp;
    OleCheck(Cpc->FindConnectionPoint(kDIID_WMPOCXEvents, &Cp), L"events");
    OleCheck(Cp->Advise(FEvents.get(), &FCookie), L"events");
  } catch (...) {
    Release();
    throw;
  }
}

// Before the player exists only the base resize runs; afterwards the in-place object gets the
// client area as both its position and its clip rectangle.
void TWindowsMediaPlayer::Resize() {
  TCustomControl::Resize();
  if (!FPlayer.P) return;
  TComPtr<IOleInPlaceObject> Ip;
  if (SUCCEEDED(FPlayer->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&Ip)))) {
    const RECT R = ClientRect();
    Ip->SetObjectRects(&R, &R);
  }
}
