#pragma once
// Online-storage (cloud-file) state. Files in folders that a sync provider keeps in step with
// the cloud can be online-only, on the device, pinned, syncing or in error; the panels show this
// in a column of their own, only in folders under a sync root. This unit
//   - knows the current user's sync roots (the registry's SyncRootManager providers, value named
//     by the user's SID under each provider's "UserSyncRoots"), reloaded by a registry watch;
//   - reads one file's state through the property "System.StorageProviderState";
//   - provides the background request TOnlineStatusThreadRequest (id 9992) for the list models.
// Path tests compare without regard to case, as Windows paths do.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/requests/MPThreadManagerQZ.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/Classes.h"

// The values of "System.StorageProviderState", in order.
enum TOnlineStorageStatusIcons : std::uint8_t {
  ossiNothing,
  ossiAvailOnline,
  ossiAvailOnDevice,
  ossiAvailOnDeviceAlways,
  ossiSyncPendingUpload,
  ossiSyncPeindingDownload,
  ossiSyncing,
  ossiError,
  ossiWarning,
  ossiExcluded,
  ossiSynPending,
};

struct TOnlineStorageStatus {
  std::wstring FilePath;
  TOnlineStorageStatusIcons NumericValue = ossiNothing;
  std::wstring TextValue;  // the shell's display text of the state
};

// The registry key of the sync providers (under HKEY_LOCAL_MACHINE).
extern const wchar_t* const SyncRootManagerKey;

// The sync-root folders of the current user, each with a trailing backslash; null until the
// first load. Their PIDLs (null where a path does not parse) are in SyncRootPIDLs.
extern std::unique_ptr<TStringList> SyncRoots;
extern TIDListArray SyncRootPIDLs;

// Reads the roots again (main thread).
void LoadSyncRoots();
// Loads the roots and starts the registry watch that reloads them on every change under
// SyncRootManagerKey (the reload runs on the main thread, through Synchronize); the program's
// start does this once. StopOnlineStorageWatch ends the watch and frees the roots.
void StartOnlineStorageWatch();
void StopOnlineStorageWatch();
// Called on the main thread after each reload by the watch (for the panels to look again).
extern std::function<void()> OnSyncRootsChanged;
// How many times the roots were loaded (a reload can be waited for).
int SyncRootsLoadCount();

// True when some root (with its trailing backslash) begins Path + "\".
bool IsPathInSyncRoot(const std::wstring& Path);
// True when Path + "\" is one of the roots.
bool IsSyncRootPath(const std::wstring& Path);

// The state of one file or folder; failures leave ossiNothing and an empty text.
void GetOnlineStorageStatus(const std::wstring& Path, TOnlineStorageStatus& Status);
// A property value as a state: VT_I4 / VT_UI4 values below 11, anything else ossiNothing.
TOnlineStorageStatusIcons OnlineStatusOfValue(const PROPVARIANT& Value);
void GetFileSystemPathOfPIDL(PItemIDList PIDL, std::wstring& Path);
void GetOnlineStorageStatusOfPIDL(PItemIDList PIDL, TOnlineStorageStatus& Status);

// The cloud-file state of the PIDL's path, on the request worker (id 9992, priority 25).
class TOnlineStatusThreadRequest : public TPIDLThreadRequest {
 public:
  TCommonThreadRequest* Create() const override { return new TOnlineStatusThreadRequest; }
  bool HandleRequest() override;
  TOnlineStorageStatusIcons OnlineStorageStatus() const { return FOnlineStorageStatus; }

 private:
  TOnlineStorageStatusIcons FOnlineStorageStatus = ossiNothing;
};
