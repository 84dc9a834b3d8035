// The stream search: every match of a table of searches is found forward and backward, in each
// byte form the view shows, with case and whole words, whatever the block size (so matches that
// straddle two blocks are met from both sides).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/textview/ATStreamSearch.h"

namespace {

// Writes each wchar_t as two bytes in the chosen order, with no byte order mark. For example, ß
// (0xDF) becomes DF 00 in little endian and 00 DF in big endian, which relies on the 16-bit
// wchar_t of Windows.
std::string Utf16(const std::wstring& S, bool BigEndian) {
  std::string R;
  for (wchar_t C : S) {
    const unsigned U = static_cast<unsigned>(C);
    if (BigEndian)
      R += static_cast<char>(U >> 8), R += static_cast<char>(U & 0xFF);
    else
      R += static_cast<char>(U & 0xFF), R += static_cast<char>(U >> 8);
  }
  return R;
}

// One search and its expected result. CodePage is used with scCodePage and is 0 in the table for
// the other charsets.
struct TCase {
  const char* Name;
  std::string Data;
  std::wstring Phrase;
  TATSearchCharset Charset;
  unsigned CodePage;
  bool CaseSens;
  bool Whole;
  std::vector<std::int64_t> Expected;  // starts, ascending
};

std::vector<TCase> Cases() {
  // Built with UTF8Encode, so Ö, ö and ü take two bytes each and the expected offsets are computed
  // rather than counted by hand.
  const std::string Koeln = UTF8Encode(L"KÖLN köln Köln kÖln");
  const std::string Ueber = UTF8Encode(L"über ber aber ber.");
  // Examples from the table: for cat with whole words, concat at 7 and cat_ at 11 are rejected,
  // leaving 0 and 16. In the LE case, 2 bytes of BOM plus unit 8 gives byte 18, and STRASSE is not
  // matched by straße. For Zoë, Zoës is rejected, leaving bytes 2 and 20. In the odd-length case,
  // the bytes a and b at offsets 5 and 6 are not an aligned pair of units.
  return {
      {"ansi case-sensitive", "xxabcxxABCabc", L"abc", scCodePage, 1252, true, false, {2, 10}},
      {"ansi folded", "xxabcxxABCabc", L"abc", scCodePage, 1252, false, false, {2, 7, 10}},
      {"ansi whole words", "cat concat cat_ cat.", L"cat", scCodePage, 1252, true, true, {0, 16}},
      {"overlapping matches", "aaaa", L"aa", scCodePage, 1252, true, false, {0, 1, 2}},
      {"match across blocks", "xxxhelloxxhello", L"hello", scCodePage, 1252, true, false, {3, 10}},
      {"ansi letters beyond ASCII folded", "\xC4rger \xE4rger", L"\xE4RGER", scCodePage, 1252, false, false, {0, 6}},
      {"cyrillic code page folded",
       StringToCodePage(L"ПРИВЕТ мир привет", 1251),
       L"привет",
       scCodePage,
       1251,
       false,
       false,
       {0, 11}},
      {"utf-8 folded beyond ASCII",
       Koeln,
       L"köln",
       scUtf8,
       0,
       false,
       false,
       {0, static_cast<std::int64_t>(UTF8Encode(L"KÖLN ").size()),
        static_cast<std::int64_t>(UTF8Encode(L"KÖLN köln ").size()),
        static_cast<std::int64_t>(UTF8Encode(L"KÖLN köln Köln ").size())}},
      {"utf-8 case-sensitive",
       Koeln,
       L"Köln",
       scUtf8,
       0,
       true,
       false,
       {static_cast<std::int64_t>(UTF8Encode(L"KÖLN köln ").size())}},
      {"utf-8 whole word next to a letter beyond ASCII",
       Ueber,
       L"ber",
       scUtf8,
       0,
       true,
       true,
       {static_cast<std::int64_t>(UTF8Encode(L"über ").size()),
        static_cast<std::int64_t>(UTF8Encode(L"über ber aber ").size())}},
      {"utf-16 LE folded",
       "\xFF\xFE" + Utf16(L"STRASSE straße STRAßE", false),
       L"straße",
       scUtf16LE,
       0,
       false,
       false,
       {2 + 8 * 2, 2 + 15 * 2}},
      {"utf-16 BE whole words",
       "\xFE\xFF" + Utf16(L"Zoë Zoës Zoë", true),
       L"zoë",
       scUtf16BE,
       0,
       false,
       true,
       {2, 2 + 9 * 2}},
      {"utf-16 odd length and unaligned bytes", Utf16(L"ab\x6162", false) + "b", L"ab", scUtf16LE, 0, true, false, {0}},
      {"NUL bytes between", std::string("a\0b\0needle\0", 11), L"needle", scCodePage, 1252, true, false, {4}},
  };
}

// All starts, found by repeated steps forward from 0 and backward from the end.
void AllMatches(TATStreamSearch& S, TATByteSource& Src, std::vector<std::int64_t>& Fwd,
                std::vector<std::int64_t>& Back) {
  // Forward, the next search starts one byte past each start, so overlapping matches are found.
  // Backward, From = Start finds a match that starts before it, so aaaa with aa gives 2, then 1,
  // then 0. The limit of 100 stops a search that never moves on.
  std::int64_t Start = 0, Len = 0, From = 0;
  while (S.Find(Src, From, false, Start, Len)) {
    Fwd.push_back(Start);
    From = Start + 1;
    if (Fwd.size() > 100) break;
  }
  From = Src.Size();
  while (S.Find(Src, From, true, Start, Len)) {
    // Inserting at the front keeps Back ascending, so it compares with the same list as Fwd.
    Back.insert(Back.begin(), Start);
    From = Start;
    if (Back.size() > 100) break;
  }
}

}  // namespace

TEST(StreamSearchTest, FindsEveryMatchOfTheTableForwardAndBackwardWithAnyBlockSize) {
  for (const TCase& C : Cases()) {
    // A block of 2 is shorter than most phrases, so hello at 3 spans several blocks, and each
    // match is met from both directions.
    for (std::size_t Block : {2u, 4u, 6u, 64u, 1u << 20}) {
      SCOPED_TRACE(std::string(C.Name) + ", block " + std::to_string(Block));
      TATMemorySource Src(C.Data);
      TATStreamSearch S;
      S.BlockSize = Block;
      // SetText returns false for a phrase that cannot be searched, and the loop does not go on
      // with it.
      ASSERT_TRUE(S.SetText(C.Phrase, C.Charset, C.CodePage, C.CaseSens, C.Whole));
      std::vector<std::int64_t> Fwd, Back;
      AllMatches(S, Src, Fwd, Back);
      EXPECT_EQ(Fwd, C.Expected);
      EXPECT_EQ(Back, C.Expected);
    }
  }
}

TEST(StreamSearchTest, RawBytesMatchExactlyAtAnyOffset) {
  // The bytes are 00 FF 00 FF FF 00. FF 00 occurs at 1 and 4 but not at 3 (FF FF). With blocks of
  // 2, the match at 1 spans the first two blocks.
  const std::string Data("\x00\xFF\x00\xff\xFF\x00", 6);
  TATMemorySource Src(Data);
  TATStreamSearch S;
  S.BlockSize = 2;
  ASSERT_TRUE(S.SetBytes(std::string("\xFF\x00", 2)));
  std::vector<std::int64_t> Fwd, Back;
  AllMatches(S, Src, Fwd, Back);
  EXPECT_EQ(Fwd, (std::vector<std::int64_t>{1, 4}));
  EXPECT_EQ(Back, Fwd);
}

TEST(StreamSearchTest, PhrasesThatCannotBeSearchedAreRefused) {
  TATStreamSearch S;
  // An empty phrase is refused for any charset.
  EXPECT_FALSE(S.SetText(L"", scUtf8, 0, true, false));
  EXPECT_FALSE(S.SetText(L"日本", scCodePage, 1252, true, false));  // the code page has no such letters
  EXPECT_FALSE(S.SetBytes(std::string()));
}

TEST(StreamSearchTest, FindAllMarksMatchesOfAPartOnlyAtEvenOffsetsInUtf16) {
  const std::string Data = Utf16(L"xaxa", false);
  TATStreamSearch S;
  ASSERT_TRUE(S.SetText(L"a", scUtf16LE, 0, true, false));
  std::vector<std::int64_t> Found;
  // The part starts one byte into the file: its units are still counted from even offsets.
  S.FindAll(reinterpret_cast<const std::uint8_t*>(Data.data()) + 1, Data.size() - 1, 1,
            [&](std::int64_t A, std::int64_t) { Found.push_back(A); });
  EXPECT_EQ(Found, (std::vector<std::int64_t>{2, 6}));
}

TEST(StreamSearchTest, ACancelledSearchStopsAndSaysSo) {
  TATMemorySource Src(std::string(1 << 16, 'x'));
  TATStreamSearch S;
  // Cancel is already set, so Find returns false, and Cancelled tells that apart from a search
  // that found no match.
  std::atomic<bool> Cancel{true};
  S.Cancel = &Cancel;
  ASSERT_TRUE(S.SetText(L"y", scCodePage, 1252, true, false));
  std::int64_t A = 0, L = 0;
  EXPECT_FALSE(S.Find(Src, 0, false, A, L));
  EXPECT_TRUE(S.Cancelled());
}
