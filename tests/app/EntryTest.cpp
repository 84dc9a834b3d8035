// The entry: the command-line reader, the pane switches a hand-over carries, the argv -> mode
// table, and what the main block does with each mode (title, settings, a missing or failing
// window) in this process and in a started one.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "app/AppTestSupport.h"
#include "app/entry/ProgramMainBlock.h"
#include "app/entry/UHandleNonCMDParams.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

namespace {

using Items = std::vector<std::wstring>;

TEST(CommandLineReader, Items) {
  struct Row {
    const wchar_t* CmdLine;
    Items Expected;  // the items after the first
  } rows[] = {
      {L"prog a b", {L"a", L"b"}},
      {L"  prog \t a   b  ", {L"a", L"b"}},
      {L"prog ab\"c d\"", {L"abc d"}},                  // a quoted run inside an item, blank kept
      {L"prog \"a\"\"b\"", {L"ab"}},                    // no escape: two quotes close one run, open the next
      {L"prog \"\" x \"\"", {L"x"}},                    // empty quoted pairs are dropped, never items
      {L"prog \"C:\\a b\\\" c", {L"C:\\a b\\", L"c"}},  // a backslash before a quote is no escape
      {L"\"C:\\Program Files\\q.exe\" -QZLeft \"C:\\x y\"", {L"-QZLeft", L"C:\\x y"}},
      {L"prog \"unterminated run", {L"unterminated run"}},
      {L"prog a \"", {L"a"}},  // a lone quote at the end is an empty item: the end
      {L"prog", {}},
      {L"", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.CmdLine)));
    EXPECT_EQ(CmdLineParams(r.CmdLine), r.Expected);
    EXPECT_EQ(CmdLineParamCount(r.CmdLine), static_cast<int>(r.Expected.size()));
    for (std::size_t i = 0; i < r.Expected.size(); ++i)
      EXPECT_EQ(CmdLineParamStr(static_cast<int>(i) + 1, r.CmdLine), r.Expected[i]);
    EXPECT_EQ(CmdLineParamStr(static_cast<int>(r.Expected.size()) + 1, r.CmdLine), L"");
  }
  // Index 0 is this process's executable, whatever the text names.
  EXPECT_EQ(CmdLineParamStr(0, L"other.exe a"), GetExeFileName());
  EXPECT_NE(GetExeFileName().find(L"test_app.exe"), std::wstring::npos);
}

TEST(CommandLineReader, PaneSwitches) {
  struct Row {
    const wchar_t* CmdLine;
    const wchar_t* Left;
    const wchar_t* Right;
  } rows[] = {
      {L"q -QZLeft \"C:\\a b\" -QZRight C:\\c", L"C:\\a b", L"C:\\c"},
      {L"q -QZRight C:\\c -qzleft C:\\a", L"C:\\a", L"C:\\c"},
      {L"q -QZRight C:\\c", L"", L"C:\\c"},
      {L"q -QZLeft", L"", L""},  // a switch as the last argument sets nothing
      {L"q -QZLeft C:\\a -QZRight", L"C:\\a", L""},
      {L"q -QZLeft C:\\a -QZLeft C:\\b", L"C:\\b", L""},  // the later one wins
      {L"q C:\\bare", L"", L""},
      {L"q -New -QZLeft C:\\a", L"", L""},                   // only the first argument opens the pair
      {L"q -QZLeft C:\\a x -QZRight C:\\c", L"C:\\a", L""},  // the second switch only at its place
      {L"q", L"", L""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.CmdLine)));
    TPaneSwitches P = GetPaneSwitches(r.CmdLine);
    EXPECT_EQ(P.Left, r.Left);
    EXPECT_EQ(P.Right, r.Right);
  }
}

TEST(Entry, ModeTable) {
  struct Row {
    Items Params;
    TQZProgramMode Mode;
  } rows[] = {
      {{}, pmMainWindow},
      {{L"-QZViewer"}, pmViewer},
      {{L"-qzviewer", L"a.txt"}, pmViewer},
      {{L"-QZViewerIPC"}, pmViewer},
      {{L"-QZDiff"}, pmDiff},  // the compare window needs no further argument
      {{L"-QZDIFF", L"a", L"b"}, pmDiff},
      {{L"-QZOperation", L"cmd.txt"}, pmOperation},
      {{L"-QZOperation"}, pmMainWindow},  // tool switches alone are the default mode
      {{L"-QZHash", L"a"}, pmHash},
      {{L"-qzhash", L"a", L"b"}, pmHash},
      {{L"-QZHash"}, pmMainWindow},
      {{L"-QZDupFinder", L"C:\\"}, pmDupFinder},
      {{L"-QZDupFinder"}, pmMainWindow},
      {{L"-New"}, pmMainWindow},
      {{L"-QZLeft", L"C:\\"}, pmMainWindow},
      {{L"C:\\folder"}, pmMainWindow},
      {{L"-QZHashes", L"a"}, pmMainWindow},      // whole switches only
      {{L"x", L"-QZHash", L"a"}, pmMainWindow},  // only the first argument
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.Params));
    EXPECT_EQ(SelectProgramMode(r.Params), r.Mode);
  }
}

TEST(Entry, InstallerLanguageNames) {
  struct Row {
    const wchar_t* Name;
    int LCID;
  } rows[] = {{L"French", 1036},
              {L"ChineseSimplified", 2052},
              {L"Slovenian", 1060},
              {L"Swedish", 1053},
              {L"English", 1033},
              {L"french", 0},
              {L"FRENCH", 0},
              {L"French ", 0},
              {L"", 0},
              {L"Klingon", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.Name)));
    EXPECT_EQ(InstallerLanguageIDOf(r.Name), r.LCID);
  }
}

// The main block in this process, with windows that only record that they ran.
TEST(Entry, MainBlockRunsTheModesWindow) {
  qztest::TempDir Scratch;
  CreateDirectoryW((Scratch / L"prog").c_str(), nullptr);
  CreateDirectoryW((Scratch / L"appdata").c_str(), nullptr);
  InitSettingsPathsAt(Scratch / L"prog", Scratch / L"appdata");
  int Ran = -1;
  std::wstring SizeText;
  TQZModeRunners Runners;
  for (int M = 0; M < kProgramModeCount; ++M)
    Runners[M] = [&Ran, &SizeText, M] {
      Ran = M;
      SizeText = FormatFileSize(5, 48);
      return 40 + M;
    };
  struct Row {
    const wchar_t* CmdLine;
    TQZProgramMode Mode;
    const wchar_t* Title;
  } rows[] = {
      {L"q -QZViewer a.txt", pmViewer, L"Quazelbrook viewer"},
      {L"q -QZDiff", pmDiff, L"Quazelbrook Diff & Sync"},
      {L"q -QZOperation cmd", pmOperation, L"Quazelbrook operation"},
      {L"q -QZHash \"C:\\a b\"", pmHash, L"Quazelbrook Hash Tool"},
      {L"q -QZDupFinder C:\\", pmDupFinder, L"Quazelbrook Duplicates Finder"},
      {L"q -QZHash", pmMainWindow, L"Quazelbrook"},
      {L"q", pmMainWindow, L"Quazelbrook"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.CmdLine)));
    Ran = -1;
    Application.ShowMainForm = true;
    EXPECT_EQ(ProgramMainBlock(r.CmdLine, Runners), 40 + r.Mode);
    EXPECT_EQ(Ran, r.Mode);
    // Every mode starts with the size units of its language (the viewer showed "48 (48 )").
    EXPECT_EQ(SizeText, L"48 B");
    EXPECT_EQ(Application.Title(), r.Title);
    // The worker's window is not shown when it starts; every other one is.
    EXPECT_EQ(Application.ShowMainForm, r.Mode != pmOperation);
  }
  Application.ShowMainForm = true;

  // A mode whose window is missing, and one whose window fails: never exit code 0.
  TQZModeRunners None;
  EXPECT_EQ(ProgramMainBlock(L"q -QZDiff a b", None), qzExitModeNotAvailable);
  TQZModeRunners Failing;
  Failing[pmHash] = []() -> int { throw EInOutError(L"disk gone"); };
  Failing[pmDiff] = []() -> int { throw std::runtime_error("plain"); };
  Failing[pmViewer] = []() -> int { throw 42; };
  EXPECT_EQ(ProgramMainBlock(L"q -QZHash x", Failing), qzExitUnexpectedError);
  EXPECT_EQ(ProgramMainBlock(L"q -QZDiff", Failing), qzExitUnexpectedError);
  EXPECT_EQ(ProgramMainBlock(L"q -QZViewer", Failing), qzExitUnexpectedError);
}

TEST(Entry, UnexpectedErrorEntryLayout) {
  std::wstring E = UnexpectedErrorEntry(L"disk gone", L"EInOutError");
  std::size_t Dash = E.find(L" - Unexpected error\r\ndisk gone\r\nEInOutError\r\n");
  ASSERT_NE(Dash, std::wstring::npos);
  EXPECT_GT(Dash, 0u);  // the date and time come first
  EXPECT_EQ(E.substr(E.size() - 83), L"\r\n" + std::wstring(81, L'-'));
  EXPECT_EQ(ExceptionClassName(EInOutError(L"x")), L"EInOutError");
  EXPECT_EQ(ExceptionClassName(std::runtime_error("x")), L"std::runtime_error");
}

// Started as a process: what a start ends with when its window is missing, raises or crashes.
TEST(Entry, FailingStartsEndWithACodeAndAMessage) {
  apptest::TPortableProgram Program(false);
  struct Row {
    bool CrashHost;  // the entry's host whose windows fail, else the program itself
    const wchar_t* Args;
    DWORD ExitCode;
    std::vector<std::string> Says;
  } rows[] = {
      // The viewer: a path that is not there, and a host's start with a wrong argument count.
      {false, L"-QZViewer a.txt", qzExitInvalidParameters, {"Invalid parameters"}},
      {false, L"-QZViewerIPC 0 QZ_1 x 0 extra", qzExitInvalidParameters, {"Invalid parameters"}},
      {false, L"-QZDupFinder C:\\", 0, {}},  // the duplicate finder's window (the run closes it)
      {false, L"-QZHash", 0, {}},            // the main window (the run closes it)
      {true, L"-QZDiff x", qzExitUnexpectedError, {" - Unexpected error\r\nThe disk went away\r\nEInOutError\r\n---"}},
      {true, L"-QZDupFinder x", qzExitUnexpectedError, {"Unexpected error\r\nplain\r\nstd::runtime_error"}},
      {true, L"-QZHash x", 0xC0000005, {"Unexpected error\r\nException 0xC0000005 in ", "\r\nEExternalException\r\n"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.CrashHost ? "host " : "program ")
                                    << testing::PrintToString(std::wstring(r.Args)));
    // The duplicate finder's window is no main window of the program: it is found by its caption
    // and closed as a user would.
    std::atomic<bool> Done{false};
    std::thread Closer;
    if (!r.CrashHost && std::wstring(r.Args).rfind(L"-QZDupFinder", 0) == 0)
      Closer = std::thread([&Done] {
        for (int I = 0; I < 600 && !Done; ++I) {
          if (HWND W = FindWindowW(nullptr, L"Quazelbrook - Duplicate Finder"); W && IsWindowVisible(W)) {
            PostMessageW(W, WM_CLOSE, 0, 0);
            return;
          }
          Sleep(100);
        }
      });
    apptest::TChildRun Run =
        r.CrashHost ? apptest::RunChild(Program.Scratch(), apptest::RunTreeFile(L"qz_app_crash_host.exe"), r.Args)
                    : Program.Run(r.Args);
    Done = true;
    if (Closer.joinable()) Closer.join();
    ASSERT_TRUE(Run.Ended) << Run.ErrorOutput;
    EXPECT_EQ(Run.ExitCode, r.ExitCode);
    for (const std::string& S : r.Says) EXPECT_NE(Run.ErrorOutput.find(S), std::string::npos) << Run.ErrorOutput;
  }
}

}  // namespace
