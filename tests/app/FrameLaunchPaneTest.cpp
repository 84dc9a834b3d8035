// The tool launchers over two real panels: what "compare" and "hash" start from the panels'
// selection and focus.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/launch/uFrameLaunchPane.h"
#include "models/controller/frmLVControler.h"
#include "common/GuiTest.h"
#include "tests/panel/PanelHostForm.h"
#include "tests/app/LaunchTestSupport.h"

using namespace qzui_test;

namespace {

int IndexOf(TFrame2* F, const std::wstring& Name) {
  for (int i = 0; i < F->MyFrmLVControler->Count(); ++i)
    if (F->MyFrmLVControler->ItemDisplayName(i) == Name) return i;
  return -1;
}

TEST(FrameLaunchPane, CompareAndHashTakeThePanelsItems) {
  TScratchDir Dir;
  qztest::InitShellAndScratchSettings(Dir);
  const std::wstring Left = Dir.File(L"left"), Right = Dir.File(L"right");
  CreateDirectoryW(Left.c_str(), nullptr);
  CreateDirectoryW(Right.c_str(), nullptr);
  for (auto* N : {L"\\same.txt", L"\\a.txt"}) qztest::MakeEmptyFile(Left + N);
  for (auto* N : {L"\\same.txt", L"\\b.txt"}) qztest::MakeEmptyFile(Right + N);
  auto Host = std::make_unique<TPanelHostForm>(nullptr);
  ASSERT_TRUE(ShowAndWait(*Host));
  Host->Frame21->ChangePath(Left);
  Host->Frame22->ChangePath(Right);
  Pump();
  TFrameLaunchPane L(Host->Frame21), R(Host->Frame22);

  TToolLaunchers Launch;
  Launch.Exe = L"Q.exe";
  std::vector<std::wstring> Params;
  Launch.Start = [&](HWND, const std::wstring&, const std::wstring& P) {
    Params.push_back(P);
    return INT_PTR(42);
  };
  // The right pane has "same.txt" selected and is not focused: the left pane's file of that name
  // is its partner, and the left file comes first.
  const int RightSame = IndexOf(Host->Frame22, L"same.txt");
  ASSERT_GE(RightSame, 0);
  Host->Frame22->MyFrmLVControler->SetItemSelected(RightSame, true);
  Launch.actDiff({&L, &R, false});
  ASSERT_EQ(Params.size(), 1u);
  EXPECT_EQ(Params[0], L"-QZDiff \"" + Left + L"\\same.txt\" \"" + Right + L"\\same.txt\"");
  EXPECT_EQ(IndexOf(Host->Frame21, L"same.txt"), Host->Frame21->MyFrmLVControler->GetFocusedItemIndex());

  // Hash: the selection of the focused pane, the one file itself.
  Launch.actHash({&R, &L, true});
  ASSERT_EQ(Params.size(), 2u);
  EXPECT_EQ(Params[1], L"-QZHash \"" + Right + L"\\same.txt\"");
  EXPECT_FALSE(L.IsVirtualShellFolder());
  EXPECT_FALSE(L.IsArchiveOrFTP());
  Host.reset();
  Pump();
}

}  // namespace
