#pragma once
// The size a picture declares, read from its first bytes before any decoder sees it, and the
// bound every picture path of the program checks it against. A few hundred bytes can announce a
// picture of 32,768 x 32,768 pixels (or a PNG whose rows inflate to gigabytes); a decoder that
// trusts the header allocates the whole picture first (Wine's decoders do so as soon as they
// are created), so the size is judged here, on the header, and once more on what the decoder
// reports. Portable (no <windows.h>): the header reader is fuzzed natively.
#include <cstddef>
#include <cstdint>
#include <string>

// At most this many pixels are decoded for one picture: 33.5 million, an 8K screen's worth
// (7,680 x 4,320 is 33.2 million), which is 128 MB at four bytes a pixel.
inline constexpr std::uint64_t MaxDecodedPicturePixels = std::uint64_t(1) << 25;
// No side may exceed this (a 1 x 33,000,000 strip is no picture either).
inline constexpr std::uint32_t MaxDecodedPictureSide = 32767;

// The width and height that Data (the first bytes of a file: 64 KiB are plenty) declares, for
// PNG, GIF, BMP, JPEG and QOI. False when the bytes are none of these or the header is cut
// (the decoder then has the last word, checked through PictureSizeRefusal on what it reports).
bool ReadDeclaredPictureSize(const std::uint8_t* Data, std::size_t Size, std::uint32_t& Width, std::uint32_t& Height);

// Empty when a picture of Width x Height may be decoded at 1/Reduction of its size (the JPEG
// library decodes straight to 1/2, 1/4 or 1/8); else the reason, as the user is shown it.
std::wstring PictureSizeRefusal(std::uint64_t Width, std::uint64_t Height, unsigned Reduction = 1);
// The same for picture bytes: their declared size when they declare one.
std::wstring PictureBytesRefusal(const std::uint8_t* Data, std::size_t Size, unsigned Reduction = 1);
