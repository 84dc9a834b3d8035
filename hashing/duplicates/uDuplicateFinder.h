#pragma once
// The duplicate finder's search engine. A TDuplicateFinder owns one store (uDuplicateStore) and at
// most one worker thread, which runs one task at a time: a scan that writes a row per file and per
// folder, or one of four listings (duplicates by content, by name and size, empty files, empty
// folders) that first analyses the stored rows when that has not been done since the scan.
// Content analysis narrows the candidates in stages so that little file data is read: equal size,
// then equal MD5 of the first 1 KB, then equal MD5 of the whole file. The worker reports through
// one record, TDupScanInfo, handed to the receiver on the main thread by a synchronous call; the
// main thread starts, pauses, resumes and stops tasks and reads ResultList once the worker ended.
//
// What the engine will not do, because a user could lose data by it:
// - a file that cannot be opened or read keeps no hash, so it never joins a content group (two
//   damaged files are not "duplicates"); it goes into UnreadableList instead;
// - a folder that cannot be listed is stored with unknown counts and never listed as empty (it
//   goes into UnreadableList); subfolders count towards their parent's emptiness also when the
//   scan does not enter them;
// - hard links to one file are one file: the scan recognises them by their file identity and
//   stores the file at most once (not at all when hard links are ignored);
// - a folder met again (a link or junction that leads back up the tree) is not entered twice.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "hashing/duplicates/uDuplicateStore.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/sqlite/SQLiteTable3.h"

// "\\?\" form of an absolute path, so that deep trees are reached too.
std::wstring DupLongPath(const std::wstring& Path);

enum TFindDuplicateContentTaskType { ttScanDir, ttContent, ttName, ttEmptyFiles, ttEmptyFolders };

enum TFindDuplicateContentStage {
  fcsScanDirsUpdate,
  fcsFindDupSizes,
  fcsFindDupByNameAndSize,
  fcsFindDupCalcHash1K,
  fcsFindDupCalcHashFull,
  fcsTaskFinished,
  fcsThreadTerminated,
  fcsTaskError,
};

struct TDupScanInfo {
  TFindDuplicateContentTaskType Task = ttScanDir;
  TFindDuplicateContentStage Stage = fcsScanDirsUpdate;
  std::uint64_t TotalFilesFound = 0;
  std::uint64_t FoundDupNameAndSize = 0;
  std::uint64_t FoundDupByContent = 0;
  std::uint64_t FoundEmptyFolders = 0;
  std::uint64_t FoundEmptyFiles = 0;
  std::uint64_t ItemsToProcess = 0;
  std::uint64_t ItemsProcessed = 0;
  std::uint64_t CurrentPathSize = 0;
  std::uint64_t CurrentPathAnalyzedSize = 0;
  std::wstring CurrentPathAnalyzed;
  std::wstring ErrorMsg;
  // Files that could not be read and folders that could not be listed (UnreadableList).
  std::uint64_t FoundUnreadable = 0;
};
using PDupScanInfo = TDupScanInfo*;

// Called on the main thread; the record is valid only during the call.
using TOnFindDuplicateProgressRecEvent = std::function<void(PDupScanInfo ScanInfo)>;

enum TThumbExtractionStatus { tesNothing, tesExtracting, tesExtractedIfAny };

class TDuplicateGroups;

struct TDuplicateItem {
  std::wstring FileName;
  std::wstring FullPath;
  std::wstring Hash;  // the full hash in content groups, else empty
  TDateTime LastModified = 0, LastAccessed = 0, Created = 0;
  std::int64_t FileSize = 0;  // 0 for folders
  bool Selected = false;
  TThumbExtractionStatus ThumbExtractionStatus = tesNothing;
  TStringList* ParentGroup = nullptr;
};

// Entry i is one group: its string the group's name, its object a TStringList (owned) whose
// entries are the items' file names with their TDuplicateItem (owned).
class TDuplicateGroups : public TStringList {
 public:
  TDuplicateGroups();
  TStringList* AddGroup(const std::wstring& AGroupName);
  TStringList* GetGroup(int Index) const { return static_cast<TStringList*>(Objects(Index)); }
  int GetGroupCount() const { return Count(); }
  static TDuplicateItem* Item(const TStringList* Group, int Index) {
    return static_cast<TDuplicateItem*>(Group->Objects(Index));
  }
};

class TDuplicateFinder;

class TDuplicateFinderThread : public TThread {
 public:
  TDuplicateFinderThread(TDuplicateFinder* DuplicateFinder, TFindDuplicateContentTaskType TaskType,
                         TDuplicateGroups* ResultList, TEvent* PauseEvent,
                         TOnFindDuplicateProgressRecEvent OnProgressRec);
  ~TDuplicateFinderThread() override;

 protected:
  void Execute() override;

 private:
  friend class TDuplicateFinder;
  TDuplicateFinder* FDuplicateFinder;
  TEvent* FPauseEvent;
  TOnFindDuplicateProgressRecEvent FOnProgressRec;
  TFindDuplicateContentTaskType FTaskType;
  TDuplicateGroups* FResultList;
};

class TDuplicateFinder {
 public:
  // Opens the store on DBPath (":memory:" or a file, deleted first when it exists). Raises the
  // store's exception when it cannot be opened (also when the SQLite library is not loaded).
  explicit TDuplicateFinder(const std::wstring& DBPath);
  // Stops a running task, drops the tables and closes the store.
  ~TDuplicateFinder();
  TDuplicateFinder(const TDuplicateFinder&) = delete;
  TDuplicateFinder& operator=(const TDuplicateFinder&) = delete;

  // Start a task (main thread). Raise "There is no scan that has occurred yet" (a listing before
  // any scan) or "A duplicate search task is already running. Only one search can be executed at a
  // time.".
  void ScanDirectory(const TStrings& DirList);
  void ListDuplicatesByContent();
  void ListDuplicatesByName();
  void ListEmptyFiles();
  void ListEmptyFolders();

  void Pause();
  void Resume();
  // Asks the worker to end and waits for it, serving its synchronous calls meanwhile.
  void Stop();
  // True while a worker runs (main thread).
  bool TaskRunning() const;

  bool DirAreScanned() const { return FDirAreScanned; }
  bool AnalyzedDupFilesByContent() const { return FAnalyzedDupFilesByContent; }
  bool AnalyzedDupFilesByNameAndSize() const { return FAnalyzedDupFilesByNameAndSize; }
  bool StopRequested() const { return FStopRequested.load(); }
  bool OnError() const { return FOnError; }
  const std::wstring& ErrorMsg() const { return FErrorMsg; }

  TOnFindDuplicateProgressRecEvent OnFindDuplicateProgressRecEvent;
  std::wstring MaskToInclude;
  std::wstring MaskToExclude;

  bool RecursiveScan() const { return FRecursiveScan; }
  void SetRecursiveScan(bool Value) { SetOption(FRecursiveScan, Value); }
  bool IgnoreReparsePoints() const { return FIgnoreReparsePoints; }
  void SetIgnoreReparsePoints(bool Value) { SetOption(FIgnoreReparsePoints, Value); }
  bool IgnoreHardLinks() const { return FIgnoreHardLinks; }
  void SetIgnoreHardLinks(bool Value) { SetOption(FIgnoreHardLinks, Value); }
  bool IgnoreOnlineOnlyFiles() const { return FIgnoreOnlineOnlyFiles; }
  void SetIgnoreOnlineOnlyFiles(bool Value) { SetOption(FIgnoreOnlineOnlyFiles, Value); }

  // The cloud-storage services; unassigned they answer False (no sync roots).
  std::function<bool(const std::wstring& Path)> OnIsUnderOnlineStorageRoot;
  std::function<bool(const std::wstring& Path)> OnIsOnlineStorageItemNotLocal;

  // Progress is handed over at every stage change and otherwise at most this often (ms): every
  // hand-over waits for the main thread, and a window shows no more than a few a second. 0 hands
  // every report over.
  unsigned ProgressInterval = 100;

  // The groups of the last listing; read it on the main thread once the worker has ended.
  TDuplicateGroups* ResultList() const { return FResultList.get(); }
  // Paths that could not be read (files) or listed (folders) since the scan began.
  const TStringList& UnreadableList() const { return FUnreadableList; }
  TSQLiteDatabase& DB() { return *FDB; }

 protected:
  // The file reader of the hash passes: false when the file cannot be opened. Tests replace it to
  // produce read errors that a real disk gives only when it fails.
  virtual HANDLE OpenFileForHash(const std::wstring& Path);
  virtual BOOL ReadFileForHash(HANDLE File, void* Buffer, DWORD Size, DWORD& Read);
  // The first listing call of a folder (GetFileInformationByHandleEx on the folder's handle).
  virtual HANDLE OpenFolderForListing(const std::wstring& Path);

 private:
  friend class TDuplicateFinderThread;
  struct TIdentity {
    std::uint64_t Volume = 0, Index = 0;
    bool operator==(const TIdentity& O) const { return Volume == O.Volume && Index == O.Index; }
  };
  struct TIdentityHash {
    size_t operator()(const TIdentity& I) const { return std::hash<std::uint64_t>()(I.Index * 31 + I.Volume); }
  };
  struct TFolderTimes {
    TDateTime LastModified = 0, LastAccessed = 0, Created = 0;
  };

  void SetOption(bool& Field, bool Value);
  void DoDropTables();
  void StartTask(TFindDuplicateContentTaskType Task);
  void StartListing(TFindDuplicateContentTaskType Task);
  void CheckDirAreScanned();
  void CheckNoRunningTask();
  void ClearResultList();
  void FinderThreadTerminated(TDuplicateFinderThread* Thread);
  void RunTask(TDuplicateFinderThread& Thread);
  void DoProgressRec(bool Force = false);
  void SetStage(TFindDuplicateContentStage Stage);
  // Waiting on the event costs a round trip to the system (and under Wine to its server) even
  // when it is set: the worker looks at a flag first, once per file.
  void WaitIfPaused() {
    if (FPaused.load()) FPauseEvent->WaitFor();
  }
  void AddUnreadable(const std::wstring& Path);

  // Lists one folder: rows for its files, the walk into its subfolders, then its own row.
  void ScanFolderEntries(const std::wstring& Path, bool IsInCloudStorage, std::uint64_t Volume,
                         const TFolderTimes& Times);
  void ScanDirectoryRecursive(const std::wstring& Path, bool IsInCloudStorage, std::uint64_t Volume,
                              const TFolderTimes* Times);
  void AnalyzeDuplicates(bool ByContent);
  void AnalyzeDupNameAndSize();
  void AnalyzeDupContent();
  // A pass's stage with its row count and cleared file fields, reported at once.
  void StartPass(TFindDuplicateContentStage Stage, std::uint64_t Rows);
  // Marks the rows of Query in one statement: Update, then Query in parentheses.
  bool MarkingPass(TFindDuplicateContentStage Stage, const std::wstring& Query, const std::wstring& Update);
  // One file of a hash pass: Skip leaves it out of the reads ahead.
  struct THashJob {
    std::int64_t Id = 0;
    std::wstring Path;
    bool Skip = false;
    bool HashOk = false;
    bool Full = false;
    std::wstring Hash;
  };
  // A hash pass over the rows of Query (id and path first): MakeJob sets up a row's job, Store
  // writes its result and answers whether the row counts as processed.
  void RunHashPass(TFindDuplicateContentStage Stage, const std::wstring& Query,
                   const std::function<void(const TSQLiteTable&, THashJob&)>& MakeJob,
                   const std::function<bool(THashJob&)>& Store);
  void CalcHashes1K();
  void CalcHashesFull();
  // MD5 of the first 1 KB (Full false, file larger than 1 KB) or of the whole file (Full set to
  // true); false when the file cannot be opened or a read fails.
  // Buf holds the blocks of a full read (kept between files: a fresh 1 MB per file costs more than
  // reading a small one).
  bool CalcFileMD5(const std::wstring& Path, bool& Full, std::wstring& Hash, bool Report,
                   std::vector<std::uint8_t>& Buf);
  // Name and key of a row's group.
  using TGroupKey = std::function<void(const TSQLiteTable& T, std::wstring& Name, std::wstring& Key)>;
  void LoadListing(TFindDuplicateContentTaskType Task, const std::wstring& Query, const std::wstring& NameField,
                   const std::wstring& SizeField, std::uint64_t& Counter, const TGroupKey& KeyOf,
                   const std::wstring& FixedGroup = std::wstring());
  void LoadDuplicatesByContent();
  void LoadDuplicatesByName();
  void LoadEmptyFiles();
  void LoadEmptyFolders();
  TDuplicateItem* AddItem(TStringList* Group, const TSQLiteTable& T, const std::wstring& NameField,
                          const std::wstring& SizeField);
  void FinishListing(std::uint64_t& Counter);

  std::unique_ptr<TSQLiteDatabase> FDB;
  std::unique_ptr<TDuplicateFinderThread> FThread;
  std::vector<std::unique_ptr<TDuplicateFinderThread>> FRetiredThreads;  // ended, not yet returned
  std::unique_ptr<TEvent> FPauseEvent;
  std::atomic<bool> FStopRequested{false};
  std::atomic<bool> FPaused{false};
  std::vector<std::uint8_t> FHashBuffer;
  TCriticalSection FCriticalSection;
  int RecurseCounter = 0;
  int RecurseIteration = 0;
  bool FAnalyzedDupFilesByContent = false;
  bool FAnalyzedDupFilesByNameAndSize = false;
  bool FDirAreScanned = false;
  bool FTablesCreated = false;
  bool FRecursiveScan = true;
  bool FOnError = false;
  std::wstring FErrorMsg;
  bool FIgnoreReparsePoints = true;
  bool FIgnoreHardLinks = true;
  bool FIgnoreOnlineOnlyFiles = true;
  TDupScanInfo FScanInfo;
  std::unique_ptr<TDuplicateGroups> FResultList;
  TStringList FUnreadableList;
  TDuplicateFinderThread* FRunning = nullptr;  // the worker inside RunTask
  bool FTaskEnded = false;                     // the worker's end notification has run (main thread)
  std::uint64_t FLastReport = 0;
  TFindDuplicateContentStage FLastReportedStage = fcsTaskError;
  // Scan state: folders entered and files met (by volume and file index), with the row of each
  // file (-1: not stored).
  std::set<std::pair<std::uint64_t, std::uint64_t>> FFoldersEntered;
  std::unordered_map<TIdentity, std::int64_t, TIdentityHash> FFilesMet;
};
