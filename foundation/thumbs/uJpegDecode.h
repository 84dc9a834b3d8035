#pragma once
// JPEG thumbnails at reduced size. A photo of 12 million pixels needs only a 256-pixel
// thumbnail, and the JPEG library can decode straight to 1/2, 1/4 or 1/8 of the size (it skips
// most of the inverse DCT), which is several times faster than decoding it whole and scaling
// down. The library is the run tree's "libjpeg-62.dll", loaded at run time; without it (or for a
// file it does not read) the caller falls back to WIC.
#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes Data at the smallest of 1/1, 1/2, 1/4 and 1/8 of its size that still covers
// MinWidth x MinHeight; a picture whose output would be above PictureSize's bound is refused. FullWidth/FullHeight: the
// picture's own size; Width/Height and Pixels (B, G, R, A = 255, top-down): what was decoded. Damaged (when given): the
// data broke off or was corrupt, and the missing part is grey.
bool DecodeJpegScaled(const std::uint8_t* Data, std::size_t Size, int MinWidth, int MinHeight, int& FullWidth,
                      int& FullHeight, int& Width, int& Height, std::vector<std::uint8_t>& Pixels,
                      bool* Damaged = nullptr);
// Only the picture's size (the header is read).
bool ReadJpegSize(const std::uint8_t* Data, std::size_t Size, int& FullWidth, int& FullHeight);
// True when the library could be loaded.
bool JpegLibraryAvailable();
// The memory the library may take for one picture. A progressive picture keeps every coefficient
// at full size whatever the output scale: 157 bytes can announce 32,768 x 32,768 and ask for
// gigabytes. Above the limit the decode fails (JpegLastDecodeOverMemory then says so).
inline constexpr long JpegMemoryLimit = 192l << 20;
// True when this thread's last decode failed on JpegMemoryLimit.
bool JpegLastDecodeOverMemory();
