// Format detection rules. Every rule reads through TDetectBuf, whose accessors answer zero
// outside the bytes that exist, so odd or short data can make a rule say no but never read out
// of bounds.
#include "fileops/detect/uNonWinFSDetectType.h"

#include <algorithm>
#include <array>
#include <cstring>

// Copies min(n, FSize - pos) bytes and returns that count. For example, with FSize 100, pos 90 and
// n 20, the 10 bytes 90..99 are copied. A negative pos, or one at or past the end, gives 0.
std::size_t TMemoryDetectSource::ReadAt(std::int64_t pos, void* buf, std::size_t n) {
  if (pos < 0 || static_cast<std::uint64_t>(pos) >= FSize) return 0;
  std::size_t avail = FSize - static_cast<std::size_t>(pos);
  std::size_t k = std::min(n, avail);
  if (k) std::memcpy(buf, FData + pos, k);
  return k;
}

// The table is indexed by the enum ordinal, so its order must follow the TArchiveType declaration
// entry for entry.
const wchar_t* ArchiveTypeName(TArchiveType t) {
  static const wchar_t* const names[ArchiveTypeCount] = {
      L"Unk",    L"zip",      L"bz2",    L"rar",  L"arj",  L"z",    L"lzh",  L"7z",   L"cab",      L"nsis", L"lzma",
      L"lzma86", L"xz",       L"ZStd",   L"vhdx", L"coff", L"ext",  L"vmdk", L"vdi",  L"qcow",     L"gpt",  L"rar5",
      L"IHex",   L"squashfs", L"cramfs", L"mslz", L"flv",  L"swf",  L"swfc", L"ntfs", L"fat",      L"mbr",  L"vhd",
      L"pe",     L"elf",      L"machO",  L"udf",  L"xar",  L"mub",  L"hfs",  L"dmg",  L"compound", L"wim",  L"iso",
      L"bkf",    L"chm",      L"split",  L"rpm",  L"deb",  L"cpio", L"tar",  L"gz"};
  // Any value at or above ArchiveTypeCount gets "?" instead of indexing past the table.
  return static_cast<int>(t) < ArchiveTypeCount ? names[t] : L"?";
}

namespace detect {

// Compares through At, so bytes at or past Cap compare as zero. A pattern ending in NUL bytes,
// such as "ustar\0", therefore also checks that byte 262 is zero. With n = 0 it always answers
// true.
bool TDetectBuf::Match(std::size_t i, const char* s, std::size_t n) const {
  for (std::size_t k = 0; k < n; ++k)
    if (At(i + k) != static_cast<std::uint8_t>(s[k])) return false;
  return true;
}

namespace {

// Built once, on first use, as a function-local static. Each entry is the byte i pushed through 8
// reflected shift steps with the 0xEDB88320 polynomial, the usual CRC-32 table.
const std::array<std::uint32_t, 256>& CrcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
      t[i] = c;
    }
    return t;
  }();
  return table;
}

// Field text of a tar header: bytes up to the first NUL of the field.
std::string FieldText(const TDetectBuf& b, std::size_t off, std::size_t len) {
  std::string s;
  for (std::size_t i = 0; i < len; ++i) {
    // At reads zero past Cap, so a field reaching past the buffer simply ends the text there.
    std::uint8_t c = b.At(off + i);
    if (c == 0) break;
    s += static_cast<char>(c);
  }
  return s;
}

// Strips bytes at or below 0x20 (space and control bytes) from both ends. " 644 " becomes "644",
// and an all-blank field becomes empty.
std::string Trimmed(const std::string& s) {
  std::size_t a = 0, e = s.size();
  while (a < e && static_cast<std::uint8_t>(s[a]) <= 0x20) ++a;
  while (e > a && static_cast<std::uint8_t>(s[e - 1]) <= 0x20) --e;
  return s.substr(a, e - a);
}

// An empty string is not octal text, so callers test for emptiness themselves where a blank field
// is allowed.
bool IsOctalText(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '7') return false;
  return true;
}

// Parses only the leading octal digits and stops at the first other character: "17x" gives 15, and
// "" gives 0.
std::uint64_t OctalValue(const std::string& s) {
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '7') break;
    if (v > (UINT64_MAX >> 3)) break;  // cannot happen within a 12-byte field
    v = v * 8 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

int HexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A hex pair is read only where both characters were read.
bool HexPair(const TDetectBuf& b, std::size_t i, std::uint8_t& v) {
  // Unlike At, which answers zero up to Cap, a pair reaching past the Count read bytes is refused.
  // With Count 10, i = 9 fails because i + 1 = 10.
  if (i + 1 >= b.Count) return false;
  int h = HexDigit(b.At(i)), l = HexDigit(b.At(i + 1));
  if (h < 0 || l < 0) return false;
  v = static_cast<std::uint8_t>(h * 16 + l);
  return true;
}

// Compares a GUID stored as little-endian 32-, 16- and 16-bit parts at off, off+4 and off+6,
// followed by 8 raw bytes at off+8.
bool MatchGuid(const TDetectBuf& b, std::size_t off, std::uint32_t d1, std::uint16_t d2, std::uint16_t d3,
               const std::uint8_t (&d4)[8]) {
  if (b.LE32(off) != d1 || b.LE16(off + 4) != d2 || b.LE16(off + 6) != d3) return false;
  for (int i = 0; i < 8; ++i)
    if (b.At(off + 8 + i) != d4[i]) return false;
  return true;
}

// True only when all n bytes arrive. A negative pos is refused before the source is asked.
bool ReadExact(TDetectSource& src, std::int64_t pos, std::uint8_t* buf, std::size_t n) {
  return pos >= 0 && src.ReadAt(pos, buf, n) == n;
}

}  // namespace

// The running value is complemented on entry and on exit, so passing an earlier result as crc
// continues that checksum; the default 0 starts a fresh one.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc) {
  const auto& t = CrcTable();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = t[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// The same CRC-32 as Crc32, but read through At, so a range past Cap hashes zeros instead of
// leaving the buffer.
static std::uint32_t CrcOfRange(const TDetectBuf& b, std::size_t off, std::size_t n) {
  const auto& t = CrcTable();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) crc = t[(crc ^ b.At(off + i)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Three kinds of answer: -1 without "MZ"; 0 when the DOS header fields or the pointer fail the
// checks; otherwise the offset p of an LE, NE, LX or PE signature.
std::int64_t GetExeHeaderOffset(const TDetectBuf& b) {
  if (b.Count < 2 || b.At(0) != 'M' || b.At(1) != 'Z') return -1;
  // Fewer than 64 bytes cannot hold the pointer at 60, so the file counts as a plain DOS
  // executable.
  if (b.Count < 64) return 0;
  // A zero word at 4, a word below 2 at 8 or a word below 28 at 24 also makes it a plain DOS
  // executable.
  if (b.LE16(4) == 0 || b.LE16(8) < 2 || b.LE16(24) < 28) return 0;
  std::uint32_t p = b.LE32(60);
  // p must leave room for the two signature bytes inside the read bytes. Count is at least 64
  // here, so Count - 2 cannot wrap.
  if (p == 0 || static_cast<std::uint64_t>(p) > b.Count - 2) return 0;
  std::uint8_t c0 = b.At(p), c1 = b.At(p + 1);
  if ((c0 == 'L' && c1 == 'E') || (c0 == 'N' && c1 == 'E') || (c0 == 'L' && c1 == 'X')) return p;
  if (c0 == 'P' && c1 == 'E') {
    // "PE" needs two zero bytes after it, and all four bytes must have been read.
    if (b.Count >= static_cast<std::uint64_t>(p) + 4 && b.At(p + 2) == 0 && b.At(p + 3) == 0) return p;
    return 0;
  }
  return 0;
}

bool IsZip(const TDetectBuf& b) {
  if (b.Count < 4) return false;
  // "PK" is sought at offsets 0 through 4, or fewer when fewer than 8 bytes were read. For
  // example, Count 6 tests offsets 0 to 2.
  std::size_t last = std::min<std::size_t>(b.Count - 4, 4);
  for (std::size_t i = 0; i <= last; ++i) {
    if (b.At(i) != 'P' || b.At(i + 1) != 'K') continue;
    std::uint8_t x = b.At(i + 2), y = b.At(i + 3);
    if ((x == 1 && y == 2) || (x == 3 && y == 4) || (x == 5 && y == 6) || (x == 7 && y == 8)) return true;
  }
  return false;
}

bool IsRar(const TDetectBuf& b) {
  if (b.Count < 31) return false;
  // Two forms are accepted: "RE~^" at 0 with "RSFX" at 28, or the 7-byte marker at 0.
  if (b.Match(0, "RE~^", 4) && b.Match(28, "RSFX", 4)) return true;
  return b.Match(0, "Rar!\x1A\x07\x00", 7);
}

bool IsRar5(const TDetectBuf& b) { return b.Count >= 8 && b.Match(0, "Rar!\x1A\x07\x01\x00", 8); }

bool Is7z(const TDetectBuf& b) {
  if (b.Count < 32 || !b.Match(0, "7z\xBC\xAF\x27\x1C", 6)) return false;
  // After the 6-byte signature, the CRC-32 of bytes 12..31 must equal the little-endian value
  // stored at 8.
  return CrcOfRange(b, 12, 20) == b.LE32(8);
}

bool IsCab(const TDetectBuf& b) {
  if (b.Count < 21 || !b.Match(0, "MSCF", 4)) return false;
  std::uint32_t size = b.LE32(8), first = b.LE32(16);
  std::uint8_t major = b.At(25);
  // Both 32-bit values at 8 and 16 must exceed 36, and the one at 16 must stay below 65535. Byte
  // 25 must be 1..15 and the word at 26 nonzero.
  return size > 36 && first > 36 && first < 65535 && major >= 1 && major <= 15 && b.LE16(26) > 0;
}

// "-lh" or "-lz" at 2, then a method digit, or the directory/stored methods "d"/"s" closed by
// "-" with a header level of at most 2.
bool IsLzh(const TDetectBuf& b) {
  if (b.Count < 21) return false;
  if (!(b.At(2) == '-' && b.At(3) == 'l' && (b.At(4) == 'h' || b.At(4) == 'z'))) return false;
  std::uint8_t m = b.At(5);
  // Any method digit accepts at once; only the "d" and "s" forms get the further checks.
  if (m >= '0' && m <= '9') return true;
  return (m == 'd' || m == 's') && b.At(6) == '-' && b.At(20) <= 2;
}

bool IsTar(const TDetectBuf& b) {
  // A header with an empty name (first byte zero) is refused.
  if (b.Count < 512 || b.At(0) == 0) return false;
  for (std::size_t i = 0; i < 100; ++i) {
    std::uint8_t c = b.At(i);
    if (c == 0) break;
    if (c < 0x20) return false;
  }
  // Bytes 100..107, up to a NUL, may hold only spaces and octal digits.
  for (std::size_t i = 100; i < 108; ++i) {
    std::uint8_t c = b.At(i);
    if (c == 0) break;
    if (c != ' ' && (c < '0' || c > '7')) return false;
  }
  // The 12-byte fields at 124 and 136 may be blank; otherwise, once trimmed, they must be pure
  // octal.
  for (std::size_t off : {std::size_t(124), std::size_t(136)}) {
    std::string t = Trimmed(FieldText(b, off, 12));
    if (!t.empty() && !IsOctalText(t)) return false;
  }
  std::string ck = Trimmed(FieldText(b, 148, 8));
  if (ck.empty()) return false;  // nothing to convert
  std::uint64_t sum = 0;
  // The sum counts all 512 header bytes, with the 8 checksum bytes taken as spaces (32 each). If
  // the other bytes sum to 5000, the field must read 5256, octal "12210".
  for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 32u : b.At(i);
  if (OctalValue(ck) != sum) return false;

  // Any of the three magic forms accepts as soon as the checksum holds.
  if ((b.Match(257, "ustar\0", 6) && b.Match(263, "00", 2)) || b.Match(257, "GNUtar\0", 7) ||
      b.Match(257, "ustar  \0", 8))
    return true;
  std::uint8_t type = b.At(156);
  // Without a magic: byte 257 is NUL or space, the type byte is NUL or '0'..'7', and the bytes at
  // 265, 297, 329 and 337 are zero.
  if ((b.At(257) == 0 || b.At(257) == ' ') && (type == 0 || (type >= '0' && type <= '7')) && b.At(265) == 0 &&
      b.At(297) == 0 && b.At(329) == 0 && b.At(337) == 0)
    return true;
  // In every remaining case the type byte must be NUL, an octal digit or an ASCII letter before
  // the stricter checks run.
  if (!(type == 0 || (type >= '0' && type <= '7') || (type >= 'A' && type <= 'Z') || (type >= 'a' && type <= 'z')))
    return false;
  // The 155 bytes from 345, up to a NUL, must hold no control bytes.
  for (std::size_t i = 345; i < 345 + 155; ++i) {
    std::uint8_t c = b.At(i);
    if (c == 0) break;
    if (c < 0x20) return false;
  }
  std::string mode = Trimmed(FieldText(b, 100, 8));
  // The mode must not exceed 4095 (07777), and the two 8-byte fields at 108 and 116 must not
  // exceed 65535.
  if (!mode.empty() && OctalValue(mode) > 4095) return false;
  for (std::size_t off : {std::size_t(108), std::size_t(116)}) {
    std::string id = Trimmed(FieldText(b, off, 8));
    if (!id.empty() && OctalValue(id) > 65535) return false;
  }
  return true;
}

namespace {

bool IsGz(const TDetectBuf& b) {
  // Beyond the two magic bytes, byte 2 must be at most 8, and byte 9 below 14 or exactly 255.
  return b.Count >= 10 && b.At(0) == 0x1F && b.At(1) == 0x8B && b.At(2) <= 8 && (b.At(9) < 14 || b.At(9) == 255);
}

bool IsZ(const TDetectBuf& b) { return b.Count >= 4 && b.At(0) == 0x1F && b.At(1) == 0x9D; }

bool IsArj(const TDetectBuf& b) {
  if (b.Count < 35 || b.At(0) != 0x60 || b.At(1) != 0xEA) return false;
  // h is the header length read at 2. The CRC-32 of the h bytes from 4 must equal the value stored
  // right after them. With h = 40, bytes 4..43 are hashed and compared with LE32(44).
  std::size_t h = b.LE16(2);
  if (h > 2600 || b.Count < h + 4) return false;
  // Byte 7 must be below 16 and byte 10 must equal 2.
  if (b.At(7) >= 16 || b.At(10) != 2) return false;
  return CrcOfRange(b, 4, h) == b.LE32(4 + h);
}

bool IsBz2(const TDetectBuf& b) {
  // "BZh", a level digit '1'..'9', then the fixed 6-byte marker at 4.
  return b.Count >= 14 && b.Match(0, "BZh", 3) && b.At(3) >= '1' && b.At(3) <= '9' &&
         b.Match(4, "\x31\x41\x59\x26\x53\x59", 6);
}

// The descriptor at 32769 lies inside the start buffer, which holds 131073 bytes.
bool IsIso(const TDetectBuf& b) { return b.Count >= 32775 && b.Match(32769, "CD001\x01", 6); }
bool IsVhdx(const TDetectBuf& b) { return b.Count >= 8 && b.Match(0, "vhdxfile", 8); }
bool IsVmdk(const TDetectBuf& b) { return b.Count >= 4 && b.Match(0, "KDMV", 4); }
bool IsVdi(const TDetectBuf& b) { return b.Count >= 68 && b.Match(64, "\x7F\x10\xDA\xBE", 4); }

bool IsExt(const TDetectBuf& b) {
  // The word at 1080 must match first. Then the 32-bit value at 1048 must be at most 6 and the
  // word at 1112 at least 128.
  if (b.Count < 1082 || b.LE16(1080) != 0xEF53) return false;
  if (b.Count < 1124) return false;
  return b.LE32(1048) <= 6 && b.LE16(1112) >= 128;
}

bool SectorSizeOk(std::uint16_t s) { return s == 512 || s == 1024 || s == 2048 || s == 4096; }

bool IsNtfs(const TDetectBuf& b) {
  // Needs 0x55 0xAA at 510, the text at 3, a listed sector size at 11, a nonzero byte 13 and a
  // nonzero 64-bit value at 48.
  return b.Count >= 512 && b.At(510) == 0x55 && b.At(511) == 0xAA && b.Match(3, "NTFS    ", 8) &&
         SectorSizeOk(b.LE16(11)) && b.At(13) != 0 && b.LE64(48) != 0;
}

bool IsFat(const TDetectBuf& b) {
  if (b.Count < 512 || b.At(510) != 0x55 || b.At(511) != 0xAA) return false;
  if (!SectorSizeOk(b.LE16(11))) return false;
  std::uint8_t spc = b.At(13);
  // spc & (spc - 1) is zero only for powers of two: 8 & 7 = 0 passes, while 6 & 5 = 4 fails.
  if (spc == 0 || (spc & (spc - 1)) != 0) return false;
  if (b.LE16(14) == 0) return false;
  if (b.At(16) < 1 || b.At(16) > 4) return false;
  // The type text sits at 54 for FAT12 or FAT16 and at 82 for FAT32.
  return b.Match(54, "FAT12   ", 8) || b.Match(54, "FAT16   ", 8) || b.Match(82, "FAT32   ", 8);
}

bool IsQcow(const TDetectBuf& b) { return b.Count >= 4 && b.Match(0, "QFI\xFB", 4); }
bool IsGpt(const TDetectBuf& b) { return b.Count >= 520 && b.Match(512, "EFI PART", 8); }

bool IsChm(const TDetectBuf& b, TDetectSource& src) {
  static const std::uint8_t itsfTail[8] = {0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
  if (b.Count >= 80 && b.Match(0, "ITSF", 4) && b.LE32(12) < 2 &&
      MatchGuid(b, 24, 0x7C01FD10, 0x7BAA, 0x11D0, itsfTail) && MatchGuid(b, 40, 0x7C01FD11, 0x7BAA, 0x11D0, itsfTail))
    return true;
  // A help file inside an executable: an ".its" section holding an ITOLITLS header.
  std::int64_t p = GetExeHeaderOffset(b);
  // p <= 0 excludes both a file without "MZ" and a plain DOS executable. The 24 bytes from p must
  // have been read.
  if (p <= 0 || b.Count < static_cast<std::uint64_t>(p) + 24) return false;
  std::size_t pp = static_cast<std::size_t>(p);
  // n is the word at p + 6. It counts the 40-byte section headers, and only 1..96 are accepted.
  unsigned n = b.LE16(pp + 6);
  if (n < 1 || n > 96) return false;
  std::vector<std::uint8_t> sect(static_cast<std::size_t>(n) * 40);
  // The section table starts at p + 24 plus the word at p + 20. It is read from the source,
  // because it may lie past the start buffer.
  if (!ReadExact(src, p + 24 + b.LE16(pp + 20), sect.data(), sect.size())) return false;
  static const std::uint8_t itolTail[8] = {0x87, 0x89, 0x00, 0x00, 0xF8, 0x10, 0x57, 0x54};
  for (unsigned i = 0; i < n; ++i) {
    const std::uint8_t* h = sect.data() + i * 40;
    if (std::memcmp(h, ".its", 4) != 0) continue;
    std::uint8_t data[40] = {};
    // Bytes 20..23 of the section header give, little-endian, the file offset whose first 40 bytes
    // are checked for the ITOLITLS header.
    std::uint32_t raw = h[20] | (h[21] << 8) | (h[22] << 16) | (static_cast<std::uint32_t>(h[23]) << 24);
    // A failed read skips only this section; the next ".its" section is still tried.
    if (!ReadExact(src, raw, data, sizeof data)) continue;
    TDetectBuf d{data, sizeof data, sizeof data};
    if (d.Match(0, "ITOLITLS", 8) && d.LE32(8) == 1 && MatchGuid(d, 24, 0x0A9007C1, 0x4076, 0x11D3, itolTail))
      return true;
  }
  return false;
}

// The archive magic, then "`\n" at 66, which closes the first member header (8 + 58 bytes).
bool IsDeb(const TDetectBuf& b) { return b.Count >= 68 && b.Match(0, "!<arch>\n", 8) && b.Match(66, "`\n", 2); }

bool IsRpm(const TDetectBuf& b) {
  // After the 4-byte magic: byte 7 below 2, byte 9 in 1..7, and byte 77 in 1..8.
  return b.Count >= 96 && b.Match(0, "\xED\xAB\xEE\xDB", 4) && b.At(7) < 2 && b.At(9) >= 1 && b.At(9) <= 7 &&
         b.At(77) >= 1 && b.At(77) <= 8;
}

// The trailer entry "TRAILER!!!" must be the last data of the file. Writers pad the archive
// with zeros to their block size (512 bytes by default, 5,120 with -B), so the trailer is
// searched for behind the zero padding of up to one large block, not only in the last 64 bytes.
constexpr std::size_t CpioTailSize = 8192;

bool IsCpio(const TDetectBuf& b, TDetectSource& src) {
  // The binary form is accepted in either byte order; the character form is "07070" followed by
  // '1', '2' or '7'.
  bool oldForm = b.Count >= 22 && ((b.At(0) == 0x71 && b.At(1) == 0xC7) || (b.At(0) == 0xC7 && b.At(1) == 0x71));
  bool charForm = b.Count >= 110 && b.Match(0, "07070", 5) && (b.At(5) == '1' || b.At(5) == '2' || b.At(5) == '7');
  if (!oldForm && !charForm) return false;
  std::int64_t size = src.GetSize();
  if (size < 64) return false;
  // Reads the last min(size, 8192) bytes of the file.
  std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(size, CpioTailSize));
  std::vector<std::uint8_t> tail(n);
  if (!ReadExact(src, size - static_cast<std::int64_t>(n), tail.data(), n)) return false;
  std::size_t last = n;
  while (last > 0 && tail[last - 1] == 0) --last;
  // A tail that is all zeros is refused.
  if (last == 0) return false;
  std::size_t pos = last - 1;  // tail offset of the last non-zero byte
  // "TRAILER!!!" must end at the last non-zero byte. For example, a tail ending in "TRAILER!!!"
  // plus 500 zeros leaves pos on the final '!', and the comparison starts 9 bytes earlier. pos < 9
  // would start it before the tail.
  if (pos < 9) return false;
  return std::memcmp(tail.data() + pos - 9, "TRAILER!!!", 10) == 0;
}

bool IsWim(const TDetectBuf& b) { return b.Match(0, "MSWIM\0\0\0", 8); }

bool IsComp(const TDetectBuf& b) {
  return b.Count >= 512 && b.Match(0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) && b.LE16(28) == 0xFFFE &&
         b.LE16(30) == 9 && b.LE16(34) == 0 && b.LE32(36) == 0 && b.LE32(40) == 0 && b.LE32(52) == 0;
}

// Accepts 0xFFFFFFFF, or 2^(i+1) or 3·2^i for i = 1..30, which is 4, 6, 8, 12, ... up to 3·2^30.
// So 0x800000 (2^23) and 0x300000 (3·2^20) pass, while 5000 fails.
bool LzmaDictOk(std::uint32_t d) {
  if (d == 0xFFFFFFFFu) return true;
  for (int i = 1; i <= 30; ++i) {
    std::uint64_t a = std::uint64_t(1) << (i + 1), c = std::uint64_t(3) << i;
    if (d == a || d == c) return true;
  }
  return false;
}

// The header at k has a first byte below 225 and an accepted dictionary value at k+1. When k is
// not 0, byte 0 must also be 0 or 1.
bool LzmaHeader(const TDetectBuf& b, std::size_t k) {
  if (b.At(k) >= 225) return false;
  if (!LzmaDictOk(b.LE32(k + 1))) return false;
  return k == 0 || b.At(0) <= 1;
}

// A plain header at 0 counts only when no header also fits at 1, which is the lzma86 layout.
bool IsLzma(const TDetectBuf& b) { return !LzmaHeader(b, 1) && LzmaHeader(b, 0) && b.At(13) == 0; }
bool IsLzma86(const TDetectBuf& b) { return LzmaHeader(b, 1) && b.At(14) == 0; }

bool IsMachO(const TDetectBuf& b) {
  return b.Match(0, "\xFE\xED\xFA\xCE", 4) || b.Match(0, "\xFE\xED\xFA\xCF", 4) || b.Match(0, "\xCE\xFA\xED\xFE", 4) ||
         b.Match(0, "\xCF\xFA\xED\xFE", 4);
}

bool IsUdf(const TDetectBuf& b) {
  return b.Count >= 34821 && b.Match(32768, "\0BEA01", 6) && b.Match(34816, "\0NSR0", 5) &&
         b.Match(36864, "\0TEA01", 6);
}

bool IsXar(const TDetectBuf& b) { return b.Count >= 28 && b.Match(0, "xar!\x00\x1C\x00\x01", 8); }
// Bit 3 of byte 4 must be clear.
bool IsZStd(const TDetectBuf& b) { return b.Count >= 6 && b.Match(0, "\x28\xB5\x2F\xFD", 4) && (b.At(4) & 8) == 0; }

bool IsMub(const TDetectBuf& b) {
  if (b.Count < 8 || !b.Match(0, "\xCA\xFE\xBA\xBE", 4)) return false;
  std::uint32_t n = b.BE32(4);
  // The big-endian count at 4 must be below 10, and 20 bytes per entry after the first 8 must have
  // been read: n = 2 needs Count >= 48.
  return n < 10 && b.Count >= 8 + 20 * static_cast<std::size_t>(n);
}

bool IsHfs(const TDetectBuf& b) {
  if (b.Count < 1536) return false;
  // All of the first 1024 bytes must be zero before the signature at 1024 is checked.
  for (std::size_t i = 0; i < 1024; ++i)
    if (b.At(i) != 0) return false;
  return b.At(1024) == 'H' && (b.At(1025) == '+' || b.At(1025) == 'X') && (b.At(1027) == 4 || b.At(1027) == 5);
}

bool IsDmg(const TDetectBuf& b, TDetectSource& src) {
  if (b.Count < 480) return false;
  std::int64_t size = src.GetSize();
  if (size < 480) return false;
  std::uint8_t tail[480];
  std::int64_t t = size - 480;
  // The last 480 bytes of the file are read from the source, not from the start buffer.
  if (!ReadExact(src, t, tail, sizeof tail)) return false;
  TDetectBuf d{tail, sizeof tail, sizeof tail};
  std::uint64_t A = d.BE64(0), B = d.BE64(184), C = d.BE64(192);
  // The big-endian values at 0 and 184 must be equal. The value at 192 must be nonzero and below
  // 0x7FFFC000, and the range B..B+C must end at or before t, where the tail starts.
  return A == B && C > 0 && C < 0x7FFFC000u && B < static_cast<std::uint64_t>(t) &&
         B + C <= static_cast<std::uint64_t>(t);
}

// A tape container: the first zip, executable or cabinet signature after its header decides.
TArchiveType TapeContainer(const TDetectBuf& b) {
  if (b.Count < 16 || !b.Match(0, "TAPE", 4)) return atUnk;
  // The scan starts at max(word at 8, 16) and ends after 4 MiB or at Count. At each offset, zip is
  // tested before "MZ" and "MSCF".
  std::size_t s = std::max<std::size_t>(b.LE16(8), 16);
  std::size_t end = std::min<std::size_t>(s + 4194304, b.Count);
  for (std::size_t i = s; i < end; ++i) {
    if (b.Match(i, "PK\x03\x04", 4)) return atZip;
    if (b.Match(i, "MZ", 2)) return atCoff;
    if (b.Match(i, "MSCF", 4)) return atCab;
  }
  return atUnk;
}

bool IsXz(const TDetectBuf& b, TDetectSource& src) {
  if (b.Count < 8 || !b.Match(0, "\xFD\x37\x7A\x58\x5A\x00", 6)) return false;
  std::int64_t size = src.GetSize();
  std::uint8_t yz[2];
  // size >= 2 keeps size - 2 from going negative; the file's last two bytes must read "YZ".
  return size >= 2 && ReadExact(src, size - 2, yz, 2) && yz[0] == 'Y' && yz[1] == 'Z';
}

bool IsMslz(const TDetectBuf& b) { return b.Count >= 9 && b.Match(0, "SZDD\x88\xF0\x27\x33\x41", 9); }
bool IsSquashFs(const TDetectBuf& b) {
  return b.Count >= 4 && (b.Match(0, "hsqs", 4) || b.Match(0, "sqsh", 4) || b.Match(0, "qshs", 4));
}
bool IsCramFs(const TDetectBuf& b) {
  return b.Count >= 32 && b.Match(16, "Compressed ROMFS", 16) &&
         (b.Match(0, "\x28\xCD\x3D\x45", 4) || b.Match(0, "\x45\x3D\xCD\x28", 4));
}
bool IsSwf(const TDetectBuf& b) { return b.Count >= 16 && b.Match(0, "FWS", 3); }
bool IsSwfc(const TDetectBuf& b) { return b.Count >= 16 && b.Match(0, "CWS", 3); }
bool IsFlv(const TDetectBuf& b) {
  // Byte 4 may have only bits 0 and 2 set (mask 0xFA). The big-endian value at 5 must be 9 and the
  // value at 9 zero.
  return b.Count >= 13 && b.Match(0, "FLV\x01", 4) && (b.At(4) & 0xFA) == 0 && b.BE32(5) == 9 && b.LE32(9) == 0;
}

bool IsMbr(const TDetectBuf& b) {
  if (b.Count < 512 || b.At(510) != 0x55 || b.At(511) != 0xAA) return false;
  // A zero byte 450 accepts at once.
  if (b.At(450) == 0) return true;
  // Byte 446 must be 0 or 0x80.
  if (b.At(446) != 0 && b.At(446) != 0x80) return false;
  // The low 6 bits of bytes 448 and 452 must both be nonzero and must differ.
  unsigned s1 = b.At(448) & 0x3F, s2 = b.At(452) & 0x3F;
  if (s1 == 0 || s2 == 0 || s1 == s2) return false;
  // Each 10-bit value joins the top 2 bits of byte 448 or 452 with byte 449 or 453. The two values
  // must differ, and so must bytes 447 and 451.
  unsigned c1 = ((b.At(448) & 0xC0u) << 2) | b.At(449), c2 = ((b.At(452) & 0xC0u) << 2) | b.At(453);
  if (c1 == c2 || b.At(447) == b.At(451)) return false;
  std::uint32_t cnt = b.LE32(458);
  // The count at 458 must be nonzero, and start (at 454) plus count must stay within 32 bits.
  // Start 2048 with count 0xFFFFF800 fails, because only 0xFFFFF7FF remain.
  return cnt != 0 && 0xFFFFFFFFu - b.LE32(454) >= cnt;
}

bool IsVhd(const TDetectBuf& b) {
  if (b.Count < 512) return false;
  if (b.Match(0, "conectix", 8)) return true;
  // Count is limited to the start buffer, so the second test looks only at the last 512 bytes that
  // were read.
  return b.Count >= 1024 && b.Match(b.Count - 512, "conectix", 8);
}

bool IsIHex(const TDetectBuf& b) {
  if (b.Count < 11) return false;
  // A ':' is sought at offsets 0 through min(Count - 11, 1024); 11 is the shortest record, a colon
  // and five hex pairs.
  std::size_t last = std::min<std::size_t>(b.Count - 11, 1024);
  for (std::size_t i = 0; i <= last; ++i) {
    if (b.At(i) != ':') continue;
    std::uint8_t n, a1, a2, t;
    if (!HexPair(b, i + 1, n) || !HexPair(b, i + 3, a1) || !HexPair(b, i + 5, a2) || !HexPair(b, i + 7, t)) continue;
    // Record types above 5 move on to the next ':'.
    if (t > 5) continue;
    unsigned sum = n + a1 + a2 + t;
    for (unsigned k = 0; k < n; ++k) {
      std::uint8_t d;
      // A data pair that cannot be read ends the whole test with no, not just this candidate.
      if (!HexPair(b, i + 9 + 2 * k, d)) return false;
      sum += d;
    }
    std::uint8_t ck;
    if (!HexPair(b, i + 9 + 2 * static_cast<std::size_t>(n), ck)) continue;
    // All record bytes, the checksum included, must sum to 0 mod 256. ":00000001FF" gives 0 + 0 +
    // 0 + 1 = 1, and 1 + 0xFF = 256.
    if (((sum + ck) & 0xFF) == 0) return true;
  }
  return false;
}

bool IsElf(const TDetectBuf& b) {
  if (b.Count < 17 || !b.Match(0,
                               "\x7F"
                               "ELF",
                               4))
    return false;
  // Byte 4 must be 1 or 2, byte 5 must be 1 or 2, byte 6 must be 1, and bytes 9..15 must be zero.
  if (b.At(4) != 1 && b.At(4) != 2) return false;
  if (b.At(5) != 1 && b.At(5) != 2) return false;
  if (b.At(6) != 1) return false;
  for (std::size_t i = 9; i <= 15; ++i)
    if (b.At(i) != 0) return false;
  return true;
}

// The archive tests run at every offset of an executable's first 4 MiB.
TArchiveType EmbeddedArchive(TDetectSource& src) {
  // The scan never goes past the file size or 4 MiB + 40 bytes.
  std::int64_t limit = std::min<std::int64_t>(src.GetSize(), EmbeddedScanLimit);
  std::vector<std::uint8_t> chunk(EmbeddedChunk);
  std::int64_t pos = 0;
  while (pos < limit) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(EmbeddedChunk, limit - pos));
    std::size_t n = src.ReadAt(pos, chunk.data(), want);
    // Fewer than 40 bytes cannot fill a window.
    if (n < 40) break;
    for (std::size_t off = 0; off + 40 <= n; ++off) {
      // Count and Cap are both 40, so each rule sees only this window and reads zeros beyond it.
      // The first rule to match, in this order, wins.
      TDetectBuf w{chunk.data() + off, 40, 40};
      if (IsRar(w)) return atRar;
      if (IsRar5(w)) return atRar5;
      if (Is7z(w)) return at7z;
      if (IsCab(w)) return atCab;
      if (IsZip(w)) return atZip;
      if (IsLzh(w)) return atLzh;
    }
    if (n < want) break;  // the file ended early
    // The next chunk starts 39 bytes before this chunk's end. After a full chunk, offsets up to
    // 131032 were tested, and the next pos is 131033, so no offset is skipped or tested twice.
    pos += static_cast<std::int64_t>(n) - 39;
    // Stops when fewer than 40 bytes remain before the limit.
    if (pos + 39 >= limit) break;
  }
  return atUnk;
}

bool IsNsis(const TDetectBuf& b, TDetectSource& src) {
  // Needs a new executable header, not a plain DOS one.
  if (GetExeHeaderOffset(b) <= 0) return false;
  std::int64_t size = src.GetSize();
  std::uint8_t probe[16];
  // Probes 16 bytes at 4, 516, 1028, ... in 512-byte steps, below 16 MiB and below size - 16.
  for (std::int64_t off = 4; off < 16777216 && off < size - 16; off += 512) {
    // A failed read ends the search with no.
    if (!ReadExact(src, off, probe, 16)) break;
    if (std::memcmp(probe,
                    "\xEF\xBE\xAD\xDE"
                    "NullsoftInst",
                    16) == 0)
      return true;
  }
  return false;
}

TArchiveType ExecutableStep(const TDetectBuf& b, TDetectSource& src) {
  TArchiveType cand;
  // Any "MZ" file, a plain DOS one included, becomes the pe candidate.
  if (GetExeHeaderOffset(b) != -1)
    cand = atPe;
  else if (IsElf(b))
    cand = atElf;
  else
    return atUnk;
  char marker[1000];
  // Only the m bytes actually read are searched.
  std::size_t m = src.ReadAt(0, marker, sizeof marker);
  static const char sfx[] = "aRJsfX";
  // This marker decides before the embedded scan, and an ELF file can also end as arj here.
  if (std::search(marker, marker + m, sfx, sfx + 6) != marker + m) return atArj;
  TArchiveType embedded = EmbeddedArchive(src);
  if (embedded != atUnk) return embedded;
  // The NSIS probe runs only for pe candidates that held no embedded archive.
  if (cand == atPe && IsNsis(b, src)) return atNsis;
  return cand;
}

TArchiveType SignatureTable(const TDetectBuf& b, TDetectSource& src) {
  // The first test to match wins, so this order decides data that fits several rules. IsChm,
  // IsCpio, IsDmg and IsXz also read from src beyond the start buffer.
  if (IsZip(b)) return atZip;
  if (IsRar(b)) return atRar;
  if (IsRar5(b)) return atRar5;
  if (Is7z(b)) return at7z;
  if (IsGz(b)) return atGz;
  if (IsZ(b)) return atZ;
  if (IsTar(b)) return atTar;
  if (IsCab(b)) return atCab;
  if (IsArj(b)) return atArj;
  if (IsLzh(b)) return atLzh;
  if (IsBz2(b)) return atBz2;
  if (IsIso(b)) return atIso;
  if (IsVhdx(b)) return atVHDX;
  if (IsVmdk(b)) return atVMDK;
  if (IsVdi(b)) return atVDI;
  if (IsExt(b)) return atExt;
  if (IsNtfs(b)) return atNTFS;
  if (IsFat(b)) return atFAT;
  if (IsQcow(b)) return atQcow;
  if (IsGpt(b)) return atGPT;
  if (IsChm(b, src)) return atChm;
  if (IsDeb(b)) return atDeb;
  if (IsRpm(b)) return atRpm;
  if (IsCpio(b, src)) return atCpio;
  if (IsWim(b)) return atWim;
  if (IsComp(b)) return atComp;
  if (IsLzma(b)) return atLzma;
  if (IsMachO(b)) return atMach_O;
  if (IsUdf(b)) return atUdf;
  if (IsXar(b)) return atXar;
  if (IsZStd(b)) return atZStd;
  if (IsMub(b)) return atMub;
  if (IsHfs(b)) return atHfs;
  if (IsDmg(b, src)) return atDmg;
  if (TArchiveType t = TapeContainer(b); t != atUnk) return t;
  if (IsXz(b, src)) return atXz;
  if (IsLzma86(b)) return atLzma86;
  if (IsMslz(b)) return atMSLZ;
  if (IsSquashFs(b)) return atSquashFS;
  if (IsCramFs(b)) return atCramFS;
  if (IsSwf(b)) return atSWF;
  if (IsSwfc(b)) return atSWFc;
  if (IsFlv(b)) return atFLV;
  if (IsMbr(b)) return atMBR;
  if (IsVhd(b)) return atVHD;
  if (IsIHex(b)) return atIHex;
  return atUnk;
}

}  // namespace
}  // namespace detect

TArchiveType DetectArchiveTypeOfSource(TDetectSource& src) {
  // The buffer is zero-filled, and Cap is its full size while Count is what was read. A short file
  // therefore reads zeros past its end, and the length checks in each rule look at Count.
  std::vector<std::uint8_t> buf(detect::DetectBufferSize, 0);
  std::size_t count = src.ReadAt(0, buf.data(), buf.size());
  detect::TDetectBuf b{buf.data(), count, buf.size()};
  // Executable rules run first, so an archive inside an executable is reported before any start
  // signature.
  TArchiveType t = detect::ExecutableStep(b, src);
  if (t != atUnk) return t;
  return detect::SignatureTable(b, src);
}
