// Mouse input that owners of the tab set, the toolbars and the skinned list box act on: right,
// double and middle clicks on tabs, the two halves of a split button, the images on menu lines
// and hot tracking, all with real input under the test display.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/toolbars/SpTBXControls.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "common/GuiTest.h"
#include "ToolbarTestBase.h"

using namespace qzui_test;

namespace {

class InputTest : public ToolbarTestBase {
 protected:
  // How many pixels of a screen rectangle have the colour.
  static int CountColour(const RECT& R, COLORREF Colour) {
    HDC DC = GetDC(nullptr);
    int N = 0;
    for (int Y = R.top; Y < R.bottom; ++Y)
      for (int X = R.left; X < R.right; ++X)
        if (GetPixel(DC, X, Y) == Colour) ++N;
    ReleaseDC(nullptr, DC);
    return N;
  }
};

}  // namespace

// What the folder tabs act on: the context-menu event with the position that finds the tab (and
// the tab menu after it), a double click and a middle-button release, on a tab and beside them.
TEST_F(InputTest, TabSetReportsRightDoubleAndMiddleClicksWithTheTabUnderThem) {
  auto F = MakeForm(500, 80, L"Tab clicks");
  auto* Tabs = new TSpTBXTabSet(F.get());
  Tabs->SetParent(F.get());
  Tabs->SetAlign(alBottom);
  Tabs->SetHeight(26);
  Tabs->SetTabPosition(ttpBottom);
  Tabs->SetTabCloseButton(tcbAll);
  for (const wchar_t* C : {L"Alpha", L"Beta", L"Gamma"}) Tabs->Add(C);
  Tabs->SetActiveTabIndex(0);
  auto* Menu = new TSpTBXPopupMenu(F.get());
  auto* Line = new TSpTBXItem(F.get());
  Line->SetCaption(L"Close tab");
  Menu->Items()->Add(Line);
  Tabs->SetPopupMenu(Menu);

  int TabUnderPopup = -2, MenuTab = -2, DblTab = -2, MiddleTab = -2, Popups = 0;
  Tabs->OnContextPopup = [&](TObject*, POINT P, bool&) { TabUnderPopup = Tabs->GetTabAtPos(P.x, P.y); };
  TSpTBXPopupMenu::TrackHook = [&](HMENU, POINT) {
    ++Popups;
    MenuTab = TabUnderPopup;  // the menu opens after the event named its tab
    return 0u;
  };
  Tabs->OnDblClick = [&](TObject*) {
    POINT P;
    GetCursorPos(&P);
    P = Tabs->ScreenToClient(P);
    DblTab = Tabs->GetTabAtPos(P.x, P.y);
  };
  Tabs->OnMouseUp = [&](TObject*, TMouseButton B, TShiftState, int X, int Y) {
    if (B == mbMiddle) MiddleTab = Tabs->GetTabAtPos(X, Y);
  };
  ASSERT_TRUE(ShowAndWait(*F));
  auto TabPoint = [&](int I) {
    RECT R = Tabs->TabRect(I);
    return POINT{R.left + 10, (R.top + R.bottom) / 2};
  };
  POINT Empty{Tabs->Width() - 10, Tabs->Height() / 2};
  ASSERT_EQ(Tabs->GetTabAtPos(Empty.x, Empty.y), -1);

  enum TKind { Right, Double, Middle };
  struct Case {
    TKind Kind;
    int Tab;  // -1: beside the tabs
  } Cases[] = {{Right, 2}, {Right, 1}, {Right, -1}, {Double, 1}, {Double, -1}, {Middle, 2}, {Middle, -1}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "kind " << C.Kind << ", tab " << C.Tab);
    TabUnderPopup = MenuTab = DblTab = MiddleTab = -2;
    Popups = 0;
    POINT P = C.Tab >= 0 ? TabPoint(C.Tab) : Empty;
    int Active = Tabs->ActiveTabIndex();
    if (C.Kind == Right) {
      Click(Tabs, mbRight, P.x, P.y);
      PumpUntil([&] { return Popups == 1; }, 2000);
      EXPECT_EQ(TabUnderPopup, C.Tab);
      EXPECT_EQ(MenuTab, C.Tab);
      EXPECT_EQ(Popups, 1);
      EXPECT_EQ(Tabs->ActiveTabIndex(), Active);  // the menu acts on its tab, not on the active one
    } else if (C.Kind == Double) {
      DoubleClick(Tabs, P.x, P.y);
      PumpUntil([&] { return DblTab != -2; }, 2000);
      EXPECT_EQ(DblTab, C.Tab);
    } else {
      Click(Tabs, mbMiddle, P.x, P.y);
      PumpUntil([&] { return MiddleTab != -2; }, 2000);
      EXPECT_EQ(MiddleTab, C.Tab);
      EXPECT_EQ(Tabs->ActiveTabIndex(), Active);
    }
    Pump(300);  // no double click across cases
  }
}

// An owner that closes the tab under a double click or a middle click, as the folder tabs do,
// and then makes the tab chosen before it active: that choice stands, whatever tab slid under
// the mouse.
TEST_F(InputTest, ClosingATabOnDoubleOrMiddleClickKeepsTheOwnersChoiceOfTheNextTab) {
  auto F = MakeForm(500, 80, L"Tab close clicks");
  auto* Tabs = new TSpTBXTabSet(F.get());
  Tabs->SetParent(F.get());
  Tabs->SetAlign(alTop);
  Tabs->SetTabCloseButton(tcbAll);
  for (const wchar_t* C : {L"One", L"Two", L"Three", L"Four", L"Five"}) Tabs->Add(C);
  std::vector<std::wstring> Recent;  // captions, most recent last
  Tabs->OnActiveTabChange = [&](TObject*, int I) {
    if (I >= 0) Recent.push_back(Tabs->Tabs(I)->Caption());
  };
  auto CloseTabAt = [&](POINT ClientPos) {
    int I = Tabs->GetTabAtPos(ClientPos.x, ClientPos.y);
    ASSERT_GE(I, 0);
    std::wstring Gone = Tabs->Tabs(I)->Caption();
    Tabs->Delete(I);
    for (auto It = Recent.rbegin(); It != Recent.rend(); ++It) {
      if (*It == Gone) continue;
      for (int J = 0; J < Tabs->Count(); ++J)
        if (Tabs->Tabs(J)->Caption() == *It) {
          Tabs->SetActiveTabIndex(J);
          return;
        }
    }
  };
  Tabs->OnDblClick = [&](TObject*) {
    POINT P;
    GetCursorPos(&P);
    CloseTabAt(Tabs->ScreenToClient(P));
  };
  Tabs->OnMouseUp = [&](TObject*, TMouseButton B, TShiftState, int X, int Y) {
    if (B == mbMiddle) CloseTabAt(POINT{X, Y});
  };
  ASSERT_TRUE(ShowAndWait(*F));
  auto Caption = [&] { return Tabs->ActiveTabIndex() >= 0 ? Tabs->Tabs(Tabs->ActiveTabIndex())->Caption() : L"-"; };
  auto Left = [&](int I) { return POINT{Tabs->TabRect(I).left + 6, Tabs->Height() / 2}; };

  // "One" chosen, then a double click on "Three": it closes and "One" comes back, though "Four"
  // now lies under the mouse.
  Click(Tabs, mbLeft, Left(0).x, Left(0).y);
  PumpUntil([&] { return Caption() == L"One"; }, 2000);
  Pump(300);
  DoubleClick(Tabs, Left(2).x, Left(2).y);
  PumpUntil([&] { return Tabs->Count() == 4; }, 2000);
  Pump(100);
  ASSERT_EQ(Tabs->Count(), 4);
  EXPECT_EQ(Tabs->Tabs(2)->Caption(), L"Four");
  EXPECT_EQ(Caption(), L"One");
  Pump(300);

  // A middle click on "Two" (not active) closes it and leaves "One" active.
  Click(Tabs, mbMiddle, Left(1).x, Left(1).y);
  PumpUntil([&] { return Tabs->Count() == 3; }, 2000);
  ASSERT_EQ(Tabs->Count(), 3);
  EXPECT_EQ(Caption(), L"One");
  EXPECT_EQ(Tabs->Tabs(1)->Caption(), L"Four");
}

// A split button: a press on its arrow opens the drop-down, a click on its body runs the
// item's command, on a horizontal and on a vertical toolbar.
TEST_F(InputTest, SplitButtonArrowOpensTheDropDownAndBodyRunsTheCommand) {
  for (TTBDockPosition Side : {dpTop, dpLeft}) {
    SCOPED_TRACE(Side == dpTop ? "horizontal" : "vertical");
    auto F = MakeForm(400, 300, L"Split button");
    auto* Dock = new TSpTBXDock(F.get());
    Dock->SetParent(F.get());
    Dock->SetPosition(Side);
    auto* Bar = new TSpTBXToolbar(F.get());
    Bar->SetParent(Dock);
    Bar->SetImages(MakeImages(F.get(), 2));
    auto* Split = new TSpTBXSubmenuItem(F.get());
    Split->SetCaption(L"Back");
    Split->SetImageIndex(0);
    Split->SetDropdownCombo(true);
    Bar->Items()->Add(Split);
    auto* Other = new TSpTBXItem(F.get());
    Other->SetImageIndex(1);
    Bar->Items()->Add(Other);
    auto* Entry = new TSpTBXItem(F.get());
    Entry->SetCaption(L"C:\\Windows");
    Split->Add(Entry);
    int Runs = 0, Opened = 0, EntryRuns = 0;
    Split->OnClick = [&](TObject*) { ++Runs; };
    Entry->OnClick = [&](TObject*) { ++EntryRuns; };
    TSpTBXPopupMenu::TrackHook = [&](HMENU M, POINT) {
      ++Opened;
      EXPECT_EQ(GetMenuItemCount(M), 1);
      return SpMenuItemCommand(Entry);
    };
    ASSERT_TRUE(ShowAndWait(*F));
    RECT R = Bar->ItemRect(Split);
    ASSERT_FALSE(IsRectEmpty(&R));
    int MidY = (R.top + R.bottom) / 2;
    // The arrow is the right-hand strip of the button; the body the rest.
    Click(Bar, mbLeft, R.right - 5, MidY);
    PumpUntil([&] { return Opened == 1; }, 2000);
    EXPECT_EQ(Opened, 1);
    EXPECT_EQ(EntryRuns, 1);
    EXPECT_EQ(Runs, 0);
    Pump(300);
    Click(Bar, mbLeft, R.left + 8, MidY);
    PumpUntil([&] { return Runs == 1; }, 2000);
    EXPECT_EQ(Runs, 1);
    EXPECT_EQ(Opened, 1);
    TSpTBXPopupMenu::TrackHook = nullptr;
  }
}

// The images of menu lines reach the screen: in the gutter of an enabled line, also when it is
// checked, not on a line without image, and not in their own colour on a disabled line.
TEST_F(InputTest, MenuLinesShowTheirImages) {
  for (const wchar_t* Skin : {L"Default", L"Eos"}) {
    SCOPED_TRACE(testing::Message() << "skin " << Skin);
    SkinManager().SetSkin(Skin);
    auto F = MakeForm(300, 200, L"Menu images");
    auto* Menu = new TSpTBXPopupMenu(F.get());
    Menu->SetImages(MakeImages(F.get(), 4));
    struct Line {
      int Image;
      bool Checked, Enabled;
      int Colour;  // the image colour looked for in the gutter
      bool Shown;
    } Lines[] = {
        {0, false, true, 0, true}, {1, true, true, 1, true}, {-1, false, true, 2, false}, {3, false, false, 3, false}};
    for (const Line& L : Lines) {
      auto* It = new TSpTBXItem(F.get());
      It->SetCaption(L"Line " + std::to_wstring(L.Image));
      It->SetImageIndex(L.Image);
      It->SetChecked(L.Checked);
      It->SetEnabled(L.Enabled);
      Menu->Items()->Add(It);
    }
    ASSERT_TRUE(ShowAndWait(*F));
    // While the menu is open (its loop still dispatches timers): look at each line, then close.
    std::vector<int> Found;
    bool Looked = false;
    TTimer T(nullptr);
    T.SetInterval(300);
    T.OnTimer = [&](TObject*) {
      if (Looked) return;
      HWND W = FindWindowW(L"#32768", nullptr);
      if (!W || !IsWindowVisible(W)) return;
      Looked = true;
      auto M = reinterpret_cast<HMENU>(SendMessageW(W, MN_GETHMENU, 0, 0));
      for (int I = 0; I < 4; ++I) {
        RECT R{0, 0, 0, 0};
        GetMenuItemRect(nullptr, M, I, &R);
        R.right = R.left + 26;  // the gutter
        Found.push_back(CountColour(R, ImageColour(Lines[I].Colour)));
      }
      EndMenu();
    };
    T.Restart();
    Menu->Popup(F->Left() + 40, F->Top() + 60);
    T.SetEnabled(false);
    ASSERT_TRUE(Looked);
    ASSERT_EQ(Found.size(), 4u);
    for (int I = 0; I < 4; ++I) {
      if (Lines[I].Shown) {
        EXPECT_GE(Found[I], 100) << "line " << I;  // the 12 x 12 square
      } else {
        EXPECT_EQ(Found[I], 0) << "line " << I;
      }
    }
  }
}

// The skinned list box hot-tracks the line under the mouse: it follows the mouse, drops off
// below the last line and outside, and the hot line is painted apart from its neighbours.
TEST_F(InputTest, SkinnedListBoxHotTracksTheLineUnderTheMouse) {
  auto F = MakeForm(300, 240, L"Hot list");
  auto* List = new TSpTBXListBox(F.get());
  List->SetParent(F.get());
  List->SetBounds(10, 10, 200, 200);
  for (const wchar_t* S : {L"alpha", L"beta", L"gamma", L"delta"}) List->Items().Add(S);
  ASSERT_TRUE(ShowAndWait(*F));
  auto LineRect = [&](int I) {
    RECT R{};
    SendMessageW(List->Handle(), LB_GETITEMRECT, I, reinterpret_cast<LPARAM>(&R));
    return R;
  };
  auto Pixel = [&](int I) {
    RECT R = LineRect(I);
    return ScreenPixel(List, R.right - 4, (R.top + R.bottom) / 2);
  };
  COLORREF Normal = Pixel(2);
  struct Case {
    int Line;  // -1: below the last line; -2: outside the list
    int Hot;
  } Cases[] = {{1, 1}, {3, 3}, {0, 0}, {-1, -1}, {2, 2}, {-2, -1}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "line " << C.Line);
    POINT P;
    if (C.Line >= 0) {
      RECT R = LineRect(C.Line);
      P = List->ClientToScreen(POINT{20, (R.top + R.bottom) / 2});
    } else if (C.Line == -1) {
      P = List->ClientToScreen(POINT{20, List->ClientHeight() - 10});
    } else {
      P = F->ClientToScreen(POINT{260, 120});
    }
    MoveMouse(P);
    PumpUntil([&] { return List->HotTrackIndex() == C.Hot; }, 2000);
    EXPECT_EQ(List->HotTrackIndex(), C.Hot);
    Pump(50);
    for (int I = 0; I < 4; ++I) {
      if (I != C.Hot) {
        EXPECT_EQ(Pixel(I), Normal) << "line " << I;
      }
    }
    if (C.Hot >= 0) {
      EXPECT_NE(Pixel(C.Hot), Normal);
    }
  }
}
