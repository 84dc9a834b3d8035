#pragma once
// TDECHashExtended adds hashing of a stream. The stream type only needs GetPosition(), GetSize()
// and ReadBuffer(void*, int64) that raises on a short read (the runtime's TStream has them); a
// template keeps the stream classes out of these units, which only need the portable SysUtils.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "hashing/digests/DECFormat.h"
#include "hashing/digests/DECHashBase.h"
#include "hashing/digests/DECUtil.h"

enum TDECProgressState { Started, Processing, Finished };
// Told when a run starts, after each chunk and when it ends: end offset, current offset.
using TDECProgressEvent = std::function<void(std::int64_t Max, std::int64_t Pos, TDECProgressState State)>;

class TDECHashAuthentication : public TDECHash {};

class TDECHashExtended : public TDECHashAuthentication {
 public:
  // Hashes Size bytes from the stream's position (all of the rest for a negative Size) and returns
  // the encoded digest. The chunk buffer is wiped on every way out.
  template <class StreamT>
  RawByteString CalcStream(StreamT* Stream, std::int64_t Size, TDECFormatClass Format = nullptr,
                           const TDECProgressEvent& OnProgress = nullptr) {
    TBytes Digest;
    CalcStream(Stream, Size, Digest, OnProgress);
    TBytes Encoded = FormatOrCopy(Format)->Encode(Digest);
    return RawByteString(Encoded.begin(), Encoded.end());
  }

  // The same, giving the digest bytes.
  template <class StreamT>
  void CalcStream(StreamT* Stream, std::int64_t Size, TBytes& HashResult,
                  const TDECProgressEvent& OnProgress = nullptr) {
    if (Stream == nullptr) throw EDECHashException(L"Stream to calculate hash on is not assigned");
    TBytes Chunk;
    try {
      Init();
      if (StreamChunkSize < 1) StreamChunkSize = 8192;
      std::int64_t Pos = Stream->GetPosition();
      if (Size < 0) Size = Stream->GetSize() - Pos;
      if (FFinalByteLength > 0 && Size > 0) --Size;
      std::int64_t Block = BlockSize();
      std::int64_t ChunkSize = (static_cast<std::int64_t>(StreamChunkSize) + Block - 1) / Block * Block;
      ChunkSize = std::min(ChunkSize, Size);
      std::int64_t Max = Pos + Size;
      if (OnProgress) OnProgress(Max, Pos, Started);
      if (ChunkSize > 0) {
        Chunk.resize(static_cast<std::size_t>(ChunkSize));
        while (Size > 0) {
          std::int64_t N = std::min(ChunkSize, Size);
          Stream->ReadBuffer(Chunk.data(), N);
          Calc(Chunk.data(), static_cast<std::int32_t>(N));
          Size -= N;
          Pos += N;
          if (OnProgress) OnProgress(Max, Pos, Processing);
        }
      }
      if (FFinalByteLength > 0) Stream->ReadBuffer(&FPaddingByte, 1);
      Done();
      HashResult = DigestAsBytes();
      if (OnProgress) OnProgress(Max, Pos, Finished);
    } catch (...) {
      WipeBytes(Chunk);
      throw;
    }
    WipeBytes(Chunk);
  }
  template <class StreamT>
  RawByteString CalcStream(StreamT& Stream, std::int64_t Size, TDECFormatClass Format = nullptr,
                           const TDECProgressEvent& OnProgress = nullptr) {
    return CalcStream(&Stream, Size, Format, OnProgress);
  }

  // One-shot digests of a buffer (Init, one Calc, Done).
  TBytes CalcBuffer(const void* Buffer, std::int32_t BufferSize) {
    Init();
    Calc(Buffer, BufferSize);
    Done();
    return DigestAsBytes();
  }
  RawByteString CalcString(const RawByteString& Value, TDECFormatClass Format = nullptr) {
    TBytes D = CalcBuffer(Value.data(), static_cast<std::int32_t>(Value.size()));
    TBytes E = FormatOrCopy(Format)->Encode(D);
    return RawByteString(E.begin(), E.end());
  }
};
