// The kept threads of the listing's jobs (the directory's reader, the sort made while listing):
// a job runs at once on a thread of its own, join returns only after it (and its captures) ended,
// jobs one after another reuse one thread, jobs at the same time each get a thread, a job still
// running when its holder goes is waited for, and a job that throws leaves its thread usable.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "models/list/KeptThread.h"

namespace {

// Counts down to zero; Wait returns whether it got there within a generous bound.
class TLatch {
 public:
  explicit TLatch(int N) : FLeft(N) {}
  void CountDown() {
    {
      std::lock_guard<std::mutex> G(FLock);
      --FLeft;
    }
    FChanged.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> G(FLock);
    return FChanged.wait_for(G, std::chrono::seconds(60), [&] { return FLeft <= 0; });
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int FLeft;
};

}  // namespace

TEST(KeptThread, JoinWaitsForTheJobAndItsCaptures) {
  // The job runs elsewhere and is held until the test lets it go: join must not return before.
  TLatch Go(1);
  auto Capture = std::make_shared<int>(7);
  std::weak_ptr<int> Seen = Capture;
  DWORD JobThread = 0;
  bool Ended = false;
  TKeptThread T([&, C = std::move(Capture)] {
    JobThread = GetCurrentThreadId();
    Go.Wait();
    Ended = *C == 7;
  });
  EXPECT_TRUE(T.joinable());
  Go.CountDown();
  T.join();
  EXPECT_FALSE(T.joinable());
  EXPECT_TRUE(Ended);
  EXPECT_TRUE(Seen.expired());  // the captures went before join returned
  EXPECT_NE(JobThread, 0u);
  EXPECT_NE(JobThread, GetCurrentThreadId());
  T.join();  // a second join does nothing
}

TEST(KeptThread, JobsInTurnReuseAThreadAndJobsAtOnceEachGetOne) {
  // One after another: after the first, no thread is made.
  {
    TKeptThread([] {}).join();
  }
  const int Before = TKeptThread::ThreadsMade();
  for (int i = 0; i < 50; ++i) {
    int Ran = 0;
    TKeptThread T([&] { ++Ran; });
    T.join();
    ASSERT_EQ(Ran, 1);
  }
  EXPECT_EQ(TKeptThread::ThreadsMade(), Before);
  // At once, more than are kept idle: each waits until all have started, which only threads of
  // their own can do.
  constexpr int N = TKeptThread::kKeptIdle + 3;
  TLatch AllStarted(N);
  std::vector<TKeptThread> Jobs;
  std::vector<char> Met(N, 0);
  for (int i = 0; i < N; ++i)
    Jobs.emplace_back([&, i] {
      AllStarted.CountDown();
      Met[static_cast<size_t>(i)] = AllStarted.Wait() ? 1 : 0;
    });
  for (TKeptThread& J : Jobs) J.join();
  for (int i = 0; i < N; ++i) EXPECT_EQ(Met[static_cast<size_t>(i)], 1) << i;
  // Those beyond the kept ones ended; the kept ones serve again.
  const int AfterBurst = TKeptThread::ThreadsMade();
  for (int i = 0; i < 10; ++i) TKeptThread([] {}).join();
  EXPECT_EQ(TKeptThread::ThreadsMade(), AfterBurst);
}

TEST(KeptThread, AHolderGoingAwayOrTakingAnotherJobWaitsAndAThrowingJobLeavesItsThread) {
  // Destroyed while its job runs: the job still ends before the destructor returns.
  bool Done = false;
  {
    TLatch Started(1);
    TKeptThread T([&] {
      Started.CountDown();
      Sleep(20);  // the holder is destroyed meanwhile (the result does not depend on how long)
      Done = true;
    });
    ASSERT_TRUE(Started.Wait());
  }
  EXPECT_TRUE(Done);
  // Given another job: the one it held has ended when the assignment returns (the second job
  // lets the first one end).
  TLatch Go(1);
  bool FirstDone = false, SecondDone = false;
  TKeptThread T([&] {
    Go.Wait();
    FirstDone = true;
  });
  T = TKeptThread([&] {
    Go.CountDown();
    SecondDone = true;
  });
  EXPECT_TRUE(FirstDone);
  T.join();
  EXPECT_TRUE(SecondDone);
  // A job that throws: join returns and the next job runs.
  TKeptThread Throws([] { throw std::runtime_error("job failed"); });
  Throws.join();
  bool Ran = false;
  TKeptThread Next([&] { Ran = true; });
  Next.join();
  EXPECT_TRUE(Ran);
}
