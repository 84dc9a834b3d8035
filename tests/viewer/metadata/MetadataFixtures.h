#pragma once
// The files of the metadata tests, made by tests/fixtures/viewer/make_metadata_fixtures.sh into
// the folder CTest names in QZ_METADATA_FIXTURES.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/TestPaths.h"

namespace qztest {

inline std::wstring MetadataFixture(const std::wstring& Name) {
  const char* Root = std::getenv("QZ_METADATA_FIXTURES");
  return (Root ? UnixToWinePath(Root) : std::wstring(L".")) + L"\\" + Name;
}

inline std::string ReadFileBytes(const std::wstring& Path) {
  std::ifstream f(Path.c_str(), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace qztest
