#pragma once
// The launcher bar: a toolbar of the main window ("Application launcher") with buttons for
// programs, documents, folders and virtual shell items, and separators between them. TAppBar owns
// the entries in bar order and keeps them in the section "AppBar" of "QZFavorites.ini" (the
// favourites list owns the section "Favorites" of the same file: every save reads the file again
// and rewrites only its own section, through one atomic replace).
//
// An entry's icons live in two image lists that always grow together (small and large, one index
// for both) and in a cache of ".ico" files named after an MD5 digest of the entry's path and icon
// file, so that a start does not resolve every icon again; a load purges the cache files that
// belong to no entry.
//
// Buttons run or open their entry; a button that is not "clickable" (a "Send to" entry) is a drop
// target, and a click hands it the focused pane's selection. Dropped items go to the entry (its
// drop handler, or its program with the items quoted after its parameters), or, for a folder
// entry, back to the caller, which copies or moves them there.
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/ComPtr.h"

class TCustomImageList;
class TDropPIDLSource;
class TObject;
class TSpTBXToolbar;
class TTBCustomItem;

struct TRecAppBar {
  unsigned PositionInBar = 0;
  TPIDL FullPidl;                    // empty marks a separator
  PItemIDList SimplePIDL = nullptr;  // last id, inside FullPidl
  TComPtr<IShellFolder> ShellFolder;
  std::wstring IconFilePath;
  int LocalIconID = 0;
  int SysIconID = 0;
  std::wstring FileOp;
  std::wstring Parameters;
  std::wstring StartDir;
  int ShowCmd = 1;
  std::wstring Path;
  std::wstring Hint;
  std::wstring PersonalHint;
  bool Clickable = true;
  bool RunAs = false;
  bool IsExecutable = false;
  bool IsSeparator() const { return !FullPidl; }
};
using PRecAppBar = TRecAppBar*;

using TOnFolderToBrowse = std::function<void(TObject* Sender, PItemIDList aFullPIDL, PItemIDList PreselectPIDL)>;
using TOnAppBarNeedsSelectedFiles = std::function<void(TObject* Sender, TDropPIDLSource*& aDragSourceToFill)>;

// The hint of a button: the entry's hint (or its display name), its personal hint, the path block
// (not for virtual items, whose path begins with "::{") and the Run As line. Shorten cuts a path
// to the width the hint shows.
std::wstring AppBarHintText(const TRecAppBar& Rec, const std::wstring& DisplayName,
                            const std::function<std::wstring(const std::wstring&)>& Shorten);
// The command line of an entry given dropped items: its parameters (when not blank), then each
// item's parsing name in double quotes, a blank before each.
std::wstring AppBarDropParameters(const std::wstring& Parameters, const std::vector<std::wstring>& Items);
// The verb an entry runs with: "Runas" when RunAs is set, else its own (empty: the default).
std::wstring AppBarVerb(const TRecAppBar& Rec);
// The personal hint as stored (every CR LF as U+0001) and back.
std::wstring AppBarHintToIni(const std::wstring& Text);
std::wstring AppBarHintFromIni(const std::wstring& Text);

class TAppBar {
 public:
  // The toolbar may be null (a bar without buttons: loading, saving and the entries only).
  explicit TAppBar(TSpTBXToolbar* TBXBar);
  ~TAppBar();
  TAppBar(const TAppBar&) = delete;
  TAppBar& operator=(const TAppBar&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  PRecAppBar Items(int Index) const { return FItems[Index].get(); }
  TSpTBXToolbar* Toolbar() const { return FTBXBar; }
  TCustomImageList* ImageList() const { return FImageList.get(); }
  TCustomImageList* ImageListLarge() const { return FImageListLarge.get(); }

  TOnFolderToBrowse OnFolderToBrowse;
  TOnAppBarNeedsSelectedFiles OnAppBarNeedsSelectedFiles;
  std::wstring IniPath;
  std::wstring IniSection = L"AppBar";
  // The folder whose entries fill an empty bar; empty: the user's "Send to" folder.
  std::wstring SendToFolder;
  // Runs the context menu's commands (the menu is made by its owner and shown by the toolbar).
  std::function<void(TObject* Sender, POINT MousePos, bool& Handled)> OnContextPopup;

  void LoadFromIni();
  void SaveToIni();

  // nullptr asks for a separator (refused right after a separator). The caller keeps its PIDL.
  void AppendAppToBar(PItemIDList FullPidl, bool UpdateButtons);
  void InsertIntoBar(PItemIDList FullPidl, int Index);
  bool IsAlrearyInAppBar(PItemIDList FullPidl) const;
  void RemoveAppFromBar(int Index, bool ClearCache);
  void ClearAppBar(bool ClearCache);
  std::wstring GetAppDir(int Index) const;
  void DeleteRecord(int Index);
  std::unique_ptr<TRecAppBar> NewRecordFromPIDL(PItemIDList PIDL);
  std::unique_ptr<TRecAppBar> NewRecordFromPath(const std::wstring& Path);

  // ---- Buttons and launching
  void UpdateButtons();
  // ItemIndex < 0: every entry's hint on its toolbar item.
  void CreateHints(int ItemIndex, TTBCustomItem* Item);
  void ExecuteApp(int Index);
  // A folder entry's PIDL (the entry's: not to be freed) when the caller is to copy or move the
  // items there; nullptr when the entry took them.
  PItemIDList ExecuteAppWithParams(int Index, const std::vector<PItemIDList>& PIDLs, int Effect,
                                   IDataObject* DataObject);
  bool IsFolderTarget(const TRecAppBar& Rec) const;
  // The entry index of a toolbar item, -1 for none.
  int IndexOfItem(const TTBCustomItem* Item) const;
  bool FIsUpdating = false;

  // ---- Icons and the icon cache
  std::wstring FolderIconPath;
  // Icon file, index and both icons of an item (the caller destroys the icons).
  void ResolveIconLocation(PItemIDList PIDL, IShellFolder* ShellFolder, std::wstring& IconPath, int& IconIndex,
                           HICON& SmallIcon, HICON& LargeIcon);
  void ExtractAndSaveIcon(TRecAppBar& Rec, HICON HSMIcon, HICON HLGIcon);
  bool LoadIconFromDiskAndApply(TRecAppBar& Rec);
  static std::wstring SmallCacheFolder();
  static std::wstring LargeCacheFolder();

 private:
  bool BindRecord(TRecAppBar& Rec, PItemIDList PIDL);
  void ApplyIcons(TRecAppBar& Rec, HICON Small, HICON Large);
  void AddDefaultsFromSendTo();
  void OnAppBarItemClick(TObject* Sender);
  TSpTBXToolbar* FTBXBar;
  std::unique_ptr<TCustomImageList> FImageList, FImageListLarge;
  std::vector<std::unique_ptr<TRecAppBar>> FItems;
  std::unique_ptr<TDropPIDLSource> FDummyDragSource;
  // Hears language switches: the buttons' hints are made of language texts.
  std::unique_ptr<class TAppBarLanguageListener> FLanguageListener;
};

// The digest name of an entry's cache files: MD5 of Path + IconFilePath as UTF-16LE bytes, 32
// upper-case hexadecimal digits.
std::wstring GetIconCacheName(const TRecAppBar& Rec);
// Writes an icon as a one-image ".ico" file of Size x Size (32-bit with its mask). False for a
// null icon or when the file cannot be written.
bool SaveIconToFile(const std::wstring& FileName, HICON Icon, int Size);
// The icon location text: quotes removed, an index after the first comma split off.
void SplitIconLocation(std::wstring& IconPath, int& IconIndex);
