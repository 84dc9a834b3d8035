// The report and string trees driven with real mouse and keyboard input under the test display.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "common/TestPaths.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "common/GuiTest.h"
#include "platform/vtree/VirtualTrees.h"

using namespace qzui_test;

namespace {

void DoubleClickAt(POINT P) {
  ClickAt(P);
  ClickAt(P);
  PumpFor(GetDoubleClickTime() + 50);
}

// How many pixels of a client rectangle of a window show exactly one colour (read from a copy of
// the window's client area).
int CountPixels(HWND W, const RECT& R, TColor Colour) {
  const COLORREF C = ColorToRGB(Colour);
  const DWORD Want = (static_cast<DWORD>(GetRValue(C)) << 16) | (GetGValue(C) << 8) | GetBValue(C);
  const std::vector<DWORD> P = WindowPixels(W, false, &R);
  return static_cast<int>(std::count(P.begin(), P.end(), Want));
}

class VirtualTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application.ShowHint = false;
    Form = std::make_unique<TForm>(nullptr);
    Form->SetCaption(L"Tree");
    Form->SetBounds(60, 60, 200, 200);
    Form->SetClientSize(520, 360);
  }
  void TearDown() override {
    Form.reset();
    Pump(10);
  }

  // A string tree with three columns "Name", "Size", "Type" and Count rows named by Names.
  TVirtualStringTree* MakeList(unsigned Count, std::vector<std::wstring> Names = {}) {
    auto* T = new TVirtualStringTree(Form.get());
    T->SetParent(Form.get());
    T->SetAlign(alClient);
    auto& H = T->Header();
    H.SetOptions(H.Options() | hoVisible | hoShowSortGlyphs | hoDrag | hoColumnResize);
    const wchar_t* Titles[] = {L"Name", L"Size", L"Type"};
    for (const wchar_t* Title : Titles) {
      auto* C = H.Add();
      C->SetText(Title);
      C->SetWidth(120);
    }
    T->SetPaintOptions(T->TreeOptions().PaintOptions & ~(toShowRoot | toShowTreeLines | toShowButtons));
    T->SetSelectionOptions(toFullRowSelect | toMultiSelect | toRubberBand | toRightClickSelect);
    T->OnGetText = [this, Names](TBaseVirtualTree*, PVirtualNode N, TColumnIndex Col, TVSTTextType, std::wstring& S) {
      ++TextQueries;
      if (Col == 0)
        S = N->Index < Names.size() ? Names[N->Index] : L"Item " + std::to_wstring(N->Index);
      else if (Col == 1)
        S = std::to_wstring(N->Index * 10) + L" KB";
      else
        S = L"File";
    };
    T->SetRootNodeCount(Count);
    return T;
  }

  // Client point of the middle of a row (cell of column 0, some way into the text).
  static POINT RowPoint(TBaseVirtualTree* T, int Row, int X = 40) {
    RECT R = T->TreeRect();
    return POINT{X, R.top + Row * T->DefaultNodeHeight() + T->DefaultNodeHeight() / 2 - 0};
  }
  // A click on a row, plain or with a modifier key (VK_CONTROL, VK_SHIFT) held.
  static void ClickRow(TBaseVirtualTree* T, int Row, int X = 40, WORD Modifier = 0) {
    POINT P = RowPoint(T, Row, X);
    if (Modifier)
      ClickWith(ScreenPoint(T, P.x, P.y), Modifier);
    else
      Click(T, mbLeft, P.x, P.y);
    PumpFor(GetDoubleClickTime() / 4);  // two clicks on one spot must not make a double click
  }
  static std::vector<unsigned> SelectedIndexes(TBaseVirtualTree* T) {
    std::vector<unsigned> R;
    for (PVirtualNode N : T->GetSelectedNodes()) R.push_back(N->Index);
    return R;
  }

  std::unique_ptr<TForm> Form;
  int TextQueries = 0;
};

}  // namespace

TEST_F(VirtualTreeTest, MillionRowsAreVirtualAndAskedForOnlyWhenShown) {
  auto* T = MakeList(1000000);
  ASSERT_TRUE(ShowAndWait(*Form));
  EXPECT_EQ(T->VisibleCount(), 1000000);
  // Only the rows on screen were made and asked for.
  size_t Visible = static_cast<size_t>(T->ClientHeight() / T->DefaultNodeHeight()) + 2;
  EXPECT_LE(T->MadeNodeCount(), Visible + 2);
  EXPECT_GT(TextQueries, 0);
  EXPECT_LE(TextQueries, static_cast<int>(Visible * 3 * 2));
  // The last row is reached directly, and so are rows in between.
  T->SetFocus();
  PressKey(VK_END);
  ASSERT_NE(T->FocusedNode(), nullptr);
  EXPECT_EQ(T->FocusedNode()->Index, 999999u);
  EXPECT_EQ(T->VisibleRowOf(T->FocusedNode()), 999999);
  EXPECT_EQ(T->GetNodeAtRow(500000)->Index, 500000u);
  EXPECT_LE(T->MadeNodeCount(), 3 * Visible + 4);
  // Page Down from the top moves by a page of rows and scrolls with it.
  PressKey(VK_HOME);
  EXPECT_EQ(T->OffsetY(), 0);
  PressKey(VK_NEXT);
  int Page = T->ClientTreeHeight() / T->DefaultNodeHeight() - 1;
  EXPECT_EQ(static_cast<int>(T->FocusedNode()->Index), Page);
  PressKey(VK_DOWN);
  EXPECT_EQ(static_cast<int>(T->FocusedNode()->Index), Page + 1);
  EXPECT_LT(T->OffsetY(), 0);
  // Paging through many rows (four times the threshold; each page is painted) does not keep a
  // node per row seen: plain nodes out of view go.
  T->TrimThreshold = 1000;
  for (int Y = 0; Y < 4000 * T->DefaultNodeHeight(); Y += T->ClientTreeHeight()) {
    T->SetOffsetY(-Y);
    T->Update();
  }
  EXPECT_LT(T->MadeNodeCount(), 1000u + 2 * Visible);
  // A search that matches nothing walks every row once and leaves the count bounded too.
  T->SetRootNodeCount(100000);
  PressKey(VK_HOME);
  TypeText(L"z");
  EXPECT_LT(T->MadeNodeCount(), 1000u + 4100u);
  EXPECT_EQ(T->FocusedNode()->Index, 0u);
  PressKey(VK_END);
  // Lowering the count drops the made nodes above it, and the focus with them.
  T->SetRootNodeCount(10);
  EXPECT_EQ(T->FocusedNode(), nullptr);
  EXPECT_EQ(T->OffsetY(), 0);
  EXPECT_LE(T->MadeNodeCount(), 10u);
}

// A tree laid out at 96 dpi in a form that moves to 144 dpi: the rows and the header grow with the
// text drawn in them, and come back on the way back; the columns keep their owners' widths.
TEST_F(VirtualTreeTest, RowsAndHeaderFollowTheDensity) {
  TVirtualStringTree* T = MakeList(50);
  T->SetDefaultNodeHeight(18);
  T->Header().SetHeight(20);
  Form->Show();
  Pump(10);
  struct Case {
    int PPI, Row, Header;
  } cases[] = {{144, 27, 30}, {96, 18, 20}, {192, 36, 40}};
  for (const auto& c : cases) {
    Form->ScaleForPPI(c.PPI);
    Pump(10);
    EXPECT_EQ(T->DefaultNodeHeight(), c.Row) << c.PPI;
    EXPECT_EQ(T->Header().Height(), c.Header) << c.PPI;
    EXPECT_EQ(T->Header().Columns(0)->Width(), 120) << c.PPI;
    // The font's text fits a row, at every density.
    HDC DC = GetDC(nullptr);
    TCanvas C(DC);
    C.Font().Assign(T->Font());
    const int Text96 = MulDiv(C.TextHeight(L"\u00C9{_j"), 96, C.Font().PixelsPerInch());
    C.SetHandle(nullptr);
    ReleaseDC(nullptr, DC);
    EXPECT_GE(MulDiv(T->DefaultNodeHeight(), 96, c.PPI), Text96) << c.PPI;
  }
}

TEST_F(VirtualTreeTest, ScrollOffsetsReadCanBeSetBack) {
  auto* T = MakeList(1000);
  for (int I = 0; I < 3; ++I) T->Header().Columns(I)->SetWidth(300);  // wider than the window
  ASSERT_TRUE(ShowAndWait(*Form));
  T->SetOffsetXY(POINT{-100, -40 * T->DefaultNodeHeight()});
  POINT Saved = T->OffsetXY();
  EXPECT_EQ(Saved.x, -100);
  EXPECT_EQ(Saved.y, -40 * T->DefaultNodeHeight());
  T->SetOffsetXY(POINT{0, -500 * T->DefaultNodeHeight()});
  EXPECT_EQ(T->OffsetY(), -500 * T->DefaultNodeHeight());
  T->SetOffsetXY(Saved);
  EXPECT_EQ(T->OffsetXY().x, Saved.x);
  EXPECT_EQ(T->OffsetXY().y, Saved.y);
  EXPECT_EQ(T->GetNodeAt(1, T->TreeRect().top + 1)->Index, 40u);
}

// Counts the frame changes (WM_NCCALCSIZE) a window goes through.
LRESULT CALLBACK CountFrameChanges(HWND W, UINT Msg, WPARAM WP, LPARAM LP, UINT_PTR, DWORD_PTR Data) {
  if (Msg == WM_NCCALCSIZE) ++*reinterpret_cast<int*>(Data);
  return DefSubclassProc(W, Msg, WP, LP);
}

TEST_F(VirtualTreeTest, ScrollBarsEndAsNeededWithOneFrameChangePerUpdate) {
  // Each update leaves the bars as showing them one after the other would: the vertical bar
  // when the rows do not fit the height left by a horizontal bar, the horizontal one when the
  // columns do not fit the width left by a vertical bar. Where either "none" or "both" would be
  // consistent, the bars already shown decide. A scrolled-to-the-end view stays at its end.
  // However many bars change, the window's frame changes at most once. A caller that lays the
  // bars out inside the update (its count and columns final) gets the same bars, with the frame
  // change made then and none at the end; only a tree at its top lays them out early.
  auto* T = MakeList(0);
  T->SetDefaultNodeHeight(2);  // fine steps: the rows' height lands anywhere within a bar's size
  ASSERT_TRUE(ShowAndWait(*Form));
  const HWND W = T->HandleValue();
  ASSERT_EQ(GetWindowLongW(W, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL), 0);
  const int FullW = T->ClientWidth(), FullH = T->ClientTreeHeight();  // no bars
  const int CX = GetSystemMetrics(SM_CXVSCROLL), CY = GetSystemMetrics(SM_CYHSCROLL);
  const int RH = T->DefaultNodeHeight();
  ASSERT_GT(CX, 2 * RH);
  ASSERT_GT(CY, 2 * RH);
  int FrameChanges = 0;
  ASSERT_TRUE(SetWindowSubclass(W, CountFrameChanges, 1, reinterpret_cast<DWORD_PTR>(&FrameChanges)));
  // Rows whose total height is at most H; columns whose total width is Wd. Early: the bars are
  // laid out before the update ends (LaidOut: whether they were; AtLayOut: frame changes then).
  bool LaidOut = false;
  int AtLayOut = 0;
  auto Set = [&](int H, int Wd, bool Early = false) {
    T->BeginUpdate();
    T->SetRootNodeCount(static_cast<unsigned>(H / RH));
    T->Header().Columns(0)->SetWidth(Wd - 240);
    T->Header().Columns(1)->SetWidth(120);
    T->Header().Columns(2)->SetWidth(120);
    if (Early) {
      LaidOut = T->LayOutScrollBarsNow();
      AtLayOut = FrameChanges;
      EXPECT_TRUE(T->Updating());
    }
    T->EndUpdate();
  };
  enum TStart { None, BothAtTheEnd };
  struct TCase {
    const char* What;
    TStart Start;
    int H, Wd;  // rows' height and columns' width
    bool V, Hz;
  } Cases[] = {
      {"everything fits", None, FullH - CY, FullW - CX, false, false},
      {"everything fits, bars shown before", BothAtTheEnd, FullH - CY, FullW - CX, false, false},
      {"rows overflow", None, FullH + 20 * RH, FullW - CX, true, false},
      {"rows overflow, bars shown before", BothAtTheEnd, FullH + 20 * RH, FullW - CX, true, false},
      {"columns overflow", None, FullH - CY, FullW + 50, false, true},
      {"columns overflow, bars shown before", BothAtTheEnd, FullH - CY, FullW + 50, false, true},
      {"both overflow", None, 3 * FullH, 2 * FullW, true, true},
      {"both overflow, bars shown before", BothAtTheEnd, 3 * FullH, 2 * FullW, true, true},
      {"the vertical bar makes columns overflow", None, FullH + 20 * RH, FullW - CX / 2, true, true},
      {"the horizontal bar makes rows overflow", None, FullH - CY / 2, FullW + 50, true, true},
      {"the horizontal bar makes rows overflow, bars shown before", BothAtTheEnd, FullH - CY / 2, FullW + 50, true,
       true},
      {"each fits only without the other's bar", None, FullH - CY / 2, FullW - CX / 2, false, false},
      {"each fits only without the other's bar, bars shown before", BothAtTheEnd, FullH - CY / 2, FullW - CX / 2, true,
       true},
      {"rows exactly fill the height", None, FullH / RH * RH, FullW - CX, false, false},
      {"columns exactly fill the width", None, FullH - CY, FullW, false, false},
  };
  for (bool Early : {false, true}) {
    for (const TCase& K : Cases) {
      SCOPED_TRACE(testing::Message() << K.What << (Early ? ", laid out early" : ""));
      if (K.Start == None) {
        Set(0, 300);
      } else {
        Set(4 * FullH, 3 * FullW);
        T->SetOffsetXY(POINT{-100000, -100000});
      }
      const POINT Before = T->OffsetXY();
      FrameChanges = 0;
      Set(K.H, K.Wd, Early);
      EXPECT_LE(FrameChanges, 1);
      if (Early) {
        EXPECT_EQ(LaidOut, K.Start == None);
        if (LaidOut) {
          EXPECT_EQ(FrameChanges, AtLayOut);  // nothing left for the end of the update
        }
      }
      const LONG Style = GetWindowLongW(W, GWL_STYLE);
      ASSERT_EQ((Style & WS_VSCROLL) != 0, K.V);
      ASSERT_EQ((Style & WS_HSCROLL) != 0, K.Hz);
      const int PageV = FullH - (K.Hz ? CY : 0), PageH = FullW - (K.V ? CX : 0);
      EXPECT_EQ(T->ClientTreeHeight(), PageV);
      EXPECT_EQ(T->ClientWidth(), PageH);
      const int RangeV = K.H / RH * RH;
      const int WantY = K.Start == None ? 0 : std::max(0, RangeV - PageV);
      const int WantX = K.Start == None ? 0 : std::max(0, K.Wd - PageH);
      EXPECT_EQ(-T->OffsetY(), WantY);
      EXPECT_EQ(-T->OffsetX(), WantX);
      EXPECT_LE(-T->OffsetY(), -Before.y);
      SCROLLINFO SI{};
      SI.cbSize = sizeof SI;
      SI.fMask = SIF_ALL;
      if (K.V) {
        ASSERT_TRUE(GetScrollInfo(W, SB_VERT, &SI));
        EXPECT_EQ(SI.nMin, 0);
        EXPECT_EQ(SI.nMax, RangeV - 1);
        EXPECT_EQ(static_cast<int>(SI.nPage), PageV);
        EXPECT_EQ(SI.nPos, WantY);
      }
      if (K.Hz) {
        ASSERT_TRUE(GetScrollInfo(W, SB_HORZ, &SI));
        EXPECT_EQ(SI.nMin, 0);
        EXPECT_EQ(SI.nMax, K.Wd - 1);
        EXPECT_EQ(static_cast<int>(SI.nPage), PageH);
        EXPECT_EQ(SI.nPos, WantX);
      }
    }
  }
  // The same figures again change nothing at all; a resize of the window settles the same way.
  FrameChanges = 0;
  Set(3 * FullH, 2 * FullW);
  Set(3 * FullH, 2 * FullW);
  EXPECT_LE(FrameChanges, 1);
  RemoveWindowSubclass(W, CountFrameChanges, 1);
  Form->SetClientSize(FullW + 40 + CX, 360);
  Pump();
  EXPECT_TRUE(GetWindowLongW(W, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(T->ClientWidth(), FullW + 40);
}

// Counts the paints of a window's client area.
LRESULT CALLBACK CountPaints(HWND W, UINT Msg, WPARAM WP, LPARAM LP, UINT_PTR, DWORD_PTR Data) {
  if (Msg == WM_PAINT) ++*reinterpret_cast<int*>(Data);
  return DefSubclassProc(W, Msg, WP, LP);
}

TEST_F(VirtualTreeTest, ScrollBarsComeRightAfterTheRowsAndLookAsTheSystemDrawsThem) {
  // A count or column change that brings, changes or takes away scroll bars paints the rows
  // first and the bars right after (drawing a bar is slow under Wine); once the messages are
  // pumped, the window looks exactly as a full repaint by the system makes it.
  auto* T = MakeList(0);
  ASSERT_TRUE(ShowAndWait(*Form));
  const HWND W = T->HandleValue();
  int RowPaints = 0;
  ASSERT_TRUE(SetWindowSubclass(W, CountPaints, 2, reinterpret_cast<DWORD_PTR>(&RowPaints)));
  auto FullRepaint = [&] {
    RedrawWindow(W, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    return WindowPixels(W, true);
  };
  const std::vector<DWORD> NoBars = FullRepaint();
  struct TCase {
    const char* What;
    unsigned Rows;
    int FirstWidth;
    bool V, H;
  } Cases[] = {
      {"a vertical bar comes", 500, 120, true, false},       {"its figures change", 5000, 120, true, false},
      {"a horizontal bar comes too", 5000, 900, true, true}, {"both go", 3, 120, false, false},
      {"both come at once", 100000, 900, true, true},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.What);
    RowPaints = 0;
    T->BeginUpdate();
    T->SetRootNodeCount(K.Rows);
    T->Header().Columns(0)->SetWidth(K.FirstWidth);
    T->EndUpdate();
    const LONG Style = GetWindowLongW(W, GWL_STYLE);
    ASSERT_EQ((Style & WS_VSCROLL) != 0, K.V);
    ASSERT_EQ((Style & WS_HSCROLL) != 0, K.H);
    Pump();
    EXPECT_GE(RowPaints, 1);
    const std::vector<DWORD> Shown = WindowPixels(W, true);
    const std::vector<DWORD> Repainted = FullRepaint();
    ASSERT_EQ(Shown.size(), Repainted.size());
    EXPECT_TRUE(Shown == Repainted) << "pixels differ: "
                                    << std::inner_product(Shown.begin(), Shown.end(), Repainted.begin(), 0,
                                                          std::plus<>(), std::not_equal_to<>());
    if (K.V || K.H) {
      EXPECT_FALSE(Shown == NoBars);
    }
  }
  RemoveWindowSubclass(W, CountPaints, 2);
}

TEST_F(VirtualTreeTest, NodesHandedOutStayValidThroughLongPagingAndSearch) {
  // Owners keep node pointers (a node per shell item, a bolded node); by default nothing the
  // tree handed out is dropped, however many rows are made.
  auto* T = MakeList(100000);
  auto Freed = std::make_shared<int>(0);  // the tree outlives this body: it goes with the form
  T->OnFreeNode = [Freed](TBaseVirtualTree*, PVirtualNode) { ++*Freed; };
  ASSERT_TRUE(ShowAndWait(*Form));
  PVirtualNode Kept = T->GetNodeByIndex(nullptr, 5);
  PVirtualNode KeptFar = T->GetNodeByIndex(nullptr, 70000);
  ASSERT_NE(Kept, nullptr);
  // Pages painted (by default nothing is trimmed), then a search that makes a node for every row.
  for (int Y = 0; Y < 4000 * T->DefaultNodeHeight(); Y += T->ClientTreeHeight()) {
    T->SetOffsetY(-Y);
    T->Update();
  }
  T->SetFocus();
  PressKey(VK_HOME);
  TypeText(L"z");  // matches nothing: walks all 100,000 rows
  EXPECT_GT(T->MadeNodeCount(), 30000u);
  ASSERT_EQ(*Freed, 0);
  EXPECT_EQ(T->GetNodeByIndex(nullptr, 5), Kept);
  EXPECT_EQ(T->GetNodeByIndex(nullptr, 70000), KeptFar);
  EXPECT_EQ(Kept->Index, 5u);
  EXPECT_EQ(T->VisibleRowOf(Kept), 5);
  EXPECT_EQ(T->Text(Kept, 0), L"Item 5");
  EXPECT_EQ(T->Text(KeptFar, 1), L"700000 KB");
}

TEST_F(VirtualTreeTest, RowLookupsAgreeWithAWalkAfterSelectionsAndStructureChanges) {
  auto* T = MakeList(60);
  // Every tenth row has three children.
  T->OnInitNode = [](TBaseVirtualTree*, PVirtualNode Parent, PVirtualNode N, TVirtualNodeInitStates& S) {
    if (!Parent && N->Index % 10 == 0) S |= ivsHasChildren;
  };
  T->OnInitChildren = [](TBaseVirtualTree*, PVirtualNode, unsigned& Count) { Count = 3; };
  ASSERT_TRUE(ShowAndWait(*Form));
  // Row i per a walk over the visible rows must be what GetNodeAtRow and VisibleRowOf say.
  auto Check = [T](const char* Step, int ExpectedRows) {
    int Row = 0;
    for (PVirtualNode N = T->GetFirstVisible(); N; N = T->GetNextVisible(N), ++Row) {
      ASSERT_EQ(T->GetNodeAtRow(Row), N) << Step << ", row " << Row;
      ASSERT_EQ(T->VisibleRowOf(N), Row) << Step << ", row " << Row;
    }
    EXPECT_EQ(Row, ExpectedRows) << Step;
    EXPECT_EQ(T->VisibleCount(), ExpectedRows) << Step;
    EXPECT_EQ(T->GetNodeAtRow(ExpectedRows), nullptr) << Step;
  };
  T->SetFocus();
  PressKey('A', ssCtrl);  // a node for every row
  EXPECT_EQ(T->SelectedCount(), 60u);
  Check("all selected", 60);
  PressKey(VK_END);
  EXPECT_EQ(T->FocusedNode()->Index, 59u);
  PressKey(VK_PRIOR);
  EXPECT_EQ(T->VisibleRowOf(T->FocusedNode()), 59 - (T->ClientTreeHeight() / T->DefaultNodeHeight() - 1));
  PVirtualNode N0 = T->GetNodeByIndex(nullptr, 0), N10 = T->GetNodeByIndex(nullptr, 10),
               N20 = T->GetNodeByIndex(nullptr, 20);
  T->SetExpanded(N0, true);
  T->SetExpanded(N10, true);
  T->SetExpanded(N20, true);
  Check("three expanded", 69);
  T->SetIsVisible(T->GetNodeByIndex(nullptr, 5), false);
  T->SetIsVisible(T->GetNodeByIndex(N10, 1), false);
  Check("two hidden", 67);
  T->DeleteChildren(N20);  // an expanded node loses its rows with its children
  EXPECT_FALSE(T->Expanded(N20));
  Check("children deleted", 64);
  T->SetExpanded(N0, false);
  T->SetIsVisible(T->GetNodeByIndex(nullptr, 5), true);
  T->DeleteNode(T->GetNodeByIndex(nullptr, 30));
  Check("collapsed, shown again, deleted", 61);
  T->SetRootNodeCount(15);
  Check("fewer rows", 17);
  T->SetExpanded(N10, false);
  Check("flat again", 15);
}

TEST_F(VirtualTreeTest, ClickCtrlShiftAndRubberBandSelection) {
  auto* T = MakeList(8);  // rows end well above the bottom: room for a rubber band
  int Changes = 0;
  T->OnChange = [&](TBaseVirtualTree*, PVirtualNode) { ++Changes; };
  ASSERT_TRUE(ShowAndWait(*Form));

  ClickRow(T, 1);
  EXPECT_EQ(SelectedIndexes(T), (std::vector<unsigned>{1}));
  EXPECT_EQ(T->FocusedNode()->Index, 1u);
  EXPECT_GT(Changes, 0);
  ClickRow(T, 3, 40, VK_CONTROL);
  ClickRow(T, 5, 40, VK_CONTROL);
  EXPECT_EQ(SelectedIndexes(T), (std::vector<unsigned>{1, 3, 5}));
  ClickRow(T, 3, 60, VK_CONTROL);  // Ctrl toggles
  EXPECT_EQ(SelectedIndexes(T), (std::vector<unsigned>{1, 5}));
  // Shift: a range from the anchor (the last Ctrl-clicked row) replaces the selection.
  ClickRow(T, 6, 40, VK_SHIFT);
  EXPECT_EQ(SelectedIndexes(T), (std::vector<unsigned>{3, 4, 5, 6}));
  // A right click on a row outside the selection selects that row alone; inside it keeps it.
  POINT R2 = RowPoint(T, 2);
  Click(T, mbRight, R2.x, R2.y);
  Pump();
  EXPECT_EQ(SelectedIndexes(T), (std::vector<unsigned>{2}));
  EXPECT_EQ(T->FocusedNode()->Index, 2u);
  // A plain click selects one row again.
  ClickRow(T, 0);
  EXPECT_EQ(SelectedIndexes(T), (std::vector<unsigned>{0}));
  // Hot tracking follows the mouse over rows and ends on empty space.
  T->SetPaintOptions(T->TreeOptions().PaintOptions | toHotTrack);
  POINT H4 = RowPoint(T, 4);
  MoveMouse(ScreenPoint(T, H4.x, H4.y));
  ASSERT_NE(T->HotNode(), nullptr);
  EXPECT_EQ(T->HotNode()->Index, 4u);
  MoveMouse(ScreenPoint(T, 200, T->TreeRect().top + 12 * T->DefaultNodeHeight()));
  EXPECT_EQ(T->HotNode(), nullptr);

  // Rubber band: from empty space below the rows up over rows 5..7.
  RECT TR = T->TreeRect();
  int H = T->DefaultNodeHeight();
  POINT From = ScreenPoint(T, 200, TR.top + 10 * H);
  POINT To = ScreenPoint(T, 100, TR.top + 5 * H + H / 2);
  Drag(From, To, 10);
  Pump();
  EXPECT_EQ(SelectedIndexes(T), (std::vector<unsigned>{5, 6, 7}));
  // A press on empty space with a move below the drag threshold selects nothing.
  PumpFor(GetDoubleClickTime() + 50);
  POINT P = ScreenPoint(T, 200, TR.top + 10 * H);
  Drag(P, POINT{P.x + 1, P.y - 1}, 1);
  Pump();
  EXPECT_TRUE(SelectedIndexes(T).empty());
}

TEST_F(VirtualTreeTest, KeyboardNavigationWithRanges) {
  auto* T = MakeList(200);
  ASSERT_TRUE(ShowAndWait(*Form));
  T->SetFocus();
  Pump();
  PressKey(VK_DOWN);  // nothing focused: the first row
  EXPECT_EQ(T->FocusedNode()->Index, 0u);
  PressKey(VK_DOWN);
  PressKey(VK_DOWN);
  EXPECT_EQ(T->FocusedNode()->Index, 2u);
  EXPECT_EQ(SelectedIndexes(T), (std::vector<unsigned>{2}));
  PressKey(VK_DOWN, ssShift);
  PressKey(VK_DOWN, ssShift);
  EXPECT_EQ(SelectedIndexes(T), (std::vector<unsigned>{2, 3, 4}));
  PressKey(VK_UP, ssShift);
  EXPECT_EQ(SelectedIndexes(T), (std::vector<unsigned>{2, 3}));
  PressKey(VK_DOWN, ssCtrl);  // Ctrl+Down scrolls the view, the focus stays
  EXPECT_EQ(T->FocusedNode()->Index, 3u);
  // Space selects the focused row; Ctrl+Space toggles it and keeps the rest. The focus moves
  // alone with a Ctrl+click or from code.
  struct {
    int FocusRow;  // -1: stays
    TShiftState Shift;
    std::vector<unsigned> Expected;
  } SpaceCases[] = {
      {-1, ssCtrl, {2}},      {-1, ssCtrl, {2, 3}}, {-1, 0, {2, 3}},
      {6, ssCtrl, {2, 3, 6}}, {6, ssCtrl, {2, 3}},  {0, 0, {0, 2, 3}},
  };
  for (const auto& C : SpaceCases) {
    if (C.FocusRow >= 0) T->SetFocusedNode(T->GetNodeAtRow(C.FocusRow));
    PressKey(VK_SPACE, C.Shift);
    EXPECT_EQ(SelectedIndexes(T), C.Expected) << "focus row " << C.FocusRow << " shift " << C.Shift;
    EXPECT_TRUE(T->SearchBuffer().empty());
  }
  T->ClearSelection();
  T->SetFocusedNode(T->GetNodeAtRow(3));
  PressKey(VK_END);
  EXPECT_EQ(T->FocusedNode()->Index, 199u);
  EXPECT_EQ(SelectedIndexes(T), (std::vector<unsigned>{199}));
  // The focused row is in view at the bottom.
  RECT R = T->GetDisplayRect(T->FocusedNode(), NoColumn, false);
  EXPECT_LE(R.bottom, T->TreeRect().bottom);
  EXPECT_GE(R.top, T->TreeRect().top);
  PressKey(VK_PRIOR);
  int Page = T->ClientTreeHeight() / T->DefaultNodeHeight() - 1;
  EXPECT_EQ(static_cast<int>(T->FocusedNode()->Index), 199 - Page);
  PressKey(VK_HOME, ssShift);
  EXPECT_EQ(SelectedIndexes(T).size(), static_cast<size_t>(199 - Page + 1));
  PressKey('A', ssCtrl);
  EXPECT_EQ(T->SelectedCount(), 200u);
}

TEST_F(VirtualTreeTest, HeaderClicksSortGlyphReorderAndResize) {
  auto* T = MakeList(20);
  std::vector<std::pair<TColumnIndex, TMouseButton>> Clicks;
  T->OnHeaderClick = [&](TBaseVirtualTree* S, const TVTHeaderHitInfo& HI) {
    Clicks.push_back({HI.Column, HI.Button});
    if (HI.Button != mbLeft) return;
    auto& H = S->Header();
    if (H.SortColumn() == HI.Column)
      H.SetSortDirection(H.SortDirection() == sdAscending ? sdDescending : sdAscending);
    else {
      H.SetSortColumn(HI.Column);
      H.SetSortDirection(sdAscending);
    }
  };
  std::vector<std::pair<TColumnIndex, int>> Dragged;
  T->OnHeaderDragged = [&](TBaseVirtualTree*, TColumnIndex C, int Old) { Dragged.push_back({C, Old}); };
  int Resized = -1;
  T->OnColumnResize = [&](TBaseVirtualTree*, TColumnIndex C) { Resized = C; };
  ASSERT_TRUE(ShowAndWait(*Form));
  int HY = T->Header().Height() / 2;

  Click(T, mbLeft, 180, HY);  // "Size"
  PumpFor(GetDoubleClickTime() / 4);
  EXPECT_EQ(T->Header().SortColumn(), 1);
  EXPECT_EQ(T->Header().SortDirection(), sdAscending);
  Click(T, mbLeft, 190, HY);
  PumpFor(GetDoubleClickTime() / 4);
  EXPECT_EQ(T->Header().SortDirection(), sdDescending);
  Click(T, mbRight, 300, HY);  // "Type", right button
  ASSERT_EQ(Clicks.size(), 3u);
  EXPECT_EQ(Clicks[2], std::make_pair(TColumnIndex{2}, mbRight));
  EXPECT_EQ(T->Header().SortColumn(), 1) << "a right click does not sort";

  // Drag "Type" onto the left half of "Size": Type goes before Size.
  Drag(ScreenPoint(T, 300, HY), ScreenPoint(T, 135, HY), 10);
  Pump();
  ASSERT_EQ(Dragged.size(), 1u);
  EXPECT_EQ(Dragged[0], std::make_pair(TColumnIndex{2}, 2));
  EXPECT_EQ(T->Header().PositionOrder(), (std::vector<TColumnIndex>{0, 2, 1}));
  EXPECT_EQ(T->Header().Columns(2)->Left(), 120);
  // The cells follow their column.
  EXPECT_EQ(T->GetHitTestInfoAt(130, T->TreeRect().top + 2).HitColumn, 2);

  // Resize "Name" by dragging its right edge.
  Drag(ScreenPoint(T, 120, HY), ScreenPoint(T, 160, HY), 8);
  Pump();
  EXPECT_EQ(T->Header().Columns(0)->Width(), 160);
  EXPECT_EQ(Resized, 0);
  EXPECT_EQ(Clicks.size(), 3u) << "neither a drag nor a resize is a click";
  // A double click on the right edge of "Name" fits it to the widest text shown.
  T->Header().SetOptions(T->Header().Options() | hoDblClickResize);
  PumpFor(GetDoubleClickTime() + 50);
  DoubleClickAt(ScreenPoint(T, 160, HY));
  int Fitted = T->Header().Columns(0)->Width();
  EXPECT_LT(Fitted, 160);
  EXPECT_GT(Fitted, 40);
  Resized = -1;
  // Right of the last column there is no cell.
  EXPECT_EQ(T->GetHitTestInfoAt(T->Header().TotalWidth() + 5, T->TreeRect().top + 2).HitColumn, NoColumn);
}

TEST_F(VirtualTreeTest, LazyChildrenAndThreeStateChecksPropagate) {
  auto* T = new TVirtualStringTree(Form.get());
  T->SetParent(Form.get());
  T->SetAlign(alClient);
  T->SetMiscOptions(T->TreeOptions().MiscOptions | toCheckSupport);
  int InitChildrenCalls = 0;
  T->OnInitNode = [](TBaseVirtualTree* S, PVirtualNode Parent, PVirtualNode N, TVirtualNodeInitStates& States) {
    if (!Parent) {
      States |= ivsHasChildren;
      S->SetCheckType(N, ctTriStateCheckBox);
    } else {
      S->SetCheckType(N, ctCheckBox);
    }
  };
  T->OnInitChildren = [&](TBaseVirtualTree*, PVirtualNode, unsigned& Count) {
    ++InitChildrenCalls;
    Count = 3;
  };
  T->OnGetText = [](TBaseVirtualTree* S, PVirtualNode N, TColumnIndex, TVSTTextType, std::wstring& Text) {
    Text = (S->GetNodeLevel(N) == 0 ? L"Group " : L"Item ") + std::to_wstring(N->Index);
  };
  T->SetRootNodeCount(3);
  ASSERT_TRUE(ShowAndWait(*Form));
  EXPECT_EQ(InitChildrenCalls, 0) << "children are counted only when asked for";
  EXPECT_EQ(T->VisibleCount(), 3);

  auto Find = [&](int Row, unsigned Position) {
    // The x of a part of a row (button or check box), found by hit testing along the row.
    POINT P = RowPoint(T, Row, 0);
    for (int X = 0; X < 120; ++X)
      if (T->GetHitTestInfoAt(X, P.y).HitPositions & Position) return POINT{X + 2, P.y};
    return POINT{-1, -1};
  };
  // Expanding the first group with its button asks for its children once.
  POINT B = Find(0, hiOnItemButton);
  ASSERT_GE(B.x, 0);
  Click(T, mbLeft, B.x, B.y);
  PumpFor(GetDoubleClickTime() / 4);
  EXPECT_EQ(InitChildrenCalls, 1);
  EXPECT_EQ(T->VisibleCount(), 6);
  PVirtualNode G0 = T->GetNodeByIndex(nullptr, 0);
  EXPECT_TRUE(T->Expanded(G0));
  // The keyboard does it too: Right on the second group.
  T->SetFocusedNode(T->GetNodeAtRow(4));
  T->SetFocus();
  Pump();
  PressKey(VK_RIGHT);
  EXPECT_EQ(InitChildrenCalls, 2);
  EXPECT_EQ(T->VisibleCount(), 9);
  PressKey(VK_LEFT);
  EXPECT_EQ(T->VisibleCount(), 6);

  // Ticking one child makes the group mixed; ticking the others makes it checked.
  POINT C = Find(1, hiOnItemCheckbox);
  ASSERT_GE(C.x, 0);
  Click(T, mbLeft, C.x, C.y);
  PumpFor(GetDoubleClickTime() / 4);
  PVirtualNode Item0 = T->GetNodeByIndex(G0, 0);
  EXPECT_EQ(T->CheckState(Item0), csCheckedNormal);
  EXPECT_EQ(T->CheckState(G0), csMixedNormal);
  Click(T, mbLeft, C.x, RowPoint(T, 2).y);
  PumpFor(GetDoubleClickTime() / 4);
  Click(T, mbLeft, C.x, RowPoint(T, 3).y);
  PumpFor(GetDoubleClickTime() / 4);
  EXPECT_EQ(T->CheckState(G0), csCheckedNormal);
  // Unticking the group unticks every child; Space on a child ticks it, the group is mixed.
  POINT GC = Find(0, hiOnItemCheckbox);
  Click(T, mbLeft, GC.x, GC.y);
  PumpFor(GetDoubleClickTime() / 4);
  for (unsigned I = 0; I < 3; ++I) EXPECT_EQ(T->CheckState(T->GetNodeByIndex(G0, I)), csUncheckedNormal);
  EXPECT_EQ(T->CheckState(G0), csUncheckedNormal);
  T->SetFocusedNode(T->GetNodeByIndex(G0, 2));
  T->SetFocus();
  Pump();
  PressKey(VK_SPACE);
  EXPECT_EQ(T->CheckState(T->GetNodeByIndex(G0, 2)), csCheckedNormal);
  EXPECT_EQ(T->CheckState(G0), csMixedNormal);
  // A checked group passes its state to children made later.
  PVirtualNode G2 = T->GetNodeByIndex(nullptr, 2);
  T->SetCheckState(G2, csCheckedNormal);
  EXPECT_EQ(T->CheckState(T->GetNodeByIndex(G2, 1)), csCheckedNormal);
  if (const char* Out = std::getenv("QZ_VTREE_TREE_SCREENSHOT")) {
    RedrawWindow(T->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpFor(200);  // the screen shows what was drawn once the window's surface is flushed
    EXPECT_TRUE(SaveScreenshot(Form->Handle(), qztest::UnixToWinePath(Out)));
  }
  // OnChecking may refuse.
  T->OnChecking = [](TBaseVirtualTree*, PVirtualNode, TCheckState&, bool& Allowed) { Allowed = false; };
  T->SetCheckState(G2, csUncheckedNormal);
  EXPECT_EQ(T->CheckState(G2), csCheckedNormal);
}

TEST_F(VirtualTreeTest, InPlaceRenameAcceptedAndCancelled) {
  auto* T = MakeList(5, {L"alpha.txt", L"beta.txt", L"gamma.txt", L"delta.txt", L"eps.txt"});
  T->SetMiscOptions(T->TreeOptions().MiscOptions | toEditable);
  std::vector<std::wstring> NewTexts;
  int Cancelled = 0, Edited = 0;
  T->OnNewText = [&](TBaseVirtualTree*, PVirtualNode N, TColumnIndex Col, const std::wstring& S) {
    NewTexts.push_back(std::to_wstring(N->Index) + L":" + std::to_wstring(Col) + L":" + S);
  };
  T->OnEdited = [&](TBaseVirtualTree*, PVirtualNode, TColumnIndex) { ++Edited; };
  T->OnEditCancelled = [&](TBaseVirtualTree*, TColumnIndex) { ++Cancelled; };
  ASSERT_TRUE(ShowAndWait(*Form));
  ClickRow(T, 1);
  PressKey(VK_F2);
  ASSERT_TRUE(T->IsEditing());
  EXPECT_EQ(T->Editor()->Text(), L"beta.txt");
  TypeText(L"renamed.txt");
  PressKey(VK_RETURN);
  EXPECT_FALSE(T->IsEditing());
  ASSERT_EQ(NewTexts.size(), 1u);
  EXPECT_EQ(NewTexts[0], L"1:0:renamed.txt");
  EXPECT_EQ(Edited, 1);
  EXPECT_TRUE(T->Focused()) << "the focus comes back to the tree";

  // Escape drops the text.
  PressKey(VK_F2);
  ASSERT_TRUE(T->IsEditing());
  TypeText(L"other");
  PressKey(VK_ESCAPE);
  EXPECT_FALSE(T->IsEditing());
  EXPECT_EQ(Cancelled, 1);
  EXPECT_EQ(NewTexts.size(), 1u);
  EXPECT_TRUE(Form->Visible()) << "Escape went to the editor, not to the form";

  // A second click on the focused row starts editing after a pause.
  ClickRow(T, 2);
  PumpFor(GetDoubleClickTime() + 100);
  ClickRow(T, 2);
  EXPECT_TRUE(PumpUntil([&] { return T->IsEditing(); }, 3000));
  // Clicking another row accepts the text.
  TypeText(L"g2");
  ClickRow(T, 4);
  EXPECT_FALSE(T->IsEditing());
  ASSERT_EQ(NewTexts.size(), 2u);
  EXPECT_EQ(NewTexts[1], L"2:0:g2");
}

TEST_F(VirtualTreeTest, HintOfTheCellUnderTheMouse) {
  auto* T = MakeList(10);
  std::vector<std::pair<unsigned, TColumnIndex>> Asked;
  T->OnGetHint = [&](TBaseVirtualTree*, PVirtualNode N, TColumnIndex Col, std::wstring& Text) {
    Asked.push_back({N->Index, Col});
    Text = N->Index == 5 ? std::wstring() : L"Row " + std::to_wstring(N->Index) + L"\r\nsecond line";
  };
  T->SetShowHint(true);
  Application.ShowHint = true;
  ASSERT_TRUE(ShowAndWait(*Form));
  POINT P = RowPoint(T, 3, 150);  // "Size" column
  MoveMouse(ScreenPoint(T, P.x, P.y));
  EXPECT_TRUE(PumpUntil([&] { return !Asked.empty(); }, 3000));
  ASSERT_FALSE(Asked.empty());
  EXPECT_EQ(Asked.back(), std::make_pair(3u, TColumnIndex{1}));
  EXPECT_EQ(T->Hint(), L"Row 3\r\nsecond line");
  EXPECT_TRUE(
      PumpUntil([] { return Application.HintWindow() && IsWindowVisible(Application.HintWindow()->Handle()); }, 3000));
  // Another cell hides it and asks again once the mouse rests; an empty text shows nothing.
  P = RowPoint(T, 5, 40);
  MoveMouse(ScreenPoint(T, P.x, P.y));
  EXPECT_FALSE(IsWindowVisible(Application.HintWindow()->Handle()));
  EXPECT_TRUE(PumpUntil([&] { return Asked.back().first == 5u; }, 3000));
  PumpFor(300);
  EXPECT_FALSE(IsWindowVisible(Application.HintWindow()->Handle()));
  Application.CancelHint();
  Application.ShowHint = false;
}

TEST_F(VirtualTreeTest, TypeAheadSearchesFromTheFocusedRow) {
  auto* T = MakeList(6, {L"apple", L"banana", L"cherry", L"Chestnut", L"citrus", L"cherimoya"});
  ASSERT_TRUE(ShowAndWait(*Form));
  T->SetFocus();
  Pump();
  // Keys typed one after another continue a search however slowly the machine runs ...
  T->IncrementalSearchTimeout = kPatienceMs;
  TypeText(L"ch");
  EXPECT_EQ(T->FocusedNode()->Index, 2u);
  EXPECT_EQ(T->SearchBuffer(), L"ch");
  TypeText(L"es");  // "ches": from the focused row on, case ignored
  EXPECT_EQ(T->FocusedNode()->Index, 3u);
  // ... and a pause longer than the time-out ends it.
  T->IncrementalSearchTimeout = 50;
  TypeText(L"s");  // "chess": no match, nothing moves
  EXPECT_EQ(T->FocusedNode()->Index, 3u);
  EXPECT_TRUE(PumpUntil([&] { return T->SearchBuffer().empty(); }));  // the buffer times out
  TypeText(L"c");                                                     // a new search starts after the focused row
  EXPECT_EQ(T->FocusedNode()->Index, 4u);
  EXPECT_TRUE(PumpUntil([&] { return T->SearchBuffer().empty(); }));
  TypeText(L"c");
  EXPECT_EQ(T->FocusedNode()->Index, 5u);
  EXPECT_TRUE(PumpUntil([&] { return T->SearchBuffer().empty(); }));
  TypeText(L"c");  // wraps round
  EXPECT_EQ(T->FocusedNode()->Index, 2u);
  EXPECT_TRUE(PumpUntil([&] { return T->SearchBuffer().empty(); }));
  TypeText(L"zz");  // no match: nothing moves
  EXPECT_EQ(T->FocusedNode()->Index, 2u);
}

TEST_F(VirtualTreeTest, StoredTextsDeleteAndHiddenRows) {
  auto* T = new TVirtualStringTree(Form.get());
  T->SetParent(Form.get());
  T->SetAlign(alClient);
  PVirtualNode A = T->AddChild(nullptr);
  PVirtualNode B = T->AddChild(nullptr);
  PVirtualNode C = T->AddChild(nullptr);
  T->SetText(A, 0, L"a");
  T->SetText(B, 0, L"b");
  T->SetText(C, 0, L"c");
  PVirtualNode B1 = T->AddChild(B);
  T->SetText(B1, 0, L"b1");
  EXPECT_EQ(T->VisibleCount(), 3);
  T->SetExpanded(B, true);
  EXPECT_EQ(T->VisibleCount(), 4);
  EXPECT_EQ(T->GetNodeAtRow(2), B1);
  EXPECT_EQ(T->VisibleRowOf(C), 3);
  T->SetIsVisible(B, false);
  EXPECT_EQ(T->VisibleCount(), 2);
  EXPECT_EQ(T->GetNodeAtRow(1), C);
  T->SetIsVisible(B, true);
  T->SetSelected(B1, true);
  T->DeleteNode(B);
  EXPECT_EQ(T->SelectedCount(), 0u);
  EXPECT_EQ(T->RootNodeCount(), 2u);
  EXPECT_EQ(C->Index, 1u);
  EXPECT_EQ(T->Text(T->GetNodeByIndex(nullptr, 1), 0), L"c");
  EXPECT_EQ(T->VisibleCount(), 2);
  // Without an OnNewText handler an edit is stored.
  T->SetMiscOptions(T->TreeOptions().MiscOptions | toEditable);
  ASSERT_TRUE(ShowAndWait(*Form));
  ASSERT_TRUE(T->EditNode(C, 0));
  T->Editor()->SetText(L"changed");
  T->EndEditNode();
  EXPECT_EQ(T->Text(C, 0), L"changed");
}

// A report tree with columns, icons, odd-line colours, a hatched row and a selection in a theme's
// colour, saved for a look by eye when QZ_VTREE_SCREENSHOT names a PNG file (Unix path).
TEST_F(VirtualTreeTest, ReportTreeScreenshot) {
  auto* Images = new TImageList(Form.get());
  Images->SetSize(16, 16);
  const TColor Colours[] = {0x3080F0, 0x30B040, 0xC06020};
  for (TColor Cl : Colours) {
    TBitmap Bmp(16, 16, pf24bit);
    Bmp.Canvas().Brush().SetColor(clWhite);
    Bmp.Canvas().FillRect(RECT{0, 0, 16, 16});
    Bmp.Canvas().Brush().SetColor(Cl);
    Bmp.Canvas().Pen().SetColor(clBlack);
    Bmp.Canvas().Rectangle(2, 1, 14, 15);
    Images->AddMasked(Bmp, clWhite);
  }
  auto* T = new TVirtualDrawTree(Form.get());
  T->SetParent(Form.get());
  T->SetAlign(alClient);
  auto& H = T->Header();
  H.SetOptions(H.Options() | hoVisible | hoShowSortGlyphs | hoHotTrack);
  const wchar_t* Titles[] = {L"Name", L"Size", L"Type", L"Modification date"};
  int Widths[] = {170, 80, 110, 150};
  for (int I = 0; I < 4; ++I) {
    auto* C = H.Add();
    C->SetText(Titles[I]);
    C->SetWidth(Widths[I]);
    if (I == 1) C->SetAlignment(taRightJustify);
  }
  H.SetSortColumn(0);
  T->SetImages(Images);
  T->SetPaintOptions(toShowOddLines | toShowHorzGridLines | toShowVertGridLines);
  T->SetSelectionOptions(toFullRowSelect | toMultiSelect);
  T->Colors().OddLineColor = 0xF4EEE8;
  T->Colors().FocusedSelectionColor = 0xC07830;  // a theme's selection colour
  T->Colors().FocusedSelectionBorderColor = 0xC07830;
  T->OnGetImageIndex = [](TBaseVirtualTree*, PVirtualNode N, TVTImageKind Kind, TColumnIndex Col, bool& Ghosted,
                          int& Index) {
    if (Col == 0 && (Kind == ikNormal || Kind == ikSelected)) Index = static_cast<int>(N->Index % 3);
    Ghosted = N->Index == 4;
  };
  T->OnBeforeCellPaint = [](TBaseVirtualTree*, TCanvas& C, PVirtualNode N, TColumnIndex, TVTCellPaintMode,
                            const RECT& Cell, RECT&) {
    if (N->Index == 6) {  // a row that exists on one side only
      C.Brush().SetColor(clGray);
      C.Brush().SetStyle(bsBDiagonal);
      SetBkMode(C.Handle(), TRANSPARENT);
      C.FillRect(Cell);
      C.Brush().SetStyle(bsSolid);
    }
  };
  T->OnDrawNode = [](TBaseVirtualTree*, const TVTPaintInfo& PI) {
    static const wchar_t* Types[] = {L"Text document", L"Folder", L"Image"};
    std::wstring S;
    switch (PI.Column) {
      case 0: S = L"File number " + std::to_wstring(PI.Node->Index) + L".txt"; break;
      case 1: S = std::to_wstring((PI.Node->Index + 1) * 1234) + L" KB"; break;
      case 2: S = Types[PI.Node->Index % 3]; break;
      default:
        S = L"2026-12-" + std::to_wstring(10 + PI.Node->Index % 18) + L" 10:4" + std::to_wstring(PI.Node->Index % 10);
        break;
    }
    RECT R = PI.ContentRect;
    InflateRect(&R, -4, 0);
    PI.Canvas->DrawText(
        S, R, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | (PI.Column == 1 ? DT_RIGHT : DT_LEFT));
  };
  T->OnGetNodeWidth = [](TBaseVirtualTree*, TCanvas& C, PVirtualNode N, TColumnIndex, int& W) {
    W = C.TextWidth(L"File number " + std::to_wstring(N->Index) + L".txt") + 8;
  };
  T->SetRootNodeCount(40);
  ASSERT_TRUE(ShowAndWait(*Form));
  T->SetFocus();
  ClickRow(T, 2, 200);
  ClickRow(T, 4, 200, VK_SHIFT);
  ClickRow(T, 8, 200, VK_CONTROL);
  EXPECT_EQ(SelectedIndexes(T), (std::vector<unsigned>{2, 3, 4, 8}));
  MoveMouse(ScreenPoint(T, 10, 340));
  Pump();
  RedrawWindow(T->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // Odd rows carry the odd-line colour, even rows the window colour; selected rows the highlight.
  HDC DC = GetDC(T->Handle());
  int Y0 = RowPoint(T, 0).y, Y1 = RowPoint(T, 1).y, Y3 = RowPoint(T, 3).y;
  int X = 480;
  EXPECT_EQ(GetPixel(DC, X, Y0), ColorToRGB(clWindow));
  EXPECT_EQ(GetPixel(DC, X, Y1), ColorToRGB(0xF4EEE8));
  EXPECT_EQ(GetPixel(DC, X, Y3), ColorToRGB(0xC07830));
  // The shortening owners use for their own cells.
  HGDIOBJ OldFont = SelectObject(DC, T->Font().Handle());
  std::wstring Long = L"A rather long file name that cannot fit.txt";
  std::wstring Short = ShortenString(DC, Long, 120);
  SIZE Sz{};
  GetTextExtentPoint32W(DC, Short.c_str(), static_cast<int>(Short.size()), &Sz);
  EXPECT_LE(Sz.cx, 120);
  EXPECT_EQ(Short.substr(Short.size() - 3), L"...");
  EXPECT_EQ(Long.compare(0, Short.size() - 3, Short, 0, Short.size() - 3), 0);
  EXPECT_EQ(ShortenString(DC, L"fits", 120), L"fits");
  SelectObject(DC, OldFont);
  ReleaseDC(T->Handle(), DC);
  if (const char* Out = std::getenv("QZ_VTREE_SCREENSHOT")) {
    PumpFor(200);  // the screen shows what was drawn once the window's surface is flushed
    EXPECT_TRUE(SaveScreenshot(Form->Handle(), qztest::UnixToWinePath(Out)));
  }
}

// A dark header: the heading under the mouse keeps the header's background and shows its text and
// sort glyph in the hot colour; the others use the header font colour.
TEST_F(VirtualTreeTest, HotHeadingShowsTheHotColourAsText) {
  const TColor Back = 0x282727, Text = 0xD5D5D5, HotText = 0x996699;
  auto* T = MakeList(5);
  auto& H = T->Header();
  H.SetOptions(H.Options() | hoHotTrack);
  H.SetSortColumn(1);
  T->Colors().HeaderColor = Back;
  T->Colors().HeaderFontColor = Text;
  T->Colors().HeaderHotColor = HotText;
  ASSERT_TRUE(ShowAndWait(*Form));
  const int HY = H.Height() / 2, HB = H.Height() - 2;
  auto Section = [&](int Col) { return RECT{Col * 120 + 2, 2, Col * 120 + 118, HB}; };
  const struct {
    const char* Where;
    POINT Mouse;
    int HotColumn;  // -1: none
  } Cases[] = {
      {"on Size", ScreenPoint(T, 180, HY), 1},
      {"on Name", ScreenPoint(T, 60, HY), 0},
      {"on a row", ScreenPoint(T, 60, H.Height() + 30), -1},
  };
  for (const auto& C : Cases) {
    MoveMouse(C.Mouse);
    Pump();
    RedrawWindow(T->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    for (int Col = 0; Col < 3; ++Col) {
      RECT R = Section(Col);
      const int Area = (R.right - R.left) * (R.bottom - R.top);
      const bool Hot = Col == C.HotColumn;
      EXPECT_GT(CountPixels(T->Handle(), R, Back), Area / 2) << C.Where << ", column " << Col;
      EXPECT_GT(CountPixels(T->Handle(), R, Hot ? HotText : Text), 0) << C.Where << ", column " << Col;
      EXPECT_EQ(CountPixels(T->Handle(), R, Hot ? Text : HotText), 0) << C.Where << ", column " << Col;
    }
  }
}

// A skin paints the background of the header (normal, hot, pressed, and right of the columns);
// the tree draws over it what the skin leaves to it: text, image and sort glyph.
TEST_F(VirtualTreeTest, OwnerPaintsTheHeaderPartsItAsksFor) {
  const TColor Text = 0xD5D5D5, HotText = 0x996699;
  const TColor SkinNormal = 0x303030, SkinHot = 0x505050, SkinPressed = 0x707070;
  auto* T = MakeList(5);
  auto& H = T->Header();
  H.SetOptions(H.Options() | hoHotTrack | hoOwnerDraw);
  H.SetSortColumn(1);
  T->Colors().HeaderColor = clBtnFace;
  T->Colors().HeaderFontColor = Text;
  T->Colors().HeaderHotColor = HotText;
  THeaderPaintElements Asked = 0;
  std::vector<std::pair<TColumnIndex, THeaderPaintElements>> Painted;
  T->OnHeaderDrawQueryElements = [&](TBaseVirtualTree*, TColumnIndex, THeaderPaintElements& E) { E = Asked; };
  T->OnAdvancedHeaderDraw = [&](TBaseVirtualTree*, TCanvas& C, TColumnIndex Col, const RECT& R, bool Hot, bool Pressed,
                                THeaderPaintElements E) {
    Painted.push_back({Col, E});
    if (!(E & hpeBackground)) return;
    C.Brush().SetStyle(bsSolid);
    C.Brush().SetColor(Pressed ? SkinPressed : Hot ? SkinHot : SkinNormal);
    C.FillRect(R);
  };
  ASSERT_TRUE(ShowAndWait(*Form));
  const int HY = H.Height() / 2, HB = H.Height() - 2;
  auto Section = [&](int Col) { return RECT{Col * 120 + 2, 2, Col * 120 + 118, HB}; };
  const RECT Tail{3 * 120 + 4, 2, T->ClientWidth() - 2, HB};
  MoveMouse(ScreenPoint(T, 180, HY));  // "Size" is hot, and holds the sort glyph
  Pump();
  const struct {
    const char* Name;
    THeaderPaintElements Elements;
    bool SkinBackground, TreeText, TreeGlyph;
  } Cases[] = {
      {"background", hpeBackground, true, true, true},
      {"background and text", hpeBackground | hpeText, true, false, true},
      {"everything", hpeAll, true, false, false},
      {"nothing", 0, false, true, true},
  };
  for (const auto& C : Cases) {
    Asked = C.Elements;
    Painted.clear();
    RedrawWindow(T->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const int Area = 116 * (HB - 2);
    if (C.SkinBackground) {
      EXPECT_GT(CountPixels(T->Handle(), Section(0), SkinNormal), Area / 2) << C.Name;
      EXPECT_GT(CountPixels(T->Handle(), Section(1), SkinHot), Area / 2) << C.Name;
      EXPECT_GT(CountPixels(T->Handle(), Tail, SkinNormal), (Tail.right - Tail.left) * (HB - 2) / 2) << C.Name;
      EXPECT_EQ(CountPixels(T->Handle(), Section(0), clBtnFace), 0) << C.Name;
    } else {
      EXPECT_TRUE(Painted.empty()) << C.Name;
      EXPECT_GT(CountPixels(T->Handle(), Section(0), clBtnFace), Area / 2) << C.Name;
    }
    // Column 0 has text only; column 1 text and the glyph, both in the hot colour.
    EXPECT_EQ(CountPixels(T->Handle(), Section(0), Text) > 0, C.TreeText) << C.Name;
    EXPECT_EQ(CountPixels(T->Handle(), Section(1), HotText) > 0, C.TreeText || C.TreeGlyph) << C.Name;
    EXPECT_EQ(CountPixels(T->Handle(), Section(2), HotText), 0) << C.Name;
    for (const auto& P : Painted) EXPECT_EQ(P.second, P.first == NoColumn ? hpeBackground : C.Elements) << C.Name;
  }
  // Pressed: the skin gets the pressed state of the section under the button.
  Asked = hpeBackground;
  INPUT In{};
  In.type = INPUT_MOUSE;
  In.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &In, sizeof(In));
  Pump();
  RedrawWindow(T->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_GT(CountPixels(T->Handle(), Section(1), SkinPressed), 116 * (HB - 2) / 2);
  In.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &In, sizeof(In));
  Pump();
}
