#pragma once
// An FTP or FTPS site driven like an archive: TFTPInArchive implements the archive-reader
// interface (login, folder listing with a per-connection listing cache, navigation, item
// properties, downloads), TFTPOutArchive adds uploads, folder creation, renames and deletions,
// and TQZFTPSend is the client with transfers between the data connection and a caller's stream.
// One object is one connection, used by one thread at a time; questions go to the caller through
// the confirmation callback, and every command and reply goes to the FTP log.
//
// Names from the server are outside data: a download writes nothing whose local name would
// leave the target folder (".." or absolute forms, drive letters, device names, control
// characters, "\" inside a remote name); such items fail with a message like any other.
#include <windows.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fileops/sevenzip/sevenzip.h"
#include "platform/net/ftpsend.h"
#include "platform/rtl/Handles.h"

class EFTPError : public Exception {
 public:
  using Exception::Exception;
};
class EFTPConnectionLost : public Exception {
 public:
  using Exception::Exception;
};

class TQZFTPSend : public TFTPSend {
 public:
  // Downloads FileName into outStream (from its end when Restore and the server can resume;
  // else a memory stream is emptied first); the stream is left at position 0.
  bool RetrieveFileStream(TStream*& outStream, const std::string& FileName, bool Restore);
  // Uploads InStream as FileName (continuing the remote file when Restore and the server can
  // resume).
  bool StoreFileStream(TStream*& InStream, const std::string& FileName, bool Restore);

 protected:
  bool PutStream(const std::string& Command, TStream& Stream, std::int64_t RestartAt);
};

// A destination stream that a download settles: Commit once the whole file arrived. Freed
// without Commit it leaves nothing under the final name.
class TFTPDownloadTarget : public TStream {
 public:
  virtual void Commit() = 0;
};

// Writes a temporary file ("~qz<hex>.tmp", see CreateOwnTempFile) beside FinalName that takes
// FinalName (replacing a file there) on Commit, and is gone when freed without it. The short
// temporary name lets a name of up to 255 characters be written. Both raise an Exception that
// says why when the file cannot be made or named.
class TFTPTempFileTarget final : public TFTPDownloadTarget {
 public:
  explicit TFTPTempFileTarget(const std::wstring& FinalName);
  ~TFTPTempFileTarget() override;
  int32_t Read(void* Buffer, int32_t Count) override { return FFile->Read(Buffer, Count); }
  int32_t Write(const void* Buffer, int32_t Count) override { return FFile->Write(Buffer, Count); }
  int64 Seek(int64 Offset, TSeekOrigin Origin) override { return FFile->Seek(Offset, Origin); }
  void SetSize(int64 NewSize) override { FFile->SetSize(NewSize); }
  void Commit() override;

 private:
  std::wstring FFinalName, FTempName;
  TFileHandle FHandle;
  std::unique_ptr<THandleStream> FFile;
};

// Remote text (names, paths, replies) as the program shows it: UTF-8 when the bytes are valid
// UTF-8, else read in the system's ANSI code page.
std::wstring DecodeFTPText(const std::string& Bytes);
// Whether a remote item name may become a local file name: one name (no "/" or "\"), not "."
// or "..", a safe item path (SafeItemPath), not ending in a blank or a dot (Windows would drop
// them and write another name), and 255 characters at most.
bool SafeFTPItemName(const std::wstring& Name);
// Why a remote item name cannot become a local file name; empty when it can (SafeFTPItemName).
std::wstring FTPItemNameRefusal(const std::wstring& Name);
// A remote name or path as a message shows it: a very long one shortened in the middle, with its
// length.
std::wstring ShownFTPName(const std::wstring& Name);
// The listing rules applied after parsing: links that look like folders become folders, the
// "total" line of Unix servers goes, and only the items of the listing format that parsed the
// most lines stay (the first on a tie); returns how many lines the vote left out. MLSD links
// are folders unless what they point at looks like a file.
int ApplyFTPListingRules(std::vector<TFTPListRec>& Items, const std::string& ServerType);
// Whether the features of a FEAT reply (its lines, in order) hold "MLSD" between the line that
// starts "211-" and the line that starts "211 END".
bool FeatOffersMLSD(const std::vector<std::string>& Lines);

class TFTPInArchive : public T7zInArchive {
 public:
  explicit TFTPInArchive(const std::wstring& lib);
  ~TFTPInArchive() override;

  bool OpenFTP(TFTPSettings& recFTP, TStrings*& Log) override;
  bool FTPListPath(const std::wstring& Path, std::wstring& NewCurrentDir) override;
  std::wstring FTPCurrentDir() override { return FCurrentDir; }
  // Lines of the current listing no format read or the format vote left out (the panel says so).
  int FTPLeftOutLines() const { return FLeftOutLines; }
  bool FTPPathExists(const std::wstring& Path) override;
  void FTPClearCache() override;
  bool Back(std::wstring& NewCurrentDir) override;
  std::wstring GetLastResult() override;
  void SetFTPLogCallback(void* sender, T7zFTPLogCallback callback) override;
  void SetFTPConfirmActionCallback(void* Sender, T7zFTPConfirmAction callback) override;
  void SetGetDestStreamCallBack(void* Sender, T7zGetResultingArchiveStreamCallBack callback) override;
  std::uint32_t GetNumberOfItems() override;
  TPropVariant GetItemProp(std::uint32_t Item, PROPID prop) override;
  void GetItemProps(std::uint32_t Item, const PROPID* Ids, PROPVARIANT* Values, std::size_t Count) override;
  std::wstring GetItemPath(std::uint32_t Index) override;
  std::wstring GetItemName(std::uint32_t Index) override;
  std::int64_t GetItemSize(std::uint32_t Index) override;
  bool GetItemIsFolder(std::uint32_t Index) override;
  void ExtractItems(PCardArray items, std::uint32_t count, bool test, void* sender,
                    T7zGetStreamCallBack callback) override;
  void Close() override;

  // Whether FileName (without case) is among the names listed in folder Path (UTF-8, as sent);
  // the current folder is entered again afterwards.
  bool FTPFileExists(const std::string& Path, const std::wstring& FileName);

  // Asked when a server's certificate fails the check (chain, dates or name), with the host and
  // port connected to: true to go on with it. Without one such a server is refused.
  using TCertificateQuestion =
      std::function<bool(const TSSLPeerCertificate& Certificate, const std::wstring& Host, const std::wstring& Port)>;
  void SetCertificateCallback(TCertificateQuestion Callback) { FCertificateCallback = std::move(Callback); }

  // For tests and the writer: the connection (null before OpenFTP), the server's type.
  TQZFTPSend* Connection() const { return FTPObj.get(); }
  const std::string& CurrentDirUTF8() const { return FCurrentDirUTF8; }
  std::wstring ServerType() const { return DecodeFTPText(FFTPType); }
  // Reply text of the last failure (the client's reply, else the reason it gave).
  std::wstring FailureText() const;

 protected:
  bool CheckConnection(const std::string& Dir = {});
  void Log(const std::wstring& Line);
  void LogEvent(const std::wstring& Text);
  void OnClientStatus(bool Response, const std::string& Value);
  void OnDataStatus(THookSocketReason Reason, std::int64_t Value);
  // Lists folder Path (bytes as sent; empty: the current folder), through the cache, and makes
  // it current. False when the listing failed; EFTPError when the folder cannot be entered.
  bool ListRaw(const std::string& Path, std::wstring& NewCurrentDir);
  // Downloads one file (Entry: its server path; "*" and a folder's path: that empty folder).
  // ListedSize: the size the listing gave, -1 when it gave none (then "SIZE" is asked). A file is
  // kept only when all of it came; every item not written is noted (NoteFailure).
  bool DownloadFile(const std::string& Entry, std::int64_t ListedSize = -1);
  // Downloads folder Path with everything below it. Keys: what else names that folder (the
  // "unique" fact of its listing entry, the resolved target of the link that leads to it).
  bool DownloadFolder(const std::string& Path, int Depth, const std::vector<std::string>& Keys = {});
  // What names the folder item R of the folder Parent besides its path: its "unique" fact, and,
  // for a link, the server path it points to.
  static std::vector<std::string> FolderKeys(const TFTPListRec& R, const std::string& Parent);
  // An item of the running download that was not written, and why.
  void NoteFailure(const std::string& Entry, const std::wstring& Why);
  std::uint32_t Confirm(TBtnTypes Buttons, TDlgType Type, const std::wstring& Text);
  HRESULT Progress(bool Total, std::int64_t Value);
  void ReportItemResult(std::int32_t Result);

  TFTPSettings FSaveRecFTP;
  std::wstring FLogWho;  // "user@host" of the protocol lines
  void* FDestStreamSender = nullptr;
  T7zGetResultingArchiveStreamCallBack FDestStreamCallBack = nullptr;
  void* FFTPLogSender = nullptr;
  T7zFTPLogCallback FFTPLogCallback = nullptr;
  void* FFTPConfirmActionSender = nullptr;
  T7zFTPConfirmAction FFTPConfirmActionCallback = nullptr;
  std::unique_ptr<TQZFTPSend> FTPObj;
  TCertificateQuestion FCertificateCallback;
  std::wstring FCurrentDir;
  std::string FCurrentDirUTF8;
  TStrings* FLog = nullptr;
  std::unique_ptr<TStringList> FCachePaths;
  std::string FOriginOfOperation;
  std::int64_t SizeIn = 0, SizeOut = 0;
  std::string FFTPType;
  TDlgMessModalResult FConfirmFileMissingOrForbidden = dmmrNone, FConfirmFileAlreadyExists = dmmrNone;
  bool FProcessAborted = false;
  // The items of the current listing (after the listing rules).
  std::vector<TFTPListRec> FItems;
  int FLeftOutLines = 0;
  // Folders a download entered, by what the server says they are ("p:" and the path PWD gives
  // there, "u:" and the "unique" fact, "p:" and a link's resolved target): a link leading back to
  // one is not walked again.
  std::set<std::string> FVisited;
  // The items of the current entry of a download that were not written ("name: why").
  std::vector<std::wstring> FFailures;
};

class TFTPOutArchive : public TFTPInArchive {
 public:
  explicit TFTPOutArchive(const std::wstring& lib);
  ~TFTPOutArchive() override;

  void AddItems(std::unique_ptr<TStream> Stream, std::uint32_t NbrItems, T7zBatchList& BatchItems);
  void RenameItem(std::unique_ptr<TStream> Stream, std::uint32_t NbrItems, T7zBatchList& BatchItems);
  void DeleteItems(std::unique_ptr<TStream> Stream, std::uint32_t NbrItems, T7zBatchList& BatchItems);
  void AddFilesToCustomBatchList(const std::wstring& Dir, const std::wstring& aPackedPath,
                                 const std::wstring& Willcards, bool recurse, T7zBatchList& BatchList);
  void AddFileToCustomBatchList(const std::wstring& Filename, const std::wstring& aPackedPath, T7zBatchList& BatchList);
  void CreateFolderTree(const std::wstring& NewDirTree, const std::wstring& aPackedPath, T7zBatchList& BatchList);
  std::int64_t VolumeFileInBatchCust(const T7zBatchList& BatchList);
  void SetGetSrcClassicStreamCallBack(void* Sender, T7zGetSrcClassicStreamCallBack Callback);

  // Enters (or makes and enters) each folder of Path below the current folder; Base is entered
  // again at the end. False when a folder could not be made or entered.
  bool ForceFTPDirs(const std::string& Path, const std::string& Base);
  // Removes folder Name of Parent ("/"-terminated) with everything below it. Only real folders
  // are walked (never links), at most MaxDepth deep and MaxEntries entries in all, and a folder
  // met twice stops the walk.
  bool RemoveFTPFolder(const std::string& Parent, const std::string& Name);

  static constexpr int MaxDepth = 64;
  static constexpr int MaxEntries = 200000;

 protected:
  bool RemoveFolderTree(const std::string& Parent, const std::string& Name, int Depth, int& Entries);
  // The question after a failed item: Yes goes on, No stops the batch (FProcessAborted).
  void AskContinue(const std::wstring& Where);

  void* FGetSrcClassicStreamSender = nullptr;
  T7zGetSrcClassicStreamCallBack FGetSrcClassicStreamCallBack = nullptr;
  TComPtr<I7zOutArchive> My7zOutArchive;
};

// Factories; Lib is the 7-Zip library the reader is bound to (SevenZipLibraryPath()).
TComPtr<I7zInArchive> CreateFTPInArchive(const std::wstring& Lib);
TComPtr<TFTPOutArchive> CreateFTPOutArchive(const std::wstring& Lib);
