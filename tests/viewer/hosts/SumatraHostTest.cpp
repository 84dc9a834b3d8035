// The PDF host with our stand-in program: the command line, the window taken into the panel, the
// commands relayed, the job, the restart when the frame's window is re-created, and programs that
// end or never show a window.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "HostedFixture.h"
#include "common/TempDir.h"
#include "common/Wait.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "viewer/hosts/frmSumatraQZ.h"

using namespace qzui_test;
using namespace qztest;

namespace {

// Runs the frame against the hosted program, which appends lines to a log file that the tests read
// back.
class SumatraHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // QZ_HOSTED_LOG tells the program where to log. QZ_HOSTED_MODE is cleared so that a mode set
    // by an earlier case or test does not carry over.
    SetEnvironmentVariableW(L"QZ_HOSTED_LOG", LogFile.c_str());
    SetEnvironmentVariableW(L"QZ_HOSTED_MODE", nullptr);
    WriteAll(Pdf, "%PDF-1.4\n");
    // Because of kill-on-close, closing the job handle ends every process in it. This is how the
    // embedding test proves the program was placed in the job, and how TearDown leaves nothing
    // running.
    Job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION Info{};
    Info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(Job, JobObjectExtendedLimitInformation, &Info, sizeof Info);
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(40, 40, 400, 300);
    Frame = new TfrmSumatra(Form.get());
    Frame->SetParent(Form.get());
    Frame->SetAlign(alClient);
    // Failure messages are collected so that cases can compare the exact text and the count of
    // reports.
    Frame->OnSumatraFailed = [this](const std::wstring& M) { Reports.push_back(M); };
    ASSERT_TRUE(ShowAndWait(*Form));
  }
  // The form and its frame go first; closing the job afterwards ends any program still in it.
  void TearDown() override {
    Form.reset();
    if (Job) CloseHandle(Job);
    SetEnvironmentVariableW(L"QZ_HOSTED_MODE", nullptr);
  }
  // The expected command line is the quoted program, then -appdata under the local application
  // data folder, then -plugin with the panel's handle as a decimal number, then the quoted PDF
  // path, whose name contains a space. It is narrowed character by character, so it matches only
  // for ASCII paths.
  std::string ExpectedCommandLine() {
    wchar_t Local[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, Local);
    const std::wstring W = L"\"" + HostedProgramPath() + L"\" -appdata \"" + Local + L"\\sumatrapdf\" -plugin " +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(Frame->pnlSumatra->Handle())) + L" \"" +
                           Pdf + L"\"";
    return std::string(W.begin(), W.end());
  }

  TempDir Dir;
  std::wstring LogFile = Dir / L"hosted.log";
  std::wstring Pdf = Dir / L"doc one.pdf";
  HANDLE Job = nullptr;
  std::unique_ptr<TForm> Form;
  TfrmSumatra* Frame = nullptr;
  std::vector<std::wstring> Reports;
};

TEST_F(SumatraHostTest, AMissingProgramOrFileStartsNothing) {
  // A missing program, and then a missing PDF, each make open fail; the empty log shows that
  // nothing was started.
  EXPECT_FALSE(Frame->open(Pdf, Dir / L"missing.exe", Job));
  EXPECT_FALSE(Frame->open(Dir / L"missing.pdf", HostedProgramPath(), Job));
  EXPECT_FALSE(Frame->SumatraLoaded());
  EXPECT_TRUE(HostedLog(LogFile).empty());
}

TEST_F(SumatraHostTest, TheProgramIsEmbeddedInTheJobAndGetsTheCommands) {
  ASSERT_TRUE(Frame->open(Pdf, HostedProgramPath(), Job));
  ASSERT_TRUE(Frame->WaitForWindow(qzui_test::kPatienceMs));
  const auto Log = HostedLog(LogFile);
  ASSERT_FALSE(Log.empty());
  // Drops everything up to the first space found from index 6, i.e. the leading "start " word and
  // the field after it, and compares the rest with the expected command line.
  EXPECT_EQ(Log[0].substr(Log[0].find(' ', 6) + 1), ExpectedCommandLine());
  // The program's window must have been re-parented into the panel.
  EXPECT_EQ(GetParent(Frame->SumatraWindow()), Frame->pnlSumatra->Handle());

  EXPECT_TRUE(Frame->AdjustWindow());
  EXPECT_TRUE(Frame->Continuous());
  EXPECT_TRUE(Frame->NextPage());
  EXPECT_TRUE(Frame->PrevPage());
  EXPECT_TRUE(Frame->Print());
  // Each of the five calls must be relayed; messages are pumped until the log holds exactly five
  // "command:" lines.
  EXPECT_TRUE(WaitUntil([&] { return CountPrefix(HostedLog(LogFile), "command:") == 5; }, [] { Pump(); }));
  const auto After = HostedLog(LogFile);
  // The last five lines must arrive in the order the calls were made.
  const std::vector<std::string> Commands(After.end() - 5, After.end());
  EXPECT_EQ(Commands,
            (std::vector<std::string>{"command:410", "command:413", "command:430", "command:431", "command:3023"}));

  // It fills the panel as the frame grows.
  Form->SetBounds(40, 40, 500, 380);
  // The program's client area must come to equal the panel's once the form grows to 500x380.
  EXPECT_TRUE(PumpUntil([&] {
    RECT R, C;
    GetClientRect(Frame->SumatraWindow(), &R);
    GetClientRect(Frame->pnlSumatra->Handle(), &C);
    return R.right == C.right && R.bottom == C.bottom;
  }));

  // It is in the job: the job's end is its end.
  const DWORD Pid = Frame->SumatraProcessId();
  CloseHandle(Job);
  Job = nullptr;
  EXPECT_TRUE(WaitUntil([&] { return !ProcessRunning(Pid); }));
}

TEST_F(SumatraHostTest, ReCreatingTheFramesWindowRestartsTheProgramOnTheSameFile) {
  ASSERT_TRUE(Frame->open(Pdf, HostedProgramPath(), Job));
  ASSERT_TRUE(Frame->WaitForWindow(qzui_test::kPatienceMs));
  const DWORD First = Frame->SumatraProcessId();
  // The first process must already be gone when RecreateWnd returns, with no waiting.
  Frame->RecreateWnd();
  EXPECT_FALSE(ProcessRunning(First));
  ASSERT_TRUE(Frame->SumatraLoaded());
  ASSERT_TRUE(Frame->WaitForWindow(qzui_test::kPatienceMs));
  EXPECT_NE(Frame->SumatraProcessId(), First);
  const auto Log = HostedLog(LogFile);
  // There must be two starts. The last line is compared with ExpectedCommandLine built now, so it
  // carries the re-created panel's handle.
  ASSERT_EQ(CountPrefix(Log, "start "), 2);
  EXPECT_EQ(Log.back().substr(Log.back().find(' ', 6) + 1), ExpectedCommandLine());
}

TEST_F(SumatraHostTest, AProgramThatEndsOrShowsNoWindowIsReportedAndItsWindowNotUsed) {
  const struct {
    const wchar_t* Mode;
    const wchar_t* Report;
  } Cases[] = {{L"exit", L"SumatraPDF ended without showing the file."},
               {L"nowindow", L"SumatraPDF did not show its window."}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Mode);
    Reports.clear();
    // The mode must be set before open, because the program reads it from its environment when it
    // starts.
    SetEnvironmentVariableW(L"QZ_HOSTED_MODE", C.Mode);
    ASSERT_TRUE(Frame->open(Pdf, HostedProgramPath(), Job));
    const DWORD Pid = Frame->SumatraProcessId();
    // Both modes must make WaitForWindow fail: "exit" is given the full patience, "nowindow" 1500
    // ms.
    EXPECT_FALSE(Frame->WaitForWindow(std::wstring(C.Mode) == L"exit" ? qzui_test::kPatienceMs : 1500));
    EXPECT_EQ(Reports, std::vector<std::wstring>{C.Report});
    EXPECT_FALSE(Frame->SumatraLoaded());
    EXPECT_FALSE(Frame->NextPage());
    // Even a program that stays alive without a window must have been ended by the frame.
    EXPECT_FALSE(ProcessRunning(Pid));
  }

  // Ended from outside while shown: reported once, and the window is not used after.
  SetEnvironmentVariableW(L"QZ_HOSTED_MODE", nullptr);
  Reports.clear();
  ASSERT_TRUE(Frame->open(Pdf, HostedProgramPath(), Job));
  ASSERT_TRUE(Frame->WaitForWindow(qzui_test::kPatienceMs));
  // Ended from outside with exit code 9. The report arrives later, so messages are pumped until it
  // comes; afterwards the window must be cleared and Print must fail.
  HANDLE P = OpenProcess(PROCESS_TERMINATE, FALSE, Frame->SumatraProcessId());
  TerminateProcess(P, 9);
  CloseHandle(P);
  EXPECT_TRUE(PumpUntil([&] { return !Reports.empty(); }));
  EXPECT_EQ(Reports, std::vector<std::wstring>{L"SumatraPDF has ended."});
  EXPECT_EQ(Frame->SumatraWindow(), nullptr);
  EXPECT_FALSE(Frame->Print());
}

}  // namespace
