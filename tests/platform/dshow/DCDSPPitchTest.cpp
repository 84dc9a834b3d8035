// The pitch scaler: a tone comes out at its frequency times the pitch in every sample format, at
// about its loudness and on every channel alike; the sound does not depend on how the stream is
// cut into blocks; a flush drops the buffered sound; disabled or unknown formats leave the buffer
// as it is; loud sound clamps instead of wrapping; per-channel settings apply only when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/dshow/DCDSPAnalysers.h"
#include "platform/dshow/DCDSPPitch.h"
#include "PcmTone.h"

namespace {

struct TPeak {
  double Hz = 0;
  double Rms = 0;
};

// The strongest frequency and the loudness of one channel, past the scaler's delay.
TPeak Measure(const std::vector<uint8_t>& Pcm, const TDCPCMFormat& F, int Channel, int Skip) {
  std::vector<float> V;
  EXPECT_TRUE(DCDecodeChannel(Pcm.data(), Pcm.size(), F, Channel, V));
  V.erase(V.begin(), V.begin() + std::min<size_t>(Skip, V.size()));
  TDCSpectrum S;
  S.SetFFTSize(8192);
  std::vector<int> Bands;
  S.MinY = 0;
  S.MaxY = 10000;
  S.OnSpectrumData = [&](const std::vector<int>& D, int, int) { Bands = D; };
  const TDCPCMFormat Mono{1, 32, true, F.SampleRate};
  EXPECT_TRUE(S.Process(V.data(), std::min<size_t>(V.size(), 8192) * 4, Mono));
  const int Peak = static_cast<int>(std::max_element(Bands.begin(), Bands.end()) - Bands.begin());
  TPeak P;
  P.Hz = static_cast<double>(Peak) * F.SampleRate / S.FFTSize();
  double Sum = 0;
  for (float X : V) Sum += double(X) * X;
  P.Rms = V.empty() ? 0 : std::sqrt(Sum / V.size());
  return P;
}

// Feeds Pcm to the scaler in blocks of the given frame counts, cycling through them.
void InBlocks(TDCPitchScale& P, std::vector<uint8_t>& Pcm, const TDCPCMFormat& F, const std::vector<size_t>& Sizes) {
  const size_t Frame = static_cast<size_t>(F.Channels) * F.BitsPerSample / 8;
  for (size_t At = 0, I = 0; At < Pcm.size(); ++I) {
    const size_t Bytes = std::min(Sizes[I % Sizes.size()] * Frame, Pcm.size() - At);
    ASSERT_TRUE(P.Process(Pcm.data() + At, Bytes, F));
    At += Bytes;
  }
}

TDCPitchScale& On(TDCPitchScale& P, int Pitch) {
  P.SetEnabled(true);
  P.SetPitch(0, Pitch);
  P.SetQuality(0, 4);
  return P;
}

}  // namespace

TEST(DCPitchScale, ToneMovesToItsScaledFrequencyInEveryFormat) {
  struct Case {
    TDCPCMFormat F;
    int Pitch;
    double Hz;
  };
  const Case Cases[] = {
      {{2, 16, false, 44100}, 667, 667},   {{2, 16, false, 44100}, 1500, 1500}, {{2, 16, false, 44100}, 1000, 1000},
      {{2, 32, true, 44100}, 667, 667},    {{2, 32, true, 44100}, 1500, 1500},  {{1, 8, false, 22050}, 667, 667},
      {{2, 24, false, 48000}, 1500, 1500}, {{2, 32, false, 44100}, 500, 500},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.F.Channels << " ch " << C.F.BitsPerSample << " bit"
                                    << (C.F.Float ? " float " : " ") << C.F.SampleRate << " Hz, pitch " << C.Pitch);
    TDCPitchScale P;
    auto Pcm = Tone(1000, 0.5, C.F, C.F.SampleRate);  // one second
    const size_t Bytes = Pcm.size();
    ASSERT_TRUE(On(P, C.Pitch).Process(Pcm.data(), Pcm.size(), C.F));
    ASSERT_EQ(Pcm.size(), Bytes);
    const double Bin = double(C.F.SampleRate) / 8192;
    for (int Ch = 0; Ch < C.F.Channels; ++Ch) {
      const TPeak Got = Measure(Pcm, C.F, Ch, 2 * P.FFTSize());
      EXPECT_NEAR(Got.Hz, C.Hz, 1.5 * Bin) << "channel " << Ch;
      // A sine of amplitude 0.5 has an RMS of 0.354: the loudness stays.
      EXPECT_NEAR(Got.Rms, 0.354, 0.06) << "channel " << Ch;
    }
  }
}

TEST(DCPitchScale, BlocksOfAnySizeGiveTheSameSoundAsOneBlock) {
  const TDCPCMFormat F{2, 16, false, 44100};
  const auto Source = Tone(1000, 0.5, F, 30000);
  auto Whole = Source;
  TDCPitchScale One;
  ASSERT_TRUE(On(One, 667).Process(Whole.data(), Whole.size(), F));
  const std::vector<std::vector<size_t>> Cuts = {{1}, {7, 513, 1, 2000, 3}, {511}, {4096, 9000}};
  for (const auto& Cut : Cuts) {
    SCOPED_TRACE(testing::Message() << "first block " << Cut[0] << " frames");
    auto Pieces = Source;
    TDCPitchScale P;
    P.SampleSize = 100;  // passes over a block are no boundary either
    On(P, 667);
    InBlocks(P, Pieces, F, Cut);
    ASSERT_TRUE(Pieces == Whole);
  }
}

TEST(DCPitchScale, FlushDropsTheBufferedSound) {
  const TDCPCMFormat F{2, 16, false, 44100};
  TDCPitchScale P;
  On(P, 1500);
  // The scaler holds back FFTSize frames: without a flush, silence after a tone still carries
  // the tone's end; after one it stays silent.
  for (bool Flush : {false, true}) {
    auto Pcm = Tone(1000, 0.5, F, 8192);
    ASSERT_TRUE(P.Process(Pcm.data(), Pcm.size(), F));
    if (Flush) P.Flush();
    std::vector<uint8_t> Silence(4 * 4096, 0);
    ASSERT_TRUE(P.Process(Silence.data(), Silence.size(), F));
    const bool Quiet = std::all_of(Silence.begin(), Silence.end(), [](uint8_t B) { return B == 0; });
    EXPECT_EQ(Quiet, Flush) << (Flush ? "with" : "without") << " a flush";
  }
}

TEST(DCPitchScale, DisabledOrUnknownFormatsLeaveTheBufferAlone) {
  const TDCPCMFormat F{2, 16, false, 44100};
  TDCPitchScale P;
  EXPECT_FALSE(P.Enabled());  // off until the player turns it on
  P.SetPitch(0, 667);
  const auto Source = Tone(1000, 0.5, F, 5000);
  auto Pcm = Source;
  EXPECT_TRUE(P.Process(Pcm.data(), Pcm.size(), F));
  EXPECT_TRUE(Pcm == Source);
  P.SetEnabled(true);
  for (const TDCPCMFormat Bad :
       {TDCPCMFormat{0, 16, false, 44100}, TDCPCMFormat{2, 12, false, 44100}, TDCPCMFormat{2, 16, true, 44100},
        TDCPCMFormat{2, 64, false, 44100}, TDCPCMFormat{2, 64, true, 44100},
        TDCPCMFormat{TDCPitchScale::kMaxChannels + 1, 16, false, 44100}}) {
    EXPECT_FALSE(P.Process(Pcm.data(), Pcm.size(), Bad)) << Bad.Channels << "/" << Bad.BitsPerSample;
    EXPECT_TRUE(Pcm == Source);
  }
  // A part of a frame at the end is left as it is.
  Pcm.push_back(0x5A);
  EXPECT_TRUE(P.Process(Pcm.data(), Pcm.size(), F));
  EXPECT_EQ(Pcm.back(), 0x5A);
  EXPECT_FALSE(Pcm == Source);
}

TEST(DCPitchScale, LoudSoundClampsInsteadOfWrapping) {
  // A full-scale square wave overshoots once its partials move: every format must hold the
  // peaks at full scale, never jump to the other end.
  for (const TDCPCMFormat F : {TDCPCMFormat{1, 16, false, 44100}, TDCPCMFormat{1, 8, false, 44100},
                               TDCPCMFormat{1, 24, false, 44100}, TDCPCMFormat{1, 32, true, 44100}}) {
    SCOPED_TRACE(testing::Message() << F.BitsPerSample << " bit" << (F.Float ? " float" : ""));
    std::vector<float> Square(20000);
    for (size_t I = 0; I < Square.size(); ++I) Square[I] = (I / 50) % 2 ? -1.0f : 1.0f;
    std::vector<uint8_t> Pcm(Square.size() * F.BitsPerSample / 8);
    ASSERT_TRUE(DCEncodeChannel(Square, F, 0, Pcm.data()));
    TDCPitchScale P;
    ASSERT_TRUE(On(P, 1300).Process(Pcm.data(), Pcm.size(), F));
    std::vector<float> Out;
    ASSERT_TRUE(DCDecodeChannel(Pcm.data(), Pcm.size(), F, 0, Out));
    int AtTop = 0;
    float MaxStep = 0;
    for (size_t I = 1; I < Out.size(); ++I) {
      MaxStep = std::max(MaxStep, std::fabs(Out[I] - Out[I - 1]));
      AtTop += Out[I] > 0.99f;
    }
    EXPECT_GT(AtTop, 0) << "the overshoot never reached full scale";
    EXPECT_LT(MaxStep, 1.2f) << "a sample wrapped around";
  }
}

TEST(DCPitchScale, ChannelsFollowChannelZeroUnlessSeparate) {
  const TDCPCMFormat F{2, 16, false, 44100};
  for (bool Separate : {false, true}) {
    TDCPitchScale P;
    P.SeperateChannels = Separate;
    On(P, 667);
    P.SetPitch(1, 1500);
    P.SetQuality(1, 8);
    EXPECT_EQ(P.Pitch(1), 1500);
    auto Pcm = Tone(1000, 0.5, F, 44100);
    ASSERT_TRUE(P.Process(Pcm.data(), Pcm.size(), F));
    const double Bin = 44100.0 / 8192;
    EXPECT_NEAR(Measure(Pcm, F, 0, 4096).Hz, 667, 1.5 * Bin);
    EXPECT_NEAR(Measure(Pcm, F, 1, 4096).Hz, Separate ? 1500 : 667, 1.5 * Bin) << "separate " << Separate;
  }
}
