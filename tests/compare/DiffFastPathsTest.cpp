// The fast paths of the line compare against what they stand in for: the engines against
// fingerprints of their results taken before their speed-ups, and the file keys against the wide
// reader's lines keyed one by one with LineHash.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "compare/engine/Diff.h"
#include "compare/engine/DiffCrc32.h"
#include "compare/engine/DiffLineKeys.h"
#include "compare/DiffTestSupport.h"
#include "compare/engine/Diff_ND.h"
#include "compare/engine/Diff_NP.h"
#include "foundation/streams/BufferedStreamReaderWide.h"
#include "platform/rtl/Classes.h"

namespace {

using namespace difftest;

// FNV-1a over every field of every record and the statistics, in order.
struct Fingerprint {
  std::uint64_t h = 1469598103934665603ull;
  void Add(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  template <class E>
  void AddRecords(const E& engine) {
    for (const auto& r : engine.CompareList()) {
      Add(static_cast<std::uint64_t>(static_cast<int>(r.Kind)));
      Add(static_cast<std::uint64_t>(static_cast<std::int64_t>(r.oldIndex1)));
      Add(static_cast<std::uint64_t>(static_cast<std::int64_t>(r.oldIndex2)));
      Add(static_cast<std::uint64_t>(r.chr1));
      Add(static_cast<std::uint64_t>(r.chr2));
      Add(static_cast<std::uint64_t>(r.int1));
      Add(static_cast<std::uint64_t>(r.int2));
    }
    const auto& s = engine.DiffStats();
    Add(static_cast<std::uint64_t>(s.matches));
    Add(static_cast<std::uint64_t>(s.adds));
    Add(static_cast<std::uint64_t>(s.deletes));
    Add(static_cast<std::uint64_t>(s.modifies));
  }
};

// Sequences of the shapes the line compare meets: scattered changes in unique lines, blocks
// inserted, deleted or moved, runs of repeated lines (blank lines), small alphabets.
void RandomPair(std::mt19937& rng, IntList& a, IntList& b) {
  const unsigned shape = rng() % 4;
  const unsigned alphabet = shape == 0 ? 2 + rng() % 4 : shape == 1 ? 40 : 1000000;
  a.resize(rng() % (shape == 3 ? 2000 : 300));
  for (std::size_t i = 0; i < a.size(); ++i)
    a[i] = shape == 3 ? static_cast<std::uint32_t>(i) * 7 + 1 : rng() % alphabet;
  if (shape == 1)  // blank lines between blocks
    for (auto& v : a)
      if (rng() % 5 == 0) v = 0;
  b = a;
  for (int e = static_cast<int>(rng() % (shape == 3 ? 200 : 40)); e > 0; --e) {
    const unsigned op = rng() % 5;
    const std::size_t at = b.empty() ? 0 : rng() % b.size();
    if (op == 0 && !b.empty()) {
      b.erase(b.begin() + static_cast<long>(at));
    } else if (op == 1) {
      b.insert(b.begin() + static_cast<long>(at), 5000000 + rng() % alphabet);
    } else if (op == 2 && !b.empty()) {
      b[at] = 5000000 + rng() % alphabet;
    } else if (op == 3 && b.size() > 10) {  // a block moved
      const std::size_t len = 1 + rng() % 8, from = rng() % (b.size() - len);
      IntList block(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + len));
      b.erase(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + len));
      const std::size_t to = rng() % (b.size() + 1);
      b.insert(b.begin() + static_cast<long>(to), block.begin(), block.end());
    } else if (!b.empty()) {  // a run of blank lines
      b.insert(b.begin() + static_cast<long>(at), 1 + rng() % 4, 0u);
    }
  }
  if (rng() % 8 == 0) std::swap(a, b);
}

// Both results must be valid edit scripts of the same, minimal length: the brute-force bound where
// it is cheap, else at least the same length from both engines.
void CheckScripts(const TNDDiff& n, const TNPDiff& p, const IntList& a, const IntList& b, const IntList& e1,
                  const IntList& e2, int base, const std::string& label) {
  std::string why;
  const int nd = EditCount(n.CompareList(), a, b, e1, e2, base, n.DiffStats(), why);
  EXPECT_GE(nd, 0) << "ND " << label << " " << why;
  const int np = EditCount(p.CompareList(), a, b, e1, e2, base, p.DiffStats(), why);
  EXPECT_GE(np, 0) << "NP " << label << " " << why;
  EXPECT_EQ(nd, np) << label;
  if (a.size() * b.size() <= 90000) {
    EXPECT_EQ(nd, static_cast<int>(a.size() + b.size()) - 2 * LcsLength(a, b)) << label;
  }
}

// The engines' record tables and statistics over many random cases, folded into one number per
// engine and input kind. The numbers were taken from the engines before their speed-ups: a
// speed-up that changes any record, even to another script of the same length, changes them.
// Each result is also checked as an edit script.
TEST(FastPaths, EnginesChooseTheSameScriptsAsBefore) {
  Fingerprint nd, np, ndChars, npChars;
  std::mt19937 rng(4242);
  for (int it = 0; it < 3000; ++it) {
    IntList a, b;
    RandomPair(rng, a, b);
    TNDDiff n;
    TNPDiff p;
    ASSERT_TRUE(n.Execute(a, b));
    ASSERT_TRUE(p.Execute(a, b));
    nd.AddRecords(n);
    np.AddRecords(p);
    CheckScripts(n, p, a, b, a, b, 0, "lists " + std::to_string(it));
    if (it % 4 == 0 && a.size() < 400 && b.size() < 400) {
      // The character variants, with and without case.
      std::wstring s1, s2;
      for (auto v : a) s1 += static_cast<wchar_t>(L'a' + v % 26);
      for (auto v : b) s2 += static_cast<wchar_t>((v & 1 ? L'A' : L'a') + v % 26);
      const bool ignoreCase = it % 8 == 0;
      ASSERT_TRUE(n.Execute(s1, s2, ignoreCase));
      ASSERT_TRUE(p.Execute(s1, s2, ignoreCase));
      ndChars.AddRecords(n);
      npChars.AddRecords(p);
      // What decides a match: the letter alone when case is ignored, else the character.
      IntList f1 = Units(s1), f2 = Units(s2);
      if (ignoreCase) {
        for (auto& c : f1) c = (c | 0x20u);
        for (auto& c : f2) c = (c | 0x20u);
      }
      CheckScripts(n, p, f1, f2, Units(s1), Units(s2), 1, "chars " + std::to_string(it));
    }
  }
  EXPECT_EQ(nd.h, 0xd306dd960ebed59aull);
  EXPECT_EQ(np.h, 0x86888b67e8d3a6e7ull);
  EXPECT_EQ(ndChars.h, 0xcf81d6409ead43aeull);
  EXPECT_EQ(npChars.h, 0x41a0e2d3fcaf9040ull);
}

// A larger input like the benchmark's: unique lines with changes scattered every few lines.
TEST(FastPaths, ScatteredChangesInLongFilesAsBefore) {
  std::mt19937 rng(99);
  IntList a(20000);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint32_t>(i) * 2654435761u;
  IntList b = a;
  for (int e = 0; e < 800; ++e) b[rng() % b.size()] ^= 0x5A5A5A5Au;
  for (int e = 0; e < 100; ++e) b.insert(b.begin() + static_cast<long>(rng() % b.size()), rng());
  TNDDiff n;
  TNPDiff p;
  ASSERT_TRUE(n.Execute(a, b));
  ASSERT_TRUE(p.Execute(a, b));
  Fingerprint nd, np;
  nd.AddRecords(n);
  np.AddRecords(p);
  CheckScripts(n, p, a, b, a, b, 0, "long files");
  EXPECT_EQ(nd.h, 0xa0a3a03453577cecull);
  // Lists this long are searched without the lines found in one list only; O(NP) then chooses
  // the same script as O(ND) (another one of the same length before).
  EXPECT_EQ(np.h, 0xa0a3a03453577cecull);
}

TEST(FastPaths, Crc32VariantsGiveTheSameValues) {
  std::mt19937 rng(17);
  for (int it = 0; it < 2000; ++it) {
    const std::size_t n = rng() % 70;
    const bool narrow = it % 2 == 0;
    std::wstring text(n, L'\0');
    std::vector<std::uint16_t> units(n);
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
      units[i] = static_cast<std::uint16_t>(narrow ? rng() % 256 : rng() % 65536);
      bytes[i] = static_cast<std::uint8_t>(units[i]);
      text[i] = static_cast<wchar_t>(units[i]);
    }
    const std::uint32_t want = TextCrc32(text, static_cast<int>(n));
    EXPECT_EQ(Crc32Units(units.data(), n), want) << it;
    if (narrow) {
      EXPECT_EQ(Crc32NarrowBytes(bytes.data(), n), want) << it;
    }
  }
}

TEST(FastPaths, AsciiKeysAreTheKeysOfTheWideLine) {
  std::mt19937 rng(23);
  const std::string pool = "  \t\t\r\n\v\f aAbBzZ09{}()=;:,._~\x7f\x01\x1f@[`";
  for (int options = 0; options < 4; ++options) {
    TLineKeyer keyer(options & 1, (options & 2) != 0);
    for (int it = 0; it < 3000; ++it) {
      std::string line(rng() % 90, ' ');
      for (char& c : line) c = (it % 3 == 0) ? static_cast<char>(rng() % 128) : pool[rng() % pool.size()];
      const std::wstring wide(line.begin(), line.end());
      ASSERT_EQ(keyer.KeyAscii(line.data(), line.size()), LineHash(wide, options & 1, (options & 2) != 0))
          << "options " << options << " line " << testing::PrintToString(line);
      // The wide line keyed on its own (beyond ASCII through LineHash) gives the same key.
      std::wstring beyond = wide;
      if (it % 2 == 0) beyond += L"\u00e9\u3000x";
      ASSERT_EQ(keyer.KeyLine(beyond), LineHash(beyond, options & 1, (options & 2) != 0))
          << "options " << options << " line " << testing::PrintToString(line);
    }
  }
}

// Random files in every encoding and line-end style, read with small and normal blocks.
std::string RandomFile(std::mt19937& rng) {
  static const char* const marks[] = {"", "", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
  const unsigned mark = rng() % 5;
  std::string units;  // text as UTF-16 units, two bytes each, little-endian
  const int lines = static_cast<int>(rng() % 60);
  for (int l = 0; l < lines; ++l) {
    const std::size_t len = rng() % 10 == 0 ? 2000 + rng() % 3000 : rng() % 50;
    for (std::size_t i = 0; i < len; ++i) {
      unsigned u;
      switch (rng() % 10) {
        case 0: u = 0x20; break;
        case 1: u = 0x09; break;
        case 2: u = 0xE9; break;    // e acute
        case 3: u = 0x4E2D; break;  // a CJK character
        case 4: u = 0x3000; break;  // ideographic space
        default: u = 'A' + rng() % 58; break;
      }
      if (rng() % 50 == 0 && mark < 3) u = 0x80 + rng() % 128;  // a stray high byte in an 8-bit file
      units += static_cast<char>(u & 0xFF);
      units += static_cast<char>(u >> 8);
    }
    static const char* const breaks[] = {"\r\n", "\n", "\r", "\n\r", ""};
    for (const char* p = breaks[rng() % 5]; *p; ++p) {
      units += *p;
      units += '\0';
    }
  }
  std::string file = marks[mark];
  if (mark == 3) return file + units;
  if (mark == 4) {
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
      file += units[i + 1];
      file += units[i];
    }
    return file;
  }
  // 8-bit files: UTF-8 of the units (stray bytes as they are) or only the low bytes (ANSI).
  const bool utf8 = mark == 2 || rng() % 2 == 0;
  for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
    const unsigned u = static_cast<std::uint8_t>(units[i]) | (static_cast<std::uint8_t>(units[i + 1]) << 8);
    if (!utf8 || u < 0x80) {
      file += static_cast<char>(u & 0xFF);
    } else if (u < 0x800) {
      file += static_cast<char>(0xC0 | (u >> 6));
      file += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      file += static_cast<char>(0xE0 | (u >> 12));
      file += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      file += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return file;
}

TEST(FastPaths, FileKeysAreTheKeysOfTheWideLines) {
  std::mt19937 rng(31);
  for (int it = 0; it < 300; ++it) {
    const std::string file = RandomFile(rng);
    const int32_t block = it % 3 == 0 ? 7 + static_cast<int32_t>(rng() % 64) : 61440;
    const bool upper = it % 2 == 0, noSpace = it % 4 < 2;
    TMemoryStream m1, m2, m3;
    for (TMemoryStream* m : {&m1, &m2, &m3}) {
      if (!file.empty()) m->WriteBuffer(file.data(), static_cast<int64>(file.size()));
      m->SetPosition(0);
    }
    TWideBufferedStreamReader wide(&m1, false, block), fast(&m2, false, block), other(&m3, false, block);
    std::vector<std::uint32_t> want;
    std::wstring line;
    while (wide.GetWideLine(line) >= 0) want.push_back(LineHash(line, upper, noSpace));
    std::vector<std::uint32_t> got, got2;
    ReadLineKeys(fast, upper, noSpace, got);
    ASSERT_EQ(got, want) << "file " << it;
    // Both at once on two threads: the same keys for each.
    m2.SetPosition(0);
    TWideBufferedStreamReader again(&m2, false, block);
    got.clear();
    ReadLineKeysOfTwo(again, other, upper, noSpace, got, got2);
    ASSERT_EQ(got, want) << "file " << it;
    ASSERT_EQ(got2, want) << "file " << it;
    EXPECT_EQ(fast.EOLStyle(), wide.EOLStyle());
  }
}

TEST(FastPaths, ReadingTwoFilesPassesAnErrorOn) {
  TMemoryStream m;
  m.WriteBuffer("a\r\nb\r\n", 6);
  m.SetPosition(0);
  TWideBufferedStreamReader ok(&m, false, 61440);
  // A source that fails once the reader has been set up.
  struct FailingStream : TMemoryStream {
    bool fail = false;
    int32_t Read(void* Buffer, int32_t Count) override {
      if (fail) throw EReadError(L"read failed");
      return TMemoryStream::Read(Buffer, Count);
    }
  } bad;
  bad.WriteBuffer("x\r\n", 3);
  bad.SetPosition(0);
  TWideBufferedStreamReader failing(&bad, false, 61440);
  bad.fail = true;
  std::vector<std::uint32_t> k1, k2;
  EXPECT_THROW(ReadLineKeysOfTwo(failing, ok, true, true, k1, k2), EReadError);
  EXPECT_EQ(k2.size(), 2u);  // the other file was read to its end all the same
}

}  // namespace
