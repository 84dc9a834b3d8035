// Buffered text readers: marks, binary detection, line ends and long lines, across block edges.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "foundation/streams/BufferedStreamReaderWide.h"
#include "foundation/common/QZCommons.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::unique_ptr<TMemoryStream> Bytes(const std::string& data) {
  auto m = std::make_unique<TMemoryStream>();
  if (!data.empty()) m->WriteBuffer(data.data(), static_cast<int64>(data.size()));
  m->SetPosition(0);
  return m;
}

std::string Utf16(const std::wstring& s, bool bigEndian, bool mark = true) {
  std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (wchar_t c : s) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>((c >> 8) & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

struct Result {
  std::vector<std::wstring> lines;
  TEOLStyle eol;
  TStreamCharSet charset;
  TFileTypeFamily family;
  std::vector<bool> cut;  // per line: a piece whose line goes on in the next one
};

// Reads every line; afterwards the reader must keep answering -1.
Result ReadAll(const std::string& data, int32_t bufSize = 61440) {
  auto m = Bytes(data);
  TWideBufferedStreamReader r(m.get(), false, bufSize);
  Result res{{}, esUnknown, r.Charset(), r.FileTypeFamily(), {}};
  std::wstring line;
  for (int n; (n = r.GetWideLine(line)) >= 0;) {
    EXPECT_EQ(static_cast<std::size_t>(n), line.size());
    res.lines.push_back(line);
    res.cut.push_back(r.LastLineCut());
    if (res.lines.size() > 100000) break;
  }
  EXPECT_EQ(r.GetWideLine(line), -1);
  res.eol = r.EOLStyle();
  return res;
}

std::string Join(const std::vector<std::wstring>& lines) {
  std::string s;
  for (const auto& l : lines) s += "[" + UTF8Encode(l) + "]";
  return s;
}

TEST(WideBufferedStreamReader, LinesAndLineEnds) {
  struct Case {
    std::string data;
    const char* lines;
    TEOLStyle eol;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", "[a][b]", esDos}, {"a\r\nb\r\nc\nd\r\n", "[a][b][c][d]", esMixed},
      {"a\n\rb", "[a][b]", esUnix},  // LF CR is one break
      {"a\rb\r", "[a][b]", esMac},     {"a\n\nb", "[a][][b]", esUnix},
      {"\r\n\r\n", "[][][]", esDos},  // two empty lines, then one more
      {"\r\nabc", "[][abc]", esDos},  // no phantom line after a last line without a break
      {"abc", "[abc]", esUnknown},     {"", "", esUnknown},
      {"a\r", "[a]", esMac},           {"a\rb\nc", "[a][b][c]", esMixed},
  };
  for (const Case& c : cases) {
    const Result r = ReadAll(c.data);
    EXPECT_EQ(Join(r.lines), c.lines) << testing::PrintToString(c.data);
    EXPECT_EQ(r.eol, c.eol) << testing::PrintToString(c.data);
  }
}

TEST(WideBufferedStreamReader, MarksAndCharsets) {
  struct Case {
    std::string data;
    TStreamCharSet charset;
    std::wstring lines;  // lines joined with '|'
  };
  const std::wstring text = L"h\u00e9llo\r\nw\u00f6rld \u4e2d\U0001F600\r\n";
  const Case cases[] = {
      {Utf16(text, false), csUnicode, L"h\u00e9llo|w\u00f6rld \u4e2d\U0001F600"},
      {Utf16(text, true), csUnicodeSwapped, L"h\u00e9llo|w\u00f6rld \u4e2d\U0001F600"},
      {"\xEF\xBB\xBF" + UTF8Encode(text), csUtf8, L"h\u00e9llo|w\u00f6rld \u4e2d\U0001F600"},
      {UTF8Encode(text), csUtf8, L"h\u00e9llo|w\u00f6rld \u4e2d\U0001F600"},  // UTF-8 without a mark
      {"plain ascii\r\nonly\r\n", csAnsi, L"plain ascii|only"},
      {"\xEF\xBB", csAnsi, L"\u00ef\u00bb"},  // too short for a mark
      {"\xFF\xFE", csUnicode, L""},           // a mark and nothing else
      {std::string("\xFF\xFE"
                   "a\0b",
                   5),
       csUnicode, L"a\u0062"},  // odd last byte: a unit of its own
  };
  for (const Case& c : cases) {
    const Result r = ReadAll(c.data);
    std::wstring joined;
    for (std::size_t i = 0; i < r.lines.size(); ++i) joined += (i ? L"|" : L"") + r.lines[i];
    EXPECT_EQ(r.charset, c.charset) << testing::PrintToString(c.data);
    EXPECT_EQ(joined, c.lines) << testing::PrintToString(c.data);
  }
  // An empty file: at the end at once, ANSI.
  const Result empty = ReadAll("");
  EXPECT_TRUE(empty.lines.empty());
  EXPECT_EQ(empty.charset, csAnsi);
}

TEST(WideBufferedStreamReader, InvalidUtf8LineFallsBackToAnsi) {
  const std::string bad = "caf\xE9 cr\xE8me";  // ANSI bytes, not UTF-8
  const Result r = ReadAll(
      "\xEF\xBB\xBF"
      "na\xC3\xAFve\r\n" +
      bad + "\r\n");
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], L"na\u00efve");
  EXPECT_EQ(r.lines[1], AnsiToString(bad));
  EXPECT_EQ(r.lines[1].size(), bad.size());
  // Without a mark, a file that is not UTF-8 stays ANSI.
  EXPECT_EQ(ReadAll(bad + "\r\n").charset, csAnsi);
}

// Without a mark, the whole file decides between UTF-8 and the code page, for the line reader
// and for the encoding detection alike: valid UTF-8 throughout is UTF-8 wherever its first
// character beyond ASCII lies; a sequence that is not UTF-8, however late, makes all of it ANSI,
// the lines read before it included.
TEST(WideBufferedStreamReader, Utf8WithoutAMarkIsJudgedByTheWholeFile) {
  const std::string word = "\xC3\x89-CR\xC3\x88ME";  // É-CRÈME
  // ASCII lines and then ASCII letters up to offset At, where the word begins.
  auto upTo = [](std::size_t At) {
    std::string s;
    while (s.size() + 80 < At) s += std::string(78, 'a') + "\r\n";
    return s + std::string(At - s.size(), 'b');
  };
  const std::size_t beyond = 3u << 20;
  struct Case {
    const char* name;
    std::string data;
    TStreamCharSet charset;
  } cases[] = {
      {"mark", "\xEF\xBB\xBF" + word + "\r\nend\r\n", csUtf8},
      {"first beyond ASCII at 0", word + "\r\nend\r\n", csUtf8},
      {"at 64 KiB - 1", upTo(65535) + word + "\r\nend\r\n", csUtf8},
      {"at 64 KiB + 1", upTo(65537) + word + "\r\nend\r\n", csUtf8},
      {"far beyond", upTo(beyond) + word + "\r\nend\r\n", csUtf8},
      {"invalid sequence late", upTo(10) + word + "\r\n" + upTo(beyond) + "\xE9t\xE9\r\nend\r\n", csAnsi},
  };
  for (const Case& c : cases) {
    for (int32_t block : {61440, 4099}) {
      auto m = Bytes(c.data);
      TWideBufferedStreamReader r(m.get(), false, block);
      std::vector<std::wstring> lines;
      r.GetWideLines(lines);
      EXPECT_EQ(r.Charset(), c.charset) << c.name;
      // One line per line break, each in the file's encoding.
      std::vector<std::string> raw;
      for (std::size_t from = c.data.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; from < c.data.size();) {
        const std::size_t end = c.data.find("\r\n", from);
        raw.push_back(c.data.substr(from, end - from));
        from = end + 2;
      }
      ASSERT_EQ(lines.size(), raw.size()) << c.name;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::wstring want = c.charset == csUtf8 ? UTF8ToString(raw[i]) : AnsiToString(raw[i]);
        if (lines[i] != want) {
          ADD_FAILURE() << c.name << ", block " << block << ": line " << i << " reads " << UTF8Encode(lines[i]);
          break;
        }
      }
      if (c.charset == csUtf8) {
        const std::wstring shown = L"\u00c9-CR\u00c8ME";
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::wstring& l) {
          return l.size() >= shown.size() && l.compare(l.size() - shown.size(), shown.size(), shown) == 0;
        })) << c.name;
      }
    }
    auto m = Bytes(c.data);
    EXPECT_EQ(DetectStreamEncoding(*m), c.charset == csUtf8 ? TEncoding::UTF8() : TEncoding::ANSI()) << c.name;
  }
}

TEST(WideBufferedStreamReader, BinaryDetection) {
  std::string late(2048, 'x');
  late[2047] = '\x01';  // the last byte of the window is not examined
  std::string early(2048, 'x');
  early[2046] = '\x01';
  struct Case {
    std::string data;
    TFileTypeFamily family;
  };
  const Case cases[] = {
      {"ab\x01"
       "cd",
       ftfBinary},
      {"tabs\tand\r\nbreaks\n", ftfText},
      {early, ftfBinary},
      {late, ftfText},
      {"\x01", ftfText},                     // a 1-byte file is always text
      {Utf16(L"a\u0001b", false), ftfText},  // UTF-16 is always text
      {std::string("\0\0\0\0", 4), ftfBinary},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.data).family, c.family) << testing::PrintToString(c.data);
}

TEST(WideBufferedStreamReader, LongLinesComeInPieces) {
  const Result r = ReadAll(std::string(5000, 'q') + "\r\nend\r\n");
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0].size(), 2047u);
  EXPECT_EQ(r.lines[1].size(), 2047u);
  EXPECT_EQ(r.lines[2].size(), 906u);
  EXPECT_EQ(r.lines[3], L"end");
  EXPECT_EQ(r.cut, (std::vector<bool>{true, true, false, false}));

  // A line of exactly 2,047 characters: its break does not make an empty line of its own.
  EXPECT_EQ(ReadAll(std::string(2047, 'q') + "\r\nx\r\n").lines.size(), 2u);
  EXPECT_EQ(ReadAll(std::string(2047, 'q') + "\r\nx\r\n").cut, (std::vector<bool>{false, false}));
  EXPECT_EQ(ReadAll(std::string(2047, 'q')).cut, (std::vector<bool>{false}));

  // UTF-8: never cut inside a character (the second piece would turn into ANSI garbage).
  std::wstring wide(2046, L'a');
  wide += L"\u00e9\u00e9\u00e9";
  const Result u = ReadAll("\xEF\xBB\xBF" + UTF8Encode(wide));
  ASSERT_EQ(u.lines.size(), 2u);
  EXPECT_EQ(u.lines[0] + u.lines[1], wide);
  EXPECT_EQ(u.lines[1], L"\u00e9\u00e9\u00e9");
  EXPECT_EQ(u.cut, (std::vector<bool>{true, false}));

  // UTF-16: a surrogate pair is never split.
  std::wstring pairs(2046, L'b');
  pairs += L"\U0001F600";
  const Result s = ReadAll(Utf16(pairs, false));
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(s.lines[0].size(), 2046u);
  EXPECT_EQ(s.lines[1], L"\U0001F600");
  EXPECT_EQ(s.cut, (std::vector<bool>{true, false}));
  // UTF-16 pieces of a long line, and a line of exactly the limit.
  EXPECT_EQ(ReadAll(Utf16(std::wstring(5000, L'w') + L"\nend", false)).cut,
            (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(ReadAll(Utf16(std::wstring(2047, L'w') + L"\nend", false)).cut, (std::vector<bool>{false, false}));
}

// The same text read through blocks of every small size gives the same lines and style: no
// character, CR LF pair or surrogate pair is split wrongly where a block ends.
TEST(WideBufferedStreamReader, BlockEdgesChangeNothing) {
  const std::wstring text = L"one\r\ntwo\n\rthree\r\r\nf\u00f6ur \U0001F600\r\n\r\nlast";
  const std::string inputs[] = {
      "one\r\ntwo\r\n\r\nthree\rfour\nfive\n\rsix\r\n",
      Utf16(text, false),
      Utf16(text, true),
      "\xEF\xBB\xBF" + UTF8Encode(text),
      UTF8Encode(text),
  };
  for (const std::string& in : inputs) {
    const Result whole = ReadAll(in);
    for (int32_t size = 2; size <= 19; ++size) {
      const Result small = ReadAll(in, size);
      EXPECT_EQ(Join(small.lines), Join(whole.lines)) << "block " << size << " " << testing::PrintToString(in);
      EXPECT_EQ(small.eol, whole.eol) << "block " << size;
      EXPECT_EQ(small.charset, whole.charset) << "block " << size;
    }
  }
  EXPECT_EQ(Join(ReadAll(Utf16(text, true)).lines), "[one][two][three][][f\xC3\xB6ur \xF0\x9F\x98\x80][][last]");
}

TEST(WideBufferedStreamReader, NulInsideALineIsKept) {
  // Cutting the line at the NUL would make different lines look equal to the compare.
  const Result r = ReadAll(Utf16(std::wstring(L"ab\0cd\r\nab\0xy", 13), false));
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], std::wstring(L"ab\0cd", 5));
  EXPECT_NE(r.lines[0], r.lines[1]);
}

TEST(WideBufferedStreamReader, MaxLineLength) {
  auto m = Bytes("abcdef\r\n");
  TWideBufferedStreamReader r(m.get(), false, 61440);
  EXPECT_EQ(r.MaxLineLength(), 2048);
  try {
    r.SetMaxLineLength(2049);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), L"Please choose a shorter line length value. Maximum autorized : 2048");
  }
  EXPECT_THROW(r.SetMaxLineLength(1), Exception);
  r.SetMaxLineLength(4);
  std::wstring line;
  EXPECT_EQ(r.GetWideLine(line), 3);
  EXPECT_EQ(line, L"abc");
  EXPECT_EQ(r.GetWideLine(line), 3);
  EXPECT_EQ(line, L"def");
  EXPECT_EQ(r.GetWideLine(line), -1);
}

TEST(BufferedStreamReader, BytesLinesAndPositions) {
  auto m = Bytes("alpha\r\nbeta\ngamma\r\n");
  TBufferedStreamReader r(m.get(), false, 4);
  std::string s;
  EXPECT_EQ(r.GetLine(s, false), 7);
  EXPECT_EQ(s, "alpha\r\n");
  EXPECT_EQ(r.GetPosition(), 7);
  EXPECT_EQ(r.GetLine(s, true), 10);  // the lone LF is not the delimiter
  EXPECT_EQ(s, "beta\ngamma");
  EXPECT_EQ(r.GetLine(s, true), -1);
  r.SetPosition(1);
  EXPECT_EQ(r.GetChar(), 'l');
  EXPECT_EQ(r.ReadString(3), "pha");
  EXPECT_EQ(r.GetSize(), 19);
  r.SetLineDelimiter("\n");
  EXPECT_EQ(r.GetLine(s, true), 1);
  EXPECT_EQ(s, "\r");
  EXPECT_EQ(r.DataString(), "alpha\r\nbeta\ngamma\r\n");
  r.SetPosition(19);
  EXPECT_EQ(r.GetChar(), -1);
}

TEST(BufferedStreamReader, RefusesWritingAndBadArguments) {
  auto m = Bytes("x");
  TBufferedStreamReader r(m.get(), false, 16);
  const std::pair<const wchar_t*, std::function<void()>> refused[] = {
      {L"Write: illegal operation on a buffered reader", [&] { r.Write("a", 1); }},
      {L"WriteString: illegal operation on a buffered reader", [&] { r.WriteString("a"); }},
      {L"PutChar: illegal operation on a buffered reader", [&] { r.PutChar('a'); }},
      {L"PutLine: illegal operation on a buffered reader", [&] { r.PutLine("a", true); }},
      {L"Flush: illegal operation on a buffered reader", [&] { r.Flush(); }},
      {L"FlushBuffer: illegal operation on a buffered reader", [&] { r.FlushBuffer(); }},
      {L"SetSize: illegal operation on a buffered reader", [&] { r.SetSize(0); }},
  };
  for (const auto& [message, call] : refused) {
    try {
      call();
      ADD_FAILURE() << "no exception for " << UTF8Encode(message);
    } catch (const EBufferedStreamReader& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  try {
    TBufferedStreamReader bad(nullptr, false, 16);
    ADD_FAILURE() << "no exception";
  } catch (const EBufferedStreamReader& e) {
    EXPECT_EQ(e.Message(), L"TBufferedStreamReader.Create: need a valid TFileStream");
  }
  // A block must hold one UTF-16 unit; a stream handed over is freed all the same.
  for (const int32_t size : {1, 0, -16}) {
    bool freed = false;
    struct Owned : TMemoryStream {
      bool* freed;
      explicit Owned(bool* f) : freed(f) {}
      ~Owned() override { *freed = true; }
    };
    try {
      TBufferedStreamReader bad(new Owned(&freed), true, size);
      ADD_FAILURE() << "no exception for size " << size;
    } catch (const EBufferedStreamReader& e) {
      EXPECT_EQ(e.Message(), L"TBufferedStreamReader.Create: the buffer size must be at least 2 bytes");
    }
    EXPECT_TRUE(freed) << size;
  }
}

// The way the text tools open a file: read sharing, a 61,440-byte block, the stream not owned.
TEST(WideBufferedStreamReader, ReadsAFileStream) {
  qztest::TempDir dir;
  const std::wstring path = dir / L"lines.txt";
  std::string data;
  for (int i = 0; i < 20000; ++i) data += "line " + std::to_string(i) + "\r\n";
  {
    TFileStream out(path, fmCreate);
    out.WriteBuffer(data.data(), static_cast<int64>(data.size()));
  }
  {
    TFileStream in(path, fmOpenRead | fmShareDenyNone);
    TWideBufferedStreamReader r(&in, false, 61440);
    std::wstring line;
    int count = 0;
    while (r.GetWideLine(line) >= 0) {
      if (line != L"line " + std::to_wstring(count)) {
        ADD_FAILURE() << "line " << count << " reads " << UTF8Encode(line);
        break;
      }
      ++count;
    }
    EXPECT_EQ(count, 20000);
    EXPECT_EQ(r.EOLStyle(), esDos);
    EXPECT_EQ(r.Charset(), csAnsi);
  }
  DeleteFileW(path.c_str());
}

}  // namespace
