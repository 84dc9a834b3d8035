#pragma once
// "Extract archive": the small modal dialog that asks where archives (or items of an archive)
// are extracted, with a history of destinations shared with the create-archive dialog
// ([RecentDest] "Rec1".. of the settings file), an optional password and whether each archive
// gets a folder of its own. In its reduced form (ConfirmForFTP) it confirms the destination of
// a download from an FTP site.
//
// Callers set DstPath to the operation's target and Filter to "*.*", call ShowModal (1 OK, 2
// Cancel) and read DstPath, CreateOneFolderPerArc, Password and Filter. OK refuses a destination
// that cannot be created (the dialog stays open). A relative destination is resolved once,
// against the current folder, and DstPath then gives that absolute folder, so the folder that
// was checked is the folder that is used.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"

class TButton;
class TCheckBox;
class TEdit;
class TGroupBox;
class TLabel;
class TPanel;
class TMyFormSpComboList;

class TformExtractArchive : public TForm {
 public:
  explicit TformExtractArchive(TComponent* AOwner);
  ~TformExtractArchive() override;
  std::wstring ClassName() const override { return L"TformExtractArchive"; }

  std::wstring DstPath() const;
  void SetDstPath(const std::wstring& Value);
  std::wstring Filter() const;
  void SetFilter(const std::wstring& Value);
  std::wstring Password() const;
  bool CreateOneFolderPerArc() const;
  bool ConfirmForFTP = false;
  // The boxes, for callers that do not reach the controls.
  void SetCreateOneFolderPerArc(bool Value);
  void SetPassword(const std::wstring& Value);
  bool ShowPassword() const;
  void SetShowPassword(bool Value);
  bool PasswordBoxShown() const;
  int HistoryCount() const;

  // For items of one archive: the one-folder box cleared, the destination set, mask "*.*".
  void PrepareForItems(const std::wstring& Destination);

  // Handlers.
  void FormShow();
  void FormClose();
  void btnOKClick();
  void TntChkShowPwdClick();
  void FormPopupPathBeforePopup();
  void cboPathAndHistClick();
  void LoadFromIni();
  void SaveToIni();

  // Controls.
  TLabel *lblDstPath, *lblFilter;
  TEdit *cboPathAndHist, *cboFilter;
  TButton *btnBrowse, *btnHistory;
  TGroupBox* gbSetPassword;
  TEdit* TntEdTypePwd;
  TCheckBox* TntChkShowPwd;
  TCheckBox* chkCreateFolderForEach;
  TPanel* pnlButtons;
  TButton *btnOK, *btnCancel, *btnHelp;
  TMyFormSpComboList* FormEditPathList;  // the history drop-down

  // The folder the destination check resolves a relative text against (default: the process's
  // current folder).
  std::wstring BaseFolder;
  // Where the history lives (default: the program's settings file).
  std::wstring IniFileName;

 private:
  std::wstring FDstPath, FFilter;
};

class TStringList;
// "Some items failed. Do you want to continue anyway?" with the failures in the log: true on OK.
bool ConfirmContinueWhenErrors(const TStringList& Errors);

// The destination of the dialog resolved for use: a text without a drive ("x:") that does not
// begin with "\\" is taken below BaseFolder. Blank stays blank.
std::wstring ResolveExtractDestination(const std::wstring& Typed, const std::wstring& BaseFolder);
// The history after Entry was used: Entry on top, an equal line (ignoring case) removed, at most
// Max lines.
void PushDestinationHistory(std::vector<std::wstring>& Lines, const std::wstring& Entry, size_t Max);

// What the extract and create dialogs share: the destination history ([RecentDest] "Rec1".. of
// File) in its drop-down, opened by Button under Edit, and the process's current folder.
class TButton;
class TEdit;
class TComponent;
TMyFormSpComboList* MakeDestinationHistory(TComponent* Owner, TEdit* Edit, TButton* Button);
void LoadDestinationHistory(TMyFormSpComboList* List, const std::wstring& File, size_t Max);
void SaveDestinationHistory(TMyFormSpComboList* List, const std::wstring& File, size_t Max);
void PushDestination(TMyFormSpComboList* List, const std::wstring& Entry, size_t Max);
std::wstring CurrentFolderPath();
// The font of the main form, given to the dialog as it is made (the layout is made for 9 points).
void UseMainFormFont(TForm* Dialog);
// The row at the foot of both: the bottom panel "pnlButtons", 40 high, with "OK" (the default
// button, which runs OnOK), "Cancel" (Escape, mrCancel) and a hidden "Help", 80 wide and 86 apart
// from X, all three owned by the dialog.
struct TArchiveDialogButtons {
  TPanel* Panel;
  TButton *OK, *Cancel, *Help;
};
TArchiveDialogButtons NewArchiveDialogButtons(TForm* Dialog, int X, std::function<void()> OnOK);
