#pragma once
// Locks and events shared between threads. Portable header (no <windows.h>). The critical
// section and the reader/writer lock are portable (SyncObjs.cpp); TEvent wraps a Windows event
// (SyncObjsWin.cpp) so that it can be waited on together with other handles.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "platform/rtl/Classes.h"

// A re-entrant lock: the thread that holds it may enter again.
class TCriticalSection {
 public:
  void Enter() { FMutex.lock(); }
  void Leave() { FMutex.unlock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }
  bool TryEnter() { return FMutex.try_lock(); }

 private:
  std::recursive_mutex FMutex;
};

// Holds a critical section for a scope.
class TCriticalSectionLock {
 public:
  explicit TCriticalSectionLock(TCriticalSection& CS) : FCS(CS) { FCS.Enter(); }
  ~TCriticalSectionLock() { FCS.Leave(); }
  TCriticalSectionLock(const TCriticalSectionLock&) = delete;
  TCriticalSectionLock& operator=(const TCriticalSectionLock&) = delete;

 private:
  TCriticalSection& FCS;
};

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError, wrIOCompletion };
inline constexpr std::uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

// A Windows event (manual or automatic reset), optionally named.
class TEvent {
 public:
  explicit TEvent(bool ManualReset = true, bool InitialState = false, const std::wstring& Name = std::wstring());
  ~TEvent();
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;
  void SetEvent();
  void ResetEvent();
  TWaitResult WaitFor(std::uint32_t Timeout = INFINITE_WAIT);
  THandle Handle() const { return FHandle; }
  std::uint32_t LastError() const { return FLastError; }

 private:
  THandle FHandle = nullptr;
  std::uint32_t FLastError = 0;
};

// Manual-reset, initially unset.
class TSimpleEvent : public TEvent {
 public:
  TSimpleEvent() : TEvent(true, false) {}
};

// Many readers or one writer. Re-entrant on one thread: read inside read, read inside write and
// write inside write just nest. A reader that asks to write gives up its read lock while it
// waits (two such upgraders could otherwise wait for each other); BeginWrite then returns false
// when another writer got in between, so the caller knows to look at the data again.
class TMultiReadExclusiveWriteSynchronizer {
 public:
  void BeginRead();
  void EndRead();
  bool BeginWrite();
  void EndWrite();
  // Write generation, incremented by every outermost write.
  std::uint32_t RevisionLevel() const;
  // Threads waiting in BeginWrite now (for diagnostics and tests).
  int WaitingWriters() const;

 private:
  struct ThreadState {
    int Reads = 0;        // read depth of a plain reader
    int NestedReads = 0;  // reads taken while this thread writes
    int SavedReads = 0;   // read depth given up to become the writer
  };
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::map<std::thread::id, ThreadState> FThreads;
  int FActiveReaders = 0;  // threads holding a plain read lock
  std::thread::id FWriter;
  int FWriteDepth = 0;
  int FWaitingWriters = 0;
  std::uint64_t FNextTicket = 0;
  std::uint64_t FServing = 0;
  std::uint32_t FRevision = 0;
};
using TMREWSync = TMultiReadExclusiveWriteSynchronizer;

// Scoped read or write lock.
class TReadLock {
 public:
  explicit TReadLock(TMultiReadExclusiveWriteSynchronizer& L) : FL(L) { FL.BeginRead(); }
  ~TReadLock() { FL.EndRead(); }
  TReadLock(const TReadLock&) = delete;
  TReadLock& operator=(const TReadLock&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& FL;
};

class TWriteLock {
 public:
  explicit TWriteLock(TMultiReadExclusiveWriteSynchronizer& L) : FL(L) { FL.BeginWrite(); }
  ~TWriteLock() { FL.EndWrite(); }
  TWriteLock(const TWriteLock&) = delete;
  TWriteLock& operator=(const TWriteLock&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& FL;
};
