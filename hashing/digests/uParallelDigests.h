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

  // Told, in order with the data, that segment Segment (0, 1, ...) of a RunSegments source ended.
  using TSegmentEndEvent = std::function<void(std::size_t Segment)>;
  // A source made of segments (the files of a folder): the bytes read; SegmentEnd set when the
  // current segment has no data after them (the next call reads the next segment; an empty
  // segment is a call that returns 0 with SegmentEnd set); 0 without SegmentEnd at the end.
  using TSegmentReadEvent = std::function<std::size_t(std::uint8_t* Buffer, std::size_t Size, bool& SegmentEnd)>;

  void AddConsumer(TFeedEvent Feed, TSegmentEndEvent SegmentEnd = nullptr) {
    FConsumers.push_back(std::move(Feed));
    FSegmentEnds.push_back(std::move(SegmentEnd));
  }
  void ClearConsumers() {
    FConsumers.clear();
    FSegmentEnds.clear();
  }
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
  // The same over a source of segments: a buffer never spans two segments, and each consumer
  // gets its segment ends in order with the data, so many small sources stream through the
  // workers without waiting for each other at every boundary.
  bool RunSegments(const TSegmentReadEvent& Read, const TCancelEvent& Cancelled = nullptr);

 private:
  struct TShared;
  std::vector<TFeedEvent> FConsumers;
  std::vector<TSegmentEndEvent> FSegmentEnds;
  std::unique_ptr<TShared> FShared;
};
