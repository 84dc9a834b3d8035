// A 32-bit picture in memory; see Bitmap32.h.
#include "platform/ui/Bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Linear interpolation rounded to the nearest value: Weight 0 gives From and 1 gives To. Mix(0,
// 255, 0.5) is lround(127.5) = 128.
uint8_t Mix(uint8_t From, uint8_t To, double Weight) {
  return static_cast<uint8_t>(std::lround(From + (To - From) * Weight));
}

// Mixes red, green and blue separately and keeps From's alpha byte.
TColor32 MixColor(TColor32 From, TColor32 To, double Weight) {
  return Color32(Mix(uint8_t(From >> 16), uint8_t(To >> 16), Weight), Mix(uint8_t(From >> 8), uint8_t(To >> 8), Weight),
                 Mix(uint8_t(From), uint8_t(To), Weight), uint8_t(From >> 24));
}

}  // namespace

void TBitmap32::SetSize(int W, int H) {
  FWidth = std::max(0, W);
  FHeight = std::max(0, H);
  // Every resize reallocates and fills with opaque black; a negative size becomes 0, giving an
  // empty picture.
  FBits.assign(static_cast<size_t>(FWidth) * FHeight, Color32(0, 0, 0));
}

void TBitmap32::Clear(TColor32 C) { std::fill(FBits.begin(), FBits.end(), C); }

TColor32 TBitmap32::Pixel(int X, int Y) const {
  // Pixels are stored row by row at index Y * Width + X; a read outside the picture returns 0.
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
  return FBits[static_cast<size_t>(Y) * FWidth + X];
}

void TBitmap32::SetPixel(int X, int Y, TColor32 C) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  FBits[static_cast<size_t>(Y) * FWidth + X] = C;
}

void TBitmap32::BlendAll(TColor32 C, uint8_t Alpha) {
  // Integer form of MixColor: this runs over every pixel of every frame.
  const int A = Alpha;
  const int Cr = (C >> 16) & 0xFF, Cg = (C >> 8) & 0xFF, Cb = C & 0xFF;
  for (TColor32& P : FBits) {
    int R = (P >> 16) & 0xFF, G = (P >> 8) & 0xFF, B = P & 0xFF;
    // Adding 127 before dividing by 255 rounds: with R 0, Cr 255 and Alpha 128, R becomes (32640 +
    // 127) / 255 = 128. Alpha 0 leaves the pixel and 255 gives C.
    R += ((Cr - R) * A + 127) / 255;
    G += ((Cg - G) * A + 127) / 255;
    B += ((Cb - B) * A + 127) / 255;
    // The pixel's own alpha byte is kept; only the colour channels blend.
    P = (P & 0xFF000000u) | (TColor32(R) << 16) | (TColor32(G) << 8) | TColor32(B);
  }
}

void TBitmap32::Scroll(int Dx, int Dy, TColor32 Fill) {
  // In place: a frame of the player's display scrolls every time, so nothing is allocated.
  const int W = FWidth, H = FHeight;
  if (W == 0 || H == 0) return;
  // A shift of a whole width or height or more leaves nothing to move, so the picture is just
  // filled.
  if (std::abs(Dx) >= W || std::abs(Dy) >= H) {
    Clear(Fill);
    return;
  }
  auto Row = [&](int Y) { return FBits.data() + static_cast<size_t>(Y) * W; };
  // Count pixels of each row survive. For Dx = 3 on W = 10, SrcX is 0, DstX is 3 and Count is 7,
  // and the three pixels on the left are filled.
  const int Count = W - std::abs(Dx), SrcX = Dx < 0 ? -Dx : 0, DstX = Dx > 0 ? Dx : 0;
  auto MoveRow = [&](int SrcY, int DstY) {
    // memmove because source and destination overlap within one row when Dy is 0.
    std::memmove(Row(DstY) + DstX, Row(SrcY) + SrcX, Count * sizeof(TColor32));
    std::fill(Row(DstY), Row(DstY) + DstX, Fill);
    std::fill(Row(DstY) + DstX + Count, Row(DstY) + W, Fill);
  };
  // Rows are moved in the order that never overwrites one still to be read.
  if (Dy <= 0) {
    for (int Y = 0; Y < H + Dy; ++Y) MoveRow(Y - Dy, Y);
    // Fills from row H + Dy to the end of the buffer, which is the last -Dy rows.
    std::fill(Row(H + Dy), Row(0) + FBits.size(), Fill);
  } else {
    for (int Y = H - 1; Y >= Dy; --Y) MoveRow(Y - Dy, Y);
    // Fills the first Dy rows, which the downward move left uncovered.
    std::fill(Row(0), Row(Dy), Fill);
  }
}

void TBitmap32::VertLine(int X, int Y1, int Y2, TColor32 C) {
  if (Y1 > Y2) std::swap(Y1, Y2);
  for (int Y = Y1; Y <= Y2; ++Y) SetPixel(X, Y, C);
}

void TBitmap32::HorzLine(int X1, int X2, int Y, TColor32 C) {
  if (X1 > X2) std::swap(X1, X2);
  for (int X = X1; X <= X2; ++X) SetPixel(X, Y, C);
}

void TBitmap32::BlendPixel(int X, int Y, TColor32 C, double Coverage) {
  // Coverage above 1 is capped, and at or below 0 nothing is drawn.
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight || Coverage <= 0) return;
  TColor32& P = FBits[static_cast<size_t>(Y) * FWidth + X];
  P = MixColor(P, C, std::min(1.0, Coverage));
}

void TBitmap32::LineAA(double X1, double Y1, double X2, double Y2, TColor32 C) {
  // A steep line is drawn with X and Y swapped so the loop steps along the longer axis; Plot swaps
  // them back.
  const bool Steep = std::fabs(Y2 - Y1) > std::fabs(X2 - X1);
  if (Steep) {
    std::swap(X1, Y1);
    std::swap(X2, Y2);
  }
  if (X1 > X2) {
    std::swap(X1, X2);
    std::swap(Y1, Y2);
  }
  const double Dx = X2 - X1, Dy = Y2 - Y1;
  // Dx is 0 only when both ends coincide after the swaps, so the loop plots a single column.
  const double Gradient = Dx == 0 ? 1.0 : Dy / Dx;
  auto Plot = [&](int A, int B, double Cov) {
    if (Steep)
      BlendPixel(B, A, C, Cov);
    else
      BlendPixel(A, B, C, Cov);
  };
  const int XStart = static_cast<int>(std::lround(X1)), XEnd = static_cast<int>(std::lround(X2));
  // Y starts at the line's height at the rounded first column.
  double Y = Y1 + Gradient * (XStart - X1);
  for (int X = XStart; X <= XEnd; ++X) {
    const int Yi = static_cast<int>(std::floor(Y));
    const double Frac = Y - Yi;
    // The two pixels straddling Y share the coverage: at Y = 4.25, row 4 gets 0.75 and row 5 gets
    // 0.25.
    Plot(X, Yi, 1.0 - Frac);
    Plot(X, Yi + 1, Frac);
    Y += Gradient;
  }
}

// The edges are clipped to the picture; an empty or inverted rectangle draws nothing.
void TBitmap32::FillRect(int L, int T, int R, int B, TColor32 C) {
  L = std::max(L, 0);
  T = std::max(T, 0);
  R = std::min(R, FWidth);
  B = std::min(B, FHeight);
  for (int Y = T; Y < B; ++Y)
    for (int X = L; X < R; ++X) FBits[static_cast<size_t>(Y) * FWidth + X] = C;
}

// Copies pixel by pixel. Source pixels outside Src are skipped, and SetPixel drops destination
// pixels outside this picture.
void TBitmap32::CopyRect(int DstX, int DstY, const TBitmap32& Src, int SL, int ST, int SR, int SB) {
  for (int Y = ST; Y < SB; ++Y)
    for (int X = SL; X < SR; ++X)
      if (X >= 0 && Y >= 0 && X < Src.FWidth && Y < Src.FHeight)
        SetPixel(DstX + X - SL, DstY + Y - ST, Src.Pixel(X, Y));
}

void TBitmap32::StretchRect(int DL, int DT, int DR, int DB, const TBitmap32& Src, int SL, int ST, int SR, int SB) {
  const int DW = DR - DL, DH = DB - DT, SW = SR - SL, SH = SB - ST;
  if (DW <= 0 || DH <= 0 || SW <= 0 || SH <= 0) return;
  for (int Y = 0; Y < DH; ++Y) {
    // Picks the nearest source row by integer scaling. SH 4 into DH 8 reads source rows 0, 0, 1,
    // 1, 2, 2, 3, 3 from ST, and columns are picked the same way.
    const int Sy = ST + Y * SH / DH;
    for (int X = 0; X < DW; ++X) {
      const int Sx = SL + X * SW / DW;
      if (Sx >= 0 && Sy >= 0 && Sx < Src.FWidth && Sy < Src.FHeight) SetPixel(DL + X, DT + Y, Src.Pixel(Sx, Sy));
    }
  }
}
