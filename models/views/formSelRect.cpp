// The rubber-band window (see formSelRect.h).
#include "models/views/formSelRect.h"

#include "platform/ui/Controls.h"

namespace {

const wchar_t* SelRectClass() {
  // The window class is registered only once, by this static's initializer on first use; later
  // calls return the same name. Its background brush is the highlight colour, so the band needs no
  // painting of its own.
  static const wchar_t* Name = [] {
    WNDCLASSEXW C{};
    C.cbSize = sizeof C;
    C.lpfnWndProc = DefWindowProcW;
    C.hInstance = GetModuleHandleW(nullptr);
    C.hbrBackground = GetSysColorBrush(COLOR_HIGHLIGHT);
    C.lpszClassName = L"QZSelRectForm";
    RegisterClassExW(&C);
    return L"QZSelRectForm";
  }();
  return Name;
}

}  // namespace

TSelRectForm::TSelRectForm() = default;

TSelRectForm::~TSelRectForm() {
  if (FWnd) DestroyWindow(FWnd);
}

void TSelRectForm::ShowAt(TWinControl* Control, const RECT& R) {
  FControl = Control;
  FRect = R;
  FVisible = true;
  // Control, rectangle and visibility are recorded even when there is no window handle, so
  // Visible() reports true and the values can still be read back.
  if (!Control || !Control->HandleAllocated()) return;
  if (!FWnd) {
    // The band window is created on the first show that has a handle. It is owned by the control's
    // top-level window.
    FWnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, SelRectClass(), L"",
                           WS_POPUP, 0, 0, 0, 0, GetAncestor(Control->HandleValue(), GA_ROOT), nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    if (!FWnd) return;
    // Alpha 128 out of 255 makes the band about half transparent.
    SetLayeredWindowAttributes(FWnd, 0, 128, LWA_ALPHA);
  }
  if (R.right <= R.left || R.bottom <= R.top) {
    ShowWindow(FWnd, SW_HIDE);
    return;
  }
  // Only the top-left corner is converted to screen coordinates, because width and height are the
  // same in both spaces.
  POINT P{R.left, R.top};
  ::ClientToScreen(Control->HandleValue(), &P);
  SetWindowPos(FWnd, HWND_TOP, P.x, P.y, R.right - R.left, R.bottom - R.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TSelRectForm::Hide() {
  FVisible = false;
  FControl = nullptr;
  FRect = RECT{0, 0, 0, 0};
  if (FWnd) ShowWindow(FWnd, SW_HIDE);
}
