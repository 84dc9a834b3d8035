#pragma once
// A panel's navigation history: the back/forward list of the folders it showed, as a browser
// keeps one, and the distinct folder paths visited, for the owner's history drop-down.
//
// Each back/forward entry is a PIDL (owned by the history) and its path text; archive, FTP and
// search folders have no PIDL and are kept by path alone. Adding after going back drops the
// forward entries. The owner builds its menus from entries "path%index", where index is the
// entry's position in the back/forward list; ParseHistoryItem splits one back (at the last "%",
// since a path may hold one) and ChosenPathTagIndex jumps there.
#include <memory>
#include <string>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/Classes.h"

class THistorique {
 public:
  THistorique();
  ~THistorique();
  THistorique(const THistorique&) = delete;
  THistorique& operator=(const THistorique&) = delete;

  // Adds the folder of a PIDL (its parsing name as path); the history keeps a copy.
  void AddPIDL(PItemIDList aPIDL);
  // Adds a folder; aPIDL (may be null) belongs to the history from now on.
  void AddPath(const std::wstring& Path, PItemIDList aPIDL);

  // One step back or forward: the entry's PIDL (null for a path-only entry, or when the move is
  // impossible, which changes nothing). The PIDL stays the history's.
  PItemIDList GetPreviousID();
  PItemIDList GetNextID();
  // The same moves, giving the entry's path text (empty when the move is impossible).
  std::wstring GetPreviousPath();
  std::wstring GetNextPath();

  // Jumps to the entry a menu item names. A tag that no longer designates an entry (the list
  // was trimmed since the menu was built) is brought to the nearest one.
  void ChosenPathTagIndex(int TagValue);

  // Menu lists ("path%index", entries with a blank path left out): the entries behind the
  // current one, nearest first, and those after it. The list is made when null; when the move
  // is impossible it is left as it is.
  void GetPreviousItems(std::unique_ptr<TStringList>& PrevArray) const;
  void GetNextItems(std::unique_ptr<TStringList>& NextArray) const;
  // The distinct visited paths, sorted without regard to case.
  void GetHistoryItems(std::unique_ptr<TStringList>& HistoryArray) const;

  int CurrentIndex() const { return FCurrentIndex; }
  void SetCurrentIndex(int Value) { ChosenPathTagIndex(Value); }
  bool CanGoBackward() const { return FCurrentIndex > 0; }
  bool CanGoForward() const { return FCurrentIndex < Count() - 1; }
  int MaxItemsToKeep() const { return FMaxItemsToKeep; }
  void SetMaxItemsToKeep(int Value) { FMaxItemsToKeep = Value; }

  // The back/forward entries and the visited paths (newest first), for the owner and tests.
  int Count() const { return static_cast<int>(PathListPreviousNext.size()); }
  const std::wstring& PathAt(int Index) const { return PathListPreviousNext[static_cast<size_t>(Index)]; }
  PItemIDList PIDLAt(int Index) const { return PIDLListPreviousNext[static_cast<size_t>(Index)].get(); }
  const TStringList& PathHistory() const { return FPathHistory; }

 private:
  void DeleteEntry(int Index);
  void AddMenuItem(TStringList& List, int Index) const;

  std::vector<TPIDL> PIDLListPreviousNext;
  std::vector<std::wstring> PathListPreviousNext;
  TStringList FPathHistory;
  int FCurrentIndex = -1;
  int FMaxItemsToKeep = 50;
};

// Splits a menu entry "path%index" at its last "%". False (Path and Index untouched) when there
// is no "%" or no decimal index after it.
bool ParseHistoryItem(const std::wstring& Item, std::wstring& Path, int& Index);
