#pragma once
// The find engine: looks for files and folders under a set of target folders and reports every
// entry that passes the criteria (name masks, depth, attributes, size, time stamps, contained
// text). TFindFileW walks the file system itself; TFindFileWQZ, the one the panel's search model
// owns, walks the shell namespace and hands each match over with its absolute PIDL.
//
// How it runs:
// - Execute runs the search on the calling thread, or with Threaded on its own worker
//   (TSearchThread). The worker calls OnFolderChange, OnFileMatch(Ex) and OnSearchError on its
//   own thread; at its end it posts 1025 (WM_USER + 1) to the engine's hidden window, whose
//   handler frees it and raises OnSearchFinish on the thread that owns the engine. Abort sets a
//   flag that every loop polls; Aborted stays set in the finish handler.
// - With a phrase to look for, a threaded run reads up to eight files at once on reader threads;
//   OnFileMatch and OnSearchError may then come from those threads, in the order the files are
//   read. Events of a run are raised one at a time, never two handlers at once.
// - The running search uses a private copy of the criteria (ActiveCriteria), so Criteria may be
//   changed meanwhile.
// - Nothing is skipped without a word: a folder that cannot be listed, an entry whose details
//   cannot be read (its siblings are still visited) and a file whose content cannot be read are
//   reported through OnSearchError with the Windows error code. Such a file is not a match,
//   also not when the content criterion is negated.
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"
#include "models/shellfolder/ShellChildIds.h"
#include "panel/search/FindFileContent.h"
#include "panel/search/uMessageWindow.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ComPtr.h"
#include "platform/ui/Component.h"

// One match.
struct TFileDetails {
  std::wstring Location;  // the folder, with a trailing backslash
  std::wstring Name;
  std::uint32_t Attributes = 0;
  int64 Size = 0;
  TDateTime CreatedTime = 0, ModifiedTime = 0, AccessedTime = 0;  // local time
};

enum TFileAttributeStatus { fsIgnore, fsSet, fsUnset, fsAnySet, fsAnyUnset };
enum TFolderIgnore { fiNone, fiJustThis, fiJustSubfolders, fiThisAndSubfolders };

using TFileMatchEvent = std::function<void(TObject* Sender, const TFileDetails& FileInfo)>;
using TFolderChangeEvent =
    std::function<void(TObject* Sender, const std::wstring& Folder, TFolderIgnore& IgnoreFolder)>;
using TFileMatchEventEx = std::function<void(TObject* Sender, const TFileDetails& FileInfo,
                                             const WIN32_FIND_DATAW& FindData, PItemIDList aPIDL)>;
// A folder, entry or file that could not be read; Path is its full path, ErrorCode the Windows
// error (an HRESULT where the shell failed).
using TSearchErrorEvent = std::function<void(TObject* Sender, const std::wstring& Path, std::uint32_t ErrorCode)>;

// ---------------------------------------------------------------------------------------------
// Target folders
// ---------------------------------------------------------------------------------------------

struct TTargetPath {
  std::wstring fFolder;                  // full path with a trailing backslash
  std::vector<std::wstring> fFileMasks;  // no duplicates (compared without case)
  bool fRecursive = true;
  std::uint16_t fMinLevel = 0, fMaxLevel = 0;  // 0: no limit

  void AddMask(const std::wstring& Mask);
  // The masks as one PathMatchSpecW pattern list.
  std::wstring MaskSpec() const;
};

class TTargetPaths {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TTargetPath* Items(int Index) const { return FItems[static_cast<size_t>(Index)].get(); }
  // The first target of that folder (compared without case in the user's locale), or null.
  TTargetPath* Find(const std::wstring& Folder) const;
  // FolderInfo is a location entry ("n>folder", "a-b>folder", "<folder", "folder").
  TTargetPath* AddFolderAndMasks(const std::wstring& FolderInfo, const std::vector<std::wstring>& FileMasks,
                                 bool Recursive, std::uint16_t MinLevel, std::uint16_t MaxLevel);
  // PathInfo is a folder entry followed by one mask ("2>C:\Logs\*.log").
  TTargetPath* AddPath(const std::wstring& PathInfo, bool Recursive, std::uint16_t MinLevel, std::uint16_t MaxLevel);
  // Splits the level syntax off and gives the full folder path with a trailing backslash.
  static std::wstring ParseFolderInfo(const std::wstring& FolderInfo, bool& Recursive, std::uint16_t& MinLevel,
                                      std::uint16_t& MaxLevel);

 private:
  TTargetPath* Item(const std::wstring& Folder, bool Recursive, std::uint16_t MinLevel, std::uint16_t MaxLevel);
  std::vector<std::unique_ptr<TTargetPath>> FItems;
};

// A mapped network drive letter replaced by the share's UNC path; otherwise the path unchanged.
std::wstring ExpandFolderToUNC(const std::wstring& Path);
// ";"-separated items; spaces do not split, a double-quoted item keeps its semicolons.
std::vector<std::wstring> SplitStrict(const std::wstring& Text);

// ---------------------------------------------------------------------------------------------
// Criteria
// ---------------------------------------------------------------------------------------------

class TFileCriteria {
 public:
  TFileCriteria();
  TFileCriteria(const TFileCriteria& Other) : TFileCriteria() { Assign(Other); }
  TFileCriteria& operator=(const TFileCriteria& Other) {
    Assign(Other);
    return *this;
  }
  void Assign(const TFileCriteria& Source);
  void Clear();

  const std::wstring& FileName() const { return FFileName; }
  void SetFileName(const std::wstring& Value);
  const std::wstring& Location() const { return FLocation; }
  void SetLocation(const std::wstring& Value);
  bool Subfolders() const { return FSubfolders; }
  void SetSubfolders(bool Value);
  std::uint16_t MinLevel() const { return FMinLevel; }
  void SetMinLevel(std::uint16_t Value);
  std::uint16_t MaxLevel() const { return FMaxLevel; }
  void SetMaxLevel(std::uint16_t Value);
  // Entries of a folder and a mask; any change drops the target list.
  TStringList& Paths() { return FPaths; }
  const TStringList& Paths() const { return FPaths; }
  // Path filters: ">pattern" includes, "pattern" or "<pattern" excludes; the first that matches decides.
  TStringList& Filters() { return FFilters; }
  const TStringList& Filters() const { return FFilters; }

  // Built on first use, kept until a file criterion changes.
  const TTargetPaths& TargetPaths();
  bool Matches(const std::wstring& Folder, const std::wstring& FileName) const;

 private:
  std::wstring FFileName, FLocation;
  bool FSubfolders = true;
  std::uint16_t FMinLevel = 0, FMaxLevel = 0;
  TStringList FPaths, FFilters;
  std::unique_ptr<TTargetPaths> FTargetPaths;
};

class TAttributesCriteria {
 public:
  // The property indexes (attribute bit number + 1).
  enum : int {
    Readonly = 1,
    Hidden = 2,
    System = 3,
    Directory = 5,
    Archive = 6,
    Device = 7,
    Normal = 8,
    Temporary = 9,
    SparseFile = 10,
    ReparsePoint = 11,
    Compressed = 12,
    Offline = 13,
    NotContentIndexed = 14,
    Encrypted = 15,
    Virtual = 17
  };
  void Clear() { fOnAttributes = fOffAttributes = fAnyOnAttributes = fAnyOffAttributes = 0; }
  TFileAttributeStatus Attribute(int Index) const;
  void SetAttribute(int Index, TFileAttributeStatus Value);
  bool Matches(std::uint32_t Attr) const;

  std::uint32_t fOnAttributes = 0;      // all must be set
  std::uint32_t fOffAttributes = 0x16;  // all must be clear (hidden, system, directory)
  std::uint32_t fAnyOnAttributes = 0;   // at least one set
  std::uint32_t fAnyOffAttributes = 0;  // at least one clear
};

class TDateTimeCriteria {
 public:
  void Clear() { *this = TDateTimeCriteria(); }
  bool Matches(const FILETIME& Created, const FILETIME& Modified, const FILETIME& Accessed) const;
  // 0: no bound.
  TDateTime CreatedBefore = 0, CreatedAfter = 0, ModifiedBefore = 0, ModifiedAfter = 0, AccessedBefore = 0,
            AccessedAfter = 0;
};
// Value against two inclusive bounds: a whole-number bound is a date (compared with the value's
// date), a bound below 1 a time of day (compared with the value's time of day), any other the
// moment itself; a bound of 0 is no bound.
bool DateTimeInRange(TDateTime Value, TDateTime Before, TDateTime After);

class TSizeCriteria {
 public:
  void Clear() { Min = Max = 0; }
  bool Matches(int64 Size) const { return (Min == 0 || Size >= Min) && (Max == 0 || Size <= Max); }
  int64 Min = 0, Max = 0;  // 0: no bound
};

class TContentCriteria {
 public:
  void Clear() {
    SetPhrase(std::wstring());
    Options = 0;
  }
  const std::wstring& Phrase() const { return FPhrase; }
  void SetPhrase(const std::wstring& Value);
  const TStringVariants& Variants() const { return FVariants; }
  // An empty phrase passes. A file that cannot be opened or read does not, whatever the options;
  // ErrorCode (when given) then receives the Windows error.
  // Cancel (when given) stops the reading of a file as soon as it is set.
  bool Matches(const std::wstring& FileName, std::uint32_t* ErrorCode = nullptr,
               const std::atomic<bool>* Cancel = nullptr) const;
  TContentSearchOptions Options = 0;

 private:
  std::wstring FPhrase;
  TStringVariants FVariants;
};

class TSearchCriteria {
 public:
  void Assign(const TSearchCriteria& Source) { *this = Source; }
  void Clear();
  // Attributes, size, dates and path filters.
  bool MatchesWithoutContent(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData) const;
  // Cheapest first; ContentError receives the error of a content criterion that could not read.
  bool Matches(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData, std::uint32_t* ContentError = nullptr,
               const std::atomic<bool>* Cancel = nullptr) const;

  TFileCriteria Files;
  TAttributesCriteria Attributes;
  TDateTimeCriteria TimeStamp;
  TSizeCriteria Size;
  TContentCriteria Content;
};

// The content criterion: raises EOSError (with the Windows error) when the file cannot be opened
// or read, EAbort when Cancel is set before the file has been read.
bool FileContainsPhrase(const std::wstring& FileName, const TStringVariants& Variants, TContentSearchOptions Options,
                        const std::atomic<bool>* Cancel = nullptr);

// ---------------------------------------------------------------------------------------------
// The engine
// ---------------------------------------------------------------------------------------------

class TSearchThread;
class TContentReaders;

class TFindFileW : public TComponent {
 public:
  explicit TFindFileW(TComponent* AOwner = nullptr);
  ~TFindFileW() override;
  std::wstring ClassName() const override { return L"TFindFileW"; }

  TSearchCriteria& Criteria() { return FCriteria; }
  void SetCriteria(const TSearchCriteria& Value) { FCriteria = Value; }
  bool Threaded = false;
  TThreadPriority ThreadPriority = tpNormal;
  bool Aborted() const { return FAborted.load(); }
  bool Busy() const { return FBusy.load(); }

  TFileMatchEvent OnFileMatch;
  TFolderChangeEvent OnFolderChange;
  TNotifyEvent OnSearchBegin;
  TNotifyEvent OnSearchFinish;
  TSearchErrorEvent OnSearchError;

  // Ignored while busy.
  void Execute();
  void Abort();

 protected:
  virtual void DoSearch();
  virtual void DoSearchBegin();
  virtual void DoSearchFinish();
  virtual TFolderIgnore DoFolderChange(const std::wstring& Folder);
  virtual void DoFileMatch(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData);
  virtual bool IsAcceptable(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData);
  virtual void SearchFolder(const std::wstring& Folder);
  // Walks one target folder (DoSearch calls it for each).
  virtual void SearchTarget(const std::wstring& Folder) { SearchFolder(Folder); }
  void DoSearchError(const std::wstring& Path, std::uint32_t ErrorCode);
  // Waits for the worker of a search being abandoned (destructors of subclasses call it first).
  void StopWorker();

  // After the walk and the last content reader of a run.
  virtual void SearchDone() {}
  // What a folder at CurrentLevel shows of itself: its entries, its subfolders.
  void FolderScope(TFolderIgnore Ignore, bool& ListEntries, bool& EnterSubfolders) const;
  TFileDetails MakeDetails(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData) const;
  // The same into Details, whose texts keep their room from one match to the next.
  void FillDetails(TFileDetails& Details, const std::wstring& Folder, const WIN32_FIND_DATAW& FindData) const;
  TDateTime LocalDateTime(const FILETIME& Time) const;

  std::uint16_t CurrentLevel = 0;
  std::unique_ptr<TSearchCriteria> ActiveCriteria;
  TTargetPath* ActiveTarget = nullptr;
  std::wstring ActiveMaskSpec;  // ActiveTarget's masks joined for PathMatchSpecW
  std::uint32_t SubfolderOffAttrs = 0;

 private:
  friend class TSearchThread;
  friend class TContentReaders;
  // The worker's body: DoSearch, with content readers when there is a phrase to look for.
  void RunSearch();
  // An entry whose name matches: tested, and reported when it passes (or queued for reading).
  void ConsiderEntry(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData);
  void BeginSearch();
  void EndSearch();
  void ThreadDone();

  TSearchCriteria FCriteria;
  std::atomic<bool> FAborted{false}, FBusy{false};
  std::unique_ptr<TMessageWindow> fThreadWnd;
  std::unique_ptr<TSearchThread> SearchThread;
  std::unique_ptr<TContentReaders> FContentReaders;
  // Held while an event of a running search is raised: handlers never run twice at once.
  std::recursive_mutex FReportLock;
  class TReportLock {
   public:
    explicit TReportLock(TFindFileW& E);

   private:
    std::unique_lock<std::recursive_mutex> FLock;
  };
};

// Targets in the file system are walked as TFindFileW walks them, and only the matches are
// turned into PIDLs: asking the shell for every entry of a large tree costs a hundred times the
// walk under Wine. Targets outside the file system (virtual folders) are walked through the shell.
class TFindFileWQZ : public TFindFileW {
 public:
  using TFindFileW::TFindFileW;
  ~TFindFileWQZ() override;
  std::wstring ClassName() const override { return L"TFindFileWQZ"; }
  // aPIDL belongs to the engine: a handler that keeps it takes a clone.
  TFileMatchEventEx OnFileMatchEx;
  void DoFileMatchEx(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData, PItemIDList aPIDL);
  // While OnFileMatchEx runs for a match of the file-system walk: the folder that holds the
  // match (the engine's reference) and its absolute PIDL; nullptr for the shell walk's matches.
  // While OnFileMatchEx runs: the match's PIDL (aPIDL) handed over to the handler, which owns it
  // from then on; a clone for any other PIDL, or when it was handed over already.
  PItemIDList TakeMatchPIDL(PItemIDList PIDL);
  IShellFolder* MatchShellFolder() const { return FReporting ? FMatchLevels.back().ShellFolder.get() : nullptr; }
  PItemIDList MatchFolderPIDL() const { return FReporting ? FMatchLevels.back().PIDL.get() : nullptr; }

 protected:
  // File-system targets by the file-system walk, others through the shell namespace.
  void SearchTarget(const std::wstring& Folder) override;
  void DoFileMatch(const std::wstring& Folder, const WIN32_FIND_DATAW& FindData) override;
  void SearchFolderPIDL(PItemIDList PIDL);
  void SearchDone() override { ReleaseMatchFolder(); }
  // True when the target folder is walked with the file-system walk.
  virtual bool WalksFileSystem(const std::wstring& Folder);
  // The find data of a child of a folder being walked through the shell.
  virtual HRESULT GetChildFindData(IShellFolder* Folder, PItemIDList Child, WIN32_FIND_DATAW& FindData);

 private:
  void ReleaseMatchFolder();
  // Makes the folder of a match the match folder (its PIDL, shell folder and ids).
  void OpenMatchFolder(const std::wstring& Folder);
  // Reaches Folder from the nearest of FMatchLevels above it; false when that is not possible.
  bool DescendToMatchFolder(const std::wstring& Folder);
  // The folder of the last match (as the walk gives it), kept so that its siblings' ids are made
  // relative to it; FMatchOpen when it is the last of FMatchLevels, bound, with its ids.
  std::wstring FMatchFolder;
  bool FMatchOpen = false;
  bool FReporting = false;     // OnFileMatchEx runs for a match of the file-system walk
  TPIDL FMatchPIDL;            // that match's PIDL, unless its handler took it
  TFileDetails FMatchDetails;  // the details of every match in turn
  // The last match folder and the folders above it, up to the drive, each with its path (with a
  // trailing backslash) and absolute PIDL, and, once it was needed, its shell folder and the ids
  // of its entries. Parsing a folder's path costs milliseconds under Wine (the shell looks up
  // every level on the disk, and so does binding it from the desktop); the next match folder is
  // reached from the nearest of these one level at a time, its id made from its find data and
  // its folder bound from the level above.
  struct TMatchLevel {
    std::wstring Folder;
    TPIDL PIDL;
    TComPtr<IShellFolder> ShellFolder;
    std::unique_ptr<qzshell::TChildIds> Ids;  // last: goes before the folder it lists
  };
  std::vector<TMatchLevel> FMatchLevels;
  bool BindMatchLevel(size_t Index);
};
