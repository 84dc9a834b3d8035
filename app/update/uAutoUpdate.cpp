/*
 * Checks the version page on a worker thread, asks the user on one shared form, then downloads the
 * installer and runs it only when its signature verifies. ScheduleUpdateCheck lets one check run
 * at a time through UpdateCheckRunning and starts a self-freeing TTrdAutoUpdate. Execute reads the
 * page, compares versions and asks for confirmation, and Download then fetches the installer into
 * the temp folder. All window work runs on the main thread through Synchronize. The thread and the
 * form share ProcessAborted, SizeDone and SizeTotal, plus the file-level CheckAborted. The form
 * holds three stacked panels that the Show*Page methods swap.
 */
#include "app/update/uAutoUpdate.h"

#include <softpub.h>
#include <wintrust.h>

#include <cstdlib>
#include <memory>

#include "app/update/uAutoUpdateRules.h"
#include "foundation/shell/CEVersionInfo.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/net/HttpClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

using namespace GlobalSettings;

// Set while a check is scheduled or running; cleared by each early exit of ScheduleUpdateCheck and
// at the end of Execute, so a second request meanwhile is ignored.
std::atomic<bool> UpdateCheckRunning{false};

namespace {

// The version page is capped at 64 KiB and the installer at 512 MiB (536,870,912 bytes); at most 3
// redirections means up to 4 page requests.
constexpr std::uint64_t MaxPageBytes = 64 * 1024;
constexpr std::uint64_t MaxDownloadBytes = 512ull << 20;
constexpr int MaxRedirections = 3;

// The length GetModuleFileNameW returns bounds the string, so a path longer than the buffer is cut
// at its size.
std::wstring OwnExe() {
  wchar_t Buf[MAX_PATH * 2];
  DWORD N = GetModuleFileNameW(nullptr, Buf, MAX_PATH * 2);
  return std::wstring(Buf, N);
}

// The one update form, made lazily by TfrmAutoUpdate::Instance and cleared by FreeInstance.
TfrmAutoUpdate* FormInstance = nullptr;

}  // namespace

TAutoUpdateHooks& AutoUpdateHooks() {
  // A function-local static, built on the first call and shared after that; the reference returned
  // lets callers replace entries. Address resolves a page key through the language constants.
  static TAutoUpdateHooks H{
      [](const std::wstring& Constant) { return GetLangConstant(Constant); },
      [] { return TCEVersionInfo(OwnExe()).ProductVersion; },
      [](TfrmAutoUpdate& Form) { return Form.ShowModal(); },
      [](const std::wstring& File, const std::wstring& Params) {
        // The installer gets no parameter string when the page gave none.
        ShellExecuteW(nullptr, L"open", File.c_str(), Params.empty() ? nullptr : Params.c_str(), nullptr,
                      SW_SHOWNORMAL);
      },
      [](const std::wstring& Url) {
        // Only web URLs are opened; anything else is dropped silently.
        if (IsWebUrl(Url)) ShellExecuteW(nullptr, L"open", Url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      },
      [](const std::wstring& Text, UINT Flags) { ShowTaskMessageBox(Text, Flags); },
  };
  return H;
}

// Authenticode check with the generic verify policy, no user interface and no revocation checks;
// the result is true only for ERROR_SUCCESS.
bool VerifyFileSignature(const std::wstring& File) {
  WINTRUST_FILE_INFO FileInfo{};
  FileInfo.cbStruct = sizeof FileInfo;
  FileInfo.pcwszFilePath = File.c_str();
  WINTRUST_DATA Data{};
  Data.cbStruct = sizeof Data;
  Data.dwUIChoice = WTD_UI_NONE;
  Data.fdwRevocationChecks = WTD_REVOKE_NONE;
  Data.dwUnionChoice = WTD_CHOICE_FILE;
  Data.pFile = &FileInfo;
  Data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID Action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG Status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &Action, &Data);
  // The close call releases the state the verify call kept, and its own result is ignored.
  Data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &Action, &Data);
  return Status == ERROR_SUCCESS;
}

namespace {
// Abort on the checking page, for the thread's request: a flag of its own, since the thread must
// not reach for the form (which may be gone, or made anew, on the wrong thread).
std::atomic<bool> CheckAborted{false};
}  // namespace

// ---- Scheduler ------------------------------------------------------------------------------

void ScheduleUpdateCheck(bool Force) {
  // exchange returns the previous value: if a check is already under way, this one returns at
  // once; otherwise this call now holds the flag and each exit path must clear it.
  if (UpdateCheckRunning.exchange(true)) return;
  try {
    // UpdateCheckDue weighs the last check, the postpone date and the frequency; Force is passed
    // on to it.
    if (!UpdateCheckDue(Now(), AutoUpdate::LastChecked, AutoUpdate::DontAskBefore, AutoUpdate::Frequency, Force)) {
      UpdateCheckRunning = false;
      return;
    }
    // Made here so the window is created on the main thread; the worker only fetches the existing
    // instance.
    TfrmAutoUpdate::Instance();  // made on the main thread, before the thread needs it
    auto* T = new TTrdAutoUpdate();
    // A forced check reports "no update" and its errors and shows the checking page; a scheduled
    // one stays silent on those.
    T->ShowMessageIfNoUpdate = Force;
    T->SetupDownloading = false;
    // The thread deletes itself when it ends, so T is not touched after Start.
    T->FreeOnTerminate = true;
    T->Silent = !Force;
    T->Start();
  } catch (...) {
    // If making the form or starting the thread throws, the flag is released so a later request
    // can run.
    UpdateCheckRunning = false;
  }
}

// ---- Thread ---------------------------------------------------------------------------------

void TTrdAutoUpdate::Fail(const std::wstring& Reason) {
  if (Silent) return;
  Synchronize([&] { AutoUpdateHooks().Message(GetLangConstantFmt(L"QZWebSiteCheckError", {Reason}), MB_ICONERROR); });
}

bool TTrdAutoUpdate::ReadVersionPage(TVersionPage& Page, std::wstring& Reason) {
  std::wstring Url = AutoUpdateHooks().Address(L"QZWebSiteVersionInfo");
  // Example: hop 0 redirects to B, hop 1 to C, hop 2 to D; if D redirects again at hop 3, Hop
  // equals MaxRedirections and the read fails. A page that redirects to itself fails at once.
  for (int Hop = 0; Hop <= MaxRedirections; ++Hop) {
    THttpRequest R;
    R.Url = Url;
    R.MaxResponseBytes = MaxPageBytes;
    // The thread's termination or the Abort button on the checking page stops the request.
    R.Cancelled = [this] { return Terminated() || CheckAborted.load(); };
    THttpResponse A = HttpRequest(R);
    if (!A.Ok()) {
      Reason = HttpFailureText(A);
      return false;
    }
    // A body that is not UTF-8 reads as an empty page with no redirection, so the loop ends and
    // the version test below decides.
    Page = IsValidUTF8(A.Body) ? ParseVersionPage(A.Body) : TVersionPage();
    if (Page.Redirection.empty()) break;
    const std::wstring Next = UTF8ToString(Page.Redirection);
    if (Next == Url || Hop == MaxRedirections) {
      Reason = L"The version page redirects too often.";
      return false;
    }
    Url = Next;
  }
  // The page counts as read only with a version above "0".
  if (CompareVersions(Page.Version, "0") <= 0) {
    Reason = L"The version page cannot be read.";
    return false;
  }
  return true;
}

void TTrdAutoUpdate::Download(const TVersionPage& Page) {
  TfrmAutoUpdate* Form = TfrmAutoUpdate::Instance();
  // Progress runs on the main thread; SetupDownloading chooses between setting up the download
  // page (false) and updating the bar (true).
  auto Progress = [this, Form] { Synchronize([this, Form] { Form->ShowProgress(SetupDownloading); }); };
  // Marks the run aborted; the error shows only when a transfer had begun and the check is not
  // silent.
  auto DownloadError = [this, Form] {
    if (SetupDownloading && !Silent)
      Synchronize([] { AutoUpdateHooks().Message(GetLangConstant(L"QZWebSiteDownloadError"), MB_ICONERROR); });
    Form->ProcessAborted = true;
    SetupDownloading = false;
  };
  const std::string Name = UpdateFileName(Page.ClientFileName, Page.Download);
  // A file name and an HTTPS address are needed; otherwise nothing is downloaded and the download
  // page opens.
  if (Name.empty() || !IsHttpsUrl(UTF8ToString(Page.Download))) {
    // Nothing safe to fetch: the user gets the download page instead.
    Synchronize([] { AutoUpdateHooks().OpenPage(AutoUpdateHooks().Address(L"QZWebSiteDownload")); });
    return;
  }
  const std::wstring Target = IncludeTrailingPathDelimiter(GetTempFolder()) + UTF8ToString(Name);
  // OnBeforeDownload
  SetupDownloading = false;
  // With SetupDownloading false, this Progress call shows the download page with the bar at zero,
  // and Abort can stop the run before any request.
  Form->SizeTotal = Form->SizeDone = 0;
  Form->FileName = Target;
  Progress();
  if (Form->ProcessAborted) return;
  THttpRequest R;
  R.Url = UTF8ToString(Page.Download);
  R.MaxResponseBytes = MaxDownloadBytes;
  R.TimeoutMs = 60000;
  R.Cancelled = [this, Form] { return Terminated() || Form->ProcessAborted.load(); };
  DWORD LastShown = GetTickCount();
  // Called on this thread for the received data: it updates the shared sizes and calls the main
  // thread at most every 250 ms, while ShowProgress itself redraws at most once a second. The tick
  // difference is unsigned, so it stays right across a GetTickCount wrap.
  R.OnReceiveProgress = [&](std::uint64_t Done, std::uint64_t Total) {
    SetupDownloading = true;
    Form->SizeTotal = static_cast<std::int64_t>(Total);
    Form->SizeDone = static_cast<std::int64_t>(Done);
    // The form shows at most one step a second: no call to the main thread per block.
    if (GetTickCount() - LastShown < 250) return;
    LastShown = GetTickCount();
    Progress();
  };
  // Set before the request, so a failure from here on is reported as a download error.
  SetupDownloading = true;
  THttpResponse A = HttpRequest(R);
  // A cancelled transfer ends quietly, with no message.
  if (A.Failure == hfCancelled) return;
  if (!A.Ok() || A.Body.empty()) return DownloadError();
  // OnAfterDownload
  SetupDownloading = false;
  // The sizes become the body length; Progress with SetupDownloading false puts the form back to
  // its download-page start, one more point where Abort prevents the write.
  Form->SizeDone = Form->SizeTotal = static_cast<std::int64_t>(A.Body.size());
  Progress();
  if (Form->ProcessAborted) return;
  // CREATE_ALWAYS replaces an older file of the same name; no sharing while it is written.
  HANDLE H = CreateFileW(Target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD Written = 0;
  // Saved only when the file opened and every byte was written; the body cap keeps the size within
  // the DWORD WriteFile takes.
  const bool Saved = H != INVALID_HANDLE_VALUE &&
                     WriteFile(H, A.Body.data(), static_cast<DWORD>(A.Body.size()), &Written, nullptr) &&
                     Written == A.Body.size();
  if (H != INVALID_HANDLE_VALUE) CloseHandle(H);
  if (!Saved) {
    // The partial file is removed; SetupDownloading true lets DownloadError report it.
    DeleteFileW(Target.c_str());
    SetupDownloading = true;
    return DownloadError();
  }
  // A file from the network runs only when its signature holds; else the user gets the page.
  if (VerifyFileSignature(Target)) {
    const std::wstring Params = UTF8ToString(Page.RunParameters);
    Synchronize([&] { AutoUpdateHooks().RunInstaller(Target, Params); });
  } else {
    // An unverified file is deleted before the user is warned and sent to the download page.
    DeleteFileW(Target.c_str());
    Synchronize([this] {
      AutoUpdateHooks().Message(GetLangConstant(L"QZWebSiteUnsignedDownload"), MB_ICONWARNING);
      AutoUpdateHooks().OpenPage(AutoUpdateHooks().Address(L"QZWebSiteDownload"));
    });
  }
}

void TTrdAutoUpdate::Execute() {
  try {
    TfrmAutoUpdate* Form = TfrmAutoUpdate::Instance();
    // The form outlives each run, so both abort flags are reset before every check.
    Form->ProcessAborted = false;
    CheckAborted = false;
    // The user asked: the wait for the page (long without a network, until its timeout) shows,
    // and the window stays free meanwhile.
    if (!Silent) Synchronize([Form] { Form->ShowCheckingPage(); });
    TVersionPage Page;
    std::wstring Reason;
    const bool Read = ReadVersionPage(Page, Reason);
    // Sampled right after the page request, so an Abort pressed later does not count as ending the
    // check.
    const bool Aborted = CheckAborted.load();
    if (!Silent)
      Synchronize([Form] {
        // The bar is set back from marquee before the form hides.
        Form->prgChecking->SetStyle(pbstNormal);  // a running bar keeps a timer going
        Form->Hide();
      });
    // Checked in order: the user's abort, then a failed read, then the version comparison.
    if (Aborted) {
      // Ended by the user on the checking page: nothing to say.
    } else if (!Read) {
      Fail(Reason);
    } else {
      const std::wstring Local = AutoUpdateHooks().LocalVersion();
      const std::wstring Remote = UTF8ToString(Page.Version);
      // A remote version equal to or older than the local one means no update.
      if (CompareVersions(UTF8Encode(Remote), UTF8Encode(Local)) <= 0) {
        // OnNoUpdateFound
        if (ShowMessageIfNoUpdate)
          Synchronize([] { AutoUpdateHooks().Message(GetLangConstant(L"QZWebSiteNoUpdate"), MB_ICONINFORMATION); });
        SetupDownloading = false;
      } else {
        // OnUpdateAvailable
        Form->ActualVersion = Local;
        Form->NewVersion = Remote;
        Synchronize([Form] {
          Form->ShowConfirmPage();
          Form->ProcessAborted = false;
          // Any result but OK aborts: Postpone, closing the window, and in portable mode OK
          // itself, whose result is mrCancel.
          Form->ProcessAborted = AutoUpdateHooks().Confirm(*Form) != mrOk;
        });
        if (!Form->ProcessAborted) Download(Page);
      }
    }
    // Runs after each outcome that did not throw, so a failed or declined check is also recorded
    // as done.
    Synchronize([Form] {
      Form->Hide();
      AutoUpdate::LastChecked = Now();
      SaveUpdateCheckDates();
    });
  } catch (...) {
  }
  // Cleared outside the try, so the flag is released even after an exception.
  UpdateCheckRunning = false;
}

// ---- Form -----------------------------------------------------------------------------------

TfrmAutoUpdate* TfrmAutoUpdate::Instance() {
  // Made with no owner; only FreeInstance deletes it.
  if (!FormInstance) FormInstance = new TfrmAutoUpdate(nullptr);
  return FormInstance;
}

void TfrmAutoUpdate::FreeInstance() {
  delete FormInstance;
  FormInstance = nullptr;
}

TfrmAutoUpdate::TfrmAutoUpdate(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"frmAutoUpdate");
  SetCaption(L"Quazelbrook - Auto update");
  SetBorderStyle(bsToolWindow);
  SetPosition(poScreenCenter);
  if (Application.MainForm()) Font().Assign(Application.MainForm()->Font());
  SetClientSize(420, 190);
  // The three pages are panels with the same bounds, above the button row at y 156; the Show*Page
  // methods keep only one visible.
  auto Page = [this](const wchar_t* Name) {
    auto* P = new TPanel(this);
    P->SetName(Name);
    P->SetParent(this);
    P->SetBevelOuter(bvNone);
    P->SetBounds(0, 0, 420, 148);
    return P;
  };
  auto Label = [this](TWinControl* Parent, const wchar_t* Name, const wchar_t* Caption, int X, int Y, int W) {
    auto* L = new TLabel(this);
    L->SetName(Name);
    L->SetParent(Parent);
    L->SetAutoSize(false);
    L->SetCaption(Caption);
    L->SetBounds(X, Y, W, 18);
    return L;
  };
  auto Button = [this](const wchar_t* Name, const wchar_t* Caption, int Result, int X) {
    auto* B = new TButton(this);
    B->SetName(Name);
    B->SetParent(this);
    B->SetCaption(Caption);
    B->ModalResult = Result;
    B->SetBounds(X, 156, 90, 26);
    return B;
  };
  tsConfirm = Page(L"tsConfirm");
  Label(tsConfirm, L"lblNewVersion", L"A new version of Quazelbrook is available for download", 12, 10, 396)
      ->Font()
      .SetStyle(fsBold);
  Label(tsConfirm, L"lblCurrent", L"Current version:", 12, 38, 110);
  lblVersionFrom = Label(tsConfirm, L"lblVersionFrom", L"", 126, 38, 280);
  Label(tsConfirm, L"lblNew", L"New version:", 12, 58, 110);
  lblVersionTo = Label(tsConfirm, L"lblVersionTo", L"", 126, 58, 280);
  lblWhatsNew = Label(tsConfirm, L"lblWhatsNew", L"What's new in this version?", 12, 84, 396);
  lblWhatsNew->Font().SetStyle(fsUnderline);
  lblWhatsNew->OnClick = [](TObject*) { AutoUpdateHooks().OpenPage(AutoUpdateHooks().Address(L"QZWebSiteChangeLog")); };
  Label(tsConfirm, L"lblQuestion", L"Do you want to download and install it?", 12, 116, 396);

  tsDownload = Page(L"tsDownload");
  Label(tsDownload, L"lblDownloading", L"Downloading new release", 12, 10, 396)->Font().SetStyle(fsBold);
  Label(tsDownload, L"lblVersion", L"Version:", 12, 38, 60);
  lblDownloadVersion = Label(tsDownload, L"lblDownloadVersion", L"", 76, 38, 330);
  Label(tsDownload, L"lblSize", L"Size:", 12, 58, 60);
  lblDownloadSize = Label(tsDownload, L"lblDownloadSize", L"", 76, 58, 330);
  Label(tsDownload, L"lblPath", L"Path:", 12, 78, 60);
  lblDownloadPath = Label(tsDownload, L"lblDownloadPath", L"", 76, 78, 330);
  prgDownload = new TProgressBar(this);
  prgDownload->SetName(L"prgDownload");
  prgDownload->SetParent(tsDownload);
  prgDownload->SetBounds(12, 104, 396, 18);
  lblProgress = Label(tsDownload, L"lblProgress", L"", 12, 126, 396);

  tsChecking = Page(L"tsChecking");
  Label(tsChecking, L"lblChecking", L"Checking for updates...", 12, 10, 396)->Font().SetStyle(fsBold);
  prgChecking = new TProgressBar(this);
  prgChecking->SetName(L"prgChecking");
  prgChecking->SetParent(tsChecking);
  prgChecking->SetBounds(12, 104, 396, 18);

  btnOK = Button(L"btnOK", L"&OK", mrOk, 214);
  btnOK->SetDefault(true);
  btnOK->OnClick = [this](TObject*) { btnOKClick(); };
  btnCancel = Button(L"btnCancel", L"&Postpone", mrCancel, 308);
  btnCancel->SetCancel(true);
  btnCancel->SetWidth(84);
  // A narrow drop button beside Postpone opens the postpone menu.
  btnPostponeMenu = Button(L"btnPostponeMenu", L"\u25BE", mrNone, 392);
  btnPostponeMenu->SetWidth(18);
  // Abort overlaps Postpone's place; each page shows either Abort or OK, Postpone and the drop
  // button, never both sets.
  btnAbort = Button(L"btnAbort", L"&Abort", mrCancel, 318);
  btnAbort->OnClick = [this](TObject*) {
    // ProcessAborted stops the download request and CheckAborted the version-page request.
    ProcessAborted = true;
    CheckAborted = true;
  };
  popAUPostpone = new TPopupMenu(this);
  popAUPostpone->SetName(L"popAUPostpone");
  const wchar_t* Choices[3] = {L"Remind me as of tomorrow", L"Remind me as of next week",
                               L"Remind me as of next month"};
  // The menu index is cast to TPostpone in Postpone, so these captions are taken in that type's
  // order.
  for (int i = 0; i < 3; ++i) popAUPostpone->Items()->AddItem(Choices[i], [this, i](TObject*) { Postpone(i); });
  btnPostponeMenu->OnClick = [this](TObject*) {
    RECT R;
    GetWindowRect(btnPostponeMenu->Handle(), &R);
    // The menu opens under the drop button, in screen coordinates.
    popAUPostpone->Popup(R.left, R.bottom);
  };
  OnShow = [this](TObject*) { FormShow(); };
  ShowConfirmPage();
}

void TfrmAutoUpdate::ShowConfirmPage() {
  tsDownload->SetVisible(false);
  tsChecking->SetVisible(false);
  tsConfirm->SetVisible(true);
  btnAbort->SetVisible(false);
  btnOK->SetVisible(true);
  btnCancel->SetVisible(true);
  btnPostponeMenu->SetVisible(true);
  lblVersionFrom->SetCaption(ActualVersion);
  lblVersionTo->SetCaption(NewVersion);
  // Portable copies are not installed: OK opens the download page instead.
  btnOK->ModalResult = IsPortableMode ? mrCancel : mrOk;
  // In portable mode the hint carries the download address that OK opens.
  btnOK->SetHint(IsPortableMode ? AutoUpdateHooks().Address(L"QZWebSiteDownload") : std::wstring());
}

void TfrmAutoUpdate::ShowDownloadPage() {
  tsConfirm->SetVisible(false);
  tsChecking->SetVisible(false);
  tsDownload->SetVisible(true);
  btnOK->SetVisible(false);
  btnCancel->SetVisible(false);
  btnPostponeMenu->SetVisible(false);
  btnAbort->SetVisible(true);
}

void TfrmAutoUpdate::ShowCheckingPage() {
  // Reuses the download page's button set, with Abort alone, then swaps in the checking panel.
  ShowDownloadPage();
  tsDownload->SetVisible(false);
  tsChecking->SetVisible(true);
  prgChecking->SetStyle(pbstMarquee);
  // Shown modeless, and only when not already visible.
  if (!Visible()) Show();
}

void TfrmAutoUpdate::FormShow() {
  lblWhatsNew->SetHint(AutoUpdateHooks().Address(L"QZWebSiteChangeLog"));
  // The focus goes to OK on the confirm page, otherwise to Abort.
  if (tsConfirm->Visible())
    btnOK->SetFocus();
  else
    btnAbort->SetFocus();
}

void TfrmAutoUpdate::btnOKClick() {
  // Only in portable mode is OK's result mrCancel; the click then opens the download page instead
  // of installing.
  if (btnOK->ModalResult == mrCancel) AutoUpdateHooks().OpenPage(AutoUpdateHooks().Address(L"QZWebSiteDownload"));
}

void TfrmAutoUpdate::Postpone(int Choice) {
  // The modal result is set before Close, so a modal Confirm ends with mrCancel and no download
  // follows.
  SetModalResult(mrCancel);
  AutoUpdate::DontAskBefore = PostponedUntil(Now(), static_cast<TPostpone>(Choice));
  Close();
}

void TfrmAutoUpdate::ShowProgress(bool SetupDownloading) {
  // False: the start of a download, which switches to the download page and resets the bar; true:
  // a progress update.
  if (!SetupDownloading) {
    ShowDownloadPage();
    lblDownloadVersion->SetCaption(NewVersion);
    lblDownloadPath->SetCaption(FileName);
    prgDownload->SetRange(0, 100);
    prgDownload->SetPosition(0);
    if (!Visible()) Show();
    LastTick = GetTickCount();
    return;
  }
  const DWORD Tick = GetTickCount();
  // Updates closer than one second to the last shown one are skipped.
  if (Tick - LastTick <= 1000) return;
  lblDownloadSize->SetCaption(FormatFileSize(2, static_cast<double>(SizeTotal)));
  // The bar counts per mille: its range is 32-bit.
  prgDownload->SetRange(0, 1000);
  // Example: 300 MB done of 600 MB gives 300·1000/600 = 500, half the bar; the product is taken in
  // 64 bits, and an unknown total (0) leaves the bar empty.
  prgDownload->SetPosition(SizeTotal > 0 ? static_cast<int>(SizeDone * 1000 / SizeTotal) : 0);
  lblProgress->SetCaption(FormatFileSize(2, static_cast<double>(SizeDone)) + L" / " +
                          FormatFileSize(2, static_cast<double>(SizeTotal)));
  LastTick = Tick;
}
