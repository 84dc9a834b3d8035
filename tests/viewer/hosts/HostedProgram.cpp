// A stand-in for the programs the viewer embeds, for the hosts' tests. It writes what it is given
// to the file named by QZ_HOSTED_LOG, one line each: "start <pid> <command line>", "command:<id>",
// "char:<code>", "down:<vk>", "up:<vk>", "quit".
//   -plugin <hwnd> ...       the PDF program: a child window of that window, WM_COMMAND logged;
//   /HostHwnd=<hwnd>         the visualiser: a top-level window of its own; a left click posts
//                            1124 to the host, a right click 1125; keys and characters logged.
// QZ_HOSTED_MODE=nowindow shows no window at all; QZ_HOSTED_MODE=exit ends at once;
// QZ_HOSTED_MODE=late starts slowly: its window shows only after 2 s.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

HWND gHost = nullptr;

void Log(const std::wstring& Line) {
  wchar_t Path[MAX_PATH];
  if (!GetEnvironmentVariableW(L"QZ_HOSTED_LOG", Path, MAX_PATH)) return;
  HANDLE H = CreateFileW(Path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return;
  const std::string Bytes(Line.begin(), Line.end());
  DWORD N;
  WriteFile(H, (Bytes + "\n").data(), static_cast<DWORD>(Bytes.size() + 1), &N, nullptr);
  CloseHandle(H);
}

LRESULT CALLBACK WndProc(HWND W, UINT Msg, WPARAM WP, LPARAM LP) {
  switch (Msg) {
    case WM_COMMAND: Log(L"command:" + std::to_wstring(LOWORD(WP))); return 0;
    case WM_CHAR: Log(L"char:" + std::to_wstring(WP)); return 0;
    case WM_KEYDOWN: Log(L"down:" + std::to_wstring(WP)); return 0;
    case WM_KEYUP: Log(L"up:" + std::to_wstring(WP)); return 0;
    case WM_LBUTTONDOWN: PostMessageW(gHost, WM_USER + 100, 0, 0); return 0;
    case WM_RBUTTONDOWN: PostMessageW(gHost, WM_USER + 101, 0, 0); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(W, Msg, WP, LP);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, LPWSTR, int) {
  const std::wstring Cmd = GetCommandLineW();
  Log(L"start " + std::to_wstring(GetCurrentProcessId()) + L" " + Cmd);
  wchar_t Mode[32] = {};
  GetEnvironmentVariableW(L"QZ_HOSTED_MODE", Mode, 32);
  if (std::wstring(Mode) == L"exit") return 3;
  if (std::wstring(Mode) == L"late") Sleep(2000);  // a slow start, as on a busy machine

  WNDCLASSW C{};
  C.lpfnWndProc = WndProc;
  C.hInstance = Instance;
  C.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  C.lpszClassName = L"QZTestHostedProgram";
  RegisterClassW(&C);
  if (std::wstring(Mode) != L"nowindow") {
    size_t P = Cmd.find(L"-plugin ");
    if (P != std::wstring::npos) {
      HWND Parent = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(_wtoi64(Cmd.c_str() + P + 8)));
      CreateWindowExW(0, C.lpszClassName, L"QZ test PDF", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, Parent, nullptr,
                      Instance, nullptr);
    } else if ((P = Cmd.find(L"/HostHwnd=")) != std::wstring::npos) {
      gHost = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(_wtoi64(Cmd.c_str() + P + 10)));
      HWND W = CreateWindowExW(0, C.lpszClassName, L"QZ test visualiser", WS_POPUP, 0, 0, 200, 150, nullptr, nullptr,
                               Instance, nullptr);
      ShowWindow(W, SW_SHOWNORMAL);
    }
  }
  MSG M;
  // No TranslateMessage: characters logged are only those the host sends.
  while (GetMessageW(&M, nullptr, 0, 0) > 0) DispatchMessageW(&M);
  Log(L"quit");
  return 0;
}
