// Format detection: the signature table row by row on small synthetic images, the executable
// step, the first-volume rule through files, and real archives made by Debian's tools.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "fileops/detect/uNonWinFSDetectType.h"
#include "fileops/sevenzip/sevenzip.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies exactly n bytes, so embedded zeros count; the template below instead takes the literal's
// size minus one, dropping only the final terminator.
Bytes B(const char* s, std::size_t n) { return Bytes(s, s + n); }
template <std::size_t N>
Bytes B(const char (&s)[N]) {
  return Bytes(s, s + N - 1);
}
// Only grows: a vector already n bytes or longer is returned unchanged, never cut.
Bytes Pad(Bytes b, std::size_t n) {
  if (b.size() < n) b.resize(n, 0);
  return b;
}
// Writes what at offset at, first growing b with zeros when the write would end past its size; a
// gap between the old end and at stays zero.
void Put(Bytes& b, std::size_t at, const Bytes& what) {
  if (b.size() < at + what.size()) b.resize(at + what.size(), 0);
  std::memcpy(b.data() + at, what.data(), what.size());
}
void PutLE16(Bytes& b, std::size_t at, std::uint16_t v) { Put(b, at, {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void PutLE32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put(b, at, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}
// Big-endian, most significant byte first: byte i takes bits 56 - 8i and up. The resize in each
// pass keeps a write past the end in range.
void PutBE64(Bytes& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b.resize(std::max(b.size(), at + 8)), b[at + i] = std::uint8_t(v >> (56 - 8 * i));
}

// Runs the detector on an in-memory copy of b; for an empty vector the source gets size 0.
TArchiveType Detect(const Bytes& b) {
  TMemoryDetectSource src(b.data(), b.size());
  return DetectArchiveTypeOfSource(src);
}

// A 32-byte 7z start header: the CRC at offset 8 covers bytes 12 to 31, the 20 bytes after it, so
// flipping its low bit when goodCrc is false is the only difference between the two images.
Bytes SevenZip(bool goodCrc) {
  Bytes b = Pad(B("7z\xBC\xAF\x27\x1C\x00\x04"), 32);
  PutLE32(b, 12, 0x1234);  // next header offset, size, crc: any values
  PutLE32(b, 20, 0x56);
  std::uint32_t crc = detect::Crc32(b.data() + 12, 20);
  PutLE32(b, 8, goodCrc ? crc : crc ^ 1);
  return b;
}

// Builds one 512-byte tar header in a 1024-byte image. The checksum counts every header byte,
// except that bytes 148 to 155 count as spaces (32 each). It is stored as six octal digits, a zero
// byte and a space. goodSum false adds 1 before writing, so the stored value is off by exactly
// one.
Bytes TarHeader(bool ustar, bool goodSum) {
  Bytes b(1024, 0);
  Put(b, 0, B("a.txt"));
  Put(b, 100, B("0000644"));
  Put(b, 108, B("0001750"));
  Put(b, 116, B("0001750"));
  Put(b, 124, B("00000000006"));
  Put(b, 136, B("14234567012"));
  b[156] = '0';
  if (ustar) {
    Put(b, 257, B("ustar\0", 6));
    Put(b, 263, B("00"));
  }
  unsigned sum = 0;
  // Bytes 257 and up are already set here, so the ustar magic is part of the sum.
  for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 32 : b[i];
  if (!goodSum) sum += 1;
  char ck[8];
  std::snprintf(ck, sizeof ck, "%06o", sum);
  Put(b, 148, Bytes(ck, ck + 6));
  b[154] = 0;
  b[155] = ' ';
  return b;
}

// ARJ header: its size field h = 30 at offset 2, and the CRC of the 30 bytes from offset 4 stored
// right after them, at 4 + 30 = 34.
Bytes Arj() {
  Bytes b(64, 0);
  b[0] = 0x60;
  b[1] = 0xEA;
  const std::uint16_t h = 30;
  PutLE16(b, 2, h);
  b[4] = h;   // first header size
  b[7] = 2;   // host OS
  b[10] = 2;  // main header
  PutLE32(b, 4 + h, detect::Crc32(b.data() + 4, h));
  return b;
}

// The smallest image the tests treat as a PE: the 32-bit value at 60 points to 0x80, where the
// "PE\0\0" mark is written. Callers place embedded archives at offsets inside size.
Bytes MinimalPe(std::size_t size) {
  Bytes b(size, 0);
  Put(b, 0, B("MZ"));
  PutLE16(b, 4, 1);
  PutLE16(b, 8, 4);
  PutLE16(b, 24, 0x40);
  PutLE32(b, 60, 0x80);
  Put(b, 0x80, B("PE\0\0", 4));
  return b;
}

// Dictionary size at bytes 1 to 4, then eight 0xFF bytes at 5 to 12. The rows below expect 2^23
// and 3 x 2^20 to be accepted and 1,000,000 not.
Bytes Lzma(std::uint32_t dict) {
  Bytes b = {0x5D};
  PutLE32(b, 1, dict);
  Put(b, 5, Bytes(8, 0xFF));
  b.push_back(0);  // byte 13
  Put(b, 14, B("\x12\x34"));
  return b;
}

// One case of the table: a label printed when the check fails, the image, and the type the
// detector must report.
struct Row {
  const char* what;
  Bytes data;
  TArchiveType expected;
};

std::vector<Row> SignatureRows() {
  std::vector<Row> rows;
  // Takes the image by value and moves it into the row, so a block can add a vector and keep
  // changing it for the next row.
  auto add = [&](const char* w, Bytes d, TArchiveType t) { rows.push_back({w, std::move(d), t}); };

  add("zip local header", Pad(B("PK\x03\x04"), 30), atZip);
  add("zip end record at offset 4", Pad(B("abcdPK\x05\x06"), 30), atZip);
  add("zip signature at offset 5 is not looked at", Pad(B("abcdePK\x05\x06"), 30), atUnk);
  add("rar 1.5-4", Pad(B("Rar!\x1A\x07\x00"), 40), atRar);
  {
    // The old RAR row needs both marks: one at offset 0 and "RSFX" at 28.
    Bytes b = Pad(B("RE~^"), 40);
    Put(b, 28, B("RSFX"));
    add("old rar", b, atRar);
  }
  add("rar5", Pad(B("Rar!\x1A\x07\x01\x00"), 8), atRar5);
  add("7z", SevenZip(true), at7z);
  add("7z with a bad start-header CRC", SevenZip(false), atUnk);
  add("gzip system 3", Pad(B("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03"), 20), atGz);
  add("gzip system 255", Pad(B("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF"), 20), atGz);
  add("gzip system 14", Pad(B("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x0E"), 20), atUnk);
  add("gzip method 9", Pad(B("\x1F\x8B\x09\x00\x00\x00\x00\x00\x00\x03"), 20), atUnk);
  add("compress (.Z)", B("\x1F\x9D\x90\x41"), atZ);
  add("tar ustar", TarHeader(true, true), atTar);
  add("tar old form", TarHeader(false, true), atTar);
  add("tar with a bad checksum", TarHeader(true, false), atUnk);
  {
    Bytes b = Pad(B("MSCF"), 64);
    PutLE32(b, 8, 200);
    PutLE32(b, 16, 44);
    b[24] = 3;
    b[25] = 1;
    PutLE16(b, 26, 1);
    add("cab", b, atCab);
    // Only the byte at 25 changes, so this row shows that byte alone decides between atCab and
    // atUnk.
    b[25] = 0;
    add("cab with major version 0", b, atUnk);
  }
  add("arj", Arj(), atArj);
  {
    Bytes b = Arj();
    b[8] ^= 0xFF;
    add("arj with a bad header CRC", b, atUnk);
  }
  add("lzh -lh5-", Pad(B("\x20\x00-lh5-"), 24), atLzh);
  add("lzh directory -lhd-", Pad(B("\x20\x00-lhd-"), 24), atLzh);
  add("'s-' without the lzh method mark", Pad(B("\x20\x00xxxs-"), 24), atUnk);
  add("bzip2", Pad(B("BZh91AY&SY"), 14), atBz2);
  {
    // 32769 is 16 sectors of 2048 bytes plus one, where the ISO 9660 volume descriptor puts its
    // identifier.
    Bytes b(32775 + 100, 0);
    Put(b, 32769, B("CD001\x01"));
    add("iso 9660", b, atIso);
  }
  add("vhdx", B("vhdxfile"), atVHDX);
  add("vmdk", B("KDMV"), atVMDK);
  {
    Bytes b(68, 0);
    Put(b, 64, B("\x7F\x10\xDA\xBE"));
    add("vdi", b, atVDI);
  }
  {
    Bytes b(1200, 0);
    PutLE16(b, 1080, 0xEF53);
    PutLE32(b, 1048, 1);
    PutLE16(b, 1112, 256);
    add("ext", b, atExt);
    // The first 1100 bytes keep the magic at 1080 but lose the field at 1112, so a rule that reads
    // no further than the magic would wrongly pass.
    add("ext magic read but too short for the rest", Bytes(b.begin(), b.begin() + 1100), atUnk);
  }
  {
    Bytes b(512, 0);
    Put(b, 0, B("\xEB\x52\x90NTFS    "));
    PutLE16(b, 11, 512);
    b[13] = 8;
    b[48] = 4;
    b[510] = 0x55;
    b[511] = 0xAA;
    add("ntfs", b, atNTFS);
  }
  {
    Bytes b(512, 0);
    PutLE16(b, 11, 512);
    b[13] = 4;
    PutLE16(b, 14, 1);
    b[16] = 2;
    Put(b, 54, B("FAT16   "));
    b[510] = 0x55;
    b[511] = 0xAA;
    add("fat16", b, atFAT);
    // Same boot sector as the FAT16 row, with only the sectors-per-cluster byte and the partition
    // type changed.
    b[13] = 3;
    b[450] = 6;  // not a power of two; a partition type so that the MBR rule looks closer
    add("fat with 3 sectors per cluster", b, atUnk);
  }
  add("qcow", B("QFI\xFB"), atQcow);
  {
    Bytes b(520, 0);
    Put(b, 512, B("EFI PART"));
    add("gpt", b, atGPT);
  }
  {
    // The two 16-byte values at 24 and 40 differ only in their first field (…10 against …11).
    Bytes b = Pad(B("ITSF\x03\x00\x00\x00\x60\x00\x00\x00\x01\x00\x00\x00"), 96);
    const std::uint8_t tail[8] = {0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
    PutLE32(b, 24, 0x7C01FD10);
    PutLE16(b, 28, 0x7BAA);
    PutLE16(b, 30, 0x11D0);
    Put(b, 32, Bytes(tail, tail + 8));
    PutLE32(b, 40, 0x7C01FD11);
    PutLE16(b, 44, 0x7BAA);
    PutLE16(b, 46, 0x11D0);
    Put(b, 48, Bytes(tail, tail + 8));
    add("chm", b, atChm);
  }
  {
    Bytes b = B("!<arch>\ndebian-binary   1342943816  0     0     100644  4         `\n2.0\n");
    add("deb", b, atDeb);
  }
  {
    Bytes b(96, 0);
    Put(b, 0, B("\xED\xAB\xEE\xDB\x03\x00\x00\x00\x00\x01"));
    b[77] = 1;
    add("rpm", b, atRpm);
  }
  {
    // Trailer at 300 ends at 310, leaving 512 - 310 = 202 bytes after it. For odc it sits at 480,
    // inside the last 64 bytes (from 448); for binary it follows a 26-byte header.
    Bytes b = Pad(B("070701"), 110);
    Put(b, 300, B("TRAILER!!!"));
    b.resize(512, 0);
    add("cpio newc, trailer followed by 202 bytes of padding", b, atCpio);
    Bytes odc = Pad(B("070707"), 110);
    Put(odc, 480, B("TRAILER!!!"));
    odc.resize(512, 0);
    add("cpio odc, trailer in the last 64 bytes", odc, atCpio);
    Bytes bin = Pad(B("\xC7\x71"), 26);
    Put(bin, 26, B("TRAILER!!!"));
    bin.resize(64, 0);
    add("cpio binary", bin, atCpio);
    Bytes none = Pad(B("070701"), 512);
    add("cpio header without a trailer", none, atUnk);
  }
  add("wim", Pad(B("MSWIM\0\0\0", 8), 16), atWim);
  {
    Bytes b(512, 0);
    Put(b, 0, B("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
    PutLE16(b, 28, 0xFFFE);
    PutLE16(b, 30, 9);
    add("compound document", b, atComp);
  }
  add("lzma, dictionary 8 MiB", Lzma(8388608), atLzma);
  add("lzma, dictionary 3 x 2^20", Lzma(3u << 20), atLzma);
  add("lzma, dictionary 1,000,000", Lzma(1000000), atUnk);
  add("mach-o", Pad(B("\xCF\xFA\xED\xFE"), 32), atMach_O);
  {
    // Three descriptors 2048 bytes apart from 32768; the image ends 6 bytes past the last so its
    // identifier fits.
    Bytes b(36870, 0);
    Put(b, 32768, B("\0BEA01", 6));
    Put(b, 34816, B("\0NSR02", 6));
    Put(b, 36864, B("\0TEA01", 6));
    add("udf", b, atUdf);
  }
  add("xar", Pad(B("xar!\x00\x1C\x00\x01"), 28), atXar);
  add("zstd", Pad(B("\x28\xB5\x2F\xFD\x04\x00"), 16), atZStd);
  add("zstd with the reserved bit set", Pad(B("\x28\xB5\x2F\xFD\x0C\x00"), 16), atUnk);
  // Two entries of 20 bytes after an 8-byte header need 8 + 40 = 48 bytes; the 47-byte copy is one
  // short.
  add("universal binary", Pad(B("\xCA\xFE\xBA\xBE\x00\x00\x00\x02"), 48), atMub);
  add("universal binary, headers cut", Pad(B("\xCA\xFE\xBA\xBE\x00\x00\x00\x02"), 47), atUnk);
  {
    Bytes b(1536, 0);
    Put(b, 1024, B("H+\x00\x04"));
    add("hfs+", b, atHfs);
  }
  {
    Bytes b = Pad(B("dmg data"), 2000);
    // The trailer fills the last 480 bytes, from 1520. With 1000 at t + 184 and 200 at t + 192 the
    // XML ends at 1200, before 1520. With 600 it would end at 1600, past the start of the trailer.
    std::size_t t = 2000 - 480;
    PutBE64(b, t + 0, 1000);
    PutBE64(b, t + 184, 1000);
    PutBE64(b, t + 192, 200);
    add("dmg", b, atDmg);
    PutBE64(b, t + 192, 600);  // XML would reach into the trailer
    add("dmg trailer with the XML past its start", b, atUnk);
  }
  {
    Bytes tape = Pad(B("TAPE"), 16);
    // Every copy starts with the same 16-byte tape header. Only what sits at offset 40 changes,
    // and it decides the reported type.
    Bytes z = tape, pe = tape, cab = tape;
    Put(z, 40, B("PK\x03\x04"));
    Put(pe, 40, B("MZ"));
    Put(cab, 40, B("MSCF"));
    add("tape container with a zip", z, atZip);
    add("tape container with a PE", pe, atCoff);
    add("tape container with a cab", cab, atCab);
    add("tape container with nothing", Pad(tape, 64), atUnk);
  }
  {
    Bytes b = Pad(B("\xFD\x37\x7A\x58\x5A\x00\x00\x04"), 60);
    Put(b, 60, B("YZ"));
    add("xz", b, atXz);
    b[61] = 'Q';
    add("xz without the footer magic", b, atUnk);
  }
  {
    // The lzma header of Lzma() shifted one byte right behind a leading zero byte.
    Bytes b = {0x00, 0x5D};
    PutLE32(b, 2, 8388608);
    Put(b, 6, Bytes(8, 0xFF));
    b.resize(20, 0);
    add("lzma86", b, atLzma86);
  }
  add("mslz", Pad(B("SZDD\x88\xF0\x27\x33\x41"), 16), atMSLZ);
  add("squashfs", Pad(B("hsqs"), 96), atSquashFS);
  {
    Bytes b = Pad(B("\x45\x3D\xCD\x28"), 16);
    Put(b, 16, B("Compressed ROMFS"));
    add("cramfs", b, atCramFS);
  }
  add("swf", Pad(B("FWS\x0A"), 16), atSWF);
  add("swf compressed", Pad(B("CWS\x0A"), 16), atSWFc);
  add("flv", Pad(B("FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00"), 16), atFLV);
  {
    Bytes b(512, 0);
    b[510] = 0x55;
    b[511] = 0xAA;
    add("mbr without partitions", b, atMBR);
    // One partition entry at 446. Byte 451 holds the end head, 254 here; setting it to 1, equal to
    // the start head at 447, makes the row invalid.
    b[446] = 0x80;
    b[447] = 1;
    b[448] = 1;
    b[449] = 0;
    b[450] = 0x83;
    b[451] = 254;
    b[452] = 0xFF;
    b[453] = 0x10;
    PutLE32(b, 454, 63);
    PutLE32(b, 458, 100000);
    add("mbr with a partition", b, atMBR);
    b[451] = 1;  // same head at start and end
    add("mbr with an impossible partition", b, atUnk);
  }
  add("vhd footer at the start", Pad(B("conectix"), 512), atVHD);
  {
    Bytes b(4096, 0x11);
    Put(b, 4096 - 512, B("conectix"));
    add("vhd footer in the last 512 bytes", b, atVHD);
    // The same footer 512 bytes from the end of a 200000-byte file is expected not to be found,
    // since it lies past what the detector reads.
    Bytes big(200000, 0x11);
    Put(big, 200000 - 512, B("conectix"));
    add("vhd footer beyond the read buffer", big, atUnk);
  }
  add("intel hex", B(":0300300002337A1E\n:00000001FF\n"), atIHex);
  // Differs from the valid line only in the last checksum digit (1E against 1F).
  add("intel hex with a wrong checksum", B(":0300300002337A1F\n"), atUnk);
  return rows;
}

}  // namespace

// Compares type names rather than enum values, so a failure prints readable names next to the row
// label.
TEST(ArchiveDetection, SignatureTableRowByRow) {
  for (const Row& r : SignatureRows())
    EXPECT_EQ(ArchiveTypeName(Detect(r.data)), std::wstring(ArchiveTypeName(r.expected))) << r.what;
}

TEST(ArchiveDetection, EmptyAndTinyInputs) {
  EXPECT_EQ(Detect({}), atUnk);
  // Every all-zero image from 1 to 63 bytes must stay unknown; none may match a signature.
  for (std::size_t n = 1; n < 64; ++n) EXPECT_EQ(Detect(Bytes(n, 0)), atUnk) << n;
}

TEST(ArchiveDetection, ExecutableStep) {
  // Text that begins "MZ" is an executable as far as the signatures go.
  EXPECT_EQ(Detect(B("MZ is how this text begins")), atPe);
  Bytes arj = B("MZ text, then a self-extractor marker aRJsfX somewhere");
  EXPECT_EQ(Detect(arj), atArj);

  Bytes elf = Pad(B("\x7F"
                    "ELF\x02\x01\x01"),
                  64);
  EXPECT_EQ(Detect(elf), atElf);
  elf[6] = 2;  // version must be 1
  EXPECT_NE(Detect(elf), atElf);

  // A self-extractor: the 7z archive after the code is found, also across a chunk boundary
  // (the chunks overlap by 39 bytes) ...
  for (std::size_t at : {std::size_t(70000), std::size_t(131072 - 20), std::size_t(3000000)}) {
    Bytes sfx = MinimalPe(at + 100);
    Put(sfx, at, SevenZip(true));
    EXPECT_EQ(Detect(sfx), at7z) << at;
  }
  // ... but not beyond the first 4 MiB.
  Bytes beyond = MinimalPe(4194304 + 100);
  // 4194304 is 4 MiB; the header starts 10 bytes past it, so only the PE is reported.
  Put(beyond, 4194304 + 10, SevenZip(true));
  EXPECT_EQ(Detect(beyond), atPe);

  // An NSIS installer: its first header sits at 4 + 512 k.
  Bytes nsis = MinimalPe(8192);
  // 4 + 512 * 5 = 2564, the k = 5 position of the rule above.
  Put(nsis, 4 + 512 * 5,
      B("\xEF\xBE\xAD\xDE"
        "NullsoftInst"));
  EXPECT_EQ(Detect(nsis), atNsis);
  Put(nsis, 6000, Pad(B("PK\x03\x04"), 40));
  EXPECT_EQ(Detect(nsis), atZip);  // the embedded-archive scan wins
}

// Signatures cut short by the end of what was read: alone (rules look past the end of the
// data), and at the very end of the start buffer behind a tape header (the tape scan runs up to
// the last byte). A cut signature matches nothing; a whole one that ends on the last byte is
// still found. Reads outside the buffer are caught by the archive_detect fuzz harness, whose
// corpus holds these same inputs (edge_*) and which runs under the address sanitizer.
TEST(ArchiveDetection, SignaturesAtTheEndOfWhatWasRead) {
  // Each signature is tried twice: as the whole input, and as the last bytes of a full-size buffer
  // that begins with "TAPE".
  struct TRow {
    const char* what;
    Bytes sig;
    TArchiveType alone, atBufferEnd;
  };
  const TRow rows[] = {
      {"zip mark without its version bytes", B("PK"), atUnk, atUnk},
      {"cabinet mark", B("MSCF"), atUnk, atCab},
      {"ARJ header", B("\x60\xEA\xFF\x0A"), atUnk, atUnk},
      {"tape header", B("TAPE\xFF\xFF\xFF\xFF\xFF\xFF"), atUnk, atUnk},
      {"Intel hex colons", B("::::"), atUnk, atUnk},
      {"Mach-O fat header of 9 entries", B("\xCA\xFE\xBA\xBE\x00\x00\x00\x09"), atUnk, atUnk},
      {"cpio newc magic", B("070701"), atUnk, atUnk},
      {"cpio binary magic", B("\xC7\x71"), atUnk, atUnk},
  };
  for (const TRow& r : rows) {
    EXPECT_EQ(ArchiveTypeName(Detect(r.sig)), std::wstring(ArchiveTypeName(r.alone))) << r.what << ", alone";
    // A buffer exactly DetectBufferSize long, so the signature's last byte is the buffer's last
    // byte.
    Bytes big(detect::DetectBufferSize, 0);
    Put(big, big.size() - r.sig.size(), r.sig);
    Put(big, 0, B("TAPE"));
    EXPECT_EQ(ArchiveTypeName(Detect(big)), std::wstring(ArchiveTypeName(r.atBufferEnd)))
        << r.what << ", at the buffer end";
  }
}

// ---------------------------------------------------------------------------------------------

namespace {

// CREATE_ALWAYS replaces any old file. An empty vector gives a zero-length file because WriteFile
// is skipped. The ASSERT returns from this void helper on failure, so the test goes on and the
// missing file shows in the later checks.
void WriteFileBytes(const std::wstring& name, const Bytes& b) {
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  if (!b.empty()) WriteFile(h, b.data(), static_cast<DWORD>(b.size()), &n, nullptr);
  CloseHandle(h);
}

}  // namespace

TEST(ArchiveDetection, LaterVolumeIsJudgedByTheFirst) {
  qztest::TempDir dir;
  const std::wstring& d = dir.Path();
  // The first volume carries the signature; the later ones hold mere data.
  WriteFileBytes(d + L"x.part01.rar", Pad(B("Rar!\x1A\x07\x01\x00"), 64));
  WriteFileBytes(d + L"x.part03.rar", Bytes(64, 0x33));
  WriteFileBytes(d + L"s.001", SevenZip(true));
  WriteFileBytes(d + L"s.007", Bytes(64, 0x33));
  WriteFileBytes(d + L"alone.003", Bytes(64, 0x33));
  // part03 holds only 0x33 bytes, so atRar5 can come only from part01.
  EXPECT_EQ(DetectArchiveType(d + L"x.part03.rar"), atRar5);
  EXPECT_EQ(DetectArchiveType(d + L"s.007"), at7z);
  // With no .001 beside it the file is judged by its own bytes, which match nothing.
  EXPECT_EQ(DetectArchiveType(d + L"alone.003"), atUnk);  // no first volume: the file itself
  WriteFileBytes(d + L"empty.bin", {});
  EXPECT_EQ(DetectArchiveType(d + L"empty.bin"), atUnk);
  // A missing file throws; it is not reported as atUnk like the empty one.
  EXPECT_THROW(DetectArchiveType(d + L"missing.zip"), Exception);
}

// Archives made by Debian's tools before the test (tests/fixtures/fileops/make_real_archives.sh):
// a manifest lists "file expected-type-name"; failed.txt names the formats whose tool was
// missing, failed or wrote nothing. The set-up installs a tool for every format below, so each
// of them must have been made.
TEST(ArchiveDetection, RealArchivesOfDebianTools) {
  const char* dir = std::getenv("QZ_FILEOPS_REAL");
  // Without the variable the fixtures were never made, so the test is skipped, not failed.
  if (!dir) GTEST_SKIP() << "QZ_FILEOPS_REAL not set (run through ctest)";
  const std::map<std::string, std::string> expectedRows = {
      {"r.zip", "zip"},          {"r.7z", "7z"},       {"r.wim", "wim"},
      {"z.zip", "zip"},          {"split.zip", "zip"}, {"split.z02", "zip"},
      {"r.tar", "tar"},          {"v7.tar", "tar"},    {"r.tar.gz", "gz"},
      {"r.tar.bz2", "bz2"},      {"r.tar.xz", "xz"},   {"r.tar.zst", "ZStd"},
      {"r.tar.lzma", "lzma"},    {"r.cab", "cab"},     {"r.iso", "iso"},
      {"newc.cpio", "cpio"},     {"odc.cpio", "cpio"}, {"bin.cpio", "cpio"},
      {"crc.cpio", "cpio"},      {"r.deb", "deb"},     {"r.rpm", "rpm"},
      {"r.squashfs", "squashfs"}};

  std::ifstream failed(std::string(dir) + "/failed.txt");
  ASSERT_TRUE(failed.good()) << "the fixture script left no failed.txt";
  // Each non-empty line is one format that was not made; each adds its own failure.
  for (std::string line; std::getline(failed, line);)
    if (!line.empty()) ADD_FAILURE() << "not made: " << line;

  // The fixture directory is a Unix path, turned into a Windows path with a trailing backslash
  // before names are appended.
  std::wstring base = qztest::UnixToWinePath(dir) + L"\\";
  std::ifstream manifest(std::string(dir) + "/manifest.txt");
  ASSERT_TRUE(manifest.good());
  std::map<std::string, std::string> made;
  std::string file, expected;
  // Reads whitespace-separated name and type pairs until the stream fails, so a name with a space
  // would break the pairing.
  while (manifest >> file >> expected) {
    made[file] = expected;
    // Widens byte by byte, which matches only for ASCII names and type names.
    std::wstring w(file.begin(), file.end()), e(expected.begin(), expected.end());
    EXPECT_EQ(std::wstring(ArchiveTypeName(DetectArchiveType(base + w))), e) << file;
  }
  // Each expected file must appear in the manifest with exactly the expected type name; a wrong
  // detection is reported by the loop above.
  for (const auto& [name, type] : expectedRows) {
    auto it = made.find(name);
    EXPECT_TRUE(it != made.end() && it->second == type) << name << " (" << type << ") is missing from the manifest";
  }
  // The sizes match only if the manifest holds no name outside the expected set, since a name
  // listed twice counts once in the map.
  EXPECT_EQ(made.size(), expectedRows.size());
}
