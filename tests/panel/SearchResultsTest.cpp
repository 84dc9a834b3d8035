// The search-results model with its engine over a fixture tree: duplicates from overlapping
// targets, live counts handed over on the main thread, the end of a run (sorted, first row
// focused, a beep), aborted and empty runs, the nine columns, folders opened by double click,
// sorting refused while the engine runs, and renaming.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <set>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "models/ModelFakes.h"
#include "panel/PanelTestSupport.h"
#include "panel/frmSearchFS.h"

namespace {

[[maybe_unused]] const bool shellReady = (qztest::InitShellOnce(), true);

class CountingView : public qztest::FakeView {
 public:
  std::vector<int> Counts;
  void SetItemsCount(int Count) override {
    Counts.push_back(Count);
    FakeView::SetItemsCount(Count);
  }
};

class TestSearchModel : public TFrmSearchFS {
 public:
  int Beeps = 0;
  std::vector<std::wstring> Messages;

 protected:
  void Beep() override { ++Beeps; }
  void ShowRenameSuccess(const std::wstring& Text) override { Messages.push_back(Text); }
};

class SearchModel : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.Path();
    CreateDirectoryW((root + L"sub").c_str(), nullptr);
    CreateDirectoryW((root + L"sub\\deeper").c_str(), nullptr);
    for (const wchar_t* f : {L"b10.txt", L"b9.txt", L"A.txt", L"sub\\c.txt", L"sub\\deeper\\d.txt"})
      qztest::WriteAll(root + f, "some text");
    model.InitFS(&view, nullptr);
    model.OnSearchFinish = [this](TObject*) { ++finishes; };
  }
  void TearDown() override { model.CloseFS(); }

  // Starts the search and pumps until it has finished.
  void RunSearch() {
    const int before = finishes;
    model.SearchStart();
    ASSERT_TRUE(qztest::PumpUntil([&] { return finishes > before; }));
  }
  TSearchCriteria& Criteria() { return model.FindFileObject()->Criteria(); }
  std::vector<std::wstring> Paths() {
    std::vector<std::wstring> r;
    for (int i = 0; i < model.Count(); ++i) r.push_back(model.Items(i)->FullPath.substr(root.size()));
    return r;
  }

  qztest::TempDir dir;
  std::wstring root;
  CountingView view;
  TestSearchModel model;
  int finishes = 0;
};

TEST_F(SearchModel, OverlappingTargetsListEachFileOnceSortedByName) {
  Criteria().Files.SetLocation(root + L";" + root + L"sub\\");
  Criteria().Files.SetFileName(L"*.txt");
  RunSearch();
  EXPECT_EQ(Paths(), (std::vector<std::wstring>{L"A.txt", L"b9.txt", L"b10.txt", L"sub\\c.txt", L"sub\\deeper\\d.txt"}));
  for (int i = 1; i < model.Count(); ++i)
    EXPECT_LE(StrCmpLogicalW(model.Items(i - 1)->DisplayName.c_str(), model.Items(i)->DisplayName.c_str()), 0);
  for (int i = 0; i < model.Count(); ++i) {
    EXPECT_EQ(model.Items(i)->IndexInList, i);
    ASSERT_NE(model.Items(i)->FullID, nullptr);
    std::wstring parsed;
    GetPIDLParsingName(model.Items(i)->FullID, parsed);
    EXPECT_TRUE(AnsiSameText(parsed, model.Items(i)->FullPath));
  }
  // The count went to 0 at the start, then grew by the live count (the first match always
  // posts one) up to the final count.
  ASSERT_GE(view.Counts.size(), 3u);
  EXPECT_EQ(view.Counts.front(), 0);
  EXPECT_GE(view.Counts[1], 1);
  EXPECT_TRUE(std::is_sorted(view.Counts.begin(), view.Counts.end()));
  EXPECT_EQ(view.Counts.back(), 5);
  EXPECT_EQ(view.Focused, 0);
  EXPECT_TRUE(model.Items(0)->Focused);
  EXPECT_EQ(model.Beeps, 1);
  EXPECT_EQ(finishes, 1);

  // A second run starts from an empty list.
  Criteria().Files.SetFileName(L"d.txt");
  RunSearch();
  EXPECT_EQ(Paths(), (std::vector<std::wstring>{L"sub\\deeper\\d.txt"}));
  EXPECT_EQ(model.Beeps, 2);
}

TEST_F(SearchModel, NothingFoundStillBeeps) {
  Criteria().Files.SetLocation(root);
  Criteria().Files.SetFileName(L"*.none");
  RunSearch();
  EXPECT_EQ(model.Count(), 0);
  EXPECT_EQ(view.ItemsCount, 0);
  EXPECT_EQ(view.Focused, -1);  // no focus change
  EXPECT_EQ(model.Beeps, 1);
}

TEST_F(SearchModel, AbortedRunKeepsItsMatchesSorted) {
  Criteria().Files.SetLocation(root);
  int matches = 0;
  model.OnFileMatch = [&](TObject*, const TFileDetails&) {
    if (++matches == 3) model.SearchAbort();
  };
  RunSearch();
  EXPECT_TRUE(model.FindFileObject()->Aborted());
  EXPECT_EQ(model.Count(), 3);
  EXPECT_EQ(view.ItemsCount, 3);
  for (int i = 1; i < model.Count(); ++i)
    EXPECT_LE(StrCmpLogicalW(model.Items(i - 1)->DisplayName.c_str(), model.Items(i)->DisplayName.c_str()), 0);
  EXPECT_EQ(view.Focused, 0);
  EXPECT_EQ(model.Beeps, 1);
}

TEST_F(SearchModel, SortingWaitsForTheEndOfTheRun) {
  Criteria().Files.SetLocation(root);
  model.SetSortColumnIndex(0);
  model.OnSearchBegin = [&](TObject*) { model.SortList(3); };  // the engine is busy by now
  RunSearch();
  EXPECT_EQ(model.SortColumnIndex(), 0);
  model.SortList(3);
  EXPECT_EQ(model.SortColumnIndex(), 3);
}

TEST_F(SearchModel, ColumnsAndCells) {
  struct Col {
    const wchar_t* caption;
    int width;
    TAlignment alignment;
    uint32_t flags;
  } expected[] = {{L"Name", 150, taLeftJustify, 0},
                  {L"", 20, taLeftJustify, 0x100},
                  {L"Full path", 300, taLeftJustify, 0},
                  {L"Size", 100, taRightJustify, 0},
                  {L"Type", 150, taLeftJustify, 0},
                  {L"Modification date", 120, taRightJustify, 0},
                  {L"Last accessed date", 120, taRightJustify, 0},
                  {L"Creation date", 120, taRightJustify, 0},
                  {L"Attributes", 50, taLeftJustify, 0}};
  ASSERT_EQ(model.HeaderCol.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(model.HeaderCol[i].Caption, expected[i].caption);
    EXPECT_EQ(model.HeaderCol[i].Width, expected[i].width);
    EXPECT_EQ(model.HeaderCol[i].Alignment, expected[i].alignment);
    EXPECT_EQ(model.HeaderCol[i].Flags, expected[i].flags);
  }
  for (int c = 0; c < 9; ++c) {
    EXPECT_EQ(model.ColumnIsDate(c), c >= 5 && c <= 7);
    EXPECT_EQ(model.ColumnIsSize(c), c == 3);
  }

  Criteria().Files.SetLocation(root + L"sub\\");
  Criteria().Files.SetFileName(L"c.txt");
  RunSearch();
  ASSERT_EQ(model.Count(), 1);
  PFSItem item = model.Items(0);
  std::wstring text;
  model.ListviewGetText(0, 2, text, 0);
  EXPECT_EQ(text, root + L"sub\\c.txt");
  model.ListviewGetText(0, 0, text, 0);
  EXPECT_EQ(text, item->DisplayName);
  model.ListviewGetText(0, 1, text, 0);
  EXPECT_EQ(text, L"");
  model.ListviewGetText(0, 3, text, 0);
  EXPECT_EQ(text, FormatFileSize(0, 9));
  model.ListviewGetText(0, 4, text, 0);
  EXPECT_EQ(text, item->TypeName());
  model.ListviewGetText(0, 5, text, 0);
  EXPECT_EQ(text, item->LVModifDate());
  EXPECT_FALSE(text.empty());
  model.ListviewGetText(0, 8, text, 0);
  EXPECT_EQ(text, item->LVAttrs());
  model.GetColumnText(item, 2, text);
  EXPECT_EQ(text, root + L"sub\\c.txt");
  EXPECT_EQ(model.GetColumnSize(item, 3), 9);
  EXPECT_EQ(model.GetColumnSize(item, 0), -1);
  FILETIME t;
  model.GetColumnDate(item, 5, t);
  EXPECT_EQ(CompareFileTime(&t, &item->FileData.ftLastWriteTime), 0);
  model.GetHintText(0, text);
  EXPECT_TRUE(EndsStr(root + L"sub\\c.txt", text));
  // Nothing is dropped on the results as a folder; the panel shows its own menu.
  int effect = 5;
  model.GetDropEffectOnPath(nullptr, effect, 0, POINT{});
  EXPECT_EQ(effect, 0);
  EXPECT_EQ(model.ContextMenuPopup(POINT{}, false, nullptr), 65535);
}

TEST_F(SearchModel, DoubleClickOnAFoundFolderAsksToOpenIt) {
  Criteria().Files.SetLocation(root);
  Criteria().Files.SetFileName(L"deeper");
  Criteria().Attributes.SetAttribute(TAttributesCriteria::Directory, fsIgnore);
  RunSearch();
  ASSERT_EQ(model.Count(), 1);
  std::wstring opened;
  model.OnFolderToOpen = [&](TObject* sender, PItemIDList folder, PItemIDList preselected) {
    EXPECT_EQ(sender, &model);
    EXPECT_EQ(preselected, nullptr);
    GetPIDLParsingName(folder, opened);
  };
  model.ListViewDblClick();
  EXPECT_TRUE(AnsiSameText(opened, root + L"sub\\deeper"));
}

TEST_F(SearchModel, RenameTellsToSearchAgain) {
  Criteria().Files.SetLocation(root);
  Criteria().Files.SetFileName(L"A.txt");
  RunSearch();
  ASSERT_EQ(model.Count(), 1);
  const std::wstring oldName = model.Items(0)->DisplayName;
  EXPECT_TRUE(model.RenameItem(0, L"renamed.txt"));
  EXPECT_EQ(GetFileAttributesW((root + L"A.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW((root + L"renamed.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(model.Messages.size(), 1u);
  EXPECT_TRUE(StartsStr(L"Item renamed successfully!", model.Messages[0]));
  EXPECT_EQ(model.Items(0)->DisplayName, oldName);  // the list keeps the old name
  EXPECT_TRUE(model.Path.empty());
}

}  // namespace
