// The folder tree in a real window over real folders: which shell items are folders it shows,
// the Desktop root, lazy expansion, following a PIDL (a file selects its folder; a hidden folder
// gets its node on the way), hidden folders shown dimmed when asked for, the 500 ms selection
// timer that opens only the folder the selection rests on, renaming in place (a new name, the
// same name, a name the shell refuses), drops with the two-second hover expansion, and the
// context menu's own entries through a fake menu.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "PanelNavSupport.h"
#include "PanelTestSupport.h"
#include "panel/navigation/frmShellTree.h"

using namespace qzui_test;
using qztree::TShellNode;

namespace {

TEST(ShellTreeRules, BrowsableFoldersAreVirtualFoldersDrivesWithARootAndDirectories) {
  auto DriveType = [](const std::wstring& R) -> UINT { return R == L"Q:\\" ? DRIVE_NO_ROOT_DIR : DRIVE_FIXED; };
  auto Dirs = [](const std::wstring& P) { return P == L"C:\\data"; };
  struct Case {
    bool Folder;
    const wchar_t* Name;
    bool Browsable;
  } Cases[] = {
      {true, L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", true},
      {true, L"C:\\", true},
      {true, L"C:", true},
      {true, L"Q:\\", false},
      {true, L"C:\\data", true},
      {true, L"C:\\data\\archive.zip", false},  // a file the shell shows as a folder
      {false, L"C:\\data", false},
      {true, L"", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::string(C.Name, C.Name + wcslen(C.Name)).c_str());
    EXPECT_EQ(qztree::IsBrowsableFolder(C.Folder, C.Name, DriveType, Dirs), C.Browsable);
  }
}

class RecordingMenu : public TNavContextMenu {
 public:
  int Answer = QZCtxMenuNone;
  std::vector<std::wstring> Captions;
  std::wstring ShownFor;
  int Popup(HWND, PItemIDList FullPIDL, const std::vector<std::wstring>& OwnCaptions, POINT) override {
    Captions = OwnCaptions;
    GetPIDLParsingName(FullPIDL, ShownFor);
    return Answer;
  }
};

class ShellTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    qztest::InitShellOnce();
    OleInitialize(nullptr);
    qztest::MakeFolders(Dir.Path(), {L"a", L"a\\b", L"a\\b\\deep", L"a\\c", L"a\\c\\d", L"a\\hid", L"a\\hid\\x", L"e"});
    SetFileAttributesW(Dir.File(L"a\\hid").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
    for (const wchar_t* F : {L"a\\file.txt", L"a\\archive.zip"}) {
      HANDLE H = CreateFileW(Dir.File(F).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      CloseHandle(H);
    }
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(40, 40, 420, 560);
    Form->SetCaption(L"Folder tree");
    Tree = new TframeShellTree(Form.get());
    Tree->SetParent(Form.get());
    Tree->SetAlign(alClient);
    Tree->ShowError = [this](const std::wstring& T) { Errors.push_back(T); };
    Tree->OnNodeSelect = [this](PItemIDList P) {
      ++Selects;
      GetPIDLParsingName(P, LastSelected);
    };
    ASSERT_TRUE(ShowAndWait(*Form));
    Tree->InitShellTree();
    Pump();
  }
  void TearDown() override {
    Tree->DestroyShellTree();
    Form.reset();
    Pump();
  }
  HWND TV() { return Tree->TreeView()->Handle(); }
  void Select(const std::wstring& Path) { Tree->SelectNodeByPath(Path); }
  std::wstring SelectedPath() {
    PItemIDList P = Tree->GetFullPIDL();
    std::wstring S;
    if (P) GetPIDLParsingName(P, S);
    return S;
  }
  HTREEITEM NodeOf(const std::wstring& Path) {
    Select(Path);
    return SelectedPath() == Path ? Tree->TreeView()->Selected() : nullptr;
  }
  std::vector<std::wstring> ChildNames(HTREEITEM Node) {
    std::vector<std::wstring> R;
    for (HTREEITEM C = TreeView_GetChild(TV(), Node); C; C = TreeView_GetNextSibling(TV(), C))
      R.push_back(Tree->TreeView()->ItemText(C));
    return R;
  }
  bool HasChildrenButton(HTREEITEM Node) {
    TVITEMW TI{};
    TI.mask = TVIF_CHILDREN;
    TI.hItem = Node;
    TreeView_GetItem(TV(), &TI);
    return TI.cChildren != 0;
  }

  TScratchDir Dir;
  std::unique_ptr<TForm> Form;
  TframeShellTree* Tree = nullptr;
  std::vector<std::wstring> Errors;
  int Selects = 0;
  std::wstring LastSelected;
};

TEST_F(ShellTreeTest, TheDesktopIsTheExpandedRootAndFoldersAreListedLazily) {
  HTREEITEM Root = Tree->TreeView()->Root();
  ASSERT_NE(Root, nullptr);
  EXPECT_TRUE(ILIsEqual(Tree->NodeData(Root)->FullPIDL.get(), DesktopPIDL));
  EXPECT_TRUE(Tree->TreeView()->IsExpanded(Root));
  EXPECT_FALSE(ChildNames(Root).empty());

  HTREEITEM A = NodeOf(Dir.File(L"a"));
  ASSERT_NE(A, nullptr);
  EXPECT_TRUE(HasChildrenButton(A));
  EXPECT_FALSE(Tree->NodeData(A)->Expanded) << "not listed before it is opened";
  TreeView_Expand(TV(), A, TVE_EXPAND);
  EXPECT_TRUE(Tree->NodeData(A)->Expanded);
  // Folders only; no hidden folder; the archive file is no folder node.
  EXPECT_EQ(ChildNames(A), (std::vector<std::wstring>{L"b", L"c"}));
  HTREEITEM B = TreeView_GetChild(TV(), A);
  EXPECT_FALSE(Tree->NodeData(B)->Expanded);
  EXPECT_TRUE(Errors.empty());
  // Shown nodes get their icons from the request thread.
  UpdateWindow(TV());
  const int Want = GetIconIndexOfPIDL(Tree->NodeData(B)->FullPIDL.get());
  EXPECT_TRUE(PumpUntil([&] { return Tree->NodeData(B)->ImageIndex == Want; }));
  qztest::SavePanelShot(Form->Handle(), L"tree.png");
}

// Whether a node has sub-folders is asked of the shell only when the node is drawn or asked
// for, and the button then gives the shell's answer.
TEST_F(ShellTreeTest, ButtonsAreAskedWhenNodesAreShownAndGiveTheShellsAnswer) {
  HTREEITEM A = NodeOf(Dir.File(L"a"));
  ASSERT_NE(A, nullptr);
  SendMessageW(TV(), WM_SETREDRAW, FALSE, 0);
  TreeView_Expand(TV(), A, TVE_EXPAND);
  HTREEITEM B = TreeView_GetChild(TV(), A);
  ASSERT_NE(B, nullptr);
  EXPECT_FALSE(Tree->NodeData(B)->AttrsAsked) << "not asked while nothing drew it";
  SendMessageW(TV(), WM_SETREDRAW, TRUE, 0);
  EXPECT_TRUE(HasChildrenButton(B));
  EXPECT_TRUE(Tree->NodeData(B)->AttrsAsked);
  UpdateWindow(TV());
  for (HTREEITEM C = TreeView_GetChild(TV(), A); C; C = TreeView_GetNextSibling(TV(), C)) {
    qztree::TShellNode* N = Tree->NodeData(C);
    EXPECT_EQ(HasChildrenButton(C), HasChildSubFolders(N->ShellFolder.get(), N->SimplePIDL)) << "the shell's answer";
  }
  // Refreshing a node keeps its children's buttons asked anew.
  Tree->RefreshNode(A);
  HTREEITEM C = TreeView_GetNextSibling(TV(), TreeView_GetChild(TV(), A));
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(Tree->TreeView()->ItemText(C), L"c");
  EXPECT_TRUE(HasChildrenButton(C));
}

TEST_F(ShellTreeTest, FollowingAPIDLSelectsFoldersParentsOfFilesAndCreatesHiddenNodes) {
  Select(Dir.File(L"a\\b\\deep"));
  EXPECT_EQ(SelectedPath(), Dir.File(L"a\\b\\deep"));
  Select(Dir.File(L"a\\file.txt"));
  EXPECT_EQ(SelectedPath(), Dir.File(L"a"));
  Select(Dir.File(L"a\\archive.zip"));
  EXPECT_EQ(SelectedPath(), Dir.File(L"a"));
  // The hidden folder was not listed; following it makes its node, dimmed.
  Select(Dir.File(L"a\\hid\\x"));
  EXPECT_EQ(SelectedPath(), Dir.File(L"a\\hid\\x"));
  HTREEITEM A = NodeOf(Dir.File(L"a"));
  PItemIDList HidP = PathToPIDL(nullptr, Dir.File(L"a\\hid"));
  HTREEITEM Hid = Tree->FindChild(A, HidP);
  FreePIDL(HidP);
  ASSERT_NE(Hid, nullptr);
  EXPECT_TRUE(TreeView_GetItemState(TV(), Hid, TVIS_CUT) & TVIS_CUT);
  EXPECT_TRUE(HasChildrenButton(Hid));
}

TEST_F(ShellTreeTest, ShowingHiddenFoldersRelistsFromTheRoot) {
  HTREEITEM A = NodeOf(Dir.File(L"a"));
  TreeView_Expand(TV(), A, TVE_EXPAND);
  EXPECT_EQ(ChildNames(A).size(), 2u);
  Tree->SetShowHidden(true);
  EXPECT_EQ(SelectedPath(), Dir.File(L"a")) << "the selection is found again";
  A = Tree->TreeView()->Selected();
  TreeView_Expand(TV(), A, TVE_EXPAND);
  auto Names = ChildNames(A);
  ASSERT_EQ(Names.size(), 3u);
  HTREEITEM C = TreeView_GetChild(TV(), A);
  bool SawDimmed = false;
  for (; C; C = TreeView_GetNextSibling(TV(), C))
    if (Tree->TreeView()->ItemText(C) == L"hid") SawDimmed = TreeView_GetItemState(TV(), C, TVIS_CUT) & TVIS_CUT;
  EXPECT_TRUE(SawDimmed);
}

TEST_F(ShellTreeTest, OnlyTheFolderTheSelectionRestsOnIsOpened) {
  HTREEITEM A = NodeOf(Dir.File(L"a"));
  TreeView_Expand(TV(), A, TVE_EXPAND);
  ASSERT_TRUE(PumpUntil([&] { return Selects >= 1; }));  // the selection made above
  Selects = 0;
  HTREEITEM B = TreeView_GetChild(TV(), A);
  HTREEITEM C = TreeView_GetNextSibling(TV(), B);
  // Three quick moves, as the arrow keys make them.
  TreeView_SelectItem(TV(), B);
  TreeView_SelectItem(TV(), C);
  TreeView_SelectItem(TV(), A);
  EXPECT_EQ(Selects, 0) << "nothing opens at once";
  ASSERT_TRUE(PumpUntil([&] { return Selects >= 1; }));
  Pump();
  EXPECT_EQ(Selects, 1);
  EXPECT_EQ(LastSelected, Dir.File(L"a"));
}

TEST_F(ShellTreeTest, RenamingInPlace) {
  HTREEITEM A = NodeOf(Dir.File(L"a"));
  // Selecting "a" announces it 500 ms later; the renames below count announcements, so that one
  // must have come first (on a busy machine it otherwise lands in the middle of them).
  ASSERT_TRUE(PumpUntil([&] { return !Tree->SelectTimerRunning(); }));
  TreeView_Expand(TV(), A, TVE_EXPAND);
  HTREEITEM B = TreeView_GetChild(TV(), A);
  int Begins = 0, Ends = 0;
  Tree->OnNodeEditBegin = [&](TObject*) { ++Begins; };
  Tree->OnNodeEditEnd = [&](TObject*) { ++Ends; };
  auto Rename = [&](HTREEITEM Node, const std::wstring& To) {
    Tree->TreeView()->SetFocus();
    HWND E = TreeView_EditLabel(TV(), Node);
    if (!E) return false;
    SetWindowTextW(E, To.c_str());
    TreeView_EndEditLabelNow(TV(), FALSE);
    Pump();
    return true;
  };
  ASSERT_TRUE(Rename(B, L"b2"));
  EXPECT_EQ(Begins, 1);
  EXPECT_EQ(Ends, 1);
  EXPECT_TRUE(DirectoryExists(Dir.File(L"a\\b2")));
  EXPECT_EQ(Tree->TreeView()->ItemText(B), L"b2");
  EXPECT_EQ(LastSelected, Dir.File(L"a\\b2"));
  std::wstring NodePath;
  GetPIDLParsingName(Tree->NodeData(B)->FullPIDL.get(), NodePath);
  EXPECT_EQ(NodePath, Dir.File(L"a\\b2"));

  // The same name changes nothing.
  const int SelectsBefore = Selects;
  ASSERT_TRUE(Rename(B, L"b2"));
  EXPECT_EQ(Ends, 2);
  EXPECT_EQ(Selects, SelectsBefore);

  // A name the shell refuses (a sibling has it) keeps the old one.
  ASSERT_TRUE(Rename(B, L"c"));
  EXPECT_EQ(Ends, 3);
  EXPECT_TRUE(DirectoryExists(Dir.File(L"a\\b2")));
  EXPECT_EQ(Tree->TreeView()->ItemText(B), L"b2");

  // The Desktop cannot be renamed.
  EXPECT_FALSE(Rename(Tree->TreeView()->Root(), L"x"));
}

TEST_F(ShellTreeTest, AHoveredFolderExpandsAfterTwoSecondsAndDropsReachTheNode) {
  HTREEITEM A = NodeOf(Dir.File(L"a"));
  TreeView_Expand(TV(), A, TVE_EXPAND);
  HTREEITEM B = TreeView_GetChild(TV(), A);
  HTREEITEM C = TreeView_GetNextSibling(TV(), B);
  ASSERT_FALSE(Tree->TreeView()->IsExpanded(C));
  // A real data object of one file (from its folder), as the shell gives it.
  qztest::ShellDrag Drag(Dir.File(L"e"));
  ASSERT_NE(Drag.Data, nullptr);
  IDataObject* Data = Drag.Data;
  const TDraggedItems& Dragged = Drag.Items;
  ASSERT_EQ(Dragged.PIDLCount(), 2);
  auto Centre = [&](HTREEITEM N) {
    RECT R = Tree->TreeView()->ItemRect(N, true);
    return POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
  };
  DWORD Effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  Tree->TreeDragOver(Data, Dragged, MK_LBUTTON, Centre(B), Effect);
  EXPECT_EQ(Tree->DropHoverNode(), B);
  EXPECT_TRUE(Tree->NodeData(B)->Bolded);
  EXPECT_TRUE(Tree->HoverTimerRunning());
  EXPECT_TRUE(Effect & DROPEFFECT_SCROLL);
  // Moving to another node restarts the wait there.
  Effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  Tree->TreeDragOver(Data, Dragged, MK_LBUTTON, Centre(C), Effect);
  EXPECT_EQ(Tree->DropHoverNode(), C);
  EXPECT_FALSE(Tree->NodeData(B)->Bolded);
  EXPECT_TRUE(Tree->HoverTimerRunning());
  qztest::SavePanelShot(Form->Handle(), L"tree_drophover.png");
  ASSERT_TRUE(PumpUntil([&] { return Tree->TreeView()->IsExpanded(C); }));
  EXPECT_FALSE(Tree->HoverTimerRunning());

  // The drop hands the node's folder and the dragged items over.
  std::wstring DropTarget;
  size_t DropCount = 0;
  Tree->OnDropItems = [&](PItemIDList To, const TIDListArray& What, int) {
    GetPIDLParsingName(To, DropTarget);
    DropCount = What.size();
    ILFree(To);
  };
  Effect = DROPEFFECT_COPY;
  Tree->TreeDrop(Data, Dragged, MK_LBUTTON, Centre(C), Effect);
  EXPECT_EQ(DropTarget, Dir.File(L"a\\c"));
  EXPECT_EQ(DropCount, 1u);
  EXPECT_EQ(Tree->DropHoverNode(), nullptr);
  // Off any node: no hover, no effect.
  Effect = DROPEFFECT_COPY;
  Tree->TreeDragOver(Data, Dragged, MK_LBUTTON, POINT{-10, -10}, Effect);
  EXPECT_EQ(Effect, static_cast<DWORD>(DROPEFFECT_NONE));
  Tree->TreeDragLeave();
}

TEST_F(ShellTreeTest, TheContextMenuOffersRefreshAndOpenInList) {
  RecordingMenu Menu;
  Tree->ContextMenu = &Menu;
  HTREEITEM A = NodeOf(Dir.File(L"a"));
  TreeView_Expand(TV(), A, TVE_EXPAND);
  HTREEITEM C = TreeView_GetNextSibling(TV(), TreeView_GetChild(TV(), A));
  RECT R = Tree->TreeView()->ItemRect(C, true);
  POINT P{(R.left + R.right) / 2, (R.top + R.bottom) / 2};

  Menu.Answer = QZCtxMenuOwnFirst + 1;  // "Open in list"
  Tree->NodeContextMenu(P);
  EXPECT_EQ(Menu.Captions, (std::vector<std::wstring>{L"Refresh", L"Open in list"}));
  EXPECT_EQ(Menu.ShownFor, Dir.File(L"a\\c"));
  EXPECT_EQ(Tree->TreeView()->Selected(), C);

  std::wstring Searched;
  Tree->OnSearchInFolder = [&](TObject*, TStringList& L) { Searched = L.Strings(0); };
  Menu.Answer = QZCtxMenuFind;
  Tree->NodeContextMenu(P);
  EXPECT_EQ(Searched, Dir.File(L"a\\c"));

  // "Refresh" relists the node: a new folder shows up.
  TreeView_Expand(TV(), C, TVE_EXPAND);
  EXPECT_EQ(ChildNames(C), (std::vector<std::wstring>{L"d"}));
  qztest::MakeFolders(Dir.Path(), {L"a\\c\\new"});
  Menu.Answer = QZCtxMenuOwnFirst;
  R = Tree->TreeView()->ItemRect(C, true);  // the expansion may have scrolled the tree
  P = POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
  Tree->NodeContextMenu(P);
  EXPECT_EQ(Menu.ShownFor, Dir.File(L"a\\c"));
  C = Tree->TreeView()->Selected();
  TreeView_Expand(TV(), C, TVE_EXPAND);
  EXPECT_EQ(ChildNames(C).size(), 2u);

  Menu.Answer = QZCtxMenuRename;
  Tree->NodeContextMenu(P);
  EXPECT_NE(TreeView_GetEditControl(TV()), nullptr);
  TreeView_EndEditLabelNow(TV(), TRUE);
}

}  // namespace
