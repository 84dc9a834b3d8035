#pragma once
// The stand-in program of the hosts' tests (qz_test_hosted.exe beside the test), its log and its
// modes.
#include <windows.h>

#include <string>
#include <vector>

#include "common/TempDir.h"

namespace qztest {

inline std::wstring HostedProgramPath() {
  wchar_t Exe[MAX_PATH];
  GetModuleFileNameW(nullptr, Exe, MAX_PATH);
  std::wstring P = Exe;
  return P.substr(0, P.rfind(L'\\') + 1) + L"qz_test_hosted.exe";
}

// The log's lines, read while the program may still write.
inline std::vector<std::string> HostedLog(const std::wstring& File) {
  std::vector<std::string> Lines;
  std::string All = ReadAll(File), Line;
  if (All == "<missing>") return Lines;
  for (char C : All) {
    if (C == '\n')
      Lines.push_back(Line), Line.clear();
    else
      Line += C;
  }
  return Lines;
}

inline int CountPrefix(const std::vector<std::string>& Lines, const std::string& Prefix) {
  int N = 0;
  for (const auto& L : Lines) N += L.rfind(Prefix, 0) == 0;
  return N;
}

inline bool ProcessRunning(DWORD Pid) {
  HANDLE H = OpenProcess(SYNCHRONIZE, FALSE, Pid);
  if (!H) return false;
  const bool Running = WaitForSingleObject(H, 0) == WAIT_TIMEOUT;
  CloseHandle(H);
  return Running;
}

}  // namespace qztest
