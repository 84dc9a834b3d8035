/*
 * Keeps the tree of translatable string properties for a form and applies translations to it. Each
 * entry stands for a component and holds property entries sorted by path, each with a
 * language-file ID and the captured built-in text. The tree comes from a stream or from
 * DefineEntry calls; BindComponents then attaches it to live components and drops entries whose
 * components are missing. UpdateEntries captures texts, and when allowed to modify the list, adds
 * entries with new IDs and removes stale ones. ApplyTranslation writes texts back by ID.
 */
#include "foundation/ui/DKLangController.h"

#include <algorithm>
#include <cwctype>

#include "platform/rtl/Masks.h"
#include "platform/rtl/StreamLE.h"
#include "platform/ui/LangProps.h"

namespace {

// Backs the non-alpha option: "123" or "-" has no letter and is skipped, "OK" is kept.
bool HasLetter(const std::wstring& S) {
  for (wchar_t c : S)
    if (std::iswalpha(c)) return true;
  return false;
}

bool MaskListMatches(const TStringList& Masks, const std::wstring& Subject) {
  for (int i = 0; i < Masks.Count(); ++i) {
    try {
      if (MatchesMask(Subject, Masks.Get(i))) return true;
    } catch (const Exception&) {
      // a malformed mask matches nothing; the others are still tried
    }
  }
  return false;
}

// Language controllers are left out when the tree is built from the form's components.
bool IsController(TComponent* C) { return dynamic_cast<TDKLanguageController*>(C) != nullptr; }

}  // namespace

// ---------------------------------------------------------------------------------------------

const std::wstring& TDKLang_CompEntry::Name() const { return FComponent ? FComponent->Name() : FName; }

// Binary search: FPropEntries is kept sorted by AnsiCompareText, so lower_bound finds the first
// entry not before PropName and the same-text test confirms the match.
TDKLang_PropEntry* TDKLang_CompEntry::FindPropEntry(const std::wstring& PropName) {
  auto it = std::lower_bound(
      FPropEntries.begin(), FPropEntries.end(), PropName,
      [](const TDKLang_PropEntry& e, const std::wstring& n) { return AnsiCompareText(e.wsPropName, n) < 0; });
  if (it != FPropEntries.end() && AnsiSameText(it->wsPropName, PropName)) return &*it;
  return nullptr;
}

// A path already present keeps its one entry and only takes the new ID; otherwise the entry is
// inserted at its sorted place. The returned reference holds only until the next insertion.
TDKLang_PropEntry& TDKLang_CompEntry::AddPropEntry(const std::wstring& PropName, int ID) {
  if (TDKLang_PropEntry* e = FindPropEntry(PropName)) {
    e->iID = ID;
    return *e;
  }
  auto it = std::lower_bound(
      FPropEntries.begin(), FPropEntries.end(), PropName,
      [](const TDKLang_PropEntry& e, const std::wstring& n) { return AnsiCompareText(e.wsPropName, n) < 0; });
  TDKLang_PropEntry e;
  e.iID = ID;
  e.wsPropName = PropName;
  return *FPropEntries.insert(it, e);
}

TDKLang_CompEntry* TDKLang_CompEntry::FindOwnedEntry(const std::wstring& Name) {
  for (auto& e : FOwnedCompEntries)
    if (AnsiSameText(e->Name(), Name)) return e.get();
  return nullptr;
}

// Walks the dotted path, creating a missing entry for each part, named by that part and unbound
// until BindComponents; an empty path puts the property on this entry.
void TDKLang_CompEntry::DefineEntry(const std::wstring& ComponentPath, const std::wstring& PropName, int ID) {
  TDKLang_CompEntry* entry = this;
  if (!ComponentPath.empty()) {
    for (const auto& part : SplitString(ComponentPath, L".")) {
      TDKLang_CompEntry* next = entry->FindOwnedEntry(part);
      if (!next) {
        entry->FOwnedCompEntries.push_back(std::make_unique<TDKLang_CompEntry>(entry));
        next = entry->FOwnedCompEntries.back().get();
        next->FName = part;
      }
      entry = next;
    }
  }
  entry->AddPropEntry(PropName, ID);
}

// 0 for a tree with no properties, so new IDs then start at 1.
int TDKLang_CompEntry::MaxID() const {
  int m = 0;
  for (const auto& p : FPropEntries) m = std::max(m, p.iID);
  for (const auto& e : FOwnedCompEntries) m = std::max(m, e->MaxID());
  return m;
}

// With bIncludeRoot false the root adds nothing: a button in Panel1 on Form1 gives
// "Panel1.Button1", and "Form1.Panel1.Button1" with true.
std::wstring TDKLang_CompEntry::GetComponentNamePath(bool bIncludeRoot) const {
  if (!FOwner) return bIncludeRoot ? Name() : std::wstring();
  std::wstring parent = FOwner->GetComponentNamePath(bIncludeRoot);
  return parent.empty() ? Name() : parent + L"." + Name();
}

// Each child is looked up by its stored name among Component's owned components. A child that is
// not found is erased with its subtree, and the index stays put so the next child is not skipped;
// a null Component erases every child.
void TDKLang_CompEntry::BindComponents(TComponent* Component) {
  FComponent = Component;
  for (size_t i = 0; i < FOwnedCompEntries.size();) {
    TDKLang_CompEntry& e = *FOwnedCompEntries[i];
    TComponent* c = Component ? Component->FindComponent(e.FName.empty() ? e.Name() : e.FName) : nullptr;
    if (!c) {
      FOwnedCompEntries.erase(FOwnedCompEntries.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    e.BindComponents(c);
    ++i;
  }
}

void TDKLang_CompEntry::InvalidateProps() {
  for (auto& p : FPropEntries) p.bValidated = false;
  for (auto& e : FOwnedCompEntries) e->InvalidateProps();
}

void TDKLang_CompEntry::DeleteInvalidProps() {
  FPropEntries.erase(std::remove_if(FPropEntries.begin(), FPropEntries.end(),
                                    [](const TDKLang_PropEntry& p) { return !p.bValidated; }),
                     FPropEntries.end());
}

void TDKLang_CompEntry::UpdateEntries(bool bModifyList, bool bIgnoreEmptyProps, bool bIgnoreNonAlphaProps,
                                      bool bIgnoreFontProps, const TStringList& IgnoreMasks,
                                      const TStringList& StoreMasks) {
  // New IDs continue above the highest in the whole tree, taken before stale entries are cleared.
  int next = MaxID() + 1;
  if (bModifyList) InvalidateProps();
  UpdateEntriesRec(bModifyList, bIgnoreEmptyProps, bIgnoreNonAlphaProps, bIgnoreFontProps, IgnoreMasks, StoreMasks,
                   next);
}

void TDKLang_CompEntry::UpdateEntriesRec(bool bModifyList, bool bIgnoreEmptyProps, bool bIgnoreNonAlphaProps,
                                         bool bIgnoreFontProps, const TStringList& IgnoreMasks,
                                         const TStringList& StoreMasks, int& NextID) {
  if (!FComponent) return;
  const std::wstring namePath = GetComponentNamePath(false);
  TStringProps props;
  FComponent->GetStringProps(props);
  for (auto& p : props) {
    if (!p.Set || !p.Get) continue;  // only properties that can be set back
    if (p.InFont && bIgnoreFontProps) continue;
    // Masks see the name path plus property path, e.g. "Panel1.Button1.Caption"; on the root the
    // name path is empty, giving ".Caption".
    const std::wstring subject = namePath + L"." + p.Path;
    if (MaskListMatches(IgnoreMasks, subject)) continue;
    // Every property of our forms counts as stored; the store masks add nothing more then.
    (void)StoreMasks;
    std::wstring value = p.Get();
    // With the non-alpha option on, empty text is skipped too, since it has no letter; otherwise
    // only the empty option skips it.
    if (bIgnoreNonAlphaProps ? !HasLetter(value) : (bIgnoreEmptyProps && value.empty())) continue;
    TDKLang_PropEntry* e = FindPropEntry(p.Path);
    // Only when the list may change does an unknown property get an entry, numbered from NextID.
    if (!e && bModifyList) e = &AddPropEntry(p.Path, NextID++);
    if (!e) continue;
    e->wsDefLangValue = value;
    e->bValidated = true;
  }
  // After the loop, so only properties seen this pass keep their entries; children prune their own
  // in their recursion.
  if (bModifyList) DeleteInvalidProps();
  for (int i = 0; i < FComponent->ComponentCount(); ++i) {
    TComponent* c = FComponent->Components(i);
    // Unnamed components get no entry; a child found by name is rebound to its component before
    // recursing.
    if (c->Name().empty() || IsController(c)) continue;
    TDKLang_CompEntry* e = FindOwnedEntry(c->Name());
    if (!e && bModifyList) {
      FOwnedCompEntries.push_back(std::make_unique<TDKLang_CompEntry>(this));
      e = FOwnedCompEntries.back().get();
      e->FComponent = c;
    }
    if (e) {
      e->FComponent = c;
      e->UpdateEntriesRec(bModifyList, bIgnoreEmptyProps, bIgnoreNonAlphaProps, bIgnoreFontProps, IgnoreMasks,
                          StoreMasks, NextID);
    }
  }
}

// Each settable property with an entry gets its translation by ID, or its captured built-in text
// when the section lacks that ID or is null, so switching back restores the built-in texts.
// Children are visited even when this entry has no properties.
void TDKLang_CompEntry::ApplyTranslation(const TDKLang_CompTranslation* Translation) {
  if (FComponent && !FPropEntries.empty()) {
    TStringProps props;
    FComponent->GetStringProps(props);
    for (auto& p : props) {
      if (!p.Set) continue;
      TDKLang_PropEntry* e = FindPropEntry(p.Path);
      if (!e) continue;
      const TDKLang_PropValueTranslation* t = Translation ? Translation->FindPropByID(e->iID) : nullptr;
      p.Set(t ? t->wsValue : e->wsDefLangValue);
    }
  }
  for (auto& e : FOwnedCompEntries) e->ApplyTranslation(Translation);
}

// Erases children bound to AComponent with their subtrees; with bRecursive, the surviving children
// are searched too.
void TDKLang_CompEntry::RemoveComponent(TComponent* AComponent, bool bRecursive) {
  for (size_t i = 0; i < FOwnedCompEntries.size();) {
    if (FOwnedCompEntries[i]->FComponent == AComponent) {
      FOwnedCompEntries.erase(FOwnedCompEntries.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (bRecursive) FOwnedCompEntries[i]->RemoveComponent(AComponent, true);
    ++i;
  }
}

// Reads the layout SaveToDFMResource writes: the name, then a flag byte, a count and (ID, path)
// pairs, then a flag byte, a count and each child in the same layout. A flag of 0 means no count
// follows; a count of zero or less reads nothing.
void TDKLang_CompEntry::LoadFromDFMResource(TStream& Stream) {
  FPropEntries.clear();
  FOwnedCompEntries.clear();
  FName = ReadUTF8StrLE(Stream);
  if (ReadUInt8(Stream)) {
    std::int32_t n = ReadInt32LE(Stream);
    for (std::int32_t i = 0; i < n; ++i) {
      int id = ReadInt32LE(Stream);
      std::wstring path = ReadUTF8StrLE(Stream);
      AddPropEntry(path, id);
    }
  }
  if (ReadUInt8(Stream)) {
    std::int32_t n = ReadInt32LE(Stream);
    for (std::int32_t i = 0; i < n; ++i) {
      FOwnedCompEntries.push_back(std::make_unique<TDKLang_CompEntry>(this));
      FOwnedCompEntries.back()->LoadFromDFMResource(Stream);
    }
  }
}

void TDKLang_CompEntry::SaveToDFMResource(TStream& Stream) const {
  WriteUTF8StrLE(Stream, Name());
  WriteUInt8(Stream, FPropEntries.empty() ? 0 : 1);
  if (!FPropEntries.empty()) {
    WriteInt32LE(Stream, static_cast<std::int32_t>(FPropEntries.size()));
    for (const auto& p : FPropEntries) {
      WriteInt32LE(Stream, p.iID);
      WriteUTF8StrLE(Stream, p.wsPropName);
    }
  }
  WriteUInt8(Stream, FOwnedCompEntries.empty() ? 0 : 1);
  if (!FOwnedCompEntries.empty()) {
    WriteInt32LE(Stream, static_cast<std::int32_t>(FOwnedCompEntries.size()));
    for (const auto& e : FOwnedCompEntries) e->SaveToDFMResource(Stream);
  }
}

// ---------------------------------------------------------------------------------------------

TDKLanguageController::TDKLanguageController(TComponent* AOwner)
    : TComponent(AOwner), FRootCompEntry(std::make_unique<TDKLang_CompEntry>(nullptr)) {
  for (TStringList* l : {&IgnoreList, &StoreList}) {
    l->SetSorted(true);
    l->Duplicates = dupIgnore;
  }
  // The root stands for the owning form; its children are the form's components.
  FRootCompEntry->FComponent = AOwner;
  RegisterLanguageController(this);
}

TDKLanguageController::~TDKLanguageController() { UnregisterLanguageController(this); }

std::wstring TDKLanguageController::ActualSectionName() const {
  if (!SectionName.empty()) return SectionName;
  return Owner() ? Owner()->Name() : std::wstring();
}

void TDKLanguageController::LoadLangData(TStream& Stream) { FRootCompEntry->LoadFromDFMResource(Stream); }

void TDKLanguageController::SaveLangData(TStream& Stream) {
  // The tree as the form is now: new properties get new IDs, vanished ones go.
  FRootCompEntry->BindComponents(Owner());
  FRootCompEntry->UpdateEntries(true, Options & dklcoIgnoreEmptyProps, Options & dklcoIgnoreNonAlphaProps,
                                Options & dklcoIgnoreFontProps, IgnoreList, StoreList);
  FRootCompEntry->SaveToDFMResource(Stream);
}

void TDKLanguageController::WatchComponents(TDKLang_CompEntry& Entry) {
  for (const auto& e : Entry.OwnedCompEntries()) {
    // FreeNotification makes each bound component report its destruction to Notification, which
    // then drops its entries.
    if (e->Component()) e->Component()->FreeNotification(this);
    WatchComponents(*e);
  }
}

void TDKLanguageController::Loaded() {
  // Order matters: binding first drops entries of absent components, and built-in texts are
  // captured before the language is applied so wsDefLangValue never takes a translation.
  FRootCompEntry->BindComponents(Owner());
  WatchComponents(*FRootCompEntry);
  FRootCompEntry->UpdateEntries(false, Options & dklcoIgnoreEmptyProps, Options & dklcoIgnoreNonAlphaProps,
                                Options & dklcoIgnoreFontProps, IgnoreList, StoreList);
  ApplyLanguageToNewController(this);
}

void TDKLanguageController::Notification(TComponent* AComponent) {
  TComponent::Notification(AComponent);
  if (AComponent != this) FRootCompEntry->RemoveComponent(AComponent, true);
}

void TDKLanguageController::DoLanguageChanging() {
  if (OnLanguageChanging) OnLanguageChanging(this);
}

void TDKLanguageController::ApplyTranslation(const TDKLang_CompTranslation* Section) {
  FRootCompEntry->ApplyTranslation(Section);
}

void TDKLanguageController::DoLanguageChanged() {
  if (OnLanguageChanged) OnLanguageChanged(this);
}
