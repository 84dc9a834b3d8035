#pragma once
// Reading difference results in tests: records as text, and the check that a result is a valid
// edit script of the two sequences, with its length.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "compare/engine/DiffTypes.h"

namespace difftest {

using IntList = std::vector<std::uint32_t>;

// A record written as the tests' tables show it: kind letter, both positions and, for characters,
// both elements ('-' for 0).
inline std::string Show(const TCompareRec& r, bool chars) {
  static const char kinds[] = {'N', 'A', 'D', 'M'};
  std::string s(1, kinds[r.Kind]);
  s += "(" + std::to_string(r.oldIndex1) + "," + std::to_string(r.oldIndex2);
  if (chars) {
    s += ",";
    s += r.chr1 ? static_cast<char>(r.chr1) : '-';
    s += r.chr2 ? static_cast<char>(r.chr2) : '-';
  } else {
    s += "," + std::to_string(r.int1) + "," + std::to_string(r.int2);
  }
  return s + ")";
}

inline std::string ShowStats(const TDiffStats& st) {
  return "m" + std::to_string(st.matches) + " a" + std::to_string(st.adds) + " d" + std::to_string(st.deletes) + " c" +
         std::to_string(st.modifies);
}

inline int LcsLength(const IntList& a, const IntList& b) {
  std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j)
      cur[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

// Walks the records over both sequences: every match pairs equal elements, every position is the
// next one, the counts agree, and the walk consumes both sequences. The elements the records carry
// must rebuild both sequences on their own: e1/e2 are the elements as they stand (the characters
// for strings, base 1), a/b the values that decide a match (case folded when case is ignored). The
// side a step does not touch, and the fields of the other variant, stay 0. Returns the edit count
// (a modification is one deletion and one addition), or -1 with a reason.
inline int EditCount(const std::vector<TCompareRec>& recs, const IntList& a, const IntList& b, const IntList& e1,
                     const IntList& e2, int base, const TDiffStats& st, std::string& why) {
  const bool chars = base == 1;
  std::size_t i = 0, j = 0;
  IntList rebuilt1, rebuilt2;
  TDiffStats n;
  for (const TCompareRec& r : recs) {
    const bool one = r.Kind != ckAdd, two = r.Kind != ckDelete;
    if ((one && (i >= a.size() || r.oldIndex1 != static_cast<int>(i) + base)) ||
        (two && (j >= b.size() || r.oldIndex2 != static_cast<int>(j) + base))) {
      why = "position out of step at " + Show(r, chars);
      return -1;
    }
    if (r.Kind == ckNone && a[i] != b[j]) {
      why = "match of different elements at " + Show(r, chars);
      return -1;
    }
    const std::uint32_t x1 = chars ? static_cast<std::uint32_t>(r.chr1) : static_cast<std::uint32_t>(r.int1);
    const std::uint32_t x2 = chars ? static_cast<std::uint32_t>(r.chr2) : static_cast<std::uint32_t>(r.int2);
    if ((!one && x1 != 0) || (!two && x2 != 0) || (chars ? (r.int1 | r.int2) != 0 : (r.chr1 | r.chr2) != 0)) {
      why = "element on a side the step does not touch at " + Show(r, chars);
      return -1;
    }
    if (one) rebuilt1.push_back(x1);
    if (two) rebuilt2.push_back(x2);
    // The other position of a one-sided step is not checked: once part of a run pairs into
    // modifications, the rest of the run keeps the position it was recorded with.
    if (one) ++i;
    if (two) ++j;
    ++(r.Kind == ckNone ? n.matches : r.Kind == ckAdd ? n.adds : r.Kind == ckDelete ? n.deletes : n.modifies);
  }
  if (i != a.size() || j != b.size()) {
    why = "sequences not consumed";
    return -1;
  }
  // Applying the script: the elements kept and added, in record order, are sequence 2; those kept
  // and deleted are sequence 1.
  if (rebuilt2 != e2 || rebuilt1 != e1) {
    why =
        rebuilt2 != e2 ? "the records' elements do not rebuild sequence 2" : "the records' elements are not sequence 1";
    return -1;
  }
  if (ShowStats(n) != ShowStats(st)) {
    why = "stats " + ShowStats(st) + " but records " + ShowStats(n);
    return -1;
  }
  return n.adds + n.deletes + 2 * n.modifies;
}

inline int EditCount(const std::vector<TCompareRec>& recs, const IntList& a, const IntList& b, const TDiffStats& st,
                     std::string& why) {
  return EditCount(recs, a, b, a, b, 0, st, why);
}

inline IntList Units(const std::wstring& s) { return IntList(s.begin(), s.end()); }

}  // namespace difftest
