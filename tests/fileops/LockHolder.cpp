// A small program of the tests that keeps a file open without sharing it, as another
// application would: qz_test_lockholder <file> <ready event name>. It shows a window titled
// "Lock holder" and ends (closing the file) when that window is asked to close.
#include <windows.h>

static LRESULT CALLBACK HolderProc(HWND W, UINT M, WPARAM P, LPARAM L) {
  if (M == WM_CLOSE) {
    DestroyWindow(W);
    return 0;
  }
  if (M == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(W, M, P, L);
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = HolderProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QZTestLockHolder";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"Lock holder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 240, 120,
                           nullptr, nullptr, wc.hInstance, nullptr);
  if (!w) return 4;
  if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2])) {
    SetEvent(ready);
    CloseHandle(ready);
  }
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  CloseHandle(file);
  return 0;
}
