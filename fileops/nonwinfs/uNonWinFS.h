#pragma once
// Places a panel can show that are not folders of the shell: an archive read through a packer
// plug-in or through the 7-Zip library, an FTP site. TBaseNonWinFS is the location every list
// model talks to; TArcBaseNonWinFS keeps what all archive locations share: the whole item list
// in memory, the folders derived from the entry paths, navigation, columns, hints, folder sizes
// and the preparation of an extraction.
//
// Paths inside a location are relative to its root, joined by the location's delimiter ("\" for
// archives), never with a leading or trailing delimiter; Path (the current folder) ends in the
// delimiter except at the root ("").
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fileops/engine/IFileOpProgress.h"
#include "fileops/engine/uFileOpTypes.h"
#include "fileops/nonwinfs/uCompressionInfo.h"
#include "models/list/clsQZShellItem.h"
#include "platform/rtl/Classes.h"

enum TNonWinFSType : std::uint8_t { nwtNone, nwtARCWCX, nwtARCQZX, nwtFTP };
enum TNonWinFSCaps : std::uint8_t {
  nwcCanGet,
  nwcCanPut,
  nwcCanPutMultiple,
  nwcCanModify,
  nwcPriorToSystem,
  nwcCanCreate,
  nwcHasOptions,
  nwcCanDetect,
  nwcCanSearchContent,
  nwcCanEncrypt
};
enum TSizeDisp : std::uint8_t { sdB, sdKB, sdMB, sdGB, sdDynamic };
enum TSortType : std::uint8_t { stString, stNumeric };
enum TFormatType : std::uint8_t { ftNone, ftNumeric, ftFileTime };
enum TThreadOperation : std::uint8_t {
  opExtract,
  opInsert,
  opRenameItems,
  opDeleteItems,
  opAddToExisting,
  opCreateDir
};
enum TMsgReason : std::uint8_t {
  msgExistingDestination,
  msgNoDiskSpace,
  msgSimpleMessageOK,
  msgConfirmation,
  msgError
};
// Scoped: the same names as the controls' TAlignment, which code that sees both headers compares.
enum class TNonFSAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

struct THeaderDetails {
  std::wstring Caption;
  TNonFSAlignment Alignment = TNonFSAlignment::taLeftJustify;
  int Width = 0;
};
using THeaderCol = std::vector<THeaderDetails>;

// One archive of a multi-archive extraction.
struct TArcToUnarc {
  std::wstring ArcPath, ArcHandler;
  TNonWinFSType ArcHandlerType = nwtNone;
};

using PArcQZItem = TFSItem*;
class TAction;

// Makes the folder Dir and those above it; a "\\?\" path is made as it is written (the plain
// routine expands it first, which drops a name's trailing dot). True when the folder stands.
bool ForceExtractFolders(const std::wstring& Dir);
// A UTC time as the local date-time text of the lists; empty when it cannot be converted.
std::wstring LocalDateTimeText(const FILETIME& Utc);
// The text of an exception for the user (our own exceptions' message, else what() as UTF-8).
std::wstring MessageOf(const std::exception& E);

// The steps of opening an archive (the location reading it, the list model listing its root),
// for a benchmark's phase log: empty unless a measuring program sets it; called on the thread
// that opens.
extern std::function<void(const wchar_t* Step)> ArchiveOpenStep;
inline void NoteArchiveOpenStep(const wchar_t* Step) {
  if (ArchiveOpenStep) ArchiveOpenStep(Step);
}

// The state of one operation of a location: its counters, the policy for existing targets, the
// window that shows it (questions and progress) and its log. The worker thread owns one; the
// location's worker-side operations read and update it.
class TNonFSRun {
 public:
  explicit TNonFSRun(IFileOpProgress* Progress) : FProgress(Progress) {}
  virtual ~TNonFSRun() = default;

  bool Cancelled() const;
  void Cancel();
  // The question of Reason: about FileName for an existing target or a full disk, else with
  // dmAnyMessage as its text. The answer (dmmrRename with RenamePath).
  virtual TFileOpAnswer DisplayMessage(TMsgReason Reason, const std::wstring& FileName, const std::wstring& DstFolder);
  // A progress push; at most one a second unless Force.
  virtual void UpdateProgress(bool Force = false);
  // Runs F on the main thread (a worker waits for it; elsewhere F runs at once).
  virtual void RunOnMainThread(const std::function<void()>& F) { F(); }
  // A question of the run's own, with its buttons, kind, text and log, on the main thread.
  TFileOpAnswer Ask(TBtnTypes Buttons, TDlgType Type, const std::wstring& Text, const std::wstring& Log);
  // The password of the archive Archive, asked in the run's window on the main thread; false
  // when none was given.
  bool AskPassword(const std::wstring& Archive, std::wstring& Password);

  TThreadOperation Operation = opExtract;
  // What an archive creation (opInsert) makes.
  TCompressionInfo CompressionInfos;
  // The archive (or site), the destination, and the inner folder the items are relative to.
  std::wstring aContainerPath, adstFullPath, aNonFSRootDir;
  TActionOnQuestion ActOnExistingDestination = aqConfirmAll;
  bool LastOperOnError = false;
  std::int64_t NbFilesToHandle = 0, NbFilesDone = 0;
  std::int64_t VolTotalToDo = 0, VolTotalDone = 0, CurFileVolToHandle = 0, CurFileVolDone = 0;
  std::wstring CurFilenameFrom, CurFilenameTo, sOperation;
  std::wstring dmLog, dmAnyMessage;
  // Entries an extraction did not write because their names lead outside the destination, and
  // "name: reason" of entries that could not be created or whose data are damaged.
  std::vector<std::wstring> Refused, Failed;
  // With ArrivalsKnown, the archive indexes of the entries an extraction wrote whole under their
  // final names; nothing else of the run may be taken as arrived (a move deletes only these).
  bool ArrivalsKnown = false;
  std::vector<std::uint32_t> Arrived;

 protected:
  // True (and the time noted) when a second has passed since the last push.
  bool PushDue();
  void PushProgress(bool Full);
  IFileOpProgress* FProgress;
  std::uint64_t FLastPush = 0;
  // Yes to all / No to all of the existing-target question.
  TDlgMessModalResult FExistingForAll = dmmrNone;
  friend class TArcBaseNonWinFS;
};

class TBaseNonWinFS {
 public:
  TBaseNonWinFS() = default;
  virtual ~TBaseNonWinFS() = default;
  TBaseNonWinFS(const TBaseNonWinFS&) = delete;
  TBaseNonWinFS& operator=(const TBaseNonWinFS&) = delete;

  // The operations in their order.
  virtual void SetPath(const std::wstring& Value) = 0;

 protected:
  virtual void PrepareExtractLists(TNonFSRun& Sender, bool CreateFolders, const TStringList* SrcFullPaths,
                                   const std::wstring& ContainerPath, const std::wstring& dstFullPath,
                                   const std::wstring& NonFSRootDir) = 0;

 public:
  virtual void DoGetFiles(TNonFSRun& Sender, const TStringList* SrcFullPaths, const std::wstring& ContainerPath,
                          const std::wstring& dstFullPath, const std::wstring& NonFSRootDir) = 0;
  virtual void DoPutFiles(TNonFSRun& Sender, const TStringList* SrcFullPaths, const std::wstring& ContainerPath,
                          const std::wstring& dstFullPath) = 0;
  virtual void DoRenameItem(TNonFSRun& Sender, const std::wstring& ItemPath, const std::wstring& NewFullPath) = 0;
  virtual void DoAddItems(TNonFSRun& Sender, const TStringList* SrcFullPaths, bool CreateFolders) = 0;
  virtual void DoDeleteItems(TNonFSRun& Sender, const TStringList* SrcFullPaths) = 0;
  virtual void OperationThreadTerminate(TNonFSRun& Sender) = 0;
  // The file-system path an item receives below DstDir; empty when the item must not be
  // written there (its name leads outside DstDir, or names a device or a stream).
  virtual std::wstring GetExtractDestPath(const std::wstring& ItemPath, const std::wstring& DstDir) = 0;
  virtual void OpenNonWinFS(const std::wstring& NonWinFSPath) = 0;
  virtual void CloseNonWinFS() = 0;
  virtual bool GetFiles(const TStringList* srcFullPaths, const std::wstring& ContainerPath,
                        const std::wstring& dstFullPath, const std::wstring& NonFSRootDir,
                        const std::wstring& FilesMask, TAction* ActionToEnd, bool BackGround,
                        bool NoConfirmCollision) = 0;
  virtual bool PutFiles(const TStringList* srcFullPaths, const std::wstring& ContainerPath,
                        const std::wstring& dstFullPath, const std::wstring& FilesMask, TAction* ActionToEnd,
                        bool BackGround) = 0;
  virtual bool RenameItem(PArcQZItem Item, const std::wstring& NewFullPath, TAction* ActionToEnd, bool BackGround) = 0;
  virtual bool DeleteItems(const std::vector<PArcQZItem>& srcArcItem, const std::wstring& FilesMask,
                           TAction* ActionToEnd, bool BackGround) = 0;
  virtual bool CreateDir(const std::wstring& NewDirName, TAction* ActionToEnd, bool BackGround) = 0;
  virtual void GetHeaders(THeaderCol& HeaderCol) = 0;
  virtual void SortList(int ColumnIndex, bool Ascending) = 0;
  virtual std::wstring GetItemText(PArcQZItem Item, int ColumnIndex) = 0;
  virtual PArcQZItem GetPArcQZItem(int ItemIndexInHandlerList) = 0;
  virtual std::wstring GetLastErrorMsg() = 0;
  virtual TSortType ColumnSortType(int ColumnIndex) = 0;
  virtual TFormatType ColumnFormatType(int ColumnIndex) = 0;
  virtual std::wstring GetHintText(PArcQZItem Item) = 0;
  virtual void CalcDirSize(PArcQZItem Item) = 0;
  virtual bool IsOperationThreadRunning() = 0;
  virtual bool CompareCapsToNonFSCaps(int HandlerCaps, TNonWinFSCaps CapsToMatch) = 0;
  virtual bool CanYouHandleThis(const std::wstring& FilePath) = 0;
  virtual bool FolderIsSubfolderOfThisPath(const std::wstring& RelativePath) = 0;
  virtual bool FolderIsSubfolderOfThisArc(const std::wstring& AbsolutePath) = 0;
  virtual std::wstring GetPluginName() = 0;
  virtual std::wstring GetItemsProperties(bool FullArchive, PArcQZItem Item) = 0;
  virtual std::wstring AddEndPathDelim(const std::wstring& Path) = 0;
  virtual std::wstring RemoveEndPathDelim(const std::wstring& Path) = 0;
  virtual std::wstring AddRootDelimiter(const std::wstring& aPath) = 0;
  virtual bool EnumerateSubFolders(const std::wstring& RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                                   TStringList*& ItemList) = 0;
  virtual bool HasSubFolder(const std::wstring& FullPath) = 0;
  virtual bool FileExistsInArc(const std::wstring& FileName) = 0;
  virtual bool FolderExistsInArc(const std::wstring& FolderName) = 0;

  // "###,###,###,###,###,##0.# " + the unit text.
  static std::wstring ConvertSizeToString(double Size, TSizeDisp SizeDisp);
  // "R", "H", "S", "A", "C" for bits 1, 2, 4, $20, $800.
  static std::wstring GetAttributesText(std::uint16_t Attributes);

  TNonWinFSType NonWinFSType() const { return FNonWinFSType; }
  TSizeDisp SizeDisp = sdDynamic;
  int ItemCount() const { return FItemCount; }
  bool CanRename() const { return FCanRename; }
  const std::wstring& NonFSPIPath() const { return FNonFSPIPath; }
  int NonFSCaps() const { return FNonFSCaps; }
  bool RefreshNeedsReopening() const { return FRefreshNeedsReopening; }
  const std::wstring& Path() const { return FPath; }
  std::wstring Password;
  std::wstring CurrentFileDealingWith;

 protected:
  TNonWinFSType FNonWinFSType = nwtNone;
  int FItemCount = 0;
  bool FCanRename = false;
  std::wstring FNonFSPIPath, FShortNonFSPath, FLongNonFSPath;
  int FNonFSCaps = 0;
  bool FRefreshNeedsReopening = false;
  std::uint64_t FArcTickLastUpdate = 0;
  std::wstring FPath;
};

// The records of an archive by their exact path: open addressing in one array of (hash, record),
// the key being the record's own FullPath (a record neither moves nor changes its path). A
// node-based map cost an allocation per entry, which was a good part of listing a large
// archive. Several records may share a path (an archive can hold one twice); Find gives one.
class TArcPathIndex {
 public:
  void clear();
  void reserve(std::size_t Count);
  void Add(PArcQZItem Item);
  PArcQZItem Find(std::wstring_view Path) const;
  // A folder record of that path (a file may share its path with a folder), or null.
  PArcQZItem FindFolder(std::wstring_view Path) const;
  bool Contains(std::wstring_view Path) const { return Find(Path) != nullptr; }

 private:
  struct TSlot {
    std::size_t Hash = 0;
    PArcQZItem Item = nullptr;  // null: empty
  };
  void Place(const TSlot& Slot);
  std::vector<TSlot> FSlots;  // a power of two long, at most half full
  std::size_t FCount = 0;
};

// What an archive entry's record shows beyond its path and attributes (sizes, CRC, time, method,
// host). A location keeps them inside the record, in this compact form, until the record is first
// shown (listed in a folder) or handed out with the whole list: only then does the record get its
// display name and its extension (TFSItem::Ext). Listing an archive of 100,000 entries so costs
// one allocation per entry (its path) instead of three.
struct TArcDetails {
  std::int64_t PackSize = 0, UnpSize = 0, UnpVer = 0, FileCRC = 0;
  FILETIME FileTime{};
  std::uint32_t HostOS = 0, Method = 0;  // texts of the location's table (0: "")
  bool Pending = false;                  // name, link flag and extension not filled yet
};

class TArcBaseNonWinFS : public TBaseNonWinFS {
 public:
  TArcBaseNonWinFS();
  ~TArcBaseNonWinFS() override;

  void SetPath(const std::wstring& Value) override;
  void DoGetFiles(TNonFSRun&, const TStringList*, const std::wstring&, const std::wstring&,
                  const std::wstring&) override {}
  void DoPutFiles(TNonFSRun&, const TStringList*, const std::wstring&, const std::wstring&) override {}
  void DoRenameItem(TNonFSRun&, const std::wstring&, const std::wstring&) override {}
  void DoAddItems(TNonFSRun&, const TStringList*, bool) override {}
  void DoDeleteItems(TNonFSRun&, const TStringList*) override {}
  void OperationThreadTerminate(TNonFSRun& Sender) override {
    FLastOperationOnError = Sender.LastOperOnError;
    FLastArrivalsKnown = Sender.ArrivalsKnown;
    FLastArrived = Sender.Arrived;
  }
  std::wstring GetExtractDestPath(const std::wstring& ItemPath, const std::wstring& DstDir) override;
  void OpenNonWinFS(const std::wstring& NonWinFSPath) override;
  void CloseNonWinFS() override {}
  bool GetFiles(const TStringList*, const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&,
                TAction*, bool, bool) override {
    return false;
  }
  bool PutFiles(const TStringList*, const std::wstring&, const std::wstring&, const std::wstring&, TAction*,
                bool) override {
    return false;
  }
  bool RenameItem(PArcQZItem, const std::wstring&, TAction*, bool) override { return false; }
  bool DeleteItems(const std::vector<PArcQZItem>&, const std::wstring&, TAction*, bool) override { return false; }
  bool CreateDir(const std::wstring&, TAction*, bool) override { return false; }
  void GetHeaders(THeaderCol& HeaderCol) override;
  void SortList(int ColumnIndex, bool Ascending) override;
  std::wstring GetItemText(PArcQZItem Item, int ColumnIndex) override;
  PArcQZItem GetPArcQZItem(int i) override { return DisplayedArcQZNonWinFSList.at(static_cast<std::size_t>(i)); }
  std::wstring GetLastErrorMsg() override { return FLastErrorMsg; }
  TSortType ColumnSortType(int ColumnIndex) override;
  TFormatType ColumnFormatType(int ColumnIndex) override;
  std::wstring GetHintText(PArcQZItem Item) override;
  void CalcDirSize(PArcQZItem Item) override;
  bool IsOperationThreadRunning() override { return false; }
  bool CompareCapsToNonFSCaps(int HandlerCaps, TNonWinFSCaps CapsToMatch) override;
  bool CanYouHandleThis(const std::wstring&) override { return false; }
  bool FolderIsSubfolderOfThisPath(const std::wstring& RelativePath) override;
  bool FolderIsSubfolderOfThisArc(const std::wstring& AbsolutePath) override;
  std::wstring GetPluginName() override { return L"Plugin/" + FPluginName; }
  std::wstring GetItemsProperties(bool, PArcQZItem) override { return {}; }
  std::wstring AddEndPathDelim(const std::wstring& Path) override;
  std::wstring RemoveEndPathDelim(const std::wstring& Path) override;
  std::wstring AddRootDelimiter(const std::wstring& aPath) override;
  bool EnumerateSubFolders(const std::wstring& RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                           TStringList*& ItemList) override;
  bool HasSubFolder(const std::wstring& FullPath) override;
  bool FileExistsInArc(const std::wstring& FileName) override;
  bool FolderExistsInArc(const std::wstring& FolderName) override;

  void ClearItems();
  static std::wstring GetPackerErrorText(int ErrorCode);
  bool LastOperationOnError() const { return FLastOperationOnError; }
  // What the last extraction run by this location's worker wrote whole (see TNonFSRun::Arrived);
  // false when the location cannot tell.
  bool LastArrivalsKnown() const { return FLastArrivalsKnown; }
  // What the user should know of the archive once it is open (damage, entries that cannot be
  // extracted as they are listed); empty when all is well.
  const std::wstring& OpenWarning() const { return FOpenWarning; }
  void ForgetArrivals() {
    FLastArrivalsKnown = false;
    FLastArrived.clear();
  }
  const std::vector<std::uint32_t>& LastArrived() const { return FLastArrived; }
  // The archive index of each record given (-1 where the location has none: a derived folder,
  // or a location that does not number its entries).
  virtual std::vector<std::int64_t> ArchiveIndexesOf(const std::vector<PArcQZItem>& Items) const {
    return std::vector<std::int64_t>(Items.size(), -1);
  }
  // Every record (entries in the order read, then the derived folders), each filled to be shown.
  const std::vector<PArcQZItem>& FullList() const;
  // For each folder record given, the sizes of every file below it, at any depth (CalcDirSize of
  // each, in one pass over the list).
  void CalcDirSizes(const std::vector<PArcQZItem>& Folders);

 protected:
  // A record owned by the location, with the display sentinels set; appended and indexed.
  PArcQZItem AddRecord(const std::wstring& FullPath);
  PArcQZItem AddRecord(std::wstring&& FullPath);
  // A record of an entry whose details stay in the record until it is shown (see TArcDetails);
  // a folder when Folder.
  PArcQZItem AddEntryRecord(std::wstring&& FullPath, const TArcDetails& Details, bool Folder);
  // Called before the first entry record: the index of every path is made when a path that is
  // not a folder's is first looked up (or a record is added by AddRecord), not while listing;
  // until then the folders have an index of their own.
  void DeferIndex();
  void IndexAllRecords();
  // Whether a record has exactly this path.
  bool PathExists(const std::wstring& Path);
  // Whether a folder record has exactly this path.
  bool FolderPathExists(const std::wstring& Path);
  // The index of Text in the table of host and method texts (added when new).
  std::uint32_t InternText(std::wstring_view Text);
  // The record's display name, link flag and extension from its details, once.
  void ShowRecord(PArcQZItem Item) const;
  // Sizes and time of a record, shown or not.
  static std::int64_t UnpSizeOf(PArcQZItem Item);
  static std::int64_t PackSizeOf(PArcQZItem Item);
  static const FILETIME& FileTimeOf(PArcQZItem Item);
  void AddMissingFolders(std::wstring Folder, const TFSItem& Cause);
  // The path without a leading delimiter, climbed to an existing item; false when none exists.
  bool NormalisedExistingPath(std::wstring& Value);
  bool IsDirectlyBelow(const TFSItem& Item, const std::wstring& Folder) const;
  void PrepareExtractLists(TNonFSRun& Sender, bool CreateFolders, const TStringList* SrcFullPaths,
                           const std::wstring& ContainerPath, const std::wstring& dstFullPath,
                           const std::wstring& NonFSRootDir) override;
  // The existing-target rule of an extraction: true when Dest may be (over)written; Dest may
  // change (Rename).
  bool MayWriteExisting(TNonFSRun& Sender, std::wstring& Dest);

  std::vector<std::wstring> lFolderList, lFileList;  // sorted; only during an extraction
  std::wstring FLastErrorMsg;
  std::vector<PArcQZItem> FullArcQZNonWinFSList, DisplayedArcQZNonWinFSList;
  // Every record by its exact path (the index of every existence test).
  TArcPathIndex lItemsListSorted;
  std::wstring RootDirOfOrigin, FPluginName;
  bool FLastOperationOnError = false;
  bool FLastArrivalsKnown = false;
  std::wstring FOpenWarning;
  // Entries found below a file of the same name while the folders were derived.
  std::vector<std::wstring> FNameClashes;
  std::vector<std::uint32_t> FLastArrived;
  std::wstring FDelimiter = L"\\";

 private:
  // A record with its details (every record of the lists is one).
  struct TArcRecord : TFSItem {
    TArcDetails Details;
  };
  PArcQZItem NewRecord(std::wstring&& FullPath, bool Folder);
  TArcPathIndex FFolderIndex;  // folder records while the full index waits
  bool FIndexPending = false;
  // The records live in blocks (growing up to 4,096 records): an archive of 100,000 entries
  // costs a few dozen allocations for them instead of 100,000.
  std::vector<std::unique_ptr<TArcRecord[]>> FBlocks;
  std::size_t FBlockSize = 0, FBlockUsed = 0;
  // A big listing's entries take one block made on a worker while they are read (see
  // TBigRecordBlock), before any block of FBlocks.
  struct TBigRecordBlock;
  std::unique_ptr<TBigRecordBlock> FBigBlock;
  std::deque<std::wstring> FTexts;  // host and method texts; [0] "" (they never move)
  std::unordered_map<std::wstring_view, std::uint32_t> FTextIndex;
  std::uint32_t FLastText = 0;
  mutable bool FAllShown = false;
  // The records directly inside each folder, kept as records are added; ChildrenOf is null for a
  // folder that another folder's path equals but for case.
  void AddChild(PArcQZItem Item);
  const std::vector<PArcQZItem>* ChildrenOf(const std::wstring& Folder);
  std::vector<std::vector<PArcQZItem>> FChildren;
  std::unordered_map<std::wstring_view, std::size_t> FChildGroups;  // folder path -> FChildren
  std::wstring_view FLastParent;
  std::size_t FLastGroup = SIZE_MAX;
};
