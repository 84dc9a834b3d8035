#pragma once
// Feeds one data source to many digests at once: the source is read once, in order, into a few
// large buffers, and worker threads hand each buffer to every digest, each digest seeing the
// buffers in order. Slow and fast digests overlap, so hashing with many algorithms takes about as
// long as the slowest one alone (or the total work divided by the cores, whichever is larger).
//
// The workers and the buffers are made by the first Run and kept until the object goes, so one
// object can hash thousands of small files one after the other (set new consumers between runs)
// without paying for threads and fresh memory per file.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TParallelDigests {
 public:
  TParallelDigests();
  ~TParallelDigests();
  TParallelDigests(const TParallelDigests&) = delete;
  TParallelDigests& operator=(const TParallelDigests&) = delete;

  // Reads up to Size bytes into Buffer; returns the count, 0 at the end. May throw.
  using TReadEvent = std::function<std::size_t(std::uint8_t* Buffer, std::size_t Size)>;
  // Takes the next piece of the data (in order). May throw.
  using TFeedEvent = std::function<void(const std::uint8_t* Data, std::size_t Size)>;
  // Polled between buffers; true stops the run (Run then returns false).
  using TCancelEvent = std::function<bool()>;

  void AddConsumer(TFeedEvent Feed) { FConsumers.push_back(std::move(Feed)); }
  void ClearConsumers() { FConsumers.clear(); }
  std::size_t ConsumerCount() const { return FConsumers.size(); }

  // Buffer size and count (read at each Run). Threads 0: half the logical processors (at least
  // 2), which leaves the hyper-thread siblings free so that the slowest digest runs at full
  // speed; the others share the remaining workers. Threads is read by the first Run.
  std::size_t ChunkSize = 1 << 20;
  std::size_t ChunkCount = 6;
  unsigned Threads = 0;

  // Runs to the end of the source. The first exception of the reader or a consumer stops the run
  // and is rethrown here. Returns false when cancelled. Not re-entrant.
  bool Run(const TReadEvent& Read, const TCancelEvent& Cancelled = nullptr);

 private:
  struct TShared;
  std::vector<TFeedEvent> FConsumers;
  std::unique_ptr<TShared> FShared;
};
