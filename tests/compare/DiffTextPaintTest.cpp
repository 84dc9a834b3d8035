// The text compare's painting computations: the changed characters of a modified row as pixel
// spans, the text colour on a row colour, and the summary bar's strokes and marker.
#include <gtest/gtest.h>

#include "compare/engine/DiffTextPaint.h"

namespace {

// Every character 7 pixels wide, so spans read as character positions.
int Width7(const std::wstring& S) { return static_cast<int>(S.size()) * 7; }

TLeftRightRecArray Chars(std::initializer_list<std::pair<int, int>> Ranges, int X0) {
  TLeftRightRecArray r;
  for (auto [from, to] : Ranges) r.push_back({X0 + from * 7, X0 + to * 7});
  return r;
}

}  // namespace

TEST(DiffTextPaint, SpansOfChangedCharacters) {
  struct Case {
    const wchar_t* Left;
    const wchar_t* Right;
    bool IgnoreWhiteSpace, IgnoreCase;
    TLeftRightRecArray Spans1, Spans2;
  };
  const int x0 = 4 + 3;  // the text margin, then 3 pixels
  const Case cases[] = {
      // Only the last character differs: only its span, on both sides.
      {L"abc", L"abd", false, false, Chars({{2, 3}}, x0), Chars({{2, 3}}, x0)},
      // A difference in the first character starts at the margin + 3.
      {L"xbc", L"ybc", false, false, Chars({{0, 1}}, x0), Chars({{0, 1}}, x0)},
      // Two separate runs; a run that ends the line stays open to its end.
      {L"a1b2", L"a3b4", false, false, Chars({{1, 2}, {3, 4}}, x0), Chars({{1, 2}, {3, 4}}, x0)},
      // Characters only on one side.
      {L"abc", L"abXYc", false, false, {}, Chars({{2, 4}}, x0)},
      // White space ignored: the indent shifts the spans, trailing blanks are no change.
      {L"    abc  ", L"abd", true, false, Chars({{2, 3}}, x0 + 4 * 7), Chars({{2, 3}}, x0)},
      // Without it the blanks are characters like any other.
      {L"  abc", L"abc", false, false, Chars({{0, 2}}, x0), {}},
      // Letter case ignored or not.
      {L"ABC", L"abd", true, true, Chars({{2, 3}}, x0), Chars({{2, 3}}, x0)},
      {L"ABC", L"abc", false, false, Chars({{0, 3}}, x0), Chars({{0, 3}}, x0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.Left << "\" / \"" << c.Right << "\"");
    TMarkUpOptions o;
    o.IgnoreWhiteSpace = c.IgnoreWhiteSpace;
    o.IgnoreCase = c.IgnoreCase;
    o.TextMargin = 4;
    TLeftRightRecArray s1, s2;
    MarkUpLine(c.Left, c.Right, o, Width7, s1, s2);
    EXPECT_EQ(s1, c.Spans1);
    EXPECT_EQ(s2, c.Spans2);
  }
}

TEST(DiffTextPaint, MarkupTextAndItsRanges) {
  // The tags as the markup writes them, and text without tags leaves the spans alone.
  std::wstring s;
  AppendMarkedChar(s, L'a', ckNone, ckNone);
  AppendMarkedChar(s, L'b', ckModify, ckNone);
  AppendMarkedChar(s, L'c', ckDelete, ckModify);
  AppendMarkedChar(s, L'd', ckNone, ckDelete);
  EXPECT_EQ(s, std::wstring(L"a\0BC:CCFFCC\0bc\0BC:------\0d", 26));
  TLeftRightRecArray spans;
  MarkupToRanges(10, spans, s, Width7);
  EXPECT_EQ(spans, (TLeftRightRecArray{{17, 31}}));
  TLeftRightRecArray kept{{1, 2}};
  MarkupToRanges(10, kept, L"plain", Width7);
  EXPECT_EQ(kept, (TLeftRightRecArray{{1, 2}}));
  // A tag that is not a colour closes.
  spans.clear();
  MarkupToRanges(0, spans, std::wstring(L"\0BC:zzzzzz\0ab", 13), Width7);
  EXPECT_TRUE(spans.empty());
}

TEST(DiffTextPaint, ContrastAndSummaryGeometry) {
  // ColorMissing at its default (255, 187, 187): the sum is 629, so black text.
  EXPECT_EQ(ContrastTextColor(12303359u), 0u);
  EXPECT_EQ(ContrastTextColor(0x808080u), 0xFFFFFFu);  // 384: white
  EXPECT_EQ(ContrastTextColor(0x808081u), 0u);
  // Strokes: at least 2 pixels; fewer records than pixels draw thicker ones.
  EXPECT_EQ(DiffSummaryPenWidth(1000, 5000), 2);
  EXPECT_EQ(DiffSummaryPenWidth(1000, 1000), 2);
  EXPECT_EQ(DiffSummaryPenWidth(1000, 300), 4);
  std::vector<TCompareRec> recs(4);
  recs[1].Kind = ckAdd;
  recs[3].Kind = ckModify;
  const auto strokes = DiffSummaryStrokes(recs, 10);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0].Y, 3);  // ceil(2.5)
  EXPECT_EQ(strokes[1].Y, 8);  // ceil(7.5)
  EXPECT_EQ(strokes[1].Kind, ckModify);
  // The marker of rows 10..19 of 100 on a 200-pixel bar.
  const TDiffViewportMarker m = DiffViewportMarker(10, 19, 100, 200, 2);
  EXPECT_TRUE(m.Visible);
  EXPECT_EQ(m.Top, 20);
  EXPECT_EQ(m.Height, 38 + 2 - 2 - 20);
  EXPECT_FALSE(DiffViewportMarker(-1, 19, 100, 200, 2).Visible);
  EXPECT_EQ(DiffSummaryRowAt(100, 100, 200), 50);
  EXPECT_EQ(DiffSummaryRowAt(500, 100, 200), 99);
}
