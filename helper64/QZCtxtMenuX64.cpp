// QZCtxtMenuX64: the 64-bit context-menu helper. A 32-bit program on 64-bit Windows sees only the
// 32-bit shell extensions; this program runs as a 64-bit process next to it and shows the shell
// menu with every extension for it.
//
//   QZCtxtMenuX64.exe -QZCtxtX64 <pipe name> "<skin name>"
//
// It connects to the program's pipe and reports its window ("myhandle"). Each time the program
// posts message 1524 (wParam X, lParam Y: screen position) it asks for the items ("list", PIDLs as
// text), the program's captions ("StringToAdd0".."StringToAdd2") and the skin, shows the menu and
// sends the chosen command ("MenuResult", the numbers of the in-process menu). It stays running
// between menus and ends when the pipe goes away.
#include <windows.h>
#include <shellapi.h>
#include <objbase.h>

#include <string>

#include "foundation/shell/libQZPIDLFcts.h"
#include "models/shellcmds/ContextMenu.h"
#include "models/shellcmds/uShellCtxtMenuManager.h"
#include "platform/pipeipc/PipeIPC.h"

namespace {

TIPCClient* Client = nullptr;

std::wstring HandleText(HWND H) { return std::to_wstring(reinterpret_cast<std::uintptr_t>(H)); }

bool Ask(const std::wstring& Key, TIPCData& Reply) {
  TIPCData Request;
  Request.WriteString(Key, L"ready");
  return Client->ExecuteRequest(Request, Reply);
}

void ShowMenuAt(HWND Wnd, int X, int Y) {
  TIPCData Reply;
  if (!Ask(L"list", Reply)) {
    PostQuitMessage(1);
    return;
  }
  TPIDLList Owned;
  TIDListArray& Pidls = Owned.List;
  for (int i = 0;; ++i) {
    const std::wstring Key = L"list_" + std::to_wstring(i);
    if (!Reply.Exists(Key)) break;
    if (PItemIDList P = StringToPIDL(Reply.ReadString(Key))) Pidls.push_back(P);
  }
  std::wstring Captions[3];
  for (int i = 0; i < 3; ++i) {
    const std::wstring Key = L"StringToAdd" + std::to_wstring(i);
    TIPCData R;
    if (Ask(Key, R)) Captions[i] = R.ReadString(Key);
  }
  TIPCData Skin;
  Ask(L"SkinName", Skin);  // the menu is the system's own: the skin is not needed to draw it

  int Result = cmNothing;
  {
    TShellContextMenu Menu(nullptr, nullptr);
    if (Menu.Init(Pidls)) {
      Menu.ItemStringToAdd0 = Captions[0];
      Menu.ItemStringToAdd1 = Captions[1];
      Menu.ItemStringToAdd2 = Captions[2];
      // The menu must belong to the foreground window, or it would not close when clicked away.
      SetForegroundWindow(Wnd);
      try {
        Result = Menu.Popup(X, Y, false);
      } catch (...) {
        Result = cmNothing;
      }
    }
  }
  TPIDLList().List.swap(Pidls);  // freed before the answer goes back, as the menu is done with them
  TIPCData Request, Answer;
  Request.WriteInteger(L"MenuResult", Result);
  if (!Client->ExecuteRequest(Request, Answer)) PostQuitMessage(1);
}

LRESULT CALLBACK HelperWndProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_QZCTXTMENU_SHOW) {
    ShowMenuAt(Wnd, static_cast<int>(static_cast<INT_PTR>(W)), static_cast<int>(L));
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

}  // namespace

int main() {
  int Argc = 0;
  LPWSTR* Argv = CommandLineToArgvW(GetCommandLineW(), &Argc);
  if (!Argv || Argc < 3 || lstrcmpiW(Argv[1], L"-QZCtxtX64") != 0) return 2;
  const std::wstring PipeName = Argv[2];
  LocalFree(Argv);
  OleInitialize(nullptr);
  InitPIDLGlobals();

  WNDCLASSW WC{};
  WC.lpfnWndProc = HelperWndProc;
  WC.hInstance = GetModuleHandleW(nullptr);
  WC.lpszClassName = L"QZCtxtMenuX64";
  RegisterClassW(&WC);
  // A top-level window (never shown) that can own the menu and receive message 1524.
  HWND Wnd = CreateWindowExW(WS_EX_TOOLWINDOW, WC.lpszClassName, L"QZCtxtMenuX64", WS_POPUP, 0, 0, 1, 1, nullptr,
                             nullptr, WC.hInstance, nullptr);
  if (!Wnd) return 3;

  TIPCClient Pipe(PipeName);
  Client = &Pipe;
  if (!Pipe.ConnectClient(30000)) return 4;
  TIPCData Hello, Reply;
  Hello.WriteString(L"myhandle", HandleText(Wnd));
  if (!Pipe.ExecuteRequest(Hello, Reply)) return 5;

  MSG Msg;
  while (GetMessageW(&Msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&Msg);
    DispatchMessageW(&Msg);
  }
  DestroyWindow(Wnd);
  OleUninitialize();
  return 0;
}
