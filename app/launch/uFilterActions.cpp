/*
 * Shows the filter dialog for the focused pane and applies what the user chose. The criteria are
 * kept per main pane in the settings as local date-times; the dialog works on TFilterAttributes
 * with file times, so FromCriteria and ToCriteria convert between the two. ShowFilterDialog fills
 * the single dialog from the stored criteria, runs it modally, stores the result on OK, then
 * rebuilds the rule from the stored criteria and filters, selects or deselects.
 */
#include "app/launch/uFilterActions.h"

#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/uFileCategoryManager.h"
#include "panel/frame/frmLV.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Copies the stored criteria into the dialog's form, turning each local date-time into a file
// time. The name filter is always set not to apply to folders.
TFilterAttributes FromCriteria(const TPaneSettings& P) {
  TFilterAttributes F;
  F.CurFilterFN = P.CurrentFilterName;
  LocalDateTimeToFileTime(F.CurFilterModDateFrom, P.CurrentFilterModDateFrom);
  LocalDateTimeToFileTime(F.CurFilterModDateTo, P.CurrentFilterModDateTo);
  LocalDateTimeToFileTime(F.CurFilterCreatDateFrom, P.CurrentFilterCreatDateFrom);
  LocalDateTimeToFileTime(F.CurFilterCreatDateTo, P.CurrentFilterCreatDateTo);
  LocalDateTimeToFileTime(F.CurFilterLastAccDateFrom, P.CurrentFilterLastAccDateFrom);
  LocalDateTimeToFileTime(F.CurFilterLastAccDateTo, P.CurrentFilterLastAccDateTo);
  F.CurFilterAttributes = P.CurrentFilterAttributes;
  F.bFilterOnFN = P.ApplyFilterFN;
  F.bFilterOnModDate = P.ApplyFilterMod;
  F.bFilterOnCreatDate = P.ApplyFilterCreat;
  F.bFilterOnLastAccDate = P.ApplyFilterLastAcc;
  F.bFilterOnAttr = P.ApplyFilterAttributes;
  F.bFilterOnFNIncFolder = false;
  return F;
}

// The reverse of FromCriteria, file times back to local date-times. bFilterOnFNIncFolder is not
// stored, so it is false again on the next FromCriteria.
void ToCriteria(const TFilterAttributes& F, TPaneSettings& P) {
  P.ApplyFilterFN = F.bFilterOnFN;
  P.ApplyFilterMod = F.bFilterOnModDate;
  P.ApplyFilterCreat = F.bFilterOnCreatDate;
  P.ApplyFilterLastAcc = F.bFilterOnLastAccDate;
  P.ApplyFilterAttributes = F.bFilterOnAttr;
  P.CurrentFilterName = F.CurFilterFN;
  P.CurrentFilterModDateFrom = FileTimeToLocalDateTime(F.CurFilterModDateFrom);
  P.CurrentFilterModDateTo = FileTimeToLocalDateTime(F.CurFilterModDateTo);
  P.CurrentFilterCreatDateFrom = FileTimeToLocalDateTime(F.CurFilterCreatDateFrom);
  P.CurrentFilterCreatDateTo = FileTimeToLocalDateTime(F.CurFilterCreatDateTo);
  P.CurrentFilterLastAccDateFrom = FileTimeToLocalDateTime(F.CurFilterLastAccDateFrom);
  P.CurrentFilterLastAccDateTo = FileTimeToLocalDateTime(F.CurFilterLastAccDateTo);
  P.CurrentFilterAttributes = F.CurFilterAttributes;
}

}  // namespace

// Made once, owned by the application, and its mask combo is filled from the settings file only on
// that first call.
TfrmFilterSettings* FilterDialog() {
  static TfrmFilterSettings* Dialog = nullptr;
  if (!Dialog) {
    Dialog = new TfrmFilterSettings(&Application);
    InitMaskComboBox(Dialog->edFilterName, SettingsFileName, false);
  }
  return Dialog;
}

void ShowFilterDialog(TFilterUsage Usage, TFrame2* Focused, TFrame2* Left, TFrame2* Right) {
  using namespace GlobalSettings;
  TfrmFilterSettings* D = FilterDialog();
  D->FilterUsage = Usage;
  // Pending window messages are handled before the pane's criteria are read and the dialog is
  // shown.
  Application.ProcessMessages();
  if (!Focused) return;
  // A pane other than the two main ones (a search sheet) reads the right pane's criteria.
  TPaneSettings& Shown = Focused == Left ? LeftPane : RightPane;
  D->SetFilterAttributes(FromCriteria(Shown));
  // On cancel nothing is stored and the pane is left as it was.
  if (D->ShowModal() != mrOk) return;
  const TFilterAttributes Chosen = D->ReadFilterAttributes();
  // A ticked name mask also becomes the mask the left pane proposes next.
  if (D->chkFileName->Checked()) {
    LeftPane.CurrentFilterName = Chosen.CurFilterFN;
    D->edFilterName->SetText(Chosen.CurFilterFN);
  }
  // For a pane that is neither Left nor Right, neither branch stores anything, so the rule below
  // comes from the right pane's stored criteria.
  if (Focused == Left)
    ToCriteria(Chosen, LeftPane);
  else if (Focused == Right)
    ToCriteria(Chosen, RightPane);
  // The rule is read back from the stored settings rather than taken from Chosen, so the pane uses
  // exactly what was stored after the round trip through local time.
  const TFilterAttributes Rule = FromCriteria(Focused == Left ? LeftPane : RightPane);
  switch (Usage) {
    case fuFilterList:
      Focused->ResetFilter(Rule);
      // The list is refreshed so the new filter rule takes effect.
      Focused->tbToolRefreshClick(Focused, true);
      break;
    case fuSelect:
      Focused->ResetSelFilter(Rule);
      Focused->SelectByFilter(Focused);
      break;
    case fuDeselect:
      Focused->ResetSelFilter(Rule);
      Focused->DeSelectByFilter(Focused);
      break;
  }
}
