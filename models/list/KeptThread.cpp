#include "models/list/KeptThread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct TKeptThread::TState {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
};

namespace {

std::atomic<int> GThreadsMade{0};

// One kept thread: it waits for a job, runs it, and offers itself for the next.
struct TWorker {
  std::mutex Lock;
  std::condition_variable Changed;
  std::function<void()> Job;
  std::shared_ptr<TKeptThread::TState> State;
};

class TPool {
 public:
  // Never destroyed: idle threads wait until the process ends, and nothing joins them at exit.
  static TPool& Get() {
    static TPool* P = new TPool;
    return *P;
  }

  void Start(std::function<void()> Job, std::shared_ptr<TKeptThread::TState> State) {
    TWorker* W = nullptr;
    {
      std::lock_guard<std::mutex> G(FLock);
      if (!FIdle.empty()) {
        W = FIdle.back();
        FIdle.pop_back();
      }
    }
    if (!W) {
      auto Made = std::make_unique<TWorker>();
      Made->Job = std::move(Job);
      Made->State = std::move(State);
      TWorker* Raw = Made.get();
      std::thread([this, Raw] { Loop(Raw); }).detach();  // throws before the worker is handed over
      Made.release();
      GThreadsMade.fetch_add(1);
      return;
    }
    {
      std::lock_guard<std::mutex> G(W->Lock);
      W->Job = std::move(Job);
      W->State = std::move(State);
    }
    W->Changed.notify_one();
  }

 private:
  void Loop(TWorker* W) {
    for (;;) {
      std::function<void()> Job;
      std::shared_ptr<TKeptThread::TState> State;
      {
        std::unique_lock<std::mutex> G(W->Lock);
        W->Changed.wait(G, [&] { return W->State != nullptr; });
        Job = std::move(W->Job);
        W->Job = nullptr;
        State = std::move(W->State);
        W->State = nullptr;
      }
      try {
        if (Job) Job();
      } catch (...) {
        // a job reports its own failures; one that throws must not end the worker, and so the process
      }
      Job = nullptr;  // the job's captures go before its caller hears that it ended
      // Offered for the next job before the end is told, so that a job started right after the
      // join finds this thread idle.
      bool Keep = false;
      {
        std::lock_guard<std::mutex> G(FLock);
        if (static_cast<int>(FIdle.size()) < TKeptThread::kKeptIdle) {
          FIdle.push_back(W);
          Keep = true;
        }
      }
      {
        std::lock_guard<std::mutex> G(State->Lock);
        State->Finished = true;
      }
      State->Done.notify_all();
      if (!Keep) {
        delete W;
        return;
      }
    }
  }

  std::mutex FLock;
  std::vector<TWorker*> FIdle;
};

}  // namespace

TKeptThread::TKeptThread(std::function<void()> Job) {
  auto State = std::make_shared<TState>();
  TPool::Get().Start(std::move(Job), State);
  FState = std::move(State);
}

TKeptThread::~TKeptThread() {
  if (joinable()) join();
}

TKeptThread::TKeptThread(TKeptThread&& Other) noexcept : FState(std::move(Other.FState)) {}

TKeptThread& TKeptThread::operator=(TKeptThread&& Other) noexcept {
  if (this != &Other) {
    if (joinable()) join();
    FState = std::move(Other.FState);
  }
  return *this;
}

void TKeptThread::join() {
  if (!FState) return;
  {
    std::unique_lock<std::mutex> G(FState->Lock);
    FState->Done.wait(G, [&] { return FState->Finished; });
  }
  FState.reset();
}

int TKeptThread::ThreadsMade() { return GThreadsMade.load(); }
