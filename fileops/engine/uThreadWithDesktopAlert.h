#pragma once
// The base of every operation thread. When the thread object goes (operation threads free
// themselves when their run ends), it runs its end event on the main thread and waits for it;
// the progress window hooks that event and turns it into the end-of-run desktop notification,
// so descendants never show one themselves.
//
// The notification itself goes through one seam, DesktopAlertProc, which the program wires to
// its popup component; BuildEndOfRunAlert chooses its texts and icon.
#include <atomic>
#include <functional>
#include <string>

#include "platform/rtl/Classes.h"

class TThreadWithDesktopAlert;

// What the end notification shows. Icon is a system icon id: IDI_HAND (error) or IDI_ASTERISK.
struct TDesktopAlertRequest {
  std::wstring Header;
  std::wstring Message;
  int Icon = 0;
  unsigned DisplayTimeMs = 5000;
};
using TDesktopAlertProc = std::function<void(const TDesktopAlertRequest&)>;

class TThreadWithDesktopAlert : public TThread {
 public:
  TThreadWithDesktopAlert() = default;
  // Runs the end event (once) when a descendant has not run it yet.
  ~TThreadWithDesktopAlert() override;

  // Called with the thread as sender when the thread object goes, on the main thread.
  std::function<void(TThreadWithDesktopAlert*)> FOnThreadEnds;

  // The language constant of the notification's header ("QZOpsEndCopy" and so on); "QZOpsEnd" unless a
  // descendant sets another.
  const std::wstring& EndNoticeConstant() const { return FEndNoticeConstant; }
  // A descendant's own failure flag (non-file-system threads); the cancel flag counts as well.
  bool LastOperOnError() const { return FLastOperOnError; }
  // Items the run could not complete (failed, damaged, refused) and went past; the end notice
  // counts them, and a run with any is not a success.
  int FailedCount() const { return FFailedCount.load(); }
  // Items done and items the user chose to pass over, for threads that count them
  // (CountsItems); the end notice then says all three counts.
  bool CountsItems() const { return FCountsItems; }
  int DoneCount() const { return FDoneCount.load(); }
  int SkippedCount() const { return FSkippedCount.load(); }

  // Where the end notification goes; unset: nowhere.
  static void SetDesktopAlertProc(TDesktopAlertProc Proc);
  static void ShowDesktopAlert(const TDesktopAlertRequest& Request);

 protected:
  // Runs FOnThreadEnds on the main thread and waits; only the first call does anything.
  // Descendants call it in their destructor while their members (the progress window) live.
  void DoThreadEnds();
  std::wstring FEndNoticeConstant = L"QZOpsEnd";
  bool FLastOperOnError = false;
  std::atomic<int> FFailedCount{0};
  bool FCountsItems = false;
  std::atomic<int> FDoneCount{0}, FSkippedCount{0};

 private:
  std::atomic<bool> FEndsDone{false};
};

// Steps of the end handler that decide about the popup: none when the window must not show one
// (ShowDesktopAlert off, or the run went to the elevated worker); otherwise the header (title,
// " - ", the sender's text), the outcome text (with the counts of items done, skipped and failed
// for a thread that counts them, else with the count of failed items, when any) and
// icon, 5,000 ms. False when there is no popup.
bool BuildEndOfRunAlert(const TThreadWithDesktopAlert& Sender, bool Cancelled, bool ShowDesktopAlert,
                        bool AskedForElevation, const std::wstring& AppTitle, TDesktopAlertRequest& Out);
