// Docks, toolbars, menus, tab sets and skins, driven with real mouse input under the test display.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/rtl/IniFiles.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/LangProps.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "ToolbarTestBase.h"

using namespace qzui_test;

namespace {

// Adds to the shared fixture only a helper that reads menu-line state. The base fixture starts
// every test on the Default skin and, after it, clears the popup track hook and the skin again, so
// no test here leaks a hook or a skin into the next.
class ToolbarsTest : public ToolbarTestBase {
 protected:
  // The state flags of the menu line of an item in the menu the hook was given.
  static UINT MenuState(HMENU Menu, const TTBCustomItem* Item) {
    // The item's command id is how its line is found in the HMENU the hook receives. Zero means no
    // command, and the all-bits-set result then reads as both disabled and checked to the MFS_
    // tests below.
    UINT Cmd = SpMenuItemCommand(Item);
    if (!Cmd) return 0xFFFFFFFF;
    MENUITEMINFOW MI{};
    MI.cbSize = sizeof MI;
    MI.fMask = MIIM_STATE;
    // FALSE makes the second argument a command id rather than a position, so the line is found
    // wherever it sits in the menu.
    GetMenuItemInfoW(Menu, Cmd, FALSE, &MI);
    return MI.fState;
  }
};

}  // namespace

TEST_F(ToolbarsTest, ActionStateShowsOnToolbarButtonAndMenuLineAlike) {
  auto F = MakeForm(360, 200, L"Actions");
  auto* AL = new TActionList(F.get());
  int Runs = 0;
  // One action carries the caption, the execute handler and the F5 shortcut. Both the button and
  // the menu line below take all three from it.
  TAction* Act = AL->AddAction(
      L"&Refresh", [&](TObject*) { ++Runs; }, TextToShortCut(L"F5"));
  bool Enable = true, Check = false;
  // The update handler reads Enable and Check by reference, so a test changes them and pumps; the
  // idle update then pushes the new state onto every item linked to the action.
  Act->OnUpdate = [&](TObject* A) {
    static_cast<TAction*>(A)->SetEnabled(Enable);
    static_cast<TAction*>(A)->SetChecked(Check);
  };
  auto* Dock = new TSpTBXDock(F.get());
  Dock->SetParent(F.get());
  auto* Bar = new TSpTBXToolbar(F.get());
  Bar->SetParent(Dock);
  Bar->SetShowCaptions(true);
  auto* Button = new TSpTBXItem(F.get());
  Button->SetAction(Act);
  Bar->Items()->Add(Button);
  auto* Popup = new TSpTBXPopupMenu(F.get());
  auto* Line = new TSpTBXItem(F.get());
  Line->SetAction(Act);
  Popup->Items()->Add(Line);
  ASSERT_TRUE(ShowAndWait(*F));

  EXPECT_EQ(Button->Caption(), L"&Refresh");
  // Only the menu line shows the shortcut, after a tab; the toolbar button keeps the bare caption
  // checked just above.
  EXPECT_EQ(SpMenuItemText(Line), L"&Refresh\tF5");
  RECT R = Bar->ItemRect(Button);
  ASSERT_FALSE(IsRectEmpty(&R));
  // ItemRect is in the toolbar's client coordinates, which is what Click takes; the centre keeps
  // the press clear of the button's edge.
  Click(Bar, mbLeft, (R.left + R.right) / 2, (R.top + R.bottom) / 2);
  // Waits until the click has gone through the message queue, with a 2000 ms bound, before
  // counting runs.
  PumpUntil([&] { return Runs == 1; }, 2000);
  EXPECT_EQ(Runs, 1);

  // The three states, as the idle update sets them, on both faces of the command.
  struct Case {
    bool Enable, Check;
  } Cases[] = {{true, true}, {false, false}, {false, true}, {true, false}};
  for (const Case& C : Cases) {
    Enable = C.Enable;
    Check = C.Check;
    // Lets the idle update run so OnUpdate applies the new flags before anything is checked.
    Pump();
    EXPECT_EQ(Button->Enabled(), C.Enable);
    EXPECT_EQ(Button->Checked(), C.Check);
    UINT State = 0;
    // The hook stands in for interactive tracking. It records the state of the action's line and
    // returns 0, so no command is chosen and the action does not run.
    TSpTBXPopupMenu::TrackHook = [&](HMENU M, POINT) {
      State = MenuState(M, Line);
      return 0u;
    };
    Popup->Popup(100, 100);
    // The streamed flags name the failing case in the test output.
    EXPECT_EQ((State & MFS_DISABLED) != 0, !C.Enable) << C.Enable << C.Check;
    EXPECT_EQ((State & MFS_CHECKED) != 0, C.Check) << C.Enable << C.Check;
  }
  // A disabled button does nothing when clicked; choosing the menu line runs the action.
  Enable = false;
  Pump();
  // R from before is still right, because nothing has changed the toolbar's layout since.
  Click(Bar, mbLeft, (R.left + R.right) / 2, (R.top + R.bottom) / 2);
  // Gives a wrongly delivered click time to run the action; the count must stay at 1.
  Pump(50);
  EXPECT_EQ(Runs, 1);
  Enable = true;
  Pump();
  // This time the hook chooses the action's line, so PopupEx returns that item and the action
  // runs, taking Runs from 1 to 2.
  TSpTBXPopupMenu::TrackHook = [&](HMENU, POINT) { return SpMenuItemCommand(Line); };
  EXPECT_EQ(Popup->PopupEx(100, 100, nullptr), Line);
  EXPECT_EQ(Runs, 2);
}

TEST_F(ToolbarsTest, SubmenusFillWhenOpenedAndRadioGroupsStayExclusive) {
  auto F = MakeForm(300, 120, L"Sub-menus");
  auto* Dock = new TSpTBXDock(F.get());
  Dock->SetParent(F.get());
  auto* Bar = new TSpTBXToolbar(F.get());
  Bar->SetParent(Dock);
  Bar->SetMenuBar(true);
  auto* View = new TSpTBXSubmenuItem(F.get());
  View->SetCaption(L"&View");
  Bar->Items()->Add(View);
  std::vector<TSpTBXItem*> Modes;
  // The menu is filled the first time it opens. The Count guard stops a second opening from adding
  // another three lines.
  View->OnPopup = [&](TTBCustomItem* Sender, bool) {
    if (Sender->Count()) return;
    for (const wchar_t* Name : {L"Details", L"Icons", L"List"}) {
      auto* It = new TSpTBXItem(F.get());
      It->SetCaption(Name);
      // The same group index, radio style and AutoCheck make a chosen line checked and the others
      // in group 1 unchecked.
      It->SetGroupIndex(1);
      It->SetRadioItem(true);
      It->AutoCheck = true;
      Sender->Add(It);
      Modes.push_back(It);
    }
  };
  ASSERT_TRUE(ShowAndWait(*F));
  int Opened = 0;
  // The first opening chooses "Icons" (Modes[1]) and any later one chooses "List" (Modes[2]).
  // Modes is filled by OnPopup before tracking starts, so the index is valid.
  TSpTBXPopupMenu::TrackHook = [&](HMENU M, POINT) {
    ++Opened;
    EXPECT_EQ(GetMenuItemCount(M), 3);
    return SpMenuItemCommand(Modes[Opened == 1 ? 1 : 2]);
  };
  // A press on the menu-bar item opens its menu.
  RECT R = Bar->ItemRect(View);
  // A press on a menu-bar item opens its submenu, which runs OnPopup and then the hook.
  Click(Bar, mbLeft, (R.left + R.right) / 2, (R.top + R.bottom) / 2);
  PumpUntil([&] { return Opened == 1; }, 2000);
  ASSERT_EQ(Modes.size(), 3u);
  EXPECT_TRUE(Modes[1]->Checked());
  // Opens the submenu by code. The checks follow at once, so the choice has already been applied
  // when this returns.
  Bar->PopupSubmenu(View);
  // Choosing "List" unchecked "Icons": the group stays exclusive.
  EXPECT_FALSE(Modes[1]->Checked());
  EXPECT_TRUE(Modes[2]->Checked());
  EXPECT_EQ(Modes.size(), 3u);  // filled once
}

TEST_F(ToolbarsTest, ItemsThatDoNotFitGoBehindTheChevron) {
  auto F = MakeForm(400, 100, L"Chevron");
  auto* Dock = new TSpTBXDock(F.get());
  Dock->SetParent(F.get());
  auto* Bar = new TSpTBXToolbar(F.get());
  Bar->SetParent(Dock);
  Bar->SetShowCaptions(true);
  std::vector<TSpTBXItem*> Items;
  for (int I = 0; I < 12; ++I) {
    auto* It = new TSpTBXItem(F.get());
    It->SetCaption(L"Command " + std::to_wstring(I));
    Bar->Items()->Add(It);
    Items.push_back(It);
  }
  auto* Edit = new TSpTBXEditItem(F.get());
  // Inserted at index 1, ahead of the captioned items, so the edit item stays on the visible side
  // (First > 1 is asserted below).
  Bar->Items()->Insert(1, Edit);
  ASSERT_TRUE(ShowAndWait(*F));
  ASSERT_TRUE(Bar->ChevronShown());
  // Index of the first item moved behind the chevron; every item from here to the end is hidden.
  int First = Bar->FirstHiddenIndex();
  ASSERT_GT(First, 1);
  EXPECT_TRUE(Edit->Edit()->Visible());
  // The toolbar is kept inside the dock rather than running past its right edge.
  EXPECT_LE(Bar->Left() + Bar->Width(), Dock->Width());
  int Listed = -1;
  // Records how many lines the chevron menu lists and chooses the last command from it.
  TSpTBXPopupMenu::TrackHook = [&](HMENU M, POINT) {
    Listed = GetMenuItemCount(M);
    return SpMenuItemCommand(Items.back());
  };
  int LastRuns = 0;
  Items.back()->OnClick = [&](TObject*) { ++LastRuns; };
  RECT Ch = Bar->ChevronRect();
  Click(Bar, mbLeft, (Ch.left + Ch.right) / 2, (Ch.top + Ch.bottom) / 2);
  PumpUntil([&] { return LastRuns == 1; }, 2000);
  // The chevron menu lists exactly the hidden items. For example, with 13 items and First = 6 it
  // must show 7 lines.
  EXPECT_EQ(Listed, Bar->Items()->Count() - First);
  EXPECT_EQ(LastRuns, 1);
  // A wider window shows everything again.
  F->SetClientSize(1200, 100);
  Pump();
  EXPECT_FALSE(Bar->ChevronShown());
}

TEST_F(ToolbarsTest, ToolbarPositionsSurviveSaveAndRestore) {
  TScratchDir Dir;
  std::wstring Ini = Dir.File(L"QZToolBars.ini");
  // Builds the same docks and toolbars with the same names for each form, because the ini sections
  // are found by component name ("tbB", "dckLeft" below).
  auto Build = [](TForm* F, TSpTBXDock*& Top, TSpTBXDock*& Bottom, TSpTBXDock*& Left, TSpTBXToolbar*& A,
                  TSpTBXToolbar*& B, TSpTBXToolbar*& C) {
    Top = new TSpTBXDock(F);
    Top->SetName(L"dckTop");
    Top->SetParent(F);
    Bottom = new TSpTBXDock(F);
    Bottom->SetName(L"dckBottom");
    Bottom->SetParent(F);
    Bottom->SetPosition(dpBottom);
    Left = new TSpTBXDock(F);
    Left->SetName(L"dckLeft");
    Left->SetParent(F);
    Left->SetPosition(dpLeft);
    // The left dock takes only toolbar A, as the main window's pane docks take only their pane's.
    Left->OnRequestDock = [](TObject*, TSpTBXToolbar* Bar, bool& Accept) { Accept = Bar->Name() == L"tbA"; };
    TSpTBXToolbar** Bars[] = {&A, &B, &C};
    const wchar_t* Names[] = {L"tbA", L"tbB", L"tbC"};
    // The three bars start in the top dock at positions 0, 200 and 400, each with three captioned
    // items.
    for (int I = 0; I < 3; ++I) {
      *Bars[I] = new TSpTBXToolbar(F);
      (*Bars[I])->SetName(Names[I]);
      (*Bars[I])->SetParent(Top);
      (*Bars[I])->SetDockPos(I * 200);
      for (int J = 0; J < 3; ++J) {
        auto* It = new TSpTBXItem(F);
        It->SetCaption(std::wstring(Names[I]) + L"." + std::to_wstring(J));
        (*Bars[I])->Items()->Add(It);
      }
      (*Bars[I])->SetShowCaptions(true);
    }
  };
  {
    auto F = MakeForm(640, 400, L"Docks");
    TSpTBXDock *Top, *Bottom, *Left;
    TSpTBXToolbar *A, *B, *C;
    Build(F.get(), Top, Bottom, Left, A, B, C);
    ASSERT_TRUE(ShowAndWait(*F));
    // The user drags toolbar B by its grip into the bottom dock.
    POINT Grip = ScreenPoint(B, 4, B->Height() / 2);
    POINT Target = ScreenPoint(Bottom, 100, 2);
    // Keeps the x inside the bottom dock and moves the y to 3 pixels above the form's client
    // bottom, where that dock lies.
    Target.y = ScreenPoint(F.get(), 0, F->ClientHeight() - 3).y;
    // The drag is sent in 12 mouse steps.
    Drag(Grip, Target, 12);
    PumpUntil([&] { return B->CurrentDock() == Bottom; }, 2000);
    ASSERT_EQ(B->CurrentDock(), Bottom);
    EXPECT_GT(Bottom->Height(), 0);
    // The bottom dock now has height and sits flush with the bottom of the client area.
    EXPECT_EQ(Bottom->Top() + Bottom->Height(), F->ClientHeight());
    // A is placed in the left dock by code, C on a second row and then hidden.
    A->DockTo(Left, 0, 10);
    C->SetDockRow(1);
    C->SetDockPos(40);
    C->SetVisible(false);
    Pump();
    EXPECT_GT(Left->Width(), 0);
    // An empty prefix means the sections are named by the toolbars alone.
    SpTBIniSavePositions(F.get(), Ini, L"");
  }
  {
    auto F = MakeForm(640, 400, L"Docks again");
    TSpTBXDock *Top, *Bottom, *Left;
    TSpTBXToolbar *A, *B, *C;
    Build(F.get(), Top, Bottom, Left, A, B, C);
    ASSERT_TRUE(ShowAndWait(*F));
    // The saved layout is applied to a freshly built form whose bars all start in the top dock.
    SpTBIniLoadPositions(F.get(), Ini, L"");
    Pump();
    EXPECT_EQ(A->CurrentDock(), Left);
    EXPECT_EQ(A->DockPos(), 10);
    EXPECT_EQ(B->CurrentDock(), Bottom);
    EXPECT_EQ(C->CurrentDock(), Top);
    EXPECT_EQ(C->DockRow(), 1);
    EXPECT_EQ(C->DockPos(), 40);
    EXPECT_FALSE(C->Visible());
    EXPECT_TRUE(A->Visible());
    // Top holds only the hidden C: no room taken.
    EXPECT_EQ(Top->Height(), 0);
  }
  {
    // A file naming a dock that refuses the toolbar, or no dock at all, leaves it where it is;
    // a missing file changes nothing.
    auto F = MakeForm(640, 400, L"Docks refused");
    TSpTBXDock *Top, *Bottom, *Left;
    TSpTBXToolbar *A, *B, *C;
    Build(F.get(), Top, Bottom, Left, A, B, C);
    {
      // Rewrites entries in the file from the first save, so tbA's entry still names dckLeft.
      TMemIniFile W(Ini);
      W.WriteString(L"tbB", L"Dock", L"dckLeft");
      W.WriteString(L"tbC", L"Dock", L"dckNowhere");
      W.WriteBool(L"tbC", L"Visible", true);
      W.UpdateFile();
    }
    // Loading is done before the form is shown.
    SpTBIniLoadPositions(F.get(), Ini, L"");
    // The Left dock's OnRequestDock only accepts tbA, so tbB stays in the top dock.
    EXPECT_EQ(B->CurrentDock(), Top);
    // No dock has the name "dckNowhere", so C stays put.
    EXPECT_EQ(C->CurrentDock(), Top);
    // A moves to Left from the first save's entry, which proves that the loader did run.
    EXPECT_EQ(A->CurrentDock(), Left);
    // A missing file moves nothing: A stays in the left dock.
    SpTBIniLoadPositions(F.get(), Dir.File(L"missing.ini"), L"");
    EXPECT_EQ(A->CurrentDock(), Left);
  }
}

TEST_F(ToolbarsTest, TabSetReordersAndClosesTabsWithTheMouse) {
  auto F = MakeForm(500, 120, L"Tabs");
  auto* Tabs = new TSpTBXTabSet(F.get());
  Tabs->SetParent(F.get());
  Tabs->SetAlign(alBottom);
  Tabs->SetHeight(26);
  Tabs->SetTabPosition(ttpBottom);
  // tcbAll puts a close button on every tab, not only on the active one.
  Tabs->SetTabCloseButton(tcbAll);
  for (const wchar_t* C : {L"Alpha", L"Beta", L"Gamma", L"Delta"}) Tabs->Add(C)->SetFontBold(true);
  std::vector<int> Changes;
  Tabs->OnActiveTabChange = [&](TObject*, int I) { Changes.push_back(I); };
  std::vector<std::pair<int, int>> Moves;
  Tabs->OnTabMoved = [&](TObject*, int From, int To) { Moves.emplace_back(From, To); };
  ASSERT_TRUE(ShowAndWait(*F));
  // A point just past the middle of a tab (the close button is further right).
  auto Centre = [&](int I) {
    RECT R = Tabs->TabRect(I);
    return ScreenPoint(Tabs, (R.left + R.right) / 2 + 4, (R.top + R.bottom) / 2);
  };
  // A click activates; the context-menu position finds the tab under it.
  Click(Tabs, mbLeft, Tabs->TabRect(1).left + 8, 12);
  PumpUntil([&] { return Tabs->ActiveTabIndex() == 1; }, 2000);
  EXPECT_EQ(Changes, std::vector<int>{1});
  // GetTabAtPos takes client coordinates. A point past the last tab, at the right end of the
  // strip, gives -1.
  EXPECT_EQ(Tabs->GetTabAtPos(Tabs->TabRect(2).left + 3, 12), 2);
  EXPECT_EQ(Tabs->GetTabAtPos(Tabs->Width() - 2, 12), -1);

  // Dragging "Alpha" past "Gamma" moves it there; the active tab follows its item.
  TSpTBXTabItem* Beta = Tabs->Tabs(1);
  // After the drag the order is Beta, Gamma, Alpha, Delta.
  Drag(Centre(0), Centre(2), 10);
  Pump();
  EXPECT_EQ(Tabs->Tabs(2)->Caption(), L"Alpha");
  EXPECT_EQ(Tabs->Tabs(0)->Caption(), L"Beta");
  EXPECT_FALSE(Moves.empty());
  EXPECT_EQ(Tabs->Tabs(Tabs->ActiveTabIndex()), Tabs->Tabs(2));  // the dragged tab became active

  // The close button: without a handler the tab goes; with one, the handler decides.
  ASSERT_EQ(Tabs->Count(), 4);
  // Index 3 is now "Delta", so closing it leaves Beta at index 0 and Alpha still active at index
  // 2.
  RECT B = Tabs->CloseButtonRect(3);
  ASSERT_FALSE(IsRectEmpty(&B));
  Click(Tabs, mbLeft, (B.left + B.right) / 2, (B.top + B.bottom) / 2);
  PumpUntil([&] { return Tabs->Count() == 3; }, 2000);
  EXPECT_EQ(Tabs->Count(), 3);
  EXPECT_EQ(Tabs->IndexOf(Beta), 0);
  // Closing another tab left "Alpha" active; closing "Alpha" itself activates the tab chosen
  // before it ("Beta"), not its neighbour "Gamma".
  ASSERT_EQ(Tabs->Tabs(Tabs->ActiveTabIndex())->Caption(), L"Alpha");
  // Beta was chosen by the click earlier, so closing Alpha goes back to Beta rather than to Gamma,
  // its neighbour.
  B = Tabs->CloseButtonRect(Tabs->ActiveTabIndex());
  Click(Tabs, mbLeft, (B.left + B.right) / 2, (B.top + B.bottom) / 2);
  PumpUntil([&] { return Tabs->Count() == 2; }, 2000);
  ASSERT_EQ(Tabs->Count(), 2);
  EXPECT_EQ(Tabs->ActiveTabIndex(), Tabs->IndexOf(Beta));
  TSpTBXTabItem* Asked = nullptr;
  // With a handler set, the click only reports the tab, and the tab stays.
  Tabs->OnTabCloseButtonClick = [&](TObject*, TSpTBXTabItem* T) { Asked = T; };
  B = Tabs->CloseButtonRect(0);
  // Index 0 is "Beta", which the handler must receive.
  Click(Tabs, mbLeft, (B.left + B.right) / 2, (B.top + B.bottom) / 2);
  PumpUntil([&] { return Asked != nullptr; }, 2000);
  EXPECT_EQ(Asked, Beta);
  EXPECT_EQ(Tabs->Count(), 2);
}

// Tabs never chosen: closing the active one activates the first.
TEST_F(ToolbarsTest, ClosingTheActiveTabOfTabsNeverChosenActivatesTheFirst) {
  auto F = MakeForm(400, 60, L"Tabs");
  auto* Tabs = new TSpTBXTabSet(F.get());
  Tabs->SetParent(F.get());
  Tabs->SetAlign(alTop);
  Tabs->SetTabCloseButton(tcbActive);
  for (const wchar_t* C : {L"One", L"Two", L"Three"}) Tabs->Add(C);
  ASSERT_TRUE(ShowAndWait(*F));
  // Made active by code, not by a click, which is the "never chosen" case.
  Tabs->SetActiveTabIndex(2);
  RECT B = Tabs->CloseButtonRect(2);
  ASSERT_FALSE(IsRectEmpty(&B));
  Click(Tabs, mbLeft, (B.left + B.right) / 2, (B.top + B.bottom) / 2);
  PumpUntil([&] { return Tabs->Count() == 2; }, 2000);
  ASSERT_EQ(Tabs->Count(), 2);
  EXPECT_EQ(Tabs->ActiveTabIndex(), 0);
}

TEST_F(ToolbarsTest, TabSetDeleteKeepsTheActiveItemAndAutoFitShrinks) {
  auto F = MakeForm(420, 60, L"Tabs fit");
  auto* Tabs = new TSpTBXTabSet(F.get());
  Tabs->SetParent(F.get());
  Tabs->SetAlign(alTop);
  for (int I = 0; I < 8; ++I) Tabs->Add(L"A rather long folder name " + std::to_wstring(I));
  Tabs->SetActiveTabIndex(5);
  ASSERT_TRUE(ShowAndWait(*F));
  EXPECT_TRUE(Tabs->ChevronShown());
  // Auto-fit shrinks the tabs so that all eight fit, and the chevron goes away.
  Tabs->SetTabAutoFit(true);
  EXPECT_FALSE(Tabs->ChevronShown());
  for (int I = 0; I < Tabs->Count(); ++I) {
    RECT R = Tabs->TabRect(I);
    // Every tab has a visible rectangle; the index names the failing tab.
    EXPECT_FALSE(IsRectEmpty(&R)) << I;
  }
  TSpTBXTabItem* Active = Tabs->Tabs(5);
  // The active index shifts from 5 to 4, but the active item stays the same.
  Tabs->Delete(1);  // left of the active tab
  EXPECT_EQ(Tabs->Tabs(Tabs->ActiveTabIndex()), Active);
  // Deleting the active tab leaves none active.
  Tabs->Delete(Tabs->ActiveTabIndex());
  EXPECT_EQ(Tabs->ActiveTabIndex(), -1);
}

TEST_F(ToolbarsTest, SkinChangeRecoloursAnOpenFormAndItsToolbars) {
  auto F = MakeForm(400, 160, L"Skins");
  auto* Dock = new TSpTBXDock(F.get());
  Dock->SetParent(F.get());
  auto* Bar = new TSpTBXToolbar(F.get());
  Bar->SetParent(Dock);
  auto* It = new TSpTBXItem(F.get());
  It->SetCaption(L"Item");
  Bar->Items()->Add(It);
  auto* Tabs = new TSpTBXTabSet(F.get());
  Tabs->SetParent(F.get());
  Tabs->SetAlign(alBottom);
  Tabs->Add(L"One");
  auto* Panel = new TSpTBXPanel(F.get());
  Panel->SetParent(F.get());
  Panel->SetAlign(alLeft);
  Panel->SetWidth(120);
  auto* InPanel = new TSpTBXLabel(F.get());
  InPanel->SetParent(Panel);
  InPanel->SetBounds(8, 8, 100, 20);
  InPanel->SetCaption(L"WWWWWWW");
  auto* OnForm = new TSpTBXLabel(F.get());
  OnForm->SetParent(F.get());
  OnForm->SetBounds(140, 60, 100, 20);
  OnForm->SetCaption(L"WWWWWWW");
  int Told = 0;
  // The program's theme gives its forms their colour at a change of skin (the user may have
  // chosen one of their own); this listener does the same with a colour no skin element has.
  const TColor UserBackground = 0x402818;
  // &Told is the key that is used to remove this listener at the end.
  SkinManager().AddSkinNotification(&Told, [&] {
    ++Told;
    F->SetColor(SkinManager().CurrentSkinName() == L"Eos" ? UserBackground : clBtnFace);
  });
  ASSERT_TRUE(ShowAndWait(*F));
  // A point near the toolbar's right end, at half its height, clear of the item's caption.
  int X = Bar->Width() - 4, Y = Bar->Height() / 2;
  COLORREF Before = ScreenPixel(Bar, X, Y);
  // In the Default skin the toolbar body is the skin colour, with clBtnFace as the fallback.
  EXPECT_EQ(Before, ColorToRGB(SkinBodyColor(skncToolbar, sknsNormal, clBtnFace)));
  // The panel's body, the form around the label on it, and the text of both labels.
  auto PanelPixel = [&] { return ScreenPixel(Panel, Panel->Width() - 4, Panel->Height() - 4); };
  auto FormPixel = [&] { return ScreenPixel(F.get(), OnForm->Left() + OnForm->Width() + 20, OnForm->Top() + 10); };
  // The bottom-right corner of a label lies past its text, so it shows only the background.
  auto LabelBack = [&](TSpTBXLabel* L) { return ScreenPixel(L, L->Width() - 2, L->Height() - 2); };
  // A text pixel: the label's caption colour somewhere in its first letters.
  auto HasText = [&](TSpTBXLabel* L, COLORREF Want) {
    // Scans the first 40 columns of each row for any pixel in the wanted colour.
    for (int Y = 2; Y < L->Height() - 2; ++Y)
      for (int X = 0; X < 40; ++X)
        if (ScreenPixel(L, X, Y) == Want) return true;
    return false;
  };
  auto DockPixel = [&] { return ScreenPixel(Dock, Dock->Width() - 3, Dock->Height() / 2); };  // past the toolbar
  // Makes sure the dock pixel really lies past the toolbar.
  ASSERT_LT(Bar->Left() + Bar->Width(), Dock->Width() - 3);
  COLORREF DockBefore = DockPixel();
  EXPECT_EQ(DockBefore, ColorToRGB(SkinBodyColor(skncDock, sknsNormal, clBtnFace)));
  COLORREF PanelBefore = PanelPixel(), FormBefore = FormPixel();
  EXPECT_EQ(PanelBefore, ColorToRGB(SkinBodyColor(skncPanel, sknsNormal, clBtnFace)));
  // The label is drawn over the panel's own body, with no box of its own.
  EXPECT_EQ(LabelBack(InPanel), PanelBefore);
  EXPECT_EQ(LabelBack(OnForm), FormBefore);
  EXPECT_TRUE(HasText(InPanel, ColorToRGB(SkinTextColor(skncLabel, sknsNormal))));
  ASSERT_TRUE(SkinManager().SetSkin(L"eos"));  // names compare without case
  EXPECT_EQ(SkinManager().CurrentSkinName(), L"Eos");
  // Lets the recoloured controls repaint before the screen is read.
  Pump();
  COLORREF After = ScreenPixel(Bar, X, Y);
  EXPECT_NE(After, Before);
  // Here clNone is the fallback, so the Eos skin itself must define this cell.
  EXPECT_EQ(After, ColorToRGB(SkinBodyColor(skncToolbar, sknsNormal, clNone)));
  EXPECT_EQ(ScreenPixel(Tabs, Tabs->Width() - 3, Tabs->Height() / 2),
            ColorToRGB(SkinBodyColor(skncTabBackground, sknsNormal, clNone)));
  EXPECT_NE(DockPixel(), DockBefore);
  EXPECT_EQ(DockPixel(), ColorToRGB(SkinBodyColor(skncDock, sknsNormal, clNone)));
  EXPECT_NE(PanelPixel(), PanelBefore);
  EXPECT_EQ(PanelPixel(), ColorToRGB(SkinBodyColor(skncPanel, sknsNormal, clNone)));
  EXPECT_EQ(LabelBack(InPanel), PanelPixel());
  EXPECT_NE(FormPixel(), FormBefore);
  // Only the listener gives the form this colour, which proves it ran on the change.
  EXPECT_EQ(FormPixel(), ColorToRGB(UserBackground));
  EXPECT_EQ(LabelBack(OnForm), FormPixel());  // no box of another colour around the label
  COLORREF Text = ColorToRGB(SkinTextColor(skncLabel, sknsNormal));
  // The Eos label colour differs from clBtnText, so the HasText checks below show a real recolour.
  EXPECT_NE(Text, ColorToRGB(clBtnText));
  EXPECT_TRUE(HasText(InPanel, Text));
  EXPECT_TRUE(HasText(OnForm, Text));
  // One change of skin gives exactly one notification.
  EXPECT_EQ(Told, 1);
  // An unknown name changes nothing.
  EXPECT_FALSE(SkinManager().SetSkin(L"No such skin"));
  EXPECT_EQ(SkinManager().CurrentSkinName(), L"Eos");
  EXPECT_EQ(Told, 1);
  // Removed so the listener, which captures this test's locals, is not called after the test ends.
  SkinManager().RemoveSkinNotification(&Told);
}

TEST(SkinFiles, LoadSaveAndLookup) {
  // The run tree's "Skins" folder holds the shipped skin files.
  wchar_t Exe[MAX_PATH];
  GetModuleFileNameW(nullptr, Exe, MAX_PATH);
  std::wstring Folder(Exe);
  // Keeps the folder up to and including its last backslash, then adds "Skins\".
  Folder = Folder.substr(0, Folder.rfind(L'\\') + 1) + L"Skins\\";
  // On success the call returns the name given inside the file.
  EXPECT_EQ(SkinManager().AddSkinFromFile(Folder + L"Graphite.skn"), L"Graphite");
  EXPECT_EQ(SkinManager().AddSkinFromFile(Folder + L"Meadow.skn"), L"Meadow");
  // The list holds the three built-in skins next to the two loaded from files.
  auto List = SkinManager().SkinsList();
  for (const wchar_t* N : {L"Default", L"Windows Classic", L"Eos", L"Graphite", L"Meadow"})
    EXPECT_NE(std::find(List.begin(), List.end(), N), List.end()) << N;
  ASSERT_TRUE(SkinManager().SetSkin(L"Graphite"));
  EXPECT_EQ(SkinColor(skncToolbar, sknsNormal, skeBody), static_cast<TColor>(0x282727));
  EXPECT_EQ(SkinTextColor(skncMenuItem, sknsNormal), static_cast<TColor>(0xD5D5D5));
  // Unset cells: clNone from the raw lookup, a usable fallback from the text lookup.
  EXPECT_EQ(SkinColor(skncTrackBar, sknsNormal, skeBody), clNone);
  EXPECT_EQ(SkinTextColor(skncTrackBar, sknsDisabled), clGrayText);
  EXPECT_EQ(SkinTextColor(skncTab, sknsPushed), static_cast<TColor>(0xA0A0A0));  // the normal state's

  qzui_test::TScratchDir Dir;
  // Round trip: a built-in skin written to a file reads back cell for cell.
  TSpTBXEosSkin Eos;
  // Fills the option cells so the skin has values to write out.
  Eos.FillOptions();
  ASSERT_TRUE(Eos.SaveToFile(Dir.File(L"eos.skn")));
  TSpTBXSkinOptions Back;
  ASSERT_TRUE(Back.LoadFromFile(Dir.File(L"eos.skn")));
  EXPECT_EQ(Back.SkinName(), L"Eos");
  // Every component and state pair is compared on body colour, border type and text colour.
  for (int C = 0; C < skncCount; ++C)
    for (int S = 0; S < sknsCount; ++S) {
      auto Cmp = static_cast<TSpTBXSkinComponentsType>(C);
      auto St = static_cast<TSpTBXSkinStatesType>(S);
      EXPECT_EQ(Back.Options(Cmp, St).Body.Color1, Eos.Options(Cmp, St).Body.Color1);
      EXPECT_EQ(Back.Options(Cmp, St).Borders.SkinType, Eos.Options(Cmp, St).Borders.SkinType);
      EXPECT_EQ(Back.Options(Cmp, St).TextColor, Eos.Options(Cmp, St).TextColor);
    }
  // Not skins: no name, not a file, bad values (skipped, the rest loads).
  auto Write = [&](const wchar_t* Name, const char* Text) {
    std::wstring P = Dir.File(Name);
    HANDLE H = CreateFileW(P.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD N;
    WriteFile(H, Text, static_cast<DWORD>(strlen(Text)), &N, nullptr);
    CloseHandle(H);
    return P;
  };
  // A file with no [Skin] Name is rejected with an empty name.
  EXPECT_EQ(SkinManager().AddSkinFromFile(Write(L"noname.skn", "[Options]\r\nToolbar.Normal.Body=1,#FF0000\r\n")), L"");
  EXPECT_EQ(SkinManager().AddSkinFromFile(Dir.File(L"absent.skn")), L"");
  // Bytes that are not text are rejected the same way.
  EXPECT_EQ(SkinManager().AddSkinFromFile(Write(L"bin.skn", "\x01\x02\x03\xFF\xFE")), L"");
  // Body kind 9 and the TextColor "zz" are not accepted, but the other lines load.
  std::wstring Odd = Write(L"odd.skn",
                           "[Skin]\r\nName=Odd\r\n[Options]\r\nToolbar.Normal.Body=9,#FF0000\r\n"
                           "Toolbar.Hot.Body=1,#00FF00\r\nDock.Normal.Body=1,#0000FF\r\nDock.Normal.TextColor=zz\r\n");
  EXPECT_EQ(SkinManager().AddSkinFromFile(Odd), L"Odd");
  ASSERT_TRUE(SkinManager().SetSkin(L"Odd"));
  // The rejected body line leaves this cell unset.
  EXPECT_EQ(SkinColor(skncToolbar, sknsNormal, skeBody), clNone);
  // The file's #0000FF is expected to come back as 0xFF0000, so the loader stores its hex digits
  // in another byte order than they are written in.
  EXPECT_EQ(SkinColor(skncDock, sknsNormal, skeBody), static_cast<TColor>(0xFF0000));
  EXPECT_EQ(SkinColor(skncDock, sknsNormal, skeText), clNone);
  // Switches away from "Odd" before removing it, so the skin in use is never the one removed.
  SkinManager().SetSkin(L"Default");
  SkinManager().RemoveSkin(L"Odd");
  EXPECT_FALSE(SkinManager().SkinExists(L"Odd"));
}

namespace {
// The menu loop runs inside PopupSubmenu, so the steps come from a timer that looks every 50 ms:
// once the first menu is open the mouse moves to the second; once that one is open, Escape closes
// both. A step that never comes ends the loop after a generous bound (and the test fails).
TSpTBXToolbar* GBar = nullptr;
TTBCustomItem* GTarget = nullptr;
int* GOpened = nullptr;
bool GHovered = false;
DWORD GStart = 0;
// A thread timer: it has no window, and Id is the value SetTimer returned.
void CALLBACK MenuBarStep(HWND, UINT, UINT_PTR Id, DWORD) {
  // A null GOpened means the test is over, so the timer stops itself.
  if (!GOpened) {
    KillTimer(nullptr, Id);
    return;
  }
  // Unsigned subtraction keeps the elapsed time right even if the tick count wraps.
  const bool GiveUp = GetTickCount() - GStart > static_cast<DWORD>(kPatienceMs);
  // First step: the first menu is open, so the mouse goes to the other menu-bar item.
  if (!GHovered && GOpened[0] == 1) {
    RECT R = GBar->ItemRect(GTarget);
    MoveMouse(ScreenPoint(GBar, (R.left + R.right) / 2, (R.top + R.bottom) / 2));
    GHovered = true;
  } else if ((GHovered && GOpened[1] == 1) || GiveUp) {
    KillTimer(nullptr, Id);
    for (int I = 0; I < 2; ++I) {
      keybd_event(VK_ESCAPE, 0, 0, 0);
      keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
    }
  }
}
}  // namespace

TEST_F(ToolbarsTest, MenuBarSwitchesMenusWhenTheMouseMovesToAnother) {
  auto F = MakeForm(400, 150, L"Menu bar");
  auto* Dock = new TSpTBXDock(F.get());
  Dock->SetParent(F.get());
  auto* Bar = new TSpTBXToolbar(F.get());
  Bar->SetParent(Dock);
  Bar->SetMenuBar(true);
  int Opened[2] = {0, 0};
  TSpTBXSubmenuItem* Menus[2];
  for (int I = 0; I < 2; ++I) {
    Menus[I] = new TSpTBXSubmenuItem(F.get());
    Menus[I]->SetCaption(I == 0 ? L"&File" : L"&Edit");
    auto* Line = new TSpTBXItem(F.get());
    Line->SetCaption(L"Line");
    Menus[I]->Add(Line);
    Menus[I]->OnPopup = [&Opened, I](TTBCustomItem*, bool) { ++Opened[I]; };
    Bar->Items()->Add(Menus[I]);
  }
  ASSERT_TRUE(ShowAndWait(*F));
  // The timer callback reads these globals, so they are set before the timer starts.
  GBar = Bar;
  GTarget = Menus[1];
  GOpened = Opened;
  GHovered = false;
  GStart = GetTickCount();
  RECT R = Bar->ItemRect(Menus[0]);
  // The pointer rests on "File" before its menu opens, so the menu loop starts with it there.
  MoveMouse(ScreenPoint(Bar, (R.left + R.right) / 2, (R.top + R.bottom) / 2));
  Pump();
  // Fires every 50 ms inside the modal loop of PopupSubmenu below.
  SetTimer(nullptr, 0, 50, MenuBarStep);
  // Returns only when the timer's Escapes close the menus.
  Bar->PopupSubmenu(Menus[0]);
  Pump();
  EXPECT_EQ(Opened[0], 1);
  EXPECT_EQ(Opened[1], 1);
  // Cleared so that a timer still running kills itself at its next tick.
  GBar = nullptr;
  GOpened = nullptr;
}

TEST_F(ToolbarsTest, MenuBarOpensFromTheKeyboard) {
  auto F = MakeForm(400, 150, L"Menu keys");
  auto* Dock = new TSpTBXDock(F.get());
  Dock->SetParent(F.get());
  auto* Bar = new TSpTBXToolbar(F.get());
  Bar->SetParent(Dock);
  Bar->SetMenuBar(true);
  auto* Edit = new TEdit(F.get());
  Edit->SetParent(F.get());
  Edit->SetBounds(10, 60, 200, 24);
  int Opened[2] = {0, 0};
  const wchar_t* Captions[] = {L"&File", L"&View"};
  for (int I = 0; I < 2; ++I) {
    auto* M = new TSpTBXSubmenuItem(F.get());
    M->SetCaption(Captions[I]);
    auto* Line = new TSpTBXItem(F.get());
    Line->SetCaption(L"Line");
    M->Add(Line);
    M->OnPopup = [&Opened, I](TTBCustomItem*, bool) { ++Opened[I]; };
    Bar->Items()->Add(M);
  }
  ASSERT_TRUE(ShowAndWait(*F));
  Edit->SetFocus();
  Pump();
  // Each menu opened closes at once with no choice made, so the key presses below are not blocked.
  TSpTBXPopupMenu::TrackHook = [](HMENU, POINT) { return 0u; };
  // Alt with the accelerator letter of "&View" works even with the focus in the edit box.
  PressKey('V', ssAlt);  // Alt+V from an edit box
  PumpUntil([&] { return Opened[1] == 1; }, 2000);
  EXPECT_EQ(Opened[1], 1);
  EXPECT_EQ(Opened[0], 0);
  PressKey(VK_F10);  // F10: the first menu
  PumpUntil([&] { return Opened[0] == 1; }, 2000);
  EXPECT_EQ(Opened[0], 1);
  // No caption has Q as its accelerator, so the total count stays at 2.
  PressKey('Q', ssAlt);  // no such menu: nothing opens
  Pump(50);
  EXPECT_EQ(Opened[0] + Opened[1], 2);
}

TEST_F(ToolbarsTest, TabControlShowsThePageOfTheActiveTab) {
  auto F = MakeForm(400, 200, L"Pages");
  auto* TC = new TSpTBXTabControl(F.get());
  TC->SetParent(F.get());
  TC->SetAlign(alClient);
  TSpTBXTabSheet* Pages[3];
  for (int I = 0; I < 3; ++I) Pages[I] = TC->AddPage(L"Page " + std::to_wstring(I));
  ASSERT_TRUE(ShowAndWait(*F));
  EXPECT_EQ(TC->ActivePage(), Pages[0]);
  EXPECT_TRUE(Pages[0]->Visible());
  RECT R = TC->TabSet()->TabRect(2);
  // 6 pixels into tab 2, at half its height.
  Click(TC->TabSet(), mbLeft, R.left + 6, (R.top + R.bottom) / 2);
  PumpUntil([&] { return TC->ActiveTabIndex() == 2; }, 2000);
  EXPECT_TRUE(Pages[2]->Visible());
  EXPECT_FALSE(Pages[0]->Visible());
  // The page sits directly below the tab strip.
  EXPECT_EQ(Pages[2]->Top(), TC->TabStripHeight());
  // -1 collapses the control: there is no active page and every page is hidden.
  TC->SetActiveTabIndex(-1);  // collapsed: no page
  EXPECT_EQ(TC->ActivePage(), nullptr);
  for (auto* P : Pages) EXPECT_FALSE(P->Visible());
}

TEST_F(ToolbarsTest, SkinGroupListsTheSkinsAndSwitchesToTheChosenOne) {
  auto F = MakeForm(300, 100, L"Skin menu");
  auto* Popup = new TSpTBXPopupMenu(F.get());
  auto* Group = new TSpTBXSkinGroupItem(F.get());
  Group->SetCaption(L"Skins");
  Popup->Items()->Add(Group);
  int Changed = 0;
  Group->OnSkinChange = [&](TObject*) { ++Changed; };
  // Rebuilds one line for each skin in the manager's list.
  Group->Recreate();
  ASSERT_EQ(Group->Count(), static_cast<int>(SkinManager().SkinsList().size()));
  TTBCustomItem* Eos = nullptr;
  for (int I = 0; I < Group->Count(); ++I) {
    if (Group->Items(I)->Caption() == L"Eos") Eos = Group->Items(I);
    // SetUp chose Default, so only its line is checked.
    EXPECT_EQ(Group->Items(I)->Checked(), Group->Items(I)->Caption() == L"Default");
  }
  ASSERT_NE(Eos, nullptr);
  // Clicking the line switches the skin and fires OnSkinChange once.
  Eos->Click();
  EXPECT_EQ(SkinManager().CurrentSkinName(), L"Eos");
  EXPECT_EQ(Changed, 1);
  Group->Recreate();  // the check follows the skin in use
  for (int I = 0; I < Group->Count(); ++I) EXPECT_EQ(Group->Items(I)->Checked(), Group->Items(I)->Caption() == L"Eos");
}

TEST_F(ToolbarsTest, DeletingTheHotItemLeavesTheToolbarSound) {
  auto F = MakeForm(300, 100, L"Delete hot");
  auto* Dock = new TSpTBXDock(F.get());
  Dock->SetParent(F.get());
  auto* Bar = new TSpTBXToolbar(F.get());
  Bar->SetParent(Dock);
  Bar->SetShowCaptions(true);
  auto* A = new TSpTBXItem(F.get());
  A->SetCaption(L"First");
  auto* B = new TSpTBXItem(F.get());
  B->SetCaption(L"Second");
  Bar->Items()->Add(A);
  Bar->Items()->Add(B);
  ASSERT_TRUE(ShowAndWait(*F));
  RECT R = Bar->ItemRect(A);
  MoveMouse(ScreenPoint(Bar, R.left + 4, (R.top + R.bottom) / 2));
  Pump();
  // The mouse rests on "First", so it is the hot item.
  EXPECT_EQ(Bar->HotItem(), A);
  // The bar is rebuilt while the mouse rests on it (the favourites bar after a change).
  delete A;
  Pump();
  EXPECT_EQ(Bar->Items()->Count(), 1);
  EXPECT_NE(Bar->HotItem(), A);
  // Moves by 2 pixels, so there is a real mouse move onto the spot where "Second" now lies.
  MoveMouse(ScreenPoint(Bar, R.left + 6, (R.top + R.bottom) / 2));
  Pump();
  EXPECT_EQ(Bar->HotItem(), B);  // "Second" moved into its place
}

// The form translation reaches menu lines, toolbar buttons and tabs by name path, and what it
// writes shows (the toolbar and the tab set lay out again).
TEST_F(ToolbarsTest, TranslationReachesToolbarItemsMenuItemsAndTabsByPath) {
  auto F = MakeForm(600, 200, L"Translate");
  F->SetName(L"frmMain");
  auto* Dock = new TSpTBXDock(F.get());
  Dock->SetParent(F.get());
  auto* Bar = new TSpTBXToolbar(F.get());
  Bar->SetName(L"tbMain");
  Bar->SetParent(Dock);
  Bar->SetShowCaptions(true);
  auto* Copy = new TSpTBXItem(F.get());
  Copy->SetName(L"tbiCopy");
  Copy->SetCaption(L"&Copy");
  Copy->SetHint(L"Copy the selection");
  Bar->Items()->Add(Copy);
  auto* File = new TSpTBXSubmenuItem(F.get());
  File->SetName(L"mnuFile");
  File->SetCaption(L"&File");
  Bar->Items()->Add(File);
  auto* Exit = new TSpTBXItem(F.get());
  Exit->SetName(L"mnuExit");
  Exit->SetCaption(L"E&xit");
  File->Add(Exit);
  auto* Tabs = new TSpTBXTabSet(F.get());
  Tabs->SetName(L"tsFolders");
  Tabs->SetParent(F.get());
  Tabs->SetAlign(alBottom);
  Tabs->Add(L"Home")->SetName(L"tabHome");
  Tabs->Add(L"Docs")->SetHint(L"C:\\Docs");
  auto* Ribbon = new TSpTBXTabControl(F.get());
  Ribbon->SetName(L"tcRibbon");
  Ribbon->SetParent(F.get());
  Ribbon->SetAlign(alClient);
  Ribbon->AddPage(L"Start");
  // The tab is named, but its path through tcRibbon still uses an index (Tabs[1]).
  Ribbon->AddPage(L"View")->Item->SetName(L"tabView");  // named, but owned by the inner tab set
  ASSERT_TRUE(ShowAndWait(*F));
  // Widths taken before the new, longer captions are written.
  int CopyWidth = Bar->ItemRect(Copy).right - Bar->ItemRect(Copy).left;
  int DocsWidth = Tabs->TabRect(1).right - Tabs->TabRect(1).left;

  struct TCase {
    const wchar_t* Path;
    const wchar_t* Was;
    const wchar_t* Now;
  };
  // Paths by bare name, by name with the form's name in front, by tab set plus tab name, and by
  // Tabs[index].
  const TCase Cases[] = {
      {L"tbiCopy.Caption", L"&Copy", L"&Copy to the other panel"},
      {L"frmMain.tbiCopy.Hint", L"Copy the selection", L"Copies the selected files"},
      {L"mnuFile.Caption", L"&File", L"&Datei"},
      {L"mnuExit.Caption", L"E&xit", L"&Beenden"},
      {L"tsFolders.tabHome.Caption", L"Home", L"Start page"},
      {L"tsFolders.Tabs[1].Caption", L"Docs", L"Documents and settings"},
      {L"tsFolders.Tabs[1].Hint", L"C:\\Docs", L"C:\\Documents"},
      {L"tcRibbon.Tabs[0].Caption", L"Start", L"Begin"},
      {L"tcRibbon.Tabs[1].Caption", L"View", L"Ansicht"},
  };
  for (const TCase& C : Cases) {
    std::wstring V;
    // Each path is read, written and read back, and must yield the old value and then the new one.
    ASSERT_TRUE(ReadStringProp(F.get(), C.Path, V)) << C.Path;
    EXPECT_EQ(V, C.Was) << C.Path;
    ASSERT_TRUE(WriteStringProp(F.get(), C.Path, C.Now)) << C.Path;
    ASSERT_TRUE(ReadStringProp(F.get(), C.Path, V)) << C.Path;
    EXPECT_EQ(V, C.Now) << C.Path;
  }
  EXPECT_EQ(Copy->Caption(), L"&Copy to the other panel");
  EXPECT_EQ(Copy->Hint(), L"Copies the selected files");
  EXPECT_EQ(Exit->Caption(), L"&Beenden");
  EXPECT_EQ(Tabs->Tabs(0)->Caption(), L"Start page");
  EXPECT_EQ(Tabs->Tabs(1)->Hint(), L"C:\\Documents");
  EXPECT_EQ(Ribbon->TabSet()->Tabs(1)->Caption(), L"Ansicht");
  Pump();
  // The longer caption widens the button, so the toolbar has laid itself out again.
  EXPECT_GT(Bar->ItemRect(Copy).right - Bar->ItemRect(Copy).left, CopyWidth);
  EXPECT_GT(Tabs->TabRect(1).right - Tabs->TabRect(1).left, DocsWidth);

  // A named tab is listed once, by its name; unnamed tabs by their index; no path names nothing.
  std::vector<std::wstring> Subjects;
  // Calls the visitor once for each translatable path on the form.
  EnumStringProps(F.get(), [&](const std::wstring& S, TComponent*, TStringProp&) { Subjects.push_back(S); });
  auto Has = [&](const wchar_t* S) { return std::count(Subjects.begin(), Subjects.end(), std::wstring(S)); };
  EXPECT_EQ(Has(L"tbiCopy.Caption"), 1);
  EXPECT_EQ(Has(L"mnuExit.Hint"), 1);
  EXPECT_EQ(Has(L"tsFolders.tabHome.Caption"), 1);
  // A named tab is not also listed by its index.
  EXPECT_EQ(Has(L"tsFolders.Tabs[0].Caption"), 0);
  EXPECT_EQ(Has(L"tsFolders.Tabs[1].Caption"), 1);
  // Listed by index although the tab is named "tabView".
  EXPECT_EQ(Has(L"tcRibbon.Tabs[1].Caption"), 1);
  std::wstring V;
  // There are only two tabs, so index 2 names nothing.
  EXPECT_FALSE(ReadStringProp(F.get(), L"tsFolders.Tabs[2].Caption", V));
  // Name is not a writable string property, and it stays as it was.
  EXPECT_FALSE(WriteStringProp(F.get(), L"tbiCopy.Name", L"x"));
  EXPECT_EQ(Copy->Name(), L"tbiCopy");
}
