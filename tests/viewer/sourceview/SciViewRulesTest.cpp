// The source view's and the minimap's rules without windows: XML charset declarations and the
// charset aliases, dark backgrounds and the rewriting of style colours, the line-number margin,
// percent positions, and where the minimap's rectangle goes and which line a point stands for.
#include <gtest/gtest.h>

#include <string>

#include "viewer/minimap/MinimapGeometry.h"
#include "viewer/sourceview/SciViewRules.h"

TEST(XmlDeclaration, CharsetNameOfTheDeclaration) {
  struct Row {
    const wchar_t* Text;
    const wchar_t* Name;
  };
  const Row rows[] = {
      {L"<?xml version=\"1.0\" encoding=\"windows-1251\"?><a/>", L"windows-1251"},
      {L"  \r\n<?XML VERSION='1.0' ENCODING='UTF-16'?>", L"utf-16"},
      {L"<?xml version=\"1.0\" encoding = \"x\"?>", L""},  // "encoding=" must be written so
      {L"<?xml version=\"1.0\" encoding=\" iso-8859-5 \"?>", L"iso-8859-5"},
      {L"<?xml version=\"1.0\"?><doc/>", L""},           // no encoding attribute
      {L"<doc encoding=\"utf-8\"/>", L""},               // no declaration
      {L"<?xml version=\"1.0\" encoding=\"utf-8", L""},  // the quote never closes
      {L"<?xml version=\"1.0\" encoding=\"\"?>", L""},   // empty name
      {L"<?xml version=\"1.0\" encoding=", L""},         // nothing after it
      {L"", L""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.Text)));
    EXPECT_EQ(XmlDeclaredCharsetName(r.Text), r.Name);
  }
  // Zero bytes of a short file's buffer are trimmed like blanks.
  std::wstring padded = L"<?xml version=\"1.0\" encoding=\"gbk\"?>";
  padded.resize(256, L'\0');
  EXPECT_EQ(XmlDeclaredCharsetName(padded), L"gbk");
}

TEST(XmlDeclaration, AliasesTheServiceMayNotKnow) {
  EXPECT_EQ(CharsetAliasCodePage(L"thai8"), 874);
  EXPECT_EQ(CharsetAliasCodePage(L"TIS-620"), 874);
  EXPECT_EQ(CharsetAliasCodePage(L"x-mac-thai"), 10021);
  EXPECT_EQ(CharsetAliasCodePage(L"eucjp"), 51932);
  EXPECT_EQ(CharsetAliasCodePage(L"korean.johab"), 1361);
  EXPECT_EQ(CharsetAliasCodePage(L"euc-kr"), 949);
  EXPECT_EQ(CharsetAliasCodePage(L"gb2312"), 936);
  // Whole names only: a part of one, or a run across the bars, is no alias.
  EXPECT_EQ(CharsetAliasCodePage(L"thai"), XmlCharsetUnknown);
  EXPECT_EQ(UnicodeCharsetCodePage(L"UTF-16"), 1200);
  EXPECT_EQ(UnicodeCharsetCodePage(L"unicodeFFFE"), 1201);
  EXPECT_EQ(UnicodeCharsetCodePage(L"utf-7"), 0);
  EXPECT_EQ(CharsetAliasCodePage(L""), XmlCharsetUnknown);
}

TEST(DarkBackground, BrightnessAndInversion) {
  EXPECT_EQ(PerceivedBrightness(0x808080), 128);
  EXPECT_TRUE(BackgroundIsDark(0x808080));
  EXPECT_FALSE(BackgroundIsDark(0x818181));
  EXPECT_TRUE(BackgroundIsDark(0x000000));
  EXPECT_FALSE(BackgroundIsDark(0xFFFFFF));
  // Green weighs most: pure green is light, pure blue dark.
  EXPECT_FALSE(BackgroundIsDark(0x00FF00));
  EXPECT_TRUE(BackgroundIsDark(0xFF0000));
  EXPECT_EQ(InvertRgb(0x0000FF), 0xFFFF00u);
}

TEST(DarkBackground, StyleColoursRewritten) {
  auto invert = [](TColor C) {
    // System colours as a light theme has them.
    if (C == SciClWindowText) C = 0x000000;
    if (C == SciClWindow) C = 0xFFFFFF;
    return static_cast<TColor>(InvertRgb(static_cast<uint32_t>(C)));
  };
  struct Row {
    const char* In;
    const char* Out;
    bool Ok;
  };
  const Row rows[] = {
      {"fore:#FF0000,bold", "fore:clAqua,bold", true},  // a named colour by its name
      {"fore:#102030", "fore:#EFDFCF", true},
      {"FORE:#FF0000,italics,back:#FFFFFF", "fore:clAqua,italics,back:clBlack", true},
      {"fore:,back:", "fore:clWhite,back:clBlack", true},  // empty: window text, window
      {"font:Consolas,size:10", "font:Consolas,size:10", true},
      {"fore:#GGGGGG,bold", "fore:#GGGGGG,bold", false},  // unreadable: the entry as written
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.In);
    std::string v = r.In;
    EXPECT_EQ(AdaptStyleColors(v, invert), r.Ok);
    EXPECT_EQ(v, r.Out);
  }
}

TEST(SourceViewRules, LineNumberMarginAndPercent) {
  const std::pair<int64_t, int> margins[] = {{0, 16},   {9, 16},   {10, 24},   {99, 24},
                                             {100, 32}, {999, 32}, {1000, 40}, {5000000, 40}};
  for (auto [lines, width] : margins) EXPECT_EQ(LineNumberMarginWidth(lines), width) << lines;
  EXPECT_EQ(PositionToPercent(0, 0), 0);
  EXPECT_EQ(PositionToPercent(50, 200), 25);
  EXPECT_EQ(PercentToPosition(25, 200), 50);
  // No overflow near the largest lengths.
  const int64_t huge = INT64_MAX / 2;
  EXPECT_EQ(PositionToPercent(huge, huge), 100);
  EXPECT_EQ(PercentToPosition(100, huge), huge);
}

TEST(MinimapGeometry, RectangleAndScrolling) {
  struct Row {
    const char* What;
    TMinimapMetrics M;
    int64_t First, Y, H;
  };
  // Minimap: 4 px a line, 200 px high (50 lines in view).
  const Row rows[] = {
      {"short document, no scroll", {0, 19, 4, 200, 30, 0}, 0, 0, 80},
      {"main view further down", {5, 24, 4, 200, 30, 0}, 0, 20, 80},
      {"end of a long document: last page, bottom edge", {980, 999, 4, 200, 1000, 0}, 950, 120, 80},
      {"taller than the minimap: cut", {0, 99, 4, 200, 1000, 0}, 0, 0, 200},
      {"main view above the minimap's lines", {10, 29, 4, 200, 1000, 40}, 10, 0, 80},
      {"main view below: scrolled just enough", {100, 119, 4, 200, 1000, 0}, 70, 120, 80},
      {"nothing shown: one line", {7, 3, 0, 200, 30, 0}, 0, 7, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.What);
    int scrolls = 0;
    const TMinimapPlacement P = PlaceVisibleRect(r.M, [&](int64_t NewFirst) {
      ++scrolls;
      return NewFirst;
    });
    EXPECT_EQ(P.First, r.First);
    EXPECT_EQ(P.Y, r.Y);
    EXPECT_EQ(P.H, r.H);
    EXPECT_EQ(scrolls, P.First != r.M.First ? 1 : 0);
  }
  // A control that stops short of the line asked for: the rectangle follows what it shows.
  const TMinimapPlacement P = PlaceVisibleRect({100, 119, 4, 200, 1000, 0}, [](int64_t) { return int64_t{60}; });
  EXPECT_EQ(P.First, 60);
  EXPECT_EQ(P.Y, 120);  // (100 - 60) * 4 = 160 would leave the bottom: kept at the edge
}

TEST(MinimapGeometry, MainLineRoundsHalvesToEven) {
  EXPECT_EQ(MainLineForMinimapLine(100, 7, 100), 7);  // one document, the same line
  EXPECT_EQ(MainLineForMinimapLine(5, 1, 2), 2);      // 2.5 -> 2
  EXPECT_EQ(MainLineForMinimapLine(7, 1, 2), 4);      // 3.5 -> 4
  EXPECT_EQ(MainLineForMinimapLine(10, 1, 3), 3);     // 3.33 -> 3
  EXPECT_EQ(MainLineForMinimapLine(10, 2, 3), 7);     // 6.67 -> 7
  EXPECT_EQ(MainLineForMinimapLine(10, 2, 0), 0);
}
