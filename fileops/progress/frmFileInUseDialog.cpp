/*
 * Builds the "Locked file" dialog in code and runs it for a TLockingProcess. ShowDialog creates
 * the form once per locking object, points it at that object and shows it modally. FormShow then
 * fills the labels and icons from the first locking process. Request close and Terminate act on
 * that process and then call RecheckAfterAction, which waits, queries the lockers again, and
 * either refreshes the display or ends the dialog with mrOk. Retry, Ignore and Cancel close the
 * dialog through their modal results, and ApplytoAll reads the check box afterwards.
 */
#include "fileops/progress/frmFileInUseDialog.h"

#include <shellapi.h>

#include "fileops/progress/uLockingProcess.h"
#include "foundation/ui/DKLangController.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/frmConfirmationdlg.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

// Shared by every dialog instance; RecheckAfterAction adds it to GetTickCount64 to set its
// deadline.
unsigned TfrmFileInUseDialog::RecheckDelayMs = 1000;
// Replaceable. btnTerminate treats an empty function the same as No, so a process is killed only
// after this returns true.
std::function<bool()> TfrmFileInUseDialog::ConfirmTerminate = [] {
  // Not translated on purpose: the warning must read the same whatever the interface language.
  return ShowTaskMessageBox(
             L"Are you sure you know what you're doing?\r\nKilling a process you don't recognize "
             L"can lead to data loss, file corruption, or system instability.",
             MB_YESNO | MB_ICONWARNING) == IDYES;
};

namespace {

// Auto-size is off, so the label keeps the width that SetPathCaption shortens text to. Accelerator
// characters are off, so an '&' in a file name shows literally. The label is owned by F.
TLabel* MakeLabel(TForm* F, const wchar_t* Name, int X, int Y, int W, bool Bold = false) {
  auto* L = new TLabel(F);
  L->SetName(Name);
  L->SetParent(F);
  L->SetAutoSize(false);
  L->SetShowAccelChar(false);
  L->SetBounds(X, Y, W, 18);
  if (Bold) L->Font().SetStyle(fsBold);
  return L;
}

// A Result of 0 keeps the dialog open on click, as the three process actions need. Ignore, Retry
// and Cancel end ShowModal with their own results.
TButton* MakeButton(TForm* F, const wchar_t* Name, const wchar_t* Caption, int X, int Y, int W, int Result) {
  auto* B = new TButton(F);
  B->SetName(Name);
  B->SetParent(F);
  B->SetCaption(Caption);
  B->SetBounds(X, Y, W, 26);
  B->ModalResult = Result;
  return B;
}

}  // namespace

// Measures the text with the label's own font in a screen DC. If no DC is available or
// MinimizeTextToWidth fails, the full path is shown unshortened.
void SetPathCaption(TLabel* Label, const std::wstring& Path) {
  std::wstring shown = Path;
  if (const TWindowDC dc(nullptr); dc) {
    const TSelectObject font(dc.get(), Label->Font().Handle());
    std::wstring s;
    if (MinimizeTextToWidth(dc.get(), Path, Label->Width(), s, false)) shown = s;
  }
  Label->SetCaption(shown);
  Label->SetHint(Path);
  Label->SetShowHint(true);
}

namespace {

// Returns null for an empty path or when the shell finds nothing. Otherwise the returned icon
// comes from SHGFI_ICON, so whoever receives it must destroy it.
HICON ExtraLargeIconOf(const std::wstring& Path) {
  SHFILEINFOW fi{};
  if (Path.empty() || !SHGetFileInfoW(Path.c_str(), 0, &fi, sizeof fi, SHGFI_ICON | SHGFI_LARGEICON)) return nullptr;
  return fi.hIcon;
}

}  // namespace

// Fixed pixel layout on a 480×355 client area. Retry is the default button for Enter and Cancel
// answers Esc.
TfrmFileInUseDialog::TfrmFileInUseDialog(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"frmFileInUseDialog");
  SetCaption(L"Locked file");
  SetBorderStyle(bsDialog);
  SetPosition(poMainFormCenter);
  SetClientSize(480, 355);
  DKLanguageController1 = new TDKLanguageController(this);

  lblLocked = MakeLabel(this, L"lblLocked", 12, 12, 456, true);
  lblLocked->SetCaption(L"This file is locked:");
  imgFile = new TImage(this);
  imgFile->SetName(L"imgFile");
  imgFile->SetParent(this);
  imgFile->SetBounds(12, 36, 48, 48);
  imgFile->SetCenter(true);
  lblFileName = MakeLabel(this, L"lblFileName", 70, 40, 398, true);
  lblFilePath = MakeLabel(this, L"lblFilePath", 70, 62, 398);

  lblUsedBy = MakeLabel(this, L"lblUsedBy", 12, 100, 456, true);
  lblUsedBy->SetCaption(L"The file is currently used by:");
  imgApp = new TImage(this);
  imgApp->SetName(L"imgApp");
  imgApp->SetParent(this);
  imgApp->SetBounds(12, 124, 48, 48);
  imgApp->SetCenter(true);
  lblProcessName = MakeLabel(this, L"lblProcessName", 70, 124, 250, true);
  lblPID = MakeLabel(this, L"lblPID", 70, 146, 250);
  lblProcessPath = MakeLabel(this, L"lblProcessPath", 70, 168, 250);
  lblProcessUser = MakeLabel(this, L"lblProcessUser", 70, 190, 250);
  btnBringToFront = MakeButton(this, L"btnBringToFront", L"&Bring to front", 330, 124, 138, 0);
  btnRequestClose = MakeButton(this, L"btnRequestClose", L"&Request close", 330, 156, 138, 0);
  btnTerminate = MakeButton(this, L"btnTerminate", L"&Terminate process", 330, 188, 138, 0);

  chkApplyToAll = new TCheckBox(this);
  chkApplyToAll->SetName(L"chkApplyToAll");
  chkApplyToAll->SetParent(this);
  chkApplyToAll->SetCaption(L"&Apply my choice to following similar questions");
  chkApplyToAll->SetBounds(12, 280, 456, 20);
  btnIgnore = MakeButton(this, L"btnIgnore", L"&Ignore", 148, 316, 100, mrIgnore);
  btnRetry = MakeButton(this, L"btnRetry", L"&Retry", 258, 316, 100, mrRetry);
  btnRetry->SetDefault(true);
  btnCancel = MakeButton(this, L"btnCancel", L"&Cancel", 368, 316, 100, mrCancel);
  btnCancel->SetCancel(true);

  // Acts only on the first locking process and does not recheck afterwards, because bringing a
  // window forward releases nothing.
  btnBringToFront->OnClick = [this](TObject*) {
    if (FLockinProcess && !FLockinProcess->LockingProcesses().empty())
      FLockinProcess->LockingProcesses().front()->BringProcessToFront();
  };
  // WM_CLOSE is posted, not sent, so the program closes in its own time; the recheck delay gives
  // it that time.
  btnRequestClose->OnClick = [this](TObject*) {
    if (FLockingProcessMainHwnd) PostMessageW(FLockingProcessMainHwnd, WM_CLOSE, 0, 0);
    RecheckAfterAction();
  };
  // Returns before confirming when there is no locker, so the warning never appears for nothing to
  // kill.
  btnTerminate->OnClick = [this](TObject*) {
    if (!FLockinProcess || FLockinProcess->LockingProcesses().empty()) return;
    if (!ConfirmTerminate || !ConfirmTerminate()) return;
    FLockinProcess->LockingProcesses().front()->KillProcess();
    RecheckAfterAction();
  };
  OnShow = [this](TObject*) { FormShow(); };
}

bool TfrmFileInUseDialog::ApplytoAll() const { return chkApplyToAll->Checked(); }

// When the main form's font differs from size 9 at 96 DPI, the dialog scales by that ratio. For
// example, size 12 gives ChangeScale(12, 9), which enlarges everything by 4/3.
void TfrmFileInUseDialog::FormShow() {
  if (TCustomForm* M = Application.MainForm()) {
    const int size = M->Font().Size();
    if (size != 9 && size > 0 && Screen.PixelsPerInch() == 96) ChangeScale(size, 9);
  }
  ShowLockerInfo();
  ApplyThemeToControls(this);
  NotifyConfirmDialogShown(this);
}

// Does nothing without a locker, so the previous captions stay. The window flash and beep happen
// on every refill, including after a recheck that finds the file still locked.
void TfrmFileInUseDialog::ShowLockerInfo() {
  if (!FLockinProcess || FLockinProcess->LockingProcesses().empty()) return;
  if (auto* owner = dynamic_cast<TCustomForm*>(Owner()); owner && owner->HandleAllocated())
    FlashWindow(owner->Handle(), FALSE);
  MessageBeep(MB_ICONEXCLAMATION);
  TLockingProcessInfo& p = *FLockinProcess->LockingProcesses().front();
  lblFileName->SetCaption(ExtractFileName(p.FilePath()));
  SetPathCaption(lblFilePath, p.FilePath());
  lblProcessName->SetCaption(p.ProcessName() + L" (" + p.ApplicationType() + L")");
  lblPID->SetCaption(L"PID: " + IntToStr(static_cast<int>(p.ProcessId())));
  SetPathCaption(lblProcessPath, p.ProcessPath());
  lblProcessUser->SetCaption(p.ProcessUser());
  // Both window actions depend on finding a main window; without one they stay disabled.
  FLockingProcessMainHwnd = FindProcessMainWindow(p.ProcessId());
  btnBringToFront->SetEnabled(FLockingProcessMainHwnd != nullptr);
  btnRequestClose->SetEnabled(FLockingProcessMainHwnd != nullptr);
  // The file icon is replaced only when one is found, while the program icon is cleared when none
  // is found, so a stale program icon from a previous holder never remains.
  if (HICON i = ExtraLargeIconOf(p.FilePath())) imgFile->Picture().Icon().SetHandle(i, true);
  HICON a = ExtraLargeIconOf(p.ProcessPath());
  if (a)
    imgApp->Picture().Icon().SetHandle(a, true);
  else
    imgApp->Picture().Icon().SetHandle(nullptr, false);
  imgFile->Invalidate();
  imgApp->Invalidate();
}

// Pumps messages in 20 ms waits until the deadline, then asks again. A still-locked file refreshes
// the display, possibly with a different holder. A free file ends ShowModal with mrOk.
void TfrmFileInUseDialog::RecheckAfterAction() {
  if (!FLockinProcess) return;
  // Give the program a moment to close the file (or to be gone), then look again; the window
  // keeps painting meanwhile.
  const ULONGLONG until = GetTickCount64() + RecheckDelayMs;
  while (GetTickCount64() < until) {
    Application.ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  FLockinProcess->QueryLockers();
  if (FLockinProcess->IsLocked())
    ShowLockerInfo();
  else
    SetModalResult(mrOk);
}

// ---------------------------------------------------------------------------------------------
// TLockingProcess's dialog half
// ---------------------------------------------------------------------------------------------

TLockingProcess::~TLockingProcess() { delete FLockProcForm; }

// The form is created on the first call and reused afterwards. Resetting the modal result first
// lets an earlier answer not end the new ShowModal at once.
int TLockingProcess::ShowDialog() {
  if (!FLockProcForm) {
    // Held (and freed) by this object; it stays above the window that asked.
    FLockProcForm = new TfrmFileInUseDialog(nullptr);
    if (auto* owner = dynamic_cast<TCustomForm*>(FOwnerForm)) FLockProcForm->SetPopupParent(owner);
  }
  FLockProcForm->SetLockingProcess(this);
  FLockProcForm->SetModalResult(mrNone);
  return FLockProcForm->ShowModal();
}

// False when no dialog was ever shown.
bool TLockingProcess::ShowDialogResultApplyToAll() const { return FLockProcForm && FLockProcForm->ApplytoAll(); }
