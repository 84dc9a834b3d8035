#pragma once
// The "Open with" programs of a file type. Listing the programs that Windows recommends for an
// extension and extracting their icons is slow, so the one TAssocHandlerManager does it once per
// extension on a loader thread, keeps the result (sorted by name) in a cache under a lock, adds
// the icons to an image collection as "<ext>_<n>_16" and "<ext>_<n>_32", and throws an
// extension's entry (and its images) away when its association changes under HKCU
// "...\Explorer\FileExts\<ext>". It also runs a chosen program on a file and shows the system's
// Open With dialog. TAssocHandlerSpTBXHelper (uAssocHandlerHelperSpTBX.h) makes menus of it.
//
// Where the shell cannot enumerate handlers (SHAssocEnumHandlers missing or not implemented),
// the handlers are read from the registry's associations instead (the type's ProgIDs and its
// "OpenWithList" programs) and wrapped in our own IAssocHandler, so the menus work the same.
//
// A request for an extension that is already loading joins that load (one loader per
// extension), so a list is never made twice or its images added twice.
#include <windows.h>
#include <shobjidl.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/ComPtr.h"
#include "platform/ui/Component.h"
#include "platform/ui/Graphics.h"

class TImageCollection;
class TRegistryMonitorThread;

struct TAssocHandler {
  std::wstring sName;  // display name
  std::wstring sPath;  // the program
  std::wstring sIconLocation;
  int iIconIndex = 0;
  std::wstring sImage16NameInColl, sImage32NameInColl;
  bool bIsRecommended = false;
  TComPtr<IAssocHandler> Handler;
  std::unique_ptr<TBitmap> Bitmap16, Bitmap32;
  HICON HIcon16 = nullptr, HIcon32 = nullptr;
  bool UseIconHandle = false;
  TAssocHandler() = default;
  TAssocHandler(const TAssocHandler&) = delete;
  TAssocHandler& operator=(const TAssocHandler&) = delete;
  ~TAssocHandler();
};
using PAssocHandler = TAssocHandler*;
using THandlerList = std::vector<std::unique_ptr<TAssocHandler>>;
// A null list: the extension has no handler.
using THandlerListPtr = std::unique_ptr<THandlerList>;

using THandlersReadyEvent =
    std::function<void(TObject* Sender, const std::wstring& AExtension, THandlerList* AHandlers)>;
using TOnCacheClearForExt = std::function<void(TObject* Sender, const std::wstring& Extension, bool ClearingDone)>;
using TOnExtInvalidated = std::function<void(TObject* Sender, const std::wstring& Extension)>;

// The recommended handlers of an extension ("." included), sorted by name; null when none.
// Shell first; the registry's associations where the shell cannot enumerate.
THandlerListPtr EnumerateAssocHandlers(const std::wstring& Extension);
// The registry's associations of an extension as handlers (unsorted, no icons yet); null when none.
THandlerListPtr EnumerateRegistryAssocHandlers(const std::wstring& Extension);
// Locale-aware and case-sensitive by sName.
bool CompareAssocHandlerNames(const TAssocHandler* A, const TAssocHandler* B);
// The command line of a registry command template for one file: "%1" and "%L" become the path
// (quoted when the template does not quote them and the path has blanks); without either, the
// quoted path is appended. Environment variables are expanded.
std::wstring BuildAssocCommandLine(const std::wstring& Template, const std::wstring& FilePath);

class TAssocHandlerManager;

class THandlerLoaderThread : public TThread {
 public:
  THandlerLoaderThread(TAssocHandlerManager* Manager, const std::wstring& Extension, TImageCollection* Images);
  ~THandlerLoaderThread() override;
  std::wstring FExtension;
  THandlerListPtr FHandlers;
  TAssocHandler* FIconHandler = nullptr;
  TImageCollection* FAssocImageColl = nullptr;
  void AddHandlerIcons();
  void Finish();

 protected:
  void Execute() override;

 private:
  TAssocHandlerManager* FManager;
};

class TAssocHandlerManager : public TObject {
 public:
  static TAssocHandlerManager& Instance();
  static void FreeInstance();
  TAssocHandlerManager();
  ~TAssocHandlerManager() override;
  std::wstring ClassName() const override { return L"TAssocHandlerManager"; }

  // Seam: how an extension's handlers are listed (on the loader thread). Default:
  // EnumerateAssocHandlers.
  std::function<THandlerListPtr(const std::wstring& Extension)> Enumerator;

  void LoadHandlersAsync(const std::wstring& Extension, const THandlersReadyEvent& OnReady,
                         TImageCollection* AImageList, bool WaitFor);
  // The cached list, or null when the extension is not cached or has no handler. Valid until
  // the extension is invalidated (on the main thread).
  THandlerList* GetCachedHandlers(const std::wstring& Extension);
  bool IsCached(const std::wstring& Extension);
  void InvokeHandler(IAssocHandler* Handler, const std::wstring& FilePath);
  void InvokeHandlerByIndex(const std::wstring& Extension, int HandlerIndex, const std::wstring& FilePath);
  void ShowOpenWithDialog(const std::wstring& FilePath, HWND ParentWnd);
  // Seam for tests: shown instead of the system's Open With dialog when set.
  std::function<void(const std::wstring& FilePath, HWND ParentWnd)> OpenWithDialog;
  void InvalidateCacheFor(const std::wstring& Extension);
  void InvalidateAllCache(TObject* Sender);
  void Clear();

  TImageCollection* HandlerImageCollection = nullptr;
  TNotifyEvent OnBeforeCacheClear, OnAfterCacheClear;
  TOnCacheClearForExt OnCacheClearForExt;
  TOnExtInvalidated OnExtInvalidated;

 private:
  friend class THandlerLoaderThread;
  void AddHandlersToCache(const std::wstring& Extension, THandlerListPtr Handlers);
  void ExtAssociationChanged(TRegistryMonitorThread* Sender);
  void LoaderDone(THandlerLoaderThread* Loader);
  std::recursive_mutex FCacheLock;
  std::map<std::wstring, THandlerListPtr> FCache;  // keys in lower case
  std::map<std::wstring, TRegistryMonitorThread*> FRegMons;
  // Extensions being loaded, with the ready events that wait for them.
  std::map<std::wstring, std::vector<THandlersReadyEvent>> FLoading;
};
