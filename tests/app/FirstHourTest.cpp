// The keys a new user meets first, pressed as the user presses them in the real main window:
// every way out of an F2 rename gives Del, Ctrl+C and Ctrl+V back; Esc cancels the operation
// confirmation of F5, F6 and Del; the search sheet's name box edits with Backspace, Delete,
// Home and Ctrl+A, and those keys stay in the box.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "app/commands/frmMainCommands.h"
#include "app/entry/UMySingleInst.h"
#include "app/mainwindow/SplashForm.h"
#include "app/mainwindow/frmMain.h"
#include "app/panedispatch/commands/uOperationDispatchCommands.h"
#include "common/GuiTest.h"
#include "fileops/operations/frmFileOp.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/controller/frmLVControler.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "models/views/frmLVSyncs.h"
#include "panel/frame/frmLV.h"
#include "panel/frame/frmLVSearch.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/StdCtrls.h"
#include "tests/common/TempDir.h"

namespace {

using namespace qzui_test;

bool Exists(const std::wstring& P) { return GetFileAttributesW(P.c_str()) != INVALID_FILE_ATTRIBUTES; }

int IndexOf(TFrame2* F, const std::wstring& Name) {
  for (int i = 0; i < F->MyFrmLVControler->Count(); ++i)
    if (F->MyFrmLVControler->ItemDisplayName(i) == Name) return i;
  return -1;
}

class FirstHourTest : public testing::Test {
 protected:
  void SetUp() override {
    static const bool Once = [] {
      RegisterMySingleInst();
      OleInitialize(nullptr);
      InitPIDLGlobals();
      UpdateFileFolderTexts();
      RegisterMainWindowCommands();
      RegisterOperationDispatch();
      return true;
    }();
    (void)Once;
    CreateDirectoryW((Dir / L"prog").c_str(), nullptr);
    CreateDirectoryW((Dir / L"appdata").c_str(), nullptr);
    InitSettingsPathsAt(Dir / L"prog\\", Dir / L"appdata");
    Left = Dir / L"left";
    Right = Dir / L"right";
    CreateDirectoryW(Left.c_str(), nullptr);
    CreateDirectoryW(Right.c_str(), nullptr);
    // The thumb flow (an OpenGL view, open by default) is left out: these tests are about keys.
    qztest::WriteAll(SettingsFileName, "[LeftPane]\r\nThumbFlowLV1Visible=0\r\n");
  }
  void TearDown() override {
    Window.reset();
    Pump();
  }
  void Start() {
    Window = std::make_unique<TfrmMainGui>(nullptr);
    delete Splash;
    Splash = nullptr;
    ASSERT_TRUE(ShowAndWait(*Window));
    L = Window->Frame21;
    R = Window->Frame22;
    L->ChangePath(Left);
    R->ChangePath(Right);
    Pump();
  }
  // The list of F takes the keyboard, its item Name focused and the only one selected.
  void FocusOn(TFrame2* F, const std::wstring& Name) {
    F->frmLVSyncsManager1->CurrentListView()->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return Window->FrmLVFocused == F; }));
    for (int k = 0; k < F->MyFrmLVControler->Count(); ++k) F->MyFrmLVControler->SetItemSelected(k, false);
    const int i = IndexOf(F, Name);
    ASSERT_GE(i, 0) << "no row " << UTF8Encode(Name);
    F->MyFrmLVControler->SetFocusedItem(i);
    F->MyFrmLVControler->SetItemSelected(i, true);
    Pump();
  }
  TformFileOp* OpenDialog() {
    TformFileOp* D = nullptr;
    PumpUntil([&] {
      D = dynamic_cast<TformFileOp*>(L->MyFrmLVControler->ModelInUseForThisFS()->DialogFileOp);
      return D && D->Visible();
    });
    return D;
  }
  bool DialogGone() {
    return PumpUntil([&] { return L->MyFrmLVControler->ModelInUseForThisFS()->DialogFileOp == nullptr; });
  }
  // Del, Ctrl+C and Ctrl+V on the left pane's file Name, as keys: Del opens the confirmation
  // (Esc closes it again), Ctrl+C and then Ctrl+V in the right pane copy the file there.
  void TheKeysWorkOn(const std::wstring& Name) {
    FocusOn(L, Name);
    PressKey(VK_DELETE);
    TformFileOp* D = OpenDialog();
    ASSERT_NE(D, nullptr) << "Del opened no dialog";
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(DialogGone()) << "Esc left the confirmation open";
    EXPECT_TRUE(Exists(Left + L"\\" + Name));
    FocusOn(L, Name);
    PressKey('C', ssCtrl);
    Pump();
    R->frmLVSyncsManager1->CurrentListView()->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return Window->FrmLVFocused == R; }));
    PressKey('V', ssCtrl);
    EXPECT_TRUE(PumpUntil([&] { return Exists(Right + L"\\" + Name); }, 20000)) << "Ctrl+C, Ctrl+V copied nothing";
  }

  qztest::TempDir Dir;
  std::wstring Left, Right;
  std::unique_ptr<TfrmMainGui> Window;
  TFrame2 *L = nullptr, *R = nullptr;
};

// F2 opens the rename box; whichever way the user leaves it, Del, Ctrl+C and Ctrl+V work again.
TEST_F(FirstHourTest, EveryWayOutOfARenameGivesTheKeysBack) {
  struct TWayOut {
    const char* Name;
    std::wstring File;    // the file renamed
    std::wstring Typed;   // typed into the box, empty for none
    WORD Key;             // pressed in the box, 0 for none
    bool ClickElsewhere;  // a click on the other pane's list
    bool FocusElsewhere;  // the keyboard focus taken away (not by the user's click)
    std::wstring After;   // the file's name afterwards
  };
  const TWayOut Ways[] = {
      {"Enter with a new name", L"a.txt", L"renamed.txt", VK_RETURN, false, false, L"renamed.txt"},
      {"Enter with the name unchanged", L"b.txt", L"", VK_RETURN, false, false, L"b.txt"},
      {"Esc", L"c.txt", L"other.txt", VK_ESCAPE, false, false, L"c.txt"},
      {"a click elsewhere", L"d.txt", L"", 0, true, false, L"d.txt"},
      {"the focus lost", L"e.txt", L"", 0, false, true, L"e.txt"},
  };
  for (const TWayOut& W : Ways) qztest::WriteAll(Left + L"\\" + W.File, "x");
  Start();
  for (const TWayOut& W : Ways) {
    SCOPED_TRACE(W.Name);
    FocusOn(L, W.File);
    PressKey(VK_F2);
    ASSERT_TRUE(PumpUntil([&] { return L->frmLVSyncsManager1->IsEditing(); })) << "F2 opened no rename box";
    if (!W.Typed.empty()) {
      PressKey('A', ssCtrl);
      TypeText(W.Typed);
      Pump();
    }
    if (W.Key) PressKey(W.Key);
    if (W.ClickElsewhere) Click(R->frmLVSyncsManager1->CurrentListView());
    if (W.FocusElsewhere) R->frmLVSyncsManager1->CurrentListView()->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return !L->frmLVSyncsManager1->IsEditing(); })) << "the rename box stayed open";
    ASSERT_TRUE(PumpUntil([&] { return Exists(Left + L"\\" + W.After) && IndexOf(L, W.After) >= 0; }));
    TheKeysWorkOn(W.After);
  }
}

// Esc cancels the confirmation of F5, F6 and Del, nothing copied, moved or deleted.
TEST_F(FirstHourTest, EscCancelsTheOperationConfirmation) {
  qztest::WriteAll(Left + L"\\one.txt", "x");
  Start();
  for (WORD Key : {VK_F5, VK_F6, VK_DELETE}) {
    SCOPED_TRACE(Key == VK_DELETE ? "Del" : Key == VK_F5 ? "F5" : "F6");
    FocusOn(L, L"one.txt");
    PressKey(Key);
    TformFileOp* D = OpenDialog();
    ASSERT_NE(D, nullptr) << "no confirmation";
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(DialogGone()) << "Esc left the confirmation open";
    Pump();
    EXPECT_TRUE(Exists(Left + L"\\one.txt"));
    EXPECT_FALSE(Exists(Right + L"\\one.txt"));
  }
}

// The search sheet's name box takes its editing keys: Backspace, Delete, Home, Ctrl+A and
// typing change its text, and the keyboard stays in the box.
TEST_F(FirstHourTest, TheSearchSheetsNameBoxEditsByKeyboard) {
  Start();
  L->frmLVSyncsManager1->CurrentListView()->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Window->FrmLVFocused == L; }));
  PressKey('F', ssCtrl);
  TFrame2* Search = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (int i = 0; Window->PCLeft->ActivePage() && i < Window->PCLeft->ActivePage()->ControlCount(); ++i)
      if (auto* F = dynamic_cast<TFrame2*>(Window->PCLeft->ActivePage()->Controls(i)); F && F->FSearchMode) Search = F;
    return Search && Search->pnlSearch;
  }));
  TComboBox* Box =
      Search->pnlSearch->LiteShowing() ? Search->pnlSearch->cboFileMasksLite : Search->pnlSearch->cboFileMasks;
  Box->SetFocus();
  Pump();
  auto InBox = [&] {
    HWND F = GetFocus();
    return F && (F == Box->Handle() || IsChild(Box->Handle(), F));
  };
  ASSERT_TRUE(InBox());
  PressKey('A', ssCtrl);
  TypeText(L"report");
  ASSERT_TRUE(PumpUntil([&] { return Box->Text() == L"report"; })) << UTF8Encode(Box->Text());
  struct TStep {
    WORD Key;
    TShiftState Shift;
    const wchar_t* Typed;
    const wchar_t* Text;
  };
  const TStep Steps[] = {
      {VK_BACK, 0, nullptr, L"repor"}, {VK_HOME, 0, nullptr, L"repor"}, {VK_DELETE, 0, nullptr, L"epor"},
      {'A', ssCtrl, L"x", L"x"},       {VK_BACK, 0, nullptr, L""},      {0, 0, L"*.txt", L"*.txt"},
      {VK_LEFT, 0, nullptr, L"*.txt"}, {VK_BACK, 0, nullptr, L"*.tt"},  {VK_END, 0, L"!", L"*.tt!"},
  };
  for (const TStep& S : Steps) {
    SCOPED_TRACE(UTF8Encode(S.Text));
    if (S.Key) PressKey(S.Key, S.Shift);
    if (S.Typed) TypeText(S.Typed);
    EXPECT_TRUE(PumpUntil([&] { return Box->Text() == S.Text; }, 3000)) << UTF8Encode(Box->Text());
    EXPECT_TRUE(InBox()) << "the keyboard left the box";
  }
}

}  // namespace
