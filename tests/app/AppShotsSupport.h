#pragma once
// Where the app tests save pictures of their windows: the folder QZ_APP_SHOTS names (a Unix path,
// made when missing), or nothing when it is not set.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "common/TestPaths.h"

inline std::wstring AppShotsFolder() {
  const char* V = std::getenv("QZ_APP_SHOTS");
  if (!V || !*V) return std::wstring();
  std::wstring Folder = qztest::UnixToWinePath(V);
  CreateDirectoryW(Folder.c_str(), nullptr);
  return Folder;
}
