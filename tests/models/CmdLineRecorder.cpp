// A small program of the tests that stands for an "Open with" program: it writes its own command
// line (UTF-16) to the file named by the environment variable QZ_RECORD_TO and ends.
#include <windows.h>

int wmain() {
  wchar_t Out[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"QZ_RECORD_TO", Out, MAX_PATH)) return 2;
  const wchar_t* Cmd = GetCommandLineW();
  // Written under a temporary name and renamed, so a reader never sees half a line.
  wchar_t Tmp[MAX_PATH + 8];
  lstrcpyW(Tmp, Out);
  lstrcatW(Tmp, L".part");
  HANDLE H = CreateFileW(Tmp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return 3;
  DWORD W = 0;
  WriteFile(H, Cmd, static_cast<DWORD>(lstrlenW(Cmd) * sizeof(wchar_t)), &W, nullptr);
  CloseHandle(H);
  return MoveFileExW(Tmp, Out, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
