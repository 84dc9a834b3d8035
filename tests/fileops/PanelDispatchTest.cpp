// F5, F6 and F8 between two real file-system panels: the request goes through the pane-to-pane
// dispatch (or, for F8, the pane itself), the shell-folder model opens "Operation confirmation",
// OK runs the operation in the background, and both panels show the result.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "ShotsFolder.h"
#include "app/panedispatch/uOperationBetweenFrames.h"
#include "common/TempDir.h"
#include "fileops/operations/frmFileOp.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "tests/panel/PanelTestSupport.h"
#include "platform/rtl/IniFiles.h"
#include "common/GuiTest.h"
#include "tests/panel/PanelHostForm.h"

namespace {

using qztest::TempDir;
using qztest::WriteAll;

bool Exists(const std::wstring& P) { return GetFileAttributesW(P.c_str()) != INVALID_FILE_ATTRIBUTES; }

class PanelDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    qztest::InitShellOnce();
    OleInitialize(nullptr);
    CreateDirectoryW((Dir / L"prog").c_str(), nullptr);
    CreateDirectoryW((Dir / L"appdata").c_str(), nullptr);
    InitSettingsPathsAt(Dir / L"prog\\", Dir / L"appdata");
    Left = Dir / L"left";
    Right = Dir / L"right";
    CreateDirectoryW(Left.c_str(), nullptr);
    CreateDirectoryW(Right.c_str(), nullptr);
    for (const wchar_t* N : {L"one.txt", L"two.txt", L"three.txt"}) WriteAll(Left + L"\\" + N, "data");
    Host = std::make_unique<TPanelHostForm>(nullptr);
    ASSERT_TRUE(qzui_test::ShowAndWait(*Host));
    L = Host->Frame21;
    R = Host->Frame22;
    L->ChangePath(Left);
    R->ChangePath(Right);
    for (TFrame2* F : {L, R})
      F->MyFrmLVControler->ModelInUseForThisFS()->FileOpDialogFactory =
          [this](TComponent* Owner, const std::wstring& Ini, const std::wstring& Section) -> TFileOpDialog* {
        auto* D = new TformFileOp(Owner, Ini, Section);
        D->OnRefuse = [this](const std::wstring& T) { Refusals.push_back(T); };
        return D;
      };
    qzui_test::Pump();
  }
  void TearDown() override {
    Host.reset();
    qzui_test::Pump();
  }
  int IndexOf(TFrame2* F, const std::wstring& Name) {
    for (int i = 0; i < F->MyFrmLVControler->Count(); ++i)
      if (F->MyFrmLVControler->ItemDisplayName(i) == Name) return i;
    return -1;
  }
  void Select(TFrame2* F, const std::wstring& Name) {
    const int i = IndexOf(F, Name);
    ASSERT_GE(i, 0);
    F->MyFrmLVControler->SetItemSelected(i, true);
    F->MyFrmLVControler->SetFocusedItem(i);
  }
  TformFileOp* OpenDialog(TFrame2* F) {
    TformFileOp* D = nullptr;
    qzui_test::PumpUntil([&] {
      D = dynamic_cast<TformFileOp*>(F->MyFrmLVControler->ModelInUseForThisFS()->DialogFileOp);
      return D && D->Visible();
    });
    return D;
  }

  TempDir Dir;
  std::wstring Left, Right;
  std::unique_ptr<TPanelHostForm> Host;
  TFrame2* L = nullptr;
  TFrame2* R = nullptr;
  std::vector<std::wstring> Refusals;
};

}  // namespace

// F5: the dialog opens with the other panel as destination; a destination on a drive that is not
// there is refused and the dialog stays; OK copies in the background, the other panel shows the
// file and the destination becomes the first recent one.
TEST_F(PanelDispatch, CopyMoveAndDeleteBetweenPanels) {
  Select(L, L"one.txt");
  QueryOperationBetweenFrames(L, R, opCopy, false);
  TformFileOp* D = OpenDialog(L);
  ASSERT_NE(D, nullptr) << "no dialog";
  EXPECT_EQ(D->Caption(), L"Operation confirmation");
  EXPECT_TRUE(D->rbCopy->Checked());
  EXPECT_EQ(ExcludeTrailingPathDelimiter(D->edDestination->Text()), Right);
  ASSERT_EQ(D->FOCount(), 1);
  SaveFoundationShot(D->Handle(), L"fileops_panels_f5.png");
  D->edDestination->SetText(L"Q:\\nowhere\\x");
  qzui_test::Click(D->btOK);
  qzui_test::Pump();
  ASSERT_EQ(Refusals.size(), 1u);
  EXPECT_TRUE(D->Visible());
  D->edDestination->SetText(Right);
  qzui_test::Click(D->btOK);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return Exists(Right + L"\\one.txt"); }));
  EXPECT_TRUE(Exists(Left + L"\\one.txt"));
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return IndexOf(R, L"one.txt") >= 0; })) << "the other panel refreshes";
  qzui_test::PumpUntil([&] { return L->MyFrmLVControler->ModelInUseForThisFS()->DialogFileOp == nullptr; });
  {
    TMemIniFile Ini(SettingsFileName);
    EXPECT_TRUE(SameText(ExcludeTrailingPathDelimiter(Ini.ReadString(L"RecentDest", L"Rec1", std::wstring())), Right));
  }

  // F6: a move; the file leaves the first panel.
  L->MyFrmLVControler->SetItemSelected(IndexOf(L, L"one.txt"), false);
  Select(L, L"two.txt");
  QueryOperationBetweenFrames(L, R, opMoveRename, false);
  D = OpenDialog(L);
  ASSERT_NE(D, nullptr);
  EXPECT_TRUE(D->rbMove->Checked());
  qzui_test::Click(D->btOK);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return Exists(Right + L"\\two.txt") && !Exists(Left + L"\\two.txt"); }));
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return IndexOf(L, L"two.txt") < 0 && IndexOf(R, L"two.txt") >= 0; }));
  qzui_test::PumpUntil([&] { return L->MyFrmLVControler->ModelInUseForThisFS()->DialogFileOp == nullptr; });

  // F8 (Shift+Delete): the pane's own permanent delete through the same dialog.
  Select(L, L"three.txt");
  L->MyFrmLVControler->QueryFileOpFromOuterFrame(L->MyFrmLVControler, opKill, nullptr, nullptr, nullptr, true, false,
                                                 false);
  D = OpenDialog(L);
  ASSERT_NE(D, nullptr);
  EXPECT_TRUE(D->rbDefinitely->Checked());
  EXPECT_TRUE(D->lblWarning->Visible());
  SaveFoundationShot(D->Handle(), L"fileops_panels_f8.png");
  qzui_test::Click(D->btOK);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return !Exists(Left + L"\\three.txt"); }));
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return IndexOf(L, L"three.txt") < 0; }));
  SaveFoundationShot(Host->Handle(), L"fileops_panels_after.png");
}

// With both folder watchers silenced, the end of the run alone refreshes the two panels: a move
// shows in the other panel and leaves the first one as soon as it has ended, and a delete of the
// panel's own leaves it too.
TEST_F(PanelDispatch, PanelsRefreshFromTheEndOfTheRunWithoutTheirWatchers) {
  for (TFrame2* F : {L, R}) {
    F->ShellChangeNotifier.SetActive(false);
    // A watch started again by a re-read would tell nobody.
    F->ShellChangeNotifier.NotifyWindow = nullptr;
  }
  Select(L, L"one.txt");
  QueryOperationBetweenFrames(L, R, opMoveRename, false);
  TformFileOp* D = OpenDialog(L);
  ASSERT_NE(D, nullptr);
  qzui_test::Click(D->btOK);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return Exists(Right + L"\\one.txt") && !Exists(Left + L"\\one.txt"); }));
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return IndexOf(L, L"one.txt") < 0 && IndexOf(R, L"one.txt") >= 0; }))
      << "both panels show the move";
  qzui_test::PumpUntil([&] { return L->MyFrmLVControler->ModelInUseForThisFS()->DialogFileOp == nullptr; });

  Select(R, L"one.txt");
  TOperationRequest Kill = R->OperationRequest(opKill);
  R->QueryFileOp(std::move(Kill), R->MyFrmLVControler);
  D = OpenDialog(R);
  ASSERT_NE(D, nullptr);
  qzui_test::Click(D->btOK);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return !Exists(Right + L"\\one.txt"); }));
  EXPECT_TRUE(qzui_test::PumpUntil([&] { return IndexOf(R, L"one.txt") < 0; })) << "the panel shows the delete";
  qzui_test::PumpUntil([&] { return R->MyFrmLVControler->ModelInUseForThisFS()->DialogFileOp == nullptr; });
}
