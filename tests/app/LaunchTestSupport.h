#pragma once
// What the GUI tests of the launchers, the create-item dialog and the filter actions share: the
// settings of the run kept in the scratch folder, and empty files.
#include <windows.h>

#include <string>

#include "foundation/settings/QuazelbrookSetting.h"
#include "common/GuiTest.h"
#include "tests/panel/PanelTestSupport.h"

namespace qztest {

inline void MakeEmptyFile(const std::wstring& Path) {
  CloseHandle(CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

}  // namespace qztest
