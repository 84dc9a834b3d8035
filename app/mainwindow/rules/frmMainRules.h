#pragma once
// The arithmetic and text rules of the main window, kept apart from its controls so that they can
// be tested (and fuzzed) without a window: the column order read from the settings, the view
// style clamp, the pane split, the start folder of a pane, the window title and the events log.
// Portable (no <windows.h>).
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"

// Columns whose order and width the settings keep.
constexpr int MainPaneColumnCount = 8;

// The display positions an order text asks for: for each column i below 8 and within the text,
// (i, position), the position being character i read as a decimal digit (i itself when the
// character is not a digit). Columns past the end of the text are left out.
std::vector<std::pair<int, int>> ColumnPositionsFromOrder(const std::wstring& ColOrder);
// The stored view style as a view mode: 0 "Details" ... 4 "Thumbnails"; anything else is 0.
int ClampViewStyle(int Style);
// The share of the left pane in percent, rounded to the nearest (a split made from a share and
// measured again gives the same share); Old when both widths are 0 (a window too small
// to show its panes has no share to tell).
int SplitterPercentOf(int LeftWidth, int RightWidth, int Old);
// The left pane's width after a resize: the share of the panes' width when the main panel is at
// least as wide as both panes, else the share of the window width less the centre docks.
int SplitLeftWidth(int MainPanelWidth, int LeftWidth, int RightWidth, int WindowWidth, int CentreDocksWidth,
                   int Percent);

// How a pane finds its start folder from its start mode ("AllWaysSameDirLV1"/"...LV2").
enum TStartFolderKind {
  sfkLastFolder,  // -1: the folder it showed at the end of the last run
  sfkFixedPath,   // 0 or 5: the saved path text
  sfkSpecialCode  // any other value: 1 the Desktop, 2 the Computer folder, 3 the Network folder
};
TStartFolderKind StartFolderKindOf(int Mode);

// "Quazelbrook " [+ "(" + Portable + ") "] + Version.
std::wstring MainWindowTitle(bool Portable, const std::wstring& PortableWord, const std::wstring& Version);

// The events log keeps at most this many lines: the entry that finds more clears it first.
constexpr int EventsLogMaxLines = 1000;
// An entry that finds the log with this many lines clears it first.
inline bool EventsLogNeedsClearing(int LineCount) { return LineCount > EventsLogMaxLines; }
// Appends one entry (its lines) to the log, clearing the log first when it holds more than
// EventsLogMaxLines lines.
void AddEventsLogEntry(TStrings& Log, const std::wstring& Entry);

// The status bar's hint text: each CR LF becomes a blank and each "&" is doubled.
std::wstring StatusHintText(const std::wstring& Hint);

// The "Themes" menu's order of the skin manager's names: "Dark", when there, comes first; the
// others keep their order.
void OrderThemeMenuNames(std::vector<std::wstring>& Names);
// The options dialog's theme list: sorted without case, duplicates (without case) dropped,
// "Default" on top and "Dark" above it.
std::vector<std::wstring> OptionsThemeNames(std::vector<std::wstring> Names);
// How a language is named in the "Languages" menu and the options: a language read from a file by
// that file's name without its folder and extension, any other by its name.
std::wstring LanguageMenuCaption(bool FromFile, const std::wstring& FileName, const std::wstring& LanguageName);
