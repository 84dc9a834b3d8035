/*
 * Implements forms, frames, scroll boxes, the hint window, the application and the screen.
 * Application and Screen are heap singletons that are never destroyed, so forms can unregister
 * from Screen in their destructors. TApplication::Run calls HandleMessage in a loop.
 * ProcessMessage takes one message, lets OnMessage handlers see it, cancels a showing hint on a
 * key or click, and runs shortcuts and dialog keys through IsKeyMsg before dispatching. When the
 * queue is empty, Idle tracks the control under the mouse for hints, fires idle events, updates
 * actions and serves TThread synchronize calls. ShowModal runs the same HandleMessage in its own
 * loop until a result is accepted. Application events go to the application's own handlers first,
 * then to each TApplicationEvents, newest first.
 */
#include "platform/ui/Forms.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cwctype>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace {
// Timer ids on the application window; AppWndProc tells them apart by wParam, and each fires once
// because the handler kills it.
constexpr UINT_PTR kHintShowTimer = 1;
constexpr UINT_PTR kHintHideTimer = 2;

TApplication& MakeApplication() {
  static TApplication* A = new TApplication();  // lives until the process ends
  return *A;
}
// Like the application, it is created on first use and never deleted, so forms destroyed at exit
// can still call RemoveForm.
TScreen& MakeScreen() {
  static TScreen* S = new TScreen();
  return *S;
}
}  // namespace

TApplication& Application = MakeApplication();
TScreen& Screen = MakeScreen();

// ---------------------------------------------------------------------------------------------
// TCustomForm
// ---------------------------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner) : TCustomForm(AOwner, WindowLater) {
  // The window exists from the start, so that client sizes, anchors and alignment are right
  // while the form is being built.
  CreateWnd();
}

// Builds the form without a window. CW_USEDEFAULT lets the system choose the position, which
// InitWnd reads back. Every form is listed in Screen from birth.
TCustomForm::TCustomForm(TComponent* AOwner, TWindowLater) : TWinControl(AOwner) {
  FVisible = false;
  FCurrentPPI = FDesignPPI;
  FParentFont = false;
  FColor = clBtnFace;
  FLeft = CW_USEDEFAULT;
  FTop = CW_USEDEFAULT;
  FWidth = 320;
  FHeight = 240;
  Screen.AddForm(this);
}

TCustomForm::~TCustomForm() {
  // The steps run in this order: mark destroying (Notification then skips SetMenu), detach the
  // menu, notify listeners, and run OnDestroy with errors routed to the application. After that
  // come the action lists, Screen and the main-form slot, then owned components, and the window
  // last.
  BeginDestroy();
  // The window would destroy an attached menu that its owner destroys too.
  if (FHandle && FMenu) ::SetMenu(FHandle, nullptr);
  SendFreeNotifications();
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
      Application.HandleException(this);
    }
  }
  for (TCustomActionList* L : FActionLists) L->FormGone();
  FActionLists.clear();
  if (FModal) FModal = false;
  Screen.RemoveForm(this);
  if (Application.MainForm() == this) Application.SetMainForm(nullptr);
  DestroyComponents();
  DestroyHandle();
}

// Builds the window style from the border style and icons. For example, bsSizeable with
// biSystemMenu and biMinimize gives WS_CAPTION, WS_THICKFRAME, WS_SYSMENU and WS_MINIMIZEBOX, plus
// the clip flags. Dialog and tool-window borders never get minimize or maximize boxes.
void TCustomForm::CreateParams(TCreateParams& P) {
  P.OwnClass = true;
  P.WndParent = OwnerWindow();
  P.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  P.ExStyle = 0;
  switch (FBorderStyle) {
    case bsNone: P.Style |= WS_POPUP; break;
    case bsSingle: P.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable: P.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
      P.Style |= WS_POPUP | WS_CAPTION | DS_MODALFRAME;
      P.ExStyle |= WS_EX_DLGMODALFRAME;
      break;
    case bsToolWindow:
      P.Style |= WS_CAPTION;
      P.ExStyle |= WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      P.Style |= WS_CAPTION | WS_THICKFRAME;
      P.ExStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  if (FBorderStyle != bsNone && (FBorderIcons & biSystemMenu)) {
    P.Style |= WS_SYSMENU;
    if (FBorderStyle == bsSingle || FBorderStyle == bsSizeable) {
      if (FBorderIcons & biMinimize) P.Style |= WS_MINIMIZEBOX;
      if (FBorderIcons & biMaximize) P.Style |= WS_MAXIMIZEBOX;
    }
  }
  if (FFormStyle == fsStayOnTop) P.ExStyle |= WS_EX_TOPMOST;
  if (!FEnabled) P.Style |= WS_DISABLED;
}

void TCustomForm::InitWnd() {
  TWinControl::InitWnd();
  // Copies back the position the system picked, so FLeft and FTop hold real coordinates for later
  // SetBounds calls.
  if (FLeft == CW_USEDEFAULT || FTop == CW_USEDEFAULT) {
    RECT R;
    GetWindowRect(FHandle, &R);
    FLeft = R.left;
    FTop = R.top;
  }
}

HWND TCustomForm::OwnerWindow() {
  // The owner is chosen in this order: the popup parent; then, with MainFormOnTaskBar, the main
  // form's window (none for the main form itself, or while the main form has no window); otherwise
  // the hidden application window.
  if (FPopupParent && FPopupParent != this) return FPopupParent->Handle();
  TCustomForm* Main = Application.MainForm();
  if (Application.MainFormOnTaskBar) {
    if (Main == this || Main == nullptr) return nullptr;
    return Main->HandleAllocated() ? Main->HandleValue() : nullptr;
  }
  return Application.Handle();
}

// The main form can change after a window is created, so the owner and the WS_EX_APPWINDOW taskbar
// flag are rechecked on each show and on each popup-parent change.
void TCustomForm::UpdateOwnerWindow() {
  if (!FHandle) return;
  HWND Owner = OwnerWindow();
  if (reinterpret_cast<HWND>(GetWindowLongPtrW(FHandle, GWLP_HWNDPARENT)) != Owner)
    SetWindowLongPtrW(FHandle, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(Owner));
  LONG Ex = GetWindowLongW(FHandle, GWL_EXSTYLE);
  bool OnTaskbar = Application.MainFormOnTaskBar && Application.MainForm() == this;
  LONG NewEx = OnTaskbar ? (Ex | WS_EX_APPWINDOW) : (Ex & ~WS_EX_APPWINDOW);
  if (NewEx != Ex) SetWindowLongW(FHandle, GWL_EXSTYLE, NewEx);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  if (!FHandle) return;
  TCreateParams P;
  CreateParams(P);
  // Keeps the visible, minimized and maximized bits, which CreateParams does not produce.
  // SWP_FRAMECHANGED makes the system recompute the non-client frame for the new style.
  DWORD Keep = GetWindowLongW(FHandle, GWL_STYLE) & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  SetWindowLongW(FHandle, GWL_STYLE, static_cast<LONG>(P.Style | Keep));
  SetWindowLongW(FHandle, GWL_EXSTYLE, static_cast<LONG>(P.ExStyle));
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
  if (Value == FBorderIcons) return;
  FBorderIcons = Value;
  TFormBorderStyle B = FBorderStyle;
  // Sets an impossible value so SetBorderStyle's equality check fails and the style is rebuilt
  // with the new icons.
  FBorderStyle = static_cast<TFormBorderStyle>(-1);
  SetBorderStyle(B);
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  FFormStyle = Value;
  // The topmost state of an existing window changes only through SetWindowPos, not through the
  // extended style.
  if (FHandle)
    SetWindowPos(FHandle, Value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TWindowState TCustomForm::WindowState() const {
  // A shown window is asked directly because the user may have minimized or maximized it. A hidden
  // form reports the state saved when it was hidden.
  if (FHandle && FVisible) {
    if (IsIconic(FHandle)) return wsMinimized;
    if (IsZoomed(FHandle)) return wsMaximized;
    return wsNormal;
  }
  return FWindowState;
}

void TCustomForm::SetWindowState(TWindowState Value) {
  FWindowState = Value;
  // Always stored; a hidden form applies it at its next show.
  if (FHandle && FVisible)
    ShowWindow(FHandle, Value == wsMinimized ? SW_MINIMIZE : Value == wsMaximized ? SW_MAXIMIZE : SW_RESTORE);
}

void TCustomForm::SetMenu(TMainMenu* Value) {
  if (Value == FMenu) return;
  if (FMenu) RemoveFreeNotification(FMenu);
  FMenu = Value;
  // The free notification lets Notification clear FMenu if the menu is destroyed first. Realign is
  // needed because a menu bar changes the client height.
  if (FMenu) FreeNotification(FMenu);
  if (FHandle) {
    ::SetMenu(FHandle, FMenu ? FMenu->Handle() : nullptr);
    if (FMenu) FMenu->SetWindowHandle(FHandle);
    Realign();
  }
}

void TCustomForm::SetPopupParent(TCustomForm* Value) {
  if (FPopupParent) RemoveFreeNotification(FPopupParent);
  FPopupParent = Value;
  if (Value) FreeNotification(Value);
  UpdateOwnerWindow();
}

void TCustomForm::Notification(TComponent* AComponent) {
  TWinControl::Notification(AComponent);  // the popup menu
  if (AComponent == FMenu) {
    FMenu = nullptr;
    if (FHandle && !Destroying()) ::SetMenu(FHandle, nullptr);
  }
  if (AComponent == FPopupParent) FPopupParent = nullptr;
  if (AComponent == FActiveControl) FActiveControl = nullptr;
}

void TCustomForm::SetActiveControl(TWinControl* Value) {
  // Controls outside this form are ignored. Focus moves now only if the form is shown and active;
  // otherwise SetFocusOnActivate uses the value later.
  if (Value && !ContainsControl(Value)) return;
  FActiveControl = Value;
  if (Value && FVisible && FActive && Value->CanFocus()) Value->SetFocus();
}

void TCustomForm::FocusChanged(TWinControl* Control) {
  if (Control != this) FActiveControl = Control;
}

void TCustomForm::ControlRemoving(TControl* Control) {
  if (!FActiveControl) return;
  // Removing a control that holds the active control would leave FActiveControl dangling.
  if (auto* W = dynamic_cast<TWinControl*>(Control); W && W->ContainsControl(FActiveControl)) FActiveControl = nullptr;
}

// Showing ------------------------------------------------------------------------------------

void TCustomForm::ScaleToMonitorOnce() {
  // Runs once per form, on the first show. WM_DPICHANGED also sets FScaledOnce, so a form already
  // rescaled by that message is not scaled twice. For example, a form at 96 ppi shown on a 144 ppi
  // monitor calls ScaleForPPI(144).
  if (FScaledOnce) return;
  FScaledOnce = true;
  if (!FScaled) return;
  int PPI = GetWindowPPI(Handle());
  if (PPI != CurrentPPI()) ScaleForPPI(PPI);
}

void TCustomForm::ChangeScale(int M, int D) {
  // Equal factors only record the PPI.
  if (M == D) {
    FCurrentPPI = M;
    return;
  }
  // The form keeps its position; its client area scales.
  RECT CR = ClientRect();
  int CW = CR.right - CR.left, CH = CR.bottom - CR.top;
  DisableAlign();
  TWinControl::ChangeScale(M, D);  // font, constraints, children (own bounds are not touched: no parent)
  // For example, a 400 by 300 client area with M = 144 and D = 96 becomes 600 by 450. Alignment is
  // held off so the children realign once, after the resize.
  SetClientSize(MulDiv(CW, M, D), MulDiv(CH, M, D));
  EnableAlign();
}

void TCustomForm::ApplyPosition() {
  // Runs once per form. CenterOn centres on a rectangle but keeps the form inside the work area of
  // the monitor nearest the window. For example, with a work area of 1920 by 1040 and an 800 by
  // 600 form, it gives Left 560 and Top 220. Positions that do not centre leave the bounds alone.
  if (FPositioned) return;
  FPositioned = true;
  RECT Work;
  HMONITOR Mon = MonitorFromWindow(FHandle, MONITOR_DEFAULTTONEAREST);
  MONITORINFO MI{};
  MI.cbSize = sizeof MI;
  GetMonitorInfoW(Mon, &MI);
  Work = MI.rcWork;
  auto CenterOn = [&](const RECT& R) {
    int L = R.left + ((R.right - R.left) - FWidth) / 2;
    int T = R.top + ((R.bottom - R.top) - FHeight) / 2;
    L = std::max<int>(Work.left, std::min<int>(L, Work.right - FWidth));
    T = std::max<int>(Work.top, std::min<int>(T, Work.bottom - FHeight));
    SetBounds(L, T, FWidth, FHeight);
  };
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter: CenterOn(Work); break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TCustomForm* Ref = FPosition == poMainFormCenter ? Application.MainForm() : dynamic_cast<TCustomForm*>(Owner());
      // If the reference form is missing, hidden, or the form itself, the main form is used; if
      // that is unusable too, the form centres on the work area.
      if (!Ref || Ref == this || !Ref->Visible()) Ref = Application.MainForm();
      if (Ref && Ref != this && Ref->HandleAllocated() && Ref->Visible()) {
        RECT R;
        GetWindowRect(Ref->HandleValue(), &R);
        CenterOn(R);
      } else {
        CenterOn(Work);
      }
      break;
    }
    default: break;
  }
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::SetVisible(bool Value) {
  if (Value == FVisible) {
    // Showing an already shown form only brings it to the front.
    if (Value && FHandle) SetForegroundWindow(FHandle);
    return;
  }
  if (Value) {
    // The window exists, is scaled, owned and placed before ShowWindow, so it first appears at its
    // final size and place. OnShow runs with Visible already true but before the window is seen.
    Handle();
    ScaleToMonitorOnce();
    UpdateOwnerWindow();
    ApplyPosition();
    FVisible = true;
    DoShow();
    int Cmd = FWindowState == wsMaximized ? SW_SHOWMAXIMIZED : FWindowState == wsMinimized ? SW_SHOWMINIMIZED : SW_SHOW;
    ShowWindow(FHandle, Cmd);
    SetForegroundWindow(FHandle);
    UpdateWindow(FHandle);
  } else {
    DoHide();
    FVisible = false;
    if (FHandle) {
      // Saves the state before hiding, so the next show restores a maximized or minimized window
      // as it was.
      FWindowState = WindowState();
      ShowWindow(FHandle, SW_HIDE);
    }
  }
}

void TCustomForm::SetFocusOnActivate() {
  TWinControl* C = FActiveControl;
  // Falls back to the first control in tab order, and to the form window if no control can take
  // the focus.
  if (!C || !C->CanFocus()) C = FindNextControl(nullptr, true, true);
  if (C && C->CanFocus()) {
    FActiveControl = C;
    ::SetFocus(C->Handle());
  } else {
    ::SetFocus(FHandle);
  }
}

namespace {
// Holds only the windows ShowModal disabled. Hidden windows and windows that were already disabled
// are not added, so re-enabling does not change their state.
struct TDisabledWindows {
  HWND Except;
  std::vector<HWND> List;
};
BOOL CALLBACK DisableOne(HWND W, LPARAM L) {
  auto* D = reinterpret_cast<TDisabledWindows*>(L);
  if (W != D->Except && IsWindowVisible(W) && IsWindowEnabled(W)) {
    D->List.push_back(W);
    EnableWindow(W, FALSE);
  }
  return TRUE;
}
}  // namespace

TModalResult TCustomForm::ShowModal() {
  // ShowModal runs its own message loop. It disables every other visible, enabled window of this
  // thread, then loops until a result survives CloseQuery and OnClose, the window is gone, or the
  // application terminates (result mrCancel).
  if (FVisible || FModal) throw Exception(L"Cannot make a visible window modal");
  // Stops a mouse capture held by another window from keeping the mouse while the modal form is
  // up.
  if (GetCapture()) ReleaseCapture();
  FModal = true;
  FModalResult = mrNone;
  HWND WasActive = GetActiveWindow();
  bool FreeAfter = false;  // OnClose asked for caFree
  // Handle() creates the window first, so the modal form is the one window the enumeration leaves
  // enabled.
  TDisabledWindows Disabled{Handle(), {}};
  EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&Disabled));
  auto Restore = [&] {
    for (HWND W : Disabled.List)
      if (IsWindow(W)) EnableWindow(W, TRUE);
  };
  try {
    Show();
    do {
      Application.HandleMessage();
      if (Application.Terminated()) {
        // Termination ends the loop without asking CloseQuery.
        FModalResult = mrCancel;
      } else if (FModalResult != mrNone) {
        // Closing may be refused: OnCloseQuery or OnClose with caNone keep the form open.
        TModalResult Wanted = FModalResult;
        if (!CloseQuery()) {
          FModalResult = mrNone;
        } else {
          TCloseAction A = caHide;
          DoClose(A);
          FModalResult = A == caNone ? mrNone : Wanted;
          FreeAfter = A == caFree;
        }
      }
    } while (FModalResult == mrNone && FHandle);
  } catch (...) {
    // Windows are re-enabled and the form hidden before rethrowing, so an error does not leave the
    // application locked.
    Restore();
    FModal = false;
    if (FHandle) Hide();
    throw;
  }
  // Enable the others before hiding, so that the activation goes back to them.
  Restore();
  if (WasActive && IsWindow(WasActive)) SetActiveWindow(WasActive);
  if (FHandle) Hide();
  FModal = false;
  // The caller still reads the result: the form goes once the queued messages are handled.
  TModalResult Result = FModalResult;
  if (FreeAfter) Release();
  return Result;
}

bool TCustomForm::CloseQuery() {
  bool CanClose = true;
  if (OnCloseQuery) OnCloseQuery(this, CanClose);
  return CanClose;
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TCustomForm::Close() {
  // A modal form only sets the result here; the ShowModal loop then runs CloseQuery and OnClose.
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction A = caHide;
  DoClose(A);
  if (A == caNone) return;
  // Closing the main form ends the application whatever action OnClose chose, except caNone.
  if (Application.MainForm() == this) {
    Application.Terminate();
    return;
  }
  switch (A) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
  }
}

void TCustomForm::Release() {
  // The flag stops a second CM_RELEASE from being posted. Without a window the form is deleted at
  // once, so the caller must not touch it afterwards.
  if (FReleased) return;
  FReleased = true;
  if (FHandle)
    PostMessageW(FHandle, CM_RELEASE, 0, 0);
  else
    delete this;
}

// Keys ------------------------------------------------------------------------------------------

bool TCustomForm::IsShortCut(WORD Key, TShiftState Shift) {
  // Checks OnShortCut first, with a synthesized WM_KEYDOWN whose lParam is 0, then the main menu,
  // then the form's action lists.
  if (OnShortCut) {
    MSG M{FHandle, WM_KEYDOWN, Key, 0, 0, {0, 0}};
    bool Handled = false;
    OnShortCut(M, Handled);
    if (Handled) return true;
  }
  TShortCut SC = ShortCut(Key, Shift);
  if (FMenu && FMenu->IsShortCut(SC)) return true;
  for (TCustomActionList* L : FActionLists)
    if (L->IsShortCut(SC)) return true;
  return false;
}

namespace {
TButton* FindButton(TWinControl* Root, bool Default) {
  // Depth-first in child order. A hidden or disabled control is skipped together with all its
  // children, so their buttons are never found.
  for (int i = 0; i < Root->ControlCount(); ++i) {
    TControl* C = Root->Controls(i);
    if (!C->Visible() || !C->Enabled()) continue;
    if (auto* B = dynamic_cast<TButton*>(C); B && (Default ? B->Default() : B->Cancel())) return B;
    if (auto* W = dynamic_cast<TWinControl*>(C))
      if (TButton* B = FindButton(W, Default)) return B;
  }
  return nullptr;
}
}  // namespace

namespace {
// The character after the single "&" of a caption ("&&" is a literal ampersand), or 0.
wchar_t AccelChar(const std::wstring& Caption) {
  // For example, "Save && &Quit" gives 'Q', and "A&&B" gives 0. A trailing "&" is never examined
  // because the loop needs a following character.
  for (size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != L'&') continue;
    if (Caption[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(towupper(Caption[i + 1]));
  }
  return 0;
}

// Depth-first, and the first match wins. A label moves focus to its FocusControl, a button clicks,
// a check box takes focus and toggles, and a radio button takes focus and checks itself.
bool RunAccel(TWinControl* Root, wchar_t Ch) {
  for (int i = 0; i < Root->ControlCount(); ++i) {
    TControl* C = Root->Controls(i);
    if (!C->Visible() || !C->Enabled()) continue;
    if (auto* L = dynamic_cast<TLabel*>(C)) {
      if (L->ShowAccelChar() && AccelChar(L->Caption()) == Ch && L->FocusControl && L->FocusControl->CanFocus()) {
        L->FocusControl->SetFocus();
        return true;
      }
    } else if (auto* B = dynamic_cast<TButton*>(C)) {
      if (AccelChar(B->Caption()) == Ch && B->CanFocus()) {
        B->Click();
        return true;
      }
    } else if (auto* X = dynamic_cast<TCheckBox*>(C)) {
      if (AccelChar(X->Caption()) == Ch && X->CanFocus()) {
        X->SetFocus();
        X->Toggle();
        return true;
      }
    } else if (auto* R = dynamic_cast<TRadioButton*>(C)) {
      if (AccelChar(R->Caption()) == Ch && R->CanFocus()) {
        R->SetFocus();
        R->SetChecked(true);
        return true;
      }
    }
    if (auto* W = dynamic_cast<TWinControl*>(C))
      if (RunAccel(W, Ch)) return true;
  }
  return false;
}
}  // namespace

// A zero character matches nothing. The character is upper-cased to compare with AccelChar, which
// upper-cases too.
bool TCustomForm::DialogChar(wchar_t Ch) { return Ch && RunAccel(this, static_cast<wchar_t>(towupper(Ch))); }

TButton* TCustomForm::DefaultButton() { return FindButton(this, true); }
TButton* TCustomForm::CancelButton() { return FindButton(this, false); }

bool TCustomForm::DialogKey(WORD Key, TShiftState Shift) {
  switch (Key) {
    case VK_TAB:
      // Alt+Tab is left to the system.
      if (Shift & ssAlt) return false;
      if (Shift & ssCtrl) {
        // Ctrl+Tab: the next sheet of the page control the focus is in.
        for (TControl* C = FActiveControl; C; C = C->Parent())
          if (auto* PC = dynamic_cast<TPageControl*>(C)) {
            PC->SelectNextPage(!(Shift & ssShift));
            return true;
          }
        return false;
      }
      // Shift+Tab moves backwards through the tab order.
      SelectNext(FActiveControl, !(Shift & ssShift), true);
      return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      // Any modifier with an arrow key leaves the key to the control. Right and Down move forward;
      // Left and Up move back.
      if (Shift) return false;
      if (FActiveControl) {
        SelectNext(FActiveControl, Key == VK_RIGHT || Key == VK_DOWN, false);
        return true;
      }
      return false;
    case VK_RETURN: {
      if (Shift & (ssCtrl | ssAlt)) return false;
      // A focused button clicks itself before the default button is considered.
      if (auto* B = dynamic_cast<TButton*>(FActiveControl); B && B->Focused()) {
        B->Click();
        return true;
      }
      if (TButton* B = DefaultButton()) {
        B->Click();
        return true;
      }
      return false;
    }
    case VK_ESCAPE:
      if (TButton* B = CancelButton()) {
        B->Click();
        return true;
      }
      // A modal form without a Cancel button still ends on Esc, as cancelled.
      if (FModal) {
        FModalResult = mrCancel;
        return true;
      }
      return false;
    default: return false;
  }
}

void TCustomForm::AddActionList(TCustomActionList* List) {
  // Duplicates are not added, so a list registered twice is still checked once per shortcut.
  if (std::find(FActionLists.begin(), FActionLists.end(), List) == FActionLists.end()) FActionLists.push_back(List);
}

void TCustomForm::RemoveActionList(TCustomActionList* List) {
  auto It = std::find(FActionLists.begin(), FActionLists.end(), List);
  if (It != FActionLists.end()) FActionLists.erase(It);
}

void TCustomForm::GetStringProps(TStringProps& Props) {
  // The getters and setters capture this, so the Props entries must not be used after the form is
  // destroyed.
  Props.push_back({L"Caption", [this] { return Caption(); }, [this](const std::wstring& V) { SetCaption(V); }});
  Props.push_back({L"Hint", [this] { return FHint; }, [this](const std::wstring& V) { SetHint(V); }});
  TStringProp F{L"Font.Name", [this] { return FFont.Name(); }, [this](const std::wstring& V) { FFont.SetName(V); }};
  F.InFont = true;
  Props.push_back(F);
}

bool TCustomForm::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    case WM_CLOSE:
      // Routes the system close button through Close, so OnCloseQuery, OnClose and the modal
      // result apply to it too.
      Close();
      Result = 0;
      return true;
    case CM_RELEASE:
      // The form is deleted while still in its own window procedure, so nothing after this line
      // may touch members.
      delete this;
      Result = 0;
      return true;
    case WM_ACTIVATE:
      if (LOWORD(W) != WA_INACTIVE) {
        FActive = true;
        Screen.SetActiveForm(this);
        // HIWORD(W) is nonzero when the window is minimized; no control is focused then.
        if (!HIWORD(W)) SetFocusOnActivate();  // not when minimized
        if (OnActivate) OnActivate(this);
      } else {
        FActive = false;
        if (OnDeactivate) OnDeactivate(this);
      }
      Result = 0;
      return true;
    // Returns false so the message still gets the base handling.
    case WM_ACTIVATEAPP: Application.SetActiveState(W != 0); return false;
    case WM_SETFOCUS:
      // The form itself never keeps the focus when a control can take it.
      if (FActiveControl && FActiveControl != this && FActiveControl->CanFocus()) {
        ::SetFocus(FActiveControl->Handle());
        Result = 0;
        return true;
      }
      return false;
    case WM_GETMINMAXINFO: {
      auto* MM = reinterpret_cast<MINMAXINFO*>(L);
      // A constraint of zero means no limit, so the system default is kept.
      if (FConstraints.MinWidth) MM->ptMinTrackSize.x = FConstraints.MinWidth;
      if (FConstraints.MinHeight) MM->ptMinTrackSize.y = FConstraints.MinHeight;
      if (FConstraints.MaxWidth) MM->ptMaxTrackSize.x = FConstraints.MaxWidth;
      if (FConstraints.MaxHeight) MM->ptMaxTrackSize.y = FConstraints.MaxHeight;
      Result = 0;
      return true;
    }
    case WM_DPICHANGED: {
      // LOWORD(W) holds the new DPI and L the rectangle the system suggests. The base ChangeScale
      // is called rather than the form's, because the suggested rectangle, not a client-size
      // product, gives the new size. For example, going from 96 to 120 scales fonts and children
      // by 120/96.
      int NewPPI = LOWORD(W);
      int OldPPI = CurrentPPI();
      auto* R = reinterpret_cast<RECT*>(L);
      FScaledOnce = true;
      if (FScaled && NewPPI != OldPPI) {
        DisableAlign();
        TWinControl::ChangeScale(NewPPI, OldPPI);
        SetWindowPos(FHandle, nullptr, R->left, R->top, R->right - R->left, R->bottom - R->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        EnableAlign();
        if (OnAfterMonitorDpiChanged) OnAfterMonitorDpiChanged(this, OldPPI, NewPPI);
      }
      Result = 0;
      return true;
    }
    case WM_PAINT:
      if (OnPaint) {
        PAINTSTRUCT PS;
        HDC DC = BeginPaint(FHandle, &PS);
        // The canvas uses the paint DC only between BeginPaint and EndPaint. The exception path
        // unbinds it too, so the canvas never keeps a released DC.
        FCanvas.SetHandle(DC);
        FCanvas.Font().Assign(FFont);
        FCanvas.Brush().SetColor(FColor);
        try {
          OnPaint(this);
        } catch (...) {
          FCanvas.SetHandle(nullptr);
          EndPaint(FHandle, &PS);
          throw;
        }
        FCanvas.SetHandle(nullptr);
        EndPaint(FHandle, &PS);
        Result = 0;
        return true;
      }
      return false;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam internally, so they are masked off before
      // comparing.
      if ((W & 0xFFF0) == SC_KEYMENU && !FMenu) {
        Result = 0;  // Alt alone does not enter a menu the form does not have
        return true;
      }
      return false;
    default: return TWinControl::WndProc(Msg, W, L, Result);
  }
}

// ---------------------------------------------------------------------------------------------
// TFrame, TScrollBox
// ---------------------------------------------------------------------------------------------

TFrame::TFrame(TComponent* AOwner) : TCustomControl(AOwner) {
  FCurrentPPI = 96;  // laid out at 96 dpi; scales to the container it is put in
  FDoubleBuffered = false;
  FWidth = 320;
  FHeight = 240;
  FTabStop = true;
}

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner) {
  // Starts at 185 by 41 and takes part in tab order.
  FWidth = 185;
  FHeight = 41;
  FTabStop = true;
}

void TScrollBox::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  // Adds a sunken client edge.
  P.ExStyle |= WS_EX_CLIENTEDGE;
}

void TScrollBox::AlignControls(RECT& R) {
  // Children are laid out in unscrolled coordinates. For example, with FPos.y at 50 the align
  // rectangle starts at y = -50, so an alTop child sits above the visible top.
  OffsetRect(&R, -FPos.x, -FPos.y);
  TWinControl::AlignControls(R);
  UpdateScrollBars();
}

void TScrollBox::ChildBoundsChanged(TControl*) {
  // While ScrollTo moves children, each move would otherwise recompute the bars halfway through
  // the scroll.
  if (!FScrolling) UpdateScrollBars();
}

void TScrollBox::UpdateScrollBars() {
  // The guard exists because SetScrollInfo can show or hide a bar, which resizes the client area
  // and can realign back into here.
  if (!FHandle || FUpdatingBars) return;
  FUpdatingBars = true;
  // The range is the extent of the children, measured at scroll position 0.
  int MaxX = 0, MaxY = 0;
  for (TControl* C : FControls) {
    if (!C->Visible() || C->Align() == alClient) continue;
    // Adding FPos undoes the scroll. For example, a child at Top 20 with Height 300, while
    // scrolled by 100, reaches 420. alClient children fill whatever is visible, so they do not add
    // to the range.
    MaxX = std::max<int>(MaxX, C->Left() + FPos.x + C->Width());
    MaxY = std::max<int>(MaxY, C->Top() + FPos.y + C->Height());
  }
  FRange = SIZE{MaxX, MaxY};
  RECT CR;
  GetClientRect(FHandle, &CR);
  SCROLLINFO SI{};
  SI.cbSize = sizeof SI;
  SI.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // nMax is the extent minus one because the range is inclusive, and nPage is the visible size.
  // When the page covers the whole range the system hides the bar.
  SI.nMax = MaxX - 1;
  SI.nPage = static_cast<UINT>(CR.right);
  SI.nPos = FPos.x;
  SetScrollInfo(FHandle, SB_HORZ, &SI, TRUE);
  SI.nMax = MaxY - 1;
  SI.nPage = static_cast<UINT>(CR.bottom);
  SI.nPos = FPos.y;
  SetScrollInfo(FHandle, SB_VERT, &SI, TRUE);
  FUpdatingBars = false;
}

void TScrollBox::ScrollTo(int X, int Y) {
  if (!FHandle) return;
  RECT CR;
  GetClientRect(FHandle, &CR);
  // Clamps to between 0 and the range minus the client size. For example, a range of 800 in a
  // 300-pixel client area allows at most 500. When the range is smaller than the client area, the
  // result is 0.
  X = std::max(0, std::min<int>(X, FRange.cx - CR.right));
  Y = std::max(0, std::min<int>(Y, FRange.cy - CR.bottom));
  // The delta is old minus new, so scrolling down by 50 moves every child up by 50.
  int DX = FPos.x - X, DY = FPos.y - Y;
  if (!DX && !DY) return;
  FPos = POINT{X, Y};
  FScrolling = true;
  for (TControl* C : FControls) C->SetAlignedBounds(C->Left() + DX, C->Top() + DY, C->Width(), C->Height());
  FScrolling = false;
  UpdateScrollBars();
  Invalidate();
}

void TScrollBox::ScrollInView(TControl* C) {
  if (!C || !FHandle) return;
  RECT CR;
  GetClientRect(FHandle, &CR);
  int X = FPos.x, Y = FPos.y;
  // Scrolls the least amount that brings the control's edge into view. For example, in a 300-pixel
  // client area, a child at Left 250 and Width 100 adds 50 to X. When a control is wider than the
  // area, its left edge is shown.
  if (C->Left() < 0)
    X += C->Left();
  else if (C->Left() + C->Width() > CR.right)
    X += C->Left() + C->Width() - CR.right;
  if (C->Top() < 0)
    Y += C->Top();
  else if (C->Top() + C->Height() > CR.bottom)
    Y += C->Top() + C->Height() - CR.bottom;
  ScrollTo(X, Y);
}

bool TScrollBox::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // L is 0 for the window's own scroll bars, as opposed to a scroll bar control.
  if ((Msg == WM_HSCROLL || Msg == WM_VSCROLL) && L == 0) {
    int Bar = Msg == WM_HSCROLL ? SB_HORZ : SB_VERT;
    SCROLLINFO SI{};
    SI.cbSize = sizeof SI;
    SI.fMask = SIF_ALL;
    GetScrollInfo(FHandle, Bar, &SI);
    // A line is 16 pixels at 96 ppi, scaled to the current PPI. A page is the visible size, and
    // SB_BOTTOM's nMax is clamped by ScrollTo.
    int Pos = SI.nPos, Line = ScaleValue(16);
    switch (LOWORD(W)) {
      case SB_LINEUP: Pos -= Line; break;
      case SB_LINEDOWN: Pos += Line; break;
      case SB_PAGEUP: Pos -= static_cast<int>(SI.nPage); break;
      case SB_PAGEDOWN: Pos += static_cast<int>(SI.nPage); break;
      case SB_THUMBTRACK:
      // nTrackPos is used because it is not limited to 16 bits the way the position in wParam is.
      case SB_THUMBPOSITION: Pos = SI.nTrackPos; break;
      case SB_TOP: Pos = 0; break;
      case SB_BOTTOM: Pos = SI.nMax; break;
      default: break;
    }
    if (Bar == SB_HORZ)
      ScrollTo(Pos, FPos.y);
    else
      ScrollTo(FPos.x, Pos);
    Result = 0;
    return true;
  }
  if (Msg == WM_MOUSEWHEEL) {
    bool Handled = false;
    if (OnMouseWheel) {
      POINT P{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
      OnMouseWheel(this, KeysToShiftState(GET_KEYSTATE_WPARAM(W)), GET_WHEEL_DELTA_WPARAM(W), P, Handled);
    }
    // Each notch of WHEEL_DELTA scrolls 48 pixels at 96 ppi. For example, a delta of +120 scrolls
    // up by 48 scaled pixels.
    if (!Handled) ScrollTo(FPos.x, FPos.y - GET_WHEEL_DELTA_WPARAM(W) * ScaleValue(48) / WHEEL_DELTA);
    Result = 0;
    return true;
  }
  return TWinControl::WndProc(Msg, W, L, Result);
}

// ---------------------------------------------------------------------------------------------
// THintWindow
// ---------------------------------------------------------------------------------------------

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  FVisible = false;
  // Starts from the application's hint colour and the screen's hint font.
  FColor = Application.HintColor;
  FParentFont = false;
  FFont.Assign(Screen.HintFont());
  FFont.SetColor(clInfoText);
}

void THintWindow::CreateParams(TCreateParams& P) {
  P.OwnClass = true;
  P.Style = WS_POPUP | WS_BORDER;
  // A topmost tool popup that never activates and is owned by the application window, so showing a
  // hint does not take the focus from any form.
  P.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  P.WndParent = Application.Handle();
}

RECT THintWindow::CalcHintRect(int MaxWidth, const std::wstring& AHint, void* AData) {
  (void)AData;
  // DT_CALCRECT only measures. It wraps at MaxWidth and returns the height the text needs, using
  // the hint font on a screen DC that is released at the end of the block.
  RECT R{0, 0, MaxWidth, 0};
  {
    TWindowDC DC(nullptr);
    TSelectObject Font(DC.get(), FFont.Handle());
    DrawTextW(DC.get(), AHint.c_str(), static_cast<int>(AHint.size()), &R,
              DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  }
  // Leaves room for the margins Paint keeps around the text.
  R.right += 6 + 2;
  R.bottom += 2 + 2;
  return R;
}

void THintWindow::ActivateHint(const RECT& Rect, const std::wstring& AHint) {
  FText = AHint;
  Handle();
  SetWindowTextW(FHandle, AHint.c_str());
  RECT R = Rect;
  HMONITOR Mon = MonitorFromRect(&R, MONITOR_DEFAULTTONEAREST);
  MONITORINFO MI{};
  MI.cbSize = sizeof MI;
  GetMonitorInfoW(Mon, &MI);
  // The rectangle is pushed back inside the work area: right and bottom edges first, then the left
  // edge. A hint wider than the area therefore keeps its start visible. The top edge is not
  // checked.
  if (R.right > MI.rcWork.right) OffsetRect(&R, MI.rcWork.right - R.right, 0);
  if (R.bottom > MI.rcWork.bottom) OffsetRect(&R, 0, MI.rcWork.bottom - R.bottom);
  if (R.left < MI.rcWork.left) OffsetRect(&R, MI.rcWork.left - R.left, 0);
  FLeft = R.left;
  FTop = R.top;
  FWidth = R.right - R.left;
  FHeight = R.bottom - R.top;
  // Shows the window without activating it. The size fields are set directly, without going
  // through SetBounds.
  SetWindowPos(FHandle, HWND_TOPMOST, R.left, R.top, FWidth, FHeight, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  FVisible = true;
  InvalidateRect(FHandle, nullptr, TRUE);
}

void THintWindow::Paint() {
  RECT R = ClientRect();
  // Leaves 4 pixels on the left and 2 on the other sides; the clear brush lets the text be drawn
  // without filling its background.
  InflateRect(&R, -2, -2);
  R.left += 2;
  Canvas().Brush().SetStyle(bsClear);
  Canvas().DrawText(FText, R, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

bool THintWindow::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_NCHITTEST) {
    // Mouse messages pass to the window underneath, so the hint never takes a click.
    Result = HTTRANSPARENT;
    return true;
  }
  if (Msg == WM_MOUSEACTIVATE) {
    Result = MA_NOACTIVATE;
    return true;
  }
  return TCustomControl::WndProc(Msg, W, L, Result);
}

// ---------------------------------------------------------------------------------------------
// TApplication
// ---------------------------------------------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr) {
  // HintWindowClass is a factory that can be replaced to use another hint window class. The
  // default title is the executable's file name without folder or extension; for example,
  // "C:\Tools\Viewer.exe" gives "Viewer".
  HintWindowClass = [](TComponent* Owner) { return new THintWindow(Owner); };
  wchar_t Path[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, Path, MAX_PATH);
  std::wstring P = Path;
  auto S = P.find_last_of(L"\\/");
  if (S != std::wstring::npos) P = P.substr(S + 1);
  auto D = P.find_last_of(L'.');
  if (D != std::wstring::npos) P = P.substr(0, D);
  FTitle = P;
}

TApplication::~TApplication() {
  if (FHandle) DestroyWindow(FHandle);
}

// A static procedure that reaches the application through the global. Exceptions are caught here
// because they must not leave a window procedure back into the system.
LRESULT CALLBACK TApplication::AppWndProc(HWND W, UINT Msg, WPARAM WP, LPARAM LP) {
  switch (Msg) {
    case WM_TIMER:
      try {
        if (WP == kHintShowTimer) {
          KillTimer(W, kHintShowTimer);
          Application.HintTimerExpired();
        } else if (WP == kHintHideTimer) {
          KillTimer(W, kHintHideTimer);
          Application.CancelHint();
        }
      } catch (...) {
        Application.HandleException(&Application);
      }
      return 0;
    case WM_ACTIVATEAPP: Application.SetActiveState(WP != 0); return 0;
    // Handled here because popup menus of non-control objects, such as the tray icon, have no form
    // window to receive the message.
    case WM_INITMENUPOPUP:
      // Popup menus of objects that are not controls (the tray icon) are owned by this window.
      try {
        TMenu::DispatchPopup(reinterpret_cast<HMENU>(WP));
      } catch (...) {
        Application.HandleException(&Application);
      }
      return 0;
    case WM_CLOSE:
      // Closing the application window closes the main form, so that form's OnCloseQuery still
      // applies.
      if (Application.MainForm())
        Application.MainForm()->Close();
      else
        Application.Terminate();
      return 0;
    default: return DefWindowProcW(W, Msg, WP, LP);
  }
}

HWND TApplication::Handle() {
  // The window is created on first request; hints and ShowException call this, so it may appear
  // only then.
  if (!FHandle) {
    WNDCLASSEXW WC{};
    WC.cbSize = sizeof WC;
    WC.lpfnWndProc = AppWndProc;
    WC.hInstance = qzui_detail::Instance();
    WC.hIcon = qzui_detail::ProgramIcon(false);
    WC.hIconSm = qzui_detail::ProgramIcon(true);
    WC.lpszClassName = L"TApplication";
    RegisterClassExW(&WC);
    // A zero-sized top-level window: the owner of the forms when the main form is not on the
    // taskbar, and the handle other programs find the application by.
    FHandle = CreateWindowExW(0, L"TApplication", FTitle.c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0,
                              nullptr, nullptr, qzui_detail::Instance(), nullptr);
  }
  return FHandle;
}

void TApplication::SetTitle(const std::wstring& Value) {
  FTitle = Value;
  // The window caption follows the title only once the window exists; otherwise the title is used
  // when Handle creates it.
  if (FHandle) SetWindowTextW(FHandle, Value.c_str());
}

std::wstring TApplication::ExeName() const {
  wchar_t Path[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, Path, MAX_PATH);
  return Path;
}

void TApplication::Notification(TComponent* AComponent) {
  if (AComponent == FMainForm) FMainForm = nullptr;
}

void TApplication::Run() {
  // The main form is shown only if ShowMainForm is set; the loop runs until WM_QUIT sets
  // FTerminated.
  if (FMainForm && ShowMainForm) FMainForm->Show();
  while (!FTerminated) HandleMessage();
  // The program ends with the loop: the forms it owns go now, so that their OnDestroy (where
  // windows save their settings) runs, last created first.
  DestroyComponents();
}

// WM_QUIT arrives only after the queue is otherwise empty. ProcessMessage then sets FTerminated,
// which ends Run and any modal loop.
void TApplication::Terminate() { PostQuitMessage(0); }

// Handles every queued message and returns without idling or waiting.
void TApplication::ProcessMessages() {
  MSG Msg;
  while (ProcessMessage(Msg)) {
  }
}

void TApplication::HandleMessage() {
  MSG Msg;
  // Idle runs only when the queue was empty, and it may block in WaitMessage until the next
  // message.
  if (!ProcessMessage(Msg)) Idle();
}

void TApplication::HandleException(TObject* Sender) {
  std::exception_ptr P = std::current_exception();
  // Must be called inside a catch block; with no current exception it does nothing.
  if (!P) return;
  // An exception inside the handler itself must not loop.
  if (FHandlingException > 0) return;
  ++FHandlingException;
  try {
    std::rethrow_exception(P);
  } catch (const EAbort&) {
    // Silent by definition.
  } catch (const std::exception& E) {
    try {
      // A message box is shown only when no OnException handler exists. Exceptions that are not
      // std::exception are reported as "Unknown exception".
      if (!FireException(Sender, E)) ShowException(E);
    } catch (...) {
      // this is the last handler: a failure to show the error has nowhere left to go
    }
  } catch (...) {
    Exception E(L"Unknown exception");
    try {
      if (!FireException(Sender, E)) ShowException(E);
    } catch (...) {
      // as above
    }
  }
  --FHandlingException;
}

void TApplication::ShowException(const std::exception& E) {
  std::wstring Msg;
  if (auto* X = dynamic_cast<const Exception*>(&E))
    Msg = X->Message();
  else
    Msg = UTF8ToString(E.what());
  // Adds a final period when the message lacks one, for example "File not found" becomes "File not
  // found.".
  if (!Msg.empty() && Msg.back() != L'.') Msg += L'.';
  // The box is owned by the main form once it has a window, otherwise by the application window.
  MessageBoxW(FMainForm && FMainForm->HandleAllocated() ? FMainForm->HandleValue() : Handle(), Msg.c_str(),
              FTitle.c_str(), MB_OK | MB_ICONSTOP);
}

namespace {
// The keys an edit box uses for its own editing: typing, moving the caret, deleting and the
// clipboard. They reach the box before any shortcut, so that a shortcut on Backspace, Del or
// Ctrl+A elsewhere in the window never takes them from a box the user is typing in.
bool IsEditBoxKey(HWND Focus, WORD Key, TShiftState Shift) {
  wchar_t Class[32] = L"";
  // The prefix match covers every "RichEdit" class name.
  if (!Focus || !GetClassNameW(Focus, Class, 32)) return false;
  if (_wcsicmp(Class, L"Edit") != 0 && _wcsnicmp(Class, L"RichEdit", 8) != 0) return false;
  if (Shift & ssAlt) return false;
  switch (Key) {
    case VK_BACK:
    case VK_DELETE:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
    case VK_INSERT: return true;
    default: break;
  }
  // Ctrl+Shift with these letters is not claimed, so such shortcuts still work while typing.
  if (Shift & ssCtrl)
    return !(Shift & ssShift) && (Key == 'A' || Key == 'C' || Key == 'V' || Key == 'X' || Key == 'Z' || Key == 'Y');
  // Typing: every key that gives a printable character.
  return (MapVirtualKeyW(Key, MAPVK_VK_TO_CHAR) & 0xFFFF) >= L' ';
}
}  // namespace

bool TApplication::IsKeyMsg(MSG& Msg) {
  // Returns true when the key was consumed. Keys reach, in order: the popup menus of the control
  // and its parents, its form's shortcuts, OnShortCut handlers, then dialog navigation, the main
  // form's shortcuts and Alt accelerators.
  if (Msg.message != WM_KEYDOWN && Msg.message != WM_SYSKEYDOWN) return false;
  TControl* C = FindControlAncestor(Msg.hwnd);
  if (!C) return false;
  WORD Key = static_cast<WORD>(Msg.wParam);
  // Modifier keys pressed alone are never shortcuts.
  if (Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU) return false;
  TShiftState S = KeyboardStateToShiftState();
  if (IsEditBoxKey(Msg.hwnd, Key, S)) return false;
  TShortCut SC = ShortCut(Key, S);
  // Popup menus of the control and its parents, then the form, then the main form.
  for (TControl* P = C; P; P = P->Parent())
    if (P->PopupMenu() && P->PopupMenu()->IsShortCut(SC)) return true;
  TCustomForm* F = GetParentForm(C);
  if (F && F->IsShortCut(Key, S)) return true;
  if (FireShortCut(Msg)) return true;
  // Dialog navigation for keys the focused control does not want (Esc for Cancel, Enter for the
  // default button, Tab and the arrows between controls).
  auto Navigate = [&] {
    if (!F || !(Key == VK_TAB || Key == VK_RETURN || Key == VK_ESCAPE || Key == VK_LEFT || Key == VK_RIGHT ||
                Key == VK_UP || Key == VK_DOWN))
      return false;
    auto* W = dynamic_cast<TWinControl*>(C);
    // Keys the focused control asks for through WantsKey, such as Enter in a multi-line box, are
    // left to it.
    return W && !W->WantsKey(Key) && F->DialogKey(Key, S);
  };
  // Another form in front of the main window (a dialog, modal or not) answers its own keys
  // before the main window's shortcuts take them.
  const bool OtherForm = FMainForm && FMainForm != F;
  if (OtherForm && Navigate()) return true;
  // A main form disabled by a modal dialog gets no shortcuts.
  if (OtherForm && FMainForm->HandleAllocated() && IsWindowEnabled(FMainForm->HandleValue()) &&
      FMainForm->IsShortCut(Key, S))
    return true;
  // Alt + letter: the control whose caption underlines it.
  if (F && Msg.message == WM_SYSKEYDOWN && (S & ssAlt) && !(S & ssCtrl)) {
    auto Ch = static_cast<wchar_t>(MapVirtualKeyW(Key, MAPVK_VK_TO_CHAR) & 0xFFFF);
    // Alt+Space is excluded because it opens the system menu.
    if (Ch > L' ' && F->DialogChar(Ch)) return true;
  }
  // For the main form, navigation comes last, after its shortcuts and accelerators.
  return !OtherForm && Navigate();
}

bool TApplication::ProcessMessage(MSG& Msg) {
  // The handler is installed on the first message, once Application exists. Without it, exceptions
  // from queued calls would have nowhere to go.
  if (!FQueuedHandlerSet) {
    // Methods queued by worker threads have no caller to report to: they report here.
    FQueuedHandlerSet = true;
    TThread::SetQueuedExceptionHandler([this](std::exception_ptr P) {
      try {
        std::rethrow_exception(P);
      } catch (...) {
        HandleException(this);
      }
    });
  }
  // Returns false only when the queue is empty; each message taken, WM_QUIT included, returns
  // true.
  if (!PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (Msg.message == WM_QUIT) {
    FTerminated = true;
    return true;
  }
  bool Handled = false;
  try {
    FireMessage(Msg, Handled);
    if (!Handled && FHintActive &&
        (Msg.message == WM_KEYDOWN || Msg.message == WM_SYSKEYDOWN || Msg.message == WM_LBUTTONDOWN ||
         Msg.message == WM_RBUTTONDOWN || Msg.message == WM_MBUTTONDOWN || Msg.message == WM_MOUSEWHEEL))
      CancelHint();
    if (!Handled && IsKeyMsg(Msg)) Handled = true;
  } catch (...) {
    HandleException(this);
    // A message whose preprocessing threw is reported and then dropped, not dispatched.
    Handled = true;
  }
  if (!Handled) {
    TranslateMessage(&Msg);
    DispatchMessageW(&Msg);
  }
  return true;
}

void TApplication::RegisterActionList(TCustomActionList* L) {
  if (std::find(FActionLists.begin(), FActionLists.end(), L) == FActionLists.end()) FActionLists.push_back(L);
}

void TApplication::UnregisterActionList(TCustomActionList* L) {
  auto It = std::find(FActionLists.begin(), FActionLists.end(), L);
  if (It != FActionLists.end()) FActionLists.erase(It);
}

void TApplication::UpdateActions() {
  // A copy: an OnUpdate handler may create or free action lists.
  std::vector<TCustomActionList*> Lists = FActionLists;
  for (TCustomActionList* L : Lists) {
    if (std::find(FActionLists.begin(), FActionLists.end(), L) == FActionLists.end()) continue;
    TCustomForm* F = L->OwnerForm();
    if (F && !F->Visible()) continue;  // actions of hidden forms wait until they show
    L->UpdateActions();
  }
}

void TApplication::DoIdle() { RunIdle(); }

bool TApplication::RunIdle() {
  // Done true means the idle work is finished and the caller may wait. Idle handlers may clear it
  // to be called again at once.
  bool Done = true;
  try {
    DoMouseIdle();
    FireIdle(Done);
    if (Done) UpdateActions();
  } catch (...) {
    HandleException(this);
  }
  // Synchronized calls of worker threads waiting for the main thread.
  if (TThread::CheckSynchronize(0)) Done = false;
  return Done;
}

void TApplication::Idle() {
  // A terminated application does not block, so its loop can end.
  if (RunIdle() && !FTerminated) WaitMessage();
}

// Hints ---------------------------------------------------------------------------------------

void TApplication::SetHint(const std::wstring& Value) {
  // Listeners such as status bars hear of the hint only when it changes.
  if (Value == FHint) return;
  FHint = Value;
  try {
    FireNotify(&TApplicationEvents::OnHint, OnHint);
  } catch (...) {
    HandleException(this);
  }
}

// Runs on every idle but acts only when the control under the cursor changes. It publishes the
// long hint, hides any shown hint, and restarts the show timer for HintPause. The timer is set
// only if the application window already exists.
void TApplication::DoMouseIdle() {
  POINT P;
  if (!GetCursorPos(&P)) return;
  TControl* C = FindControlAtPos(P);
  if (C == FMouseControl) return;
  FMouseControl = C;
  // The hint of the control or of its nearest parent that has one.
  std::wstring H;
  for (TControl* X = C; X; X = X->Parent())
    if (!X->Hint().empty()) {
      H = X->Hint();
      break;
    }
  SetHint(GetLongHint(H));
  if (FHintActive) CancelHint();
  if (ShowHint && C && FHandle) {
    FHintControl = C;
    SetTimer(FHandle, kHintShowTimer, static_cast<UINT>(HintPause), nullptr);
  }
}

void TApplication::HintTimerExpired() {
  POINT P;
  // Uses where the cursor is when the timer fires, not where it was when the timer started.
  GetCursorPos(&P);
  ActivateHint(P);
}

void TApplication::ActivateHint(POINT CursorPos) {
  TControl* C = FindControlAtPos(CursorPos);
  if (!C) return;
  TControl* Source = nullptr;
  for (TControl* X = C; X; X = X->Parent())
    if (!X->Hint().empty()) {
      Source = X;
      break;
    }
  // Uses the same nearest-hint search as DoMouseIdle, but that control's ShowHint must be set.
  if (!Source || !Source->ShowHint()) return;
  THintInfo Info;
  Info.HintControl = Source;
  Info.CursorPos = CursorPos;
  Info.HintMaxWidth = Screen.Width();
  Info.HintColor = HintColor;
  Info.HideTimeout = HintHidePause;
  std::wstring Text = GetShortHint(Source->Hint());
  bool CanShow = !Text.empty();
  // OnShowHint handlers may change the text, cancel the hint, or change its colour, width and hide
  // timeout.
  FireShowHint(Text, CanShow, Info);
  if (!CanShow || Text.empty()) return;
  if (!FHintWindow) {
    FHintWindow = HintWindowClass(this);
    FreeNotification(FHintWindow);
  }
  FHintWindow->SetColor(Info.HintColor);
  RECT R = FHintWindow->CalcHintRect(Info.HintMaxWidth, Text, nullptr);
  int CY = GetSystemMetrics(SM_CYCURSOR);
  // The hint sits below the cursor by half the cursor height plus 4. For example, a 32-pixel
  // cursor at (100, 200) gives a top-left of (100, 220).
  OffsetRect(&R, CursorPos.x, CursorPos.y + CY / 2 + 4);
  FHintWindow->ActivateHint(R, Text);
  FHintActive = true;
  // A timeout of zero or less keeps the hint up until CancelHint.
  if (Info.HideTimeout > 0) SetTimer(Handle(), kHintHideTimer, static_cast<UINT>(Info.HideTimeout), nullptr);
}

void TApplication::CancelHint() {
  if (FHandle) {
    KillTimer(FHandle, kHintShowTimer);
    KillTimer(FHandle, kHintHideTimer);
  }
  // The hint window is hidden, not destroyed, and is reused by the next ActivateHint.
  if (FHintWindow && FHintWindow->HandleAllocated()) ShowWindow(FHintWindow->HandleValue(), SW_HIDE);
  FHintActive = false;
}

void TApplication::SetActiveState(bool Value) {
  // Both the form's and the application window's WM_ACTIVATEAPP handlers come here; the check
  // makes the second call do nothing.
  if (Value == FActive) return;
  FActive = Value;
  try {
    if (Value)
      FireNotify(&TApplicationEvents::OnActivate, OnActivate);
    else
      FireNotify(&TApplicationEvents::OnDeactivate, OnDeactivate);
  } catch (...) {
    HandleException(this);
  }
  if (!Value) CancelHint();
}

// ---------------------------------------------------------------------------------------------
// TScreen
// ---------------------------------------------------------------------------------------------

TWinControl* TScreen::ActiveControl() const { return FActiveForm ? FActiveForm->ActiveControl() : nullptr; }

void TScreen::SetCursor(TCursor Value) {
  FCursor = Value;
  POINT P;
  GetCursorPos(&P);
  SetCursorPos(P.x, P.y);  // makes the window under the mouse set its cursor again
  ::SetCursor(CursorHandle(Value == crDefault ? crArrow : Value));
}

RECT TScreen::WorkAreaRect() const {
  RECT R{0, 0, Width(), Height()};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &R, 0);
  return R;
}

TFont& TScreen::HintFont() {
  // Built on first use from the system status-bar font at the system PPI, or from the default font
  // if the metrics cannot be read.
  if (!FHintFont) {
    FHintFont = std::make_unique<TFont>();
    NONCLIENTMETRICSW M{};
    M.cbSize = sizeof M;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof M, &M, 0))
      FHintFont->SetLogFont(M.lfStatusFont, SystemPPI());
    else
      DefaultFontInto(*FHintFont, SystemPPI());
  }
  return *FHintFont;
}

// No duplicate check: each form's constructor adds it once.
void TScreen::AddForm(TCustomForm* F) { FForms.push_back(F); }

void TScreen::RemoveForm(TCustomForm* F) {
  auto It = std::find(FForms.begin(), FForms.end(), F);
  if (It != FForms.end()) FForms.erase(It);
  // Also clears the active form, so it never points at a destroyed form.
  if (FActiveForm == F) FActiveForm = nullptr;
}

// ---------------------------------------------------------------------------------------------
// TApplicationEvents and the dispatch of the application's events
// ---------------------------------------------------------------------------------------------

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner) {
  // The component registers itself with the application, and its destructor removes every
  // occurrence.
  Application.FEventComponents.push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
  auto& L = Application.FEventComponents;
  L.erase(std::remove(L.begin(), L.end(), this), L.end());
}

// Stops the current ForEachEvents loop after the handler now running; later components do not see
// the event.
void TApplicationEvents::CancelDispatch() { Application.FCancelDispatch = true; }

template <class Fn>
void TApplication::ForEachEvents(Fn&& F) {
  // Last created first; a copy, since a handler may create or free components.
  std::vector<TApplicationEvents*> L(FEventComponents.rbegin(), FEventComponents.rend());
  // The flag is cleared before and after the loop, so a cancel never carries over to the next
  // event.
  FCancelDispatch = false;
  for (TApplicationEvents* E : L) {
    if (std::find(FEventComponents.begin(), FEventComponents.end(), E) == FEventComponents.end()) continue;
    F(*E);
    if (FCancelDispatch) break;
  }
  FCancelDispatch = false;
}

void TApplication::FireIdle(bool& Done) {
  if (OnIdle) OnIdle(this, Done);
  // The application's own handler runs first. Done is shared, so any handler may clear it.
  ForEachEvents([&](TApplicationEvents& E) {
    if (E.OnIdle) E.OnIdle(this, Done);
  });
}

bool TApplication::FireException(TObject* Sender, const std::exception& X) {
  // Returns true if any handler exists, which suppresses HandleException's message box.
  bool Any = false;
  if (OnException) {
    OnException(Sender, X);
    Any = true;
  }
  ForEachEvents([&](TApplicationEvents& E) {
    if (E.OnException) {
      E.OnException(Sender, X);
      Any = true;
    }
  });
  return Any;
}

void TApplication::FireMessage(MSG& Msg, bool& Handled) {
  if (OnMessage) OnMessage(Msg, Handled);
  // Every handler runs even after one sets Handled; each sees the current value.
  ForEachEvents([&](TApplicationEvents& E) {
    if (E.OnMessage) E.OnMessage(Msg, Handled);
  });
}

bool TApplication::FireShortCut(MSG& Msg) {
  bool Handled = false;
  if (OnShortCut) OnShortCut(Msg, Handled);
  ForEachEvents([&](TApplicationEvents& E) {
    // Once one handler takes the shortcut, later components are not called.
    if (!Handled && E.OnShortCut) E.OnShortCut(Msg, Handled);
  });
  return Handled;
}

void TApplication::FireShowHint(std::wstring& HintStr, bool& CanShow, THintInfo& Info) {
  if (OnShowHint) OnShowHint(HintStr, CanShow, Info);
  ForEachEvents([&](TApplicationEvents& E) {
    if (E.OnShowHint) E.OnShowHint(HintStr, CanShow, Info);
  });
}

// The member pointer picks which notify event of each component to call, so one function serves
// OnHint, OnActivate and OnDeactivate.
void TApplication::FireNotify(TNotifyEvent TApplicationEvents::*Member, const TNotifyEvent& Own) {
  if (Own) Own(this);
  ForEachEvents([&](TApplicationEvents& E) {
    if (E.*Member) (E.*Member)(this);
  });
}
