/*
 * Holds the list of file items behind a file-list frame and keeps each item's IndexInList equal to
 * its position. It sorts that list by the chosen column, applies name, date and attribute filters
 * to the selection, and tracks the focused row and the row under a drag. It also takes background
 * thumbnail, icon and online-status answers back onto their items. When a listview sync object is
 * set it supplies the focus, row count, hit-testing and repaints; without one, FocusedIndex stands
 * in for the focus. A shared alternative view gets items, focus, selection and icon changes only
 * while it names this model as its current source.
 */
#include "models/uBaseFrmLVModel.h"

#include <shlwapi.h>

#include <algorithm>

#include "foundation/QuazelbrookSetting.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/SysUtils.h"

// Shared by every model: -1 means no custom ".." icon, and SetUpDirIcons sets it.
int UpDirIconIndex = -1;
TThumbHolder UpDirThumbnail;

namespace {

// Once a small icon has been found, later SetUpDirIcons calls keep it. Until then each call tries
// again and resets the index to -1 when the file is missing.
bool UpDirSmallIconSettled = false;

// True only for an existing path that is not a directory. A missing path gives
// INVALID_FILE_ATTRIBUTES and so false.
bool FileExistsW(const std::wstring& Name) {
  DWORD A = GetFileAttributesW(Name.c_str());
  return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}

// Called without NORM_IGNORECASE, so case counts here, unlike the file-name check in
// ItemMatchesFilter.
bool SameText(const std::wstring& A, const std::wstring& B) {
  return CompareStringW(LOCALE_USER_DEFAULT, 0, A.c_str(), static_cast<int>(A.size()), B.c_str(),
                        static_cast<int>(B.size())) == CSTR_EQUAL;
}

// A null on either side is never equal, so two null PIDLs do not match.
bool SamePIDL(PItemIDList A, PItemIDList B) { return A && B && ILIsEqual(A, B); }

// Both ends of the range are inclusive.
bool InRange(const FILETIME& T, const FILETIME& From, const FILETIME& To) {
  return CompareFileTime(&T, &From) >= 0 && CompareFileTime(&T, &To) <= 0;
}

enum class TSortKind { Text, Date, Size, Shell };

}  // namespace

// One row as the sort compares it: the values of the sort column, read once before sorting.
struct TCommonFrmLVModel::TSortKey {
  // A null Item makes CompareSortKeys return 0 for this key against anything.
  PFSItem Item = nullptr;
  std::wstring Text;  // text columns
  // Filled only when the sort column is not 0.
  std::wstring Name;  // column 0, which breaks ties of the other columns
  int64 Size = 0;
  FILETIME Time{};
};

namespace {
// State of one sort (or one comparison), so that the comparison does not ask it again per pair.
struct TSortState {
  TSortKind Kind = TSortKind::Text;
  bool InComputer = false;
};
// CompareSortKeys and FillSortKey read this, so SortStateOf must be stored into it on the same
// thread before keys are filled or compared.
thread_local TSortState SortState;
}  // namespace

TCommonFrmLVModel::TCommonFrmLVModel() {
  ShowError = [](const std::wstring& Text) { ShowAppMessage(Text, 1); };
}

TCommonFrmLVModel::~TCommonFrmLVModel() {
  // The derived parts are gone already: only this class's own clearing is possible here.
  TCommonFrmLVModel::ClearFSItems();
  FreePIDL(FullPIDL);
}

// Turns every filter off and sets an ascending, logical-order sort. LVSync may be null, and the
// methods then fall back to FocusedIndex and Count().
void TCommonFrmLVModel::InitFS(TListModelView* LVSyncsManager, TWinControl* ThreadCallbackDestinator) {
  FCanCalcDirSize = true;
  LVSync = LVSyncsManager;
  FThreadCallbackDestinator = ThreadCallbackDestinator;
  FilterAttrs.bFilterOnFN = false;
  FilterAttrs.bFilterOnModDate = false;
  FilterAttrs.bFilterOnCreatDate = false;
  FilterAttrs.bFilterOnLastAccDate = false;
  FilterAttrs.bFilterOnAttr = false;
  SetSortOrderAsc(true);
  FSortWithLogicalOrder = true;
  PathIsVirtualFolder = true;
  FIsWindowsFS = true;
  BoldedListItem = nullptr;
}

// Several models can share one view: only the model it currently names may change it.
bool TCommonFrmLVModel::AlternativeViewIsMine() const {
  return FAlternativeView && FAlternativeView->CurrentSource() == this;
}

// ---------------------------------------------------------------------------------------------
// Items

void TCommonFrmLVModel::ClearFSItems() {
  // No answer may reach an item once it is freed.
  if (Requests) Requests->Flush(this);
  // A view that shows another model is left alone.
  if (AlternativeViewIsMine()) FAlternativeView->Clear();
  for (PFSItem& Item : FItems) {
    // Null and self-managed items are not freed, but their pointers are still dropped by the clear
    // below.
    if (!Item || Item->SelfManaged) continue;
    try {
      DisposeFSItem(Item);
    } catch (...) {
      // One bad item must not keep the others.
    }
  }
  FItems.clear();
  // BoldedListItem pointed into the freed list.
  BoldedListItem = nullptr;
}

PFSItem TCommonFrmLVModel::GetFSItem(int ItemIdx) {
  // Negative or too-large indexes give null rather than throwing.
  if (ItemIdx < 0 || ItemIdx >= Count()) return nullptr;
  return FItems[static_cast<size_t>(ItemIdx)];
}

PFSItem TCommonFrmLVModel::GetFSItem(PItemIDList PIDL) {
  if (!PIDL) return nullptr;
  for (PFSItem Item : FItems)
    if (SamePIDL(Item->FullID, PIDL)) return Item;
  return nullptr;
}

PFSItem TCommonFrmLVModel::GetFSItemFocused() {
  int Index = LVSync ? LVSync->GetFocusedItemIndex() : static_cast<int>(FocusedIndex);
  return Index < 0 ? nullptr : GetFSItem(Index);
}

void TCommonFrmLVModel::InvalidateNodeIcon(PFSItem FSItem) {
  // Repaints by IndexInList, which SortItems keeps in step with the item's position.
  if (LVSync && FSItem) LVSync->RepaintItem(FSItem->IndexInList);
}

void TCommonFrmLVModel::ThumbnailReady(PFSItem Item) {
  InvalidateNodeIcon(Item);
  if (AlternativeViewIsMine()) FAlternativeView->ThumbGenerated(Item);
}

void TCommonFrmLVModel::IconReady(PFSItem Item) {
  InvalidateNodeIcon(Item);
  if (AlternativeViewIsMine()) FAlternativeView->IconGenerated(Item);
}

// Claims the view for this model and rebuilds it from FItems. EndUpdate runs on both the normal
// and the throwing path, so a failure does not leave the view locked.
void TCommonFrmLVModel::RefreshAlternativeView() {
  if (!FAlternativeView) return;
  FAlternativeView->SetCurrentSource(this);
  FAlternativeView->BeginUpdate();
  try {
    FAlternativeView->Clear();
    for (PFSItem Item : FItems) FAlternativeView->AddItem(Item);
  } catch (...) {
    FAlternativeView->EndUpdate();
    throw;
  }
  FAlternativeView->EndUpdate();
}

// ---------------------------------------------------------------------------------------------
// Sorting

int TCommonFrmLVModel::CompareNames(const std::wstring& A, const std::wstring& B, bool Logical) {
  // StrCmpLogicalW compares digit runs as numbers, so "file2" sorts before "file10".
  // CompareStringW returns 1, 2 or 3, so subtracting CSTR_EQUAL (2) maps this to -1, 0 or 1.
  if (Logical) return StrCmpLogicalW(A.c_str(), B.c_str());
  return CompareStringW(LOCALE_USER_DEFAULT, 0, A.c_str(), static_cast<int>(A.size()), B.c_str(),
                        static_cast<int>(B.size())) - CSTR_EQUAL;
}

// Reads only the value that the current sort kind compares. Shell sorting needs none, because
// ComparePIDLs works on the item IDs directly.
void TCommonFrmLVModel::FillSortKey(TSortKey& Key, PFSItem Item, bool WithName) {
  Key.Item = Item;
  if (!Item) return;
  switch (SortState.Kind) {
    case TSortKind::Text: GetColumnText(Item, FSortColumnIndex, Key.Text); break;
    case TSortKind::Date: GetColumnDate(Item, FSortColumnIndex, Key.Time); break;
    case TSortKind::Size: Key.Size = GetColumnSize(Item, FSortColumnIndex); break;
    case TSortKind::Shell: break;
  }
  if (WithName) GetColumnText(Item, 0, Key.Name);
}

// The ".." row comes first. Then, outside virtual folders, rows with no attributes come first.
// Then folders come before files. These three rules ignore the sort direction.
int TCommonFrmLVModel::CompareSortKeys(const TSortKey& K1, const TSortKey& K2) {
  PFSItem I1 = K1.Item, I2 = K2.Item;
  if (!I1 || !I2 || I1 == I2) return 0;
  if (I1->IsUpDir) return -1;
  if (I2->IsUpDir) return 1;
  if (!PathIsVirtualFolder) {
    bool NoAttr1 = I1->FileData.dwFileAttributes == 0, NoAttr2 = I2->FileData.dwFileAttributes == 0;
    if (NoAttr1 != NoAttr2) return NoAttr1 ? -1 : 1;
  }
  if (I1->IsFolder != I2->IsFolder) return I1->IsFolder ? -1 : 1;
  // Unless FbSortFolders is set, folders are ordered by name and not by column, except in the
  // Computer folder, where drives follow the column.
  if (!FbSortFolders && !SortState.InComputer && I1->IsFolder)
    return CompareNames(I1->DisplayName, I2->DisplayName, FSortWithLogicalOrder);
  int C = 0;
  switch (SortState.Kind) {
    case TSortKind::Shell: C = ComparePIDLs(FSortColumnIndex, I1->ID, I2->ID); break;
    case TSortKind::Date: C = CompareFileTime(&K1.Time, &K2.Time); break;
    // Gives -1, 0 or 1 without a subtraction that could overflow int64.
    case TSortKind::Size: C = (K1.Size > K2.Size) - (K1.Size < K2.Size); break;
    case TSortKind::Text: C = CompareNames(K1.Text, K2.Text, FSortWithLogicalOrder); break;
  }
  int Result = FSortOrderAsc ? C : -C;
  // The name tie-break is not negated. For example, two 10-byte files "b" and "a", sorted by size
  // in descending order, still come out "a" then "b".
  if (FSortColumnIndex != 0 && Result == 0) Result = CompareNames(K1.Name, K2.Name, FSortWithLogicalOrder);
  return Result;
}

// Shell columns win over date and size; anything else sorts as text. InComputer is set only when
// the current folder is DrivesPIDL.
static TSortState SortStateOf(TBaseFrmLVModel& Model, int Column, PItemIDList FullPIDL) {
  TSortState S;
  if (Model.ColumnsAreShell()) S.Kind = TSortKind::Shell;
  else if (Model.ColumnIsDate(Column)) S.Kind = TSortKind::Date;
  else if (Model.ColumnIsSize(Column)) S.Kind = TSortKind::Size;
  S.InComputer = SamePIDL(FullPIDL, DrivesPIDL);
  return S;
}

// A one-off comparison: it loads details only for these two rows and recomputes the sort state on
// every call.
int TCommonFrmLVModel::CompareFSItems(PFSItem Item1, PFSItem Item2) {
  if (!Item1 || !Item2 || Item1 == Item2) return 0;
  if (FSortColumnIndex != 0) {
    // Only these two rows need their details, not the whole list.
    InitFSItems(Item1->IndexInList, Item1->IndexInList);
    InitFSItems(Item2->IndexInList, Item2->IndexInList);
  }
  SortState = SortStateOf(*this, FSortColumnIndex, FullPIDL);
  TSortKey K1, K2;
  FillSortKey(K1, Item1, FSortColumnIndex != 0);
  FillSortKey(K2, Item2, FSortColumnIndex != 0);
  return CompareSortKeys(K1, K2);
}

void TCommonFrmLVModel::SortItems() {
  const int N = Count();
  if (N > 1) {
    // Every row gets its details once, before sorting, not inside each comparison.
    if (FSortColumnIndex != 0) InitFSItems(0, (LVSync ? LVSync->GetItemsCount() : N) - 1);
    SortState = SortStateOf(*this, FSortColumnIndex, FullPIDL);
    // Order points into Keys, so Keys must not grow while Order is in use.
    std::vector<TSortKey> Keys(static_cast<size_t>(N));
    std::vector<const TSortKey*> Order(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) {
      FillSortKey(Keys[i], FItems[i], FSortColumnIndex != 0);
      Order[i] = &Keys[i];
    }
    // A merge sort: it cannot run off the range even if a shell comparison is inconsistent.
    std::stable_sort(Order.begin(), Order.end(),
                     [this](const TSortKey* A, const TSortKey* B) { return CompareSortKeys(*A, *B) < 0; });
    // Writes the sorted order back into FItems.
    for (int i = 0; i < N; ++i) FItems[i] = Order[i]->Item;
  }
  // Runs even for 0 or 1 items, so a lone item still gets index 0.
  for (int i = 0; i < N; ++i) FItems[i]->IndexInList = i;
  if (FAlternativeView) RefreshAlternativeView();
}

// ---------------------------------------------------------------------------------------------
// Filters and selection

bool TCommonFrmLVModel::ItemMatchesFilter(const WIN32_FIND_DATAW& FindData, const TFilterAttributes& F) {
  const DWORD Attrs = FindData.dwFileAttributes;
  if (!F.bFilterOnFNIncFolder && ((Attrs & FILE_ATTRIBUTE_DIRECTORY) || Attrs == 0)) return true;
  if (F.bFilterOnFN) {
    // As a side effect it stores the pattern in Filter when the two differ beyond case.
    if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, Filter.c_str(), -1, F.CurFilterFN.c_str(), -1) !=
        CSTR_EQUAL)
      Filter = F.CurFilterFN;
    if (!PathMatchSpecW(FindData.cFileName, F.CurFilterFN.c_str())) return false;
  }
  if (F.bFilterOnModDate && !InRange(FindData.ftLastWriteTime, F.CurFilterModDateFrom, F.CurFilterModDateTo))
    return false;
  if (F.bFilterOnCreatDate && !InRange(FindData.ftCreationTime, F.CurFilterCreatDateFrom, F.CurFilterCreatDateTo))
    return false;
  if (F.bFilterOnLastAccDate &&
      !InRange(FindData.ftLastAccessTime, F.CurFilterLastAccDateFrom, F.CurFilterLastAccDateTo))
    return false;
  if (F.bFilterOnAttr) {
    // Each of these five bits that the filter asks for must be set on the file; other bits are
    // ignored. For example, a filter of READONLY|HIDDEN rejects a file that is only HIDDEN.
    for (DWORD Bit : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_ARCHIVE,
                      FILE_ATTRIBUTE_COMPRESSED})
      if ((static_cast<DWORD>(F.CurFilterAttributes) & Bit) && !(Attrs & Bit)) return false;
  }
  return true;
}

// The ".." row can only be the first row and is kept unselected.
static void UnselectUpDir(std::vector<PFSItem>& Items) {
  if (!Items.empty() && Items[0]->IsUpDir) Items[0]->Selected = false;
}

void TCommonFrmLVModel::DeselectAll() {
  for (PFSItem Item : FItems) Item->Selected = false;
  UnselectUpDir(FItems);
}

// Outside virtual folders, non-file-system items keep their state. Files are always selected;
// folders are selected only with WithFolders, and otherwise deselected.
void TCommonFrmLVModel::SelectAll(bool WithFolders) {
  for (PFSItem Item : FItems)
    if (Item->IsFileSystem || PathIsVirtualFolder) Item->Selected = WithFolders || !Item->IsFolder;
  UnselectUpDir(FItems);
}

void TCommonFrmLVModel::InvertSelection() {
  for (PFSItem Item : FItems) Item->Selected = !Item->Selected;
  UnselectUpDir(FItems);
}

// Only adds to the selection. Folders, the ".." row and attribute-less items are skipped.
void TCommonFrmLVModel::SelectByFilter() {
  for (PFSItem Item : FItems)
    if (!Item->IsUpDir && !Item->IsFolder && Item->FileData.dwFileAttributes != 0 &&
        ItemMatchesFilter(Item->FileData, SelectionAttrs))
      Item->Selected = true;
}

// Only removes matching files from the selection; every other row keeps its state.
void TCommonFrmLVModel::DeselectByFilter() {
  for (PFSItem Item : FItems)
    if (!Item->IsUpDir && !Item->IsFolder && ItemMatchesFilter(Item->FileData, SelectionAttrs))
      Item->Selected = false;
}

// ---------------------------------------------------------------------------------------------
// Focus and lookup

bool TCommonFrmLVModel::SetFocusedItem(int Ind, bool ScrollToIt) {
  const int ViewCount = LVSync ? LVSync->GetItemsCount() : Count();
  // Ind must be inside both the model and the view row counts.
  if (FItems.empty() || Ind < 0 || Ind > ViewCount - 1 || Ind >= Count()) return false;
  if (Ind != 0 && FItems[0]->IsUpDir) FItems[0]->Focused = false;
  // FocusedIndex can be stale after the list changed, hence the bound check.
  if (FocusedIndex < FItems.size()) FItems[FocusedIndex]->Focused = false;
  FItems[static_cast<size_t>(Ind)]->Focused = true;
  FocusedIndex = static_cast<unsigned>(Ind);
  if (LVSync) {
    LVSync->SetFocusedItemIndex(Ind);
    // Scrolls only if the view accepted the focus.
    if (ScrollToIt && LVSync->GetFocusedItemIndex() >= 0) LVSync->MakeVisible(Ind, false);
  }
  if (AlternativeViewIsMine()) FAlternativeView->SetFocusedItem(Ind);
  return true;
}

bool TCommonFrmLVModel::FocusFirstMatching(const std::function<bool(PFSItem)>& Matches) {
  // Focus first moves to row 0, so when nothing matches it stays on the top row and the call
  // returns false.
  if (!FItems.empty()) SetFocusedItem(0, true);
  for (int i = 0; i < Count(); ++i) {
    PFSItem Item = FItems[static_cast<size_t>(i)];
    // The ".." row never matches.
    if (!Item->IsUpDir && Matches(Item)) return SetFocusedItem(i, true);
  }
  return false;
}

bool TCommonFrmLVModel::SetFocusedByPidl(PItemIDList PIDL) {
  return FocusFirstMatching([&](PFSItem I) { return SamePIDL(I->FullID, PIDL); });
}

bool TCommonFrmLVModel::SetFocusedByFileName(const std::wstring& FileName) {
  return FocusFirstMatching([&](PFSItem I) { return SameText(I->FileData.cFileName, FileName); });
}

bool TCommonFrmLVModel::SetFocusedByCaption(const std::wstring& Caption) {
  return FocusFirstMatching([&](PFSItem I) { return SameText(I->DisplayName, Caption); });
}

bool TCommonFrmLVModel::SetFocusedByFullPath(const std::wstring& FullPath) {
  return FocusFirstMatching([&](PFSItem I) { return SameText(I->FullPath, FullPath); });
}

unsigned TCommonFrmLVModel::FindLVIndexByCaption(const std::wstring& wCaption) {
  for (int i = 0; i < Count(); ++i)
    if (SameText(FItems[static_cast<size_t>(i)]->DisplayName, wCaption)) return static_cast<unsigned>(i);
  // With no match, this returns the current focus instead of a not-found value. A focus of -1
  // becomes UINT_MAX through the cast.
  return static_cast<unsigned>(LVSync ? LVSync->GetFocusedItemIndex() : static_cast<int>(FocusedIndex));
}

unsigned TCommonFrmLVModel::FindLVIndexByFileName(const std::wstring& wFilename) {
  for (int i = 0; i < Count(); ++i)
    if (SameText(FItems[static_cast<size_t>(i)]->FileData.cFileName, wFilename)) return static_cast<unsigned>(i);
  return static_cast<unsigned>(LVSync ? LVSync->GetFocusedItemIndex() : static_cast<int>(FocusedIndex));
}

// ---------------------------------------------------------------------------------------------
// Display

TColor TCommonFrmLVModel::GetFileColorOfName(const std::wstring& FileName) {
  // The first entry whose trimmed spec matches wins; empty specs are skipped.
  for (const auto& Entry : FileColors) {
    if (!Entry) continue;
    std::wstring Spec = Trim(Entry->FileExtension);
    if (!Spec.empty() && PathMatchSpecW(FileName.c_str(), Spec.c_str())) return Entry->FileColor;
  }
  return NoTextColor;
}

TColor TCommonFrmLVModel::GetItemTextColor(unsigned ItemIndex) {
  PFSItem Item = GetFSItem(static_cast<int>(ItemIndex));
  // The ".." row is never coloured; any other first row (a desktop item, a search hit) is.
  if (!Item || Item->IsUpDir) return NoTextColor;
  // Caches the colour in the item. NoTextColor also marks "not looked up yet", so a name that
  // matches no entry is looked up again on every call.
  if (Item->TextColor == NoTextColor && GlobalSettings::Files::CustomizeColors) Item->TextColor = GetFileColorOfName(Item->FileData.cFileName);
  return Item->TextColor;
}

void TCommonFrmLVModel::ListviewGetImageIndex(unsigned Index, int Column, bool Overlay, bool& vGhosted,
                                              int& vImageIndex) {
  // Only column 0 carries an icon.
  if (Column != 0) return;
  PFSItem Item = GetFSItem(static_cast<int>(Index));
  if (!Item) return;
  // Creates the icon lazily on first paint, while ImageIndex is still -1.
  if (Item->ImageIndex == -1) CreateRightIcone(static_cast<int>(Index));
  vImageIndex = Overlay ? Item->OverlayIndex : Item->ImageIndex;
  vGhosted = Item->IsGhosted;
}

void TCommonFrmLVModel::SetHeaderIcon(int ColumnIndex, bool bSortOrderAsc) {
  if (LVSync) LVSync->SetSortingHeaderIcon(ColumnIndex, bSortOrderAsc ? FImageSortAscIdx : FImageSortDescIdx);
}

void TCommonFrmLVModel::SetUpDirIcons(const std::wstring& UpIcon16, const std::wstring& UpIcon256) {
  if (!UpDirSmallIconSettled) {
    if (!UpIcon16.empty() && FileExistsW(UpIcon16)) {
      UpDirIconIndex = GetIconIndexOfPath(UpIcon16);
      UpDirSmallIconSettled = true;
    } else {
      UpDirIconIndex = -1;
    }
  }
  // Builds a square thumbnail of the configured size again on each call, as long as the file
  // exists and a maker is set.
  if (!UpIcon256.empty() && FileExistsW(UpIcon256) && MakeUpDirThumbnail)
    UpDirThumbnail = MakeUpDirThumbnail(UpIcon256, GlobalSettings::Thumbnails::Size, GlobalSettings::Thumbnails::Size);
}

// ---------------------------------------------------------------------------------------------
// Statistics

void TCommonFrmLVModel::ReturnSelectionStats(int64& NbShellItems, int64& NbFiles, int64& NbFolders,
                                             int64& NbVirtuals, int64& SizeFiles, int64& SizeFolders) {
  // Also copies every row's selection into the alternative view when this model owns it.
  NbShellItems = NbFiles = NbFolders = NbVirtuals = SizeFiles = SizeFolders = 0;
  const bool Mirror = AlternativeViewIsMine();
  for (int i = 0; i < Count(); ++i) {
    PFSItem Item = FItems[static_cast<size_t>(i)];
    if (Mirror) FAlternativeView->SetSelectedItem(i, Item->Selected);
    if (!Item->Selected) continue;
    ++NbShellItems;
    // Virtual items are counted here and also among files or folders.
    if (!Item->IsFileSystem) ++NbVirtuals;
    if (Item->IsFolder) {
      ++NbFolders;
      // A negative LVSize (not known) counts the item but adds nothing to the size.
      if (Item->LVSize >= 0) SizeFolders += Item->LVSize;
    } else {
      ++NbFiles;
      if (Item->LVSize >= 0) SizeFiles += Item->LVSize;
    }
  }
  NbrOfSelectedItems = NbShellItems;
}

// ---------------------------------------------------------------------------------------------
// Dragging over the list

int TCommonFrmLVModel::DragOverWichItem() { return BoldedListItem ? BoldedListItem->IndexInList : -1; }

// Resets the cached drop state, so the next DoDragOver over any row recomputes it.
void TCommonFrmLVModel::ClearDragOverItem() {
  if (!BoldedListItem) return;
  PFSItem Item = BoldedListItem;
  Item->Bolded = false;
  Item->LastDropEffect = -1;
  Item->LastShiftState = 0;
  BoldedListItem = nullptr;
  InvalidateNodeIcon(Item);
}

void TCommonFrmLVModel::DoDragLeave() {
  ClearDragOverItem();
  // Setting -1 forces a fresh effect on the next drag over empty space.
  FDraggingOverListDropEffect = -1;
  FDraggingOverListShiftState = 0;
}

void TCommonFrmLVModel::DoDragOver(TDropComboTarget* DDTarget, TShiftState ShiftState, POINT Point, int& Effect) {
  const int Row = LVSync ? LVSync->GetItemAt(Point.x, Point.y) : -1;
  PFSItem Item = GetFSItem(Row);
  if (!Item) {
    // Over empty space the path's effect is recomputed only when leaving a row, on the first pass,
    // or when the shift state changes; otherwise the cached effect is reused.
    if (BoldedListItem || FDraggingOverListDropEffect == -1 || ShiftState != FDraggingOverListShiftState) {
      ClearDragOverItem();
      GetDropEffectOnPath(DDTarget, Effect, ShiftState, Point);
      FDraggingOverListDropEffect = Effect;
      FDraggingOverListShiftState = ShiftState;
      Effect |= static_cast<int>(DROPEFFECT_SCROLL);
    } else {
      Effect = FDraggingOverListDropEffect;
    }
    return;
  }
  // The same row with the same keys reuses its cached effect instead of asking again.
  if (Item == BoldedListItem && Item->Bolded && ShiftState == Item->LastShiftState) {
    Effect = Item->LastDropEffect;
    return;
  }
  if (BoldedListItem && BoldedListItem != Item) ClearDragOverItem();
  BoldedListItem = Item;
  GetDropEffectOnItem(DDTarget, Item->IndexInList, Effect, ShiftState, Point);
  // With a zero effect the row stays unbolded, so the check above fails and the next move asks
  // again.
  Item->Bolded = Effect != 0;
  Item->LastDropEffect = Effect;
  Item->LastShiftState = ShiftState;
  InvalidateNodeIcon(Item);
  Effect |= static_cast<int>(DROPEFFECT_SCROLL);
}

// ---------------------------------------------------------------------------------------------
// Background results

PFSItem TCommonFrmLVModel::FindListedRequestItem(const TModelRequestResult& Result) const {
  if (!Result.Item) return nullptr;
  PFSItem Found = nullptr;
  // Pointers are compared before anything is read through them: the item may be gone.
  if (Result.IndexHint >= 0 && Result.IndexHint < Count() && FItems[Result.IndexHint] == Result.Item)
    Found = Result.Item;
  else if (auto It = std::find(FItems.begin(), FItems.end(), Result.Item); It != FItems.end())
    Found = *It;
  if (!Found) return nullptr;
  // An address can be reused by a new item: the PIDL tells them apart.
  if ((Found->FullID || Result.PIDL) && !SamePIDL(Found->FullID, Result.PIDL)) return nullptr;
  return Found;
}

// Does nothing without a request queue or an item. The index and PIDL are recorded so that the
// answer can be matched, or dropped, in FindListedRequestItem.
void TCommonFrmLVModel::SendItemRequest(int Id, int Priority, PFSItem Item, int ThumbWidth, int ThumbHeight,
                                        bool AllowIcon) {
  if (!Requests || !Item) return;
  TModelRequest R;
  R.Id = Id;
  R.Priority = Priority;
  R.Model = this;
  R.Item = Item;
  R.IndexHint = Item->IndexInList;
  R.PIDL = Item->FullID;
  R.ThumbWidth = ThumbWidth;
  R.ThumbHeight = ThumbHeight;
  R.AllowIcon = AllowIcon;
  Requests->Send(R);
}

void TCommonFrmLVModel::WMCommonThreadCallback(TModelRequestResult& Result) {
  PFSItem Item = FindListedRequestItem(Result);
  if (!Item) return;  // the item is gone or replaced: the result (and its bitmap) is dropped
  switch (Result.Id) {
    case rqThumbnail: {
      Item->ThumbExtractionStatus = tesExtractedIfAny;
      // An answer without a bitmap keeps the item's previous thumbnail.
      if (Result.Thumbnail) Item->ThumbRqstFrmt = std::move(Result.Thumbnail);
      bool HasPicture = Result.HasPicture;
      if (HasPicture) Item->ThumbIsForViewOnly = false;
      else ThumbnailWithoutPicture(Item);
      // Listeners hear of the thumbnail only if a picture came, or if the item is still marked
      // view-only after ThumbnailWithoutPicture.
      if (HasPicture || Item->ThumbIsForViewOnly) ThumbnailReady(Item);
      AfterThumbnailResult();
      break;
    }
    case rqShellIcon:
      Item->IconIsExtracting = false;
      Item->ImageIndex = Result.ImageIndex;
      // The closed image takes the same index as the new icon.
      Item->ClosedImageIndex = Item->ImageIndex;
      IconReady(Item);
      break;
    case rqOnlineStatus:
      Item->OnlineStatusIsExtracting = false;
      Item->OnlineStorageStatus = Result.OnlineStatus;
      // Only repaints the row; the alternative view is not told.
      InvalidateNodeIcon(Item);
      break;
    default: break;
  }
}
