#pragma once
// TFrmSearchFS: the list model a panel shows in search mode. Its items are not the children of
// one folder but what its find engine (TFindFileWQZ) reports, each with its absolute PIDL, its
// real parent folder and its full path, under nine columns of their own (the full path among
// them).
//
// How results reach the list: the engine's worker makes each item (deduplicated by path) and
// puts it on a pending list under a lock; at most once a second it posts 1582 (WParam = the
// count so far) to the model's own message window. That handler, on the main thread, moves the
// pending items into the list and gives the view its new count, so the list the views read is
// only ever changed on the main thread and never under their feet. At the end of the run the
// rest is handed over, the list is sorted by name and the first row focused. The rows handed over
// are sorted by name on a thread of the model's while the search runs (the model's sort ahead),
// so that the sort at the end finds its order made.
//
// It is a shell-folder model whose listed folder is the desktop: file operations, thumbnails,
// icons and drops on a found folder are the shell-folder model's, with every item named by its
// absolute PIDL. What differs is said where it is overridden: nothing is dropped or pasted on the
// results as a folder, drags and the clipboard carry the items' absolute PIDLs (the items come
// from many folders), and the desktop is never listed in their place.
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "models/shellfolder/frmLVShellModel.h"
#include "models/list/uBaseFrmLVModel.h"
#include "platform/ui/StdCtrls.h"
#include "panel/search/FindFileW.h"

struct THeaderDetails {
  std::wstring Caption;
  TAlignment Alignment = taLeftJustify;
  int Width = 0;
  std::uint32_t Flags = 0;  // 0x100: hidden column
};
using THeaderCol = std::vector<THeaderDetails>;

using TUserQueryToOpenFolderEvent =
    std::function<void(TObject* Sender, PItemIDList FolderFullID, PItemIDList PreselectedPIDL)>;

// The new item count of a running search (WParam), at most once a second.
constexpr UINT WM_SEARCHITEMCOUNT = 1582;

class TFrmSearchFS : public TIShellFolderList {
 public:
  TFrmSearchFS();
  ~TFrmSearchFS() override;
  std::wstring ClassName() const override { return L"TFrmSearchFS"; }

  TNotifyEvent FINeedToQuit;
  THeaderCol HeaderCol;
  TFindFileWQZ* FindFileObject() const { return FFindFile.get(); }
  TUserQueryToOpenFolderEvent OnFolderToOpen;
  TNotifyEvent OnSearchBegin, OnSearchFinish;
  TFolderChangeEvent OnFolderChange;  // worker thread
  TFileMatchEvent OnFileMatch;        // worker thread, per new match

  void SearchStart();
  void SearchAbort();
  void FillHeaderCols();
  void BuildColumnHeaders();

  // Slots of the model interface.
  void GetColumnText(PFSItem Item, int Column, std::wstring& Text) override;
  void GetColumnDate(PFSItem Item, int Column, FILETIME& Time) override;
  int64 GetColumnSize(PFSItem Item, int Column) override;
  void InitFS(TListModelView* LVSyncsManager, TWinControl* ThreadCallbackDestinator) override;
  void CloseFS() override;
  bool SetPath(const std::wstring&, bool) override { return true; }
  bool SetPath(PItemIDList, PItemIDList, int) override { return true; }
  void ReReadSource() override {}
  std::wstring GetItemName(bool FullPath) override;
  std::wstring GetItemName(int Index, bool FullPath) override;
  std::wstring GetItemName(PFSItem FSItem, bool FullPath) override;
  bool ColumnIsDate(int ColumnIndex) override { return ColumnIndex >= 5 && ColumnIndex <= 7; }
  bool ColumnIsSize(int ColumnIndex) override { return ColumnIndex == 3; }
  bool ColumnsAreShell() override { return false; }
  const std::wstring* ColumnTextInItem(PFSItem Item, int Column) override;
  const std::wstring* SortAheadText(PFSItem Item, int Column) override { return ColumnTextInItem(Item, Column); }
  // Only the sorted column's texts, where rows do not hold them yet: the type names (asked of the
  // shell once per extension) or the attributes; names, paths, sizes and dates are in every row.
  void FillSortColumn(int Column) override;
  void SortList(int ColumnIndex) override;
  int ComparePIDLs(int ColumnIndex, PItemIDList PIDL1, PItemIDList PIDL2) override;
  void InitFSItems(int StartIndex, int EndIndex) override;
  void ListviewGetText(unsigned Index, int Column, std::wstring& CellText, std::uint8_t FormatSizeSetting) override;
  void ListViewDblClick() override;
  void ListViewKeyDown(WORD&, TShiftState) override {}
  void Back() override {}
  void GetHintText(unsigned ItemIndex, std::wstring& MyHintText) override;
  bool RenameItem(unsigned ItemIndex, const std::wstring& NewName) override;
  bool IsItemRenamable(unsigned ItemIndex) override;
  std::wstring GetDisplaynameForRenaming(unsigned ItemIndex) override;
  std::wstring CreateShortcut(int, const std::wstring&, const std::wstring&) override { return std::wstring(); }
  int ContextMenuPopup(POINT, bool, TNotifyEvent) override { return 65535; }
  void ShowProperties(bool ForParentFolder) override;
  bool CanCreateDir() override { return false; }
  bool CreateNewDir(const std::wstring&, const std::wstring&) override { return false; }
  bool DirSize(int) override { return false; }
  void GetItemCapabilities(int ItemIndex, bool& Renamable, bool& Movable, bool& Copiable, bool& Recyclable,
                           bool& Deletable, bool& ParentIsTarget) override;
  // The selection's items, never the listed folder (the desktop) in their place.
  bool LaunchFileOperation(PItemIDList FullPIDLCible, TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                           TNotifyEvent OnFileOpDestroyed, TOperationBetweenFrames OperationType, bool bBackGround,
                           bool bSilent, bool SrcIsParentFolder) override;
  using TIShellFolderList::LaunchFileOperation;
  void GetDropEffectOnPath(TDropComboTarget*, int& Effect, TShiftState, POINT) override { Effect = 0; }
  void CutItemsToClipboard(TDropPIDLSource* DDSource) override { ItemsToClipboard(DDSource, true); }
  void CopyItemsToClipboard(TDropPIDLSource* DDSource) override { ItemsToClipboard(DDSource, false); }
  void PasteItemFromClipboard(TDropComboTarget*) override {}
  void BeginDrag(TDropPIDLSource* DDSource) override;
  void DoDrop(TDropComboTarget* DDTarget, TShiftState ShiftState, POINT Point, int& Effect, bool DragDropFromThisApp,
              TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched, TNotifyEvent OnFileOpDestroyed) override;
  // The command items (the selection, else the focused item) as the desktop and their absolute
  // PIDLs, which is how items of many folders travel in one data object.
  bool ItemsToClipboard(TDropPIDLSource* DDSource, bool Cut);
  bool IsThisPathRelative(std::wstring&) override { return false; }
  bool IsThisPathAbsolute(std::wstring&) override { return false; }
  bool IsPathStillAvailable() override { return true; }
  bool EnumeratePIDL(PItemIDList, bool, bool, TIDListArray&) override { return false; }
  bool EnumeratePath(const std::wstring&, bool, bool, bool, TStringList&) override { return false; }
  bool HasSubFolder(const std::wstring&) override { return false; }
  void LanguageHasChanged() override;

 protected:
  // The end-of-search sound and the rename message (tests replace them).
  virtual void Beep() { MessageBeep(0); }
  virtual void ShowRenameSuccess(const std::wstring& Text);

 private:
  void HandleSearchBegin(TObject* Sender);
  void HandleFileMatchEx(TObject* Sender, const TFileDetails& FileInfo, const WIN32_FIND_DATAW& FindData,
                         PItemIDList aPIDL);
  void HandleFolderChange(TObject* Sender, const std::wstring& Folder, TFolderIgnore& IgnoreFolder);
  void HandleSearchFinish(TObject* Sender);
  void AddFoundItem(const TFileDetails& FileInfo, const WIN32_FIND_DATAW& FindData, PItemIDList aPIDL);
  void ReleaseMatchParent();
  // Main thread: moves the worker's items into the list; true when any came.
  bool TakePendingItems();
  void DropPendingItems();

  std::unique_ptr<TFindFileWQZ> FFindFile;
  TMessageWindow FCountWnd;
  std::mutex FPendingLock;
  std::vector<PFSItem> FPending;
  // Paths reported in the running search (folded), worker only, between begin and finish.
  std::unique_ptr<std::unordered_set<std::wstring>> SingletonFile;
  bool FOverlapping = false;  // the running search has several targets, which may overlap
  ULONGLONG fLastListUpdate = 0;
  int FFoundCount = 0;  // worker: items made in the running search
  bool fPostedOnce = false;
  // Worker: the folder of the last match (a reference) and its id; the names the shell gives each
  // kind of entry, learnt once per search for all its file-system folders.
  TComPtr<IShellFolder> FMatchParent;
  TPIDL FMatchParentPIDL;
  std::unique_ptr<qzshell::TShownNames> FMatchNames;
};
