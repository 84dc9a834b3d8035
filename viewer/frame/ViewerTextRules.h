#pragma once
// The decisions of the viewer's text tools and search bar as functions of plain facts: the
// hexadecimal dump that "Copy hexa view" puts on the clipboard, the go-to value and where it
// leads, the status bar's texts, the byte-order mark of a saved selection, the hexadecimal search
// expression, the line a selection gives the find box, and the find box's colours.
#include <cstdint>
#include <string>

#include "platform/ui/Graphics.h"

// "Copy hexa view": the lines of a dump of Data, read from Offset. Bytes: 16 a line, two digits
// and a blank each; Wide (UTF-16 units, Data holding them in the order shown, BigEndian telling
// which): 8 a line, four digits and a blank each. The offset column is as wide as the selection's
// end needs in whole bytes ("FF", "FFFF", ...). CodePage turns bytes into their characters.
std::wstring HexViewDump(const std::string& Data, std::int64_t Offset, bool Wide, bool BigEndian = false,
                         unsigned CodePage = 1252);

// The go-to dialog's modes ("Line", "Percent", "Offset", "Hexadecimal Offset").
enum TGotoMode { gmLine = 0, gmPercent = 1, gmOffset = 2, gmHexOffset = 3 };
// The value typed: a decimal 64-bit integer, or hexadecimal digits in gmHexOffset. False when the
// text is not a number (blanks around it are allowed).
bool ParseGotoValue(TGotoMode Mode, const std::wstring& Text, std::int64_t& Value);
// Whether the value leads somewhere in a document of Size units (lines for gmLine, else bytes or
// characters): lines and offsets from 1 to Size, percent from 0 to 100.
bool GotoValueInRange(TGotoMode Mode, std::int64_t Value, std::int64_t Size);
// The text view's byte offset of an offset value (1-based; two bytes a character in Unicode).
std::int64_t GotoTextViewOffset(std::int64_t Value, bool Unicode);

// The status bar's line: row, column, offset, selection length and file size, as shown.
struct TViewerStatusTexts {
  std::wstring Row, Column, Offset, SelLength, FileSize;
};
// P is the 1-based position, Row and Column 1-based (not above 0: "--").
TViewerStatusTexts ViewerStatusTexts(std::int64_t Row, std::int64_t Column, std::int64_t P, std::int64_t SelLength,
                                     std::int64_t FileSize);

// The bytes "Save selection to file" writes: Mark first unless Data already begins with it.
std::string WithByteOrderMark(const std::string& Data, const std::string& Mark);

// A hexadecimal search text as bytes ("0" put in front of an odd number of digits). False when it
// holds anything but hexadecimal digits, or nothing once trimmed.
bool ConvertHexExpression(const std::wstring& Text, std::string& Bytes);
inline bool IsValidHexExpression(const std::wstring& Text) {
  std::string B;
  return ConvertHexExpression(Text, B);
}
// The first non-empty line of a selection: leading CR and LF removed, cut before the first CR or LF.
std::wstring SearchSelectionLine(const std::wstring& Selection);
// Highlighting every match is refused for files of 500 MB and more.
constexpr std::int64_t HighlightAllMaxFileSize = 524288000;
inline bool HighlightAllAllowed(std::int64_t FileSize) { return FileSize < HighlightAllMaxFileSize; }
// The find box's text on the failure colour: white on a dark colour, else black.
TColor FindFailTextColor(TColor FailColor);
