#include "hashing/dupwindow/frmDupOps.h"

#include "fileops/engine/trdFileOperations.h"
#include "fileops/progress/frmFileOpProgr.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/StdCtrls.h"

TfrmDupOps::TfrmDupOps(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"frmDupOps");
  SetCaption(L"Manage Duplicates");
  SetBorderStyle(bsDialog);
  SetPosition(poOwnerFormCenter);
  SetClientSize(480, 250);
  auto Radio = [this](const wchar_t* Name, int Y) {
    auto* R = new TRadioButton(this);
    R->SetName(Name);
    R->SetParent(this);
    R->SetBounds(12, Y, 456, 20);
    return R;
  };
  auto Check = [this](const wchar_t* Name, int Y) {
    auto* C = new TCheckBox(this);
    C->SetName(Name);
    C->SetParent(this);
    C->SetBounds(32, Y, 436, 20);
    C->SetChecked(true);
    return C;
  };
  chkMv = Radio(L"chkMv", 12);
  lblDstFolder = new TLabel(this);
  lblDstFolder->SetParent(this);
  lblDstFolder->SetBounds(32, 38, 436, 18);
  edDestFolder = new TEdit(this);
  edDestFolder->SetName(L"edDestFolder");
  edDestFolder->SetParent(this);
  edDestFolder->SetBounds(32, 58, 400, 22);
  btnBrowse = new TButton(this);
  btnBrowse->SetParent(this);
  btnBrowse->SetCaption(L"...");
  btnBrowse->SetBounds(436, 57, 32, 24);
  btnBrowse->OnClick = [this](TObject*) {
    std::wstring Folder = Trim(edDestFolder->Text());
    if (BrowseForFolder(GetLangConstant(L"QZListFindAddSrcFolder"), Folder, false)) edDestFolder->SetText(Folder);
  };
  chkConfirmOverwrites = Check(L"chkConfirmOverwrites", 88);
  chkDel = Radio(L"chkDel", 128);
  chkDel2Recycle = Check(L"chkDel2Recycle", 154);
  btnOK = new TButton(this);
  btnOK->SetName(L"btnOK");
  btnOK->SetParent(this);
  btnOK->SetCaption(L"&OK");
  btnOK->SetDefault(true);
  btnOK->SetBounds(292, 212, 84, 28);
  btnOK->OnClick = [this](TObject*) {
    BtnOKClick();
    SetModalResult(mrOk);
  };
  btnCancel = new TButton(this);
  btnCancel->SetName(L"btnCancel");
  btnCancel->SetParent(this);
  btnCancel->SetCaption(L"&Cancel");
  btnCancel->SetCancel(true);
  btnCancel->ModalResult = mrCancel;
  btnCancel->SetBounds(384, 212, 84, 28);
  NewProgress = [] { return std::shared_ptr<IFileOpProgress>(TfrmFileOpProgr::Create()); };
}

void TfrmDupOps::DoShow() {
  TForm::DoShow();
  const std::wstring Count = FormatFloat(L"#,##0", static_cast<double>(lstDups.size()));
  if (!lstDups.empty() && !chkDel->Checked()) chkMv->SetChecked(true);
  chkMv->SetCaption(GetLangConstantFmt(L"QZDupCleanMoveNItems", {Count}));
  chkDel->SetCaption(GetLangConstantFmt(L"QZDupCleanDelNItems", {Count}));
  chkConfirmOverwrites->SetCaption(GetLangConstant(L"QZDiffSyncConfirmOverwrite"));
  lblDstFolder->SetCaption(GetLangConstant(L"QZDialogOpenSelectDir"));
  chkDel2Recycle->SetCaption(GetLangConstant(L"QZDiffSyncDeleteToRecycleBin"));
  ApplyThemeToControls(this);
}

void TfrmDupOps::BtnOKClick() {
  if (chkMv->Enabled() && chkMv->Checked()) RunFileOperation(okMove, Trim(edDestFolder->Text()));
  if (chkDel->Enabled() && chkDel->Checked()) RunFileOperation(chkDel2Recycle->Checked() ? okRecycle : okKill, L"");
}

void TfrmDupOps::RunFileOperation(TOperationKind Kind, const std::wstring& Destination) {
  if (lstDups.empty()) return;
  FEveryOpsAreDone = false;
  auto* t = new TtrdFileOperations(NewProgress());
  t->ActionToPerformAtTerminate = [this] { FEveryOpsAreDone = true; };
  t->OperationKind = Kind;
  t->SrcAndDstPopulatedByCaller = false;
  t->UseSystemForFileOperationsForVistaUp = GlobalSettings::General::UseSystemForFileOperationsForVistaUp;
  t->ListPaths = lstDups;
  t->DestPath = Destination;
  t->SetCurDir(Destination);
  if (!chkConfirmOverwrites->Checked()) t->ActOnExistingDestination = aqConfirmOnce;
  t->SetPriority(tpNormal);
  t->ProgressOnTop = true;
  StartFileOperationAndWait(t, FEveryOpsAreDone, [this](bool Enabled) { SetEnabled(Enabled); });
}
