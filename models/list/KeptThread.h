#pragma once
// TKeptThread: a job run on a thread of its own, like std::thread, where the thread is kept
// after the job and reused by the next one. A listing starts two such jobs for every big folder
// (the directory's reader and the sort made while listing); under Wine making a thread costs
// 0.5 to 1.5 ms on the thread that makes it (every loaded DLL is told of the new thread), which
// is a fair part of what those jobs save, and ending one costs as much again.
//
//   TKeptThread T([&] { ... });    // runs at once, on an idle kept thread or a new one
//   ...
//   T.join();                       // returns once the job has returned
//
// A job still running when its TKeptThread is destroyed is waited for (std::thread would end
// the program). A few idle threads are kept; they wait on a condition and cost nothing but
// their stacks. Jobs must not throw (what escapes is dropped).
#include <functional>
#include <memory>

class TKeptThread {
 public:
  // Idle threads kept at most; a thread that ends a job with this many idle ones ends too.
  static constexpr int kKeptIdle = 4;

  TKeptThread() = default;
  // Throws std::system_error when no thread can be had, as std::thread does.
  explicit TKeptThread(std::function<void()> Job);
  ~TKeptThread();
  TKeptThread(TKeptThread&& Other) noexcept;
  // Waits for the job this one holds, if any, before taking Other's.
  TKeptThread& operator=(TKeptThread&& Other) noexcept;
  TKeptThread(const TKeptThread&) = delete;
  TKeptThread& operator=(const TKeptThread&) = delete;

  // A job was started and not joined yet.
  bool joinable() const { return FState != nullptr; }
  // Waits until the job has returned (its captures destroyed) and releases it.
  void join();

  // Threads made since the process started (for tests).
  static int ThreadsMade();

  struct TState;

 private:
  std::shared_ptr<TState> FState;
};
