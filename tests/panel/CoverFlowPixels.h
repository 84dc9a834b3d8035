#pragma once
// What the cover flow's area shows on the screen, read back through GDI, and what the renderer
// drew: the covers reach the screen when the two agree.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "panel/coverflow/unitFlyingCow.h"
#include "common/GuiTest.h"

namespace qztest {

// The renderer's next frame as a screen shows it: top-down rows of 0x00RRGGBB. Empty when none came.
inline std::vector<DWORD> CoversFrame(TFlyingCow& Cow, int& W, int& H) {
  std::vector<std::uint8_t> Rgba;
  if (!Cow.Thread().Snapshot(Rgba, W, H)) return {};
  std::vector<DWORD> Px(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const std::uint8_t* S = &Rgba[(static_cast<size_t>(H - 1 - y) * W + x) * 4];
      Px[static_cast<size_t>(y) * W + x] = static_cast<DWORD>(S[0]) << 16 | static_cast<DWORD>(S[1]) << 8 | S[2];
    }
  return Px;
}

// The share (0 to 1) of the area's pixels on the screen that equal the renderer's frame, each
// channel within 2 (a screen of fewer colours rounds them).
inline double ScreenMatchesFrame(TFlyingCow& Cow, HWND Area) {
  int W = 0, H = 0;
  const std::vector<DWORD> Frame = CoversFrame(Cow, W, H);
  const std::vector<DWORD> Screen = qzui_test::WindowPixels(Area);
  RECT C{};
  GetClientRect(Area, &C);
  if (Frame.empty() || C.right != W || C.bottom != H || Screen.size() != Frame.size()) return 0;
  size_t Same = 0;
  for (size_t i = 0; i < Frame.size(); ++i) {
    bool Near = true;
    for (int Shift : {0, 8, 16})
      Near = Near &&
             std::abs(static_cast<int>(Frame[i] >> Shift & 0xFF) - static_cast<int>(Screen[i] >> Shift & 0xFF)) <= 2;
    Same += Near;
  }
  return static_cast<double>(Same) / Frame.size();
}

inline size_t DistinctColours(const std::vector<DWORD>& Px) { return std::set<DWORD>(Px.begin(), Px.end()).size(); }

// Pixels of a clear red (a red picture's cover, lit or in the floor's mirror).
inline size_t RedPixels(const std::vector<DWORD>& Px) {
  size_t N = 0;
  for (DWORD P : Px) N += (P >> 16 & 0xFF) >= 100 && (P >> 8 & 0xFF) <= 40 && (P & 0xFF) <= 40;
  return N;
}

}  // namespace qztest
