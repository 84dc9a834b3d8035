#pragma once
// The list model of a panel showing an FTP site: the archive list model (selection, sorting,
// drag and drop, copies out through the location) over an FTP location instead of an archive.
// The controller makes one per open site, opens it with SetPathFTP and asks it whether a typed
// path belongs to it. Back at the site's root offers to close the connection.
#include <functional>
#include <memory>
#include <string>

#include "fileops/archive/frmLVNonFSModel.h"
#include "fileops/ftpmodel/uFTPNonWinFS.h"

class TNonFSFTPFolderListImpl : public TNonFSFolderListImpl, public TNonFSFTPFolderList {
 public:
  TNonFSFTPFolderListImpl();
  std::wstring ClassName() const override { return L"TNonFSFTPFolderList"; }

  bool SetPathFTP(const TFTPSettings& recFTP, TStrings* Log) override;
  TFTPNonWinFS* Site() const { return static_cast<TFTPNonWinFS*>(Handler()); }

  void InitFS(TListModelView* LVSyncsManager, TWinControl* ThreadCallbackDestinator) override;
  void CloseFS() override;
  bool SetPath(PItemIDList, PItemIDList, int) override { return false; }
  bool SetPath(const std::wstring& Value, bool Silent) override;
  void ReReadSource() override;
  void Back() override;
  bool IsThisPathRelative(std::wstring& RelativePath) override;
  bool IsThisPathAbsolute(std::wstring& AbsolutePath) override;

  void ListviewGetText(unsigned Index, int Column, std::wstring& CellText, std::uint8_t FormatSizeSetting) override;
  bool ColumnIsDate(int ColumnIndex) override { return ColumnIndex == 3; }
  bool ColumnIsSize(int ColumnIndex) override { return ColumnIndex == 1; }
  void GetColumnText(PFSItem Item, int Column, std::wstring& Text) override;
  int64 GetColumnSize(PFSItem Item, int Column) override;
  bool DirSize(int) override { return false; }  // remote folder sizes are not summed
  bool CreateNewDir(const std::wstring& NewDirPath, const std::wstring& NewDirName) override;
  bool ExtractItems(const TStringList& arrFullPaths, const std::wstring& DestinationPath, bool bSilent, bool BackGround,
                    bool PerformFinalAction) override;
  // Local files and folders into the current remote folder.
  bool LaunchFileOperation(PItemIDList FullPIDLCible, TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                           TNotifyEvent OnFileOpDestroyed, const TIDListArray& ArrFullPIDLs,
                           TOperationBetweenFrames OperationType, TShiftState Shift, bool bBackGround,
                           bool bSilent) override;
  using TNonFSFolderListImpl::LaunchFileOperation;

  // The remembered "close this connection?" question at the root; true for OK. Tests replace it.
  std::function<bool()> ConfirmClose;

 private:
  // The address the panel shows for the current folder.
  void UpdateAddress();
};
