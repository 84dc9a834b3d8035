/*
 * Implements the byte helpers declared in the header: reversal of byte order per word or over a
 * whole buffer, byte-wise XOR, and four-pass wiping of raw memory, byte arrays and strings. It
 * also builds the message of the abstract-method error and holds the stream chunk size setting.
 */
#include "hashing/digests/DECUtil.h"

#include <algorithm>
#include <cstring>

// A writable global, so a change applies to every later read of the setting in the process.
std::int32_t StreamChunkSize = 8192;

// Cuts at the first underscore only: "THash_SHA3_256" gives "SHA3_256", and a name without an
// underscore comes back whole.
std::wstring EDECAbstractError::ShortClassName(const std::wstring& ClassName) {
  std::size_t P = ClassName.find(L'_');
  return P == std::wstring::npos ? ClassName : ClassName.substr(P + 1);
}

EDECAbstractError::EDECAbstractError(const std::wstring& ClassName)
    : EDECException(L"Abstract Error: " + ShortClassName(ClassName) + L" is not implemented") {}

void SwapUInt32Buffer(const void* Source, void* Dest, std::size_t Count) {
  const auto* S = static_cast<const std::uint8_t*>(Source);
  auto* D = static_cast<std::uint8_t*>(Dest);
  // A big-endian load followed by a little-endian store reverses each 4-byte word whatever the
  // host order. Each word is read before it is written, so Source and Dest may be the same buffer.
  for (std::size_t I = 0; I < Count; ++I) StoreLE32(D + 4 * I, LoadBE32(S + 4 * I));
}

void SwapUInt64Buffer(const void* Source, void* Dest, std::size_t Count) {
  const auto* S = static_cast<const std::uint8_t*>(Source);
  auto* D = static_cast<std::uint8_t*>(Dest);
  // The same per-word reversal for 8-byte words. Count is in words, so both buffers span 8 * Count
  // bytes.
  for (std::size_t I = 0; I < Count; ++I) StoreLE64(D + 8 * I, LoadBE64(S + 8 * I));
}

void SwapBytes(void* Buffer, std::size_t Size) {
  auto* B = static_cast<std::uint8_t*>(Buffer);
  std::reverse(B, B + Size);
}

void XORBuffers(const void* Left, const void* Right, std::size_t Size, void* Dest) {
  const auto* L = static_cast<const std::uint8_t*>(Left);
  const auto* R = static_cast<const std::uint8_t*>(Right);
  auto* D = static_cast<std::uint8_t*>(Dest);
  for (std::size_t I = 0; I < Size; ++I) D[I] = L[I] ^ R[I];
}

void WipeBuffer(void* Area, std::size_t Count) {
  // Checked first, so an empty holder never hands a null pointer to memset.
  if (Count == 0 || Area == nullptr) return;
  for (std::uint8_t Fill : {std::uint8_t(0x55), std::uint8_t(0xAA), std::uint8_t(0xFF), std::uint8_t(0x00)}) {
#if defined(__GNUC__)
    // Whole-width stores, then a barrier that tells the compiler the memory is read: none of the
    // passes may be dropped as dead stores to memory that is about to be released.
    std::memset(Area, Fill, Count);
    __asm__ __volatile__("" : : "r"(Area) : "memory");
#else
    // Volatile stores keep all four passes, as the barrier does in the other branch.
    volatile std::uint8_t* P = static_cast<volatile std::uint8_t*>(Area);
    for (std::size_t I = 0; I < Count; ++I) P[I] = Fill;
#endif
  }
}

void WipeBytes(TBytes& Bytes) {
  if (Bytes.empty()) return;
  // clear only resets the size and leaves the bytes in place, so the wipe has to come first.
  WipeBuffer(Bytes.data(), Bytes.size());
  Bytes.clear();
}

void WipeRawString(RawByteString& Text) {
  if (Text.empty()) return;
  WipeBuffer(Text.data(), Text.size());
  Text.clear();
}
