// The copy engine under Wine on real files: copy, move (same volume and across Wine drives),
// recycle, delete and link of fixture trees, with a scripted answerer in place of the progress
// window, and the guarantees for the user's data, each with a fault injected: cancel in the middle
// of a large file, read errors, a vanished source, a full disk (a small tmpfs seen through Z:, or
// a fault in the write path), a destination locked by another handle, a killed process.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "FaultyOperations.h"
#include "fileops/engine/IFileOpProgress.h"
#include "fileops/engine/trdFileOperations.h"
#include "fileops/engine/uFileOpPaths.h"
#include "fileops/engine/uThreadWithDesktopAlert.h"
#include "foundation/lang/DKLang.h"
#include "platform/rtl/SysUtils.h"

namespace {

using qztest::ReadAll;
using qztest::TempDir;
using qztest::WriteAll;

// ---------------------------------------------------------------------------------------------
// The scripted answerer
// ---------------------------------------------------------------------------------------------

struct TQuestion {
  TBtnTypes Buttons;
  TDlgType Type;
  // Questions are matched and searched by this text only. Buttons and Type are stored so a test
  // can also check what kind of dialog the engine asked for.
  std::wstring Text;
};

// Answers questions by a rule: the first rule whose key occurs in the question's text answers
// it. A question no rule knows is answered Cancel, and the test sees it in Asked.
class TScriptedProgress : public IFileOpProgress {
 public:
  // One line of the script. Key is searched for as a substring of the question's text, so an empty
  // Key matches every question and works as a catch-all when it comes after the specific rules.
  struct TRule {
    std::wstring Key;
    TFileOpAnswer Answer;
    // A positive count goes down by one each time the rule answers. At 0 the rule is passed over,
    // so a later rule with the same key can answer the next such question.
    int Times = -1;  // -1: every time
  };
  // Rules are tried in the order they were added, and the first one that matches answers. Add
  // specific keys before a catch-all.
  std::vector<TRule> Rules;
  // Every question, in the order it was asked. This includes the ones no rule knew, which were
  // answered Cancel, so a test can tell an expected question from a stray one.
  std::vector<TQuestion> Asked;
  // The path of each call to ShowLockedFileDialog, so a test can count how often the engine
  // offered the locked-file dialog.
  std::vector<std::wstring> LockedDialogs;
  // When no predicate is set, IsFileLocked reports no lock, and the engine never takes the
  // locked-file road.
  std::function<bool(const std::wstring&)> Locked;
  TDlgMessModalResult LockedAnswer = dmmrIgnore;
  // By default the run deletes for good when the bin cannot take an item, and goes on when space
  // is low. The counters below record how often each was asked.
  bool NukeAnswer = true, LowSpaceAnswer = true;
  int NukeQuestions = 0, LowSpaceQuestions = 0;
  // Atomic, because the worker thread sets it through SetCancel (as the BeforeRead hooks do) while
  // the main thread and the tests read it.
  std::atomic<bool> Cancel{false};
  // Flags the engine's callbacks set, so a test can check afterwards that elevation was asked for,
  // that the thread ran and ended, and that the terminating action ran.
  bool Elevated = false, Running = false, Ended = false, TerminatingActionRun = false;
  bool ShowAlert = true;
  int Pushes = 0;
  // A copy of the latest progress push. After the run it holds the final counters, which the tests
  // compare, for example VolDone against VolTotal.
  TFileOpProgressInfo Last;
  std::vector<TDesktopAlertRequest> Alerts;
  // Stored by SetLastActionToExecute, and run only when the engine calls ExecuteTerminatingAction.
  std::function<void()> Action;

  // Adds a rule at the end of the script. Rename is returned with the answer and is only
  // meaningful with dmmrRename. Times -1 answers without limit.
  void Answer(const std::wstring& Key, TDlgMessModalResult R, const std::wstring& Rename = {}, int Times = -1) {
    Rules.push_back({Key, {R, Rename}, Times});
  }
  // A substring search over every question asked so far, whatever it was answered.
  bool AskedAbout(const std::wstring& Key) const {
    for (const TQuestion& q : Asked)
      if (q.Text.find(Key) != std::wstring::npos) return true;
    return false;
  }

  bool Cancelled() const override { return Cancel.load(); }
  void SetCancel() override { Cancel = true; }
  void WaitWhilePaused() override {}
  bool IsFileLocked(const std::wstring& Path) override { return Locked && Locked(Path); }
  // Replaces the thread's end handler. The new handler marks the run as ended and builds the end
  // notice from this object's Cancel, ShowAlert and Elevated flags. It shows the notice only when
  // BuildEndOfRunAlert returns true, and the fixture's alert procedure then records it in
  // FileOpsCopy::Alerts.
  void SetCurrentThread(TThreadWithDesktopAlert* Thread) override {
    Thread->FOnThreadEnds = [this](TThreadWithDesktopAlert* Sender) {
      Ended = true;
      TDesktopAlertRequest r;
      // The application name passed here is the header prefix the tests check as "<name> -
      // <notice>".
      if (BuildEndOfRunAlert(*Sender, Cancel, ShowAlert, Elevated, L"Quazelbrook", r))
        TThreadWithDesktopAlert::ShowDesktopAlert(r);
    };
  }
  void SetThreadRunning(bool R) override { Running = R; }
  void SetAskedForElevation() override { Elevated = true; }
  bool AskedForElevation() const override { return Elevated; }
  void SetTaskbarState(TFileOpTaskbarState) override {}
  void SetLastActionToExecute(std::function<void()> A) override { Action = std::move(A); }
  // The flag is set even when no action was stored, so a test can tell that the engine called this
  // at all.
  void ExecuteTerminatingAction() override {
    TerminatingActionRun = true;
    if (Action) Action();
  }
  // Counts every push and keeps only the latest. The tests read the totals from Last once the run
  // is over.
  void UpdateProgressDisplay(const TFileOpProgressInfo& Info) override {
    ++Pushes;
    Last = Info;
  }
  // The check below holds the engine to its rule that dialogs run on the main thread. TRun::Go's
  // wait runs those synchronized calls. Example: with rules {"already exists", Yes, 1} and {"",
  // OK}, the first "already exists" question gets Yes, the second gets OK, and so does any error
  // text.
  TFileOpAnswer DisplayMessage(TBtnTypes Buttons, TDlgType MsgType, const std::wstring& Text, const std::wstring&,
                               const std::wstring&) override {
    EXPECT_EQ(GetCurrentThreadId(), TThread::MainThreadID()) << "questions run on the main thread";
    Asked.push_back({Buttons, MsgType, Text});
    for (TRule& r : Rules) {
      // A rule whose count is used up, or whose key is absent from the text, is skipped without
      // being counted.
      if (r.Times == 0 || Text.find(r.Key) == std::wstring::npos) continue;
      if (r.Times > 0) --r.Times;
      return r.Answer;
    }
    // With no matching rule, the answer is Cancel with no new name, which normally ends the run. A
    // script that misses a question therefore shows up as a cancelled run, as well as in Asked.
    return {dmmrCancel, {}};
  }
  // Returns the scripted answer (Ignore by default) and records the path, so a test can count the
  // dialogs.
  TDlgMessModalResult ShowLockedFileDialog(const std::wstring& Path) override {
    LockedDialogs.push_back(Path);
    return LockedAnswer;
  }
  bool ConfirmNukeOnDelete(const std::wstring&) override {
    ++NukeQuestions;
    return NukeAnswer;
  }
  bool ContinueDespiteLowDiskSpace() override {
    ++LowSpaceQuestions;
    return LowSpaceAnswer;
  }
  // No owner window, since no real dialog is ever shown in these tests.
  void* WindowHandle() const override { return nullptr; }
};

using qztest::TFaultyOperations;

// One engine run as a test sets it up. P is shared, so the scripted answers and records can still
// be read after the thread object is gone.
struct TRun {
  std::shared_ptr<TScriptedProgress> P = std::make_shared<TScriptedProgress>();
  // Valid only before Go. The tests set the kind, paths and fault hooks through it. Go clears it
  // once the thread has started, so nothing in TRun touches the thread object afterwards.
  TFaultyOperations* T = nullptr;
  // Filled only when the engine hands the run over to the elevated worker. It records the file
  // list with each item's status at that moment.
  std::vector<TOperationItem> HandedOver;  // the list given to the elevated worker

  TRun(TOperationKind Kind, std::vector<std::wstring> Paths, std::wstring Dest) {
    T = new TFaultyOperations(P);
    T->OperationKind = Kind;
    T->ListPaths = std::move(Paths);
    T->DestPath = std::move(Dest);
    // Stands in for starting the elevated worker process. It copies the thread's list and returns
    // true, so the engine treats the rest of the run as handed over. It captures this, so the TRun
    // must stay where it is until the run ends.
    T->LaunchElevatedWorker = [this](TtrdFileOperations& Th) {
      HandedOver = Th.FileList();
      return true;
    };
  }
  // Starts the thread and waits (running its synchronized calls) until it has gone.
  void Go() {
    // Taken before Start, so the signal can still be waited on after the thread has ended and
    // gone.
    auto done = T->DoneSignal();
    T->Start();
    T = nullptr;
    // Two minutes at most. A run that never ends fails the test here instead of hanging it.
    ASSERT_TRUE(done->WaitFor(120000)) << "the run did not end";
  }
};

// ---------------------------------------------------------------------------------------------
// Fixture helpers
// ---------------------------------------------------------------------------------------------

FILETIME Time(int Year, int Month, int Day) {
  // Zeroed first, so minutes, seconds and milliseconds are 0. Time(2019, 3, 4) is 10:00 on that
  // day, converted as UTC into the FILETIME the tests compare with WriteTime.
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(Year);
  st.wMonth = static_cast<WORD>(Month);
  st.wDay = static_cast<WORD>(Day);
  st.wHour = 10;
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  return ft;
}

std::wstring Long(const std::wstring& P) { return ToLongPath(P); }

// The end notice's outcome line, and the line that counts a run's items after it.
std::wstring FirstLine(const std::wstring& Text) { return Text.substr(0, Text.find(L"\r\n")); }
// The counts line as the end notice appends it after the outcome line. CountsLine(2, 1, 0) gives
// "\r\n2 done, 1 skipped, 0 failed".
std::wstring CountsLine(int Done, int Skipped, int Failed) {
  return L"\r\n" + GetLangConstantFmt(L"QZOpsEndCounts", {Done, Skipped, Failed});
}

// The result is ignored, because Src() and Dst() call this again for folders that already exist.
void MakeDir(const std::wstring& P) { CreateDirectoryW(Long(P).c_str(), nullptr); }

// CREATE_ALWAYS truncates a file that is already there, so tests call this again to put the
// destination back before each case. Creation time is fixed to 2018-01-02, and the write time
// defaults to the date ExpectCopiedTo checks.
void MakeFile(const std::wstring& P, const std::string& Bytes, DWORD Attr = 0, FILETIME Write = Time(2019, 3, 4)) {
  HANDLE h = CreateFileW(Long(P).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << UTF8Encode(P);
  DWORD n = 0;
  // An empty Bytes leaves a zero-byte file, as TTree's zero.bin needs.
  if (!Bytes.empty()) WriteFile(h, Bytes.data(), static_cast<DWORD>(Bytes.size()), &n, nullptr);
  FILETIME created = Time(2018, 1, 2);
  SetFileTime(h, &created, nullptr, &Write);
  CloseHandle(h);
  // Attributes are set after the handle is closed. An attribute of 0 keeps the file as created.
  if (Attr) SetFileAttributesW(Long(P).c_str(), Attr);
}

// Tests compare a file that is not there with "<missing>", as the renamed.bin check in
// ExistingFileIsReplacedOnlyByACompleteCopyTheUserChose does.
std::string Content(const std::wstring& P) { return ReadAll(Long(P)); }
bool Exists(const std::wstring& P) { return GetFileAttributesW(Long(P).c_str()) != INVALID_FILE_ATTRIBUTES; }
DWORD Attr(const std::wstring& P) { return GetFileAttributesW(Long(P).c_str()); }
// Joins the two 32-bit halves into one count of 100-ns ticks. The struct is zeroed, so a path that
// cannot be queried gives 0, which never equals a Time() value.
std::uint64_t WriteTime(const std::wstring& P) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  GetFileAttributesExW(Long(P).c_str(), GetFileExInfoStandard, &d);
  return (static_cast<std::uint64_t>(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
}
// The same joining as WriteTime, so a fixed date from Time() can be compared with a file's time.
std::uint64_t Ticks(FILETIME F) { return (static_cast<std::uint64_t>(F.dwHighDateTime) << 32) | F.dwLowDateTime; }

// Byte i is Seed + (i*131) % 251, wrapped into a char. With Seed 'a' (97), byte 1 is 97 + 131 and
// byte 2 is 97 + 11. Each seed gives different content, so a file copied to the wrong name, or cut
// short, fails the comparison.
std::string Pattern(size_t N, char Seed) {
  std::string s(N, '\0');
  for (size_t i = 0; i < N; ++i) s[i] = static_cast<char>(Seed + (i * 131) % 251);
  return s;
}

// Names of the engine's temporary files left anywhere below Dir.
std::vector<std::wstring> Leftovers(const std::wstring& Dir) {
  // Walks the whole tree below Dir and returns the full path of each file whose name starts with
  // "~qz". It finds the engine's temporary files at any depth.
  std::vector<std::wstring> r;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(Long(IncludeTrailingPathDelimiter(Dir) + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return r;
  do {
    std::wstring n = fd.cFileName;
    // Skips the two entries every listing has, which would otherwise make the walk recurse without
    // end.
    if (n == L"." || n == L"..") continue;
    std::wstring full = IncludeTrailingPathDelimiter(Dir) + n;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      for (auto& x : Leftovers(full)) r.push_back(x);
    } else if (n.rfind(L"~qz", 0) == 0) {
      r.push_back(full);
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return r;
}

// The same folder seen through drive Z: (Wine maps "/" there): another drive letter, so the
// engine moves across drives by copying and deleting.
std::wstring ThroughDriveZ(const std::wstring& WinPath) {
  using Fn = char*(CDECL*)(LPCWSTR);
  // Looked up at run time, because this Wine export is not part of Windows. Where it is absent,
  // the result is empty and the tests that need it stop on their ASSERT.
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return std::wstring();
  // The returned buffer comes from the process heap, which is why it is released with HeapFree
  // below.
  char* unix = fn(WinPath.c_str());
  if (!unix) return std::wstring();
  // Z: plus the Unix path with slashes turned into backslashes. A Unix path /pfx/t/dst/ becomes
  // Z:\pfx\t\dst\, the same folder under another drive letter.
  std::wstring r = L"Z:";
  for (const char* c = unix; *c; ++c) r += (*c == '/') ? L'\\' : static_cast<wchar_t>(*c);
  HeapFree(GetProcessHeap(), 0, unix);
  return r;
}

// Used by the fixture to check that a run resolves relative paths without changing the process's
// current folder.
std::wstring CurrentFolder() {
  wchar_t b[MAX_PATH * 4];
  GetCurrentDirectoryW(MAX_PATH * 4, b);
  return b;
}

// A tree with what a copy must keep: nested folders, a zero-byte file, read-only and hidden
// files, fixed times, and a path of more than 260 characters.
struct TTree {
  std::wstring Root;
  std::wstring LongFile;  // relative to Root's parent
  // The constructor builds everything at once. Root is Parent + Name, so Parent must end with a
  // backslash, as Src() gives it.
  explicit TTree(const std::wstring& Parent, const std::wstring& Name = L"tree") : Root(Parent + Name) {
    MakeDir(Root);
    MakeDir(Root + L"\\sub");
    MakeDir(Root + L"\\sub\\deeper");
    MakeDir(Root + L"\\empty");
    MakeFile(Root + L"\\a.txt", "alpha");
    MakeFile(Root + L"\\zero.bin", "");
    MakeFile(Root + L"\\sub\\ro.txt", "read only", FILE_ATTRIBUTE_READONLY);
    MakeFile(Root + L"\\sub\\hidden.txt", "hidden", FILE_ATTRIBUTE_HIDDEN);
    MakeFile(Root + L"\\sub\\deeper\\big.bin", Pattern(3 * 1024 * 1024 + 17, 'b'));
    std::wstring p = Root;
    // Starts with the tree's own name, so LongFile is relative to Root's parent and can be joined
    // to any destination parent.
    std::wstring rel = Name;
    // Five levels named by 60 copies of 'k' to 'o'. With their backslashes that is 305 characters
    // for the folders alone, beyond the 260-character limit and beyond the 300 that ExpectCopiedTo
    // demands.
    for (int i = 0; i < 5; ++i) {
      const std::wstring part = L"\\" + std::wstring(60, static_cast<wchar_t>(L'k' + i));
      p += part;
      rel += part;
      MakeDir(p);
    }
    MakeFile(p + L"\\long.txt", "far away");
    LongFile = rel + L"\\long.txt";
  }
  // Everything a copy at Dest (the copy of Root's parent) must show.
  void ExpectCopiedTo(const std::wstring& DestParent, const std::wstring& Name = L"tree") const {
    // Checks content, the read-only and hidden attributes, the empty folder, the long path and the
    // write times of the copy. It also checks that no temporary file is left below it.
    const std::wstring d = DestParent + Name;
    EXPECT_EQ(Content(d + L"\\a.txt"), "alpha");
    EXPECT_TRUE(Exists(d + L"\\zero.bin"));
    EXPECT_EQ(Content(d + L"\\zero.bin"), "");
    EXPECT_EQ(Content(d + L"\\sub\\ro.txt"), "read only");
    EXPECT_TRUE(Attr(d + L"\\sub\\ro.txt") & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(Attr(d + L"\\sub\\hidden.txt") & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(Content(d + L"\\sub\\deeper\\big.bin"), Pattern(3 * 1024 * 1024 + 17, 'b'));
    EXPECT_TRUE(Attr(d + L"\\empty") & FILE_ATTRIBUTE_DIRECTORY);
    // LongFile already starts with the tree's name, so it is joined to the parent, not to d.
    EXPECT_EQ(Content(DestParent + LongFile), "far away");
    EXPECT_GE((DestParent + LongFile).size(), 300u);
    // These write times must equal MakeFile's default date, so a copy that takes the time of
    // copying fails here.
    for (const wchar_t* f : {L"\\a.txt", L"\\zero.bin", L"\\sub\\ro.txt", L"\\sub\\deeper\\big.bin"})
      EXPECT_EQ(WriteTime(d + f), Ticks(Time(2019, 3, 4))) << UTF8Encode(f);
    EXPECT_TRUE(Leftovers(d).empty());
  }
};

class FileOpsCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved so TearDown can check that the run left the process's current folder as it was.
    FCwd = CurrentFolder();
    // Captures the end notices instead of showing them. TearDown removes the procedure, because it
    // captures this and must not outlive the fixture.
    TThreadWithDesktopAlert::SetDesktopAlertProc([this](const TDesktopAlertRequest& R) { Alerts.push_back(R); });
  }
  void TearDown() override {
    TThreadWithDesktopAlert::SetDesktopAlertProc(nullptr);
    EXPECT_EQ(CurrentFolder(), FCwd) << "the process's current folder changed";
  }
  TempDir Tmp;
  std::vector<TDesktopAlertRequest> Alerts;
  std::wstring FCwd;
  // Makes the folder if needed and returns it with a trailing backslash, so names can be appended
  // directly.
  std::wstring Src() {
    MakeDir(Tmp / L"src");
    return Tmp / L"src\\";
  }
  std::wstring Dst() {
    MakeDir(Tmp / L"dst");
    return Tmp / L"dst\\";
  }
};

// ---------------------------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------------------------

TEST(FileOpsPaths, FormsAndResolution) {
  // Each case gives a path, the folder to resolve it against, and the expected absolute result. An
  // empty result means the path cannot be resolved.
  struct Case {
    const wchar_t* Path;
    const wchar_t* Folder;
    const wchar_t* Resolved;
  } cases[] = {
      {L"C:\\a\\b", L"", L"C:\\a\\b"},
      {L"c:/a/./b/../c", L"", L"C:\\a\\c"},
      {L"sub", L"C:\\data", L"C:\\data\\sub"},
      {L"..\\x", L"C:\\data\\in", L"C:\\data\\x"},
      {L"..\\..\\..\\x", L"C:\\data", L"C:\\x"},
      {L"\\top", L"D:\\data", L"D:\\top"},
      {L"sub", L"", L""},            // relative with nothing to resolve against
      {L"C:rel", L"C:\\data", L""},  // a drive's own current folder is never used
      {L"\\\\srv\\share\\a\\..\\b", L"", L"\\\\srv\\share\\b"},
      {L"\\\\?\\C:\\a\\b", L"", L"C:\\a\\b"},
      {L"C:\\a\\\\b\\", L"", L"C:\\a\\b"},
  };
  // A failing case reports both the path and the folder, so a table row can be told from the
  // others.
  for (const Case& c : cases)
    EXPECT_EQ(ResolveAgainstFolder(c.Path, c.Folder), c.Resolved)
        << UTF8Encode(c.Path) << " in " << UTF8Encode(c.Folder);

  EXPECT_EQ(ToLongPath(L"C:\\a"), L"\\\\?\\C:\\a");
  EXPECT_EQ(ToLongPath(L"\\\\srv\\s\\a"), L"\\\\?\\UNC\\srv\\s\\a");
  EXPECT_EQ(FromLongPath(ToLongPath(L"\\\\srv\\s\\a")), L"\\\\srv\\s\\a");
  EXPECT_TRUE(SameFilePath(L"C:\\Data\\", L"\\\\?\\c:\\data"));
  EXPECT_TRUE(IsPathInsideFolder(L"C:\\data\\sub\\x", L"c:\\DATA"));
  // A folder is not inside itself. The match is on whole path components, so C:\database is not
  // inside C:\data.
  EXPECT_FALSE(IsPathInsideFolder(L"C:\\data", L"C:\\data"));
  EXPECT_FALSE(IsPathInsideFolder(L"C:\\database", L"C:\\data"));
}

// ---------------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------------

TEST_F(FileOpsCopy, CopyKeepsTreeAttributesTimesAndLongPaths) {
  TTree tree(Src());
  // The folders' own dates, set after their content was made.
  const wchar_t* const folders[] = {L"\\sub\\deeper", L"\\sub", L"\\empty", L""};
  // Opening a folder handle needs FILE_FLAG_BACKUP_SEMANTICS. Only the write time is set, and
  // creation and access times are left alone.
  for (const wchar_t* f : folders) {
    HANDLE h = CreateFileW(Long(tree.Root + f).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME when = Time(2016, 5, 6);
    SetFileTime(h, nullptr, nullptr, &when);
    CloseHandle(h);
  }
  TRun run(okCopy, {tree.Root}, Dst());
  run.Go();
  tree.ExpectCopiedTo(Tmp / L"dst\\");
  for (const wchar_t* f : folders)
    EXPECT_EQ(WriteTime(Tmp / L"dst\\tree" + f), Ticks(Time(2016, 5, 6))) << "folder" << UTF8Encode(f);
  EXPECT_TRUE(run.P->Asked.empty());
  EXPECT_FALSE(run.P->Cancel);
  EXPECT_TRUE(Exists(tree.Root + L"\\a.txt")) << "a copy leaves its source";
  // The last push counts everything.
  EXPECT_EQ(run.P->Last.VolDone, run.P->Last.VolTotal);
  // The sum of every file's size in the tree: "alpha" 5, "read only" 9, "hidden" 6, big.bin 3 MiB
  // + 17, and "far away" 8. zero.bin adds 0.
  EXPECT_EQ(run.P->Last.VolTotal, 5 + 9 + 6 + 3 * 1024 * 1024 + 17 + 8);
  ASSERT_EQ(Alerts.size(), 1u);
  EXPECT_EQ(Alerts[0].Header, L"Quazelbrook - " + GetLangConstant(L"QZOpsEndCopy"));
  EXPECT_EQ(FirstLine(Alerts[0].Message), GetLangConstant(L"QZOpsEndSuccess"));
  EXPECT_NE(Alerts[0].Message.find(L" done, 0 skipped, 0 failed"), std::wstring::npos) << UTF8Encode(Alerts[0].Message);
  // The icon is compared as the integer value of the stock icon's resource identifier.
  // IDI_ASTERISK marks a successful run.
  EXPECT_EQ(Alerts[0].Icon, static_cast<int>(reinterpret_cast<uintptr_t>(IDI_ASTERISK)));
}

TEST_F(FileOpsCopy, RelativeDestinationResolvesAgainstCurDirNotTheProcessFolder) {
  MakeFile(Src() + L"f.txt", "data");
  MakeDir(Tmp / L"base");
  // Both the source and the destination are relative. Against Tmp\base, ..\src\f.txt is
  // Tmp\src\f.txt, and ..\base\out is Tmp\base\out, which does not exist yet, hence the "create
  // it" question.
  TRun run(okCopy, {L"..\\src\\f.txt"}, L"..\\base\\out");
  run.T->SetCurDir(Tmp / L"base");
  run.T->SetCurDir(Tmp / L"does-not-exist");  // ignored: CurDir stays
  // Without this answer, the question about the missing destination would be answered Cancel, and
  // nothing would be copied.
  run.P->Answer(L"create it", dmmrOK);
  run.Go();
  EXPECT_EQ(Content(Tmp / L"base\\out\\f.txt"), "data");
}

TEST_F(FileOpsCopy, DestinationChecks) {
  MakeFile(Src() + L"f.txt", "data");
  struct Case {
    const wchar_t* Dest;
    TDlgMessModalResult CreateAnswer;
    const wchar_t* Expected;  // constant of the message, or null
    bool Copied;
  } cases[] = {
      {L"  ", dmmrNone, L"QZErrDestPathNotSet", false},
      {L"::{645FF040-5081-101B-9F08-00AA002F954E}", dmmrNone, L"QZErrDestPathVirtual", false},
      {L"missing\\deep", dmmrCancel, nullptr, false},
      {L"missing2\\deep", dmmrOK, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Dest));
    // Destinations that start with 'm' are made absolute under Tmp. The blank and virtual ones go
    // to the engine as written.
    TRun run(okCopy, {Tmp / L"src\\f.txt"}, c.Dest[0] == L'm' ? Tmp / c.Dest : std::wstring(c.Dest));
    run.P->Answer(L"create it", c.CreateAnswer);
    // The catch-all comes after the "create it" rule, so it answers only the other questions, such
    // as the error messages these cases expect.
    run.P->Answer(L"", dmmrOK);
    run.Go();
    if (c.Expected) {
      ASSERT_EQ(run.P->Asked.size(), 1u);
      EXPECT_EQ(run.P->Asked[0].Text, GetLangConstant(c.Expected));
    }
    // For the blank and virtual cases, this path under Tmp never exists, which matches their
    // Copied of false.
    EXPECT_EQ(Exists(Tmp / (std::wstring(c.Dest) + L"\\f.txt")), c.Copied);
    // Every case that copies nothing must end cancelled, whether by the user's answer or by a
    // refused destination.
    EXPECT_EQ(run.P->Cancel.load(), !c.Copied);
    // A run that failed before any item ends with the error notice.
    ASSERT_FALSE(Alerts.empty());
    EXPECT_EQ(FirstLine(Alerts.back().Message), GetLangConstant(c.Copied ? L"QZOpsEndSuccess" : L"QZOpsEndError"));
  }
}

TEST_F(FileOpsCopy, ExistingDestinationAnswers) {
  const std::wstring s = Src(), d = Dst();
  MakeFile(s + L"one.txt", "new one");
  MakeFile(s + L"two.txt", "new two");
  MakeFile(s + L"three.txt", "new three");
  MakeFile(d + L"one.txt", "old one", FILE_ATTRIBUTE_READONLY);
  MakeFile(d + L"two.txt", "old two");
  MakeFile(d + L"three.txt", "old three");
  TRun run(okCopy, {s + L"one.txt", s + L"two.txt", s + L"three.txt"}, d);
  // Rules are keyed on the file name, which occurs in each question's text, so each file gets its
  // own answer.
  run.P->Answer(L"one.txt", dmmrYes);  // overwrite the read-only file
  // The new name is a full path in a subfolder that does not exist yet. The copy must still land
  // there, and the old two.txt must stay.
  run.P->Answer(L"two.txt", dmmrRename, d + L"renamed\\two (2).txt");
  // NoToAll skips three.txt and would skip any later conflict too, so the old file stays.
  run.P->Answer(L"three.txt", dmmrNoToAll);
  run.Go();
  EXPECT_EQ(Content(d + L"one.txt"), "new one");
  // The replaced file is checked for the archive attribute after the overwrite of the read-only
  // file.
  EXPECT_TRUE(Attr(d + L"one.txt") & FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(Content(d + L"two.txt"), "old two");
  EXPECT_EQ(Content(d + L"renamed\\two (2).txt"), "new two");
  EXPECT_EQ(Content(d + L"three.txt"), "old three");
  EXPECT_TRUE(Leftovers(d).empty());
}

// The rule for a file already at the destination, for every answer to the question about it and
// for a sound and a damaged source (its reading fails half-way): it stays exactly as it was
// unless a complete copy replaces it by the user's answer; a renamed copy goes to the new name
// only; the end notice counts what failed.
TEST_F(FileOpsCopy, ExistingFileIsReplacedOnlyByACompleteCopyTheUserChose) {
  const std::wstring s = Src(), d = Dst();
  const std::string data = Pattern(3 * 1024 * 1024 + 5, 'e');
  MakeFile(s + L"f.bin", data);
  struct Case {
    const char* Name;
    TDlgMessModalResult Answer;
    bool Damaged, Replaced, Renamed;
  } cases[] = {
      {"sound, overwrite", dmmrYes, false, true, false},   {"sound, rename", dmmrRename, false, false, true},
      {"sound, skip", dmmrNo, false, false, false},        {"sound, cancel", dmmrCancel, false, false, false},
      {"damaged, overwrite", dmmrYes, true, false, false}, {"damaged, rename", dmmrRename, true, false, false},
      {"damaged, skip", dmmrNo, true, false, false},       {"damaged, cancel", dmmrCancel, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeFile(d + L"f.bin", "the user's own");
    DeleteFileW(Long(d + L"renamed.bin").c_str());
    Alerts.clear();
    TRun run(okCopy, {s + L"f.bin"}, d);
    // Every case carries the new name, but only dmmrRename makes the engine use it.
    run.P->Answer(L"already exists", c.Answer, d + L"renamed.bin");
    run.P->Answer(L"Cannot read", dmmrYes);  // go on past the damaged file
    // The read the hook sees with count 5 fails. This stands for a source that cannot be read part
    // of the way through.
    if (c.Damaged) run.T->BeforeRead = [](int Reads, HANDLE) { return Reads != 5; };
    run.Go();
    EXPECT_EQ(Content(d + L"f.bin"), c.Replaced ? data : "the user's own");
    EXPECT_EQ(Content(d + L"renamed.bin"), c.Renamed ? data : "<missing>");
    // Only Yes and Rename start writing, so only then is the damaged read met and asked about.
    const bool wrote = c.Answer == dmmrYes || c.Answer == dmmrRename;
    EXPECT_EQ(run.P->AskedAbout(L"Cannot read"), c.Damaged && wrote);
    EXPECT_TRUE(Leftovers(d).empty());
    ASSERT_EQ(Alerts.size(), 1u);
    // The notice counts the file as done, passed over by the user's No, or failed.
    const bool failed = c.Damaged && wrote;
    std::wstring notice = GetLangConstant(c.Answer == dmmrCancel || failed ? L"QZOpsEndError" : L"QZOpsEndSuccess");
    notice += CountsLine(c.Replaced || c.Renamed ? 1 : 0, c.Answer == dmmrNo ? 1 : 0, failed ? 1 : 0);
    EXPECT_EQ(Alerts[0].Message, notice);
  }
}

TEST_F(FileOpsCopy, FolderNameCollisionRenameCarriesLaterItems) {
  TTree tree(Src());
  const std::wstring d = Dst();
  MakeFile(d + L"tree", "a file with the folder's name");
  TRun run(okCopy, {tree.Root}, d);
  // A bare new name is taken inside the destination, and every item below the folder follows it
  // into tree-2.
  run.P->Answer(L"A file with the same name", dmmrRename, L"tree-2");
  run.Go();
  EXPECT_EQ(Content(d + L"tree"), "a file with the folder's name");
  EXPECT_EQ(Content(d + L"tree-2\\sub\\ro.txt"), "read only");
  EXPECT_EQ(Content(d + L"tree-2\\sub\\deeper\\big.bin").size(), 3u * 1024 * 1024 + 17);
}

TEST_F(FileOpsCopy, MoveOnOneDriveIsOneRename) {
  TTree tree(Src());
  BY_HANDLE_FILE_INFORMATION before{};
  // Opened with no access rights, only to read the file's index. The same index after the move
  // shows the file was renamed, not written anew.
  HANDLE h = CreateFileW(Long(tree.Root + L"\\a.txt").c_str(), 0, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  GetFileInformationByHandle(h, &before);
  CloseHandle(h);
  TRun run(okMove, {tree.Root}, Dst());
  run.Go();
  EXPECT_FALSE(Exists(tree.Root));
  tree.ExpectCopiedTo(Tmp / L"dst\\");
  BY_HANDLE_FILE_INFORMATION after{};
  h = CreateFileW(Long(Tmp / L"dst\\tree\\a.txt").c_str(), 0, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  GetFileInformationByHandle(h, &after);
  CloseHandle(h);
  EXPECT_EQ(before.nFileIndexLow, after.nFileIndexLow) << "renamed, not copied";
  // The whole tree counts as one item, because it moves as one rename.
  EXPECT_EQ(run.P->Last.NbTotFiles, 1);
}

TEST_F(FileOpsCopy, MoveAcrossDrivesCopiesThenDeletes) {
  TTree tree(Src());
  const std::wstring z = ThroughDriveZ(Dst());
  ASSERT_FALSE(z.empty());
  // Z: reaches the same Tmp\dst folder under another drive letter. The result is therefore checked
  // under Tmp\dst, while the engine has to copy and delete.
  TRun run(okMove, {tree.Root}, z);
  // Deleting the moved read-only and hidden sources asks about them. Without these answers the
  // catch-all Cancel would stop the move.
  run.P->Answer(L"read only", dmmrYesToAll);
  run.P->Answer(L"hidden", dmmrYesToAll);
  run.Go();
  EXPECT_FALSE(Exists(tree.Root)) << "the emptied source folders go last";
  tree.ExpectCopiedTo(Tmp / L"dst\\");
}

TEST_F(FileOpsCopy, RecycleAndDelete) {
  const std::wstring s = Src();
  MakeFile(s + L"bin.txt", "to the bin");
  TTree tree(s, L"gone");
  {
    TRun run(okRecycle, {s + L"bin.txt"}, L"");
    run.Go();
    EXPECT_FALSE(Exists(s + L"bin.txt"));
    EXPECT_TRUE(run.P->Asked.empty());
  }
  {
    TRun run(okKill, {tree.Root}, L"");
    // A whole folder deleted for good asks once whether to go on although it is not empty. The
    // read-only and hidden files each ask too.
    run.P->Answer(L"is not empty", dmmrYes);
    run.P->Answer(L"read only", dmmrYes);
    run.P->Answer(L"hidden", dmmrYes);
    run.Go();
    EXPECT_FALSE(Exists(tree.Root));
    EXPECT_TRUE(run.P->AskedAbout(L"is not empty"));
    EXPECT_EQ(Alerts.back().Header, L"Quazelbrook - " + GetLangConstant(L"QZOpsEndKill"));
  }
}

TEST_F(FileOpsCopy, DeleteKeepsWhatTheUserRefuses) {
  TTree tree(Src(), L"keep");
  TRun run(okKill, {tree.Root}, L"");
  run.P->Answer(L"is not empty", dmmrYes);
  run.P->Answer(L"read only", dmmrNoToAll);
  run.P->Answer(L"hidden", dmmrNo);
  // ro.txt and hidden.txt remain, so their folders cannot be removed. Ignore goes on with the
  // rest.
  run.P->Answer(L"Cannot delete the folder", dmmrIgnore);
  run.Go();
  EXPECT_EQ(Content(tree.Root + L"\\sub\\ro.txt"), "read only");
  EXPECT_TRUE(Attr(tree.Root + L"\\sub\\ro.txt") & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Content(tree.Root + L"\\sub\\hidden.txt"), "hidden");
  EXPECT_FALSE(Exists(tree.Root + L"\\a.txt"));
  EXPECT_FALSE(Exists(tree.Root + L"\\empty"));
}

TEST_F(FileOpsCopy, ShortcutsAndEmptyShortcutRun) {
  const std::wstring s = Src(), d = Dst();
  MakeFile(s + L"target.txt", "pointed at");
  PIDLIST_ABSOLUTE pidl = nullptr;
  // The shortcut run takes PIDLs, not paths. The shortcut is named after the target with ".lnk"
  // appended.
  ASSERT_EQ(SHParseDisplayName((s + L"target.txt").c_str(), nullptr, &pidl, 0, nullptr), S_OK);
  {
    TRun run(okCreateShortcut, {}, d);
    run.T->ListPIDLsForShortCut.List.push_back(pidl);
    run.Go();
  }
  EXPECT_TRUE(Exists(d + L"target.txt.lnk"));
  // A shortcut run with nothing to link must end without being treated as cancelled.
  TRun empty(okCreateShortcut, {}, d);
  empty.Go();
  EXPECT_FALSE(empty.P->Cancel);
}

TEST_F(FileOpsCopy, PairsGoEachToTheirOwnDestination) {
  const std::wstring s = Src(), d = Dst();
  MakeFile(s + L"a.txt", "A");
  MakeFile(s + L"b.txt", "B");
  MakeFile(s + L"c.txt", "C");
  {
    // With SrcAndDstPopulatedByCaller, ListPaths alternates source and destination. Each file goes
    // to its own full path, and the folder x is made for the first.
    TRun run(okMove, {s + L"a.txt", d + L"x\\first.txt", s + L"b.txt", d + L"second.txt"}, d);
    run.T->SrcAndDstPopulatedByCaller = true;
    run.Go();
  }
  EXPECT_EQ(Content(d + L"x\\first.txt"), "A");
  EXPECT_EQ(Content(d + L"second.txt"), "B");
  EXPECT_FALSE(Exists(s + L"a.txt"));
  // A deletion takes the same pairs, with an empty destination.
  TRun del(okKill, {s + L"c.txt", L""}, L"");
  del.T->SrcAndDstPopulatedByCaller = true;
  del.Go();
  EXPECT_FALSE(Exists(s + L"c.txt"));
}

TEST_F(FileOpsCopy, RecycleWithOneLockedItem) {
  const std::wstring s = Src();
  for (const wchar_t* f : {L"1.txt", L"2.txt", L"3.txt"}) MakeFile(s + f, "x");
  TRun run(okRecycle, {s + L"1.txt", s + L"2.txt", s + L"3.txt"}, L"");
  std::vector<std::wstring> calls;
  // Stands in for the recycle call. 0 is success, and any other value is the error code the engine
  // sees. Here only 2.txt fails, as if it were held open.
  run.T->Recycle = [&calls](const std::wstring& P) {
    calls.push_back(ExtractFileName(P));
    return P.find(L"2.txt") != std::wstring::npos ? ERROR_SHARING_VIOLATION : 0;
  };
  // The same file is reported locked, so the engine offers the locked-file dialog for it. Ignore
  // leaves it and ends the run normally.
  run.P->Locked = [](const std::wstring& P) { return P.find(L"2.txt") != std::wstring::npos; };
  run.P->LockedAnswer = dmmrIgnore;
  // Whether Wine's bin answers for the scratch volume can change while other programs recycle
  // into it; without an answer every item would take the "delete for good" road and its order.
  // This test is about the locked item, so the volume's bin is taken as usable.
  run.T->ActOnNukeOnDelete = aqConfirmOnce;
  run.Go();
  // Two leave at once (last first); the locked one goes through the own loop and its dialog.
  EXPECT_EQ(calls, (std::vector<std::wstring>{L"3.txt", L"2.txt", L"1.txt", L"2.txt"}));
  EXPECT_EQ(run.P->LockedDialogs.size(), 1u);
  EXPECT_TRUE(run.P->Asked.empty());
  EXPECT_FALSE(run.P->Cancel);
}

TEST_F(FileOpsCopy, LinkFoldersAreNeverEntered) {
  const std::wstring s = Src();
  MakeDir(s + L"target");
  MakeFile(s + L"target\\precious.txt", "keep me");
  MakeDir(s + L"tree");
  MakeFile(s + L"tree\\own.txt", "own");
  // Skipped where the system cannot make a folder link, or makes something that is not a reparse
  // point.
  if (!CreateSymbolicLinkW((s + L"tree\\link").c_str(), (s + L"target").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) ||
      !(Attr(s + L"tree\\link") & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "no folder links here";
  {
    TRun copy(okCopy, {s + L"tree"}, Dst());
    copy.Go();
    // The link's place in the copy is a plain folder, and nothing is read through it.
    EXPECT_TRUE(Attr(Tmp / L"dst\\tree\\link") & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(Exists(Tmp / L"dst\\tree\\link\\precious.txt")) << "a link inside a tree becomes an empty folder";
  }
  TRun kill(okKill, {s + L"tree"}, L"");
  kill.P->Answer(L"is not empty", dmmrYes);
  kill.Go();
  EXPECT_FALSE(Exists(s + L"tree"));
  // Deleting the tree removes the link itself and never the folder it points to.
  EXPECT_EQ(Content(s + L"target\\precious.txt"), "keep me");
}

// ---------------------------------------------------------------------------------------------
// The user's data comes first
// ---------------------------------------------------------------------------------------------

TEST_F(FileOpsCopy, CancelInTheMiddleOfALargeFileLeavesNothingAndKeepsTheOldFile) {
  const std::wstring s = Src(), d = Dst();
  // 24 MiB, so a cancel three reads in is surely in the middle of the file.
  const std::string big = Pattern(24 * 1024 * 1024, 'c');
  MakeFile(s + L"big.bin", big);
  MakeFile(s + L"later.txt", "never reached");
  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "over an existing file" : "new file");
    // The second pass puts the only copy of some data at the destination. A cancelled overwrite
    // must not lose it.
    if (overwrite) MakeFile(d + L"big.bin", "the only copy of the old data");
    TRun run(okCopy, {s + L"big.bin", s + L"later.txt"}, d);
    run.P->Answer(L"already exists", dmmrYes);
    // A plain pointer for the hook, which runs on the worker thread. P lives in run until Go has
    // returned.
    auto* p = run.P.get();
    run.T->BeforeRead = [p](int Reads, HANDLE) {
      if (Reads == 3) p->SetCancel();  // the user's Cancel, three blocks in
      return true;
    };
    run.Go();
    EXPECT_TRUE(run.P->Cancel);
    if (overwrite)
      EXPECT_EQ(Content(d + L"big.bin"), "the only copy of the old data");
    else
      EXPECT_FALSE(Exists(d + L"big.bin"));
    // later.txt comes after the cancelled item and must never be started.
    EXPECT_FALSE(Exists(d + L"later.txt")) << "no item after the cancel";
    EXPECT_TRUE(Leftovers(d).empty());
    EXPECT_EQ(FirstLine(Alerts.back().Message), GetLangConstant(L"QZOpsEndError"));
  }
}

TEST_F(FileOpsCopy, ReadErrorsNeverLeaveAPartialFile) {
  const std::wstring s = Src(), d = Dst();
  const std::string big = Pattern(5 * 1024 * 1024, 'r');
  struct Case {
    const char* Name;
    bool Shrink;  // the source shrinks while it is read (a real short read), else a failed read
    TDlgMessModalResult Answer;
  } cases[] = {{"failed read, continue", false, dmmrYes},
               {"failed read, cancel", false, dmmrCancel},
               {"source shrinks, continue", true, dmmrYes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeFile(s + L"big.bin", big);
    MakeFile(d + L"big.bin", "old");
    TRun run(okCopy, {s + L"big.bin"}, d);
    run.P->Answer(L"already exists", dmmrYes);
    run.P->Answer(L"Cannot read", c.Answer);
    const std::wstring src = s + L"big.bin";
    const bool shrink = c.Shrink;
    // At read 2, either that read fails, or the source is cut to 1 MiB through a second handle
    // that shares access with the engine's own. That makes the next reads come up short.
    run.T->BeforeRead = [src, shrink](int Reads, HANDLE) {
      if (Reads != 2) return true;
      if (!shrink) return false;
      HANDLE h = CreateFileW(Long(src).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      LARGE_INTEGER at;
      at.QuadPart = 1024 * 1024;
      SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
      SetEndOfFile(h);
      CloseHandle(h);
      return true;
    };
    run.Go();
    EXPECT_TRUE(run.P->AskedAbout(L"Cannot read")) << "the error is reported";
    // In every case, including "continue", the old file stays, because a copy that could not read
    // all its data never replaces it.
    EXPECT_EQ(Content(d + L"big.bin"), "old");
    EXPECT_TRUE(Leftovers(d).empty());
  }
}

TEST_F(FileOpsCopy, VanishedSourceIsReportedAndSkipped) {
  const std::wstring s = Src(), d = Dst();
  MakeFile(s + L"here.txt", "here");
  // gone.txt never existed. It stands for a source removed between listing and copying.
  TRun run(okCopy, {s + L"gone.txt", s + L"here.txt"}, d);
  run.P->Answer(L"Unable to read", dmmrIgnore);
  run.Go();
  EXPECT_TRUE(run.P->AskedAbout(L"Unable to read"));
  EXPECT_FALSE(Exists(d + L"gone.txt"));
  EXPECT_EQ(Content(d + L"here.txt"), "here");
}

TEST_F(FileOpsCopy, FullDiskThroughTheWritePath) {
  const std::wstring s = Src(), d = Dst();
  MakeFile(s + L"a.bin", Pattern(300000, 'a'));
  MakeFile(s + L"b.bin", Pattern(300000, 'b'));
  MakeFile(d + L"b.bin", "old b");
  TRun run(okCopy, {s + L"a.bin", s + L"b.bin"}, d);
  run.P->Answer(L"already exists", dmmrYes);
  run.P->Answer(L"Cannot write", dmmrYes);
  // Returning false makes the write fail as a full disk would.
  run.T->BeforeWrite = [](int Writes) { return Writes < 3; };  // a.bin takes three writes; b.bin meets a full disk
  run.Go();
  EXPECT_EQ(Content(d + L"a.bin"), Pattern(300000, 'a'));
  EXPECT_EQ(Content(d + L"b.bin"), "old b");
  EXPECT_TRUE(Leftovers(d).empty());
}

// A 4 MiB tmpfs, mounted by the test's set-up script and reached through Z:.
TEST_F(FileOpsCopy, FullDiskOnASmallVolume) {
  const char* mnt = std::getenv("QZ_FILEOPS_TMPFS");
  if (!mnt || !*mnt) GTEST_SKIP() << "no small volume was mounted";
  std::wstring vol = L"Z:";
  for (const char* c = mnt; *c; ++c) vol += (*c == '/') ? L'\\' : static_cast<wchar_t>(*c);
  ULARGE_INTEGER avail{}, total{}, fr{};
  // The volume is skipped when it cannot be queried, or when it holds more than 8 MiB, since that
  // means the small tmpfs is not what is mounted there.
  if (!GetDiskFreeSpaceExW((vol + L"\\").c_str(), &avail, &total, &fr) || total.QuadPart > 8 * 1024 * 1024)
    GTEST_SKIP() << "the small volume is not mounted";
  // A folder per process, so runs of this program at the same time on the same volume keep apart.
  const std::wstring d = vol + L"\\run" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  MakeDir(d);
  const std::wstring s = Src();
  // 6 MiB cannot fit on the 4 MiB volume, so huge.bin must meet the full disk while small.bin
  // fits.
  MakeFile(s + L"huge.bin", Pattern(6 * 1024 * 1024, 'h'));
  MakeFile(s + L"small.bin", Pattern(100000, 's'));
  MakeFile(d + L"huge.bin", "old huge");
  struct Case {
    const char* Name;
    TDlgMessModalResult DiskFull;
  } cases[] = {{"skip the file", dmmrIgnore}, {"copy as much as fits", dmmrYes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRun run(okCopy, {s + L"huge.bin", s + L"small.bin"}, d);
    run.P->Answer(L"already exists", dmmrYesToAll);
    // The full-disk question offers to copy as much as fits. Both Ignore and Yes must leave the
    // old huge.bin and go on to small.bin.
    run.P->Answer(L"copy as much as possible", c.DiskFull);
    run.P->Answer(L"Cannot write", dmmrYes);
    run.Go();
    EXPECT_TRUE(run.P->AskedAbout(L"copy as much as possible"));
    EXPECT_EQ(Content(d + L"huge.bin"), "old huge") << "the old file stays";
    EXPECT_EQ(Content(d + L"small.bin"), Pattern(100000, 's')) << "the run goes on";
    EXPECT_TRUE(Leftovers(d).empty());
  }
  // Small files fill the volume: the one that does not fit leaves nothing behind.
  std::vector<std::wstring> many;
  // Eight files of 900 KiB are 7200 KiB, more than the 4 MiB volume, so some but not all of them
  // fit.
  for (int i = 0; i < 8; ++i) {
    many.push_back(s + L"m" + std::to_wstring(i) + L".bin");
    MakeFile(many.back(), Pattern(900 * 1024, static_cast<char>('0' + i)));
  }
  TRun fill(okCopy, many, d);
  fill.P->Answer(L"Cannot write", dmmrYes);
  fill.P->LowSpaceAnswer = true;
  fill.Go();
  // The low-space question is asked once for the run, not once per file.
  EXPECT_EQ(fill.P->LowSpaceQuestions, 1);
  int whole = 0;
  for (int i = 0; i < 8; ++i) {
    const std::wstring f = d + L"m" + std::to_wstring(i) + L".bin";
    if (!Exists(f)) continue;
    EXPECT_EQ(Content(f), Pattern(900 * 1024, static_cast<char>('0' + i))) << "a file there is whole";
    ++whole;
  }
  EXPECT_GT(whole, 0);
  EXPECT_LT(whole, 8);
  EXPECT_TRUE(Leftovers(d).empty());
  // Clean the volume.
  for (int i = 0; i < 8; ++i) DeleteFileW((d + L"m" + std::to_wstring(i) + L".bin").c_str());
  DeleteFileW((d + L"huge.bin").c_str());
  DeleteFileW((d + L"small.bin").c_str());
  RemoveDirectoryW(d.c_str());
}

// A file that turns up in a folder the run itself made, while the file of that name is being
// copied, is not replaced without the question.
// Under a temporary name, the file that took the name meanwhile is asked about at the rename;
// under its own name, the copy holds the name from its first byte and the other writer is refused
// (a file marked for deletion cannot be opened).
TEST_F(FileOpsCopy, AFileThatAppearsMeanwhileIsAskedAbout) {
  for (const bool underFinalName : {false, true}) {
    SCOPED_TRACE(underFinalName ? "under its own name" : "under a temporary name");
    // Separate destination folders per mode, because a pass leaves its results behind.
    const std::wstring s = Src(), d = Dst() + (underFinalName ? L"own\\" : L"temp\\");
    MakeDir(d);
    MakeDir(s + L"t");
    MakeFile(s + L"t\\one.bin", Pattern(200000, '1'));
    TRun run(okCopy, {s + L"t"}, d);
    run.T->CopyUnderFinalName = underFinalName;
    run.P->Answer(L"already exists", dmmrNo);
    const std::wstring intruder = d + L"t\\one.bin";
    bool refused = false;
    // At the first read the hook, on the worker thread, creates the destination file itself
    // without sharing. The engine has already made the folder t by then.
    run.T->BeforeRead = [intruder, &refused](int Reads, HANDLE) {
      if (Reads == 0) {
        HANDLE h = CreateFileW(ToLongPath(intruder).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        refused = h == INVALID_HANDLE_VALUE;
        DWORD n = 0;
        // The comma operator writes and then closes the handle, only when the open worked.
        if (!refused) WriteFile(h, "someone else's", 14, &n, nullptr), CloseHandle(h);
      }
      return true;
    };
    run.Go();
    EXPECT_EQ(refused, underFinalName);
    // Under a temporary name, the intruder is found at the final rename and asked about. No keeps
    // it, so its content must be "someone else's".
    EXPECT_EQ(run.P->AskedAbout(L"already exists"), !underFinalName);
    EXPECT_EQ(Content(intruder), underFinalName ? Pattern(200000, '1') : "someone else's");
    EXPECT_TRUE(Leftovers(d).empty());
  }
}

TEST_F(FileOpsCopy, LockedDestinationIsKept) {
  const std::wstring s = Src(), d = Dst();
  MakeFile(s + L"f.txt", "new");
  MakeFile(s + L"m.txt", "moving");
  MakeFile(d + L"f.txt", "old, held open");
  MakeFile(d + L"m.txt", "old m, held open");
  // Both handles allow no sharing, so neither destination can be opened for writing or removed
  // while they are held.
  HANDLE h1 = CreateFileW(Long(d + L"f.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE h2 = CreateFileW(Long(d + L"m.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h1, INVALID_HANDLE_VALUE);
  {
    TRun run(okCopy, {s + L"f.txt"}, d);
    run.P->Answer(L"already exists", dmmrYes);
    run.P->Answer(L"Cannot create file", dmmrYes);
    run.Go();
    EXPECT_TRUE(run.P->AskedAbout(L"Cannot create file"));
  }
  {
    // Through Z: the move is a copy and then a delete, so the failure to create the destination
    // must keep the source.
    const std::wstring z = ThroughDriveZ(d);
    TRun run(okMove, {s + L"m.txt"}, z);
    run.P->Answer(L"already exists", dmmrYes);
    run.P->Answer(L"Cannot create file", dmmrYes);
    run.Go();
    EXPECT_EQ(Content(s + L"m.txt"), "moving") << "the source of a failed move stays";
  }
  // The locked-file dialog, where something reports the holder: Ignore skips the file.
  {
    TRun run(okCopy, {s + L"f.txt"}, d);
    run.P->Answer(L"already exists", dmmrYes);
    // Every path under the destination folder is reported locked. The engine then shows the
    // locked-file dialog once, and Ignore skips f.txt.
    run.P->Locked = [](const std::wstring& P) { return P.find(L"dst") != std::wstring::npos; };
    run.P->LockedAnswer = dmmrIgnore;
    run.Go();
    EXPECT_EQ(run.P->LockedDialogs.size(), 1u);
  }
  CloseHandle(h1);
  CloseHandle(h2);
  EXPECT_EQ(Content(d + L"f.txt"), "old, held open");
  EXPECT_EQ(Content(d + L"m.txt"), "old m, held open");
  EXPECT_TRUE(Leftovers(d).empty());
}

TEST_F(FileOpsCopy, MoveAcrossDrivesThatFailsHalfwayKeepsTheRest) {
  const std::wstring s = Src();
  MakeDir(s + L"three");
  MakeFile(s + L"three\\1.txt", "one");
  MakeFile(s + L"three\\2.txt", Pattern(2 * 1024 * 1024, '2'));
  MakeFile(s + L"three\\3.txt", "three");
  const std::wstring z = ThroughDriveZ(Dst());
  TRun run(okMove, {s + L"three"}, z);
  // Cancel at the read error stops the move part of the way through.
  run.P->Answer(L"Cannot read", dmmrCancel);
  // The second file's read fails (the first file takes one read, the second's first read is #2).
  run.T->BeforeRead = [](int Reads, HANDLE) { return Reads != 3; };
  run.Go();
  int moved = 0;
  for (const wchar_t* f : {L"1.txt", L"2.txt", L"3.txt"}) {
    const bool atSrc = Exists(s + L"three\\" + f), atDst = Exists(Tmp / L"dst\\three\\" + f);
    EXPECT_TRUE(atSrc != atDst || (atSrc && !atDst)) << UTF8Encode(f);
    // A file found at the destination must be gone from the source, since the move deletes each
    // source only after its copy.
    if (atDst) {
      EXPECT_FALSE(atSrc) << "a moved file's source goes";
      ++moved;
    }
  }
  // 1.txt always moves. Whether a second file does depends on where the failing read falls.
  EXPECT_GE(moved, 1);
  EXPECT_LE(moved, 2);
  EXPECT_TRUE(Exists(s + L"three")) << "the source folder stays while it has files";
  EXPECT_TRUE(Leftovers(Tmp / L"dst").empty());
}

TEST_F(FileOpsCopy, OntoItselfIsRefused) {
  const std::wstring s = Src();
  MakeFile(s + L"f.txt", "mine");
  TTree tree(s, L"folder");
  struct Case {
    const char* Name;
    TOperationKind Kind;
    std::vector<std::wstring> Paths;
    std::wstring Dest;
    bool Pairs;
  } cases[] = {
      {"file onto itself", okCopy, {s + L"f.txt"}, s, false},
      {"file onto itself, other case", okCopy, {s + L"F.TXT"}, s, false},
      {"folder onto itself", okCopy, {tree.Root}, s, false},
      {"folder into its subfolder", okCopy, {tree.Root}, tree.Root + L"\\sub", false},
      {"move into its subfolder", okMove, {tree.Root}, tree.Root + L"\\sub\\deeper", false},
      {"pair onto itself", okCopy, {s + L"f.txt", s + L"f.txt"}, s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRun run(c.Kind, c.Paths, c.Dest);
    run.T->SrcAndDstPopulatedByCaller = c.Pairs;
    // The refusal message contains "cannot be". OK only closes it.
    run.P->Answer(L"cannot be", dmmrOK);
    run.Go();
    EXPECT_TRUE(run.P->AskedAbout(L"cannot be")) << "refused with a message";
    EXPECT_EQ(Content(s + L"f.txt"), "mine");
    // The tree must be just as before. ExpectCopiedTo is used here to check the source itself.
    tree.ExpectCopiedTo(s, L"folder");
    // No copy nested inside the folder's own subfolder.
    EXPECT_FALSE(Exists(tree.Root + L"\\sub\\folder"));
  }
}

// The prefix's "dosdevices" folder (Unix path), where Wine's drive letters are links.
std::string DosDevicesFolder() {
  using Fn = char*(CDECL*)(LPCWSTR);
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  // The Unix folder behind C:. Without the Wine export, the result is empty and TNewDrive makes no
  // drive.
  char* p = fn ? fn(L"C:\\") : nullptr;
  if (!p) return std::string();
  std::string c = p;
  HeapFree(GetProcessHeap(), 0, p);
  // ".../dosdevices/c:/" or ".../drive_c/".
  while (!c.empty() && c.back() == '/') c.pop_back();
  // Example: "/pfx/dosdevices/c:/" loses its trailing slash and then its last part, giving
  // "/pfx/dosdevices", which is kept. "/pfx/drive_c/" gives "/pfx", and "/dosdevices" is appended.
  c = c.substr(0, c.rfind('/'));
  return c.size() > 11 && c.compare(c.size() - 11, 11, "/dosdevices") == 0 ? c : c + "/dosdevices";
}

// Runs a Unix command and waits (at most 5 s) until Done says it has had its effect: Wine cannot
// wait for a Unix program.
bool RunUnix(const std::wstring& Command, const std::function<bool()>& Done) {
  // A writable copy, because CreateProcessW may change the command line buffer it is given.
  std::wstring cmd = Command;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  // The handles are closed at once. Completion is judged only by Done, polled 100 times at 50 ms,
  // which makes the 5 s limit.
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  for (int i = 0; i < 100 && !Done(); ++i) Sleep(50);
  // The final check decides the result, so an effect that came just at the end still counts.
  return Done();
}

// A new drive letter of Wine's prefix linked to the Unix folder behind Path's drive, as a user's
// mapping would be, and Path through it; removed again when the object goes. Path() is empty when
// no drive could be made here.
class TNewDrive {
 public:
  explicit TNewDrive(const std::wstring& WinPath) {
    using Fn = char*(CDECL*)(LPCWSTR);
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const std::string dosdevices = DosDevicesFolder();
    // Only a path with a drive letter has a drive root to link to.
    if (!fn || dosdevices.empty() || WinPath.size() < 3 || WinPath[1] != L':') return;
    // The Unix folder behind the drive root, for example the folder behind "C:\". The new letter
    // will point there.
    char* root = fn(WinPath.substr(0, 3).c_str());
    if (!root) return;
    const std::string target = root;
    HeapFree(GetProcessHeap(), 0, root);
    // From the end of the alphabet: other test programs, which run at the same time in the same
    // prefix, take Q: and R: for drives that are not there.
    for (wchar_t letter = L'Y'; letter >= L'S'; --letter) {
      const std::wstring newRoot = std::wstring(1, letter) + L":\\";
      // Only a letter with no root yet is taken.
      if (GetDriveTypeW(newRoot.c_str()) != DRIVE_NO_ROOT_DIR) continue;
      // Wine's drive links are named by the lower-case letter and a colon. T: becomes
      // ".../dosdevices/t:".
      FLink = dosdevices + "/" + static_cast<char>(letter - L'A' + 'a') + ":";
      FRoot = newRoot;
      // Success waits until Windows sees the new root. Only then is Path set to the same folder
      // under the new letter.
      if (RunUnix(L"/bin/ln -sfn \"" + UTF8ToString(target) + L"\" \"" + UTF8ToString(FLink) + L"\"",
                  [&] { return GetFileAttributesW(newRoot.c_str()) != INVALID_FILE_ATTRIBUTES; }))
        FPath = newRoot + WinPath.substr(3);
      // Returns after the first free letter whether or not the link worked. FLink is set either
      // way, so the destructor still removes it.
      return;
    }
  }
  // Removes the link and waits until the letter is gone, so the next test sees the prefix without
  // it.
  ~TNewDrive() {
    if (FLink.empty()) return;
    const std::wstring root = FRoot;
    RunUnix(L"/bin/rm -f \"" + UTF8ToString(FLink) + L"\"",
            [&] { return GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES; });
  }
  // Not copyable, since each copy's destructor would remove the same link.
  TNewDrive(const TNewDrive&) = delete;
  TNewDrive& operator=(const TNewDrive&) = delete;
  const std::wstring& Path() const { return FPath; }

 private:
  std::string FLink;
  std::wstring FRoot, FPath;
};

// A folder copied or moved into its own subfolder through another spelling of it: refused like
// the plain spelling, before anything is written.
TEST_F(FileOpsCopy, IntoItselfThroughAnotherSpellingIsRefused) {
  const std::wstring s = Src();
  // A long name with spaces, so the 8.3 short spelling of its subfolder differs from the long one.
  TTree tree(s, L"A Folder With A Long Name");
  const std::wstring sub = tree.Root + L"\\sub";
  wchar_t shortBuf[MAX_PATH * 4];
  const DWORD n = GetShortPathNameW(sub.c_str(), shortBuf, MAX_PATH * 4);
  // 0 means the call failed, and a value of the buffer's size or more means it did not fit. Either
  // way the spelling is empty, and that case fails with "no such spelling here".
  const std::wstring shortSub = n && n < MAX_PATH * 4 ? std::wstring(shortBuf, n) : std::wstring();
  TNewDrive drive(sub);
  const std::wstring newDrive = drive.Path();
  struct Case {
    const char* Name;
    std::wstring Dest;
  } cases[] = {
      {"8.3 short name", shortSub},
      {"upper case", UpperCase(sub)},
      {"Wine's Z: view", ThroughDriveZ(sub)},
      {"another drive letter", newDrive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_FALSE(c.Dest.empty()) << "no such spelling here";
    // Each spelling is tried both as a copy and as a move, since a move on another drive letter
    // takes the copy road.
    for (TOperationKind kind : {okCopy, okMove}) {
      TRun run(kind, {tree.Root}, c.Dest);
      run.P->Answer(L"cannot be", dmmrOK);
      run.Go();
      EXPECT_TRUE(run.P->AskedAbout(L"cannot be")) << "refused with a message";
      tree.ExpectCopiedTo(s, L"A Folder With A Long Name");
      EXPECT_FALSE(Exists(sub + L"\\A Folder With A Long Name"));
    }
  }
  // A folder beside it (its parent's other child) is no overlap, whatever the spelling.
  if (!newDrive.empty()) {
    MakeDir(s + L"beside");
    // The new drive maps the Unix folder behind sub's drive root, so the rest of any path on that
    // drive is valid under the new letter too.
    const std::wstring beside = newDrive.substr(0, 3) + (s + L"beside").substr(3);
    TRun run(okCopy, {tree.Root}, beside);
    run.Go();
    EXPECT_FALSE(run.P->AskedAbout(L"cannot be"));
    tree.ExpectCopiedTo(s + L"beside\\", L"A Folder With A Long Name");
  }
}

TEST_F(FileOpsCopy, FailedRecycleIsReportedAndNeverCountedDone) {
  const std::wstring s = Src();
  MakeFile(s + L"1.txt", "first");
  MakeFile(s + L"2.txt", "second");
  TRun run(okRecycle, {s + L"1.txt", s + L"2.txt"}, L"");
  // Every recycle fails with access denied, so no item can reach the bin.
  run.T->Recycle = [](const std::wstring&) { return ERROR_ACCESS_DENIED; };
  // Yes to the question about 1.txt goes on and leaves that item skipped. The answer for 2.txt
  // hands the rest to the elevated worker.
  run.P->Answer(L"1.txt", dmmrYes);          // continue with the rest
  run.P->Answer(L"2.txt", dmmrTryElevated);  // hand the rest over: the list shows the statuses
  run.Go();
  EXPECT_EQ(Content(s + L"1.txt"), "first") << "not deleted for good";
  EXPECT_EQ(Content(s + L"2.txt"), "second");
  ASSERT_EQ(run.HandedOver.size(), 2u);
  // The list handed over keeps each item's status: the skipped first file, and the second still
  // pending for the worker.
  EXPECT_EQ(run.HandedOver[0].OperationStatus, osSkipped);
  EXPECT_EQ(run.HandedOver[1].OperationStatus, osPending);
  EXPECT_TRUE(run.P->Elevated);
  EXPECT_TRUE(Alerts.empty()) << "a run handed to the elevated worker shows no notice here";
}

// A process killed in the middle of a copy: the destination never shows up under its own name,
// and the file it was to replace is untouched. The child is this program, started on one test.
// Both ways of writing a new file are killed: under its own name and under a temporary one.
TEST_F(FileOpsCopy, KilledInTheMiddleLeavesNoCompleteLookingFile) {
  for (const bool underFinalName : {false, true}) {
    SCOPED_TRACE(underFinalName ? "under its own name" : "under a temporary name");
    const std::wstring s = Src(), d = Dst() + (underFinalName ? L"own\\" : L"temp\\");
    MakeDir(d);
    // Made once and kept for the second pass, since the source is never changed.
    if (!Exists(s + L"big.bin")) MakeFile(s + L"big.bin", Pattern(8 * 1024 * 1024, 'k'));
    MakeFile(d + L"old.bin", "old data");
    // A null value removes the variable. The child copies under the final name when the variable
    // is absent.
    SetEnvironmentVariableW(L"QZ_CHILD_TEMP_NAME", underFinalName ? nullptr : L"1");
    // Named after this process's id, so runs of this program at the same time do not share an
    // event.
    const std::wstring evName = L"qz_fileops_kill_" + std::to_wstring(GetCurrentProcessId());
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, evName.c_str());
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The child is this program running only the disabled child test. It gets its paths and event
    // through the environment variables set below.
    std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --gtest_also_run_disabled_tests --gtest_filter=FileOpsChild.*";
    SetEnvironmentVariableW(L"QZ_CHILD_SRC", (s + L"big.bin").c_str());
    SetEnvironmentVariableW(L"QZ_CHILD_DST", d.c_str());
    SetEnvironmentVariableW(L"QZ_CHILD_EVENT", evName.c_str());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HANDLE both[2] = {ev, pi.hProcess};
    // The event is the first handle, so WAIT_OBJECT_0 means the child reached the middle of its
    // copy. A child that exited first gives the second handle's result instead.
    const DWORD w = WaitForMultipleObjects(2, both, FALSE, 120000);
    ASSERT_EQ(w, WAIT_OBJECT_0) << "the child did not reach the middle of its copy";
    // Half-way, no one else can open the copy under the destination's name.
    {
      HANDLE h =
          CreateFileW(ToLongPath(d + L"big.bin").c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
      EXPECT_EQ(h, INVALID_HANDLE_VALUE);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    // Killed from outside while its copy is open. Only what the system does with the killed
    // process's handles decides what is left.
    TerminateProcess(pi.hProcess, 9);
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(ev);
    // Neither way of writing may leave big.bin under its own name.
    EXPECT_FALSE(Exists(d + L"big.bin"));
    EXPECT_EQ(Content(d + L"old.bin"), "old data");
    // The presized copy was marked for deletion: the system removed it with the killed process's
    // handles.
    EXPECT_TRUE(Leftovers(d).empty());
  }
  SetEnvironmentVariableW(L"QZ_CHILD_TEMP_NAME", nullptr);
}

TEST(FileOpsChild, DISABLED_CopyUntilKilled) {
  wchar_t src[1024], dst[1024], ev[256];
  ASSERT_TRUE(GetEnvironmentVariableW(L"QZ_CHILD_SRC", src, 1024));
  ASSERT_TRUE(GetEnvironmentVariableW(L"QZ_CHILD_DST", dst, 1024));
  ASSERT_TRUE(GetEnvironmentVariableW(L"QZ_CHILD_EVENT", ev, 256));
  TRun run(okCopy, {src}, dst);
  // GetEnvironmentVariableW with no buffer returns 0 when the variable is absent, which selects
  // copying under the final name.
  run.T->CopyUnderFinalName = GetEnvironmentVariableW(L"QZ_CHILD_TEMP_NAME", nullptr, 0) == 0;
  const std::wstring evName = ev;
  run.T->BeforeRead = [evName](int Reads, HANDLE) {
    // At the third read, the child signals the parent and then sleeps in the worker thread until
    // it is killed, with the copy half written.
    if (Reads == 2) {
      HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, evName.c_str());
      SetEvent(e);
      for (;;) Sleep(1000);  // killed here, half-way through the file
    }
    return true;
  };
  run.Go();
}

// ---------------------------------------------------------------------------------------------
// End of a run
// ---------------------------------------------------------------------------------------------

class TIdleThread : public TThreadWithDesktopAlert {
 public:
  // Sets the thread's end-notice fields directly, so BuildEndOfRunAlert can be tested without
  // running any operation.
  explicit TIdleThread(const wchar_t* Notice, bool Error = false) {
    FEndNoticeConstant = Notice;
    FLastOperOnError = Error;
  }
  // Turns on item counting, which adds the counts line to the notice.
  void Count(int Done, int Skipped, int Failed) {
    FCountsItems = true;
    FDoneCount = Done;
    FSkippedCount = Skipped;
    FFailedCount = Failed;
  }

 protected:
  // Nothing to run. The object only carries the fields the notice is built from.
  void Execute() override {}
};

TEST(FileOpsEndOfRun, NoticeTable) {
  struct Case {
    const wchar_t* Notice;
    bool ThreadError, Cancelled, ShowAlert, Elevated;
    bool Popup;
    const wchar_t* Message;
  } cases[] = {
      {L"QZOpsEndCopy", false, false, true, false, true, L"QZOpsEndSuccess"},
      {L"QZOpsEndCopy", false, true, true, false, true, L"QZOpsEndError"},
      {L"QZOpsEndExtract", true, false, true, false, true, L"QZOpsEndError"},
      {L"QZOpsEnd", false, false, true, false, true, L"QZOpsEndSuccess"},
      {L"QZOpsEndMove", false, false, false, false, false, nullptr},
      {L"QZOpsEndMove", false, false, true, true, false, nullptr},
  };
  // A row with ShowAlert off, or one handed to the elevated worker, must yield no notice. Their
  // message column is therefore null.
  for (const Case& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Notice));
    TIdleThread t(c.Notice, c.ThreadError);
    TDesktopAlertRequest r;
    ASSERT_EQ(BuildEndOfRunAlert(t, c.Cancelled, c.ShowAlert, c.Elevated, L"App", r), c.Popup);
    if (!c.Popup) continue;
    EXPECT_EQ(r.Header, L"App - " + GetLangConstant(c.Notice));
    EXPECT_EQ(r.Message, GetLangConstant(c.Message));
    // The hand icon marks a cancelled or failed run, and the asterisk marks success.
    EXPECT_EQ(r.Icon,
              static_cast<int>(reinterpret_cast<uintptr_t>(c.Cancelled || c.ThreadError ? IDI_HAND : IDI_ASTERISK)));
    EXPECT_EQ(r.DisplayTimeMs, 5000u);
  }
  // The English text of one constant, which ties the table's expectations to the language loaded
  // here.
  EXPECT_EQ(GetLangConstant(L"QZOpsEndCopy"), L"Copy finished");
  // A thread that counts its items says all three counts; failures make the run an error.
  struct Counted {
    int Done, Skipped, Failed;
    const wchar_t* Message;
  } counted[] = {{3, 0, 0, L"QZOpsEndSuccess"}, {2, 1, 0, L"QZOpsEndSuccess"}, {1, 1, 2, L"QZOpsEndError"}};
  for (const Counted& c : counted) {
    TIdleThread t(L"QZOpsEndCopy");
    t.Count(c.Done, c.Skipped, c.Failed);
    TDesktopAlertRequest r;
    ASSERT_TRUE(BuildEndOfRunAlert(t, false, true, false, L"App", r));
    EXPECT_EQ(r.Message, GetLangConstant(c.Message) + CountsLine(c.Done, c.Skipped, c.Failed));
  }
  EXPECT_EQ(CountsLine(2, 1, 0), L"\r\n2 done, 1 skipped, 0 failed");
}

TEST(FileOpsEndOfRun, EndEventRunsOnTheMainThreadAfterTheTerminatingAction) {
  TempDir tmp;
  auto p = std::make_shared<TScriptedProgress>();
  std::vector<std::string> order;
  // The plain thread class, without fault injection. A path that does not exist makes the deletion
  // end at once.
  auto* t = new TtrdFileOperations(p);
  t->OperationKind = okKill;
  t->ListPaths = {tmp / L"nothing-here"};
  t->ActionToPerformAtTerminate = [&order] { order.push_back("action"); };
  // The handler already in place is kept and called after the order is recorded, so the usual end
  // of the run still happens.
  auto ended = t->FOnThreadEnds;
  t->FOnThreadEnds = [&order, ended](TThreadWithDesktopAlert* s) {
    // The end event must come on the main thread, like the questions, and after the terminating
    // action.
    EXPECT_TRUE(TThread::IsMainThread());
    order.push_back("end");
    ended(s);
  };
  auto done = t->DoneSignal();
  t->Start();
  ASSERT_TRUE(done->WaitFor(60000));
  // The action runs before the end event, so "action" must come first.
  EXPECT_EQ(order, (std::vector<std::string>{"action", "end"}));
  EXPECT_TRUE(p->TerminatingActionRun);
  EXPECT_TRUE(p->Ended);
}

}  // namespace
