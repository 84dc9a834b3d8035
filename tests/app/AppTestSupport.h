#pragma once
// Starting the program (or a host of its entry) as a second process: a copy of Quazelbrook.exe in
// a scratch folder in portable mode with settings of the test's choosing, and a run that pumps
// this thread's messages until the child ends (so that a window of the test can answer it), with
// the child's error output kept.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/Wait.h"

namespace apptest {

inline std::wstring RunTreeFile(const std::wstring& Name) {
  wchar_t Exe[MAX_PATH];
  DWORD N = GetModuleFileNameW(nullptr, Exe, MAX_PATH);
  std::wstring Dir(Exe, N);
  return Dir.substr(0, Dir.find_last_of(L'\\') + 1) + Name;
}

struct TChildRun {
  DWORD ExitCode = 0xFFFFFFFF;
  std::string ErrorOutput;
  bool Ended = false;
  bool ShowedMainWindow = false;  // its own main window came up (and was closed by the run)
};

// The top-level windows that Pick accepts.
inline std::vector<HWND> TopWindowsWhere(const std::function<bool(HWND)>& Pick) {
  struct Search {
    const std::function<bool(HWND)>* Pick;
    std::vector<HWND> Found;
  } S{&Pick, {}};
  EnumWindows(
      [](HWND W, LPARAM L) -> BOOL {
        auto* S = reinterpret_cast<Search*>(L);
        if ((*S->Pick)(W)) S->Found.push_back(W);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&S));
  return S.Found;
}

// The visible main window (class name "Quazelbrook." + version) of a process, or null.
inline HWND MainWindowOfProcess(DWORD Pid) {
  std::vector<HWND> Found = TopWindowsWhere([Pid](HWND W) {
    DWORD P = 0;
    GetWindowThreadProcessId(W, &P);
    wchar_t Class[64] = {};
    GetClassNameW(W, Class, 64);
    return P == Pid && IsWindowVisible(W) && std::wstring(Class).rfind(L"Quazelbrook.", 0) == 0;
  });
  return Found.empty() ? nullptr : Found.front();
}

// A child whose start Wine failed: said on the error output with the test's name, and added to
// the list of restarts that the end of a test run shows (QZ_BUILD: the build folder).
inline void NoteWineRestart(const std::wstring& Exe) {
  const testing::TestInfo* T = testing::UnitTest::GetInstance()->current_test_info();
  const std::string Test = T ? std::string(T->test_suite_name()) + "." + T->name() : std::string("(no test)");
  const std::string Name(Exe.begin() + static_cast<std::ptrdiff_t>(Exe.find_last_of(L'\\') + 1), Exe.end());
  std::fprintf(stderr, "wine-test: %s: Wine could not start %s (error 1359); started again\n", Test.c_str(),
               Name.c_str());
  if (const char* Build = std::getenv("QZ_BUILD"); Build && *Build == '/') {
    std::string Log = std::string("Z:") + Build + "/wine-test-restarts.log";
    for (char& C : Log)
      if (C == '/') C = '\\';
    if (FILE* F = std::fopen(Log.c_str(), "a")) {
      std::fprintf(F, "%s: %s could not be started by Wine (error 1359), started again\n", Test.c_str(), Name.c_str());
      std::fclose(F);
    }
  }
}

// Runs Exe with Args (the text after the quoted program path), its error output going to a file
// of Scratch; this thread's messages are handled while it runs. When the child shows its own main
// window, OnMainWindow (when given) sees it, and the window is then closed, unless CloseMainWindow
// is false (a child that ends by itself). A child still running after LimitMs is ended (Ended false).
inline TChildRun RunChild(const qztest::TempDir& Scratch, const std::wstring& Exe, const std::wstring& Args,
                          const std::function<void(HWND)>& OnMainWindow = nullptr, bool CloseMainWindow = true,
                          DWORD LimitMs = qztest::kPatienceMs) {
  static int Counter = 0;
  TChildRun R;
  std::wstring ErrFile = Scratch / (L"stderr" + std::to_wstring(++Counter) + L".txt");
  SECURITY_ATTRIBUTES SA{sizeof(SA), nullptr, TRUE};
  HANDLE Err = CreateFileW(ErrFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &SA, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW SI{};
  SI.cb = sizeof(SI);
  SI.dwFlags = STARTF_USESTDHANDLES;
  SI.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  SI.hStdOutput = Err;
  SI.hStdError = Err;
  PROCESS_INFORMATION PI{};
  std::wstring Cmd = L"\"" + Exe + L"\"" + (Args.empty() ? std::wstring() : L" " + Args);
  BOOL Started = CreateProcessW(Exe.c_str(), Cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &SI, &PI);
  if (!Started && GetLastError() == ERROR_INTERNAL_ERROR &&
      GetFileAttributesW(Exe.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // Wine's answer when the new process died in its own start-up, before any code of the
    // program ran (seen on a heavily loaded machine, about once in some hundred starts): the
    // same end as a test program that the runner starts again, and handled as it does: started
    // once more, said here and listed among the run's restarts.
    NoteWineRestart(Exe);
    Sleep(500);
    Cmd = L"\"" + Exe + L"\"" + (Args.empty() ? std::wstring() : L" " + Args);
    Started = CreateProcessW(Exe.c_str(), Cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &SI, &PI);
  }
  if (!Started) {
    const DWORD Error = GetLastError();
    CloseHandle(Err);
    R.ErrorOutput = "<CreateProcess failed: error " + std::to_string(Error) + ", program " +
                    (GetFileAttributesW(Exe.c_str()) == INVALID_FILE_ATTRIBUTES ? "missing" : "present") + ">";
    return R;
  }
  CloseHandle(Err);
  CloseHandle(PI.hThread);
  R.Ended = qztest::WaitUntil([&] { return WaitForSingleObject(PI.hProcess, 0) == WAIT_OBJECT_0; },
                              [&] {
                                if (HWND W = R.ShowedMainWindow ? nullptr : MainWindowOfProcess(PI.dwProcessId)) {
                                  R.ShowedMainWindow = true;
                                  if (OnMainWindow) OnMainWindow(W);
                                  if (CloseMainWindow) PostMessageW(W, WM_CLOSE, 0, 0);
                                }
                                MsgWaitForMultipleObjects(1, &PI.hProcess, FALSE, 100, QS_ALLINPUT);
                                MSG M;
                                while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
                                  TranslateMessage(&M);
                                  DispatchMessageW(&M);
                                }
                              },
                              LimitMs);
  if (!R.Ended) TerminateProcess(PI.hProcess, 99);
  WaitForSingleObject(PI.hProcess, INFINITE);
  GetExitCodeProcess(PI.hProcess, &R.ExitCode);
  CloseHandle(PI.hProcess);
  R.ErrorOutput = qztest::ReadAll(ErrFile);
  return R;
}

// A copy of the program in portable mode: its settings are Ini\Quazelbrook.ini beside it.
class TPortableProgram {
 public:
  explicit TPortableProgram(bool RunOnce) {
    CreateDirectoryW((FScratch / L"Ini").c_str(), nullptr);
    CopyFileW(RunTreeFile(L"Quazelbrook.exe").c_str(), Exe().c_str(), FALSE);
    qztest::WriteAll(FScratch / L"Ini\\Portable.ini", "");
    qztest::WriteAll(FScratch / L"Ini\\Quazelbrook.ini",
                     std::string("[General]\r\nRunOnce=") + (RunOnce ? "1" : "0") + "\r\n");
  }
  std::wstring Exe() const { return FScratch / L"Quazelbrook.exe"; }
  TChildRun Run(const std::wstring& Args, const std::function<void(HWND)>& OnMainWindow = nullptr) const {
    return RunChild(FScratch, Exe(), Args, OnMainWindow);
  }
  const qztest::TempDir& Scratch() const { return FScratch; }

 private:
  qztest::TempDir FScratch;
};

}  // namespace apptest
