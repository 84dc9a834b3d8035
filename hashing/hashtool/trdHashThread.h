#pragma once
// THashThread: the worker of one hash-tool run. For every file of Files it computes the digests
// of all ticked algorithms in one pass over the file (the parallel-digest runner hands each buffer
// read to every digest), stores them in the file's item of the window's HashList and reports
// progress to the result grid and its progress bar, both touched only in synchronized calls.
//
// A file that cannot be opened, or whose reading fails half-way (a file that became shorter, a
// read error), gets the error text in ErrorMsg and no digests, and the run goes on with the next
// file: a partial digest is never shown as a file's digest. The results of finished files are
// stored in their items on the main thread (inside the synchronized call that adds their child
// rows, one call per batch of files), so the window never paints an item while the worker writes
// it. Files of up to 16 MiB are read ahead by a helper thread while the ones before them are
// hashed (each file is still read once). Cancel is polled between buffers and between files; the
// window stops and joins the thread (WaitFor) before it frees the items.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hashing/digests/uHashAlgorithms.h"
#include "platform/rtl/Classes.h"

class TBaseVirtualTree;
class TParallelDigests;
class TProgressBar;

class THashThread : public TThread {
 public:
  explicit THashThread(bool Suspended = true);
  ~THashThread() override;

  std::vector<std::wstring> Files;                    // full paths, filled before the start
  THashList* HashList = nullptr;                      // one item per entry of Files, same index; not owned
  TBaseVirtualTree* aVTV = nullptr;                   // the result grid; may be absent
  TProgressBar* aPB = nullptr;                        // the bar shown inside the grid; may be absent
  std::array<bool, HashAlgorithmCount> Algorithms{};  // ticked, by table index
  int NbrOfHashes = 0;                                // ticked algorithms, results per file
  std::atomic<int> CurrentItemIdx{0};
  std::atomic<int> CurrentItemPercentDone{-1};  // -1 before the first buffer, then 0..100
  std::atomic<bool> Cancel{false};

  // Sets Algorithms and NbrOfHashes from the ticked table indexes.
  void SetAlgorithms(const std::array<bool, HashAlgorithmCount>& Ticked);

 protected:
  void Execute() override;
  // Opens a file of the run for reading (all sharing allowed); raises when it cannot. Called on
  // the worker and on its read-ahead thread.
  virtual std::unique_ptr<TStream> OpenStream(const std::wstring& FileName);

 private:
  class TPrefetcher;
  TParallelDigests& Runner();
  void SyncChildCount(std::size_t Index);
  void SyncProgress();
  std::unique_ptr<TParallelDigests> FRunner;
  // Progress reports are at most one per interval over the whole run, so a run of many small
  // files does not stop at every file to repaint.
  unsigned long FLastReport = 0;
};
