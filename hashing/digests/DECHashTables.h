#pragma once
// Published constant tables shared by the digest implementations.
#include <cstdint>

namespace dec_tables {
extern const std::uint64_t TigerSBox[4 * 256];
extern const std::uint32_t SnefruSBox[16 * 256];
extern const std::uint8_t SquareSBox[256];
extern const std::uint8_t MD2SBox[256];
extern const std::uint32_t SHA256K[64];
extern const std::uint64_t SHA512K[80];
extern const std::uint64_t SHA512IV[8];
extern const std::uint64_t SHA384IV[8];
extern const std::uint32_t SHA256IV[8];
extern const std::uint32_t HavalK[128];
}  // namespace dec_tables
