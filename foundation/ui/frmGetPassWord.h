#pragma once
// The password of an archive, and for an FTP site also the user name. Create it, set
// ArcPathName (and ShowUserField with the user-name edit's text for an FTP site), ShowModal
// (1 OK, 2 Cancel), then read edTypePwd and edTypeUserName; the caller frees it.
#include <string>

#include "platform/ui/Forms.h"

class TButton;
class TCheckBox;
class TEdit;
class TImage;
class TLabel;
class TDKLanguageController;

class TformGetPassword : public TForm {
 public:
  explicit TformGetPassword(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TformGetPassword"; }
  TLabel *lblMsg, *lbUser, *lbPassword;
  TEdit *edTypeUserName, *edTypePwd;
  TCheckBox* chkShowPwd;
  TButton *btnOK, *btnCancel, *btnHelp;
  TImage* Image1;
  std::wstring ArcPathName;
  bool ShowUserField = false;
  TDKLanguageController* DKLanguageController1;
  void chkShowPwdClick();

 private:
  void FormShow();
};
