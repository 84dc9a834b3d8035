#pragma once
// TtrdFileOperations: the worker of every copy, move, recycle, permanent delete and shortcut
// creation between file-system locations, with the program's own engine: the caller's items
// are expanded into a flat list of files and folders (GatherItems), worked through one by one
// (ProcessItems) and the emptied source folders are removed last, deepest first.
//
// Every question and every progress push goes through the run's IFileOpProgress; a run has one
// stop state, its cancel flag. The thread frees itself when its run ends; owners that wait for
// it hold its DoneSignal, which outlives the thread object.
//
// What the user's data can count on, whatever a run meets (cancel, read or write errors, a full
// disk, a vanished source, a locked destination, the process being killed):
// - a file is written under a temporary name in its destination folder and takes its own name
//   only once it is complete (every byte written, times set; then its attributes); a destination
//   that is to be overwritten stays as it was until then, and a failed copy removes its
//   temporary file; the temporary file is marked for deletion until complete, so a killed run
//   leaves neither it nor a short file under the real name;
// - a move deletes a source only after its copy is complete and of the source's size; what was
//   not copied stays where it was;
// - an item copied or moved onto itself, or a folder into its own subfolder, is refused before
//   anything is touched;
// - every path goes to the system in the "\\?\" form and relative paths resolve against CurDir;
//   the process's current folder is never changed;
// - a failed recycle is reported and counted as skipped, never turned into a permanent delete;
//   a drive without a usable Recycle Bin deletes only after the user has confirmed it.
//
// The system file-operation path, the shell drop of virtual items, the command file of the
// elevated worker and the hand-over to it are hooks (virtual methods and LaunchElevatedWorker)
// that their own units supply.
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fileops/engine/IFileOpProgress.h"
#include "fileops/engine/uFileOpTypes.h"
#include "fileops/engine/uThreadWithDesktopAlert.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/list/uOperationRequest.h"
#include "platform/rtl/Handles.h"

// Set once the run has ended and the thread object is gone; owners wait on it instead of reading
// the freed thread.
class TFileOpDoneSignal {
 public:
  TFileOpDoneSignal();
  ~TFileOpDoneSignal();
  TFileOpDoneSignal(const TFileOpDoneSignal&) = delete;
  TFileOpDoneSignal& operator=(const TFileOpDoneSignal&) = delete;
  void Set();
  bool IsSet() const;
  // Waits up to TimeoutMs; on the main thread it runs synchronized calls and window messages
  // meanwhile. True when the run has ended.
  bool WaitFor(unsigned TimeoutMs) const;

 private:
  TKernelHandle FEvent;
};

class TtrdFileOperations;

// Starts Thread (created suspended, its fields filled) and returns once its run has ended (or its
// end action has set EveryOpsAreDone), with the main thread's messages handled meanwhile, so that the engine's
// questions and progress reach the user. Enable(false) runs before the wait and Enable(true) after it, also when the
// wait ends by an exception: a dialog that starts a run stays up, disabled, until the run is over.
void StartFileOperationAndWait(TtrdFileOperations* Thread, const bool& EveryOpsAreDone,
                               const std::function<void(bool)>& Enable);

class TtrdFileOperations : public TThreadWithDesktopAlert {
 public:
  // Created suspended; fill the fields (TakeRequest), then Start. The thread becomes Progress's
  // current thread.
  explicit TtrdFileOperations(std::shared_ptr<IFileOpProgress> Progress);
  ~TtrdFileOperations() override;

  // The run of Request: its kind, items, destination and options; its OnEnded is told when the
  // thread goes. Shell items are copied (the caller's PIDLs may go before the run ends).
  void TakeRequest(const TOperationRequest& Request);

  TOperationKind OperationKind = okCopy;
  // Full paths of the items; with SrcAndDstPopulatedByCaller pairs of source and destination
  // (an empty destination for deletions).
  std::vector<std::wstring> ListPaths;
  TPIDLList ListFullPIDLs;         // virtual items (shell-drop path)
  TPIDLList ListPIDLsForShortCut;  // items to link (okCreateShortcut)
  std::wstring DestPath;
  TPIDL DestPathPIDL;
  bool UseSystemForFileOperationsForVistaUp = false;
  bool UseSystemClipboard = false;
  bool UseCmdFile = false;
  std::wstring CmdFile;
  bool SrcAndDstPopulatedByCaller = false;
  bool ProgressOnTop = false;
  // A new file is copied under its own name, marked for deletion until complete; false: under a
  // temporary name, renamed when complete, as a file that replaces another always is. Both leave
  // nothing behind a killed run; the benchmark measures the two.
  bool CopyUnderFinalName = true;
  // Run on the main thread when the thread goes (before the end notification).
  std::function<void()> ActionToPerformAtTerminate;
  // Hands the run to the elevated worker (arrFileList with its statuses); true when started.
  std::function<bool(TtrdFileOperations& Thread)> LaunchElevatedWorker;

  TActionOnQuestion ActOnLockedFile = aqConfirmAll, ActOnReadOnly = aqConfirmAll, ActOnSystemHidden = aqConfirmAll,
                    ActOnExistingDestination = aqConfirmAll, ActOnNoDiskSpace = aqConfirmAll,
                    ActOnCannotDelete = aqConfirmAll, ActOnDirNotEmpty = aqConfirmAll,
                    ActOnCannotReadFile = aqConfirmAll, ActOnNukeOnDelete = aqConfirmAll;

  // Relative paths resolve against this folder; set only to an existing folder (otherwise the
  // previous value stays). The process's current folder is not touched.
  void SetCurDir(const std::wstring& Value);
  const std::wstring& CurDir() const { return FCurDir; }
  bool EveryOpAreDone() const { return FEveryOpAreDone.load(); }
  std::shared_ptr<TFileOpDoneSignal> DoneSignal() const { return FDone; }
  const std::vector<TOperationItem>& FileList() const { return arrFileList; }
  IFileOpProgress& Progress() const { return *FProgress; }
  // A language change: the caption text again and a progress refresh.
  void OnDKLCLanguageChanged();

 protected:
  void Execute() override;

  // The other execution paths. RunSystemFileOperation answers false when the system could not
  // take the run (then the own engine runs it); the default has no system path.
  virtual bool RunSystemFileOperation() { return false; }
  virtual void ShellDropItems();
  virtual void ReadCommandFile();

  // The system calls that tests replace to inject faults.
  virtual bool ReadChunk(HANDLE File, void* Buffer, DWORD Size, DWORD& Read);
  virtual bool WriteChunk(HANDLE File, const void* Buffer, DWORD Size, DWORD& Written);
  // SHFileOperationW's result for a recycle of Path (0 for success).
  virtual int ShellRecycle(const std::wstring& Path);

  // The engine (worker thread).
  void GatherItems();
  void ScanFolder(const std::wstring& Folder);
  void ProcessItems();
  TOperationStatus CopyOneFile(const std::wstring& Src, std::wstring Dst);
  TOperationStatus MoveItem(const std::wstring& Src, const std::wstring& Dst, bool TopLevel);
  TOperationStatus RecycleItem(const std::wstring& Path, bool TopLevel);
  TOperationStatus DeleteItem(const std::wstring& Path, bool AsItem);
  void CreateShortcut(PItemIDList PIDL);
  void FileDone(std::int64_t Size);

  // Questions and policies.
  bool CheckDestination();
  bool CheckSelfOverlap();
  TFileOpAnswer Ask(TBtnTypes Buttons, TDlgType Type, const std::wstring& Text, const std::wstring& FileToRename = {},
                    const std::wstring& Log = {});
  // A failure the user may pass over: Yes skips the item, Cancel stops, Try elevated hands over.
  TOperationStatus AskFailure(const std::wstring& Text);
  TDlgMessModalResult CreateDestFolder(const std::wstring& Path, std::wstring& NewPath);
  void RenameDestinations(const std::wstring& OldPath, const std::wstring& NewPath, size_t FromIndex);
  bool CheckSourceAttributes(const std::wstring& Path);
  TDlgMessModalResult AskLockedFile(const std::wstring& Path);
  HANDLE OpenFileLockAware(const std::wstring& Path, DWORD Access, DWORD Share, DWORD Creation, DWORD Flags,
                           TOperationStatus& LockOutcome);
  TOperationStatus CannotDelete(const std::wstring& Path, bool Folder, bool AsItem, bool& Retry);
  bool Elevate(TOperationStatus Result);

  bool Cancelled();
  void SetCancel() { FProgress->SetCancel(); }
  void SetOperationCaption();
  void ResetCounters();
  // Pushes the counters to the window: queued (the worker does not wait) unless Wait.
  void UpdateProgressDisplay(bool Wait = false);

  std::vector<TOperationItem> arrFileList;
  std::vector<std::wstring> arrDirListToDel;
  std::wstring RepertoireParent;
  std::int64_t NbTotFiles = 0, NbDoneFiles = 0, VolTotal = 0, VolDone = 0, VolCurFile = 0;
  std::int64_t CurrentFileSize = 1, CurrentFileProgress = 0;
  std::uint64_t TickDebut = 0;
  bool FForceLabels = true;  // tickLastUpdate = 0
  std::wstring FichierSrcEnCours, FichierDstEnCours, sOperation, FRecycleDisplayName;

 private:
  void RunPaths();
  void AddOperationItem(const std::wstring& Src, const std::wstring& Dst, std::int64_t Size);
  std::wstring DestinationOf(const std::wstring& Src) const;
  // osRetryItem (never stored): the name was taken meanwhile and the temporary file is gone.
  TOperationStatus FinishCopy(TFileHandle Temp, const std::wstring& TempPath, const std::wstring& Dst, DWORD OldAttr,
                              const WIN32_FILE_ATTRIBUTE_DATA& SrcInfo, std::int64_t Copied, bool Presized);
  bool EnsureBuffer();
  void ApplyFolderDates();
  // The steps of CopyOneFile. The file a copy is written to: a temporary file beside the
  // destination, or the destination's own name (UnderFinalName) marked for deletion until the copy
  // is complete.
  struct TCopyTarget {
    TFileHandle Handle;
    std::wstring Path;
    bool UnderFinalName = false;
    void Drop();  // closes and removes the incomplete copy
  };
  // osPending: no question stopped the copy; Dst may have been renamed.
  TOperationStatus CopyCollision(const std::wstring& Src, std::wstring& Dst, std::int64_t SrcSize, DWORD& DstAttr);
  TOperationStatus CopyData(HANDLE Source, HANDLE Target, const std::wstring& Src, const std::wstring& Dst,
                            std::int64_t& Copied);
  TOperationStatus CopyFinish(TOperationStatus Result, TFileHandle Source, TCopyTarget& Target, const std::wstring& Src,
                              std::wstring Dst, DWORD DstAttr, const WIN32_FILE_ATTRIBUTE_DATA& SrcInfo,
                              std::int64_t Copied, bool Presized);

  std::shared_ptr<IFileOpProgress> FProgress;
  std::shared_ptr<TFileOpDoneSignal> FDone;
  std::atomic<bool> FEveryOpAreDone{false};
  std::wstring FCurDir;
  std::wstring FLastEnsuredFolder;
  std::set<std::wstring> FCreatedFolders;  // made by this run (lower case): no one else's files
  // Folders this run made, with their sources' dates, set once their content is written.
  struct TFolderDates {
    std::wstring Path;
    FILETIME Created, Accessed, Written;
  };
  std::vector<TFolderDates> FFolderDates;
  bool FForceDstCheck = false;
  // The current item's source as ProcessItems read it, for CopyOneFile.
  std::wstring FSrcInfoPath;
  WIN32_FILE_ATTRIBUTE_DATA FSrcInfo{};
  bool FSrcInfoValid = false;
  std::map<std::wstring, bool>
      FNoRecycleBin;  // per drive root: deleting there bypasses the bin  // the destination folder last found or made
  void* FBuffer = nullptr;
  // Latest counters for the queued pushes; shared with the queued calls, not the thread.
  struct TPushSlot {
    std::mutex Lock;
    TFileOpProgressInfo Info;
    bool Pending = false;  // a queued call will show Info
    bool Fresh = false;    // Info has not been shown yet
    std::uint64_t LastPost = 0;
    bool Closed = false;  // the thread has gone: queued calls show nothing more
  };
  std::shared_ptr<TPushSlot> FPush;
};
