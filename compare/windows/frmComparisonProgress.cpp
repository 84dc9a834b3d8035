/*
 * Runs the folder comparison on a worker thread while a stay-on-top dialog shows its counts and
 * lets the user pause, cancel or flip the ignore-content setting. The worker hooks the compare's
 * CheckPoint and Progress callbacks to the dialog, and counts reach the main thread only through
 * Synchronize. The manual-reset event FRunning stops the worker at each CheckPoint while it is
 * reset, and FCompareAborted is what CheckPoint then answers. Closing during a run asks for
 * confirmation and is always refused; only ThreadFinished lets the form close.
 */
#include "compare/windows/frmComparisonProgress.h"

#include "compare/folders/DiffFolderItems.h"
#include "foundation/lang/DKLang.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ControlMakers.h"
#include "platform/ui/StdCtrls.h"

// ---- worker ---------------------------------------------------------------------------------------

TTrdCompare::TTrdCompare(TFolderCompare& Compare, TformComparisonProgress& Progress)
    : FCompare(Compare), FProgress(Progress) {
  // The thread object frees itself once Execute returns.
  FreeOnTerminate = true;
}

void TTrdCompare::UpdateForm() {
  Synchronize([this] {
    FProgress.SetItemsTotal(FCompare.NumberItemsToCompare.load());
    FProgress.SetItemsCompared(FCompare.NumberItemsCompared.load());
  });
}

void TTrdCompare::Execute() {
  // The abort and finished flags were cleared before the start: an abort confirmed before this
  // thread got going must hold.
  FCompare.CheckPoint = [this] { return FProgress.CheckPoint(); };
  // The dialog shows twice a second at most: one synchronized call per tenth of a second is
  // plenty, and a walk of many thousand entries is not held up by the main thread.
  FCompare.Progress = [this] {
    const std::uint64_t now = GetTickCount64();
    // Unsigned tick difference: with the last update at 1000 ms, a call at 1050 ms gives 50 and is
    // skipped, and one at 1100 ms goes through.
    if (now - FLastUpdate < 100) return;
    FLastUpdate = now;
    UpdateForm();
  };
  FCompleted = FCompare.CompareFolders();
  // Both callbacks capture this, which FreeOnTerminate frees, so they are cleared before the
  // thread ends.
  FCompare.CheckPoint = nullptr;
  FCompare.Progress = nullptr;
  // One last call outside the 100 ms throttle hands the final counts to the dialog.
  UpdateForm();
}

// ---- dialog ---------------------------------------------------------------------------------------

TformComparisonProgress::TformComparisonProgress(TComponent* AOwner) : TForm(AOwner) {
  // Manual-reset and created signalled, so CheckPoint returns at once until Pause or CloseQuery
  // resets it.
  FRunning = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  SetName(L"formComparisonProgress");
  SetCaption(L"Folder comparison");
  SetBorderStyle(bsToolWindow);
  SetFormStyle(fsStayOnTop);
  SetPosition(poScreenCenter);
  SetClientSize(380, 150);
  lblCompared = NewLabel(this, L"Compared items :", 12, 12, 150);
  lblComparedValue = NewLabel(this, L"0", 170, 12, 200);
  lblTotal = NewLabel(this, L"Number of items :", 12, 34, 150);
  lblTotalValue = NewLabel(this, L"0", 170, 34, 200);
  prgComparison = new TProgressBar(this);
  prgComparison->SetParent(this);
  prgComparison->SetBounds(12, 58, 356, 18);
  prgComparison->SetName(L"prgComparison");
  ToggleIgnoreContent = new TCheckBox(this);
  ToggleIgnoreContent->SetName(L"ToggleIgnoreContent");
  ToggleIgnoreContent->SetParent(this);
  ToggleIgnoreContent->SetBounds(12, 84, 60, 20);
  lblIgnoreContent = NewLabel(this, L"Ignore content", 76, 86, 290);
  ToggleIgnoreContent->OnClick = [this](TObject*) {
    if (FSettingToggle) return;
    FIgnoreContent = ToggleIgnoreContent->Checked();
    UpdateToggleCaption();
    // The new setting takes effect through an abort the user confirms (the frame restarts).
    Close();
  };
  btnPause = new TButton(this);
  btnPause->SetName(L"btnPause");
  btnPause->SetParent(this);
  btnPause->SetBounds(196, 114, 84, 26);
  btnPause->SetCaption(GetLangConstant(L"QZOpsPrgsPause"));
  btnPause->OnClick = [this](TObject*) { FPaused ? Resume() : Pause(); };
  btnCancel = new TButton(this);
  btnCancel->SetName(L"btnCancel");
  btnCancel->SetParent(this);
  btnCancel->SetBounds(286, 114, 84, 26);
  btnCancel->SetCaption(L"Cancel");
  btnCancel->SetCancel(true);
  btnCancel->OnClick = [this](TObject*) { Close(); };
  ConfirmAbort = [] {
    return ShowTaskMessageBox(GetLangConstant(L"QZOpsConfirmAbort"), MB_YESNO | MB_ICONQUESTION) == IDYES;
  };
  UpdateToggleCaption();
}

TformComparisonProgress::~TformComparisonProgress() {
  // Releases a worker still waiting in CheckPoint before the handle goes away.
  SetEvent(FRunning);
  CloseHandle(FRunning);
}

void TformComparisonProgress::SetItemsCompared(std::int64_t Value) {
  FItemsCompared = Value;
  UpdateDisplay(false);
}

void TformComparisonProgress::UpdateDisplay(bool Force) {
  const std::uint64_t now = GetTickCount64();
  // Without Force, a call within 500 ms of the last refresh only stores the value, as at 400 ms.
  if (!Force && now - FItemsComparedLastCheckPoint <= 500) return;
  FItemsComparedLastCheckPoint = now;
  lblTotalValue->SetCaption(std::to_wstring(FItemsTotal));
  lblComparedValue->SetCaption(std::to_wstring(FItemsCompared));
  // The bar counts in thousandths: a total beyond the range of an int still shows.
  prgComparison->SetRange(0, 1000);
  // For example, 3 of 7 items gives 3000 / 7 = 428 thousandths; a zero total keeps the bar empty.
  prgComparison->SetPosition(FItemsTotal > 0 ? static_cast<int>(FItemsCompared * 1000 / FItemsTotal) : 0);
}

void TformComparisonProgress::SetIgnoreContent(bool Value) {
  FIgnoreContent = Value;
  // Keeps OnClick from taking this programmatic change for a user click, which would close the
  // dialog.
  FSettingToggle = true;
  ToggleIgnoreContent->SetChecked(Value);
  FSettingToggle = false;
  UpdateToggleCaption();
}

void TformComparisonProgress::UpdateToggleCaption() {
  ToggleIgnoreContent->SetCaption(GetLangConstant(FIgnoreContent ? L"QZYes" : L"QZNo"));
}

void TformComparisonProgress::SetLabelIgnoreContent(const std::wstring& Value) { lblIgnoreContent->SetCaption(Value); }

bool TformComparisonProgress::CheckPoint() {
  // Blocks while paused or while an abort question is open.
  WaitForSingleObject(FRunning, INFINITE);
  return FCompareAborted.load();
}

void TformComparisonProgress::Pause() {
  FPaused = true;
  ResetEvent(FRunning);
  btnPause->SetCaption(GetLangConstant(L"QZOpsPrgsResume"));
}

void TformComparisonProgress::Resume() {
  FPaused = false;
  SetEvent(FRunning);
  btnPause->SetCaption(GetLangConstant(L"QZOpsPrgsPause"));
}

bool TformComparisonProgress::CloseQuery() {
  if (ThreadFinished) return TForm::CloseQuery();
  // The worker waits at its next safe point while the user answers.
  const bool wasPaused = FPaused;
  // Halts the worker at its next CheckPoint while the question is shown.
  ResetEvent(FRunning);
  if (ConfirmAbort && ConfirmAbort()) FCompareAborted = true;
  // A paused run whose abort was declined stays paused; otherwise the worker resumes, and after a
  // confirmed abort it then reads the flag and stops.
  if (!wasPaused || FCompareAborted) {
    FPaused = false;
    SetEvent(FRunning);
    btnPause->SetCaption(GetLangConstant(L"QZOpsPrgsPause"));
  }
  // Refused even after a confirmed abort: the form closes only once ThreadFinished is set.
  return false;
}

void TformComparisonProgress::DoShow() {
  TForm::DoShow();
  // From zero, the first update after showing is not held back by the 500 ms throttle.
  FItemsComparedLastCheckPoint = 0;
  ApplyThemeToControls(this);
}
