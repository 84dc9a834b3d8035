// The filter dialog: its controls, their enabling rules, the mask check on OK, and the rule read
// back from the controls.
#include "panel/dialogs/frmFilter.h"

#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/DKLangController.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/uFileCategoryManager.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/Masks.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

// DateOf drops DatePart's time of day and TimeOf keeps only TimePart's fraction of a day, so their
// sum takes the day from the date picker and the hour from the time picker. For example, 43831
// plus 0.5 gives 43831.5.
TDateTime CombineDateAndTime(TDateTime DatePart, TDateTime TimePart) { return DateOf(DatePart) + TimeOf(TimePart); }

namespace {

// These are the initial values of the pickers set in the constructor. SetFilterAttributes
// overwrites all twelve pickers.
const TDateTime kDesignDate = 43831;  // 2020-01-01
const TDateTime kDesignTime = 0.5;    // noon

// Scales the edges (so neighbours keep their gaps) of every control below Parent.
void ScaleEdges(TWinControl* Parent, int Num, int Den) {
  // Each edge is scaled on its own, and the width comes from the scaled right edge. At 12/9, a box
  // at left 8 with width 316 gets left MulDiv(8,12,9)=11 and right MulDiv(324,12,9)=432, so its
  // width is 421 and neighbours sharing an edge still meet.
  auto S = [Num, Den](int V) { return MulDiv(V, Num, Den); };
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    TControl* C = Parent->Controls(i);
    const int L = S(C->Left()), T = S(C->Top());
    C->SetBounds(L, T, S(C->Left() + C->Width()) - L, S(C->Top() + C->Height()) - T);
    // Child positions are relative to their parent, so the controls inside the grid panels are
    // scaled by recursing into each windowed control.
    if (auto* W = dynamic_cast<TWinControl*>(C)) ScaleEdges(W, Num, Den);
  }
}

}  // namespace

TfrmFilterSettings::TfrmFilterSettings(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"frmFilterSettings");
  SetCaption(L"Filter Settings");
  SetBorderStyle(bsSizeToolWin);
  SetPosition(poMainFormCenter);
  SetKeyPreview(true);
  // The form takes the main window's font before layout. The size check at the end of the
  // constructor reads the same font.
  if (Application.MainForm()) Font().Assign(Application.MainForm()->Font());
  SetClientSize(332, 477);
  TSizeConstraints Min;
  Min.MinWidth = 348;
  SetConstraints(Min);
  DKLanguageController1 = new TDKLanguageController(this);
  DKLanguageController1->OnLanguageChanged = [this](TObject*) { LanguageChanged(); };

  auto Check = [this](TWinControl* Parent, const wchar_t* Name, const wchar_t* Caption, int X, int Y, int W) {
    auto* C = NewControl<TCheckBox>(Parent, this, Name, X, Y, W, 20);
    C->SetCaption(Caption);
    return C;
  };
  auto Label = [this](TWinControl* Parent, const wchar_t* Name, const wchar_t* Caption, int X, int Y, int W, int H) {
    auto* L = NewControl<TLabel>(Parent, this, Name, X, Y, W, H);
    L->SetAutoSize(false);
    L->SetCaption(Caption);
    return L;
  };
  auto Grid = [this](const wchar_t* Name, int Y, int H) {
    auto* P = NewControl<TPanel>(this, this, Name, 24, Y, 300, H);
    P->SetBevelOuter(bvNone);
    P->SetShowCaption(false);
    P->SetAnchors(akLeft | akTop | akRight);
    return P;
  };
  // Time pickers are 96 pixels wide and date pickers are 120.
  auto Picker = [this](TPanel* Parent, const wchar_t* Name, int X, int Y, bool Time) {
    auto* D = NewControl<TDateTimePicker>(Parent, this, Name, X, Y, Time ? 96 : 120, 22);
    D->SetKind(Time ? dtkTime : dtkDate);
    D->SetDateTime(Time ? kDesignTime : kDesignDate);
    return D;
  };

  chkFileName = Check(this, L"chkFileName", L"&File name", 8, 8, 316);
  chkFileName->SetHint(L"Check this box if you want to add a file name pattern to the filter rules");
  chkFileName->SetChecked(true);
  edFilterName = NewControl<TComboBox>(this, this, L"edFilterName", 24, 32, 300, 24);
  edFilterName->SetAnchors(akLeft | akTop | akRight);
  lblHint = Label(this, L"lblHint",
                  L"*, ?, [ and ] can be used for the filename mask pattern. Multiple masks have to be separated by "
                  L"semicolons \";\"",
                  24, 60, 300, 32);
  lblHint->SetWordWrap(true);
  lblHint->SetAnchors(akLeft | akTop | akRight);

  // Each row holds pointers to the form's fields, so one loop builds all three date ranges and
  // stores each created control into its named field.
  struct RowDef {
    TCheckBox** Box;
    const wchar_t *BoxName, *Caption;
    TPanel** GridPtr;
    const wchar_t* GridName;
    TDateTimePicker **DF, **TF, **DT, **TT;
    const wchar_t *NDF, *NTF, *NDT, *NTT;
  } Rows[] = {
      {&chkModDate, L"chkModDate", L"&Modification date", &GridModDate, L"GridModDate", &DTPModDateFrom,
       &DTPModTimeFrom, &DTPModDateTo, &DTPModTimeTo, L"DTPModDateFrom", L"DTPModTimeFrom", L"DTPModDateTo",
       L"DTPModTimeTo"},
      {&chkCreatDate, L"chkCreatDate", L"C&reation date", &GridCreatDate, L"GridCreatDate", &DTPCreatDateFrom,
       &DTPCreatTimeFrom, &DTPCreatDateTo, &DTPCreatTimeTo, L"DTPCreatDateFrom", L"DTPCreatTimeFrom", L"DTPCreatDateTo",
       L"DTPCreatTimeTo"},
      {&chkLastAccDate, L"chkLastAccDate", L"&Last accessed date", &GridAccDate, L"GridAccDate", &DTPLastAccDateFrom,
       &DTPLastAccTimeFrom, &DTPLastAccDateTo, &DTPLastAccTimeTo, L"DTPLastAccDateFrom", L"DTPLastAccTimeFrom",
       L"DTPLastAccDateTo", L"DTPLastAccTimeTo"},
  };
  int Y = 100;
  int RowNo = 0;
  for (const RowDef& R : Rows) {
    *R.Box = Check(this, R.BoxName, R.Caption, 8, Y, 316);
    *R.GridPtr = Grid(R.GridName, Y + 22, 56);
    // The row number is appended so that each row's labels get distinct names, such as lblBetween0
    // and lblAnd1.
    const std::wstring Suffix = std::to_wstring(RowNo++);
    Label(*R.GridPtr, (L"lblBetween" + Suffix).c_str(), L"Between: ", 0, 4, 60, 18);
    Label(*R.GridPtr, (L"lblAnd" + Suffix).c_str(), L"And: ", 0, 32, 60, 18);
    *R.DF = Picker(*R.GridPtr, R.NDF, 64, 0, false);
    *R.TF = Picker(*R.GridPtr, R.NTF, 190, 0, true);
    *R.DT = Picker(*R.GridPtr, R.NDT, 64, 28, false);
    *R.TT = Picker(*R.GridPtr, R.NTT, 190, 28, true);
    TCheckBox* Box = *R.Box;
    TPanel* G = *R.GridPtr;
    // The handler copies the two control pointers rather than capturing R, because R refers into
    // the local Rows array, which is gone once the constructor returns.
    Box->OnClick = [this, Box, G](TObject*) { chkGridClick(Box, G); };
    // Each step is 22 for the check box row, 56 for the grid, and a 6-pixel gap.
    Y += 84;
  }
  chkAttrs = Check(this, L"chkAttrs", L"&Attributes", 8, Y, 316);
  GridAttrib = Grid(L"GridAttrib", Y + 22, 48);
  chkReadOnly = Check(GridAttrib, L"chkReadOnly", L"R&ead only", 0, 0, 100);
  chkArchive = Check(GridAttrib, L"chkArchive", L"Arch&ive", 100, 0, 100);
  chkHidden = Check(GridAttrib, L"chkHidden", L"Hi&dden", 200, 0, 100);
  chkCompressed = Check(GridAttrib, L"chkCompressed", L"C&ompressed", 0, 24, 100);
  chkSystem = Check(GridAttrib, L"chkSystem", L"&System", 100, 24, 100);
  chkAttrs->OnClick = [this](TObject*) { chkGridClick(chkAttrs, GridAttrib); };
  // Only the five rule boxes are bold. The form's font is assigned first so that bold is applied
  // on top of it, while the attribute boxes keep the plain form font.
  for (TCheckBox* B : {chkFileName, chkModDate, chkCreatDate, chkLastAccDate, chkAttrs}) {
    B->SetParentFont(false);
    B->Font().Assign(Font());
    B->Font().SetStyle(fsBold);
  }
  chkFileName->OnClick = [this](TObject*) { chkFileNameClick(); };

  auto Button = [this](const wchar_t* Name, const wchar_t* Caption, int X) {
    auto* B = NewControl<TButton>(this, this, Name, X, 441, 76, 26);
    B->SetCaption(Caption);
    B->SetAnchors(akRight | akBottom);
    return B;
  };
  btnHelp = Button(L"btnHelp", L"&Help", 8);
  btnHelp->SetAnchors(akLeft | akBottom);
  btnClear = Button(L"btnClear", L"Clear form", 88);
  btnClear->SetAnchors(akLeft | akBottom);
  btnOK = Button(L"btnOK", L"&OK", 168);
  btnOK->SetHint(L"Apply the settings and close this dialog box");
  // A button's ModalResult closes the modal dialog when clicked. btnOKClick can turn this back to
  // mrNone to keep the dialog open.
  btnOK->ModalResult = mrOk;
  btnOK->SetDefault(true);
  btnCancel = Button(L"btnCancel", L"&Cancel", 248);
  btnCancel->SetHint(L"Discard the settings and close this dialog box");
  btnCancel->ModalResult = mrCancel;
  btnCancel->SetCancel(true);
  btnClear->OnClick = [this](TObject*) { btnClearClick(); };
  btnOK->OnClick = [this](TObject*) { btnOKClick(); };
  // The enabling rules run once here so that each grid and the mask box match the initial state of
  // their check boxes.
  chkFileNameClick();
  chkGridClick(chkModDate, GridModDate);
  chkGridClick(chkCreatDate, GridCreatDate);
  chkGridClick(chkLastAccDate, GridAccDate);
  chkGridClick(chkAttrs, GridAttrib);
  LanguageChanged();

  // Laid out for a 9-point font; another main-window font size scales it at 96 pixels per inch
  // (other densities scale the whole form already).
  const int Size = Application.MainForm() ? Application.MainForm()->Font().Size() : 9;
  // For example, with a 12-point main font the 332 by 477 client area becomes MulDiv(332,12,9)=443
  // by MulDiv(477,12,9)=636. The controls are scaled by the same ratio.
  if (Size != 9 && Size > 0 && Screen.PixelsPerInch() == 96) {
    const int W = ClientWidth(), H = ClientHeight();
    ScaleEdges(this, Size, 9);
    SetClientSize(MulDiv(W, Size, 9), MulDiv(H, Size, 9));
  }
  OnShow = [this](TObject*) { FormShow(); };
}

void TfrmFilterSettings::FormShow() {
  // The caption is chosen on every show because the owner sets FilterUsage before each showing.
  const wchar_t* Key = FilterUsage == fuSelect     ? L"QZFilterSelect"
                       : FilterUsage == fuDeselect ? L"QZFilterDeselect"
                                                   : L"QZFilterFilter";
  SetCaption(GetLangConstant(Key));
  ApplyThemeToControls(this);
  // The mask box can be disabled (when File name is unchecked), and only a focusable control is
  // made active.
  if (ControlCanFocus(edFilterName)) SetActiveControl(edFilterName);
}

void TfrmFilterSettings::LanguageChanged() { edFilterName->SetHint(GetLangConstant(L"QZCommMaskHint")); }

void TfrmFilterSettings::chkFileNameClick() {
  edFilterName->SetEnabled(chkFileName->Checked());
  lblHint->SetEnabled(chkFileName->Checked());
}

// The panel is disabled, and so is each of its direct children, so every picker, label and
// attribute box follows the check box.
void TfrmFilterSettings::chkGridClick(TCheckBox* Box, TPanel* Grid) {
  const bool On = Box->Checked();
  Grid->SetEnabled(On);
  for (int i = 0; i < Grid->ControlCount(); ++i) Grid->Controls(i)->SetEnabled(On);
}

// Only the mask and the five rule boxes are reset. The pickers and attribute boxes keep their
// values. The enabling rules are then reapplied explicitly.
void TfrmFilterSettings::btnClearClick() {
  chkFileName->SetChecked(true);
  edFilterName->SetText(L"*.*");
  for (TCheckBox* B : {chkModDate, chkCreatDate, chkLastAccDate, chkAttrs}) B->SetChecked(false);
  chkFileNameClick();
  chkGridClick(chkModDate, GridModDate);
  chkGridClick(chkCreatDate, GridCreatDate);
  chkGridClick(chkLastAccDate, GridAccDate);
  chkGridClick(chkAttrs, GridAttrib);
}

void TfrmFilterSettings::btnOKClick() {
  if (ControlCanFocus(edFilterName)) SetActiveControl(edFilterName);
  // The mask is only checked while the file name rule is on, so an unparsable mask passes when
  // File name is unchecked. Setting mrNone cancels the close that btnOK's ModalResult would cause.
  if (chkFileName->Checked() && !IsValidMaskList(edFilterName->Text())) {
    ShowTitledMessage(GetLangConstant(L"QZMaskInvalidCaption"), GetLangConstant(L"QZMaskInvalidTitle"), 1);
    SetModalResult(mrNone);
  }
}

void TfrmFilterSettings::SetFilterAttributes(const TFilterAttributes& Value) {
  FFilterAttributes = Value;
  edFilterName->SetText(Value.CurFilterFN);
  for (const TDateBound& B : DateBounds()) {
    // Each stored UTC time is converted to local time once and given to both pickers of its bound.
    // The date picker shows its day and the time picker its time of day.
    const TDateTime L = FileTimeToLocalDateTime(Value.*(B.Time));
    B.Date->SetDateTime(L);
    B.TimeOfDay->SetDateTime(L);
  }
  // Only these five bits are shown. Any other bit in CurFilterAttributes is not kept, because
  // ReadFilterAttributes rebuilds the value from the same five boxes.
  const int A = Value.CurFilterAttributes;
  chkReadOnly->SetChecked(A & FILE_ATTRIBUTE_READONLY);
  chkHidden->SetChecked(A & FILE_ATTRIBUTE_HIDDEN);
  chkSystem->SetChecked(A & FILE_ATTRIBUTE_SYSTEM);
  chkArchive->SetChecked(A & FILE_ATTRIBUTE_ARCHIVE);
  chkCompressed->SetChecked(A & FILE_ATTRIBUTE_COMPRESSED);
}

// Both SetFilterAttributes and ReadFilterAttributes walk this one table, so they convert the same
// six fields with the same pickers in opposite directions.
std::array<TfrmFilterSettings::TDateBound, 6> TfrmFilterSettings::DateBounds() const {
  return {{{DTPModDateFrom, DTPModTimeFrom, &TFilterAttributes::CurFilterModDateFrom},
           {DTPModDateTo, DTPModTimeTo, &TFilterAttributes::CurFilterModDateTo},
           {DTPCreatDateFrom, DTPCreatTimeFrom, &TFilterAttributes::CurFilterCreatDateFrom},
           {DTPCreatDateTo, DTPCreatTimeTo, &TFilterAttributes::CurFilterCreatDateTo},
           {DTPLastAccDateFrom, DTPLastAccTimeFrom, &TFilterAttributes::CurFilterLastAccDateFrom},
           {DTPLastAccDateTo, DTPLastAccTimeTo, &TFilterAttributes::CurFilterLastAccDateTo}}};
}

TFilterAttributes TfrmFilterSettings::ReadFilterAttributes() {
  TFilterAttributes F;
  F.CurFilterFN = Trim(edFilterName->Text());
  RefreshMaskComboBox(edFilterName, F.CurFilterFN);
  // Each bound combines its two pickers into one local time and converts it to UTC directly into
  // the field named by the member pointer.
  for (const TDateBound& B : DateBounds())
    LocalDateTimeToFileTime(F.*(B.Time), CombineDateAndTime(B.Date->Date(), B.TimeOfDay->Time()));
  F.CurFilterAttributes =
      (chkReadOnly->Checked() ? FILE_ATTRIBUTE_READONLY : 0) | (chkHidden->Checked() ? FILE_ATTRIBUTE_HIDDEN : 0) |
      (chkSystem->Checked() ? FILE_ATTRIBUTE_SYSTEM : 0) | (chkArchive->Checked() ? FILE_ATTRIBUTE_ARCHIVE : 0) |
      (chkCompressed->Checked() ? FILE_ATTRIBUTE_COMPRESSED : 0);
  F.bFilterOnFN = chkFileName->Checked();
  F.bFilterOnModDate = chkModDate->Checked();
  F.bFilterOnCreatDate = chkCreatDate->Checked();
  F.bFilterOnLastAccDate = chkLastAccDate->Checked();
  F.bFilterOnAttr = chkAttrs->Checked();
  // This dialog always returns this flag as false, whatever the rule passed to SetFilterAttributes
  // held.
  F.bFilterOnFNIncFolder = false;
  return F;
}
