// The start-up's warm-up thread: the shell's icons it looks up are the ones the main thread gets,
// whether the main thread asks while the thread runs or after it, and the thread is always joined.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "app/mainwindow/StartupWarmUp.h"

namespace {

struct TIcons {
  HIMAGELIST List = nullptr;
  int Drive = -1;
  int Desktop = -1;
  bool operator==(const TIcons&) const = default;
};

TIcons AskIcons() {
  TIcons R;
  SHFILEINFOW Info{};
  R.List = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"C:\\", 0, &Info, sizeof(Info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  R.Drive = Info.iIcon;
  PIDLIST_ABSOLUTE Desktop = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &Desktop)) && Desktop) {
    Info = SHFILEINFOW{};
    if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(Desktop), 0, &Info, sizeof(Info),
                       SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
      R.Desktop = Info.iIcon;
    CoTaskMemFree(Desktop);
  }
  return R;
}

TEST(StartupWarmUp, TheMainThreadGetsTheSameListAndIconsDuringAndAfter) {
  TIcons During, After;
  {
    TStartupWarmUp WarmUp;
    During = AskIcons();  // races the thread's set-up: waits for it or finds it done
    WarmUp.Wait();
    After = AskIcons();
    WarmUp.Wait();  // a second wait returns at once
  }
  ASSERT_NE(After.List, nullptr);
  EXPECT_GE(After.Drive, 0);
  EXPECT_GE(After.Desktop, 0);
  EXPECT_GT(ImageList_GetImageCount(After.List), After.Desktop);
  EXPECT_TRUE(During == After);
  // The thread's own look-ups on this thread (another apartment) give the same again.
  TStartupWarmUp::WarmShellIcons();
  EXPECT_TRUE(AskIcons() == After);
}

TEST(StartupWarmUp, LeavingTheScopeAtOnceJoinsTheThread) {
  for (int i = 0; i < 3; ++i) TStartupWarmUp WarmUp;
  EXPECT_NE(AskIcons().List, nullptr);
}

}  // namespace
