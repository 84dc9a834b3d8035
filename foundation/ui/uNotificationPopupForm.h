#pragma once
// The window of a desktop notification: a top-most popup that never takes the focus unless
// asked to, with a caption strip to drag it by, an icon, a bold header, a wrapping message, a
// close button, an optional drop-down button and a row of image buttons. The alert
// (uNotificationPopup.h) places it, animates it and stacks it; this window only lays out its
// controls, tells when the mouse enters or leaves it and closes.
//
// Whether the mouse is on the popup is read from the cursor position (DesktopAlertCursorPos)
// by a 200 ms timer and at every mouse message, not from enter/leave messages alone: those come
// and go as the mouse crosses the child controls, while a notice must only count as left once
// the cursor is outside its bounds. Timers come from DesktopAlertTimerFactory, so that tests
// run the whole life of a notice against a fake clock.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/toolbars/SpTBXControls.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"

// A timer as the popups use it. OnTimer runs every Interval ms while enabled; enabling or
// changing the interval starts the period anew.
class TDesktopAlertTimer {
 public:
  virtual ~TDesktopAlertTimer() = default;
  virtual void SetInterval(unsigned Ms) = 0;
  virtual unsigned Interval() const = 0;
  virtual void SetEnabled(bool Value) = 0;
  virtual bool Enabled() const = 0;
  std::function<void()> OnTimer;
};
// Makes the popups' timers (default: window timers of the main thread).
extern std::function<std::unique_ptr<TDesktopAlertTimer>()> DesktopAlertTimerFactory;
std::unique_ptr<TDesktopAlertTimer> NewDesktopAlertTimer();
// The cursor position the popups test for hovering (default: GetCursorPos).
extern std::function<POINT()> DesktopAlertCursorPos;

// The font caption buttons draw their glyphs with: "Marlett" below Windows 10, else "Segoe MDL2
// Assets" when the system has it (Wine reports Windows 10 without the font: Marlett then).
std::wstring CaptionButtonFont();
enum TCaptionGlyph { cgClose, cgMinimize, cgRestore };
// Whether the system has CaptionButtonFont() (else the buttons draw their glyphs as shapes).
bool CaptionFontPresent();
// The glyph of a caption button in CaptionButtonFont().
std::wstring CaptionButtonGlyph(TCaptionGlyph Glyph);

enum TDesktopAlertButtonType {
  abtArrowLeft,
  abtArrowRight,
  abtClose,
  abtMaximize,
  abtMinimize,
  abtDropDown,
  abtDropDownChevron,
  abtRestore,
  abtImage
};

// A caption button of the popup: a glyph (close, drop-down ...) or an image of an image list.
class TSpTBXDesktopAlertButton : public TSpTBXButton {
 public:
  explicit TSpTBXDesktopAlertButton(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSpTBXDesktopAlertButton"; }
  TDesktopAlertButtonType ToolType() const { return FToolType; }
  void SetToolType(TDesktopAlertButtonType Value);

 protected:
  void Paint() override;
  bool Flat() const override { return true; }
  void DrawGlyphShape(TCanvas& C, const RECT& R, TColor Ink);

 private:
  TDesktopAlertButtonType FToolType = abtImage;
};

// A popup window that tells when the mouse enters and leaves its bounds.
class TMLForm : public TSpTBXPopupWindow {
 public:
  explicit TMLForm(TComponent* AOwner);
  ~TMLForm() override;
  std::wstring ClassName() const override { return L"TMLForm"; }
  bool MouseIsHovering = false;
  // Fired on mouse enter and leave (MouseIsHovering tells which).
  TNotifyEvent OnMouseHitStatusChanged;
  // Compares the cursor with the bounds and fires the change when they disagree with
  // MouseIsHovering. Runs at every tick of the mouse timer and at every mouse message.
  void CheckMouse();
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  virtual void MouseHitChanged();
  // Makes the mouse messages of a child control check the mouse too.
  void WatchMouse(TControl* Child);
};

class TSpTBXCustomFormDesktopAlert : public TMLForm {
 public:
  explicit TSpTBXCustomFormDesktopAlert(TComponent* AOwner);
  ~TSpTBXCustomFormDesktopAlert() override;
  std::wstring ClassName() const override { return L"TSpTBXCustomFormDesktopAlert"; }

  std::unique_ptr<TDesktopAlertTimer> MouseTimer;
  bool FCloseable = true;
  bool FMoveable = true;
  bool FMoveAnywhere = true;
  bool FMouseInControl = false;
  TColor FFrameColor = 0x943000, FWindowFrom = 0xFFE7CE, FWindowTo = 0xE7A67B, FCaptionFrom = 0xD68652,
         FCaptionTo = 0x944110;
  int FEndInterval = 50;
  TAction* acClose = nullptr;

  // The scaled sizes of a popup (set once from the screen density).
  static int DefaultWidth();
  static int DefaultHeight();
  static int CaptionStrip();
  static int IconColumn();
  static int CloseButtonSize();

  // Closes the popup now: stops the mouse timer, hides the window and reports it (OnFormClose).
  // Refused (false) when the close comes from the user and the popup is not closeable.
  bool CloseAlert(bool ByUser);

  TNotifyEvent FOnMouseEnter;
  TNotifyEvent FOnMouseLeave;
  TNotifyEvent FOnUserMove;
  TNotifyEvent FOnShowing;
  TNotifyEvent FOnShown;
  // Raised after the popup closed (the alert's bookkeeping).
  TNotifyEvent OnFormClose;
  // The show sequence: OnShowing, abort any animation, arrange the controls, the start
  // animation (which shows the window), the mouse timer, OnShown.
  std::function<void()> OnAbortAnimation;
  std::function<void()> OnStartAnimation;
  // Whether no animation runs (the mouse timer may start the end animation then).
  std::function<bool()> IsIdle;
  std::function<void()> OnEndAnimation;
  std::function<unsigned()> DisplayDuration;
  void ShowAlert();
  // Moves the popup without it counting as a move of the user.
  void MoveByCode(int ALeft, int ATop);
  void MoveByCode(int ALeft, int ATop, int AWidth, int AHeight);

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
  bool IsShortCut(WORD Key, TShiftState Shift) override;

 protected:
  void MouseHitChanged() override;
  virtual void ArrangeControls() {}
  void MouseTick();
  TActionList* FActions = nullptr;
  bool FMovingByCode = false;
  bool FClosing = false;
};

class TSpTBXFormDesktopAlert : public TSpTBXCustomFormDesktopAlert {
 public:
  explicit TSpTBXFormDesktopAlert(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSpTBXFormDesktopAlert"; }

  bool FClickableMessage = false;
  TImage* imIcon;
  TSpTBXLabel* lblHeader;
  TSpTBXLabel* lblText;
  TSpTBXPanel* pnlBody;
  TSpTBXDesktopAlertButton* tbClose;
  TSpTBXDesktopAlertButton* tbDropDown;
  TSpTBXPopupMenu* DropDownMenu = nullptr;
  // Clicks on the message text (when clickable).
  TNotifyEvent OnMessageClick;

  // Drops every handler that leads to the alert (the form outlives its freed alert briefly).
  void DetachFromAlert();
  // The child under a client point, or null (the hit test's "empty spot").
  TControl* ControlAtClient(POINT P);

 protected:
  void ArrangeControls() override;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
};
