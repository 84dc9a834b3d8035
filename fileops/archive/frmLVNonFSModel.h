#pragma once
// The list model of a panel while it shows the inside of an archive. The panel controller knows
// it through TNonFSFolderList (models/list/uNonWinFSModels.h); this is the implementation, which sits
// with the archive locations because it owns one: NonWinFSHandler holds the whole item list of
// the archive in memory (the archive file itself is closed once listed), and the model shows the
// handler's current folder as the panel's rows, with a ".." row of its own on top.
//
// The handler is chosen from the settings' handler table ([NonWinFS]): by the file's extension,
// or by content when the caller forces it or no program is associated with the file. A refresh
// reopens the archive with the same kind of handler that opened it, so the user is never thrown
// out of an archive that a handler without content detection had opened by its extension.
//
// The operations turn the panel's commands into the location's: copies out of the archive are
// extractions (through the extract-archive dialog unless silent), deletions are the location's
// own (the controller has already asked for the confirmation), whole archives are extracted by
// the multi-archive worker, and running a file extracts it into a temporary folder first (those
// folders are removed when the program ends).
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fileops/nonwinfs/uNonWinFS.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "fileops/archive/frmLVNonFSParts.h"
#include "models/list/uNonWinFSModels.h"
#include "platform/rtl/Scopes.h"

class TformCreateArchive;
class TformExtractArchive;
class TTrdMultiArc;

class TNonFSFolderListImpl : public virtual TNonFSFolderList {
 public:
  TNonFSFolderListImpl();
  ~TNonFSFolderListImpl() override;
  TNonFSFolderListImpl(const TNonFSFolderListImpl&) = delete;
  TNonFSFolderListImpl& operator=(const TNonFSFolderListImpl&) = delete;

  // ---- Handler choice ------------------------------------------------------------------------
  bool DoYouHandleThisNonFSAndKeepHandler(PItemIDList NonFSFullPIDL, bool bForceInArchive) override;
  std::unique_ptr<TBaseNonWinFS> DoYouHandleThisNonFS(PItemIDList NonFSFullPIDL, bool bForceInArchive);
  // By extension (the first table entry listing it whose packer exists), or by content (the
  // first entry that can detect and accepts the file). Null when none.
  std::unique_ptr<TBaseNonWinFS> DoYouHandleThisNonFSW(const std::wstring& NonWinFSPath, bool bForceInArchive);
  // A location of a table entry's kind (1 packer plug-in, 2 the built-in 7-Zip handler); null
  // for a kind this build has no location for. Tests replace it.
  std::function<std::unique_ptr<TBaseNonWinFS>(const TNonWinFSIniRecord& Entry)> MakeLocation;

  // ---- The model -----------------------------------------------------------------------------
  void InitFS(TListModelView* LVSyncsManager, TWinControl* ThreadCallbackDestinator) override;
  void CloseFS() override;
  void CloseNonWinFSHandler() override;
  bool SetPath(PItemIDList aFullID, PItemIDList PreselectedPIDL, int SelectPosition) override;
  bool SetPath(const std::wstring& Value, bool Silent) override;
  void ReReadSource() override;
  bool IsPathStillAvailable() override;
  void Back() override;
  void ListViewKeyDown(WORD& Key, TShiftState Shift) override;
  void ListViewDblClick() override;
  bool IsThisPathRelative(std::wstring& RelativePath) override;
  bool IsThisPathAbsolute(std::wstring& AbsolutePath) override;

  void InitFSItems(int StartIndex, int EndIndex) override;
  void ListviewGetText(unsigned Index, int Column, std::wstring& CellText, std::uint8_t FormatSizeSetting) override;
  void CreateRightIcone(int ItemIndex) override;
  bool GenerateThumbnail(unsigned ItemIndex, bool AllowIcons) override;
  void GetHintText(unsigned ItemIndex, std::wstring& MyHintText) override;
  void SortList(int ColumnIndex) override;
  bool ColumnIsDate(int ColumnIndex) override { return ColumnIndex == 5; }
  bool ColumnIsSize(int ColumnIndex) override { return ColumnIndex == 1 || ColumnIndex == 3; }
  bool ColumnsAreShell() override { return false; }
  int ComparePIDLs(int, PItemIDList, PItemIDList) override { return 0; }
  void GetColumnText(PFSItem Item, int Column, std::wstring& Text) override;
  void GetColumnDate(PFSItem Item, int Column, FILETIME& Time) override;
  int64 GetColumnSize(PFSItem Item, int Column) override;
  std::wstring GetItemName(bool FullPath) override;
  std::wstring GetItemName(int Index, bool FullPath) override;
  std::wstring GetItemName(PFSItem FSItem, bool FullPath) override;
  std::wstring GetDisplaynameForRenaming(unsigned ItemIndex) override;
  bool IsItemRenamable(unsigned ItemIndex) override;
  bool RenameItem(unsigned ItemIndex, const std::wstring& NewName) override;
  void GetItemCapabilities(int ItemIndex, bool& Renamable, bool& Movable, bool& Copiable, bool& Recyclable,
                           bool& Deletable, bool& ParentIsTarget) override;
  bool DirSize(int ItemIndex) override;
  bool EnumeratePIDL(PItemIDList RootPIDL, bool OnlyFolder, bool ShowHidden, TIDListArray& ItemList) override;
  bool EnumeratePath(const std::wstring& RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                     TStringList& ItemList) override;
  bool HasSubFolder(const std::wstring& FullPath) override;
  void LanguageHasChanged() override;
  std::wstring CreateShortcut(int SenderTag, const std::wstring& FilePath, const std::wstring& FileName) override;
  // No shell menu inside an archive: $FFFF when the panel's own menu may offer writes, $FFFD when not.
  int ContextMenuPopup(POINT, bool, TNotifyEvent) override;
  void ShowProperties(bool ForParentFolder) override;
  bool CanCreateDir() override;
  bool CreateNewDir(const std::wstring& NewDirPath, const std::wstring& NewDirName) override;

  // ---- Operations ----------------------------------------------------------------------------
  bool LaunchFileOperation(PItemIDList FullPIDLCible, TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                           TNotifyEvent OnFileOpDestroyed, TOperationBetweenFrames OperationType, bool bBackGround,
                           bool bSilent, bool SrcIsParentFolder) override;
  bool LaunchFileOperation(PItemIDList FullPIDLCible, TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                           TNotifyEvent OnFileOpDestroyed, const TIDListArray& ArrFullPIDLs,
                           TOperationBetweenFrames OperationType, TShiftState Shift, bool bBackGround,
                           bool bSilent) override;
  bool ExtractFilesSelected(const std::wstring& DestinationPath, bool bSilent, bool BackGround, bool PerformFinalAction,
                            bool FocusedFileOnly) override;
  bool ExtractFSItem(PFSItem FSItem, const std::wstring& DestinationPath, bool bSilent, bool BackGround,
                     bool PerformFinalAction) override;
  bool ExtractItems(const TStringList& arrFullPaths, const std::wstring& DestinationPath, bool bSilent, bool BackGround,
                    bool PerformFinalAction) override;
  void MultiArcThreadTerminate(TThread* Sender);
  std::vector<std::wstring> LastTransferredItems() override { return FVerifiedPaths; }
  bool LastTransferComplete() override;
  void RestrictNextDeletion(const std::vector<std::wstring>& InnerPaths) override;

  // Items inside an archive have no files: they leave it through temporary folders (a drag offers
  // empty placeholders filled when the user drops; the clipboard gets extracted copies) and enter
  // it as the location's PutFiles. A drop only ever copies into the archive: the source of a drag
  // is never told to remove its items.
  void GetDropEffectOnPath(TDropComboTarget* aDropTarget, int& Effect, TShiftState, POINT) override;
  void GetDropEffectOnItem(TDropComboTarget* aDropTarget, int, int& Effect, TShiftState, POINT) override;
  void CutItemsToClipboard(TDropPIDLSource* DDSource) override { PlaceItemsOnClipboard(DDSource, true); }
  void CopyItemsToClipboard(TDropPIDLSource* DDSource) override { PlaceItemsOnClipboard(DDSource, false); }
  void PasteItemFromClipboard(TDropComboTarget* DDTarget) override;
  void BeginDrag(TDropPIDLSource* DDSource) override;
  void DoDrop(TDropComboTarget* DDTarget, TShiftState ShiftState, POINT Point, int& Effect, bool DragDropFromThisApp,
              TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched, TNotifyEvent OnFileOpDestroyed) override;
  void DoDragSourceOnDrop(TObject* Sender, int DragType, bool& ContinueDrop) override;
  bool PlaceItemsOnClipboard(TDropPIDLSource* DDSource, bool Cut);
  // Puts file-system items into the archive's folder Folder (inner path, "" the root).
  bool PutItemsInto(const std::vector<std::wstring>& Items, const std::wstring& Folder, bool BackGround);

  // ---- State ---------------------------------------------------------------------------------
  TBaseNonWinFS* Handler() const { return NonWinFSHandler.get(); }
  std::wstring LastNonWinFSTested;
  TPIDL LastPIDLTested;
  std::wstring LastTmpFolderForDD;
  bool LastModalThreadOnError = false;
  bool ContainsAtLeast1Virtual = false;

  // ---- Seams (defaults: the program's) -------------------------------------------------------
  // A message box with message-box flags; its result (IDOK, IDYES ...).
  std::function<int(const std::wstring& Text, UINT Flags)> ShowMessage;
  // "Unsupported archive type" and the like: a text with its instruction, as an error.
  std::function<void(const std::wstring& Content, const std::wstring& Instruction)> ShowErrorDlg;
  std::function<void()> Beep;
  // The extract-archive dialog (default: the program's one instance, made on first use).
  std::function<TformExtractArchive*()> ExtractDialog;
  // The create-archive dialog (default: the program's one instance, made on first use).
  std::function<TformCreateArchive*()> ArchiveDialog;
  // Asks whether to go on with the archives that can be extracted; Errors lists the others.
  std::function<bool(const TStringList& Errors)> ConfirmContinueWithErrors;
  // The remembered "extract and run" question; true for Yes.
  std::function<bool()> ConfirmRunItem;
  // Opens an extracted file with its default program.
  std::function<void(const std::wstring& FileName)> OpenFile;
  // The remembered "extracted to a temporary folder, then on the clipboard" question; true for Yes.
  std::function<bool(bool Cut)> ConfirmCopyCut;
  // Makes a new item of a "New" menu tag in Folder (the shell's; tests replace it); NewPath as
  // CreateNewShellItem gives it.
  std::function<void(int Tag, const std::wstring& Folder, std::wstring& NewPath, const std::wstring& BaseName)>
      CreateNewItem;

 protected:
  // Also the FTP list model's, which derives from this one.
  void ClearItemsKeepingHandler();
  void FillItemsFromHandler();
  void SumFolderSizes();
  void SayWhyNotDone();
  int IconOf(PFSItem I, bool Open);
  std::wstring TypeNameOf(PFSItem I);
  std::vector<PFSItem> SelectedOrFocused();
  bool StandsAt(PFSItem Item, const std::wstring& Dest);
  // A row a copy took, as it was before the copy (its record may be gone afterwards).
  struct TCopiedRow {
    std::wstring Path, Name;
    bool Folder = false;
    std::int64_t Index = -1;  // archive index, -1 when none
  };
  std::vector<TCopiedRow> CopiedRows(const std::vector<PFSItem>& Rows);
  std::vector<std::int64_t> ArchiveIndexesOfRows(const std::vector<PFSItem>& Rows);
  void KeepOnlyVerified(const std::vector<TCopiedRow>& Copied, const std::wstring& Dest);
  // Lets the current handler go (kept alive while its worker runs) and takes Handler.
  void ReplaceHandler(std::unique_ptr<TBaseNonWinFS> Handler);
  void ApplyHandlerHeaders();
  std::unique_ptr<TBaseNonWinFS> LocationOfKind(const TNonWinFSIniRecord& Entry);
  bool OpenArchive(PItemIDList aFullID);
  void RunItem(PFSItem Item);
  bool UnarchivePIDLs(const std::wstring& Target, const TIDListArray& ArrFullPIDLs, bool bBackGround);
  bool ArchivePIDLs(const std::wstring& Target, const TIDListArray& ArrFullPIDLs, bool bBackGround);
  // Starts a multi-archive worker; in the foreground waits for it and answers its success.
  bool StartMultiArc(TTrdMultiArc* T, bool bBackGround);

  std::unique_ptr<TBaseNonWinFS> NonWinFSHandler;
  std::unique_ptr<TNonWinFSIniRecord> FHandlerEntry;  // the entry that made the handler
  std::unique_ptr<TNonWinFSIniRecord> FLastEntryTested;
  PFSItem FUpDir = nullptr;  // owned by the model
  bool FFolderSizesSummed = false;
  // After a copy that waited for its end: the entries found complete at the destination, and
  // how many entries the copy took. Only a move's deletion asks for them (RestrictNextDeletion):
  // a plain deletion afterwards takes the user's selection.
  std::vector<std::wstring> FVerifiedPaths;
  std::size_t FLastCopiedCount = 0;
  // The archive indexes of the files among them, when the location numbers its entries: an
  // archive may hold one path twice, and only the entry that arrived may go.
  std::unordered_set<std::int64_t> FVerifiedIndexes;
  // Armed by RestrictNextDeletion, used up by the next deletion; kept across a change of folder,
  // where it finds nothing and deletes nothing (never the selection instead).
  bool FDeleteOnlyRestricted = false;
  std::vector<std::wstring> FDeleteOnly;
  bool FRereading = false;
  std::wstring FLastExtractDestination;
  std::wstring FUpDirParent;  // the folder holding the archive
};

// Base + Ext, or Base + "[n]" + Ext for n = 2, 3, ... while Exists says the name is taken.
std::wstring FreeArchiveItemName(const std::wstring& Base, const std::wstring& Ext,
                                 const std::function<bool(const std::wstring& Name)>& Exists);
// The program's one extract-archive dialog (made on first use, owned by the application).
TformExtractArchive* ExtractArchiveDialog();
// Locations let go while their workers still run (freed once the workers have ended).
int RetiredArchiveLocations();
// Removes the temporary folders that running items out of archives made (at the end of the
// program; also called by the tests).
void RemoveRunItemTempFolders();
