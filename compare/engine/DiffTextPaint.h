#pragma once
// What the text compare's painting computes, apart from the canvas: the changed characters of a
// modified row as pixel spans (a character-level difference of its two lines, written as markup
// text and measured with the caller's width function), the text colour that reads on a row
// colour, and the geometry of the summary bar and of its marker for the rows in view.
//
// Nothing here keeps a difference object: the character difference of a row lives only for the
// call that marks it up, so memory does not grow while a user scrolls through a large file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compare/engine/DiffTypes.h"

// One highlighted span of a text cell, in pixels from the cell's left edge.
struct TLeftRightRec {
  int Left = 0;
  int Right = 0;
  bool operator==(const TLeftRightRec& O) const { return Left == O.Left && Right == O.Right; }
};
using TLeftRightRecArray = std::vector<TLeftRightRec>;

// The width in pixels of a text in the font the cell is drawn with.
using TTextWidthFunc = std::function<int(const std::wstring& Text)>;

// The markup tags: U+0000, "BC:", six characters, U+0000. Six characters that read as a
// hexadecimal number up to FFFFFF open a highlight; anything else closes it.
extern const std::wstring DiffMarkupOpenTag;   // "\0BC:CCFFCC\0"
extern const std::wstring DiffMarkupCloseTag;  // "\0BC:------\0"

// Appends ch for a character of kind K that follows one of kind P, with the tag that opens or
// closes a highlight where the run of changes starts or ends (a change at the end stays open).
void AppendMarkedChar(std::wstring& S, wchar_t ch, TChangeKind K, TChangeKind P);

// Turns markup text into the pixel spans of its highlighted runs, starting at X0. Text without a
// tag leaves Spans as they were.
void MarkupToRanges(int X0, TLeftRightRecArray& Spans, std::wstring S, const TTextWidthFunc& Width);

struct TMarkUpOptions {
  bool IgnoreWhiteSpace = false;
  bool IgnoreCase = false;
  int TextMargin = 0;  // the left tree's text margin; spans start 3 pixels after it
};

// The spans of the changed characters of a modified row (left line in Spans1, right in Spans2).
// Leading blanks (code units below 33) of each line are measured as that many blanks and, with
// white space ignored, both lines are trimmed of them at both ends before they are compared.
void MarkUpLine(const std::wstring& LeftLine, const std::wstring& RightLine, const TMarkUpOptions& Options,
                const TTextWidthFunc& Width, TLeftRightRecArray& Spans1, TLeftRightRecArray& Spans2);

// White (0xFFFFFF) on a colour whose red, green and blue bytes add up to at most 384, else black.
std::uint32_t ContrastTextColor(std::uint32_t Color);

// The summary bar: one stroke per changed record at y = Ceil(step * i), step = Height / Count,
// with a pen of max(Ceil(step), 2) pixels.
struct TDiffSummaryStroke {
  int Y = 0;
  TChangeKind Kind = ckNone;
};
int DiffSummaryPenWidth(int Height, int Count);
std::vector<TDiffSummaryStroke> DiffSummaryStrokes(const std::vector<TCompareRec>& Records, int Height);

// The marker for the rows in view: FirstRow and LastRow are the rows at the top and bottom of the
// text (-1 for none); Top and Height in bar coordinates; Visible false when either row is missing.
struct TDiffViewportMarker {
  bool Visible = false;
  int Top = 0;
  int Height = 0;
};
TDiffViewportMarker DiffViewportMarker(int FirstRow, int LastRow, int Count, int BarHeight, int PenWidth);

// The record a click at Y (bar coordinates) on the bar leads to.
int DiffSummaryRowAt(int Y, int Count, int BarHeight);
