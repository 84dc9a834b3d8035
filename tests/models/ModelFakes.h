/*
 * Test doubles for the list models. FakeView stores whatever the model sets (item count, focus,
 * sort icon) and appends each repaint and make-visible index so a test can read them afterwards.
 * FakeModelOf connects itself to its own FakeView through InitFS in its constructor and collects
 * ShowError texts in Errors. Its AddItem builds items and keeps View.ItemsCount equal to the
 * model's Count. Its column overrides read text, dates and sizes from the item's own fields, and
 * its drop-effect overrides hand back scripted values while counting calls. RecordingAltView logs
 * every call as a string, and FakeRequests queues sent requests with cloned PIDLs until Flush
 * drops those of one model.
 */
#pragma once
// Small fakes for the list-model tests: a view manager that records what the model asks of it, a
// concrete model over hand-made items (with the default columns), an alternative view that
// records its calls, and a request side that keeps requests until the test answers them.
#include <string>
#include <vector>

#include "models/list/uBaseFrmLVModel.h"

namespace qztest {

// Every setter stores into a public field and every getter returns one, so a test presets
// ItemsCount, Focused or ItemAt and inspects the rest afterwards; RepaintAll, BeginUpdate and
// EndUpdate leave no trace.
class FakeView : public TListModelView {
 public:
  int ItemsCount = 0;
  // Starts at -1 and is returned by GetFocusedItemIndex until SetFocusedItemIndex overwrites it.
  int Focused = -1;
  // Returned by GetItemAt whatever the coordinates, so a test sets it to choose which row a point
  // hits.
  int ItemAt = -1;
  // Appended on each call, so order and repeated indexes are both kept.
  std::vector<int> Repainted;
  std::vector<int> MadeVisible;
  int SortIconColumn = -1, SortIconImage = -1;

  int GetItemsCount() override { return ItemsCount; }
  void SetItemsCount(int Count) override { ItemsCount = Count; }
  int GetFocusedItemIndex() override { return Focused; }
  void SetFocusedItemIndex(int Index) override { Focused = Index; }
  void MakeVisible(int Index, bool) override { MadeVisible.push_back(Index); }
  void RepaintItem(int Index) override { Repainted.push_back(Index); }
  void RepaintAll() override {}
  int GetItemAt(int, int) override { return ItemAt; }
  void SetSortingHeaderIcon(int Column, int ImageIndex) override {
    SortIconColumn = Column;
    SortIconImage = ImageIndex;
  }
  void BeginUpdate() override {}
  void EndUpdate() override {}
  // No header object: any model code reading headers through the view gets nullptr.
  TQZColumnHeader* GetQZColumnHeaders() override { return nullptr; }
};

// FILETIME from a day number (days after 2000-01-01), enough to order dates.
inline FILETIME Day(int N) {
  // Day(0) is the base value and each further day adds the same fixed step, so a larger N always
  // gives a later time, e.g. Day(1) > Day(0).
  ULONGLONG V = 125911584000000000ULL + static_cast<ULONGLONG>(N) * 864000000000ULL;
  // Splits the 64-bit value into its low DWORD (the truncating cast) and its high DWORD (shift by
  // 32), in FILETIME's field order.
  return FILETIME{static_cast<DWORD>(V), static_cast<DWORD>(V >> 32)};
}

// Base: TCommonFrmLVModel, or one of the interfaces derived from it (the archive model's).
template <class Base>
class FakeModelOf : public Base {
 public:
  // A member of the fake and handed to InitFS in the constructor, so the view lives exactly as
  // long as the model.
  FakeView View;
  // Returned unchanged by ColumnsAreShell.
  bool ShellColumns = false;
  bool NamesInPlace = false;  // the first column's text read where the item holds it, as the shell folder's model does
  // InitFSItems adds one here per call and adds the inclusive row count to InitRows, e.g.
  // StartIndex 2 and EndIndex 5 add 4 rows.
  int InitCalls = 0;
  int InitRows = 0;
  // Values written to Effect by GetDropEffectOnPath and GetDropEffectOnItem; the call counters
  // below count how often each was asked.
  int PathEffect = 0, ItemEffect = 0;
  int PathEffectCalls = 0, ItemEffectCalls = 0;

  FakeModelOf() {
    // The second argument is nullptr; from here on the model's view calls land in View.
    this->InitFS(&View, nullptr);
    // The lambda captures this, so error texts go into Errors instead of any UI, and it must not
    // outlive the model.
    this->ShowError = [this](const std::wstring& Text) { Errors.push_back(Text); };
  }
  std::vector<std::wstring> Errors;

  // Appends an item: a file (Size >= 0) or a folder (Size < 0), or the ".." row (Name "..").
  PFSItem AddItem(const std::wstring& Name, std::int64_t Size = 0, int ModDay = 0, DWORD Attrs = 0,
                  const std::wstring& Type = L"") {
    PFSItem I = NewFSItem();
    // Decided first so the folder test below can exclude the up-dir row even when Size is
    // negative.
    I->IsUpDir = Name == L"..";
    I->IsFolder = Size < 0 && !I->IsUpDir;
    I->IsFileSystem = true;
    I->DisplayName = Name;
    I->FullPath = L"C:\\x\\" + Name;
    I->Ext().TypeName = Type;
    // The file name is capped at MAX_PATH - 1 characters.
    I->FileData.cFileName = Name.substr(0, MAX_PATH - 1);
    // Nonzero Attrs win; zero picks the default: directory for a folder, archive for a file.
    I->FileData.dwFileAttributes = Attrs ? Attrs : (I->IsFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
    // The ".." row ends with no attributes, even when Attrs was passed.
    if (I->IsUpDir) I->FileData.dwFileAttributes = 0;
    I->FileData.ftLastWriteTime = Day(ModDay);
    // Only the low DWORD is set; folders (negative Size) and empty files store 0.
    I->FileData.nFileSizeLow = Size > 0 ? static_cast<DWORD>(Size) : 0;
    // The size GetColumnSize returns: LVSizeNone for "..", LVSizeFolder for folders, otherwise the
    // full byte count.
    I->LVSize = I->IsUpDir ? LVSizeNone : I->IsFolder ? LVSizeFolder : Size;
    this->Add(I);
    // Keeps the fake view's item count equal to the model's after each append.
    View.ItemsCount = this->Count();
    return I;
  }
  std::wstring Names() const {
    std::wstring R;
    // Joins display names in model order with commas, e.g. "..,a,b", so a whole order is checked
    // in one comparison.
    for (int i = 0; i < this->Count(); ++i) R += (i ? L"," : L"") + this->Items(i)->DisplayName;
    return R;
  }

  // The default columns: 0 name, 2 size, 3 type, 4 modified, 5 accessed, 6 created, 7 attributes.
  void GetColumnText(PFSItem Item, int Column, std::wstring& Text) override {
    // Columns 1, 2 and 4 to 6 give empty text; size and dates come from GetColumnSize and
    // GetColumnDate.
    switch (Column) {
      case 0: Text = Item->DisplayName; break;
      case 3: Text = Item->TypeName(); break;
      case 7: Text = Item->LVAttrs(); break;
      default: Text.clear();
    }
  }
  const std::wstring* ColumnTextInItem(PFSItem Item, int Column) override {
    // Points into the item only for column 0 and only when NamesInPlace is set; otherwise nullptr.
    return NamesInPlace && Column == 0 ? &Item->DisplayName : nullptr;
  }
  void GetColumnDate(PFSItem Item, int Column, FILETIME& Time) override {
    // Column 5 reads the access time, 6 the creation time, every other column the write time,
    // which is the only time AddItem sets.
    Time = Column == 5   ? Item->FileData.ftLastAccessTime
           : Column == 6 ? Item->FileData.ftCreationTime
                         : Item->FileData.ftLastWriteTime;
  }
  std::int64_t GetColumnSize(PFSItem Item, int) override { return Item->LVSize; }
  // Dates are columns 4 to 6 inclusive; the one size column is 2.
  bool ColumnIsDate(int C) override { return C >= 4 && C <= 6; }
  bool ColumnIsSize(int C) override { return C == 2; }
  bool ColumnsAreShell() override { return ShellColumns; }
  // Orders PIDLs by their addresses, giving -1, 0 or 1 without reading their contents.
  int ComparePIDLs(int, PItemIDList A, PItemIDList B) override { return (A > B) - (A < B); }
  void InitFSItems(int StartIndex, int EndIndex) override {
    ++InitCalls;
    // Inclusive range: StartIndex equal to EndIndex counts one row.
    InitRows += EndIndex - StartIndex + 1;
  }
  void GetDropEffectOnPath(TDropComboTarget*, int& Effect, TShiftState, POINT) override {
    ++PathEffectCalls;
    Effect = PathEffect;
  }
  void GetDropEffectOnItem(TDropComboTarget*, int, int& Effect, TShiftState, POINT) override {
    ++ItemEffectCalls;
    Effect = ItemEffect;
  }

  // The rest is not used by these tests.
  bool SetPath(const std::wstring&, bool) override { return false; }
  bool SetPath(PItemIDList, PItemIDList, int) override { return false; }
  void ReReadSource() override {}
  std::wstring GetItemName(bool) override { return {}; }
  std::wstring GetItemName(int, bool) override { return {}; }
  std::wstring GetItemName(PFSItem, bool) override { return {}; }
  void SortList(int) override {}
  void ListviewGetText(unsigned, int, std::wstring&, std::uint8_t) override {}
  void ListViewDblClick() override {}
  void ListViewKeyDown(WORD&, TShiftState) override {}
  void Back() override {}
  bool GenerateThumbnail(unsigned, bool) override { return false; }
  void GetHintText(unsigned, std::wstring&) override {}
  bool RenameItem(unsigned, const std::wstring&) override { return false; }
  bool IsItemRenamable(unsigned) override { return false; }
  std::wstring GetDisplaynameForRenaming(unsigned) override { return {}; }
  std::wstring CreateShortcut(int, const std::wstring&, const std::wstring&) override { return {}; }
  int ContextMenuPopup(POINT, bool, TNotifyEvent) override { return -1; }
  void ShowProperties(bool) override {}
  bool CanCreateDir() override { return false; }
  bool CreateNewDir(const std::wstring&, const std::wstring&) override { return false; }
  bool DirSize(int) override { return false; }
  void GetItemCapabilities(int, bool&, bool&, bool&, bool&, bool&, bool&) override {}
  bool LaunchFileOperation(PItemIDList, TNotifyEvent, TNotifyEvent, TNotifyEvent, const TIDListArray&,
                           TOperationBetweenFrames, TShiftState, bool, bool) override {
    return false;
  }
  bool LaunchFileOperation(PItemIDList, TNotifyEvent, TNotifyEvent, TNotifyEvent, TOperationBetweenFrames, bool, bool,
                           bool) override {
    return false;
  }
  void CutItemsToClipboard(TDropPIDLSource*) override {}
  void CopyItemsToClipboard(TDropPIDLSource*) override {}
  void PasteItemFromClipboard(TDropComboTarget*) override {}
  void BeginDrag(TDropPIDLSource*) override {}
  void DoDrop(TDropComboTarget*, TShiftState, POINT, int&, bool, TNotifyEvent, TNotifyEvent, TNotifyEvent) override {}
  void DoDragSourceOnDrop(TObject*, int, bool&) override {}
  bool IsThisPathRelative(std::wstring&) override { return false; }
  bool IsThisPathAbsolute(std::wstring&) override { return false; }
  bool IsPathStillAvailable() override { return true; }
  bool EnumeratePIDL(PItemIDList, bool, bool, TIDListArray&) override { return false; }
  bool EnumeratePath(const std::wstring&, bool, bool, bool, TStringList&) override { return false; }
  bool HasSubFolder(const std::wstring&) override { return false; }
  void LanguageHasChanged() override {}
};
using FakeModel = FakeModelOf<TCommonFrmLVModel>;

// Each call is logged as a short string in Calls, e.g. "Select 3+" for selecting item 3 and
// "Select 3-" for clearing it, so a test compares the whole call sequence at once.
class RecordingAltView : public TfrmLVAlterBase {
 public:
  RecordingAltView() : TfrmLVAlterBase(nullptr) {}
  std::vector<std::wstring> Calls;
  // -1 never matches the running count, so by default no AddItem throws.
  int ThrowOnAdd = -1;  // AddItem number (0-based) that raises
  int Added = 0;

  // Only stores the parent; no call is logged.
  void SetParentLV(TObject* Value) override { FParentLV = Value; }
  void SetFocusedItem(int I) override { Calls.push_back(L"Focus " + std::to_wstring(I)); }
  void SetSelectedItem(int I, bool S) override { Calls.push_back(L"Select " + std::to_wstring(I) + (S ? L"+" : L"-")); }
  void Clear() override { Calls.push_back(L"Clear"); }
  void AddItem(PFSItem Item) override {
    // Added is incremented even on the call that throws, so the failing item is not logged; with
    // ThrowOnAdd 1 the second AddItem throws and later ones succeed.
    if (Added++ == ThrowOnAdd) throw std::runtime_error("add failed");
    Calls.push_back(L"Add " + Item->DisplayName);
  }
  void BeginUpdate() override { Calls.push_back(L"Begin"); }
  void EndUpdate() override { Calls.push_back(L"End"); }
  void ThumbGenerated(PFSItem Item) override { Calls.push_back(L"Thumb " + Item->DisplayName); }
  void IconGenerated(PFSItem Item) override { Calls.push_back(L"Icon " + Item->DisplayName); }
};

// Keeps the requests it is sent; Flush forgets those of a model, as the real request side does.
class FakeRequests : public TModelRequests {
 public:
  // One queued request with its own PIDL copy, freed on Flush or destruction.
  struct Pending {
    TModelRequest Request;
    PItemIDList PIDL = nullptr;  // our own clone, as the request side keeps one
  };
  std::vector<Pending> Queue;
  int Flushes = 0;
  ~FakeRequests() override {
    // Frees each queued clone; requests sent without a PIDL hold nullptr, which ILFree accepts.
    for (auto& P : Queue) ILFree(P.PIDL);
  }
  // Clones the request's PIDL so the queued copy stays valid after the sender frees its own.
  void Send(const TModelRequest& R) override { Queue.push_back({R, R.PIDL ? ILClone(R.PIDL) : nullptr}); }
  void Flush(TBaseFrmLVModel* Model) override {
    // Counted on every call, even when no request belongs to Model.
    ++Flushes;
    // erase returns the next iterator, so the iterator is advanced only when nothing was erased.
    for (auto It = Queue.begin(); It != Queue.end();) {
      if (It->Request.Model == Model) {
        ILFree(It->PIDL);
        It = Queue.erase(It);
      } else {
        ++It;
      }
    }
  }
};

}  // namespace qztest
