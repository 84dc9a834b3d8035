// The duplicate finder's store and staged search, on fixture trees written into a scratch folder,
// checked against a brute-force walk of the same tree.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "hashing/duplicates/uDuplicateFinder.h"
#include "hashing/duplicates/uDuplicateStore.h"
#include "platform/sqlite/SQLite3_QMR.h"

namespace {

using TPathSet = std::set<std::wstring>;
using TGroupSet = std::set<TPathSet>;

// Maps each wide character below 128 to the same byte and every other one to '?', so failure
// messages stay plain ASCII; for example L"é.bin" becomes "?.bin".
std::string Narrow(const std::wstring& S) {
  std::string R;
  for (wchar_t C : S) R += C < 128 ? static_cast<char>(C) : '?';
  return R;
}

// Lowercases character by character with towlower. Every path set that the tests compare passes
// through it, so the engine's spelling and the brute-force walk's spelling of a name such as
// "Report.TXT" meet as "report.txt".
std::wstring Lower(std::wstring S) {
  for (auto& C : S) C = static_cast<wchar_t>(towlower(C));
  return S;
}

// Deterministic filler bytes. The seed is scrambled by a multiplication, then one
// linear-congruential step per byte keeps bits 16 to 23 of the state. Equal seeds give equal
// bytes, so two Pattern(4000, 13) files are exact copies, and the fixtures build their
// non-duplicates from different seeds.
std::string Pattern(size_t Size, unsigned Seed) {
  std::string S(Size, '\0');
  unsigned X = Seed * 2654435761u + 1;
  for (auto& C : S) {
    X = X * 1103515245u + 12345u;
    C = static_cast<char>(X >> 16);
  }
  return S;
}

// Creates every ancestor and then the folder itself. The search starts at index 3 to skip a drive
// prefix such as "C:\", so the first folder created is "C:\a". Failures are ignored, which makes
// folders that already exist harmless.
void MakeDirs(const std::wstring& Path) {
  for (size_t p = 3; (p = Path.find(L'\\', p)) != std::wstring::npos; ++p)
    CreateDirectoryW(Path.substr(0, p).c_str(), nullptr);
  CreateDirectoryW(Path.c_str(), nullptr);
}

// Writes Data to Path, first creating the parent folders, and replaces any existing file because
// of CREATE_ALWAYS. Path must contain a backslash. The ASSERT returns only from Put, not from the
// calling test.
void Put(const std::wstring& Path, const std::string& Data) {
  MakeDirs(Path.substr(0, Path.find_last_of(L'\\')));
  HANDLE H = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE) << Narrow(Path);
  DWORD N = 0;
  // Empty data skips WriteFile, which leaves a zero-length file. The written count is not checked.
  if (!Data.empty()) WriteFile(H, Data.data(), static_cast<DWORD>(Data.size()), &N, nullptr);
  CloseHandle(H);
}

// Reads the whole file in 64 KB chunks and shares both read and write access. A file that cannot
// be opened gives the same empty string as an empty file.
std::string Slurp(const std::wstring& Path) {
  HANDLE H =
      CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  std::string R;
  if (H == INVALID_HANDLE_VALUE) return R;
  char Buf[65536];
  DWORD N = 0;
  while (ReadFile(H, Buf, sizeof Buf, &N, nullptr) && N > 0) R.append(Buf, N);
  CloseHandle(H);
  return R;
}

// Starts a command line: false when it does not start. Process receives its handle, which Wine
// leaves empty for a Unix program.
bool Launch(std::wstring Cmd, HANDLE& Process) {
  // Cmd is taken by value because CreateProcessW may write into its command-line buffer, which is
  // why a mutable pointer from data() is passed. The child inherits this process's environment,
  // and the last test relies on that. The caller owns any non-null Process and must close it.
  STARTUPINFOW Si{};
  Si.cb = sizeof Si;
  PROCESS_INFORMATION Pi{};
  // Cleared first, so a failed start leaves no stale handle behind.
  Process = nullptr;
  if (!CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si, &Pi)) return false;
  if (Pi.hThread) CloseHandle(Pi.hThread);
  Process = Pi.hProcess;
  return true;
}

// What the engine must find, worked out the slow way: every file read whole.
struct TBruteForce {
  // Content holds sets of paths with identical non-empty bytes. NameAndSize holds sets sharing a
  // lowercased file name and a size. Both keep only sets with two or more paths.
  TGroupSet Content, NameAndSize;
  TPathSet EmptyFiles, EmptyFolders;

  explicit TBruteForce(const std::wstring& Root) {
    std::map<std::string, TPathSet> ByContent;
    std::map<std::pair<std::wstring, size_t>, TPathSet> ByName;
    // The trailing backslash is dropped so that joining with L"\\" never doubles it, and the paths
    // then match the spelling the engine stores.
    Walk(ExcludeTrailing(Root), ByContent, ByName);
    for (auto& [K, V] : ByContent)
      if (V.size() > 1 && !K.empty()) Content.insert(V);
    for (auto& [K, V] : ByName)
      if (V.size() > 1) NameAndSize.insert(V);
  }
  // Removes at most one trailing backslash.
  static std::wstring ExcludeTrailing(std::wstring S) {
    if (!S.empty() && S.back() == L'\\') S.pop_back();
    return S;
  }
  // Recursive walk. Any records whether the folder held any entry other than "." and "..". A
  // subfolder counts as content, so a folder holding only folders is not empty. A folder that
  // cannot be listed returns before that check and is never called empty.
  void Walk(const std::wstring& Dir, std::map<std::string, TPathSet>& ByContent,
            std::map<std::pair<std::wstring, size_t>, TPathSet>& ByName) {
    WIN32_FIND_DATAW Fd;
    HANDLE F = FindFirstFileW((Dir + L"\\*").c_str(), &Fd);
    bool Any = false;
    if (F == INVALID_HANDLE_VALUE) return;
    do {
      std::wstring Name = Fd.cFileName;
      if (Name == L"." || Name == L"..") continue;
      Any = true;
      std::wstring Full = Dir + L"\\" + Name;
      if (Fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        Walk(Full, ByContent, ByName);
      } else {
        std::string Data = Slurp(Full);
        if (Data.empty()) EmptyFiles.insert(Lower(Full));
        // The whole content is the map key, so files group only when they are byte-for-byte equal.
        // This is feasible here because the largest fixture is 3 MB.
        ByContent[Data].insert(Lower(Full));
        // The name is lowercased and paired with the size, so Report.TXT and report.txt (100 bytes
        // each) share a group even though their bytes differ.
        ByName[{Lower(Name), Data.size()}].insert(Lower(Full));
      }
    } while (FindNextFileW(F, &Fd));
    FindClose(F);
    if (!Any) EmptyFolders.insert(Lower(Dir));
  }
};

// Turns the engine's result into a set of sets of lowercased full paths. Comparisons then ignore
// the order of groups and of items, and the case of every path.
TGroupSet Groups(const TDuplicateGroups& G) {
  TGroupSet R;
  for (int g = 0; g < G.GetGroupCount(); ++g) {
    TPathSet S;
    const TStringList* L = G.GetGroup(g);
    for (int i = 0; i < L->Count(); ++i) S.insert(Lower(TDuplicateGroups::Item(L, i)->FullPath));
    R.insert(S);
  }
  return R;
}

// Union of all groups. It is used where only membership matters, not how paths are grouped.
TPathSet Flat(const TDuplicateGroups& G) {
  TPathSet R;
  for (const TPathSet& S : Groups(G)) R.insert(S.begin(), S.end());
  return R;
}

// Failure-message text that keeps only file names, for example "{ twin1024 twin1024.copy } ".
std::string Show(const TGroupSet& G) {
  std::string R;
  for (const auto& S : G) {
    R += "{";
    for (const auto& P : S) R += " " + Narrow(P.substr(P.find_last_of(L'\\') + 1));
    R += " } ";
  }
  return R;
}

// Serves the worker's synchronous calls until Done holds; the bound only keeps a hung engine from
// hanging the test program.
void PumpUntil(const std::function<bool()>& Done) {
  // Each CheckSynchronize call waits up to 500 ms and runs what the worker queued, so every
  // progress callback executes on this thread, between checks of Done. The 240000 ms bound is four
  // minutes. On timeout it returns quietly, and callers check the condition themselves.
  const ULONGLONG Start = GetTickCount64();
  while (!Done() && GetTickCount64() - Start < 240000) TThread::CheckSynchronize(500);
}

// Runs one task to its end on this thread's message pump and keeps the stages it reported.
struct TRun {
  // Stages keeps each stage once per unbroken run of reports from it, while Reports copies every
  // report.
  std::vector<TFindDuplicateContentStage> Stages;
  std::vector<TDupScanInfo> Reports;
  bool Done = false;
  std::function<void(const TDupScanInfo&)> OnReport;

  void Attach(TDuplicateFinder& F) {
    // Each Attach replaces the handler and captures this, so the TRun must outlive the task. A
    // stage is appended only when it differs from the last one, so hundreds of
    // fcsFindDupCalcHash1K reports collapse into one entry.
    F.OnFindDuplicateProgressRecEvent = [this](PDupScanInfo I) {
      if (Stages.empty() || Stages.back() != I->Stage) Stages.push_back(I->Stage);
      Reports.push_back(*I);
      // Either end state finishes the wait. Done is set before OnReport runs, so a handler that
      // chains a new task must clear it again.
      if (I->Stage == fcsThreadTerminated || I->Stage == fcsTaskError) Done = true;
      // Runs after the report has been recorded, so Reports.size() seen inside the handler already
      // counts the current report.
      if (OnReport) OnReport(*I);
    };
  }
  // Waits for the end notification (generous bound: a hung engine fails, it does not hang CTest).
  void Wait() {
    PumpUntil([this] { return Done; });
    ASSERT_TRUE(Done) << "the task did not end";
  }
  // Clears the previous record and attaches before starting, so the very first report of the task
  // is caught.
  void Go(TDuplicateFinder& F, const std::function<void()>& Start) {
    Stages.clear();
    Reports.clear();
    Done = false;
    Attach(F);
    Start();
    Wait();
  }
};

class DupFinder : public ::testing::Test {
 protected:
  // Loads the library once for the whole suite. The last test unloads it and reloads it for the
  // tests that follow.
  static void SetUpTestSuite() { ASSERT_TRUE(LoadSQLiteLibrary(RunTreeSQLiteLibraryPath())); }

  // Runs ScanDirectory over the given folders to its end. An engine error is a fatal failure of
  // Scan that carries the engine's message.
  void Scan(TDuplicateFinder& F, const std::vector<std::wstring>& Folders) {
    TStringList L;
    for (const auto& P : Folders) L.Add(P);
    Run.Go(F, [&] { F.ScanDirectory(L); });
    ASSERT_FALSE(F.OnError()) << Narrow(F.ErrorMsg());
  }
  // Runs any listing through a member pointer and returns its normalized groups. The check is
  // non-fatal, so the groups still come back for the caller to compare.
  TGroupSet List(TDuplicateFinder& F, void (TDuplicateFinder::*Start)()) {
    Run.Go(F, [&] { (F.*Start)(); });
    EXPECT_FALSE(F.OnError()) << Narrow(F.ErrorMsg());
    return Groups(*F.ResultList());
  }

  // A fresh scratch folder for each test, joined to relative names with /.
  qztest::TempDir Dir;
  TRun Run;
};

// Counts the opens of the hash passes per file; can fail reads of chosen files past their first
// 1 KB and listings of chosen folders, as a failing disk would.
class TProbedFinder : public TDuplicateFinder {
 public:
  using TDuplicateFinder::TDuplicateFinder;
  // Guards Opens, which the hash passes increment while the test thread reads it only after the
  // task has ended.
  std::mutex Lock;
  // Keyed by the lowercased file name alone, so same-named files in different folders share one
  // counter.
  std::map<std::wstring, int> Opens;
  // Substrings to match. Empty values turn both failures off.
  std::wstring FailReadsOf, FailListingOf;

 protected:
  HANDLE OpenFileForHash(const std::wstring& Path) override {
    {
      std::lock_guard<std::mutex> G(Lock);
      ++Opens[Lower(Path.substr(Path.find_last_of(L'\\') + 1))];
    }
    return TDuplicateFinder::OpenFileForHash(Path);
  }
  // Fails a read only when the file's final path contains FailReadsOf and the current position is
  // at least 1024. The position comes from a zero-distance SetFilePointerEx. For the 5000-byte
  // damaged files, a read at offset 0 succeeds and any read starting at 1024 or later fails with
  // ERROR_CRC.
  BOOL ReadFileForHash(HANDLE File, void* Buffer, DWORD Size, DWORD& Read) override {
    if (!FailReadsOf.empty()) {
      wchar_t Name[MAX_PATH * 2];
      // A return of 0 means the name could not be found, and then no failure is injected. The
      // substring test is case-sensitive and is not disturbed by the prefix this call puts on the
      // name.
      DWORD N = GetFinalPathNameByHandleW(File, Name, MAX_PATH * 2, 0);
      LARGE_INTEGER Zero{}, Pos{};
      SetFilePointerEx(File, Zero, &Pos, FILE_CURRENT);
      if (N && std::wstring(Name, N).find(FailReadsOf) != std::wstring::npos && Pos.QuadPart >= 1024) {
        SetLastError(ERROR_CRC);
        return FALSE;
      }
    }
    return TDuplicateFinder::ReadFileForHash(File, Buffer, Size, Read);
  }
  HANDLE OpenFolderForListing(const std::wstring& Path) override {
    // Unlike the read check, this match ignores case. A refused listing reports
    // ERROR_ACCESS_DENIED through GetLastError.
    if (!FailListingOf.empty() && Lower(Path).find(Lower(FailListingOf)) != std::wstring::npos) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    return TDuplicateFinder::OpenFolderForListing(Path);
  }
};

// The tree holds exactly four content groups: the 1024-byte pair at the 1 KB boundary, the
// 1025-byte pair one byte past it, the three 3 MB copies, and the quote pair. It also holds
// near-misses, same-named files of equal size, three empty files, and two empty folders.
void BuildMainTree(const qztest::TempDir& D) {
  // 3 << 20 is 3145728 bytes.
  const std::string A = Pattern(1024, 1), B = Pattern(1025, 2), X = Pattern(2000, 3), C = Pattern(3 << 20, 4);
  std::string X2 = X;
  // One bit flips at offset 1500. The first 1 KB still matches, so only a full hash tells the two
  // late_diff files apart.
  X2[1500] ^= 1;
  std::string C2 = C;
  // The last byte differs, so three_other.bin matches the three copies in size and in its first 1
  // KB but not in full.
  C2.back() ^= 1;
  Put(D / L"a\\twin1024", A);
  Put(D / L"b\\twin1024.copy", A);
  Put(D / L"a\\twin1025", B);
  Put(D / L"c\\twin1025", B);
  Put(D / L"a\\late_diff", X);
  Put(D / L"b\\late_diff", X2);
  Put(D / L"a\\three.bin", C);
  Put(D / L"b\\three.bin", C);
  Put(D / L"c\\deep\\three_copy.bin", C);
  Put(D / L"c\\three_other.bin", C2);
  Put(D / L"a\\Report.TXT", Pattern(100, 5));
  Put(D / L"c\\report.txt", Pattern(100, 6));
  Put(D / L"a\\empty1.txt", "");
  Put(D / L"c\\empty1.txt", "");
  Put(D / L"c\\deep\\empty2.log", "");
  // Apostrophes in both the folder and the file name test how paths are stored and read back.
  Put(D / L"it's dir\\it's.txt", "quote twin content");
  Put(D / L"a\\quote_twin.txt", "quote twin content");
  Put(D / L"a\\u1", Pattern(10, 7));
  Put(D / L"b\\u2", Pattern(11, 8));
  MakeDirs(D / L"emptydir");
  // holder is not empty because it contains inner_empty. Only the inner folder and emptydir are
  // empty.
  MakeDirs(D / L"holder\\inner_empty");
}

}  // namespace

TEST_F(DupFinder, FindsWhatABruteForceCheckFindsReadingAsLittleAsItCan) {
  BuildMainTree(Dir);
  const TBruteForce Expected(Dir.Path());
  // A guard on the fixture itself: the four groups listed in BuildMainTree.
  ASSERT_EQ(Expected.Content.size(), 4u) << Show(Expected.Content);

  TProbedFinder F(L":memory:");
  F.ProgressInterval = 0;
  Scan(F, {Dir.Path()});
  EXPECT_EQ(Run.Stages.front(), fcsScanDirsUpdate);
  EXPECT_EQ(Run.Stages.back(), fcsThreadTerminated);
  EXPECT_TRUE(F.DirAreScanned());

  const TGroupSet Content = List(F, &TDuplicateFinder::ListDuplicatesByContent);
  EXPECT_EQ(Content, Expected.Content) << "engine: " << Show(Content) << "\nbrute force: " << Show(Expected.Content);
  // A content listing runs three passes, by size, by 1 KB hash and by full hash, and each pass
  // ends with its own fcsTaskFinished.
  EXPECT_EQ(Run.Stages, (std::vector<TFindDuplicateContentStage>{fcsFindDupSizes, fcsTaskFinished, fcsFindDupCalcHash1K,
                                                                 fcsTaskFinished, fcsFindDupCalcHashFull,
                                                                 fcsTaskFinished, fcsThreadTerminated}));
  // Groups are named by their hash; every item carries it.
  for (int g = 0; g < F.ResultList()->GetGroupCount(); ++g) {
    const std::wstring Name = F.ResultList()->Strings(g);
    // Group names are 32 lowercase hexadecimal digits.
    EXPECT_EQ(Name.size(), 32u);
    EXPECT_EQ(Name.find_first_not_of(L"0123456789abcdef"), std::wstring::npos) << Narrow(Name);
    const TStringList* L = F.ResultList()->GetGroup(g);
    for (int i = 0; i < L->Count(); ++i) {
      EXPECT_EQ(TDuplicateGroups::Item(L, i)->Hash, Name);
      EXPECT_EQ(TDuplicateGroups::Item(L, i)->ParentGroup, L);
    }
  }
  // The stages read no more than they must: files of 1 KB or less once, larger candidates twice,
  // sizes nobody else has and empty files never.
  const std::map<std::wstring, int> Reads = {
      {L"twin1024", 1},       {L"twin1024.copy", 1},   {L"twin1025", 2},   {L"late_diff", 2}, {L"three.bin", 2},
      {L"three_copy.bin", 2}, {L"three_other.bin", 2}, {L"report.txt", 1}, {L"it's.txt", 1},  {L"quote_twin.txt", 1}};
  // u1 and u2 have sizes nobody else has, and empty files are never read, so none of them may
  // appear among the opens at all.
  for (const auto& [Name, Count] : F.Opens) {
    auto It = Reads.find(Name);
    ASSERT_NE(It, Reads.end()) << Narrow(Name) << " was read";
    // The number of fixture files sharing the name, because Opens counts by name only. For
    // example, three.bin lives in a and b, so 2 files × 2 reads gives 4 opens, while report.txt
    // gives 2 × 1.
    const int Files =
        (Name == L"twin1025" || Name == L"late_diff" || Name == L"three.bin" || Name == L"report.txt") ? 2 : 1;
    EXPECT_EQ(Count, It->second * Files) << Narrow(Name);
  }
  // No file outside the expected set was opened, and every expected name was.
  EXPECT_EQ(F.Opens.size(), Reads.size());

  EXPECT_EQ(List(F, &TDuplicateFinder::ListDuplicatesByName), Expected.NameAndSize) << Show(Expected.NameAndSize);
  const TGroupSet Empty = List(F, &TDuplicateFinder::ListEmptyFiles);
  // All empty files come back as one group under a fixed name.
  ASSERT_EQ(Empty.size(), 1u);
  EXPECT_EQ(*Empty.begin(), Expected.EmptyFiles);
  EXPECT_EQ(F.ResultList()->Strings(0), L"Empty files");
  const TGroupSet Folders = List(F, &TDuplicateFinder::ListEmptyFolders);
  ASSERT_EQ(Folders.size(), 1u);
  EXPECT_EQ(*Folders.begin(), Expected.EmptyFolders);
  EXPECT_EQ(F.ResultList()->Strings(0), L"Empty folders");

  // A second content listing reads the marks back without a new analysis.
  F.Opens.clear();
  EXPECT_EQ(List(F, &TDuplicateFinder::ListDuplicatesByContent), Expected.Content);
  EXPECT_TRUE(F.Opens.empty());
  EXPECT_EQ(Run.Stages, (std::vector<TFindDuplicateContentStage>{fcsTaskFinished, fcsThreadTerminated}));
  // 9 counts the files in the four groups: 2 + 2 + 3 + 2.
  EXPECT_EQ(Run.Reports.back().FoundDupByContent, 9u);
}

TEST_F(DupFinder, ItemsCarryTheirStoredNamesSizesAndDates) {
  // Single and doubled apostrophes must come back in the name unchanged.
  const std::wstring File = Dir / L"q'uo''te\\it''s 'x'.bin";
  Put(File, "same");
  Put(Dir / L"other\\it''s 'x'.bin", "same");
  FILETIME Ft;
  // The fields run year, month, day of week, day, then hours, minutes, seconds and milliseconds.
  SYSTEMTIME St{2021, 1, 5, 1, 0, 0, 0, 0};  // midnight, 1 January (local time)
  FILETIME Local;
  SystemTimeToFileTime(&St, &Local);
  // Converts local time to UTC, because file times are stored in UTC. The engine's local reading
  // should then give midnight back.
  LocalFileTimeToFileTime(&Local, &Ft);
  // Share mode 7 combines read, write and delete sharing. FILE_WRITE_ATTRIBUTES is enough for
  // SetFileTime, which sets the creation and last-write times and leaves the last-access time
  // alone.
  HANDLE H = CreateFileW(File.c_str(), FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  SetFileTime(H, &Ft, nullptr, &Ft);
  CloseHandle(H);

  TDuplicateFinder F(L":memory:");
  Scan(F, {Dir.Path()});
  List(F, &TDuplicateFinder::ListDuplicatesByName);
  ASSERT_EQ(F.ResultList()->GetGroupCount(), 1);
  const TStringList* G = F.ResultList()->GetGroup(0);
  ASSERT_EQ(G->Count(), 2);
  EXPECT_EQ(F.ResultList()->Strings(0), L"it''s 'x'.bin");
  for (int i = 0; i < 2; ++i) {
    const TDuplicateItem* I = TDuplicateGroups::Item(G, i);
    EXPECT_EQ(I->FileName, L"it''s 'x'.bin");
    // 4 is the length of "same".
    EXPECT_EQ(I->FileSize, 4);
    // Only the file whose times were set is checked; the other one keeps the moment it was
    // written.
    if (I->FullPath == File) {
      EXPECT_EQ(DupDateToText(I->LastModified), L"20210101000000");
      EXPECT_EQ(I->Created, EncodeDateTime(2021, 1, 1, 0, 0, 0, 0));
    }
  }
  // The bound parameter must find exactly one row for the path with its apostrophes.
  EXPECT_EQ(F.DB().GetTableValue(L"SELECT COUNT(*) FROM files WHERE fullPath = ?", {File}), 1);
}

TEST(DupStore, DateTextsAndTheirErrors) {
  const struct {
    TDateTime D;
    const wchar_t* Text;
  } Cases[] = {
      {EncodeDateTime(2024, 1, 1, 0, 0, 0, 0), L"20240101000000"},
      {EncodeDateTime(1999, 12, 31, 23, 59, 59, 999), L"19991231235959"},
      {EncodeDateTime(2020, 2, 29, 12, 5, 7, 0), L"20200229120507"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(DupDateToText(C.D), C.Text);
    // Milliseconds do not survive the text form, so the 999 ms case is checked by comparing texts
    // rather than dates.
    EXPECT_EQ(DupDateToText(DupTextToDate(C.Text)), C.Text);
  }
  EXPECT_EQ(DupTextToDate(L"20240101000000"), EncodeDateTime(2024, 1, 1, 0, 0, 0, 0));
  try {
    // Thirteen digits, one short of the fourteen the format requires.
    DupTextToDate(L"2024010100000");
    FAIL();
  } catch (const EDupDateFormat& E) {
    EXPECT_EQ(E.Message(), L"Invalid date format (2024010100000). Expected yyyymmddhhnnss.");
  }
  EXPECT_THROW(DupTextToDate(L"2024x101000000"), EConvertError);
  // The digits are well formed, but month 13 is not a valid date.
  EXPECT_THROW(DupTextToDate(L"20241301000000"), EConvertError);
}

TEST_F(DupFinder, StartChecksAndOptionChanges) {
  Put(Dir / L"a\\x", "1");
  TDuplicateFinder F(L":memory:");
  try {
    // A listing before any scan is refused with an exception.
    F.ListDuplicatesByContent();
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"There is no scan that has occurred yet");
  }
  // A held worker is a running task.
  TStringList L;
  L.Add(Dir.Path());
  Run.Attach(F);
  // Pausing before the start holds the worker at once, so the task stays running while the second
  // start is tried.
  F.Pause();
  F.ScanDirectory(L);
  try {
    F.ScanDirectory(L);
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"A duplicate search task is already running. Only one search can be executed at a time.");
  }
  // The next task may start from the end notification itself (a window reacting to it).
  bool Chained = false;
  Run.OnReport = [&](const TDupScanInfo& I) {
    // The Task check and the flag make sure only the scan's end chains a task, not the end of the
    // listing it starts.
    if (I.Stage == fcsThreadTerminated && I.Task == ttScanDir && !Chained) {
      Chained = true;
      // Done was already set for this report, so without the reset Wait would return as soon as
      // the scan ended.
      Run.Done = false;
      F.ListEmptyFiles();
    }
  };
  F.Resume();
  Run.Wait();
  EXPECT_TRUE(Chained);
  EXPECT_FALSE(F.OnError()) << Narrow(F.ErrorMsg());
  // The only file holds one byte, so there are no empty files.
  EXPECT_EQ(F.ResultList()->GetGroupCount(), 0);
  EXPECT_TRUE(F.DirAreScanned());
  // The same value changes nothing; another one drops the scan.
  F.SetRecursiveScan(true);
  EXPECT_TRUE(F.DirAreScanned());
  F.SetIgnoreHardLinks(false);
  EXPECT_FALSE(F.DirAreScanned());
  EXPECT_THROW(F.ListEmptyFiles(), Exception);
  // Dropping the scan also removes the files table from the store.
  EXPECT_EQ(F.DB().GetTableValue(L"SELECT COUNT(*) FROM sqlite_master WHERE name = 'files'"), 0);
}

TEST_F(DupFinder, PauseHoldsTheWorkerStopEndsItAndTheCountRestartsPerFolder) {
  // i % 150 makes each of the 150 contents appear exactly twice among the 300 files, which leads
  // to the 150 groups expected later.
  for (int i = 0; i < 300; ++i) Put(Dir / (L"one\\f" + std::to_wstring(i)), Pattern(2048, 100 + i % 150));
  for (int i = 0; i < 5; ++i) Put(Dir / (L"two\\g" + std::to_wstring(i)), Pattern(64, 900 + i));

  TDuplicateFinder F(L":memory:");
  F.ProgressInterval = 0;
  Scan(F, {Dir / L"one", Dir / L"two"});
  // One finished stage per listed folder, each with its own count.
  std::vector<std::uint64_t> Totals;
  for (const auto& R : Run.Reports)
    if (R.Stage == fcsTaskFinished) Totals.push_back(R.TotalFilesFound);
  EXPECT_EQ(Totals, (std::vector<std::uint64_t>{300, 5}));

  // Held in the 1 KB pass: no report arrives while paused, the rest comes after Resume.
  size_t AtPause = 0;
  bool Paused = false;
  Run.OnReport = [&](const TDupScanInfo& I) {
    // Pauses from inside the callback on the report with ItemsProcessed == 10. AtPause includes
    // that report because it is recorded before the handler runs.
    if (!Paused && I.Stage == fcsFindDupCalcHash1K && I.ItemsProcessed == 10) {
      F.Pause();
      Paused = true;
      AtPause = Run.Reports.size();
    }
  };
  // Resets by hand instead of calling Go, because the test must pump until the pause, not until
  // the end.
  Run.Stages.clear();
  Run.Reports.clear();
  Run.Done = false;
  F.ListDuplicatesByContent();
  PumpUntil([&] { return Paused; });
  ASSERT_TRUE(Paused);
  // Four 50 ms pumps give a worker that failed to hold enough time to deliver reports.
  for (int i = 0; i < 4; ++i) TThread::CheckSynchronize(50);
  EXPECT_EQ(Run.Reports.size(), AtPause) << "the worker went on while paused";
  EXPECT_TRUE(F.TaskRunning());
  F.Resume();
  Run.Wait();
  EXPECT_FALSE(F.OnError());
  EXPECT_EQ(F.ResultList()->GetGroupCount(), 150);

  // Stopped in the 1 KB pass of a new engine: the listing ends without groups.
  TDuplicateFinder G(L":memory:");
  G.ProgressInterval = 0;
  Scan(G, {Dir / L"one"});
  bool Hold = false;
  Run.OnReport = [&](const TDupScanInfo& I) {
    if (!Hold && I.Stage == fcsFindDupCalcHash1K && I.ItemsProcessed == 5) {
      G.Pause();
      Hold = true;
    }
  };
  Run.Stages.clear();
  Run.Done = false;
  G.ListDuplicatesByContent();
  PumpUntil([&] { return Hold; });
  ASSERT_TRUE(Hold);
  G.Stop();
  // Run.Done already holds right after Stop with no pump in between, so the end report was
  // delivered while Stop ran.
  EXPECT_TRUE(G.StopRequested());
  EXPECT_FALSE(G.TaskRunning());
  EXPECT_TRUE(Run.Done);
  EXPECT_EQ(G.ResultList()->GetGroupCount(), 0);
  // A stopped analysis leaves no content marks behind.
  EXPECT_FALSE(G.AnalyzedDupFilesByContent());
}

TEST_F(DupFinder, UnreadableFilesAndFoldersAreNeitherDuplicatesNorEmpty) {
  // The damaged pair passes the 1 KB pass and then fails its full read; the locked pair cannot be
  // opened at all.
  const std::string Damaged = Pattern(5000, 11), Locked = Pattern(3000, 12);
  Put(Dir / L"x\\damaged_1", Damaged);
  Put(Dir / L"y\\damaged_2", Damaged);
  Put(Dir / L"x\\locked_1", Locked);
  Put(Dir / L"y\\locked_2", Locked);
  Put(Dir / L"x\\fine_1", Pattern(4000, 13));
  Put(Dir / L"y\\fine_2", Pattern(4000, 13));
  MakeDirs(Dir / L"sealed");  // listed as failing: its content is unknown
  Put(Dir / L"sealed\\inside", "data");
  MakeDirs(Dir / L"truly_empty");

  TProbedFinder F(L":memory:");
  F.FailReadsOf = L"damaged_";
  // The leading backslash limits the match to a path segment that starts with "sealed".
  F.FailListingOf = L"\\sealed";
  Scan(F, {Dir.Path()});
  // Another program holds the locked pair open without sharing while the hashes are taken.
  HANDLE L1 = CreateFileW((Dir / L"x\\locked_1").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE L2 = CreateFileW((Dir / L"y\\locked_2").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(L1, INVALID_HANDLE_VALUE);
  const TGroupSet Content = List(F, &TDuplicateFinder::ListDuplicatesByContent);
  CloseHandle(L1);
  CloseHandle(L2);
  EXPECT_EQ(Content, (TGroupSet{{Lower(Dir / L"x\\fine_1"), Lower(Dir / L"y\\fine_2")}})) << Show(Content);

  const TGroupSet Folders = List(F, &TDuplicateFinder::ListEmptyFolders);
  EXPECT_EQ(Folders, (TGroupSet{{Lower(Dir / L"truly_empty")}})) << Show(Folders);

  TPathSet Unreadable;
  for (int i = 0; i < F.UnreadableList().Count(); ++i) Unreadable.insert(Lower(F.UnreadableList()[i]));
  EXPECT_EQ(Unreadable, (TPathSet{Lower(Dir / L"sealed"), Lower(Dir / L"x\\damaged_1"), Lower(Dir / L"y\\damaged_2"),
                                  Lower(Dir / L"x\\locked_1"), Lower(Dir / L"y\\locked_2")}));
  // The five unreadable items are the sealed folder and the four files of the damaged and locked
  // pairs.
  EXPECT_EQ(Run.Reports.back().FoundUnreadable, 5u);
}

TEST_F(DupFinder, MasksAndTheWalkWithoutSubfolders) {
  Put(Dir / L"top\\onlytmp\\x.tmp", "tmp");
  Put(Dir / L"top\\keep.txt", "k");
  Put(Dir / L"top\\keep.dat", "k");
  MakeDirs(Dir / L"top\\sub\\subsub");
  MakeDirs(Dir / L"onlyfolders\\inner");
  MakeDirs(Dir / L"nothing");

  struct TCase {
    const wchar_t* Name;
    bool Recursive;
    const wchar_t *Include, *Exclude;
    std::vector<std::wstring> Listed;
    TPathSet EmptyFolders;
    int Files;
  } Cases[] = {
      // An excluded file still makes its folder non-empty.
      {L"exclude", true, L"", L"*.tmp", {L"top"}, {L"top\\sub\\subsub"}, 2},
      {L"include", true, L"*.txt", L"", {L"top"}, {L"top\\sub\\subsub"}, 1},
      {L"two masks", true, L"*.txt;*.tmp", L"", {L"top"}, {L"top\\sub\\subsub"}, 2},
      // Without subfolders only the listed folders are stored; one holding only folders is not empty.
      {L"flat", false, L"", L"", {L"onlyfolders", L"nothing", L"top"}, {L"nothing"}, 2},
  };
  for (const TCase& C : Cases) {
    // A new in-memory engine for each case, so no case sees another case's rows.
    TDuplicateFinder F(L":memory:");
    F.SetRecursiveScan(C.Recursive);
    F.MaskToInclude = C.Include;
    F.MaskToExclude = C.Exclude;
    std::vector<std::wstring> Listed;
    for (const auto& L : C.Listed) Listed.push_back(Dir / L);
    Scan(F, Listed);
    TPathSet Expected;
    for (const auto& E : C.EmptyFolders) Expected.insert(Lower(Dir / E));
    List(F, &TDuplicateFinder::ListEmptyFolders);
    EXPECT_EQ(Flat(*F.ResultList()), Expected) << Narrow(C.Name);
    EXPECT_EQ(F.DB().GetTableValue(L"SELECT COUNT(*) FROM files"), C.Files) << Narrow(C.Name);
  }
}

TEST_F(DupFinder, HardLinksToOneFileAreOneFile) {
  const std::string Data = Pattern(3000, 21);
  Put(Dir / L"a\\original.bin", Data);
  MakeDirs(Dir / L"b");
  // Fails instead of skipping when the file system cannot make hard links.
  ASSERT_TRUE(CreateHardLinkW((Dir / L"b\\link.bin").c_str(), (Dir / L"a\\original.bin").c_str(), nullptr))
      << "hard links cannot be made here, error " << GetLastError();
  Put(Dir / L"c\\copy.bin", Data);
  Put(Dir / L"d\\other_1", Pattern(500, 22));
  Put(Dir / L"d\\other_2", Pattern(500, 22));

  for (bool Ignore : {true, false}) {
    TDuplicateFinder F(L":memory:");
    F.SetIgnoreHardLinks(Ignore);
    Scan(F, {Dir.Path()});
    const TGroupSet Content = List(F, &TDuplicateFinder::ListDuplicatesByContent);
    const TPathSet Others{Lower(Dir / L"d\\other_1"), Lower(Dir / L"d\\other_2")};
    // Folder b holds only the link, yet it still counts as non-empty when the link is not stored,
    // as the empty-folder check below shows.
    if (Ignore) {
      // Neither link is stored: only the true pair remains.
      EXPECT_EQ(Content, (TGroupSet{Others})) << Show(Content);
    } else {
      // The file counts once, beside its real copy; its two names never form a group.
      ASSERT_EQ(Content.size(), 2u) << Show(Content);
      TPathSet Linked;
      for (const auto& G : Content)
        if (G != Others) Linked = G;
      EXPECT_EQ(Linked.size(), 2u);
      // Only the copy is named, because either link name may be the one that stands for the file.
      EXPECT_TRUE(Linked.count(Lower(Dir / L"c\\copy.bin")));
    }
    // The folders of both names are not empty.
    List(F, &TDuplicateFinder::ListEmptyFolders);
    EXPECT_EQ(F.ResultList()->GetGroupCount(), 0);
  }
}

TEST_F(DupFinder, ALinkBackUpTheTreeIsNotFollowed) {
  Put(Dir / L"root\\a.bin", Pattern(700, 31));
  Put(Dir / L"root\\sub\\b.bin", Pattern(700, 31));
  // A Unix symbolic link made by the Unix side (Wine makes none itself): Wine shows it as a plain
  // folder, so only the identity of what it leads to can stop the walk.
  typedef char*(CDECL * TUnixName)(const wchar_t*);
  // wine_get_unix_file_name is exported by Wine's kernel32 only. When it is missing, the test is
  // not running under Wine and is skipped.
  auto UnixName = reinterpret_cast<TUnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!UnixName) GTEST_SKIP() << "not under Wine";
  const std::string Sub = UnixName((Dir / L"root\\sub").c_str());
  // The byte string is widened one character at a time, which keeps only ASCII paths intact. The
  // link named loop inside sub points back to root.
  std::wstring Cmd = L"/bin/ln -s .. \"" + std::wstring(Sub.begin(), Sub.end()) + L"/loop\"";
  // A Unix child cannot be waited for from here: wait for its folder to change instead.
  HANDLE Change = FindFirstChangeNotificationW((Dir / L"root\\sub").c_str(), FALSE,
                                               FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_FILE_NAME);
  ASSERT_NE(Change, INVALID_HANDLE_VALUE);
  HANDLE Child = nullptr;
  ASSERT_TRUE(Launch(Cmd, Child));
  if (Child) CloseHandle(Child);
  const std::wstring Through = Dir / L"root\\sub\\loop\\sub\\b.bin";
  // Up to 10 change notifications of 30 s each, until the path through the link resolves.
  for (int i = 0; i < 10 && GetFileAttributesW(Through.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
    if (WaitForSingleObject(Change, 30000) != WAIT_OBJECT_0) break;
    FindNextChangeNotification(Change);
  }
  FindCloseChangeNotification(Change);
  ASSERT_NE(GetFileAttributesW(Through.c_str()), INVALID_FILE_ATTRIBUTES) << "the link was not made";

  for (bool IgnoreReparse : {true, false}) {
    TDuplicateFinder F(L":memory:");
    F.SetIgnoreReparsePoints(IgnoreReparse);
    Scan(F, {Dir / L"root"});
    // Both settings store only the two real files, so the walk never descends through the link.
    EXPECT_EQ(F.DB().GetTableValue(L"SELECT COUNT(*) FROM files"), 2);
    EXPECT_EQ(List(F, &TDuplicateFinder::ListDuplicatesByContent),
              (TGroupSet{{Lower(Dir / L"root\\a.bin"), Lower(Dir / L"root\\sub\\b.bin")}}));
    // The link is an entry of its folder: nothing is empty.
    List(F, &TDuplicateFinder::ListEmptyFolders);
    EXPECT_EQ(F.ResultList()->GetGroupCount(), 0);
  }
  // Wine can remove neither a link to a folder as a file nor as a folder: the Unix side does.
  const std::wstring Loop = Dir / L"root\\sub\\loop";
  Change = FindFirstChangeNotificationW((Dir / L"root\\sub").c_str(), FALSE,
                                        FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_FILE_NAME);
  ASSERT_NE(Change, INVALID_HANDLE_VALUE);
  Child = nullptr;
  ASSERT_TRUE(Launch(L"/bin/rm -f \"" + std::wstring(Sub.begin(), Sub.end()) + L"/loop\"", Child));
  if (Child) CloseHandle(Child);
  for (int i = 0; i < 10 && GetFileAttributesW(Loop.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) {
    if (WaitForSingleObject(Change, 30000) != WAIT_OBJECT_0) break;
    FindNextChangeNotification(Change);
  }
  FindCloseChangeNotification(Change);
  EXPECT_EQ(GetFileAttributesW(Loop.c_str()), INVALID_FILE_ATTRIBUTES) << "the link was not removed";
}

TEST_F(DupFinder, AFolderListedAgainOrInsideAnotherIsScannedOnce) {
  Put(Dir / L"root\\a.bin", Pattern(900, 51));
  Put(Dir / L"root\\sub\\b.bin", Pattern(900, 51));
  TDuplicateFinder F(L":memory:");
  // sub lies inside root, and root appears twice, once with a trailing backslash.
  Scan(F, {Dir / L"root\\sub", Dir / L"root", Dir / L"root\\"});
  // Stored once each, so a file is never its own copy.
  EXPECT_EQ(F.DB().GetTableValue(L"SELECT COUNT(*) FROM files"), 2);
  // The two folders are root and sub.
  EXPECT_EQ(F.DB().GetTableValue(L"SELECT COUNT(*) FROM folders"), 2);
  EXPECT_EQ(List(F, &TDuplicateFinder::ListDuplicatesByContent),
            (TGroupSet{{Lower(Dir / L"root\\a.bin"), Lower(Dir / L"root\\sub\\b.bin")}}));
}

TEST_F(DupFinder, OnlineOnlyFilesStayOutWhenAsked) {
  const std::string Data = Pattern(2000, 41);
  Put(Dir / L"cloud\\remote.bin", Data);
  Put(Dir / L"cloud\\local.bin", Data);
  Put(Dir / L"disk\\copy.bin", Data);
  for (bool Ignore : {true, false}) {
    TDuplicateFinder F(L":memory:");
    F.SetIgnoreOnlineOnlyFiles(Ignore);
    // The two callbacks stand in for the cloud storage checks. Everything under a "\cloud" folder
    // counts as under a root, and names containing "remote" count as not local.
    F.OnIsUnderOnlineStorageRoot = [](const std::wstring& P) { return P.find(L"\\cloud") != std::wstring::npos; };
    F.OnIsOnlineStorageItemNotLocal = [](const std::wstring& P) { return P.find(L"remote") != std::wstring::npos; };
    Scan(F, {Dir / L"cloud", Dir / L"disk"});
    // The lambda runs the listing and passes the result list straight to Flat.
    const TPathSet Group = Flat(*[&] {
      List(F, &TDuplicateFinder::ListDuplicatesByContent);
      return F.ResultList();
    }());
    TPathSet Expected{Lower(Dir / L"cloud\\local.bin"), Lower(Dir / L"disk\\copy.bin")};
    if (!Ignore) Expected.insert(Lower(Dir / L"cloud\\remote.bin"));
    EXPECT_EQ(Group, Expected) << "ignore " << Ignore;
    // Both cloud files are stored and flagged even when remote.bin is kept out of the groups.
    EXPECT_EQ(F.DB().GetTableValue(L"SELECT COUNT(*) FROM files WHERE IsInCloudStorage = 1"), 2);
  }
}

// Child half of the next test: writes into the store inside a transaction and is killed. Not a
// test of the fixture, whose scratch folder a killed process could not remove.
TEST(DupFinderChild, KilledChild) {
  wchar_t Path[MAX_PATH];
  // Without the variable this test skips, so ordinary runs of the suite pass over it.
  if (!GetEnvironmentVariableW(L"QZ_DUP_KILL_DB", Path, MAX_PATH)) GTEST_SKIP() << "runs only as the child";
  ASSERT_TRUE(LoadSQLiteLibrary(RunTreeSQLiteLibraryPath()));
  TSQLiteDatabase DB(Path);
  CreateTables(DB);
  // Written outside any transaction, so this row is committed before the kill.
  DB.ExecSQL(L"INSERT INTO files (fullPath) VALUES (?)", {std::wstring(L"committed")});
  DB.BeginTransaction();
  for (int i = 0; i < 5000; ++i) DB.ExecSQL(L"INSERT INTO files (fullPath) VALUES (?)", {std::to_wstring(i)});
  // Exit code 3 tells the parent that the kill happened here, with the transaction still open.
  TerminateProcess(GetCurrentProcess(), 3);
}

TEST_F(DupFinder, AStoreLeftByAKilledRunReopensAndANewEngineStartsAfresh) {
  const std::wstring DB = Dir / L"DupFinderDB\\duplicate_files.db";
  MakeDirs(Dir / L"DupFinderDB");
  wchar_t Exe[MAX_PATH];
  GetModuleFileNameW(nullptr, Exe, MAX_PATH);
  // Set only around the launch: the child inherits it, and clearing it right away keeps this
  // process from ever running the child's body.
  SetEnvironmentVariableW(L"QZ_DUP_KILL_DB", DB.c_str());
  std::wstring Cmd = L"\"" + std::wstring(Exe) + L"\" --gtest_filter=DupFinderChild.KilledChild";
  HANDLE Child = nullptr;
  const bool Started = Launch(Cmd, Child);
  SetEnvironmentVariableW(L"QZ_DUP_KILL_DB", nullptr);
  ASSERT_TRUE(Started && Child);
  ASSERT_EQ(WaitForSingleObject(Child, 120000), WAIT_OBJECT_0);
  DWORD Code = 0;
  GetExitCodeProcess(Child, &Code);
  CloseHandle(Child);
  // Any other code means the child skipped or failed before it reached the kill.
  ASSERT_EQ(Code, 3u) << "the child did not get to its kill";
  {
    // The journal takes the half-written transaction back.
    TSQLiteDatabase Left(DB);
    EXPECT_EQ(Left.GetTableValue(L"SELECT COUNT(*) FROM files"), 1);
  }
  Put(Dir / L"scan\\one", "1");
  TDuplicateFinder F(DB);
  // A new engine on an existing store starts without the old tables.
  EXPECT_EQ(F.DB().GetTableValue(L"SELECT COUNT(*) FROM sqlite_master WHERE name = 'files'"), 0);
  Scan(F, {Dir / L"scan"});
  EXPECT_EQ(F.DB().GetTableValue(L"SELECT COUNT(*) FROM files"), 1);
}

TEST_F(DupFinder, AStoreThatCannotBeOpenedRaisesForTheCaller) {
  // The store's folder does not exist, so opening it throws ESQLiteException.
  EXPECT_THROW(TDuplicateFinder(Dir / L"missing folder\\duplicate_files.db"), ESQLiteException);
  // Without the library the engine refuses with a message that names it; it calls nothing empty.
  UnloadSQLiteLibrary();
  try {
    TDuplicateFinder F(L":memory:");
    ADD_FAILURE() << "an engine without SQLite";
  } catch (const ESQLiteException& E) {
    EXPECT_NE(E.Message().find(L"SQLite3.dll"), std::wstring::npos) << Narrow(E.Message());
  }
  // Reloaded because the suite loads the library only once, and tests that run later in the same
  // process still need it.
  ASSERT_TRUE(LoadSQLiteLibrary(RunTreeSQLiteLibraryPath()));
}
