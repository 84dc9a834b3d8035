/*
 * Keeps a panel's back/forward list as two vectors (PIDLs and path texts) that always grow and
 * shrink at the same index, plus a separate case-insensitive list of distinct visited paths,
 * newest first. AddPath records a folder right after the current entry, drops every forward entry
 * and trims both lists. The Get…ID and Get…Path moves shift FCurrentIndex by one. The menu
 * builders emit "path%index" strings, which ParseHistoryItem splits so that ChosenPathTagIndex can
 * jump to that entry.
 */
#include "panel/navigation/clsQZHistorique.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

// Case-insensitive so that IndexOf in AddPath treats "C:\Data" and "c:\data" as one visited
// folder.
THistorique::THistorique() { FPathHistory.SetCaseSensitive(false); }

THistorique::~THistorique() = default;

void THistorique::AddPIDL(PItemIDList aPIDL) {
  std::wstring Path;
  // A null PIDL leaves Path empty: the entry is still recorded, but AddPath keeps it out of the
  // visited paths.
  if (aPIDL) GetPIDLParsingName(aPIDL, Path);
  AddPath(Path, aPIDL ? ILClone(aPIDL) : nullptr);
}

// Both vectors are erased at the same index so that each PIDL stays paired with its path.
void THistorique::DeleteEntry(int Index) {
  PIDLListPreviousNext.erase(PIDLListPreviousNext.begin() + Index);
  PathListPreviousNext.erase(PathListPreviousNext.begin() + Index);
}

void THistorique::AddPath(const std::wstring& Path, PItemIDList aPIDL) {
  if (!Trim(Path).empty()) {
    // A revisited folder keeps its place: the list tells which folders were seen, not when.
    if (FPathHistory.IndexOf(Path) < 0) FPathHistory.Insert(0, Path);
    while (FPathHistory.Count() > FMaxItemsToKeep) FPathHistory.Delete(FPathHistory.Count() - 1);
  }
  TPIDL Entry(aPIDL);
  ++FCurrentIndex;
  // Example: 5 entries with current 2. The new entry goes in at 3, then the loop below deletes
  // entries 5 and 4, leaving 4 entries with current 3.
  if (FCurrentIndex < Count()) {
    PIDLListPreviousNext.insert(PIDLListPreviousNext.begin() + FCurrentIndex, std::move(Entry));
    PathListPreviousNext.insert(PathListPreviousNext.begin() + FCurrentIndex, Path);
  } else {
    PIDLListPreviousNext.push_back(std::move(Entry));
    PathListPreviousNext.push_back(Path);
  }
  // Adding after going back drops every entry beyond the new current one.
  for (int i = Count() - 1; i > FCurrentIndex; --i) DeleteEntry(i);
  // With the default of 50 the list keeps 500 entries. Dropping from the front shifts every index
  // down, so the current index is lowered by the number dropped. Count() > 1 always leaves at
  // least one entry.
  const int Limit = 10 * FMaxItemsToKeep;
  int Dropped = 0;
  while (Count() > Limit && Count() > 1) {
    DeleteEntry(0);
    ++Dropped;
  }
  FCurrentIndex -= Dropped;
}

PItemIDList THistorique::GetPreviousID() {
  if (!CanGoBackward()) return nullptr;
  --FCurrentIndex;
  return PIDLAt(FCurrentIndex);
}

PItemIDList THistorique::GetNextID() {
  if (!CanGoForward()) return nullptr;
  ++FCurrentIndex;
  return PIDLAt(FCurrentIndex);
}

std::wstring THistorique::GetPreviousPath() {
  if (!CanGoBackward()) return std::wstring();
  --FCurrentIndex;
  return PathAt(FCurrentIndex);
}

std::wstring THistorique::GetNextPath() {
  if (!CanGoForward()) return std::wstring();
  ++FCurrentIndex;
  return PathAt(FCurrentIndex);
}

void THistorique::ChosenPathTagIndex(int TagValue) {
  // An empty list gives -1. Otherwise the tag is clamped: tag 120 with 80 entries jumps to entry
  // 79.
  FCurrentIndex = Count() == 0 ? -1 : std::clamp(TagValue, 0, Count() - 1);
}

void THistorique::AddMenuItem(TStringList& List, int Index) const {
  // The index after "%" is the entry's position in the back/forward list, which is what
  // ChosenPathTagIndex expects back.
  if (!Trim(PathAt(Index)).empty()) List.Add(PathAt(Index) + L"%" + std::to_wstring(Index));
}

void THistorique::GetPreviousItems(std::unique_ptr<TStringList>& PrevArray) const {
  if (!CanGoBackward()) return;
  if (!PrevArray) PrevArray = std::make_unique<TStringList>();
  // Walks from current-1 down to 0, so the nearest entry comes first.
  for (int n = FCurrentIndex - 1; n >= 0; --n) AddMenuItem(*PrevArray, n);
}

void THistorique::GetNextItems(std::unique_ptr<TStringList>& NextArray) const {
  if (!CanGoForward()) return;
  if (!NextArray) NextArray = std::make_unique<TStringList>();
  for (int n = FCurrentIndex + 1; n < Count(); ++n) AddMenuItem(*NextArray, n);
}

void THistorique::GetHistoryItems(std::unique_ptr<TStringList>& HistoryArray) const {
  if (!HistoryArray) HistoryArray = std::make_unique<TStringList>();
  HistoryArray->Clear();
  HistoryArray->AddStrings(FPathHistory);
  // AnsiCompareText ignores case, so the drop-down order does not depend on how each path was
  // typed.
  HistoryArray->CustomSort([](TStringList& L, int A, int B) { return AnsiCompareText(L.Strings(A), L.Strings(B)); });
}

bool ParseHistoryItem(const std::wstring& Item, std::wstring& Path, int& Index) {
  auto P = Item.rfind(L'%');
  if (P == std::wstring::npos || P + 1 >= Item.size()) return false;
  int Value = 0;
  for (size_t i = P + 1; i < Item.size(); ++i) {
    // Stopping once Value exceeds 100000000 keeps Value*10+9 inside an int. Example: "C:\50%\x%12"
    // splits at the last "%" into path "C:\50%\x" and index 12.
    if (Item[i] < L'0' || Item[i] > L'9' || Value > 100000000) return false;
    Value = Value * 10 + (Item[i] - L'0');
  }
  Path = Item.substr(0, P);
  Index = Value;
  return true;
}
