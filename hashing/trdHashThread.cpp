#include "hashing/trdHashThread.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "hashing/uParallelDigests.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/vtree/VirtualTrees.h"

namespace {
constexpr DWORD ProgressIntervalMs = 300;
constexpr DWORD ResultIntervalMs = 100;
}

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

  TPrefetcher(const std::vector<std::wstring>& Files, std::size_t Count, const std::atomic<bool>& Cancel)
      : FFiles(Files), FCount(Count), FCancel(Cancel), FThread([this] { Run(); }) {}
  ~TPrefetcher() {
    {
      std::lock_guard<std::mutex> G(FLock);
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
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

 private:
  static constexpr std::int64_t SizeLimit = std::int64_t(16) << 20;
  static constexpr std::size_t AheadLimit = std::size_t(64) << 20;

  void Run() {
    for (std::size_t I = 0; I < FCount; ++I) {
      TFile F;
      if (!FCancel) {
        try {
          TFileStream Stream(FFiles[I], fmOpenRead | fmShareDenyNone);
          const std::int64_t Size = Stream.GetSize();
          if (Size <= SizeLimit) {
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

  const std::vector<std::wstring>& FFiles;
  const std::size_t FCount;
  const std::atomic<bool>& FCancel;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TFile> FQueue;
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

bool THashThread::HashStream(const TReader& Read, std::int64_t Size, THashResultArray& Results,
                             const std::function<void(std::int64_t)>& Progress) {
  std::vector<std::unique_ptr<THashDigester>> Hashers;
  for (const THashAlgorithmInfo* A : HashAlgorithmsInResultOrder())
    if (Algorithms[static_cast<std::size_t>(A->Index)]) Hashers.push_back(std::make_unique<THashDigester>(*A));
  // One runner for the whole run: its threads and buffers serve file after file.
  if (!FRunner) {
    FRunner = std::make_unique<TParallelDigests>();
    // Buffers small enough that reading and hashing overlap within a file of a few megabytes.
    FRunner->ChunkSize = std::size_t(1024) << 10;
    FRunner->ChunkCount = 8;
  }
  TParallelDigests& Runner = *FRunner;
  Runner.ClearConsumers();
  for (auto& H : Hashers) {
    THashDigester* D = H.get();
    Runner.AddConsumer([D](const std::uint8_t* P, std::size_t N) { D->Update(P, N); });
  }
  std::int64_t Done = 0;
  bool Completed = Runner.Run(
      [&](std::uint8_t* Buffer, std::size_t Want) -> std::size_t {
        // The file is read up to the size it had when opened; a shorter file is a read error.
        std::size_t N = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(Want), Size - Done));
        std::size_t Got = 0;
        while (Got < N) {
          std::size_t R = Read(Buffer + Got, N - Got);
          if (R == 0) throw EReadError(L"Stream read error");
          Got += R;
        }
        Done += static_cast<std::int64_t>(Got);
        if (Got && Progress) Progress(Done);
        return Got;
      },
      [this] { return Cancel.load(); });
  Results.clear();
  for (auto& H : Hashers) Results.push_back(THashResult{H->Info().ColumnName, H->Finish()});
  return Completed;
}

void THashThread::HashFile(std::size_t Index, TPrefetcher& Prefetch, THashResultArray& Results, std::wstring& ErrorMsg) {
  TPrefetcher::TFile Ahead = Prefetch.Take();
  try {
    if (Ahead.Failed) throw Exception(Ahead.Error);
    std::unique_ptr<TFileStream> Stream;
    std::int64_t Size = static_cast<std::int64_t>(Ahead.Data.size()), Pos = 0;
    if (!Ahead.Loaded) {
      Stream = std::make_unique<TFileStream>(Files[Index], fmOpenRead | fmShareDenyNone);
      Size = Stream->GetSize();
    }
    int LastPercent = -1;
    bool Completed = HashStream(
        [&](std::uint8_t* Buffer, std::size_t Want) -> std::size_t {
          if (!Stream) {
            std::size_t N = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(Want), Size - Pos));
            if (N) std::memcpy(Buffer, Ahead.Data.data() + Pos, N);
            Pos += static_cast<std::int64_t>(N);
            return N;
          }
          std::int32_t Chunk = static_cast<std::int32_t>(std::min<std::size_t>(Want, 1u << 30));
          std::int32_t R = Stream->Read(Buffer, Chunk);
          if (R < 0) throw EReadError(L"Stream read error");
          return static_cast<std::size_t>(R);
        },
        Size,
        Results,
        [&](std::int64_t Done) {
          int Percent = Size > 0 ? static_cast<int>(Done * 100 / Size) : 100;
          CurrentItemPercentDone = Percent;
          DWORD Now = GetTickCount();
          if (Percent != LastPercent && Now - FLastReport > ProgressIntervalMs && !Cancel) {
            LastPercent = Percent;
            FLastReport = Now;
            Synchronize([this] { SyncProgress(); });
          }
        });
    if (!Completed) Results.clear();
  } catch (const Exception& E) {
    Results.clear();
    ErrorMsg = E.Message();
  } catch (const std::exception& E) {
    Results.clear();
    ErrorMsg = UTF8ToString(E.what());
  }
}

void THashThread::Execute() {
  // Finished files are handed to the window in batches, at most one per interval: a synchronized
  // call per file would make a run of thousands of small files wait on the main thread as long
  // as it hashes.
  struct TDone {
    std::size_t Index;
    THashResultArray Results;
    std::wstring ErrorMsg;
  };
  std::vector<TDone> Pending;
  DWORD LastFlush = GetTickCount();
  auto Flush = [&] {
    Synchronize([&] {
      for (TDone& D : Pending) {
        THashInput& Item = *(*HashList)[D.Index];
        Item.Hashes = std::move(D.Results);
        Item.ErrorMsg = std::move(D.ErrorMsg);
        SyncChildCount(D.Index);
      }
      SyncProgress();
    });
    Pending.clear();
    LastFlush = GetTickCount();
  };
  const std::size_t Count = HashList ? std::min(Files.size(), HashList->size()) : 0;
  TPrefetcher Prefetch(Files, Count, Cancel);
  for (std::size_t I = 0; I < Count; ++I) {
    // Cancelling ends the run: nothing of the remaining files would be read or shown.
    if (Cancel) break;
    CurrentItemIdx = static_cast<int>(I);
    CurrentItemPercentDone = -1;
    TDone D{I, {}, {}};
    HashFile(I, Prefetch, D.Results, D.ErrorMsg);
    if (Cancel) break;
    CurrentItemPercentDone = 100;
    Pending.push_back(std::move(D));
    if (I + 1 == Count || GetTickCount() - LastFlush >= ResultIntervalMs) Flush();
  }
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
