#pragma once
// The arithmetic of the document minimap, apart from its windows: where the rectangle of the
// lines the main editor shows lies in the minimap, how far the minimap must scroll to keep it in
// sight, and which line of the main editor a point of the minimap stands for. All divisions are
// whole-number divisions truncating toward zero, as the minimap computes in pixels and lines.
#include <algorithm>
#include <cstdint>
#include <functional>

struct TMinimapMetrics {
  int64_t Top = 0;         // main editor: document line of its first visible line
  int64_t Last = 0;        // main editor: document line of the last line it shows
  int64_t LineHeight = 1;  // minimap: text height of a line (0 counts as 1)
  int64_t Height = 0;      // minimap: client height in pixels
  int64_t LineCount = 0;   // minimap: lines of the document
  int64_t First = 0;       // minimap: first visible line
};

struct TMinimapPlacement {
  int64_t First = 0;  // the minimap's first visible line once placed
  int64_t Y = 0;      // top of the rectangle in the minimap's client
  int64_t H = 0;      // height of the rectangle
};

// Places the rectangle. ScrollTo is asked to make the minimap's first visible line the one given
// and returns the line it really shows first (the control may stop short of it); it is called
// only when the minimap must scroll.
inline TMinimapPlacement PlaceVisibleRect(TMinimapMetrics M, const std::function<int64_t(int64_t)>& ScrollTo) {
  const int64_t mth = std::max<int64_t>(M.LineHeight, 1);
  const int64_t mH = std::max<int64_t>(M.Height, 0);
  const int64_t n = std::max<int64_t>(M.Last - M.Top + 1, 1);
  TMinimapPlacement P;
  P.H = std::min(n * mth, mH);
  const int64_t onScreen = std::max<int64_t>(mH / mth, 1);
  const int64_t maxFirst = std::max<int64_t>(M.LineCount - onScreen, 0);
  P.First = M.First;
  P.Y = (M.Top - P.First) * mth;
  auto ceilDiv = [](int64_t A, int64_t B) { return (A + B - 1) / B; };
  if (P.Y < 0) {
    const int64_t newFirst = std::max<int64_t>(P.First - ceilDiv(-P.Y, mth), 0);
    if (newFirst != P.First) P.First = ScrollTo(newFirst);
    P.Y = (M.Top - P.First) * mth;
  } else if (P.Y + P.H > mH) {
    const int64_t newFirst = std::min(P.First + ceilDiv(P.Y + P.H - mH, mth), maxFirst);
    if (newFirst != P.First) P.First = ScrollTo(newFirst);
    P.Y = (M.Top - P.First) * mth;
    if (newFirst == maxFirst && P.Y + P.H > mH) P.Y = mH - P.H;
  }
  P.Y = std::max<int64_t>(P.Y, 0);
  if (P.Y + P.H > mH) P.Y = mH - P.H;
  return P;
}

// MainCount × Line ÷ MiniCount to the nearest whole number, halves to the even neighbour: the
// main editor's first line for a line of the minimap.
inline int64_t MainLineForMinimapLine(int64_t MainCount, int64_t Line, int64_t MiniCount) {
  if (MiniCount <= 0) return 0;
  const int64_t num = MainCount * Line;
  int64_t q = num / MiniCount;
  const int64_t r2 = 2 * (num % MiniCount);
  if (r2 > MiniCount || (r2 == MiniCount && (q & 1))) ++q;
  return q;
}
