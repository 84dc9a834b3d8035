#pragma once
// TFileOperation: the system's file-operation object (IFileOperation, Windows Vista and later) as
// a queue of copies, moves, deletions, renames and new items, run in one go with the system's own
// progress, conflict and elevation dialogs. The flag properties map onto the operation flags.
//
// Where the system object cannot be made, or is there but does nothing (Wine has one whose every
// call answers E_NOTIMPL), queueing fails and the caller runs the operation itself.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/ComObject.h"
#include "platform/rtl/ComPtr.h"

// The record of a folder that does not exist yet: the shell makes an item for it from this find
// data ("a directory") instead of asking the disk.
class TFileSystemBindData : public TComObject<IFileSystemBindData> {
 public:
  TFileSystemBindData() = default;  // its maker holds the first reference
  HRESULT STDMETHODCALLTYPE SetFindData(const WIN32_FIND_DATAW* pfd) override;
  HRESULT STDMETHODCALLTYPE GetFindData(WIN32_FIND_DATAW* pfd) override;

 private:
  WIN32_FIND_DATAW FData{};
};

class TFileOperation {
 public:
  TFileOperation();
  ~TFileOperation();
  TFileOperation(const TFileOperation&) = delete;
  TFileOperation& operator=(const TFileOperation&) = delete;

  bool WantNukeWarning = true;      // FOF_WANTNUKEWARNING
  bool RenameOnCollision = false;   // FOF_RENAMEONCOLLISION
  bool AllowUndo = true;            // FOF_ALLOWUNDO
  bool Silent = false;              // FOF_SILENT
  bool NoConfirmation = false;      // FOF_NOCONFIRMATION
  bool ShowElevationPrompt = true;  // FOFX_SHOWELEVATIONPROMPT
  bool FilesOnly = false;           // FOF_FILESONLY
  bool NoErrorUI = false;           // FOF_NOERRORUI

  IFileOperation* InternalIFileOp() const { return FOp.get(); }
  // The flags the properties make.
  DWORD OperationFlags() const;

  HRESULT AddCopyItemToQueue(const std::wstring& SourceItem, const std::wstring& DestinationItem,
                             const std::wstring& CopyName);
  HRESULT AddCopyItemPIDLToQueue(PItemIDList SourceItem, const std::wstring& DestinationItem,
                                 const std::wstring& CopyName);
  HRESULT AddMoveItemToQueue(const std::wstring& SourceItem, const std::wstring& DestinationItem,
                             const std::wstring& NewName);
  HRESULT AddMoveItemPIDLToQueue(PItemIDList SourceItem, const std::wstring& DestinationItem,
                                 const std::wstring& NewName);
  HRESULT AddDeleteItemToQueue(const std::wstring& SourceItem);
  HRESULT AddDeleteItemPIDLToQueue(PItemIDList SourceItem);
  HRESULT AddRenameItemToQueue(const std::wstring& SourceItem, const std::wstring& NewName);
  HRESULT AddRenameItemPIDLToQueue(PItemIDList SourceItem, const std::wstring& NewName);
  HRESULT AddNewItemToQueue(const std::wstring& DestinationFolder, const std::wstring& aName,
                            const std::wstring& TemplateName, DWORD FileAttributes);
  // Drops the system object with its queue and makes a new one.
  void ClearQueue();
  bool GetAnyOperationsAborted();
  // Sets the flags, makes Owner the owner of the system's dialogs and runs the queue.
  HRESULT PerformOperationsInQueue(HWND Owner);

  // No bind context for an existing folder; else one that describes Destination as a folder.
  static IBindCtx* DestinationBindCtx(const std::wstring& Destination);

 private:
  void CreateInternalOp();
  // Raises "Cannot perform the requested operations" without a system object.
  void CheckInternalOp() const;
  HRESULT DestinationItem(const std::wstring& Destination, IShellItem** Item);
  enum TKind { kCopy, kMove, kDelete, kRename };
  // Takes Source (released).
  HRESULT QueueTransfer(TKind Kind, IShellItem* Source, const std::wstring& Destination, const std::wstring& Name);
  // A shell item of Source (a parsing name or an absolute PIDL), then the queue call of Kind.
  template <class TSource>
  HRESULT Queue(TKind Kind, const TSource& Source, const std::wstring& Destination, const std::wstring& Name);

  TComPtr<IFileOperation> FOp;
  bool FCoInit = false;
};
