// The password and certificate dialogs of an FTP site (apart from the location: the control layer's names clash
// with the archive layer's).
#include "fileops/ftpmodel/uFTPPanels.h"
#include "foundation/lang/DKLang.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "foundation/ui/frmGetPassWord.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/StdCtrls.h"

// Two modal prompts for an FTP site. AskFTPLogin fills the password dialog with the site and the
// user name known so far, and returns the typed user and password, or false unless the dialog ends
// with OK. AskFTPCertificate builds a task dialog that lists each problem flagged on a server
// certificate along with its details, and turns the user's choice into refuse, trust once or trust
// always.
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

TFTPCertificateAnswer AskFTPCertificate(const std::wstring& Site, const TSSLPeerCertificate& C, bool Changed) {
  std::wstring host = Site;
  // The site text may end in ":port", so cutting at the last colon leaves the host for the
  // name-mismatch line, e.g. "host:990" gives "host"; text without a colon stays whole.
  const std::size_t colon = host.rfind(L':');
  if (colon != std::wstring::npos) host.resize(colon);
  std::wstring why;
  // Each problem gets its own line: the first is added as it stands, and each later one comes
  // after a newline, so the list never starts with an empty line.
  auto add = [&why](const std::wstring& T) { why += (why.empty() ? L"" : L"\n") + T; };
  if (C.Problems & cpSelfSigned) add(GetLangConstant(L"QZFTPCertSelfSigned"));
  if (C.Problems & cpUnknownIssuer) add(GetLangConstant(L"QZFTPCertUnknownIssuer"));
  if (C.Problems & cpExpired) add(GetLangConstant(L"QZFTPCertExpired"));
  if (C.Problems & cpNotYetValid) add(GetLangConstant(L"QZFTPCertNotYetValid"));
  if (C.Problems & cpNameMismatch) add(Format(GetLangConstant(L"QZFTPCertNameMismatch"), {host}));
  if (C.Problems & cpOther) add(Format(GetLangConstant(L"QZFTPCertOther"), {C.OtherProblem}));
  TTaskDialog D;
  D.WindowTitle = L"FTPS";
  D.MainInstruction = GetLangConstant(Changed ? L"QZFTPCertChanged" : L"QZFTPCertNotTrusted");
  D.Content = Format(GetLangConstant(L"QZFTPCertServer"), {Site}) + L"\n" + why + L"\n\n" +
              Format(GetLangConstant(L"QZFTPCertSubject"), {C.Subject}) + L"\n" +
              Format(GetLangConstant(L"QZFTPCertIssuer"), {C.Issuer}) + L"\n" +
              Format(GetLangConstant(L"QZFTPCertValidity"), {C.ValidFrom, C.ValidTo}) + L"\n" +
              Format(GetLangConstant(L"QZFTPCertFingerprint"), {C.Fingerprint});
  D.CustomButtons = GetLangConstant(L"QZFTPCertTrust");
  D.VerificationText = Format(GetLangConstant(L"QZFTPCertTrustAlways"), {Site});
  // Cancel is the default: a stray Enter trusts nothing.
  const int r = D.Execute(cbCancel, tdrCancel, 0, tiWarning);
  // Anything but the custom trust button refuses, closing the dialog included; after that button,
  // the verification box decides between trusting always and trusting once.
  if (r != tdrFirstCustom) return TFTPCertificateAnswer::Refuse;
  return D.VerificationChecked ? TFTPCertificateAnswer::Always : TFTPCertificateAnswer::Once;
}
