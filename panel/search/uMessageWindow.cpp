/*
 * Gives each object a hidden message-only window whose messages go to its handler. The class is
 * registered once, and the window's user data points back at the object for the shared static
 * procedure.
 */
#include "panel/search/uMessageWindow.h"

namespace {
const wchar_t* const ClassName = L"QZPanelMessageWindow";
}

TMessageWindow::TMessageWindow(std::function<bool(UINT, WPARAM, LPARAM)> Handler) : FHandler(std::move(Handler)) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = ClassName;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  FHandle =
      CreateWindowExW(0, ClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TMessageWindow::~TMessageWindow() {
  if (!FHandle) return;
  // Messages still queued for the window are dropped with it.
  SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
  DestroyWindow(FHandle);
}

LRESULT CALLBACK TMessageWindow::WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* self = reinterpret_cast<TMessageWindow*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  // User data is zero until the constructor sets it and after the destructor clears it; meanwhile
  // messages go to the default procedure.
  if (self && self->FHandler && self->FHandler(Msg, WParam, LParam)) return 0;
  return DefWindowProcW(Wnd, Msg, WParam, LParam);
}
