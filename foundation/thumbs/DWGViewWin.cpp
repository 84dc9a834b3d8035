// Decoding of the drawing previews into a bitmap (the parser is in DWGView.cpp).
#include <windows.h>

#include "foundation/thumbs/DWGView.h"
#include "foundation/thumbs/ImageExtract.h"
#include "platform/rtl/Classes.h"

namespace {

// A metafile entry drawn on white at the size of its own bounds.
HBITMAP DecodeMetafile(const std::vector<std::uint8_t>& Data, int& W, int& H) {
  // The entry's bytes are converted from an old-style metafile into an enhanced one; bytes that
  // are not accepted give null and so no bitmap.
  HENHMETAFILE emf = SetWinMetaFileBits(static_cast<UINT>(Data.size()), Data.data(), nullptr, nullptr);
  if (!emf) return nullptr;
  ENHMETAHEADER eh{};
  HBITMAP result = nullptr;
  if (GetEnhMetaFileHeader(emf, sizeof(eh), &eh)) {
    // The bounds are inclusive, hence the + 1; a size outside 1 to 4096 gives no bitmap, and the
    // metafile is still deleted.
    W = eh.rclBounds.right - eh.rclBounds.left + 1;
    H = eh.rclBounds.bottom - eh.rclBounds.top + 1;
    if (W > 0 && H > 0 && W <= 4096 && H <= 4096) {
      void* bits = nullptr;
      result = CreateDIB32(W, H, &bits);
      if (result) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, result);
        RECT r{0, 0, W, H};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        PlayEnhMetaFile(dc, emf, &r);
        GdiFlush();
        SelectObject(dc, old);
        DeleteDC(dc);
        auto* p = static_cast<std::uint8_t*>(bits);
        // GDI drawing does not set the alpha byte of a 32-bit DIB, so after the flush every pixel
        // is made opaque.
        for (long i = 0; i < long(W) * H; ++i) p[i * 4 + 3] = 255;
      }
    }
  }
  DeleteEnhMetaFile(emf);
  return result;
}

}  // namespace

TDWGView::~TDWGView() { ClearPicture(); }

// Resets the size, the code and the flag together with the handle, so a new file starts out with
// no preview.
void TDWGView::ClearPicture() {
  if (FPicture) DeleteObject(static_cast<HBITMAP>(FPicture));
  FPicture = nullptr;
  FWidth = FHeight = FPictureCode = 0;
  FHasPreview = false;
}

void TDWGView::SetDWGFile(const std::wstring& Path) {
  FDWGFile = Path;
  FDWGVersion.clear();
  ClearPicture();
  TFileStream file(Path, fmOpenRead | fmShareDenyNone);
  std::int64_t size = file.GetSize();
  TDWGReader read = [&](std::int64_t Offset, void* Buffer, std::size_t Count) {
    // Keeps every read inside the file; comparing Count with size - Offset avoids overflowing
    // Offset + Count.
    if (Offset < 0 || Offset > size || std::int64_t(Count) > size - Offset) return false;
    file.Seek(Offset, soBeginning);
    return file.Read(Buffer, static_cast<std::int32_t>(Count)) == static_cast<std::int32_t>(Count);
  };
  std::vector<TDWGPreviewEntry> entries;
  // The result is not checked: a file that is too short just leaves entries empty and the version
  // as far as it was read.
  ParseDWGPreviews(read, size, FDWGVersion, entries);
  // Entries are tried in file order, and the first one that decodes ends the loop.
  for (const auto& e : entries) {
    HBITMAP bmp = nullptr;
    int w = 0, h = 0;
    if (e.Code == 2) {
      std::vector<std::uint8_t> bmpFile;
      if (BuildDWGBitmapFile(read, e, bmpFile)) bmp = DecodeImageBytes(bmpFile.data(), bmpFile.size(), w, h);
    } else {
      // The parser has already checked Size against the file length, so this allocation is never
      // larger than the file.
      std::vector<std::uint8_t> data(static_cast<std::size_t>(e.Size));
      if (!read(e.Start, data.data(), data.size())) continue;
      if (e.Code == 3) {
        bmp = DecodeMetafile(data, w, h);
      } else {
        bmp = DecodeImageBytes(data.data(), data.size(), w, h);
        if (!bmp) break;  // a PNG that does not load ends the search
      }
    }
    if (bmp) {
      FPicture = bmp;
      FWidth = w;
      FHeight = h;
      FPictureCode = e.Code;
      FHasPreview = true;
      break;
    }
  }
  // The label is set even when no preview was found.
  FVersionLabel = DWGVersionLabel(FDWGVersion);
}
