// The Windows side of localization: the built-in constants resource, language files on disk, the
// registered languages, the current language and the controllers of live forms.
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "foundation/lang/DKL_LanguageCodes.h"
#include "foundation/lang/DKLang.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SyncObjs.h"

namespace {

// Engine state. LanguageLock guards the constants, the controllers, the registered resources and
// both IDs. LastError has its own mutex so that it can be set while only a read lock is held. Both
// IDs start equal, so the built-in language is current until SetCurrentLangID picks another.
struct TLangEngine {
  TMultiReadExclusiveWriteSynchronizer LanguageLock;
  TDKLang_Constants Constants;
  std::vector<TDKLang_ControllerBase*> LanguageControllers;
  std::vector<std::unique_ptr<TDKLang_LangResource>> LangResources;
  LANGID_t DefaultLangID = 1033;
  LANGID_t CurrentLangID = 1033;
  std::mutex ErrorLock;
  std::wstring LastError;

  // Loads the executable's constants resource, then calls TranslateFrom(nullptr) so that every
  // value equals its built-in text. A missing resource is ignored and leaves the table empty,
  // which makes every GetLangConstant raise.
  TLangEngine() {
    Constants.LoadFromResource(GetModuleHandleW(nullptr), L"DKLANG_CONSTS");
    Constants.TranslateFrom(nullptr);
  }
};

// A function-local static, so the engine and its constants resource are built on the first call of
// any engine function, with initialization the language makes thread-safe.
TLangEngine& Engine() {
  static TLangEngine E;
  return E;
}

// Scoped write lock that tolerates the lock's "someone else wrote meanwhile" answer: nothing
// here relies on data read before asking for the write lock.
class TEngineWrite {
 public:
  explicit TEngineWrite(TMultiReadExclusiveWriteSynchronizer& L) : FL(L) { FL.BeginWrite(); }
  ~TEngineWrite() { Release(); }
  // Release may run before the destructor; FHeld makes sure EndWrite is called once.
  void Release() {
    if (FHeld) FL.EndWrite();
    FHeld = false;
  }

 private:
  TMultiReadExclusiveWriteSynchronizer& FL;
  bool FHeld = true;
};

// Looks the resource up by the integer name IntName when given, otherwise by Name. The bytes are
// copied into a stream of its own, positioned at 0. Returns nullptr when the resource is not
// found, not loaded or not locked; an empty resource gives an empty stream.
std::unique_ptr<TMemoryStream> ResourceStream(void* Instance, const std::wstring& Name, const wchar_t* IntName) {
  HMODULE mod = static_cast<HMODULE>(Instance);
  HRSRC r = FindResourceW(mod, IntName ? IntName : Name.c_str(), MAKEINTRESOURCEW(10));
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(mod, r);
  if (!g) return nullptr;
  const void* data = LockResource(g);
  DWORD size = SizeofResource(mod, r);
  if (!data) return nullptr;
  auto s = std::make_unique<TMemoryStream>();
  if (size) s->WriteBuffer(data, size);
  s->SetPosition(0);
  return s;
}

// DoLanguageChanged runs even when the lookup or ApplyTranslation throws, and the error is then
// rethrown. The section search drops the last "_" part until something matches: "Form_Main_2"
// tries "Form_Main", then "Form". A null Set, or no match, gives a null section, which restores
// the built-in texts.
void ApplyLanguageToController(const TDKLang_CompTranslations* Set, TDKLang_ControllerBase* Controller) {
  Controller->DoLanguageChanging();
  try {
    const TDKLang_CompTranslation* section = nullptr;
    if (Set) {
      std::wstring name = Controller->ActualSectionName();
      section = Set->FindComponentName(name);
      while (!section) {
        size_t us = name.rfind(L'_');
        if (us == std::wstring::npos) break;
        name.erase(us);
        section = Set->FindComponentName(name);
      }
    }
    Controller->ApplyTranslation(section);
  } catch (...) {
    Controller->DoLanguageChanged();
    throw;
  }
  Controller->DoLanguageChanged();
}

const TDKLang_LangResource* FindResourceOf(const TLangEngine& E, LANGID_t LangID) {
  for (const auto& r : E.LangResources)
    if (r->wLangID == LangID) return r.get();
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool TDKLang_Constants::LoadFromResource(void* Instance, const std::wstring& wsResName) {
  // Parse errors of LoadFromStream propagate; only a missing resource gives false.
  auto s = ResourceStream(Instance, wsResName, nullptr);
  if (!s) return false;
  LoadFromStream(*s);
  return true;
}

void TDKLang_CompTranslations::Text_LoadFromFile(const std::wstring& wsFileName, bool bParamsOnly) {
  // fmShareDenyWrite lets others read the file but not write it during parsing. A file that cannot
  // be opened raises before anything is parsed.
  TFileStream f(wsFileName, fmOpenRead | fmShareDenyWrite);
  Text_LoadFromStream(f, bParamsOnly);
}

bool TDKLang_CompTranslations::Text_LoadFromResource(void* Instance, const std::wstring& wsResName, bool bParamsOnly) {
  auto s = ResourceStream(Instance, wsResName, nullptr);
  if (!s) return false;
  Text_LoadFromStream(*s, bParamsOnly);
  return true;
}

void TDKLang_CompTranslations::Text_SaveToFile(const std::wstring& wsFileName, bool bUnicode,
                                               bool bSkipUntranslated) const {
  // fmCreate creates the file or empties an existing one before writing.
  TFileStream f(wsFileName, fmCreate);
  Text_SaveToStream(f, bUnicode, bSkipUntranslated);
}

// ---------------------------------------------------------------------------------------------

TDKLang_Constants& LangConstants() { return Engine().Constants; }

// Clear comes first, under the write lock, so that no reader sees the table half rebuilt. After
// the reload the values are the built-in texts.
void ReloadBuiltInConstants() {
  TLangEngine& E = Engine();
  TEngineWrite w(E.LanguageLock);
  E.Constants.Clear();
  E.Constants.LoadFromResource(GetModuleHandleW(nullptr), L"DKLANG_CONSTS");
  E.Constants.TranslateFrom(nullptr);
}

// GetValues raises EDKLangError for an unknown name.
std::wstring GetLangConstant(std::wstring_view Name) {
  TLangEngine& E = Engine();
  TReadLock r(E.LanguageLock);
  return E.Constants.GetValues(Name);
}

// The format string is the text in the language in use, so its placeholders are the ones Args must
// fit.
std::wstring GetLangConstantFmt(std::wstring_view Name, std::initializer_list<TVarRec> Args) {
  return Format(GetLangConstant(Name), Args);
}

// Changes which ID counts as built-in; CurrentLangID is left as it is.
void SetDefaultLangID(LANGID_t LangID) {
  TLangEngine& E = Engine();
  TEngineWrite w(E.LanguageLock);
  E.DefaultLangID = LangID;
}

LANGID_t GetDefaultLangID() {
  TLangEngine& E = Engine();
  TReadLock r(E.LanguageLock);
  return E.DefaultLangID;
}

LANGID_t GetCurrentLangID() {
  TLangEngine& E = Engine();
  TReadLock r(E.LanguageLock);
  return E.CurrentLangID;
}

// Copies what it needs under the read lock and parses after leaving it. The stream case parses a
// private copy, so the registered stream's position never moves. A resource kind whose resource is
// missing still gives a non-null, empty set.
std::unique_ptr<TDKLang_CompTranslations> LoadLangTranslations(LANGID_t LangID) {
  TLangEngine& E = Engine();
  std::wstring file;
  TDKLang_LangResourceKind kind = dklrkFile;
  void* instance = nullptr;
  int resID = 0;
  const TMemoryStream* stream = nullptr;
  {
    TReadLock r(E.LanguageLock);
    // nullptr means "use the built-in texts": the default ID, or an ID that was never registered.
    if (LangID == E.DefaultLangID) return nullptr;
    const TDKLang_LangResource* res = FindResourceOf(E, LangID);
    if (!res) return nullptr;
    kind = res->Kind;
    file = res->wsName;
    instance = res->Instance;
    resID = res->iResID;
    stream = res->Stream.get();
  }
  auto set = std::make_unique<TDKLang_CompTranslations>();
  switch (kind) {
    case dklrkFile: set->Text_LoadFromFile(file, false); break;
    case dklrkResName: set->Text_LoadFromResource(instance, file, false); break;
    case dklrkResID: {
      auto s = ResourceStream(instance, std::wstring(), MAKEINTRESOURCEW(resID));
      if (s) set->Text_LoadFromStream(*s, false);
      break;
    }
    case dklrkStream:
      if (stream) {
        TMemoryStream copy;
        copy.WriteBuffer(stream->Memory(), const_cast<TMemoryStream*>(stream)->GetSize());
        set->Text_LoadFromStream(copy, false);
      }
      break;
  }
  return set;
}

// First phase, under the write lock: load the set, pick the ID, translate the constants. Second
// phase, under a read lock: notify the forms. An unregistered ID falls back to DefaultLangID. When
// that equals the current ID, the function returns with no controller events.
void SetCurrentLangID(LANGID_t LangID) {
  TLangEngine& E = Engine();
  std::unique_ptr<TDKLang_CompTranslations> set;
  {
    TEngineWrite w(E.LanguageLock);
    set = LoadLangTranslations(LangID);  // raises with the lock released and the language kept
    if (!set) LangID = E.DefaultLangID;
    if (LangID == E.CurrentLangID) return;
    E.CurrentLangID = LangID;
    // The constants change under the write lock: a worker thread reading a text at the same
    // moment sees the old or the new one, never a half-written string.
    E.Constants.TranslateFrom(set ? &set->Constants() : nullptr);
  }
  TReadLock r(E.LanguageLock);
  // Works on a snapshot, because controller events can add forms to the live list or remove them
  // from it.
  std::vector<TDKLang_ControllerBase*> controllers = E.LanguageControllers;
  for (TDKLang_ControllerBase* c : controllers) {
    // A form destroyed by an earlier controller's event is no longer registered.
    if (std::find(E.LanguageControllers.begin(), E.LanguageControllers.end(), c) == E.LanguageControllers.end())
      continue;
    ApplyLanguageToController(set.get(), c);
  }
}

// Missing paths and directories give false without reading anything. Only the parameters before
// the first section are parsed; parse and open errors raise. LANGID must parse as a nonzero
// integer ("LANGID=abc" or "LANGID=0" gives false). The default ID returns true but adds nothing.
// An ID already registered replaces that entry in place, so its index stays the same.
bool RegisterLangFile(const std::wstring& FileName) {
  TLangEngine& E = Engine();
  DWORD a = GetFileAttributesW(FileName.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
  TDKLang_CompTranslations params;
  params.Text_LoadFromFile(FileName, true);
  int id = 0;
  if (!TryStrToInt(params.Params().Values(L"LANGID"), id) || id == 0) return false;
  TEngineWrite w(E.LanguageLock);
  LANGID_t langID = static_cast<LANGID_t>(id);
  if (langID == E.DefaultLangID) return true;
  auto res = std::make_unique<TDKLang_LangResource>();
  res->Kind = dklrkFile;
  res->wsName = FileName;
  res->wLangID = static_cast<std::uint16_t>(langID);
  for (auto& r : E.LangResources)
    if (r->wLangID == res->wLangID) {
      r = std::move(res);
      return true;
    }
  E.LangResources.push_back(std::move(res));
  return true;
}

// Names are collected first and the find handle is closed before any file is read. Files of this
// folder are registered before the subfolders are scanned, depth first. Mask filters folders too,
// so only subfolders whose names match are entered; folders starting with "." are skipped.
int ScanLanguageFiles(const std::wstring& Folder, const std::wstring& Mask, bool Recursive) {
  std::wstring dir = IncludeTrailingPathDelimiter(Folder);
  int count = 0;
  WIN32_FIND_DATAW fd;
  TFindHandle h(FindFirstFileW((dir + Mask).c_str(), &fd));
  if (!h) return 0;
  std::vector<std::wstring> files, folders;
  do {
    std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (Recursive && name[0] != L'.') folders.push_back(dir + name);
    } else {
      files.push_back(dir + name);
    }
  } while (FindNextFileW(h.get(), &fd));
  h.reset();
  for (const auto& f : files) {
    try {
      if (RegisterLangFile(f)) ++count;
    } catch (const Exception&) {
      // An unreadable or damaged file must not keep the other languages (or the program) from
      // starting; it is simply not offered.
    }
  }
  for (const auto& d : folders) count += ScanLanguageFiles(d, Mask, Recursive);
  return count;
}

int GetLanguageCount() {
  TLangEngine& E = Engine();
  TReadLock r(E.LanguageLock);
  // The +1 is the built-in language, always at index 0.
  return static_cast<int>(E.LangResources.size()) + 1;
}

// Index 0 is the default ID; 1..size map to LangResources[Index-1]; any other index raises
// EArgumentException.
LANGID_t GetLangIDByIndex(int Index) {
  TLangEngine& E = Engine();
  TReadLock r(E.LanguageLock);
  if (Index == 0) return E.DefaultLangID;
  if (Index < 0 || Index > static_cast<int>(E.LangResources.size()))
    throw EArgumentException(Format(L"Argument out of range (%d)", {Index}));
  return E.LangResources[static_cast<size_t>(Index - 1)]->wLangID;
}

// Returns 0 both for the default ID and for an unknown one.
int IndexOfLanguage(LANGID_t LangID) {
  TLangEngine& E = Engine();
  TReadLock r(E.LanguageLock);
  if (LangID == E.DefaultLangID) return 0;
  for (size_t i = 0; i < E.LangResources.size(); ++i)
    if (E.LangResources[i]->wLangID == LangID) return static_cast<int>(i) + 1;
  return 0;
}

int GetCurrentLanguageIndex() { return IndexOfLanguage(GetCurrentLangID()); }

std::wstring GetLanguageNameByIndex(int Index) { return GetLangNameByLCID(GetLangIDByIndex(Index)); }

// The pointer is owned by the engine; RegisterLangFile frees it when the same ID is registered
// again.
const TDKLang_LangResource* GetLangResourceByIndex(int Index) {
  TLangEngine& E = Engine();
  TReadLock r(E.LanguageLock);
  if (Index <= 0 || Index > static_cast<int>(E.LangResources.size())) return nullptr;
  return E.LangResources[static_cast<size_t>(Index - 1)].get();
}

// Duplicates are allowed; UnregisterLanguageController removes every copy.
void RegisterLanguageController(TDKLang_ControllerBase* Controller) {
  TLangEngine& E = Engine();
  TEngineWrite w(E.LanguageLock);
  E.LanguageControllers.push_back(Controller);
}

void UnregisterLanguageController(TDKLang_ControllerBase* Controller) {
  TLangEngine& E = Engine();
  TEngineWrite w(E.LanguageLock);
  auto& v = E.LanguageControllers;
  v.erase(std::remove(v.begin(), v.end(), Controller), v.end());
}

// Does nothing while the built-in language is current. Only Exception-derived errors from loading
// are kept, and each overwrites the message before it. Errors from ApplyLanguageToController
// propagate.
void ApplyLanguageToNewController(TDKLang_ControllerBase* Controller) {
  TLangEngine& E = Engine();
  TReadLock r(E.LanguageLock);
  if (E.CurrentLangID == E.DefaultLangID) return;
  std::unique_ptr<TDKLang_CompTranslations> set;
  try {
    set = LoadLangTranslations(E.CurrentLangID);
  } catch (const Exception& e) {
    // The language file changed on disk since it was chosen and no longer parses: the form
    // keeps its built-in texts and the error is reported once by whoever asks for it.
    std::lock_guard<std::mutex> g(E.ErrorLock);
    E.LastError = e.Message();
    return;
  }
  if (set) ApplyLanguageToController(set.get(), Controller);
}

// The swap leaves LastError empty, so a second call returns "" until a new error is stored.
std::wstring TakeLastLanguageError() {
  TLangEngine& E = Engine();
  std::lock_guard<std::mutex> g(E.ErrorLock);
  std::wstring r;
  r.swap(E.LastError);
  return r;
}
