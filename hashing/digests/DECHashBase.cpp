/*
 * Runs the bookkeeping shared by every digest. Init sizes and zeroes a one-block buffer and a
 * 256-bit bit counter, then lets the subclass set its state. Calc adds to the counter, tops up a
 * partly filled buffer, passes whole blocks straight to TransformBlocks and keeps the tail. Done
 * hands padding to FinishState. Calc needs Init first, and the digest is read through Digest()
 * after Done.
 */
#include "hashing/digests/DECHashBase.h"

#include <cstring>

#include "hashing/digests/DECFormat.h"
#include "hashing/digests/DECUtil.h"

// The block buffer may still hold message bytes, so it is wiped before unique_ptr frees it.
TDECHash::~TDECHash() {
  if (FBuffer) WipeBuffer(FBuffer.get(), static_cast<std::size_t>(FBufferSize));
}

void TDECHash::Init() {
  FBufferIndex = 0;
  std::int32_t Size = static_cast<std::int32_t>(BlockSize());
  // The buffer is reallocated only when it is missing or BlockSize changed; the old one is wiped
  // first.
  if (!FBuffer || FBufferSize != Size) {
    if (FBuffer) WipeBuffer(FBuffer.get(), static_cast<std::size_t>(FBufferSize));
    FBufferSize = Size;
    FBuffer.reset(new std::uint8_t[static_cast<std::size_t>(Size)]);
  }
  std::memset(FBuffer.get(), 0, static_cast<std::size_t>(FBufferSize));
  // Clearing the counter and the buffer index lets the same object start a new message;
  // FPaddingByte is left as it is.
  std::memset(FCount, 0, sizeof(FCount));
  InitState();
}

void TDECHash::CheckInitialized() const {
  if (!FBuffer) throw EDECHashException(L"Hash must be initialized");
}

void TDECHash::IncCounter(std::int64_t Bytes) {
  // Example: FCount[1] = 0xFFFFFFFF, FCount[0] = 0xFFFFFFF8 and Bytes = 1 give Add 8 and Sum 0,
  // which is below Low, so FCount[2] goes up by one; the loop moves on only while a word wraps to
  // 0.
  std::uint64_t Add = static_cast<std::uint64_t>(Bytes) << 3;  // Bytes < 2^31 here
  std::uint64_t Low = (static_cast<std::uint64_t>(FCount[1]) << 32) | FCount[0];
  std::uint64_t Sum = Low + Add;
  FCount[0] = static_cast<std::uint32_t>(Sum);
  FCount[1] = static_cast<std::uint32_t>(Sum >> 32);
  if (Sum < Low) {
    int I = 2;
    while (I < 8 && ++FCount[I] == 0) ++I;
    if (I == 8) throw EDECHashException(L"Hash Overflow: Too many bits processed");
  }
}

void TDECHash::CheckCounter64() const {
  for (int I = 2; I < 8; ++I)
    if (FCount[I] != 0) throw EDECHashException(L"Hash Overflow: Too many bits processed");
}

std::uint8_t TDECHash::UsePaddingByte(std::uint8_t Default) {
  if (FPaddingByte == 0) FPaddingByte = Default;
  return FPaddingByte;
}

void TDECHash::TransformBlocks(const std::uint8_t* Blocks, std::size_t Count) {
  std::size_t Size = static_cast<std::size_t>(FBufferSize);
  for (std::size_t I = 0; I < Count; ++I) TransformBlock(Blocks + I * Size);
}

void TDECHash::Calc(const void* Data, std::int32_t DataSize) {
  if (DataSize <= 0) return;
  CheckInitialized();
  IncCounter(DataSize);
  const auto* P = static_cast<const std::uint8_t*>(Data);
  std::size_t Remain = static_cast<std::size_t>(DataSize);
  std::size_t Size = static_cast<std::size_t>(FBufferSize);
  // Example with a 64-byte block: FBufferIndex 60 and 10 new bytes copy 4 to fill the buffer and
  // compress it, leaving Remain 6 and no whole blocks, so 6 bytes are kept and FBufferIndex
  // becomes 6.
  if (FBufferIndex > 0) {
    std::size_t Free = Size - static_cast<std::size_t>(FBufferIndex);
    if (Remain < Free) {
      std::memcpy(FBuffer.get() + FBufferIndex, P, Remain);
      FBufferIndex += static_cast<std::int32_t>(Remain);
      return;
    }
    std::memcpy(FBuffer.get() + FBufferIndex, P, Free);
    TransformBlock(FBuffer.get());
    P += Free;
    Remain -= Free;
    FBufferIndex = 0;
  }
  std::size_t Whole = Remain / Size;
  if (Whole > 0) {
    TransformBlocks(P, Whole);
    P += Whole * Size;
    Remain -= Whole * Size;
  }
  if (Remain > 0) {
    std::memcpy(FBuffer.get(), P, Remain);
    FBufferIndex = static_cast<std::int32_t>(Remain);
  }
}

void TDECHash::Done() { FinishState(); }

void TDECHash::EraseState() {
  WipeBuffer(Digest(), DigestSize());
  if (FBuffer) WipeBuffer(FBuffer.get(), static_cast<std::size_t>(FBufferSize));
}

TBytes TDECHash::DigestAsBytes() {
  std::uint32_t N = DigestSize();
  const std::uint8_t* D = Digest();
  return TBytes(D, D + N);
}

std::wstring TDECHash::DigestAsString(TDECFormatClass Format) {
  TBytes Encoded = FormatOrCopy(Format)->Encode(DigestAsBytes());
  return std::wstring(Encoded.begin(), Encoded.end());
}

// Both raise EDECAbstractError with the class name; Init calls BlockSize, so a class without it
// cannot start a message.
std::uint32_t TDECHash::DigestSize() const { throw EDECAbstractError(ClassName()); }
std::uint32_t TDECHash::BlockSize() const { throw EDECAbstractError(ClassName()); }
