/*
 * Shows one drive's properties in a dialog. A combo box lists every root with its system icon, and
 * three roll panels hold TDiskValueList name/value rows, the sizes panel also holding a
 * TDiskBarGauge of used space. Populate queries Windows for the drive letter in DiskToAnalyse and
 * stores the results in fields, then ShowValues turns those fields into rows, the gauge and the
 * combo box selection. Picking another root in the combo box first probes whether it is ready, and
 * only then moves DiskToAnalyse and repopulates. The free functions in qzdiskinfo format the
 * values.
 */
#include "panel/dialogs/frmDiskInfos.h"

#include <algorithm>
#include <cwchar>

#include "foundation/lang/DKLang.h"
#include "foundation/ui/DKLangController.h"
#include "foundation/ui/RollPanel.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace qzdiskinfo {

std::wstring FormatSerial(std::uint32_t Serial) {
  wchar_t Buf[16];
  // Example: 0x1234ABCD gives "1234-ABCD"; the result always has 9 characters, so 16 leave room.
  std::swprintf(Buf, 16, L"%04X-%04X", static_cast<unsigned>(Serial >> 16), static_cast<unsigned>(Serial & 0xFFFF));
  return Buf;
}

// The pattern groups thousands and shows at most one decimal.
std::wstring FormatPlain(double Value) { return FormatFloat(L"###,###,###,###,###,##0.#", Value); }

std::wstring FormatWithUnits(double Bytes) {
  static const wchar_t* const Units[] = {L" o", L" Ko", L" Mo", L" Go"};
  int U = 0;
  // It divides only while the value exceeds 1024 and stops at the fourth unit. Example: 1536 gives
  // 1.5 " Ko", exactly 1024 stays in bytes, and 2 TiB stays in " Go" as 2,048.
  while (U < 3 && Bytes > 1024) {
    Bytes /= 1024;
    ++U;
  }
  return FormatPlain(Bytes) + Units[U];
}

int GaugePercent(std::int64_t Max, std::int64_t Progress) {
  // A zero or negative maximum gives 0 rather than dividing by zero. Example: Max 500 with
  // Progress 123 gives 24.
  if (Max <= 0) return 0;
  Progress = std::clamp<std::int64_t>(Progress, 0, Max);
  return static_cast<int>(Progress * 100 / Max);
}

COLORREF GaugeColor(int Percent) {
  Percent = std::clamp(Percent, 0, 100);
  // From green RGB(0, 200, 0) at 0 % through RGB(100, 100, 0) at 50 % to red RGB(200, 0, 0) at 100
  // %.
  return RGB(2 * Percent, 2 * (100 - Percent), 0);
}

// Returns a language key rather than text. Every other type, DRIVE_UNKNOWN and DRIVE_NO_ROOT_DIR
// among them, takes the default key.
const wchar_t* DriveTypeConstant(UINT DriveType) {
  switch (DriveType) {
    case DRIVE_REMOVABLE: return L"QZDriveTypeRemovable";
    case DRIVE_FIXED: return L"QZDriveTypeFixed";
    case DRIVE_REMOTE: return L"QZDriveTypeRemote";
    case DRIVE_CDROM: return L"QZDriveTypeCDROM";
    case DRIVE_RAMDISK: return L"QZDriveTypeRamdisk";
    default: return L"QZDriveTypeUnkown";
  }
}

}  // namespace qzdiskinfo

using namespace qzdiskinfo;

// --- TDiskValueList ---

TDiskValueList::TDiskValueList(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 200, 100);
  // A click selects the row under the pointer. A zero row height is skipped to avoid dividing by
  // zero, and clicks below the last row change nothing.
  OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int Y) {
    if (DefaultRowHeight > 0 && Y / DefaultRowHeight < RowCount()) SetSelectedRow(Y / DefaultRowHeight);
  };
}

void TDiskValueList::Clear() {
  FRows.clear();
  // The selection goes back to the first row, which the next fill highlights.
  FSelected = 0;
  Invalidate();
}

void TDiskValueList::AddRow(const std::wstring& Name, const std::wstring& Value) {
  FRows.emplace_back(Name, Value);
  Invalidate();
}

void TDiskValueList::SetSelectedRow(int Value) {
  FSelected = Value;
  Invalidate();
}

void TDiskValueList::Paint() {
  TCanvas& C = Canvas();
  const TColor Back = GetThemeColor(1, false), Text = GetThemeColor(0, false);
  C.Brush().SetColor(Back);
  RECT All{0, 0, Width(), Height()};
  C.FillRect(All);
  C.Font().Assign(Font());
  // The names column gives up what its names do not need, so that sizes keep their units.
  int NameW = 0;
  for (const auto& R : FRows) NameW = std::max(NameW, C.TextWidth(R.first) + 12);
  // The name column is the narrower of ColWidth and the widest name plus 12 pixels.
  const int Col = std::min(ColWidth, NameW);
  for (int i = 0; i < RowCount(); ++i) {
    const bool Sel = i == FSelected;
    RECT Row{0, i * DefaultRowHeight, Width(), (i + 1) * DefaultRowHeight};
    C.Brush().SetColor(Sel ? clHighlight : Back);
    C.FillRect(Row);
    C.Font().SetColor(Sel ? clHighlightText : Text);
    // A clear brush lets the text draw without erasing the row fill; the solid brush is restored
    // for the next row's FillRect.
    C.Brush().SetStyle(bsClear);
    RECT Cells[2] = {{2, Row.top, Col - 2, Row.bottom}, {Col + 2, Row.top, Width() - 2, Row.bottom}};
    C.DrawText(FRows[i].first, Cells[0], DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    C.DrawText(FRows[i].second, Cells[1], DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    C.Brush().SetStyle(bsSolid);
  }
}

// --- TDiskBarGauge ---

TDiskBarGauge::TDiskBarGauge(TComponent* AOwner) : TCustomControl(AOwner) { SetBounds(0, 0, 30, 100); }

void TDiskBarGauge::Paint() {
  TCanvas& C = Canvas();
  RECT R{0, 0, Width(), Height()};
  C.Brush().SetColor(clWhite);
  C.FillRect(R);
  const int P = PercentDone();
  // The fill grows from the bottom inside the 1-pixel frame. Example: height 100 at 40 % gives a
  // top of 99 - 98 * 40 / 100 = 60.
  RECT Fill{1, Height() - 1 - (Height() - 2) * P / 100, Width() - 1, Height() - 1};
  C.Brush().SetColor(ForeColor);
  C.FillRect(Fill);
  C.Brush().SetColor(clBlack);
  C.FrameRect(R);
  C.Font().Assign(Font());
  C.Font().SetColor(clBlack);
  C.Brush().SetStyle(bsClear);
  C.DrawText(std::to_wstring(P) + L"%", R, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  C.Brush().SetStyle(bsSolid);
}

// --- TDiskInfos ---

TDiskInfos::TDiskInfos(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"DiskInfos");
  SetCaption(L"Disk properties");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetKeyPreview(true);
  if (Application.MainForm()) Font().Assign(Application.MainForm()->Font());
  SetClientSize(343, 608);
  DKLanguageController1 = new TDKLanguageController(this);

  // The font's height is measured on a screen DC, because the combo box items and the list rows
  // are sized from it before any control has a handle.
  const int TextH = [this] {
    HDC DC = GetDC(nullptr);
    HGDIOBJ Old = SelectObject(DC, Font().Handle());
    TEXTMETRICW Tm{};
    GetTextMetricsW(DC, &Tm);
    SelectObject(DC, Old);
    ReleaseDC(nullptr, DC);
    return static_cast<int>(Tm.tmHeight);
  }();

  ComboBoxEx1 = new TComboBox(this);
  ComboBoxEx1->SetName(L"ComboBoxEx1");
  ComboBoxEx1->SetParent(this);
  ComboBoxEx1->SetStyle(csOwnerDrawFixed);
  // An item must fit both the text and a small system icon.
  ComboBoxEx1->SetItemHeight(std::max(TextH + 4, SysImageListSmall().Height() + 2));
  ComboBoxEx1->SetBounds(8, 8, 327, 24);
  // Each drive with its icon, 4 pixels from the left and centred; the text after it.
  ComboBoxEx1->OnDrawItem = [this](TWinControl*, int Index, RECT R, UINT) {
    TCanvas& C = ComboBoxEx1->Canvas();
    C.FillRect(R);
    if (Index < 0 || Index >= ComboBoxEx1->Items().Count()) return;
    const int IconW = SysImageListSmall().Width(), IconH = SysImageListSmall().Height();
    if (Index < static_cast<int>(ImagesIndex.size()) && ImagesIndex[static_cast<size_t>(Index)] >= 0 &&
        SysImageListSmall().Handle())
      ImageList_Draw(SysImageListSmall().Handle(), ImagesIndex[static_cast<size_t>(Index)], C.Handle(), R.left + 4,
                     R.top + (R.bottom - R.top - IconH) / 2, ILD_TRANSPARENT);
    RECT T = R;
    T.left += IconW + 8;
    C.DrawText(ComboBoxEx1->Items()[Index], T, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  };
  ComboBoxEx1->OnSelect = [this](TObject*) { ComboBoxEx1Click(); };
  // Each typed character is dropped, so typing cannot change the drive.
  ComboBoxEx1->OnKeyPress = [](TObject*, wchar_t& Key) { Key = 0; };

  auto Section = [this](const wchar_t* Name, const wchar_t* Header, int Top, int H) {
    auto* R = new TRollPanel(this);
    R->SetName(Name);
    R->SetParent(this);
    R->SetBounds(8, Top, 327, H);
    R->SetExpandedHeigth(H);
    R->SetHeaderCaption(Header);
    // These panels are created at their expanded height.
    R->ApplyHeightVariationToParent = true;
    return R;
  };
  auto List = [this, TextH](TRollPanel* Parent, const wchar_t* Name) {
    auto* L = new TDiskValueList(this);
    L->SetName(Name);
    L->SetParent(Parent);
    L->SetAlign(alClient);
    L->DefaultRowHeight = TextH + 2;
    return L;
  };
  rpDrive = Section(L"rpDrive", L"Drive", 40, 110);
  ValueListEditor1 = List(rpDrive, L"ValueListEditor1");
  rpSizes = Section(L"rpSizes", L"Sizes", 156, 190);
  Gauge1 = new TDiskBarGauge(this);
  Gauge1->SetName(L"Gauge1");
  Gauge1->SetParent(rpSizes);
  Gauge1->SetAlign(alRight);
  Gauge1->SetWidth(32);
  ValueListEditor2 = List(rpSizes, L"ValueListEditor2");
  rpFileSystem = Section(L"rpFileSystem", L"File system", 352, 200);
  ValueListEditor3 = List(rpFileSystem, L"ValueListEditor3");

  pnlBottom = new TSpTBXPanel(this);
  pnlBottom->SetName(L"pnlBottom");
  pnlBottom->SetParent(this);
  pnlBottom->SetAlign(alBottom);
  pnlBottom->SetHeight(44);
  Image1 = new TImage(this);
  Image1->SetName(L"Image1");
  Image1->SetParent(pnlBottom);
  Image1->SetBounds(8, 6, 32, 32);
  Image1->Picture().Icon().SetHandle(LoadIconW(nullptr, IDI_INFORMATION), false);
  btnHelp = new TButton(this);
  btnHelp->SetName(L"btnHelp");
  btnHelp->SetParent(pnlBottom);
  btnHelp->SetCaption(L"&Help");
  btnHelp->SetVisible(false);
  btOK = new TButton(this);
  btOK->SetName(L"btOK");
  btOK->SetParent(pnlBottom);
  btOK->SetCaption(L"&OK");
  btOK->SetHint(L"Close this dialog box");
  btOK->SetBounds(250, 9, 80, 26);
  btOK->OnClick = [this](TObject*) { Close(); };

  // Every root the system reports, each with its icon in the small system image list.
  std::vector<wchar_t> Buf(4000);
  // One element is kept out of the zero-filled buffer so that the list is always double-null
  // terminated. A return of 0 (failure) or one at least the buffer's size (too small) adds no
  // roots.
  const DWORD Len = GetLogicalDriveStringsW(static_cast<DWORD>(Buf.size() - 1), Buf.data());
  for (const wchar_t* P = Buf.data(); Len > 0 && Len < Buf.size() && *P; P += std::wcslen(P) + 1) {
    // Each entry shows as "[C:\]"; ItemOfDrive relies on the letter being at position 1.
    ComboBoxEx1->Items().Add(L"[" + std::wstring(P) + L"]");
    SHFILEINFOW Info{};
    SHGetFileInfoW(P, 0, &Info, sizeof Info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    // ImagesIndex runs parallel to the combo box items, which OnDrawItem bounds-checks.
    ImagesIndex.push_back(Info.iIcon);
  }

  OnShow = [this](TObject*) {
    // Fonts and theming are applied when the form shows, after its font may have been changed.
    rpDrive->Font().Assign(Font());
    rpSizes->Font().Assign(Font());
    rpFileSystem->Font().Assign(Font());
    ApplyThemeToControls(this);
  };
  OnResize = [this](TObject*) { FormResize(); };
  // With KeyPreview on, Escape closes the dialog from any control.
  OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
      Key = 0;
      Close();
    }
  };
  // The form frees itself when closed.
  OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
  FormResize();
}

void TDiskInfos::FormResize() {
  // All three lists share half of the first list's width as the name column limit.
  const int W = ValueListEditor1->Width() / 2;
  for (auto* L : {ValueListEditor1, ValueListEditor2, ValueListEditor3}) {
    L->ColWidth = W;
    L->Invalidate();
  }
}

int TDiskInfos::ItemOfDrive(wchar_t Letter) const {
  for (int i = 0; i < ComboBoxEx1->Items().Count(); ++i) {
    const std::wstring S = ComboBoxEx1->Items().Get(i);
    // Matches the character after "[" case-insensitively; -1 when no item matches.
    if (S.size() > 1 && towupper(S[1]) == towupper(Letter)) return i;
  }
  return -1;
}

void TDiskInfos::Populate() {
  const std::wstring Root = std::wstring(1, static_cast<wchar_t>(DiskToAnalyse)) + L":\\";
  VolName.clear();
  VolFileSys.clear();
  // Everything is reset first, so a query that fails shows zeros and empty text rather than the
  // previous drive's values.
  VolSN = SectorsPerCluster = BytesPerSector = FreeClusters = NumClusters = MaxCompLen = VolFlags = 0;
  lpFreeBytesAvailableToCaller = lpTotalNumberOfBytes = lpTotalNumberOfFreeBytes = 0;
  // A drive without a medium must not bring up the system's "insert a disk" box.
  const UINT OldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
  DWORD Spc = 0, Bps = 0, Fc = 0, Nc = 0;
  if (GetDiskFreeSpaceW(Root.c_str(), &Spc, &Bps, &Fc, &Nc)) {
    SectorsPerCluster = Spc;
    BytesPerSector = Bps;
    FreeClusters = Fc;
    NumClusters = Nc;
  }
  ULARGE_INTEGER Avail{}, Total{}, Free{};
  if (GetDiskFreeSpaceExW(Root.c_str(), &Avail, &Total, &Free)) {
    lpFreeBytesAvailableToCaller = static_cast<std::int64_t>(Avail.QuadPart);
    lpTotalNumberOfBytes = static_cast<std::int64_t>(Total.QuadPart);
    lpTotalNumberOfFreeBytes = static_cast<std::int64_t>(Free.QuadPart);
  }
  wchar_t Name[MAX_PATH + 1] = {}, Fs[MAX_PATH + 1] = {};
  DWORD Sn = 0, Mcl = 0, Flags = 0;
  // Both buffers hold MAX_PATH + 1 characters, matching the sizes passed.
  if (GetVolumeInformationW(Root.c_str(), Name, MAX_PATH + 1, &Sn, &Mcl, &Flags, Fs, MAX_PATH + 1)) {
    VolName = Name;
    VolFileSys = Fs;
    VolSN = Sn;
    MaxCompLen = Mcl;
    VolFlags = Flags;
  }
  VolType = GetLangConstant(DriveTypeConstant(GetDriveTypeW(Root.c_str())));
  SetErrorMode(OldMode);
  ShowValues();
}

void TDiskInfos::ShowValues() {
  ValueListEditor1->Clear();
  ValueListEditor2->Clear();
  ValueListEditor3->Clear();
  const std::wstring Letter(1, static_cast<wchar_t>(DiskToAnalyse));
  rpDrive->SetHeaderCaption(GetLangConstantFmt(L"QZDriveLetterAndType", {Letter}));
  ValueListEditor1->AddRow(GetLangConstant(L"QZDriveName"), VolName);
  ValueListEditor1->AddRow(GetLangConstant(L"QZDriveSerial"), FormatSerial(VolSN));
  ValueListEditor1->AddRow(GetLangConstant(L"QZDriveType"), VolType);

  rpSizes->SetHeaderCaption(GetLangConstant(L"QZDriveSize"));
  ValueListEditor2->AddRow(GetLangConstant(L"QZDriveInfosSectorCluster"), FormatPlain(SectorsPerCluster));
  ValueListEditor2->AddRow(GetLangConstant(L"QZDriveInfosBytesSector"), FormatPlain(BytesPerSector));
  ValueListEditor2->AddRow(GetLangConstant(L"QZDriveFreeClusters"), FormatPlain(FreeClusters));
  ValueListEditor2->AddRow(GetLangConstant(L"QZDriveTotalClusters"), FormatPlain(NumClusters));
  const double Total = static_cast<double>(lpTotalNumberOfBytes),
               Avail = static_cast<double>(lpFreeBytesAvailableToCaller);
  ValueListEditor2->AddRow(GetLangConstant(L"QZDriveTotalBytes"),
                           FormatPlain(Total) + L" (" + FormatWithUnits(Total) + L")");
  ValueListEditor2->AddRow(GetLangConstant(L"QZDriveFreeBytes"),
                           FormatPlain(Avail) + L" (" + FormatWithUnits(Avail) + L")");
  // The gauge counts in MiB. Used space is the total minus what is free to this caller, so quotas
  // show as used.
  Gauge1->MaxValue = lpTotalNumberOfBytes / 1024 / 1024;
  Gauge1->Progress = (lpTotalNumberOfBytes - lpFreeBytesAvailableToCaller) / 1024 / 1024;
  // The colour is taken after MaxValue and Progress are set, so it reflects this drive's
  // percentage.
  Gauge1->ForeColor = static_cast<TColor>(GaugeColor(Gauge1->PercentDone()));
  Gauge1->Invalidate();

  rpFileSystem->SetHeaderCaption(GetLangConstant(L"QZDriveFileSystem"));
  ValueListEditor3->AddRow(GetLangConstant(L"QZDriveFileSystem"), VolFileSys);
  static const std::pair<const wchar_t*, DWORD> Flags[] = {
      {L"QZDriveCase", FILE_CASE_PRESERVED_NAMES},        {L"QZDriveCaseSearch", FILE_CASE_SENSITIVE_SEARCH},
      {L"QZDriveUnicode", FILE_UNICODE_ON_DISK},          {L"QZDrivePersistentACL", FILE_PERSISTENT_ACLS},
      {L"QZDriveSupportCompress", FILE_FILE_COMPRESSION}, {L"QZDriveCompressed", FILE_VOLUME_IS_COMPRESSED},
  };
  for (const auto& [Key, Bit] : Flags)
    ValueListEditor3->AddRow(GetLangConstant(Key), GetLangConstant((VolFlags & Bit) ? L"QZYes" : L"QZNo"));

  const int Item = ItemOfDrive(static_cast<wchar_t>(DiskToAnalyse));
  // The combo box follows the shown drive; a letter without a matching root leaves the selection
  // as it was.
  if (Item >= 0) ComboBoxEx1->SetItemIndex(Item);
}

void TDiskInfos::ComboBoxEx1Click() {
  const int Item = ComboBoxEx1->ItemIndex();
  if (Item < 0) return;
  const std::wstring S = ComboBoxEx1->Items().Get(Item);
  if (S.size() < 2) return;
  const wchar_t Letter = static_cast<wchar_t>(towupper(S[1]));
  const std::wstring Root = std::wstring(1, Letter) + L":\\";
  const UINT OldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
  // Changing into the root serves as a readiness probe. On success it also changes the process's
  // current directory.
  const bool Ok = SetCurrentDirectoryW(Root.c_str()) != 0;
  SetErrorMode(OldMode);
  if (!Ok) {
    const std::wstring Text = GetLangConstant(L"QZDriveNotReady");
    // A handler set by the owner replaces the message box.
    if (OnDriveNotReady)
      OnDriveNotReady(Text);
    else
      ShowTaskMessageBox(Text, MB_ICONERROR);
    // The selection snaps back to the drive still shown, since DiskToAnalyse is left unchanged.
    const int Back = ItemOfDrive(static_cast<wchar_t>(DiskToAnalyse));
    if (Back >= 0) ComboBoxEx1->SetItemIndex(Back);
    return;
  }
  DiskToAnalyse = static_cast<std::uint8_t>(Letter);
  Populate();
}
