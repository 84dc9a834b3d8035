/*
 * Tests TStringList: sorting under case and duplicate rules, name=value lines and owned objects,
 * comma and delimited text in both directions, line breaks, and loading and saving files with
 * their encoding and byte-order mark. Items turns a list into a vector so whole contents compare
 * in one EXPECT_EQ. Files are written and read as raw bytes through TempDir, WriteAll and ReadAll.
 */
#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "platform/rtl/Classes.h"

namespace {

using qztest::ReadAll;
using qztest::TempDir;
using qztest::WriteAll;

std::vector<std::wstring> Items(const TStrings& l) { return l.ToStringArray(); }

TEST(StringList, SortedCaseAndDuplicates) {
  TStringList l;
  l.SetSorted(true);
  l.Add(L"beta");
  l.Add(L"Alpha");
  l.Add(L"gamma");
  EXPECT_EQ(l.Add(L"ALPHA"), 0);  // dupIgnore, case-insensitive: the existing index
  // The sort ignores case, so "Alpha" comes before "beta".
  EXPECT_EQ(Items(l), (std::vector<std::wstring>{L"Alpha", L"beta", L"gamma"}));
  EXPECT_EQ(l.IndexOf(L"GAMMA"), 2);
  l.Duplicates = dupError;
  EXPECT_THROW(l.Add(L"beta"), EStringListError);
  l.Duplicates = dupAccept;
  l.Add(L"BETA");
  EXPECT_EQ(l.Count(), 4);
  // Inserting at a chosen index is refused on a sorted list, where the sort fixes each position.
  EXPECT_THROW(l.Insert(0, L"x"), EStringListError);
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf(L"GAMMA"), -1);
  // With 4 items, index 4 is out of range, as is -1.
  EXPECT_THROW(l.Get(4), EStringListError);
  EXPECT_THROW(l.Delete(-1), EStringListError);
}

TEST(StringList, NamesValuesAndObjects) {
  TStringList l;
  l.Add(L"Path=C:\\x=y");
  l.Add(L"noequals");
  l.AddObject(L"Size=12", reinterpret_cast<void*>(intptr_t(99)));
  // Name lookup ignores case and splits at the first '=', so the value keeps the second '='.
  EXPECT_EQ(l.Values(L"PATH"), L"C:\\x=y");
  EXPECT_EQ(l.Names(0), L"Path");
  EXPECT_EQ(l.Names(1), L"");
  EXPECT_EQ(l.IndexOfName(L"size"), 2);
  EXPECT_EQ(reinterpret_cast<intptr_t>(l.Objects(2)), 99);
  l.SetValues(L"size", L"13");
  // The line is rewritten with the name as passed to SetValues, hence the lower-case "size".
  EXPECT_EQ(l.Get(2), L"size=13");
  l.SetValues(L"Path", L"");  // an empty value removes the line
  EXPECT_EQ(l.Count(), 2);
  l.SetValues(L"New", L"v");
  // A name that is not present is appended as a new last line.
  EXPECT_EQ(l.Get(2), L"New=v");
  int deleted = 0;
  {
    TStringList owner(true);
    // Because owner owns its objects, ObjectDeleter runs once on Delete and once more for "b" when
    // owner is destroyed.
    owner.ObjectDeleter = [&](void* p) {
      ++deleted;
      delete static_cast<int*>(p);
    };
    owner.AddObject(L"a", new int(1));
    owner.AddObject(L"b", new int(2));
    owner.Delete(0);
    EXPECT_EQ(deleted, 1);
  }
  EXPECT_EQ(deleted, 2);
}

TEST(StringList, CommaAndDelimitedText) {
  // An item is quoted when it holds a blank, a quote or the current delimiter, and its inner
  // quotes are doubled. So "50%" is quoted only in the "%" form and "a,b" only in the comma form.
  // A single empty item is written as two quotes, so it differs from an empty list.
  struct Case {
    std::vector<std::wstring> items;
    const wchar_t* comma;
    const wchar_t* percent;  // "%"-delimited, as the search histories are stored
  } cases[] = {
      {{L"a", L"b"}, L"a,b", L"a%b"},
      {{L"two words", L"x"}, L"\"two words\",x", L"\"two words\"%x"},
      {{L"say \"hi\""}, L"\"say \"\"hi\"\"\"", L"\"say \"\"hi\"\"\""},
      {{L"50%", L"a,b"}, L"50%,\"a,b\"", L"\"50%\"%a,b"},
      {{L""}, L"\"\"", L"\"\""},
      {{L"a", L"", L"c"}, L"a,,c", L"a%%c"},
      {{}, L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comma);
    TStringList l;
    l.AddStrings(c.items);
    EXPECT_EQ(l.CommaText(), c.comma);
    l.Delimiter = L'%';
    EXPECT_EQ(l.DelimitedText(), c.percent);
    TStringList back;
    back.Delimiter = L'%';
    back.SetDelimitedText(c.percent);
    EXPECT_EQ(Items(back), c.items);
    back.SetCommaText(c.comma);
    EXPECT_EQ(Items(back), c.items);
  }
  // Reading: blanks split unquoted items; quotes group; a trailing delimiter adds an empty item.
  TStringList l;
  l.SetCommaText(L"  one two,\"three four\" , five,");
  EXPECT_EQ(Items(l), (std::vector<std::wstring>{L"one", L"two", L"three four", L"five", L""}));
  // An opening quote with no closing quote takes the rest of the text, comma included, as one
  // item.
  l.SetCommaText(L"\"unterminated, rest");
  EXPECT_EQ(Items(l), (std::vector<std::wstring>{L"unterminated, rest"}));
  l.StrictDelimiter = true;
  l.Delimiter = L';';
  // With StrictDelimiter only the delimiter splits, so blanks stay inside items and are written
  // back unquoted.
  l.SetDelimitedText(L" a b ;c");
  EXPECT_EQ(Items(l), (std::vector<std::wstring>{L" a b ", L"c"}));
  EXPECT_EQ(l.DelimitedText(), L" a b ;c");
}

TEST(StringList, TextLineBreaks) {
  TStringList l;
  l.SetText(L"a\r\nb\nc\rd\r\n\r\ne");
  EXPECT_EQ(Items(l), (std::vector<std::wstring>{L"a", L"b", L"c", L"d", L"", L"e"}));
  // On input CR LF, LF and a lone CR each end a line. On output CR LF follows every line, the last
  // one included.
  EXPECT_EQ(l.Text(), L"a\r\nb\r\nc\r\nd\r\n\r\ne\r\n");
  l.SetText(L"");
  EXPECT_EQ(l.Count(), 0);
}

TEST(StringList, LoadAndSaveKeepEncodingAndBom) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    unsigned codePage;
  } cases[] = {
      {"utf8-bom",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9\r\n\xE6\x97\xA5\r\n",
       65001},
      {"utf16le-bom",
       std::string("\xFF\xFE"
                   "c\0a\0f\0\xE9\0\r\0\n\0\xE5\x65\r\0\n\0",
                   20),
       1200},
      {"utf16be-bom", std::string("\xFE\xFF\0c\0a\0f\0\xE9\0\r\0\n\x65\xE5\0\r\0\n", 20), 1201},
  };
  // Each byte string holds the same two lines in the encoding named by the case, with its mark.
  // Loading must detect that encoding, and saving must give back the same bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring f = dir / (L"list.txt");
    WriteAll(f, c.bytes);
    TStringList l;
    l.LoadFromFile(f);
    ASSERT_EQ(l.Count(), 2);
    EXPECT_EQ(l.Get(0), L"caf\u00e9");
    EXPECT_EQ(l.Get(1), L"\u65e5");
    ASSERT_NE(l.Encoding(), nullptr);
    EXPECT_EQ(l.Encoding()->CodePage(), c.codePage);
    l.SaveToFile(f);  // the detected encoding and its mark are kept
    EXPECT_EQ(ReadAll(f), c.bytes);
  }
  // Without a mark: the ANSI code page (or the encoding given).
  const std::wstring f = dir / L"plain.txt";
  WriteAll(f, "caf\xE9\r\n");
  TStringList l;
  l.LoadFromFile(f);
  EXPECT_EQ(l.Get(0), L"caf\u00e9");
  l.LoadFromFile(f, TEncoding::UTF8());
  EXPECT_EQ(l.Get(0), L"caf\uFFFD");  // invalid UTF-8 is marked, not dropped
  l.Clear();
  l.Add(L"x");
  l.SaveToFile(f, TEncoding::Unicode());
  EXPECT_EQ(ReadAll(f), std::string("\xFF\xFEx\0\r\0\n\0", 8));
  // Saved without an encoding, text beyond the ANSI code page is not replaced by "?".
  TStringList names;
  names.Add(L"C:\\\u65e5\u672c\\report.txt");
  names.SaveToFile(f);
  TStringList back;
  back.LoadFromFile(f);
  EXPECT_EQ(back.Get(0), names.Get(0));
  // A list reloaded from a file without a mark reads it as ANSI, whatever it read before.
  WriteAll(f, "caf\xE9\r\n");
  back.LoadFromFile(f);
  EXPECT_EQ(back.Get(0), L"caf\u00e9");
}

}  // namespace
