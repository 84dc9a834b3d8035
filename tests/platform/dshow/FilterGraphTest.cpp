// The filter graph on Wine's DirectShow: a WAV file the test writes plays through the audio tap,
// whose blocks give the spectrum of the tone, to its end (the end event on the main thread);
// position, pause, seek and state follow; a file that is no medium is refused. What the tap's
// in-place stage writes is what the next filter receives, while the display keeps the sound as
// it came in, and a seek is reported to the stage.
#include <gtest/gtest.h>

#include <windows.h>

#include <qedit.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "common/TempDir.h"
#include "common/ToneWave.h"
#include "platform/dshow/DCDSPAnalysers.h"
#include "platform/dshow/DCDSPFilter.h"
#include "platform/dshow/DSPack.h"
#include "common/GuiTest.h"

using qzui_test::PumpUntil;

TEST(FilterGraph, WaveTonePlaysThroughTheTapToItsEnd) {
  qztest::TempDir Dir;
  const std::wstring Wav = Dir / L"tone1k.wav";
  qztest::WriteAll(Wav, qztest::ToneWave(1000, 1.5));

  TFilterGraph G(nullptr);
  ASSERT_TRUE(G.SetActive(true));
  TDSPackDCDSPFilter Tap(nullptr);
  Tap.SetFilterGraph(&G);
  ASSERT_EQ(G.RenderFile(Wav), S_OK);
  EXPECT_TRUE(Tap.Connected()) << "the graph did not route the sound through the tap";
  EXPECT_NEAR(G.DurationMSec(), 1500, 5);

  TDCSpectrum Spectrum;
  int Blocks = 0, PeakBand = -1, Rate = 0;
  Tap.OnVisualData = [&](const void* Buffer, size_t Size, const TDCPCMFormat& F) {
    Spectrum.OnSpectrumData = [&](const std::vector<int>& D, int, int) {
      PeakBand = static_cast<int>(std::max_element(D.begin(), D.end()) - D.begin());
    };
    if (Size >= static_cast<size_t>(Spectrum.FFTSize() * F.Channels * F.BitsPerSample / 8) &&
        Spectrum.Process(Buffer, Size, F)) {
      ++Blocks;
      Rate = F.SampleRate;
    }
  };
  Tap.SetEnabled(true);
  Tap.SetEnableVisualisation(true);
  int Completed = 0;
  G.OnGraphComplete = [&](TObject*) { ++Completed; };

  ASSERT_TRUE(G.Play());
  EXPECT_EQ(G.State(), gsPlaying);
  ASSERT_TRUE(PumpUntil([&] { return Blocks > 0; })) << "no sound reached the tap";
  EXPECT_EQ(Rate, 44100);
  EXPECT_NEAR(PeakBand, Spectrum.BandOf(1000, Rate), 1);

  // Pause holds the position; a seek moves it.
  ASSERT_TRUE(G.Pause());
  EXPECT_EQ(G.State(), gsPaused);
  ASSERT_TRUE(G.SetPositionMSec(1200));
  EXPECT_NEAR(G.PositionMSec(), 1200, 50);
  ASSERT_TRUE(G.Play());
  ASSERT_TRUE(PumpUntil([&] { return Completed > 0; })) << "the end of the medium was not reported";
  EXPECT_EQ(Completed, 1);
  ASSERT_TRUE(G.Stop());
  EXPECT_EQ(G.State(), gsStopped);

  // Clearing leaves an empty graph that can be built again.
  G.ClearGraph();
  int Filters = 0;
  G.EnumFilters([&](IBaseFilter*) { ++Filters; });
  EXPECT_EQ(Filters, 0);
  Tap.SetFilterGraph(nullptr);
  G.SetActive(false);
  EXPECT_EQ(G.State(), gsUninitialized);
  EXPECT_EQ(G.PositionMSec(), 0);
  EXPECT_EQ(G.Rate(), 1.0);
}

TEST(FilterGraph, NoMediumIsRefused) {
  qztest::TempDir Dir;
  const std::wstring Bad = Dir / L"not_audio.wav";
  qztest::WriteAll(Bad, std::string(5000, 'x'));
  TFilterGraph G(nullptr);
  ASSERT_TRUE(G.SetActive(true));
  EXPECT_TRUE(FAILED(G.RenderFile(Bad)));
  EXPECT_TRUE(FAILED(G.RenderFile(Dir / L"missing.wav")));
}

namespace {

constexpr GUID kGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
constexpr GUID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

// Records the blocks a second grabber, downstream of the tap, receives.
class TProbe : public ISampleGrabberCB {
 public:
  STDMETHODIMP QueryInterface(REFIID Iid, void** Out) override {
    *Out = (Iid == IID_IUnknown || Iid == IID_ISampleGrabberCB) ? this : nullptr;
    return *Out ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives on the test's stack
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SampleCB(double, IMediaSample*) override { return S_OK; }
  STDMETHODIMP BufferCB(double, BYTE* Buffer, LONG Len) override {
    std::lock_guard<std::mutex> G(Lock);
    Sizes.push_back(static_cast<size_t>(Len));
    for (LONG I = 0; I + 1 < Len; I += 2)
      if (Buffer[I] != 0x34 || Buffer[I + 1] != 0x12) ++Foreign;
    return S_OK;
  }
  std::mutex Lock;
  std::vector<size_t> Sizes;
  size_t Foreign = 0;  // 16-bit samples that are not the stage's mark
};

IPin* PinOf(IBaseFilter* F, PIN_DIRECTION Want) {
  TComPtr<IEnumPins> E;
  if (FAILED(F->EnumPins(&E))) return nullptr;
  IPin* P = nullptr;
  while (E->Next(1, &P, nullptr) == S_OK) {
    PIN_DIRECTION D;
    if (SUCCEEDED(P->QueryDirection(&D)) && D == Want) return P;
    P->Release();
  }
  return nullptr;
}

}  // namespace

TEST(FilterGraph, TheTapsInPlaceStageReachesTheNextFilter) {
  qztest::TempDir Dir;
  const std::wstring Wav = Dir / L"tone1k.wav";
  qztest::WriteAll(Wav, qztest::ToneWave(1000, 1.0));

  TFilterGraph G(nullptr);
  ASSERT_TRUE(G.SetActive(true));
  TDSPackDCDSPFilter Tap(nullptr);
  Tap.SetFilterGraph(&G);
  // Source -> (parser) -> tap -> probe grabber -> null renderer, connected by hand.
  TComPtr<IBaseFilter> Probe, Sink, Source;
  ASSERT_EQ(
      CoCreateInstance(kGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&Probe)),
      S_OK);
  ASSERT_EQ(
      CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&Sink)),
      S_OK);
  TProbe Seen;
  {
    TComPtr<ISampleGrabber> PG;
    ASSERT_EQ(Probe->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&PG)), S_OK);
    AM_MEDIA_TYPE Mt{};
    Mt.majortype = MEDIATYPE_Audio;
    Mt.subtype = MEDIASUBTYPE_PCM;
    PG->SetMediaType(&Mt);
    PG->SetBufferSamples(FALSE);
    PG->SetCallback(&Seen, 1);
  }
  ASSERT_EQ(G.AddFilter(Probe.P, L"Probe"), S_OK);
  ASSERT_EQ(G.AddFilter(Sink.P, L"Sink"), S_OK);
  ASSERT_EQ(G.Graph()->AddSourceFilter(Wav.c_str(), L"Source", &Source), S_OK);
  IBaseFilter* TapFilter = nullptr;
  G.EnumFilters([&](IBaseFilter* F) {
    FILTER_INFO Info{};
    if (SUCCEEDED(F->QueryFilterInfo(&Info))) {
      if (std::wstring(Info.achName) == L"DSP") TapFilter = F;
      if (Info.pGraph) Info.pGraph->Release();
    }
  });
  ASSERT_NE(TapFilter, nullptr);
  const struct { IBaseFilter *From, *To; } Links[] = {{Source.P, TapFilter}, {TapFilter, Probe.P}, {Probe.P, Sink.P}};
  for (const auto& L : Links) {
    IPin* Out = PinOf(L.From, PINDIR_OUTPUT);
    IPin* In = PinOf(L.To, PINDIR_INPUT);
    ASSERT_TRUE(Out && In);
    EXPECT_EQ(G.Graph()->Connect(Out, In), S_OK);
    Out->Release();
    In->Release();
  }
  ASSERT_TRUE(Tap.Connected());
  TDCPCMFormat Format;
  ASSERT_TRUE(Tap.Format(Format));
  ASSERT_EQ(Format.BitsPerSample, 16);

  // The stage overwrites every sample with a mark and passes every other block on half cut.
  std::mutex Lock;
  std::vector<size_t> Passed;
  std::atomic<int> Flushes{0}, BadFormats{0};
  Tap.OnPCMData = [&](void* Buffer, size_t Size, size_t& NewSize, const TDCPCMFormat& F) {
    if (F.BitsPerSample != 16 || F.Channels != 2 || F.SampleRate != 44100) ++BadFormats;
    auto* S = static_cast<int16_t*>(Buffer);
    for (size_t I = 0; I < Size / 2; ++I) S[I] = 0x1234;
    std::lock_guard<std::mutex> L(Lock);
    if (Passed.size() % 2) NewSize = Size / 8 * 4;
    Passed.push_back(NewSize);
  };
  Tap.OnFlush = [&] { ++Flushes; };
  // The display still sees the tone.
  TDCSpectrum Spectrum;
  int PeakBand = -1;
  Spectrum.OnSpectrumData = [&](const std::vector<int>& D, int, int) {
    PeakBand = static_cast<int>(std::max_element(D.begin(), D.end()) - D.begin());
  };
  Tap.OnVisualData = [&](const void* Buffer, size_t Size, const TDCPCMFormat& F) {
    if (Size >= static_cast<size_t>(Spectrum.FFTSize() * 4)) Spectrum.Process(Buffer, Size, F);
  };
  Tap.SetEnabled(true);
  Tap.SetEnableVisualisation(true);
  int Completed = 0;
  G.OnGraphComplete = [&](TObject*) { ++Completed; };

  ASSERT_TRUE(G.Play());
  ASSERT_TRUE(PumpUntil([&] { return PeakBand >= 0; })) << "no sound reached the display";
  EXPECT_NEAR(PeakBand, Spectrum.BandOf(1000, 44100), 1);
  // A seek reaches the stage as a flush.
  ASSERT_TRUE(G.Pause());
  const int Before = Flushes;
  ASSERT_TRUE(G.SetPositionMSec(500));
  ASSERT_TRUE(G.Play());
  ASSERT_TRUE(PumpUntil([&] { return Completed > 0; })) << "the end of the medium was not reported";
  EXPECT_GT(Flushes, Before) << "the seek was not reported";
  ASSERT_TRUE(G.Stop());
  EXPECT_EQ(BadFormats, 0);

  std::lock_guard<std::mutex> L1(Lock);
  std::lock_guard<std::mutex> L2(Seen.Lock);
  ASSERT_FALSE(Passed.empty());
  EXPECT_EQ(Seen.Foreign, 0u) << "the next filter got sound the stage had not written";
  EXPECT_EQ(Seen.Sizes, Passed) << "the next filter got other lengths than the stage left";
  Tap.SetFilterGraph(nullptr);
}
