// The player's oscilloscope and spectrum display; see UDisplayRender.h.
#include "viewer/media/UDisplayRender.h"

#include <algorithm>
#include <cmath>

namespace {

// Resolves system colours through ColorToRGB into red, green and blue, so a stored colour no
// longer follows later changes of the system colours.
TColor32 ToColor32(TColor C) {
  const COLORREF R = ColorToRGB(C);
  return Color32(GetRValue(R), GetGValue(R), GetBValue(R));
}

// A sample value halved as the 32-bit unsigned shift does, then read as a 16-bit signed number
// (what the ring radii are made of).
int HalfAsInt16(LONG V) { return static_cast<int16_t>(static_cast<uint32_t>(V) >> 1); }

}  // namespace

TDisplayRender::TDisplayRender() {
  FColorBackground.C = ToColor32(clBtnFace);
  FColorChannelRight.C = ToColor32(clWindowText);
  FColorChannelLeft.C = ToColor32(clGrayText);
  FColorChannelMiddel.C = ToColor32(clGrayText);
  FColorPeaks2And3.C = ToColor32(clBlue);
  FColorChannelDiff.C = ToColor32(clWindowText);
  // The bars are copied out of this strip: the right channel's colour at creation, full height
  // (the top rows show only in bars taller than 70 pixels and in the stretched style).
  PaletteBitmap.SetSize(5, 80);
  PaletteBitmap.Clear(FColorChannelRight.C);
  SetRendedRect(RECT{0, 0, 110, 70});
  VideoBuffer.Clear(FColorBackground.C);
  FRandom.seed(std::random_device{}());
}

// Bits 16 to 23 are read as red, 8 to 15 as green and 0 to 7 as blue, so 0x00102030 becomes
// RGB(0x10, 0x20, 0x30).
TColor TDisplayRender::ToColor(const TColorValue& V) {
  if (V.None) return clNone;
  return static_cast<TColor>(RGB((V.C >> 16) & 0xFF, (V.C >> 8) & 0xFF, V.C & 0xFF));
}

void TDisplayRender::Assign(TColorValue& Target, TColor Value, TColor Default) {
  if (Value == clNone && AllowClNoneColor) {
    Target = TColorValue{0, true};
    return;
  }
  // Without AllowClNoneColor, clNone falls back to the default, so SetColorBackground(clNone)
  // stores clBtnFace's present colour.
  Target = TColorValue{ToColor32(Value == clNone ? Default : Value), false};
}

void TDisplayRender::SetRendedRect(const RECT& Value) {
  FRendedRect = Value;
  // An inverted rectangle gives 0 rather than a negative size: {10, 0, 5, 70} makes a 0 by 70
  // picture and empty peak arrays.
  const int W = std::max<LONG>(0, Value.right - Value.left), H = std::max<LONG>(0, Value.bottom - Value.top);
  VideoBuffer.SetSize(W, H);
  FFTPeacks.resize(W, 0);
  FFTFallOff.resize(W, 0);
}

void TDisplayRender::Render(const TWaveData& aWaveData, const TFFTData& aFFTData) {
  if (fDrawMode <= 4)
    RenderWave(aWaveData);
  else if (fDrawMode <= 99)
    RenderSpectrum(aFFTData);
}

// Draws a closed outline of 255 antialiased segments around (Cx, Cy). Each radius is a randomly
// chosen column's value, halved, times Mul plus Add. A value of 40 gives 30 pixels with Mul 1 and
// Add 10, and 125 pixels with Mul 5 and Add 25.
void TDisplayRender::Ring(const TWaveData& W, bool UseY, int Cx, int Cy, int Mul, int Add, TColor32 C) {
  const int Width = VideoBuffer.Width();
  const int N = static_cast<int>(W.size());
  if (N == 0) return;
  auto Value = [&](int J) { return UseY ? W[J].y : W[J].x; };
  auto Radius = [&](LONG V) { return HalfAsInt16(V) * Mul + Add; };
  // Random columns within the picture and within the data given.
  const int Last = std::max(0, std::min(Width - 2, N - 1));
  // With width 110 and 512 samples the columns are 0 to 108; a width under 2 or a single sample
  // leaves only column 0.
  std::uniform_int_distribution<int> Column(0, Last);
  const double Sx = Cx, Sy = Cy + Radius(Value(0));
  double Px = Sx, Py = Sy;
  for (int K = 1; K <= 254; ++K) {
    // 6.28 is about one turn, so K = 254 ends near 6.23 radians. The final line closes the gap
    // back to the start, which lies straight below the centre.
    const float Angle = static_cast<float>(K) / 256.0f * 6.28f;
    const int R = Radius(Value(Column(FRandom)));
    const double Nx = Cx + std::trunc(std::sin(Angle) * R), Ny = Cy + std::trunc(std::cos(Angle) * R);
    VideoBuffer.LineAA(Px, Py, Nx, Ny, C);
    Px = Nx;
    Py = Ny;
  }
  VideoBuffer.LineAA(Px, Py, Sx, Sy, C);
}

void TDisplayRender::RenderWave(const TWaveData& W) {
  const int Wd = VideoBuffer.Width(), H = VideoBuffer.Height();
  const TColor32 Bg = FColorBackground.C;
  VideoBuffer.BlendAll(Bg, 32);  // older drawings fade
  // The line styles shift the picture by (0, -1) and the ring styles by (5, 0); uncovered pixels
  // take the background colour.
  if (fDrawMode <= 2)
    VideoBuffer.Scroll(0, -1, Bg);
  else
    VideoBuffer.Scroll(5, 0, Bg);
  const int N = static_cast<int>(W.size());
  switch (fDrawMode) {
    case 0: {
      // Each segment starts at the previous point, so the first one begins at (0, 10) or (0, 0)
      // rather than at column 0's value.
      double Px = 0, Py = 10;
      for (int I = 0; I < N; ++I) {
        VideoBuffer.LineAA(Px, Py, I, W[I].x + 10, FColorChannelRight.C);
        Px = I;
        Py = W[I].x + 10;
      }
      Px = 0;
      Py = 0;
      for (int I = 0; I < N; ++I) {
        VideoBuffer.LineAA(Px, Py, I, W[I].y, FColorChannelLeft.C);
        Px = I;
        Py = W[I].y;
      }
      break;
    }
    case 1:
      for (int I = 0; I < N; ++I) {
        VideoBuffer.VertLine(I, W[I].x + 10, W[I].y, FColorChannelDiff.C);
        VideoBuffer.SetPixel(I, W[I].x + 10, FColorChannelRight.C);
        VideoBuffer.SetPixel(I, W[I].y, FColorChannelLeft.C);
      }
      break;
    case 2: {
      // Base is 30 pixels above the bottom. Values 40 and 60 give A = 20, a line from Base - 20 to
      // Base + 20; a negative sum swaps the colours of the two ends.
      const int Base = H - 30;
      for (int I = 0; I < N; ++I) {
        const int A = (static_cast<int16_t>(W[I].x) + static_cast<int16_t>(W[I].y)) / 5;
        VideoBuffer.VertLine(I, Base - A, Base + A, FColorChannelRight.C);
        VideoBuffer.SetPixel(I, Base - A, FColorChannelMiddel.C);
        VideoBuffer.SetPixel(I, Base + A, FColorChannelLeft.C);
      }
      break;
    }
    case 3:
      Ring(W, false, Wd / 3, H / 2, 1, 10, FColorChannelRight.C);
      Ring(W, true, Wd / 2, H / 2, 1, 10, FColorChannelLeft.C);
      break;
    case 4:
      Ring(W, false, Wd / 2, H / 2, 1, 10, FColorChannelRight.C);
      Ring(W, true, Wd / 2, H / 2, 5, 25, FColorChannelLeft.C);
      break;
  }
}

// Unlike the fading wave styles, the picture is cleared each frame, so only the peak and bar
// arrays carry state between frames.
void TDisplayRender::RenderSpectrum(const TFFTData& F) {
  const int W = VideoBuffer.Width(), H = VideoBuffer.Height();
  const TColor32 Bg = FColorBackground.C;
  VideoBuffer.Clear(Bg);
  if (fDrawMode == 9) FBufferPenColor = Bg;
  const TColor32 Peak = FColorPeaks2And3.C;
  const int Columns = std::min<int>(static_cast<int>(F.size()), static_cast<int>(FFTPeacks.size()));
  for (int I = 0; I < Columns; ++I) {
    const int A = std::clamp(F[I], 0, std::max(0, H - 1));
    int& P = FFTPeacks[I];
    int& Fo = FFTFallOff[I];
    // A height at or above the stored one replaces it at once; otherwise the peak sinks by 1 and
    // the bar by 3 per frame. P = 50, Fo = 50 and A = 20 give 49 and 47, and neither goes below 0.
    P = A >= P ? A : std::max(0, P - 1);
    Fo = A >= Fo ? A : std::max(0, Fo - 3);
    switch (fDrawMode) {
      case 5: {
        // The bar copies the strip's bottom Fo rows, so Fo = 30 copies rows 50 to 80 to y = H -
        // 33.
        const int X = 6 * I;
        VideoBuffer.HorzLine(X + 1, X + 5, H - P - 3, FBufferPenColor);
        VideoBuffer.CopyRect(X + 1, H - 3 - Fo, PaletteBitmap, 0, 80 - Fo, 5, 80);
        break;
      }
      case 6:
      case 7: {
        const int X = fDrawMode == 6 ? I : 2 * I;
        VideoBuffer.CopyRect(X, H - 3 - Fo, PaletteBitmap, 0, 80 - Fo, 1, 80);
        VideoBuffer.SetPixel(X, H - P - 3, Peak);
        break;
      }
      case 8:
        VideoBuffer.StretchRect(I, H - 3 - Fo, I + 1, H - 3, PaletteBitmap, 0, 0, 1, 80);
        VideoBuffer.SetPixel(I, H - P - 3, Peak);
        break;
      case 9:
        if (I % 10 == 0) {
          // Fo 13 and Fo 12 both give 16 and Fo 0 gives 4, so a block always shows at least its
          // border.
          const int Q = Fo - Fo % 4 + 4;  // raised to the next multiple of 4
          // A rectangle from (I, H - Q) to (I + 10, H): its border in the background colour,
          // its inside in the right channel's.
          VideoBuffer.FillRect(I, H - Q, I + 10, H, Bg);
          VideoBuffer.FillRect(I + 1, H - Q + 1, I + 9, H - 1, FColorChannelRight.C);
        }
        break;
    }
  }
  // Background lines every 4 rows cut the blocks into stacked segments.
  if (fDrawMode == 9)
    for (int Y = 0; Y <= H - 1; Y += 4) VideoBuffer.HorzLine(0, W - 1, Y, Bg);
}
