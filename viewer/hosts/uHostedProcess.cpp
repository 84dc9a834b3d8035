#include "viewer/hosts/uHostedProcess.h"

#include <vector>

DWORD HostedProcessCloseWaitMs = 3000;

namespace {

struct TWindowSearch {
  DWORD ProcessId;
  std::vector<HWND> Found;
};

BOOL CALLBACK CollectWindow(HWND Wnd, LPARAM Param) {
  auto* S = reinterpret_cast<TWindowSearch*>(Param);
  DWORD Pid = 0;
  GetWindowThreadProcessId(Wnd, &Pid);
  if (Pid == S->ProcessId) S->Found.push_back(Wnd);
  return TRUE;
}

std::vector<HWND> TopLevelWindowsOf(DWORD ProcessId) {
  TWindowSearch S{ProcessId, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&S));
  return S.Found;
}

struct TEndedNote {
  HWND Notify;
  UINT Msg;
  DWORD ProcessId;
};

void CALLBACK ProcessEnded(void* Param, BOOLEAN) {
  auto* N = static_cast<TEndedNote*>(Param);
  PostMessageW(N->Notify, N->Msg, N->ProcessId, 0);
}

}  // namespace

THostedProcess::~THostedProcess() { Release(); }

bool THostedProcess::Start(const std::wstring& CommandLine, HANDLE Job, WORD ShowCmd, HWND Notify, UINT EndedMsg) {
  Release();
  STARTUPINFOW SI{};
  SI.cb = sizeof SI;
  SI.dwFlags = STARTF_USESHOWWINDOW;
  SI.wShowWindow = ShowCmd;
  PROCESS_INFORMATION PI{};
  std::wstring Cmd = CommandLine;
  BOOL Ok = CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, Job ? CREATE_BREAKAWAY_FROM_JOB : 0, nullptr,
                           nullptr, &SI, &PI);
  // A job of our own parent that allows no breakaway: started inside it, the program still ends
  // with the viewer.
  if (!Ok && Job && GetLastError() == ERROR_ACCESS_DENIED) {
    Cmd = CommandLine;
    Ok = CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &SI, &PI);
  }
  if (!Ok) return false;
  CloseHandle(PI.hThread);
  FProcess = PI.hProcess;
  FProcessId = PI.dwProcessId;
  FThreadId = PI.dwThreadId;
  if (Job) AssignProcessToJobObject(Job, FProcess);
  if (Notify) {
    // The note lives as long as the wait; Release frees it after the wait is gone.
    auto* Note = new TEndedNote{Notify, EndedMsg, FProcessId};
    if (RegisterWaitForSingleObject(&FWait, FProcess, ProcessEnded, Note, INFINITE, WT_EXECUTEONLYONCE)) {
      FEndedNote = Note;
    } else {
      delete Note;
      FWait = nullptr;
    }
  }
  return true;
}

bool THostedProcess::Running() const { return FProcess && WaitForSingleObject(FProcess, 0) == WAIT_TIMEOUT; }

HWND THostedProcess::FindTopLevelWindow() const {
  if (!FProcess) return nullptr;
  for (HWND W : TopLevelWindowsOf(FProcessId)) {
    // The system gives every thread that makes a window a hidden input-method window of its own,
    // top-level and without owner while the program's first window is still being made: on top of
    // the z-order then, it would be taken for the program's window.
    wchar_t Class[8] = {};
    GetClassNameW(W, Class, 8);
    if (!GetParent(W) && lstrcmpiW(Class, L"IME") != 0) return W;
  }
  return nullptr;
}

bool THostedProcess::OwnsWindow(HWND Wnd) const {
  if (!FProcess || !Wnd || !IsWindow(Wnd)) return false;
  DWORD Pid = 0;
  GetWindowThreadProcessId(Wnd, &Pid);
  return Pid == FProcessId;
}

void THostedProcess::AskToEnd(DWORD WaitMs) {
  if (!Running()) return;
  for (HWND W : TopLevelWindowsOf(FProcessId)) {
    PostMessageW(W, WM_CLOSE, 0, 0);
    PostThreadMessageW(GetWindowThreadProcessId(W, nullptr), WM_QUIT, 0, 0);
  }
  PostThreadMessageW(FThreadId, WM_QUIT, 0, 0);
  if (WaitForSingleObject(FProcess, WaitMs) != WAIT_OBJECT_0) {
    TerminateProcess(FProcess, 1);
    WaitForSingleObject(FProcess, WaitMs);
  }
}

void THostedProcess::WatchInputIdle(HWND Notify, UINT Msg) {
  HANDLE Process = nullptr;
  if (!FProcess || FIdleWatch.joinable() ||
      !DuplicateHandle(GetCurrentProcess(), FProcess, GetCurrentProcess(), &Process, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return;
  const DWORD Pid = FProcessId;
  FIdleWatch = std::thread([Process, Notify, Msg, Pid] {
    // Returns when the program is idle or when it has ended, whichever comes first.
    WaitForInputIdle(Process, INFINITE);
    CloseHandle(Process);
    PostMessageW(Notify, Msg, Pid, 0);
  });
}

void THostedProcess::Release() {
  if (FIdleWatch.joinable()) {
    // A program let go while still starting is not waited for: the note names its process, and
    // the host ignores a note about a process it no longer runs.
    if (Running())
      FIdleWatch.detach();
    else
      FIdleWatch.join();
  }
  if (FWait) {
    UnregisterWaitEx(FWait, INVALID_HANDLE_VALUE);  // returns once no callback runs
    FWait = nullptr;
  }
  delete static_cast<TEndedNote*>(FEndedNote);
  FEndedNote = nullptr;
  if (FProcess) CloseHandle(FProcess);
  FProcess = nullptr;
  FProcessId = FThreadId = 0;
}
