/*
 * Ties each control object to a native window and runs the layout, focus, keyboard and paint
 * behaviour on top of it. A control's window comes either from a class registered here, in which
 * case QZWindowProc receives the control pointer at WM_NCCREATE, or from a system class that is
 * subclassed after creation and served by QZSubclassProc. Both procedures find the control through
 * a locked HWND table and pass each message through Route to the control's WndProc and then to
 * DefaultHandler, catching any exception on the way. TWinControl keeps its children and windowed
 * tab order, reflects child notifications back to the child that sent them, runs key events and
 * docks or anchors its children in Realign. Density changes travel down the tree through
 * ChangeScale, and TCustomControl paints through Paint onto a canvas, optionally through an
 * off-screen buffer.
 */
#include "platform/ui/Controls.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

namespace {
// Live counts read through ControlsAlive and WindowsAlive. Controls are counted from constructor
// to destructor, windows from AttachControl to DetachControl.
int gControlsAlive = 0;
int gWindowsAlive = 0;

// The control of each window that has one. Every message a control gets and every notification
// it reflects looks it up, so it is a table in memory rather than a window property (which Wine
// keeps in its window server). Windows of other threads look up here too, hence the lock.
struct TControlTable {
  SRWLOCK Lock = SRWLOCK_INIT;
  std::unordered_map<HWND, TControl*> Map;
};

TControlTable& ControlTable() {
  static auto* T = new TControlTable;  // outlives every window, static destruction included
  return *T;
}

void AttachControl(HWND Wnd, TControl* C) {
  TControlTable& T = ControlTable();
  AcquireSRWLockExclusive(&T.Lock);
  // operator[] overwrites, so a handle value reused by a later window simply takes over the entry.
  T.Map[Wnd] = C;
  ReleaseSRWLockExclusive(&T.Lock);
  ++gWindowsAlive;
}

void DetachControl(HWND Wnd) {
  TControlTable& T = ControlTable();
  AcquireSRWLockExclusive(&T.Lock);
  // Erasing a handle that is not in the table does nothing.
  T.Map.erase(Wnd);
  ReleaseSRWLockExclusive(&T.Lock);
  --gWindowsAlive;
}
}  // namespace

namespace qzui_detail {

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// The first call registers the common control classes, and every later call returns at once.
void EnsureCommonControls() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  INITCOMMONCONTROLSEX ICC{sizeof ICC, ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES |
                                           ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&ICC);
}

WORD NextControlId() {
  static WORD Next = 100;
  // The first call returns 101. After 0x7FFF has been handed out the next call returns 100, so IDs
  // stay within 100 to 0x7FFF.
  if (++Next == 0 || Next > 0x7FFF) Next = 100;
  return Next;
}

int ControlsAlive() { return gControlsAlive; }
int WindowsAlive() { return gWindowsAlive; }

}  // namespace qzui_detail

using qzui_detail::Instance;

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------

TShiftState KeyboardStateToShiftState() {
  TShiftState S = 0;
  // A negative GetKeyState means the key was down when the message now being handled was posted.
  if (GetKeyState(VK_SHIFT) < 0) S |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) S |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) S |= ssAlt;
  return S;
}

TShiftState KeysToShiftState(WPARAM Keys) {
  TShiftState S = 0;
  if (Keys & MK_SHIFT) S |= ssShift;
  if (Keys & MK_CONTROL) S |= ssCtrl;
  if (Keys & MK_LBUTTON) S |= ssLeft;
  if (Keys & MK_RBUTTON) S |= ssRight;
  if (Keys & MK_MBUTTON) S |= ssMiddle;
  // Mouse key flags carry no Alt bit, so Alt is read from the keyboard state.
  if (GetKeyState(VK_MENU) < 0) S |= ssAlt;
  return S;
}

HCURSOR CursorHandle(TCursor Cursor) {
  // crDefault and any cursor not listed fall back to the arrow. crNone returns a null handle,
  // which SetCursor takes as no cursor.
  LPCWSTR Id = IDC_ARROW;
  switch (Cursor) {
    case crNone: return nullptr;
    case crCross: Id = IDC_CROSS; break;
    case crIBeam: Id = IDC_IBEAM; break;
    case crSizeNESW: Id = IDC_SIZENESW; break;
    // The split cursors share the sizing arrows of their direction.
    case crSizeNS:
    case crVSplit: Id = IDC_SIZENS; break;
    case crSizeNWSE: Id = IDC_SIZENWSE; break;
    case crSizeWE:
    case crHSplit: Id = IDC_SIZEWE; break;
    case crUpArrow: Id = IDC_UPARROW; break;
    case crHourGlass: Id = IDC_WAIT; break;
    case crNo: Id = IDC_NO; break;
    case crAppStart: Id = IDC_APPSTARTING; break;
    case crHandPoint: Id = IDC_HAND; break;
    case crSizeAll: Id = IDC_SIZEALL; break;
    default: break;
  }
  // A null instance loads the shared system cursor, which is never destroyed.
  return LoadCursorW(nullptr, Id);
}

TControl* FindControl(HWND Wnd) {
  if (!Wnd) return nullptr;
  TControlTable& T = ControlTable();
  // Readers take the lock shared so lookups from several threads run together. Only attach and
  // detach take it exclusively.
  AcquireSRWLockShared(&T.Lock);
  auto It = T.Map.find(Wnd);
  TControl* C = It == T.Map.end() ? nullptr : It->second;
  ReleaseSRWLockShared(&T.Lock);
  return C;
}

TControl* FindControlAncestor(HWND Wnd) {
  while (Wnd) {
    // Climbing parent windows lets a window that has no control of its own, such as the edit
    // inside a combo box, resolve to the control that holds it.
    if (TControl* C = FindControl(Wnd)) return C;
    Wnd = GetParent(Wnd);
  }
  return nullptr;
}

TControl* FindControlAtPos(POINT P) {
  HWND W = WindowFromPoint(P);
  // WindowFromPoint skips disabled children; look for them too, as hints do.
  if (W) {
    POINT C = P;
    ScreenToClient(W, &C);
    HWND Child = ChildWindowFromPointEx(W, C, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    // ChildWindowFromPointEx searches only one level down and returns W itself when no child lies
    // under the point.
    if (Child && Child != W) W = Child;
  }
  return FindControlAncestor(W);
}

TCustomForm* GetParentForm(const TControl* Control) {
  const TControl* C = Control;
  while (C && C->Parent()) C = C->Parent();
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(C));
}

std::wstring GetShortHint(const std::wstring& Hint) {
  // A hint "Open|Opens a file" gives "Open" here and "Opens a file" from GetLongHint. A hint
  // without a bar gives the whole text to both.
  auto P = Hint.find(L'|');
  return P == std::wstring::npos ? Hint : Hint.substr(0, P);
}

std::wstring GetLongHint(const std::wstring& Hint) {
  auto P = Hint.find(L'|');
  return P == std::wstring::npos ? Hint : Hint.substr(P + 1);
}

int SystemPPI() {
  HDC DC = GetDC(nullptr);
  int P = GetDeviceCaps(DC, LOGPIXELSY);
  ReleaseDC(nullptr, DC);
  // If the screen's device caps report nothing, 96 pixels per inch is assumed.
  return P > 0 ? P : 96;
}

// When set, this hook replaces the whole lookup for every window.
std::function<int(HWND Wnd)> WindowPPIHook;

int GetWindowPPI(HWND Wnd) {
  if (WindowPPIHook) return WindowPPIHook(Wnd);
  using Fn = UINT(WINAPI*)(HWND);
  // The address is looked up once. It is null when user32 has no GetDpiForWindow, and every call
  // then uses the system density.
  static Fn ForWindow =
      reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (Wnd && ForWindow) {
    UINT D = ForWindow(Wnd);
    // A result of 0, for instance for a window that no longer exists, falls back to the system
    // density.
    if (D > 0) return static_cast<int>(D);
  }
  return SystemPPI();
}

// ---------------------------------------------------------------------------------------------
// The window procedures
// ---------------------------------------------------------------------------------------------

namespace {

// Two questions about a child window's non-client area, answered apart. Before its client area
// is worked out (WM_NCCALCSIZE) only its styles can tell whether the default handling would give
// it a frame, edge or scroll bar; the default handling says "none" too, but it is asked on every
// move and size and under Wine costs a round trip to the server (the theming looks the window's
// theme up).
bool StylesGiveNonClientArea(HWND Wnd) {
  const LONG_PTR Style = GetWindowLongPtrW(Wnd, GWL_STYLE), Ex = GetWindowLongPtrW(Wnd, GWL_EXSTYLE);
  // Top-level windows always count as having a non-client area, since they have captions and
  // frames.
  if (!(Style & WS_CHILD)) return true;
  if (Style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL)) return true;
  return (Ex & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME)) != 0;
}

// Once laid out, the rectangles tell what there is to paint, whichever class worked the client
// area out: a child whose window rectangle is its client rectangle has nothing a non-client paint
// could draw.
bool ClientFillsWindow(HWND Wnd) {
  // Top-level windows answer false, so their caption and frame are always painted.
  if (!(GetWindowLongPtrW(Wnd, GWL_STYLE) & WS_CHILD)) return false;
  RECT W, C;
  if (!GetWindowRect(Wnd, &W) || !GetClientRect(Wnd, &C)) return false;
  // The client rectangle is moved into screen coordinates so that it can be compared with the
  // window rectangle.
  MapWindowPoints(Wnd, nullptr, reinterpret_cast<POINT*>(&C), 2);
  return EqualRect(&W, &C);
}

// A hidden control whose window is made when it first shows (SetHandleWhenShown).
bool WindowWaitsForShow(const TControl* C) { return C->HandleWhenShown() && !C->Visible(); }

LRESULT RouteUntraced(TControl* C, UINT Msg, WPARAM W, LPARAM L) {
  // A control being deleted only gets the default handling: its derived parts are gone.
  if (C->Destroying()) return C->DefaultHandler(Msg, W, L);
  // WndProc returns true when it handled the message and put its answer in R. Otherwise the
  // default handling answers.
  LRESULT R = 0;
  try {
    if (C->WndProc(Msg, W, L, R)) return R;
    return C->DefaultHandler(Msg, W, L);
  } catch (...) {
    // An exception must not unwind through the system code that called the window procedure, so it
    // is reported here and the message answers 0.
    Application.HandleException(C);
    return 0;
  }
}

// The nesting depth of routed messages. A handler that sends another message re-enters Route, and
// the hook receives 0 for the outermost message.
int gTraceDepth = 0;

LRESULT Route(TControl* C, UINT Msg, WPARAM W, LPARAM L) {
  if (!MessageTraceHook) return RouteUntraced(C, Msg, W, L);
  LARGE_INTEGER Before, After;
  QueryPerformanceCounter(&Before);
  // The depth is taken before the increment, so the message being routed sees its own level.
  int Depth = gTraceDepth++;
  LRESULT R = RouteUntraced(C, Msg, W, L);
  --gTraceDepth;
  QueryPerformanceCounter(&After);
  // Checked again because a handler may have cleared the hook while the message ran.
  if (MessageTraceHook) MessageTraceHook(C, Msg, Before.QuadPart, After.QuadPart, Depth);
  return R;
}

}  // namespace

TMessageTraceHook MessageTraceHook = nullptr;

LRESULT CALLBACK QZWindowProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  TControl* C;
  // WM_NCCREATE is the first message that carries the create parameters, where CreateWnd's
  // own-class branch put the control. Messages sent before it find no control and get
  // DefWindowProcW.
  if (Msg == WM_NCCREATE) {
    C = static_cast<TControl*>(reinterpret_cast<CREATESTRUCTW*>(L)->lpCreateParams);
    if (C) {
      // The handle is set here so that handlers running during creation see it before
      // CreateWindowExW returns.
      C->FHandle = Wnd;
      AttachControl(Wnd, C);
    }
  } else {
    C = FindControl(Wnd);
  }
  if (!C) return DefWindowProcW(Wnd, Msg, W, L);
  LRESULT R = Route(C, Msg, W, L);
  // WM_NCDESTROY is the window's last message. Once it is routed the table entry goes, and FHandle
  // is cleared only if the control still points at this window rather than a newer one.
  if (Msg == WM_NCDESTROY) {
    DetachControl(Wnd);
    if (C->FHandle == Wnd) C->FHandle = nullptr;
  }
  return R;
}

LRESULT CALLBACK QZSubclassProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  TControl* C = FindControl(Wnd);
  // The table can still map a window whose control has moved on to another window or was never
  // subclassed. Such windows get the class's handling.
  if (!C || C->FHandle != Wnd || !C->FPrevWndProc) {
    // Not (or no longer) ours: the class's own handling.
    auto Own = reinterpret_cast<WNDPROC>(GetClassLongPtrW(Wnd, GCLP_WNDPROC));
    // Calling the class procedure is skipped when it is QZSubclassProc itself, which would
    // otherwise call back into this function.
    return Own && Own != QZSubclassProc ? CallWindowProcW(Own, Wnd, Msg, W, L) : DefWindowProcW(Wnd, Msg, W, L);
  }
  LRESULT R = Route(C, Msg, W, L);
  if (Msg == WM_NCDESTROY) {
    // Put the control's own procedure back unless a later subclass sits above ours.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Wnd, GWLP_WNDPROC)) == QZSubclassProc)
      SetWindowLongPtrW(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(C->FPrevWndProc));
    // Detached after the procedure is restored, so later messages to this handle no longer find
    // the control.
    DetachControl(Wnd);
    if (C->FHandle == Wnd) C->FHandle = nullptr;
  }
  return R;
}

namespace qzui_detail {
// Both sizes are loaded on the first call only. LR_SHARED leaves them to the system, so they are
// never destroyed, and each is null if the program has no icon 1.
HICON ProgramIcon(bool Small) {
  // Icon 1 of the program (its own, made at build time); a program without one has none.
  static HICON Icons[2] = {
      static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                    GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR | LR_SHARED)),
      static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                    GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR | LR_SHARED))};
  return Icons[Small ? 1 : 0];
}

namespace {
// Every window of the program's classes shows the program icon in its title and on the taskbar.
void SetProgramIcons(WNDCLASSEXW& WC) {
  WC.hIcon = ProgramIcon(false);
  WC.hIconSm = ProgramIcon(true);
}
}  // namespace

const wchar_t* OwnWindowClass() {
  static bool Registered = false;
  if (!Registered) {
    WNDCLASSEXW WC{};
    WC.cbSize = sizeof WC;
    // CS_DBLCLKS makes the window receive the double-click messages that WndProc turns into
    // OnDblClick.
    WC.style = CS_DBLCLKS;
    WC.lpfnWndProc = QZWindowProc;
    WC.hInstance = Instance();
    WC.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    SetProgramIcons(WC);
    WC.lpszClassName = L"QZWindow";
    // Registered only on the first call, since a class name can be registered once per module.
    RegisterClassExW(&WC);
    Registered = true;
  }
  return L"QZWindow";
}

const wchar_t* OwnWindowClass(const std::wstring& Name) {
  if (Name.empty()) return OwnWindowClass();
  // Node-based: the names handed out stay where they are.
  static std::set<std::wstring> Registered;
  // insert reports whether Name is new. A repeated name returns the string already registered
  // without registering it again.
  auto [It, Added] = Registered.insert(Name);
  if (Added) {
    WNDCLASSEXW WC{};
    WC.cbSize = sizeof WC;
    WC.style = CS_DBLCLKS;
    WC.lpfnWndProc = QZWindowProc;
    WC.hInstance = Instance();
    WC.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    SetProgramIcons(WC);
    WC.lpszClassName = It->c_str();
    RegisterClassExW(&WC);
  }
  return It->c_str();
}
}  // namespace qzui_detail

// ---------------------------------------------------------------------------------------------
// TControl
// ---------------------------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // The font starts at 96 pixels per inch. SetParent later scales it to the density of the parent.
  ++gControlsAlive;
  DefaultFontInto(FFont, 96);
  // A font change made from outside, with FSettingFont false, ends inheritance of the parent's
  // font. Inherited and scaled changes set the flag so that inheritance is kept.
  FFont.OnChange = [this](TObject*) {
    if (!FSettingFont) FParentFont = false;
    FontChanged();
  };
}

TControl::~TControl() {
  // The steps run in a fixed order. The control is marked as being destroyed (so its messages get
  // only the default handling), observers are told, owned components are freed, the action link is
  // dropped, the control leaves its parent and the window is destroyed last.
  BeginDestroy();
  SendFreeNotifications();
  DestroyComponents();
  if (FAction) {
    FAction->UnregisterClient(this);
    FAction = nullptr;
  }
  if (FParent) {
    TWinControl* P = FParent;
    // RemoveControl clears FParent itself, so the parent is held in P for the call.
    P->RemoveControl(this);
    FParent = nullptr;
  }
  DestroyHandle();
  --gControlsAlive;
}

void TControl::CreateParams(TCreateParams& P) {
  // An empty class name together with OwnClass selects the shared class that OwnWindowClass
  // registers.
  P.WinClassName.clear();
  P.OwnClass = true;
  P.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (FVisible) P.Style |= WS_VISIBLE;
  if (!FEnabled) P.Style |= WS_DISABLED;
  // A child window needs its parent's window. FParent->Handle() may create the parent's window
  // first.
  if (!FParent) throw Exception(L"Control '" + Name() + L"' has no parent window");
  P.WndParent = FParent->Handle();
}

void TControl::CreateWnd() {
  qzui_detail::EnsureCommonControls();
  TCreateParams P;
  CreateParams(P);
  FOwnClass = P.OwnClass;
  if (P.Style & WS_CHILD) {
    // The ID is assigned once and kept, so a recreated window gets the same one.
    if (!FControlId) FControlId = qzui_detail::NextControlId();
  }
  // For a child window the menu argument carries its ID, and WM_MEASUREITEM later finds the child
  // by it. Top-level windows pass no menu.
  HMENU Id = (P.Style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(FControlId)) : nullptr;
  int X = FLeft, Y = FTop, W = FWidth, H = FHeight;
  HWND Wnd;
  if (P.OwnClass) {
    // No text at all rather than an empty one: the default handling then stores none (under Wine
    // storing one is a round trip to the server for each window made).
    const wchar_t* Text = FText.empty() ? nullptr : FText.c_str();
    Wnd = CreateWindowExW(P.ExStyle, qzui_detail::OwnWindowClass(P.WinClassName), Text, P.Style, X, Y, W, H,
                          P.WndParent, Id, Instance(), this);
  } else {
    // For a system class, the control is attached and subclassed only after CreateWindowExW
    // returns, so messages sent during creation go to the class's own procedure alone.
    Wnd = CreateWindowExW(P.ExStyle, P.WinClassName.c_str(), FText.c_str(), P.Style, X, Y, W, H, P.WndParent, Id,
                          Instance(), nullptr);
    if (Wnd) {
      FHandle = Wnd;
      AttachControl(Wnd, this);
      // The class's procedure is kept so that DefaultHandler can pass unhandled messages on to it.
      FPrevWndProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Wnd, GWLP_WNDPROC));
      SetWindowLongPtrW(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(QZSubclassProc));
    }
  }
  if (!Wnd) {
    DWORD E = GetLastError();
    throw EOSError(L"Cannot create the window of '" + Name() + L"' (" + ClassName() + L")", E);
  }
  FHandle = Wnd;
  InitWnd();
}

void TControl::InitWnd() {
  // FALSE means no redraw, because the new window has not been painted yet.
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Handle()), FALSE);
  // Standard controls may size themselves (status bars); take their bounds as they are.
  RECT R;
  GetWindowRect(FHandle, &R);
  HWND P = GetParent(FHandle);
  // A child's bounds are kept relative to its parent's client area, while a top-level window keeps
  // screen coordinates.
  if (P && (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD))
    MapWindowPoints(HWND_DESKTOP, P, reinterpret_cast<POINT*>(&R), 2);
  FLeft = R.left;
  FTop = R.top;
  FWidth = R.right - R.left;
  FHeight = R.bottom - R.top;
}

void TControl::DestroyWnd() {
  if (FHandle) {
    // Keep what the user typed.
    if (!FOwnClass) {
      int N = GetWindowTextLengthW(FHandle);
      // The buffer has room for the terminator, then is cut back to N characters.
      std::wstring S(static_cast<size_t>(N) + 1, L'\0');
      GetWindowTextW(FHandle, S.data(), N + 1);
      S.resize(static_cast<size_t>(N));
      FText = S;
    }
    DestroyWindow(FHandle);
  }
}

void TControl::DestroyHandle() {
  if (FHandle) DestroyWnd();
  // Cleared here as well, since nothing else has cleared it when no window existed.
  FHandle = nullptr;
}

HWND TControl::Handle() {
  if (!FHandle) {
    // Creating the parent's window also creates the windows of its children, this one included.
    // The second check avoids making a second window, and a control waiting to be shown gets its
    // window from the CreateWnd below.
    if (FParent && !FParent->FHandle) {
      FParent->Handle();  // creates this one too
      if (FHandle) return FHandle;
    }
    CreateWnd();
  }
  return FHandle;
}

void TControl::RecreateWnd() {
  if (!FHandle) return;
  // Destroying the window destroys its child windows too, and each clears its own FHandle at
  // WM_NCDESTROY.
  DestroyHandle();
  Handle();
  if (auto* W = dynamic_cast<TWinControl*>(this)) {
    // Gives a window to every child still without one, including those that wait to be shown, then
    // lays them out once.
    for (TControl* C : W->FControls)
      if (!C->FHandle) C->Handle();
    W->Realign();
  }
}

// Without a window nothing is sent and no window is created; the answer is 0.
LRESULT TControl::Perform(UINT Msg, WPARAM W, LPARAM L) { return FHandle ? SendMessageW(FHandle, Msg, W, L) : 0; }

LRESULT TControl::DefaultHandler(UINT Msg, WPARAM W, LPARAM L) {
  if (!FHandle) return 0;
  // Only own classes skip the computation. System classes work out their own client area.
  if (Msg == WM_NCCALCSIZE && FOwnClass && !StylesGiveNonClientArea(FHandle))
    return 0;  // the client is the whole window
  // Own classes, and windows not yet subclassed, take DefWindowProcW. Subclassed windows pass the
  // message to the class's original procedure.
  if (FOwnClass || !FPrevWndProc) return DefWindowProcW(FHandle, Msg, W, L);
  return CallWindowProcW(FPrevWndProc, FHandle, Msg, W, L);
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (AParent == this) throw Exception(L"A control cannot be its own parent");
  // Walks the new parent's ancestors. Making a control the child of its own descendant would form
  // a cycle in the tree.
  for (TControl* P = AParent; P; P = P->FParent)
    if (P == this) throw Exception(L"A control cannot be the parent of its parent");
  // The control leaves its old parent before it joins the new one.
  if (FParent) FParent->RemoveControl(this);
  if (AParent) {
    AParent->InsertControl(this);
    // Density: controls without one take the parent's; designed ones (forms, frames) scale to it.
    if (FCurrentPPI == 0) {
      std::function<void(TControl*, int)> Adopt = [&](TControl* C, int PPI) {
        if (C->FCurrentPPI != 0) return;
        C->FCurrentPPI = PPI;
        // Its bounds are given at the parent's density from now on; its font keeps its size in
        // points (a font of its own, made at 96 dpi, drew at two thirds of its size at 144).
        C->FSettingFont = true;
        C->FFont.ScaleForPPI(PPI);
        C->FSettingFont = false;
        if (auto* W = dynamic_cast<TWinControl*>(C))
          for (TControl* Ch : W->FControls) Adopt(Ch, PPI);
      };
      // If the parent has no density either, the control stays at 0 and adopts one later.
      if (AParent->FCurrentPPI) Adopt(this, AParent->FCurrentPPI);
    } else if (AParent->FCurrentPPI && AParent->FCurrentPPI != FCurrentPPI) {
      // A control that already has a density is scaled to the parent's. For example, bounds set at
      // 96 grow by half in a parent at 144.
      ScaleForPPI(AParent->FCurrentPPI);
    }
    // Inherited font and color are taken from the new parent.
    if (FParentFont) ParentFontChanged();
    if (FParentColor) ParentColorChanged();
  }
  // An existing window is moved under the new parent's window when there is one. Otherwise it is
  // destroyed and made again later through Handle().
  if (FHandle) {
    if (AParent && AParent->FHandle)
      ::SetParent(FHandle, AParent->FHandle);
    else
      DestroyHandle();
  } else if (AParent && AParent->FHandle && !WindowWaitsForShow(this) && !AParent->FChildWindowsLater) {
    CreateWnd();
    if (auto* W = dynamic_cast<TWinControl*>(this)) {
      for (TControl* C : W->FControls)
        if (!C->FHandle && !WindowWaitsForShow(C)) C->Handle();
      W->Realign();
    }
  }
  if (AParent) {
    // -1 marks the anchor reference as unset, and UpdateAnchorRules records it against the new
    // parent's client size.
    FAnchorParentSize = SIZE{-1, -1};
    UpdateAnchorRules();
    // A control that is not docked and keeps the default anchors needs no layout.
    if (FAlign != alNone || FAnchors != (akLeft | akTop)) AParent->Realign();
  }
}

// Bounds ------------------------------------------------------------------------------------

void TControl::ApplyConstraints(int& W, int& H) const {
  // A maximum of 0 means no limit. The minimum is applied after the maximum, so it wins a
  // conflict: Max 100, Min 150 and W 200 give 150.
  if (FConstraints.MaxWidth > 0 && W > FConstraints.MaxWidth) W = FConstraints.MaxWidth;
  if (FConstraints.MaxHeight > 0 && H > FConstraints.MaxHeight) H = FConstraints.MaxHeight;
  if (W < FConstraints.MinWidth) W = FConstraints.MinWidth;
  if (H < FConstraints.MinHeight) H = FConstraints.MinHeight;
  if (W < 0) W = 0;
  if (H < 0) H = 0;
}

void TControl::SetAlignedBounds(int L, int T, int W, int H) {
  ApplyConstraints(W, H);
  // Unchanged bounds return early, which keeps layout passes from feeding each other.
  if (L == FLeft && T == FTop && W == FWidth && H == FHeight) return;
  bool Sized = W != FWidth || H != FHeight;
  FLeft = L;
  FTop = T;
  FWidth = W;
  FHeight = H;
  // With a window, SetWindowPos leads to WM_WINDOWPOSCHANGED and WM_SIZE, whose handling realigns
  // and calls Resize. Without a window both are done here, and only when the size changed.
  if (FHandle) {
    ApplyWindowBounds(L, T, W, H);
  } else if (Sized) {
    if (auto* Wc = dynamic_cast<TWinControl*>(this)) Wc->Realign();
    Resize();
  }
  if (FParent) FParent->ChildBoundsChanged(this);
}

void TControl::ApplyWindowBounds(int L, int T, int W, int H) {
  SetWindowPos(FHandle, nullptr, L, T, W, H, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void TControl::SetBounds(int L, int T, int W, int H) {
  // Bounds given by the parent's own layout must neither reset the anchor reference nor ask for
  // another layout.
  bool InLayout = FParent && FParent->FAligning;
  SetAlignedBounds(L, T, W, H);
  if (!InLayout) {
    UpdateAnchorRules();
    RequestAlign();
  }
}

void TControl::RequestAlign() {
  // Only visible docked controls change the parent's layout.
  if (FParent && FAlign != alNone && FVisible) FParent->Realign();
}

void TControl::UpdateAnchorRules() {
  // The anchor rectangle and the parent's size are recorded together, and AlignControls measures
  // later parent sizes against them.
  FAnchorRect = BoundsRect();
  if (FParent) {
    RECT R = FParent->ClientRect();
    FAnchorParentSize = SIZE{R.right - R.left, R.bottom - R.top};
  }
}

RECT TControl::ClientRect() const {
  RECT R{0, 0, FWidth, FHeight};
  // Without a window the whole bounds count as client area.
  if (FHandle) GetClientRect(FHandle, &R);
  return R;
}

void TControl::SetClientSize(int W, int H) {
  RECT R = ClientRect();
  // The frame size (bounds minus client) is kept. A control 300 wide with a 284-wide client asked
  // for a client of 400 becomes 416 wide.
  SetBounds(FLeft, FTop, FWidth - (R.right - R.left) + W, FHeight - (R.bottom - R.top) + H);
}

// Handle() creates the window if there is none yet.
POINT TControl::ClientToScreen(POINT P) {
  ::ClientToScreen(Handle(), &P);
  return P;
}

POINT TControl::ScreenToClient(POINT P) {
  ::ScreenToClient(Handle(), &P);
  return P;
}

void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  TAlign Old = FAlign;
  FAlign = Value;
  // A docked control gets the default anchors, so the anchor pass in AlignControls skips it.
  if (Value != alNone) FAnchors = akLeft | akTop;  // aligned controls follow the layout
  if (FParent) {
    // On leaving docking, the bounds the layout gave become the new anchor reference.
    if (Value == alNone && Old != alNone) UpdateAnchorRules();
    FParent->Realign();
  }
}

void TControl::SetAnchors(TAnchors Value) {
  if (Value == FAnchors) return;
  FAnchors = Value;
  UpdateAnchorRules();
}

void TControl::SetConstraints(const TSizeConstraints& Value) {
  FConstraints = Value;
  int W = FWidth, H = FHeight;
  ApplyConstraints(W, H);
  // Bounds change only when the new constraints push the current size out of range.
  if (W != FWidth || H != FHeight) SetBounds(FLeft, FTop, W, H);
}

// State -------------------------------------------------------------------------------------

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  VisibleChanged();
}

void TControl::VisibleChanged() {
  // A window put off until the control shows is made now (shown by its style).
  if (FVisible && !FHandle && FHandleWhenShown && FParent && FParent->FHandle) Handle();
  // SW_SHOWNA shows the window without activating it.
  if (FHandle) ShowWindow(FHandle, FVisible ? SW_SHOWNA : SW_HIDE);
  if (FParent && (FAlign != alNone)) FParent->Realign();
}

bool TControl::Showing() const {
  // The control counts as showing only if it and every ancestor are visible.
  for (const TControl* C = this; C; C = C->FParent)
    if (!C->FVisible) return false;
  return true;
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  // The window is enabled or disabled at once. EnabledChanged then runs for whatever more the
  // control needs.
  if (FHandle) EnableWindow(FHandle, Value);
  EnabledChanged();
}

bool TControl::IsEnabledChain() const {
  for (const TControl* C = this; C; C = C->FParent)
    if (!C->FEnabled) return false;
  return true;
}

std::wstring TControl::Text() const {
  // Windows of system classes are read, because they hold the live text. Own-class windows and
  // controls without a window use FText.
  if (FHandle && !FOwnClass) {
    int N = GetWindowTextLengthW(FHandle);
    std::wstring S(static_cast<size_t>(N) + 1, L'\0');
    int Got = GetWindowTextW(FHandle, S.data(), N + 1);
    // GetWindowTextLengthW can report more than is copied, so the string is cut to what was read,
    // and to nothing on a failed read.
    S.resize(static_cast<size_t>(std::max(0, Got)));
    return S;
  }
  return FText;
}

void TControl::SetText(const std::wstring& Value) {
  // Unchanged text is still stored, which brings FText in line with a system window's text, but it
  // fires no TextChanged and no repaint.
  if (Value == Text()) {
    FText = Value;
    return;
  }
  FText = Value;
  if (FHandle) SetWindowTextW(FHandle, Value.c_str());
  TextChanged();
  // Own-class windows draw their text themselves, so they are repainted.
  if (FOwnClass) Invalidate();
}

void TControl::SetParentShowHint(bool Value) {
  FParentShowHint = Value;
  // The parent's value is copied when the flag is turned on. InsertControl copies it again on each
  // new parent.
  if (Value && FParent) FShowHint = FParent->FShowHint;
}

void TControl::SetParentFont(bool Value) {
  FParentFont = Value;
  if (Value) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParent || !FParentFont) return;
  // The flag keeps the font's OnChange from ending inheritance while the parent's font is copied
  // in.
  FSettingFont = true;
  FFont.Assign(FParent->FFont);
  FSettingFont = false;
}

void TControl::FontChanged() {
  if (FHandle) {
    // TRUE asks the control to redraw with the new font.
    SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Handle()), TRUE);
    Invalidate();
  }
}

void TControl::SetColor(TColor Value) {
  // The flag is cleared before the equality check, so any outside call ends inheritance, even one
  // that passes the current color.
  if (!FSettingColor) FParentColor = false;
  if (Value == FColor) return;
  FColor = Value;
  ColorChanged();
}

void TControl::SetParentColor(bool Value) {
  FParentColor = Value;
  if (Value) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (!FParent || !FParentColor) return;
  FSettingColor = true;
  // The flag keeps the inherited color from ending inheritance.
  SetColor(FParent->FColor);
  FSettingColor = false;
}

void TControl::ColorChanged() { Invalidate(); }

HBRUSH TControl::BackgroundBrush() {
  // One brush is reused and follows the current color on every call.
  FBackBrush.SetColor(FColor);
  return FBackBrush.Handle();
}

// Serves the WM_CTLCOLOR messages that the parent reflects to this control. The control's font and
// background colors are put into the DC, and the brush returned paints the background.
HBRUSH TControl::CNCtlColor(HDC DC) {
  SetTextColor(DC, ColorToRGB(FFont.Color()));
  SetBkColor(DC, ColorToRGB(FColor));
  return BackgroundBrush();
}

void TControl::Notification(TComponent* AComponent) {
  TComponent::Notification(AComponent);
  // Drops the menu pointer once the menu is freed, so it never dangles.
  if (AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
  // The old menu stops notifying this control before the new one starts.
  if (FPopupMenu) RemoveFreeNotification(FPopupMenu);
  FPopupMenu = Value;
  if (Value) FreeNotification(Value);
}

void TControl::Invalidate() {
  if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

void TControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TControl::Repaint() {
  if (FHandle) RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TControl::BringToFront() {
  if (FHandle) SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TControl::SendToBack() {
  if (FHandle) SetWindowPos(FHandle, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

// Density -------------------------------------------------------------------------------------

void TControl::ScaleForPPI(int NewPPI) {
  // Densities of 0 or below are ignored.
  if (NewPPI <= 0) return;
  int Old = CurrentPPI();
  // The same density is skipped only when it has already been recorded. A control still at 0 goes
  // through ChangeScale, which records NewPPI.
  if (NewPPI == Old && FCurrentPPI != 0) return;
  auto* W = dynamic_cast<TWinControl*>(this);
  // Layout is suspended while sizes change and runs once at EnableAlign.
  if (W) W->DisableAlign();
  ChangeScale(NewPPI, Old);
  if (W) W->EnableAlign();
}

void TControl::ScaleBy(int M, int D) {
  // For example, ScaleBy(3, 2) at 96 runs ChangeScale(144, 96), which makes bounds half as large
  // again. Every control's density and its font's density are then put back, so sizes grow by half
  // while the recorded densities stay at 96.
  if (M <= 0 || D <= 0 || M == D) return;
  // ChangeScale speaks in densities: scale as if the density went up by M / D, then give every
  // control (and its font) back the density it had, keeping the new sizes.
  struct TKept {
    TControl* C;
    int PPI, FontPPI;
  };
  std::vector<TKept> Kept;
  std::function<void(TControl*)> Keep = [&](TControl* C) {
    Kept.push_back({C, C->FCurrentPPI, C->FFont.PixelsPerInch()});
    if (auto* W = dynamic_cast<TWinControl*>(C))
      for (TControl* X : W->FControls) Keep(X);
  };
  Keep(this);
  const int PPI = CurrentPPI();
  auto* W = dynamic_cast<TWinControl*>(this);
  if (W) W->DisableAlign();
  ChangeScale(MulDiv(PPI, M, D), PPI);
  for (const TKept& K : Kept) {
    K.C->FCurrentPPI = K.PPI;
    K.C->FFont.SetPixelsPerInch(K.FontPPI);
  }
  if (W) W->EnableAlign();
}

void TControl::ChangeScale(int M, int D) {
  // The density is recorded even when nothing needs scaling.
  FCurrentPPI = M;
  if (M == D) return;
  auto S = [&](int V) { return MulDiv(V, M, D); };
  if (FConstraints.MinWidth) FConstraints.MinWidth = S(FConstraints.MinWidth);
  if (FConstraints.MinHeight) FConstraints.MinHeight = S(FConstraints.MinHeight);
  if (FConstraints.MaxWidth) FConstraints.MaxWidth = S(FConstraints.MaxWidth);
  if (FConstraints.MaxHeight) FConstraints.MaxHeight = S(FConstraints.MaxHeight);
  // The anchor reference is scaled too, so later anchoring keeps the new distances.
  FAnchorRect = RECT{S(FAnchorRect.left), S(FAnchorRect.top), S(FAnchorRect.right), S(FAnchorRect.bottom)};
  // An unset reference (-1) stays unset.
  if (FAnchorParentSize.cx >= 0) FAnchorParentSize = SIZE{S(FAnchorParentSize.cx), S(FAnchorParentSize.cy)};
  if (FParent) {
    // Scale the edges, not the sizes, so that neighbours keep touching.
    int L = S(FLeft), T = S(FTop), R = S(FLeft + FWidth), B = S(FTop + FHeight);
    SetAlignedBounds(L, T, R - L, B - T);
  }
  // The font last: controls that size themselves to their text (labels) do it from here.
  FSettingFont = true;
  // The font is told it was at the old density, then scaled to the new one.
  FFont.SetPixelsPerInch(D);
  FFont.ScaleForPPI(M);
  FSettingFont = false;
}

// Actions -------------------------------------------------------------------------------------

void TControl::SetAction(TBasicAction* Value) { LinkAction(FAction, Value); }

void TControl::ActionChanged(TBasicAction* Sender) {
  // Only a TAction carries caption, hint and states. Other actions change nothing.
  auto* A = dynamic_cast<TAction*>(Sender);
  if (!A) return;
  SetCaption(A->Caption());
  SetHint(A->Hint());
  SetEnabled(A->Enabled());
  SetVisible(A->Visible());
}

void TControl::ActionFreed(TBasicAction* Sender) {
  // Cleared only when the freed action is the one linked.
  if (Sender == FAction) FAction = nullptr;
}

void TControl::Click() {
  // An OnClick of its own wins over the action's (a handler set on the control by code).
  if (FAction && !OnClick) {
    FAction->Execute();
    return;
  }
  if (OnClick) OnClick(this);
}

void TControl::GetStringProps(TStringProps& Props) {
  // Each entry binds a getter and a setter to this control, so entries must not be used after the
  // control is freed.
  Props.push_back({L"Caption", [this] { return Caption(); }, [this](const std::wstring& V) { SetCaption(V); }});
  Props.push_back({L"Hint", [this] { return FHint; }, [this](const std::wstring& V) { SetHint(V); }});
  TStringProp F{L"Font.Name", [this] { return FFont.Name(); }, [this](const std::wstring& V) { FFont.SetName(V); }};
  F.InFont = true;
  Props.push_back(F);
}

// Mouse and keys --------------------------------------------------------------------------------

void TControl::MouseDown(TMouseButton B, TShiftState S, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, B, S, X, Y);
}

void TControl::MouseUp(TMouseButton B, TShiftState S, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, B, S, X, Y);
}

void TControl::MouseMove(TShiftState S, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, S, X, Y);
}

void TControl::DoContextPopup(POINT P, bool& Handled) {
  if (OnContextPopup) {
    POINT C = P;
    // P arrives in screen coordinates. The handler receives client coordinates, while the menu
    // pops up at the screen point.
    if (FHandle) ::ScreenToClient(FHandle, &C);
    OnContextPopup(this, C, Handled);
    if (Handled) return;
  }
  // A handler that sets Handled keeps the menu from opening.
  if (FPopupMenu && FPopupMenu->AutoPopup) {
    FPopupMenu->SetPopupComponent(this);
    FPopupMenu->Popup(P.x, P.y);
    Handled = true;
  }
}

// By default no key is consumed. Returning true makes RunKeyEvents set the key to 0.
bool TControl::DoKeyDown(WORD& Key, TShiftState Shift) {
  (void)Key;
  (void)Shift;
  return false;
}
bool TControl::DoKeyPress(wchar_t& Key) {
  (void)Key;
  return false;
}
bool TControl::DoKeyUp(WORD& Key, TShiftState Shift) {
  (void)Key;
  (void)Shift;
  return false;
}

bool TControl::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    case WM_WINDOWPOSCHANGED: {
      // Take the bounds the window really has (the user resizing a form, a control sizing
      // itself) before the default handling sends WM_SIZE.
      if (FHandle && !IsIconic(FHandle)) {
        auto* WP = reinterpret_cast<WINDOWPOS*>(L);
        // Bounds are read only when the window really moved or was resized.
        if (!(WP->flags & SWP_NOSIZE) || !(WP->flags & SWP_NOMOVE)) {
          RECT R;
          GetWindowRect(FHandle, &R);
          HWND P = GetParent(FHandle);
          if (P && (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD))
            MapWindowPoints(HWND_DESKTOP, P, reinterpret_cast<POINT*>(&R), 2);
          FLeft = R.left;
          FTop = R.top;
          FWidth = R.right - R.left;
          FHeight = R.bottom - R.top;
        }
      }
      // The default handling then sends WM_SIZE and WM_MOVE, which find the fields already up to
      // date.
      Result = DefaultHandler(Msg, W, L);
      return true;
    }
    case WM_SIZE:
      Result = DefaultHandler(Msg, W, L);
      // Minimizing leaves the layout and Resize alone.
      if (W != SIZE_MINIMIZED) {
        if (auto* Wc = dynamic_cast<TWinControl*>(this)) Wc->Realign();
        Resize();
      }
      return true;
    case WM_NCPAINT:
      // A child window without a frame or scroll bars has nothing outside its client area to
      // paint, yet the system's non-client paint (a themed one under Wine) costs about a
      // millisecond per window: most of our windows are such, and all are painted when shown.
      if (FHandle && ClientFillsWindow(FHandle)) {
        Result = 0;
        return true;
      }
      return false;
    case WM_ERASEBKGND:
      // Own-class windows fill their background with the control's color and answer 1 (erased).
      // System classes erase themselves.
      if (FOwnClass) {
        RECT R;
        GetClientRect(FHandle, &R);
        FillRect(reinterpret_cast<HDC>(W), &R, BackgroundBrush());
        Result = 1;
        return true;
      }
      return false;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      TMouseButton B = (Msg == WM_LBUTTONDOWN || Msg == WM_LBUTTONDBLCLK)   ? mbLeft
                       : (Msg == WM_RBUTTONDOWN || Msg == WM_RBUTTONDBLCLK) ? mbRight
                                                                            : mbMiddle;
      bool Dbl = Msg == WM_LBUTTONDBLCLK || Msg == WM_RBUTTONDBLCLK || Msg == WM_MBUTTONDBLCLK;
      // Armed by a single press, never by a double-click, so the release after a double-click
      // gives no second Click.
      if (B == mbLeft && ClicksOnMouseUp()) FClickPending = !Dbl;
      // Own-class windows take the focus on a left click only when they are tab stops. Mouse
      // capture makes the release arrive here even outside the window.
      if (FOwnClass && B == mbLeft) {
        if (auto* Wc = dynamic_cast<TWinControl*>(this))
          if (Wc->TabStop() && Wc->CanFocus() && !Wc->Focused()) Wc->SetFocus();
        SetCapture(FHandle);
      }
      // Own-class windows fire OnDblClick before MouseDown, and system classes after it.
      if (Dbl && B == mbLeft && OnDblClick && FOwnClass) OnDblClick(this);
      MouseDown(B, KeysToShiftState(W) | (Dbl ? static_cast<unsigned>(ssDouble) : 0u), GET_X_LPARAM(L),
                GET_Y_LPARAM(L));
      if (Dbl && B == mbLeft && OnDblClick && !FOwnClass) OnDblClick(this);
      // Returning false lets the default handling see the press too, which system controls need.
      return false;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      TMouseButton B = Msg == WM_LBUTTONUP ? mbLeft : (Msg == WM_RBUTTONUP ? mbRight : mbMiddle);
      int X = GET_X_LPARAM(L), Y = GET_Y_LPARAM(L);
      bool WasPending = FClickPending && B == mbLeft;
      if (B == mbLeft) FClickPending = false;
      // Capture is released only by own-class windows, the ones that took it on the press.
      if (FOwnClass && B == mbLeft && GetCapture() == FHandle) ReleaseCapture();
      MouseUp(B, KeysToShiftState(W), X, Y);
      // Click fires only if the release lands inside the client area. Pressing, dragging off and
      // releasing outside gives none.
      if (WasPending && ClicksOnMouseUp() && FHandle) {
        RECT R;
        GetClientRect(FHandle, &R);
        POINT P{X, Y};
        if (PtInRect(&R, P)) Click();
      }
      return false;
    }
    case WM_MOUSEMOVE:
      // Leave tracking is requested once per entry. WM_MOUSELEAVE clears the flag, so the next
      // move requests it again.
      if (!FMouseInControl) {
        FMouseInControl = true;
        TRACKMOUSEEVENT T{sizeof T, TME_LEAVE, FHandle, 0};
        TrackMouseEvent(&T);
        if (OnMouseEnter) OnMouseEnter(this);
      }
      MouseMove(KeysToShiftState(W), GET_X_LPARAM(L), GET_Y_LPARAM(L));
      return false;
    case WM_MOUSELEAVE:
      FMouseInControl = false;
      if (OnMouseLeave) OnMouseLeave(this);
      return false;
    case WM_MOUSEWHEEL:
      if (OnMouseWheel) {
        bool Handled = false;
        POINT P{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
        // P stays in screen coordinates, as WM_MOUSEWHEEL supplies them.
        OnMouseWheel(this, KeysToShiftState(GET_KEYSTATE_WPARAM(W)), GET_WHEEL_DELTA_WPARAM(W), P, Handled);
        if (Handled) {
          Result = 0;
          return true;
        }
      }
      return false;
    case WM_CONTEXTMENU: {
      POINT P{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
      if (P.x == -1 && P.y == -1) {  // from the keyboard: the control's centre
        RECT R;
        GetClientRect(FHandle, &R);
        P = POINT{R.right / 2, R.bottom / 2};
        ::ClientToScreen(FHandle, &P);
      }
      bool Handled = false;
      DoContextPopup(P, Handled);
      if (Handled) {
        Result = 0;
        return true;
      }
      return false;
    }
    case WM_SETCURSOR:
      // Only client-area hits on this window itself count, not those passed up from a child.
      if (LOWORD(L) == HTCLIENT && reinterpret_cast<HWND>(W) == FHandle) {
        // A program-wide Screen cursor, such as the hourglass, overrides the control's own cursor.
        TCursor C = Screen.Cursor() != crDefault ? Screen.Cursor() : FCursor;
        if (C != crDefault) {
          ::SetCursor(CursorHandle(C));
          Result = TRUE;
          return true;
        }
      }
      return false;
    default: return false;
  }
}

// ---------------------------------------------------------------------------------------------
// TWinControl
// ---------------------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // The window goes before the children are deleted, and destroying it destroys their windows
  // along with it.
  BeginDestroy();
  SendFreeNotifications();
  DestroyComponents();
  DestroyHandle();
  // Children go with their parent, whoever owns them.
  while (!FControls.empty()) {
    // Children are deleted from the back. Each destructor removes its child from FControls through
    // RemoveControl, so the loop ends, and Destroying() keeps that removal from realigning.
    TControl* C = FControls.back();
    delete C;
  }
}

void TWinControl::CreateParams(TCreateParams& P) {
  TControl::CreateParams(P);
  // With WS_CLIPCHILDREN the parent's painting leaves child areas alone, which ChildWindowsCover
  // relies on.
  P.Style |= WS_CLIPCHILDREN;
  if (FTabStop) P.Style |= WS_TABSTOP;
}

void TWinControl::CreateWnd() {
  TControl::CreateWnd();
  // Each child's window is made directly, skipping children that wait to be shown. A windowed
  // child makes its own children in turn, and one Realign follows.
  for (TControl* C : FControls)
    if (!C->FHandle && !WindowWaitsForShow(C)) C->CreateWnd();
  Realign();
}

void TWinControl::DestroyWnd() { TControl::DestroyWnd(); }

bool TWinControl::ContainsControl(const TControl* Control) const {
  for (const TControl* C = Control; C; C = C->Parent())
    if (C == this) return true;
  return false;
}

void TWinControl::InsertControl(TControl* C) {
  FControls.push_back(C);
  C->FParent = this;
  // Only windowed children enter the tab list, in insertion order, which is their first tab order.
  if (auto* W = dynamic_cast<TWinControl*>(C)) FTabList.push_back(W);
  if (C->FParentShowHint) C->FShowHint = FShowHint;
}

void TWinControl::RemoveControl(TControl* C) {
  // The form is told while the control is still in the tree.
  if (TCustomForm* F = GetParentForm(this)) F->ControlRemoving(C);
  auto It = std::find(FControls.begin(), FControls.end(), C);
  if (It != FControls.end()) FControls.erase(It);
  auto T = std::find(FTabList.begin(), FTabList.end(), dynamic_cast<TWinControl*>(C));
  if (T != FTabList.end()) FTabList.erase(T);
  C->FParent = nullptr;
  // No layout is run while this control is itself being destroyed.
  if (!Destroying() && C->FAlign != alNone) Realign();
}

void TWinControl::SetTabStop(bool Value) {
  if (Value == FTabStop) return;
  FTabStop = Value;
  if (FHandle) {
    LONG S = GetWindowLongW(FHandle, GWL_STYLE);
    // The style of a live window is updated in place.
    SetWindowLongW(FHandle, GWL_STYLE, Value ? (S | WS_TABSTOP) : (S & ~WS_TABSTOP));
  }
}

int TWinControl::TabOrder() const {
  if (!FParent) return -1;
  auto& L = FParent->FTabList;
  auto It = std::find(L.begin(), L.end(), this);
  // The position in the parent's tab list, or -1 without a parent.
  return It == L.end() ? -1 : static_cast<int>(It - L.begin());
}

void TWinControl::SetTabOrder(int Value) {
  if (!FParent) return;
  auto& L = FParent->FTabList;
  auto It = std::find(L.begin(), L.end(), this);
  if (It == L.end()) return;
  L.erase(It);
  // With three others, SetTabOrder(10) puts the control last at index 3, and a negative value puts
  // it first.
  Value = std::clamp(Value, 0, static_cast<int>(L.size()));
  L.insert(L.begin() + Value, this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  // Depth first: each control comes just before its own windowed descendants.
  for (TWinControl* C : FTabList) {
    List.push_back(C);
    C->GetTabOrderList(List);
  }
}

bool TWinControl::CanFocus() const {
  TCustomForm* F = GetParentForm(this);
  // A hidden form keeps all of its controls from taking the focus.
  if (F && !F->Visible()) return false;
  for (const TControl* C = this; C; C = C->Parent())
    if (!C->Visible() || !C->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  if (TCustomForm* F = GetParentForm(this)) {
    if (F != this && !F->Visible()) {
      // Focus a control of a hidden form: it takes the focus when the form shows.
      F->SetActiveControl(this);
      return;
    }
  }
  ::SetFocus(Handle());
}

bool TWinControl::Focused() const {
  HWND F = GetFocus();
  // Focus held by a descendant window, such as a combo box's edit, counts as focus on this
  // control.
  return FHandle && F && (F == FHandle || IsChild(FHandle, F));
}

TWinControl* TWinControl::FindNextControl(TWinControl* Current, bool GoForward, bool CheckTabStop) {
  std::vector<TWinControl*> List;
  GetTabOrderList(List);
  if (List.empty()) return nullptr;
  int N = static_cast<int>(List.size());
  int Start = -1;
  for (int i = 0; i < N; ++i)
    if (List[i] == Current) Start = i;
  // When Current is not in the list, the start is set so that forward search begins at index 0 and
  // backward search at N - 1.
  if (Start < 0) Start = GoForward ? N - 1 : 0;
  for (int k = 1; k <= N; ++k) {
    // Wraps around. With N = 4 and Start = 1 going forward it tries 2, 3, 0 and then 1.
    int i = GoForward ? (Start + k) % N : (Start - k + N) % N;
    TWinControl* C = List[i];
    // Current is never chosen, so a list holding only Current gives nullptr.
    if (C == Current) continue;
    if ((!CheckTabStop || C->TabStop()) && C->CanFocus()) return C;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop) {
  if (TWinControl* C = FindNextControl(Current, GoForward, CheckTabStop)) C->SetFocus();
}

void TWinControl::DoEnter() {
  // The form learns of the focus change before OnEnter runs.
  if (TCustomForm* F = GetParentForm(this)) F->FocusChanged(this);
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

bool TWinControl::RunKeyEvents(UINT Msg, WPARAM& W) {
  TCustomForm* F = GetParentForm(this);
  // With KeyPreview the form's handlers see each key first. This does not apply when the control
  // is the form itself.
  bool Preview = F && F != this && F->KeyPreview();
  if (Msg == WM_CHAR) {
    wchar_t Key = static_cast<wchar_t>(W);
    if (Preview && F->OnKeyPress) F->OnKeyPress(F, Key);
    // A handler that sets the key to 0 consumes it, and every later handler is skipped.
    if (Key && OnKeyPress) OnKeyPress(this, Key);
    if (Key && DoKeyPress(Key)) Key = 0;
    // The key is written back so that a changed key reaches the default handling.
    W = Key;
    return Key == 0;
  }
  WORD Key = static_cast<WORD>(W);
  TShiftState S = KeyboardStateToShiftState();
  if (Msg == WM_KEYDOWN || Msg == WM_SYSKEYDOWN) {
    if (Preview && F->OnKeyDown) F->OnKeyDown(F, Key, S);
    if (Key && OnKeyDown) OnKeyDown(this, Key, S);
    if (Key && DoKeyDown(Key, S)) Key = 0;
  } else {
    if (Preview && F->OnKeyUp) F->OnKeyUp(F, Key, S);
    if (Key && OnKeyUp) OnKeyUp(this, Key, S);
    if (Key && DoKeyUp(Key, S)) Key = 0;
  }
  W = Key;
  return Key == 0;
}

bool TWinControl::WantsKey(WORD Key) {
  if (!FHandle) return false;
  // WM_GETDLGCODE asks the control which navigation keys it handles itself.
  LRESULT Code = SendMessageW(FHandle, WM_GETDLGCODE, Key, 0);
  switch (Key) {
    case VK_TAB: return (Code & DLGC_WANTTAB) != 0;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: return (Code & DLGC_WANTARROWS) != 0;
    case VK_RETURN:
    case VK_ESCAPE: return (Code & DLGC_WANTALLKEYS) != 0;
    // Keys other than Tab, the arrows, Return and Escape are always wanted.
    default: return true;
  }
}

// Layout ----------------------------------------------------------------------------------------

void TWinControl::EnableAlign() {
  // The counter never drops below 0, and layout runs each time it reaches 0.
  if (FAlignDisabled > 0) --FAlignDisabled;
  if (FAlignDisabled == 0) Realign();
}

void TWinControl::SetChildWindowsLater(bool Value) {
  if (Value == FChildWindowsLater) return;
  FChildWindowsLater = Value;
  // Turning the deferral off makes the waiting children's windows now.
  if (Value || !FHandle) return;
  for (TControl* C : FControls)
    if (!C->FHandle && !WindowWaitsForShow(C)) C->CreateWnd();
  Realign();
}

void TWinControl::SetBorderWidth(int Value) {
  // Negative widths are treated as 0.
  FBorderWidth = std::max(0, Value);
  Realign();
}

RECT TWinControl::AlignRect() {
  RECT R = ClientRect();
  // Padding and border width come off each side. A client 200 wide with left and right padding of
  // 4 and a border of 2 leaves 188.
  R.left += Padding.left + FBorderWidth;
  R.top += Padding.top + FBorderWidth;
  R.right -= Padding.right + FBorderWidth;
  R.bottom -= Padding.bottom + FBorderWidth;
  return R;
}

void TWinControl::Realign() {
  // A request made during layout only sets a flag, and the loop runs at most four passes.
  if (FAlignDisabled > 0 || Destroying()) return;
  if (FAligning) {
    FRealignPending = true;
    return;
  }
  FAligning = true;
  int Passes = 0;
  do {
    FRealignPending = false;
    RECT R = AlignRect();
    AlignControls(R);
  } while (FRealignPending && ++Passes < 4);
  FAligning = false;
}

void TWinControl::AlignControls(RECT& R) {
  // Gathers the visible controls of one alignment, sorted by where they stand now. The stable sort
  // keeps list order on ties.
  auto Collect = [&](TAlign A) {
    std::vector<TControl*> L;
    for (TControl* C : FControls)
      if (C->FAlign == A && C->FVisible) L.push_back(C);
    auto Key = [A](TControl* C) {
      switch (A) {
        case alTop: return C->FTop;
        // The negated bottom edge puts the lowest control first, so it docks at the very bottom.
        // alRight works the same way with the right edge.
        case alBottom: return -(C->FTop + C->FHeight);
        case alLeft: return C->FLeft;
        case alRight: return -(C->FLeft + C->FWidth);
        default: return 0;
      }
    };
    std::stable_sort(L.begin(), L.end(), [&](TControl* a, TControl* b) { return Key(a) < Key(b); });
    return L;
  };
  for (TControl* C : Collect(alTop)) {
    // Top-docked controls take the full width and keep their height, and R shrinks below them. In
    // a client 300 high, panels 30 and 20 high land at 0 and 30, leaving R.top at 50.
    C->SetAlignedBounds(R.left, R.top, std::max(0L, R.right - R.left), C->FHeight);
    R.top += C->FHeight;
  }
  for (TControl* C : Collect(alBottom)) {
    C->SetAlignedBounds(R.left, R.bottom - C->FHeight, std::max(0L, R.right - R.left), C->FHeight);
    R.bottom -= C->FHeight;
  }
  for (TControl* C : Collect(alLeft)) {
    C->SetAlignedBounds(R.left, R.top, C->FWidth, std::max(0L, R.bottom - R.top));
    R.left += C->FWidth;
  }
  for (TControl* C : Collect(alRight)) {
    C->SetAlignedBounds(R.right - C->FWidth, R.top, C->FWidth, std::max(0L, R.bottom - R.top));
    R.right -= C->FWidth;
  }
  // Every alClient control gets the same remaining rectangle.
  for (TControl* C : Collect(alClient))
    C->SetAlignedBounds(R.left, R.top, std::max(0L, R.right - R.left), std::max(0L, R.bottom - R.top));

  // Anchored controls keep their distances to the anchored edges of the parent.
  RECT CR = ClientRect();
  int CW = CR.right - CR.left, CH = CR.bottom - CR.top;
  for (TControl* C : FControls) {
    // Docked controls and those with the default anchors are skipped.
    if (C->FAlign != alNone || C->FAnchors == (akLeft | akTop)) continue;
    // A control with no reference yet has it recorded now and is moved on a later pass.
    if (C->FAnchorParentSize.cx < 0) {
      C->UpdateAnchorRules();
      continue;
    }
    int DW = CW - C->FAnchorParentSize.cx, DH = CH - C->FAnchorParentSize.cy;
    const RECT& A = C->FAnchorRect;
    int L = A.left, T = A.top, W = A.right - A.left, H = A.bottom - A.top;
    // With a reference width of 400 and a client now 500, DW is 100. akLeft with akRight widens by
    // 100, akRight alone moves right by 100, and neither moves right by 50.
    if (C->FAnchors & akRight) {
      if (C->FAnchors & akLeft)
        W += DW;
      else
        L += DW;
    } else if (!(C->FAnchors & akLeft)) {
      L += DW / 2;
    }
    if (C->FAnchors & akBottom) {
      if (C->FAnchors & akTop)
        H += DH;
      else
        T += DH;
    } else if (!(C->FAnchors & akTop)) {
      // With neither top nor bottom anchored, the control stays centred by moving half the height
      // change.
      T += DH / 2;
    }
    C->SetAlignedBounds(L, T, W, H);
  }
}

void TWinControl::ChangeScale(int M, int D) {
  // With no change in density, only the density is recorded.
  if (M == D) {
    TControl::ChangeScale(M, D);
    return;
  }
  // No layout until everything has its new size: the rules (anchors, aligned sizes) are scaled
  // along with the bounds and applied once at the end.
  DisableAlign();
  TControl::ChangeScale(M, D);
  Padding = RECT{MulDiv(Padding.left, M, D), MulDiv(Padding.top, M, D), MulDiv(Padding.right, M, D),
                 MulDiv(Padding.bottom, M, D)};
  FBorderWidth = MulDiv(FBorderWidth, M, D);
  // Each child is scaled from its own density. A child still at 0 is taken to be at D.
  for (TControl* C : FControls) C->ChangeScale(M, C->FCurrentPPI ? C->FCurrentPPI : D);
  EnableAlign();
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  // Assign fires each inheriting child's own OnChange, which runs its FontChanged, so the font
  // spreads down the tree.
  for (TControl* C : FControls)
    if (C->FParentFont) C->ParentFontChanged();
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  // SetColor runs each inheriting child's ColorChanged when its color differs, so the color
  // spreads down the tree.
  for (TControl* C : FControls)
    if (C->FParentColor) C->ParentColorChanged();
}

void TWinControl::VisibleChanged() { TControl::VisibleChanged(); }

bool TWinControl::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    // Notifications reflected to the child that sent them.
    case WM_COMMAND:
      // A nonzero L is the child window that sent the notification. A zero L with a high word of 0
      // is a menu command.
      if (L) {
        if (TControl* C = FindControl(reinterpret_cast<HWND>(L)); C && C != this) {
          C->CNCommand(HIWORD(W));
          Result = 0;
          return true;
        }
      } else if (HIWORD(W) == 0 && TMenuItem::DispatchCommand(LOWORD(W))) {
        Result = 0;
        return true;
      }
      return false;
    case WM_NOTIFY: {
      auto* H = reinterpret_cast<NMHDR*>(L);
      if (TControl* C = FindControl(H->hwndFrom); C && C != this) {
        LRESULT R = 0;
        if (C->CNNotify(H, R)) {
          Result = R;
          return true;
        }
      }
      return false;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
      if (TControl* C = FindControl(reinterpret_cast<HWND>(L)); C && C != this) {
        Result = reinterpret_cast<LRESULT>(C->CNCtlColor(reinterpret_cast<HDC>(W)));
        return true;
      }
      return false;
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (L) {
        if (TControl* C = FindControl(reinterpret_cast<HWND>(L)); C && C != this) {
          // Scroll bar controls pass their own window in L. A zero L comes from this window's own
          // scroll bars and goes to the base handling.
          C->CNScroll(Msg, LOWORD(W), static_cast<short>(HIWORD(W)));
          Result = 0;
          return true;
        }
      }
      return TControl::WndProc(Msg, W, L, Result);
    case WM_DRAWITEM: {
      auto* D = reinterpret_cast<DRAWITEMSTRUCT*>(L);
      // Menu items are drawn elsewhere, so only controls are asked here.
      if (D->CtlType != ODT_MENU)
        if (TControl* C = FindControl(D->hwndItem); C && C != this && C->CNDrawItem(D)) {
          Result = TRUE;
          return true;
        }
      return false;
    }
    case WM_MEASUREITEM: {
      auto* M = reinterpret_cast<MEASUREITEMSTRUCT*>(L);
      if (M->CtlType != ODT_MENU)
        if (TControl* C = FindControl(GetDlgItem(FHandle, static_cast<int>(M->CtlID)));
            C && C != this && C->CNMeasureItem(M)) {
          Result = TRUE;
          return true;
        }
      return false;
    }
    // Returning false lets the default handling continue after the menus are told.
    case WM_INITMENUPOPUP: TMenu::DispatchPopup(reinterpret_cast<HMENU>(W)); return false;
    case WM_SETFOCUS:
      // The default handling runs first, so the window already has the focus when DoEnter runs.
      Result = DefaultHandler(Msg, W, L);
      DoEnter();
      return true;
    case WM_KILLFOCUS:
      Result = DefaultHandler(Msg, W, L);
      DoExit();
      return true;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR: {
      WPARAM Key = W;
      if (RunKeyEvents(Msg, Key)) {
        Result = 0;
        return true;
      }
      // A key the handlers changed is passed on to the default handling. A WM_CHAR whose
      // OnKeyPress turns 'a' into 'A' makes an edit insert 'A'.
      if (Key != W) {
        Result = DefaultHandler(Msg, Key, L);
        return true;
      }
      return false;
    }
    default: return TControl::WndProc(Msg, W, L, Result);
  }
}

// ---------------------------------------------------------------------------------------------
// TCustomControl
// ---------------------------------------------------------------------------------------------

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}

void TCustomControl::Paint() {
  if (OnPaint) OnPaint(this);
}

namespace {

// Whether the visible child windows of a window that clips its children cover its whole client
// area: nothing it paints can then be seen.
bool ChildWindowsCover(HWND Wnd) {
  // Without WS_CLIPCHILDREN the parent's painting can show under its children, so the window never
  // counts as covered.
  if (!(GetWindowLongPtrW(Wnd, GWL_STYLE) & WS_CLIPCHILDREN)) return false;
  RECT R;
  if (!GetClientRect(Wnd, &R) || IsRectEmpty(&R)) return false;
  // Each visible child's rectangle is subtracted from the client region. A NULLREGION result means
  // no area is left to see.
  HRGN Left = CreateRectRgnIndirect(&R);
  if (!Left) return false;
  HRGN Child = CreateRectRgn(0, 0, 0, 0);
  int Kind = SIMPLEREGION;
  // The loop stops as soon as the region is empty.
  for (HWND C = GetWindow(Wnd, GW_CHILD); C && Child && Kind != NULLREGION; C = GetWindow(C, GW_HWNDNEXT)) {
    // A transparent or layered child can show what lies under it.
    if (!IsWindowVisible(C) || (GetWindowLongPtrW(C, GWL_EXSTYLE) & (WS_EX_TRANSPARENT | WS_EX_LAYERED))) continue;
    RECT CR;
    GetWindowRect(C, &CR);
    MapWindowPoints(nullptr, Wnd, reinterpret_cast<POINT*>(&CR), 2);
    SetRectRgn(Child, CR.left, CR.top, CR.right, CR.bottom);
    Kind = CombineRgn(Left, Left, Child, RGN_DIFF);
  }
  if (Child) DeleteObject(Child);
  DeleteObject(Left);
  return Kind == NULLREGION;
}

}  // namespace

HBITMAP CreateDIB32(HDC DC, int Width, int Height, void** Bits) {
  BITMAPINFO BI{};
  BI.bmiHeader.biSize = sizeof BI.bmiHeader;
  BI.bmiHeader.biWidth = Width;
  // A negative height makes a top-down bitmap, with row 0 at the top.
  BI.bmiHeader.biHeight = -Height;
  BI.bmiHeader.biPlanes = 1;
  BI.bmiHeader.biBitCount = 32;
  BI.bmiHeader.biCompression = BI_RGB;
  void* P = nullptr;
  HBITMAP B = CreateDIBSection(DC, &BI, DIB_RGB_COLORS, &P, nullptr, 0);
  // A handle without pixel memory is freed and reported as a failure. Bits then receives null.
  if (B && !P) {
    DeleteObject(B);
    B = nullptr;
  }
  if (Bits) *Bits = P;
  return B;
}

HBITMAP CreatePaintBuffer(HDC DC, int Width, int Height) {
  HBITMAP B = CreateDIB32(DC, Width, Height, nullptr);
  // If the 32-bit DIB cannot be made, a bitmap compatible with the DC is used instead.
  return B ? B : CreateCompatibleBitmap(DC, Width, Height);
}

bool TCustomControl::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // Double-buffered controls skip the erase, since the buffer is filled in WM_PAINT.
  if (Msg == WM_ERASEBKGND && FDoubleBuffered) {
    Result = 1;  // painted with the rest in WM_PAINT
    return true;
  }
  // A control its child windows cover whole (a panel that only holds others) is not painted: under
  // Wine every painted window costs a few milliseconds, and such panels are many.
  if (Msg == WM_PAINT && ChildWindowsCover(FHandle)) {
    ValidateRect(FHandle, nullptr);
    Result = 0;
    return true;
  }
  if (Msg == WM_PAINT || Msg == WM_PRINTCLIENT) {
    PAINTSTRUCT PS{};
    // WM_PRINTCLIENT passes its DC in W, with no BeginPaint.
    HDC DC = Msg == WM_PAINT ? BeginPaint(FHandle, &PS) : reinterpret_cast<HDC>(W);
    RECT R;
    GetClientRect(FHandle, &R);
    HDC Target = DC;
    HDC Mem = nullptr;
    HBITMAP Bmp = nullptr;
    HGDIOBJ OldBmp = nullptr;
    // A client area of zero width or height skips the buffer and paints straight to the DC.
    if (FDoubleBuffered && R.right > 0 && R.bottom > 0) {
      Mem = CreateCompatibleDC(DC);
      Bmp = CreatePaintBuffer(DC, R.right, R.bottom);
      OldBmp = SelectObject(Mem, Bmp);
      Target = Mem;
    }
    // Only the buffer is filled here. Without buffering, WM_ERASEBKGND has already filled the
    // window.
    if (FDoubleBuffered) FillRect(Target, &R, BackgroundBrush());
    // The canvas is bound to the target only for the length of Paint.
    FCanvas.SetHandle(Target);
    FCanvas.Font().Assign(FFont);
    FCanvas.Brush().SetColor(FColor);
    try {
      Paint();
    } catch (...) {
      // On an exception the DC and buffer are released before it is rethrown to Route's catch.
      FCanvas.SetHandle(nullptr);
      if (Mem) {
        SelectObject(Mem, OldBmp);
        DeleteObject(Bmp);
        DeleteDC(Mem);
      }
      if (Msg == WM_PAINT) EndPaint(FHandle, &PS);
      throw;
    }
    FCanvas.SetHandle(nullptr);
    if (Mem) {
      // The whole client area is copied from the buffer in one step.
      BitBlt(DC, 0, 0, R.right, R.bottom, Mem, 0, 0, SRCCOPY);
      SelectObject(Mem, OldBmp);
      DeleteObject(Bmp);
      DeleteDC(Mem);
    }
    if (Msg == WM_PAINT) EndPaint(FHandle, &PS);
    Result = 0;
    return true;
  }
  return TWinControl::WndProc(Msg, W, L, Result);
}
