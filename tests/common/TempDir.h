#pragma once
// The one scratch folder of the tests: a fresh folder under the Windows temp folder, named by
// process, time and a counter (so parallel test programs never meet), removed with everything
// below it when the object goes. No test writes files anywhere else.
#include <windows.h>

#include <string>

namespace qztest {

class TempDir {
 public:
  TempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    FPath = std::wstring(base) + L"qz_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(GetTickCount64()) + L"_" + std::to_wstring(++Counter()) + L"\\";
    CreateDirectoryW(FPath.c_str(), nullptr);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() { RemoveTree(FPath); }
  std::wstring operator/(const std::wstring& name) const { return FPath + name; }
  const std::wstring& Path() const { return FPath; }
  // The path without its trailing backslash.
  std::wstring Folder() const { return FPath.substr(0, FPath.size() - 1); }

 private:
  static int& Counter() {
    static int c = 0;
    return c;
  }
  // Removes Dir (ending in a backslash) and all below it; read-only files too. Links to folders
  // are removed, not followed.
  static void RemoveTree(const std::wstring& Dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((Dir + L"*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring full = Dir + name;
        bool folder = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        bool link = fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
          SetFileAttributesW(full.c_str(), fd.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
        if (folder && !link)
          RemoveTree(full + L"\\");
        else if (folder)
          RemoveDirectoryW(full.c_str());
        else
          DeleteFileW(full.c_str());
      } while (FindNextFileW(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryW(Dir.c_str());
  }
  std::wstring FPath;
};

inline std::string ReadAll(const std::wstring& file) {
  HANDLE h =
      CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string r;
  char buf[4096];
  DWORD n;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) r.append(buf, n);
  CloseHandle(h);
  return r;
}

inline void WriteAll(const std::wstring& file, const std::string& bytes) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(h);
}

// The same with every sharing allowed: a file that a program under test holds open (a log it
// shows) rewritten underneath it.
inline void WriteShared(const std::wstring& file, const std::string& bytes) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(h);
}

}  // namespace qztest
