#pragma once
// What the search sheet of a panel holds, apart from its windows: the state of its controls as
// plain values (TSearchSheetState), how that state becomes the find engine's criteria (hex
// phrases, date presets, size units, tri-state attributes), and the saved-search file that the
// sheet's Save and Load buttons write and read. The sheet (frmLVSearch.cpp) only copies its
// controls to and from this state, so all of it is tested without a window.
//
// Saved-search files store dates as "yyyy-mm-dd" and times as "hh:nn:ss", whatever the user's
// locale, so that a file saved under one locale loads under another; a value that does not
// parse loads as its default.
#include <array>
#include <cstdint>
#include <string>

#include "panel/search/FindFileW.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

enum TSearchLiteSetting { slsForceLite, slsForceAdvanced, slsKeepAsItIs };
enum TSearchDepthKind { sdkUnlimited, sdkOnlySelected, sdkCustom };
enum TSearchDateKind { sdkIgnoreDates, sdkLastWeek, sdkLastMonth, sdkLastYear, sdkSpecifyDate };

// A tri-state box: 0 unchecked (must be clear), 1 checked (must be set), 2 grayed (ignored);
// the values of the file and of the check boxes' states.
enum : std::uint8_t { sasUnchecked = 0, sasChecked = 1, sasGrayed = 2 };

// The fifteen attribute boxes, in the order of the sheet.
enum TSearchAttrBox {
  sabArchive,
  sabReadOnly,
  sabDirectory,
  sabNormal,
  sabVirtual,
  sabOffline,
  sabHidden,
  sabSystem,
  sabCompressed,
  sabEncrypted,
  sabTemporary,
  sabNotContentIndexed,
  sabDevice,
  sabSparseFile,
  sabReparsePoint,
  sabCount
};

struct TSearchDateRow {
  bool Checked = false;
  TDateTime DateFrom = 0, TimeFrom = 0, DateTo = 0, TimeTo = 0;
};

struct TSearchSheetState {
  std::wstring Masks = L"*.*";
  std::wstring Folders;
  TSearchDepthKind Depth = sdkUnlimited;
  int CustomDepth = 1;  // 1 to 1000
  std::wstring Phrase;
  bool CaseSensitive = false, WholeWord = false, Negate = false, Hexadecimal = false;
  bool IgnoreReparsePoints = true;
  TSearchDateKind DateKind = sdkIgnoreDates;
  TSearchDateRow Mod, Acc, Creat;
  bool SizeDontCare = true;
  double SizeNum1 = 0, SizeNum2 = 0;
  int SizeUnit1 = 0, SizeUnit2 = 0;  // 0 B, 1 KB, 2 MB, 3 GB; -1 none selected
  std::array<std::uint8_t, sabCount> Attrs{};
};

// Every box grayed except Hidden and System: grayed when the panel shows hidden and system items,
// unchecked (must be clear) otherwise.
void SetDefaultSearchAttributes(TSearchSheetState& S, bool ShowSystemAndHidden);
// The criteria reset of entering search mode: depth, content options (not the hexadecimal and
// reparse-point boxes), dates (every picker at Now), size and attributes.
void ResetSearchSheetCriteria(TSearchSheetState& S, TDateTime Now, bool ShowSystemAndHidden);

// "41 42" -> the two bytes 0x41 0x42: blanks removed, then pairs of hexadecimal digits. False
// for an odd count or another character.
bool HexTextToBytes(const std::wstring& Text, std::string& Bytes);

// The engine's criteria from the sheet. False when the hexadecimal phrase is invalid (nothing
// else is then of use). Today is the local date (a whole day count).
bool SearchSheetToCriteria(const TSearchSheetState& S, TDateTime Today, TSearchCriteria& C);

// The folder list of entering search mode with folders given: entries that are neither an
// existing folder nor an existing file are dropped, the rest joined with ";", quotes removed.
std::wstring JoinSearchBaseDirs(const TStringList& BaseDir);

void SaveSearchCriteria(TCustomIniFile& Ini, const TSearchSheetState& S);
// Reads what the file has into S (only read, never written); Today and Now are the defaults of
// missing dates and times.
void LoadSearchCriteria(TCustomIniFile& Ini, TSearchSheetState& S, TDateTime Today, TDateTime Now);
