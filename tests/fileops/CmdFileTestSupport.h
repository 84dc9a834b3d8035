#pragma once
// What the tests of the elevated worker share: an item of a run, and whether a path exists.
#include <windows.h>

#include <cstdint>
#include <string>

#include "fileops/engine/uFileOpTypes.h"

namespace qztest {

inline TOperationItem Item(const std::wstring& S, const std::wstring& D, std::int64_t Size, TOperationStatus St) {
  TOperationItem I;
  I.SrcItem = S;
  I.DstItem = D;
  I.Size = Size;
  I.OperationStatus = St;
  return I;
}

inline bool Exists(const std::wstring& P) { return GetFileAttributesW(P.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace qztest
