#pragma once
// Where tests find their fixtures and scratch space, as Windows paths of the Wine prefix.
// CTest passes the Unix paths in QZ_FIXTURES and QZ_SOURCE_DIR; Wine maps "/" to drive Z:.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace qztest {

inline std::wstring UnixToWinePath(const std::string& unixPath) {
  std::wstring w = L"Z:";
  for (unsigned char c : unixPath) w += (c == '/') ? L'\\' : static_cast<wchar_t>(c);
  return w;
}

// FixturePath(L"platform\\small.jpg") -> Z:\...\tests\fixtures\platform\small.jpg
inline std::wstring FixturePath(const std::wstring& relative) {
  const char* root = std::getenv("QZ_FIXTURES");
  std::wstring base = root ? UnixToWinePath(root) : L"..\\..\\..\\tests\\fixtures";
  return base + L"\\" + relative;
}

// The folder of the test program (the run tree), with a trailing backslash.
inline std::wstring ExeFolder() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring p(buf, n);
  return p.substr(0, p.find_last_of(L'\\') + 1);
}

}  // namespace qztest
