/*
 * Loads the system's known folders once, through the known-folder manager COM object, into records
 * holding id, PIDL, path, display name and category, and expands braced GUID parts of paths into
 * folder paths. Instance creates the single manager and runs Load. The getters hand out copies
 * whose PIDLs stay owned by the manager's PIDL list, so those copies must not outlive it.
 * ExpandKnownFolderGUIDs resolves each part through SHGetKnownFolderPath.
 */
#include "foundation/shell/clsQZKnownFoldersManager.h"

#include <shobjidl.h>

#include <algorithm>
#include <optional>

#include "foundation/shell/libWindowsOSFunctions.h"
#include "platform/rtl/CoTaskMem.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/SysUtils.h"

namespace {
// Class and interface ids passed to CoCreateInstance in Load.
const CLSID CLSID_QZKnownFolderManager = {0x4DF0C730, 0xDF9D, 0x4AE3, {0x91, 0x53, 0xAA, 0x6B, 0x82, 0xE9, 0x79, 0x5A}};
const IID IID_QZIKnownFolderManager = {0x8BE2D872, 0x86AA, 0x4D47, {0xB7, 0x76, 0x32, 0xCC, 0xA4, 0x0C, 0x70, 0x18}};

// Holds the manager made by Instance for the rest of the process.
std::unique_ptr<TQZKnownFoldersManager> TheManager;

// CLSIDFromString parses the part, so it must be braced; false for text that is no GUID or a
// folder without a path, and Path is then left untouched.
bool ResolveKnownFolderPart(const std::wstring& Part, std::wstring& Path) {
  CLSID id;
  if (FAILED(CLSIDFromString(Part.c_str(), &id))) return false;
  TCoTaskString p;
  HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &p);
  bool ok = SUCCEEDED(hr) && p;
  if (ok) Path = p.get();
  return ok;
}

// The strings of a folder definition, each freed when this goes.
struct TDefinitionStrings {
  TCoTaskString Name, Description, RelativePath, ParsingName, Tooltip, LocalizedName, Icon, Security;
  explicit TDefinitionStrings(const KNOWNFOLDER_DEFINITION& D)
      : Name(D.pszName),
        Description(D.pszDescription),
        RelativePath(D.pszRelativePath),
        ParsingName(D.pszParsingName),
        Tooltip(D.pszTooltip),
        LocalizedName(D.pszLocalizedName),
        Icon(D.pszIcon),
        Security(D.pszSecurity) {}
};
}  // namespace

// The manager is stored before Load runs, so when COM creation fails its empty list is kept and
// never reloaded.
TQZKnownFoldersManager& TQZKnownFoldersManager::Instance() {
  if (!TheManager) {
    TheManager.reset(new TQZKnownFoldersManager());
    TheManager->Load();
  }
  return *TheManager;
}

TQZKnownFoldersManager::TQZKnownFoldersManager() = default;

TQZKnownFoldersManager::~TQZKnownFoldersManager() = default;

void TQZKnownFoldersManager::Load() {
  TComPtr<IKnownFolderManager> mgr;
  // Any failure here leaves FKnownFolders empty.
  if (FAILED(CoCreateInstance(CLSID_QZKnownFolderManager, nullptr, CLSCTX_INPROC_SERVER, IID_QZIKnownFolderManager,
                              reinterpret_cast<void**>(&mgr))) ||
      !mgr)
    return;
  TCoTaskMem<KNOWNFOLDERID> ids;
  UINT count = 0;
  if (SUCCEEDED(mgr->GetFolderIds(&ids, &count)) && ids) {
    for (UINT i = 0; i < count; ++i) {
      TComPtr<IKnownFolder> kf;
      if (FAILED(mgr->GetFolder(ids.get()[i], &kf)) || !kf) continue;
      TQZKnownFolder rec;
      rec.FolderID = ids.get()[i];
      PIDLIST_ABSOLUTE pidl = nullptr;
      if (FAILED(kf->GetIDList(0, &pidl))) pidl = nullptr;
      rec.PIDL = pidl;
      if (pidl) FOwnedPIDLs.List.push_back(pidl);
      KNOWNFOLDER_DEFINITION def{};
      bool haveDef = SUCCEEDED(kf->GetFolderDefinition(&def));
      // Wrapping the definition takes ownership of its strings; they must live until def.pszName
      // has been used for the path below, hence the reset only after that.
      std::optional<TDefinitionStrings> defStrings;
      if (haveDef) {
        defStrings.emplace(def);
        // Without a definition Category stays 0, which matches none of the categories 1 to 4.
        rec.Category = static_cast<std::uint8_t>(def.category);
      }
      // A folder without a PIDL is still kept, with empty Path and DisplayName.
      if (rec.PIDL) {
        wchar_t path[MAX_PATH + 1] = {0};
        if (SHGetPathFromIDListW(rec.PIDL, path) && path[0])
          rec.Path = path;
        else
          rec.Path = std::wstring(L"shell:") + (haveDef && def.pszName ? def.pszName : L"");
        TCoTaskString name;
        if (SUCCEEDED(SHGetNameFromIDList(rec.PIDL, SIGDN_NORMALDISPLAY, &name)) && name) rec.DisplayName = name.get();
      }
      defStrings.reset();
      kf.reset();
      FKnownFolders.push_back(std::move(rec));
    }
  }
}

std::vector<TQZKnownFolder> TQZKnownFoldersManager::GetAllKnownFolders(bool SortByDisplayName) const {
  std::vector<TQZKnownFolder> r = FKnownFolders;
  // The stable sort keeps the system's order among equal names; AnsiCompareText ignores case.
  if (SortByDisplayName)
    std::stable_sort(r.begin(), r.end(), [](const TQZKnownFolder& a, const TQZKnownFolder& b) {
      return AnsiCompareText(a.DisplayName, b.DisplayName) < 0;
    });
  return r;
}

std::vector<TQZKnownFolder> TQZKnownFoldersManager::GetAllKnownFoldersByCategory(std::uint8_t Category,
                                                                                 bool Sort) const {
  std::vector<TQZKnownFolder> r;
  // Filters after sorting, so the result keeps the sorted order.
  for (const auto& f : GetAllKnownFolders(Sort))
    if (f.Category == Category) r.push_back(f);
  return r;
}

void ExpandKnownFolderGUIDsWith(const std::wstring& Path, std::wstring& Result,
                                const std::function<bool(const std::wstring&, std::wstring&)>& Resolve) {
  // Path is returned unchanged when WindowsVersionCode is nonzero and at most 13, or when Path
  // lacks either brace.
  if ((WindowsVersionCode != 0 && WindowsVersionCode <= 13) || Path.find(L'{') == std::wstring::npos ||
      Path.find(L'}') == std::wstring::npos) {
    Result = Path;
    return;
  }
  // Split at every backslash, keeping empty parts: joining them again with one backslash
  // between each gives back the exact text for every part that is not replaced.
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    size_t p = Path.find(L'\\', start);
    parts.push_back(Path.substr(start, p == std::wstring::npos ? std::wstring::npos : p - start));
    if (p == std::wstring::npos) break;
    start = p + 1;
  }
  std::wstring out;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::wstring part = parts[i];
    // Only a whole part in braces is looked up; a part the resolver rejects is kept as written.
    if (part.size() >= 2 && part.front() == L'{' && part.back() == L'}') {
      std::wstring resolved;
      if (Resolve(part, resolved)) {
        // The folder path replaces the part; avoid doubling the separator after a root path.
        if (!resolved.empty() && resolved.back() == L'\\' && i + 1 < parts.size()) resolved.pop_back();
        part = resolved;
      }
    }
    if (i > 0) out += L'\\';
    out += part;
  }
  Result = out;
}

void ExpandKnownFolderGUIDs(const std::wstring& Path, std::wstring& Result) {
  ExpandKnownFolderGUIDsWith(Path, Result, ResolveKnownFolderPart);
}
