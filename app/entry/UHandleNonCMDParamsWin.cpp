// The Windows half of the command-line reader.
#include <windows.h>

#include "app/entry/UHandleNonCMDParams.h"

std::wstring GetExeFileName() {
  wchar_t Buf[MAX_PATH];
  DWORD N = GetModuleFileNameW(nullptr, Buf, MAX_PATH);
  return std::wstring(Buf, N < MAX_PATH ? N : 0);
}
