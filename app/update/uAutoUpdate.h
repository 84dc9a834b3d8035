#pragma once
// The update check: at most once per period from the main window's idle work, and on demand from
// the menu. A thread reads the maker's version page (https only, redirections followed a few
// times), compares its version with this program's, asks the user on the confirmation form,
// downloads the new release with progress, and runs it only when its Authenticode signature
// verifies; otherwise the download page opens in the browser instead. The form offers to
// postpone the question by a day, a week or a month. The dates of the last check and of the
// postponement are written when a check ends.
//
//   ScheduleUpdateCheck(false);   // idle work: checks when one is due
//   ScheduleUpdateCheck(true);    // "Check for updates"
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/ui/Forms.h"

class TLabel;
class TButton;
class TPanel;
class TProgressBar;
class TPopupMenu;

// Set while a check is pending or running (main thread sets it, the check clears it).
extern std::atomic<bool> UpdateCheckRunning;

void ScheduleUpdateCheck(bool Force);

// What the check reaches outside the program; the tests replace these.
struct TAutoUpdateHooks {
  // The address behind a named constant ("QZWebSiteVersionInfo", "QZWebSiteDownload" ...).
  std::function<std::wstring(const std::wstring& Constant)> Address;
  // The program's own version (its product version).
  std::function<std::wstring()> LocalVersion;
  // Shows the confirmation page modally; returns the form's result (mrOk downloads).
  std::function<int(class TfrmAutoUpdate& Form)> Confirm;
  // Runs a downloaded installer whose signature verified.
  std::function<void(const std::wstring& File, const std::wstring& Params)> RunInstaller;
  // Opens a web page in the browser.
  std::function<void(const std::wstring& Url)> OpenPage;
  // A message box (text, MessageBox flags).
  std::function<void(const std::wstring& Text, UINT Flags)> Message;
};
TAutoUpdateHooks& AutoUpdateHooks();

// Whether File carries a valid Authenticode signature chaining to a trusted root.
bool VerifyFileSignature(const std::wstring& File);

class TfrmAutoUpdate : public TForm {
 public:
  explicit TfrmAutoUpdate(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TfrmAutoUpdate"; }
  // The shared form, made on first use (main thread).
  static TfrmAutoUpdate* Instance();
  static void FreeInstance();

  void ShowConfirmPage();
  void ShowDownloadPage();
  // The check the user asked for, while it waits for the version page: shown without waiting,
  // a running bar and Abort (which ends the check without a message).
  void ShowCheckingPage();
  // Progress display (main thread): the first call shows the download page; then at most once
  // per second the size and position.
  void ShowProgress(bool SetupDownloading);
  void Postpone(int Choice);  // TPostpone

  std::atomic<bool> ProcessAborted{false};
  std::int64_t SizeTotal = 0, SizeDone = 0;
  std::wstring FileName, ActualVersion, NewVersion;
  DWORD LastTick = 0;

  TPanel* tsConfirm;
  TPanel* tsDownload;
  TPanel* tsChecking;
  TProgressBar* prgChecking;
  TLabel* lblVersionFrom;
  TLabel* lblVersionTo;
  TLabel* lblWhatsNew;
  TButton* btnOK;
  TButton* btnCancel;
  TButton* btnPostponeMenu;
  TPopupMenu* popAUPostpone;
  TLabel* lblDownloadVersion;
  TLabel* lblDownloadSize;
  TLabel* lblDownloadPath;
  TProgressBar* prgDownload;
  TLabel* lblProgress;
  TButton* btnAbort;

 private:
  void FormShow();
  void btnOKClick();
};

class TTrdAutoUpdate : public TThread {
 public:
  bool Silent = true;
  bool ShowMessageIfNoUpdate = false;
  bool SetupDownloading = false;

 protected:
  void Execute() override;

 private:
  // Reads the version page (following redirections); false with a reason when it cannot.
  bool ReadVersionPage(struct TVersionPage& Page, std::wstring& Reason);
  void Fail(const std::wstring& Reason);
  void Download(const struct TVersionPage& Page);
};
