/*
 * Reads a source stream through one block. FBufp indexes the next unread byte and FBytesLeft
 * counts the unread bytes after it. FillBuffer moves the unread tail to the front and tops the
 * block up; Read, GetChar, GetLine and IsBinaryData take bytes from it. Seek works out the logical
 * position as the source position minus the unread bytes, then drops the block. Every writing call
 * throws EBufferedStreamReader.
 */
#include "foundation/streams/BufferedStreamReader.h"

#include <algorithm>
#include <new>

#include "foundation/streams/SmallByteMove.h"

namespace {
[[noreturn]] void Refuse(const wchar_t* What) {
  throw EBufferedStreamReader(std::wstring(What) + L": illegal operation on a buffered reader");
}
}  // namespace

TBufferedStreamReader::TBufferedStreamReader(TStream* AStream, bool AOwned, int32_t ABufSize)
    : FOwnStream(AOwned), FBufSize(ABufSize), FStream(AStream) {
  if (!AStream) throw EBufferedStreamReader(L"TBufferedStreamReader.Create: need a valid TFileStream");
  // A UTF-16 unit must fit in a block.
  if (ABufSize < 2) {
    // Ownership was already handed over and the destructor never runs for a failed constructor, so
    // the owned stream is freed here before throwing.
    if (AOwned) delete AStream;
    throw EBufferedStreamReader(L"TBufferedStreamReader.Create: the buffer size must be at least 2 bytes");
  }
  try {
    FBuffer.resize(static_cast<std::size_t>(ABufSize));
  } catch (const std::bad_alloc&) {
    if (AOwned) delete AStream;
    throw EBufferedStreamReader(L"TBufferedStreamReader.Create: AllocBuffer out of memory");
  }
}

TBufferedStreamReader::~TBufferedStreamReader() {
  if (FOwnStream) delete FStream;
}

bool TBufferedStreamReader::FillBuffer() {
  // Example: FBufSize 8, FBufp 6, FBytesLeft 2 moves bytes 6 and 7 to 0 and 1; then up to 6 bytes
  // are read behind them.
  if (FBytesLeft > 0 && FBufp > 0) SmallByteMove(FBuffer.data() + FBufp, FBuffer.data(), FBytesLeft);
  FBufp = 0;
  const int32_t got = FStream->Read(FBuffer.data() + FBytesLeft, FBufSize - FBytesLeft);
  // At the end of the source, or on a read error, FBytesLeft keeps its value and FBufp is already
  // 0.
  if (got <= 0) return false;
  FBytesLeft += got;
  return true;
}

int32_t TBufferedStreamReader::Read(void* Buffer, int32_t Count) {
  auto* out = static_cast<std::uint8_t*>(Buffer);
  int32_t done = 0;
  while (done < Count) {
    // The loop stops at the end of the source, so the result can be less than Count.
    if (FBytesLeft == 0 && !FillBuffer()) break;
    const int32_t n = std::min(Count - done, FBytesLeft);
    SmallByteMove(FBuffer.data() + FBufp, out + done, n);
    FBufp += n;
    FBytesLeft -= n;
    done += n;
  }
  return done;
}

int32_t TBufferedStreamReader::Write(const void*, int32_t) { Refuse(L"Write"); }
void TBufferedStreamReader::WriteString(const std::string&) { Refuse(L"WriteString"); }
void TBufferedStreamReader::PutChar(char) { Refuse(L"PutChar"); }
int TBufferedStreamReader::PutLine(const std::string&, bool) { Refuse(L"PutLine"); }
void TBufferedStreamReader::Flush() { Refuse(L"Flush"); }
void TBufferedStreamReader::FlushBuffer() { Refuse(L"FlushBuffer"); }
void TBufferedStreamReader::SetSize(int64) { Refuse(L"SetSize"); }

int64 TBufferedStreamReader::Seek(int64 Offset, TSeekOrigin Origin) {
  // Example: source at 4096 with 100 unread bytes gives the logical position 3996.
  const int64 logical = FStream->Seek(0, soCurrent) - FBytesLeft;
  if (Origin == soCurrent && Offset == 0) return logical;
  int64 target = Offset;
  if (Origin == soCurrent)
    target = logical + Offset;
  else if (Origin == soEnd)
    target = FStream->GetSize() + Offset;
  FBufp = 0;
  FBytesLeft = 0;
  return FStream->Seek(target, soBeginning);
}

int TBufferedStreamReader::GetChar() { return HaveByte() ? TakeByte() : -1; }

std::string TBufferedStreamReader::ReadString(int32_t ACount) {
  // A negative count gives an empty string.
  std::string s(static_cast<std::size_t>(std::max(ACount, 0)), '\0');
  s.resize(static_cast<std::size_t>(Read(s.data(), static_cast<int32_t>(s.size()))));
  return s;
}

int TBufferedStreamReader::GetLine(std::string& VString, bool AStripDelimiter) {
  VString.clear();
  if (!HaveByte()) return -1;
  const std::size_t dl = FLineDelimiter.size();
  std::string line;
  line.reserve(2048);
  while (HaveByte()) {
    line.push_back(static_cast<char>(TakeByte()));
    // The last byte is compared first as a cheap filter. With an empty delimiter, the rest of the
    // stream becomes one line.
    if (dl > 0 && line.size() >= dl && line.back() == FLineDelimiter.back() &&
        line.compare(line.size() - dl, dl, FLineDelimiter) == 0) {
      if (AStripDelimiter) line.resize(line.size() - dl);
      break;
    }
  }
  // A last line with no delimiter is returned as it stands.
  VString = std::move(line);
  return static_cast<int>(VString.size());
}

std::string TBufferedStreamReader::DataString() {
  // Reads the whole source from its start and leaves it positioned at its end.
  FBufp = 0;
  FBytesLeft = 0;
  FStream->Seek(0, soBeginning);
  std::string all;
  char chunk[65536];
  for (int32_t n; (n = FStream->Read(chunk, sizeof chunk)) > 0;) all.append(chunk, static_cast<std::size_t>(n));
  return all;
}

bool TBufferedStreamReader::IsBinaryData(int32_t AWindow) {
  std::string head(static_cast<std::size_t>(std::max(AWindow, 0)), '\0');
  // Consumes up to AWindow bytes; the caller seeks back afterwards.
  const int32_t n = Read(head.data(), static_cast<int32_t>(head.size()));
  // The last byte read is not examined.
  for (int32_t i = 0; i + 1 < n; ++i) {
    const auto b = static_cast<std::uint8_t>(head[static_cast<std::size_t>(i)]);
    // Any control byte other than tab, LF or CR marks the data as binary.
    if (b < 32 && b != 9 && b != 10 && b != 13) return true;
  }
  return false;
}
