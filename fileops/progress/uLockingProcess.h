#pragma once
// Who holds a file open: TLockingProcess asks at creation and keeps the holders as
// TLockingProcessInfo entries; its dialog (TfrmFileInUseDialog, frmFileInUseDialog.h) shows the
// first one and lets the user bring it to the front, ask it to close or end it.
//
// The holders come from the Restart Manager. Where it answers but names nobody although the file
// is held (Wine implements it as a stub), the system's handle table is read instead: every file
// handle of every other process that can be duplicated is compared with the file by volume and
// file index. That finds holders of the same Windows session that we may inspect; the type of
// such a holder is "Main Window" when it has a visible top-level window, else "Unknown".
//
// The query runs on any thread; the dialog and the destruction (which frees it) on the main one.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"

class TComponent;
class TfrmFileInUseDialog;

// One holder as a query reports it.
struct TLockerRecord {
  DWORD ProcessId = 0;
  std::wstring AppName;
  unsigned AppType = 0;  // the Restart Manager's application type (1 .. 5; 0 unknown)
  bool Restartable = false;
};

// "Main Window", "Other Window", "Service", "Windows Explorer", "Console", else "Unknown".
std::wstring LockerAppTypeText(unsigned AppType);
// The Restart Manager's holders of Path; false when a step failed.
bool QueryLockersRestartManager(const std::wstring& Path, std::vector<TLockerRecord>& Out);
// The holders found in the system's handle table (other processes only); false when the table
// cannot be read.
bool QueryLockersHandleTable(const std::wstring& Path, std::vector<TLockerRecord>& Out);
// Replaces both queries when set (tests): the holders of Path.
extern std::function<std::vector<TLockerRecord>(const std::wstring& Path)> LockerQueryHook;

class TLockingProcessInfo {
 public:
  TLockingProcessInfo(DWORD AProcId, const std::wstring& AProcName, const std::wstring& AAppType,
                      const std::wstring& AFilePath, bool ARestartable);
  DWORD ProcessId() const { return FProcessId; }
  const std::wstring& ProcessName() const { return FProcessName; }
  bool IsRestartable() const { return FIsRestartable; }
  const std::wstring& ApplicationType() const { return FApplicationType; }
  const std::wstring& FilePath() const { return FFilePath; }
  // Looked up when first read (empty when the process cannot be opened), then kept.
  const std::wstring& ProcessPath();
  const std::wstring& ProcessUser();
  void BringProcessToFront();
  bool KillProcess();

 private:
  DWORD FProcessId;
  std::wstring FProcessName;
  bool FIsRestartable;
  std::wstring FApplicationType;
  std::wstring FFilePath;
  std::wstring FExePath, FExeUser;
};

class TLockingProcess {
 public:
  TLockingProcess(const std::wstring& FilePath, TComponent* OwnerForm);
  TLockingProcess(PItemIDList PIDL, TComponent* OwnerForm);
  ~TLockingProcess();
  TLockingProcess(const TLockingProcess&) = delete;
  TLockingProcess& operator=(const TLockingProcess&) = delete;

  const std::wstring& FilePath() const { return FFilePath; }
  bool IsLocked() const { return FIsLocked; }
  std::vector<std::unique_ptr<TLockingProcessInfo>>& LockingProcesses() { return FLockingProcesses; }
  // Asks again (the dialog does after each of its actions).
  void QueryLockers();
  // mrOk (nobody holds the file any more after an action), mrRetry, mrIgnore or mrCancel.
  int ShowDialog();
  bool ShowDialogResultApplyToAll() const;
  TfrmFileInUseDialog* Dialog() const { return FLockProcForm; }

 private:
  std::wstring FFilePath;
  TComponent* FOwnerForm;
  std::vector<std::unique_ptr<TLockingProcessInfo>> FLockingProcesses;
  bool FIsLocked = false;
  TfrmFileInUseDialog* FLockProcForm = nullptr;
};
