// Drawing-file previews, QOI pictures and the sizes that picture headers declare, from untrusted
// bytes: every entry the parser accepts lies inside the file, every bitmap file it builds is
// exactly its entry plus the 14-byte header, a declared size the bound accepts fits it, and
// nothing reads outside the input (the sanitizers watch the rest).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/thumbs/DWGView.h"
#include "foundation/thumbs/PictureSize.h"
#include "foundation/thumbs/QOIImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TDWGReader read = [&](std::int64_t Offset, void* Buffer, std::size_t Count) {
    if (Offset < 0 || static_cast<std::uint64_t>(Offset) > size || Count > size - static_cast<std::size_t>(Offset))
      return false;
    std::memcpy(Buffer, data + Offset, Count);
    return true;
  };
  std::string version;
  std::vector<TDWGPreviewEntry> entries;
  ParseDWGPreviews(read, static_cast<std::int64_t>(size), version, entries);
  for (const auto& e : entries) {
    if (e.Start < 1 || e.Size <= 200 || e.Start + e.Size > static_cast<std::int64_t>(size)) std::abort();
    std::vector<std::uint8_t> bmp;
    if (e.Code == 2 && BuildDWGBitmapFile(read, e, bmp) && bmp.size() != static_cast<std::size_t>(e.Size) + 14)
      std::abort();
  }
  DWGVersionLabel(version);
  int w = 0, h = 0;
  std::vector<std::uint8_t> px;
  if (DecodeQOI(data, size, w, h, px) && px.size() != static_cast<std::size_t>(w) * h * 4) std::abort();
  // The declared size of any picture header: a size the bound accepts is one that fits it.
  std::uint32_t dw = 0, dh = 0;
  if (ReadDeclaredPictureSize(data, size, dw, dh) && PictureSizeRefusal(dw, dh).empty() &&
      (dw > MaxDecodedPictureSide || dh > MaxDecodedPictureSide || std::uint64_t(dw) * dh > MaxDecodedPicturePixels))
    std::abort();
  return 0;
}
