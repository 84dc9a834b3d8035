#pragma once
// TQZFavList: the user's favourite shell locations (any PIDL: folders, virtual folders,
// libraries), each with an alias (the caption of its toolbar button) and a free comment, kept in
// the user's order and stored in the section "Favorites" of "QZFavorites.ini". The main window
// owns the one instance; the section "AppBar" of the same file belongs to the launcher bar and is
// left alone here.
//
// Loading is meant for start-up: it asks nothing (a file with duplicate aliases keeps every
// entry) and skips an entry whose PIDL text is damaged instead of failing the whole list. Adding
// from the user's side asks before replacing a favourite of the same alias; that question is a
// seam (OnAliasCollision) so the logic can be tested without a dialog.
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/ComPtr.h"

enum TSortOrder { soAscending, soDescending };

struct TFavItem {
  TPIDL FullPIDL;                    // a clone of the PIDL added
  PItemIDList SimplePIDL = nullptr;  // last id, inside FullPIDL
  TComPtr<IShellFolder> ParentFolder;
  std::wstring Alias, Comment, Path, DisplayName;
};

class TQZFavList {
 public:
  TQZFavList();
  ~TQZFavList();
  TQZFavList(const TQZFavList&) = delete;
  TQZFavList& operator=(const TQZFavList&) = delete;

  // Asked when an added favourite's alias equals (ignoring case) an existing one; True replaces
  // the existing favourite, False adds nothing. Default: the remembered "Fav_CreateCollision"
  // question with Yes and No.
  std::function<bool(const std::wstring& Alias)> OnAliasCollision;

  // The caller keeps FullPidl. An empty (trimmed) alias becomes the display name.
  void AddFav(PItemIDList FullPidl, const std::wstring& Comment, const std::wstring& Alias);
  void SetAlias(int Index, const std::wstring& Alias);
  void SetComment(int Index, const std::wstring& Comment);
  std::wstring GetAlias(int Index) const;
  std::wstring GetComment(int Index) const;
  std::wstring GetDisplayName(int Index) const;
  std::wstring GetPath(int Index) const;
  // A clone for the caller to free; nullptr outside the list.
  PItemIDList GetPIDL(int Index) const;
  std::wstring GetHint(int Index) const;
  void DeleteFavItem(int Index);
  void DeleteFavItem(PItemIDList FullPidl);
  void DeleteFavItem(const std::wstring& Path);
  void SortList();
  int Count() const { return static_cast<int>(FItems.size()); }

  TSortOrder SortOrder() const { return FSortOrder; }
  void SetSortOrder(TSortOrder Value);
  bool Visible = true;

  void LoadFromIni(const std::wstring& IniPath, const std::wstring& IniSection);
  void SaveToIni(const std::wstring& IniPath, const std::wstring& IniSection);

 private:
  bool ValidIndex(int Index) const { return Index >= 0 && Index < Count(); }
  void Append(PItemIDList FullPidl, const std::wstring& Comment, const std::wstring& Alias);
  void AddDefaults();
  std::vector<std::unique_ptr<TFavItem>> FItems;
  TSortOrder FSortOrder = soAscending;
};
