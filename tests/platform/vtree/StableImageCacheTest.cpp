// The report tree's copies of stable images: drawn from the copy, an image gives the pixels the
// image list itself draws, on any background, for images with an alpha channel and images with a
// mask, plain and half blended, and an index the list does not hold is left to the list.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/vtree/StableImageCache.h"

namespace {

constexpr int kSize = 16;

// A 32-bit DIB of W x H with its bits.
struct TSurface {
  HBITMAP Bitmap = nullptr;
  std::uint32_t* Bits = nullptr;
  HDC DC = nullptr;
  HGDIOBJ Old = nullptr;
  int W, H;
  TSurface(int AW, int AH) : W(AW), H(AH) {
    BITMAPINFO BI{};
    BI.bmiHeader.biSize = sizeof(BI.bmiHeader);
    BI.bmiHeader.biWidth = W;
    BI.bmiHeader.biHeight = -H;
    BI.bmiHeader.biPlanes = 1;
    BI.bmiHeader.biBitCount = 32;
    void* B = nullptr;
    Bitmap = CreateDIBSection(nullptr, &BI, DIB_RGB_COLORS, &B, nullptr, 0);
    Bits = static_cast<std::uint32_t*>(B);
    DC = CreateCompatibleDC(nullptr);
    Old = SelectObject(DC, Bitmap);
  }
  ~TSurface() {
    SelectObject(DC, Old);
    DeleteDC(DC);
    DeleteObject(Bitmap);
  }
  // A background that differs from pixel to pixel, so no transparency goes unseen.
  void Pattern() {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        Bits[y * W + x] =
            static_cast<std::uint32_t>(((x * 37) & 0xFF) | (((y * 53) & 0xFF) << 8) | (((x + y) * 11 & 0xFF) << 16));
    GdiFlush();
  }
};

// An image list of two images: one with an alpha channel that runs from clear to opaque, and, in
// a list without alpha, one whose mask cuts out a frame.
HIMAGELIST AlphaList() {
  HIMAGELIST L = ImageList_Create(kSize, kSize, ILC_COLOR32 | ILC_MASK, 2, 2);
  TSurface S(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const std::uint32_t A = static_cast<std::uint32_t>(x * 17);
      const std::uint32_t R = A * 200 / 255, G = A * (y * 15) / 255, B = A * 90 / 255;  // premultiplied
      S.Bits[y * kSize + x] = (A << 24) | (R << 16) | (G << 8) | B;
    }
  GdiFlush();
  SelectObject(S.DC, S.Old);
  ImageList_Add(L, S.Bitmap, nullptr);
  S.Old = SelectObject(S.DC, S.Bitmap);
  return L;
}

HIMAGELIST MaskList() {
  HIMAGELIST L = ImageList_Create(kSize, kSize, ILC_COLOR24 | ILC_MASK, 2, 2);
  HDC Screen = GetDC(nullptr);
  HBITMAP Colour = CreateCompatibleBitmap(Screen, kSize, kSize);
  HBITMAP Mask = CreateBitmap(kSize, kSize, 1, 1, nullptr);
  ReleaseDC(nullptr, Screen);
  HDC DC = CreateCompatibleDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, Colour);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) SetPixel(DC, x, y, RGB(x * 16, 255 - y * 16, 128));
  SelectObject(DC, Mask);
  PatBlt(DC, 0, 0, kSize, kSize, WHITENESS);  // white: transparent
  PatBlt(DC, 3, 3, kSize - 6, kSize - 6, BLACKNESS);
  SelectObject(DC, Old);
  DeleteDC(DC);
  ImageList_Add(L, Colour, Mask);
  DeleteObject(Colour);
  DeleteObject(Mask);
  return L;
}

// The largest difference of a colour channel between the list's own drawing and the cache's, for
// each style, the image drawn at two places of a patterned surface.
int LargestDifference(HIMAGELIST List, int Index, UINT Style) {
  TSurface Own(3 * kSize, 2 * kSize), Cached(3 * kSize, 2 * kSize);
  Own.Pattern();
  Cached.Pattern();
  TStableImageCache Cache;
  const POINT At[] = {{0, 0}, {kSize + 5, kSize - 3}};
  for (POINT P : At) {
    ImageList_DrawEx(List, Index, Own.DC, P.x, P.y, 0, 0, CLR_NONE, CLR_NONE, Style);
    Cache.Draw(List, Index, Cached.DC, P.x, P.y, Style);
  }
  GdiFlush();
  int Largest = 0;
  for (int i = 0; i < Own.W * Own.H; ++i)
    for (int Shift = 0; Shift < 24; Shift += 8)
      Largest = std::max(Largest, std::abs(static_cast<int>((Own.Bits[i] >> Shift) & 0xFF) -
                                           static_cast<int>((Cached.Bits[i] >> Shift) & 0xFF)));
  return Largest;
}

}  // namespace

TEST(StableImageCache, DrawsWhatTheListDrawsForAlphaAndMaskedImages) {
  HIMAGELIST Lists[] = {AlphaList(), MaskList()};
  for (HIMAGELIST L : Lists) {
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(ImageList_GetImageCount(L), 1);
    for (UINT Style : {UINT{ILD_TRANSPARENT}, UINT{ILD_TRANSPARENT | ILD_BLEND50}, UINT{ILD_NORMAL}})
      EXPECT_LE(LargestDifference(L, 0, Style), 2)
          << "list " << (L == Lists[0] ? "alpha" : "mask") << ", style " << Style;
  }
  // An index past the list's images: the list is asked (and draws nothing), no copy is made.
  TSurface S(kSize, kSize);
  S.Pattern();
  const std::vector<std::uint32_t> Before(S.Bits, S.Bits + kSize * kSize);
  TStableImageCache Cache;
  Cache.Draw(Lists[0], 5, S.DC, 0, 0, ILD_TRANSPARENT);
  GdiFlush();
  EXPECT_EQ(std::vector<std::uint32_t>(S.Bits, S.Bits + kSize * kSize), Before);
  for (HIMAGELIST L : Lists) ImageList_Destroy(L);
}
