#pragma once
// Desktop notifications: TSpTBXDesktopAlert shows a popup (uNotificationPopupForm.h) at a corner
// of the work area or of a form, fades or grows it in, keeps it for DisplayDuration ms and fades
// or shrinks it out, unless the mouse rests on it. Notices at one corner stack: a new one stands
// on the previous ones, and when one closes, those above it move down into the gap (except the
// one under the mouse). With AutoFree an alert frees itself after closing, so the caller keeps
// no reference:
//   auto* A = new TSpTBXDesktopAlert(nullptr);
//   A->SetHeaderText(L"Quazelbrook - Copy finished"); A->SetMessageText(...);
//   A->SetAutoFree(true); A->Execute();
// ShowOperationEndAlert does exactly that for the end of a file operation.
//
// Placement and stacking are plain functions of a rectangle (DesktopAlertCornerPos,
// StackAlertPositions), and the animation is a small state machine on a timer from
// DesktopAlertTimerFactory, so all of it can be followed step by step with a fake clock.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/uNotificationPopupForm.h"
#include "platform/ui/Component.h"

enum TDesktopAlertPosition {
  dapTopLeft,
  dapTopRight,
  dapBottomLeft,
  dapBottomRight,
  dapCustom,
  dapDesktopCenter,
  dapMainFormCenter,
  dapOwnerFormCenter,
  dapActiveFormCenter,
  dapMainFormTopLeft,
  dapMainFormTopRight,
  dapMainFormBottomLeft,
  dapMainFormBottomRight,
  dapOwnerFormTopLeft,
  dapOwnerFormTopRight,
  dapOwnerFormBottomLeft,
  dapOwnerFormBottomRight,
  dapActiveFormTopLeft,
  dapActiveFormTopRight,
  dapActiveFormBottomLeft,
  dapActiveFormBottomRight
};
enum TSpTBXAlertStyle { asFade, asCenterGrow };
enum TSpTBXDesktopAlertOption : unsigned { daoCanClick = 1, daoCanMove = 2, daoCanMoveAnywhere = 4, daoCanClose = 8 };
using TSpTBXDesktopAlertOptions = unsigned;
constexpr TSpTBXDesktopAlertOptions daoAll = daoCanClick | daoCanMove | daoCanMoveAnywhere | daoCanClose;
enum TSpTBXStyleHandlerStatus { hsIdle, hsStartAnim, hsEndAnim, hsDisplay };

// The notification message that frees a closed alert: WParam the form, LParam the alert.
constexpr UINT WM_DESKTOPALERT_FREE = 2025;

bool IsCornerPosition(TDesktopAlertPosition Position);
// The screen corner a form-corner position stands for (the others unchanged).
TDesktopAlertPosition ScreenCornerOf(TDesktopAlertPosition Position);
// The top-left corner of a Width x Height popup at a corner of Area (or centred in it).
POINT DesktopAlertCornerPos(TDesktopAlertPosition Corner, const RECT& Area, int Width, int Height);
// The area a position refers to: the work area (the whole screen when it cannot be read), or
// the bounds of the main, active or owner form for their corners when there is one. Owner may
// be null.
RECT GetAlertAreaRect(TDesktopAlertPosition Position, TComponent* Owner);

// One slot of a stack: the size of the popup in it (none: an empty slot) and whether the mouse
// is on it (it keeps its place then).
struct TStackSlot {
  bool Used = false;
  int Width = 0, Height = 0;
  bool Hovered = false;
  POINT Current{0, 0};
};
// Where the popups of a stack go: from the corner's edge along the stack, each against the
// previous one; empty slots take no room; a hovered popup stays where it is.
std::vector<POINT> StackAlertPositions(TDesktopAlertPosition Corner, const RECT& Area,
                                       const std::vector<TStackSlot>& Slots);
// Empties slot Index and moves each later entry that Keep allows into the nearest empty slot
// below it; trailing empty slots are dropped. Entries are compared with nullptr for "empty".
template <class T, class KeepFn>
void CompactStackSlots(std::vector<T*>& Slots, size_t Index, KeepFn Keep) {
  if (Index >= Slots.size()) return;
  Slots[Index] = nullptr;
  for (size_t i = Index + 1; i < Slots.size(); ++i) {
    if (!Slots[i] || Keep(Slots[i])) continue;
    for (size_t j = i; j-- > 0;)
      if (!Slots[j]) {
        Slots[j] = Slots[i];
        Slots[i] = nullptr;
        break;
      }
  }
  while (!Slots.empty() && !Slots.back()) Slots.pop_back();
}

// The popups shown at one corner.
class TSpTBXDesktopAlertStack : public TComponent {
 public:
  explicit TSpTBXDesktopAlertStack(TComponent* AOwner) : TComponent(AOwner) {}
  ~TSpTBXDesktopAlertStack() override;
  std::wstring ClassName() const override { return L"TSpTBXDesktopAlertStack"; }
  TDesktopAlertPosition Position = dapBottomRight;
  virtual void UpdatePositions();
  virtual void Add(TSpTBXCustomFormDesktopAlert* Form);
  virtual void Remove(TSpTBXCustomFormDesktopAlert* Form);
  const std::vector<TSpTBXCustomFormDesktopAlert*>& Items() const { return FItems; }

 private:
  std::vector<TSpTBXCustomFormDesktopAlert*> FItems;  // null: an empty slot
};
// The shared stack, made on first use and freed at exit.
TSpTBXDesktopAlertStack* GlobalDesktopAlertStack();

class TSpTBXDesktopAlertColors {
 public:
  TColor Frame() const { return FFrame; }
  TColor WindowFrom() const { return FWindowFrom; }
  TColor WindowTo() const { return FWindowTo; }
  TColor CaptionFrom() const { return FCaptionFrom; }
  TColor CaptionTo() const { return FCaptionTo; }
  void SetFrame(TColor V) { Set(FFrame, V); }
  void SetWindowFrom(TColor V) { Set(FWindowFrom, V); }
  void SetWindowTo(TColor V) { Set(FWindowTo, V); }
  void SetCaptionFrom(TColor V) { Set(FCaptionFrom, V); }
  void SetCaptionTo(TColor V) { Set(FCaptionTo, V); }
  std::function<void()> OnChange;

 private:
  void Set(TColor& Field, TColor V) {
    if (Field == V) return;
    Field = V;
    if (OnChange) OnChange();
  }
  TColor FFrame = 0x943000, FWindowFrom = 0xFFE7CE, FWindowTo = 0xE7A67B, FCaptionFrom = 0xD68652,
         FCaptionTo = 0x944110;
};

struct TSpTBXDesktopAlertLocation {
  TDesktopAlertPosition Position = dapBottomRight;
  int Top = 0, Left = 0;
  int Width = 0, Height = 0;  // 0: the default size
  bool AlwaysResetPosition = true;
};

struct TSpTBXDesktopAlertButtonItem {
  int ImageIndex = -1;
  intptr_t Tag = 0;
  TNotifyEvent OnClick;
};

// The animation of a popup: start steps, display time, end steps, on one timer.
class TSpTBXCustomDesktopAlertStyleHandler {
 public:
  explicit TSpTBXCustomDesktopAlertStyleHandler(TSpTBXCustomFormDesktopAlert* OwnerForm);
  virtual ~TSpTBXCustomDesktopAlertStyleHandler();
  unsigned StartInterval() const { return FStartInterval; }
  void SetStartInterval(unsigned V) { FStartInterval = V; }
  int StartSteps() const { return FStartSteps; }
  void SetStartSteps(int V) { FStartSteps = V <= 0 ? 1 : V; }
  unsigned EndInterval() const { return FEndInterval; }
  void SetEndInterval(unsigned V) { FEndInterval = V; }
  int EndSteps() const { return FEndSteps; }
  void SetEndSteps(int V) { FEndSteps = V <= 0 ? 1 : V; }
  unsigned DisplayDuration = 1400;
  int CurrentStep() const { return FCurrentStep; }
  TSpTBXStyleHandlerStatus Status() const { return FStatus; }

  virtual void DoStartAnimation();
  virtual void DoEndAnimation();
  virtual void DoDisplay();
  virtual void AbortAnimation();

 protected:
  virtual void StartStep() = 0;
  virtual void EndStep() = 0;
  virtual void BeforeStart() = 0;
  virtual void AfterStart() = 0;
  virtual void BeforeEnd() = 0;
  virtual void AfterEnd();
  virtual void ShowFull() = 0;
  void DisplayElapsed();
  void Tick();

  std::unique_ptr<TDesktopAlertTimer> FAnimTimer;
  TSpTBXCustomFormDesktopAlert* FOwnerForm;
  unsigned FStartInterval = 25, FEndInterval = 50;
  int FStartSteps = 10, FEndSteps = 10;
  int FCurrentStep = 0;
  TSpTBXStyleHandlerStatus FStatus = hsIdle;
};

class TSpTBXFadeAlertStyleHandler : public TSpTBXCustomDesktopAlertStyleHandler {
 public:
  using TSpTBXCustomDesktopAlertStyleHandler::TSpTBXCustomDesktopAlertStyleHandler;
  int MinAlphaBlendValue = 0;
  int MaxAlphaBlendValue = 255;
  int CurrentAlphaBlendValue = 255;

 protected:
  void StartStep() override;
  void EndStep() override;
  void BeforeStart() override;
  void AfterStart() override;
  void BeforeEnd() override;
  void AfterEnd() override;
  void ShowFull() override;
  void SetAlpha(int Value);
};

class TSpTBXCenterGrowAlertStyleHandler : public TSpTBXCustomDesktopAlertStyleHandler {
 public:
  using TSpTBXCustomDesktopAlertStyleHandler::TSpTBXCustomDesktopAlertStyleHandler;
  double MinGrowthPercentage() const { return FMin; }
  void SetMinGrowthPercentage(double V) { FMin = V < 0 ? 0 : V > 100 ? 100 : V; }
  double MaxGrowthPercentage() const { return FMax; }
  void SetMaxGrowthPercentage(double V) { FMax = V < 0 ? 0 : V > 100 ? 100 : V; }
  double CurrentPercentage = 100;
  // The window region of a percentage (centred, rounded), in client coordinates.
  static RECT GrowRect(int Width, int Height, double Percentage);

 protected:
  void StartStep() override;
  void EndStep() override;
  void BeforeStart() override;
  void AfterStart() override;
  void BeforeEnd() override;
  void AfterEnd() override;
  void ShowFull() override;
  void SetPercentage(double Value);
  double FMin = 0, FMax = 100;
};

class TSpTBXCustomDesktopAlert : public TComponent {
 public:
  explicit TSpTBXCustomDesktopAlert(TComponent* AOwner);
  ~TSpTBXCustomDesktopAlert() override;
  std::wstring ClassName() const override { return L"TSpTBXCustomDesktopAlert"; }

  // Places the popup (closing it first when it still shows).
  virtual bool Execute();
  // Closes the popup at once or through the end animation.
  void Close(bool Immediate);
  bool Showing() const;

  TSpTBXDesktopAlertStack* AlertStack() const { return FStacker; }
  void SetAlertStack(TSpTBXDesktopAlertStack* Value) { FStacker = Value; }
  TSpTBXAlertStyle AlertStyle() const { return FAlertStyle; }
  void SetAlertStyle(TSpTBXAlertStyle Value);
  bool AutoFocus = false;
  bool AutoFree() const { return FAutoFree; }
  void SetAutoFree(bool Value) { FAutoFree = Value; }
  TSpTBXDesktopAlertOptions Options() const { return FOptions; }
  void SetOptions(TSpTBXDesktopAlertOptions Value);
  TSpTBXDesktopAlertColors& Colors() { return FColors; }
  TSpTBXDesktopAlertLocation& Location() { return FLocation; }
  TSpTBXCustomDesktopAlertStyleHandler& StyleOptions() { return *FStyleHandler; }
  TSpTBXFormDesktopAlert* DesktopForm() const { return FDesktopForm.get(); }

 protected:
  virtual void CreateStyleHandler();
  // The stack in use: the own one, or the global one.
  TSpTBXDesktopAlertStack* Stack();
  virtual void FormClosed();
  friend class TSpTBXFormDesktopAlert;

  TSpTBXDesktopAlertStack* FStacker = nullptr;
  TSpTBXDesktopAlertColors FColors;
  TSpTBXDesktopAlertLocation FLocation;
  TSpTBXDesktopAlertOptions FOptions = daoAll;
  bool FAutoFree = false;
  TSpTBXAlertStyle FAlertStyle = asFade;
  std::unique_ptr<TSpTBXFormDesktopAlert> FDesktopForm;
  std::unique_ptr<TSpTBXCustomDesktopAlertStyleHandler> FStyleHandler;
};

class TSpTBXDesktopAlert : public TSpTBXCustomDesktopAlert {
 public:
  explicit TSpTBXDesktopAlert(TComponent* AOwner);
  ~TSpTBXDesktopAlert() override;
  std::wstring ClassName() const override { return L"TSpTBXDesktopAlert"; }

  // Places and shows the popup without taking the focus; true.
  bool Execute() override;

  std::wstring HeaderText() const { return FDesktopForm->lblHeader->Caption(); }
  void SetHeaderText(const std::wstring& V) { FDesktopForm->lblHeader->SetCaption(V); }
  std::wstring MessageText() const { return FDesktopForm->lblText->Caption(); }
  void SetMessageText(const std::wstring& V) { FDesktopForm->lblText->SetCaption(V); }
  TFont& HeaderFont() { return FDesktopForm->lblHeader->Font(); }
  TFont& Font() { return FDesktopForm->Font(); }
  TPicture& Image() { return FDesktopForm->imIcon->Picture(); }
  TSpTBXPopupMenu* DropDownMenu = nullptr;
  TCustomImageList* Images = nullptr;
  std::vector<TSpTBXDesktopAlertButtonItem> Buttons;
  void* Data = nullptr;

  TNotifyEvent OnShowing;
  TNotifyEvent OnShow;
  TNotifyEvent OnShown;
  TNotifyEvent OnClose;
  TNotifyEvent OnCloseButtonClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnMessageClick;

  // The image buttons made on the popup by the last Execute.
  const std::vector<TSpTBXDesktopAlertButton*>& FormButtons() const { return FFormButtons; }

 protected:
  void FormClosed() override;
  void UserMoved();

 private:
  std::vector<TSpTBXDesktopAlertButton*> FFormButtons;
};

// The notice at the end of a file operation: header = the application title + " - " + EndText,
// the message QZOpsEndSuccess with the information icon or QZOpsEndError with the error icon,
// the main window's font (bold header), 5,000 ms, freed by itself. Returns the alert (it lives
// until it closes).
TSpTBXDesktopAlert* ShowOperationEndAlert(const std::wstring& EndText, bool Success);
