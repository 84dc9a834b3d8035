#pragma once
// Little-endian values on streams, as the stored language data and component streams hold them
// whatever the machine: 16- and 32-bit integers and strings prefixed by a 16-bit length (UTF-8
// bytes, or UTF-16 code units). Portable: no <windows.h>.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"

inline std::uint8_t ReadUInt8(TStream& S) {
  std::uint8_t b;
  S.ReadBuffer(&b, 1);
  return b;
}

inline std::uint16_t ReadUInt16LE(TStream& S) {
  std::uint8_t b[2];
  S.ReadBuffer(b, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::int32_t ReadInt32LE(TStream& S) {
  std::uint8_t b[4];
  S.ReadBuffer(b, 4);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                   (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

inline void WriteUInt8(TStream& S, std::uint8_t V) { S.WriteBuffer(&V, 1); }

inline void WriteUInt16LE(TStream& S, std::uint16_t V) {
  std::uint8_t b[2] = {static_cast<std::uint8_t>(V & 0xFF), static_cast<std::uint8_t>(V >> 8)};
  S.WriteBuffer(b, 2);
}

inline void WriteInt32LE(TStream& S, std::int32_t V) {
  std::uint32_t u = static_cast<std::uint32_t>(V);
  std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                       static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
  S.WriteBuffer(b, 4);
}

// A string as a 16-bit byte count and its UTF-8 bytes.
inline std::wstring ReadUTF8StrLE(TStream& S) {
  std::uint16_t n = ReadUInt16LE(S);
  std::string b(n, '\0');
  if (n) S.ReadBuffer(b.data(), n);
  return UTF8ToString(b);
}

// The same; a longer text is cut at 65535 bytes.
inline void WriteUTF8StrLE(TStream& S, const std::wstring& W) {
  std::string b = UTF8Encode(W);
  if (b.size() > 0xFFFF) b.resize(0xFFFF);
  WriteUInt16LE(S, static_cast<std::uint16_t>(b.size()));
  if (!b.empty()) S.WriteBuffer(b.data(), static_cast<int64>(b.size()));
}

// A string as a 16-bit count of UTF-16 code units and the units.
inline std::wstring ReadWideStrLE(TStream& S) {
  std::uint16_t n = ReadUInt16LE(S);
  std::vector<std::uint8_t> b(static_cast<size_t>(n) * 2);
  if (n) S.ReadBuffer(b.data(), static_cast<int64>(b.size()));
  std::wstring r;
  r.reserve(n);
  for (size_t i = 0; i < n; ++i) r += static_cast<wchar_t>(b[2 * i] | (b[2 * i + 1] << 8));
  return r;
}

// The same; a longer text is cut at 65535 units.
inline void WriteWideStrLE(TStream& S, const std::wstring& Str) {
  size_t n = std::min<size_t>(Str.size(), 0xFFFF);
  std::vector<std::uint8_t> b;
  b.reserve(2 + 2 * n);
  b.push_back(static_cast<std::uint8_t>(n & 0xFF));
  b.push_back(static_cast<std::uint8_t>(n >> 8));
  for (size_t i = 0; i < n; ++i) {
    std::uint16_t c = static_cast<std::uint16_t>(Str[i]);
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  S.WriteBuffer(b.data(), static_cast<int64>(b.size()));
}
