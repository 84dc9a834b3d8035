/*
 * Reads and writes the viewer's settings section by walking one table of keys. Each entry pairs a
 * key name with a pointer to a TFrmViewerIni field and a kind that picks how the value is
 * converted. ReadValues loads each key, using the field's current value as the default, then
 * clamps ranged integers and derives dependent fields. WriteValues stores the fields back,
 * unscaling font sizes first. Both paths share the colour-text and font-size helpers.
 */
#include "viewer/frame/frmViewerIni.h"

#include <variant>

namespace {

struct TColorName {
  TColor Color;
  const wchar_t* Name;
};
// Both lookups scan this table in order and take the first match, by colour in ColorToText and by
// name in TextToColor.
const TColorName ColorNames[] = {
    {clBlack, L"clBlack"},         {clMaroon, L"clMaroon"},
    {clGreen, L"clGreen"},         {clOlive, L"clOlive"},
    {clNavy, L"clNavy"},           {clPurple, L"clPurple"},
    {clTeal, L"clTeal"},           {clGray, L"clGray"},
    {clSilver, L"clSilver"},       {clRed, L"clRed"},
    {clLime, L"clLime"},           {clYellow, L"clYellow"},
    {clBlue, L"clBlue"},           {clFuchsia, L"clFuchsia"},
    {clAqua, L"clAqua"},           {clWhite, L"clWhite"},
    {clWindow, L"clWindow"},       {clWindowText, L"clWindowText"},
    {clBtnFace, L"clBtnFace"},     {clBtnText, L"clBtnText"},
    {clHighlight, L"clHighlight"}, {clHighlightText, L"clHighlightText"},
    {clGrayText, L"clGrayText"},   {clInfoBk, L"clInfoBk"},
    {clInfoText, L"clInfoText"},   {clNone, L"clNone"},
    {clDefault, L"clDefault"},
};

// One key of the section and the field it binds. Font sizes, styles, the colour text, the mode
// numbers and the date are kinds of their own.
enum TKeyKind { kBool, kInt, kText, kColor, kColorText, kFontSize, kStyleBold, kStyleItalic, kMode, kOpenWith };
using TField =
    std::variant<bool TFrmViewerIni::*, int TFrmViewerIni::*, std::wstring TFrmViewerIni::*,
                 TFontStyles TFrmViewerIni::*, TQZViewerMode TFrmViewerIni::*, TQZOpenWithMode TFrmViewerIni::*>;
// Kind decides which alternative FieldOf asks Field for, so each entry's kind and member pointer
// must agree or std::get throws std::bad_variant_access.
struct TKey {
  const wchar_t* Name;
  TKeyKind Kind;
  TField Field;
};

// In the order the settings are read.
const TKey Keys[] = {
    {L"TextGotoMode", kInt, &TFrmViewerIni::ViGotoMode},
    {L"ModeDetect", kBool, &TFrmViewerIni::ViDetectMode},
    {L"ModeToUse", kMode, &TFrmViewerIni::ViModeToUse},
    {L"TextWrap", kBool, &TFrmViewerIni::ViTextWrap},
    {L"TextWidth", kInt, &TFrmViewerIni::ViTextWidth},
    {L"TextPrintNonVisible", kBool, &TFrmViewerIni::ViTextPrintNonVisible},
    {L"ShowMinimapOnCodeView", kBool, &TFrmViewerIni::ViShowMinimapOnCodeView},
    {L"ShowMinimapOnRight", kBool, &TFrmViewerIni::ViShowMinimapOnRight},
    {L"WebOffline", kBool, &TFrmViewerIni::ViWebOffline},
    {L"TextFontName", kText, &TFrmViewerIni::ViANSIFontName},
    {L"TextFontSize", kFontSize, &TFrmViewerIni::ViANSIFontSize},
    {L"TextFontColor", kColor, &TFrmViewerIni::ViANSIFontColor},
    {L"TextFontStyleBold", kStyleBold, &TFrmViewerIni::ViANSIFontStyle},
    {L"TextFontStyleItalic", kStyleItalic, &TFrmViewerIni::ViANSIFontStyle},
    {L"TextFontCharset", kInt, &TFrmViewerIni::ViANSIFontCharSet},
    {L"TextFontOemName", kText, &TFrmViewerIni::ViOEMFontName},
    {L"TextFontOemSize", kFontSize, &TFrmViewerIni::ViOEMFontSize},
    {L"TextFontOemColor", kColor, &TFrmViewerIni::ViOEMFontColor},
    {L"TextFontOemStyleBold", kStyleBold, &TFrmViewerIni::ViOEMFontStyle},
    {L"TextFontOemStyleItalic", kStyleItalic, &TFrmViewerIni::ViOEMFontStyle},
    {L"TextFontOemCharset", kInt, &TFrmViewerIni::ViOEMFontCharSet},
    {L"TextBackColor", kColor, &TFrmViewerIni::ViTextColor},
    {L"TextHexColor1", kColor, &TFrmViewerIni::ViTextColorHex},
    {L"TextHexColor2", kColor, &TFrmViewerIni::ViTextColorHex2},
    {L"TextHexColorBack", kColor, &TFrmViewerIni::ViTextColorHexBack},
    {L"TextWidthFit", kBool, &TFrmViewerIni::ViTextWidthFit},
    {L"TextMaxLineLength", kInt, &TFrmViewerIni::ViTextMaxLineLength},
    {L"ExtText", kText, &TFrmViewerIni::ViATViewerOptionsExtText},
    {L"ExtInternet", kText, &TFrmViewerIni::ViATViewerOptionsExtWeb},
    {L"ExtRTF", kText, &TFrmViewerIni::ViATViewerOptionsExtRTF},
    {L"ExtPE", kText, &TFrmViewerIni::ViPEExtensions},
    {L"FindWholeWord", kBool, &TFrmViewerIni::ViFindWholeWord},
    {L"CaseSensitive", kBool, &TFrmViewerIni::ViFindCaseSensitive},
    {L"FindHexa", kBool, &TFrmViewerIni::ViFindHexa},
    {L"FindHighlightAll", kBool, &TFrmViewerIni::ViFindHighlightAll},
    {L"FindFailColor", kColorText, &TFrmViewerIni::ViFindFailColor},
    {L"RepeatMultimediaPlaylist", kBool, &TFrmViewerIni::ViMMRepeat},
    {L"PlaylistPanelWidth", kInt, &TFrmViewerIni::PlaylistPanelWidth},
    {L"MMFrameworkOrder", kText, &TFrmViewerIni::ViMMFrameworkOrder},
    {L"MMShowMetadataPane", kBool, &TFrmViewerIni::ViMMShowMetadataPane},
    {L"MMAudioVisualType", kInt, &TFrmViewerIni::ViMMAudioVisualizer},
    {L"MMAudioVisShowPresetName", kBool, &TFrmViewerIni::ViMMAudioVisShowPresetName},
    {L"PluginsHighPriority", kBool, &TFrmViewerIni::ViPluginsHighPriority},
    {L"OpenWithMode", kOpenWith, &TFrmViewerIni::ViOpenWithMode},
};
// This key is outside the table: ReadValues reads it after the walk, and only TilesCleanedUp
// writes it.
constexpr const wchar_t* kTilesDateKey = L"CachedTilesLastCleanUpDate";

template <class T>
T& FieldOf(TFrmViewerIni& O, const TField& F) {
  // std::get throws std::bad_variant_access when T is not the member type held in F.
  return O.*std::get<T TFrmViewerIni::*>(F);
}

// Integer settings with a range: a value outside it is taken as the default.
int InRange(int V, int Lo, int Hi, int Default) { return V >= Lo && V <= Hi ? V : Default; }

}  // namespace

// A value with no name keeps its 32-bit pattern, so 0x00FF9999 becomes "$00FF9999".
std::wstring ColorToText(TColor Color) {
  for (const TColorName& N : ColorNames)
    if (N.Color == Color) return N.Name;
  return L"$" + IntToHex(static_cast<std::uint32_t>(Color), 8);
}

bool TextToColor(const std::wstring& Text, TColor& Color) {
  // Surrounding spaces are dropped and names compare case-insensitively, so " clred " reads as
  // clRed.
  const std::wstring T = Trim(Text);
  for (const TColorName& N : ColorNames)
    if (SameText(N.Name, T)) {
      Color = N.Color;
      return true;
    }
  int64 V = 0;
  // TryStrToInt64 takes decimal and "$" hexadecimal text. The range admits negative signed values
  // as well as full unsigned patterns. On any false return Color is left unchanged.
  if (T.empty() || !TryStrToInt64(T, V) || V < INT32_MIN || V > UINT32_MAX) return false;
  // Casting through uint32 keeps the bit pattern, so "-1" and "$FFFFFFFF" give the same colour.
  Color = static_cast<TColor>(static_cast<std::uint32_t>(V));
  return true;
}

bool ViewerFontsScaled(int GUIFontSize, int ScreenDPI) {
  // A GUI size of zero or less, the reference size 9, or any DPI other than 96 leaves sizes as
  // stored.
  return GUIFontSize > 0 && GUIFontSize != 9 && ScreenDPI == 96;
}
// MulDiv rounds, so stored 8 at GUI size 12 gives 8*12/9 = 10.67, used as 11; unscaling 11 gives
// 11*9/12 = 8.25, stored as 8.
int ScaleViewerFontSize(int StoredSize, int GUIFontSize) { return MulDiv(StoredSize, GUIFontSize, 9); }
int UnscaleViewerFontSize(int UsedSize, int GUIFontSize) { return MulDiv(UsedSize, 9, GUIFontSize); }

bool ParseMMFrameworkOrder(const std::wstring& Text, std::vector<std::uint8_t>& Order) {
  if (Text.empty()) return false;
  std::vector<std::uint8_t> R;
  for (wchar_t C : Text) {
    // Any character outside '0'..'2' rejects the whole text. The result is built in R, so Order
    // changes only on success.
    if (C < L'0' || C > L'2') return false;
    R.push_back(static_cast<std::uint8_t>(C - L'0'));
  }
  Order = std::move(R);
  return true;
}

std::wstring MMFrameworkOrderText(const std::vector<std::uint8_t>& Order) {
  std::wstring R;
  // No check is made here: each byte is simply offset from '0'.
  for (std::uint8_t B : Order) R += static_cast<wchar_t>(L'0' + B);
  return R;
}

bool TFrmViewerIni::ReadValues(const std::wstring& S, int GUIFontSize, int ScreenDPI, int PlaylistPanelWidthDefault,
                               TDateTime NowTime) {
  // Set before the walk so that the table's "PlaylistPanelWidth" read falls back to the caller's
  // width.
  PlaylistPanelWidth = PlaylistPanelWidthDefault;
  // Computed once; both font sizes are read as stored and scaled right after.
  const bool Scaled = ViewerFontsScaled(GUIFontSize, ScreenDPI);
  for (const TKey& K : Keys) {
    switch (K.Kind) {
      // Every kind passes the field's current value as the default, so a missing key keeps the
      // in-class initialiser.
      case kBool: FieldOf<bool>(*this, K.Field) = ReadBool(S, K.Name, FieldOf<bool>(*this, K.Field)); break;
      case kInt:
      case kColor: FieldOf<int>(*this, K.Field) = ReadInteger(S, K.Name, FieldOf<int>(*this, K.Field)); break;
      case kText:
        FieldOf<std::wstring>(*this, K.Field) = ReadString(S, K.Name, FieldOf<std::wstring>(*this, K.Field));
        break;
      case kFontSize: {
        int& Size = FieldOf<int>(*this, K.Field);
        Size = ReadInteger(S, K.Name, Size);
        // Stored sizes are at the 9-point reference; the field holds the size in use until
        // WriteValues unscales it.
        if (Scaled) Size = ScaleViewerFontSize(Size, GUIFontSize);
        break;
      }
      case kStyleBold:
      case kStyleItalic: {
        TFontStyles& Style = FieldOf<TFontStyles>(*this, K.Field);
        // The bold and italic keys of one font share a style field; each read sets or clears only
        // its own bit, defaulting to the bit's current state.
        const TFontStyles Bit = K.Kind == kStyleBold ? fsBold : fsItalic;
        if (ReadBool(S, K.Name, (Style & Bit) != 0))
          Style |= Bit;
        else
          Style &= ~Bit;
        break;
      }
      case kColorText: {
        TColor C = 0x00FF9999;
        // An unreadable colour gives the default, never black.
        if (!TextToColor(ReadString(S, K.Name, L"$00FF9999"), C)) C = 0x00FF9999;
        FieldOf<int>(*this, K.Field) = C;
        break;
      }
      case kMode:
        // A stored mode outside vQZmodeText..vQZmodeWLX falls back to vQZmodeText.
        FieldOf<TQZViewerMode>(*this, K.Field) = static_cast<TQZViewerMode>(
            InRange(ReadInteger(S, K.Name, vQZmodeText), vQZmodeText, vQZmodeWLX, vQZmodeText));
        break;
      case kOpenWith:
        FieldOf<TQZOpenWithMode>(*this, K.Field) =
            static_cast<TQZOpenWithMode>(InRange(ReadInteger(S, K.Name, owmAuto), owmAuto, owmCompact, owmAuto));
        break;
    }
  }
  // kInt reads apply no range, so ranged integers are clamped after the walk. For example, a
  // stored goto mode of 5 becomes 0.
  ViGotoMode = InRange(ViGotoMode, 0, 3, 0);
  // The hex view's fit setting has no key of its own and copies the text setting.
  ViTextWidthFitHex = ViTextWidthFit;
  ViMMAudioVisualizer = InRange(ViMMAudioVisualizer, 0, 2, 2);
  // Each charset has its own fallback: 1 for the ANSI font, 255 for the OEM font.
  ViANSIFontCharSet = InRange(ViANSIFontCharSet, 0, 255, 1);
  ViOEMFontCharSet = InRange(ViOEMFontCharSet, 0, 255, 255);
  ViPEExtensions = LowerCase(ViPEExtensions);
  // With NowTime as the default, a missing date reads as just cleaned, so the difference is 0 and
  // the result is false.
  ViCachedTilesLastCleanUpDate = ReadDateTime(S, kTilesDateKey, NowTime);
  // TDateTime counts days, so more than 7 days since the last clean-up asks the caller to clean
  // the cache.
  return NowTime - ViCachedTilesLastCleanUpDate > 7;
}

void TFrmViewerIni::TilesCleanedUp(const std::wstring& Section, TDateTime NowTime) {
  ViCachedTilesLastCleanUpDate = NowTime;
  // The new date goes to the file at once, with no WriteValues call needed.
  WriteDateTime(Section, kTilesDateKey, NowTime);
}

void TFrmViewerIni::WriteValues(const std::wstring& S, int GUIFontSize, int ScreenDPI) {
  if (ViewerFontsScaled(GUIFontSize, ScreenDPI)) {
    // The fields themselves are overwritten with the stored sizes.
    ViANSIFontSize = UnscaleViewerFontSize(ViANSIFontSize, GUIFontSize);
    ViOEMFontSize = UnscaleViewerFontSize(ViOEMFontSize, GUIFontSize);
  }
  for (const TKey& K : Keys) {
    const std::wstring Name = K.Name;
    // This key is read by ReadValues but skipped here.
    if (Name == L"PluginsHighPriority") continue;
    switch (K.Kind) {
      case kBool: WriteBool(S, Name, FieldOf<bool>(*this, K.Field)); break;
      case kInt:
      case kColor:
      case kFontSize: WriteInteger(S, Name, FieldOf<int>(*this, K.Field)); break;
      case kText: WriteString(S, Name, FieldOf<std::wstring>(*this, K.Field)); break;
      case kStyleBold:
      case kStyleItalic:
        // Only the state of this kind's bit is written, so the same field yields two keys.
        WriteBool(S, Name, (FieldOf<TFontStyles>(*this, K.Field) & (K.Kind == kStyleBold ? fsBold : fsItalic)) != 0);
        break;
      case kColorText: WriteString(S, Name, ColorToText(FieldOf<int>(*this, K.Field))); break;
      case kMode:
        // While detection is on, the stored ModeToUse is left as it is in the file.
        if (!ViDetectMode) WriteInteger(S, Name, FieldOf<TQZViewerMode>(*this, K.Field));
        break;
      case kOpenWith: WriteInteger(S, Name, FieldOf<TQZOpenWithMode>(*this, K.Field)); break;
    }
  }
}
