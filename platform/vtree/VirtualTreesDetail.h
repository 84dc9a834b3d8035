#pragma once
// What the parts of the report and tree control share inside it (VirtualTrees.cpp and its
// Header, Paint and Input files): timer ids, the private message that draws the scroll bars,
// sizes and small helpers. Not for users of the control; they include VirtualTrees.h.
#include <windows.h>

namespace vtree_detail {

inline constexpr UINT_PTR kEditTimer = 1;
inline constexpr UINT_PTR kSearchTimer = 2;
// Posted to itself: the scroll bars changed without being drawn are drawn now, unless rows still
// wait for their paint (which posts it again).
inline constexpr UINT kDrawBarsMsg = WM_APP + 0x3B0;
inline constexpr int kDividerSlop = 3;
inline constexpr int kCheckSize = 13;

inline RECT MakeRect(int L, int T, int R, int B) { return RECT{L, T, R, B}; }
inline int LParamX(LPARAM L) { return static_cast<short>(LOWORD(L)); }
inline int LParamY(LPARAM L) { return static_cast<short>(HIWORD(L)); }

}  // namespace vtree_detail
