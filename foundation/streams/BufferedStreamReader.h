#pragma once
// Reads another stream through a block buffer: bytes, 8-bit strings and lines split on a
// configurable delimiter (default CR LF). Everything that would write is refused.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/streams/BufferedStream.h"
#include "platform/rtl/SysUtils.h"

class EBufferedStreamReader : public Exception {
 public:
  using Exception::Exception;
};

// Aligned to a cache line, so that two readers used by two threads at once (both sides of a
// compare) never share one: the reading position changes with every line.
class alignas(64) TBufferedStreamReader : public TBufferedStream {
 public:
  // AStream must not be null; with AOwned the reader frees it. ABufSize is the block size.
  TBufferedStreamReader(TStream* AStream, bool AOwned, int32_t ABufSize);
  ~TBufferedStreamReader() override;

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  // Discards the block and positions the source (a position query keeps the block).
  int64 Seek(int64 Offset, TSeekOrigin Origin) override;
  int64 GetSize() override { return FStream->GetSize(); }
  void SetSize(int64 NewSize) override;

  std::string DataString() override;
  void SetLineDelimiter(const std::string& Value) override { FLineDelimiter = Value; }
  std::string LineDelimiter() const override { return FLineDelimiter; }
  std::string ReadString(int32_t ACount) override;
  void WriteString(const std::string& AString) override;
  int GetChar() override;
  int GetLine(std::string& VString, bool AStripDelimiter) override;
  void PutChar(char ACh) override;
  int PutLine(const std::string& AString, bool AIncludeDelimiter) override;
  void Flush() override;
  virtual void FlushBuffer();

 protected:
  // Moves the unread bytes to the front of the block and reads more behind them; false when
  // nothing could be added.
  bool FillBuffer();
  // True when a byte is ready in the block (refilling as needed).
  bool HaveByte() { return FBytesLeft > 0 || FillBuffer(); }
  std::uint8_t TakeByte() {
    --FBytesLeft;
    return FBuffer[FBufp++];
  }
  // Gives back the last Count bytes taken (they are always still in the block).
  void UntakeBytes(int32_t Count) {
    FBufp -= Count;
    FBytesLeft += Count;
  }
  bool IsBinaryData(int32_t AWindow);

  std::vector<std::uint8_t> FBuffer;
  bool FOwnStream;
  int32_t FBufSize;
  int32_t FBufp = 0;
  TStream* FStream;
  int32_t FBytesLeft = 0;
  std::string FLineDelimiter = "\r\n";
};
