#pragma once
// The "Locked file" dialog of TLockingProcess: the locked file with its icon, the first process
// that holds it (name, identifier, path, user, icon), and what can be done about it: bring that
// program to the front, ask it to close, end it (each action looks again a second later and
// closes the dialog with mrOk once nobody holds the file), or answer Retry, Ignore (optionally for
// all following locked files) or Cancel.
#include <functional>
#include <string>

#include "platform/ui/Forms.h"

class TButton;
class TCheckBox;
class TImage;
class TLabel;
class TLockingProcess;
class TDKLanguageController;

// Shows Path in Label shortened to its width with an ellipsis in the middle, the whole path as
// its hint (also the From and To lines of the progress window).
void SetPathCaption(TLabel* Label, const std::wstring& Path);

class TfrmFileInUseDialog : public TForm {
 public:
  explicit TfrmFileInUseDialog(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TfrmFileInUseDialog"; }

  void SetLockingProcess(TLockingProcess* Value) { FLockinProcess = Value; }
  bool ApplytoAll() const;
  // Fills the labels from the first holder (also after an action found another one).
  void ShowLockerInfo();
  void RecheckAfterAction();

  TLabel *lblLocked, *lblFilePath, *lblFileName, *lblUsedBy, *lblProcessName, *lblPID, *lblProcessPath, *lblProcessUser;
  TImage *imgFile, *imgApp;
  TButton *btnBringToFront, *btnRequestClose, *btnTerminate, *btnIgnore, *btnRetry, *btnCancel;
  TCheckBox* chkApplyToAll;
  TDKLanguageController* DKLanguageController1;
  HWND FLockingProcessMainHwnd = nullptr;

  // The wait before an action is checked (1,000 ms); tests shorten it.
  static unsigned RecheckDelayMs;
  // Asks whether to end the process (default: the warning message box); true for Yes.
  static std::function<bool()> ConfirmTerminate;

 private:
  void FormShow();
  TLockingProcess* FLockinProcess = nullptr;
};
