// The receiving end in a form of the control layer, wired as the main window wires it: the form's
// class name comes from the single-instance object, its window procedure hands every message to it
// first. A second start of the real program finds the form, hands it the command line, and brings
// it back from minimized or hidden.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/AppTestSupport.h"
#include "app/entry/UHandleNonCMDParams.h"
#include "app/entry/UMySingleInst.h"
#include "platform/ui/Forms.h"

namespace {

class TSingleInstForm : public TForm {
 public:
  // The layer makes a form's window in its constructor, before this class's CreateParams can
  // name the class: made again, now under the single-instance name.
  explicit TSingleInstForm(TSingleInst& SI) : TForm(nullptr), FSI(SI) { RecreateWnd(); }

 protected:
  void CreateParams(TCreateParams& P) override {
    TForm::CreateParams(P);
    FSI.CreateParams(P);
  }
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override {
    if (FSI.HandleMessages(Handle(), Msg, W, L, Result)) return true;
    return TForm::WndProc(Msg, W, L, Result);
  }

 private:
  TSingleInst& FSI;
};

TEST(SingleInstWindow, SecondStartReachesTheFormAndBringsItBack) {
  TMySingleInst SI;
  std::vector<std::wstring> Received;
  SI.OnProcessParam = [&](const std::wstring& CmdLine) { Received.push_back(CmdLine); };
  TSingleInstForm Form(SI);
  Form.SetBounds(100, 100, 400, 250);
  Form.SetCaption(L"Running main window");
  Form.Show();
  Application.SetMainForm(&Form);

  std::wstring Expected;
  SI.GetWindowClassName(Expected);
  wchar_t Class[256] = {};
  GetClassNameW(Form.Handle(), Class, 256);
  EXPECT_EQ(std::wstring(Class), Expected);

  apptest::TPortableProgram Program(true);
  // Minimized: the hand-over opens the folders and the window comes back as it was.
  Form.SetWindowState(wsMinimized);
  ASSERT_TRUE(IsIconic(Form.Handle()));
  apptest::TChildRun Run = Program.Run(L"-QZLeft \"C:\\a b\" -QZRight C:\\c");
  ASSERT_TRUE(Run.Ended) << Run.ErrorOutput;
  EXPECT_EQ(Run.ExitCode, 0u) << Run.ErrorOutput;
  ASSERT_EQ(Received.size(), 1u);
  EXPECT_EQ(GetPaneSwitches(Received[0]).Left, L"C:\\a b");
  EXPECT_EQ(GetPaneSwitches(Received[0]).Right, L"C:\\c");
  EXPECT_FALSE(IsIconic(Form.Handle()));
  EXPECT_EQ(Form.WindowState(), wsNormal);

  // Hidden (in the tray): a start without arguments only shows it again.
  Form.Hide();
  ASSERT_FALSE(IsWindowVisible(Form.Handle()));
  Run = Program.Run(L"");
  ASSERT_TRUE(Run.Ended) << Run.ErrorOutput;
  EXPECT_EQ(Run.ExitCode, 0u) << Run.ErrorOutput;
  EXPECT_EQ(Received.size(), 1u);
  EXPECT_TRUE(IsWindowVisible(Form.Handle()));

  Application.SetMainForm(nullptr);
}

}  // namespace
