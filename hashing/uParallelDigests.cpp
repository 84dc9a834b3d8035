/*
 * Reads one source on the calling thread into a ring of fixed-size buffers while a pool of worker
 * threads hands each buffer to every consumer. One mutex guards the slots, each consumer's next
 * sequence number, the published count and the stop flags. The reader waits on SlotFree for its
 * next slot to empty, and the workers wait on WorkReady for a consumer whose next buffer is
 * published. A slot is freed when its Pending count reaches zero. The first exception stops both
 * sides and is rethrown after the workers are joined.
 */
#include "hashing/uParallelDigests.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct TSlot {
  std::unique_ptr<std::uint8_t[]> Data;
  std::size_t Size = 0;
  std::size_t Seq = 0;
  std::size_t Pending = 0;  // consumers still to take this buffer
  bool Full = false;
};

struct TConsumerState {
  std::size_t Next = 0;  // sequence number of the next buffer it takes
  bool Busy = false;
};

}  // namespace

bool TParallelDigests::Run(const TReadEvent& Read, const TCancelEvent& Cancelled) {
  const std::size_t N = FConsumers.size();
  // At least two slots, so the reader can fill one while consumers work on another. With
  // ChunkCount 6, buffer 13 goes to slot 1.
  const std::size_t Slots = std::max<std::size_t>(2, ChunkCount);
  std::vector<TSlot> Slot(Slots);
  for (auto& S : Slot) S.Data.reset(new std::uint8_t[ChunkSize]);
  std::vector<TConsumerState> State(N);

  std::mutex Lock;
  std::condition_variable WorkReady, SlotFree;
  std::size_t Published = 0;  // buffers read so far
  bool EndOfData = false, Stop = false;
  std::exception_ptr Failure;
  std::size_t Finished = 0;  // consumers that took every buffer

  auto Worker = [&] {
    std::unique_lock<std::mutex> L(Lock);
    for (;;) {
      // The consumer furthest behind whose next buffer is there.
      std::size_t Pick = N, Best = std::numeric_limits<std::size_t>::max();
      // The lowest Next goes first, so the oldest slot is freed soonest. Busy keeps each consumer
      // on one worker at a time, so it sees its buffers in order.
      for (std::size_t C = 0; C < N; ++C)
        if (!State[C].Busy && State[C].Next < Published && State[C].Next < Best) Best = State[C].Next, Pick = C;
      // Stop ends a worker even with work left. With no consumers N is 0, so the end test passes
      // once EndOfData is set.
      if (Stop || (EndOfData && Finished == N)) return;
      if (Pick == N) {
        WorkReady.wait(L);
        continue;
      }
      TConsumerState& CS = State[Pick];
      TSlot& S = Slot[CS.Next % Slots];
      CS.Busy = true;
      L.unlock();
      std::exception_ptr Error;
      try {
        FConsumers[Pick](S.Data.get(), S.Size);
      } catch (...) {
        Error = std::current_exception();
      }
      L.lock();
      CS.Busy = false;
      ++CS.Next;
      if (Error && !Failure) Failure = Error, Stop = true;
      if (--S.Pending == 0) {
        S.Full = false;
        SlotFree.notify_all();
      }
      if (EndOfData && CS.Next == Published) ++Finished;
      WorkReady.notify_all();
      if (Stop) SlotFree.notify_all();
    }
  };

  unsigned Count = Threads ? Threads : std::max(2u, std::thread::hardware_concurrency() / 2);
  // There are never more workers than consumers, as one consumer never runs on two workers. For
  // example, 8 logical processors give 4 workers, cut to 3 for three digests.
  Count = static_cast<unsigned>(std::min<std::size_t>(Count, std::max<std::size_t>(N, 1)));
  std::vector<std::thread> Pool;
  bool Cancel = false;
  {
    // The reader runs on the calling thread.
    for (unsigned I = 0; I < Count; ++I) Pool.emplace_back(Worker);
    for (;;) {
      TSlot* S;
      {
        std::unique_lock<std::mutex> L(Lock);
        SlotFree.wait(L, [&] { return Stop || !Slot[Published % Slots].Full; });
        if (Stop) break;
        S = &Slot[Published % Slots];
      }
      if (Cancelled && Cancelled()) {
        Cancel = true;
        break;
      }
      std::size_t Got = 0;
      std::exception_ptr Error;
      try {
        // Fill the buffer completely unless the source ends, so buffer boundaries do not depend
        // on how the source delivers its data.
        while (Got < ChunkSize) {
          std::size_t R = Read(S->Data.get() + Got, ChunkSize - Got);
          if (R == 0) break;
          Got += R;
        }
      } catch (...) {
        Error = std::current_exception();
      }
      std::lock_guard<std::mutex> G(Lock);
      if (Error) {
        if (!Failure) Failure = Error;
        Stop = true;
        break;
      }
      if (Got > 0) {
        S->Size = Got;
        S->Seq = Published;
        S->Pending = N;
        S->Full = N > 0;
        ++Published;
      }
      // A short read ends the source. With 1 MiB chunks, a 2.5 MiB source gives buffers of 1, 1
      // and 0.5 MiB. At exactly 2 MiB, the third read returns 0 bytes and nothing more is
      // published.
      if (Got < ChunkSize) {
        EndOfData = true;
        for (std::size_t C = 0; C < N; ++C)
          if (State[C].Next == Published && !State[C].Busy) ++Finished;
        WorkReady.notify_all();
        break;
      }
      WorkReady.notify_all();
    }
    {
      std::lock_guard<std::mutex> G(Lock);
      // A cancel also sets Stop, so workers quit without finishing the buffers already read.
      if (Cancel || Stop) Stop = true;
      WorkReady.notify_all();
    }
  }
  // Joined before rethrowing, since the workers reference this frame's locals.
  for (auto& T : Pool) T.join();
  if (Failure) std::rethrow_exception(Failure);
  return !Cancel;
}
