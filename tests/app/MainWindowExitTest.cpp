// Leaving the program after ordinary use: the program (qz_main_host: the program's own run with a
// scripted user) is started as a process, does one step of use, and exits through File > Exit or
// Alt+F4. It must end by itself, within the bound, with exit code 0: a crash at exit ends with the
// exception's code, a thread or child that does not end keeps the process alive. A bad start
// folder on the command line falls back to the start folder instead of ending the start.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "common/TestPaths.h"
#include "common/Wait.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The windows of processes other than this one whose caption starts with Prefix.
std::vector<HWND> OtherProcessWindows(const std::wstring& Prefix) {
  return apptest::TopWindowsWhere([&Prefix](HWND W) {
    DWORD P = 0;
    GetWindowThreadProcessId(W, &P);
    wchar_t Text[256] = {};
    GetWindowTextW(W, Text, 256);
    return P != GetCurrentProcessId() && IsWindowVisible(W) && std::wstring(Text).rfind(Prefix, 0) == 0;
  });
}

// Ends the compare windows a run started. The compare window is a tool of its own and outlives
// the main window; it also holds the output handles it inherited through the host, so a test that
// left one open would end but keep CTest waiting for its output until the timeout. Where the run
// compared, the window is awaited, since it may show only after the host has ended.
void CloseCompareWindows(bool Started) {
  std::vector<HWND> Windows;
  // Its caption is "Quazelbrook Diff" until the files are read, then "<left> <> <right>".
  auto Find = [] {
    std::vector<HWND> W = OtherProcessWindows(L"Quazelbrook Diff");
    for (HWND H : OtherProcessWindows(L"a.txt <> ")) W.push_back(H);
    return W;
  };
  qztest::WaitUntil([&] { return !(Windows = Find()).empty(); }, [] { Sleep(50); }, Started ? 20000 : 0);
  for (HWND W : Windows) {
    DWORD Pid = 0;
    GetWindowThreadProcessId(W, &Pid);
    HANDLE P = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, Pid);
    PostMessageW(W, WM_CLOSE, 0, 0);
    if (!P) continue;
    if (WaitForSingleObject(P, 10000) != WAIT_OBJECT_0) TerminateProcess(P, 1);
    CloseHandle(P);
  }
}

class TScriptedRun {
 public:
  // Unless ThumbFlow is asked for, the settings close the left pane's thumb flow (open by
  // default): its OpenGL drawing (a renderer of many threads) slows the long scripted runs on a
  // loaded machine, and these runs are about other things.
  explicit TScriptedRun(bool ThumbFlow = false) {
    for (const wchar_t* D : {L"settings", L"left", L"right", L"left\\sub", L"settings\\appdata",
                             L"settings\\appdata\\Quazelbrook", L"settings\\appdata\\Quazelbrook\\Ini"})
      CreateDirectoryW((FScratch / D).c_str(), nullptr);
    if (!ThumbFlow)
      qztest::WriteAll(FScratch / L"settings\\appdata\\Quazelbrook\\Ini\\Quazelbrook.ini",
                       "[LeftPane]\r\nThumbFlowLV1Visible=0\r\n");
    for (const wchar_t* F : {L"left\\a.txt", L"left\\b.txt", L"left\\c.txt"})
      qztest::WriteAll(FScratch / F, UTF8Encode(std::wstring(L"text of ") + F) + "\r\n");
    CopyFileW(qztest::FixturePath(L"app\\one_text_file.zip").c_str(), (FScratch / L"left\\arc.zip").c_str(), FALSE);
  }
  bool Exists(const std::wstring& Relative) const {
    return GetFileAttributesW((FScratch / Relative).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  int Count(const std::wstring& Mask) const {
    WIN32_FIND_DATAW D;
    HANDLE H = FindFirstFileW((FScratch / Mask).c_str(), &D);
    if (H == INVALID_HANDLE_VALUE) return 0;
    int N = 0;
    do ++N;
    while (FindNextFileW(H, &D));
    FindClose(H);
    return N;
  }
  // Count files named f0001.txt and up in the folder (relative to the scratch folder).
  void FillWithFiles(const std::wstring& Folder, int Count) const {
    for (int i = 1; i <= Count; ++i) {
      wchar_t Name[32];
      swprintf(Name, 32, L"\\f%04d.txt", i);
      qztest::WriteAll(FScratch / (Folder + Name), "text " + std::to_string(i) + "\r\n");
    }
  }
  // True when the archive holds a name (its headers carry the names as they are).
  bool ArchiveNames(const std::wstring& Relative, const std::string& Name) const {
    return qztest::ReadAll(FScratch / Relative).find(Name) != std::string::npos;
  }
  const qztest::TempDir& Scratch() const { return FScratch; }
  std::wstring Left() const { return FScratch / L"left"; }
  std::wstring Right() const { return FScratch / L"right"; }

  // The host with the steps; its panes start in Left and Right unless Args says otherwise.
  apptest::TChildRun Run(const std::wstring& Steps, const std::wstring& Args = {}) {
    SetEnvironmentVariableW(L"QZ_HOST_STEPS", Steps.c_str());
    SetEnvironmentVariableW(L"QZ_HOST_SETTINGS", (FScratch / L"settings").c_str());
    const std::wstring A = Args.empty() ? L"-QZLeft \"" + Left() + L"\" -QZRight \"" + Right() + L"\"" : Args;
    apptest::TChildRun R =
        apptest::RunChild(FScratch, apptest::RunTreeFile(L"qz_main_host.exe"), A, nullptr, false, 90000);
    SetEnvironmentVariableW(L"QZ_HOST_STEPS", nullptr);
    SetEnvironmentVariableW(L"QZ_HOST_SETTINGS", nullptr);
    return R;
  }

 private:
  qztest::TempDir FScratch;
};

TEST(MainWindowExit, EndsAfterEachStepOfUse) {
  TScriptedRun Run;
  // What Compare items compares with the left pane's a.txt.
  qztest::WriteAll(Run.Right() + L"\\a.txt", "the other text\r\n");
  const wchar_t* Scripts[] = {
      L"exit",
      L"altf4",
      L"click,end,exit",  // hung: the exit waited for threads that waited for the window
      L"click,end,altf4",
      L"click,hover,exit",               // crashed: the info tip outlived its pane
      L"click:a.txt,compare,wait,exit",  // crashed after the compare window was started
  };
  for (const wchar_t* Steps : Scripts) {
    SCOPED_TRACE(UTF8Encode(Steps));
    apptest::TChildRun R = Run.Run(Steps);
    EXPECT_TRUE(R.Ended) << "still running after the bound: " << R.ErrorOutput;
    EXPECT_EQ(R.ExitCode, 0u) << R.ErrorOutput;
    CloseCompareWindows(std::wstring(Steps).find(L"compare") != std::wstring::npos);
  }
}

// A first start shows the left pane's thumb flow (its setting's default), drawn by OpenGL on a
// thread of its own. Under Wine that thread and the main thread showing the window could block
// each other for good; the start is repeated, each with a settings folder of its own, and every
// run must show the window, draw the covers and end by itself.
TEST(MainWindowExit, StartsWithTheThumbFlowOpenTimeAfterTime) {
  for (int Round = 1; Round <= 12; ++Round) {
    SCOPED_TRACE(Round);
    TScriptedRun Run(true);
    apptest::TChildRun R = Run.Run(L"flow,exit");
    ASSERT_TRUE(R.Ended) << "still running after the bound: " << R.ErrorOutput;
    ASSERT_EQ(R.ExitCode, 0u) << R.ErrorOutput;
  }
}

// A big folder (thousands of files, pictures whose thumbnails and archives whose details the
// request threads work on, while the info tip and the icon threads are busy): leaving after End
// jumped to its last row ends as in a small one.
TEST(MainWindowExit, EndsAfterUseOfABigFolder) {
  TScriptedRun Run;
  Run.FillWithFiles(L"left", 3000);
  for (int i = 0; i < 150; ++i) {
    const std::wstring N = std::to_wstring(i);
    CopyFileW(qztest::FixturePath(L"foundation\\thumbs\\photo_400x300.jpg").c_str(),
              (Run.Left() + L"\\p" + N + L".jpg").c_str(), FALSE);
    CopyFileW(qztest::FixturePath(L"foundation\\thumbs\\wide_400x100.png").c_str(),
              (Run.Left() + L"\\w" + N + L".png").c_str(), FALSE);
    CopyFileW(qztest::FixturePath(L"app\\one_text_file.zip").c_str(), (Run.Left() + L"\\z" + N + L".zip").c_str(),
              FALSE);
  }
  for (const wchar_t* Steps :
       {L"click,end,exit", L"click,end,altf4", L"click,hover,end,exit", L"click,end,wait,altf4"}) {
    SCOPED_TRACE(UTF8Encode(Steps));
    apptest::TChildRun R = Run.Run(Steps);
    EXPECT_TRUE(R.Ended) << "still running after the bound: " << R.ErrorOutput;
    EXPECT_EQ(R.ExitCode, 0u) << R.ErrorOutput;
  }
}

// After a copy from the right pane the keys act on the right pane again. The copy lasts long
// enough for its progress window to show; meanwhile the left pane, where the files arrive, was
// refreshed by its folder watcher and took the keyboard focus, which the main window kept once
// it was active again: Ctrl+A then selected in the left pane.
TEST(MainWindowExit, AfterACopyTheKeysStayInThePaneWorkedIn) {
  TScriptedRun Run;
  Run.FillWithFiles(L"right", 1500);
  apptest::TChildRun R = Run.Run(L"right,click:f0001.txt,selectall,f5,ok,idle,selectall,report,exit");
  ASSERT_TRUE(R.Ended) << R.ErrorOutput;
  EXPECT_EQ(R.ExitCode, 0u) << R.ErrorOutput;
  EXPECT_EQ(Run.Count(L"left\\f*.txt"), 1500);
  const std::string Expected = "main window host: focus right, left selected 0, right selected 1500";
  EXPECT_NE(R.ErrorOutput.find(Expected), std::string::npos) << R.ErrorOutput;
}

// Del on an entry of an archive, pressed in the main window: after the confirmation the archive
// is written anew without that entry, and only without it.
TEST(MainWindowExit, DelInAnArchiveDeletesTheEntry) {
  TScriptedRun Run;
  CopyFileW(qztest::FixturePath(L"app\\two_text_files.zip").c_str(), (Run.Left() + L"\\two.zip").c_str(), FALSE);
  apptest::TChildRun R = Run.Run(L"click:two.zip,enter,inarchive,click:gone.txt,del,answer,idle,back,wait,where,exit");
  ASSERT_TRUE(R.Ended) << R.ErrorOutput;
  EXPECT_EQ(R.ExitCode, 0u) << R.ErrorOutput;
  EXPECT_FALSE(Run.ArchiveNames(L"left\\two.zip", "gone.txt"));
  EXPECT_TRUE(Run.ArchiveNames(L"left\\two.zip", "keep.txt"));
  std::string Output = R.ErrorOutput;
  std::erase(Output, '\r');
  EXPECT_NE(Output.find("left pane in " + UTF8Encode(Run.Left()) + "\n"), std::string::npos)
      << "Backspace did not leave the archive: " << R.ErrorOutput;
}

// The main road as a user walks it, a few times in a row: browse into a folder and back, select
// all and copy (F5), make a folder (F7) and move it (F6), make a shortcut (F8), browse into an
// archive, copy an entry out of it (F5) and leave it, compare two items, exit. Every run ends by itself with exit code
// 0, and the disk holds what the operations made and nothing was lost. F6 after F5 moves only the folder clicked: the
// copy cleared the selection it was launched with (else the move would meet the copies in the other pane and ask about
// each of them).
TEST(MainWindowExit, ScriptedSessionsEndCleanly) {
  const std::wstring Session =
      L"click:sub,enter,wait,back,wait,click:a.txt,selectall,f5,ok,idle,f7,newfolder:made,idle,click:made,f6,ok,idle,"
      L"click:c.txt,f8,ok,idle,click:arc.zip,enter,inarchive,click:inside.txt,f5,extractok,idle,back,"
      L"click:a.txt,compare,wait,exit";
  for (int Round = 1; Round <= 3; ++Round) {
    SCOPED_TRACE(Round);
    TScriptedRun Run;
    apptest::TChildRun R = Run.Run(Session);
    CloseCompareWindows(true);
    ASSERT_TRUE(R.Ended) << "still running after the bound: " << R.ErrorOutput;
    EXPECT_EQ(R.ExitCode, 0u) << R.ErrorOutput;
    for (const wchar_t* F :
         {L"right\\a.txt", L"right\\b.txt", L"right\\c.txt", L"right\\sub", L"right\\arc.zip", L"right\\made",
          L"right\\inside.txt", L"left\\a.txt", L"left\\b.txt", L"left\\c.txt", L"left\\sub", L"left\\arc.zip"})
      EXPECT_TRUE(Run.Exists(F)) << UTF8Encode(F);
    EXPECT_FALSE(Run.Exists(L"left\\made")) << "F6 moved nothing";
    EXPECT_EQ(Run.Count(L"right\\*.lnk"), 1) << "F8 made no shortcut, or one per item of a selection left over";
  }
}

// Whatever the exit waits for, the process ends within its bound (15 s after the main window
// went), says so, and ends with a failure code: it no longer stays alive for good.
TEST(MainWindowExit, AnExitThatWaitsForEverEndsWithinItsBound) {
  TScriptedRun Run;
  apptest::TChildRun R = Run.Run(L"stuckatexit,exit");
  ASSERT_TRUE(R.Ended) << "still running after the bound: " << R.ErrorOutput;
  EXPECT_EQ(R.ExitCode, 4u) << R.ErrorOutput;
  EXPECT_NE(R.ErrorOutput.find("did not end within 15 s"), std::string::npos) << R.ErrorOutput;
}

// A start folder that does not exist falls back to the start folder with a message: a path of the
// Unix namespace made the shell fault inside its parsing, and the start ended with exit code 5.
TEST(MainWindowExit, ABadStartFolderFallsBackWithAMessage) {
  TScriptedRun Run;
  for (const wchar_t* Bad : {L"/nonexistent", L"/no/such/folder", L"Z:\\nonexistent\\deeper"}) {
    SCOPED_TRACE(UTF8Encode(Bad));
    apptest::TChildRun R = Run.Run(L"answer,wait,where,exit", std::wstring(L"-QZLeft ") + Bad);
    EXPECT_TRUE(R.Ended) << R.ErrorOutput;
    EXPECT_EQ(R.ExitCode, 0u) << R.ErrorOutput;
    EXPECT_NE(R.ErrorOutput.find("main window host: left pane in "), std::string::npos) << R.ErrorOutput;
  }
}

// "-QZLeft ftp://user:password@host:port/path" opens the site in the left pane as a typed address
// does: it was reported missing and the pane went to its start folder.
TEST(MainWindowExit, AnFTPAddressOnTheCommandLineOpensTheSite) {
  const char* State = std::getenv("QZ_FTP_STATE");
  const char* Root = std::getenv("QZ_FTP_ROOT");
  std::string Port;
  if (State) {
    std::ifstream F(std::string(State) + "/ports");
    for (std::string Line; std::getline(F, Line);)
      if (Line.rfind("PLAIN=", 0) == 0) Port = Line.substr(6);
  }
  if (Port.empty() || !Root) GTEST_SKIP() << "no FTP peer (QZ_FTP_STATE)";
  const std::wstring Site = qztest::UnixToWinePath(Root) + L"\\cmdline";
  CreateDirectoryW(Site.c_str(), nullptr);
  qztest::WriteAll(Site + L"\\listed.txt", "x");
  TScriptedRun Run;
  const std::wstring Address = L"ftp://qzuser:qzpass@127.0.0.1:" + UTF8ToString(Port) + L"/cmdline";
  apptest::TChildRun R = Run.Run(L"wait,where,exit", L"-QZLeft \"" + Address + L"\"");
  ASSERT_TRUE(R.Ended) << R.ErrorOutput;
  EXPECT_EQ(R.ExitCode, 0u) << R.ErrorOutput;
  EXPECT_NE(R.ErrorOutput.find("main window host: left pane in ftp://"), std::string::npos) << R.ErrorOutput;
}

// A new user's first session: a folder added to the favourites from the left pane opens from the
// favourites bar in the right pane; "Sort folders", the folder tabs' place and the skin are
// changed. After a restart the favourite, the switches and the skin are as they were left.
TEST(MainWindowExit, FavouritesAndSettingsHoldAcrossARestart) {
  TScriptedRun Run;
  apptest::TChildRun First = Run.Run(L"addfav,sortfolders,tabsbottom,skin:Dark,favopen:left,wait,state,exit");
  ASSERT_TRUE(First.Ended) << First.ErrorOutput;
  ASSERT_EQ(First.ExitCode, 0u) << First.ErrorOutput;
  const std::string Left = UTF8Encode(Run.Left());
  EXPECT_NE(First.ErrorOutput.find(";left;"), std::string::npos) << First.ErrorOutput;
  EXPECT_NE(First.ErrorOutput.find("sort folders 1, tabs at bottom 0, skin Dark, right pane in " + Left),
            std::string::npos)
      << First.ErrorOutput;
  apptest::TChildRun Second = Run.Run(L"state,exit");
  ASSERT_TRUE(Second.Ended) << Second.ErrorOutput;
  EXPECT_EQ(Second.ExitCode, 0u) << Second.ErrorOutput;
  EXPECT_NE(Second.ErrorOutput.find(";left;"), std::string::npos) << Second.ErrorOutput;
  EXPECT_NE(Second.ErrorOutput.find("sort folders 1, tabs at bottom 0, skin Dark,"), std::string::npos)
      << Second.ErrorOutput;
}

}  // namespace
