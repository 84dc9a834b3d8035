// The viewer manager with real viewer processes (the program in its viewer mode) under Wine: a
// viewer in its own window, one embedded in a host control of this process, what the host asks of
// them, their end noticed however it comes, and the pipe's answer to requests that are not a
// viewer's. With QZ_APP_SHOTS naming a folder, pictures of both kinds of viewer are saved there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "app/AppShotsSupport.h"
#include "app/AppTestSupport.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "platform/pipeipc/PipeIPC.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "viewer/ipc/QZListerManager.h"
#include "foundation/common/ViewerIPCRules.h"

using namespace qzui_test;

namespace {

bool Running(HANDLE P) { return WaitForSingleObject(P, 0) == WAIT_TIMEOUT; }

class ListerManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    A = Dir / L"alpha.txt";
    B = Dir / L"beta.txt";
    qztest::WriteAll(A, "alpha\r\nthe first file\r\n");
    qztest::WriteAll(B, "beta\r\nthe second file\r\n");
    M = std::make_unique<TQZListerManager>();
    ASSERT_TRUE(M->Listening());
    M->ViewerExe = qztest::ExeFolder() + L"Quazelbrook.exe";
    M->OnLog = [this](const std::wstring& T) { Logs.push_back(T); };
    M->OnProcessTerminate = [this](TObject*) { ++Ended; };
    M->OnEmbeddedProcessTerminate = [this](TObject*) { ++EmbeddedEnded; };
  }
  void TearDown() override {
    M.reset();
    Pump();
  }
  std::unique_ptr<TStringList> Files(std::initializer_list<std::wstring> Paths) {
    auto L = std::make_unique<TStringList>();
    for (const auto& P : Paths) L->Add(P);
    return L;
  }
  TIPCProcess& Record(int i) { return *M->ProcessList()[static_cast<size_t>(i)]; }
  // A window of this process with a panel filling it, the host control of an embedded viewer;
  // null when the window does not show.
  static TPanel* ShownHost(TForm& Form) {
    Form.SetCaption(L"Host");
    Form.SetBounds(20, 20, 900, 600);
    auto* Host = new TPanel(&Form);
    Host->SetParent(&Form);
    Host->SetAlign(alClient);
    return ShowAndWait(Form) ? Host : nullptr;
  }
  bool Logged(const std::wstring& Part) {
    for (const auto& L : Logs)
      if (L.find(Part) != std::wstring::npos) return true;
    return false;
  }

  qztest::TempDir Dir;
  std::wstring A, B;
  std::unique_ptr<TQZListerManager> M;
  std::vector<std::wstring> Logs;
  int Ended = 0, EmbeddedEnded = 0;
};

// F3's viewer: its own window titled with its file; killed, it leaves the list and says so.
TEST_F(ListerManagerTest, AViewerInItsOwnWindowAndItsEnd) {
  auto L = Files({A, B});
  ASSERT_TRUE(M->CreateNewQZLister(L.get(), false, false, nullptr, L"000"));
  ASSERT_EQ(M->ProcessList().size(), 1u);
  // Shown once it has opened its file, which titles it a moment before it shows.
  ASSERT_TRUE(PumpUntil(
      [&] { return M->GetProcessMainformTitle(0) == L"alpha.txt" && IsWindowVisible(Record(0).ProcessMainformHandle); },
      30000))
      << Logs.size();
  HWND W = Record(0).ProcessMainformHandle;
  EXPECT_EQ(GetAncestor(W, GA_PARENT), GetDesktopWindow());
  EXPECT_FALSE(M->IsProcessEmbedded(0));
  EXPECT_EQ(M->GetProcessMainformTitle(1), L"");
  EXPECT_FALSE(M->IsProcessEmbedded(1));
  // A viewer whose thread does not answer (busy opening a file, or hung) is still listed under
  // its title, without the host waiting for it.
  HANDLE UI = OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(W, nullptr));
  ASSERT_NE(UI, nullptr);
  ASSERT_NE(SuspendThread(UI), static_cast<DWORD>(-1));
  EXPECT_EQ(M->GetProcessMainformTitle(0), L"alpha.txt");
  ResumeThread(UI);
  CloseHandle(UI);
  if (std::wstring Shots = AppShotsFolder(); !Shots.empty()) {
    PumpFor(1500);
    SaveScreenshot(GetDesktopWindow(), Shots + L"\\viewer-own-window.png");
  }
  // Killed from outside: the host notices on its own thread.
  TerminateProcess(Record(0).Process, 9);
  EXPECT_TRUE(PumpUntil([&] { return M->ProcessList().empty(); }));
  EXPECT_EQ(Ended, 1);
  EXPECT_EQ(EmbeddedEnded, 0);
  EXPECT_TRUE(Logs.empty()) << UTF8Encode(Logs.front());
}

// Shift+F3's viewer: a child of the host control, sized to it, fed other files, kept running with
// nothing shown when its file goes, replaced by the next viewer for the same host, and killed
// without leaving anything in the host.
TEST_F(ListerManagerTest, AnEmbeddedViewerLivesInItsHost) {
  auto Form = std::make_unique<TForm>(nullptr);
  TPanel* Host = ShownHost(*Form);
  ASSERT_NE(Host, nullptr);
  int CloseQueries = 0;
  M->OnEmbeddedProcessCloseQuery = [&](TObject* S) { CloseQueries += S == Host; };

  auto L = Files({A});
  ASSERT_TRUE(M->CreateNewQZLister(L.get(), false, false, Host, L"100first"));
  ASSERT_TRUE(
      PumpUntil([&] { return M->IsProcessEmbedded(0) && M->GetProcessMainformTitle(0) == L"alpha.txt"; }, 30000));
  HWND W = Record(0).ProcessMainformHandle;
  EXPECT_TRUE(M->ContainsChild(Host));
  EXPECT_EQ(M->ContainedChildIdx(Form.get()), -1);
  // It covers the host's client area exactly: a child of the host, or (under Wine) a window of
  // its own kept over it.
  auto OverHost = [&] {
    RECT R{}, C{};
    GetWindowRect(W, &R);
    GetClientRect(Host->Handle(), &C);
    MapWindowPoints(Host->Handle(), nullptr, reinterpret_cast<POINT*>(&C), 2);
    return EqualRect(&R, &C) && IsWindowVisible(W);
  };
  EXPECT_TRUE(PumpUntil(OverHost));
  // The host's resize and move reach it.
  Form->SetBounds(60, 80, 700, 500);
  Pump();
  M->ResizeHandle(Host->Handle());
  EXPECT_TRUE(PumpUntil(OverHost));
  if (std::wstring Shots = AppShotsFolder(); !Shots.empty()) {
    PumpFor(1500);  // the host has the foreground back
    M->ResizeHandle(Host->Handle());
    PumpFor(500);
    SaveScreenshot(GetDesktopWindow(), Shots + L"\\viewer-embedded.png");
  }

  M->EmbeddedChangeFile(Host, B, false);
  EXPECT_TRUE(PumpUntil([&] { return M->GetProcessMainformTitle(0) == L"beta.txt"; }, 20000));
  EXPECT_EQ(M->GetProcessFilenameInHost(Host, false), L"beta.txt");
  EXPECT_EQ(M->GetProcessFilenameInHost(Host, true), B);

  // Its file is renamed or deleted: the embedded viewer stays, showing nothing.
  M->DeleteProcess(UpperCase(B), true);
  ASSERT_EQ(M->ProcessList().size(), 1u);
  EXPECT_TRUE(Running(Record(0).Process));
  EXPECT_EQ(Record(0).EmbedFilename, L"");

  // Escape in the viewer asks the host, which decides.
  PostMessageW(W, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(PumpUntil([&] { return CloseQueries == 1; }, 20000));
  EXPECT_TRUE(Running(Record(0).Process));

  // A second viewer for the same host ends the first before it starts.
  HANDLE First = nullptr;
  DuplicateHandle(GetCurrentProcess(), Record(0).Process, GetCurrentProcess(), &First, SYNCHRONIZE, FALSE, 0);
  ASSERT_TRUE(M->CreateNewQZLister(L.get(), false, false, Host, L"000"));
  EXPECT_EQ(WaitForSingleObject(First, 0), WAIT_OBJECT_0);
  CloseHandle(First);
  ASSERT_EQ(M->ProcessList().size(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return M->IsProcessEmbedded(0); }, 30000));
  W = Record(0).ProcessMainformHandle;
  EXPECT_TRUE(PumpUntil(OverHost));

  // Killed: the host hears it and keeps no window of it.
  TerminateProcess(Record(0).Process, 9);
  EXPECT_TRUE(PumpUntil([&] { return M->ProcessList().empty(); }));
  EXPECT_EQ(EmbeddedEnded, 1);
  EXPECT_EQ(Ended, 0);
  EXPECT_FALSE(IsWindow(W));
  EXPECT_EQ(GetWindow(Host->Handle(), GW_CHILD), nullptr);
}

// A viewer that detaches from its host (its "Detach window") is let go: the host no longer holds
// it, hears of it as of the end of its embedded viewer, and removes it with the viewers in their
// own windows.
TEST_F(ListerManagerTest, ADetachedViewerLeavesItsHost) {
  auto Form = std::make_unique<TForm>(nullptr);
  TPanel* Host = ShownHost(*Form);
  ASSERT_NE(Host, nullptr);
  auto L = Files({A});
  ASSERT_TRUE(M->CreateNewQZLister(L.get(), false, false, Host, L"000"));
  ASSERT_TRUE(PumpUntil([&] { return M->IsProcessEmbedded(0); }, 30000));
  TIPCData Request, Reply;
  Request.ID = Record(0).ID;
  Request.WriteString(L"detachingembeddedwindow", L"ready");
  M->ExecuteIPCRequest(Request, Reply, Record(0).ProcessId);
  EXPECT_EQ(Reply.ReadString(L"detachingembeddedwindow"), L"True");
  EXPECT_FALSE(M->ContainsChild(Host));
  EXPECT_FALSE(M->IsProcessEmbedded(0));
  EXPECT_EQ(EmbeddedEnded, 1);
  M->ClearButEmbedded();
  EXPECT_TRUE(M->ProcessList().empty());
}

// Removing viewers: by file (first file or shown file, without case), all but the embedded ones.
TEST_F(ListerManagerTest, RemovingViewersByFileAndAllButEmbedded) {
  auto LA = Files({A}), LB = Files({B, A});
  ASSERT_TRUE(M->CreateNewQZLister(LA.get(), false, false, nullptr, L"000"));
  ASSERT_TRUE(M->CreateNewQZLister(LB.get(), false, false, nullptr, L"000"));
  ASSERT_TRUE(PumpUntil([&] { return Record(0).ProcessMainformHandle && Record(1).ProcessMainformHandle; }, 30000));
  EXPECT_NE(Record(0).ID, Record(1).ID);
  std::vector<HANDLE> Procs;
  for (int i = 0; i < 2; ++i) {
    HANDLE H = nullptr;
    DuplicateHandle(GetCurrentProcess(), Record(i).Process, GetCurrentProcess(), &H, SYNCHRONIZE, FALSE, 0);
    Procs.push_back(H);
  }
  // Only the first file of a list counts: the viewer of beta.txt stays.
  M->DeleteProcess(UpperCase(A), true);
  ASSERT_EQ(M->ProcessList().size(), 1u);
  EXPECT_EQ(Record(0).FileList.front(), B);
  EXPECT_EQ(WaitForSingleObject(Procs[0], 5000), WAIT_OBJECT_0);
  M->ClearButEmbedded();
  EXPECT_TRUE(M->ProcessList().empty());
  EXPECT_EQ(WaitForSingleObject(Procs[1], 5000), WAIT_OBJECT_0);
  for (HANDLE H : Procs) CloseHandle(H);
  Pump();
  EXPECT_EQ(Ended, 0);  // removed by the host: no end notice
}

// Requests that are not a viewer's get no answer and a line in the log; the host goes on.
TEST_F(ListerManagerTest, RequestsThatAreNotAViewersAreDroppedAndLogged) {
  auto L = Files({A});
  ASSERT_TRUE(M->CreateNewQZLister(L.get(), false, false, nullptr, L"000"));
  // The viewer has reported its window and opened its file (its title names it): what the bad
  // requests below must leave as it is.
  ASSERT_TRUE(PumpUntil([&] { return M->GetProcessMainformTitle(0) == L"alpha.txt"; }, 30000));
  const std::wstring ID = Record(0).ID;
  const HWND Window = Record(0).ProcessMainformHandle;

  // Each on a thread of its own, as a viewer would wait; this thread answers.
  auto Exchange = [&](const TIPCData& Request) {
    TIPCData Reply;
    bool Done = false, Ok = false;
    std::thread T([&] {
      TIPCClient C(M->ServerName());
      Ok = C.ConnectClient(5000) && C.ExecuteRequest(Request, Reply);
      Done = true;
    });
    PumpUntil([&] { return Done; });
    T.join();
    EXPECT_TRUE(Ok);
    return Reply;
  };
  struct Row {
    std::wstring ID;
    std::vector<std::pair<std::wstring, std::wstring>> Values;
    std::wstring Logged;
  } Rows[] = {
      {ID, {{L"list", L"ready"}}, L"sent by another process"},  // the right ID from the wrong process
      {L"1.5-99", {{L"list", L"ready"}}, L"unknown viewer"},
      {ID, {{L"list", L"ready"}, {L"skin", L"ready"}}, L"with 2 keys"},
      {ID, {{L"myhandle", std::wstring(40000, L'7')}}, L"over-long"},
      {L"1.5-99", {{L"whatever", L"x"}}, L"unknown viewer"},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(UTF8Encode(R.Logged));
    TIPCData Request;
    Request.ID = R.ID;
    for (const auto& [K, V] : R.Values) Request.WriteString(K, V);
    Logs.clear();
    TIPCData Reply = Exchange(Request);
    EXPECT_TRUE(Reply.ID.empty());
    EXPECT_TRUE(Reply.Values().empty());
    EXPECT_TRUE(Logged(R.Logged)) << (Logs.empty() ? std::string("no log") : UTF8Encode(Logs.front()));
  }
  // Bytes that are no message: the connection is dropped and the fact logged.
  Logs.clear();
  HANDLE P = CreateFileW(IPCPipePath(M->ServerName()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         0, nullptr);
  ASSERT_NE(P, INVALID_HANDLE_VALUE);
  const char Garbage[] = "\x10\x00\x00\x00garbage-bytes";
  DWORD N = 0;
  WriteFile(P, Garbage, 16, &N, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return Logged(L"does not decode"); }));
  CloseHandle(P);
  // Keys that need no viewer answer anyone: the skin and the search parameters.
  TIPCData Ask;
  Ask.ID = L"anyone";
  Ask.WriteString(L"searchparams", L"ready");
  EXPECT_EQ(Exchange(Ask).ReadString(L"searchparams"), L"000");
  // The viewer is untouched.
  ASSERT_EQ(M->ProcessList().size(), 1u);
  EXPECT_EQ(Record(0).ProcessMainformHandle, Window);
  EXPECT_EQ(M->GetProcessMainformTitle(0), L"alpha.txt");
}

// A message whose length cannot be one (less than an empty message, more than the limit) closes
// the connection like any other refused message, and the log says so.
TEST_F(ListerManagerTest, MessagesOfImpossibleLengthsAreDroppedAndLogged) {
  for (std::uint32_t Len : {0u, 11u, MaxMessageBytes + 1}) {
    SCOPED_TRACE(Len);
    Logs.clear();
    HANDLE P = CreateFileW(IPCPipePath(M->ServerName()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(P, INVALID_HANDLE_VALUE);
    char Head[16] = {};
    for (int i = 0; i < 4; ++i) Head[i] = static_cast<char>((Len >> (8 * i)) & 0xFF);
    DWORD N = 0;
    WriteFile(P, Head, sizeof(Head), &N, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return Logged(L"gives its length as " + std::to_wstring(Len) + L" bytes"); }))
        << (Logs.empty() ? std::string("no log") : UTF8Encode(Logs.front()));
    // The server has closed its end: nothing more is read.
    char Byte;
    EXPECT_FALSE(ReadFile(P, &Byte, 1, &N, nullptr) && N == 1);
    CloseHandle(P);
  }
}

// A host that takes a request and never answers: the client gives up after its bound (the host
// answers at once again once released), and the bound is finite by default.
TEST(ViewerPipeClient, ARequestNeverAnsweredEndsAfterTheBound) {
  TIPCServer Server(L"QZ_test_unanswered_" + std::to_wstring(GetCurrentProcessId()));
  HANDLE Release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Server.OnExecuteRequest = [&](const TIPCData& Q, TIPCData& A) {
    if (Q.Exists(L"hang")) WaitForSingleObject(Release, 60000);
    A.ID = L"ok";
  };
  ASSERT_TRUE(Server.Start());
  TIPCClient C(Server.ServerName());
  EXPECT_LT(C.ReplyTimeoutMs, 60000u);
  C.ReplyTimeoutMs = 500;
  TIPCData Q, A;
  Q.WriteString(L"hang", L"1");
  ASSERT_TRUE(C.ConnectClient(5000));
  EXPECT_FALSE(C.ExecuteRequest(Q, A));
  EXPECT_TRUE(C.TimedOut());
  EXPECT_FALSE(C.IsConnected());
  SetEvent(Release);
  TIPCData Q2;
  Q2.WriteString(L"quick", L"1");
  ASSERT_TRUE(C.ConnectClient(5000));
  EXPECT_TRUE(C.ExecuteRequest(Q2, A));
  EXPECT_FALSE(C.TimedOut());
  EXPECT_EQ(A.ID, L"ok");
  Server.Stop();
  CloseHandle(Release);
}

// "-QZViewer path i/n": the window takes its cell of the work area.
TEST_F(ListerManagerTest, AStandaloneViewerTakesItsTile) {
  const std::wstring Exe = qztest::ExeFolder() + L"Quazelbrook.exe";
  std::wstring Cmd = L"\"" + Exe + L"\" " + ViewerArguments(A, L"1/2");
  STARTUPINFOW SI{};
  SI.cb = sizeof SI;
  PROCESS_INFORMATION PI{};
  ASSERT_TRUE(CreateProcessW(Exe.c_str(), Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &SI, &PI));
  CloseHandle(PI.hThread);
  HWND W = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        std::vector<HWND> Found = apptest::TopWindowsWhere([&](HWND H) {
          DWORD P = 0;
          GetWindowThreadProcessId(H, &P);
          wchar_t T[64] = {};
          GetWindowTextW(H, T, 64);
          return P == PI.dwProcessId && IsWindowVisible(H) && std::wstring(T) == L"alpha.txt";
        });
        W = Found.empty() ? nullptr : Found.front();
        return W != nullptr;
      },
      30000));
  MONITORINFO MI{};
  MI.cbSize = sizeof MI;
  GetMonitorInfoW(MonitorFromWindow(W, MONITOR_DEFAULTTONEAREST), &MI);
  TTileRect Cell;
  ASSERT_TRUE(GetTileRect(L"1/2", {MI.rcWork.left, MI.rcWork.top, MI.rcWork.right, MI.rcWork.bottom}, Cell));
  RECT R{};
  EXPECT_TRUE(PumpUntil([&] {
    GetWindowRect(W, &R);
    return R.left == Cell.Left && R.top == Cell.Top && R.right == Cell.Right && R.bottom == Cell.Bottom;
  }));
  PostMessageW(W, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(PI.hProcess, 20000), WAIT_OBJECT_0);
  DWORD Code = 99;
  GetExitCodeProcess(PI.hProcess, &Code);
  EXPECT_EQ(Code, 0u);
  CloseHandle(PI.hProcess);
}

}  // namespace
