/*
 * Builds the "Sync operations" dialog in code and runs it. SetOperation shows one of the two
 * panels and sizes the form to fit. DoShow ticks and captions each group box from its list.
 * BtnOKClick passes each ticked group, in a fixed order, to RunFileOperation, which makes one
 * engine request and waits until that run has ended before the next group starts.
 */
#include "compare/windows/frmDiffOps.h"

#include "compare/windows/DiffControls.h"
#include "compare/folders/DiffFolderItems.h"
#include "fileops/engine/trdFileOperations.h"
#include "fileops/progress/frmFileOpProgr.h"
#include "foundation/lang/DKLang.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ControlMakers.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace {

// The boxes are made without captions because DoShow writes them each time the dialog is shown,
// with the item counts filled in.
TCheckBox* NewCheck(TWinControl* Parent, const wchar_t* Name, int X, int Y, int W) {
  return NewCheckBox(Parent, Name, L"", X, Y, W);
}

}  // namespace

TfrmDiffOps::TfrmDiffOps(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"frmDiffOps");
  SetCaption(L"Sync operations");
  SetBorderStyle(bsDialog);
  SetPosition(poOwnerFormCenter);
  SetClientSize(520, 330);
  pnlCopyMove = NewPanel(this, L"pnlCopyMove", alTop, 200);
  // The folder labels follow their captions (set when shown).
  lblLeftFolder = NewLabel(pnlCopyMove, L"", 12, 8, 490, 18, true);
  edLeftDest = NewEdit(pnlCopyMove, L"edLeftDest", 12, 28, 496);
  edLeftDest->SetReadOnly(true);
  lblRightFolder = NewLabel(pnlCopyMove, L"", 12, 56, 490, 18, true);
  edRightDest = NewEdit(pnlCopyMove, L"edRightDest", 12, 76, 496);
  edRightDest->SetReadOnly(true);
  chkCpLTR = NewCheck(pnlCopyMove, L"chkCpLTR", 12, 106, 240);
  chkCpRTL = NewCheck(pnlCopyMove, L"chkCpRTL", 262, 106, 240);
  chkMvLTR = NewCheck(pnlCopyMove, L"chkMvLTR", 12, 130, 240);
  chkMvRTL = NewCheck(pnlCopyMove, L"chkMvRTL", 262, 130, 240);
  chkConfirmOverwrites = NewCheck(pnlCopyMove, L"chkConfirmOverwrites", 12, 162, 490);
  chkConfirmOverwrites->SetChecked(true);
  pnlDelete = NewPanel(this, L"pnlDelete", alTop, 80);
  chkDelL = NewCheck(pnlDelete, L"chkDelL", 12, 8, 240);
  chkDelR = NewCheck(pnlDelete, L"chkDelR", 262, 8, 240);
  chkDel2Recycle = NewCheck(pnlDelete, L"chkDel2Recycle", 12, 40, 490);
  chkDel2Recycle->SetChecked(true);
  const TOKCancelButtons Buttons = NewOKCancel(this, 332, 292, [this] { BtnOKClick(); });
  btnOK = Buttons.OK;
  btnCancel = Buttons.Cancel;
  // This is the height with both panels visible. SetOperation subtracts the hidden panel's height
  // from it, so calling SetOperation more than once always starts from the full layout.
  FDesignedHeight = Height();
  NewProgress = [] { return std::shared_ptr<IFileOpProgress>(TfrmFileOpProgr::Create()); };
}

void TfrmDiffOps::SetOperation(TSyncOperation Value) {
  FOperation = Value;
  const bool del = Value == soDelete;
  pnlCopyMove->SetVisible(!del);
  pnlDelete->SetVisible(del);
  // For example, soDelete hides pnlCopyMove (200) and leaves the full height minus 200; copy or
  // move hides pnlDelete and leaves the full height minus 80.
  SetHeight(FDesignedHeight - (del ? pnlCopyMove->Height() : pnlDelete->Height()));
  // The new client height moves the bottom, so OK and Cancel are placed again, 38 above it.
  const int bottom = ClientHeight() - 38;
  btnOK->SetTop(bottom);
  btnCancel->SetTop(bottom);
}

void TfrmDiffOps::SetLeftDest(const std::wstring& Value) {
  FLeftDest = Value;
  edLeftDest->SetText(Value);
}

void TfrmDiffOps::SetRightDest(const std::wstring& Value) {
  FRightDest = Value;
  edRightDest->SetText(Value);
}

void TfrmDiffOps::DoShow() {
  TForm::DoShow();
  struct Group {
    TCheckBox* Box;
    const std::vector<std::wstring>* List;
    const wchar_t* Caption;
  };
  const Group groups[] = {
      {chkCpLTR, &lstCopyLTR, L"QZDiffSyncCopyNItemsL2R"}, {chkCpRTL, &lstCopyRTL, L"QZDiffSyncCopyNItemsR2L"},
      {chkMvLTR, &lstMoveLTR, L"QZDiffSyncMoveNItemsL2R"}, {chkMvRTL, &lstMoveRTL, L"QZDiffSyncMoveNItemsR2L"},
      {chkDelL, &lstDelL, L"QZDiffSyncDeleteNItemsL"},     {chkDelR, &lstDelR, L"QZDiffSyncDeleteNItemsR"}};
  // A box for an empty list starts unticked and disabled, so it cannot be ticked and BtnOKClick
  // skips its group.
  for (const Group& g : groups) {
    g.Box->SetChecked(!g.List->empty());
    g.Box->SetEnabled(!g.List->empty());
    // Each list holds two entries per item, so 6 entries show as 3 items.
    g.Box->SetCaption(GetLangConstantFmt(g.Caption, {std::to_wstring(g.List->size() / 2)}));
  }
  chkConfirmOverwrites->SetCaption(GetLangConstant(L"QZDiffSyncConfirmOverwrite"));
  lblLeftFolder->SetCaption(GetLangConstant(L"QZDiffSyncDestR2L"));
  lblRightFolder->SetCaption(GetLangConstant(L"QZDiffSyncDestL2R"));
  chkDel2Recycle->SetCaption(GetLangConstant(L"QZDiffSyncDeleteToRecycleBin"));
  ApplyThemeToControls(this);
}

void TfrmDiffOps::BtnOKClick() {
  // A box counts as ticked only if it is both enabled and checked, which rules out groups with
  // empty lists.
  auto ticked = [](TCheckBox* B) { return B->Enabled() && B->Checked(); };
  // Left-to-right groups go to the right destination edit and right-to-left groups to the left
  // one. Copies run before moves, and moves before deletions.
  if (ticked(chkCpLTR)) RunFileOperation(okCopy, edRightDest->Text(), lstCopyLTR);
  if (ticked(chkCpRTL)) RunFileOperation(okCopy, edLeftDest->Text(), lstCopyRTL);
  if (ticked(chkMvLTR)) RunFileOperation(okMove, edRightDest->Text(), lstMoveLTR);
  if (ticked(chkMvRTL)) RunFileOperation(okMove, edLeftDest->Text(), lstMoveRTL);
  // One Recycle Bin choice applies to both deletion groups, and deletions have no destination.
  const TOperationKind del = chkDel2Recycle->Checked() ? okRecycle : okKill;
  if (ticked(chkDelL)) RunFileOperation(del, L"", lstDelL);
  if (ticked(chkDelR)) RunFileOperation(del, L"", lstDelR);
}

void TfrmDiffOps::RunFileOperation(TOperationKind Kind, const std::wstring& Destination,
                                   const std::vector<std::wstring>& List) {
  // The flag is cleared before each run. If it stayed set from the previous group, the wait below
  // would return at once.
  FEveryOpsAreDone = false;
  TOperationRequest R;
  R.Kind = Kind == okCopy ? opCopy : Kind == okMove ? opMoveRename : Kind == okRecycle ? opRecycle : opKill;
  // The engine takes the pairs as they are: a folder's content goes with it as pairs of its own
  // (a recycled folder goes to the bin whole).
  R.SourcePaths = Kind == okRecycle ? List : ExpandFolderPairs(List, Kind == okKill);
  R.TargetPath = Destination;
  R.CurrentDirectory = Destination;
  R.Options.PairsGiven = true;
  R.Options.ConfirmOverwrites = chkConfirmOverwrites->Checked();
  R.Options.ProgressOnTop = true;
  // The engine's end callback is what releases the wait in StartFileOperationAndWait.
  R.OnEnded = [this] { FEveryOpsAreDone = true; };
  auto* t = new TtrdFileOperations(NewProgress());
  t->TakeRequest(R);
  t->SetPriority(tpNormal);
  // The callback disables the dialog while the group runs and enables it again when the run ends.
  StartFileOperationAndWait(t, FEveryOpsAreDone, [this](bool Enabled) { SetEnabled(Enabled); });
}
