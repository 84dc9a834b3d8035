#pragma once
// Compression routines with a portable and an instruction-set form; the classes pick one when a
// message starts (DECCPU.h).
#include <cstddef>
#include <cstdint>

namespace dec_accel {

void SHA1Blocks_Portable(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count, bool Rotate);
// SHA-1 with the SHA extensions; the second computes most of the message schedule with AVX-512 VL
// instructions (three-way xor, rotation) in place of SSE ones.
void SHA1Blocks_SHANI(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count);
void SHA1Blocks_SHANI_AVX512(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count);
void SHA256Blocks_Portable(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count);
void SHA256Blocks_SHANI(std::uint32_t* H, const std::uint8_t* Blocks, std::size_t Count);

// SHA-384/512 compression: portable; and rounds with BMI1/BMI2 beside a message schedule for four
// blocks at a time on 256-bit registers, with AVX2 shifts or AVX-512 VL rotations. The two
// instruction-set forms exist in 64-bit builds only (elsewhere they run the portable loop).
void SHA512Blocks_Portable(std::uint64_t* H, const std::uint8_t* Blocks, std::size_t Count);
void SHA512Blocks_AVX2(std::uint64_t* H, const std::uint8_t* Blocks, std::size_t Count);
void SHA512Blocks_AVX512(std::uint64_t* H, const std::uint8_t* Blocks, std::size_t Count);

// Whirlpool compression on 512-bit registers. Row is the first row of the circulant diffusion
// matrix; H holds the chaining value as eight words in host order (row i = bytes of word i,
// most significant first), as the portable routine keeps it.
void WhirlpoolBlocks_AVX512(const std::uint8_t (&Row)[8], std::uint64_t* H, const std::uint8_t* Blocks,
                            std::size_t Count);

// Reflected CRC-32 (polynomial 0x04C11DB7) register update with carry-less multiplication; the
// register is raw (no inversion in or out).
std::uint32_t CRC32Update_CLMUL(std::uint32_t Crc, const std::uint8_t* Data, std::size_t Size);
// The same with eight tables (portable; about one byte per cycle).
std::uint32_t CRC32Update_Table(std::uint32_t Crc, const std::uint8_t* Data, std::size_t Size);

}  // namespace dec_accel
