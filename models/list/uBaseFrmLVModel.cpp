#include "models/list/uBaseFrmLVModel.h"

#include <shlwapi.h>

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "models/list/KeptThread.h"
#include "platform/rtl/Masks.h"
#include "platform/rtl/SysUtils.h"

int UpDirIconIndex = -1;
TThumbHolder UpDirThumbnail;

namespace {

bool UpDirSmallIconSettled = false;

bool FileExistsW(const std::wstring& Name) {
  DWORD A = GetFileAttributesW(Name.c_str());
  return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}

bool SameText(const std::wstring& A, const std::wstring& B) {
  return CompareStringW(LOCALE_USER_DEFAULT, 0, A.c_str(), static_cast<int>(A.size()), B.c_str(),
                        static_cast<int>(B.size())) == CSTR_EQUAL;
}

size_t PIDLLevels(PItemIDList P) {
  size_t N = 0;
  for (; P->mkid.cb; P = reinterpret_cast<PItemIDList>(reinterpret_cast<BYTE*>(P) + P->mkid.cb)) ++N;
  return N;
}

// The system compares the ids level by level, naming each (a registry read for a folder known by
// its class): ids of a different depth are never the same, and are told apart first.
bool SamePIDL(PItemIDList A, PItemIDList B) { return A && B && PIDLLevels(A) == PIDLLevels(B) && ILIsEqual(A, B); }

bool InRange(const FILETIME& T, const FILETIME& From, const FILETIME& To) {
  return CompareFileTime(&T, &From) >= 0 && CompareFileTime(&T, &To) <= 0;
}

enum class TSortKind { Text, Date, Size, Shell };

}  // namespace

// One row as the sort compares it: what the comparison reads, copied once before sorting, so
// that comparing two rows touches a few contiguous bytes and not the items themselves (which are
// scattered in memory). Texts live beside the keys; the name that breaks ties of other columns
// is read only when two rows tie.
struct TCommonFrmLVModel::TSortKey {
  PFSItem Item = nullptr;
  std::int64_t Value = 0;   // size, or the time as an unsigned 64-bit number
  std::uint32_t Group = 0;  // ".." 0, then items without attributes, folders before files
  std::uint32_t Text = 0;   // index into the sort's texts: the column's text, or a folder's name
  std::uint32_t Place = 0;  // the row before sorting
};

// What one sort (or one comparison) needs to know, asked once and not per pair.
struct TCommonFrmLVModel::TSortContext {
  TSortKind Kind = TSortKind::Text;
  bool InComputer = false;
  bool FoldersByName = false;              // folders stay in ascending name order whatever the column
  std::vector<const std::wstring*> Texts;  // the rows' texts, mostly where their items hold them
  std::deque<std::wstring> MadeTexts;      // those made for the sort (their addresses stay)
  bool TieBreak = true;                    // rows equal in the sort column are ordered by name here (else afterwards)
};

// The order of a listing's rows sorted while the listing adds them (see BeginSortAhead). The
// listing's thread keys the rows it hands over (group and text); the sorting thread sorts each
// run of rows handed over and merges neighbouring runs of equal length as they come, the earlier
// run first among equals, which gives the order one stable sort of all rows gives.
struct TCommonFrmLVModel::TSortAhead {
  struct TRow {
    PFSItem Item;
    std::uint32_t Group;
    const std::wstring* Text;
  };
  // The sort the order is made for, as it will stand once the listing is over.
  TSortContext Ctx;  // its texts are the sorting thread's
  int Column = 0;
  bool Asc = true;
  bool Logical = false;
  std::vector<PFSItem> Items;  // the rows handed over, in the order they were added
  size_t Handed = 0;
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<std::vector<TRow>> Pending;
  bool Finished = false;       // no more rows come
  bool Failed = false;         // the sorting thread failed
  std::vector<TSortKey> Keys;  // the sorting thread's; in order once it has ended
  TKeptThread Thread;          // kept threads: making one per listing costs a millisecond under Wine

  ~TSortAhead() { Wait(); }
  void Wait() {
    {
      std::lock_guard<std::mutex> G(Lock);
      Finished = true;
    }
    Changed.notify_all();
    if (Thread.joinable()) Thread.join();
  }
  void Run(TCommonFrmLVModel& M) {
    auto Less = [&](const TSortKey& A, const TSortKey& B) { return M.CompareSortKeys(Ctx, A, B) < 0; };
    std::vector<std::pair<size_t, size_t>> Runs;  // first key, number of keys
    auto MergeLast = [&] {
      const auto [Second, Count] = Runs.back();
      Runs.pop_back();
      const auto Begin = Keys.begin();
      std::inplace_merge(Begin + static_cast<std::ptrdiff_t>(Runs.back().first),
                         Begin + static_cast<std::ptrdiff_t>(Second),
                         Begin + static_cast<std::ptrdiff_t>(Second + Count), Less);
      Runs.back().second += Count;
    };
    try {
      for (;;) {
        std::vector<TRow> Rows;
        {
          std::unique_lock<std::mutex> G(Lock);
          Changed.wait(G, [&] { return !Pending.empty() || Finished; });
          if (Pending.empty()) break;
          Rows = std::move(Pending.front());
          Pending.pop_front();
        }
        const size_t First = Keys.size();
        for (const TRow& R : Rows) {
          TSortKey K;
          K.Item = R.Item;
          K.Group = R.Group;
          K.Text = static_cast<std::uint32_t>(Ctx.Texts.size());
          K.Place = static_cast<std::uint32_t>(Keys.size());
          Ctx.Texts.push_back(R.Text);
          Keys.push_back(K);
        }
        std::stable_sort(Keys.begin() + static_cast<std::ptrdiff_t>(First), Keys.end(), Less);
        Runs.emplace_back(First, Keys.size() - First);
        while (Runs.size() >= 2 && Runs[Runs.size() - 2].second <= Runs.back().second) MergeLast();
      }
      while (Runs.size() >= 2) MergeLast();
    } catch (...) {
      Failed = true;
    }
  }
};

TCommonFrmLVModel::TCommonFrmLVModel() {
  ShowError = [](const std::wstring& Text) { ShowAppMessage(Text, 1); };
}

TCommonFrmLVModel::~TCommonFrmLVModel() {
  // The derived parts are gone already: only this class's own clearing is possible here.
  TCommonFrmLVModel::ClearFSItems();
  FreePIDL(FullPIDL);
}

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

bool TCommonFrmLVModel::AlternativeViewIsMine() const {
  return FAlternativeView && FAlternativeView->CurrentSource() == this;
}

// ---------------------------------------------------------------------------------------------
// Items

void TCommonFrmLVModel::ClearFSItems() {
  FSortAhead.reset();
  // No answer may reach an item once it is freed.
  if (Requests) Requests->Flush(this);
  if (AlternativeViewIsMine()) FAlternativeView->Clear();
  for (PFSItem& Item : FItems) {
    if (!Item || Item->SelfManaged) continue;
    try {
      DisposeFSItem(Item);
    } catch (...) {
      // One bad item must not keep the others.
    }
  }
  FItems.clear();
  BoldedListItem = nullptr;
}

PFSItem TCommonFrmLVModel::GetFSItem(int ItemIdx) {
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
  return CompareNames(A.c_str(), A.size(), B.c_str(), B.size(), Logical);
}

int TCommonFrmLVModel::CompareNames(const wchar_t* A, size_t LenA, const wchar_t* B, size_t LenB, bool Logical) {
  if (Logical) {
    // The part both names share up to a word boundary compares equal whatever the rules (digit runs
    // are compared as numbers, so the cut never falls inside one); the system compares the rest,
    // character by character, at a fraction of the cost for names that begin alike.
    size_t Same = 0;
    while (Same < LenA && Same < LenB && A[Same] == B[Same]) ++Same;
    // The same name (search results hold many: one per folder it is found in) needs no rules.
    if (Same == LenA && Same == LenB) return 0;
    while (Same > 0 && (iswalnum(A[Same - 1]) || A[Same - 1] >= 0x80)) --Same;
    return StrCmpLogicalW(A + Same, B + Same);
  }
  return CompareStringW(LOCALE_USER_DEFAULT, 0, A, static_cast<int>(LenA), B, static_cast<int>(LenB)) - CSTR_EQUAL;
}

std::uint32_t TCommonFrmLVModel::SortGroup(PFSItem Item) const {
  // ".." first; in a file-system folder items without attributes before the others; then
  // folders before files.
  const bool NoAttributes = !PathIsVirtualFolder && Item->FileData.dwFileAttributes == 0;
  return Item->IsUpDir ? 0 : 1 + (NoAttributes ? 0 : 2) + (Item->IsFolder ? 0 : 1);
}

void TCommonFrmLVModel::FillSortKey(TSortContext& Ctx, TSortKey& Key, PFSItem Item) {
  Key.Item = Item;
  if (!Item) return;
  Key.Group = SortGroup(Item);
  const bool ByName = Item->IsFolder && Ctx.FoldersByName;
  if (ByName || Ctx.Kind == TSortKind::Text) {
    Key.Text = static_cast<std::uint32_t>(Ctx.Texts.size());
    const std::wstring* Text = ByName ? &Item->DisplayName : ColumnTextInItem(Item, FSortColumnIndex);
    if (!Text) {
      Ctx.MadeTexts.emplace_back();
      GetColumnText(Item, FSortColumnIndex, Ctx.MadeTexts.back());
      Text = &Ctx.MadeTexts.back();
    }
    Ctx.Texts.push_back(Text);
  }
  if (ByName) return;
  switch (Ctx.Kind) {
    case TSortKind::Date: {
      FILETIME T{};
      GetColumnDate(Item, FSortColumnIndex, T);
      Key.Value = static_cast<std::int64_t>((static_cast<std::uint64_t>(T.dwHighDateTime) << 32) | T.dwLowDateTime);
      break;
    }
    case TSortKind::Size: Key.Value = GetColumnSize(Item, FSortColumnIndex); break;
    default: break;
  }
}

int TCommonFrmLVModel::CompareSortKeys(const TSortContext& Ctx, const TSortKey& K1, const TSortKey& K2) {
  if (!K1.Item || !K2.Item || K1.Item == K2.Item) return 0;
  if (K1.Group == 0) return -1;
  if (K2.Group == 0) return 1;
  if (K1.Group != K2.Group) return K1.Group < K2.Group ? -1 : 1;
  const std::vector<const std::wstring*>& Texts = Ctx.Texts;
  if (Ctx.FoldersByName && (K1.Group == 1 || K1.Group == 3))  // folders
    return CompareNames(*Texts[K1.Text], *Texts[K2.Text], FSortWithLogicalOrder);
  int C = 0;
  switch (Ctx.Kind) {
    case TSortKind::Shell: C = ComparePIDLs(FSortColumnIndex, K1.Item->ID, K2.Item->ID); break;
    case TSortKind::Date: {
      auto T1 = static_cast<std::uint64_t>(K1.Value), T2 = static_cast<std::uint64_t>(K2.Value);
      C = (T1 > T2) - (T1 < T2);
      break;
    }
    case TSortKind::Size: C = (K1.Value > K2.Value) - (K1.Value < K2.Value); break;
    case TSortKind::Text: C = CompareNames(*Texts[K1.Text], *Texts[K2.Text], FSortWithLogicalOrder); break;
  }
  int Result = FSortOrderAsc ? C : -C;
  if (FSortColumnIndex != 0 && Result == 0 && Ctx.TieBreak) {
    std::wstring S1, S2;
    Result = CompareNames(*NameText(K1.Item, S1), *NameText(K2.Item, S2), FSortWithLogicalOrder);
  }
  return Result;
}

void TCommonFrmLVModel::PrepareSort(TSortContext& S) {
  TBaseFrmLVModel& Model = *this;
  const int Column = FSortColumnIndex;
  if (Model.ColumnsAreShell())
    S.Kind = TSortKind::Shell;
  else if (Model.ColumnIsDate(Column))
    S.Kind = TSortKind::Date;
  else if (Model.ColumnIsSize(Column))
    S.Kind = TSortKind::Size;
  S.InComputer = SamePIDL(FullPIDL, DrivesPIDL);
  S.FoldersByName = !Model.SortFolders() && !S.InComputer;
}

int TCommonFrmLVModel::CompareFSItems(PFSItem Item1, PFSItem Item2) {
  if (!Item1 || !Item2 || Item1 == Item2) return 0;
  if (FSortColumnIndex != 0) {
    // Only these two rows need their details, not the whole list.
    InitFSItems(Item1->IndexInList, Item1->IndexInList);
    InitFSItems(Item2->IndexInList, Item2->IndexInList);
  }
  TSortContext Ctx;
  PrepareSort(Ctx);
  TSortKey K1, K2;
  FillSortKey(Ctx, K1, Item1);
  FillSortKey(Ctx, K2, Item2);
  return CompareSortKeys(Ctx, K1, K2);
}

namespace {

// Puts each run of tied rows (first row, number of rows; Tie rows in all) in name order, stable.
// The names are looked up in the rows' old order (Place), which is mostly their order in memory:
// looked up in sorted order they would be fetched from all over the heap. NameOf(Place, Scratch)
// gives the name of the row that was at Place: the text where its item holds it, compared in
// place, or Scratch filled with it, then copied into one buffer (each ended by a null).
template <class TKey, class TNameOf>
void OrderRunsByName(std::vector<TKey>& Keys, const std::vector<std::pair<size_t, size_t>>& Runs, size_t Tie,
                     TNameOf&& NameOf, bool Logical) {
  constexpr std::uint32_t NotTied = UINT32_MAX;
  std::vector<std::uint32_t> TieAtPlace(Keys.size(), NotTied);
  {
    std::uint32_t t = 0;
    for (const auto& [First, Count] : Runs)
      for (size_t k = 0; k < Count; ++k) TieAtPlace[Keys[First + k].Place] = t++;
  }
  struct TName {
    const wchar_t* Text;  // nullptr: at Offset in Pool
    size_t Offset, Length;
  };
  std::vector<TName> NameAt(Tie);
  std::wstring Pool, Scratch;
  for (size_t p = 0; p < TieAtPlace.size(); ++p) {
    const std::uint32_t t = TieAtPlace[p];
    if (t == NotTied) continue;
    const std::wstring* Name = NameOf(static_cast<std::uint32_t>(p), Scratch);
    if (Name != &Scratch) {
      NameAt[t] = {Name->c_str(), 0, Name->size()};
    } else {
      NameAt[t] = {nullptr, Pool.size(), Scratch.size()};
      Pool.append(Scratch.c_str(), Scratch.size() + 1);
    }
  }
  for (TName& N : NameAt)
    if (!N.Text) N.Text = Pool.c_str() + N.Offset;
  auto Less = [&](size_t A, size_t B) {
    return TCommonFrmLVModel::CompareNames(NameAt[A].Text, NameAt[A].Length, NameAt[B].Text, NameAt[B].Length,
                                           Logical) < 0;
  };

  // Most runs are two or three rows, put in order in place.
  constexpr size_t ShortRun = 16;
  std::vector<size_t> Order;
  std::vector<TKey> Run;
  size_t t0 = 0;
  for (const auto& [First, Count] : Runs) {
    Order.resize(Count);
    for (size_t k = 0; k < Count; ++k) Order[k] = t0 + k;
    if (Count <= ShortRun) {
      for (size_t k = 1; k < Count; ++k)
        for (size_t m = k; m > 0 && Less(Order[m], Order[m - 1]); --m) std::swap(Order[m - 1], Order[m]);
    } else {
      std::stable_sort(Order.begin(), Order.end(), Less);
    }
    Run.assign(Keys.begin() + static_cast<std::ptrdiff_t>(First),
               Keys.begin() + static_cast<std::ptrdiff_t>(First + Count));
    for (size_t k = 0; k < Count; ++k) Keys[First + k] = Run[Order[k] - t0];
    t0 += Count;
  }
}

// Runs of keys for which Tied holds between neighbours: (first row, number of rows) and the number
// of rows in them.
template <class TKey, class TTied>
std::vector<std::pair<size_t, size_t>> TiedRuns(const std::vector<TKey>& Keys, TTied&& Tied, size_t& Tie) {
  std::vector<std::pair<size_t, size_t>> Runs;
  Tie = 0;
  for (size_t i = 0; i < Keys.size();) {
    size_t j = i + 1;
    while (j < Keys.size() && Tied(Keys[i], Keys[j])) ++j;
    if (j - i > 1) {
      Runs.emplace_back(i, j - i);
      Tie += j - i;
    }
    i = j;
  }
  return Runs;
}

}  // namespace

namespace {

// A big list sorted by text: each half on a thread of its own, then the halves merged. Merging
// two stably sorted halves, the first half's rows first among equals, gives the order one stable
// sort of the whole gives. Only comparisons of texts run so (the shell's comparison stays on the
// thread that owns the folder).
constexpr int kTwoThreadSortRows = 8192;

template <class TKey, class TLess>
void StableSortOnTwoThreads(std::vector<TKey>& Keys, TLess& Less) {
  const auto Mid = Keys.begin() + static_cast<std::ptrdiff_t>(Keys.size() / 2);
  std::thread Other([&] { std::stable_sort(Keys.begin(), Mid, Less); });
  struct TJoin {
    std::thread& T;
    ~TJoin() {
      if (T.joinable()) T.join();
    }
  } Join{Other};
  std::stable_sort(Mid, Keys.end(), Less);
  Other.join();
  std::inplace_merge(Keys.begin(), Mid, Keys.end(), Less);
}

}  // namespace

namespace {
// Rows handed over to the sorting thread at a time; a listing with fewer is sorted afterwards.
constexpr size_t kSortAheadRun = 1024;
}  // namespace

void TCommonFrmLVModel::BeginSortAhead() {
  FSortAhead.reset();
  if (FSortColumnIndex != 0 || !FItems.empty()) return;
  auto A = std::make_unique<TSortAhead>();
  // A folder read from its directory is never Computer, and its names are texts.
  A->Ctx.Kind = TSortKind::Text;
  A->Ctx.InComputer = false;
  A->Ctx.FoldersByName = !SortFolders();
  A->Ctx.TieBreak = false;
  A->Column = FSortColumnIndex;
  A->Asc = FSortOrderAsc;
  A->Logical = FSortWithLogicalOrder;
  FSortAhead = std::move(A);
}

void TCommonFrmLVModel::FeedSortAhead(bool Last) {
  if (!FSortAhead) return;
  TSortAhead& A = *FSortAhead;
  const size_t N = FItems.size();
  if (N - A.Handed < kSortAheadRun && !(Last && A.Thread.joinable())) {
    if (Last) FSortAhead.reset();  // too few rows to be worth a thread
    return;
  }
  std::vector<TSortAhead::TRow> Rows;
  Rows.reserve(N - A.Handed);
  for (size_t i = A.Handed; i < N; ++i) {
    PFSItem Item = FItems[i];
    const std::wstring* Text = !Item                                   ? nullptr
                               : Item->IsFolder && A.Ctx.FoldersByName ? &Item->DisplayName
                                                                       : SortAheadText(Item, A.Column);
    if (!Text) {
      FSortAhead.reset();
      return;
    }
    Rows.push_back({Item, SortGroup(Item), Text});
    A.Items.push_back(Item);
  }
  A.Handed = N;
  {
    std::lock_guard<std::mutex> G(A.Lock);
    if (!Rows.empty()) A.Pending.push_back(std::move(Rows));
    if (Last) A.Finished = true;
  }
  A.Changed.notify_all();
  if (!A.Thread.joinable()) {
    try {
      A.Thread = TKeptThread([this, &A] { A.Run(*this); });
    } catch (...) {
      FSortAhead.reset();
    }
  }
}

void TCommonFrmLVModel::EndSortAhead(bool Keep) {
  if (!FSortAhead) return;
  FSortAhead->Wait();
  if (!Keep || FSortAhead->Failed) FSortAhead.reset();
}

std::vector<std::uint32_t> TCommonFrmLVModel::TakeSortAhead() {
  std::vector<std::uint32_t> Places;
  if (!FSortAhead) return Places;
  const std::unique_ptr<TSortAhead> A = std::move(FSortAhead);
  A->Wait();
  // The rows are the listing's, behind a ".." row added afterwards, if any.
  const size_t N = FItems.size(), M = A->Items.size();
  const size_t Up = N == M + 1 && FItems[0] && FItems[0]->IsUpDir ? 1 : 0;
  if (A->Failed || N != M + Up || A->Keys.size() != M) return Places;
  for (size_t i = 0; i < M; ++i)
    if (FItems[i + Up] != A->Items[i]) return Places;
  // The same sort: the same comparison, and every row keyed as this sort keys it.
  TSortContext Now;
  PrepareSort(Now);
  if (Now.Kind != A->Ctx.Kind || Now.InComputer != A->Ctx.InComputer || Now.FoldersByName != A->Ctx.FoldersByName ||
      FSortColumnIndex != A->Column || FSortOrderAsc != A->Asc || FSortWithLogicalOrder != A->Logical)
    return Places;
  // Checked in the order the rows were added, which is mostly their order in memory: in the
  // sorted order each row lies far from the one before.
  std::vector<const TSortKey*> ByPlace(M, nullptr);
  for (const TSortKey& K : A->Keys)
    if (K.Place < M) ByPlace[K.Place] = &K;
  Now.Texts.reserve(M);
  for (size_t i = 0; i < M; ++i) {
    const TSortKey* K = ByPlace[i];
    if (!K || K->Item != A->Items[i]) return Places;
    TSortKey Mine;
    FillSortKey(Now, Mine, K->Item);
    if (Mine.Group != K->Group || Mine.Group == 0 || Now.Texts[Mine.Text] != A->Ctx.Texts[K->Text]) return Places;
  }
  // ".." comes first in every sort.
  Places.reserve(N);
  if (Up) Places.push_back(0);
  for (const TSortKey& K : A->Keys) Places.push_back(K.Place + static_cast<std::uint32_t>(Up));
  return Places;
}

void TCommonFrmLVModel::SortTiesByName(const TSortContext& Ctx, std::vector<TSortKey>& Keys) {
  // Runs of rows equal in the sort column. Numbers are equal when their groups and values are;
  // folders kept in name order and anything else ask the general comparison.
  const bool Numeric = Ctx.Kind == TSortKind::Size || Ctx.Kind == TSortKind::Date;
  auto Tied = [&](const TSortKey& A, const TSortKey& B) {
    if (Numeric && A.Item && B.Item && A.Item != B.Item && A.Group != 0 && B.Group != 0 &&
        !(Ctx.FoldersByName && (A.Group == 1 || A.Group == 3)))
      return A.Group == B.Group && A.Value == B.Value;
    return CompareSortKeys(Ctx, A, B) == 0;
  };
  size_t Tie = 0;
  const auto Runs = TiedRuns(Keys, Tied, Tie);
  if (Runs.empty()) return;
  OrderRunsByName(
      Keys, Runs, Tie, [&](std::uint32_t Place, std::wstring& Scratch) { return NameText(FItems[Place], Scratch); },
      FSortWithLogicalOrder);
}

const std::wstring* TCommonFrmLVModel::NameText(PFSItem Item, std::wstring& Scratch) {
  if (const std::wstring* Text = ColumnTextInItem(Item, 0)) return Text;
  GetColumnText(Item, 0, Scratch);
  return &Scratch;
}

// The first bytes of an item, where the fields a sort reads lie, fetched ahead of their reading:
// a big list's items lie all over the heap and each is a cache miss, which a loop that waits for
// one before it asks for the next pays in full.
static inline void FetchSortFields(const TFSItem* Item, bool ForWriting) {
  if (ForWriting) {
    __builtin_prefetch(&Item->IndexInList, 1);
  } else {
    __builtin_prefetch(Item);
    __builtin_prefetch(&Item->FileData.ftLastWriteTime.dwHighDateTime);
  }
}
constexpr size_t kFetchAhead = 24;  // items in flight

void TCommonFrmLVModel::TakeSortedOrder(const std::vector<std::uint32_t>& Places) {
  const size_t N = FItems.size();
  std::vector<PFSItem> Sorted(N);
  for (size_t i = 0; i < N; ++i) Sorted[i] = FItems[Places[i]];
  for (size_t i = 0; i < N; ++i) {
    if (i + kFetchAhead < N && Sorted[i + kFetchAhead]) FetchSortFields(Sorted[i + kFetchAhead], true);
    if (Sorted[i]) Sorted[i]->IndexInList = static_cast<int>(i);
  }
  FItems.swap(Sorted);
}

void TCommonFrmLVModel::SortByNumber(const TSortContext& Ctx) {
  // Sixteen bytes a row: the number made an unsigned key whose plain order is the wanted one
  // (descending flips its bits), the group, and the row before sorting. Folders kept in name
  // order all get the same number, so that they end as one run of ties, put in name order with
  // the other ties.
  struct TNumberKey {
    std::uint64_t Value;
    std::uint32_t Group;
    std::uint32_t Place;
  };
  const size_t N = FItems.size();
  const bool Date = Ctx.Kind == TSortKind::Date;
  const std::uint64_t Flip = FSortOrderAsc ? 0 : ~std::uint64_t{0};
  std::vector<TNumberKey> Keys(N);
  // The bits in which some key differs from the first: only those are sorted by.
  std::uint64_t ValueBits = 0;
  std::uint32_t GroupBits = 0;
  for (size_t i = 0; i < N; ++i) {
    if (i + kFetchAhead < N) FetchSortFields(FItems[i + kFetchAhead], false);
    const PFSItem Item = FItems[i];
    const std::uint32_t Group = SortGroup(Item);
    std::uint64_t V = 0;
    if (Group != 0 && !(Ctx.FoldersByName && Item->IsFolder)) {
      if (Date) {
        FILETIME T{};
        GetColumnDate(Item, FSortColumnIndex, T);
        V = (static_cast<std::uint64_t>(T.dwHighDateTime) << 32) | T.dwLowDateTime;
      } else {
        V = static_cast<std::uint64_t>(GetColumnSize(Item, FSortColumnIndex)) ^ (std::uint64_t{1} << 63);
      }
      V ^= Flip;
    }
    Keys[i] = TNumberKey{V, Group, static_cast<std::uint32_t>(i)};
    ValueBits |= V ^ Keys[0].Value;
    GroupBits |= Group ^ Keys[0].Group;
  }
  // By group, then number: a radix sort, digit by digit from the lowest, over the bits that differ
  // (sizes and dates of one folder differ in a few dozen low bits), at most 11 bits a digit so
  // that the counts stay in the first-level cache. It is stable, so rows of equal keys stay in
  // their old order until the ties are put in name order.
  {
    struct TDigit {
      bool OfGroup;
      int Shift, Bits;
    };
    std::vector<TDigit> Digits;
    auto AddDigits = [&Digits](bool OfGroup, std::uint64_t Varying) {
      if (!Varying) return;
      const int Low = std::countr_zero(Varying), Span = 64 - std::countl_zero(Varying) - Low;
      constexpr int MostBits = 11;
      const int Count = (Span + MostBits - 1) / MostBits, Bits = (Span + Count - 1) / Count;
      for (int Shift = Low; Shift < Low + Span; Shift += Bits)
        Digits.push_back({OfGroup, Shift, std::min(Bits, Low + Span - Shift)});
    };
    AddDigits(false, ValueBits);
    AddDigits(true, GroupBits);
    auto DigitOf = [](const TNumberKey& K, const TDigit& D) -> std::uint32_t {
      const std::uint64_t Mask = (std::uint64_t{1} << D.Bits) - 1;
      return static_cast<std::uint32_t>(((D.OfGroup ? K.Group : K.Value) >> D.Shift) & Mask);
    };
    std::vector<std::vector<std::uint32_t>> Counts(Digits.size());
    for (size_t d = 0; d < Digits.size(); ++d) Counts[d].assign(size_t{1} << Digits[d].Bits, 0);
    for (const TNumberKey& K : Keys)
      for (size_t d = 0; d < Digits.size(); ++d) ++Counts[d][DigitOf(K, Digits[d])];
    std::vector<TNumberKey> Other(Digits.empty() ? 0 : N);
    for (size_t d = 0; d < Digits.size(); ++d) {
      std::vector<std::uint32_t>& C = Counts[d];
      if (std::find(C.begin(), C.end(), static_cast<std::uint32_t>(N)) != C.end()) continue;  // all alike
      std::uint32_t Sum = 0;
      for (std::uint32_t& Slot : C) {
        const std::uint32_t Here = Slot;
        Slot = Sum;
        Sum += Here;
      }
      for (const TNumberKey& K : Keys) Other[C[DigitOf(K, Digits[d])]++] = K;
      Keys.swap(Other);
    }
  }
  size_t Tie = 0;
  const auto Runs = TiedRuns(
      Keys,
      [](const TNumberKey& A, const TNumberKey& B) { return A.Group != 0 && A.Group == B.Group && A.Value == B.Value; },
      Tie);
  if (!Runs.empty()) {
    OrderRunsByName(
        Keys, Runs, Tie,
        [&](std::uint32_t Place, std::wstring& Scratch) {
          const PFSItem Item = FItems[Place];
          return Ctx.FoldersByName && Item->IsFolder ? &Item->DisplayName : NameText(Item, Scratch);
        },
        FSortWithLogicalOrder);
  }
  std::vector<std::uint32_t> Places(N);
  for (size_t i = 0; i < N; ++i) Places[i] = Keys[i].Place;
  TakeSortedOrder(Places);
}

void TCommonFrmLVModel::FillSortColumn(int) { InitFSItems(0, (LVSync ? LVSync->GetItemsCount() : Count()) - 1); }

void TCommonFrmLVModel::SortItems() {
  const int N = Count();
  std::vector<std::uint32_t> Ahead = TakeSortAhead();
  FLastSortMadeAhead = N > 1 && !Ahead.empty();
  if (N > 1 && !Ahead.empty()) {
    TakeSortedOrder(Ahead);
  } else if (N > 1) {
    // Every row gets its details once, before sorting, not inside each comparison.
    if (FSortColumnIndex != 0) FillSortColumn(FSortColumnIndex);
    TSortContext Ctx;
    PrepareSort(Ctx);
    const bool Numeric = Ctx.Kind == TSortKind::Size || Ctx.Kind == TSortKind::Date;
    if (Numeric && std::find(FItems.begin(), FItems.end(), nullptr) == FItems.end()) {
      SortByNumber(Ctx);
    } else {
      std::vector<TSortKey> Keys(static_cast<size_t>(N));
      Ctx.Texts.reserve(Ctx.Kind == TSortKind::Text ? static_cast<size_t>(N) : 0);
      for (int i = 0; i < N; ++i) {
        FillSortKey(Ctx, Keys[i], FItems[i]);
        Keys[i].Place = static_cast<std::uint32_t>(i);
      }
      // Rows that tie in the sort column are put in name order afterwards, run by run, so that a
      // name is read once per tied row and not once per comparison.
      Ctx.TieBreak = false;
      auto Less = [this, &Ctx](const TSortKey& A, const TSortKey& B) { return CompareSortKeys(Ctx, A, B) < 0; };
      // Texts and the shell compare slowly: a merge sort needs fewer comparisons, and it cannot
      // run off the range if the shell's comparison is not a consistent order.
      if (Numeric)
        std::sort(Keys.begin(), Keys.end(), Less);
      else if (Ctx.Kind == TSortKind::Text && N >= kTwoThreadSortRows)
        StableSortOnTwoThreads(Keys, Less);
      else
        std::stable_sort(Keys.begin(), Keys.end(), Less);
      if (FSortColumnIndex != 0) SortTiesByName(Ctx, Keys);
      std::vector<std::uint32_t> Places(static_cast<size_t>(N));
      for (int i = 0; i < N; ++i) Places[i] = Keys[i].Place;
      TakeSortedOrder(Places);
    }
  } else if (N == 1 && FItems[0]) {
    FItems[0]->IndexInList = 0;
  }
  if (FAlternativeView) RefreshAlternativeView();
}

// ---------------------------------------------------------------------------------------------
// Filters and selection

static const wchar_t* NameOf(const WIN32_FIND_DATAW& F) { return F.cFileName; }
static const wchar_t* NameOf(const TFSFindData& F) { return F.cFileName.c_str(); }

bool TCommonFrmLVModel::ItemMatchesFilter(const WIN32_FIND_DATAW& FindData, const TFilterAttributes& F) {
  return MatchesFilter(FindData, F);
}

bool TCommonFrmLVModel::ItemMatchesFilter(const TFSFindData& FindData, const TFilterAttributes& F) {
  return MatchesFilter(FindData, F);
}

template <class TFindData>
bool TCommonFrmLVModel::MatchesFilter(const TFindData& FindData, const TFilterAttributes& F) {
  const DWORD Attrs = FindData.dwFileAttributes;
  if (!F.bFilterOnFNIncFolder && ((Attrs & FILE_ATTRIBUTE_DIRECTORY) || Attrs == 0)) return true;
  if (F.bFilterOnFN) {
    if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, Filter.c_str(), -1, F.CurFilterFN.c_str(), -1) !=
        CSTR_EQUAL)
      Filter = F.CurFilterFN;
    // The dialog offers "[...]" sets, which the system matcher lacks: match with the mask class.
    if (!MatchesMaskList(NameOf(FindData), F.CurFilterFN)) return false;
  }
  if (F.bFilterOnModDate && !InRange(FindData.ftLastWriteTime, F.CurFilterModDateFrom, F.CurFilterModDateTo))
    return false;
  if (F.bFilterOnCreatDate && !InRange(FindData.ftCreationTime, F.CurFilterCreatDateFrom, F.CurFilterCreatDateTo))
    return false;
  if (F.bFilterOnLastAccDate &&
      !InRange(FindData.ftLastAccessTime, F.CurFilterLastAccDateFrom, F.CurFilterLastAccDateTo))
    return false;
  if (F.bFilterOnAttr) {
    for (DWORD Bit : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_ARCHIVE,
                      FILE_ATTRIBUTE_COMPRESSED})
      if ((static_cast<DWORD>(F.CurFilterAttributes) & Bit) && !(Attrs & Bit)) return false;
  }
  return true;
}

static void UnselectUpDir(std::vector<PFSItem>& Items) {
  if (!Items.empty() && Items[0]->IsUpDir) Items[0]->Selected = false;
}

void TCommonFrmLVModel::DeselectAll() {
  for (PFSItem Item : FItems) Item->Selected = false;
  UnselectUpDir(FItems);
}

void TCommonFrmLVModel::SelectAll(bool WithFolders) {
  for (PFSItem Item : FItems)
    if (Item->IsFileSystem || PathIsVirtualFolder) Item->Selected = WithFolders || !Item->IsFolder;
  UnselectUpDir(FItems);
}

void TCommonFrmLVModel::InvertSelection() {
  for (PFSItem Item : FItems) Item->Selected = !Item->Selected;
  UnselectUpDir(FItems);
}

void TCommonFrmLVModel::SelectByFilter() {
  for (PFSItem Item : FItems)
    if (!Item->IsUpDir && !Item->IsFolder && Item->FileData.dwFileAttributes != 0 &&
        ItemMatchesFilter(Item->FileData, SelectionAttrs))
      Item->Selected = true;
}

void TCommonFrmLVModel::DeselectByFilter() {
  for (PFSItem Item : FItems)
    if (!Item->IsUpDir && !Item->IsFolder && ItemMatchesFilter(Item->FileData, SelectionAttrs)) Item->Selected = false;
}

// ---------------------------------------------------------------------------------------------
// Focus and lookup

bool TCommonFrmLVModel::SetFocusedItem(int Ind, bool ScrollToIt) {
  const int ViewCount = LVSync ? LVSync->GetItemsCount() : Count();
  if (FItems.empty() || Ind < 0 || Ind > ViewCount - 1 || Ind >= Count()) return false;
  if (Ind != 0 && FItems[0]->IsUpDir) FItems[0]->Focused = false;
  if (FocusedIndex < FItems.size()) FItems[FocusedIndex]->Focused = false;
  FItems[static_cast<size_t>(Ind)]->Focused = true;
  FocusedIndex = static_cast<unsigned>(Ind);
  if (LVSync) {
    LVSync->SetFocusedItemIndex(Ind);
    if (ScrollToIt && LVSync->GetFocusedItemIndex() >= 0) LVSync->MakeVisible(Ind, false);
  }
  if (AlternativeViewIsMine()) FAlternativeView->SetFocusedItem(Ind);
  return true;
}

bool TCommonFrmLVModel::FocusFirstMatching(const std::function<bool(PFSItem)>& Matches) {
  if (!FItems.empty()) SetFocusedItem(0, true);
  for (int i = 0; i < Count(); ++i) {
    PFSItem Item = FItems[static_cast<size_t>(i)];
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
  if (Item->TextColor == NoTextColor && GlobalSettings::Files::CustomizeColors)
    Item->TextColor = GetFileColorOfName(Item->FileData.cFileName);
  return Item->TextColor;
}

void TCommonFrmLVModel::ListviewGetImageIndex(unsigned Index, int Column, bool Overlay, bool& vGhosted,
                                              int& vImageIndex) {
  if (Column != 0) return;
  PFSItem Item = GetFSItem(static_cast<int>(Index));
  if (!Item) return;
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
  if (!UpIcon256.empty() && FileExistsW(UpIcon256) && MakeUpDirThumbnail)
    UpDirThumbnail = MakeUpDirThumbnail(UpIcon256, GlobalSettings::Thumbnails::Size, GlobalSettings::Thumbnails::Size);
}

// ---------------------------------------------------------------------------------------------
// Statistics

void TCommonFrmLVModel::ReturnSelectionStats(int64& NbShellItems, int64& NbFiles, int64& NbFolders, int64& NbVirtuals,
                                             int64& SizeFiles, int64& SizeFolders) {
  NbShellItems = NbFiles = NbFolders = NbVirtuals = SizeFiles = SizeFolders = 0;
  const bool Mirror = AlternativeViewIsMine();
  for (int i = 0; i < Count(); ++i) {
    PFSItem Item = FItems[static_cast<size_t>(i)];
    if (Mirror) FAlternativeView->SetSelectedItem(i, Item->Selected);
    if (!Item->Selected) continue;
    ++NbShellItems;
    if (!Item->IsFileSystem) ++NbVirtuals;
    if (Item->IsFolder) {
      ++NbFolders;
      if (Item->LVSize >= 0) SizeFolders += Item->LVSize;
    } else {
      ++NbFiles;
      // A row not drawn yet has no size filled in (a big folder's Select All would count only the
      // rows seen so far); a file's directory entry tells its size all the same.
      int64 Size = Item->LVSize;
      if (Size == LVSizeNotComputed && Item->Empty && Item->FileData.dwFileAttributes != 0)
        Size = GetSizeFromFindData(Item->FileData.ToFindData(), false);
      if (Size >= 0) SizeFiles += Size;
    }
  }
  NbrOfSelectedItems = NbShellItems;
}

// ---------------------------------------------------------------------------------------------
// Dragging over the list

int TCommonFrmLVModel::DragOverWichItem() { return BoldedListItem ? BoldedListItem->IndexInList : -1; }

void TCommonFrmLVModel::ClearDragOverItem() {
  if (!BoldedListItem) return;
  PFSItem Item = BoldedListItem;
  Item->Bolded = false;
  Item->Ext().LastDropEffect = -1;
  Item->Ext().LastShiftState = 0;
  BoldedListItem = nullptr;
  InvalidateNodeIcon(Item);
}

void TCommonFrmLVModel::DoDragLeave() {
  ClearDragOverItem();
  FDraggingOverListDropEffect = -1;
  FDraggingOverListShiftState = 0;
}

void TCommonFrmLVModel::DoDragOver(TDropComboTarget* DDTarget, TShiftState ShiftState, POINT Point, int& Effect) {
  const int Row = LVSync ? LVSync->GetItemAt(Point.x, Point.y) : -1;
  PFSItem Item = GetFSItem(Row);
  if (!Item) {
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
  if (Item == BoldedListItem && Item->Bolded && ShiftState == Item->LastShiftState()) {
    Effect = Item->LastDropEffect();
    return;
  }
  if (BoldedListItem && BoldedListItem != Item) ClearDragOverItem();
  BoldedListItem = Item;
  GetDropEffectOnItem(DDTarget, Item->IndexInList, Effect, ShiftState, Point);
  Item->Bolded = Effect != 0;
  Item->Ext().LastDropEffect = Effect;
  Item->Ext().LastShiftState = ShiftState;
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
      if (Result.Thumbnail) Item->ThumbRqstFrmt = std::move(Result.Thumbnail);
      bool HasPicture = Result.HasPicture;
      if (HasPicture)
        Item->ThumbIsForViewOnly = false;
      else
        ThumbnailWithoutPicture(Item);
      if (HasPicture || Item->ThumbIsForViewOnly) ThumbnailReady(Item);
      AfterThumbnailResult();
      if (OnThumbnailResult) OnThumbnailResult(Item);
      break;
    }
    case rqShellIcon:
      Item->IconIsExtracting = false;
      Item->ImageIndex = Result.ImageIndex;
      Item->ClosedImageIndex = Item->ImageIndex;
      IconReady(Item);
      break;
    case rqOnlineStatus:
      Item->OnlineStatusIsExtracting = false;
      Item->OnlineStorageStatus = Result.OnlineStatus;
      InvalidateNodeIcon(Item);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// Operations

bool TBaseFrmLVModel::LaunchOperation(const TOperationRequest& Request) {
  const TOperationOptions& O = Request.Options;
  FOperationObserver = Request.OnEnded;
  bool Result = false;
  try {
    if (!Request.SourcePIDLs.empty())
      Result = LaunchFileOperation(Request.TargetPIDL, Request.OnDialogCreated, Request.OnLaunched,
                                   Request.OnDialogDestroyed, Request.SourcePIDLs, Request.Kind, O.Shift, O.BackGround,
                                   O.PartOfSerie);
    else
      Result = LaunchFileOperation(Request.TargetPIDL, Request.OnDialogCreated, Request.OnLaunched,
                                   Request.OnDialogDestroyed, Request.Kind, O.BackGround, O.PartOfSerie,
                                   O.SrcIsParentFolder);
  } catch (...) {
    // What ran before the error may have changed the folders: the observer still hears of it.
    if (TOperationEndedEvent Left = TakeOperationObserver()) Left();
    throw;
  }
  // Nothing took the observer: the work (if any) was done within the call.
  if (TOperationEndedEvent Left = TakeOperationObserver()) Left();
  return Result;
}
