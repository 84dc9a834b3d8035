/*
 * Lists a directory in batches. The constructor takes the first entry from FindFirstFileExW plus
 * up to kBatch more, and starts a reader thread only if entries remain. The reader fills each
 * batch outside the lock and queues it, waiting while kBatchesAhead are queued. Next walks
 * FCurrent and then swaps in the next queued batch. FStop, set by the destructor, makes the reader
 * quit before the handle is closed.
 */
#include "models/DirectoryPass.h"

TDirectoryPass::TDirectoryPass(const std::wstring& Folder) {
  // Slot 0 receives the entry that FindFirstFileExW returns.
  FCurrent.resize(1);
  FHandle = FindFirstFileExW((Folder + L"*").c_str(), FindExInfoStandard, FCurrent.data(), FindExSearchNameMatch,
                             nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (FHandle == INVALID_HANDLE_VALUE) {
    // Left empty with FMore false, so Next returns nullptr at once.
    FCurrent.clear();
    return;
  }
  // The first batch on this thread: most folders end there and need no reader.
  TBatch More;
  FMore = Fill(More);
  FCurrent.insert(FCurrent.end(), More.begin(), More.end());
  if (FMore) FReader = std::thread([this] { Read(); });
}

TDirectoryPass::~TDirectoryPass() {
  if (FReader.joinable()) {
    {
      std::lock_guard<std::mutex> G(FLock);
      FStop = true;
    }
    FChanged.notify_all();
    FReader.join();
  }
  if (FHandle != INVALID_HANDLE_VALUE) FindClose(FHandle);
}

bool TDirectoryPass::Fill(TBatch& B) {
  B.resize(kBatch);
  size_t N = 0;
  bool More = true;
  while (N < kBatch) {
    if (!FindNextFileW(FHandle, &B[N])) {
      More = false;
      break;
    }
    ++N;
  }
  B.resize(N);
  return More;
}

void TDirectoryPass::Read() {
  for (;;) {
    TBatch B;
    const bool More = Fill(B);
    std::unique_lock<std::mutex> G(FLock);
    FChanged.wait(G, [&] { return FStop || FReady.size() < kBatchesAhead; });
    if (FStop) return;
    if (!B.empty()) FReady.push_back(std::move(B));
    if (!More) FEnded = true;
    G.unlock();
    FChanged.notify_all();
    if (!More) return;
  }
}

const WIN32_FIND_DATAW* TDirectoryPass::Next() {
  while (FAt >= FCurrent.size()) {
    if (!FMore) return nullptr;
    std::unique_lock<std::mutex> G(FLock);
    FChanged.wait(G, [&] { return !FReady.empty() || FEnded; });
    // Woken by FEnded with nothing queued: the last batch was empty or already taken.
    if (FReady.empty()) {
      FMore = false;
      return nullptr;
    }
    FCurrent = std::move(FReady.front());
    FReady.pop_front();
    FAt = 0;
    G.unlock();
    FChanged.notify_all();
  }
  return &FCurrent[FAt++];
}
