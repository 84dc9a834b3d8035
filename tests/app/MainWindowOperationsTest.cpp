// The operation keys in the real main window: F5 and F6 on the focused pane open "Operation
// confirmation" towards the opposite pane (F5 copies; F6's move is cancelled here, the panel test
// of fileops runs it), Shift+Del deletes for good through the same dialog; after OK the panes
// show the result. Each key belongs to one global action, the one the ribbon and the menus show,
// and their items run the same operation. F5 is pressed as the user does (real input), and after
// the copy the focus is back on the list it was pressed in; the other keys go through the
// window's shortcut handling (as a key press does).
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "AppShotsSupport.h"
#include "app/commands/frmMainCommands.h"
#include "app/entry/UMySingleInst.h"
#include "app/mainwindow/SplashForm.h"
#include "app/mainwindow/frmMain.h"
#include "app/panedispatch/commands/uOperationDispatchCommands.h"
#include "fileops/operations/frmFileOp.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/controller/frmLVControler.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "models/views/frmLVSyncs.h"
#include "panel/frame/frmLV.h"
#include "common/GuiTest.h"
#include "tests/common/TempDir.h"
#include "tests/foundation/ShotsFolder.h"

namespace {

using qzui_test::Pump;
using qzui_test::PumpUntil;

bool Exists(const std::wstring& P) { return GetFileAttributesW(P.c_str()) != INVALID_FILE_ATTRIBUTES; }

int IndexOf(TFrame2* F, const std::wstring& Name) {
  for (int i = 0; i < F->MyFrmLVControler->Count(); ++i)
    if (F->MyFrmLVControler->ItemDisplayName(i) == Name) return i;
  return -1;
}

TformFileOp* WaitDialog(TFrame2* F) {
  TformFileOp* D = nullptr;
  PumpUntil([&] {
    D = dynamic_cast<TformFileOp*>(F->MyFrmLVControler->ModelInUseForThisFS()->DialogFileOp);
    return D && D->Visible();
  });
  return D;
}

// Clicks OK, then moves the pointer off the place of the button, which lies over the other pane
// once the dialog has gone.
void ClickOK(TformFileOp* D, TFrame2* Away) {
  qzui_test::Click(D->btOK);
  qzui_test::MoveMouse(qzui_test::ScreenPoint(Away->SpTBXStatusBar1));
}

}  // namespace

TEST(MainWindowOperations, F5F6AndShiftDel) {
  RegisterMySingleInst();
  OleInitialize(nullptr);
  InitPIDLGlobals();
  UpdateFileFolderTexts();
  RegisterMainWindowCommands();
  RegisterOperationDispatch();
  qztest::TempDir Dir;
  CreateDirectoryW((Dir / L"prog").c_str(), nullptr);
  CreateDirectoryW((Dir / L"appdata").c_str(), nullptr);
  InitSettingsPathsAt(Dir / L"prog\\", Dir / L"appdata");
  const std::wstring Left = Dir / L"left", Right = Dir / L"right";
  CreateDirectoryW(Left.c_str(), nullptr);
  CreateDirectoryW(Right.c_str(), nullptr);
  for (const wchar_t* N : {L"one.txt", L"two.txt", L"three.txt"}) qztest::WriteAll(Left + L"\\" + N, "x");

  // The thumb flow (an OpenGL view, open by default) is left out: this test is about operations.
  qztest::WriteAll(SettingsFileName, "[LeftPane]\r\nThumbFlowLV1Visible=0\r\n");
  auto Window = std::make_unique<TfrmMainGui>(nullptr);
  delete Splash;
  Splash = nullptr;
  ASSERT_TRUE(qzui_test::ShowAndWait(*Window));
  TFrame2* L = Window->Frame21;
  TFrame2* R = Window->Frame22;
  L->ChangePath(Left);
  R->ChangePath(Right);
  Pump();
  auto FocusOn = [&](const std::wstring& Name) {
    L->frmLVSyncsManager1->CurrentListView()->SetFocus();
    Pump();
    for (int k = 0; k < L->MyFrmLVControler->Count(); ++k) L->MyFrmLVControler->SetItemSelected(k, false);
    const int i = IndexOf(L, Name);
    ASSERT_GE(i, 0);
    L->MyFrmLVControler->SetFocusedItem(i);
    L->MyFrmLVControler->SetItemSelected(i, true);
    Pump();
  };

  // F5 as the user presses it, OK clicked: once the copy has arrived and the other pane shows
  // it, the keyboard focus is back on the list of the pane F5 was pressed in.
  FocusOn(L"one.txt");
  qzui_test::PressKey(VK_F5);
  TformFileOp* D = WaitDialog(L);
  ASSERT_NE(D, nullptr) << "F5 opened no dialog";
  EXPECT_TRUE(D->rbCopy->Checked());
  EXPECT_EQ(D->FOCount(), 1);
  EXPECT_TRUE(SameText(ExcludeTrailingPathDelimiter(D->edDestination->Text()), Right));
  SaveFoundationShot(D->Handle(), L"mainwindow_f5.png");
  ClickOK(D, L);
  ASSERT_TRUE(PumpUntil([&] { return Exists(Right + L"\\one.txt"); }));
  ASSERT_TRUE(PumpUntil([&] { return IndexOf(R, L"one.txt") >= 0; }));
  PumpUntil([&] { return L->MyFrmLVControler->ModelInUseForThisFS()->DialogFileOp == nullptr; });
  Pump();
  EXPECT_EQ(GetFocus(), L->frmLVSyncsManager1->CurrentListView()->Handle());
  EXPECT_EQ(Window->FrmLVFocused, L);
  // The launched copy took the selection with it: the next key acts on what the user sees.
  for (int k = 0; k < L->MyFrmLVControler->Count(); ++k)
    EXPECT_FALSE(L->MyFrmLVControler->GetItemSelected(k)) << "row " << k << " still selected after F5";
  if (const std::wstring Shots = AppShotsFolder(); !Shots.empty())
    qzui_test::SaveScreenshot(GetDesktopWindow(), Shots + L"\\main-after-f5.png");

  // F6 reaches the same dialog as a move.
  FocusOn(L"two.txt");
  ASSERT_TRUE(Window->IsShortCut(VK_F6, 0));
  D = WaitDialog(L);
  ASSERT_NE(D, nullptr) << "F6 opened no dialog";
  EXPECT_TRUE(D->rbMove->Checked());
  EXPECT_EQ(D->FOCount(), 1);
  qzui_test::PostClick(D->btCancel);
  PumpUntil([&] { return L->MyFrmLVControler->ModelInUseForThisFS()->DialogFileOp == nullptr; });
  EXPECT_TRUE(Exists(Left + L"\\two.txt"));

  // One action per key in the whole window: the one the menus and the ribbon show.
  for (WORD Key : {VK_F5, VK_F6, VK_F8}) {
    int Holders = 0;
    for (TCustomActionList* List : Window->ActionLists())
      for (int i = 0; i < List->ActionCount(); ++i)
        if (auto* A = dynamic_cast<TAction*>(List->Actions(i)); A && A->HandlesShortCut(ShortCut(Key, 0))) ++Holders;
    EXPECT_EQ(Holders, 1) << "F" << (Key - VK_F1 + 1);
  }
  TMainCommands* Commands = nullptr;
  for (auto& E : Window->Extensions())
    if (auto* C = dynamic_cast<TMainCommands*>(E.get())) Commands = C;
  ASSERT_NE(Commands, nullptr);
  // "Copy to" of the ribbon's Home page and of the classic Manage menu: the F5 operation.
  auto ItemOf = [](TTBCustomItem* Parent, TBasicAction* Action) -> TTBCustomItem* {
    for (int i = 0; i < Parent->Count(); ++i)
      if (Parent->Items(i)->Action() == Action) return Parent->Items(i);
    return nullptr;
  };
  TAction* CopyTo = Commands->Actions()->Find(L"ActCopyToOtherList");
  EXPECT_TRUE(CopyTo->HandlesShortCut(ShortCut(VK_F5, 0)));
  for (TTBCustomItem* Item :
       {ItemOf(Commands->Bars()->tbSimpRibHome->Items(), CopyTo), ItemOf(Commands->Bars()->MainMenus[2], CopyTo)}) {
    ASSERT_NE(Item, nullptr);
    FocusOn(L"two.txt");
    EXPECT_TRUE(CopyTo->Enabled());
    Item->Click();
    D = WaitDialog(L);
    ASSERT_NE(D, nullptr) << "the item opened no dialog";
    EXPECT_TRUE(D->rbCopy->Checked());
    EXPECT_EQ(D->FOCount(), 1);
    EXPECT_TRUE(SameText(ExcludeTrailingPathDelimiter(D->edDestination->Text()), Right));
    qzui_test::PostClick(D->btCancel);
    PumpUntil([&] { return L->MyFrmLVControler->ModelInUseForThisFS()->DialogFileOp == nullptr; });
  }
  EXPECT_FALSE(Exists(Right + L"\\two.txt"));

  // Shift+Del and the Manage menu's "Kill" (enabled once the user moved onto a file): the same
  // deletion for good.
  FocusOn(L"two.txt");
  ASSERT_TRUE(Window->IsShortCut(VK_DELETE, ssShift));
  D = WaitDialog(L);
  ASSERT_NE(D, nullptr) << "Shift+Del opened no dialog";
  EXPECT_TRUE(D->rbDefinitely->Checked());
  qzui_test::PostClick(D->btCancel);
  PumpUntil([&] { return L->MyFrmLVControler->ModelInUseForThisFS()->DialogFileOp == nullptr; });
  FocusOn(L"one.txt");
  L->MyFrmLVControler->SetItemSelected(IndexOf(L, L"one.txt"), false);
  qzui_test::PressKey(VK_DOWN);
  ASSERT_TRUE(PumpUntil([&] { return L->MyFrmLVControler->GetFocusedItemIndex() == IndexOf(L, L"three.txt"); }));
  TAction* Kill = Commands->Actions()->Find(L"ActKill");
  EXPECT_TRUE(Kill->Enabled());
  TTBCustomItem* KillItem = ItemOf(Commands->Bars()->MainMenus[2], Kill);
  ASSERT_NE(KillItem, nullptr);
  KillItem->Click();
  D = WaitDialog(L);
  ASSERT_NE(D, nullptr) << "Kill opened no dialog";
  EXPECT_TRUE(D->rbDefinitely->Checked());
  EXPECT_EQ(D->FOCount(), 1);
  qzui_test::PostClick(D->btOK);
  ASSERT_TRUE(PumpUntil([&] { return !Exists(Left + L"\\three.txt"); }));
  ASSERT_TRUE(PumpUntil([&] { return IndexOf(L, L"three.txt") < 0; }));
  EXPECT_TRUE(Exists(Left + L"\\one.txt"));
  EXPECT_TRUE(Exists(Left + L"\\two.txt"));
  SaveFoundationShot(Window->Handle(), L"mainwindow_after.png");
  Window.reset();
  Pump();
}
