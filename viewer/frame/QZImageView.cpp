#include "viewer/frame/QZImageView.h"

#include <algorithm>
#include <cstdint>

#include "foundation/ImageExtract.h"

HBITMAP RotateDIB32(HBITMAP Source, int Degrees) {
  DIBSECTION DS{};
  if (!Source || GetObjectW(Source, sizeof(DS), &DS) != sizeof(DS) || DS.dsBm.bmBitsPixel != 32 || !DS.dsBm.bmBits)
    return nullptr;
  const int W = DS.dsBm.bmWidth, H = DS.dsBm.bmHeight;
  const bool Swap = Degrees == 90 || Degrees == 270;
  const int NW = Swap ? H : W, NH = Swap ? W : H;
  void* Bits = nullptr;
  HBITMAP R = CreateDIB32(NW, NH, &Bits);
  if (!R) return nullptr;
  GdiFlush();
  const auto* S = static_cast<const std::uint32_t*>(DS.dsBm.bmBits);
  auto* D = static_cast<std::uint32_t*>(Bits);
  // Bottom-up sources are read from their last row.
  const bool BottomUp = DS.dsBmih.biHeight > 0;
  for (int y = 0; y < H; ++y) {
    const std::uint32_t* Row = S + std::size_t(BottomUp ? H - 1 - y : y) * W;
    for (int x = 0; x < W; ++x) {
      int nx = x, ny = y;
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

TQZImageView::~TQZImageView() { SetBitmap(nullptr); }

void TQZImageView::SetBitmap(HBITMAP Bitmap) {
  if (FBitmap && FBitmap != Bitmap) DeleteObject(FBitmap);
  FBitmap = Bitmap;
  FWidth = FHeight = 0;
  BITMAP BM{};
  if (FBitmap && GetObjectW(FBitmap, sizeof(BM), &BM)) {
    FWidth = BM.bmWidth;
    FHeight = std::abs(BM.bmHeight);
  }
  if (FBitmap) FMessage.clear();
  Invalidate();
}

void TQZImageView::Rotate(int Degrees) {
  if (!FBitmap || (Degrees != 90 && Degrees != 180 && Degrees != 270)) return;
  if (HBITMAP R = RotateDIB32(FBitmap, Degrees)) SetBitmap(R);
}

void TQZImageView::SetMessage(const std::wstring& Text) {
  SetBitmap(nullptr);
  FMessage = Text;
  Invalidate();
}

void TQZImageView::Clear() {
  SetBitmap(nullptr);
  FMessage.clear();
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
  int W = 0, H = 0;
  FitSizeInBox(FWidth, FHeight, Client.right, Client.bottom, W, H);
  const int X = (Client.right - W) / 2, Y = (Client.bottom - H) / 2;
  // The background around the picture only, so that it does not flicker.
  const int Save = SaveDC(DC);
  ExcludeClipRect(DC, X, Y, X + W, Y + H);
  FillRect(DC, &Client, Back);
  RestoreDC(DC, Save);
  DeleteObject(Back);
  HDC Mem = CreateCompatibleDC(DC);
  HGDIOBJ Old = SelectObject(Mem, FBitmap);
  if (W == FWidth && H == FHeight) {
    BitBlt(DC, X, Y, W, H, Mem, 0, 0, SRCCOPY);
  } else {
    SetStretchBltMode(DC, HALFTONE);
    SetBrushOrgEx(DC, 0, 0, nullptr);
    StretchBlt(DC, X, Y, W, H, Mem, 0, 0, FWidth, FHeight, SRCCOPY);
  }
  SelectObject(Mem, Old);
  DeleteDC(Mem);
}
