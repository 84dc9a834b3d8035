// Threads, the main-thread dispatcher and the locks. No windows are shown: the dispatcher's
// window is message-only, and the tests pump messages the way the application loop does.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SyncObjs.h"
#include "common/Wait.h"

namespace {

// Pumps the main thread's messages until Done() (false when it never comes).
template <class F>
bool PumpUntil(F Done) {
  return qztest::WaitUntil(Done, [] {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  });
}

class TLambdaThread : public TThread {
 public:
  explicit TLambdaThread(std::function<void(TLambdaThread&)> Body) : FBody(std::move(Body)) {}
  ~TLambdaThread() override {
    Terminate();
    if (Started() && !FreeOnTerminate) WaitFor();
  }
  using TThread::Queue;
  using TThread::Synchronize;

 protected:
  void Execute() override { FBody(*this); }

 private:
  std::function<void(TLambdaThread&)> FBody;
};

TEST(Thread, SynchronizeAndQueueRunOnTheMainThreadInOrder) {
  ASSERT_TRUE(TThread::IsMainThread());
  ASSERT_NE(TThread::DispatcherWindow(), nullptr);
  const DWORD mainId = GetCurrentThreadId();
  std::vector<int> order;  // touched on the main thread only
  std::vector<DWORD> ranOn;
  std::atomic<bool> workerDone{false};
  TLambdaThread t([&](TLambdaThread& self) {
    for (int i = 0; i < 5; ++i) {
      self.Queue([&, i] {
        order.push_back(i);
        ranOn.push_back(GetCurrentThreadId());
      });
    }
    // A synchronous call comes after the queued ones and returns only once it has run.
    int seen = -1;
    self.Synchronize([&] {
      seen = static_cast<int>(order.size());
      ranOn.push_back(GetCurrentThreadId());
    });
    EXPECT_EQ(seen, 5);
    workerDone = true;
  });
  t.Start();
  ASSERT_TRUE(PumpUntil([&] { return workerDone.load(); }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  for (DWORD id : ranOn) EXPECT_EQ(id, mainId);
  EXPECT_EQ(ranOn.size(), 6u);
}

TEST(Thread, OnTheMainThreadQueueRunsAtOnceAndForceQueueDefers) {
  std::vector<int> order;
  TThread::Queue(nullptr, [&] { order.push_back(1); });
  TThread::ForceQueue(nullptr, [&] { order.push_back(3); });
  order.push_back(2);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  TThread::CheckSynchronize(0);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Thread, SynchronizeReraisesInTheWorker) {
  std::wstring caught;
  TLambdaThread t([&](TLambdaThread& self) {
    try {
      self.Synchronize([] { throw EConvertError(L"bad value"); });
    } catch (const EConvertError& e) {
      caught = e.Message();
    }
  });
  t.Start();
  t.WaitFor();  // WaitFor on the main thread runs the synchronized call itself
  EXPECT_EQ(caught, L"bad value");
}

TEST(Thread, WaitForOnTheMainThreadDoesNotDeadlockAndReturnsTheValue) {
  int calls = 0;
  TLambdaThread t([&](TLambdaThread& self) {
    for (int i = 0; i < 50; ++i) self.Synchronize([&] { ++calls; });
    self.ReturnValue = 42;
  });
  t.Start();
  EXPECT_EQ(t.WaitFor(), 42u);
  EXPECT_EQ(calls, 50);
  EXPECT_TRUE(t.Finished());
}

TEST(Thread, TerminateFreeOnTerminateAndOnTerminate) {
  std::atomic<bool> stopped{false};
  DWORD onTerminateThread = 0;
  bool freed = false;
  struct TFlagThread : TThread {
    std::atomic<bool>* Stopped;
    bool* Freed;
    ~TFlagThread() override { *Freed = true; }
    void Execute() override {
      while (!Terminated()) Sleep(5);
      *Stopped = true;
    }
  };
  auto* t = new TFlagThread();
  t->Stopped = &stopped;
  t->Freed = &freed;
  t->FreeOnTerminate = true;
  t->OnTerminate = [&](TThread*) { onTerminateThread = GetCurrentThreadId(); };
  t->Start();
  EXPECT_THROW(t->WaitFor(), EThread);
  t->Terminate();
  ASSERT_TRUE(PumpUntil([&] { return freed; }));
  EXPECT_TRUE(stopped);
  EXPECT_EQ(onTerminateThread, GetCurrentThreadId());
}

TEST(Thread, DestroyingForgetsQueuedCallsAndUnstartedThreadsNeverRun) {
  bool ran = false;
  {
    TLambdaThread t([&](TLambdaThread& self) { self.Queue([&] { ran = true; }); });
    t.Start();
    WaitForSingleObject(t.Handle(), INFINITE);  // queued, not yet pumped
  }
  TThread::CheckSynchronize(0);
  EXPECT_FALSE(ran) << "a call queued by a destroyed thread ran";
  bool executed = false;
  {
    TLambdaThread never([&](TLambdaThread&) { executed = true; });
  }
  EXPECT_FALSE(executed);
  // Anonymous threads free themselves.
  std::atomic<int> v{0};
  TThread* a = TThread::CreateAnonymousThread([&] { v = 7; });
  a->Start();
  ASSERT_TRUE(PumpUntil([&] { return v.load() == 7; }));
}

TEST(Thread, ExceptionInExecuteIsKept) {
  TLambdaThread t([](TLambdaThread&) { throw EReadError(L"disk gone"); });
  t.Start();
  t.WaitFor();
  EXPECT_TRUE(t.HasFatalException());
  EXPECT_EQ(t.FatalExceptionMessage(), L"disk gone");
}

TEST(Thread, QueuedExceptionsGoToTheHandler) {
  std::wstring got;
  TThread::SetQueuedExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const Exception& ex) {
      got = ex.Message();
    }
  });
  std::atomic<bool> done{false};
  TLambdaThread t([&](TLambdaThread& self) {
    self.Queue([] { throw Exception(L"from a queued call"); });
    self.Queue([&] { done = true; });
  });
  t.Start();
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  EXPECT_EQ(got, L"from a queued call");
  TThread::SetQueuedExceptionHandler(nullptr);
}

TEST(Event, SignalAndTimeout) {
  TEvent manual(true, false);
  EXPECT_EQ(manual.WaitFor(10), wrTimeout);
  manual.SetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  manual.ResetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrTimeout);
  TEvent autoReset(false, true);
  EXPECT_EQ(autoReset.WaitFor(0), wrSignaled);
  EXPECT_EQ(autoReset.WaitFor(0), wrTimeout);
}

TEST(ReadWriteLock, ReentrantOnOneThread) {
  TMultiReadExclusiveWriteSynchronizer l;
  // Read inside read, read inside write, write inside write: none of them may block.
  l.BeginRead();
  l.BeginRead();
  l.EndRead();
  l.EndRead();
  EXPECT_TRUE(l.BeginWrite());
  l.BeginRead();
  l.BeginRead();
  EXPECT_TRUE(l.BeginWrite());
  l.EndWrite();
  l.EndRead();
  l.EndRead();
  l.EndWrite();
  // Write inside read (upgrade) with nobody else around keeps the data valid.
  l.BeginRead();
  EXPECT_TRUE(l.BeginWrite());
  l.BeginRead();
  l.EndRead();
  l.EndWrite();
  l.EndRead();
  // Everything released: another thread can write at once.
  std::atomic<bool> wrote{false};
  std::thread other([&] {
    l.BeginWrite();
    wrote = true;
    l.EndWrite();
  });
  other.join();
  EXPECT_TRUE(wrote);
}

TEST(ReadWriteLock, WritersExcludeEveryoneReadersShare) {
  TMultiReadExclusiveWriteSynchronizer l;
  std::atomic<int> readers{0}, writers{0};
  std::atomic<bool> violation{false};
  int data[2] = {0, 0};  // writers keep both equal; readers must never see them differ
  std::vector<std::thread> ts;
  for (int t = 0; t < 8; ++t) {
    ts.emplace_back([&, t] {
      for (int i = 0; i < 400; ++i) {
        if ((i + t) % 5 == 0) {
          l.BeginWrite();
          if (writers.fetch_add(1) != 0 || readers.load() != 0) violation = true;
          ++data[0];
          l.BeginRead();  // read inside write
          if (data[0] != data[1] + 1) violation = true;
          l.EndRead();
          ++data[1];
          writers.fetch_sub(1);
          l.EndWrite();
        } else {
          l.BeginRead();
          readers.fetch_add(1);
          if (writers.load() != 0) violation = true;
          l.BeginRead();  // read inside read, while writers may be queued
          if (data[0] != data[1]) violation = true;
          l.EndRead();
          readers.fetch_sub(1);
          l.EndRead();
        }
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_FALSE(violation);
  EXPECT_EQ(data[0], data[1]);
  EXPECT_EQ(data[0], 8 * 400 / 5);
  // Readers share: another thread reads while this one holds a read lock.
  l.BeginRead();
  std::atomic<bool> otherRead{false};
  std::thread reader([&] {
    l.BeginRead();
    otherRead = true;
    l.EndRead();
  });
  reader.join();
  l.EndRead();
  EXPECT_TRUE(otherRead);
}

TEST(ReadWriteLock, UpgradeReportsAnInterveningWriter) {
  TMultiReadExclusiveWriteSynchronizer l;
  TEvent otherWaiting(true, false);
  l.BeginRead();
  std::thread writer([&] {
    otherWaiting.SetEvent();
    l.BeginWrite();  // waits for our read lock
    l.EndWrite();
  });
  otherWaiting.WaitFor();
  ASSERT_TRUE(qztest::WaitUntil([&] { return l.WaitingWriters() == 1; }));  // the writer has queued up
  // Our upgrade gives the read lock up; the queued writer goes first.
  EXPECT_FALSE(l.BeginWrite());
  l.EndWrite();
  l.EndRead();
  writer.join();
}

}  // namespace
