// The analysers of the audio display: the spectrum of generated tones peaks in the band of their
// frequency in every sample format the tap can deliver, silence stays at the floor, unknown
// formats are refused; the waveform spans its range; the volume scales map onto each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dshow/DCDSPAnalysers.h"
#include "platform/dshow/DSPack.h"
#include "PcmTone.h"

namespace {

int PeakBand(const std::vector<int>& D) { return static_cast<int>(std::max_element(D.begin(), D.end()) - D.begin()); }

}  // namespace

TEST(DCSpectrum, ToneOfEachFormatPeaksInItsBand) {
  struct Case {
    TDCPCMFormat F;
    double Hz;
  };
  const Case Cases[] = {
      {{2, 16, false, 44100}, 1000}, {{1, 16, false, 44100}, 1000}, {{2, 8, false, 22050}, 1000},
      {{2, 24, false, 48000}, 1000}, {{2, 32, true, 44100}, 1000},  {{2, 32, false, 44100}, 5000},
      {{2, 16, false, 8000}, 440},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.F.Channels << " ch " << C.F.BitsPerSample << " bit"
                                    << (C.F.Float ? " float " : " ") << C.F.SampleRate << " Hz, tone " << C.Hz);
    TDCSpectrum S;
    S.MaxY = 255;
    S.MinY = 0;
    std::vector<int> Got;
    S.OnSpectrumData = [&](const std::vector<int>& D, int, int) { Got = D; };
    const auto Pcm = Tone(C.Hz, 0.5, C.F, S.FFTSize());
    ASSERT_TRUE(S.Process(Pcm.data(), Pcm.size(), C.F));
    ASSERT_EQ(Got.size(), static_cast<size_t>(S.FFTSize() / 2));
    EXPECT_NEAR(PeakBand(Got), S.BandOf(C.Hz, C.F.SampleRate), 1);
    // Far from the tone the spectrum is low.
    EXPECT_LT(Got[S.BandOf(C.Hz * 3.3, C.F.SampleRate)], Got[PeakBand(Got)] / 2);
  }
}

TEST(DCSpectrum, SilenceStaysAtTheFloorAndBadFormatsAreRefused) {
  TDCSpectrum S;
  std::vector<int> Got;
  S.OnSpectrumData = [&](const std::vector<int>& D, int, int) { Got = D; };
  const TDCPCMFormat F{2, 16, false, 44100};
  std::vector<uint8_t> Silence(4096, 0);
  ASSERT_TRUE(S.Process(Silence.data(), Silence.size(), F));
  for (int V : Got) ASSERT_EQ(V, S.MinY);
  // A short block is padded, an empty one is silence.
  EXPECT_TRUE(S.Process(Silence.data(), 6, F));
  EXPECT_FALSE(S.Process(nullptr, 0, F));
  for (const TDCPCMFormat Bad : {TDCPCMFormat{0, 16, false, 44100}, TDCPCMFormat{2, 12, false, 44100},
                                 TDCPCMFormat{2, 16, true, 44100}, TDCPCMFormat{2, 64, false, 44100}}) {
    Got.clear();
    EXPECT_FALSE(S.Process(Silence.data(), Silence.size(), Bad)) << Bad.Channels << "/" << Bad.BitsPerSample;
    EXPECT_TRUE(Got.empty());
  }
}

TEST(DCWaveform, ColumnsSpanTheRangeWithSilenceInTheMiddle) {
  TDCWaveform W;
  W.NumSamples = 100;
  W.SampleSkip = 4;
  W.MinY = 0;
  W.MaxY = 200;
  std::vector<std::vector<int>> Got;
  int Channels = 0;
  W.OnWaveformData = [&](const std::vector<std::vector<int>>& D, int, int, int N, int Ch) {
    Got = D;
    Channels = Ch;
    EXPECT_EQ(N, 100);
  };
  const TDCPCMFormat F{2, 16, false, 44100};
  const auto Pcm = Tone(441, 1.0, F, 400);
  ASSERT_TRUE(W.Process(Pcm.data(), Pcm.size(), F));
  ASSERT_EQ(Channels, 2);
  ASSERT_EQ(Got.size(), 2u);
  EXPECT_EQ(Got[0][0], 100);  // sin(0): the middle
  const auto [Lo, Hi] = std::minmax_element(Got[0].begin(), Got[0].end());
  EXPECT_LE(*Lo, 5);
  EXPECT_GE(*Hi, 195);
  // A buffer shorter than the columns leaves the rest at silence.
  ASSERT_TRUE(W.Process(Pcm.data(), 40, F));
  EXPECT_EQ(Got[1][99], 100);
}

TEST(FilterGraphVolume, LinearAndDecibelScalesMapOntoEachOther) {
  const struct {
    int Linear, Decibels;
  } Cases[] = {{10000, 0}, {0, -10000}, {5000, -602}, {1000, -2000}, {1, -8000}, {20000, 0}, {-5, -10000}};
  for (const auto& C : Cases) {
    EXPECT_EQ(TFilterGraph::LinearToDecibels(C.Linear), C.Decibels) << C.Linear;
  }
  for (int L : {0, 1, 10, 1000, 5000, 9999, 10000}) {
    EXPECT_NEAR(TFilterGraph::DecibelsToLinear(TFilterGraph::LinearToDecibels(L)), L, L / 200 + 1) << L;
  }
}
