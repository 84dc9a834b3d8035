// Drawing: bitmaps with alpha, text measurement, fonts at two densities, image lists, colours.
#include <gtest/gtest.h>

#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"
#include "common/GuiTest.h"

namespace {
uint32_t PixelAt(TBitmap& B, int X, int Y) { return static_cast<uint32_t*>(B.ScanLine(Y))[X]; }
}  // namespace

TEST(Graphics, ColorToRGBResolvesSystemColoursAndSpecials) {
  EXPECT_EQ(ColorToRGB(clRed), RGB(255, 0, 0));
  EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(ColorToRGB(clWindowText), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(ColorToRGB(clNone), 0u);
  EXPECT_EQ(ColorToRGB(clDefault), 0u);
  EXPECT_EQ(ColorToRGB(static_cast<TColor>(0x00123456)), 0x123456u);
}

TEST(Graphics, FontSizeAndHeightAtTwoDensities) {
  TFont F;
  F.SetPixelsPerInch(96);
  F.SetSize(9);
  EXPECT_EQ(F.Height(), -12);
  F.ScaleForPPI(144);
  EXPECT_EQ(F.Height(), -18);
  EXPECT_EQ(F.Size(), 9);
  F.SetSize(10);
  EXPECT_EQ(F.Height(), -20);
  // Assigning across densities keeps the size the user sees.
  TFont G;
  G.SetPixelsPerInch(96);
  G.Assign(F);
  EXPECT_EQ(G.Height(), -13);
  EXPECT_EQ(G.Size(), 10);
  // A canvas draws on the screen: its font is at the screen's density, so a control's font keeps
  // its size there (at 144 dpi every canvas drew a 144-dpi control's text at its 96-dpi size).
  HDC DC = GetDC(nullptr);
  const int Screen = GetDeviceCaps(DC, LOGPIXELSY);
  ReleaseDC(nullptr, DC);
  TCanvas C;
  EXPECT_EQ(C.Font().PixelsPerInch(), Screen);
  C.Font().Assign(F);
  EXPECT_EQ(C.Font().Height(), MulDiv(-20, Screen, 144));
  int Changes = 0;
  G.OnChange = [&](TObject*) { ++Changes; };
  G.SetStyle(fsBold | fsItalic);
  G.SetStyle(fsBold | fsItalic);
  EXPECT_EQ(Changes, 1);
  LOGFONTW LF = G.LogFont();
  EXPECT_EQ(LF.lfWeight, FW_BOLD);
  EXPECT_TRUE(LF.lfItalic);
}

// A list gives each row its own text colour through Assign: only another colour keeps the font
// handle; anything else makes a new one.
TEST(Graphics, FontAssignOfAnotherColourKeepsTheHandle) {
  TFont Row, Control;
  Control.SetSize(10);
  Row.Assign(Control);
  HFONT H = Row.Handle();
  Row.SetColor(clRed);
  Row.Assign(Control);
  EXPECT_EQ(Row.Color(), Control.Color());
  EXPECT_EQ(GetObjectType(H), static_cast<DWORD>(OBJ_FONT));  // not deleted
  EXPECT_EQ(Row.Handle(), H);
  Control.SetStyle(fsBold);
  Row.Assign(Control);
  EXPECT_EQ(Row.Style(), fsBold);
  EXPECT_EQ(Row.LogFont().lfWeight, FW_BOLD);
}

TEST(Graphics, CanvasMeasuresAndWrapsText) {
  TBitmap B(200, 100, pf32bit);
  TCanvas& C = B.Canvas();
  C.Font().SetPixelsPerInch(96);
  C.Font().SetSize(9);
  int Short = C.TextWidth(L"abc");
  int Long = C.TextWidth(L"abcabc");
  EXPECT_GT(Short, 0);
  EXPECT_NEAR(Long, 2 * Short, 2);
  int H = C.TextHeight(L"Xg");
  C.Font().SetSize(18);
  EXPECT_GT(C.TextHeight(L"Xg"), H * 3 / 2);
  C.Font().SetSize(9);
  RECT R{0, 0, 60, 0};
  int Height = C.DrawText(L"one two three four five", R, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_GE(Height, 3 * H);
  EXPECT_LE(R.right, 60);
  RECT One{0, 0, 60, 0};
  C.DrawText(L"one two three four five", One, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_GT(One.right, 60);
  EXPECT_EQ(One.bottom, H);
}

TEST(Graphics, BitmapDrawingAlphaAndResizing) {
  TBitmap Back(40, 20, pf32bit);
  Back.Canvas().Brush().SetColor(clWhite);
  Back.Canvas().FillRect(RECT{0, 0, 40, 20});
  EXPECT_EQ(PixelAt(Back, 5, 5) & 0xFFFFFF, 0xFFFFFFu);
  // Half-transparent black, straight alpha: drawn over white it gives mid grey.
  TBitmap Over(20, 20, pf32bit);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) static_cast<uint32_t*>(Over.ScanLine(y))[x] = 0x80000000;
  Over.AlphaFormat = afDefined;
  Back.Canvas().Draw(0, 0, Over);
  uint32_t P = PixelAt(Back, 10, 10) & 0xFF;
  EXPECT_NEAR(static_cast<int>(P), 127, 3);
  EXPECT_EQ(PixelAt(Back, 30, 10) & 0xFFFFFF, 0xFFFFFFu) << "outside the drawn bitmap";
  // Growing keeps what was there.
  Back.SetSize(60, 30);
  EXPECT_EQ(Back.Width(), 60);
  EXPECT_NEAR(static_cast<int>(PixelAt(Back, 10, 10) & 0xFF), 127, 3);
  EXPECT_EQ(PixelAt(Back, 50, 25) & 0xFFFFFF, 0u) << "new area is black";
  // Canvas pixels and scan lines agree.
  Back.Canvas().SetPixel(3, 4, clRed);
  EXPECT_EQ(Back.Canvas().Pixels(3, 4), clRed);
  EXPECT_EQ(PixelAt(Back, 3, 4) & 0xFFFFFF, 0xFF0000u);  // BGRA in memory: red is the high byte
}

TEST(Graphics, BitmapFileRoundTripAndHandles) {
  qzui_test::TScratchDir Dir;
  TBitmap A(7, 5, pf24bit);
  A.Canvas().Brush().SetColor(static_cast<TColor>(RGB(10, 200, 30)));
  A.Canvas().FillRect(RECT{0, 0, 7, 5});
  ASSERT_TRUE(A.SaveToFile(Dir.File(L"a.bmp")));
  TBitmap B;
  ASSERT_TRUE(B.LoadFromFile(Dir.File(L"a.bmp")));
  EXPECT_EQ(B.Width(), 7);
  EXPECT_EQ(B.Height(), 5);
  EXPECT_EQ(B.Canvas().Pixels(6, 4), static_cast<TColor>(RGB(10, 200, 30)));
  EXPECT_FALSE(B.LoadFromFile(Dir.File(L"missing.bmp")));
  int Before = GdiObjectsAlive();
  HBITMAP H = A.ReleaseHandle();
  EXPECT_TRUE(A.Empty());
  EXPECT_EQ(GdiObjectsAlive(), Before - 1);
  TBitmap C;
  C.AssignHandle(H);
  EXPECT_EQ(C.Width(), 7);
  DeleteObject(H);
}

TEST(Graphics, ImageListAddsDrawsAndSharesSystemLists) {
  TImageList IL(nullptr);
  IL.SetSize(16, 16);
  TBitmap Red(16, 16, pf32bit);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) static_cast<uint32_t*>(Red.ScanLine(y))[x] = 0xFFFF0000;
  EXPECT_EQ(IL.Add(Red), 0);
  EXPECT_EQ(IL.AddIcon(LoadIconW(nullptr, IDI_INFORMATION)), 1);
  EXPECT_EQ(IL.Count(), 2);
  TBitmap Out;
  ASSERT_TRUE(IL.GetBitmap(0, Out));
  EXPECT_EQ(PixelAt(Out, 8, 8) & 0xFFFFFF, 0xFF0000u);
  EXPECT_FALSE(IL.GetBitmap(5, Out));
  TBitmap Target(20, 20, pf32bit);
  IL.Draw(Target.Canvas(), 2, 2, 0);
  EXPECT_EQ(PixelAt(Target, 10, 10) & 0xFFFFFF, 0xFF0000u);
  IL.Delete(0);
  EXPECT_EQ(IL.Count(), 1);
  // A shared list (as the system image lists are) is used but not destroyed.
  HIMAGELIST Sys = ImageList_Create(32, 32, ILC_COLOR32, 1, 1);
  {
    TImageList Shared(nullptr);
    Shared.ShareImages = true;
    Shared.SetHandle(Sys);
    Shared.ShareImages = true;
    EXPECT_EQ(Shared.Width(), 32);
  }
  EXPECT_EQ(ImageList_GetImageCount(Sys), 0);  // still a valid list
  EXPECT_TRUE(ImageList_Destroy(Sys));
}
