/*
 * Maps dotted name paths onto components and their string properties. Resolve splits a path with
 * SplitDots, walks owned components for as long as the names match, and hands the rest to FindProp
 * as a property path. FindProp matches that path, ignoring case, against the list a component
 * fills in through GetStringProps. Walk visits the same properties depth-first and builds subject
 * paths in the form that ReadStringProp and WriteStringProp accept back.
 */
#include "platform/ui/LangProps.h"

#include <cwctype>
#include <vector>

namespace {

// Case-insensitive: the lengths are compared first, then each character after towupper.
bool SameName(const std::wstring& A, const std::wstring& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (std::towupper(A[i]) != std::towupper(B[i])) return false;
  return true;
}

// Always yields at least one part: "" gives one empty part, and "a..b" gives "a", "", "b".
std::vector<std::wstring> SplitDots(const std::wstring& S) {
  std::vector<std::wstring> R;
  size_t Start = 0;
  for (;;) {
    size_t P = S.find(L'.', Start);
    R.push_back(S.substr(Start, P == std::wstring::npos ? std::wstring::npos : P - Start));
    if (P == std::wstring::npos) break;
    Start = P + 1;
  }
  return R;
}

// Resolves the component part of a full path; Prop gets the rest ("Font.Name").
TComponent* Resolve(TComponent* Root, const std::wstring& Path, std::wstring& Prop) {
  if (!Root || Path.empty()) return nullptr;
  // A leading dot addresses the root itself, so ".Caption" gives Prop "Caption".
  if (Path[0] == L'.') {
    Prop = Path.substr(1);
    return Root;
  }
  std::vector<std::wstring> Parts = SplitDots(Path);
  size_t I = 0;
  // The root's own name in front is optional.
  if (Parts.size() > 1 && SameName(Parts[0], Root->Name()) && !Root->FindComponent(Parts[0])) I = 1;
  TComponent* C = Root;
  // At least one part is always left for the property, and the first name not found starts the
  // property path, so "Panel1.Font.Name" stops at Panel1 with Prop "Font.Name".
  while (I + 1 < Parts.size()) {
    TComponent* Next = C->FindComponent(Parts[I]);
    if (!Next) break;
    C = Next;
    ++I;
  }
  Prop.clear();
  for (size_t k = I; k < Parts.size(); ++k) {
    if (k > I) Prop += L'.';
    Prop += Parts[k];
  }
  return C;
}

bool FindProp(TComponent* C, const std::wstring& PropPath, TStringProp& Out) {
  // An empty path and "Name" in any case never match.
  if (PropPath.empty() || SameName(PropPath, L"Name")) return false;
  TStringProps Props;
  C->GetStringProps(Props);
  for (TStringProp& P : Props)
    if (SameName(P.Path, PropPath)) {
      Out = P;
      return true;
    }
  return false;
}

void Walk(TComponent* C, const std::wstring& Prefix, const TStringPropVisitor& Fn) {
  TStringProps Props;
  C->GetStringProps(Props);
  // For the root Prefix is empty, so its subjects start with a dot, as in ".Caption".
  for (TStringProp& P : Props) Fn(Prefix + L"." + P.Path, C, P);
  for (int i = 0; i < C->ComponentCount(); ++i) {
    TComponent* Child = C->Components(i);
    // An unnamed component and everything it owns are skipped, since no name path could reach
    // them.
    if (Child->Name().empty()) continue;
    Walk(Child, Prefix.empty() ? Child->Name() : Prefix + L"." + Child->Name(), Fn);
  }
}

}  // namespace

TComponent* FindComponentByNamePath(TComponent* Root, const std::wstring& NamePath) {
  if (!Root) return nullptr;
  if (NamePath.empty()) return Root;
  TComponent* C = Root;
  // Unlike Resolve, no leading root name is accepted; every part must name a component owned by
  // the previous one.
  for (const std::wstring& Part : SplitDots(NamePath)) {
    C = C->FindComponent(Part);
    if (!C) return nullptr;
  }
  return C;
}

std::wstring ComponentNamePath(TComponent* Root, TComponent* C) {
  std::wstring Path;
  // Owner names are prepended while climbing; an unnamed component or a null owner before Root
  // gives an empty result, and C == Root gives an empty path.
  for (TComponent* X = C; X; X = X->Owner()) {
    if (X == Root) return Path;
    if (X->Name().empty()) return std::wstring();
    Path = Path.empty() ? X->Name() : X->Name() + L"." + Path;
  }
  return std::wstring();
}

void EnumStringProps(TComponent* Root, const TStringPropVisitor& Fn) {
  if (Root) Walk(Root, std::wstring(), Fn);
}

bool ReadStringProp(TComponent* Root, const std::wstring& Path, std::wstring& Value) {
  std::wstring PropPath;
  TComponent* C = Resolve(Root, Path, PropPath);
  TStringProp P;
  if (!C || !FindProp(C, PropPath, P)) return false;
  Value = P.Get();
  return true;
}

bool WriteStringProp(TComponent* Root, const std::wstring& Path, const std::wstring& Value) {
  std::wstring PropPath;
  TComponent* C = Resolve(Root, Path, PropPath);
  TStringProp P;
  // A property without a setter is read-only, so writing it gives false.
  if (!C || !FindProp(C, PropPath, P) || !P.Set) return false;
  P.Set(Value);
  return true;
}
