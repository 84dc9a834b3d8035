#pragma once
// TIShellFolderList: the model a panel uses for the Windows shell namespace: file-system folders,
// virtual folders (Computer, the network, the recycle bin ...) and the desktop.
//
// Opening a location (SetPath) binds its shell folder and lists every child at once into bare
// TFSItem records: a file-system folder through FindFirstFileW (fast, hidden items filtered here),
// anything else through the shell's enumerator (the shell's flags decide what is hidden). A ".."
// row goes on top, the column set is chosen, the list is sorted, and the view gets the count.
// Nothing slow happens per row while listing: type names, dates and attribute texts are filled
// only for the rows a view draws (InitFSItems); a row's generic icon comes from the system image
// list's cache, and only items whose icon is their own (programs, icons, folders, links, virtual
// items) are sent to the background request thread, as are thumbnails and cloud states. Results
// come back through WMCommonThreadCallback and reach only items still listed.
//
// Failures never leave the panel unusable: a folder that cannot be bound keeps the old list; a
// folder that cannot be listed shows its parent (climbing up to the computer folder); a typed path
// that fails is reported once and then climbs one level at a time.
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "models/list/KeptThread.h"
#include "models/shellfolder/TypeNamesAhead.h"
#include "models/list/uBaseFrmLVModel.h"
#include "models/list/uNonWinFSModels.h"
#include "platform/rtl/ComPtr.h"

class TDirectoryPass;

class TIShellFolderList : public TCommonFrmLVModel {
 public:
  TIShellFolderList();
  ~TIShellFolderList() override;
  std::wstring ClassName() const override { return L"TIShellFolderList"; }

  TComPtr<IShellFolder> FIShellFolder;   // the listed folder
  PItemIDList SimplePIDL = nullptr;      // last id of FullPIDL (points into it)
  TComPtr<IShellFolder> FIParentFolder;  // the folder holding the listed one
  bool ContainsAtLeast1Virtual = false;  // the last listing met an item without file attributes
  bool OnlineStorageFolder = false;      // the listed folder is, or lies in, a cloud-sync root
  HWND OwnerWindow = nullptr;            // owner of the shell's user interface (the application window)
  // Sounds the "not possible" beep (default MessageBeep(0)).
  std::function<void()> Beep;
  // Opens a non-folder item (default: the photo viewer for pictures, else the shell's default verb).
  std::function<void(PFSItem Item)> OpenItem;
  // Asks the view to lay out its rows again (a thumbnail changed a large report row).
  std::function<void()> RelayoutView;
  // True when the view shows large report rows (thumbnails change their layout).
  bool LargeReportView = false;
  // The choice between the default and the shell's own columns changed: the view re-applies
  // its view mode.
  std::function<void()> ColumnSetChanged;

  void InitFS(TListModelView* LVSyncsManager, TWinControl* ThreadCallbackDestinator) override;
  bool SetPath(const std::wstring& Value, bool Silent) override;
  bool SetPath(PItemIDList aFullID, PItemIDList PreselectedPIDL, int SelectPosition) override;
  // Appends an item for the absolute PIDL (cloned) found in Folder.
  void AddFSItem(IShellFolder* Folder, PItemIDList PIDL, const WIN32_FIND_DATAW& FindData, bool ShellNames);
  // Empties the model and lists Folder (the folder of PIDL).
  bool FillList(HWND Owner, IShellFolder* Folder, bool EnumThroughShell, PItemIDList PIDL);
  void ReReadSource() override;
  // The entries of the listed folder that changed since it was listed, by their names in it (as
  // a folder watcher reports them: added, removed, modified, both names of a rename). The next
  // ReReadSource then updates just those rows when it can be sure that gives the rows a full
  // listing would give, and lists the folder anew otherwise. ReReadSource always uses them up;
  // a new listing in between makes them void.
  void SetChangedEntries(std::vector<std::wstring> Names);
  // Looking up the changed entries gives way to the full listing after this long: under Wine a
  // name the disk does not hold costs a scan of the whole directory.
  ULONGLONG ChangedEntriesLookUpMs = 120;
  void Back() override;
  void ListViewKeyDown(WORD& Key, TShiftState Shift) override;
  void ListViewDblClick() override;
  std::wstring GetItemName(bool FullPath) override;
  std::wstring GetItemName(int Index, bool FullPath) override;
  std::wstring GetItemName(PFSItem FSItem, bool FullPath) override;
  void SortList(int ColumnIndex) override;
  int ComparePIDLs(int ColumnIndex, PItemIDList PIDL1, PItemIDList PIDL2) override;
  bool ColumnsAreShell() override;
  bool ColumnIsDate(int ColumnIndex) override;
  bool ColumnIsSize(int ColumnIndex) override;
  void GetColumnText(PFSItem Item, int Column, std::wstring& Text) override;
  const std::wstring* ColumnTextInItem(PFSItem Item, int Column) override;
  const std::wstring* SortAheadText(PFSItem Item, int Column) override;
  void GetColumnDate(PFSItem Item, int Column, FILETIME& Time) override;
  int64 GetColumnSize(PFSItem Item, int Column) override;
  bool IsThisPathRelative(std::wstring& RelativePath) override;
  bool IsThisPathAbsolute(std::wstring& AbsolutePath) override;
  bool IsPathStillAvailable() override;
  bool EnumeratePIDL(PItemIDList RootPIDL, bool OnlyFolder, bool ShowHidden, TIDListArray& ItemList) override;
  bool EnumeratePath(const std::wstring& RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                     TStringList& ItemList) override;
  bool HasSubFolder(const std::wstring& FullPath) override;
  void UpdateColumnSet();

  // Row details, icons, thumbnails and tips.
  void InitFSItems(int StartIndex, int EndIndex) override;
  // Asks the type names of the kinds rows FirstRow..LastRow show, and that are not named or asked
  // yet, on a thread of their own (TTypeNamesAhead): the rows drawn later take the answers. A new
  // listing drops what was asked. A big folder's listing asks so itself for the kinds among the
  // entries it reads first (kTypeNamesAheadFrom), while it reads on.
  void AskTypeNamesAhead(int FirstRow, int LastRow);
  static constexpr int kTypeNamesAheadFrom = 256;
  static constexpr size_t kTypeNamesAheadKinds = 16;
  // Whether a kind's type name was asked ahead for the current listing.
  bool TypeNameAskedAhead(const std::wstring& Key) const;
  void ListviewGetText(unsigned Index, int Column, std::wstring& CellText, std::uint8_t FormatSizeSetting) override;
  void GetHintText(unsigned ItemIndex, std::wstring& MyHintText) override;
  void CreateRightIcone(int ItemIndex) override;
  bool GenerateThumbnail(unsigned ItemIndex, bool AllowIcons) override;
  void WMCommonThreadCallback(TModelRequestResult& Result) override;
  void LanguageHasChanged() override;

  // Renaming, new items, folder sizes, menus and capabilities (frmLVShellModelOps.cpp).
  bool RenameItem(unsigned ItemIndex, const std::wstring& NewName) override;
  bool IsItemRenamable(unsigned ItemIndex) override;
  std::wstring GetDisplaynameForRenaming(unsigned ItemIndex) override;
  std::wstring CreateShortcut(int SenderTag, const std::wstring& FilePath, const std::wstring& FileName) override;
  int ContextMenuPopup(POINT TopLeft, bool ForParentFolder, TNotifyEvent CallBackMethod) override;
  void ShowProperties(bool ForParentFolder) override;
  bool CanCreateDir() override { return !PathIsVirtualFolder; }
  bool CreateNewDir(const std::wstring& NewDirPath, const std::wstring& NewDirName) override;
  bool DirSize(int ItemIndex) override;
  void GetItemCapabilities(int ItemIndex, bool& Renamable, bool& Movable, bool& Copiable, bool& Recyclable,
                           bool& Deletable, bool& ParentIsTarget) override;
  // Renames a file or folder; on a collision the user chooses, and Yes replaces the existing file
  // in one move (it is never deleted first). A No answer keeps the old name: True with NewPath
  // set back to OldPath.
  bool RenameFileSystemItem(std::wstring OldPath, std::wstring& NewPath);
  // A refresh or a new listing ends a folder-size walk in progress.
  void ClearFSItems() override;

  // File operations, clipboard and drops (frmLVShellModelOps.cpp).
  bool LaunchFileOperation(PItemIDList FullPIDLCible, TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                           TNotifyEvent OnFileOpDestroyed, const TIDListArray& ArrFullPIDLs,
                           TOperationBetweenFrames OperationType, TShiftState Shift, bool bBackGround,
                           bool bSilent) override;
  bool LaunchFileOperation(PItemIDList FullPIDLCible, TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                           TNotifyEvent OnFileOpDestroyed, TOperationBetweenFrames OperationType, bool bBackGround,
                           bool bSilent, bool SrcIsParentFolder) override;
  void CutItemsToClipboard(TDropPIDLSource*) override { InvokeClipboardVerb("cut"); }
  void CopyItemsToClipboard(TDropPIDLSource*) override { InvokeClipboardVerb("copy"); }
  void PasteItemFromClipboard(TDropComboTarget*) override;
  // The clipboard verbs: "copy" and "cut" on the selection (else the focused item), "paste" into
  // the listed folder. False when nothing was done.
  bool InvokeClipboardVerb(const std::string& Verb);
  // Drops what the clipboard holds on the child of Parent (a folder); False when it was not taken.
  bool DropClipboardOn(IShellFolder* Parent, PItemIDList Child);
  // Drags and drops through the drag-and-drop layer (frmLVShellModelDrop.cpp): the effect the
  // shell grants on the listed folder or a row, a drag of the selection, a drop of shell items
  // (or of data without them) on the folder or the row under the point.
  void GetDropEffectOnPath(TDropComboTarget* aDropTarget, int& Effect, TShiftState ShiftState, POINT Point) override;
  void GetDropEffectOnItem(TDropComboTarget* aDropTarget, int ItemIndex, int& Effect, TShiftState ShiftState,
                           POINT Point) override;
  void BeginDrag(TDropPIDLSource* DDSource) override;
  void DoDrop(TDropComboTarget* DDTarget, TShiftState ShiftState, POINT Point, int& Effect, bool DragDropFromThisApp,
              TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched, TNotifyEvent OnFileOpDestroyed) override;
  void DoDragSourceOnDrop(TObject*, int, bool& ContinueDrop) override { ContinueDrop = true; }
  // What a drag of the selection carries: the listed folder, then the selected items' ids in list
  // order (the focused item alone when it is neither selected nor ".."). Execute runs the drag;
  // the focused item is selected only while it runs. False when there was nothing to drag.
  bool BeginDragPIDLs(const std::function<void(PItemIDList Folder, const TIDListArray& Children)>& Execute);
  // The effect the shell grants for dropping shell items (DropPIDLs as for DoDropPIDLs; Wnd: the
  // drop target's control) on the listed folder (Item nullptr) or on a row.
  void GetDropEffectOnPIDLs(IDataObject* Data, HWND Wnd, const TIDListArray& DropPIDLs, PFSItem Item, int& Effect,
                            TShiftState ShiftState, POINT Point);
  // A drop of shell items: DropPIDLs[0] is the source folder, the others its children. Target is
  // the listed folder when Item is nullptr, else that row. Effect is the effect the source and
  // target agreed on (1 copy, 2 move, 4 link).
  void DoDropPIDLs(IDataObject* Data, const TIDListArray& DropPIDLs, PFSItem Item, TShiftState ShiftState, int& Effect,
                   bool DragDropFromThisApp, TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                   TNotifyEvent OnFileOpDestroyed);

  // Real file paths for items: file-system items as they are, virtual ones copied into DestFolder
  // first. The caller owns the list.
  std::unique_ptr<TStringList> ExtractSelectionFromVirtual2FileSystem(const std::wstring& DestFolder, bool SkipFolders,
                                                                      bool FocusedFileOnly);
  std::unique_ptr<TStringList> ExtractFSItemFromVirtual2FileSystem(PFSItem FSItem, const std::wstring& DestFolder,
                                                                   bool SkipFolders);
  std::unique_ptr<TStringList> ExtractPIDLsFromVirtual2FileSystem(const TIDListArray& FullPIDLs,
                                                                  const std::wstring& DestFolder, bool SkipFolders);

  // The operation dialog of the copy engine (made by FileOpDialogFactory) last opened; nullptr
  // once it has closed.
  TFileOpDialog* DialogFileOp = nullptr;
  TFileOpDialogFactory FileOpDialogFactory;
  // Questions and messages to the user (default: the program's message box): the text and
  // message-box flags in, the message-box result out.
  std::function<int(const std::wstring& Text, UINT Flags)> AskUser;
  // Handles waiting messages while a folder size is computed (default: the application's).
  std::function<void()> ProcessMessages;

 protected:
  void ThumbnailWithoutPicture(PFSItem Item) override;
  void AfterThumbnailResult() override;

  // A row's type name: a plain file's and a plain folder's are asked of the shell once per
  // extension and kept for the listing, the others each time. With the extension in brackets
  // unless TypeNamesWithExtension is off (set before any is asked; the names asked ahead, on
  // AskTypeNamesAhead, always have it).
  void TypeNameOf(PFSItem Item);
  bool TypeNamesWithExtension = true;
  void ForgetTypeNames();  // a new listing asks them anew

  // The items a command acts on: the selected ones except "..", in list order, then the focused
  // one when it is neither selected nor "..".
  std::vector<PFSItem> CommandItems();

 private:
  bool SetPathText(const std::wstring& Text, bool Silent, const std::wstring& Value);
  PFSItem MakeUpDirItem();
  // Appends an item made of the absolute PIDL FullID (taken over), its find data, the name the
  // shell shows and its attributes (SFGAO_FILESYSTEM, SFGAO_FOLDER, SFGAO_SHARE, SFGAO_LINK).
  void AppendFSItem(IShellFolder* Folder, PItemIDList FullID, const WIN32_FIND_DATAW& FindData,
                    std::wstring&& DisplayName, SFGAOF Attrs);
  bool FocusChild(PItemIDList PIDL);  // SetFocusedByPidl, fast for children of the listed folder
  // One directory entry made a row as the listing makes it (the id and name makers are the
  // listing's own helpers, known only where the listing is made).
  template <class TIds, class TNames>
  bool AddDirEntry(IShellFolder* Folder, PItemIDList FolderPIDL, const WIN32_FIND_DATAW& FD, TIds& Ids, TNames& Shown,
                   bool ShellNames, std::wstring& ShownName);
  // A file-system folder's directory pass is started as soon as the folder is known, so that its
  // first query (a big folder's costliest step) runs while the shell binds the folder; the
  // listing takes it when it lists that folder. A pass not taken ends with the SetPath that
  // started it.
  std::unique_ptr<TDirectoryPass> FEarlyPass;
  void StartEarlyPass(const std::wstring& Folder);
  std::unique_ptr<TDirectoryPass> TakeEarlyPass(const std::wstring& Folder);
  // Whether the drive of the folder listed is ready, which SetPath asks once the folder is
  // listed: asked on a thread of its own when the pass is started ahead, and taken by SetPath
  // for the same drive (FDriveAskedFor 0: none asked). Ends with the SetPath that asked it.
  wchar_t FDriveAskedFor = 0;
  bool FDriveAskedReady = false;
  TKeptThread FDriveAsked;  // after what its job writes: destroyed (joined) first
  void AskDriveReady(wchar_t Drive);
  bool DriveReady(wchar_t Drive);
  // The rows of the changed entries made anew in place (Focus: the focused row's PIDL before);
  // False, with the rows possibly half updated, when only a full listing can be trusted.
  bool ReReadChangedEntries(PItemIDList Focus);
  std::vector<std::wstring> FChangedEntries;
  bool FHasChangedEntries = false;
  unsigned FChangedEntriesGeneration = 0;  // FListGeneration when they were given
  // The listing (its FListGeneration) read from the directory itself, and whether the directory
  // held a desktop.ini then.
  struct {
    unsigned Generation = ~0u;
    bool DesktopIni = true;
  } FPassListed;
  void ResetListing();
  bool UsesShellColumns() const;
  TQZColumnHeader* Headers() const;
  int FSetPathDepth = 0;         // nesting of fallbacks inside one SetPath
  unsigned FListGeneration = 0;  // counts ClearFSItems: items of an older listing are gone
  bool FRetryingSame = false;    // a failed location is being listed again (once)
  bool FLastColumnsShell = false;
  std::wstring FFillFolder;                         // the file-system folder being listed, with a trailing backslash
  int FOverlaySupport = -1;                         // the listed folder has overlay handlers: -1 not asked yet
  std::map<std::wstring, std::wstring> FTypeNames;  // type name per upper-case extension
  std::vector<std::unique_ptr<TTypeNamesAhead>> FTypeNamesAhead;  // kinds asked on threads
  // Asks the kinds of rows First..Last (in the list's present order) not named or asked yet, at
  // most MaxKinds of them.
  void AskTypeNamesOfRows(int FirstRow, int LastRow, size_t MaxKinds);
  std::map<std::wstring, int> FIconIndexes;  // generic icon per type, folder or not, open or not
  int GenericIconIndex(const std::wstring& Key, bool Open, DWORD Attrs);
  int OverlayOf(PFSItem Item);
};

// The display name HKEY_CLASSES_ROOT "CLSID\{...}" gives a "::{...}" parsing name; empty when none.
std::wstring GetCLSIDDisplayName(const std::wstring& ParsingName);
