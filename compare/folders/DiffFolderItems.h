#pragma once
// The folder compare without its controls: both folder trees walked into item lists, their entries
// paired by relative path, every pair tested (existence, date, size, name case, content) and the
// result assembled as one tree of difference items that both sides of the frame show and that a
// synchronisation acts on. Also what is decided over that tree alone: the display filters, the
// permission of an operation mark, the status text of an item, the text report and the lists a
// synchronisation hands to the copy engine.
//
// What the result promises, whatever the disk does during a run:
// - a folder that cannot be listed is "undetermined" (esUnk), and so is everything below it in
//   the result, so it is never shown as empty and nothing in it is offered as missing on a side;
// - a pair whose content cannot be read (locked, vanished, a read error) is "different" with its
//   ReadError set, never "identical", and the run goes on;
// - an abort (CheckPoint answering true) leaves no assembled result.
//
// The walk, the content test and the listing run on the worker thread; CheckPoint is where the
// worker may wait (pause) or stop, and Progress where it may report its counts.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TFolderItem {
  std::wstring AbsolutePath;
  std::wstring RelativePath;
  // The pairing key: RelativePath for a file, "/" + RelativePath for a folder, so that a file and
  // a folder of one name never pair.
  std::wstring RelativePathForCompare;
  std::wstring Name;
  std::int64_t Size = 0;  // -1 for a folder
  FILETIME ModDate{};
  std::uint32_t CRC32Content = 0;
  bool IsFolder = false;
  bool IsSysOrHidden = false;
  TFolderItem* ParentItem = nullptr;
  bool InternalHit = false;
  bool FolderCrawled = false;
  DWORD Attributes = 0;  // as listed
  // The key's sort key in the keys' order (bytes compared as memcmp does), made for the pairing.
  std::string SortKey;
};

enum TExistenceInSide { esUnk, esLeft, esRight, esBoth };

enum TOperationTodo {
  otNone,
  otCopyLTR,
  otCopyRTL,
  otMoveLTR,
  otMoveRTL,
  otDelLeft,
  otDelRight,
  otDelBoth,
  otCompare,
  otQuickViewLeft,
  otQuickViewRight,
  otEditLeft,
  otEditRight
};

// CommentID bits.
enum : std::uint8_t {
  cmtTested = 1,
  cmtMissingLeft = 2,
  cmtMissingRight = 4,
  cmtContent = 8,
  cmtSize = 16,
  cmtDate = 32,
  cmtCase = 64,
  cmtIgnored = 128
};

struct TFolderDiffItem {
  TOperationTodo OperationTodo = otNone;
  TExistenceInSide Existence = esUnk;
  bool Modified = false;
  bool IsFolder = false;
  std::uint8_t CommentID = 0;
  // The content of the pair could not be read to its end (locked, vanished, read error): the
  // pair counts as different.
  bool ReadError = false;
  std::wstring DisplayName;
  TFolderDiffItem* ParentItem = nullptr;
  std::vector<TFolderDiffItem*> ChildrenItems;
  int IconIndex = -1;
  TFolderItem* FolderItem1 = nullptr;
  TFolderItem* FolderItem2 = nullptr;
  void* Node1 = nullptr;
  void* Node2 = nullptr;
  bool IsVisible = true;
};

// The answer of a content comparison.
enum class TContentResult { Identical, Different, Unreadable, HardLinked };
// Reads both files to their ends; a file that cannot be opened or read gives Unreadable. With
// SkipHardLinked, a file with more than one name gives HardLinked before anything is read (the
// question asked of the handles the comparison opens anyway).
TContentResult CompareFileContents(const std::wstring& File1, const std::wstring& File2, bool SkipHardLinked);

struct TFolderCompareSettings {
  bool Recursive = true, IgnoreNameCase = true, IgnoreContent = true, IgnoreDate = true, IgnoreHardLinks = true,
       IgnoreOnlineOnly = true, IgnoreReparse = true;
  std::wstring Mask = L"*";
  std::wstring MaskExclude;
};

// One listed entry of a folder; the walk's view of the disk, replaceable in tests.
using TFolderLister = std::function<bool(const std::wstring& Folder, std::vector<WIN32_FIND_DATAW>& Entries)>;
// FindFirstFileW/FindNextFileW over Folder\* (without "." and ".."); false when it cannot be listed.
bool ListFolderEntries(const std::wstring& Folder, std::vector<WIN32_FIND_DATAW>& Entries);

class TFolderCompare {
 public:
  TFolderCompare();
  std::wstring FFolderPath1, FFolderPath2;
  TFolderCompareSettings Settings;
  std::vector<std::unique_ptr<TFolderItem>> FFolderItems1, FFolderItems2;
  std::vector<std::unique_ptr<TFolderDiffItem>> FFolderDiffItems;
  std::vector<TFolderDiffItem*> FVTVRootList;
  std::int64_t ItemsTotalFoldersA = 0, ItemsTotalFilesA = 0, ItemsTotalFileSizeA = 0;
  std::int64_t ItemsTotalFoldersB = 0, ItemsTotalFilesB = 0, ItemsTotalFileSizeB = 0;
  std::atomic<std::int64_t> NumberItemsToCompare{0}, NumberItemsCompared{0};
  // Content reads that failed during the last run (locked, vanished or unreadable files).
  std::int64_t ReadErrors = 0;
  // A compared folder itself could not be listed (1 left, 2 right): the run has no result.
  int RootUnreadable = 0;

  // Where the worker may wait or stop: true stops the run. Unset: never stops.
  std::function<bool()> CheckPoint;
  // The counts changed (after every entry of the walk and every pair).
  std::function<void()> Progress;
  TFolderLister Lister = ListFolderEntries;
  std::function<TContentResult(const std::wstring&, const std::wstring&, bool)> ContentTest = CompareFileContents;

  void Clear();
  bool CollectFolderItems(const std::wstring& Folder, const std::wstring& RelativePrefix,
                          std::vector<std::unique_ptr<TFolderItem>>& List, bool IncludeHidden, TFolderItem* Parent);
  // The whole run; false when it was stopped (then no result tree is assembled).
  bool CompareFolders();
  void CompareItemPair(TFolderDiffItem& Item);

 private:
  std::int64_t cntFolders = 0, cntFiles = 0, cntTotSize = 0;
  bool Stopped();
  bool ContentCompareAllowed(TFolderDiffItem& Item);
  void AssembleTree();
};

// ---- Over the result --------------------------------------------------------------------------

struct TDisplayFilters {
  bool ShowDiffOnBoth = true, ShowDiffOnLeft = true, ShowDiffOnRight = true, ShowSimilar = true;
};
// Sets IsVisible of every item (identical folders without visible rows below them hide too when
// similar items are not shown).
void SetItemsVisibility(const std::vector<std::unique_ptr<TFolderDiffItem>>& Items, const TDisplayFilters& F);
// Whether an operation (a TOperationTodo value) may be asked for an item.
bool OperationAllowed(int Tag, const TFolderDiffItem& Item);
// A row that counts for the moves between differences.
inline bool IsDifference(const TFolderDiffItem& I) { return I.Existence != esBoth || I.Modified; }
// The status line of an item, from its CommentID (the texts from the language constants).
std::wstring DiffStatusText(const TFolderDiffItem& Item);
// The text report, UTF-8 without byte-order mark, CRLF; Stamp is the header's time and zone.
std::string FolderDiffReportText(const TFolderCompare& C, const std::wstring& Stamp);
// Writes the report; raises Exception when the file cannot be written.
void SaveFolderDiffReport(const TFolderCompare& C, const std::wstring& Path);

// The lists of a synchronisation: pairs of lines, source then destination (an empty destination
// for deletions).
struct TSyncLists {
  std::vector<std::wstring> CopyLTR, CopyRTL, MoveLTR, MoveRTL, DelL, DelR;
};
using TExistsOnDisk = std::function<bool(const std::wstring& Path, bool Folder)>;
bool ItemExistsOnDisk(const std::wstring& Path, bool Folder);
// Items in tree order (parents before their children), the order of the right tree's rows.
std::vector<TFolderDiffItem*> ItemsInTreeOrder(const TFolderCompare& C);
// The copy and move lists of the marks (sources that left the disk are left out; an item whose
// marked ancestor is in the same list is left out: the ancestor's operation carries it).
void BuildCopyMoveLists(const TFolderCompare& C, TSyncLists& L, const TExistsOnDisk& Exists = ItemExistsOnDisk);
// The deletion lists (children before their folders).
void BuildDeletionLists(const TFolderCompare& C, TSyncLists& L, const TExistsOnDisk& Exists = ItemExistsOnDisk);
// A pair list as the copy engine takes it, with every folder of it expanded into its content
// (all of it, hidden entries too: a folder copy or move carries everything in it). For a
// deletion (ChildrenFirst) a folder's content comes before the folder.
std::vector<std::wstring> ExpandFolderPairs(const std::vector<std::wstring>& Pairs, bool ChildrenFirst);
