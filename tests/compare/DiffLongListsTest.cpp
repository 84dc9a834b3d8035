// What keeps line compares of whole files honest and quick: lines are compared as the ids of their
// classes of text, never by their keys alone; long lists are searched without the lines found in
// one file only; and a search that costs too much is cut short with a valid script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "compare/engine/Diff.h"
#include "compare/engine/DiffLineKeys.h"
#include "compare/DiffTestSupport.h"
#include "compare/engine/Diff_ND.h"
#include "compare/engine/Diff_NP.h"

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

// The lines of two sides compared as the text compare does (ids of their classes) with both
// engines; every match must pair lines that are the same under the options. Returns the edit
// count (the same from both engines), or -1 with a reason.
int LineEdits(const std::vector<std::wstring>& l1, const IntList& k1, const std::vector<std::wstring>& l2,
              const IntList& k2, bool upper, bool blanks, std::string& why) {
  IntList ids1, ids2;
  LineClassIds(l1, k1, l2, k2, upper, blanks, ids1, ids2);
  // Same ids exactly for the same lines.
  for (std::size_t i = 0; i < l1.size(); ++i)
    for (std::size_t j = 0; j < l2.size() && l1.size() * l2.size() <= 250000; ++j)
      if ((ids1[i] == ids2[j]) != SameLine(l1[i], l2[j], upper, blanks)) {
        why = "ids of lines " + std::to_string(i) + " and " + std::to_string(j) + " do not follow their text";
        return -1;
      }
  int edits = -2;
  for (TDiffAlgorithm alg : {algND, algNP}) {
    TDiff d;
    d.Execute(ids1, ids2, alg);
    for (const TCompareRec& r : d.CompareList())
      if (r.Kind == ckNone && !SameLine(l1[static_cast<std::size_t>(r.oldIndex1)],
                                        l2[static_cast<std::size_t>(r.oldIndex2)], upper, blanks)) {
        why = "different lines paired at " + Show(r, false);
        return -1;
      }
    const int e = EditCount(d.CompareList(), ids1, ids2, d.DiffStats(), why);
    if (e < 0) return -1;
    if (edits != -2 && e != edits) {
      why = "the engines disagree";
      return -1;
    }
    edits = e;
  }
  return edits;
}

// Lines that share a key are never paired: the keys are forced to collide (every line gets key 0,
// or the parity of its length under the options), and one pair of lines has a real CRC-32 collision. The edit
// counts are those of a minimal script (diff --minimal's).
TEST(LineMatches, LinesThatShareAKeyAreNeverPaired) {
  std::wstring x, y;
  CollidingLines(x, y);
  ASSERT_NE(x, y);
  ASSERT_EQ(LineHash(x, false, false), LineHash(y, false, false));
  std::vector<std::wstring> many;
  for (int i = 0; i < 5000; ++i) many.push_back(L"line " + std::to_wstring(i));
  std::vector<std::wstring> manyPlusOne = many;
  manyPlusOne.insert(manyPlusOne.begin() + 2500, L"inserted");
  struct Case {
    const char* name;
    std::vector<std::wstring> a, b;
    bool upper, blanks;
    int edits;
  } cases[] = {
      {"three lines, one inserted above the other two", {L"x", L"y"}, {L"z", L"x", L"y"}, false, false, 1},
      {"a real key collision", {L"begin", x, L"end"}, {L"begin", y, L"end"}, false, false, 2},
      {"5,000 lines, one inserted", many, manyPlusOne, false, false, 1},
      {"lines the options make equal", {L"Foo Bar", L"a", L"b"}, {L"foobar", L"b", L"a"}, true, true, 2},
      {"blank lines of any kind", {L"", L" \t", L"x"}, {L"\u00a0", L"x", L"  "}, false, true, 2},
      {"case only", {L"ABC", L"abc"}, {L"abc", L"ABC"}, false, false, 2},
  };
  for (const Case& c : cases) {
    for (int keys = 0; keys < 3; ++keys) {
      auto key = [&](const std::wstring& l) -> std::uint32_t {
        // A key must be the same for lines the options make equal: the parity of what they compare.
        if (keys == 1) return static_cast<std::uint32_t>(LineKeyText(l, c.upper, c.blanks).size() % 2);
        return keys == 0 ? 0 : LineHash(l, c.upper, c.blanks);
      };
      IntList k1, k2;
      for (const auto& l : c.a) k1.push_back(key(l));
      for (const auto& l : c.b) k2.push_back(key(l));
      std::string why;
      EXPECT_EQ(LineEdits(c.a, k1, c.b, k2, c.upper, c.blanks, why), c.edits)
          << c.name << ", keys " << keys << " " << why;
    }
  }
  // Random small files of few distinct lines, all keys equal: every script is a minimal one.
  std::mt19937 rng(54);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::wstring> a(rng() % 40), b(rng() % 40);
    for (auto& l : a) l = std::wstring(1, static_cast<wchar_t>(L'a' + rng() % 4));
    for (auto& l : b) l = std::wstring(1, static_cast<wchar_t>(L'a' + rng() % 4));
    IntList k1(a.size(), 7), k2(b.size(), 7), u1, u2;
    for (const auto& l : a) u1.push_back(l[0]);
    for (const auto& l : b) u2.push_back(l[0]);
    const int best = static_cast<int>(a.size() + b.size()) - 2 * LcsLength(u1, u2);
    std::string why;
    EXPECT_EQ(LineEdits(a, k1, b, k2, false, false, why), best) << "round " << round << " " << why;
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

// Lists of few distinct values match in many places: a search whose rounds exceed the cost limit
// is cut where it got furthest. Its script stays valid (matches pair equal values, both lists
// are consumed, the counts agree); with the limit the lengths give, these lists keep the shortest.
TEST(LongLists, ACostlySearchIsCutShortWithAValidScript) {
  std::mt19937 rng(54);
  bool cut = false, ndCut = false;
  for (int shape = 0; shape < 3; ++shape) {
    IntList a(2500 + rng() % 500), b(shape == 1 ? 700 : 2500 + rng() % 500);
    for (auto& v : a) v = rng() % 4;
    for (auto& v : b) v = rng() % 4;
    if (shape == 2) {  // mostly the same, with runs rewritten
      b = a;
      for (int e = 0; e < 40; ++e) {
        const std::size_t at = rng() % (b.size() - 30);
        for (std::size_t k = 0; k < 30; ++k) b[at + k] = rng() % 4;
      }
    }
    const int best = static_cast<int>(a.size() + b.size()) - 2 * LcsLength(a, b);
    // Both engines, each with its bound.
    auto Check = [&](auto& engine, const char* name, int limit, bool& engineCut) {
      engine.SetCostLimit(limit);
      ASSERT_TRUE(engine.Execute(a, b));
      std::string why;
      const int edits = EditCount(engine.CompareList(), a, b, engine.DiffStats(), why);
      ASSERT_GE(edits, 0) << name << " shape " << shape << " limit " << limit << " " << why;
      if (limit == 0)
        EXPECT_EQ(edits, best) << name << " shape " << shape;
      else
        EXPECT_GE(edits, best) << name << " shape " << shape << " limit " << limit;
      engineCut = engineCut || edits > best;
    };
    for (int limit : {0, 2, 40}) {
      TNPDiff np;
      Check(np, "NP", limit, cut);
      TNDDiff nd;
      Check(nd, "ND", limit, ndCut);
    }
  }
  EXPECT_TRUE(cut) << "no search was cut short";
  EXPECT_TRUE(ndCut) << "no search of the O(ND) engine was cut short";
}

}  // namespace
