// The media back-end base, its factory and the DirectShow back-end; see clsMMWrappers.h.
#include "viewer/media/clsMMWrappers.h"

#include <evr.h>
#include <mfidl.h>

#include <algorithm>
#include <cmath>

#include "foundation/lang/DKLang.h"
#include "platform/rtl/CoTaskMem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "viewer/media/FullScreenFormUnit.h"

namespace {

// Not all of these are in the system headers' libraries.
constexpr GUID kCLSID_EnhancedVideoRenderer = {
    0xFA10746C, 0x9B63, 0x4B6C, {0xBC, 0x49, 0xFC, 0x30, 0x0E, 0xA5, 0xF2, 0x56}};
constexpr GUID kIID_IMFGetService = {0xFA993888, 0x4383, 0x415A, {0xA9, 0x30, 0xDD, 0x47, 0x2A, 0x8C, 0xF6, 0xF7}};
constexpr GUID kMR_VIDEO_RENDER_SERVICE = {
    0x1092A86C, 0xAB1A, 0x459A, {0xA3, 0x36, 0x83, 0x1F, 0xBC, 0x4D, 0x11, 0xFF}};
constexpr GUID kIID_IMFVideoDisplayControl = {
    0xA490B1E4, 0xAB84, 0x4D31, {0xA1, 0xB2, 0x18, 0x1E, 0x03, 0xB1, 0x07, 0x7A}};
// Major types that BuildStreamList counts: audio streams for kind 0, and text and subtitle streams
// for kind 2.
constexpr GUID kMEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kMEDIATYPE_Text = {0x73747874, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kMEDIATYPE_Subtitle = {0xE487EB08, 0x6B26, 0x4BE9, {0x9D, 0xD3, 0x99, 0x34, 0x34, 0xD3, 0x13, 0xFD}};

// The live wrapper of each back-end, indexed by TMMSelection 0 to 2. CreateMMWrapper fills a slot,
// and a wrapper's destructor clears its own slot.
TBaseMMWrapper* GWrappers[3] = {nullptr, nullptr, nullptr};
// The reason the last CreateMMWrapper call failed; it is empty after a success.
std::wstring GOpenError;
// The last failure was the back-end's absence (not built, not installed), not its word on the file.
bool GOpenAbsent = false;

RECT ClientOf(TWinControl* C) { return C ? C->ClientRect() : RECT{0, 0, 0, 0}; }

// The system's text for a DirectShow error code.
std::wstring GraphErrorText(HRESULT Code) {
  // Without a system text, the code is given as eight hex digits, most significant first, so
  // 0x8004A1B2 gives "0x8004A1B2".
  wchar_t Buf[MAX_ERROR_TEXT_LEN] = {};
  if (AMGetErrorTextW(Code, Buf, MAX_ERROR_TEXT_LEN) > 0 && Buf[0]) return Buf;
  std::wstring Hex = L"0x";
  for (int I = 7; I >= 0; --I) Hex += L"0123456789ABCDEF"[(static_cast<uint32_t>(Code) >> (4 * I)) & 0xF];
  return Hex;
}

}  // namespace

// Names by kind, used to label each back-end's reason in CreateMMWrapperInOrder.
const wchar_t* const MMSelectionNames[3] = {L"DShow", L"WMP", L"VLC"};

// The library's Exception gives its message directly; other exceptions' what() text is read as
// UTF-8.
std::wstring MMExceptionText(const std::exception& E) {
  if (const auto* X = dynamic_cast<const Exception*>(&E)) return X->Message();
  return UTF8ToString(E.what());
}

// One maker per kind. CreateMMWrapper stores a wrapper made here in GWrappers, and a missing maker
// or a null result counts as the back-end being absent.
std::function<TBaseMMWrapper*()> MMWrapperMakers[3] = {
    [] { return new TDirectShowMMWrapper(); }, [] { return new TWMP9MMWrapper(); }, [] { return new TVLCMMWrapper(); }};

// --- TBaseMMWrapper ---

class TBaseMMWrapper::TWatcher : public TComponent {
 public:
  // An ownerless component that only receives free notifications and passes each one to the
  // wrapper's ControlFreed, so pointers to freed controls are cleared.
  explicit TWatcher(TBaseMMWrapper* O) : TComponent(nullptr), FOwnerWrapper(O) {}

 protected:
  void Notification(TComponent* C) override { FOwnerWrapper->ControlFreed(C); }

 private:
  TBaseMMWrapper* FOwnerWrapper;
};

TBaseMMWrapper::TBaseMMWrapper(TMMSelection Kind) : FKind(Kind), FWatcher(std::make_unique<TWatcher>(this)) {}

// FAlive goes false first, so a SetFullScreen call still inside ShowModal finds its wrapper gone
// when the modal loop returns.
TBaseMMWrapper::~TBaseMMWrapper() {
  *FAlive = false;
  AbandonFullScreen();
  if (GWrappers[FKind] == this) GWrappers[FKind] = nullptr;
}

// The controls go back to their places before the form closes, and then the full-screen state is
// cleared; with no form, nothing happens.
void TBaseMMWrapper::AbandonFullScreen() {
  if (!FFullScreenForm) return;
  FFullScreenForm->FormClosing();
  LeavePlaces();
  FFullScreenForm->Close();
  FFullScreenForm = nullptr;
  FFullScreen = false;
}

void TBaseMMWrapper::Watch(TComponent* Control) {
  if (Control) FWatcher->FreeNotification(Control);
}

// Each pointer is checked on its own, since one control can be both a destination and a recorded
// place.
void TBaseMMWrapper::ControlFreed(TComponent* Control) {
  if (Control == FDestControl) FDestControl = nullptr;
  if (Control == FPanelControl) FPanelControl = nullptr;
  if (Control == FDestPlace.Control) FDestPlace.Control = nullptr;
  if (Control == FPanelPlace.Control) FPanelPlace.Control = nullptr;
}

void TBaseMMWrapper::SetPanelControl(TWinControl* Value) {
  FPanelControl = Value;
  Watch(Value);
}

// Validates and records the destination for the derived OpenMedia methods, which call it first.
// The control is stored and watched before the parent check, so it stays recorded even when that
// check throws.
bool TBaseMMWrapper::OpenMedia(const std::wstring&, TWinControl* DestControl) {
  if (!DestControl) throw Exception(L"TBaseMMWrapper.OpenMedia: DestControl cannot be \"nil\"");
  FDestControl = DestControl;
  Watch(DestControl);
  if (!DestControl->Parent()) throw Exception(L"TBaseMMWrapper.OpenMedia: DestControl.Parent cannot be \"nil\"");
  return true;
}

// Mouse moves are handed to the full-screen form only while full screen is on.
void TBaseMMWrapper::FullScreenMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
  if (FFullScreen && FFullScreenForm) FFullScreenForm->FormMouseMove(Sender, Shift, X, Y);
}

// For each recorded place whose control still has a window, the original parent window, bounds and
// alignment are restored. The places are emptied either way, and the form drops its references to
// the controls.
void TBaseMMWrapper::LeavePlaces() {
  for (TPlace* P : {&FDestPlace, &FPanelPlace}) {
    if (P->Control && P->Control->HandleAllocated()) {
      ::SetParent(P->Control->Handle(), P->Parent);
      P->Control->SetBoundsRect(P->Bounds);
      P->Control->SetAlign(P->Align);
    }
    *P = TPlace{};
  }
  if (FFullScreenForm) {
    FFullScreenForm->DisplayControl = nullptr;
    FFullScreenForm->ControlPanel = nullptr;
  }
}

// Turning full screen on builds a form over the monitor nearest the main form (or the
// destination's top window), moves the destination and panel into it and shows it modally. The
// call returns only after the form closes, and then puts the controls back. Turning it off just
// closes a visible form, which ends that modal call.
void TBaseMMWrapper::SetFullScreen(bool Value) {
  if (!Value) {
    if (FFullScreenForm && FFullScreen && FFullScreenForm->Visible()) FFullScreenForm->Close();
    return;
  }
  // Ignored while full screen is on or its form exists, and when there is no destination.
  if (FFullScreen || FFullScreenForm || !FDestControl) return;
  TCustomForm* Main = Application.MainForm();
  auto* F = new TFullScreenForm(Main);
  FFullScreenForm = F;
  HWND Ref = Main && Main->HandleAllocated() ? Main->Handle() : GetAncestor(FDestControl->Handle(), GA_ROOT);
  MONITORINFO MI{};
  MI.cbSize = sizeof MI;
  GetMonitorInfoW(MonitorFromWindow(Ref, MONITOR_DEFAULTTONEAREST), &MI);
  // The full monitor rectangle, not its work area.
  F->SetBoundsRect(MI.rcMonitor);
  F->SetBlockScreenSaver(BlockScreenSaverInFullScreen);
  F->SetHideMouseCursor(HideMouseCursorInFullScreen);

  TWinControl* D = FDestControl;
  FDestPlace = TPlace{D, D->Align(), D->BoundsRect(), GetParent(D->Handle())};
  // alNone keeps the alignment from overriding the explicit bounds set next; LeavePlaces restores
  // the recorded alignment later.
  D->SetAlign(alNone);
  ::SetParent(D->Handle(), F->Handle());
  D->SetBounds(0, 0, F->Width(), F->Height());
  F->DisplayControl = D;
  if (TWinControl* P = FPanelControl) {
    // The panel becomes a child of the destination window, so it lies over the picture, at the
    // place FullScreenPanelBounds gives for this height.
    FPanelPlace = TPlace{P, P->Align(), P->BoundsRect(), GetParent(P->Handle())};
    P->SetAlign(alNone);
    ::SetParent(P->Handle(), D->Handle());
    F->ControlPanel = P;
    P->SetBoundsRect(FullScreenPanelBounds(F->Width(), F->Height(), P->Height()));
  }
  FFullScreen = true;
  if (OnMediaChangedFullscreenStatus) OnMediaChangedFullscreenStatus(this);
  // The flag is copied because a handler run during the modal loop may delete this wrapper; the
  // copy outlives it.
  const std::shared_ptr<bool> Alive = FAlive;
  F->ShowModal();
  if (!*Alive) {  // freed meanwhile: its controls went back already
    delete F;
    return;
  }
  // On a normal close, the state is cleared and the controls returned before the form is deleted
  // and the change announced.
  FFullScreen = false;
  LeavePlaces();
  FFullScreenForm = nullptr;
  delete F;
  if (OnMediaChangedFullscreenStatus) OnMediaChangedFullscreenStatus(this);
}

// --- streams ---

int BuildStreamList(const std::vector<TStreamInfoEntry>& Streams, int Kind, int SelectIndex,
                    std::vector<TTrackDescription>& List, int& Enable) {
  // Builds the list for kind 0 (audio) or kind 2 (text and subtitles). An entry's ID is its
  // position among all streams, not among the counted ones. Returns the last counted stream with
  // nonzero flags, and sets Enable to SelectIndex only when that stream is counted. For example,
  // video, audio (flags 0) and audio (flags 1) with kind 0 give IDs 1 and 2 and return 2;
  // SelectIndex 0 leaves Enable at -1.
  List.clear();
  Enable = -1;
  int Running = -1, Result = -1;
  for (const auto& S : Streams) {
    ++Running;
    const bool Counted = (Kind == 0 && S.MajorType == kMEDIATYPE_Audio) ||
                         (Kind == 2 && (S.MajorType == kMEDIATYPE_Text || S.MajorType == kMEDIATYPE_Subtitle));
    if (!Counted) continue;
    if (S.Flags != 0) Result = Running;
    std::wstring Name = S.Name;
    if (Name.empty() && S.Locale != 0) Name = StreamLocaleName(S.Locale);
    List.push_back(TTrackDescription{Running, Name});
    if (Running == SelectIndex) Enable = Running;
  }
  return Result;
}

// Country code first, then language code, as in "US en" for US English. A locale the system cannot
// describe leaves both buffers empty and gives a single space.
std::wstring StreamLocaleName(LCID Locale) {
  wchar_t Country[512] = {}, Language[512] = {};
  GetLocaleInfoW(Locale, LOCALE_SISO3166CTRYNAME, Country, 512);
  GetLocaleInfoW(Locale, LOCALE_SISO639LANGNAME, Language, 512);
  return std::wstring(Country) + L" " + Language;
}

// Scales the video to the largest size inside Client that keeps its proportions, and centres it.
// For example, 640 by 480 into 800 by 400 gives scale 0.833, size 533 by 400 and {133, 0, 666,
// 400}. An empty video or client gives Client unchanged.
RECT FitAspect(const RECT& Video, const RECT& Client) {
  const double Vw = Video.right - Video.left, Vh = Video.bottom - Video.top;
  const double Cw = Client.right - Client.left, Ch = Client.bottom - Client.top;
  if (Vw <= 0 || Vh <= 0 || Cw <= 0 || Ch <= 0) return Client;
  const double Scale = std::min(Cw / Vw, Ch / Vh);
  const LONG W = static_cast<LONG>(std::lround(Vw * Scale)), H = static_cast<LONG>(std::lround(Vh * Scale));
  const LONG L = Client.left + static_cast<LONG>((Cw - W) / 2), T = Client.top + static_cast<LONG>((Ch - H) / 2);
  return RECT{L, T, L + W, T + H};
}

// --- TDirectShowMMWrapper ---

TDirectShowMMWrapper::TDirectShowMMWrapper() : TBaseMMWrapper(mmselDS) {}

// Order matters here. Full screen ends while the video window still exists, then the graph is
// deactivated. The video window leaves the graph before it is deleted, and the player is told the
// graph is gone (nullptr). Finally the renderers go before the graph itself.
TDirectShowMMWrapper::~TDirectShowMMWrapper() {
  *FAlive = false;
  AbandonFullScreen();  // before the video window goes
  Close();
  if (GWrappers[mmselDS] == this) GWrappers[mmselDS] = nullptr;
  if (FVMRVideoWindow) {
    FVMRVideoWindow->SetFilterGraph(nullptr);
    delete FVMRVideoWindow;
    FVMRVideoWindow = nullptr;
  }
  if (OnMediaFilterGraphChanged) OnMediaFilterGraphChanged(this, nullptr);
  ReleaseEVR();
  FBasicVideo.reset();
  delete FFilterGraph;
  FFilterGraph = nullptr;
}

void TDirectShowMMWrapper::ControlFreed(TComponent* Control) {
  // The video window belongs to the destination control and goes with it.
  if (Control == FVMRVideoWindow) FVMRVideoWindow = nullptr;
  TBaseMMWrapper::ControlFreed(Control);
}

// The display control is released before the filter it came from.
void TDirectShowMMWrapper::ReleaseEVR() {
  FEVRDisplayControl.reset();
  FEVR.reset();
}

// Adds the enhanced renderer to the graph and points it at the destination window. Any failure or
// exception returns false, and the caller falls back to the video window. A renderer that yields
// no display control is taken out of the graph again.
bool TDirectShowMMWrapper::TryEnhancedVideoRenderer() {
  // Wine's enhanced video renderer faults inside the graph once a video plays, taking the whole
  // process with it: there the video window draws the picture instead.
  static const bool Wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (Wine) return false;
  try {
    if (!FFilterGraph->SetActive(true)) return false;
    if (FAILED(CoCreateInstance(kCLSID_EnhancedVideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&FEVR))))
      return false;
    if (FAILED(FFilterGraph->AddFilter(FEVR.get(), L"EVR"))) return false;
    TComPtr<IMFGetService> Service;
    if (SUCCEEDED(FEVR->QueryInterface(kIID_IMFGetService, reinterpret_cast<void**>(&Service))))
      Service->GetService(kMR_VIDEO_RENDER_SERVICE, kIID_IMFVideoDisplayControl,
                          reinterpret_cast<void**>(&FEVRDisplayControl));
    if (!FEVRDisplayControl) {
      FFilterGraph->RemoveFilter(FEVR.get());
      return false;
    }
    RECT Client = ClientOf(FDestControl);
    const bool WindowSet = SUCCEEDED(FEVRDisplayControl->SetVideoWindow(FDestControl->Handle()));
    return WindowSet && SUCCEEDED(FEVRDisplayControl->SetVideoPosition(nullptr, &Client));
  } catch (...) {
    return false;
  }
}

// Opens Path and starts it playing. On failure it returns false with the reason in FLastError,
// exceptions included, except those from the base checks, which propagate.
bool TDirectShowMMWrapper::OpenMedia(const std::wstring& Path, TWinControl* DestControl) {
  TBaseMMWrapper::OpenMedia(Path, DestControl);
  try {
    // One graph per wrapper, reused for later files; its end and error events lead to
    // GraphComplete and GraphError.
    if (!FFilterGraph) {
      FFilterGraph = new TFilterGraph(nullptr);
      FFilterGraph->GraphEdit = true;
      FFilterGraph->LinearVolume = true;
      FFilterGraph->OnGraphComplete = [this](TObject*) { GraphComplete(); };
      FFilterGraph->OnGraphError = [this](HRESULT Code) { GraphError(Code); };
    }
    if (!FFilterGraph->SetActive(true)) {
      FLastError = GetLangConstant(L"QZViewMMUnableToRender");
      return false;
    }
    FFilterGraph->ClearGraph();
    // The player's own filters (the audio tap) are added at this notice, before the file is
    // rendered.
    if (OnMediaFilterGraphChanged) OnMediaFilterGraphChanged(this, FFilterGraph);
    ReleaseEVR();
    if (!TryEnhancedVideoRenderer()) {
      ReleaseEVR();
      // The video window is made once, as a child of the destination, and watched so that it is
      // forgotten when the destination frees it.
      if (!FVMRVideoWindow) {
        FVMRVideoWindow = new TVideoWindow(FDestControl);
        Watch(FVMRVideoWindow);
      }
      FVMRVideoWindow->SetParent(FDestControl);
      FVMRVideoWindow->SetAlign(alNone);
      FVMRVideoWindow->SetColor(clBlack);
      FVMRVideoWindow->SetFilterGraph(FFilterGraph);
      FVMRVideoWindow->SetPopupMenu(FPopupMenu);
      FVMRVideoWindow->SetVisible(true);
      FVMRVideoWindow->OnKeyDown = [](TObject*, WORD&, TShiftState) {};
      FVMRVideoWindow->OnMouseMove = [this](TObject* S, TShiftState Sh, int X, int Y) {
        FullScreenMouseMove(S, Sh, X, Y);
      };
      FVMRVideoWindow->SetTabStop(false);
      FVMRVideoWindow->OnClick = [this](TObject*) {
        if (OnClick) OnClick(this);
      };
    }
    FBasicVideo.reset();
    if (!FEVRDisplayControl) {
      FFilterGraph->SetActive(false);
      FFilterGraph->SetActive(true);
      FFilterGraph->ClearGraph();
      // Filters of the player (the audio tap) went with the old graph: they join the new one.
      if (OnMediaFilterGraphChanged) OnMediaFilterGraphChanged(this, FFilterGraph);
    }
    HRESULT Hr = E_FAIL;
    // A throwing RenderFile keeps its exception text; a failing HRESULT clears the partly built
    // graph and gives the generic message.
    try {
      Hr = FFilterGraph->RenderFile(Path);
    } catch (const std::exception& E) {
      FLastError = MMExceptionText(E);
      return false;
    }
    if (FAILED(Hr)) {
      FFilterGraph->ClearGraph();
      FLastError = GetLangConstant(L"QZViewMMUnableToRender");
      return false;
    }
    FCurrentMediaPath = Path;
    FOriginalVideoRect = RECT{0, 0, 0, 0};
    FHasVideo = false;
    // The picture size comes from the enhanced renderer when there is one; a native width of 0
    // means there is no video.
    if (FEVRDisplayControl) {
      SIZE Native{0, 0};
      if (SUCCEEDED(FEVRDisplayControl->GetNativeVideoSize(&Native, nullptr))) {
        FOriginalVideoRect.right = Native.cx;
        FOriginalVideoRect.bottom = Native.cy;
      }
      FHasVideo = Native.cx != 0;
    }
    // Otherwise IBasicVideo2 is tried. It is kept only when both size calls succeed, and FHasVideo
    // then means that it was kept.
    if (!FHasVideo) {
      if (SUCCEEDED(FFilterGraph->QueryInterface(IID_IBasicVideo2, reinterpret_cast<void**>(&FBasicVideo)))) {
        long W = 0, H = 0;
        // The graph offers the interface even without a picture; its renderer then refuses.
        if (FAILED(FBasicVideo->get_VideoWidth(&W)) || FAILED(FBasicVideo->get_VideoHeight(&H))) FBasicVideo.reset();
        FOriginalVideoRect.right = W;
        FOriginalVideoRect.bottom = H;
      }
      FHasVideo = static_cast<bool>(FBasicVideo);
    }
    if (FVMRVideoWindow && FHasVideo) FVMRVideoWindow->BindRenderer();
    AdjustAspectRatio();
    if (TComPtr<IMediaSeeking> Seeking;
        SUCCEEDED(FFilterGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&Seeking)))) {
      FMediaDurationMSec = FFilterGraph->DurationMSec();
      FCanSeek = true;
    }
    // The graph's volume is scaled to 0 to 10, so 7000 gives 7; SetMediaVolume10 multiplies by
    // 1000 to go the other way.
    FMediaVolume10 = FFilterGraph->Volume() / 1000;
    // OnMediaOpen may delete this wrapper. The shared flag reports that without touching any
    // member, and false is then returned.
    const std::shared_ptr<bool> Alive = FAlive;
    if (OnMediaOpen) OnMediaOpen(this);
    if (!*Alive) return false;
    // SelectIndex -1 fills the lists and counts without enabling any stream.
    SelectStream(0, -1);
    if (FAudioCount > 0 && OnMediaMultiAudio) OnMediaMultiAudio(this);
    SelectStream(2, -1);
    if (FSubtitleCount > 0 && OnMediaSubsFound) OnMediaSubsFound(this);
    Play();
    return true;
  } catch (const std::exception& E) {
    FLastError = MMExceptionText(E);
    return false;
  }
}

void TDirectShowMMWrapper::Play() {
  if (FFilterGraph && FFilterGraph->Active()) FFilterGraph->Play();
}

void TDirectShowMMWrapper::Pause() {
  if (FFilterGraph && FFilterGraph->Active()) FFilterGraph->Pause();
}

// Full screen ends first, and rewinding before stopping makes the next Play start from the
// beginning.
void TDirectShowMMWrapper::Stop() {
  if (!FFilterGraph || !FFilterGraph->Active()) return;
  if (FullScreen()) SetFullScreen(false);
  FFilterGraph->SetPositionMSec(0);
  FFilterGraph->Stop();
}

// The graph object is kept for the next OpenMedia; only its filters and the renderers go.
void TDirectShowMMWrapper::Close() {
  if (FVMRVideoWindow) FVMRVideoWindow->UnbindRenderer();
  if (FFilterGraph) {
    FFilterGraph->SetActive(false);  // stops, removes and disconnects every filter
  }
  FBasicVideo.reset();
  ReleaseEVR();
}

TMMState TDirectShowMMWrapper::PlayState() {
  if (!FFilterGraph) return mmsUninitialized;
  switch (FFilterGraph->State()) {
    case gsStopped: return mmsStopped;
    case gsPaused: return mmsPaused;
    case gsPlaying: return mmsPlaying;
    default: return mmsUninitialized;
  }
}

int64_t TDirectShowMMWrapper::MediaPositionMSec() { return FFilterGraph ? FFilterGraph->PositionMSec() : 0; }

void TDirectShowMMWrapper::SetMediaPositionMSec(int64_t Value) {
  if (FFilterGraph && FFilterGraph->Active()) FFilterGraph->SetPositionMSec(Value);
}

// A value of 12 becomes 10 and is sent as 10000; FMediaVolume10 changes only when the graph
// accepts the new volume.
void TDirectShowMMWrapper::SetMediaVolume10(int64_t Value) {
  if (!FFilterGraph || !FFilterGraph->Active()) return;
  Value = std::clamp<int64_t>(Value, 0, 10);
  if (FFilterGraph->SetVolume(static_cast<int>(Value * 1000))) FMediaVolume10 = Value;
}

void TDirectShowMMWrapper::SetPopupMenu(TPopupMenu* Value) {
  FPopupMenu = Value;
  if (FVMRVideoWindow) FVMRVideoWindow->SetPopupMenu(Value);
}

HWND TDirectShowMMWrapper::VideoHandle() {
  // The window the picture is drawn in: the video window once it has one, else the
  // destination control (where the enhanced renderer draws). A new handle here means the
  // picture has to be bound again.
  if (FVMRVideoWindow && FVMRVideoWindow->HandleAllocated()) return FVMRVideoWindow->Handle();
  if (FDestControl && FDestControl->HandleAllocated()) return FDestControl->Handle();
  return nullptr;
}

double TDirectShowMMWrapper::SpeedRate() { return FFilterGraph ? FFilterGraph->Rate() : 1.0; }

void TDirectShowMMWrapper::SetSpeedRate(double Value) {
  if (FFilterGraph) FFilterGraph->SetRate(Value);  // a rate the graph refuses is ignored
}

// When IBasicVideo2 gives a size, the video window is fitted to the picture's proportions. The
// enhanced renderer gets the whole source mapped to the client area, but only while the
// destination is showing. Otherwise the video window fills the client area.
void TDirectShowMMWrapper::AdjustAspectRatio() {
  if (FBasicVideo && FVMRVideoWindow) {
    FVMRVideoWindow->SetBoundsRect(FitAspect(FOriginalVideoRect, ClientOf(FDestControl)));
  } else if (FEVRDisplayControl && FDestControl && FDestControl->Showing()) {
    const MFVideoNormalizedRect Src{0, 0, 1, 1};
    RECT Client = ClientOf(FDestControl);
    FEVRDisplayControl->SetVideoPosition(&Src, &Client);
  } else if (FVMRVideoWindow) {
    FVMRVideoWindow->SetBoundsRect(ClientOf(FDestControl));
  }
}

// Rebuilds the list and count for Kind from every filter that offers IAMStreamSelect. Streams are
// numbered across all filters in enumeration order, and Where keeps the same order, so an index
// from BuildStreamList finds the filter and its own stream number. Returns the stream that
// BuildStreamList reports.
int TDirectShowMMWrapper::SelectStream(int Kind, int SelectIndex) {
  auto& List = Kind == 0 ? FAudioDescription : FSubtitleDescription;
  int& Count = Kind == 0 ? FAudioCount : FSubtitleCount;
  List.clear();
  Count = 0;
  if (!FFilterGraph) return -1;
  struct TWhere {
    TComPtr<IAMStreamSelect> Select;  // a reference of its own for each stream
    long Index;
  };
  std::vector<TStreamInfoEntry> Streams;
  std::vector<TWhere> Where;
  FFilterGraph->EnumFilters([&](IBaseFilter* F) {
    TComPtr<IAMStreamSelect> Sel;
    if (FAILED(F->QueryInterface(IID_IAMStreamSelect, reinterpret_cast<void**>(&Sel)))) return;
    long N = 0;
    if (SUCCEEDED(Sel->Count(reinterpret_cast<DWORD*>(&N)))) {
      for (long I = 0; I < N; ++I) {
        TOwnedMediaType Mt;
        DWORD Flags = 0;
        LCID Lcid = 0;
        DWORD Group = 0;
        TCoTaskString Name;
        // A stream whose Info call fails is skipped in both Streams and Where, which keeps the two
        // in step.
        if (FAILED(Sel->Info(I, &Mt, &Flags, &Lcid, &Group, &Name, nullptr, nullptr))) continue;
        TStreamInfoEntry E;
        if (Mt) E.MajorType = Mt->majortype;
        E.Flags = Flags;
        E.Locale = Lcid;
        if (Name) E.Name = Name.get();
        Streams.push_back(E);
        // The extra reference is the one the Where entry holds, so the entry stays valid after Sel
        // is released at the end of the callback.
        Sel->AddRef();
        Where.push_back({TComPtr<IAMStreamSelect>(Sel.get()), I});
      }
    }
  });
  int Enable = -1;
  const int Result = BuildStreamList(Streams, Kind, SelectIndex, List, Enable);
  // Enable is a position in Streams, so it indexes Where directly.
  if (Enable >= 0) Where[Enable].Select->Enable(Where[Enable].Index, AMSTREAMSELECTENABLE_ENABLE);
  Count = static_cast<int>(List.size());
  return Result;
}

// These accessors take a position in the list (0 to count - 1), not a stream ID; an index out of
// range gives an empty name or 0.
std::wstring TDirectShowMMWrapper::AudioDescription(int I) {
  return I >= 0 && I < static_cast<int>(FAudioDescription.size()) ? FAudioDescription[I].Name : std::wstring();
}
int TDirectShowMMWrapper::AudioID(int I) {
  return I >= 0 && I < static_cast<int>(FAudioDescription.size()) ? FAudioDescription[I].ID : 0;
}
std::wstring TDirectShowMMWrapper::SubtitleDescription(int I) {
  return I >= 0 && I < static_cast<int>(FSubtitleDescription.size()) ? FSubtitleDescription[I].Name : std::wstring();
}
int TDirectShowMMWrapper::SubtitleID(int I) {
  return I >= 0 && I < static_cast<int>(FSubtitleDescription.size()) ? FSubtitleDescription[I].ID : 0;
}

// At the end of the medium, full screen ends, Stop rewinds the position, and then the player is
// told.
void TDirectShowMMWrapper::GraphComplete() {
  if (FullScreen()) SetFullScreen(false);
  Stop();
  if (OnMediaEnded) OnMediaEnded(this);
}

void TDirectShowMMWrapper::GraphError(HRESULT Code) {
  // The graph gave up on the medium (damaged or cut short): it is stopped and the error told.
  FLastError = GraphErrorText(Code);
  if (FullScreen()) SetFullScreen(false);
  Stop();
  if (OnMediaError) OnMediaError(this);
}

// --- the factory ---

TBaseMMWrapper* MMWrapperOfKind(TMMSelection Kind) { return Kind >= 0 && Kind <= 2 ? GWrappers[Kind] : nullptr; }

// Reuses the kind's existing wrapper or makes a new one; event handlers are set only on a new
// wrapper, so a reused one keeps its first handlers. A failed open deletes the wrapper and returns
// nullptr with the reason in GOpenError. A successful open deletes every other kind's wrapper, so
// only the returned one remains.
TBaseMMWrapper* CreateMMWrapper(const std::wstring& Path, TWinControl* DestControl, TMMSelection Kind,
                                TNotifyEvent OnMediaOpen, TNotifyEvent OnMediaError, TNotifyEvent OnMediaEnded,
                                TNotifyEvent OnMediaMultiAudio, TNotifyEvent OnMediaSubsFound,
                                TOnMediaFilterGraphChanged OnMediaFilterGraphChanged) {
  GOpenError.clear();
  GOpenAbsent = false;
  if (Kind < 0 || Kind > 2) {
    GOpenError = L"No such media back-end";
    return nullptr;
  }
  TBaseMMWrapper* W = GWrappers[Kind];
  if (!W) {
    if (MMWrapperMakers[Kind]) W = MMWrapperMakers[Kind]();
    if (!W) {
      GOpenError = L"Not in this build";
      GOpenAbsent = true;
      return nullptr;
    }
    GWrappers[Kind] = W;
    W->OnMediaOpen = std::move(OnMediaOpen);
    W->OnMediaError = std::move(OnMediaError);
    W->OnMediaEnded = std::move(OnMediaEnded);
    W->OnMediaMultiAudio = std::move(OnMediaMultiAudio);
    W->OnMediaSubsFound = std::move(OnMediaSubsFound);
    W->OnMediaFilterGraphChanged = std::move(OnMediaFilterGraphChanged);
  }
  bool Ok = false;
  try {
    Ok = W->OpenMedia(Path, DestControl);
    if (!Ok) {
      GOpenError = !W->LastError().empty() ? W->LastError() : W->OpenFailure();
      // Absent means there is no error text but there is an OpenFailure text, which is the
      // back-end's own report that it is not there.
      GOpenAbsent = W->LastError().empty() && !W->OpenFailure().empty();
    }
  } catch (const std::exception& E) {
    Ok = false;
    GOpenError = MMExceptionText(E);
  } catch (...) {
    // Other exceptions leave no text, so the generic message below applies.
    Ok = false;
  }
  if (!Ok) {
    if (GOpenError.empty()) GOpenError = GetLangConstant(L"QZViewMMUnableToRender");
    // A wrapper already deleted during OpenMedia has cleared its slot, so it is not deleted twice.
    if (GWrappers[Kind] == W) delete W;  // its destructor clears the global
    return nullptr;
  }
  for (int K = 0; K < 3; ++K)
    if (K != Kind && GWrappers[K]) delete GWrappers[K];
  return W;
}

const std::wstring& MMWrapperOpenError() { return GOpenError; }

// Tries the back-ends in Order, starting from position Used. On success, Used is the position that
// opened, so a later call from Used + 1 continues down the list. On total failure, Used is the
// last position and Error starts with the generic message, followed by one line per back-end:
// reasons from those that read the file come before those that were absent. For example, Order {0,
// 2} with DirectShow refusing and VLC not built gives the generic text, then "DShow: reason", then
// "VLC: Not in this build".
TBaseMMWrapper* CreateMMWrapperInOrder(const std::wstring& Path, TWinControl* DestControl,
                                       const std::vector<std::uint8_t>& Order, int& Used, std::wstring& Error,
                                       TNotifyEvent OnMediaOpen, TNotifyEvent OnMediaError, TNotifyEvent OnMediaEnded,
                                       TNotifyEvent OnMediaMultiAudio, TNotifyEvent OnMediaSubsFound,
                                       TOnMediaFilterGraphChanged OnMediaFilterGraphChanged) {
  Error.clear();
  // What the back-ends that read the file said comes first; those that are not there come last.
  std::wstring Reasons, Absent;
  // A negative Used starts from the first entry.
  for (Used = std::max(Used, 0); Used < static_cast<int>(Order.size()); ++Used) {
    // A byte outside 0 to 2 fails in CreateMMWrapper and is labelled "?".
    const auto Kind = static_cast<TMMSelection>(Order[static_cast<size_t>(Used)]);
    if (TBaseMMWrapper* W = CreateMMWrapper(Path, DestControl, Kind, OnMediaOpen, OnMediaError, OnMediaEnded,
                                            OnMediaMultiAudio, OnMediaSubsFound, OnMediaFilterGraphChanged))
      return W;
    (GOpenAbsent ? Absent : Reasons) +=
        L"\r\n" + std::wstring(Kind >= 0 && Kind <= 2 ? MMSelectionNames[Kind] : L"?") + L": " + GOpenError;
  }
  // An empty Order leaves Used at 0.
  Used = std::max(0, static_cast<int>(Order.size()) - 1);
  Error = GetLangConstant(L"QZViewMMUnableToRender") + Reasons + Absent;
  return nullptr;
}
