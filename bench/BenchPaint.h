#pragma once
// When a window first finished painting what a benchmark waits for: the window is subclassed
// and, once armed, each WM_PAINT it handles is checked against the benchmark's condition; the
// end of the first one that meets it is kept. One window per process.
#include <windows.h>

#include <functional>

#include "bench/BenchClock.h"
#include "bench/BenchFolder.h"

namespace qzbench {

// Handles window messages until Done holds (true) or TimeoutMs pass (false).
inline bool PumpUntil(const std::function<bool()>& Done, double TimeoutMs = 60000) {
  const double End = NowMs() + TimeoutMs;
  while (!Done()) {
    if (NowMs() > End) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    PumpAll();
  }
  return true;
}

class TFirstPaint {
 public:
  explicit TFirstPaint(HWND Window) : FWindow(Window) {
    Self() = this;
    FOld = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  ~TFirstPaint() {
    SetWindowLongPtrW(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FOld));
    Self() = nullptr;
  }
  TFirstPaint(const TFirstPaint&) = delete;
  TFirstPaint& operator=(const TFirstPaint&) = delete;

  // From now on, the first paint after which Done() holds is noted.
  void Arm(std::function<bool()> Done) {
    FDone = std::move(Done);
    FAt = 0;
  }
  // The end of that paint (NowMs), 0 when none met the condition since Arm.
  double At() const { return FAt; }

 private:
  static TFirstPaint*& Self() {
    static TFirstPaint* S = nullptr;
    return S;
  }
  static LRESULT CALLBACK Proc(HWND H, UINT Msg, WPARAM W, LPARAM L) {
    TFirstPaint* S = Self();
    const LRESULT R = CallWindowProcW(S->FOld, H, Msg, W, L);
    if (Msg == WM_PAINT && S->FAt == 0 && S->FDone && S->FDone()) S->FAt = NowMs();
    return R;
  }
  HWND FWindow;
  WNDPROC FOld = nullptr;
  std::function<bool()> FDone;
  double FAt = 0;
};

}  // namespace qzbench
