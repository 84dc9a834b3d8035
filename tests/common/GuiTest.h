#pragma once
// Helpers for GUI tests: drive real windows under the test display with real input (SendInput),
// pump the message loop until the program is idle, read back state, and save screenshots.
//
//   auto Form = std::make_unique<TForm>(nullptr);
//   auto* Ok = new TButton(Form.get()); Ok->SetParent(Form.get()); ...
//   qzui_test::ShowAndWait(*Form);
//   qzui_test::Click(Ok);                 // a mouse click where the button is
//   qzui_test::PressKey(VK_RETURN);       // a key press to the focused window
//   EXPECT_EQ(...);
//   qzui_test::SaveScreenshot(Form->Handle(), L"C:\\...\\form.png");
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "common/TempDir.h"

namespace qzui_test {

// Handles the messages waiting and runs the idle work (OnIdle, action updates), repeating until
// nothing is left for at least QuietMs (input sent with SendInput arrives a little later).
void Pump(int QuietMs = 30);
// A bound on a wait only ends a wait that has already failed. On a loaded machine what takes
// milliseconds alone can take seconds, so no wait gives up before this, whatever bound it asks.
constexpr int kPatienceMs = 60000;
// Pumps until Pred holds or the bound (at least kPatienceMs) passes; returns Pred's last value.
bool PumpUntil(const std::function<bool()>& Pred, int TimeoutMs = kPatienceMs);
// Pumps for about Ms milliseconds.
void PumpFor(int Ms);

// Shows the form, brings it to the foreground and waits until it is active and painted.
bool ShowAndWait(TCustomForm& Form, int TimeoutMs = kPatienceMs);

// Screen position of a point of a control (default: its centre).
POINT ScreenPoint(TControl* Control, int X = -1, int Y = -1);

// Real input through SendInput (the window under the point gets it as from a user).
void MoveMouse(POINT ScreenPos);
void Click(TControl* Control, TMouseButton Button = mbLeft, int X = -1, int Y = -1);
void ClickAt(POINT ScreenPos, TMouseButton Button = mbLeft);
// A left click with a modifier key (VK_CONTROL, VK_SHIFT) held, sent as one batch of input: the
// display server's own key state would otherwise be taken between the key and the click.
void ClickWith(POINT ScreenPos, WORD ModifierKey);
// A left double click (default: at the control's centre).
void DoubleClick(TControl* Control, int X = -1, int Y = -1);
void Drag(POINT From, POINT To, int Steps = 8);
void Wheel(TControl* Control, int Delta);
// Presses and releases a key with modifiers held (ssShift, ssCtrl, ssAlt).
void PressKey(WORD Key, TShiftState Shift = 0);
// Types text as characters (Unicode key events).
void TypeText(const std::wstring& Text);

// The same as posted messages, for cases where real input cannot reach the window (a hidden or
// covered window): the messages the system would send.
void PostClick(TControl* Control, int X = -1, int Y = -1);
void PostKey(HWND Target, WORD Key);

// Saves what the window shows (its whole window rectangle, as on screen) to a PNG file.
bool SaveScreenshot(HWND Window, const std::wstring& PngPath);
// The pixels a window shows, row by row, each as 0x00RRGGBB: its client area, or with Whole its
// whole window rectangle (frame and scroll bars included); Part, when given, is a rectangle of
// that area (in its own coordinates).
std::vector<DWORD> WindowPixels(HWND Window, bool Whole = false, const RECT* Part = nullptr);

// The text on the clipboard (CF_UNICODETEXT), empty when there is none.
std::wstring ClipboardText();

// GUI objects of this process. On systems that report them (GetGuiResources) those counts; where
// the system reports none (Wine), the windows of this process (enumerated) and the GDI objects
// this layer holds.
struct TGuiCounts {
  int User = 0;
  int Gdi = 0;
  bool FromSystem = false;
};
TGuiCounts GuiObjectCounts();

// A scratch folder for one test, removed with all it holds by the destructor: the tests' one
// scratch-folder helper (tests/common/TempDir.h) with the path as GUI tests use it.
class TScratchDir {
 public:
  TScratchDir() : FPath(FDir.Folder()) {}
  const std::wstring& Path() const { return FPath; }  // without a trailing backslash
  std::wstring File(const std::wstring& Name) const { return FPath + L"\\" + Name; }

 private:
  qztest::TempDir FDir;
  std::wstring FPath;
};

}  // namespace qzui_test
