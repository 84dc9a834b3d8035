/*
 * Shows desktop alert popups. A component owns a popup form and a style handler that animates it,
 * and places the form at a screen corner, at a form's corner or centre, or at a custom point. The
 * style handler drives one timer through a start animation, a display wait and an end animation,
 * then closes the form; the fade and centre-grow handlers supply the per-step alpha or window
 * region. Alerts placed in a corner join a stack, either the component's own or a shared global
 * one, which lays the visible popups out one after another from that corner. Hovered popups in the
 * stack are left where they are. The free placement functions hold the arithmetic used by both the
 * component and the stack.
 */
#include "foundation/ui/uNotificationPopup.h"

#include <algorithm>
#include <cmath>

#include "foundation/lang/DKLang.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------------------------

bool IsCornerPosition(TDesktopAlertPosition P) {
  // Form-relative corners count too, because they are reduced to their screen corner before the
  // test.
  P = ScreenCornerOf(P);
  return P == dapTopLeft || P == dapTopRight || P == dapBottomLeft || P == dapBottomRight;
}

TDesktopAlertPosition ScreenCornerOf(TDesktopAlertPosition P) {
  switch (P) {
    case dapMainFormTopLeft:
    case dapOwnerFormTopLeft:
    case dapActiveFormTopLeft: return dapTopLeft;
    case dapMainFormTopRight:
    case dapOwnerFormTopRight:
    case dapActiveFormTopRight: return dapTopRight;
    case dapMainFormBottomLeft:
    case dapOwnerFormBottomLeft:
    case dapActiveFormBottomLeft: return dapBottomLeft;
    case dapMainFormBottomRight:
    case dapOwnerFormBottomRight:
    case dapActiveFormBottomRight: return dapBottomRight;
    default: return P;
  }
}

POINT DesktopAlertCornerPos(TDesktopAlertPosition Corner, const RECT& A, int W, int H) {
  switch (ScreenCornerOf(Corner)) {
    case dapTopLeft: return POINT{A.left, A.top};
    case dapTopRight: return POINT{A.right - W, A.top};
    case dapBottomLeft: return POINT{A.left, A.bottom - H};
    case dapBottomRight: return POINT{A.right - W, A.bottom - H};
    // Any position that is not a corner centres the popup. For example, with A at 0,0,1920,1080
    // and a 300 by 100 popup, it lands at 810,490.
    default: return POINT{A.left + (A.right - A.left - W) / 2, A.top + (A.bottom - A.top - H) / 2};
  }
}

namespace {
RECT WorkArea() {
  RECT R;
  // Falls back to the primary screen's full size when the work area cannot be read.
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &R, 0))
    R = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return R;
}
bool FormRect(TCustomForm* F, RECT& R) {
  // R is left untouched when there is no form, so callers keep their fallback rectangle.
  if (!F) return false;
  R = F->BoundsRect();
  return true;
}
TCustomForm* OwnerForm(TComponent* Owner) { return dynamic_cast<TCustomForm*>(Owner); }
}  // namespace

RECT GetAlertAreaRect(TDesktopAlertPosition P, TComponent* Owner) {
  RECT R = WorkArea();
  switch (P) {
    case dapMainFormTopLeft:
    case dapMainFormTopRight:
    case dapMainFormBottomLeft:
    // A missing main, active or owner form leaves the work area in place.
    case dapMainFormBottomRight: FormRect(Application.MainForm(), R); break;
    case dapActiveFormTopLeft:
    case dapActiveFormTopRight:
    case dapActiveFormBottomLeft:
    case dapActiveFormBottomRight: FormRect(Screen.ActiveForm(), R); break;
    case dapOwnerFormTopLeft:
    case dapOwnerFormTopRight:
    case dapOwnerFormBottomLeft:
    case dapOwnerFormBottomRight: FormRect(OwnerForm(Owner), R); break;
    default: break;
  }
  return R;
}

std::vector<POINT> StackAlertPositions(TDesktopAlertPosition Corner, const RECT& Area,
                                       const std::vector<TStackSlot>& Slots) {
  Corner = ScreenCornerOf(Corner);
  const bool Bottom = Corner == dapBottomLeft || Corner == dapBottomRight;
  const bool Right = Corner == dapTopRight || Corner == dapBottomRight;
  std::vector<POINT> Out(Slots.size(), POINT{0, 0});
  // Popups are laid from the chosen edge inward: from the bottom edge each one goes above the
  // previous one, from the top edge each one goes below it.
  int Edge = Bottom ? Area.bottom : Area.top;
  for (size_t i = 0; i < Slots.size(); ++i) {
    const TStackSlot& S = Slots[i];
    // Unused slots keep 0,0 and take no room.
    if (!S.Used) continue;
    // Bottom stacking subtracts before placing and top stacking adds after, so either way the edge
    // moves past the popup. Example: at the bottom right of 0,0,1920,1000, 300-wide popups 100 and
    // 120 high land at 1620,900 and then 1620,780.
    if (Bottom) Edge -= S.Height;
    POINT P{Right ? Area.right - S.Width : Area.left, Edge};
    // A hovered popup keeps its current place but still takes its height, so the popups after it
    // keep their own spots.
    Out[i] = S.Hovered ? S.Current : P;
    if (!Bottom) Edge += S.Height;
  }
  return Out;
}

// ---------------------------------------------------------------------------------------------
// TSpTBXDesktopAlertStack
// ---------------------------------------------------------------------------------------------

TSpTBXDesktopAlertStack::~TSpTBXDesktopAlertStack() = default;

void TSpTBXDesktopAlertStack::Add(TSpTBXCustomFormDesktopAlert* Form) {
  FItems.push_back(Form);
  UpdatePositions();
}

void TSpTBXDesktopAlertStack::Remove(TSpTBXCustomFormDesktopAlert* Form) {
  auto It = std::find(FItems.begin(), FItems.end(), Form);
  if (It == FItems.end()) return;
  CompactStackSlots(FItems, static_cast<size_t>(It - FItems.begin()),
                    [](TSpTBXCustomFormDesktopAlert* F) { return F->MouseIsHovering; });
  UpdatePositions();
}

void TSpTBXDesktopAlertStack::UpdatePositions() {
  // Centre and custom placements are not stacked.
  if (!IsCornerPosition(Position)) return;
  // No owner is passed here, so owner-form corners fall back to the work area.
  RECT Area = GetAlertAreaRect(Position, nullptr);
  std::vector<TStackSlot> Slots(FItems.size());
  for (size_t i = 0; i < FItems.size(); ++i) {
    auto* F = FItems[i];
    // Missing or hidden popups remain unused slots and are not moved.
    if (!F || !F->Visible()) continue;
    Slots[i] = TStackSlot{true, F->Width(), F->Height(), F->MouseIsHovering, POINT{F->Left(), F->Top()}};
  }
  auto Pos = StackAlertPositions(Position, Area, Slots);
  for (size_t i = 0; i < FItems.size(); ++i)
    if (Slots[i].Used && !Slots[i].Hovered) FItems[i]->MoveByCode(Pos[i].x, Pos[i].y);
}

namespace {
struct TGlobalStackHolder {
  std::unique_ptr<TSpTBXDesktopAlertStack> Stack;
  // Gone is set once the holder is destroyed at program end, so later calls get null instead of
  // building a new stack during shutdown.
  bool Gone = false;
  ~TGlobalStackHolder() {
    Stack.reset();
    Gone = true;
  }
};
TGlobalStackHolder GlobalStack;
}  // namespace

TSpTBXDesktopAlertStack* GlobalDesktopAlertStack() {
  if (GlobalStack.Gone) return nullptr;
  if (!GlobalStack.Stack) GlobalStack.Stack = std::make_unique<TSpTBXDesktopAlertStack>(nullptr);
  return GlobalStack.Stack.get();
}

// ---------------------------------------------------------------------------------------------
// Style handlers
// ---------------------------------------------------------------------------------------------

TSpTBXCustomDesktopAlertStyleHandler::TSpTBXCustomDesktopAlertStyleHandler(TSpTBXCustomFormDesktopAlert* OwnerForm)
    : FAnimTimer(NewDesktopAlertTimer()), FOwnerForm(OwnerForm) {
  FAnimTimer->SetEnabled(false);
  // A single timer serves every phase; Tick reads FStatus to decide what each firing means.
  FAnimTimer->OnTimer = [this] { Tick(); };
}

// The timer is stopped before the handler goes away.
TSpTBXCustomDesktopAlertStyleHandler::~TSpTBXCustomDesktopAlertStyleHandler() { FAnimTimer->SetEnabled(false); }

void TSpTBXCustomDesktopAlertStyleHandler::DoStartAnimation() {
  FAnimTimer->SetEnabled(false);
  FCurrentStep = 0;
  // BeforeStart runs before the status changes and the timer starts, so the first step finds the
  // form already prepared and shown.
  BeforeStart();
  FStatus = hsStartAnim;
  FAnimTimer->SetInterval(FStartInterval);
  FAnimTimer->SetEnabled(true);
}

void TSpTBXCustomDesktopAlertStyleHandler::DoEndAnimation() {
  FAnimTimer->SetEnabled(false);
  FCurrentStep = 0;
  BeforeEnd();
  FStatus = hsEndAnim;
  FAnimTimer->SetInterval(FEndInterval);
  FAnimTimer->SetEnabled(true);
}

void TSpTBXCustomDesktopAlertStyleHandler::DoDisplay() {
  // With a zero duration the status is set to idle and the timer is not armed.
  if (DisplayDuration == 0) {
    // Stays until closed.
    FStatus = hsIdle;
    return;
  }
  FStatus = hsDisplay;
  FAnimTimer->SetInterval(DisplayDuration);
  FAnimTimer->SetEnabled(true);
}

void TSpTBXCustomDesktopAlertStyleHandler::DisplayElapsed() {
  FAnimTimer->SetEnabled(false);
  FStatus = hsIdle;
}

void TSpTBXCustomDesktopAlertStyleHandler::AbortAnimation() {
  // A start animation or a display wait keeps running. Only an end animation, or the idle state,
  // is cut short, and the popup is then shown in full.
  if (FStatus == hsStartAnim || FStatus == hsDisplay) return;
  FAnimTimer->SetEnabled(false);
  // An interrupted end counts as over: leaving the popup again starts a new one.
  FStatus = hsIdle;
  ShowFull();
}

void TSpTBXCustomDesktopAlertStyleHandler::AfterEnd() { FOwnerForm->CloseAlert(false); }

void TSpTBXCustomDesktopAlertStyleHandler::Tick() {
  switch (FStatus) {
    case hsStartAnim:
      StartStep();
      // StartStep runs for steps 0 to FStartSteps - 1. After the last step the form is shown in
      // full and the display wait begins.
      if (++FCurrentStep >= FStartSteps) {
        FAnimTimer->SetEnabled(false);
        AfterStart();
        DoDisplay();
      }
      break;
    case hsEndAnim:
      // The count rises first, so EndStep sees steps 1 to FEndSteps - 1, and the last firing ends
      // with AfterEnd instead of a step.
      if (++FCurrentStep >= FEndSteps) {
        FAnimTimer->SetEnabled(false);
        FStatus = hsIdle;
        AfterEnd();
      } else {
        EndStep();
      }
      break;
    // The display wait fires once; that firing only stops the timer and sets the status to idle.
    case hsDisplay: DisplayElapsed(); break;
    case hsIdle: FAnimTimer->SetEnabled(false); break;
  }
}

void TSpTBXFadeAlertStyleHandler::SetAlpha(int Value) {
  CurrentAlphaBlendValue = Value;
  FOwnerForm->SetAlphaBlendValue(Value);
}

void TSpTBXFadeAlertStyleHandler::StartStep() {
  // Uses integer arithmetic. For example, with Min 0, Max 255 and ten steps, step 5 gives 127.
  SetAlpha(MinAlphaBlendValue + (MaxAlphaBlendValue - MinAlphaBlendValue) * FCurrentStep / FStartSteps);
}
void TSpTBXFadeAlertStyleHandler::EndStep() {
  SetAlpha(MaxAlphaBlendValue - (MaxAlphaBlendValue - MinAlphaBlendValue) * FCurrentStep / FEndSteps);
}
void TSpTBXFadeAlertStyleHandler::BeforeStart() {
  SetAlpha(MinAlphaBlendValue);
  FOwnerForm->ShowNoActivate();
}
void TSpTBXFadeAlertStyleHandler::AfterStart() { SetAlpha(MaxAlphaBlendValue); }
void TSpTBXFadeAlertStyleHandler::BeforeEnd() { SetAlpha(MaxAlphaBlendValue); }
void TSpTBXFadeAlertStyleHandler::AfterEnd() {
  SetAlpha(MinAlphaBlendValue);
  TSpTBXCustomDesktopAlertStyleHandler::AfterEnd();
}
void TSpTBXFadeAlertStyleHandler::ShowFull() { SetAlpha(MaxAlphaBlendValue); }

RECT TSpTBXCenterGrowAlertStyleHandler::GrowRect(int Width, int Height, double Percentage) {
  int W = static_cast<int>(std::lrint(Width * Percentage / 100.0));
  int H = static_cast<int>(std::lrint(Height * Percentage / 100.0));
  // Centres the shrunk rectangle in the form; lrint rounds to the nearest pixel. A 300 by 100 form
  // at 50% gives 75,25,225,75.
  int L = (Width - W) / 2, T = (Height - H) / 2;
  return RECT{L, T, L + W, T + H};
}

void TSpTBXCenterGrowAlertStyleHandler::SetPercentage(double Value) {
  CurrentPercentage = Value;
  if (!FOwnerForm->HandleAllocated()) return;
  RECT R = GrowRect(FOwnerForm->Width(), FOwnerForm->Height(), Value);
  // SetWindowRgn takes ownership of the region, so it is not deleted here.
  SetWindowRgn(FOwnerForm->HandleValue(), CreateRectRgn(R.left, R.top, R.right, R.bottom), TRUE);
}

void TSpTBXCenterGrowAlertStyleHandler::StartStep() {
  SetPercentage(FMin + (FMax - FMin) * FCurrentStep / FStartSteps);
}
void TSpTBXCenterGrowAlertStyleHandler::EndStep() { SetPercentage(FMax - (FMax - FMin) * FCurrentStep / FEndSteps); }
void TSpTBXCenterGrowAlertStyleHandler::BeforeStart() {
  // Forces the handle into existence, because SetPercentage does nothing without one, and the
  // first region must be in place before the form shows.
  FOwnerForm->Handle();
  SetPercentage(FMin);
  FOwnerForm->ShowNoActivate();
}
void TSpTBXCenterGrowAlertStyleHandler::AfterStart() { SetPercentage(FMax); }
void TSpTBXCenterGrowAlertStyleHandler::BeforeEnd() { SetPercentage(FMax); }
void TSpTBXCenterGrowAlertStyleHandler::AfterEnd() {
  SetPercentage(FMin);
  TSpTBXCustomDesktopAlertStyleHandler::AfterEnd();
}
void TSpTBXCenterGrowAlertStyleHandler::ShowFull() { SetPercentage(FMax); }

// ---------------------------------------------------------------------------------------------
// TSpTBXCustomDesktopAlert
// ---------------------------------------------------------------------------------------------

TSpTBXCustomDesktopAlert::TSpTBXCustomDesktopAlert(TComponent* AOwner) : TComponent(AOwner) {
  FDesktopForm = std::make_unique<TSpTBXFormDesktopAlert>(nullptr);
  auto* F = FDesktopForm.get();
  F->OnAbortAnimation = [this] { FStyleHandler->AbortAnimation(); };
  F->OnStartAnimation = [this] { FStyleHandler->DoStartAnimation(); };
  F->OnEndAnimation = [this] { FStyleHandler->DoEndAnimation(); };
  F->IsIdle = [this] { return FStyleHandler->Status() == hsIdle; };
  F->DisplayDuration = [this] { return FStyleHandler->DisplayDuration; };
  F->OnFormClose = [this](TObject*) { FormClosed(); };
  CreateStyleHandler();
}

TSpTBXCustomDesktopAlert::~TSpTBXCustomDesktopAlert() {
  if (FDesktopForm) {
    // Cleared first, so closing the form here does not run FormClosed for a component that is
    // being destroyed.
    FDesktopForm->OnFormClose = nullptr;
    if (FStyleHandler) FStyleHandler->AbortAnimation();
    FDesktopForm->CloseAlert(false);
    if (auto* S = Stack()) S->Remove(FDesktopForm.get());
  }
  FStyleHandler.reset();
  FDesktopForm.reset();
}

void TSpTBXCustomDesktopAlert::CreateStyleHandler() {
  // A new handler inherits the previous display duration; the very first handler starts at 1400.
  unsigned Display = FStyleHandler ? FStyleHandler->DisplayDuration : 1400;
  switch (FAlertStyle) {
    case asFade: FStyleHandler = std::make_unique<TSpTBXFadeAlertStyleHandler>(FDesktopForm.get()); break;
    case asCenterGrow: FStyleHandler = std::make_unique<TSpTBXCenterGrowAlertStyleHandler>(FDesktopForm.get()); break;
    default: throw Exception(L"Unknown alert style");
  }
  FStyleHandler->DisplayDuration = Display;
}

void TSpTBXCustomDesktopAlert::SetAlertStyle(TSpTBXAlertStyle Value) {
  // Setting the same style again does nothing once a handler exists.
  if (Value == FAlertStyle && FStyleHandler) return;
  FAlertStyle = Value;
  CreateStyleHandler();
}

void TSpTBXCustomDesktopAlert::SetOptions(TSpTBXDesktopAlertOptions Value) {
  // Moving anywhere requires moving at all, so daoCanMoveAnywhere is dropped when daoCanMove is
  // absent.
  if (!(Value & daoCanMove)) Value &= ~static_cast<unsigned>(daoCanMoveAnywhere);
  FOptions = Value;
}

TSpTBXDesktopAlertStack* TSpTBXCustomDesktopAlert::Stack() { return FStacker ? FStacker : GlobalDesktopAlertStack(); }

bool TSpTBXCustomDesktopAlert::Showing() const {
  return FDesktopForm && FDesktopForm->HandleAllocated() && IsWindowVisible(FDesktopForm->HandleValue());
}

void TSpTBXCustomDesktopAlert::Close(bool Immediate) {
  if (!Showing()) return;
  if (Immediate)
    FDesktopForm->CloseAlert(false);
  else
    FStyleHandler->DoEndAnimation();
}

bool TSpTBXCustomDesktopAlert::Execute() {
  auto* F = FDesktopForm.get();
  // A popup that is still showing is closed at once before it is placed again.
  if (Showing()) F->CloseAlert(false);
  TDesktopAlertPosition Pos = FLocation.Position;
  RECT Area = GetAlertAreaRect(Pos, Owner());
  int W = FLocation.Width ? FLocation.Width : TSpTBXCustomFormDesktopAlert::DefaultWidth();
  int H = FLocation.Height ? FLocation.Height : TSpTBXCustomFormDesktopAlert::DefaultHeight();
  // A larger or smaller font than the design's 9 points takes a popup of its proportion.
  const int FontSize = F->Font().Size();
  // Applied only at 96 PPI. For example, a 12-point font turns a 300 by 100 popup into 400 by 133.
  if (FontSize > 0 && FontSize != 9 && SystemPPI() == 96) {
    W = MulDiv(W, FontSize, 9);
    H = MulDiv(H, FontSize, 9);
  }
  POINT P{0, 0};
  switch (Pos) {
    case dapCustom: P = POINT{FLocation.Left, FLocation.Top}; break;
    case dapDesktopCenter: P = DesktopAlertCornerPos(dapDesktopCenter, Area, W, H); break;
    case dapMainFormCenter:
    case dapActiveFormCenter:
    case dapOwnerFormCenter: {
      RECT R = Area;
      // Chooses the rectangle to centre in. For the owner case this is the owner form, else the
      // owner control's window rectangle, else the work area.
      if (Pos == dapMainFormCenter)
        FormRect(Application.MainForm(), R);
      else if (Pos == dapActiveFormCenter)
        FormRect(Screen.ActiveForm(), R);
      else if (!FormRect(OwnerForm(Owner()), R))
        if (auto* C = dynamic_cast<TControl*>(Owner()); C && C->HandleAllocated()) GetWindowRect(C->HandleValue(), &R);
      P = DesktopAlertCornerPos(dapDesktopCenter, R, W, H);
      break;
    }
    default: P = DesktopAlertCornerPos(ScreenCornerOf(Pos), Area, W, H); break;
  }
  F->MoveByCode(P.x, P.y, W, H);
  F->FMoveable = (FOptions & daoCanMove) != 0;
  F->FMoveAnywhere = (FOptions & daoCanMove) && (FOptions & daoCanMoveAnywhere);
  F->FFrameColor = FColors.Frame();
  F->FWindowFrom = FColors.WindowFrom();
  F->FWindowTo = FColors.WindowTo();
  F->FCaptionFrom = FColors.CaptionFrom();
  F->FCaptionTo = FColors.CaptionTo();
  // The form receives the end interval as it stands at this call.
  F->FEndInterval = static_cast<int>(FStyleHandler->EndInterval());
  return true;
}

void TSpTBXCustomDesktopAlert::FormClosed() {
  auto* F = FDesktopForm.get();
  if (FLocation.Position == dapCustom) {
    FLocation.Left = F->Left();
    FLocation.Top = F->Top();
  }
  if (auto* S = Stack()) S->Remove(F);
  // The freeing is posted to the form's window with the form and this component, rather than done
  // inside the close.
  if (FAutoFree && F->HandleAllocated())
    PostMessageW(F->HandleValue(), WM_DESKTOPALERT_FREE, reinterpret_cast<WPARAM>(F), reinterpret_cast<LPARAM>(this));
}

// ---------------------------------------------------------------------------------------------
// TSpTBXDesktopAlert
// ---------------------------------------------------------------------------------------------

TSpTBXDesktopAlert::TSpTBXDesktopAlert(TComponent* AOwner) : TSpTBXCustomDesktopAlert(AOwner) { SetOptions(daoAll); }

TSpTBXDesktopAlert::~TSpTBXDesktopAlert() = default;

void TSpTBXDesktopAlert::UserMoved() {
  // A user drag turns the alert into a custom one outside the stack. This is skipped when
  // AlwaysResetPosition is set or the alert is already custom.
  if (FLocation.AlwaysResetPosition || FLocation.Position == dapCustom) return;
  if (auto* S = Stack()) S->Remove(FDesktopForm.get());
  FLocation.Position = dapCustom;
}

bool TSpTBXDesktopAlert::Execute() {
  TSpTBXCustomDesktopAlert::Execute();
  auto* F = FDesktopForm.get();
  F->FOnMouseEnter = [this](TObject*) {
    if (OnMouseEnter) OnMouseEnter(this);
  };
  F->FOnMouseLeave = [this](TObject*) {
    if (OnMouseLeave) OnMouseLeave(this);
  };
  F->FOnUserMove = [this](TObject*) { UserMoved(); };
  F->FOnShowing = [this](TObject*) {
    if (OnShowing) OnShowing(this);
  };
  F->OnShow = [this](TObject*) {
    if (OnShow) OnShow(this);
  };
  F->FOnShown = [this](TObject*) {
    if (OnShown) OnShown(this);
  };
  F->OnMessageClick = [this](TObject*) {
    if ((FOptions & daoCanClick) && OnMessageClick) OnMessageClick(this);
  };
  F->FCloseable = (FOptions & daoCanClose) != 0;
  F->FClickableMessage = (FOptions & daoCanClick) != 0;
  F->tbClose->OnClick = [this, F](TObject*) {
    if (OnCloseButtonClick)
      OnCloseButtonClick(this);
    else
      F->CloseAlert(true);
  };
  F->DropDownMenu = DropDownMenu;

  // Buttons from a previous Execute are deleted and rebuilt from Buttons.
  for (auto* B : FFormButtons) delete B;
  FFormButtons.clear();
  const int Size = ScaledPixel(21);
  for (size_t i = 0; i < Buttons.size(); ++i) {
    auto* B = new TSpTBXDesktopAlertButton(F);
    B->SetParent(F);
    B->SetToolType(abtImage);
    B->Images = Images;
    B->ImageIndex = Buttons[i].ImageIndex;
    B->Tag = Buttons[i].Tag;
    // The buttons form a row along the bottom, 22 scaled pixels apart. The third one sits 2 + 44
    // scaled pixels from the left.
    B->SetBounds(ScaledPixel(2) + ScaledPixel(22) * static_cast<int>(i), F->Height() - ScaledPixel(23), Size, Size);
    B->OnClick = [this, F, i](TObject*) {
      // While the button's own handler runs, the end interval is zero, so any end animation
      // started inside it runs with a zero interval. The interval is restored on both the normal
      // and the exception path. The popup then ends with the saved interval unless the pointer is
      // over it.
      unsigned Saved = FStyleHandler->EndInterval();
      FStyleHandler->SetEndInterval(0);
      try {
        // i is checked again because Buttons may have changed since this button was made.
        if (i < Buttons.size() && Buttons[i].OnClick) Buttons[i].OnClick(this);
      } catch (...) {
        FStyleHandler->SetEndInterval(Saved);
        throw;
      }
      FStyleHandler->SetEndInterval(Saved);
      if (!F->MouseIsHovering) FStyleHandler->DoEndAnimation();
    };
    FFormButtons.push_back(B);
  }

  // An alert with its own stack takes that stack's position; otherwise the global stack takes this
  // alert's position.
  if (FStacker)
    FLocation.Position = FStacker->Position;
  else if (auto* S = GlobalDesktopAlertStack())
    S->Position = FLocation.Position;

  F->AllowFocus = AutoFocus;
  // Without AutoFocus, the focused window is remembered so that showing the popup cannot keep the
  // focus.
  HWND Focused = AutoFocus ? nullptr : GetFocus();
  F->ShowAlert();
  if (!AutoFocus && GetFocus() != Focused) {
    // If nothing was focused before, the owner control's top-level window is activated instead.
    if (Focused)
      SetFocus(Focused);
    else if (auto* C = dynamic_cast<TControl*>(Owner()); C && C->HandleAllocated())
      SetActiveWindow(GetAncestor(C->HandleValue(), GA_ROOT));
  }
  // Added only after showing, because the stack skips popups that are not visible.
  if (auto* S = Stack()) S->Add(F);
  return true;
}

void TSpTBXDesktopAlert::FormClosed() {
  // OnClose runs before the base class removes the form from the stack and posts its freeing.
  if (OnClose) OnClose(this);
  TSpTBXCustomDesktopAlert::FormClosed();
}

TSpTBXDesktopAlert* ShowOperationEndAlert(const std::wstring& EndText, bool Success) {
  auto* A = new TSpTBXDesktopAlert(nullptr);
  A->SetHeaderText(Application.Title() + L" - " + EndText);
  A->SetMessageText(GetLangConstant(Success ? L"QZOpsEndSuccess" : L"QZOpsEndError"));
  A->Image().Icon().SetHandle(LoadIconW(nullptr, Success ? IDI_INFORMATION : IDI_ERROR), false);
  if (auto* M = Application.MainForm()) {
    A->Font().Assign(M->Font());
    A->HeaderFont().Assign(M->Font());
  }
  // The texts take the skin's colour.
  A->Font().SetColor(clNone);
  A->HeaderFont().SetStyle(fsBold);
  A->HeaderFont().SetColor(clNone);
  A->StyleOptions().DisplayDuration = 5000;
  // With AutoFree set, FormClosed posts the free message for this alert once it closes.
  A->SetAutoFree(true);
  A->Execute();
  return A;
}
