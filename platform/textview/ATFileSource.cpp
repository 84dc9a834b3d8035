/*
 * Serves a file's bytes in windows at 64-bit offsets through shared read-only access. Open refuses
 * a confirmed directory and takes the size through Refresh. ReadAt clamps each request to the
 * stored size and issues positioned reads. A read that comes back empty lowers the stored size to
 * where the file now ends. Close drops the handle and the size together, so Active and Size stay
 * in step.
 */
#include "platform/textview/ATFileSource.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

bool TATFileSource::Open(const std::wstring& FileName) {
  Close();
  FFileName = FileName;
  FError.clear();
  // Each read positions itself through its OVERLAPPED offset, so the handle's file pointer is
  // never relied on.
  FHandle.reset(CreateFileW(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr));
  if (!FHandle) {
    FError = SysErrorMessage(GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION Info{};
  // A failed information query is not treated as an error; only an answer that names a directory
  // is refused.
  if (GetFileInformationByHandle(FHandle.get(), &Info) && (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    FError = SysErrorMessage(ERROR_DIRECTORY);
    Close();
    return false;
  }
  // Zeroed first so Refresh reports a change for any non-empty file.
  FSize = 0;
  Refresh();
  return true;
}

void TATFileSource::Close() {
  FHandle.reset();
  FSize = 0;
}

bool TATFileSource::Refresh() {
  if (!Active()) return false;
  LARGE_INTEGER S{};
  if (!GetFileSizeEx(FHandle.get(), &S)) return false;
  const bool Changed = S.QuadPart != FSize;
  FSize = S.QuadPart;
  return Changed;
}

std::size_t TATFileSource::ReadAt(std::int64_t Pos, void* Buffer, std::size_t Count) {
  if (!Active() || Pos < 0 || Pos >= FSize) return 0;
  // Example: size 100, Pos 90, Count 64 reads 10 bytes.
  Count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(Count), FSize - Pos));
  auto* Dst = static_cast<std::uint8_t*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    OVERLAPPED Ov{};
    const std::int64_t At = Pos + static_cast<std::int64_t>(Done);
    // The offset is split into the two 32-bit halves OVERLAPPED takes, and each call asks at most
    // 1 GiB so the count fits a DWORD.
    Ov.Offset = static_cast<DWORD>(At & 0xFFFFFFFF);
    Ov.OffsetHigh = static_cast<DWORD>(At >> 32);
    const DWORD Want = static_cast<DWORD>(std::min<std::size_t>(Count - Done, 1u << 30));
    DWORD Got = 0;
    if (!ReadFile(FHandle.get(), Dst + Done, Want, &Got, &Ov)) {
      const DWORD E = GetLastError();
      if (E == ERROR_HANDLE_EOF)
        Got = 0;
      else
        throw EInOutError(SysErrorMessage(E));
    }
    if (!Got) {  // the file ended sooner than it did when its size was taken
      // Later reads and Size() then stop at the new end.
      FSize = At;
      break;
    }
    Done += Got;
  }
  return Done;
}
