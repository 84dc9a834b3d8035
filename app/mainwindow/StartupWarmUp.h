#pragma once
// TStartupWarmUp: work of the main window's start that needs no window, done on a thread of its
// own while the main thread builds the windows.
//
// The shell sets up its system image list on first use and extracts each icon the first time it
// is asked for: under Wine the set-up and the Desktop's icon cost about 100 ms, which the first
// pane's crumb bar and drive bar would otherwise wait for. The shell keeps one image list and one
// icon cache per process and guards both for use from any thread: what is looked up here serves
// every later look-up on the main thread, and a main thread that asks while the set-up is still
// running waits for it (it never gets a second list). Only indexes are asked here: no icon, no
// window and no shell object is handed from this thread to another.
//
//   TStartupWarmUp WarmUp;   // starts the thread
//   ... build the windows ...
//   WarmUp.Wait();           // or leave the scope: the thread is always joined
#include <thread>

class TStartupWarmUp {
 public:
  TStartupWarmUp();
  ~TStartupWarmUp();
  TStartupWarmUp(const TStartupWarmUp&) = delete;
  TStartupWarmUp& operator=(const TStartupWarmUp&) = delete;

  // Waits until the thread has ended (at once when it has).
  void Wait();

  // The look-ups themselves, on the calling thread (the thread's whole work, also for tests).
  static void WarmShellIcons();

 private:
  std::thread FThread;
};
