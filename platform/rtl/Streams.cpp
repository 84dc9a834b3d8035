// Portable: TStream, TCustomMemoryStream and TMemoryStream (no Windows).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/rtl/Classes.h"

// A failed seek reads as -1, which every caller would take for a size: a buffer of (size_t)-1
// bytes, or a copy of -1 bytes that means "everything". Seen under Wine on a settings file that
// another program was replacing at that moment.
int64 TStream::GetSize() {
  // The position is put back before the check, so a failed seek to the end still leaves the stream
  // where it was.
  const int64 pos = Seek(0, soCurrent);
  const int64 size = Seek(0, soEnd);
  if (pos >= 0) Seek(pos, soBeginning);
  if (pos < 0 || size < 0) throw EReadError(L"Stream size cannot be read");
  return size;
}

void TStream::SetSize(int64 /*NewSize*/) { throw EStreamError(L"Stream size cannot be changed"); }

void TStream::ReadBuffer(void* Buffer, int64 Count) {
  auto* p = static_cast<std::uint8_t*>(Buffer);
  while (Count > 0) {
    // Each chunk is capped at 2^30 bytes so that it fits the int32_t of Read; a request of 3 GiB
    // becomes three reads of 1 GiB. A Read of 0 or less throws, because ReadBuffer must deliver
    // all Count bytes.
    int32_t chunk = static_cast<int32_t>(std::min<int64>(Count, 0x40000000));
    int32_t n = Read(p, chunk);
    if (n <= 0) throw EReadError(L"Stream read error");
    p += n;
    Count -= n;
  }
}

void TStream::WriteBuffer(const void* Buffer, int64 Count) {
  auto* p = static_cast<const std::uint8_t*>(Buffer);
  while (Count > 0) {
    int32_t chunk = static_cast<int32_t>(std::min<int64>(Count, 0x40000000));
    int32_t n = Write(p, chunk);
    if (n <= 0) throw EWriteError(L"Stream write error");
    p += n;
    Count -= n;
  }
}

int64 TStream::CopyFrom(TStream& Source, int64 Count) {
  // A Count of zero or less copies the whole Source from its start, not from its current position.
  if (Count <= 0) {
    Source.SetPosition(0);
    Count = Source.GetSize();
  }
  const int64 kBuf = 1 << 20;
  // The buffer is min(Count, 1 MiB), so a small copy allocates only what it moves. A Count that is
  // still 0 leaves it empty and skips the loop.
  std::vector<std::uint8_t> buf(static_cast<size_t>(std::min(Count, kBuf)));
  int64 done = 0;
  while (done < Count) {
    int32_t n = static_cast<int32_t>(std::min<int64>(Count - done, kBuf));
    Source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    done += n;
  }
  return done;
}

// ---------------------------------------------------------------------------------------------

int32_t TCustomMemoryStream::Read(void* Buffer, int32_t Count) {
  // A position before the start or at or past the end reads nothing.
  if (Count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
  int64 n = std::min<int64>(Count, FSize - FPosition);
  std::memcpy(Buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return static_cast<int32_t>(n);
}

// This stream is read-only: Write reports 0 bytes, which makes WriteBuffer throw EWriteError.
int32_t TCustomMemoryStream::Write(const void*, int32_t) { return 0; }

// The position may be set past FSize; only a negative one is clamped, to 0, so this never returns
// -1.
int64 TCustomMemoryStream::Seek(int64 Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning: FPosition = Offset; break;
    case soCurrent: FPosition += Offset; break;
    case soEnd: FPosition = FSize + Offset; break;
  }
  if (FPosition < 0) FPosition = 0;
  return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream& Stream) {
  if (FSize > 0) Stream.WriteBuffer(FMemory, FSize);
}

// ---------------------------------------------------------------------------------------------

TMemoryStream::~TMemoryStream() { std::free(FMemory); }

void TMemoryStream::SetCapacity(int64 NewCapacity) {
  if (NewCapacity == FCapacity) return;
  if (NewCapacity <= 0) {
    std::free(FMemory);
    FMemory = nullptr;
    FCapacity = 0;
    return;
  }
  if (static_cast<uint64>(NewCapacity) > std::numeric_limits<size_t>::max())
    throw EOutOfMemory(L"Out of memory while expanding memory stream");
  void* p = std::realloc(FMemory, static_cast<size_t>(NewCapacity));
  if (!p) throw EOutOfMemory(L"Out of memory while expanding memory stream");
  FMemory = static_cast<std::uint8_t*>(p);
  FCapacity = NewCapacity;
}

void TMemoryStream::SetSize(int64 NewSize) {
  if (NewSize < 0) NewSize = 0;
  // Capacity is rounded up to a multiple of 8 KiB: a size of 10000 gets 16384 bytes.
  if (NewSize > FCapacity) SetCapacity((NewSize + 0x1FFF) & ~int64(0x1FFF));
  FSize = NewSize;
  // A position past the new end is pulled back to it.
  if (FPosition > NewSize) FPosition = NewSize;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  int64 end = FPosition + Count;
  if (end > FSize) {
    if (end > FCapacity) {
      // Growth is at least a quarter of the old capacity. With 16384, a write ending at 16385 asks
      // for 20480, which rounds to 24576.
      int64 grow = std::max<int64>(end, FCapacity + FCapacity / 4);
      SetCapacity((grow + 0x1FFF) & ~int64(0x1FFF));
    }
    // When the position was sought past the old end, the gap is zero-filled.
    if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
    FSize = end;
  }
  std::memcpy(FMemory + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = end;
  return Count;
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  // The whole source is loaded from its start, whatever its position was.
  Stream.SetPosition(0);
  int64 n = Stream.GetSize();
  SetSize(n);
  if (n > 0) Stream.ReadBuffer(FMemory, n);
  FPosition = 0;
}
