// The panel's folder tabs: the tab bar under the list, its commands and menu, and the store and
// restore of the panel's folder into the tabs (the tab list itself is clsQZTabFolder).
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "panel/frame/clsQZTabFolder.h"
#include "panel/frame/frmLV.h"
#include "platform/rtl/Scopes.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/toolbars/SpTBXControls.h"

namespace {
// Builds a popup item owned by the menu with the given name, caption and click handler. The
// shortcut text is parsed only when one is given, so a null ShortCut leaves the item without a
// shortcut.
TMenuItem* AddMenuItem(TPopupMenu* Menu, const wchar_t* Name, const wchar_t* Caption, const wchar_t* ShortCut,
                       TNotifyEvent Click) {
  auto* Item = new TMenuItem(Menu);
  Item->SetName(Name);
  Item->SetCaption(Caption);
  if (ShortCut) Item->SetShortCut(TextToShortCut(ShortCut));
  Item->OnClick = std::move(Click);
  Menu->Items()->Add(Item);
  return Item;
}
}  // namespace

// The tab set draws its lock from the tool image list, so the lock index the tab folder uses must
// equal that list's lock image; the build fails if the two drift apart.
static_assert(TabLockImageIndex == ptiLock);

// Builds a 26-pixel panel docked at the bottom of Panelexplor, holding the new-tab button on the
// left and the tab set filling the rest, then the tab popup menu. It must run before InitTabs,
// which wraps TCFolderTabs.
void TFrame2::CreateTabBar() {
  SpTBXPnlTabFolder = new TPanel(this);
  SpTBXPnlTabFolder->SetParent(Panelexplor);
  SpTBXPnlTabFolder->SetBevelOuter(bvNone);
  SpTBXPnlTabFolder->SetShowCaption(false);
  SpTBXPnlTabFolder->SetHeight(26);
  SpTBXPnlTabFolder->SetAlign(alBottom);
  SpTBXSpeedButton1 = new TSpTBXButton(this);
  SpTBXSpeedButton1->SetParent(SpTBXPnlTabFolder);
  SpTBXSpeedButton1->Images = virtImgLstTools;
  SpTBXSpeedButton1->ImageIndex = ptiNewTab;
  SpTBXSpeedButton1->SetHint(L"New page");
  SpTBXSpeedButton1->SetShowHint(true);
  SpTBXSpeedButton1->SetWidth(26);
  SpTBXSpeedButton1->SetAlign(alLeft);
  SpTBXSpeedButton1->OnClick = [this](TObject* S) { sbNewTabClick(S); };
  TCFolderTabs = new TSpTBXTabSet(this);
  TCFolderTabs->SetName(L"TCFolderTabs");
  TCFolderTabs->SetParent(SpTBXPnlTabFolder);
  TCFolderTabs->SetAlign(alClient);
  TCFolderTabs->SetTabPosition(ttpBottom);
  TCFolderTabs->SetTabMaxSize(400);
  TCFolderTabs->SetShowHint(true);
  TCFolderTabs->SetImages(virtImgLstTools);  // the lock at TabLockImageIndex

  puTabFolder = new TPopupMenu(this);
  puTabFolder->SetName(L"puTabFolder");
  AddMenuItem(puTabFolder, L"NewPage", L"New page", L"Ctrl+N", [this](TObject* S) { NewPageClick(S); });
  AddMenuItem(puTabFolder, L"NewPageBackGround", L"New page in background", L"Ctrl+Shift+N",
              [this](TObject* S) { NewPageBackGroundClick(S); });
  AddMenuItem(puTabFolder, L"ToggleLockPage", L"Toggle lock", nullptr, [this](TObject* S) { ToggleLockPageClick(S); });
  AddMenuItem(puTabFolder, L"CloseThisPage", L"Close this page", L"Ctrl+W", [this](TObject*) {
    // From the keyboard no tab was under the menu: the shortcut closes the active tab.
    const int Active = TCFolderTabs->ActiveTabIndex();
    // In every other case nullptr is passed, so CloseThisPageClick takes and clears TabUnderPopup,
    // the tab the menu was opened on.
    if (TabFolder && !TabFolder->ValidIndex(TabFolder->TabUnderPopup) && TabFolder->ValidIndex(Active))
      CloseThisPageClick(TCFolderTabs->Tabs(Active));
    else
      CloseThisPageClick(nullptr);
  });
  AddMenuItem(puTabFolder, L"CloseAllUnlockedPage", L"Close all unlocked pages", nullptr,
              [this](TObject* S) { CloseAllUnlockedPageClick(S); });
  AddMenuItem(puTabFolder, L"ShowHideTabFolders", L"Show hide Folder Tab", nullptr,
              [this](TObject* S) { ShowHideTabFoldersClick(S); });
  // Each time the menu pops up, focus is first handed back to the list.
  puTabFolder->OnPopup = [this](TObject*) { FocusList(); };
  TCFolderTabs->SetPopupMenu(puTabFolder);
}

// The ini section is "TabFolder" followed by the last character of the frame's name, so frames
// whose names differ only in that character keep separate tab lists. For example, a frame named
// "Frame2" uses "TabFolder2", and an unnamed frame uses plain "TabFolder".
std::wstring TFrame2::TabFolderSection() const {
  const std::wstring& N = Name();
  return L"TabFolder" + (N.empty() ? std::wstring() : N.substr(N.size() - 1));
}

// Wraps the tab set in a TTabFolder, routes its close-button, new-tab and active-change events
// into this frame, loads the saved tabs and shows the tab set as the loaded state says. Call it
// after CreateTabBar.
void TFrame2::InitTabs() {
  TabFolder = std::make_unique<TTabFolder>(TCFolderTabs);
  TabFolder->OnTabCloseButtonClicked = [this](TObject*, TSpTBXTabItem* Tab) { CloseThisPageClick(Tab); };
  TabFolder->OnQueryNewTab = [this](TObject* S) { NewPageClick(S); };
  TabFolder->OnActiveTabChange = [this](TObject* S, int I) { TCFolderTabsActiveTabChange(S, I); };
  // A double or middle click on empty bar space opens a new page, and on a tab closes that tab.
  // The hit index goes into TabUnderPopup so that CloseThisPageClick(nullptr) picks it up.
  auto AtTab = [this](int X, int Y) {
    TabFolder->TabUnderPopup = TCFolderTabs->GetTabAtPos(X, Y);
    if (TabFolder->TabUnderPopup < 0) {
      sbNewTabClick(this);
    } else {
      CloseThisPageClick(nullptr);
    }
    FocusList();
  };
  // The double-click event carries no coordinates, so the cursor position is read and mapped into
  // the tab set's client space.
  TabFolder->OnDblClick = [this, AtTab](TObject*) {
    POINT P;
    GetCursorPos(&P);
    P = TCFolderTabs->ScreenToClient(P);
    AtTab(P.x, P.y);
  };
  TabFolder->OnMouseUp = [AtTab](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button == mbMiddle) AtTab(X, Y);
  };
  // Without a settings file nothing is loaded and the folder starts with no tabs.
  if (!SettingsFileName.empty()) TabFolder->LoadFromIni(SettingsFileName, TabFolderSection());
  TCFolderTabs->SetVisible(TabFolder->Visible());
  // No tab loaded: the shown folder becomes the first.
  if (TabFolder->Count() == 0 && MyFrmLVControler && !MyFrmLVControler->Path().empty())
    StoreFolderInTab(0, true, false);
}

// Snapshots the list's folder (PIDL and path), the focused item's name, the sort column and order,
// the view mode and the thumbnail flag into tab TabIndex, or into a new tab when CreateNewTab is
// set.
void TFrame2::StoreFolderInTab(int TabIndex, bool CreateNewTab, bool Background) {
  if (!TabFolder || !MyFrmLVControler) return;
  // A negative index is accepted only when it creates the very first tab. For example,
  // ActiveTabIndex -1 with no tabs and CreateNewTab still stores, while -1 with tabs present does
  // nothing.
  if (TabIndex < 0 && !(CreateNewTab && TabFolder->Count() == 0)) return;
  // Nothing shown yet: there is no folder to keep.
  if (!MyFrmLVControler->FullPIDL() && MyFrmLVControler->Path().empty()) return;
  std::wstring Focused;
  const int Count = static_cast<int>(MyFrmLVControler->Count());
  // With an empty list Focused stays empty; with no focused item, the first item's name is kept
  // instead.
  if (Count > 0) {
    const int F = MyFrmLVControler->GetFocusedItemIndex();
    Focused = MyFrmLVControler->ItemDisplayName(F < 0 ? 0 : F);
  }
  // For a new tab, the source is the tab the menu was opened on if that is still a valid index,
  // else TabIndex. TabUnderPopup is reset so it is used only once. Plain stores pass -1.
  int Copy = -1;
  if (CreateNewTab) {
    Copy = TabFolder->ValidIndex(TabFolder->TabUnderPopup) ? TabFolder->TabUnderPopup : TabIndex;
    TabFolder->TabUnderPopup = -1;
  }
  // The vertical offset is always stored as 0 and the fifth string as empty.
  TabFolder->SetTabInfos(TabIndex, MyFrmLVControler->FullPIDL(), MyFrmLVControler->Path(), Focused, std::wstring(),
                         MyFrmLVControler->SortColumn(), 0, MyFrmLVControler->SortOrderAsc(),
                         static_cast<int>(ViewMode()), FViewStyleWithThumb, CreateNewTab, Background, Copy);
}

// Replays a tab's saved state in a fixed order: view mode, navigation, sort, focused item, then
// vertical offset. Sort and focus must come after ChangePath so they apply to the new folder's
// items.
void TFrame2::RestoreFolderFromTab(int TabIndex) {
  if (!TabFolder || !TabFolder->ValidIndex(TabIndex) || !MyFrmLVControler) return;
  PItemIDList PIDL = nullptr;
  std::wstring Path, Focused;
  int SortCol = 0, OffsetY = 0, View = 0;
  bool Asc = true, Thumbs = false;
  TabFolder->GetTabInfos(TabIndex, PIDL, Path, Focused, SortCol, OffsetY, Asc, View, Thumbs);
  // Saved view numbers outside 0..4 are clamped; for example, 7 becomes 4.
  SetViewMode(static_cast<TLVViewMode>(std::clamp(View, 0, 4)));
  PFolderItem T = TabFolder->Items(TabIndex);
  // The tab's lock is cleared for the duration of the navigation and then set back to its earlier
  // value.
  const bool WasLocked = T->Lock;
  T->Lock = false;
  // Navigation gets a clone, so the tab's own PIDL is never handed to ChangePath; the clone is
  // freed right after.
  TPIDL Copy(PIDL ? ILClone(PIDL) : nullptr);
  std::wstring Parsing;
  if (Copy) GetPIDLParsingName(Copy.get(), Parsing);
  // When the PIDL's parsing name is an existing file rather than a directory, the stored Path
  // string is used for navigation instead of the PIDL.
  const DWORD A = Parsing.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Parsing.c_str());
  if (Copy && A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY))
    ChangePath(Path);  // an archive shown as a folder
  else if (Copy)
    ChangePath(Copy.get(), nullptr);
  else
    ChangePath(Path);
  Copy.reset();
  // The tab may have gone while navigating (never by the rules, but the index is checked).
  if (TabFolder->ValidIndex(TabIndex)) TabFolder->Items(TabIndex)->Lock = WasLocked;
  SortList(SortCol, Asc, true);
  if (!Focused.empty()) MyFrmLVControler->SetFocusedByDisplayName(Focused);
  frmLVSyncsManager1->SetVertOffset(OffsetY);
}

// Stores the folder shown now into the tab the client was last using, then restores the newly
// active tab and records it as chosen. Storing after the restore would overwrite the old tab with
// the new folder. An hourglass shows meanwhile.
void TFrame2::TCFolderTabsActiveTabChange(TObject*, int TabIndex) {
  TCursorScope Busy(Screen, crHourGlass, crDefault);
  StoreFolderInTab(TabFolder->CurrentUsedByClient(), false, false);
  RestoreFolderFromTab(TabIndex);
  TabFolder->TabFolderChoose(TabIndex);
  if (OnPropertyChanged) OnPropertyChanged(this, pcTabChanged, true);
}

void TFrame2::NewPageClick(TObject*) {
  // A new page is allowed when the bar is visible, or when no tab exists yet, so the first tab can
  // be created while the bar is hidden.
  if (!TabFolder || !(TabFolder->Visible() || TabFolder->Count() == 0)) return;
  StoreFolderInTab(TCFolderTabs->ActiveTabIndex(), true, false);
  if (OnPropertyChanged) OnPropertyChanged(this, pcTabChanged, true);
}

void TFrame2::NewPageBackGroundClick(TObject*) {
  if (!TabFolder || !(TabFolder->Visible() || TabFolder->Count() == 0)) return;
  StoreFolderInTab(TCFolderTabs->ActiveTabIndex(), true, true);
  if (OnPropertyChanged) OnPropertyChanged(this, pcTabChanged, true);
}

// Does nothing while the tab set is hidden, which also covers clicks routed here from the bar's
// double and middle clicks.
void TFrame2::sbNewTabClick(TObject* Sender) {
  if (!TCFolderTabs->Visible()) return;
  NewPageClick(Sender);
  FocusList();
}

void TFrame2::ToggleLockPageClick(TObject* Sender) {
  if (!TabFolder || !TabFolder->Visible()) return;
  TabFolder->ToggleLockPageClick(Sender);
  if (OnPropertyChanged) OnPropertyChanged(this, pcTabChanged, true);
}

// Sender is a tab item, from the close button or the keyboard shortcut, or nullptr, which stands
// for the tab recorded in TabUnderPopup.
void TFrame2::CloseThisPageClick(TObject* Sender) {
  if (!TabFolder || !TabFolder->Visible()) return;
  // The last tab is never closed. The ShowLastTabMessage hook, when set, replaces the default
  // error dialog.
  if (TabFolder->Count() <= 1) {
    if (ShowLastTabMessage)
      ShowLastTabMessage();
    else
      ShowTaskMessageDlg(GetLangConstant(L"QZListTabFolderEmptyCaption"), GetLangConstant(L"QZListTabFolderEmptyTitle"),
                         cbOK, tiError);
    return;
  }
  int Index = -1;
  if (Sender) {
    Index = TCFolderTabs->IndexOf(dynamic_cast<TSpTBXTabItem*>(Sender));
  } else {
    Index = TabFolder->TabUnderPopup;
    TabFolder->TabUnderPopup = -1;
  }
  if (!TabFolder->ValidIndex(Index)) return;
  // A locked tab needs confirmation, through the ConfirmRemoveLockedTab hook when set, else a
  // yes/no dialog whose answer can be remembered under "List_TabRemoveLocked".
  if (TabFolder->Items(Index)->Lock) {
    const bool Remove =
        ConfirmRemoveLockedTab
            ? ConfirmRemoveLockedTab()
            : ShowTaskMessageRemembered(L"List_TabRemoveLocked", GetLangConstant(L"QZListTabFolderRemoveLocked"),
                                        GetLangConstant(L"QZMsgRememberChoice"), cbYes | cbNo, tiWarning) == IDYES;
    if (!Remove) return;
  }
  // The current active index is passed only when another tab is closed; closing the active tab
  // passes -1.
  const int Active = TCFolderTabs->ActiveTabIndex();
  if (Index == Active) {
    TabFolder->TabFolderDelete(Index, -1);
  } else {
    TabFolder->TabFolderDelete(Index, Active);
  }
  // The list then shows whichever tab is active after the delete.
  RestoreFolderFromTab(TCFolderTabs->ActiveTabIndex());
  if (OnPropertyChanged) OnPropertyChanged(this, pcTabChanged, true);
}

void TFrame2::CloseAllUnlockedPageClick(TObject* Sender) {
  if (!TabFolder || !TabFolder->Visible()) return;
  TabFolder->CloseAllUnlockedPageClick(Sender);
  RestoreFolderFromTab(TCFolderTabs->ActiveTabIndex());
  if (OnPropertyChanged) OnPropertyChanged(this, pcTabChanged, true);
}

void TFrame2::ShowHideTabFoldersClick(TObject*) {
  if (!TabFolder) return;
  SpTBXPnlTabFolder->SetVisible(!SpTBXPnlTabFolder->Visible());
  TabFolder->SetVisible(SpTBXPnlTabFolder->Visible());
  if (OnPropertyChanged) OnPropertyChanged(this, pcTabChanged, true);
}

// Wraps around: from the first tab, or from no active tab (-1), it goes to the last. With 4 tabs,
// active 0 becomes 3.
void TFrame2::TCFScrollLeftExecute(TObject*) {
  if (!TabFolder || !TabFolder->Visible() || TabFolder->Count() <= 1) return;
  const int A = TCFolderTabs->ActiveTabIndex();
  TCFolderTabs->SetActiveTabIndex(A <= 0 ? TabFolder->Count() - 1 : A - 1);
}

// Wraps around: with 4 tabs, active 3 becomes 0.
void TFrame2::TCFScrollRightExecute(TObject*) {
  if (!TabFolder || !TabFolder->Visible() || TabFolder->Count() <= 1) return;
  const int A = TCFolderTabs->ActiveTabIndex();
  TCFolderTabs->SetActiveTabIndex(A >= TabFolder->Count() - 1 ? 0 : A + 1);
}

// Value is taken as a TSpTBXTabPosition; only ttpTop docks the panel at the top, and every other
// position docks it at the bottom.
void TFrame2::SetTabFolderPosition(int Value) {
  const auto P = static_cast<TSpTBXTabPosition>(Value);
  SpTBXPnlTabFolder->SetAlign(P == ttpTop ? alTop : alBottom);
  TCFolderTabs->SetTabPosition(P);
  if (OnPropertyChanged) OnPropertyChanged(this, pcTabChanged, true);
}

// The active tab is refreshed from the list first, so the ini holds the folder shown now rather
// than the one at the last tab switch.
void TFrame2::SaveTabFolderToIni() {
  if (!TabFolder) return;
  StoreFolderInTab(TCFolderTabs->ActiveTabIndex(), false, false);
  if (!SettingsFileName.empty()) TabFolder->SaveToIni(SettingsFileName, TabFolderSection());
}

// Keeps the active tab in step with the folder the list shows, creating the first tab when there
// is none.
void TFrame2::UpdateTabAfterNavigation() {
  if (!TabFolder) return;
  if (TabFolder->Count() == 0)
    StoreFolderInTab(0, true, false);
  else
    StoreFolderInTab(TCFolderTabs->ActiveTabIndex(), false, false);
}
