/*
 * Finds duplicate files in a set of folders through a SQLite store. ScanDirectory must run first:
 * a worker thread walks the folders and fills the files and folders tables. The listing calls then
 * run an analysis that marks rows and load the result into TDuplicateGroups: by name and size, by
 * content (size, then an MD5 of the first 1 KB, then a full MD5), empty files or empty folders.
 * Each task runs on a TDuplicateFinderThread that waits on the pause event and then calls RunTask,
 * and CheckNoRunningTask allows only one task at a time. Progress goes to the caller through
 * DoProgressRec, throttled by ProgressInterval, and the end of a task is reported by
 * FinderThreadTerminated.
 */
#include "hashing/duplicates/uDuplicateFinder.h"

#include <shlwapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "hashing/digests/DECFormat.h"
#include "hashing/digests/DECHash.h"
#include "platform/rtl/Handles.h"

namespace {

// Thrown by CheckDirAreScanned while FDirAreScanned is false: no scan has finished, or an option
// change or DoDropTables has discarded the scanned rows.
const wchar_t* const MsgNoScan = L"There is no scan that has occurred yet";
const wchar_t* const MsgTaskRunning =
    L"A duplicate search task is already running. Only one search can be executed at a time.";

// Rows written per transaction.
constexpr int ScanBatch = 4000;
// Counted rows per commit in a hash pass; the store thread commits and reopens its transaction
// each time ItemsProcessed reaches a multiple of it.
constexpr std::uint64_t PassBatch = 4000;
// The read size for full hashes. It is also the size limit above which CalcHashesFull hashes a
// file on the store thread, with per-block progress, instead of on a reader.
constexpr DWORD HashBlock = 1 << 20;
// The bytes hashed into hash1kb. CalcFileMD5 reads one byte more than this to tell whether a file
// is larger than it.
constexpr std::int64_t PartialHashSize = 1024;

// Steady clock, so a change of the wall clock cannot stall or burst the throttling in
// DoProgressRec.
std::uint64_t MilliTicks() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A folder path to open: a drive root keeps its backslash ("\\?\C:" would be the volume).
std::wstring FolderPathForOpen(const std::wstring& Path) {
  // Example: "C:\" becomes "C:" and gets its backslash back, giving "\\?\C:\"; "D:\Data\" becomes
  // "D:\Data" and then "\\?\D:\Data".
  std::wstring P = ExcludeTrailingPathDelimiter(Path);
  if (P.size() == 2 && P[1] == L':') P += L'\\';
  return DupLongPath(P);
}

// IncludeTrailingPathDelimiter keeps exactly one separator, so both "C:\" and "C:\A" combine
// cleanly with a name.
std::wstring CombinePath(const std::wstring& Folder, const std::wstring& Name) {
  return IncludeTrailingPathDelimiter(Folder) + Name;
}

// Two characters per byte, high nibble first: the byte 0xA7 gives "a7". The result is always lower
// case, which the case-insensitive key comparison of the content listing relies on.
std::wstring LowerHex(const std::uint8_t* Digest, size_t Size) {
  static const wchar_t Digits[] = L"0123456789abcdef";
  std::wstring R(Size * 2, L'0');
  for (size_t i = 0; i < Size; ++i) {
    R[2 * i] = Digits[Digest[i] >> 4];
    R[2 * i + 1] = Digits[Digest[i] & 15];
  }
  return R;
}

// Directory listing entries carry their times as LARGE_INTEGER in FILETIME units, so the two
// halves are copied into a FILETIME before conversion.
TDateTime LocalTime(const LARGE_INTEGER& T) {
  FILETIME F;
  F.dwLowDateTime = T.LowPart;
  F.dwHighDateTime = static_cast<DWORD>(T.HighPart);
  return FileTimeToLocalDateTime(F);
}

TDateTime LocalTime(const FILETIME& F) { return FileTimeToLocalDateTime(F); }

// The mask is tested against the full path, not only the name. A mask such as "*.tmp" matches
// "C:\a\x.tmp".
bool MatchesSpec(const std::wstring& Path, const std::wstring& Mask) {
  return PathMatchSpecW(Path.c_str(), Mask.c_str()) != FALSE;
}

}  // namespace

// The "\\?\" test must come first, because such a path also starts with "\\". Examples:
// "\\srv\share\f" becomes "\\?\UNC\srv\share\f", "C:\x" becomes "\\?\C:\x", and a relative "x\y"
// is returned as it is.
std::wstring DupLongPath(const std::wstring& Path) {
  if (Path.rfind(L"\\\\?\\", 0) == 0) return Path;
  if (Path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + Path.substr(2);
  if (Path.size() >= 2 && Path[1] == L':') return L"\\\\?\\" + Path;
  return Path;
}

// ---------------------------------------------------------------------------------------------
// TDuplicateGroups
// ---------------------------------------------------------------------------------------------

TDuplicateGroups::TDuplicateGroups() : TStringList(true) {
  // The list owns its objects, and the deleter frees each group list, which in turn frees its
  // items. dupAccept lets two groups share a name, as the name listing produces for one file name
  // at two sizes.
  Duplicates = dupAccept;
  ObjectDeleter = [](void* P) { delete static_cast<TStringList*>(P); };
}

// Each group owns its TDuplicateItem objects through the deleter, so clearing the result list
// frees both levels.
TStringList* TDuplicateGroups::AddGroup(const std::wstring& AGroupName) {
  auto* G = new TStringList(true);
  G->Duplicates = dupAccept;
  G->ObjectDeleter = [](void* P) { delete static_cast<TDuplicateItem*>(P); };
  AddObject(AGroupName, G);
  return G;
}

// ---------------------------------------------------------------------------------------------
// TDuplicateFinderThread
// ---------------------------------------------------------------------------------------------

TDuplicateFinderThread::TDuplicateFinderThread(TDuplicateFinder* DuplicateFinder,
                                               TFindDuplicateContentTaskType TaskType, TDuplicateGroups* ResultList,
                                               TEvent* PauseEvent, TOnFindDuplicateProgressRecEvent OnProgressRec)
    : FDuplicateFinder(DuplicateFinder),
      FPauseEvent(PauseEvent),
      FOnProgressRec(std::move(OnProgressRec)),
      FTaskType(TaskType),
      FResultList(ResultList) {}

// Sets the terminate flag and blocks until Execute has returned, so the worker never outlives the
// object that destroys it. Only the root loop of a scan tests Terminated; other tasks end through
// FStopRequested.
TDuplicateFinderThread::~TDuplicateFinderThread() {
  Terminate();
  WaitFor();
}

// A task started while paused does not begin until Resume or Stop sets the event.
void TDuplicateFinderThread::Execute() {
  FPauseEvent->WaitFor();
  FDuplicateFinder->RunTask(*this);
}

// ---------------------------------------------------------------------------------------------
// TDuplicateFinder: life cycle and task control
// ---------------------------------------------------------------------------------------------

TDuplicateFinder::TDuplicateFinder(const std::wstring& DBPath) : FPauseEvent(std::make_unique<TEvent>(true, true)) {
  // For a file store, the database is deleted together with its journal, WAL and shared-memory
  // files before opening. The in-memory name skips this.
  if (DBPath != DupFinderInMemoryDB) {
    // With the journal of a run that was killed: a journal without its database would be stale.
    for (const wchar_t* Suffix : {L"", L"-journal", L"-wal", L"-shm"})
      if (FileExists(DBPath + Suffix)) DeleteFileW((DBPath + Suffix).c_str());
  }
  // Opened only after the deletions above, so no stale sidecar file is applied to the new
  // database.
  FDB = std::make_unique<TSQLiteDatabase>(DBPath);
  // A store left by a run that was killed may still hold its tables (its journal was rolled back
  // when it opened); every scan starts from empty tables.
  DropTables(*FDB);
}

// A running worker is stopped and joined first, so no task can touch FDB after it is reset.
// Clearing the retired threads waits for each of them in its destructor.
TDuplicateFinder::~TDuplicateFinder() {
  if (FThread && !FThread->Finished()) Stop();
  FThread.reset();
  FRetiredThreads.clear();
  try {
    if (FDB->IsTransactionOpen()) FDB->Rollback();
    DropTables(*FDB);
  } catch (const Exception&) {
    // the store goes away with the engine in any case
  }
  FDB.reset();
}

// Setting an option to its current value does nothing. Any real change discards the scanned
// tables, if any, and both analyses, so the next listing needs a new scan and recomputes its
// marks.
void TDuplicateFinder::SetOption(bool& Field, bool Value) {
  if (Field == Value) return;
  if (FTablesCreated) DoDropTables();
  FAnalyzedDupFilesByContent = false;
  FAnalyzedDupFilesByNameAndSize = false;
  Field = Value;
}

// Clearing FDirAreScanned makes every listing refuse with MsgNoScan until a scan runs again.
void TDuplicateFinder::DoDropTables() {
  DropTables(*FDB);
  FTablesCreated = false;
  FDirAreScanned = false;
}

void TDuplicateFinder::CheckDirAreScanned() {
  TCriticalSectionLock Lock(FCriticalSection);
  if (!FDirAreScanned) throw Exception(MsgNoScan);
}

void TDuplicateFinder::CheckNoRunningTask() {
  TCriticalSectionLock Lock(FCriticalSection);
  // Retired workers that have since returned are destroyed here, which is the only place this list
  // shrinks before the destructor.
  FRetiredThreads.erase(std::remove_if(FRetiredThreads.begin(), FRetiredThreads.end(),
                                       [](const std::unique_ptr<TDuplicateFinderThread>& T) { return T->Finished(); }),
                        FRetiredThreads.end());
  if (FThread) {
    if (!FThread->Finished() && !FTaskEnded) throw Exception(MsgTaskRunning);
    // A worker whose end has been announced only has to return, and the next task may start. It
    // is kept until it has: this may run inside its end notification, which it waits for.
    if (FThread->Finished())
      FThread.reset();
    else
      FRetiredThreads.push_back(std::move(FThread));
  }
}

// A worker whose end has been announced counts as not running, even though its thread may still be
// returning from the notification.
bool TDuplicateFinder::TaskRunning() const { return FThread && !FThread->Finished() && !FTaskEnded; }

// Created on first use. The same object is handed to each new worker as its result list.
void TDuplicateFinder::ClearResultList() {
  if (!FResultList) FResultList = std::make_unique<TDuplicateGroups>();
  FResultList->Clear();
}

void TDuplicateFinder::ScanDirectory(const TStrings& DirList) {
  // Reset before the running check, so a stop of a previous task does not end this scan at once.
  FStopRequested = false;
  CheckNoRunningTask();
  // Counters and the last error message from previous tasks are cleared.
  FScanInfo = TDupScanInfo();
  if (!FTablesCreated) {
    CreateTables(*FDB, false);
    FTablesCreated = true;
    FDirAreScanned = false;
  }
  ClearResultList();
  // The folders to scan reach the worker through the result list itself; RunTask reads its entries
  // as the roots.
  for (int i = 0; i < DirList.Count(); ++i) FResultList->Add(DirList.Get(i));
  StartTask(ttScanDir);
}

// Both checks run before the result list is cleared, so a refused call leaves the previous result
// intact.
void TDuplicateFinder::StartListing(TFindDuplicateContentTaskType Task) {
  CheckDirAreScanned();
  CheckNoRunningTask();
  ClearResultList();
  FStopRequested = false;
  StartTask(Task);
}

void TDuplicateFinder::ListDuplicatesByContent() { StartListing(ttContent); }

void TDuplicateFinder::ListDuplicatesByName() { StartListing(ttName); }

void TDuplicateFinder::ListEmptyFiles() { StartListing(ttEmptyFiles); }

void TDuplicateFinder::ListEmptyFolders() { StartListing(ttEmptyFolders); }

// The error state and FTaskEnded are reset before the worker exists, so no stale value is read by
// FinderThreadTerminated or TaskRunning.
void TDuplicateFinder::StartTask(TFindDuplicateContentTaskType Task) {
  FOnError = false;
  FErrorMsg.clear();
  FTaskEnded = false;
  FThread = std::make_unique<TDuplicateFinderThread>(this, Task, FResultList.get(), FPauseEvent.get(),
                                                     OnFindDuplicateProgressRecEvent);
  // Assigned before Start, so even a task that ends at once gets its end notification.
  FThread->OnTerminate = [this](TThread* T) { FinderThreadTerminated(static_cast<TDuplicateFinderThread*>(T)); };
  FThread->Start();
}

// A worker that has not yet passed Execute's wait on the event stays there until Resume or Stop.
void TDuplicateFinder::Pause() {
  FPaused = true;
  FPauseEvent->ResetEvent();
}

// The event is set before the flag is cleared.
void TDuplicateFinder::Resume() {
  FPauseEvent->SetEvent();
  FPaused = false;
}

void TDuplicateFinder::Stop() {
  // The flag first: a paused worker let go by the event must see it at its next test.
  FStopRequested = true;
  FPauseEvent->SetEvent();
  FPaused = false;
  // WaitFor blocks the caller until the worker returns. The task notices the stop at its next
  // FStopRequested test.
  if (FThread) {
    FThread->Terminate();
    if (!FThread->Finished()) FThread->WaitFor();
  }
}

// FTaskEnded is set before the callback runs, so the callback may start the next task:
// CheckNoRunningTask then retires this still-running worker instead of refusing. On an error, the
// stage becomes fcsTaskError and the message is passed; otherwise the stage is
// fcsThreadTerminated.
void TDuplicateFinder::FinderThreadTerminated(TDuplicateFinderThread* Thread) {
  FTaskEnded = true;
  if (!Thread->FOnProgressRec) return;
  if (FOnError) {
    FScanInfo.Stage = fcsTaskError;
    FScanInfo.ErrorMsg = FErrorMsg;
  } else {
    FScanInfo.Stage = fcsThreadTerminated;
  }
  Thread->FOnProgressRec(&FScanInfo);
}

void TDuplicateFinder::RunTask(TDuplicateFinderThread& Thread) {
  // FRunning routes DoProgressRec through this worker's Synchronize. It is cleared on exit so that
  // no report runs outside a task.
  FRunning = &Thread;
  FLastReport = 0;
  // fcsTaskError serves as the last reported stage, so the first report of any other stage is
  // never throttled.
  FLastReportedStage = fcsTaskError;
  try {
    switch (Thread.FTaskType) {
      case ttScanDir: {
        // The identity sets are cleared for each scan. Otherwise the folders and files of a
        // previous scan would be taken as already met and skipped.
        FUnreadableList.Clear();
        FScanInfo.FoundUnreadable = 0;
        FFoldersEntered.clear();
        FFilesMet.clear();
        const int N = Thread.FResultList->Count();
        // Roots are scanned in list order. The order decides which root is kept when one lies
        // inside another (see Covered below).
        for (int i = 0; i < N && !Thread.Terminated(); ++i) {
          std::wstring Folder = Thread.FResultList->Get(i);
          // The cloud flag is inherited downward: every folder and file under a root inside online
          // storage is stored with it.
          bool Cloud = OnIsUnderOnlineStorageRoot && OnIsUnderOnlineStorageRoot(Folder);
          ScanDirectoryRecursive(Folder, Cloud, 0, nullptr);
        }
        // Built once the rows are in (see CreateTables), also after a stop: the analyses read them.
        CreateIndexes(*FDB);
        break;
      }
      case ttContent: LoadDuplicatesByContent(); break;
      case ttName: LoadDuplicatesByName(); break;
      case ttEmptyFiles: LoadEmptyFiles(); break;
      case ttEmptyFolders: LoadEmptyFolders(); break;
    }
  } catch (const Exception& E) {
    // Errors never leave the thread. They are kept for FinderThreadTerminated to report.
    FErrorMsg = E.Message();
    FOnError = true;
  } catch (const std::exception& E) {
    FErrorMsg = UTF8ToString(E.what());
    FOnError = true;
  }
  // An open transaction is rolled back after a failure. Otherwise the next scan would see an open
  // transaction and take itself for a nested call, never beginning or committing its own.
  if (FOnError && FDB->IsTransactionOpen()) {
    try {
      FDB->Rollback();
    } catch (const Exception&) {
      // the task has failed already; its error is the one reported
    }
  }
  FRunning = nullptr;
}

// Reports are throttled unless forced or the stage changed. With ProgressInterval 200 and the last
// report at 1000 ms, a call at 1150 ms in the same stage is dropped and one at 1200 ms is sent. An
// interval of 0 reports every call. The callback runs through Synchronize and receives a pointer
// to FScanInfo.
void TDuplicateFinder::DoProgressRec(bool Force) {
  if (!FRunning || !FRunning->FOnProgressRec) return;
  const std::uint64_t Now = MilliTicks();
  if (!Force && FScanInfo.Stage == FLastReportedStage && ProgressInterval > 0 && Now - FLastReport < ProgressInterval)
    return;
  FLastReport = Now;
  FLastReportedStage = FScanInfo.Stage;
  TDuplicateFinderThread* T = FRunning;
  T->Synchronize([this, T] { T->FOnProgressRec(&FScanInfo); });
}

void TDuplicateFinder::SetStage(TFindDuplicateContentStage Stage) { FScanInfo.Stage = Stage; }

// The unreadable count always equals the list size. A path is added once per failure, so it can
// appear more than once across passes.
void TDuplicateFinder::AddUnreadable(const std::wstring& Path) {
  FUnreadableList.Add(Path);
  FScanInfo.FoundUnreadable = static_cast<std::uint64_t>(FUnreadableList.Count());
}

// ---------------------------------------------------------------------------------------------
// Scan
// ---------------------------------------------------------------------------------------------

HANDLE TDuplicateFinder::OpenFolderForListing(const std::wstring& Path) {
  // Listing a folder needs FILE_LIST_DIRECTORY, and a directory handle needs backup semantics.
  // Sharing all modes leaves other programs free to use the folder during the walk.
  return CreateFileW(FolderPathForOpen(Path).c_str(), FILE_LIST_DIRECTORY,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Lists one folder, inserting a row for each accepted file and scanning each subfolder before
// going on. The folder's own row is written last, with the direct counts gathered on the way.
void TDuplicateFinder::ScanFolderEntries(const std::wstring& Path, bool IsInCloudStorage, std::uint64_t Volume,
                                         const TFolderTimes& Times) {
  std::int64_t SubFolders = 0, Files = 0;
  bool Listed = true;
  // A folder that cannot be opened is not walked and is recorded as unreadable below.
  TFileHandle Dir(OpenFolderForListing(Path));
  if (!Dir) {
    Listed = false;
  } else {
    // One buffer per level: the walk goes down while it is still reading this folder's entries.
    std::vector<std::uint8_t> Listing(64 * 1024);
    std::uint8_t* const Buffer = Listing.data();
    bool First = true;
    bool Leave = false;
    while (!Leave) {
      // The first call asks for the restart class to read from the first entry, and later calls
      // continue. ERROR_NO_MORE_FILES is the normal end. Any other failure marks the folder
      // unreadable, but the rows already inserted stay.
      if (!GetFileInformationByHandleEx(Dir.get(), First ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                                        Buffer, static_cast<DWORD>(Listing.size()))) {
        if (GetLastError() != ERROR_NO_MORE_FILES) Listed = false;
        break;
      }
      First = false;
      // Entries are packed in the buffer and linked by NextEntryOffset.
      auto* E = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(Buffer);
      for (;;) {
        // FileNameLength is in bytes and the name has no terminator, hence the division and
        // explicit length.
        std::wstring Name(E->FileName, E->FileNameLength / sizeof(wchar_t));
        if (Name != L"." && Name != L"..") {
          WaitIfPaused();
          const std::wstring Full = CombinePath(Path, Name);
          FScanInfo.CurrentPathAnalyzed = Full;
          const bool IsFolder = (E->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
          const bool IsReparse = (E->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
          // A file is identified by its volume and file index. An index of 0 is treated as unknown
          // and never matched.
          const TIdentity Id{Volume, static_cast<std::uint64_t>(E->FileId.QuadPart)};
          // With reparse points ignored, such an entry is neither entered nor stored, but it still
          // counts, so its parent is not listed as empty.
          if (FIgnoreReparsePoints && IsReparse) {
            (IsFolder ? SubFolders : Files)++;
          } else if (IsFolder) {
            // Counted also when the walk does not go in: a folder holding only folders is not empty.
            ++SubFolders;
            if (FRecursiveScan) {
              std::uint64_t SubVolume = Volume;
              std::pair<uint64, uint64> RealId{Volume, Id.Index};
              // A junction or mount point may lead to another volume.
              if (IsReparse || Id.Index == 0) FolderIdentity(DupLongPath(Full), RealId);
              SubVolume = RealId.first;
              // A known identity is entered only once, which stops loops through junctions and a
              // second walk of the same folder. An identity with index 0 is always entered.
              if (RealId.second == 0 || FFoldersEntered.insert(RealId).second) {
                const TFolderTimes SubTimes{LocalTime(E->LastWriteTime), LocalTime(E->LastAccessTime),
                                            LocalTime(E->CreationTime)};
                const bool SubCloud =
                    IsInCloudStorage || (OnIsUnderOnlineStorageRoot && OnIsUnderOnlineStorageRoot(Full));
                // The depth counter lets a stop commit only at the top level.
                ++RecurseIteration;
                ScanDirectoryRecursive(Full, SubCloud, SubVolume, &SubTimes);
                --RecurseIteration;
                // The task and stage are asserted again after the subfolder returns.
                FScanInfo.Task = ttScanDir;
                SetStage(fcsScanDirsUpdate);
              }
            }
          } else {
            ++Files;
            // An empty exclude mask excludes nothing, and an empty include mask includes
            // everything. With exclude "*.tmp", "C:\a\x.tmp" is skipped but still counted in
            // Files.
            const bool Excluded = !MaskToExclude.empty() && MatchesSpec(Full, MaskToExclude);
            const bool Included = MaskToInclude.empty() || MatchesSpec(Full, MaskToInclude);
            if (!Excluded && Included) {
              // Another link of a file already met is the same file.
              auto Met = Id.Index != 0 ? FFilesMet.find(Id) : FFilesMet.end();
              if (Met != FFilesMet.end()) {
                if (FIgnoreHardLinks && Met->second >= 0) {
                  FDB->ExecSQL(L"DELETE FROM files WHERE id = ?", {Met->second});
                  Met->second = -1;
                }
              } else {
                DoProgressRec();
                // Leave also ends the outer loop, so the folder row is still written with the
                // counts gathered so far.
                if (FStopRequested) {
                  Leave = true;
                  break;
                }
                TDupFileRow Row;
                Row.FullPath = Full;
                Row.FileName = Name;
                Row.FileSize = E->EndOfFile.QuadPart;
                Row.LastModified = LocalTime(E->LastWriteTime);
                Row.LastAccessed = LocalTime(E->LastAccessTime);
                Row.Created = LocalTime(E->CreationTime);
                Row.IsInCloudStorage = IsInCloudStorage;
                const std::int64_t RowId = InsertFileRow(*FDB, Row);
                // Only files with a known index can be recognised again.
                if (Id.Index != 0) FFilesMet.emplace(Id, RowId);
                ++RecurseCounter;
                ++FScanInfo.TotalFilesFound;
                DoProgressRec();
                if (FStopRequested) {
                  Leave = true;
                  break;
                }
                WaitIfPaused();
                // RecurseCounter is a member shared by every depth, so commits come every 4001
                // inserted files wherever they fall in the tree, keeping the transaction bounded.
                if (RecurseCounter > ScanBatch) {
                  FDB->Commit();
                  RecurseCounter = 0;
                  FDB->BeginTransaction();
                }
              }
            }
          }
        }
        // An offset of 0 marks the last entry of this buffer. The outer loop then fetches the next
        // batch.
        if (E->NextEntryOffset == 0) break;
        E = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(reinterpret_cast<std::uint8_t*>(E) + E->NextEntryOffset);
      }
    }
    // The handle is closed before the folder row is written.
    Dir.reset();
  }

  TDupFolderRow Folder;
  Folder.FolderName = DupFolderName(Path);
  Folder.FullPath = Path;
  Folder.LastModified = Times.LastModified;
  Folder.LastAccessed = Times.LastAccessed;
  Folder.Created = Times.Created;
  Folder.IsInCloudStorage = IsInCloudStorage;
  // An unreadable folder gets no counts from here. It is recorded as unreadable but still stored.
  if (Listed) {
    Folder.NumberOfSubFoldersDirect = SubFolders;
    Folder.NumberOfFilesDirect = Files;
  } else {
    AddUnreadable(Path);
  }
  InsertFolderRow(*FDB, Folder);
}

// Scans one folder tree. A call made while no transaction is open is a root: it opens the
// transaction, finishes with the final report and commit, and sets FDirAreScanned. Nested calls
// run inside that transaction.
void TDuplicateFinder::ScanDirectoryRecursive(const std::wstring& Path, bool IsInCloudStorage, std::uint64_t Volume,
                                              const TFolderTimes* Times) {
  FScanInfo.Task = ttScanDir;
  // On a stop, nested calls just return and unwind. Only the root level commits what it has.
  if (FStopRequested) {
    if (RecurseIteration == 0 && FDB->IsTransactionOpen()) FDB->Commit();
    return;
  }
  // Nested calls always find the root's transaction open, so this test is true only for a root.
  const bool TopLevel = !FDB->IsTransactionOpen();
  if (TopLevel) {
    RecurseCounter = 0;
    RecurseIteration = 0;
    FScanInfo.TotalFilesFound = 0;
    FDB->BeginTransaction();
  }
  SetStage(fcsScanDirsUpdate);

  TFolderTimes OwnTimes;
  bool Covered = false;
  // Only roots arrive without times. Subfolders get theirs from the parent's listing entry.
  if (!Times) {
    // A listed folder: its own dates, and its identity, so that a link back to it is not entered.
    WIN32_FILE_ATTRIBUTE_DATA A;
    // An unreadable root throws and fails the whole task, unlike a subfolder, which is only
    // recorded as unreadable.
    if (!GetFileAttributesExW(FolderPathForOpen(Path).c_str(), GetFileExInfoStandard, &A))
      throw EOSError(L"Cannot read the folder \"" + Path + L"\": " + SysErrorMessage(GetLastError()), GetLastError());
    OwnTimes = {LocalTime(A.ftLastWriteTime), LocalTime(A.ftLastAccessTime), LocalTime(A.ftCreationTime)};
    Times = &OwnTimes;
    std::pair<uint64, uint64> Id;
    if (FolderIdentity(FolderPathForOpen(Path), Id)) {
      Volume = Id.first;
      // Example: with roots C:\A and C:\A\B in that order, B is entered while scanning A, so root
      // B is Covered and skipped. In the reverse order, A's walk finds B already entered and does
      // not go in.
      Covered = !FFoldersEntered.insert(Id).second;
    }
  }

  // A listed folder met before (listed twice, or inside another listed folder) is not scanned
  // again: its files would be stored twice and taken for copies of themselves.
  if (!Covered) ScanFolderEntries(Path, IsInCloudStorage, Volume, *Times);

  // Reached also when the walk stopped partway, so a stopped scan still sets FDirAreScanned and
  // its rows can be listed.
  if (TopLevel) {
    SetStage(fcsTaskFinished);
    FScanInfo.CurrentPathAnalyzed.clear();
    DoProgressRec(true);
    FDB->Commit();
    FDirAreScanned = true;
  }
}

// ---------------------------------------------------------------------------------------------
// Analyses
// ---------------------------------------------------------------------------------------------

void TDuplicateFinder::AnalyzeDuplicates(bool ByContent) {
  // Marks left by an analysis that did not complete, for example one stopped partway, are wiped
  // before it runs again, so only complete marks are ever read.
  if (!FAnalyzedDupFilesByNameAndSize) FDB->ExecSQL(L"UPDATE files SET NameAndSizeAreUnique = NULL;");
  if (!FAnalyzedDupFilesByContent)
    FDB->ExecSQL(
        L"UPDATE files SET hash1kb = NULL, hashFull = NULL, FileSizeIsUnique = NULL, Hash1kbIsUnique = NULL, "
        L"HashFullIsUnique = NULL;");
  if (ByContent)
    AnalyzeDupContent();
  else
    AnalyzeDupNameAndSize();
}

// Counters are zeroed and the report is forced, so the user sees each pass start even inside the
// throttle interval.
void TDuplicateFinder::StartPass(TFindDuplicateContentStage Stage, std::uint64_t Rows) {
  SetStage(Stage);
  FScanInfo.ItemsToProcess = Rows;
  FScanInfo.ItemsProcessed = 0;
  FScanInfo.CurrentPathSize = 0;
  FScanInfo.CurrentPathAnalyzedSize = 0;
  FScanInfo.CurrentPathAnalyzed.clear();
  DoProgressRec(true);
}

// The rows are counted first, to give the pass its total. A stop before or during the pause
// returns false and leaves the rows unmarked. The update is the Update text followed by the query
// in parentheses, for example "... WHERE id IN (SELECT id ...)".
bool TDuplicateFinder::MarkingPass(TFindDuplicateContentStage Stage, const std::wstring& Query,
                                   const std::wstring& Update) {
  // One statement marks every row of the query: a statement per row took the time of the pass.
  const auto Rows = static_cast<std::uint64_t>(FDB->GetTableValue(L"SELECT COUNT(*) FROM (" + Query + L")"));
  StartPass(Stage, Rows);
  if (FStopRequested) return false;
  WaitIfPaused();
  if (FStopRequested) return false;
  FDB->ExecSQL(Update + L" (" + Query + L")");
  FScanInfo.ItemsProcessed = Rows;
  SetStage(fcsTaskFinished);
  DoProgressRec(true);
  return true;
}

// Marks every file whose name and size both occur more than once. Unmarked rows stay NULL, which
// the name listing treats as unique.
void TDuplicateFinder::AnalyzeDupNameAndSize() {
  if (FAnalyzedDupFilesByNameAndSize) return;
  MarkingPass(fcsFindDupByNameAndSize,
              L"SELECT id FROM files f JOIN (SELECT filename, filesize FROM files GROUP BY filename, filesize HAVING "
              L"COUNT(*) > 1) dup ON f.filename = dup.filename AND f.filesize = dup.filesize",
              L"UPDATE files SET NameAndSizeAreUnique = 0 WHERE id IN");
  // Marks of a stopped pass are never read: a stop discards the engine.
  FAnalyzedDupFilesByNameAndSize = true;
}

// Each stage narrows the next. For sizes 5000, 5000 and 7000, the 7000-byte file is never read,
// and the two others get a 1 KB hash and, only if those match, a full hash. Zero-byte files never
// join a size group, so empty files are left to their own listing. A stop at any pass leaves the
// analysis unfinished.
void TDuplicateFinder::AnalyzeDupContent() {
  if (FAnalyzedDupFilesByContent) return;
  if (!MarkingPass(fcsFindDupSizes,
                   L"SELECT id FROM files f JOIN (SELECT filesize FROM files WHERE filesize > 0 GROUP BY filesize "
                   L"HAVING COUNT(*) > 1) dup ON f.filesize = dup.filesize",
                   L"UPDATE files SET FileSizeIsUnique = 0 WHERE id IN"))
    return;
  CalcHashes1K();
  if (!MarkingPass(fcsFindDupCalcHash1K,
                   L"SELECT hash1kb FROM files WHERE hash1kb IS NOT NULL AND hash1kb != 'IgnoredCloudOnly' GROUP BY "
                   L"hash1kb, fileSize HAVING COUNT(*) > 1",
                   L"UPDATE files SET Hash1kbIsUnique = 0 WHERE hash1kb IN"))
    return;
  CalcHashesFull();
  if (MarkingPass(fcsFindDupCalcHashFull,
                  L"SELECT hashFull FROM files WHERE hashFull IS NOT NULL AND hash1kb != 'IgnoredCloudOnly' GROUP BY "
                  L"hashFull, fileSize HAVING COUNT(*) > 1",
                  L"UPDATE files SET HashFullIsUnique = 0 WHERE hashFull IN"))
    FAnalyzedDupFilesByContent = true;
}

HANDLE TDuplicateFinder::OpenFileForHash(const std::wstring& Path) {
  // Sharing all modes lets files that are open elsewhere be read. The sequential hint suits a
  // single front-to-back pass.
  return CreateFileW(DupLongPath(Path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

BOOL TDuplicateFinder::ReadFileForHash(HANDLE File, void* Buffer, DWORD Size, DWORD& Read) {
  return ReadFile(File, Buffer, Size, &Read, nullptr);
}

// Full is in and out. Passed false, it hashes the first 1 KB and sets Full when the file had no
// more: an 800-byte file reads 800 bytes and sets Full, while a 5000-byte file reads 1025 and
// hashes 1024. Passed true, it hashes the whole file in 1 MiB blocks. It returns false with an
// empty Hash if the open or any read fails.
bool TDuplicateFinder::CalcFileMD5(const std::wstring& Path, bool& Full, std::wstring& Hash, bool Report,
                                   std::vector<std::uint8_t>& Buf) {
  Hash.clear();
  TFileHandle F(OpenFileForHash(Path));
  if (!F) return false;
  if (Report) {
    LARGE_INTEGER Size{};
    GetFileSizeEx(F.get(), &Size);
    FScanInfo.CurrentPathAnalyzed = Path;
    FScanInfo.CurrentPathSize = static_cast<std::uint64_t>(Size.QuadPart);
    FScanInfo.CurrentPathAnalyzedSize = 0;
    DoProgressRec();
  }
  THash_MD5 MD5;
  MD5.Init();
  // A failed read is not the end of the file: a hash of part of it would match another damaged
  // copy, and the user could delete the one good file of a pair.
  bool Ok = true;
  // ReadFile may return fewer bytes than asked, so reads repeat until the count is met, the end is
  // reached (0 bytes) or a read fails.
  auto ReadUpTo = [&](std::uint8_t* Buf, DWORD Want) -> DWORD {
    DWORD Got = 0;
    while (Ok && Got < Want) {
      DWORD N = 0;
      if (!ReadFileForHash(F.get(), Buf + Got, Want - Got, N))
        Ok = false;
      else if (N == 0)
        break;
      Got += N;
    }
    return Got;
  };
  std::uint64_t Pos = 0;
  if (!Full) {
    // One byte more than 1 KB tells a file of at most 1 KB (hashed whole, so its full hash is known
    // too) from a larger one, without asking the system for its size.
    std::uint8_t Head[PartialHashSize + 1];
    const DWORD Got = ReadUpTo(Head, PartialHashSize + 1);
    Full = Got <= PartialHashSize;
    // At most 1024 bytes are hashed, even when 1025 were read.
    MD5.Calc(Head, static_cast<std::int32_t>(std::min<DWORD>(Got, PartialHashSize)));
    Pos = Got;
  } else {
    Buf.resize(HashBlock);
    // Each block is at most 1 MiB, so the cast to 32 bits cannot overflow.
    for (DWORD N; Ok && (N = ReadUpTo(Buf.data(), HashBlock)) > 0;) {
      MD5.Calc(Buf.data(), static_cast<std::int32_t>(N));
      Pos += N;
      if (Report) {
        FScanInfo.CurrentPathAnalyzedSize = Pos;
        DoProgressRec();
      }
    }
  }
  F.reset();
  if (!Ok) return false;
  MD5.Done();
  TBytes D = MD5.DigestAsBytes();
  Hash = LowerHex(D.data(), D.size());
  return true;
}

// Hashes a set of rows. The query must give the id in column 0 and the path in column 1. MakeJob
// sets per-job flags such as Skip and Full from the row. Store writes the job's result in row
// order and returns false when the row should not be counted. The rows are loaded into memory and
// the table is released before any thread starts.
void TDuplicateFinder::RunHashPass(TFindDuplicateContentStage Stage, const std::wstring& Query,
                                   const std::function<void(const TSQLiteTable&, THashJob&)>& MakeJob,
                                   const std::function<bool(THashJob&)>& Store) {
  auto T = FDB->GetTable(Query);
  StartPass(Stage, static_cast<std::uint64_t>(T->Count()));
  if (FStopRequested) return;
  std::vector<THashJob> Jobs(static_cast<size_t>(T->Count()));
  for (size_t i = 0; !T->Eof(); T->Next(), ++i) {
    Jobs[i].Id = T->FieldAsInteger(0);
    Jobs[i].Path = T->FieldAsString(1);
    MakeJob(*T, Jobs[i]);
  }
  T.reset();

  // Most of the time of a file goes to opening it, a round trip to the system: a few threads read
  // the files ahead, several opens in flight, while this thread writes the rows one by one in their
  // order, with the progress, stop and pause of each. The readers stop at a stop and hold at a pause
  // as this thread does.
  // A file read is marked in Done; the lock and the condition are only used while this thread
  // waits for one (a wait or a wake-up is a round trip to the system, too dear for every file).
  std::unique_ptr<std::atomic<bool>[]> Done(new std::atomic<bool>[Jobs.size()]);
  // Each job has its own completion flag, so the store thread can check a job without the lock.
  for (size_t i = 0; i < Jobs.size(); ++i) Done[i] = false;
  std::atomic<bool> Waiting{false};
  std::mutex Lock;
  std::condition_variable Ready;
  std::atomic<size_t> Next{0};
  std::atomic<bool> Abandon{false};
  auto Read = [&] {
    std::vector<std::uint8_t> Buf;
    // Readers take indices in rising order from a shared counter, so each job is read by one
    // reader and jobs finish roughly in the order the store thread consumes them.
    for (size_t i; (i = Next++) < Jobs.size();) {
      THashJob& J = Jobs[i];
      // After a stop or abandon, the remaining jobs are marked done unread, so the store thread
      // never waits forever on one.
      if (!Abandon && !FStopRequested) {
        WaitIfPaused();
        try {
          // Skipped jobs are never read here. Their Store handler deals with them.
          if (!J.Skip && !Abandon && !FStopRequested) J.HashOk = CalcFileMD5(J.Path, J.Full, J.Hash, false, Buf);
        } catch (...) {
          J.HashOk = false;  // (out of memory) the file counts as unread
        }
      }
      Done[i] = true;
      // The notify is taken under the lock so it cannot fall between the store thread's predicate
      // check and its wait.
      if (Waiting) {
        std::lock_guard<std::mutex> G(Lock);
        Ready.notify_all();
      }
    }
  };
  // Half the hardware threads, between 1 and 4: 8 threads give 4, 2 give 1, and a count of 0 or 1
  // still gives 1.
  const unsigned Readers = std::max(1u, std::min(4u, std::thread::hardware_concurrency() / 2));
  std::vector<std::thread> Pool;
  // There are never more readers than jobs.
  for (unsigned r = 0; r < Readers && r < Jobs.size(); ++r) Pool.emplace_back(Read);
  // On any exit from the loop, including a break or an exception from Store, the readers are told
  // to abandon and are joined before Jobs and Done are destroyed.
  struct TJoin {
    std::vector<std::thread>& P;
    std::atomic<bool>& A;
    ~TJoin() {
      A = true;
      for (auto& Th : P) Th.join();
    }
  } Join{Pool, Abandon};

  FDB->BeginTransaction();
  for (size_t i = 0; i < Jobs.size(); ++i) {
    THashJob& J = Jobs[i];
    // The lock is taken only when the job is not yet done. The predicate guards against spurious
    // wake-ups.
    if (!Done[i]) {
      std::unique_lock<std::mutex> G(Lock);
      Waiting = true;
      Ready.wait(G, [&] { return Done[i].load(); });
      Waiting = false;
    }
    if (FStopRequested) break;
    // Uncounted rows, such as skipped cloud files, add no progress and no unreadable entry.
    if (!Store(J)) continue;
    // A file that could not be hashed keeps a NULL hash, so later passes leave it out, and it is
    // recorded as unreadable.
    if (!J.HashOk) AddUnreadable(J.Path);
    ++FScanInfo.ItemsProcessed;
    if (FScanInfo.ItemsProcessed % PassBatch == 0) {
      FDB->Commit();
      FDB->BeginTransaction();
    }
    FScanInfo.CurrentPathAnalyzed = J.Path;
    DoProgressRec();
    if (FStopRequested) break;
    WaitIfPaused();
  }
  // On a stop, the rows stored so far are committed and kept.
  FDB->Commit();
}

// Hashes the first 1 KB of every file whose size is shared. Online-only cloud files are skipped
// when that option is on and the callback says they are not local.
void TDuplicateFinder::CalcHashes1K() {
  RunHashPass(
      fcsFindDupCalcHash1K,
      L"SELECT id, fullPath, IsInCloudStorage FROM files WHERE hash1kb IS NULL AND FileSizeIsUnique = 0",
      [this](const TSQLiteTable& T, THashJob& J) {
        // The database flag is tested first, so the callback runs only for rows stored as cloud
        // files.
        J.Skip = FIgnoreOnlineOnlyFiles && T.FieldAsInteger(2) == 1 && OnIsOnlineStorageItemNotLocal &&
                 OnIsOnlineStorageItemNotLocal(J.Path);
      },
      [this](THashJob& J) {
        // The sentinel fills both hashes: the file is never selected again (hash1kb is no longer
        // NULL), and the marking queries exclude it.
        if (J.Skip) {
          // An online-only file is left out unread, and not counted.
          FDB->ExecSQL(L"UPDATE files SET hash1kb = 'IgnoredCloudOnly', hashFull = 'IgnoredCloudOnly' WHERE id = ?",
                       {J.Id});
          return false;
        }
        // A file of at most 1 KB was hashed whole, so its full hash is stored at once and the full
        // pass skips it.
        if (J.HashOk && J.Full)
          FDB->ExecSQL(L"UPDATE files SET hash1kb = ?, hashFull = ? WHERE id = ?", {J.Hash, J.Hash, J.Id});
        else if (J.HashOk)
          FDB->ExecSQL(L"UPDATE files SET hash1kb = ? WHERE id = ?", {J.Hash, J.Id});
        return true;
      });
}

// Selects files without a full hash that share their 1 KB hash and size with at least one other
// such file. Small files hashed whole already have hashFull and drop out.
void TDuplicateFinder::CalcHashesFull() {
  RunHashPass(
      fcsFindDupCalcHashFull,
      L"SELECT id, fullpath, filesize FROM files f1 WHERE f1.hashFull IS NULL AND EXISTS (SELECT 1 FROM files f2 "
      L"WHERE f1.hash1kb = f2.hash1kb AND f1.filesize = f2.filesize AND f2.hashFull IS NULL GROUP BY f2.hash1kb, "
      L"f2.filesize HAVING COUNT(*) > 1);",
      [](const TSQLiteTable& T, THashJob& J) {
        // Files of one block are read side by side; a larger one is read on its own, with the
        // progress of each block.
        J.Skip = T.FieldAsInteger(2) > static_cast<std::int64_t>(HashBlock);
        J.Full = true;
      },
      [this](THashJob& J) {
        // Uses FHashBuffer, reused from file to file.
        if (J.Skip) J.HashOk = CalcFileMD5(J.Path, J.Full, J.Hash, true, FHashBuffer);
        if (J.HashOk) FDB->ExecSQL(L"UPDATE files SET hashFull = ? WHERE id = ?", {J.Hash, J.Id});
        return true;
      });
}

// ---------------------------------------------------------------------------------------------
// Listings
// ---------------------------------------------------------------------------------------------

TDuplicateItem* TDuplicateFinder::AddItem(TStringList* Group, const TSQLiteTable& T, const std::wstring& NameField,
                                          const std::wstring& SizeField) {
  // The item is held by unique_ptr until the group takes it, so a throw while reading fields frees
  // it. The group then owns it.
  auto Item = std::make_unique<TDuplicateItem>();
  Item->FileName = T.GetFieldByName(NameField);
  Item->FullPath = T.GetFieldByName(L"fullPath");
  // An empty size field (empty folders) gives a size of 0.
  Item->FileSize = SizeField.empty() ? 0 : T.FieldAsInteger(T.GetFieldIndex(SizeField));
  Item->LastModified = DupTextToDate(T.GetFieldByName(L"lastModified"));
  Item->LastAccessed = DupTextToDate(T.GetFieldByName(L"lastAccessed"));
  Item->Created = DupTextToDate(T.GetFieldByName(L"Created"));
  Item->ParentGroup = Group;
  TDuplicateItem* Raw = Item.get();
  Group->AddObject(Raw->FileName, Item.release());
  return Raw;
}

// The reported total is the number of items across all groups. It is also stored in the task's
// Found counter.
void TDuplicateFinder::FinishListing(std::uint64_t& Counter) {
  std::uint64_t Rows = 0;
  for (int g = 0; g < FResultList->GetGroupCount(); ++g)
    Rows += static_cast<std::uint64_t>(FResultList->GetGroup(g)->Count());
  SetStage(fcsTaskFinished);
  FScanInfo.ItemsToProcess = FScanInfo.ItemsProcessed = Counter = Rows;
  DoProgressRec(true);
}

// Loads the result of one listing task. Content listings need the content analysis, and all the
// others the name-and-size analysis. If that analysis was stopped, nothing is loaded and no final
// report is made. Rows arrive sorted by key, so each run of equal keys forms one group. Without
// KeyOf, every row goes into a single group named FixedGroup.
void TDuplicateFinder::LoadListing(TFindDuplicateContentTaskType Task, const std::wstring& Query,
                                   const std::wstring& NameField, const std::wstring& SizeField, std::uint64_t& Counter,
                                   const TGroupKey& KeyOf, const std::wstring& FixedGroup) {
  FScanInfo.Task = Task;
  const bool ByContent = Task == ttContent;
  bool& Analyzed = ByContent ? FAnalyzedDupFilesByContent : FAnalyzedDupFilesByNameAndSize;
  if (!Analyzed) AnalyzeDuplicates(ByContent);
  if (!Analyzed) return;
  FResultList->Clear();
  auto T = FDB->GetTable(Query);
  TStringList* Group = nullptr;
  std::wstring LastKey;
  for (; !T->Eof(); T->Next()) {
    // A new group at each row whose key differs from the previous row's (one group without a key).
    std::wstring Name = FixedGroup, Key;
    if (KeyOf) KeyOf(*T, Name, Key);
    // Keys are compared without case.
    if (!Group || (KeyOf && !AnsiSameText(Key, LastKey))) Group = FResultList->AddGroup(Name);
    LastKey = Key;
    TDuplicateItem* Item = AddItem(Group, *T, NameField, SizeField);
    // For content groups, the group name is the full hash, which is copied into each item.
    if (ByContent) Item->Hash = Name;
  }
  FinishListing(Counter);
}

// Only rows marked as sharing a full hash, sorted by hash so that the copies are adjacent.
void TDuplicateFinder::LoadDuplicatesByContent() {
  LoadListing(ttContent,
              L"SELECT hashFull, filename, filesize, lastModified, lastAccessed, Created, fullPath FROM files WHERE "
              L"hashFull IS NOT NULL AND HashFullIsUnique = 0 ORDER BY hashFull",
              L"filename", L"filesize", FScanInfo.FoundDupByContent,
              [](const TSQLiteTable& T, std::wstring& Name, std::wstring& Key) {
                // Hashes are lower-case hexadecimal: comparing them without case changes nothing.
                Name = Key = T.GetFieldByName(L"hashFull");
              });
}

// The key holds both name and size, so files with the same name at two sizes form two groups that
// share a name, which dupAccept allows.
void TDuplicateFinder::LoadDuplicatesByName() {
  LoadListing(ttName,
              L"SELECT fileName, filesize, fullPath, lastModified, lastAccessed, Created FROM files WHERE "
              L"NameAndSizeAreUnique IS NOT NULL AND NameAndSizeAreUnique = 0 ORDER BY filename, filesize",
              L"fileName", L"filesize", FScanInfo.FoundDupNameAndSize,
              [](const TSQLiteTable& T, std::wstring& Name, std::wstring& Key) {
                Name = T.GetFieldByName(L"fileName");
                Key = Name + L" - " + T.GetFieldByName(L"filesize");
              });
}

void TDuplicateFinder::LoadEmptyFiles() {
  // The name-and-size analysis runs first, as for the name listing.
  LoadListing(ttEmptyFiles,
              L"SELECT fileName, filesize, fullPath, lastModified, lastAccessed, Created FROM files WHERE filesize = 0 "
              L"ORDER BY filename",
              L"fileName", L"filesize", FScanInfo.FoundEmptyFiles, nullptr, L"Empty files");
}

// The direct counts were taken from the listing during the scan, so a folder holding only
// subfolders or ignored reparse points is not listed as empty.
void TDuplicateFinder::LoadEmptyFolders() {
  LoadListing(ttEmptyFolders,
              L"SELECT folderName, fullPath, lastModified, lastAccessed, Created FROM folders WHERE "
              L"NumberOfSubFoldersDirect = 0 AND NumberOfFilesDirect = 0 ORDER BY fullpath",
              L"folderName", L"", FScanInfo.FoundEmptyFolders, nullptr, L"Empty folders");
}
