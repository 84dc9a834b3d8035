#pragma once
// The analysers of the player's audio display: TDCWaveform picks sample values per column of
// the display for each channel, TDCSpectrum turns a block of sound into spectrum heights. Both
// take PCM as the audio tap delivers it (8-bit unsigned, 16/24/32-bit signed or 32-bit float,
// channels interleaved) and report through an event; they keep no state between blocks beyond
// their buffers, which change size only with their settings. No Windows header here: the
// numerics build and test anywhere.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

inline constexpr double kDCPi = 3.14159265358979323846;

struct TDCPCMFormat {
  int Channels = 2;
  int BitsPerSample = 16;
  bool Float = false;
  int SampleRate = 44100;
};

// Bytes per sample of a format the analysers know (8-bit unsigned, 16/24/32-bit signed, 32-bit
// float, at least one channel); 0 for any other.
int DCSampleWidth(const TDCPCMFormat& Format);
// Samples of one channel of an interleaved buffer as values in [-1, 1]; false for a format that
// is not PCM of a known width.
bool DCDecodeChannel(const void* Buffer, size_t Bytes, const TDCPCMFormat& Format, int Channel,
                     std::vector<float>& Out);
// The reverse: writes Values.size() frames of one channel, clamped to the format's range (a value
// past full scale stays at full scale instead of wrapping). The buffer must hold that many frames.
bool DCEncodeChannel(const std::vector<float>& Values, const TDCPCMFormat& Format, int Channel, void* Buffer);
// In-place radix-2 FFT of N = Re.size() points (a power of two); Inverse is unscaled.
void DCFft(std::vector<float>& Re, std::vector<float>& Im, bool Inverse = false);

class TDCWaveform {
 public:
  int NumSamples = 215;  // columns
  int SampleSkip = 4;    // the buffer is read every SampleSkip-th frame
  int MaxY = 70;
  int MinY = 5;
  // Data[channel][column], each in MinY..MaxY (the middle is silence).
  std::function<void(const std::vector<std::vector<int>>& Data, int MinY, int MaxY, int NumSamples, int Channels)>
      OnWaveformData;
  bool Process(const void* Buffer, size_t Bytes, const TDCPCMFormat& Format);

 private:
  std::vector<std::vector<int>> FData;
  std::vector<float> FChannel;
};

class TDCSpectrum {
 public:
  TDCSpectrum();
  // A power of two; the spectrum has FFTSize / 2 bands, band k centred on k * rate / FFTSize.
  int FFTSize() const { return FFTSizeValue; }
  void SetFFTSize(int Value);
  int MaxY = 70;
  int MinY = 5;
  // The decibel range shown: DbFloor gives MinY, 0 dB (a full-scale sine) MaxY.
  double DbFloor = -90.0;
  std::function<void(const std::vector<int>& Data, int MinY, int MaxY)> OnSpectrumData;
  // The channels are mixed; a block shorter than FFTSize is padded with silence. False for an
  // unknown format.
  bool Process(const void* Buffer, size_t Bytes, const TDCPCMFormat& Format);
  // The band a frequency falls in.
  int BandOf(double Hz, int SampleRate) const;

 private:
  int FFTSizeValue = 0;
  std::vector<float> FWindow, FMix, FChannel, FRe, FIm;
  std::vector<int> FData;
};
