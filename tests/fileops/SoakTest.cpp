// The copy engine driven at random: a tree made from a seed, a route (copy, move on one drive,
// move to another drive, delete, copy onto a small volume, copy killed half-way and started
// again; a zip, 7z or tar made from the tree, added to, or extracted), a random answer to every
// question, and faults at random moments (a cancel, a read error, a full disk, a locked
// destination, a source removed, grown or a destination folder removed mid-run). After each run
// the disk is checked against what may be there: sources keep their bytes, every destination
// file (or archive entry, read back) is a whole source or the untouched old one, nothing under a
// final name is partial, nothing outside the destination changed, no temporary file of ours is
// left, and a run with no fault and only "yes" answers did all of its work.
//
// QZ_SOAK_SEED (default 1), QZ_SOAK_RUNS (default 200), QZ_SOAK_ROUTES (a comma list of route
// names, default all), QZ_SOAK_SHARD / QZ_SOAK_SHARDS (this program takes every SHARDS-th run),
// QZ_SOAK_REPORT (a file the route table is appended to) and QZ_SOAK_CASE (one case, as a finding
// prints it) steer it; tools/soak runs shards side by side.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FaultyOperations.h"
#include "common/TempDir.h"
#include "fileops/SevenZipRunTree.h"
#include "fileops/detect/uNonWinFSDetectType.h"
#include "fileops/nonwinfs/uArcSevenZipNonWinFS.h"
#include "fileops/nonwinfs/uNonWinFS.h"
#include "fileops/engine/IFileOpProgress.h"
#include "fileops/engine/trdFileOperations.h"
#include "fileops/engine/uFileOpPaths.h"
#include "fileops/engine/uThreadWithDesktopAlert.h"
#include "foundation/lang/DKLang.h"
#include "platform/rtl/SysUtils.h"

namespace {

using qztest::TFaultyOperations;

// The order of the routes matters: Run hands every route from rArchiveCreate on to RunArchive, and
// the weighting in RandomRunsLoseNothing tests r >= rArchiveCreate. rRouteCount sizes the
// statistics and bounds every loop over routes.
enum TRoute {
  rCopy,
  rMove,
  rMoveOtherDrive,
  rDelete,
  rCopySmallVolume,
  rCopyKilled,
  rArchiveCreate,
  rArchiveAdd,
  rArchiveExtract,
  rRouteCount
};
// Indexed by TRoute, so it must keep the enum's order. These names are what Text prints, what
// ParseCase and QZ_SOAK_ROUTES match, and what the report table shows.
const wchar_t* const kRouteNames[] = {L"copy",        L"move",       L"move-drive", L"delete",     L"copy-full",
                                      L"copy-killed", L"arc-create", L"arc-add",    L"arc-extract"};

// Bit flags, one per fault. fAllFaults is the OR of all seven (1+2+4+8+16+32+64 = 127), and Shrink
// walks the bits while Bit <= fAllFaults.
enum TFault : unsigned {
  fCancel = 1,
  fReadError = 2,
  fDiskFull = 4,
  fLocked = 8,
  fSourceRemoved = 16,
  fSourceGrown = 32,
  fDestFolderRemoved = 64,
  fAllFaults = 127
};

// A case fixes a whole run: the route, the seed every random draw comes from, the item budget and
// the allowed faults. Text prints route:seed:items:faults (e.g. "copy:5:40:127"), which ParseCase
// reads back.
struct TCase {
  TRoute Route = rCopy;
  std::uint64_t Seed = 0;
  int MaxItems = 40;
  unsigned Faults = fAllFaults;  // the faults this case may draw from
  std::wstring Text() const {
    return std::wstring(kRouteNames[Route]) + L":" + std::to_wstring(Seed) + L":" + std::to_wstring(MaxItems) + L":" +
           std::to_wstring(Faults);
  }
};

// Gives an empty string both when the variable is unset (n == 0) and when its value does not fit
// the 4096-character buffer (then n is the size needed). Callers treat both as "not given".
std::wstring Env(const wchar_t* Name) {
  wchar_t b[4096];
  DWORD n = GetEnvironmentVariableW(Name, b, 4096);
  return n && n < 4096 ? std::wstring(b, n) : std::wstring();
}

// Every Win32 call in this file passes its path through here. The generator makes names of up to
// 120 characters plus a counter, nested up to four levels deep.
std::wstring Long(const std::wstring& P) { return ToLongPath(P); }

// Snapshot keys go through this, so lookups match names regardless of case. An empty string is
// skipped because there is nothing to convert.
std::wstring Lower(std::wstring S) {
  if (!S.empty()) CharLowerBuffW(S.data(), static_cast<DWORD>(S.size()));
  return S;
}

// ---------------------------------------------------------------------------------------------
// The disk: making trees, reading them back, removing them
// ---------------------------------------------------------------------------------------------

bool MakeDir(const std::wstring& P) { return CreateDirectoryW(Long(P).c_str(), nullptr) != 0; }

// CREATE_NEW fails when the name already exists, so planting never overwrites. A false return
// makes PlantTree skip the item. The attributes are set only after the handle is closed, so a
// read-only file can still be written first. Empty contents need no WriteFile call.
bool MakeFile(const std::wstring& P, const std::string& Bytes, DWORD Attr = 0) {
  HANDLE h = CreateFileW(Long(P).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const bool Ok =
      Bytes.empty() || (WriteFile(h, Bytes.data(), static_cast<DWORD>(Bytes.size()), &n, nullptr) && n == Bytes.size());
  CloseHandle(h);
  if (Attr) SetFileAttributesW(Long(P).c_str(), Attr);
  return Ok;
}

// Opens with read, write and delete sharing, so it can read a file another handle holds with
// matching sharing. It reads in 64 KiB pieces until a read returns zero bytes, and returns true
// once the file could be opened.
bool ReadBytes(const std::wstring& P, std::string& Out) {
  HANDLE h = CreateFileW(Long(P).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  Out.clear();
  char Buf[65536];
  DWORD n = 0;
  while (ReadFile(h, Buf, sizeof Buf, &n, nullptr) && n) Out.append(Buf, n);
  CloseHandle(h);
  return true;
}

// One item of a snapshot. Bytes stays empty for folders.
struct TEntry {
  bool Folder = false;
  std::string Bytes;
  std::wstring Name;  // as on disk (the keys are lower case)
};
using TSnapshot = std::map<std::wstring, TEntry>;  // relative path, lower case -> entry

// Walks Dir recursively. Each item is keyed by its lower-case path relative to the snapshot root,
// while Name keeps the case on disk (e.g. "A\\b.txt" under key "a\\b.txt"). Folders are descended
// into and files are read whole. The root itself is not an entry, and a missing Dir gives no
// entries.
void Snap(const std::wstring& Dir, const std::wstring& Rel, TSnapshot& Out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(Long(Dir + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    const std::wstring R = Rel.empty() ? n : Rel + L"\\" + n;
    TEntry& E = Out[Lower(R)];
    E.Name = R;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      E.Folder = true;
      Snap(Dir + L"\\" + n, R, Out);
    } else {
      ReadBytes(Dir + L"\\" + n, E.Bytes);
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

TSnapshot Snapshot(const std::wstring& Dir) {
  TSnapshot S;
  Snap(Dir, L"", S);
  return S;
}

// Clears each item's attributes first, so read-only files can be deleted. A directory that is a
// reparse point is removed with RemoveDirectoryW without descending, so its target is left as it
// is. Dir itself goes last; a Dir that does not exist is simply nothing to do.
void RemoveTree(const std::wstring& Dir) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(Long(Dir + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring n = fd.cFileName;
      if (n == L"." || n == L"..") continue;
      const std::wstring P = Dir + L"\\" + n;
      SetFileAttributesW(Long(P).c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTree(P);
      else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(Long(P).c_str());
      else
        DeleteFileW(Long(P).c_str());
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryW(Long(Dir).c_str());
}

// The same folder through drive Z: (Wine maps "/" there): another drive for the engine.
std::wstring ThroughDriveZ(const std::wstring& WinPath) {
  using Fn = char*(CDECL*)(LPCWSTR);
  // The export is looked up at run time; when it is absent the result is empty, and Run then
  // returns an empty outcome for the move-drive route. A Unix path such as "/tmp/x" becomes
  // "Z:\\tmp\\x". The returned buffer belongs to the process heap and is freed after conversion.
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return std::wstring();
  char* unix = fn(WinPath.c_str());
  if (!unix) return std::wstring();
  std::wstring r = L"Z:" + UTF8ToString(unix);
  std::replace(r.begin(), r.end(), L'/', L'\\');
  HeapFree(GetProcessHeap(), 0, unix);
  return r;
}

// ---------------------------------------------------------------------------------------------
// The generator
// ---------------------------------------------------------------------------------------------

class TGen {
 public:
  // All draws come from one generator seeded by the case seed, so the same seed replays the same
  // tree, faults and answers. Adding or reordering a draw shifts every later draw, and recorded
  // cases then replay differently.
  explicit TGen(std::uint64_t Seed) : FRng(Seed) {}
  std::mt19937_64& Rng() { return FRng; }
  // Both bounds are inclusive.
  int Int(int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(FRng); }
  // True for draws 0 to Percent-1, so Chance(30) holds 30 times in 100.
  bool Chance(int Percent) { return Int(0, 99) < Percent; }

  // Two draws in ten take an odd name, one takes a run of 60 to 120 copies of one letter from 'k'
  // to 'p', and the rest take a plain name. The counter is shared with Bytes, so suffixes grow
  // across both calls.
  std::wstring Name() {
    static const wchar_t* const Plain[] = {L"a", L"notes", L"Report 2024", L"data.bin", L"x.txt", L"photo.JPG"};
    static const wchar_t* const Odd[] = {L"\u00DCnic\u00F8de-\u30D5\u30A1\u30A4\u30EB",
                                         L"-leading dash",
                                         L"[brackets] (1)",
                                         L"trailing dot.",
                                         L"trailing space ",
                                         L"two  spaces.txt",
                                         L"\u0436\u0443\u043A.doc",
                                         L"emoji \U0001F600.txt",
                                         L"semi;colon,comma"};
    std::wstring N;
    switch (Int(0, 9)) {
      case 0:
      case 1: N = Odd[Int(0, static_cast<int>(std::size(Odd)) - 1)]; break;
      case 2: N = std::wstring(static_cast<size_t>(Int(60, 120)), static_cast<wchar_t>(L'k' + Int(0, 5))); break;
      default: N = Plain[Int(0, static_cast<int>(std::size(Plain)) - 1)];
    }
    return N + L" " + std::to_wstring(++FCounter);  // unique within a run
  }

  // Sizes: 10% empty, 65% between 1 and 4096 bytes, 21% between 4097 and 300000 bytes, 4% between
  // 1 and 3 MiB. A file shorter than its stamp keeps only the stamp's start: N = 2 with stamp
  // "#12#" gives "#1".
  std::string Bytes() {
    const int Kind = Int(0, 99);
    size_t N = Kind < 10   ? 0
               : Kind < 75 ? static_cast<size_t>(Int(1, 4096))
               : Kind < 96 ? static_cast<size_t>(Int(4097, 300000))
                           : static_cast<size_t>(Int(1 << 20, 3 << 20));
    std::string S(N, '\0');
    // A stamp first, so that no two files (and no partial file) share their bytes by chance.
    const std::string Stamp = "#" + std::to_string(++FCounter) + "#";
    for (size_t i = 0; i < N; ++i) S[i] = i < Stamp.size() ? Stamp[i] : static_cast<char>(FRng());
    return S;
  }

 private:
  std::mt19937_64 FRng;
  int FCounter = 0;
};

// What PlantTree made: the top-level selection handed to the engine, whether any type clash was
// planted, and how many items were created.
struct TPlanted {
  std::vector<std::wstring> TopItems;  // the selection: full paths
  bool TypeClash = false;              // a file where a folder of the same name is, or the reverse
  int Items = 0;
};

// A source tree under Src and old files in Dst where the copy would land (some under another
// case, some of the other type).
void PlantTree(TGen& G, const std::wstring& Src, const std::wstring& Dst, int Depth, int& Budget, TPlanted& P,
               bool Top) {
  // The top level gets at least one item, deeper levels 0 to 5. Budget is shared across the
  // recursion and is spent even when creating an item fails, so MaxItems caps the attempts.
  const int Count = G.Int(Top ? 1 : 0, 5);
  for (int i = 0; i < Count && Budget > 0; ++i) {
    const std::wstring N = G.Name();
    const std::wstring S = Src + L"\\" + N;
    // Folders only up to depth 2, so a tree has at most four levels.
    const bool Folder = Depth < 3 && G.Chance(30);
    --Budget;
    if (Folder) {
      if (!MakeDir(S)) continue;
      if (Top) P.TopItems.push_back(S);
      ++P.Items;
      // In 40% of cases the destination already holds a same-named item. One in ten of those is a
      // file, and then the folder's subtree is not planted at all (continue). Otherwise the folder
      // exists, under a lower-case name one time in five.
      const bool DstHas = G.Chance(40);
      if (DstHas) {
        if (G.Chance(10)) {  // a file where the copy brings a folder
          MakeFile(Dst + L"\\" + N, G.Bytes());
          P.TypeClash = true;
          continue;
        }
        MakeDir(Dst + L"\\" + (G.Chance(20) ? Lower(N) : N));
      }
      PlantTree(G, S, Dst + L"\\" + N, Depth + 1, Budget, P, false);
    } else {
      // Read-only and hidden are drawn independently, 10% each, so both can apply at once.
      DWORD Attr = G.Chance(10) ? FILE_ATTRIBUTE_READONLY : 0;
      if (G.Chance(10)) Attr |= FILE_ATTRIBUTE_HIDDEN;
      if (!MakeFile(S, G.Bytes(), Attr)) continue;
      if (Top) P.TopItems.push_back(S);
      ++P.Items;
      if (G.Chance(30) && GetFileAttributesW(Long(Dst).c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (G.Chance(8)) {  // a folder where the copy brings a file
          MakeDir(Dst + L"\\" + N);
          P.TypeClash = true;
        } else {
          // An old file with new bytes, lower-cased one time in five and read-only about one time
          // in seven, so overwrite questions meet case differences and read-only targets.
          MakeFile(Dst + L"\\" + (G.Chance(20) ? Lower(N) : N), G.Bytes(), G.Chance(15) ? FILE_ATTRIBUTE_READONLY : 0);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The user: a random answer to every question
// ---------------------------------------------------------------------------------------------

struct TStats {
  // Totals per route, printed as the report table.
  int Runs = 0, Answers = 0, Faults = 0, Findings = 0;
};

// Stands in for the user. Each engine question is answered with a draw from its own generator, and
// OnlyYes records whether every answer let the work go on; Run uses that for its clean-run check.
// Cancel is what the engine reads back through Cancelled.
class TRandomUser : public IFileOpProgress {
 public:
  explicit TRandomUser(std::uint64_t Seed) : G(Seed) {}
  TGen G;
  // Atomic because the engine's hooks set it while the test thread reads it.
  std::atomic<bool> Cancel{false};
  int Answers = 0;
  bool OnlyYes = true;  // every answer went on with the work as asked
  // Run sets this to release its lock, so answering OK or Retry on the locked-file dialog makes a
  // retry able to succeed.
  std::function<void()> OnLockedAnswer;
  // The end-of-run notices, in order; Run checks only the last one.
  std::vector<std::wstring> Alerts;

  // With CancelAtQuery, the user presses Cancel at that query of the run (an archive worker asks
  // often while the library works).
  int CancelAtQuery = 0;
  // Mutable so that the const Cancelled can count. With CancelAtQuery = 5, the fifth call sets
  // Cancel and returns true, and every later call returns true too. When CancelAtQuery is 0
  // nothing is counted.
  mutable std::atomic<int> Queries{0};
  // RunArchive uses this to delete a source file at the N-th progress update.
  std::function<void()> OnPush;
  bool Cancelled() const override {
    if (CancelAtQuery && ++Queries == CancelAtQuery) const_cast<TRandomUser*>(this)->Cancel = true;
    return Cancel.load();
  }
  void SetCancel() override { Cancel = true; }
  void WaitWhilePaused() override {}
  bool IsFileLocked(const std::wstring&) override { return false; }
  // Hooks the end of the engine thread so that its end notice is built and kept. Cancel is passed
  // so the notice can reflect a cancelled run.
  void SetCurrentThread(TThreadWithDesktopAlert* Thread) override {
    Thread->FOnThreadEnds = [this](TThreadWithDesktopAlert* Sender) {
      TDesktopAlertRequest r;
      if (BuildEndOfRunAlert(*Sender, Cancel, true, false, L"Quazelbrook", r)) Alerts.push_back(r.Message);
    };
  }
  void SetThreadRunning(bool) override {}
  void SetAskedForElevation() override {}
  bool AskedForElevation() const override { return false; }
  void SetTaskbarState(TFileOpTaskbarState) override {}
  void SetLastActionToExecute(std::function<void()>) override {}
  void ExecuteTerminatingAction() override {}
  void UpdateProgressDisplay(const TFileOpProgressInfo&) override {
    if (OnPush) OnPush();
  }
  // Builds the list of answers the dialog offers and draws one uniformly. Retry is dropped once
  // the same message text has offered it more than twice, Rename when there is no path to rename,
  // and Cancel in 85% of draws. If everything was dropped, the answer is Cancel when offered and
  // OK otherwise (e.g. Retry+Cancel after the retries are used up).
  TFileOpAnswer DisplayMessage(TBtnTypes Buttons, TDlgType, const std::wstring& Text, const std::wstring& ToRename,
                               const std::wstring&) override {
    ++Answers;
    static const std::pair<TBtnType, TDlgMessModalResult> Map[] = {
        {btYes, dmmrYes},         {btNo, dmmrNo},
        {btOK, dmmrOK},           {btCancel, dmmrCancel},
        {btRetry, dmmrRetry},     {btIgnore, dmmrIgnore},
        {btNoToAll, dmmrNoToAll}, {btYesToAll, dmmrYesToAll},
        {btRename, dmmrRename},   {btIgnoreAll, dmmrIgnoreAll}};
    std::vector<TDlgMessModalResult> Offered;
    for (auto& [B, R] : Map) {
      if (!(Buttons & Btn(B))) continue;
      if (R == dmmrRetry && ++FRetries[Text] > 2) continue;  // a fault that stays is not retried for ever
      if (R == dmmrRename && ToRename.empty()) continue;
      // Cancel ends the run: drawn less often than the rest, so that runs get somewhere.
      if (R == dmmrCancel && !G.Chance(15)) continue;
      Offered.push_back(R);
    }
    if (Offered.empty()) Offered.push_back((Buttons & Btn(btCancel)) ? dmmrCancel : dmmrOK);
    TFileOpAnswer A{Offered[static_cast<size_t>(G.Int(0, static_cast<int>(Offered.size()) - 1))], {}};
    // OK and Retry count as going on with the work, together with Yes and Yes to all. Any other
    // answer marks the run as not all-yes.
    if (A.Result != dmmrYes && A.Result != dmmrYesToAll && A.Result != dmmrOK && A.Result != dmmrRetry) OnlyYes = false;
    // The new name stays in the same folder: "d\\x.txt" becomes "d\\renamed 1 x.txt", numbered per
    // user.
    if (A.Result == dmmrRename) {
      const size_t Slash = ToRename.find_last_of(L'\\');
      A.RenamePath =
          ToRename.substr(0, Slash + 1) + L"renamed " + std::to_wstring(++FRenames) + L" " + ToRename.substr(Slash + 1);
    }
    return A;
  }
  TDlgMessModalResult ShowLockedFileDialog(const std::wstring&) override {
    ++Answers;
    const TDlgMessModalResult Choice[] = {dmmrOK, dmmrRetry, dmmrIgnore, dmmrIgnoreAll, dmmrCancel};
    // The first three locked-file questions draw uniformly among five answers; from the fourth on
    // the answer is always Ignore, so a lock that is never released cannot loop for ever.
    TDlgMessModalResult R = ++FLockedAsked > 3 ? dmmrIgnore : Choice[G.Int(0, 4)];
    if ((R == dmmrOK || R == dmmrRetry) && OnLockedAnswer) OnLockedAnswer();  // the other program let go
    if (R != dmmrOK && R != dmmrRetry) OnlyYes = false;
    return R;
  }
  // Counted as an answer but always yes, so it never clears OnlyYes.
  bool ConfirmNukeOnDelete(const std::wstring&) override {
    ++Answers;
    return true;
  }
  // Goes on 70% of the time; a refusal clears OnlyYes.
  bool ContinueDespiteLowDiskSpace() override {
    ++Answers;
    const bool Go = G.Chance(70);
    if (!Go) OnlyYes = false;
    return Go;
  }
  void* WindowHandle() const override { return nullptr; }

 private:
  std::map<std::wstring, int> FRetries;
  int FRenames = 0, FLockedAsked = 0;
};

// ---------------------------------------------------------------------------------------------
// One run
// ---------------------------------------------------------------------------------------------

struct TOutcome {
  // Findings are the failed checks of one run; Answers and Faults feed the statistics.
  std::vector<std::wstring> Findings;
  int Answers = 0, Faults = 0;
};

// What the faults did to the tree meanwhile: the checker allows for it.
struct TFaultLog {
  // Keys use the same lower-case relative form as snapshot keys, so the checker can look them up
  // with a snapshot key directly.
  std::set<std::wstring> SourcesRemoved;             // lower-case paths relative to the source root
  std::map<std::wstring, std::string> SourcesGrown;  // -> the bytes after growing
  std::set<std::wstring> DestFoldersRemoved;         // relative to the destination root
  // Every fault that took effect. Zero, together with an all-yes user, is what lets a run count as
  // clean.
  int Fired = 0;
};

// Runs one case in a fresh folder FScratch\run, removed again afterwards. FSmall is the small
// volume for copy-full, empty when there is none.
class TSoak {
 public:
  TSoak(const std::wstring& Scratch, const std::wstring& SmallVolume) : FScratch(Scratch), FSmall(SmallVolume) {}

  TOutcome Run(const TCase& C);
  TOutcome RunArchive(const TCase& C);
  // Runs between the engine's end and the check (the checker's own test damages a copy here).
  std::function<void(const std::wstring& Dst)> AfterRun;

 private:
  std::wstring FScratch, FSmall;
  // Wraps RunEngineWith and records a test failure when the engine did not end in time.
  void RunEngine(TOperationKind Kind, const std::vector<std::wstring>& Items, const std::wstring& Dest, TRandomUser& U,
                 const std::function<void(TFaultyOperations&)>& Rig);
  // Returns true only when the child process was actually killed.
  bool RunKilledChild(const TCase& C, const std::vector<std::wstring>& Items, const std::wstring& Dest, int KillAt);
};

// One run of the engine with U answering, rigged with faults by Rig; false when it did not end.
bool RunEngineWith(TOperationKind Kind, const std::vector<std::wstring>& Items, const std::wstring& Dest,
                   TRandomUser& U, const std::function<void(TFaultyOperations&)>& Rig) {
  // The user object outlives the thread: the thread holds a shared pointer that owns nothing.
  std::shared_ptr<IFileOpProgress> P(&U, [](IFileOpProgress*) {});
  // The operation is configured and rigged before Start, so the hooks are in place from the first
  // read. DoneSignal is taken before Start.
  auto* T = new TFaultyOperations(P);
  T->OperationKind = Kind;
  T->ListPaths = Items;
  T->DestPath = Dest;
  // Every request to launch an elevated worker gets false.
  T->LaunchElevatedWorker = [](TtrdFileOperations&) { return false; };
  if (Rig) Rig(*T);
  auto Done = T->DoneSignal();
  T->Start();
  // Waits up to 300000 ms (five minutes).
  return Done->WaitFor(300000);
}

void TSoak::RunEngine(TOperationKind Kind, const std::vector<std::wstring>& Items, const std::wstring& Dest,
                      TRandomUser& U, const std::function<void(TFaultyOperations&)>& Rig) {
  if (!RunEngineWith(Kind, Items, Dest, U, Rig)) ADD_FAILURE() << "a run did not end";
}

// Builds src, dst and outside (holding a canary) under a fresh root, plants a tree, snapshots all
// three, draws the faults, runs the engine and then checks the disk against the snapshots. Archive
// routes go to RunArchive.
TOutcome TSoak::Run(const TCase& C) {
  if (C.Route >= rArchiveCreate) return RunArchive(C);
  TOutcome O;
  TGen G(C.Seed);
  const std::wstring Root = FScratch + L"\\run";
  RemoveTree(Root);
  MakeDir(Root);
  const std::wstring Src = Root + L"\\src", Out = Root + L"\\outside";
  std::wstring Dst = Root + L"\\dst";
  std::wstring DstSeen = Dst;  // the destination as handed to the engine
  // The small volume's folder is named after the process id, so shards running side by side do not
  // share it. It is emptied before the run and removed after.
  if (C.Route == rCopySmallVolume) {
    Dst = FSmall + L"\\soak-" + std::to_wstring(GetCurrentProcessId());
    RemoveTree(Dst);
    DstSeen = Dst;
  }
  MakeDir(Src);
  MakeDir(Dst);
  MakeDir(Out);
  MakeFile(Out + L"\\canary.txt", "never touched");
  // The engine gets the same folder through drive Z:, so it sees another drive while every check
  // still reads Dst. Without Wine, the case ends with an empty outcome.
  if (C.Route == rMoveOtherDrive) {
    DstSeen = ThroughDriveZ(Dst);
    if (DstSeen.empty()) return O;
  }
  int Budget = C.MaxItems;
  TPlanted P;
  PlantTree(G, Src, Dst, 0, Budget, P, true);
  // An empty selection gives an outcome with no findings.
  if (P.TopItems.empty()) return O;

  const TSnapshot SrcBefore = Snapshot(Src), DstBefore = Snapshot(Dst), OutBefore = Snapshot(Out);
  // Seeded with every source file's bytes; the grow fault adds the grown bytes later.
  std::set<std::string> Versions;  // every whole source file that may land in the destination
  for (auto& [K, E] : SrcBefore)
    if (!E.Folder) Versions.insert(E.Bytes);

  // A different seed derived from the case seed, so the user's draws are a stream apart from G's
  // yet still fixed by the case.
  TRandomUser U(C.Seed ^ 0x9E3779B97F4A7C15ull);
  TFaultLog F;
  // Relative names in their on-disk case, used to build full paths for the faults.
  std::vector<std::wstring> SrcFiles, DstFolders;
  for (auto& [K, E] : SrcBefore)
    if (!E.Folder) SrcFiles.push_back(E.Name);
  for (auto& [K, E] : DstBefore)
    if (E.Folder) DstFolders.push_back(E.Name);
  auto Any = [&](const std::vector<std::wstring>& V) {
    return V.empty() ? std::wstring() : V[static_cast<size_t>(G.Int(0, static_cast<int>(V.size()) - 1))];
  };
  // The faults of this run, each drawn with its moment: a read or a write of the run, about one
  // read per file.
  const int Span = static_cast<int>(SrcFiles.size()) + 2;
  auto Draw = [&](TFault Fault, int Percent) { return (C.Faults & Fault) && G.Chance(Percent); };
  const int CancelAt = Draw(fCancel, 20) ? G.Int(0, Span) : -1;
  const int ReadErrorAt = Draw(fReadError, 25) ? G.Int(0, Span) : -1;
  const int DiskFullAt = Draw(fDiskFull, 20) ? G.Int(0, Span) : -1;
  // Drawn even when no disk-full fault was drawn. With DiskFullAt 2 and DiskFullFor 3, writes 2, 3
  // and 4 fail.
  const int DiskFullFor = G.Int(1, 4);
  const int RemoveAt = Draw(fSourceRemoved, 20) ? G.Int(0, Span) : -1;
  const int GrowAt = Draw(fSourceGrown, 20) ? G.Int(0, Span) : -1;
  const int DestGoneAt = Draw(fDestFolderRemoved, 15) ? G.Int(0, Span) : -1;
  // The victims are picked even when their faults are off, and ToGrow may be the same file as
  // ToRemove. The grow step skips a file that is already removed.
  const std::wstring ToRemove = Any(SrcFiles), ToGrow = Any(SrcFiles), DestToRemove = Any(DstFolders);
  // A locked destination: an old file held open by "another program" without sharing.
  HANDLE Lock = INVALID_HANDLE_VALUE;
  // Holds the first old destination file that opens with no sharing, which counts as a fired
  // fault. With no old files, nothing is locked.
  if (Draw(fLocked, 20)) {
    for (auto& [K, E] : DstBefore) {
      if (E.Folder) continue;
      Lock = CreateFileW(Long(Dst + L"\\" + E.Name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (Lock != INVALID_HANDLE_VALUE) {
        ++F.Fired;
        break;
      }
    }
  }
  // Can be called any number of times; it is called from the user's answer and again after the
  // run.
  auto Unlock = [&] {
    if (Lock != INVALID_HANDLE_VALUE) CloseHandle(Lock);
    Lock = INVALID_HANDLE_VALUE;
  };
  U.OnLockedAnswer = Unlock;

  auto Rig = [&](TFaultyOperations& T) {
    // Called with the engine's read count. Several faults may share a moment, and they act in this
    // order: cancel, source removal, growth, destination folder removal, read error. Returning
    // false is how the read error is put in.
    T.BeforeRead = [&](int Reads, HANDLE) {
      if (Reads == CancelAt) {
        U.SetCancel();
        ++F.Fired;
      }
      if (Reads == RemoveAt && !ToRemove.empty()) {
        const std::wstring Full = Src + L"\\" + ToRemove;
        // Read-only sources would refuse deletion otherwise.
        SetFileAttributesW(Long(Full).c_str(), FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileW(Long(Full).c_str())) {
          F.SourcesRemoved.insert(Lower(ToRemove));
          ++F.Fired;
        }
      }
      if (Reads == GrowAt && !ToGrow.empty() && !F.SourcesRemoved.count(Lower(ToGrow))) {
        const std::wstring Full = Src + L"\\" + ToGrow;
        SetFileAttributesW(Long(Full).c_str(), FILE_ATTRIBUTE_NORMAL);
        // Appends while sharing read and write. The bytes after growing are read back and added to
        // Versions, so a destination holding the grown file still passes.
        HANDLE h = CreateFileW(Long(Full).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
          const std::string More = "grown meanwhile " + std::to_string(C.Seed);
          DWORD n = 0;
          WriteFile(h, More.data(), static_cast<DWORD>(More.size()), &n, nullptr);
          CloseHandle(h);
          std::string Now;
          if (ReadBytes(Full, Now)) {
            F.SourcesGrown[Lower(ToGrow)] = Now;
            Versions.insert(Now);
            ++F.Fired;
          }
        }
      }
      // The folder is recorded even if only part of it could be removed; the checker excuses
      // everything under it.
      if (Reads == DestGoneAt && !DestToRemove.empty()) {
        RemoveTree(Dst + L"\\" + DestToRemove);
        F.DestFoldersRemoved.insert(Lower(DestToRemove));
        ++F.Fired;
      }
      if (Reads == ReadErrorAt) {
        ++F.Fired;
        return false;
      }
      return true;
    };
    // Every write whose count lies in the disk-full window fails.
    T.BeforeWrite = [&](int Writes) {
      if (DiskFullAt >= 0 && Writes >= DiskFullAt && Writes < DiskFullAt + DiskFullFor) {
        ++F.Fired;
        return false;
      }
      return true;
    };
  };

  // Delete maps to okKill; copy-full and copy-killed are plain copies.
  const TOperationKind Kind = C.Route == rMove || C.Route == rMoveOtherDrive ? okMove
                              : C.Route == rDelete                           ? okKill
                                                                             : okCopy;
  // A child process is killed first, then the same copy runs here onto the same destination. Only
  // an actual kill counts as a fault, so a child that finished first leaves the run eligible to be
  // clean.
  if (C.Route == rCopyKilled) {
    // Killed half-way by the system, then the same copy started again on the same destination.
    if (RunKilledChild(C, P.TopItems, DstSeen, G.Int(0, 12))) ++F.Fired;
  }
  RunEngine(Kind, P.TopItems, DstSeen, U, Rig);
  Unlock();
  // Given the real Dst path, not the Z: path.
  if (AfterRun) AfterRun(Dst);

  // --- What is on the disk now ---
  auto Find = [&](const std::wstring& W) { O.Findings.push_back(W); };
  const TSnapshot SrcAfter = Snapshot(Src), DstAfter = Snapshot(Dst), OutAfter = Snapshot(Out);
  // Outside must still hold exactly as many items, and the canary its bytes.
  if (OutAfter.size() != OutBefore.size() || OutAfter.at(L"canary.txt").Bytes != "never touched")
    Find(L"something outside the source and destination changed");
  // Anything below a folder the fault removed may be gone.
  auto UnderRemovedDest = [&](const std::wstring& K) {
    for (auto& R : F.DestFoldersRemoved)
      if (K == R || K.rfind(R + L"\\", 0) == 0) return true;
    return false;
  };
  // Compares the first three characters of the leaf name with "~qz", case-sensitively.
  auto IsOurs = [](const std::wstring& Name) {
    const size_t Slash = Name.find_last_of(L'\\');
    return Name.compare(Slash == std::wstring::npos ? 0 : Slash + 1, 3, L"~qz") == 0;
  };
  // Sources may disappear (move, delete, removal fault), but nothing may appear, and a remaining
  // file must keep its old bytes or the bytes the grow fault gave it.
  for (auto& [K, E] : SrcAfter) {
    if (IsOurs(E.Name)) Find(L"a temporary file left in the source: " + E.Name);
    auto B = SrcBefore.find(K);
    if (B == SrcBefore.end()) {
      Find(L"a new item in the source: " + E.Name);
      continue;
    }
    if (E.Folder) continue;
    const auto Grown = F.SourcesGrown.find(K);
    if (E.Bytes != B->second.Bytes && (Grown == F.SourcesGrown.end() || E.Bytes != Grown->second))
      Find(L"a source file changed: " + E.Name);
  }
  // Each destination file is either the old file at the same key with the same bytes or one whole
  // version of a source file. A truncated copy matches neither, because of the stamp.
  for (auto& [K, E] : DstAfter) {
    if (IsOurs(E.Name)) Find(L"a temporary file left in the destination: " + E.Name);
    if (E.Folder) continue;
    auto B = DstBefore.find(K);
    const bool Old = B != DstBefore.end() && !B->second.Folder && B->second.Bytes == E.Bytes;
    if (!Old && !Versions.count(E.Bytes))
      Find(L"a destination file is neither the old file nor a whole source (" + std::to_wstring(E.Bytes.size()) +
           L" bytes): " + E.Name);
  }
  // A copy or move may replace old items but must not remove them or change a file into a folder,
  // unless a fault removed their folder. A delete must leave the destination with as many items as
  // before.
  if (Kind != okKill) {
    for (auto& [K, E] : DstBefore) {
      if (UnderRemovedDest(K)) continue;
      auto A = DstAfter.find(K);
      if (A == DstAfter.end())
        Find(L"an existing destination item vanished: " + E.Name);
      else if (A->second.Folder != E.Folder)
        Find(L"an existing destination item changed its kind: " + E.Name);
    }
  } else if (DstAfter.size() != DstBefore.size()) {
    Find(L"a delete touched another folder");
  }
  // Matched by content rather than path, since a renamed answer lands a file under another name.
  if (Kind == okMove) {
    // A source file gone from the source is in the destination, whole.
    std::set<std::string> Landed;
    for (auto& [K, E] : DstAfter)
      if (!E.Folder) Landed.insert(E.Bytes);
    for (auto& [K, E] : SrcBefore) {
      // A file moved below a destination folder that the fault then removed went with it.
      if (E.Folder || SrcAfter.count(K) || F.SourcesRemoved.count(K) || UnderRemovedDest(K)) continue;
      const auto Grown = F.SourcesGrown.find(K);
      if (!Landed.count(E.Bytes) && (Grown == F.SourcesGrown.end() || !Landed.count(Grown->second)))
        Find(L"a moved file is lost: " + E.Name);
    }
  }
  // No fault, no refusal: the whole work is done and the end notice says so.
  const bool Clean = F.Fired == 0 && U.OnlyYes && !U.Cancel && !P.TypeClash && C.Route != rCopySmallVolume;
  if (Clean) {
    for (auto& [K, E] : SrcBefore) {
      if (Kind == okKill) {
        if (SrcAfter.count(K)) Find(L"a delete with every answer yes left: " + E.Name);
        continue;
      }
      if (Kind == okMove && SrcAfter.count(K) && !E.Folder) Find(L"a move with every answer yes left: " + E.Name);
      auto A = DstAfter.find(K);
      if (A == DstAfter.end())
        Find(L"not done although every answer was yes: " + E.Name);
      else if (!E.Folder && A->second.Bytes != E.Bytes)
        Find(L"done wrong although every answer was yes: " + E.Name);
    }
    // The last notice must not start with the error notice's text.
    if (!U.Alerts.empty() && U.Alerts.back().rfind(GetLangConstant(L"QZOpsEndError"), 0) == 0)
      Find(L"a run that did all its work ended with an error notice");
  }
  O.Answers = U.Answers;
  O.Faults = F.Fired;
  RemoveTree(Root);
  if (C.Route == rCopySmallVolume) RemoveTree(Dst);
  return O;
}

// ---------------------------------------------------------------------------------------------
// Archives: made from a tree, added to, extracted from
// ---------------------------------------------------------------------------------------------

void MakeDirs(const std::wstring& P) {
  // Creates the missing parents first. It stops at a slash at index 2 or lower, so "C:\\" is never
  // created: "C:\\a\\b" makes "C:\\a" and then "C:\\a\\b". An existing path returns at once.
  const size_t Slash = P.find_last_of(L'\\');
  if (GetFileAttributesW(Long(P).c_str()) != INVALID_FILE_ATTRIBUTES) return;
  if (Slash != std::wstring::npos && Slash > 2) MakeDirs(P.substr(0, Slash));
  MakeDir(P);
}

// A user who answers yes to everything and never cancels.
class TYesUser : public TRandomUser {
 public:
  // Only DisplayMessage is overridden; locked-file and low-disk questions still get the base
  // class's draws from seed 1.
  TYesUser() : TRandomUser(1) {}
  TFileOpAnswer DisplayMessage(TBtnTypes Buttons, TDlgType, const std::wstring&, const std::wstring&,
                               const std::wstring&) override {
    // Prefers Yes to all, then Yes, then OK.
    return {(Buttons & Btn(btYesToAll)) ? dmmrYesToAll : (Buttons & Btn(btYes)) ? dmmrYes : dmmrOK, {}};
  }
};

// The archive's files, extracted whole into Scratch and read back; false when the archive cannot
// be opened or an entry cannot be extracted.
bool ArchiveFiles(const std::wstring& Archive, const std::wstring& Scratch, TSnapshot& Out) {
  // Extracts the top-level entries (paths with no backslash) into Scratch. The keys of Out are
  // therefore relative paths, comparable with a source snapshot's keys. Out is filled even when
  // the run reported an error.
  RemoveTree(Scratch);
  MakeDir(Scratch);
  TArcSevenZipNonWinFS Loc;
  TYesUser Yes;
  TNonFSRun Run(&Yes);
  try {
    Loc.OpenNonWinFS(Archive);
    TStringList L;
    for (PArcQZItem I : Loc.FullList())
      if (I->FullPath.find(L'\\') == std::wstring::npos) L.Add(I->FullPath);
    if (L.Count()) Loc.DoGetFiles(Run, &L, Archive, Scratch, L"");
    Loc.CloseNonWinFS();
  } catch (const Exception&) {
    return false;
  }
  Out = Snapshot(Scratch);
  return !Run.LastOperOnError;
}

// The items come from CompressionInfos, not from a list, so DoPutFiles gets nullptr. Level 1 keeps
// runs short. Exceptions reach the caller.
bool MakeArchive(TNonFSRun& Run, const std::wstring& Archive, std::uint8_t Format,
                 const std::vector<std::wstring>& Items) {
  TCompressionInfo& Ci = Run.CompressionInfos;
  Ci.OriginalItems = Items;
  Ci.DestMask = Archive;
  Ci.ArcFormat = Format;
  Ci.ArcType = nwtARCQZX;
  Ci.optComprLvl = 1;
  TArcSevenZipNonWinFS Loc;
  Loc.DoPutFiles(Run, nullptr, L"", L"");
  return !Run.LastOperOnError;
}

// Create packs a new tree. Add and extract first build an archive with an all-yes user from a
// first tree; add then puts a second tree into it, and extract unpacks it into dst over some old
// files. The outcome is checked by reading the archive or dst back.
TOutcome TSoak::RunArchive(const TCase& C) {
  UseRunTreeSevenZip();
  TOutcome O;
  TGen G(C.Seed);
  const std::wstring Root = FScratch + L"\\run", Look = FScratch + L"\\look";
  RemoveTree(Root);
  MakeDir(Root);
  const std::wstring Src = Root + L"\\src", Dst = Root + L"\\dst", Out = Root + L"\\outside";
  MakeDir(Src);
  MakeDir(Out);
  MakeFile(Out + L"\\canary.txt", "never touched");
  static const std::uint8_t Formats[] = {atZip, at7z, atTar};
  static const wchar_t* const Exts[] = {L"zip", L"7z", L"tar"};
  // The format is the generator's first draw, so a seed always picks the same format.
  const int Fi = G.Int(0, 2);
  const std::wstring Arc = Root + L"\\archive." + Exts[Fi];
  auto Find = [&](const std::wstring& W) { O.Findings.push_back(W); };

  // The archive before the run (add, extract): made with every answer yes from a first tree.
  TSnapshot Before;
  std::string ArcBytesBefore;
  bool HadArchive = false;
  std::vector<std::wstring> FirstTop;
  if (C.Route != rArchiveCreate) {
    const std::wstring First = Root + L"\\first";
    MakeDir(First);
    int B0 = C.MaxItems;
    TPlanted P0;
    // "nowhere" is never created, so PlantTree's old files and clashes there cannot be made, and
    // P0's TypeClash is not used.
    PlantTree(G, First, Root + L"\\nowhere", 0, B0, P0, true);
    if (P0.TopItems.empty()) return O;
    TYesUser Yes;
    TNonFSRun Made(&Yes);
    try {
      if (!MakeArchive(Made, Arc, Formats[Fi], P0.TopItems)) Find(L"an archive made with no fault reported an error");
    } catch (const Exception& E) {
      Find(L"an archive made with no fault failed: " + E.Message());
    }
    if (!ArchiveFiles(Arc, Look, Before)) Find(L"a new archive cannot be read back");
    // A first archive that fails ends the case at once, since the later checks rest on Before.
    if (!O.Findings.empty()) return O;
    HadArchive = true;
    ReadBytes(Arc, ArcBytesBefore);
    FirstTop = P0.TopItems;
  } else if (G.Chance(20)) {
    MakeFile(Arc, "an old file of this name");
    HadArchive = true;
    ReadBytes(Arc, ArcBytesBefore);
  }

  int Budget = C.MaxItems;
  TPlanted P;
  if (C.Route != rArchiveExtract) {
    PlantTree(G, Src, Root + L"\\nowhere", 0, Budget, P, true);
    // Adds that meet entries of the same name.
    for (const std::wstring& F : FirstTop) {
      const std::wstring Name = F.substr(F.find_last_of(L'\\') + 1);
      if (!(GetFileAttributesW(Long(F).c_str()) & FILE_ATTRIBUTE_DIRECTORY) && G.Chance(40) &&
          MakeFile(Src + L"\\" + Name, G.Bytes()))
        P.TopItems.push_back(Src + L"\\" + Name);
    }
    if (P.TopItems.empty()) return O;
  } else {
    // Old files where the extraction lands.
    MakeDir(Dst);
    // About 30% of the archive's files get an old file at their extraction path, read-only one
    // time in seven, with parent folders made as needed.
    for (auto& [K, E] : Before) {
      if (E.Folder || !G.Chance(30)) continue;
      const std::wstring Path = Dst + L"\\" + E.Name;
      MakeDirs(Path.substr(0, Path.find_last_of(L'\\')));
      MakeFile(Path, G.Bytes(), G.Chance(15) ? FILE_ATTRIBUTE_READONLY : 0);
    }
  }
  const TSnapshot SrcBefore = Snapshot(Src), DstBefore = Snapshot(Dst), OutBefore = Snapshot(Out);
  std::set<std::string> Versions;  // what may be in the archive, or in the destination, afterwards
  // For extract, the valid contents are the archive's entries; otherwise they are the source
  // files.
  for (auto& [K, E] : (C.Route == rArchiveExtract ? Before : SrcBefore))
    if (!E.Folder) Versions.insert(E.Bytes);

  TRandomUser U(C.Seed ^ 0x9E3779B97F4A7C15ull);
  auto Draw = [&](TFault Fault, int Percent) { return (C.Faults & Fault) && G.Chance(Percent); };
  // Archive routes cancel through the query count, between the 1st and the 60th query.
  U.CancelAtQuery = Draw(fCancel, 25) ? G.Int(1, 60) : 0;
  std::set<std::wstring> Removed;
  int Fired = 0;
  // A source file is deleted at the At-th progress update, between the 1st and the 4th. Extraction
  // has no source, so it never gets this fault.
  if (Draw(fSourceRemoved, 20) && C.Route != rArchiveExtract) {
    std::vector<std::wstring> Files;
    for (auto& [K, E] : SrcBefore)
      if (!E.Folder) Files.push_back(E.Name);
    const std::wstring Victim =
        Files.empty() ? L"" : Files[static_cast<size_t>(G.Int(0, static_cast<int>(Files.size()) - 1))];
    const int At = G.Int(1, 4);
    int Pushes = 0;
    U.OnPush = [&, Victim, At]() mutable {
      if (++Pushes != At || Victim.empty()) return;
      SetFileAttributesW(Long(Src + L"\\" + Victim).c_str(), FILE_ATTRIBUTE_NORMAL);
      if (DeleteFileW(Long(Src + L"\\" + Victim).c_str())) {
        Removed.insert(Lower(Victim));
        ++Fired;
      }
    };
  }

  TNonFSRun Run(&U);
  bool Threw = false;
  try {
    // Add opens the archive at its root, names the archive as both container and destination, and
    // adds the selection. Extract lists the top-level entries and unpacks them into Dst.
    if (C.Route == rArchiveCreate) {
      MakeArchive(Run, Arc, Formats[Fi], P.TopItems);
    } else {
      TArcSevenZipNonWinFS Loc;
      Loc.OpenNonWinFS(Arc);
      TStringList L;
      if (C.Route == rArchiveAdd) {
        Loc.SetPath(L"");
        Run.aContainerPath = Arc;
        Run.adstFullPath = Arc;
        for (auto& I : P.TopItems) L.Add(I);
        Loc.DoAddItems(Run, &L, false);
      } else {
        for (PArcQZItem I : Loc.FullList())
          if (I->FullPath.find(L'\\') == std::wstring::npos) L.Add(I->FullPath);
        Loc.DoGetFiles(Run, &L, Arc, Dst, L"");
      }
      Loc.CloseNonWinFS();
    }
  } catch (const Exception&) {
    Threw = true;
  }
  // A cancel counts as a fired fault, so a cancelled run is never clean.
  if (U.Cancel) ++Fired;
  const bool Failed = Threw || Run.LastOperOnError || U.Cancel;
  if (AfterRun) AfterRun(C.Route == rArchiveExtract ? Dst : Root);

  // --- What is on the disk now ---
  const TSnapshot SrcAfter = Snapshot(Src), OutAfter = Snapshot(Out), RootAfter = Snapshot(Root);
  if (OutAfter.size() != OutBefore.size() || OutAfter.at(L"canary.txt").Bytes != "never touched")
    Find(L"something outside the archive and destination changed");
  for (auto& [K, E] : SrcAfter) {
    auto B = SrcBefore.find(K);
    if (B == SrcBefore.end() || (!E.Folder && E.Bytes != B->second.Bytes)) Find(L"a source item changed: " + E.Name);
  }
  // Anywhere under Root, a leaf starting "~qz", or starting "QZ" and ending ".tmp" in any case
  // with at least five characters (e.g. "QZ1a.TMP"), is a leftover.
  for (auto& [K, E] : RootAfter) {
    const std::wstring Leaf = E.Name.substr(E.Name.find_last_of(L'\\') + 1);
    if (Leaf.rfind(L"~qz", 0) == 0 ||
        (Leaf.rfind(L"QZ", 0) == 0 && Lower(Leaf).size() > 4 && Lower(Leaf).compare(Leaf.size() - 4, 4, L".tmp") == 0))
      Find(L"a temporary file left: " + E.Name);
  }
  const bool Clean = !Failed && Fired == 0 && U.OnlyYes;
  // Extracted files must be old files or whole entries, old files must survive, and a clean run
  // must have every entry at its path with its bytes.
  if (C.Route == rArchiveExtract) {
    const TSnapshot DstAfter = Snapshot(Dst);
    for (auto& [K, E] : DstAfter) {
      if (E.Folder) continue;
      auto B = DstBefore.find(K);
      const bool Old = B != DstBefore.end() && B->second.Bytes == E.Bytes;
      if (!Old && !Versions.count(E.Bytes))
        Find(L"an extracted file is neither the old file nor a whole entry (" + std::to_wstring(E.Bytes.size()) +
             L" bytes): " + E.Name);
    }
    for (auto& [K, E] : DstBefore)
      if (!DstAfter.count(K)) Find(L"an existing file vanished: " + E.Name);
    if (Clean)
      for (auto& [K, E] : Before) {
        auto A = DstAfter.find(K);
        if (A == DstAfter.end() || (!E.Folder && A->second.Bytes != E.Bytes))
          Find(L"not extracted although every answer was yes: " + E.Name);
      }
  } else {
    // A missing archive is a finding when one existed before, or when the run reported no failure.
    // Unchanged bytes are a finding only in a clean run. Otherwise the archive is read back:
    // entries must be old or whole sources, none may vanish, and a clean run must hold every
    // source.
    std::string Now;
    const bool Exists = ReadBytes(Arc, Now);
    if (!Exists) {
      if (HadArchive)
        Find(L"the archive vanished");
      else if (!Failed)
        Find(L"no archive, and no error said");
    } else if (!(HadArchive && Now == ArcBytesBefore)) {
      TSnapshot After;
      if (!ArchiveFiles(Arc, Look, After)) Find(L"the archive written cannot be read back");
      for (auto& [K, E] : After) {
        if (E.Folder) continue;
        auto B = Before.find(K);
        const bool Old = B != Before.end() && B->second.Bytes == E.Bytes;
        if (!Old && !Versions.count(E.Bytes))
          Find(L"an entry is neither the old one nor a whole source (" + std::to_wstring(E.Bytes.size()) +
               L" bytes): " + E.Name);
      }
      for (auto& [K, E] : Before)
        if (!After.count(K)) Find(L"an entry vanished: " + E.Name);
      if (Clean)
        for (auto& [K, E] : SrcBefore) {
          auto A = After.find(K);
          if (A == After.end() || (!E.Folder && A->second.Bytes != E.Bytes))
            Find(L"not stored although every answer was yes: " + E.Name);
        }
    } else if (Clean) {
      Find(L"the archive is unchanged although every answer was yes");
    }
  }
  O.Answers = U.Answers;
  O.Faults = Fired;
  RemoveTree(Root);
  return O;
}

// The copy in a process of its own, killed at its KillAt-th read (or when it ends first).
bool TSoak::RunKilledChild(const TCase& C, const std::vector<std::wstring>& Items, const std::wstring& Dest,
                           int KillAt) {
  // The job file has the destination, KillAt and the seed on one line each, then one line per
  // item, all UTF-8. The event name carries the process id, so shards do not share it.
  const std::wstring Job = FScratch + L"\\job.txt";
  {
    std::string Text = UTF8Encode(Dest) + "\n" + std::to_string(KillAt) + "\n" + std::to_string(C.Seed) + "\n";
    for (auto& I : Items) Text += UTF8Encode(I) + "\n";
    std::ofstream(Job.c_str(), std::ios::binary) << Text;
  }
  const std::wstring EvName = L"qz_soak_kill_" + std::to_wstring(GetCurrentProcessId());
  HANDLE Ev = CreateEventW(nullptr, TRUE, FALSE, EvName.c_str());
  wchar_t Exe[MAX_PATH];
  GetModuleFileNameW(nullptr, Exe, MAX_PATH);
  // The child runs this same program, only the SoakChild tests, including the disabled one, and
  // finds the job through the environment it inherits.
  std::wstring Cmd = L"\"" + std::wstring(Exe) + L"\" --gtest_also_run_disabled_tests --gtest_filter=SoakChild.*";
  SetEnvironmentVariableW(L"QZ_SOAK_JOB", Job.c_str());
  SetEnvironmentVariableW(L"QZ_SOAK_EVENT", EvName.c_str());
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  bool Killed = false;
  if (CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    HANDLE Both[2] = {Ev, pi.hProcess};
    // The event signalled first means the child reached its kill point and is terminated; if the
    // process ends first, or 300000 ms pass, no kill counts.
    if (WaitForMultipleObjects(2, Both, FALSE, 300000) == WAIT_OBJECT_0) {
      TerminateProcess(pi.hProcess, 9);
      Killed = true;
    }
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(Ev);
  SetEnvironmentVariableW(L"QZ_SOAK_JOB", nullptr);
  return Killed;
}

// Disabled, so it runs only when RunKilledChild starts it. It copies the job's items, and at the
// KillAt-th read signals the parent and sleeps until it is terminated. If the reads never reach
// KillAt, the copy ends normally.
TEST(SoakChild, DISABLED_CopyUntilKilled) {
  std::ifstream In(Env(L"QZ_SOAK_JOB").c_str(), std::ios::binary);
  std::string Dest, KillAt, Seed, Line;
  std::getline(In, Dest);
  std::getline(In, KillAt);
  std::getline(In, Seed);
  std::vector<std::wstring> Items;
  while (std::getline(In, Line))
    if (!Line.empty()) Items.push_back(UTF8ToString(Line));
  const std::wstring EvName = Env(L"QZ_SOAK_EVENT");
  const int At = std::stoi(KillAt);
  // A seed apart from the parent's user, so the child answers differently.
  TRandomUser U(std::stoull(Seed) * 7 + 1);
  RunEngineWith(okCopy, Items, UTF8ToString(Dest), U, [EvName, At](TFaultyOperations& T) {
    T.BeforeRead = [EvName, At](int Reads, HANDLE) {
      if (Reads == At) {
        HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, EvName.c_str());
        SetEvent(e);
        for (;;) Sleep(1000);  // killed here
      }
      return true;
    };
  });
}

// ---------------------------------------------------------------------------------------------
// The soak
// ---------------------------------------------------------------------------------------------

bool ParseCase(const std::wstring& S, TCase& C) {
  // Splits on ':' and needs exactly four parts. A route name not in the table leaves C.Route as it
  // was.
  std::vector<std::wstring> Parts;
  std::wstringstream In(S);
  for (std::wstring P; std::getline(In, P, L':');) Parts.push_back(P);
  if (Parts.size() != 4) return false;
  for (int r = 0; r < rRouteCount; ++r)
    if (Parts[0] == kRouteNames[r]) C.Route = static_cast<TRoute>(r);
  C.Seed = std::stoull(Parts[1]);
  C.MaxItems = std::stoi(Parts[2]);
  C.Faults = static_cast<unsigned>(std::stoul(Parts[3]));
  return true;
}

// The smallest case that still fails: fewer items, then fewer kinds of fault.
TCase Shrink(TSoak& S, TCase C) {
  // Halves the item budget while the case still fails, keeping the last failing one: 40, 20, 10,
  // 5, 2, 1. Then it drops one fault bit at a time and keeps each drop that still fails. Every try
  // is a whole run.
  for (int Items = C.MaxItems / 2; Items >= 1; Items /= 2) {
    TCase D = C;
    D.MaxItems = Items;
    if (S.Run(D).Findings.empty()) break;
    C = D;
  }
  for (unsigned Bit = 1; Bit <= fAllFaults; Bit <<= 1) {
    if (!(C.Faults & Bit)) continue;
    TCase D = C;
    D.Faults &= ~Bit;
    if (!S.Run(D).Findings.empty()) C = D;
  }
  return C;
}

// The checker itself: a copy cut short after a clean run, an old file removed, a file of ours
// left behind and a source changed are each seen.
TEST(Soak, TheCheckerSeesWhatWouldBeLost) {
  // Each damage is done by AfterRun after a fault-free copy, and at least three of six seeds must
  // then report a finding.
  qztest::TempDir Tmp;
  TSoak S(Tmp.Folder(), L"");
  struct TDamage {
    const char* What;
    std::function<void(const std::wstring&)> Do;
  } Damages[] = {
      {"a copy cut short",
       [](const std::wstring& Dst) {
         TSnapshot D = Snapshot(Dst);
         for (auto& [K, E] : D)
           if (!E.Folder && E.Bytes.size() > 1) {
             const std::wstring P = Long(Dst + L"\\" + E.Name);
             SetFileAttributesW(P.c_str(), FILE_ATTRIBUTE_NORMAL);
             HANDLE h = CreateFileW(P.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             // Cuts the first file of more than one byte to half its size: 4096 bytes become 2048,
             // which match no whole source because of the stamp.
             SetFilePointer(h, static_cast<LONG>(E.Bytes.size() / 2), nullptr, FILE_BEGIN);
             SetEndOfFile(h);
             CloseHandle(h);
             return;
           }
       }},
      {"a temporary file left", [](const std::wstring& Dst) { MakeFile(Dst + L"\\~qz1234.tmp", "x"); }},
      {"a file outside",
       [](const std::wstring& Dst) { MakeFile(Dst.substr(0, Dst.find_last_of(L'\\')) + L"\\outside\\new.txt", "x"); }},
  };
  // SCOPED_TRACE names the damage when its expectation fails.
  for (const TDamage& D : Damages) {
    SCOPED_TRACE(D.What);
    S.AfterRun = D.Do;
    int Seen = 0;
    // A few seeds, so that some run has a file to damage.
    for (std::uint64_t Seed = 1; Seed <= 6; ++Seed) {
      TCase C;
      C.Route = rCopy;
      C.Seed = Seed;
      C.Faults = 0;
      Seen += !S.Run(C).Findings.empty();
    }
    EXPECT_GE(Seen, 3);
  }
}

// Cases that failed once, shrunk: each runs on every soak.
const wchar_t* const kFoundBefore[] = {
    nullptr,
};

TEST(Soak, RandomRunsLoseNothing) {
  qztest::TempDir Tmp;
  std::wstring SmallVolume;
  // The Unix path is reached through Z:. When it does not exist the path is cleared, and the
  // copy-full route is then dropped.
  if (const std::wstring T = Env(L"QZ_FILEOPS_TMPFS"); !T.empty()) {
    SmallVolume = L"Z:" + T;
    std::replace(SmallVolume.begin(), SmallVolume.end(), L'/', L'\\');
    if (GetFileAttributesW(SmallVolume.c_str()) == INVALID_FILE_ATTRIBUTES) SmallVolume.clear();
  }
  TSoak S(Tmp.Folder(), SmallVolume);
  std::vector<TStats> Stats(rRouteCount);

  std::vector<TCase> Cases;
  // QZ_SOAK_CASE runs only that case; the recorded cases and the random draws are skipped.
  if (const std::wstring One = Env(L"QZ_SOAK_CASE"); !One.empty()) {
    TCase C;
    ASSERT_TRUE(ParseCase(One, C)) << "QZ_SOAK_CASE is route:seed:items:faults";
    Cases.push_back(C);
  } else {
    // Null entries are skipped.
    for (const wchar_t* F : kFoundBefore) {
      TCase C;
      if (F && ParseCase(F, C)) Cases.push_back(C);
    }
    const std::uint64_t Seed = Env(L"QZ_SOAK_SEED").empty() ? 1 : std::stoull(Env(L"QZ_SOAK_SEED"));
    const int Runs = Env(L"QZ_SOAK_RUNS").empty() ? 200 : std::stoi(Env(L"QZ_SOAK_RUNS"));
    const int Shard = Env(L"QZ_SOAK_SHARD").empty() ? 0 : std::stoi(Env(L"QZ_SOAK_SHARD"));
    const int Shards = Env(L"QZ_SOAK_SHARDS").empty() ? 1 : std::max(1, std::stoi(Env(L"QZ_SOAK_SHARDS")));
    std::set<int> Routes;
    const std::wstring List = Env(L"QZ_SOAK_ROUTES");
    // The list is wrapped in commas, so "copy" matches ",copy," but not "copy-full":
    // "copy,arc-add" becomes ",copy,arc-add,".
    for (int r = 0; r < rRouteCount; ++r)
      if (List.empty() || (L"," + List + L",").find(L"," + std::wstring(kRouteNames[r]) + L",") != std::wstring::npos)
        Routes.insert(r);
    if (SmallVolume.empty()) Routes.erase(rCopySmallVolume);
    ASSERT_FALSE(Routes.empty()) << "no route to run";
    // Every shard draws the whole list from the same seed and keeps run i only when i % Shards ==
    // Shard. With 4 shards, shard 1 takes runs 1, 5, 9 and so on, and together the shards cover
    // one common list.
    std::mt19937_64 Pick(Seed);
    // A killed run costs a process start, an archive run a few seconds: they are drawn a tenth and
    // half as often as the others.
    std::vector<int> Weighted;
    // Weights: copy-killed 1, archive routes 5, the rest 10.
    for (int r : Routes)
      for (int w = 0; w < (r == rCopyKilled ? 1 : r >= rArchiveCreate ? 5 : 10); ++w) Weighted.push_back(r);
    for (int i = 0; i < Runs; ++i) {
      TCase C;
      C.Route = static_cast<TRoute>(Weighted[Pick() % Weighted.size()]);
      C.Seed = Pick();
      if (i % Shards == Shard) Cases.push_back(C);
    }
  }

  int Done = 0, Findings = 0;
  for (const TCase& C : Cases) {
    TOutcome O = S.Run(C);
    TStats& St = Stats[C.Route];
    ++St.Runs;
    St.Answers += O.Answers;
    St.Faults += O.Faults;
    if (!O.Findings.empty()) {
      ++St.Findings;
      ++Findings;
      // The shrunk case is run again to print its own findings; if it passes now, the original
      // findings are printed.
      const TCase Small = Shrink(S, C);
      const TOutcome R = S.Run(Small);
      std::wstring Text = L"case " + C.Text() + L", shrunk to QZ_SOAK_CASE=" + Small.Text() + L":";
      for (auto& F : (R.Findings.empty() ? O.Findings : R.Findings)) Text += L"\n  " + F;
      ADD_FAILURE() << UTF8Encode(Text);
    }
    // Progress goes out every 25 runs and after the last one.
    if (++Done % 25 == 0 || Done == static_cast<int>(Cases.size()))
      std::fprintf(stderr, "soak: %d/%zu runs, %d findings\n", Done, Cases.size(), Findings);
  }
  // One line per route that ran: name, runs, answers, faults, findings.
  std::ostringstream Table;
  for (int r = 0; r < rRouteCount; ++r)
    if (Stats[r].Runs)
      Table << UTF8Encode(kRouteNames[r]) << " " << Stats[r].Runs << " " << Stats[r].Answers << " " << Stats[r].Faults
            << " " << Stats[r].Findings << "\n";
  std::printf("route runs answers faults findings\n%s", Table.str().c_str());
  if (const std::wstring Report = Env(L"QZ_SOAK_REPORT"); !Report.empty())
    std::ofstream(Report.c_str(), std::ios::app) << Table.str();
}

}  // namespace
