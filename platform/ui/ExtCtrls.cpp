/*
 * Implements a bevelled panel, a splitter, an image control, a timer and a tray icon. The panel
 * insets its children's alignment area by the same border width it paints. The splitter resizes
 * the aligned sibling next to it while the left button is dragged. The image places its picture by
 * the stretch, proportional and centre settings. Timers share one hidden message-only window and a
 * map from timer ID to object, so WM_TIMER reaches the right TTimer. Each tray icon has its own
 * hidden window, registered in a map keyed by that window, which routes shell callbacks to it.
 * Event handlers run in try blocks, and exceptions go to Application.HandleException.
 */
#include "platform/ui/ExtCtrls.h"

#include <algorithm>
#include <map>

#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

// ---------------------------------------------------------------------------------------------
// TPanel
// ---------------------------------------------------------------------------------------------

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  FWidth = 185;
  FHeight = 41;
  FParentColor = true;
}

// Bevel and border setters call Realign because BorderSize, and so AlignRect, changes; the
// alignment and caption setters below only repaint.
void TPanel::SetBevelOuter(TBevelCut V) {
  FBevelOuter = V;
  Realign();
  Invalidate();
}
void TPanel::SetBevelInner(TBevelCut V) {
  FBevelInner = V;
  Realign();
  Invalidate();
}
void TPanel::SetBevelWidth(int V) {
  // A width of zero or less becomes 1.
  FBevelWidth = std::max(1, V);
  Realign();
  Invalidate();
}
void TPanel::SetBorderStyle(TPanelBorderStyle V) {
  FBorderStyle = V;
  Realign();
  Invalidate();
}
void TPanel::SetAlignment(TAlignment V) {
  FAlignment = V;
  Invalidate();
}
void TPanel::SetShowCaption(bool V) {
  FShowCaption = V;
  Invalidate();
}

// Border thickness shared by layout and painting. Example: raised outer and lowered inner bevels,
// width 2, single border: 2 + 2 + 1 = 5.
int TPanel::BorderSize() const {
  int N = 0;
  if (FBevelOuter != bvNone) N += FBevelWidth;
  if (FBevelInner != bvNone) N += FBevelWidth;
  if (FBorderStyle == pbsSingle) N += 1;
  return N;
}

// Example: with BorderSize 5, an inherited rect 185 wide becomes 175 wide, 5 off each side.
RECT TPanel::AlignRect() {
  RECT R = TCustomControl::AlignRect();
  InflateRect(&R, -BorderSize(), -BorderSize());
  return R;
}

void TPanel::Resize() {
  Invalidate();  // the caption is centred and the bevel drawn at the edges
  TCustomControl::Resize();
}

void TPanel::Paint() {
  TCanvas& C = Canvas();
  RECT R = ClientRect();
  HDC DC = C.Handle();
  // Painting steps inward in the order BorderSize counts (frame, outer bevel, inner bevel), so the
  // caption rect matches AlignRect's inset.
  if (FBorderStyle == pbsSingle) {
    C.Brush().SetColor(clWindowFrame);
    C.FrameRect(R);
    InflateRect(&R, -1, -1);
  }
  auto Bevel = [&](TBevelCut Cut) {
    if (Cut == bvNone) return;
    for (int i = 0; i < FBevelWidth; ++i) {
      // Each pass draws a one-pixel edge and steps in by 1, so a bevel of width 3 draws three
      // nested edges.
      if (Cut == bvRaised)
        DrawEdge(DC, &R, BDR_RAISEDINNER, BF_RECT);
      else if (Cut == bvLowered)
        DrawEdge(DC, &R, BDR_SUNKENOUTER, BF_RECT);
      InflateRect(&R, -1, -1);
    }
  };
  Bevel(FBevelOuter);
  Bevel(FBevelInner);
  if (FShowCaption && !FText.empty()) {
    C.Brush().SetStyle(bsClear);
    // A disabled panel draws its caption in clGrayText instead of the font colour.
    C.Font().SetColor(FEnabled ? FFont.Color() : clGrayText);
    UINT Align = FAlignment == taLeftJustify ? DT_LEFT : FAlignment == taRightJustify ? DT_RIGHT : DT_CENTER;
    // DT_VCENTER takes effect only with DT_SINGLELINE; a long caption is cut with an ellipsis.
    C.DrawText(FText, R, Align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  }
}

// ---------------------------------------------------------------------------------------------
// TSplitter
// ---------------------------------------------------------------------------------------------

TSplitter::TSplitter(TComponent* AOwner) : TCustomControl(AOwner) {
  FAlign = alLeft;
  FWidth = 3;
  FHeight = 100;
  FCursor = crHSplit;
  FParentColor = true;
}

void TSplitter::SetAlign(TAlign Value) {
  TControl::SetAlign(Value);
  FCursor = (Value == alTop || Value == alBottom) ? crVSplit : crHSplit;
  // A splitter switched to a horizontal bar that is taller than 20 pixels, such as the default
  // 100, is set back to 3 pixels.
  if ((Value == alTop || Value == alBottom) && FHeight > 20) SetHeight(3);
}

// When several siblings touch, the last one in control order wins; returns null with no parent or
// no match. Example: an alLeft splitter at Left 150 matches a left-aligned sibling at Left 0,
// Width 150.
TControl* TSplitter::FindResizeControl() const {
  if (!FParent) return nullptr;
  // The aligned sibling whose edge touches the splitter on the side it was aligned from.
  TControl* Best = nullptr;
  for (int i = 0; i < FParent->ControlCount(); ++i) {
    TControl* C = FParent->Controls(i);
    if (C == this || !C->Visible() || C->Align() != FAlign) continue;
    bool Touch = false;
    switch (FAlign) {
      case alLeft: Touch = C->Left() + C->Width() == FLeft; break;
      case alRight: Touch = C->Left() == FLeft + FWidth; break;
      case alTop: Touch = C->Top() + C->Height() == FTop; break;
      case alBottom: Touch = C->Top() == FTop + FHeight; break;
      default: break;
    }
    if (Touch) Best = C;
  }
  return Best;
}

void TSplitter::MouseDown(TMouseButton B, TShiftState S, int X, int Y) {
  TCustomControl::MouseDown(B, S, X, Y);
  if (B != mbLeft) return;
  FControl = FindResizeControl();
  if (!FControl) return;
  // Screen coordinates are used instead of X and Y, so the delta stays correct while the splitter
  // itself moves during the drag.
  GetCursorPos(&FDownPos);
  FStartSize = (FAlign == alLeft || FAlign == alRight) ? FControl->Width() : FControl->Height();
  FDragging = true;
}

void TSplitter::MouseMove(TShiftState S, int X, int Y) {
  TCustomControl::MouseMove(S, X, Y);
  if (!FDragging || !FControl) return;
  POINT P;
  GetCursorPos(&P);
  int Delta = (FAlign == alLeft || FAlign == alRight) ? P.x - FDownPos.x : P.y - FDownPos.y;
  // A right or bottom control lies beyond the splitter, so dragging right or down shrinks it.
  // Example: start width 200, mouse moved 30 pixels left on an alRight splitter: Delta -30 becomes
  // 30, new width 230.
  if (FAlign == alRight || FAlign == alBottom) Delta = -Delta;
  int NewSize = FStartSize + Delta;
  // Room left: what the other controls of the parent's aligned area can give up.
  RECT A = FParent->AlignRect();
  int Total = (FAlign == alLeft || FAlign == alRight) ? A.right - A.left : A.bottom - A.top;
  // Used sums every other visible control aligned on the same axis, the splitter included.
  int Used = 0;
  for (int i = 0; i < FParent->ControlCount(); ++i) {
    TControl* C = FParent->Controls(i);
    if (!C->Visible() || C == FControl) continue;
    bool Horz = FAlign == alLeft || FAlign == alRight;
    if (Horz && (C->Align() == alLeft || C->Align() == alRight)) Used += C->Width();
    if (!Horz && (C->Align() == alTop || C->Align() == alBottom)) Used += C->Height();
  }
  // Max leaves MinSize for the remaining area; e.g. Total 600, Used 203, MinSize 30 gives 367. The
  // lower clamp comes last, so MinSize wins when Max is smaller.
  int Max = Total - Used - MinSize;
  NewSize = std::min(NewSize, Max);
  NewSize = std::max(NewSize, MinSize);
  bool Accept = true;
  // When OnCanResize vetoes, the control keeps the size it had at the previous move.
  if (OnCanResize) OnCanResize(this, NewSize, Accept);
  if (!Accept) return;
  if (FAlign == alLeft || FAlign == alRight)
    FControl->SetWidth(NewSize);
  else
    FControl->SetHeight(NewSize);
  if (FParent) FParent->Update();
}

void TSplitter::MouseUp(TMouseButton B, TShiftState S, int X, int Y) {
  TCustomControl::MouseUp(B, S, X, Y);
  if (!FDragging) return;
  FDragging = false;
  FControl = nullptr;
  // OnMoved fires once per completed drag, and only when MouseDown found a control to resize.
  if (OnMoved) OnMoved(this);
}

void TSplitter::Paint() {
  Canvas().Brush().SetColor(FColor);
  Canvas().FillRect(ClientRect());
}

// ---------------------------------------------------------------------------------------------
// TImage
// ---------------------------------------------------------------------------------------------

TImage::TImage(TComponent* AOwner) : TCustomControl(AOwner) {
  FWidth = 105;
  FHeight = 105;
  FParentColor = true;
  // Each picture change resizes the control to the picture when AutoSize is on, and repaints
  // either way.
  FPicture.OnChange = [this](TObject*) {
    if (FAutoSize && FPicture.Width() > 0) SetBounds(FLeft, FTop, FPicture.Width(), FPicture.Height());
    Invalidate();
  };
}

void TImage::SetAutoSize(bool V) {
  FAutoSize = V;
  if (V && FPicture.Width() > 0) SetBounds(FLeft, FTop, FPicture.Width(), FPicture.Height());
}

RECT TImage::DestRect() {
  RECT C = ClientRect();
  int CW = C.right, CH = C.bottom;
  int W = FPicture.Width(), H = FPicture.Height();
  // An empty picture gives an empty rect, which Paint skips.
  if (W <= 0 || H <= 0) return RECT{0, 0, 0, 0};
  // Proportional alone only shrinks a picture larger than the control; with Stretch as well,
  // smaller pictures are enlarged too, keeping aspect.
  if (FStretch || (FProportional && (W > CW || H > CH))) {
    if (FProportional) {
      // Fit inside the control, keeping the aspect ratio.
      if (static_cast<long long>(W) * CH > static_cast<long long>(H) * CW) {
        H = static_cast<int>(static_cast<long long>(H) * CW / W);
        W = CW;
      } else {
        W = static_cast<int>(static_cast<long long>(W) * CH / H);
        H = CH;
      }
    } else {
      W = CW;
      H = CH;
    }
  }
  int L = 0, T = 0;
  if (FCenter) {
    // A picture larger than the control gets negative offsets, so its middle shows.
    L = (CW - W) / 2;
    T = (CH - H) / 2;
  }
  return RECT{L, T, L + W, T + H};
}

void TImage::Paint() {
  RECT R = DestRect();
  if (R.right <= R.left) return;
  if (FPicture.HasBitmap())
    Canvas().StretchDraw(R, FPicture.Bitmap());
  else if (FPicture.HasIcon())
    Canvas().DrawIcon(R.left, R.top, FPicture.Icon().Handle(), R.right - R.left, R.bottom - R.top);
}

// ---------------------------------------------------------------------------------------------
// TTimer
// ---------------------------------------------------------------------------------------------

namespace {
// Maps each running timer's ID to its object; TimerWndProc looks IDs up here.
std::map<UINT_PTR, TTimer*>& Timers() {
  static std::map<UINT_PTR, TTimer*> M;
  return M;
}
}  // namespace

// WP carries the timer ID; an ID no longer in the map is ignored, and WM_TIMER is always reported
// handled.
LRESULT CALLBACK TimerWndProc(HWND W, UINT Msg, WPARAM WP, LPARAM LP) {
  if (Msg == WM_TIMER) {
    auto It = Timers().find(WP);
    if (It != Timers().end() && It->second->OnTimer) {
      TTimer* T = It->second;
      try {
        T->OnTimer(T);
      } catch (...) {
        Application.HandleException(T);
      }
    }
    return 0;
  }
  return DefWindowProcW(W, Msg, WP, LP);
}

namespace {
HWND TimerWindow() {
  // Created on first use and then shared by every timer.
  static HWND W = nullptr;
  if (!W) {
    WNDCLASSEXW WC{};
    WC.cbSize = sizeof WC;
    WC.lpfnWndProc = TimerWndProc;
    WC.hInstance = qzui_detail::Instance();
    WC.lpszClassName = L"QZTimerWindow";
    RegisterClassExW(&WC);
    W = CreateWindowExW(0, L"QZTimerWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, qzui_detail::Instance(),
                        nullptr);
  }
  return W;
}
UINT_PTR NextTimerId() {
  static UINT_PTR Next = 1;
  while (Timers().count(Next) || Next == 0) ++Next;
  return Next++;
}
}  // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

TTimer::~TTimer() {
  // Clearing FEnabled first makes UpdateTimer only stop the timer and drop its map entry, so no
  // WM_TIMER reaches a destroyed object.
  FEnabled = false;
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  // Each change stops a running timer before deciding whether to restart it, so a new interval
  // counts from now.
  if (FRunning) {
    KillTimer(TimerWindow(), FId);
    Timers().erase(FId);
    FRunning = false;
  }
  // Scheduling needs an OnTimer handler as well as Enabled and a positive interval.
  if (FEnabled && FInterval > 0 && OnTimer && !Destroying()) {
    // The previous ID is kept unless another timer has taken it meanwhile.
    if (!FId || Timers().count(FId)) FId = NextTimerId();
    // If SetTimer fails, FRunning stays false and the object stays out of the map.
    if (SetTimer(TimerWindow(), FId, FInterval, nullptr)) {
      Timers()[FId] = this;
      FRunning = true;
    }
  }
}

void TTimer::SetEnabled(bool Value) {
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned Value) {
  FInterval = Value;
  UpdateTimer();
}

// ---------------------------------------------------------------------------------------------
// TTrayIcon
// ---------------------------------------------------------------------------------------------

namespace {
constexpr UINT kTrayCallback = WM_APP + 0x51;
std::map<HWND, TTrayIcon*>& Trays() {
  static std::map<HWND, TTrayIcon*> M;
  return M;
}
UINT TaskbarCreatedMsg() {
  // Registered once; Explorer broadcasts this message when the taskbar is created again.
  static UINT M = RegisterWindowMessageW(L"TaskbarCreated");
  return M;
}
}  // namespace

LRESULT CALLBACK TrayWndProc(HWND W, UINT Msg, WPARAM WP, LPARAM LP) {
  auto It = Trays().find(W);
  if (It != Trays().end()) {
    TTrayIcon* T = It->second;
    try {
      if (Msg == kTrayCallback) {
        T->HandleCallback(LP);
        return 0;
      }
      if (Msg == TaskbarCreatedMsg() && T->FVisible) {
        // Explorer restarted: the icon must be added again.
        T->FAdded = false;
        T->SetVisible(true);
        return 0;
      }
    } catch (...) {
      Application.HandleException(T);
      return 0;
    }
  }
  return DefWindowProcW(W, Msg, WP, LP);
}

TTrayIcon::TTrayIcon(TComponent* AOwner) : TComponent(AOwner) {
  // Each icon gets its own uID, which with its window identifies it to the shell.
  static UINT NextId = 1;
  FId = NextId++;
}

TTrayIcon::~TTrayIcon() {
  // The shell icon is deleted while FWindow still exists, since that window and FId identify it.
  if (FAdded) Notify(NIM_DELETE, 0);
  if (FWindow) {
    Trays().erase(FWindow);
    DestroyWindow(FWindow);
  }
}

// The hidden callback window is created on first use and entered in the map so TrayWndProc can
// find this icon.
HWND TTrayIcon::Handle() {
  if (!FWindow) {
    WNDCLASSEXW WC{};
    WC.cbSize = sizeof WC;
    WC.lpfnWndProc = TrayWndProc;
    WC.hInstance = qzui_detail::Instance();
    WC.lpszClassName = L"QZTrayWindow";
    RegisterClassExW(&WC);
    FWindow = CreateWindowExW(0, L"QZTrayWindow", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, qzui_detail::Instance(),
                              nullptr);
    Trays()[FWindow] = this;
  }
  return FWindow;
}

bool TTrayIcon::Notify(DWORD Message, UINT Flags) {
  NOTIFYICONDATAW D{};
  D.cbSize = sizeof D;
  D.hWnd = Handle();
  D.uID = FId;
  D.uFlags = Flags;
  D.uCallbackMessage = kTrayCallback;
  HICON Own = qzui_detail::ProgramIcon(true);
  // The component's own icon comes first, then the program icon, then the stock application icon.
  D.hIcon = FIcon.Handle() ? FIcon.Handle() : Own ? Own : LoadIconW(nullptr, IDI_APPLICATION);
  // Texts are truncated to one less than each field's size; the zeroed structure supplies the
  // terminator.
  wcsncpy(D.szTip, FHint.c_str(), 127);
  if (Flags & NIF_INFO) {
    wcsncpy(D.szInfo, BalloonHint.c_str(), 255);
    wcsncpy(D.szInfoTitle, BalloonTitle.c_str(), 63);
    static const DWORD F[] = {NIIF_NONE, NIIF_INFO, NIIF_WARNING, NIIF_ERROR};
    // BalloonFlags indexes this table, so it must be 0 to 3.
    D.dwInfoFlags = F[BalloonFlags];
    D.uTimeout = BalloonTimeout;
  }
  return Shell_NotifyIconW(Message, &D) != FALSE;
}

bool TTrayIcon::SetVisible(bool Value) {
  FVisible = Value;
  if (Value && !FAdded)
    FAdded = Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  else if (!Value && FAdded) {
    Notify(NIM_DELETE, 0);
    FAdded = false;
  }
  // Returns false only when showing failed to add the icon; FVisible still records the request, so
  // a TaskbarCreated message retries.
  return !Value || FAdded;
}

void TTrayIcon::SetHint(const std::wstring& Value) {
  FHint = Value;
  // Before the icon is added, the hint is only stored; NIM_ADD later sends it with NIF_TIP.
  if (FAdded) Notify(NIM_MODIFY, NIF_TIP);
}

void TTrayIcon::ShowBalloonHint() {
  // A balloon can be shown only for an icon already in the tray.
  if (FAdded) Notify(NIM_MODIFY, NIF_INFO);
}

void TTrayIcon::HandleCallback(LPARAM L) {
  // The low word of LPARAM holds the mouse or notification message.
  switch (LOWORD(L)) {
    case WM_LBUTTONUP:
      if (OnClick) OnClick(this);
      break;
    case WM_LBUTTONDBLCLK:
      if (OnDblClick) OnDblClick(this);
      break;
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
      if (PopupMenu) {
        POINT P;
        GetCursorPos(&P);
        // The menu closes when clicked outside only if our window is in the foreground.
        SetForegroundWindow(Handle());
        PopupMenu->SetPopupComponent(this);
        PopupMenu->Popup(P.x, P.y);
        PostMessageW(Handle(), WM_NULL, 0, 0);
      }
      break;
    case NIN_BALLOONUSERCLICK:
      if (OnBalloonClick) OnBalloonClick(this);
      break;
    default: break;
  }
}

// The Hint setter goes through SetHint so a shown icon updates; the balloon texts are only stored
// until ShowBalloonHint.
void TTrayIcon::GetStringProps(TStringProps& Props) {
  Props.push_back({L"Hint", [this] { return FHint; }, [this](const std::wstring& V) { SetHint(V); }});
  Props.push_back(
      {L"BalloonTitle", [this] { return BalloonTitle; }, [this](const std::wstring& V) { BalloonTitle = V; }});
  Props.push_back({L"BalloonHint", [this] { return BalloonHint; }, [this](const std::wstring& V) { BalloonHint = V; }});
}
