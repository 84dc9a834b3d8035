#include "compare/engine/Diff_ND.h"

#include <algorithm>

namespace {

using diffengine::EqChr;
using diffengine::EqInt;
using diffengine::kUnreached;
using diffengine::RunGuard;
constexpr int kPumpEvery = 200;

}  // namespace

void TNDDiff::AllocDiagonals(int len1, int len2) {
  // Sized from the real lengths: the search never needs more than max(len1, len2) rounds, and a
  // fixed diagonal range would be overrun by longer inputs.
  const std::size_t m = static_cast<std::size_t>(std::max(len1, len2));
  FDiagBuffer.assign(2 * m + 3, 0);
  bDiagBuffer.assign(2 * m + 3, 0);
}

void TNDDiff::ResetDiagonals(int m, int len1, int len2) {
  // Views so that index k addresses entry k + m + 1 of this sub-range's vector.
  fDiag = FDiagBuffer.data() + m + 1;
  bDiag = bDiagBuffer.data() + m + 1;
  for (int k = -(m + 1); k <= m + 1; ++k) {
    fDiag[k] = -kUnreached;
    bDiag[k] = kUnreached;
  }
  fDiag[0] = -1;
  bDiag[len1 - len2] = len1 - 1;
}

bool TNDDiff::Execute(const std::wstring& s1, const std::wstring& s2, bool bIgnoreCase) {
  if (FExecuting) return false;
  FIgnoreCase = bIgnoreCase;
  FChars = true;
  FResult.Clear();
  FResult.UseStrings(&s1, &s2);
  // Strings count from 1: a[p - 1] is s1[p].
  return Run(s1.data(), s2.data(), static_cast<int>(s1.size()), static_cast<int>(s2.size()), 1, EqChr{bIgnoreCase});
}

bool TNDDiff::Execute(const std::vector<std::uint32_t>& alist1, const std::vector<std::uint32_t>& alist2) {
  if (FExecuting) return false;
  return RunSettingAside(
      alist1, alist2, [this](const std::vector<std::uint32_t>& l1, const std::vector<std::uint32_t>& l2) {
        FChars = false;
        FResult.Clear();
        FResult.UseLists(&l1, &l2);
        return Run(l1.data(), l2.data(), static_cast<int>(l1.size()), static_cast<int>(l2.size()), 0, EqInt{});
      });
}

template <class T, class Eq>
bool TNDDiff::Run(const T* a, const T* b, int n1, int n2, int base, const Eq& eq) {
  FExecuting = true;
  RunGuard guard{FExecuting, {&FDiagBuffer, &bDiagBuffer}};
  FCancelled = false;
  int len1 = n1, len2 = n2, off1 = base, off2 = base;
  while (len1 > 0 && len2 > 0 && eq(a[len1 - 1], b[len2 - 1])) {
    --len1;
    --len2;
  }
  if (len1 > 0 || len2 > 0) {
    // Common head. Characters look ahead: in a run such as "aab" against "ab" the first element
    // of the run is the one left over, so the head is not trimmed at all there.
    const int keep1 = len1, keep2 = len2;
    while (len1 > 0 && len2 > 0 && eq(a[off1 - base], b[off2 - base])) {
      const int i1 = off1 - base, i2 = off2 - base;  // the elements at off1 and off2
      if (FChars && i1 + 1 < n1 && i2 + 1 < n2 && !eq(a[i1 + 1], b[i2 + 1]) &&
          (eq(a[i1], a[i1 + 1]) || eq(a[i1], b[i2 + 1]))) {
        off1 = off2 = base;
        len1 = keep1;
        len2 = keep2;
        break;
      }
      --len1;
      --len2;
      ++off1;
      ++off2;
    }
    FResult.CompareList.reserve(static_cast<std::size_t>(len1) + static_cast<std::size_t>(len2));
    AllocDiagonals(len1, len2);
    RecursiveDiff(a, b, base, eq, off1, off2, len1, len2);
  }
  if (FCancelled) {
    FResult.Clear();
    return false;
  }
  if (FChars) {
    TCompareRec& L = FResult.LastCompareRec;
    if (L.oldIndex1 < 0) L.oldIndex1 = 0;
    if (L.oldIndex2 < 0) L.oldIndex2 = 0;
  }
  Record(n1 + base, 0, ckNone);  // trailing matches
  return true;
}

template <class T, class Eq>
void TNDDiff::RecursiveDiff(const T* seq1, const T* seq2, int base, const Eq& eq, int off1, int off2, int len1,
                            int len2) {
  if (FCancelled) return;
  const T* a = seq1 + (off1 - base);
  const T* b = seq2 + (off2 - base);
  // Lists never come here with an empty pair or two equal elements: that would be a fault.
  if (!FChars && ((len1 == 0 && len2 <= 0) || (len1 == 1 && len2 == 1 && eq(a[0], b[0])))) throw EDiffError(L"oops!");
  if (RecordTrivialRange(off1, len1, len2)) return;
  if (len1 < 0 || len2 < 0) return;

  const int m = std::max(len1, len2);
  ResetDiagonals(m, len1, len2);
  int* const f = fDiag;
  int* const bk = bDiag;
  // The 0-path: the common head of this range (there is one when the top-level look-ahead kept a
  // run untrimmed). Without it the forward paths would not be the furthest-reaching ones and the
  // result would not be minimal.
  int head = 0;
  while (head < len1 && head < len2 && eq(a[head], b[head])) ++head;
  f[0] = head - 1;
  const int delta = len1 - len2;
  const bool oddDelta = (delta & 1) != 0;
  // The furthest point a direction reached, for a search that costs too much (see CostLimit): the
  // end of a forward snake or the start of a backward one, with the edits it stands for.
  int reach = 0, farX = 0, farY = 0;
  bool farForward = true;
  auto farther = [&](int progress, int x, int y, bool forward) {
    if (progress > reach && x >= 0 && y >= 0 && x <= len1 && y <= len2) {
      reach = progress;
      farX = x;
      farY = y;
      farForward = forward;
    }
  };
  const int limit = FChars ? m + 1 : 2 * CostLimit(static_cast<std::int64_t>(len1) + len2);

  for (int D = 1; D <= m; ++D) {
    if (D % kPumpEvery == 0) {
      if (OnProcessMessages) OnProcessMessages();
      if (FCancelled) return;
    }
    if (D > limit && reach > 0) {
      // Split where the search got furthest, its snake left out of both parts: the script stays
      // valid, and no pair of long lists that match in many places takes quadratic time.
      int x0 = farX, y0 = farY, x1 = farX, y1 = farY;
      if (farForward) {
        while (x0 > 0 && y0 > 0 && eq(a[x0 - 1], b[y0 - 1])) --x0, --y0;
      } else {
        while (x1 < len1 && y1 < len2 && eq(a[x1], b[y1])) ++x1, ++y1;
      }
      if (x0 > 0 || y0 > 0) RecursiveDiff(seq1, seq2, base, eq, off1, off2, x0, y0);
      if (x1 < len1 || y1 < len2) RecursiveDiff(seq1, seq2, base, eq, off1 + x1, off2 + y1, len1 - x1, len2 - y1);
      return;
    }
    // Forward pass.
    int k = D;
    while (k > len1) k -= 2;
    for (const int kMin = std::max(-D, -len2); k >= kMin; k -= 2) {
      int x = std::max(f[k + 1], f[k - 1] + 1);
      int y = x - k;
      while (x < len1 - 1 && y < len2 - 1 && eq(a[x + 1], b[y + 1])) {
        ++x;
        ++y;
      }
      f[k] = x;
      farther(x + y + 2, x + 1, y + 1, true);
      if (oddDelta && f[k] >= bk[k]) {
        const int X = x + 1, Y = y + 1;
        x = X;
        y = Y;
        while (x > 0 && y > 0 && eq(a[x - 1], b[y - 1])) {
          --x;
          --y;
        }
        if (x == len1 && y == len2) {
          // The forward path alone reached the end: the range is its common head and one edit.
          // Splitting there would hand the whole range down again, so the head is split off.
          if (head == 0)
            throw EDiffError(FChars ? L"oops - error in RecursiveDiffChr()" : L"oops - error in RecursiveDiffInt()");
          RecursiveDiff(seq1, seq2, base, eq, off1 + head, off2 + head, len1 - head, len2 - head);
          return;
        }
        RecursiveDiff(seq1, seq2, base, eq, off1, off2, x, y);
        RecursiveDiff(seq1, seq2, base, eq, off1 + X, off2 + Y, len1 - X, len2 - Y);
        return;
      }
    }
    // Backward pass.
    k = delta + D;
    while (k > len1) k -= 2;
    for (const int kMin = std::max(-len2, delta - D); k >= kMin; k -= 2) {
      int x = std::min(bk[k - 1], bk[k + 1] - 1);
      int y = x - k;
      while (x >= 0 && y >= 0 && eq(a[x], b[y])) {
        --x;
        --y;
      }
      bk[k] = x;
      farther(len1 + len2 - x - y - 2, x + 1, y + 1, false);
      if (bk[k] <= f[k]) {
        ++x;
        ++y;
        RecursiveDiff(seq1, seq2, base, eq, off1, off2, x, y);
        while (x < len1 && y < len2 && eq(a[x], b[y])) {
          ++x;
          ++y;
        }
        RecursiveDiff(seq1, seq2, base, eq, off1 + x, off2 + y, len1 - x, len2 - y);
        return;
      }
    }
  }
  throw EDiffError(FChars ? L"oops - error in RecursiveDiffChr()" : L"oops - error in RecursiveDiffInt()");
}
