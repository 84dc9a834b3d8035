#include "compare/engine/DiffCrc32.h"

#include <array>

namespace {

// Slicing tables of the reflected CRC-32: t[0] is the byte-wise table, t[s] advances a byte by s
// more zero bytes, so that a block of 16 bytes takes one lookup per byte and no serial chain.
struct Crc32Tables {
  std::array<std::array<std::uint32_t, 256>, 16> t{};
  Crc32Tables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int j = 0; j < 8; ++j) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
      for (int s = 1; s < 16; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};

const Crc32Tables& Tables() {
  static const Crc32Tables tables;
  return tables;
}

inline std::uint32_t Tail(std::uint32_t crc, const std::uint16_t* u, std::size_t n) {
  const auto& t = Tables().t;
  for (std::size_t i = 0; i < n; ++i) {
    crc = t[0][(crc ^ u[i]) & 0xFF] ^ (crc >> 8);
    crc = t[0][(crc ^ (u[i] >> 8)) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

}  // namespace

std::uint32_t Crc32Units(const std::uint16_t* u, std::size_t n) {
  if (n == 0) return 0;
  const auto& t = Tables().t;
  std::uint32_t crc = 0xFFFFFFFFu;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const std::uint32_t lo = (u[i] | (static_cast<std::uint32_t>(u[i + 1]) << 16)) ^ crc;
    const std::uint32_t hi = u[i + 2] | (static_cast<std::uint32_t>(u[i + 3]) << 16);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
          t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  return ~Tail(crc, u + i, n - i);
}

std::uint32_t Crc32NarrowBytes(const std::uint8_t* u, std::size_t n) {
  if (n == 0) return 0;
  const auto& t = Tables().t;
  std::uint32_t crc = 0xFFFFFFFFu;
  std::size_t i = 0;
  // Eight units are sixteen bytes, every second one zero: the CRC enters the first four bytes,
  // the zero bytes after those need no lookup (t[s][0] is 0).
  for (; i + 8 <= n; i += 8) {
    const std::uint32_t lo = (u[i] | (static_cast<std::uint32_t>(u[i + 1]) << 16)) ^ crc;
    crc = t[15][lo & 0xFF] ^ t[14][(lo >> 8) & 0xFF] ^ t[13][(lo >> 16) & 0xFF] ^ t[12][lo >> 24] ^ t[11][u[i + 2]] ^
          t[9][u[i + 3]] ^ t[7][u[i + 4]] ^ t[5][u[i + 5]] ^ t[3][u[i + 6]] ^ t[1][u[i + 7]];
  }
  for (; i < n; ++i) {
    crc = t[0][(crc ^ u[i]) & 0xFF] ^ (crc >> 8);
    crc = t[0][crc & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}
