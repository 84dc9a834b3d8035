// The folder watcher on a real folder: for each kind of change the test makes (created, written,
// attributes, renamed, deleted, a folder made) it posts its message and names exactly the
// entries concerned; changes it cannot name one by one (more than it keeps, or more than the
// system's buffer holds) are reported as unknown; taking the changes starts anew; a stopped or
// restarted watch says nothing of the old one.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "panel/frame/DirectoryWatch.h"
#include "tests/common/TempDir.h"

using qztest::TempDir;

namespace {

constexpr UINT kMsg = WM_APP + 77;

// A message-only window that counts the watcher's messages of the current generation.
struct Receiver {
  HWND Wnd = nullptr;
  TDirectoryWatch* Watch = nullptr;
  int Messages = 0;
  Receiver() {
    WNDCLASSW C{};
    C.lpfnWndProc = [](HWND W, UINT M, WPARAM A, LPARAM B) -> LRESULT {
      auto* Self = reinterpret_cast<Receiver*>(GetWindowLongPtrW(W, GWLP_USERDATA));
      if (M == kMsg && Self && Self->Watch && static_cast<unsigned>(A) == Self->Watch->Generation()) ++Self->Messages;
      return DefWindowProcW(W, M, A, B);
    };
    C.hInstance = GetModuleHandleW(nullptr);
    C.lpszClassName = L"QZWatchTestReceiver";
    RegisterClassW(&C);
    Wnd = CreateWindowExW(0, C.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, C.hInstance, nullptr);
    SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Receiver() { DestroyWindow(Wnd); }
};

// Pumps until Done or a generous bound; never a fixed wait.
bool PumpUntil(const std::function<bool()>& Done, int BoundMs = 20000) {
  const auto Start = std::chrono::steady_clock::now();
  for (;;) {
    MSG Msg;
    while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&Msg);
    if (Done()) return true;
    if (std::chrono::steady_clock::now() - Start > std::chrono::milliseconds(BoundMs)) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

void Write(const std::wstring& Path, size_t Size) {
  HANDLE H = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  std::string Data(Size, 'w');
  DWORD W = 0;
  WriteFile(H, Data.data(), static_cast<DWORD>(Data.size()), &W, nullptr);
  CloseHandle(H);
}

class DirectoryWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    Write(Dir / L"existing.txt", 10);
    Write(Dir / L"old name.txt", 10);
    Write(Dir / L"doomed.txt", 10);
    CreateDirectoryW((Dir / L"sub").c_str(), nullptr);
    Watch.NotifyWindow = R.Wnd;
    Watch.NotifyMessage = kMsg;
    R.Watch = &Watch;
  }
  void TearDown() override { Watch.SetActive(false); }
  TempDir Dir;
  Receiver R;
  TDirectoryWatch Watch;
};

TEST_F(DirectoryWatchTest, NamesTheEntriesOfEachChange) {
  Watch.SetDirectory(Dir.Folder());
  ASSERT_TRUE(Watch.SetActive(true));
  struct Case {
    const char* What;
    std::function<void()> Make;
    std::set<std::wstring> Names;
  } Cases[] = {
      {"created", [&] { Write(Dir / L"new file.txt", 3); }, {L"new file.txt"}},
      {"written", [&] { Write(Dir / L"existing.txt", 3000); }, {L"existing.txt"}},
      {"attributes",
       [&] { SetFileAttributesW((Dir / L"existing.txt").c_str(), FILE_ATTRIBUTE_READONLY); },
       {L"existing.txt"}},
      {"renamed",
       [&] { MoveFileW((Dir / L"old name.txt").c_str(), (Dir / L"New Name.txt").c_str()); },
       {L"old name.txt", L"New Name.txt"}},
      {"deleted", [&] { DeleteFileW((Dir / L"doomed.txt").c_str()); }, {L"doomed.txt"}},
      {"a folder made", [&] { CreateDirectoryW((Dir / L"made").c_str(), nullptr); }, {L"made"}},
      {"two at once",
       [&] {
         Write(Dir / L"one.txt", 1);
         Write(Dir / L"two.txt", 1);
       },
       {L"one.txt", L"two.txt"}},
  };
  // Names of earlier cases may still come late (the system can report one change in parts).
  std::set<std::wstring> Earlier;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Watch.TakeChanges();
    const int Before = R.Messages;
    C.Make();
    std::set<std::wstring> Seen;
    bool Known = true;
    // Taken as a refresh would, possibly in several parts, until every name expected came.
    ASSERT_TRUE(PumpUntil([&] {
      TDirectoryWatch::TChanges Ch = Watch.TakeChanges();
      Known = Known && Ch.Known;
      Seen.insert(Ch.Names.begin(), Ch.Names.end());
      return !Known || (std::includes(Seen.begin(), Seen.end(), C.Names.begin(), C.Names.end()) && R.Messages > Before);
    }));
    EXPECT_TRUE(Known);
    for (const std::wstring& N : Seen)
      EXPECT_TRUE(C.Names.count(N) || Earlier.count(N)) << std::string(N.begin(), N.end());
    Earlier.insert(C.Names.begin(), C.Names.end());
  }
  // Taken, nothing is left; a message that comes after its changes were taken finds none.
  EXPECT_TRUE(PumpUntil([&] {
    Watch.TakeChanges();
    return Watch.NothingPending();
  }));
  // A change inside a sub-folder is not this folder's entry: it names at most the sub-folder.
  Write(Dir / L"sub\\inner.txt", 1);
  Write(Dir / L"after.txt", 1);
  std::set<std::wstring> Seen;
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& N : Watch.TakeChanges().Names) Seen.insert(N);
    return Seen.count(L"after.txt") > 0;
  }));
  for (const std::wstring& N : Seen)
    EXPECT_TRUE(N == L"after.txt" || N == L"sub" || Earlier.count(N)) << std::string(N.begin(), N.end());
}

TEST_F(DirectoryWatchTest, ChangesItCannotNameAreUnknown) {
  struct Case {
    const char* What;
    DWORD Buffer;
    int Files;
  } Cases[] = {
      {"more names than it keeps", 64 * 1024, static_cast<int>(TDirectoryWatch::kMaxNames) + 40},
      {"more than the system's buffer holds", 64, 200},
  };
  int Round = 0;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Watch.SetActive(false);
    Watch.BufferSize = C.Buffer;
    Watch.SetDirectory(Dir.Folder());
    ASSERT_TRUE(Watch.SetActive(true));
    const int Before = R.Messages;
    for (int i = 0; i < C.Files; ++i) Write(Dir / (L"many " + std::to_wstring(Round) + L" " + std::to_wstring(i)), 1);
    ++Round;
    ASSERT_TRUE(PumpUntil([&] { return !Watch.PeekChanges().Known && R.Messages > Before; }));
    EXPECT_FALSE(Watch.TakeChanges().Known);
    // Taken, the next changes are named again (a buffer this small may overflow again).
    if (C.Buffer < 1024) continue;
    Write(Dir / L"existing.txt", 5);
    std::set<std::wstring> Seen;
    ASSERT_TRUE(PumpUntil([&] {
      TDirectoryWatch::TChanges Ch = Watch.TakeChanges();
      Seen.insert(Ch.Names.begin(), Ch.Names.end());
      return Seen.count(L"existing.txt") > 0;
    }));
  }
  // Forgetting makes the changes unknown; a restart of the watch begins with nothing pending.
  Watch.ForgetNames();
  EXPECT_FALSE(Watch.PeekChanges().Known);
  EXPECT_FALSE(Watch.NothingPending());
  Watch.SetActive(false);
  ASSERT_TRUE(Watch.SetActive(true));
  EXPECT_TRUE(Watch.NothingPending());
}

TEST_F(DirectoryWatchTest, AFolderThatCannotBeWatchedLeavesItInactive) {
  Watch.SetDirectory(Dir / L"missing");
  EXPECT_FALSE(Watch.SetActive(true));
  EXPECT_FALSE(Watch.Active());
}

}  // namespace
