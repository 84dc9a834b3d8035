#include "panel/search/frmSearchFS.h"

#include <shellapi.h>

#include <cstring>
#include <string_view>

#include "foundation/lang/DKLang.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "models/list/clsColumnHeaders.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/dragdrop/DropPIDLSource.h"
#include "platform/rtl/OwnedPIDL.h"

namespace {
constexpr ULONGLONG CountInterval = 1000;  // ms between two count messages

// A folder on a drive or a share, also in the long form.
bool IsFileSystemLocation(const std::wstring& Folder) {
  std::wstring_view F(Folder);
  if (F.rfind(L"\\\\?\\UNC\\", 0) == 0) return true;
  if (F.rfind(L"\\\\?\\", 0) == 0) F.remove_prefix(4);
  return (F.size() >= 2 && F[1] == L':') || F.rfind(L"\\\\", 0) == 0;
}
// Whether Child is an item right inside Parent, by their bytes: the shell's own comparison reads
// the names of the virtual folders above a path (from the registry) for every id it compares.
bool IsDirectChild(PItemIDList Parent, PItemIDList Child) {
  const UINT Ids = ILGetSize(Parent) - sizeof(USHORT);  // without the terminator
  if (ILGetSize(Child) <= Ids + sizeof(USHORT) || std::memcmp(Parent, Child, Ids) != 0) return false;
  auto* Rest = reinterpret_cast<PItemIDList>(reinterpret_cast<BYTE*>(Child) + Ids);
  PItemIDList Next = ILGetNext(Rest);
  return Next && Next->mkid.cb == 0;
}
}  // namespace

TFrmSearchFS::TFrmSearchFS()
    : FCountWnd([this](UINT Msg, WPARAM, LPARAM) {
        if (Msg != WM_SEARCHITEMCOUNT) return false;
        if (TakePendingItems() && LVSync) LVSync->SetItemsCount(Count());
        return true;
      }) {
  TypeNamesWithExtension = false;  // the type column shows the bare type
  FillHeaderCols();
}

TFrmSearchFS::~TFrmSearchFS() {
  CloseFS();
  ClearFSItems();
  ReleaseMatchParent();
}

void TFrmSearchFS::FillHeaderCols() {
  struct Col {
    const wchar_t* Constant;
    int Width;
    TAlignment Alignment;
    std::uint32_t Flags;
  } const cols[] = {
      {L"QZListColName", 150, taLeftJustify, 0},    {nullptr, 20, taLeftJustify, 0x100},
      {L"QZCommFullpath", 300, taLeftJustify, 0},   {L"QZListColSize", 100, taRightJustify, 0},
      {L"QZListColType", 150, taLeftJustify, 0},    {L"QZListColModifDT", 120, taRightJustify, 0},
      {L"QZListColLastDT", 120, taRightJustify, 0}, {L"QZListColCreatDT", 120, taRightJustify, 0},
      {L"QZListColAttrs", 50, taLeftJustify, 0},
  };
  HeaderCol.clear();
  for (const Col& c : cols)
    HeaderCol.push_back({c.Constant ? GetLangConstant(c.Constant) : std::wstring(), c.Alignment, c.Width, c.Flags});
}

void TFrmSearchFS::BuildColumnHeaders() {
  TQZColumnHeader* headers = LVSync ? LVSync->GetQZColumnHeaders() : nullptr;
  if (!headers) return;
  headers->ClearList();
  for (size_t i = 0; i < HeaderCol.size(); ++i) {
    const THeaderDetails& h = HeaderCol[i];
    // The hidden flag is the shell's column state bit, which the column set understands.
    headers->AddColumn(h.Caption, h.Width, h.Alignment, static_cast<int>(i), h.Flags ? SHCOLSTATE_HIDDEN : 0);
  }
  headers->ApplyColumnTitles(false);
  headers->IsDefaultColumns = true;
}

void TFrmSearchFS::LanguageHasChanged() {
  FillHeaderCols();
  BuildColumnHeaders();
}

void TFrmSearchFS::InitFS(TListModelView* LVSyncsManager, TWinControl* ThreadCallbackDestinator) {
  TIShellFolderList::InitFS(LVSyncsManager, ThreadCallbackDestinator);
  BuildColumnHeaders();
  if (!FFindFile) FFindFile = std::make_unique<TFindFileWQZ>();
  FFindFile->Threaded = true;
  FFindFile->OnSearchBegin = [this](TObject* S) { HandleSearchBegin(S); };
  FFindFile->OnFileMatchEx = [this](TObject* S, const TFileDetails& D, const WIN32_FIND_DATAW& F, PItemIDList P) {
    HandleFileMatchEx(S, D, F, P);
  };
  FFindFile->OnFolderChange = [this](TObject* S, const std::wstring& F, TFolderIgnore& I) {
    HandleFolderChange(S, F, I);
  };
  FFindFile->OnSearchFinish = [this](TObject* S) { HandleSearchFinish(S); };
  FreePIDL(FullPIDL);
  FullPIDL = DesktopPIDL ? ILClone(DesktopPIDL) : nullptr;
  Path.clear();
  PathIsVirtualFolder = false;
  EnumFileSystemTroughShell = false;
  SetSortFolders(true);
}

void TFrmSearchFS::CloseFS() {
  // The worker hands items over until it ends: stop it before the list goes.
  FFindFile.reset();
  DropPendingItems();
  SingletonFile.reset();
  FreePIDL(FullPIDL);
}

// ---------------------------------------------------------------------------------------------
// Search control
// ---------------------------------------------------------------------------------------------

void TFrmSearchFS::SearchStart() {
  if (!FFindFile || FFindFile->Busy()) return;
  if (Requests) Requests->Flush(this);
  if (LVSync) LVSync->SetItemsCount(0);
  DropPendingItems();
  ClearFSItems();
  ForgetTypeNames();
  FocusedIndex = 0;
  NbrOfFiles = NbrOfFolders = NbrOfSelectedItems = 0;
  TotFileSize = TotFolderSize = TotItemSize = TotSelectedItemSize = 0;
  // The end of the run sorts by name: the rows are sorted so while they come, on a thread of
  // the model's, and that sort finds its order made.
  SetSortColumnIndex(0);
  BeginSortAhead();
  FFindFile->Execute();
}

void TFrmSearchFS::SearchAbort() {
  if (FFindFile) FFindFile->Abort();
}

void TFrmSearchFS::ReleaseMatchParent() {
  FMatchParent.reset();
  FMatchParentPIDL.reset();
}

void TFrmSearchFS::HandleSearchBegin(TObject* Sender) {
  ReleaseMatchParent();
  FMatchNames.reset();  // the user's settings may have changed since the last search
  if (OnSearchBegin) OnSearchBegin(Sender);
  SingletonFile = std::make_unique<std::unordered_set<std::wstring>>();
  FOverlapping = FFindFile && FFindFile->Criteria().Files.TargetPaths().Count() > 1;
  fPostedOnce = false;
  FFoundCount = 0;
}

void TFrmSearchFS::HandleFolderChange(TObject* Sender, const std::wstring& Folder, TFolderIgnore& IgnoreFolder) {
  if (OnFolderChange) OnFolderChange(Sender, Folder, IgnoreFolder);
}

void TFrmSearchFS::HandleFileMatchEx(TObject* Sender, const TFileDetails& FileInfo, const WIN32_FIND_DATAW& FindData,
                                     PItemIDList aPIDL) {
  // Overlapping targets report a path twice; it is listed once.
  // Lower-cased through the content search's table (the system's lower case of every unit, built
  // once): asking the system per match cost a quarter second per 100,000 matches under Wine.
  // One target's walk never reports a path twice: its matches are not looked up.
  if (!SingletonFile) return;
  if (FOverlapping) {
    const std::uint16_t* lower = SearchCharTables().WideLower.data();
    std::wstring key = FileInfo.Location + L"\\" + FileInfo.Name;
    for (wchar_t& c : key) c = static_cast<wchar_t>(lower[static_cast<std::uint16_t>(c)]);
    if (!SingletonFile->insert(std::move(key)).second) return;
  }
  AddFoundItem(FileInfo, FindData, aPIDL);
  const ULONGLONG now = GetTickCount64();
  if (!fPostedOnce || now - fLastListUpdate > CountInterval) {
    PostMessageW(FCountWnd.Handle(), WM_SEARCHITEMCOUNT, static_cast<WPARAM>(FFoundCount), 0);
    fLastListUpdate = now;
    fPostedOnce = true;
  }
  if (OnFileMatch) OnFileMatch(Sender, FileInfo);
}

void TFrmSearchFS::AddFoundItem(const TFileDetails& FileInfo, const WIN32_FIND_DATAW& FindData, PItemIDList aPIDL) {
  PFSItem item = NewFSItem();
  item->FullID = FFindFile ? FFindFile->TakeMatchPIDL(aPIDL) : ILClone(aPIDL);
  IShellFolder* parent = nullptr;
  PItemIDList last = nullptr;
  TComPtr<IShellFolder> bound;  // bound for this match: kept for the folder's next matches, else released
  // Matches come folder by folder: the folder is bound once for its matches, and their shown names
  // are asked of it once per kind of entry, as the folder listing does.
  if (FMatchParent && item->FullID && IsDirectChild(FMatchParentPIDL.get(), item->FullID)) {
    parent = FMatchParent.get();
    last = ILFindLastID(item->FullID);
  } else {
    ReleaseMatchParent();
    // The engine has the folder of a match that its walk found bound already: binding it again
    // from the desktop costs the shell a look-up of every level above.
    IShellFolder* found = FFindFile ? FFindFile->MatchShellFolder() : nullptr;
    PItemIDList foundPIDL = FFindFile ? FFindFile->MatchFolderPIDL() : nullptr;
    if (found && foundPIDL && item->FullID && IsDirectChild(foundPIDL, item->FullID)) {
      found->AddRef();
      bound.reset(found);
      last = ILFindLastID(item->FullID);
    } else {
      IShellFolder* raw = nullptr;
      BindToParentFolder(item->FullID, DesktopFolder, raw, last);
      if (raw == DesktopFolder && raw) raw->AddRef();  // lent by the shell: a reference of our own
      bound.reset(raw);
    }
    parent = bound.get();
    if (parent && last) {
      FMatchParent = std::move(bound);
      FMatchParentPIDL.reset(ILClone(item->FullID));
      ILRemoveLastID(FMatchParentPIDL.get());
      if (FMatchNames)
        FMatchNames->SetFolder(parent);
      else
        FMatchNames = std::make_unique<qzshell::TShownNames>(parent, true);
    }
  }
  if (parent) parent->AddRef();  // the item keeps a reference of its own
  item->ShellFolder = parent;
  item->ID = last;
  item->SetFileData(FindData);
  // Names the shell gives file-system entries by their kind; anything else is asked each time.
  if (parent && last && FMatchNames && FindData.dwFileAttributes != 0 && IsFileSystemLocation(FileInfo.Location)) {
    SFGAOF attrs = 0;
    FMatchNames->Describe(last, FindData, item->DisplayName, attrs);
  } else if (parent && last) {
    GetDisplayNameOfChild(parent, last, SHGDN_INFOLDER, item->DisplayName);
  }
  if (item->DisplayName.empty()) item->DisplayName = FileInfo.Name;
  item->FullPath = FileInfo.Location + FileInfo.Name;
  if (item->FullPath.rfind(L"\\\\?\\", 0) == 0) item->FullPath.erase(0, 4);
  item->IsFolder = (FindData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  item->IsFileSystem = true;
  item->LVSize = item->IsFolder ? LVSizeFolder : GetSizeFromFindData(FindData, true);
  item->IndexInList = FFoundCount++;  // the list is empty when a search starts
  std::lock_guard<std::mutex> lock(FPendingLock);
  FPending.push_back(item);
}

bool TFrmSearchFS::TakePendingItems() {
  std::vector<PFSItem> items;
  {
    std::lock_guard<std::mutex> lock(FPendingLock);
    items.swap(FPending);
  }
  for (PFSItem i : items) Add(i);
  FeedSortAhead(false);
  return !items.empty();
}

void TFrmSearchFS::DropPendingItems() {
  std::vector<PFSItem> items;
  {
    std::lock_guard<std::mutex> lock(FPendingLock);
    items.swap(FPending);
  }
  for (PFSItem& i : items) DisposeFSItem(i);
}

void TFrmSearchFS::HandleSearchFinish(TObject* Sender) {
  ReleaseMatchParent();
  TakePendingItems();
  FeedSortAhead(true);
  if (LVSync) {
    LVSync->BeginUpdate();
    LVSync->SetItemsCount(Count());
  }
  if (Count() > 0) {
    SetFocusedItem(0, false);
    if (Count() >= 2) {
      SetSortColumnIndex(0);
      SortItems();
      if (LVSync) LVSync->RepaintAll();
    }
    SetFocusedItem(0, true);
  }
  EndSortAhead(false);  // a list too short to sort leaves it
  if (LVSync) LVSync->EndUpdate();
  SingletonFile.reset();
  if (OnSearchFinish) OnSearchFinish(Sender);
  Beep();
}

// ---------------------------------------------------------------------------------------------
// Rows and columns
// ---------------------------------------------------------------------------------------------

void TFrmSearchFS::FillSortColumn(int Column) {
  for (PFSItem item : FItems) {
    if (!item->Empty) continue;
    if (Column == 4 && !item->GotTypeName) {
      TypeNameOf(item);
      item->GotTypeName = true;
    } else if (Column == 8) {
      AttributesToText(item->FileData.ToFindData(), item->Ext().LVAttrs);
    }
  }
}

void TFrmSearchFS::InitFSItems(int StartIndex, int EndIndex) {
  for (int i = std::max(StartIndex, 0); i <= EndIndex && i < Count(); ++i) {
    PFSItem item = Items(i);
    if (!item->Empty) continue;
    const WIN32_FIND_DATAW FindData = item->FileData.ToFindData();
    if (!item->GotTypeName) {
      TypeNameOf(item);
      item->GotTypeName = true;
    }
    TFSItemExt& Ext = item->Ext();
    GetModifiedDateText(FindData, Ext.LVModifDate);
    GetAccessedDateText(FindData, Ext.LVAccessDate);
    GetCreatedDateText(FindData, Ext.LVCreatDate);
    AttributesToText(FindData, Ext.LVAttrs);
    item->Empty = false;
  }
}

void TFrmSearchFS::GetColumnText(PFSItem Item, int Column, std::wstring& Text) {
  Text.clear();
  if (!Item) return;
  if (Item->Empty && (Column == 4 || Column == 8)) InitFSItems(Item->IndexInList, Item->IndexInList);
  switch (Column) {
    case 0: Text = Item->DisplayName; break;
    case 2: Text = Item->FullPath; break;
    case 4: Text = Item->TypeName(); break;
    case 8: Text = Item->LVAttrs(); break;
    default: break;
  }
}

void TFrmSearchFS::GetColumnDate(PFSItem Item, int Column, FILETIME& Time) {
  Time = FILETIME{};
  if (!Item) return;
  if (Column == 5) Time = Item->FileData.ftLastWriteTime;
  if (Column == 6) Time = Item->FileData.ftLastAccessTime;
  if (Column == 7) Time = Item->FileData.ftCreationTime;
}

const std::wstring* TFrmSearchFS::ColumnTextInItem(PFSItem Item, int Column) {
  if (!Item) return nullptr;
  switch (Column) {
    case 0: return &Item->DisplayName;
    case 2: return &Item->FullPath;
    case 4: return &Item->TypeName();
    case 8: return &Item->LVAttrs();
    default: return nullptr;
  }
}

int64 TFrmSearchFS::GetColumnSize(PFSItem Item, int Column) { return Item && Column == 3 ? Item->LVSize : -1; }

void TFrmSearchFS::ListviewGetText(unsigned Index, int Column, std::wstring& CellText, std::uint8_t FormatSizeSetting) {
  CellText.clear();
  if (static_cast<int>(Index) >= Count()) return;
  if (LVSync && LVSync->GetQZColumnHeaders()) LVSync->GetQZColumnHeaders()->IsDefaultColumns = true;
  PFSItem item = Items(static_cast<int>(Index));
  if (Column == 2) {
    CellText = item->FullPath;
    return;
  }
  // The other columns are a folder listing's, one place further right after the full path.
  const int c = Column < 2 ? Column : Column - 1;
  if (item->Empty) InitFSItems(static_cast<int>(Index), static_cast<int>(Index));
  switch (c) {
    case 0: CellText = item->DisplayName; break;
    case 2:
      if (item->LVSize >= 0) CellText = FormatFileSize(FormatSizeSetting, static_cast<double>(item->LVSize));
      break;
    case 3: CellText = item->TypeName(); break;
    case 4: CellText = item->LVModifDate(); break;
    case 5: CellText = item->LVAccessDate(); break;
    case 6: CellText = item->LVCreatDate(); break;
    case 7: CellText = item->LVAttrs(); break;
    default: break;
  }
}

void TFrmSearchFS::SortList(int ColumnIndex) {
  // Rows keep coming while the engine runs; the end of the run sorts by name.
  if (FFindFile && FFindFile->Busy()) return;
  if (ColumnIndex == FSortColumnIndex)
    SetSortOrderAsc(!FSortOrderAsc);
  else
    SetSortOrderAsc(true);
  SetSortColumnIndex(ColumnIndex);
  SortItems();
  SetHeaderIcon(ColumnIndex, FSortOrderAsc);
  if (LVSync) LVSync->RepaintAll();
}

int TFrmSearchFS::ComparePIDLs(int ColumnIndex, PItemIDList PIDL1, PItemIDList PIDL2) {
  if (!DesktopFolder) return 0;
  const HRESULT hr = DesktopFolder->CompareIDs(static_cast<LPARAM>(ColumnIndex), PIDL1, PIDL2);
  return FAILED(hr) ? 0 : static_cast<short>(HRESULT_CODE(hr));
}

std::wstring TFrmSearchFS::GetItemName(PFSItem FSItem, bool FullPath) {
  if (!FSItem) return std::wstring();
  return FullPath ? FSItem->FullPath : FSItem->DisplayName;
}
std::wstring TFrmSearchFS::GetItemName(int Index, bool FullPath) { return GetItemName(GetFSItem(Index), FullPath); }
std::wstring TFrmSearchFS::GetItemName(bool FullPath) { return GetItemName(GetFSItemFocused(), FullPath); }

void TFrmSearchFS::GetHintText(unsigned ItemIndex, std::wstring& MyHintText) {
  MyHintText.clear();
  PFSItem item = GetFSItem(static_cast<int>(ItemIndex));
  if (!item) return;
  if (item->sInfoTip().empty() && item->ShellFolder && item->ID)
    GetInfoTipOfChild(item->ShellFolder, item->ID, item->Ext().sInfoTip, std::wstring());
  MyHintText = item->sInfoTip();
  if (!MyHintText.empty()) MyHintText += L"\r\n";
  MyHintText += item->FullPath;
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

void TFrmSearchFS::ListViewDblClick() {
  PFSItem item = GetFSItemFocused();
  if (!item) return;
  if (item->IsFolder) {
    if (OnFolderToOpen) OnFolderToOpen(this, item->FullID, nullptr);
    return;
  }
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_INVOKEIDLIST;
  sei.lpIDList = item->FullID;
  sei.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&sei) && ShowError) ShowError(SysErrorMessage(GetLastError()));
}

bool TFrmSearchFS::IsItemRenamable(unsigned ItemIndex) {
  PFSItem item = GetFSItem(static_cast<int>(ItemIndex));
  return item && item->ShellFolder && item->ID && CanRenameChild(item->ShellFolder, item->ID);
}

std::wstring TFrmSearchFS::GetDisplaynameForRenaming(unsigned ItemIndex) {
  PFSItem item = GetFSItem(static_cast<int>(ItemIndex));
  if (!item) return std::wstring();
  std::wstring name;
  if (item->ShellFolder && item->ID)
    GetDisplayNameOfChild(item->ShellFolder, item->ID, SHGDN_INFOLDER | SHGDN_FOREDITING, name);
  return name.empty() ? item->DisplayName : name;
}

void TFrmSearchFS::ShowRenameSuccess(const std::wstring& Text) { ShowTaskMessageBox(Text, MB_OK | MB_ICONINFORMATION); }

bool TFrmSearchFS::RenameItem(unsigned ItemIndex, const std::wstring& NewName) {
  PFSItem item = GetFSItem(static_cast<int>(ItemIndex));
  if (!item || !item->ShellFolder || !item->ID || NewName.empty()) return false;
  // The item's own folder is the model's path while the name changes.
  Path = ExtractFilePath(item->FullPath);
  TAbsolutePIDL newID;
  const HRESULT hr = item->ShellFolder->SetNameOf(nullptr, item->ID, NewName.c_str(), SHGDN_INFOLDER, &newID);
  newID.reset();
  Path.clear();
  if (FAILED(hr)) {
    if (ShowError) ShowError(SysErrorMessage(HRESULT_CODE(hr)));
    return false;
  }
  // The list keeps the old name: the search has to run again to show the new one.
  ShowRenameSuccess(GetLangConstant(L"QZListFindRenameSuccess"));
  return true;
}

void TFrmSearchFS::ShowProperties(bool ForParentFolder) {
  if (ForParentFolder) return;
  for (int i = 0; i < Count(); ++i) {
    PFSItem item = Items(i);
    if (!item->Selected) continue;
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_INVOKEIDLIST;
    sei.lpVerb = L"properties";
    sei.lpIDList = item->FullID;
    sei.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&sei);
  }
}

void TFrmSearchFS::GetItemCapabilities(int ItemIndex, bool& Renamable, bool& Movable, bool& Copiable, bool& Recyclable,
                                       bool& Deletable, bool& ParentIsTarget) {
  Renamable = Movable = Copiable = Recyclable = Deletable = ParentIsTarget = false;
  PFSItem item = GetFSItem(ItemIndex);
  if (!item || !item->ShellFolder || !item->ID) return;
  Renamable = CanRenameChild(item->ShellFolder, item->ID);
  Movable = CanMoveChild(item->ShellFolder, item->ID);
  Copiable = CanCopyChild(item->ShellFolder, item->ID);
  Deletable = CanDeleteChild(item->ShellFolder, item->ID);
  Recyclable = Deletable && item->IsFileSystem;
}

// ---------------------------------------------------------------------------------------------
// Operations, clipboard, drags and drops
// ---------------------------------------------------------------------------------------------

bool TFrmSearchFS::LaunchFileOperation(PItemIDList FullPIDLCible, TNotifyEvent OnFileOpCreated,
                                       TNotifyEvent OnFileOpLaunched, TNotifyEvent OnFileOpDestroyed,
                                       TOperationBetweenFrames OperationType, bool bBackGround, bool bSilent, bool) {
  // The listed folder is the desktop: it is never what an operation on the results acts on.
  return TIShellFolderList::LaunchFileOperation(FullPIDLCible, std::move(OnFileOpCreated), std::move(OnFileOpLaunched),
                                                std::move(OnFileOpDestroyed), OperationType, bBackGround, bSilent,
                                                false);
}

bool TFrmSearchFS::ItemsToClipboard(TDropPIDLSource* DDSource, bool Cut) {
  if (!DDSource) return false;
  std::vector<LPCITEMIDLIST> Items;
  for (PFSItem Item : CommandItems())
    if (Item->FullID) Items.push_back(Item->FullID);
  if (Items.empty()) {
    AskUser(GetLangConstant(L"QZErrNoItemSelected"), MB_ICONWARNING);
    return false;
  }
  DDSource->SetPIDLs(DesktopPIDL, Items);
  const bool Ok = DDSource->CopyToClipboard(Cut);
  DDSource->Clear();
  return Ok;
}

void TFrmSearchFS::BeginDrag(TDropPIDLSource* DDSource) {
  if (!DDSource) return;
  PFSItem Focused = GetFSItemFocused();
  const bool TempSelect = Focused && !Focused->IsUpDir && !Focused->Selected;
  if (TempSelect) Focused->Selected = true;
  std::vector<LPCITEMIDLIST> Items;
  for (PFSItem Item : FItems)
    if (Item->Selected && !Item->IsUpDir && Item->FullID) Items.push_back(Item->FullID);
  try {
    if (!Items.empty()) {
      DDSource->SetPIDLs(DesktopPIDL, Items);
      DDSource->Execute();
      DDSource->Clear();
    }
  } catch (...) {
    if (TempSelect) Focused->Selected = false;
    throw;
  }
  if (TempSelect) Focused->Selected = false;
}

void TFrmSearchFS::DoDrop(TDropComboTarget* DDTarget, TShiftState ShiftState, POINT Point, int& Effect,
                          bool DragDropFromThisApp, TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                          TNotifyEvent OnFileOpDestroyed) {
  // Only a found item takes a drop, and only of shell items; the results as a whole are no
  // folder that data without items could be written into.
  const bool OnRow = !(Point.x == -1 && Point.y == -1) && LVSync && GetFSItem(LVSync->GetItemAt(Point.x, Point.y));
  if (!DDTarget || !OnRow || DDTarget->PIDLCount() < 2) {
    Effect = 0;
    ClearDragOverItem();
    return;
  }
  TIShellFolderList::DoDrop(DDTarget, ShiftState, Point, Effect, DragDropFromThisApp, std::move(OnFileOpCreated),
                            std::move(OnFileOpLaunched), std::move(OnFileOpDestroyed));
}
