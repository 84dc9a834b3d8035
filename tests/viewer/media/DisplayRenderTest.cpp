// The oscilloscope and spectrum renderer, pixel by pixel on its own picture: the defaults, the
// colour rule for clNone, how peaks and bars rise and fall (never below 0, never wrapped), the
// spectrum styles' geometry, the modes that only age or do nothing, and the wave styles.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "viewer/media/UDisplayRender.h"

namespace {

TColor32 C32(TColor C) {
  const COLORREF R = ColorToRGB(C);
  return Color32(GetRValue(R), GetGValue(R), GetBValue(R));
}

// A renderer with plain colours that tell the drawings apart.
struct Colored : TDisplayRender {
  Colored() {
    SetColorBackground(clWhite);
    SetColorChannelRight(clRed);
    SetColorChannelLeft(clLime);
    SetColorChannelMiddel(clBlue);
    SetColorPeaks2And3(clFuchsia);
    SetColorChannelDiff(clYellow);
    VideoBuffer.Clear(C32(clWhite));
  }
  int W() const { return VideoBuffer.Width(); }
  int H() const { return VideoBuffer.Height(); }
  TColor32 At(int X, int Y) const { return VideoBuffer.Pixel(X, Y); }
  // The bars' colour: the palette strip, made at creation with the default right-channel colour.
  TColor32 Bar() const { return PaletteBitmap.Pixel(0, 79); }
  int CountOf(TColor32 C) const {
    int N = 0;
    for (TColor32 P : VideoBuffer.Bits()) N += P == C;
    return N;
  }
};

TFFTData Spectrum(int W, int Column, int Value) {
  TFFTData F(W, 0);
  F[Column] = Value;
  return F;
}

}  // namespace

TEST(DisplayRender, StartsWithItsDefaults) {
  TDisplayRender R;
  EXPECT_EQ(R.RenderMode(), 0);
  EXPECT_EQ(R.VideoBuffer.Width(), 110);
  EXPECT_EQ(R.VideoBuffer.Height(), 70);
  EXPECT_EQ(R.RendedRect().right, 110);
  EXPECT_EQ(R.RendedRect().bottom, 70);
  EXPECT_EQ(R.Peaks().size(), 110u);
  EXPECT_EQ(R.VideoBuffer.Pixel(50, 30), C32(clBtnFace));
  EXPECT_EQ(R.ColorBackground(), static_cast<TColor>(ColorToRGB(clBtnFace)));
  EXPECT_EQ(R.ColorPeaks2And3(), clBlue);
  ASSERT_EQ(R.PaletteBitmap.Width(), 5);
  ASSERT_EQ(R.PaletteBitmap.Height(), 80);
  for (int Y = 10; Y < 80; ++Y) ASSERT_EQ(R.PaletteBitmap.Pixel(2, Y), C32(clWindowText)) << Y;
}

TEST(DisplayRender, ClNoneIsTakenOnlyWhenAllowed) {
  using Setter = void (TDisplayRender::*)(TColor);
  using Getter = TColor (TDisplayRender::*)() const;
  const struct {
    Setter Set;
    Getter Get;
    TColor Default;
  } Props[] = {
      {&TDisplayRender::SetColorBackground, &TDisplayRender::ColorBackground, clBtnFace},
      {&TDisplayRender::SetColorChannelRight, &TDisplayRender::ColorChannelRight, clWindowText},
      {&TDisplayRender::SetColorChannelLeft, &TDisplayRender::ColorChannelLeft, clGrayText},
      {&TDisplayRender::SetColorChannelMiddel, &TDisplayRender::ColorChannelMiddel, clGrayText},
      {&TDisplayRender::SetColorPeaks2And3, &TDisplayRender::ColorPeaks2And3, clBlue},
      {&TDisplayRender::SetColorChannelDiff, &TDisplayRender::ColorChannelDiff, clWindowText},
  };
  for (size_t I = 0; I < std::size(Props); ++I) {
    SCOPED_TRACE(I);
    TDisplayRender R;
    (R.*Props[I].Set)(clNone);
    EXPECT_EQ((R.*Props[I].Get)(), static_cast<TColor>(ColorToRGB(Props[I].Default)));
    R.AllowClNoneColor = true;
    (R.*Props[I].Set)(clNone);
    EXPECT_EQ((R.*Props[I].Get)(), clNone);
    (R.*Props[I].Set)(clTeal);
    EXPECT_EQ((R.*Props[I].Get)(), clTeal);
  }
}

TEST(DisplayRender, BarsFallByThreeAndPeaksByOneNeverBelowZero) {
  Colored R;
  R.SetRenderMode(6);
  // Column 0 gets 12, then 5 in every frame; column 1 gets 2, then 0.
  const int Bars[] = {12, 9, 6, 3, 5, 5};
  const int Peaks[] = {12, 11, 10, 9, 8, 7};
  const int Low[] = {2, 0, 0, 0, 0, 0};
  for (int F = 0; F < 6; ++F) {
    TFFTData D(R.W(), 0);
    D[0] = F == 0 ? 12 : 5;
    D[1] = F == 0 ? 2 : 0;
    R.Render({}, D);
    EXPECT_EQ(R.FallOff()[0], Bars[F]) << "frame " << F;
    EXPECT_EQ(R.Peaks()[0], Peaks[F]) << "frame " << F;
    EXPECT_EQ(R.FallOff()[1], Low[F]) << "frame " << F;
  }
  // The bar of column 0 (5 high) stands on row H - 4 and the peak pixel is above it.
  const int H = R.H();
  for (int Y = H - 8; Y <= H - 4; ++Y) EXPECT_EQ(R.At(0, Y), R.Bar()) << Y;
  EXPECT_EQ(R.At(0, H - 9), C32(clWhite));
  EXPECT_EQ(R.At(0, H - 7 - 3), C32(clFuchsia));  // peak 7
}

TEST(DisplayRender, HeightsAreClampedToThePictureAndKeptAbove255) {
  Colored R;
  R.SetRenderMode(6);
  R.Render({}, Spectrum(R.W(), 3, 500));
  EXPECT_EQ(R.FallOff()[3], R.H() - 1);
  EXPECT_EQ(R.Peaks()[3], R.H() - 1);
  R.Render({}, Spectrum(R.W(), 3, -40));
  EXPECT_EQ(R.FallOff()[3], R.H() - 4);

  // A picture taller than 255 pixels keeps tall bars as they are.
  R.SetRendedRect(RECT{0, 0, 20, 400});
  R.Render({}, Spectrum(20, 2, 300));
  EXPECT_EQ(R.FallOff()[2], 300);
  EXPECT_EQ(R.Peaks()[2], 300);
}

TEST(DisplayRender, RendedRectResizesKeepingTheColumns) {
  Colored R;
  R.SetRenderMode(6);
  R.Render({}, Spectrum(R.W(), 4, 30));
  R.SetRendedRect(RECT{10, 10, 210, 110});
  EXPECT_EQ(R.VideoBuffer.Width(), 200);
  EXPECT_EQ(R.VideoBuffer.Height(), 100);
  ASSERT_EQ(R.FallOff().size(), 200u);
  EXPECT_EQ(R.FallOff()[4], 30);
  EXPECT_EQ(R.FallOff()[150], 0);
}

TEST(DisplayRender, SpectrumStylesDrawTheirShapes) {
  {
    SCOPED_TRACE("mode 9: a bar of 13 is a block of 16 rows, cut every 4 rows");
    Colored R;
    R.SetRenderMode(9);
    TFFTData D(R.W(), 0);
    D[10] = 13;
    D[11] = 60;  // not a multiple of 10: not drawn
    R.Render({}, D);
    const int H = R.H();
    EXPECT_EQ(R.At(15, H - 15), C32(clRed));    // 55: inside, not a cut row
    EXPECT_EQ(R.At(15, H - 16), C32(clWhite));  // the block's top border
    EXPECT_EQ(R.At(15, H - 17), C32(clWhite));
    EXPECT_EQ(R.At(15, 56), C32(clWhite));      // a cut line
    EXPECT_EQ(R.At(10, H - 11), C32(clWhite));  // the left border
    EXPECT_EQ(R.At(11, H - 11), C32(clRed));
    for (int Y = 0; Y < H - 16; ++Y)
      for (int X = 0; X < R.W(); ++X) ASSERT_EQ(R.At(X, Y), C32(clWhite)) << X << "," << Y;
    // Column 0 with a bar of 0 still gets the least block (4 rows, its inside 2).
    EXPECT_EQ(R.At(5, H - 3), C32(clRed));
  }
  {
    SCOPED_TRACE("mode 5: six pixels per band");
    Colored R;
    R.SetRenderMode(5);
    R.Render({}, Spectrum(R.W(), 2, 10));
    const int H = R.H();
    for (int X = 13; X <= 17; ++X) EXPECT_EQ(R.At(X, H - 4), R.Bar()) << X;
    EXPECT_EQ(R.At(12, H - 4), C32(clWhite));
    EXPECT_EQ(R.At(18, H - 4), C32(clWhite));
    EXPECT_EQ(R.At(15, H - 13), R.Bar());
    EXPECT_EQ(R.At(15, H - 14), C32(clWhite));
  }
  {
    SCOPED_TRACE("mode 7: every other column");
    Colored R;
    R.SetRenderMode(7);
    R.Render({}, Spectrum(R.W(), 5, 10));
    EXPECT_EQ(R.At(10, R.H() - 5), R.Bar());
    EXPECT_EQ(R.At(5, R.H() - 5), C32(clWhite));
    EXPECT_EQ(R.At(10, R.H() - 13), C32(clFuchsia));
  }
  {
    SCOPED_TRACE("mode 8: the whole strip stretched into the bar");
    Colored R;
    R.SetRenderMode(8);
    R.Render({}, Spectrum(R.W(), 5, 20));
    for (int Y = R.H() - 22; Y < R.H() - 3; ++Y) EXPECT_EQ(R.At(5, Y), R.Bar()) << Y;
    EXPECT_EQ(R.At(5, R.H() - 23), C32(clFuchsia));
    EXPECT_EQ(R.At(5, R.H() - 3), C32(clWhite));
  }
}

TEST(DisplayRender, ModesAbove9OnlyAgeAndFrom100DoNothing) {
  Colored R;
  R.SetRenderMode(6);
  R.Render({}, Spectrum(R.W(), 0, 12));
  R.SetRenderMode(42);
  R.Render({}, TFFTData(R.W(), 0));
  EXPECT_EQ(R.FallOff()[0], 9);
  EXPECT_EQ(R.CountOf(C32(clWhite)), R.W() * R.H());

  R.VideoBuffer.SetPixel(3, 3, C32(clRed));
  R.SetRenderMode(100);
  R.Render({POINT{1, 1}}, Spectrum(R.W(), 0, 30));
  EXPECT_EQ(R.At(3, 3), C32(clRed));
  EXPECT_EQ(R.FallOff()[0], 9);
  R.SetRenderMode(255);
  R.Render({}, {});
  EXPECT_EQ(R.At(3, 3), C32(clRed));
}

TEST(DisplayRender, WaveStylesDrawFadeAndScroll) {
  TWaveData Wave(110, POINT{20, 40});
  {
    SCOPED_TRACE("mode 1: spans between the channels");
    Colored R;
    R.SetRenderMode(1);
    R.Render(Wave, {});
    EXPECT_EQ(R.At(7, 30), C32(clRed));
    EXPECT_EQ(R.At(7, 40), C32(clLime));
    EXPECT_EQ(R.At(7, 35), C32(clYellow));
    EXPECT_EQ(R.At(7, 29), C32(clWhite));
    // The next frame without data moves the drawing up by one row and fades it.
    R.Render({}, {});
    const TColor32 Faded = R.At(7, 29);
    EXPECT_NE(Faded, C32(clRed));
    EXPECT_NE(Faded, C32(clWhite));
    EXPECT_GT((Faded >> 16) & 0xFF, 0xF0u);  // red stays full
    EXPECT_GT(Faded & 0xFF, 0x10u);          // blue rises towards the white background
    EXPECT_EQ(R.At(7, R.H() - 1), C32(clWhite));
  }
  {
    SCOPED_TRACE("mode 2: bars around H - 30");
    Colored R;
    R.SetRenderMode(2);
    R.Render(Wave, {});
    const int Base = R.H() - 30;  // a = (20 + 40) / 5 = 12
    EXPECT_EQ(R.At(9, Base - 12), C32(clBlue));
    EXPECT_EQ(R.At(9, Base + 12), C32(clLime));
    EXPECT_EQ(R.At(9, Base), C32(clRed));
    EXPECT_EQ(R.At(9, Base - 13), C32(clWhite));
  }
  {
    SCOPED_TRACE("mode 0: two traces");
    Colored R;
    R.SetRenderMode(0);
    R.Render(Wave, {});
    EXPECT_EQ(R.At(50, 30), C32(clRed));
    EXPECT_EQ(R.At(50, 40), C32(clLime));
  }
  for (uint8_t Mode : {3, 4}) {
    SCOPED_TRACE(testing::Message() << "mode " << int(Mode) << ": rings, also over short or no data");
    Colored R;
    R.SetRenderMode(Mode);
    R.SeedRandom(7);
    R.Render(Wave, {});
    EXPECT_LT(R.CountOf(C32(clWhite)), R.W() * R.H());
    R.Render(TWaveData(3, POINT{-7, 100000}), {});
    R.Render({}, {});
    // Mode 3 scrolls right by 5: the first columns are background.
    if (Mode == 3) {
      EXPECT_EQ(R.At(2, 35), C32(clWhite));
    }
  }
}
