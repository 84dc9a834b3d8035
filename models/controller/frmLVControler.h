#pragma once
// TFrmLVControler: the one object through which a panel reaches its items. It owns one model of
// each kind a panel can show (the shell-folder model, the archive model, one FTP model per open
// connection and, on a search sheet, the search-results model), keeps exactly one of them
// current, and
//  - routes every location the panel is asked to show (a typed text, a PIDL, an activated row) to
//    the model that handles it: FTP addresses open or reuse a connection, "archive\inner\folder"
//    texts open the archive and then its folder, everything else goes to the shell model;
//  - forwards the panel's list operations to the current model and pushes the panel's settings
//    into the models that must follow them;
//  - carries out the few operations that involve two models: copies between a file-system panel
//    and an archive or FTP panel, archive creation and extraction, and real files for items that
//    have none (archive, FTP and virtual items handed to programs).
//
// The archive, FTP and search models belong to layers above this one; they plug in through the
// factories of TControlerModels. Without a factory the controller does without that kind: files
// open through the shell model, FTP addresses cannot be opened, the panel cannot become a search
// sheet. Main thread only.
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/shellfolder/frmLVShellModel.h"
#include "models/list/uNonWinFSModels.h"
#include "platform/rtl/Classes.h"

class TQZImageList;

enum PointerType { ptModelObject, ptItemIDList, ptWideString };
enum FTPConnectionAction { ftpcaConnect, ftpcaDisconnect };
using TOnFTPConnectionStatusChange =
    std::function<void(TObject* Sender, const std::wstring& FTPName, int Index, FTPConnectionAction Action)>;
// The search sheet asks for a folder to be opened (with the item to preselect).
using TSearchOpenFolderEvent =
    std::function<void(TObject* Sender, PItemIDList FolderFullID, PItemIDList PreselectedPIDL)>;

// What the controller needs of the search-results model beyond the list-model interface. The
// search sheet's layer implements it over its model; events typed by the find engine (file
// match, folder change) are set there directly, on the model SearchModel() returns.
class TSearchModelLink {
 public:
  virtual ~TSearchModelLink() = default;
  virtual TCommonFrmLVModel* Model() = 0;  // owned by the link
  virtual void SetNeedToQuit(TNotifyEvent Event) = 0;
  virtual void SearchStart() = 0;
  virtual void SearchAbort() = 0;
  virtual TComponent* FindFile() = 0;  // the find engine
  virtual void SetOnSearchBegin(TNotifyEvent Event) = 0;
  virtual void SetOnSearchFinish(TNotifyEvent Event) = 0;
  virtual void SetOnSearchOpenFolder(TSearchOpenFolderEvent Event) = 0;
};

// Makes the models of a controller. Only the shell model has a default.
struct TControlerModels {
  std::function<std::unique_ptr<TIShellFolderList>()> ShellModel;
  std::function<std::unique_ptr<TNonFSFolderList>()> ArchiveModel;
  std::function<std::unique_ptr<TNonFSFTPFolderList>()> FTPModel;
  std::function<std::unique_ptr<TSearchModelLink>()> SearchModel;
  // Real files for shell or search items (file-system items named where they are, virtual ones
  // copied into DestFolder): FSItem alone, or the selection (the focused item alone with
  // FocusedFileOnly). Full paths; nullptr when nothing could be made. Without it, none.
  std::function<std::unique_ptr<TStringList>(TCommonFrmLVModel* Model, PFSItem FSItem, const std::wstring& DestFolder,
                                             bool FocusedFileOnly)>
      ExtractFromVirtual;
  // The request side given to the shell and search models (icons, thumbnails, cloud states);
  // it must outlive the controller.
  TModelRequests* Requests = nullptr;
};

using TNonWinFSModelFTPList = std::vector<std::unique_ptr<TNonFSFTPFolderList>>;

// The archive model of controllers whose factories name none: the program sets it to the
// archive layer's model. Unset, such controllers open files through the shell model.
extern std::function<std::unique_ptr<TNonFSFolderList>()> DefaultArchiveModelFactory;
// The same for the FTP model: unset, such controllers cannot open FTP addresses.
extern std::function<std::unique_ptr<TNonFSFTPFolderList>()> DefaultFTPModelFactory;

// Starting with the whole Path, replaces the text by its folder part until it names an existing
// file; then Pos := its length + 1 (the 1-based position of the separator behind it) and True.
// False at a root or an empty text, Pos untouched (callers start it at 0).
bool FindExistingFileInPath(const std::wstring& Path, int& Pos);

// An "ftp://" or "ftps://" address as connection settings: user and password before the first
// "@", the host (a ":port" after it is the port), the start folder from the first "/" on.
TFTPSettings ParseFTPAddress(const std::wstring& Address);

class TFrmLVControler : public TObject {
 public:
  TFrmLVControler(TListModelView* LVSyncsManager, TWinControl* ThreadCallbackDestinator, TControlerModels Models = {});
  ~TFrmLVControler() override;
  TFrmLVControler(const TFrmLVControler&) = delete;
  TFrmLVControler& operator=(const TFrmLVControler&) = delete;
  std::wstring ClassName() const override { return L"TFrmLVControler"; }

  // ---- The models ----------------------------------------------------------------------------
  TBaseFrmLVModel* ModelInUse() const { return FModel; }
  TIShellFolderList* ModelInUseForThisFS() const { return FShellModel.get(); }
  TNonFSFolderList* ModelInUseForNonWinFS() const { return FNonFSModel.get(); }
  TNonFSFTPFolderList* ModelInUseForNonWinFSFTP() const;
  int FTPModelCount() const { return static_cast<int>(FarrNonFSModelFTP.size()); }
  TNonFSFTPFolderList* FTPModel(int Index) const { return FarrNonFSModelFTP[static_cast<size_t>(Index)].get(); }
  int CurrentFTPIdx() const { return FCurrentFTPIdx; }
  TStrings* FTPLog() const { return FFTPLog; }
  void SetFTPLog(TStrings* Value) { FFTPLog = Value; }
  TOnFTPConnectionStatusChange OnFTPConnectAction;

  // ---- Navigation and routing ----------------------------------------------------------------
  void SetPath(const std::wstring& Value, bool Silent);
  void SetPath(PItemIDList aFullID, PItemIDList PreselectedPIDL, int SelectPosition);
  void EnterOrDblClickPressed(int ItemIndex);
  void KeyDown(WORD& Key, TShiftState Shift);
  void Back();
  void ForceInArchive();
  void UpdateModelForThisPath(int ItemIndex, void* FullPathPointer, PointerType PType, bool GoToPath);
  bool SetPathFTP(const TFTPSettings& recFTP, TStrings* Log);
  void RemoveFTPModel(int Index);
  void NonFSNeedToQuit(TObject* Sender);
  void ReReadSource();

  // ---- Properties read from the current model ------------------------------------------------
  PItemIDList FullPIDL() const { return FModel->FullPIDL; }
  const std::wstring& Path() const { return FModel->Path; }
  const std::wstring& Address() const { return FModel->Address; }
  bool PathIsVirtualFolder() const { return FModel->PathIsVirtualFolder; }
  const std::wstring& DisplayName() const { return FModel->DisplayName; }
  int64 Count() const { return FModel->Count(); }
  unsigned NbrOfFolders() const { return static_cast<unsigned>(FModel->NbrOfFolders); }
  unsigned NbrOfFiles() const { return static_cast<unsigned>(FModel->NbrOfFiles); }
  int64 TotFileSize() const { return FModel->TotFileSize; }
  const std::wstring& ListingNote() const { return FModel->ListingNote; }
  int64 NbrOfSelectedItems() const { return FModel->NbrOfSelectedItems; }
  int64 TotFolderSize() const { return FModel->TotFolderSize; }
  int64 TotItemSize() const { return FModel->TotItemSize; }
  int64 TotSelectedItemSize() const { return FModel->TotSelectedItemSize; }
  TFilterAttributes FilterAttrs() const { return FModel->FilterAttrs; }
  void SetFilterAttrs(const TFilterAttributes& Value) { FModel->FilterAttrs = Value; }
  TFilterAttributes SelectionAttrs() const { return FModel->SelectionAttrs; }
  void SetSelectionAttrs(const TFilterAttributes& Value) { FModel->SelectionAttrs = Value; }
  TQZImageList& ImgLstSmall() const;
  TQZImageList& ImgLstLarge() const;

  // ---- Forwarded to the current model (neutral answers for an index without item) ------------
  std::wstring ItemDisplayName(int ItemIndex);
  PItemIDList ItemFullPIDL(int ItemIndex);
  PItemIDList ItemSimplePIDL(int ItemIndex);
  IShellFolder* ItemShellFolder(int ItemIndex);
  bool ItemFolder(int ItemIndex);
  TThumbHolder ItemThumb(int ItemIndex);
  bool ItemThumbIsForViewOnly(int ItemIndex);
  bool ItemIsWinFS(int ItemIndex);
  bool ItemIsUpDirDotDot(int ItemIndex);
  bool ItemIsNTFSCompressed(int ItemIndex);
  PFSItem GetItemFSItem(int ItemIndex);
  bool GetItemSelected(int ItemIndex);
  void SetItemSelected(int ItemIndex, bool Value);
  bool GetItemBolded(int ItemIndex);
  void SetItemBolded(int ItemIndex, bool Value);
  std::wstring GetItemInfoTip(int ItemIndex);
  void SetItemInfoTip(int ItemIndex, const std::wstring& Value);
  bool GetItemFocused(int ItemIndex);
  bool ItemExist(int ItemIndex);
  std::wstring ItemFileName(int ItemIndex, bool FullPath);
  TColor ItemColor(int ItemIndex);
  bool ItemRenamable(int ItemIndex);
  std::wstring ItemDisplayNameForRenaming(int ItemIndex);
  void GetNodeHintText(int ItemIndex, std::wstring& HintText);

  PFSItem GetFocusedFSItem();
  int GetFocusedItemIndex();
  bool SetFocusedItem(int ItemIndex);
  bool SetFocusedByPIDL(PItemIDList PIDL);
  bool SetFocusedByFileName(const std::wstring& FileName);
  bool SetFocusedByDisplayName(const std::wstring& DisplayName);
  bool SetFocusedByFullPath(const std::wstring& FullPath);
  bool SetFocusedByParenthood(PItemIDList ChildFullPIDL);

  void DeselectAll();
  void SelectAll(bool WithFolder);
  void InvertSelection();
  void SelectByFilter();
  void DeSelectByFilter();
  void ReturnSelectionStats(int64& NbShellItems, int64& NbFiles, int64& NbFolders, int64& NbVirtuals, int64& SizeFiles,
                            int64& SizeFolders);

  void InitNodes(int StartIndex, int EndIndex);
  void GetNodeText(unsigned Index, int Column, std::wstring& CellText, std::uint8_t FormatSizeSetting);
  void GetNodeImageIndex(unsigned Index, int Column, bool Overlay, bool& Ghosted, int& ImageIndex);
  bool GenerateThumbnails(unsigned ItemIndex, bool AllowIcons);
  void SetGlobalUpdirIcons(const std::wstring& UpDir16, const std::wstring& UpDir256);
  void SortList(int ColumnIndex);
  bool ColumnIsDate(int ColumnIndex);
  bool ColumnIsSize(int ColumnIndex);
  void LanguageHasChanged();
  void WMCommonThreadCallback(TModelRequestResult& Result);

  bool RenameItem(unsigned ItemIndex, const std::wstring& NewName);
  std::wstring CreateShortCut(int SenderTag, const std::wstring& FilePath, const std::wstring& FileName);
  bool CanCreateDir();
  bool CreateNewDir(const std::wstring& NewDirName);
  bool DirSize(int ItemIndex);
  void AbortCalcDirSize();
  void ShowProperties(bool ForParentFolder);
  int ContextMenuPopUp(POINT TopLeft, bool ForParentFolder, TNotifyEvent CallBackMethod);
  void CopyItemsToClipboard(TDropPIDLSource* DDSource);
  void CutItemsToClipboard(TDropPIDLSource* DDSource);
  void PasteItemFromClipboard(TDropComboTarget* DDTarget);
  void GetItemCapabilities(int ItemIndex, bool& Renamable, bool& Movable, bool& Copiable, bool& Recyclable,
                           bool& Deletable, bool& ParentIsTarget);

  void BeginDrag(TDropPIDLSource* DDSource);
  void DoDrop(TDropComboTarget* DDTarget, TShiftState ShiftState, POINT Point, int& Effect, bool DragDropFromThisApp,
              TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched, TNotifyEvent OnFileOpDestroyed);
  std::unique_ptr<TStringList> DoDropDataNoPIDL(const TDroppedData& Data, PItemIDList TargetID);
  void DoDragOver(TDropComboTarget* DDTarget, TShiftState ShiftState, POINT Point, int& Effect);
  void DoDragLeave();
  int DragOverWichItem();
  void GetDropEffectOnPath(TDropComboTarget* DropTarget, int& Effect, TShiftState ShiftState, POINT Point);
  void GetDropEffectOnItem(TDropComboTarget* DropTarget, int ItemIndex, int& Effect, TShiftState ShiftState,
                           POINT Point);
  void DoDragSourceOnDrop(TObject* Sender, int DragType, bool& ContinueDrop, bool DragFromThisApp);

  // ---- Settings pushed to the models ---------------------------------------------------------
  bool ShowHiddenAndSystem() const { return FShowHiddenAndSystem; }
  void SetShowHiddenAndSystem(bool Value);
  bool UseShellNameSpacesIfPossible() const { return FUseShellNS; }
  void SetUseShellNameSpacesIfPossible(bool Value);
  bool FolderMustBeSorted() const { return FFolderMustBeSorted; }
  void SetFolderMustBeSorted(bool Value);
  bool SortWithLogicalOrder() const { return FSortWithLogicalOrder; }
  void SetSortWithLogicalOrder(bool Value);
  bool SortOrderAsc() const { return FSortOrderAsc; }
  void SetSortOrderAsc(bool Value);
  int SortColumn() const { return FSortColumn; }
  void SetSortColumn(int Value);
  int ImageSortAscIdx() const { return FImageSortAscIdx; }
  void SetImageSortAscIdx(int Value);
  int ImageSortDescIdx() const { return FImageSortDescIdx; }
  void SetImageSortDescIdx(int Value);
  TfrmLVAlterBase* AlternativeView() const { return FAlternativeView; }
  void SetAlternativeView(TfrmLVAlterBase* Value);

  // ---- The search sheet (all but SearchFrameShow raise unless the search model is current) ---
  void SearchFrameShow();
  void SearchFrameStart();
  void SearchFrameAbort();
  void SearchFrameQuit();
  TComponent* SearchFindFile();
  // The search model, for the events typed by the find engine.
  TCommonFrmLVModel* SearchModel();
  TNotifyEvent OnSearchBegin() const;
  void SetOnSearchBegin(TNotifyEvent Value);
  TNotifyEvent OnSearchFinish() const;
  void SetOnSearchFinish(TNotifyEvent Value);
  TSearchOpenFolderEvent OnSearchOpenFolder() const;
  void SetOnSearchOpenFolder(TSearchOpenFolderEvent Value);

  // ---- Operations between panels and on archives ---------------------------------------------
  // The one road of a pane's operation: Request (its items, or this pane's selection or folder
  // when it names none) towards TargetPane's location, or towards the request's target when no
  // pane is given. An archive or FTP site shown by TargetPane does the work itself.
  bool QueryFileOp(TOperationRequest Request, TFrmLVControler* TargetPane = nullptr);
  // The same, the request made of its parts.
  bool QueryFileOpFromOuterFrame(TFrmLVControler* Target, TOperationBetweenFrames Operation,
                                 TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                                 TNotifyEvent OnFileOpDestroyed, bool BackGround, bool PartOfSerie,
                                 bool SrcIsParentFolder);
  bool QueryFileOpFromOuterFrame(PItemIDList TargetPIDL, TOperationBetweenFrames Operation,
                                 TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                                 TNotifyEvent OnFileOpDestroyed, bool BackGround, bool PartOfSerie,
                                 bool SrcIsParentFolder);
  bool UnArchiveSelected(PItemIDList FullPIDLCible, bool BackGround, bool PartOfSerie);
  bool UnArchiveSelected(PItemIDList FullPIDLCible, const TIDListArray& ArrOfPIDLs, bool BackGround, bool PartOfSerie);
  bool UnArchiveSelected(PItemIDList FullPIDLCible, const TStringList& ArrOfItems, bool BackGround, bool PartOfSerie);
  bool DoArchiveSelected(PItemIDList FullPIDLCible, bool BackGround, bool PartOfSerie, bool SrcIsParentFolder);
  bool DoArchiveSelected(PItemIDList FullPIDLCible, const TIDListArray& ArrOfPIDLs, bool BackGround, bool PartOfSerie);
  bool DoArchiveSelected(PItemIDList FullPIDLCible, const TStringList& ArrOfItems, bool BackGround, bool PartOfSerie);
  // Real files for the selection (or one item) in a new temporary folder; nullptr when nothing
  // could be made. Extracted files stay for the caller; an empty folder is removed.
  std::unique_ptr<TStringList> ForceSelectionToRealShellAndReturnList(bool bFullPaths, bool AllowPartial,
                                                                      bool FocusedFileOnly);
  std::unique_ptr<TStringList> ForceFSItemToRealShellAndReturnList(PFSItem FSItem, bool bFullPaths, bool AllowPartial,
                                                                   bool FocusedFileOnly);

  // ---- Seams (defaults: the system's) --------------------------------------------------------
  std::function<void()> Beep;                // the default system beep
  std::function<bool()> TLSLibrariesLoaded;  // OpenSSL beside the program, for "ftps://"

 private:
  bool IsFTPModel(const TBaseFrmLVModel* Model) const;
  bool IsSearchModel(const TBaseFrmLVModel* Model) const;
  void RouteText(const std::wstring& Value);
  void RoutePIDL(PItemIDList PIDL, PointerType PType, const std::wstring& InnerPath);
  void RouteFTP(const std::wstring& Text);
  void SearchGuard() const;
  // Copies (the caller frees them) of the absolute PIDLs of the selected items (".." excluded),
  // else of the focused non-".." item.
  TIDListArray SelectedPIDLs(TBaseFrmLVModel* Model) const;
  bool ArchiveRelay(PItemIDList FullPIDLCible, bool BackGround, bool PartOfSerie, bool SrcIsParentFolder,
                    TOperationBetweenFrames Operation, const wchar_t* ErrorConstant);
  bool ArchiveRelay(PItemIDList FullPIDLCible, const TStringList& Items, bool BackGround, bool PartOfSerie,
                    TOperationBetweenFrames Operation);
  bool LaunchOnArchiveModel(PItemIDList FullPIDLCible, const TIDListArray& PIDLs, bool BackGround, bool PartOfSerie,
                            TOperationBetweenFrames Operation);
  std::unique_ptr<TStringList> RealFiles(PFSItem FSItem, bool bFullPaths, bool AllowPartial, bool FocusedFileOnly);
  void FreeRetiredModels();
  template <class F>
  void WithHourglass(F Work);

  TBaseFrmLVModel* FModel = nullptr;
  TBaseFrmLVModel* FLastModelBeforeFTP = nullptr;
  std::unique_ptr<TIShellFolderList> FShellModel;
  std::unique_ptr<TNonFSFolderList> FNonFSModel;
  TNonWinFSModelFTPList FarrNonFSModelFTP;
  std::unique_ptr<TSearchModelLink> FSearchModel;
  int FCurrentFTPIdx = -1;
  bool FShowHiddenAndSystem = false, FFolderMustBeSorted = false, FSortOrderAsc = false, FUseShellNS = false;
  int FSortColumn = 0;
  bool FForceInArchive = false;
  TStrings* FFTPLog = nullptr;
  TListModelView* FLVSyncsManager = nullptr;
  TWinControl* FThreadCallbackDestinator = nullptr;
  TNotifyEvent fOnSearchFinish, fOnSearchBegin;
  TSearchOpenFolderEvent FOnSearchOpenFolder;
  TfrmLVAlterBase* FAlternativeView = nullptr;
  bool FSortWithLogicalOrder = false;
  int FImageSortAscIdx = -1, FImageSortDescIdx = -1;
  TControlerModels FModels;
  // FTP models that asked to quit from inside their own call: freed once that call is over.
  TNonWinFSModelFTPList FRetiredFTPModels;
};
