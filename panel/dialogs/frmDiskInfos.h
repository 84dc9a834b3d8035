#pragma once
// The modal "Disk properties" dialog: a drive chooser over three rolling sections (the drive,
// its sizes with a used-space gauge, the file system's capabilities) read from the volume
// functions. The opener sets DiskToAnalyse (upper-case drive letter), calls Populate and shows
// it modally; the form frees itself when closed, so it is made with new.
//
// A volume the functions cannot read leaves its values at zero or empty; a volume of less than
// one megabyte (or none readable) has a gauge maximum of 0, which the gauge shows as empty.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"

class TComboBox;
class TButton;
class TImage;
class TRollPanel;
class TSpTBXPanel;
class TDKLanguageController;

namespace qzdiskinfo {

// The serial number as eight upper-case hexadecimal digits, a hyphen after the fourth.
std::wstring FormatSerial(std::uint32_t Serial);
// A number with thousands separators and at most one decimal.
std::wstring FormatPlain(double Value);
// The value in " o", " Ko", " Mo" or " Go": divided by 1024 while above 1024 (at most three times).
std::wstring FormatWithUnits(double Bytes);
// The used share in percent of the gauge's range; 0 for a range of 0 or less.
int GaugePercent(std::int64_t Max, std::int64_t Progress);
// Green for an empty volume to red for a full one.
COLORREF GaugeColor(int Percent);
// The language constant naming a drive type (GetDriveType's result).
const wchar_t* DriveTypeConstant(UINT DriveType);

}  // namespace qzdiskinfo

// A borderless two-column list of name and value rows; a click selects a row.
class TDiskValueList : public TCustomControl {
 public:
  explicit TDiskValueList(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TDiskValueList"; }
  void Clear();
  void AddRow(const std::wstring& Name, const std::wstring& Value);
  int RowCount() const { return static_cast<int>(FRows.size()); }
  const std::pair<std::wstring, std::wstring>& Row(int Index) const { return FRows.at(Index); }
  int SelectedRow() const { return FSelected; }
  void SetSelectedRow(int Value);
  int DefaultRowHeight = 18;
  int ColWidth = 100;

 protected:
  void Paint() override;

 private:
  std::vector<std::pair<std::wstring, std::wstring>> FRows;
  int FSelected = 0;
};

// A vertical bar filled from the bottom in ForeColor, with its percentage in the middle.
class TDiskBarGauge : public TCustomControl {
 public:
  explicit TDiskBarGauge(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TDiskBarGauge"; }
  std::int64_t MaxValue = 100;
  std::int64_t Progress = 0;
  TColor ForeColor = clBlack;
  int PercentDone() const { return qzdiskinfo::GaugePercent(MaxValue, Progress); }

 protected:
  void Paint() override;
};

class TDiskInfos : public TForm {
 public:
  explicit TDiskInfos(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TDiskInfos"; }

  TComboBox* ComboBoxEx1;
  TRollPanel *rpDrive, *rpSizes, *rpFileSystem;
  TDiskValueList *ValueListEditor1, *ValueListEditor2, *ValueListEditor3;
  TDiskBarGauge* Gauge1;
  TSpTBXPanel* pnlBottom;
  TImage* Image1;
  TButton *btnHelp, *btOK;
  TDKLanguageController* DKLanguageController1;

  std::vector<int> ImagesIndex;
  std::uint8_t DiskToAnalyse = 'C';
  std::wstring VolName, VolFileSys, VolType;
  std::uint32_t VolSN = 0, SectorsPerCluster = 0, BytesPerSector = 0, FreeClusters = 0, NumClusters = 0;
  std::int64_t lpFreeBytesAvailableToCaller = 0, lpTotalNumberOfBytes = 0, lpTotalNumberOfFreeBytes = 0;
  std::uint32_t MaxCompLen = 0, VolFlags = 0;

  void Populate();
  // Fills the lists from the fields as read (Populate reads them first); tests set them directly.
  void ShowValues();
  // The drive chosen in the list: made current or, when not ready, refused with a message.
  void ComboBoxEx1Click();
  // Replaces the "drive not ready" message box (tests).
  std::function<void(const std::wstring& Text)> OnDriveNotReady;

 private:
  void FormResize();
  int ItemOfDrive(wchar_t Letter) const;
};
