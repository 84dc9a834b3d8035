#pragma once
// The archive location that reads archives through the 7-Zip library: detects the format, lists
// every entry into the base's lists (each record keeps the library's index of its entry, so a
// nameless entry that is not listed never shifts the others), and extracts on the worker side
// with the existing-file question, progress, and the safe-path rule for every entry name.
// A tar inside a single-stream compressor (.tar.gz, .tgz, .tar.bz2, .tar.xz, .tar.zst ...) is
// listed as the tar's entries: the inner tar is decompressed once into a temporary file that the
// location reads from (read only) and removes when it closes; when that fails the compressed
// file shows its one item, the tar, as before.
#include <set>
#include <unordered_map>
#include <vector>

#include "fileops/detect/uNonWinFSDetectType.h"
#include "fileops/nonwinfs/uNonWinFS.h"
#include "fileops/sevenzip/sevenzip.h"

// The format name and library class id of each archive type (atUnk: all zero).
struct TSevenZipFormat {
  const wchar_t* Name;
  GUID ClassID;
};
const TSevenZipFormat& SevenZipFormat(TArchiveType Type);

class TArcSevenZipNonWinFS : public TArcBaseNonWinFS {
 public:
  TArcSevenZipNonWinFS();
  ~TArcSevenZipNonWinFS() override;

  void DoGetFiles(TNonFSRun& Sender, const TStringList* SrcFullPaths, const std::wstring& ContainerPath,
                  const std::wstring& dstFullPath, const std::wstring& NonFSRootDir) override;
  void OpenNonWinFS(const std::wstring& NonWinFSPath) override;
  void CloseNonWinFS() override;
  bool CanYouHandleThis(const std::wstring& FilePath) override;
  // Starts the extraction on a worker with its own location opened on this archive.
  bool GetFiles(const TStringList* srcFullPaths, const std::wstring& ContainerPath, const std::wstring& dstFullPath,
                const std::wstring& NonFSRootDir, const std::wstring& FilesMask, TAction* ActionToEnd, bool BackGround,
                bool NoConfirmCollision) override;
  void OperationThreadTerminate(TNonFSRun& Sender) override;
  bool IsOperationThreadRunning() override { return ThreadRunningCount > 0; }

  // Writing (uArcSevenZipUpdate.cpp). A change writes the whole archive anew into a temporary
  // file beside it, which replaces the archive only once it is complete: a failed or cancelled
  // change leaves the archive as it was. A new archive is likewise written beside its final
  // name and takes it at the end.
  bool PutFiles(const TStringList* srcFullPaths, const std::wstring& ContainerPath, const std::wstring& dstFullPath,
                const std::wstring& FilesMask, TAction* ActionToEnd, bool BackGround) override;
  bool RenameItem(PArcQZItem Item, const std::wstring& NewFullPath, TAction* ActionToEnd, bool BackGround) override;
  bool DeleteItems(const std::vector<PArcQZItem>& srcArcItem, const std::wstring& FilesMask, TAction* ActionToEnd,
                   bool BackGround) override;
  bool CreateDir(const std::wstring& NewDirName, TAction* ActionToEnd, bool BackGround) override;
  void DoPutFiles(TNonFSRun& Sender, const TStringList* SrcFullPaths, const std::wstring& ContainerPath,
                  const std::wstring& dstFullPath) override;
  void DoRenameItem(TNonFSRun& Sender, const std::wstring& ItemPath, const std::wstring& NewFullPath) override;
  void DoAddItems(TNonFSRun& Sender, const TStringList* SrcFullPaths, bool CreateFolders) override;
  void DoDeleteItems(TNonFSRun& Sender, const TStringList* SrcFullPaths) override;
  // The update callbacks' work: a source file for the library, and the progress of an update
  // (a negative Value: an item's failure).
  HRESULT GetSrcStream(TNonFSRun& Sender, const std::wstring& FileName, lib7z::ISequentialInStream** inStream);
  HRESULT HandleUpdateProgress(TNonFSRun& Sender, bool Total, std::int64_t Value);

  // The type by the signature rules; when they know none, the type whose library handler opens
  // the file (and finds entries in it).
  TArchiveType CheckArchiveType(const std::wstring& FileName);
  void SetClassIDForType(TArchiveType ArcType);
  void SetCapsForType(TArchiveType ArcType);
  // The library's index of the entry a record stands for; -1 for a derived folder.
  std::int64_t ArchiveIndexOf(PArcQZItem Item) const;
  // The record of the archive's entry Index (null when the entry is not listed).
  PArcQZItem RecordOfIndex(std::uint32_t Index) const { return Index < FByIndex.size() ? FByIndex[Index] : nullptr; }
  std::uint32_t ArchiveIndexCount() const { return static_cast<std::uint32_t>(FByIndex.size()); }
  std::vector<std::int64_t> ArchiveIndexesOf(const std::vector<PArcQZItem>& Items) const override;

  // The extraction callback's work: the stream for the entry of archive index Index.
  HRESULT GetExtractStreamForIndex(TNonFSRun& Sender, std::uint32_t Index, lib7z::ISequentialOutStream** outStream);
  HRESULT HandleProgress(TNonFSRun& Sender, bool Total, std::int64_t Value);

 protected:
  TComPtr<I7zInArchive> InArchive;
  std::wstring Plugin;
  GUID ClassID{};
  std::wstring FDstExtractDirectory;
  std::uint32_t FLastFilePosTaken = 0;
  int ThreadRunningCount = 0;
  TArchiveType bLastCheckedArcType = atUnk;
  std::wstring FLastCheckedFilename;
  // The record of each archive index (null for an entry not listed).
  std::vector<PArcQZItem> FByIndex;
  // Entries a deletion removes whatever their paths (an archive may hold one path twice).
  std::set<std::uint32_t> FGoneIndexes;
  // Links stored as such (a tar's hard and symbolic links): the entry's own data are empty (a
  // hard link) or the name it points to (a symbolic link).
  struct TEntryLink {
    std::wstring Target;
    bool Hard;
  };
  std::unordered_map<std::uint32_t, TEntryLink> FLinks;
  // Entries with an empty name (not listed), and whether the library found the archive damaged.
  std::vector<std::uint32_t> FNameless;
  bool FDamaged = false;
  // While an extraction runs: the entry whose data are written under another entry's name (a
  // hard link's target written as the link).
  std::unordered_map<std::uint32_t, std::uint32_t> FWriteAs;

 private:
  // Replaces the open single-stream archive by the tar inside it (see above); false: unchanged.
  bool OpenInnerTar(TArchiveType Type, const std::wstring& BaseName);
  std::wstring FInnerTarFile;  // the decompressed tar while the location reads it
  // The reader after CloseNonWinFS: its files closed, its listing not freed yet.
  TComPtr<I7zInArchive> FClosedArchive;
  void FreeClosedArchive();
  // The table index of a text property, line breaks removed ("" for another type).
  std::uint32_t InternProp(const PROPVARIANT& Value);
  // A worker's location opened on this archive at this folder, or null (FLastErrorMsg says why).
  std::unique_ptr<TArcSevenZipNonWinFS> NewWorker();
  bool StartWriter(std::unique_ptr<TArcSevenZipNonWinFS> Worker, TThreadOperation Operation,
                   const wchar_t* TitleConstant, const TStringList& Items, const std::wstring& dstFullPath,
                   TAction* ActionToEnd, bool BackGround);
  // The reader open again for an update (the worker's location may have let its files go).
  void ReopenForUpdate();
  // Writes Batch (one slot per item of the new archive) through the open archive's update
  // handler into a temporary file beside it, then puts that file in the archive's place and
  // opens it again. Throws, with the archive untouched, on any failure or a cancel.
  void CommitUpdate(TNonFSRun& Sender, T7zBatchList& Batch);
  // Slots 0..N-1 of Batch stand for the archive's items (null: kept); Gone are removed. The
  // result keeps every other item by its old index.
  void CompactBatch(T7zBatchList& Batch, const std::set<std::uint32_t>& Gone);
  std::wstring FUpdateError;  // the first failure a callback met during an update
};
