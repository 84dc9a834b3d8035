// The text compare apart from its controls: reading both files in every encoding, rows of the
// result, moving between blocks, copying lines between the sides.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/TempDir.h"
#include "compare/engine/DiffTextModel.h"
#include "platform/rtl/Classes.h"

namespace {

using Lines = std::vector<std::wstring>;

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  TFileStream fs(path, fmCreate);
  if (!bytes.empty()) fs.WriteBuffer(bytes.data(), static_cast<int64>(bytes.size()));
}

std::string Utf16(const std::wstring& s, bool bigEndian) {
  std::string b;
  for (wchar_t c : s) {
    const auto u = static_cast<unsigned>(static_cast<std::uint16_t>(c));
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    b += bigEndian ? hi : lo;
    b += bigEndian ? lo : hi;
  }
  return b;
}

std::string Rows(const TDiffTextModel& m) {
  std::string s;
  static const char kinds[] = {'=', '+', '-', '*'};
  for (int i = 0; i < m.RowCount(true); ++i) s += kinds[m.RowKind(i)];
  return s;
}

TEST(DiffTextFile, ReadsEveryEncoding) {
  qztest::TempDir dir;
  const std::wstring text =
      L"Gr\x00FC\x00DF"
      L"e\r\nzwei\r\n\x20AC uro\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
    TEOLStyle eol;
    TStreamCharSet cs;
  } cases[] = {
      {"utf8 mark",
       "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
       "e\r\nzwei\r\n\xE2\x82\xAC uro\r\n",
       {L"Gr\x00FC\x00DF"
        L"e",
        L"zwei", L"\x20AC uro"},
       esDos,
       csUtf8},
      {"utf8",
       "Gr\xC3\xBC\xC3\x9F"
       "e\nzwei\n\xE2\x82\xAC uro\n",
       {L"Gr\x00FC\x00DF"
        L"e",
        L"zwei", L"\x20AC uro"},
       esUnix,
       csUtf8},
      {"utf16 le",
       "\xFF\xFE" + Utf16(text, false),
       {L"Gr\x00FC\x00DF"
        L"e",
        L"zwei", L"\x20AC uro"},
       esDos,
       csUnicode},
      {"utf16 be",
       "\xFE\xFF" + Utf16(text, true),
       {L"Gr\x00FC\x00DF"
        L"e",
        L"zwei", L"\x20AC uro"},
       esDos,
       csUnicodeSwapped},
      {"mixed line ends", "a\r\nb\nc\rd", {L"a", L"b", L"c", L"d"}, esMixed, csAnsi},
      {"nul inside a line", std::string("a\0b\nc\n", 6), {std::wstring(L"a\0b", 3), L"c"}, esUnix, csAnsi},
      {"empty", "", {}, esUnknown, csAnsi},
  };
  for (const Case& c : cases) {
    const std::wstring path = dir / L"f.txt";
    WriteBytes(path, c.bytes);
    const TDiffTextFile f = LoadDiffTextFile(path);
    EXPECT_EQ(f.Lines, c.lines) << c.name;
    EXPECT_EQ(f.EOLStyle, c.eol) << c.name;
    EXPECT_EQ(f.CharSet, c.cs) << c.name;
  }
  // ANSI: the bytes of the system's code page.
  WriteBytes(dir / L"ansi.txt", "caf\xE9\r\n");
  const TDiffTextFile ansi = LoadDiffTextFile(dir / L"ansi.txt");
  wchar_t e = 0;
  MultiByteToWideChar(CP_ACP, 0, "\xE9", 1, &e, 1);
  EXPECT_EQ(ansi.Lines, (Lines{std::wstring(L"caf") + e}));
  EXPECT_EQ(CodePageCaption(ansi.CharSet, false), L"Codepage Type: ANSI");
  EXPECT_EQ(CodePageCaption(csUnicodeSwapped, true), L"Codepage Type : Unicode (BE)");
  EXPECT_EQ(EOLStyleCaption(esDos), L"EOL Type: Windows (0D0A / CRLF)");
  EXPECT_EQ(EOLStyleCaption(esMixed), L"EOL Type: MIXED");

  // A line of 1 MB: nothing of it is lost, and the next line follows.
  const std::string big(1 << 20, 'x');
  WriteBytes(dir / L"big.txt", big + "\r\nend\r\n");
  const TDiffTextFile b = LoadDiffTextFile(dir / L"big.txt");
  ASSERT_FALSE(b.Lines.empty());
  EXPECT_EQ(b.Lines.back(), L"end");
  std::wstring joined;
  for (std::size_t i = 0; i + 1 < b.Lines.size(); ++i) joined += b.Lines[i];
  EXPECT_EQ(joined, std::wstring(big.begin(), big.end()));

  // A file that cannot be read: the reader's error reaches the caller.
  EXPECT_THROW(LoadDiffTextFile(dir / L"missing.txt"), Exception);
}

TEST(DiffTextModel, RowsOfTheResult) {
  TDiffTextModel m;
  m.OpenStringList1({L"a", L"b", L"c"});
  EXPECT_FALSE(m.DoCompare());  // one side only
  EXPECT_EQ(m.RowCount(true), 3);
  EXPECT_EQ(m.RowNumber(true, 2), 3);
  m.OpenStringList2({L"a", L"x", L"c", L"d"});
  ASSERT_TRUE(m.DoCompare());
  EXPECT_EQ(Rows(m), "=*=+");
  EXPECT_EQ(m.RowText(true, 1), L"b");
  EXPECT_EQ(m.RowText(false, 1), L"x");
  EXPECT_EQ(m.RowText(true, 3), L"");
  EXPECT_EQ(m.RowNumber(true, 3), 0);
  EXPECT_EQ(m.RowNumber(false, 3), 4);

  // Case and white space never make a difference.
  m.OpenStringList1({L"abc"});
  m.OpenStringList2({L"A B C"});
  ASSERT_TRUE(m.DoCompare());
  EXPECT_EQ(Rows(m), "=");
  // An empty file is compared like any other.
  m.OpenStringList1({});
  m.OpenStringList2({L"one", L"two"});
  ASSERT_TRUE(m.DoCompare());
  EXPECT_EQ(Rows(m), "++");
  EXPECT_EQ(m.Stats().adds, 2);
}

TEST(DiffTextModel, NavigationMovesByBlocks) {
  TDiffTextModel m;
  m.OpenStringList1({L"a", L"b", L"c", L"d", L"e", L"f", L"g"});
  m.OpenStringList2({L"a", L"B1", L"C1", L"D1", L"e", L"F1", L"g"});
  ASSERT_TRUE(m.DoCompare());
  ASSERT_EQ(Rows(m), "=***=*=");
  EXPECT_EQ(m.FirstDiff(), 1);
  EXPECT_EQ(m.LastDiff(), 5);
  EXPECT_EQ(m.NextDiff(1), 5);  // leaves the block it starts in
  EXPECT_EQ(m.NextDiff(0), 1);  // the focused row counts as passed
  EXPECT_EQ(m.NextDiff(5), -1);
  EXPECT_EQ(m.PrevDiff(5), 3);  // the last row of the block before
  EXPECT_EQ(m.PrevDiff(2), -1);
}

TEST(DiffTextModel, CopyingMakesTheSidesEqual) {
  const Lines left{L"keep", L"left only 1", L"left only 2", L"same", L"old", L"tail"};
  const Lines right{L"keep", L"same", L"new", L"right only", L"tail"};
  for (bool ltr : {true, false}) {
    TDiffTextModel m;
    m.OpenStringList1(left);
    m.OpenStringList2(right);
    ASSERT_TRUE(m.DoCompare());
    ltr ? m.CopyDiffLTR({}) : m.CopyDiffRTL({});
    EXPECT_EQ(m.source1, ltr ? left : right) << ltr;
    EXPECT_EQ(m.source2, ltr ? left : right) << ltr;
    EXPECT_EQ(m.Stats().matches, m.RowCount(true)) << ltr;
  }
  // Only the rows chosen: the right-only line is removed from the right text.
  TDiffTextModel m;
  m.OpenStringList1({L"a", L"c"});
  m.OpenStringList2({L"a", L"b", L"c"});
  ASSERT_TRUE(m.DoCompare());
  ASSERT_EQ(Rows(m), "=+=");
  m.CopyDiffLTR({1});
  EXPECT_EQ(m.source2, (Lines{L"a", L"c"}));
  EXPECT_EQ(Rows(m), "==");
}

}  // namespace

TEST(DiffTextFile, SavingWritesTheFileBackAsItWasRead) {
  qztest::TempDir dir;
  // Read, then written back unchanged: the same bytes, in every encoding and line-end style.
  const std::string cases[] = {
      "one\r\ntwo\r\n",  // ANSI, CR LF
      "one\ntwo",        // LF, no break after the last line
      "one\rtwo\r",      // CR
      "\xEF\xBB\xBF"
      "caf\xC3\xA9\ntwo\n",                          // UTF-8 with its mark
      "caf\xC3\xA9\r\n",                             // UTF-8 without mark
      std::string("\xFF\xFEo\0n\0e\0\r\0\n\0", 12),  // UTF-16 LE
      std::string("\xFE\xFF\0o\0n\0e\0\n", 10),      // UTF-16 BE
      "",                                            // empty
      "\r\n",                                        // one empty line
      "a\n\n",                                       // ends with an empty line
      "a\n\nb",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    qztest::WriteAll(dir / L"f.txt", bytes);
    const TDiffTextFile f = LoadDiffTextFile(dir / L"f.txt");
    EXPECT_EQ(EncodeDiffTextFile(f.Lines, f), bytes);
    SaveDiffTextFile(dir / L"g.txt", f.Lines, f);
    EXPECT_EQ(qztest::ReadAll(dir / L"g.txt"), bytes);
  }
  // Mixed line ends come back as CR LF.
  qztest::WriteAll(dir / L"m.txt", "a\nb\r\nc\n");
  const TDiffTextFile m = LoadDiffTextFile(dir / L"m.txt");
  EXPECT_EQ(EncodeDiffTextFile(m.Lines, m), "a\r\nb\r\nc\r\n");
  // A line the reader gave in pieces is marked, so that saving can refuse to split it.
  qztest::WriteAll(dir / L"long.txt", std::string(5000, 'x') + "\n");
  EXPECT_TRUE(LoadDiffTextFile(dir / L"long.txt").HasSplitLines);
  EXPECT_FALSE(m.HasSplitLines);
  // A character the ANSI code page cannot hold is never written as something else.
  qztest::WriteAll(dir / L"ansi.txt", "abc\r\n");
  const TDiffTextFile a = LoadDiffTextFile(dir / L"ansi.txt");
  ASSERT_EQ(a.CharSet, csAnsi);
  EXPECT_THROW(SaveDiffTextFile(dir / L"ansi.txt", {L"\x4E2D\x6587"}, a), Exception);
  EXPECT_EQ(qztest::ReadAll(dir / L"ansi.txt"), "abc\r\n");
}

TEST(DiffTextModel, UndoTakesBackCopiesNewestFirst) {
  TDiffTextModel m;
  m.OpenStringList1({L"a", L"b", L"c"});
  m.OpenStringList2({L"a", L"x", L"c", L"d"});
  ASSERT_TRUE(m.DoCompare());
  EXPECT_FALSE(m.CanUndo());
  m.CopyDiffLTR({});
  EXPECT_EQ(m.source2, m.source1);
  EXPECT_TRUE(m.Modified(false));
  EXPECT_FALSE(m.Modified(true));
  // A copy that changes nothing is no step.
  m.CopyDiffLTR({});
  EXPECT_TRUE(m.CanUndo());
  m.OpenStringList1({L"z"});  // loading a side forgets the steps
  EXPECT_FALSE(m.CanUndo());
  m.OpenStringList1({L"a", L"b", L"c"});
  m.OpenStringList2({L"a", L"x", L"c", L"d"});
  m.DoCompare();
  m.CopyDiffRTL({});
  EXPECT_EQ(m.source1, m.source2);
  m.CopyDiffLTR({});  // the sides are equal: nothing to undo for it
  ASSERT_TRUE(m.Undo());
  EXPECT_EQ(m.source1, (std::vector<std::wstring>{L"a", L"b", L"c"}));
  EXPECT_EQ(m.source2, (std::vector<std::wstring>{L"a", L"x", L"c", L"d"}));
  EXPECT_TRUE(m.Compared());
  EXPECT_FALSE(m.Modified(true));
  EXPECT_FALSE(m.Modified(false));
  EXPECT_FALSE(m.Undo());
  // Saved after a copy, then undone: the side differs from its file again.
  m.CopyDiffLTR({});
  m.SetModified(false, false);
  m.Undo();
  EXPECT_TRUE(m.Modified(false));
}
