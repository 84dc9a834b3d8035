// The program started as the elevated worker, "-QZOperation <file> <window> <skin>", directly
// (there is no elevation prompt under Wine): it performs only the pending items of the command
// file, deletes the file and posts WM_USER + 1 to the given window; a refused file touches nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "app/AppTestSupport.h"
#include "common/TempDir.h"
#include "tests/fileops/CmdFileTestSupport.h"
#include "fileops/engine/uElevatedCmdFile.h"

namespace {

struct TListener {
  HWND Window = nullptr;
  int Refreshes = 0;
  static LRESULT CALLBACK Proc(HWND W, UINT M, WPARAM WP, LPARAM LP) {
    if (M == WM_USER + 1 && WP == 0 && LP == 0) {
      auto* Self = reinterpret_cast<TListener*>(GetWindowLongPtrW(W, GWLP_USERDATA));
      if (Self) ++Self->Refreshes;
      return 0;
    }
    return DefWindowProcW(W, M, WP, LP);
  }
  TListener() {
    WNDCLASSW C{};
    C.lpfnWndProc = Proc;
    C.hInstance = GetModuleHandleW(nullptr);
    C.lpszClassName = L"QZTestOperationListener";
    RegisterClassW(&C);
    Window = CreateWindowExW(0, C.lpszClassName, L"listener", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             C.hInstance, nullptr);
    SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~TListener() { DestroyWindow(Window); }
  std::wstring Handle() const { return std::to_wstring(reinterpret_cast<std::uintptr_t>(Window)); }
};

using qztest::Exists;
using qztest::Item;

// Answers the child's message boxes (the refusal of a bad command file) with Enter, as a user
// would, so that the run can end.
struct TDialogAnswerer {
  std::atomic<bool> Stop{false};
  std::thread T;
  DWORD Pid = 0;
  TDialogAnswerer() {
    T = std::thread([this] {
      while (!Stop) {
        EnumWindows(
            [](HWND W, LPARAM) -> BOOL {
              DWORD Pid = 0;
              GetWindowThreadProcessId(W, &Pid);
              if (Pid == GetCurrentProcessId() || !IsWindowVisible(W)) return TRUE;
              wchar_t Cls[64] = {};
              GetClassNameW(W, Cls, 64);
              const std::wstring C = Cls;
              wchar_t Title[128] = {};
              GetWindowTextW(W, Title, 128);
              // The question of the refusal: the program's own dialog, titled with the mode's
              // title (the progress window beside it is titled otherwise), or a system one.
              if ((C == L"QZWindow" && std::wstring(Title) == L"Quazelbrook operation") || C == L"#32770")
                PostMessageW(W, WM_CLOSE, 0, 0);
              return TRUE;
            },
            0);
        Sleep(100);
      }
    });
  }
  ~TDialogAnswerer() {
    Stop = true;
    T.join();
  }
};

}  // namespace

TEST(OperationMode, RunsPendingItemsAndTellsTheMainWindow) {
  apptest::TPortableProgram Program(false);
  qztest::TempDir Dir;
  CreateDirectoryW((Dir / L"dst").c_str(), nullptr);
  std::vector<TOperationItem> Items;
  for (int i = 0; i < 10; ++i) {
    const std::wstring N = L"f" + std::to_wstring(i) + L".txt";
    qztest::WriteAll(Dir / N, "data" + std::to_string(i));
    Items.push_back(Item(Dir / N, Dir / (L"dst\\" + N), 5, i < 2 ? osDone : osPending));
  }
  const std::wstring Cmd = Dir / L"QZO1.tmp";
  qztest::WriteAll(Cmd, EncodeCommandFile(FormatCommandFile(okCopy, Items)));
  TListener L;
  apptest::TChildRun R = Program.Run(L"-QZOperation \"" + Cmd + L"\" \"" + L.Handle() + L"\" \"\"");
  ASSERT_TRUE(R.Ended) << R.ErrorOutput;
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&M);
  EXPECT_EQ(R.ExitCode, 0u) << R.ErrorOutput;
  EXPECT_EQ(L.Refreshes, 1);
  EXPECT_FALSE(Exists(Cmd));
  for (int i = 0; i < 10; ++i) {
    const std::wstring D = Dir / (L"dst\\f" + std::to_wstring(i) + L".txt");
    if (i < 2)
      EXPECT_FALSE(Exists(D)) << i;
    else
      EXPECT_EQ(qztest::ReadAll(D), "data" + std::to_string(i)) << i;
  }
}

// Malformed command files: each is refused (its message answered), deleted, and nothing it names
// is touched; the first instance is still told that the run ended.
TEST(OperationMode, MalformedFilesTouchNothing) {
  apptest::TPortableProgram Program(false);
  qztest::TempDir Dir;
  qztest::WriteAll(Dir / L"a.txt", "keep");
  const std::wstring A = Dir / L"a.txt";
  const std::wstring Texts[] = {
      L"3\r\n" + A + L"|" + A + L"|4|0\r\n5\r\n",  // the count says 5
      L"3\r\n" + A + L"||4|0\r\n1\r\n",            // no destination
      L"3\r\n" + A + L"|" + A + L"|4|7\r\n1\r\n",  // status 7
      L"3\r\n" + A + L"|" + A + L"|abc|0\r\n1\r\n",
      L"9\r\n" + A + L"|" + A + L"|4|0\r\n1\r\n",  // unknown kind
      L"3\r\n" + A + L"|" + A + L"|4|0\r\n1",      // cut short
      L"3\r\na.txt|a.txt|4|0\r\n1\r\n",            // relative: never resolved against the worker's folder
  };
  TDialogAnswerer Answerer;
  for (const std::wstring& T : Texts) {
    const std::wstring Cmd = Dir / L"QZO2.tmp";
    qztest::WriteAll(Cmd, EncodeCommandFile(T));
    TListener L;
    apptest::TChildRun R = Program.Run(L"-QZOperation \"" + Cmd + L"\" \"" + L.Handle() + L"\" \"\"");
    ASSERT_TRUE(R.Ended) << R.ErrorOutput;
    MSG M;
    while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&M);
    EXPECT_EQ(L.Refreshes, 1);
    EXPECT_FALSE(Exists(Cmd));
    EXPECT_EQ(qztest::ReadAll(A), "keep");
  }
  // A command file that is not there: the message, and the worker ends without a run.
  TListener L;
  apptest::TChildRun R = Program.Run(L"-QZOperation \"" + (Dir / L"none.tmp") + L"\" \"" + L.Handle() + L"\" \"\"");
  ASSERT_TRUE(R.Ended);
  EXPECT_EQ(R.ExitCode, 1u);
  EXPECT_EQ(qztest::ReadAll(A), "keep");
  // A relative item would have named a file of the worker's own folder.
  EXPECT_TRUE(Exists(Program.Scratch() / L"Quazelbrook.exe"));
}
