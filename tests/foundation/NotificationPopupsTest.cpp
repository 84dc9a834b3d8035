// Desktop notifications: placement per corner, stacking and compaction, the fade and grow
// animations step by step, holding while hovered, closing (button, Alt+F4, end animation) and
// freeing themselves, all on a fake clock and a fake cursor. Pictures of one and of three
// stacked notices in the default and the dark skins go to QZ_FOUNDATION_SHOTS when it names a
// folder (a Unix path; made when missing).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/uNotificationPopup.h"
#include "common/GuiTest.h"
#include "ShotsFolder.h"

using namespace qzui_test;

namespace {

// Timers that run only when the test advances the clock, earliest first.
class TFakeClock {
 public:
  // A timer that never fires by itself: it only records its interval, whether it runs and the fake
  // time it is next due, and TFakeClock::Advance acts on those.
  class TFakeTimer : public TDesktopAlertTimer {
   public:
    // Registers with the clock at construction so Advance can find it; the clock must outlive
    // every timer made from it.
    explicit TFakeTimer(TFakeClock* C) : Clock(C) { Clock->Timers.push_back(this); }
    // Unregisters on destruction, so a popup that frees its timer inside OnTimer leaves no
    // dangling entry in the list Advance scans.
    ~TFakeTimer() override { Clock->Timers.erase(std::find(Clock->Timers.begin(), Clock->Timers.end(), this)); }
    // Setting the interval always restarts the count from the current fake time, whether the timer
    // runs or not.
    void SetInterval(unsigned Ms) override {
      FInterval = Ms;
      Due = Clock->Now + Ms;
    }
    unsigned Interval() const override { return FInterval; }
    void SetEnabled(bool V) override {
      // Only a switch from off to on restarts the count: enabling a running timer keeps its due
      // time, and disabling leaves Due as it was.
      if (V && !FEnabled) Due = Clock->Now + FInterval;
      FEnabled = V;
    }
    bool Enabled() const override { return FEnabled; }
    TFakeClock* Clock;
    unsigned FInterval = 1000;
    bool FEnabled = false;
    long long Due = 0;
  };

  // Fires due timers in time order up to Now + Ms, moving Now to each due time so a handler sees
  // the instant it fired at. For example, with Now 0, one enabled 25 ms timer and Advance(60), it
  // fires at 25 and 50, then Now ends at 60.
  void Advance(long long Ms) {
    const long long End = Now + Ms;
    for (;;) {
      TFakeTimer* Next = nullptr;
      for (auto* T : Timers)
        if (T->FEnabled && T->Due <= End && (!Next || T->Due < Next->Due)) Next = T;
      if (!Next) break;
      Now = Next->Due;
      // The next due time is set before the handler runs, so a handler that changes the interval
      // or disables the timer overrides it. An interval of 0 still moves on by 1 ms, so the loop
      // cannot fire forever at one instant.
      Next->Due += std::max(1u, Next->FInterval);
      // Next may be gone after this call, so the loop searches the list again instead of keeping
      // anything from before.
      if (Next->OnTimer) Next->OnTimer();  // may delete timers
    }
    // Time ends exactly at the requested instant even when no timer fired then.
    Now = End;
  }
  long long Now = 0;
  std::vector<TFakeTimer*> Timers;
};

// These are globals because the timer factory and cursor hooks set in SetUp are captureless
// lambdas and cannot reach the fixture.
TFakeClock* Clock = nullptr;
// Far outside any screen, so by default every popup sees the mouse away from it.
POINT Cursor{-5000, -5000};

class Popups : public ::testing::Test {
 protected:
  void SetUp() override {
    Application.ShowHint = false;
    InitSkinsHelper();
    SkinManager().SetSkin(L"Default");
    FClock = std::make_unique<TFakeClock>();
    Clock = FClock.get();
    // Every popup timer made from here on runs on this test's fake clock; TearDown clears the
    // factory again.
    DesktopAlertTimerFactory = [] { return std::make_unique<TFakeClock::TFakeTimer>(Clock); };
    DesktopAlertCursorPos = [] { return Cursor; };
    Cursor = POINT{-5000, -5000};
    // Corner and stack placements are checked against this work area.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0);
  }
  void TearDown() override {
    // The alerts are destroyed first, then messages are pumped so their windows finish before the
    // next test.
    Alerts.clear();
    Pump(10);
    DesktopAlertTimerFactory = nullptr;
    SkinManager().SetSkin(L"Default");
  }
  TSpTBXDesktopAlert* NewAlert(const std::wstring& Header = L"Quazelbrook - Copy finished") {
    Alerts.push_back(std::make_unique<TSpTBXDesktopAlert>(nullptr));
    auto* A = Alerts.back().get();
    A->SetHeaderText(Header);
    A->SetMessageText(L"The operation completed successfully");
    A->Image().Icon().SetHandle(LoadIconW(nullptr, IDI_INFORMATION), false);
    return A;
  }
  // The popup window's rectangle in screen coordinates.
  static RECT Bounds(TSpTBXDesktopAlert* A) {
    RECT R;
    GetWindowRect(A->DesktopForm()->Handle(), &R);
    return R;
  }
  static POINT Inside(TSpTBXDesktopAlert* A) {
    RECT R = Bounds(A);
    // The centre of the window, a point where the mouse counts as over the popup.
    return POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
  }
  static TSpTBXStyleHandlerStatus Status(TSpTBXDesktopAlert* A) { return A->StyleOptions().Status(); }
  // Lets a popup's mouse timer see the cursor where the test put it.
  void Tick() { Clock->Advance(200); }

  std::unique_ptr<TFakeClock> FClock;
  std::vector<std::unique_ptr<TSpTBXDesktopAlert>> Alerts;
  RECT Work{};
};

TEST(PopupPlacement, CornersAndCentreOfAnArea) {
  const RECT A{100, 50, 1100, 850};
  struct Case {
    TDesktopAlertPosition Pos;
    LONG X, Y;
  } Cases[] = {
      {dapTopLeft, 100, 50},
      {dapTopRight, 771, 50},
      {dapBottomLeft, 100, 760},
      {dapBottomRight, 771, 760},
      {dapMainFormBottomRight, 771, 760},
      {dapOwnerFormTopLeft, 100, 50},
      {dapActiveFormBottomLeft, 100, 760},
      {dapDesktopCenter, 435, 405},
  };
  for (const auto& C : Cases) {
    // Worked through: for dapBottomRight, x is 1100 - 329 = 771 and y is 850 - 90 = 760. For the
    // centre, x is 100 + (1000 - 329) / 2 = 435 and y is 50 + (800 - 90) / 2 = 405, with the half
    // dropped. Form-relative positions land on the same corners of the given area.
    POINT P = DesktopAlertCornerPos(C.Pos, A, 329, 90);
    EXPECT_EQ(P.x, C.X) << C.Pos;
    EXPECT_EQ(P.y, C.Y) << C.Pos;
  }
  // Form-relative corners count as corners; custom and centred positions do not.
  EXPECT_TRUE(IsCornerPosition(dapMainFormTopRight));
  EXPECT_FALSE(IsCornerPosition(dapCustom));
  EXPECT_FALSE(IsCornerPosition(dapOwnerFormCenter));
}

TEST(PopupPlacement, StackFromTheCornerEdgeSkippingEmptySlotsAndHoveredPopups) {
  const RECT A{0, 0, 1000, 800};
  std::vector<TStackSlot> S = {{true, 300, 90, false, {}},
                               {false, 0, 0, false, {}},
                               {true, 300, 100, false, {}},
                               {true, 200, 90, true, {5, 6}},
                               {true, 300, 90, false, {}}};
  // Bottom-right worked through: slot 0 sits at 800 - 90 = 710, and the unused slot 1 takes no
  // room. Slot 2 sits at 710 - 100 = 610. The hovered slot 3 keeps (5, 6) but still claims 90, so
  // slot 4 sits at 610 - 90 - 90 = 430.
  auto B = StackAlertPositions(dapBottomRight, A, S);
  EXPECT_EQ(B[0].x, 700);
  EXPECT_EQ(B[0].y, 710);
  EXPECT_EQ(B[2].x, 700);
  EXPECT_EQ(B[2].y, 610);
  EXPECT_EQ(B[3].x, 5);
  EXPECT_EQ(B[3].y, 6);  // hovered: stays, but takes its room
  EXPECT_EQ(B[4].y, 430);
  // From the top the same slots go downwards: slot 0 at 0, slot 2 at 90 (taking 100). Hovered slot
  // 3 holds 190 to 280 while staying put, so slot 4 starts at 280.
  auto T = StackAlertPositions(dapTopLeft, A, S);
  EXPECT_EQ(T[0].x, 0);
  EXPECT_EQ(T[0].y, 0);
  EXPECT_EQ(T[2].y, 90);
  EXPECT_EQ(T[4].y, 280);
}

TEST(PopupPlacement, CompactionMovesLaterEntriesDownUnlessKept) {
  int a, b, c, d;
  struct Case {
    std::vector<int*> Slots;
    size_t Remove;
    std::vector<int*> Kept;  // entries the mouse is on
    std::vector<int*> After;
  } Cases[] = {
      {{&a, &b, &c}, 0, {}, {&b, &c}},
      {{&a, &b, &c}, 2, {}, {&a, &b}},
      {{&a, &b, &c}, 1, {&c}, {&a, nullptr, &c}},
      {{&a, &b, &c, &d}, 0, {&b}, {&c, &b, &d}},
      {{&a}, 0, {}, {}},
      {{&a, &b}, 5, {}, {&a, &b}},
  };
  for (auto& C : Cases) {
    auto Slots = C.Slots;
    // Later entries move down one place into the freed slot. A kept entry stays where it is and
    // the entries after it fill the gaps around it, so removing a from a, b, c, d with b kept
    // gives c, b, d. A gap that nothing may fill stays nullptr. Removing a lone entry leaves an
    // empty list, and an index past the end changes nothing.
    CompactStackSlots(Slots, C.Remove,
                      [&](int* P) { return std::find(C.Kept.begin(), C.Kept.end(), P) != C.Kept.end(); });
    EXPECT_EQ(Slots, C.After) << "remove " << C.Remove;
  }
}

TEST(PopupPlacement, GrowRegionIsCentredAndRounded) {
  struct Case {
    double Pct;
    RECT R;
  } Cases[] = {
      {0, {164, 45, 164, 45}},
      {100, {0, 0, 329, 90}},
      {50, {82, 22, 246, 67}},
      {10, {148, 40, 181, 49}},
  };
  for (const auto& C : Cases) {
    // Each side is scaled by Pct and rounded, then centred with integer halves. At 50%, 164.5
    // gives 164, left (329 - 164) / 2 = 82 and right 246. At 10%, 32.9 gives 33, left 148 and
    // right 181. At 0% the rectangle collapses onto 164, 45.
    RECT R = TSpTBXCenterGrowAlertStyleHandler::GrowRect(329, 90, C.Pct);
    EXPECT_TRUE(EqualRect(&R, &C.R)) << C.Pct << ": " << R.left << "," << R.top << "," << R.right << "," << R.bottom;
  }
}

TEST_F(Popups, FadesInStaysAndFadesOutStepByStep) {
  auto* A = NewAlert();
  int Closed = 0;
  A->OnClose = [&](TObject*) { ++Closed; };
  ASSERT_TRUE(A->Execute());
  auto* F = A->DesktopForm();
  EXPECT_TRUE(A->Showing());
  // Execute starts the fade-in at once, without taking the focus.
  EXPECT_EQ(Status(A), hsStartAnim);
  EXPECT_EQ(GetForegroundWindow() == F->Handle(), false);  // never takes the focus
  std::vector<int> In{F->AlphaBlendValue()};
  for (int i = 0; i < 10; ++i) {
    Clock->Advance(25);
    In.push_back(F->AlphaBlendValue());
  }
  // Opacity is sampled every 25 ms. The first step leaves 0, then each step adds a tenth of 255
  // with fractions dropped, and the tenth step lands on 255 at 250 ms.
  EXPECT_EQ(In, (std::vector<int>{0, 0, 25, 51, 76, 102, 127, 153, 178, 204, 255}));
  EXPECT_EQ(Status(A), hsDisplay);
  // Here the display phase lasts 1400 ms: it is still displayed 1399 ms in, and one more
  // millisecond makes it idle.
  Clock->Advance(1399);
  EXPECT_EQ(Status(A), hsDisplay);
  EXPECT_EQ(F->AlphaBlendValue(), 255);
  Clock->Advance(1);
  EXPECT_EQ(Status(A), hsIdle);
  // The mouse timer (every 200 ms from the start) sees the cursor away and starts the end.
  Clock->Advance(150);
  // The clock now stands at 250 + 1400 + 150 = 1800 ms, the ninth 200 ms tick of the mouse timer.
  ASSERT_EQ(Status(A), hsEndAnim);
  std::vector<int> Out;
  for (int i = 0; i < 9; ++i) {
    Clock->Advance(50);
    Out.push_back(F->AlphaBlendValue());
  }
  // Fade-out steps come every 50 ms, each taking about a tenth of 255, down to 26 after nine
  // steps.
  EXPECT_EQ(Out, (std::vector<int>{230, 204, 179, 153, 128, 102, 77, 51, 26}));
  EXPECT_TRUE(A->Showing());
  EXPECT_EQ(Closed, 0);
  // The tenth step ends it: OnClose runs exactly once and the global stack is left empty.
  Clock->Advance(50);
  EXPECT_FALSE(A->Showing());
  EXPECT_EQ(Closed, 1);
  EXPECT_TRUE(GlobalDesktopAlertStack()->Items().empty());
}

TEST_F(Popups, CentreGrowShowsAGrowingRegion) {
  auto* A = NewAlert();
  A->SetAlertStyle(asCenterGrow);
  A->Execute();
  auto& H = dynamic_cast<TSpTBXCenterGrowAlertStyleHandler&>(A->StyleOptions());
  EXPECT_EQ(H.CurrentPercentage, 0);
  // Six 25 ms steps give 50%, and the window region then matches GrowRect at that size, 164 wide.
  Clock->Advance(25 * 6);
  EXPECT_EQ(H.CurrentPercentage, 50);
  RECT R;
  EXPECT_EQ(GetWindowRgnBox(A->DesktopForm()->Handle(), &R), SIMPLEREGION);
  EXPECT_EQ(R.right - R.left, 164);
  Clock->Advance(25 * 4);
  EXPECT_EQ(H.CurrentPercentage, 100);
  // Close(false) runs the end animation, and ten 50 ms steps finish it.
  A->Close(false);
  Clock->Advance(50 * 10);
  EXPECT_FALSE(A->Showing());
}

TEST_F(Popups, StackAtTheCornerAndCloseTheGap) {
  auto* A = NewAlert(L"first");
  auto* B = NewAlert(L"second");
  auto* C = NewAlert(L"third");
  // With a duration of 0 all three stay shown, so only closing rearranges them.
  for (auto* X : {A, B, C}) X->StyleOptions().DisplayDuration = 0;
  A->Execute();
  B->Execute();
  C->Execute();
  Clock->Advance(300);
  const int H = TSpTBXCustomFormDesktopAlert::DefaultHeight(), W = TSpTBXCustomFormDesktopAlert::DefaultWidth();
  // The popups stack upwards from the work area's bottom-right corner, each bottom on the top of
  // the one below, so the third's top is three heights up.
  RECT Ra = Bounds(A), Rb = Bounds(B), Rc = Bounds(C);
  EXPECT_EQ(Ra.right, Work.right);
  EXPECT_EQ(Ra.bottom, Work.bottom);
  EXPECT_EQ(Ra.right - Ra.left, W);
  EXPECT_EQ(Rb.bottom, Ra.top);
  EXPECT_EQ(Rc.bottom, Rb.top);
  EXPECT_EQ(Rc.top, Work.bottom - 3 * H);

  // The mouse rests on the top one: when the lowest closes, the middle one moves down, the
  // top one stays.
  Cursor = Inside(C);
  // One mouse tick lets the popup under the cursor register the hover.
  Tick();
  EXPECT_TRUE(C->DesktopForm()->MouseIsHovering);
  // The stack is rearranged before Close(true) returns, since the bounds are checked right after.
  A->Close(true);
  EXPECT_EQ(Bounds(B).bottom, Work.bottom);
  EXPECT_EQ(Bounds(C).top, Rc.top);
  // Once the mouse has left, the next arrangement puts it against the others.
  Cursor = POINT{-5000, -5000};
  Tick();
  B->Close(true);
  EXPECT_EQ(Bounds(C).bottom, Work.bottom);
}

TEST_F(Popups, HoveredNoticeHoldsAndFadesOnceTheMouseLeaves) {
  auto* A = NewAlert();
  A->StyleOptions().DisplayDuration = 5000;
  A->Execute();
  Clock->Advance(250);
  Cursor = Inside(A);
  int Entered = 0, Left = 0;
  A->OnMouseEnter = [&](TObject*) { ++Entered; };
  A->OnMouseLeave = [&](TObject*) { ++Left; };
  // This runs far past the 5000 ms display: while hovered the popup neither fades nor closes, and
  // OnMouseEnter fires once, not on each tick.
  Clock->Advance(5000 + 2000);
  EXPECT_EQ(Entered, 1);
  EXPECT_TRUE(A->Showing());
  EXPECT_EQ(A->DesktopForm()->AlphaBlendValue(), 255);
  EXPECT_EQ(Status(A), hsIdle);
  // Out, and back in during the fade: it comes back at full opacity and holds again.
  Cursor = POINT{-5000, -5000};
  Tick();
  EXPECT_EQ(Left, 1);
  EXPECT_EQ(Status(A), hsEndAnim);
  // 150 ms is three 50 ms fade steps, so the popup is partly transparent.
  Clock->Advance(150);
  EXPECT_LT(A->DesktopForm()->AlphaBlendValue(), 255);
  Cursor = Inside(A);
  // Coming back during the fade restores full opacity at the next mouse tick.
  Tick();
  EXPECT_EQ(A->DesktopForm()->AlphaBlendValue(), 255);
  Clock->Advance(3000);
  EXPECT_TRUE(A->Showing());
  Cursor = POINT{-5000, -5000};
  // 200 ms lets a mouse tick see the cursor gone, then 500 ms covers the ten 50 ms fade steps.
  Clock->Advance(200 + 500);
  EXPECT_FALSE(A->Showing());
}

TEST_F(Popups, ZeroDurationStaysUntilClosedByTheButton) {
  auto* A = NewAlert();
  A->StyleOptions().DisplayDuration = 0;
  A->Execute();
  Clock->Advance(60000);
  EXPECT_TRUE(A->Showing());
  Cursor = Inside(A);
  // With a duration of 0, hovering and leaving does not start the end either.
  Tick();
  Cursor = POINT{-5000, -5000};
  Clock->Advance(60000);
  EXPECT_TRUE(A->Showing());
  // A real click on the close button closes it at once.
  Pump();
  Click(A->DesktopForm()->tbClose);
  EXPECT_TRUE(PumpUntil([&] { return !A->Showing(); }, 3000));
}

TEST_F(Popups, AltF4ClosesOnlyWhenClosable) {
  for (bool CanClose : {false, true}) {
    auto* A = NewAlert();
    // Clearing only daoCanClose hides the close button, and the system close command and WM_CLOSE
    // are both refused.
    A->SetOptions(CanClose ? daoAll : daoAll & ~static_cast<unsigned>(daoCanClose));
    A->StyleOptions().DisplayDuration = 0;
    A->Execute();
    Clock->Advance(250);
    auto* F = A->DesktopForm();
    EXPECT_EQ(F->tbClose->Visible(), CanClose);
    // Alt+F4 is claimed as a shortcut in both rounds; the option alone decides whether it closes.
    EXPECT_TRUE(F->IsShortCut(VK_F4, ssAlt));
    SendMessageW(F->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    SendMessageW(F->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(A->Showing(), !CanClose) << CanClose;
    // The popup is closed either way, so a refused one does not stay open into the next round.
    A->Close(true);
  }
}

// Where the popup can be dragged from: the caption strip when movable, any empty spot too when
// movable anywhere, never the controls.
TEST_F(Popups, DragSpotsFollowTheOptions) {
  struct Case {
    TSpTBXDesktopAlertOptions Options;
    LRESULT Strip, Text, Empty;
  } Cases[] = {
      {daoAll, HTCAPTION, HTCLIENT, HTCAPTION},
      {daoCanMove | daoCanClose, HTCAPTION, HTCLIENT, HTCLIENT},
      {daoCanMoveAnywhere | daoCanClose, HTCLIENT, HTCLIENT, HTCLIENT},  // anywhere needs move
      {daoCanClose, HTCLIENT, HTCLIENT, HTCLIENT},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << "options " << C.Options);
    auto* A = NewAlert();
    A->SetOptions(C.Options);
    A->StyleOptions().DisplayDuration = 0;
    A->Execute();
    Clock->Advance(250);
    Pump();
    auto* F = A->DesktopForm();
    // The answer a point gets from the window under it (a child, or the popup itself).
    auto HitAt = [&](POINT P) {
      HWND W = WindowFromPoint(P);
      // The window under the point may be a child control; one answering HTTRANSPARENT hands the
      // question to the popup.
      LRESULT R = SendMessageW(W, WM_NCHITTEST, 0, MAKELPARAM(P.x, P.y));
      if (R == HTTRANSPARENT) R = SendMessageW(F->Handle(), WM_NCHITTEST, 0, MAKELPARAM(P.x, P.y));
      return R;
    };
    RECT B = Bounds(A);
    // 60 px in and 4 px down lies in the caption strip; 8 and 6 px in from the bottom-right corner
    // is empty client space.
    EXPECT_EQ(HitAt(POINT{B.left + 60, B.top + 4}), C.Strip);
    EXPECT_EQ(HitAt(ScreenPoint(F->lblText, 5, 5)), C.Text);
    EXPECT_EQ(HitAt(POINT{B.right - 8, B.bottom - 6}), C.Empty);
    A->Close(true);
  }
}

TEST_F(Popups, MessageClickOnlyWhenClickable) {
  for (bool Clickable : {false, true}) {
    auto* A = NewAlert();
    A->SetOptions(Clickable ? daoAll : daoAll & ~static_cast<unsigned>(daoCanClick));
    int Clicks = 0;
    A->OnMessageClick = [&](TObject*) { ++Clicks; };
    A->Execute();
    Clock->Advance(250);
    // Calling Click directly runs the handler without a mouse. OnMessageClick runs only with
    // daoCanClick, and the label's cursor shows the same choice.
    A->DesktopForm()->lblText->Click();
    EXPECT_EQ(Clicks, Clickable ? 1 : 0);
    EXPECT_EQ(A->DesktopForm()->lblText->Cursor(), Clickable ? crHandPoint : crDefault);
    A->Close(true);
  }
}

TEST_F(Popups, ALargerFontMakesALargerPopup) {
  // At another density the sizes scale again, so these exact figures hold only at 96.
  if (SystemPPI() != 96) GTEST_SKIP() << "the rule holds at 96 pixels per inch";
  auto* A = NewAlert();
  A->Font().SetSize(10);
  A->Execute();
  RECT R = Bounds(A);
  // The width grows by 10/9 from 329: MulDiv rounds 3290 / 9 = 365.6 to 366.
  EXPECT_EQ(R.right - R.left, MulDiv(329, 10, 9));
  EXPECT_EQ(R.bottom - R.top, 100);
  EXPECT_EQ(R.bottom, Work.bottom);
}

TEST_F(Popups, DraggedNoticeStaysInTheStackUnlessItMayKeepItsPlace) {
  for (bool Reset : {true, false}) {
    auto* A = NewAlert();
    A->Location().AlwaysResetPosition = Reset;
    A->StyleOptions().DisplayDuration = 0;
    A->Execute();
    Clock->Advance(250);
    // A move the user makes (not through the stack).
    SetWindowPos(A->DesktopForm()->Handle(), nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    const auto& Items = GlobalDesktopAlertStack()->Items();
    bool InStack = std::find(Items.begin(), Items.end(), A->DesktopForm()) != Items.end();
    EXPECT_EQ(InStack, Reset);
    // With AlwaysResetPosition the moved notice stays in the stack with its corner position;
    // without it, the notice leaves the stack and becomes custom.
    EXPECT_EQ(A->Location().Position, Reset ? dapBottomRight : dapCustom);
    // The next arrangement puts a notice of the stack back in the corner.
    auto* B = NewAlert();
    B->StyleOptions().DisplayDuration = 0;
    // Showing B rearranges the stack, which returns A to the corner only while A is still in it.
    B->Execute();
    if (Reset) {
      EXPECT_EQ(Bounds(A).bottom, Work.bottom);
    } else {
      EXPECT_EQ(Bounds(A).left, 200);
      EXPECT_EQ(Bounds(B).bottom, Work.bottom);
    }
    A->Close(true);
    B->Close(true);
    // A closed custom notice remembers where it was.
    if (!Reset) {
      // After closing, the custom notice keeps the left edge it was moved to.
      EXPECT_EQ(A->Location().Left, 200);
    }
  }
}

TEST_F(Popups, ImageButtonsRunTheirItemAndEndTheNotice) {
  auto* A = NewAlert();
  int Ran = 0;
  unsigned EndDuringClick = 99;
  A->Buttons.push_back({0, 7, [&](TObject*) {
                          ++Ran;
                          // Records EndInterval while the click runs, before the notice starts
                          // ending.
                          EndDuringClick = A->StyleOptions().EndInterval();
                        }});
  A->Buttons.push_back({1, 8, nullptr});
  A->Execute();
  Clock->Advance(250);
  ASSERT_EQ(A->FormButtons().size(), 2u);
  auto* B = A->FormButtons()[1];
  // The buttons are laid out from 2 px in 22 px steps, 23 px up from the bottom of the form.
  EXPECT_EQ(B->Left(), 2 + 22);
  EXPECT_EQ(B->Top(), A->DesktopForm()->Height() - 23);
  A->FormButtons()[0]->Click();
  EXPECT_EQ(Ran, 1);
  // Inside the handler EndInterval is still 0; after it, the click has set 50 ms and started the
  // end animation.
  EXPECT_EQ(EndDuringClick, 0u);
  EXPECT_EQ(A->StyleOptions().EndInterval(), 50u);
  EXPECT_EQ(Status(A), hsEndAnim);
}

TEST_F(Popups, OperationEndNoticeFreesItself) {
  TComponent Owner(nullptr);
  auto* A = new TSpTBXDesktopAlert(&Owner);
  // With auto-free, closing frees the alert later, seen as the owner's component count dropping to
  // 0 once messages are pumped.
  A->SetAutoFree(true);
  A->Execute();
  EXPECT_EQ(Owner.ComponentCount(), 1);
  A->Close(true);
  EXPECT_TRUE(PumpUntil([&] { return Owner.ComponentCount() == 0; }, 3000));

  Application.SetTitle(L"Quazelbrook");
  // Passing false gives the failure message; the header joins the application title and the text
  // with " - ".
  auto* E = ShowOperationEndAlert(L"Copy finished", false);
  EXPECT_EQ(E->HeaderText(), L"Quazelbrook - Copy finished");
  EXPECT_EQ(E->MessageText(), L"The operation has been aborted or has encountered a problem.");
  EXPECT_EQ(E->StyleOptions().DisplayDuration, 5000u);
  EXPECT_TRUE(E->HeaderFont().Style() & fsBold);
  HWND W = E->DesktopForm()->Handle();
  // This covers the 250 ms fade-in, the 5000 ms display, a 200 ms mouse tick and the 500 ms
  // fade-out. The window hides on the fake clock but is destroyed only through pumped messages.
  Clock->Advance(250 + 5000 + 200 + 500);
  EXPECT_FALSE(IsWindowVisible(W));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(W); }, 3000));  // the alert and its window are gone
}

// The same life on the real window timers: shown, kept, faded and freed without help.
TEST_F(Popups, RunsOnRealTimersToo) {
  // Without a factory the popups make real timers, so this test waits on wall time.
  DesktopAlertTimerFactory = nullptr;
  auto* A = ShowOperationEndAlert(L"Copy finished", true);
  A->StyleOptions().DisplayDuration = 300;
  HWND W = A->DesktopForm()->Handle();
  EXPECT_TRUE(IsWindowVisible(W));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(W); }, 20000));
}

TEST_F(Popups, Screenshots) {
  // An empty folder name means no pictures are written; the other checks still run.
  std::wstring Shots = FoundationShotsFolder();
  for (const wchar_t* Skin : {L"Default", L"Dark"}) {
    ASSERT_TRUE(SkinManager().SetSkin(Skin));
    std::vector<TSpTBXDesktopAlert*> Shown;
    const wchar_t* Ends[] = {L"Copy finished", L"Move finished", L"Delete finished"};
    for (int i = 0; i < 3; ++i) {
      auto* A = NewAlert(std::wstring(L"Quazelbrook - ") + Ends[i]);
      if (i == 2) {
        A->SetMessageText(L"The operation has been aborted or has encountered a problem.");
        A->Image().Icon().SetHandle(LoadIconW(nullptr, IDI_ERROR), false);
      }
      A->StyleOptions().DisplayDuration = 0;
      A->Execute();
      Clock->Advance(250);
      Shown.push_back(A);
      Pump();
      // Pictures are taken after the first and the third notice, saved as notify-1 and notify-3
      // for each skin.
      if (i == 0 || i == 2) {
        for (auto* S : Shown) {
          // Each popup is repainted and messages are pumped, so the desktop capture shows every
          // popup finished and fully opaque.
          S->DesktopForm()->Repaint();
          EXPECT_EQ(S->DesktopForm()->AlphaBlendValue(), 255);
        }
        Pump();
        if (!Shots.empty()) {
          EXPECT_TRUE(SaveScreenshot(GetDesktopWindow(),
                                     Shots + L"\\notify-" + std::to_wstring(i + 1) + L"-" + Skin + L".png"));
        }
      }
    }
    // All are closed at the end of each skin, so the next skin starts with an empty corner.
    for (auto* A : Shown) A->Close(true);
  }
}

}  // namespace
