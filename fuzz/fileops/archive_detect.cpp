// The input is a whole file: the start buffer, the tail reads of the cpio, DMG and xz rules,
// the executable scans and the CHM section reads all come from it.
#include <cstddef>
#include <cstdint>

#include "fileops/detect/uNonWinFSDetectType.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TMemoryDetectSource src(data, size);
  TArchiveType t = DetectArchiveTypeOfSource(src);
  if (static_cast<int>(t) >= ArchiveTypeCount || t == atBkf || t == atSplit) __builtin_trap();
  return 0;
}
