// The start-up's warm-up thread: the shell's icons it looks up are the ones the main thread gets,
// whether the main thread asks while the thread runs, before it goes on to its second step, or
// after it, and the thread is always let go on and joined.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "app/mainwindow/StartupWarmUp.h"
#include "foundation/shell/libFileFolderFcts.h"

namespace {

struct TIcons {
  HIMAGELIST List = nullptr;
  int Drive = -1;
  int Desktop = -1;
  int Computer = -1;
  int Folder = -1;  // the generic folder icon
  bool operator==(const TIcons&) const = default;
};

TIcons AskIcons() {
  TIcons R;
  SHFILEINFOW Info{};
  R.List = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"C:\\", 0, &Info, sizeof(Info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  R.Drive = Info.iIcon;
  for (auto [Folder, Index] : {std::pair{CSIDL_DESKTOP, &R.Desktop}, std::pair{CSIDL_DRIVES, &R.Computer}}) {
    PIDLIST_ABSOLUTE PIDL = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, Folder, &PIDL)) && PIDL) {
      Info = SHFILEINFOW{};
      if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(PIDL), 0, &Info, sizeof(Info),
                         SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
        *Index = Info.iIcon;
      CoTaskMemFree(PIDL);
    }
  }
  R.Folder = GetSysIconIndexOfName(std::wstring(), false, FILE_ATTRIBUTE_DIRECTORY);
  return R;
}

TEST(StartupWarmUp, TheMainThreadGetsTheSameListAndIconsDuringAndAfter) {
  TIcons Before, During, After;
  {
    TStartupWarmUp WarmUp;
    EXPECT_EQ(TStartupWarmUp::Running(), &WarmUp);
    // Races the thread's first step (waits for it or finds it done); the folder icons are asked
    // here before the thread may go on to them.
    Before = AskIcons();
    WarmUp.GoOn();
    During = AskIcons();  // races the second step
    WarmUp.Wait();
    After = AskIcons();
    WarmUp.Wait();  // a second wait returns at once
  }
  EXPECT_EQ(TStartupWarmUp::Running(), nullptr);
  ASSERT_NE(After.List, nullptr);
  for (int Index : {After.Drive, After.Desktop, After.Computer, After.Folder}) {
    EXPECT_GE(Index, 0);
    EXPECT_GT(ImageList_GetImageCount(After.List), Index);
  }
  EXPECT_NE(After.Computer, After.Desktop);
  EXPECT_NE(After.Folder, After.Computer);
  EXPECT_TRUE(Before == After);
  EXPECT_TRUE(During == After);
  // The thread's own look-ups on this thread (another apartment) give the same again.
  TStartupWarmUp::WarmShellIcons();
  EXPECT_TRUE(AskIcons() == After);
}

TEST(StartupWarmUp, LeavingTheScopeAtOnceJoinsTheThread) {
  // Never let go on: leaving the scope (as when building the window fails) still ends the thread.
  for (int i = 0; i < 3; ++i) TStartupWarmUp WarmUp;
  EXPECT_EQ(TStartupWarmUp::Running(), nullptr);
  EXPECT_NE(AskIcons().List, nullptr);
}

}  // namespace
