// The duplicate finder's auto-selection rules and the checks the manage dialog runs before it
// hands copies to the copy engine: the last-copy guard, the changed-since-scan check and the check
// of each group at the moment of removal.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "hashing/duplicates/uDuplicateManager.h"

namespace {

struct TItemDef {
  const wchar_t* Path;
  double Modified, Accessed, Created;
};

// Groups of copies; the dates are days, so "earlier" reads at a glance.
void Fill(TDuplicateGroups& Groups, const std::vector<std::vector<TItemDef>>& Defs) {
  int N = 0;
  for (const auto& Def : Defs) {
    TStringList* Group = Groups.AddGroup(L"G" + std::to_wstring(N++));
    for (const TItemDef& D : Def) {
      auto* Item = new TDuplicateItem;
      Item->FullPath = D.Path;
      Item->FileName = Item->FullPath.substr(Item->FullPath.find_last_of(L'\\') + 1);
      Item->LastModified = D.Modified;
      Item->LastAccessed = D.Accessed;
      Item->Created = D.Created;
      Item->ParentGroup = Group;
      Group->AddObject(Item->FileName, Item);
    }
  }
}

// "x" per selected item, "." per other, groups separated by "|".
std::string Ticks(const TDuplicateGroups& Groups) {
  std::string S;
  for (int G = 0; G < Groups.GetGroupCount(); ++G) {
    if (G) S += '|';
    const TStringList* Group = Groups.GetGroup(G);
    for (int I = 0; I < Group->Count(); ++I) S += TDuplicateGroups::Item(Group, I)->Selected ? 'x' : '.';
  }
  return S;
}

const std::vector<std::vector<TItemDef>> Fixture = {
    // equal modification dates; access and creation dates differ
    {{L"C:\\a\\one.jpg", 10, 5, 7}, {L"C:\\b\\one.jpg", 10, 3, 9}, {L"C:\\c\\one.jpg", 10, 8, 1}},
    // the middle copy is the oldest, the last the newest
    {{L"C:\\a\\two.txt", 20, 1, 1}, {L"D:\\two.TXT", 15, 1, 1}, {L"C:\\b\\two.txt", 25, 1, 1}},
    // two copies
    {{L"C:\\a\\x.bin", 1, 1, 1}, {L"C:\\A\\y.bin", 2, 2, 2}},
    // one item
    {{L"C:\\b\\alone.dat", 1, 1, 1}},
};

TEST(DupManager, RulesTable) {
  TStringList CAndDRoot;
  CAndDRoot.Add(L"c:\\A");  // letter case ignored
  CAndDRoot.Add(L"D:\\");   // a drive root keeps its backslash
  struct Row {
    const char* Name;
    int Mode;
    std::uint8_t Date;
    const wchar_t* Mask;
    const TStrings* Folders;
    const char* Expected;
  } rows[] = {
      {"keep oldest, equal dates keep the first", 1, 1, L"", nullptr, ".xx|x.x|.x|."},
      {"keep most recent, equal dates keep the first", 2, 1, L"", nullptr, ".xx|xx.|x.|."},
      {"keep oldest by access date", 1, 2, L"", nullptr, "x.x|.xx|.x|."},
      {"keep most recent by creation date", 2, 3, L"", nullptr, "x.x|.xx|x.|."},
      {"a date outside 1..3 keeps the first", 1, 9, L"", nullptr, ".xx|.xx|.x|."},
      {"keep first", 3, 1, L"", nullptr, ".xx|.xx|.x|."},
      {"keep last: a group of two selects the first only", 4, 1, L"", nullptr, "xx.|xx.|x.|."},
      {"two masks joined by ;", 5, 1, L"*.jpg;y.*", nullptr, "xxx|...|.x|."},
      {"mask is matched ignoring case", 5, 1, L"*.txt", nullptr, "...|xxx|..|."},
      {"an empty mask selects nothing", 5, 1, L"", nullptr, "...|...|..|."},
      {"folders, a drive root among them", 6, 1, L"", &CAndDRoot, "x..|xx.|xx|."},
      {"unset folders select nothing", 6, 1, L"", nullptr, "...|...|..|."},
      {"an unknown mode only clears", 7, 1, L"", nullptr, "...|...|..|."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TDuplicateGroups Groups;
    Fill(Groups, Fixture);
    // Ticks set by hand are cleared by every rule.
    for (int G = 0; G < Groups.GetGroupCount(); ++G) TDuplicateGroups::Item(Groups.GetGroup(G), 0)->Selected = true;
    TDuplicateManager M(&Groups);
    M.SetMask(r.Mask);
    M.SetFolders(r.Folders);
    M.SetDateToUse(r.Date);
    M.AutoSelect(r.Mode);
    EXPECT_EQ(Ticks(Groups), r.Expected);
  }
}

// The copy-keeping rules never tick a whole group; the mask and folder rules can, and the guard
// finds exactly those groups, whatever rule ticked them.
TEST(DupManager, LastCopyGuardForEveryRule) {
  TStringList Everywhere;
  for (const wchar_t* F : {L"C:\\a", L"C:\\b", L"C:\\c", L"D:\\"}) Everywhere.Add(F);
  struct Row {
    int Mode;
    const wchar_t* Mask;
    const TStrings* Folders;
    std::vector<int> FullGroups;
  } rows[] = {
      {1, L"", nullptr, {}},
      {2, L"", nullptr, {}},
      {3, L"", nullptr, {}},
      {4, L"", nullptr, {}},
      {5, L"*", nullptr, {0, 1, 2, 3}},
      {5, L"one.*;alone.*", nullptr, {0, 3}},
      {6, L"", &Everywhere, {0, 1, 2, 3}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.Mode);
    TDuplicateGroups Groups;
    Fill(Groups, Fixture);
    TDuplicateManager M(&Groups);
    M.SetMask(r.Mask);
    M.SetFolders(r.Folders);
    M.AutoSelect(r.Mode);
    EXPECT_EQ(GroupsFullySelected(Groups), r.FullGroups) << Ticks(Groups);
  }
  // The folder list of the popup: every item's folder once, sorted, letter case ignored.
  TDuplicateGroups Groups;
  Fill(Groups, Fixture);
  EXPECT_EQ(DupItemFolders(Groups), (std::vector<std::wstring>{L"C:\\a", L"C:\\b", L"C:\\c", L"D:\\"}));
}

TDuplicateItem Scanned(const std::wstring& Path) {
  TDuplicateItem Item;
  Item.FullPath = Path;
  WIN32_FILE_ATTRIBUTE_DATA A{};
  GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &A);
  Item.FileSize = A.nFileSizeLow;
  Item.LastModified = FileTimeToLocalDateTime(A.ftLastWriteTime);
  return Item;
}

// A copy changed or gone since the scan is left out with its reason; the others go on.
TEST(DupManager, ChangedOrGoneCopiesAreSkipped) {
  qztest::TempDir Dir;
  qztest::WriteAll(Dir / L"same.txt", "abc");
  qztest::WriteAll(Dir / L"grown.txt", "abc");
  qztest::WriteAll(Dir / L"touched.txt", "abc");
  qztest::WriteAll(Dir / L"gone.txt", "abc");
  TDuplicateItem Same = Scanned(Dir / L"same.txt"), Grown = Scanned(Dir / L"grown.txt"),
                 Touched = Scanned(Dir / L"touched.txt"), Gone = Scanned(Dir / L"gone.txt");
  qztest::WriteAll(Dir / L"grown.txt", "abcd");
  Touched.LastModified -= 1.0;  // a day earlier in the store: written since
  DeleteFileW((Dir / L"gone.txt").c_str());
  // Empty folders of the scan: one still empty, one filled since.
  CreateDirectoryW((Dir / L"empty").c_str(), nullptr);
  CreateDirectoryW((Dir / L"filled").c_str(), nullptr);
  TDuplicateItem Empty = Scanned(Dir / L"empty"), Filled = Scanned(Dir / L"filled");
  qztest::WriteAll(Dir / L"filled\\new.txt", "new");
  TDupCheckResult R = CheckDupItems({&Same, &Grown, &Touched, &Gone, &Empty, &Filled});
  EXPECT_EQ(R.Ready, (std::vector<std::wstring>{Dir / L"same.txt", Dir / L"empty"}));
  EXPECT_EQ(R.Skipped, (std::vector<TDupSkip>{{dsrChanged, Dir / L"grown.txt", L""},
                                              {dsrChanged, Dir / L"touched.txt", L""},
                                              {dsrGone, Dir / L"gone.txt", L""},
                                              {dsrNotEmpty, Dir / L"filled", L""}}));
}

// The check at the moment of removal, group by group: the ticked copies go only beside an
// unticked copy that is a file of its own, unchanged, with the same bytes; that copy cannot be
// deleted or written while the removal runs. Otherwise the group stays whole.
TEST(DupManager, RemovalKeepsOneCopyOfEachGroup) {
  qztest::TempDir Dir;
  struct Row {
    const char* Name;
    std::vector<const char*> Files;  // the contents of files 0, 1, ...
    std::string Ticks;               // "x" ticked, "." not, per file
    int Deleted;                     // a file deleted after the scan, or -1
    int Keeper;                      // the copy that stays, or -1: the group stays whole
    std::vector<TDupSkip> Reasons;   // with file numbers for paths
  } Rows[] = {
      {"the keeper holds the same bytes", {"abc", "abc"}, ".x", -1, 0, {}},
      {"the first keeper gone, the second will do", {"abc", "abc", "abc"}, "..x", 0, 1, {}},
      {"every copy ticked", {"abc", "abc"}, "xx", -1, -1, {{dsrNoCopyStays, L"", L""}}},
      {"same name and size, other bytes", {"abc", "abd"}, ".x", -1, -1, {{dsrContentDiffers, L"0", L"1"}}},
      {"a ticked copy gone", {"abc", "abc"}, ".x", 1, -1, {{dsrGone, L"1", L""}}},
  };
  int RowNo = 0;
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    const std::wstring Prefix = L"r" + std::to_wstring(RowNo++) + L"_";
    auto PathOf = [&](const std::wstring& No) { return No.empty() ? No : Dir / (Prefix + No); };
    TDuplicateGroups Groups;
    TStringList* Group = Groups.AddGroup(L"G");
    std::vector<TDuplicateItem*> Items;
    for (size_t I = 0; I < R.Files.size(); ++I) {
      const std::wstring Path = PathOf(std::to_wstring(I));
      qztest::WriteAll(Path, R.Files[I]);
      auto* Item = new TDuplicateItem(Scanned(Path));
      Item->Selected = R.Ticks[I] == 'x';
      Item->ParentGroup = Group;
      Group->AddObject(Item->FileName, Item);
      Items.push_back(Item);
    }
    if (R.Deleted >= 0) DeleteFileW(Items[R.Deleted]->FullPath.c_str());
    std::unique_ptr<TDupRemovalCheck> Check = CheckDupRemoval(Groups, true);
    if (R.Keeper >= 0) {
      std::vector<std::wstring> Ticked;
      for (TDuplicateItem* Item : Items)
        if (Item->Selected) Ticked.push_back(Item->FullPath);
      EXPECT_EQ(Check->Ready, Ticked);
      EXPECT_TRUE(Check->LeftOut.empty());
      // The copy that stays is held: it can be neither deleted nor written until the check goes.
      const std::wstring& Keeper = Items[R.Keeper]->FullPath;
      EXPECT_FALSE(DeleteFileW(Keeper.c_str()));
      EXPECT_EQ(CreateFileW(Keeper.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr),
                INVALID_HANDLE_VALUE);
      Check.reset();
      EXPECT_TRUE(DeleteFileW(Keeper.c_str()));
    } else {
      EXPECT_TRUE(Check->Ready.empty());
      ASSERT_EQ(Check->LeftOut.size(), 1u);
      EXPECT_EQ(Check->LeftOut[0].GroupIndex, 0);
      std::vector<TDupSkip> Expected = R.Reasons;
      for (TDupSkip& S : Expected) {
        S.Path = PathOf(S.Path);
        S.Other = PathOf(S.Other);
      }
      EXPECT_EQ(Check->LeftOut[0].Reasons, Expected);
    }
  }
}

}  // namespace
