/*
 * Converts paths between the engine's forms without touching the file system. ToLongPath and
 * FromLongPath add and remove the "\\?\" prefix. ResolveAgainstFolder turns user input into a
 * tidied absolute path against a named folder. SameFilePath and IsPathInsideFolder compare paths
 * after stripping the prefix. All of this is text work: ".." is resolved by name only.
 */
#include "fileops/engine/uFileOpPaths.h"

#include "platform/rtl/SysUtils.h"

namespace {
bool HasDrive(const std::wstring& P) {
  // A drive-letter path is an ASCII letter followed by ':'.
  return P.size() >= 2 && P[1] == L':' && ((P[0] >= L'A' && P[0] <= L'Z') || (P[0] >= L'a' && P[0] <= L'z'));
}
bool IsLongForm(const std::wstring& P) { return P.rfind(L"\\\\?\\", 0) == 0; }
// Two leading backslashes that are not the long prefix, as in "\\srv\share".
bool IsUNC(const std::wstring& P) { return P.size() > 2 && P[0] == L'\\' && P[1] == L'\\' && !IsLongForm(P); }

// Drops "." parts and resolves ".." parts after the root (Root characters), which ".." never
// climbs over.
std::wstring Normalise(const std::wstring& Root, const std::wstring& Rest) {
  std::vector<std::wstring> out;
  for (const std::wstring& part : SplitString(Rest, L"\\")) {
    // Empty parts from doubled separators and "." parts are dropped. A ".." with nothing before it
    // is dropped too, so "C:\" with "..\a" gives "C:\a".
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  std::wstring r = Root;
  // Example: Root "C:\" with Rest "a\.\b\..\c\" gives "C:\a\c"; an empty result is the bare root.
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) r += L'\\';
    r += out[i];
  }
  return r;
}
}  // namespace

bool IsAbsoluteFilePath(const std::wstring& Path) {
  // The third character may be '/' here, although ToLongPath prefixes only the backslash form.
  return IsLongForm(Path) || IsUNC(Path) ||
         (HasDrive(Path) && Path.size() >= 3 && (Path[2] == L'\\' || Path[2] == L'/'));
}

std::wstring ToLongPath(const std::wstring& Path) {
  if (IsLongForm(Path)) return Path;
  if (IsUNC(Path)) return L"\\\\?\\UNC\\" + Path.substr(2);
  // Drive paths with '/' and relative paths come back unchanged; ResolveAgainstFolder turns '/'
  // into '\' first.
  if (HasDrive(Path) && Path.size() >= 3 && Path[2] == L'\\') return L"\\\\?\\" + Path;
  return Path;
}

std::wstring FromLongPath(const std::wstring& Path) {
  // The UNC long form is tested before the plain long form, which it also matches.
  if (Path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + Path.substr(8);
  if (IsLongForm(Path)) return Path.substr(4);
  return Path;
}

std::wstring ResolveAgainstFolder(const std::wstring& Path, const std::wstring& Folder) {
  // Input is trimmed and stripped of the long prefix, so paths already in long form are resolved
  // too.
  std::wstring p = FromLongPath(Trim(Path));
  for (wchar_t& c : p)
    if (c == L'/') c = L'\\';
  if (p.empty()) return std::wstring();
  if (!IsAbsoluteFilePath(p)) {
    std::wstring base = FromLongPath(Folder);
    for (wchar_t& c : base)
      if (c == L'/') c = L'\\';
    if (!IsAbsoluteFilePath(base)) {
      // "\x" keeps a drive only from an absolute folder.
      return std::wstring();
    }
    if (p[0] == L'\\') {
      // A path rooted at '\' takes the folder's drive part: "\x" against "D:\w" gives "D:\x".
      p = ExtractFileDrive(base) + p;
    } else if (HasDrive(p)) {
      return std::wstring();  // "C:x": relative to a drive's own current folder, which we never use
    } else {
      // Example: "a\b" against "C:\w" gives "C:\w\a\b".
      p = IncludeTrailingPathDelimiter(base) + p;
    }
  }
  if (IsUNC(p)) {
    // Root "\\server\share"
    size_t s1 = p.find(L'\\', 2);
    // A bare "\\server", or "\\server\share" with no separator after the share, is returned
    // untouched.
    if (s1 == std::wstring::npos) return p;
    size_t s2 = p.find(L'\\', s1 + 1);
    if (s2 == std::wstring::npos) return p;
    // The root keeps its trailing separator, so ".." never removes the share.
    std::wstring root = p.substr(0, s2 + 1);
    std::wstring r = Normalise(root, p.substr(s2 + 1));
    return r;
  }
  // Here p starts with a drive and a separator, so its first three characters are the root.
  std::wstring r = Normalise(p.substr(0, 3), p.substr(3));
  // The drive letter is upper-cased so that resolved paths display alike.
  r[0] = static_cast<wchar_t>(UpCase(r[0]));
  return r;
}

bool SameFilePath(const std::wstring& A, const std::wstring& B) {
  // Example: "\\?\C:\A\" and "c:\a" are the same path.
  return AnsiSameText(ExcludeTrailingPathDelimiter(FromLongPath(A)), ExcludeTrailingPathDelimiter(FromLongPath(B)));
}

bool IsPathInsideFolder(const std::wstring& Path, const std::wstring& Folder) {
  const std::wstring f = IncludeTrailingPathDelimiter(FromLongPath(Folder));
  const std::wstring p = FromLongPath(Path);
  // The folder gets a trailing separator first, so "C:\ab" is not inside "C:\a", and the folder
  // itself is not inside.
  return p.size() > f.size() && AnsiSameText(p.substr(0, f.size()), f);
}
