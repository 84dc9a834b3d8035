#pragma once
// The floor of the folder compare benchmark: the least Win32 program that does the same work
// (both trees listed, entries paired by relative path ignoring case, sizes and dates or contents
// compared), with nothing of the program's own code.
#include <string>

struct TFloorResult {
  long long Items = 0, Differences = 0;
};
TFloorResult FloorCompare(const std::wstring& A, const std::wstring& B, bool Content);
