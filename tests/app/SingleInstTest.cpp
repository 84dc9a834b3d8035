// The single-instance hand-over between two processes: a window of this test stands in for the
// running main window (its class name and its message handling are the real ones), and the real
// program is the second start. Also the receiving side's checks on what any sender puts in a
// copy-data message.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "app/AppTestSupport.h"
#include "app/entry/ProgramMainBlock.h"
#include "app/entry/UHandleNonCMDParams.h"
#include "app/entry/UMySingleInst.h"
#include "foundation/shell/CEVersionInfo.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/IniFiles.h"

namespace {

// The running main window's single-instance object, as the main window will hold it; what the
// window would do on a hand-over is recorded.
class TStandInSingleInst : public TMySingleInst {
 public:
  int Restores = 0;
  std::vector<std::wstring> Received;
  TStandInSingleInst() {
    OnProcessParam = [this](const std::wstring& CmdLine) { Received.push_back(CmdLine); };
  }

 protected:
  void RestoreMainWindow() override { ++Restores; }
};

LRESULT CALLBACK StandInProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  auto* SI = reinterpret_cast<TSingleInst*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  LRESULT Result = 0;
  if (SI && SI->HandleMessages(Wnd, Msg, W, L, Result)) return Result;
  return DefWindowProcW(Wnd, Msg, W, L);
}

// A hidden top-level window with the main window's class name, answering through SI.
class TStandInWindow {
 public:
  explicit TStandInWindow(TSingleInst& SI) {
    SI.GetWindowClassName(FClass);
    WNDCLASSW WC{};
    WC.lpfnWndProc = StandInProc;
    WC.hInstance = GetModuleHandleW(nullptr);
    WC.lpszClassName = FClass.c_str();
    RegisterClassW(&WC);
    FWnd = CreateWindowExW(0, FClass.c_str(), L"stand-in", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(FWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&SI));
  }
  ~TStandInWindow() {
    DestroyWindow(FWnd);
    UnregisterClassW(FClass.c_str(), GetModuleHandleW(nullptr));
  }
  HWND Handle() const { return FWnd; }

 private:
  std::wstring FClass;
  HWND FWnd = nullptr;
};

// The window class a second start of the program looks for is the one this window registers.
TEST(SingleInst, ClassNameCarriesTheProgramsVersion) {
  TMySingleInst SI;
  std::wstring Name;
  SI.GetWindowClassName(Name);
  std::wstring Version = TCEVersionInfo(apptest::RunTreeFile(L"Quazelbrook.exe")).ProductVersion;
  ASSERT_FALSE(Version.empty());
  EXPECT_EQ(Name, L"Quazelbrook." + Version);
  EXPECT_EQ(SI.GetSignature(), 0xF17E704Au);
  TCreateParams P;
  SI.CreateParams(P);
  EXPECT_EQ(P.WinClassName, Name);
}

// Second starts of the real program with a main window running.
TEST(SingleInst, SecondStartHandsOverAndEnds) {
  struct Row {
    const wchar_t* Args;
    bool RunOnce;
    bool HandedOver;  // ended at once (exit 0), with the command line when it had one
    const wchar_t* Left;
    const wchar_t* Right;
  } rows[] = {
      {L"-QZLeft \"C:\\a folder\" -QZRight C:\\b", true, true, L"C:\\a folder", L"C:\\b"},
      {L"-qzright \"C:\\only right\"", true, true, L"", L"C:\\only right"},
      {L"-QZLeft C:\\a -QZLeft C:\\b", true, true, L"C:\\b", L""},
      {L"-QZLeft", true, true, L"", L""},
      {L"C:\\bare\\folder", true, true, L"", L""},
      {L"-QZHash", true, true, L"", L""},  // a tool switch alone is the default mode
      {L"", true, true, L"", L""},
      {L"-New -QZLeft C:\\a", true, false, L"", L""},
      {L"-QZLeft C:\\a", false, false, L"", L""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "args: " << testing::PrintToString(std::wstring(r.Args)) << " RunOnce "
                                    << r.RunOnce);
    apptest::TPortableProgram Program(r.RunOnce);
    TStandInSingleInst SI;
    TStandInWindow Window(SI);
    apptest::TChildRun Run = Program.Run(r.Args);
    ASSERT_TRUE(Run.Ended) << Run.ErrorOutput;
    if (!r.HandedOver) {
      // It went on to its own main window.
      EXPECT_TRUE(Run.ShowedMainWindow);
      EXPECT_EQ(Run.ExitCode, 0u) << Run.ErrorOutput;
      EXPECT_TRUE(SI.Received.empty());
      EXPECT_EQ(SI.Restores, 0);
      continue;
    }
    EXPECT_EQ(Run.ExitCode, 0u) << Run.ErrorOutput;
    EXPECT_EQ(SI.Restores, 1);
    if (*r.Args == 0) {
      EXPECT_TRUE(SI.Received.empty());  // nothing to hand over: only brought to the front
      continue;
    }
    ASSERT_EQ(SI.Received.size(), 1u);
    // The whole command line as the system gave it, program path included.
    EXPECT_EQ(CmdLineParams(SI.Received[0]), CmdLineParams(L"x " + std::wstring(r.Args)));
    EXPECT_NE(SI.Received[0].find(L"Quazelbrook.exe"), std::wstring::npos);
    TPaneSwitches P = GetPaneSwitches(SI.Received[0]);
    EXPECT_EQ(P.Left, r.Left);
    EXPECT_EQ(P.Right, r.Right);
  }
}

// Two starts of the real program: the second hands its "-QZLeft" folder to the first one's main
// window and ends; the first opens it in its left pane (and keeps it: its settings hold it after
// it closed).
TEST(SingleInst, RealMainWindowOpensTheFolderOfASecondStart) {
  apptest::TPortableProgram Program(true);
  std::wstring Target = Program.Scratch() / L"handed over";
  CreateDirectoryW(Target.c_str(), nullptr);
  apptest::TChildRun Second;
  apptest::TChildRun First = Program.Run(L"", [&](HWND) { Second = Program.Run(L"-QZLeft \"" + Target + L"\""); });
  ASSERT_TRUE(First.Ended);
  EXPECT_TRUE(First.ShowedMainWindow);
  EXPECT_EQ(First.ExitCode, 0u) << First.ErrorOutput;
  ASSERT_TRUE(Second.Ended);
  EXPECT_FALSE(Second.ShowedMainWindow);
  EXPECT_EQ(Second.ExitCode, 0u) << Second.ErrorOutput;
  TMemIniFile Ini(Program.Scratch() / L"Ini\\Quazelbrook.ini");
  PItemIDList Left = StringToPIDL(ReadPIDLTextChunks(Ini, L"RootPaths", L"CheminLV1"));
  ASSERT_TRUE(Left);
  wchar_t Path[MAX_PATH] = {};
  EXPECT_TRUE(SHGetPathFromIDListW(Left, Path));
  CoTaskMemFree(Left);
  EXPECT_EQ(std::wstring(Path), Target);
}

// A running window that cannot take the command line yet (its handler is not set while it is
// being created) refuses it: the second start opens its own window, and the running one is not
// asked to come to the front.
TEST(SingleInst, RefusedHandOverStartsItsOwnWindow) {
  apptest::TPortableProgram Program(true);
  TStandInSingleInst SI;
  SI.OnProcessParam = nullptr;
  TStandInWindow Window(SI);
  apptest::TChildRun Run = Program.Run(L"-QZLeft C:\\a");
  ASSERT_TRUE(Run.Ended) << Run.ErrorOutput;
  EXPECT_TRUE(Run.ShowedMainWindow);
  EXPECT_EQ(Run.ExitCode, 0u) << Run.ErrorOutput;
  EXPECT_EQ(SI.Restores, 0);
}

// A running window whose thread does not answer (hung) does not hang the second start: after a
// bounded wait it starts its own window.
TEST(SingleInst, HungInstanceDoesNotHangTheSecondStart) {
  apptest::TPortableProgram Program(true);
  TStandInSingleInst SI;
  HANDLE Ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread Hung([&] {
    TStandInWindow Window(SI);
    SetEvent(Ready);
    WaitForSingleObject(Release, INFINITE);  // no message is handled meanwhile
  });
  ASSERT_EQ(WaitForSingleObject(Ready, qztest::kPatienceMs), WAIT_OBJECT_0);
  apptest::TChildRun Run = Program.Run(L"-QZLeft C:\\a");
  SetEvent(Release);
  Hung.join();
  CloseHandle(Ready);
  CloseHandle(Release);
  ASSERT_TRUE(Run.Ended) << Run.ErrorOutput;
  EXPECT_TRUE(Run.ShowedMainWindow);
  EXPECT_EQ(Run.ExitCode, 0u) << Run.ErrorOutput;
}

// What any process may send: only the program's signature is taken, and never more than cbData
// bytes are read.
TEST(SingleInst, ReceivingSideChecksWhatItGets) {
  TStandInSingleInst SI;
  TStandInWindow Window(SI);
  auto Send = [&](DWORD Signature, const std::string& Bytes, DWORD Size) {
    COPYDATASTRUCT CD{Signature, Size, const_cast<char*>(Bytes.data())};
    return SendMessageW(Window.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&CD));
  };
  EXPECT_EQ(Send(0x12345678, "prog -QZLeft C:\\x", 18), 0);
  EXPECT_TRUE(SI.Received.empty());

  // cbData ends inside the text and no NUL follows within it: the text ends at cbData.
  std::string Bytes = "prog -QZLeft C:\\abcdef";
  EXPECT_EQ(Send(0xF17E704A, Bytes, 15), 1);
  ASSERT_EQ(SI.Received.size(), 1u);
  EXPECT_EQ(SI.Received[0], L"prog -QZLeft C:");

  EXPECT_EQ(Send(0xF17E704A, std::string(), 0), 1);
  ASSERT_EQ(SI.Received.size(), 2u);
  EXPECT_EQ(SI.Received[1], L"");
  EXPECT_EQ(SendMessageW(Window.Handle(), SI.EnsureRestoreMsg(), 0, 0), 0);
  EXPECT_EQ(SI.Restores, 1);
}

// The payload: UTF-8 and one NUL; decoding stops at the NUL or at the size, and bad bytes do not
// stop it.
TEST(SingleInst, PayloadEncoding) {
  const std::wstring Text =
      L"\"C:\\Program\\Quazelbrook.exe\" -QZLeft \"C:\\Donn\x00E9"
      L"es\\\x65E5\x672C\"";
  std::string P = EncodeHandOverCommandLine(Text);
  ASSERT_FALSE(P.empty());
  EXPECT_EQ(P.back(), '\0');
  EXPECT_EQ(P.find('\0'), P.size() - 1);
  EXPECT_EQ(DecodeHandOverCommandLine(P.data(), P.size()), Text);
  struct Row {
    std::string Bytes;
    std::size_t Size;
    std::wstring Expected;
  } rows[] = {
      {std::string("ab\0cd", 5), 5, L"ab"},
      {"abcd", 2, L"ab"},
      {"abcd", 0, L""},
      {"a\xFF"
       "b",
       3,
       L"a\xFFFD"
       L"b"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Bytes);
    EXPECT_EQ(DecodeHandOverCommandLine(r.Bytes.data(), r.Size), r.Expected);
  }
  EXPECT_EQ(DecodeHandOverCommandLine(nullptr, 10), L"");
}

}  // namespace
