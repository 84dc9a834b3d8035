#pragma once
// TDirectoryPass: one pass over the entries of a directory, in the directory's own order, with
// the find data FindFirstFileW/FindNextFileW give for them, where the reading of a big directory
// runs on a thread of its own while the caller turns the entries already read into list items.
// Under Wine reading an entry costs about as much as making an item of it, so the two overlap
// instead of adding up. The directory is read with the system's own directory query, a buffer of
// entries per call, and each entry made the record FindNextFileW makes of it: the find functions
// over the same query took a fifth longer for a big folder under Wine. A small directory is read
// on the caller's thread alone.
//
//   TDirectoryPass Pass(L"C:\\Folder\\");
//   if (!Pass.Opened()) ...;                 // the folder cannot be listed
//   while (const WIN32_FIND_DATAW* FD = Pass.Next()) ...;
//
// Every entry comes, "." and ".." included where the directory holds them (a drive's root holds
// none). Leaving the scope early stops the reader and closes the directory.
//
// A pass started with TFirstQuery::OnReader opens the directory on the caller's thread and makes
// even its first query on the reader: a caller that knows the folder before it can use it (the
// shell still binds it) starts the pass then, and the first query, which under Wine reads the
// whole directory and is the costliest, runs meanwhile. Opened() then waits for that query.
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "models/list/KeptThread.h"
#include "platform/rtl/Handles.h"

class TDirectoryPass {
 public:
  // A directory whose first query gives at least this many entries is read on by a thread.
  static constexpr size_t kThreadedFrom = 256;
  // Batches of entries (one query each) the reader may be ahead of the caller.
  static constexpr size_t kBatchesAhead = 4;

  enum class TFirstQuery { Here, OnReader };
  // Folder ends with a backslash.
  explicit TDirectoryPass(const std::wstring& Folder, TFirstQuery Where = TFirstQuery::Here);
  ~TDirectoryPass();
  TDirectoryPass(const TDirectoryPass&) = delete;
  TDirectoryPass& operator=(const TDirectoryPass&) = delete;

  // False when the folder cannot be opened or read (a folder with no entries at all, such as an
  // empty drive root, opens and gives none).
  bool Opened();
  // The folder given.
  const std::wstring& Folder() const { return FFolder; }
  // The next entry; nullptr after the last one. Valid until the next call.
  const WIN32_FIND_DATAW* Next();
  // Whether a reader thread was started.
  bool Threaded() const { return FReader.joinable(); }

 private:
  using TBatch = std::vector<WIN32_FIND_DATAW>;
  void Read(bool First);  // the reader thread (First: it makes the first query too)
  // The entries of one more query into B (emptied first; it holds none unless Entries).
  enum class TQueried { Entries, End, Failed };
  TQueried Query(TBatch& B);

  std::wstring FFolder;
  TFileHandle FDir;
  bool FOpened = false;
  bool FFirstDone = true;              // the first query has been made (always, unless made by the reader)
  std::vector<unsigned char> FBuffer;  // the query's buffer (of whichever thread queries)
  TBatch FCurrent;
  size_t FAt = 0;
  bool FMore = false;  // entries may remain after FCurrent
  TKeptThread FReader;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TBatch> FReady;
  std::vector<TBatch> FSpare;  // batches read, for the reader to fill again
  bool FEnded = false;         // the reader has read the last entry
  bool FStop = false;          // the caller left: the reader stops
};
