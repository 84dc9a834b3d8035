/*
 * Builds the "Manage Duplicates" dialog and runs its operation. The constructor lays out the
 * controls and sets NewProgress to the engine's progress window. DoShow writes the count of
 * lstDups into the captions each time the dialog appears. OK hands off to RunFileOperation, which
 * narrows the paths through OnCheckBeforeRun, turns the choice into a TOperationRequest and waits,
 * with the dialog disabled, until the request's OnEnded callback sets FEveryOpsAreDone.
 */
#include "hashing/dupwindow/frmDupOps.h"

#include <set>

#include "fileops/engine/trdFileOperations.h"
#include "fileops/progress/frmFileOpProgr.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ControlMakers.h"
#include "platform/ui/StdCtrls.h"

TfrmDupOps::TfrmDupOps(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"frmDupOps");
  SetCaption(L"Manage Duplicates");
  SetBorderStyle(bsDialog);
  SetPosition(poOwnerFormCenter);
  SetClientSize(480, 250);
  // Every check box made through this starts ticked, so overwrites are confirmed and deletion goes
  // to the Recycle Bin unless the user unticks them.
  auto Check = [this](const wchar_t* Name, int Y) {
    auto* C = NewCheckBox(this, Name, L"", 32, Y, 436);
    C->SetChecked(true);
    return C;
  };
  chkMv = NewRadioButton(this, L"chkMv", L"", 12, 12, 456);
  // The label follows its caption (set when shown).
  lblDstFolder = NewLabel(this, L"", 32, 38, 436, 18, true);
  edDestFolder = NewEdit(this, L"edDestFolder", 32, 58, 400);
  btnBrowse = NewButton(this, nullptr, L"...", 436, 57, 32, 24);
  btnBrowse->OnClick = [this](TObject*) {
    std::wstring Folder = Trim(edDestFolder->Text());
    if (BrowseForFolder(GetLangConstant(L"QZListFindAddSrcFolder"), Folder, false)) edDestFolder->SetText(Folder);
  };
  chkConfirmOverwrites = Check(L"chkConfirmOverwrites", 88);
  chkDel = NewRadioButton(this, L"chkDel", L"", 12, 128, 456);
  chkDel2Recycle = Check(L"chkDel2Recycle", 154);
  const TOKCancelButtons Buttons = NewOKCancel(this, 292, 212, [this] { BtnOKClick(); });
  btnOK = Buttons.OK;
  btnCancel = Buttons.Cancel;
  NewProgress = [] { return std::shared_ptr<IFileOpProgress>(TfrmFileOpProgr::Create()); };
}

void TfrmDupOps::DoShow() {
  TForm::DoShow();
  const std::wstring Count = FormatFloat(L"#,##0", static_cast<double>(lstDups.size()));
  // With items to act on, move is the default unless delete was already chosen; the count uses
  // digit grouping, so 1234 copies show as "1,234" where the separator is a comma.
  if (!lstDups.empty() && !chkDel->Checked()) chkMv->SetChecked(true);
  chkMv->SetCaption(GetLangConstantFmt(L"QZDupCleanMoveNItems", {Count}));
  chkDel->SetCaption(GetLangConstantFmt(L"QZDupCleanDelNItems", {Count}));
  chkConfirmOverwrites->SetCaption(GetLangConstant(L"QZDiffSyncConfirmOverwrite"));
  lblDstFolder->SetCaption(GetLangConstant(L"QZDialogOpenSelectDir"));
  chkDel2Recycle->SetCaption(GetLangConstant(L"QZDiffSyncDeleteToRecycleBin"));
  ApplyThemeToControls(this);
}

void TfrmDupOps::BtnOKClick() {
  // A disabled option never runs, whatever its check state; for delete, chkDel2Recycle picks
  // recycling over deleting for good.
  if (chkMv->Enabled() && chkMv->Checked()) RunFileOperation(okMove, Trim(edDestFolder->Text()));
  if (chkDel->Enabled() && chkDel->Checked()) RunFileOperation(chkDel2Recycle->Checked() ? okRecycle : okKill, L"");
}

void TfrmDupOps::RunFileOperation(TOperationKind Kind, const std::wstring& Destination) {
  if (lstDups.empty()) return;
  std::vector<std::wstring> Paths = lstDups;
  std::unique_ptr<TDupRemovalCheck> Check;
  if (OnCheckBeforeRun) {
    // The check reads files and may take a while: no second OK meanwhile.
    SetEnabled(false);
    try {
      Check = OnCheckBeforeRun();
    } catch (...) {
      SetEnabled(true);
      throw;
    }
    SetEnabled(true);
    std::set<std::wstring> Ready;
    if (Check) Ready.insert(Check->Ready.begin(), Check->Ready.end());
    // Only paths listed in Ready survive, and a null check leaves Ready empty so nothing runs;
    // e.g. three ticked copies with two in Ready hand just those two to the engine.
    std::erase_if(Paths, [&](const std::wstring& P) { return !Ready.count(P); });
    if (Paths.empty()) return;
  }
  // Cleared before the thread starts so the wait cannot see a finished flag left by an earlier
  // run.
  FEveryOpsAreDone = false;
  TOperationRequest R;
  R.Kind = Kind == okMove ? opMoveRename : Kind == okRecycle ? opRecycle : opKill;
  R.SourcePaths = Paths;
  R.TargetPath = Destination;
  // For a delete Destination is empty, so the target and the current directory are both empty.
  R.CurrentDirectory = Destination;
  R.Options.UseSystemForFileOperations = GlobalSettings::General::UseSystemForFileOperationsForVistaUp;
  R.Options.ConfirmOverwrites = chkConfirmOverwrites->Checked();
  R.Options.ProgressOnTop = true;
  R.OnEnded = [this] { FEveryOpsAreDone = true; };
  auto* t = new TtrdFileOperations(NewProgress());
  t->TakeRequest(R);
  t->SetPriority(tpNormal);
  // Check, holding the copies that stay, lives until the run has ended.
  StartFileOperationAndWait(t, FEveryOpsAreDone, [this](bool Enabled) { SetEnabled(Enabled); });
}
