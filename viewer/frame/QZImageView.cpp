#include "viewer/frame/QZImageView.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/thumbs/ImageExtract.h"

HBITMAP RotateDIB32(HBITMAP Source, int Degrees) {
  BITMAP BM{};
  if (!Source || !GetObjectW(Source, sizeof(BM), &BM) || BM.bmWidth <= 0 || BM.bmHeight == 0) return nullptr;
  const int W = BM.bmWidth, H = std::abs(BM.bmHeight);
  // The rows as the system reads them, top row first: what GetObject says of a DIB's row order
  // differs between systems (a top-down picture read from its last row shows mirrored).
  std::vector<std::uint32_t> S(std::size_t(W) * H);
  BITMAPINFO BI = TopDownBitmapInfo(W, H, 32);
  HDC DC = GetDC(nullptr);
  const int Got = GetDIBits(DC, Source, 0, static_cast<UINT>(H), S.data(), &BI, DIB_RGB_COLORS);
  ReleaseDC(nullptr, DC);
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
  const int X = (Client.right - W) / 2, Y = Top + (Client.bottom - Top - H) / 2;
  // The background around the picture only, so that it does not flicker.
  const int Save = SaveDC(DC);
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
    SetStretchBltMode(DC, HALFTONE);
    SetBrushOrgEx(DC, 0, 0, nullptr);
    StretchBlt(DC, X, Y, W, H, Mem, 0, 0, FWidth, FHeight, SRCCOPY);
  }
  SelectObject(Mem, Old);
  DeleteDC(Mem);
}
