#pragma once
// The favourites manager: one list with two groups that open and close, "System" (the system's
// special and known folders) and "User" (the main window's favourites). From it the user opens a
// place in the pane that asked for the dialog, adds a favourite through a three-step wizard, edits
// a favourite's alias and comment, and removes favourites.
//
// TFavoritesRows is the list's content without a window (the rows, the groups, what each row
// allows, the edit rules); TfrmFavorites shows it. The main window makes one dialog per opening:
//   TfrmFavorites D(nullptr, *FavList);  D.CallingFrame = Pane;  D.ShowModal();
// then saves the favourites and the launcher bar.
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/ui/Forms.h"

class TQZFavList;
class TFrame2;
class TListView;
class TLabel;
class TPanel;
class TButton;

// One place of the System group (the temporary record while it is built).
struct TQZFavItem {
  std::wstring DisplayName, Path;
  TPIDL PIDL;
};

// The system's places: the known folders (or, before Vista, the special folders 0 to 61) and
// the temporary folder, each once by path (without case), sorted by display name without case.
std::vector<TQZFavItem> CollectSystemPlaces();
// Folds a list of places as the System group shows them: entries without PIDL, name or path
// left out (their PIDLs freed), one entry per path (without case; the first kept), sorted by
// display name without case (stable).
std::vector<TQZFavItem> UniqueSortedPlaces(std::vector<TQZFavItem> Places);

class TFavoritesRows {
 public:
  // State index of a row: 1 collapsed group, 0 expanded group, -2 system place, -(i + 3) the
  // favourite number i.
  struct TRow {
    bool Group = false;
    bool SystemGroup = false;  // which group (group rows only)
    int StateIndex = 1;
    std::wstring Caption, Path;
    TPIDL PIDL;
  };
  // Places gives the System group's entries (their PIDLs become the rows').
  TFavoritesRows(TQZFavList& Favorites, std::function<std::vector<TQZFavItem>()> Places);
  TFavoritesRows(const TFavoritesRows&) = delete;
  TFavoritesRows& operator=(const TFavoritesRows&) = delete;

  int Count() const { return static_cast<int>(FRows.size()); }
  const TRow& Row(int i) const { return FRows[static_cast<size_t>(i)]; }
  int SystemRow() const { return 0; }
  int UserRow() const;
  void ExpandGroup(int Row);
  void CollapseGroup(int Row);
  // Group rows only: a collapsed group opens, an open one closes.
  void ToggleGroup(int Row);
  // Closes and opens the User group again (the favourites read anew).
  void RefreshUserGroup();

  bool CanOpen(int Row) const { return Valid(Row) && Row_(Row).StateIndex < -1; }
  bool CanEditOrRemove(int Row) const { return Valid(Row) && Row_(Row).StateIndex < -2; }
  // The favourite number of a favourite row; -1 for any other row.
  int FavoriteIndex(int Row) const { return CanEditOrRemove(Row) ? -Row_(Row).StateIndex - 3 : -1; }

  // Changes favourite Index's alias (trimmed; empty: the last part of its path) and comment
  // (trimmed). Another favourite with that alias (without case) is removed only when
  // ConfirmCollision says yes; else nothing changes and false is returned.
  bool EditFavorite(int Index, std::wstring Alias, std::wstring Comment,
                    const std::function<bool(const std::wstring& Alias)>& ConfirmCollision);

 private:
  bool Valid(int Row) const { return Row >= 0 && Row < Count(); }
  const TRow& Row_(int Row) const { return FRows[static_cast<size_t>(Row)]; }
  TQZFavList& FFavorites;
  std::function<std::vector<TQZFavItem>()> FPlaces;
  std::vector<TRow> FRows;
};

// The header above the favourites list: the sections "Alias", "Path" and an empty filler, drawn in
// the skin's header style; resizing a section resizes the list column of the same index.
class TFavoritesHeader : public TWinControl {
 public:
  explicit TFavoritesHeader(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TFavoritesHeader"; }
  // Captions and widths of the sections (made again with the window).
  void SetSections(const std::vector<std::pair<std::wstring, int>>& Sections);
  int SectionCount() const { return static_cast<int>(FSections.size()); }
  int SectionWidth(int Index) const;
  std::wstring SectionText(int Index) const { return FSections.at(static_cast<size_t>(Index)).first; }
  // As a drag of a section's edge does: the width is set and OnSectionResize raised.
  void ResizeSection(int Index, int Width);
  std::function<void(int Index, int Width)> OnSectionResize;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;
  bool CNNotify(NMHDR* Header, LRESULT& Result) override;
  bool CNDrawItem(DRAWITEMSTRUCT* DIS) override;

 private:
  std::vector<std::pair<std::wstring, int>> FSections;
};

class TfrmFavorites : public TForm {
 public:
  TfrmFavorites(TComponent* AOwner, TQZFavList& Favorites);
  ~TfrmFavorites() override;
  std::wstring ClassName() const override { return L"TfrmFavorites"; }

  TListView* ListView1;
  TFavoritesHeader* HeaderControl1;
  TLabel* lblComment;
  TPanel* pnlButtons;
  TButton *bbAdd, *bbDeleteItem, *bbEditItem, *bbOpen, *bbCancel;
  TFrame2* CallingFrame = nullptr;
  // The favourites toolbar is rebuilt (and, with Save, the favourites saved).
  std::function<void(bool Save)> TbFavTabsUpdate;
  // The System group's places (default: CollectSystemPlaces).
  std::function<std::vector<TQZFavItem>()> Places;
  // The folder of step 1 of the wizard (default: the shell's folder picker): false when cancelled.
  std::function<bool(const std::wstring& Title, std::wstring& Path, PItemIDList& PIDL)> BrowseFolder;

  TFavoritesRows& Rows() { return *FRows; }
  int SelectedRow() const;
  void SelectRow(int Row);
  void ListView1SelectItem();
  void bbOpenClick();
  void bbAddClick();
  void bbEditItemClick();
  void bbDeleteItemClick();
  void ToggleSelectedGroup(bool Expand);

 private:
  void Reload();
  void FormShow();
  bool ConfirmSummary(const std::wstring& Path, const std::wstring& Alias, const std::wstring& Comment);
  void UpdateFavoritesBar();
  TQZFavList& FFavorites;
  std::unique_ptr<TFavoritesRows> FRows;
  int FSystemIcon = -1, FUserIcon = -1;
};
