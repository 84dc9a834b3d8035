/*
 * Holds the program's settings in globals and moves them to and from an INI file. SettingsTable
 * describes every stored value once, as a row whose load and save closures are bound to one
 * global. LoadSettings and SaveSettings walk the same table group by group: LoadGroup runs each
 * row and then AfterLoad, and SaveGroup runs BeforeSave and then each row not marked sfLoadOnly.
 * The paths are chosen at static start, portable beside the executable or per user under the
 * roaming application data folder. A file that failed to read at load blocks later saves to it.
 * The first error is kept for TakeSettingsError. Helpers answer editor, colour, view-mode and
 * archive-handler lookups from the loaded lists.
 */
#include "foundation/settings/QuazelbrookSetting.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <mutex>

#include "foundation/lang/DKLang.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/shell/libQZPIDLText.h"
#include "platform/rtl/Handles.h"

std::wstring ProgramFolder;
bool IsPortableMode = false;
// This equals ProgramFolder in portable mode and is the per-user folder otherwise; IniFolder is
// always this folder plus "Ini\".
std::wstring UserDataFolder;
std::wstring IniFolder;
std::wstring SettingsFileName;
// This is the file of the last LoadSettings or SaveSettings. The remembered choices, the update
// dates and the immersive-skin read all use it.
std::wstring CurrentSettingsFile;
std::wstring GUIFontName;
// The size is in points. It is taken from the system icon-title font at start and may be replaced
// by the stored font.
int GUIFontSize = 0;

namespace GlobalSettings {
namespace RootPaths {
std::wstring CheminLV1, CheminLV2;
}
TPaneSettings LeftPane, RightPane;
namespace Files {
bool ShowHiddenSystem, SortFolders, SortWithLogicalOrder, AlternateNames, CustomizeColors;
bool HotTrackAndSingleClick, ShowCheckBoxes, ShowRectangleMarquee, ThumbnailInInfotip, AutoShowInfotip, ShowListToolbar;
int HotTrackTimeMS;
}  // namespace Files
namespace General {
bool CentralToolBarVisible, TjrsmmOnglet, PutInSysTray, PutInSysTrayOnClose, WinMaximized, GridLine, UnderlineFolders,
    ShowColumnLastAccDate, ShowColumnCreationDate, ShowColumnAttributes, RunOnce, GUIFontUseSystem, BrowseTroughShell,
    ForceSharedOverlay, UseSystemForFileOperationsForVistaUp, ShowOldToolbars, ShowRibbonExpanded, Use64bitsContextMenu,
    DisplayAppBarWithBigIcons, DisplayFolderTabAtBottom;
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

// Entries keep the stored order, and GetFileColor returns the colour of the first entry whose
// masks match.
std::vector<std::unique_ptr<TFileColor>> FileColors;
std::unique_ptr<TStringList> ContentSearchHistory;
std::unique_ptr<TStringList> ForcedViewModes;
std::vector<QZXPlugins> QZXPluginList;
std::vector<TEditFile> EditFiles;
std::vector<TNonWinFSIniRecord> NonWinFSHandlers;
// The file stays open after LoadNonWinFSHandlers, so SaveNonWinFSHandlers writes back to the same
// file.
std::unique_ptr<TMemIniFile> NonWinFSIniFile;

std::wstring LastSearchText;
bool LastSearchCaseSensitive = false, LastSearchWholeWord = false, LastSearchHex = false;
// When this is above 0 it replaces the screen's dpi in all stored-size scaling.
int SettingsPixelsPerInch = 0;

using namespace GlobalSettings;

namespace {

const wchar_t* const WelcomePage = L"https://quazelbrook.example/welcome";
// This line is used only when the handler section has no lines. Its form is extensions, "=",
// capabilities, ",", packer, as ParseNonWinFSLine reads it.
const wchar_t* const BuiltInNonWinFSLine =
    L"7z;arj;bz2;bzip2;cab;cpgz;cpio;deb;dmg;elf;gz;gzip;hfs;iso;lzh;lzma;nrg;o;rar;rpm;tar;tbz;tbz2;tgz;tlz;tpz;taz;"
    L"tzst;wim;xar;z;zip;zst;zstd;=192,QUAZELBROOK.QZX";
// These are eight widths, the same as the default text of the ColumnsWidth row; they are used when
// the stored text yields no width.
const int DefaultColumnWidths[8] = {270, 26, 90, 120, 120, 120, 120, 50};

// The flag makes InitSettingsPaths run once, and the end-of-program cleanup touches the program
// folder only when the paths were set.
bool PathsReady = false;
// The flag makes LoadNonWinFSHandlers read its file once per process; later calls keep the lists
// already loaded.
bool NonWinFSLoaded = false;
// The lock guards both SettingsError and UnreadSettingsFile.
std::mutex ErrorLock;
std::wstring SettingsError;
// The settings file that could not be read at the last load. The values in memory are then
// defaults, not the user's: writing them back would wipe the real file, so saves of the loaded
// values to it are skipped until a later load reads it.
std::wstring UnreadSettingsFile;

void NoteError(const std::wstring& Msg) {
  std::lock_guard<std::mutex> g(ErrorLock);
  // Only the first message is kept until TakeSettingsError empties it.
  if (SettingsError.empty()) SettingsError = Msg;
}

bool SavesHeldBack(const std::wstring& FileName) {
  std::lock_guard<std::mutex> g(ErrorLock);
  // The names are compared without regard to case.
  return !UnreadSettingsFile.empty() && SameText(UnreadSettingsFile, FileName);
}

int PixelsPerInch() {
  if (SettingsPixelsPerInch > 0) return SettingsPixelsPerInch;
  TWindowDC dc(nullptr);
  // If the screen DC cannot be had, or it reports 0, 96 dpi is used.
  int ppi = dc ? GetDeviceCaps(dc.get(), LOGPIXELSY) : 96;
  return ppi > 0 ? ppi : 96;
}
// Example at 144 dpi: a stored 100 loads as MulDiv(100, 144, 96) = 150 pixels, and 150 pixels
// store as 100.
int FromStored(int v) { return MulDiv(v, PixelsPerInch(), 96); }
int ToStored(int v) { return MulDiv(v, 96, PixelsPerInch()); }

// An integer kept only when it lies in [Lo, Hi].
int ReadRange(TCustomIniFile& I, const std::wstring& S, const std::wstring& K, int Def, int Lo, int Hi) {
  int v = I.ReadInteger(S, K, Def);
  // Example: with Lo 0 and Hi 4, a stored 7 gives Def, and so does any value below 0.
  return (v < Lo || v > Hi) ? Def : v;
}

std::unique_ptr<TStringList> NewPercentList() {
  auto l = std::make_unique<TStringList>();
  // "%" separates the items. The strict split keeps blanks inside an item, and look-ups ignore
  // case.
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

// ---- the settings table ---------------------------------------------------------------------
// Every stored value is described once, as a row: its key, the variable it binds, its default
// and range. Loading and saving walk the same rows in the same order (the order of the keys in
// a new file), so a key cannot be spelled two ways or be forgotten by one side. What needs more
// (lists, sizes computed at start, keys deleted on save) is a row with its own load and save, or
// a hook of its group.

enum : unsigned {
  sfDpi = 1,             // a size in pixels of this screen, stored at 96 dpi
  sfZeroOnFirstRun = 2,  // a stored 0 means "computed at start": a first run stores 0
  sfLoadOnly = 4,        // written elsewhere (SaveUpdateCheckDates), not with its group
};

// Key names the row, but the closures do all the reading and writing. Apart from them, the group
// walkers consult only Flags, to skip sfLoadOnly rows on save.
struct TSetting {
  std::wstring Key;
  unsigned Flags = 0;
  std::function<void(TCustomIniFile&, const std::wstring& Section)> Load;
  std::function<void(TCustomIniFile&, const std::wstring& Section, bool FirstRun)> Save;
};

struct TSettingsGroup {
  // Bit is tested against the Groups mask of SaveSettings. AfterLoad runs after all rows of the
  // group, and BeforeSave runs before them.
  std::uint32_t Bit;  // the group of SaveSettings
  std::wstring Section;
  std::vector<TSetting> Rows;
  std::function<void(TCustomIniFile&)> AfterLoad = nullptr;
  std::function<void(TCustomIniFile&)> BeforeSave = nullptr;
};

TSetting BoolRow(std::wstring Key, bool& Var, bool Def) {
  TSetting R{Key, 0, nullptr, nullptr};
  // The row keeps a reference to Var, so Var must outlive the table; every row here binds a
  // global.
  R.Load = [&Var, Key, Def](TCustomIniFile& I, const std::wstring& S) { Var = I.ReadBool(S, Key, Def); };
  R.Save = [&Var, Key](TCustomIniFile& I, const std::wstring& S, bool) { I.WriteBool(S, Key, Var); };
  return R;
}

// An integer; with Lo <= Hi, a stored value outside [Lo, Hi] reads as the default.
TSetting IntRow(std::wstring Key, int& Var, int Def, int Lo = 1, int Hi = 0, unsigned Flags = 0) {
  TSetting R{Key, Flags, nullptr, nullptr};
  R.Load = [&Var, Key, Def, Lo, Hi, Flags](TCustomIniFile& I, const std::wstring& S) {
    // The range check applies to the stored value, before dpi scaling. Example: a TreeWidth stored
    // as 200 passes [0, INT_MAX] and, at 120 dpi, loads as 250.
    int V = Lo <= Hi ? ReadRange(I, S, Key, Def, Lo, Hi) : I.ReadInteger(S, Key, Def);
    Var = (Flags & sfDpi) ? FromStored(V) : V;
  };
  R.Save = [&Var, Key, Flags](TCustomIniFile& I, const std::wstring& S, bool FirstRun) {
    int V = (Flags & sfDpi) ? ToStored(Var) : Var;
    // On a first run, WinWidth and WinHeight are stored as 0, so each start computes them again
    // from the screen until a real size is saved.
    if (FirstRun && (Flags & sfZeroOnFirstRun)) V = 0;
    I.WriteInteger(S, Key, V);
  };
  return R;
}

TSetting StringRow(std::wstring Key, std::wstring& Var, std::wstring Def) {
  TSetting R{Key, 0, nullptr, nullptr};
  R.Load = [&Var, Key, Def](TCustomIniFile& I, const std::wstring& S) { Var = I.ReadString(S, Key, Def); };
  R.Save = [&Var, Key](TCustomIniFile& I, const std::wstring& S, bool) { I.WriteString(S, Key, Var); };
  return R;
}

TSetting DateRow(std::wstring Key, TDateTime& Var, TDateTime Def, unsigned Flags = 0) {
  // Flags matter only on save, where sfLoadOnly skips the row; loading is the same for every date
  // row.
  TSetting R{Key, Flags, nullptr, nullptr};
  R.Load = [&Var, Key, Def](TCustomIniFile& I, const std::wstring& S) { Var = I.ReadDateTime(S, Key, Def); };
  R.Save = [&Var, Key](TCustomIniFile& I, const std::wstring& S, bool) { I.WriteDateTime(S, Key, Var); };
  return R;
}

// A row with its own load and save.
TSetting SpecialRow(std::wstring Key, std::function<void(TCustomIniFile&, const std::wstring&)> Load,
                    std::function<void(TCustomIniFile&, const std::wstring&)> Save) {
  TSetting R{Key, 0, nullptr, nullptr};
  R.Load = std::move(Load);
  // A special row's save ignores FirstRun and always writes the value held in memory.
  R.Save = [Save = std::move(Save)](TCustomIniFile& I, const std::wstring& S, bool) { Save(I, S); };
  return R;
}

std::vector<int> ParseColumnWidths(const std::wstring& Text) {
  std::vector<int> r;
  std::vector<std::wstring> items = SplitString(Text, L";");
  // The save writes a ";" after every width, so one empty last item is dropped. Example:
  // "270;26;x;;" splits into five items, loses the last, and gives {270, 26, 120, 120}, because
  // "x" and "" do not parse.
  if (!items.empty() && Trim(items.back()).empty()) items.pop_back();
  for (const auto& it : items) {
    int v;
    // A negative or non-numeric width becomes 120.
    r.push_back(TryStrToInt(Trim(it), v) && v >= 0 ? v : 120);
  }
  if (r.empty()) r.assign(std::begin(DefaultColumnWidths), std::end(DefaultColumnWidths));
  return r;
}

TSettingsGroup PaneGroup(TPaneSettings& P, int N, TDateTime Now_) {
  // N is 1 or 2. It picks the left or right section and the key suffixes "LV1" or "LV2", and P
  // must be the matching global pane.
  const std::wstring lv = L"LV" + std::to_wstring(N);
  const std::wstring n = std::to_wstring(N);
  TSettingsGroup G{N == 1 ? sgLeftPane : sgRightPane, N == 1 ? L"LeftPane" : L"RightPane", {}};
  G.Rows = {
      IntRow(L"Style" + lv, P.Style, 0, 0, 4),
      BoolRow(L"ThumbFlow" + lv + L"Visible", P.ThumbFlowVisible, N == 1),
      // The widths of older versions, one key per column, are taken once (and then removed as
      // obsolete keys).
      SpecialRow(
          L"ColumnsWidth" + lv,
          [&P, n, lv](TCustomIniFile& I, const std::wstring& S) {
            // The old keys of each column win whenever ColNameW<N> exists. The second width is
            // always 26, as no old key held it. DeleteObsoleteKeys removes those keys during the
            // same load.
            if (I.ValueExists(S, L"ColNameW" + n)) {
              P.ColumnsWidth = {I.ReadInteger(S, L"ColNameW" + n, 270), 26,
                                I.ReadInteger(S, L"ColSizeW" + n, 90),  I.ReadInteger(S, L"ColTypeW" + n, 120),
                                I.ReadInteger(S, L"ColModW" + n, 120),  I.ReadInteger(S, L"ColLastW" + n, 120),
                                I.ReadInteger(S, L"ColCreW" + n, 120),  I.ReadInteger(S, L"ColAttrW" + n, 50)};
            } else {
              P.ColumnsWidth =
                  ParseColumnWidths(I.ReadString(S, L"ColumnsWidth" + lv, L"270;26;90;120;120;120;120;50"));
            }
          },
          [&P, lv](TCustomIniFile& I, const std::wstring& S) {
            std::wstring widths;
            // Example: {270, 26, 90} is written as "270;26;90;".
            for (int w : P.ColumnsWidth) widths += std::to_wstring(w) + L";";
            I.WriteString(S, L"ColumnsWidth" + lv, widths);
          }),
      IntRow(L"AllWaysSameDir" + lv, P.AllWaysSameDir, -1),
      StringRow(L"AllWaysDir" + lv, P.AllWaysDir, L""),
      IntRow(L"SortOn" + lv, P.SortOn, 0),
      BoolRow(L"SortOrder" + lv, P.SortOrder, true),
      BoolRow(L"TreeVisible" + lv, P.TreeVisible, false),
      IntRow(L"TreeWidth" + lv, P.TreeWidth, 136, 0, INT_MAX, sfDpi),
      StringRow(L"ColOrder" + lv, P.ColOrder, L"0123456"),
      StringRow(L"CurrentFilterName" + lv, P.CurrentFilterName, L"*"),
      DateRow(L"CurrentFilterModDateFrom" + lv, P.CurrentFilterModDateFrom, Now_),
      DateRow(L"CurrentFilterCreatDateFrom" + lv, P.CurrentFilterCreatDateFrom, Now_),
      DateRow(L"CurrentFilterLastAccDateFrom" + lv, P.CurrentFilterLastAccDateFrom, Now_),
      DateRow(L"CurrentFilterModDateTo" + lv, P.CurrentFilterModDateTo, Now_),
      DateRow(L"CurrentFilterCreatDateTo" + lv, P.CurrentFilterCreatDateTo, Now_),
      DateRow(L"CurrentFilterLastAccDateTo" + lv, P.CurrentFilterLastAccDateTo, Now_),
      IntRow(L"CurrentFilterAttributes" + lv, P.CurrentFilterAttributes, 0),
      // Stored files spell this key so; keys are read regardless of case.
      BoolRow(L"ApplyfilterFN" + lv, P.ApplyFilterFN, true),
      BoolRow(L"ApplyFilterMod" + lv, P.ApplyFilterMod, false),
      BoolRow(L"ApplyFilterCreat" + lv, P.ApplyFilterCreat, false),
      BoolRow(L"ApplyFilterLastAcc" + lv, P.ApplyFilterLastAcc, false),
      BoolRow(L"ApplyFilterAttributes" + lv, P.ApplyFilterAttributes, false),
  };
  G.AfterLoad = [&P](TCustomIniFile&) {
    // This runs after every row of the pane, so it sees the widths just loaded. Example: with 8
    // widths, a stored SortOn of 9 becomes 0.
    if (P.SortOn < 0 || P.SortOn >= static_cast<int>(P.ColumnsWidth.size())) P.SortOn = 0;
  };
  return G;
}

std::wstring PluginNumber(size_t k) {
  wchar_t b[8];
  // Example: 7 gives "007"; the load and save loops stay at or below 999, so at most three digits
  // are printed.
  swprintf(b, 8, L"%03u", static_cast<unsigned>(k));
  return b;
}

// The whole table, in the order of a new file. Defaults that depend on the clock take Now_.
std::vector<TSettingsGroup> SettingsTable(TDateTime Now_) {
  std::vector<TSettingsGroup> T;

  T.push_back({sgRootPaths,
               L"RootPaths",
               {SpecialRow(
                    L"CheminLV1",
                    [](TCustomIniFile& I, const std::wstring& S) {
                      RootPaths::CheminLV1 = ReadPIDLTextChunks(I, S, L"CheminLV1");
                    },
                    [](TCustomIniFile& I, const std::wstring& S) {
                      WritePIDLTextChunks(I, S, L"CheminLV1", RootPaths::CheminLV1);
                    }),
                SpecialRow(
                    L"CheminLV2",
                    [](TCustomIniFile& I, const std::wstring& S) {
                      RootPaths::CheminLV2 = ReadPIDLTextChunks(I, S, L"CheminLV2");
                    },
                    [](TCustomIniFile& I, const std::wstring& S) {
                      WritePIDLTextChunks(I, S, L"CheminLV2", RootPaths::CheminLV2);
                    })},
               nullptr,
               [](TCustomIniFile& I) { I.EraseSection(L"RootPaths"); }});

  T.push_back(PaneGroup(LeftPane, 1, Now_));
  T.push_back(PaneGroup(RightPane, 2, Now_));

  TSettingsGroup Fl{sgFiles, L"Files", {}};
  Fl.Rows = {
      BoolRow(L"ShowHiddenSystem", Files::ShowHiddenSystem, false),
      BoolRow(L"SortFolders", Files::SortFolders, false),
      BoolRow(L"SortWithLogicalOrder", Files::SortWithLogicalOrder, true),
      SpecialRow(
          L"ContentStrings",
          [](TCustomIniFile& I, const std::wstring& S) {
            // The list is made new on each load and cut to 40 entries from the end.
            // AddContentSearchString inserts at the front, so the end holds the oldest entries.
            ContentSearchHistory = NewPercentList();
            ContentSearchHistory->SetDelimitedText(I.ReadString(S, L"ContentStrings", L""));
            while (ContentSearchHistory->Count() > 40) ContentSearchHistory->Delete(40);
          },
          [](TCustomIniFile& I, const std::wstring& S) {
            // With no history, an empty value is written.
            I.WriteString(S, L"ContentStrings", ContentSearchHistory ? HistoryText(*ContentSearchHistory) : L"");
          }),
      BoolRow(L"AlternateNames", Files::AlternateNames, false),
      BoolRow(L"CustomizeColors", Files::CustomizeColors, true),
      SpecialRow(
          L"FileColor",
          [](TCustomIniFile& I, const std::wstring& S) {
            FileColors.clear();
            // Keys are read from FileColor0 upward, and the first empty or missing mask ends the
            // list. A missing colour value reads as 0.
            for (int n = 0;; ++n) {
              std::wstring masks = I.ReadString(S, L"FileColor" + std::to_wstring(n), L"");
              if (masks.empty()) break;
              auto fc = std::make_unique<TFileColor>();
              fc->FileExtension = masks;
              fc->FileColor = I.ReadInteger(S, L"FileColorValue" + std::to_wstring(n), 0);
              FileColors.push_back(std::move(fc));
            }
          },
          [](TCustomIniFile& I, const std::wstring& S) {
            // Indices are written from 0 up with no gaps, matching the load loop; BeforeSave
            // already removed longer old lists.
            for (size_t n = 0; n < FileColors.size(); ++n) {
              I.WriteString(S, L"FileColor" + std::to_wstring(n), FileColors[n]->FileExtension);
              I.WriteInteger(S, L"FileColorValue" + std::to_wstring(n), FileColors[n]->FileColor);
            }
          }),
      BoolRow(L"HotTrackAndSingleClick", Files::HotTrackAndSingleClick, false),
      IntRow(L"HotTrackTimeMS", Files::HotTrackTimeMS, 400),
      BoolRow(L"ShowCheckBoxes", Files::ShowCheckBoxes, true),
      BoolRow(L"ShowRectangleMarquee", Files::ShowRectangleMarquee, true),
      BoolRow(L"ThumbnailInInfotip", Files::ThumbnailInInfotip, true),
      BoolRow(L"AutoShowInfotip", Files::AutoShowInfotip, true),
      BoolRow(L"ShowListToolbar", Files::ShowListToolbar, true),
  };
  // The colour lists are written anew: the old entries (and those of the older folder colours)
  // go first, so that a shorter list leaves none behind.
  Fl.BeforeSave = [](TCustomIniFile& I) {
    // Each loop stops at the first missing index, the same rule by which the load stops.
    for (int n = 0; I.ValueExists(L"Files", L"FileColor" + std::to_wstring(n)); ++n)
      I.DeleteKey(L"Files", L"FileColor" + std::to_wstring(n));
    for (int n = 0; I.ValueExists(L"Files", L"FoldColor" + std::to_wstring(n)); ++n)
      I.DeleteKey(L"Files", L"FoldColor" + std::to_wstring(n));
  };
  T.push_back(std::move(Fl));

  T.push_back({sgEditors,
               L"Editors",
               {SpecialRow(
                   L"Default",
                   [](TCustomIniFile& I, const std::wstring& S) {
                     EditFiles.clear();
                     // Entry 0 is always the "*.*" default, and the numbered keys start at 1.
                     EditFiles.push_back(TEditFile{L"*.*", I.ReadString(S, L"Default", L"Notepad.exe")});
                     for (int i = 1;; ++i) {
                       std::wstring v = I.ReadString(S, std::to_wstring(i), L"");
                       if (v.empty()) break;
                       size_t bar = v.find(L'|');
                       // A value without "|" is skipped but does not end the list; only an empty
                       // or missing key does. Example: "*.txt|ed.exe -n" gives the mask "*.txt"
                       // and the command "ed.exe -n", cut to 260 characters.
                       if (bar == std::wstring::npos) continue;
                       EditFiles.push_back(TEditFile{v.substr(0, bar), v.substr(bar + 1, 260)});
                     }
                   },
                   [](TCustomIniFile& I, const std::wstring& S) {
                     // The section is erased first, so removed editors do not linger. Entry i is
                     // written under key i, as the load reads it.
                     I.EraseSection(S);
                     I.WriteString(S, L"Default", EditFiles.empty() ? L"Notepad.exe" : EditFiles[0].AppForEdition);
                     for (size_t i = 1; i < EditFiles.size(); ++i)
                       I.WriteString(S, std::to_wstring(i),
                                     EditFiles[i].ExtensionMask + L"|" + EditFiles[i].AppForEdition);
                   })}});

  TSettingsGroup Gn{sgGeneral, L"General", {}};
  Gn.Rows = {
      BoolRow(L"CentralToolBarVisible", General::CentralToolBarVisible, true),
      BoolRow(L"TjrsmmOnglet", General::TjrsmmOnglet, true),
      IntRow(L"OngletChoisit", General::OngletChoisit, 0),
      IntRow(L"FormatSize", General::FormatSize, 0, 0, 5),
      BoolRow(L"PutInSysTray", General::PutInSysTray, false),
      BoolRow(L"PutInSysTrayOnClose", General::PutInSysTrayOnClose, false),
      BoolRow(L"WinMaximized", General::WinMaximized, true),
      IntRow(L"WinTop", General::WinTop, 0, 1, 0, sfDpi),
      IntRow(L"WinLeft", General::WinLeft, 0, 1, 0, sfDpi),
      IntRow(L"WinWidth", General::WinWidth, 0, 1, 0, sfDpi | sfZeroOnFirstRun),
      IntRow(L"WinHeight", General::WinHeight, 0, 1, 0, sfDpi | sfZeroOnFirstRun),
      BoolRow(L"GridLine", General::GridLine, false),
      BoolRow(L"UnderlineFolders", General::UnderlineFolders, true),
      BoolRow(L"ShowColumnLastAccDate", General::ShowColumnLastAccDate, false),
      BoolRow(L"ShowColumnCreationDate", General::ShowColumnCreationDate, false),
      BoolRow(L"ShowColumnAttributes", General::ShowColumnAttributes, false),
      BoolRow(L"RunOnce", General::RunOnce, false),
      BoolRow(L"GUIFontUseSystem", General::GUIFontUseSystem, true),
      // The font of the user's choice; none stored while the system's font is used.
      SpecialRow(
          L"GUIFont",
          [](TCustomIniFile& I, const std::wstring& S) {
            // This row relies on GUIFontUseSystem being loaded earlier in the same group, so the
            // row order matters. The current system font is the default, and a stored size of 0 or
            // less keeps the current size.
            if (General::GUIFontUseSystem) return;
            GUIFontName = I.ReadString(S, L"GUIFont", GUIFontName);
            int size = I.ReadInteger(S, L"GUIFontSize", GUIFontSize);
            if (size > 0) GUIFontSize = size;
          },
          [](TCustomIniFile& I, const std::wstring& S) {
            if (General::GUIFontUseSystem) {
              // Using the system font removes both keys, so a later load finds nothing to
              // override.
              I.DeleteKey(S, L"GUIFont");
              I.DeleteKey(S, L"GUIFontSize");
            } else {
              I.WriteString(S, L"GUIFont", GUIFontName);
              I.WriteInteger(S, L"GUIFontSize", GUIFontSize);
            }
          }),
      IntRow(L"LanguageID", General::LanguageID, 1033, 1, 0xFFFF),
      BoolRow(L"BrowseTroughShell", General::BrowseTroughShell, true),
      IntRow(L"SplitterPercent", General::SplitterPercent, 50, 0, 100),
      StringRow(L"LastTheme", General::LastTheme, L"Alien"),
      BoolRow(L"ForceSharedOverlay", General::ForceSharedOverlay, true),
      BoolRow(L"UseSystemForFileOperationsForVistaUp", General::UseSystemForFileOperationsForVistaUp, false),
      BoolRow(L"ShowOldToolbars", General::ShowOldToolbars, false),
      BoolRow(L"ShowRibbonExpanded", General::ShowRibbonExpanded, true),
      BoolRow(L"Use64bitsContextMenu", General::Use64bitsContextMenu, true),
      BoolRow(L"DisplayAppBarWithBigIcons", General::DisplayAppBarWithBigIcons, false),
      BoolRow(L"DisplayFolderTabAtBottom", General::DisplayFolderTabAtBottom, true),
  };
  // A stored size of 0 means "computed at start": three quarters of the screen. A window that
  // would lie off the desktop starts at its corner.
  Gn.AfterLoad = [](TCustomIniFile&) {
    int monW = GetSystemMetrics(SM_CXSCREEN), monH = GetSystemMetrics(SM_CYSCREEN);
    // Example: on a 1920 by 1080 screen, a stored size of 0 becomes 1440 by 810.
    if (General::WinWidth <= 0) General::WinWidth = monW * 3 / 4;
    if (General::WinHeight <= 0) General::WinHeight = monH * 3 / 4;
    RECT desk{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
    desk.right = desk.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    desk.bottom = desk.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    // The checks run only when the virtual desktop is not empty. Example: with the desktop from 0
    // to 1920 wide, WinLeft 1000 and WinWidth 1440 reach 2440, so WinLeft becomes 0. Top and
    // height are tested the same way.
    if (desk.right > desk.left && desk.bottom > desk.top) {
      if (General::WinTop < desk.top || General::WinTop + General::WinHeight > desk.bottom) General::WinTop = desk.top;
      if (General::WinLeft < desk.left || General::WinLeft + General::WinWidth > desk.right)
        General::WinLeft = desk.left;
    }
  };
  // The language in use is what the next start chooses.
  Gn.BeforeSave = [](TCustomIniFile&) {
    LANGID_t lang = GetCurrentLangID();
    // A language id of 0 keeps the value already held.
    if (lang != 0) General::LanguageID = static_cast<int>(lang);
  };
  T.push_back(std::move(Gn));

  T.push_back(
      {sgColors,
       L"Colors",
       {BoolRow(L"UserColor", Colors::UserColor, true), BoolRow(L"ImmersiveSkin", Colors::ImmersiveSkin, true),
        IntRow(L"ColorBackground", Colors::ColorBackground, clWindow),
        IntRow(L"ColorTexte", Colors::ColorTexte, clWindowText),
        IntRow(L"ColorSelection", Colors::ColorSelection, clHighlight),
        IntRow(L"ColorBackgrSelection", Colors::ColorBackgrSelection, clWindow),
        IntRow(L"ColorCurrTexte", Colors::ColorCurrTexte, 0),
        IntRow(L"ColorCurrBckGrTexte", Colors::ColorCurrBckGrTexte, 11382230),
        IntRow(L"ColorCompressed", Colors::ColorCompressed, 0xFF0000), IntRow(L"ColorOdd", Colors::ColorOdd, 12632256),
        BoolRow(L"SelectedBold", Colors::SelectedBold, false), BoolRow(L"OddLine", Colors::OddLine, true)}});

  // Thumbnail sizes are dpi-scaled like the other pixel rows; IExtractPrior accepts 0 to 2, and
  // anything else reads as 0.
  T.push_back({sgThumbnails,
               L"Thumbnails",
               {IntRow(L"Size", Thumbnails::Size, 100, 1, 10000, sfDpi),
                IntRow(L"IExtractPrior", Thumbnails::IExtractPrior, 0, 0, 2),
                BoolRow(L"ExtractForFolder", Thumbnails::ExtractForFolder, true)}});

  T.push_back({sgPluginsQZX,
               L"PluginsQZX",
               {SpecialRow(
                   L"PIPlugin",
                   [](TCustomIniFile& I, const std::wstring& S) {
                     QZXPluginList.clear();
                     // Entries are read as PIPlugin001 to PIPlugin999, and the first empty name
                     // ends the list. Each one's associations come from the matching PIAssoc key
                     // as comma text.
                     for (size_t k = 1; k <= 999; ++k) {
                       std::wstring name = I.ReadString(S, L"PIPlugin" + PluginNumber(k), std::wstring());
                       if (name.empty()) break;
                       QZXPlugins p;
                       p.Name = name;
                       p.ExtLst = std::make_unique<TStringList>();
                       p.ExtLst->SetCommaText(I.ReadString(S, L"PIAssoc" + PluginNumber(k), std::wstring()));
                       QZXPluginList.push_back(std::move(p));
                     }
                   },
                   [](TCustomIniFile& I, const std::wstring& S) {
                     // The section is erased and written again from 001 with no gaps, and a plugin
                     // without a list gets an empty association value.
                     I.EraseSection(S);
                     for (size_t k = 0; k < QZXPluginList.size() && k < 999; ++k) {
                       I.WriteString(S, L"PIPlugin" + PluginNumber(k + 1), QZXPluginList[k].Name);
                       I.WriteString(S, L"PIAssoc" + PluginNumber(k + 1),
                                     QZXPluginList[k].ExtLst ? QZXPluginList[k].ExtLst->CommaText() : L"");
                     }
                   })}});

  TSettingsGroup Au{sgAutoUpdate, L"AutoUpdate", {}};
  // DontAskBefore is sfLoadOnly: only SaveUpdateCheckDates writes it. LastChecked is written both
  // here and there.
  Au.Rows = {
      DateRow(L"LastChecked", AutoUpdate::LastChecked, Now_ - 60),
      IntRow(L"Frequency", AutoUpdate::Frequency, 0, 0, 3),
      BoolRow(L"GetNewsRSS", AutoUpdate::GetNewsRSS, true),
      DateRow(L"DontAskBefore", AutoUpdate::DontAskBefore, Now_ - 60, sfLoadOnly),
  };
  // Dates in the future, or a reminder far from the last check, are forgotten.
  Au.AfterLoad = [Now_](TCustomIniFile&) {
    // TDateTime counts days. Example: a LastChecked of tomorrow becomes Now_ - 60.
    if (AutoUpdate::LastChecked > Now_) AutoUpdate::LastChecked = Now_ - 60;
    double gap = AutoUpdate::DontAskBefore - AutoUpdate::LastChecked;
    if (gap < 0) gap = -gap;
    // Example: a DontAskBefore 40 days from LastChecked, in either direction, truncates to 40 and
    // is reset to Now_ - 60; 31 days is kept.
    if (static_cast<int64>(gap) > 31) AutoUpdate::DontAskBefore = Now_ - 60;
  };
  T.push_back(std::move(Au));

  T.push_back({sgComparison,
               L"Comparison",
               {IntRow(L"ColorMissing", Comparison::ColorMissing, 12303359),
                IntRow(L"ColorModified", Comparison::ColorModified, 14540287),
                BoolRow(L"UseInternalDiffTool", Comparison::UseInternalDiffTool, true),
                StringRow(L"PathOfExternalDiffTool", Comparison::PathOfExternalDiffTool, L""),
                StringRow(L"ParamsOfExternalDiffTool", Comparison::ParamsOfExternalDiffTool, L"%1 %2")}});

  T.push_back({sgQuickView,
               L"QuickView",
               {IntRow(L"SumatraPDFDefaultDisplayMode", QuickView::SumatraPDFDefaultDisplayMode, 0, 0, 6),
                IntRow(L"OpenWithMode", QuickView::OpenWithMode, 0, 0, 2),
                SpecialRow(
                    L"ForcedViewModeCnt",
                    [](TCustomIniFile& I, const std::wstring& S) {
                      ForcedViewModes.reset();
                      // A count of 0 or less leaves the list null. Reading stops at the first
                      // missing key, even below the count.
                      int count = I.ReadInteger(S, L"ForcedViewModeCnt", 0);
                      if (count <= 0) return;
                      ForcedViewModes = std::make_unique<TStringList>();
                      for (int i = 0; i < count; ++i) {
                        std::wstring key = L"ForcedViewMode_" + std::to_wstring(i);
                        if (!I.ValueExists(S, key)) break;
                        ForcedViewModes->Add(I.ReadString(S, key, L""));
                      }
                    },
                    [](TCustomIniFile& I, const std::wstring& S) {
                      // A list that was never loaded writes nothing, so the stored keys stay.
                      // Otherwise the keys of the old stored count are removed before the new ones
                      // are written.
                      if (!ForcedViewModes) return;
                      int stored = I.ReadInteger(S, L"ForcedViewModeCnt", 0);
                      for (int i = 0; i < stored; ++i) I.DeleteKey(S, L"ForcedViewMode_" + std::to_wstring(i));
                      I.WriteInteger(S, L"ForcedViewModeCnt", ForcedViewModes->Count());
                      for (int i = 0; i < ForcedViewModes->Count(); ++i)
                        I.WriteString(S, L"ForcedViewMode_" + std::to_wstring(i), ForcedViewModes->Get(i));
                    })}});
  return T;
}

void LoadGroup(TCustomIniFile& I, const TSettingsGroup& G) {
  for (const TSetting& R : G.Rows) R.Load(I, G.Section);
  if (G.AfterLoad) G.AfterLoad(I);
}

void SaveGroup(TCustomIniFile& I, const TSettingsGroup& G, bool FirstRun) {
  // BeforeSave runs first, so its erasing cannot remove what the rows then write.
  if (G.BeforeSave) G.BeforeSave(I);
  for (const TSetting& R : G.Rows)
    if (!(R.Flags & sfLoadOnly)) R.Save(I, G.Section, FirstRun);
}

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
  // The deletions change only the in-memory file; LoadSettings writes them out through UpdateFile.
  for (const auto& k : keys)
    if (I.ValueExists(k[0], k[1])) I.DeleteKey(k[0], k[1]);
}

bool MaskListMatches(const std::wstring& Masks, const std::wstring& FileName) {
  // Masks are separated by ";", and empty pieces are ignored. Example: "*.txt;*.log" matches
  // "a.log".
  for (const auto& m : SplitString(Masks, L";"))
    if (!m.empty() && PathMatchSpecW(FileName.c_str(), m.c_str())) return true;
  return false;
}

struct TSettingsEnd {
  // At static destruction, the lists are freed. Then, only in portable mode with the paths set,
  // old files are removed from the program folder.
  ~TSettingsEnd() {
    FreeSettingsLists();
    if (IsPortableMode && PathsReady) RemoveObsoleteFiles();
  }
} SettingsEnd;

struct TSettingsStart {
  // The paths are set during this unit's static initialisation; later calls to InitSettingsPaths
  // then return at once.
  TSettingsStart() { InitSettingsPaths(); }
} SettingsStart;

}  // namespace

// ---------------------------------------------------------------------------------------------

void InitSettingsPathsAt(const std::wstring& AProgramFolder, const std::wstring& AppDataFolder) {
  LOGFONTW lf{};
  if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0)) {
    GUIFontName = lf.lfFaceName;
    TWindowDC dc(nullptr);
    int ppi = dc ? GetDeviceCaps(dc.get(), LOGPIXELSY) : 96;
    // A negative height is in pixels and becomes points. Example: -16 at 96 dpi gives MulDiv(16,
    // 72, 96) = 12. A positive height is kept as it is.
    GUIFontSize = lf.lfHeight < 0 ? MulDiv(-lf.lfHeight, 72, ppi) : lf.lfHeight;
  }
  ProgramFolder = IncludeTrailingPathDelimiter(AProgramFolder);
  UserDataFolder = ProgramFolder;
  IniFolder = ProgramFolder + L"Ini\\";
  // A Portable.ini beside the program selects portable mode.
  IsPortableMode = FileExists(ProgramFolder + L"Ini\\Portable.ini");
  if (!IsPortableMode) {
    UserDataFolder = IncludeTrailingPathDelimiter(AppDataFolder) + L"Quazelbrook\\";
    // If there is no application data folder, or the per-user folder cannot be made, portable mode
    // is used.
    if (AppDataFolder.empty() || !ForceDirectories(UserDataFolder)) {
      UserDataFolder = ProgramFolder;
      IsPortableMode = true;
    }
    IniFolder = UserDataFolder + L"Ini\\";
  }
  // A failure to create the Ini folder is not checked here; the first write then fails and reports
  // through NoteError.
  if (!DirectoryExists(IniFolder)) CreateDirectoryW(ExcludeTrailingPathDelimiter(IniFolder).c_str(), nullptr);
  SettingsFileName = IniFolder + L"Quazelbrook.ini";
  PathsReady = true;
}

void InitSettingsPaths() {
  if (PathsReady) return;
  wchar_t exe[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH * 4);
  // Only the n characters reported are used. ExtractFilePath keeps the trailing delimiter.
  std::wstring folder = ExtractFilePath(std::wstring(exe, n));
  wchar_t appData[MAX_PATH] = {0};
  // If the folder lookup fails, the text is empty, which InitSettingsPathsAt treats as portable
  // mode.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData))) appData[0] = 0;
  InitSettingsPathsAt(folder, appData);
}

void FreeSettingsLists() {
  FileColors.clear();
  ContentSearchHistory.reset();
  ForcedViewModes.reset();
  QZXPluginList.clear();
}

std::wstring TakeSettingsError() {
  std::lock_guard<std::mutex> g(ErrorLock);
  std::wstring r;
  // Swapping returns the message and empties the store, so a later NoteError can record again.
  r.swap(SettingsError);
  return r;
}

void LoadSettings(const std::wstring& FileName) {
  // Every load starts with empty lists, so entries from an earlier file cannot mix in.
  FreeSettingsLists();
  CurrentSettingsFile = FileName;
  // The file's absence is tested before opening, so a first run is known even if opening fails.
  const bool firstRun = !FileExists(FileName);
  // Another process of the program may be writing the file: wait for it as the writers do.
  std::unique_ptr<TMemIniFile> ini = OpenIniFileRetrying(FileName, 5000);
  {
    std::lock_guard<std::mutex> g(ErrorLock);
    if (ini) {
      // A successful read lifts any earlier hold on saves.
      UnreadSettingsFile.clear();
    } else {
      // Still unreadable: the program starts with the defaults, and the file is left as it is,
      // also by later saves (see SavesHeldBack). Reported once.
      if (UnreadSettingsFile.empty() && SettingsError.empty())
        SettingsError = L"Cannot read the settings file " + FileName;
      UnreadSettingsFile = FileName;
    }
  }
  // An unreadable file becomes a blank in-memory ini, so every row reads its default.
  if (!ini) ini = std::make_unique<TMemIniFile>();
  TMemIniFile& I = *ini;
  const std::vector<TSettingsGroup> table = SettingsTable(Now());
  for (const TSettingsGroup& G : table) LoadGroup(I, G);
  DeleteObsoleteKeys(I);
  // The blank ini has no file name; nothing is written, which leaves the real file untouched.
  if (I.FileName().empty()) return;
  // A first run leaves a complete file with every default, for the user to find and edit.
  if (firstRun)
    for (const TSettingsGroup& G : table) SaveGroup(I, G, true);
  try {
    // UpdateFile also writes out the obsolete-key deletions and the taken old column widths.
    I.UpdateFile();
  } catch (const Exception& e) {
    // Read-only media or a locked file: the values read are used all the same.
    NoteError(e.Message());
  }
}

void SaveSettings(const std::wstring& FileName, std::uint32_t Groups) {
  CurrentSettingsFile = FileName;
  // A file that failed at load is not written, so defaults cannot replace the user's values.
  if (SavesHeldBack(FileName)) return;
  // The file is read again before writing, so groups outside Groups and keys written by others
  // keep their stored values.
  std::unique_ptr<TMemIniFile> ini = OpenIniFileRetrying(FileName, 5000);
  if (!ini) return;
  // The sgAll bit alone saves every group.
  auto has = [&](std::uint32_t bit) { return (Groups & sgAll) || (Groups & bit); };
  try {
    TMemIniFile& I = *ini;
    for (const TSettingsGroup& G : SettingsTable(Now()))
      if (has(G.Bit)) SaveGroup(I, G, false);
    I.UpdateFile();
  } catch (const Exception& e) {
    NoteError(e.Message());
  }
}

std::unique_ptr<TMemIniFile> OpenIniFileRetrying(const std::wstring& FileName, unsigned TimeoutMS) {
  // Every writer here waits up to the timeout for another process holding the file; a null result
  // means it could not be opened in that time.
  return TMemIniFile::CreateRetrying(FileName, TimeoutMS);
}

void WriteIniStringRetrying(const std::wstring& FileName, const std::wstring& Section, const std::wstring& Key,
                            const std::wstring& Value) {
  auto ini = OpenIniFileRetrying(FileName, 5000);
  // If the file cannot be opened in time, the value is silently not written.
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
  WriteIniStringRetrying(FileName, Section, Key, std::to_wstring(Value));
}

void SaveUpdateCheckDates() {
  // This is the only writer of DontAskBefore, and it follows the same hold on saves as
  // SaveSettings.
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
  // The normal rectangle is stored even for a maximised window, so un-maximising restores the
  // earlier size. The sizes are scaled to 96 dpi like the General rows.
  const RECT& r = wp.rcNormalPosition;
  Ini->WriteInteger(Section, L"WinTop", ToStored(r.top));
  Ini->WriteInteger(Section, L"WinLeft", ToStored(r.left));
  Ini->WriteInteger(Section, L"WinWidth", ToStored(r.right - r.left));
  Ini->WriteInteger(Section, L"WinHeight", ToStored(r.bottom - r.top));
  // A caller's Ini is written but not saved here; the caller calls UpdateFile itself. Only an ini
  // opened here is written back.
  if (own) {
    try {
      own->UpdateFile();
    } catch (const Exception& e) {
      NoteError(e.Message());
    }
  }
}

void LoadFormPlacement(const std::wstring& Section, int& Left, int& Top, TCustomIniFile* Ini, bool& Maximized,
                       int& Height, int& Width) {
  std::unique_ptr<TMemIniFile> own;
  if (!Ini) {
    try {
      // There is no retry. An unreadable file gives a blank ini, so every value comes back as 0 or
      // false.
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

int ReadRememberedChoice(const std::wstring& Key) {
  if (CurrentSettingsFile.empty()) return -1;
  try {
    TMemIniFile ini(CurrentSettingsFile);
    // -1 means no choice: no current file, a missing key or an unreadable file.
    return ini.ReadInteger(L"MsgBoxRemChoices", Key, -1);
  } catch (const Exception&) {
    return -1;
  }
}

void WriteRememberedChoice(const std::wstring& Key, int Value) {
  if (CurrentSettingsFile.empty()) return;
  WriteIniIntegerRetrying(CurrentSettingsFile, L"MsgBoxRemChoices", Key, Value);
}

void ReadImmersiveSkinSetting() {
  try {
    TMemIniFile ini(CurrentSettingsFile);
    // Only this key is read, without a full load.
    Colors::ImmersiveSkin = ini.ReadBool(L"Colors", L"ImmersiveSkin", true);
  } catch (const Exception&) {
    // an unreadable settings file keeps the default, as a missing key does
  }
}

void HandleFirstRunPage(const std::function<void(const std::wstring&)>& OpenPage) {
  std::wstring file = IniFolder + L"Portable.ini";
  if (!FileExists(file)) return;
  try {
    TMemIniFile ini(file);
    // A non-empty "url" key opens the welcome page once. The key is then deleted and the file
    // written, so the next start skips it.
    if (!ini.ReadString(L"General", L"url", L"").empty()) {
      if (OpenPage)
        OpenPage(WelcomePage);
      else
        ShellExecuteW(nullptr, L"open", WelcomePage, nullptr, nullptr, SW_SHOWNORMAL);
      ini.DeleteKey(L"General", L"url");
      ini.UpdateFile();
    }
    if (!ini.SectionExists(L"General")) {
      // A portable ini with no General section gets an entry written, so the section exists
      // afterwards.
      ini.WriteString(L"General", L"", L"");
      ini.UpdateFile();
    }
  } catch (const Exception& e) {
    NoteError(e.Message());
  }
}

void RemoveObsoleteFiles() {
  static const wchar_t* const files[] = {
      L"Lang\\Fran\x00E7"
      L"ais.lng",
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
  for (const wchar_t* f : files) {
    std::wstring p = ProgramFolder + f;
    // The first file that exists but cannot be deleted stops the whole cleanup; the remaining
    // files are tried again at the next program end.
    if (FileExists(p) && !DeleteFileW(p.c_str())) return;
  }
  for (const wchar_t* f : folders) {
    std::wstring p = ProgramFolder + f;
    if (!DirectoryExists(p)) continue;
    std::wstring from = p;
    from.push_back(L'\0');
    // SHFileOperationW reads pFrom as a list ended by two null characters.
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = 0x614;
    if (SHFileOperationW(&op) != 0) return;
  }
}

void AddContentSearchString(const std::wstring& Text, TStrings* Target) {
  if (!ContentSearchHistory) ContentSearchHistory = NewPercentList();
  std::wstring t = Trim(Text);
  if (!t.empty()) {
    // The trimmed text moves to the front, and copies are matched without regard to case. Example:
    // ["abc", "Foo"] plus " foo " gives ["foo", "abc"].
    for (int i = ContentSearchHistory->Count() - 1; i >= 0; --i)
      if (AnsiSameText(ContentSearchHistory->Get(i), t)) ContentSearchHistory->Delete(i);
    ContentSearchHistory->Insert(0, t);
    while (ContentSearchHistory->Count() > 40) ContentSearchHistory->Delete(40);
  }
  // Target is refilled even when the text was empty, so it always shows the current history.
  if (Target) {
    Target->Clear();
    Target->AddStrings(*ContentSearchHistory);
  }
}

void SplitEditorCommand(const std::wstring& Command, std::wstring& Exe, std::wstring& Params) {
  std::wstring up = AnsiUpperCase(Command);
  size_t cut = std::wstring::npos;
  // The earliest ".EXE " or ".DLL " wins. It is searched in an upper-case copy, so the offsets
  // also index the original.
  for (const wchar_t* ext : {L".EXE ", L".DLL "}) {
    size_t p = up.find(ext);
    if (p != std::wstring::npos && (cut == std::wstring::npos || p < cut)) cut = p;
  }
  if (cut == std::wstring::npos) {
    Exe = Trim(Command);
    Params.clear();
  } else {
    // The cut plus 4 keeps the extension in Exe. Example: "C:\Tools\ed.exe -n %1" gives Exe
    // "C:\Tools\ed.exe" and Params "-n %1", cut to 260 characters.
    Exe = Trim(Command.substr(0, cut + 4));
    Params = Trim(Command.substr(cut + 4)).substr(0, 260);
  }
}

void GetEditorForFile(const std::wstring& FileName, std::wstring& Exe, std::wstring& Params) {
  Exe.clear();
  Params.clear();
  if (EditFiles.empty()) return;
  std::wstring command = EditFiles[0].AppForEdition;
  // With Shift held, the default editor of entry 0 is used; otherwise the first entry whose masks
  // match replaces it.
  if (!(GetKeyState(VK_SHIFT) & 0x8000)) {
    for (size_t i = 1; i < EditFiles.size(); ++i)
      if (MaskListMatches(EditFiles[i].ExtensionMask, FileName)) {
        command = EditFiles[i].AppForEdition;
        break;
      }
  }
  SplitEditorCommand(command, Exe, Params);
  const std::wstring quoted = L"\"" + FileName + L"\"";
  // The quoted file name replaces each "%1"; without one, it is appended. Example: "-n %1" and
  // C:\a b.txt give -n "C:\a b.txt".
  if (Params.find(L"%1") != std::wstring::npos)
    Params = ReplaceStr(Params, L"%1", quoted);
  else
    Params = Params.empty() ? quoted : Params + L" " + quoted;
}

int GetForcedViewModeForFile(const std::wstring& FileName) {
  if (!ForcedViewModes) return -1;
  std::wstring name = ExtractFileName(FileName);
  for (int i = 0; i < ForcedViewModes->Count(); ++i) {
    std::wstring e = ForcedViewModes->Get(i);
    size_t bar = e.find(L'|');
    if (bar == std::wstring::npos) continue;
    // Entries are "masks|mode" and are matched against the file name without its folder. A mode
    // that is not a number gives 0, and no match gives -1.
    if (MaskListMatches(e.substr(0, bar), name)) return StrToIntDef(Trim(e.substr(bar + 1)), 0);
  }
  return -1;
}

std::wstring GetLastSearchParams() {
  // The result is three flag digits followed by the text. Example: case-sensitive and hex with the
  // text "ab" give "101ab". An empty text gives just "000".
  if (LastSearchText.empty()) return L"000";
  std::wstring r;
  r += LastSearchCaseSensitive ? L'1' : L'0';
  r += LastSearchWholeWord ? L'1' : L'0';
  r += LastSearchHex ? L'1' : L'0';
  return r + LastSearchText;
}

TColor GetFileColor(const std::wstring& FileName) {
  for (const auto& fc : FileColors)
    if (MaskListMatches(fc->FileExtension, FileName)) return fc->FileColor;
  return clNone;
}

bool ParseNonWinFSLine(const std::wstring& Line, TNonWinFSIniRecord& Rec) {
  Rec = TNonWinFSIniRecord{};
  size_t eq = Line.find(L'=');
  // A line without "=", or without "," after it, still returns true with a partial record; only a
  // non-numeric capability value returns false.
  if (eq == std::wstring::npos) return true;
  Rec.Extensions = AnsiLowerCase(Trim(Line.substr(0, eq)));
  std::wstring rest = Line.substr(eq + 1, 264);
  size_t comma = rest.find(L',');
  if (comma == std::wstring::npos) return true;
  int caps = 0;
  if (!TryStrToInt(Trim(rest.substr(0, comma)), caps)) return false;
  Rec.Capabilities = caps;
  Rec.PackerPath = Trim(rest.substr(comma + 1, 260));
  if (SameText(Rec.PackerPath, L"QUAZELBROOK.QZX")) {
    // The built-in packer gains any missing extensions; the built-in line already has them, so
    // nothing is added to it.
    if (Rec.Extensions.find(L"zst") == std::wstring::npos) Rec.Extensions += L";tzst;zst;zstd;";
    if (Rec.Extensions.find(L"bzip2") == std::wstring::npos) Rec.Extensions += L";bzip2;";
    if (Rec.Extensions.find(L"gzip") == std::wstring::npos) Rec.Extensions += L";gzip;";
  }
  std::wstring ext = ExtractFileExt(Rec.PackerPath);
  // The type comes from the packer's extension: ".WCX" gives 1, ".QZX" gives 2 and anything else
  // gives 0.
  Rec.PIType = SameText(ext, L".WCX") ? 1 : SameText(ext, L".QZX") ? 2 : 0;
  return true;
}

void LoadNonWinFSHandlers(const std::wstring& IniFileName, const std::wstring& Section) {
  // The flag is set before the read, so a failed read is not retried in this process.
  if (NonWinFSLoaded) return;
  NonWinFSLoaded = true;
  try {
    NonWinFSIniFile = std::make_unique<TMemIniFile>(IniFileName);
  } catch (const Exception& e) {
    NoteError(e.Message());
    NonWinFSIniFile = std::make_unique<TMemIniFile>();
  }
  NonWinFSHandlers.clear();
  TStringList lines;
  NonWinFSIniFile->ReadSectionValues(Section, lines);
  // An empty or unreadable section falls back to the built-in line.
  if (lines.Count() == 0) lines.Add(BuiltInNonWinFSLine);
  for (int i = 0; i < lines.Count(); ++i) {
    TNonWinFSIniRecord rec;
    // A hand-edited line whose capabilities are not a number is left out; the others stay usable.
    if (ParseNonWinFSLine(lines.Get(i), rec)) NonWinFSHandlers.push_back(rec);
  }
}

void SaveNonWinFSHandlers(const std::wstring& Section) {
  // Before LoadNonWinFSHandlers has run there is no file and nothing is written. Otherwise the
  // section is rewritten wholly from NonWinFSHandlers.
  if (!NonWinFSIniFile) return;
  try {
    NonWinFSIniFile->EraseSection(Section);
    for (const auto& h : NonWinFSHandlers)
      NonWinFSIniFile->WriteString(Section, h.Extensions, std::to_wstring(h.Capabilities) + L"," + h.PackerPath);
    NonWinFSIniFile->UpdateFile();
  } catch (const Exception& e) {
    NoteError(e.Message());
  }
}

std::wstring SumatraPDFDisplayModeText(int Mode) {
  static const wchar_t* const modes[] = {L"automatic",           L"single page", L"facing",
                                         L"book view",           L"continuous",  L"continuous facing",
                                         L"continuous book view"};
  // Modes outside 0 to 6, the range of the QuickView row, read as 0.
  if (Mode < 0 || Mode > 6) Mode = 0;
  return modes[Mode];
}

void SetSumatraPDFSettingIn(const std::wstring& FileName, const std::wstring& Key, const std::wstring& Value) {
  // A missing file is not created.
  if (!FileExists(FileName)) return;
  TStringList lines;
  try {
    lines.LoadFromFile(FileName);
  } catch (const Exception&) {
    return;
  }
  const std::wstring line = Key + L" = " + Value;
  bool replaced = false;
  // Only the first matching line is replaced; when none matches, "Key = Value" is appended.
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
  // The save is retried every 100 ms for up to 10 s, for as long as the file stays locked, and is
  // then given up.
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
  // The settings file sits under the local, not the roaming, application data folder.
  SetSumatraPDFSettingIn(IncludeTrailingPathDelimiter(local) + L"SumatraPDF\\SumatraPDF-settings.txt", Key, Value);
}
