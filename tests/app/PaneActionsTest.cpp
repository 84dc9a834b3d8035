// The global actions on real pane frames (the stand-in main window of the panel tests): the
// focused, opposite, left and right panes browse, swap and change their view as the actions say.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ActionsTestSupport.h"
#include "app/commands/frmMainPaneAdapter.h"
#include "models/controller/frmLVControler.h"
#include "platform/rtl/SysUtils.h"
#include "common/GuiTest.h"
#include "tests/panel/PanelHostForm.h"
#include "tests/panel/PanelNavSupport.h"
#include "tests/panel/PanelTestSupport.h"

using namespace qzui_test;

namespace {

// The fake window's services with the two real panes.
class TRealPanesHost : public TFakeHost {
 public:
  TRealPanesHost(TFrame2* L, TFrame2* R) : LeftReal(L), RightReal(R) {}
  TFrame2ActionPane LeftReal, RightReal;
  TActionPane* Left() override { return &LeftReal; }
  TActionPane* Right() override { return &RightReal; }
  TActionPane* Opposite() override {
    return FocusedPane == &RightReal ? static_cast<TActionPane*>(&LeftReal) : &RightReal;
  }
};

class PaneActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qztest::InitShellAndScratchSettings(Dir);
    Root = Dir.File(L"data");
    CreateDirectoryW(Root.c_str(), nullptr);
    CreateDirectoryW((Root + L"\\Alpha").c_str(), nullptr);
    CreateDirectoryW((Root + L"\\Beta").c_str(), nullptr);
    HANDLE H = CreateFileW((Root + L"\\one.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(H);
    Form = std::make_unique<TPanelHostForm>(nullptr);
    ASSERT_TRUE(ShowAndWait(*Form));
    Form->Frame21->ChangePath(Root);
    Form->Frame22->ChangePath(Root + L"\\Beta");
    Pump();
    Host = std::make_unique<TRealPanesHost>(Form->Frame21, Form->Frame22);
    Owner = std::make_unique<TComponent>(nullptr);
    Actions = std::make_unique<TMainActions>(Owner.get(), *Host);
  }
  void TearDown() override {
    Actions.reset();
    Owner.reset();
    Host.reset();
    Form.reset();
    Pump();
  }
  void FocusItem(TFrame2* F, const std::wstring& Name) {
    TFrmLVControler* C = F->MyFrmLVControler;
    ASSERT_TRUE(qztest::PumpUntil([&] {
      for (int i = 0; i < C->Count(); ++i)
        if (C->ItemDisplayName(i) == Name) return C->SetFocusedItem(i);
      return false;
    }));
  }
  void Run(const wchar_t* Name) { Actions->Find(Name)->Execute(); }

  TScratchDir Dir;
  std::wstring Root;
  std::unique_ptr<TPanelHostForm> Form;
  std::unique_ptr<TRealPanesHost> Host;
  std::unique_ptr<TComponent> Owner;
  std::unique_ptr<TMainActions> Actions;
};

TEST_F(PaneActionsTest, FocusedOppositeAndFixedPanesAreTheRealOnes) {
  TFrame2* L = Form->Frame21;
  TFrame2* R = Form->Frame22;
  // Go up on the focused right pane only.
  Host->FocusedPane = &Host->RightReal;
  Run(L"ActGoUpDir");
  EXPECT_TRUE(qztest::PumpUntil([&] { return R->FPath == Root; }));
  EXPECT_EQ(L->FPath, Root);
  // Ctrl+Right from the left pane: a folder opens on the right ...
  R->ChangePath(Root + L"\\Beta");
  Host->FocusedPane = &Host->LeftReal;
  FocusItem(L, L"Alpha");
  Run(L"ActOpenInOppositePaneL");
  EXPECT_TRUE(qztest::PumpUntil([&] { return R->FPath == Root + L"\\Alpha"; }));
  // ... a file shows the left folder on the right with the file focused.
  FocusItem(L, L"one.txt");
  Run(L"ActOpenInOppositePaneL");
  EXPECT_TRUE(qztest::PumpUntil([&] {
    int I = R->MyFrmLVControler->GetFocusedItemIndex();
    return R->FPath == Root && I >= 0 && R->MyFrmLVControler->ItemDisplayName(I) == L"one.txt";
  }));
  // Copy full path of the focused item.
  Run(L"ActCopyFilePath");
  EXPECT_EQ(Host->Clipboard, Root + L"\\one.txt");
  // Invert panes swaps the folders.
  R->ChangePath(Root + L"\\Beta");
  Pump();
  Run(L"ActInvertLists");
  EXPECT_TRUE(qztest::PumpUntil([&] { return L->FPath == Root + L"\\Beta" && R->FPath == Root; }));
  // A generic view mode on the focused side only.
  Host->FocusedPane = &Host->RightReal;
  Run(L"ActReportLarge");
  EXPECT_EQ(R->ViewMode(), vmReportLarge);
  EXPECT_EQ(L->ViewMode(), vmReport);
  EXPECT_TRUE(Actions->Find(L"ActReportLargeR")->Checked());
}

// Thumb Flow docks the cover flow above the pane's list (a report); another view mode takes it
// away again.
TEST_F(PaneActionsTest, ThumbFlowShowsTheCoverFlowAboveTheList) {
  TFrame2* L = Form->Frame21;
  Host->FocusedPane = &Host->LeftReal;
  Run(L"ActFlow");
  EXPECT_EQ(L->ViewMode(), vmReport);
  EXPECT_TRUE(Actions->Find(L"ActFlowL")->Checked());
  ASSERT_NE(dynamic_cast<TfrmLVAlterCoverFlow*>(L->AlternativeFrmLV()), nullptr);
  EXPECT_TRUE(L->AlternativeFrmLV()->Visible());
  EXPECT_GT(L->AlternativeFrmLV()->Height(), 0);
  qztest::SavePanelShot(Form->Handle(), L"thumb_flow.png");
  Run(L"ActList");
  EXPECT_EQ(L->AlternativeFrmLV(), nullptr);
  EXPECT_EQ(L->ViewMode(), vmList);
  Pump();  // the view hidden is freed from the message loop
}

// Select all, Select files, Invert selection and Deselect all through the global actions (the
// menu items and Ctrl+A run them): in every view mode the rows show the selection as soon as the
// window has painted, and the selection summary counts it. The list did not repaint nor the
// summary change, so the next operation acted on items that looked unselected.
TEST_F(PaneActionsTest, SelectionCommandsPaintAndCountAtOnce) {
  TFrame2* L = Form->Frame21;
  TFrmLVControler* C = L->MyFrmLVControler;
  Host->FocusedPane = &Host->LeftReal;
  auto Selected = [&] {
    int N = 0;
    for (int i = 0; i < C->Count(); ++i) N += C->GetItemSelected(i) ? 1 : 0;
    return N;
  };
  auto Row = [&](const std::wstring& Name) {
    for (int i = 0; i < C->Count(); ++i)
      if (C->ItemDisplayName(i) == Name) return i;
    return -1;
  };
  for (TLVViewMode Mode : {vmReport, vmReportLarge, vmIcon, vmList, vmThumbs}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    L->SetViewMode(Mode);
    Run(L"ActDeselAll");
    Pump();
    HWND List = L->frmLVSyncsManager1->CurrentListView()->Handle();
    const int One = Row(L"one.txt");
    ASSERT_GE(One, 0);
    RECT R = L->frmLVSyncsManager1->GetDisplayRect(One);
    const std::vector<DWORD> Plain = WindowPixels(List, false, &R);
    const std::wstring NoneText = L->stbLbl2->Caption();
    struct TStep {
      const wchar_t* Action;
      int Count;
      bool OneSelected;
    } Steps[] = {{L"ActSelAllItems", 3, true},
                 {L"ActInvertSel", 0, false},
                 {L"ActSelOnlyFiles", 1, true},
                 {L"ActInvertSel", 2, false},
                 {L"ActDeselAll", 0, false}};
    for (const TStep& S : Steps) {
      SCOPED_TRACE(UTF8Encode(S.Action));
      Run(S.Action);
      // Nothing but the window's own painting: no further command redraws the list.
      Pump();
      EXPECT_EQ(Selected(), S.Count);
      EXPECT_EQ(WindowPixels(List, false, &R) != Plain, S.OneSelected) << "the row does not show its selection";
      EXPECT_EQ(L->stbLbl2->Caption() != NoneText, S.Count > 0) << UTF8Encode(L->stbLbl2->Caption());
    }
  }
}

}  // namespace
