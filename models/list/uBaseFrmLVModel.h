#pragma once
// The list models of a panel.
//
// TBaseFrmLVModel is what the panel controller and the views talk to: a list of TFSItem records
// (the rows) and the operations a panel needs on them. TCommonFrmLVModel is the behaviour every
// model shares: freeing items, sorting with the comparison rules (".." on top, folders first,
// ties by name), the list and selection filters, selection, focus and lookup, row colours and
// images, selection statistics, the drop-target highlight, files made from dropped URLs and data
// streams, the alternative-view mirror and the pictures of the ".." row. The concrete models
// (shell folder, search results, archive, FTP) add enumeration, names and columns.
//
// The model is the owner of selection and focus: views read the flags and mirror them. Models,
// items and views belong to the main thread; background results come back through
// WMCommonThreadCallback (see uModelRequests.h).
#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/list/clsQZShellItem.h"
#include "models/list/frmLVAltBase.h"
#include "models/list/uFilterAttributes.h"
#include "models/list/uModelRequests.h"
#include "models/list/uOperationRequest.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Controls.h"

class TDropComboTarget;  // drop targets and sources of the drag-and-drop layer
class TDropPIDLSource;
class TQZColumnHeader;

using int64 = std::int64_t;

// Posted by a model to its callback window when an operation that ended in the background has
// changed what the model shows (an upload to an FTP site): the panel lists it again.
constexpr UINT WM_QZ_MODEL_SOURCECHANGED = WM_USER + 562;

// What a model asks of the views that show it (the panel's view manager implements it).
class TListModelView {
 public:
  virtual ~TListModelView() = default;
  virtual int GetItemsCount() = 0;
  virtual void SetItemsCount(int Count) = 0;
  virtual int GetFocusedItemIndex() = 0;  // -1 none
  virtual void SetFocusedItemIndex(int Index) = 0;
  virtual void MakeVisible(int Index, bool Partial) = 0;
  virtual void RepaintItem(int Index) = 0;
  virtual void RepaintAll() = 0;
  virtual int GetItemAt(int X, int Y) = 0;  // -1 none
  virtual void SetSortingHeaderIcon(int Column, int ImageIndex) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Inside BeginUpdate/EndUpdate: the item count and the columns are final and the view will
  // show its first items. A view may lay out its scroll bars now instead of at EndUpdate.
  virtual void LayOutScrollBars() {}
  virtual TQZColumnHeader* GetQZColumnHeaders() = 0;
  // The scroll position of the view, which a refresh of the model puts back.
  virtual POINT GetScrollOffset() { return POINT{0, 0}; }
  virtual void SetScrollOffset(POINT) {}
};

// Data dropped without shell items (from a browser or a mail program): a URL with its title, or
// named data streams (file contents).
class TDroppedData {
 public:
  virtual ~TDroppedData() = default;
  virtual int StreamCount() const = 0;
  virtual std::wstring StreamName(int Index) const = 0;  // may be empty or anything the source says
  virtual IStream* GetStream(int Index) const = 0;       // a new reference; nullptr when none
  virtual std::wstring URL() const = 0;                  // empty when none
  virtual std::wstring Title() const = 0;
};

class TBaseFrmLVModel : public TObject {
 public:
  ~TBaseFrmLVModel() override = default;
  std::wstring ClassName() const override { return L"TBaseFrmLVModel"; }

  // The list of rows (item pointers stay valid until ClearFSItems).
  int Count() const { return static_cast<int>(FItems.size()); }
  PFSItem Items(int Index) const { return FItems[static_cast<size_t>(Index)]; }
  void Add(PFSItem Item) {
    Item->IndexInList = Count();
    FItems.push_back(Item);
  }

  // Properties.
  bool CanCalcDirSize() const { return FCanCalcDirSize; }
  bool SortFolders() const { return FbSortFolders; }
  bool SortOrderAsc() const { return FSortOrderAsc; }
  int SortColumnIndex() const { return FSortColumnIndex; }
  bool SortWithLogicalOrder() const { return FSortWithLogicalOrder; }
  void SetSortWithLogicalOrder(bool Value) { FSortWithLogicalOrder = Value; }
  bool IsWindowsFS() const { return FIsWindowsFS; }
  TfrmLVAlterBase* AlternativeView() const { return FAlternativeView; }
  int ImageSortAscIdx() const { return FImageSortAscIdx; }
  int ImageSortDescIdx() const { return FImageSortDescIdx; }
  void SetImageSortAscIdx(int Value) { FImageSortAscIdx = Value; }
  void SetImageSortDescIdx(int Value) { FImageSortDescIdx = Value; }

  // Slots of the interface (names and meanings as the panels and views use them).
  virtual void SetAlternativeView(TfrmLVAlterBase* Value) = 0;
  virtual void ClearFSItems() = 0;
  virtual void RefreshAlternativeView() = 0;
  virtual int CompareFSItems(PFSItem Item1, PFSItem Item2) = 0;
  virtual void SetSortOrderAsc(bool Value) = 0;
  virtual void SetSortFolders(bool Value) = 0;
  virtual void SetSortColumnIndex(int Value) = 0;
  virtual void SortItems() = 0;
  virtual bool ItemMatchesFilter(const WIN32_FIND_DATAW& FindData, const TFilterAttributes& Filter) = 0;
  virtual void GetColumnText(PFSItem Item, int Column, std::wstring& Text) = 0;
  virtual void GetColumnDate(PFSItem Item, int Column, FILETIME& Time) = 0;
  virtual int64 GetColumnSize(PFSItem Item, int Column) = 0;
  virtual void ThumbnailReady(PFSItem Item) = 0;
  virtual void IconReady(PFSItem Item) = 0;
  virtual void InitFS(TListModelView* LVSyncsManager, TWinControl* ThreadCallbackDestinator) = 0;
  virtual void CloseFS() = 0;
  virtual bool SetPath(const std::wstring& Value, bool Silent) = 0;
  virtual bool SetPath(PItemIDList aFullID, PItemIDList PreselectedPIDL, int SelectPosition) = 0;
  virtual void ReReadSource() = 0;
  virtual PFSItem GetFSItemFocused() = 0;
  virtual PFSItem GetFSItem(int ItemIdx) = 0;
  virtual PFSItem GetFSItem(PItemIDList PIDL) = 0;
  virtual std::wstring GetItemName(bool FullPath) = 0;
  virtual std::wstring GetItemName(int Index, bool FullPath) = 0;
  virtual std::wstring GetItemName(PFSItem FSItem, bool FullPath) = 0;
  virtual TColor GetItemTextColor(unsigned ItemIndex) = 0;
  virtual void ReturnSelectionStats(int64& NbShellItems, int64& NbFiles, int64& NbFolders, int64& NbVirtuals,
                                    int64& SizeFiles, int64& SizeFolders) = 0;
  virtual bool ColumnIsDate(int ColumnIndex) = 0;
  virtual bool ColumnIsSize(int ColumnIndex) = 0;
  virtual bool ColumnsAreShell() = 0;
  virtual void SortList(int ColumnIndex) = 0;
  virtual int ComparePIDLs(int ColumnIndex, PItemIDList PIDL1, PItemIDList PIDL2) = 0;
  virtual bool SetFocusedItem(int Ind, bool ScrollToIt) = 0;
  virtual bool SetFocusedByPidl(PItemIDList PIDL) = 0;
  virtual bool SetFocusedByFileName(const std::wstring& FileName) = 0;
  virtual bool SetFocusedByCaption(const std::wstring& Caption) = 0;
  virtual bool SetFocusedByFullPath(const std::wstring& FullPath) = 0;
  virtual unsigned FindLVIndexByCaption(const std::wstring& wCaption) = 0;
  virtual unsigned FindLVIndexByFileName(const std::wstring& wFilename) = 0;
  virtual void DeselectAll() = 0;
  virtual void SelectAll(bool WithFolders) = 0;
  virtual void InvertSelection() = 0;
  virtual void DeselectByFilter() = 0;
  virtual void SelectByFilter() = 0;
  virtual void InitFSItems(int StartIndex, int EndIndex) = 0;
  virtual void ListviewGetText(unsigned Index, int Column, std::wstring& CellText, std::uint8_t FormatSizeSetting) = 0;
  virtual void ListviewGetImageIndex(unsigned Index, int Column, bool Overlay, bool& vGhosted, int& vImageIndex) = 0;
  virtual void ListViewDblClick() = 0;
  virtual void ListViewKeyDown(WORD& Key, TShiftState Shift) = 0;
  virtual void Back() = 0;
  virtual bool GenerateThumbnail(unsigned ItemIndex, bool AllowIcons) = 0;
  virtual void CreateRightIcone(int ItemIndex) = 0;
  virtual void GetHintText(unsigned ItemIndex, std::wstring& MyHintText) = 0;
  virtual bool RenameItem(unsigned ItemIndex, const std::wstring& NewName) = 0;
  virtual bool IsItemRenamable(unsigned ItemIndex) = 0;
  virtual std::wstring GetDisplaynameForRenaming(unsigned ItemIndex) = 0;
  virtual std::wstring CreateShortcut(int SenderTag, const std::wstring& FilePath, const std::wstring& FileName) = 0;
  virtual int ContextMenuPopup(POINT TopLeft, bool ForParentFolder, TNotifyEvent CallBackMethod) = 0;
  virtual void ShowProperties(bool ForParentFolder) = 0;
  virtual bool CanCreateDir() = 0;
  virtual bool CreateNewDir(const std::wstring& NewDirPath, const std::wstring& NewDirName) = 0;
  virtual bool DirSize(int ItemIndex) = 0;
  virtual void GetItemCapabilities(int ItemIndex, bool& Renamable, bool& Movable, bool& Copiable, bool& Recyclable,
                                   bool& Deletable, bool& ParentIsTarget) = 0;
  virtual bool LaunchFileOperation(PItemIDList FullPIDLCible, TNotifyEvent OnFileOpCreated,
                                   TNotifyEvent OnFileOpLaunched, TNotifyEvent OnFileOpDestroyed,
                                   const TIDListArray& ArrFullPIDLs, TOperationBetweenFrames OperationType,
                                   TShiftState Shift, bool bBackGround, bool bSilent) = 0;
  virtual bool LaunchFileOperation(PItemIDList FullPIDLCible, TNotifyEvent OnFileOpCreated,
                                   TNotifyEvent OnFileOpLaunched, TNotifyEvent OnFileOpDestroyed,
                                   TOperationBetweenFrames OperationType, bool bBackGround, bool bSilent,
                                   bool SrcIsParentFolder) = 0;
  // The one entry of a request: its items (or, when it names none, this model's selection or
  // folder) towards its target. Its OnEnded is told once, on the main thread, when the work has
  // ended: by the thread that ran it, or at the return when the model did it within the call or
  // nothing ran.
  bool LaunchOperation(const TOperationRequest& Request);
  virtual void GetDropEffectOnPath(TDropComboTarget* aDropTarget, int& Effect, TShiftState ShiftState, POINT Point) = 0;
  virtual void GetDropEffectOnItem(TDropComboTarget* aDropTarget, int ItemIndex, int& Effect, TShiftState ShiftState,
                                   POINT Point) = 0;
  virtual void CutItemsToClipboard(TDropPIDLSource* DDSource) = 0;
  virtual void CopyItemsToClipboard(TDropPIDLSource* DDSource) = 0;
  virtual void PasteItemFromClipboard(TDropComboTarget* DDTarget) = 0;
  virtual void BeginDrag(TDropPIDLSource* DDSource) = 0;
  virtual void DoDrop(TDropComboTarget* DDTarget, TShiftState ShiftState, POINT Point, int& Effect,
                      bool DragDropFromThisApp, TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                      TNotifyEvent OnFileOpDestroyed) = 0;
  // The names of the files written, or nullptr when nothing was written (the caller frees it).
  virtual std::unique_ptr<TStringList> DoDropDataNoPIDL(const TDroppedData& Target, PItemIDList TargetID) = 0;
  virtual int DragOverWichItem() = 0;
  virtual void DoDragOver(TDropComboTarget* DDTarget, TShiftState ShiftState, POINT Point, int& Effect) = 0;
  virtual void DoDragLeave() = 0;
  virtual void DoDragSourceOnDrop(TObject* Sender, int DragType, bool& ContinueDrop) = 0;
  virtual bool IsThisPathRelative(std::wstring& RelativePath) = 0;
  virtual bool IsThisPathAbsolute(std::wstring& AbsolutePath) = 0;
  virtual bool IsPathStillAvailable() = 0;
  virtual void WMCommonThreadCallback(TModelRequestResult& Result) = 0;
  virtual bool EnumeratePIDL(PItemIDList RootPIDL, bool OnlyFolder, bool ShowHidden, TIDListArray& ItemList) = 0;
  virtual bool EnumeratePath(const std::wstring& RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                             TStringList& ItemList) = 0;
  virtual bool HasSubFolder(const std::wstring& FullPath) = 0;
  virtual void SetUpDirIcons(const std::wstring& UpIcon16, const std::wstring& UpIcon256) = 0;
  virtual void LanguageHasChanged() = 0;

  // Fields (set by the panel controller from the settings and the panel unless said otherwise).
  std::wstring Filter = L"*.*";  // name mask last used by the list filter
  TListModelView* LVSync = nullptr;
  unsigned FocusedIndex = 0;
  std::wstring Path, Address, DisplayName;
  PItemIDList FullPIDL = nullptr;  // owned
  bool EnumFileSystemTroughShell = false;
  PFSItem BoldedListItem = nullptr;
  bool PathIsVirtualFolder = false;
  bool bShowHiddenSystem = false;
  bool CalcDirSizeContinue = false;
  int64 NbrOfFiles = 0, NbrOfFolders = 0, NbrOfSelectedItems = 0;
  int64 TotFileSize = 0, TotFolderSize = 0, TotItemSize = 0, TotSelectedItemSize = 0;
  // Said after the counts in the status bar: what the listing could not show (lines of a remote
  // listing that no format reads). Empty for most folders.
  std::wstring ListingNote;
  TFilterAttributes FilterAttrs;     // which items are listed
  TFilterAttributes SelectionAttrs;  // SelectByFilter, DeselectByFilter
  // Icons, thumbnails and cloud states (set by the controller; it must outlive the model, which
  // flushes its requests when it frees its items, on destruction too).
  TModelRequests* Requests = nullptr;

 protected:
  std::vector<PFSItem> FItems;
  bool FCanCalcDirSize = false;
  bool FbSortFolders = false;
  bool FSortOrderAsc = false;
  int FSortColumnIndex = 0;
  bool FSortWithLogicalOrder = false;
  TWinControl* FThreadCallbackDestinator = nullptr;
  bool FIsWindowsFS = false;
  TfrmLVAlterBase* FAlternativeView = nullptr;
  int FDraggingOverListDropEffect = -1;
  TShiftState FDraggingOverListShiftState = 0;
  int FImageSortAscIdx = -1, FImageSortDescIdx = -1;
  // The OnEnded of the request being launched. A model that hands the run to a thread (or a
  // dialog that starts one) takes it, and the thread tells it when it goes.
  TOperationEndedEvent TakeOperationObserver() { return std::exchange(FOperationObserver, {}); }

 private:
  TOperationEndedEvent FOperationObserver;
};

// The ".." row's small icon (-1 none) and large picture, shared by all models.
extern int UpDirIconIndex;
extern TThumbHolder UpDirThumbnail;

class TCommonFrmLVModel : public TBaseFrmLVModel {
 public:
  TCommonFrmLVModel();
  ~TCommonFrmLVModel() override;
  std::wstring ClassName() const override { return L"TCommonFrmLVModel"; }

  // Shows an error text to the user (default: the program's message box, error kind).
  std::function<void(const std::wstring& Text)> ShowError;
  // A thumbnail request of Item was answered (with a picture or not), after the list had it.
  std::function<void(PFSItem Item)> OnThumbnailResult;
  // Makes the ".." row's large picture from a file (the thumbnail extraction plugs in here);
  // empty holder when it cannot.
  std::function<TThumbHolder(const std::wstring& FileName, int Width, int Height)> MakeUpDirThumbnail;

  void SetAlternativeView(TfrmLVAlterBase* Value) override { FAlternativeView = Value; }
  void ClearFSItems() override;
  void RefreshAlternativeView() override;
  int CompareFSItems(PFSItem Item1, PFSItem Item2) override;
  void SetSortOrderAsc(bool Value) override { FSortOrderAsc = Value; }
  void SetSortFolders(bool Value) override { FbSortFolders = Value; }
  void SetSortColumnIndex(int Value) override { FSortColumnIndex = Value; }
  void SortItems() override;
  bool ItemMatchesFilter(const WIN32_FIND_DATAW& FindData, const TFilterAttributes& Filter) override;
  // The same test on an item's own find data.
  bool ItemMatchesFilter(const TFSFindData& FindData, const TFilterAttributes& Filter);
  void ThumbnailReady(PFSItem Item) override;
  void IconReady(PFSItem Item) override;
  void InitFS(TListModelView* LVSyncsManager, TWinControl* ThreadCallbackDestinator) override;
  void CloseFS() override {}
  PFSItem GetFSItemFocused() override;
  PFSItem GetFSItem(int ItemIdx) override;
  PFSItem GetFSItem(PItemIDList PIDL) override;
  TColor GetItemTextColor(unsigned ItemIndex) override;
  void ReturnSelectionStats(int64& NbShellItems, int64& NbFiles, int64& NbFolders, int64& NbVirtuals, int64& SizeFiles,
                            int64& SizeFolders) override;
  bool SetFocusedItem(int Ind, bool ScrollToIt) override;
  bool SetFocusedByPidl(PItemIDList PIDL) override;
  bool SetFocusedByFileName(const std::wstring& FileName) override;
  bool SetFocusedByCaption(const std::wstring& Caption) override;
  bool SetFocusedByFullPath(const std::wstring& FullPath) override;
  unsigned FindLVIndexByCaption(const std::wstring& wCaption) override;
  unsigned FindLVIndexByFileName(const std::wstring& wFilename) override;
  void DeselectAll() override;
  void SelectAll(bool WithFolders) override;
  void InvertSelection() override;
  void DeselectByFilter() override;
  void SelectByFilter() override;
  void ListviewGetImageIndex(unsigned Index, int Column, bool Overlay, bool& vGhosted, int& vImageIndex) override;
  void CreateRightIcone(int) override {}
  std::unique_ptr<TStringList> DoDropDataNoPIDL(const TDroppedData& Target, PItemIDList TargetID) override;
  int DragOverWichItem() override;
  void DoDragOver(TDropComboTarget* DDTarget, TShiftState ShiftState, POINT Point, int& Effect) override;
  void DoDragLeave() override;
  void WMCommonThreadCallback(TModelRequestResult& Result) override;
  void SetUpDirIcons(const std::wstring& UpIcon16, const std::wstring& UpIcon256) override;

  // Not slots, shared by the models.
  void SetHeaderIcon(int ColumnIndex, bool bSortOrderAsc);
  void InvalidateNodeIcon(PFSItem FSItem);
  void ClearDragOverItem();
  static TColor GetFileColorOfName(const std::wstring& FileName);
  // Names compared as the lists compare them: StrCmpLogicalW when Logical, else the user's
  // locale with case respected.
  static int CompareNames(const std::wstring& A, const std::wstring& B, bool Logical);
  // The same on null-terminated names of known length.
  static int CompareNames(const wchar_t* A, size_t LenA, const wchar_t* B, size_t LenB, bool Logical);
  // The item of a background result when it is still listed with an equal PIDL; else nullptr.
  PFSItem FindListedRequestItem(const TModelRequestResult& Result) const;

 protected:
  // Sends a background request for an item (nothing without a request side).
  void SendItemRequest(int Id, int Priority, PFSItem Item, int ThumbWidth = 0, int ThumbHeight = 0,
                       bool AllowIcon = false);
  // A thumbnail result without a picture: a model may put the item's enlarged icon in its place
  // (ThumbIsForViewOnly). Nothing here.
  virtual void ThumbnailWithoutPicture(PFSItem) {}
  // Repainting after a thumbnail arrived may need more than the row (large report rows).
  virtual void AfterThumbnailResult() {}
  // The text GetColumnText gives, where the item holds it as it stands (a sort then reads it in
  // place instead of copying every row's text); nullptr where it is made on demand.
  virtual const std::wstring* ColumnTextInItem(PFSItem, int) { return nullptr; }
  // Before a sort by Column (not the first): gives every row what the sort reads of it, in one
  // pass. By default every row gets its details; a model whose columns are filled apart may fill
  // just that column.
  virtual void FillSortColumn(int Column);

  // Sorting ahead while listing: a listing that adds many rows hands them over as it goes
  // (FeedSortAhead after adding, with Last after the last one) and a thread of its own sorts
  // them in runs merged as they come, so that the sort after the listing finds its order mostly
  // made. Only a sort by names (the first column) of a folder that will show the plain columns is
  // made ahead, by the text SortAheadText gives; SortItems takes the order only when every row's
  // group and text are what its own sort would use, else it sorts as always. EndSortAhead waits
  // for the thread (also on the way out of a failed listing) and, unless Keep, drops the order.
  void BeginSortAhead();
  void FeedSortAhead(bool Last);
  void EndSortAhead(bool Keep);
  // The text a row will be sorted by in Column once the listing shows the plain columns;
  // nullptr where it is not known while listing (nothing is then sorted ahead).
  virtual const std::wstring* SortAheadText(PFSItem, int) { return nullptr; }
  // Whether the last sort took the order made ahead.
  bool FLastSortMadeAhead = false;

 private:
  template <class TFindData>
  bool MatchesFilter(const TFindData& FindData, const TFilterAttributes& Filter);
  struct TSortKey;
  struct TSortContext;
  void PrepareSort(TSortContext& Ctx);
  void FillSortKey(TSortContext& Ctx, TSortKey& Key, PFSItem Item);
  int CompareSortKeys(const TSortContext& Ctx, const TSortKey& K1, const TSortKey& K2);
  void SortTiesByName(const TSortContext& Ctx, std::vector<TSortKey>& Keys);
  std::uint32_t SortGroup(PFSItem Item) const;
  void SortByNumber(const TSortContext& Ctx);
  void TakeSortedOrder(const std::vector<std::uint32_t>& Places);
  // The item's name as the first column shows it: in place where the item holds it, else made in
  // Scratch.
  const std::wstring* NameText(PFSItem Item, std::wstring& Scratch);
  struct TSortAhead;
  std::unique_ptr<TSortAhead> FSortAhead;
  // The order sorted ahead, as the rows' places, when it is the one this sort makes; else empty.
  std::vector<std::uint32_t> TakeSortAhead();
  bool AlternativeViewIsMine() const;
  bool FocusFirstMatching(const std::function<bool(PFSItem)>& Matches);
};

// The base of the archive and FTP models.
class TCommonNonWinFSFrmLVModel : public TCommonFrmLVModel {
 public:
  std::wstring ClassName() const override { return L"TCommonNonWinFSFrmLVModel"; }
  const std::wstring& InternalPath() const { return FInternalPath; }
  TNotifyEvent INeedToQuit;  // raised when the model can no longer show its location

  virtual void CloseNonWinFSHandler() = 0;
  virtual bool ExtractFilesSelected(const std::wstring& DestinationPath, bool bSilent, bool BackGround,
                                    bool PerformFinalAction, bool FocusedFileOnly) = 0;
  virtual bool ExtractFSItem(PFSItem FSItem, const std::wstring& DestinationPath, bool bSilent, bool BackGround,
                             bool PerformFinalAction) = 0;
  virtual bool ExtractItems(const TStringList& arrFullPaths, const std::wstring& DestinationPath, bool bSilent,
                            bool BackGround, bool PerformFinalAction) = 0;

 protected:
  std::wstring FInternalPath;
};

// File names for data dropped into a folder: the last component of Name only, characters that
// are invalid in file names replaced by "_", reserved device names ("CON", "LPT1.txt" ...) and
// names made only of dots refused (empty result), at most 255 characters (the extension kept).
std::wstring SafeDroppedFileName(const std::wstring& Name);
// Creates a new file Folder + Name, or "Name (2).ext", "Name (3).ext" ... when the name is taken;
// never opens an existing file. FileName receives the path created. INVALID_HANDLE_VALUE on
// failure (GetLastError tells why).
HANDLE CreateFreeFile(const std::wstring& Folder, const std::wstring& Name, std::wstring& FileName);
