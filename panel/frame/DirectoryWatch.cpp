#include "panel/frame/DirectoryWatch.h"

#include <cstring>
#include <memory>

namespace {
constexpr DWORD kWatchFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                               FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                               FILE_NOTIFY_CHANGE_SECURITY;

}  // namespace

// One overlapped read of the folder's changes: the handle, the buffer the system fills and the
// event it signals. The read is first asked for where the watch starts, so that a change made
// right after SetActive is recorded; the thread then waits, reads and asks again.
struct TDirectoryWatch::TChangeRead {
  HANDLE Dir = INVALID_HANDLE_VALUE;
  OVERLAPPED Ov{};
  std::unique_ptr<DWORD[]> Buffer;  // DWORD-aligned, as the records require
  DWORD Size = 0;
  bool Pending = false;

  TChangeRead(HANDLE D, DWORD Bytes) : Dir(D), Buffer(new DWORD[(Bytes + 3) / 4]), Size((Bytes + 3) / 4 * 4) {
    Ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~TChangeRead() {
    if (Pending) {
      CancelIoEx(Dir, &Ov);
      DWORD Ignored = 0;
      GetOverlappedResult(Dir, &Ov, &Ignored, TRUE);
    }
    if (Ov.hEvent) CloseHandle(Ov.hEvent);
    CloseHandle(Dir);
  }
  TChangeRead(const TChangeRead&) = delete;
  TChangeRead& operator=(const TChangeRead&) = delete;
  bool Ask() {
    Pending = Ov.hEvent && ReadDirectoryChangesW(Dir, Buffer.get(), Size, FALSE, kWatchFilter, nullptr, &Ov, nullptr);
    return Pending;
  }
};

void TDirectoryWatch::SetDirectory(const std::wstring& Value) {
  if (Value == FDirectory) return;
  const bool WasActive = FActive;
  SetActive(false);
  FDirectory = Value;
  if (WasActive) SetActive(true);
}

bool TDirectoryWatch::SetActive(bool Value) {
  if (Value == FActive) return true;
  if (!Value) {
    SetEvent(FStop);
    if (FThread.joinable()) FThread.join();
    CloseHandle(FStop);
    FStop = nullptr;
    FActive = false;
    return true;
  }
  if (FDirectory.empty()) return false;
  // Shared for deletion: the folder may be removed or renamed while it is watched.
  HANDLE Dir =
      CreateFileW(FDirectory.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (Dir == INVALID_HANDLE_VALUE) return false;
  auto Read = std::make_unique<TChangeRead>(Dir, BufferSize < 64 ? 64 : BufferSize);
  if (!Read->Ask()) return false;
  {
    std::lock_guard<std::mutex> L(FLock);
    FUnknown = false;
    FNames.clear();
  }
  FStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ++FGeneration;
  FThread = std::thread([this, R = Read.release(), Stop = FStop, Gen = FGeneration] {
    std::unique_ptr<TChangeRead> Owned(R);
    Run(*R, Stop, Gen);
  });
  FActive = true;
  return true;
}

void TDirectoryWatch::Run(TChangeRead& R, HANDLE Stop, unsigned Generation) {
  const HWND Wnd = NotifyWindow;
  const UINT Msg = NotifyMessage;
  HANDLE Handles[2] = {Stop, R.Ov.hEvent};
  for (;;) {
    if (WaitForMultipleObjects(2, Handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
    R.Pending = false;
    DWORD Bytes = 0;
    bool GoOn = true;
    if (!GetOverlappedResult(R.Dir, &R.Ov, &Bytes, FALSE)) {
      // The changes overflowed what the system keeps (the watch goes on), or the watch broke
      // (the folder went away): either way nobody knows what changed.
      GoOn = GetLastError() == ERROR_NOTIFY_ENUM_DIR;
      MarkUnknown();
    } else if (Bytes == 0 || !AddNames(reinterpret_cast<const BYTE*>(R.Buffer.get()), Bytes)) {
      MarkUnknown();  // zero bytes: the buffer overflowed
    }
    if (GoOn && !R.Ask()) {
      GoOn = false;
      MarkUnknown();
    }
    if (Wnd) PostMessageW(Wnd, Msg, Generation, 0);
    if (!GoOn) break;
  }
}

bool TDirectoryWatch::AddNames(const BYTE* Buffer, DWORD Bytes) {
  // The records are read by copying: under Wine a record need not start on a DWORD boundary.
  constexpr DWORD Head = offsetof(FILE_NOTIFY_INFORMATION, FileName);
  std::vector<std::wstring> Names;
  for (DWORD At = 0;;) {
    if (Bytes < Head || At > Bytes - Head) return false;
    FILE_NOTIFY_INFORMATION Info;
    std::memcpy(&Info, Buffer + At, Head);
    const DWORD Len = Info.FileNameLength;
    if (Len == 0 || Len % sizeof(wchar_t) != 0 || Len > Bytes - Head - At) return false;
    std::wstring Name(Len / sizeof(wchar_t), L'\0');
    std::memcpy(Name.data(), Buffer + At + Head, Len);
    // Only entries of the folder itself are watched: a path is nothing a refresh can look up.
    if (Name.find_first_of(L"\\/") != std::wstring::npos) return false;
    Names.push_back(std::move(Name));
    if (Info.NextEntryOffset == 0) break;
    At += Info.NextEntryOffset;
  }
  std::lock_guard<std::mutex> L(FLock);
  if (FUnknown) return true;
  for (auto& N : Names) FNames.insert(std::move(N));
  if (FNames.size() > kMaxNames) {
    FUnknown = true;
    FNames.clear();
  }
  return true;
}

void TDirectoryWatch::MarkUnknown() {
  std::lock_guard<std::mutex> L(FLock);
  FUnknown = true;
  FNames.clear();
}

void TDirectoryWatch::ForgetNames() { MarkUnknown(); }

TDirectoryWatch::TChanges TDirectoryWatch::ChangesLocked() const {
  TChanges C;
  C.Known = !FUnknown;
  if (C.Known) C.Names.assign(FNames.begin(), FNames.end());
  return C;
}

TDirectoryWatch::TChanges TDirectoryWatch::PeekChanges() {
  std::lock_guard<std::mutex> L(FLock);
  return ChangesLocked();
}

TDirectoryWatch::TChanges TDirectoryWatch::TakeChanges() {
  std::lock_guard<std::mutex> L(FLock);
  TChanges C = ChangesLocked();
  FUnknown = false;
  FNames.clear();
  return C;
}

bool TDirectoryWatch::NothingPending() {
  std::lock_guard<std::mutex> L(FLock);
  return !FUnknown && FNames.empty();
}
