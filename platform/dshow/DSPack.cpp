// The filter graph and the video window; see DSPack.h.
#include "platform/dshow/DSPack.h"

#include <cmath>
#include <utility>
#include <vector>

#include "platform/rtl/CoTaskMem.h"

namespace {

// Posted by the graph's event interface to the hidden window made in SetActive; EventWndProc turns
// it into a call to HandleEvents.
constexpr UINT WM_GRAPHNOTIFY = WM_APP + 0x51;
// A bound on every wait for a state change: a graph that does not settle is reported by its
// state as it is, never waited for.
constexpr DWORD kStateWaitMs = 200;

// The class is registered only on the first call, through the static's initialiser; its window
// procedure is a default one, which SetActive replaces per window after storing the object
// pointer.
const wchar_t* EventWndClass() {
  static const wchar_t* Name = [] {
    WNDCLASSW C{};
    C.lpfnWndProc = DefWindowProcW;
    C.hInstance = GetModuleHandleW(nullptr);
    C.lpszClassName = L"QZFilterGraphEvents";
    RegisterClassW(&C);
    return L"QZFilterGraphEvents";
  }();
  return Name;
}

}  // namespace

// The format block (only when cbFormat is nonzero) and the pUnk reference go to owning wrappers
// that let go of them as the function returns; the record is zeroed, so a second call on the same
// record frees nothing.
void FreeMediaType(AM_MEDIA_TYPE& Mt) {
  const TCoTaskMem<BYTE> Format(Mt.cbFormat ? Mt.pbFormat : nullptr);
  const TComPtr<IUnknown> Object(Mt.pUnk);
  Mt = AM_MEDIA_TYPE{};
}

// FP is nulled before anything is freed, so a repeated reset finds nothing; both the record's
// contents and the record itself are let go.
void TOwnedMediaType::reset() noexcept {
  const TCoTaskMem<AM_MEDIA_TYPE> Record(std::exchange(FP, nullptr));
  if (Record) FreeMediaType(*Record.get());
}

TFilterGraph::TFilterGraph(TComponent* AOwner) : TComponent(AOwner) {}

// The flag goes false first, so a HandleEvents still dispatching on the stack stops before its
// next handler; COM is uninitialised only if this object's own initialisation succeeded, and only
// after the graph is gone.
TFilterGraph::~TFilterGraph() {
  *FAlive = false;
  SetActive(false);
  if (FComInit) CoUninitialize();
}

// Asking for the state already held succeeds at once with no work.
bool TFilterGraph::SetActive(bool Value) {
  if (Value == Active()) return true;
  if (!Value) {
    if (FControl) FControl->Stop();
    if (FEvents) FEvents->SetNotifyWindow(0, 0, 0);
    RemoveFromRot();
    ClearGraph();
    // The graph's own interfaces go before the graph manager itself.
    FAudio.reset();
    FSeeking.reset();
    FEvents.reset();
    FControl.reset();
    FGraph.reset();
    if (FEventWnd) DestroyWindow(FEventWnd);
    FEventWnd = nullptr;
    return true;
  }
  // COM stays initialised for as long as this object lives: a graph made again at once must
  // not find the libraries of the last one unloaded.
  if (!FComInit) FComInit = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  // On failure COM stays initialised and no window is made; the call reports false.
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&FGraph))))
    return false;
  // Each of these interfaces may stay null; every method below checks for it before use.
  FGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&FControl));
  FGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&FEvents));
  FGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&FSeeking));
  FGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&FAudio));
  FEventWnd = CreateWindowExW(0, EventWndClass(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                              nullptr);
  // The object pointer is stored before the window procedure is swapped, so the first message the
  // new procedure sees already finds the graph.
  SetWindowLongPtrW(FEventWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(FEventWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EventWndProc));
  if (FEvents) FEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(FEventWnd), WM_GRAPHNOTIFY, 0);
  // With GraphEdit set the graph is made visible to graph-editing tools through the running object
  // table.
  if (GraphEdit) AddToRot();
  return true;
}

LRESULT CALLBACK TFilterGraph::EventWndProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_GRAPHNOTIFY) {
    if (auto* G = reinterpret_cast<TFilterGraph*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA))) G->HandleEvents();
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

void TFilterGraph::HandleEvents() {
  if (!FEvents) return;
  // The events are read first and handled after: a handler may clear or free the graph.
  std::vector<std::pair<long, LONG_PTR>> Got;
  long Code = 0;
  LONG_PTR P1 = 0, P2 = 0;
  // A timeout of 0 drains only what is queued, without waiting; each event's parameters are freed
  // at once and only the code and first parameter are kept.
  while (FEvents && SUCCEEDED(FEvents->GetEvent(&Code, &P1, &P2, 0))) {
    Got.emplace_back(Code, P1);
    FEvents->FreeEventParams(Code, P1, P2);
  }
  // A copy of the shared flag outlives this object, so a handler that destroys the graph makes the
  // next check return instead of touching freed memory.
  const std::shared_ptr<bool> Alive = FAlive;
  for (const auto& [C, Param] : Got) {
    if (!*Alive) return;
    if (C == EC_COMPLETE) {
      if (OnGraphComplete) OnGraphComplete(this);
    } else if (C == EC_ERRORABORT || C == EC_STREAM_ERROR_STOPPED || C == EC_ERRORABORTEX) {
      if (OnGraphError) OnGraphError(static_cast<HRESULT>(Param));
    }
  }
}

void TFilterGraph::AddToRot() {
  TComPtr<IRunningObjectTable> Rot;
  if (FAILED(GetRunningObjectTable(0, &Rot))) return;
  // The name graph-editing tools look for: "FilterGraph <address> pid <process>", in hex.
  auto Hex = [](uint64_t V, int Digits) {
    std::wstring S;
    // Fixed width with leading zeros, most significant digit first: V = 0x1F, Digits = 4 gives
    // "001f".
    for (int I = Digits - 1; I >= 0; --I) S += L"0123456789abcdef"[(V >> (4 * I)) & 0xF];
    return S;
  };
  // Twice the pointer size in digits: 16 on a 64-bit build.
  const std::wstring Name = L"FilterGraph " + Hex(reinterpret_cast<uintptr_t>(FGraph.P), sizeof(void*) * 2) + L" pid " +
                            Hex(GetCurrentProcessId(), 8);
  TComPtr<IMoniker> Moniker;
  if (SUCCEEDED(CreateItemMoniker(L"!", Name.c_str(), &Moniker)))
    Rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, FGraph.P, Moniker.P, &FRotCookie);
}

void TFilterGraph::RemoveFromRot() {
  // A cookie of 0 means the graph was never registered.
  if (!FRotCookie) return;
  TComPtr<IRunningObjectTable> Rot;
  if (SUCCEEDED(GetRunningObjectTable(0, &Rot))) Rot->Revoke(FRotCookie);
  FRotCookie = 0;
}

void TFilterGraph::ClearGraph() {
  if (!FGraph) return;
  if (FControl) FControl->Stop();
  // Removing a filter changes the enumeration: take the list first.
  std::vector<TComPtr<IBaseFilter>> All;
  // Each list entry takes a reference of its own, since the enumerator's pointer is reset on every
  // step.
  EnumFilters([&](IBaseFilter* F) {
    F->AddRef();
    All.emplace_back(F);
  });
  for (const TComPtr<IBaseFilter>& F : All) FGraph->RemoveFilter(F.get());
}

HRESULT TFilterGraph::RenderFile(const std::wstring& FileName) {
  if (!FGraph) return E_UNEXPECTED;
  return FGraph->RenderFile(FileName.c_str(), nullptr);
}

bool TFilterGraph::Play() { return FControl && SUCCEEDED(FControl->Run()); }
bool TFilterGraph::Pause() { return FControl && SUCCEEDED(FControl->Pause()); }
bool TFilterGraph::Stop() { return FControl && SUCCEEDED(FControl->Stop()); }

TGraphState TFilterGraph::State() const {
  if (!FControl) return gsUninitialized;
  OAFilterState S = State_Stopped;
  // An intermediate answer gives the state the graph is going to.
  if (FAILED(FControl->GetState(kStateWaitMs, &S))) return gsStopped;
  switch (S) {
    case State_Running: return gsPlaying;
    case State_Paused: return gsPaused;
    default: return gsStopped;
  }
}

int64_t TFilterGraph::PositionMSec() const {
  LONGLONG T = 0;
  if (!FSeeking || FAILED(FSeeking->GetCurrentPosition(&T))) return 0;
  // Positions are in 100 ns units, 10000 per millisecond: 25,000,000 gives 2500 ms.
  return T / 10000;
}

bool TFilterGraph::SetPositionMSec(int64_t Value) {
  if (!FSeeking) return false;
  LONGLONG T = Value * 10000;
  return SUCCEEDED(FSeeking->SetPositions(&T, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
}

int64_t TFilterGraph::DurationMSec() const {
  LONGLONG T = 0;
  if (!FSeeking || FAILED(FSeeking->GetDuration(&T))) return 0;
  return T / 10000;
}

// Maps 0..10000 linear onto hundredths of a decibel, -10000..0: Linear 5000 gives 2000 *
// log10(0.5) = -602.
int TFilterGraph::LinearToDecibels(int Linear) {
  if (Linear <= 0) return -10000;
  if (Linear >= 10000) return 0;
  const int Db = static_cast<int>(std::lround(2000.0 * std::log10(Linear / 10000.0)));
  return Db < -10000 ? -10000 : Db;
}

// The inverse of LinearToDecibels: -602 gives 10000 * 10^(-0.301), rounded to 5000.
int TFilterGraph::DecibelsToLinear(int Decibels) {
  if (Decibels <= -10000) return 0;
  if (Decibels >= 0) return 10000;
  return static_cast<int>(std::lround(10000.0 * std::pow(10.0, Decibels / 2000.0)));
}

int TFilterGraph::Volume() const {
  long V = 0;
  // Without an audio interface or on failure it reports full volume in the current scale: 10000
  // linear or 0 dB.
  if (!FAudio || FAILED(FAudio->get_Volume(&V))) return LinearVolume ? 10000 : 0;
  return LinearVolume ? DecibelsToLinear(V) : static_cast<int>(V);
}

bool TFilterGraph::SetVolume(int Value) {
  if (!FAudio) return false;
  return SUCCEEDED(FAudio->put_Volume(LinearVolume ? LinearToDecibels(Value) : Value));
}

double TFilterGraph::Rate() const {
  double R = 1;
  // Normal speed is assumed when the rate cannot be read.
  if (!FSeeking || FAILED(FSeeking->GetRate(&R))) return 1;
  return R;
}

bool TFilterGraph::SetRate(double Value) { return FSeeking && SUCCEEDED(FSeeking->SetRate(Value)); }

HRESULT TFilterGraph::QueryInterface(REFIID Iid, void** Out) const {
  *Out = nullptr;
  if (!FGraph) return E_NOINTERFACE;
  return FGraph->QueryInterface(Iid, Out);
}

HRESULT TFilterGraph::AddFilter(IBaseFilter* Filter, const std::wstring& Name) {
  if (!FGraph) return E_UNEXPECTED;
  return FGraph->AddFilter(Filter, Name.c_str());
}

HRESULT TFilterGraph::RemoveFilter(IBaseFilter* Filter) {
  if (!FGraph) return E_UNEXPECTED;
  return FGraph->RemoveFilter(Filter);
}

void TFilterGraph::EnumFilters(const std::function<void(IBaseFilter*)>& Fn) const {
  if (!FGraph) return;
  TComPtr<IEnumFilters> E;
  if (FAILED(FGraph->EnumFilters(&E))) return;
  for (TComPtr<IBaseFilter> F; E->Next(1, &F, nullptr) == S_OK; F.reset()) Fn(F.get());
}

// --- TVideoWindow ---

TVideoWindow::TVideoWindow(TComponent* AOwner) : TCustomControl(AOwner) { SetColor(clBlack); }

TVideoWindow::~TVideoWindow() { UnbindRenderer(); }

// Setting the same graph again keeps the current binding.
void TVideoWindow::SetFilterGraph(TFilterGraph* Value) {
  if (Value == FFilterGraph) return;
  UnbindRenderer();
  FFilterGraph = Value;
}

bool TVideoWindow::BindRenderer() {
  UnbindRenderer();
  if (!FFilterGraph) return false;
  if (FAILED(FFilterGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&FVideo)))) return false;
  // The graph answers for its renderer; without one (sound only) it refuses.
  long Visible = 0;
  // get_Visible succeeds only when the graph has a video renderer, so a sound-only graph leaves
  // the control unbound.
  if (FAILED(FVideo->get_Visible(&Visible)) || FAILED(FVideo->put_Owner(reinterpret_cast<OAHWND>(Handle())))) {
    FVideo.reset();
    return false;
  }
  FVideo->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  // Mouse and keyboard messages of the renderer's window are forwarded to this control.
  FVideo->put_MessageDrain(reinterpret_cast<OAHWND>(Handle()));
  // The window is sized to the control before it is shown.
  Resize();
  FVideo->put_Visible(OATRUE);
  return true;
}

void TVideoWindow::UnbindRenderer() {
  if (!FVideo) return;
  // Hidden and detached from this control before the interface is released, so the renderer's
  // window does not stay a child of a window that may go away.
  FVideo->put_Visible(OAFALSE);
  FVideo->put_MessageDrain(0);
  FVideo->put_Owner(0);
  FVideo.reset();
}

void TVideoWindow::Resize() {
  TCustomControl::Resize();
  // The video always fills the control's whole client area.
  if (FVideo) FVideo->SetWindowPosition(0, 0, Width(), Height());
}
