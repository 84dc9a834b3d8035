// Portable: the re-entrant reader/writer lock (no Windows).
#include "platform/rtl/SyncObjs.h"

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
  const auto me = std::this_thread::get_id();
  std::unique_lock<std::mutex> lk(FLock);
  ThreadState& st = FThreads[me];
  if (FWriter == me) {
    ++st.NestedReads;
    return;
  }
  if (st.Reads > 0) {  // nested read: never waits, even for a queued writer
    ++st.Reads;
    return;
  }
  // Queued writers go first, so that a stream of readers cannot starve them.
  FChanged.wait(lk, [&] { return FWriter == std::thread::id() && FWaitingWriters == 0; });
  FThreads[me].Reads = 1;
  ++FActiveReaders;
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
  const auto me = std::this_thread::get_id();
  std::lock_guard<std::mutex> lk(FLock);
  auto it = FThreads.find(me);
  if (it == FThreads.end()) return;
  ThreadState& st = it->second;
  if (FWriter == me) {
    if (st.NestedReads > 0)
      --st.NestedReads;
    else if (st.SavedReads > 0)
      --st.SavedReads;
    return;
  }
  if (st.Reads > 0 && --st.Reads == 0) {
    --FActiveReaders;
    FChanged.notify_all();
  }
  if (st.Reads == 0 && st.NestedReads == 0 && st.SavedReads == 0) FThreads.erase(it);
}

bool TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
  const auto me = std::this_thread::get_id();
  std::unique_lock<std::mutex> lk(FLock);
  if (FWriter == me) {
    ++FWriteDepth;
    return true;
  }
  const std::uint32_t seen = FRevision;
  {
    ThreadState& st = FThreads[me];
    if (st.Reads > 0) {  // upgrade: give the read lock up while waiting
      st.SavedReads = st.Reads;
      st.Reads = 0;
      --FActiveReaders;
      FChanged.notify_all();
    }
  }
  // Writers get in in the order they asked.
  const std::uint64_t ticket = FNextTicket++;
  ++FWaitingWriters;
  FChanged.wait(lk, [&] { return FWriter == std::thread::id() && FActiveReaders == 0 && FServing == ticket; });
  --FWaitingWriters;
  ++FServing;
  FWriter = me;
  FWriteDepth = 1;
  const bool undisturbed = FRevision == seen;
  ++FRevision;
  return undisturbed;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
  const auto me = std::this_thread::get_id();
  std::lock_guard<std::mutex> lk(FLock);
  if (FWriter != me) return;
  if (--FWriteDepth > 0) return;
  FWriter = std::thread::id();
  auto it = FThreads.find(me);
  if (it != FThreads.end()) {
    ThreadState& st = it->second;
    // Reads given up for the write, or still open inside it, continue as plain reads: the
    // switch from writing to reading lets nobody in between.
    st.Reads = st.SavedReads + st.NestedReads;
    st.SavedReads = 0;
    st.NestedReads = 0;
    if (st.Reads > 0)
      ++FActiveReaders;
    else
      FThreads.erase(it);
  }
  FChanged.notify_all();
}

std::uint32_t TMultiReadExclusiveWriteSynchronizer::RevisionLevel() const {
  std::lock_guard<std::mutex> lk(FLock);
  return FRevision;
}

int TMultiReadExclusiveWriteSynchronizer::WaitingWriters() const {
  std::lock_guard<std::mutex> lk(FLock);
  return FWaitingWriters;
}
