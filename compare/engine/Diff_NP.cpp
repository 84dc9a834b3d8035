#include "compare/engine/Diff_NP.h"

#include <algorithm>
#include <cstdlib>

namespace {

using diffengine::EqChr;
using diffengine::EqInt;
using diffengine::kUnreached;
constexpr int kPumpMask = 1023;  // pump when p mod 1,024 is 1,023
// ... and also after about this many diagonals searched, when the lengths differ much.
constexpr std::int64_t kPumpWork = 1 << 23;

}  // namespace

bool TNPDiff::Execute(const std::wstring& s1, const std::wstring& s2, bool bIgnoreCase) {
  if (FExecuting) return false;
  FIgnoreCase = bIgnoreCase;
  FChars = true;
  FResult.Clear();
  FResult.UseStrings(&s1, &s2);
  FStr1 = &s1;
  FStr2 = &s2;
  return Run(static_cast<int>(s1.size()), static_cast<int>(s2.size()), 1);
}

bool TNPDiff::Execute(const std::vector<std::uint32_t>& alist1, const std::vector<std::uint32_t>& alist2) {
  if (FExecuting) return false;
  return RunSettingAside(alist1, alist2,
                         [this](const std::vector<std::uint32_t>& l1, const std::vector<std::uint32_t>& l2) {
                           FChars = false;
                           FResult.Clear();
                           FResult.UseLists(&l1, &l2);
                           FList1 = &l1;
                           FList2 = &l2;
                           return Run(static_cast<int>(l1.size()), static_cast<int>(l2.size()), 0);
                         });
}

bool TNPDiff::Run(int Len1, int Len2, int Base) {
  FCancelled = false;
  FExecuting = true;
  diffengine::RunGuard guard{FExecuting, {&DiagBufferF, &DiagBufferB, &DelBufferF, &DelBufferB, &FSnakeF, &FSnakeB}};
  const std::size_t total = static_cast<std::size_t>(Len1) + static_cast<std::size_t>(Len2);
  FResult.CompareList.reserve(total);
  FDiffList.reserve(1024);
  DiagBufferF.assign(total + 3, 0);
  DiagBufferB.assign(DiagBufferF.size(), 0);
  DelBufferF.assign(DiagBufferF.size(), 0);
  DelBufferB.assign(DiagBufferF.size(), 0);
  try {
    PushRange(Base, Base, Len1, Len2);
    while (PopRange()) {
    }
  } catch (...) {
    FDiffList.clear();
    throw;
  }
  if (FCancelled) {
    FResult.Clear();
    return false;
  }
  Finish();
  // The trailing matches, up to the last element (position Len1 - 1 + Base).
  const TCompareRec& L = FResult.LastCompareRec;
  Record(L.oldIndex1, (Len1 - 1 + Base) - L.oldIndex1, ckNone);
  return true;
}

// A pairing of two equal elements is a match. Every record is looked at, the first one included.
void TNPDiff::Finish() {
  for (TCompareRec& r : FResult.CompareList) {
    if (r.Kind != ckModify) continue;
    if (FChars ? r.chr1 == r.chr2 : r.int1 == r.int2) {
      r.Kind = ckNone;
      --FResult.DiffStats.modifies;
      ++FResult.DiffStats.matches;
    }
  }
}

bool TNPDiff::PopRange() {
  if (FDiffList.empty()) return false;
  const TDiffRange r = FDiffList.back();
  FDiffList.pop_back();
  if (FChars)
    DiffRange(FStr1->data(), FStr2->data(), 1, EqChr{FIgnoreCase}, r.Offset1, r.Offset2, r.Len1, r.Len2);
  else
    DiffRange(FList1->data(), FList2->data(), 0, EqInt{}, r.Offset1, r.Offset2, r.Len1, r.Len2);
  return true;
}

template <class T, class Eq>
void TNPDiff::DiffRange(const T* seq1, const T* seq2, int base, const Eq& eq, int off1, int off2, int len1, int len2) {
  if (!FChars) {
    len1 = std::min(len1, static_cast<int>(FList1->size()) - off1);
    len2 = std::min(len2, static_cast<int>(FList2->size()) - off2);
  }
  const T* a = seq1 + (off1 - base);
  const T* b = seq2 + (off2 - base);
  while (len1 > 0 && len2 > 0 && eq(a[0], b[0])) {
    ++a;
    ++b;
    ++off1;
    ++off2;
    --len1;
    --len2;
  }
  while (len1 > 0 && len2 > 0 && eq(a[len1 - 1], b[len2 - 1])) {
    --len1;
    --len2;
  }
  if (RecordTrivialRange(off1, len1, len2)) return;

  // Diagonal k = y - x; F and B hold a y per diagonal (the last element of sequence 2 consumed from
  // the start; the next one unconsumed from the end), dF and dB the number of deletions of the path
  // that reached it. Vectors cover diagonals -(len1 + 1) .. len2 + 1.
  const std::size_t shift = static_cast<std::size_t>(len1) + 1;
  int* const F = DiagBufferF.data() + shift;
  int* const B = DiagBufferB.data() + shift;
  int* const dF = DelBufferF.data() + shift;
  int* const dB = DelBufferB.data() + shift;
  for (int k = -(len1 + 1); k <= len2 + 1; ++k) {
    F[k] = -kUnreached;
    B[k] = kUnreached;
    dF[k] = dB[k] = 0;
  }
  const int delta = len2 - len1;
  F[1] = -1;
  B[delta + 1] = len2;

  // Where the two directions meet, the range splits into a head (sx, sy elements) and a tail. The
  // first meeting is not always on a shortest path (each direction charges in advance for steps
  // the other one then takes), so each meeting is weighed by P, the rarer kind of step of the
  // joined path (deletions when sequence 2 is the longer, else additions, which are the deletions
  // plus delta). After round p every path with P <= p has been met, so a meeting with
  // P <= p + 1 at the end of round p is on a shortest path. Among equally cheap meetings the one
  // nearest the middle of the range is taken, so that the two parts stay balanced.
  bool haveSplit = false;
  int bestP = 0, bestX = 0, bestY = 0;
  const long long middle = static_cast<long long>(len1) + len2;
  auto offCentre = [&](int sx, int sy) { return std::llabs(2LL * (sx + sy) - middle); };
  auto offer = [&](int deletions, int sx, int sy) {
    const int P = delta >= 0 ? deletions : deletions + delta;
    if (!haveSplit || P < bestP || (P == bestP && offCentre(sx, sy) < offCentre(bestX, bestY))) {
      haveSplit = true;
      bestP = P;
      bestX = sx;
      bestY = sy;
    }
  };

  // The furthest point either direction reached, in elements consumed from its own end: where a
  // search that costs too much is cut (see CostLimit).
  int farF = -1, farFX = 0, farFY = 0, farB = -1, farBX = 0, farBY = 0;
  auto farther = [&](int& reach, int& fx, int& fy, int progress, int sx, int sy) __attribute__((always_inline)) {
    if (progress > reach && (sx > 0 || sy > 0) && (sx < len1 || sy < len2)) {
      reach = progress;
      fx = sx;
      fy = sy;
    }
  };

  // A step that would consume an element beyond the end of either sequence is not a path and is
  // never taken, so that the two directions only meet on real paths. Both snakes run for every
  // diagonal of every round: they are inlined into the loops that call them.
  auto forward = [&](int k) __attribute__((always_inline)) {
    int y = -kUnreached, del = 0;
    bool fromInsert = false;
    if (F[k - 1] != -kUnreached) {
      const int yi = F[k - 1] + 1;  // an addition
      if (yi <= len2 - 1 && yi - k <= len1 - 1) {
        y = yi;
        del = dF[k - 1];
        fromInsert = true;
      }
    }
    if (F[k + 1] != -kUnreached) {
      const int yd = F[k + 1];  // a deletion
      if (yd - k <= len1 - 1 && (yd > y || (yd == y && dF[k + 1] + 1 < del))) {
        y = yd;
        del = dF[k + 1] + 1;
        fromInsert = false;
      }
    }
    if (y == -kUnreached) return;
    int x = y - k;
    const int x0 = x, y0 = y;
    while (x < len1 - 1 && y < len2 - 1 && eq(a[x + 1], b[y + 1])) {
      ++x;
      ++y;
    }
    F[k] = y;
    dF[k] = del;
    farther(farF, farFX, farFY, x + y + 2, x + 1, y + 1);
    if (F[k] >= B[k]) {
      int sx = x + 1, sy = y + 1;
      if (sx == len1 && sy == len2) {
        // The forward path alone reached the end: split before its last step, else the head would
        // be the whole range again.
        if (x0 != x || y0 != y) return;
        if (fromInsert)
          --sy;
        else
          --sx;
      }
      if (sx == 0 && sy == 0) return;
      offer(dF[k] + dB[k], sx, sy);
    }
  };
  auto backward = [&](int k) __attribute__((always_inline)) {
    int y = kUnreached, del = 0;
    bool fromDelete = false;
    if (B[k - 1] != kUnreached) {
      const int yd = B[k - 1];  // a deletion, seen from the end
      if (yd - k >= -1) {
        y = yd;
        del = dB[k - 1] + 1;
        fromDelete = true;
      }
    }
    if (B[k + 1] != kUnreached) {
      const int yi = B[k + 1] - 1;  // an addition, seen from the end
      if (yi >= -1 && yi - k >= -1 && (yi < y || (yi == y && dB[k + 1] < del))) {
        y = yi;
        del = dB[k + 1];
        fromDelete = false;
      }
    }
    if (y == kUnreached) return;
    int x = y - k;
    const int x0 = x, y0 = y;
    while (x >= 0 && y >= 0 && eq(a[x], b[y])) {
      --x;
      --y;
    }
    B[k] = y;
    dB[k] = del;
    farther(farB, farBX, farBY, len1 + len2 - (x + y + 2), x + 1, y + 1);
    if (B[k] <= F[k]) {
      int sx = x + 1, sy = y + 1;
      if (sx == 0 && sy == 0) {
        // The backward path alone reached the start: split after its first step.
        if (x0 != x || y0 != y) return;
        if (fromDelete)
          sx = 1;
        else
          sy = 1;
      }
      if (sx == len1 && sy == len2) return;
      offer(dF[k] + dB[k], sx, sy);
    }
  };
  // Pushes the tail first and the head last, so that the head is searched next and records come
  // out in sequence order.
  auto split = [&] {
    PushRange(off1 + bestX, off2 + bestY, len1 - bestX, len2 - bestY);
    PushRange(off1, off2, bestX, bestY);
  };

  const int pMax = std::min(len1, len2);  // no path needs more rounds; the vectors hold no more
  // Characters (of one line) are never cut short; lists are, after too many rounds or too much
  // work (rounds cost more the more the lengths differ).
  const bool bounded = !FChars;
  const int limit = CostLimit(static_cast<std::int64_t>(len1) + len2);
  const std::int64_t workLimit = 4LL * limit * limit;
  std::int64_t work = 0, pumpedAt = 0;
  for (int p = 0;; ++p) {
    if ((p & kPumpMask) == kPumpMask || work - pumpedAt > kPumpWork) {
      pumpedAt = work;
      if (OnProcessMessages) OnProcessMessages();
      if (FCancelled) return;
    }
    if (p > pMax) throw EDiffError(L"oops - no meeting point in DiffRange()");
    if (delta >= 0) {
      for (int k = -p; k <= delta - 1; ++k) forward(k);
      for (int k = delta + p; k >= delta + 1; --k) forward(k);
      for (int k = delta + p; k >= 1; --k) backward(k);
      for (int k = -p; k <= -1; ++k) backward(k);
      forward(delta);
      backward(0);
    } else {
      for (int k = p; k >= delta + 1; --k) forward(k);
      for (int k = delta - p; k <= delta - 1; ++k) forward(k);
      for (int k = delta - p; k <= -1; ++k) backward(k);
      for (int k = p; k >= 1; --k) backward(k);
      forward(delta);
      backward(0);
    }
    work += 2 * (static_cast<std::int64_t>(std::abs(delta)) + 2 * p + 1);
    const bool tooExpensive = bounded && (p >= limit || work >= workLimit);
    if (haveSplit) {
      // Cheap enough to be a shortest path: take it. Otherwise the two directions may have met
      // on a longer path, and waiting for proof would cost as much as a one-way search; the
      // range is then split at the middle snake of a shortest path instead (unless the search
      // has already cost too much: the meeting is a sound split all the same).
      if (bestP > p + 1 && !tooExpensive && !MiddleSnake(a, len1, b, len2, eq, bestX, bestY)) {
        if (FCancelled) return;
        throw EDiffError(L"oops - no middle snake in DiffRange()");
      }
      split();
      return;
    }
    if (tooExpensive && (farF >= 0 || farB >= 0)) {
      // No shortest script within reach: the range is split where a direction got furthest. Both
      // parts are searched again, so the script stays valid, only perhaps not the shortest.
      if (farF >= farB) {
        bestX = farFX;
        bestY = farFY;
      } else {
        bestX = farBX;
        bestY = farBY;
      }
      split();
      return;
    }
  }
}

// The middle snake of a shortest edit script of a[0..n) and b[0..m) by the linear-space,
// bidirectional O(ND) search; (sx, sy) becomes a point of that script strictly inside the range.
// The range starts and ends with different elements and is no base case. False when cancelled.
template <class T, class Eq>
bool TNPDiff::MiddleSnake(const T* a, int n, const T* b, int m, const Eq& eq, int& sx, int& sy) {
  const int maxD = (n + m + 1) / 2;
  const int offset = maxD + 1;
  FSnakeF.assign(2 * static_cast<std::size_t>(maxD) + 3, -1);
  FSnakeB.assign(FSnakeF.size(), -1);
  int* const vf = FSnakeF.data() + offset;  // per diagonal x - y: elements of a consumed from the start
  int* const vb = FSnakeB.data() + offset;  // per diagonal in reversed order: consumed from the end
  vf[1] = 0;
  vb[1] = 0;
  const int delta = n - m;
  const bool front = (delta & 1) != 0;
  int k1start = 0, k1end = 0, k2start = 0, k2end = 0;  // diagonals that left the grid are skipped
  auto inside = [&](int x, int y) { return !(x <= 0 && y <= 0) && !(x >= n && y >= m); };
  auto accept = [&](int x, int y) {
    if (!inside(x, y)) return false;
    sx = x;
    sy = y;
    return true;
  };
  // The furthest point each direction reached, for a search that costs too much (see CostLimit).
  int reach = -1, farX = 0, farY = 0;
  auto farther = [&](int progress, int x, int y) __attribute__((always_inline)) {
    if (progress > reach && x >= 0 && y >= 0 && x <= n && y <= m && inside(x, y)) {
      reach = progress;
      farX = x;
      farY = y;
    }
  };
  const int limit = FChars ? maxD + 1 : 2 * CostLimit(static_cast<std::int64_t>(n) + m);
  for (int d = 0; d <= maxD; ++d) {
    if ((d & kPumpMask) == kPumpMask) {
      if (OnProcessMessages) OnProcessMessages();
      if (FCancelled) return false;
    }
    if (d > limit && reach >= 0) {
      sx = farX;
      sy = farY;
      return true;
    }
    for (int k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
      int x1 = (k1 == -d || (k1 != d && vf[k1 - 1] < vf[k1 + 1])) ? vf[k1 + 1] : vf[k1 - 1] + 1;
      int y1 = x1 - k1;
      while (x1 < n && y1 < m && eq(a[x1], b[y1])) {
        ++x1;
        ++y1;
      }
      vf[k1] = x1;
      farther(x1 + y1, x1, y1);
      if (x1 > n) {
        k1end += 2;
      } else if (y1 > m) {
        k1start += 2;
      } else if (front) {
        const int k2 = delta - k1;
        if (k2 >= -maxD && k2 <= maxD && vb[k2] != -1 && x1 >= n - vb[k2] && accept(x1, y1)) return true;
      }
    }
    for (int k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
      int x2 = (k2 == -d || (k2 != d && vb[k2 - 1] < vb[k2 + 1])) ? vb[k2 + 1] : vb[k2 - 1] + 1;
      int y2 = x2 - k2;
      while (x2 < n && y2 < m && eq(a[n - 1 - x2], b[m - 1 - y2])) {
        ++x2;
        ++y2;
      }
      vb[k2] = x2;
      farther(x2 + y2, n - x2, m - y2);
      if (x2 > n) {
        k2end += 2;
      } else if (y2 > m) {
        k2start += 2;
      } else if (!front) {
        const int k1 = delta - k2;
        if (k1 >= -maxD && k1 <= maxD && vf[k1] != -1) {
          const int x1 = vf[k1], y1 = x1 - k1;
          if (x1 >= n - x2 && accept(x1, y1)) return true;
        }
      }
    }
  }
  return false;
}
