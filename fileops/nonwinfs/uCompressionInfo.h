#pragma once
// The settings of an archive to create (TCompressionInfo), apart from the rest of uNonWinFS.h so
// that the create-archive dialog, a unit of the control layer, can hold one: the location's
// names of alignments collide with the control layer's.
#include <cstdint>
#include <string>
#include <vector>

enum TNonWinFSType : std::uint8_t;  // uNonWinFS.h

// Volume sizes in bytes (64-bit: a volume of 4 GiB or more keeps its size).
using TVolumesArray = std::vector<std::uint64_t>;
// "Not set" in the numeric fields of TCompressionInfo: the handler's default applies.
constexpr std::uint32_t CompressionNotSet = 0xFFFFFFFFu;
constexpr std::uint64_t SolidBlockDefault = 0xFFFFFFFFFFFFFFFFull;

// The settings of an archive to create, as the create-archive dialog gives them; the caller
// fills OriginalItems (and completes DestMask) before a worker turns them into handler
// properties.
struct TCompressionInfo {
  std::vector<std::wstring> OriginalItems;
  std::wstring DestMask;
  std::wstring Filter;
  bool OneArcByItem = false;
  std::uint8_t ArcFormat = 0;  // a TArchiveType
  TNonWinFSType ArcType{};     // nwtNone
  bool ArcPrecedeByTar = false;
  bool CreateSFX = false;
  bool secEncrypt = false;
  std::wstring secPassWord;
  std::wstring secEncryptMode;
  bool secEncryptHeaderNames = false;
  bool secEncryptHeaderAllowed = false;
  std::uint32_t optComprLvl = CompressionNotSet;
  std::uint32_t optComprMthd = CompressionNotSet;  // an NCompressMethodID
  std::uint32_t optDictSize = CompressionNotSet;
  std::uint32_t optOrder = CompressionNotSet;
  // 0 non-solid; bytes of a solid block; SolidBlockDefault: solid with the handler's block size.
  // 64-bit: the list offers blocks of 4 GiB to 64 GiB.
  std::uint64_t optSolidBlockSize = 0;
  std::uint32_t optNbrThread = CompressionNotSet;
  bool optSplitVolumes = false;
  TVolumesArray optVolumesSizes;
};
