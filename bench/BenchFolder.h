#pragma once
// What the benchmarks that list folders share: the floor they are measured against (one raw pass
// of the folder with the large-fetch flag, which is all a listing must at least do) and a pump of
// the window messages that are waiting.
#include <windows.h>

#include <cwchar>
#include <string>

namespace qzbench {

enum class TRawEntries { All, NoDots, FoldersOnly };

// The entries of Folder counted in one raw pass; -1 when it cannot be listed.
inline int RawCount(const std::wstring& Folder, TRawEntries Which) {
  WIN32_FIND_DATAW FD;
  HANDLE H = FindFirstFileExW((Folder + L"\\*").c_str(), FindExInfoBasic, &FD, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (H == INVALID_HANDLE_VALUE) return -1;
  int N = 0;
  do {
    const bool Dots = wcscmp(FD.cFileName, L".") == 0 || wcscmp(FD.cFileName, L"..") == 0;
    if (Which == TRawEntries::All ||
        (!Dots && (Which == TRawEntries::NoDots || (FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))))
      ++N;
  } while (FindNextFileW(H, &FD));
  FindClose(H);
  return N;
}

inline void PumpAll() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&M);
    DispatchMessageW(&M);
  }
}

}  // namespace qzbench
