#pragma once
// Byte helpers of the digest units: byte-order swaps, buffer XOR and the wipes that leave no key or
// digest material behind in released memory.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hashing/digests/DECTypes.h"

inline std::uint32_t SwapUInt32(std::uint32_t Value) { return __builtin_bswap32(Value); }
inline std::uint64_t SwapUInt64(std::uint64_t Value) { return __builtin_bswap64(Value); }
void SwapUInt32Buffer(const void* Source, void* Dest, std::size_t Count);  // Count words
void SwapUInt64Buffer(const void* Source, void* Dest, std::size_t Count);
// Reverses the order of Size bytes in place.
void SwapBytes(void* Buffer, std::size_t Size);
// Dest[i] = Left[i] xor Right[i]; the buffers may overlap exactly.
void XORBuffers(const void* Left, const void* Right, std::size_t Size, void* Dest);

// Overwrites Count bytes four times (0x55, 0xAA, 0xFF, 0x00), so zeros remain.
void WipeBuffer(void* Area, std::size_t Count);
// Wipes a byte array (when not empty) and empties it.
void WipeBytes(TBytes& Bytes);
// Wipes an 8-bit string (when not empty) and empties it. Only this holder's storage is touched:
// std::string never shares its buffer.
void WipeRawString(RawByteString& Text);

// Chunk size of TDECHashExtended::CalcStream; a value below 1 is taken as 8192.
extern std::int32_t StreamChunkSize;

// Unaligned loads and stores in a fixed byte order.
inline std::uint32_t LoadLE32(const void* P) {
  std::uint32_t V;
  std::memcpy(&V, P, 4);
  return V;
}
inline std::uint64_t LoadLE64(const void* P) {
  std::uint64_t V;
  std::memcpy(&V, P, 8);
  return V;
}
inline std::uint32_t LoadBE32(const void* P) { return SwapUInt32(LoadLE32(P)); }
inline std::uint64_t LoadBE64(const void* P) { return SwapUInt64(LoadLE64(P)); }
inline void StoreLE32(void* P, std::uint32_t V) { std::memcpy(P, &V, 4); }
inline void StoreLE64(void* P, std::uint64_t V) { std::memcpy(P, &V, 8); }
inline void StoreBE32(void* P, std::uint32_t V) { StoreLE32(P, SwapUInt32(V)); }
inline void StoreBE64(void* P, std::uint64_t V) { StoreLE64(P, SwapUInt64(V)); }
inline std::uint32_t RotL32(std::uint32_t V, int N) { return (V << N) | (V >> ((32 - N) & 31)); }
inline std::uint32_t RotR32(std::uint32_t V, int N) { return (V >> N) | (V << ((32 - N) & 31)); }
inline std::uint64_t RotL64(std::uint64_t V, int N) { return (V << N) | (V >> ((64 - N) & 63)); }
inline std::uint64_t RotR64(std::uint64_t V, int N) { return (V >> N) | (V << ((64 - N) & 63)); }
