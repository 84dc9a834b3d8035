/*
 * Computes what the text compare paints, without a canvas. A modified row's two lines are compared
 * character by character. The result is written as text with highlight tags, and those tags are
 * measured with the caller's width function into pixel spans. The remaining functions turn record
 * counts and bar heights into summary-bar strokes, the viewport marker and the row under a click,
 * and pick a text colour that reads on a row colour.
 */
#include "compare/engine/DiffTextPaint.h"

#include <algorithm>
#include <cmath>

#include "compare/engine/Diff.h"
#include "compare/engine/DiffCaseFolding.h"

const std::wstring DiffMarkupOpenTag(L"\0BC:CCFFCC\0", 11);
const std::wstring DiffMarkupCloseTag(L"\0BC:------\0", 11);

// A tag is written only where a run of changes starts or ends. Two change kinds in a row share one
// highlight. Example: "abcd" with kinds none, modify, modify, none gives "a", the open tag, "bc",
// the close tag, then "d".
void AppendMarkedChar(std::wstring& S, wchar_t ch, TChangeKind K, TChangeKind P) {
  if (K == P || (K != ckNone && P != ckNone)) {
    S += ch;
  } else if (P == ckNone) {
    S += DiffMarkupOpenTag;
    S += ch;
  } else {
    S += DiffMarkupCloseTag;
    S += ch;
  }
}

namespace {

// The colour of a tag: six hexadecimal digits open a highlight; anything else closes it.
bool TagOpens(const std::wstring& Six) {
  // Anything that is not exactly six hexadecimal digits counts as a closing tag.
  if (Six.size() != 6) return false;
  for (wchar_t c : Six)
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) return false;
  return true;  // six digits never pass FFFFFF
}

}  // namespace

void MarkupToRanges(int X0, TLeftRightRecArray& Spans, std::wstring S, const TTextWidthFunc& Width) {
  // With no tag in S the function returns before clearing, so the caller's spans stay as they
  // were.
  std::size_t p = S.find(L'\0');
  if (p == std::wstring::npos) return;
  Spans.clear();
  bool open = false;
  int x = X0;
  for (;;) {
    // Text before a tag always moves x along, but it becomes a span only while a highlight is
    // open.
    const int w = p > 0 ? Width(S.substr(0, p)) : 0;
    if (open && p > 0) Spans.push_back({x, x + w});
    x += w;
    S.erase(0, p + 1);
    // After the leading U+0000 is erased, a tag is "BC:", six characters and U+0000, ten in all.
    // Anything else ends the parse, and its text counts as the tail.
    if (S.size() >= 10 && S.compare(0, 3, L"BC:") == 0 && S[9] == L'\0') {
      open = TagOpens(S.substr(3, 6));
      S.erase(0, 10);
      p = S.find(L'\0');
      // Example: "a", open tag, "bc", close tag, "d" gives one span from X0+Width("a") to that
      // plus Width("bc"). The "d" after the close is not spanned.
      if (p == std::wstring::npos) break;
    } else {
      break;
    }
  }
  // A highlight still open at the end covers the rest of the text.
  if (open && !S.empty()) Spans.push_back({x, x + Width(S)});
}

namespace {

std::size_t LeadingBlanks(const std::wstring& S) {
  std::size_t n = 0;
  while (n < S.size() && S[n] < 33) ++n;
  return n;
}

std::wstring TrimBlanks(const std::wstring& S) {
  std::size_t b = LeadingBlanks(S), e = S.size();
  while (e > b && S[e - 1] < 33) --e;
  return S.substr(b, e - b);
}

}  // namespace

void MarkUpLine(const std::wstring& LeftLine, const std::wstring& RightLine, const TMarkUpOptions& Options,
                const TTextWidthFunc& Width, TLeftRightRecArray& Spans1, TLeftRightRecArray& Spans2) {
  std::wstring l = LeftLine, r = RightLine;
  int indent1 = 0, indent2 = 0;
  // Each leading blank is measured as one space, and the spans are shifted by that indent because
  // the trimmed line's offsets start after it. Without this option the blanks stay in the text and
  // are measured as they are.
  if (Options.IgnoreWhiteSpace) {
    const std::size_t n1 = LeadingBlanks(l), n2 = LeadingBlanks(r);
    if (n1 > 0) indent1 = Width(std::wstring(n1, L' '));
    if (n2 > 0) indent2 = Width(std::wstring(n2, L' '));
    l = TrimBlanks(l);
    r = TrimBlanks(r);
  }
  if (Options.IgnoreCase) {
    for (wchar_t& c : l) c = DiffCharLower(c);
    for (wchar_t& c : r) c = DiffCharLower(c);
  }
  // A front for this row only: it goes when the row is marked up.
  TDiff diff;
  diff.Execute(l, r, algNP, false);
  std::wstring m1, m2;
  TChangeKind prev = ckNone;
  for (const TCompareRec& rec : diff.CompareList()) {
    // Additions have no left character and deletions no right one. prev follows every record, so a
    // side sees a change that borders one on the other side as part of the same run.
    if (rec.Kind != ckAdd) AppendMarkedChar(m1, rec.chr1, rec.Kind, prev);
    if (rec.Kind != ckDelete) AppendMarkedChar(m2, rec.chr2, rec.Kind, prev);
    prev = rec.Kind;
  }
  MarkupToRanges(Options.TextMargin + indent1 + 3, Spans1, m1, Width);
  MarkupToRanges(Options.TextMargin + indent2 + 3, Spans2, m2, Width);
}

std::uint32_t ContrastTextColor(std::uint32_t Color) {
  // The sum runs from 0 to 765. Example: 0x808080 sums to 384 and gets white text, while 0x818181
  // sums to 387 and gets black.
  const unsigned sum = (Color & 0xFF) + ((Color >> 8) & 0xFF) + ((Color >> 16) & 0xFF);
  return sum <= 384 ? 0xFFFFFFu : 0u;
}

int DiffSummaryPenWidth(int Height, int Count) {
  if (Count <= 0) return 2;
  const float step = static_cast<float>(Height) / static_cast<float>(Count);
  // Example: a height of 300 over 100 records is a step of 3, so the pen is 3. Over 1000 records
  // the step is 0.3, so the pen is held at 2.
  return std::max(static_cast<int>(std::ceil(step)), 2);
}

std::vector<TDiffSummaryStroke> DiffSummaryStrokes(const std::vector<TCompareRec>& Records, int Height) {
  std::vector<TDiffSummaryStroke> strokes;
  if (Records.empty()) return strokes;
  const float step = static_cast<float>(Height) / static_cast<float>(Records.size());
  for (std::size_t i = 0; i < Records.size(); ++i)
    if (Records[i].Kind != ckNone)
      strokes.push_back({static_cast<int>(std::ceil(step * static_cast<float>(i))), Records[i].Kind});
  return strokes;
}

TDiffViewportMarker DiffViewportMarker(int FirstRow, int LastRow, int Count, int BarHeight, int PenWidth) {
  TDiffViewportMarker m;
  if (Count <= 0 || FirstRow < 0 || LastRow < 0) return m;
  const float step = static_cast<float>(BarHeight) / static_cast<float>(Count);
  m.Top = static_cast<int>(std::ceil(static_cast<float>(FirstRow) * step));
  const int h = static_cast<int>(step) > 2 ? static_cast<int>(step) : 2;
  // The marker runs from the first row's y to the last row's y plus one row of at least 2 pixels,
  // less the pen width. Example: bar 100, 50 rows, rows 10 to 20 and pen 2 give Top 20 and Height
  // 20.
  m.Height = static_cast<int>(std::ceil(static_cast<float>(LastRow) * step + static_cast<float>(h - PenWidth))) - m.Top;
  m.Visible = true;
  return m;
}

int DiffSummaryRowAt(int Y, int Count, int BarHeight) {
  if (Count <= 0 || BarHeight <= 0) return -1;
  // Y is scaled to rows and rounded up, then clamped into 0 to Count-1. Example: Y 15 on a
  // 100-pixel bar over 50 rows gives 7.5, which becomes row 8.
  const int row =
      static_cast<int>(std::ceil(static_cast<float>(Y) * (static_cast<float>(Count) / static_cast<float>(BarHeight))));
  return std::clamp(row, 0, Count - 1);
}
