#pragma once
// TBitmap32: an off-screen 32-bit picture in memory for drawings that are composed pixel by pixel
// each frame (the player's small oscilloscope and spectrum display): blending, anti-aliased
// lines, rectangle copies and stretches, all without a device context, so a frame costs no GDI
// call and the result can be checked pixel by pixel. Colours are 0xAARRGGBB (TColor32); the
// alpha byte is carried but only the blend uses an alpha, given per call. Coordinates outside
// the picture are clipped, never written.
#include <cstdint>
#include <vector>

using TColor32 = uint32_t;

// 0xAARRGGBB from the parts.
constexpr TColor32 Color32(uint8_t R, uint8_t G, uint8_t B, uint8_t A = 0xFF) {
  return (TColor32(A) << 24) | (TColor32(R) << 16) | (TColor32(G) << 8) | B;
}

class TBitmap32 {
 public:
  TBitmap32() = default;
  TBitmap32(int W, int H) { SetSize(W, H); }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // New size; the content is cleared to black (no pixel survives a size change).
  void SetSize(int W, int H);
  void Clear(TColor32 C);

  TColor32 Pixel(int X, int Y) const;  // 0 outside
  void SetPixel(int X, int Y, TColor32 C);
  const std::vector<TColor32>& Bits() const { return FBits; }

  // Every pixel := pixel + (C - pixel) * Alpha / 255, per channel.
  void BlendAll(TColor32 C, uint8_t Alpha);
  // Moves the content by (Dx, Dy); the uncovered pixels take Fill.
  void Scroll(int Dx, int Dy, TColor32 Fill);

  // Lines with both end points drawn.
  void VertLine(int X, int Y1, int Y2, TColor32 C);
  void HorzLine(int X1, int X2, int Y, TColor32 C);
  // Anti-aliased (Wu): each pixel covered partly is blended by its coverage.
  void LineAA(double X1, double Y1, double X2, double Y2, TColor32 C);
  // Filled rectangle [L, R) x [T, B).
  void FillRect(int L, int T, int R, int B, TColor32 C);
  // Copies Src's rectangle SrcRect to (DstX, DstY) ([L, R) x [T, B) in Src).
  void CopyRect(int DstX, int DstY, const TBitmap32& Src, int SL, int ST, int SR, int SB);
  // Stretches Src's rectangle into [DL, DR) x [DT, DB) (nearest pixel).
  void StretchRect(int DL, int DT, int DR, int DB, const TBitmap32& Src, int SL, int ST, int SR, int SB);

 private:
  void BlendPixel(int X, int Y, TColor32 C, double Coverage);
  int FWidth = 0;
  int FHeight = 0;
  std::vector<TColor32> FBits;
};
