/*
 * Fakes of the main window and its panes that record what the global actions ask of them, so tests
 * can assert on plain vectors, strings and flags instead of real windows. Each TFakePane owns the
 * PIDL of its folder and answers the pane queries from public fields that a test sets beforehand.
 * TFakeHost owns three such panes, left, right and search, and resolves the focused and opposite
 * pane from its pointer fields. It also logs operations, delegations, beeps, toolbar changes,
 * messages and clipboard text in the order the actions produce them. Widths, favourites and
 * viewers are plain fields that the host methods read or update.
 */
#pragma once
// Fakes of the main window and its panes as the global actions see them: each pane records the
// commands it ran and the folders it browsed to; the host records the operations, delegations,
// beeps and clipboard text, and lets a test choose the focused pane, the opposite pane and the
// Shift key.
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "app/commands/frmMainActions.h"

// A pane whose queries are answered from public fields and whose commands are appended to Ran.
class TFakePane : public TActionPane {
 public:
  // Owns the PIDL made from the path, which the destructor frees. Copying is deleted so no two
  // fakes free the same PIDL.
  explicit TFakePane(const wchar_t* FolderPath) : Folder(ILCreateFromPathW(FolderPath)) {}
  ~TFakePane() override { ILFree(Folder); }
  TFakePane(const TFakePane&) = delete;
  TFakePane& operator=(const TFakePane&) = delete;

  std::vector<TPaneCommand> Ran;
  struct TBrowse {
    std::wstring Folder, Preselect;
  };
  std::vector<TBrowse> Browsed;
  std::vector<TOperationBetweenFrames> FileOps;
  bool ShiftDuringFileOp = false;
  bool InSearch = false, Shown = true, Items = true, HasFocusedItem = true, TabsShown = true;
  bool ListFocus = false, TreeFocus = false, WatchRefresh = false, FocusListCalled = false;
  TPaneFocusedItem Item;
  PIDLIST_ABSOLUTE Folder;
  TLVViewMode Mode = vmReport;
  std::wstring Crumb = L"C:\\Data";

  // A null PIDL gives an empty string, which is how a browse without a preselected item shows up.
  static std::wstring PathOf(PCIDLIST_ABSOLUTE P) {
    wchar_t Buf[MAX_PATH] = L"";
    if (P) SHGetPathFromIDListW(P, Buf);
    return Buf;
  }
  // Tells whether the command was run at any point, not only as the last one.
  bool RanCommand(TPaneCommand C) const {
    for (auto R : Ran)
      if (R == C) return true;
    return false;
  }

  void Run(TPaneCommand Command) override { Ran.push_back(Command); }
  bool SearchMode() const override { return InSearch; }
  bool Visible() const override { return Shown; }
  PCIDLIST_ABSOLUTE FullPIDL() const override { return Folder; }
  // Stores both PIDLs as text so tests can compare paths as strings.
  void BrowseTo(PCIDLIST_ABSOLUTE F, PCIDLIST_ABSOLUTE Pre) override { Browsed.push_back({PathOf(F), PathOf(Pre)}); }
  // Copies Item even when HasFocusedItem reports no focused item.
  bool FocusedItem(TPaneFocusedItem& I) override {
    I = Item;
    return HasFocusedItem;
  }
  bool HasItems() const override { return Items; }
  // Any kind other than name or dir gives "path". The short form appends "83".
  std::wstring FocusedText(TPaneTextKind Kind, bool Short) override {
    return std::wstring(Kind == ptkName ? L"name" : Kind == ptkDir ? L"dir" : L"path") + (Short ? L"83" : L"");
  }
  // The selection always has two entries, the focused text followed by 1 and by 2.
  std::vector<std::wstring> SelectedTexts(TPaneTextKind Kind, bool Short) override {
    return {FocusedText(Kind, Short) + L"1", FocusedText(Kind, Short) + L"2"};
  }
  bool ListHasFocus() const override { return ListFocus; }
  bool TreeHasFocus() const override { return TreeFocus; }
  void FocusList() override { FocusListCalled = true; }
  bool TabSetVisible() const override { return TabsShown; }
  // Records whether Shift is down in the thread's key state during the call, which the Kill test
  // relies on.
  void FileOpOnItself(TOperationBetweenFrames Op, bool) override {
    FileOps.push_back(Op);
    ShiftDuringFileOp = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  }
  TLVViewMode ViewMode() const override { return Mode; }
  void SetViewMode(TLVViewMode M) override { Mode = M; }
  void SetShowSystemAndHidden(bool) override {}
  void SetSortFolders(bool) override {}
  void SetSortWithLogicalOrder(bool) override {}
  void SetTabFolderPositionBottom(bool) override {}
  void SetWatchCanRefresh(bool V) override { WatchRefresh = V; }
  std::wstring CrumbPath() const override { return Crumb; }
  // Values that the matching overrides return unchanged. SortedBy stays −1 until SortByColumn is
  // called.
  TItemCapabilities Caps;
  bool ExistingFile = false;
  std::vector<TPaneColumn> Columns;
  int SortCol = -1;
  bool SortAsc = true;
  int SortedBy = -1;
  TItemCapabilities FocusedItemCapabilities() override { return Caps; }
  bool FocusedItemIsExistingFile() override { return ExistingFile; }
  std::vector<TPaneColumn> VisibleColumns() override { return Columns; }
  int SortColumn() const override { return SortCol; }
  bool SortAscending() const override { return SortAsc; }
  void SortByColumn(int C) override { SortedBy = C; }
  std::vector<TPaneCommand> NotOffered;
  // Offers every command except those listed in NotOffered.
  bool Offers(TPaneCommand C) const override {
    for (auto N : NotOffered)
      if (N == C) return false;
    return true;
  }
};

// Host whose focus, opposite pane, Shift state and availability switches are plain fields a test
// sets.
class TFakeHost : public TMainActionsHost {
 public:
  TFakePane LeftPane{L"C:\\windows"};
  TFakePane RightPane{L"C:\\windows\\system32"};
  TFakePane SearchPane{L"C:\\users"};
  TActionPane* FocusedPane = nullptr;
  // No pane is focused at start, like the window right after launch.
  TActionPane* OppositePane = nullptr;  // null: the other main pane
  // When set, this overrides OppositePane and makes Opposite return null.
  bool OppositeIsNull = false;
  bool Shift = false;
  bool LeftExplore = true, RightExplore = true;
  struct TOp {
    TOperationBetweenFrames Operation;
    TActionPane *Source, *Target;
  };
  std::vector<TOp> Ops;
  std::vector<std::wstring> Delegated;
  std::vector<UINT> Beeps;
  std::wstring Clipboard;
  int LeftWidth = 500, RightWidth = 501, MinWidth = 40;
  wchar_t DiskDrive = 0;
  bool Flying = false, FlyingClosed = false;

  TActionPane* Focused() override { return FocusedPane; }
  // Focuses the left pane only when nothing is focused, leaving any existing focus alone.
  void FocusLeftWhenNone() override {
    if (!FocusedPane) FocusedPane = &LeftPane;
  }
  TActionPane* Left() override { return &LeftPane; }
  TActionPane* Right() override { return &RightPane; }
  // An explicit OppositePane wins. Otherwise the left pane is the opposite only when the right one
  // is focused, and the right pane is the opposite in every other case, null focus and the search
  // pane included.
  TActionPane* Opposite() override {
    if (OppositeIsNull) return nullptr;
    if (OppositePane) return OppositePane;
    return FocusedPane == &RightPane ? static_cast<TActionPane*>(&LeftPane) : &RightPane;
  }
  bool ExplorationSelected(bool L) override { return L ? LeftExplore : RightExplore; }
  void OperationBetweenFrames(TOperationBetweenFrames Op, TActionPane* S, TActionPane* T, bool) override {
    Ops.push_back({Op, S, T});
  }
  void BeforeDelete(TActionPane*) override { Delegated.push_back(L"BeforeDelete"); }
  void RefreshBoth() override { Delegated.push_back(L"RefreshBoth"); }
  void RunWindowWork(const TMainActionDef& Row) override { Delegated.push_back(Row.Name); }
  void PaneWidths(int& L, int& R, int& MinL, int& MinR) override {
    L = LeftWidth;
    R = RightWidth;
    MinL = MinR = MinWidth;
  }
  // Keeps the total width: for example, 300 + 703 with W = 502 gives a right width of 1003 − 502 =
  // 501.
  void SetLeftPaneWidth(int W) override {
    int Total = LeftWidth + RightWidth;
    LeftWidth = W;
    RightWidth = Total - W;
  }
  std::vector<std::pair<std::wstring, bool>> Bars;
  void SetToolbarVisible(const std::wstring& N, bool V) override { Bars.push_back({N, V}); }
  // Scans from the newest change, so the last setting of a bar wins. A bar never set counts as
  // visible, except the favourites bar.
  bool ToolbarVisible(const std::wstring& N) override {
    for (auto It = Bars.rbegin(); It != Bars.rend(); ++It)
      if (It->first == N) return It->second;
    return N != L"tbFavTabs";  // the favourites bar starts hidden
  }
  bool FavoritesVisible = false;
  std::vector<std::wstring> Messages;
  void SetFavoritesVisible(bool V) override { FavoritesVisible = V; }
  void ShowMessageConstant(const std::wstring& C, UINT) override { Messages.push_back(C); }
  void LauncherBigIcons(bool) override {}
  void ThemeChanged() override {}
  void Terminate() override { Delegated.push_back(L"Terminate"); }
  HWND WindowHandle() override { return nullptr; }
  bool ShiftHeld() override { return Shift; }
  void Beep(UINT Type) override { Beeps.push_back(Type); }
  bool FlyingRibbonShowing() override { return Flying; }
  void CloseFlyingRibbon() override { FlyingClosed = true; }
  void SetClipboardText(const std::wstring& T) override { Clipboard = T; }
  void ShowDiskInfos(wchar_t Drive) override { DiskDrive = Drive; }

  std::vector<TFavoriteInfo> Favs;
  std::vector<std::wstring> FavPaths;
  int FavSaves = 0;
  std::vector<TFavoriteInfo> Favorites() override { return Favs; }
  // An out-of-range index gives null. Otherwise it returns a new PIDL from ILCreateFromPathW for
  // the stored path.
  PIDLIST_ABSOLUTE FavoritePIDL(int Index) override {
    return Index >= 0 && Index < static_cast<int>(FavPaths.size()) ? ILCreateFromPathW(FavPaths[Index].c_str())
                                                                   : nullptr;
  }
  void SaveFavoritesAndAppBar() override { ++FavSaves; }
  // Switches for whether window work and operation dispatch exist. When off, key tests see the
  // action's work as missing.
  bool Delegates = true, Dispatch = true;
  bool WindowWorkAvailable(const TMainActionDef&) override { return Delegates; }
  bool OperationDispatchAvailable() override { return Dispatch; }
  std::vector<TViewerInfo> ViewerList;
  // ViewerShown stays −1 until ShowViewer is called.
  int ViewersClosed = 0, ViewerShown = -1;
  std::vector<TViewerInfo> Viewers() override { return ViewerList; }
  void CloseViewersButEmbedded() override { ++ViewersClosed; }
  void ShowViewer(int Index) override { ViewerShown = Index; }
};
