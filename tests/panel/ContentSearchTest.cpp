// Content search: encodings by mark, case folding, whole words, negation, occurrences inside a
// broken partial match, matches across block edges, and files that cannot be read.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>

#include "common/TempDir.h"
#include "panel/search/FindFileW.h"
#include "platform/rtl/Classes.h"

namespace {

enum Enc { Ansi, Utf16LE, Utf16BE, Utf8 };
const char* EncName(Enc e) {
  return e == Ansi ? "ANSI" : e == Utf16LE ? "UTF-16LE" : e == Utf16BE ? "UTF-16BE" : "UTF-8";
}

// The text as a file of that encoding would hold it, with its mark.
std::string Encode(const std::wstring& text, Enc e) {
  if (e == Ansi) return StringToAnsi(text);
  if (e == Utf8) return "\xEF\xBB\xBF" + UTF8Encode(text);
  std::string out = e == Utf16LE ? "\xFF\xFE" : "\xFE\xFF";
  for (wchar_t c : text) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>((c >> 8) & 0xFF);
    out += e == Utf16LE ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

bool Contains(const std::string& bytes, const std::wstring& phrase, TContentSearchOptions options,
              int32_t block = ContentBlockSize) {
  TMemoryStream m;
  if (!bytes.empty()) m.WriteBuffer(bytes.data(), static_cast<int64>(bytes.size()));
  m.SetPosition(0);
  return StreamContainsPhrase(m, TStringVariants::FromPhrase(phrase), options, TScanControl{block, nullptr});
}

constexpr TContentSearchOptions CS = csoCaseSensitive, WW = csoWholeWord, NEG = csoNegate;

TEST(ContentSearch, PhrasesInEveryEncoding) {
  struct Case {
    const wchar_t* text;
    const wchar_t* phrase;
    TContentSearchOptions options;
    bool expected;
  } cases[] = {
      // Occurrences that start inside a broken partial match.
      {L"aaab", L"aab", CS, true},
      {L"abababc", L"ababc", CS, true},
      {L"xxabcabcabd", L"abcabd", CS, true},
      {L"aab", L"aab", CS, true},
      {L"aa", L"aab", CS, false},
      // Case folding.
      {L"xx abc yy", L"ABC", 0, true},
      {L"xx abc yy", L"ABC", CS, false},
      {L"xx ABC yy", L"abc", 0, true},
      // Whole words: neighbours, file edges, a rejected first occurrence before a good one.
      {L"x abc.", L"abc", WW, true},
      {L"xabc", L"abc", WW, false},
      {L"abcd", L"abc", WW, false},
      {L"abc", L"abc", WW, true},
      {L"abc def", L"abc", WW, true},
      {L"def abc", L"abc", WW, true},
      {L"abcd xabc abc", L"abc", WW, true},
      {L"abcd xabc abcx", L"abc", WW, false},
      {L"two words here", L"words here", WW | CS, true},
      // Negation.
      {L"nothing to see", L"abc", NEG, true},
      {L"there is abc", L"abc", NEG, false},
      {L"xabc", L"abc", WW | NEG, true},
      // An empty phrase is in every file.
      {L"anything", L"", 0, true},
      {L"", L"", NEG, false},
      {L"", L"a", 0, false},
  };
  for (Enc e : {Ansi, Utf16LE, Utf16BE, Utf8}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(EncName(e)) + " text \"" + UTF8Encode(c.text) + "\" phrase \"" + UTF8Encode(c.phrase) +
                   "\" options " + std::to_string(c.options));
      EXPECT_EQ(Contains(Encode(c.text, e), c.phrase, c.options), c.expected);
      // The same with tiny blocks: every occurrence straddles an edge somewhere.
      EXPECT_EQ(Contains(Encode(c.text, e), c.phrase, c.options, 16), c.expected);
    }
  }
}

TEST(ContentSearch, LettersBeyondAscii) {
  struct Case {
    Enc enc;
    const wchar_t* text;
    const wchar_t* phrase;
    TContentSearchOptions options;
    bool expected;
  } cases[] = {
      // A whole word directly after a two-byte UTF-8 letter is not a whole word; after a space it is.
      {Utf8, L"caf\u00E9abc", L"abc", WW, false},
      {Utf8, L"caf\u00E9 abc", L"abc", WW, true},
      {Utf8, L"abc\u00E9", L"abc", WW, false},
      {Utf8, L"\u0434abc", L"abc", WW, false},  // a Cyrillic letter before
      {Utf16LE, L"\u0434abc", L"abc", WW, false},
      {Utf16BE, L"x\u0434 abc", L"abc", WW, true},
      {Ansi, L"caf\u00E9abc", L"abc", WW, false},  // é is a letter of the ANSI code page too
      // Case folding of letters beyond ASCII, in UTF-8 as in UTF-16.
      {Utf8, L"un \u00E9t\u00E9 chaud", L"\u00C9T\u00C9", 0, true},
      {Utf8, L"un \u00E9t\u00E9 chaud", L"\u00C9T\u00C9", CS, false},
      {Utf16LE, L"\u043F\u0440\u0438\u0432\u0435\u0442", L"\u041F\u0420\u0418", 0, true},
      {Utf16LE, L"Gr\u00FC\u00DFe", L"GR\u00DC\u00DFE", 0, true},
      {Utf16LE, L"Gr\u00FC\u00DFe", L"Gr\u00DC\u00DFe", CS, false},
      {Utf16BE, L"GR\u00DC\u00DFE", L"gr\u00FC\u00DFe", 0, true},
      {Utf16BE, L"GR\u00DC\u00DFE", L"GR\u00DC\u00DFE", CS, true},
      {Utf8, L"\u043F\u0440\u0438\u0432\u0435\u0442", L"\u041F\u0420\u0418", 0, true},
      {Ansi, L"un \u00E9t\u00E9 chaud", L"\u00C9T\u00C9", 0, true},
      // A phrase that the ANSI code page cannot hold is never in an ANSI file (no "?" stand-in).
      {Ansi, L"a ? b", L"\u0434", 0, false},
      {Utf8, L"a \u0434 b", L"\u0434", CS, true},
      // Characters beyond the basic plane.
      {Utf8, L"x \U0001F600 y", L"\U0001F600 y", CS | WW, true},
      {Utf8, L"x \U0001F600 y", L"\U0001F600 Y", 0, true},
      // Malformed UTF-8 bytes do not stop the scan.
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(EncName(c.enc)) + " \"" + UTF8Encode(c.text) + "\" / \"" + UTF8Encode(c.phrase) + "\"");
    EXPECT_EQ(Contains(Encode(c.text, c.enc), c.phrase, c.options), c.expected);
    EXPECT_EQ(Contains(Encode(c.text, c.enc), c.phrase, c.options, 16), c.expected);
  }
  EXPECT_TRUE(Contains("\xEF\xBB\xBF\xC3\xFF\x80 abc", L"ABC", WW));
  EXPECT_TRUE(Contains("\xEF\xBB\xBF\xE2\x82", L"\uFFFD", CS | WW));  // a cut character at the end
}

// Without a mark a file is UTF-8 when all of it is (the one judgement of every reader of text),
// wherever its first character beyond ASCII lies; a bad byte anywhere makes it the code page's.
TEST(ContentSearch, UTF8WithoutAMarkIsJudgedOnTheWholeFile) {
  const std::string Ascii(100000, 'a');
  const std::string Cafe = UTF8Encode(L"caf\u00E9");
  struct Case {
    const char* What;
    std::string Bytes;
    const wchar_t* Phrase;
    bool Expected;
  } cases[] = {
      {"UTF-8 late", Ascii + " " + Cafe, L"caf\u00E9", true},
      {"UTF-8 late, case folded", Ascii + " " + Cafe, L"CAF\u00C9", true},
      {"UTF-8 early", Cafe + " " + Ascii, L"CAF\u00C9", true},
      {"UTF-8, then a byte that is not", Cafe + " " + Ascii + " \xE9t\xE9", L"\u00E9t\u00E9", true},
      {"UTF-8, then a byte that is not: the UTF-8 word is code-page text", Cafe + " " + Ascii + " \xE9", L"caf\u00E9",
       false},
      {"code page", Ascii + " caf\xE9", L"caf\u00E9", true},
      {"ASCII phrase in UTF-8", Ascii + " " + Cafe, L"caf", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Contains(c.Bytes, c.Phrase, 0), c.Expected);
    EXPECT_EQ(Contains(c.Bytes, c.Phrase, 0, 16), c.Expected);
  }
  // Byte for byte (case-sensitive): the phrase's UTF-8 bytes.
  EXPECT_TRUE(Contains(Ascii + " " + Cafe, L"caf\u00E9", CS, 16));
  EXPECT_FALSE(Contains(Ascii + " " + Cafe, L"CAF\u00C9", CS));
}

TEST(ContentSearch, MarksAndShortFiles) {
  // One or two bytes: no room for a mark, scanned as ANSI from the start.
  EXPECT_TRUE(Contains("a", L"a", CS));
  EXPECT_TRUE(Contains("a", L"A", WW));
  EXPECT_FALSE(Contains("", L"a", 0));
  EXPECT_TRUE(Contains("\xEF\xBBx", L"X", 0));  // a cut UTF-8 mark: ANSI text
  // An odd last byte of UTF-16 is ignored.
  EXPECT_TRUE(Contains(Encode(L"abc", Utf16LE) + "d", L"abc", WW));
  EXPECT_FALSE(Contains(Encode(L"ab", Utf16LE) + "c", L"abc", 0));
  // Without a mark UTF-16 text is bytes with zeros between the letters.
  EXPECT_FALSE(Contains(Encode(L"abc", Utf16LE).substr(2), L"abc", 0));
}

// A case-sensitive search of UTF-16 compares the phrase's bytes as read: they count only where
// they start a unit, never one byte off (where they are other units), and an occurrence one byte
// off does not hide a true one after it, across a block edge or not.
TEST(ContentSearch, Utf16BytesCountOnlyAtUnitStarts) {
  for (Enc e : {Utf16LE, Utf16BE}) {
    const std::string phrase = Encode(L"K\u00F6ln", e).substr(2);
    // 10 units, then the phrase's bytes one byte off, then one more byte: an even count again.
    const std::string oneOff = Encode(L"some text ", e) + "x" + phrase + "y";
    const std::string after = Encode(L"and K\u00F6ln, too", e).substr(2);
    for (int32_t block : {16, 17, 64, ContentBlockSize}) {
      SCOPED_TRACE(std::string(EncName(e)) + " block " + std::to_string(block));
      for (TContentSearchOptions o : {CS, TContentSearchOptions(CS | WW)}) {
        EXPECT_FALSE(Contains(oneOff, L"K\u00F6ln", o, block));
        EXPECT_TRUE(Contains(oneOff, L"K\u00F6ln", o | NEG, block));
        EXPECT_TRUE(Contains(oneOff + after, L"K\u00F6ln", o, block));
        EXPECT_FALSE(Contains(oneOff + "z" + after, L"K\u00F6ln", o, block));  // one byte off again
      }
    }
  }
}

// Long texts, so the scan compares many units at once: the phrase (as written, in other cases,
// with a sign that folds to one of its letters, or cut short) at every position of a stretch of
// ordinary words, in each encoding and with each option, agrees with a plain search of every
// position through the same fold and letter tables.
TEST(ContentSearch, LongTextsAgreeWithAPlainSearch) {
  const TSearchCharTables& t = SearchCharTables();
  auto reference = [&](const std::wstring& text, const std::wstring& phrase, TContentSearchOptions o) {
    const uint16_t* fold = (o & CS) ? t.WideIdentity.data() : t.WideLower.data();
    auto unit = [](wchar_t c) { return static_cast<uint16_t>(c); };
    for (size_t p = 0; p + phrase.size() <= text.size(); ++p) {
      size_t k = 0;
      while (k < phrase.size() && fold[unit(text[p + k])] == fold[unit(phrase[k])]) ++k;
      if (k < phrase.size()) continue;
      if (o & WW) {
        const uint16_t before = p > 0 ? unit(text[p - 1]) : 0;
        const uint16_t after = p + phrase.size() < text.size() ? unit(text[p + phrase.size()]) : 0;
        if (!t.WideDelimiter[before] || !t.WideDelimiter[after]) continue;
      }
      return true;
    }
    return false;
  };
  const std::wstring words = L"alpha beta kelvin gamma delta ";
  std::wstring filler;
  while (filler.size() < 120) filler += words;
  struct Phrase {
    const wchar_t* phrase;
    const wchar_t* planted;  // what stands in the text
  } phrases[] = {
      {L"Gr\u00FC\u00DFe aus K\u00F6ln", L"Gr\u00FC\u00DFe aus K\u00F6ln"},
      {L"Gr\u00FC\u00DFe aus K\u00F6ln", L"GR\u00DC\u00DFE AUS K\u00D6LN"},
      {L"Gr\u00FC\u00DFe aus K\u00F6ln", L"Gr\u00FC\u00DFe aus K\u00F6l"},
      {L"kelvin", L"\u212Aelvin"},  // the Kelvin sign folds to "k" where the tables say so
      {L"QZ", L"qz"},
      {L"QZ", L"QZ"},
      {L"x", L"X"},
      {L"\u0434\u0430", L"\u0414\u0410"},
      {L"beta kel", L"beta kel"},  // common letters only, and also in the filler
  };
  for (const auto& ph : phrases) {
    for (size_t at = 0; at < 40; ++at) {
      const std::wstring text = filler.substr(0, at) + ph.planted + filler.substr(at) + filler;
      for (TContentSearchOptions o : {TContentSearchOptions(0), CS, WW, TContentSearchOptions(CS | WW)}) {
        const bool expected = reference(text, ph.phrase, o);
        for (Enc e : {Utf16LE, Utf16BE, Ansi}) {
          if (e == Ansi && (!CanEncode(text, 0) || !CanEncode(ph.phrase, 0))) continue;
          SCOPED_TRACE(std::string(EncName(e)) + " \"" + UTF8Encode(ph.planted) + "\" at " + std::to_string(at) +
                       " options " + std::to_string(o));
          EXPECT_EQ(Contains(Encode(text, e), ph.phrase, o), expected);
          EXPECT_EQ(Contains(Encode(text, e), ph.phrase, o, 64), expected);
        }
      }
    }
  }
}

// The phrase at every position around a block edge, with the whole-word neighbour on either side
// of the edge; each encoding, a small block and the real one.
TEST(ContentSearch, MatchesAcrossBlockEdges) {
  for (Enc e : {Ansi, Utf16LE, Utf16BE, Utf8}) {
    for (int32_t block : {16, 17, ContentBlockSize}) {
      const size_t unitBytes = (e == Utf16LE || e == Utf16BE) ? 2 : 1;
      const size_t markBytes = e == Ansi ? 0 : e == Utf8 ? 3 : 2;
      const size_t edgeUnits = static_cast<size_t>(block) / unitBytes;
      for (size_t before = edgeUnits > 12 ? edgeUnits - 12 : 0; before < edgeUnits + 4; ++before) {
        // UTF-8 fills with a two-byte letter, so characters are cut by the edge as well.
        if (before * unitBytes < markBytes) continue;
        const size_t room = before * unitBytes - markBytes;
        std::wstring filler = e == Utf8 ? std::wstring(room / 2, L'\u00E9') + std::wstring(room % 2, L'x')
                                        : std::wstring(room / unitBytes, L'x');
        const std::wstring word = L"needle";
        SCOPED_TRACE(std::string(EncName(e)) + " block " + std::to_string(block) + " at " + std::to_string(before));
        EXPECT_TRUE(Contains(Encode(filler + L" " + word + L" tail", e), L"NEEDLE", WW, block));
        EXPECT_FALSE(Contains(Encode(filler + L" " + word + L"s tail", e), L"needle", WW, block));
        EXPECT_FALSE(Contains(Encode(filler + L"s" + word + L" tail", e), L"needle", WW, block));
        EXPECT_TRUE(Contains(Encode(filler + L"nneedle", e), L"needle", CS, block));
        if (!filler.empty()) {
          EXPECT_FALSE(Contains(Encode(filler + word + L" tail", e), L"needle", WW, block)) << "after a letter";
        }
      }
    }
  }
}

TEST(ContentSearch, FilesOnDisk) {
  qztest::TempDir dir;
  // A UTF-16 big-endian file with the phrase split across the first two read blocks.
  const size_t units = ContentBlockSize / 2;
  std::wstring text(units - 1 - 3, L'-');  // the mark takes one unit
  text += L"split phrase here";
  qztest::WriteAll(dir / L"be.txt", Encode(text, Utf16BE));
  TStringVariants v = TStringVariants::FromPhrase(L"Split Phrase");
  EXPECT_TRUE(FileContainsPhrase(dir / L"be.txt", v, WW));
  EXPECT_FALSE(FileContainsPhrase(dir / L"be.txt", v, WW | NEG));

  // Missing and locked files raise with the Windows error; the criterion says no match, with or
  // without negation, and hands the error on.
  TContentCriteria crit;
  crit.SetPhrase(L"abc");
  for (TContentSearchOptions o : {TContentSearchOptions(0), NEG}) {
    crit.Options = o;
    uint32_t err = 0;
    EXPECT_FALSE(crit.Matches(dir / L"missing.txt", &err));
    EXPECT_EQ(err, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  }
  qztest::WriteAll(dir / L"locked.txt", "abc");
  HANDLE h = CreateFileW((dir / L"locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  crit.Options = NEG;
  uint32_t err = 0;
  EXPECT_FALSE(crit.Matches(dir / L"locked.txt", &err));
  EXPECT_EQ(err, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  try {
    FileContainsPhrase(dir / L"locked.txt", v, 0);
    ADD_FAILURE() << "no error for a locked file";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  }
  CloseHandle(h);
  crit.Options = 0;
  EXPECT_TRUE(crit.Matches(dir / L"locked.txt", &err));
  // A file open for writing elsewhere is still read (deny none).
  h = CreateFileW((dir / L"locked.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_TRUE(crit.Matches(dir / L"locked.txt"));
  CloseHandle(h);
}

// A stream that counts its reads.
class CountingStream : public TMemoryStream {
 public:
  int Reads = 0;
  int32_t Read(void* Buffer, int32_t Count) override {
    ++Reads;
    return TMemoryStream::Read(Buffer, Count);
  }
};

TEST(ContentSearch, CancelStopsBeforeTheNextBlock) {
  // A search being aborted does not read a large file to its end: the flag is polled before
  // every block, in every scanner.
  for (Enc e : {Ansi, Utf16LE, Utf8}) {
    SCOPED_TRACE(EncName(e));
    const std::string bytes = Encode(std::wstring(4096, L'x'), e);
    std::atomic<bool> cancel{false};
    CountingStream m;
    m.WriteBuffer(bytes.data(), static_cast<int64>(bytes.size()));
    m.SetPosition(0);
    const TStringVariants v = TStringVariants::FromPhrase(L"absent");
    EXPECT_FALSE(StreamContainsPhrase(m, v, 0, TScanControl{64, &cancel}));
    const int fullReads = m.Reads;
    EXPECT_GT(fullReads, 60);
    cancel = true;
    m.Reads = 0;
    m.SetPosition(0);
    EXPECT_THROW(StreamContainsPhrase(m, v, 0, TScanControl{64, &cancel}), EAbort);
    EXPECT_LE(m.Reads, 1);  // the mark only
  }
  // The criterion takes a cancelled read as no match and no error.
  qztest::TempDir dir;
  qztest::WriteAll(dir / L"f.txt", "abc");
  TContentCriteria crit;
  crit.SetPhrase(L"abc");
  crit.Options = csoNegate;
  std::atomic<bool> cancel{true};
  uint32_t err = 0;
  EXPECT_FALSE(crit.Matches(dir / L"f.txt", &err, &cancel));
  EXPECT_EQ(err, 0u);
}

TEST(ContentSearch, WildcardMatch) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* subject;
    bool expected;
  } cases[] = {
      {L"*.txt", L"C:\\a\\b.TXT", true},
      {L"*.txt", L"C:\\a\\b.txt.bak", false},
      {L"*\\sub\\*", L"C:\\x\\SUB\\y.", true},
      {L"*\\sub\\*", L"C:\\x\\subs\\y.", false},
      {L"a?c", L"abc", true},
      {L"a?c", L"ac", false},
      {L"*b*b*", L"abcbd", true},
      {L"*bb", L"abab", false},
      {L"*ab", L"aab", true},  // the first occurrence of "a" fails, the next one fits
      {L"*?", L"", true},      // a star run, then nothing left to match
      {L"a*?", L"a", true},    // "*?" acts as a lone "*"
      {L"abc*", L"abc", true},
      {L"", L"", true},
      {L"", L"x", false},
      {L"\u00C9t\u00E9", L"\u00E9T\u00C9", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.pattern) + " ~ " + UTF8Encode(c.subject));
    EXPECT_EQ(WildcardMatch(c.pattern, c.subject), c.expected);
  }
}

}  // namespace
