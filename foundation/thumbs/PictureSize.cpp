/*
 * Reads the width and height that a PNG, GIF, QOI, JPEG or BMP header declares, and turns a size
 * into a refusal text when even the reduced picture would pass the decoding bounds. ReadDeclared
 * picks the format by its leading signature and reads fixed offsets, except for JPEG, whose frame
 * header JpegFrameSize has to find by walking marker segments. An empty refusal means the picture
 * may be decoded. When no size is read, PictureBytesRefusal also answers empty and leaves the
 * judgement to the decoder.
 */
#include "foundation/thumbs/PictureSize.h"

// Named: the thumbnail sources are compiled together, and others have readers of these names.
namespace picture_header {

// Big-endian reads widen each byte before shifting. The bytes 00 00 01 00 give 256 through BE32.
std::uint32_t BE16(const std::uint8_t* P) { return std::uint32_t(P[0]) << 8 | P[1]; }
std::uint32_t BE32(const std::uint8_t* P) { return BE16(P) << 16 | BE16(P + 2); }
std::uint32_t LE16(const std::uint8_t* P) { return std::uint32_t(P[1]) << 8 | P[0]; }
std::uint32_t LE32(const std::uint8_t* P) { return LE16(P + 2) << 16 | LE16(P); }

// False when fewer than N bytes are left, so a signature test never reads past Size.
bool Starts(const std::uint8_t* Data, std::size_t Size, const char* Sig, std::size_t N) {
  if (Size < N) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (Data[i] != static_cast<std::uint8_t>(Sig[i])) return false;
  return true;
}

// The first start-of-frame marker of a JPEG stream (any of the coding processes: all of them
// declare the frame's size the same way).
bool JpegFrameSize(const std::uint8_t* Data, std::size_t Size, std::uint32_t& W, std::uint32_t& H) {
  // Starts after the two signature bytes that ReadDeclared already matched.
  std::size_t At = 2;
  // Four bytes are needed here: the marker and the two length bytes that are read below.
  while (At + 4 <= Size) {
    if (Data[At] != 0xFF) return false;
    const std::uint8_t M = Data[At + 1];
    if (M == 0xFF) {  // fill byte
      // Moves one byte only, so the next 0xFF is tested again as the marker's lead byte.
      ++At;
      continue;
    }
    if (M == 0xD8 || M == 0x01 || (M >= 0xD0 && M <= 0xD7)) {  // markers without a length
      At += 2;
      continue;
    }
    if (M == 0xD9 || M == 0xDA) return false;  // end of image, start of scan: no frame before
    const std::uint32_t Len = BE16(Data + At + 2);
    if (Len < 2) return false;
    // The height is read at At+5 and the width at At+7, so nine bytes from the marker must be
    // present and the segment length must be at least 7.
    if (M >= 0xC0 && M <= 0xCF && M != 0xC4 && M != 0xC8 && M != 0xCC) {
      if (At + 9 > Size || Len < 7) return false;
      H = BE16(Data + At + 5);
      W = BE16(Data + At + 7);
      return true;
    }
    // The length counts its own two bytes but not the two marker bytes, which is why the step is 2
    // + Len.
    At += 2 + Len;
  }
  return false;
}

// Width and Height are written only when true is returned.
bool ReadDeclared(const std::uint8_t* Data, std::size_t Size, std::uint32_t& Width, std::uint32_t& Height) {
  if (!Data) return false;
  if (Starts(Data, Size, "\x89PNG\r\n\x1A\n", 8)) {
    // The PNG check needs IHDR at offset 12 and its width and height at offsets 16 and 20, so at
    // least 24 bytes.
    if (Size < 24 || !Starts(Data + 12, Size - 12, "IHDR", 4)) return false;
    Width = BE32(Data + 16);
    Height = BE32(Data + 20);
    return true;
  }
  if (Starts(Data, Size, "GIF87a", 6) || Starts(Data, Size, "GIF89a", 6)) {
    if (Size < 10) return false;
    // GIF stores 16-bit little-endian sides at offsets 6 and 8.
    Width = LE16(Data + 6);
    Height = LE16(Data + 8);
    return true;
  }
  if (Starts(Data, Size, "qoif", 4)) {
    if (Size < 12) return false;
    Width = BE32(Data + 4);
    Height = BE32(Data + 8);
    return true;
  }
  if (Starts(Data, Size, "\xFF\xD8", 2)) return JpegFrameSize(Data, Size, Width, Height);
  if (Starts(Data, Size, "BM", 2)) {
    if (Size < 26) return false;
    // The size of the header that follows the 14-byte file header tells the layouts apart. Any
    // other size below 40 is refused.
    const std::uint32_t HeaderSize = LE32(Data + 14);
    if (HeaderSize == 12) {  // the OS/2 core header: 16-bit sides
      Width = LE16(Data + 18);
      Height = LE16(Data + 20);
      return true;
    }
    if (HeaderSize < 40) return false;
    const auto W = static_cast<std::int32_t>(LE32(Data + 18)), H = static_cast<std::int32_t>(LE32(Data + 22));
    // A negative height is a top-down bitmap; the magnitude is the size.
    Width = W < 0 ? 0u - static_cast<std::uint32_t>(W) : static_cast<std::uint32_t>(W);
    // Subtracting in unsigned arithmetic keeps the smallest int32 value valid, giving 2147483648.
    Height = H < 0 ? 0u - static_cast<std::uint32_t>(H) : static_cast<std::uint32_t>(H);
    return true;
  }
  return false;
}

}  // namespace picture_header

bool ReadDeclaredPictureSize(const std::uint8_t* Data, std::size_t Size, std::uint32_t& Width, std::uint32_t& Height) {
  return picture_header::ReadDeclared(Data, Size, Width, Height);
}

// Sides are rounded up per reduction step. For 40000 x 30000 at Reduction 8 this gives 5000 x
// 3750, or 18.75 million pixels, which passes. At Reduction 1, 40000 is over the 32767 side limit,
// so the call refuses.
std::wstring PictureSizeRefusal(std::uint64_t Width, std::uint64_t Height, unsigned Reduction) {
  if (Reduction == 0) Reduction = 1;
  const std::uint64_t W = (Width + Reduction - 1) / Reduction, H = (Height + Reduction - 1) / Reduction;
  if (W <= MaxDecodedPictureSide && H <= MaxDecodedPictureSide && W * H <= MaxDecodedPicturePixels) return {};
  // The million count uses integer division, so 33,554,432 reads as 33 million.
  return L"The picture is too large to be shown: it declares " + std::to_wstring(Width) + L" x " +
         std::to_wstring(Height) + L" pixels, more than the " + std::to_wstring(MaxDecodedPicturePixels / 1000000) +
         L" million pixels (and " + std::to_wstring(MaxDecodedPictureSide) +
         L" a side) that are decoded at most, so that one file cannot take the memory of the program.";
}

std::wstring PictureBytesRefusal(const std::uint8_t* Data, std::size_t Size, unsigned Reduction) {
  std::uint32_t W = 0, H = 0;
  if (!ReadDeclaredPictureSize(Data, Size, W, H)) return {};
  return PictureSizeRefusal(W, H, Reduction);
}
