#include "hashing/digests/uParallelDigests.h"

#include "hashing/digests/DECUtil.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace {

struct TSlot {
  std::unique_ptr<std::uint8_t[]> Data;
  std::size_t Size = 0;
  bool SegmentEnd = false;  // the last buffer of segment Segment (Size may be 0)
  std::size_t Segment = 0;
  std::size_t Pending = 0;  // consumers still to take this buffer
  bool Full = false;
};

struct TConsumerState {
  std::size_t Next = 0;  // sequence number of the next buffer it takes
  bool Busy = false;
};

}  // namespace

// What the workers and the reader share; every field is guarded by Lock.
struct TParallelDigests::TShared {
  std::mutex Lock;
  std::condition_variable WorkReady;  // workers: a buffer or a new run is there, or quit
  std::condition_variable SlotFree;   // reader: a buffer was freed or the run stops
  std::condition_variable Idle;       // Run: a worker finished a piece
  std::vector<std::thread> Pool;
  bool Quit = false;
  // The current run
  bool Active = false;
  const std::vector<TFeedEvent>* Consumers = nullptr;
  const std::vector<TSegmentEndEvent>* SegmentEnds = nullptr;
  std::vector<TSlot> Slot;
  std::size_t SlotSize = 0;
  std::vector<TConsumerState> State;
  std::size_t Published = 0;  // buffers read so far
  bool EndOfData = false, Stop = false;
  std::exception_ptr Failure;
  std::size_t Finished = 0;  // consumers that took every buffer
  unsigned Busy = 0;         // workers inside a consumer

  bool RunOver() const { return Stop || (EndOfData && Finished == State.size()); }

  // Runs one piece of work (a buffer for the consumer furthest behind) with the lock released;
  // false when there is none.
  bool WorkOne(std::unique_lock<std::mutex>& L) {
    if (!Active || RunOver()) return false;
    const std::size_t N = State.size();
    std::size_t Pick = N, Best = std::numeric_limits<std::size_t>::max();
    for (std::size_t C = 0; C < N; ++C)
      if (!State[C].Busy && State[C].Next < Published && State[C].Next < Best) Best = State[C].Next, Pick = C;
    if (Pick == N) return false;
    TConsumerState& CS = State[Pick];
    TSlot& S = Slot[CS.Next % Slot.size()];
    const TFeedEvent& Feed = (*Consumers)[Pick];
    const TSegmentEndEvent& End = (*SegmentEnds)[Pick];
    CS.Busy = true;
    ++Busy;
    L.unlock();
    std::exception_ptr Error;
    try {
      if (S.Size) Feed(S.Data.get(), S.Size);
      if (S.SegmentEnd && End) End(S.Segment);
    } catch (...) {
      Error = std::current_exception();
    }
    L.lock();
    --Busy;
    CS.Busy = false;
    ++CS.Next;
    if (Error && !Failure) Failure = Error, Stop = true;
    if (--S.Pending == 0) S.Full = false;
    if (EndOfData && CS.Next == Published) ++Finished;
    SlotFree.notify_all();
    WorkReady.notify_all();
    Idle.notify_all();
    return true;
  }

  void Worker() {
    std::unique_lock<std::mutex> L(Lock);
    while (!Quit)
      if (!WorkOne(L)) WorkReady.wait(L);
  }
};

TParallelDigests::TParallelDigests() = default;

TParallelDigests::~TParallelDigests() {
  if (!FShared) return;
  {
    std::lock_guard<std::mutex> G(FShared->Lock);
    FShared->Quit = true;
  }
  FShared->WorkReady.notify_all();
  for (auto& T : FShared->Pool) T.join();
  // The buffers held the data of the sources: wiped before they are released.
  for (auto& S : FShared->Slot) WipeBuffer(S.Data.get(), FShared->SlotSize);
}

bool TParallelDigests::RunSegments(const TSegmentReadEvent& Read, const TCancelEvent& Cancelled) {
  if (!FShared) {
    FShared = std::make_unique<TShared>();
    unsigned Count = Threads ? Threads : std::max(2u, std::thread::hardware_concurrency() / 2);
    for (unsigned I = 0; I < Count; ++I) FShared->Pool.emplace_back([S = FShared.get()] { S->Worker(); });
  }
  TShared& Sh = *FShared;
  const std::size_t N = FConsumers.size();
  const std::size_t Slots = std::max<std::size_t>(2, ChunkCount);
  {
    std::lock_guard<std::mutex> G(Sh.Lock);
    if (Sh.Slot.size() != Slots || Sh.SlotSize != ChunkSize) {
      for (auto& S : Sh.Slot) WipeBuffer(S.Data.get(), Sh.SlotSize);
      Sh.Slot = std::vector<TSlot>(Slots);
      for (auto& S : Sh.Slot) S.Data.reset(new std::uint8_t[ChunkSize]);
      Sh.SlotSize = ChunkSize;
    }
    for (auto& S : Sh.Slot) S.Full = false, S.Pending = 0, S.Size = 0;
    Sh.Consumers = &FConsumers;
    Sh.SegmentEnds = &FSegmentEnds;
    Sh.State.assign(N, TConsumerState{});
    Sh.Published = 0;
    Sh.EndOfData = Sh.Stop = false;
    Sh.Failure = nullptr;
    Sh.Finished = 0;
    Sh.Active = true;
  }

  bool Cancel = false;
  std::size_t Segment = 0;
  // The reader runs on the calling thread.
  for (;;) {
    TSlot* S;
    {
      std::unique_lock<std::mutex> L(Sh.Lock);
      // Rather than wait for a buffer to come free, the reader takes a piece of work itself:
      // on a busy machine a woken worker may be slow to get a processor.
      while (!Sh.Stop && Sh.Slot[Sh.Published % Slots].Full)
        if (!Sh.WorkOne(L)) Sh.SlotFree.wait(L);
      if (Sh.Stop) break;
      S = &Sh.Slot[Sh.Published % Slots];
    }
    if (Cancelled && Cancelled()) {
      Cancel = true;
      break;
    }
    std::size_t Got = 0;
    bool SegmentEnd = false, End = false;
    std::exception_ptr Error;
    try {
      // Fill the buffer completely unless the segment or the source ends, so buffer boundaries
      // do not depend on how the source delivers its data.
      while (Got < ChunkSize && !SegmentEnd) {
        std::size_t R = Read(S->Data.get() + Got, ChunkSize - Got, SegmentEnd);
        if (R == 0 && !SegmentEnd) {
          End = true;
          break;
        }
        Got += R;
      }
    } catch (...) {
      Error = std::current_exception();
    }
    std::lock_guard<std::mutex> G(Sh.Lock);
    if (Error) {
      if (!Sh.Failure) Sh.Failure = Error;
      Sh.Stop = true;
      break;
    }
    if (Got > 0 || SegmentEnd) {
      S->Size = Got;
      S->SegmentEnd = SegmentEnd;
      S->Segment = Segment;
      if (SegmentEnd) ++Segment;
      S->Pending = N;
      S->Full = N > 0;
      ++Sh.Published;
    }
    if (End) {
      Sh.EndOfData = true;
      for (std::size_t C = 0; C < N; ++C)
        if (Sh.State[C].Next == Sh.Published && !Sh.State[C].Busy) ++Sh.Finished;
      Sh.WorkReady.notify_all();
      break;
    }
    Sh.WorkReady.notify_all();
  }

  std::exception_ptr Failure;
  {
    std::unique_lock<std::mutex> L(Sh.Lock);
    if (Cancel) Sh.Stop = true;
    Sh.WorkReady.notify_all();
    // No worker may still be inside a consumer of this run when it returns.
    // The reader helps finish the run.
    while (!(Sh.RunOver() && Sh.Busy == 0))
      if (!Sh.WorkOne(L)) Sh.Idle.wait(L);
    Sh.Active = false;
    Sh.Consumers = nullptr;
    Sh.SegmentEnds = nullptr;
    Failure = Sh.Failure;
    Sh.Failure = nullptr;
  }
  if (Failure) std::rethrow_exception(Failure);
  return !Cancel;
}

bool TParallelDigests::Run(const TReadEvent& Read, const TCancelEvent& Cancelled) {
  return RunSegments([&Read](std::uint8_t* Buffer, std::size_t Size, bool&) { return Read(Buffer, Size); }, Cancelled);
}
