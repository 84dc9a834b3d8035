/*
 * Builds the archive or FTP password form in code and scales its layout to the main form's font
 * size. Every time the form is shown, it shortens the archive path to fit the message label, shows
 * the user field only when asked to, clears the password and picks the control that takes the
 * focus. ShowModal returns 1 for OK and 2 for Cancel.
 */
#include "foundation/ui/frmGetPassWord.h"

#include "foundation/lang/DKLang.h"
#include "foundation/ui/DKLangController.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/frmConfirmationdlg.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

TformGetPassword::TformGetPassword(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"formGetPassword");
  SetCaption(L"Enter Password");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  if (Application.MainForm()) Font().Assign(Application.MainForm()->Font());
  SetClientSize(426, 158);
  DKLanguageController1 = new TDKLanguageController(this);
  auto Label = [this](const wchar_t* Name, const wchar_t* Caption, int X, int Y, int W, int H) {
    auto* L = new TLabel(this);
    L->SetName(Name);
    L->SetParent(this);
    L->SetAutoSize(false);
    L->SetCaption(Caption);
    L->SetBounds(X, Y, W, H);
    return L;
  };
  Image1 = new TImage(this);
  Image1->SetName(L"Image1");
  Image1->SetParent(this);
  Image1->SetBounds(12, 12, 32, 32);
  Image1->Picture().Icon().SetHandle(LoadIconW(nullptr, IDI_QUESTION), false);
  lblMsg = Label(L"lblMsg", L"", 56, 10, 360, 34);
  // An archive path containing '&' is shown as written, not as an accelerator.
  lblMsg->SetShowAccelChar(false);
  lbUser = Label(L"lbUser", L"&User", 56, 52, 80, 20);
  edTypeUserName = new TEdit(this);
  edTypeUserName->SetName(L"edTypeUserName");
  edTypeUserName->SetParent(this);
  edTypeUserName->SetBounds(140, 50, 274, 22);
  lbPassword = Label(L"lbPassword", L"&Password", 56, 80, 80, 20);
  edTypePwd = new TEdit(this);
  edTypePwd->SetName(L"edTypePwd");
  edTypePwd->SetParent(this);
  edTypePwd->SetBounds(140, 78, 274, 22);
  edTypePwd->SetPasswordChar(L'*');
  // Alt+U and Alt+P move the focus to the matching edit.
  lbUser->FocusControl = edTypeUserName;
  lbPassword->FocusControl = edTypePwd;
  chkShowPwd = new TCheckBox(this);
  chkShowPwd->SetName(L"chkShowPwd");
  chkShowPwd->SetParent(this);
  chkShowPwd->SetCaption(L"&Show password");
  chkShowPwd->SetBounds(140, 104, 200, 20);
  chkShowPwd->OnClick = [this](TObject*) { chkShowPwdClick(); };
  btnOK = new TButton(this);
  btnOK->SetName(L"btnOK");
  btnOK->SetParent(this);
  btnOK->SetCaption(L"&Ok");
  btnOK->ModalResult = 1;
  btnOK->SetDefault(true);
  btnOK->SetBounds(250, 126, 80, 26);
  btnCancel = new TButton(this);
  btnCancel->SetName(L"btnCancel");
  btnCancel->SetParent(this);
  btnCancel->SetCaption(L"&Cancel");
  btnCancel->ModalResult = 2;
  btnCancel->SetCancel(true);
  btnCancel->SetBounds(336, 126, 80, 26);
  btnHelp = new TButton(this);
  btnHelp->SetName(L"btnHelp");
  btnHelp->SetParent(this);
  btnHelp->SetCaption(L"&Help");
  // The hidden Help button has no bounds of its own and never shows.
  btnHelp->SetVisible(false);
  // The layout is made for a 9-point font. A main-form font of another size (at 96 dpi; other
  // densities scale the whole form) scales it along. Bounds only: the form already has that
  // font, and scaling it again would enlarge the text twice. Without a main form the layout stays.
  int Size = Application.MainForm() ? Application.MainForm()->Font().Size() : 9;
  // With a 10-point font, the password edit at 140,78 sized 274x22 moves to 156,87 and becomes
  // 304x24. The client area grows from 426x158 to 473x176.
  if (Size != 9 && Size > 0 && Screen.PixelsPerInch() == 96) {
    auto S = [Size](int V) { return MulDiv(V, Size, 9); };
    int W = ClientWidth(), H = ClientHeight();
    // Only direct children are scaled, hidden ones included; every control here is parented to the
    // form.
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* C = Controls(i);
      // Edges, not sizes, so that neighbours keep their gaps.
      int L = S(C->Left()), T = S(C->Top());
      C->SetBounds(L, T, S(C->Left() + C->Width()) - L, S(C->Top() + C->Height()) - T);
    }
    SetClientSize(S(W), S(H));
  }
  OnShow = [this](TObject*) { FormShow(); };
}

void TformGetPassword::FormShow() {
  std::wstring Shown = ArcPathName;
  {
    TWindowDC DC(nullptr);
    TSelectObject Font(DC.get(), lblMsg->Font().Handle());
    std::wstring Short;
    // When the path is too wide for the label, the shortened and trimmed text replaces it. The
    // font stays selected only inside this block.
    if (MinimizeTextToWidth(DC.get(), ArcPathName, lblMsg->Width(), Short, false)) Shown = Trim(Short);
  }
  lblMsg->SetCaption(GetLangConstantFmt(L"QZArcPwdNeeded", {Shown}));
  ApplyThemeToControls(this);
  lbUser->SetVisible(ShowUserField);
  edTypeUserName->SetVisible(ShowUserField);
  // The password is cleared on every show, and the mask is reapplied from the box's current state.
  edTypePwd->SetText(L"");
  chkShowPwdClick();
  // The focus goes to the user name when that field is shown and still empty, and to the password
  // otherwise.
  SetActiveControl(ShowUserField && edTypeUserName->Text().empty() ? edTypeUserName : edTypePwd);
  NotifyConfirmDialogShown(this);
}

// A password character of 0 shows the text in the clear.
void TformGetPassword::chkShowPwdClick() { edTypePwd->SetPasswordChar(chkShowPwd->Checked() ? 0 : L'*'); }
