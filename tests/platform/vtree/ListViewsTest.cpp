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
#include "platform/ui/testing/GuiTest.h"

using namespace qzui_test;

namespace {

// A modified click, then a pause, so that the next click is not taken for a double click.
void ClickWithKey(POINT P, WORD Modifier) {
  ClickWith(P, Modifier);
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
  EXPECT_EQ(L->GetItemAt((R1.left + R1.right) / 2, (R1.top + R1.bottom) / 2), 1);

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
      {"sort", [L] { L->SortItems([](const TListItem& A, const TListItem& B) { return A.Caption < B.Caption; }); },
       0, L"C:\\data\\alpha.txt"},
      {"delete", [L] { L->DeleteItem(0); }, 0, L"C:\\data\\charlie.txt"},
      {"clear and add", [L, Add] { L->ClearItems(); Add(L"echo.txt"); }, 0, L"C:\\data\\echo.txt"},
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
      {VK_DOWN, 1}, {VK_RIGHT, 1 + Rows}, {VK_RIGHT, 1 + 2 * Rows}, {VK_UP, 2 * Rows},
      {VK_LEFT, Rows}, {VK_LEFT, 0}, {VK_LEFT, 0}, {VK_END, 999},
  };
  for (const auto& C : List) {
    PressKey(C.Key);
    EXPECT_EQ(L->ItemFocused(), C.Focus) << "list, key " << C.Key;
    EXPECT_EQ(L->SelCount(), 1) << "list, key " << C.Key;
  }
}
