#pragma once
// The decisions of the source view that need no window: the character set an XML declaration
// names, the alias names the system's charset service may not know, whether a background is dark
// enough for the highlighter colours to be inverted, the rewriting of a style's colours, the
// width of the line-number margin and caret positions as percentages. Portable, so the rules are
// tested (and fuzzed) without Scintilla.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "viewer/scintilla/SciPropertyLoader.h"

// "No information": what DetectXmlDeclaredCharset and CharsetNameToCodePage give when the text
// names no character set they can use.
constexpr int XmlCharsetUnknown = 1;

// The charset name of the XML declaration that begins Text ("<?xml version=... encoding=..."),
// lower-cased and trimmed; empty when Text does not begin with a declaration or names none.
std::wstring XmlDeclaredCharsetName(std::wstring_view Text);
// The code page of a charset name from the aliases the system's service may not know (Thai,
// Japanese EUC, Korean and simplified Chinese names); XmlCharsetUnknown when none fits.
int CharsetAliasCodePage(std::wstring_view Name);

// The code page of a Unicode charset name ("utf-16", "unicodeFFFE", "utf-8" ...) for a system
// whose charset service lacks those names; 0 when Name is none of them.
int UnicodeCharsetCodePage(std::wstring_view Name);

// Perceived brightness of an RGB colour (red in the low byte), sqrt(0.241 R² + 0.691 G² +
// 0.068 B²) to the nearest whole number, halves to the even neighbour.
int PerceivedBrightness(uint32_t Rgb);
// A background this dark or darker shows highlighter colours inverted.
inline bool BackgroundIsDark(uint32_t Rgb) { return PerceivedBrightness(Rgb) <= 128; }
// Each of red, green and blue replaced by 255 minus itself.
inline uint32_t InvertRgb(uint32_t Rgb) { return (~Rgb) & 0xFFFFFFu; }

// Rewrites the "fore:" and "back:" items of a style definition through Adapt (an empty colour is
// the window-text or the window colour); the other items stay as written. False, and Value as it
// was, when a colour cannot be read.
bool AdaptStyleColors(std::string& Value, const std::function<TColor(TColor)>& Adapt);

// The line-number margin's width in pixels for a document of Lines lines.
int LineNumberMarginWidth(int64_t Lines);

// Position × 100 ÷ Length (0 for an empty document), and back; no overflow for any length.
int64_t PositionToPercent(int64_t Position, int64_t Length);
int64_t PercentToPosition(int64_t Percent, int64_t Length);
