#include "foundation/common/StartupPhases.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct TStep {
  long long Counter;
  const wchar_t* Name;
};

struct TLog {
  bool On = false;
  std::wstring File;
  long long Frequency = 1;
  long long Created = 0;  // the performance counter at the process's creation (estimated)
  std::vector<TStep> Steps;
};

long long Counter() {
  LARGE_INTEGER C;
  QueryPerformanceCounter(&C);
  return C.QuadPart;
}

TLog& Log() {
  static TLog* L = [] {
    auto* L = new TLog();
    wchar_t Buf[MAX_PATH];
    DWORD N = GetEnvironmentVariableW(L"QZ_STARTUP_PHASES", Buf, MAX_PATH);
    if (N == 0 || N >= MAX_PATH) return L;
    L->On = true;
    L->File.assign(Buf, N);
    LARGE_INTEGER F;
    QueryPerformanceFrequency(&F);
    L->Frequency = F.QuadPart;
    // The creation time is a wall-clock time: the counter at creation is now's counter less the
    // wall-clock time gone since then.
    FILETIME Creation, Exit, Kernel, User, Now;
    long long C = Counter();
    GetSystemTimePreciseAsFileTime(&Now);
    L->Created = C;
    if (GetProcessTimes(GetCurrentProcess(), &Creation, &Exit, &Kernel, &User)) {
      auto Ticks = [](const FILETIME& T) {
        return static_cast<long long>((static_cast<unsigned long long>(T.dwHighDateTime) << 32) | T.dwLowDateTime);
      };
      long long Gone100ns = Ticks(Now) - Ticks(Creation);
      if (Gone100ns > 0) L->Created = C - Gone100ns * L->Frequency / 10000000;
    }
    return L;
  }();
  return *L;
}

// Noted before the other static objects of the program are made (the lowest priority number runs
// first): the time from here to the process entry is the program's own static set-up.
struct TFirstStep {
  TFirstStep() { StartupPhase(L"static set-up begins (process created, DLLs loaded)"); }
};
__attribute__((init_priority(101))) TFirstStep FirstStep;

}  // namespace

bool StartupPhasesOn() { return Log().On; }

void StartupPhase(const wchar_t* Step) {
  TLog& L = Log();
  if (L.On) L.Steps.push_back({Counter(), Step});
}

void StartupPhasesEnd() {
  TLog& L = Log();
  if (!L.On) return;
  L.On = false;
  FILE* F = _wfopen(L.File.c_str(), L"a");
  if (!F) return;
  long long Previous = L.Created;
  auto Ms = [&L](long long Ticks) { return static_cast<double>(Ticks) * 1000.0 / static_cast<double>(L.Frequency); };
  for (const TStep& S : L.Steps) {
    std::fprintf(F, "%9.1f\t%8.1f\t%ls\n", Ms(S.Counter - L.Created), Ms(S.Counter - Previous), S.Name);
    Previous = S.Counter;
  }
  // The modules loaded by then, in load order.
  HMODULE Modules[1024];
  DWORD Bytes = 0;
  if (EnumProcessModules(GetCurrentProcess(), Modules, sizeof(Modules), &Bytes)) {
    DWORD N = std::min<DWORD>(Bytes / sizeof(HMODULE), 1024);
    std::fprintf(F, "modules loaded: %lu\n", static_cast<unsigned long>(N));
    for (DWORD i = 0; i < N; ++i) {
      wchar_t Name[MAX_PATH];
      if (GetModuleBaseNameW(GetCurrentProcess(), Modules[i], Name, MAX_PATH)) std::fprintf(F, " %ls", Name);
    }
    std::fprintf(F, "\n");
  }
  std::fprintf(F, "\n");
  std::fclose(F);
  L.Steps.clear();
}
