// The text tools' and search bar's decisions: the hexadecimal dump, go-to values, the status
// texts, byte-order marks, hexadecimal search expressions, the find box's line and colours.
#include <gtest/gtest.h>

#include <string>

#include "viewer/frame/ViewerTextRules.h"

TEST(ViewerTextRules, HexDumpLinesOffsetsAndPadding) {
  // Five bytes at 0: one line, two offset digits, 11 missing bytes padded with 33 blanks.
  EXPECT_EQ(HexViewDump("Hello", 0, false), L"00: | 48 65 6C 6C 6F " + std::wstring(33, L' ') + L"| Hello\r\n");
  // 300 bytes at 0x1F0 end at 0x31C: "FF" does not reach it, four digits do.
  std::string Bytes(300, 'A');
  Bytes[0] = '\x01';  // not printable: a dot
  const std::wstring D = HexViewDump(Bytes, 0x1F0, false);
  EXPECT_EQ(D.substr(0, 8), L"01F0: | ");
  EXPECT_NE(D.find(L"| .AAAAAAAAAAAAAAA\r\n"), std::wstring::npos);
  size_t Lines = 0;
  for (size_t P = D.find(L"\r\n"); P != std::wstring::npos; P = D.find(L"\r\n", P + 1)) ++Lines;
  EXPECT_EQ(Lines, 19u);  // 18 whole lines and 12 bytes
  EXPECT_NE(D.find(L"\r\n0310: | "), std::wstring::npos);
  // UTF-16 units: four digits each, 8 a line, five blanks per missing unit.
  EXPECT_EQ(HexViewDump(std::string("A\0B\0\x01\0", 6), 0, true),
            L"00: | 0041 0042 0001 " + std::wstring(25, L' ') + L"| AB.\r\n");
  EXPECT_EQ(HexViewDump(std::string("\0A", 2), 0, true, true), L"00: | 0041 " + std::wstring(35, L' ') + L"| A\r\n");
  EXPECT_EQ(HexViewDump(std::string(), 0, false), L"");
}

TEST(ViewerTextRules, GotoValuesParseAndStayInRange) {
  struct TCase {
    TGotoMode Mode;
    const wchar_t* Text;
    bool Ok;
    std::int64_t Value;
  } Cases[] = {
      {gmLine, L"12", true, 12},       {gmLine, L" 42 ", true, 42},
      {gmLine, L"12a", false, 0},      {gmLine, L"", false, 0},
      {gmPercent, L"1.5", false, 0},   {gmHexOffset, L"1A", true, 26},
      {gmHexOffset, L"ff", true, 255}, {gmHexOffset, L"1G", false, 0},
      {gmOffset, L"1A", false, 0},     {gmOffset, L"99999999999999999999", false, 0},
      {gmOffset, L"-3", true, -3},
  };
  for (const TCase& C : Cases) {
    std::int64_t V = 0;
    EXPECT_EQ(ParseGotoValue(C.Mode, C.Text, V), C.Ok) << C.Text;
    if (C.Ok) {
      EXPECT_EQ(V, C.Value) << C.Text;
    }
  }
  EXPECT_TRUE(GotoValueInRange(gmLine, 1, 10));
  EXPECT_TRUE(GotoValueInRange(gmOffset, 10, 10));
  EXPECT_FALSE(GotoValueInRange(gmOffset, 11, 10));
  EXPECT_FALSE(GotoValueInRange(gmOffset, 0, 10));
  EXPECT_FALSE(GotoValueInRange(gmLine, -3, 10));
  EXPECT_TRUE(GotoValueInRange(gmPercent, 100, 10));
  EXPECT_FALSE(GotoValueInRange(gmPercent, 101, 10));
  // "1A" in Unicode mode: the 26th character starts at byte 50.
  EXPECT_EQ(GotoTextViewOffset(26, true), 50);
  EXPECT_EQ(GotoTextViewOffset(26, false), 25);
}

TEST(ViewerTextRules, StatusTexts) {
  const TViewerStatusTexts T = ViewerStatusTexts(0, 3, 27, 4, 1536);
  EXPECT_EQ(T.Row, L"Row: --");
  EXPECT_EQ(T.Column, L"Column: 3");
  EXPECT_EQ(T.Offset, L"Offset: 26 (0x0000001A)");
  EXPECT_EQ(T.SelLength, L"Selection length: 4");
  EXPECT_EQ(T.FileSize.substr(0, 17), L"File size: 1536 (");
}

TEST(ViewerTextRules, ByteOrderMarkIsWrittenOnce) {
  EXPECT_EQ(WithByteOrderMark("ab", "\xFF\xFE"),
            "\xFF\xFE"
            "ab");
  EXPECT_EQ(WithByteOrderMark("\xFF\xFE"
                              "ab",
                              "\xFF\xFE"),
            "\xFF\xFE"
            "ab");
  EXPECT_EQ(WithByteOrderMark("", "\xEF\xBB\xBF"), "\xEF\xBB\xBF");
}

TEST(ViewerTextRules, HexadecimalSearchExpressions) {
  struct TCase {
    const wchar_t* Text;
    bool Ok;
    std::string Bytes;
  } Cases[] = {
      {L"abc", true, std::string("\x0A\xBC", 2)},
      {L"0a0B", true, std::string("\x0A\x0B", 2)},
      {L"1", true, std::string("\x01", 1)},
      {L" ff ", true, std::string("\xFF", 1)},
      {L"xyz", false, ""},
      {L"12 34", false, ""},
      {L"", false, ""},
      {L"   ", false, ""},
  };
  for (const TCase& C : Cases) {
    std::string B;
    EXPECT_EQ(ConvertHexExpression(C.Text, B), C.Ok) << C.Text;
    if (C.Ok) {
      EXPECT_EQ(B, C.Bytes) << C.Text;
    }
    EXPECT_EQ(IsValidHexExpression(C.Text), C.Ok) << C.Text;
  }
}

TEST(ViewerTextRules, FindBoxLineColoursAndLimits) {
  EXPECT_EQ(SearchSelectionLine(L"\r\n\nfirst line\r\nsecond"), L"first line");
  EXPECT_EQ(SearchSelectionLine(L"word"), L"word");
  EXPECT_EQ(SearchSelectionLine(L"\r\n"), L"");
  EXPECT_EQ(FindFailTextColor(0x00FF9999), clBlack);  // light: 0x99 + 0x99 + 0xFF > 384
  EXPECT_EQ(FindFailTextColor(0x00400000), clWhite);
  EXPECT_EQ(FindFailTextColor(0x00808080), clWhite);  // 384 exactly
  EXPECT_TRUE(HighlightAllAllowed(524287999));
  EXPECT_FALSE(HighlightAllAllowed(524288000));
  EXPECT_FALSE(HighlightAllAllowed(600LL * 1000 * 1000));
}
