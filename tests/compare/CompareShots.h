#pragma once
// Pictures of the compare window's tests: QZ_COMPARE_SHOTS=<unix folder> saves them there; without
// it none are taken.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "common/TestPaths.h"
#include "common/GuiTest.h"

inline void Shot(HWND Window, const std::wstring& Name) {
  const char* v = std::getenv("QZ_COMPARE_SHOTS");
  if (!v || !*v) return;
  const std::wstring folder = qztest::UnixToWinePath(v);
  CreateDirectoryW(folder.c_str(), nullptr);
  qzui_test::SaveScreenshot(Window, folder + L"\\" + Name);
}
