/*
 * Wraps the shell's file-operation object. The constructor initializes COM on the calling thread
 * in a single-threaded apartment and creates the object. Each Add call turns a parsing name or an
 * absolute PIDL into a shell item and queues one step; PerformOperationsInQueue then applies the
 * flags built from the bool fields and runs the whole queue. Without the object, every queue call
 * throws through CheckInternalOp. ClearQueue swaps in a fresh object instead of emptying the old
 * one.
 */
#include "fileops/operations/libIFileOperation.h"

#include "platform/rtl/ComPtr.h"
#include "platform/rtl/SysUtils.h"

namespace {
// {3AD05575-8857-4850-9277-11B85BDB8E09}
const CLSID ClsidFileOperation = {0x3ad05575, 0x8857, 0x4850, {0x92, 0x77, 0x11, 0xb8, 0x5b, 0xdb, 0x8e, 0x09}};
// {947AAB5F-0A5C-4C13-B4D6-4BF7836FC9F8}
const IID IidFileOperation = {0x947aab5f, 0x0a5c, 0x4c13, {0xb4, 0xd6, 0x4b, 0xf7, 0x83, 0x6f, 0xc9, 0xf8}};
}  // namespace

// ---- TFileSystemBindData ----

HRESULT TFileSystemBindData::SetFindData(const WIN32_FIND_DATAW* pfd) {
  // A null buffer is refused with E_POINTER instead of being dereferenced.
  if (!pfd) return E_POINTER;
  FData = *pfd;
  return S_OK;
}
// Hands back exactly what SetFindData stored; for a destination bind context that is the zeroed
// record with only the directory attribute set.
HRESULT TFileSystemBindData::GetFindData(WIN32_FIND_DATAW* pfd) {
  if (!pfd) return E_POINTER;
  *pfd = FData;
  return S_OK;
}

// ---- TFileOperation ----

TFileOperation::TFileOperation() { CreateInternalOp(); }

TFileOperation::~TFileOperation() {
  FOp.reset();  // before the apartment goes
  // Balances only a CoInitializeEx this object got to succeed. S_FALSE (already initialized on
  // this thread) also counts as success and also needs this call.
  if (FCoInit) CoUninitialize();
}

void TFileOperation::CreateInternalOp() {
  // The guard keeps ClearQueue's second call from initializing COM again. If the thread already
  // sits in another apartment model, initialization fails and no object is made.
  if (!FCoInit) FCoInit = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  if (!FCoInit) return;
  if (FAILED(
          CoCreateInstance(ClsidFileOperation, nullptr, CLSCTX_ALL, IidFileOperation, reinterpret_cast<void**>(&FOp))))
    static_cast<void>(FOp.release());  // a failed call hands out no reference
}

void TFileOperation::CheckInternalOp() const {
  // Every queue and run call passes through here, so a missing object turns into an exception
  // rather than a null call.
  if (!FOp) throw Exception(L"Cannot perform the requested operations");
}

DWORD TFileOperation::OperationFlags() const {
  // With the defaults, WantNukeWarning, AllowUndo and ShowElevationPrompt are on, so F becomes
  // FOF_WANTNUKEWARNING | FOF_ALLOWUNDO | 0x40000.
  DWORD F = 0;
  if (WantNukeWarning) F |= FOF_WANTNUKEWARNING;
  if (RenameOnCollision) F |= FOF_RENAMEONCOLLISION;
  if (AllowUndo) F |= FOF_ALLOWUNDO;
  if (Silent) F |= FOF_SILENT;
  if (NoConfirmation) F |= FOF_NOCONFIRMATION;
  if (ShowElevationPrompt) F |= 0x40000;  // FOFX_SHOWELEVATIONPROMPT
  if (FilesOnly) F |= FOF_FILESONLY;
  if (NoErrorUI) F |= FOF_NOERRORUI;
  return F;
}

IBindCtx* TFileOperation::DestinationBindCtx(const std::wstring& Destination) {
  // An existing folder needs no bind context: the shell parses it against the disk. Otherwise find
  // data marked as a directory lets SHCreateItemFromParsingName name a folder that is not there
  // yet.
  if (DirectoryExists(Destination)) return nullptr;
  TComPtr<IBindCtx> Ctx;
  if (FAILED(CreateBindCtx(0, &Ctx)) || !Ctx) return nullptr;
  TComPtr<TFileSystemBindData> Data(new TFileSystemBindData());
  WIN32_FIND_DATAW fd{};
  fd.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  Data->SetFindData(&fd);
  Ctx->RegisterObjectParam(const_cast<LPOLESTR>(STR_FILE_SYS_BIND_DATA), Data.get());
  // The bind context took its own reference in RegisterObjectParam, so this one can go. The caller
  // owns the reference returned below.
  Data.reset();
  return Ctx.release();
}

HRESULT TFileOperation::DestinationItem(const std::wstring& Destination, IShellItem** Item) {
  // Ctx adopts the returned reference; a null context means a plain parse of an existing folder.
  TComPtr<IBindCtx> Ctx(DestinationBindCtx(Destination));
  return SHCreateItemFromParsingName(Destination.c_str(), Ctx.get(), IID_IShellItem, reinterpret_cast<void**>(Item));
}

HRESULT TFileOperation::QueueTransfer(TKind Kind, IShellItem* Source, const std::wstring& Destination,
                                      const std::wstring& Name) {
  // Owned adopts the caller's reference to Source and releases it on every return path, including
  // a failed destination parse.
  TComPtr<IShellItem> Owned(Source);
  TComPtr<IShellItem> Dest;
  HRESULT hr = DestinationItem(Destination, &Dest);
  if (SUCCEEDED(hr)) {
    // An empty Name passes null, so the item keeps its own name at the destination.
    LPCWSTR N = Name.empty() ? nullptr : Name.c_str();
    hr = Kind == kCopy ? FOp->CopyItem(Source, Dest.get(), N, nullptr) : FOp->MoveItem(Source, Dest.get(), N, nullptr);
  }
  return hr;
}

namespace {
HRESULT ItemOf(const std::wstring& Path, IShellItem** Item) {
  return SHCreateItemFromParsingName(Path.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(Item));
}
HRESULT ItemOf(PItemIDList PIDL, IShellItem** Item) {
  return SHCreateItemFromIDList(PIDL, IID_IShellItem, reinterpret_cast<void**>(Item));
}
}  // namespace

template <class TSource>
HRESULT TFileOperation::Queue(TKind Kind, const TSource& Source, const std::wstring& Destination,
                              const std::wstring& Name) {
  // Throws before any shell item is made when there is no system object.
  CheckInternalOp();
  TComPtr<IShellItem> S;
  HRESULT hr = ItemOf(Source, &S);
  // A source that cannot be parsed returns its error before anything is queued.
  if (FAILED(hr)) return hr;
  switch (Kind) {
    case kCopy:
    // release() hands S's reference to QueueTransfer, which adopts and drops it.
    case kMove: return QueueTransfer(Kind, S.release(), Destination, Name);  // releases S
    // Delete and rename ignore Destination; rename uses Name as the new name.
    case kDelete: hr = FOp->DeleteItem(S.get(), nullptr); break;
    case kRename: hr = FOp->RenameItem(S.get(), Name.c_str(), nullptr); break;
  }
  return hr;
}

HRESULT TFileOperation::AddCopyItemToQueue(const std::wstring& SourceItem, const std::wstring& DestinationItem,
                                           const std::wstring& CopyName) {
  return Queue(kCopy, SourceItem, DestinationItem, CopyName);
}
HRESULT TFileOperation::AddCopyItemPIDLToQueue(PItemIDList SourceItem, const std::wstring& DestinationItem,
                                               const std::wstring& CopyName) {
  return Queue(kCopy, SourceItem, DestinationItem, CopyName);
}
HRESULT TFileOperation::AddMoveItemToQueue(const std::wstring& SourceItem, const std::wstring& DestinationItem,
                                           const std::wstring& NewName) {
  return Queue(kMove, SourceItem, DestinationItem, NewName);
}
HRESULT TFileOperation::AddMoveItemPIDLToQueue(PItemIDList SourceItem, const std::wstring& DestinationItem,
                                               const std::wstring& NewName) {
  return Queue(kMove, SourceItem, DestinationItem, NewName);
}
HRESULT TFileOperation::AddDeleteItemToQueue(const std::wstring& SourceItem) {
  return Queue(kDelete, SourceItem, {}, {});
}
HRESULT TFileOperation::AddDeleteItemPIDLToQueue(PItemIDList SourceItem) { return Queue(kDelete, SourceItem, {}, {}); }
HRESULT TFileOperation::AddRenameItemToQueue(const std::wstring& SourceItem, const std::wstring& NewName) {
  return Queue(kRename, SourceItem, {}, NewName);
}
HRESULT TFileOperation::AddRenameItemPIDLToQueue(PItemIDList SourceItem, const std::wstring& NewName) {
  return Queue(kRename, SourceItem, {}, NewName);
}
HRESULT TFileOperation::AddNewItemToQueue(const std::wstring& DestinationFolder, const std::wstring& aName,
                                          const std::wstring& TemplateName, DWORD FileAttributes) {
  CheckInternalOp();
  TComPtr<IShellItem> D;
  // No bind context here, so DestinationFolder must already exist for the parse to succeed.
  HRESULT hr =
      SHCreateItemFromParsingName(DestinationFolder.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&D));
  if (FAILED(hr)) return hr;
  return FOp->NewItem(D.get(), FileAttributes, aName.c_str(), TemplateName.empty() ? nullptr : TemplateName.c_str(),
                      nullptr);
}

void TFileOperation::ClearQueue() {
  // The new object starts with an empty queue. The flag fields are kept and reapplied when the
  // queue runs.
  FOp.reset();
  CreateInternalOp();
}

bool TFileOperation::GetAnyOperationsAborted() {
  CheckInternalOp();
  BOOL Aborted = FALSE;
  // An answer the object cannot give counts as aborted: nothing says the run went through.
  if (FAILED(FOp->GetAnyOperationsAborted(&Aborted))) return true;
  return Aborted != FALSE;
}

HRESULT TFileOperation::PerformOperationsInQueue(HWND Owner) {
  CheckInternalOp();
  // Flags are set just before running, so field changes made after queueing still take effect.
  HRESULT hr = FOp->SetOperationFlags(OperationFlags());
  if (FAILED(hr)) return hr;
  // With no owner, the call is skipped and the system's dialogs get no owner window.
  if (Owner) FOp->SetOwnerWindow(Owner);
  return FOp->PerformOperations();
}
