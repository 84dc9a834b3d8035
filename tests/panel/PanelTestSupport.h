#pragma once
// What the panel tests share: COM and the PIDL globals set up once per program, and pumping the
// main thread's messages until a condition holds (the finish of a threaded search arrives as a
// message), within a generous upper bound.
#include <windows.h>

#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libQZPIDLFcts.h"

namespace qztest {

inline void InitShellOnce() {
  static const bool done = [] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    InitPIDLGlobals();
    return true;
  }();
  (void)done;
}

// COM and the PIDL globals, and the settings folders inside the scratch folder Dir (program and
// application data), so that a run's settings file never meets another's.
template <class TDir>
void InitShellAndScratchSettings(const TDir& Dir) {
  InitShellOnce();
  OleInitialize(nullptr);
  CreateDirectoryW(Dir.File(L"prog").c_str(), nullptr);
  CreateDirectoryW(Dir.File(L"appdata").c_str(), nullptr);
  InitSettingsPathsAt(Dir.File(L"prog") + L"\\", Dir.File(L"appdata"));
}

// False when the bound ran out first.
template <class F>
bool PumpUntil(F Done) {
  const ULONGLONG deadline = GetTickCount64() + 120000;
  while (!Done()) {
    if (GetTickCount64() > deadline) return false;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (!Done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return true;
}

}  // namespace qztest
