#pragma once
// A program the viewer starts and embeds as a window (the PDF program, the audio visualiser):
// started into the viewer's job object, watched so that its end reaches the host window as a
// posted message, asked to close and ended when it does not. Its windows are found by process,
// and a window handle is only used while it still belongs to that process (handles are reused
// once a window is gone).
#include <windows.h>

#include <string>
#include <thread>

class THostedProcess {
 public:
  THostedProcess() = default;
  ~THostedProcess();
  THostedProcess(const THostedProcess&) = delete;
  THostedProcess& operator=(const THostedProcess&) = delete;

  // Starts the program. With a job the process is created so that it may leave the job the
  // viewer runs in, then put into Job. When it ends, EndedMsg is posted to Notify (wParam: the
  // process id). False when it could not be started.
  bool Start(const std::wstring& CommandLine, HANDLE Job, WORD ShowCmd, HWND Notify, UINT EndedMsg);
  bool Started() const { return FProcess != nullptr; }
  bool Running() const;
  DWORD ProcessId() const { return FProcessId; }
  DWORD MainThreadId() const { return FThreadId; }
  // The first top-level window of the process without a parent (not its input-method window), or
  // null.
  HWND FindTopLevelWindow() const;
  // True while Wnd is a window of this process.
  bool OwnsWindow(HWND Wnd) const;
  // Asks the program to end (WM_CLOSE to its top-level windows, WM_QUIT to their threads and to its
  // main thread) and ends it when it is still running after WaitMs.
  void AskToEnd(DWORD WaitMs);
  // Posts Msg to Notify (wParam: the process id) once the program waits for input with nothing
  // left to do, or has ended: a program that shows a window as it starts has shown it by then,
  // however long its start took.
  void WatchInputIdle(HWND Notify, UINT Msg);
  // Stops watching and lets go of the process (it runs on if it still runs).
  void Release();

 private:
  HANDLE FProcess = nullptr;
  HANDLE FWait = nullptr;
  DWORD FProcessId = 0;
  DWORD FThreadId = 0;
  void* FEndedNote = nullptr;  // what the wait's callback posts
  std::thread FIdleWatch;
};

// How long a hosted program is given to end when asked before it is ended.
extern DWORD HostedProcessCloseWaitMs;
