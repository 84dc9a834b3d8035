#pragma once
// The archive location that reads archives through the 7-Zip library: detects the format, lists
// every entry into the base's lists (each record keeps the library's index of its entry, so a
// nameless entry that is not listed never shifts the others), and extracts on the worker side
// with the existing-file question, progress, and the safe-path rule for every entry name.
// A tar inside a single-stream compressor (.tar.gz, .tgz, .tar.bz2, .tar.xz, .tar.zst ...) is
// listed as the tar's entries: the inner tar is decompressed once into a temporary file that the
// location reads from (read only) and removes when it closes; when that fails the compressed
// file shows its one item, the tar, as before.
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

 private:
  // Replaces the open single-stream archive by the tar inside it (see above); false: unchanged.
  bool OpenInnerTar(TArchiveType Type, const std::wstring& BaseName);
  std::wstring FInnerTarFile;  // the decompressed tar while the location reads it
  // The reader after CloseNonWinFS: its files closed, its listing not freed yet.
  TComPtr<I7zInArchive> FClosedArchive;
  void FreeClosedArchive();
  // The table index of a text property, line breaks removed ("" for another type).
  std::uint32_t InternProp(const PROPVARIANT& Value);
};
