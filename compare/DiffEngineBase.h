#pragma once
// What the two difference engines (TNDDiff, TNPDiff) share: the result with its accessors, the
// run flags and cancellation, and, for their sources only, the element comparisons and the guard
// that ends a run. Internal to compare/: callers use Diff_ND.h, Diff_NP.h or Diff.h.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "compare/DiffCaseFolding.h"
#include "compare/DiffTypes.h"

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

  TDiffRecorder FResult;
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
