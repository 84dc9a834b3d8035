#pragma once
// The benchmarks' clock: milliseconds from the performance counter, comparable within one process.
#include <windows.h>

namespace qzbench {

inline double NowMs() {
  LARGE_INTEGER F, C;
  QueryPerformanceFrequency(&F);
  QueryPerformanceCounter(&C);
  return static_cast<double>(C.QuadPart) * 1000.0 / static_cast<double>(F.QuadPart);
}

}  // namespace qzbench
