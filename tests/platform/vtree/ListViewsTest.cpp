// The owner-data list view wrapper: items asked for only when shown, selection with real input,
// custom-draw colours, stored rows.
#include <gtest/gtest.h>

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
    It.SubItems = {std::wstring(L"C:\\data\\")};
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
  wchar_t Buf[64] = {};
  LVITEMW I{};
  I.iSubItem = 1;
  I.pszText = Buf;
  I.cchTextMax = 64;
  SendMessageW(L->Handle(), LVM_GETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&I));
  EXPECT_STREQ(Buf, L"C:\\data\\");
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
