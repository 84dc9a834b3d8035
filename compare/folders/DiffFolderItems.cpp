/*
 * Lists two folder trees, pairs their entries by relative path, tests each pair's date, size, name
 * case and (optionally) bytes, and builds a tree of diff items that the functions below filter,
 * report on and turn into synchronisation lists. CompareFolders drives it: CollectFolderItems
 * fills FFolderItems1 and FFolderItems2 through Lister, both lists are sorted by locale sort key,
 * each left item is matched by binary search, CompareItemPair fills each TFolderDiffItem, and
 * AssembleTree links parents and children. A later call with FFolderDiffItems already filled
 * re-tests the existing pairs without listing again. CheckPoint can stop the run at many points,
 * and Progress is called as counts change.
 */
#include "compare/folders/DiffFolderItems.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "compare/engine/DiffReport.h"
#include "foundation/lang/DKLang.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

// An empty string stays empty; any other string ends with exactly the one backslash it may already
// have had.
std::wstring WithBackslash(std::wstring S) {
  if (!S.empty() && S.back() != L'\\') S += L'\\';
  return S;
}

// "\\?\" before a path too long for the plain form.
std::wstring Long(const std::wstring& P) {
  // Paths shorter than MAX_PATH - 12 stay as they are, as does any path already starting with two
  // backslashes (a UNC path or one already prefixed); a longer drive path such as a 300-character
  // "C:\..." gets the prefix.
  if (P.size() < MAX_PATH - 12 || P.rfind(L"\\\\", 0) == 0) return P;
  return L"\\\\?\\" + P;
}

// The keys' order: case ignored, in the user's locale, every character counting (the default word
// order ignores hyphens and apostrophes, which would pair "a-b" with "ab"). Each key is turned
// into its sort key once, so that sorting and searching compare bytes.
constexpr DWORD kKeyOrder = NORM_IGNORECASE | SORT_STRINGSORT;

// The usual two-call pattern: the first call with no buffer returns the key's size in bytes, and
// the second fills a string of that size. The key is written as bytes, hence the cast to LPWSTR.
// When the first call fails (n is 0), the key is empty, so such items all sort together at the
// front.
std::string MakeSortKey(const std::wstring& S, DWORD Flags = kKeyOrder) {
  const int n = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_SORTKEY | Flags, S.data(), static_cast<int>(S.size()),
                              nullptr, 0, nullptr, nullptr, 0);
  std::string key(static_cast<size_t>(std::max(n, 0)), '\0');
  if (n > 0)
    LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_SORTKEY | Flags, S.data(), static_cast<int>(S.size()),
                  reinterpret_cast<LPWSTR>(key.data()), n, nullptr, nullptr, 0);
  return key;
}

// Ordinal and case-blind: it confirms that two paths with the same locale sort key really are the
// same path, since different strings can share a sort key.
bool SameKey(const std::wstring& A, const std::wstring& B) {
  return CompareStringOrdinal(A.data(), static_cast<int>(A.size()), B.data(), static_cast<int>(B.size()), TRUE) ==
         CSTR_EQUAL;
}

// Empty, "*" and "*.*" match everything without the shell call; PMSF_MULTIPLE lets Spec hold
// several patterns separated by semicolons.
bool MatchesSpec(const std::wstring& Name, const std::wstring& Spec) {
  if (Spec.empty() || Spec == L"*" || Spec == L"*.*") return true;
  return PathMatchSpecExW(Name.c_str(), Spec.c_str(), PMSF_MULTIPLE) == S_OK;
}

// A cloud file whose content is not on this machine (reading it would download it).
bool IsOnlineOnly(const TFolderItem& I) {
  constexpr DWORD kRecallOnOpen = 0x40000, kRecallOnDataAccess = 0x400000;
  // Any one of the three bits is enough.
  return (I.Attributes & (kRecallOnDataAccess | kRecallOnOpen | FILE_ATTRIBUTE_OFFLINE)) != 0;
}

}  // namespace

// Appends to Entries without clearing it and skips "." and "..". False when the folder cannot be
// opened or the listing ends on an error other than ERROR_NO_MORE_FILES; entries read before the
// break stay in Entries. GetLastError is read before FindClose, because that call can change it.
bool ListFolderEntries(const std::wstring& Folder, std::vector<WIN32_FIND_DATAW>& Entries) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileExW(Long(WithBackslash(Folder) + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return false;
  do {
    if (std::wcscmp(fd.cFileName, L".") == 0 || std::wcscmp(fd.cFileName, L"..") == 0) continue;
    Entries.push_back(fd);
  } while (FindNextFileW(h, &fd));
  const bool whole = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(h);
  // A listing that broke off is not the folder's content.
  return whole;
}

// Both files are opened with full sharing, so files that other programs hold open can still be
// read; failing to open either gives Unreadable, with the first handle closed. Blocks are compared
// in turn until a count or a byte differs. Example: two equal 600 KiB files are read as 256, 256
// and 88 KiB, and the short third read ends the loop with Identical. Because of short-circuiting,
// the second file is not read when the first read fails.
TContentResult CompareFileContents(const std::wstring& File1, const std::wstring& File2, bool SkipHardLinked) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h1 =
      CreateFileW(Long(File1).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h1 == INVALID_HANDLE_VALUE) return TContentResult::Unreadable;
  HANDLE h2 =
      CreateFileW(Long(File2).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h2 == INVALID_HANDLE_VALUE) {
    CloseHandle(h1);
    return TContentResult::Unreadable;
  }
  // The standard information holds the link count alone (the whole file information costs a
  // name look-up per file, which under Wine takes milliseconds).
  auto linked = [](HANDLE H) {
    FILE_STANDARD_INFO i{};
    return GetFileInformationByHandleEx(H, FileStandardInfo, &i, sizeof i) && i.NumberOfLinks > 1;
  };
  TContentResult r = TContentResult::Identical;
  if (SkipHardLinked && (linked(h1) || linked(h2))) {
    r = TContentResult::HardLinked;
  } else {
    // One pair of buffers per thread for all the pairs of a run.
    constexpr DWORD kBlock = 256 * 1024;
    // Allocated on a thread's first call and kept until that thread ends, so a run of many pairs
    // allocates nothing more.
    thread_local std::unique_ptr<char[]> b1(new char[kBlock]), b2(new char[kBlock]);
    for (;;) {
      DWORD n1 = 0, n2 = 0;
      if (!ReadFile(h1, b1.get(), kBlock, &n1, nullptr) || !ReadFile(h2, b2.get(), kBlock, &n2, nullptr)) {
        r = TContentResult::Unreadable;
        break;
      }
      if (n1 != n2 || std::memcmp(b1.get(), b2.get(), n1) != 0) {
        r = TContentResult::Different;
        break;
      }
      if (n1 < kBlock) break;  // both ended (a file of a whole number of blocks ends with a read of 0)
    }
  }
  CloseHandle(h1);
  CloseHandle(h2);
  return r;
}

TFolderCompare::TFolderCompare() = default;

// Resets results and counters, but keeps the folder paths, the settings and the callbacks.
void TFolderCompare::Clear() {
  FVTVRootList.clear();
  FFolderDiffItems.clear();
  FFolderItems1.clear();
  FFolderItems2.clear();
  ItemsTotalFoldersA = ItemsTotalFilesA = ItemsTotalFileSizeA = 0;
  ItemsTotalFoldersB = ItemsTotalFilesB = ItemsTotalFileSizeB = 0;
  NumberItemsToCompare = 0;
  NumberItemsCompared = 0;
  ReadErrors = 0;
  RootUnreadable = 0;
}

// True only when a CheckPoint callback is set and it asks to stop.
bool TFolderCompare::Stopped() { return CheckPoint && CheckPoint(); }

// Depth-first, with each folder's item pushed before its contents, so List is in pre-order and
// ParentItem points to an item already in the list. False only when this folder itself cannot be
// listed; then nothing is added from it. A subfolder that fails sets only that subfolder's
// FolderCrawled. The cnt counters add up across the recursion, and CompareFolders resets them
// between sides.
bool TFolderCompare::CollectFolderItems(const std::wstring& Folder, const std::wstring& RelativePrefix,
                                        std::vector<std::unique_ptr<TFolderItem>>& List, bool IncludeHidden,
                                        TFolderItem* Parent) {
  const std::wstring folder = WithBackslash(Folder);
  std::vector<WIN32_FIND_DATAW> entries;
  if (!Lister(folder, entries)) return false;
  for (const WIN32_FIND_DATAW& fd : entries) {
    if (Stopped()) break;
    // Both root calls pass false, so a hidden folder is skipped together with everything below it.
    if (!IncludeHidden && (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
    const bool isFolder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::wstring name = fd.cFileName;
    // The masks filter files only. Folders are always kept so that files below them can be found.
    // A file matching MaskExclude is dropped even when it matches Mask.
    const bool kept = isFolder || (MatchesSpec(name, Settings.Mask) &&
                                   (Settings.MaskExclude.empty() || !MatchesSpec(name, Settings.MaskExclude)));
    if (kept) {
      auto item = std::make_unique<TFolderItem>();
      TFolderItem* it = item.get();
      it->ParentItem = Parent;
      it->IsFolder = isFolder;
      it->Attributes = fd.dwFileAttributes;
      if (isFolder) {
        // Folders get -1, so two folders never differ by size.
        it->Size = -1;
        ++cntFolders;
      } else {
        // High and low halves joined: high 1 and low 5 give 4,294,967,301 bytes.
        it->Size = static_cast<std::int64_t>((static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow);
        ++cntFiles;
        cntTotSize += it->Size;
      }
      it->ModDate = fd.ftLastWriteTime;
      it->IsSysOrHidden = (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
      it->AbsolutePath = folder + name;
      it->RelativePath = RelativePrefix + name;
      // The "/" before folder paths keeps a folder and a file of the same name from ever pairing,
      // because their keys differ.
      it->RelativePathForCompare = isFolder ? L"/" + it->RelativePath : it->RelativePath;
      it->Name = name;
      List.push_back(std::move(item));
      // Reparse points (junctions, links) are not descended when IgnoreReparse is set. The item is
      // already owned by List, and it still points to the same heap object after List grows, so
      // the child items can refer to it as their parent.
      if (isFolder && Settings.Recursive &&
          !(Settings.IgnoreReparse && (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)))
        it->FolderCrawled = CollectFolderItems(it->AbsolutePath, it->RelativePath + L"\\", List, IncludeHidden, it);
    }
    // Recounted from both lists as they grow, so the total rises while the listing runs and
    // nothing counts as compared yet.
    NumberItemsToCompare = static_cast<std::int64_t>(FFolderItems1.size() + FFolderItems2.size());
    NumberItemsCompared = 0;
    if (Progress) Progress();
  }
  return true;
}

// Only a pair of files of equal size goes on to a byte comparison; a size difference has already
// been marked. cmtIgnored is set only when a reparse point or an online-only file blocks the test,
// not when content testing is off.
bool TFolderCompare::ContentCompareAllowed(TFolderDiffItem& Item) {
  const TFolderItem& L = *Item.FolderItem1;
  const TFolderItem& R = *Item.FolderItem2;
  if (Settings.IgnoreContent || L.IsFolder || R.IsFolder || L.Size != R.Size) return false;
  if (Settings.IgnoreReparse &&
      ((L.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) || (R.Attributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
    Item.CommentID |= cmtIgnored;
    return false;
  }
  // Hard links are asked of the files once they are open for the comparison (CompareItemPair); a
  // cloud file is never opened, as that would fetch it.
  if (!Settings.IgnoreOnlineOnly || (!IsOnlineOnly(L) && !IsOnlineOnly(R))) return true;
  Item.CommentID |= cmtIgnored;
  return false;
}

// Every result field is reset first, so the same item can be tested again on a refresh; the tree
// links are cleared here and rebuilt by AssembleTree. Setting InternalHit on a right item tells
// CompareFolders that it has been paired. When nothing differs, CommentID stays exactly cmtTested,
// which DiffStatusText reads as identical.
void TFolderCompare::CompareItemPair(TFolderDiffItem& Item) {
  Item.Existence = esUnk;
  Item.Modified = false;
  Item.ReadError = false;
  Item.CommentID = cmtTested;
  Item.ParentItem = nullptr;
  Item.ChildrenItems.clear();
  Item.Node1 = Item.Node2 = nullptr;
  TFolderItem* L = Item.FolderItem1;
  TFolderItem* R = Item.FolderItem2;
  if (L && R) {
    L->InternalHit = R->InternalHit = true;
    Item.IsFolder = R->IsFolder;
    Item.DisplayName = R->Name;
    // A folder pair is known to be on both sides only when both folders were listed; otherwise it
    // stays undetermined.
    Item.Existence = (!R->IsFolder || (L->FolderCrawled && R->FolderCrawled)) ? esBoth : esUnk;
    auto mark = [&Item](std::uint8_t Bit) {
      Item.CommentID |= Bit;
      Item.Modified = true;
    };
    if (!Settings.IgnoreDate && CompareFileTime(&L->ModDate, &R->ModDate) != 0) mark(cmtDate);
    if (L->Size != R->Size) mark(cmtSize);
    // Flags 0 compare with case, so paths that paired case-blind but differ in case get cmtCase.
    if (!Settings.IgnoreNameCase &&
        CompareStringW(LOCALE_USER_DEFAULT, 0, L->RelativePath.data(), static_cast<int>(L->RelativePath.size()),
                       R->RelativePath.data(), static_cast<int>(R->RelativePath.size())) != CSTR_EQUAL)
      mark(cmtCase);
    if (ContentCompareAllowed(Item)) {
      switch (ContentTest(L->AbsolutePath, R->AbsolutePath, Settings.IgnoreHardLinks)) {
        case TContentResult::Identical: break;
        case TContentResult::HardLinked: Item.CommentID |= cmtIgnored; break;
        case TContentResult::Different: mark(cmtContent); break;
        case TContentResult::Unreadable:
          // Never "identical" on the word of a file that could not be read.
          mark(cmtContent);
          Item.ReadError = true;
          ++ReadErrors;
          break;
      }
    }
  } else if (L) {
    L->InternalHit = true;
    // CommentID is replaced, not ORed, and a folder that could not be listed stays undetermined.
    Item.Existence = (L->IsFolder && !L->FolderCrawled) ? esUnk : esLeft;
    Item.CommentID = cmtMissingRight;
    Item.IsFolder = L->IsFolder;
    Item.DisplayName = L->Name;
  } else if (R) {
    R->InternalHit = true;
    Item.Existence = (R->IsFolder && !R->FolderCrawled) ? esUnk : esRight;
    Item.CommentID = cmtMissingLeft;
    Item.IsFolder = R->IsFolder;
    Item.DisplayName = R->Name;
  }
}

// Returns true at once, changing nothing, when either path is empty. With FFolderDiffItems empty
// it lists, sorts and pairs. Otherwise it re-tests the stored pairs with the stored dates and
// sizes, reading only the contents again. False when stopped or when a root cannot be listed.
bool TFolderCompare::CompareFolders() {
  if (FFolderPath1.empty() || FFolderPath2.empty()) return true;
  NumberItemsToCompare = 0;
  NumberItemsCompared = 0;
  ReadErrors = 0;
  RootUnreadable = 0;
  if (FFolderDiffItems.empty()) {
    FFolderItems1.clear();
    FFolderItems2.clear();
    cntFolders = cntFiles = cntTotSize = 0;
    // The right side is listed only when the left succeeded, and RootUnreadable records the side
    // that failed: 1 for left, 2 for right.
    if (!Stopped() && !CollectFolderItems(FFolderPath1, L"", FFolderItems1, false, nullptr)) RootUnreadable = 1;
    ItemsTotalFoldersA = cntFolders, ItemsTotalFilesA = cntFiles, ItemsTotalFileSizeA = cntTotSize;
    cntFolders = cntFiles = cntTotSize = 0;
    if (!RootUnreadable && !Stopped() && !CollectFolderItems(FFolderPath2, L"", FFolderItems2, false, nullptr))
      RootUnreadable = 2;
    ItemsTotalFoldersB = cntFolders, ItemsTotalFilesB = cntFiles, ItemsTotalFileSizeB = cntTotSize;
    // A compared folder that cannot be listed would show everything as missing on its side.
    if (RootUnreadable) {
      FFolderItems1.clear();
      FFolderItems2.clear();
      return false;
    }
    if (Stopped()) return false;
    // Each key is made once before sorting, so the sort and the search compare bytes only.
    for (auto* list : {&FFolderItems1, &FFolderItems2})
      for (auto& i : *list) i->SortKey = MakeSortKey(i->RelativePathForCompare);
    auto byKey = [](const std::unique_ptr<TFolderItem>& A, const std::unique_ptr<TFolderItem>& B) {
      return A->SortKey < B->SortKey;
    };
    // Stable, so items with equal keys keep their listing order.
    std::stable_sort(FFolderItems1.begin(), FFolderItems1.end(), byKey);
    std::stable_sort(FFolderItems2.begin(), FFolderItems2.end(), byKey);
    NumberItemsToCompare = static_cast<std::int64_t>(FFolderItems1.size() + FFolderItems2.size());
    NumberItemsCompared = 0;
    if (Progress) Progress();
    if (Stopped()) return false;
    for (auto& i : FFolderItems1) i->InternalHit = false;
    for (auto& i : FFolderItems2) i->InternalHit = false;
    // Only a capacity hint: every left item, plus an eighth of the right ones as a guess at
    // right-only items.
    FFolderDiffItems.reserve(FFolderItems1.size() + FFolderItems2.size() / 8);
    for (auto& left : FFolderItems1) {
      auto d = std::make_unique<TFolderDiffItem>();
      d->FolderItem1 = left.get();
      const std::wstring& key = left->RelativePathForCompare;
      // Finds the first right item with the same sort key, then walks that run of equal keys and
      // takes the first one that SameKey confirms. A left item that finds none gets a null
      // FolderItem2 and becomes left-only.
      auto at =
          std::lower_bound(FFolderItems2.begin(), FFolderItems2.end(), left->SortKey,
                           [](const std::unique_ptr<TFolderItem>& A, const std::string& K) { return A->SortKey < K; });
      for (; at != FFolderItems2.end() && (*at)->SortKey == left->SortKey; ++at)
        if (SameKey((*at)->RelativePathForCompare, key)) {
          d->FolderItem2 = at->get();
          break;
        }
      CompareItemPair(*d);
      FFolderDiffItems.push_back(std::move(d));
      ++NumberItemsCompared;
      if (Stopped()) return false;
      if (Progress) Progress();
    }
    // Right items not paired above become right-only items. Every right item is counted, so
    // NumberItemsCompared ends at NumberItemsToCompare.
    for (auto& right : FFolderItems2) {
      if (!right->InternalHit) {
        auto d = std::make_unique<TFolderDiffItem>();
        d->FolderItem2 = right.get();
        CompareItemPair(*d);
        FFolderDiffItems.push_back(std::move(d));
      }
      ++NumberItemsCompared;
      if (Stopped()) return false;
      if (Progress) Progress();
    }
  } else {
    // Refresh: CompareItemPair is run again on each existing pair, and each OperationTodo is
    // cleared.
    NumberItemsToCompare = static_cast<std::int64_t>(FFolderDiffItems.size());
    for (size_t i = 0; i < FFolderDiffItems.size(); ++i) {
      FFolderDiffItems[i]->OperationTodo = otNone;
      CompareItemPair(*FFolderDiffItems[i]);
      NumberItemsCompared = static_cast<std::int64_t>(i + 1);
      if (Stopped()) return false;
      if (Progress) Progress();
    }
  }
  if (Stopped()) return false;
  AssembleTree();
  return true;
}

// Each item's parent is found by mapping every TFolderItem, left and right, to the diff item
// holding it, then looking up ParentItem: the left side first, then the right. ChildrenItems are
// filled here, before the reordering below, so they keep the pairing order. The flat list and the
// roots take the folders-first order.
void TFolderCompare::AssembleTree() {
  // Each item's parent is the item of its entry's folder: a map instead of testing every item
  // against every other.
  std::unordered_map<const TFolderItem*, TFolderDiffItem*> of;
  of.reserve(FFolderDiffItems.size() * 2);
  for (auto& d : FFolderDiffItems) {
    if (d->FolderItem1) of[d->FolderItem1] = d.get();
    if (d->FolderItem2) of[d->FolderItem2] = d.get();
  }
  auto parentOf = [&of](const TFolderItem* I) -> TFolderDiffItem* {
    if (!I || !I->ParentItem) return nullptr;
    auto it = of.find(I->ParentItem);
    return it == of.end() ? nullptr : it->second;
  };
  for (auto& q : FFolderDiffItems) {
    TFolderDiffItem* p = parentOf(q->FolderItem1);
    if (!p) p = parentOf(q->FolderItem2);
    if (!p || p == q.get()) continue;
    q->ParentItem = p;
    p->ChildrenItems.push_back(q.get());
  }
  // Folders first, then display names without regard to case in the user's locale, each name
  // turned into its sort key once.
  std::vector<std::pair<std::string, size_t>> order;
  order.reserve(FFolderDiffItems.size());
  for (size_t i = 0; i < FFolderDiffItems.size(); ++i) {
    const TFolderDiffItem& d = *FFolderDiffItems[i];
    // The leading byte 0 for folders and 1 for files puts every folder before every file. After it
    // comes the case-blind locale key of the display name.
    order.emplace_back((d.IsFolder ? '\0' : '\1') + MakeSortKey(d.DisplayName, NORM_IGNORECASE), i);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  std::vector<std::unique_ptr<TFolderDiffItem>> sorted;
  sorted.reserve(order.size());
  // Only the owning pointers move; the objects stay where they are, so ParentItem and
  // ChildrenItems remain valid.
  for (auto& o : order) sorted.push_back(std::move(FFolderDiffItems[o.second]));
  FFolderDiffItems = std::move(sorted);
  FVTVRootList.clear();
  for (auto& d : FFolderDiffItems)
    if (!d->ParentItem) FVTVRootList.push_back(d.get());
  // Below an undetermined folder nothing is known of the other side.
  std::function<void(TFolderDiffItem*, bool)> inherit = [&inherit](TFolderDiffItem* I, bool Unknown) {
    if (Unknown) I->Existence = esUnk;
    for (TFolderDiffItem* c : I->ChildrenItems) inherit(c, I->Existence == esUnk);
  };
  for (TFolderDiffItem* r : FVTVRootList) inherit(r, false);
}

// ---- Over the result --------------------------------------------------------------------------

void SetItemsVisibility(const std::vector<std::unique_ptr<TFolderDiffItem>>& Items, const TDisplayFilters& F) {
  // An item is hidden when its category's filter is off. Identical files are hidden unless
  // ShowSimilar is set, while identical folders pass this test and are judged below. Undetermined
  // items are never hidden here.
  for (auto& p : Items) {
    TFolderDiffItem& i = *p;
    i.IsVisible = true;
    if ((i.Existence == esBoth && i.Modified && !F.ShowDiffOnBoth) || (i.Existence == esLeft && !F.ShowDiffOnLeft) ||
        (i.Existence == esRight && !F.ShowDiffOnRight) ||
        (!i.IsFolder && i.Existence == esBoth && !i.Modified && !F.ShowSimilar))
      i.IsVisible = false;
  }
  // With similar items shown, identical folders stay as well.
  if (F.ShowSimilar) return;
  // An identical folder with nothing visible below it goes too (deepest first, so a chain of them
  // goes at once).
  std::function<bool(TFolderDiffItem*)> visibleBelow = [&visibleBelow](TFolderDiffItem* I) {
    // Children are judged before their parent, and a child hidden in its own call counts as not
    // visible. Example: in A\B\C, where C is a hidden identical file and A and B are identical
    // folders, B and then A are hidden in the same walk.
    bool any = false;
    for (TFolderDiffItem* c : I->ChildrenItems) {
      const bool below = visibleBelow(c);
      any = any || c->IsVisible || below;
    }
    if (I->IsFolder && I->IsVisible && I->Existence == esBoth && !I->Modified && !any) I->IsVisible = false;
    return any;
  };
  // Only roots start a walk; the recursion reaches every item below them.
  for (auto& p : Items)
    if (!p->ParentItem) visibleBelow(p.get());
}

// Copy and move need a one-sided item on the source side or a modified pair; delete needs the item
// on that side; compare, view and edit need a file. An undetermined item allows none of these, and
// any other tag is allowed.
bool OperationAllowed(int Tag, const TFolderDiffItem& I) {
  const TExistenceInSide E = I.Existence;
  const bool M = I.Modified, F = I.IsFolder;
  switch (Tag) {
    case otCopyLTR:
    case otMoveLTR: return E == esLeft || (E == esBoth && M);
    case otCopyRTL:
    case otMoveRTL: return E == esRight || (E == esBoth && M);
    case otDelLeft: return E == esLeft || E == esBoth;
    case otDelRight: return E == esRight || E == esBoth;
    case otDelBoth: return E == esBoth;
    case otCompare: return E == esBoth && !F;
    case otQuickViewLeft:
    case otEditLeft: return (E == esLeft || E == esBoth) && !F;
    case otQuickViewRight:
    case otEditRight: return (E == esRight || E == esBoth) && !F;
    default: return true;
  }
}

// Each part reads "- text ". An undetermined folder with no missing mark gets only the unknown
// text. Identical and the two missing texts need CommentID to equal that exact bit. The content
// text replaces what came before, while the later parts are appended: size plus date gives two
// parts.
std::wstring DiffStatusText(const TFolderDiffItem& Item) {
  auto part = [](const wchar_t* Key) { return L"- " + GetLangConstant(Key) + L" "; };
  const std::uint8_t id = Item.CommentID;
  std::wstring s;
  if (Item.Existence == esUnk && !(id & (cmtMissingLeft | cmtMissingRight)) && Item.IsFolder)
    return part(L"QZDiffStatusUnkErr");
  if (id == cmtTested) s = part(L"QZDiffStatusIdentical");
  if (id == cmtMissingLeft) s = part(L"QZDiffStatusMissLeft");
  if (id == cmtMissingRight) s = part(L"QZDiffStatusMissRight");
  if (id & cmtContent) s = part(L"QZDiffStatusDifferentContent");
  if (id & cmtSize) s += part(L"QZDiffStatusDifferentSize");
  if (id & cmtDate) s += part(L"QZDiffStatusDifferentDate");
  if (id & cmtCase) s += part(L"QZDiffStatusDifferentCase");
  if (id & cmtIgnored) s += part(L"QZDiffStatusComparisonIgnored");
  if (Item.ReadError) s += part(L"QZDiffStatusReadError");
  return s;
}

// Two header lines name the roots with Stamp, then comes one CRLF-ended line per item, in the
// order of FFolderDiffItems after AssembleTree. Undetermined items show the relative path of
// whichever side exists. The text is encoded as UTF-8.
std::string FolderDiffReportText(const TFolderCompare& C, const std::wstring& Stamp) {
  std::wstring out;
  out += L"--- " + C.FFolderPath1 + L" " + Stamp + L"\r\n";
  out += L"+++ " + C.FFolderPath2 + L" " + Stamp + L"\r\n";
  out += L"\r\n";
  for (const auto& p : C.FFolderDiffItems) {
    const TFolderDiffItem& i = *p;
    switch (i.Existence) {
      case esBoth:
        out += std::wstring(i.IsFolder ? L"Folders " : L"Files ") +
               (i.Modified ? L"are different " : L"are identical ") + i.FolderItem1->AbsolutePath + L" and " +
               i.FolderItem2->AbsolutePath;
        break;
      case esLeft:
        out += std::wstring(i.IsFolder ? L"Folder " : L"File ") + L"only in " + i.FolderItem1->AbsolutePath;
        break;
      case esRight:
        out += std::wstring(i.IsFolder ? L"Folder " : L"File ") + L"only in " + i.FolderItem2->AbsolutePath;
        break;
      case esUnk:
        out += L"Left and/or right unreadable .\\" + (i.FolderItem1   ? i.FolderItem1->RelativePath
                                                      : i.FolderItem2 ? i.FolderItem2->RelativePath
                                                                      : L"");
        break;
    }
    out += L"\r\n";
  }
  return UTF8Encode(out);
}

void SaveFolderDiffReport(const TFolderCompare& C, const std::wstring& Path) {
  const std::string text = FolderDiffReportText(C, DiffReportStampNow());
  TFileStream fs(Path, fmCreate);
  // Nothing is written for empty text.
  if (!text.empty()) fs.WriteBuffer(text.data(), static_cast<int64>(text.size()));
}

// ---- Synchronisation lists --------------------------------------------------------------------

bool ItemExistsOnDisk(const std::wstring& Path, bool Folder) {
  // True only when the path exists and its directory bit matches Folder, so a file where a folder
  // is expected counts as missing.
  const DWORD a = GetFileAttributesW(Long(Path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) == Folder;
}

// Pre-order from the roots, so each parent comes before its children.
std::vector<TFolderDiffItem*> ItemsInTreeOrder(const TFolderCompare& C) {
  std::vector<TFolderDiffItem*> out;
  out.reserve(C.FFolderDiffItems.size());
  std::function<void(TFolderDiffItem*)> walk = [&](TFolderDiffItem* I) {
    out.push_back(I);
    for (TFolderDiffItem* c : I->ChildrenItems) walk(c);
  };
  for (TFolderDiffItem* r : C.FVTVRootList) walk(r);
  return out;
}

namespace {

// Whether an ancestor of I carries one of the marks (its operation then carries I).
bool AncestorMarked(const TFolderDiffItem* I, std::initializer_list<TOperationTodo> Marks) {
  // Walks the whole parent chain up to the root.
  for (const TFolderDiffItem* p = I->ParentItem; p; p = p->ParentItem)
    for (TOperationTodo m : Marks)
      if (p->OperationTodo == m) return true;
  return false;
}

}  // namespace

// Appends source and destination pairs in tree order, for items that still exist on disk. An item
// is skipped when an ancestor carries the same operation, because that ancestor's copy or move
// covers it. A missing destination is built from the other root: a left-only "sub\a.txt" with
// right root "D:\R" goes to "D:\R\sub\a.txt". Only the same operation is checked, so a copy below
// a move is still listed.
void BuildCopyMoveLists(const TFolderCompare& C, TSyncLists& L, const TExistsOnDisk& Exists) {
  const std::wstring left = WithBackslash(C.FFolderPath1), right = WithBackslash(C.FFolderPath2);
  for (TFolderDiffItem* i : ItemsInTreeOrder(C)) {
    const TOperationTodo op = i->OperationTodo;
    const TFolderItem* l = i->FolderItem1;
    const TFolderItem* r = i->FolderItem2;
    if ((op == otCopyLTR || op == otMoveLTR) && (i->Existence == esLeft || i->Existence == esBoth) && l &&
        Exists(l->AbsolutePath, l->IsFolder) && !AncestorMarked(i, {op})) {
      auto& list = op == otCopyLTR ? L.CopyLTR : L.MoveLTR;
      list.push_back(l->AbsolutePath);
      list.push_back(r ? r->AbsolutePath : right + l->RelativePath);
    }
    if ((op == otCopyRTL || op == otMoveRTL) && (i->Existence == esRight || i->Existence == esBoth) && r &&
        Exists(r->AbsolutePath, r->IsFolder) && !AncestorMarked(i, {op})) {
      auto& list = op == otCopyRTL ? L.CopyRTL : L.MoveRTL;
      list.push_back(r->AbsolutePath);
      list.push_back(l ? l->AbsolutePath : left + r->RelativePath);
    }
  }
}

// Each entry is put at the front, so the lists end in reverse tree order, with children before
// their parents. The second element of each entry is empty. otDelBoth counts for both sides, and
// marking a folder with either delete covers its descendants.
void BuildDeletionLists(const TFolderCompare& C, TSyncLists& L, const TExistsOnDisk& Exists) {
  for (TFolderDiffItem* i : ItemsInTreeOrder(C)) {
    const TOperationTodo op = i->OperationTodo;
    const TFolderItem* l = i->FolderItem1;
    const TFolderItem* r = i->FolderItem2;
    if ((op == otDelLeft || op == otDelBoth) && (i->Existence == esLeft || i->Existence == esBoth) && l &&
        Exists(l->AbsolutePath, l->IsFolder) && !AncestorMarked(i, {otDelLeft, otDelBoth}))
      L.DelL.insert(L.DelL.begin(), {l->AbsolutePath, L""});
    if ((op == otDelRight || op == otDelBoth) && (i->Existence == esRight || i->Existence == esBoth) && r &&
        Exists(r->AbsolutePath, r->IsFolder) && !AncestorMarked(i, {otDelRight, otDelBoth}))
      L.DelR.insert(L.DelR.begin(), {r->AbsolutePath, L""});
  }
}

// Pairs holds sources and destinations alternately, and an odd last element is ignored. A real
// folder (not a reparse point) is expanded recursively into every entry below it, hidden ones
// included. ChildrenFirst puts the contents before the folder, otherwise the folder comes first.
// An empty destination stays empty for every child. A listing that breaks off still adds the
// entries read before the break.
std::vector<std::wstring> ExpandFolderPairs(const std::vector<std::wstring>& Pairs, bool ChildrenFirst) {
  std::vector<std::wstring> out;
  std::function<void(const std::wstring&, const std::wstring&)> add = [&](const std::wstring& Src,
                                                                          const std::wstring& Dst) {
    const DWORD a = GetFileAttributesW(Long(Src).c_str());
    const bool folder =
        a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
    if (!ChildrenFirst) out.insert(out.end(), {Src, Dst});
    if (folder) {
      std::vector<WIN32_FIND_DATAW> entries;
      ListFolderEntries(Src, entries);
      for (const WIN32_FIND_DATAW& fd : entries)
        add(WithBackslash(Src) + fd.cFileName, Dst.empty() ? L"" : WithBackslash(Dst) + fd.cFileName);
    }
    if (ChildrenFirst) out.insert(out.end(), {Src, Dst});
  };
  for (size_t i = 1; i < Pairs.size(); i += 2) add(Pairs[i - 1], Pairs[i]);
  return out;
}
