// Skinned controls (dockable panes, check boxes, the popup window of notifications) and a
// showcase window with docks, toolbars, an open menu, a tab set and a notification, saved as
// pictures in the default and the dark skins when QZ_TOOLBARS_SHOTS names a folder (a Unix path,
// as QZ_UI_SCREENSHOT; it is made when missing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "common/TestPaths.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ExtCtrls.h"
#include "common/GuiTest.h"

using namespace qzui_test;

namespace {

// Each test starts with hints off and the default skin, and gets the default skin back afterwards,
// so a test that switches skins leaves nothing behind for the next one.
class SkinnedControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With hints off, no hint window pops up over the controls while the tests click them and read
    // their pixels.
    Application.ShowHint = false;
    SkinManager().SetSkin(L"Default");
  }
  void TearDown() override {
    // TearDown also runs after an ASSERT has ended a test early, so the skin is restored even
    // then; the short pump handles the repaint messages from the switch before the next test
    // starts.
    SkinManager().SetSkin(L"Default");
    Pump(10);
  }
};

// Returns an empty string when the variable is unset or empty, and callers take that to mean that
// no pictures are saved. The result of CreateDirectoryW is ignored, so a folder that already
// exists is used as it is.
std::wstring ShotsFolder() {
  const char* V = std::getenv("QZ_TOOLBARS_SHOTS");
  if (!V || !*V) return std::wstring();
  std::wstring Folder = qztest::UnixToWinePath(V);
  CreateDirectoryW(Folder.c_str(), nullptr);
  return Folder;
}

}  // namespace

// Clicking the close button goes through OnCloseQuery. With Allow false the pane stays shown and
// OnClose does not run. With Allow true it hides and OnClose runs once. Shown again, it is back at
// the left edge it is aligned to.
TEST_F(SkinnedControlsTest, DockablePaneClosesFromItsButtonAndReopens) {
  auto F = std::make_unique<TForm>(nullptr);
  F->SetBounds(80, 80, 500, 300);
  auto* Pane = new TSpTBXDockablePanel(F.get());
  Pane->SetParent(F.get());
  Pane->SetAlign(alLeft);
  Pane->SetCaption(L"Folders");
  auto* Inside = new TSpTBXPanel(Pane);
  Inside->SetParent(Pane);
  Inside->SetAlign(alClient);
  bool Allow = false;
  int Closed = 0;
  Pane->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = Allow; };
  Pane->OnClose = [&](TObject*) { ++Closed; };
  ASSERT_TRUE(ShowAndWait(*F));
  EXPECT_EQ(Inside->Top(), Pane->CaptionHeight());  // the content starts below the caption
  RECT B = Pane->CloseButtonRect();
  // The rectangle is read once and used for both clicks, because a refused close leaves the pane
  // where it was.
  Click(Pane, mbLeft, (B.left + B.right) / 2, (B.top + B.bottom) / 2);
  // Nothing is expected to change, so a short fixed pump is enough to see that the close was
  // refused.
  Pump(50);
  EXPECT_TRUE(Pane->Visible());  // refused
  Allow = true;
  Click(Pane, mbLeft, (B.left + B.right) / 2, (B.top + B.bottom) / 2);
  PumpUntil([&] { return !Pane->Visible(); }, 2000);
  EXPECT_FALSE(Pane->Visible());
  EXPECT_EQ(Closed, 1);
  Pane->SetVisible(true);
  Pump();
  EXPECT_TRUE(Pane->Visible());
  EXPECT_EQ(Pane->Left(), 0);
}

TEST_F(SkinnedControlsTest, CheckBoxesRadioButtonsAndButtonsAnswerTheMouse) {
  auto F = std::make_unique<TForm>(nullptr);
  F->SetBounds(80, 80, 400, 200);
  auto* Panel = new TSpTBXPanel(F.get());
  Panel->SetParent(F.get());
  Panel->SetAlign(alClient);
  auto* Box = new TSpTBXCheckBox(F.get());
  Box->SetParent(Panel);
  Box->SetBounds(10, 10, 150, 21);
  Box->SetCaption(L"Hidden");
  Box->AllowGrayed = true;
  TSpTBXRadioButton* Radios[3];
  for (int I = 0; I < 3; ++I) {
    Radios[I] = new TSpTBXRadioButton(F.get());
    Radios[I]->SetParent(Panel);
    Radios[I]->SetBounds(10, 40 + I * 24, 150, 21);
    Radios[I]->SetCaption(L"Choice " + std::to_wstring(I));
  }
  auto* Ok = new TSpTBXButton(F.get());
  Ok->SetParent(Panel);
  Ok->SetBounds(200, 10, 80, 26);
  Ok->SetCaption(L"OK");
  Ok->ModalResult = mrOk;
  ASSERT_TRUE(ShowAndWait(*F));
  TCheckBoxState Seen[3];
  for (auto& S : Seen) {
    // AllowGrayed gives the box three states, and each click moves one step: unchecked to checked,
    // checked to grayed, then grayed back to unchecked. Each state is read only after the pump
    // that handles its click.
    Click(Box, mbLeft, 6, 10);
    Pump();
    S = Box->State();
  }
  EXPECT_EQ(Seen[0], cbChecked);
  EXPECT_EQ(Seen[1], cbGrayed);
  EXPECT_EQ(Seen[2], cbUnchecked);
  // The radio buttons share Panel as their parent, so they exclude each other: checking the third
  // clears the second, and the first was never checked.
  Click(Radios[1]);
  Pump();
  Click(Radios[2]);
  Pump();
  EXPECT_FALSE(Radios[0]->Checked());
  EXPECT_FALSE(Radios[1]->Checked());
  EXPECT_TRUE(Radios[2]->Checked());
  // The click passes Ok's ModalResult to the form, which reports mrOk without ever being shown
  // modally.
  Click(Ok);
  Pump();
  EXPECT_EQ(F->ModalResult(), mrOk);
}

TEST_F(SkinnedControlsTest, PopupWindowShowsOnTopWithoutTakingTheFocus) {
  auto F = std::make_unique<TForm>(nullptr);
  F->SetBounds(80, 80, 300, 200);
  ASSERT_TRUE(ShowAndWait(*F));
  // The foreground window is recorded after the form is up, so both later checks show that neither
  // showing nor clicking the popup took the foreground.
  HWND Before = GetForegroundWindow();
  auto P = std::make_unique<TSpTBXPopupWindow>(nullptr);
  P->SetBounds(600, 500, 329, 90);
  P->ShowNoActivate();
  Pump();
  EXPECT_TRUE(IsWindowVisible(P->Handle()));
  EXPECT_EQ(GetForegroundWindow(), Before);
  EXPECT_TRUE(GetWindowLongW(P->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  // A click on it does not activate it either.
  Click(P.get(), mbLeft, 100, 50);
  Pump();
  EXPECT_EQ(GetForegroundWindow(), Before);
  // GetLayeredWindowAttributes fails on a window that is not layered, so the ASSERT below stops
  // the test if setting the alpha value did not make the window layered.
  P->SetAlphaBlendValue(128);
  BYTE Alpha = 0;
  DWORD Flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(P->Handle(), nullptr, &Alpha, &Flags));
  EXPECT_EQ(Alpha, 128);
  EXPECT_TRUE(Flags & LWA_ALPHA);
  P->Hide();
}

// A window with everything the pack draws, its colours checked in each skin; pictures go to
// QZ_TOOLBARS_SHOTS when set.
TEST_F(SkinnedControlsTest, Showcase) {
  // When this is empty, the skins are still checked and the menu is still opened in each of them;
  // only the saving is skipped.
  std::wstring Shots = ShotsFolder();
  wchar_t Exe[MAX_PATH];
  GetModuleFileNameW(nullptr, Exe, MAX_PATH);
  std::wstring Skins(Exe);
  // The skins folder sits next to the executable: the path is cut after its last backslash and
  // "Skins\\" is appended, so "...\\run.exe" becomes "...\\Skins\\".
  Skins = Skins.substr(0, Skins.rfind(L'\\') + 1) + L"Skins\\";
  // This is what makes Graphite known to the skin manager by name, and the skin loop below selects
  // it; Meadow is only loaded.
  SkinManager().AddSkinFromFile(Skins + L"Graphite.skn");
  SkinManager().AddSkinFromFile(Skins + L"Meadow.skn");

  auto F = std::make_unique<TForm>(nullptr);
  F->SetCaption(L"Quazelbrook toolbars");
  F->SetBounds(20, 20, 820, 560);
  auto* Images = new TImageList(F.get());
  Images->SetSize(16, 16);
  // Six colours give image indexes 0 to 5, which the actions and the locked tab use.
  const TColor Colors[] = {0x2060D0, 0x30A040, 0xC06020, 0x8030A0, 0x20A0C0, 0x606060};
  for (TColor C : Colors) {
    TBitmap B(16, 16, pf32bit);
    B.Canvas().Brush().SetColor(clBlack);
    RECT All{0, 0, 16, 16};
    B.Canvas().FillRect(All);
    B.Canvas().Brush().SetColor(C);
    B.Canvas().Pen().SetColor(C);
    B.Canvas().Ellipse(2, 2, 14, 14);
    // Each image is a filled circle on black, and masking with clBlack makes the corners around
    // the circle transparent.
    Images->AddMasked(B, clBlack);
  }
  auto* AL = new TActionList(F.get());
  AL->Images = Images;
  // Makes an action with an empty handler and the given image. The shortcut is parsed from Key;
  // when Key is null the shortcut is 0, as for Thumbnails.
  auto Act = [&](const wchar_t* Caption, int Image, const wchar_t* Key) {
    TAction* A = AL->AddAction(
        Caption, [](TObject*) {}, Key ? TextToShortCut(Key) : 0);
    A->SetImageIndex(Image);
    return A;
  };
  TAction* Copy = Act(L"&Copy", 0, L"Ctrl+C");
  TAction* Move = Act(L"&Move", 1, L"Ctrl+X");
  TAction* Del = Act(L"&Delete", 2, L"Del");
  TAction* Thumbs = Act(L"&Thumbnails", 3, nullptr);
  Thumbs->SetChecked(true);
  TAction* Refresh = Act(L"&Refresh", 4, L"F5");
  TAction* Props = Act(L"&Properties", 5, L"Alt+Enter");
  Props->SetEnabled(false);
  // Disabling the action again on every update keeps Properties greyed even after the action list
  // refreshes it.
  Props->OnUpdate = [](TObject* A) { static_cast<TAction*>(A)->SetEnabled(false); };

  auto* Top = new TSpTBXDock(F.get());
  Top->SetParent(F.get());
  auto* Bottom = new TSpTBXDock(F.get());
  Bottom->SetParent(F.get());
  Bottom->SetPosition(dpBottom);
  auto* Left = new TSpTBXDock(F.get());
  Left->SetParent(F.get());
  Left->SetPosition(dpLeft);

  auto* MenuBar = new TSpTBXToolbar(F.get());
  MenuBar->SetParent(Top);
  MenuBar->SetMenuBar(true);
  // Returns whatever Parent->Add returns, and every caller ignores it.
  auto AddItem = [&](TTBCustomItem* Parent, TAction* A) {
    auto* It = new TSpTBXItem(F.get());
    It->SetAction(A);
    return Parent->Add(It);
  };
  auto* File = new TSpTBXSubmenuItem(F.get());
  File->SetCaption(L"&File");
  File->SubMenuImages = Images;
  MenuBar->Items()->Add(File);
  AddItem(File, Copy);
  AddItem(File, Move);
  AddItem(File, Del);
  File->Add(new TSpTBXSeparatorItem(F.get()));
  // A nested submenu of three radio items in group 1, with only "Icons" checked, so one radio mark
  // shows.
  auto* ViewSub = new TSpTBXSubmenuItem(F.get());
  ViewSub->SetCaption(L"View mode");
  File->Add(ViewSub);
  for (const wchar_t* N : {L"Details", L"Icons", L"List"}) {
    auto* It = new TSpTBXItem(F.get());
    It->SetCaption(N);
    It->SetRadioItem(true);
    It->SetGroupIndex(1);
    It->SetChecked(std::wstring(N) == L"Icons");
    ViewSub->Add(It);
  }
  AddItem(File, Thumbs);
  auto* Plain = new TSpTBXItem(F.get());
  Plain->SetCaption(L"Show hidden files");
  Plain->SetChecked(true);
  File->Add(Plain);
  File->Add(new TSpTBXSeparatorItem(F.get()));
  AddItem(File, Props);
  for (const wchar_t* N : {L"&Edit", L"&View", L"&Tools", L"&Help"}) {
    auto* S = new TSpTBXSubmenuItem(F.get());
    S->SetCaption(N);
    MenuBar->Items()->Add(S);
  }

  auto* Main = new TSpTBXToolbar(F.get());
  Main->SetParent(Top);
  Main->SetDockRow(1);
  Main->SetImages(Images);
  AddItem(Main->Items(), Copy);
  AddItem(Main->Items(), Move);
  AddItem(Main->Items(), Del);
  Main->Items()->Add(new TSpTBXSeparatorItem(F.get()));
  AddItem(Main->Items(), Thumbs);
  auto* Split = new TSpTBXSubmenuItem(F.get());
  Split->SetAction(Refresh);
  Split->SetDropdownCombo(true);
  Main->Items()->Add(Split);
  AddItem(Split, Copy);
  AddItem(Main->Items(), Props);
  auto* Filter = new TSpTBXEditItem(F.get());
  Filter->SetText(L"*.txt");
  Main->Items()->Add(Filter);
  auto* Combo = new TSpTBXComboBoxItem(F.get());
  Combo->ComboBox()->Items().Add(L"All files");
  Combo->ComboBox()->SetItemIndex(0);
  Main->Items()->Add(Combo);

  auto* Captions = new TSpTBXToolbar(F.get());
  Captions->SetParent(Top);
  Captions->SetDockRow(1);
  // Captions also sits on row 1, and DockPos 500 places it further along that row than Main.
  Captions->SetDockPos(500);
  Captions->SetImages(Images);
  Captions->SetShowCaptions(true);
  AddItem(Captions->Items(), Refresh);
  AddItem(Captions->Items(), Move);

  auto* Side = new TSpTBXToolbar(F.get());
  Side->SetParent(Left);
  Side->SetImages(Images);
  AddItem(Side->Items(), Copy);
  AddItem(Side->Items(), Move);
  AddItem(Side->Items(), Thumbs);

  auto* Status = new TSpTBXToolbar(F.get());
  Status->SetParent(Bottom);
  Status->SetShowCaptions(true);
  auto* Info = new TSpTBXItem(F.get());
  Info->SetCaption(L"12 items, 3 selected");
  Status->Items()->Add(Info);

  auto* Pane = new TSpTBXDockablePanel(F.get());
  Pane->SetParent(F.get());
  Pane->SetAlign(alRight);
  Pane->SetWidth(190);
  Pane->SetCaption(L"Folders");
  auto* PaneLabel = new TSpTBXLabel(F.get());
  PaneLabel->SetParent(Pane);
  PaneLabel->SetBounds(8, 30, 170, 60);
  PaneLabel->SetWrapping(true);
  PaneLabel->SetCaption(L"A pane with a caption bar that can be closed and opened again.");
  auto* Check = new TSpTBXCheckBox(F.get());
  Check->SetParent(Pane);
  Check->SetBounds(8, 96, 170, 21);
  Check->SetCaption(L"Follow the list");
  Check->SetChecked(true);
  auto* Btn = new TSpTBXButton(F.get());
  Btn->SetParent(Pane);
  Btn->SetBounds(8, 126, 110, 26);
  Btn->SetCaption(L"Options");
  Btn->DropDownMenu = new TSpTBXPopupMenu(F.get());
  Btn->OnClick = [](TObject*) {};

  auto* Body = new TSpTBXPanel(F.get());
  Body->SetParent(F.get());
  Body->SetAlign(alClient);
  auto* Tabs = new TSpTBXTabSet(F.get());
  Tabs->SetParent(Body);
  Tabs->SetAlign(alBottom);
  Tabs->SetHeight(26);
  Tabs->SetTabPosition(ttpBottom);
  Tabs->SetTabCloseButton(tcbAll);
  Tabs->SetImages(Images);
  for (const wchar_t* N : {L"Documents", L"C:\\Windows", L"Music & Video", L"ftp://host"})
    Tabs->Add(N)->SetFontBold(true);
  Tabs->Tabs(2)->SetImageIndex(5);  // a locked tab
  Tabs->SetActiveTabIndex(1);
  // Only the active tab gets the extra drawing: a frame inset by 3 pixels on each side, in the
  // skin's text colour for checked tabs.
  Tabs->OnDrawTabItem = [](TObject*, TCanvas& C, const RECT& R, int, bool Active) {
    if (!Active) return;
    RECT O = R;
    InflateRect(&O, -3, -3);
    C.Brush().SetColor(SkinTextColor(skncTab, sknsChecked));
    C.FrameRect(O);
  };
  auto* Text = new TSpTBXLabel(F.get());
  Text->SetParent(Body);
  Text->SetBounds(16, 16, 360, 20);
  Text->SetCaption(L"The file list goes here.");

  ASSERT_TRUE(ShowAndWait(*F));
  Pump();
  // Once shown, the top and left docks have taken their size from the toolbars they hold.
  EXPECT_GT(Top->Height(), 0);
  EXPECT_GT(Left->Width(), 0);

  auto* Alert = new TSpTBXPopupWindow(F.get());
  Alert->SetBounds(0, 0, 329, 90);
  auto* AHead = new TSpTBXLabel(Alert);
  AHead->SetParent(Alert);
  AHead->SetBounds(46, 16, 270, 18);
  AHead->Font().SetStyle(fsBold);
  AHead->SetCaption(L"Quazelbrook - Copy finished");
  auto* AText = new TSpTBXLabel(Alert);
  AText->SetParent(Alert);
  AText->SetBounds(46, 38, 270, 40);
  AText->SetWrapping(true);
  AText->SetCaption(L"The operation completed successfully");
  // The information icon is painted at x 8, left of the two labels, which start at x 46.
  Alert->OnPaint = [Alert](TObject*) { Alert->Canvas().DrawIcon(8, 24, LoadIconW(nullptr, IDI_INFORMATION), 32, 32); };
  RECT Work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0);
  // Puts the popup in the work area's bottom-right corner: 329 pixels in from the right and 90 up
  // from the bottom, exactly its own size.
  Alert->SetBounds(Work.right - 329, Work.bottom - 90, 329, 90);
  Alert->ShowNoActivate();
  Pump();

  // The open menu is photographed from a timer while the menu loop runs: once the menu has
  // opened, the next tick comes after its painting (timer messages come last), then Escape
  // closes it. A menu that never opens ends the loop after a generous bound.
  struct TShot {
    // An empty path means that the menu is opened and closed but nothing is saved.
    std::wstring Path;
    bool Opened = false;
    bool Taken = false;
    DWORD Start = 0;
  };
  // Static because the SetTimer and OnPopup callbacks are captureless lambdas, which cannot
  // capture; so there is only ever one shot in progress.
  static TShot Shot;
  File->OnPopup = [](TTBCustomItem*, bool) { Shot.Opened = true; };
  auto TakeWithMenu = [&](const std::wstring& Path) {
    // Resets every field and records the start tick, against which the timer measures kPatienceMs.
    Shot = TShot{Path, false, false, GetTickCount()};
    // A 50 ms thread timer with no window. While the menu has not opened and the bound has not
    // passed, it returns. Otherwise it kills itself, saves the desktop only when the menu opened
    // and a path is set, and then sends Escape.
    SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR Id, DWORD) {
      // The DWORD subtraction still gives the right elapsed time when the tick count wraps around.
      if (!Shot.Opened && GetTickCount() - Shot.Start < static_cast<DWORD>(kPatienceMs)) return;
      KillTimer(nullptr, Id);
      if (Shot.Opened && !Shot.Path.empty()) Shot.Taken = SaveScreenshot(GetDesktopWindow(), Shot.Path);
      keybd_event(VK_ESCAPE, 0, 0, 0);
      keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
      keybd_event(VK_ESCAPE, 0, 0, 0);
      keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
    });
    // The mouse rests on the menu bar's "File", as when a user opens it (its sub-menus stay shut).
    RECT R = MenuBar->ItemRect(File);
    // The form is brought to the front so the menu opens over it and the synthetic Escape keys
    // reach the menu loop.
    SetForegroundWindow(F->Handle());
    MoveMouse(ScreenPoint(MenuBar, (R.left + R.right) / 2, (R.top + R.bottom) / 2));
    // The timer fires during this call's menu loop, so Opened and Taken are already set when the
    // pump after it returns.
    MenuBar->PopupSubmenu(File);
    Pump();
    EXPECT_TRUE(Shot.Opened);
    // False when no path was given or the menu never opened, so only the callers that save check
    // the result.
    return Shot.Taken;
  };
  // What each skin paints: the panel's body, and the dock past its toolbar.
  auto Pixel = [](TControl* C, int X, int Y) {
    // Reads from the screen, not from the control's canvas, so what is checked is what actually
    // reached the display.
    POINT P = ScreenPoint(C, X, Y);
    HDC DC = GetDC(nullptr);
    COLORREF Px = GetPixel(DC, P.x, P.y);
    ReleaseDC(nullptr, DC);
    return Px;
  };
  auto ShowsColour = [&](TControl* C, int X, int Y, TColor Want) {
    const COLORREF W = ColorToRGB(Want);
    // Waits for the colour using PumpUntil's default time limit, then reads once more, so the
    // result is false if the colour never showed up.
    PumpUntil([&] { return Pixel(C, X, Y) == W; });
    return Pixel(C, X, Y) == W;
  };
  // The status toolbar must end more than 3 pixels before the dock's right edge, so the sample at
  // Width minus 3 hits bare dock and not the toolbar.
  ASSERT_LT(Status->Left() + Status->Width(), Bottom->Width() - 3);
  for (const wchar_t* Skin : {L"Default", L"Eos", L"Graphite"}) {
    // SetSkin returns false for a name it does not know, so a missing Graphite.skn stops the test
    // here.
    ASSERT_TRUE(SkinManager().SetSkin(Skin));
    Pump();
    EXPECT_TRUE(ShowsColour(Body, Body->Width() - 4, 4, SkinBodyColor(skncPanel, sknsNormal, clBtnFace))) << Skin;
    EXPECT_TRUE(
        ShowsColour(Bottom, Bottom->Width() - 3, Bottom->Height() / 2, SkinBodyColor(skncDock, sknsNormal, clBtnFace)))
        << Skin;
    if (!Shots.empty()) {
      // For the skin Eos this gives the files showcase-Eos.png and showcase-Eos-menu.png inside
      // the folder.
      std::wstring Base = Shots + L"\\showcase-" + Skin;
      EXPECT_TRUE(SaveScreenshot(GetDesktopWindow(), Base + L".png"));
      EXPECT_TRUE(TakeWithMenu(Base + L"-menu.png"));
    } else {
      // With no folder, the menu is still opened and closed in each skin, so its painting is
      // exercised in every skin even though no picture is kept.
      TakeWithMenu(std::wstring());
    }
    Pump();
  }
  Alert->Hide();
}

namespace {
// A dialog whose skinned OK and Cancel answer Enter and Escape.
class TSkinnedDialog : public TForm {
 public:
  explicit TSkinnedDialog(TComponent* AOwner) : TForm(AOwner) {}
  // SpDialogKey gets the key first; the form's own handling runs only when SpDialogKey returns
  // false.
  bool DialogKey(WORD Key, TShiftState Shift) override {
    return SpDialogKey(this, Key, Shift) || TForm::DialogKey(Key, Shift);
  }
};
}  // namespace

// With the edit focused, Enter triggers the Default button and Escape the Cancel button. Once
// Cancel has the focus, Enter goes to Cancel and not to the default.
TEST_F(SkinnedControlsTest, DefaultAndCancelButtonsAnswerEnterAndEscape) {
  TSkinnedDialog D(nullptr);
  D.SetBounds(100, 100, 300, 140);
  auto* E = new TSpTBXEdit(&D);
  E->SetParent(&D);
  E->SetBounds(10, 10, 200, 24);
  auto* Ok = new TSpTBXButton(&D);
  Ok->SetParent(&D);
  Ok->SetBounds(10, 50, 80, 26);
  Ok->SetCaption(L"OK");
  Ok->ModalResult = mrOk;
  Ok->Default = true;
  auto* No = new TSpTBXButton(&D);
  No->SetParent(&D);
  No->SetBounds(100, 50, 80, 26);
  No->SetCaption(L"Cancel");
  No->ModalResult = mrCancel;
  No->Cancel = true;
  ASSERT_TRUE(ShowAndWait(D));
  E->SetFocus();
  Pump();
  PressKey(VK_RETURN);
  PumpUntil([&] { return D.ModalResult() == mrOk; }, 2000);
  EXPECT_EQ(D.ModalResult(), mrOk);
  // The result is reset before each key, so each wait sees the result of its own key and not the
  // one left by the previous key.
  D.SetModalResult(mrNone);
  PressKey(VK_ESCAPE);
  PumpUntil([&] { return D.ModalResult() == mrCancel; }, 2000);
  EXPECT_EQ(D.ModalResult(), mrCancel);
  // The focused button answers Enter itself.
  No->SetFocus();
  D.SetModalResult(mrNone);
  PressKey(VK_RETURN);
  PumpUntil([&] { return D.ModalResult() == mrCancel; }, 2000);
  EXPECT_EQ(D.ModalResult(), mrCancel);
}
