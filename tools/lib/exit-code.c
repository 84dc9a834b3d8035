/* Runs a test program and hands on the exit code Windows gives it.
 *
 *   exit-code.exe <program> [arguments...]     (QZ_EXIT_CODE_FILE: where to write the code)
 *
 * Once a process's last thread has ended, the Wine server gives its Unix side a second to finish
 * tearing down (the host's libraries: X, GStreamer, sound) and then kills it with SIGKILL. On a
 * busy machine that second is not always enough, and a test program that ended with 0 looks
 * killed to whoever waits for the Unix process. This program waits for the Windows process
 * instead, writes its exit code to the file named by QZ_EXIT_CODE_FILE before ending itself, and
 * ends with that code. The program runs in a job that ends it when this process goes (a test
 * stopped from outside stops its program); what the program starts itself breaks away from the
 * job, as it would without this wrapper. */
#include <windows.h>
#include <stdio.h>

static const wchar_t* SkipFirstArgument(const wchar_t* s) {
  if (*s == L'"') {
    ++s;
    while (*s && *s != L'"') ++s;
    if (*s) ++s;
  } else {
    while (*s && *s != L' ' && *s != L'\t') ++s;
  }
  while (*s == L' ' || *s == L'\t') ++s;
  return s;
}

int wmain(void) {
  const wchar_t* rest = SkipFirstArgument(GetCommandLineW());
  if (!*rest) {
    fputs("usage: exit-code.exe <program> [arguments...]\n", stderr);
    return 2;
  }
  size_t n = wcslen(rest) + 1;
  wchar_t* line = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, n * sizeof(wchar_t));
  if (!line) return 2;
  memcpy(line, rest, n * sizeof(wchar_t));

  HANDLE job = CreateJobObjectW(NULL, NULL);
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info;
    ZeroMemory(&info, sizeof info);
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info);
  }
  STARTUPINFOW si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, CREATE_SUSPENDED, NULL, NULL, &si, &pi)) {
    fwprintf(stderr, L"exit-code.exe: cannot start %ls (error %lu)\n", line, GetLastError());
    return 2;
  }
  if (job) AssignProcessToJobObject(job, pi.hProcess);
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  wchar_t file[MAX_PATH];
  if (GetEnvironmentVariableW(L"QZ_EXIT_CODE_FILE", file, MAX_PATH)) {
    FILE* f = _wfopen(file, L"w");
    if (f) {
      fprintf(f, "%lu\n", code);
      fclose(f);
    }
  }
  return (int)code;
}
