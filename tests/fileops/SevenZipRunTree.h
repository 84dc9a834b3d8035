#pragma once
// The settings' program folder is the folder of the test program (the run tree, where the 7-Zip
// library is); the user data go to a scratch folder that lives as long as the program.
#include <windows.h>

#include <string>

#include "common/TempDir.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "platform/rtl/SysUtils.h"

inline void UseRunTreeSevenZip() {
  static const qztest::TempDir appData;
  static const bool ready = [] {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    InitSettingsPathsAt(ExtractFilePath(exe), appData.Path());
    return true;
  }();
  (void)ready;
}

// The first file below Dir that cannot be opened alone (someone still has it open); empty when
// every file can.
inline std::wstring FirstFileStillOpen(const std::wstring& Dir) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((Dir + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::wstring open;
  do {
    std::wstring n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    std::wstring full = Dir + L"\\" + n;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      open = FirstFileStillOpen(full);
    } else {
      HANDLE f = CreateFileW(full.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (f == INVALID_HANDLE_VALUE)
        open = full;
      else
        CloseHandle(f);
    }
  } while (open.empty() && FindNextFileW(h, &fd));
  FindClose(h);
  return open;
}
