// The pitch scaler; see DCDSPPitch.h.
#include "platform/dshow/DCDSPPitch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinFFT = 64, kMaxFFT = 1 << 16;
constexpr int kMinQuality = 2, kMaxQuality = 32;
constexpr int kMinPitch = 1, kMaxPitch = 100000;

// The oversampling a quality setting gives: the largest power of two not above it, so that the
// hop divides the frame.
int Oversampling(int Quality, int FFTSize) {
  int Q = 1;
  while (Q * 2 <= Quality && Q * 2 <= FFTSize / 4) Q *= 2;
  return std::max(Q, 2);
}

double Wrap(double Phase) { return Phase - 2 * kDCPi * std::floor((Phase + kDCPi) / (2 * kDCPi)); }

}  // namespace

// One channel's vocoder. Input goes into In at Rover; every Hop samples a frame of the last N
// samples is analysed, its frequencies scaled and synthesised into Acc (overlap-add), and the
// Hop finished samples move to Out, which is read at the same Rover. Starting with N - Hop
// samples of silence in In and Hop in Out makes the delay exactly N whatever the hop.
struct TDCPitchScale::TChannel {
  int N = 0, Hop = 0, Osamp = 0;
  int Rover = 0;
  std::vector<float> In, Out, Acc;
  std::vector<double> LastPhase, SynPhase;  // per analysis bin

  void Init(int FFTSize, int Quality) {
    N = FFTSize;
    Osamp = Oversampling(Quality, N);
    Hop = N / Osamp;
    Rover = N - Hop;
    In.assign(N, 0.0f);
    Out.assign(Hop, 0.0f);
    Acc.assign(N, 0.0f);
    LastPhase.assign(N / 2 + 1, 0.0);
    SynPhase.assign(N / 2 + 1, 0.0);
  }
};

struct TDCPitchScale::TWork {
  std::vector<float> Window, Re, Im, Samples;
  std::vector<double> Mag, Freq, Phase;
  std::vector<int> Peaks;
  // Sum of the squared window over the frames overlapping each position of a hop, per oversampling.
  std::vector<float> Norm;
  int NormN = 0, NormHop = 0;

  void Prepare(int N, int Hop) {
    if (static_cast<int>(Window.size()) != N) {
      Window.resize(N);
      for (int I = 0; I < N; ++I) Window[I] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kDCPi * I / N));
      Re.resize(N);
      Im.resize(N);
      Mag.resize(N / 2 + 1);
      Freq.resize(N / 2 + 1);
      Phase.resize(N / 2 + 1);
    }
    if (NormN != N || NormHop != Hop) {
      NormN = N;
      NormHop = Hop;
      Norm.assign(Hop, 0.0f);
      for (int I = 0; I < Hop; ++I)
        for (int J = I; J < N; J += Hop) Norm[I] += Window[J] * Window[J];
    }
  }
};

TDCPitchScale::TDCPitchScale() : FWork(std::make_unique<TWork>()) {
  for (auto& P : FPitch) P = 1000;
  for (auto& Q : FQuality) Q = 4;
}

TDCPitchScale::~TDCPitchScale() = default;

int TDCPitchScale::FFTSize() const { return FFFTSize; }

void TDCPitchScale::SetFFTSize(int Value) {
  int N = kMinFFT;
  while (N < Value && N < kMaxFFT) N <<= 1;
  FFFTSize = N;
}

bool TDCPitchScale::Enabled() const { return FEnabled; }
void TDCPitchScale::SetEnabled(bool Value) { FEnabled = Value; }

int TDCPitchScale::SettingsChannel(int Channel) const { return SeperateChannels ? Channel : 0; }

int TDCPitchScale::Pitch(int Channel) const { return FPitch[std::clamp(Channel, 0, kMaxChannels - 1)]; }
void TDCPitchScale::SetPitch(int Channel, int Value) {
  if (Channel >= 0 && Channel < kMaxChannels) FPitch[Channel] = std::clamp(Value, kMinPitch, kMaxPitch);
}

int TDCPitchScale::Quality(int Channel) const { return FQuality[std::clamp(Channel, 0, kMaxChannels - 1)]; }
void TDCPitchScale::SetQuality(int Channel, int Value) {
  if (Channel >= 0 && Channel < kMaxChannels) FQuality[Channel] = std::clamp(Value, kMinQuality, kMaxQuality);
}

void TDCPitchScale::Flush() {
  std::lock_guard<std::mutex> G(FLock);
  FChannels.clear();
}

bool TDCPitchScale::Process(void* Buffer, size_t Bytes, const TDCPCMFormat& Format) {
  if (!FEnabled) {
    // Whatever was buffered belongs to sound already played untouched.
    std::lock_guard<std::mutex> G(FLock);
    FChannels.clear();
    return true;
  }
  const int Width = DCSampleWidth(Format);
  if (!Width || !Buffer || Format.Channels > kMaxChannels) return false;
  std::lock_guard<std::mutex> G(FLock);
  const int N = FFFTSize;
  if (static_cast<int>(FChannels.size()) != Format.Channels || FStateFFTSize != N || FStateRate != Format.SampleRate) {
    FChannels.assign(Format.Channels, TChannel{});
    FStateFFTSize = N;
    FStateRate = Format.SampleRate;
  }
  const size_t Frame = static_cast<size_t>(Width) * Format.Channels;
  const size_t Frames = Bytes / Frame;  // a trailing part of a frame stays as it is
  const size_t Chunk = static_cast<size_t>(std::max(1, SampleSize));
  auto* Base = static_cast<uint8_t*>(Buffer);
  for (size_t At = 0; At < Frames; At += Chunk) {
    const size_t Count = std::min(Chunk, Frames - At);
    for (int C = 0; C < Format.Channels; ++C) {
      TChannel& Ch = FChannels[C];
      const int S = SettingsChannel(C);
      const int Quality = FQuality[S];
      // A new hop cannot continue the old frames: that channel starts over.
      if (Ch.N != N || Ch.Osamp != Oversampling(Quality, N)) Ch.Init(N, Quality);
      DCDecodeChannel(Base + At * Frame, Count * Frame, Format, C, FWork->Samples);
      Run(Ch, FWork->Samples, FPitch[S] / 1000.0);
      DCEncodeChannel(FWork->Samples, Format, C, Base + At * Frame);
    }
  }
  return true;
}

void TDCPitchScale::Run(TChannel& Ch, std::vector<float>& Samples, double Ratio) {
  const int N = Ch.N, Hop = Ch.Hop, Latency = N - Hop;
  TWork& W = *FWork;
  W.Prepare(N, Hop);
  for (float& S : Samples) {
    Ch.In[Ch.Rover] = S;
    S = Ch.Out[Ch.Rover - Latency];
    if (++Ch.Rover < N) continue;
    Ch.Rover = Latency;
    Frame(Ch, Ratio);
  }
}

void TDCPitchScale::Frame(TChannel& Ch, double Ratio) {
  const int N = Ch.N, Hop = Ch.Hop, Half = N / 2;
  TWork& W = *FWork;
  // Analysis: each bin's true frequency (in bins) from its phase advance over one hop.
  for (int I = 0; I < N; ++I) {
    W.Re[I] = Ch.In[I] * W.Window[I];
    W.Im[I] = 0;
  }
  DCFft(W.Re, W.Im);
  const double Expected = 2 * kDCPi * Hop / N;
  for (int K = 0; K <= Half; ++K) {
    const double Re = W.Re[K], Im = W.Im[K];
    const double Phase = std::atan2(Im, Re);
    const double Delta = Wrap(Phase - Ch.LastPhase[K] - K * Expected);
    Ch.LastPhase[K] = Phase;
    W.Phase[K] = Phase;
    W.Mag[K] = std::sqrt(Re * Re + Im * Im);
    W.Freq[K] = K + Delta / Expected;
  }
  // Every peak of the spectrum moves with the bins around it (down to the lowest bins between it
  // and its neighbours) to its scaled frequency, by whole bins, so that the shape of the window
  // and so the loudness stay. Its phase goes on from its last synthesis phase at its new
  // frequency; the bins around it keep their phase relative to it (phase locking), which keeps a
  // partial in one piece instead of smearing it over bins of unrelated phase.
  std::fill(W.Re.begin(), W.Re.end(), 0.0f);
  std::fill(W.Im.begin(), W.Im.end(), 0.0f);
  W.Peaks.clear();
  for (int K = 1; K < Half; ++K)
    if (W.Mag[K] > W.Mag[K - 1] && W.Mag[K] >= W.Mag[K + 1]) W.Peaks.push_back(K);
  for (size_t I = 0; I < W.Peaks.size(); ++I) {
    const int P = W.Peaks[I];
    int Lo = 0, Hi = Half;
    if (I > 0)
      Lo = static_cast<int>(std::min_element(W.Mag.begin() + W.Peaks[I - 1], W.Mag.begin() + P) - W.Mag.begin()) + 1;
    if (I + 1 < W.Peaks.size())
      Hi = static_cast<int>(std::min_element(W.Mag.begin() + P, W.Mag.begin() + W.Peaks[I + 1]) - W.Mag.begin());
    const double To = W.Freq[P] * Ratio;
    const long Shift = std::lround(To - (W.Freq[P] - P)) - P;
    const double PeakPhase = Wrap(Ch.SynPhase[P] + To * Expected);
    for (int K = Lo; K <= Hi; ++K) {
      const double Phase = Wrap(PeakPhase + W.Phase[K] - W.Phase[P]);
      Ch.SynPhase[K] = Phase;
      const long At = K + Shift;
      if (At < 0 || At > Half) continue;
      W.Re[At] += static_cast<float>(W.Mag[K] * std::cos(Phase));
      W.Im[At] += static_cast<float>(W.Mag[K] * std::sin(Phase));
    }
  }
  W.Im[0] = 0;
  W.Im[Half] = 0;
  for (int K = 1; K < Half; ++K) {
    W.Re[N - K] = W.Re[K];
    W.Im[N - K] = -W.Im[K];
  }
  DCFft(W.Re, W.Im, true);
  for (int I = 0; I < N; ++I) Ch.Acc[I] += W.Re[I] * W.Window[I] / N;
  for (int I = 0; I < Hop; ++I) Ch.Out[I] = Ch.Acc[I] / W.Norm[I];
  std::copy(Ch.Acc.begin() + Hop, Ch.Acc.end(), Ch.Acc.begin());
  std::fill(Ch.Acc.end() - Hop, Ch.Acc.end(), 0.0f);
  std::copy(Ch.In.begin() + Hop, Ch.In.end(), Ch.In.begin());
}
