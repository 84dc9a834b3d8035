#pragma once
// TfrmDiffOps, "Sync operations": what a synchronisation of the folder compare will do (copies
// and moves both ways, or deletions on either side), with a box per group, the overwrite
// confirmation and the Recycle Bin choice. OK hands the ticked groups one after another to the
// copy engine (TtrdFileOperations with the pairs as the caller made them), so its questions,
// progress window and locked-file handling are the engine's; the dialog waits for each group's
// end in a message loop, disabled meanwhile.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fileops/engine/uFileOpTypes.h"
#include "platform/ui/Forms.h"

class TButton;
class TCheckBox;
class TEdit;
class TLabel;
class TPanel;
class IFileOpProgress;

enum TSyncOperation { soCopy, soMove, soDelete };

class TfrmDiffOps : public TForm {
 public:
  explicit TfrmDiffOps(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TfrmDiffOps"; }

  TSyncOperation Operation() const { return FOperation; }
  void SetOperation(TSyncOperation Value);
  const std::wstring& LeftDest() const { return FLeftDest; }
  const std::wstring& RightDest() const { return FRightDest; }
  void SetLeftDest(const std::wstring& Value);
  void SetRightDest(const std::wstring& Value);

  std::vector<std::wstring> lstCopyLTR, lstCopyRTL, lstMoveLTR, lstMoveRTL, lstDelL, lstDelR;

  // Runs the ticked groups in their order (what OK does before closing).
  void BtnOKClick();
  // One group through the copy engine; returns when its run has ended.
  void RunFileOperation(TOperationKind Kind, const std::wstring& Destination, const std::vector<std::wstring>& List);
  // The progress of each run; by default the engine's progress window (tests give their own).
  std::function<std::shared_ptr<IFileOpProgress>()> NewProgress;

  TPanel *pnlCopyMove = nullptr, *pnlDelete = nullptr;
  TCheckBox *chkCpLTR = nullptr, *chkCpRTL = nullptr, *chkMvLTR = nullptr, *chkMvRTL = nullptr,
            *chkConfirmOverwrites = nullptr, *chkDelL = nullptr, *chkDelR = nullptr, *chkDel2Recycle = nullptr;
  TLabel *lblLeftFolder = nullptr, *lblRightFolder = nullptr;
  TEdit *edLeftDest = nullptr, *edRightDest = nullptr;
  TButton *btnOK = nullptr, *btnCancel = nullptr;

 protected:
  void DoShow() override;

 private:
  TSyncOperation FOperation = soCopy;
  std::wstring FLeftDest, FRightDest;
  bool FEveryOpsAreDone = false;
  int FDesignedHeight = 0;
};
