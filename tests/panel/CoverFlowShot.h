#pragma once
// With QZ_PANEL_SHOTS set, the cover-flow renderer's next frame as a BMP file in that folder:
// OpenGL draws past what a screen capture through GDI reads, so a window's screenshot shows the
// covers' area empty.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "PanelNavSupport.h"
#include "panel/unitFlyingCow.h"

namespace qztest {

inline void SaveCoversShot(TFlyingCow& Cow, const std::wstring& Name) {
  const char* Env = std::getenv("QZ_PANEL_SHOTS");
  if (!Env || !*Env) return;
  std::vector<std::uint8_t> Rgba;
  int W = 0, H = 0;
  if (!Cow.Thread().Snapshot(Rgba, W, H)) return;
  for (size_t i = 0; i + 3 < Rgba.size(); i += 4) std::swap(Rgba[i], Rgba[i + 2]), Rgba[i + 3] = 255;  // to BGRA
  BITMAPINFOHEADER Bi{sizeof Bi, W, H, 1, 32, BI_RGB, static_cast<DWORD>(Rgba.size()), 0, 0, 0, 0};
  BITMAPFILEHEADER Fh{0x4D42, static_cast<DWORD>(sizeof Fh + sizeof Bi + Rgba.size()), 0, 0, sizeof Fh + sizeof Bi};
  const std::wstring Path = qztest::UnixToWinePath(Env) + L"\\" + Name;
  HANDLE F = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD Done = 0;
  WriteFile(F, &Fh, sizeof Fh, &Done, nullptr);
  WriteFile(F, &Bi, sizeof Bi, &Done, nullptr);
  WriteFile(F, Rgba.data(), static_cast<DWORD>(Rgba.size()), &Done, nullptr);
  CloseHandle(F);
}

}  // namespace qztest
