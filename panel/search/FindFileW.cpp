/*
 * Turns file-search criteria (name masks, locations, paths, path filters, attributes, size, times
 * and a content phrase) into a folder walk that reports matching entries through events.
 * TFileCriteria builds its target folders lazily from its text and drops them whenever an input
 * changes. TFindFileW copies the criteria into ActiveCriteria in BeginSearch; RunSearch and
 * DoSearch then hand each target to SearchTarget, SearchFolder walks the folders, and
 * ConsiderEntry checks each entry, while EndSearch clears the state and raises the finish event. A
 * threaded search runs the walk on a TSearchThread that posts WM_SEARCHDONE, so ThreadDone ends
 * the search on the window's thread; with a content phrase, TContentReaders threads read files
 * beside the walk, and FReportLock lets only one event run at a time. TFindFileWQZ walks shell
 * folders by PIDL when a target is no plain directory, and gives each match a PIDL made from a
 * cached chain of bound parent folders.
 */
#include "panel/search/FindFileW.h"

#include <shlwapi.h>
#include <winnetwk.h>

#include <algorithm>
#include <condition_variable>
#include <cwctype>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/rtl/ComPtr.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/ui/Forms.h"

namespace {

constexpr UINT WM_SEARCHDONE = WM_USER + 1;  // 1025: the worker has ended
constexpr size_t LongPathFrom = 259;         // names this long get the "\\?\" prefix

// A path shorter than LongPathFrom, or one that already carries "\\?\", comes back unchanged. A
// UNC path loses its two leading backslashes behind "\\?\UNC\", as that form requires, and a drive
// path simply gets "\\?\" in front: a 300-character "C:\..." becomes "\\?\C:\...", 304 characters
// long.
std::wstring LongPath(const std::wstring& Path) {
  if (Path.size() >= LongPathFrom && Path.rfind(L"\\\\?\\", 0) != 0) {
    if (Path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + Path.substr(2);
    return L"\\\\?\\" + Path;
  }
  return Path;
}

// Only "." and ".." count: ".a" and "..x" do not. Name must be null-terminated, since Name[1] and
// Name[2] are read only after the earlier characters were checked.
bool IsDotEntry(const wchar_t* Name) { return Name[0] == L'.' && (Name[1] == 0 || (Name[1] == L'.' && Name[2] == 0)); }

// A case-insensitive comparison in the user's locale, so Find merges folders that differ only in
// case into one target.
bool SameFolderText(const std::wstring& A, const std::wstring& B) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, A.c_str(), static_cast<int>(A.size()), B.c_str(),
                        static_cast<int>(B.size())) == CSTR_EQUAL;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Target folders
// ---------------------------------------------------------------------------------------------

std::vector<std::wstring> SplitStrict(const std::wstring& Text) {
  // StrictDelimiter makes ';' the only separator, so spaces inside a mask or folder survive. Empty
  // pieces (from ";;") can appear, and the callers drop them after a Trim.
  TStringList l;
  l.Delimiter = L';';
  l.StrictDelimiter = true;
  l.SetDelimitedText(Text);
  return l.ToStringArray();
}

// Masks that match ignoring case ("*.TXT" and "*.txt") are kept once, so a folder named both by a
// location and by a path gets no repeated mask.
void TTargetPath::AddMask(const std::wstring& Mask) {
  for (const auto& m : fFileMasks)
    if (AnsiSameText(m, Mask)) return;
  fFileMasks.push_back(Mask);
}

// Joins the masks in their order with ';', the form PathMatchSpecW takes in the walks: {"*.txt",
// "*.log"} gives "*.txt;*.log".
std::wstring TTargetPath::MaskSpec() const {
  std::wstring spec;
  for (const auto& m : fFileMasks) {
    if (!spec.empty()) spec += L';';
    spec += m;
  }
  return spec;
}

TTargetPath* TTargetPaths::Find(const std::wstring& Folder) const {
  for (const auto& t : FItems)
    if (SameFolderText(t->fFolder, Folder)) return t.get();
  return nullptr;
}

// Only "X:..." paths of three characters or more are tried, and for them WNetGetUniversalNameW
// gives the UNC name of a mapped network drive. On any error, a local drive included, the path
// comes back as it was. The first call uses 1024 bytes; after ERROR_MORE_DATA, size holds the
// length needed and the call is made once more.
std::wstring ExpandFolderToUNC(const std::wstring& Path) {
  if (Path.size() < 3 || Path[1] != L':' || !iswalpha(Path[0])) return Path;
  DWORD size = 1024;
  std::vector<BYTE> buf(size);
  DWORD r = WNetGetUniversalNameW(Path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buf.data(), &size);
  if (r == ERROR_MORE_DATA) {
    buf.resize(size);
    r = WNetGetUniversalNameW(Path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buf.data(), &size);
  }
  if (r != NO_ERROR) return Path;
  const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buf.data());
  return info->lpUniversalName ? std::wstring(info->lpUniversalName) : Path;
}

// Accepted forms are "N-M>folder" (recursive, MinLevel N, MaxLevel M), "N>folder" (recursive,
// MaxLevel N, MinLevel 0), ">folder" (recursive, levels as passed in) and "<folder" (not
// recursive). A level that is not a number or lies outside 0..65535 keeps the value passed in. For
// example, "1-3>C:\a" gives Recursive true, MinLevel 1, MaxLevel 3 and "C:\a\". An empty folder
// returns an empty string, which the callers skip.
std::wstring TTargetPaths::ParseFolderInfo(const std::wstring& FolderInfo, bool& Recursive, std::uint16_t& MinLevel,
                                           std::uint16_t& MaxLevel) {
  std::wstring folder = FolderInfo;
  const size_t gt = FolderInfo.find(L'>');
  auto level = [](const std::wstring& s, std::uint16_t& v) {
    int n;
    if (TryStrToInt(Trim(s), n) && n >= 0 && n <= 0xFFFF) v = static_cast<std::uint16_t>(n);
  };
  if (gt != std::wstring::npos) {
    const std::wstring spec = FolderInfo.substr(0, gt);
    folder = FolderInfo.substr(gt + 1);
    Recursive = true;
    const size_t dash = spec.find(L'-');
    if (dash != std::wstring::npos) {
      level(spec.substr(0, dash), MinLevel);
      level(spec.substr(dash + 1), MaxLevel);
    } else if (!Trim(spec).empty()) {
      // MinLevel becomes 0 even when the MaxLevel text fails to parse.
      level(spec, MaxLevel);
      MinLevel = 0;
    }
  } else {
    const std::wstring t = TrimLeft(FolderInfo);
    if (!t.empty() && t[0] == L'<') {
      Recursive = false;
      folder = t.substr(1);
    }
  }
  folder = Trim(folder);
  if (folder.empty()) return std::wstring();
  // ExpandFileName makes a relative folder absolute, and the trailing delimiter lets the walks
  // append names directly and gives Find one form to compare.
  return IncludeTrailingPathDelimiter(ExpandFolderToUNC(ExpandFileName(folder)));
}

// A folder that is already a target is reused: the later call overwrites its recursion and levels,
// while its masks accumulate.
TTargetPath* TTargetPaths::Item(const std::wstring& Folder, bool Recursive, std::uint16_t MinLevel,
                                std::uint16_t MaxLevel) {
  TTargetPath* t = Find(Folder);
  if (!t) {
    FItems.push_back(std::make_unique<TTargetPath>());
    t = FItems.back().get();
  }
  t->fFolder = Folder;
  t->fRecursive = Recursive;
  t->fMinLevel = MinLevel;
  t->fMaxLevel = MaxLevel;
  return t;
}

TTargetPath* TTargetPaths::AddFolderAndMasks(const std::wstring& FolderInfo, const std::vector<std::wstring>& FileMasks,
                                             bool Recursive, std::uint16_t MinLevel, std::uint16_t MaxLevel) {
  const std::wstring folder = ParseFolderInfo(FolderInfo, Recursive, MinLevel, MaxLevel);
  if (folder.empty()) return nullptr;
  TTargetPath* t = Item(folder, Recursive, MinLevel, MaxLevel);
  if (FileMasks.empty()) t->AddMask(L"*.*");
  for (const auto& m : FileMasks) t->AddMask(m);
  return t;
}

// The part after the last delimiter is the mask and the part before it goes through
// ParseFolderInfo: "2>C:\dir\*.txt" gives the mask "*.txt" under "C:\dir\" with MaxLevel 2. A path
// ending in a delimiter gets "*.*".
TTargetPath* TTargetPaths::AddPath(const std::wstring& PathInfo, bool Recursive, std::uint16_t MinLevel,
                                   std::uint16_t MaxLevel) {
  const std::wstring mask = ExtractFileName(PathInfo);
  const std::wstring folder = ParseFolderInfo(ExtractFilePath(PathInfo), Recursive, MinLevel, MaxLevel);
  if (folder.empty()) return nullptr;
  TTargetPath* t = Item(folder, Recursive, MinLevel, MaxLevel);
  t->AddMask(mask.empty() ? std::wstring(L"*.*") : mask);
  return t;
}

// ---------------------------------------------------------------------------------------------
// Criteria
// ---------------------------------------------------------------------------------------------

TFileCriteria::TFileCriteria() {
  // Any change to FPaths discards the built targets, just as the setters do for the other inputs.
  FPaths.OnChange = [this](TStringList*) { FTargetPaths.reset(); };
}

// Copies only the inputs. The cached targets are dropped so that they are rebuilt from the new
// inputs on the next TargetPaths call.
void TFileCriteria::Assign(const TFileCriteria& Source) {
  if (&Source == this) return;
  FFileName = Source.FFileName;
  FLocation = Source.FLocation;
  FSubfolders = Source.FSubfolders;
  FMinLevel = Source.FMinLevel;
  FMaxLevel = Source.FMaxLevel;
  FPaths.Assign(Source.FPaths);
  FFilters.Assign(Source.FFilters);
  FTargetPaths.reset();
}

// These defaults mean subfolders are walked with no level limits, since FolderScope reads a
// MaxLevel of 0 as unlimited.
void TFileCriteria::Clear() {
  FFileName.clear();
  FLocation.clear();
  FPaths.Clear();
  FFilters.Clear();
  FSubfolders = true;
  FMinLevel = FMaxLevel = 0;
  FTargetPaths.reset();
}

// Each setter drops the cache only on a real change, so setting the same value again keeps the
// built targets.
void TFileCriteria::SetFileName(const std::wstring& Value) {
  if (Value != FFileName) {
    FFileName = Value;
    FTargetPaths.reset();
  }
}
void TFileCriteria::SetLocation(const std::wstring& Value) {
  if (Value != FLocation) {
    FLocation = Value;
    FTargetPaths.reset();
  }
}
void TFileCriteria::SetSubfolders(bool Value) {
  if (Value != FSubfolders) {
    FSubfolders = Value;
    FTargetPaths.reset();
  }
}
void TFileCriteria::SetMinLevel(std::uint16_t Value) {
  if (Value != FMinLevel) {
    FMinLevel = Value;
    FTargetPaths.reset();
  }
}
void TFileCriteria::SetMaxLevel(std::uint16_t Value) {
  if (Value != FMaxLevel) {
    FMaxLevel = Value;
    FTargetPaths.reset();
  }
}

// Builds the targets on first use after a change. Blank mask pieces are dropped and "*.*" stands
// in when none remain. Every location gets all masks, and each FPaths entry brings its own single
// mask. A folder reached both ways ends as one target through Item.
const TTargetPaths& TFileCriteria::TargetPaths() {
  if (!FTargetPaths) {
    auto t = std::make_unique<TTargetPaths>();
    std::vector<std::wstring> masks;
    for (const auto& m : SplitStrict(FFileName))
      if (!Trim(m).empty()) masks.push_back(m);
    if (masks.empty()) masks.push_back(L"*.*");
    for (const auto& loc : SplitStrict(FLocation))
      if (!Trim(loc).empty()) t->AddFolderAndMasks(loc, masks, FSubfolders, FMinLevel, FMaxLevel);
    for (int i = 0; i < FPaths.Count(); ++i) {
      const std::wstring p = Trim(FPaths[i]);
      if (!p.empty()) t->AddPath(p, FSubfolders, FMinLevel, FMaxLevel);
    }
    FTargetPaths = std::move(t);
  }
  return *FTargetPaths;
}

// Filters are tried in order and the first whose wildcard matches decides: a '>' prefix includes
// the entry, while a '<' prefix or no prefix excludes it; if no filter matches, the entry is
// included. With ">*\keep\*" then "*.tmp", "C:\keep\a.tmp" is included and "C:\x\a.tmp" is
// excluded.
bool TFileCriteria::Matches(const std::wstring& Folder, const std::wstring& FileName) const {
  if (FFilters.Count() == 0) return true;
  std::wstring subject = Folder + FileName;
  // A name without an extension gets a trailing '.', so a filter such as "*." can single out files
  // without one.
  if (ExtractFileExt(FileName).empty()) subject += L'.';
  for (int i = 0; i < FFilters.Count(); ++i) {
    std::wstring f = FFilters[i];
    bool include = false;
    if (!f.empty() && f[0] == L'>') {
      include = true;
      f.erase(0, 1);
    } else if (!f.empty() && f[0] == L'<') {
      f.erase(0, 1);
    }
    if (WildcardMatch(f, subject)) return include;
  }
  return true;
}

// Index is 1-based: Index 1 is bit 0. SetAttribute keeps each bit in at most one mask, so the
// order of the tests only matters for masks set by other means.
TFileAttributeStatus TAttributesCriteria::Attribute(int Index) const {
  const std::uint32_t bit = 1u << (Index - 1);
  if (fOnAttributes & bit) return fsSet;
  if (fOffAttributes & bit) return fsUnset;
  if (fAnyOnAttributes & bit) return fsAnySet;
  if (fAnyOffAttributes & bit) return fsAnyUnset;
  return fsIgnore;
}

void TAttributesCriteria::SetAttribute(int Index, TFileAttributeStatus Value) {
  const std::uint32_t bit = 1u << (Index - 1);
  // The bit is cleared from all four masks first, so a new status replaces the old one instead of
  // joining it.
  fOnAttributes &= ~bit;
  fOffAttributes &= ~bit;
  fAnyOnAttributes &= ~bit;
  fAnyOffAttributes &= ~bit;
  switch (Value) {
    case fsSet: fOnAttributes |= bit; break;
    case fsUnset: fOffAttributes |= bit; break;
    case fsAnySet: fAnyOnAttributes |= bit; break;
    case fsAnyUnset: fAnyOffAttributes |= bit; break;
    case fsIgnore: break;
  }
}

// Every "on" bit must be set and no "off" bit may be set. If "any on" bits exist, at least one of
// them must be set, and if "any off" bits exist, at least one of them must be clear: with hidden
// and system as "any off", a file that is both fails, while one that is only hidden passes.
bool TAttributesCriteria::Matches(std::uint32_t Attr) const {
  if ((Attr & fOnAttributes) != fOnAttributes) return false;
  if (Attr & fOffAttributes) return false;
  if (fAnyOnAttributes && !(Attr & fAnyOnAttributes)) return false;
  if (fAnyOffAttributes && (Attr & fAnyOffAttributes) == fAnyOffAttributes) return false;
  return true;
}

// Before is an upper bound and After a lower one, and 0 means no bound. The form of a bound picks
// what is compared. A whole number compares the date alone, so Value 45000.7 against Before 45000
// truncates to 45000 and passes, which counts the whole day. A fraction between -1 and 1 compares
// only the time of day. Any other bound compares the full value.
bool DateTimeInRange(TDateTime Value, TDateTime Before, TDateTime After) {
  auto side = [Value](TDateTime Bound) {
    if (Bound == static_cast<TDateTime>(static_cast<int64>(Bound))) return static_cast<TDateTime>(Trunc(Value));
    if (Bound > -1 && Bound < 1) return Value - static_cast<TDateTime>(Trunc(Value));
    return Value;
  };
  // Times come from file times through floating-point days: within half a millisecond is equal.
  constexpr TDateTime HalfMs = 0.5 / 86400000.0;
  if (Before != 0 && side(Before) > Before + HalfMs) return false;
  if (After != 0 && side(After) < After - HalfMs) return false;
  return true;
}

// A pair whose two bounds are both 0 is skipped without converting anything. Times are compared in
// local time, and a time that cannot be converted fails the file. All three pairs must pass.
bool TDateTimeCriteria::Matches(const FILETIME& Created, const FILETIME& Modified, const FILETIME& Accessed) const {
  auto pair = [](const FILETIME& Time, TDateTime Before, TDateTime After) {
    if (Before == 0 && After == 0) return true;
    FILETIME local;
    if (!FileTimeToLocalFileTime(&Time, &local)) return false;
    return DateTimeInRange(
        FileTimeTicksToDateTime((static_cast<uint64>(local.dwHighDateTime) << 32) | local.dwLowDateTime), Before,
        After);
  };
  return pair(Created, CreatedBefore, CreatedAfter) && pair(Modified, ModifiedBefore, ModifiedAfter) &&
         pair(Accessed, AccessedBefore, AccessedAfter);
}

// The phrase is converted into its variants once here, not for each file scanned.
void TContentCriteria::SetPhrase(const std::wstring& Value) {
  FPhrase = Value;
  FVariants = TStringVariants::FromPhrase(Value);
}

// Sharing read, write and delete lets the file be read while others write to it, without keeping
// them from deleting it. An open failure throws EOSError with the system code, and Closer closes
// the handle on every exit, exceptions included.
bool FileContainsPhrase(const std::wstring& FileName, const TStringVariants& Variants, TContentSearchOptions Options,
                        const std::atomic<bool>* Cancel) {
  HANDLE h =
      CreateFileW(LongPath(FileName).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    throw EOSError(L"Cannot open file \"" + FileName + L"\". " + SysErrorMessage(err), err);
  }
  struct Closer {
    HANDLE H;
    ~Closer() { CloseHandle(H); }
  } closer{h};
  THandleStream stream(h);
  try {
    // EAbort from a cancelled scan is not caught here, so it reaches the caller unchanged.
    return StreamContainsPhrase(stream, Variants, Options, TScanControl{ContentBlockSize, Cancel});
  } catch (const EReadError&) {
    DWORD err = GetLastError();
    // The read may fail without leaving a system error, and ERROR_READ_FAULT then keeps the
    // reported code nonzero.
    if (err == 0) err = ERROR_READ_FAULT;
    throw EOSError(L"Cannot read file \"" + FileName + L"\". " + SysErrorMessage(err), err);
  }
}

// An empty phrase matches without opening the file. A failed open or read stores a nonzero code in
// ErrorCode (when given) and returns false, so an unreadable file never matches, even with
// csoNegate.
bool TContentCriteria::Matches(const std::wstring& FileName, std::uint32_t* ErrorCode,
                               const std::atomic<bool>* Cancel) const {
  if (FPhrase.empty()) return true;
  try {
    return FileContainsPhrase(FileName, FVariants, Options, Cancel);
  } catch (const EAbort&) {
    return false;  // the search is being aborted: no answer is needed
  } catch (const EOSError& e) {
    if (ErrorCode) *ErrorCode = e.ErrorCode ? e.ErrorCode : ERROR_READ_FAULT;
  } catch (const std::exception&) {
    if (ErrorCode) *ErrorCode = ERROR_READ_FAULT;
  }
  return false;
}

void TSearchCriteria::Clear() {
  Files.Clear();
  Attributes.Clear();
  TimeStamp.Clear();
  Size.Clear();
  Content.Clear();
}

// Uses only the find data, in the order attributes, size, times, then path filters; no file is
// opened. The content readers call it on the walk's thread before they queue an entry.
bool TSearchCriteria::MatchesWithoutContent(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData) const {
  if (!Attributes.Matches(FindData.dwFileAttributes)) return false;
  if (!Size.Matches(GetSizeFromFindData(FindData, true))) return false;
  if (!TimeStamp.Matches(FindData.ftCreationTime, FindData.ftLastWriteTime, FindData.ftLastAccessTime)) return false;
  return Files.Matches(Folder, FindData.cFileName);
}

bool TSearchCriteria::Matches(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData, std::uint32_t* ContentError,
                              const std::atomic<bool>* Cancel) const {
  if (!MatchesWithoutContent(Folder, FindData)) return false;
  // The file is read only after every cheaper criterion has passed.
  return Content.Phrase().empty() || Content.Matches(Folder + FindData.cFileName, ContentError, Cancel);
}

// ---------------------------------------------------------------------------------------------
// Content readers: with a content criterion, a threaded search hands the entries that pass the
// cheap criteria to a few threads that read the files, so that several files are read at once.
// Their matches and errors are reported one at a time (under the engine's report lock), so
// handlers never run twice at once.
// ---------------------------------------------------------------------------------------------

class TContentReaders {
 public:
  // The threads start at once and wait on FWork until Push or Finish wakes them.
  TContentReaders(TFindFileW& Engine, unsigned Count) : FEngine(Engine) {
    for (unsigned i = 0; i < Count; ++i) FThreads.emplace_back([this] { Run(); });
  }
  ~TContentReaders() { Finish(); }

  // Blocks while the queue is full, so the walk never runs far ahead of the readers.
  void Push(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData) {
    // MaxQueued (256) bounds the entries held in memory, and notify_one wakes a single reader per
    // entry.
    std::unique_lock<std::mutex> lock(FLock);
    FRoom.wait(lock, [this] { return FQueue.size() < MaxQueued; });
    FQueue.push_back({Folder, FindData});
    FWork.notify_one();
  }

  // No more entries: waits until every queued entry is read (or dropped after an abort).
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      // FClosed is set under the lock, so a reader cannot test the wait condition and then sleep
      // past the wake-up.
      FClosed = true;
    }
    FWork.notify_all();
    // Readers stop only once FClosed is set and the queue is empty, so joining here waits for
    // every queued entry. A second call, from the destructor, finds no joinable thread and does
    // nothing.
    for (auto& t : FThreads)
      if (t.joinable()) t.join();
  }

 private:
  struct Entry {
    std::wstring Folder;
    WIN32_FIND_DATAW FindData;
  };
  static constexpr size_t MaxQueued = 256;

  // Each reader takes one entry under the lock and reads the file after releasing it, so other
  // readers and Push are not held up by the read.
  void Run() {
    const HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the panel's engine makes PIDLs
    for (;;) {
      Entry e;
      {
        std::unique_lock<std::mutex> lock(FLock);
        FWork.wait(lock, [this] { return FClosed || !FQueue.empty(); });
        // Reached only when the queue is empty and the readers are closed, since the wait returns
        // otherwise only with an entry.
        if (FQueue.empty()) break;
        e = std::move(FQueue.front());
        FQueue.pop_front();
        // Frees a slot for a Push that is blocked on a full queue.
        FRoom.notify_one();
      }
      // After an abort, entries are still popped but dropped, so the queue drains quickly and
      // Finish can return.
      if (FEngine.Aborted()) continue;
      std::uint32_t error = 0;
      const bool found =
          FEngine.ActiveCriteria->Content.Matches(e.Folder + e.FindData.cFileName, &error, &FEngine.FAborted);
      // The mutex is recursive because DoSearchError and DoFileMatch can take the same lock again
      // through TReportLock on this thread.
      std::lock_guard<std::recursive_mutex> report(FEngine.FReportLock);
      if (error) FEngine.DoSearchError(e.Folder + e.FindData.cFileName, error);
      if (found && !FEngine.Aborted()) FEngine.DoFileMatch(e.Folder, e.FindData);
    }
    // CoInitializeEx also succeeds with S_FALSE when COM is already initialized, and that too
    // needs the matching CoUninitialize.
    if (SUCCEEDED(co)) CoUninitialize();
  }

  TFindFileW& FEngine;
  std::mutex FLock;
  std::condition_variable FWork, FRoom;
  std::deque<Entry> FQueue;
  bool FClosed = false;
  std::vector<std::thread> FThreads;
};

// ---------------------------------------------------------------------------------------------
// The engine
// ---------------------------------------------------------------------------------------------

class TSearchThread : public TThread {
 public:
  explicit TSearchThread(TFindFileW* AOwner) : Owner(AOwner) {}
  // Terminate then WaitFor: destroying the thread object blocks until Execute has returned, which
  // ThreadDone and StopWorker rely on.
  ~TSearchThread() override {
    Terminate();
    WaitFor();
  }
  TFindFileW* Owner;
  std::exception_ptr Error;

 protected:
  // An exception from the walk is kept in Error and rethrown on the owner's thread by ThreadDone.
  // The message is posted last, so it always follows the end of RunSearch, even when the walk
  // failed.
  void Execute() override {
    const HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    try {
      Owner->RunSearch();
    } catch (...) {
      Error = std::current_exception();
    }
    if (SUCCEEDED(co)) CoUninitialize();
    PostMessageW(Owner->fThreadWnd->Handle(), WM_SEARCHDONE, 0, 0);
  }
};

// The window handles only WM_SEARCHDONE and returns false for any other message. ThreadDone
// therefore runs on the window's thread.
TFindFileW::TFindFileW(TComponent* AOwner)
    : TComponent(AOwner), fThreadWnd(std::make_unique<TMessageWindow>([this](UINT Msg, WPARAM, LPARAM) {
        if (Msg != WM_SEARCHDONE) return false;
        ThreadDone();
        return true;
      })) {}

// Resetting SearchThread blocks until the worker's Execute has returned.
void TFindFileW::StopWorker() {
  BeginDestroy();
  SearchThread.reset();
}

// Abort first, so the walk and the readers see the flag and end soon instead of finishing the
// search.
TFindFileW::~TFindFileW() {
  if (Busy()) Abort();
  // The worker must be gone before the criteria and the window it uses; no finish event then.
  StopWorker();
}

// A call while a search runs is ignored. A threaded search returns at once and ends later in
// ThreadDone. If the thread cannot be made or started, EndSearch clears Busy and raises the finish
// event before the exception passes on.
void TFindFileW::Execute() {
  if (Busy()) return;
  BeginSearch();
  if (Threaded) {
    try {
      SearchThread = std::make_unique<TSearchThread>(this);
      SearchThread->SetPriority(ThreadPriority);
      SearchThread->Start();
    } catch (...) {
      SearchThread.reset();
      EndSearch();
      throw;
    }
    return;
  }
  // Ender runs EndSearch even when RunSearch throws, so a synchronous search always ends with its
  // finish event.
  struct Ender {
    TFindFileW* E;
    ~Ender() { E->EndSearch(); }
  } ender{this};
  RunSearch();
}

void TFindFileW::Abort() {
  // Only sets the flag. The walk, the readers and the content scans poll it, and BeginSearch
  // clears it for the next search.
  if (Busy()) FAborted = true;
}

void TFindFileW::BeginSearch() {
  FBusy = true;
  FAborted = false;
  // ActiveCriteria is a copy, so changing FCriteria while a search runs does not affect the walk.
  ActiveCriteria = std::make_unique<TSearchCriteria>(FCriteria);
  // Subfolders that carry any of these off-attribute bits are not entered by SearchFolder or
  // SearchFolderPIDL.
  SubfolderOffAttrs = ActiveCriteria->Attributes.fOffAttributes & 0x15146;
  DoSearchBegin();
}

void TFindFileW::EndSearch() {
  // Busy is cleared before the finish event, so a handler of that event can start a new search:
  // Execute would otherwise ignore the call.
  ActiveCriteria.reset();
  ActiveTarget = nullptr;
  FBusy = false;
  DoSearchFinish();
}

void TFindFileW::ThreadDone() {
  if (!SearchThread) return;
  // The error is copied first because resetting SearchThread destroys the object that holds it. It
  // is handed to the application only after the search has ended.
  std::exception_ptr error = SearchThread->Error;
  SearchThread.reset();  // waits for the thread's very end
  EndSearch();
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (...) {
      Application.HandleException(this);
    }
  }
}

void TFindFileW::DoSearchBegin() {
  if (OnSearchBegin) OnSearchBegin(this);
}

void TFindFileW::DoSearchFinish() {
  // No finish event is raised while the component is being destroyed.
  if (OnSearchFinish && !Destroying()) OnSearchFinish(this);
}

TFolderIgnore TFindFileW::DoFolderChange(const std::wstring& Folder) {
  TFolderIgnore ignore = fiNone;
  TReportLock report(*this);
  // The handler can set ignore to skip the listing or the descent (see FolderScope). After an
  // abort it is not called, so the folder is neither listed nor entered.
  if (!Aborted() && OnFolderChange) OnFolderChange(this, Folder, ignore);
  return ignore;
}

TDateTime TFindFileW::LocalDateTime(const FILETIME& Time) const {
  // The shared conversion keeps the zone's offset per quarter hour: asking the system for every
  // date (three a match) cost more than the walk itself under Wine.
  return FileTimeToLocalDateTime(Time);
}

// A fresh record for each call, while DoFileMatchEx refills a single record through FillDetails.
TFileDetails TFindFileW::MakeDetails(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData) const {
  TFileDetails d;
  FillDetails(d, Folder, FindData);
  return d;
}

void TFindFileW::FillDetails(TFileDetails& d, const std::wstring& Folder, const WIN32_FIND_DATAW& FindData) const {
  d.Location = Folder;
  d.Name = FindData.cFileName;
  d.Attributes = FindData.dwFileAttributes;
  // Joins the two 32-bit halves into one 64-bit size.
  d.Size = static_cast<int64>((static_cast<uint64>(FindData.nFileSizeHigh) << 32) | FindData.nFileSizeLow);
  d.CreatedTime = LocalDateTime(FindData.ftCreationTime);
  d.ModifiedTime = LocalDateTime(FindData.ftLastWriteTime);
  d.AccessedTime = LocalDateTime(FindData.ftLastAccessTime);
}

// When readers run, each caller holds the report lock around this call (ConsiderEntry and the
// readers).
void TFindFileW::DoFileMatch(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData) {
  if (Aborted() || !OnFileMatch) return;
  OnFileMatch(this, MakeDetails(Folder, FindData));
}

void TFindFileW::DoSearchError(const std::wstring& Path, std::uint32_t ErrorCode) {
  TReportLock report(*this);
  // Errors that come after an abort are dropped.
  if (!Aborted() && OnSearchError) OnSearchError(this, Path, ErrorCode);
}

// Checks every criterion, content included, on the calling thread. A read error is reported, and
// the entry then fails.
bool TFindFileW::IsAcceptable(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData) {
  if (Aborted()) return false;
  std::uint32_t error = 0;
  const bool ok = ActiveCriteria->Matches(Folder, FindData, &error, &FAborted);
  if (error) DoSearchError(Folder + FindData.cFileName, error);
  return ok;
}

// Events are raised one at a time: needed only while content readers run beside the walk.
TFindFileW::TReportLock::TReportLock(TFindFileW& E) : FLock(E.FReportLock, std::defer_lock) {
  if (E.FContentReaders) FLock.lock();
}

void TFindFileW::RunSearch() {
  // Readers run only for a threaded search with a phrase on more than one core, with up to 8 of
  // them: 4 cores give 4 readers and 16 give 8. If hardware_concurrency returns 0, it counts as 1,
  // so there are no readers.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  if (Threaded && !ActiveCriteria->Content.Phrase().empty() && cores > 1)
    FContentReaders = std::make_unique<TContentReaders>(*this, std::min(8u, cores));
  // The readers are destroyed, which waits for every queued file, before SearchDone runs, also
  // when DoSearch throws.
  struct Finish {
    TFindFileW* E;
    ~Finish() {
      E->FContentReaders.reset();  // every queued file read before the run ends
      E->SearchDone();
    }
  } finish{this};
  DoSearch();
}

void TFindFileW::ConsiderEntry(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData) {
  // With readers, only the cheap criteria run here and the entry is queued for its content. Push
  // may block while 256 entries wait.
  if (FContentReaders) {
    if (!Aborted() && ActiveCriteria->MatchesWithoutContent(Folder, FindData)) FContentReaders->Push(Folder, FindData);
    return;
  }
  if (!IsAcceptable(Folder, FindData)) return;
  TReportLock report(*this);
  DoFileMatch(Folder, FindData);
}

void TFindFileW::DoSearch() {
  const TTargetPaths& targets = ActiveCriteria->Files.TargetPaths();
  // Each target starts at level 0, and its mask text is joined once for all the folders below it.
  for (int i = 0; i < targets.Count() && !Aborted(); ++i) {
    CurrentLevel = 0;
    ActiveTarget = targets.Items(i);
    ActiveMaskSpec = ActiveTarget->MaskSpec();
    SearchTarget(ActiveTarget->fFolder);
  }
}

// The walks raise CurrentLevel before they call this, so a target folder is level 1. With MinLevel
// 2, a target's own entries are not listed but its subfolders' entries are. With MaxLevel 1, no
// subfolder is entered, and MaxLevel 0 means no limit. fiJustSubfolders lists the entries without
// entering subfolders, fiJustThis enters without listing, and any other value blocks both.
void TFindFileW::FolderScope(TFolderIgnore Ignore, bool& ListEntries, bool& EnterSubfolders) const {
  ListEntries = (Ignore == fiNone || Ignore == fiJustSubfolders) && CurrentLevel >= ActiveTarget->fMinLevel;
  EnterSubfolders = ActiveTarget->fRecursive && (Ignore == fiNone || Ignore == fiJustThis) &&
                    (ActiveTarget->fMaxLevel == 0 || CurrentLevel < ActiveTarget->fMaxLevel);
}

namespace {
// Restores the level on every exit of a walk, early returns and exceptions included.
struct LevelGuard {
  std::uint16_t& L;
  explicit LevelGuard(std::uint16_t& AL) : L(AL) { ++L; }
  ~LevelGuard() { --L; }
};
}  // namespace

void TFindFileW::SearchFolder(const std::wstring& Folder) {
  if (Aborted()) return;
  LevelGuard level(CurrentLevel);
  bool list, enter;
  FolderScope(DoFolderChange(Folder), list, enter);
  if (!list && !enter) return;

  WIN32_FIND_DATAW fd;
  // Folder ends in a delimiter, so "*" lists its contents. Basic info skips short names, and large
  // fetch asks for entries in bigger batches.
  HANDLE h = FindFirstFileExW(LongPath(Folder + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // ERROR_FILE_NOT_FOUND here means nothing to list, not a failure.
    if (err != ERROR_FILE_NOT_FOUND) DoSearchError(Folder, err);
    return;
  }
  std::vector<std::wstring> subfolders;
  DWORD err = ERROR_NO_MORE_FILES;
  do {
    if (Aborted()) break;
    // In a do-while, continue still reaches FindNextFileW, so dot entries do not stall the loop.
    if (IsDotEntry(fd.cFileName)) continue;
    // The masks test only the name, and folders that match them are reported like files.
    if (list && PathMatchSpecW(fd.cFileName, ActiveMaskSpec.c_str())) ConsiderEntry(Folder, fd);
    // Subfolders are entered whatever the masks say. They are walked only after FindClose, so at
    // most one find handle is open at a time, however deep the walk goes.
    if (enter && (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(fd.dwFileAttributes & SubfolderOffAttrs))
      subfolders.emplace_back(fd.cFileName);
  } while (FindNextFileW(h, &fd) || ((err = GetLastError()), false));
  FindClose(h);
  if (err != ERROR_NO_MORE_FILES && !Aborted()) DoSearchError(Folder, err);
  for (const auto& s : subfolders) {
    if (Aborted()) break;
    SearchFolder(Folder + s + L"\\");
  }
}

// ---------------------------------------------------------------------------------------------
// The shell walk
// ---------------------------------------------------------------------------------------------

void TFindFileWQZ::DoFileMatchEx(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData, PItemIDList aPIDL) {
  // Without an Ex handler, or after an abort, the entry goes to the plain event, which does
  // nothing after an abort.
  if (Aborted() || !OnFileMatchEx) {
    TFindFileW::DoFileMatch(Folder, FindData);
    return;
  }
  // One record serves every match: its texts are not made anew for each.
  FillDetails(FMatchDetails, Folder, FindData);
  OnFileMatchEx(this, FMatchDetails, FindData, aPIDL);
}

PItemIDList TFindFileWQZ::TakeMatchPIDL(PItemIDList PIDL) {
  // While a match is being reported, the handler can take the match's own PIDL without a copy. The
  // release leaves FMatchPIDL empty, so DoFileMatch's later reset frees nothing. Otherwise the
  // caller gets a clone to own, or null for null.
  if (FReporting && PIDL && PIDL == FMatchPIDL.get()) return FMatchPIDL.release();
  return PIDL ? ILClone(PIDL) : nullptr;
}

TFindFileWQZ::~TFindFileWQZ() {
  // The worker may still use the match folder: stop it first.
  if (Busy()) Abort();
  StopWorker();
  // The cached shell folders are released only after the worker has stopped.
  ReleaseMatchFolder();
}

HRESULT TFindFileWQZ::GetChildFindData(IShellFolder* Folder, PItemIDList Child, WIN32_FIND_DATAW& FindData) {
  return SHGetDataFromIDListW(Folder, Child, SHGDFIL_FINDDATA, &FindData, sizeof FindData);
}

bool TFindFileWQZ::WalksFileSystem(const std::wstring& Folder) {
  // Parsing names that begin with "::", and anything that is not an existing directory, are walked
  // through the shell instead.
  return Folder.rfind(L"::", 0) != 0 && DirectoryExists(Folder);
}

void TFindFileWQZ::ReleaseMatchFolder() {
  FMatchOpen = false;
  while (!FMatchLevels.empty()) FMatchLevels.pop_back();
  FMatchFolder.clear();
}

// Binds a level's folder once. The first level, or one whose parent has no folder bound, is bound
// from the desktop with its absolute PIDL. Deeper levels are bound from the parent's folder with
// only their last id, since each level's PIDL is absolute.
bool TFindFileWQZ::BindMatchLevel(size_t Index) {
  TMatchLevel& Level = FMatchLevels[Index];
  if (!Level.ShellFolder) {
    IShellFolder* Above = Index > 0 ? FMatchLevels[Index - 1].ShellFolder.get() : nullptr;
    TComPtr<IShellFolder> Folder;
    const HRESULT hr = Above           ? Above->BindToObject(ILFindLastID(Level.PIDL.get()), nullptr, IID_IShellFolder,
                                                             reinterpret_cast<void**>(&Folder))
                       : DesktopFolder ? DesktopFolder->BindToObject(Level.PIDL.get(), nullptr, IID_IShellFolder,
                                                                     reinterpret_cast<void**>(&Folder))
                                       : E_FAIL;
    if (FAILED(hr) || !Folder) return false;
    Level.ShellFolder = std::move(Folder);
  }
  if (!Level.Ids) Level.Ids = std::make_unique<qzshell::TChildIds>(Level.ShellFolder.get());
  return true;
}

// Reuses the cached chain. Levels whose folder is not a case-sensitive prefix of Folder are
// popped, and then one level is added per name below the deepest one left. With "C:\" and "C:\a\"
// cached, "C:\a\b\c\" keeps both and adds "C:\a\b\" and "C:\a\b\c\". An empty cache fails at once.
// Folder must end in a delimiter, or the last name is never found.
bool TFindFileWQZ::DescendToMatchFolder(const std::wstring& Folder) {
  auto IsAbove = [&](const std::wstring& Level) {
    return Level.size() <= Folder.size() && Folder.compare(0, Level.size(), Level) == 0;
  };
  while (!FMatchLevels.empty() && !IsAbove(FMatchLevels.back().Folder)) FMatchLevels.pop_back();
  while (!FMatchLevels.empty() && FMatchLevels.back().Folder.size() < Folder.size()) {
    const size_t Top = FMatchLevels.size() - 1;
    const size_t From = FMatchLevels[Top].Folder.size();
    const size_t End = Folder.find(L'\\', From);
    if (End == std::wstring::npos || End == From) return false;
    const std::wstring Name = Folder.substr(From, End - From);
    // Empty names (from "\\"), "." and ".." fail, so the chain never holds a level that is not a
    // real child folder.
    if (Name == L"." || Name == L"..") return false;
    WIN32_FIND_DATAW FD;
    HANDLE H = FindFirstFileExW(LongPath(Folder.substr(0, End)).c_str(), FindExInfoBasic, &FD, FindExSearchNameMatch,
                                nullptr, 0);
    if (H == INVALID_HANDLE_VALUE) return false;
    FindClose(H);
    // The name must be a directory whose stored name matches exactly, so a differing case or a
    // short name fails and OpenMatchFolder rebuilds the chain from a parsed PIDL.
    if (!(FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || Name != FD.cFileName) return false;
    if (!BindMatchLevel(Top)) return false;
    TAbsolutePIDL Rel(FMatchLevels[Top].Ids->Make(FD));
    if (!Rel) return false;
    TPIDL Abs(ILCombine(FMatchLevels[Top].PIDL.get(), Rel.get()));
    // ILCombine made a new list, so the relative id is no longer needed.
    Rel.reset();
    if (!Abs) return false;
    TMatchLevel Level;
    Level.Folder = Folder.substr(0, End + 1);
    Level.PIDL = std::move(Abs);
    FMatchLevels.push_back(std::move(Level));
  }
  // Succeeds only when the deepest level is exactly Folder and its folder can be bound.
  return !FMatchLevels.empty() && FMatchLevels.back().Folder == Folder && BindMatchLevel(FMatchLevels.size() - 1);
}

// The cached chain is tried first. Otherwise the chain is rebuilt from the parsed PIDL of Folder,
// and for a plain drive path it is given its ancestor levels too, so later matches in nearby
// folders can descend from the cache instead of parsing again.
void TFindFileWQZ::OpenMatchFolder(const std::wstring& Folder) {
  const std::wstring F = IncludeTrailingPathDelimiter(Folder);
  if (DescendToMatchFolder(F)) {
    FMatchOpen = true;
    return;
  }
  FMatchOpen = false;
  while (!FMatchLevels.empty()) FMatchLevels.pop_back();
  TPIDL PIDL(PathToPIDL(nullptr, Folder));
  if (!PIDL) return;
  // The folders above on its drive, from its PIDL: a plain drive path ("C:\a\b\") is the computer,
  // the drive and one id per name. Anything else (a share, a long or odd path) stands alone.
  std::vector<size_t> Ends;  // the end of each level's path: the drive, then each name
  // The loop fills Ends with the offset after each level's path. "C:\a\b\" gives {3, 5, 7}, and an
  // empty name, "." or ".." marks the path as not plain.
  bool Plain = F.size() >= 3 && F[1] == L':' && F[2] == L'\\' && iswalpha(F[0]);
  if (Plain) {
    Ends.push_back(3);
    for (size_t From = 3; From < F.size();) {
      const size_t End = F.find(L'\\', From);
      const std::wstring_view Name(F.data() + From, End - From);
      if (End == From || Name == L"." || Name == L"..") {
        Plain = false;
        break;
      }
      Ends.push_back(End + 1);
      From = End + 1;
    }
  }
  size_t Ids = 0;
  // Counts the ids up to the zero-length terminator of the list.
  for (PItemIDList P = PIDL.get(); P->mkid.cb;
       P = reinterpret_cast<PItemIDList>(reinterpret_cast<BYTE*>(P) + P->mkid.cb))
    ++Ids;
  // Ancestors are added only when the PIDL has one more id than Ends has entries (the computer,
  // the drive and one id per name). For "C:\a\b\" that is 4 ids: "C:\" is the clone with 2 ids
  // removed and "C:\a\" the one with 1 removed, and the full PIDL goes in after the loop.
  if (Plain && Ids == Ends.size() + 1) {
    for (size_t i = 0; i + 1 < Ends.size(); ++i) {
      TMatchLevel Level;
      Level.Folder = F.substr(0, Ends[i]);
      Level.PIDL.reset(ILClone(PIDL.get()));
      for (size_t Up = Ends.size() - 1 - i; Up > 0 && Level.PIDL; --Up) ILRemoveLastID(Level.PIDL.get());
      if (!Level.PIDL) break;
      FMatchLevels.push_back(std::move(Level));
    }
  }
  TMatchLevel Level;
  Level.Folder = F;
  Level.PIDL = std::move(PIDL);
  FMatchLevels.push_back(std::move(Level));
  // FMatchOpen is set only when the deepest level binds, and DoFileMatch relies on it before it
  // uses the back level.
  FMatchOpen = BindMatchLevel(FMatchLevels.size() - 1);
}

// The file-system walk reports through this to give Ex handlers a PIDL. The folder is opened once
// per run of matches in it, and FMatchFolder is set before opening, so a folder that failed to
// open is not retried for its other matches. Each of them reports E_FAIL instead.
void TFindFileWQZ::DoFileMatch(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData) {
  if (Aborted() || !OnFileMatchEx) {
    TFindFileW::DoFileMatch(Folder, FindData);
    return;
  }
  if (Folder != FMatchFolder) {
    FMatchFolder = Folder;
    OpenMatchFolder(Folder);
  }
  // The id is made from the find data the walk already has, as the folder listing makes its
  // rows: parsing the bare name made the shell look every match up on the disk again.
  TMatchLevel* Level = FMatchOpen ? &FMatchLevels.back() : nullptr;
  TAbsolutePIDL rel(Level ? Level->Ids->Make(FindData) : nullptr);
  if (!rel) {
    DoSearchError(Folder + FindData.cFileName, static_cast<std::uint32_t>(E_FAIL));
    return;
  }
  FMatchPIDL.reset(ILCombine(Level->PIDL.get(), rel.get()));
  rel.reset();
  // The handler may ask for the match's folder (MatchShellFolder) while it runs.
  FReporting = true;
  // Reported clears FReporting on every exit, so TakeMatchPIDL cannot hand out a PIDL outside a
  // report.
  struct Reported {
    bool& R;
    ~Reported() { R = false; }
  } reported{FReporting};
  DoFileMatchEx(Folder, FindData, FMatchPIDL.get());
  // Frees the PIDL unless the handler took it through TakeMatchPIDL.
  FMatchPIDL.reset();
}

void TFindFileWQZ::SearchTarget(const std::wstring& Folder) {
  if (WalksFileSystem(Folder)) {
    SearchFolder(Folder);
    return;
  }
  // A target that is no directory is parsed as a shell name, and an unparseable one is reported as
  // ERROR_PATH_NOT_FOUND.
  TPIDL pidl(PathToPIDL(nullptr, Folder));
  if (!pidl) {
    DoSearchError(Folder, ERROR_PATH_NOT_FOUND);
    return;
  }
  SearchFolderPIDL(pidl.get());
}

void TFindFileWQZ::SearchFolderPIDL(PItemIDList PIDL) {
  if (Aborted() || !PIDL) return;
  std::wstring folder;
  GetPIDLParsingName(PIDL, folder);
  folder = IncludeTrailingPathDelimiter(folder);
  // Drive paths and UNC paths count as file-system folders, whose long names are rebuilt below.
  const bool fileSystem = (folder.size() > 2 && folder[1] == L':') || folder.rfind(L"\\\\", 0) == 0;
  LevelGuard level(CurrentLevel);
  bool list, enter;
  FolderScope(DoFolderChange(folder), list, enter);
  if (!list && !enter) return;

  TComPtr<IShellFolder> sf;
  HRESULT hr = S_OK;
  // The empty PIDL is the desktop: the desktop folder itself is used, with an AddRef for the
  // reference that sf releases.
  if (ILIsEmpty(PIDL)) {
    DesktopFolder->AddRef();
    sf.reset(DesktopFolder);
  } else {
    hr = DesktopFolder->BindToObject(PIDL, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&sf));
  }
  if (FAILED(hr) || !sf) {
    DoSearchError(folder, static_cast<std::uint32_t>(hr));
    return;
  }
  TComPtr<IEnumIDList> items;
  hr = sf->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN | 0x10000, &items);
  // A result other than S_OK without failing (no items to list) ends the folder quietly, and only
  // real failures are reported.
  if (hr != S_OK || !items) {
    if (FAILED(hr)) DoSearchError(folder, static_cast<std::uint32_t>(hr));
    return;
  }
  TAbsolutePIDL child;
  ULONG fetched = 0;
  // Each child is combined into an absolute PIDL before the relative one is freed. The loop stops
  // on abort, at the end of the list, or on a null child.
  while (!Aborted() && items->Next(1, &child, &fetched) == S_OK && child) {
    TPIDL abs(ILCombine(PIDL, child.get()));
    std::wstring name;
    GetPIDLParsingName(abs.get(), name);
    WIN32_FIND_DATAW fd{};
    hr = GetChildFindData(sf.get(), child.get(), fd);
    child.reset();
    // The shell cuts names at MAX_PATH: in a file-system folder a long one is made from the
    // folder and the entry's own name.
    const bool longInFileSystem = fileSystem && name.size() >= LongPathFrom - 1;
    if (longInFileSystem && SUCCEEDED(hr)) name = ExcludeTrailingPathDelimiter(folder) + L"\\" + fd.cFileName;
    name = LongPath(name);
    if (FAILED(hr)) {
      // Only this entry is lost; its siblings are still visited.
      DoSearchError(name, static_cast<std::uint32_t>(hr));
      continue;
    }
    const std::wstring childFolder = IncludeTrailingPathDelimiter(ExtractFileDir(name));
    const bool dot = IsDotEntry(fd.cFileName);
    // Entries here are checked in full on the walk's thread, content included, and reported with
    // the child's own PIDL; they are not queued to content readers.
    if (list && !dot && PathMatchSpecW(fd.cFileName, ActiveMaskSpec.c_str()) && IsAcceptable(childFolder, fd))
      DoFileMatchEx(childFolder, fd, abs.get());
    if (enter && !dot && !Aborted() && (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(fd.dwFileAttributes & SubfolderOffAttrs)) {
      // The shell lists nothing below MAX_PATH: deeper, the file system is walked itself.
      if (longInFileSystem)
        SearchFolder(IncludeTrailingPathDelimiter(name));
      else
        SearchFolderPIDL(abs.get());
    }
  }
}
