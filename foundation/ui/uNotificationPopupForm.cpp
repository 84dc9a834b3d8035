/*
 * Implements the popup window behind desktop alerts, whose owner drives it through callbacks
 * (OnStartAnimation, OnEndAnimation, OnAbortAnimation, IsIdle, DisplayDuration, OnFormClose and
 * the mouse and move events). Timers come from NewDesktopAlertTimer and the cursor from
 * DesktopAlertCursorPos, so both can be swapped for fakes. ShowAlert lays out the controls, starts
 * the animation, shows the window without activating it and starts a 200 ms poll. The poll and the
 * mouse messages keep MouseIsHovering current: hovering aborts the animation, and leaving or
 * idling with a nonzero display time starts the end animation. Closing hides the form and reports
 * OnFormClose, and WM_DESKTOPALERT_FREE later frees the alert and this form together.
 */
#include "foundation/ui/uNotificationPopupForm.h"

#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "foundation/ui/uNotificationPopup.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "platform/rtl/Handles.h"

// ---------------------------------------------------------------------------------------------
// Timers and the cursor
// ---------------------------------------------------------------------------------------------

namespace {
// Wraps a TTimer behind TDesktopAlertTimer. It starts disabled and forwards each tick to OnTimer.
class TWindowAlertTimer : public TDesktopAlertTimer {
 public:
  TWindowAlertTimer() : FTimer(nullptr) {
    FTimer.SetEnabled(false);
    // OnTimer is checked on every tick, so it can be set or cleared after construction.
    FTimer.OnTimer = [this](TObject*) {
      if (OnTimer) OnTimer();
    };
  }
  void SetInterval(unsigned Ms) override { FTimer.SetInterval(Ms); }
  unsigned Interval() const override { return FTimer.Interval(); }
  void SetEnabled(bool Value) override { FTimer.SetEnabled(Value); }
  bool Enabled() const override { return FTimer.Enabled(); }

 private:
  TTimer FTimer;
};
}  // namespace

// A set DesktopAlertTimerFactory takes precedence, so a fake timer can replace the windowed one
// for every popup made afterwards.
std::unique_ptr<TDesktopAlertTimer> NewDesktopAlertTimer() {
  if (DesktopAlertTimerFactory) return DesktopAlertTimerFactory();
  return std::make_unique<TWindowAlertTimer>();
}

std::function<std::unique_ptr<TDesktopAlertTimer>()> DesktopAlertTimerFactory;

// If GetCursorPos does not fill P, the result stays far off-screen, where no popup lies, so the
// popup counts as not hovered.
std::function<POINT()> DesktopAlertCursorPos = [] {
  POINT P{-32000, -32000};
  GetCursorPos(&P);
  return P;
};

// ---------------------------------------------------------------------------------------------
// Caption-button glyphs
// ---------------------------------------------------------------------------------------------

namespace {
// Any match sets the flag, and returning 0 ends the enumeration at the first match.
int CALLBACK FontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM Found) {
  *reinterpret_cast<bool*>(Found) = true;
  return 0;
}
// lstrcpynW truncates the face name to LF_FACESIZE characters including the terminator.
// DEFAULT_CHARSET makes the enumeration match the face in any character set.
bool FontInstalled(const wchar_t* Face) {
  LOGFONTW LF{};
  LF.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(LF.lfFaceName, Face, LF_FACESIZE);
  bool Found = false;
  TWindowDC DC(nullptr);
  EnumFontFamiliesExW(DC.get(), &LF, FontFound, reinterpret_cast<LPARAM>(&Found), 0);
  return Found;
}
// The answer is cached: -1 means not yet asked, 1 means use MDL2 and 0 means not. A nonzero preset
// WindowsVersionCode is used instead of querying the system, and MDL2 also needs the font to be
// present.
bool UseMDL2() {
  static int Answer = -1;
  if (Answer < 0) {
    int Code = WindowsVersionCode ? WindowsVersionCode : GetWindowsVersionCode();
    Answer = Code >= 22 && FontInstalled(L"Segoe MDL2 Assets") ? 1 : 0;
  }
  return Answer == 1;
}
}  // namespace

// Cached on the first call, so a font installed after that is not seen.
bool CaptionFontPresent() {
  static int Answer = -1;
  if (Answer < 0) Answer = FontInstalled(CaptionButtonFont().c_str()) ? 1 : 0;
  return Answer == 1;
}

std::wstring CaptionButtonFont() { return UseMDL2() ? L"Segoe MDL2 Assets" : L"Marlett"; }

// The glyph string for the font CaptionButtonFont picks. A value outside the three cases gives an
// empty string.
std::wstring CaptionButtonGlyph(TCaptionGlyph Glyph) {
  const bool M = UseMDL2();
  switch (Glyph) {
    case cgClose: return M ? L"\xE8BB" : L"r";
    case cgMinimize: return M ? L"\xE921" : L"0";
    case cgRestore: return M ? L"\xE923" : L"2";
  }
  return std::wstring();
}

// ---------------------------------------------------------------------------------------------
// TSpTBXDesktopAlertButton
// ---------------------------------------------------------------------------------------------

TSpTBXDesktopAlertButton::TSpTBXDesktopAlertButton(TComponent* AOwner) : TSpTBXButton(AOwner) {
  // A fixed 21 x 21 square before scaling. The button takes no keyboard focus by tabbing.
  SetBounds(0, 0, ScaledPixel(21), ScaledPixel(21));
  SetTabStop(false);
}

// Repaints even when the type is unchanged.
void TSpTBXDesktopAlertButton::SetToolType(TDesktopAlertButtonType Value) {
  FToolType = Value;
  Invalidate();
}

// Image buttons paint as ordinary buttons. The other types draw a glyph from the caption font, or
// shapes when that font is missing. The extra glyphs are picked here from the same Marlett test;
// with MDL2 both drop-down types share one glyph.
void TSpTBXDesktopAlertButton::Paint() {
  if (FToolType == abtImage) {
    TSpTBXButton::Paint();
    return;
  }
  std::wstring Glyph;
  bool Marlett = CaptionButtonFont() == L"Marlett";
  switch (FToolType) {
    case abtClose: Glyph = CaptionButtonGlyph(cgClose); break;
    case abtMinimize: Glyph = CaptionButtonGlyph(cgMinimize); break;
    case abtRestore: Glyph = CaptionButtonGlyph(cgRestore); break;
    case abtMaximize: Glyph = Marlett ? L"1" : L"\xE922"; break;
    case abtArrowLeft: Glyph = Marlett ? L"3" : L"\xE76B"; break;
    case abtArrowRight: Glyph = Marlett ? L"4" : L"\xE76C"; break;
    case abtDropDown: Glyph = Marlett ? L"6" : L"\xE70D"; break;
    case abtDropDownChevron: Glyph = Marlett ? L"u" : L"\xE70D"; break;
    case abtImage: break;
  }
  RECT R = ClientRect();
  TCanvas& C = Canvas();
  C.Brush().SetColor(SpParentBackgroundColor(this));
  C.FillRect(R);
  // A hot or pushed button gets a one-pixel frame in the skin's hot-track button text colour.
  if (FHot || FPushed) {
    C.Brush().SetColor(SkinTextColor(skncButton, sknsHotTrack));
    C.FrameRect(R);
  }
  const TColor Ink = SkinTextColor(skncLabel, Enabled() ? sknsNormal : sknsDisabled);
  // DrawGlyphShape is used when the caption font is missing.
  if (!CaptionFontPresent()) {
    DrawGlyphShape(C, R, Ink);
    return;
  }
  C.Font().SetName(CaptionButtonFont());
  // Marlett needs SYMBOL_CHARSET to map its letters to glyphs.
  C.Font().SetCharset(Marlett ? SYMBOL_CHARSET : DEFAULT_CHARSET);
  // A negative height sets the character height in pixels: two thirds of the button, at least 8,
  // so a 21 px button gives 14.
  C.Font().SetHeight(-std::max<int>(8, (R.bottom - R.top) * 2 / 3));
  C.Font().SetColor(Ink);
  C.Brush().SetStyle(bsClear);
  C.DrawText(Glyph, R, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// Systems without the glyph font (some Wine prefixes have no Marlett) get the same shapes drawn.
void TSpTBXDesktopAlertButton::DrawGlyphShape(TCanvas& C, const RECT& R, TColor Ink) {
  // S is the side of a centred square: half the smaller side minus 1, at least 4. For 21 x 21 this
  // gives S = 9 and L = left + 6, T = top + 6.
  const int W = R.right - R.left, H = R.bottom - R.top;
  const int S = std::max(4, std::min(W, H) / 2 - 1);
  const int L = R.left + (W - S) / 2, T = R.top + (H - S) / 2;
  C.Pen().SetColor(Ink);
  C.Brush().SetColor(Ink);
  switch (FToolType) {
    case abtClose:
      // Two passes one pixel apart make each diagonal 2 px wide. LineTo leaves out its end point,
      // so the second diagonal aims at T - 1 to reach row T.
      for (int d = 0; d < 2; ++d) {
        C.MoveTo(L + d, T);
        C.LineTo(L + S + d, T + S);
        C.MoveTo(L + d, T + S - 1);
        C.LineTo(L + S + d, T - 1);
      }
      break;
    // Minimize is a 2 px bar along the bottom of the square.
    case abtMinimize: C.FillRect(RECT{L, T + S - 2, L + S, T + S}); break;
    case abtMaximize:
    case abtRestore:
      // Maximize and restore share one shape: a framed square with a 2 px bar along its top.
      C.FrameRect(RECT{L, T, L + S, T + S});
      C.FillRect(RECT{L, T, L + S, T + 2});
      break;
    default: {
      // Triangles: down for the drop-downs, left or right for the arrows.
      std::vector<POINT> P;
      if (FToolType == abtArrowLeft)
        P = {{L + S, T}, {L + S, T + S}, {L + S / 2, T + S / 2}};
      else if (FToolType == abtArrowRight)
        P = {{L + S / 2, T}, {L + S / 2, T + S}, {L + S, T + S / 2}};
      else
        P = {{L, T + S / 4}, {L + S, T + S / 4}, {L + S / 2, T + S * 3 / 4}};
      C.Polygon(P);
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TMLForm
// ---------------------------------------------------------------------------------------------

TMLForm::TMLForm(TComponent* AOwner) : TSpTBXPopupWindow(AOwner) {}

TMLForm::~TMLForm() = default;

// The popup is hovered only while it has a handle, is visible and has the cursor inside its window
// rectangle, non-client area included. MouseHitChanged fires only when that state flips.
void TMLForm::CheckMouse() {
  bool Inside = false;
  if (HandleAllocated() && IsWindowVisible(HandleValue())) {
    RECT R;
    GetWindowRect(HandleValue(), &R);
    POINT P = DesktopAlertCursorPos();
    Inside = PtInRect(&R, P) != FALSE;
  }
  if (Inside == MouseIsHovering) return;
  MouseIsHovering = Inside;
  MouseHitChanged();
}

void TMLForm::MouseHitChanged() {
  if (OnMouseHitStatusChanged) OnMouseHitStatusChanged(this);
}

// Overwrites the child's own enter, leave and move handlers. Mouse messages over a child go to the
// child's window, so without this, hover over children would only be seen by the poll.
void TMLForm::WatchMouse(TControl* Child) {
  auto Check = [this](TObject*) { CheckMouse(); };
  Child->OnMouseEnter = Check;
  Child->OnMouseLeave = Check;
  Child->OnMouseMove = [this](TObject*, TShiftState, int, int) { CheckMouse(); };
}

// The base class handles the message first. Hover is then rechecked on client and non-client moves
// and leaves.
bool TMLForm::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  bool Handled = TSpTBXPopupWindow::WndProc(Msg, W, L, Result);
  if (Msg == WM_MOUSEMOVE || Msg == WM_MOUSELEAVE || Msg == WM_NCMOUSEMOVE || Msg == WM_NCMOUSELEAVE) CheckMouse();
  return Handled;
}

// ---------------------------------------------------------------------------------------------
// TSpTBXCustomFormDesktopAlert
// ---------------------------------------------------------------------------------------------

int TSpTBXCustomFormDesktopAlert::DefaultWidth() { return ScaledPixel(329); }
int TSpTBXCustomFormDesktopAlert::DefaultHeight() { return ScaledPixel(90); }
int TSpTBXCustomFormDesktopAlert::CaptionStrip() { return ScaledPixel(12); }
int TSpTBXCustomFormDesktopAlert::IconColumn() { return ScaledPixel(40); }
int TSpTBXCustomFormDesktopAlert::CloseButtonSize() { return ScaledPixel(15); }

TSpTBXCustomFormDesktopAlert::TSpTBXCustomFormDesktopAlert(TComponent* AOwner) : TMLForm(AOwner) {
  // The popup keeps its sizes in screen pixels (scaled above); no rescaling on show.
  SetScaled(false);
  SetPixelsPerInch(SystemPPI());
  // The scaled strip is converted back to 96-PPI units: if CaptionStrip gives 18 at 144 PPI, the
  // result is 12.
  CaptionStripHeight = MulDiv(CaptionStrip(), 96, CurrentPPI());
  Font().SetName(L"Tahoma");
  Font().SetSize(9);
  Font().SetColor(clNone);  // the texts take the skin's colour
  // The timer stays off until ShowAlert, and CloseAlert stops it again.
  MouseTimer = NewDesktopAlertTimer();
  MouseTimer->SetInterval(200);
  MouseTimer->SetEnabled(false);
  MouseTimer->OnTimer = [this] { MouseTick(); };
  // The action closes the popup as a user close, so it does nothing while the popup may not be
  // closed.
  FActions = new TActionList(this);
  acClose = FActions->AddAction(
      GetLangConstant(L"QZClose"), [this](TObject*) { CloseAlert(true); }, ShortCut(VK_F4, ssAlt));
  acClose->SetName(L"acClose");
}

TSpTBXCustomFormDesktopAlert::~TSpTBXCustomFormDesktopAlert() {
  // Stops the poll, so that no tick reaches a form being destroyed.
  if (MouseTimer) MouseTimer->SetEnabled(false);
}

// Entering marks the mouse as in the control and aborts the running animation before OnMouseEnter.
// Leaving fires OnMouseLeave first, then starts the end animation only when the handler is idle
// and the display time is nonzero.
void TSpTBXCustomFormDesktopAlert::MouseHitChanged() {
  TMLForm::MouseHitChanged();
  if (MouseIsHovering) {
    FMouseInControl = true;
    if (OnAbortAnimation) OnAbortAnimation();
    if (FOnMouseEnter) FOnMouseEnter(this);
  } else {
    if (FOnMouseLeave) FOnMouseLeave(this);
    if (IsIdle && IsIdle() && DisplayDuration && DisplayDuration() != 0 && OnEndAnimation) OnEndAnimation();
    FMouseInControl = false;
  }
}

// Polls the cursor even when no mouse message comes. While a visible popup is unhovered and idle,
// with a nonzero display time, each tick asks for the end animation.
void TSpTBXCustomFormDesktopAlert::MouseTick() {
  CheckMouse();
  if (!Visible()) return;
  if (!MouseIsHovering && IsIdle && IsIdle() && DisplayDuration && DisplayDuration() != 0 && OnEndAnimation)
    OnEndAnimation();
}

// Calling this again on a visible popup aborts and restarts the animation without showing the
// window again. The controls are laid out before the animation starts, and the poll starts only
// after the window is shown.
void TSpTBXCustomFormDesktopAlert::ShowAlert() {
  if (FOnShowing) FOnShowing(this);
  if (OnAbortAnimation) OnAbortAnimation();
  acClose->SetEnabled(FCloseable);
  ArrangeControls();
  if (OnStartAnimation) OnStartAnimation();
  if (!Visible()) ShowNoActivate();
  MouseTimer->SetEnabled(true);
  if (FOnShown) FOnShown(this);
}

// A user close of a popup that may not close fails with false. A repeated or hidden close returns
// true and does nothing, and FClosing blocks re-entry while Hide runs. Hover state is cleared
// without firing MouseHitChanged, and OnFormClose comes last.
bool TSpTBXCustomFormDesktopAlert::CloseAlert(bool ByUser) {
  if (ByUser && !FCloseable) return false;
  if (FClosing || !Visible()) return true;
  FClosing = true;
  MouseTimer->SetEnabled(false);
  Hide();
  MouseIsHovering = false;
  FMouseInControl = false;
  FClosing = false;
  if (OnFormClose) OnFormClose(this);
  return true;
}

// Keeps the current size.
void TSpTBXCustomFormDesktopAlert::MoveByCode(int ALeft, int ATop) { MoveByCode(ALeft, ATop, Width(), Height()); }

// FMovingByCode marks the WM_WINDOWPOSCHANGED this causes, so WndProc does not report it as a user
// move.
void TSpTBXCustomFormDesktopAlert::MoveByCode(int ALeft, int ATop, int AWidth, int AHeight) {
  FMovingByCode = true;
  SetBounds(ALeft, ATop, AWidth, AHeight);
  FMovingByCode = false;
}

bool TSpTBXCustomFormDesktopAlert::IsShortCut(WORD Key, TShiftState Shift) {
  // Alt+F4 never reaches the default handling, which would close a popup that may not close.
  if (Key == VK_F4 && Shift == ssAlt) {
    if (FCloseable) CloseAlert(true);
    // The key is consumed even when the popup may not close.
    return true;
  }
  return TMLForm::IsShortCut(Key, Shift);
}

bool TSpTBXCustomFormDesktopAlert::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    // WM_CLOSE never reaches the default handling; it becomes a user close, which a non-closeable
    // popup refuses.
    case WM_CLOSE:
      CloseAlert(true);
      Result = 0;
      return true;
    case WM_SYSKEYDOWN:
      if (W == VK_F4) {
        IsShortCut(VK_F4, ssAlt);
        Result = 0;
        return true;
      }
      break;
    case WM_ACTIVATE:
      // While AllowFocus is false, every activation except WA_INACTIVE is swallowed before the
      // base class sees it.
      if (!AllowFocus && LOWORD(W) != WA_INACTIVE) {
        Result = 1;
        return true;
      }
      break;
    // HTCAPTION lets the system drag the window: only in the caption strip when moveable, or
    // anywhere with FMoveAnywhere. Any such hit aborts the animation, so a popup being grabbed
    // stays up. TSpTBXFormDesktopAlert filters this message first.
    case WM_NCHITTEST: {
      POINT P{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
      POINT C = P;
      ::ScreenToClient(HandleValue(), &C);
      if (FMoveable && C.y >= 0 && C.y < CaptionStrip()) {
        if (OnAbortAnimation) OnAbortAnimation();
        Result = HTCAPTION;
        return true;
      }
      if (FMoveAnywhere) {
        if (OnAbortAnimation) OnAbortAnimation();
        Result = HTCAPTION;
        return true;
      }
      Result = HTCLIENT;
      return true;
    }
    case WM_WINDOWPOSCHANGED:
      // Only moves not made by MoveByCode, on a visible form with a handler and with an actual
      // position change, count. The base class runs first, so the new position is in place when
      // FOnUserMove runs.
      if (!FMovingByCode && Visible() && FOnUserMove && !(reinterpret_cast<WINDOWPOS*>(L)->flags & SWP_NOMOVE)) {
        bool Handled = TMLForm::WndProc(Msg, W, L, Result);
        FOnUserMove(this);
        return Handled;
      }
      break;
    default: break;
  }
  return TMLForm::WndProc(Msg, W, L, Result);
}

// ---------------------------------------------------------------------------------------------
// TSpTBXFormDesktopAlert
// ---------------------------------------------------------------------------------------------

namespace {
// The body of the popup: lets the hit test through to the form on its empty spots, so that the
// popup can be dragged by them.
class TAlertBody : public TSpTBXPanel {
 public:
  TAlertBody(TComponent* AOwner, TSpTBXCustomFormDesktopAlert* Form) : TSpTBXPanel(AOwner), FForm(Form) {}
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override {
    // With FMoveAnywhere off, the panel hit-tests normally, so only the caption strip drags.
    if (Msg == WM_NCHITTEST && FForm->FMoveAnywhere) {
      Result = HTTRANSPARENT;
      return true;
    }
    return TSpTBXPanel::WndProc(Msg, W, L, Result);
  }

 private:
  TSpTBXCustomFormDesktopAlert* FForm;
};
// The icon on the body's own background, whatever the skin.
class TAlertIcon : public TImage {
 public:
  TAlertIcon(TComponent* AOwner, TSpTBXPanel* Body) : TImage(AOwner), FBody(Body) {
    // Repaints the icon when the skin changes. The destructor unregisters it, so the manager keeps
    // no pointer to a dead control.
    SkinManager().AddSkinNotification(this, [this] { Invalidate(); });
  }
  ~TAlertIcon() override { SkinManager().RemoveSkinNotification(this); }

 protected:
  // The body's colour is filled first, then the picture is drawn over it.
  void Paint() override {
    Canvas().Brush().SetColor(FBody->EffectiveColor());
    Canvas().FillRect(ClientRect());
    TImage::Paint();
  }

 private:
  TSpTBXPanel* FBody;
};
}  // namespace

TSpTBXFormDesktopAlert::TSpTBXFormDesktopAlert(TComponent* AOwner) : TSpTBXCustomFormDesktopAlert(AOwner) {
  SetName(L"SpTBXFormDesktopAlert");
  SetBounds(0, 0, DefaultWidth(), DefaultHeight());
  // The body is anchored on all sides and holds the icon and both labels. The two buttons sit on
  // the form above it, and ArrangeControls sets their real bounds.
  pnlBody = new TAlertBody(this, this);
  pnlBody->SetName(L"pnlBody");
  pnlBody->SetParent(this);
  pnlBody->SetAnchors(akLeft | akTop | akRight | akBottom);
  imIcon = new TAlertIcon(this, pnlBody);
  imIcon->SetName(L"imIcon");
  imIcon->SetParent(pnlBody);
  imIcon->SetCenter(true);
  lblHeader = new TSpTBXLabel(this);
  lblHeader->SetName(L"lblHeader");
  lblHeader->SetParent(pnlBody);
  lblHeader->SetWrapping(true);
  lblHeader->Font().SetStyle(fsBold);
  lblText = new TSpTBXLabel(this);
  lblText->SetName(L"lblText");
  lblText->SetParent(pnlBody);
  lblText->SetWrapping(true);
  // A message click is reported only while the message is clickable and a handler is set.
  lblText->OnClick = [this](TObject*) {
    if (FClickableMessage && OnMessageClick) OnMessageClick(this);
  };
  tbClose = new TSpTBXDesktopAlertButton(this);
  tbClose->SetName(L"tbClose");
  tbClose->SetParent(this);
  tbClose->SetToolType(abtClose);
  tbClose->OnClick = [this](TObject*) { CloseAlert(true); };
  tbDropDown = new TSpTBXDesktopAlertButton(this);
  tbDropDown->SetName(L"tbDropDown");
  tbDropDown->SetParent(this);
  tbDropDown->SetToolType(abtDropDownChevron);
  // Opens the menu at the button's bottom-left corner on screen. Without a menu, the click does
  // nothing.
  tbDropDown->OnClick = [this](TObject*) {
    if (!DropDownMenu) return;
    POINT P = tbDropDown->ClientToScreen(POINT{0, tbDropDown->Height()});
    DropDownMenu->Popup(P.x, P.y);
  };
  // The hover test covers the body, icon, labels and both buttons.
  for (TControl* C :
       {static_cast<TControl*>(pnlBody), static_cast<TControl*>(imIcon), static_cast<TControl*>(lblHeader),
        static_cast<TControl*>(lblText), static_cast<TControl*>(tbClose), static_cast<TControl*>(tbDropDown)})
    WatchMouse(C);
}

// Clears every callback the alert wires into the form, so a form that outlives its alert calls
// none of them. Only buttons parented directly to the form lose OnClick, and this includes the
// close button.
void TSpTBXFormDesktopAlert::DetachFromAlert() {
  OnAbortAnimation = nullptr;
  OnStartAnimation = nullptr;
  OnEndAnimation = nullptr;
  IsIdle = nullptr;
  DisplayDuration = nullptr;
  OnFormClose = nullptr;
  FOnMouseEnter = FOnMouseLeave = FOnUserMove = FOnShowing = FOnShown = nullptr;
  OnShow = nullptr;
  OnMessageClick = nullptr;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* B = dynamic_cast<TSpTBXDesktopAlertButton*>(Controls(i))) B->OnClick = nullptr;
}

// The two form buttons are tested in form coordinates. The body's children are tested in body
// coordinates after P is shifted. Only visible controls count, the body itself never does, and
// nullptr means none.
TControl* TSpTBXFormDesktopAlert::ControlAtClient(POINT P) {
  for (TControl* C : {static_cast<TControl*>(tbClose), static_cast<TControl*>(tbDropDown)})
    if (C->Visible() && PtInRect(&static_cast<const RECT&>(C->BoundsRect()), P)) return C;
  POINT B{P.x - pnlBody->Left(), P.y - pnlBody->Top()};
  for (int i = 0; i < pnlBody->ControlCount(); ++i) {
    TControl* C = pnlBody->Controls(i);
    RECT R = C->BoundsRect();
    if (C->Visible() && PtInRect(&R, B)) return C;
  }
  return nullptr;
}

// Example at W = 329, Strip = 12, Btn = 15: close goes at (312, 14). The drop-down goes at (312,
// 31), or at the close spot when not closeable. The body is 327 wide from (1, 12), TextLeft is 45,
// and TextRight is 307 with a button, else 323.
void TSpTBXFormDesktopAlert::ArrangeControls() {
  const int W = ClientWidth(), H = ClientHeight();
  const int Strip = CaptionStrip(), Icon = IconColumn(), Btn = CloseButtonSize();
  lblText->SetCursor(FClickableMessage ? crHandPoint : crDefault);
  lblText->Underline = FClickableMessage;
  tbDropDown->SetVisible(DropDownMenu != nullptr);
  tbClose->SetVisible(FCloseable);
  tbClose->SetBounds(W - 2 - Btn, Strip + 2, Btn, Btn);
  if (FCloseable)
    tbDropDown->SetBounds(W - 2 - Btn, Strip + 2 + Btn + 2, Btn, Btn);
  else
    tbDropDown->SetBounds(tbClose->Left(), tbClose->Top(), Btn, Btn);
  pnlBody->SetBounds(1, Strip, W - 2, H - Strip - 1);
  // The body goes behind the buttons parented to the form, so it never covers them.
  pnlBody->SendToBack();
  const int BodyH = pnlBody->Height();
  imIcon->SetBounds(0, 0, Icon, BodyH);
  const int TextLeft = Icon + 5;
  const int TextRight = (FCloseable || DropDownMenu ? tbClose->Left() - 1 : W - 2) - 4;
  // The header is as tall as its wrapped text at that width, and at least 1. The message starts 2
  // px below it, and every width is at least 10.
  const int HeaderH = std::max(lblHeader->TextHeightForWidth(std::max(10, TextRight - TextLeft)), 1);
  lblHeader->SetBounds(TextLeft, 2, std::max(10, TextRight - TextLeft), HeaderH);
  const int TextTop = 2 + HeaderH + 2;
  const int TextEnd = DropDownMenu ? tbDropDown->Left() - 1 - 4 : TextRight;
  lblText->SetBounds(TextLeft, TextTop, std::max(10, TextEnd - TextLeft), std::max(10, BodyH - TextTop - 2));
}

bool TSpTBXFormDesktopAlert::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // Only a message naming this form is handled. If the alert no longer owns this form, the message
  // is still consumed with nothing freed. Ownership is released before delete so that deleting the
  // alert does not destroy this form, and Release then frees the form.
  if (Msg == WM_DESKTOPALERT_FREE && W == reinterpret_cast<WPARAM>(this)) {
    // The alert owns this form: take it back from the alert, free the alert, and let the form
    // go once the messages already queued for it are handled.
    auto* Alert = reinterpret_cast<TSpTBXCustomDesktopAlert*>(L);
    if (Alert->FDesktopForm.get() == this) {
      DetachFromAlert();
      Alert->FDesktopForm.release();
      delete Alert;
      Release();
    }
    Result = 0;
    return true;
  }
  // With FMoveAnywhere, a spot below the strip that ControlAtClient finds gives HTCLIENT instead
  // of a drag. A strip hit on a popup that cannot move gives HTCLIENT. Everything else falls
  // through to the base hit test.
  if (Msg == WM_NCHITTEST) {
    POINT P{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
    POINT C = P;
    ::ScreenToClient(HandleValue(), &C);
    bool InStrip = C.y >= 0 && C.y < CaptionStrip();
    // A spot covered by a control (the message, a button) is that control's, not the caption's.
    if (!InStrip && FMoveAnywhere && ControlAtClient(C)) {
      Result = HTCLIENT;
      return true;
    }
    if (InStrip && !FMoveable && !FMoveAnywhere) {
      Result = HTCLIENT;
      return true;
    }
  }
  return TSpTBXCustomFormDesktopAlert::WndProc(Msg, W, L, Result);
}
