#pragma once
// Hostile pictures made on the spot (a few hundred kilobytes each, too large to keep as fixtures
// in their decoded form): the tests of the bounds on what a picture may cost.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qztest {

// A grey PNG of W x H whose pixels are all black: a few hundred kilobytes that inflate to W * H bytes.
inline std::string ZeroGreyPng(std::uint32_t W, std::uint32_t H) {
  auto BE = [](std::string& S, std::uint32_t V) {
    for (int i = 3; i >= 0; --i) S += static_cast<char>((V >> (8 * i)) & 0xFF);
  };
  auto Chunk = [&](std::string& Out, const char* Type, const std::string& Data) {
    BE(Out, static_cast<std::uint32_t>(Data.size()));
    std::string Body = std::string(Type, 4) + Data;
    Out += Body;
    BE(Out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(Body.data()), Body.size())));
  };
  std::string Ihdr;
  BE(Ihdr, W);
  BE(Ihdr, H);
  Ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
  z_stream Z{};
  deflateInit(&Z, 9);
  std::string Row(W + 1, '\0'), Idat;
  std::vector<unsigned char> Buf(1 << 16);
  for (std::uint32_t y = 0; y < H; ++y) {
    Z.next_in = reinterpret_cast<Bytef*>(Row.data());
    Z.avail_in = static_cast<uInt>(Row.size());
    const int Flush = y + 1 == H ? Z_FINISH : Z_NO_FLUSH;
    do {
      Z.next_out = Buf.data();
      Z.avail_out = static_cast<uInt>(Buf.size());
      deflate(&Z, Flush);
      Idat.append(reinterpret_cast<char*>(Buf.data()), Buf.size() - Z.avail_out);
    } while (Z.avail_out == 0 || (Flush == Z_FINISH && Z.avail_in != 0));
  }
  deflateEnd(&Z);
  std::string Png("\x89PNG\r\n\x1a\n", 8);
  Chunk(Png, "IHDR", Ihdr);
  Chunk(Png, "IDAT", Idat);
  Chunk(Png, "IEND", "");
  return Png;
}

}  // namespace qztest
