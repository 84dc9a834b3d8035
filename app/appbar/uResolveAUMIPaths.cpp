/*
 * Turns an apps-folder entry's identifier into a program path by asking three sources in turn,
 * stopping at the first that answers: the installed package's manifest, the Start menu's shortcuts
 * matched by display name, and the registry's App Paths for an executable name pulled out of the
 * identifier. The packaging entry points are looked up once and cached in a static that tests can
 * overwrite. The Start menu shortcuts are gathered once into a process-wide list guarded by a
 * mutex. That list is built by the first lookup and dropped by FreeStartMenuLinkMap.
 */
#include "app/appbar/uResolveAUMIPaths.h"

#include <pugixml.hpp>

#include <memory>
#include <mutex>

#include "foundation/shell/libFileFolderFcts.h"
#include "models/shellcmds/libShellLink.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"

namespace {

using TLinkMap = std::vector<std::pair<std::wstring, std::wstring>>;
std::mutex LinkMapLock;
std::unique_ptr<TLinkMap> LinkMap;

// Ordinal comparison with case ignored, independent of the user's locale, so "Application" and
// "APPLICATION" match.
bool EqualNoCase(const std::wstring& A, const std::wstring& B) {
  return CompareStringOrdinal(A.c_str(), static_cast<int>(A.size()), B.c_str(), static_cast<int>(B.size()), TRUE) ==
         CSTR_EQUAL;
}

// GetModuleHandleW only finds modules already loaded and loads none. Each pointer comes from the
// first of the two modules that exports it, so kernelbase is consulted only for what kernel32
// lacks.
TPackagingFunctions LookUpPackagingFunctions() {
  TPackagingFunctions F;
  for (const wchar_t* Dll : {L"kernel32.dll", L"kernelbase.dll"}) {
    HMODULE M = GetModuleHandleW(Dll);
    if (!M) continue;
    if (!F.GetPackagesByPackageFamily)
      F.GetPackagesByPackageFamily = reinterpret_cast<TGetPackagesByPackageFamily>(
          reinterpret_cast<void*>(GetProcAddress(M, "GetPackagesByPackageFamily")));
    if (!F.GetPackagePathByFullName)
      F.GetPackagePathByFullName = reinterpret_cast<TGetPackagePathByFullName>(
          reinterpret_cast<void*>(GetProcAddress(M, "GetPackagePathByFullName")));
  }
  return F;
}

}  // namespace

TPackagingFunctions& PackagingFunctions() {
  // A function-local static is initialised once, on the first call, even with several threads. The
  // reference lets tests replace the pointers.
  static TPackagingFunctions F = LookUpPackagingFunctions();
  return F;
}

bool IsExistingPath(const std::wstring& Text) {
  return !Text.empty() && GetFileAttributesW(Text.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SplitAUMI(const std::wstring& Text, std::wstring& Family, std::wstring& AppId) {
  const size_t P = Text.find(L'!');
  if (P == std::wstring::npos) {
    Family = Text;
    AppId.clear();
    return false;
  }
  Family = Text.substr(0, P);
  AppId = Text.substr(P + 1);
  return true;
}

std::wstring GetManifestExecutable(const std::wstring& ManifestFile, const std::wstring& AppId) {
  if (GetFileAttributesW(ManifestFile.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  pugi::xml_document Doc;
  // No DOCTYPE: a manifest has none, and its entities are what makes XML bombs.
  if (!Doc.load_file(ManifestFile.c_str(), pugi::parse_default | pugi::parse_doctype)) return {};
  // parse_doctype keeps a DOCTYPE as a node instead of dropping it silently, so this loop can see
  // it and refuse the whole file.
  for (pugi::xml_node C = Doc.first_child(); C; C = C.next_sibling())
    if (C.type() == pugi::node_doctype) return {};
  pugi::xml_node Apps = Doc.document_element().child("Applications");
  for (pugi::xml_node A = Apps.first_child(); A; A = A.next_sibling()) {
    if (A.type() != pugi::node_element || !EqualNoCase(UTF8ToString(A.name()), L"Application")) continue;
    // With an empty AppId this test is skipped, so the first Application carrying an Executable
    // wins.
    if (!AppId.empty() && !EqualNoCase(UTF8ToString(A.attribute("Id").value()), AppId)) continue;
    std::wstring Exe = UTF8ToString(A.attribute("Executable").value());
    if (!Exe.empty()) return Exe;
  }
  return {};
}

std::wstring ResolvePackagedAppPath(const std::wstring& Text) {
  std::wstring Family, AppId;
  if (!SplitAUMI(Text, Family, AppId)) return {};
  const TPackagingFunctions& F = PackagingFunctions();
  if (!F.GetPackagesByPackageFamily || !F.GetPackagePathByFullName) return {};
  UINT32 Count = 0, Length = 0;
  // The first call passes no buffers and only asks for the sizes. Any answer other than
  // ERROR_INSUFFICIENT_BUFFER means the family is unknown or the call failed.
  if (F.GetPackagesByPackageFamily(Family.c_str(), &Count, nullptr, &Length, nullptr) != ERROR_INSUFFICIENT_BUFFER ||
      Count == 0 || Length == 0)
    return {};
  std::vector<PWSTR> Names(Count);
  std::vector<WCHAR> Buffer(Length);
  if (F.GetPackagesByPackageFamily(Family.c_str(), &Count, Names.data(), &Length, Buffer.data()) != ERROR_SUCCESS ||
      Count == 0 || !Names[0])
    return {};
  // When several packages of the family are installed, the first one listed is used.
  const std::wstring FullName = Names[0];
  UINT32 PathLength = 0;
  // Size query only: its return code is ignored, and a zero length stands for failure.
  F.GetPackagePathByFullName(FullName.c_str(), &PathLength, nullptr);
  if (PathLength == 0) return {};
  // One spare, zero-filled character keeps the text terminated even if the call fills PathLength
  // characters. The string built below stops at the first null.
  std::vector<WCHAR> PathBuffer(PathLength + 1, L'\0');
  if (F.GetPackagePathByFullName(FullName.c_str(), &PathLength, PathBuffer.data()) != ERROR_SUCCESS) return {};
  const std::wstring Folder(PathBuffer.data());
  if (Folder.empty()) return {};
  const std::wstring Exe = GetManifestExecutable(Folder + L"\\AppxManifest.xml", AppId);
  return Exe.empty() ? std::wstring() : Folder + L"\\" + Exe;
}

void ScanStartMenuLinks(const std::wstring& Folder, std::vector<std::pair<std::wstring, std::wstring>>& List) {
  WIN32_FIND_DATAW Fd;
  HANDLE H = FindFirstFileW((Folder + L"\\*").c_str(), &Fd);
  if (H == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring Name = Fd.cFileName;
    // Skipping "." and ".." keeps the recursion below from re-entering the same folder or climbing
    // to its parent.
    if (Name == L"." || Name == L"..") continue;
    const std::wstring Full = Folder + L"\\" + Name;
    if (Fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ScanStartMenuLinks(Full, List);
      continue;
    }
    const size_t Dot = Name.find_last_of(L'.');
    // The extension is taken from the last dot, so "App.v2.LNK" qualifies while "lnk" with no dot
    // does not.
    if (Dot == std::wstring::npos || !EqualNoCase(Name.substr(Dot), L".lnk")) continue;
    // A shortcut that cannot be read or whose target is gone answers nothing: the next source of
    // the resolution is asked instead of handing out a dead path.
    TShellLinkInfo Info;
    if (!ReadShellLinkInfo(Full, Info)) continue;
    if (!IsExistingPath(Info.PathName)) continue;
    // Stored under the file name without extension: "Notepad.lnk" is found later under the display
    // name "Notepad".
    List.emplace_back(Name.substr(0, Dot), Info.PathName);
  } while (FindNextFileW(H, &Fd));
  FindClose(H);
}

void BuildStartMenuLinkMap() {
  std::lock_guard<std::mutex> L(LinkMapLock);
  // The check under the lock makes concurrent first callers build the list once. The list is
  // filled in a local and published only when complete.
  if (LinkMap) return;
  auto Map = std::make_unique<TLinkMap>();
  ScanStartMenuLinks(ExpandEnvironmentPath(L"%ProgramData%\\Microsoft\\Windows\\Start Menu"), *Map);
  ScanStartMenuLinks(ExpandEnvironmentPath(L"%AppData%\\Microsoft\\Windows\\Start Menu"), *Map);
  LinkMap = std::move(Map);
}

void FreeStartMenuLinkMap() {
  std::lock_guard<std::mutex> L(LinkMapLock);
  LinkMap.reset();
}

std::wstring FindStartMenuLinkTarget(const std::wstring& Name) {
  BuildStartMenuLinkMap();
  std::lock_guard<std::mutex> L(LinkMapLock);
  // The first match wins, and the all-users folder was scanned first. So a shortcut name present
  // in both Start menus resolves to the all-users target.
  for (const auto& [LinkName, Target] : *LinkMap)
    if (EqualNoCase(LinkName, Name)) return Target;
  return {};
}

std::wstring ExtractExeNameFromAUMI(const std::wstring& Text) {
  std::vector<std::wstring> Parts;
  size_t Start = 0;
  for (;;) {
    const size_t Dot = Text.find(L'.', Start);
    // When no dot is left, Dot is npos and the subtraction wraps to a huge count, so substr takes
    // the rest of the text.
    Parts.push_back(Text.substr(Start, Dot - Start));
    if (Dot == std::wstring::npos) break;
    Start = Dot + 1;
  }
  // Starting at 1 ensures every match has a part before it. For example, "Vendor.ToolEXE" splits
  // into Vendor and ToolEXE; "TOOLEXE" ends with EXE at index 1, giving "Vendor.ToolEXE".
  for (size_t i = 1; i < Parts.size(); ++i) {
    const std::wstring Up = UpperCase(Parts[i]);
    if (Up.size() >= 3 && Up.compare(Up.size() - 3, 3, L"EXE") == 0) return Parts[i - 1] + L"." + Parts[i];
  }
  return {};
}

std::wstring ReadAppPath(HKEY RootKey, const std::wstring& ExeName) {
  if (ExeName.empty()) return {};
  TRegistry Reg(KEY_READ | KEY_WOW64_64KEY);
  Reg.RootKey = RootKey;
  if (!Reg.OpenKeyReadOnly(L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + ExeName)) return {};
  std::wstring Value;
  if (!Reg.TryReadString(L"", Value)) return {};
  // Expansion comes before the quote check, so a value such as "%ProgramFiles%\App\app.exe"
  // (quoted) becomes an absolute path and then loses its quotes.
  Value = Trim(ExpandEnvironmentPath(Value));
  // Installers often quote the path.
  if (Value.size() >= 2 && Value.front() == L'"' && Value.back() == L'"') Value = Value.substr(1, Value.size() - 2);
  return Value;
}

std::wstring GetAppPathOfExe(const std::wstring& ExeName) {
  std::wstring R = ReadAppPath(HKEY_LOCAL_MACHINE, ExeName);
  if (R.empty()) R = ReadAppPath(HKEY_CURRENT_USER, ExeName);
  return R;
}

void ResolveAUMIPath(PItemIDList, const std::wstring& ParsingName, const std::wstring& DisplayName,
                     std::wstring& Path) {
  // Set first so that every early return below, and a source that answers nothing, leaves the
  // identifier itself as the answer.
  Path = ParsingName;
  try {
    if (std::wstring R = ResolvePackagedAppPath(ParsingName); !R.empty()) {
      Path = R;
      return;
    }
    if (std::wstring R = FindStartMenuLinkTarget(DisplayName); !R.empty()) {
      Path = R;
      return;
    }
    const std::wstring Exe = ExtractExeNameFromAUMI(ParsingName);
    if (Exe.empty()) return;
    if (std::wstring R = GetAppPathOfExe(Exe); !R.empty()) Path = R;
  } catch (...) {
    Path = ParsingName;
  }
}
