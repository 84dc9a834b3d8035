/*
 * Counts the differences between two folder trees using only Win32 calls. Walk lists each tree
 * recursively into a map keyed by the upper-cased relative path. FloorCompare then pairs the keys
 * of the two maps. A key on one side only is one difference. A file pair is one difference when
 * the sizes differ, or else when the dates differ (date mode) or the bytes differ through
 * SameContent (content mode). Folders found on both sides are never compared.
 */
#include "floor_foldercmp.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Rel keeps the name's original case for opening the file, while the map key is the upper-cased
// form.
struct Entry {
  bool Folder;
  long long Size;
  FILETIME Time;
  std::wstring Rel;
};

std::wstring Upper(std::wstring S) {
  CharUpperBuffW(S.data(), static_cast<DWORD>(S.size()));
  return S;
}

// Rel is either empty or ends in a backslash, so Root + Rel + name is always a full path. Folder
// keys get a leading "/" so a folder never pairs with a file of the same name: folder "Sub"
// becomes "/SUB", and file "Sub\a.txt" becomes "SUB\A.TXT".
void Walk(const std::wstring& Root, const std::wstring& Rel, std::unordered_map<std::wstring, Entry>& Out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW((Root + Rel + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!std::wcscmp(fd.cFileName, L".") || !std::wcscmp(fd.cFileName, L"..")) continue;
    const bool folder = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const std::wstring rel = Rel + fd.cFileName;
    Out[Upper(folder ? L"/" + rel : rel)] = {folder, (static_cast<long long>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow,
                                             fd.ftLastWriteTime, rel};
    if (folder) Walk(Root, rel + L"\\", Out);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

// Reads both files in 256 KiB chunks into static buffers that every call shares. If either file
// fails to open, the result is false. A read error, unequal chunk lengths or unequal bytes also
// make it false. It is true only when both files reach end of file together (n == 0).
bool SameContent(const std::wstring& A, const std::wstring& B) {
  HANDLE a =
      CreateFileW(A.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  HANDLE b =
      CreateFileW(B.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  bool same = a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE;
  static std::vector<char> x(256 * 1024), y(256 * 1024);
  while (same) {
    DWORD n = 0, m = 0;
    if (!ReadFile(a, x.data(), static_cast<DWORD>(x.size()), &n, nullptr) ||
        !ReadFile(b, y.data(), static_cast<DWORD>(y.size()), &m, nullptr) || n != m ||
        std::memcmp(x.data(), y.data(), n) != 0)
      same = false;
    else if (n == 0)
      break;
  }
  if (a != INVALID_HANDLE_VALUE) CloseHandle(a);
  if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
  return same;
}

}  // namespace

TFloorResult FloorCompare(const std::wstring& A, const std::wstring& B, bool Content) {
  std::unordered_map<std::wstring, Entry> left, right;
  Walk(A + L"\\", L"", left);
  Walk(B + L"\\", L"", right);
  TFloorResult r;
  r.Items = static_cast<long long>(left.size() + right.size());
  for (auto& [key, l] : left) {
    auto it = right.find(key);
    if (it == right.end()) {
      ++r.Differences;
      continue;
    }
    const Entry& e = it->second;
    if (l.Folder) continue;
    bool differ = l.Size != e.Size;
    // The date is checked only when the sizes match, so files of 10 and 12 bytes count as
    // different without any further test.
    if (!differ && !Content) differ = CompareFileTime(&l.Time, &e.Time) != 0;
    if (!differ && Content) differ = !SameContent(A + L"\\" + l.Rel, B + L"\\" + e.Rel);
    if (differ) ++r.Differences;
  }
  // Keys found only on the right side are counted here; keys found only on the left were counted
  // in the loop above.
  for (auto& [key, e] : right)
    if (!left.count(key)) ++r.Differences;
  return r;
}
