// File names as UTF-16 (pairs of bytes): the first-volume rule and the part names must hold
// their own invariants for any name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fileops/sevenzip/uArchivePaths.h"
#include "fileops/sevenzip/uSevenZipVolumes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring name;
  for (std::size_t i = 0; i + 1 < size; i += 2) name += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
  std::wstring first = FirstVolumeCandidate(name);
  if (!first.empty()) {
    // The candidate keeps the folder and differs from the name only after its last delimiter.
    std::size_t slash = name.find_last_of(L"\\/:");
    std::size_t keep = slash == std::wstring::npos ? 0 : slash + 1;
    if (first.compare(0, keep, name, 0, keep) != 0) __builtin_trap();
    // Two steps at most reach a name that is its own first volume ("x.part3.r05" -> "x.part3.rar"
    // -> "x.part1.rar"), so a caller never walks in circles.
    std::wstring again = FirstVolumeCandidate(first);
    if (!again.empty() && again != first) {
      std::wstring third = FirstVolumeCandidate(again);
      if (third != again) __builtin_trap();
    }
  }
  TPartNaming n;
  if (GetPartNaming(name, n)) {
    if (n.First > 1) __builtin_trap();
    if (PartFileName(n, n.First) != name) __builtin_trap();
    if (PartFileName(n, 100).size() != name.size()) __builtin_trap();
  }
  // A path accepted for extraction never climbs out, names a root, drive, stream or device.
  std::wstring rel;
  if (SafeItemPath(name, rel)) {
    if (rel.empty() || rel[0] == L'\\' || rel.find(L':') != std::wstring::npos) __builtin_trap();
    std::size_t start = 0;
    while (start <= rel.size()) {
      std::size_t end = rel.find(L'\\', start);
      if (end == std::wstring::npos) end = rel.size();
      std::wstring seg = rel.substr(start, end - start);
      if (seg.empty() || seg == L"." || seg == L"..") __builtin_trap();
      start = end + 1;
    }
  }
  return 0;
}
