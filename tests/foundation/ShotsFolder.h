#pragma once
// The folder GUI tests of the foundation save their pictures in: QZ_FOUNDATION_SHOTS (a Unix
// path, made when missing), or empty when no pictures are wanted.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "common/TestPaths.h"
#include "common/GuiTest.h"

inline std::wstring FoundationShotsFolder() {
  const char* V = std::getenv("QZ_FOUNDATION_SHOTS");
  if (!V || !*V) return std::wstring();
  std::wstring Folder = qztest::UnixToWinePath(V);
  CreateDirectoryW(Folder.c_str(), nullptr);
  return Folder;
}

// Saves the picture of Window as Name in the pictures folder; nothing when no pictures are wanted,
// so a test run leaves no files behind.
inline void SaveFoundationShot(HWND Window, const std::wstring& Name) {
  const std::wstring Folder = FoundationShotsFolder();
  if (!Folder.empty()) qzui_test::SaveScreenshot(Window, Folder + L"\\" + Name);
}
