// The audio tap; see DCDSPFilter.h.
#include "platform/dshow/DCDSPFilter.h"

#include <qedit.h>

#include <atomic>
#include <cstring>
#include <mutex>

struct TDSPackDCDSPFilter::TShared {
  std::mutex Lock;
  std::vector<uint8_t> Newest;  // appended by the streaming thread, taken by the timer
  bool Fresh = false;
};

namespace {

constexpr GUID kCLSID_SampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
constexpr WORD kWaveFormatIeeeFloat = 3, kWaveFormatExtensible = 0xFFFE;
// In an extensible wave format the sub-format GUID follows the 22 bytes after the base record;
// a float one begins with the float format tag.
constexpr size_t kSubFormatOffset = sizeof(WAVEFORMATEX) + 2 + 4;

// Keeps about 100 ms of CD-quality stereo: enough for a 4096-point spectrum.
constexpr size_t kKeepBytes = 32768;

class TGrabberCallback : public ISampleGrabberCB {
 public:
  explicit TGrabberCallback(std::shared_ptr<TDSPackDCDSPFilter::TShared> S) : FShared(std::move(S)) {}
  virtual ~TGrabberCallback() = default;
  STDMETHODIMP QueryInterface(REFIID Iid, void** Out) override {
    if (Iid == IID_IUnknown || Iid == IID_ISampleGrabberCB) {
      *Out = static_cast<ISampleGrabberCB*>(this);
      AddRef();
      return S_OK;
    }
    *Out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++FRefs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG R = --FRefs;
    if (R == 0) delete this;
    return R;
  }
  STDMETHODIMP SampleCB(double, IMediaSample*) override { return S_OK; }
  STDMETHODIMP BufferCB(double, BYTE* Buffer, LONG Len) override {
    if (!Buffer || Len <= 0) return S_OK;
    std::lock_guard<std::mutex> G(FShared->Lock);
    auto& N = FShared->Newest;
    N.insert(N.end(), Buffer, Buffer + Len);
    if (N.size() > kKeepBytes) N.erase(N.begin(), N.end() - kKeepBytes);
    FShared->Fresh = true;
    return S_OK;
  }

 private:
  std::atomic<ULONG> FRefs{1};
  std::shared_ptr<TDSPackDCDSPFilter::TShared> FShared;
};

}  // namespace

TDSPackDCDSPFilter::TDSPackDCDSPFilter(TComponent* AOwner) : TComponent(AOwner), FShared(std::make_shared<TShared>()) {
  FTimer = new TTimer(this);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(40);
  FTimer->OnTimer = [this](TObject*) { Tick(); };
}

TDSPackDCDSPFilter::~TDSPackDCDSPFilter() { Release(); }

void TDSPackDCDSPFilter::Release() {
  if (FFilter) {
    TComPtr<ISampleGrabber> G;
    if (SUCCEEDED(FFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&G))))
      G->SetCallback(nullptr, 1);
    if (FFilterGraph) FFilterGraph->RemoveFilter(FFilter);
    FFilter->Release();
    FFilter = nullptr;
  }
  if (FCallback) static_cast<TGrabberCallback*>(FCallback)->Release();
  FCallback = nullptr;
}

void TDSPackDCDSPFilter::SetFilterGraph(TFilterGraph* Value) {
  Release();
  FFilterGraph = Value;
  if (!Value || !Value->Active()) return;
  if (FAILED(CoCreateInstance(kCLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&FFilter))))
    return;
  TComPtr<ISampleGrabber> G;
  if (FAILED(FFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&G)))) {
    Release();
    return;
  }
  AM_MEDIA_TYPE Mt{};
  Mt.majortype = MEDIATYPE_Audio;
  Mt.subtype = MEDIASUBTYPE_PCM;
  Mt.formattype = FORMAT_WaveFormatEx;
  G->SetMediaType(&Mt);
  G->SetOneShot(FALSE);
  G->SetBufferSamples(FALSE);
  auto* Cb = new TGrabberCallback(FShared);
  FCallback = Cb;
  G->SetCallback(Cb, 1);
  if (FAILED(Value->AddFilter(FFilter, L"DSP"))) Release();
}

bool TDSPackDCDSPFilter::Connected() const {
  if (!FFilter) return false;
  TComPtr<IEnumPins> E;
  if (FAILED(FFilter->EnumPins(&E))) return false;
  IPin* P = nullptr;
  bool Any = false;
  while (!Any && E->Next(1, &P, nullptr) == S_OK) {
    IPin* To = nullptr;
    if (SUCCEEDED(P->ConnectedTo(&To)) && To) {
      Any = true;
      To->Release();
    }
    P->Release();
  }
  return Any;
}

bool TDSPackDCDSPFilter::Format(TDCPCMFormat& Out) const {
  if (!FFilter) return false;
  TComPtr<ISampleGrabber> G;
  if (FAILED(FFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&G)))) return false;
  AM_MEDIA_TYPE Mt{};
  if (FAILED(G->GetConnectedMediaType(&Mt))) return false;
  bool Ok = false;
  if (Mt.formattype == FORMAT_WaveFormatEx && Mt.pbFormat && Mt.cbFormat >= sizeof(WAVEFORMATEX)) {
    const auto* W = reinterpret_cast<const WAVEFORMATEX*>(Mt.pbFormat);
    Out.Channels = W->nChannels;
    Out.BitsPerSample = W->wBitsPerSample;
    Out.SampleRate = static_cast<int>(W->nSamplesPerSec);
    Out.Float = W->wFormatTag == kWaveFormatIeeeFloat;
    if (W->wFormatTag == kWaveFormatExtensible && Mt.cbFormat >= kSubFormatOffset + sizeof(GUID)) {
      GUID Sub;
      memcpy(&Sub, Mt.pbFormat + kSubFormatOffset, sizeof Sub);
      Out.Float = Sub.Data1 == kWaveFormatIeeeFloat;
    }
    Ok = true;
  }
  if (Mt.cbFormat && Mt.pbFormat) CoTaskMemFree(Mt.pbFormat);
  if (Mt.pUnk) Mt.pUnk->Release();
  return Ok;
}

void TDSPackDCDSPFilter::SetEnabled(bool Value) {
  FEnabled = Value;
  FTimer->SetEnabled(FEnabled && FVisual);
}

void TDSPackDCDSPFilter::SetEnableVisualisation(bool Value) {
  FVisual = Value;
  FTimer->SetEnabled(FEnabled && FVisual);
}

unsigned TDSPackDCDSPFilter::VisualInterval() const { return FTimer->Interval(); }
void TDSPackDCDSPFilter::SetVisualInterval(unsigned Ms) { FTimer->SetInterval(Ms); }

void TDSPackDCDSPFilter::Tick() {
  {
    std::lock_guard<std::mutex> G(FShared->Lock);
    if (!FShared->Fresh) return;
    FBlock.swap(FShared->Newest);
    FShared->Newest.clear();
    FShared->Fresh = false;
  }
  TDCPCMFormat F;
  if (OnVisualData && Format(F)) OnVisualData(FBlock.data(), FBlock.size(), F);
}
