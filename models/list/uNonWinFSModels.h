#pragma once
// What the folder models need of the file-operation layer, as interfaces that layer implements:
// the operation confirmation dialog that the shell-folder model fills and shows, and the list
// models of an archive and of an FTP connection that the panel controller creates and drives.
// The concrete classes live with the operations, archives and FTP; the models see only these.
#include <functional>
#include <string>
#include <vector>

#include "models/list/uBaseFrmLVModel.h"
#include "models/list/uFTPSettings.h"
#include "models/list/uOperationRequest.h"

// The name of a connection as the panel shows it and finds it again: "ftps://" for a TLS
// connection (explicit or implicit), else "ftp://"; then "user@" when a user is set; then the
// host, and ":port" for a port other than 21. Implicit TLS is named "ftps://" too, because
// addresses beginning "sftp://" are refused (SFTP is another protocol), so such a name could
// never be chosen again.
std::wstring FTPConnectionName(const TFTPSettings& Settings);

// The "Operation confirmation" dialog of the copy engine. Filled entry by entry, then shown,
// modally (the caller frees it when it returns) or without blocking (it frees itself when the
// user closes it). Its events come in this order: OnFrmFileOpCreated when shown,
// OnFrmFileOpLaunched when the user's confirmation started the operation (possibly never),
// OnFrmFileOpDestroyed when it closes (also after a cancel).
class TFileOpDialog {
 public:
  virtual ~TFileOpDialog() = default;
  // Appends an empty entry; its index.
  virtual int AddFOToList() = 0;
  // Fills entry Index; the entry takes aFullPIDL (aSimplePIDL, its last id, points into it) and a
  // reference to ParentSF. With Sort the entries are sorted by name and the list shows the count.
  virtual void ListFOParams(int Index, IShellFolder* ParentSF, PItemIDList aSimplePIDL, PItemIDList aFullPIDL,
                            int ImageIdx, bool Sort) = 0;
  virtual void SetLVSmImageListHandle(HIMAGELIST Value) = 0;  // shared, never freed by the dialog
  virtual void SetShowDetails(bool Value) = 0;
  virtual void SetCurrentDirectory(const std::wstring& Value) = 0;
  // Shows the dialog: Modal blocks until it closes; its result is the modal result (0 otherwise).
  virtual int Execute(bool Modal) = 0;

  PItemIDList PIDLTarget = nullptr;  // the target folder; the dialog owns and frees it
  TOperationBetweenFrames OperationType = opCopy;
  TShiftState ShiftState = 0;
  bool DoOnBackGround = false;
  // Told when the run this dialog started has ended (the request's OnEnded).
  TOperationEndedEvent OnOperationEnded;
  TNotifyEvent OnFrmFileOpCreated, OnFrmFileOpLaunched, OnFrmFileOpDestroyed;
};

// Makes the dialog (owner: the main window; empty ini path and section: the dialog's defaults).
using TFileOpDialogFactory =
    std::function<TFileOpDialog*(TComponent* Owner, const std::wstring& IniFilePath, const std::wstring& IniSection)>;

// The list model of an archive.
class TNonFSFolderList : public TCommonNonWinFSFrmLVModel {
 public:
  std::wstring ClassName() const override { return L"TNonFSFolderList"; }
  // Asks the archive layer for a handler of the file named by the PIDL; on True the handler is
  // kept for the next SetPath (the previous one closed); on False the model is unchanged.
  virtual bool DoYouHandleThisNonFSAndKeepHandler(PItemIDList NonFSFullPIDL, bool bForceInArchive) = 0;
  // The parsing path of the open archive file; for an FTP model the connection name.
  std::wstring CurrentNonWinFSName;
  // A move out is a copy that waits for its end, then a deletion of what arrived. After such a
  // copy: the inner paths of the entries that stand complete at the destination, and whether
  // that is every entry the copy took (a model that cannot tell answers none, so nothing goes).
  virtual std::vector<std::wstring> LastTransferredItems() { return {}; }
  virtual bool LastTransferComplete() { return false; }
  // The next deletion (recycle or kill) takes exactly these entries instead of the selection;
  // an empty list lifts the restriction again.
  virtual void RestrictNextDeletion(const std::vector<std::wstring>& InnerPaths) { (void)InnerPaths; }
};

// The list model of one FTP connection. (A virtual base: the implementation is also the
// archive model's, which derives from TNonFSFolderList as well.)
class TNonFSFTPFolderList : public virtual TNonFSFolderList {
 public:
  std::wstring ClassName() const override { return L"TNonFSFTPFolderList"; }
  // Connects and logs in, writing log lines to Log; False (errors already shown) on failure.
  virtual bool SetPathFTP(const TFTPSettings& recFTP, TStrings* Log) = 0;
  TStrings* lLog = nullptr;
};
