/*
 * Keeps the program's settings in global variables and moves them between an ini file and memory,
 * one section per group. LoadSettings empties the lists and reads every group, from an empty
 * in-memory ini when the file cannot be opened, so defaults apply; it then drops obsolete keys and
 * writes the file back. SaveSettings re-reads the file, writes the chosen groups and saves it
 * once. Pixel values are stored at 96 ppi and scaled on the way in and out. Only the first error
 * is kept, under a mutex, until TakeSettingsError fetches it.
 */
#include "foundation/QuazelbrookSetting.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <mutex>

#include "foundation/DKLang.h"
#include "foundation/libQZPIDLFcts.h"
#include "foundation/libQZPIDLText.h"

std::wstring ProgramFolder;
bool IsPortableMode = false;
std::wstring UserDataFolder;
std::wstring IniFolder;
std::wstring SettingsFileName;
std::wstring CurrentSettingsFile;
std::wstring GUIFontName;
int GUIFontSize = 0;

namespace GlobalSettings {
namespace RootPaths {
std::wstring CheminLV1, CheminLV2;
}
TPaneSettings LeftPane, RightPane;
namespace Files {
bool ShowHiddenSystem, SortFolders, SortWithLogicalOrder, AlternateNames, CustomizeColors;
bool HotTrackAndSingleClick, ShowCheckBoxes, ShowRectangleMarquee, ThumbnailInInfotip, AutoShowInfotip,
    ShowListToolbar;
int HotTrackTimeMS;
}  // namespace Files
namespace General {
bool CentralToolBarVisible, TjrsmmOnglet, PutInSysTray, PutInSysTrayOnClose, WinMaximized, GridLine,
    UnderlineFolders, ShowColumnLastAccDate, ShowColumnCreationDate, ShowColumnAttributes, RunOnce,
    GUIFontUseSystem, BrowseTroughShell, ForceSharedOverlay, UseSystemForFileOperationsForVistaUp, ShowOldToolbars,
    ShowRibbonExpanded, Use64bitsContextMenu, DisplayAppBarWithBigIcons, DisplayFolderTabAtBottom;
int OngletChoisit, FormatSize, WinTop, WinLeft, WinWidth, WinHeight, LanguageID, SplitterPercent;
std::wstring LastTheme;
}  // namespace General
namespace Colors {
bool UserColor, ImmersiveSkin, SelectedBold, OddLine;
TColor ColorBackground, ColorTexte, ColorSelection, ColorBackgrSelection, ColorCurrTexte, ColorCurrBckGrTexte,
    ColorCompressed, ColorOdd;
}  // namespace Colors
namespace Thumbnails {
int Size, IExtractPrior;
bool ExtractForFolder;
}  // namespace Thumbnails
namespace AutoUpdate {
int Frequency;
TDateTime LastChecked, DontAskBefore;
bool GetNewsRSS;
}  // namespace AutoUpdate
namespace Comparison {
TColor ColorMissing, ColorModified;
bool UseInternalDiffTool;
std::wstring PathOfExternalDiffTool, ParamsOfExternalDiffTool;
}  // namespace Comparison
namespace QuickView {
int SumatraPDFDefaultDisplayMode, OpenWithMode;
}
}  // namespace GlobalSettings

std::vector<std::unique_ptr<TFileColor>> FileColors;
std::unique_ptr<TStringList> ContentSearchHistory;
std::unique_ptr<TStringList> ForcedViewModes;
std::vector<QZXPlugins> QZXPluginList;
std::vector<TEditFile> EditFiles;
std::vector<TNonWinFSIniRecord> NonWinFSHandlers;
std::unique_ptr<TMemIniFile> NonWinFSIniFile;

std::wstring LastSearchText;
bool LastSearchCaseSensitive = false, LastSearchWholeWord = false, LastSearchHex = false;
int SettingsPixelsPerInch = 0;

using namespace GlobalSettings;

namespace {

const wchar_t* const WelcomePage = L"https://quazelbrook.example/welcome";
const wchar_t* const BuiltInNonWinFSLine =
    L"7z;arj;bz2;bzip2;cab;cpgz;cpio;deb;dmg;elf;gz;gzip;hfs;iso;lzh;lzma;nrg;o;rar;rpm;tar;tbz;tbz2;tgz;tlz;tpz;taz;"
    L"tzst;wim;xar;z;zip;zst;zstd;=192,QUAZELBROOK.QZX";
// The eight widths ParseColumnWidths falls back on; the second also matches the width LoadPane
// fixes for the second column when reading the old per-column keys.
const int DefaultColumnWidths[8] = {270, 26, 90, 120, 120, 120, 120, 50};

// Set by InitSettingsPathsAt; it makes InitSettingsPaths do its work once and lets the exit
// cleanup skip RemoveObsoleteFiles when the folders were never set.
bool PathsReady = false;
bool NonWinFSLoaded = false;
std::mutex ErrorLock;
std::wstring SettingsError;
// The settings file that could not be read at the last load. The values in memory are then
// defaults, not the user's: writing them back would wipe the real file, so saves of the loaded
// values to it are skipped until a later load reads it.
std::wstring UnreadSettingsFile;

// Keeps only the first message until TakeSettingsError clears it, so a later error cannot hide the
// one that came first.
void NoteError(const std::wstring& Msg) {
  std::lock_guard<std::mutex> g(ErrorLock);
  if (SettingsError.empty()) SettingsError = Msg;
}

// True for the file the last load could not read, compared with SameText so the case of the path
// does not matter.
bool SavesHeldBack(const std::wstring& FileName) {
  std::lock_guard<std::mutex> g(ErrorLock);
  return !UnreadSettingsFile.empty() && SameText(UnreadSettingsFile, FileName);
}

// A stored SettingsPixelsPerInch wins; otherwise the screen's vertical DPI, with 96 when there is
// no screen DC or a non-positive value comes back.
int PixelsPerInch() {
  if (SettingsPixelsPerInch > 0) return SettingsPixelsPerInch;
  HDC dc = GetDC(nullptr);
  int ppi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return ppi > 0 ? ppi : 96;
}
// Sizes and positions are stored at 96 ppi: at 144 ppi a stored 100 becomes MulDiv(100, 144, 96) =
// 150 on load, and ToStored turns 150 back into 100.
int FromStored(int v) { return MulDiv(v, PixelsPerInch(), 96); }
int ToStored(int v) { return MulDiv(v, 96, PixelsPerInch()); }

// An integer kept only when it lies in [Lo, Hi].
int ReadRange(TCustomIniFile& I, const std::wstring& S, const std::wstring& K, int Def, int Lo, int Hi) {
  // An out-of-range value is replaced by the default, not clamped: FormatSize 9 with the range
  // 0..5 becomes 0.
  int v = I.ReadInteger(S, K, Def);
  return (v < Lo || v > Hi) ? Def : v;
}

// Items are split only at "%", since StrictDelimiter keeps blanks inside an item; they may be
// quoted with double quotes and compare without case.
std::unique_ptr<TStringList> NewPercentList() {
  auto l = std::make_unique<TStringList>();
  l->Delimiter = L'%';
  l->QuoteChar = L'"';
  l->StrictDelimiter = true;
  l->SetCaseSensitive(false);
  return l;
}

// A "%" list as stored: items with blanks or control characters are quoted too, not only those
// with a "%" or a quote. The strict split of NewPercentList reads both forms back.
std::wstring HistoryText(const TStringList& List) {
  TStringList l;
  l.Delimiter = List.Delimiter;
  l.QuoteChar = List.QuoteChar;
  l.StrictDelimiter = false;
  l.AddStrings(List);
  return l.DelimitedText();
}

// ---- groups ---------------------------------------------------------------------------------

void LoadRootPaths(TCustomIniFile& I) {
  RootPaths::CheminLV1 = ReadPIDLTextChunks(I, L"RootPaths", L"CheminLV1");
  RootPaths::CheminLV2 = ReadPIDLTextChunks(I, L"RootPaths", L"CheminLV2");
}

void SaveRootPaths(TCustomIniFile& I) {
  // The section is emptied first, so no key from an earlier save survives beside the two values
  // written now.
  I.EraseSection(L"RootPaths");
  WritePIDLTextChunks(I, L"RootPaths", L"CheminLV1", RootPaths::CheminLV1);
  WritePIDLTextChunks(I, L"RootPaths", L"CheminLV2", RootPaths::CheminLV2);
}

std::vector<int> ParseColumnWidths(const std::wstring& Text) {
  std::vector<int> r;
  std::vector<std::wstring> items = SplitString(Text, L";");
  // The trailing ";" that SavePane writes leaves an empty last item, which is dropped; any other
  // item that is not a non-negative number becomes 120, so "270;abc;-5;" gives {270, 120, 120}.
  if (!items.empty() && Trim(items.back()).empty()) items.pop_back();
  for (const auto& it : items) {
    int v;
    r.push_back(TryStrToInt(Trim(it), v) && v >= 0 ? v : 120);
  }
  // An empty or blank text yields the eight default widths.
  if (r.empty()) r.assign(std::begin(DefaultColumnWidths), std::end(DefaultColumnWidths));
  return r;
}

void LoadPane(TCustomIniFile& I, TPaneSettings& P, int N, TDateTime Now_) {
  const std::wstring S = N == 1 ? L"LeftPane" : L"RightPane";
  const std::wstring lv = L"LV" + std::to_wstring(N);
  const std::wstring n = std::to_wstring(N);
  P.Style = ReadRange(I, S, L"Style" + lv, 0, 0, 4);
  P.ThumbFlowVisible = I.ReadBool(S, L"ThumbFlow" + lv + L"Visible", N == 1);
  // The older per-column keys, when present, take precedence over ColumnsWidth, with the second
  // column fixed at 26; DeleteObsoleteKeys removes them later in the same load.
  if (I.ValueExists(S, L"ColNameW" + n)) {
    P.ColumnsWidth = {I.ReadInteger(S, L"ColNameW" + n, 270), 26,
                      I.ReadInteger(S, L"ColSizeW" + n, 90),   I.ReadInteger(S, L"ColTypeW" + n, 120),
                      I.ReadInteger(S, L"ColModW" + n, 120),   I.ReadInteger(S, L"ColLastW" + n, 120),
                      I.ReadInteger(S, L"ColCreW" + n, 120),   I.ReadInteger(S, L"ColAttrW" + n, 50)};
  } else {
    P.ColumnsWidth = ParseColumnWidths(I.ReadString(S, L"ColumnsWidth" + lv, L"270;26;90;120;120;120;120;50"));
  }
  P.AllWaysSameDir = I.ReadInteger(S, L"AllWaysSameDir" + lv, -1);
  P.AllWaysDir = I.ReadString(S, L"AllWaysDir" + lv, L"");
  P.SortOn = I.ReadInteger(S, L"SortOn" + lv, 0);
  // SortOn must name an existing column; anything else, such as a value left from a longer column
  // list, sorts on column 0.
  if (P.SortOn < 0 || P.SortOn >= static_cast<int>(P.ColumnsWidth.size())) P.SortOn = 0;
  P.SortOrder = I.ReadBool(S, L"SortOrder" + lv, true);
  P.TreeVisible = I.ReadBool(S, L"TreeVisible" + lv, false);
  int tw = I.ReadInteger(S, L"TreeWidth" + lv, 136);
  // A negative stored width falls back to 136 before scaling; like the window geometry, the value
  // is kept at 96 ppi.
  P.TreeWidth = FromStored(tw < 0 ? 136 : tw);
  P.ColOrder = I.ReadString(S, L"ColOrder" + lv, L"0123456");
  P.CurrentFilterName = I.ReadString(S, L"CurrentFilterName" + lv, L"*");
  // Missing filter dates default to the moment of the load, the same Now_ for both panes.
  P.CurrentFilterModDateFrom = I.ReadDateTime(S, L"CurrentFilterModDateFrom" + lv, Now_);
  P.CurrentFilterCreatDateFrom = I.ReadDateTime(S, L"CurrentFilterCreatDateFrom" + lv, Now_);
  P.CurrentFilterLastAccDateFrom = I.ReadDateTime(S, L"CurrentFilterLastAccDateFrom" + lv, Now_);
  P.CurrentFilterModDateTo = I.ReadDateTime(S, L"CurrentFilterModDateTo" + lv, Now_);
  P.CurrentFilterCreatDateTo = I.ReadDateTime(S, L"CurrentFilterCreatDateTo" + lv, Now_);
  P.CurrentFilterLastAccDateTo = I.ReadDateTime(S, L"CurrentFilterLastAccDateTo" + lv, Now_);
  P.CurrentFilterAttributes = I.ReadInteger(S, L"CurrentFilterAttributes" + lv, 0);
  P.ApplyFilterFN = I.ReadBool(S, L"ApplyFilterFN" + lv, true);
  P.ApplyFilterMod = I.ReadBool(S, L"ApplyFilterMod" + lv, false);
  P.ApplyFilterCreat = I.ReadBool(S, L"ApplyFilterCreat" + lv, false);
  P.ApplyFilterLastAcc = I.ReadBool(S, L"ApplyFilterLastAcc" + lv, false);
  P.ApplyFilterAttributes = I.ReadBool(S, L"ApplyFilterAttributes" + lv, false);
}

void SavePane(TCustomIniFile& I, const TPaneSettings& P, int N) {
  const std::wstring S = N == 1 ? L"LeftPane" : L"RightPane";
  const std::wstring lv = L"LV" + std::to_wstring(N);
  I.WriteInteger(S, L"Style" + lv, P.Style);
  I.WriteBool(S, L"ThumbFlow" + lv + L"Visible", P.ThumbFlowVisible);
  std::wstring widths;
  // Every width is followed by ";", so {270, 26} is written "270;26;", and ParseColumnWidths drops
  // the empty last item.
  for (int w : P.ColumnsWidth) widths += std::to_wstring(w) + L";";
  I.WriteString(S, L"ColumnsWidth" + lv, widths);
  I.WriteInteger(S, L"AllWaysSameDir" + lv, P.AllWaysSameDir);
  I.WriteString(S, L"AllWaysDir" + lv, P.AllWaysDir);
  I.WriteInteger(S, L"SortOn" + lv, P.SortOn);
  I.WriteBool(S, L"SortOrder" + lv, P.SortOrder);
  I.WriteBool(S, L"TreeVisible" + lv, P.TreeVisible);
  I.WriteInteger(S, L"TreeWidth" + lv, ToStored(P.TreeWidth));
  I.WriteString(S, L"ColOrder" + lv, P.ColOrder);
  I.WriteString(S, L"CurrentFilterName" + lv, P.CurrentFilterName);
  I.WriteDateTime(S, L"CurrentFilterModDateFrom" + lv, P.CurrentFilterModDateFrom);
  I.WriteDateTime(S, L"CurrentFilterCreatDateFrom" + lv, P.CurrentFilterCreatDateFrom);
  I.WriteDateTime(S, L"CurrentFilterLastAccDateFrom" + lv, P.CurrentFilterLastAccDateFrom);
  I.WriteDateTime(S, L"CurrentFilterModDateTo" + lv, P.CurrentFilterModDateTo);
  I.WriteDateTime(S, L"CurrentFilterCreatDateTo" + lv, P.CurrentFilterCreatDateTo);
  I.WriteDateTime(S, L"CurrentFilterLastAccDateTo" + lv, P.CurrentFilterLastAccDateTo);
  I.WriteInteger(S, L"CurrentFilterAttributes" + lv, P.CurrentFilterAttributes);
  I.WriteBool(S, L"ApplyfilterFN" + lv, P.ApplyFilterFN);
  I.WriteBool(S, L"ApplyFilterMod" + lv, P.ApplyFilterMod);
  I.WriteBool(S, L"ApplyFilterCreat" + lv, P.ApplyFilterCreat);
  I.WriteBool(S, L"ApplyFilterLastAcc" + lv, P.ApplyFilterLastAcc);
  I.WriteBool(S, L"ApplyFilterAttributes" + lv, P.ApplyFilterAttributes);
}

void LoadFiles(TCustomIniFile& I) {
  const std::wstring S = L"Files";
  Files::ShowHiddenSystem = I.ReadBool(S, L"ShowHiddenSystem", false);
  Files::SortFolders = I.ReadBool(S, L"SortFolders", false);
  Files::SortWithLogicalOrder = I.ReadBool(S, L"SortWithLogicalOrder", true);
  ContentSearchHistory = NewPercentList();
  // Reads the "%" list back, whether its items were quoted or not.
  ContentSearchHistory->SetDelimitedText(I.ReadString(S, L"ContentStrings", L""));
  while (ContentSearchHistory->Count() > 40) ContentSearchHistory->Delete(40);
  Files::AlternateNames = I.ReadBool(S, L"AlternateNames", false);
  Files::CustomizeColors = I.ReadBool(S, L"CustomizeColors", true);
  FileColors.clear();
  // FileColor0, FileColor1, … are read until the first missing or empty mask, so a gap ends the
  // list. Each mask takes FileColorValueN, or 0 when that key is absent.
  for (int n = 0;; ++n) {
    std::wstring masks = I.ReadString(S, L"FileColor" + std::to_wstring(n), L"");
    if (masks.empty()) break;
    auto fc = std::make_unique<TFileColor>();
    fc->FileExtension = masks;
    fc->FileColor = I.ReadInteger(S, L"FileColorValue" + std::to_wstring(n), 0);
    FileColors.push_back(std::move(fc));
  }
  Files::HotTrackAndSingleClick = I.ReadBool(S, L"HotTrackAndSingleClick", false);
  Files::HotTrackTimeMS = I.ReadInteger(S, L"HotTrackTimeMS", 400);
  Files::ShowCheckBoxes = I.ReadBool(S, L"ShowCheckBoxes", true);
  Files::ShowRectangleMarquee = I.ReadBool(S, L"ShowRectangleMarquee", true);
  Files::ThumbnailInInfotip = I.ReadBool(S, L"ThumbnailInInfotip", true);
  Files::AutoShowInfotip = I.ReadBool(S, L"AutoShowInfotip", true);
  Files::ShowListToolbar = I.ReadBool(S, L"ShowListToolbar", true);
}

void SaveFiles(TCustomIniFile& I) {
  const std::wstring S = L"Files";
  // FileColorN keys are deleted from 0 up to the first gap before rewriting, so a shorter list
  // leaves no old masks behind. A leftover FileColorValueN is never read without its mask.
  // FoldColorN keys go the same way.
  for (int n = 0; I.ValueExists(S, L"FileColor" + std::to_wstring(n)); ++n)
    I.DeleteKey(S, L"FileColor" + std::to_wstring(n));
  for (int n = 0; I.ValueExists(S, L"FoldColor" + std::to_wstring(n)); ++n)
    I.DeleteKey(S, L"FoldColor" + std::to_wstring(n));
  I.WriteBool(S, L"ShowHiddenSystem", Files::ShowHiddenSystem);
  I.WriteBool(S, L"SortFolders", Files::SortFolders);
  I.WriteBool(S, L"SortWithLogicalOrder", Files::SortWithLogicalOrder);
  // A list that was never created is stored as an empty string.
  I.WriteString(S, L"ContentStrings", ContentSearchHistory ? HistoryText(*ContentSearchHistory) : L"");
  I.WriteBool(S, L"AlternateNames", Files::AlternateNames);
  I.WriteBool(S, L"CustomizeColors", Files::CustomizeColors);
  for (size_t n = 0; n < FileColors.size(); ++n) {
    I.WriteString(S, L"FileColor" + std::to_wstring(n), FileColors[n]->FileExtension);
    I.WriteInteger(S, L"FileColorValue" + std::to_wstring(n), FileColors[n]->FileColor);
  }
  I.WriteBool(S, L"HotTrackAndSingleClick", Files::HotTrackAndSingleClick);
  I.WriteInteger(S, L"HotTrackTimeMS", Files::HotTrackTimeMS);
  I.WriteBool(S, L"ShowCheckBoxes", Files::ShowCheckBoxes);
  I.WriteBool(S, L"ShowRectangleMarquee", Files::ShowRectangleMarquee);
  I.WriteBool(S, L"ThumbnailInInfotip", Files::ThumbnailInInfotip);
  I.WriteBool(S, L"AutoShowInfotip", Files::AutoShowInfotip);
  I.WriteBool(S, L"ShowListToolbar", Files::ShowListToolbar);
}

void LoadEditors(TCustomIniFile& I) {
  EditFiles.clear();
  // Entry 0 is the default editor for every file and comes from the key Default; the numbered
  // entries follow it.
  EditFiles.push_back(TEditFile{L"*.*", I.ReadString(L"Editors", L"Default", L"Notepad.exe")});
  // Keys 1, 2, … are read until the first missing or empty one. A value without "|" is skipped
  // without ending the list, and the command after "|" is cut to 260 characters:
  // "*.txt;*.log|ed.exe -n" gives mask "*.txt;*.log" and command "ed.exe -n".
  for (int i = 1;; ++i) {
    std::wstring v = I.ReadString(L"Editors", std::to_wstring(i), L"");
    if (v.empty()) break;
    size_t bar = v.find(L'|');
    if (bar == std::wstring::npos) continue;
    EditFiles.push_back(TEditFile{v.substr(0, bar), v.substr(bar + 1, 260)});
  }
}

void SaveEditors(TCustomIniFile& I) {
  // The section is rebuilt so the numbered keys run from 1 with no gap and nothing left from a
  // longer list; entry 0 goes to Default.
  I.EraseSection(L"Editors");
  I.WriteString(L"Editors", L"Default", EditFiles.empty() ? L"Notepad.exe" : EditFiles[0].AppForEdition);
  for (size_t i = 1; i < EditFiles.size(); ++i)
    I.WriteString(L"Editors", std::to_wstring(i), EditFiles[i].ExtensionMask + L"|" + EditFiles[i].AppForEdition);
}

void LoadGeneral(TCustomIniFile& I) {
  const std::wstring S = L"General";
  General::CentralToolBarVisible = I.ReadBool(S, L"CentralToolBarVisible", true);
  General::TjrsmmOnglet = I.ReadBool(S, L"TjrsmmOnglet", true);
  General::OngletChoisit = I.ReadInteger(S, L"OngletChoisit", 0);
  General::FormatSize = ReadRange(I, S, L"FormatSize", 0, 0, 5);
  General::PutInSysTray = I.ReadBool(S, L"PutInSysTray", false);
  General::PutInSysTrayOnClose = I.ReadBool(S, L"PutInSysTrayOnClose", false);
  General::WinMaximized = I.ReadBool(S, L"WinMaximized", true);
  int top = FromStored(I.ReadInteger(S, L"WinTop", 0));
  int left = FromStored(I.ReadInteger(S, L"WinLeft", 0));
  int width = FromStored(I.ReadInteger(S, L"WinWidth", 0));
  int height = FromStored(I.ReadInteger(S, L"WinHeight", 0));
  int monW = GetSystemMetrics(SM_CXSCREEN), monH = GetSystemMetrics(SM_CYSCREEN);
  // A zero or missing size opens the window at three quarters of the primary screen.
  if (width <= 0) width = monW * 3 / 4;
  if (height <= 0) height = monH * 3 / 4;
  RECT desk{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  desk.right = desk.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  desk.bottom = desk.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // Skipped when the metrics give an empty desktop, so the stored position is kept as read.
  if (desk.right > desk.left && desk.bottom > desk.top) {
    // A window that does not fit the virtual desktop along one axis is moved to that edge without
    // being resized. On a desktop 0..1920 wide, left 1800 with width 400 reaches 2200 and becomes
    // 0.
    if (top < desk.top || top + height > desk.bottom) top = desk.top;
    if (left < desk.left || left + width > desk.right) left = desk.left;
  }
  General::WinTop = top;
  General::WinLeft = left;
  General::WinWidth = width;
  General::WinHeight = height;
  General::GridLine = I.ReadBool(S, L"GridLine", false);
  General::UnderlineFolders = I.ReadBool(S, L"UnderlineFolders", true);
  General::ShowColumnLastAccDate = I.ReadBool(S, L"ShowColumnLastAccDate", false);
  General::ShowColumnCreationDate = I.ReadBool(S, L"ShowColumnCreationDate", false);
  General::ShowColumnAttributes = I.ReadBool(S, L"ShowColumnAttributes", false);
  General::RunOnce = I.ReadBool(S, L"RunOnce", false);
  General::GUIFontUseSystem = I.ReadBool(S, L"GUIFontUseSystem", true);
  // The font name and size are read only when the system font is off. A missing key keeps the font
  // InitSettingsPathsAt found, and a non-positive size is ignored.
  if (!General::GUIFontUseSystem) {
    GUIFontName = I.ReadString(S, L"GUIFont", GUIFontName);
    int size = I.ReadInteger(S, L"GUIFontSize", GUIFontSize);
    if (size > 0) GUIFontSize = size;
  }
  // Any value outside 1..0xFFFF falls back to the default ID.
  General::LanguageID = ReadRange(I, S, L"LanguageID", 1033, 1, 0xFFFF);
  General::BrowseTroughShell = I.ReadBool(S, L"BrowseTroughShell", true);
  General::SplitterPercent = ReadRange(I, S, L"SplitterPercent", 50, 0, 100);
  General::LastTheme = I.ReadString(S, L"LastTheme", L"Alien");
  General::ForceSharedOverlay = I.ReadBool(S, L"ForceSharedOverlay", true);
  General::UseSystemForFileOperationsForVistaUp = I.ReadBool(S, L"UseSystemForFileOperationsForVistaUp", false);
  General::ShowOldToolbars = I.ReadBool(S, L"ShowOldToolbars", false);
  General::ShowRibbonExpanded = I.ReadBool(S, L"ShowRibbonExpanded", true);
  General::Use64bitsContextMenu = I.ReadBool(S, L"Use64bitsContextMenu", true);
  General::DisplayAppBarWithBigIcons = I.ReadBool(S, L"DisplayAppBarWithBigIcons", false);
  General::DisplayFolderTabAtBottom = I.ReadBool(S, L"DisplayFolderTabAtBottom", true);
}

void SaveGeneral(TCustomIniFile& I) {
  const std::wstring S = L"General";
  I.WriteBool(S, L"CentralToolBarVisible", General::CentralToolBarVisible);
  I.WriteBool(S, L"TjrsmmOnglet", General::TjrsmmOnglet);
  I.WriteInteger(S, L"OngletChoisit", General::OngletChoisit);
  I.WriteInteger(S, L"FormatSize", General::FormatSize);
  I.WriteBool(S, L"PutInSysTray", General::PutInSysTray);
  I.WriteBool(S, L"PutInSysTrayOnClose", General::PutInSysTrayOnClose);
  I.WriteBool(S, L"WinMaximized", General::WinMaximized);
  I.WriteInteger(S, L"WinTop", ToStored(General::WinTop));
  I.WriteInteger(S, L"WinLeft", ToStored(General::WinLeft));
  I.WriteInteger(S, L"WinWidth", ToStored(General::WinWidth));
  I.WriteInteger(S, L"WinHeight", ToStored(General::WinHeight));
  I.WriteBool(S, L"GridLine", General::GridLine);
  I.WriteBool(S, L"UnderlineFolders", General::UnderlineFolders);
  I.WriteBool(S, L"ShowColumnLastAccDate", General::ShowColumnLastAccDate);
  I.WriteBool(S, L"ShowColumnCreationDate", General::ShowColumnCreationDate);
  I.WriteBool(S, L"ShowColumnAttributes", General::ShowColumnAttributes);
  I.WriteBool(S, L"RunOnce", General::RunOnce);
  I.WriteBool(S, L"GUIFontUseSystem", General::GUIFontUseSystem);
  // With the system font the custom keys are removed, so a later load with the system font turned
  // off falls back on the font InitSettingsPathsAt found.
  if (General::GUIFontUseSystem) {
    I.DeleteKey(S, L"GUIFont");
    I.DeleteKey(S, L"GUIFontSize");
  } else {
    I.WriteString(S, L"GUIFont", GUIFontName);
    I.WriteInteger(S, L"GUIFontSize", GUIFontSize);
  }
  // The language in use is what the next start chooses.
  LANGID_t lang = GetCurrentLangID();
  // A language ID of 0 leaves the loaded value in place.
  if (lang != 0) General::LanguageID = static_cast<int>(lang);
  I.WriteInteger(S, L"LanguageID", General::LanguageID);
  I.WriteBool(S, L"BrowseTroughShell", General::BrowseTroughShell);
  I.WriteInteger(S, L"SplitterPercent", General::SplitterPercent);
  I.WriteString(S, L"LastTheme", General::LastTheme);
  I.WriteBool(S, L"ForceSharedOverlay", General::ForceSharedOverlay);
  I.WriteBool(S, L"UseSystemForFileOperationsForVistaUp", General::UseSystemForFileOperationsForVistaUp);
  I.WriteBool(S, L"ShowOldToolbars", General::ShowOldToolbars);
  I.WriteBool(S, L"ShowRibbonExpanded", General::ShowRibbonExpanded);
  I.WriteBool(S, L"Use64bitsContextMenu", General::Use64bitsContextMenu);
  I.WriteBool(S, L"DisplayAppBarWithBigIcons", General::DisplayAppBarWithBigIcons);
  I.WriteBool(S, L"DisplayFolderTabAtBottom", General::DisplayFolderTabAtBottom);
}

void LoadColors(TCustomIniFile& I) {
  const std::wstring S = L"Colors";
  Colors::UserColor = I.ReadBool(S, L"UserColor", true);
  Colors::ImmersiveSkin = I.ReadBool(S, L"ImmersiveSkin", true);
  Colors::ColorBackground = I.ReadInteger(S, L"ColorBackground", clWindow);
  Colors::ColorTexte = I.ReadInteger(S, L"ColorTexte", clWindowText);
  Colors::ColorSelection = I.ReadInteger(S, L"ColorSelection", clHighlight);
  Colors::ColorBackgrSelection = I.ReadInteger(S, L"ColorBackgrSelection", clWindow);
  Colors::ColorCurrTexte = I.ReadInteger(S, L"ColorCurrTexte", 0);
  Colors::ColorCurrBckGrTexte = I.ReadInteger(S, L"ColorCurrBckGrTexte", 11382230);
  Colors::ColorCompressed = I.ReadInteger(S, L"ColorCompressed", 0xFF0000);
  Colors::ColorOdd = I.ReadInteger(S, L"ColorOdd", 12632256);
  Colors::SelectedBold = I.ReadBool(S, L"SelectedBold", false);
  Colors::OddLine = I.ReadBool(S, L"OddLine", true);
}

void SaveColors(TCustomIniFile& I) {
  const std::wstring S = L"Colors";
  I.WriteBool(S, L"UserColor", Colors::UserColor);
  I.WriteBool(S, L"ImmersiveSkin", Colors::ImmersiveSkin);
  I.WriteInteger(S, L"ColorBackground", Colors::ColorBackground);
  I.WriteInteger(S, L"ColorTexte", Colors::ColorTexte);
  I.WriteInteger(S, L"ColorSelection", Colors::ColorSelection);
  I.WriteInteger(S, L"ColorBackgrSelection", Colors::ColorBackgrSelection);
  I.WriteInteger(S, L"ColorCurrTexte", Colors::ColorCurrTexte);
  I.WriteInteger(S, L"ColorCurrBckGrTexte", Colors::ColorCurrBckGrTexte);
  I.WriteInteger(S, L"ColorCompressed", Colors::ColorCompressed);
  I.WriteInteger(S, L"ColorOdd", Colors::ColorOdd);
  I.WriteBool(S, L"SelectedBold", Colors::SelectedBold);
  I.WriteBool(S, L"OddLine", Colors::OddLine);
}

void LoadThumbnails(TCustomIniFile& I) {
  // Size must lie in 1..10000 as stored; it is then scaled like the other pixel values.
  int size = ReadRange(I, L"Thumbnails", L"Size", 100, 1, 10000);
  Thumbnails::Size = FromStored(size);
  Thumbnails::IExtractPrior = ReadRange(I, L"Thumbnails", L"IExtractPrior", 0, 0, 2);
  Thumbnails::ExtractForFolder = I.ReadBool(L"Thumbnails", L"ExtractForFolder", true);
}

void SaveThumbnails(TCustomIniFile& I) {
  I.WriteInteger(L"Thumbnails", L"Size", ToStored(Thumbnails::Size));
  I.WriteInteger(L"Thumbnails", L"IExtractPrior", Thumbnails::IExtractPrior);
  I.WriteBool(L"Thumbnails", L"ExtractForFolder", Thumbnails::ExtractForFolder);
}

std::wstring PluginNumber(size_t k) {
  // Three digits with leading zeros for 1..999, so 7 becomes "007"; eight characters leave room
  // for the terminator.
  wchar_t b[8];
  swprintf(b, 8, L"%03u", static_cast<unsigned>(k));
  return b;
}

void LoadPlugins(TCustomIniFile& I) {
  QZXPluginList.clear();
  // Reads PIPlugin001 upward until the first missing name, at most 999. PIAssoc holds that
  // plugin's extensions as a comma list.
  for (size_t k = 1; k <= 999; ++k) {
    std::wstring name = I.ReadString(L"PluginsQZX", L"PIPlugin" + PluginNumber(k), L"");
    if (name.empty()) break;
    QZXPlugins p;
    p.Name = name;
    p.ExtLst = std::make_unique<TStringList>();
    p.ExtLst->SetCommaText(I.ReadString(L"PluginsQZX", L"PIAssoc" + PluginNumber(k), L""));
    QZXPluginList.push_back(std::move(p));
  }
}

void SavePlugins(TCustomIniFile& I) {
  // The section is rebuilt and renumbered from 001, so removed plugins leave no keys; entries
  // beyond 999 are not written.
  I.EraseSection(L"PluginsQZX");
  for (size_t k = 0; k < QZXPluginList.size() && k < 999; ++k) {
    I.WriteString(L"PluginsQZX", L"PIPlugin" + PluginNumber(k + 1), QZXPluginList[k].Name);
    I.WriteString(L"PluginsQZX", L"PIAssoc" + PluginNumber(k + 1),
                  QZXPluginList[k].ExtLst ? QZXPluginList[k].ExtLst->CommaText() : L"");
  }
}

void LoadAutoUpdate(TCustomIniFile& I, TDateTime Now_) {
  const std::wstring S = L"AutoUpdate";
  AutoUpdate::Frequency = ReadRange(I, S, L"Frequency", 0, 0, 3);
  // TDateTime counts days, so the default lies 60 days back; a check date in the future is set
  // back the same way.
  AutoUpdate::LastChecked = I.ReadDateTime(S, L"LastChecked", Now_ - 60);
  if (AutoUpdate::LastChecked > Now_) AutoUpdate::LastChecked = Now_ - 60;
  AutoUpdate::DontAskBefore = I.ReadDateTime(S, L"DontAskBefore", Now_ - 60);
  double gap = AutoUpdate::DontAskBefore - AutoUpdate::LastChecked;
  if (gap < 0) gap = -gap;
  // A DontAskBefore more than 31 whole days away from LastChecked, on either side, is reset.
  // Checked on day 100 and not asking before day 140 is a gap of 40 and is reset; a gap of 31.9
  // truncates to 31 and stays.
  if (static_cast<int64>(gap) > 31) AutoUpdate::DontAskBefore = Now_ - 60;
  AutoUpdate::GetNewsRSS = I.ReadBool(S, L"GetNewsRSS", true);
}

// DontAskBefore is not written here; SaveUpdateCheckDates and the first-run save in LoadSettings
// write it.
void SaveAutoUpdate(TCustomIniFile& I) {
  I.WriteDateTime(L"AutoUpdate", L"LastChecked", AutoUpdate::LastChecked);
  I.WriteInteger(L"AutoUpdate", L"Frequency", AutoUpdate::Frequency);
  I.WriteBool(L"AutoUpdate", L"GetNewsRSS", AutoUpdate::GetNewsRSS);
}

void LoadComparison(TCustomIniFile& I) {
  const std::wstring S = L"Comparison";
  Comparison::ColorMissing = I.ReadInteger(S, L"ColorMissing", 12303359);
  Comparison::ColorModified = I.ReadInteger(S, L"ColorModified", 14540287);
  Comparison::UseInternalDiffTool = I.ReadBool(S, L"UseInternalDiffTool", true);
  Comparison::PathOfExternalDiffTool = I.ReadString(S, L"PathOfExternalDiffTool", L"");
  Comparison::ParamsOfExternalDiffTool = I.ReadString(S, L"ParamsOfExternalDiffTool", L"%1 %2");
}

void SaveComparison(TCustomIniFile& I) {
  const std::wstring S = L"Comparison";
  I.WriteInteger(S, L"ColorMissing", Comparison::ColorMissing);
  I.WriteInteger(S, L"ColorModified", Comparison::ColorModified);
  I.WriteBool(S, L"UseInternalDiffTool", Comparison::UseInternalDiffTool);
  I.WriteString(S, L"PathOfExternalDiffTool", Comparison::PathOfExternalDiffTool);
  I.WriteString(S, L"ParamsOfExternalDiffTool", Comparison::ParamsOfExternalDiffTool);
}

void LoadQuickView(TCustomIniFile& I) {
  const std::wstring S = L"QuickView";
  QuickView::SumatraPDFDefaultDisplayMode = ReadRange(I, S, L"SumatraPDFDefaultDisplayMode", 0, 0, 6);
  QuickView::OpenWithMode = ReadRange(I, S, L"OpenWithMode", 0, 0, 2);
  // The list exists only while the stored count is positive; otherwise it stays null and
  // GetForcedViewModeForFile answers -1 for every file.
  ForcedViewModes.reset();
  int count = I.ReadInteger(S, L"ForcedViewModeCnt", 0);
  if (count > 0) {
    ForcedViewModes = std::make_unique<TStringList>();
    for (int i = 0; i < count; ++i) {
      std::wstring key = L"ForcedViewMode_" + std::to_wstring(i);
      // Reading stops at the first missing key, so the list may hold fewer entries than the count
      // says.
      if (!I.ValueExists(S, key)) break;
      ForcedViewModes->Add(I.ReadString(S, key, L""));
    }
  }
}

void SaveQuickView(TCustomIniFile& I) {
  const std::wstring S = L"QuickView";
  I.WriteInteger(S, L"SumatraPDFDefaultDisplayMode", QuickView::SumatraPDFDefaultDisplayMode);
  I.WriteInteger(S, L"OpenWithMode", QuickView::OpenWithMode);
  // With no list the stored entries stay as they are; otherwise as many old keys as the stored
  // count says are deleted before the new ones are written.
  if (!ForcedViewModes) return;
  int stored = I.ReadInteger(S, L"ForcedViewModeCnt", 0);
  for (int i = 0; i < stored; ++i) I.DeleteKey(S, L"ForcedViewMode_" + std::to_wstring(i));
  I.WriteInteger(S, L"ForcedViewModeCnt", ForcedViewModes->Count());
  for (int i = 0; i < ForcedViewModes->Count(); ++i)
    I.WriteString(S, L"ForcedViewMode_" + std::to_wstring(i), ForcedViewModes->Get(i));
}

// The removals reach the file only through the UpdateFile at the end of LoadSettings.
void DeleteObsoleteKeys(TCustomIniFile& I) {
  static const wchar_t* const keys[][2] = {
      {L"General", L"UseFont"},     {L"General", L"UseFontSize"}, {L"General", L"allwaysmax"},
      {L"FileOp", L"FormTop"},      {L"FileOp", L"FormLeft"},     {L"Thumbnails", L"FrameName"},
      {L"Thumbnails", L"Height"},   {L"Thumbnails", L"Width"},    {L"LeftPane", L"ColNameW1"},
      {L"LeftPane", L"ColSizeW1"},  {L"LeftPane", L"ColTypeW1"},  {L"LeftPane", L"ColModW1"},
      {L"LeftPane", L"ColLastW1"},  {L"LeftPane", L"ColCreW1"},   {L"LeftPane", L"ColAttrW1"},
      {L"RightPane", L"ColNameW2"}, {L"RightPane", L"ColSizeW2"}, {L"RightPane", L"ColTypeW2"},
      {L"RightPane", L"ColModW2"},  {L"RightPane", L"ColLastW2"}, {L"RightPane", L"ColCreW2"},
      {L"RightPane", L"ColAttrW2"}, {L"QuickView", L"VisID"},     {L"QuickView", L"VisOscillo"},
      {L"Files", L"FilterString"},
  };
  for (const auto& k : keys)
    if (I.ValueExists(k[0], k[1])) I.DeleteKey(k[0], k[1]);
}

bool MaskListMatches(const std::wstring& Masks, const std::wstring& FileName) {
  // Masks are separated by ";" and empty ones are skipped, so "*.txt;;*.log" holds two masks; the
  // first match answers true.
  for (const auto& m : SplitString(Masks, L";"))
    if (!m.empty() && PathMatchSpecW(FileName.c_str(), m.c_str())) return true;
  return false;
}

// It is defined after the globals above and before SettingsStart, so at exit its destructor runs
// after SettingsStart's and before the lists and folder strings are destroyed. FreeSettingsLists
// and RemoveObsoleteFiles thus work on live objects.
struct TSettingsEnd {
  ~TSettingsEnd() {
    FreeSettingsLists();
    if (IsPortableMode && PathsReady) RemoveObsoleteFiles();
  }
} SettingsEnd;

// Runs during the dynamic initialization of this file, after the path strings defined above it
// were constructed, so InitSettingsPaths fills strings that already exist.
struct TSettingsStart {
  TSettingsStart() { InitSettingsPaths(); }
} SettingsStart;

}  // namespace

// ---------------------------------------------------------------------------------------------

void InitSettingsPathsAt(const std::wstring& AProgramFolder, const std::wstring& AppDataFolder) {
  NONCLIENTMETRICSW ncm{};
  LOGFONTW lf{};
  // The icon-title font gives the default GUI font: a height of -12 at 96 ppi is MulDiv(12, 72,
  // 96) = 9 points, and a positive height is taken as it is.
  if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0)) {
    GUIFontName = lf.lfFaceName;
    HDC dc = GetDC(nullptr);
    int ppi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    GUIFontSize = lf.lfHeight < 0 ? MulDiv(-lf.lfHeight, 72, ppi) : lf.lfHeight;
  }
  (void)ncm;
  ProgramFolder = IncludeTrailingPathDelimiter(AProgramFolder);
  UserDataFolder = ProgramFolder;
  IniFolder = ProgramFolder + L"Ini\\";
  // Portable mode is chosen by an Ini\Portable.ini beside the program; the settings then live in
  // the program folder.
  IsPortableMode = FileExists(ProgramFolder + L"Ini\\Portable.ini");
  if (!IsPortableMode) {
    UserDataFolder = IncludeTrailingPathDelimiter(AppDataFolder) + L"Quazelbrook\\";
    // When there is no roaming application data folder, or its subfolder cannot be created, the
    // program folder is used and the mode becomes portable.
    if (AppDataFolder.empty() || !ForceDirectories(UserDataFolder)) {
      UserDataFolder = ProgramFolder;
      IsPortableMode = true;
    }
    IniFolder = UserDataFolder + L"Ini\\";
  }
  // Creates only the last folder level, and the result is not checked here.
  if (!DirectoryExists(IniFolder)) CreateDirectoryW(ExcludeTrailingPathDelimiter(IniFolder).c_str(), nullptr);
  SettingsFileName = IniFolder + L"Quazelbrook.ini";
  PathsReady = true;
}

void InitSettingsPaths() {
  // Does its work once; the static start object calls it at module initialization.
  if (PathsReady) return;
  wchar_t exe[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH * 4);
  // The module path is taken with the n characters returned, and its folder part becomes the
  // program folder.
  std::wstring folder = ExtractFilePath(std::wstring(exe, n));
  wchar_t appData[MAX_PATH] = {0};
  // A failed lookup leaves an empty folder, which InitSettingsPathsAt turns into portable mode.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData))) appData[0] = 0;
  InitSettingsPathsAt(folder, appData);
}

// Also called at the start of LoadSettings, so a load starts from empty lists.
void FreeSettingsLists() {
  FileColors.clear();
  ContentSearchHistory.reset();
  ForcedViewModes.reset();
  QZXPluginList.clear();
}

// Hands the first noted error to the caller and clears it, so each error is reported once and
// NoteError can record the next.
std::wstring TakeSettingsError() {
  std::lock_guard<std::mutex> g(ErrorLock);
  std::wstring r;
  r.swap(SettingsError);
  return r;
}

void LoadSettings(const std::wstring& FileName) {
  FreeSettingsLists();
  CurrentSettingsFile = FileName;
  // Tested before opening: a missing file is a first run, which gets every default written.
  const bool firstRun = !FileExists(FileName);
  // Another process of the program may be writing the file: wait for it as the writers do.
  std::unique_ptr<TMemIniFile> ini = OpenIniFileRetrying(FileName, 5000);
  {
    std::lock_guard<std::mutex> g(ErrorLock);
    if (ini) {
      // A successful read lifts the hold on saves for whatever file was unread before.
      UnreadSettingsFile.clear();
    } else {
      // Still unreadable: the program starts with the defaults, and the file is left as it is,
      // also by later saves (see SavesHeldBack). Reported once.
      if (UnreadSettingsFile.empty() && SettingsError.empty())
        SettingsError = L"Cannot read the settings file " + FileName;
      UnreadSettingsFile = FileName;
    }
  }
  // An unreadable file is replaced by an empty in-memory ini, so every group takes its defaults.
  if (!ini) ini = std::make_unique<TMemIniFile>();
  TMemIniFile& I = *ini;
  const TDateTime now = Now();
  LoadRootPaths(I);
  LoadPane(I, LeftPane, 1, now);
  LoadPane(I, RightPane, 2, now);
  LoadFiles(I);
  LoadEditors(I);
  LoadGeneral(I);
  LoadColors(I);
  LoadThumbnails(I);
  LoadPlugins(I);
  LoadAutoUpdate(I, now);
  LoadComparison(I);
  LoadQuickView(I);
  DeleteObsoleteKeys(I);
  // An ini without a file name, as made for an unreadable file, is not written.
  if (I.FileName().empty()) return;
  // A first run leaves a complete file with every default, for the user to find and edit.
  if (firstRun) {
    SaveRootPaths(I);
    SavePane(I, LeftPane, 1);
    SavePane(I, RightPane, 2);
    SaveFiles(I);
    SaveEditors(I);
    SaveGeneral(I);
    SaveColors(I);
    SaveThumbnails(I);
    SavePlugins(I);
    SaveAutoUpdate(I);
    // Written on its own because SaveAutoUpdate leaves DontAskBefore out.
    I.WriteDateTime(L"AutoUpdate", L"DontAskBefore", AutoUpdate::DontAskBefore);
    SaveComparison(I);
    SaveQuickView(I);
  }
  try {
    // Saves the removal of obsolete keys, and on a first run the complete default set as well.
    I.UpdateFile();
  } catch (const Exception& e) {
    // Read-only media or a locked file: the values read are used all the same.
    NoteError(e.Message());
  }
}

void SaveSettings(const std::wstring& FileName, std::uint32_t Groups) {
  // Set even when saving is held back, so SaveUpdateCheckDates and the remembered choices address
  // this file.
  CurrentSettingsFile = FileName;
  if (SavesHeldBack(FileName)) return;
  // Re-reading the file keeps groups not saved now as they are on disk; a file that cannot be
  // opened within 5 s is not saved, and no error is noted.
  std::unique_ptr<TMemIniFile> ini = OpenIniFileRetrying(FileName, 5000);
  if (!ini) return;
  // sgAll selects every group, whatever the other bits.
  auto has = [&](std::uint32_t bit) { return (Groups & sgAll) || (Groups & bit); };
  try {
    TMemIniFile& I = *ini;
    if (has(sgRootPaths)) SaveRootPaths(I);
    if (has(sgLeftPane)) SavePane(I, LeftPane, 1);
    if (has(sgRightPane)) SavePane(I, RightPane, 2);
    if (has(sgFiles)) SaveFiles(I);
    if (has(sgEditors)) SaveEditors(I);
    if (has(sgGeneral)) SaveGeneral(I);
    if (has(sgColors)) SaveColors(I);
    if (has(sgThumbnails)) SaveThumbnails(I);
    if (has(sgPluginsQZX)) SavePlugins(I);
    if (has(sgAutoUpdate)) SaveAutoUpdate(I);
    if (has(sgComparison)) SaveComparison(I);
    if (has(sgQuickView)) SaveQuickView(I);
    // One write covers all chosen groups; an exception in any group comes before it, so the file
    // stays unchanged and the message is noted.
    I.UpdateFile();
  } catch (const Exception& e) {
    NoteError(e.Message());
  }
}

std::unique_ptr<TMemIniFile> OpenIniFileRetrying(const std::wstring& FileName, unsigned TimeoutMS) {
  return TMemIniFile::CreateRetrying(FileName, TimeoutMS);
}

void WriteIniStringRetrying(const std::wstring& FileName, const std::wstring& Section, const std::wstring& Key,
                            const std::wstring& Value) {
  // A file that cannot be opened is skipped, and no error is noted.
  auto ini = OpenIniFileRetrying(FileName, 5000);
  if (!ini) return;
  try {
    ini->WriteString(Section, Key, Value);
    ini->UpdateFile();
  } catch (const Exception& e) {
    NoteError(e.Message());
  }
}

void WriteIniIntegerRetrying(const std::wstring& FileName, const std::wstring& Section, const std::wstring& Key,
                             int Value) {
  // Stored as decimal text, so 5 is written as "5".
  WriteIniStringRetrying(FileName, Section, Key, std::to_wstring(Value));
}

void SaveUpdateCheckDates() {
  // Writes only the two dates and keeps every other key; the same hold as in SaveSettings applies.
  if (SavesHeldBack(CurrentSettingsFile)) return;
  auto ini = OpenIniFileRetrying(CurrentSettingsFile, 5000);
  if (!ini) return;
  try {
    ini->WriteDateTime(L"AutoUpdate", L"LastChecked", AutoUpdate::LastChecked);
    ini->WriteDateTime(L"AutoUpdate", L"DontAskBefore", AutoUpdate::DontAskBefore);
    ini->UpdateFile();
  } catch (const Exception& e) {
    NoteError(e.Message());
  }
}

// Stores the normal (restored) rectangle, so a maximized window keeps its restored size, at 96
// ppi. With a caller's Ini the caller writes the file; only a file opened here, SettingsFileName,
// is updated here.
void SaveFormPlacement(const std::wstring& Section, HWND Form, TCustomIniFile* Ini) {
  if (!Form) return;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(wp);
  if (!GetWindowPlacement(Form, &wp)) return;
  std::unique_ptr<TMemIniFile> own;
  if (!Ini) {
    own = OpenIniFileRetrying(SettingsFileName, 5000);
    if (!own) return;
    Ini = own.get();
  }
  Ini->WriteBool(Section, L"WinMaximized", IsZoomed(Form) != FALSE);
  const RECT& r = wp.rcNormalPosition;
  Ini->WriteInteger(Section, L"WinTop", ToStored(r.top));
  Ini->WriteInteger(Section, L"WinLeft", ToStored(r.left));
  Ini->WriteInteger(Section, L"WinWidth", ToStored(r.right - r.left));
  Ini->WriteInteger(Section, L"WinHeight", ToStored(r.bottom - r.top));
  if (own) {
    try {
      own->UpdateFile();
    } catch (const Exception& e) {
      NoteError(e.Message());
    }
  }
}

// Reads the file without the retries the writers use; an unreadable file yields an empty ini, so
// every value comes back false or zero.
void LoadFormPlacement(const std::wstring& Section, int& Left, int& Top, TCustomIniFile* Ini, bool& Maximized,
                       int& Height, int& Width) {
  std::unique_ptr<TMemIniFile> own;
  if (!Ini) {
    try {
      own = std::make_unique<TMemIniFile>(SettingsFileName);
    } catch (const Exception&) {
      own = std::make_unique<TMemIniFile>();
    }
    Ini = own.get();
  }
  Maximized = Ini->ReadBool(Section, L"WinMaximized", false);
  Top = FromStored(Ini->ReadInteger(Section, L"WinTop", 0));
  Left = FromStored(Ini->ReadInteger(Section, L"WinLeft", 0));
  Width = FromStored(Ini->ReadInteger(Section, L"WinWidth", 0));
  Height = FromStored(Ini->ReadInteger(Section, L"WinHeight", 0));
}

// -1 means no remembered choice: there is no current file, the file cannot be read, or section
// MsgBoxRemChoices has no such key.
int ReadRememberedChoice(const std::wstring& Key) {
  if (CurrentSettingsFile.empty()) return -1;
  try {
    TMemIniFile ini(CurrentSettingsFile);
    return ini.ReadInteger(L"MsgBoxRemChoices", Key, -1);
  } catch (const Exception&) {
    return -1;
  }
}

void WriteRememberedChoice(const std::wstring& Key, int Value) {
  if (CurrentSettingsFile.empty()) return;
  WriteIniIntegerRetrying(CurrentSettingsFile, L"MsgBoxRemChoices", Key, Value);
}

// A file that cannot be read keeps the current value.
void ReadImmersiveSkinSetting() {
  try {
    TMemIniFile ini(CurrentSettingsFile);
    Colors::ImmersiveSkin = ini.ReadBool(L"Colors", L"ImmersiveSkin", true);
  } catch (const Exception&) {
  }
}

void HandleFirstRunPage(const std::function<void(const std::wstring&)>& OpenPage) {
  // Read from the Ini folder, which outside portable mode lies under the user data folder.
  std::wstring file = IniFolder + L"Portable.ini";
  if (!FileExists(file)) return;
  try {
    TMemIniFile ini(file);
    // A non-empty url key opens the welcome page, through the caller's callback when one is given;
    // the key is deleted right after, so the page opens only once.
    if (!ini.ReadString(L"General", L"url", L"").empty()) {
      if (OpenPage)
        OpenPage(WelcomePage);
      else
        ShellExecuteW(nullptr, L"open", WelcomePage, nullptr, nullptr, SW_SHOWNORMAL);
      ini.DeleteKey(L"General", L"url");
      ini.UpdateFile();
    }
    // Writes an empty key so that the file holds a General section.
    if (!ini.SectionExists(L"General")) {
      ini.WriteString(L"General", L"", L"");
      ini.UpdateFile();
    }
  } catch (const Exception& e) {
    NoteError(e.Message());
  }
}

void RemoveObsoleteFiles() {
  static const wchar_t* const files[] = {
      L"Lang\\Fran\x00E7" L"ais.lng",
      L"Lang\\Russian.lng",
      L"Lang\\magyar nyelv (Hungarian).lng",
      L"Skins\\Dark.skn",
      L"libeay32.dll",
      L"ssleay32.dll",
      L"Resources\\Scintilla\\SciLexer.dll",
      L"Lang\\\x7B80\x4F53 (Chinese Simplified).lng",
      L"Resources\\OpenImageApps\\OpenWindowsPhotoViewerSource.url.url",
      L"Resources\\7zip\\7z.dll.9.20",
      L"Resources\\VLC\\OpenImageViewer.exe",
      L"Resources\\VLC\\OpenWindowsPhotoViewerSource.url.url",
  };
  static const wchar_t* const folders[] = {L"Resources\\SSL-TLS", L"Resources\\MediaInfo", L"Resources\\SoniqueVis"};
  // Stops at the first file that exists but cannot be deleted, leaving the rest, folders included,
  // for a later exit.
  for (const wchar_t* f : files) {
    std::wstring p = ProgramFolder + f;
    if (FileExists(p) && !DeleteFileW(p.c_str())) return;
  }
  for (const wchar_t* f : folders) {
    std::wstring p = ProgramFolder + f;
    if (!DirectoryExists(p)) continue;
    std::wstring from = p;
    // pFrom is a list closed by an empty string, so the path must be followed by two nulls; the
    // string's own terminator adds a third.
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = 0x614;
    // A folder that cannot be deleted ends the cleanup too.
    if (SHFileOperationW(&op) != 0) return;
  }
}

void AddContentSearchString(const std::wstring& Text, TStrings* Target) {
  if (!ContentSearchHistory) ContentSearchHistory = NewPercentList();
  // Blank input leaves the history as it is but still refills Target.
  std::wstring t = Trim(Text);
  if (!t.empty()) {
    // Every copy that matches without case is removed before the insert at the top: with "abc",
    // "x" stored, adding "ABC" gives "ABC", "x". The list is then cut to 40.
    for (int i = ContentSearchHistory->Count() - 1; i >= 0; --i)
      if (AnsiSameText(ContentSearchHistory->Get(i), t)) ContentSearchHistory->Delete(i);
    ContentSearchHistory->Insert(0, t);
    while (ContentSearchHistory->Count() > 40) ContentSearchHistory->Delete(40);
  }
  if (Target) {
    Target->Clear();
    Target->AddStrings(*ContentSearchHistory);
  }
}

void SplitEditorCommand(const std::wstring& Command, std::wstring& Exe, std::wstring& Params) {
  // The search runs on an upper-case copy, so ".exe " matches as well; the command is cut only at
  // an extension that is followed by a blank.
  std::wstring up = AnsiUpperCase(Command);
  size_t cut = std::wstring::npos;
  for (const wchar_t* ext : {L".EXE ", L".DLL "}) {
    size_t p = up.find(ext);
    // The earlier of the two extensions decides where the command is cut.
    if (p != std::wstring::npos && (cut == std::wstring::npos || p < cut)) cut = p;
  }
  if (cut == std::wstring::npos) {
    Exe = Trim(Command);
    Params.clear();
  } else {
    // "C:\Tools\ed.exe -n %1" gives Exe "C:\Tools\ed.exe" and Params "-n %1", with Params cut to
    // 260 characters.
    Exe = Trim(Command.substr(0, cut + 4));
    Params = Trim(Command.substr(cut + 4)).substr(0, 260);
  }
}

void GetEditorForFile(const std::wstring& FileName, std::wstring& Exe, std::wstring& Params) {
  Exe.clear();
  Params.clear();
  if (EditFiles.empty()) return;
  std::wstring command = EditFiles[0].AppForEdition;
  // Holding Shift skips the masks and uses the default editor.
  if (!(GetKeyState(VK_SHIFT) & 0x8000)) {
    for (size_t i = 1; i < EditFiles.size(); ++i)
      if (MaskListMatches(EditFiles[i].ExtensionMask, FileName)) {
        command = EditFiles[i].AppForEdition;
        break;
      }
  }
  SplitEditorCommand(command, Exe, Params);
  const std::wstring quoted = L"\"" + FileName + L"\"";
  // Every "%1" becomes the quoted name, which is otherwise appended: Params "-n %1" with C:\a
  // b.txt gives -n "C:\a b.txt".
  if (Params.find(L"%1") != std::wstring::npos)
    Params = ReplaceStr(Params, L"%1", quoted);
  else
    Params = Params.empty() ? quoted : Params + L" " + quoted;
}

int GetForcedViewModeForFile(const std::wstring& FileName) {
  if (!ForcedViewModes) return -1;
  // Masks are tested against the name only, not the folder.
  std::wstring name = ExtractFileName(FileName);
  for (int i = 0; i < ForcedViewModes->Count(); ++i) {
    std::wstring e = ForcedViewModes->Get(i);
    size_t bar = e.find(L'|');
    if (bar == std::wstring::npos) continue;
    // Entries are "masks|mode". A mode that is not a number gives 0, an entry without "|" is
    // skipped, and no match gives -1.
    if (MaskListMatches(e.substr(0, bar), name)) return StrToIntDef(Trim(e.substr(bar + 1)), 0);
  }
  return -1;
}

std::wstring GetLastSearchParams() {
  // Three flag digits (case, whole word, hex) come before the text: case-sensitive and whole word
  // with "foo" give "110foo"; no text gives just "000".
  if (LastSearchText.empty()) return L"000";
  std::wstring r;
  r += LastSearchCaseSensitive ? L'1' : L'0';
  r += LastSearchWholeWord ? L'1' : L'0';
  r += LastSearchHex ? L'1' : L'0';
  return r + LastSearchText;
}

TColor GetFileColor(const std::wstring& FileName) {
  // The first matching rule wins; clNone when none matches.
  for (const auto& fc : FileColors)
    if (MaskListMatches(fc->FileExtension, FileName)) return fc->FileColor;
  return clNone;
}

bool ParseNonWinFSLine(const std::wstring& Line, TNonWinFSIniRecord& Rec) {
  // Lines read "extensions=capabilities,path". A line without "=" or without a comma still counts
  // as parsed, with the fields it reached; only capabilities that are not a number reject it.
  Rec = TNonWinFSIniRecord{};
  size_t eq = Line.find(L'=');
  if (eq == std::wstring::npos) return true;
  Rec.Extensions = AnsiLowerCase(Trim(Line.substr(0, eq)));
  // The part after "=" is limited to 264 characters and the path to 260.
  std::wstring rest = Line.substr(eq + 1, 264);
  size_t comma = rest.find(L',');
  if (comma == std::wstring::npos) return true;
  int caps = 0;
  if (!TryStrToInt(Trim(rest.substr(0, comma)), caps)) return false;
  Rec.Capabilities = caps;
  Rec.PackerPath = Trim(rest.substr(comma + 1, 260));
  if (SameText(Rec.PackerPath, L"QUAZELBROOK.QZX")) {
    // For the built-in packer, missing names are appended. The test is a substring search, so
    // "tzst" alone already counts as containing "zst".
    if (Rec.Extensions.find(L"zst") == std::wstring::npos) Rec.Extensions += L";tzst;zst;zstd;";
    if (Rec.Extensions.find(L"bzip2") == std::wstring::npos) Rec.Extensions += L";bzip2;";
    if (Rec.Extensions.find(L"gzip") == std::wstring::npos) Rec.Extensions += L";gzip;";
  }
  std::wstring ext = ExtractFileExt(Rec.PackerPath);
  // The packer type follows its extension, ".WCX" 1 and ".QZX" 2, anything else 0; the built-in
  // line is type 2.
  Rec.PIType = SameText(ext, L".WCX") ? 1 : SameText(ext, L".QZX") ? 2 : 0;
  return true;
}

void LoadNonWinFSHandlers(const std::wstring& IniFileName, const std::wstring& Section) {
  // The flag is set before reading, so a failed load is not retried and the handlers stay as
  // loaded for the rest of the process.
  if (NonWinFSLoaded) return;
  NonWinFSLoaded = true;
  try {
    NonWinFSIniFile = std::make_unique<TMemIniFile>(IniFileName);
  } catch (const Exception& e) {
    NoteError(e.Message());
    // An unreadable file leaves an empty ini, whose empty section brings in the built-in line.
    NonWinFSIniFile = std::make_unique<TMemIniFile>();
  }
  NonWinFSHandlers.clear();
  TStringList lines;
  // Each line comes as "name=value", the form ParseNonWinFSLine takes apart.
  NonWinFSIniFile->ReadSectionValues(Section, lines);
  if (lines.Count() == 0) lines.Add(BuiltInNonWinFSLine);
  for (int i = 0; i < lines.Count(); ++i) {
    TNonWinFSIniRecord rec;
    // A hand-edited line whose capabilities are not a number is left out; the others stay usable.
    if (ParseNonWinFSLine(lines.Get(i), rec)) NonWinFSHandlers.push_back(rec);
  }
}

void SaveNonWinFSHandlers(const std::wstring& Section) {
  if (!NonWinFSIniFile) return;
  try {
    // The section is rebuilt from the records, one key per extension list with "capabilities,path"
    // as its value.
    NonWinFSIniFile->EraseSection(Section);
    for (const auto& h : NonWinFSHandlers)
      NonWinFSIniFile->WriteString(Section, h.Extensions, std::to_wstring(h.Capabilities) + L"," + h.PackerPath);
    NonWinFSIniFile->UpdateFile();
  } catch (const Exception& e) {
    NoteError(e.Message());
  }
}

std::wstring SumatraPDFDisplayModeText(int Mode) {
  static const wchar_t* const modes[] = {L"automatic",  L"single page",       L"facing",
                                         L"book view",  L"continuous",        L"continuous facing",
                                         L"continuous book view"};
  // A mode outside 0..6 is shown by the first name.
  if (Mode < 0 || Mode > 6) Mode = 0;
  return modes[Mode];
}

void SetSumatraPDFSettingIn(const std::wstring& FileName, const std::wstring& Key, const std::wstring& Value) {
  // Only an existing file is changed; none is created.
  if (!FileExists(FileName)) return;
  TStringList lines;
  try {
    lines.LoadFromFile(FileName);
  } catch (const Exception&) {
    return;
  }
  const std::wstring line = Key + L" = " + Value;
  bool replaced = false;
  // Only the first matching line is replaced; when none matches, the setting is added at the end.
  for (int i = 0; i < lines.Count() && !replaced; ++i) {
    std::wstring l = lines.Get(i);
    // The key itself, not a longer key that starts with it: the name must be followed by a
    // blank or "=".
    if (l.size() >= Key.size() && AnsiSameText(l.substr(0, Key.size()), Key) &&
        (l.size() == Key.size() || l[Key.size()] == L' ' || l[Key.size()] == L'=' || l[Key.size()] == L'\t')) {
      lines.Put(i, line);
      replaced = true;
    }
  }
  if (!replaced) lines.Add(line);
  // Saving is retried every 100 ms for up to 10 s; the unsigned tick difference stays right across
  // a counter wraparound.
  DWORD start = GetTickCount();
  for (;;) {
    try {
      lines.SaveToFile(FileName, TEncoding::UTF8());
      return;
    } catch (const Exception&) {
      if (GetTickCount() - start >= 10000) return;
      Sleep(100);
    }
  }
}

void SetSumatraPDFSetting(const std::wstring& Key, const std::wstring& Value) {
  wchar_t local[MAX_PATH] = {0};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local))) return;
  // The viewer's settings text file is looked for in its own folder under the local application
  // data.
  SetSumatraPDFSettingIn(IncludeTrailingPathDelimiter(local) + L"SumatraPDF\\SumatraPDF-settings.txt", Key, Value);
}
