// The disk information dialog: the serial, number and unit texts and the gauge as tables; then
// the dialog over Wine's drives (values, units and flags, a screenshot with QZ_PANEL_SHOTS), a
// volume of zero size, all flags off, a typed key in the drive list and Escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <windows.h>

#include "PanelNavSupport.h"
#include "foundation/lang/DKLang.h"
#include "foundation/ui/RollPanel.h"
#include "panel/dialogs/frmDiskInfos.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"

using namespace qzdiskinfo;
using namespace qzui_test;

namespace {

// The serial prints as eight upper-case hex digits, zero-padded, with a dash after the first four:
// 0xAF gives "0000-00AF".
TEST(DiskInfoTexts, SerialNumbersAndSizes) {
  EXPECT_EQ(FormatSerial(0x1A2B3C4D), L"1A2B-3C4D");
  EXPECT_EQ(FormatSerial(0x000000AF), L"0000-00AF");
  EXPECT_EQ(FormatSerial(0xFFFFFFFF), L"FFFF-FFFF");
  struct Case {
    double Bytes;
    const wchar_t* Text;
  } Cases[] = {
      {0, L"0 o"},
      {500, L"500 o"},
      {1024, L"1,024 o"},
      {1025, L"1 Ko"},
      {2048, L"2 Ko"},
      {1536, L"1.5 Ko"},
      {3.0 * 1024 * 1024 * 1024, L"3 Go"},
      {5.0 * 1024 * 1024, L"5 Mo"},
      {4096.0 * 1024 * 1024 * 1024, L"4,096 Go"},
  };
  // Up to exactly 1024 the size stays in bytes with a thousands separator ("1,024 o"), and past it
  // the next unit applies. 1536 shows a fraction ("1.5 Ko") while 1025 prints as "1 Ko", and Go is
  // the largest unit, so 4096 Go reads "4,096 Go".
  for (const auto& C : Cases) EXPECT_EQ(FormatWithUnits(C.Bytes), C.Text) << C.Bytes;
  EXPECT_EQ(FormatPlain(1234567), L"1,234,567");
  EXPECT_EQ(FormatPlain(0), L"0");
}

// The percent is Progress*100/Max, so 50 of 200 gives 25, and it is 0 whenever Max is zero or
// negative, whatever Progress is. The colour is red = 2*percent and green = 200 - 2*percent, so 25
// gives RGB(50, 150, 0).
TEST(DiskInfoTexts, GaugeIsSafeForAnEmptyRange) {
  struct Case {
    std::int64_t Max, Progress;
    int Percent;
    COLORREF Color;
  } Cases[] = {
      {100, 0, 0, RGB(0, 200, 0)}, {100, 100, 100, RGB(200, 0, 0)}, {200, 50, 25, RGB(50, 150, 0)},
      {0, 0, 0, RGB(0, 200, 0)},   {0, 5, 0, RGB(0, 200, 0)},       {-1, 0, 0, RGB(0, 200, 0)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Progress << "/" << C.Max);
    EXPECT_EQ(GaugePercent(C.Max, C.Progress), C.Percent);
    EXPECT_EQ(GaugeColor(C.Percent), C.Color);
  }
  EXPECT_STREQ(DriveTypeConstant(DRIVE_FIXED), L"QZDriveTypeFixed");
  EXPECT_STREQ(DriveTypeConstant(DRIVE_UNKNOWN), L"QZDriveTypeUnkown");
  EXPECT_EQ(GetLangConstant(DriveTypeConstant(DRIVE_RAMDISK)), L"RAM drive");
}

// Rows are matched by their translated caption; an absent row returns "<missing>" so that the
// failing comparison shows it.
std::wstring Value(TDiskValueList* L, const std::wstring& NameConst) {
  const std::wstring Name = GetLangConstant(NameConst);
  for (int i = 0; i < L->RowCount(); ++i)
    if (L->Row(i).first == Name) return L->Row(i).second;
  return L"<missing>";
}

TEST(DiskInfoDialog, ShowsWineDrives) {
  // The dialog is created with new and not owned here, because the Escape at the end closes and
  // frees it.
  auto* F = new TDiskInfos(nullptr);
  ASSERT_GT(F->ComboBoxEx1->Items().Count(), 0);
  // There is one image index per entry in the drive list.
  EXPECT_EQ(F->ComboBoxEx1->Items().Count(), static_cast<int>(F->ImagesIndex.size()));
  F->DiskToAnalyse = 'C';
  F->Populate();
  ShowAndWait(*F);
  EXPECT_EQ(F->Caption(), L"Disk properties");
  EXPECT_EQ(F->ComboBoxEx1->Text(), L"[C:\\]");
  EXPECT_EQ(F->rpDrive->HeaderCaption(), L"C drive");
  EXPECT_EQ(Value(F->ValueListEditor1, L"QZDriveType"), L"Fixed drive");
  // The serial has nine characters: eight hex digits and the dash.
  EXPECT_EQ(Value(F->ValueListEditor1, L"QZDriveSerial").size(), 9u);
  EXPECT_GT(F->lpTotalNumberOfBytes, 0);
  const std::wstring Total = Value(F->ValueListEditor2, L"QZDriveTotalBytes");
  // Totals read as a plain number followed by the unit form in parentheses, as "0 (0 o)" shows in
  // the next test.
  EXPECT_NE(Total.find(L" Go)"), std::wstring::npos) << Total;
  EXPECT_EQ(F->ValueListEditor3->RowCount(), 7);
  EXPECT_FALSE(Value(F->ValueListEditor3, L"QZDriveFileSystem").empty());
  EXPECT_EQ(Value(F->ValueListEditor3, L"QZDriveCase"), L"Yes");
  EXPECT_GE(F->Gauge1->PercentDone(), 0);
  EXPECT_LE(F->Gauge1->PercentDone(), 100);
  // The chosen drive shows with its icon at the left of the list's box.
  const int IconW = GetSystemMetrics(SM_CXSMICON);
  // This is a strip just wider than a small icon at the left of the box; more than ten pixels
  // differing from the first show that something was drawn there.
  RECT IconArea{2, 2, 4 + IconW + 2, F->ComboBoxEx1->Height() - 2};
  std::vector<DWORD> Pixels = WindowPixels(F->ComboBoxEx1->Handle(), false, &IconArea);
  ASSERT_FALSE(Pixels.empty());
  EXPECT_GT(std::count_if(Pixels.begin(), Pixels.end(), [&](DWORD P) { return P != Pixels.front(); }), 10);
  qztest::SavePanelShot(F->Handle(), L"diskinfo_c.png");
  // Typing in the drive list changes nothing.
  F->ComboBoxEx1->SetFocus();
  // The typed "d" leaves both the shown text and the drive to analyse on C.
  TypeText(L"d");
  Pump();
  EXPECT_EQ(F->ComboBoxEx1->Text(), L"[C:\\]");
  EXPECT_EQ(F->DiskToAnalyse, 'C');
  // Escape closes and frees the dialog.
  HWND H = F->Handle();
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(PumpUntil([H] { return !IsWindow(H); }));
}

TEST(DiskInfoDialog, AZeroSizeVolumeAndAllFlagsOff) {
  auto F = std::make_unique<TDiskInfos>(nullptr);
  F->DiskToAnalyse = 'C';
  // With VolFlags zero every flag row reads "No"; with all sizes zero the gauge maximum and
  // percent are 0 and the total reads "0 (0 o)".
  F->VolFlags = 0;
  F->VolName = L"EMPTY";
  F->VolType = L"Fixed drive";
  ASSERT_NO_FATAL_FAILURE(F->ShowValues());  // all sizes zero
  EXPECT_EQ(F->Gauge1->MaxValue, 0);
  EXPECT_EQ(F->Gauge1->PercentDone(), 0);
  EXPECT_EQ(Value(F->ValueListEditor2, L"QZDriveTotalBytes"), L"0 (0 o)");
  for (const wchar_t* K : {L"QZDriveCase", L"QZDriveCaseSearch", L"QZDriveUnicode", L"QZDrivePersistentACL",
                           L"QZDriveSupportCompress", L"QZDriveCompressed"})
    EXPECT_EQ(Value(F->ValueListEditor3, K), L"No") << K;
  // A volume under one megabyte: a gauge maximum of 0 painted without a fault.
  F->lpTotalNumberOfBytes = 500000;
  F->lpFreeBytesAvailableToCaller = 1000;
  F->ShowValues();
  // 500000 bytes still give a gauge maximum of 0, and the redraw and pump below then paint that
  // gauge.
  EXPECT_EQ(F->Gauge1->MaxValue, 0);
  ShowAndWait(*F);
  RedrawWindow(F->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  qztest::SavePanelShot(F->Handle(), L"diskinfo_zero.png");
  // A drive letter nobody has: the volume functions fail and the values stay empty.
  F->DiskToAnalyse = 'Q';
  // Populate for the unlisted letter Q leaves the total at 0 and the serial at all zeros.
  F->Populate();
  EXPECT_EQ(F->lpTotalNumberOfBytes, 0);
  EXPECT_EQ(Value(F->ValueListEditor1, L"QZDriveSerial"), L"0000-0000");
  // The close handler is cleared before the unique_ptr destroys the form, unlike the first test,
  // where closing the dialog frees it.
  F->OnClose = nullptr;
}

TEST(DiskInfoDialog, AnUnreadyDriveKeepsThePreviousOne) {
  auto F = std::make_unique<TDiskInfos>(nullptr);
  F->DiskToAnalyse = 'C';
  F->Populate();
  F->ComboBoxEx1->Items().Add(L"[Q:\\]");  // no such drive
  std::wstring Shown;
  F->OnDriveNotReady = [&](const std::wstring& T) { Shown = T; };
  // Picking the added Q entry sends the not-ready text through OnDriveNotReady and puts both the
  // drive and the list text back on C.
  F->ComboBoxEx1->SetItemIndex(F->ComboBoxEx1->Items().Count() - 1);
  F->ComboBoxEx1Click();
  EXPECT_EQ(Shown, L"The drive is not ready");
  EXPECT_EQ(F->DiskToAnalyse, 'C');
  EXPECT_EQ(F->ComboBoxEx1->Text(), L"[C:\\]");
  F->OnClose = nullptr;
}

}  // namespace
