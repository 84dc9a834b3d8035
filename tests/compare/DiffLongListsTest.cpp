// What keeps line compares of whole files honest and quick: a match of two line keys is confirmed
// by the lines themselves, and long lists are searched without the lines found in one file only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "compare/Diff.h"
#include "compare/DiffTestSupport.h"
#include "compare/Diff_ND.h"
#include "compare/Diff_NP.h"

namespace {

using namespace difftest;

// Two different lines with the same key, found by trying lines with random names until two keys
// meet (lines that differ only in a few digits never do: CRC-32 tells short differences apart).
void CollidingLines(std::wstring& x, std::wstring& y) {
  std::mt19937 rng(36);
  std::unordered_map<std::uint32_t, std::wstring> seen;
  for (;;) {
    std::wstring line = L"int ";
    for (int i = 0; i < 8; ++i) line += static_cast<wchar_t>(L'a' + rng() % 26);
    line += L" = 0;";
    const auto [it, fresh] = seen.emplace(LineHash(line, false, false), line);
    if (!fresh && it->second != line) {
      x = it->second;
      y = line;
      return;
    }
  }
}

TEST(LineMatches, LinesThatShareAKeyAreNotShownEqual) {
  std::wstring x, y;
  CollidingLines(x, y);
  ASSERT_NE(x, y);
  ASSERT_EQ(LineHash(x, false, false), LineHash(y, false, false));
  const std::vector<std::wstring> lines1{L"begin", x, L"end"}, lines2{L"begin", y, L"end"};
  IntList k1, k2;
  for (const auto& l : lines1) k1.push_back(LineHash(l, false, false));
  for (const auto& l : lines2) k2.push_back(LineHash(l, false, false));
  for (TDiffAlgorithm alg : {algND, algNP}) {
    TDiff d;
    ASSERT_TRUE(d.Execute(k1, k2, alg));
    ASSERT_EQ(ShowStats(d.DiffStats()), "m3 a0 d0 c0");  // the keys alone cannot tell
    EXPECT_EQ(d.ConfirmMatches([&](int i1, int i2) {
      return SameLine(lines1[static_cast<std::size_t>(i1)], lines2[static_cast<std::size_t>(i2)], false, false);
    }),
              1);
    EXPECT_EQ(ShowStats(d.DiffStats()), "m2 a0 d0 c1");
    EXPECT_EQ(d.GetCompare(1).Kind, ckModify);
    EXPECT_EQ(d.GetCompare(1).oldIndex1, 1);
    EXPECT_EQ(d.GetCompare(1).oldIndex2, 1);
    EXPECT_EQ(d.GetCompare(0).Kind, ckNone);
    EXPECT_EQ(d.GetCompare(2).Kind, ckNone);
  }
}

// The confirmation compares under the options the keys were made with, so lines the options make
// equal stay a match.
TEST(LineMatches, SameLineUsesTheKeyOptions) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool upper, blanks, same;
  } cases[] = {
      {L"Foo Bar", L"foo bar", false, false, false},
      {L"Foo Bar", L"foo bar", true, false, true},
      {L"Foo Bar", L"FooBar", false, true, true},
      {L"Foo Bar", L"foo\tbar ", true, true, true},
      {L"a\x00A0"
       L"b",
       L"ab", false, true, true},
      {L"ab", L"abc", true, true, false},
      {L"", L" \t", false, true, true},
      {L"", L" \t", true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameLine(c.a, c.b, c.upper, c.blanks), c.same) << testing::PrintToString(std::wstring(c.a));
    // Lines that are the same under the options always share a key.
    if (c.same) {
      EXPECT_EQ(LineHash(c.a, c.upper, c.blanks), LineHash(c.b, c.upper, c.blanks));
    }
  }
}

// Long lists with lines found in one list only: unrelated files, a file with most lines rewritten,
// many repeated lines around new ones. The script stays a valid shortest one.
TEST(LongLists, LinesFoundInOneFileOnlyKeepTheScriptShortest) {
  std::mt19937 rng(36);
  for (int shape = 0; shape < 4; ++shape) {
    IntList a(4500 + rng() % 500), b;
    for (std::size_t i = 0; i < a.size(); ++i)
      a[i] = shape == 2 ? rng() % 7 : static_cast<std::uint32_t>(i) * 2654435761u;
    a[10] = 0xFFFFFFFFu;  // the largest key is a key like any other
    if (shape == 0) {     // nothing in common
      b.resize(4700);
      for (std::size_t i = 0; i < b.size(); ++i) b[i] = 0x80000000u + static_cast<std::uint32_t>(i);
    } else {
      b = a;
      for (int e = shape == 1 ? 3000 : 400; e > 0; --e) {
        const std::size_t at = rng() % b.size();
        const std::uint32_t fresh = 0x90000000u + rng() % 100000;
        if (e % 3 == 0)
          b.insert(b.begin() + static_cast<long>(at), fresh);
        else if (e % 3 == 1)
          b[at] = fresh;
        else
          b.erase(b.begin() + static_cast<long>(at));
      }
      if (shape == 3) std::reverse(b.begin() + 1000, b.begin() + 1400);  // a block that can only partly match
    }
    const int best = static_cast<int>(a.size() + b.size()) - 2 * LcsLength(a, b);
    TNDDiff nd;
    TNPDiff np;
    std::string why;
    ASSERT_TRUE(nd.Execute(a, b));
    EXPECT_EQ(EditCount(nd.CompareList(), a, b, nd.DiffStats(), why), best) << "ND shape " << shape << " " << why;
    ASSERT_TRUE(np.Execute(a, b));
    EXPECT_EQ(EditCount(np.CompareList(), a, b, np.DiffStats(), why), best) << "NP shape " << shape << " " << why;
    if (shape == 0) {  // deletions and additions pair up into modifications, first with first
      EXPECT_EQ(nd.DiffStats().modifies, static_cast<int>(std::min(a.size(), b.size())));
      EXPECT_EQ(np.DiffStats().modifies, nd.DiffStats().modifies);
    }
  }
}

}  // namespace
