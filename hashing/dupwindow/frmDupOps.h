#pragma once
// TfrmDupOps, "Manage Duplicates": moves the ticked copies to a folder or deletes them (to the
// Recycle Bin or for good) by handing the list to the copy engine, whose questions, progress
// window and locked-file handling are its own; the dialog waits, disabled, until the run ends.
// Just before the run starts, OnCheckBeforeRun (when set) looks at the copies on disk again: only
// the paths it lets go are handed over, and what it holds (the copies that stay, kept open) is
// held until the run has ended.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fileops/engine/uFileOpTypes.h"
#include "hashing/duplicates/uDuplicateManager.h"
#include "platform/ui/Forms.h"

class TButton;
class TCheckBox;
class TEdit;
class TLabel;
class TRadioButton;
class IFileOpProgress;

class TfrmDupOps : public TForm {
 public:
  explicit TfrmDupOps(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TfrmDupOps"; }

  std::vector<std::wstring> lstDups;  // the full paths to act on
  // Runs the chosen operation (what OK does before closing).
  void BtnOKClick();
  void RunFileOperation(TOperationKind Kind, const std::wstring& Destination);
  std::function<std::shared_ptr<IFileOpProgress>()> NewProgress;
  // Answers what may go now; nullptr or an empty Ready list: nothing runs.
  std::function<std::unique_ptr<TDupRemovalCheck>()> OnCheckBeforeRun;

  TRadioButton *chkMv = nullptr, *chkDel = nullptr;
  TLabel* lblDstFolder = nullptr;
  TEdit* edDestFolder = nullptr;
  TButton *btnBrowse = nullptr, *btnOK = nullptr, *btnCancel = nullptr;
  TCheckBox *chkConfirmOverwrites = nullptr, *chkDel2Recycle = nullptr;

 protected:
  void DoShow() override;

 private:
  bool FEveryOpsAreDone = false;
};
