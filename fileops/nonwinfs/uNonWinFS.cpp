/*
 * Runs one archive operation and keeps an archive's listing in memory. TNonFSRun carries an
 * operation's progress, pausing, cancelling and dialogs, sending updates at most once a second
 * unless forced. TArcBaseNonWinFS makes its records in blocks that never move, so the pointers
 * held by its lists, the path index and the child groups stay valid until ClearItems. A record
 * keeps its details in compact pending form until ShowRecord fills its display fields, and the
 * full path index can wait until a look-up needs it. After the entries are read, OpenNonWinFS adds
 * the folders the archive left out; SetPath, the text and sort methods then serve the view, and
 * PrepareExtractLists with GetExtractDestPath and MayWriteExisting prepare an extraction.
 */
#include "fileops/nonwinfs/uNonWinFS.h"

#include "platform/rtl/WinDateTime.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "fileops/sevenzip/sevenzip.h"
#include "fileops/sevenzip/uArchivePaths.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/SysUtils.h"

std::function<void(const wchar_t* Step)> ArchiveOpenStep;

namespace {

// Compares the first Prefix.size() characters of S with Prefix, ordinal and ignoring case; false
// when S is shorter. For example "Docs\a.txt" against "DOCS\" gives true.
bool SameTextPrefix(const std::wstring& S, const std::wstring& Prefix) {
  if (S.size() < Prefix.size()) return false;
  return CompareStringOrdinal(S.data(), static_cast<int>(Prefix.size()), Prefix.data(), static_cast<int>(Prefix.size()),
                              TRUE) == CSTR_EQUAL;
}

// A whole-string comparison without case: equal lengths plus a prefix match of the full length.
bool SameTextNoCase(const std::wstring& A, const std::wstring& B) {
  return A.size() == B.size() && SameTextPrefix(A, B);
}

// The text before the last delimiter, or empty for a name with none: "a\b\c" gives "a\b", and "a"
// gives "". The empty result is what stops the upward walks in AddMissingFolders and
// NormalisedExistingPath.
std::wstring ParentOf(const std::wstring& P, wchar_t Delim) {
  std::size_t k = P.rfind(Delim);
  return k == std::wstring::npos ? std::wstring() : P.substr(0, k);
}

// "." and ".." segments resolved; ".." at the root stays at the root.
std::wstring ResolveDots(const std::wstring& P, wchar_t Delim) {
  std::vector<std::wstring> parts;
  std::wstring seg;
  // Applies one segment each time a delimiter is met and once at the end; empty segments from
  // doubled or trailing delimiters are dropped. With the delimiter "\", "a\.\b\..\c" gives "a\c"
  // and "..\x" gives "x", and the result never starts or ends with the delimiter.
  auto flush = [&] {
    if (seg == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != L".") {
      parts.push_back(seg);
    }
    seg.clear();
  };
  for (wchar_t c : P) {
    if (c == Delim)
      flush();
    else
      seg += c;
  }
  flush();
  std::wstring r;
  for (const auto& s : parts) {
    if (!r.empty()) r += Delim;
    r += s;
  }
  return r;
}

std::wstring Trimmed(const std::wstring& S) { return Trim(S); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The run of one operation
// ---------------------------------------------------------------------------------------------

bool TNonFSRun::Cancelled() const {
  // A paused run blocks here until it resumes, so every cancel check is also a pause point. A run
  // without a progress object is never cancelled.
  if (!FProgress) return false;
  FProgress->WaitWhilePaused();
  return FProgress->Cancelled();
}

void TNonFSRun::Cancel() {
  if (FProgress) FProgress->SetCancel();
}

// Picks the buttons, the dialog type and the text from Reason and hands them to the progress
// object. Errors and plain messages keep the text dmAnyMessage and offer View log only when dmLog
// holds something. Without a progress object the answer is Cancel.
TFileOpAnswer TNonFSRun::DisplayMessage(TMsgReason Reason, const std::wstring& FileName, const std::wstring&) {
  TFileOpAnswer a;
  if (!FProgress) {
    a.Result = dmmrCancel;
    return a;
  }
  TBtnTypes buttons = Btn(btOK);
  TDlgType type = dtInformation;
  std::wstring text = dmAnyMessage, renameFile = FileName;
  switch (Reason) {
    case msgExistingDestination:
      buttons = Btn(btYes) | Btn(btNo) | Btn(btCancel) | Btn(btNoToAll) | Btn(btYesToAll) | Btn(btRename);
      type = dtConfirmation;
      text = GetLangConstantFmt(L"QZOpsTrdErrCreateCollision", {FileName});
      break;
    case msgNoDiskSpace:
      buttons = Btn(btOK) | Btn(btCancel) | Btn(btRetry) | Btn(btIgnore) | Btn(btIgnoreAll);
      type = dtError;
      text = GetLangConstantFmt(L"QZOpsTrdErrFileDiskFullHint", {FileName});
      break;
    case msgError:
      buttons = Btn(btOK) | Btn(btCancel) | (dmLog.empty() ? 0u : Btn(btViewLog));
      type = dtError;
      break;
    case msgConfirmation:
      buttons = Btn(btYes) | Btn(btNo);
      type = dtConfirmation;
      // A confirmation offers no rename, so the name to rename is left empty.
      renameFile.clear();
      break;
    case msgSimpleMessageOK: buttons = Btn(btOK) | (dmLog.empty() ? 0u : Btn(btViewLog)); break;
  }
  return FProgress->DisplayMessage(buttons, type, text, renameFile, dmLog);
}

// Paths without the "\\?\" prefix go to ForceDirectories. Long-form paths are built one level at a
// time here: a name that already exists counts only if it is a directory, so a file in the way
// gives false.
bool ForceExtractFolders(const std::wstring& Dir) {
  const std::wstring d = ExcludeTrailingPathDelimiter(Dir);
  if (d.compare(0, 4, L"\\\\?\\") != 0) return ForceDirectories(d);
  const DWORD a = GetFileAttributesW(d.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const std::wstring parent = ExcludeTrailingPathDelimiter(ExtractFilePath(d));
  if (parent == d) return false;
  // Above "\\?\C:\x" is the drive itself, which stands.
  if (parent.size() > 6 && !ForceExtractFolders(parent)) return false;
  // CreateDirectoryW fails when the folder already exists, so on failure the attributes are read
  // again before giving up.
  if (CreateDirectoryW(d.c_str(), nullptr)) return true;
  const DWORD now = GetFileAttributesW(d.c_str());  // another thread may have made it meanwhile
  return now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY);
}

// Password is cleared first, so a cancelled or missing dialog leaves it empty. The dialog runs on
// the main thread, and only OK gives true.
bool TNonFSRun::AskPassword(const std::wstring& Archive, std::wstring& Password) {
  Password.clear();
  if (!FProgress) return false;
  TDlgMessModalResult r = dmmrCancel;
  RunOnMainThread([&] { r = FProgress->AskForPassword(Archive, Password); });
  return r == dmmrOK;
}

// UTC is converted to local time and then to text; either conversion failing gives an empty
// string.
std::wstring LocalDateTimeText(const FILETIME& Utc) {
  FILETIME Local;
  SYSTEMTIME St;
  if (!FileTimeToLocalFileTime(&Utc, &Local) || !FileTimeToSystemTime(&Local, &St)) return {};
  return DateTimeToStr(SystemTimeToDateTime(St));
}

// The program's own Exception gives its message; any other exception's what() is read as UTF-8.
std::wstring MessageOf(const std::exception& E) {
  if (auto* X = dynamic_cast<const Exception*>(&E)) return X->Message();
  return UTF8ToString(E.what());
}

// Pushes a forced progress update first, so the display is current while the dialog waits on the
// main thread. Cancel is the answer when there is no progress object.
TFileOpAnswer TNonFSRun::Ask(TBtnTypes Buttons, TDlgType Type, const std::wstring& Text, const std::wstring& Log) {
  TFileOpAnswer a;
  a.Result = dmmrCancel;
  if (!FProgress) return a;
  UpdateProgress(true);
  RunOnMainThread([&] { a = FProgress->DisplayMessage(Buttons, Type, Text, std::wstring(), Log); });
  return a;
}

// Throttles updates to one a second. The first call, with FLastPush at 0, is always due; after a
// push at 5000 ms a call at 5600 is not due and one at 6000 is.
bool TNonFSRun::PushDue() {
  std::uint64_t now = GetTickCount64();
  if (FLastPush && now - FLastPush < 1000) return false;
  FLastPush = now;
  return true;
}

void TNonFSRun::UpdateProgress(bool Force) {
  if (!Force && !PushDue()) return;
  PushProgress(Force);
}

void TNonFSRun::PushProgress(bool Force) {
  if (!FProgress) return;
  // A forced push also restarts the one-second wait, so the next unforced update comes no sooner
  // than a second later.
  if (Force) FLastPush = GetTickCount64();
  TFileOpProgressInfo info;
  info.Kind = okCopy;
  info.sOperation = sOperation;
  info.NbTotFiles = NbFilesToHandle;
  info.NbDoneFiles = NbFilesDone;
  info.VolTotal = VolTotalToDo;
  info.VolDone = VolTotalDone;
  info.VolCurFile = CurFileVolToHandle;
  // Never 0: a zero-byte file is reported with a size of 1.
  info.CurrentFileSize = CurFileVolToHandle > 0 ? CurFileVolToHandle : 1;
  info.CurrentFileProgress = CurFileVolDone;
  info.FichierSrcEnCours = CurFilenameFrom;
  info.FichierDstEnCours = CurFilenameTo;
  info.ForceFullRefresh = Force;
  FProgress->UpdateProgressDisplay(info);
}

// ---------------------------------------------------------------------------------------------
// TBaseNonWinFS
// ---------------------------------------------------------------------------------------------

std::wstring TBaseNonWinFS::ConvertSizeToString(double Size, TSizeDisp SizeDisp) {
  // In dynamic mode the value is divided by 1024 while it is above 1024, up to GB: 1,572,864 gives
  // 1536 KB and then 1.5 MB, while exactly 1024 stays in bytes. A fixed mode uses the enum's value
  // as the unit index and divides that many times. The format shows at most one decimal.
  static const wchar_t* const Units[4] = {L"QZUnitByte", L"QZUnitKB", L"QZUnitMB", L"QZUnitGB"};
  int unit = 0;
  if (SizeDisp == sdDynamic) {
    while (Size > 1024 && unit < 3) {
      Size /= 1024;
      ++unit;
    }
  } else {
    unit = static_cast<int>(SizeDisp);
    for (int i = 0; i < unit; ++i) Size /= 1024;
  }
  return FormatFloat(L"###,###,###,###,###,##0.# ", Size) + GetLangConstant(Units[unit]);
}

// Letters for the standard Windows attribute bits: read-only, hidden, system, archive and
// compressed, in that order. The value 0x21 gives "RA".
std::wstring TBaseNonWinFS::GetAttributesText(std::uint16_t Attributes) {
  std::wstring r;
  if (Attributes & 0x1) r += L'R';
  if (Attributes & 0x2) r += L'H';
  if (Attributes & 0x4) r += L'S';
  if (Attributes & 0x20) r += L'A';
  if (Attributes & 0x800) r += L'C';
  return r;
}

// ---------------------------------------------------------------------------------------------
// TArcBaseNonWinFS
// ---------------------------------------------------------------------------------------------

TArcBaseNonWinFS::TArcBaseNonWinFS() {
  // Archive locations offer no renaming, and a refresh reopens the archive.
  FCanRename = false;
  FRefreshNeedsReopening = true;
}

// The records of a big listing's entries, made in order on a worker while the entries are read:
// their memory is fresh, and making 100,000 records costs about 15 ms, mostly the system's first
// touch of each page. A record is handed out once the worker has made it. The worker makes no
// allocation of its own (a record's parts start empty), so it does not contend for the heap
// with the reading.
struct TArcBaseNonWinFS::TBigRecordBlock {
  // Raw storage for Count records; only the first Made of them are constructed.
  TArcRecord* Records;
  const std::size_t Count;
  std::atomic<std::size_t> Made{0};
  std::thread Maker;

  // The memory is obtained uninitialised with the record's alignment. When no thread can be
  // started, every record is made here before the constructor returns, so At never waits for a
  // maker that does not exist.
  explicit TBigRecordBlock(std::size_t N)
      : Records(
            static_cast<TArcRecord*>(::operator new(sizeof(TArcRecord) * N, std::align_val_t(alignof(TArcRecord))))),
        Count(N) {
    try {
      Maker = std::thread([this] { MakeAll(); });
    } catch (const std::system_error&) {
      MakeAll();
    }
  }
  // The join comes first, so all Count records are constructed before they are destroyed in
  // reverse order and the memory is freed.
  ~TBigRecordBlock() {
    if (Maker.joinable()) Maker.join();
    for (std::size_t i = Count; i-- > 0;) Records[i].~TArcRecord();
    ::operator delete(Records, std::align_val_t(alignof(TArcRecord)));
  }
  TBigRecordBlock(const TBigRecordBlock&) = delete;
  TBigRecordBlock& operator=(const TBigRecordBlock&) = delete;

  // The release store makes record i visible to a reader that loads Made with acquire in At.
  void MakeAll() {
    for (std::size_t i = 0; i < Count; ++i) {
      new (&Records[i]) TArcRecord();
      Made.store(i + 1, std::memory_order_release);
    }
  }
  // Spins, yielding, until record i is constructed; a record already made is returned at once.
  TArcRecord* At(std::size_t i) {
    while (Made.load(std::memory_order_acquire) <= i) std::this_thread::yield();
    return &Records[i];
  }
};

// Below this many entries the records are made as they are read.
constexpr std::size_t BigRecordBlock = 16384;

TArcBaseNonWinFS::~TArcBaseNonWinFS() { ClearItems(); }

// The lists are emptied before the blocks are freed, because they hold pointers into those blocks.
// FLastGroup set to SIZE_MAX means no child group is cached, and resetting the big block joins its
// maker thread.
void TArcBaseNonWinFS::ClearItems() {
  lFolderList.clear();
  lFileList.clear();
  lItemsListSorted.clear();
  FFolderIndex.clear();
  FIndexPending = false;
  DisplayedArcQZNonWinFSList.clear();
  FullArcQZNonWinFSList.clear();
  FBlocks.clear();
  FBigBlock.reset();
  FBlockSize = FBlockUsed = 0;
  FItemCount = 0;
  FTexts.clear();
  FTextIndex.clear();
  FLastText = 0;
  FAllShown = false;
  FChildren.clear();
  FChildGroups.clear();
  FLastGroup = SIZE_MAX;
}

void TArcPathIndex::clear() {
  FSlots.clear();
  FCount = 0;
}

// The table size is a power of two, at least 16 and at least twice Count, so the table is never
// more than half full: a Count of 100 gives 256 slots. It never shrinks. On growth every occupied
// slot is placed again in the new table.
void TArcPathIndex::reserve(std::size_t Count) {
  std::size_t Size = 16;
  while (Size < 2 * Count) Size *= 2;
  if (Size <= FSlots.size()) return;
  std::vector<TSlot> Old(Size);
  Old.swap(FSlots);
  for (const TSlot& S : Old)
    if (S.Item) Place(S);
}

// Linear probing, wrapped with the mask that the power-of-two size allows. A free slot is always
// found because the table is kept at most half full.
void TArcPathIndex::Place(const TSlot& Slot) {
  const std::size_t Mask = FSlots.size() - 1;
  std::size_t i = Slot.Hash & Mask;
  while (FSlots[i].Item) i = (i + 1) & Mask;
  FSlots[i] = Slot;
}

// Grows before the count would pass half the slots: with 8 items in 16 slots, the ninth gives 18 >
// 16, and reserve(16) makes 32 slots. The same path added twice takes two slots.
void TArcPathIndex::Add(PArcQZItem Item) {
  if (2 * (FCount + 1) > FSlots.size()) reserve(std::max<std::size_t>(FCount + 1, FSlots.size()));
  Place(TSlot{std::hash<std::wstring_view>{}(Item->FullPath), Item});
  ++FCount;
}

// Walks the probe chain until an empty slot. The stored hash is compared first to avoid most
// string comparisons, and the path then matches exactly, with case.
PArcQZItem TArcPathIndex::Find(std::wstring_view Path) const {
  if (FSlots.empty()) return nullptr;
  const std::size_t Hash = std::hash<std::wstring_view>{}(Path), Mask = FSlots.size() - 1;
  for (std::size_t i = Hash & Mask; FSlots[i].Item; i = (i + 1) & Mask)
    if (FSlots[i].Hash == Hash && FSlots[i].Item->FullPath == Path) return FSlots[i].Item;
  return nullptr;
}

// Like Find, but passes over records that are not folders, so a folder and a file with the same
// path are told apart.
PArcQZItem TArcPathIndex::FindFolder(std::wstring_view Path) const {
  if (FSlots.empty()) return nullptr;
  const std::size_t Hash = std::hash<std::wstring_view>{}(Path), Mask = FSlots.size() - 1;
  for (std::size_t i = Hash & Mask; FSlots[i].Item; i = (i + 1) & Mask)
    if (FSlots[i].Hash == Hash && FSlots[i].Item->IsFolder && FSlots[i].Item->FullPath == Path) return FSlots[i].Item;
  return nullptr;
}

// Records live in blocks that never move, so a pointer stays valid until ClearItems. The first
// block is sized to the capacity the caller reserved on the list: 16384 or more gives a single big
// block made on a worker, and less gives a plain block. Later blocks double from 16 up to 4096: a
// first block of 100 is followed by blocks of 200, 400 and so on.
PArcQZItem TArcBaseNonWinFS::NewRecord(std::wstring&& FullPath, bool Folder) {
  if (FBlockUsed == FBlockSize) {
    // The first block takes the entries the lists were reserved for.
    const std::size_t reserved = FBlocks.empty() && !FBigBlock ? FullArcQZNonWinFSList.capacity() : 0;
    if (reserved >= BigRecordBlock) {
      FBigBlock = std::make_unique<TBigRecordBlock>(reserved);
      FBlockSize = reserved;
    } else {
      FBlockSize = std::max<std::size_t>(reserved, FBlockSize ? std::min<std::size_t>(FBlockSize * 2, 4096) : 16);
      FBlocks.push_back(std::make_unique<TArcRecord[]>(FBlockSize));
    }
    FBlockUsed = 0;
  }
  // Records come from the big block until a plain block follows it.
  PArcQZItem r = FBlocks.empty() ? FBigBlock->At(FBlockUsed++) : &FBlocks.back()[FBlockUsed++];
  r->SelfManaged = true;
  r->IsFileSystem = true;
  r->FullPath = std::move(FullPath);
  FullArcQZNonWinFSList.push_back(r);
  // While indexing is deferred only folders are indexed, in the folder index; IndexAllRecords adds
  // every record later.
  if (!FIndexPending) lItemsListSorted.Add(r);
  if (FIndexPending && Folder) FFolderIndex.Add(r);
  AddChild(r);
  // Marks the list as not fully shown, so FullList will show this record.
  FAllShown = false;
  return r;
}

PArcQZItem TArcBaseNonWinFS::AddRecord(const std::wstring& FullPath) { return AddRecord(std::wstring(FullPath)); }

// Builds the full index first, since a record made here may become a folder and the deferred
// folder index would miss it.
PArcQZItem TArcBaseNonWinFS::AddRecord(std::wstring&& FullPath) {
  IndexAllRecords();  // the caller may make it a folder afterwards
  PArcQZItem r = NewRecord(std::move(FullPath), false);
  // The display name, the last segment of the path, is set at once; entry records get theirs from
  // ShowRecord.
  std::size_t k = r->FullPath.rfind(FDelimiter[0]);
  r->DisplayName = k == std::wstring::npos ? r->FullPath : r->FullPath.substr(k + 1);
  return r;
}

// The entry's details are stored as given and marked pending; ShowRecord turns them into display
// fields later. A folder is also flagged and given the folder size marker.
PArcQZItem TArcBaseNonWinFS::AddEntryRecord(std::wstring&& FullPath, const TArcDetails& Details, bool Folder) {
  PArcQZItem r = NewRecord(std::move(FullPath), Folder);
  TArcDetails& d = static_cast<TArcRecord*>(r)->Details;
  d = Details;
  d.Pending = true;
  if (Folder) {
    r->IsFolder = true;
    r->LVSize = LVSizeFolder;
  }
  return r;
}

// Takes effect only before the first record, so a deferred index always covers every record.
void TArcBaseNonWinFS::DeferIndex() {
  if (FullArcQZNonWinFSList.empty()) FIndexPending = true;
}

// Builds the full index once, from every record. The folder index is emptied because the full
// index now answers folder look-ups too.
void TArcBaseNonWinFS::IndexAllRecords() {
  if (!FIndexPending) return;
  FIndexPending = false;
  FFolderIndex.clear();
  lItemsListSorted.clear();
  lItemsListSorted.reserve(FullArcQZNonWinFSList.size());
  for (PArcQZItem r : FullArcQZNonWinFSList) lItemsListSorted.Add(r);
}

bool TArcBaseNonWinFS::PathExists(const std::wstring& Path) {
  // Folders are what is looked up nearly always: their index answers without the full one.
  if (FIndexPending && FFolderIndex.Contains(Path)) return true;
  IndexAllRecords();
  return lItemsListSorted.Contains(Path);
}

// Look-ups here are exact, with case. Once the full index is built, FindFolder passes over files
// with the same path.
bool TArcBaseNonWinFS::FolderPathExists(const std::wstring& Path) {
  // While the index waits, the folder index holds every folder record.
  if (FIndexPending) return FFolderIndex.Contains(Path);
  return lItemsListSorted.FindFolder(Path) != nullptr;
}

// Slot 0 is always the empty text. Entry k of FTexts is the text with index k, and FTextIndex maps
// a text, as a view of the stored string, back to its index; the index of the last text returned
// is kept to answer repeats without hashing.
std::uint32_t TArcBaseNonWinFS::InternText(std::wstring_view Text) {
  if (FTexts.empty()) {
    FTexts.emplace_back();
    FTextIndex.emplace(std::wstring_view(FTexts.back()), 0);
  }
  // Entries mostly repeat the text of the one before.
  if (FTexts[FLastText] == Text) return FLastText;
  auto it = FTextIndex.find(Text);
  if (it == FTextIndex.end()) {
    FTexts.emplace_back(Text);
    it = FTextIndex.emplace(std::wstring_view(FTexts.back()), static_cast<std::uint32_t>(FTexts.size() - 1)).first;
  }
  return FLastText = it->second;
}

// Works only on a pending record and only once. It sets the display name from the last segment,
// flags names ending in ".lnk" (any case) as links, and copies the sizes, version, CRC and time. A
// host or method index outside the table gives empty text.
void TArcBaseNonWinFS::ShowRecord(PArcQZItem Item) const {
  TArcDetails& d = static_cast<TArcRecord*>(Item)->Details;
  if (!d.Pending) return;
  d.Pending = false;
  const std::wstring& p = Item->FullPath;
  const std::size_t k = p.rfind(FDelimiter[0]);
  Item->DisplayName = k == std::wstring::npos ? p : p.substr(k + 1);
  Item->IsLink = p.size() >= 4 && CompareStringOrdinal(p.data() + p.size() - 4, 4, L".lnk", 4, TRUE) == CSTR_EQUAL;
  TFSItemExt& x = Item->Ext();
  x.PackSize = d.PackSize;
  x.UnpSize = d.UnpSize;
  x.UnpVer = d.UnpVer;
  x.FileCRC = d.FileCRC;
  x.FileTime = d.FileTime;
  x.HostOS = d.HostOS < FTexts.size() ? FTexts[d.HostOS] : std::wstring();
  x.Method = d.Method < FTexts.size() ? FTexts[d.Method] : std::wstring();
}

// Shows every pending record the first time the full list is asked for after records were added.
const std::vector<PArcQZItem>& TArcBaseNonWinFS::FullList() const {
  if (!FAllShown) {
    for (PArcQZItem r : FullArcQZNonWinFSList) ShowRecord(r);
    FAllShown = true;
  }
  return FullArcQZNonWinFSList;
}

// These three read the pending details directly, so totals can be made without showing every
// record.
std::int64_t TArcBaseNonWinFS::UnpSizeOf(PArcQZItem Item) {
  const TArcDetails& d = static_cast<TArcRecord*>(Item)->Details;
  return d.Pending ? d.UnpSize : Item->UnpSize();
}

std::int64_t TArcBaseNonWinFS::PackSizeOf(PArcQZItem Item) {
  const TArcDetails& d = static_cast<TArcRecord*>(Item)->Details;
  return d.Pending ? d.PackSize : Item->PackSize();
}

const FILETIME& TArcBaseNonWinFS::FileTimeOf(PArcQZItem Item) {
  const TArcDetails& d = static_cast<TArcRecord*>(Item)->Details;
  return d.Pending ? d.FileTime : Item->FileTime();
}

// The cause's details are copied while pending; once shown, its host and method texts are interned
// again to get their indexes.
void TArcBaseNonWinFS::AddMissingFolders(std::wstring Folder, const TFSItem& Cause) {
  // The folders carry the host, time, version and method of the entry that caused them.
  const TArcDetails& c = static_cast<const TArcRecord&>(Cause).Details;
  TArcDetails d;
  if (c.Pending) {
    d.HostOS = c.HostOS;
    d.Method = c.Method;
    d.UnpVer = c.UnpVer;
    d.FileTime = c.FileTime;
  } else {
    d.HostOS = InternText(Cause.HostOS());
    d.Method = InternText(Cause.Method());
    d.UnpVer = Cause.UnpVer();
    d.FileTime = Cause.FileTime();
  }
  // A file of the folder's path (an archive may hold "f" and "f\x.txt") does not stand for the
  // folder: the folder is listed beside it, so that what lies below can be seen, and the clash is
  // named when the archive is opened.
  while (!Folder.empty() && !FolderPathExists(Folder)) {
    // No folder has this path, so a record found here is a file; the path of the entry that needs
    // the folder is kept as a name clash.
    if (PathExists(Folder)) FNameClashes.push_back(Cause.FullPath);
    PArcQZItem f = AddEntryRecord(std::wstring(Folder), d, true);
    f->FileData.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    Folder = ParentOf(Folder, FDelimiter[0]);
  }
}

void TArcBaseNonWinFS::OpenNonWinFS(const std::wstring&) {
  // Runs after the reader has appended the archive's entries; only those first entries are
  // scanned, not the folders added during the scan.
  CurrentFileDealingWith = FLongNonFSPath;
  FNameClashes.clear();
  // Folders are added while this runs; the entries read are the first records of the list.
  std::wstring lastFolder;
  const std::size_t entries = FullArcQZNonWinFSList.size();
  for (std::size_t i = 0; i < entries; ++i) {
    // The record stays where it is while folder records are appended to the list.
    const TFSItem& cause = *FullArcQZNonWinFSList[i];
    if (cause.IsFolder) {
      // Files inside this folder now match lastFolder and skip the parent walk; the folder's own
      // parents are checked at once.
      lastFolder = AddEndPathDelim(cause.FullPath);
      AddMissingFolders(ParentOf(cause.FullPath, FDelimiter[0]), cause);
    } else {
      // The folder with its delimiter, compared in place: most files share the last folder.
      std::size_t k = cause.FullPath.rfind(FDelimiter[0]);
      std::wstring_view withDelim(cause.FullPath.data(), k == std::wstring::npos ? 0 : k + 1);
      // Consecutive files of one folder cost one comparison: "a\x.txt" then "a\y.txt" walks the
      // parents only for the first. A top-level file matches the empty starting value and needs no
      // walk.
      if (withDelim != lastFolder) {
        AddMissingFolders(cause.FullPath.substr(0, withDelim.empty() ? 0 : k), cause);
        lastFolder.assign(withDelim);
      }
    }
  }
}

// Drops a leading and a trailing delimiter and climbs to the nearest path that exists. If only "a"
// exists, "a\gone\x" becomes "a"; the empty path is the root and ends the climb.
bool TArcBaseNonWinFS::NormalisedExistingPath(std::wstring& Value) {
  if (!Value.empty() && Value[0] == FDelimiter[0]) Value.erase(0, 1);
  Value = RemoveEndPathDelim(Value);
  while (!Value.empty() && !PathExists(Value)) {
    std::wstring parent = ParentOf(Value, FDelimiter[0]);
    if (parent == Value) return false;
    Value = parent;
  }
  return true;
}

// Folder ends with its delimiter, as FPath does. With the folder "a\", "a\b" and "A\b" are
// directly below, "a\b\c" is not, and "a\" itself is not.
bool TArcBaseNonWinFS::IsDirectlyBelow(const TFSItem& Item, const std::wstring& Folder) const {
  // The root (every record of a large archive is asked): no prefix to compare.
  if (Folder.empty()) return !Item.FullPath.empty() && Item.FullPath.find(FDelimiter[0]) == std::wstring::npos;
  if (!SameTextPrefix(Item.FullPath, Folder) || Item.FullPath.size() == Folder.size()) return false;
  return Item.FullPath.find(FDelimiter[0], Folder.size()) == std::wstring::npos;
}

void TArcBaseNonWinFS::SetPath(const std::wstring& AValue) {
  std::wstring value = AValue;
  if (!NormalisedExistingPath(value)) {
    MessageBeep(0);
    return;
  }
  // FPath keeps a trailing delimiter and is empty at the root.
  FPath = value.empty() ? std::wstring() : AddEndPathDelim(value);
  // Only records shown are ever selected, focused or highlighted: those of the folder left.
  for (PArcQZItem r : DisplayedArcQZNonWinFSList) r->Selected = r->Focused = r->Bolded = false;
  DisplayedArcQZNonWinFSList.clear();
  // The group is looked up by the path without the trailing delimiter; null means folders
  // differing only in case, and the records are then found by a full scan.
  const std::vector<PArcQZItem>* children = ChildrenOf(value);
  if (children) {
    DisplayedArcQZNonWinFSList = *children;
  } else {
    // Folders whose paths differ only in case: they are shown together, in the order read.
    for (PArcQZItem r : FullArcQZNonWinFSList)
      if (IsDirectlyBelow(*r, FPath)) DisplayedArcQZNonWinFSList.push_back(r);
  }
  // The records now shown are cleared of any selection and filled in with their display fields.
  for (PArcQZItem r : DisplayedArcQZNonWinFSList) {
    r->Selected = r->Focused = r->Bolded = false;
    ShowRecord(r);
  }
  FItemCount = static_cast<int>(DisplayedArcQZNonWinFSList.size());
}

// FChildGroups maps a parent path, held as a view of a record's path, to an index in FChildren.
// FLastParent is a view of the last parent looked up.
void TArcBaseNonWinFS::AddChild(PArcQZItem Item) {
  // Every record under the folder its path names (up to its last delimiter), in the order read;
  // records follow each other folder by folder, so the last group mostly serves again.
  const std::wstring& p = Item->FullPath;
  const std::size_t k = p.rfind(FDelimiter[0]);
  // A record with no path, or whose path ends with the delimiter, has no name and is never put in
  // a group.
  if (p.empty() || k == p.size() - 1) return;  // no name: never shown
  const std::wstring_view parent(p.data(), k == std::wstring::npos ? 0 : k);
  if (FLastGroup == SIZE_MAX || parent != FLastParent) {
    auto it = FChildGroups.find(parent);
    if (it == FChildGroups.end()) {
      FChildren.emplace_back();
      it = FChildGroups.emplace(parent, FChildren.size() - 1).first;
    }
    FLastGroup = it->second;
    FLastParent = parent;
  }
  FChildren[FLastGroup].push_back(Item);
}

// Scans every group to catch parents that differ only in case: with groups "Docs" and "DOCS",
// asking for "Docs" gives null. A folder with no children gets a static empty list, which differs
// from that null.
const std::vector<PArcQZItem>* TArcBaseNonWinFS::ChildrenOf(const std::wstring& Folder) {
  // The folder's own group, unless another folder's path equals it but for case (then null).
  const std::vector<PArcQZItem>* found = nullptr;
  static const std::vector<PArcQZItem> None;
  for (const auto& [parent, index] : FChildGroups) {
    if (parent.size() != Folder.size()) continue;
    if (parent == Folder) {
      found = &FChildren[index];
    } else if (CompareStringOrdinal(parent.data(), static_cast<int>(parent.size()), Folder.data(),
                                    static_cast<int>(Folder.size()), TRUE) == CSTR_EQUAL) {
      return nullptr;
    }
  }
  return found ? found : &None;
}

// Lists the full paths of the records directly below the nearest existing folder of RootPath.
// Hidden ones are skipped unless ShowHidden, and the list is made when ItemList is null and
// cleared otherwise. The list is case-insensitive and sorted only on request.
bool TArcBaseNonWinFS::EnumerateSubFolders(const std::wstring& RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                                           TStringList*& ItemList) {
  std::wstring root = RootPath;
  if (!NormalisedExistingPath(root)) return false;
  root = root.empty() ? root : AddEndPathDelim(root);
  if (!ItemList) ItemList = new TStringList();
  ItemList->Clear();
  ItemList->SetSorted(false);
  ItemList->SetCaseSensitive(false);
  for (PArcQZItem r : FullArcQZNonWinFSList) {
    if (!IsDirectlyBelow(*r, root)) continue;
    if (OnlyFolder && !r->IsFolder) continue;
    if (r->IsGhosted && !ShowHidden) continue;
    ItemList->Add(r->FullPath);
  }
  if (Sorted) ItemList->Sort();
  return true;
}

// True when any folder lies anywhere below the path, compared without case; at the root any folder
// at all counts. It scans every record.
bool TArcBaseNonWinFS::HasSubFolder(const std::wstring& FullPath) {
  std::wstring p = FullPath;
  if (!p.empty() && p[0] == FDelimiter[0]) p.erase(0, 1);
  if (!p.empty()) p = AddEndPathDelim(p);
  for (PArcQZItem r : FullArcQZNonWinFSList)
    if (r->IsFolder && r->FullPath.size() > p.size() && SameTextPrefix(r->FullPath, p)) return true;
  return false;
}

// These two scan every record and compare whole paths without case, keeping files apart from
// folders.
bool TArcBaseNonWinFS::FileExistsInArc(const std::wstring& FileName) {
  for (PArcQZItem r : FullArcQZNonWinFSList)
    if (!r->IsFolder && SameTextNoCase(r->FullPath, FileName)) return true;
  return false;
}

bool TArcBaseNonWinFS::FolderExistsInArc(const std::wstring& FolderName) {
  for (PArcQZItem r : FullArcQZNonWinFSList)
    if (r->IsFolder && SameTextNoCase(r->FullPath, FolderName)) return true;
  return false;
}

// Joins the path to the current folder and resolves dots, so "..\x" from "a\b\" asks for "a\x".
// Any record counts, file or folder.
bool TArcBaseNonWinFS::FolderIsSubfolderOfThisPath(const std::wstring& RelativePath) {
  std::wstring p = RemoveEndPathDelim(RelativePath);
  if (!FPath.empty()) p = FPath + p;
  return PathExists(ResolveDots(p, FDelimiter[0]));
}

bool TArcBaseNonWinFS::FolderIsSubfolderOfThisArc(const std::wstring& AbsolutePath) {
  return PathExists(ResolveDots(RemoveEndPathDelim(AbsolutePath), FDelimiter[0]));
}

// Trims first; an empty path gives the delimiter alone, and "a" gives "a\".
std::wstring TArcBaseNonWinFS::AddEndPathDelim(const std::wstring& APath) {
  std::wstring p = Trimmed(APath);
  if (p.empty()) return FDelimiter;
  if (p.back() != FDelimiter[0]) p += FDelimiter;
  return p;
}

// Removes at most one trailing delimiter, after trimming.
std::wstring TArcBaseNonWinFS::RemoveEndPathDelim(const std::wstring& APath) {
  std::wstring p = Trimmed(APath);
  if (!p.empty() && p.back() == FDelimiter[0]) p.pop_back();
  return p;
}

std::wstring TArcBaseNonWinFS::AddRootDelimiter(const std::wstring& aPath) {
  std::wstring p = Trimmed(aPath);
  if (p.empty()) return FDelimiter;
  if (p[0] != FDelimiter[0]) p = FDelimiter + p;
  return p;
}

// HandlerCaps is a bit set. Getting is always allowed, putting needs bit 1 or bit 2, and
// nwcPriorToSystem holds only while bit 256 is clear. Caps of 5 give create, put and multiple put
// but not modify. An unlisted value gives false.
bool TArcBaseNonWinFS::CompareCapsToNonFSCaps(int HandlerCaps, TNonWinFSCaps CapsToMatch) {
  switch (CapsToMatch) {
    case nwcCanGet: return true;
    case nwcCanPut: return (HandlerCaps & 3) != 0;
    case nwcCanPutMultiple: return (HandlerCaps & 4) != 0;
    case nwcCanModify: return (HandlerCaps & 2) != 0;
    case nwcPriorToSystem: return (HandlerCaps & 256) == 0;
    case nwcCanCreate: return (HandlerCaps & 1) != 0;
    case nwcHasOptions: return (HandlerCaps & 16) != 0;
    case nwcCanDetect: return (HandlerCaps & 64) != 0;
    case nwcCanSearchContent: return (HandlerCaps & 128) != 0;
    case nwcCanEncrypt: return (HandlerCaps & 512) != 0;
  }
  return false;
}

void TArcBaseNonWinFS::GetHeaders(THeaderCol& HeaderCol) {
  static const wchar_t* const Names[8] = {L"QZListColName",       L"QZListColSize", L"QZListColType",
                                          L"QZListColPackedSize", L"QZListColCRC",  L"QZListColDate",
                                          L"QZListColMethod",     L"QZListColAttrs"};
  HeaderCol.clear();
  // Name, type, method and attributes are left-aligned and 120 wide; the other four are
  // right-aligned and 100 wide.
  for (int i = 0; i < 8; ++i) {
    bool left = i == 0 || i == 2 || i == 6 || i == 7;
    HeaderCol.push_back({GetLangConstant(Names[i]),
                         left ? TNonFSAlignment::taLeftJustify : TNonFSAlignment::taRightJustify, left ? 120 : 100});
  }
}

std::wstring TArcBaseNonWinFS::GetItemText(PArcQZItem Item, int ColumnIndex) {
  switch (ColumnIndex) {
    case 0: return Item->DisplayName;
    case 1:
      // A folder's size stays blank until CalcDirSizes has summed it.
      if (Item->IsFolder && !Item->DirSizeComputed) return {};
      return ConvertSizeToString(static_cast<double>(Item->UnpSize()), SizeDisp);
    case 2: {
      // The type name is fetched once from the extension and attributes, then kept.
      if (!Item->GotTypeName) {
        GetFileTypeName(ExtractFileExt(Item->DisplayName), Item->FileData.dwFileAttributes, Item->Ext().TypeName);
        Item->GotTypeName = true;
      }
      return Item->TypeName();
    }
    case 3:
      if (Item->IsFolder && !Item->DirSizeComputed) return {};
      return ConvertSizeToString(static_cast<double>(Item->PackSize()), SizeDisp);
    case 4: return std::to_wstring(Item->FileCRC());
    case 5:
      // A zero time shows as blank, and a time that fails to convert does too.
      if (!Item->FileTime().dwLowDateTime && !Item->FileTime().dwHighDateTime) return {};
      try {
        return DateTimeToStr(FileTimeToDateTimeLocal(Item->FileTime()));
      } catch (const Exception&) {
        return {};
      }
    case 6: return Item->Method();
    case 7:
      // The attribute letters are kept after the first call; a record with none of the letters
      // computes them again each time.
      if (Item->LVAttrs().empty())
        Item->Ext().LVAttrs = GetAttributesText(static_cast<std::uint16_t>(Item->FileData.dwFileAttributes));
      return Item->LVAttrs();
    default: return {};
  }
}

std::wstring TArcBaseNonWinFS::GetHintText(PArcQZItem Item) {
  std::wstring r = GetLangConstantFmt(
      L"QZListNonFSHint", {Item->DisplayName, ConvertSizeToString(static_cast<double>(Item->PackSize()), sdB),
                           ConvertSizeToString(static_cast<double>(Item->UnpSize()), sdB)});
  r += L"\r\n";
  // The saving is integer percent: packed 300 of 1000 gives 100 - 30 = 70. It is left out for an
  // unpacked size of 0. The hint ends with the type text of column 2.
  if (Item->UnpSize() > 0)
    r +=
        GetLangConstantFmt(L"QZListNonFSHintRatio", {std::to_wstring(100 - Item->PackSize() * 100 / Item->UnpSize())}) +
        L"\r\n";
  return r + GetItemText(Item, 2);
}

void TArcBaseNonWinFS::CalcDirSize(PArcQZItem Item) {
  if (!Item->IsFolder) return;
  CalcDirSizes({Item});
}

void TArcBaseNonWinFS::CalcDirSizes(const std::vector<PArcQZItem>& Folders) {
  // Each file is charged to the folders given that its path lies below (exact case): the folders
  // of one listing share their parent, so one look-up of the file's next segment finds its folder.
  struct TSums {
    PArcQZItem Folder;
    std::int64_t Unp = 0, Pack = 0;
  };
  std::unordered_map<std::wstring_view, std::vector<TSums*>> byPath;
  std::vector<TSums> sums;
  sums.reserve(Folders.size());
  for (PArcQZItem f : Folders)
    if (f->IsFolder) sums.push_back({f});
  // Several folder records with one path share a key, and each of them is charged.
  for (TSums& s : sums) byPath[s.Folder->FullPath].push_back(&s);
  if (sums.empty()) return;
  // The folders are compared by their paths; a file can lie below folders at several depths
  // only when they are given together, which the look-up of each parent prefix covers.
  std::size_t minLen = std::wstring::npos, maxLen = 0;
  for (const TSums& s : sums) {
    minLen = std::min(minLen, s.Folder->FullPath.size());
    maxLen = std::max(maxLen, s.Folder->FullPath.size());
  }
  // When every folder given has the same path length, each file is checked only at that length.
  const bool oneDepth = minLen == maxLen;
  for (PArcQZItem r : FullArcQZNonWinFSList) {
    if (r->IsFolder) continue;
    const std::wstring& p = r->FullPath;
    if (p.size() <= minLen) continue;
    auto charge = [&](std::size_t len) {
      // A file is charged only when a delimiter follows the prefix, so "ab\x" is not charged to
      // folder "a".
      if (len >= p.size() || p[len] != FDelimiter[0]) return;
      auto it = byPath.find(std::wstring_view(p.data(), len));
      if (it == byPath.end()) return;
      const std::int64_t unp = UnpSizeOf(r), pack = PackSizeOf(r);
      for (TSums* s : it->second) {
        s->Unp += unp;
        s->Pack += pack;
      }
    };
    if (oneDepth) {
      charge(minLen);
    } else {
      // Folders "a" and "a\b": the file "a\b\c.txt" has delimiters at 1 and 3, so both folders are
      // charged. Delimiters past the longest folder path are not tried.
      for (std::size_t k = p.find(FDelimiter[0]); k != std::wstring::npos && k <= maxLen;
           k = p.find(FDelimiter[0], k + 1))
        if (k >= minLen) charge(k);
    }
  }
  for (TSums& s : sums) {
    s.Folder->Ext().UnpSize = s.Unp;
    s.Folder->Ext().PackSize = s.Pack;
    s.Folder->DirSizeComputed = true;
  }
}

void TArcBaseNonWinFS::SortList(int Column, bool Ascending) {
  // Maps the ordinal result to -1, 0 or 1 by subtracting CSTR_EQUAL.
  auto cmpText = [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) -
           CSTR_EQUAL;
  };
  auto cmp3 = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
  // Sort columns have their own numbers: 1 compares extensions, 2 packed size, 3 unpacked size, 4
  // CRC and 5 time.
  auto key = [&](const TFSItem& a, const TFSItem& b) -> int {
    switch (Column) {
      case 0: return cmpText(a.DisplayName, b.DisplayName);
      case 1: return cmpText(ExtractFileExt(a.DisplayName), ExtractFileExt(b.DisplayName));
      case 2: return cmp3(a.PackSize(), b.PackSize());
      case 3: return cmp3(a.UnpSize(), b.UnpSize());
      case 4: return cmp3(a.FileCRC(), b.FileCRC());
      case 5: return CompareFileTime(&a.FileTime(), &b.FileTime());
      case 6: return cmpText(a.Method(), b.Method());
      case 7: return cmp3(a.FileData.dwFileAttributes, b.FileData.dwFileAttributes);
      default: return 0;
    }
  };
  std::stable_sort(DisplayedArcQZNonWinFSList.begin(), DisplayedArcQZNonWinFSList.end(),
                   [&](PArcQZItem a, PArcQZItem b) {
                     // On the time column a folder and a file are ordered by their times rather
                     // than folders first, and this test does not look at Ascending.
                     if (Column == 5 && a->IsFolder != b->IsFolder)
                       return CompareFileTime(&a->FileTime(), &b->FileTime()) < 0;
                     if (a->IsFolder != b->IsFolder) return a->IsFolder;
                     int c = key(*a, *b);
                     // Ties go to the display name; the stable sort keeps the order read for names
                     // that are still equal.
                     if (c == 0 && Column != 0) c = cmpText(a->DisplayName, b->DisplayName);
                     return Ascending ? c < 0 : c > 0;
                   });
  // Each record's position in the sorted list is stored in it.
  for (std::size_t i = 0; i < DisplayedArcQZNonWinFSList.size(); ++i)
    DisplayedArcQZNonWinFSList[i]->IndexInList = static_cast<int>(i);
}

TSortType TArcBaseNonWinFS::ColumnSortType(int c) { return c >= 2 && c <= 6 ? stNumeric : stString; }

TFormatType TArcBaseNonWinFS::ColumnFormatType(int c) {
  return c == 2 || c == 3 ? ftNumeric : c == 5 ? ftFileTime : ftNone;
}

// Codes 10 to 24 pick a name in order: 12 gives "QZArcErrBadData". Any other code gives empty
// text.
std::wstring TArcBaseNonWinFS::GetPackerErrorText(int ErrorCode) {
  static const wchar_t* const Names[15] = {
      L"QZArcErrEndArchive", L"QZArcErrNoMemory", L"QZArcErrBadData", L"QZArcErrBadArchive",   L"QZArcErrUnknownFormat",
      L"QZArcErrEOpen",      L"QZArcErrECreate",  L"QZArcErrEClose",  L"QZArcErrERead",        L"QZArcErrEWrite",
      L"QZArcErrSmallBuf",   L"QZArcErrEAborted", L"QZArcErrNoFiles", L"QZArcErrTooManyFiles", L"QZArcErrNotSupported"};
  if (ErrorCode < 10 || ErrorCode > 24) return {};
  return GetLangConstant(Names[ErrorCode - 10]);
}

std::wstring TArcBaseNonWinFS::GetExtractDestPath(const std::wstring& ItemPath, const std::wstring& DstDir) {
  std::wstring root = RootDirOfOrigin.empty() ? RootDirOfOrigin : AddEndPathDelim(RootDirOfOrigin);
  // Only the root's length is cut from the item path, without comparing the text; a path shorter
  // than the root gives an empty relative path.
  std::wstring rel = ItemPath.size() >= root.size() ? ItemPath.substr(root.size()) : std::wstring();
  // Root "docs\", item "docs\a\b?.txt" and destination "D:\out" give "a\b_.txt" before the
  // safe-path rule, then "D:\out\a\b_.txt".
  if (FDelimiter != L"\\") std::replace(rel.begin(), rel.end(), FDelimiter[0], L'\\');
  // Characters a Windows name cannot hold but that are harmless become "_"; what could leave
  // the destination (roots, drives, "..", devices, streams) is the safe-path rule's to refuse.
  for (wchar_t& c : rel)
    if (c == L'*' || c == L'<' || c == L'>' || c == L'?' || c == L'|' || c == L'"') c = L'_';
  // The folder extraction is relative to is the destination itself.
  if (rel.empty() && !root.empty() && ItemPath == RemoveEndPathDelim(root)) return ExcludeTrailingPathDelimiter(DstDir);
  std::wstring safe;
  // An empty result means refused, either here or for length.
  if (!SafeItemPath(rel, safe)) return {};
  // A path too long for the system would wrap and land elsewhere: refused like a climbing name.
  std::wstring full = IncludeTrailingPathDelimiter(DstDir) + safe;
  if (!JoinedPathFits(full)) return {};
  return full;
}

void TArcBaseNonWinFS::PrepareExtractLists(TNonFSRun& Sender, bool CreateFolders, const TStringList* SrcFullPaths,
                                           const std::wstring&, const std::wstring& AdstFullPath,
                                           const std::wstring& NonFSRootDir) {
  // With a source list, every path must match a record exactly, with case, or an exception
  // carrying FLastErrorMsg is thrown. The file count and the unpacked bytes are added to Sender.
  RootDirOfOrigin = NonFSRootDir;
  lFolderList.clear();
  lFileList.clear();
  auto addFile = [&](PArcQZItem r) {
    lFileList.push_back(r->FullPath);
    ++Sender.NbFilesToHandle;
    Sender.VolTotalToDo += UnpSizeOf(r);
  };
  if (SrcFullPaths) {
    IndexAllRecords();
    // A path stands for every record stored under it and all below it: a file and a folder may
    // share one (an archive holding "f" and "f\x.txt" lists both rows), and either row taken
    // takes both, as extracting the whole archive does. Compared without case, in one pass.
    auto key = [](std::wstring_view Path, std::wstring& Out) {
      Out.assign(Path);
      if (!Out.empty()) CharUpperBuffW(Out.data(), static_cast<DWORD>(Out.size()));
    };
    std::vector<std::wstring> keys;
    for (int i = 0; i < SrcFullPaths->Count(); ++i) {
      const std::wstring p = SrcFullPaths->Strings(i);
      if (!lItemsListSorted.Find(p)) {
        FLastErrorMsg = p + L"\r\n" + GetLangConstant(L"QZErrItemNotFound");
        throw Exception(FLastErrorMsg);
      }
      keys.emplace_back();
      key(p, keys.back());
    }
    // The set holds views of the upper-cased keys, so keys must not change once it is made.
    std::unordered_set<std::wstring_view> chosen(keys.begin(), keys.end());
    const wchar_t delim = FDelimiter.empty() ? L'\\' : FDelimiter[0];
    std::wstring k;
    for (PArcQZItem r : FullArcQZNonWinFSList) {
      key(r->FullPath, k);
      bool taken = false;
      // Tries the whole path and then each prefix that ends before a delimiter: "A\B\C.TXT" tries
      // itself, "A\B" and "A". A delimiter at position 0 stops the walk.
      for (std::size_t n = k.size(); n != 0 && n != std::wstring::npos; n = k.rfind(delim, n - 1)) {
        if (chosen.count(std::wstring_view(k).substr(0, n))) {
          taken = true;
          break;
        }
      }
      if (!taken) continue;
      if (r->IsFolder)
        lFolderList.push_back(r->FullPath);
      else
        addFile(r);
    }
  } else {
    for (PArcQZItem r : FullArcQZNonWinFSList) {
      if (r->IsFolder)
        lFolderList.push_back(r->FullPath);
      else
        addFile(r);
    }
  }
  // Folders are sorted and made unique; files are only sorted.
  std::sort(lFolderList.begin(), lFolderList.end());
  lFolderList.erase(std::unique(lFolderList.begin(), lFolderList.end()), lFolderList.end());
  std::sort(lFileList.begin(), lFileList.end());
  // Without CreateFolders only the lists and counts are prepared.
  if (!CreateFolders) return;
  if (!RootDirOfOrigin.empty()) RootDirOfOrigin = AddEndPathDelim(RootDirOfOrigin);
  if (!ForceExtractFolders(LongPathForm(ExpandFileName(AdstFullPath)))) {
    FLastErrorMsg = GetLangConstantFmt(L"QZOpsTrdErrCreateDir", {AdstFullPath});
    throw Exception(FLastErrorMsg);
  }
  // The destination made whole once: expanding a joined path again would drop a name's trailing
  // dot ("dir." would make "dir").
  const std::wstring dst = IncludeTrailingPathDelimiter(ExpandFileName(AdstFullPath));
  for (const auto& f : lFolderList) {
    std::wstring d = GetExtractDestPath(f, dst);
    if (d.empty()) {
      // A folder the safe-path rule refuses is recorded in Sender.Refused and skipped, and the
      // others are still made.
      Sender.Refused.push_back(f);
      continue;
    }
    if (!ForceExtractFolders(LongPathForm(d))) {
      FLastErrorMsg = GetLangConstantFmt(L"QZOpsTrdErrCreateDir", {d});
      throw Exception(FLastErrorMsg);
    }
  }
}

// True when the destination does not exist, in silent mode, or after Yes to all; No to all gives
// false without asking. Otherwise the user is asked: Rename replaces Dest with the new path, or
// skips when it is empty; Cancel also cancels the run; any other answer skips.
bool TArcBaseNonWinFS::MayWriteExisting(TNonFSRun& Sender, std::wstring& Dest) {
  if (GetFileAttributesW(LongPathForm(Dest).c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  if (Sender.ActOnExistingDestination == aqSilent || Sender.FExistingForAll == dmmrYesToAll) return true;
  if (Sender.FExistingForAll == dmmrNoToAll) return false;
  TFileOpAnswer a = Sender.DisplayMessage(msgExistingDestination, Dest, ExtractFilePath(Dest));
  switch (a.Result) {
    case dmmrYes: return true;
    case dmmrYesToAll: Sender.FExistingForAll = dmmrYesToAll; return true;
    case dmmrNoToAll: Sender.FExistingForAll = dmmrNoToAll; return false;
    case dmmrRename:
      if (a.RenamePath.empty()) return false;
      Dest = a.RenamePath;
      return true;
    case dmmrCancel: Sender.Cancel(); return false;
    default: return false;
  }
}
