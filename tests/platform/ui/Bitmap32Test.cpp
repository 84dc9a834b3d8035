// The 32-bit picture in memory: scrolls in every direction against a plain reference, blending,
// and copies and stretches clipped at the edges.
#include <gtest/gtest.h>

#include "platform/ui/Bitmap32.h"

namespace {

// A 5 x 4 picture whose every pixel is different.
TBitmap32 Numbered() {
  TBitmap32 B(5, 4);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 5; ++X) B.SetPixel(X, Y, Color32(0, uint8_t(Y), uint8_t(X)));
  return B;
}

}  // namespace

TEST(Bitmap32, ScrollMovesEveryPixelAndFillsWhatIsUncovered) {
  const TColor32 Fill = Color32(9, 9, 9);
  const int Moves[][2] = {{0, -1}, {0, 1}, {5, 0}, {-2, 0}, {1, 1}, {-1, -2}, {2, -1}, {0, 0}, {7, 0}, {0, -4}};
  const TBitmap32 Before = Numbered();
  for (const auto& M : Moves) {
    SCOPED_TRACE(testing::Message() << "by " << M[0] << "," << M[1]);
    TBitmap32 B = Numbered();
    B.Scroll(M[0], M[1], Fill);
    for (int Y = 0; Y < 4; ++Y)
      for (int X = 0; X < 5; ++X) {
        const int Sx = X - M[0], Sy = Y - M[1];
        const bool Inside = Sx >= 0 && Sx < 5 && Sy >= 0 && Sy < 4;
        ASSERT_EQ(B.Pixel(X, Y), Inside ? Before.Pixel(Sx, Sy) : Fill) << X << "," << Y;
      }
  }
}

TEST(Bitmap32, BlendCopyAndStretch) {
  TBitmap32 B(2, 1);
  B.Clear(Color32(0, 0, 0));
  B.BlendAll(Color32(255, 255, 255), 32);
  EXPECT_EQ(B.Pixel(0, 0), Color32(32, 32, 32));
  B.BlendAll(Color32(255, 255, 255), 255);
  EXPECT_EQ(B.Pixel(1, 0), Color32(255, 255, 255));

  const TBitmap32 Src = Numbered();
  TBitmap32 D(4, 4);
  D.Clear(0);
  D.CopyRect(2, 1, Src, 1, 1, 4, 4);  // 3 x 3, of which 2 x 3 fit
  EXPECT_EQ(D.Pixel(2, 1), Src.Pixel(1, 1));
  EXPECT_EQ(D.Pixel(3, 3), Src.Pixel(2, 3));
  EXPECT_EQ(D.Pixel(1, 1), 0u);
  D.CopyRect(-1, -1, Src, 0, 0, 2, 2);
  EXPECT_EQ(D.Pixel(0, 0), Src.Pixel(1, 1));

  TBitmap32 S(1, 8);
  S.Clear(0);
  S.StretchRect(0, 2, 1, 6, Src, 4, 0, 5, 2);  // 2 rows into 4
  EXPECT_EQ(S.Pixel(0, 2), Src.Pixel(4, 0));
  EXPECT_EQ(S.Pixel(0, 3), Src.Pixel(4, 0));
  EXPECT_EQ(S.Pixel(0, 5), Src.Pixel(4, 1));
  EXPECT_EQ(S.Pixel(0, 6), 0u);
  S.StretchRect(0, 0, 1, 4, Src, 0, 0, 0, 4);  // an empty source draws nothing
  EXPECT_EQ(S.Pixel(0, 0), 0u);
}

TEST(Bitmap32, AntiAliasedLineCoversItsEndsAndSplitsBetweenRows) {
  TBitmap32 B(10, 10);
  B.Clear(Color32(0, 0, 0));
  const TColor32 W = Color32(255, 255, 255);
  B.LineAA(1, 2, 8, 2, W);
  EXPECT_EQ(B.Pixel(1, 2), W);
  EXPECT_EQ(B.Pixel(8, 2), W);
  EXPECT_EQ(B.Pixel(5, 3), Color32(0, 0, 0));
  B.LineAA(2, 6.5, 7, 6.5, W);  // half on each of two rows
  EXPECT_EQ(B.Pixel(4, 6), Color32(128, 128, 128));
  EXPECT_EQ(B.Pixel(4, 7), Color32(128, 128, 128));
  B.LineAA(-5, -5, 20, 20, W);  // clipped, not written outside
  EXPECT_EQ(B.Pixel(9, 9), W);
}
