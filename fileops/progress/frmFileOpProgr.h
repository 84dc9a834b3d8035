#pragma once
// TfrmFileOpProgr: the window of one running operation. It shows the counts, volumes, speed and
// remaining time of the run, offers Pause, Resume and Cancel, carries the taskbar progress, asks
// every question of the thread (confirmation dialog, locked-file dialog, passwords, the Recycle
// Bin and disk-space questions) and turns the end of the run into the desktop notification.
//
// Make it with TfrmFileOpProgr::Create and hand it to the thread: the thread holds it, and the
// last reference deletes it on the main thread, wherever it is dropped. It appears at the first
// timer tick after the run has said it reports its own progress (about a second after the start,
// so short runs never show it), or before the first question.
//
// Pause is cooperative: the worker waits at its cancel tests (WaitWhilePaused) until Resume or a
// cancel; it is never suspended from outside, so it cannot be stopped while it holds a lock.
// Cancel asks first ("Are you sure ...?") and always resumes after the answer.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "fileops/engine/IFileOpProgress.h"
#include "fileops/progress/uFileOpProgressView.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Handles.h"
#include "platform/ui/Forms.h"

class TButton;
class TGroupBox;
class TLabel;
class TPanel;
class TProgressBar;
class TTimer;
class TDKLanguageController;
struct ITaskbarList3;

class TfrmFileOpProgr : public TForm, public IFileOpProgress {
 public:
  // A new window, hidden, deleted on the main thread when the last reference goes.
  static std::shared_ptr<TfrmFileOpProgr> Create();
  explicit TfrmFileOpProgr(TComponent* AOwner);
  ~TfrmFileOpProgr() override;
  std::wstring ClassName() const override { return L"TfrmFileOpProgr"; }

  // IFileOpProgress, any thread
  bool Cancelled() const override { return FCancel.load(); }
  void SetCancel() override;
  void WaitWhilePaused() override;
  bool IsFileLocked(const std::wstring& Path) override;
  // IFileOpProgress, main thread
  void SetCurrentThread(TThreadWithDesktopAlert* Thread) override;
  void SetThreadRunning(bool Running) override { ThreadRunning = Running; }
  void SetAskedForElevation() override { bAskedForElevation = true; }
  bool AskedForElevation() const override { return bAskedForElevation; }
  void SetTaskbarState(TFileOpTaskbarState State) override;
  void SetLastActionToExecute(std::function<void()> Action) override { LastActionToExecute = std::move(Action); }
  void ExecuteTerminatingAction() override;
  void UpdateProgressDisplay(const TFileOpProgressInfo& Info) override;
  TFileOpAnswer DisplayMessage(TBtnTypes Buttons, TDlgType MsgType, const std::wstring& Text,
                               const std::wstring& FileToRenameIfAny, const std::wstring& Log) override;
  TDlgMessModalResult ShowLockedFileDialog(const std::wstring& Path) override;
  bool ConfirmNukeOnDelete(const std::wstring& Volume) override;
  bool ContinueDespiteLowDiskSpace() override;
  void* WindowHandle() const override;

  // The password of an archive (OK 1 or Cancel 2, as dialog answers).
  TDlgMessModalResult AskForPassword(const std::wstring& Filename, std::wstring& Password) override;
  // The timer's handler: shows the window of a running run and sets the taskbar value. Threads
  // run it (synchronized) to bring the window up before a question.
  void Timer1Timer();
  void CurrentThreadEnded(TThreadWithDesktopAlert* Sender);
  // Right to left when the interface language reads so.
  void DKLCLanguageChanged();

  bool bPaused() const { return FPaused; }
  bool bCancel() const { return FCancel.load(); }
  bool ThreadRunning = false;
  bool bAskedForElevation = false;
  bool ShowDesktopAlert = true;
  std::function<void()> LastActionToExecute;
  TFileOpTaskbarState TaskbarState() const { return FTaskbarState; }
  int TaskbarValue() const { return FTaskbarValue; }
  // The program-wide number of progress windows.
  static int ProgressFormCount();

  TPanel *pnlbtn, *pnlBackGrnd, *pnlProgress, *pnlInfoLeft, *pnlInfoRight;
  TButton *btnCancel, *BtnPause, *btnResume;
  TGroupBox* GroupBox1;
  TLabel *lblNbFichiersTotal, *lblNbFichierExecutes, *lblVitesseMoyenne, *lblTempsRestant, *lblVolumeTotal,
      *lblVolumeExecute, *lblCurrentFileSize, *lblFichierEnCours, *lblFichierEnCree;
  TProgressBar *GgParFichier, *GgGenerale;
  TTimer* Timer1;
  TDKLanguageController* DKLanguageController1;

  void BtnPauseClick();
  void btnResumeClick();
  void btnCancelClick();

  // The cancel confirmation (default: the program's message box); true for Yes.
  static std::function<bool(TfrmFileOpProgr& Form)> ConfirmAbort;

 protected:
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 private:
  void FormShow();
  void GroupBox1Resize();
  void ApplyTaskbar();

  std::atomic<bool> FCancel{false};
  bool FPaused = false;
  TKernelHandle FRunEvent;  // set while the worker may go on
  bool FCounted = true;
  TProgressViewState FViewState;
  TFileOpTaskbarState FTaskbarState = tbsNormal;
  int FTaskbarValue = 0;
  TComPtr<ITaskbarList3> FTaskbar;
  bool FTaskbarTried = false;
};

// Whether the language of a culture code ("ar-SA", "ar") reads right to left.
bool IsRightToLeftLocale(const std::wstring& Culture);

// Points the end-of-run notification of every operation thread at the desktop popup (done when
// the program starts; again after a test replaced it).
void InstallFileOpDesktopAlert();
