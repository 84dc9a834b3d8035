#include "models/shellfolder/DirectoryPass.h"

#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The system's record of one directory entry (its "both" information class: names long and 8.3).
struct TBothDirInfo {
  ULONG NextEntryOffset;
  ULONG FileIndex;
  LARGE_INTEGER CreationTime, LastAccessTime, LastWriteTime, ChangeTime;
  LARGE_INTEGER EndOfFile, AllocationSize;
  ULONG FileAttributes;
  ULONG FileNameLength;   // in bytes
  ULONG EaSize;           // the reparse tag for a reparse point
  CCHAR ShortNameLength;  // in bytes
  WCHAR ShortName[12];
  WCHAR FileName[1];
};
static_assert(offsetof(TBothDirInfo, FileName) == 94, "the system's layout");

constexpr ULONG kBothDirectoryInformation = 3;
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
constexpr size_t kBufferBytes = 64 * 1024;

using TQueryDirectory = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG, BOOLEAN,
                                         PVOID, BOOLEAN);

TQueryDirectory QueryDirectory() {
  static const auto F = reinterpret_cast<TQueryDirectory>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryDirectoryFile")));
  return F;
}

// The record FindNextFileW makes of an entry.
void ToFindData(const TBothDirInfo& E, WIN32_FIND_DATAW& FD) {
  FD.dwFileAttributes = E.FileAttributes;
  FD.ftCreationTime = FILETIME{E.CreationTime.LowPart, static_cast<DWORD>(E.CreationTime.HighPart)};
  FD.ftLastAccessTime = FILETIME{E.LastAccessTime.LowPart, static_cast<DWORD>(E.LastAccessTime.HighPart)};
  FD.ftLastWriteTime = FILETIME{E.LastWriteTime.LowPart, static_cast<DWORD>(E.LastWriteTime.HighPart)};
  FD.nFileSizeHigh = static_cast<DWORD>(E.EndOfFile.HighPart);
  FD.nFileSizeLow = E.EndOfFile.LowPart;
  FD.dwReserved0 = (E.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? E.EaSize : 0;
  FD.dwReserved1 = 0;
  const size_t Name = std::min<size_t>(E.FileNameLength / sizeof(WCHAR), MAX_PATH - 1);
  std::memcpy(FD.cFileName, E.FileName, Name * sizeof(WCHAR));
  FD.cFileName[Name] = 0;
  const size_t Short = std::min<size_t>(static_cast<unsigned char>(E.ShortNameLength) / sizeof(WCHAR), 13);
  std::memcpy(FD.cAlternateFileName, E.ShortName, Short * sizeof(WCHAR));
  FD.cAlternateFileName[Short] = 0;
}

}  // namespace

TDirectoryPass::TDirectoryPass(const std::wstring& Folder, TFirstQuery Where) : FFolder(Folder) {
  if (!QueryDirectory()) return;
  FDir.reset(CreateFileW(Folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!FDir) return;
  FBuffer.resize(kBufferBytes);
  if (Where == TFirstQuery::OnReader) {
    // Next() takes every batch from the reader, the first one included.
    FFirstDone = false;
    FMore = true;
    FReader = TKeptThread([this] { Read(true); });
    return;
  }
  // The first query on this thread: it tells whether the folder can be read, and most folders
  // end within it or the next.
  const TQueried First = Query(FCurrent);
  FOpened = First != TQueried::Failed;
  FMore = First == TQueried::Entries;
  if (FMore && FCurrent.size() >= kThreadedFrom) FReader = TKeptThread([this] { Read(false); });
}

bool TDirectoryPass::Opened() {
  std::unique_lock<std::mutex> G(FLock);
  FChanged.wait(G, [&] { return FFirstDone; });
  return FOpened;
}

TDirectoryPass::~TDirectoryPass() {
  if (FReader.joinable()) {
    {
      std::lock_guard<std::mutex> G(FLock);
      FStop = true;
    }
    FChanged.notify_all();
    FReader.join();
  }
}

TDirectoryPass::TQueried TDirectoryPass::Query(TBatch& B) {
  B.clear();
  IO_STATUS_BLOCK Io{};
  const NTSTATUS S =
      QueryDirectory()(FDir.get(), nullptr, nullptr, nullptr, &Io, FBuffer.data(), static_cast<ULONG>(FBuffer.size()),
                       kBothDirectoryInformation, FALSE, nullptr, FALSE);
  if (S == kNoMoreFiles) return TQueried::End;
  if (S != 0) return TQueried::Failed;
  // Counted first, so that the batch is sized once (a batch grown entry by entry was copied
  // about ten times over, in blocks the heap maps and unmaps anew).
  size_t Count = 1;
  for (size_t At = 0;;) {
    const auto* E = reinterpret_cast<const TBothDirInfo*>(FBuffer.data() + At);
    if (!E->NextEntryOffset) break;
    At += E->NextEntryOffset;
    ++Count;
  }
  B.resize(Count);
  size_t i = 0;
  for (size_t At = 0;;) {
    const auto* E = reinterpret_cast<const TBothDirInfo*>(FBuffer.data() + At);
    ToFindData(*E, B[i++]);
    if (!E->NextEntryOffset) break;
    At += E->NextEntryOffset;
  }
  return TQueried::Entries;
}

void TDirectoryPass::Read(bool First) {
  for (;;) {
    TBatch B;
    {
      std::lock_guard<std::mutex> G(FLock);
      if (!FSpare.empty()) {
        B = std::move(FSpare.back());
        FSpare.pop_back();
      }
    }
    // A folder that cannot be read on (gone meanwhile) ends where it stands.
    const TQueried Got = Query(B);
    const bool More = Got == TQueried::Entries;
    std::unique_lock<std::mutex> G(FLock);
    if (First) {
      // What the first query tells: whether the folder can be read at all.
      First = false;
      FOpened = Got != TQueried::Failed;
      FFirstDone = true;
      FChanged.notify_all();
    }
    FChanged.wait(G, [&] { return FStop || FReady.size() < kBatchesAhead; });
    if (FStop) return;
    if (!B.empty()) FReady.push_back(std::move(B));
    if (!More) FEnded = true;
    G.unlock();
    FChanged.notify_all();
    if (!More) return;
  }
}

const WIN32_FIND_DATAW* TDirectoryPass::Next() {
  while (FAt >= FCurrent.size()) {
    if (!FMore) return nullptr;
    FAt = 0;
    if (!FReader.joinable()) {
      FMore = Query(FCurrent) == TQueried::Entries;
      continue;
    }
    std::unique_lock<std::mutex> G(FLock);
    FChanged.wait(G, [&] { return !FReady.empty() || FEnded; });
    if (FReady.empty()) {
      FMore = false;
      FCurrent.clear();
      return nullptr;
    }
    // The batch read is handed back to the reader for a next query (a few are enough: the reader
    // is never more than kBatchesAhead ahead).
    if (!FEnded && FSpare.size() <= kBatchesAhead) FSpare.push_back(std::move(FCurrent));
    FCurrent = std::move(FReady.front());
    FReady.pop_front();
    G.unlock();
    FChanged.notify_all();
  }
  return &FCurrent[FAt++];
}
