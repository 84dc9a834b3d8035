// The audio visualiser host with our stand-in program: embedding and its refusals, the preset
// keys, the click and failure notices, the restart on a default-device change delivered from
// another thread as the audio service does, the synthetic mouse moves, and a program that ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <thread>

#include "HostedFixture.h"
#include "common/TempDir.h"
#include "common/Wait.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "viewer/hosts/frmBeatDrop.h"

using namespace qzui_test;
using namespace qztest;

namespace {

class BeatDropHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableW(L"QZ_HOSTED_LOG", LogFile.c_str());
    SetEnvironmentVariableW(L"QZ_HOSTED_MODE", nullptr);
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(60, 60, 400, 300);
    Frame = new TfrmBeatDrop(Form.get());
    Frame->SetParent(Form.get());
    Frame->SetAlign(alClient);
    Frame->OnBeatDropClicked = [this](TObject*) { ++Clicked; };
    Frame->OnBeatDropFailed = [this](TObject*) { ++Failed; };
    ASSERT_TRUE(ShowAndWait(*Form));
  }
  void TearDown() override { Form.reset(); }
  // open() looks for the window only briefly; on a busy machine it is taken in later.
  bool WindowTakenIn() {
    return PumpUntil([&] { return Frame->BeatDropWindow() && GetParent(Frame->BeatDropWindow()) == Frame->Handle(); });
  }
  bool LogHas(const std::string& Line, int Count = 1) {
    return WaitUntil([&] { return CountPrefix(HostedLog(LogFile), Line) >= Count; }, [] { Pump(); });
  }

  TempDir Dir;
  std::wstring LogFile = Dir / L"visualiser.log";
  std::unique_ptr<TForm> Form;
  TfrmBeatDrop* Frame = nullptr;
  int Clicked = 0, Failed = 0;
};

TEST_F(BeatDropHostTest, TheProgramIsEmbeddedOnceAndAMissingOneStartsNothing) {
  EXPECT_FALSE(Frame->open(Dir / L"missing.exe", nullptr));
  EXPECT_FALSE(Frame->BeatDropLoaded());
  EXPECT_TRUE(HostedLog(LogFile).empty());

  ASSERT_TRUE(Frame->open(HostedProgramPath(), nullptr));
  EXPECT_FALSE(Frame->open(HostedProgramPath(), nullptr));
  ASSERT_TRUE(WindowTakenIn());
  HWND W = Frame->BeatDropWindow();
  EXPECT_EQ(GetParent(W), Frame->Handle());
  EXPECT_EQ(GetWindowLongPtrW(W, GWL_STYLE) & 0x46000000, 0x46000000);
  RECT R, C;
  GetClientRect(W, &R);
  GetClientRect(Frame->Handle(), &C);
  EXPECT_EQ(R.right, C.right);
  EXPECT_EQ(R.bottom, C.bottom);
  const auto Log = HostedLog(LogFile);
  ASSERT_EQ(CountPrefix(Log, "start "), 1);
  const std::wstring Cmd = L"\"" + HostedProgramPath() + L"\" /HostHwnd=" +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(Frame->Handle()));
  EXPECT_EQ(Log[0].substr(Log[0].find(' ', 6) + 1), std::string(Cmd.begin(), Cmd.end()));
}

TEST_F(BeatDropHostTest, PresetKeysReachTheProgramAndItsNoticesBecomeEvents) {
  ASSERT_TRUE(Frame->open(HostedProgramPath(), nullptr));
  Frame->PresetNextHardCut();
  Frame->PresetNextSoftCut();
  Frame->PresetPrevious();
  EXPECT_FALSE(Frame->PresetNameShowing());
  Frame->PresetShowHideTitle();
  EXPECT_TRUE(Frame->PresetNameShowing());
  ASSERT_TRUE(LogHas("up:120"));
  auto Log = HostedLog(LogFile);
  Log.erase(Log.begin());
  EXPECT_EQ(Log, (std::vector<std::string>{"char:104", "down:32", "up:32", "down:8", "up:8", "down:120", "up:120"}));

  PostMessageW(Frame->BeatDropWindow(), WM_LBUTTONDOWN, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return Clicked == 1; }));
  PostMessageW(Frame->BeatDropWindow(), WM_RBUTTONDOWN, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return Failed == 1; }));
}

TEST_F(BeatDropHostTest, CommandsAskedForBeforeTheWindowShowsAreHeldAndSentWhenItIsTakenIn) {
  SetEnvironmentVariableW(L"QZ_HOSTED_MODE", L"late");  // the window shows after open() stopped looking
  ASSERT_TRUE(Frame->open(HostedProgramPath(), nullptr));
  ASSERT_EQ(Frame->BeatDropWindow(), nullptr);
  Frame->PresetNextHardCut();
  Frame->PresetPrevious();
  Frame->PresetShowHideTitle();
  EXPECT_TRUE(Frame->PresetNameShowing());
  ASSERT_TRUE(WindowTakenIn());
  ASSERT_TRUE(LogHas("up:120"));
  auto Log = HostedLog(LogFile);
  Log.erase(Log.begin());
  EXPECT_EQ(Log, (std::vector<std::string>{"char:104", "down:8", "up:8", "down:120", "up:120"}));
  EXPECT_EQ(Failed, 0);  // a window that comes late is no failure
}

TEST_F(BeatDropHostTest, ADefaultDeviceChangeRestartsTheProgramOnceOnTheMainThread) {
  ASSERT_TRUE(Frame->open(HostedProgramPath(), nullptr));
  const DWORD First = Frame->BeatDropProcessId();
  TAudioDevicesWatcher* Watcher = Frame->AudioDevicesWatcher();
  ASSERT_NE(Watcher, nullptr);
  Watcher->AddRef();  // as the audio service holds it while it calls
  std::thread Service([Watcher] {
    Watcher->OnDefaultDeviceChanged(eCapture, eMultimedia, L"mic");   // not playback
    Watcher->OnDefaultDeviceChanged(eRender, eConsole, L"speakers");  // not the multimedia role
    for (int i = 0; i < 3; ++i) Watcher->OnDefaultDeviceChanged(eRender, eMultimedia, L"speakers");
  });
  Service.join();
  EXPECT_TRUE(PumpUntil([&] { return Frame->DeviceRestarts() == 1; }));
  PumpFor(300);
  EXPECT_EQ(Frame->DeviceRestarts(), 1);
  EXPECT_EQ(Frame->LastRestartThreadId(), GetCurrentThreadId());
  EXPECT_NE(Frame->AudioDevicesWatcher(), Watcher);
  Watcher->Release();  // the old watcher goes only now, after its callbacks returned
  EXPECT_TRUE(Frame->BeatDropLoaded());
  EXPECT_NE(Frame->BeatDropProcessId(), First);
  EXPECT_FALSE(ProcessRunning(First));
  EXPECT_EQ(CountPrefix(HostedLog(LogFile), "start "), 2);
}

TEST_F(BeatDropHostTest, CursorMovesOverTheProgramReachTheFrameAsMouseMoves) {
  ASSERT_TRUE(Frame->open(HostedProgramPath(), nullptr));
  std::vector<POINT> Moves;
  // The cursor starts away from the frame: a run before this one may have left it where it goes.
  SetCursorPos(0, 0);
  ASSERT_TRUE(WindowTakenIn());  // or the real moves would reach the frame too
  Frame->OnMouseMove = [&](TObject*, TShiftState, int X, int Y) { Moves.push_back({X, Y}); };
  POINT Inside{40, 30};
  ClientToScreen(Frame->Handle(), &Inside);
  SetCursorPos(Inside.x, Inside.y);
  ASSERT_TRUE(PumpUntil([&] { return !Moves.empty(); }));
  EXPECT_EQ(Moves.back().x, 40);
  EXPECT_EQ(Moves.back().y, 30);
  // A cursor that stays where it is gives no more.
  const size_t Seen = Moves.size();
  PumpFor(700);
  EXPECT_EQ(Moves.size(), Seen);
}

TEST_F(BeatDropHostTest, AProgramThatEndsIsReportedAndReCreationRestartsIt) {
  ASSERT_TRUE(Frame->open(HostedProgramPath(), nullptr));
  const DWORD First = Frame->BeatDropProcessId();
  Frame->RecreateWnd();
  EXPECT_FALSE(ProcessRunning(First));
  ASSERT_TRUE(Frame->BeatDropLoaded());
  ASSERT_TRUE(WindowTakenIn());

  HANDLE P = OpenProcess(PROCESS_TERMINATE, FALSE, Frame->BeatDropProcessId());
  TerminateProcess(P, 9);
  CloseHandle(P);
  EXPECT_TRUE(PumpUntil([&] { return Failed == 1; }));
  EXPECT_EQ(Frame->LastError(), L"The visualiser has ended.");
  EXPECT_FALSE(Frame->BeatDropLoaded());
  EXPECT_EQ(Frame->BeatDropWindow(), nullptr);
  Frame->PresetNextSoftCut();  // nothing to send it to, and nothing happens
}

TEST_F(BeatDropHostTest, AProgramThatShowsNoWindowIsReportedAndLeftRunning) {
  SetEnvironmentVariableW(L"QZ_HOSTED_MODE", L"nowindow");
  ASSERT_TRUE(Frame->open(HostedProgramPath(), nullptr));
  EXPECT_TRUE(PumpUntil([&] { return Failed == 1; }));  // once the program waits for input
  EXPECT_EQ(Frame->LastError(), L"The visualiser did not show its window.");
  EXPECT_TRUE(Frame->BeatDropLoaded());
  EXPECT_EQ(Frame->BeatDropWindow(), nullptr);
  Frame->PresetNextHardCut();
  const DWORD Pid = Frame->BeatDropProcessId();
  EXPECT_TRUE(ProcessRunning(Pid));
  Frame->Close();
  EXPECT_FALSE(ProcessRunning(Pid));
  EXPECT_EQ(CountPrefix(HostedLog(LogFile), "char:"), 0);
}

}  // namespace
