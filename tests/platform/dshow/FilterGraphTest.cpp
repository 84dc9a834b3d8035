// The filter graph on Wine's DirectShow: a WAV file the test writes plays through the audio tap,
// whose blocks give the spectrum of the tone, to its end (the end event on the main thread);
// position, pause, seek and state follow; a file that is no medium is refused.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "common/TempDir.h"
#include "common/ToneWave.h"
#include "platform/dshow/DCDSPAnalysers.h"
#include "platform/dshow/DCDSPFilter.h"
#include "platform/dshow/DSPack.h"
#include "platform/ui/testing/GuiTest.h"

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
