#pragma once
// What the two difference engines (TNDDiff, TNPDiff) share: the result with its accessors, the
// run flags and cancellation, and, for their sources only, the element comparisons and the guard
// that ends a run. Internal to compare/: callers use Diff_ND.h, Diff_NP.h or Diff.h.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "compare/engine/DiffCaseFolding.h"
#include "compare/engine/DiffTypes.h"

class TDiffEngineBase {
 public:
  TDiffEngineBase() = default;
  TDiffEngineBase(const TDiffEngineBase&) = delete;
  TDiffEngineBase& operator=(const TDiffEngineBase&) = delete;

  void Cancel() { FCancelled = true; }
  // Records, running record and counts.
  void Clear() { FResult.Clear(); }
  // A copy of record index; EListError outside 0..Count()-1.
  TCompareRec GetCompare(int index) const {
    if (index < 0 || index >= Count()) throw EListError(L"List index out of bounds (" + std::to_wstring(index) + L")");
    return FResult.CompareList[static_cast<std::size_t>(index)];
  }
  int Count() const { return static_cast<int>(FResult.CompareList.size()); }
  const std::vector<TCompareRec>& CompareList() const { return FResult.CompareList; }
  bool Cancelled() const { return FCancelled; }
  const TDiffStats& DiffStats() const { return FResult.DiffStats; }

  std::function<void()> OnProcessMessages;

  // Rounds a range of two lists may search before it is cut where its search got furthest (see
  // CostLimit). 0, the default, takes the limit from the lengths; tests set a small one.
  void SetCostLimit(int Limit) { FCostLimit = Limit; }

 protected:
  ~TDiffEngineBase() = default;
  // A change of count elements from off, of characters or of list values as the run compares.
  void Record(int off, int count, TChangeKind kind) {
    if (FChars)
      FResult.RecordChangeChr(off, count, kind);
    else
      FResult.RecordChangeInt(off, count, kind);
  }

  // A range with nothing on one side, or one element against one, is recorded at once (true).
  bool RecordTrivialRange(int off1, int len1, int len2) {
    if (len1 == 0) {
      Record(off1, len2, ckAdd);
      return true;
    }
    if (len2 == 0) {
      Record(off1, len1, ckDelete);
      return true;
    }
    if (len1 == 1 && len2 == 1) {
      Record(off1, 1, ckDelete);
      Record(off1, 1, ckAdd);
      return true;
    }
    return false;
  }

  // Lists at least this long together are searched without the elements found in one list only.
  // Such an element can never be part of a match, so the shortest script stays as short; the search
  // then only spends rounds on elements that can match (two unrelated files cost nothing).
  static constexpr std::size_t kSetAsideFrom = 8192;

  // Run (l1, l2) is the engine's run over two lists. Long lists are first reduced to the elements
  // found in both, searched that way, and the result is then written out again over the whole
  // lists: the elements set aside become deletions and additions in the gaps between the matches.
  template <class RunLists>
  bool RunSettingAside(const std::vector<std::uint32_t>& l1, const std::vector<std::uint32_t>& l2,
                       const RunLists& Run) {
    if (l1.size() + l2.size() < kSetAsideFrom) return Run(l1, l2);
    std::vector<std::uint32_t> r1, r2;
    std::vector<int> at1, at2;  // the position of each kept element in its whole list
    KeepShared(l1, l2, r1, at1);
    KeepShared(l2, l1, r2, at2);
    if (r1.size() == l1.size() && r2.size() == l2.size()) return Run(l1, l2);
    if (!Run(r1, r2)) return false;
    std::vector<std::pair<int, int>> matches;
    for (const TCompareRec& r : FResult.CompareList)
      if (r.Kind == ckNone)
        matches.emplace_back(at1[static_cast<std::size_t>(r.oldIndex1)], at2[static_cast<std::size_t>(r.oldIndex2)]);
    FResult.Clear();
    FResult.UseLists(&l1, &l2);
    int p1 = -1, p2 = -1;  // the last match written
    auto gap = [&](int i1, int i2) {
      if (i1 > p1 + 1) Record(p1 + 1, i1 - p1 - 1, ckDelete);
      if (i2 > p2 + 1) Record(i1, i2 - p2 - 1, ckAdd);
      p1 = i1;
      p2 = i2;
    };
    for (const auto& [i1, i2] : matches) gap(i1, i2);
    gap(static_cast<int>(l1.size()), static_cast<int>(l2.size()));
    Record(static_cast<int>(l1.size()), 0, ckNone);  // the matches after the last gap
    return true;
  }

  // The elements of l found in other, and where each stands in l.
  static void KeepShared(const std::vector<std::uint32_t>& l, const std::vector<std::uint32_t>& other,
                         std::vector<std::uint32_t>& kept, std::vector<int>& at) {
    // The values of other in an open-addressed table of at least twice as many slots; a slot
    // holds value + 1 so that 0 marks a free one (the value 0xFFFFFFFF has a flag of its own).
    std::size_t size = 16;
    while (size < 2 * other.size()) size *= 2;
    const std::size_t mask = size - 1;
    std::vector<std::uint32_t> slots(size, 0);
    bool hasMax = false;
    auto slotOf = [mask](std::uint32_t v) { return static_cast<std::size_t>(v * 0x9E3779B1u) & mask; };
    for (std::uint32_t v : other) {
      if (v == 0xFFFFFFFFu) {
        hasMax = true;
        continue;
      }
      std::size_t i = slotOf(v);
      while (slots[i] != 0 && slots[i] != v + 1) i = (i + 1) & mask;
      slots[i] = v + 1;
    }
    auto found = [&](std::uint32_t v) {
      if (v == 0xFFFFFFFFu) return hasMax;
      for (std::size_t i = slotOf(v);; i = (i + 1) & mask) {
        if (slots[i] == v + 1) return true;
        if (slots[i] == 0) return false;
      }
    };
    kept.reserve(l.size());
    at.reserve(l.size());
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (!found(l[i])) continue;
      kept.push_back(l[i]);
      at.push_back(static_cast<int>(i));
    }
  }

  // How many rounds of the O(NP) search a range of n elements in all may take for a shortest
  // script before it is split where the search got furthest instead: about half the square root
  // of n, never below 1,024. A round there reaches two edits further in each direction, so this is
  // as deep as 2,048 rounds of an O(ND) search (the bound of MiddleSnake: twice this). Only ranges
  // with long runs of lines that match in many places get there (unrelated files that share
  // blank lines and braces); ordinary files never do and keep their shortest script.
  int CostLimit(std::int64_t n) const {
    if (FCostLimit > 0) return FCostLimit;
    int limit = 1;
    for (std::int64_t d = n + 3; d != 0; d >>= 2) limit <<= 1;
    return std::max(limit / 2, 1024);
  }

  TDiffRecorder FResult;
  int FCostLimit = 0;
  bool FCancelled = false;
  bool FExecuting = false;
  bool FChars = false;  // comparing the characters of two strings, not two lists
};

namespace diffengine {

constexpr int kUnreached = 2147483647;

struct EqInt {
  bool operator()(std::uint32_t a, std::uint32_t b) const { return a == b; }
};

// SameChar: equal code units or, ignoring case, equal after lower-casing each character alone.
struct EqChr {
  bool ignoreCase;
  bool operator()(wchar_t a, wchar_t b) const { return a == b || (ignoreCase && DiffCharLower(a) == DiffCharLower(b)); }
};

// Clears the running flag and frees the search buffers whatever way a run ends.
class RunGuard {
 public:
  RunGuard(bool& Executing, std::initializer_list<std::vector<int>*> Buffers)
      : FExecuting(Executing), FBuffers(Buffers) {}
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;
  ~RunGuard() {
    FExecuting = false;
    for (std::vector<int>* v : FBuffers) std::vector<int>().swap(*v);
  }

 private:
  bool& FExecuting;
  std::vector<std::vector<int>*> FBuffers;
};

}  // namespace diffengine
