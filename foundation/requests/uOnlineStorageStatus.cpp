/*
 * Keeps the current user's list of sync roots and reports the cloud state of one file.
 * LoadSyncRoots reads each provider under SyncRootManagerKey and fills SyncRoots and SyncRootPIDLs
 * in step, one PIDL slot per root. StartOnlineStorageWatch loads the roots and starts a registry
 * monitor whose change handler reloads them and then calls OnSyncRootsChanged.
 * StopOnlineStorageWatch ends the monitor and frees both lists. The path tests read only
 * SyncRoots. On the request worker, TOnlineStatusThreadRequest::HandleRequest turns the PIDL into
 * a file-system path, reads the state property from it and maps the value to a
 * TOnlineStorageStatusIcons.
 */
#include "foundation/requests/uOnlineStorageStatus.h"

#include <propsys.h>
#include <propvarutil.h>

#include "foundation/shell/libWindowsOSFunctions.h"
#include "foundation/shell/uRegistryMonitorThread.h"
#include "platform/rtl/CoTaskMem.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Registry.h"

const wchar_t* const SyncRootManagerKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SyncRootManager";

std::unique_ptr<TStringList> SyncRoots;
TIDListArray SyncRootPIDLs;
std::function<void()> OnSyncRootsChanged;

namespace {

TRegistryMonitorThread* SyncRootWatcher = nullptr;
int LoadCount = 0;

// Swapping the PIDLs into a local owning list leaves SyncRootPIDLs empty; the local list disposes
// of them when the function ends.
void FreeRootPIDLs() {
  TPIDLList Owned;
  Owned.List.swap(SyncRootPIDLs);
}

}  // namespace

int SyncRootsLoadCount() { return LoadCount; }

// The string list is made on the first call and emptied on every later one. LoadCount goes up even
// when the provider key cannot be opened, so a caller waiting on SyncRootsLoadCount also sees a
// reload that found nothing.
void LoadSyncRoots() {
  if (!SyncRoots) {
    SyncRoots = std::make_unique<TStringList>();
    SyncRoots->SetCaseSensitive(false);
  }
  SyncRoots->Clear();
  FreeRootPIDLs();
  ++LoadCount;
  TRegistry reg(KEY_READ | KEY_WOW64_64KEY);
  reg.RootKey = HKEY_LOCAL_MACHINE;
  const std::wstring base = std::wstring(L"\\") + SyncRootManagerKey;
  if (!reg.OpenKeyReadOnly(base)) return;
  TStringList providers;
  reg.GetKeyNames(providers);
  reg.CloseKey();
  // The user's SID string is the value name read under each provider's UserSyncRoots key.
  const std::wstring sid = GetCurrentUserSidString();
  for (int i = 0; i < providers.Count(); ++i) {
    const std::wstring key = base + L"\\" + providers[i];
    // Opening and closing the provider key only tests that it can be read; a provider that cannot
    // be read is skipped.
    if (!reg.OpenKeyReadOnly(key)) continue;
    reg.CloseKey();
    if (!reg.OpenKeyReadOnly(key + L"\\UserSyncRoots")) continue;
    std::wstring root;
    if (reg.TryReadString(sid, root) && !root.empty()) {
      // The trailing backslash keeps prefix tests exact: "C:\Sync\" does not begin "C:\SyncX\".
      SyncRoots->Add(IncludeTrailingBackslash(root));
      PItemIDList pidl = nullptr;
      try {
        pidl = PathToPIDL(nullptr, root);
      } catch (...) {
        pidl = nullptr;
      }
      // A root whose path cannot be turned into a PIDL still gets a null slot, so the index of
      // each PIDL matches the index of its path in SyncRoots.
      SyncRootPIDLs.push_back(pidl);
    }
    reg.CloseKey();
  }
}

void StartOnlineStorageWatch() {
  InitPIDLGlobals();
  LoadSyncRoots();
  // Every call reloads the roots, but the monitor is created only once.
  if (SyncRootWatcher) return;
  SyncRootWatcher = new TRegistryMonitorThread(HKEY_LOCAL_MACHINE, SyncRootManagerKey, true);
  SyncRootWatcher->OnChange = [](TRegistryMonitorThread*) {
    LoadSyncRoots();
    if (OnSyncRootsChanged) OnSyncRootsChanged();
  };
  // Clearing the pointer when the monitor ends lets a later start create a new one. It also ends
  // the wait loop in StopOnlineStorageWatch.
  SyncRootWatcher->OnTerminate = [](TThread*) { SyncRootWatcher = nullptr; };
  SyncRootWatcher->Start();
}

void StopOnlineStorageWatch() {
  if (SyncRootWatcher) {
    TRegistryMonitorThread* w = SyncRootWatcher;
    w->Terminate();
    // A FreeOnTerminate thread: its end clears SyncRootWatcher on this (main) thread.
    for (int i = 0; i < 10000 && SyncRootWatcher; ++i) TThread::CheckSynchronize(10);
  }
  // The roots are freed even when the monitor did not end within the wait.
  SyncRoots.reset();
  FreeRootPIDLs();
}

bool IsPathInSyncRoot(const std::wstring& Path) {
  if (!SyncRoots) return false;
  // Example: with the root "C:\Sync\", the path "C:\Sync\Docs" becomes "C:\Sync\Docs\" and
  // matches, and so does "C:\Sync" itself. "C:\SyncX" becomes "C:\SyncX\" and does not match.
  const std::wstring p = Path + L"\\";
  for (int i = 0; i < SyncRoots->Count(); ++i)
    if (StartsText(SyncRoots->Get(i), p)) return true;
  return false;
}

bool IsSyncRootPath(const std::wstring& Path) {
  if (!SyncRoots) return false;
  return SyncRoots->IndexOf(Path + L"\\") >= 0;
}

TOnlineStorageStatusIcons OnlineStatusOfValue(const PROPVARIANT& Value) {
  // Only the values 0 to 10 are mapped, one for each of the 11 enumerators; any other type or
  // value yields ossiNothing.
  if (Value.vt == VT_I4 && Value.lVal >= 0 && Value.lVal < 11) return TOnlineStorageStatusIcons(Value.lVal);
  if (Value.vt == VT_UI4 && Value.ulVal < 11) return TOnlineStorageStatusIcons(Value.ulVal);
  return ossiNothing;
}

void GetOnlineStorageStatus(const std::wstring& Path, TOnlineStorageStatus& Status) {
  // The result is reset first, so every early return leaves ossiNothing and an empty text.
  Status.FilePath = Path;
  Status.NumericValue = ossiNothing;
  Status.TextValue.clear();
  // An empty path comes from a PIDL that is not in the file system; no property store is asked
  // for.
  if (Path.empty()) return;
  TComPtr<IPropertyStore> store;
  if (SHGetPropertyStoreFromParsingName(Path.c_str(), nullptr, GPS_DEFAULT, IID_IPropertyStore,
                                        reinterpret_cast<void**>(&store)) != S_OK ||
      !store)
    return;
  PROPERTYKEY key{};
  PROPVARIANT value;
  PropVariantInit(&value);
  // The display text is set only when formatting succeeds; a value of another type can still yield
  // ossiNothing together with a text.
  if (PSGetPropertyKeyFromName(L"System.StorageProviderState", &key) == S_OK && store->GetValue(key, &value) == S_OK) {
    Status.NumericValue = OnlineStatusOfValue(value);
    TCoTaskString text;
    if (SUCCEEDED(PSFormatForDisplayAlloc(key, value, PDFF_DEFAULT, &text)) && text) Status.TextValue = text.get();
  }
  // Clearing the value is harmless when GetValue failed, because PropVariantInit already set it to
  // empty.
  PropVariantClear(&value);
}

void GetFileSystemPathOfPIDL(PItemIDList PIDL, std::wstring& Path) {
  wchar_t buf[261] = {};
  // The buffer holds MAX_PATH characters plus one. A null PIDL, or one without a file-system path,
  // gives an empty string.
  Path = (PIDL && SHGetPathFromIDListW(PIDL, buf)) ? buf : L"";
}

void GetOnlineStorageStatusOfPIDL(PItemIDList PIDL, TOnlineStorageStatus& Status) {
  std::wstring path;
  GetFileSystemPathOfPIDL(PIDL, path);
  GetOnlineStorageStatus(path, Status);
}

// Always returns true, so the manager never retries this request; any failure, including an
// exception, is delivered as ossiNothing.
bool TOnlineStatusThreadRequest::HandleRequest() {
  TOnlineStorageStatus status;
  try {
    GetOnlineStorageStatusOfPIDL(FPIDL, status);
  } catch (...) {
    status.NumericValue = ossiNothing;
  }
  FOnlineStorageStatus = status.NumericValue;
  return true;
}
