/*
 * Tests the SysUtils helpers with table-driven cases. It covers trimming, case and comparison,
 * path splitting, integer, UTF-8 and code-page conversion, rounding and MulDiv, FormatFloat and
 * Format, float text, date encoding, range limits and formatting, and the exception classes. Most
 * number checks run under both TFormatSettings::Invariant and German(). On Windows the MulDiv API
 * and the user locale serve as references.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "platform/rtl/SysUtils.h"

#ifdef _WIN32
#include <windows.h>  // the MulDiv API, compared with ours
#endif

namespace {

// Only the two number separators differ from the invariant settings, so each German result differs
// from the invariant one only in those characters.
TFormatSettings German() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DecimalSeparator = L',';
  fs.ThousandSeparator = L'.';
  return fs;
}

TEST(Strings, TrimCaseAndCompare) {
  EXPECT_EQ(Trim(L" \t a b \r\n"), L"a b");
  EXPECT_EQ(TrimLeft(L"  x "), L"x ");
  EXPECT_EQ(TrimRight(L"  x "), L"  x");
  EXPECT_EQ(UpperCase(L"abc\u00e9"), L"ABC\u00e9");  // ASCII only
  EXPECT_EQ(AnsiUpperCase(L"abc\u00e9\u0444"), L"ABC\u00c9\u0424");
  EXPECT_EQ(AnsiLowerCase(L"ABC\u00c9\u0424"), L"abc\u00e9\u0444");
  EXPECT_TRUE(SameText(L"ApplyfilterFNLV1", L"ApplyFilterFNLV1"));
  EXPECT_FALSE(SameText(L"abc", L"abcd"));
  EXPECT_TRUE(AnsiSameText(L"\u00e9t\u00e9", L"\u00c9T\u00c9"));
  // CompareText ignores case, so "apple" sorts first. CompareStr compares code units, where
  // lower-case 'a' comes after upper-case 'B'.
  EXPECT_LT(CompareText(L"apple", L"Banana"), 0);
  EXPECT_GT(CompareStr(L"apple", L"Banana"), 0);
  // Positions are 1-based, and 0 means not found.
  EXPECT_EQ(Pos(L"lo", L"hello"), 4u);
  EXPECT_EQ(Pos(L"x", L"hello"), 0u);
  EXPECT_EQ(PosText(L"LL", L"hello"), 3u);
  EXPECT_EQ(Copy(L"hello", 2, 3), L"ell");
  // A start of 0 behaves like 1, and a start past the end gives an empty string.
  EXPECT_EQ(Copy(L"hello", 0, 2), L"he");
  EXPECT_EQ(Copy(L"hello", 4), L"lo");
  EXPECT_EQ(Copy(L"hello", 9, 1), L"");
  EXPECT_EQ(StringReplace(L"a-b-c", L"-", L"+", rfReplaceAll), L"a+b+c");
  // Without rfReplaceAll only the first match is replaced.
  EXPECT_EQ(StringReplace(L"a-b-c", L"-", L"+", 0), L"a+b-c");
  EXPECT_EQ(StringReplace(L"xAbxab", L"AB", L".", rfReplaceAll | rfIgnoreCase), L"x.x.");
  EXPECT_EQ(SplitString(L"a;b;;c", L";"), (std::vector<std::wstring>{L"a", L"b", L"", L"c"}));
  EXPECT_EQ(QuotedStr(L"it's"), L"'it''s'");
  EXPECT_EQ(AnsiDequotedStr(L"\"a\"\"b\"", L'"'), L"a\"b");
  // A string with no closing quote comes back as it stands.
  EXPECT_EQ(AnsiDequotedStr(L"\"open", L'"'), L"\"open");
  EXPECT_TRUE(StartsText(L"HTTP://", L"http://x"));
  EXPECT_TRUE(EndsText(L".TXT", L"a.txt"));
}

TEST(Strings, PathHelpers) {
  // The drive of a UNC name is "\\srv\share", ExtractFileDir keeps the backslash of a drive root,
  // and a dot in a directory name is not taken as the extension.
  struct Case {
    const wchar_t* name;
    const wchar_t* path;
    const wchar_t* dir;
    const wchar_t* file;
    const wchar_t* ext;
    const wchar_t* drive;
  } cases[] = {
      {L"C:\\dir\\file.txt", L"C:\\dir\\", L"C:\\dir", L"file.txt", L".txt", L"C:"},
      {L"C:\\file", L"C:\\", L"C:\\", L"file", L"", L"C:"},
      {L"C:file.a.b", L"C:", L"C:", L"file.a.b", L".b", L"C:"},
      {L"\\\\srv\\share\\x.y", L"\\\\srv\\share\\", L"\\\\srv\\share", L"x.y", L".y", L"\\\\srv\\share"},
      {L"dir.v1\\noext", L"dir.v1\\", L"dir.v1", L"noext", L"", L""},
      {L"", L"", L"", L"", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtractFilePath(c.name), c.path);
    EXPECT_EQ(ExtractFileDir(c.name), c.dir);
    EXPECT_EQ(ExtractFileName(c.name), c.file);
    EXPECT_EQ(ExtractFileExt(c.name), c.ext);
    EXPECT_EQ(ExtractFileDrive(c.name), c.drive);
  }
  EXPECT_EQ(ChangeFileExt(L"C:\\a.b\\c.txt", L".ini"), L"C:\\a.b\\c.ini");
  EXPECT_EQ(ChangeFileExt(L"C:\\a.b\\c", L".ini"), L"C:\\a.b\\c.ini");
  EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\x"), L"C:\\x\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\x\\"), L"C:\\x\\");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(L"C:\\x\\"), L"C:\\x");
}

TEST(Strings, Integers) {
  // Both "$" and "0x" read hex, and "$FFFFFFFF" wraps to -1 in 32 bits, while decimal 2147483648
  // is refused as out of range. Leading blanks are skipped, but a trailing blank makes the text
  // invalid.
  struct Case {
    const wchar_t* text;
    bool ok;
    int value;
  } cases[] = {
      {L"42", true, 42},
      {L"  -17", true, -17},
      {L"+5", true, 5},
      {L"$FF", true, 255},
      {L"0x10", true, 16},
      {L"$FFFFFFFF", true, -1},
      {L"-16777211", true, -16777211},
      {L"2147483647", true, INT_MAX},
      {L"2147483648", false, 0},
      {L"-2147483648", true, INT_MIN},
      {L"12 ", false, 0},
      {L"", false, 0},
      {L"1.5", false, 0},
      {L"abc", false, 0},
      {L"-", false, 0},
      {L"$", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
    // StrToIntDef returns the default 7 exactly where TryStrToInt fails.
    EXPECT_EQ(StrToIntDef(c.text, 7), c.ok ? c.value : 7);
  }
  EXPECT_THROW(StrToInt(L"x1"), EConvertError);
  EXPECT_EQ(IntToStr(INT64_MIN), L"-9223372036854775808");
  EXPECT_EQ(IntToHex(255, 4), L"00FF");
  int64 big = 0;
  EXPECT_TRUE(TryStrToInt64(L"9223372036854775807", big));
  EXPECT_EQ(big, INT64_MAX);
  EXPECT_FALSE(TryStrToInt64(L"9223372036854775808", big));
}

TEST(Unicode, Utf8DecodingFlagsAndReplacesInvalidInput) {
  // A truncated sequence becomes a single U+FFFD. The overlong, encoded-surrogate and above-range
  // forms get one mark per byte: 2, 3 and 4 marks for 2, 3 and 4 bytes.
  struct Case {
    const char* bytes;
    bool valid;
    std::wstring text;
  } cases[] = {
      {"abc", true, L"abc"},
      {"\xC3\xA9t\xC3\xA9", true, L"\u00e9t\u00e9"},
      {"\xF0\x9F\x98\x80", true, std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
      {"a\xFF"
       "b",
       false, L"a\uFFFDb"},
      {"\xC3", false, L"\uFFFD"},                                // truncated
      {"\xE2\x82", false, L"\uFFFD"},                            // truncated 3-byte form: one mark
      {"\xC0\xAF", false, L"\uFFFD\uFFFD"},                      // overlong "/"
      {"\xED\xA0\x80", false, L"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", false, L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80x", false, L"\uFFFDx"},                              // stray continuation byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(IsValidUTF8(c.bytes), c.valid);
    EXPECT_EQ(UTF8ToString(c.bytes), c.text);
    std::wstring strict = L"untouched";
    EXPECT_EQ(TryUTF8ToString(c.bytes, strict), c.valid);
    // On invalid input the strict form reports failure and leaves its output untouched, where
    // UTF8ToString substitutes marks.
    EXPECT_EQ(strict, c.valid ? c.text : L"untouched");
  }
  // Encoding: pairs combine, a lone surrogate becomes U+FFFD.
  EXPECT_EQ(UTF8Encode(std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}), "\xF0\x9F\x98\x80");
  EXPECT_EQ(UTF8Encode(std::wstring{L'a', wchar_t(0xD83D), L'b'}),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(Unicode, CodePages) {
  EXPECT_EQ(CodePageToString("\x80 caf\xE9", 1252), L"\u20ac caf\u00e9");
  EXPECT_EQ(StringToCodePage(L"\u20ac caf\u00e9", 1252), "\x80 caf\xE9");
  EXPECT_EQ(CodePageToString("\x82\xa0", 437), L"\u00e9\u00e1");
  EXPECT_TRUE(CanEncode(L"caf\u00e9", 1252));
  EXPECT_FALSE(CanEncode(L"\u65e5\u672c", 1252));
  // A lone surrogate has no UTF-8 form, so even code page 65001 cannot encode it.
  EXPECT_FALSE(CanEncode(std::wstring(1, wchar_t(0xD800)), 65001));
  // A Shift-JIS lead byte without its trail byte is detected, not dropped.
  std::wstring out = L"untouched";
  // A lead byte at the very end is reported as a failure, and out keeps its old value.
  EXPECT_FALSE(TryCodePageToString("a\x81", 932, out));
  EXPECT_EQ(out, L"untouched");
  EXPECT_TRUE(TryCodePageToString("\x93\xfa", 932, out));
  EXPECT_EQ(out, L"\u65e5");
  // ANSI round trip of what the ANSI code page can hold.
  EXPECT_EQ(AnsiToString(StringToAnsi(L"plain text")), L"plain text");
}

TEST(Numbers, RoundTiesToEvenAndMulDiv) {
  struct {
    double x;
    int64 r;
  } rounds[] = {{0.5, 0},   {1.5, 2},   {2.5, 2},       {3.5, 4},       {-0.5, 0},
                {-1.5, -2}, {-2.5, -2}, {2.4999999, 2}, {2.5000001, 3}, {1e15 + 0.5, 1000000000000000LL}};
  // Round breaks ties to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  for (auto c : rounds) EXPECT_EQ(Round(c.x), c.r) << c.x;
  struct {
    // MulDivInt rounds halves away from zero, so 5*1/2 = 2.5 gives 3 and -5 gives -3, while
    // 7*96/144 = 4.67 gives 5. A zero divisor, or a result beyond int such as INT_MAX*2, gives -1.
    int a, b, c, r;
  } muls[] = {{1000, 144, 96, 1500}, {1500, 96, 144, 1000}, {5, 1, 2, 3},       {-5, 1, 2, -3},
              {7, 96, 144, 5},       {1, 1, 0, -1},         {INT_MAX, 2, 1, -1}};
  for (auto m : muls) {
    EXPECT_EQ(MulDivInt(m.a, m.b, m.c), m.r) << m.a << "*" << m.b << "/" << m.c;
#ifdef _WIN32
    EXPECT_EQ(MulDivInt(m.a, m.b, m.c), MulDiv(m.a, m.b, m.c)) << "Windows MulDiv differs";
#endif
  }
}

TEST(Numbers, FormatFloatPatterns) {
  const TFormatSettings inv = TFormatSettings::Invariant();
  const TFormatSettings de = German();
  // A '0' digit always prints and a '#' digit only when needed, so 999.96 with one optional
  // decimal becomes 1000.0 and prints "1,000". Unlike Round, the "0" pattern takes 2.5 away from
  // zero to 3. -0.01 rounds to zero under "(0.0)" and so prints the third, zero section.
  struct Case {
    const wchar_t* fmt;
    double v;
    const wchar_t* us;
    const wchar_t* german;
  } cases[] = {
      {L"#,##0.#", 1234567.89, L"1,234,567.9", L"1.234.567,9"},
      {L"#,##0.#", 0, L"0", L"0"},
      {L"#,##0.#", 0.04, L"0", L"0"},
      {L"#,##0.#", 0.05, L"0.1", L"0,1"},
      {L"#,##0.#", 999.96, L"1,000", L"1.000"},
      {L"#,##0.#", -1234.5, L"-1,234.5", L"-1.234,5"},
      {L"#,##0.# ", 1536, L"1,536 ", L"1.536 "},
      {L"###,###,###,###,###,##0.#", 1234567890123.4, L"1,234,567,890,123.4", L"1.234.567.890.123,4"},
      {L"###,###,###,###,###,##0.#", 12, L"12", L"12"},
      {L"###,###,###,###,###,##0", 1234567890123456789.0, L"1,234,567,890,123,456,768",
       L"1.234.567.890.123.456.768"},  // all digits of the double, not 15 and zeros
      {L"0", 2.5, L"3", L"3"},
      {L"0", -2.5, L"-3", L"-3"},
      {L"00000", 42, L"00042", L"00042"},
      {L"0.00", 1.5, L"1.50", L"1,50"},
      {L"#.##", 0.5, L".5", L",5"},
      {L"0.0;(0.0);\"zero\"", -5, L"(5.0)", L"(5,0)"},
      {L"0.0;(0.0);\"zero\"", 0, L"zero", L"zero"},
      {L"0.0;(0.0);\"zero\"", -0.01, L"zero", L"zero"},
      {L"0.###E+00", 12345, L"1.235E+04", L"1,235E+04"},
      {L"\"Size: \"0 \"KB\"", 12, L"Size: 12 KB", L"Size: 12 KB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fmt);
    SCOPED_TRACE(c.v);
    EXPECT_EQ(FormatFloat(c.fmt, c.v, inv), c.us);
    EXPECT_EQ(FormatFloat(c.fmt, c.v, de), c.german);
  }
}

#ifdef _WIN32
// The user's separators and date and time shapes come from the Windows locale, with the
// Windows pictures ("HH", "tt") turned into ours. German short dates come as "dd.MM.yyyy" or
// "d.M.yyyy" depending on the system's locale data; a two-digit day and month read the same.
TEST(Numbers, SettingsFromTheWindowsLocale) {
  const TDateTime t = EncodeDateTime(2024, 11, 15, 14, 7, 9, 45);
  const TDateTime march = EncodeDate(2024, 3, 5);
  struct Case {
    std::uint32_t locale;
    wchar_t decimal, thousand, date, time;
    const wchar_t* shortDate;
    const wchar_t* shortDateToo;
    const wchar_t* longTime;
    const wchar_t* shortTime;
    const wchar_t* number;    // "#,##0.#" of -1234.5
    const wchar_t* bytes;     // "###,###,###,###,###,##0.#" of 1234567890123.4
    const wchar_t* dateTime;  // "c"
    const wchar_t* march;     // "mmmm"
  } cases[] = {
      {0x0407, L',', L'.', L'.', L':', L"dd.MM.yyyy", L"d.M.yyyy", L"hh:mm:ss", L"hh:mm", L"-1.234,5",
       L"1.234.567.890.123,4", L"15.11.2024 14:07:09", L"M\u00e4rz"},
      {0x0409, L'.', L',', L'/', L':', L"M/d/yyyy", L"M/d/yyyy", L"h:mm:ss AMPM", L"h:mm AMPM", L"-1,234.5",
       L"1,234,567,890,123.4", L"11/15/2024 2:07:09 PM", L"March"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const TFormatSettings fs = TFormatSettings::Create(c.locale);
    EXPECT_EQ(fs.DecimalSeparator, c.decimal);
    EXPECT_EQ(fs.ThousandSeparator, c.thousand);
    EXPECT_EQ(fs.DateSeparator, c.date);
    EXPECT_EQ(fs.TimeSeparator, c.time);
    EXPECT_TRUE(fs.ShortDateFormat == c.shortDate || fs.ShortDateFormat == c.shortDateToo)
        << testing::PrintToString(fs.ShortDateFormat);
    EXPECT_EQ(fs.LongTimeFormat, c.longTime);
    EXPECT_EQ(fs.ShortTimeFormat, c.shortTime);
    EXPECT_EQ(FormatFloat(L"#,##0.#", -1234.5, fs), c.number);
    EXPECT_EQ(FormatFloat(L"###,###,###,###,###,##0.#", 1234567890123.4, fs), c.bytes);
    EXPECT_EQ(FormatDateTime(L"c", t, fs), c.dateTime);
    EXPECT_EQ(FormatDateTime(L"mmmm", march, fs), c.march);
    // What the locale writes reads back under the same settings.
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(FloatToStr(45123.75, fs), v, fs));
    EXPECT_DOUBLE_EQ(v, 45123.75);
  }
}
#endif

TEST(Numbers, FloatTextBothWays) {
  const TFormatSettings inv = TFormatSettings::Invariant();
  const TFormatSettings de = German();
  EXPECT_EQ(FloatToStr(0.1, inv), L"0.1");
  EXPECT_EQ(FloatToStr(45123.75, de), L"45123,75");
  // Very large and very small values switch to exponent form with no plus sign, while 100 stays
  // plain.
  EXPECT_EQ(FloatToStr(1e20, inv), L"1E20");
  EXPECT_EQ(FloatToStr(-2.5e-7, inv), L"-2.5E-7");
  EXPECT_EQ(FloatToStr(100, inv), L"100");
  double v = 0;
  EXPECT_TRUE(TryStrToFloat(L"45123,75", v, de));
  EXPECT_DOUBLE_EQ(v, 45123.75);
  // Under the invariant settings a comma is no decimal separator, so the German text is refused.
  EXPECT_FALSE(TryStrToFloat(L"45123,75", v, inv));
  // Stored day counts are read with either separator.
  for (const wchar_t* s : {L"45123.75", L"45123,75", L" 45123.75 "}) {
    EXPECT_TRUE(TryStrToFloatAnySep(s, v)) << s;
    EXPECT_DOUBLE_EQ(v, 45123.75);
  }
  // These are refused: empty text, two separators, an exponent with no digits, letters, and
  // trailing junk.
  for (const wchar_t* s : {L"", L"1.2.3", L"1e", L"abc", L"1,5x"}) EXPECT_FALSE(TryStrToFloatAnySep(s, v)) << s;
  EXPECT_THROW(StrToFloat(L"nope"), EConvertError);
}

TEST(Numbers, FormatRoutine) {
  const TFormatSettings inv = TFormatSettings::Invariant();
  EXPECT_EQ(Format(L"%s has %d items", {L"Folder", 3}), L"Folder has 3 items");
  EXPECT_EQ(Format(L"Ratio: %s%%", {std::wstring(L"40")}), L"Ratio: 40%");
  EXPECT_EQ(Format(L"[%5d|%-5d|%.3d]", {42, 42, 7}), L"[   42|42   |007]");
  EXPECT_EQ(Format(L"%x %.4X", {255, 10}), L"FF 000A");
  EXPECT_EQ(Format(L"%.2f %n", {3.14159, 1234567.0}, inv), L"3.14 1,234,567.00");
  // The "n:" prefix picks the argument by index, so the two come out swapped.
  EXPECT_EQ(Format(L"%1:s-%0:s", {L"a", L"b"}), L"b-a");
  EXPECT_EQ(Format(L"%d", {int64(-9000000000LL)}), L"-9000000000");
  // An argument whose type does not fit the conversion, or too few arguments, raises
  // EConvertError.
  EXPECT_THROW(Format(L"%d", {L"text"}), EConvertError);
  EXPECT_THROW(Format(L"%s %s", {L"one"}), EConvertError);
}

TEST(Dates, EncodeDecodeAcrossTheEpoch) {
  // Day zero is 1899-12-30, which puts 1900-01-01 at 2 and 2000-01-01 at 36526.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_EQ(EncodeDate(2024, 2, 29), 45351.0);
  // Before 1899-12-30 the day counts back but the fraction still counts the time forward.
  TDateTime d = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
  // Day -1 is 1899-12-29 and 6:00 is a quarter day, so the value is -1.25, not -0.75.
  EXPECT_DOUBLE_EQ(d, -1.25);
  TDateParts p = DecodeDateTime(-1.25);
  EXPECT_EQ(p.Year, 1899);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 6);
  p = DecodeDateTime(EncodeDateTime(2024, 3, 31, 23, 59, 59, 999));
  EXPECT_EQ(p.Month, 3);
  EXPECT_EQ(p.Second, 59);
  EXPECT_EQ(p.MilliSecond, 999);
  EXPECT_EQ(p.DayOfWeek, 1);  // Sunday
  // FILETIME ticks and Unix seconds.
  EXPECT_EQ(FileTimeTicksToDateTime(0), -109205.0);
  EXPECT_EQ(DateTimeToFileTimeTicks(EncodeDate(1970, 1, 1)), 116444736000000000ULL);
  EXPECT_EQ(UnixToDateTime(0), 25569.0);
  // Half a day past the Unix epoch (day 25569) is 43200 seconds.
  EXPECT_EQ(DateTimeToUnix(25569.5), 43200);
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(-1)), -1);
  const uint64 ticks = 133500000000000000ULL;  // 2024-01-20 and a bit
  EXPECT_EQ(DateTimeToFileTimeTicks(FileTimeTicksToDateTime(ticks)), ticks);
}

// Numbers outside the years 1..9999 are no dates: every decoding raises the conversion error
// instead of overflowing, and the last millisecond of 9999 stays in 9999.
TEST(Dates, OutOfRangeRaisesAndTheEdgesDecode) {
  // -693593 is 0001-01-01 and 2958465 is 9999-12-31. -693593.5 decodes to 12:00 on the first day
  // because the fraction counts forward. The double just below 2958466 still decodes to the last
  // millisecond of 9999-12-31.
  struct Edge {
    TDateTime d;
    int year, month, day, hour, msec;
  } edges[] = {
      {-693593.0, 1, 1, 1, 0, 0},
      {-693593.5, 1, 1, 1, 12, 0},
      {2958465.0, 9999, 12, 31, 0, 0},
      {std::nextafter(2958466.0, 0.0), 9999, 12, 31, 23, 999},
  };
  for (const auto& e : edges) {
    SCOPED_TRACE(e.d);
    TDateTime ok;
    EXPECT_TRUE(TryFloatToDateTime(e.d, ok));
    TDateParts p;
    ASSERT_NO_THROW(p = DecodeDateTime(e.d));
    EXPECT_EQ(p.Year, e.year);
    EXPECT_EQ(p.Month, e.month);
    EXPECT_EQ(p.Day, e.day);
    EXPECT_EQ(p.Hour, e.hour);
    EXPECT_EQ(p.MilliSecond, e.msec);
  }
  // Each of these, out of range, infinite or NaN, must be refused by TryFloatToDateTime and make
  // every decoding and conversion raise.
  const TDateTime bad[] = {-693594.0,
                           2958466.0,
                           1e15,
                           -1e15,
                           1e300,
                           -1e300,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (TDateTime d : bad) {
    SCOPED_TRACE(d);
    TDateTime out = 0;
    EXPECT_FALSE(TryFloatToDateTime(d, out));
    EXPECT_THROW(DecodeDateTime(d), EConvertError);
    EXPECT_THROW(DateOf(d), EConvertError);
    EXPECT_THROW(FormatDateTime(L"yyyy-mm-dd", d, TFormatSettings::Invariant()), EConvertError);
    EXPECT_THROW(DateTimeToFileTimeTicks(d), EConvertError);
    EXPECT_THROW(DateTimeToUnix(d), EConvertError);
  }
  try {
    DecodeDateTime(1e300);
  } catch (const EConvertError& e) {
    // The message shows the value as FloatToStr writes it, with the exponent as E300.
    EXPECT_EQ(e.Message(), L"'1E300' is not a valid date and time");
  }
}

TEST(Dates, FormatDateTimePatterns) {
  const TFormatSettings inv = TFormatSettings::Invariant();
  TFormatSettings de = German();
  de.DateSeparator = L'.';
  de.ShortDateFormat = L"dd.MM.yyyy";
  de.LongTimeFormat = L"hh:mm:ss";
  const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  // An 'm' after 'h' or 'hh' means minutes, otherwise the month, and 'nn' always means minutes.
  // "am/pm" gives a 12-hour clock, "zzz" gives milliseconds, and quoted text is copied as is.
  struct Case {
    const wchar_t* fmt;
    const wchar_t* us;
  } cases[] = {
      {L"yyyy-mm-dd hh:nn:ss", L"2024-03-05 14:07:09"},
      {L"yyyymmdd_hhnnss", L"20240305_140709"},
      {L"d/m/yy", L"5/3/24"},
      {L"dddd, mmmm d", L"Tuesday, March 5"},
      {L"ddd mmm", L"Tue Mar"},
      {L"h:mm am/pm", L"2:07 pm"},
      {L"hh:mm:ss.zzz", L"14:07:09.045"},
      {L"\"at\" hh 'h'", L"at 14 h"},
      {L"c", L"3/5/2024 2:07:09 PM"},
      {L"ddddd", L"3/5/2024"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.fmt, t, inv), c.us) << c.fmt;
  EXPECT_EQ(FormatDateTime(L"c", t, de), L"05.03.2024 14:07:09");
  // When the time part is zero, "c" prints only the short date.
  EXPECT_EQ(FormatDateTime(L"c", EncodeDate(2024, 3, 5), de), L"05.03.2024");
}

TEST(Exceptions, MessageAndHierarchy) {
  try {
    throw EReadError(L"Stream read error \u00e9");
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), L"Stream read error \u00e9");
    // what() returns the message as UTF-8 bytes.
    EXPECT_STREQ(e.what(), "Stream read error \xC3\xA9");
  }
  EXPECT_THROW(Abort(), EAbort);
  try {
    RaiseLastOSError(5);
  } catch (const EOSError& e) {
    // RaiseLastOSError keeps the given code in ErrorCode and includes it in the message.
    EXPECT_EQ(e.ErrorCode, 5u);
    EXPECT_NE(e.Message().find(L"5"), std::wstring::npos);
  }
}

}  // namespace
