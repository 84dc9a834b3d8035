// The audio tap; see DCDSPFilter.h.
#include "platform/dshow/DCDSPFilter.h"

#include <qedit.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/rtl/ComObject.h"

struct TDSPackDCDSPFilter::TShared {
  std::mutex Lock;
  std::vector<uint8_t> Newest;  // appended by the streaming thread, taken by the timer
  bool Fresh = false;
  // The in-place stage. StreamLock is the filter's lock: held while OnPCMData and OnFlush run
  // and while the owner goes away, so that a sample still in flight never reaches a dead object.
  std::mutex StreamLock;
  TDSPackDCDSPFilter* Owner = nullptr;
  std::atomic<bool> Enabled{false};
  // The format of the samples, read from the grabber on the streaming thread when unknown.
  bool HaveFormat = false;
  TDCPCMFormat Format;
  // The end time of the previous sample: a sample that does not start there follows a seek.
  bool HaveEnd = false;
  REFERENCE_TIME End = 0;
  IBaseFilter* Grabber = nullptr;  // not owned; valid while Owner is set
};

namespace {

constexpr GUID kCLSID_SampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
constexpr WORD kWaveFormatIeeeFloat = 3, kWaveFormatExtensible = 0xFFFE;
// In an extensible wave format the sub-format GUID follows the 22 bytes after the base record;
// a float one begins with the float format tag.
constexpr size_t kSubFormatOffset = sizeof(WAVEFORMATEX) + 2 + 4;

// Keeps about 100 ms of CD-quality stereo: enough for a 4096-point spectrum.
constexpr size_t kKeepBytes = 32768;
// Time stamps that miss the previous sample's end by more than this (2 ms, in 100 ns units)
// mean the stream jumped.
constexpr REFERENCE_TIME kGapTolerance = 20000;

// The PCM format of a media type; false for one without a wave format.
bool PCMFormatOf(const AM_MEDIA_TYPE& Mt, TDCPCMFormat& Out) {
  if (Mt.formattype != FORMAT_WaveFormatEx || !Mt.pbFormat || Mt.cbFormat < sizeof(WAVEFORMATEX)) return false;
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
  return true;
}

// The grabber's connected format.
bool GrabberFormat(IBaseFilter* Filter, TDCPCMFormat& Out) {
  if (!Filter) return false;
  TComPtr<ISampleGrabber> G;
  if (FAILED(Filter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&G)))) return false;
  AM_MEDIA_TYPE Mt{};
  if (FAILED(G->GetConnectedMediaType(&Mt))) return false;
  const bool Ok = PCMFormatOf(Mt, Out);
  FreeMediaType(Mt);
  return Ok;
}

// The grabber calls SampleCB on the streaming thread before it passes the same sample on
// downstream, so what is changed in the sample's buffer here is what the renderer plays.
class TGrabberCallback final : public TComObject<ISampleGrabberCB> {
 public:
  explicit TGrabberCallback(std::shared_ptr<TDSPackDCDSPFilter::TShared> S) : FShared(std::move(S)) {}
  STDMETHODIMP SampleCB(double, IMediaSample* Sample) override {
    BYTE* Buffer = nullptr;
    if (!Sample || FAILED(Sample->GetPointer(&Buffer)) || !Buffer) return S_OK;
    const LONG Len = Sample->GetActualDataLength();
    if (Len <= 0) return S_OK;
    TDSPackDCDSPFilter::TShared& S = *FShared;
    {
      // The display gets the sound as it came in, before the stage below changes it.
      std::lock_guard<std::mutex> G(S.Lock);
      auto& N = S.Newest;
      N.insert(N.end(), Buffer, Buffer + Len);
      if (N.size() > kKeepBytes) N.erase(N.begin(), N.end() - kKeepBytes);
      S.Fresh = true;
    }
    std::lock_guard<std::mutex> G(S.StreamLock);
    TDSPackDCDSPFilter* Owner = S.Owner;
    if (!Owner) return S_OK;
    // A seek shows as a discontinuity, or at least as time stamps that do not go on from the
    // previous sample.
    REFERENCE_TIME Start = 0, Stop = 0;
    const bool Timed = SUCCEEDED(Sample->GetTime(&Start, &Stop));
    bool Jump = Sample->IsDiscontinuity() == S_OK;
    if (Timed && S.HaveEnd && (Start < S.End - kGapTolerance || Start > S.End + kGapTolerance)) Jump = true;
    S.HaveEnd = Timed;
    S.End = Stop;
    // The format is asked again after a jump, since the pins may have been connected anew.
    if (Jump) S.HaveFormat = false;
    TOwnedMediaType Changed;  // set only when the format changed
    if (Sample->GetMediaType(&Changed) == S_OK && Changed) S.HaveFormat = PCMFormatOf(*Changed.get(), S.Format);
    if (!S.HaveFormat) S.HaveFormat = GrabberFormat(S.Grabber, S.Format);
    if (Jump && Owner->OnFlush) Owner->OnFlush();
    if (!S.Enabled || !S.HaveFormat || !Owner->OnPCMData) return S_OK;
    size_t NewSize = static_cast<size_t>(Len);
    Owner->OnPCMData(Buffer, static_cast<size_t>(Len), NewSize, S.Format);
    if (NewSize < static_cast<size_t>(Len)) Sample->SetActualDataLength(static_cast<LONG>(NewSize));
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return S_OK; }

 private:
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
  {
    std::lock_guard<std::mutex> G(FShared->StreamLock);
    FShared->Owner = nullptr;
    FShared->Grabber = nullptr;
    FShared->HaveFormat = false;
    FShared->HaveEnd = false;
  }
  if (FFilter) {
    TComPtr<ISampleGrabber> G;
    if (SUCCEEDED(FFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&G))))
      G->SetCallback(nullptr, 0);
    if (FFilterGraph) FFilterGraph->RemoveFilter(FFilter.get());
    FFilter.reset();
  }
  FCallback.reset();  // the grabber let it go above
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
  FCallback.reset(new TGrabberCallback(FShared));
  {
    std::lock_guard<std::mutex> L(FShared->StreamLock);
    FShared->Owner = this;
    FShared->Grabber = FFilter.get();
  }
  G->SetCallback(FCallback.get(), 0);  // SampleCB: the sample itself, changed in place before it goes on
  if (FAILED(Value->AddFilter(FFilter.get(), L"DSP"))) Release();
}

bool TDSPackDCDSPFilter::Connected() const {
  if (!FFilter) return false;
  TComPtr<IEnumPins> E;
  if (FAILED(FFilter->EnumPins(&E))) return false;
  bool Any = false;
  for (TComPtr<IPin> P; !Any && E->Next(1, &P, nullptr) == S_OK; P.reset()) {
    TComPtr<IPin> To;
    Any = SUCCEEDED(P->ConnectedTo(&To)) && To;
  }
  return Any;
}

bool TDSPackDCDSPFilter::Format(TDCPCMFormat& Out) const { return GrabberFormat(FFilter.get(), Out); }

void TDSPackDCDSPFilter::SetEnabled(bool Value) {
  FEnabled = Value;
  FShared->Enabled = Value;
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
