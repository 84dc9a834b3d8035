// Windows-only: files and folders.
#include <windows.h>

#include "platform/rtl/SysUtils.h"

// A missing or unreadable path makes GetFileAttributesW return INVALID_FILE_ATTRIBUTES, so the
// result is false; a directory is also false.
bool FileExists(const std::wstring& FileName) {
  const DWORD a = GetFileAttributesW(FileName.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& Directory) {
  const DWORD a = GetFileAttributesW(Directory.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDir(const std::wstring& Dir) { return CreateDirectoryW(Dir.c_str(), nullptr) != 0; }
bool RemoveDir(const std::wstring& Dir) { return RemoveDirectoryW(Dir.c_str()) != 0; }

bool ForceDirectories(const std::wstring& Dir) {
  if (Dir.empty()) return false;
  const std::wstring d = ExcludeTrailingPathDelimiter(ExpandFileName(Dir));
  // A path shorter than 3 characters, such as "C:", is a drive root, so a backslash is added
  // before the check; an existing directory also returns here and ends the recursion.
  if (d.size() < 3 || DirectoryExists(d)) return DirectoryExists(d.size() < 3 ? d + L"\\" : d);
  const std::wstring parent = ExtractFilePath(d);
  // When ExtractFilePath gives back d itself or nothing, there is no higher folder left to create.
  if (parent == d || parent.empty()) return false;
  if (!ForceDirectories(parent)) return false;
  return CreateDir(d) || DirectoryExists(d);  // another process may have made it meanwhile
}

bool RenameFile(const std::wstring& OldName, const std::wstring& NewName) {
  return MoveFileW(OldName.c_str(), NewName.c_str()) != 0;
}

std::wstring ExpandFileName(const std::wstring& FileName) {
  // A buffer size of 0 makes the call return the length needed, including the terminator; 0 means
  // failure, and the input is returned unchanged.
  DWORD n = GetFullPathNameW(FileName.c_str(), 0, nullptr, nullptr);
  if (n == 0) return FileName;
  std::wstring r(n, L'\0');
  wchar_t* filePart = nullptr;
  n = GetFullPathNameW(FileName.c_str(), n, r.data(), &filePart);
  // The second call returns the length without the terminator, so this drops the trailing null.
  r.resize(n);
  return r;
}
