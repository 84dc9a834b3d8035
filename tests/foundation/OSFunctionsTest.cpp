// OS and version services: the version table, version resources, the Recycle Bin policy per
// volume and the registry monitor.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "foundation/shell/CEVersionInfo.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "foundation/shell/uRegistryMonitorThread.h"
#include "common/PrivateUserKey.h"
#include "common/TempDir.h"
#include "common/Wait.h"

namespace {

struct VersionCase {
  TOSVersionFacts Facts;
  int Code;
  const wchar_t* Name;
};

TEST(OSVersion, TableOfCodes) {
  const VersionCase cases[] = {
      {{2, 10, 0, 19045, 1, L"", false}, 22, L"Windows 10"},
      {{2, 10, 0, 22631, 1, L"", false}, 23, L"Windows 11"},
      {{2, 10, 0, 20348, 3, L"", false}, 22, L"Windows 10"},  // Server 2022: by build alone
      {{2, 10, 0, 26100, 3, L"", false}, 23, L"Windows 11"},
      {{2, 6, 1, 7601, 1, L"", false}, 17, L"Windows Seven"},
      {{2, 6, 1, 7601, 3, L"", false}, 16, L"Windows Server 2008 R2"},
      {{2, 6, 2, 9200, 1, L"", false}, 19, L"Windows 8"},
      {{2, 6, 3, 9600, 1, L"", false}, 21, L"Windows 8.1"},
      {{2, 6, 0, 6002, 1, L"", false}, 14, L"Windows Vista"},
      {{2, 6, 4, 9800, 1, L"", false}, 22, L"Windows 10"},
      {{2, 6, 7, 0, 1, L"", false}, 24, L"Windows NT"},
      {{2, 5, 1, 2600, 1, L"", false}, 11, L"Windows XP"},
      {{2, 5, 2, 3790, 3, L"", true}, 13, L"Windows Server 2003 R2"},
      {{2, 5, 2, 3790, 3, L"", false}, 12, L"Windows Server 2003"},
      {{2, 7, 0, 0, 1, L"", false}, 0, L"?"},
      {{2, 9, 0, 0, 1, L"", false}, 0, L"?"},
      {{2, 11, 1, 0, 1, L"", false}, 0, L"?"},
      {{2, 11, 0, 0, 1, L"", false}, 23, L"Windows 11"},
      {{1, 4, 0, 950, 0, L" B", false}, 3, L"Windows 95 OSR 2"},
      {{1, 4, 10, 0, 0, L" A", false}, 5, L"Windows 98 OSR 2"},
      {{1, 4, 90, (0x045Au << 16) | 3000, 0, L"", false}, 6, L"Windows Me"},
      {{1, 4, 90, 1, 0, L"", false}, 0, L"?"},
      {{0, 3, 10, 0, 0, L"", false}, 1, L"Windows 3.1"},
  };
  for (const auto& c : cases) {
    std::uint8_t code = WindowsVersionCodeFromFacts(c.Facts);
    EXPECT_EQ(code, c.Code) << c.Facts.Major << "." << c.Facts.Minor << " build " << c.Facts.Build;
    EXPECT_EQ(WindowsVersionNameOfCode(code), c.Name);
  }
}

TEST(OSVersion, StateOfThisProcess) {
  // The globals are set at start-up from what the system reports (Wine says which Windows it
  // plays); the code of a supported system is at least Vista's.
  std::printf("version code %d (%ls), WOW64 %d\n", WindowsVersionCode, WindowsVersionName.c_str(), IsWow64 ? 1 : 0);
  EXPECT_GE(WindowsVersionCode, 14);
  EXPECT_EQ(GetWindowsVersionCode(), WindowsVersionCode);
  EXPECT_EQ(WindowsVersionName, WindowsVersionNameOfCode(WindowsVersionCode));
  EXPECT_TRUE(IsWindowsNT);
  // A 64-bit process never runs under WOW64, and has no redirection to turn off.
  EXPECT_FALSE(IsWow64);
  EXPECT_EQ(DisableWow64Redirection(), nullptr);
  EXPECT_NO_THROW(RevertWow64Redirection(nullptr));
  std::wstring sid = GetCurrentUserSidString();
  EXPECT_EQ(sid.rfind(L"S-1-", 0), 0u) << testing::PrintToString(sid);
}

TEST(OSProcesses, HelpersOnThisProcess) {
  DWORD me = GetCurrentProcessId();
  std::wstring path = GetProcessImagePath(me);
  EXPECT_TRUE(EndsText(L"test_foundation_os.exe", path)) << testing::PrintToString(path);
  std::wstring owner = GetProcessOwnerName(me);
  EXPECT_NE(owner.find(L'\\'), std::wstring::npos) << testing::PrintToString(owner);
  EXPECT_EQ(FindProcessMainWindow(me), nullptr);  // no visible window here
  EXPECT_FALSE(BringProcessToFront(me));
  // A process that does not exist: neutral answers, no error.
  const DWORD none = 0xFFFFFFF0;
  EXPECT_EQ(GetProcessImagePath(none), L"");
  EXPECT_EQ(GetProcessOwnerName(none), L"");
  EXPECT_FALSE(TerminateProcessByID(none));
  EXPECT_EQ(GetTopLevelParent(nullptr), nullptr);
}

TEST(OSSettings, ExplorerCompressedColour) {
  qztest::PrivateUserKey user;  // the setting changes for this process alone
  ASSERT_TRUE(user.Active());
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
  HKEY k;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegDeleteValueW(k, L"ShowEncryptCompressedColor");
  EXPECT_TRUE(ReadShowEncryptCompressedColor());  // absent: on
  DWORD zero = 0;
  RegSetValueExW(k, L"ShowEncryptCompressedColor", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof(zero));
  EXPECT_FALSE(ReadShowEncryptCompressedColor());
  RegDeleteValueW(k, L"ShowEncryptCompressedColor");
  RegCloseKey(k);
}

TEST(OSVersion, SplitOfVersionTexts) {
  std::wstring a, b, c, d;
  TCEVersionInfo::SplitVersion(L"1.2", a, b, c, d);
  EXPECT_EQ(a, L"1");
  EXPECT_EQ(b, L"2");
  EXPECT_EQ(c, L"");
  TCEVersionInfo::SplitVersion(L"1, 2, 3, 4", a, b, c, d);
  EXPECT_EQ(a, L"1");
  EXPECT_EQ(b, L" 2");
  EXPECT_EQ(c, L" 3");
  EXPECT_EQ(d, L" 4");
  TCEVersionInfo::SplitVersion(L"10.0.19041.1.extra", a, b, c, d);
  EXPECT_EQ(d, L"1.extra");
}

TEST(OSVersion, VersionResourceOfAFile) {
  wchar_t sys[MAX_PATH];
  GetSystemDirectoryW(sys, MAX_PATH);
  TCEVersionInfo k(std::wstring(sys) + L"\\kernel32.dll");
  EXPECT_FALSE(k.FileVersion.empty());
  EXPECT_FALSE(k.MajorVersion.empty());
  // A file without a version resource gives empty properties.
  qztest::TempDir dir;
  std::wstring plain = dir / L"no-version.txt";
  HANDLE h = CreateFileW(plain.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  TCEVersionInfo none(plain);
  EXPECT_EQ(none.FileVersion, L"");
  EXPECT_EQ(none.ProductName, L"");
  EXPECT_EQ(none.MajorVersion, L"");
  DeleteFileW(plain.c_str());
}

TEST(OSVolumes, RecycleBinPolicyPerVolume) {
  // A drive that does not exist: deleting there cannot go to a Recycle Bin.
  EXPECT_TRUE(IsVolumeNukeOnDelete(L"Q:\\nothing\\here.txt"));

  wchar_t vol[MAX_PATH] = {0};
  ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(L"C:\\", vol, MAX_PATH)) << "no volume name for C:";
  std::wstring v = vol;
  ASSERT_NE(v.find(L"\\\\?\\Volume{"), std::wstring::npos);
  std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket\\Volume\\" + v.substr(10);
  // C: deletes past the Recycle Bin for this process alone: a program beside it still recycles.
  qztest::PrivateUserKey user;
  ASSERT_TRUE(user.Active());
  HKEY k;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  DWORD one = 1;
  RegSetValueExW(k, L"NukeOnDelete", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  EXPECT_TRUE(IsVolumeNukeOnDelete(L"C:\\users\\x.txt"));
  // The answer is kept for the life of the process: a later change is not seen.
  DWORD zero = 0;
  RegSetValueExW(k, L"NukeOnDelete", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof(zero));
  EXPECT_TRUE(IsVolumeNukeOnDelete(L"C:\\windows"));
  RegCloseKey(k);
  RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());

  // Z: (the Unix root under Wine) has no NukeOnDelete value: recycled.
  if (GetDriveTypeW(L"Z:\\") != DRIVE_NO_ROOT_DIR) {
    wchar_t zv[MAX_PATH] = {0};
    if (GetVolumeNameForVolumeMountPointW(L"Z:\\", zv, MAX_PATH) && std::wstring(zv) != v) {
      EXPECT_FALSE(IsVolumeNukeOnDelete(L"Z:\\tmp\\a.txt"));
    }
  }
}

// Pumps synchronized calls until Done() holds (false when it never comes).
template <class F>
bool PumpUntil(F Done) {
  return qztest::WaitUntil(Done, [] { TThread::CheckSynchronize(50); });
}

TEST(RegistryMonitor, FiresOnTheMainThreadAndStopsAtOnce) {
  const std::wstring path = L"Software\\QuazelbrookTest\\Monitor" + std::to_wstring(GetCurrentProcessId());
  HKEY k;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  std::atomic<int> calls{0};
  std::atomic<bool> onMain{true};
  bool ended = false;
  auto* mon = new TRegistryMonitorThread(HKEY_CURRENT_USER, path, false);
  mon->Tag = 7;
  mon->OnChange = [&](TRegistryMonitorThread* t) {
    if (!TThread::IsMainThread() || t->Tag != 7) onMain = false;
    ++calls;
  };
  mon->OnTerminate = [&](TThread*) { ended = true; };
  mon->Start();
  // The thread arms its notification in its own time: a change made before that goes unseen,
  // so the key changes until a call comes.
  DWORD v = 0;
  EXPECT_TRUE(PumpUntil([&] {
    if (calls > 0) return true;
    ++v;
    RegSetValueExW(k, L"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
    return false;
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onMain);

  // Terminating while it waits ends it (OnTerminate runs) without another call.
  const int before = calls;
  mon->Terminate();
  EXPECT_TRUE(PumpUntil([&] { return ended; }));
  RegSetValueExW(k, L"Value2", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
  TThread::CheckSynchronize(0);
  EXPECT_EQ(calls, before);
  RegCloseKey(k);
  RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
}

TEST(RegistryMonitor, MissingKeyEndsQuietly) {
  std::atomic<int> calls{0};
  bool ended = false;
  auto* mon = new TRegistryMonitorThread(HKEY_CURRENT_USER, L"Software\\QuazelbrookTest\\DoesNotExist", true);
  mon->OnChange = [&](TRegistryMonitorThread*) { ++calls; };
  mon->OnTerminate = [&](TThread*) { ended = true; };
  mon->Start();
  EXPECT_TRUE(PumpUntil([&] { return ended; }));
  EXPECT_EQ(calls, 0);
}

}  // namespace
