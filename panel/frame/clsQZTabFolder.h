#pragma once
// TTabFolder: the folder tabs of one panel. Each tab (TFolderItem) remembers a folder with how it
// was shown (sort column and direction, view mode, thumbnails, focused item); the list drives the
// tab-set control: bold captions, a lock image on locked tabs, close buttons only while there are
// two tabs or more, an outline on the active tab. The panel adds the commands and the store and
// restore of its folder (frmLVTabs.cpp).
//
// Two rules shape the list:
//  - a locked tab never changes its folder: writing another folder into it (SetTabInfos without a
//    new tab) opens a new foreground tab instead and only the view state is kept in the locked one;
//  - recency: every tab carries the tab counter's value from when it was last chosen or created,
//    so that closing the active tab goes back to the tab used most recently.
//
// The tabs of both panes persist in the settings file, section "TabFolder1" or "TabFolder2". A
// damaged entry is skipped alone: the user's other tabs load, and are saved back as they were.
// Main thread only.
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/ComPtr.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "platform/ui/Controls.h"

struct TFolderItem {
  TPIDL FullPIDL;                    // empty for folders without PIDL (FTP sites)
  PItemIDList SimplePIDL = nullptr;  // the last id of FullPIDL (points into it)
  TComPtr<IShellFolder> ParentFolder;
  std::wstring Path;         // parsing name, archive path or FTP address
  std::wstring DisplayName;  // the caption, every "&" doubled
  std::wstring FocusedItem;  // display name of the focused item
  int SortColIndex = 0;
  int OffsetY = 0;
  bool AscendingSort = true;
  int ViewStyle = 0;  // a TLVViewMode ordinal
  bool ShowThumb = false;
  bool Lock = false;
  unsigned Tag = 0;  // recency stamp
  // Replaces the PIDL by a copy of aFullPIDL, bound to its parent (nullptr clears).
  void SetPIDL(PItemIDList aFullPIDL);
};
using PFolderItem = TFolderItem*;

// The lock's image in the panel's tool images.
constexpr int TabLockImageIndex = 5;

class TTabFolder {
 public:
  explicit TTabFolder(TSpTBXTabSet* aTabControl);
  ~TTabFolder();
  TTabFolder(const TTabFolder&) = delete;
  TTabFolder& operator=(const TTabFolder&) = delete;

  TSpTBXTabSet* TabControl() const { return FTabControl; }
  int Count() const { return static_cast<int>(FList.size()); }
  PFolderItem Items(int Index) const { return FList[static_cast<size_t>(Index)].get(); }
  bool ValidIndex(int Index) const { return Index >= 0 && Index < Count(); }
  int CurrentUsedByClient() const { return FCurrentUsedByClient; }
  int TabUnderPopup = -1;
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  bool TabAutoFit() const { return FTabAutoFit; }
  void SetTabAutoFit(bool Value);

  // Writes a tab (the lock, new-tab and copy rules of the class comment). A negative or unknown
  // index with CreateNewTab False does nothing.
  void SetTabInfos(int aIndex, PItemIDList aFullPIDL, const std::wstring& aPath, const std::wstring& aFocusedItem,
                   const std::wstring& aDisplayName, int SortCol, int aOffsetY, bool Ascending, int aViewStyle,
                   bool Thumbs, bool CreateNewTab, bool CreateTabBackgrnd, int CreateTabOverIdx);
  // Reads a tab; oFullPIDL is the tab's own PIDL, not a copy. False for an unknown index.
  bool GetTabInfos(int aIndex, PItemIDList& oFullPIDL, std::wstring& oPath, std::wstring& oFocusedItem, int& oSortCol,
                   int& oOffsetY, bool& oAscending, int& oViewStyle, bool& Thumbs) const;
  // Replaces a tab's folder; the new caption.
  std::wstring ChangePIDL(int aIndex, PItemIDList aFullPIDL);
  void TabFolderChangeID(PItemIDList NewFullPIDL);
  std::wstring GetHint(int aIndex) const;
  // Deletes a tab and chooses the next: ForceNextSelection < 0 the tab chosen most recently,
  // else that index (counted before the deletion).
  void TabFolderDelete(int aIndex, int ForceNextSelection);
  // Makes a tab active (an index out of range means the last tab); raises no change event.
  void TabFolderChoose(int aIndex);
  void ToggleLockPageClick(TObject* Sender);
  void CloseAllUnlockedPageClick(TObject* Sender);
  void TCFolderTabsContextPopup(TObject* Sender, POINT MousePos, bool& Handled);

  // The section of the settings file; a section that cannot be read leaves the list empty.
  void LoadFromIni(const std::wstring& IniFileName, const std::wstring& IniSection);
  // Errors are swallowed: the section stays as the file had it.
  void SaveToIni(const std::wstring& IniFileName, const std::wstring& IniSection);

  // Events of the tab bar.
  std::function<void(TObject* Sender, int TabIndex)> OnActiveTabChange;  // the user chose a tab
  std::function<void(TObject* Sender, TSpTBXTabItem* Tab)> OnTabCloseButtonClicked;
  TNotifyEvent OnQueryNewTab;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseUp;

 private:
  int AddTab();
  void DeleteTab(int aIndex);
  void UpdateTabItem(int aIndex);
  void UpdateCloseButtons();
  TSpTBXTabSet* FTabControl;
  std::vector<std::unique_ptr<TFolderItem>> FList;
  int FCurrentUsedByClient = -1;
  bool FVisible = true;
  bool FTabAutoFit = true;
  unsigned FHighestTab = 0;
  bool FChoosing = false;  // the tab set's change event comes from the program, not the user
};

// The caption of a folder without PIDL: the text before the first "/" found after position 8
// (1-based; for an FTP address: scheme, user and host), or the whole text, with "&" doubled.
std::wstring TabCaptionOfPath(const std::wstring& Path);
// Every "&" doubled, so that a caption shows it literally.
std::wstring DoubleAmpersands(const std::wstring& Text);
