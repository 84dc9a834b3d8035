/*
 * Gives each test a scratch folder with a unique name under the temp path, and deletes the
 * folder's top-level files and then the folder when the object is destroyed. The stored path ends
 * in a backslash, so operator/ only has to append a file name. ReadAll and WriteAll read or
 * replace a whole file's bytes through Win32 handles.
 */
#pragma once
// A scratch folder under the Windows temp folder, removed with its files at the end of a test.
#include <windows.h>

#include <string>

namespace rtltest {

class TempDir {
 public:
  TempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // The name joins the process id, the milliseconds since boot and a per-process count, so two
    // folders made in the same tick (counts 1 and 2) still get different names.
    FPath = std::wstring(base) + L"qz_rtl_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(GetTickCount64()) + L"_" + std::to_wstring(++Counter()) + L"\\";
    CreateDirectoryW(FPath.c_str(), nullptr);
  }
  ~TempDir() {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((FPath + L"*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        // Only plain files are deleted. The . and .. entries that the pattern also lists are
        // directories, so they are skipped.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((FPath + fd.cFileName).c_str());
      } while (FindNextFileW(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryW(FPath.c_str());
  }
  std::wstring operator/(const std::wstring& name) const { return FPath + name; }
  const std::wstring& Path() const { return FPath; }

 private:
  static int& Counter() {
    static int c = 0;
    return c;
  }
  std::wstring FPath;
};

inline std::string ReadAll(const std::wstring& file) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  // A file that cannot be opened yields the text <missing> instead of an empty string, so a test
  // can tell it apart from an empty file.
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string r;
  char buf[4096];
  DWORD n;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) r.append(buf, n);
  CloseHandle(h);
  return r;
}

inline void WriteAll(const std::wstring& file, const std::string& bytes) {
  // CREATE_ALWAYS truncates an existing file, so empty bytes leave an empty file.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(h);
}

}  // namespace rtltest
