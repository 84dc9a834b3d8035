// The open-with handler cache: enumeration (shell, else registry), icons, the loader thread,
// registry watches, invalidation and invocation.
#include "models/shellcmds/uAssocHandlerManager.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>

#include "foundation/thumbs/ImageExtract.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/uRegistryMonitorThread.h"
#include "foundation/ui/clsQZImageList.h"
#include "models/shellcmds/uAssocImageCollection.h"
#include "platform/rtl/CoTaskMem.h"
#include "platform/rtl/ComObject.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The per-user key of an extension's associations; the extension is appended straight after the
// trailing backslash, both for reading UserChoice and the per-user OpenWith lists and for the
// registry watch that AddHandlersToCache starts.
const wchar_t kFileExtsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

// A handler read from the registry's associations: a program and its command template.
// Made with the one reference the list it goes into holds.
class TRegistryAssocHandler final : public TComObject<IAssocHandler> {
 public:
  // Name is the display name, Path the program and Command the command template that Invoke runs
  // on a file.
  TRegistryAssocHandler(std::wstring Name, std::wstring Path, std::wstring Command)
      : FName(std::move(Name)), FPath(std::move(Path)), FCommand(std::move(Command)) {}
  // GetName hands back the program, not the display name; RecordsOf stores it as sPath, while
  // GetUIName supplies sName.
  HRESULT STDMETHODCALLTYPE GetName(LPWSTR* ppsz) override { return SHStrDupW(FPath.c_str(), ppsz); }
  HRESULT STDMETHODCALLTYPE GetUIName(LPWSTR* ppsz) override { return SHStrDupW(FName.c_str(), ppsz); }
  // The icon is taken from the program itself at index 0, so FillIcons extracts the program's
  // first icon.
  HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR* ppszPath, int* pIndex) override {
    if (pIndex) *pIndex = 0;
    return SHStrDupW(FPath.c_str(), ppszPath);
  }
  // Always S_OK, so RecordsOf marks every registry handler as recommended.
  HRESULT STDMETHODCALLTYPE IsRecommended() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MakeDefault(LPCWSTR) override { return E_NOTIMPL; }
  // Only the first file of the CF_HDROP data is run. A null data object gives E_INVALIDARG, and
  // data without a readable path gives E_FAIL.
  HRESULT STDMETHODCALLTYPE Invoke(IDataObject* pdo) override {
    if (!pdo) return E_INVALIDARG;
    FORMATETC Fmt{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM Med{};
    HRESULT hr = pdo->GetData(&Fmt, &Med);
    if (FAILED(hr)) return hr;
    std::wstring File;
    if (auto* Drop = static_cast<HDROP>(GlobalLock(Med.hGlobal))) {
      // With a null buffer DragQueryFileW returns the path length without the terminator; the
      // buffer gets one more character for the terminator and is cut back to the length after the
      // copy.
      const UINT Len = DragQueryFileW(Drop, 0, nullptr, 0);
      if (Len > 0 && Len != 0xFFFFFFFF) {
        File.resize(Len + 1);
        DragQueryFileW(Drop, 0, File.data(), Len + 1);
        File.resize(Len);
      }
      GlobalUnlock(Med.hGlobal);
    }
    // Frees the medium that GetData returned, after the lock taken above is undone.
    ReleaseStgMedium(&Med);
    if (File.empty()) return E_FAIL;
    // For example, the template "C:\App\a.exe" "%1" and the file C:\My Docs\x.txt give
    // "C:\App\a.exe" "C:\My Docs\x.txt".
    std::wstring Cmd = BuildAssocCommandLine(FCommand, File);
    STARTUPINFOW SI{};
    SI.cb = sizeof(SI);
    PROCESS_INFORMATION PI{};
    // With no application name, CreateProcessW parses the program from the command line, and it
    // may write to that buffer, so a non-const string is passed.
    if (!CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &SI, &PI))
      return HRESULT_FROM_WIN32(GetLastError());
    // Nothing waits for the handler: its handles go at once.
    const TKernelHandle Thread(PI.hThread), Process(PI.hProcess);
    return S_OK;
  }
  // No invoker is offered; the out pointer is still cleared so the caller never reads garbage.
  HRESULT STDMETHODCALLTYPE CreateInvoker(IDataObject*, IAssocHandlerInvoker** ppInvoker) override {
    if (ppInvoker) *ppInvoker = nullptr;
    return E_NOTIMPL;
  }

 private:
  // Private, so code outside the class cannot delete a handler directly; its lifetime goes through
  // its references.
  ~TRegistryAssocHandler() override = default;
  std::wstring FName, FPath, FCommand;
};

// An empty Name reads the key's default value. The result is empty when the key or the value is
// missing. The leading backslash opens Key from RootKey itself.
std::wstring ReadRegString(HKEY Root, const std::wstring& Key, const std::wstring& Name) {
  TRegistry R(KEY_READ);
  R.RootKey = Root;
  std::wstring V;
  if (R.OpenKeyReadOnly(L"\\" + Key)) R.TryReadString(Name, V);
  return V;
}

// Values selects value names; otherwise subkey names are listed. The result is empty when the key
// cannot be opened.
std::vector<std::wstring> RegNames(HKEY Root, const std::wstring& Key, bool Values) {
  TRegistry R(KEY_READ);
  R.RootKey = Root;
  std::vector<std::wstring> Out;
  if (!R.OpenKeyReadOnly(L"\\" + Key)) return Out;
  TStringList L;
  if (Values)
    R.GetValueNames(L);
  else
    R.GetKeyNames(L);
  for (int i = 0; i < L.Count(); ++i) Out.push_back(L.Strings(i));
  return Out;
}

// The program of a command template: its first (possibly quoted) token.
std::wstring ProgramOfCommand(const std::wstring& Command) {
  // For example, "%ProgramFiles%\App\a.exe" "%1" is expanded and gives the path between the
  // quotes. An unquoted notepad.exe %1 gives notepad.exe, and an unquoted path is cut at its first
  // blank. An unclosed quote gives everything after it.
  const std::wstring C = Trim(ExpandEnvironmentPath(Command));
  if (C.empty()) return C;
  if (C[0] == L'"') {
    const size_t End = C.find(L'"', 1);
    return C.substr(1, End == std::wstring::npos ? std::wstring::npos : End - 1);
  }
  const size_t Sp = C.find(L' ');
  return C.substr(0, Sp);
}

// The open command of a ProgID (its default verb, else "open").
std::wstring CommandOfProgID(const std::wstring& ProgID) {
  // The default value of the shell key names the ProgID's default verb.
  std::wstring Verb = ReadRegString(HKEY_CLASSES_ROOT, ProgID + L"\\shell", std::wstring());
  if (Verb.empty()) Verb = L"open";
  std::wstring Cmd = ReadRegString(HKEY_CLASSES_ROOT, ProgID + L"\\shell\\" + Verb + L"\\command", std::wstring());
  // The open verb is tried again only when a different default verb had no command.
  if (Cmd.empty() && Verb != L"open")
    Cmd = ReadRegString(HKEY_CLASSES_ROOT, ProgID + L"\\shell\\open\\command", std::wstring());
  return Cmd;
}

// The name the system gives a program: asked by its ProgID or application key when there is one,
// as GetAssociatedExecutable asks by extension, so that the type's own program compares equal.
std::wstring FriendlyNameOfProgram(const std::wstring& AssocKey, const std::wstring& Program) {
  // Len is set again before the second query because AssocQueryStringW overwrites it with the size
  // it wrote.
  wchar_t Buf[MAX_PATH] = {};
  DWORD Len = MAX_PATH;
  // Lookup order: by the ProgID or application key, then by the executable name, then
  // Applications\<exe> FriendlyAppName, then the file's description. An empty result leaves the
  // handler nameless, and RecordsOf then drops it.
  if (!AssocKey.empty() &&
      SUCCEEDED(AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_FRIENDLYAPPNAME, AssocKey.c_str(), nullptr, Buf,
                                  &Len)) &&
      Buf[0])
    return Buf;
  Len = MAX_PATH;
  if (SUCCEEDED(
          AssocQueryStringW(ASSOCF_INIT_BYEXENAME, ASSOCSTR_FRIENDLYAPPNAME, Program.c_str(), nullptr, Buf, &Len)) &&
      Buf[0])
    return Buf;
  std::wstring Name =
      ReadRegString(HKEY_CLASSES_ROOT, L"Applications\\" + ExtractFileName(Program), L"FriendlyAppName");
  if (Name.empty()) Name = GetFileDescription(Program);
  return Name;
}

void FillIcons(TAssocHandler& R) {
  const std::wstring Loc = R.sIconLocation;
  const bool Indirect = !Loc.empty() && Loc[0] == L'@';
  const bool FileRef = Loc.size() >= 7 && _wcsnicmp(Loc.c_str(), L"file://", 7) == 0;
  if (!Indirect && !FileRef) {
    HICON Large = nullptr, Small = nullptr;
    if (!Loc.empty()) ExtractIconExW(Loc.c_str(), R.iIconIndex, &Large, &Small, 1);
    // When the location is empty or yields no icon, icon 2 of Shell32.dll is used.
    if (!Large && !Small) ExtractIconExW(L"Shell32.dll", 2, &Large, &Small, 1);
    // The record owns these handles; ~TAssocHandler destroys them.
    R.HIcon16 = Small;
    R.HIcon32 = Large;
    R.UseIconHandle = true;
    return;
  }
  std::wstring Path;
  if (Indirect) {
    wchar_t Buf[260] = {};
    if (SUCCEEDED(SHLoadIndirectString(Loc.c_str(), Buf, 260, nullptr))) Path = Buf;
  } else {
    Path = Loc.substr(7);
  }
  // The resolved path replaces the location. When resolution fails, Path is empty, no bitmap is
  // made, and AddHandlerIcons later adds no image.
  R.sIconLocation = Path;
  R.UseIconHandle = false;
  for (int Size : {32, 16}) {
    TThumbRequestFormats F;
    F.Width = F.Height = Size;
    if (Path.empty() || !ExtractThumbnailOfPath(Path, F) || !F.HasBitmap()) continue;
    auto B = std::make_unique<TBitmap>();
    // The premultiplied bitmap is preferred when the extraction produced one.
    B->AssignHandle(F.BitmapPremult() ? F.BitmapPremult() : F.Bitmap());
    (Size == 32 ? R.Bitmap32 : R.Bitmap16) = std::move(B);
  }
}

// Records of handler objects (each reference passed in is taken over).
THandlerListPtr RecordsOf(const std::wstring& Extension, std::vector<IAssocHandler*>& Handlers) {
  auto List = std::make_unique<THandlerList>();
  for (IAssocHandler* H : Handlers) {
    auto R = std::make_unique<TAssocHandler>();
    // reset takes over the passed reference without AddRef. A record dropped at the empty-name
    // check releases the reference with it.
    R->Handler.reset(H);
    LPWSTR S = nullptr;
    if (SUCCEEDED(H->GetUIName(&S))) R->sName = TakeCoTaskString(S);
    S = nullptr;
    if (SUCCEEDED(H->GetName(&S))) R->sPath = TakeCoTaskString(S);
    S = nullptr;
    int Index = 0;
    if (SUCCEEDED(H->GetIconLocation(&S, &Index))) {
      R->sIconLocation = TakeCoTaskString(S);
      R->iIconIndex = Index;
    }
    if (R->sName.empty()) continue;  // the record (and its reference) goes
    FillIcons(*R);
    R->bIsRecommended = SUCCEEDED(H->IsRecommended());
    // Names come from the count of records kept so far, before sorting. For example, the third
    // kept handler of ".txt" gets ".txt_2_16" and ".txt_2_32", wherever the sort then puts it.
    const std::wstring N = Extension + L"_" + IntToStr(static_cast<int64>(List->size()));
    R->sImage16NameInColl = N + L"_16";
    R->sImage32NameInColl = N + L"_32";
    List->push_back(std::move(R));
  }
  // Every reference now belongs to a record or has been released with a dropped one, so the
  // caller's vector must not keep them.
  Handlers.clear();
  if (List->empty()) return nullptr;
  // stable_sort keeps the enumeration order of handlers whose names compare equal.
  std::stable_sort(List->begin(), List->end(),
                   [](const auto& A, const auto& B) { return CompareAssocHandlerNames(A.get(), B.get()); });
  return List;
}

std::vector<IAssocHandler*> RegistryHandlerObjects(const std::wstring& Extension) {
  std::vector<IAssocHandler*> Out;
  std::vector<std::wstring> Seen;
  // Programs are de-duplicated case-insensitively and the first caller wins, so the order of the
  // calls below decides which command and name a program keeps.
  auto AddCommand = [&](const std::wstring& Command, const std::wstring& NameHint, const std::wstring& AssocKey) {
    const std::wstring Program = ProgramOfCommand(Command);
    if (Program.empty()) return;
    for (const std::wstring& P : Seen)
      if (AnsiSameText(P, Program)) return;
    Seen.push_back(Program);
    // A FriendlyAppName on the ProgID's verb key wins over the system's lookup.
    const std::wstring Name = NameHint.empty() ? FriendlyNameOfProgram(AssocKey, Program) : NameHint;
    // Each object is created holding the one reference that RecordsOf later takes over.
    Out.push_back(new TRegistryAssocHandler(Name, Program, Command));
  };
  auto AddProgID = [&](const std::wstring& ProgID) {
    if (ProgID.empty()) return;
    const std::wstring Verb = ReadRegString(HKEY_CLASSES_ROOT, ProgID + L"\\shell", std::wstring());
    const std::wstring Hint =
        ReadRegString(HKEY_CLASSES_ROOT, ProgID + L"\\shell\\" + (Verb.empty() ? L"open" : Verb), L"FriendlyAppName");
    AddCommand(CommandOfProgID(ProgID), Hint, ProgID);
  };
  auto AddApplication = [&](const std::wstring& Exe) {
    if (Exe.empty()) return;
    AddCommand(ReadRegString(HKEY_CLASSES_ROOT, L"Applications\\" + Exe + L"\\shell\\open\\command", std::wstring()),
               std::wstring(), L"Applications\\" + Exe);
  };
  const std::wstring UserKey = std::wstring(kFileExtsKey) + Extension;
  // Priority order: the user's choice, the type's own ProgID, the class's OpenWithProgids, the
  // user's OpenWithProgids, the class's OpenWithList subkeys, then the user's OpenWithList values.
  AddProgID(ReadRegString(HKEY_CURRENT_USER, UserKey + L"\\UserChoice", L"ProgId"));
  AddProgID(ReadRegString(HKEY_CLASSES_ROOT, Extension, std::wstring()));
  for (const std::wstring& P : RegNames(HKEY_CLASSES_ROOT, Extension + L"\\OpenWithProgids", true)) AddProgID(P);
  for (const std::wstring& P : RegNames(HKEY_CURRENT_USER, UserKey + L"\\OpenWithProgids", true)) AddProgID(P);
  for (const std::wstring& A : RegNames(HKEY_CLASSES_ROOT, Extension + L"\\OpenWithList", false)) AddApplication(A);
  // Every value except MRUList is read as an application's executable name.
  for (const std::wstring& V : RegNames(HKEY_CURRENT_USER, UserKey + L"\\OpenWithList", true))
    if (!SameText(V, L"MRUList")) AddApplication(ReadRegString(HKEY_CURRENT_USER, UserKey + L"\\OpenWithList", V));
  return Out;
}

}  // namespace

// Only the icon handles need freeing here; the bitmaps and the handler reference release
// themselves.
TAssocHandler::~TAssocHandler() {
  if (HIcon16) DestroyIcon(HIcon16);
  if (HIcon32) DestroyIcon(HIcon32);
}

bool CompareAssocHandlerNames(const TAssocHandler* A, const TAssocHandler* B) {
  // A null record sorts before any other, and two nulls compare equal.
  if (!A || !B) return !A && B;
  // Flags 0 make the comparison locale-aware and case-sensitive.
  return CompareStringW(LOCALE_USER_DEFAULT, 0, A->sName.c_str(), -1, B->sName.c_str(), -1) == CSTR_LESS_THAN;
}

std::wstring BuildAssocCommandLine(const std::wstring& Template, const std::wstring& FilePath) {
  std::wstring T = ExpandEnvironmentPath(Template);
  bool Replaced = false;
  std::wstring Out;
  for (size_t i = 0; i < T.size(); ++i) {
    // %1, %L and %l are replaced; any other percent sequence is copied unchanged, because
    // environment variables were already expanded above.
    if (T[i] == L'%' && i + 1 < T.size() && (T[i + 1] == L'1' || T[i + 1] == L'L' || T[i + 1] == L'l')) {
      // Only the character just before the placeholder is checked for an opening quote.
      const bool Quoted = i > 0 && T[i - 1] == L'"';
      const bool NeedQuotes = !Quoted && FilePath.find(L' ') != std::wstring::npos;
      Out += NeedQuotes ? L"\"" + FilePath + L"\"" : FilePath;
      Replaced = true;
      // Skips the placeholder's letter.
      ++i;
    } else {
      Out += T[i];
    }
  }
  // For example, C:\a.exe with no placeholder and the file C:\f.txt gives C:\a.exe "C:\f.txt".
  if (!Replaced) Out += L" \"" + FilePath + L"\"";
  return Out;
}

THandlerListPtr EnumerateRegistryAssocHandlers(const std::wstring& Extension) {
  // Goes through the same RecordsOf as the shell path, so the result gets names, icons and sorting
  // the same way.
  std::vector<IAssocHandler*> H = RegistryHandlerObjects(Extension);
  return RecordsOf(Extension, H);
}

THandlerListPtr EnumerateAssocHandlers(const std::wstring& Extension) {
  std::vector<IAssocHandler*> Handlers;
  TComPtr<IEnumAssocHandlers> Enum;
  // Only the recommended handlers are asked for.
  bool ShellWorks = SUCCEEDED(SHAssocEnumHandlers(Extension.c_str(), ASSOC_FILTER_RECOMMENDED, &Enum)) && Enum;
  if (ShellWorks) {
    for (;;) {
      IAssocHandler* H = nullptr;
      ULONG Fetched = 0;
      const HRESULT hr = Enum->Next(1, &H, &Fetched);
      // Falls back to the registry only when the very first fetch fails; a failure after some
      // handlers keeps those.
      if (FAILED(hr)) {
        // Not implemented by this system: its registry still knows the programs.
        if (Handlers.empty()) ShellWorks = false;
        break;
      }
      // S_FALSE or an empty fetch ends the list. If the shell lists nothing at all, there is no
      // registry fallback and the result is null.
      if (hr != S_OK || Fetched == 0 || !H) break;
      Handlers.push_back(H);
    }
    // The enumerator is released before the registry is read.
    Enum.reset();
  }
  // On this path Handlers is still empty, so overwriting it drops no reference.
  if (!ShellWorks) Handlers = RegistryHandlerObjects(Extension);
  return RecordsOf(Extension, Handlers);
}

// ---------------------------------------------------------------------------------------------
// THandlerLoaderThread
// ---------------------------------------------------------------------------------------------

THandlerLoaderThread::THandlerLoaderThread(TAssocHandlerManager* Manager, const std::wstring& Extension,
                                           TImageCollection* Images)
    : FExtension(Extension), FAssocImageColl(Images), FManager(Manager) {}

// An owned loader that is still running is stopped and waited for, so it never outlives its
// object.
THandlerLoaderThread::~THandlerLoaderThread() {
  Terminate();
  if (Started() && !Finished() && !FreeOnTerminate) WaitFor();
}

void THandlerLoaderThread::Execute() {
  // Shell enumeration on this worker needs COM initialised on the same thread.
  CoInitialize(nullptr);
  FHandlers = FManager->Enumerator ? FManager->Enumerator(FExtension) : EnumerateAssocHandlers(FExtension);
  if (FHandlers)
    for (auto& H : *FHandlers) {
      FIconHandler = H.get();
      // Synchronize holds the worker until the main thread has added this record's images, so
      // FIconHandler stays valid for that call and the image collection is touched only on the
      // main thread.
      Synchronize([this] { AddHandlerIcons(); });
    }
  FIconHandler = nullptr;
  // The list reaches the cache and the waiting callers on the main thread.
  Synchronize([this] { Finish(); });
  CoUninitialize();
}

void THandlerLoaderThread::AddHandlerIcons() {
  if (!FAssocImageColl || !FIconHandler) return;
  TAssocHandler& H = *FIconHandler;
  if (H.UseIconHandle) {
    for (int Size : {16, 32}) {
      HICON I = Size == 16 ? H.HIcon16 : H.HIcon32;
      if (!I) continue;
      TIcon Icon;
      Icon.SetHandle(I, false);
      (Size == 16 ? H.Bitmap16 : H.Bitmap32) = IconToBitmap(Icon, Size, Size);
    }
  } else if (!H.Bitmap16 && !H.Bitmap32) {
    return;
  }
  if (H.Bitmap16) {
    H.Bitmap16->AlphaFormat = afDefined;
    FAssocImageColl->Add(H.sImage16NameInColl, *H.Bitmap16);
  }
  if (H.Bitmap32) {
    H.Bitmap32->AlphaFormat = afDefined;
    FAssocImageColl->Add(H.sImage32NameInColl, *H.Bitmap32);
  }
}

void THandlerLoaderThread::Finish() {
  // The list is moved into the cache, so the loader no longer owns it.
  FManager->AddHandlersToCache(FExtension, std::move(FHandlers));
  FManager->LoaderDone(this);
}

// ---------------------------------------------------------------------------------------------
// TAssocHandlerManager
// ---------------------------------------------------------------------------------------------

namespace {
TAssocHandlerManager* GManager = nullptr;
// Lower-casing makes ".TXT" and ".txt" one cache, loading and watch entry.
std::wstring KeyOf(const std::wstring& Extension) { return AnsiLowerCase(Extension); }
// The manager lives until the program ends (its watches stop then).
struct TFreeManagerAtEnd {
  ~TFreeManagerAtEnd() { TAssocHandlerManager::FreeInstance(); }
} FreeManagerAtEnd;
}  // namespace

TAssocHandlerManager& TAssocHandlerManager::Instance() {
  // The manager is created on the first call.
  if (!GManager) GManager = new TAssocHandlerManager();
  return *GManager;
}

void TAssocHandlerManager::FreeInstance() {
  delete GManager;
  GManager = nullptr;
}

TAssocHandlerManager::TAssocHandlerManager() = default;

TAssocHandlerManager::~TAssocHandlerManager() { Clear(); }

void TAssocHandlerManager::LoadHandlersAsync(const std::wstring& Extension, const THandlersReadyEvent& OnReady,
                                             TImageCollection* AImageList, bool WaitFor) {
  // An image collection is required, and a call with no OnReady does anything only when it waits.
  if (!AImageList || (!WaitFor && !OnReady)) return;
  const std::wstring Key = KeyOf(Extension);
  {
    std::lock_guard<std::recursive_mutex> Lock(FCacheLock);
    auto It = FCache.find(Key);
    if (It != FCache.end()) {
      // A cached extension answers at once and synchronously; the list may be null when the
      // extension has no handler.
      if (OnReady) OnReady(this, Extension, It->second.get());
      return;
    }
  }
  auto Loading = FLoading.find(Key);
  if (Loading != FLoading.end()) {
    // Join the load under way instead of starting a second one.
    if (OnReady) Loading->second.push_back(OnReady);
    // Null lists are cached too, so the wait also ends for an extension without handlers. The loop
    // runs the loader's queued Synchronize calls, which must run for the load to finish.
    if (WaitFor)
      while (!IsCached(Key)) {
        TThread::CheckSynchronize(0);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      }
    return;
  }
  // The latest collection passed is the one that invalidation later deletes images from.
  HandlerImageCollection = AImageList;
  // The loading entry exists before the thread starts, so a request made meanwhile joins this
  // load.
  FLoading[Key] = OnReady ? std::vector<THandlersReadyEvent>{OnReady} : std::vector<THandlersReadyEvent>{};
  auto* Loader = new THandlerLoaderThread(this, Extension, AImageList);
  if (WaitFor) {
    Loader->Start();
    Loader->WaitFor();
    // The waiting loader is not FreeOnTerminate, so it is deleted here.
    delete Loader;
  } else {
    // A loader that nobody waits for deletes itself when it ends.
    Loader->FreeOnTerminate = true;
    Loader->Start();
  }
}

void TAssocHandlerManager::LoaderDone(THandlerLoaderThread* Loader) {
  const std::wstring Key = KeyOf(Loader->FExtension);
  auto It = FLoading.find(Key);
  if (It == FLoading.end()) return;
  // The events are moved out and the entry is erased before any event runs, so a callback that
  // asks for the same extension gets the cached list instead of joining a finished load.
  std::vector<THandlersReadyEvent> Waiting = std::move(It->second);
  FLoading.erase(It);
  THandlerList* List = GetCachedHandlers(Key);
  for (const auto& E : Waiting)
    if (E) E(this, Loader->FExtension, List);
}

THandlerList* TAssocHandlerManager::GetCachedHandlers(const std::wstring& Extension) {
  std::lock_guard<std::recursive_mutex> Lock(FCacheLock);
  auto It = FCache.find(KeyOf(Extension));
  return It == FCache.end() ? nullptr : It->second.get();
}

bool TAssocHandlerManager::IsCached(const std::wstring& Extension) {
  std::lock_guard<std::recursive_mutex> Lock(FCacheLock);
  return FCache.count(KeyOf(Extension)) != 0;
}

void TAssocHandlerManager::AddHandlersToCache(const std::wstring& Extension, THandlerListPtr Handlers) {
  std::lock_guard<std::recursive_mutex> Lock(FCacheLock);
  const std::wstring Key = KeyOf(Extension);
  // An existing entry is never replaced; a second list for the key is dropped. A null list is
  // stored as well.
  if (!FCache.count(Key)) FCache[Key] = std::move(Handlers);
  // One watch per key.
  if (FRegMons.count(Key)) return;
  auto* Mon = new TRegistryMonitorThread(HKEY_CURRENT_USER, kFileExtsKey + Extension, true);
  Mon->TextTag = Key;
  Mon->OnChange = [this](TRegistryMonitorThread* M) { ExtAssociationChanged(M); };
  // A watch that ends by itself (no such key) frees itself: forget it first.
  Mon->OnTerminate = [this, Key](TThread* T) {
    auto It = FRegMons.find(Key);
    // The identity check keeps a newer watch for the same key from being forgotten by an older
    // one's end.
    if (It != FRegMons.end() && It->second == T) FRegMons.erase(It);
  };
  FRegMons[Key] = Mon;
  Mon->Start();
}

void TAssocHandlerManager::ExtAssociationChanged(TRegistryMonitorThread* Sender) {
  // TextTag holds the lower-case key.
  const std::wstring Ext = Sender->TextTag;
  InvalidateCacheFor(Ext);
  if (OnExtInvalidated) OnExtInvalidated(this, Ext);
}

void TAssocHandlerManager::InvalidateCacheFor(const std::wstring& Extension) {
  // Called before (false) and after (true) the clearing, even when the extension is not cached.
  if (OnCacheClearForExt) OnCacheClearForExt(this, Extension, false);
  {
    std::lock_guard<std::recursive_mutex> Lock(FCacheLock);
    const std::wstring Key = KeyOf(Extension);
    auto It = FCache.find(Key);
    if (It != FCache.end()) {
      auto Mon = FRegMons.find(Key);
      if (Mon != FRegMons.end()) {
        TRegistryMonitorThread* M = Mon->second;
        FRegMons.erase(Mon);
        // The callbacks are detached before Terminate, so the stopping watch neither reports
        // another change nor touches FRegMons.
        M->OnChange = nullptr;
        M->OnTerminate = nullptr;
        M->Terminate();
      }
      // Removes the images added under this entry's names.
      if (It->second && HandlerImageCollection)
        for (const auto& H : *It->second) {
          HandlerImageCollection->Delete(H->sImage16NameInColl);
          HandlerImageCollection->Delete(H->sImage32NameInColl);
        }
      // Erasing frees the records, their icons and handler references; pointers from
      // GetCachedHandlers for this extension become invalid.
      FCache.erase(It);
    }
  }
  if (OnCacheClearForExt) OnCacheClearForExt(this, Extension, true);
}

void TAssocHandlerManager::InvalidateAllCache(TObject*) {
  if (OnBeforeCacheClear) OnBeforeCacheClear(this);
  std::vector<std::wstring> Keys;
  {
    std::lock_guard<std::recursive_mutex> Lock(FCacheLock);
    // The keys are copied first because InvalidateCacheFor erases from FCache.
    for (const auto& [K, V] : FCache) Keys.push_back(K);
  }
  for (const std::wstring& K : Keys) InvalidateCacheFor(K);
  if (OnAfterCacheClear) OnAfterCacheClear(this);
}

void TAssocHandlerManager::Clear() {
  std::lock_guard<std::recursive_mutex> Lock(FCacheLock);
  // Unlike InvalidateCacheFor, this deletes no images, raises no events and leaves FLoading as it
  // is.
  for (auto& [K, M] : FRegMons) {
    M->OnChange = nullptr;
    M->OnTerminate = nullptr;
    M->Terminate();
  }
  FRegMons.clear();
  FCache.clear();
}

void TAssocHandlerManager::InvokeHandler(IAssocHandler* Handler, const std::wstring& FilePath) {
  if (!Handler || Trim(FilePath).empty()) return;
  TComPtr<IShellItem> Item;
  // The file becomes a shell item, then a data object that Invoke receives; this suits registry
  // handlers too, as they read its CF_HDROP data. Each failure is silent.
  if (FAILED(SHCreateItemFromParsingName(FilePath.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&Item))))
    return;
  TComPtr<IDataObject> Data;
  if (SUCCEEDED(Item->BindToHandler(nullptr, BHID_DataObject, IID_IDataObject, reinterpret_cast<void**>(&Data))))
    Handler->Invoke(Data.get());
}

void TAssocHandlerManager::InvokeHandlerByIndex(const std::wstring& Extension, int HandlerIndex,
                                                const std::wstring& FilePath) {
  // A negative or too large index, or a blank path, does nothing.
  if (Trim(FilePath).empty() || HandlerIndex < 0) return;
  TComPtr<IAssocHandler> H;
  {
    std::lock_guard<std::recursive_mutex> Lock(FCacheLock);
    THandlerList* L = GetCachedHandlers(Extension);
    if (!L || HandlerIndex >= static_cast<int>(L->size())) return;
    // The extra reference is taken under the lock, so the handler survives if the extension is
    // invalidated before InvokeHandler runs. The mutex is recursive, so GetCachedHandlers may lock
    // again.
    if (IAssocHandler* Cached = (*L)[HandlerIndex]->Handler.get()) {
      Cached->AddRef();
      H.reset(Cached);
    }
  }
  InvokeHandler(H.get(), FilePath);
}

void TAssocHandlerManager::ShowOpenWithDialog(const std::wstring& FilePath, HWND ParentWnd) {
  if (OpenWithDialog) {
    OpenWithDialog(FilePath, ParentWnd);
    return;
  }
  OPENASINFO Info{};
  Info.pcszFile = FilePath.c_str();
  Info.pcszClass = nullptr;
  // Lets the user register the chosen program and runs it on the file.
  Info.oaifInFlags = static_cast<OPEN_AS_INFO_FLAGS>(OAIF_ALLOW_REGISTRATION | OAIF_EXEC);
  // Without a parent window, the active window owns the dialog.
  SHOpenWithDialog(ParentWnd ? ParentWnd : GetActiveWindow(), &Info);
}
