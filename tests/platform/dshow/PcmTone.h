#pragma once
// Interleaved PCM of generated sines in any format the audio tap delivers, for the DSP tests.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dshow/DCDSPAnalysers.h"

namespace {

// Interleaved PCM of a sine of Hz at Amp (0..1) in the given format, Frames long.
std::vector<uint8_t> Tone(double Hz, double Amp, const TDCPCMFormat& F, int Frames) {
  std::vector<uint8_t> Out;
  for (int I = 0; I < Frames; ++I) {
    const double V = Amp * std::sin(2 * 3.14159265358979 * Hz * I / F.SampleRate);
    for (int C = 0; C < F.Channels; ++C) {
      if (F.Float) {
        float X = static_cast<float>(V);
        uint8_t B[4];
        std::memcpy(B, &X, 4);
        Out.insert(Out.end(), B, B + 4);
      } else if (F.BitsPerSample == 8) {
        Out.push_back(static_cast<uint8_t>(std::lround(128 + V * 127)));
      } else {
        const int Bytes = F.BitsPerSample / 8;
        const int64_t Max = (int64_t(1) << (F.BitsPerSample - 1)) - 1;
        const int64_t S = std::llround(V * Max);
        for (int B = 0; B < Bytes; ++B) Out.push_back(static_cast<uint8_t>((S >> (8 * B)) & 0xFF));
      }
    }
  }
  return Out;
}

}  // namespace
