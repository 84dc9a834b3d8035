#pragma once
// TDCPitchScale: changes the pitch of interleaved PCM without changing its length, so that the
// player keeps the pitch of the sound when it plays faster or slower. A phase vocoder per
// channel: Hann-windowed frames of FFTSize, overlapping by the quality (the oversampling
// factor: 4 means a hop of FFTSize / 4), each frequency scaled by Pitch / 1000. It works in
// place on the buffer the audio tap hands over on the streaming thread, keeps its state between
// calls (so any cutting of a stream into blocks gives the same sound) and therefore delays the
// sound by FFTSize frames. The main thread may set the pitch, quality and Enabled at any
// time. No Windows header here: the numerics build and test anywhere.
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/DCDSPAnalysers.h"

class TDCPitchScale {
 public:
  // Sound of more channels is refused like an unknown format.
  static constexpr int kMaxChannels = 32;

  TDCPitchScale();
  ~TDCPitchScale();
  TDCPitchScale(const TDCPitchScale&) = delete;
  TDCPitchScale& operator=(const TDCPitchScale&) = delete;

  int FFTSize() const;
  void SetFFTSize(int Value);  // power of two, default 2048
  // Off: every channel uses channel 0's pitch and quality.
  bool SeperateChannels = false;
  // Frames decoded and written back per pass over a block (bounds the working memory; the sound
  // does not depend on it).
  int SampleSize = 8192;
  bool Enabled() const;
  void SetEnabled(bool Value);  // thread-safe
  int Pitch(int Channel) const;
  void SetPitch(int Channel, int Value);  // thread-safe, 1000 = unchanged
  int Quality(int Channel) const;
  void SetQuality(int Channel, int Value);  // thread-safe
  // In place; false for an unknown format. Does nothing (true) while disabled. A trailing part
  // of a frame is left as it is.
  bool Process(void* Buffer, size_t Bytes, const TDCPCMFormat& Format);
  void Flush();

 private:
  struct TChannel;
  struct TWork;
  int SettingsChannel(int Channel) const;
  void Run(TChannel& Ch, std::vector<float>& Samples, double Ratio);
  void Frame(TChannel& Ch, double Ratio);

  std::atomic<int> FFFTSize{2048};
  std::atomic<bool> FEnabled{false};
  std::array<std::atomic<int>, kMaxChannels> FPitch;
  std::array<std::atomic<int>, kMaxChannels> FQuality;

  // The streaming state, owned by whoever holds FLock (Process, Flush).
  mutable std::mutex FLock;
  std::vector<TChannel> FChannels;
  int FStateFFTSize = 0;
  int FStateRate = 0;
  std::unique_ptr<TWork> FWork;
};
