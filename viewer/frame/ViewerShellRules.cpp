/*
 * Answers the frame's shell questions from plain values and keeps no state: the open-with display
 * from the host's override and the setting, the codes handed to ExifTool and SumatraPDF, a media
 * key's action, the scale percentages, the entry shown after a removal, and the playlist dialogs'
 * filters. Saving takes two steps: PlaylistSaveKindOf turns the dialog's 1-based filter index into
 * a writer kind, and PlaylistSaveTarget forces that kind's extension onto the typed name.
 */
#include "viewer/frame/ViewerShellRules.h"

#include <cstdlib>

#include "viewer/playlist/PlaylistFormats.h"

// Override Full yields the setting unless it is Auto (then Full); Override Compact yields Compact
// unless the setting is Full; any other override yields Full. Example: Compact against Auto gives
// Compact, Full against Compact gives Compact.
TQZOpenWithMode GetOpenWithMode(TQZOpenWithMode Override, TQZOpenWithMode Ini) {
  switch (Override) {
    case owmFull: return Ini == owmAuto ? owmFull : Ini;
    case owmCompact: return Ini == owmFull ? owmFull : owmCompact;
    default: return owmFull;
  }
}

TViewerLanguage ViewerLanguageFor(std::uint32_t LangID) {
  struct TRow {
    std::uint32_t Id;
    const wchar_t* Exif;  // null: ExifTool's language stays
    const wchar_t* Sumatra;
  };
  static const TRow Rows[] = {
      {1025, nullptr, L"ar"}, {1029, L"cs", L"cz"},    {1030, nullptr, L"dk"}, {1031, L"de", L"de"},
      {1033, L"en", L"en"},   {1034, L"es", L"es"},    {1036, L"fr", L"fr"},   {1038, nullptr, L"hu"},
      {1040, L"it", L"it"},   {1041, L"ja", L"ja"},    {1042, L"ko", L"kr"},   {1043, L"nl", L"nl"},
      {1045, L"pl", L"pl"},   {1049, L"ru", L"ru"},    {1051, nullptr, L"sk"}, {1053, L"sv", L"sv"},
      {1060, nullptr, L"sl"}, {2052, L"zh_cn", L"cn"},
  };
  // An id not in the table keeps these defaults, English for both programs. A row without an
  // ExifTool code clears SetExifTool and the code: 1030 gives false, an empty code and "dk".
  TViewerLanguage L{true, L"en", L"en"};
  for (const TRow& R : Rows) {
    if (R.Id != LangID) continue;
    L.SetExifTool = R.Exif != nullptr;
    L.ExifTool = R.Exif ? R.Exif : L"";
    L.Sumatra = R.Sumatra;
    break;
  }
  return L;
}

TViewerKeyAction ViewerKeyActionFor(int AppCommand, bool MediaMode) {
  switch (AppCommand) {
    case 1:   // browser back
    case 12:  // previous track
      return vkaPrev;
    case 2:   // browser forward
    case 11:  // next track
      return vkaNext;
    default: break;
  }
  // The navigation commands were answered above in every mode; the transport commands below act
  // only in media mode, so command 14 outside it gives vkaNone.
  if (!MediaMode) return vkaNone;
  switch (AppCommand) {
    case 13: return vkaStop;
    case 14: return vkaPlayPause;
    case 46: return vkaPlay;
    case 47: return vkaPause;
    default: return vkaNone;
  }
}

int ScaleByPercent(int Value, int Percent) {
  // The product is taken in 64 bits so that Value x Percent cannot overflow int. Division
  // truncates toward zero, hence the step away from zero: 3 x 150 = 450 gives 4 rest 50, so 5; -3
  // x 150 gives -4 rest -50, so -5.
  const long long P = static_cast<long long>(Value) * Percent;
  const long long Q = P / 100, R = P % 100;
  // Half away from zero.
  if (std::llabs(R) * 2 >= 100) return static_cast<int>(P < 0 ? Q - 1 : Q + 1);
  return static_cast<int>(Q);
}

// (FontSize x 200 + 9) / 18 is FontSize x 100 / 9 rounded: 10 points gives 2009 / 18 = 111, 12
// points 133. Zero or negative values of both give 100.
int ViewerScalePercent(int TextScale, int FontSize) {
  if (TextScale > 0 && TextScale != 100) return TextScale;
  if (FontSize > 0 && FontSize != 9) return (FontSize * 100 * 2 + 9) / 18;  // rounded, as MulDiv
  return 100;
}

// NewIndex counts the selected entries before i, the shift a surviving entry makes. An
// out-of-range Current leaves both results -1. A selected Current hands over to the first
// unselected entry after it, else the nearest before it: {no, yes, yes, no} with Current 1 picks
// entry 3, shown as 3 - 2 = 1.
TRemovalPlan PlanRemoval(const std::vector<bool>& Selected, int Current) {
  const int N = static_cast<int>(Selected.size());
  auto NewIndex = [&](int i) {
    int Below = 0;
    for (int k = 0; k < i; ++k) Below += Selected[static_cast<size_t>(k)] ? 1 : 0;
    return i - Below;
  };
  TRemovalPlan P;
  if (Current < 0 || Current >= N) return P;
  if (!Selected[static_cast<size_t>(Current)]) {
    P.CurrentAfter = NewIndex(Current);
    return P;
  }
  int Pick = -1;
  for (int i = Current; i < N && Pick < 0; ++i)
    if (!Selected[static_cast<size_t>(i)]) Pick = i;
  for (int i = Current - 1; i >= 0 && Pick < 0; --i)
    if (!Selected[static_cast<size_t>(i)]) Pick = i;
  if (Pick >= 0) P.NextToShow = NewIndex(Pick);
  return P;
}

// Each filter is a caption and its masks joined by "|"; the first pair's masks are the union of
// every later pair's, so "All supported" matches each listed format.
std::wstring PlaylistOpenFilter(const std::wstring& AllSupported, const std::wstring& AllFiles) {
  return AllSupported + L"|" + L"*.m3u;*.m3u8;*.bsl" + L";" + L"*.asx;*.wax;*.wvx;*.wmx" + L";" + L"*.lap" + L";" +
         L"*.pls" + L";" + L"*.mpcpl" + L";" + L"*.wpl;*.zpl" + L";" + L"*.xspf" + L"|" + L"Playlist M3U|" +
         L"*.m3u;*.m3u8;*.bsl" + L"|" + L"XML Shareable Playlist Format (XSPF)|" + L"*.xspf" + L"|" +
         L"Windows Media Player & Groove Playlist (WPL & ZPL)|" + L"*.wpl;*.zpl" + L"|" +
         L"Advanced Stream Redirector (ASX)|" + L"*.asx;*.wax;*.wvx;*.wmx" + L"|" + L"PLS Audio Playlist|" + L"*.pls" +
         L"|" + L"Media Player Classic Playlist(MPCPL)|" + L"*.mpcpl" + L"|" + L"Light Alloy Playlist (LAP)|" +
         L"*.lap" + L"|" + AllFiles + L"|*.*";
}

// Eight pairs in the order of TPlaylistSaveKind from pskM3U8 on: PlaylistSaveKindOf casts the
// dialog's index straight onto that enum, so a new pair goes into both at the same place.
std::wstring PlaylistSaveFilter(const std::wstring& S) {
  return L"Unicode Playlist M3U8|*.m3u8|Unicode Playlist M3U8 + BOM|*.m3u8|Playlist M3U|*.m3u|"
         L"XML Shareable Playlist Format (XSPF)|*.xspf|" +
         S + L"|*.*|" + S + L" UTF8|*.*|" + S + L" Unicode|*.*|" + S + L" Unicode Big Endian|*.*";
}

TPlaylistSaveKind PlaylistSaveKindOf(int FilterIndex) {
  return FilterIndex >= 1 && FilterIndex <= 8 ? static_cast<TPlaylistSaveKind>(FilterIndex) : pskNone;
}

std::wstring PlaylistSaveTarget(TPlaylistSaveKind Kind, const std::wstring& Path) {
  switch (Kind) {
    case pskM3U8:
    case pskM3U8BOM: return WithForcedExtension(Path, L".m3u8");
    case pskM3U: return WithForcedExtension(Path, L".m3u");
    case pskXSPF: return WithForcedExtension(Path, L".xspf");
    default: return Path;
  }
}
