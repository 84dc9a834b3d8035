#pragma once
// TDirectoryPass: one pass over the entries of a directory (FindFirstFileExW with the large-fetch
// flag, then FindNextFileW), in the directory's own order, where the reading of a big directory
// runs on a thread of its own while the caller turns the entries already read into list items.
// Under Wine reading an entry costs about as much as making an item of it, so the two overlap
// instead of adding up. A small directory (one batch) is read on the caller's thread alone.
//
//   TDirectoryPass Pass(L"C:\\Folder\\");
//   if (!Pass.Opened()) ...;                 // FindFirstFileExW failed (GetLastError untouched)
//   while (const WIN32_FIND_DATAW* FD = Pass.Next()) ...;
//
// Every entry comes, "." and ".." included. Leaving the scope early stops the reader and closes
// the search handle.
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TDirectoryPass {
 public:
  // Entries handed over at once; the reader stays at most this many batches ahead.
  static constexpr size_t kBatch = 256;
  static constexpr size_t kBatchesAhead = 16;

  // Folder ends with a backslash; its entries are searched as Folder + "*".
  explicit TDirectoryPass(const std::wstring& Folder);
  ~TDirectoryPass();
  TDirectoryPass(const TDirectoryPass&) = delete;
  TDirectoryPass& operator=(const TDirectoryPass&) = delete;

  bool Opened() const { return FHandle != INVALID_HANDLE_VALUE; }
  // The next entry; nullptr after the last one. Valid until the next call.
  const WIN32_FIND_DATAW* Next();
  // Whether a reader thread was started (the directory held more than one batch).
  bool Threaded() const { return FReader.joinable(); }

 private:
  using TBatch = std::vector<WIN32_FIND_DATAW>;
  void Read();  // the reader thread
  // Fills B with up to kBatch entries; False once the directory has no more.
  bool Fill(TBatch& B);

  HANDLE FHandle = INVALID_HANDLE_VALUE;
  TBatch FCurrent;
  size_t FAt = 0;
  bool FMore = false;  // entries remain after FCurrent (read by the thread when there is one)
  std::thread FReader;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TBatch> FReady;
  bool FEnded = false;  // the reader has read the last entry
  bool FStop = false;   // the caller left: the reader stops
};
