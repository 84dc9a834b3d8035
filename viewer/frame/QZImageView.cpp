/*
 * A picture control and two helpers for it. The control shows either one bitmap or, while
 * animating, one of FFrames chosen by a timer. Without a bitmap it shows a message, and with one
 * it can show a note above it. SetBitmap is the one path that replaces the picture and decides
 * ownership. Any handle that is not one of the frames ends the animation, and the previous owned
 * bitmap is deleted. RotateDIB32 makes turned copies for Rotate, and DecodeGifAnimation builds
 * full-size composited frames for SetAnimation.
 */
#include "viewer/frame/QZImageView.h"

#include <wincodec.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/thumbs/ImageExtract.h"
#include "foundation/thumbs/PictureSize.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/ExtCtrls.h"

// Reads the source as top-down 32-bit rows into S, then writes each pixel to its turned place in a
// new DIB. With Degrees 90, W=3 and H=2, the top-left pixel (0,0) lands at nx=1, ny=0: the
// top-right of the 2-wide, 3-high result.
HBITMAP RotateDIB32(HBITMAP Source, int Degrees) {
  BITMAP BM{};
  // A negative height, which marks a top-down DIB, is accepted; only its size is used.
  if (!Source || !GetObjectW(Source, sizeof(BM), &BM) || BM.bmWidth <= 0 || BM.bmHeight == 0) return nullptr;
  const int W = BM.bmWidth, H = std::abs(BM.bmHeight);
  // The rows as the system reads them, top row first: what GetObject says of a DIB's row order
  // differs between systems (a top-down picture read from its last row shows mirrored).
  std::vector<std::uint32_t> S(std::size_t(W) * H);
  BITMAPINFO BI = TopDownBitmapInfo(W, H, 32);
  HDC DC = GetDC(nullptr);
  const int Got = GetDIBits(DC, Source, 0, static_cast<UINT>(H), S.data(), &BI, DIB_RGB_COLORS);
  ReleaseDC(nullptr, DC);
  // A partial read gives null before the result bitmap exists, so nothing is left to free.
  if (Got != H) return nullptr;
  const bool Swap = Degrees == 90 || Degrees == 270;
  const int NW = Swap ? H : W, NH = Swap ? W : H;
  void* Bits = nullptr;
  HBITMAP R = CreateDIB32(NW, NH, &Bits);
  if (!R) return nullptr;
  auto* D = static_cast<std::uint32_t*>(Bits);
  for (int y = 0; y < H; ++y) {
    const std::uint32_t* Row = S.data() + std::size_t(y) * W;
    for (int x = 0; x < W; ++x) {
      int nx = x, ny = y;
      // Any other angle falls to default and yields an unturned copy of the same size.
      switch (Degrees) {
        case 90: nx = H - 1 - y, ny = x; break;
        case 180: nx = W - 1 - x, ny = H - 1 - y; break;
        case 270: nx = y, ny = W - 1 - x; break;
        default: break;
      }
      D[std::size_t(ny) * NW + nx] = Row[x];
    }
  }
  return R;
}

TQZImageView::TQZImageView(TComponent* AOwner) : TCustomControl(AOwner) { FColor = clWindow; }

// With nothing animating, SetBitmap(nullptr) deletes the held bitmap; with frames, it frees them
// through StopAnimation.
TQZImageView::~TQZImageView() { SetBitmap(nullptr); }

// FBitmap is dropped first because it points at a frame. The timer is only disabled and is kept
// for the next animation.
void TQZImageView::StopAnimation() {
  if (FFrames.empty()) return;
  if (FTimer) FTimer->SetEnabled(false);
  FBitmap = nullptr;  // one of the frames, freed with them
  FFrames.clear();
  FDelays.clear();
  FFrame = 0;
}

// The frames are wrapped before SetBitmap(FFrames[0]) is called, so that call sees a frame and
// does not stop the animation it starts. Delays are cut or padded to one per frame with 100 ms:
// three frames with {50} give {50, 100, 100}. A single frame is shown still, with no timer.
void TQZImageView::SetAnimation(std::vector<HBITMAP> Frames, std::vector<int> DelaysMs) {
  SetBitmap(nullptr);
  if (Frames.empty()) return;
  for (HBITMAP B : Frames) FFrames.emplace_back(B);
  DelaysMs.resize(Frames.size(), 100);
  FDelays = std::move(DelaysMs);
  SetBitmap(FFrames[0].get());
  FFrame = 0;
  if (FFrames.size() < 2) return;
  // The timer is made once, owned by this control, and reused by later animations.
  if (!FTimer) {
    FTimer = new TTimer(this);
    FTimer->OnTimer = [this](TObject*) { NextFrame(); };
  }
  FTimer->SetInterval(static_cast<unsigned>(FDelays[0]));
  FTimer->SetEnabled(true);
}

// Sets FBitmap directly rather than through SetBitmap, so the size, message and note stay. This
// relies on every frame having one size.
void TQZImageView::NextFrame() {
  if (FFrames.size() < 2) return;
  FFrame = (FFrame + 1) % static_cast<int>(FFrames.size());
  FBitmap = FFrames[static_cast<std::size_t>(FFrame)].get();
  FTimer->SetInterval(static_cast<unsigned>(FDelays[static_cast<std::size_t>(FFrame)]));
  Invalidate();
}

void TQZImageView::SetBitmap(HBITMAP Bitmap) {
  // A frame's handle must not be deleted or end the animation; any other handle, null included,
  // does both.
  const bool Frame = std::any_of(FFrames.begin(), FFrames.end(), [&](const auto& F) { return F.get() == Bitmap; });
  if (!Frame) StopAnimation();
  // Passing the held bitmap again keeps it rather than deleting it.
  if (FBitmap && FBitmap != Bitmap && !Frame) DeleteObject(FBitmap);
  FBitmap = Bitmap;
  FWidth = FHeight = 0;
  BITMAP BM{};
  if (FBitmap && GetObjectW(FBitmap, sizeof(BM), &BM)) {
    FWidth = BM.bmWidth;
    FHeight = std::abs(BM.bmHeight);
  }
  // Only a real bitmap clears the message, so SetBitmap(nullptr) inside SetMessage leaves the new
  // text alone.
  if (FBitmap) FMessage.clear();
  Invalidate();
}

void TQZImageView::Rotate(int Degrees) {
  if (!FBitmap || (Degrees != 90 && Degrees != 180 && Degrees != 270)) return;
  // During an animation the copy of the current frame is not a frame, so SetBitmap ends the
  // animation and the rotated still stays. The note survives, and a failed rotation leaves the
  // picture as it was.
  if (HBITMAP R = RotateDIB32(FBitmap, Degrees)) SetBitmap(R);
}

void TQZImageView::SetMessage(const std::wstring& Text) {
  SetBitmap(nullptr);
  FMessage = Text;
  FNote.clear();
  Invalidate();
}

void TQZImageView::SetNote(const std::wstring& Text) {
  FNote = Text;
  Invalidate();
}

void TQZImageView::Clear() {
  SetBitmap(nullptr);
  FMessage.clear();
  FNote.clear();
  Invalidate();
}

void TQZImageView::Paint() {
  HDC DC = Canvas().Handle();
  RECT Client{0, 0, ClientWidth(), ClientHeight()};
  HBRUSH Back = CreateSolidBrush(ColorToRGB(FColor));
  if (!FBitmap) {
    FillRect(DC, &Client, Back);
    DeleteObject(Back);
    if (FMessage.empty()) return;
    SetBkMode(DC, TRANSPARENT);
    SetTextColor(DC, ColorToRGB(clWindowText));
    HGDIOBJ Old = SelectObject(DC, GetStockObject(DEFAULT_GUI_FONT));
    RECT R{8, 8, Client.right - 8, Client.bottom - 8};
    DrawTextW(DC, FMessage.c_str(), static_cast<int>(FMessage.size()), &R, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(DC, Old);
    return;
  }
  // The note takes a strip at the top; the picture fits below it.
  RECT NoteRect{8, 4, Client.right - 8, 4};
  HGDIOBJ OldFont = SelectObject(DC, GetStockObject(DEFAULT_GUI_FONT));
  if (!FNote.empty())
    DrawTextW(DC, FNote.c_str(), static_cast<int>(FNote.size()), &NoteRect,
              DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  const int Top = FNote.empty() ? 0 : std::min<int>(NoteRect.bottom + 4, Client.bottom);
  int W = 0, H = 0;
  FitSizeInBox(FWidth, FHeight, Client.right, Client.bottom - Top, W, H);
  // Centres the fitted size in the area left: a 300-wide picture in a 400-wide window starts at
  // x=50.
  const int X = (Client.right - W) / 2, Y = Top + (Client.bottom - Top - H) / 2;
  // The background around the picture only, so that it does not flicker.
  const int Save = SaveDC(DC);
  // The clip is restored before the note is drawn, so the note is not cut by it.
  ExcludeClipRect(DC, X, Y, X + W, Y + H);
  FillRect(DC, &Client, Back);
  RestoreDC(DC, Save);
  DeleteObject(Back);
  if (!FNote.empty()) {
    SetBkMode(DC, TRANSPARENT);
    SetTextColor(DC, ColorToRGB(clWindowText));
    DrawTextW(DC, FNote.c_str(), static_cast<int>(FNote.size()), &NoteRect, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  }
  SelectObject(DC, OldFont);
  HDC Mem = CreateCompatibleDC(DC);
  HGDIOBJ Old = SelectObject(Mem, FBitmap);
  if (W == FWidth && H == FHeight) {
    BitBlt(DC, X, Y, W, H, Mem, 0, 0, SRCCOPY);
  } else {
    // HALFTONE needs the brush origin reset after it is chosen, or the halftone pattern is
    // misaligned.
    SetStretchBltMode(DC, HALFTONE);
    SetBrushOrgEx(DC, 0, 0, nullptr);
    StretchBlt(DC, X, Y, W, H, Mem, 0, 0, FWidth, FHeight, SRCCOPY);
  }
  SelectObject(Mem, Old);
  DeleteDC(Mem);
}

namespace {

// A number of a frame's or the file's GIF metadata (0 when it is not there).
unsigned GifMeta(IWICMetadataQueryReader* Reader, const wchar_t* Name) {
  // Without a reader, or for a value of another type, the result is 0, which callers read as
  // absent.
  if (!Reader) return 0;
  PROPVARIANT V;
  PropVariantInit(&V);
  unsigned R = 0;
  if (SUCCEEDED(Reader->GetMetadataByName(Name, &V))) {
    if (V.vt == VT_UI1)
      R = V.bVal;
    else if (V.vt == VT_UI2)
      R = V.uiVal;
    else if (V.vt == VT_UI4)
      R = V.ulVal;
    else if (V.vt == VT_BOOL)
      R = V.boolVal ? 1 : 0;
  }
  PropVariantClear(&V);
  return R;
}

// Screen-sized frames of one animation are held at once: past this many bytes the rest is left out.
constexpr std::size_t kMaxAnimationBytes = std::size_t(256) << 20;

}  // namespace

// Only the first 64 KiB is read for the signature and the size check, and the file is shared with
// writers. A frame that fails breaks the loop, and what was built before it still counts.
bool DecodeGifAnimation(const std::wstring& Path, std::vector<HBITMAP>& Frames, std::vector<int>& DelaysMs) {
  Frames.clear();
  DelaysMs.clear();
  std::vector<std::uint8_t> Head(65536);
  try {
    TFileStream F(Path, fmOpenRead | fmShareDenyNone);
    Head.resize(static_cast<std::size_t>(F.Read(Head.data(), static_cast<std::int64_t>(Head.size()))));
  } catch (...) {
    return false;
  }
  if (Head.size() < 6 || std::memcmp(Head.data(), "GIF8", 4) != 0) return false;
  // The size the file declares is checked before a decoder sees it.
  if (!PictureBytesRefusal(Head.data(), Head.size()).empty()) return false;
  TComApartment Com;
  TComPtr<IWICImagingFactory> Factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&Factory))))
    return false;
  TComPtr<IWICBitmapDecoder> Decoder;
  if (FAILED(Factory->CreateDecoderFromFilename(Path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                &Decoder)))
    return false;
  UINT Count = 0;
  // A still GIF gives false here without any pixel work.
  if (FAILED(Decoder->GetFrameCount(&Count)) || Count < 2) return false;
  TComPtr<IWICMetadataQueryReader> FileMeta;
  Decoder->GetMetadataQueryReader(&FileMeta);
  int W = static_cast<int>(GifMeta(FileMeta.get(), L"/logscrdesc/Width"));
  int H = static_cast<int>(GifMeta(FileMeta.get(), L"/logscrdesc/Height"));
  if (W <= 0 || H <= 0) {  // no screen descriptor read: the first frame's size
    TComPtr<IWICBitmapFrameDecode> First;
    UINT FW = 0, FH = 0;
    if (FAILED(Decoder->GetFrame(0, &First)) || FAILED(First->GetSize(&FW, &FH))) return false;
    W = static_cast<int>(FW);
    H = static_cast<int>(FH);
  }
  // Sizes past 65535 in either direction are refused, which keeps W*H*4 within size_t bounds.
  if (W <= 0 || H <= 0 || W > 65535 || H > 65535) return false;
  const std::size_t Pixels = std::size_t(W) * std::size_t(H);
  // The screen starts as the window colour; transparent pixels let what lies below show.
  const COLORREF Bg = GetSysColor(COLOR_WINDOW);
  // The window colour packed as opaque 0xAARRGGBB, which matches the byte order of 32bppBGRA
  // pixels.
  const std::uint32_t Back = 0xFF000000u | (GetRValue(Bg) << 16) | (GetGValue(Bg) << 8) | GetBValue(Bg);
  std::vector<std::uint32_t> Screen(Pixels, Back), Saved;
  std::vector<std::uint32_t> Px;
  // Stops before the next frame would pass the bound. At 1000x1000 each frame takes 4,000,000
  // bytes, so 67 frames fit in 256 MiB.
  for (UINT i = 0; i < Count && (Frames.size() + 1) * Pixels * 4 <= kMaxAnimationBytes; ++i) {
    TComPtr<IWICBitmapFrameDecode> Frame;
    if (FAILED(Decoder->GetFrame(i, &Frame))) break;
    UINT FW = 0, FH = 0;
    if (FAILED(Frame->GetSize(&FW, &FH)) || !FW || !FH || FW > 65535 || FH > 65535) break;
    TComPtr<IWICMetadataQueryReader> Meta;
    Frame->GetMetadataQueryReader(&Meta);
    const int Left = static_cast<int>(GifMeta(Meta.get(), L"/imgdesc/Left"));
    const int Top = static_cast<int>(GifMeta(Meta.get(), L"/imgdesc/Top"));
    const unsigned Delay = GifMeta(Meta.get(), L"/grctlext/Delay");  // hundredths of a second
    const unsigned Disposal = GifMeta(Meta.get(), L"/grctlext/Disposal");
    TComPtr<IWICFormatConverter> Conv;
    if (FAILED(Factory->CreateFormatConverter(&Conv)) ||
        FAILED(Conv->Initialize(Frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                WICBitmapPaletteTypeCustom)))
      break;
    Px.assign(std::size_t(FW) * FH, 0);
    if (FAILED(Conv->CopyPixels(nullptr, FW * 4, static_cast<UINT>(Px.size() * 4), reinterpret_cast<BYTE*>(Px.data()))))
      break;
    // For disposal 3 the screen is saved before the frame is drawn and restored after it is
    // captured.
    if (Disposal == 3) Saved = Screen;
    // The frame's rectangle, cut to the screen.
    const int X0 = std::max(0, Left), Y0 = std::max(0, Top);
    const int X1 = std::min(W, Left + static_cast<int>(FW)), Y1 = std::min(H, Top + static_cast<int>(FH));
    for (int y = Y0; y < Y1; ++y)
      for (int x = X0; x < X1; ++x) {
        const std::uint32_t P = Px[std::size_t(y - Top) * FW + std::size_t(x - Left)];
        // Any pixel with non-zero alpha replaces the screen pixel as fully opaque; only alpha 0
        // lets the earlier content show through.
        if (P >> 24) Screen[std::size_t(y) * W + x] = P | 0xFF000000u;
      }
    void* Bits = nullptr;
    HBITMAP B = CreateDIB32(W, H, &Bits);
    if (!B) break;
    std::memcpy(Bits, Screen.data(), Pixels * 4);
    Frames.push_back(B);
    // Browsers show a delay under 20 ms as 100 ms; so does this.
    DelaysMs.push_back(Delay < 2 ? 100 : static_cast<int>(Delay) * 10);
    if (Disposal == 2) {  // back to the background where the frame was
      for (int y = Y0; y < Y1; ++y)
        for (int x = X0; x < X1; ++x) Screen[std::size_t(y) * W + x] = Back;
    } else if (Disposal == 3 && !Saved.empty()) {
      Screen.swap(Saved);
    }
  }
  if (Frames.size() < 2) {
    // Each handle goes to a TGdiObject that leaves scope at once, the same way FFrames frees its
    // frames.
    for (HBITMAP B : Frames) TGdiObject<HBITMAP> Free(B);
    Frames.clear();
    DelaysMs.clear();
    return false;
  }
  return true;
}
