/*
 * Keeps a list of folder tabs in step, index for index, with a tab-set control: each TFolderItem
 * holds a folder (a PIDL bound to its parent shell folder, or only a path), its caption and its
 * view state, and the control's tab shows the caption, hint and lock image. SetTabInfos is the
 * main writer. It applies the lock rule, may add a tab through AddTab, fills the tab from another
 * tab or from a PIDL or path, refreshes the control's tab through UpdateTabItem and may choose the
 * tab. Choosing stamps the tab with the next value of FHighestTab, and TabFolderDelete uses that
 * stamp to go back to the most recently used tab. FChoosing keeps the client's change event silent
 * while the program itself activates a tab. LoadFromIni and SaveToIni keep the list in one INI
 * section, with keys made of a name and the tab's index.
 */
#include "panel/frame/clsQZTabFolder.h"

#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/IniFiles.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/ui/Graphics.h"

// Copies the text and adds a second '&' after each one: "A&B" becomes "A&&B", and an empty text
// stays empty.
std::wstring DoubleAmpersands(const std::wstring& Text) {
  std::wstring R;
  for (wchar_t C : Text) {
    R += C;
    if (C == L'&') R += L'&';
  }
  return R;
}

// A key of tab i ("Path0", "Lock3" ...).
static std::wstring TabKey(const wchar_t* Name, int i) {
  std::wstring K(Name);
  K += std::to_wstring(i);
  return K;
}

std::wstring TabCaptionOfPath(const std::wstring& Path) {
  // 0-based index 8 is the first position greater than 8 counted from 1.
  const size_t Slash = Path.size() > 8 ? Path.find(L'/', 8) : std::wstring::npos;
  return DoubleAmpersands(Slash == std::wstring::npos ? Path : Path.substr(0, Slash));
}

namespace {
bool FileExistsNotFolder(const std::wstring& Path) {
  // An empty path counts as missing without asking the file system.
  const DWORD A = Path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Path.c_str());
  return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// One tab

void TFolderItem::SetPIDL(PItemIDList aFullPIDL) {
  // All three fields are cleared first, so a null argument or a failed bind leaves no stale parent
  // or last id. SimplePIDL is dropped before FullPIDL frees the memory it may point into.
  ParentFolder.reset();
  SimplePIDL = nullptr;
  FullPIDL.reset();
  if (!aFullPIDL) return;
  // The item keeps its own clone, so the caller's PIDL may be freed afterwards.
  FullPIDL.reset(ILClone(aFullPIDL));
  PItemIDList Last = nullptr;
  if (FullPIDL && SUCCEEDED(BindToParentFolder(FullPIDL.get(), nullptr, ParentFolder, Last))) SimplePIDL = Last;
  // When the bind fails or gives no last id, the last id is taken from the item's own copy, and
  // ParentFolder may stay empty.
  if (!SimplePIDL) SimplePIDL = ILFindLastID(FullPIDL.get());
}

// ---------------------------------------------------------------------------------------------
// The list

TTabFolder::TTabFolder(TSpTBXTabSet* aTabControl) : FTabControl(aTabControl) {
  // A new list starts with no tabs, so close buttons are off until UpdateCloseButtons sees two.
  FTabControl->SetTabAutoFit(true);
  FTabControl->SetTabCloseButton(tcbNone);
  // Activations made by TabFolderChoose or DeleteTab run with FChoosing set, so only the user's
  // clicks reach the client.
  FTabControl->OnActiveTabChange = [this](TObject* Sender, int Index) {
    if (!FChoosing && OnActiveTabChange) OnActiveTabChange(Sender, Index);
  };
  FTabControl->OnTabCloseButtonClick = [this](TObject* Sender, TSpTBXTabItem* Tab) {
    if (OnTabCloseButtonClicked) OnTabCloseButtonClicked(Sender, Tab);
  };
  // Moves the item in FList the way the control moved the tab and shifts the client's index with
  // it. With 5 tabs and the client on 3, moving 1 to 4 makes it 2, and moving 4 to 1 makes it 4.
  FTabControl->OnTabMoved = [this](TObject*, int From, int To) {
    if (!ValidIndex(From) || !ValidIndex(To) || From == To) return;
    auto Moved = std::move(FList[static_cast<size_t>(From)]);
    FList.erase(FList.begin() + From);
    FList.insert(FList.begin() + To, std::move(Moved));
    if (FCurrentUsedByClient == From)
      FCurrentUsedByClient = To;
    else if (FCurrentUsedByClient > From && FCurrentUsedByClient <= To)
      --FCurrentUsedByClient;
    else if (FCurrentUsedByClient < From && FCurrentUsedByClient >= To)
      ++FCurrentUsedByClient;
  };
  FTabControl->OnContextPopup = [this](TObject* Sender, POINT MousePos, bool& Handled) {
    TCFolderTabsContextPopup(Sender, MousePos, Handled);
  };
  FTabControl->OnDblClick = [this](TObject* Sender) {
    if (OnDblClick) OnDblClick(Sender);
  };
  FTabControl->OnMouseUp = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseUp) OnMouseUp(Sender, Button, Shift, X, Y);
  };
  // Outlines only the active tab, 3 pixels inside its rectangle, in the skin's text colour for a
  // checked tab (window text if the skin gives none). The brush is created and deleted on each
  // draw.
  FTabControl->OnDrawTabItem = [](TObject*, TCanvas& Canvas, const RECT& R, int, bool Active) {
    if (!Active) return;
    RECT In = R;
    InflateRect(&In, -3, -3);
    TColor Text = SkinTextColor(skncTab, sknsChecked);
    HBRUSH B = CreateSolidBrush(ColorToRGB(Text == clNone ? clWindowText : Text));
    FrameRect(Canvas.Handle(), &In, B);
    DeleteObject(B);
  };
}

TTabFolder::~TTabFolder() {
  // The handlers capture this, so they are detached before the control is cleared and the list
  // freed; no control event then reaches a list that is going away.
  FTabControl->OnActiveTabChange = nullptr;
  FTabControl->OnTabMoved = nullptr;
  FTabControl->OnTabCloseButtonClick = nullptr;
  FTabControl->OnDrawTabItem = nullptr;
  FTabControl->OnContextPopup = nullptr;
  FTabControl->OnDblClick = nullptr;
  FTabControl->OnMouseUp = nullptr;
  FTabControl->Clear();
  FList.clear();
}

void TTabFolder::SetTabAutoFit(bool Value) {
  FTabAutoFit = Value;
  FTabControl->SetTabAutoFit(Value);
}

void TTabFolder::UpdateCloseButtons() { FTabControl->SetTabCloseButton(Count() >= 2 ? tcbAll : tcbNone); }

int TTabFolder::AddTab() {
  // The new tab takes the next counter value, so it counts as the most recent tab even though it
  // is not chosen here.
  ++FHighestTab;
  auto Item = std::make_unique<TFolderItem>();
  Item->AscendingSort = true;
  Item->Lock = false;
  Item->Tag = FHighestTab;
  FList.push_back(std::move(Item));
  // The control gets an empty bold caption at the same index as the new item; SetTabInfos or
  // LoadFromIni fill it later.
  FTabControl->Add(std::wstring())->SetFontBold(true);
  UpdateCloseButtons();
  return Count() - 1;
}

void TTabFolder::DeleteTab(int aIndex) {
  if (!ValidIndex(aIndex)) return;
  // Computed before the erase: deleting any tab other than the last shifts the later indices, so
  // the client index is dropped to -1.
  const bool WasLast = aIndex == Count() - 1;
  FList.erase(FList.begin() + aIndex);
  FTabControl->Delete(aIndex);
  if (!WasLast) FCurrentUsedByClient = -1;
  // Only reached with the client index still set when the last tab was deleted. If the client was
  // on it, tab 0 becomes active without raising the client's event; otherwise TabFolderDelete does
  // the choosing.
  if (aIndex == FCurrentUsedByClient || FCurrentUsedByClient >= Count()) {
    FCurrentUsedByClient = -1;
    if (Count() > 0) {
      FChoosing = true;
      FTabControl->SetActiveTabIndex(0);
      FChoosing = false;
    }
  }
  UpdateCloseButtons();
}

void TTabFolder::UpdateTabItem(int aIndex) {
  PFolderItem T = Items(aIndex);
  TSpTBXTabItem* Tab = FTabControl->Tabs(aIndex);
  Tab->SetCaption(T->DisplayName);
  Tab->SetHint(GetHint(aIndex));
  // -1 shows no image on an unlocked tab.
  Tab->SetImageIndex(T->Lock ? TabLockImageIndex : -1);
}

void TTabFolder::SetTabInfos(int aIndex, PItemIDList aFullPIDL, const std::wstring& aPath,
                             const std::wstring& aFocusedItem, const std::wstring& aDisplayName, int SortCol,
                             int aOffsetY, bool Ascending, int aViewStyle, bool Thumbs, bool CreateNewTab,
                             bool CreateTabBackgrnd, int CreateTabOverIdx) {
  std::wstring DisplayName = aDisplayName;
  // 1. A locked tab keeps its folder: the new folder opens in a new foreground tab.
  if (ValidIndex(aIndex) && !CreateNewTab) {
    PFolderItem T = Items(aIndex);
    // The rule fires only for a locked tab that has a PIDL and is given another folder or none.
    // The view state goes into the locked tab, and the write is sent to a new tab that is always
    // brought to the front.
    if (T->Lock && T->FullPIDL && !(aFullPIDL && ILIsEqual(T->FullPIDL.get(), aFullPIDL))) {
      // The focused name belongs to the new folder: the locked tab keeps its own.
      T->OffsetY = aOffsetY;
      T->SortColIndex = SortCol;
      T->AscendingSort = Ascending;
      T->ViewStyle = aViewStyle;
      T->ShowThumb = Thumbs;
      CreateNewTab = true;
      CreateTabBackgrnd = false;
    }
  }
  // 2-3.
  if (CreateNewTab) aIndex = AddTab();
  // With no new tab and an unknown index, nothing is written.
  if (!ValidIndex(aIndex)) return;
  PFolderItem T = Items(aIndex);
  // 4. A locked tab keeps its caption.
  if (T->Lock) DisplayName = T->DisplayName;
  // A copy is made only for a new tab with another valid tab as its source; aFullPIDL, the path
  // and the view arguments are then ignored.
  if (CreateNewTab && ValidIndex(CreateTabOverIdx) && CreateTabOverIdx != aIndex) {
    // 5. A copy of another tab.
    PFolderItem S = Items(CreateTabOverIdx);
    T->SetPIDL(S->FullPIDL.get());
    T->Path = S->Path;
    T->DisplayName = S->DisplayName;
    T->FocusedItem = S->FocusedItem;
    T->OffsetY = S->OffsetY;
    T->SortColIndex = S->SortColIndex;
    T->AscendingSort = S->AscendingSort;
    T->ViewStyle = S->ViewStyle;
    T->ShowThumb = S->ShowThumb;
  } else {
    // 6.
    if (aFullPIDL) {
      T->SetPIDL(aFullPIDL);
      T->Path = aPath;
      // With no path given, the shell's parsing name of the folder is used; without a bound parent
      // the path stays empty.
      if (T->Path.empty() && T->ParentFolder)
        GetDisplayNameOfChild(T->ParentFolder.get(), T->SimplePIDL, SHGDN_FORPARSING, T->Path);
      if (!DisplayName.empty()) {
        T->DisplayName = DisplayName;
      } else {
        std::wstring Name;
        // A given caption is taken as it stands; only names from the shell and captions from paths
        // get their '&' doubled here.
        if (T->ParentFolder) GetDisplayNameOfChild(T->ParentFolder.get(), T->SimplePIDL, SHGDN_NORMAL, Name);
        T->DisplayName = DoubleAmpersands(Name);
      }
    } else {
      T->SetPIDL(nullptr);
      T->Path = aPath;
      T->DisplayName = !DisplayName.empty() ? DisplayName : TabCaptionOfPath(aPath);
    }
    // 7.
    T->FocusedItem = aFocusedItem;
    T->OffsetY = aOffsetY;
    T->SortColIndex = SortCol;
    T->AscendingSort = Ascending;
    T->ViewStyle = aViewStyle;
    T->ShowThumb = Thumbs;
  }
  // 8.
  UpdateTabItem(aIndex);
  // 9.
  if (CreateNewTab && !CreateTabBackgrnd) TabFolderChoose(aIndex);
}

bool TTabFolder::GetTabInfos(int aIndex, PItemIDList& oFullPIDL, std::wstring& oPath, std::wstring& oFocusedItem,
                             int& oSortCol, int& oOffsetY, bool& oAscending, int& oViewStyle, bool& Thumbs) const {
  if (!ValidIndex(aIndex)) return false;
  PFolderItem T = Items(aIndex);
  oFullPIDL = T->FullPIDL.get();
  oPath = T->Path;
  oFocusedItem = T->FocusedItem;
  oSortCol = T->SortColIndex;
  oOffsetY = T->OffsetY;
  oAscending = T->AscendingSort;
  oViewStyle = T->ViewStyle;
  Thumbs = T->ShowThumb;
  return true;
}

std::wstring TTabFolder::ChangePIDL(int aIndex, PItemIDList aFullPIDL) {
  if (!ValidIndex(aIndex)) return std::wstring();
  PFolderItem T = Items(aIndex);
  T->SetPIDL(aFullPIDL);
  std::wstring Name;
  // The path is rebuilt from the new PIDL; when the bind fails, both the path and the caption end
  // up empty.
  T->Path.clear();
  if (T->ParentFolder) {
    GetDisplayNameOfChild(T->ParentFolder.get(), T->SimplePIDL, SHGDN_FORPARSING, T->Path);
    GetDisplayNameOfChild(T->ParentFolder.get(), T->SimplePIDL, SHGDN_NORMAL, Name);
  }
  T->DisplayName = DoubleAmpersands(Name);
  UpdateTabItem(aIndex);
  return T->DisplayName;
}

void TTabFolder::TabFolderChangeID(PItemIDList NewFullPIDL) {
  // Writes into the control's active tab, and also puts the new caption on the client's tab when
  // that index is valid.
  const std::wstring Caption = ChangePIDL(FTabControl->ActiveTabIndex(), NewFullPIDL);
  if (ValidIndex(FCurrentUsedByClient)) FTabControl->Tabs(FCurrentUsedByClient)->SetCaption(Caption);
}

std::wstring TTabFolder::GetHint(int aIndex) const {
  if (!ValidIndex(aIndex)) return std::wstring();
  return Items(aIndex)->DisplayName + L" - " + Items(aIndex)->Path;
}

void TTabFolder::TabFolderChoose(int aIndex) {
  if (Count() == 0) return;
  // An empty list does nothing; any out-of-range index picks the last tab.
  if (!ValidIndex(aIndex)) aIndex = Count() - 1;
  FChoosing = true;
  FTabControl->SetActiveTabIndex(aIndex);
  FChoosing = false;
  FCurrentUsedByClient = aIndex;
  // Makes this tab the most recent: with the counter at 7, choosing it stamps 8.
  Items(aIndex)->Tag = ++FHighestTab;
}

void TTabFolder::TabFolderDelete(int aIndex, int ForceNextSelection) {
  if (!ValidIndex(aIndex)) return;
  DeleteTab(aIndex);
  // Nothing is left to choose once the last tab is gone.
  if (Count() == 0) return;
  int Next = ForceNextSelection;
  // With no forced index, the remaining tab with the highest stamp wins, that is the one chosen or
  // created most recently.
  if (Next < 0) {
    Next = 0;
    for (int i = 1; i < Count(); ++i)
      if (Items(i)->Tag > Items(Next)->Tag) Next = i;
  } else if (Next >= aIndex) {
    --Next;
  }
  TabFolderChoose(Next);
}

void TTabFolder::ToggleLockPageClick(TObject*) {
  // Acts on the tab recorded by the last context popup; clearing it afterwards makes a later call
  // without a popup do nothing.
  if (ValidIndex(TabUnderPopup)) {
    PFolderItem T = Items(TabUnderPopup);
    T->Lock = !T->Lock;
    FTabControl->Tabs(TabUnderPopup)->SetImageIndex(T->Lock ? TabLockImageIndex : -1);
  }
  TabUnderPopup = -1;
}

void TTabFolder::CloseAllUnlockedPageClick(TObject*) {
  // Walks backwards so that deletions do not shift tabs still to be visited, and stops at one tab,
  // so one tab always remains even when none is locked. Each deletion chooses the most recent of
  // the remaining tabs.
  for (int i = Count() - 1; i >= 0 && Count() > 1; --i)
    if (!Items(i)->Lock) TabFolderDelete(i, -1);
}

void TTabFolder::TCFolderTabsContextPopup(TObject*, POINT MousePos, bool&) {
  // ValidIndex in ToggleLockPageClick checks whatever index the control returns here.
  TabUnderPopup = FTabControl->GetTabAtPos(MousePos.x, MousePos.y);
}

// ---------------------------------------------------------------------------------------------
// Persistence

void TTabFolder::LoadFromIni(const std::wstring& IniFileName, const std::wstring& IniSection) {
  std::unique_ptr<TMemIniFile> Ini;
  try {
    Ini = std::make_unique<TMemIniFile>(IniFileName);
  } catch (...) {
    // Any exception while opening leaves the list as it was.
    return;  // the file cannot be read: no tabs; the first navigation makes one
  }
  FVisible = Ini->ReadBool(IniSection, L"Visible", true);
  SetTabAutoFit(Ini->ReadBool(IniSection, L"TabAutoFit", false));
  const int N = Ini->ReadInteger(IniSection, L"Count", 0);
  // The client's change event is held back for the whole load and put back at the end, so
  // restoring the tabs does not navigate the client.
  auto SavedEvent = std::move(OnActiveTabChange);
  OnActiveTabChange = nullptr;
  struct Loaded {
    int Index;
    bool Locked, Active;
  };
  std::vector<Loaded> Tabs;
  // Entries are read by their stored index, but the tabs they make take the next free index, so
  // skipped entries leave no gaps.
  for (int i = 0; i < N; ++i) {
    // A damaged entry (a PIDL text that does not decode and no path) is left out alone.
    try {
      const std::wstring PIDLText = ReadPIDLTextChunks(*Ini, IniSection, TabKey(L"FullPIDL", i));
      const std::wstring Path = Ini->ReadString(IniSection, TabKey(L"Path", i), std::wstring());
      if (PIDLText.empty() && Path.empty()) continue;
      TPIDL PIDL(PIDLText.empty() ? nullptr : StringToPIDL(PIDLText));
      if (!PIDL && Path.empty()) continue;
      const int Index = AddTab();
      PFolderItem T = Items(Index);
      T->SetPIDL(PIDL.get());
      // SetPIDL kept a clone, so the decoded PIDL is freed here.
      PIDL.reset();
      T->Path = Path;
      T->DisplayName = Ini->ReadString(IniSection, TabKey(L"Alias", i), std::wstring());
      T->SortColIndex = Ini->ReadInteger(IniSection, TabKey(L"SortColIndex", i), 0);
      T->AscendingSort = Ini->ReadBool(IniSection, TabKey(L"AscendingSort", i), true);
      T->ViewStyle = Ini->ReadInteger(IniSection, TabKey(L"ViewStyle", i), 3);
      T->ShowThumb = Ini->ReadBool(IniSection, TabKey(L"ShowThumb", i), false);
      // Lock and active state are only collected here and applied in the second pass, once every
      // tab exists.
      Tabs.push_back({Index, Ini->ReadBool(IniSection, TabKey(L"Lock", i), false),
                      Ini->ReadBool(IniSection, TabKey(L"Active", i), true)});
    } catch (...) {
    }
  }
  for (const Loaded& L : Tabs) {
    PFolderItem T = Items(L.Index);
    // The lock is cleared first, so SetTabInfos applies neither the redirect nor the caption rule
    // to a tab being restored.
    T->Lock = false;
    // SetTabInfos resets the tab's own PIDL before cloning its argument, so it gets a copy; the
    // path and the alias are copied for the same reason.
    TPIDL Copy(T->FullPIDL ? ILClone(T->FullPIDL.get()) : nullptr);
    const std::wstring Path = T->Path, Alias = T->DisplayName;
    SetTabInfos(L.Index, Copy.get(), Path, std::wstring(), Alias, T->SortColIndex, 0, T->AscendingSort, T->ViewStyle,
                T->ShowThumb, false, true, -1);
    Copy.reset();
    TabUnderPopup = L.Index;
    // The lock comes back through the popup handler: pointing TabUnderPopup at the tab toggles its
    // cleared lock to set.
    if (L.Locked) ToggleLockPageClick(nullptr);
    TabUnderPopup = -1;
    // Tabs are chosen in order, so the last active entry wins; an entry with no Active key counts
    // as active.
    if (L.Active) TabFolderChoose(L.Index);
  }
  OnActiveTabChange = std::move(SavedEvent);
}

void TTabFolder::SaveToIni(const std::wstring& IniFileName, const std::wstring& IniSection) {
  try {
    // The whole settings file is rewritten: opened with the writers' retries (another writer
    // may hold it for a moment).
    std::unique_ptr<TMemIniFile> File = OpenIniFileRetrying(IniFileName, 5000);
    if (!File) return;
    TMemIniFile& Ini = *File;
    // The old section is erased so that entries beyond the new count do not survive.
    Ini.EraseSection(IniSection);
    Ini.WriteBool(IniSection, L"Visible", FVisible);
    Ini.WriteBool(IniSection, L"TabAutoFit", FTabAutoFit);
    Ini.WriteInteger(IniSection, L"Count", Count());
    for (int i = 0; i < Count(); ++i) {
      PFolderItem T = Items(i);
      std::wstring Parsing;
      if (T->FullPIDL) GetPIDLParsingName(T->FullPIDL.get(), Parsing);
      // A tab without a PIDL, or whose PIDL names an existing file that is not a folder, is stored
      // by its path instead of its PIDL text.
      if (!T->FullPIDL || FileExistsNotFolder(Parsing)) {
        Ini.WriteString(IniSection, TabKey(L"Path", i), T->Path);
      } else {
        std::wstring Text;
        PIDLToString(T->FullPIDL.get(), Text);
        WritePIDLTextChunks(Ini, IniSection, TabKey(L"FullPIDL", i), Text);
      }
      Ini.WriteInteger(IniSection, TabKey(L"SortColIndex", i), T->SortColIndex);
      Ini.WriteBool(IniSection, TabKey(L"AscendingSort", i), T->AscendingSort);
      Ini.WriteInteger(IniSection, TabKey(L"ViewStyle", i), T->ViewStyle);
      Ini.WriteBool(IniSection, TabKey(L"Lock", i), T->Lock);
      // Only the client's tab is marked active, so at most one entry has Active true.
      Ini.WriteBool(IniSection, TabKey(L"Active", i), i == FCurrentUsedByClient);
      Ini.WriteBool(IniSection, TabKey(L"ShowThumb", i), T->ShowThumb);
      Ini.WriteString(IniSection, TabKey(L"Alias", i), T->DisplayName);
    }
    Ini.UpdateFile();
  } catch (...) {
  }
}
