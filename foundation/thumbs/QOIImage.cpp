/*
 * Decodes a complete QOI stream into top-down BGRA pixels. It checks the 14-byte header, then
 * bounds the pixel count both absolutely and by what the file's length could possibly encode, and
 * only then allocates. Each chunk updates a running pixel and a 64-entry index of recent pixels.
 * Before any chunk is read it checks that the bytes it needs lie before the last 8 bytes of the
 * file.
 */
#include "foundation/thumbs/QOIImage.h"

#include <cstring>

bool DecodeQOI(const std::uint8_t* Data, std::size_t Size, int& Width, int& Height, std::vector<std::uint8_t>& Pixels) {
  const std::size_t headerSize = 14, endSize = 8;
  if (!Data || Size < headerSize + endSize || std::memcmp(Data, "qoif", 4) != 0) return false;
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t(Data[at]) << 24) | (std::uint32_t(Data[at + 1]) << 16) | (std::uint32_t(Data[at + 2]) << 8) |
           std::uint32_t(Data[at + 3]);
  };
  std::uint32_t w = be32(4), h = be32(8);
  std::uint8_t channels = Data[12];
  if (w == 0 || h == 0 || (channels != 3 && channels != 4) || Data[13] > 1) return false;
  // Dividing instead of multiplying avoids overflow, and h is already nonzero. The product of the
  // sides stays at or below 400 million.
  if (w > 400000000u / h) return false;
  std::size_t count = std::size_t(w) * h;
  // Each chunk yields at least one pixel and runs at most 62: a file too short for the picture
  // is refused before any memory is taken.
  if (count > (Size - headerSize - endSize) * 62) return false;
  // Pixels is resized here, so on a later false return it holds partial output while Width and
  // Height stay unchanged.
  Pixels.assign(count * 4, 0);
  std::uint8_t index[64][4] = {};
  std::uint8_t px[4] = {0, 0, 0, 255};  // r, g, b, a
  // Chunks are read only below limit, so the trailing 8 bytes are never taken as pixel data.
  std::size_t p = headerSize, limit = Size - endSize;
  int run = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (run > 0) {
      --run;
    } else {
      if (p >= limit) return false;
      std::uint8_t b1 = Data[p++];
      // The two full-tag bytes 0xFE and 0xFF are tested before the two-bit tags because they would
      // also match the 0xC0 pattern.
      if (b1 == 0xFE) {
        if (p + 3 > limit) return false;
        px[0] = Data[p];
        px[1] = Data[p + 1];
        px[2] = Data[p + 2];
        p += 3;
      } else if (b1 == 0xFF) {
        if (p + 4 > limit) return false;
        px[0] = Data[p];
        px[1] = Data[p + 1];
        px[2] = Data[p + 2];
        px[3] = Data[p + 3];
        p += 4;
      } else if ((b1 & 0xC0) == 0x00) {
        std::memcpy(px, index[b1], 4);
      } else if ((b1 & 0xC0) == 0x40) {
        // Each 2-bit difference carries a bias of 2. For example, b1 0x6A has 2 in every field, so
        // every channel changes by 0, and the 8-bit cast wraps 255 + 1 to 0.
        px[0] = std::uint8_t(px[0] + ((b1 >> 4) & 3) - 2);
        px[1] = std::uint8_t(px[1] + ((b1 >> 2) & 3) - 2);
        px[2] = std::uint8_t(px[2] + (b1 & 3) - 2);
      } else if ((b1 & 0xC0) == 0x80) {
        if (p >= limit) return false;
        std::uint8_t b2 = Data[p++];
        int vg = (b1 & 0x3F) - 32;
        // Red and blue are stored relative to the green difference, with a bias of 8.
        px[0] = std::uint8_t(px[0] + vg - 8 + ((b2 >> 4) & 0x0F));
        px[1] = std::uint8_t(px[1] + vg);
        px[2] = std::uint8_t(px[2] + vg - 8 + (b2 & 0x0F));
      } else {
        // This pixel is emitted now and then repeated run more times, so a stored 0 stands for one
        // pixel.
        run = b1 & 0x3F;
      }
      // Every pixel read from a chunk, including one taken from the index, is stored back at its
      // hash slot.
      std::memcpy(index[(px[0] * 3 + px[1] * 5 + px[2] * 7 + px[3] * 11) % 64], px, 4);
    }
    std::uint8_t* out = &Pixels[i * 4];
    out[0] = px[2];
    out[1] = px[1];
    out[2] = px[0];
    // RGB files always get alpha 255, even if an RGBA chunk set a different value.
    out[3] = channels == 4 ? px[3] : 255;
  }
  Width = int(w);
  Height = int(h);
  return true;
}
