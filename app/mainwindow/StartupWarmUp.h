#pragma once
// TStartupWarmUp: work of the main window's start that needs no window, done on a thread of its
// own while the main thread builds the windows.
//
// The shell sets up its system image list on first use and extracts each icon the first time it
// is asked for: under Wine the set-up and the Desktop's icon cost about 100 ms, which the first
// pane's crumb bar and drive bar would otherwise wait for, and the Computer folder's icon and the
// generic folder icon about 25 ms each, which the crumb bars of the panes' first folders would.
// The shell keeps one image list and one icon cache per process and guards both for use from any
// thread: what is looked up here serves every later look-up on the main thread, and a main thread
// that asks while the thread is extracting waits for it (it never gets a second list). Only
// indexes are asked here: no icon, no window and no shell object is handed from this thread to
// another.
//
// The thread works in two steps: the image list and the Desktop's icon at once, the folder icons
// once the main thread lets it go on (GoOn), when the window's parts are built and its start
// folders come next: the second step then neither holds the icon cache while the panes' bars ask
// for the Desktop's icon nor slows the making of the bars (beside it they took 20-25 ms longer).
//
//   TStartupWarmUp WarmUp;   // starts the thread
//   ... build the window's parts ...
//   WarmUp.GoOn();           // or TStartupWarmUp::Running()->GoOn()
//   ... the rest ...
//   WarmUp.Wait();           // or leave the scope: the thread is always let go on and joined
#include <windows.h>

#include <thread>

class TStartupWarmUp {
 public:
  TStartupWarmUp();
  ~TStartupWarmUp();
  TStartupWarmUp(const TStartupWarmUp&) = delete;
  TStartupWarmUp& operator=(const TStartupWarmUp&) = delete;

  // Lets the thread go on to its second step (at once when it gets there).
  void GoOn();
  // Lets the thread go on and waits until it has ended (at once when it has).
  void Wait();

  // The warm-up of this process running now, if any (main thread only).
  static TStartupWarmUp* Running();

  // The look-ups themselves, both steps, on the calling thread (the thread's whole work, also for
  // tests).
  static void WarmShellIcons();

 private:
  HANDLE FGoOn;
  std::thread FThread;
};
