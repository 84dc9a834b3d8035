// The viewer's settings in a real ini file: defaults, values out of range, the font sizes scaled
// with the interface font, colour text, the back-end order, the tile clean-up date, and the
// shared section whose other keys a save leaves alone.
#include <gtest/gtest.h>

#include <memory>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "viewer/frame/frmViewerIni.h"

namespace {

using qztest::TempDir;

constexpr const wchar_t* S = L"QuickView";
constexpr TDateTime Today = 46000.5;

std::unique_ptr<TFrmViewerIni> Load(const std::wstring& File, int GUIFont = 9, int DPI = 96, bool* CleanUp = nullptr) {
  auto I = std::make_unique<TFrmViewerIni>(File);
  const bool Due = I->ReadValues(S, GUIFont, DPI, 150, Today);
  if (CleanUp) *CleanUp = Due;
  return I;
}

TEST(ViewerSettings, MissingFileGivesTheDefaults) {
  TempDir Dir;
  bool Due = true;
  auto I = Load(Dir / L"DummyFile", 9, 96, &Due);
  EXPECT_TRUE(I->ViDetectMode);
  EXPECT_EQ(I->ViModeToUse, vQZmodeText);
  EXPECT_EQ(I->ViTextWidth, 80);
  EXPECT_EQ(I->ViANSIFontName, L"COURIER NEW");
  EXPECT_EQ(I->ViANSIFontSize, 8);
  EXPECT_EQ(I->ViANSIFontStyle, TFontStyles(fsBold));
  EXPECT_EQ(I->ViANSIFontCharSet, 1);
  EXPECT_EQ(I->ViOEMFontCharSet, 255);
  EXPECT_EQ(I->ViTextColorHex, 0x800000);
  EXPECT_EQ(I->ViTextColorHex2, 0xFF0000);
  EXPECT_EQ(I->ViTextMaxLineLength, 1000);
  EXPECT_EQ(I->ViPEExtensions, L"exe,dll,ocx,drv,vxd,sys,386");
  EXPECT_EQ(I->ViFindFailColor, 16751001);
  EXPECT_TRUE(I->ViMMRepeat);
  EXPECT_EQ(I->PlaylistPanelWidth, 150);
  EXPECT_EQ(I->ViMMFrameworkOrder, L"012");
  EXPECT_EQ(I->ViMMAudioVisualizer, 2);
  EXPECT_EQ(I->ViOpenWithMode, owmAuto);
  // No date stored: no clean-up, and the date stays unwritten.
  EXPECT_FALSE(Due);
  EXPECT_FALSE(FileExists(Dir / L"DummyFile"));
}

TEST(ViewerSettings, ValuesOutOfRangeFallBackToTheirDefaults) {
  TempDir Dir;
  const std::wstring F = Dir / L"Quazelbrook.ini";
  qztest::WriteAll(F,
                   "[QuickView]\r\nOpenWithMode=5\r\nTextGotoMode=7\r\nModeToUse=12\r\nMMAudioVisualType=-1\r\n"
                   "FindFailColor=not a colour\r\nTextFontCharset=300\r\nExtPE=EXE,Com\r\n");
  auto I = Load(F);
  EXPECT_EQ(I->ViOpenWithMode, owmAuto);
  EXPECT_EQ(I->ViGotoMode, 0);
  EXPECT_EQ(I->ViModeToUse, vQZmodeText);
  EXPECT_EQ(I->ViMMAudioVisualizer, 2);
  EXPECT_EQ(I->ViFindFailColor, 0x00FF9999);
  EXPECT_EQ(I->ViANSIFontCharSet, 1);
  EXPECT_EQ(I->ViPEExtensions, L"exe,com");
}

TEST(ViewerSettings, ColourText) {
  struct {
    const wchar_t* Text;
    bool Ok;
    TColor Color;
  } Rows[] = {{L"clRed", true, clRed},
              {L"CLWINDOW", true, clWindow},
              {L"$00FF9999", true, 0x00FF9999},
              {L"12303359", true, 12303359},
              {L"", false, 0},
              {L"blue-ish", false, 0}};
  for (const auto& R : Rows) {
    SCOPED_TRACE(testing::Message() << R.Text);
    TColor C = 0;
    EXPECT_EQ(TextToColor(R.Text, C), R.Ok);
    if (R.Ok) {
      EXPECT_EQ(C, R.Color);
    }
  }
  EXPECT_EQ(ColorToText(clRed), L"clRed");
  EXPECT_EQ(ColorToText(0x00FF9999), L"$00FF9999");
}

TEST(ViewerSettings, BackEndOrder) {
  std::vector<std::uint8_t> Order{0, 1, 2};
  EXPECT_TRUE(ParseMMFrameworkOrder(L"21", Order));
  EXPECT_EQ(Order, (std::vector<std::uint8_t>{2, 1}));
  for (const wchar_t* Bad : {L"9", L"x", L"", L"013"}) {
    std::vector<std::uint8_t> Kept{0, 1, 2};
    EXPECT_FALSE(ParseMMFrameworkOrder(Bad, Kept)) << Bad;
    EXPECT_EQ(Kept, (std::vector<std::uint8_t>{0, 1, 2})) << Bad;
  }
  EXPECT_EQ(MMFrameworkOrderText({2, 1}), L"21");
}

TEST(ViewerSettings, RoundTripWithScaledFontsKeepsTheOtherKeysOfTheSection) {
  TempDir Dir;
  const std::wstring F = Dir / L"Quazelbrook.ini";
  qztest::WriteAll(F,
                   "[QuickView]\r\nForcedViewMode_0=*.log|2\r\nSumatraPDFDefaultDisplayMode=1\r\nTextFontSize=8\r\n"
                   "TextFontOemSize=10\r\nModeDetect=0\r\nModeToUse=2\r\nPluginsHighPriority=0\r\n"
                   "FindFailColor=clRed\r\nMMFrameworkOrder=21\r\n[Other]\r\nKeep=1\r\n");
  // Interface font 12 at 96 dpi: 8 is used as 11 (8 x 12 / 9), and written back as 8.
  auto I = Load(F, 12, 96);
  EXPECT_EQ(I->ViANSIFontSize, 11);
  EXPECT_EQ(I->ViOEMFontSize, 13);
  EXPECT_FALSE(I->ViDetectMode);
  EXPECT_EQ(I->ViModeToUse, vQZmodeHex);
  EXPECT_FALSE(I->ViPluginsHighPriority);
  EXPECT_EQ(I->ViFindFailColor, clRed);
  I->ViTextWidth = 120;
  I->WriteValues(S, 12, 96);
  EXPECT_EQ(I->ViANSIFontSize, 8);  // stored unscaled in the object too
  TMemIniFile Back(F);
  EXPECT_EQ(Back.ReadInteger(S, L"TextFontSize", 0), 8);
  EXPECT_EQ(Back.ReadInteger(S, L"TextFontOemSize", 0), 10);
  EXPECT_EQ(Back.ReadInteger(S, L"ModeToUse", -1), 2);
  EXPECT_EQ(Back.ReadInteger(S, L"TextWidth", 0), 120);
  EXPECT_EQ(Back.ReadString(S, L"FindFailColor", L""), L"clRed");
  EXPECT_EQ(Back.ReadString(S, L"MMFrameworkOrder", L""), L"21");
  // Keys of the main settings in the shared section, and other sections, are left as they were.
  EXPECT_EQ(Back.ReadString(S, L"ForcedViewMode_0", L""), L"*.log|2");
  EXPECT_EQ(Back.ReadInteger(S, L"SumatraPDFDefaultDisplayMode", 0), 1);
  EXPECT_EQ(Back.ReadInteger(L"Other", L"Keep", 0), 1);
  // Never written by a save.
  EXPECT_EQ(Back.ReadInteger(S, L"PluginsHighPriority", -1), 0);
  EXPECT_FALSE(Back.ValueExists(S, L"CachedTilesLastCleanUpDate"));

  // At 120 dpi, or at the reference size, nothing is scaled.
  EXPECT_EQ(Load(F, 12, 120)->ViANSIFontSize, 8);
  EXPECT_EQ(Load(F, 9, 96)->ViANSIFontSize, 8);

  // With detection on, "ModeToUse" is not written (the stored one stays).
  auto J = Load(F);
  J->ViDetectMode = true;
  J->ViModeToUse = vQZmodeBinary;
  J->WriteValues(S, 9, 96);
  EXPECT_EQ(TMemIniFile(F).ReadInteger(S, L"ModeToUse", -1), 2);
}

TEST(ViewerSettings, TileCleanUpIsDueAfterSevenDaysOnce) {
  TempDir Dir;
  const std::wstring F = Dir / L"Quazelbrook.ini";
  qztest::WriteAll(F, "[QuickView]\r\nCachedTilesLastCleanUpDate=45992.5\r\n");  // eight days before Today
  bool Due = false;
  auto I = Load(F, 9, 96, &Due);
  ASSERT_TRUE(Due);
  I->TilesCleanedUp(S, Today);
  EXPECT_DOUBLE_EQ(TMemIniFile(F).ReadDateTime(S, L"CachedTilesLastCleanUpDate", 0), Today);
  Load(F, 9, 96, &Due);
  EXPECT_FALSE(Due);
  qztest::WriteAll(F, "[QuickView]\r\nCachedTilesLastCleanUpDate=45994,5\r\n");  // six days, a "," locale
  Load(F, 9, 96, &Due);
  EXPECT_FALSE(Due);
}

}  // namespace
