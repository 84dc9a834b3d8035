// The progress window and the questions as the user meets them, under Wine with Xvfb: the view
// arithmetic (speed, remaining time, the once-a-second labels), a real copy that shows the window
// and is paused, resumed and cancelled with real clicks, each question of the copy engine in the
// shared confirmation dialog with its buttons and text, "to all" answers and a rename that
// travels back with its own answer, the locked-file dialog naming a program of ours that holds
// the file, and the end-of-run desktop notification.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "fileops/SevenZipRunTree.h"
#include "fileops/TestArchives.h"
#include "foundation/ShotsFolder.h"
#include "fileops/engine/trdFileOperations.h"
#include "fileops/engine/uThreadWithDesktopAlert.h"
#include "fileops/progress/frmFileInUseDialog.h"
#include "fileops/progress/frmFileOpProgr.h"
#include "fileops/progress/uFileOpProgressView.h"
#include "fileops/progress/uLockingProcess.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/frmConfirmationdlg.h"
#include "foundation/ui/frmGetPassWord.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "foundation/ui/uNotificationPopupForm.h"
#include "foundation/ui/uNotificationPopup.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"

namespace {

using qztest::ReadAll;
using qztest::TempDir;
using qztest::WriteAll;

std::wstring Lang(const wchar_t* Name) { return GetLangConstant(Name); }
std::wstring LangFmt(const wchar_t* Name, const std::wstring& A) { return GetLangConstantFmt(Name, {A}); }

// The size units come from the language, as at the program's start.
const bool UnitsLoaded = (UpdateFileFolderTexts(), true);

// Pictures for a look, only when the pictures folder is set (QZ_FOUNDATION_SHOTS).
void Shot(HWND Window, const std::wstring& Name) {
  const std::wstring folder = FoundationShotsFolder();
  if (!folder.empty()) qzui_test::SaveScreenshot(Window, folder + L"\\fileops_" + Name);
}

// ---------------------------------------------------------------------------------------------
// The view arithmetic
// ---------------------------------------------------------------------------------------------

TEST(ProgressView, SpeedAndRemainingTime) {
  struct Case {
    std::int64_t Ms, Bytes, Kbs;
  } speeds[] = {
      {0, 1000, 0},          {-5, 1000, 0},   {1000, 1024, 1},
      {2000, 2048000, 1000}, {1000, 1023, 0}, {1, INT64_MAX / 10, 0},  // the product overflows: 0, not a wrapped number
  };
  for (const Case& c : speeds) EXPECT_EQ(CalcTransfertDebit(c.Ms, c.Bytes), c.Kbs) << c.Ms << " " << c.Bytes;
  EXPECT_EQ(ProgressTimeText(0), L"00:00:00");
  EXPECT_EQ(ProgressTimeText(3723000), L"01:02:03");
  EXPECT_EQ(ProgressTimeText(27LL * 3600 * 1000 + 5000), L"27:00:05");  // no wrap after a day
  EXPECT_EQ(ProgressSizeText(1572864), L"1.5 MB (1,572,864 " + Lang(L"QZUnitByte") + L")");
}

TEST(ProgressView, LabelsTable) {
  TFileOpProgressInfo copy;
  copy.Kind = okCopy;
  copy.sOperation = L"Copy";
  copy.NbTotFiles = 10;
  copy.NbDoneFiles = 4;
  copy.VolTotal = 4096000;
  copy.VolDone = 2048000;
  copy.VolCurFile = 100;
  copy.CurrentFileSize = 200;
  copy.CurrentFileProgress = 50;
  copy.FichierSrcEnCours = L"C:\\a\\x.bin";
  copy.FichierDstEnCours = L"D:\\b\\x.bin";
  copy.TickDebut = 10000;

  // First push, 2 s after the start: 1,000 KB/s, 2,048,000 bytes left -> 2,048 ms.
  TProgressViewState st;
  TProgressView v = ComputeProgressView(copy, 12000, st);
  EXPECT_EQ(v.GgGenerale, 50);
  EXPECT_EQ(v.GgParFichier, 25);
  ASSERT_TRUE(v.Labels);
  EXPECT_EQ(v.Caption, L"Copy 50%");
  EXPECT_EQ(v.ItemsToDo, LangFmt(L"QZOpsTrdDlgItemsToDo", L"10"));
  EXPECT_EQ(v.From, LangFmt(L"QZOpsTrdDlgFrom", L"C:\\a\\x.bin"));
  EXPECT_EQ(v.To, LangFmt(L"QZOpsTrdDlgTo", L"D:\\b\\x.bin"));
  EXPECT_EQ(v.VolToDo, LangFmt(L"QZOpsTrdDlgVolToDo", ProgressSizeText(4096000)));
  EXPECT_EQ(v.AvgSpeed, LangFmt(L"QZOpsTrdDlgAvgSpeed", L"1,000"));
  EXPECT_EQ(v.RemainTime, LangFmt(L"QZOpsTrdDlgRemainTime", L"00:00:02"));

  // Within a second: only the bars move; a forced refresh redraws the labels but takes no new
  // speed sample (less than a second since the last one).
  copy.VolDone = 3072000;
  v = ComputeProgressView(copy, 12500, st);
  EXPECT_EQ(v.GgGenerale, 75);
  EXPECT_FALSE(v.Labels);
  copy.ForceFullRefresh = true;
  v = ComputeProgressView(copy, 12600, st);
  EXPECT_TRUE(v.Labels);
  EXPECT_FALSE(v.Speed);
  // A second after the sample: the speed since the sample alone (1,024,000 bytes in 1.7 s).
  copy.ForceFullRefresh = false;
  v = ComputeProgressView(copy, 13500, st);
  EXPECT_FALSE(v.Labels);  // the labels were drawn 900 ms ago
  v = ComputeProgressView(copy, 13700, st);
  ASSERT_TRUE(v.Speed);
  EXPECT_EQ(v.AvgSpeed, LangFmt(L"QZOpsTrdDlgAvgSpeed", L"588"));

  // Nothing copied yet: the gathering caption, speed 0 and an unknown time.
  TFileOpProgressInfo gather = copy;
  gather.VolDone = 0;
  TProgressViewState st2;
  v = ComputeProgressView(gather, 12000, st2);
  EXPECT_EQ(v.Caption, Lang(L"QZOpsTrdDlgGather"));
  EXPECT_EQ(v.AvgSpeed, LangFmt(L"QZOpsTrdDlgAvgSpeed", L"0"));
  EXPECT_EQ(v.RemainTime, LangFmt(L"QZOpsTrdDlgRemainTime", L"?"));
  EXPECT_EQ(v.VolDone, LangFmt(L"QZOpsTrdDlgVolDone", L"0"));

  // Runs that count items show "--" in the five volume and speed labels.
  for (TOperationKind k : {okRecycle, okKill, okCreateShortcut}) {
    TFileOpProgressInfo items = copy;
    items.Kind = k;
    items.VolTotal = 8;
    items.VolDone = 2;
    TProgressViewState s3;
    v = ComputeProgressView(items, 12000, s3);
    EXPECT_EQ(v.Caption, L"Copy 25%");
    for (const std::wstring& t : {v.VolToDo, v.VolDone, v.CurSize, v.AvgSpeed, v.RemainTime})
      EXPECT_NE(t.find(L"--"), std::wstring::npos) << k << ": " << t;
  }
}

// ---------------------------------------------------------------------------------------------
// A real copy in the real window
// ---------------------------------------------------------------------------------------------

// The engine whose reads wait for a permit from the test, so the run lasts as long as the test
// wants without any timing.
class TGatedOperations : public TtrdFileOperations {
 public:
  TGatedOperations(std::shared_ptr<IFileOpProgress> P, HANDLE Permits, std::atomic<int>* Reads)
      : TtrdFileOperations(std::move(P)), FPermits(Permits), FReads(Reads) {}

 protected:
  bool ReadChunk(HANDLE File, void* Buffer, DWORD Size, DWORD& Read) override {
    WaitForSingleObject(FPermits, 120000);
    ++*FReads;
    return TtrdFileOperations::ReadChunk(File, Buffer, Size, Read);
  }

 private:
  HANDLE FPermits;
  std::atomic<int>* FReads;
};

struct TAlertRecorder {
  std::vector<TDesktopAlertRequest> Alerts;
  TAlertRecorder() {
    TThreadWithDesktopAlert::SetDesktopAlertProc([this](const TDesktopAlertRequest& R) { Alerts.push_back(R); });
  }
  ~TAlertRecorder() { TThreadWithDesktopAlert::SetDesktopAlertProc(nullptr); }
};

// Starts T and waits until it has gone, running the window's calls meanwhile.
void RunToEnd(TtrdFileOperations* T) {
  auto done = T->DoneSignal();
  T->Start();
  ASSERT_TRUE(done->WaitFor(120000)) << "the run did not end";
  qzui_test::Pump();
}

TEST(ProgressForm, InteractiveCopyShowsPausesResumesAndCancels) {
  TempDir tmp;
  const std::wstring src = tmp / L"big.bin", dst = tmp / L"out";
  CreateDirectoryW(dst.c_str(), nullptr);
  WriteAll(src, std::string(160 * 128 * 1024, 'q'));  // 160 reads of the engine's buffer

  InstallFileOpDesktopAlert();
  HANDLE permits = CreateSemaphoreW(nullptr, 0, 100000, nullptr);
  std::atomic<int> reads{0};
  std::shared_ptr<TfrmFileOpProgr> form = TfrmFileOpProgr::Create();
  TfrmFileOpProgr* F = form.get();
  int aborts = 0;
  bool answer = false;
  const auto defaultAbort = TfrmFileOpProgr::ConfirmAbort;
  TfrmFileOpProgr::ConfirmAbort = [&](TfrmFileOpProgr& Form) {
    ++aborts;
    EXPECT_TRUE(Form.bPaused()) << "the run waits while the question is open";
    return answer;
  };
  auto* T = new TGatedOperations(form, permits, &reads);
  form.reset();
  T->OperationKind = okCopy;
  T->ListPaths = {src};
  T->DestPath = dst;
  auto done = T->DoneSignal();
  T->Start();

  // About a second after the start the window comes up by itself.
  int released = 4;
  ReleaseSemaphore(permits, 4, nullptr);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return F->Visible(); }, 20000)) << "the window never showed";
  // Speed and remaining time come with the samples (a second apart); at most 80 of the 160
  // reads go here, never more than two ahead of the worker.
  ASSERT_TRUE(qzui_test::PumpUntil(
      [&] {
        if (released < 80 && released - reads < 2) {
          ++released;
          ReleaseSemaphore(permits, 1, nullptr);
        }
        return F->lblTempsRestant->Caption().find(L':') != F->lblTempsRestant->Caption().rfind(L':');
      },
      20000))
      << "no remaining time: " << F->lblTempsRestant->Caption();
  EXPECT_NE(F->lblVitesseMoyenne->Caption(), LangFmt(L"QZOpsTrdDlgAvgSpeed", L"0"));
  EXPECT_NE(F->lblVolumeTotal->Caption().find(L"20 MB"), std::wstring::npos) << F->lblVolumeTotal->Caption();
  EXPECT_NE(F->Caption().find(L"%"), std::wstring::npos);
  Shot(F->Handle(), L"progress_running.png");

  // Pause: the worker stops at its next cancel test, whatever permits it gets.
  ASSERT_TRUE(qzui_test::ShowAndWait(*F));
  qzui_test::Click(F->BtnPause);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return F->bPaused() && F->btnResume->Visible(); }));
  EXPECT_EQ(F->TaskbarState(), tbsPaused);
  // The read it may be waiting in ends; then it stops.
  const int beforeLast = reads;
  ReleaseSemaphore(permits, 1, nullptr);
  qzui_test::PumpUntil([&] { return reads > beforeLast; }, 3000);
  const int atPause = reads;
  ReleaseSemaphore(permits, 10, nullptr);
  qzui_test::PumpFor(500);
  EXPECT_EQ(reads.load(), atPause) << "the worker went on while paused";
  Shot(F->Handle(), L"progress_paused.png");

  // Resume: it takes the permits.
  qzui_test::Click(F->btnResume);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return reads > atPause + 5; })) << "no progress after Resume";
  EXPECT_TRUE(F->BtnPause->Visible());

  // Cancel, answered No: the run goes on.
  qzui_test::Click(F->btnCancel);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return aborts == 1; }));
  EXPECT_FALSE(F->bCancel());
  EXPECT_FALSE(F->bPaused()) << "Cancel always resumes";
  const int afterNo = reads;
  ReleaseSemaphore(permits, 3, nullptr);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return reads > afterNo; }));

  // Paused, then Cancel answered No: the run goes on all the same.
  qzui_test::Click(F->BtnPause);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return F->bPaused(); }));
  qzui_test::Click(F->btnCancel);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return aborts == 2; }));
  EXPECT_FALSE(F->bPaused());
  EXPECT_TRUE(F->BtnPause->Visible());
  const int afterPausedNo = reads;
  ReleaseSemaphore(permits, 3, nullptr);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return reads > afterPausedNo; })) << "no progress after Cancel/No";

  // Escape asks the same question and the window stays.
  qzui_test::PressKey(VK_ESCAPE);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return aborts == 3; }));
  EXPECT_TRUE(F->Visible());

  // Cancel, answered Yes: the run stops and leaves no partial file.
  answer = true;
  qzui_test::Click(F->btnCancel);
  ReleaseSemaphore(permits, 1000, nullptr);
  ASSERT_TRUE(done->WaitFor(60000));
  qzui_test::Pump();
  EXPECT_EQ(aborts, 4);
  EXPECT_EQ(ReadAll(dst + L"\\big.bin"), "<missing>");
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dst + L"\\*.tmp").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "a temporary file was left";
  if (h != INVALID_HANDLE_VALUE) FindClose(h);

  // The desktop notification: the copy's header and the failure text.
  bool seen = false;
  for (TSpTBXCustomFormDesktopAlert* a : GlobalDesktopAlertStack()->Items()) {
    auto* f = dynamic_cast<TSpTBXFormDesktopAlert*>(a);
    if (f && f->lblHeader->Caption() == Application.Title() + L" - " + Lang(L"QZOpsEndCopy")) {
      seen = true;
      EXPECT_EQ(f->lblText->Caption(), Lang(L"QZOpsEndError"));
      Shot(f->Handle(), L"end_notice.png");
    }
  }
  EXPECT_TRUE(seen) << "no end notification";
  TfrmFileOpProgr::ConfirmAbort = defaultAbort;
  CloseHandle(permits);
}

TEST(ProgressForm, ShortRunNeverShowsTheWindowButNotifies) {
  TempDir tmp;
  WriteAll(tmp / L"small.txt", "abc");
  CreateDirectoryW((tmp / L"out").c_str(), nullptr);
  TAlertRecorder rec;
  std::shared_ptr<TfrmFileOpProgr> form = TfrmFileOpProgr::Create();
  TfrmFileOpProgr* F = form.get();
  // The run ends before the first tick: the tick is held back until then.
  F->Timer1->SetEnabled(false);
  int shows = 0;
  F->OnShow = [&](TObject*) { ++shows; };
  auto* T = new TtrdFileOperations(form);
  form.reset();
  T->OperationKind = okCopy;
  T->ListPaths = {tmp / L"small.txt"};
  T->DestPath = tmp / L"out";
  RunToEnd(T);
  EXPECT_EQ(shows, 0);
  EXPECT_EQ(ReadAll(tmp / L"out\\small.txt"), "abc");
  ASSERT_EQ(rec.Alerts.size(), 1u);
  EXPECT_EQ(rec.Alerts[0].Header, Application.Title() + L" - " + Lang(L"QZOpsEndCopy"));
  EXPECT_EQ(rec.Alerts[0].Message,
            Lang(L"QZOpsEndSuccess") + L"\r\n" + GetLangConstantFmt(L"QZOpsEndCounts", {1, 0, 0}));
}

TEST(ProgressForm, TwoWindowsShareTheTaskbarPercent) {
  const int before = TfrmFileOpProgr::ProgressFormCount();
  auto a = TfrmFileOpProgr::Create(), b = TfrmFileOpProgr::Create();
  EXPECT_EQ(TfrmFileOpProgr::ProgressFormCount(), before + 2);
  for (auto* f : {a.get(), b.get()}) {
    f->ThreadRunning = true;
    f->GgGenerale->SetPosition(60);
    f->Timer1Timer();
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->TaskbarValue(), 60 / (before + 2));
  }
  // A run that has ended hides its window and leaves the count.
  a->CurrentThreadEnded(nullptr);
  EXPECT_FALSE(a->Visible());
  EXPECT_EQ(TfrmFileOpProgr::ProgressFormCount(), before + 1);
  b->CurrentThreadEnded(nullptr);
  EXPECT_EQ(TfrmFileOpProgr::ProgressFormCount(), before);
}

// ---------------------------------------------------------------------------------------------
// The questions in the shared dialog
// ---------------------------------------------------------------------------------------------

struct TSeen {
  std::wstring Text;
  std::vector<std::wstring> Buttons;  // names of the visible buttons
  bool BoxShown = false;
};

// Answers each confirmation dialog by Pick (the name of the button to click, and whether to tick
// "apply to all"), clicking for real, and records what it showed.
struct TDialogDriver {
  std::vector<TSeen> Seen;
  std::function<std::pair<std::wstring, bool>(const TSeen&)> Pick;
  explicit TDialogDriver(std::function<std::pair<std::wstring, bool>(const TSeen&)> P) : Pick(std::move(P)) {
    ConfirmDialogOnShown = [this](TCustomForm* D) {
      auto* c = dynamic_cast<TfrmConfirmDialog*>(D);
      if (!c) return;
      TSeen s;
      s.Text = c->lblText->Caption();
      for (TButton* b :
           {c->btnYes, c->btnNo, c->btnOK, c->btnCancel, c->btnRetry, c->btnIgnore, c->btnRename, c->btnElevate})
        if (b->Visible()) s.Buttons.push_back(b->Name());
      s.BoxShown = c->pnlApplyToAll->Visible();
      Seen.push_back(s);
      if (Seen.size() == 1) Shot(c->Handle(), L"question.png");
      auto [name, tick] = Pick(s);
      if (tick) c->chkApplytoAll->SetChecked(true);
      for (TButton* b :
           {c->btnYes, c->btnNo, c->btnOK, c->btnCancel, c->btnRetry, c->btnIgnore, c->btnRename, c->btnElevate})
        if (b->Visible() && b->Name() == name) {
          qzui_test::Click(b);
          return;
        }
      ADD_FAILURE() << "no button " << std::string(name.begin(), name.end());
      c->SetModalResult(dmmrCancel);
    };
  }
  ~TDialogDriver() { ConfirmDialogOnShown = nullptr; }
};

// Every question of the copy engine, asked through the window: its text and exactly its buttons.
TEST(ProgressForm, EveryQuestionShowsItsButtonsAndText) {
  const std::wstring p = L"C:\\data\\file.txt";
  const std::wstring err = GetSystemErrorText(ERROR_DISK_FULL);
  struct Row {
    const wchar_t* Constant;
    std::wstring Text;
    TBtnTypes Buttons;
    TDlgType Type;
    std::vector<std::wstring> Shown;
  } rows[] = {
      {L"QZOpsTrdDeleteNonEmptyDir",
       LangFmt(L"QZOpsTrdDeleteNonEmptyDir", p),
       Btn(btYes) | Btn(btNo) | Btn(btCancel) | Btn(btNoToAll) | Btn(btYesToAll),
       dtConfirmation,
       {L"btnYes", L"btnNo", L"btnCancel"}},
      {L"QZOpsTrdErrCreateFileCollision",
       LangFmt(L"QZOpsTrdErrCreateFileCollision", p),
       Btn(btIgnore) | Btn(btRename),
       dtError,
       {L"btnIgnore", L"btnRename"}},
      {L"QZOpsTrdErrCreateCollision",
       LangFmt(L"QZOpsTrdErrCreateCollision", p),
       Btn(btYes) | Btn(btNo) | Btn(btCancel) | Btn(btNoToAll) | Btn(btYesToAll) | Btn(btRename),
       dtConfirmation,
       {L"btnYes", L"btnNo", L"btnCancel", L"btnRename"}},
      {L"QZOpsTrdErrCantRead",
       LangFmt(L"QZOpsTrdErrCantRead", p),
       Btn(btCancel) | Btn(btIgnore) | Btn(btIgnoreAll) | Btn(btElevate),
       dtError,
       {L"btnCancel", L"btnIgnore", L"btnElevate"}},
      {L"QZOpsTrdErrDiskFullBestEffort",
       GetLangConstantFmt(L"QZOpsTrdErrDiskFullBestEffort", {p, err}),
       Btn(btYes) | Btn(btCancel) | Btn(btIgnore) | Btn(btYesToAll) | Btn(btIgnoreAll),
       dtConfirmation,
       {L"btnYes", L"btnCancel", L"btnIgnore"}},
      {L"QZOpsTrdErrCreateFile",
       GetLangConstantFmt(L"QZOpsTrdErrCreateFile", {p, err}),
       Btn(btYes) | Btn(btCancel) | Btn(btElevate),
       dtError,
       {L"btnYes", L"btnCancel", L"btnElevate"}},
      {L"QZOpsTrdErrFileRead",
       LangFmt(L"QZOpsTrdErrFileRead", p),
       Btn(btYes) | Btn(btCancel) | Btn(btElevate),
       dtError,
       {L"btnYes", L"btnCancel", L"btnElevate"}},
      {L"QZOpsTrdErrFileWrite",
       LangFmt(L"QZOpsTrdErrFileWrite", p),
       Btn(btYes) | Btn(btCancel) | Btn(btElevate),
       dtError,
       {L"btnYes", L"btnCancel", L"btnElevate"}},
      {L"QZOpsTrdConfirmReadOnly",
       LangFmt(L"QZOpsTrdConfirmReadOnly", p),
       Btn(btYes) | Btn(btNo) | Btn(btCancel) | Btn(btNoToAll) | Btn(btYesToAll),
       dtConfirmation,
       {L"btnYes", L"btnNo", L"btnCancel"}},
      {L"QZOpsTrdConfirmSystemHidden",
       LangFmt(L"QZOpsTrdConfirmSystemHidden", p),
       Btn(btYes) | Btn(btNo) | Btn(btCancel) | Btn(btNoToAll) | Btn(btYesToAll),
       dtConfirmation,
       {L"btnYes", L"btnNo", L"btnCancel"}},
      {L"QZOpsTrdErrFileDelete (recycle)",
       LangFmt(L"QZOpsTrdErrFileDelete", p),
       Btn(btYes) | Btn(btNo) | Btn(btElevate),
       dtError,
       {L"btnYes", L"btnNo", L"btnElevate"}},
      {L"QZOpsTrdErrFileDelete",
       LangFmt(L"QZOpsTrdErrFileDelete", p),
       Btn(btCancel) | Btn(btRetry) | Btn(btIgnore) | Btn(btIgnoreAll) | Btn(btElevate),
       dtError,
       {L"btnCancel", L"btnRetry", L"btnIgnore", L"btnElevate"}},
      {L"QZOpsTrdErrFolderDelete",
       LangFmt(L"QZOpsTrdErrFolderDelete", p),
       Btn(btCancel) | Btn(btRetry) | Btn(btIgnore) | Btn(btIgnoreAll) | Btn(btElevate),
       dtError,
       {L"btnCancel", L"btnRetry", L"btnIgnore", L"btnElevate"}},
      {L"QZOpsTrdErrCreateDirCollision",
       LangFmt(L"QZOpsTrdErrCreateDirCollision", p),
       Btn(btCancel) | Btn(btRename),
       dtError,
       {L"btnCancel", L"btnRename"}},
      {L"QZOpsTrdErrCreateDir",
       LangFmt(L"QZOpsTrdErrCreateDir", p),
       Btn(btCancel) | Btn(btElevate),
       dtError,
       {L"btnCancel", L"btnElevate"}},
  };
  auto form = TfrmFileOpProgr::Create();
  form->ThreadRunning = true;
  TDialogDriver drv([](const TSeen&) { return std::make_pair(std::wstring(L"btnCancel"), false); });
  for (const Row& r : rows) {
    drv.Pick = [&](const TSeen& s) {
      for (const wchar_t* b : {L"btnCancel", L"btnIgnore", L"btnNo"})
        if (std::find(s.Buttons.begin(), s.Buttons.end(), b) != s.Buttons.end())
          return std::make_pair(std::wstring(b), false);
      return std::make_pair(std::wstring(), false);
    };
    const size_t before = drv.Seen.size();
    TFileOpAnswer a = form->DisplayMessage(r.Buttons, r.Type, r.Text, p, L"");
    qzui_test::Pump();
    ASSERT_EQ(drv.Seen.size(), before + 1) << std::wstring(r.Constant).size();
    const TSeen& s = drv.Seen.back();
    EXPECT_EQ(s.Text, ReplaceStr(r.Text, L"&", L"&&"));
    EXPECT_EQ(s.Buttons, r.Shown) << "buttons of " << std::string(r.Constant, r.Constant + wcslen(r.Constant));
    EXPECT_TRUE(a.Result == dmmrCancel || a.Result == dmmrIgnore || a.Result == dmmrNo) << a.Result;
    EXPECT_TRUE(form->Visible()) << "a question brings the window up";
  }
  form->ThreadRunning = false;
  form->Hide();
}

// The two questions outside the confirmation dialog: the Recycle Bin one in the program's
// message box (OK and Cancel, question icon) and the disk-space one as a task dialog with two
// command links, Cancel (100) first and default.
TEST(ProgressForm, NukeAndDiskSpaceQuestions) {
  std::vector<TTaskDialog> dialogs;
  std::vector<TTaskDialogParams> params;
  int answer = tdrOK;
  const auto previous = TaskDialogExecutor;
  TaskDialogExecutor = [&](TTaskDialog& D, const TTaskDialogParams& P) {
    dialogs.push_back(D);
    params.push_back(P);
    return answer;
  };
  auto form = TfrmFileOpProgr::Create();
  EXPECT_TRUE(form->ConfirmNukeOnDelete(L"E:"));
  answer = tdrCancel;
  EXPECT_FALSE(form->ConfirmNukeOnDelete(L"E:"));
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_NE(dialogs[0].Content.find(L"'E:'"), std::wstring::npos) << dialogs[0].Content;
  EXPECT_EQ(params[0].CommonButtons, cbOK | cbCancel);
  EXPECT_EQ(params[0].MainIcon, tiQuestion);

  answer = 101;
  EXPECT_TRUE(form->ContinueDespiteLowDiskSpace());
  answer = 100;
  EXPECT_FALSE(form->ContinueDespiteLowDiskSpace());
  ASSERT_EQ(dialogs.size(), 4u);
  const TTaskDialog& d = dialogs[2];
  EXPECT_EQ(d.MainInstruction, Lang(L"QZOpsTrdErrDiskFullTitle"));
  EXPECT_EQ(d.Content, Lang(L"QZOpsTrdErrDiskFullHint"));
  const std::vector<std::wstring> links = SplitTaskDialogLines(d.CustomButtons);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], Lang(L"QZOpsTrdErrDiskFullCancelTitle") + L"\\n" + Lang(L"QZOpsTrdErrDiskFullCancelHint"));
  EXPECT_EQ(links[1], Lang(L"QZOpsTrdErrDiskFullContinueTitle") + L"\\n" + Lang(L"QZOpsTrdErrDiskFullContinueHint"));
  EXPECT_EQ(params[2].DefaultButton, 100);
  EXPECT_EQ(params[2].CommonButtons, 0);
  EXPECT_TRUE(params[2].Flags & TaskFlag(tfUseCommandLinks));
  EXPECT_EQ(params[2].MainIcon, tiWarning);
  EXPECT_EQ(params[2].FooterIcon, tiInformation);
  TaskDialogExecutor = previous;
}

TEST(ProgressForm, PasswordAndReadingDirection) {
  auto form = TfrmFileOpProgr::Create();
  std::wstring asked;
  ConfirmDialogOnShown = [&](TCustomForm* D) {
    auto* p = dynamic_cast<TformGetPassword*>(D);
    if (!p) return;
    asked = p->ArcPathName;
    p->edTypePwd->SetText(L"s3cret");
    qzui_test::Click(p->btnOK);
  };
  std::wstring pwd;
  EXPECT_EQ(form->AskForPassword(L"C:\\a.7z", pwd), dmmrOK);
  ConfirmDialogOnShown = nullptr;
  EXPECT_EQ(asked, L"C:\\a.7z");
  EXPECT_EQ(pwd, L"s3cret");
  EXPECT_TRUE(form->Visible()) << "the window shows before the password prompt";
  form->Hide();
  EXPECT_TRUE(IsRightToLeftLocale(L"ar"));
  EXPECT_TRUE(IsRightToLeftLocale(L"he-IL"));
  EXPECT_FALSE(IsRightToLeftLocale(L"en-US"));
  EXPECT_FALSE(IsRightToLeftLocale(L""));
}

// Real runs through the window: "to all" answers hold for the rest of the run, and a rename
// chosen in the dialog comes back with its own answer.
TEST(ProgressForm, RunAnswersHoldAndRenameTravelsWithTheAnswer) {
  TempDir tmp;
  const std::wstring src = tmp / L"src", dst = tmp / L"dst";
  CreateDirectoryW(src.c_str(), nullptr);
  CreateDirectoryW(dst.c_str(), nullptr);
  for (const wchar_t* n : {L"a.txt", L"b.txt", L"c.txt"}) {
    WriteAll(src + L"\\" + n, "new");
    WriteAll(dst + L"\\" + n, "old");
  }
  SetFileAttributesW((dst + L"\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  WriteAll(src + L"\\d.txt", "dnew");
  WriteAll(dst + L"\\d.txt", "dold");

  // d.txt: Rename to a new name in a folder that does not exist yet. a.txt: Yes with the box
  // ticked: b.txt and c.txt (read-only included) are overwritten without a question.
  const std::wstring renamed = dst + L"\\sub\\d (2).txt";
  const auto defaultChooser = ConfirmRenameChooser;
  ConfirmRenameChooser = [&](std::wstring& Path) {
    EXPECT_EQ(Path, dst + L"\\d.txt");
    Path = renamed;
    return true;
  };
  TDialogDriver drv([](const TSeen& s) {
    if (s.Text.find(L"d.txt") != std::wstring::npos) return std::make_pair(std::wstring(L"btnRename"), false);
    return std::make_pair(std::wstring(L"btnYes"), true);
  });
  TAlertRecorder rec;
  auto form = TfrmFileOpProgr::Create();
  auto* T = new TtrdFileOperations(form);
  form.reset();
  T->OperationKind = okCopy;
  T->ListPaths = {src + L"\\d.txt", src + L"\\a.txt", src + L"\\b.txt", src + L"\\c.txt"};
  T->DestPath = dst;
  RunToEnd(T);
  ConfirmRenameChooser = defaultChooser;
  ASSERT_EQ(drv.Seen.size(), 2u) << "the 'to all' answer did not hold";
  EXPECT_NE(drv.Seen[0].Text.find(L"d.txt"), std::wstring::npos);
  // The question shows both files: the one there (4 bytes) and the one coming (also 4).
  const std::wstring existing = GetLangConstantFmt(L"QZOpsTrdCollisionExisting", {FormatFileSize(0, 4), L""});
  const std::wstring coming = GetLangConstantFmt(L"QZOpsTrdCollisionNew", {FormatFileSize(0, 4), L""});
  EXPECT_NE(drv.Seen[0].Text.find(existing.substr(0, existing.size() - 1)), std::wstring::npos)
      << "the question does not show the existing file";
  EXPECT_NE(drv.Seen[0].Text.find(coming.substr(0, coming.size() - 1)), std::wstring::npos);
  EXPECT_LT(drv.Seen[0].Text.find(existing.substr(0, 8)), drv.Seen[0].Text.find(coming.substr(0, 8)));
  EXPECT_EQ(ReadAll(renamed), "dnew");
  EXPECT_EQ(ReadAll(dst + L"\\d.txt"), "dold");
  for (const wchar_t* n : {L"a.txt", L"b.txt", L"c.txt"}) EXPECT_EQ(ReadAll(dst + L"\\" + n), "new") << n;
  ASSERT_EQ(rec.Alerts.size(), 1u);
  // d.txt went to its new name, the others replaced theirs: four done.
  EXPECT_EQ(rec.Alerts[0].Message,
            Lang(L"QZOpsEndSuccess") + L"\r\n" + GetLangConstantFmt(L"QZOpsEndCounts", {4, 0, 0}));
}

// ---------------------------------------------------------------------------------------------
// Locked files
// ---------------------------------------------------------------------------------------------

// The test's holder program, started on File; ended by the test when still running.
struct THolder {
  PROCESS_INFORMATION PI{};
  explicit THolder(const std::wstring& File) {
    const std::wstring ev = L"qz_i31_ready_" + IntToStr(static_cast<int>(GetCurrentProcessId()));
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ev.c_str());
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring cmd = L"\"" + ExtractFilePath(exe) + L"qz_test_lockholder.exe\" \"" + File + L"\" " + ev;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &PI))
      ADD_FAILURE() << "holder not started";
    HANDLE both[] = {ready, PI.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 60000), WAIT_OBJECT_0) << "holder not ready";
    CloseHandle(ready);
  }
  bool Running() const { return PI.hProcess && WaitForSingleObject(PI.hProcess, 0) == WAIT_TIMEOUT; }
  ~THolder() {
    if (Running()) {
      TerminateProcess(PI.hProcess, 1);
      WaitForSingleObject(PI.hProcess, 30000);
    }
    if (PI.hProcess) CloseHandle(PI.hProcess);
    if (PI.hThread) CloseHandle(PI.hThread);
  }
};

TEST(LockedFile, QueryNamesTheHolderAndNobodyForAFreeOrMissingFile) {
  TempDir tmp;
  const std::wstring f = tmp / L"held.txt";
  WriteAll(f, "held");
  {
    TLockingProcess free(f, nullptr);
    EXPECT_FALSE(free.IsLocked());
    TLockingProcess missing(tmp / L"missing.txt", nullptr);
    EXPECT_FALSE(missing.IsLocked());
  }
  THolder h(f);
  TLockingProcess lp(f, nullptr);
  ASSERT_TRUE(lp.IsLocked());
  TLockingProcessInfo& p = *lp.LockingProcesses().front();
  EXPECT_EQ(p.ProcessId(), h.PI.dwProcessId);
  EXPECT_EQ(p.ProcessName(), L"qz_test_lockholder.exe");
  EXPECT_NE(p.ProcessPath().find(L"qz_test_lockholder.exe"), std::wstring::npos) << p.ProcessPath();
  EXPECT_EQ(p.FilePath(), f);
  EXPECT_EQ(LockerAppTypeText(3), L"Service");
  EXPECT_EQ(LockerAppTypeText(9), L"Unknown");
}

// A copy of a file another program holds: the dialog names that program; "Request close" ends
// it, the dialog closes by itself and the copy goes on. A second run: the holder ends outside
// the dialog and Retry copies the file.
TEST(LockedFile, DialogNamesTheHolderAndTheCopySucceedsOnceItIsGone) {
  TempDir tmp;
  const std::wstring f = tmp / L"held.txt", dst = tmp / L"out";
  WriteAll(f, "held data");
  CreateDirectoryW(dst.c_str(), nullptr);
  TfrmFileInUseDialog::RecheckDelayMs = 300;

  for (int variant = 0; variant < 2; ++variant) {
    DeleteFileW((dst + L"\\held.txt").c_str());
    THolder h(f);
    std::vector<std::wstring> names;
    int dialogs = 0;
    ConfirmDialogOnShown = [&](TCustomForm* D) {
      auto* d = dynamic_cast<TfrmFileInUseDialog*>(D);
      if (!d) return;
      ++dialogs;
      names.push_back(d->lblProcessName->Caption());
      EXPECT_EQ(d->lblPID->Caption(), L"PID: " + IntToStr(static_cast<int>(h.PI.dwProcessId)));
      EXPECT_NE(d->lblProcessPath->Caption().find(L"qz_test_lockholder.exe"), std::wstring::npos);
      Shot(d->Handle(), L"locked_file.png");
      if (variant == 0) {
        EXPECT_TRUE(d->btnRequestClose->Enabled()) << "the holder's window was not found";
        qzui_test::Click(d->btnRequestClose);
      } else {
        TerminateProcess(h.PI.hProcess, 0);
        WaitForSingleObject(h.PI.hProcess, 30000);
        qzui_test::Click(d->btnRetry);
      }
    };
    TAlertRecorder rec;
    auto form = TfrmFileOpProgr::Create();
    auto* T = new TtrdFileOperations(form);
    form.reset();
    T->OperationKind = okCopy;
    T->ListPaths = {f};
    T->DestPath = dst;
    RunToEnd(T);
    ConfirmDialogOnShown = nullptr;
    ASSERT_EQ(dialogs, 1) << "variant " << variant;
    EXPECT_NE(names[0].find(L"qz_test_lockholder.exe"), std::wstring::npos);
    EXPECT_FALSE(h.Running());
    EXPECT_EQ(ReadAll(dst + L"\\held.txt"), "held data") << "variant " << variant;
    ASSERT_EQ(rec.Alerts.size(), 1u);
    EXPECT_EQ(rec.Alerts[0].Message,
              Lang(L"QZOpsEndSuccess") + L"\r\n" + GetLangConstantFmt(L"QZOpsEndCounts", {1, 0, 0}));
  }
  TfrmFileInUseDialog::RecheckDelayMs = 1000;
}

// Holders as a query reports them: a service without a window cannot be brought up or asked to
// close; after ending the first of two holders the dialog shows the second, after the second it
// closes by itself.
TEST(LockedFile, DialogFollowsTheHoldersAQueryReports) {
  TempDir tmp;
  const std::wstring f = tmp / L"held.txt";
  WriteAll(f, "x");
  std::vector<TLockerRecord> holders = {{0x7FFFFFF0, L"Backup service", 3, false}, {0x7FFFFFF4, L"Editor", 5, true}};
  int queries = 0;
  LockerQueryHook = [&](const std::wstring& Path) {
    EXPECT_EQ(Path, f);
    ++queries;
    return holders;
  };
  TfrmFileInUseDialog::RecheckDelayMs = 10;
  const auto defaultTerminate = TfrmFileInUseDialog::ConfirmTerminate;
  TfrmFileInUseDialog::ConfirmTerminate = [&] {
    holders.erase(holders.begin());  // the process "ends"
    return true;
  };
  std::vector<std::wstring> shown;
  ConfirmDialogOnShown = [&](TCustomForm* D) {
    auto* d = dynamic_cast<TfrmFileInUseDialog*>(D);
    if (!d) return;
    shown.push_back(d->lblProcessName->Caption());
    EXPECT_FALSE(d->btnBringToFront->Enabled());
    EXPECT_FALSE(d->btnRequestClose->Enabled());
    qzui_test::Click(d->btnTerminate);
    qzui_test::Pump();
    shown.push_back(d->lblProcessName->Caption());
    qzui_test::Click(d->btnTerminate);
  };
  {
    TLockingProcess lp(f, nullptr);
    ASSERT_TRUE(lp.IsLocked());
    EXPECT_EQ(lp.ShowDialog(), mrOk);
    EXPECT_FALSE(lp.IsLocked());
  }
  ConfirmDialogOnShown = nullptr;
  LockerQueryHook = nullptr;
  TfrmFileInUseDialog::RecheckDelayMs = 1000;
  TfrmFileInUseDialog::ConfirmTerminate = defaultTerminate;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], L"Backup service (Service)");
  EXPECT_EQ(shown[1], L"Editor (Console)");
  EXPECT_EQ(queries, 3);
  // A file that does not exist is never asked about.
  TLockingProcess missing(tmp / L"none.txt", nullptr);
  EXPECT_EQ(queries, 3);
}

// Ignore with the box ticked: later locked files of the run are skipped without a dialog.
TEST(LockedFile, IgnoreForAllSkipsTheRestWithoutAsking) {
  TempDir tmp;
  const std::wstring a = tmp / L"a.txt", b = tmp / L"b.txt", c = tmp / L"c.txt", dst = tmp / L"out";
  WriteAll(a, "a");
  WriteAll(b, "b");
  WriteAll(c, "c");
  CreateDirectoryW(dst.c_str(), nullptr);
  THolder ha(a), hb(b);
  int dialogs = 0;
  ConfirmDialogOnShown = [&](TCustomForm* D) {
    auto* d = dynamic_cast<TfrmFileInUseDialog*>(D);
    if (!d) return;
    ++dialogs;
    d->chkApplyToAll->SetChecked(true);
    qzui_test::Click(d->btnIgnore);
  };
  auto form = TfrmFileOpProgr::Create();
  auto* T = new TtrdFileOperations(form);
  form.reset();
  T->OperationKind = okCopy;
  T->ListPaths = {a, b, c};
  T->DestPath = dst;
  RunToEnd(T);
  ConfirmDialogOnShown = nullptr;
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(ReadAll(dst + L"\\a.txt"), "<missing>");
  EXPECT_EQ(ReadAll(dst + L"\\b.txt"), "<missing>");
  EXPECT_EQ(ReadAll(dst + L"\\c.txt"), "c");
}

// The archive route's "already exists" question, answered Rename in the real question window (a
// new name typed in the rename box): a sound entry's data go to the new name only, a damaged
// entry leaves nothing there; the user's file stays as it was either way, and the end notice of
// the damaged run is a failure that counts the entry.
TEST(ProgressForm, ArchiveRenameThroughTheQuestionWindowKeepsTheExistingFile) {
  UseRunTreeSevenZip();
  TempDir tmp;
  const std::wstring arc = tmp / L"a.zip", dst = tmp / L"dst";
  CreateDirectoryW(dst.c_str(), nullptr);
  std::string bad(100000, '\0');
  for (std::size_t i = 0; i < bad.size(); ++i) bad[i] = static_cast<char>((i * 131 + i / 7) & 255);
  qztest::MakeDamagedZip(arc, {{L"good.txt", "archive data\n"}, {L"bad.bin", bad}}, L"bad.bin");
  const auto defaultChooser = ConfirmRenameChooser;
  for (const wchar_t* entry : {L"good.txt", L"bad.bin"}) {
    SCOPED_TRACE(std::string(entry, entry + wcslen(entry)));
    const std::wstring mine = dst + L"\\" + entry, renamed = dst + L"\\renamed_" + entry;
    WriteAll(mine, "the user's own");
    ConfirmRenameChooser = [&](std::wstring& Path) {
      EXPECT_EQ(Path, mine);
      Path = renamed;
      return true;
    };
    TDialogDriver drv([](const TSeen& s) {
      for (const wchar_t* b : {L"btnRename", L"btnOK", L"btnYes"})
        if (std::find(s.Buttons.begin(), s.Buttons.end(), b) != s.Buttons.end())
          return std::make_pair(std::wstring(b), false);
      return std::make_pair(std::wstring(L"btnCancel"), false);
    });
    TAlertRecorder rec;
    const bool ok = qztest::ExtractInForeground(
        arc, {entry}, dst, [] { return std::shared_ptr<IFileOpProgress>(TfrmFileOpProgr::Create()); });
    qzui_test::Pump();
    ASSERT_FALSE(drv.Seen.empty());
    EXPECT_NE(std::find(drv.Seen[0].Buttons.begin(), drv.Seen[0].Buttons.end(), L"btnRename"),
              drv.Seen[0].Buttons.end());
    EXPECT_EQ(ReadAll(mine), "the user's own");
    const bool good = std::wstring(entry) == L"good.txt";
    EXPECT_EQ(ok, good);
    EXPECT_EQ(ReadAll(renamed), good ? "archive data\n" : "<missing>");
    ASSERT_EQ(rec.Alerts.size(), 1u);
    if (good)
      EXPECT_EQ(rec.Alerts[0].Message, Lang(L"QZOpsEndSuccess"));
    else
      EXPECT_EQ(rec.Alerts[0].Message,
                Lang(L"QZOpsEndError") + L"\r\n" + GetLangConstantFmt(L"QZOpsEndFailedItems", {1}));
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dst + L"\\~qz*").c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "a temporary file was left";
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
  }
  ConfirmRenameChooser = defaultChooser;
}

}  // namespace
