#pragma once
// The folder GUI tests of the foundation save their pictures in: QZ_FOUNDATION_SHOTS (a Unix
// path, made when missing), or empty when no pictures are wanted.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "common/TestPaths.h"

inline std::wstring FoundationShotsFolder() {
  const char* V = std::getenv("QZ_FOUNDATION_SHOTS");
  if (!V || !*V) return std::wstring();
  std::wstring Folder = qztest::UnixToWinePath(V);
  CreateDirectoryW(Folder.c_str(), nullptr);
  return Folder;
}
