#pragma once
// The run of a folder comparison: TTrdCompare walks and pairs both folders on a worker thread
// while the main thread shows the modal TformComparisonProgress ("Folder comparison"): counts,
// a bar, Pause/Resume, Cancel after confirmation, and a switch of the content comparison that
// restarts the run with the new setting.
//
// The worker stops only at its safe points (between directory entries and between items): Pause
// and the abort question hold it there on an event, so a paused worker never holds a lock the
// main thread needs. The abort flag is atomic; the worker reaches the dialog only through
// synchronized calls.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/rtl/Classes.h"
#include "platform/ui/Forms.h"

class TButton;
class TCheckBox;
class TFolderCompare;
class TLabel;
class TProgressBar;
class TformComparisonProgress;

class TTrdCompare : public TThread {
 public:
  // Runs Compare.CompareFolders under Progress's pause and abort; freed on termination.
  TTrdCompare(TFolderCompare& Compare, TformComparisonProgress& Progress);
  // The run went to its end (not aborted, both folders listed).
  bool Completed() const { return FCompleted; }

 protected:
  void Execute() override;

 private:
  TFolderCompare& FCompare;
  TformComparisonProgress& FProgress;
  bool FCompleted = false;
  std::uint64_t FLastUpdate = 0;
  void UpdateForm();
};

class TformComparisonProgress : public TForm {
 public:
  explicit TformComparisonProgress(TComponent* AOwner);
  ~TformComparisonProgress() override;
  std::wstring ClassName() const override { return L"TformComparisonProgress"; }

  std::int64_t ItemsTotal() const { return FItemsTotal; }
  void SetItemsTotal(std::int64_t Value) { FItemsTotal = Value; }
  std::int64_t ItemsCompared() const { return FItemsCompared; }
  void SetItemsCompared(std::int64_t Value);
  bool CompareAborted() const { return FCompareAborted.load(); }
  void SetCompareAborted(bool Value) { FCompareAborted = Value; }
  bool IgnoreContent() const { return FIgnoreContent; }
  // From code: the switch follows without running its click handler.
  void SetIgnoreContent(bool Value);
  void SetLabelIgnoreContent(const std::wstring& Value);
  TThread* ThreadRunning = nullptr;
  bool ThreadFinished = false;

  // The worker's safe point: waits while paused; true when the run is to stop.
  bool CheckPoint();
  bool Paused() const { return FPaused; }
  void Pause();
  void Resume();
  // The abort question (Yes sets the abort flag); tests replace it.
  std::function<bool()> ConfirmAbort;

  TLabel *lblCompared = nullptr, *lblComparedValue = nullptr, *lblTotal = nullptr, *lblTotalValue = nullptr;
  TLabel* lblIgnoreContent = nullptr;
  TProgressBar* prgComparison = nullptr;
  TButton *btnCancel = nullptr, *btnPause = nullptr;
  TCheckBox* ToggleIgnoreContent = nullptr;

 protected:
  bool CloseQuery() override;
  void DoShow() override;

 private:
  std::int64_t FItemsCompared = 0, FItemsTotal = 0;
  std::uint64_t FItemsComparedLastCheckPoint = 0;
  std::atomic<bool> FCompareAborted{false};
  bool FIgnoreContent = false;
  bool FPaused = false;
  bool FSettingToggle = false;
  HANDLE FRunning;  // set while the worker may go on
  void UpdateDisplay(bool Force);
  void UpdateToggleCaption();
};
