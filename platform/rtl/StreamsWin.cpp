// Windows-only: streams over file handles.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/rtl/Classes.h"

int32_t THandleStream::Read(void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  DWORD n = 0;
  // A failure returns -1, which is distinct from 0 at the end of the file; ReadBuffer throws on
  // both.
  if (!ReadFile(FHandle, Buffer, static_cast<DWORD>(Count), &n, nullptr)) return -1;
  return static_cast<int32_t>(n);
}

int32_t THandleStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  DWORD n = 0;
  if (!WriteFile(FHandle, Buffer, static_cast<DWORD>(Count), &n, nullptr)) return -1;
  return static_cast<int32_t>(n);
}

int64 THandleStream::Seek(int64 Offset, TSeekOrigin Origin) {
  LARGE_INTEGER d, r;
  d.QuadPart = Offset;
  DWORD m = Origin == soBeginning ? FILE_BEGIN : (Origin == soCurrent ? FILE_CURRENT : FILE_END);
  // A failed seek returns -1, which TStream::GetSize turns into EReadError.
  if (!SetFilePointerEx(FHandle, d, &r, m)) return -1;
  return r.QuadPart;
}

void THandleStream::SetSize(int64 NewSize) {
  int64 pos = Seek(0, soCurrent);
  // The pointer moves to NewSize and SetEndOfFile cuts or extends the file there. The error code
  // is read before the restoring seek, which could replace it.
  if (Seek(NewSize, soBeginning) != NewSize || !SetEndOfFile(FHandle)) {
    DWORD e = GetLastError();
    Seek(pos, soBeginning);
    throw EStreamError(L"Cannot set the stream size. " + SysErrorMessage(e));
  }
  // SetEndOfFile leaves the pointer at NewSize, and the old position comes back only when it lies
  // inside the new size. A position of 100 with NewSize 50 ends at 50.
  if (pos < NewSize) Seek(pos, soBeginning);
}

// ---------------------------------------------------------------------------------------------

namespace {

THandle OpenFileHandle(const std::wstring& name, std::uint16_t mode, DWORD& err) {
  // The low two bits of mode index the access table (0 to 2), and bits 4 to 7 index the share
  // table (0 to 4). Share indexes 0 and 1 both deny all sharing.
  static const DWORD kAccess[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static const DWORD kShare[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
  HANDLE h;
  // Creating always opens for read and write and truncates an existing file. A share index past 4
  // falls back to no sharing instead of failing.
  if ((mode & fmCreate) == fmCreate) {
    unsigned share = (mode & 0xF0) >> 4;
    h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share <= 4 ? kShare[share] : 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  } else {
    unsigned access = mode & 3, share = (mode & 0xF0) >> 4;
    // When opening, access or share indexes out of range fail as ERROR_INVALID_PARAMETER without
    // calling CreateFileW.
    if (access > 2 || share > 4) {
      err = ERROR_INVALID_PARAMETER;
      return INVALID_HANDLE;
    }
    h = CreateFileW(name.c_str(), kAccess[access], kShare[share], nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
  }
  // err stays 0 on success, so it carries a code only with INVALID_HANDLE_VALUE.
  err = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  return h;
}

}  // namespace

TFileStream::TFileStream(const std::wstring& AFileName, std::uint16_t Mode) : TFileStream(AFileName, Mode, 0) {}

// Rights is ignored. The fmCreate bits in Mode choose between EFCreateError and EFOpenError.
TFileStream::TFileStream(const std::wstring& AFileName, std::uint16_t Mode, std::uint32_t /*Rights*/)
    : THandleStream(INVALID_HANDLE), FFileName(AFileName) {
  DWORD err = 0;
  FHandle = OpenFileHandle(AFileName, Mode, err);
  if (FHandle == INVALID_HANDLE) {
    if ((Mode & fmCreate) == fmCreate)
      throw EFCreateError(L"Cannot create file \"" + AFileName + L"\". " + SysErrorMessage(err));
    throw EFOpenError(L"Cannot open file \"" + AFileName + L"\". " + SysErrorMessage(err));
  }
}

TFileStream::~TFileStream() {
  // Only a handle that was opened is closed.
  if (FHandle != INVALID_HANDLE) CloseHandle(FHandle);
}

// ---------------------------------------------------------------------------------------------

TBufferedFileStream::TBufferedFileStream(const std::wstring& AFileName, std::uint16_t Mode, int32_t BufferSize)
    : TFileStream(AFileName, Mode) {
  // The buffer holds at least 512 bytes. FBufStart is the file offset of the buffer's first byte,
  // and FBufStart + FBufPos is the logical position. FBufLen counts the valid bytes, FFilePos
  // tracks the handle's real offset, and FDirty marks bytes not yet written.
  FBuffer.resize(static_cast<size_t>(std::max<int32_t>(BufferSize, 512)));
  // The buffer starts where the handle's pointer is, so nothing is buffered yet.
  FFilePos = THandleStream::Seek(0, soCurrent);
  FBufStart = FFilePos;
}

TBufferedFileStream::~TBufferedFileStream() {
  try {
    // Unwritten bytes are saved here, but an error is lost.
    FlushBuffer();
  } catch (...) {
    // A destructor cannot report; callers that care call FlushBuffer first.
  }
}

void TBufferedFileStream::FlushBuffer() {
  if (FDirty) {
    // All FBufLen dirty bytes are written from FBufStart, even when the position was moved back
    // inside the buffer.
    if (THandleStream::Seek(FBufStart, soBeginning) != FBufStart) throw EWriteError(L"Stream write error");
    FFilePos = FBufStart;
    int32_t done = 0;
    while (done < FBufLen) {
      int32_t n = THandleStream::Write(FBuffer.data() + done, FBufLen - done);
      if (n <= 0) throw EWriteError(L"Stream write error");
      done += n;
      FFilePos += n;
    }
    FDirty = false;
  }
  // Forget the buffer; the logical position is kept.
  FBufStart += FBufPos;
  // After a flush the empty buffer starts at the logical position: a buffer at 4096 with FBufPos
  // 100 now starts at 4196. FFilePos may differ, so reads and flushes seek before touching the
  // handle.
  FBufLen = 0;
  FBufPos = 0;
  FCachedSize = -1;
}

int32_t TBufferedFileStream::Read(void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  auto* out = static_cast<std::uint8_t*>(Buffer);
  int32_t done = 0;
  while (done < Count) {
    // Bytes already buffered are served first.
    if (FBufPos < FBufLen) {
      int32_t n = std::min(Count - done, FBufLen - FBufPos);
      std::memcpy(out + done, FBuffer.data() + FBufPos, static_cast<size_t>(n));
      FBufPos += n;
      done += n;
      continue;
    }
    // The buffer is used up. Flushing writes any dirty bytes and moves FBufStart to the logical
    // position.
    FlushBuffer();
    // A remainder at least as large as the buffer goes straight to the handle: with 4096 bytes
    // buffered, a read of 10000 into an empty buffer is a single direct read.
    if (Count - done >= static_cast<int32_t>(FBuffer.size())) {
      // Large read: straight into the caller's memory.
      if (FFilePos != FBufStart) FFilePos = THandleStream::Seek(FBufStart, soBeginning);
      int32_t n = THandleStream::Read(out + done, Count - done);
      // A failed read is not the end of the file: say so when nothing was delivered yet (the
      // error comes back on the next call otherwise).
      if (n < 0) return done > 0 ? done : -1;
      // A read of 0 is the end of the file, and the short count returned so far tells the caller.
      if (n == 0) break;
      FFilePos += n;
      // The buffer stays empty, now starting after the bytes just read.
      FBufStart = FFilePos;
      done += n;
      continue;
    }
    if (FFilePos != FBufStart) FFilePos = THandleStream::Seek(FBufStart, soBeginning);
    // A refill may get fewer bytes than the buffer holds near the end of the file; FBufLen records
    // how many.
    int32_t n = THandleStream::Read(FBuffer.data(), static_cast<int32_t>(FBuffer.size()));
    if (n < 0) return done > 0 ? done : -1;
    if (n == 0) break;
    FFilePos += n;
    FBufLen = n;
    FBufPos = 0;
  }
  return done;
}

int32_t TBufferedFileStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  auto* in = static_cast<const std::uint8_t*>(Buffer);
  int32_t done = 0;
  // A read buffer is dropped before writing so that writes always start a dirty buffer cleanly.
  if (!FDirty && FBufLen > 0) FlushBuffer();
  while (done < Count) {
    int32_t room = static_cast<int32_t>(FBuffer.size()) - FBufPos;
    // A full buffer is written out, and copying goes on into an empty buffer at the same logical
    // position.
    if (room == 0) {
      FlushBuffer();
      continue;
    }
    int32_t n = std::min(room, Count - done);
    std::memcpy(FBuffer.data() + FBufPos, in + done, static_cast<size_t>(n));
    FBufPos += n;
    // FBufLen grows only past the old valid bytes, so overwriting the middle of the buffer keeps
    // its tail.
    FBufLen = std::max(FBufLen, FBufPos);
    FDirty = true;
    done += n;
  }
  FCachedSize = -1;
  return done;
}

int64 TBufferedFileStream::Seek(int64 Offset, TSeekOrigin Origin) {
  // Targets for soBeginning and soCurrent are computed from the logical position without any I/O.
  int64 cur = FBufStart + FBufPos;
  int64 target;
  switch (Origin) {
    case soBeginning: target = Offset; break;
    case soCurrent: target = cur + Offset; break;
    default: {
      // The end must include buffered writes, so these are flushed before the handle seeks to its
      // end. FFilePos is then that end offset.
      FlushBuffer();
      target = THandleStream::Seek(0, soEnd) + Offset;
      FFilePos = target - Offset;
      break;
    }
  }
  // A negative target fails with -1 and changes nothing.
  if (target < 0) return -1;
  if (target == cur) return cur;
  // A target inside the buffer, including its end, only moves FBufPos: with FBufStart 4096 and
  // FBufLen 512, target 4400 gives FBufPos 304.
  if (target >= FBufStart && target <= FBufStart + FBufLen && FBufLen > 0) {
    FBufPos = static_cast<int32_t>(target - FBufStart);
    return target;
  }
  // Elsewhere, the buffer is dropped and the handle's seek waits for the next read or flush.
  FlushBuffer();
  FBufStart = target;
  return target;
}

void TBufferedFileStream::SetSize(int64 NewSize) {
  // The logical position survives a resize, cut back to NewSize if it lies beyond it.
  int64 pos = FBufStart + FBufPos;
  FlushBuffer();
  THandleStream::SetSize(NewSize);
  FFilePos = THandleStream::Seek(0, soCurrent);
  FBufStart = std::min(pos, NewSize);
}

void TBufferedFileStream::SyncBuffer() { FlushBuffer(); }

// ---------------------------------------------------------------------------------------------
// Memory streams and files

void TCustomMemoryStream::SaveToFile(const std::wstring& FileName) {
  // fmCreate replaces any existing file with this stream's bytes.
  TFileStream f(FileName, fmCreate);
  SaveToStream(f);
}

void TMemoryStream::LoadFromFile(const std::wstring& FileName) {
  // Other programs may read the file but not write it while it loads.
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

// ---------------------------------------------------------------------------------------------
// String lists and files

void TStrings::LoadFromFile(const std::wstring& FileName, const TEncoding* AEncoding) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f, AEncoding);
}

void TStrings::SaveToFile(const std::wstring& FileName, const TEncoding* AEncoding) const {
  TFileStream f(FileName, fmCreate);
  SaveToStream(f, AEncoding);
}
