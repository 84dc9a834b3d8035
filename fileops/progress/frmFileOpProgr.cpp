/*
 * The progress window of a file operation, built in code. The worker reads the atomic FCancel and
 * waits in WaitWhilePaused on a manual-reset event: Pause resets it, while Resume, SetCancel and
 * the destructor set it. A timer shows the window once ThreadRunning is set and feeds the taskbar
 * progress button. The module-wide FormCount divides that progress between windows. Every question
 * to the user (a message, a password, a locked file, low disk space, deleting without the recycle
 * bin) brings the window up first. When the thread ends, CurrentThreadEnded hides the window,
 * releases its count, may raise a desktop alert and closes it. Instances come from Create, whose
 * deleter frees them on the main thread.
 */
#include "fileops/progress/frmFileOpProgr.h"

#include <shobjidl.h>

#include <algorithm>

#include "fileops/engine/uThreadWithDesktopAlert.h"
#include "fileops/progress/frmFileInUseDialog.h"
#include "fileops/progress/uLockingProcess.h"
#include "foundation/lang/DKLang.h"
#include "foundation/lang/DKL_LanguageCodes.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/DKLangController.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "foundation/ui/frmConfirmationdlg.h"
#include "foundation/ui/frmGetPassWord.h"
#include "foundation/ui/uNotificationPopup.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

// Declared ahead because the static initializer before its definition calls it.
void InstallFileOpDesktopAlert();

namespace {

// Shared by all progress windows. The constructor increments it, Timer1Timer sets it to 1 when it
// finds 0, and CurrentThreadEnded and the destructor decrement it only for a window whose FCounted
// is set.
std::atomic<int> FormCount{0};

// Starts 230 wide; GroupBox1Resize later stretches each label to its column.
TLabel* ColumnLabel(TForm* F, TWinControl* Parent, const wchar_t* Name, int Top) {
  auto* L = new TLabel(F);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetAutoSize(false);
  L->SetShowAccelChar(false);
  L->SetBounds(4, Top, 230, 18);
  return L;
}

// Anchored to the top right so the buttons stay at the panel's right edge when the window resizes.
TButton* BarButton(TForm* F, TWinControl* Parent, const wchar_t* Name, const wchar_t* Caption) {
  auto* B = new TButton(F);
  B->SetName(Name);
  B->SetParent(Parent);
  B->SetCaption(Caption);
  B->SetAnchors(akTop | akRight);
  return B;
}

}  // namespace

// Replaceable. btnCancelClick treats an empty function as No, so the run is cancelled only on Yes.
std::function<bool(TfrmFileOpProgr&)> TfrmFileOpProgr::ConfirmAbort = [](TfrmFileOpProgr&) {
  return ShowTaskMessageBox(GetLangConstant(L"QZOpsConfirmAbort"), MB_YESNO | MB_ICONQUESTION) == IDYES;
};

int TfrmFileOpProgr::ProgressFormCount() { return FormCount.load(); }

// The custom deleter keeps destruction on the main thread: a worker dropping the last reference
// queues the delete instead of running it.
std::shared_ptr<TfrmFileOpProgr> TfrmFileOpProgr::Create() {
  return std::shared_ptr<TfrmFileOpProgr>(new TfrmFileOpProgr(nullptr), [](TfrmFileOpProgr* F) {
    // A window belongs to the main thread; the worker may hold the last reference.
    if (TThread::IsMainThread())
      delete F;
    else
      TThread::ForceQueue(nullptr, [F] { delete F; });
  });
}

// The run event is manual-reset and starts signaled, so a worker runs freely until Pause resets
// it.
TfrmFileOpProgr::TfrmFileOpProgr(TComponent* AOwner)
    : TForm(AOwner), FRunEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {
  SetName(L"frmFileOpProgr");
  SetCaption(L"Operation");
  SetBorderStyle(bsSingle);
  SetBorderIcons(biSystemMenu | biMinimize);
  SetPosition(poScreenCenter);
  SetKeyPreview(true);
  if (!GUIFontName.empty()) Font().SetName(GUIFontName);
  if (GUIFontSize > 0) Font().SetSize(GUIFontSize);
  SetClientSize(506, 280);
  DKLanguageController1 = new TDKLanguageController(this);
  DKLanguageController1->SectionName = L"frmFileOpProgr";
  DKLanguageController1->IgnoreList.Add(L"lbl*");
  DKLanguageController1->OnLanguageChanged = [this](TObject*) { DKLCLanguageChanged(); };

  pnlbtn = new TPanel(this);
  pnlbtn->SetName(L"pnlbtn");
  pnlbtn->SetParent(this);
  pnlbtn->SetAlign(alBottom);
  pnlbtn->SetHeight(40);
  pnlbtn->SetBevelOuter(bvNone);
  pnlbtn->SetShowCaption(false);
  btnCancel = BarButton(this, pnlbtn, L"btnCancel", L"&Cancel");
  BtnPause = BarButton(this, pnlbtn, L"BtnPause", L"&Pause");
  btnResume = BarButton(this, pnlbtn, L"btnResume", L"&Resume");
  btnResume->SetVisible(false);
  // Pause and Resume share one slot with only one visible at a time, 110 pixels left of Cancel.
  const int w = pnlbtn->ClientWidth();
  btnCancel->SetBounds(w - 105, 7, 100, 26);
  BtnPause->SetBounds(w - 215, 7, 100, 26);
  btnResume->SetBounds(w - 215, 7, 100, 26);
  btnCancel->OnClick = [this](TObject*) { btnCancelClick(); };
  BtnPause->OnClick = [this](TObject*) { BtnPauseClick(); };
  btnResume->OnClick = [this](TObject*) { btnResumeClick(); };

  pnlBackGrnd = new TPanel(this);
  pnlBackGrnd->SetName(L"pnlBackGrnd");
  pnlBackGrnd->SetParent(this);
  pnlBackGrnd->SetAlign(alClient);
  pnlBackGrnd->SetBevelOuter(bvNone);
  pnlBackGrnd->SetShowCaption(false);
  pnlBackGrnd->Padding = RECT{10, 10, 10, 10};
  pnlProgress = new TPanel(this);
  pnlProgress->SetName(L"pnlProgress");
  pnlProgress->SetParent(pnlBackGrnd);
  pnlProgress->SetAlign(alClient);
  pnlProgress->SetBevelOuter(bvNone);
  pnlProgress->SetShowCaption(false);

  // Top to bottom: the status group, the file bar, From, To, the whole-run bar.
  GgGenerale = new TProgressBar(this);
  GgGenerale->SetName(L"GgGenerale");
  GgGenerale->SetParent(pnlProgress);
  GgGenerale->SetAlign(alBottom);
  GgGenerale->SetHeight(20);
  lblFichierEnCree = new TLabel(this);
  lblFichierEnCree->SetName(L"lblFichierEnCree");
  lblFichierEnCree->SetParent(pnlProgress);
  lblFichierEnCree->SetAutoSize(false);
  lblFichierEnCree->SetShowAccelChar(false);
  lblFichierEnCree->SetAlign(alBottom);
  lblFichierEnCree->SetHeight(22);
  lblFichierEnCree->Font().SetStyle(fsBold);
  lblFichierEnCours = new TLabel(this);
  lblFichierEnCours->SetName(L"lblFichierEnCours");
  lblFichierEnCours->SetParent(pnlProgress);
  lblFichierEnCours->SetAutoSize(false);
  lblFichierEnCours->SetShowAccelChar(false);
  lblFichierEnCours->SetAlign(alBottom);
  lblFichierEnCours->SetHeight(22);
  lblFichierEnCours->Font().SetStyle(fsBold);
  GgParFichier = new TProgressBar(this);
  GgParFichier->SetName(L"GgParFichier");
  GgParFichier->SetParent(pnlProgress);
  GgParFichier->SetAlign(alBottom);
  GgParFichier->SetHeight(20);

  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetName(L"GroupBox1");
  GroupBox1->SetParent(pnlProgress);
  GroupBox1->SetCaption(L"Status");
  GroupBox1->SetAlign(alClient);
  pnlInfoLeft = new TPanel(this);
  pnlInfoLeft->SetName(L"pnlInfoLeft");
  pnlInfoLeft->SetParent(GroupBox1);
  pnlInfoLeft->SetAlign(alLeft);
  pnlInfoLeft->SetBevelOuter(bvNone);
  pnlInfoLeft->SetShowCaption(false);
  pnlInfoRight = new TPanel(this);
  pnlInfoRight->SetName(L"pnlInfoRight");
  pnlInfoRight->SetParent(GroupBox1);
  pnlInfoRight->SetAlign(alClient);
  pnlInfoRight->SetBevelOuter(bvNone);
  pnlInfoRight->SetShowCaption(false);
  lblNbFichiersTotal = ColumnLabel(this, pnlInfoLeft, L"lblNbFichiersTotal", 4);
  lblNbFichierExecutes = ColumnLabel(this, pnlInfoLeft, L"lblNbFichierExecutes", 24);
  lblVitesseMoyenne = ColumnLabel(this, pnlInfoLeft, L"lblVitesseMoyenne", 44);
  lblTempsRestant = ColumnLabel(this, pnlInfoLeft, L"lblTempsRestant", 64);
  lblVolumeTotal = ColumnLabel(this, pnlInfoRight, L"lblVolumeTotal", 4);
  lblVolumeExecute = ColumnLabel(this, pnlInfoRight, L"lblVolumeExecute", 24);
  lblCurrentFileSize = ColumnLabel(this, pnlInfoRight, L"lblCurrentFileSize", 44);
  // Either resize reflows the halves and label widths; calling it once here sizes them before the
  // first show.
  GroupBox1->OnResize = [this](TObject*) { GroupBox1Resize(); };
  pnlInfoRight->OnResize = [this](TObject*) { GroupBox1Resize(); };
  GroupBox1Resize();

  Timer1 = new TTimer(this);
  Timer1->SetInterval(1000);
  Timer1->OnTimer = [this](TObject*) { Timer1Timer(); };
  Timer1->Restart();

  OnShow = [this](TObject*) { FormShow(); };
  // Any close request while visible, including Esc through OnKeyDown, goes through the cancel
  // confirmation and is refused. An answered cancel ends the run, and CurrentThreadEnded later
  // hides and closes the window.
  OnCloseQuery = [this](TObject*, bool& CanClose) {
    // While the run is on screen, closing means cancelling, and that is asked first.
    if (Visible()) {
      btnCancelClick();
      CanClose = false;
    }
  };
  // Any close that does go through marks the run as cancelled.
  OnClose = [this](TObject*, TCloseAction&) { FCancel = true; };
  OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
      Key = 0;
      Close();
    }
  };

  if (HICON i = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1))) Icon().SetHandle(i, false);
  ++FormCount;
  FTaskbarState = tbsNormal;
}

// The event is set before its handle is released, so any wait on it ends signaled.
TfrmFileOpProgr::~TfrmFileOpProgr() {
  if (FCounted) --FormCount;
  FTaskbar.reset();
  SetEvent(FRunEvent.get());
  FRunEvent.reset();
}

// Applied each time the window is shown, since showing may give it an owner again.
bool TfrmFileOpProgr::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_SHOWWINDOW && W) {
    // Its own taskbar button, owned by nobody: the main window may be minimised or busy.
    SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, 0);
    SetWindowLongW(Handle(), GWL_EXSTYLE, GetWindowLongW(Handle(), GWL_EXSTYLE) | WS_EX_APPWINDOW);
  }
  return TForm::WndProc(Msg, W, L, Result);
}

// The left column takes half the group box. Labels never go below 40 pixels wide.
void TfrmFileOpProgr::GroupBox1Resize() {
  pnlInfoLeft->SetWidth(GroupBox1->ClientWidth() / 2);
  // The labels take the whole width of their column.
  for (TWinControl* col : {static_cast<TWinControl*>(pnlInfoLeft), static_cast<TWinControl*>(pnlInfoRight)})
    for (int i = 0; i < col->ControlCount(); ++i) col->Controls(i)->SetWidth(std::max(40, col->ClientWidth() - 6));
}

// Shrinks the window so the status group ends 4 pixels below its lowest visible label. For
// example, a last label at Top 64 with height 18 gives bottom 82. With Height 320 and a left
// column 150 high, extra is 170 and the new height is 82 + 4 + 170 = 256.
void TfrmFileOpProgr::FormShow() {
  int bottom = 0;
  for (TWinControl* col : {static_cast<TWinControl*>(pnlInfoLeft), static_cast<TWinControl*>(pnlInfoRight)})
    for (int i = 0; i < col->ControlCount(); ++i)
      if (col->Controls(i)->Visible()) bottom = std::max(bottom, col->Controls(i)->Top() + col->Controls(i)->Height());
  // The status group just holds its labels; the rest of the window keeps its heights.
  const int extra = Height() - pnlInfoLeft->ClientHeight();
  SetHeight(bottom + 4 + extra);
  ApplyThemeToControls(this);
}

// FCancel is set before the event, so a worker woken here sees the cancellation.
void TfrmFileOpProgr::SetCancel() {
  FCancel = true;
  // A cancelled run must not wait for a Resume.
  SetEvent(FRunEvent.get());
}

// Returns once the event is signaled or FCancel is set. The 200 ms timeout lets a cancel that only
// sets FCancel, as OnClose does, end the wait.
void TfrmFileOpProgr::WaitWhilePaused() {
  while (!FCancel.load() && WaitForSingleObject(FRunEvent.get(), 200) == WAIT_TIMEOUT) {
  }
}

bool TfrmFileOpProgr::IsFileLocked(const std::wstring& Path) {
  TLockingProcess lp(Path, nullptr);
  return lp.IsLocked();
}

// A null thread is ignored. Otherwise the end callback replaces any earlier one and captures this
// window.
void TfrmFileOpProgr::SetCurrentThread(TThreadWithDesktopAlert* Thread) {
  if (Thread) Thread->FOnThreadEnds = [this](TThreadWithDesktopAlert* Sender) { CurrentThreadEnded(Sender); };
}

void TfrmFileOpProgr::BtnPauseClick() {
  FPaused = true;
  ResetEvent(FRunEvent.get());
  BtnPause->SetVisible(false);
  btnResume->SetVisible(true);
  SetTaskbarState(tbsPaused);
}

void TfrmFileOpProgr::btnResumeClick() {
  FPaused = false;
  SetEvent(FRunEvent.get());
  btnResume->SetVisible(false);
  BtnPause->SetVisible(true);
  SetTaskbarState(tbsNormal);
}

// Pauses the worker while the question is open, then resumes in every case, so a cancelled worker
// can reach its FCancel check. An earlier user pause is lifted too. A second click after
// cancelling does nothing.
void TfrmFileOpProgr::btnCancelClick() {
  if (FCancel.load()) return;
  if (!FPaused) BtnPauseClick();
  if (TCustomForm* m = Application.MainForm(); m && m->HandleAllocated()) FlashWindow(m->Handle(), TRUE);
  if (ConfirmAbort && ConfirmAbort(*this)) FCancel = true;
  btnResumeClick();
}

// Does nothing until a thread runs. The first tick shows the window and switches to 500 ms ticks.
// The taskbar value is the whole-run bar split between counted windows, for example position 60
// with FormCount 2 gives 30.
void TfrmFileOpProgr::Timer1Timer() {
  if (!ThreadRunning) return;
  if (!Visible()) {
    Show();
    Timer1->SetInterval(500);
  }
  if (FormCount.load() == 0) {
    FormCount = 1;
    FCounted = true;
    SetTaskbarState(tbsNormal);
  }
  FTaskbarValue = GgGenerale->Position() / std::max(1, FormCount.load());
  ApplyTaskbar();
}

void TfrmFileOpProgr::SetTaskbarState(TFileOpTaskbarState State) {
  FTaskbarState = State;
  ApplyTaskbar();
}

// Needs a visible window handle. FTaskbarTried limits creation to one attempt, so a missing or
// failing taskbar object is not retried. Flags is indexed by the state, so its order must follow
// TFileOpTaskbarState. The value is out of 100.
void TfrmFileOpProgr::ApplyTaskbar() {
  if (!HandleAllocated() || !Visible()) return;
  if (!FTaskbarTried) {
    FTaskbarTried = true;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                   reinterpret_cast<void**>(&FTaskbar))) &&
        FAILED(FTaskbar->HrInit()))
      FTaskbar.reset();
  }
  if (!FTaskbar) return;
  static const TBPFLAG Flags[] = {TBPF_NOPROGRESS, TBPF_INDETERMINATE, TBPF_NORMAL, TBPF_ERROR, TBPF_PAUSED};
  FTaskbar->SetProgressState(Handle(), Flags[FTaskbarState]);
  if (FTaskbarState != tbsNone && FTaskbarState != tbsIndeterminate)
    FTaskbar->SetProgressValue(Handle(), static_cast<ULONGLONG>(FTaskbarValue), 100);
}

// A negative bar value from ComputeProgressView leaves that bar unchanged. The Labels, Volumes and
// Speed flags decide which groups of captions are refreshed on this call.
void TfrmFileOpProgr::UpdateProgressDisplay(const TFileOpProgressInfo& Info) {
  const TProgressView v = ComputeProgressView(Info, GetTickCount64(), FViewState);
  if (v.GgGenerale >= 0) GgGenerale->SetPosition(v.GgGenerale);
  if (v.GgParFichier >= 0) GgParFichier->SetPosition(v.GgParFichier);
  GgGenerale->SetHint(Caption());
  if (!v.Labels) return;
  lblNbFichiersTotal->SetCaption(v.ItemsToDo);
  lblNbFichierExecutes->SetCaption(v.ItemsDone);
  SetPathCaption(lblFichierEnCours, v.From);
  SetPathCaption(lblFichierEnCree, v.To);
  if (v.Volumes) {
    SetCaption(v.Caption);
    lblVolumeTotal->SetCaption(v.VolToDo);
    lblVolumeExecute->SetCaption(v.VolDone);
    lblCurrentFileSize->SetCaption(v.CurSize);
  }
  if (v.Speed) {
    lblVitesseMoyenne->SetCaption(v.AvgSpeed);
    // An empty remaining time keeps the last estimate on screen.
    if (!v.RemainTime.empty()) lblTempsRestant->SetCaption(v.RemainTime);
  }
}

// An error question turns the taskbar button to the error state until the answer, then back to
// normal.
TFileOpAnswer TfrmFileOpProgr::DisplayMessage(TBtnTypes Buttons, TDlgType MsgType, const std::wstring& Text,
                                              const std::wstring& FileToRename, const std::wstring& Log) {
  // A question shows where the run stands: the window comes up first.
  if (!Visible()) Timer1Timer();
  if (MsgType == dtError) SetTaskbarState(tbsError);
  auto* dlg = new TfrmConfirmDialog(this);
  dlg->MemLog->SetText(Log);
  FileToRenameIfAny = FileToRename;
  dlg->Design(Buttons, MsgType, std::wstring(), Text);
  TFileOpAnswer a;
  a.Result = static_cast<TDlgMessModalResult>(dlg->ShowModal());
  // The chosen name goes back with this answer, read before any other question can run.
  if (a.Result == dmmrRename) a.RenamePath = FileToRenameIfAny;
  SetTaskbarState(tbsNormal);
  return a;
}

// Password is filled from the edit box whatever the result, also on Cancel.
TDlgMessModalResult TfrmFileOpProgr::AskForPassword(const std::wstring& Filename, std::wstring& Password) {
  if (!Visible()) Show();
  auto dlg = std::make_unique<TformGetPassword>(this);
  dlg->ArcPathName = Filename;
  const int r = dlg->ShowModal();
  Password = dlg->edTypePwd->Text();
  return r == mrOk ? dmmrOK : dmmrCancel;
}

// An unlocked file answers OK without any dialog. Ignore becomes IgnoreAll when the check box was
// ticked, and any result not listed maps to dmmrNone.
TDlgMessModalResult TfrmFileOpProgr::ShowLockedFileDialog(const std::wstring& Path) {
  TLockingProcess lp(Path, this);
  if (!lp.IsLocked()) return dmmrOK;
  if (!Visible()) Timer1Timer();
  switch (lp.ShowDialog()) {
    case mrOk: return dmmrOK;
    case mrCancel: return dmmrCancel;
    case mrRetry: return dmmrRetry;
    case mrIgnore: return lp.ShowDialogResultApplyToAll() ? dmmrIgnoreAll : dmmrIgnore;
    default: return dmmrNone;
  }
}

bool TfrmFileOpProgr::ConfirmNukeOnDelete(const std::wstring& Volume) {
  if (!Visible()) Timer1Timer();
  return ShowTaskMessageBox(GetLangConstantFmt(L"QZOpsTrdNukeOnDelete", {Volume}), MB_OKCANCEL | MB_ICONQUESTION) ==
         IDOK;
}

// Each command link is "title\nhint" with a literal backslash-n, and links are separated by real
// newlines. Buttons are numbered from 100, so only the second link, Continue, returns 101 and
// gives true.
bool TfrmFileOpProgr::ContinueDespiteLowDiskSpace() {
  if (!Visible()) Timer1Timer();
  TTaskDialog d;
  d.MainInstruction = GetLangConstant(L"QZOpsTrdErrDiskFullTitle");
  d.Content = GetLangConstant(L"QZOpsTrdErrDiskFullHint");
  d.CustomButtons = GetLangConstant(L"QZOpsTrdErrDiskFullCancelTitle") + L"\\n" +
                    GetLangConstant(L"QZOpsTrdErrDiskFullCancelHint") + L"\n" +
                    GetLangConstant(L"QZOpsTrdErrDiskFullContinueTitle") + L"\\n" +
                    GetLangConstant(L"QZOpsTrdErrDiskFullContinueHint");
  const int r = d.Execute(0, 100, TaskFlag(tfUseCommandLinks), tiWarning, tiInformation, 0, 0,
                          HandleAllocated() ? Handle() : nullptr);
  return r == 101;
}

void* TfrmFileOpProgr::WindowHandle() const { return FHandle; }

// Hides the window first. The action, if any, then runs after the main window has received
// WM_ACTIVATE.
void TfrmFileOpProgr::ExecuteTerminatingAction() {
  Hide();
  if (!LastActionToExecute) return;
  if (TCustomForm* m = Application.MainForm(); m && m->HandleAllocated()) {
    // The main window takes the activation before the action runs in it.
    SendMessageW(m->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  }
  LastActionToExecute();
}

// Releases this window's taskbar share, and clears the taskbar progress when no counted window
// remains. It builds the end-of-run alert from the cancel state and settings, and raises it only
// when BuildEndOfRunAlert accepts.
void TfrmFileOpProgr::CurrentThreadEnded(TThreadWithDesktopAlert* Sender) {
  Hide();
  Timer1->SetEnabled(false);
  ThreadRunning = false;
  if (FCounted) {
    FCounted = false;
    if (--FormCount <= 0) {
      FormCount = 0;
      SetTaskbarState(tbsNone);
    }
  }
  TDesktopAlertRequest r;
  if (Sender &&
      BuildEndOfRunAlert(*Sender, FCancel.load(), ShowDesktopAlert, bAskedForElevation, Application.Title(), r))
    TThreadWithDesktopAlert::ShowDesktopAlert(r);
  Close();
}

// Uses only the language part: "ar-SA" is looked up as "ar", and a code without a hyphen is used
// whole. A reading layout of '1' means right-to-left; a failed lookup counts as left-to-right.
bool IsRightToLeftLocale(const std::wstring& Culture) {
  if (Culture.empty()) return false;
  const std::wstring lang = Culture.substr(0, Culture.find(L'-'));
  wchar_t buf[8] = {};
  return GetLocaleInfoEx(lang.c_str(), LOCALE_IREADINGLAYOUT, buf, 8) > 0 && buf[0] == L'1';
}

// Only writes the style and repaints when the right-to-left bit actually changes.
void TfrmFileOpProgr::DKLCLanguageChanged() {
  const bool rtl = IsRightToLeftLocale(GetLangCultureCode(GetCurrentLangID()));
  const LONG ex = GetWindowLongW(Handle(), GWL_EXSTYLE);
  const LONG want = rtl ? (ex | WS_EX_LAYOUTRTL) : (ex & ~WS_EX_LAYOUTRTL);
  if (want != ex) {
    SetWindowLongW(Handle(), GWL_EXSTYLE, want);
    InvalidateRect(Handle(), nullptr, TRUE);
  }
}

// Wired when the program starts, as soon as this unit is part of it.
[[maybe_unused]] static const bool DesktopAlertInstalled = (InstallFileOpDesktopAlert(), true);

// The popup adds the title itself, so a matching prefix is stripped: with title "App", the header
// "App - Done" becomes "Done". Any icon other than IDI_HAND counts as success.
void InstallFileOpDesktopAlert() {
  TThreadWithDesktopAlert::SetDesktopAlertProc([](const TDesktopAlertRequest& R) {
    // The popup builds "<title> - <end text>" itself from the end text.
    const std::wstring prefix = Application.Title() + L" - ";
    const std::wstring endText = StartsStr(prefix, R.Header) ? R.Header.substr(prefix.size()) : R.Header;
    const bool success = R.Icon != static_cast<int>(reinterpret_cast<uintptr_t>(IDI_HAND));
    ShowOperationEndAlert(endText, success);
  });
}
