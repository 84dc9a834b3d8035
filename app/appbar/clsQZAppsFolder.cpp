/*
 * Keeps one process-wide list of the entries in the shell's apps folder. The list is built on the
 * first Instance call, under a mutex, and FreeInstance frees it. Refresh binds the apps folder
 * through the desktop folder and enumerates its children. Each child becomes a TFSItem that holds
 * an absolute PIDL, its folder, its names, its find data and the text columns derived from them.
 */
#include "app/appbar/clsQZAppsFolder.h"

#include <shlobj.h>

#include <memory>
#include <mutex>

#include "app/appbar/uResolveAUMIPaths.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/OwnedPIDL.h"

namespace {
std::mutex InstanceLock;
std::unique_ptr<TQZAppsFolder> TheInstance;

// Returns the text after the last backslash or slash, so "C:\Tools\app.exe" gives "app.exe"; a
// path with neither comes back whole.
std::wstring FileNameOf(const std::wstring& Path) {
  const size_t P = Path.find_last_of(L"\\/");
  return P == std::wstring::npos ? Path : Path.substr(P + 1);
}
}  // namespace

// The lock is held through Refresh, so a concurrent caller waits for the full list. References
// handed out must not be used after FreeInstance.
TQZAppsFolder& TQZAppsFolder::Instance() {
  std::lock_guard<std::mutex> L(InstanceLock);
  if (!TheInstance) {
    TheInstance = std::make_unique<TQZAppsFolder>();
    TheInstance->Refresh();
  }
  return *TheInstance;
}

void TQZAppsFolder::FreeInstance() {
  std::lock_guard<std::mutex> L(InstanceLock);
  TheInstance.reset();
}

TQZAppsFolder::TQZAppsFolder() = default;

TQZAppsFolder::~TQZAppsFolder() { FreeItems(); }

void TQZAppsFolder::FreeItems() {
  while (!FItems.empty()) {
    DisposeFSItem(FItems.back());
    FItems.pop_back();
  }
}

void TQZAppsFolder::Clear() { FreeItems(); }

void TQZAppsFolder::Refresh() {
  Clear();
  TPIDL Apps(PathToPIDL(nullptr, L"shell:appsfolder"));
  if (!Apps) return;
  TComPtr<IShellFolder> Desktop;
  TComPtr<IShellFolder> Folder;
  TComPtr<IEnumIDList> Enum;
  if (SUCCEEDED(SHGetDesktopFolder(&Desktop)) &&
      SUCCEEDED(Desktop->BindToObject(Apps.get(), nullptr, IID_IShellFolder, reinterpret_cast<void**>(&Folder))) &&
      Folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &Enum) == S_OK && Enum) {
    TAbsolutePIDL Child;
    while (Enum->Next(1, &Child, nullptr) == S_OK) {
      auto* Item = new TFSItem;
      // ILCombine builds a new absolute PIDL, so the enumerated child is released at once, before
      // Next writes into Child again. A failed combine skips the entry.
      Item->FullID = ILCombine(Apps.get(), Child.get());
      Child.reset();
      if (!Item->FullID) {
        delete Item;
        continue;
      }
      Item->ID = ILFindLastID(Item->FullID);
      // The item keeps a raw pointer to the folder, so it takes a reference of its own.
      Folder->AddRef();
      Item->ShellFolder = Folder.get();
      Item->IsFileSystem = true;
      GetDisplayNameOfChild(Folder.get(), Item->ID, SHGDN_NORMAL, Item->DisplayName);
      GetPIDLParsingName(Item->FullID, Item->FullPath);
      WIN32_FIND_DATAW Fd{};
      // If the parsing name is no existing path, the resolved program path replaces it. That
      // file's find data is used when the file exists; otherwise the shell supplies it.
      if (IsExistingPath(Item->FullPath)) {
        SHGetDataFromIDListW(Folder.get(), Item->ID, SHGDFIL_FINDDATA, &Fd, sizeof(Fd));
      } else {
        std::wstring Resolved;
        ResolveAUMIPath(Item->FullID, Item->FullPath, Item->DisplayName, Resolved);
        Item->FullPath = Resolved;
        HANDLE H = IsExistingPath(Resolved) ? FindFirstFileW(Resolved.c_str(), &Fd) : INVALID_HANDLE_VALUE;
        if (H != INVALID_HANDLE_VALUE)
          FindClose(H);
        else
          SHGetDataFromIDListW(Folder.get(), Item->ID, SHGDFIL_FINDDATA, &Fd, sizeof(Fd));
      }
      Item->SetFileData(Fd);
      TFSItemExt& X = Item->Ext();
      GetTypeNameOfPIDL(Folder.get(), Item->ID, X.TypeName, false, Fd);
      GetInfoTipOfChild(Folder.get(), Item->ID, X.sInfoTip, FileNameOf(Item->FullPath));
      GetModifiedDateText(Fd, X.LVModifDate);
      GetAccessedDateText(Fd, X.LVAccessDate);
      GetCreatedDateText(Fd, X.LVCreatDate);
      AttributesToText(Fd, X.LVAttrs);
      Item->LVSize = GetSizeFromFindData(Fd, false);
      Item->IndexInList = Count();
      Item->Empty = false;
      FItems.push_back(Item);
    }
  }
}
