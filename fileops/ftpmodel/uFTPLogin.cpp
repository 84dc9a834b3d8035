// The password dialog of an FTP site (apart from the location: the control layer's names clash
// with the archive layer's).
#include "fileops/ftpmodel/uFTPPanels.h"
#include "foundation/ui/frmGetPassWord.h"
#include "platform/ui/StdCtrls.h"

bool AskFTPLogin(const std::wstring& Site, std::wstring& User, std::wstring& Password) {
  TformGetPassword Dlg(nullptr);
  Dlg.ArcPathName = Site;
  Dlg.ShowUserField = true;
  Dlg.edTypeUserName->SetText(User);
  if (Dlg.ShowModal() != mrOk) return false;
  User = Dlg.edTypeUserName->Text();
  Password = Dlg.edTypePwd->Text();
  return true;
}
