/*
 * Draws image-list images from cached 32-bit copies with premultiplied alpha, one copy per image
 * index and draw style. Draw checks the index and resets the cache when the list handle changes or
 * the map reaches kMostCopies. On a miss it builds the copy with MakeCopy, then alpha-blends it
 * through a memory DC held in FDC. A copy that could not be built is drawn through the list
 * instead. MakeCopy draws the image once on black and once on white, and works out each pixel's
 * opacity from the difference. Clear frees every bitmap and forgets the list; the destructor also
 * frees FDC.
 */
#include "platform/vtree/StableImageCache.h"

#include <algorithm>
#include <cstring>

TStableImageCache::~TStableImageCache() {
  Clear();
  if (FDC) DeleteDC(FDC);
}

void TStableImageCache::Clear() {
  for (auto& [Key, Copy] : FCopies)
    if (Copy.Bitmap) DeleteObject(Copy.Bitmap);
  FCopies.clear();
  FList = nullptr;
}

TStableImageCache::TCopy TStableImageCache::MakeCopy(HIMAGELIST List, int Index, UINT Style) {
  TCopy C;
  // An empty copy (no bitmap) is what Draw takes as "draw through the list".
  if (!ImageList_GetIconSize(List, &C.Width, &C.Height) || C.Width <= 0 || C.Height <= 0) return C;
  BITMAPINFO BI{};
  BI.bmiHeader.biSize = sizeof(BI.bmiHeader);
  BI.bmiHeader.biWidth = C.Width;
  // A negative height makes the DIB top-down, so row 0 of the bits is the image's top row.
  BI.bmiHeader.biHeight = -C.Height;
  BI.bmiHeader.biPlanes = 1;
  BI.bmiHeader.biBitCount = 32;
  BI.bmiHeader.biCompression = BI_RGB;
  const size_t Pixels = static_cast<size_t>(C.Width) * static_cast<size_t>(C.Height);
  void* Bits[2] = {nullptr, nullptr};
  HBITMAP On[2] = {CreateDIBSection(nullptr, &BI, DIB_RGB_COLORS, &Bits[0], nullptr, 0),
                   CreateDIBSection(nullptr, &BI, DIB_RGB_COLORS, &Bits[1], nullptr, 0)};
  HDC DC = CreateCompatibleDC(nullptr);
  bool Drawn = DC && On[0] && On[1];
  for (int K = 0; Drawn && K < 2; ++K) {
    // The first surface starts all zero (black), the second all 0xFF (white).
    std::memset(Bits[K], K == 0 ? 0x00 : 0xFF, Pixels * 4);
    HGDIOBJ Old = SelectObject(DC, On[K]);
    // Width and height 0 draw the image at its own size.
    Drawn = ImageList_DrawEx(List, Index, DC, 0, 0, 0, 0, CLR_NONE, CLR_NONE, Style) != FALSE;
    SelectObject(DC, Old);
  }
  // GDI may batch drawing, so it is flushed before the bits are read directly.
  GdiFlush();
  if (Drawn) {
    // On black a pixel is its colour times its opacity (the premultiplied colour); on white the
    // background adds 255 times its transparency.
    auto* Black = static_cast<std::uint32_t*>(Bits[0]);
    const auto* White = static_cast<const std::uint32_t*>(Bits[1]);
    for (size_t i = 0; i < Pixels; ++i) {
      int Through = 0;
      for (int Shift = 0; Shift < 24; Shift += 8)
        Through += static_cast<int>((White[i] >> Shift) & 0xFF) - static_cast<int>((Black[i] >> Shift) & 0xFF);
      // Through is the summed difference over three channels: 0 for an opaque pixel gives alpha
      // 255, and 765 for a clear one gives (766)/3 = 255, so alpha 0. For example, Through 300
      // gives 255 - 100 = 155.
      const std::uint32_t Alpha = static_cast<std::uint32_t>(std::clamp(255 - (Through + 1) / 3, 0, 255));
      std::uint32_t P = Alpha << 24;
      // A channel is capped at alpha because a premultiplied value can never exceed its alpha,
      // which the blend relies on.
      for (int Shift = 0; Shift < 24; Shift += 8) P |= std::min((Black[i] >> Shift) & 0xFF, Alpha) << Shift;
      Black[i] = P;
    }
    C.Bitmap = On[0];
    // Ownership moves to the copy; nulling the slot keeps the cleanup loop from deleting it.
    On[0] = nullptr;
  }
  if (DC) DeleteDC(DC);
  for (HBITMAP B : On)
    if (B) DeleteObject(B);
  return C;
}

void TStableImageCache::Draw(HIMAGELIST List, int Index, HDC DC, int X, int Y, UINT Style) {
  // Indices the list does not hold are never cached, so an image added later gets its copy once it
  // exists.
  if (!List || Index < 0 || Index >= ImageList_GetImageCount(List)) {
    if (List) ImageList_DrawEx(List, Index, DC, X, Y, 0, 0, CLR_NONE, CLR_NONE, Style);
    return;
  }
  if (List != FList) {
    Clear();
    FList = List;
  }
  // Style fills the high 32 bits and index the low, so style 1 with index 5 keys as
  // 0x0000000100000005.
  const std::uint64_t Key = (static_cast<std::uint64_t>(Style) << 32) | static_cast<std::uint32_t>(Index);
  auto It = FCopies.find(Key);
  if (It == FCopies.end()) {
    // Each copy is a bitmap of the process's limited stock: a long session starts over now and then.
    if (FCopies.size() >= kMostCopies) {
      Clear();
      FList = List;
    }
    // A failed copy is stored too, so later paints go straight to the list without trying again.
    It = FCopies.emplace(Key, MakeCopy(List, Index, Style)).first;
  }
  const TCopy& C = It->second;
  if (!C.Bitmap) {
    ImageList_DrawEx(List, Index, DC, X, Y, 0, 0, CLR_NONE, CLR_NONE, Style);
    return;
  }
  if (!FDC) FDC = CreateCompatibleDC(nullptr);
  HGDIOBJ Old = SelectObject(FDC, C.Bitmap);
  // Source constant alpha 255 together with AC_SRC_ALPHA blends by each pixel's own alpha.
  const BLENDFUNCTION Blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  GdiAlphaBlend(DC, X, Y, C.Width, C.Height, FDC, 0, 0, C.Width, C.Height, Blend);
  SelectObject(FDC, Old);
}
