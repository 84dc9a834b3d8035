#pragma once
// A WAV file of a sine tone, written by the tests that play sound (16-bit PCM).
#include <cmath>
#include <cstdint>
#include <string>

#include "common/TempDir.h"

namespace qztest {

// The bytes of a WAV file: Seconds of a Hz sine at half scale on every channel.
inline std::string ToneWave(double Hz, double Seconds, int Rate = 44100, int Channels = 2) {
  const uint32_t Frames = static_cast<uint32_t>(Seconds * Rate);
  const uint32_t DataBytes = Frames * Channels * 2;
  std::string W;
  auto U32 = [&](uint32_t V) {
    for (int I = 0; I < 4; ++I) W += static_cast<char>((V >> (8 * I)) & 0xFF);
  };
  auto U16 = [&](uint16_t V) {
    W += static_cast<char>(V & 0xFF);
    W += static_cast<char>(V >> 8);
  };
  W += "RIFF";
  U32(36 + DataBytes);
  W += "WAVEfmt ";
  U32(16);
  U16(1);
  U16(static_cast<uint16_t>(Channels));
  U32(static_cast<uint32_t>(Rate));
  U32(static_cast<uint32_t>(Rate * Channels * 2));
  U16(static_cast<uint16_t>(Channels * 2));
  U16(16);
  W += "data";
  U32(DataBytes);
  for (uint32_t I = 0; I < Frames; ++I) {
    const auto S = static_cast<int16_t>(std::lround(16383 * std::sin(2 * 3.14159265358979 * Hz * I / Rate)));
    for (int C = 0; C < Channels; ++C) U16(static_cast<uint16_t>(S));
  }
  return W;
}

}  // namespace qztest
