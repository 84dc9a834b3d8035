#pragma once
// Archive and disk-image format detection by content. The signature tests look at the start of
// the file (one buffer) and, for a few formats, at other places of the file. This header and its
// core (uNonWinFSDetectType.cpp) need no Windows headers, so the rules also build natively for
// fuzzing; DetectArchiveType (a file name) lives in uNonWinFSDetectTypeFile.cpp.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Ordinals are stored as one byte and index the 7-Zip format table: never reorder.
enum TArchiveType : std::uint8_t {
  atUnk,
  atZip,
  atBz2,
  atRar,
  atArj,
  atZ,
  atLzh,
  at7z,
  atCab,
  atNsis,
  atLzma,
  atLzma86,
  atXz,
  atZStd,
  atVHDX,
  atCoff,
  atExt,
  atVMDK,
  atVDI,
  atQcow,
  atGPT,
  atRar5,
  atIHex,
  atSquashFS,
  atCramFS,
  atMSLZ,
  atFLV,
  atSWF,
  atSWFc,
  atNTFS,
  atFAT,
  atMBR,
  atVHD,
  atPe,
  atElf,
  atMach_O,
  atUdf,
  atXar,
  atMub,
  atHfs,
  atDmg,
  atComp,
  atWim,
  atIso,
  atBkf,
  atChm,
  atSplit,
  atRpm,
  atDeb,
  atCpio,
  atTar,
  atGz
};
constexpr int ArchiveTypeCount = atGz + 1;

// Short name of a type ("zip", "7z", ... "Unk"), for logs and tests.
const wchar_t* ArchiveTypeName(TArchiveType t);

// What the detection reads of a file besides the start buffer. ReadAt never throws: a failed or
// short read gives fewer bytes, and the test that asked answers no.
class TDetectSource {
 public:
  virtual ~TDetectSource() = default;
  virtual std::int64_t GetSize() = 0;
  virtual std::size_t ReadAt(std::int64_t pos, void* buf, std::size_t n) = 0;
};

// A source over bytes in memory (tests, fuzzing).
class TMemoryDetectSource : public TDetectSource {
 public:
  TMemoryDetectSource(const void* data, std::size_t size)
      : FData(static_cast<const std::uint8_t*>(data)), FSize(size) {}
  std::int64_t GetSize() override { return static_cast<std::int64_t>(FSize); }
  std::size_t ReadAt(std::int64_t pos, void* buf, std::size_t n) override;

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
};

namespace detect {

constexpr std::size_t DetectBufferSize = 0x20001;         // 131,073 bytes from the file start
constexpr std::int64_t EmbeddedScanLimit = 4194304 + 40;  // 4 MiB + 40
constexpr std::size_t EmbeddedChunk = 131072;

// A window on read bytes: Count bytes were read; bytes up to Cap exist and read as zero past
// Count; any index at or past Cap reads as zero too, so no rule can leave the buffer.
struct TDetectBuf {
  const std::uint8_t* Data;
  std::size_t Count;
  std::size_t Cap;
  std::uint8_t At(std::size_t i) const { return i < Cap ? Data[i] : 0; }
  std::uint16_t LE16(std::size_t i) const { return static_cast<std::uint16_t>(At(i) | (At(i + 1) << 8)); }
  std::uint32_t LE32(std::size_t i) const {
    return static_cast<std::uint32_t>(At(i)) | (static_cast<std::uint32_t>(At(i + 1)) << 8) |
           (static_cast<std::uint32_t>(At(i + 2)) << 16) | (static_cast<std::uint32_t>(At(i + 3)) << 24);
  }
  std::uint64_t LE64(std::size_t i) const { return LE32(i) | (static_cast<std::uint64_t>(LE32(i + 4)) << 32); }
  std::uint32_t BE32(std::size_t i) const {
    return (static_cast<std::uint32_t>(At(i)) << 24) | (static_cast<std::uint32_t>(At(i + 1)) << 16) |
           (static_cast<std::uint32_t>(At(i + 2)) << 8) | static_cast<std::uint32_t>(At(i + 3));
  }
  std::uint64_t BE64(std::size_t i) const { return (static_cast<std::uint64_t>(BE32(i)) << 32) | BE32(i + 4); }
  bool Match(std::size_t i, const char* s, std::size_t n) const;
};

std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0);
// Offset of the new executable header, 0 for a plain DOS executable, -1 without "MZ".
std::int64_t GetExeHeaderOffset(const TDetectBuf& b);

// The single tests of the signature table (and of the embedded-archive scan), exposed for tests.
bool IsZip(const TDetectBuf& b);
bool IsRar(const TDetectBuf& b);
bool IsRar5(const TDetectBuf& b);
bool Is7z(const TDetectBuf& b);
bool IsCab(const TDetectBuf& b);
bool IsLzh(const TDetectBuf& b);
bool IsTar(const TDetectBuf& b);

}  // namespace detect

// The whole detection over a source: reads the start buffer itself.
TArchiveType DetectArchiveTypeOfSource(TDetectSource& src);

// The detection of a file (opened shared for reading and writing). A later volume of a set is
// replaced by its first volume first. Failures to open the file are thrown to the caller.
TArchiveType DetectArchiveType(const std::wstring& FileName);
