#pragma once
// What an operation thread needs from the window that shows its run: the cancel flag and the
// pause, progress pushes, the questions, the locked-file dialog and the end of the run.
// The progress form (TfrmFileOpProgr) implements it; tests implement it with a scripted
// answerer. No <windows.h>, so the interface can be implemented anywhere.
//
// Threads: the members marked "any thread" are called by the worker directly and must be
// thread-safe; every other member is called on the main thread only (the worker goes through
// TThread::Synchronize, or queues progress pushes). A run has one stop state, the cancel flag.
#include <cstdint>
#include <functional>
#include <string>

#include "fileops/engine/uFileOpTypes.h"
#include "foundation/common/frmConfirmationdlgTypes.h"

class TThreadWithDesktopAlert;

// One progress push: the thread's counters at the moment of the push.
struct TFileOpProgressInfo {
  TOperationKind Kind = okCopy;
  std::wstring sOperation;  // language text of the kind (caption)
  std::int64_t NbTotFiles = 0, NbDoneFiles = 0;
  std::int64_t VolTotal = 0, VolDone = 0;  // bytes for copy and move, items otherwise
  std::int64_t VolCurFile = 0;             // size of the file being copied
  std::int64_t CurrentFileSize = 1, CurrentFileProgress = 0;
  std::wstring FichierSrcEnCours, FichierDstEnCours;
  std::wstring RecycleDisplayName;  // shown as the destination of a recycle run
  std::uint64_t TickDebut = 0;      // GetTickCount64 at the start of the run
  bool ForceFullRefresh = false;    // labels too, not only the bars (once-a-second rule off)
};

// An answer; RenamePath holds the new full path when the answer is dmmrRename.
struct TFileOpAnswer {
  TDlgMessModalResult Result = dmmrNone;
  std::wstring RenamePath;
};

enum TFileOpTaskbarState : std::uint8_t { tbsNone, tbsIndeterminate, tbsNormal, tbsError, tbsPaused };

class IFileOpProgress {
 public:
  virtual ~IFileOpProgress() = default;

  // ---- any thread ----
  virtual bool Cancelled() const = 0;  // the run's cancel flag (bCancel)
  virtual void SetCancel() = 0;
  // Called by the worker at each cancel test; returns when the run is not (or no longer) paused.
  virtual void WaitWhilePaused() = 0;
  // True when another process holds Path open (asked on the worker; may be slow).
  virtual bool IsFileLocked(const std::wstring& Path) = 0;

  // ---- main thread ----
  // The thread whose run this window shows; the window hooks its end handler here
  // (Thread->FOnThreadEnds) and builds the end notification from it.
  virtual void SetCurrentThread(TThreadWithDesktopAlert* Thread) = 0;
  virtual void SetThreadRunning(bool Running) = 0;
  virtual void SetAskedForElevation() = 0;
  virtual bool AskedForElevation() const = 0;
  virtual void SetTaskbarState(TFileOpTaskbarState State) = 0;
  virtual void SetLastActionToExecute(std::function<void()> Action) = 0;
  // Hides the window and runs the caller's terminating action.
  virtual void ExecuteTerminatingAction() = 0;
  virtual void UpdateProgressDisplay(const TFileOpProgressInfo& Info) = 0;
  // A question (shows the window first when it is still hidden). Log goes to the dialog's log
  // memo; FileToRenameIfAny is the path offered for a Rename answer.
  virtual TFileOpAnswer DisplayMessage(TBtnTypes Buttons, TDlgType MsgType, const std::wstring& Text,
                                       const std::wstring& FileToRenameIfAny, const std::wstring& Log) = 0;
  // The locked-file dialog for Path: dmmrOK (the lock went away), dmmrRetry, dmmrIgnore,
  // dmmrIgnoreAll (ignore with "apply to all"), dmmrCancel, or dmmrNone (nobody holds it now).
  virtual TDlgMessModalResult ShowLockedFileDialog(const std::wstring& Path) = 0;
  // "The items in the volume '%s' cannot be recycled..." with OK and Cancel: true for OK.
  virtual bool ConfirmNukeOnDelete(const std::wstring& Volume) = 0;
  // The "Not enough disk space" task dialog before a run: true for Continue, false for Cancel.
  virtual bool ContinueDespiteLowDiskSpace() = 0;
  // The window that owns shell dialogs of the run (an HWND; null for none).
  virtual void* WindowHandle() const = 0;
  // The password of the archive Filename: dmmrOK with Password, or dmmrCancel (none given). A
  // window that cannot ask gives none.
  virtual TDlgMessModalResult AskForPassword(const std::wstring& Filename, std::wstring& Password) {
    (void)Filename;
    Password.clear();
    return dmmrCancel;
  }
};
