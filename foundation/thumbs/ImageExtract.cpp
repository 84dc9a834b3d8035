/*
 * Produces thumbnails of files and shell items from several sources: a plug-in manager, the
 * shell's extractors, and decoders run here for QOI, JPEG, drawing files and any format a WIC
 * decoder lists. GetItemThumbnail tries these in the order Order selects and falls back to a shell
 * icon when AllowIcon was set. Each decoder of its own first checks the size declared in the
 * file's first bytes, then area-averages into the box and composites over the window colour.
 * TThumbRequestFormats holds the result: it owns the bitmap and a premultiplied copy made on
 * demand. Its Width and Height go in as the box and come out as the result's size.
 */
#include "foundation/thumbs/ImageExtract.h"

#include <objbase.h>
#include <shobjidl.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <mutex>

#include "foundation/thumbs/DWGView.h"
#include "foundation/thumbs/PictureSize.h"
#include "foundation/thumbs/QOIImage.h"
#include "foundation/thumbs/clsQZXPluginManagment.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "foundation/thumbs/uJpegDecode.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/rtl/Classes.h"

// The order used when callers give none: 0 asks the shell first, 1 the file decoders first, 2 the
// file decoders only; any other value finds nothing before the icon fallback.
std::uint8_t ThumbnailSourceOrder = 0;

namespace {

// Premultiply table: entry [a][c] = c * a / 255, remainder dropped.
struct TPremultTable {
  std::uint8_t T[256][256];
  TPremultTable() {
    // The table is symmetric, so only j >= i is computed and stored both ways; for example
    // [128][200] = 25600 / 255 = 100.
    for (int i = 0; i < 256; ++i)
      for (int j = i; j < 256; ++j) T[i][j] = T[j][i] = static_cast<std::uint8_t>(i * j / 255);
  }
};
const TPremultTable& PremultTable() {
  // Built once, on first use, as a 64 KiB function-local static.
  static const TPremultTable table;
  return table;
}

template <class T>
using ComPtr = TComPtr<T>;

// COM for this thread for the length of one call, when nobody initialised it yet.
struct TComScope {
  HRESULT Hr;
  // Hr records whether this call initialised COM. S_FALSE (already initialised on this thread)
  // also succeeds and needs its matching CoUninitialize; a failure leaves the thread as it was.
  TComScope() : Hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~TComScope() {
    if (SUCCEEDED(Hr)) CoUninitialize();
  }
};

std::wstring LowerExtNoDot(const std::wstring& Path) {
  std::wstring e = AnsiLowerCase(ExtractFileExt(Path));
  // Drops the leading dot, so "a.JPG" gives "jpg" and a file without an extension gives "".
  if (!e.empty()) e.erase(0, 1);
  return e;
}

std::wstring DimensionsText(int w, int h) { return std::to_wstring(w) + L" x " + std::to_wstring(h); }

// Area-averaging down-scaler over premultiplied BGRA rows fed top to bottom.
class TBoxScaler {
 public:
  // FCol maps each source column to its output column and FCount counts the source columns per
  // output column. For W = 5 and NW = 2 the columns map to 0, 0, 0, 1, 1, giving counts 3 and 2.
  TBoxScaler(int W, int H, int NW, int NH) : FW(W), FH(H), FNW(NW), FNH(NH), FSums(std::size_t(NW) * 4), FCount(NW) {
    FCol.resize(W);
    for (int x = 0; x < W; ++x) FCol[x] = static_cast<int>(std::int64_t(x) * NW / W);
    for (int x = 0; x < W; ++x) ++FCount[FCol[x]];
    FOut.assign(std::size_t(NW) * NH * 4, 0);
  }
  void AddRow(const std::uint8_t* Row, int Y) {
    // Rows must come in increasing Y. When the output row changes, the sums of the previous one
    // are written out; for H = 5 and NH = 2, rows 0 to 2 go to output row 0 and rows 3 and 4 to
    // output row 1.
    int dy = static_cast<int>(std::int64_t(Y) * FNH / FH);
    if (dy != FRow) Flush();
    FRow = dy;
    ++FRows;
    for (int x = 0; x < FW; ++x) {
      std::uint32_t* s = &FSums[std::size_t(FCol[x]) * 4];
      const std::uint8_t* p = Row + std::size_t(x) * 4;
      s[0] += p[0];
      s[1] += p[1];
      s[2] += p[2];
      s[3] += p[3];
    }
  }
  // The scaled pixels (premultiplied BGRA, NW x NH, top-down).
  std::vector<std::uint8_t>& Finish() {
    Flush();
    return FOut;
  }

 private:
  void Flush() {
    if (FRow < 0 || FRows == 0) return;
    std::uint8_t* out = &FOut[std::size_t(FRow) * FNW * 4];
    for (int x = 0; x < FNW; ++x) {
      // The divisor is the source columns times the source rows behind this output pixel, and
      // adding n / 2 rounds to the nearest value. n is zero only for an output column that no
      // source column maps to.
      std::uint32_t n = std::uint32_t(FCount[x]) * FRows;
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = n ? static_cast<std::uint8_t>((FSums[x * 4 + c] + n / 2) / n) : 0;
    }
    std::fill(FSums.begin(), FSums.end(), 0u);
    FRows = 0;
  }
  int FW, FH, FNW, FNH;
  std::vector<std::uint32_t> FSums;
  std::vector<int> FCount, FCol;
  std::vector<std::uint8_t> FOut;
  // -1 until the first row arrives, so a Flush before then writes nothing.
  int FRow = -1;
  std::uint32_t FRows = 0;
};

// Premultiplied BGRA pixels over the window colour, as an opaque 32-bit DIB section.
HBITMAP OpaqueDIBOverWindowColor(const std::vector<std::uint8_t>& Premult, int W, int H) {
  void* bits = nullptr;
  HBITMAP bmp = CreateDIB32(W, H, &bits);
  if (!bmp) return nullptr;
  COLORREF bg = GetSysColor(COLOR_WINDOW);
  const int bb = GetBValue(bg), bgc = GetGValue(bg), br = GetRValue(bg);
  auto* out = static_cast<std::uint8_t*>(bits);
  // Premultiplied "over": each channel is the source plus the background times (255 - alpha) /
  // 255, so alpha 0 gives the window colour and alpha 255 the source.
  for (std::size_t i = 0; i < std::size_t(W) * H; ++i) {
    const std::uint8_t* p = &Premult[i * 4];
    int inv = 255 - p[3];
    out[i * 4 + 0] = static_cast<std::uint8_t>(p[0] + bb * inv / 255);
    out[i * 4 + 1] = static_cast<std::uint8_t>(p[1] + bgc * inv / 255);
    out[i * 4 + 2] = static_cast<std::uint8_t>(p[2] + br * inv / 255);
    out[i * 4 + 3] = 255;
  }
  return bmp;
}

IWICImagingFactory* CreateWICFactory() {
  IWICImagingFactory* f = nullptr;
  // The HRESULT is not kept: on failure f stays null, and every caller tests for that.
  CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                   reinterpret_cast<void**>(&f));
  return f;
}

// The size the decoder reports, checked against the bound once more: the header reader does not
// know every format a WIC decoder reads.
bool WICFrameSizeAcceptable(IWICBitmapSource* Frame, UINT& w, UINT& h, std::wstring* Refusal) {
  // A zero dimension is refused before the size bound is consulted, and it leaves Refusal empty.
  if (FAILED(Frame->GetSize(&w, &h)) || w == 0 || h == 0) return false;
  std::wstring Why = PictureSizeRefusal(w, h);
  if (Why.empty()) return true;
  if (Refusal) *Refusal = std::move(Why);
  return false;
}

// The first bytes of a file, enough for any picture header.
std::vector<std::uint8_t> FileHead(const std::wstring& Path) {
  // 64 KiB at most, fewer for a short file; a file that cannot be opened or read gives an empty
  // head.
  std::vector<std::uint8_t> Head(65536);
  try {
    TFileStream f(Path, fmOpenRead | fmShareDenyNone);
    Head.resize(static_cast<std::size_t>(f.Read(Head.data(), static_cast<std::int64_t>(Head.size()))));
  } catch (...) {
    Head.clear();
  }
  return Head;
}

// False (with the reason in Refusal) when the bytes declare a picture above the bound.
bool DeclaredSizeAcceptable(const std::uint8_t* Data, std::size_t Size, unsigned Reduction, std::wstring* Refusal) {
  // Reduction is the factor the decoder will shrink by: the JPEG path passes 8 and full-size
  // decodes pass 1.
  std::wstring Why = PictureBytesRefusal(Data, Size, Reduction);
  if (Why.empty()) return true;
  if (Refusal) *Refusal = std::move(Why);
  return false;
}

// Scales a WIC frame into the box (never enlarging), as premultiplied BGRA.
bool ScaleWICSource(IWICImagingFactory* Factory, IWICBitmapSource* Frame, int BoxW, int BoxH, int& W, int& H, int& NW,
                    int& NH, std::vector<std::uint8_t>& Out, std::wstring* Refusal) {
  UINT w = 0, h = 0;
  if (!WICFrameSizeAcceptable(Frame, w, h, Refusal)) return false;
  W = int(w);
  H = int(h);
  // W and H receive the source size, NW and NH the fitted size, which never exceeds the source.
  FitSizeInBox(W, H, BoxW, BoxH, NW, NH);
  if (NW <= 0 || NH <= 0) return false;
  ComPtr<IWICFormatConverter> conv;
  if (FAILED(Factory->CreateFormatConverter(&conv)) ||
      FAILED(conv->Initialize(Frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                              WICBitmapPaletteTypeCustom)))
    return false;
  TBoxScaler scaler(W, H, NW, NH);
  // Strips of rows, so that a large picture never needs a full-size copy of its own.
  const int strip = std::max(1, int(4u * 1024 * 1024 / (w * 4u)));
  // Sized for one strip, or for the whole height when the picture is shorter than a strip.
  std::vector<std::uint8_t> rows(std::size_t(w) * 4 * std::size_t(std::min(strip, H)));
  for (int y = 0; y < H; y += strip) {
    // The last strip may be shorter: with H = 600 and 262 rows per strip, the strips are 262, 262
    // and 76 rows.
    int n = std::min(strip, H - y);
    WICRect rc{0, y, W, n};
    // A stride of w * 4 matches the 32-bit premultiplied BGRA format the converter was set up
    // with.
    if (FAILED(conv->CopyPixels(&rc, w * 4, static_cast<UINT>(std::size_t(w) * 4 * n), rows.data()))) return false;
    // Each row gets its index in the whole picture, since the scaler maps it to an output row.
    for (int i = 0; i < n; ++i) scaler.AddRow(&rows[std::size_t(i) * w * 4], y + i);
  }
  Out = std::move(scaler.Finish());
  return true;
}

// Hands a finished thumbnail of NW x NH to the holder; false when there is none.
bool GiveBitmap(TThumbRequestFormats& Formats, HBITMAP Bmp, int NW, int NH) {
  // A null bitmap (a DIB that could not be created) means no thumbnail, and the holder is left
  // untouched.
  if (!Bmp) return false;
  // The holder takes over the handle and deletes it when it is replaced.
  Formats.SetBitmap(Bmp);
  Formats.Width = NW;
  Formats.Height = NH;
  return true;
}

bool WICThumbnail(const std::wstring& Path, std::wstring& Dimensions, TThumbRequestFormats& Formats,
                  std::wstring* Refusal) {
  // Checked before a decoder exists: creating one is enough for it to decode the whole picture.
  const std::vector<std::uint8_t> Head = FileHead(Path);
  if (!DeclaredSizeAcceptable(Head.data(), Head.size(), 1, Refusal)) return false;
  // Declared before the COM pointers so that it is destroyed after they release their interfaces.
  TComScope com;
  ComPtr<IWICImagingFactory> factory;
  // Assigning the raw pointer takes over the reference that CoCreateInstance returned.
  factory.P = CreateWICFactory();
  if (!factory) return false;
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromFilename(Path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                &decoder)))
    return false;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, &frame))) return false;
  int w = 0, h = 0, nw = 0, nh = 0;
  std::vector<std::uint8_t> px;
  // On input, Formats.Width and Formats.Height are the box.
  if (!ScaleWICSource(factory.P, frame.P, Formats.Width, Formats.Height, w, h, nw, nh, px, Refusal)) return false;
  Dimensions = DimensionsText(w, h);
  return GiveBitmap(Formats, OpaqueDIBOverWindowColor(px, nw, nh), nw, nh);
}

bool ReadWholeFile(const std::wstring& Path, std::vector<std::uint8_t>& Data, std::int64_t Limit) {
  try {
    TFileStream f(Path, fmOpenRead | fmShareDenyNone);
    std::int64_t size = f.GetSize();
    // A negative size or one above Limit is refused before anything is allocated.
    if (size < 0 || size > Limit) return false;
    Data.resize(static_cast<std::size_t>(size));
    f.ReadBuffer(Data.data(), size);
    return true;
  } catch (...) {
    return false;
  }
}

// Files of pictures within the bound are far smaller than this.
constexpr std::int64_t kMaxOwnDecoderFileSize = std::int64_t(256) << 20;

bool QOIThumbnail(const std::wstring& Path, std::wstring& Dimensions, TThumbRequestFormats& Formats,
                  std::wstring* Refusal) {
  std::vector<std::uint8_t> data, px;
  int w = 0, h = 0, nw = 0, nh = 0;
  const std::vector<std::uint8_t> Head = FileHead(Path);
  if (!DeclaredSizeAcceptable(Head.data(), Head.size(), 1, Refusal)) return false;
  // The head was judged first; the whole file is read only within the 256 MiB limit.
  if (!ReadWholeFile(Path, data, kMaxOwnDecoderFileSize) || !DecodeQOI(data.data(), data.size(), w, h, px))
    return false;
  Dimensions = DimensionsText(w, h);
  FitSizeInBox(w, h, Formats.Width, Formats.Height, nw, nh);
  if (nw <= 0 || nh <= 0) return false;
  const auto& t = PremultTable().T;
  TBoxScaler scaler(w, h, nw, nh);
  std::vector<std::uint8_t> row(std::size_t(w) * 4);
  // Each decoded row is premultiplied through the table before it goes to the scaler, which
  // averages premultiplied values.
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = &px[std::size_t(y) * w * 4];
    for (int x = 0; x < w; ++x) {
      std::uint8_t a = src[x * 4 + 3];
      row[x * 4 + 0] = t[a][src[x * 4 + 0]];
      row[x * 4 + 1] = t[a][src[x * 4 + 1]];
      row[x * 4 + 2] = t[a][src[x * 4 + 2]];
      row[x * 4 + 3] = a;
    }
    scaler.AddRow(row.data(), y);
  }
  // Finish returns a reference into the scaler's buffer, which is used here before the scaler goes
  // out of scope.
  return GiveBitmap(Formats, OpaqueDIBOverWindowColor(scaler.Finish(), nw, nh), nw, nh);
}

// JPEG through the JPEG library at reduced size, then area-averaged into the box.
// The library decodes at 1/8 of the size at most; its memory is bounded as well (JpegMemoryLimit).
bool JPEGThumbnail(const std::wstring& Path, std::wstring& Dimensions, TThumbRequestFormats& Formats,
                   std::wstring* Refusal) {
  if (!JpegLibraryAvailable()) return false;
  std::vector<std::uint8_t> data, px;
  int w = 0, h = 0, dw = 0, dh = 0, nw = 0, nh = 0;
  const std::vector<std::uint8_t> Head = FileHead(Path);
  if (!DeclaredSizeAcceptable(Head.data(), Head.size(), 8, Refusal)) return false;
  if (!ReadWholeFile(Path, data, kMaxOwnDecoderFileSize) || !ReadJpegSize(data.data(), data.size(), w, h)) return false;
  // Checked again with the size from the JPEG's own header, at reduction 8.
  if (std::wstring Why = PictureSizeRefusal(w, h, 8); !Why.empty()) {
    if (Refusal) *Refusal = std::move(Why);
    return false;
  }
  FitSizeInBox(w, h, Formats.Width, Formats.Height, nw, nh);
  if (nw <= 0 || nh <= 0) return false;
  // Over the library's memory bound (a progressive picture keeps its coefficients at full size),
  // WIC may still take it, under the bound of its own.
  bool damaged = false;
  // Decodes at a reduced size dw x dh chosen for the fitted size; the damaged flag is passed on to
  // the holder.
  if (!DecodeJpegScaled(data.data(), data.size(), nw, nh, w, h, dw, dh, px, &damaged)) return false;
  Formats.Damaged = damaged;
  Dimensions = DimensionsText(w, h);
  // The reduced decode may come out smaller than the fitted size; clamping keeps the scaler from
  // enlarging.
  nw = std::min(nw, dw);
  nh = std::min(nh, dh);
  TBoxScaler scaler(dw, dh, nw, nh);
  for (int y = 0; y < dh; ++y) scaler.AddRow(&px[std::size_t(y) * dw * 4], y);
  return GiveBitmap(Formats, OpaqueDIBOverWindowColor(scaler.Finish(), nw, nh), nw, nh);
}

// Stretches Source (w x h) onto a new bitmap of the fitted size over the window colour.
HBITMAP StretchOntoWindowColor(HBITMAP Source, int w, int h, int nw, int nh) {
  void* bits = nullptr;
  HBITMAP bmp = CreateDIB32(nw, nh, &bits);
  if (!bmp) return nullptr;
  HDC src = CreateCompatibleDC(nullptr), dst = CreateCompatibleDC(nullptr);
  HGDIOBJ o1 = SelectObject(src, Source), o2 = SelectObject(dst, bmp);
  RECT r{0, 0, nw, nh};
  HBRUSH brush = GetSysColorBrush(COLOR_WINDOW);
  FillRect(dst, &r, brush);
  // HALFTONE stretching needs the brush origin reset after the mode is set, hence the
  // SetBrushOrgEx.
  SetStretchBltMode(dst, HALFTONE);
  SetBrushOrgEx(dst, 0, 0, nullptr);
  StretchBlt(dst, 0, 0, nw, nh, src, 0, 0, w, h, SRCCOPY);
  GdiFlush();
  SelectObject(src, o1);
  SelectObject(dst, o2);
  DeleteDC(src);
  DeleteDC(dst);
  auto* p = static_cast<std::uint8_t*>(bits);
  // The stretch leaves the alpha bytes unset, so every pixel is made opaque.
  for (std::size_t i = 0; i < std::size_t(nw) * nh; ++i) p[i * 4 + 3] = 255;
  return bmp;
}

bool DWGThumbnail(const std::wstring& Path, std::wstring& Dimensions, TThumbRequestFormats& Formats) {
  // Any exception, including a file that cannot be opened, means no thumbnail.
  try {
    TDWGView view;
    view.SetDWGFile(Path);
    if (!view.HasPreview()) return false;
    int w = view.PictureWidth(), h = view.PictureHeight(), nw = 0, nh = 0;
    Dimensions = DimensionsText(w, h);
    FitSizeInBox(w, h, Formats.Width, Formats.Height, nw, nh);
    if (nw <= 0 || nh <= 0) return false;
    // The view deletes its picture when it goes out of scope; the stretch draws onto a new bitmap,
    // so the holder receives a handle of its own.
    return GiveBitmap(Formats, StretchOntoWindowColor(static_cast<HBITMAP>(view.Picture()), w, h, nw, nh), nw, nh);
  } catch (...) {
    return false;
  }
}

bool OwnDecoderThumbnail(const std::wstring& Path, std::wstring& Dimensions, TThumbRequestFormats& Formats,
                         std::wstring& Why) {
  // The file decoders write their refusal into Why through this pointer.
  std::wstring* Refusal = &Why;
  DWORD attr = GetFileAttributesW(Path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (Formats.Width <= 0 || Formats.Height <= 0) return false;
  std::wstring ext = LowerExtNoDot(Path);
  // The extension picks the decoder; a decoder that fails without a refusal lets the later checks
  // run.
  if (ext == L"qoi" && QOIThumbnail(Path, Dimensions, Formats, Refusal)) return true;
  if (ext == L"dwg" && DWGThumbnail(Path, Dimensions, Formats)) return true;
  const bool Jpeg = ext == L"jpg" || ext == L"jpeg" || ext == L"jpe" || ext == L"jfif";
  if (Jpeg && JPEGThumbnail(Path, Dimensions, Formats, Refusal)) return true;
  // A picture refused for its size is not handed to another decoder, which would take the memory.
  if (!Why.empty()) return false;
  // ".ico" files and files without an extension are never handed to WIC.
  if (ext == L"ico" || ext.empty()) return false;
  const auto& wic = WICExtensions();
  // binary_search needs a sorted list, and WICExtensions returns one that is sorted and without
  // duplicates.
  if (std::binary_search(wic.begin(), wic.end(), ext)) {
    try {
      if (WICThumbnail(Path, Dimensions, Formats, Refusal)) return true;
    } catch (...) {
      // a codec that fails on this file is no thumbnail: the shell's is asked next
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The holder
// ---------------------------------------------------------------------------------------------

TThumbRequestFormats::~TThumbRequestFormats() { SetBitmap(nullptr); }

void TThumbRequestFormats::SetBitmap(HBITMAP ABitmap) {
  // A premultiplied copy belongs to the old bitmap, so it is dropped on every call; passing the
  // current bitmap again keeps it rather than deleting it.
  if (FBmpPremult) DeleteObject(FBmpPremult);
  FBmpPremult = nullptr;
  if (FBitmap && FBitmap != ABitmap) DeleteObject(FBitmap);
  FBitmap = ABitmap;
}

HBITMAP TThumbRequestFormats::TakeBitmap() {
  // FBitmap is cleared first so that SetBitmap(nullptr) frees only the premultiplied copy and not
  // the handle returned to the caller.
  HBITMAP b = FBitmap;
  FBitmap = nullptr;
  SetBitmap(nullptr);
  return b;
}

void TThumbRequestFormats::TakeFrom(TThumbRequestFormats& Source) {
  // Source is left without a bitmap; its size and flags are copied as they stand.
  SetBitmap(Source.TakeBitmap());
  Width = Source.Width;
  Height = Source.Height;
  AllowIcon = Source.AllowIcon;
  Damaged = Source.Damaged;
}

int TThumbRequestFormats::BitsPerPixel() const {
  if (!FBitmap) return 0;
  BITMAP bm{};
  if (!GetObjectW(FBitmap, sizeof(bm), &bm)) return 0;
  return bm.bmBitsPixel;
}

HBITMAP TThumbRequestFormats::BitmapPremult() {
  // Made once per bitmap and cached until SetBitmap; a bitmap that is not 32-bit gets none, and
  // null is returned.
  if (FBmpPremult || !FBitmap || BitsPerPixel() != 32) return FBmpPremult;
  BITMAP bm{};
  GetObjectW(FBitmap, sizeof(bm), &bm);
  void* bits = nullptr;
  HBITMAP copy = CreateDIB32(bm.bmWidth, bm.bmHeight, &bits);
  if (!copy) return nullptr;
  BITMAPINFO bi = TopDownBitmapInfo(bm.bmWidth, bm.bmHeight, 32);
  // The top-down header makes GetDIBits write rows in the same order as the top-down DIB created
  // above.
  GetDIBits(TWindowDC(nullptr).get(), FBitmap, 0, bm.bmHeight, bits, &bi, DIB_RGB_COLORS);
  const auto& t = PremultTable().T;
  auto* p = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < std::size_t(bm.bmWidth) * bm.bmHeight; ++i) {
    std::uint8_t a = p[i * 4 + 3];
    p[i * 4 + 0] = t[a][p[i * 4 + 0]];
    p[i * 4 + 1] = t[a][p[i * 4 + 1]];
    p[i * 4 + 2] = t[a][p[i * 4 + 2]];
  }
  FBmpPremult = copy;
  return FBmpPremult;
}

void TThumbRequestFormats::DrawWithTransparency(HDC DC, int Left, int Top, int AWidth, int AHeight, bool Ghosted) {
  if (!FBitmap || !DC) return;
  BITMAP bm{};
  GetObjectW(FBitmap, sizeof(bm), &bm);
  HDC mem = CreateCompatibleDC(DC);
  if (bm.bmBitsPixel == 32 && BitmapPremult()) {
    HGDIOBJ old = SelectObject(mem, FBmpPremult);
    // AC_SRC_ALPHA needs premultiplied bits, hence the copy; a constant alpha of 127 halves the
    // opacity when ghosted.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, static_cast<BYTE>(Ghosted ? 127 : 255), AC_SRC_ALPHA};
    AlphaBlend(DC, Left, Top, AWidth, AHeight, mem, 0, 0, bm.bmWidth, bm.bmHeight, bf);
    SelectObject(mem, old);
  } else {
    HGDIOBJ old = SelectObject(mem, FBitmap);
    int mode = SetStretchBltMode(DC, HALFTONE);
    StretchBlt(DC, Left, Top, AWidth, AHeight, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    SetStretchBltMode(DC, mode);
    SelectObject(mem, old);
  }
  DeleteDC(mem);
}

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------

void FitSizeInBox(int w, int h, int BoxWidth, int BoxHeight, int& NewWidth, int& NewHeight) {
  // Non-positive input gives 0 x 0, which every caller here treats as no thumbnail.
  if (w <= 0 || h <= 0 || BoxWidth <= 0 || BoxHeight <= 0) {
    NewWidth = NewHeight = 0;
    return;
  }
  double f = 1.0;
  // Width is fitted first, then height if the picture is still too tall, and nothing is enlarged.
  // For example, 500 x 1000 in 200 x 200 gives f = 2.5 and then f = 5, so 100 x 200.
  if (BoxWidth < w) f = double(w) / BoxWidth;
  if (h / f > BoxHeight) f = double(h) / BoxHeight;
  // At least 1 pixel on each side: 10000 x 1 in a box of 100 x 100 gives 100 x 1.
  NewWidth = std::max(1, static_cast<int>(std::nearbyint(w / f)));
  NewHeight = std::max(1, static_cast<int>(std::nearbyint(h / f)));
}

void FitRectKeepAspect(const RECT& Src, const RECT& Dest, RECT& R) {
  int sw = Src.right - Src.left, sh = Src.bottom - Src.top;
  int dw = Dest.right - Dest.left, dh = Dest.bottom - Dest.top;
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0) {
    R = Dest;
    return;
  }
  double f = 1.0;
  // Only shrinks, and scales by the tighter side: 400 x 200 into 100 x 100 compares 2 with 1,
  // takes f = 0.25, gives 100 x 50, and centres it 25 pixels down.
  if (sw > dw || sh > dh) f = (double(sw) / sh > double(dw) / dh) ? double(dw) / sw : double(dh) / sh;
  int nw = static_cast<int>(std::nearbyint(sw * f)), nh = static_cast<int>(std::nearbyint(sh * f));
  R.left = Dest.left + (dw - nw) / 2;
  R.top = Dest.top + (dh - nh) / 2;
  R.right = R.left + nw;
  R.bottom = R.top + nh;
}

void GetWorkAreaRect(RECT& Rect) {
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &Rect, 0))
    Rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

BITMAPINFO TopDownBitmapInfo(int AWidth, int AHeight, int BitCount) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = AWidth;
  // A negative height makes the DIB top-down, so row 0 comes first in memory, and every pixel loop
  // here relies on that.
  bi.bmiHeader.biHeight = -AHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = static_cast<WORD>(BitCount);
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

HBITMAP CreateTopDownDIB(int AWidth, int AHeight, int BitCount, void** Bits) {
  BITMAPINFO bi = TopDownBitmapInfo(AWidth, AHeight, BitCount);
  void* dummy = nullptr;
  // dummy lets callers pass null for Bits when they only need the handle.
  return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, Bits ? Bits : &dummy, nullptr, 0);
}

HBITMAP CreateDIB32(int AWidth, int AHeight, void** Bits) { return CreateTopDownDIB(AWidth, AHeight, 32, Bits); }

// ---------------------------------------------------------------------------------------------
// Sources
// ---------------------------------------------------------------------------------------------

bool ExtractThumbnail(IShellFolder* Folder, PItemIDList RelPIDL, TThumbRequestFormats& Formats) {
  if (!Folder || !RelPIDL || Formats.Width <= 0 || Formats.Height <= 0) return false;
  HBITMAP hbmp = nullptr;
  // A nonzero WindowsVersionCode below 14 takes the IExtractImage path; any other value, zero
  // included, takes the image factory path.
  if (WindowsVersionCode != 0 && WindowsVersionCode < 14) {
    ComPtr<IExtractImage> ex;
    LPCITEMIDLIST child = RelPIDL;
    if (FAILED(Folder->GetUIObjectOf(nullptr, 1, &child, IID_IExtractImage, nullptr, reinterpret_cast<void**>(&ex))))
      return false;
    wchar_t location[1040];
    DWORD priority = 0x10000000, flags = 0x60;
    SIZE size{Formats.Width, Formats.Height};
    HRESULT hr = ex->GetLocation(location, 1040, &priority, &size, 32, &flags);
    // E_PENDING from GetLocation still leads on to Extract.
    if (hr == S_OK || hr == E_PENDING) {
      if (FAILED(ex->Extract(&hbmp))) hbmp = nullptr;
    }
  } else {
    TComScope com;
    // The item of the child under its folder (SHCreateShellItem: the same item that
    // SHCreateItemWithParent makes, and present on every system we run on).
    ComPtr<IShellItem> item;
    ComPtr<IShellItemImageFactory> factory;
    if (FAILED(SHCreateShellItem(nullptr, Folder, RelPIDL, &item)) || !item ||
        FAILED(item->QueryInterface(IID_IShellItemImageFactory, reinterpret_cast<void**>(&factory))))
      return false;
    SIZE size{Formats.Width, Formats.Height};
    // Without AllowIcon only a real thumbnail is accepted; with it, the factory may return an icon
    // resized to fit.
    SIIGBF flags = Formats.AllowIcon ? SIIGBF_RESIZETOFIT : SIIGBF_THUMBNAILONLY;
    HRESULT hr = factory->GetImage(size, flags, &hbmp);
    // Up to three retries, 100 ms apart, while GetImage keeps returning this one code; any other
    // result ends the loop.
    for (int retry = 0; retry < 3 && hr == HRESULT(0x8004B205); ++retry) {
      Sleep(100);
      hr = factory->GetImage(size, flags, &hbmp);
    }
    if (hr != S_OK) hbmp = nullptr;
  }
  // Wrapped so that each early return below deletes the bitmap.
  TGdiObject<HBITMAP> Answer(hbmp);
  if (!Answer) return false;
  BITMAP bm{};
  // A one-pixel answer is no picture (some shells answer every request so).
  if (!GetObjectW(Answer.get(), sizeof(bm), &bm) || (bm.bmWidth <= 1 && bm.bmHeight <= 1)) return false;
  Formats.SetBitmap(Answer.release());
  // Width and Height now hold the result's size instead of the box.
  Formats.Width = bm.bmWidth;
  Formats.Height = bm.bmHeight;
  return true;
}

bool ExtractThumbnailOfPath(const std::wstring& Path, TThumbRequestFormats& Formats) {
  wchar_t full[MAX_PATH * 4];
  DWORD n = GetFullPathNameW(Path.c_str(), MAX_PATH * 4, full, nullptr);
  // The path must fit the buffer; a result of at least the buffer size means it did not.
  if (n == 0 || n >= MAX_PATH * 4) return false;
  TAbsolutePIDL pidl;
  if (FAILED(SHParseDisplayName(full, nullptr, &pidl, 0, nullptr)) || !pidl) return false;
  ComPtr<IShellFolder> folder;
  PItemIDList last = nullptr;
  bool ok = false;
  // last points into pidl, which stays alive until after ExtractThumbnail returns.
  if (SUCCEEDED(SHBindToParent(pidl.get(), IID_IShellFolder, reinterpret_cast<void**>(&folder),
                               const_cast<LPCITEMIDLIST*>(reinterpret_cast<LPITEMIDLIST*>(&last)))) &&
      folder) {
    ok = ExtractThumbnail(folder.get(), last, Formats);
    folder.reset();
  }
  return ok;
}

const std::vector<std::wstring>& WICExtensions() {
  static std::vector<std::wstring> list;
  static std::once_flag once;
  // The enumeration runs once per process. If the factory or the enumerator fails, the list stays
  // empty and WICThumbnail is never tried.
  std::call_once(once, [] {
    TComScope com;
    ComPtr<IWICImagingFactory> factory;
    factory.P = CreateWICFactory();
    if (!factory) return;
    ComPtr<IEnumUnknown> en;
    if (FAILED(factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault, &en))) return;
    ULONG got = 0;
    for (ComPtr<IUnknown> unk; en->Next(1, &unk, &got) == S_OK && unk; unk.reset()) {
      ComPtr<IWICBitmapCodecInfo> info;
      if (SUCCEEDED(unk->QueryInterface(IID_IWICBitmapCodecInfo, reinterpret_cast<void**>(&info)))) {
        UINT len = 0;
        // Called twice: the first call gets the length, the second fills the text.
        if (SUCCEEDED(info->GetFileExtensions(0, nullptr, &len)) && len > 0) {
          std::wstring text(len, L'\0');
          if (SUCCEEDED(info->GetFileExtensions(len, text.data(), &len))) {
            // Trims the text at its first NUL.
            text.resize(wcsnlen(text.c_str(), text.size()));
            std::size_t start = 0;
            // Splits on commas or semicolons, lower-cases each part and drops a leading dot, so
            // ".JPG,.jpeg" gives "jpg" and "jpeg"; empty parts are skipped.
            while (start <= text.size()) {
              // Commas separate them; some systems list them with semicolons instead.
              std::size_t comma = text.find_first_of(L",;", start);
              std::wstring part = text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
              if (!part.empty() && part[0] == L'.') part.erase(0, 1);
              for (auto& c : part) c = static_cast<wchar_t>(std::towlower(c));
              if (!part.empty()) list.push_back(part);
              if (comma == std::wstring::npos) break;
              start = comma + 1;
            }
          }
        }
      }
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  });
  return list;
}

HBITMAP DecodeImageBytes(const void* Data, std::size_t Size, int& AWidth, int& AHeight, int BoxWidth, int BoxHeight,
                         std::wstring* Refusal) {
  // The memory stream takes a DWORD size, hence the upper bound.
  if (!Data || Size == 0 || Size > 0x7FFFFFFF) return nullptr;
  if (!DeclaredSizeAcceptable(static_cast<const std::uint8_t*>(Data), Size, 1, Refusal)) return nullptr;
  TComScope com;
  ComPtr<IWICImagingFactory> factory;
  factory.P = CreateWICFactory();
  if (!factory) return nullptr;
  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(Data)), static_cast<DWORD>(Size))))
    return nullptr;
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.P, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)))
    return nullptr;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, &frame))) return nullptr;
  // With a box, the picture is scaled in strips; without one, it is decoded at full size below.
  if (BoxWidth > 0 && BoxHeight > 0) {
    // Fitted into the box in strips: the picture is never held at its own size.
    int w = 0, h = 0, nw = 0, nh = 0;
    std::vector<std::uint8_t> px;
    if (!ScaleWICSource(factory.P, frame.P, BoxWidth, BoxHeight, w, h, nw, nh, px, Refusal)) return nullptr;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIB32(nw, nh, &bits);
    if (!bmp) return nullptr;
    // Back to straight alpha, as a full-size decode gives it.
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < std::size_t(nw) * nh; ++i) {
      const std::uint8_t* p = &px[i * 4];
      const unsigned a = p[3];
      for (int c = 0; c < 3; ++c)
        out[i * 4 + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
      out[i * 4 + 3] = p[3];
    }
    AWidth = nw;
    AHeight = nh;
    return bmp;
  }
  UINT w = 0, h = 0;
  if (!WICFrameSizeAcceptable(frame.P, w, h, Refusal)) return nullptr;
  ComPtr<IWICFormatConverter> conv;
  if (FAILED(factory->CreateFormatConverter(&conv)) ||
      FAILED(conv->Initialize(frame.P, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                              WICBitmapPaletteTypeCustom)))
    return nullptr;
  void* bits = nullptr;
  // Wrapped so that a failed copy frees the bitmap.
  TGdiObject<HBITMAP> bmp(CreateDIB32(int(w), int(h), &bits));
  if (!bmp) return nullptr;
  // The whole top-down DIB is filled in one call, with a stride of w * 4.
  if (FAILED(conv->CopyPixels(nullptr, w * 4, w * 4 * h, static_cast<BYTE*>(bits)))) return nullptr;
  AWidth = int(w);
  AHeight = int(h);
  return bmp.release();
}

bool GetImageFileThumbnail(const std::wstring& Path, std::wstring& Dimensions, TThumbRequestFormats& Formats,
                           std::wstring* Refusal) {
  std::wstring Why;
  const bool Found = OwnDecoderThumbnail(Path, Dimensions, Formats, Why);
  // Refusal receives Why even when it is empty, which clears any earlier text.
  if (Refusal) *Refusal = Why;
  return Found;
}

bool GetPluginThumbnail(const std::wstring& Path, HBITMAP& Thumb, int Height, int Width) {
  Thumb = nullptr;
  if (!PluginManager || Width <= 0 || Height <= 0) return false;
  // A 24-bit DIB of the box's size for the plug-in to draw into; it is handed out only when the
  // plug-in reports success.
  TGdiObject<HBITMAP> Drawn(CreateTopDownDIB(Width, Height, 24, nullptr));
  if (!Drawn || !PluginManager->GiveMeThumbForThisFile(Path, Drawn.get())) return false;
  Thumb = Drawn.release();
  return true;
}

bool GetItemThumbnail(PItemIDList PIDL, const std::wstring& Path, TThumbRequestFormats& Formats, std::uint8_t Order) {
  try {
    HBITMAP thumb = nullptr;
    // The plug-in call takes Height before Width.
    if (GetPluginThumbnail(Path, thumb, Formats.Height, Formats.Width)) {
      Formats.SetBitmap(thumb);  // the box's size
      return true;
    }
  } catch (...) {
    // a plug-in that fails on this file gives no thumbnail: the other sources are asked
  }
  // AllowIcon is saved and cleared so the first round asks for real thumbnails only; the fallback
  // below restores it.
  const bool allowIcon = Formats.AllowIcon;
  const int boxW = Formats.Width, boxH = Formats.Height;
  Formats.AllowIcon = false;
  TComPtr<IShellFolder> folder;
  PItemIDList last = nullptr;
  if (PIDL) BindToParentFolder(PIDL, DesktopFolder, folder, last);
  auto shell = [&] { return folder && ExtractThumbnail(folder.get(), last, Formats); };
  auto own = [&] {
    std::wstring dims;
    return !Path.empty() && GetImageFileThumbnail(Path, dims, Formats);
  };
  bool found = false;
  switch (Order) {
    case 0: found = shell() || own(); break;
    case 1: found = own() || shell(); break;
    case 2: found = own(); break;
    default: break;
  }
  if (!found && allowIcon) {
    Formats.AllowIcon = true;
    // The box is restored so that the icon request and the caller see it as given.
    Formats.Width = boxW;
    Formats.Height = boxH;
    found = shell();
  }
  if (!found) {
    Formats.Width = boxW;
    Formats.Height = boxH;
  }
  return found;
}

bool GetItemThumbnail(PItemIDList PIDL, const std::wstring& Path, TThumbRequestFormats& Formats) {
  return GetItemThumbnail(PIDL, Path, Formats, ThumbnailSourceOrder);
}

bool GetPIDLThumbnail(PItemIDList PIDL, TThumbRequestFormats& Formats, std::uint8_t Order) {
  try {
    if (!PIDL) return false;
    std::wstring path;
    // The parsing name may come back empty, and the file decoders are then skipped.
    GetPIDLParsingName(PIDL, path);
    return GetItemThumbnail(PIDL, path, Formats, Order);
  } catch (...) {
    return false;
  }
}

bool GetPIDLThumbnail(PItemIDList PIDL, TThumbRequestFormats& Formats) {
  return GetPIDLThumbnail(PIDL, Formats, ThumbnailSourceOrder);
}
