// Waveform and spectrum of PCM blocks; see DCDSPAnalysers.h.
#include "platform/dshow/DCDSPAnalysers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// In-place iterative radix-2 transform; N must be a power of two. Inverse only flips the twiddle
// sign, so an inverse result is N times the input and is not scaled back.
void DCFft(std::vector<float>& Re, std::vector<float>& Im, bool Inverse) {
  const size_t N = Re.size();
  for (size_t I = 1, J = 0; I < N; ++I) {
    size_t Bit = N >> 1;
    for (; J & Bit; Bit >>= 1) J ^= Bit;
    J ^= Bit;
    if (I < J) {
      std::swap(Re[I], Re[J]);
      std::swap(Im[I], Im[J]);
    }
  }
  for (size_t Len = 2; Len <= N; Len <<= 1) {
    // Each pass merges blocks of Len from halves of Len/2, turning the twiddle factor by one step
    // of angle ±2π/Len per butterfly.
    const double Ang = (Inverse ? 2 : -2) * kDCPi / static_cast<double>(Len);
    const float Wr = static_cast<float>(std::cos(Ang)), Wi = static_cast<float>(std::sin(Ang));
    for (size_t I = 0; I < N; I += Len) {
      float Cr = 1, Ci = 0;
      for (size_t K = 0; K < Len / 2; ++K) {
        const size_t A = I + K, B = I + K + Len / 2;
        const float Tr = Re[B] * Cr - Im[B] * Ci, Ti = Re[B] * Ci + Im[B] * Cr;
        Re[B] = Re[A] - Tr;
        Im[B] = Im[A] - Ti;
        Re[A] += Tr;
        Im[A] += Ti;
        const float Nr = Cr * Wr - Ci * Wi;
        Ci = Cr * Wi + Ci * Wr;
        Cr = Nr;
      }
    }
  }
}

int DCSampleWidth(const TDCPCMFormat& Format) {
  const int Width = Format.BitsPerSample / 8;
  if (Format.Channels <= 0) return 0;
  // Float data must be 32-bit; integer data 8 to 32 bits in whole bytes. Zero means the format is
  // not taken.
  if (Format.Float ? Format.BitsPerSample != 32 : (Width < 1 || Width > 4 || Format.BitsPerSample % 8)) return 0;
  return Width;
}

bool DCDecodeChannel(const void* Buffer, size_t Bytes, const TDCPCMFormat& Format, int Channel,
                     std::vector<float>& Out) {
  Out.clear();
  const int Width = DCSampleWidth(Format);
  if (!Width || Channel < 0 || Channel >= Format.Channels || !Buffer) return false;
  const size_t Frame = static_cast<size_t>(Width) * Format.Channels;
  // A trailing partial frame is ignored.
  const size_t Frames = Bytes / Frame;
  const auto* P = static_cast<const uint8_t*>(Buffer) + static_cast<size_t>(Channel) * Width;
  Out.resize(Frames);
  for (size_t I = 0; I < Frames; ++I, P += Frame) {
    float V = 0;
    if (Format.Float) {
      std::memcpy(&V, P, 4);
      if (!std::isfinite(V)) V = 0;
      V = std::clamp(V, -1.0f, 1.0f);
    } else if (Width == 1) {
      // 8-bit PCM is unsigned around 128, so 0 maps to -1.0 and 255 to about 0.99.
      V = (static_cast<int>(P[0]) - 128) / 128.0f;
    } else {
      // Little-endian signed integer of Width bytes, read into the top of 32 bits.
      uint32_t U = 0;
      // Shifting the bytes into the top of 32 bits makes the sign bit land in bit 31; 16-bit bytes
      // 00 80 give 0x80000000, which divides to -1.0.
      for (int B = 0; B < Width; ++B) U |= static_cast<uint32_t>(P[B]) << (8 * (4 - Width + B));
      V = static_cast<float>(static_cast<int32_t>(U) / 2147483648.0);
    }
    Out[I] = V;
  }
  return true;
}

bool DCEncodeChannel(const std::vector<float>& Values, const TDCPCMFormat& Format, int Channel, void* Buffer) {
  const int Width = DCSampleWidth(Format);
  if (!Width || Channel < 0 || Channel >= Format.Channels || !Buffer) return false;
  const size_t Frame = static_cast<size_t>(Width) * Format.Channels;
  auto* P = static_cast<uint8_t*>(Buffer) + static_cast<size_t>(Channel) * Width;
  // Full scale of the signed widths; the positive end is one step short of it.
  const double Scale = Width == 1 ? 128.0 : std::ldexp(1.0, 8 * Width - 1);
  for (size_t I = 0; I < Values.size(); ++I, P += Frame) {
    float V = std::isfinite(Values[I]) ? Values[I] : 0.0f;
    if (Format.Float) {
      V = std::clamp(V, -1.0f, 1.0f);
      std::memcpy(P, &V, 4);
      continue;
    }
    const int64_t S =
        std::clamp<int64_t>(std::llround(V * Scale), static_cast<int64_t>(-Scale), static_cast<int64_t>(Scale) - 1);
    if (Width == 1) {
      // The signed range -128 to 127 is shifted to the unsigned 0 to 255 of 8-bit PCM.
      P[0] = static_cast<uint8_t>(S + 128);
    } else {
      for (int B = 0; B < Width; ++B) P[B] = static_cast<uint8_t>((static_cast<uint64_t>(S) >> (8 * B)) & 0xFF);
    }
  }
  return true;
}

bool TDCWaveform::Process(const void* Buffer, size_t Bytes, const TDCPCMFormat& Format) {
  const int Cols = std::max(1, NumSamples);
  FData.resize(Format.Channels > 0 ? Format.Channels : 0);
  for (int C = 0; C < Format.Channels; ++C) {
    if (!DCDecodeChannel(Buffer, Bytes, Format, C, FChannel)) return false;
    auto& D = FData[C];
    // Columns past the decoded samples stay at the middle of the range.
    D.assign(Cols, (MinY + MaxY) / 2);
    const size_t Skip = static_cast<size_t>(std::max(1, SampleSkip));
    for (int I = 0; I < Cols; ++I) {
      const size_t At = static_cast<size_t>(I) * Skip;
      if (At >= FChannel.size()) break;
      // Maps -1 to 1 onto MinY to MaxY; with 0 and 100, a sample of 0.5 gives 75.
      D[I] = MinY + static_cast<int>(std::lround((FChannel[At] + 1.0f) / 2.0f * (MaxY - MinY)));
    }
  }
  if (OnWaveformData && Format.Channels > 0) OnWaveformData(FData, MinY, MaxY, Cols, Format.Channels);
  return Format.Channels > 0;
}

TDCSpectrum::TDCSpectrum() { SetFFTSize(1024); }

void TDCSpectrum::SetFFTSize(int Value) {
  int N = 16;
  while (N < Value && N < (1 << 16)) N <<= 1;
  FFTSizeValue = N;
  FWindow.resize(N);
  for (int I = 0; I < N; ++I) FWindow[I] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kDCPi * I / (N - 1)));
  FRe.resize(N);
  FIm.resize(N);
  FData.resize(N / 2);
}

int TDCSpectrum::BandOf(double Hz, int SampleRate) const {
  if (SampleRate <= 0) return 0;
  // Example: 1000 Hz at 44100 Hz with 1024 points is 23.2, so band 23; the result is kept within
  // the N/2 bands.
  return std::clamp(static_cast<int>(std::lround(Hz * FFTSizeValue / SampleRate)), 0, FFTSizeValue / 2 - 1);
}

bool TDCSpectrum::Process(const void* Buffer, size_t Bytes, const TDCPCMFormat& Format) {
  const int N = FFTSizeValue;
  FMix.assign(N, 0.0f);
  for (int C = 0; C < Format.Channels; ++C) {
    if (!DCDecodeChannel(Buffer, Bytes, Format, C, FChannel)) return false;
    // A block shorter than N leaves the rest of the mix at zero; extra samples are ignored.
    const size_t Count = std::min<size_t>(FChannel.size(), N);
    for (size_t I = 0; I < Count; ++I) FMix[I] += FChannel[I] / Format.Channels;
  }
  // With no channels nothing was decoded, so no spectrum is sent.
  if (Format.Channels <= 0) return false;
  for (int I = 0; I < N; ++I) {
    FRe[I] = FMix[I] * FWindow[I];
    FIm[I] = 0;
  }
  DCFft(FRe, FIm);
  // A full-scale sine under the Hann window peaks at N / 4.
  const double FullScale = N / 4.0;
  for (int K = 0; K < N / 2; ++K) {
    const double Mag = std::sqrt(double(FRe[K]) * FRe[K] + double(FIm[K]) * FIm[K]) / FullScale;
    const double Db = Mag > 0 ? 20.0 * std::log10(Mag) : DbFloor;
    // The floor maps to 0 and 0 dB to 1; with a floor of -90, a bin at -30 dB gives T = 60/90.
    const double T = std::clamp((Db - DbFloor) / -DbFloor, 0.0, 1.0);
    FData[K] = MinY + static_cast<int>(std::lround(T * (MaxY - MinY)));
  }
  if (OnSpectrumData) OnSpectrumData(FData, MinY, MaxY);
  return true;
}
