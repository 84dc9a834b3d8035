#pragma once
// A progress window for archive workers in tests: it shows nothing, answers every question with
// Answer (Cancel unless set) and counts the questions (a silent extraction asks none).
#include <functional>
#include <string>

#include "fileops/engine/IFileOpProgress.h"

namespace qztest {

class TQuietProgress : public IFileOpProgress {
 public:
  int Questions = 0;
  TDlgMessModalResult Answer = dmmrCancel;  // to every question
  bool Cancelled() const override { return false; }
  void SetCancel() override {}
  void WaitWhilePaused() override {}
  bool IsFileLocked(const std::wstring&) override { return false; }
  void SetCurrentThread(TThreadWithDesktopAlert*) override {}
  void SetThreadRunning(bool) override {}
  void SetAskedForElevation() override {}
  bool AskedForElevation() const override { return false; }
  void SetTaskbarState(TFileOpTaskbarState) override {}
  void SetLastActionToExecute(std::function<void()>) override {}
  void ExecuteTerminatingAction() override {}
  void UpdateProgressDisplay(const TFileOpProgressInfo&) override {}
  TFileOpAnswer DisplayMessage(TBtnTypes, TDlgType, const std::wstring&, const std::wstring&,
                               const std::wstring&) override {
    ++Questions;
    return {Answer, {}};
  }
  TDlgMessModalResult ShowLockedFileDialog(const std::wstring&) override { return dmmrCancel; }
  bool ConfirmNukeOnDelete(const std::wstring&) override { return false; }
  bool ContinueDespiteLowDiskSpace() override { return false; }
  void* WindowHandle() const override { return nullptr; }
};

}  // namespace qztest
