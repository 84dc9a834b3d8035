// The owner-data list view wrapper: items asked for only when shown, selection with real input,
// custom-draw colours, stored rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/ListViews.h"
#include "common/GuiTest.h"

using namespace qzui_test;

namespace {

// A modified click, then a pause, so that the next click is not taken for a double click.
void ClickWithKey(POINT P, WORD Modifier) {
  ClickWith(P, Modifier);
  PumpFor(GetDoubleClickTime() / 4);
}

// A drag with a modifier key (VK_CONTROL, VK_SHIFT, 0 none) held throughout, sent as one batch of
// input so that the key is down for every mouse event of the drag.
void DragWith(POINT From, POINT To, WORD Modifier) {
  const long long CX = std::max(1, GetSystemMetrics(SM_CXSCREEN) - 1);
  const long long CY = std::max(1, GetSystemMetrics(SM_CYSCREEN) - 1);
  auto Mouse = [&](POINT P, DWORD Flags) {
    INPUT I{};
    I.type = INPUT_MOUSE;
    I.mi.dx = static_cast<LONG>((P.x * 65535LL + CX / 2) / CX);
    I.mi.dy = static_cast<LONG>((P.y * 65535LL + CY / 2) / CY);
    I.mi.dwFlags = Flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return I;
  };
  auto Key = [](WORD Vk, bool Up) {
    INPUT I{};
    I.type = INPUT_KEYBOARD;
    I.ki.wVk = Vk;
    I.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
    return I;
  };
  // The key goes down in one batch with the press (the display server's own key state would
  // otherwise be read between them); the moves come one by one, as a hand makes them.
  std::vector<INPUT> Down{Mouse(From, 0)};
  if (Modifier) Down.push_back(Key(Modifier, false));
  Down.push_back(Mouse(From, MOUSEEVENTF_LEFTDOWN));
  SendInput(static_cast<UINT>(Down.size()), Down.data(), sizeof(INPUT));
  Pump();
  const int Steps = 10;
  for (int I = 1; I <= Steps; ++I) {
    INPUT M = Mouse(POINT{From.x + (To.x - From.x) * I / Steps, From.y + (To.y - From.y) * I / Steps}, 0);
    SendInput(1, &M, sizeof(INPUT));
    Pump();
  }
  std::vector<INPUT> Up{Mouse(To, MOUSEEVENTF_LEFTUP)};
  if (Modifier) Up.push_back(Key(Modifier, true));
  SendInput(static_cast<UINT>(Up.size()), Up.data(), sizeof(INPUT));
  Pump();
  PumpFor(GetDoubleClickTime() / 4);
}

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application.ShowHint = false;
    Form = std::make_unique<TForm>(nullptr);
    Form->SetCaption(L"List");
    Form->SetBounds(60, 60, 200, 200);
    Form->SetClientSize(480, 320);
  }
  void TearDown() override {
    Form.reset();
    Pump(10);
  }
  static std::vector<int> SelectedOf(TListView* L, int Upto) {
    std::vector<int> R;
    for (int I = 0; I < Upto; ++I)
      if (L->Selected(I)) R.push_back(I);
    return R;
  }
  POINT ItemPoint(TListView* L, int Index) {
    RECT R = L->DisplayRect(Index, drLabel);
    return L->ClientToScreen(POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2});
  }
  // Sub-item 1 of an item as the window gives it out.
  static std::wstring WindowSubItem(TListView* L, int Index) {
    wchar_t Buf[128] = {};
    LVITEMW I{};
    I.iSubItem = 1;
    I.pszText = Buf;
    I.cchTextMax = 128;
    SendMessageW(L->Handle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&I));
    return Buf;
  }
  std::unique_ptr<TForm> Form;
};

}  // namespace

TEST_F(ListViewTest, OwnerDataItemsAreAskedForOnlyWhenShownAndSelectedWithInput) {
  auto* L = new TListView(Form.get());
  L->SetParent(Form.get());
  L->SetAlign(alClient);
  L->SetViewStyle(vsList);
  std::set<int> Asked;
  L->OnData = [&](TListView*, TListItem& It) {
    Asked.insert(It.Index);
    It.Caption = L"Item " + std::to_wstring(It.Index);
    It.ImageIndex = -1;
  };
  int Hints = 0;
  L->OnDataHint = [&](TListView*, int From, int To) {
    EXPECT_LE(From, To);
    ++Hints;
  };
  // Custom draw: every third item in red text on a yellow background.
  L->OnCustomDrawItem = [](TListView*, TCanvas& C, int Index, TItemStates& State, TCustomDrawStage Stage, bool&) {
    if (Stage == cdPrePaint && Index % 3 == 0 && !(State & isSelected)) {
      C.Font().SetColor(clRed);
      C.Brush().SetColor(clYellow);
    }
  };
  std::vector<std::pair<int, bool>> SelEvents;
  L->OnSelectItem = [&](TListView*, int Index, bool Sel) { SelEvents.push_back({Index, Sel}); };
  L->SetItemsCount(1000000);
  ASSERT_TRUE(ShowAndWait(*Form));
  EXPECT_EQ(L->ItemsCount(), 1000000);
  EXPECT_FALSE(Asked.empty());
  EXPECT_LT(Asked.size(), 1000u) << "only the items on screen are asked for";
  EXPECT_LT(*Asked.rbegin(), 1000);

  // The caption drawn comes from OnData, the colours from the custom-draw event.
  RECT R0 = L->DisplayRect(0, drLabel);
  HDC DC = GetDC(L->Handle());
  EXPECT_EQ(GetPixel(DC, R0.right - 2, R0.top + 2), ColorToRGB(clYellow));
  RECT R1 = L->DisplayRect(1, drLabel);
  EXPECT_NE(GetPixel(DC, R1.right - 2, R1.top + 2), ColorToRGB(clYellow));
  ReleaseDC(L->Handle(), DC);

  // Click, Ctrl+click, Shift+click.
  ClickAt(ItemPoint(L, 2));
  PumpFor(GetDoubleClickTime() / 4);
  EXPECT_EQ(SelectedOf(L, 20), (std::vector<int>{2}));
  EXPECT_EQ(L->ItemFocused(), 2);
  ClickWithKey(ItemPoint(L, 5), VK_CONTROL);
  EXPECT_EQ(SelectedOf(L, 20), (std::vector<int>{2, 5}));
  ClickWithKey(ItemPoint(L, 7), VK_SHIFT);
  EXPECT_EQ(SelectedOf(L, 20), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(L->SelCount(), 3);
  EXPECT_FALSE(SelEvents.empty());
  // End goes to the last of a million items; only items near it are asked for.
  Asked.clear();
  PressKey(VK_END);
  EXPECT_EQ(L->ItemFocused(), 999999);
  EXPECT_TRUE(L->Selected(999999));
  EXPECT_EQ(L->SelCount(), 1);
  ASSERT_FALSE(Asked.empty());
  EXPECT_GT(*Asked.begin(), 998000);
  PressKey(VK_HOME);
  EXPECT_EQ(L->ItemFocused(), 0);
  // A new count keeps working on what is left.
  L->SetItemsCount(3);
  EXPECT_EQ(L->ItemsCount(), 3);
  EXPECT_EQ(L->GetItemAt(R1.left + 2, R1.top + 2), 1);
  L->SetItemsCount(0);
  EXPECT_EQ(L->GetItemAt(R1.left + 2, R1.top + 2), -1);
  EXPECT_EQ(L->DisplayRect(0, drBounds).right, 0);
  (void)Hints;
}

TEST_F(ListViewTest, StoredRowsInReportStyleSortAndDelete) {
  auto* L = new TListView(Form.get());
  L->SetParent(Form.get());
  L->SetAlign(alClient);
  L->SetViewStyle(vsReport);
  L->SetRowSelect(true);
  L->AddColumn(L"Name", 150);
  L->AddColumn(L"Full Path", 250);
  const wchar_t* Names[] = {L"delta.txt", L"alpha.txt", L"charlie.txt", L"bravo.txt"};
  for (const wchar_t* N : Names) {
    TListItem It;
    It.Caption = N;
    It.SubItems = {std::wstring(L"C:\\data\\") + N};
    L->AddItem(It);
  }
  int ColumnClicked = -1;
  L->OnColumnClick = [&](TListView*, int C) { ColumnClicked = C; };
  ASSERT_TRUE(ShowAndWait(*Form));
  EXPECT_EQ(L->ItemsCount(), 4);
  L->SortItems([](const TListItem& A, const TListItem& B) { return A.Caption < B.Caption; });
  EXPECT_EQ(L->GetItem(0).Caption, L"alpha.txt");
  EXPECT_EQ(L->GetItem(3).Caption, L"delta.txt");
  // The window shows the stored text (the control asks through the owner-data path).
  EXPECT_EQ(WindowSubItem(L, 2), L"C:\\data\\charlie.txt");
  // Header click.
  RECT R0 = L->DisplayRect(0, drBounds);
  Click(L, mbLeft, 200, R0.top - 8);
  EXPECT_EQ(ColumnClicked, 1);
  // Deleting an item keeps the selection of the others on their rows.
  L->SetSelected(3, true);
  L->DeleteItem(1);
  EXPECT_EQ(L->ItemsCount(), 3);
  EXPECT_EQ(L->GetItem(1).Caption, L"charlie.txt");
  EXPECT_EQ(SelectedOf(L, 3), (std::vector<int>{2}));
}

TEST_F(ListViewTest, SubItemTextsFollowSortDeleteAddClearAndRedraw) {
  // A sub-item asked for alone (label tips, info tips, LVM_GETITEMTEXT) must not be the text of
  // the row that had that index before a change.
  auto* L = new TListView(Form.get());
  L->SetParent(Form.get());
  L->SetAlign(alClient);
  L->SetViewStyle(vsReport);
  L->AddColumn(L"Name", 150);
  L->AddColumn(L"Full Path", 250);
  auto Add = [L](const std::wstring& Name) {
    TListItem It;
    It.Caption = Name;
    It.SubItems = {L"C:\\data\\" + Name};
    L->AddItem(It);
  };
  for (const wchar_t* N : {L"delta.txt", L"alpha.txt", L"charlie.txt"}) Add(N);
  ASSERT_TRUE(ShowAndWait(*Form));
  const struct {
    const char* Step;
    std::function<void()> Change;
    int Index;
    const wchar_t* Expected;
  } Cases[] = {
      {"sort", [L] { L->SortItems([](const TListItem& A, const TListItem& B) { return A.Caption < B.Caption; }); }, 0,
       L"C:\\data\\alpha.txt"},
      {"delete", [L] { L->DeleteItem(0); }, 0, L"C:\\data\\charlie.txt"},
      {"clear and add",
       [L, Add] {
         L->ClearItems();
         Add(L"echo.txt");
       },
       0, L"C:\\data\\echo.txt"},
  };
  for (const auto& C : Cases) {
    (void)WindowSubItem(L, C.Index);  // the control's last item is this index now
    C.Change();
    EXPECT_EQ(WindowSubItem(L, C.Index), C.Expected) << C.Step;
  }
  // Owner data: a redraw request or a new count after the owner's rows changed.
  int Generation = 1;
  L->OnData = [&](TListView*, TListItem& It) {
    It.Caption = L"Item " + std::to_wstring(It.Index);
    It.SubItems = {L"gen " + std::to_wstring(Generation)};
  };
  L->SetItemsCount(10);
  EXPECT_EQ(WindowSubItem(L, 4), L"gen 1");
  Generation = 2;
  L->UpdateItems(0, 9);
  EXPECT_EQ(WindowSubItem(L, 4), L"gen 2");
  Generation = 3;
  L->SetItemsCount(8);
  EXPECT_EQ(WindowSubItem(L, 4), L"gen 3");
}

TEST_F(ListViewTest, ArrowAndPageKeysInReportAndListStyles) {
  auto* L = new TListView(Form.get());
  L->SetParent(Form.get());
  L->SetAlign(alClient);
  L->SetViewStyle(vsReport);
  L->SetRowSelect(true);
  L->AddColumn(L"Name", 200);
  L->OnData = [](TListView*, TListItem& It) { It.Caption = L"Item " + std::to_wstring(It.Index); };
  L->SetItemsCount(1000);
  ASSERT_TRUE(ShowAndWait(*Form));
  L->SetFocus();
  PressKey(VK_HOME);
  const int Page = static_cast<int>(SendMessageW(L->Handle(), LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(Page, 2);
  // Page keys go to the edge of the page first, then a page further.
  const struct {
    WORD Key;
    TShiftState Shift;
    int Focus;
    std::vector<int> Selection;  // among the first 2 * Page + 2 items
  } Report[] = {
      {VK_DOWN, 0, 1, {1}},
      {VK_DOWN, 0, 2, {2}},
      {VK_UP, 0, 1, {1}},
      {VK_DOWN, ssShift, 2, {1, 2}},
      {VK_DOWN, ssShift, 3, {1, 2, 3}},
      {VK_UP, ssShift, 2, {1, 2}},
      {VK_NEXT, 0, Page - 1, {Page - 1}},
      {VK_NEXT, 0, 2 * Page - 2, {2 * Page - 2}},
      {VK_PRIOR, 0, Page - 1, {Page - 1}},
      {VK_PRIOR, 0, 0, {0}},
      {VK_UP, 0, 0, {0}},
  };
  for (const auto& C : Report) {
    PressKey(C.Key, C.Shift);
    EXPECT_EQ(L->ItemFocused(), C.Focus) << "report, key " << C.Key << " after focus " << L->ItemFocused();
    EXPECT_EQ(SelectedOf(L, 2 * Page + 2), C.Selection) << "report, key " << C.Key;
  }
  // List style: items run down the columns; Right and Left move by a column's worth of rows.
  L->SetViewStyle(vsList);
  Pump();
  L->SetFocus();
  PressKey(VK_HOME);
  RECT R0 = L->DisplayRect(0, drBounds);
  int Rows = (L->ClientHeight() - R0.top) / std::max(1L, R0.bottom - R0.top);
  ASSERT_GT(Rows, 2);
  const struct {
    WORD Key;
    int Focus;
  } List[] = {
      {VK_DOWN, 1}, {VK_RIGHT, 1 + Rows}, {VK_RIGHT, 1 + 2 * Rows}, {VK_UP, 2 * Rows}, {VK_LEFT, Rows}, {VK_LEFT, 0},
      {VK_LEFT, 0}, {VK_END, 999},
  };
  for (const auto& C : List) {
    PressKey(C.Key);
    EXPECT_EQ(L->ItemFocused(), C.Focus) << "list, key " << C.Key;
    EXPECT_EQ(L->SelCount(), 1) << "list, key " << C.Key;
  }
}

// Report style: a rectangle dragged from the empty space beside the rows selects the rows it
// crosses (upwards too); with Ctrl it adds to the selection. Only the rows in view are asked for.
TEST_F(ListViewTest, RubberBandSelectionInReportStyle) {
  auto* L = new TListView(Form.get());
  L->SetParent(Form.get());
  L->SetAlign(alClient);
  L->SetViewStyle(vsReport);
  L->AddColumn(L"Name", 150);
  L->AddColumn(L"Size", 100);
  std::set<int> Asked;
  L->OnData = [&](TListView*, TListItem& It) {
    Asked.insert(It.Index);
    It.Caption = L"Item " + std::to_wstring(It.Index);
    It.SubItems = {std::to_wstring(It.Index) + L" KB"};
  };
  L->SetItemsCount(100000);
  ASSERT_TRUE(ShowAndWait(*Form));
  L->SetFocus();
  auto RowY = [L](int Index) {
    RECT R = L->DisplayRect(Index, drBounds);
    return (R.top + R.bottom) / 2;
  };
  const int Empty = 400;  // right of both columns
  ASSERT_EQ(L->GetItemAt(Empty, RowY(1)), -1);
  const struct {
    const char* Name;
    int FromRow, ToRow;
    WORD Modifier;
    std::vector<int> Selection;  // among the first 20 items
  } Cases[] = {
      {"down over three rows", 1, 3, 0, {1, 2, 3}},
      {"up over three rows, the last band gone", 8, 6, 0, {6, 7, 8}},
      {"with Ctrl, added", 2, 3, VK_CONTROL, {2, 3, 6, 7, 8}},
      {"one row", 10, 10, 0, {10}},
  };
  for (const auto& C : Cases) {
    Asked.clear();
    DragWith(L->ClientToScreen(POINT{Empty, RowY(C.FromRow)}), L->ClientToScreen(POINT{60, RowY(C.ToRow)}), C.Modifier);
    EXPECT_EQ(SelectedOf(L, 20), C.Selection) << C.Name;
    EXPECT_EQ(L->SelCount(), static_cast<int>(C.Selection.size())) << C.Name;
    if (!Asked.empty()) {
      EXPECT_LT(*Asked.rbegin(), 1000) << C.Name;
    }
  }
  // A click on the empty space clears the selection.
  ClickAt(L->ClientToScreen(POINT{Empty, RowY(4)}));
  PumpFor(GetDoubleClickTime() / 4);
  EXPECT_EQ(L->SelCount(), 0);
}

// Icon style: items are laid out in rows that follow the width; arrow keys move along the rows
// and across them, Shift takes the items in the rectangle between the anchor and the focus.
TEST_F(ListViewTest, IconStyleArrangesInRowsAndMovesWithKeys) {
  auto* Images = new TImageList(Form.get());
  Images->SetSize(32, 32);
  TBitmap Bmp(32, 32, pf24bit);
  Bmp.Canvas().Brush().SetColor(clTeal);
  Bmp.Canvas().FillRect(RECT{0, 0, 32, 32});
  Images->Add(Bmp);
  auto* L = new TListView(Form.get());
  L->SetParent(Form.get());
  L->SetAlign(alClient);
  L->SetLargeImages(Images);
  L->SetViewStyle(vsIcon);
  L->OnData = [](TListView*, TListItem& It) {
    It.Caption = L"Item " + std::to_wstring(It.Index);
    It.ImageIndex = 0;
  };
  L->SetItemsCount(200);
  ASSERT_TRUE(ShowAndWait(*Form));
  // Items in a row share a top; the row wraps at the width.
  auto PerRow = [L] {
    int N = 1;
    while (N < L->ItemsCount() && L->DisplayRect(N, drBounds).top == L->DisplayRect(0, drBounds).top) ++N;
    return N;
  };
  const int Cols = PerRow();
  ASSERT_GT(Cols, 2);
  ASSERT_LT(Cols, 200);
  RECT R0 = L->DisplayRect(0, drBounds), R1 = L->DisplayRect(1, drBounds), RW = L->DisplayRect(Cols, drBounds);
  EXPECT_GT(R1.left, R0.left);
  EXPECT_GT(RW.top, R0.top);
  EXPECT_EQ(RW.left, R0.left);

  // An item is hit on its icon and its label, and a click there selects and focuses it.
  RECT I1 = L->DisplayRect(1, drIcon), T1 = L->DisplayRect(1, drLabel);
  EXPECT_EQ(L->GetItemAt((I1.left + I1.right) / 2, (I1.top + I1.bottom) / 2), 1);
  EXPECT_EQ(L->GetItemAt((T1.left + T1.right) / 2, (T1.top + T1.bottom) / 2), 1);
  ClickAt(L->ClientToScreen(POINT{(I1.left + I1.right) / 2, (I1.top + I1.bottom) / 2}));
  PumpFor(GetDoubleClickTime() / 4);
  EXPECT_EQ(L->ItemFocused(), 1);
  EXPECT_EQ(SelectedOf(L, 3 * Cols), (std::vector<int>{1}));

  L->SetFocus();
  PressKey(VK_HOME);
  const struct {
    WORD Key;
    TShiftState Shift;
    int Focus;
    std::vector<int> Selection;  // among the first 3 rows
  } Keys[] = {
      {VK_RIGHT, 0, 1, {1}},
      {VK_RIGHT, 0, 2, {2}},
      {VK_DOWN, 0, 2 + Cols, {2 + Cols}},
      {VK_LEFT, 0, 1 + Cols, {1 + Cols}},
      {VK_UP, 0, 1, {1}},
      {VK_RIGHT, ssShift, 2, {1, 2}},
      {VK_DOWN, ssShift, 2 + Cols, {1, 2, 1 + Cols, 2 + Cols}},
      {VK_END, 0, 199, {}},
      {VK_HOME, 0, 0, {0}},
      {VK_LEFT, 0, 0, {0}},
      {VK_UP, 0, 0, {0}},
  };
  for (const auto& K : Keys) {
    PressKey(K.Key, K.Shift);
    EXPECT_EQ(L->ItemFocused(), K.Focus) << "key " << K.Key << " shift " << K.Shift;
    EXPECT_EQ(SelectedOf(L, 3 * Cols), K.Selection) << "key " << K.Key << " shift " << K.Shift;
  }
  EXPECT_TRUE(L->Selected(0));

  // A narrower window arranges the items in shorter rows; the keys follow the new rows.
  Form->SetClientSize(Form->ClientWidth() / 2, Form->ClientHeight());
  Pump();
  const int Narrow = PerRow();
  EXPECT_LT(Narrow, Cols);
  EXPECT_GT(L->DisplayRect(Narrow, drBounds).top, L->DisplayRect(0, drBounds).top);
  EXPECT_EQ(L->DisplayRect(Narrow, drBounds).left, L->DisplayRect(0, drBounds).left);
  // Every icon of a row lies within the window, and Down goes to the icon below.
  EXPECT_LE(L->DisplayRect(Narrow - 1, drBounds).right, L->ClientWidth());
  PressKey(VK_HOME);
  PressKey(VK_DOWN);
  EXPECT_EQ(L->ItemFocused(), Narrow);
}
