#include "hashing/hashtool/trdHashThread.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "hashing/digests/DECUtil.h"
#include "hashing/digests/uParallelDigests.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/vtree/VirtualTrees.h"

namespace {
constexpr DWORD ProgressIntervalMs = 300;
constexpr DWORD ResultIntervalMs = 100;
}  // namespace

// Reads the smaller files of a run ahead, on a thread of its own, while the files before them are
// hashed: a file read costs about as much as hashing it with a fast digest (more under Wine), and
// overlapping the two keeps the digests busy through a folder of many small files. Each file is
// still read once; a file above the size limit is left to the caller, which reads it in step
// with the digests.
class THashThread::TPrefetcher {
 public:
  struct TFile {
    bool Loaded = false;  // Data holds the whole file
    bool Failed = false;  // Error says why it could not be read
    std::vector<std::uint8_t> Data;
    std::wstring Error;
  };

  TPrefetcher(THashThread& Owner, std::size_t Count) : FOwner(Owner), FCount(Count), FThread([this] { Run(); }) {}
  ~TPrefetcher() {
    {
      std::lock_guard<std::mutex> G(FLock);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
    for (auto& B : FFree) Wipe(B);
    for (auto& F : FQueue) Wipe(F.Data);
  }
  // File contents are wiped before their memory is released.
  static void Wipe(std::vector<std::uint8_t>& B) {
    B.resize(B.capacity());
    if (!B.empty()) WipeBuffer(B.data(), B.size());
  }

  // The next file, in order.
  TFile Take() {
    std::unique_lock<std::mutex> L(FLock);
    FChanged.wait(L, [this] { return !FQueue.empty(); });
    TFile F = std::move(FQueue.front());
    FQueue.pop_front();
    FQueued -= F.Data.size();
    FChanged.notify_all();
    return F;
  }
  // Hands a file's buffer back for a later file: fresh memory for every file costs more than
  // reading it.
  void Recycle(TFile& F) {
    if (F.Data.capacity() == 0) return;
    std::lock_guard<std::mutex> G(FLock);
    if (FFree.size() < 4)
      FFree.push_back(std::move(F.Data));
    else
      Wipe(F.Data);
    F.Data.clear();
  }

 private:
  static constexpr std::int64_t SizeLimit = std::int64_t(16) << 20;
  static constexpr std::size_t AheadLimit = std::size_t(64) << 20;

  void Run() {
    for (std::size_t I = 0; I < FCount; ++I) {
      TFile F;
      if (!FOwner.Cancel) {
        try {
          std::unique_ptr<TStream> Opened = FOwner.OpenStream(FOwner.Files[I]);
          TStream& Stream = *Opened;
          const std::int64_t Size = Stream.GetSize();
          if (Size <= SizeLimit) {
            {
              std::lock_guard<std::mutex> G(FLock);
              if (!FFree.empty()) {
                F.Data = std::move(FFree.back());
                FFree.pop_back();
              }
            }
            F.Data.resize(static_cast<std::size_t>(Size));
            if (Size > 0) Stream.ReadBuffer(F.Data.data(), Size);  // a short read raises
            F.Loaded = true;
          }
        } catch (const Exception& E) {
          F = TFile{false, true, {}, E.Message()};
        } catch (const std::exception& E) {
          F = TFile{false, true, {}, UTF8ToString(E.what())};
        }
      }
      std::unique_lock<std::mutex> L(FLock);
      FChanged.wait(L, [this] { return FStop || FQueue.empty() || FQueued < AheadLimit; });
      if (FStop) return;
      FQueued += F.Data.size();
      FQueue.push_back(std::move(F));
      FChanged.notify_all();
    }
  }

  THashThread& FOwner;
  const std::size_t FCount;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TFile> FQueue;
  std::vector<std::vector<std::uint8_t>> FFree;
  std::size_t FQueued = 0;  // bytes waiting in the queue
  bool FStop = false;
  std::thread FThread;  // last: starts when the rest is ready
};

THashThread::THashThread(bool Suspended) {
  if (!Suspended) Start();
}

THashThread::~THashThread() {
  Cancel = true;
  if (Started() && !Finished()) WaitFor();
}

void THashThread::SetAlgorithms(const std::array<bool, HashAlgorithmCount>& Ticked) {
  Algorithms = Ticked;
  NbrOfHashes = static_cast<int>(std::count(Ticked.begin(), Ticked.end(), true));
}

std::unique_ptr<TStream> THashThread::OpenStream(const std::wstring& FileName) {
  return std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyNone);
}

// One runner for the whole run: its threads and buffers serve file after file.
TParallelDigests& THashThread::Runner() {
  if (!FRunner) {
    FRunner = std::make_unique<TParallelDigests>();
    FRunner->ChunkSize = std::size_t(1) << 20;
    FRunner->ChunkCount = 8;
  }
  return *FRunner;
}

void THashThread::Execute() {
  const std::size_t Count = HashList ? std::min(Files.size(), HashList->size()) : 0;
  if (Count == 0) return;
  std::vector<const THashAlgorithmInfo*> Ticked;
  for (const THashAlgorithmInfo* A : HashAlgorithmsInResultOrder())
    if (Algorithms[static_cast<std::size_t>(A->Index)]) Ticked.push_back(A);
  const std::size_t N = Ticked.size();

  // What the digests and the reader found per file, guarded by OutLock. A file is done when
  // every digest has ended its segment; Done lists those not handed to the window yet.
  struct TOutcome {
    THashResultArray Results;
    std::wstring ErrorMsg;
    std::size_t Ended = 0;
  };
  std::vector<TOutcome> Out(Count);
  for (TOutcome& O : Out) O.Results.resize(N);
  std::mutex OutLock;
  std::vector<std::size_t> Done;

  // The files stream through one runner as segments of one source: the digests go on with the
  // next file while the last one ends, and the reader never waits for them at a file boundary.
  std::vector<std::unique_ptr<THashDigester>> Digesters;
  Runner().ClearConsumers();
  for (std::size_t K = 0; K < N; ++K) {
    Digesters.push_back(std::make_unique<THashDigester>(*Ticked[K]));
    THashDigester* D = Digesters.back().get();
    FRunner->AddConsumer([D](const std::uint8_t* P, std::size_t Size) { D->Update(P, Size); },
                         [&, D, K](std::size_t File) {
                           THashResult R{D->Info().ColumnName, D->Finish()};
                           std::lock_guard<std::mutex> G(OutLock);
                           Out[File].Results[K] = std::move(R);
                           if (++Out[File].Ended == N) Done.push_back(File);
                         });
  }

  // Finished files are handed to the window in batches, at most one per interval: a synchronized
  // call per file would make a run of thousands of small files wait on the main thread as long
  // as it hashes.
  DWORD LastFlush = GetTickCount();
  auto Flush = [&] {
    std::vector<std::size_t> Ready;
    {
      std::lock_guard<std::mutex> G(OutLock);
      Ready.swap(Done);
    }
    Synchronize([&] {
      for (std::size_t I : Ready) {
        THashInput& Item = *(*HashList)[I];
        Item.ErrorMsg = std::move(Out[I].ErrorMsg);
        // A file that failed half-way keeps no digest of the part that was read.
        if (Item.ErrorMsg.empty()) Item.Hashes = std::move(Out[I].Results);
        SyncChildCount(I);
      }
      SyncProgress();
    });
    LastFlush = GetTickCount();
  };

  TPrefetcher Prefetch(*this, Count);
  std::size_t Cur = 0;  // the file being read
  bool Open = false;
  TPrefetcher::TFile Ahead;
  std::unique_ptr<TStream> Stream;
  std::int64_t Size = 0, Pos = 0;
  int LastPercent = -1;
  auto NextFile = [&](bool& SegmentEnd) {
    SegmentEnd = true;
    Open = false;
    Stream.reset();
    Prefetch.Recycle(Ahead);
    Ahead = TPrefetcher::TFile{};
    ++Cur;
  };
  auto Fail = [&](const std::wstring& Message, bool& SegmentEnd) {
    {
      std::lock_guard<std::mutex> G(OutLock);
      Out[Cur].ErrorMsg = Message;
    }
    NextFile(SegmentEnd);
  };
  auto Read = [&](std::uint8_t* Buffer, std::size_t Want, bool& SegmentEnd) -> std::size_t {
    if (Cur >= Count) return 0;
    try {
      if (!Open) {
        if (GetTickCount() - LastFlush >= ResultIntervalMs) Flush();
        CurrentItemIdx = static_cast<int>(Cur);
        CurrentItemPercentDone = -1;
        LastPercent = -1;
        Ahead = Prefetch.Take();
        Pos = 0;
        if (Ahead.Failed) throw Exception(Ahead.Error);
        if (Ahead.Loaded) {
          Size = static_cast<std::int64_t>(Ahead.Data.size());
        } else {
          Stream = OpenStream(Files[Cur]);
          Size = Stream->GetSize();
        }
        Open = true;
      }
      // The file is read up to the size it had when opened; a shorter file is a read error.
      const std::size_t Take =
          static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(Want), Size - Pos));
      if (Stream) {
        std::size_t Got = 0;
        while (Got < Take) {
          std::int32_t Chunk = static_cast<std::int32_t>(std::min<std::size_t>(Take - Got, 1u << 30));
          std::int32_t R = Stream->Read(Buffer + Got, Chunk);
          if (R <= 0) throw EReadError(L"Stream read error");
          Got += static_cast<std::size_t>(R);
        }
      } else if (Take) {
        std::memcpy(Buffer, Ahead.Data.data() + Pos, Take);
      }
      Pos += static_cast<std::int64_t>(Take);
      const int Percent = Size > 0 ? static_cast<int>(Pos * 100 / Size) : 100;
      CurrentItemPercentDone = Percent;
      const DWORD Now = GetTickCount();
      if (Percent != LastPercent && Now - FLastReport > ProgressIntervalMs && !Cancel) {
        LastPercent = Percent;
        FLastReport = Now;
        Synchronize([this] { SyncProgress(); });
      }
      if (Pos == Size) NextFile(SegmentEnd);
      return Take;
    } catch (const Exception& E) {
      Fail(E.Message(), SegmentEnd);
    } catch (const std::exception& E) {
      Fail(UTF8ToString(E.what()), SegmentEnd);
    }
    return 0;
  };
  const bool Completed = FRunner->RunSegments(Read, [this] { return Cancel.load(); });
  FRunner->ClearConsumers();
  // Cancelling ends the run: nothing more is shown.
  if (!Completed || Cancel) return;
  CurrentItemPercentDone = 100;
  Flush();
}

void THashThread::SyncChildCount(std::size_t Index) {
  if (!aVTV || !HashList) return;
  if (aVTV->RootNodeCount() <= Index) return;
  PVirtualNode Node = aVTV->GetNodeByIndex(aVTV->RootNode(), static_cast<unsigned>(Index));
  if (!Node) return;
  aVTV->SetChildCount(Node, static_cast<unsigned>((*HashList)[Index]->Hashes.size()));
  aVTV->InvalidateNode(Node);
}

void THashThread::SyncProgress() {
  if (!aPB) return;
  const int Percent = CurrentItemPercentDone;
  aPB->SetPosition(std::max(Percent, 0));
  aPB->SetVisible(Percent != 100);
}
