#pragma once
// The settings' program folder is the folder of the test program (the run tree, where the 7-Zip
// library is); the user data go to a scratch folder that lives as long as the program.
#include <windows.h>

#include "common/TempDir.h"
#include "foundation/QuazelbrookSetting.h"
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
