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
// - at the moment the operation starts, each group of copies is looked at again on disk
//   (CheckDupRemoval): its ticked copies go only when each is still as the scan saw it and one
//   unticked copy, a file of its own (no link to a ticked one), is too and still holds the same
//   bytes; that copy is then held open against writing and deleting until the operation ended.
//   A group that fails is left out whole. An empty file or folder of the empty listings that
//   changed, went away or has been filled since the scan is left out alone.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hashing/duplicates/uDuplicateFinder.h"
#include "platform/rtl/Handles.h"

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

// Why a copy, or the group it belongs to, is left out by the checks made before removal.
enum TDupSkipReason {
  dsrGone,            // Path is no longer there
  dsrChanged,         // Path's size or modification time differ from the scan's
  dsrNotEmpty,        // the empty folder Path holds something now
  dsrUnreadable,      // Path cannot be opened or read (or is held by another program)
  dsrSameFile,        // Path, unticked, is the same file as the ticked Other (a hard or symbolic link)
  dsrContentDiffers,  // Path, unticked, no longer holds the same bytes as the ticked Other
  dsrNoCopyStays,     // every copy of the group is ticked
};
struct TDupSkip {
  TDupSkipReason Reason;
  std::wstring Path, Other;
  bool operator==(const TDupSkip& O) const { return Reason == O.Reason && Path == O.Path && Other == O.Other; }
};

// The selected items split into those still as the scan saw them (same size and modification
// time; an empty folder still empty) and those changed or gone since, each with its reason.
struct TDupCheckResult {
  std::vector<std::wstring> Ready;
  std::vector<TDupSkip> Skipped;
};
TDupCheckResult CheckDupItems(const std::vector<const TDuplicateItem*>& Items);

// A group left out of the removal, with what was found.
struct TDupLeftOut {
  int GroupIndex = -1;
  std::vector<TDupSkip> Reasons;
};

// What may go, checked on disk just before an operation starts; the copies that stay are held
// open (reading shared, writing and deleting refused) as long as this object lives.
class TDupRemovalCheck {
 public:
  TDupRemovalCheck() = default;
  TDupRemovalCheck(const TDupRemovalCheck&) = delete;
  TDupRemovalCheck& operator=(const TDupRemovalCheck&) = delete;

  std::vector<std::wstring> Ready;  // the ticked paths that may go, in group order
  // Copies: one entry per group left out whole. Empty listings: one entry per group with its
  // left-out items (the other items of the group go on).
  std::vector<TDupLeftOut> LeftOut;

  // Takes Handle over: it is closed when this object goes.
  void HoldOpen(TFileHandle Handle) { FKeepers.push_back(std::move(Handle)); }

 private:
  std::vector<TFileHandle> FKeepers;
};

// Copies (the content and the name-and-size listings) checks every group with a ticked item as
// described at the top; otherwise (empty files and folders) each ticked item alone
// (CheckDupItems). Progress gets the bytes compared so far and the bytes to compare.
std::unique_ptr<TDupRemovalCheck> CheckDupRemoval(
    const TDuplicateGroups& Groups, bool Copies,
    const std::function<void(std::uint64_t Done, std::uint64_t Total)>& Progress = {});
