/*
 * Builds a form holding a TFrmViewer and swaps the task dialog, plain message box and beep hooks
 * for lambdas that record each message text in Messages and reply from Answer. TearDown puts the
 * saved plain box and beep hooks back and clears the task dialog hook. MakeFrame must run before
 * File or Open, since both use the frame or folder it prepares. Open passes a new string list to
 * OpenFileList, then pumps messages so the frame settles before checks.
 */
#pragma once
// A viewer frame in a shown window over a scratch folder, with its messages recorded and
// answered (Answer): the ground of the frame's window tests. Configure runs before the settings
// are loaded (displays to plug in, seams to set).
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "viewer/frame/frmViewer.h"

class TViewerFrameFixture : public ::testing::Test {
 protected:
  void MakeFrame(const wchar_t* Caption, int Width, const std::function<void(TFrmViewer&)>& Configure = nullptr) {
    IniFolder.clear();  // no toolbar positions file
    UserDataFolder.clear();
    TaskDialogExecutor = [this](TTaskDialog& D, const TTaskDialogParams&) {
      Messages.push_back(D.Content);
      return Answer;
    };
    // Kept so TearDown can restore the hook this test started with.
    SavedPlain = TaskPlainMessageBox;
    TaskPlainMessageBox = [this](const std::wstring& Text, const std::wstring&, UINT) {
      Messages.push_back(Text);
      // tdrYes becomes IDYES; any other answer, such as tdrNo, becomes IDNO.
      return Answer == tdrYes ? IDYES : IDNO;
    };
    SavedBeep = TaskMessageBeep;
    TaskMessageBeep = [](UINT) {};
    Form = std::make_unique<TForm>(nullptr);
    Form->SetCaption(Caption);
    Form->SetBounds(40, 40, Width, 600);
    Frame = new TFrmViewer(Form.get());
    Frame->SetParent(Form.get());
    Frame->SetAlign(alClient);
    if (Configure) Configure(*Frame);
    Frame->LoadFromIni(Dir.File(L"DummyFile"), L"DummySection");
    ASSERT_TRUE(qzui_test::ShowAndWait(*Form));
  }
  void TearDown() override {
    // The form goes before the hooks are reset, and Pump lets queued window messages run first.
    Form.reset();
    qzui_test::Pump(10);
    TaskDialogExecutor = nullptr;
    TaskPlainMessageBox = SavedPlain;
    TaskMessageBeep = SavedBeep;
  }
  std::wstring File(const std::wstring& Name, const std::string& Data) {
    const std::wstring P = Dir.File(Name);
    qztest::WriteAll(P, Data);
    return P;
  }
  bool Open(const std::vector<std::wstring>& Paths) {
    // The list is not freed here; it is handed to OpenFileList.
    auto* L = new TStringList();
    for (const auto& P : Paths) L->Add(P);
    const bool Ok = Frame->OpenFileList(L, false, true);
    qzui_test::Pump();
    return Ok;
  }

  qzui_test::TScratchDir Dir;
  std::unique_ptr<TForm> Form;
  // Not deleted by the fixture; it is created with Form as its owner.
  TFrmViewer* Frame = nullptr;
  std::vector<std::wstring> Messages;
  // Read at each question, so a test may change it between questions.
  int Answer = tdrYes;
  std::function<void(UINT)> SavedBeep;
  std::function<int(const std::wstring&, const std::wstring&, UINT)> SavedPlain;
};
