// Start-up of the program beside Wine's notepad.exe and beside the floor (this program started
// with "floor": the least program that lists both folders in one window, floor_startup.cpp), each
// started as a new process from here.
// Ours: from CreateProcess until the main window is shown with both panes listed (the left one
// on the folder given, the right one on the Computer folder): each pane's status bar then names
// its item count. Notepad: from CreateProcess until its window is shown. Each then until its
// window's thread answers a message: the window is painted (showing paints it before the thread
// reads its queue again). The floor is timed as ours is (both
// lists named in their status lines). Then the working set of each. Prints one line per pass:
//   pass <n> ours <ms> <working set KiB> notepad <ms> <working set KiB> floor <ms> <working set KiB>
// Usage: bench_startup <Quazelbrook.exe> <scratch folder> <folder of the left pane> <expected count> <passes>
//        bench_startup floor <folder of the left pane>
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "bench/BenchClock.h"
#include "bench/startup/floor_startup.h"

namespace {

struct TFind {
  DWORD Pid;
  const wchar_t* ClassPrefix;
  HWND Found;
};

HWND VisibleWindowOf(DWORD Pid, const wchar_t* ClassPrefix) {
  TFind F{Pid, ClassPrefix, nullptr};
  EnumWindows(
      [](HWND W, LPARAM L) -> BOOL {
        auto* F = reinterpret_cast<TFind*>(L);
        DWORD P = 0;
        GetWindowThreadProcessId(W, &P);
        wchar_t C[128] = {};
        GetClassNameW(W, C, 128);
        if (P == F->Pid && IsWindowVisible(W) && std::wstring(C).rfind(F->ClassPrefix, 0) == 0) {
          F->Found = W;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&F));
  return F.Found;
}

struct TPanes {
  int Listed = 0;          // status bars that name an item count
  bool BigFolder = false;  // one of them names the expected count
  const std::wstring* Count;
};

// Both panes listed: two visible status texts " items (", one with the big folder's count.
bool PanesListed(HWND Main, const std::wstring& Count) {
  TPanes P;
  P.Count = &Count;
  EnumChildWindows(
      Main,
      [](HWND W, LPARAM L) -> BOOL {
        auto* P = reinterpret_cast<TPanes*>(L);
        if (!IsWindowVisible(W)) return TRUE;
        wchar_t T[256] = {};
        GetWindowTextW(W, T, 256);
        std::wstring S(T);
        if (S.find(L" items (") == std::wstring::npos) return TRUE;
        ++P->Listed;
        if (S.rfind(*P->Count, 0) == 0) P->BigFolder = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&P));
  return P.Listed >= 2 && P.BigFolder;
}

SIZE_T WorkingSetKiB(HANDLE Process) {
  PROCESS_MEMORY_COUNTERS C{};
  C.cb = sizeof(C);
  return GetProcessMemoryInfo(Process, &C, sizeof(C)) ? C.WorkingSetSize / 1024 : 0;
}

// Starts Cmd, waits until Ready(pid) gives a window; the time in ms and the working set then.
template <class ReadyFn>
bool TimeStart(std::wstring Cmd, ReadyFn Ready, double& Ms, SIZE_T& KiB, HWND& Window, PROCESS_INFORMATION& PI) {
  STARTUPINFOW SI{};
  SI.cb = sizeof(SI);
  double T0 = qzbench::NowMs();
  if (!CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &SI, &PI)) return false;
  const double Limit = T0 + 120000;
  Window = nullptr;
  while (!(Window = Ready(PI.dwProcessId))) {
    if (qzbench::NowMs() > Limit || WaitForSingleObject(PI.hProcess, 0) == WAIT_OBJECT_0) return false;
    Sleep(1);
  }
  DWORD_PTR Answer = 0;
  SendMessageTimeoutW(Window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &Answer);
  Ms = qzbench::NowMs() - T0;
  KiB = WorkingSetKiB(PI.hProcess);
  return true;
}

void EndProcess(PROCESS_INFORMATION& PI, HWND Window) {
  if (Window) PostMessageW(Window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(PI.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(PI.hProcess, 1);
  CloseHandle(PI.hProcess);
  CloseHandle(PI.hThread);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc == 3 && std::wstring(argv[1]) == L"floor") return RunStartupFloor(argv[2]);
  if (argc < 6) {
    std::fprintf(stderr, "usage: bench_startup <Quazelbrook.exe> <scratch> <folder> <count> <passes>\n");
    return 2;
  }
  // A portable copy, so that the settings of the runs stay in the scratch folder.
  std::wstring Scratch = argv[2];
  std::wstring Exe = Scratch + L"\\Quazelbrook.exe";
  CreateDirectoryW((Scratch + L"\\Ini").c_str(), nullptr);
  CopyFileW(argv[1], Exe.c_str(), FALSE);
  HANDLE H =
      CreateFileW((Scratch + L"\\Ini\\Portable.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(H);
  std::wstring Folder = argv[3], Count = argv[4];
  int Passes = _wtoi(argv[5]);
  wchar_t Sys[MAX_PATH], Self[MAX_PATH];
  GetSystemDirectoryW(Sys, MAX_PATH);
  GetModuleFileNameW(nullptr, Self, MAX_PATH);
  // One start, timed until Ready gives its window, then ended.
  auto Run = [](const std::wstring& Cmd, auto Ready, double& Ms, SIZE_T& KiB) {
    HWND W = nullptr;
    PROCESS_INFORMATION PI{};
    const bool Ok = TimeStart(Cmd, Ready, Ms, KiB, W, PI);
    if (PI.hProcess) EndProcess(PI, W);
    return Ok;
  };
  // Ready once a window of this class shows both lists with their counts.
  auto Listed = [&Count](const wchar_t* ClassPrefix) {
    return [&Count, ClassPrefix](DWORD Pid) -> HWND {
      HWND M = VisibleWindowOf(Pid, ClassPrefix);
      return M && PanesListed(M, Count) ? M : nullptr;
    };
  };
  for (int Pass = 0; Pass < Passes; ++Pass) {
    double OurMs = 0, PadMs = 0, FloorMs = 0;
    SIZE_T OurKiB = 0, PadKiB = 0, FloorKiB = 0;
    if (!Run(L"\"" + Exe + L"\" -QZLeft \"" + Folder + L"\"", Listed(L"Quazelbrook."), OurMs, OurKiB)) {
      std::fprintf(stderr, "pass %d: the program did not show both panes listed\n", Pass);
      return 1;
    }
    if (!Run(
            std::wstring(L"\"") + Sys + L"\\notepad.exe\"", [](DWORD Pid) { return VisibleWindowOf(Pid, L"Notepad"); },
            PadMs, PadKiB)) {
      std::fprintf(stderr, "pass %d: notepad did not show its window\n", Pass);
      return 1;
    }
    if (!Run(std::wstring(L"\"") + Self + L"\" floor \"" + Folder + L"\"", Listed(L"QZStartupFloor"), FloorMs,
             FloorKiB)) {
      std::fprintf(stderr, "pass %d: the floor did not show both lists\n", Pass);
      return 1;
    }
    std::printf("pass %d ours %.1f %zu notepad %.1f %zu floor %.1f %zu\n", Pass, OurMs, static_cast<size_t>(OurKiB),
                PadMs, static_cast<size_t>(PadKiB), FloorMs, static_cast<size_t>(FloorKiB));
    std::fflush(stdout);
  }
  return 0;
}
