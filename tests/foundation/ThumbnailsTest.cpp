// Thumbnails: fitting, the own decoders (WIC formats, QOI, drawing-file previews), the order of
// the sources, drawing with alpha, and the thumbnail plug-ins (test DLLs built in the tree).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/MemoryGrowth.h"
#include "common/PictureBombs.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "foundation/thumbs/DWGView.h"
#include "foundation/thumbs/PictureSize.h"
#include "foundation/thumbs/ImageExtract.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/thumbs/clsQZXPluginManagment.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/thumbs/uJpegDecode.h"

namespace {

std::wstring Thumbs(const std::wstring& Name) { return qztest::FixturePath(L"foundation\\thumbs\\" + Name); }

void WriteBytes(const std::wstring& File, const std::string& Bytes) {
  HANDLE h = CreateFileW(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(h, Bytes.data(), static_cast<DWORD>(Bytes.size()), &n, nullptr);
  CloseHandle(h);
}

std::string ReadBytes(const std::wstring& File) {
  std::string s = qztest::ReadAll(File);
  return s;
}

// The colour of one pixel of a bitmap (B, G, R, A of a 32-bit one; A = 0 otherwise).
struct TPixel {
  int B, G, R, A;
};
TPixel PixelOf(HBITMAP Bmp, int X, int Y) {
  BITMAP bm{};
  GetObjectW(Bmp, sizeof(bm), &bm);
  BITMAPINFO bi = TopDownBitmapInfo(bm.bmWidth, bm.bmHeight, 32);
  std::vector<std::uint8_t> px(std::size_t(bm.bmWidth) * bm.bmHeight * 4);
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, Bmp, 0, bm.bmHeight, px.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  const std::uint8_t* p = &px[(std::size_t(Y) * bm.bmWidth + X) * 4];
  return {p[0], p[1], p[2], bm.bmBitsPixel == 32 ? p[3] : 0};
}

// A write through a pointer the compiler cannot see is null: a real access violation.
void Crash() {
  volatile int* volatile p = nullptr;
  *p = 1;
}

bool Near(int A, int B, int Tolerance = 3) { return A >= B - Tolerance && A <= B + Tolerance; }

class ThumbsEnv : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    InitPIDLGlobals();
  }
};

TEST(ThumbFit, NeverEnlargedAspectKeptTiesToEven) {
  struct Case {
    int W, H, BoxW, BoxH, NW, NH;
  } cases[] = {
      {4000, 1000, 256, 256, 256, 64},
      {100, 400, 256, 256, 64, 256},
      {100, 100, 256, 256, 100, 100},
      {4000, 3000, 256, 256, 256, 192},
      {5, 4, 10, 2, 2, 2},  // 2.5 rounds to 2
      {7, 2, 10, 1, 4, 1},  // 3.5 rounds to 4
      {3000, 4000, 256, 256, 192, 256},
      {1, 1, 256, 256, 1, 1},
  };
  for (const auto& c : cases) {
    int nw = 0, nh = 0;
    FitSizeInBox(c.W, c.H, c.BoxW, c.BoxH, nw, nh);
    EXPECT_EQ(nw, c.NW) << c.W << "x" << c.H << " in " << c.BoxW << "x" << c.BoxH;
    EXPECT_EQ(nh, c.NH) << c.W << "x" << c.H << " in " << c.BoxW << "x" << c.BoxH;
  }
  struct RectCase {
    RECT Src, Dest, Expected;
  } rects[] = {
      {{0, 0, 400, 100}, {10, 10, 110, 110}, {10, 47, 110, 72}},  // wide: full width, centred
      {{0, 0, 50, 80}, {0, 0, 100, 100}, {25, 10, 75, 90}},       // fits: unchanged, centred
      {{0, 0, 100, 400}, {0, 0, 100, 100}, {37, 0, 62, 100}},     // tall: 25 wide, (100-25)/2 truncated
      {{0, 0, 0, 10}, {1, 2, 3, 4}, {1, 2, 3, 4}},                // empty source: the box
  };
  for (const auto& c : rects) {
    RECT r{};
    FitRectKeepAspect(c.Src, c.Dest, r);
    EXPECT_EQ(r.left, c.Expected.left);
    EXPECT_EQ(r.top, c.Expected.top);
    EXPECT_EQ(r.right, c.Expected.right);
    EXPECT_EQ(r.bottom, c.Expected.bottom);
  }
  RECT work{};
  GetWorkAreaRect(work);
  EXPECT_GT(work.right - work.left, 0);
}

TEST_F(ThumbsEnv, OwnDecodersReadTheWICFormatsAndQOI) {
  // JPEGs go through the run tree's JPEG library (decoded at reduced size), the rest through WIC.
  EXPECT_TRUE(JpegLibraryAvailable());
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  struct Case {
    const wchar_t* File;
    int NW, NH;
    const wchar_t* Dimensions;
    int R, G, B;  // the colour in the middle
  } cases[] = {
      {L"photo_400x300.jpg", 256, 192, L"400 x 300", 0, 0, 255},
      {L"tall_50x80.bmp", 50, 80, L"50 x 80", 0, 255, 0},
      {L"flat_320x200.gif", 256, 160, L"320 x 200", 255, 255, 0},
      {L"wide_400x100.png", 256, 64, L"400 x 100", -1, -1, -1},
      // Half-transparent red drawn on the window colour.
      {L"alpha_half_red_100x50.png", 100, 50, L"100 x 50", (255 * 128 + GetRValue(window) * 127) / 255,
       GetGValue(window) * 127 / 255, GetBValue(window) * 127 / 255},
      // QOI: green on top, half-transparent blue below.
      {L"green_over_blue_40x20.qoi", 40, 20, L"40 x 20", 0, 200, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.File)));
    TThumbRequestFormats f;
    f.Width = 256;
    f.Height = 256;
    std::wstring dims;
    ASSERT_TRUE(GetImageFileThumbnail(Thumbs(c.File), dims, f));
    EXPECT_EQ(f.Width, c.NW);
    EXPECT_EQ(f.Height, c.NH);
    EXPECT_EQ(dims, c.Dimensions);
    BITMAP bm{};
    GetObjectW(f.Bitmap(), sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, c.NW);
    EXPECT_EQ(bm.bmHeight, c.NH);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    TPixel p = PixelOf(f.Bitmap(), c.NW / 2, c.NH / 4);
    if (c.R >= 0) {
      EXPECT_TRUE(Near(p.R, c.R, 4) && Near(p.G, c.G, 4) && Near(p.B, c.B, 4)) << p.R << "," << p.G << "," << p.B;
    }
    EXPECT_EQ(p.A, 255);  // drawn on the window colour: opaque
  }
  // The gradient runs red to blue from left to right, also after scaling.
  TThumbRequestFormats f;
  f.Width = f.Height = 256;
  std::wstring dims;
  ASSERT_TRUE(GetImageFileThumbnail(Thumbs(L"wide_400x100.png"), dims, f));
  EXPECT_GT(PixelOf(f.Bitmap(), 2, 30).R, 200);
  EXPECT_GT(PixelOf(f.Bitmap(), 253, 30).B, 200);
  // WIC reads the JPEG as well (it is the fallback when the JPEG library is not there).
  std::string jpeg = ReadBytes(Thumbs(L"photo_400x300.jpg"));
  int jw = 0, jh = 0;
  HBITMAP viaWIC = DecodeImageBytes(jpeg.data(), jpeg.size(), jw, jh);
  ASSERT_NE(viaWIC, nullptr);
  EXPECT_EQ(jw, 400);
  EXPECT_EQ(jh, 300);
  TPixel wicBlue = PixelOf(viaWIC, 200, 150);
  EXPECT_TRUE(wicBlue.B > 240 && wicBlue.R < 16) << wicBlue.R << "," << wicBlue.B;
  DeleteObject(viaWIC);
  // A small box: the JPEG is decoded at a quarter of its size, then fitted.
  TThumbRequestFormats small;
  small.Width = small.Height = 64;
  ASSERT_TRUE(GetImageFileThumbnail(Thumbs(L"photo_400x300.jpg"), dims, small));
  EXPECT_EQ(dims, L"400 x 300");
  EXPECT_EQ(small.Width, 64);
  EXPECT_EQ(small.Height, 48);
  TPixel blue = PixelOf(small.Bitmap(), 32, 24);
  EXPECT_TRUE(blue.B > 240 && blue.R < 16 && blue.G < 16) << blue.R << "," << blue.G << "," << blue.B;
  // The QOI's lower half: half-transparent blue on the window colour.
  TThumbRequestFormats q;
  q.Width = q.Height = 256;
  ASSERT_TRUE(GetImageFileThumbnail(Thumbs(L"green_over_blue_40x20.qoi"), dims, q));
  TPixel lower = PixelOf(q.Bitmap(), 20, 15);
  EXPECT_TRUE(Near(lower.B, (255 * 128 + GetBValue(window) * 127) / 255, 4)) << lower.B;
}

TEST_F(ThumbsEnv, RefusedByTheOwnDecoders) {
  qztest::TempDir dir;
  WriteBytes(dir / L"broken.png", "\x89PNG\r\n\x1a\n not really");
  WriteBytes(dir / L"broken.qoi", "qoif\0\0\0\x10\0\0\0\x10\x04\0");
  // A JPEG cut off after its header: the JPEG library gives up (and does not take the process
  // with it), and so does WIC.
  std::string jpeg = ReadBytes(Thumbs(L"photo_400x300.jpg"));
  WriteBytes(dir / L"cut.jpg", jpeg.substr(0, 200));
  WriteBytes(dir / L"garbage.jpg", std::string("\xFF\xD8\xFF\xE0 no picture here", 22));
  WriteBytes(dir / L"notes.txt", "text");
  const std::wstring refused[] = {Thumbs(L"icon_32.ico"), dir / L"broken.png", dir / L"broken.qoi",  dir / L"cut.jpg",
                                  dir / L"garbage.jpg",   dir / L"notes.txt",  dir / L"missing.jpg", dir.Path()};
  for (const auto& file : refused) {
    TThumbRequestFormats f;
    f.Width = f.Height = 96;
    std::wstring dims;
    EXPECT_FALSE(GetImageFileThumbnail(file, dims, f)) << testing::PrintToString(file);
    EXPECT_FALSE(f.HasBitmap());
    EXPECT_EQ(f.Width, 96);
  }
  // The WIC decoders of this system were found; ".ico" is among them and still never decoded here.
  const auto& ext = WICExtensions();
  for (const wchar_t* e : {L"png", L"jpg", L"jpeg", L"bmp", L"gif", L"ico"})
    EXPECT_TRUE(std::binary_search(ext.begin(), ext.end(), std::wstring(e))) << testing::PrintToString(std::wstring(e));
}

TEST(PictureSize, HeadersDeclareTheirSize) {
  struct Case {
    const wchar_t* File;
    std::uint32_t W, H;
  } cases[] = {
      {L"wide_400x100.png", 400, 100},
      {L"flat_320x200.gif", 320, 200},
      {L"tall_50x80.bmp", 50, 80},
      {L"photo_400x300.jpg", 400, 300},
      {L"green_over_blue_40x20.qoi", 40, 20},
      {L"progressive_declares_32768x32768.jpg", 32768, 32768},
  };
  for (const auto& c : cases) {
    const std::string Bytes = ReadBytes(Thumbs(c.File));
    std::uint32_t W = 0, H = 0;
    ASSERT_TRUE(ReadDeclaredPictureSize(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size(), W, H))
        << testing::PrintToString(std::wstring(c.File));
    EXPECT_EQ(W, c.W) << testing::PrintToString(std::wstring(c.File));
    EXPECT_EQ(H, c.H) << testing::PrintToString(std::wstring(c.File));
  }
  // The bound: an 8K screen passes, 16,384 a side does not, unless decoded at an eighth.
  EXPECT_TRUE(PictureSizeRefusal(7680, 4320).empty());
  EXPECT_FALSE(PictureSizeRefusal(16384, 16384).empty());
  EXPECT_TRUE(PictureSizeRefusal(16384, 16384, 8).empty());
  EXPECT_FALSE(PictureSizeRefusal(65535, 65535, 8).empty());
  EXPECT_FALSE(PictureSizeRefusal(40000, 1).empty());
  const std::string Cut = ReadBytes(Thumbs(L"wide_400x100.png")).substr(0, 20);
  std::uint32_t W = 0, H = 0;
  EXPECT_FALSE(ReadDeclaredPictureSize(reinterpret_cast<const std::uint8_t*>(Cut.data()), Cut.size(), W, H));
}

// A picture that declares more pixels than the bound is refused before it is decoded, whichever
// path asks for it (the viewer's picture, a cover or map tile in memory, a thumbnail), says why,
// and costs next to no memory; a picture within the bound is still decoded at the size asked.
TEST_F(ThumbsEnv, PicturesAboveTheBoundAreRefusedBeforeDecoding) {
  qztest::TempDir dir;
  const std::string Bomb = qztest::ZeroGreyPng(16384, 16384);
  std::printf("PNG of 16384 x 16384: %zu bytes\n", Bomb.size());
  WriteBytes(dir / L"bomb_16384x16384.png", Bomb);
  const std::wstring Files[] = {dir / L"bomb_16384x16384.png", Thumbs(L"progressive_declares_32768x32768.jpg")};
  for (const std::wstring& File : Files) {
    qztest::MemoryGrowth Memory;
    TThumbRequestFormats f;
    f.Width = 1920;
    f.Height = 1080;
    std::wstring Dims, Refusal;
    EXPECT_FALSE(GetImageFileThumbnail(File, Dims, f, &Refusal)) << testing::PrintToString(File);
    EXPECT_NE(Refusal.find(L"too large"), std::wstring::npos) << testing::PrintToString(Refusal);
    const std::string Bytes = ReadBytes(File);
    for (int Box : {0, 600}) {
      int W = 0, H = 0;
      std::wstring Why;
      HBITMAP Bmp = DecodeImageBytes(Bytes.data(), Bytes.size(), W, H, Box, Box, &Why);
      EXPECT_EQ(Bmp, nullptr) << Box;
      if (Bmp) DeleteObject(Bmp);
      EXPECT_NE(Why.find(L"too large"), std::wstring::npos) << testing::PrintToString(Why);
    }
    EXPECT_LT(Memory.Stop("refusing a picture bomb"), 256u << 20) << testing::PrintToString(File);
  }
  // The JPEG library's own bound: the progressive picture asks it for gigabytes of coefficients.
  if (JpegLibraryAvailable()) {
    const std::string Jpeg = ReadBytes(Thumbs(L"progressive_declares_32768x32768.jpg"));
    qztest::MemoryGrowth Memory;
    int FW = 0, FH = 0, W = 0, H = 0;
    std::vector<std::uint8_t> Px;
    EXPECT_FALSE(DecodeJpegScaled(reinterpret_cast<const std::uint8_t*>(Jpeg.data()), Jpeg.size(), 4096, 4096, FW, FH,
                                  W, H, Px));
    EXPECT_TRUE(JpegLastDecodeOverMemory());
    EXPECT_LT(Memory.Stop("a progressive JPEG of 32768 x 32768 at 1/8"), 256u << 20);
  }
  // Within the bound, a box fits the picture as the thumbnails are fitted.
  const std::string Wide = ReadBytes(Thumbs(L"wide_400x100.png"));
  int W = 0, H = 0;
  HBITMAP Bmp = DecodeImageBytes(Wide.data(), Wide.size(), W, H, 100, 100);
  ASSERT_NE(Bmp, nullptr);
  EXPECT_EQ(W, 100);
  EXPECT_EQ(H, 25);
  EXPECT_GT(PixelOf(Bmp, 1, 12).R, 200);
  DeleteObject(Bmp);
}

TEST_F(ThumbsEnv, SourceOrderDecidesWhoIsAsked) {
  // The shell of this system gives no real thumbnails, so with the shell first the own decoders
  // still answer; with the own decoders left out nothing does.
  struct Case {
    std::uint8_t Order;
    const wchar_t* File;
    bool Found;
  } cases[] = {
      {0, L"photo_400x300.jpg", true},  {1, L"photo_400x300.jpg", true}, {2, L"photo_400x300.jpg", true},
      {3, L"photo_400x300.jpg", false}, {2, L"icon_32.ico", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Order));
    PItemIDList pidl = PathToPIDL(nullptr, Thumbs(c.File));
    ASSERT_NE(pidl, nullptr);
    TThumbRequestFormats f;
    f.Width = f.Height = 128;
    f.AllowIcon = false;
    EXPECT_EQ(GetPIDLThumbnail(pidl, f, c.Order), c.Found);
    EXPECT_EQ(f.HasBitmap(), c.Found);
    if (c.Found) {
      EXPECT_EQ(f.Width, 128);
      EXPECT_EQ(f.Height, 96);
    }
    FreePIDL(pidl);
  }
  // The global order is what the one-argument form uses.
  ThumbnailSourceOrder = 3;
  PItemIDList pidl = PathToPIDL(nullptr, Thumbs(L"photo_400x300.jpg"));
  TThumbRequestFormats f;
  f.Width = f.Height = 64;
  f.AllowIcon = false;
  EXPECT_FALSE(GetPIDLThumbnail(pidl, f));
  ThumbnailSourceOrder = 0;
  EXPECT_TRUE(GetPIDLThumbnail(pidl, f));
  FreePIDL(pidl);
}

TEST(ThumbDraw, AlphaBlendedAtFullOrHalfOpacityOtherBitmapsStretched) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP target = CreateDIB32(8, 4, &bits);
  HGDIOBJ old = SelectObject(dc, target);
  auto paintWhite = [&] {
    RECT r{0, 0, 8, 4};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  };
  // A 2x2 pure red at alpha 128 (straight alpha, as the shell hands it out).
  TThumbRequestFormats f;
  void* src = nullptr;
  HBITMAP red = CreateDIB32(2, 2, &src);
  for (int i = 0; i < 4; ++i) std::memcpy(static_cast<std::uint8_t*>(src) + i * 4, "\x00\x00\xFF\x80", 4);
  f.SetBitmap(red);
  EXPECT_FALSE(f.HasBitmapPremult());
  struct Case {
    bool Ghosted;
    int R, G;  // on white
  } cases[] = {{false, 255, 127}, {true, 255, 191}};
  for (const auto& c : cases) {
    paintWhite();
    f.DrawWithTransparency(dc, 0, 0, 8, 4, c.Ghosted);
    GdiFlush();
    TPixel p = PixelOf(target, 4, 2);
    EXPECT_TRUE(Near(p.R, c.R) && Near(p.G, c.G)) << c.Ghosted << ": " << p.R << "," << p.G;
  }
  EXPECT_TRUE(f.HasBitmapPremult());
  // A new bitmap drops the premultiplied copy of the old one.
  void* b24 = nullptr;
  HBITMAP blue = CreateTopDownDIB(2, 2, 24, &b24);
  std::memset(b24, 0, 16);
  for (int i = 0; i < 2; ++i) std::memcpy(static_cast<std::uint8_t*>(b24) + i * 8, "\xFF\x00\x00\xFF\x00\x00", 6);
  f.SetBitmap(blue);
  EXPECT_FALSE(f.HasBitmapPremult());
  EXPECT_EQ(f.BitsPerPixel(), 24);
  paintWhite();
  f.DrawWithTransparency(dc, 0, 0, 8, 4, true);  // 24-bit: stretched, ghosting has no say
  GdiFlush();
  TPixel p = PixelOf(target, 4, 2);
  EXPECT_TRUE(p.B > 240 && p.R < 16 && p.G < 16) << p.R << "," << p.G << "," << p.B;
  EXPECT_FALSE(f.HasBitmapPremult());
  HBITMAP taken = f.TakeBitmap();
  EXPECT_EQ(taken, blue);
  EXPECT_FALSE(f.HasBitmap());
  DeleteObject(taken);
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

// ---------------------------------------------------------------------------------------------
// Drawing-file previews, from synthetic files
// ---------------------------------------------------------------------------------------------

void Put32(std::string& s, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((std::uint32_t(v) >> (8 * i)) & 0xFF);
}
std::string Le32(std::int32_t v) {
  std::string s(4, '\0');
  Put32(s, 0, v);
  return s;
}

// A BITMAPINFOHEADER, colour table and pixels: every pixel of one colour.
std::string MakeDIB(int W, int H, int Bits, std::uint32_t ClrUsed, COLORREF Color) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = W;
  h.biHeight = H;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(Bits);
  h.biClrUsed = ClrUsed;
  std::string s(reinterpret_cast<const char*>(&h), 40);
  int table = ClrUsed ? int(ClrUsed) : (Bits <= 8 ? 1 << Bits : 0);
  for (int i = 0; i < table; ++i) {
    char e[4] = {char(GetBValue(Color)), char(GetGValue(Color)), char(GetRValue(Color)), 0};
    if (i != 1) std::memset(e, 0, 4);
    s.append(e, 4);
  }
  int stride = ((W * Bits + 31) / 32) * 4;
  std::string row(stride, '\0');
  for (int x = 0; x < W; ++x) {
    if (Bits == 8) row[x] = 1;
    if (Bits == 24) {
      row[x * 3] = char(GetBValue(Color));
      row[x * 3 + 1] = char(GetGValue(Color));
      row[x * 3 + 2] = char(GetRValue(Color));
    }
  }
  for (int y = 0; y < H; ++y) s += row;
  return s;
}

std::string MakeWMF() {
  HDC mf = CreateMetaFileW(nullptr);
  HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
  SelectObject(mf, b);
  for (int i = 0; i < 12; ++i) Rectangle(mf, i, i, 60 - i, 30 - i);
  HMETAFILE h = CloseMetaFile(mf);
  DeleteObject(b);
  UINT n = GetMetaFileBitsEx(h, 0, nullptr);
  std::string s(n, '\0');
  GetMetaFileBitsEx(h, n, s.data());
  DeleteMetaFile(h);
  return s;
}

struct TEntry {
  int Code;
  std::string Data;
  std::int32_t StartDelta = 0;  // added to the real start (corruption)
  std::int32_t SizeDelta = 0;   // added to the real size
};

// Version, the section offset at 13, the section (sentinel, size, count, entries), the data.
std::string MakeDWG(const std::string& Version, const std::vector<TEntry>& Entries, int Count = -1000) {
  std::string f = Version;
  f.resize(32, '\0');
  const std::int32_t section = 32;
  Put32(f, 13, section);
  f += std::string(16, '\x55') + Le32(0);
  f += static_cast<char>(Count == -1000 ? int(Entries.size()) : Count);
  std::int32_t data = section + 21 + 9 * std::int32_t(Entries.size());
  for (const auto& e : Entries) {
    f += static_cast<char>(e.Code);
    f += Le32(data + e.StartDelta) + Le32(std::int32_t(e.Data.size()) + e.SizeDelta);
    data += std::int32_t(e.Data.size());
  }
  for (const auto& e : Entries) f += e.Data;
  return f;
}

TEST(DWGPreviews, TheFirstPictureThatDecodesWins) {
  qztest::TempDir dir;
  const std::string header(80, 'h');
  const std::string dib8 = MakeDIB(16, 8, 8, 0, RGB(255, 0, 0));
  const std::string dib24 = MakeDIB(20, 10, 24, 0, RGB(0, 0, 255));
  const std::string wmf = MakeWMF();
  const std::string png = ReadBytes(Thumbs(L"wide_400x100.png"));
  ASSERT_GT(wmf.size(), 200u);
  struct Case {
    const char* Name;
    std::string Version;
    std::vector<TEntry> Entries;
    bool HasPreview;
    int Code, W, H;
    const wchar_t* Label;
  } cases[] = {
      {"header, 8-bit bitmap, metafile",
       "AC1015",
       {{1, header}, {2, dib8}, {3, wmf}},
       true,
       2,
       16,
       8,
       L"AutoCAD R2000"},
      {"24-bit bitmap", "AC1027", {{2, dib24}}, true, 2, 20, 10, L"AutoCAD R2013"},
      {"metafile only", "AC1009", {{3, wmf}}, true, 3, 0, 0, L"AutoCAD R12"},
      {"PNG", "AC1032", {{6, png}}, true, 6, 400, 100, L"AutoCAD R2018"},
      {"no entries", "AC1018", {}, false, 0, 0, 0, L"AutoCAD R2004"},
      {"unknown version", "AC9999", {{2, dib8}}, true, 2, 16, 8, L"AutoCAD"},
      {"a PNG that fails ends the search",
       "AC1024",
       {{6, std::string(300, 'x')}, {2, dib8}},
       false,
       0,
       0,
       0,
       L"AutoCAD R2010"},
      {"a bitmap that fails lets the next try",
       "AC1021",
       {{2, std::string(300, '\0')}, {2, dib24}},
       true,
       2,
       20,
       10,
       L"AutoCAD R2007"},
      {"small entries are skipped", "AC1014", {{2, MakeDIB(4, 4, 24, 0, 0)}}, false, 0, 0, 0, L"AutoCAD R14 - > R2000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::wstring file = dir / L"drawing.dwg";
    WriteBytes(file, MakeDWG(c.Version, c.Entries));
    TDWGView view;
    view.SetDWGFile(file);
    EXPECT_EQ(view.HasPreview(), c.HasPreview);
    EXPECT_EQ(view.DWGVersion(), c.Version);
    EXPECT_EQ(view.VersionLabel(), c.Label);
    EXPECT_EQ(view.PictureCode(), c.Code);
    if (c.HasPreview && c.W) {
      EXPECT_EQ(view.PictureWidth(), c.W);
      EXPECT_EQ(view.PictureHeight(), c.H);
    }
    if (c.HasPreview) {
      EXPECT_GT(view.PictureWidth(), 0);
    }
  }
  // The 8-bit bitmap is red all over, and the thumbnail (never enlarged) is the bitmap's size.
  WriteBytes(dir / L"red.dwg", MakeDWG("AC1015", {{1, header}, {2, dib8}}));
  TThumbRequestFormats f;
  f.Width = f.Height = 256;
  std::wstring dims;
  ASSERT_TRUE(GetImageFileThumbnail(dir / L"red.dwg", dims, f));
  EXPECT_EQ(dims, L"16 x 8");
  EXPECT_EQ(f.Width, 16);
  EXPECT_EQ(f.Height, 8);
  TPixel p = PixelOf(f.Bitmap(), 8, 4);
  EXPECT_TRUE(p.R > 240 && p.G < 16 && p.B < 16) << p.R << "," << p.G << "," << p.B;
}

TEST(DWGPreviews, BitmapEntriesGetAFileHeaderWithThePixelOffset) {
  struct Case {
    int Bits;
    std::uint32_t ClrUsed;
    std::uint32_t PixelOffset;
  } cases[] = {{8, 0, 1078}, {24, 0, 54}, {8, 16, 118}, {4, 0, 118}, {1, 0, 62}};
  for (const auto& c : cases) {
    std::string dib = MakeDIB(40, 20, c.Bits, c.ClrUsed, RGB(1, 2, 3));
    std::string file = MakeDWG("AC1015", {{2, dib}});
    TDWGReader read = [&](std::int64_t Offset, void* Buffer, std::size_t Count) {
      if (Offset < 0 || std::uint64_t(Offset) + Count > file.size()) return false;
      std::memcpy(Buffer, file.data() + Offset, Count);
      return true;
    };
    std::string version;
    std::vector<TDWGPreviewEntry> entries;
    ASSERT_TRUE(ParseDWGPreviews(read, std::int64_t(file.size()), version, entries));
    ASSERT_EQ(entries.size(), 1u);
    std::vector<std::uint8_t> bmp;
    ASSERT_TRUE(BuildDWGBitmapFile(read, entries[0], bmp)) << c.Bits;
    ASSERT_EQ(bmp.size(), dib.size() + 14);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    std::uint32_t size, offset;
    std::memcpy(&size, &bmp[2], 4);
    std::memcpy(&offset, &bmp[10], 4);
    EXPECT_EQ(size, dib.size() + 14);
    EXPECT_EQ(offset, c.PixelOffset) << c.Bits << " bits, " << c.ClrUsed << " colours";
    EXPECT_EQ(0, std::memcmp(&bmp[14], dib.data(), dib.size()));
  }
}

TEST(DWGPreviews, CorruptFilesGiveNoPreviewAndNoCrash) {
  qztest::TempDir dir;
  const std::string dib8 = MakeDIB(16, 8, 8, 0, RGB(255, 0, 0));
  std::string hugeTable = dib8;
  Put32(hugeTable, 32, 0x7FFFFFF0);  // biClrUsed
  std::string wideDib = dib8;
  Put32(wideDib, 4, 60000);  // wider than the pixels the entry holds
  std::string negative = dib8;
  Put32(negative, 4, -16);
  std::string sectionBeyond = MakeDWG("AC1015", {{2, dib8}});
  Put32(sectionBeyond, 13, 0x7FFFFF00);
  std::string sectionNegative = MakeDWG("AC1015", {{2, dib8}});
  Put32(sectionNegative, 13, -5);
  struct Case {
    const char* Name;
    std::string File;
  } cases[] = {
      {"entry larger than the file", MakeDWG("AC1015", {{2, dib8, 0, 0x7FFF0000}})},
      {"entry beyond the end", MakeDWG("AC1015", {{2, dib8, 0x10000000, 0}})},
      {"negative start", MakeDWG("AC1015", {{2, dib8, -0x7FFFFFFF, 0}})},
      {"negative size", MakeDWG("AC1015", {{2, dib8, 0, -0x7FFFFF00}})},
      {"colour table of two thousand million entries", MakeDWG("AC1015", {{2, hugeTable}})},
      {"bitmap wider than its pixels", MakeDWG("AC1015", {{2, wideDib}})},
      {"negative width", MakeDWG("AC1015", {{2, negative}})},
      {"section offset beyond the file", sectionBeyond},
      {"negative section offset", sectionNegative},
      {"entry count says 100", MakeDWG("AC1015", {{2, std::string(300, '\x01')}}, 100)},
      {"negative entry count", MakeDWG("AC1015", {{2, dib8}}, -3)},
      {"truncated in the version", "AC10"},
      {"truncated before the section", MakeDWG("AC1015", {{2, dib8}}).substr(0, 40)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(dir / L"bad.dwg", c.File);
    TDWGView view;
    EXPECT_NO_THROW(view.SetDWGFile(dir / L"bad.dwg"));
    EXPECT_FALSE(view.HasPreview());
    TThumbRequestFormats f;
    f.Width = f.Height = 64;
    std::wstring dims;
    EXPECT_FALSE(GetImageFileThumbnail(dir / L"bad.dwg", dims, f));
  }
  TDWGView view;
  EXPECT_THROW(view.SetDWGFile(dir / L"missing.dwg"), EFOpenError);
}

// ---------------------------------------------------------------------------------------------
// Thumbnail plug-ins
// ---------------------------------------------------------------------------------------------

class Plugins : public ThumbsEnv {
 protected:
  void SetUp() override {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring bin = exe;
    bin.resize(bin.find_last_of(L'\\') + 1);
    CreateDirectoryW((Dir / L"Plugins").c_str(), nullptr);
    for (const wchar_t* v : {L"ok", L"blue", L"notqz", L"noname", L"decline", L"crash"}) {
      std::wstring name = std::wstring(L"qztest_thumbplugin_") + v + L".dll";
      ASSERT_TRUE(CopyFileW((bin + name).c_str(), (Dir / (L"Plugins\\" + name)).c_str(), FALSE))
          << testing::PrintToString(name);
    }
    WriteBytes(Dir / L"picture.qzt", "anything");
    WriteBytes(Dir / L"PICTURE2.QZT", "anything");
  }
  void TearDown() override {
    PluginManager.reset();
    QZXPluginList.clear();
  }
  static void Configure(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> List) {
    QZXPluginList.clear();
    for (auto& e : List) {
      QZXPlugins p;
      p.Name = std::wstring(L"qztest_thumbplugin_") + e.first + L".dll";
      p.ExtLst = std::make_unique<TStringList>();
      p.ExtLst->SetCommaText(e.second);
      QZXPluginList.push_back(std::move(p));
    }
  }
  // The thumbnail of File through the whole policy (plug-ins first), its middle pixel.
  bool Thumb(const std::wstring& File, TPixel& P) {
    PItemIDList pidl = PathToPIDL(nullptr, File);
    TThumbRequestFormats f;
    f.Width = 48;
    f.Height = 32;
    f.AllowIcon = false;
    bool ok = GetPIDLThumbnail(pidl, f, 0);
    FreePIDL(pidl);
    if (ok) {
      EXPECT_EQ(f.Width, 48);
      EXPECT_EQ(f.Height, 32);
      EXPECT_EQ(f.BitsPerPixel(), 24);
      P = PixelOf(f.Bitmap(), 24, 16);
    }
    return ok;
  }
  qztest::TempDir Dir;
};

TEST_F(Plugins, LoadedFromThePluginsFolderAndAskedFirst) {
  Configure({{L"notqz", L".qzt"},
             {L"noname", L".qzt"},
             {L"decline", L".qzt,.jpg"},
             {L"ok", L".qzt,qzx"},
             {L"blue", L".qzt,.blu"}});
  PluginManager = std::make_unique<TQZPluginManagment>();
  EXPECT_EQ(PluginManager->RegisterFromSettings(Dir.Path()), 3);
  ASSERT_EQ(PluginManager->QZPlugins.size(), 3u);  // no "IsPluginForQZ" True, no "PluginName": refused
  EXPECT_EQ(PluginManager->QZPlugins[0]->QZPIName, L"qztest_thumbplugin_decline.dll : Test thumbnails");
  EXPECT_EQ(PluginManager->QZPlugins[1]->QZPIName, L"qztest_thumbplugin_ok.dll : Test thumbnails");
  TPixel p{};
  // The first plug-in listing ".qzt" declines: the later ones are not asked, nor can the other
  // sources read the file.
  EXPECT_FALSE(Thumb(Dir / L"picture.qzt", p));
  // Without it, the red one is the first for ".qzt" (the blue one lists it too); case does not matter.
  PluginManager->QZPlugins.erase(PluginManager->QZPlugins.begin());
  ASSERT_TRUE(Thumb(Dir / L"picture.qzt", p));
  EXPECT_TRUE(p.R > 240 && p.B < 16) << p.R << "," << p.B;
  ASSERT_TRUE(Thumb(Dir / L"PICTURE2.QZT", p));
  EXPECT_TRUE(p.R > 240 && p.B < 16);
  // An extension stored without its dot never matches.
  WriteBytes(Dir / L"x.qzx", "x");
  EXPECT_FALSE(Thumb(Dir / L"x.qzx", p));
  // A plug-in that declines lets the own decoders answer (".jpg" is listed by the decliner only).
  PluginManager = std::make_unique<TQZPluginManagment>();
  TStringList jpg;
  jpg.Add(L".jpg");
  ASSERT_TRUE(PluginManager->TestAndHandleQZX(Dir / L"Plugins\\qztest_thumbplugin_decline.dll", jpg));
  PItemIDList pidl = PathToPIDL(nullptr, Thumbs(L"photo_400x300.jpg"));
  TThumbRequestFormats f;
  f.Width = f.Height = 100;
  f.AllowIcon = false;
  EXPECT_TRUE(GetPIDLThumbnail(pidl, f, 0));
  EXPECT_EQ(f.BitsPerPixel(), 32);  // the own decoder's bitmap, not a plug-in's
  EXPECT_EQ(f.Height, 75);
  FreePIDL(pidl);
  // A file that is no plug-in at all.
  EXPECT_FALSE(PluginManager->TestAndHandleQZX(Thumbs(L"photo_400x300.jpg"), jpg));
  EXPECT_FALSE(PluginManager->TestAndHandleQZX(Dir / L"Plugins\\missing.dll", jpg));
  EXPECT_EQ(PluginManager->QZPlugins.size(), 1u);
}

TEST_F(Plugins, ACrashingPluginIsCaughtReportedOnceAndNotCalledAgain) {
  Configure({{L"crash", L".qzt"}});
  PluginManager = std::make_unique<TQZPluginManagment>();
  ASSERT_EQ(PluginManager->RegisterFromSettings(Dir.Path()), 1);
  std::vector<std::pair<std::wstring, DWORD>> reports;
  PluginManager->OnPluginFault = [&](const std::wstring& Name, DWORD Code) { reports.push_back({Name, Code}); };
  TPixel p{};
  EXPECT_FALSE(Thumb(Dir / L"picture.qzt", p));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, L"qztest_thumbplugin_crash.dll : Test thumbnails");
  EXPECT_EQ(reports[0].second, DWORD(EXCEPTION_ACCESS_VIOLATION));
  EXPECT_TRUE(PluginManager->QZPlugins[0]->Faulted);
  // Not called again, not reported again; the process goes on.
  EXPECT_FALSE(Thumb(Dir / L"picture.qzt", p));
  EXPECT_EQ(reports.size(), 1u);
  // The guard itself, on this thread and on another one, and nested calls.
  DWORD code = 0;
  EXPECT_FALSE(RunGuarded([] { Crash(); }, code));
  EXPECT_EQ(code, DWORD(EXCEPTION_ACCESS_VIOLATION));
  EXPECT_TRUE(RunGuarded([] {}, code));
  EXPECT_EQ(code, 0u);
  bool innerFaulted = false;
  EXPECT_TRUE(RunGuarded(
      [&] {
        DWORD inner = 0;
        innerFaulted = !RunGuarded([] { Crash(); }, inner);
      },
      code));
  EXPECT_TRUE(innerFaulted);
  DWORD threadCode = 0;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID arg) -> DWORD {
        RunGuarded(Crash, *static_cast<DWORD*>(arg));
        return 0;
      },
      &threadCode, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
  CloseHandle(t);
  EXPECT_EQ(threadCode, DWORD(EXCEPTION_ACCESS_VIOLATION));
}

}  // namespace
