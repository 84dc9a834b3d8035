#pragma once
// Small archives made by the 7-Zip library at test time, entry by entry: the cases a test needs
// (a path stored twice, folder entries with their own dates, names too long for the system, a
// damaged entry) without committed binaries. Declared apart from the binding and the locations,
// whose headers do not mix with the control layer's. The library's run-tree path must be set
// (UseRunTreeSevenZip).
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fileops/engine/IFileOpProgress.h"

namespace qztest {

struct TTestEntry {
  std::wstring Name;
  std::string Data;
  bool Folder = false;
  FILETIME Time{0x12345600u, 0x01D9A000u};
};

// Format 0x01 zip, 0x07 7z; Level 0 stores the data as they are, -1 leaves the library's default.
void MakeTestArchive(const std::wstring& File, std::uint8_t FormatId, const std::vector<TTestEntry>& Entries,
                     int Level = -1);
// A stored zip of Entries whose entry Damaged has one byte of its data flipped (its data must be
// long and varied enough to be found in the file).
void MakeDamagedZip(const std::wstring& File, const std::vector<TTestEntry>& Entries, const std::wstring& Damaged);
// The entries of an archive in their order: path and data (a folder's data empty, a damaged
// entry's "<damaged>").
std::vector<std::pair<std::wstring, std::string>> ReadTestArchive(const std::wstring& File, std::uint8_t FormatId);
// Entries of Archive extracted to Dst by the archive location's worker in the foreground, each
// run with a progress window from Progress; the run's outcome (false when it reported a failure).
bool ExtractInForeground(const std::wstring& Archive, const std::vector<std::wstring>& Entries, const std::wstring& Dst,
                         std::function<std::shared_ptr<IFileOpProgress>()> Progress);

}  // namespace qztest
