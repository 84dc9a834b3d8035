// Difference engines, the front and the line keys.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "compare/engine/Diff.h"
#include "compare/DiffTestSupport.h"
#include "compare/engine/Diff_ND.h"
#include "compare/engine/Diff_NP.h"

namespace {

using namespace difftest;

template <class Engine>
std::string ShowAll(const Engine& e, bool chars) {
  std::string s;
  for (const TCompareRec& r : e.CompareList()) s += (s.empty() ? "" : " ") + Show(r, chars);
  return s;
}

struct StrCase {
  const wchar_t* s1;
  const wchar_t* s2;
  bool ignoreCase;
  const char* records;
  const char* stats;
};

TEST(NDDiff, StringCases) {
  const StrCase cases[] = {
      {L"aab", L"ab", false, "D(1,0,a-) N(2,1,aa) N(3,2,bb)", "m2 a0 d1 c0"},
      {L"x", L"y", false, "M(1,1,xy)", "m0 a0 d0 c1"},
      {L"", L"abc", false, "A(0,1,-a) A(0,2,-b) A(0,3,-c)", "m0 a3 d0 c0"},
      {L"ABC", L"abc", true, "N(1,1,Aa) N(2,2,Bb) N(3,3,Cc)", "m3 a0 d0 c0"},
      {L"ABC", L"abc", false, "M(1,1,Aa) M(2,2,Bb) M(3,3,Cc)", "m0 a0 d0 c3"},
      // The look-ahead keeps the run "aa" untrimmed so that its first element is the deleted one.
      {L"aab1", L"ab2", false, "D(1,0,a-) N(2,1,aa) N(3,2,bb) M(4,3,12)", "m2 a0 d1 c1"},
      {L"abc", L"", false, "D(1,0,a-) D(2,0,b-) D(3,0,c-)", "m0 a0 d3 c0"},
      {L"", L"", false, "", "m0 a0 d0 c0"},
  };
  for (const StrCase& c : cases) {
    TNDDiff d;
    ASSERT_TRUE(d.Execute(c.s1, c.s2, c.ignoreCase));
    EXPECT_EQ(ShowAll(d, true), c.records) << "s1=" << testing::PrintToString(std::wstring(c.s1));
    EXPECT_EQ(ShowStats(d.DiffStats()), c.stats) << "s1=" << testing::PrintToString(std::wstring(c.s1));
  }
}

TEST(NPDiff, StringCases) {
  const StrCase cases[] = {
      {L"aab", L"ab", false, "N(1,1,aa) D(2,1,a-) N(3,2,bb)", "m2 a0 d1 c0"},
      {L"ab", L"ba", false, "A(0,1,-b) N(1,2,aa) D(2,2,b-)", "m1 a1 d1 c0"},
      {L"aaa", L"abc", false, "N(1,1,aa) M(2,2,ab) M(3,3,ac)", "m1 a0 d0 c2"},
      {L"abcdef", L"azcdxf", false, "N(1,1,aa) M(2,2,bz) N(3,3,cc) N(4,4,dd) M(5,5,ex) N(6,6,ff)", "m4 a0 d0 c2"},
      {L"", L"", false, "", "m0 a0 d0 c0"},
      {L"ABC", L"abc", true, "N(1,1,Aa) N(2,2,Bb) N(3,3,Cc)", "m3 a0 d0 c0"},
      {L"", L"ab", false, "A(0,1,-a) A(0,2,-b)", "m0 a2 d0 c0"},
  };
  for (const StrCase& c : cases) {
    TNPDiff d;
    ASSERT_TRUE(d.Execute(c.s1, c.s2, c.ignoreCase));
    EXPECT_EQ(ShowAll(d, true), c.records) << "s1=" << testing::PrintToString(std::wstring(c.s1));
    EXPECT_EQ(ShowStats(d.DiffStats()), c.stats) << "s1=" << testing::PrintToString(std::wstring(c.s1));
  }
}

TEST(Engines, ListCases) {
  struct ListCase {
    IntList l1, l2;
    const char* nd;
    const char* np;
  };
  const ListCase cases[] = {
      {{1, 2, 3}, {1, 2, 3}, "N(0,0,1,1) N(1,1,2,2) N(2,2,3,3)", "N(0,0,1,1) N(1,1,2,2) N(2,2,3,3)"},
      {{5, 6}, {5, 6, 7}, "N(0,0,5,5) N(1,1,6,6) A(1,2,0,7)", "N(0,0,5,5) N(1,1,6,6) A(1,2,0,7)"},
      {{}, {}, "", ""},
      {{}, {4, 5}, "A(-1,0,0,4) A(-1,1,0,5)", "A(-1,0,0,4) A(-1,1,0,5)"},
      {{4, 5}, {}, "D(0,-1,4,0) D(1,-1,5,0)", "D(0,-1,4,0) D(1,-1,5,0)"},
      {{9, 1, 2},
       {1, 2, 8},
       "D(0,-1,9,0) N(1,0,1,1) N(2,1,2,2) A(2,2,0,8)",
       "D(0,-1,9,0) N(1,0,1,1) N(2,1,2,2) A(2,2,0,8)"},
      // Values above 2^31 come back as the same 32 bits.
      {{0xFFFFFFFFu}, {0x80000000u}, "M(0,0,-1,-2147483648)", "M(0,0,-1,-2147483648)"},
  };
  for (const ListCase& c : cases) {
    TNDDiff nd;
    TNPDiff np;
    ASSERT_TRUE(nd.Execute(c.l1, c.l2));
    ASSERT_TRUE(np.Execute(c.l1, c.l2));
    EXPECT_EQ(ShowAll(nd, false), c.nd);
    EXPECT_EQ(ShowAll(np, false), c.np);
  }
}

// ---- Property test: minimal, valid edit scripts on random inputs ----

TEST(Engines, RandomEditScriptsGiveMinimalValidScripts) {
  std::mt19937 rng(20261212);
  for (int it = 0; it < 6000; ++it) {
    const unsigned alphabet = 1 + rng() % 5;
    IntList a(rng() % 16);
    for (auto& v : a) v = rng() % alphabet;
    IntList b = a;
    for (int e = static_cast<int>(rng() % 8); e > 0; --e) {
      const unsigned op = rng() % 3;
      if (op == 0 && !b.empty())
        b.erase(b.begin() + rng() % b.size());
      else if (op == 1)
        b.insert(b.begin() + rng() % (b.size() + 1), rng() % alphabet);
      else if (!b.empty())
        b[rng() % b.size()] = rng() % alphabet;
    }
    const int best = static_cast<int>(a.size() + b.size()) - 2 * LcsLength(a, b);
    // The same sequences as letters; with case ignored, half the letters of b are upper case.
    std::wstring s1, s2;
    for (auto v : a) s1 += static_cast<wchar_t>(L'a' + v);
    for (auto v : b) s2 += static_cast<wchar_t>((rng() & 1) ? L'A' + v : L'a' + v);
    const std::string label = testing::PrintToString(s1) + " / " + testing::PrintToString(s2);

    TNDDiff nd;
    TNPDiff np;
    std::string why;
    ASSERT_TRUE(nd.Execute(a, b));
    EXPECT_EQ(EditCount(nd.CompareList(), a, b, nd.DiffStats(), why), best) << "ND lists " << label << " " << why;
    ASSERT_TRUE(np.Execute(a, b));
    EXPECT_EQ(EditCount(np.CompareList(), a, b, np.DiffStats(), why), best) << "NP lists " << label << " " << why;
    ASSERT_TRUE(nd.Execute(s1, s2, true));
    EXPECT_EQ(EditCount(nd.CompareList(), a, b, Units(s1), Units(s2), 1, nd.DiffStats(), why), best)
        << "ND chars " << label << " " << why;
    ASSERT_TRUE(np.Execute(s1, s2, true));
    EXPECT_EQ(EditCount(np.CompareList(), a, b, Units(s1), Units(s2), 1, np.DiffStats(), why), best)
        << "NP chars " << label << " " << why;
  }
}

// Longer sequences: scattered changes, a block moved, lengths far apart.
TEST(Engines, LongerSequencesStayMinimal) {
  std::mt19937 rng(7);
  for (int it = 0; it < 40; ++it) {
    IntList a(300 + rng() % 300);
    for (auto& v : a) v = rng() % (it % 2 ? 4 : 1000);
    IntList b = a;
    for (int e = static_cast<int>(rng() % 60); e > 0; --e) {
      const unsigned op = rng() % 3;
      if (op == 0 && !b.empty())
        b.erase(b.begin() + rng() % b.size());
      else if (op == 1)
        b.insert(b.begin() + rng() % (b.size() + 1), rng() % 1000);
      else if (!b.empty())
        b[rng() % b.size()] = rng() % 1000;
    }
    if (it % 5 == 0) b.erase(b.begin(), b.begin() + static_cast<long>(b.size() / 2));
    const int best = static_cast<int>(a.size() + b.size()) - 2 * LcsLength(a, b);
    TNDDiff nd;
    TNPDiff np;
    std::string why;
    ASSERT_TRUE(nd.Execute(a, b));
    EXPECT_EQ(EditCount(nd.CompareList(), a, b, nd.DiffStats(), why), best) << "ND " << it << " " << why;
    ASSERT_TRUE(np.Execute(a, b));
    EXPECT_EQ(EditCount(np.CompareList(), a, b, np.DiffStats(), why), best) << "NP " << it << " " << why;
  }
}

// ---- Pumping, cancel and refused re-entry ----

// Long enough that both engines call back several times: one list is the other reversed, so every
// element is found in both (none can be set aside) and no two neighbours match.
void LongLists(IntList& a, IntList& b) {
  a.resize(6000);
  b.resize(6000);
  for (std::uint32_t i = 0; i < 6000; ++i) {
    a[i] = i;
    b[i] = 5999 - i;
  }
}

// The result of LongLists is a shortest script: one match, the rest deleted and added.
template <class Engine>
void ExpectLongListsResult(const Engine& e) {
  IntList a, b;
  LongLists(a, b);
  std::string why;
  EXPECT_EQ(EditCount(e.CompareList(), a, b, e.DiffStats(), why), 2 * 5999) << why;
}

template <class Engine>
void CheckNestedExecuteRefused() {
  IntList a, b;
  LongLists(a, b);
  Engine e;
  int calls = 0;
  bool nestedResult = true;
  e.OnProcessMessages = [&] {
    ++calls;
    nestedResult = e.Execute(IntList{1}, IntList{2});
  };
  ASSERT_TRUE(e.Execute(a, b));
  EXPECT_GT(calls, 0);
  EXPECT_FALSE(nestedResult);
  ExpectLongListsResult(e);
  e.OnProcessMessages = nullptr;
  EXPECT_TRUE(e.Execute(IntList{1}, IntList{2}));  // free again afterwards
}

template <class Engine>
void CheckCancel() {
  IntList a, b;
  LongLists(a, b);
  Engine e;
  ASSERT_TRUE(e.Execute(IntList{1, 2}, IntList{1, 3}));
  ASSERT_EQ(e.Count(), 2);
  e.OnProcessMessages = [&] { e.Cancel(); };
  EXPECT_FALSE(e.Execute(a, b));
  EXPECT_TRUE(e.Cancelled());
  EXPECT_EQ(e.Count(), 0);
  EXPECT_EQ(ShowStats(e.DiffStats()), "m0 a0 d0 c0");
  e.OnProcessMessages = nullptr;
  EXPECT_TRUE(e.Execute(a, b));  // the flag is cleared by the next run
  EXPECT_FALSE(e.Cancelled());
  ExpectLongListsResult(e);
}

TEST(NDDiff, NestedExecuteIsRefused) { CheckNestedExecuteRefused<TNDDiff>(); }
TEST(NPDiff, NestedExecuteIsRefused) { CheckNestedExecuteRefused<TNPDiff>(); }
TEST(NDDiff, CancelClearsTheResult) { CheckCancel<TNDDiff>(); }
TEST(NPDiff, CancelClearsTheResult) { CheckCancel<TNPDiff>(); }

TEST(Engines, GetCompareChecksTheIndex) {
  TNPDiff np;
  ASSERT_TRUE(np.Execute(L"ab", L"ab", false));
  EXPECT_EQ(np.GetCompare(1).chr1, L'b');
  EXPECT_THROW(np.GetCompare(2), EListError);
  EXPECT_THROW(np.GetCompare(-1), EListError);
}

// ---- The front ----

TEST(DiffFront, ForwardsToTheChosenEngine) {
  TDiff d;
  EXPECT_EQ(d.DiffAlgorithm(), algNP);
  ASSERT_TRUE(d.Execute(L"aab", L"ab", algND, false));
  EXPECT_EQ(d.DiffAlgorithm(), algND);
  // The two engines align this pair differently, so the records show which one is read.
  EXPECT_EQ(Show(d.GetCompare(0), true), "D(1,0,a-)");
  EXPECT_EQ(d.Count(), 3);
  ASSERT_TRUE(d.Execute(L"aab", L"ab", algNP, false));
  EXPECT_EQ(Show(d.GetCompare(0), true), "N(1,1,aa)");
  d.SetDiffAlgorithm(algND);  // the O(ND) result of the earlier run is still there
  EXPECT_EQ(Show(d.GetCompare(0), true), "D(1,0,a-)");
  d.Clear();
  EXPECT_EQ(d.Count(), 0);
  d.SetDiffAlgorithm(algNP);
  EXPECT_EQ(d.Count(), 3);
  ASSERT_TRUE(d.Execute(IntList{1, 2}, IntList{2}, algNP));
  EXPECT_EQ(ShowStats(d.DiffStats()), "m1 a0 d1 c0");
}

TEST(DiffFront, CancelAndReentry) {
  IntList a, b;
  LongLists(a, b);
  for (TDiffAlgorithm alg : {algND, algNP}) {
    TDiff d;
    bool nested = true;
    d.SetOnProcessMessages([&] {
      nested = d.Execute(IntList{1}, IntList{1}, alg);
      d.Cancel();
    });
    EXPECT_TRUE(d.Execute(a, b, alg));  // not refused, but cancelled
    EXPECT_FALSE(nested);
    EXPECT_TRUE(d.Cancelled());
    EXPECT_EQ(d.Count(), 0);
    d.SetOnProcessMessages(nullptr);
    EXPECT_TRUE(d.Execute(IntList{1}, IntList{1}, alg));
    EXPECT_FALSE(d.Cancelled());
    EXPECT_EQ(d.Count(), 1);
  }
}

// ---- Line keys ----

TEST(LineKeys, Crc32OfUtf16LittleEndian) {
  // Reference values: zlib's crc32 of the UTF-16LE bytes.
  EXPECT_EQ(TextCrc32(std::wstring(L"ABC"), 3), 0x9F8FF41Au);
  EXPECT_EQ(TextCrc32(std::wstring(L"ABCDE"), 5), 0xE9FECD90u);
  EXPECT_EQ(TextCrc32(std::wstring(L"Hello, World! \u00e9\u4e2d"), 16), 0x87A2B684u);
  EXPECT_EQ(TextCrc32(std::wstring(L"ABCDE"), 3), 0x9F8FF41Au);
  EXPECT_EQ(TextCrc32(std::wstring(L"ABC"), 0), 0u);
  EXPECT_EQ(TextCrc32(std::wstring(L"ABC"), 1000), 0x9F8FF41Au);  // a length beyond the text stops at its end
}

TEST(LineKeys, Options) {
  struct Case {
    const wchar_t* text;
    bool upper, noSpace;
    std::uint32_t key;
  };
  const std::uint32_t abc = 0x9F8FF41A;  // TextCrc32 of "ABC"
  const Case cases[] = {
      {L"a b c", true, true, abc},
      {L"ABC", true, true, abc},
      {L"\tA\u00A0B\u3000C\r\n", true, true, abc},  // tab, no-break space, ideographic space, CR LF
      {L"a\u0085b\u2028c\u2029", true, true, abc},  // next line, line and paragraph separators
      {L"abc", true, false, abc},
      {L"ABC", false, false, abc},
      {L"", true, true, 0},
      {L" \t \t", false, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LineHash(c.text, c.upper, c.noSpace), c.key) << testing::PrintToString(std::wstring(c.text));
  // Without the options the differences count.
  EXPECT_NE(LineHash(L"abc", false, false), abc);
  EXPECT_NE(LineHash(L"A B C", true, false), abc);
  EXPECT_NE(LineHash(L"A\u00A0BC", false, false), LineHash(L"ABC", false, false));
  // Other characters above 255 are not white space.
  EXPECT_NE(LineHash(L"A\u200BBC", false, true), abc);  // zero-width space is not a space separator
  EXPECT_EQ(LineHash(L"\u00e9t\u00e9", true, true), LineHash(L"\u00c9T\u00c9", false, false));
}

// Upper-casing answers from a table built once from the system; it must give what the system
// gives for the whole line, including characters beyond the basic plane.
TEST(LineKeys, UpperCaseAgreesWithTheSystem) {
  const std::wstring samples[] = {
      L"abc xyz \u00e0\u00e9\u00ff\u00b5\u00df",
      L"\u0131i\u0130I \u03b1\u03c9\u03c2 \u0430\u044f\u0451",
      L"\u01c6\u01c5\u1e9e\u2170\u24d0\uff41",
      L"\U00010428\U00010400 mixed \U0001F600 plane",
  };
  for (const std::wstring& s : samples) {
    std::wstring upper(s.size(), L'\0');
    ASSERT_EQ(
        LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING, s.data(),
                      static_cast<int>(s.size()), upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0),
        static_cast<int>(s.size()));
    EXPECT_EQ(LineHash(s, true, false), TextCrc32(upper, static_cast<int>(upper.size()))) << testing::PrintToString(s);
  }
}

}  // namespace
