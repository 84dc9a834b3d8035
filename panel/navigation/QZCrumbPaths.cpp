/*
 * Text helpers of the crumb bar with no state and no file access of their own: the file system is
 * reached only through the TPathKindFn passed to SplitContainerPath. IsFTPUrl, FTPCrumbs and
 * ContainerCrumbs turn a location into TTextCrumb lists, and CrumbCaption gives each crumb its
 * shown text.
 */
#include "panel/navigation/QZCrumbPaths.h"

#include <cwctype>

namespace qzcrumb {

namespace {

std::vector<std::wstring> SplitKeepEmpty(const std::wstring& S, wchar_t Sep) {
  std::vector<std::wstring> Parts;
  size_t Start = 0;
  for (;;) {
    size_t P = S.find(Sep, Start);
    if (P == std::wstring::npos) {
      Parts.push_back(S.substr(Start));
      return Parts;
    }
    Parts.push_back(S.substr(Start, P - Start));
    Start = P + 1;
  }
}

std::wstring LessOneTrailing(std::wstring S, wchar_t C) {
  if (!S.empty() && S.back() == C) S.pop_back();
  return S;
}

bool SameTextCI(const std::wstring& A, const std::wstring& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (std::towupper(A[i]) != std::towupper(B[i])) return false;
  return true;
}

// The parent of a path without its trailing backslash ("C:\a\b" -> "C:\a", "C:\a" -> "C:\",
// "C:\" -> "C:\").
std::wstring ParentPath(const std::wstring& Path) {
  std::wstring P = LessOneTrailing(Path, L'\\');
  size_t Slash = P.find_last_of(L'\\');
  if (Slash == std::wstring::npos) return Path;
  std::wstring Dir = P.substr(0, Slash);
  if (Dir.size() == 2 && Dir[1] == L':') return Dir + L"\\";
  if (Dir.empty()) return Path;
  return Dir;
}

bool IsBlank(const std::wstring& S) {
  for (wchar_t C : S)
    if (C > L' ') return false;
  return true;
}

}  // namespace

bool IsFTPUrl(const std::wstring& Value) {
  for (size_t At = 0; At < 2; ++At) {
    if (Value.size() < At + 3) return false;
    if (std::towupper(Value[At]) == L'F' && std::towupper(Value[At + 1]) == L'T' &&
        std::towupper(Value[At + 2]) == L'P')
      return true;
  }
  return false;
}

std::vector<TTextCrumb> FTPCrumbs(const std::wstring& Url, std::wstring& BarPath) {
  BarPath = LessOneTrailing(Url, L'/');
  std::wstring Back = Url;
  for (wchar_t& C : Back)
    if (C == L'/') C = L'\\';
  std::vector<std::wstring> Parts = SplitKeepEmpty(LessOneTrailing(Back, L'\\'), L'\\');
  if (Parts.size() >= 3) {
    std::wstring Site = Parts[0] + L"/" + Parts[1] + L"/" + Parts[2];
    Parts.erase(Parts.begin(), Parts.begin() + 3);
    Parts.insert(Parts.begin(), Site);
  }
  std::vector<TTextCrumb> Crumbs;
  std::wstring Running = L"/";
  for (size_t k = 0; k < Parts.size(); ++k) {
    if (k > 0) Running += Parts[k] + L"/";
    Crumbs.push_back({Running, Parts[k]});
  }
  return Crumbs;
}

// Walks upward from the parent of Value, so Kind is never asked about Value itself, and stops at
// the first path Kind reports as other than None. Example: for "C:\z.zip\d\e" where only
// "C:\z.zip" is a File, "C:\z.zip\d" is skipped, Base becomes "C:\z.zip" and Rest "d\e".
bool SplitContainerPath(const std::wstring& Value, const TPathKindFn& Kind, TContainerSplit& Split) {
  std::wstring Current = Value;
  std::wstring Base;
  for (;;) {
    std::wstring Shorter = ParentPath(Current);
    // ParentPath returns its input once no shorter parent exists, which ends the walk at a root
    // with false and leaves Split untouched.
    if (SameTextCI(Shorter, Current)) return false;
    Current = Shorter;
    TPathKind K = Kind(Current);
    if (K == TPathKind::None) continue;
    // A folder met before any file: the crumbs run through that folder.
    Base = LessOneTrailing(Current, L'\\');
    break;
  }
  Split.Base = Base;
  std::wstring Rest = Value.size() > Base.size() ? Value.substr(Base.size()) : std::wstring();
  if (!Rest.empty() && Rest.front() == L'\\') Rest.erase(0, 1);
  Split.Rest = Rest;
  return true;
}

std::vector<TTextCrumb> ContainerCrumbs(const std::wstring& Rest) {
  std::wstring R = LessOneTrailing(Rest.substr(0, 260), L'\\');
  std::vector<TTextCrumb> Crumbs;
  if (R.empty()) return Crumbs;
  std::wstring Running = L"\\";
  for (const std::wstring& Part : SplitKeepEmpty(R, L'\\')) {
    Running += Part + L"\\";
    Crumbs.push_back({Running, Part});
  }
  return Crumbs;
}

std::wstring CrumbCaption(const std::wstring& DisplayText, const std::wstring& Path) {
  std::wstring Text = DisplayText;
  if (IsBlank(Text)) {
    std::wstring P = Path;
    while (P.size() > 1 && (P.back() == L'\\' || P.back() == L'/')) P.pop_back();
    size_t Sep = P.find_last_of(L"\\/");
    Text = Sep == std::wstring::npos || P.size() == 1 ? P : P.substr(Sep + 1);
  }
  std::wstring Caption;
  for (wchar_t C : Text) {
    Caption += C;
    // A single ampersand in a Windows caption marks the accelerator key; doubling it shows the
    // character itself.
    if (C == L'&') Caption += L'&';
  }
  return Caption;
}

int CrumbScrollPosition(int StripWidth, int ViewWidth) { return StripWidth > ViewWidth ? StripWidth - ViewWidth : 0; }

std::wstring NormaliseTypedPath(const std::wstring& Typed) {
  size_t B = 0, E = Typed.size();
  while (B < E && Typed[B] <= L' ') ++B;
  while (E > B && Typed[E - 1] <= L' ') --E;
  std::wstring S = Typed.substr(B, E - B);
  if (S.size() >= 2 && S.front() == L'"' && S.back() == L'"') S = S.substr(1, S.size() - 2);
  return S;
}

}  // namespace qzcrumb
