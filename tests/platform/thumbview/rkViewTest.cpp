// The thumbnail grid: virtual cells, geometry under scrolling, selection by mouse and keyboard,
// and a picture of the default drawing (saved when QZ_THUMBVIEW_SCREENSHOT names a PNG file by
// its Unix path).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/TestPaths.h"
#include "platform/thumbview/rkView.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"

using namespace qzui_test;

namespace {

// A modified click, then a pause, so that the next click is not taken for a double click.
void ClickWithKey(POINT P, WORD Modifier) {
  ClickWith(P, Modifier);
  PumpFor(GetDoubleClickTime() / 4);
}

class ThumbViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application.ShowHint = false;
    Form = std::make_unique<TForm>(nullptr);
    Form->SetCaption(L"Thumbnails");
    Form->SetBounds(60, 60, 200, 200);
    Form->SetClientSize(560, 400);
    View = new TrkView(Form.get());
    View->SetParent(Form.get());
    View->SetAlign(alClient);
    View->SetCellSize(100, 124);
  }
  void TearDown() override {
    Form.reset();
    Pump(10);
  }
  POINT CellPoint(int Index) {
    RECT R = View->DisplayRect(Index);
    return View->ClientToScreen(POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2});
  }
  void ClickCell(int Index, WORD Modifier = 0) {
    if (Modifier)
      ClickWithKey(CellPoint(Index), Modifier);
    else {
      ClickAt(CellPoint(Index));
      PumpFor(GetDoubleClickTime() / 4);
    }
  }
  std::vector<int> Selection(int Upto) {
    std::vector<int> R;
    for (int I = 0; I < Upto; ++I)
      if (View->Selected(I)) R.push_back(I);
    return R;
  }
  std::unique_ptr<TForm> Form;
  TrkView* View = nullptr;
};

}  // namespace

TEST_F(ThumbViewTest, MillionCellsPaintOnlyWhatIsInView) {
  std::set<int> Painted;
  View->OnCellPaint = [&](TrkView*, TCanvas&, const RECT&, int Index, TsvItemState, bool& Default) {
    Painted.insert(Index);
    Default = false;
  };
  View->SetItemCount(1000000);
  ASSERT_TRUE(ShowAndWait(*Form));
  int Cols = View->ColumnCount();
  EXPECT_GE(Cols, 4);
  EXPECT_FALSE(Painted.empty());
  EXPECT_LE(Painted.size(), static_cast<size_t>(Cols * 5));
  EXPECT_EQ(View->RowCount(), (1000000 + Cols - 1) / Cols);
  // The last cell is reached directly.
  View->SetFocus();
  Pump();
  Painted.clear();
  PressKey(VK_END);
  Pump();
  EXPECT_EQ(View->ViewIdx(), 999999);
  EXPECT_TRUE(Painted.count(999999));
  EXPECT_GT(*Painted.begin(), 999999 - Cols * 5);
  RECT R = View->DisplayRect(999999);
  EXPECT_LE(R.bottom, View->ClientHeight());
  EXPECT_GE(R.top, 0);
  // An empty view keeps a sound layout.
  View->SetItemCount(0);
  EXPECT_EQ(View->RowCount(), 0);
  EXPECT_EQ(View->VScrollPos(), 0);
  EXPECT_EQ(View->ViewIdx(), -1);
  EXPECT_EQ(View->ItemAtXY(30, 30), -1);
}

TEST_F(ThumbViewTest, GeometryFollowsTheScrollPosition) {
  View->SetItemCount(200);
  ASSERT_TRUE(ShowAndWait(*Form));
  RECT Before = View->CellRect(10);
  View->SetVScrollPos(100);
  EXPECT_EQ(View->VScrollPos(), 100);
  RECT Shown = View->DisplayRect(10);
  EXPECT_EQ(Shown.top, Before.top - 100);
  EXPECT_EQ(Shown.left, Before.left);
  EXPECT_EQ(View->ItemAtXY((Shown.left + Shown.right) / 2, (Shown.top + Shown.bottom) / 2), 10);
  // Gaps between cells hold no item.
  EXPECT_EQ(View->ItemAtXY(Shown.right + 1, Shown.top + 5), -1);
  // Cells are as wide as set; the gaps take the width left over.
  EXPECT_EQ(Shown.right - Shown.left, 100);
  int Cols = View->ColumnCount();
  RECT Last = View->CellRect(Cols - 1);
  EXPECT_LE(Last.right, View->ClientWidth());
  EXPECT_GT(View->ClientWidth() - Last.right, 0);
  // Wider cells: fewer columns, the layout is made again.
  View->SetCellSize(180, 200);
  EXPECT_LT(View->ColumnCount(), Cols);
  View->MakeVisible(150);
  RECT V = View->DisplayRect(150);
  EXPECT_GE(V.top, 0);
  EXPECT_LE(V.bottom, View->ClientHeight());
}

TEST_F(ThumbViewTest, ClickCtrlShiftRubberBandAndKeys) {
  View->SetItemCount(40);
  std::vector<std::pair<int, int>> Focus;
  View->OnFocusChanged = [&](TrkView*, int Old, int New) { Focus.push_back({Old, New}); };
  int Activated = -2;
  View->OnItemDblClick = [&](TrkView*, int I) { Activated = I; };
  ASSERT_TRUE(ShowAndWait(*Form));
  int Cols = View->ColumnCount();

  ClickCell(1);
  EXPECT_EQ(Selection(40), (std::vector<int>{1}));
  EXPECT_EQ(View->ViewIdx(), 1);
  ASSERT_FALSE(Focus.empty());
  EXPECT_EQ(Focus.back(), std::make_pair(-1, 1));
  ClickCell(3, VK_CONTROL);
  EXPECT_EQ(Selection(40), (std::vector<int>{1, 3}));
  ClickCell(1, VK_CONTROL);
  EXPECT_EQ(Selection(40), (std::vector<int>{3}));
  ClickCell(Cols + 1, VK_SHIFT);  // from the anchor (1) to the second cell of the next row
  std::vector<int> Range;
  for (int I = 1; I <= Cols + 1; ++I) Range.push_back(I);
  EXPECT_EQ(Selection(40), Range);

  // Keys: Right, Down (a row further), Shift+Right extends.
  ClickCell(0);
  PressKey(VK_RIGHT);
  EXPECT_EQ(View->ViewIdx(), 1);
  PressKey(VK_DOWN);
  EXPECT_EQ(View->ViewIdx(), 1 + Cols);
  PressKey(VK_RIGHT, ssShift);
  EXPECT_EQ(Selection(40), (std::vector<int>{1 + Cols, 2 + Cols}));
  PressKey(VK_END);
  EXPECT_EQ(View->ViewIdx(), 39);
  PressKey(VK_HOME);
  EXPECT_EQ(View->ViewIdx(), 0);
  PressKey(VK_NEXT);
  const int Page = View->ViewIdx();  // a page of rows, same column
  EXPECT_EQ(Page % Cols, 0);
  EXPECT_GT(Page, 0);
  ASSERT_GE(Cols, 3);
  ASSERT_LT(Page, 39);
  // Up, Left and Page Up stop at the edges; Shift extends from the anchor.
  ClickCell(Cols + 2);
  const struct {
    WORD Key;
    TShiftState Shift;
    int Focus;
    std::vector<int> Selection;
  } Keys[] = {
      {VK_LEFT, 0, Cols + 1, {Cols + 1}},
      {VK_UP, 0, 1, {1}},
      {VK_UP, 0, 1, {1}},
      {VK_LEFT, 0, 0, {0}},
      {VK_LEFT, 0, 0, {0}},
      {VK_END, 0, 39, {39}},
      {VK_PRIOR, 0, 39 - Page, {39 - Page}},
      {VK_LEFT, ssShift, 38 - Page, {38 - Page, 39 - Page}},
      {VK_UP, ssShift, 38 - Page - Cols, {}},
      {VK_PRIOR, 0, (38 - Page - Cols) % Cols, {(38 - Page - Cols) % Cols}},
      {VK_PRIOR, 0, (38 - Page - Cols) % Cols, {(38 - Page - Cols) % Cols}},
  };
  for (const auto& K : Keys) {
    PressKey(K.Key, K.Shift);
    EXPECT_EQ(View->ViewIdx(), K.Focus) << "key " << K.Key;
    std::vector<int> Want = K.Selection;
    if (Want.empty())  // the range from the anchor (39 - Page) back to the focus
      for (int I = K.Focus; I <= 39 - Page; ++I) Want.push_back(I);
    EXPECT_EQ(Selection(40), Want) << "key " << K.Key;
  }

  // Rubber band from the left margin (no cell there) over the first two rows' first cells.
  View->SetVScrollPos(0);
  Pump();
  RECT C0 = View->DisplayRect(0), C1 = View->DisplayRect(Cols);
  POINT From = View->ClientToScreen(POINT{2, C0.top + 4});
  POINT To = View->ClientToScreen(POINT{(C0.left + C0.right) / 2, (C1.top + C1.bottom) / 2});
  Drag(From, To, 10);
  Pump();
  EXPECT_EQ(Selection(40), (std::vector<int>{0, Cols}));
  // Double click on a cell activates it.
  PumpFor(GetDoubleClickTime() + 50);
  DoubleClick(View);
  EXPECT_EQ(Activated, View->ItemAtXY(View->ClientWidth() / 2, View->ClientHeight() / 2));
  // A new count is a new list, also at the same count: nothing selected or focused.
  for (int Count : {40, 60, 10}) {
    ClickCell(2);
    ClickCell(4, VK_SHIFT);
    ASSERT_EQ(View->SelCount(), 3);
    View->SetItemCount(Count);
    EXPECT_EQ(View->SelCount(), 0) << Count;
    EXPECT_TRUE(Selection(Count).empty()) << Count;
    EXPECT_EQ(View->ViewIdx(), -1) << Count;
    PressKey(VK_RIGHT, ssShift);  // no anchor left: starts at the first item
    EXPECT_EQ(View->ViewIdx(), 0) << Count;
    View->SetItemCount(40);
  }
}

TEST_F(ThumbViewTest, DefaultDrawingFromTheOwnersBitmaps) {
  std::vector<std::unique_ptr<TBitmap>> Pics;
  const TColor Colours[] = {0x2060D0, 0x30A040, 0xC07020, 0x8030A0};
  for (int I = 0; I < 4; ++I) {
    auto B = std::make_unique<TBitmap>(160, 110, pf24bit);
    B->Canvas().Brush().SetColor(Colours[I]);
    B->Canvas().FillRect(RECT{0, 0, 160, 110});
    B->Canvas().Brush().SetColor(clWhite);
    B->Canvas().Ellipse(40 + I * 10, 20, 120, 90);
    Pics.push_back(std::move(B));
  }
  View->OnGetBitmap = [&](TrkView*, int I) { return Pics[static_cast<size_t>(I % 4)].get(); };
  View->OnGetCaption = [](TrkView*, int I) { return L"Picture " + std::to_wstring(I) + L".jpg"; };
  View->SetItemCount(30);
  ASSERT_TRUE(ShowAndWait(*Form));
  ClickCell(2);
  ClickCell(5, VK_CONTROL);
  MoveMouse(CellPoint(7));
  Pump();
  EXPECT_EQ(View->HotIdx(), 7);
  RedrawWindow(View->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // The picture is fitted into the cell above the caption band, aspect kept.
  RECT R = View->DisplayRect(0);
  HDC DC = GetDC(View->Handle());
  COLORREF Mid = GetPixel(DC, R.left + 8, (R.top + R.bottom - View->CaptionHeight) / 2);
  EXPECT_EQ(Mid, ColorToRGB(Colours[0]));
  RECT S = View->DisplayRect(2);
  EXPECT_EQ(GetPixel(DC, S.left + 1, S.top + 1), ColorToRGB(clHighlight));
  ReleaseDC(View->Handle(), DC);
  if (const char* Out = std::getenv("QZ_THUMBVIEW_SCREENSHOT")) {
    PumpFor(200);  // the screen shows what was drawn once the window's surface is flushed
    EXPECT_TRUE(SaveScreenshot(Form->Handle(), qztest::UnixToWinePath(Out)));
  }
}
