// The filter actions over two real panels: Ctrl+F12 filters the focused pane's list and keeps the
// criteria per pane; selecting by filter honours "[...]" sets; a ticked name mask also becomes
// the left pane's next proposal; a pane other than the two main ones reads and applies the right
// pane's criteria and stores nothing; Cancel changes nothing. The modal dialog is answered by
// real clicks sent once it shows.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/launch/uFilterActions.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "models/controller/frmLVControler.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "tests/panel/PanelHostForm.h"
#include "tests/app/LaunchTestSupport.h"

using namespace qzui_test;
using namespace GlobalSettings;

namespace {

// Answers the next showing of the filter dialog: a name mask (ticked) and OK, or Cancel.
struct TAnswer {
  static inline std::wstring Mask;
  static inline bool Ok = true, Shown = false;
  static inline UINT_PTR Timer = 0;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    TfrmFilterSettings* D = FilterDialog();
    if (!D->Visible() || !IsWindowVisible(D->Handle())) return;
    Disarm();
    Shown = true;
    for (TCheckBox* B : {D->chkModDate, D->chkCreatDate, D->chkLastAccDate, D->chkAttrs}) B->SetChecked(false);
    D->chkFileName->SetChecked(true);
    D->edFilterName->SetText(Mask);
    PostClick(Ok ? D->btnOK : D->btnCancel);
  }
  static void Arm(const std::wstring& M, bool O = true) {
    Mask = M, Ok = O, Shown = false;
    Timer = SetTimer(nullptr, 0, 20, Tick);
  }
  static void Disarm() {
    if (Timer) KillTimer(nullptr, Timer);
    Timer = 0;
  }
};

class FilterActionsTest : public testing::Test {
 protected:
  void SetUp() override {
    qztest::InitShellAndScratchSettings(Dir);
    Root = Dir.File(L"data");
    CreateDirectoryW(Root.c_str(), nullptr);
    for (auto* N : {L"\\a.txt", L"\\b.log", L"\\c.txt", L"\\d.log"}) qztest::MakeEmptyFile(Root + N);
    LeftPane = TPaneSettings{};
    RightPane = TPaneSettings{};
    Host = std::make_unique<TPanelHostForm>(nullptr);
    ASSERT_TRUE(ShowAndWait(*Host));
    Host->Frame21->ChangePath(Root);
    Host->Frame22->ChangePath(Root);
    Pump();
  }
  void TearDown() override {
    TAnswer::Disarm();
    Host.reset();
    Pump();
  }
  void Run(TFilterUsage U, TFrame2* Focused, const std::wstring& Mask, bool Ok = true, TFrame2* Left = nullptr) {
    TAnswer::Arm(Mask, Ok);
    ShowFilterDialog(U, Focused, Left ? Left : Host->Frame21, Host->Frame22);
    EXPECT_TRUE(TAnswer::Shown);
    Pump();
  }
  std::vector<std::wstring> Names(TFrame2* F, bool SelectedOnly) {
    std::vector<std::wstring> N;
    TFrmLVControler* C = F->MyFrmLVControler;
    for (int i = 0; i < C->Count(); ++i)
      if (!C->ItemIsUpDirDotDot(i) && (!SelectedOnly || C->GetItemSelected(i))) N.push_back(C->ItemDisplayName(i));
    std::sort(N.begin(), N.end());
    return N;
  }
  TScratchDir Dir;
  std::wstring Root;
  std::unique_ptr<TPanelHostForm> Host;
};

TEST_F(FilterActionsTest, FilteringTheRightPaneKeepsItsCriteriaAndProposesTheMaskOnTheLeft) {
  Run(fuFilterList, Host->Frame22, L"*.txt");
  EXPECT_EQ(Names(Host->Frame22, false), (std::vector<std::wstring>{L"a.txt", L"c.txt"}));
  EXPECT_EQ(Names(Host->Frame21, false).size(), 4u);  // the other pane is untouched
  EXPECT_EQ(RightPane.CurrentFilterName, L"*.txt");
  EXPECT_TRUE(RightPane.ApplyFilterFN);
  EXPECT_EQ(LeftPane.CurrentFilterName, L"*.txt");
}

TEST_F(FilterActionsTest, SelectingAndDeselectingHonourSets) {
  Run(fuSelect, Host->Frame21, L"[ab]*");
  EXPECT_EQ(Names(Host->Frame21, true), (std::vector<std::wstring>{L"a.txt", L"b.log"}));
  Run(fuDeselect, Host->Frame21, L"*.log");
  EXPECT_EQ(Names(Host->Frame21, true), (std::vector<std::wstring>{L"a.txt"}));
  EXPECT_EQ(LeftPane.CurrentFilterName, L"*.log");
}

TEST_F(FilterActionsTest, CancelChangesNothing) {
  Run(fuFilterList, Host->Frame21, L"*.log", false);
  EXPECT_EQ(Names(Host->Frame21, false).size(), 4u);
  EXPECT_EQ(LeftPane.CurrentFilterName, TPaneSettings{}.CurrentFilterName);
}

// A pane that is neither main pane (here the left frame standing for a search sheet) applies the
// right pane's stored criteria; the dialog's edits are not stored for it.
TEST_F(FilterActionsTest, AnotherPaneAppliesTheRightPanesCriteria) {
  RightPane.CurrentFilterName = L"c*";
  RightPane.ApplyFilterFN = true;
  TAnswer::Arm(L"*.log");
  ShowFilterDialog(fuSelect, Host->Frame21, /*Left*/ Host->Frame22, /*Right*/ Host->Frame22);
  // (Left and right are both the other frame: Frame21 is neither.)
  EXPECT_TRUE(TAnswer::Shown);
  Pump();
  EXPECT_EQ(Names(Host->Frame21, true), (std::vector<std::wstring>{L"c.txt"}));
  EXPECT_EQ(LeftPane.CurrentFilterName, L"*.log");  // the ticked name still becomes the left proposal
}

}  // namespace
