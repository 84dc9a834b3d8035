#pragma once
// An FTP or FTPS site as a location of the panels: the 7-Zip archive location with the FTP reader
// and writer in place of the library's. The panel's location lists one remote folder at a time
// (the reader's listing is the whole item list), on the main thread; every download, upload,
// rename, deletion and folder creation runs on a worker with a location of its own, logged in on
// the main thread before the worker starts, so each operation has its own connection.
//
// Paths are the server's, "/"-separated and absolute ("/" the root); Path() ends in "/".
#include <functional>
#include <string>

#include "fileops/ftp/FTP.h"
#include "fileops/nonwinfs/uArcSevenZipNonWinFS.h"
#include "fileops/ftpmodel/uFTPPanels.h"
#include "models/list/uFTPSettings.h"

class TFTPNonWinFS : public TArcSevenZipNonWinFS {
 public:
  TFTPNonWinFS();
  ~TFTPNonWinFS() override;

  // Logs in for browsing (recFTP gets the user name and password the user typed); the start
  // folder is listed. False, with the reason shown and logged, when the site cannot be used.
  bool OpenNonWinFSFTP(TFTPSettings& recFTP, TStrings* Log);
  // The same with the writer, for the locations of operation workers.
  bool OpenNonWinFSFTPOut(TFTPSettings& recFTP, TStrings* Log);
  // "ftp://user@host:port" as the controller names the connection (FTPConnectionName).
  const std::wstring& SiteText() const { return FLongNonFSPath; }
  const TFTPSettings& LastSettings() const { return FLastRecFTP; }
  const std::wstring& CurrentDir() const { return FCurrentDir; }
  // What the status bar says of the current listing's lines that no format read ("" when none).
  std::wstring LeftOutNote() const;
  // The reader of this connection (tests reach the connection through it); null when closed.
  TFTPInArchive* Reader() const { return dynamic_cast<TFTPInArchive*>(InArchive.get()); }
  // Forgets the listings kept of this connection (after a change made elsewhere).
  void ClearListingCache();
  // The end of a worker: after an upload, rename, deletion or new folder the listings kept of
  // this connection go (one made while the worker ran shows the site as it was before); when it
  // ran in the background (nobody waits to list the folder again), OnSiteChanged is called, on
  // the main thread.
  void OperationThreadTerminate(TNonFSRun& Sender) override;
  std::function<void()> OnSiteChanged;

  void SetPath(const std::wstring& Value) override;
  void OpenNonWinFS(const std::wstring& NonWinFSPath) override;
  void CloseNonWinFS() override;
  bool CanYouHandleThis(const std::wstring&) override { return false; }
  void GetHeaders(THeaderCol& HeaderCol) override;
  std::wstring GetItemText(PArcQZItem Item, int ColumnIndex) override;
  TSortType ColumnSortType(int ColumnIndex) override { return ColumnIndex == 1 ? stNumeric : stString; }
  TFormatType ColumnFormatType(int ColumnIndex) override {
    return ColumnIndex == 1 ? ftNumeric : ColumnIndex == 3 ? ftFileTime : ftNone;
  }
  std::wstring GetHintText(PArcQZItem) override { return {}; }
  void CalcDirSize(PArcQZItem) override {}

  bool GetFiles(const TStringList* srcFullPaths, const std::wstring& ContainerPath, const std::wstring& dstFullPath,
                const std::wstring& NonFSRootDir, const std::wstring& FilesMask, TAction* ActionToEnd, bool BackGround,
                bool NoConfirmCollision) override;
  bool PutFiles(const TStringList* srcFullPaths, const std::wstring& ContainerPath, const std::wstring& dstFullPath,
                const std::wstring& FilesMask, TAction* ActionToEnd, bool BackGround) override;
  bool RenameItem(PArcQZItem Item, const std::wstring& NewFullPath, TAction* ActionToEnd, bool BackGround) override;
  bool DeleteItems(const std::vector<PArcQZItem>& srcArcItem, const std::wstring& FilesMask, TAction* ActionToEnd,
                   bool BackGround) override;
  bool CreateDir(const std::wstring& NewDirName, TAction* ActionToEnd, bool BackGround) override;

  void DoGetFiles(TNonFSRun& Sender, const TStringList* SrcFullPaths, const std::wstring& ContainerPath,
                  const std::wstring& dstFullPath, const std::wstring& NonFSRootDir) override;
  void DoPutFiles(TNonFSRun& Sender, const TStringList* SrcFullPaths, const std::wstring& ContainerPath,
                  const std::wstring& dstFullPath) override;
  void DoAddItems(TNonFSRun& Sender, const TStringList* SrcFullPaths, bool CreateFolders) override;
  void DoRenameItem(TNonFSRun& Sender, const std::wstring& ItemPath, const std::wstring& NewFullPath) override;
  void DoDeleteItems(TNonFSRun& Sender, const TStringList* SrcFullPaths) override;

  bool EnumerateSubFolders(const std::wstring& RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                           TStringList*& ItemList) override;
  bool HasSubFolder(const std::wstring&) override { return true; }
  std::wstring GetPluginName() override { return FPluginName; }  // "QZ-FTP": no plug-in
  bool FolderIsSubfolderOfThisPath(const std::wstring& RelativePath) override;
  bool FolderIsSubfolderOfThisArc(const std::wstring& AbsolutePath) override;

  // Lists Dir ("..": the parent) and makes it current; a lost connection offers to reconnect
  // (EFTPConnectionLost when the user declines or the new login fails).
  bool ChangeDirOrReconnect(const std::wstring& Dir);
  // The existing-file rule of a download (Target may change to the name the user chose).
  bool MayWriteDownload(TNonFSRun& Sender, std::wstring& Target);

 private:
  bool Open(TFTPSettings& recFTP, TStrings* Log, bool ForWriting, bool ListStart);
  // Runs Step; a lost connection offers to log in again, then Step runs once more.
  template <class F>
  bool WithReconnect(F Step);
  // A worker's location logged in with this one's settings, in this one's folder; null when
  // that failed (FLastErrorMsg says why).
  std::unique_ptr<TFTPNonWinFS> NewWorker(bool ForWriting);
  bool StartWorker(std::unique_ptr<TFTPNonWinFS> Worker, TThreadOperation Operation, const wchar_t* TitleConstant,
                   const TStringList* Sources, const std::wstring& ContainerPath, const std::wstring& dstFullPath,
                   const std::wstring& RootDir, TAction* ActionToEnd, bool BackGround, bool NoConfirmCollision,
                   bool Modifies);
  // The callbacks of the reader and writer, bound to a worker's run (for a scope: TBoundRun).
  struct TBoundRun;
  void BindToRun(TNonFSRun& Sender, void* Context);
  // Ends the worker's connection (logged through the run) and lets the callbacks go.
  void UnbindFromRun();

  std::wstring FCurrentDir;
  int FLeftOutLines = 0;
  TFTPSettings FLastRecFTP;
  int FForegroundRuns = 0;  // workers whose caller waits for them, and lists the folder again itself
  TComPtr<TFTPOutArchive> OutArchive;
  TStrings* FLog = nullptr;
};
