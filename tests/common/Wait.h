#pragma once
// Waiting in tests: on a condition, never on the clock. The bound only ends a wait that has
// already failed; it is long, so that a loaded machine (the suite beside compiles, on two cores)
// never fails a test that passes alone, and a passing run never reaches it.
#include <windows.h>

namespace qztest {

inline constexpr DWORD kPatienceMs = 60000;

// Calls Step (pumping messages, or a short pause) until Done() holds or LimitMs have passed;
// returns Done()'s last value.
template <class DoneFn, class StepFn>
bool WaitUntil(DoneFn Done, StepFn Step, DWORD LimitMs = kPatienceMs) {
  const ULONGLONG End = GetTickCount64() + LimitMs;
  while (!Done()) {
    if (GetTickCount64() > End) return Done();
    Step();
  }
  return true;
}

template <class DoneFn>
bool WaitUntil(DoneFn Done, DWORD LimitMs = kPatienceMs) {
  return WaitUntil(
      Done, [] { Sleep(5); }, LimitMs);
}

}  // namespace qztest
