// Online-storage state: sync roots read from the registry (written into this test's Wine
// prefix), reloaded when the registry changes, the path tests, the property values, and the
// cloud-state request through the request manager.
#include <gtest/gtest.h>
#include <windows.h>
#include <propvarutil.h>

#include <chrono>
#include <functional>
#include <string>

#include "common/TempDir.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "foundation/requests/uOnlineStorageStatus.h"
#include "platform/rtl/Classes.h"

namespace {

const std::wstring Base = SyncRootManagerKey;

// Writes (or with an empty Root, deletes) one provider's root for a user.
void SetProviderRoot(const std::wstring& Provider, const std::wstring& Sid, const std::wstring& Root) {
  const std::wstring key = Base + L"\\" + Provider + L"\\UserSyncRoots";
  if (Root.empty()) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (Base + L"\\" + Provider).c_str());
    return;
  }
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &h,
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(h, Sid.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Root.c_str()),
                 static_cast<DWORD>((Root.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(h);
}

class Cloud : public testing::Test {
 protected:
  static void SetUpTestSuite() { OleInitialize(nullptr); }
  void SetUp() override {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, Base.c_str());
    Sid = GetCurrentUserSidString();
    ASSERT_FALSE(Sid.empty());
  }
  void TearDown() override {
    StopOnlineStorageWatch();
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, Base.c_str());
  }
  // Makes a change until the roots satisfy Done, running the main thread's synchronized calls
  // meanwhile. The watch arms itself on its own thread, and a change made before that is not
  // seen; writing an unchanged value is no change at all, so each round also bumps a stamp.
  template <class F>
  bool ChangeUntil(const std::function<void()>& Change, F Done) {
    auto start = std::chrono::steady_clock::now();
    while (!Done()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) return false;
      Change();
      static DWORD stamp = 0;
      ++stamp;
      RegSetKeyValueW(HKEY_LOCAL_MACHINE, Base.c_str(), L"TestStamp", REG_DWORD, &stamp, sizeof(stamp));
      TThread::CheckSynchronize(200);
    }
    return true;
  }
  std::wstring Sid;
  qztest::TempDir Dir;
};

TEST_F(Cloud, RootsOfThisUserDetectedAndReloadedOnChange) {
  EXPECT_FALSE(IsPathInSyncRoot(L"C:\\anything"));  // nothing loaded yet
  EXPECT_FALSE(IsSyncRootPath(L"C:\\anything"));
  const std::wstring root = Dir.Path() + L"OneCloud";
  CreateDirectoryW(root.c_str(), nullptr);
  SetProviderRoot(L"ProviderA!S-1!Personal", Sid, root);
  SetProviderRoot(L"ProviderB!S-1!Other", L"S-1-5-21-0-0-0-9999", L"C:\\someone-else");  // another user
  HKEY empty = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, (Base + L"\\NoUserRoots").c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY,
                  nullptr, &empty, nullptr);
  RegCloseKey(empty);

  StartOnlineStorageWatch();
  ASSERT_NE(SyncRoots, nullptr);
  ASSERT_EQ(SyncRoots->Count(), 1);
  EXPECT_EQ(SyncRoots->Get(0), root + L"\\");
  ASSERT_EQ(SyncRootPIDLs.size(), 1u);
  EXPECT_NE(SyncRootPIDLs[0], nullptr);

  struct Case {
    std::wstring Path;
    bool InRoot, IsRoot;
  } cases[] = {
      {root, true, true},
      {root + L"\\Sub\\Deeper", true, false},
      {root + L"Sibling", false, false},       // begins with the root's name only
      {Dir.Path() + L"ONECLOUD", true, true},  // letter case does not matter
      {Dir.Path() + L"onecloud\\x", true, false},
      {L"C:\\someone-else", false, false},
      {L"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPathInSyncRoot(c.Path), c.InRoot) << testing::PrintToString(c.Path);
    EXPECT_EQ(IsSyncRootPath(c.Path), c.IsRoot) << testing::PrintToString(c.Path);
  }

  // A provider adds a root: the watch reloads the list on the main thread.
  int changed = 0;
  OnSyncRootsChanged = [&] { ++changed; };
  const int loads = SyncRootsLoadCount();
  const std::wstring second = Dir.Path() + L"SecondCloud";
  ASSERT_TRUE(ChangeUntil([&] { SetProviderRoot(L"ProviderC!S-1!Work", Sid, second); },
                          [&] { return SyncRoots->Count() == 2; }));
  EXPECT_GT(SyncRootsLoadCount(), loads);
  EXPECT_TRUE(IsPathInSyncRoot(second + L"\\file.txt"));
  EXPECT_GE(changed, 1);
  // ... and removes one.
  ASSERT_TRUE(ChangeUntil([&] { SetProviderRoot(L"ProviderA!S-1!Personal", Sid, L""); },
                          [&] { return SyncRoots->Count() == 1; }));
  EXPECT_FALSE(IsPathInSyncRoot(root + L"\\Sub"));
  OnSyncRootsChanged = nullptr;
}

TEST_F(Cloud, NoProvidersNoRoots) {
  StartOnlineStorageWatch();
  ASSERT_NE(SyncRoots, nullptr);
  EXPECT_EQ(SyncRoots->Count(), 0);
  EXPECT_FALSE(IsPathInSyncRoot(L"C:\\windows"));
}

TEST(CloudState, PropertyValuesAndFilesWithoutAState) {
  PROPVARIANT v;
  struct Case {
    VARTYPE Type;
    long Value;
    TOnlineStorageStatusIcons Expected;
  } cases[] = {
      {VT_UI4, 0, ossiNothing},  {VT_UI4, 1, ossiAvailOnline}, {VT_I4, 6, ossiSyncing},  {VT_UI4, 10, ossiSynPending},
      {VT_UI4, 11, ossiNothing}, {VT_I4, -1, ossiNothing},     {VT_UI2, 2, ossiNothing}, {VT_EMPTY, 0, ossiNothing},
  };
  for (const auto& c : cases) {
    PropVariantInit(&v);
    v.vt = c.Type;
    if (c.Type == VT_I4) v.lVal = c.Value;
    if (c.Type == VT_UI4) v.ulVal = static_cast<ULONG>(c.Value);
    if (c.Type == VT_UI2) v.uiVal = static_cast<USHORT>(c.Value);
    EXPECT_EQ(OnlineStatusOfValue(v), c.Expected) << c.Type << " " << c.Value;
  }
  // A plain local file has no state; the request answers so through the manager too.
  OleInitialize(nullptr);
  InitPIDLGlobals();
  qztest::TempDir dir;
  std::wstring file = dir / L"plain.txt";
  CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  TOnlineStorageStatus s;
  s.NumericValue = ossiError;
  GetOnlineStorageStatus(file, s);
  EXPECT_EQ(s.FilePath, file);
  EXPECT_EQ(s.NumericValue, ossiNothing);
  PItemIDList pidl = PathToPIDL(nullptr, file);
  std::wstring path;
  GetFileSystemPathOfPIDL(pidl, path);
  EXPECT_EQ(path, file);

  TCommonThreadManager manager;
  static int answered = -1;
  HWND w = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                      if (m == WM_QZTHREADCALLBACK) {
                        auto* r = reinterpret_cast<TOnlineStatusThreadRequest*>(lp);
                        EXPECT_EQ(wp, QZRequestOnlineStatus);
                        answered = r->OnlineStorageStatus();
                        r->Release();
                        return 0;
                      }
                      return DefWindowProcW(h, m, wp, lp);
                    }));
  manager.RegisterControl(w);
  auto* r = new TOnlineStatusThreadRequest;
  r->SetPIDL(pidl);
  r->ID = QZRequestOnlineStatus;
  r->Priority = 25;
  r->Window = w;
  manager.AddRequest(r, true);
  auto start = std::chrono::steady_clock::now();
  while (answered < 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
  EXPECT_EQ(answered, ossiNothing);
  manager.UnRegisterControl(w);
  DestroyWindow(w);
}

}  // namespace
