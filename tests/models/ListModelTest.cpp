// The shared list model over hand-made items: sorting by every column both ways, filters,
// selection, focus and lookup, colours, statistics, the drop-target highlight, the alternative
// view mirror and background results.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>

#include <algorithm>

#include "foundation/settings/QuazelbrookSetting.h"
#include "models/ModelFakes.h"
#include "common/TempDir.h"

using namespace qztest;

namespace {

// The sample folder: "..", two folders and four files with sizes, dates and types; added out of
// order so that sorting has work to do.
void FillSample(FakeModel& M) {
  // Name, size, modified day, attributes, type; then accessed and created days and the attribute text.
  struct Row {
    const wchar_t* Name;
    std::int64_t Size;
    int Modified;
    const wchar_t* Type;
    int Accessed, Created;
    const wchar_t* Attrs;
  };
  const Row Rows[] = {
      {L"b.txt", 100, 3, L"Text", 8, 2, L"A"}, {L"beta", -1, 5, L"", 1, 1, L""},
      {L"d.bin", 500, 3, L"Bin", 6, 6, L"RA"}, {L"..", 0, 0, L"", 0, 0, L""},
      {L"c.doc", 50, 1, L"Doc", 9, 4, L"HA"},  {L"Alpha", -1, 9, L"", 2, 2, L""},
      {L"a.txt", 100, 7, L"Text", 7, 4, L"A"},
  };
  for (const Row& R : Rows) {
    PFSItem I = M.AddItem(R.Name, R.Size, R.Modified, 0, R.Type);
    I->FileData.ftLastAccessTime = Day(R.Accessed);
    I->FileData.ftCreationTime = Day(R.Created);
    I->Ext().LVAttrs = R.Attrs;
  }
}

// Sorts M by Column and checks the whole sort against a stable sort by the pair comparison: the
// same rows in the same places, renumbered (the first few wrong rows are told).
void ExpectTheOrderOfThePairComparison(FakeModel& M, int Column, bool Asc, bool SortFolders) {
  M.SetSortColumnIndex(Column);
  M.SetSortOrderAsc(Asc);
  M.SetSortFolders(SortFolders);
  std::vector<PFSItem> Expected;
  for (int i = 0; i < M.Count(); ++i) Expected.push_back(M.Items(i));
  std::stable_sort(Expected.begin(), Expected.end(), [&](PFSItem A, PFSItem B) { return M.CompareFSItems(A, B) < 0; });
  M.SortItems();
  int Wrong = 0;
  for (int i = 0; i < M.Count(); ++i) {
    const PFSItem Want = Expected[static_cast<size_t>(i)];
    if ((M.Items(i) != Want || M.Items(i)->IndexInList != i) && Wrong++ < 5)
      ADD_FAILURE() << "row " << i << ": " << M.Items(i)->DisplayName << " (numbered " << M.Items(i)->IndexInList
                    << ") where " << Want->DisplayName;
  }
  EXPECT_EQ(Wrong, 0);
}

}  // namespace

TEST(ListItem, NewItemStartsAtTheSentinels) {
  PFSItem I = NewFSItem();
  EXPECT_TRUE(I->Empty);
  EXPECT_EQ(I->LVSize, -10);
  EXPECT_EQ(I->ImageIndex, -1);
  EXPECT_EQ(I->OverlayIndex, -1);
  EXPECT_EQ(I->LastDropEffect(), -1);
  EXPECT_EQ(I->OnlineStorageStatus, 255);
  EXPECT_EQ(I->TextColor, 0x1FFFFFFF);
  EXPECT_EQ(I->ThumbExtractionStatus, tesNothing);
  EXPECT_EQ(I->FileData.dwFileAttributes, 0u);
  DisposeFSItem(I);
  EXPECT_EQ(I, nullptr);
}

TEST(ListModel, LookupByIndexAndSelfManagedItemsSurviveClearing) {
  FakeModel M;
  FillSample(M);
  EXPECT_EQ(M.GetFSItem(M.Count()), nullptr);
  EXPECT_EQ(M.GetFSItem(-1), nullptr);
  EXPECT_EQ(M.GetFSItem(0)->DisplayName, L"b.txt");

  // An archive's own entry: its PIDL and thumbnail holder stay with it.
  TFSItem Kept;
  Kept.SelfManaged = true;
  Kept.FullID = ILCreateFromPathW(L"C:\\windows");
  int Freed = 0;
  Kept.ThumbRqstFrmt = TThumbHolder(reinterpret_cast<TThumbRequestFormats*>(new int(1)),
                                    [&](TThumbRequestFormats* P) { ++Freed, delete reinterpret_cast<int*>(P); });
  M.Add(&Kept);
  M.ClearFSItems();
  EXPECT_EQ(M.Count(), 0);
  EXPECT_NE(Kept.FullID, nullptr);
  EXPECT_NE(Kept.ThumbRqstFrmt, nullptr);
  EXPECT_EQ(Freed, 0);
  ILFree(Kept.FullID);
}

TEST(ListModel, SortsByEveryColumnBothWays) {
  InitPIDLGlobals();
  struct Case {
    int Column;
    bool Asc;
    bool SortFolders;
    bool InComputer;
    const wchar_t* Expected;
  };
  const Case Cases[] = {
      {0, true, false, false, L"..,Alpha,beta,a.txt,b.txt,c.doc,d.bin"},
      // Folders stay in ascending name order unless they are sorted too.
      {0, false, false, false, L"..,Alpha,beta,d.bin,c.doc,b.txt,a.txt"},
      {0, false, true, false, L"..,beta,Alpha,d.bin,c.doc,b.txt,a.txt"},
      // Equal sizes and dates are ordered by name, ascending, whatever the direction.
      {2, false, false, false, L"..,Alpha,beta,d.bin,a.txt,b.txt,c.doc"},
      {2, true, false, false, L"..,Alpha,beta,c.doc,a.txt,b.txt,d.bin"},
      {3, true, false, false, L"..,Alpha,beta,d.bin,c.doc,a.txt,b.txt"},
      {3, false, false, false, L"..,Alpha,beta,a.txt,b.txt,c.doc,d.bin"},
      {4, false, false, false, L"..,Alpha,beta,a.txt,b.txt,d.bin,c.doc"},
      {4, true, false, false, L"..,Alpha,beta,c.doc,b.txt,d.bin,a.txt"},
      {4, true, true, false, L"..,beta,Alpha,c.doc,b.txt,d.bin,a.txt"},
      {4, false, true, false, L"..,Alpha,beta,a.txt,b.txt,d.bin,c.doc"},
      {5, true, false, false, L"..,Alpha,beta,d.bin,a.txt,b.txt,c.doc"},
      {5, false, false, false, L"..,Alpha,beta,c.doc,b.txt,a.txt,d.bin"},
      {6, true, false, false, L"..,Alpha,beta,b.txt,a.txt,c.doc,d.bin"},
      {6, false, false, false, L"..,Alpha,beta,d.bin,a.txt,c.doc,b.txt"},
      {7, true, false, false, L"..,Alpha,beta,a.txt,b.txt,c.doc,d.bin"},
      {7, false, false, false, L"..,Alpha,beta,d.bin,c.doc,a.txt,b.txt"},
      // In the computer folder the drives (folders) follow the sort column.
      {4, true, false, true, L"..,beta,Alpha,c.doc,b.txt,d.bin,a.txt"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "column " << C.Column << (C.Asc ? " asc" : " desc")
                                    << (C.SortFolders ? " folders sorted" : "") << (C.InComputer ? " computer" : ""));
    FakeModel M;
    FillSample(M);
    M.PathIsVirtualFolder = false;
    if (C.InComputer) M.FullPIDL = ILClone(DrivesPIDL);
    M.SetSortColumnIndex(C.Column);
    M.SetSortOrderAsc(C.Asc);
    M.SetSortFolders(C.SortFolders);
    M.SortItems();
    EXPECT_EQ(M.Names(), C.Expected);
    for (int i = 0; i < M.Count(); ++i) EXPECT_EQ(M.Items(i)->IndexInList, i);
    // Rows get their details once for the whole sort, not per comparison.
    EXPECT_EQ(M.InitCalls, C.Column == 0 ? 0 : 1);
  }
}

TEST(ListModel, WholeSortAgreesWithThePairComparison) {
  // Many rows of equal size or date (runs of one, two, three and more than twenty) with numbered
  // names, folders among them: the whole sort must give the order that the pair comparison gives.
  InitPIDLGlobals();
  struct Case {
    int Column;
    bool Asc;
    bool SortFolders;
  };
  const Case Cases[] = {{2, true, false}, {2, false, false}, {2, true, true},  {2, false, true},
                        {4, true, false}, {4, false, false}, {4, false, true}, {5, true, true}};
  // Names made for the sort, and names compared where the items hold them.
  for (const bool InPlace : {false, true})
    for (const Case& C : Cases) {
      SCOPED_TRACE(testing::Message() << "column " << C.Column << (C.Asc ? " asc" : " desc")
                                      << (C.SortFolders ? " folders sorted" : "")
                                      << (InPlace ? " names in place" : ""));
      FakeModel M;
      M.NamesInPlace = InPlace;
      M.PathIsVirtualFolder = false;
      M.AddItem(L"..");
      for (int i = 0; i < 70; ++i) {
        const int k = (i * 37) % 70;  // names out of order
        const std::int64_t Size = k < 24 ? 500 : k < 27 ? 40 : k < 29 ? 7 : k;
        PFSItem I = M.AddItem(L"file" + std::to_wstring(k), k % 9 == 0 ? -1 : Size, k < 30 ? 3 : k % 5);
        I->FileData.ftLastAccessTime = Day(k % 2);
      }
      ExpectTheOrderOfThePairComparison(M, C.Column, C.Asc, C.SortFolders);
    }
}

TEST(ListModel, BigListsSortedByTextGiveTheOrderOfOneStableSort) {
  // Big enough to be sorted by two threads: every name four times (their order among themselves
  // is the old one), folders among them, a few types with many rows each.
  InitPIDLGlobals();
  const wchar_t* Types[] = {L"Text", L"Picture", L"text", L"Archive"};
  struct Case {
    int Column;
    bool Asc;
    bool SortFolders;
  };
  for (const Case& C : {Case{0, true, false}, Case{0, false, true}, Case{3, true, false}, Case{3, false, false}}) {
    SCOPED_TRACE(testing::Message() << "column " << C.Column << (C.Asc ? " asc" : " desc"));
    FakeModel M;
    M.PathIsVirtualFolder = false;
    M.AddItem(L"..");
    for (int i = 0; i < 20000; ++i) {
      const int k = (i * 7919) % 20000;  // out of order
      M.AddItem(L"name " + std::to_wstring(k % 5000) + (k % 3 ? L".txt" : L""), k % 11 == 0 ? -1 : k, 1, 0,
                Types[k % 4]);
    }
    ExpectTheOrderOfThePairComparison(M, C.Column, C.Asc, C.SortFolders);
  }
}

TEST(ListModel, SizesThatDifferInAnyByteSortAsNumbers) {
  // Sizes that differ only in a high byte, only in a low one, negative ones (folders, sorted by
  // size too here, still before the files) and the largest: the order is the numbers', both ways,
  // ties by name.
  InitPIDLGlobals();
  const std::int64_t Sizes[] = {0,
                                255,
                                256,
                                65535,
                                65536,
                                std::int64_t{1} << 32,
                                (std::int64_t{1} << 32) + 1,
                                std::int64_t{1} << 40,
                                INT64_MAX,
                                -1,
                                -2,
                                256,
                                std::int64_t{1} << 32,
                                7};
  for (bool Asc : {true, false}) {
    SCOPED_TRACE(Asc ? "asc" : "desc");
    FakeModel M;
    M.PathIsVirtualFolder = false;
    int k = 0;
    for (std::int64_t Size : Sizes) M.AddItem(L"f" + std::to_wstring(20 - k++), Size, 1, FILE_ATTRIBUTE_ARCHIVE);
    M.SetSortColumnIndex(2);
    M.SetSortOrderAsc(Asc);
    M.SetSortFolders(true);
    M.SortItems();
    EXPECT_TRUE(M.Items(0)->IsFolder && M.Items(1)->IsFolder);
    for (int i = 1; i < M.Count(); ++i) {
      const PFSItem A = M.Items(i - 1), B = M.Items(i);
      if (A->IsFolder != B->IsFolder) {
        EXPECT_TRUE(A->IsFolder);
      } else if (A->LVSize == B->LVSize) {
        EXPECT_LT(TCommonFrmLVModel::CompareNames(A->DisplayName, B->DisplayName, M.SortWithLogicalOrder()), 0);
      } else {
        EXPECT_EQ(A->LVSize < B->LVSize, Asc) << A->LVSize << " then " << B->LVSize;
      }
      EXPECT_EQ(B->IndexInList, i);
    }
  }
}

TEST(ListModel, NameOrderAndPairComparison) {
  struct Case {
    bool Logical;
    const wchar_t* Expected;
  };
  for (const Case& C : {Case{true, L"x1,x2,X3,x10"}, Case{false, L"x1,x10,x2,X3"}}) {
    SCOPED_TRACE(C.Logical);
    FakeModel M;
    for (const wchar_t* N : {L"x10", L"X3", L"x2", L"x1"}) M.AddItem(N, 1);
    M.SetSortWithLogicalOrder(C.Logical);
    M.SortItems();
    EXPECT_EQ(M.Names(), C.Expected);
    EXPECT_LT(M.CompareFSItems(M.Items(0), M.Items(1)), 0);
    EXPECT_GT(M.CompareFSItems(M.Items(1), M.Items(0)), 0);
    EXPECT_EQ(M.CompareFSItems(M.Items(1), M.Items(1)), 0);
    EXPECT_EQ(M.CompareFSItems(nullptr, M.Items(1)), 0);
  }
  // Case is respected, as in the user's locale: only the case differs, and the two are not equal.
  EXPECT_NE(TCommonFrmLVModel::CompareNames(L"abc", L"ABC", false), 0);
  EXPECT_LT(TCommonFrmLVModel::CompareNames(L"apple", L"Banana", false), 0);
  // The logical order skips what two names share, never inside a number or a word: the result is
  // the system's for the whole names.
  const wchar_t* Pairs[][2] = {
      {L"file 9.txt", L"file 10.txt"},
      {L"a19", L"a100"},
      {L"x 19b", L"x 100a"},
      {L"img_0012.png", L"img_012.png"},
      {L"Report b", L"report A"},
      {L"abc", L"abd"},
      {L"file", L"file 1"},
      {L"\u00e91", L"\u00e910"},
      {L"same name", L"same name"},
      {L"v1.9 x", L"v1.10 x"},
      {L"ab-c", L"ab c"},
      {L"2024 b", L"2024 a"},
  };
  auto Sign = [](int V) { return (V > 0) - (V < 0); };
  for (const auto& P : Pairs) {
    SCOPED_TRACE(testing::Message() << "pair " << &P - Pairs);
    EXPECT_EQ(Sign(TCommonFrmLVModel::CompareNames(P[0], P[1], true)), Sign(StrCmpLogicalW(P[0], P[1])));
    EXPECT_EQ(Sign(TCommonFrmLVModel::CompareNames(P[1], P[0], true)), Sign(StrCmpLogicalW(P[1], P[0])));
  }
}

TEST(ListModel, ItemsWithoutAttributesFirstInFileSystemFolders) {
  for (bool Virtual : {false, true}) {
    SCOPED_TRACE(Virtual);
    FakeModel M;
    M.AddItem(L"a.txt", 1);
    PFSItem Bare = M.AddItem(L"z", 1);
    Bare->FileData.dwFileAttributes = 0;
    M.PathIsVirtualFolder = Virtual;
    M.SortItems();
    EXPECT_EQ(M.Names(), Virtual ? L"a.txt,z" : L"z,a.txt");
  }
}

TEST(ListModel, ShellColumnsUseTheShellComparison) {
  FakeModel M;
  PFSItem A = M.AddItem(L"a", 1), B = M.AddItem(L"b", 1);
  // The fake shell orders by the address of the last id.
  A->ID = reinterpret_cast<PItemIDList>(0x2000);
  B->ID = reinterpret_cast<PItemIDList>(0x1000);
  M.ShellColumns = true;
  M.SetSortColumnIndex(1);
  M.SortItems();
  EXPECT_EQ(M.Names(), L"b,a");
}

TEST(ListModel, FilterTest) {
  struct Case {
    const wchar_t* Name;
    DWORD Attrs;
    int ModDay;
    TFilterAttributes Filter;
    bool Expected;
  };
  auto Mask = [](const wchar_t* Spec, bool IncFolder = false) {
    TFilterAttributes F;
    F.bFilterOnFN = true;
    F.CurFilterFN = Spec;
    F.bFilterOnFNIncFolder = IncFolder;
    return F;
  };
  auto Dates = [](int From, int To) {
    TFilterAttributes F;
    F.bFilterOnModDate = true;
    F.CurFilterModDateFrom = Day(From);
    F.CurFilterModDateTo = Day(To);
    return F;
  };
  auto Attrs = [](int Bits) {
    TFilterAttributes F;
    F.bFilterOnAttr = true;
    F.CurFilterAttributes = Bits;
    return F;
  };
  const DWORD Dir = FILE_ATTRIBUTE_DIRECTORY, Arc = FILE_ATTRIBUTE_ARCHIVE;
  const Case Cases[] = {
      {L"docs", Dir, 0, Mask(L"*.txt"), true},         // folders pass the name mask
      {L"docs", Dir, 0, Mask(L"*.txt", true), false},  // unless it applies to folders too
      {L"docs.txt", Dir, 0, Mask(L"*.txt", true), true},
      {L"x", 0, 0, Mask(L"*.txt"), true},  // no attributes: passes at once
      {L"a.doc", Arc, 0, Mask(L"*.txt;*.doc"), true},
      {L"a.doc", Arc, 0, Mask(L"*.txt"), false},
      {L"A.TXT", Arc, 0, Mask(L"*.txt"), true},
      {L"a.txt", Arc, 5, Dates(5, 5), true},  // both bounds included
      {L"a.txt", Arc, 6, Dates(5, 5), false},
      {L"a.txt", Arc, 4, Dates(5, 5), false},
      {L"a.txt", Arc | FILE_ATTRIBUTE_READONLY, 0, Attrs(1 | 2), false},
      {L"a.txt", Arc | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 0, Attrs(1 | 2), true},
      {L"a.txt", Arc, 0, Attrs(2048), false},
      {L"a.txt", Arc | FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_SYSTEM, 0, Attrs(2048 | 4 | 32), true},
      {L"a.txt", FILE_ATTRIBUTE_READONLY, 0, Attrs(0x10 | 0x100), true},  // other bits are not tested
  };
  FakeModel M;
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::string(C.Name, C.Name + wcslen(C.Name)) << " attrs " << C.Attrs);
    WIN32_FIND_DATAW FD{};
    wcscpy(FD.cFileName, C.Name);
    FD.dwFileAttributes = C.Attrs;
    FD.ftLastWriteTime = Day(C.ModDay);
    EXPECT_EQ(M.ItemMatchesFilter(FD, C.Filter), C.Expected);
  }
  EXPECT_EQ(M.Filter, L"*.txt");  // the last name mask used
}

TEST(ListModel, SelectionRulesAndStatistics) {
  FakeModel M;
  M.PathIsVirtualFolder = false;
  PFSItem Up = M.AddItem(L"..");
  PFSItem Dir = M.AddItem(L"dir", -1);
  PFSItem A = M.AddItem(L"a.txt", 100);
  PFSItem B = M.AddItem(L"b.doc", 40);
  PFSItem Virt = M.AddItem(L"virt", 7);
  Virt->IsFileSystem = false;

  M.SelectAll(true);
  EXPECT_FALSE(Up->Selected);
  EXPECT_TRUE(Dir->Selected && A->Selected && B->Selected);
  EXPECT_FALSE(Virt->Selected);  // not a file-system item in a file-system folder: left alone
  M.SelectAll(false);
  EXPECT_FALSE(Dir->Selected);
  EXPECT_TRUE(A->Selected);
  M.InvertSelection();
  EXPECT_FALSE(Up->Selected);
  EXPECT_TRUE(Dir->Selected && Virt->Selected);
  EXPECT_FALSE(A->Selected || B->Selected);
  M.DeselectAll();
  for (int i = 0; i < M.Count(); ++i) EXPECT_FALSE(M.Items(i)->Selected);

  // Selecting by filter never takes folders or "..", even with a mask that matches them.
  M.SelectionAttrs.bFilterOnFN = true;
  M.SelectionAttrs.bFilterOnFNIncFolder = true;
  M.SelectionAttrs.CurFilterFN = L"*";
  M.SelectByFilter();
  EXPECT_FALSE(Up->Selected || Dir->Selected);
  EXPECT_TRUE(A->Selected && B->Selected);
  M.SelectionAttrs.CurFilterFN = L"*.txt";
  M.DeselectByFilter();
  EXPECT_FALSE(A->Selected);
  EXPECT_TRUE(B->Selected);

  // Statistics: a size not computed yet (-10) is not counted, unless the row is a file whose
  // details were not filled yet: its directory entry tells the size (a Select All in a big
  // folder counts the rows never drawn).
  A->Selected = true;
  Dir->Selected = true;
  Dir->LVSize = 300;
  B->LVSize = LVSizeNotComputed;
  Virt->Selected = true;
  struct {
    bool BFilled;
    DWORD BAttrs;
    int64 Files;
  } Cases[] = {{true, FILE_ATTRIBUTE_ARCHIVE, 107}, {false, 0, 107}, {false, FILE_ATTRIBUTE_ARCHIVE, 147}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Files);
    B->Empty = !C.BFilled;
    B->FileData.dwFileAttributes = C.BAttrs;
    int64 Shell, Files, Folders, Virtuals, SizeFiles, SizeFolders;
    M.ReturnSelectionStats(Shell, Files, Folders, Virtuals, SizeFiles, SizeFolders);
    EXPECT_EQ(Shell, 4);
    EXPECT_EQ(Files, 3);
    EXPECT_EQ(Folders, 1);
    EXPECT_EQ(Virtuals, 1);
    EXPECT_EQ(SizeFiles, C.Files);
    EXPECT_EQ(SizeFolders, 300);
    EXPECT_EQ(M.NbrOfSelectedItems, 4);
  }
}

TEST(ListModel, FocusAndLookup) {
  FakeModel M;
  PFSItem Up = M.AddItem(L"..");
  M.AddItem(L"dir", -1);
  PFSItem B = M.AddItem(L"b.doc", 40);
  B->FullPath = L"C:\\other\\b.doc";
  B->FullID = ILCreateFromPathW(L"C:\\windows");
  M.AddItem(L"..b", 1);

  EXPECT_FALSE(M.SetFocusedItem(M.Count(), false));
  EXPECT_TRUE(M.SetFocusedItem(0, false));
  EXPECT_TRUE(Up->Focused);
  EXPECT_TRUE(M.View.MadeVisible.empty());
  EXPECT_TRUE(M.SetFocusedByFileName(L"b.doc"));
  EXPECT_FALSE(Up->Focused);
  EXPECT_TRUE(B->Focused);
  EXPECT_EQ(M.View.Focused, 2);
  EXPECT_EQ(M.FocusedIndex, 2u);
  EXPECT_EQ(M.View.MadeVisible.back(), 2);
  EXPECT_EQ(M.GetFSItemFocused(), B);

  struct Case {
    const char* What;
    bool Found;
    int Focused;
  };
  PItemIDList Other = ILCreateFromPathW(L"C:\\");
  const std::pair<Case, std::function<bool()>> Cases[] = {
      {{"caption", true, 1}, [&] { return M.SetFocusedByCaption(L"dir"); }},
      {{"full path", true, 2}, [&] { return M.SetFocusedByFullPath(L"C:\\other\\b.doc"); }},
      {{"pidl", true, 2}, [&] { return M.SetFocusedByPidl(B->FullID); }},
      {{"other pidl", false, 0}, [&] { return M.SetFocusedByPidl(Other); }},
      {{"case differs", false, 0}, [&] { return M.SetFocusedByFileName(L"B.DOC"); }},
      {{"up row is skipped", false, 0}, [&] { return M.SetFocusedByCaption(L".."); }},
  };
  for (const auto& [C, Run] : Cases) {
    SCOPED_TRACE(C.What);
    M.SetFocusedItem(3, false);
    EXPECT_EQ(Run(), C.Found);
    EXPECT_EQ(M.View.Focused, C.Focused);
    EXPECT_EQ(M.GetFSItem(C.Focused)->Focused, true);
    EXPECT_FALSE(M.GetFSItem(3)->Focused);
  }
  ILFree(Other);

  EXPECT_EQ(M.FindLVIndexByCaption(L".."), 0u);
  EXPECT_EQ(M.FindLVIndexByFileName(L"b.doc"), 2u);
  M.SetFocusedItem(1, false);
  EXPECT_EQ(M.FindLVIndexByCaption(L"nothing"), 1u);
  M.View.Focused = -1;
  EXPECT_EQ(M.GetFSItemFocused(), nullptr);
}

TEST(ListModel, TextColoursFromTheMasks) {
  auto& Colors = FileColors;
  auto Saved = std::move(Colors);
  const bool SavedOn = GlobalSettings::Files::CustomizeColors;
  Colors.clear();
  Colors.push_back(std::make_unique<TFileColor>(TFileColor{L"  ", 0x00FF00}));  // blank: never matches
  Colors.push_back(std::make_unique<TFileColor>(TFileColor{L"*.log;*.txt", 0x0000FF}));
  Colors.push_back(std::make_unique<TFileColor>(TFileColor{L"a.*", 0xFF0000}));
  GlobalSettings::Files::CustomizeColors = true;

  FakeModel M;
  M.AddItem(L"..");
  PFSItem A = M.AddItem(L"a.txt", 1);
  M.AddItem(L"b.doc", 1);
  M.AddItem(L"a.doc", 1);
  EXPECT_EQ(M.GetItemTextColor(0), NoTextColor);
  EXPECT_EQ(M.GetItemTextColor(1), 0x0000FF);  // the first matching entry wins
  EXPECT_EQ(M.GetItemTextColor(2), NoTextColor);
  EXPECT_EQ(M.GetItemTextColor(3), 0xFF0000);
  EXPECT_EQ(M.GetItemTextColor(99), NoTextColor);
  EXPECT_EQ(A->TextColor, 0x0000FF);  // kept for the next call

  // A first row that is not ".." (a search hit, a desktop item) is coloured like any other.
  FakeModel Hits;
  Hits.AddItem(L"x.log", 1);
  EXPECT_EQ(Hits.GetItemTextColor(0), 0x0000FF);

  GlobalSettings::Files::CustomizeColors = false;
  FakeModel Off;
  Off.AddItem(L"x.log", 1);
  EXPECT_EQ(Off.GetItemTextColor(0), NoTextColor);

  Colors = std::move(Saved);
  GlobalSettings::Files::CustomizeColors = SavedOn;
}

TEST(ListModel, RowImagesAndHeaderIcon) {
  struct IconModel : FakeModel {
    std::vector<int> Asked;
    void CreateRightIcone(int Index) override {
      Asked.push_back(Index);
      Items(Index)->ImageIndex = 3;  // a provisional icon at once
    }
  } M;
  PFSItem A = M.AddItem(L"a", 1);
  A->OverlayIndex = 2;
  A->IsGhosted = true;
  bool Ghosted = false;
  int Image = -5;
  M.ListviewGetImageIndex(0, 1, false, Ghosted, Image);
  EXPECT_EQ(Image, -5);  // other columns have no image
  M.ListviewGetImageIndex(0, 0, false, Ghosted, Image);
  EXPECT_EQ(Image, 3);
  EXPECT_TRUE(Ghosted);
  M.ListviewGetImageIndex(0, 0, true, Ghosted, Image);
  EXPECT_EQ(Image, 2);
  EXPECT_EQ(M.Asked, std::vector<int>{0});

  M.SetImageSortAscIdx(11);
  M.SetImageSortDescIdx(12);
  M.SetHeaderIcon(4, false);
  EXPECT_EQ(M.View.SortIconColumn, 4);
  EXPECT_EQ(M.View.SortIconImage, 12);
}

TEST(ListModel, DragOverHighlightsTheRowUnderTheMouse) {
  FakeModel M;
  M.AddItem(L"a", 1);
  M.AddItem(L"dir", -1);
  M.AddItem(L"b", 1);
  const int Scroll = static_cast<int>(DROPEFFECT_SCROLL);
  int Effect = 0;

  // The empty part of the list: asked once per key state, the answer cached.
  M.View.ItemAt = -1;
  M.PathEffect = DROPEFFECT_COPY;
  M.DoDragOver(nullptr, 0, POINT{}, Effect);
  EXPECT_EQ(Effect, DROPEFFECT_COPY | Scroll);
  M.DoDragOver(nullptr, 0, POINT{}, Effect);
  EXPECT_EQ(Effect, DROPEFFECT_COPY);
  EXPECT_EQ(M.PathEffectCalls, 1);
  M.DoDragOver(nullptr, ssCtrl, POINT{}, Effect);
  EXPECT_EQ(M.PathEffectCalls, 2);

  // A row: bolded when it accepts the drop, asked again only when the key state changes.
  M.View.ItemAt = 1;
  M.ItemEffect = DROPEFFECT_MOVE;
  M.DoDragOver(nullptr, 0, POINT{}, Effect);
  EXPECT_EQ(Effect, DROPEFFECT_MOVE | Scroll);
  EXPECT_TRUE(M.Items(1)->Bolded);
  EXPECT_EQ(M.DragOverWichItem(), 1);
  M.DoDragOver(nullptr, 0, POINT{}, Effect);
  EXPECT_EQ(Effect, DROPEFFECT_MOVE);
  EXPECT_EQ(M.ItemEffectCalls, 1);

  // Another row that refuses: the first loses its highlight, the new one is not bolded.
  M.View.ItemAt = 2;
  M.ItemEffect = 0;
  M.DoDragOver(nullptr, 0, POINT{}, Effect);
  EXPECT_FALSE(M.Items(1)->Bolded);
  EXPECT_EQ(M.Items(1)->LastDropEffect(), -1);
  EXPECT_FALSE(M.Items(2)->Bolded);
  EXPECT_EQ(M.DragOverWichItem(), 2);

  // Back over the empty part after a row: asked again, even with the same key state.
  M.View.ItemAt = -1;
  M.DoDragOver(nullptr, ssCtrl, POINT{}, Effect);
  EXPECT_EQ(M.PathEffectCalls, 3);
  EXPECT_EQ(M.DragOverWichItem(), -1);

  M.View.ItemAt = 1;
  M.ItemEffect = DROPEFFECT_COPY;
  M.DoDragOver(nullptr, 0, POINT{}, Effect);
  M.DoDragLeave();
  EXPECT_FALSE(M.Items(1)->Bolded);
  EXPECT_EQ(M.DragOverWichItem(), -1);
}

TEST(AlternativeView, OnlyTheModelThatRefilledItUpdatesIt) {
  RecordingAltView View;
  FakeModel A, B;
  A.AddItem(L"..");
  A.AddItem(L"a1", 1);
  B.AddItem(L"b1", 1);
  A.SetAlternativeView(&View);
  B.SetAlternativeView(&View);

  A.SortItems();
  EXPECT_EQ(View.CurrentSource(), &A);
  EXPECT_EQ(View.Calls, (std::vector<std::wstring>{L"Begin", L"Clear", L"Add ..", L"Add a1", L"End"}));

  // B does not own the view: it leaves it alone.
  View.Calls.clear();
  int64 N[6];
  B.SetFocusedItem(0, false);
  B.ReturnSelectionStats(N[0], N[1], N[2], N[3], N[4], N[5]);
  B.IconReady(B.Items(0));
  B.ThumbnailReady(B.Items(0));
  B.ClearFSItems();
  EXPECT_TRUE(View.Calls.empty());

  // A does.
  A.Items(1)->Selected = true;
  A.SetFocusedItem(1, false);
  A.ReturnSelectionStats(N[0], N[1], N[2], N[3], N[4], N[5]);
  A.IconReady(A.Items(1));
  A.ThumbnailReady(A.Items(1));
  A.ClearFSItems();
  EXPECT_EQ(View.Calls,
            (std::vector<std::wstring>{L"Focus 1", L"Select 0-", L"Select 1+", L"Icon a1", L"Thumb a1", L"Clear"}));
}

TEST(AlternativeView, RefillEndsTheUpdateWhenAddingFails) {
  RecordingAltView View;
  View.ThrowOnAdd = 1;
  FakeModel M;
  M.AddItem(L"a", 1);
  M.AddItem(L"b", 1);
  M.SetAlternativeView(&View);
  EXPECT_THROW(M.RefreshAlternativeView(), std::runtime_error);
  ASSERT_FALSE(View.Calls.empty());
  EXPECT_EQ(View.Calls.back(), L"End");
}

// Background results reach an item only while it is listed with the PIDL it was asked with.
struct RequestModel : FakeModel {
  void Ask(int Id, PFSItem Item) { SendItemRequest(Id, 1, Item, 96, 96, true); }
};

TEST(BackgroundResults, AppliedToListedItemsOnly) {
  TempDir Dir;
  FakeRequests Requests;
  RecordingAltView View;
  RequestModel M;
  M.Requests = &Requests;
  M.SetAlternativeView(&View);
  PFSItem A = M.AddItem(L"a", 1), B = M.AddItem(L"b", 1);
  A->FullID = ILCreateFromPathW(L"C:\\windows");
  B->FullID = ILCreateFromPathW(L"C:\\");
  M.SortItems();
  View.Calls.clear();

  M.Ask(rqShellIcon, A);
  ASSERT_EQ(Requests.Queue.size(), 1u);
  EXPECT_EQ(Requests.Queue[0].Request.Priority, 1);
  EXPECT_EQ(Requests.Queue[0].Request.IndexHint, 0);

  TModelRequestResult Icon;
  Icon.Id = rqShellIcon;
  Icon.Item = A;
  Icon.IndexHint = 5;  // a stale hint: the item is looked up in the list
  Icon.PIDL = Requests.Queue[0].PIDL;
  Icon.ImageIndex = 7;
  A->IconIsExtracting = true;
  M.WMCommonThreadCallback(Icon);
  EXPECT_EQ(A->ImageIndex, 7);
  EXPECT_EQ(A->ClosedImageIndex, 7);
  EXPECT_FALSE(A->IconIsExtracting);
  EXPECT_EQ(M.View.Repainted.back(), 0);
  EXPECT_EQ(View.Calls.back(), L"Icon a");

  // The same address now holding another item (another PIDL): dropped.
  Icon.ImageIndex = 8;
  Icon.PIDL = B->FullID;
  M.WMCommonThreadCallback(Icon);
  EXPECT_EQ(A->ImageIndex, 7);

  // A thumbnail: the holder is moved into the item; one for a gone item is dropped and freed.
  int Freed = 0;
  auto Holder = [&] {
    return TThumbHolder(reinterpret_cast<TThumbRequestFormats*>(new int(0)),
                        [&](TThumbRequestFormats* P) { ++Freed, delete reinterpret_cast<int*>(P); });
  };
  TModelRequestResult Thumb;
  Thumb.Id = rqThumbnail;
  Thumb.Item = B;
  Thumb.IndexHint = 1;
  Thumb.PIDL = B->FullID;
  Thumb.Thumbnail = Holder();
  Thumb.HasPicture = true;
  M.WMCommonThreadCallback(Thumb);
  EXPECT_EQ(B->ThumbExtractionStatus, tesExtractedIfAny);
  EXPECT_NE(B->ThumbRqstFrmt, nullptr);
  EXPECT_FALSE(B->ThumbIsForViewOnly);
  EXPECT_EQ(View.Calls.back(), L"Thumb b");

  // No picture and no stand-in: the item is done, nothing is repainted or passed on.
  PFSItem A2 = A;
  A2->ThumbExtractionStatus = tesExtracting;
  const size_t Shown = View.Calls.size();
  TModelRequestResult Empty;
  Empty.Id = rqThumbnail;
  Empty.Item = A2;
  Empty.PIDL = A2->FullID;
  M.WMCommonThreadCallback(Empty);
  EXPECT_EQ(A2->ThumbExtractionStatus, tesExtractedIfAny);
  EXPECT_EQ(View.Calls.size(), Shown);

  TModelRequestResult Cloud;
  Cloud.Id = rqOnlineStatus;
  Cloud.Item = B;
  Cloud.PIDL = B->FullID;
  Cloud.OnlineStatus = 3;
  M.WMCommonThreadCallback(Cloud);
  EXPECT_EQ(B->OnlineStorageStatus, 3);

  // Clearing flushes what is pending; a late answer for a freed item touches nothing.
  M.Ask(rqThumbnail, B);
  PFSItem Gone = B;
  M.ClearFSItems();
  EXPECT_EQ(Requests.Flushes, 1);
  EXPECT_TRUE(Requests.Queue.empty());
  EXPECT_EQ(Freed, 1);  // the item's holder went with it
  {
    TModelRequestResult Late;
    Late.Id = rqThumbnail;
    Late.Item = Gone;
    Late.IndexHint = 1;
    Late.Thumbnail = Holder();
    Late.HasPicture = true;
    M.WMCommonThreadCallback(Late);
  }
  EXPECT_EQ(Freed, 2);
}

TEST(ListModel, BindingAndTheUpRowPictures) {
  FakeModel M;  // bound by InitFS
  EXPECT_TRUE(M.CanCalcDirSize());
  EXPECT_TRUE(M.SortOrderAsc());
  EXPECT_TRUE(M.SortWithLogicalOrder());
  EXPECT_TRUE(M.PathIsVirtualFolder);
  EXPECT_TRUE(M.IsWindowsFS());
  EXPECT_EQ(M.Filter, L"*.*");
  EXPECT_EQ(M.LVSync, &M.View);

  TempDir Dir;
  WriteAll(Dir / L"up16.ico", "not really an icon");
  WriteAll(Dir / L"up256.png", "picture");
  std::vector<std::wstring> Made;
  M.MakeUpDirThumbnail = [&](const std::wstring& File, int W, int H) {
    Made.push_back(File + L" " + std::to_wstring(W) + L"x" + std::to_wstring(H));
    return TThumbHolder();
  };
  const int SavedSize = GlobalSettings::Thumbnails::Size;
  GlobalSettings::Thumbnails::Size = 96;
  // Missing files: no small icon yet, and a later call tries again.
  M.SetUpDirIcons(Dir / L"missing.ico", Dir / L"missing.png");
  EXPECT_EQ(UpDirIconIndex, -1);
  EXPECT_TRUE(Made.empty());
  M.SetUpDirIcons(Dir / L"up16.ico", Dir / L"up256.png");
  const int Settled = UpDirIconIndex;
  // The small icon is settled for good; the large picture is made again on every call.
  M.SetUpDirIcons(Dir / L"missing.ico", Dir / L"up256.png");
  EXPECT_EQ(UpDirIconIndex, Settled);
  EXPECT_EQ(Made, (std::vector<std::wstring>{Dir / L"up256.png 96x96", Dir / L"up256.png 96x96"}));
  GlobalSettings::Thumbnails::Size = SavedSize;
}
