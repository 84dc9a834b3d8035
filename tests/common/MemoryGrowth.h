#pragma once
// How much memory a piece of work takes: the highest private usage and working set of the process
// while it runs, above what they were before, sampled on a thread of its own (a peak counter
// of the process would keep an earlier test's peak). Tests of hostile inputs print it and keep
// it under a bound.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace qztest {

class MemoryGrowth {
 public:
  MemoryGrowth() : FBase(Now()) {
    FPeak = FBase;
    FSampler = std::thread([this] {
      while (!FDone.load()) {
        FPeak = std::max(FPeak.load(), Now());
        Sleep(1);
      }
    });
  }
  ~MemoryGrowth() { Stop(); }
  MemoryGrowth(const MemoryGrowth&) = delete;
  MemoryGrowth& operator=(const MemoryGrowth&) = delete;

  // The growth in bytes up to now (the sampling ends with the first call), printed with What.
  std::uint64_t Stop(const char* What = nullptr) {
    if (FSampler.joinable()) {
      FDone = true;
      FSampler.join();
      FPeak = std::max(FPeak.load(), Now());
    }
    const std::uint64_t Growth = FPeak.load() > FBase ? FPeak.load() - FBase : 0;
    if (What) std::printf("memory growth of %s: %.1f MB\n", What, static_cast<double>(Growth) / (1 << 20));
    return Growth;
  }

 private:
  static std::uint64_t Now() {
    PROCESS_MEMORY_COUNTERS_EX C{};
    C.cb = sizeof(C);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&C), sizeof(C))) return 0;
    return std::max<std::uint64_t>(C.PrivateUsage, C.WorkingSetSize);
  }
  std::uint64_t FBase;
  std::atomic<std::uint64_t> FPeak{0};
  std::atomic<bool> FDone{false};
  std::thread FSampler;
};

}  // namespace qztest
