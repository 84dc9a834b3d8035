/*
 * Holds the end-of-run machinery of operation threads. It keeps a process-wide notification
 * procedure guarded by a mutex. It runs the end event once, on the main thread. BuildEndOfRunAlert
 * turns a thread's counters into the popup's texts and icon.
 */
#include "fileops/engine/uThreadWithDesktopAlert.h"

#include <windows.h>

#include <mutex>

#include "foundation/lang/DKLang.h"

namespace {
std::mutex AlertProcLock;
TDesktopAlertProc& AlertProc() {
  // Created on first use, by whichever thread calls first.
  static TDesktopAlertProc* P = new TDesktopAlertProc();  // outlives statics: workers may end late
  return *P;
}
}  // namespace

TThreadWithDesktopAlert::~TThreadWithDesktopAlert() { DoThreadEnds(); }

void TThreadWithDesktopAlert::DoThreadEnds() {
  // exchange lets only the first caller through, whether that is a descendant's destructor or this
  // base destructor.
  if (FEndsDone.exchange(true)) return;
  if (!FOnThreadEnds) return;
  // FOnThreadEnds is tested again on the main thread, where it is read at the moment of the call.
  Synchronize(this, [this] {
    if (FOnThreadEnds) FOnThreadEnds(this);
  });
}

void TThreadWithDesktopAlert::SetDesktopAlertProc(TDesktopAlertProc Proc) {
  std::lock_guard<std::mutex> g(AlertProcLock);
  AlertProc() = std::move(Proc);
}

void TThreadWithDesktopAlert::ShowDesktopAlert(const TDesktopAlertRequest& Request) {
  TDesktopAlertProc P;
  {
    std::lock_guard<std::mutex> g(AlertProcLock);
    // The procedure is copied under the lock and run outside it, so a slow popup, or a procedure
    // that calls SetDesktopAlertProc, never runs while the lock is held.
    P = AlertProc();
  }
  if (P) P(Request);
}

bool BuildEndOfRunAlert(const TThreadWithDesktopAlert& Sender, bool Cancelled, bool ShowDesktopAlert,
                        bool AskedForElevation, const std::wstring& AppTitle, TDesktopAlertRequest& Out) {
  if (!ShowDesktopAlert || AskedForElevation) return false;
  Out = TDesktopAlertRequest();
  Out.Header = AppTitle + L" - " + GetLangConstant(Sender.EndNoticeConstant());
  // Any failed item makes the run a failure, even when nothing was cancelled.
  const bool failed = Cancelled || Sender.LastOperOnError() || Sender.FailedCount() > 0;
  Out.Message = GetLangConstant(failed ? L"QZOpsEndError" : L"QZOpsEndSuccess");
  if (Sender.CountsItems())
    Out.Message += L"\r\n" + GetLangConstantFmt(L"QZOpsEndCounts",
                                                {Sender.DoneCount(), Sender.SkippedCount(), Sender.FailedCount()});
  else if (Sender.FailedCount() > 0)
    Out.Message += L"\r\n" + GetLangConstantFmt(L"QZOpsEndFailedItems", {Sender.FailedCount()});
  // The system icon ids are resource ordinals, cast down to the int the request carries.
  Out.Icon = failed ? static_cast<int>(reinterpret_cast<uintptr_t>(IDI_HAND))
                    : static_cast<int>(reinterpret_cast<uintptr_t>(IDI_ASTERISK));
  Out.DisplayTimeMs = 5000;
  return true;
}
