// The application's whole life in one process: forms made through Application, the main form
// shown by Run, the loop ended by closing the main form, and the owned forms deleted at the end
// (where windows save their settings). A process of its own: Terminate cannot be undone (the
// hidden-main-form case runs in a child process of its own).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

namespace {
struct TMainWindow : TForm {
  explicit TMainWindow(TComponent* AOwner) : TForm(AOwner) { SetCaption(L"Main window"); }
};
struct TToolWindow : TForm {
  explicit TToolWindow(TComponent* AOwner) : TForm(AOwner) { SetCaption(L"Tool window"); }
};
}  // namespace

TEST(ApplicationRun, RunsUntilTheMainFormClosesThenFreesTheOwnedForms) {
  Application.SetTitle(L"Run test");
  Application.MainFormOnTaskBar = true;
  auto* Main = Application.CreateForm<TMainWindow>();
  auto* Tool = Application.CreateForm<TToolWindow>();
  ASSERT_EQ(Application.MainForm(), Main);
  std::vector<std::wstring> Destroyed;
  Main->OnDestroy = [&](TObject*) { Destroyed.push_back(L"main"); };
  Tool->OnDestroy = [&](TObject*) { Destroyed.push_back(L"tool"); };
  bool SawMainVisible = false;
  int Idles = 0;
  Application.OnIdle = [&](TObject*, bool& Done) {
    ++Idles;
    Done = true;
  };
  TTimer T(nullptr);
  T.SetInterval(100);
  T.OnTimer = [&](TObject*) {
    // The loop has had its idle time before it ends, however late this tick comes on a busy
    // machine (a tick due before the loop first waits would otherwise end it first).
    if (Idles == 0) return;
    SawMainVisible = Main->Visible() && IsWindowVisible(Main->Handle());
    T.SetEnabled(false);
    Main->Close();  // the main form's Close ends the application
  };
  T.Restart();
  Application.Run();
  Application.OnIdle = nullptr;
  EXPECT_TRUE(SawMainVisible);
  EXPECT_TRUE(Application.Terminated());
  EXPECT_GT(Idles, 0);
  EXPECT_EQ(Destroyed, (std::vector<std::wstring>{L"tool", L"main"}));
  EXPECT_EQ(Application.MainForm(), nullptr);
  EXPECT_EQ(Application.ComponentCount(), 0);
}

// With ShowMainForm off, Run leaves the main form hidden (the program shows it when it is ready,
// or never, as a tray program). Run in a child process: the loop cannot be run twice.
namespace {
[[noreturn]] void RunWithTheMainFormHidden() {
  Application.ShowMainForm = false;
  auto* Main = Application.CreateForm<TMainWindow>();
  bool HiddenAtFirst = false;
  bool ShownLater = false;
  int Ticks = 0;
  TTimer T(nullptr);
  T.SetInterval(100);
  T.OnTimer = [&](TObject*) {
    if (++Ticks == 1) {
      HiddenAtFirst = !Main->Visible() && !IsWindowVisible(Main->Handle());
      Main->Show();
    } else {
      ShownLater = Main->Visible() && IsWindowVisible(Main->Handle());
      T.SetEnabled(false);
      Application.Terminate();
    }
  };
  T.Restart();
  Application.Run();
  std::fprintf(stderr, "hidden at first %d, shown later %d\n", HiddenAtFirst, ShownLater);
  std::exit(HiddenAtFirst && ShownLater ? 0 : 1);
}
}  // namespace

TEST(ApplicationRun, ShowMainFormOffKeepsTheMainFormHiddenUntilShown) {
  EXPECT_EXIT(RunWithTheMainFormHidden(), ::testing::ExitedWithCode(0), "hidden at first 1, shown later 1");
}
