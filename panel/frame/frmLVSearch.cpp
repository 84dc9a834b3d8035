// The panel's search sheet: its controls, entering and leaving search mode, starting, showing the
// progress of and aborting a search, the folder picker and the saved searches.
#include "panel/frame/frmLVSearch.h"

#include <cmath>
#include <memory>

#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/ui/RollPanel.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "foundation/ui/uFileCategoryManager.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "panel/navigation/QZCrumbBar.h"
#include "panel/frame/frmLV.h"
#include "panel/search/frmSearchFS.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Number of positions of the progress dot. Each frame turns it 360 / 18 = 20 degrees, so with the
// 100 ms timer one full turn takes 1.8 seconds.
constexpr int kProgressFrames = 18;
// Colour of the status text while a search is aborting, and after it has been aborted.
constexpr TColor kRed = 0x0000FF;

// Makes a panel with no border and no caption, owned by Owner and docked in Parent. A Height of 0
// keeps the default height; the client-aligned content panels pass 0 because their size comes from
// the alignment.
TPanel* Plain(TWinControl* Parent, TComponent* Owner, const wchar_t* Name, TAlign Align, int Height) {
  auto* P = new TPanel(Owner);
  P->SetName(Name);
  P->SetParent(Parent);
  P->SetBevelOuter(bvNone);
  P->SetShowCaption(false);
  P->SetAlign(Align);
  if (Height) P->SetHeight(Height);
  return P;
}

// Shorthand for looking up a language constant by its name.
std::wstring Lang(const wchar_t* Name) { return GetLangConstant(Name); }

// The four units go in at fixed positions: 0 byte, 1 KB, 2 MB, 3 GB. ReadState stores the selected
// index as the size unit, so reordering these entries changes the meaning of stored indexes. Index
// 0 is selected by default.
void FillUnits(TComboBox* C) {
  C->Items().Clear();
  for (const wchar_t* U : {L"QZUnitByte", L"QZUnitKB", L"QZUnitMB", L"QZUnitGB"}) C->Items().Add(Lang(U));
  C->SetItemIndex(0);
}

// Turns the text of a size box into a number. Blank text, text std::stod rejects, text out of
// double range, NaN, infinity and negative values all give 0. Values are capped at
// 999999999999999. std::stod reads the leading number only: " 12abc" gives 12, "-3" gives 0 and
// "abc" gives 0.
double NumberOf(const std::wstring& Text) {
  const std::wstring T = Trim(Text);
  if (T.empty()) return 0;
  try {
    const double V = std::stod(T);
    return std::isfinite(V) && V >= 0 ? std::min(V, 999999999999999.0) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// Size boxes always show whole numbers, so a fractional value is rounded when it is shown again.
std::wstring NumberText(double V) { return IntToStr(Round(V)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSearchSheet
// ---------------------------------------------------------------------------------------------

TSearchSheet::TSearchSheet(TFrame2* AFrame) : TPanel(AFrame), FFrame(AFrame) {
  // Controls are created in screen order. Panels docked alTop stack in the order they are made, so
  // the button strip comes first, then the lite panel, then the three roll panels.
  SetName(L"pnlSearch");
  SetBevelOuter(bvNone);
  SetShowCaption(false);

  // Strip along the top holding the progress box and the four action buttons.
  pnlSearchButtons = Plain(this, this, L"pnlSearchButtons", alTop, 34);
  // Every strip button sits at y 4 and is 26 high. The hint is optional.
  auto Button = [this](const wchar_t* Name, const wchar_t* Caption, int X, int W, const wchar_t* Hint) {
    auto* B = NewControl<TButton>(pnlSearchButtons, this, Name, X, 4, W, 26);
    B->SetCaption(Caption);
    if (Hint) B->SetHint(Hint);
    return B;
  };
  // Search starts at x 30, which leaves room for the 16 by 16 progress box at x 6.
  btnSearch = Button(L"btnSearch", L"&Search", 30, 90, nullptr);
  pbSearchProgress = NewControl<TPaintBox>(pnlSearchButtons, this, L"pbSearchProgress", 6, 9, 16, 16);
  // Draws a 16 by 16 spinner: the box is always cleared to the button face colour, then one dot is
  // drawn on a circle of radius 5 around (8,8).
  pbSearchProgress->OnPaint = [this](TObject*) {
    // One lit dot going round: frame n of 18.
    TCanvas& C = pbSearchProgress->Canvas();
    C.Brush().SetColor(clSystemColor | COLOR_BTNFACE);
    C.FillRect(RECT{0, 0, 16, 16});
    // The dot is drawn only while Timer2 runs. After SearchFinishEvent stops the timer and
    // invalidates the box, this repaint leaves the box empty.
    if (!Timer2->Enabled()) return;
    // Frame 0 gives angle 0, so the dot centre is (13,8). Frame 9 gives pi, so it is (3,8). With a
    // dot radius of 3 the dot reaches at most 8 + 5 + 3 = 16 and stays inside the box.
    const double A = FProgressFrame * 2 * 3.14159265358979 / kProgressFrames;
    const int X = 8 + static_cast<int>(std::lround(5 * std::cos(A))),
              Y = 8 + static_cast<int>(std::lround(5 * std::sin(A)));
    C.Brush().SetColor(clHighlight);
    C.Ellipse(X - 3, Y - 3, X + 3, Y + 3);
  };
  // Exit and Search both call the frame's btnSearchClick, which tells them apart by Sender.
  btnExit = Button(L"btnExit", L"&Exit", 126, 80, L"Exit this search tool and return to Exploration view");
  btnLoadSearch = Button(L"btnLoadSearch", L"&Load search", 212, 100, L"Load previously saved search settings");
  btnSaveSearch =
      Button(L"btnSaveSearch", L"S&ave search", 318, 100, L"Save the settings so that they can be reloaded later");

  // Lite layout.
  pnlSearchLite = Plain(this, this, L"pnlSearchLite", alTop, 56);
  // Its caption is set by SearchShow when the lite layout is shown.
  lblNameMaskLite = NewControl<TLabel>(pnlSearchLite, this, L"lblNameMaskLite", 6, 6, 420, 16);
  lblNameMaskLite->SetAutoSize(false);
  // The lite mask box is not read by ReadState. Its text is copied into cboFileMasks before a
  // search starts and before switching to the advanced layout.
  cboFileMasksLite = NewControl<TComboBox>(pnlSearchLite, this, L"cboFileMasksLite", 6, 26, 260, 24);
  cboFileMasksLite->SetText(L"*.*");
  btnAdvSearch = NewControl<TButton>(pnlSearchLite, this, L"btnAdvSearch", 272, 25, 130, 26);
  btnAdvSearch->SetCaption(L"Advanced search...");
  // Shows the folder list. Accelerator characters are turned off so an '&' in a folder name
  // appears as written and does not underline the next letter.
  lblScopeLite = NewControl<TLabel>(pnlSearchLite, this, L"lblScopeLite", 410, 30, 300, 16);
  lblScopeLite->SetAutoSize(false);
  lblScopeLite->SetShowAccelChar(false);

  // Advanced layout: three roll panels.
  auto Roll = [this](const wchar_t* Name, const wchar_t* Header, int Expanded) {
    // The roll panels are owned by and docked in the sheet itself, after the lite panel.
    auto* R = new TRollPanel(this);
    R->SetName(Name);
    R->SetParent(this);
    R->SetTop(100000);  // below the panels already there, in the order made
    R->SetAlign(alTop);
    R->SetHeaderCaption(Header);
    R->RollAnimation = false;
    // The expanded height is what the panel returns to when it opens; ApplyTextScale rescales this
    // value.
    R->SetExpandedHeigth(Expanded);
    R->SetHeight(Expanded);
    // A header click expands this panel and collapses the other two.
    R->OnHeaderClick = [this, R](TObject*) { SearchPanelHeaderClick(R); };
    return R;
  };
  // Created in this order, so they stack as name/location, then date/time, then size/attributes.
  rpSearchNameLocation = Roll(L"rpSearchNameLocation", L"Name and location", 250);
  rpSearchDateTime = Roll(L"rpSearchDateTime", L"Date and time", 150);
  rpSearchSizeAttr = Roll(L"rpSearchSizeAttr", L"Size and attributes", 200);
  // Fills a roll panel with a panel in the button face colour, instead of inheriting the roll
  // panel's colour.
  auto Content = [this](TRollPanel* R, const wchar_t* Name) {
    TPanel* P = Plain(R, this, Name, alClient, 0);
    P->SetParentColor(false);
    P->SetColor(clSystemColor | COLOR_BTNFACE);
    return P;
  };
  // Fixed-size label, 16 high, so long captions are clipped rather than widening the control.
  auto Label = [this](TWinControl* P, const wchar_t* Name, const wchar_t* Caption, int X, int Y, int W) {
    auto* L = NewControl<TLabel>(P, this, Name, X, Y, W, 16);
    L->SetAutoSize(false);
    L->SetCaption(Caption);
    return L;
  };
  // Every check box made here re-runs SearchRbOrChkParamClick when clicked, so the enabled state
  // of dependent controls follows the boxes.
  auto Check = [this](TWinControl* P, const wchar_t* Name, const wchar_t* Caption, int X, int Y, int W) {
    auto* C = NewControl<TCheckBox>(P, this, Name, X, Y, W, 20);
    C->SetCaption(Caption);
    C->OnClick = [this](TObject*) { SearchRbOrChkParamClick(); };
    return C;
  };
  // Radios share the same refresh. Radios in one content panel form one group.
  auto Radio = [this](TWinControl* P, const wchar_t* Name, const wchar_t* Caption, int X, int Y, int W) {
    auto* R = NewControl<TRadioButton>(P, this, Name, X, Y, W, 20);
    R->SetCaption(Caption);
    R->OnClick = [this](TObject*) { SearchRbOrChkParamClick(); };
    return R;
  };

  TPanel* N = Content(rpSearchNameLocation, L"pnlNameLocation");
  Label(N, L"lblFileMasks",
        L"Specify the target &filenames separated by semicolon. The filenames can contain * and ? wildcards.", 6, 4,
        600);
  cboFileMasks = NewControl<TComboBox>(N, this, L"cboFileMasks", 6, 22, 400, 24);
  Label(N, L"lblFolderList", L"&Choose one or more folder to look in. Separate multiple folders with semicolon (;)", 6,
        50, 600);
  edFolderList = NewControl<TEdit>(N, this, L"edFolderList", 6, 68, 372, 22);
  edFolderListButton = NewControl<TButton>(N, this, L"edFolderListButton", 380, 67, 26, 24);
  edFolderListButton->SetCaption(L"...");
  edFolderListButton->OnClick = [this](TObject*) { edFolderListSubEditButton0Click(); };
  // Checked by default. LaunchSearch copies its value to IgnoreReparse, which the worker thread
  // reads.
  chkIgnoreReparsePoints = Check(N, L"chkIgnoreReparsePoints", L"Ignore Reparse Points", 414, 69, 200);
  chkIgnoreReparsePoints->SetChecked(true);
  chkLookIntoSupportedArchives = Check(N, L"chkLookIntoSupportedArchives", L"", 0, 0, 10);
  chkLookIntoSupportedArchives->SetVisible(false);
  Label(N, L"lblFileContent", L"S&pecify a word or phrase in the file", 6, 96, 400);
  cboFileContent = NewControl<TComboBox>(N, this, L"cboFileContent", 6, 114, 400, 24);
  chkCaseSensitive = Check(N, L"chkCaseSensitive", L"Case sensitive", 6, 142, 130);
  chkWholeWordOnly = Check(N, L"chkWholeWordOnly", L"Whole word only", 140, 142, 140);
  chkDenyContent = Check(N, L"chkDenyContent", L"Do not contain above word/phrase", 6, 164, 250);
  chkHexadecimal = Check(N, L"chkHexadecimal", L"Above value is hexadecimal", 260, 164, 220);
  // Item order is tied to the mapping in ReadState and ShowState: 0 unlimited, 1 only selected
  // folders, 2 custom depth.
  cboSearchDepthOptions = NewControl<TComboBox>(N, this, L"cboSearchDepthOptions", 6, 192, 200, 24);
  cboSearchDepthOptions->SetStyle(csDropDownList);
  for (const wchar_t* D : {L"Unlimited depth", L"Only selected folders", L"Choose depth"})
    cboSearchDepthOptions->Items().Add(D);
  cboSearchDepthOptions->SetItemIndex(0);
  cboSearchDepthOptions->OnChange = [this](TObject*) { SearchRbOrChkParamClick(); };
  // Custom depth is limited to 1 through 1000. It is enabled only while "Choose depth" (index 2)
  // is selected.
  seSearchDepthCustom = NewControl<TSpinEdit>(N, this, L"seSearchDepthCustom", 212, 192, 70, 24);
  seSearchDepthCustom->SetMinValue(1);
  seSearchDepthCustom->SetMaxValue(1000);
  seSearchDepthCustom->SetValue(1);

  TPanel* DT = Content(rpSearchDateTime, L"pnlDateTime");
  rbDontRememberDate = Radio(DT, L"rbDontRememberDate", L"Ignore dates", 6, 4, 100);
  rbWithinLastWeek = Radio(DT, L"rbWithinLastWeek", L"During last week", 108, 4, 120);
  rbPastMonth = Radio(DT, L"rbPastMonth", L"last month", 232, 4, 90);
  rbWithinPastYear = Radio(DT, L"rbWithinPastYear", L"During last year", 326, 4, 120);
  rbSpecifyDate = Radio(DT, L"rbSpecifyDate", L"Specify date", 450, 4, 100);
  // "Ignore dates" is the initial choice, so all date rows start disabled.
  rbDontRememberDate->SetChecked(true);
  // One row per date kind: a check box and four pickers (date from, time from, date to, time to).
  // The fields hold addresses of members so the loop below can assign the sheet's own pointers.
  struct Row {
    TCheckBox** Box;
    const wchar_t *BoxName, *Caption;
    TDateTimePicker **DF, **TF, **DTo, **TT;
    const wchar_t *NDF, *NTF, *NDT, *NTT;
  } Rows[] = {
      {&ChkModDate, L"ChkModDate", L"Modification date", &DTPModDateFrom, &DTPModTimeFrom, &DTPModDateTo, &DTPModTimeTo,
       L"DTPModDateFrom", L"DTPModTimeFrom", L"DTPModDateTo", L"DTPModTimeTo"},
      {&ChkLastAccDate, L"ChkLastAccDate", L"Last accessed date", &DTPLastAccDateFrom, &DTPLastAccTimeFrom,
       &DTPLastAccDateTo, &DTPLastAccTimeTo, L"DTPLastAccDateFrom", L"DTPLastAccTimeFrom", L"DTPLastAccDateTo",
       L"DTPLastAccTimeTo"},
      {&ChkCreatDate, L"ChkCreatDate", L"Creation date", &DTPCreatDateFrom, &DTPCreatTimeFrom, &DTPCreatDateTo,
       &DTPCreatTimeTo, L"DTPCreatDateFrom", L"DTPCreatTimeFrom", L"DTPCreatDateTo", L"DTPCreatTimeTo"},
  };
  // Rows start below the radio line and step 28 pixels, so they sit at y 32, 60 and 88.
  int Y = 32;
  for (const Row& R : Rows) {
    *R.Box = Check(DT, R.BoxName, R.Caption, 6, Y, 140);
    // Pickers sit one pixel above the check box to line up with it. Time pickers are 86 wide and
    // date pickers 96.
    auto Picker = [&](TDateTimePicker** P, const wchar_t* Name, int X, bool Time) {
      *P = NewControl<TDateTimePicker>(DT, this, Name, X, Y - 1, Time ? 86 : 96, 22);
      (*P)->SetKind(Time ? dtkTime : dtkDate);
    };
    // The four pickers lie left to right at x 150, 250, 340 and 440.
    Picker(R.DF, R.NDF, 150, false);
    Picker(R.TF, R.NTF, 250, true);
    Picker(R.DTo, R.NDT, 340, false);
    Picker(R.TT, R.NTT, 440, true);
    Y += 28;
  }

  TPanel* SA = Content(rpSearchSizeAttr, L"pnlSizeAttr");
  // "Ignore size" is the initial choice, so the number and unit controls start disabled.
  rbSizeDontCare = Radio(SA, L"rbSizeDontCare", L"Ignore size", 6, 4, 110);
  rbSizeBetween = Radio(SA, L"rbSizeBetween", L"Size between:", 120, 4, 110);
  rbSizeDontCare->SetChecked(true);
  // Plain edits. Their text passes through NumberOf, so anything that is not a non-negative number
  // reads as 0.
  seSizeNum1 = NewControl<TEdit>(SA, this, L"seSizeNum1", 234, 3, 80, 22);
  cbSizeUnit1 = NewControl<TComboBox>(SA, this, L"cbSizeUnit1", 316, 3, 56, 24);
  seSizeNum2 = NewControl<TEdit>(SA, this, L"seSizeNum2", 378, 3, 80, 22);
  cbSizeUnit2 = NewControl<TComboBox>(SA, this, L"cbSizeUnit2", 460, 3, 56, 24);
  // Drop-down lists accept no typed text, so a unit is chosen from the list.
  for (TComboBox* C : {cbSizeUnit1, cbSizeUnit2}) {
    C->SetStyle(csDropDownList);
    FillUnits(C);
  }
  // Each entry ties a grid position (its index in the table) to a slot in chkAttr (its Box value).
  // The loop reads Attrs[i] for every i below sabCount, so the table needs at least sabCount
  // entries.
  struct AttrDef {
    TSearchAttrBox Box;
    const wchar_t *Name, *Caption;
  } Attrs[] = {
      {sabArchive, L"chkArchive", L"Archive"},
      {sabReadOnly, L"chkReadOnly", L"Read only"},
      {sabDirectory, L"chkDirectory", L"Directory"},
      {sabNormal, L"chkNormal", L"Normal"},
      {sabVirtual, L"chkVirtual", L"Virtual"},
      {sabOffline, L"chkOffline", L"Offline"},
      {sabHidden, L"chkHidden", L"Hidden"},
      {sabSystem, L"chkSystem", L"System"},
      {sabCompressed, L"chkCompressed", L"Compressed"},
      {sabEncrypted, L"chkEncrypted", L"Encrypted"},
      {sabTemporary, L"chkTemporary", L"Temporary"},
      {sabNotContentIndexed, L"chkNotContentIndexed", L"Not content indexed"},
      {sabDevice, L"chkDevice", L"Device"},
      {sabSparseFile, L"chkSparseFile", L"Sparse file"},
      {sabReparsePoint, L"chkReparsePoint", L"Reparse point"},
  };
  for (int i = 0; i < sabCount; ++i) {
    const AttrDef& A = Attrs[i];
    // Four columns 130 pixels apart, rows 24 pixels apart from y 34. For example, i = 5 gives
    // column 1, row 1, at (136, 58). The fifteen entries fill rows 0 to 3, the last at y 106,
    // above the reset button at y 134.
    auto* C = NewControl<TCheckBox>(SA, this, A.Name, 6 + (i % 4) * 130, 34 + (i / 4) * 24, 126, 20);
    C->SetCaption(A.Caption);
    // Three-state boxes. ReadState stores each state as a byte in Attrs, and ShowState casts it
    // back.
    C->SetAllowGrayed(true);
    chkAttr[A.Box] = C;
  }
  // Reset reads the whole sheet, lets SetDefaultSearchAttributes change it using the frame's
  // show-hidden setting, and shows it again. The other fields take the same round trip, so sizes
  // come back rounded to whole numbers.
  sbResetDefaultAttrs = NewControl<TButton>(SA, this, L"sbResetDefaultAttrs", 6, 134, 180, 26);
  sbResetDefaultAttrs->SetCaption(L"Reset default attributes");
  sbResetDefaultAttrs->OnClick = [this](TObject*) {
    TSearchSheetState S = ReadState();
    SetDefaultSearchAttributes(S, FFrame->ShowSystemAndHidden());
    ShowState(S);
  };

  // Drives the spinner and the status text. It stays off until SearchBeginEvent and is stopped by
  // SearchFinishEvent and SearchHide.
  Timer2 = new TTimer(this);
  Timer2->SetEnabled(false);
  Timer2->SetInterval(100);
  Timer2->OnTimer = [this](TObject*) { SearchProgressTick(); };

  btnSearch->OnClick = [this](TObject* S) { FFrame->btnSearchClick(S); };
  btnExit->OnClick = [this](TObject* S) { FFrame->btnSearchClick(S); };
  btnAdvSearch->OnClick = [this](TObject*) { FFrame->btnAdvSearchClick(); };
  btnLoadSearch->OnClick = [this](TObject*) { btnLoadSearchClick(); };
  btnSaveSearch->OnClick = [this](TObject*) { btnSaveSearchClick(); };
  // FBuilt is set only after every control exists, because SearchRbOrChkParamClick touches them
  // all. The call after it sets the initial enabled states: date rows, size fields and custom
  // depth all start disabled.
  FBuilt = true;
  SearchRbOrChkParamClick();
}

// Lite mode is defined by whether the lite panel is visible. SearchShow sets this.
bool TSearchSheet::LiteShowing() const { return pnlSearchLite->Visible(); }

// Takes a snapshot of the advanced controls only. Callers copy the lite mask text into
// cboFileMasks first when it matters.
TSearchSheetState TSearchSheet::ReadState() const {
  TSearchSheetState S;
  S.Masks = cboFileMasks->Text();
  S.Folders = edFolderList->Text();
  const int Depth = cboSearchDepthOptions->ItemIndex();
  // Index 1 means only selected, 2 means custom, and any other index (0, or -1 with nothing
  // selected) means unlimited.
  S.Depth = Depth == 1 ? sdkOnlySelected : Depth == 2 ? sdkCustom : sdkUnlimited;
  S.CustomDepth = seSearchDepthCustom->Value();
  S.Phrase = cboFileContent->Text();
  S.CaseSensitive = chkCaseSensitive->Checked();
  S.WholeWord = chkWholeWordOnly->Checked();
  S.Negate = chkDenyContent->Checked();
  S.Hexadecimal = chkHexadecimal->Checked();
  S.IgnoreReparsePoints = chkIgnoreReparsePoints->Checked();
  // The first checked radio in this order wins. If none is checked, dates are ignored.
  S.DateKind = rbWithinLastWeek->Checked()   ? sdkLastWeek
               : rbPastMonth->Checked()      ? sdkLastMonth
               : rbWithinPastYear->Checked() ? sdkLastYear
               : rbSpecifyDate->Checked()    ? sdkSpecifyDate
                                             : sdkIgnoreDates;
  auto RowOf = [](TCheckBox* B, TDateTimePicker* DF, TDateTimePicker* TF, TDateTimePicker* DTo, TDateTimePicker* TT) {
    // Date and time are read from separate pickers: Date() from the date picker and Time() from
    // the time picker.
    return TSearchDateRow{B->Checked(), DF->Date(), TF->Time(), DTo->Date(), TT->Time()};
  };
  S.Mod = RowOf(ChkModDate, DTPModDateFrom, DTPModTimeFrom, DTPModDateTo, DTPModTimeTo);
  S.Acc = RowOf(ChkLastAccDate, DTPLastAccDateFrom, DTPLastAccTimeFrom, DTPLastAccDateTo, DTPLastAccTimeTo);
  S.Creat = RowOf(ChkCreatDate, DTPCreatDateFrom, DTPCreatTimeFrom, DTPCreatDateTo, DTPCreatTimeTo);
  // Size is ignored unless "Size between" is chosen, so with neither radio checked it is also
  // ignored.
  S.SizeDontCare = !rbSizeBetween->Checked();
  S.SizeNum1 = NumberOf(seSizeNum1->Text());
  S.SizeNum2 = NumberOf(seSizeNum2->Text());
  S.SizeUnit1 = cbSizeUnit1->ItemIndex();
  S.SizeUnit2 = cbSizeUnit2->ItemIndex();
  for (int i = 0; i < sabCount; ++i) S.Attrs[i] = static_cast<std::uint8_t>(chkAttr[i]->State());
  return S;
}

// Inverse of ReadState. It ends by refreshing enabled states, because the values set here change
// which controls apply.
void TSearchSheet::ShowState(const TSearchSheetState& S) {
  cboFileMasks->SetText(S.Masks);
  edFolderList->SetText(S.Folders);
  cboSearchDepthOptions->SetItemIndex(S.Depth == sdkOnlySelected ? 1 : S.Depth == sdkCustom ? 2 : 0);
  seSearchDepthCustom->SetValue(S.CustomDepth);
  cboFileContent->SetText(S.Phrase);
  chkCaseSensitive->SetChecked(S.CaseSensitive);
  chkWholeWordOnly->SetChecked(S.WholeWord);
  chkDenyContent->SetChecked(S.Negate);
  chkHexadecimal->SetChecked(S.Hexadecimal);
  chkIgnoreReparsePoints->SetChecked(S.IgnoreReparsePoints);
  TRadioButton* Radio = S.DateKind == sdkLastWeek      ? rbWithinLastWeek
                        : S.DateKind == sdkLastMonth   ? rbPastMonth
                        : S.DateKind == sdkLastYear    ? rbWithinPastYear
                        : S.DateKind == sdkSpecifyDate ? rbSpecifyDate
                                                       : rbDontRememberDate;
  Radio->SetChecked(true);
  auto ShowRow = [](const TSearchDateRow& R, TCheckBox* B, TDateTimePicker* DF, TDateTimePicker* TF,
                    TDateTimePicker* DTo, TDateTimePicker* TT) {
    B->SetChecked(R.Checked);
    DF->SetDateTime(R.DateFrom);
    // Each time picker gets the row's date plus its time, so the picker holds a full date-time
    // while ReadState reads only its time part.
    TF->SetDateTime(R.DateFrom + R.TimeFrom);
    DTo->SetDateTime(R.DateTo);
    TT->SetDateTime(R.DateTo + R.TimeTo);
  };
  ShowRow(S.Mod, ChkModDate, DTPModDateFrom, DTPModTimeFrom, DTPModDateTo, DTPModTimeTo);
  ShowRow(S.Acc, ChkLastAccDate, DTPLastAccDateFrom, DTPLastAccTimeFrom, DTPLastAccDateTo, DTPLastAccTimeTo);
  ShowRow(S.Creat, ChkCreatDate, DTPCreatDateFrom, DTPCreatTimeFrom, DTPCreatDateTo, DTPCreatTimeTo);
  (S.SizeDontCare ? rbSizeDontCare : rbSizeBetween)->SetChecked(true);
  // Sizes are shown as whole numbers through NumberText.
  seSizeNum1->SetText(NumberText(S.SizeNum1));
  seSizeNum2->SetText(NumberText(S.SizeNum2));
  cbSizeUnit1->SetItemIndex(S.SizeUnit1);
  cbSizeUnit2->SetItemIndex(S.SizeUnit2);
  for (int i = 0; i < sabCount; ++i) chkAttr[i]->SetState(static_cast<TCheckBoxState>(S.Attrs[i]));
  SearchRbOrChkParamClick();
}

// Enables controls to match the current choices. It runs after every check box, radio or depth
// change, and at the end of ShowState.
void TSearchSheet::SearchRbOrChkParamClick() {
  if (!FBuilt) return;  // a box checked while the sheet is being made
  const bool Specify = rbSpecifyDate->Checked();
  struct Row {
    TCheckBox* Box;
    TDateTimePicker* P[4];
  } Rows[] = {
      {ChkModDate, {DTPModDateFrom, DTPModTimeFrom, DTPModDateTo, DTPModTimeTo}},
      {ChkLastAccDate, {DTPLastAccDateFrom, DTPLastAccTimeFrom, DTPLastAccDateTo, DTPLastAccTimeTo}},
      {ChkCreatDate, {DTPCreatDateFrom, DTPCreatTimeFrom, DTPCreatDateTo, DTPCreatTimeTo}},
  };
  for (const Row& R : Rows) {
    R.Box->SetEnabled(Specify);
    // Leaving "Specify date" also clears the row boxes, so ReadState never reports a checked row
    // together with another date kind.
    if (!Specify && R.Box->Checked()) R.Box->SetChecked(false);
    // Pickers are enabled only when dates are being specified and their own row is checked.
    for (TDateTimePicker* P : R.P) P->SetEnabled(Specify && R.Box->Checked());
  }
  const bool Between = rbSizeBetween->Checked();
  // The two numbers and two units apply only to "Size between".
  for (TWinControl* C : std::initializer_list<TWinControl*>{seSizeNum1, seSizeNum2, cbSizeUnit1, cbSizeUnit2})
    C->SetEnabled(Between);
  seSearchDepthCustom->SetEnabled(cboSearchDepthOptions->ItemIndex() == 2);
}

// Accordion behaviour: only the clicked panel stays expanded. The sheet height is recomputed
// before focus moves, and focus moves only when the panel is on screen.
void TSearchSheet::SearchPanelHeaderClick(TRollPanel* Panel) {
  for (TRollPanel* R : {rpSearchNameLocation, rpSearchDateTime, rpSearchSizeAttr})
    R->SetRollState(R == Panel ? rsExpanded : rsCollapsed);
  Relayout();
  if (Panel->Showing()) Panel->SetFocus();
}

// The sheet's height is the button strip plus either the lite panel or the current heights of the
// visible roll panels. In lite mode with the built-in heights this is 34 + 56 = 90.
void TSearchSheet::Relayout() {
  int H = pnlSearchButtons->Height();
  if (LiteShowing())
    H += pnlSearchLite->Height();
  else
    for (TRollPanel* R : {rpSearchNameLocation, rpSearchDateTime, rpSearchSizeAttr})
      if (R->Visible()) H += R->Height();
  SetHeight(H);
}

namespace {

// Scales the edges (so neighbours keep their gaps) of every control below Parent.
void ScaleChildEdges(TWinControl* Parent, int Num, int Den) {
  // MulDiv scales each value by Num/Den.
  auto S = [Num, Den](int V) { return MulDiv(V, Num, Den); };
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    TControl* C = Parent->Controls(i);
    // Both edges are scaled, not the width, so controls that touched before still touch. At
    // 150/100, a box at left 6 with width 260 gets left 9 and right edge 399, so its width becomes
    // 390.
    const int L = S(C->Left()), T = S(C->Top());
    C->SetBounds(L, T, S(C->Left() + C->Width()) - L, S(C->Top() + C->Height()) - T);
    // Recurses into windowed children, which reaches the roll panels' content panels and the
    // controls inside them.
    if (auto* W = dynamic_cast<TWinControl*>(C)) ScaleChildEdges(W, Num, Den);
  }
}

}  // namespace

// Does nothing when the scale is unchanged or either percentage is zero or negative, which also
// keeps MulDiv from dividing by zero.
void TSearchSheet::ApplyTextScale(int OldScalePercent, int NewScalePercent) {
  if (OldScalePercent == NewScalePercent || OldScalePercent <= 0 || NewScalePercent <= 0) return;
  // New over old is the factor, so going from 100 to 125 multiplies every edge by 1.25.
  ScaleChildEdges(this, NewScalePercent, OldScalePercent);
  // A collapsed panel opens again at its scaled height.
  for (TRollPanel* R : {rpSearchNameLocation, rpSearchDateTime, rpSearchSizeAttr})
    R->SetExpandedHeigth(MulDiv(R->ExpandedHeigth(), NewScalePercent, OldScalePercent));
  // Heights changed, so the sheet height is recomputed.
  Relayout();
}

// Runs on the UI thread, on each timer tick and once more from SearchFinishEvent. It advances and
// repaints the spinner, shows the item count, and shows the last folder name the worker posted.
void TSearchSheet::SearchProgressTick() {
  FProgressFrame = (FProgressFrame + 1) % kProgressFrames;
  pbSearchProgress->Invalidate();
  FFrame->stbLbl0->SetCaption(GetLangConstantFmt(
      L"QZListFindResItemsFound", {IntToStr(static_cast<int64>(FFrame->frmLVSyncsManager1->GetItemsCount()))}));
  std::wstring Folder;
  {
    std::lock_guard<std::mutex> Lock(FolderLock);
    // Swapping takes the pending name and leaves CurrentFolder empty, so the lock is held only
    // briefly and each name is shown once. Names posted between two ticks overwrite one another,
    // and only the last one shows.
    Folder.swap(CurrentFolder);
  }
  // With no new name, the previous folder stays in the status bar.
  if (!Folder.empty()) FFrame->stbLbl2->SetCaption(Folder);
}

// The list is trimmed and written back even if the picker is then cancelled. FolderPicker, when
// set, replaces the browse dialog.
void TSearchSheet::edFolderListSubEditButton0Click() {
  const std::wstring List = Trim(edFolderList->Text());
  edFolderList->SetText(List);
  std::wstring Folder;
  const bool Chosen =
      FolderPicker ? FolderPicker(Folder) : BrowseForFolder(Lang(L"QZListFindAddSrcFolder"), Folder, false);
  // A cancelled pick or an empty folder leaves the trimmed list as it is.
  if (!Chosen || Folder.empty()) return;
  // An empty list simply takes the chosen folder, without asking.
  if (List.empty()) {
    edFolderList->SetText(Folder);
    return;
  }
  // FolderUseQuestion, when set, replaces the task dialog and must return the same button codes.
  int Answer = 0;
  if (FolderUseQuestion) {
    Answer = FolderUseQuestion(Folder);
  } else {
    TTaskDialog D;
    D.WindowTitle = Application.Title();
    D.MainInstruction = Lang(L"QZListFindAddSrcFolderConfirmTitle");
    D.Content = Folder;
    // Real newlines split the text into three command-link buttons, numbered from tdrFirstCustom.
    // Within each entry, the escaped backslash-n separates the link title from its caption.
    D.CustomButtons = Lang(L"QZListFindAddSrcFolderConfirmAddTitle") + L"\\n" +
                      Lang(L"QZListFindAddSrcFolderConfirmAddCaption") + L"\n" +
                      Lang(L"QZListFindAddSrcFolderConfirmReplaceTitle") + L"\\n" +
                      Lang(L"QZListFindAddSrcFolderConfirmReplaceCaption") + L"\n" +
                      Lang(L"QZListFindAddSrcFolderConfirmCancelTitle");
    Answer = D.Execute(0, tdrFirstCustom, TaskFlag(tfUseCommandLinks), tiQuestion);
  }
  // tdrFirstCustom + 1 replaces the list and tdrFirstCustom + 2 cancels. Any other answer,
  // including the default tdrFirstCustom, appends the folder.
  if (Answer == tdrFirstCustom + 1) {
    edFolderList->SetText(Folder);
  } else if (Answer != tdrFirstCustom + 2) {
    std::wstring T = List;
    // List is known to be non-empty here, so back() is valid. A list of "c:\a" and a folder of
    // "d:\b" give "c:\a;d:\b"; a list of "c:\a;" gets no second semicolon.
    if (T.back() != L';') T += L';';
    edFolderList->SetText(T + Folder);
  }
}

// The state is written to the in-memory ini, and UpdateFile then writes it to disk.
void TSearchSheet::SaveSearchToFile(const std::wstring& FileName) {
  TMemIniFile Ini(FileName);
  SaveSearchCriteria(Ini, ReadState());
  Ini.UpdateFile();
}

// Loading starts from the current sheet state and passes today's date and the current time to
// LoadSearchCriteria, then shows the result.
void TSearchSheet::LoadSearchFromFile(const std::wstring& FileName) {
  TMemIniFile Ini(FileName);
  TSearchSheetState S = ReadState();
  LoadSearchCriteria(Ini, S, Date(), Now());
  ShowState(S);
}

// Returns true only with a non-empty file name. SearchFileDialog, when set, replaces the dialogs.
bool TSearchSheet::ChooseSearchFile(bool Save, std::wstring& FileName) {
  if (SearchFileDialog) return SearchFileDialog(Save, FileName) && !FileName.empty();
  // One pointer of the open-dialog type holds either dialog, so the setup below serves both.
  std::unique_ptr<TOpenDialog> D(Save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
  D->Title = Lang(Save ? L"QZListFindSave" : L"QZListFindLoad");
  D->InitialDir = IniFolder;
  // Hidden and system files are listed only when the global setting shows them.
  if (GlobalSettings::Files::ShowHiddenSystem) D->Options |= ofForceShowHidden;
  if (!D->Execute()) return false;
  FileName = D->FileName;
  return !FileName.empty();
}

void TSearchSheet::btnSaveSearchClick() {
  std::wstring FileName;
  if (!ChooseSearchFile(true, FileName)) return;
  SaveSearchToFile(FileName);
  // Confirmation is shown only after a file was chosen and written.
  ShowAppMessage(Lang(L"QZListFindSaveSuccess"), 0);
}

void TSearchSheet::btnLoadSearchClick() {
  std::wstring FileName;
  if (ChooseSearchFile(false, FileName)) LoadSearchFromFile(FileName);
}

// ---------------------------------------------------------------------------------------------
// TFrame2: search mode
// ---------------------------------------------------------------------------------------------

void TFrame2::SearchShow(TStringList* ItemMasks, TStringList* BaseDir, TSearchLiteSetting slLite) {
  // The sheet is created on first use and docked just below the crumb bar. Later calls reuse it.
  if (!pnlSearch) {
    pnlSearch = new TSearchSheet(this);
    pnlSearch->SetParent(Panelexplor);
    pnlSearch->SetAlign(alTop);
    pnlSearch->SetTop(pnlCrumbBar->Top() + pnlCrumbBar->Height());
  }
  TSearchSheet* S = pnlSearch;
  // Forced modes switch between the lite panel and the three roll panels. Any other setting keeps
  // the current visibility.
  if (slLite == slsForceLite) {
    S->pnlSearchLite->SetVisible(true);
    for (TRollPanel* R : {S->rpSearchNameLocation, S->rpSearchDateTime, S->rpSearchSizeAttr}) R->SetVisible(false);
  } else if (slLite == slsForceAdvanced) {
    S->pnlSearchLite->SetVisible(false);
    for (TRollPanel* R : {S->rpSearchNameLocation, S->rpSearchDateTime, S->rpSearchSizeAttr}) R->SetVisible(true);
  }
  S->SetVisible(true);
  // Navigation controls are hidden while in search mode; SearchHide shows them again.
  for (TControl* C : std::initializer_list<TControl*>{svTree, splTree, svDrives, pnlCrumbBar}) C->SetVisible(false);
  // Status captions are blanked to a single space.
  for (TPanel* L : {stbLbl0, stbLbl1, stbLbl2}) L->SetCaption(L" ");
  UpdateStatusBarsHeight();
  pbDiskGauge->SetVisible(false);
  // Search mode must be on for SearchModeSearching to query the engine.
  FSearchMode = true;
  MyFrmLVControler->SearchFrameShow();

  InitMaskComboBox(S->cboFileMasks, SettingsFileName, false);
  InitMaskComboBox(S->cboFileMasksLite, SettingsFileName, false);
  std::wstring Masks;
  // Given masks are joined with a trailing semicolon each: "*.txt" and "*.doc" give
  // "*.txt;*.doc;". Without masks, the current text is kept, or "*.*" if it is empty.
  if (ItemMasks && ItemMasks->Count() > 0) {
    for (int i = 0; i < ItemMasks->Count(); ++i) Masks += ItemMasks->Strings(i) + L";";
  } else {
    Masks = S->cboFileMasks->Text();
    if (Masks.empty()) Masks = L"*.*";
  }
  S->cboFileMasks->SetText(Masks);
  S->cboFileMasksLite->SetText(Masks);
  // Content history is merged into the phrase list, skipping entries already present.
  if (ContentSearchHistory)
    for (int i = 0; i < ContentSearchHistory->Count(); ++i)
      if (S->cboFileContent->Items().IndexOf(ContentSearchHistory->Strings(i)) < 0)
        S->cboFileContent->Items().Add(ContentSearchHistory->Strings(i));
  // The phrase is cleared on every show.
  S->cboFileContent->SetText(std::wstring());
  // Without base folders the current list is kept, falling back to "c:\" when it is empty.
  if (!BaseDir) {
    if (S->edFolderList->Text().empty()) S->edFolderList->SetText(L"c:\\");
  } else {
    S->edFolderList->SetText(JoinSearchBaseDirs(*BaseDir));
  }
  // A space is added after each semicolon for display: "c:\a;d:\b" shows as "c:\a; d:\b".
  S->lblScopeLite->SetCaption(StringReplace(S->edFolderList->Text(), L";", L"; ", rfReplaceAll));

  // The state is read after the masks and folders are set, so they survive
  // ResetSearchSheetCriteria's reset of the other criteria.
  TSearchSheetState State = S->ReadState();
  ResetSearchSheetCriteria(State, Now(), ShowSystemAndHidden());
  S->ShowState(State);

  if (S->LiteShowing()) {
    if (ControlCanFocus(S->cboFileMasksLite)) S->cboFileMasksLite->SetFocus();
    S->lblNameMaskLite->SetCaption(
        L"Specify the target &filenames separated by semicolon. The filenames can contain * and ? wildcards.");
  } else {
    // The advanced layout opens with the name and location panel expanded.
    S->SearchPanelHeaderClick(S->rpSearchNameLocation);
  }
  // Runs last, after visibility and roll states have changed.
  S->Relayout();
}

// A running search is aborted and the timer stopped before the sheet is hidden, then the
// navigation controls return and the view opens Folder.
void TFrame2::SearchHide(const std::wstring& Folder) {
  if (pnlSearch) {
    if (SearchModeSearching()) AbortSearch();
    pnlSearch->Timer2->SetEnabled(false);
    pnlSearch->SetVisible(false);
  }
  FSearchMode = false;
  for (TControl* C : std::initializer_list<TControl*>{svTree, splTree, svDrives, pnlCrumbBar}) C->SetVisible(true);
  pbDiskGauge->SetVisible(true);
  ChangePath(Folder);
}

// SearchBusy, when set, decides alone. Otherwise the answer is false outside search mode, and an
// exception while looking up the engine also counts as not busy.
bool TFrame2::SearchModeSearching() const {
  if (SearchBusy) return SearchBusy();
  if (!FSearchMode || !MyFrmLVControler) return false;
  try {
    auto* Engine = dynamic_cast<TFindFileW*>(MyFrmLVControler->SearchFindFile());
    return Engine && Engine->Busy();
  } catch (const Exception&) {
    return false;
  }
}

// While a search runs, both Search (captioned as abort) and Exit abort it. Exit only quits when
// idle.
void TFrame2::btnSearchClick(TObject* Sender) {
  if (!pnlSearch) return;
  if (SearchModeSearching()) {
    AbortSearch();
    return;
  }
  if (Sender == pnlSearch->btnExit) {
    QuitSearch();
    return;
  }
  // In lite mode the lite masks are copied over, because ReadState reads only cboFileMasks.
  if (pnlSearch->LiteShowing()) pnlSearch->cboFileMasks->SetText(pnlSearch->cboFileMasksLite->Text());
  LaunchSearch();
}

void TFrame2::btnAdvSearchClick() {
  pnlSearch->cboFileMasks->SetText(pnlSearch->cboFileMasksLite->Text());
  // SearchShow keeps cboFileMasks and the folder list because both arguments are null, but it
  // clears the phrase and resets the other criteria.
  SearchShow(nullptr, nullptr, slsForceAdvanced);
}

// Trims the mask and phrase and records them in their histories, attaches the event handlers,
// converts the sheet into the engine's criteria, and starts the search.
void TFrame2::LaunchSearch() {
  TSearchSheet* S = pnlSearch;
  const std::wstring Mask = Trim(S->cboFileMasks->Text());
  RefreshMaskComboBox(S->cboFileMasks, Mask);
  S->cboFileMasks->SetText(Mask);
  const std::wstring Phrase = Trim(S->cboFileContent->Text());
  AddContentSearchString(Phrase, &S->cboFileContent->Items());
  S->cboFileContent->SetText(Phrase);

  auto* Engine = dynamic_cast<TFindFileW*>(MyFrmLVControler->SearchFindFile());
  // Without an engine nothing is started and an exception carries the language message.
  if (!Engine) throw Exception(GetLangConstant(L"QZListFindErrCreate"));
  MyFrmLVControler->SetOnSearchBegin([this](TObject* Sender) { SearchBeginEvent(Sender); });
  MyFrmLVControler->SetOnSearchFinish([this](TObject* Sender) { SearchFinishEvent(Sender); });
  MyFrmLVControler->SetOnSearchOpenFolder([this](TObject* Sender, PItemIDList Folder, PItemIDList Preselected) {
    if (OnSearchQueryOpenFolder) OnSearchQueryOpenFolder(Sender, Folder, Preselected);
  });
  if (auto* Model = dynamic_cast<TFrmSearchFS*>(MyFrmLVControler->SearchModel())) {
    Model->OnFileMatch = [](TObject*, const TFileDetails&) {};
    Model->OnFolderChange = [this](TObject* Sender, const std::wstring& Folder, TFolderIgnore& Ignore) {
      SearchFolderChangeEvent(Sender, Folder, Ignore);
    };
  }
  // The search runs on a worker thread, which is why SearchFolderChangeEvent posts names through
  // FolderLock.
  Engine->Threaded = true;

  const TSearchSheetState State = S->ReadState();
  // If conversion fails, a message quoting the phrase is shown and no search starts. The handlers
  // attached above stay in place.
  if (!SearchSheetToCriteria(State, Date(), Engine->Criteria())) {
    ShowTitledMessage(GetLangConstantFmt(L"QZListFindErrHexaCaption", {State.Phrase}),
                      GetLangConstant(L"QZListFindErrHexaTitle"), 1);
    return;
  }
  // Copied here because the worker thread reads this flag, not the check box.
  S->IgnoreReparse = State.IgnoreReparsePoints;
  MyFrmLVControler->SearchFrameStart();
  // The last valid expression and its options are recorded only once the search has started.
  LastValidSearchExpression = Phrase;
  LastValidSearchWholeWord = State.WholeWord;
  LastValidSearchCaseSensitive = State.CaseSensitive;
  LastValidSearchHexa = State.Hexadecimal;
}

// Engine callback at the start of a search. The Search button becomes the abort button, load and
// save are disabled until the finish, and the timer starts the spinner.
void TFrame2::SearchBeginEvent(TObject*) {
  TSearchSheet* S = pnlSearch;
  S->btnSearch->SetCaption(GetLangConstant(L"QZListFindAbort"));
  S->btnSearch->SetEnabled(true);
  S->btnExit->SetEnabled(true);
  S->btnLoadSearch->SetEnabled(false);
  S->btnSaveSearch->SetEnabled(false);
  stbLbl0->SetCaption(L".");
  stbLbl2->SetCaption(L".");
  // An earlier abort may have turned this label red, so its colour is reset to normal.
  stbLbl1->Font().SetColor(stbLbl0->Font().Color());
  stbLbl1->SetCaption(GetLangConstant(L"QZListFindSearching"));
  S->Timer2->SetEnabled(true);
}

void TFrame2::SearchFolderChangeEvent(TObject*, const std::wstring& Folder, TFolderIgnore& IgnoreFolder) {
  // Worker thread: the file system only; the name reaches the status bar through the timer.
  if (pnlSearch->IgnoreReparse && IsReparsePoint(ExcludeTrailingBackslash(Folder))) {
    // A reparse point is skipped together with its subfolders, and its name is not posted to the
    // status bar.
    IgnoreFolder = fiThisAndSubfolders;
    return;
  }
  IgnoreFolder = fiNone;
  std::lock_guard<std::mutex> Lock(pnlSearch->FolderLock);
  // Each '&' is doubled so the status caption shows it as written and does not treat it as an
  // accelerator.
  pnlSearch->CurrentFolder = StringReplace(Folder, L"&", L"&&", rfReplaceAll);
}

// All four buttons stay disabled until SearchFinishEvent enables them again.
void TFrame2::AbortSearch() {
  TSearchSheet* S = pnlSearch;
  S->btnSearch->SetCaption(GetLangConstant(L"QZListFindWait"));
  for (TButton* B : {S->btnSearch, S->btnExit, S->btnLoadSearch, S->btnSaveSearch}) B->SetEnabled(false);
  stbLbl1->Font().SetColor(kRed);
  stbLbl1->SetCaption(GetLangConstant(L"QZListFindAborting"));
  MyFrmLVControler->SearchFrameAbort();
}

// The timer is stopped before the final tick. That tick shows the final count and last folder, and
// the repaint afterwards erases the dot because the timer is off.
void TFrame2::SearchFinishEvent(TObject*) {
  TSearchSheet* S = pnlSearch;
  S->Timer2->SetEnabled(false);
  S->SearchProgressTick();
  for (TButton* B : {S->btnSearch, S->btnExit, S->btnLoadSearch, S->btnSaveSearch}) B->SetEnabled(true);
  S->btnSearch->SetCaption(GetLangConstant(L"QZListFindSearch"));
  S->pbSearchProgress->Invalidate();
  auto* Engine = dynamic_cast<TFindFileW*>(MyFrmLVControler->SearchFindFile());
  // The outcome comes from the engine's Aborted flag. With no engine, the search is reported as
  // complete.
  const bool Aborted = Engine && Engine->Aborted();
  stbLbl1->Font().SetColor(Aborted ? kRed : stbLbl0->Font().Color());
  stbLbl1->SetCaption(GetLangConstant(Aborted ? L"QZListFindResAborted" : L"QZListFindResComplete"));
}

// Aborts a running search first, then leaves it to OnSearchQuit, when set, to act on quitting.
void TFrame2::QuitSearch() {
  if (SearchModeSearching()) AbortSearch();
  if (OnSearchQuit) OnSearchQuit(this);
}
