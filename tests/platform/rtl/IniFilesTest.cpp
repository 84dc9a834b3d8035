#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "platform/rtl/IniFiles.h"

namespace {

using qztest::ReadAll;
using qztest::TempDir;
using qztest::WriteAll;

std::string Utf16(const std::wstring& s) { return TEncoding::Unicode()->GetBytes(s); }

TEST(MemIniFile, OldSettingsFileReadsWithItsRules) {
  TempDir dir;
  const std::wstring f = dir / L"Quazelbrook.ini";
  WriteAll(f, ReadAll(qztest::FixturePath(L"rtl\\settings-ansi.ini")));
  TMemIniFile ini(f);
  // Keys and sections without case; blanks around "=" do not count.
  EXPECT_TRUE(ini.ReadBool(L"General", L"ApplyFilterFNLV1", false));
  EXPECT_EQ(ini.ReadInteger(L"GENERAL", L"languageid", 1033), 1036);
  EXPECT_EQ(ini.ReadInteger(L"Colors", L"FileColor0", 0), -16777211);
  EXPECT_DOUBLE_EQ(ini.ReadDateTime(L"General", L"LastChecked", 0), 45123.75);  // "," written by a user locale
  EXPECT_EQ(ini.ReadString(L"General", L"User", L""), L"caf\u00e9");            // ANSI file
  // A section met twice is one section: its late keys are not hidden.
  EXPECT_EQ(ini.ReadString(L"General", L"LateKey", L""), L"late");
  EXPECT_EQ(ini.ReadInteger(L"General", L"Missing", -1), -1);
  EXPECT_EQ(ini.ReadInteger(L"General", L"User", 5), 5);  // not a number: the default

  // Writing keeps the first spelling of a key and rewrites the whole file.
  ini.WriteBool(L"General", L"APPLYFILTERFNLV1", false);
  ini.WriteString(L"General", L"User", L"caf\u00e9 2");
  ini.UpdateFile();
  EXPECT_EQ(ReadAll(f),
            "[General]\r\nApplyfilterFNLV1=0\r\nLanguageID=1036\r\nLastChecked=45123,75\r\nUser=caf\xE9 2\r\n"
            "LateKey=late\r\n\r\n[colors]\r\nFileColor0=-16777211\r\n\r\n");
  // Text the ANSI code page cannot hold switches the file to UTF-8 with a mark: nothing is lost.
  ini.WriteString(L"General", L"User", L"\u65e5\u672c");
  ini.UpdateFile();
  TMemIniFile back(f);
  EXPECT_EQ(back.ReadString(L"General", L"User", L""), L"\u65e5\u672c");
  EXPECT_EQ(back.Encoding(), TEncoding::UTF8());
  EXPECT_EQ(ReadAll(f).substr(0, 3), "\xEF\xBB\xBF");
}

TEST(MemIniFile, EncodingAndMarkAreKept) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"utf8 with mark", "\xEF\xBB\xBF[S]\r\nK=caf\xC3\xA9\r\n\r\n"},
      {"utf8 without mark", "[S]\r\nK=caf\xC3\xA9\r\n\r\n"},
      {"utf16le with mark", "\xFF\xFE" + Utf16(L"[S]\r\nK=caf\u00e9\r\n\r\n")},
      {"utf16be with mark", "\xFE\xFF" + TEncoding::BigEndianUnicode()->GetBytes(L"[S]\r\nK=caf\u00e9\r\n\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring f = dir / L"enc.ini";
    WriteAll(f, c.bytes);
    TMemIniFile ini(f);
    EXPECT_EQ(ini.ReadString(L"s", L"k", L""), L"caf\u00e9");
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(f), c.bytes);
  }
  // A new file is UTF-8 with a mark.
  const std::wstring f = dir / L"new.ini";
  TMemIniFile ini(f);
  ini.WriteString(L"Sec", L"Key", L"\u00e9");
  ini.UpdateFile();
  EXPECT_EQ(ReadAll(f), "\xEF\xBB\xBF[Sec]\r\nKey=\xC3\xA9\r\n\r\n");
}

// An ANSI file is read as UTF-8 when its bytes are valid UTF-8. So ANSI text whose bytes happen
// to be valid UTF-8 ("\u00c3\u00a9" is C3 A9 in the ANSI code page) must be saved with a mark, or
// it would come back as other text; other ANSI text stays ANSI without a mark.
TEST(MemIniFile, AnsiTextThatWouldReadAsUtf8GetsAMark) {
  const std::string ansi = "[S]\r\nK=caf\xE9\r\n\r\n";
  struct Case {
    const wchar_t* value;
    std::string saved;
  } cases[] = {
      {L"caf\u00e9", ansi},
      {L"\u00c3\u00a9", "\xEF\xBB\xBF[S]\r\nK=\xC3\x83\xC2\xA9\r\n\r\n"},
      {L"\u00c3\u00a9 caf\u00e9", "[S]\r\nK=\xC3\xA9 caf\xE9\r\n\r\n"},  // C3 A9 ... E9 is no UTF-8
      {L"plain", "[S]\r\nK=plain\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
    TMemIniFile ini;
    ini.LoadFromBytes(ansi);
    ASSERT_EQ(ini.Encoding(), TEncoding::ANSI());
    ini.WriteString(L"S", L"K", c.value);
    const std::string bytes = ini.SaveToBytes();
    EXPECT_EQ(bytes, c.saved);
    TMemIniFile back;
    back.LoadFromBytes(bytes);
    EXPECT_EQ(back.ReadString(L"S", L"K", L""), c.value);
    // A second round keeps what the first one chose.
    EXPECT_EQ(back.SaveToBytes(), bytes);
  }
}

TEST(MemIniFile, DamagedFileLoadsWhatItCan) {
  TMemIniFile ini;
  ini.LoadFromBytes(ReadAll(qztest::FixturePath(L"rtl\\damaged-utf16.ini")));
  EXPECT_EQ(ini.ReadString(L"General", L"Name", L""), L"Caf\u00e9 \u65e5\u672c");
  TStringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections.Count(), 1);  // "[Trunc" is not a section header
  struct Case {
    const char* name;
    std::string bytes;
  } junk[] = {
      {"empty", ""},
      {"only a mark", "\xEF\xBB\xBF"},
      {"half a UTF-16 mark", "\xFF"},
      {"keys before any section", "a=1\r\n[S]\r\nb=2"},
      {"binary", std::string("\0\x01\xFF[\x00]=\r\r\n=\n[", 12)},
      {"zeros", std::string(64, '\0')},
      {"no newline at the end", "[S]\nb=2"},
  };
  for (const auto& c : junk) {
    SCOPED_TRACE(c.name);
    TMemIniFile t;
    EXPECT_NO_THROW(t.LoadFromBytes(c.bytes));
    EXPECT_NO_THROW(t.SaveToBytes());
  }
  TMemIniFile t;
  t.LoadFromBytes("a=1\r\n[S]\r\nb=2");
  EXPECT_EQ(t.ReadString(L"S", L"b", L""), L"2");
  EXPECT_EQ(t.ReadString(L"", L"a", L"none"), L"none");
  // A day count outside the years 1..9999 reads as the default, which can then be shown.
  const TDateTime def = 45000.5;
  struct DateCase {
    const char* text;
    TDateTime expected;
  } dates[] = {
      {"1e300", def},           {"-1e300", def},        {"1e15", def},    {"nan", def}, {"inf", def},
      {"1e400", def},           {"2958466", def},       {"-693594", def}, {"", def},    {"45123,75", 45123.75},
      {"2958465.5", 2958465.5}, {"-693593", -693593.0},
  };
  for (const auto& c : dates) {
    SCOPED_TRACE(c.text);
    TMemIniFile d;
    d.LoadFromBytes(std::string("[AutoUpdate]\r\nLastChecked=") + c.text + "\r\n");
    const TDateTime v = d.ReadDateTime(L"AutoUpdate", L"LastChecked", def);
    EXPECT_EQ(v, c.expected);
    EXPECT_NO_THROW(FormatDateTime(L"yyyy-mm-dd hh:nn:ss", v, TFormatSettings::Invariant()));
  }
}

TEST(MemIniFile, SectionsKeysAndLineBreaks) {
  TMemIniFile ini;
  ini.WriteString(L"Tabs", L"Tab1", L"C:\\");
  ini.WriteString(L"Tabs", L"Tab2", L"D:\\");
  ini.WriteString(L"Other", L"x", L"1");
  TStringList l;
  ini.ReadSection(L"TABS", l);
  EXPECT_EQ(l.CommaText(), L"Tab1,Tab2");
  ini.ReadSectionValues(L"tabs", l);
  EXPECT_EQ(l.Get(1), L"Tab2=D:\\");
  EXPECT_TRUE(ini.SectionExists(L"tabs"));
  ini.EraseSection(L"tabs");
  EXPECT_FALSE(ini.SectionExists(L"Tabs"));
  ini.DeleteKey(L"other", L"X");
  EXPECT_FALSE(ini.ValueExists(L"Other", L"x"));
  // Floating-point values go out with "." whatever the user's locale, and come back in.
  const TFormatSettings saved = FormatSettings;
  FormatSettings.DecimalSeparator = L',';
  ini.WriteDateTime(L"AutoUpdate", L"LastChecked", 45123.75);
  EXPECT_EQ(ini.ReadString(L"AutoUpdate", L"LastChecked", L""), L"45123.75");
  EXPECT_DOUBLE_EQ(ini.ReadDateTime(L"AutoUpdate", L"LastChecked", 0), 45123.75);
  FormatSettings = saved;
  // A value with a line break cannot forge a section.
  ini.WriteString(L"S", L"k", L"a\r\n[Evil]\r\nx=1");
  TMemIniFile back;
  back.SetText(ini.GetText());
  EXPECT_FALSE(back.SectionExists(L"Evil"));
  EXPECT_EQ(back.ReadString(L"S", L"k", L""), L"a  [Evil]  x=1");
}

TEST(MemIniFile, OpenIsRetriedWhileTheFileIsLocked) {
  TempDir dir;
  const std::wstring f = dir / L"locked.ini";
  WriteAll(f, "[S]\r\nk=v\r\n");
  {
    TFileStream lock(f, fmOpenReadWrite | fmShareExclusive);
    EXPECT_THROW(TMemIniFile{f}, EFOpenError);
    const ULONGLONG t0 = GetTickCount64();
    EXPECT_EQ(TMemIniFile::CreateRetrying(f, 300), nullptr);
    EXPECT_GE(GetTickCount64() - t0, 300u);
  }
  auto ini = TMemIniFile::CreateRetrying(f, 5000);
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(ini->ReadString(L"s", L"K", L""), L"v");
  // A missing file is an empty ini, created by the first write-back.
  auto fresh = TMemIniFile::CreateRetrying(dir / L"fresh.ini", 100);
  ASSERT_NE(fresh, nullptr);
  fresh->UpdateFile();
  EXPECT_EQ(ReadAll(dir / L"fresh.ini"), "\xEF\xBB\xBF");
}

TEST(IniFile, WritesGoStraightToTheFile) {
  TempDir dir;
  const std::wstring f = dir / L"viewer.ini";
  TIniFile a(f);
  TIniFile b(f);
  a.WriteBool(L"Viewer", L"WordWrap", true);
  EXPECT_TRUE(b.ReadBool(L"viewer", L"wordwrap", false));  // another object sees it at once
  b.WriteInteger(L"Viewer", L"Zoom", 150);
  EXPECT_EQ(a.ReadInteger(L"Viewer", L"Zoom", 0), 150);
  a.DeleteKey(L"Viewer", L"Zoom");
  EXPECT_FALSE(b.ValueExists(L"Viewer", L"Zoom"));
  a.EraseSection(L"Viewer");
  EXPECT_FALSE(b.SectionExists(L"Viewer"));
  TIniFile bad(dir / L"no\\such\\folder\\x.ini");
  EXPECT_EQ(bad.ReadString(L"a", L"b", L"def"), L"def");
  EXPECT_THROW(bad.WriteString(L"a", L"b", L"c"), EIniFileException);
}

}  // namespace
