// The search-results model with its engine over a fixture tree: duplicates from overlapping
// targets, live counts handed over on the main thread, the end of a run (sorted, first row
// focused, a beep), aborted and empty runs, the nine columns, folders opened by double click,
// sorting refused while the engine runs, and renaming; the results as shell items of many folders:
// the clipboard, operations, drops and thumbnails.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/PrivateUserKey.h"
#include "common/TempDir.h"
#include "models/ModelFakes.h"
#include "models/NonWinFSFakes.h"
#include "models/list/uModelRequests.h"
#include "panel/PanelTestSupport.h"
#include "panel/search/frmSearchFS.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/dragdrop/DropPIDLSource.h"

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
  EXPECT_EQ(Paths(),
            (std::vector<std::wstring>{L"A.txt", L"b9.txt", L"b10.txt", L"sub\\c.txt", L"sub\\deeper\\d.txt"}));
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

// Rows are made from the walk's find data, their folder bound once for its matches and reached
// from the folders above it (the walk goes down, back up to a sibling and down again): each row
// is still the shell's own item of its folder, with the name and id the shell gives it.
TEST_F(SearchModel, RowsAreTheShellsItemsOfTheirFolders) {
  for (const wchar_t* d : {L"sub\\dir.d", L"sub\\dir.d\\x", L"other"}) CreateDirectoryW((root + d).c_str(), nullptr);
  for (const wchar_t* f : {L"noext", L".profile", L"sub\\UPPER.TXT", L"sub\\deeper\\e.ini", L"sub\\deeper\\f.txt",
                           L"sub\\dir.d\\x\\g.txt", L"other\\h.txt"})
    qztest::WriteAll(root + f, "x");
  Criteria().Files.SetLocation(root);
  Criteria().Files.SetFileName(L"*");
  RunSearch();
  const std::vector<std::wstring> found = Paths();
  // Every file, none twice; folders are not asked for, and ".profile" is hidden under Wine (a name
  // beginning with a dot) when the search leaves hidden files out.
  std::set<std::wstring> want = {L"A.txt",
                                 L"b10.txt",
                                 L"b9.txt",
                                 L"noext",
                                 L"sub\\c.txt",
                                 L"sub\\UPPER.TXT",
                                 L"sub\\deeper\\d.txt",
                                 L"sub\\deeper\\e.ini",
                                 L"sub\\deeper\\f.txt",
                                 L"sub\\dir.d\\x\\g.txt",
                                 L"other\\h.txt"};
  std::set<std::wstring> got(found.begin(), found.end());
  EXPECT_EQ(got.size(), found.size());
  got.erase(L".profile");
  EXPECT_EQ(got, want);
  for (int i = 0; i < model.Count(); ++i) {
    const PFSItem item = model.Items(i);
    SCOPED_TRACE(item->FullPath);
    ASSERT_NE(item->ShellFolder, nullptr);
    ASSERT_NE(item->FullID, nullptr);
    EXPECT_EQ(item->ID, ILFindLastID(item->FullID));
    PItemIDList fresh = PathToPIDL(nullptr, item->FullPath);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(ILIsEqual(fresh, item->FullID));
    IShellFolder* parent = nullptr;
    PItemIDList last = nullptr;
    ASSERT_TRUE(SUCCEEDED(BindToParentFolder(fresh, DesktopFolder, parent, last)) && parent);
    std::wstring shown, parsed;
    GetDisplayNameOfChild(parent, last, SHGDN_INFOLDER, shown);
    EXPECT_EQ(item->DisplayName, shown);
    GetDisplayNameOfChild(item->ShellFolder, item->ID, SHGDN_FORPARSING, parsed);
    EXPECT_TRUE(AnsiSameText(parsed, item->FullPath)) << parsed;
    if (parent != DesktopFolder) parent->Release();
    FreePIDL(fresh);
  }
}

// The names the shell gives each kind of entry are learnt once per search and serve all its
// folders; a new search learns them again, so a changed setting shows in the next results.
TEST_F(SearchModel, ShownNamesFollowTheSettingOfEachSearch) {
  qztest::PrivateUserKey user;  // HideFileExt changes in this process's own user key only
  ASSERT_TRUE(user.Active());
  for (const wchar_t* d : {L"one", L"two", L"two\\three"}) CreateDirectoryW((root + d).c_str(), nullptr);
  for (const wchar_t* f : {L"one\\p.ini", L"two\\q.ini", L"two\\three\\r.ini", L"two\\s.INI"})
    qztest::WriteAll(root + f, "x");
  Criteria().Files.SetLocation(root);
  Criteria().Files.SetFileName(L"*.ini");
  const wchar_t* advanced = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
  for (DWORD hide : {0u, 1u, 0u}) {
    SCOPED_TRACE(testing::Message() << "HideFileExt " << hide);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, advanced, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"HideFileExt", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&hide), sizeof hide);
    RegCloseKey(key);
    RunSearch();
    std::wstring names;
    for (int i = 0; i < model.Count(); ++i) names += (i ? L"," : L"") + model.Items(i)->DisplayName;
    EXPECT_EQ(names, hide ? L"p,q,r,s" : L"p.ini,q.ini,r.ini,s.INI");
    for (int i = 0; i < model.Count(); ++i) {
      const PFSItem item = model.Items(i);
      std::wstring own;
      GetDisplayNameOfChild(item->ShellFolder, item->ID, SHGDN_INFOLDER, own);
      EXPECT_EQ(item->DisplayName, own) << item->FullPath;
    }
  }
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

// Rows are made bare and get their details when drawn. A sort by a column they do not hold yet
// fills that column alone, in one pass (the type names asked once per extension, the same texts
// the shell gives each item); the rest still comes when a row is drawn, and reads as the shell's.
TEST_F(SearchModel, SortByAColumnNotFilledYetFillsJustThatColumn) {
  for (const wchar_t* f : {L"k.ini", L"sub\\j.bat", L"sub\\deeper\\m.ini", L"x.zip"}) qztest::WriteAll(root + f, "x");
  const std::wstring readOnly = root + L"sub\\c.txt";
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  Criteria().Files.SetLocation(root);
  Criteria().Files.SetFileName(L"*");
  RunSearch();
  ASSERT_EQ(model.Count(), 9);
  for (int i = 0; i < model.Count(); ++i) EXPECT_TRUE(model.Items(i)->Empty) << i;  // no row drawn

  struct Case {
    int column;
    std::wstring (*key)(PFSItem);
  } const cases[] = {
      {4, [](PFSItem i) { return i->TypeName(); }},
      {8, [](PFSItem i) { return i->LVAttrs(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    model.SortList(c.column);
    ASSERT_EQ(model.SortColumnIndex(), c.column);
    for (int i = 0; i < model.Count(); ++i) {
      const PFSItem item = model.Items(i);
      SCOPED_TRACE(item->FullPath);
      EXPECT_EQ(item->IndexInList, i);
      const WIN32_FIND_DATAW fd = item->FileData.ToFindData();
      if (c.column == 4) {
        std::wstring own;
        GetTypeNameOfPIDL(item->ShellFolder, item->ID, own, false, fd);
        EXPECT_EQ(item->TypeName(), own);
      } else {
        std::wstring attrs;
        AttributesToText(fd, attrs);
        EXPECT_EQ(item->LVAttrs(), attrs);
      }
      if (i > 0) {
        const PFSItem before = model.Items(i - 1);
        const int order = StrCmpLogicalW(c.key(before).c_str(), c.key(item).c_str());
        EXPECT_TRUE(order < 0 ||
                    (order == 0 && StrCmpLogicalW(before->DisplayName.c_str(), item->DisplayName.c_str()) <= 0));
      }
      // Only the sorted column was filled: the dates wait for the row to be drawn.
      EXPECT_TRUE(item->LVModifDate().empty());
    }
  }
  EXPECT_GT(model.Items(model.Count() - 1)->LVAttrs(), model.Items(0)->LVAttrs());  // the read-only file last

  // Drawn, a row shows every detail, as the shell gives it.
  for (int i = 0; i < model.Count(); ++i) {
    const PFSItem item = model.Items(i);
    SCOPED_TRACE(item->FullPath);
    const WIN32_FIND_DATAW fd = item->FileData.ToFindData();
    std::wstring text, want;
    model.ListviewGetText(static_cast<unsigned>(i), 5, text, 0);
    GetModifiedDateText(fd, want);
    EXPECT_EQ(text, want);
    EXPECT_FALSE(text.empty());
    model.ListviewGetText(static_cast<unsigned>(i), 4, text, 0);
    GetTypeNameOfPIDL(item->ShellFolder, item->ID, want, false, fd);
    EXPECT_EQ(text, want);
    EXPECT_FALSE(item->Empty);
  }
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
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

// Found files of two folders, all selected: what the clipboard and an operation get.
class SearchModelItems : public SearchModel {
 protected:
  void SetUp() override {
    OleInitialize(nullptr);  // the clipboard of shell items is OLE's, as in the program
    SearchModel::SetUp();
    model.Requests = &requests;
    Criteria().Files.SetLocation(root);
    Criteria().Files.SetFileName(L"*.txt");
    RunSearch();
    ASSERT_EQ(model.Count(), 5);
  }
  // The model outlives this class's members (it is the base's): it must not reach the requests
  // object after that has gone, as its end clears its items and flushes their requests.
  void TearDown() override {
    SearchModel::TearDown();
    model.Requests = nullptr;
  }
  void SelectAll() { model.SelectAll(true); }
  std::vector<std::wstring> FoundPaths() {
    std::vector<std::wstring> r;
    for (int i = 0; i < model.Count(); ++i) r.push_back(model.Items(i)->FullPath);
    std::sort(r.begin(), r.end());
    return r;
  }
  qztest::FakeRequests requests;
};

TEST_F(SearchModelItems, CopyAndCutPutTheFoundFilesOfEveryFolderOnTheClipboard) {
  SelectAll();
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "copy");
    TDropPIDLSource source;
    if (cut)
      model.CutItemsToClipboard(&source);
    else
      model.CopyItemsToClipboard(&source);
    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    ASSERT_NE(data, nullptr);
    std::vector<std::wstring> files = ReadDropFiles(data);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, FoundPaths());
    FORMATETC fe{CF_PreferredDropEffect(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    DWORD effect = 0;
    if (data->GetData(&fe, &m) == S_OK) {
      effect = *static_cast<DWORD*>(GlobalLock(m.hGlobal));
      GlobalUnlock(m.hGlobal);
      ReleaseStgMedium(&m);
    }
    EXPECT_EQ(effect & DROPEFFECT_MOVE, cut ? DWORD(DROPEFFECT_MOVE) : 0u);
    data->Release();
  }
  OleSetClipboard(nullptr);
}

TEST_F(SearchModelItems, OperationsTakeTheSelectionNeverTheDesktop) {
  model.Items(0)->Selected = true;
  model.Items(4)->Selected = true;
  // Asked for the listed folder as source (as the panel does for its own folder), the search
  // results still hand over their items.
  PItemIDList target = ILCreateFromPathW((root + L"sub").c_str());
  std::vector<std::wstring> listed;
  auto* keep = &listed;
  model.FileOpDialogFactory = [keep](TComponent*, const std::wstring&, const std::wstring&) {
    struct D : qztest::RecordingFileOpDialog {
      std::vector<std::wstring>* Out;
      explicit D(std::vector<std::wstring>* O) : Out(O) {}
      int Execute(bool) override {
        for (const Entry& e : Entries) {
          wchar_t p[MAX_PATH] = {};
          SHGetPathFromIDListW(e.FullPIDL, p);
          Out->push_back(p);
        }
        return IDCANCEL;
      }
    };
    return new D(keep);
  };
  EXPECT_TRUE(model.LaunchFileOperation(target, nullptr, nullptr, nullptr, opCopy, false, true, true));
  ILFree(target);
  std::sort(listed.begin(), listed.end());
  std::vector<std::wstring> expected{model.Items(0)->FullPath, model.Items(4)->FullPath};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

TEST_F(SearchModelItems, DropsAreTakenOnlyByFoundItemsAndThumbnailsAreAsked) {
  int effect = DROPEFFECT_COPY;
  model.GetDropEffectOnPath(nullptr, effect, 0, POINT{0, 0});
  EXPECT_EQ(effect, 0);  // the results are no folder
  effect = DROPEFFECT_COPY;
  view.ItemAt = -1;  // empty space
  TDropComboTarget target;
  model.DoDrop(&target, 0, POINT{5, 500}, effect, false, nullptr, nullptr, nullptr);
  EXPECT_EQ(effect, 0);
  model.PasteItemFromClipboard(nullptr);  // nothing to paste into: no effect, no error

  EXPECT_TRUE(model.GenerateThumbnail(0, false));
  ASSERT_FALSE(requests.Queue.empty());
  EXPECT_EQ(requests.Queue.back().Request.Id, rqThumbnail);
  EXPECT_EQ(requests.Queue.back().Request.Item, model.Items(0));
}

}  // namespace
