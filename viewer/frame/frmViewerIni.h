#pragma once
// TFrmViewerIni: the viewer's options, one object per process, kept in one section of a settings
// file the host names (the program's "Quazelbrook.ini", section "QuickView"). Every write goes
// to the file at once (TIniFile), and only the viewer's own keys are written: the section is
// shared with the main settings, which keep "ForcedViewMode_n", "OpenWithMode" and the PDF
// display mode there, and a key of theirs is never touched here.
//
// The keys are described once, in a table (frmViewerIni.cpp) of key, field and kind; reading and
// writing walk it. What needs more than a value is done around the walk: the font sizes are
// scaled with the interface font, the search-failure colour is colour text, values out of range
// fall back to their defaults.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/settings/QuazelbrookSetting.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

// The open-with toolbar's look.
enum TQZOpenWithMode : std::uint8_t { owmAuto, owmFull, owmCompact };

// Colour text as the settings store it: a name ("clRed", "clWindow") where one exists, else "$"
// and eight hexadecimal digits. TextToColor reads both, and decimal numbers; false for anything
// else.
std::wstring ColorToText(TColor Color);
bool TextToColor(const std::wstring& Text, TColor& Color);

// Font sizes stored at the reference interface font size (9 points) are used at the program's
// own size G, when G differs and the screen has 96 dots per inch.
bool ViewerFontsScaled(int GUIFontSize, int ScreenDPI);
int ScaleViewerFontSize(int StoredSize, int GUIFontSize);  // MulDiv(size, G, 9)
int UnscaleViewerFontSize(int UsedSize, int GUIFontSize);  // MulDiv(size, 9, G)

// The media back-end order of "MMFrameworkOrder" ("012": DirectShow, Windows Media Player,
// libVLC): false (Order untouched) unless every character names a back-end.
bool ParseMMFrameworkOrder(const std::wstring& Text, std::vector<std::uint8_t>& Order);
std::wstring MMFrameworkOrderText(const std::vector<std::uint8_t>& Order);

class TFrmViewerIni : public TIniFile {
 public:
  explicit TFrmViewerIni(const std::wstring& FileName) : TIniFile(FileName) {}

  int ViGotoMode = 0;
  bool ViDetectMode = true;
  TQZViewerMode ViModeToUse = vQZmodeText;
  bool ViTextWrap = false;
  int ViTextWidth = 80;
  bool ViTextPrintNonVisible = false;
  bool ViShowMinimapOnCodeView = true;
  bool ViShowMinimapOnRight = true;
  bool ViWebOffline = true;
  std::wstring ViANSIFontName = L"COURIER NEW";
  int ViANSIFontSize = 8;
  TColor ViANSIFontColor = clWindowText;
  TFontStyles ViANSIFontStyle = fsBold;
  int ViANSIFontCharSet = 1;
  std::wstring ViOEMFontName = L"COURIER NEW";
  int ViOEMFontSize = 8;
  TColor ViOEMFontColor = clWindowText;
  TFontStyles ViOEMFontStyle = fsBold;
  int ViOEMFontCharSet = 255;
  bool ViTextOemSpecial = false;
  TColor ViTextColor = clWindow;
  TColor ViTextColorHex = 0x800000;
  TColor ViTextColorHex2 = 0xFF0000;
  TColor ViTextColorHexBack = clWindow;
  bool ViTextWidthFit = false;
  bool ViTextWidthFitHex = false;
  int ViTextMaxLineLength = 1000;
  std::wstring ViATViewerOptionsExtText;
  std::wstring ViATViewerOptionsExtWeb;
  std::wstring ViATViewerOptionsExtRTF;
  std::wstring ViPEExtensions = L"exe,dll,ocx,drv,vxd,sys,386";
  bool ViFindWholeWord = false;
  bool ViFindCaseSensitive = false;
  bool ViFindHexa = false;
  bool ViFindHighlightAll = false;
  TColor ViFindFailColor = 0x00FF9999;
  bool ViMMRepeat = true;
  int PlaylistPanelWidth = 0;  // kept for the list pane; read with its current width as default
  std::wstring ViMMFrameworkOrder = L"012";
  bool ViMMShowMetadataPane = true;
  int ViMMAudioVisualizer = 2;
  bool ViMMAudioVisShowPresetName = false;
  bool ViPluginsHighPriority = true;
  TQZOpenWithMode ViOpenWithMode = owmAuto;
  TDateTime ViCachedTilesLastCleanUpDate = 0;

  // Reads the keys of Section (a missing file or key keeps the default). The font sizes are
  // scaled per ViewerFontsScaled. Returns true when the map tile cache is due for its clean-up
  // (the last one more than 7 days before NowTime); the caller starts it and calls
  // TilesCleanedUp.
  bool ReadValues(const std::wstring& Section, int GUIFontSize, int ScreenDPI, int PlaylistPanelWidthDefault,
                  TDateTime NowTime);
  void TilesCleanedUp(const std::wstring& Section, TDateTime NowTime);
  // Writes the viewer's keys (never "PluginsHighPriority" nor "CachedTilesLastCleanUpDate";
  // "ModeToUse" only while "ModeDetect" is off). The font sizes are stored unscaled, in the object
  // too. Errors stop the writing; what was written stays.
  void WriteValues(const std::wstring& Section, int GUIFontSize, int ScreenDPI);
};
