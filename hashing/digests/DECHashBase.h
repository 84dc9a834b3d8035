#pragma once
// Base of the digest family. Use: create, Init, Calc with chunks of any size, Done, read the
// digest (DigestAsBytes / DigestAsString), then Init again or destroy. Whole blocks are compressed
// straight from the caller's memory; only a partial block at the end of a Calc call is copied.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "hashing/digests/DECFormatBase.h"
#include "hashing/digests/DECTypes.h"

class TDECHash {
 public:
  TDECHash() = default;
  virtual ~TDECHash();
  TDECHash(const TDECHash&) = delete;
  TDECHash& operator=(const TDECHash&) = delete;

  virtual std::wstring ClassName() const { return L"TDECHash"; }

  // Starts a new message (may be called again to start over). The padding byte is kept.
  void Init();
  // Feeds DataSize bytes; nothing for a size of 0 or less. Raises "Hash must be initialized"
  // before the first Init and "Hash Overflow: Too many bits processed" past 2^256 bits.
  virtual void Calc(const void* Data, std::int32_t DataSize);
  // Finishes the message; the digest can then be read.
  void Done();

  // The digest bytes through Format's Encode (TFormat_Copy when none), one character per byte.
  std::wstring DigestAsString(TDECFormatClass Format = nullptr);
  virtual TBytes DigestAsBytes();

  // Raise EDECAbstractError unless the class provides them.
  virtual std::uint32_t DigestSize() const;
  virtual std::uint32_t BlockSize() const;
  virtual bool IsPasswordHash() const { return false; }

  std::uint8_t PaddingByte() const { return FPaddingByte; }
  void SetPaddingByte(std::uint8_t Value) { FPaddingByte = Value; }

 protected:
  virtual void InitState() = 0;
  virtual void TransformBlock(const std::uint8_t* Block) = 0;
  // Count whole blocks in a row; classes with a faster multi-block routine override it.
  virtual void TransformBlocks(const std::uint8_t* Blocks, std::size_t Count);
  virtual void FinishState() = 0;
  // Overwrites the digest and the block buffer.
  virtual void EraseState();
  virtual std::uint8_t* Digest() = 0;

  // The padding byte in use: the field, or Default written into it when it is still 0.
  std::uint8_t UsePaddingByte(std::uint8_t Default);
  // Adds Bytes * 8 to the 256-bit bit counter; raises on a carry out of the top word.
  void IncCounter(std::int64_t Bytes);
  // Raises "Hash Overflow" when the counter holds 2^64 bits or more (64-bit length fields).
  void CheckCounter64() const;
  // Raises "Hash must be initialized" when Init has never run.
  void CheckInitialized() const;
  // Standard Merkle-Damgard finish: padding byte, zeros, then LengthSize bytes written by
  // WriteLength at the end of the block (the block is flushed first when they do not fit).
  template <class WriteLengthT>
  void PadAndFinish(std::uint8_t Pad, std::int32_t LengthSize, WriteLengthT&& WriteLength);

  std::uint32_t FCount[8] = {};
  std::unique_ptr<std::uint8_t[]> FBuffer;
  std::int32_t FBufferSize = 0;
  std::int32_t FBufferIndex = 0;
  std::uint8_t FPaddingByte = 0;
  std::uint8_t FFinalByteLength = 0;
};

template <class WriteLengthT>
void TDECHash::PadAndFinish(std::uint8_t Pad, std::int32_t LengthSize, WriteLengthT&& WriteLength) {
  std::uint8_t* B = FBuffer.get();
  B[FBufferIndex++] = Pad;
  if (FBufferIndex > FBufferSize - LengthSize) {
    for (std::int32_t I = FBufferIndex; I < FBufferSize; ++I) B[I] = 0;
    TransformBlock(B);
    FBufferIndex = 0;
  }
  for (std::int32_t I = FBufferIndex; I < FBufferSize - LengthSize; ++I) B[I] = 0;
  WriteLength(B + FBufferSize - LengthSize);
  TransformBlock(B);
}
