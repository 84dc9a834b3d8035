#pragma once
// The confirmation dialog of operations: a text with an icon by kind, any of nine buttons, a box
// that turns Yes, No and Ignore into their "to all" forms, an expandable operation log, and a
// Rename button that lets the user choose a new target name on the spot. It frees itself when
// closed: create it with new, call Design, then ShowModal, and use only the result.
#include <functional>
#include <string>

#include "foundation/common/frmConfirmationdlgTypes.h"
#include "platform/ui/Forms.h"

class TButton;
class TCheckBox;
class TImage;
class TLabel;
class TMemo;
class TPanel;
class TDKLanguageController;

// The path the Rename button starts from, and after a confirmed choice the path chosen.
extern std::wstring FileToRenameIfAny;
// Asks for the new name (default: the save dialog titled "Change the item name"); true when the
// user confirmed, with Path set.
extern std::function<bool(std::wstring& Path)> ConfirmRenameChooser;
// Called once a confirmation or password dialog is on screen (hosts and tests).
extern std::function<void(TCustomForm* Dialog)> ConfirmDialogOnShown;
// Calls ConfirmDialogOnShown for Dialog once it has had time to paint.
void NotifyConfirmDialogShown(TCustomForm* Dialog);

class TfrmConfirmDialog : public TForm {
 public:
  explicit TfrmConfirmDialog(TComponent* AOwner);
  ~TfrmConfirmDialog() override;
  std::wstring ClassName() const override { return L"TfrmConfirmDialog"; }
  void Design(TBtnTypes BtnsTypes, TDlgType DialogType, const std::wstring& aTitle, const std::wstring& Text);

  TButton *btnElevate, *btnYes, *btnNo, *btnOK, *btnCancel, *btnRetry, *btnIgnore, *btnRename, *btnViewLog;
  TMemo* MemLog;
  TLabel* lblText;
  TImage* VirtualImage1;
  TPanel* pnlApplyToAll;
  TPanel* pnlBtns;
  TCheckBox* chkApplytoAll;
  TDlgType pDialogType = dtCustom;
  TDKLanguageController* DKLanguageController1;
  // The control that had the focus before the check box.
  TWinControl* FPrevWinControl = nullptr;

 private:
  void FormShow();
  void ClickToAll(int Single, int ToAll);
  // Records Control as FPrevWinControl unless it is the check box.
  void SetFocusedControl(TWinControl* Control);
  void chkApplytoAllClick();
  void btnViewLogClick();
  void btnRenameClick();
  void LayoutButtons();
  int ButtonsWidth() const;
  bool FLogShown = false;
  HICON FShieldIcon = nullptr;  // on btnElevate, which does not own it
};
