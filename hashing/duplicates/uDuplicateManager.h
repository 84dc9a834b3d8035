#pragma once
// The duplicate finder's auto-selection: TDuplicateManager ticks copies in the groups of the last
// listing by one of six rules (keep the oldest, the most recent, the first or the last copy; or
// select by file-name mask or by folder). It only sets the items' Selected flags; removing goes
// through the manage dialog, which first runs the checks below.
//
// What a user can count on before anything is moved or recycled:
// - a group of copies in which every copy is ticked is refused as a whole (GroupsFullySelected):
//   the mask and folder rules can tick every copy of a group, and removing them all would lose
//   the file's only content;
// - a copy that changed or went away since the scan, or an empty folder that has been filled
//   since, is left out and reported (CheckDupItems): the scan's verdict no longer holds for it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hashing/duplicates/uDuplicateFinder.h"

class TDuplicateManager {
 public:
  explicit TDuplicateManager(TDuplicateGroups* AGroups) : FGroups(AGroups) {}
  ~TDuplicateManager() = default;
  TDuplicateManager(const TDuplicateManager&) = delete;
  TDuplicateManager& operator=(const TDuplicateManager&) = delete;

  const std::wstring& Mask() const { return FMask; }
  void SetMask(const std::wstring& Value) { FMask = Value; }
  // Keeps a sorted copy of the folders; nullptr leaves them unset (the folder rule then selects
  // nothing).
  void SetFolders(const TStrings* Value);
  std::uint8_t DateToUse() const { return FDateToUse; }
  void SetDateToUse(std::uint8_t Value) { FDateToUse = Value; }

  // Mode 1 keep oldest, 2 keep most recent, 3 keep first, 4 keep last, 5 by file-name mask, 6 by
  // folder; any other mode only clears every tick.
  void AutoSelect(int Mode);

 private:
  TDateTime DateOf(const TDuplicateItem& Item) const;
  bool InFolders(const std::wstring& Folder) const;

  TDuplicateGroups* FGroups;  // not owned
  std::wstring FMask;
  std::unique_ptr<TStringList> FFolders;
  std::uint8_t FDateToUse = 1;  // 1 LastModified, 2 LastAccessed, 3 Created
};

// An item's folder as the folder rule and its folder list name it: the full path without the
// file name, without a trailing backslash except for a drive root ("C:\").
std::wstring DupItemFolder(const std::wstring& FullPath);

// The folders of every item of every group, sorted and unique, letter case ignored.
std::vector<std::wstring> DupItemFolders(const TDuplicateGroups& Groups);

// Indexes of the groups whose every item is selected (groups of one item included).
std::vector<int> GroupsFullySelected(const TDuplicateGroups& Groups);

// The selected items split into those still as the scan saw them (same size and modification
// time) and those changed or gone since, each with the reason.
struct TDupCheckResult {
  std::vector<std::wstring> Ready;
  std::vector<std::wstring> Skipped;  // "path: reason"
};
TDupCheckResult CheckDupItems(const std::vector<const TDuplicateItem*>& Items);
