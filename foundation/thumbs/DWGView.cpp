/*
 * Reads a drawing file's header and image data section through a caller-supplied reader, and turns
 * a bitmap entry into a complete in-memory ".bmp" file. ParseDWGPreviews takes the six-byte
 * version at offset 0 and a 32-bit little-endian section offset at byte 13, then walks the 9-byte
 * entries (code, start, size) that follow the section's count byte. It keeps only the entries that
 * pass its checks. BuildDWGBitmapFile checks a code 2 entry's 40-byte header against the entry's
 * size before putting a 14-byte file header in front of it. DWGVersionLabel turns the version
 * string into a display name.
 */
#include "foundation/thumbs/DWGView.h"

#include <cstring>

namespace {

// Assembled byte by byte, so the result does not depend on host byte order or alignment; values of
// 0x80000000 and above come back negative.
std::int32_t LE32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                   (std::uint32_t(p[3]) << 24));
}
std::uint16_t LE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Little-endian store, the inverse of LE32.
void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

}  // namespace

bool ParseDWGPreviews(const TDWGReader& Read, std::int64_t FileSize, std::string& Version,
                      std::vector<TDWGPreviewEntry>& Entries) {
  Version.clear();
  Entries.clear();
  char version[6];
  // 17 bytes is the least length that holds both the version (bytes 0 to 5) and the section offset
  // (bytes 13 to 16).
  if (FileSize < 17 || !Read(0, version, 6)) return false;
  Version.assign(version, 6);
  std::uint8_t offsetBytes[4];
  if (!Read(13, offsetBytes, 4)) return false;
  // An offset with its high bit set is negative here and fails the next check, which gives no
  // entries.
  std::int64_t section = LE32(offsetBytes);
  // The section: a 16-byte sentinel, the 4-byte overall size, the entry count.
  if (section < 0 || section + 21 > FileSize) return true;
  std::uint8_t countByte;
  // Once the version and offset are read, later failures still return true with no entries: the
  // file has a version but no usable preview.
  if (!Read(section + 20, &countByte, 1)) return true;
  // The count byte is read as signed, so 128 to 255 become negative and the loop below does not
  // run.
  int count = static_cast<std::int8_t>(countByte);
  std::int64_t at = section + 21;
  // Entries are 9 bytes apart: with the section at 1000 the first is at 1021 and the second at
  // 1030. A read past the end stops the walk, while a rejected entry is only skipped and the
  // position still advances.
  for (int i = 0; i < count; ++i, at += 9) {
    std::uint8_t e[9];
    if (at + 9 > FileSize || !Read(at, e, 9)) break;
    TDWGPreviewEntry entry;
    entry.Code = e[0];
    entry.Start = LE32(e + 1);
    entry.Size = LE32(e + 5);
    // Start and Size are signed, so a value of 2^31 or above shows as negative and is refused
    // here.
    if (entry.Start < 1 || entry.Size <= 200) continue;
    if (entry.Code != 2 && entry.Code != 3 && entry.Code != 6) continue;
    // Both values are below 2^31 by now, so the 64-bit sum cannot overflow.
    if (entry.Start + entry.Size > FileSize) continue;
    Entries.push_back(entry);
  }
  return true;
}

// The entry must hold the 40-byte header, the colour table and the pixels; each part is checked
// against Entry.Size before the output is allocated.
bool BuildDWGBitmapFile(const TDWGReader& Read, const TDWGPreviewEntry& Entry, std::vector<std::uint8_t>& BitmapFile) {
  BitmapFile.clear();
  if (Entry.Size < 40) return false;
  std::uint8_t header[40];
  if (!Read(Entry.Start, header, 40)) return false;
  std::uint32_t biSize = static_cast<std::uint32_t>(LE32(header));
  std::int32_t width = LE32(header + 4), height = LE32(header + 8);
  std::uint16_t planes = LE16(header + 12), bitCount = LE16(header + 14);
  std::uint32_t compression = static_cast<std::uint32_t>(LE32(header + 16));
  std::uint32_t clrUsed = static_cast<std::uint32_t>(LE32(header + 32));
  // A negative height marks rows stored top-down, so only zero is refused; either sign is capped
  // at 32768.
  if (biSize != 40 || planes != 1 || width <= 0 || width > 32768 || height == 0 || height < -32768 || height > 32768)
    return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return false;
  std::int64_t table = clrUsed;
  // A clrUsed of 0 means the full palette for 8 bits or fewer (2 entries at 1 bit, 256 at 8 bits)
  // and no table for deeper pictures.
  if (clrUsed == 0) table = bitCount <= 8 ? (std::int64_t(1) << bitCount) : 0;
  // A palette larger than the pixel depth can address is not a picture; nor is one that does
  // not fit in the entry.
  if (bitCount <= 8 && table > (std::int64_t(1) << bitCount)) return false;
  // The cap of 256 also bounds a clrUsed given for 16, 24 or 32-bit pictures. For example, an
  // 8-bit picture with 256 entries needs at least 40 + 1024 bytes.
  if (table > 256 || 40 + 4 * table > Entry.Size) return false;
  std::int64_t pixels = Entry.Size - 40 - 4 * table;
  if (compression == 0 /* BI_RGB */) {
    // Rows are padded to 4 bytes: width 100 at 24 bits gives (2400 + 31) / 32 = 75 words, so 300
    // bytes per row.
    std::int64_t stride = ((std::int64_t(width) * bitCount + 31) / 32) * 4;
    std::int64_t rows = height < 0 ? -std::int64_t(height) : height;
    // Only uncompressed pixels are checked against the room left, because compressed data has no
    // fixed length.
    if (stride * rows > pixels) return false;
  } else if (compression != 1 && compression != 2 && compression != 3) {  // RLE8, RLE4, bit fields
    return false;
  }
  // The entry already holds the info header, the table and the pixels, so only the 14-byte file
  // header is added.
  std::int64_t total = 14 + Entry.Size;
  BitmapFile.resize(static_cast<std::size_t>(total));
  std::uint8_t* b = BitmapFile.data();
  b[0] = 'B';
  b[1] = 'M';
  Put32(b + 2, static_cast<std::uint32_t>(Entry.Size + 14));
  Put32(b + 6, 0);
  // The pixel offset is 14 + 40 plus 4 bytes per table entry; 256 entries give 1078.
  Put32(b + 10, static_cast<std::uint32_t>(54 + 4 * table));
  std::memcpy(b + 14, header, 40);
  // The header has already been copied from the first read; the rest of the entry goes directly
  // after it at offset 54.
  if (!Read(Entry.Start + 40, b + 54, static_cast<std::size_t>(Entry.Size - 40))) {
    // Cleared so that a failed call never leaves a partial file behind.
    BitmapFile.clear();
    return false;
  }
  return true;
}

// The whole string must match exactly; anything else, including an empty version, gives the
// generic label.
std::wstring DWGVersionLabel(const std::string& Version) {
  static const struct {
    const char* Version;
    const wchar_t* Label;
  } table[] = {
      {"AC1009", L"AutoCAD R12"},   {"AC1012", L"AutoCAD R13 - > R2000"}, {"AC1014", L"AutoCAD R14 - > R2000"},
      {"AC1015", L"AutoCAD R2000"}, {"AC1018", L"AutoCAD R2004"},         {"AC1021", L"AutoCAD R2007"},
      {"AC1024", L"AutoCAD R2010"}, {"AC1027", L"AutoCAD R2013"},         {"AC1032", L"AutoCAD R2018"},
  };
  for (const auto& t : table)
    if (Version == t.Version) return t.Label;
  return L"AutoCAD";
}
