#pragma once
// Screenshots of the cover flow with QZ_PANEL_SHOTS set: OpenGL draws past what a screen capture
// through GDI reads, so the renderer's own frame is put into the window's capture in the place
// of the covers' area.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "PanelNavSupport.h"
#include "panel/unitFlyingCow.h"

namespace qztest {

// The renderer's next frame, bottom-up BGRA rows; false when none came.
inline bool CoversFrame(TFlyingCow& Cow, std::vector<std::uint8_t>& Bgra, int& W, int& H) {
  if (!Cow.Thread().Snapshot(Bgra, W, H)) return false;
  for (size_t i = 0; i + 3 < Bgra.size(); i += 4) std::swap(Bgra[i], Bgra[i + 2]), Bgra[i + 3] = 255;
  return true;
}

// A PNG of Window with the renderer's frame where the covers are drawn (CoversArea): the area is
// hidden for the capture and the frame painted through GDI on its parent in its place.
inline void SavePanelShotWithCovers(HWND Window, TFlyingCow& Cow, HWND CoversArea, const std::wstring& Name) {
  const char* Env = std::getenv("QZ_PANEL_SHOTS");
  if (!Env || !*Env) return;
  std::vector<std::uint8_t> Bgra;
  int W = 0, H = 0;
  if (!CoversFrame(Cow, Bgra, W, H)) return;
  HWND Parent = GetParent(CoversArea);
  RECT R;
  GetWindowRect(CoversArea, &R);
  MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT*>(&R), 2);
  ShowWindow(CoversArea, SW_HIDE);
  RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  BITMAPINFO Bi{};
  Bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), W, H, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC Dc = GetDC(Parent);
  SetDIBitsToDevice(Dc, R.left, R.top, static_cast<DWORD>(W), static_cast<DWORD>(H), 0, 0, 0, static_cast<UINT>(H),
                    Bgra.data(), &Bi, DIB_RGB_COLORS);
  ReleaseDC(Parent, Dc);
  GdiFlush();
  qzui_test::Pump();  // the window's surface reaches the screen
  const std::wstring Folder = UnixToWinePath(Env);
  CreateDirectoryW(Folder.c_str(), nullptr);
  qzui_test::SaveScreenshot(Window, Folder + L"\\" + Name);
  ShowWindow(CoversArea, SW_SHOWNA);
}

}  // namespace qztest
