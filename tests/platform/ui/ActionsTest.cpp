// Actions and menus: shortcuts, checked groups, idle updates, linked menu items and controls,
// popup menus on right click.
#include "UiTestBase.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

using namespace qzui_test;

// Fixture for the action and menu tests; its only addition to UiTest is the teardown below.
class ActionsTest : public UiTest {
 protected:
  // Clears the static TrackHook before the base teardown, because the hooks set in these tests
  // capture locals by reference, and those locals are gone once the test body returns.
  void TearDown() override {
    TPopupMenu::TrackHook = nullptr;
    UiTest::TearDown();
  }
};

// Each case is checked both ways: the shortcut renders to its text and that text parses back to
// the same shortcut, so the modifier order is fixed by these cases (Shift+Ctrl+N, Ctrl+Alt+F12).
TEST(ShortCutText, RoundTripsAndKnowsTheKeyNames) {
  struct Case {
    TShortCut SC;
    const wchar_t* Text;
  } Cases[] = {
      {ShortCut('S', ssCtrl), L"Ctrl+S"},
      {ShortCut(VK_F5, 0), L"F5"},
      {ShortCut(VK_F4, ssAlt), L"Alt+F4"},
      {ShortCut(VK_DELETE, ssShift), L"Shift+Del"},
      {ShortCut('N', ssCtrl | ssShift), L"Shift+Ctrl+N"},
      {ShortCut(VK_RETURN, ssAlt), L"Alt+Enter"},
      {ShortCut(VK_BACK, 0), L"BkSp"},
      {ShortCut(VK_ESCAPE, 0), L"Esc"},
      {ShortCut(VK_PRIOR, ssCtrl), L"Ctrl+PgUp"},
      {ShortCut('1', ssAlt), L"Alt+1"},
      {ShortCut(VK_F12, ssCtrl | ssAlt), L"Ctrl+Alt+F12"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(ShortCutToText(C.SC), C.Text);
    // The streamed message narrows the wide text character by character, so gtest can name the
    // failing case; this works because every text here is plain ASCII.
    EXPECT_EQ(TextToShortCut(C.Text), C.SC) << std::string(C.Text, C.Text + wcslen(C.Text));
  }
  // Parsing ignores letter case. An empty text, a modifier with no key, or an unknown modifier
  // name each give 0, meaning no shortcut.
  EXPECT_EQ(TextToShortCut(L"ctrl+s"), ShortCut('S', ssCtrl));
  EXPECT_EQ(TextToShortCut(L""), 0);
  EXPECT_EQ(TextToShortCut(L"Ctrl+"), 0);
  EXPECT_EQ(TextToShortCut(L"Hyper+Q"), 0);
}

TEST_F(ActionsTest, ShortcutRunsTheActionUnlessDisabledOrSuspended) {
  auto F = MakeForm(300, 100, L"Shortcuts");
  auto* E = new TEdit(F.get());
  E->SetParent(F.get());
  E->SetBounds(10, 10, 200, 24);
  auto* AL = new TActionList(F.get());
  int Saves = 0;
  TAction* Save = AL->AddAction(
      L"&Save", [&](TObject*) { ++Saves; }, TextToShortCut(L"Ctrl+S"));
  int Finds = 0;
  TAction* Find = AL->AddAction(
      L"Find", [&](TObject*) { ++Finds; }, TextToShortCut(L"F3"));
  // A secondary shortcut runs the same action as the primary one, so F3 and Ctrl+F each add one to
  // Finds, giving 2.
  Find->SecondaryShortCuts.push_back(TextToShortCut(L"Ctrl+F"));
  bool FindEnabled = true;
  // OnUpdate copies FindEnabled into the action only when updates run, so the Pump after
  // FindEnabled changes is what disables the action before F3 is pressed again.
  Find->OnUpdate = [&](TObject* A) { static_cast<TAction*>(A)->SetEnabled(FindEnabled); };
  ASSERT_TRUE(ShowAndWait(*F));
  E->SetFocus();
  Pump();
  PressKey('S', ssCtrl);
  PressKey(VK_F3);
  PressKey('F', ssCtrl);
  EXPECT_EQ(Saves, 1);
  EXPECT_EQ(Finds, 2);
  EXPECT_EQ(E->Text(), L"");  // the keys were taken by the actions
  // A disabled action lets the key through to the control.
  FindEnabled = false;
  Pump();
  EXPECT_FALSE(Find->Enabled());
  PressKey(VK_F3);
  EXPECT_EQ(Finds, 2);
  // A suspended list runs nothing.
  AL->SetState(asSuspended);
  PressKey('S', ssCtrl);
  EXPECT_EQ(Saves, 1);
  AL->SetState(asNormal);
  PressKey('S', ssCtrl);
  EXPECT_EQ(Saves, 2);
  (void)Save;
}

// AutoCheck actions sharing GroupIndex 1 act as a radio set; an action with no group index set
// toggles on its own.
TEST_F(ActionsTest, CheckedGroupKeepsOneCheckedAndAutoCheckToggles) {
  auto F = MakeForm(200, 100, L"Groups");
  auto* AL = new TActionList(F.get());
  std::vector<TAction*> View;
  for (const wchar_t* C : {L"Report", L"List", L"Icons"}) {
    TAction* A = AL->AddAction(C, [](TObject*) {});
    A->SetGroupIndex(1);
    A->AutoCheck = true;
    View.push_back(A);
  }
  TAction* Hidden = AL->AddAction(L"Show hidden", [](TObject*) {});
  Hidden->AutoCheck = true;
  // Renders the group's state as one character per action, X for checked and . for not; after
  // Icons runs it reads "..X".
  auto Checked = [&] {
    std::wstring S;
    for (TAction* A : View) S += A->Checked() ? L'X' : L'.';
    return S;
  };
  View[0]->SetChecked(true);
  EXPECT_EQ(Checked(), L"X..");
  // Running an AutoCheck action of the group checks it and unchecks the others, so "X.." becomes
  // "..X".
  View[2]->Execute();
  EXPECT_EQ(Checked(), L"..X");
  View[2]->Execute();  // running the checked one of a group keeps it checked
  EXPECT_EQ(Checked(), L"..X");
  // Checking by code enforces the group too, not only Execute.
  View[1]->SetChecked(true);
  EXPECT_EQ(Checked(), L".X.");
  // Hidden has no group index set, so each Execute flips it and leaves the view group alone.
  Hidden->Execute();
  EXPECT_TRUE(Hidden->Checked());
  Hidden->Execute();
  EXPECT_FALSE(Hidden->Checked());
  EXPECT_EQ(Checked(), L".X.");  // not in the group
}

TEST_F(ActionsTest, OnUpdateRunsAtIdleForVisibleFormsOnlyAndLinkedClientsFollow) {
  auto F = MakeForm(300, 150, L"Update");
  auto* AL = new TActionList(F.get());
  int Runs = 0;
  TAction* Del = AL->AddAction(L"Delete", [&](TObject*) { ++Runs; });
  int Updates = 0;
  bool CanDelete = false;
  Del->OnUpdate = [&](TObject* A) {
    ++Updates;
    static_cast<TAction*>(A)->SetEnabled(CanDelete);
    static_cast<TAction*>(A)->SetCaption(CanDelete ? L"Delete 3 items" : L"Delete");
  };
  auto* B = new TButton(F.get());
  B->SetParent(F.get());
  B->SetBounds(10, 10, 150, 28);
  B->SetAction(Del);
  auto* M = new TMainMenu(F.get());
  TMenuItem* File = M->Items()->AddItem(L"&File");
  // The item gets an empty caption here; it takes its caption from the linked action.
  TMenuItem* Item = File->AddItem(L"");
  Item->SetAction(Del);
  F->SetMenu(M);
  // Actions without a handler are disabled at update time.
  TAction* NoHandler = AL->AddAction(L"Nothing");

  // DoIdle runs the idle updates directly; the form is still hidden, so no OnUpdate runs and
  // Updates stays 0.
  Application.DoIdle();
  EXPECT_EQ(Updates, 0) << "the form is hidden";
  ASSERT_TRUE(ShowAndWait(*F));
  EXPECT_GT(Updates, 0);
  EXPECT_FALSE(Del->Enabled());
  EXPECT_FALSE(B->Enabled());
  // Checks the native window as well as the property, since a linked client must pass Enabled on
  // to its handle.
  EXPECT_FALSE(IsWindowEnabled(B->Handle()));
  EXPECT_FALSE(Item->Enabled());
  EXPECT_FALSE(NoHandler->Enabled());
  CanDelete = true;
  Pump();
  EXPECT_TRUE(B->Enabled());
  EXPECT_EQ(B->Caption(), L"Delete 3 items");
  EXPECT_EQ(Item->Caption(), L"Delete 3 items");
  // The menu shows it too.
  wchar_t Buf[64] = L"";
  // Position 0 of the File submenu is the linked item, and its native text follows the caption set
  // during the idle update.
  GetMenuStringW(File->SubMenuHandle(), 0, Buf, 64, MF_BYPOSITION);
  EXPECT_STREQ(Buf, L"Delete 3 items");
  Click(B);
  EXPECT_EQ(Runs, 1);
  // The menu command reaches the action.
  SendMessageW(F->Handle(), WM_COMMAND, MAKEWPARAM(Item->Command(), 0), 0);
  EXPECT_EQ(Runs, 2);
}

TEST_F(ActionsTest, MenuItemsRadioGroupsAndShortcutsOfTheMainMenu) {
  auto F = MakeForm(300, 120, L"Menus");
  auto* M = new TMainMenu(F.get());
  TMenuItem* View = M->Items()->AddItem(L"&View");
  std::vector<TMenuItem*> Modes;
  int Clicked = -1;
  for (int i = 0; i < 3; ++i) {
    // Captures i by value, so each handler records its own index; capturing it by reference would
    // make all three see 3.
    TMenuItem* I = View->AddItem(
        L"Mode " + std::to_wstring(i), [&, i](TObject*) { Clicked = i; }, ShortCut(static_cast<WORD>('1' + i), ssCtrl));
    I->SetRadioItem(true);
    I->SetGroupIndex(5);
    I->AutoCheck = true;
    Modes.push_back(I);
  }
  View->AddSeparator();
  TMenuItem* Off = View->AddItem(
      L"Disabled", [&](TObject*) { Clicked = 99; }, ShortCut('D', ssCtrl));
  Off->SetEnabled(false);
  F->SetMenu(M);
  ASSERT_TRUE(ShowAndWait(*F));
  EXPECT_NE(GetMenu(F->Handle()), nullptr);
  // Ctrl+3 runs Modes[2]; because it is AutoCheck in radio group 5, it becomes checked and its
  // siblings are cleared.
  PressKey('3', ssCtrl);
  EXPECT_EQ(Clicked, 2);
  EXPECT_TRUE(Modes[2]->Checked());
  PressKey('1', ssCtrl);
  EXPECT_EQ(Clicked, 0);
  EXPECT_TRUE(Modes[0]->Checked());
  EXPECT_FALSE(Modes[2]->Checked());
  // The menu handle shows the state and the shortcut text.
  MENUITEMINFOW MI{};
  MI.cbSize = sizeof MI;
  MI.fMask = MIIM_STATE | MIIM_FTYPE;
  // Position 0 is Modes[0], checked after Ctrl+1; radio items carry MFT_RADIOCHECK in the native
  // menu.
  GetMenuItemInfoW(View->SubMenuHandle(), 0, TRUE, &MI);
  EXPECT_TRUE(MI.fState & MFS_CHECKED);
  EXPECT_TRUE(MI.fType & MFT_RADIOCHECK);
  wchar_t Buf[64] = L"";
  GetMenuStringW(View->SubMenuHandle(), 1, Buf, 64, MF_BYPOSITION);
  // The native item text is the caption, a tab, then the shortcut text.
  EXPECT_STREQ(Buf, L"Mode 1\tCtrl+2");
  PressKey('D', ssCtrl);
  EXPECT_EQ(Clicked, 0) << "a disabled item does not run";
  // Items can be removed; their commands are gone with them.
  UINT Cmd = Modes[1]->Command();
  delete Modes[1];
  EXPECT_EQ(TMenuItem::FindByCommand(static_cast<WORD>(Cmd)), nullptr);
  // View held three modes, a separator and Disabled, five entries in all; removing one leaves 4.
  EXPECT_EQ(GetMenuItemCount(View->SubMenuHandle()), 4);
}

TEST_F(ActionsTest, RightClickShowsThePopupMenuOfTheControlOrItsParent) {
  auto F = MakeForm(300, 150, L"Popup");
  auto* Pop = new TPopupMenu(F.get());
  int Opened = 0;
  Pop->OnPopup = [&](TObject*) { ++Opened; };
  int Copied = 0;
  TMenuItem* Copy = Pop->Items()->AddItem(L"&Copy", [&](TObject*) { ++Copied; });
  Pop->Items()->AddItem(L"Paste");
  auto* E = new TEdit(F.get());
  E->SetParent(F.get());
  E->SetBounds(10, 10, 150, 24);
  E->SetPopupMenu(Pop);
  auto* L = new TLabel(F.get());
  L->SetParent(F.get());
  L->SetBounds(10, 60, 150, 20);
  L->SetCaption(L"no menu of its own");
  F->SetPopupMenu(Pop);
  std::vector<POINT> Where;
  std::vector<int> Items;
  // Replaces the modal menu loop so the test needs no user: the hook records the position and item
  // count and returns Copy's command as the user's choice.
  TPopupMenu::TrackHook = [&](HMENU M, int X, int Y) -> UINT {
    Where.push_back(POINT{X, Y});
    Items.push_back(GetMenuItemCount(M));
    return Copy->Command();  // the user picks "Copy"
  };
  ASSERT_TRUE(ShowAndWait(*F));
  Click(E, mbRight);
  EXPECT_EQ(Opened, 1);
  EXPECT_EQ(Copied, 1);
  EXPECT_EQ(Pop->PopupComponent(), E);
  ASSERT_EQ(Where.size(), 1u);
  POINT P = ScreenPoint(E);
  EXPECT_NEAR(Where[0].x, P.x, 1);
  EXPECT_NEAR(Where[0].y, P.y, 1);
  // The popup holds Copy and Paste, so its native menu has 2 items.
  EXPECT_EQ(Items[0], 2);
  // The label has none: its parent's (the form's) shows.
  Click(L, mbRight);
  EXPECT_EQ(Opened, 2);
  // PopupComponent names the control whose menu was shown, here the form, because the label has no
  // popup menu of its own.
  EXPECT_EQ(Pop->PopupComponent(), F.get());
  // OnContextPopup can take over.
  E->OnContextPopup = [](TObject*, POINT, bool& Handled) { Handled = true; };
  Click(E, mbRight);
  EXPECT_EQ(Opened, 2);
  // The menu's own shortcut works from the control.
  Copy->SetShortCut(TextToShortCut(L"Ctrl+Shift+C"));
  E->SetFocus();
  Pump();
  PressKey('C', ssCtrl | ssShift);
  // Copied is now 3: one from the edit's right click, one from the label's (the hook picked Copy
  // both times), and one from this shortcut.
  EXPECT_EQ(Copied, 3);
}

TEST_F(ActionsTest, DeletingAnActionUnlinksItsClients) {
  auto F = MakeForm(200, 100, L"Unlink");
  auto* AL = new TActionList(F.get());
  TAction* A = AL->AddAction(L"Go", [](TObject*) {});
  auto* B = new TButton(F.get());
  B->SetParent(F.get());
  B->SetAction(A);
  auto* Pop = new TPopupMenu(F.get());
  TMenuItem* I = Pop->Items()->AddItem(L"");
  I->SetAction(A);
  EXPECT_EQ(I->Caption(), L"Go");
  // Deleting the action clears Action() on every client and removes the action from its list.
  delete A;
  EXPECT_EQ(B->Action(), nullptr);
  EXPECT_EQ(I->Action(), nullptr);
  EXPECT_EQ(AL->ActionCount(), 0);
  B->Click();  // nothing to run, nothing breaks
  // A popup menu deleted while a control refers to it.
  B->SetPopupMenu(Pop);
  // Deleting a popup menu clears PopupMenu() on the controls that refer to it.
  delete Pop;
  EXPECT_EQ(B->PopupMenu(), nullptr);
}

TEST_F(ActionsTest, MenuItemsShowTheImagesOfTheMenusImageList) {
  auto F = MakeForm(200, 100, L"Menu images");
  auto* IL = new TImageList(F.get());
  TBitmap Green(16, 16, pf32bit);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) static_cast<uint32_t*>(Green.ScanLine(y))[x] = 0xFF00C000;
  IL->Add(Green);
  auto* Pop = new TPopupMenu(F.get());
  TMenuItem* WithImage = Pop->Items()->AddItem(L"Refresh");
  WithImage->SetImageIndex(0);
  TMenuItem* Without = Pop->Items()->AddItem(L"Plain");
  TMenuItem* Beyond = Pop->Items()->AddItem(L"Out of range");
  Beyond->SetImageIndex(7);
  Pop->SetImages(IL);
  std::vector<bool> HasBitmap;
  // Records whether each item has a native bitmap, then returns 0 so that nothing is chosen and no
  // handler runs.
  TPopupMenu::TrackHook = [&](HMENU M, int, int) -> UINT {
    for (int i = 0; i < GetMenuItemCount(M); ++i) {
      MENUITEMINFOW MI{};
      MI.cbSize = sizeof MI;
      MI.fMask = MIIM_BITMAP;
      GetMenuItemInfoW(M, static_cast<UINT>(i), TRUE, &MI);
      HasBitmap.push_back(MI.hbmpItem != nullptr);
    }
    return 0;
  };
  int GdiBefore = GdiObjectsAlive();
  Pop->Popup(10, 10);
  Pop->Popup(10, 10);  // rebuilt: the bitmaps of the first showing are freed
  // There are two showings of three items each. Only Refresh, at index 0, gets a bitmap: Plain has
  // no image index, and Beyond's index 7 is past the single image.
  EXPECT_EQ(HasBitmap, (std::vector<bool>{true, false, false, true, false, false}));
  // One bitmap more than before means only the latest showing's bitmap is still alive.
  EXPECT_EQ(GdiObjectsAlive(), GdiBefore + 1);
  (void)Without;
  delete IL;  // the menu forgets a freed image list
  // The third showing appends entries 6 to 8, so HasBitmap[6] is Refresh's entry, which is now
  // without a bitmap.
  Pop->Popup(10, 10);
  EXPECT_EQ(HasBitmap.back(), false);
  EXPECT_EQ(HasBitmap[6], false);
}
