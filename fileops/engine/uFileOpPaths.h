#pragma once
// Path forms of the copy engine. Every path the engine hands to the file system is absolute and
// in the "\\?\" form, so paths of 260 characters and more work and no call ever depends on the
// process's current folder; relative input is resolved against a folder the caller names.
// Portable: no <windows.h>.
#include <string>

// "C:\a" -> "\\?\C:\a", "\\srv\share\a" -> "\\?\UNC\srv\share\a"; other forms unchanged.
std::wstring ToLongPath(const std::wstring& Path);
// The reverse, for display and for the shell's calls that do not take the long form.
std::wstring FromLongPath(const std::wstring& Path);
// Path made absolute against Folder (when relative; a path rooted at "\" takes Folder's drive),
// "/" turned into "\", doubled separators and "." and ".." parts removed. Empty when Path is
// relative and Folder is empty or relative itself.
std::wstring ResolveAgainstFolder(const std::wstring& Path, const std::wstring& Folder);
bool IsAbsoluteFilePath(const std::wstring& Path);
// Same path, ignoring case and a trailing separator.
bool SameFilePath(const std::wstring& A, const std::wstring& B);
// Path lies below Folder (not Folder itself), ignoring case.
bool IsPathInsideFolder(const std::wstring& Path, const std::wstring& Folder);
