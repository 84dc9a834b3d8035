#pragma once
// Where the program keeps its settings (next to the executable in portable mode, else in the
// user's roaming application-data folder), the main settings file "Quazelbrook.ini", and the
// settings themselves: one variable per key, grouped by section, read by LoadSettings and
// written by SaveSettings by groups of bits.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/ui/Graphics.h"  // TColor and the colour constants (header only)

// ---------------------------------------------------------------------------------------------
// Paths (set once by InitSettingsPaths)
// ---------------------------------------------------------------------------------------------

extern std::wstring ProgramFolder;  // with a trailing backslash
extern bool IsPortableMode;
extern std::wstring UserDataFolder;
extern std::wstring IniFolder;
extern std::wstring SettingsFileName;
extern std::wstring CurrentSettingsFile;
extern std::wstring GUIFontName;
extern int GUIFontSize;

// Computes the paths once per process (later calls return at once).
void InitSettingsPaths();
// Computes them for the given program folder and roaming application-data folder, whatever was
// computed before (hosts and tests that place the program elsewhere).
void InitSettingsPathsAt(const std::wstring& AProgramFolder, const std::wstring& AppDataFolder);

// ---------------------------------------------------------------------------------------------
// Viewer modes. The numbers are stored ("QuickView"/"ForcedViewMode_n", the viewer's
// "ModeToUse"): never reorder.
// ---------------------------------------------------------------------------------------------

enum TQZViewerMode : std::uint8_t {
  vQZmodeText,
  vQZmodeBinary,
  vQZmodeHex,
  vQZmodeUnicode,
  vQZmodeUHex,
  vQZmodeRTF,
  vQZmodeVideo,
  vQZmodeOLE,
  vQZmodeWeb,
  vQZmodeSumatra,
  vQZmodeImage,
  vQZmodeWLX,
};

// ---------------------------------------------------------------------------------------------
// Groups of SaveSettings
// ---------------------------------------------------------------------------------------------

enum : std::uint32_t {
  sgAll = 0x1,
  sgGeneral = 0x2,
  sgAutoUpdate = 0x4,
  sgLeftPane = 0x10,
  sgRightPane = 0x20,
  sgFiles = 0x40,
  sgColors = 0x100,
  sgThumbnails = 0x200,
  sgComparison = 0x400,
  sgQuickView = 0x800,
  sgRootPaths = 0x80000,
  sgEditors = 0x100000,
  sgPluginsQZX = 0x1000000,
};

// ---------------------------------------------------------------------------------------------
// The settings
// ---------------------------------------------------------------------------------------------

struct TFileColor {
  std::wstring FileExtension;  // ";"-separated masks
  TColor FileColor = 0;
};

struct TEditFile {
  std::wstring ExtensionMask;  // ";"-separated masks
  std::wstring AppForEdition;  // command line
};

struct QZXPlugins {
  std::wstring Name;  // file name of the plug-in
  std::unique_ptr<TStringList> ExtLst;
};

struct TNonWinFSIniRecord {
  std::wstring Extensions;  // ";"-separated, lower case
  std::wstring PackerPath;
  int Capabilities = 0;
  int PIType = 0;  // 1 packer plug-in (".WCX"), 2 built-in handler or ".QZX" module, 0 other
};

// One pane's settings ([LeftPane] keys end in "LV1", [RightPane] keys in "LV2").
struct TPaneSettings {
  int Style = 0;
  bool ThumbFlowVisible = true;
  std::vector<int> ColumnsWidth;
  int AllWaysSameDir = -1;
  std::wstring AllWaysDir;
  int SortOn = 0;
  bool SortOrder = true;
  bool TreeVisible = false;
  int TreeWidth = 136;  // pixels on this screen
  std::wstring ColOrder = L"0123456";
  std::wstring CurrentFilterName = L"*";
  TDateTime CurrentFilterModDateFrom = 0, CurrentFilterCreatDateFrom = 0, CurrentFilterLastAccDateFrom = 0;
  TDateTime CurrentFilterModDateTo = 0, CurrentFilterCreatDateTo = 0, CurrentFilterLastAccDateTo = 0;
  int CurrentFilterAttributes = 0;
  bool ApplyFilterFN = true;
  bool ApplyFilterMod = false;
  bool ApplyFilterCreat = false;
  bool ApplyFilterLastAcc = false;
  bool ApplyFilterAttributes = false;
};

namespace GlobalSettings {

namespace RootPaths {
extern std::wstring CheminLV1, CheminLV2;  // PIDL texts of the panes' folders
}

extern TPaneSettings LeftPane, RightPane;

namespace Files {
extern bool ShowHiddenSystem, SortFolders, SortWithLogicalOrder, AlternateNames, CustomizeColors;
extern bool HotTrackAndSingleClick, ShowCheckBoxes, ShowRectangleMarquee, ThumbnailInInfotip, AutoShowInfotip,
    ShowListToolbar;
extern int HotTrackTimeMS;
}  // namespace Files

namespace General {
extern bool CentralToolBarVisible, TjrsmmOnglet, PutInSysTray, PutInSysTrayOnClose, WinMaximized, GridLine,
    UnderlineFolders, ShowColumnLastAccDate, ShowColumnCreationDate, ShowColumnAttributes, RunOnce, GUIFontUseSystem,
    BrowseTroughShell, ForceSharedOverlay, UseSystemForFileOperationsForVistaUp, ShowOldToolbars, ShowRibbonExpanded,
    Use64bitsContextMenu, DisplayAppBarWithBigIcons, DisplayFolderTabAtBottom;
extern int OngletChoisit, FormatSize, WinTop, WinLeft, WinWidth, WinHeight, LanguageID, SplitterPercent;
extern std::wstring LastTheme;
}  // namespace General

namespace Colors {
extern bool UserColor, ImmersiveSkin, SelectedBold, OddLine;
extern TColor ColorBackground, ColorTexte, ColorSelection, ColorBackgrSelection, ColorCurrTexte, ColorCurrBckGrTexte,
    ColorCompressed, ColorOdd;
}  // namespace Colors

namespace Thumbnails {
extern int Size, IExtractPrior;
extern bool ExtractForFolder;
}  // namespace Thumbnails

namespace AutoUpdate {
extern int Frequency;
extern TDateTime LastChecked, DontAskBefore;
extern bool GetNewsRSS;
}  // namespace AutoUpdate

namespace Comparison {
extern TColor ColorMissing, ColorModified;
extern bool UseInternalDiffTool;
extern std::wstring PathOfExternalDiffTool, ParamsOfExternalDiffTool;
}  // namespace Comparison

namespace QuickView {
extern int SumatraPDFDefaultDisplayMode, OpenWithMode;
}

}  // namespace GlobalSettings

// The lists of the settings.
extern std::vector<std::unique_ptr<TFileColor>> FileColors;
extern std::unique_ptr<TStringList> ContentSearchHistory;  // newest first, at most 40
extern std::unique_ptr<TStringList> ForcedViewModes;       // "masks|mode"; null when absent
extern std::vector<QZXPlugins> QZXPluginList;
extern std::vector<TEditFile> EditFiles;  // entry 0: default editor, "*.*"
extern std::vector<TNonWinFSIniRecord> NonWinFSHandlers;
extern std::unique_ptr<TMemIniFile> NonWinFSIniFile;

// The last search of the focused panel, handed to viewer processes.
extern std::wstring LastSearchText;
extern bool LastSearchCaseSensitive, LastSearchWholeWord, LastSearchHex;

// Pixel density used to store sizes at 96 DPI; 0 = the screen's.
extern int SettingsPixelsPerInch;

// ---------------------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------------------

// Reads every group from FileName (missing keys and bad values give defaults), removes obsolete
// keys and writes the file back. A file that cannot be read or written back does not stop the
// program: the values read (or the defaults) are used and the failure is kept for
// TakeSettingsError. A locked file is waited for 5 s; when it still cannot be read, the defaults
// are used and SaveSettings and SaveUpdateCheckDates leave that file alone until a later
// LoadSettings reads it, so the defaults never replace the user's settings.
void LoadSettings(const std::wstring& FileName);
// Writes the selected groups (bit 1 = all). Gives up silently when the file stays locked 5 s.
void SaveSettings(const std::wstring& FileName, std::uint32_t Groups);
// The first failure met by LoadSettings or SaveSettings, once (empty when none since the last call).
std::wstring TakeSettingsError();
void FreeSettingsLists();

std::unique_ptr<TMemIniFile> OpenIniFileRetrying(const std::wstring& FileName, unsigned TimeoutMS);
void WriteIniStringRetrying(const std::wstring& FileName, const std::wstring& Section, const std::wstring& Key,
                            const std::wstring& Value);
void WriteIniIntegerRetrying(const std::wstring& FileName, const std::wstring& Section, const std::wstring& Key,
                             int Value);
void SaveUpdateCheckDates();
// Window placement under Section ("WinMaximized", "WinTop", "WinLeft", "WinWidth", "WinHeight",
// stored at 96 DPI). With Ini null the settings file is opened (and written) here.
void SaveFormPlacement(const std::wstring& Section, HWND Form, TCustomIniFile* Ini);
void LoadFormPlacement(const std::wstring& Section, int& Left, int& Top, TCustomIniFile* Ini, bool& Maximized,
                       int& Height, int& Width);
int ReadRememberedChoice(const std::wstring& Key);
void WriteRememberedChoice(const std::wstring& Key, int Value);
void ReadImmersiveSkinSetting();
// Opens the welcome page once when "Portable.ini" asks for it (OpenPage receives the address;
// null: the shell's "open").
void HandleFirstRunPage(const std::function<void(const std::wstring&)>& OpenPage = nullptr);
void RemoveObsoleteFiles();

void AddContentSearchString(const std::wstring& Text, TStrings* Target);
void GetEditorForFile(const std::wstring& FileName, std::wstring& Exe, std::wstring& Params);
void SplitEditorCommand(const std::wstring& Command, std::wstring& Exe, std::wstring& Params);
// The forced viewer mode (a TQZViewerMode number, 0 to 11) of the first entry with a mask
// matching FileName; -1 when none.
int GetForcedViewModeForFile(const std::wstring& FileName);
std::wstring GetLastSearchParams();
// The colour of a file name by the file-colour masks; clNone when none matches.
TColor GetFileColor(const std::wstring& FileName);

void LoadNonWinFSHandlers(const std::wstring& IniFileName, const std::wstring& Section);
void SaveNonWinFSHandlers(const std::wstring& Section);
// Parses one archive-handler line ("ext;ext;=capabilities,path"); false for a line whose
// capabilities are not a number.
bool ParseNonWinFSLine(const std::wstring& Line, TNonWinFSIniRecord& Rec);

// Replaces (or appends) "Key = Value" in the SumatraPDF settings file, when that file exists.
void SetSumatraPDFSetting(const std::wstring& Key, const std::wstring& Value);
// The same on a given file (the viewer's file is in the local application-data folder).
void SetSumatraPDFSettingIn(const std::wstring& FileName, const std::wstring& Key, const std::wstring& Value);
std::wstring SumatraPDFDisplayModeText(int Mode);
