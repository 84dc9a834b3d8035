/*
 * Shows the contents of an archive as a list model in a panel: it picks a location (a handler
 * object) for an archive file by extension or by content, reads the listing once, and turns the
 * location's records into rows that can be browsed folder by folder. Copies out go through the
 * location's extraction, writes (put, rename, delete, new folder) go through its write calls, and
 * each successful foreground write re-reads the archive with a handler of the same kind. A copy
 * records which entries arrived whole, so that the deletion half of a move takes only those.
 * Process-wide state is kept in function statics: the handler table and its loaded copy, the icon
 * and type-name cache, the temporary folders to remove at exit, the locations whose worker still
 * runs, and the one-time preparation worker.
 */
#include "fileops/archive/frmLVNonFSModel.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "fileops/archive/frmDoArchive.h"
#include "fileops/archive/frmUnArchive.h"
#include "fileops/nonwinfs/uTrdNonFS.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/libShellExecute.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "models/shellcmds/libShellNew.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinDateTime.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"

namespace {

// The model's FullPIDL is a raw field of the list-model base: the PIDL it held is freed and Value
// takes its place.
void ReplaceFullPIDL(PItemIDList& Field, PItemIDList Value) { TPIDL Old(std::exchange(Field, Value)); }

// Settings section that the handler table is loaded from on the first InitFS and saved to by
// CloseFS.
const wchar_t* const HandlerSection = L"NonWinFS";
// A record with no cFileName takes at most this many leading characters of its display name
// (FillItemsFromHandler).
constexpr size_t MaxShownName = 256;
// IsThisPathAbsolute keeps at most this many characters after it drops a leading backslash.
constexpr size_t MaxAbsoluteInner = 260;

// Compares two handler tables entry by entry, in order, on extensions, packer path, capabilities
// and plug-in type only. A table whose entries were only reordered counts as changed, so CloseFS
// saves it.
bool SameEntries(const std::vector<TNonWinFSIniRecord>& A, const std::vector<TNonWinFSIniRecord>& B) {
  if (A.size() != B.size()) return false;
  // Sizes are equal here, so indexing B by A's indexes stays in range.
  for (size_t i = 0; i < A.size(); ++i)
    if (A[i].Extensions != B[i].Extensions || A[i].PackerPath != B[i].PackerPath ||
        A[i].Capabilities != B[i].Capabilities || A[i].PIType != B[i].PIType)
      return false;
  // Two empty tables are equal, so CloseFS writes nothing.
  return true;
}

// The handler table as loaded: it is written back only when something changed it, because the
// loader's copy of the settings file is as old as the first load and writing it would undo
// every setting saved since.
std::vector<TNonWinFSIniRecord>& LoadedHandlers() {
  // One table per process. It is filled right after the first load and replaced after each save.
  static std::vector<TNonWinFSIniRecord> Loaded;
  return Loaded;
}

// Temporary folders of items run out of archives; removed when the program ends.
struct TRunFolders {
  // Guards Folders: the remembering and the removing functions both take it, and temporary folders
  // may be remembered from more than one place.
  std::mutex Lock;
  // Full paths of folders to delete. The same path may be present more than once.
  std::vector<std::wstring> Folders;
  // Runs at static destruction. Every folder still listed is deleted then; an earlier explicit
  // call has already emptied the list, so nothing is deleted twice.
  ~TRunFolders() { RemoveRunItemTempFolders(); }
};
TRunFolders& RunFolders() {
  // Made on first use, so it exists before any folder is remembered.
  static TRunFolders R;
  return R;
}

// Empty for a null PIDL; otherwise whatever GetPIDLParsingName fills in.
std::wstring ParsingName(PItemIDList PIDL) {
  std::wstring Name;
  if (PIDL) GetPIDLParsingName(PIDL, Name);
  return Name;
}

// Entries have no file of their own: their icon and type name are those of their extension (or
// of any folder), asked of the shell once per kind and process rather than once per row.
struct TKindTable {
  // Guards both maps: the preparation worker and the main thread fill them concurrently.
  std::mutex Lock;
  // For example ".pdf" for a PDF entry, "\\" for any closed folder, "\\|open" for an open one.
  std::unordered_map<std::wstring, int> Icons;  // kind, "|open" added for an open folder's
  // Keyed by kind alone, because a type name does not depend on open or closed.
  std::unordered_map<std::wstring, std::wstring> Types;
};
TKindTable& Kinds() {
  // Never freed: the worker that prepares it may still run when the program's statics go.
  static TKindTable* K = new TKindTable();
  return *K;
}

// The single kind shared by every folder, whatever its name.
const wchar_t* const FolderKind = L"\\";

// For example "Report.PDF" gives ".pdf" and any directory gives "\\". Files without an extension
// all share the empty kind, and with it one icon and one type name.
std::wstring KindOfEntry(const std::wstring& Name, DWORD Attributes) {
  return (Attributes & FILE_ATTRIBUTE_DIRECTORY) ? std::wstring(FolderKind) : LowerCase(ExtractFileExt(Name));
}

// The icon of the first entry of a kind stands for all entries of that kind. Name is passed to the
// shell only on the first miss.
int KindIcon(const std::wstring& Name, DWORD Attributes, bool Open) {
  const std::wstring Key = KindOfEntry(Name, Attributes) + (Open ? L"|open" : L"");
  TKindTable& K = Kinds();
  {
    std::lock_guard<std::mutex> G(K.Lock);
    auto It = K.Icons.find(Key);
    if (It != K.Icons.end()) return It->second;
  }
  // Two threads that miss at the same time may both ask the shell for the same kind.
  const int Index = GetSysIconIndexOfName(Name, Open, Attributes);
  std::lock_guard<std::mutex> G(K.Lock);
  // emplace keeps whichever index was stored first and returns it, so every caller gets the same
  // icon for a kind.
  return K.Icons.emplace(Key, Index).first->second;
}

// Same cache pattern as KindIcon, on the Types map, with no open variant.
std::wstring KindTypeName(const std::wstring& Name, DWORD Attributes) {
  const std::wstring Key = KindOfEntry(Name, Attributes);
  TKindTable& K = Kinds();
  {
    std::lock_guard<std::mutex> G(K.Lock);
    auto It = K.Types.find(Key);
    if (It != K.Types.end()) return It->second;
  }
  // Asked by extension alone; for a folder the attributes decide the type.
  std::wstring TypeName;
  GetFileTypeName(ExtractFileExt(Name), Attributes, TypeName);
  std::lock_guard<std::mutex> G(K.Lock);
  // If another thread stored the kind meanwhile, that name wins and this one is dropped.
  return K.Types.emplace(Key, std::move(TypeName)).first->second;
}

// The one-time work of the first archive a process opens, done ahead on a worker once the
// program has been idle for a while after its panels were made: the 7-Zip library loaded (it
// stays), and the folder kind's type name asked of the shell (every archive's folders show it;
// asking costs milliseconds under Wine). An archive chosen before that does the work itself, as
// always: started then, beside the main thread's reading, the worker only made the main thread
// wait for the loader. The folder icons are asked on the main thread: the system's image list
// has them already, and their look-up fills a cache of that thread. The worker is waited for
// when the program ends, so that it is never cut off inside the loader.
struct TPreparation {
  // Joinable only once the thread has been started. A failed start leaves it empty, and then the
  // destructor has nothing to join.
  std::thread Worker;
  ~TPreparation() {
    // Blocks program exit until the preload and the type-name query finish.
    if (Worker.joinable()) Worker.join();
  }
};

// call_once makes the idle timer and any later call do this work at most once per process.
void PrepareFirstArchive() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    // Closed and open folder icons for the empty name, asked on the calling thread, which is the
    // timer's thread.
    KindIcon(std::wstring(), FILE_ATTRIBUTE_DIRECTORY, false);
    KindIcon(std::wstring(), FILE_ATTRIBUTE_DIRECTORY, true);
    // Static, so its destructor joins the worker when statics are destroyed.
    static TPreparation Preparation;
    try {
      Preparation.Worker = std::thread([] {
        // Loading the library first means the first archive opened no longer waits for the load.
        PreloadSevenZipLibrary();
        // The shell query below needs COM on this thread. It is initialised as an apartment and
        // released only if the initialisation succeeded, S_FALSE included, so the counts stay
        // balanced.
        const HRESULT Com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Fills the "\\" entry of Types; every later folder row reads it from the cache.
        KindTypeName(std::wstring(), FILE_ATTRIBUTE_DIRECTORY);
        if (SUCCEEDED(Com)) CoUninitialize();
      });
    } catch (const std::system_error&) {
      // No thread: the first archive does the work itself, as it would without this.
    }
  });
}

// A thread timer: it fires only when the main thread's queue is empty, so never inside the
// start-up's own work.
constexpr UINT PrepareAfterIdleMs = 2000;
// A thread timer (no window). It is killed on its first tick, so the preparation is tried only
// once.
void CALLBACK PrepareWhenIdle(HWND, UINT, UINT_PTR Id, DWORD) {
  KillTimer(nullptr, Id);
  PrepareFirstArchive();
}

// Locations whose worker still runs when the panel lets them go: the worker's end is reported to
// the location that started it, so it lives until then.
std::vector<std::unique_ptr<TBaseNonWinFS>>& Retired() {
  // Owners of the let-go locations. Destroying one of them is what frees it.
  static std::vector<std::unique_ptr<TBaseNonWinFS>> R;
  return R;
}
// Destroys every retired location whose worker has ended and keeps the rest.
void PruneRetired() {
  auto& R = Retired();
  R.erase(std::remove_if(R.begin(), R.end(), [](const auto& L) { return !L->IsOperationThreadRunning(); }), R.end());
}

}  // namespace

// Prunes first, so the count covers only locations whose worker is still running.
int RetiredArchiveLocations() {
  PruneRetired();
  return static_cast<int>(Retired().size());
}

// Deletes every remembered folder tree under the lock, then forgets them all. It is safe to call
// more than once.
void RemoveRunItemTempFolders() {
  TRunFolders& R = RunFolders();
  std::lock_guard<std::mutex> G(R.Lock);
  for (const auto& F : R.Folders) DeleteFolderTree(F);
  R.Folders.clear();
}

// Matches the declaration in the drag-and-drop part, which remembers the folders it makes for
// drags and the clipboard.
void RememberArchiveTempFolder(const std::wstring& Folder);
// Only records the folder; the deletion happens in RemoveRunItemTempFolders.
void RememberArchiveTempFolder(const std::wstring& Folder) {
  TRunFolders& R = RunFolders();
  std::lock_guard<std::mutex> G(R.Lock);
  R.Folders.push_back(Folder);
}

// Stored for ArchivePIDLs and UnarchivePIDLs. Without a factory, both return false after their
// dialog was accepted.
void SetArchiveProgressFactory(std::function<std::shared_ptr<IFileOpProgress>()> Factory) {
  NonFSProgressFactory = std::move(Factory);
}

// Each model made here starts with the program's default seams (its constructor).
std::unique_ptr<TNonFSFolderList> MakeArchiveListModel() { return std::make_unique<TNonFSFolderListImpl>(); }

// One extract dialog per process, made on the first call and owned by Application; it is never
// deleted here.
TformExtractArchive* ExtractArchiveDialog() {
  static TformExtractArchive* Dialog = nullptr;
  if (!Dialog) Dialog = new TformExtractArchive(&Application);
  return Dialog;
}

// ---------------------------------------------------------------------------------------------
// Creation

TNonFSFolderListImpl::TNonFSFolderListImpl() {
  // Plug-in type 1 is a packer location made from the DLL path, 2 is the 7-Zip location, and any
  // other type gives null, which handler choice skips.
  MakeLocation = [](const TNonWinFSIniRecord& Entry) -> std::unique_ptr<TBaseNonWinFS> {
    // Packer plug-ins by their DLL; the built-in handler is the 7-Zip one.
    if (Entry.PIType == 1) return MakePackerLocation(Entry.PackerPath);
    if (Entry.PIType == 2) return MakeSevenZipLocation();
    return nullptr;
  };
  // The seams below are the program's defaults. They are members, so a test can replace any of
  // them after construction.
  ShowMessage = [](const std::wstring& Text, UINT Flags) { return ShowTaskMessageBox(Text, Flags); };
  ShowErrorDlg = [](const std::wstring& Content, const std::wstring& Instruction) {
    ShowTaskMessageDlg(Content, Instruction, cbOK, tiError);
  };
  Beep = [] { MessageBeep(0); };
  ExtractDialog = [] { return ExtractArchiveDialog(); };
  ArchiveDialog = [] { return CreateArchiveDialog(); };
  ConfirmContinueWithErrors = [](const TStringList& Errors) { return ConfirmContinueWhenErrors(Errors); };
  // The answer may be remembered under its key; only Yes lets an entry run.
  ConfirmRunItem = [] {
    return ShowTaskMessageRemembered(L"List_ArcConfirmRunItem", GetLangConstant(L"QZArcConfirmRunItem"),
                                     GetLangConstant(L"QZMsgRememberChoice"), cbYes | cbNo, tiWarning) == tdrYes;
  };
  // A cut adds a second paragraph to the same question. Either way only Yes lets the items go on
  // the clipboard.
  ConfirmCopyCut = [](bool Cut) {
    std::wstring Text = GetLangConstant(L"QZArcConfirmCopy");
    if (Cut) Text += L"\r\n" + GetLangConstant(L"QZArcConfirmCut");
    return ShowTaskMessageRemembered(L"List_ArcConfirmCopyCut", Text, GetLangConstant(L"QZMsgRememberChoice"),
                                     cbYes | cbNo, tiQuestion) == tdrYes;
  };
  // The shell template is created in Folder. NewPath is left as the callee sets it, and
  // CreateShortcut treats an empty or missing NewPath as "nothing made".
  CreateNewItem = [](int Tag, const std::wstring& Folder, std::wstring& NewPath, const std::wstring& BaseName) {
    CreateNewShellItem(Application.Handle(), Tag, Folder, NewPath, BaseName);
  };
  // Opens the file with its associated program; errors are reported by the callee.
  OpenFile = [](const std::wstring& FileName) {
    ShellExecuteReporting(Application.Handle(), FileName, std::wstring(), SW_SHOWNORMAL);
  };
}

// Closing moves a location whose worker still runs into Retired, so the destructor never destroys
// a location in mid-operation.
TNonFSFolderListImpl::~TNonFSFolderListImpl() { CloseNonWinFSHandler(); }

// The base part is set up first; the flags below then mark the model as non-file-system.
void TNonFSFolderListImpl::InitFS(TListModelView* LVSyncsManager, TWinControl* ThreadCallbackDestinator) {
  TCommonFrmLVModel::InitFS(LVSyncsManager, ThreadCallbackDestinator);
  static std::once_flag Idle;
  // One idle timer per process, however many panels make archive models.
  std::call_once(Idle, [] { SetTimer(nullptr, 0, PrepareAfterIdleMs, &PrepareWhenIdle); });
  // With no settings file name the table is neither loaded nor compared against a loaded copy.
  if (!SettingsFileName.empty()) {
    static std::once_flag Once;
    std::call_once(Once, [] {
      // Loaded once per process. The copy taken next is the baseline CloseFS compares against.
      LoadNonWinFSHandlers(SettingsFileName, HandlerSection);
      LoadedHandlers() = NonWinFSHandlers;
    });
  }
  FIsWindowsFS = false;
  // Addresses here are an archive path plus an inner path, with no shell folder behind them.
  PathIsVirtualFolder = true;
  FCanCalcDirSize = true;
  SetSortOrderAsc(true);
  BoldedListItem = nullptr;
}

// The table is saved only when it differs from what was loaded or last saved. The baseline is
// updated after saving, so a second CloseFS writes nothing.
void TNonFSFolderListImpl::CloseFS() {
  if (!SameEntries(NonWinFSHandlers, LoadedHandlers())) {
    SaveNonWinFSHandlers(HandlerSection);
    LoadedHandlers() = NonWinFSHandlers;
  }
  CloseNonWinFSHandler();
  TCommonFrmLVModel::CloseFS();
}

// Order matters: the rows are records of the location, so they are cleared before ReplaceHandler
// lets the location go.
void TNonFSFolderListImpl::CloseNonWinFSHandler() {
  LastPIDLTested.reset();
  ReplaceFullPIDL(FullPIDL, nullptr);
  LastNonWinFSTested.clear();
  CurrentNonWinFSName.clear();
  ClearItemsKeepingHandler();
  ReplaceHandler(nullptr);
  // The kind entry goes last; without it, ReReadSource falls back to choosing a handler by
  // content.
  FHandlerEntry.reset();
}

// The view is shared with the controller's other models: only a listing of this model sets its
// count (the controller has switched to another model before this one is closed).
void TNonFSFolderListImpl::ReplaceHandler(std::unique_ptr<TBaseNonWinFS> Handler) {
  // Each replacement also frees the retired locations whose worker has ended meanwhile.
  PruneRetired();
  // A location whose worker still runs is kept alive in Retired. Otherwise the assignment below
  // destroys it.
  if (NonWinFSHandler && NonWinFSHandler->IsOperationThreadRunning()) Retired().push_back(std::move(NonWinFSHandler));
  NonWinFSHandler = std::move(Handler);
}

void TNonFSFolderListImpl::ClearItemsKeepingHandler() {
  ClearFSItems();
  FUpDir = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Handler choice

std::unique_ptr<TBaseNonWinFS> TNonFSFolderListImpl::LocationOfKind(const TNonWinFSIniRecord& Entry) {
  // Null when no factory is set, and every caller then treats the entry as unusable.
  return MakeLocation ? MakeLocation(Entry) : nullptr;
}

// Two modes. By extension, the first table entry listing it wins. With bForceInArchive set, the
// first entry able to detect whose location accepts the file's content wins. Table order decides
// between matches.
std::unique_ptr<TBaseNonWinFS> TNonFSFolderListImpl::DoYouHandleThisNonFSW(const std::wstring& NonWinFSPath,
                                                                           bool bForceInArchive) {
  FLastEntryTested.reset();
  if (!bForceInArchive) {
    // For example "C:\a\Pack.ZIP" gives "zip".
    std::wstring Ext = LowerCase(ExtractFileExt(NonWinFSPath));
    if (!Ext.empty() && Ext[0] == L'.') Ext.erase(0, 1);
    // A name without an extension gets no handler by extension.
    if (Ext.empty()) return nullptr;
    // Delimiters on both sides, so "zip" matches ";7z;zip;" but not ";gzip;".
    const std::wstring Key = L";" + Ext + L";";
    for (const TNonWinFSIniRecord& E : NonWinFSHandlers) {
      if ((L";" + LowerCase(E.Extensions) + L";").find(Key) == std::wstring::npos) continue;
      // The packer file must exist, except for the built-in name, which is matched in any case.
      if (!FileExists(E.PackerPath) && UpperCase(E.PackerPath) != L"QUAZELBROOK.QZX") continue;
      std::unique_ptr<TBaseNonWinFS> L = LocationOfKind(E);
      if (!L) continue;
      // A copy of the entry. The caller that keeps the handler takes it from FLastEntryTested.
      FLastEntryTested = std::make_unique<TNonWinFSIniRecord>(E);
      return L;
    }
    return nullptr;
  }
  // Content test: entries without the detect capability are skipped before the location is asked.
  for (const TNonWinFSIniRecord& E : NonWinFSHandlers) {
    std::unique_ptr<TBaseNonWinFS> L = LocationOfKind(E);
    if (!L) continue;
    if (!L->CompareCapsToNonFSCaps(E.Capabilities, nwcCanDetect)) continue;
    bool Yes = false;
    try {
      // A location that throws while probing counts as "not mine", and the search goes on.
      Yes = L->CanYouHandleThis(NonWinFSPath);
    } catch (const std::exception&) {
      Yes = false;
    }
    if (Yes) {
      FLastEntryTested = std::make_unique<TNonWinFSIniRecord>(E);
      return L;
    }
  }
  return nullptr;
}

// Resets what was last tested before trying. A null PIDL or an unavailable path gives null and
// clears the tested name.
std::unique_ptr<TBaseNonWinFS> TNonFSFolderListImpl::DoYouHandleThisNonFS(PItemIDList NonFSFullPIDL,
                                                                          bool bForceInArchive) {
  LastPIDLTested.reset();
  if (!NonFSFullPIDL || !IsPIDLPathAvailable(NonFSFullPIDL)) {
    LastNonWinFSTested.clear();
    return nullptr;
  }
  LastNonWinFSTested = ParsingName(NonFSFullPIDL);
  TAssociatedExececutable Assoc;
  Assoc.GetFriendlyAppName = true;
  // The association is read only to see whether any program claims the file.
  GetAssociatedExecutable(LastNonWinFSTested, Assoc);
  // A file nobody else opens is tried by its content.
  if (Assoc.ExecutablePath.empty() && Assoc.FriendlyAppName.empty()) bForceInArchive = true;
  std::unique_ptr<TBaseNonWinFS> R = DoYouHandleThisNonFSW(LastNonWinFSTested, bForceInArchive);
  if (R) {
    // Remembers exactly which PIDL the chosen handler belongs to; SetPath reuses the handler only
    // for an equal PIDL.
    LastPIDLTested.reset(ILClone(NonFSFullPIDL));
    NoteArchiveOpenStep(L"model: handler chosen");
  } else {
    // No stale name is left behind for OpenArchive to read.
    LastNonWinFSTested.clear();
  }
  return R;
}

// Keeps the found location as the current one. The rows are cleared first, because they are
// records of the location being replaced.
bool TNonFSFolderListImpl::DoYouHandleThisNonFSAndKeepHandler(PItemIDList NonFSFullPIDL, bool bForceInArchive) {
  std::unique_ptr<TBaseNonWinFS> L = DoYouHandleThisNonFS(NonFSFullPIDL, bForceInArchive);
  if (!L) return false;
  ClearItemsKeepingHandler();
  ReplaceHandler(std::move(L));
  FHandlerEntry = std::move(FLastEntryTested);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Navigation

bool TNonFSFolderListImpl::SetPath(PItemIDList aFullID, PItemIDList PreselectedPIDL, int SelectPosition) {
  // The kept handler is reused only for the same PIDL it was chosen for. Any other archive is
  // probed by content, and one that nothing handles shows the unknown-format dialog.
  if (!aFullID) return false;
  if (!LastPIDLTested || !NonWinFSHandler || !ILIsEqual(aFullID, LastPIDLTested.get())) {
    std::unique_ptr<TBaseNonWinFS> L = DoYouHandleThisNonFS(aFullID, true);
    if (!L) {
      ShowErrorDlg(GetLangConstant(L"QZArcUnkFormatCaption"), GetLangConstant(L"QZArcUnkFormatTitle"));
      return false;
    }
    ClearItemsKeepingHandler();
    ReplaceHandler(std::move(L));
    FHandlerEntry = std::move(FLastEntryTested);
  }
  // On failure OpenArchive has already reported the reason and asked the controller to leave.
  if (!OpenArchive(aFullID)) return false;
  // Clamped into the rows: SelectPosition 10 with 4 rows gives 3, and with no rows max(0, -1)
  // gives 0.
  SetFocusedItem(std::clamp(SelectPosition, 0, std::max(0, Count() - 1)), false);
  if (PreselectedPIDL) SetFocusedByPidl(PreselectedPIDL);
  // FocusedIndex is set by the focusing calls just above.
  if (LVSync && Count() > 0) LVSync->MakeVisible(static_cast<int>(FocusedIndex), false);
  return true;
}

// Reads the listing of LastNonWinFSTested with the kept handler and shows the root.
bool TNonFSFolderListImpl::OpenArchive(PItemIDList aFullID) {
  {
    // The scope holds the view's updates for the open, through both outcomes.
    TUpdateScope Update(LVSync);
    try {
      NoteArchiveOpenStep(L"model: opening");
      // Open reads the listing and Close lets the archive file go. The records stay in the
      // location for browsing.
      NonWinFSHandler->OpenNonWinFS(LastNonWinFSTested);
      NonWinFSHandler->CloseNonWinFS();
      NoteArchiveOpenStep(L"model: archive read and closed");
    } catch (const std::exception& E) {
      // Even on failure the path fields and FullPIDL are set, so the panel still knows which
      // archive failed.
      NonWinFSHandler->CloseNonWinFS();
      FInternalPath = NonWinFSHandler->RemoveEndPathDelim(NonWinFSHandler->Path());
      DisplayName = ExtractFileName(LastNonWinFSTested);
      ReplaceFullPIDL(FullPIDL, ILClone(aFullID));
      // The reason (damaged, not an archive) is said before the panel goes back to the folder.
      std::wstring Why = NonWinFSHandler->GetLastErrorMsg();
      // The location's own message wins; the exception's text is the fallback.
      if (Why.empty()) Why = MessageOf(E);
      if (!Why.empty()) ShowMessage(Why, MB_ICONERROR);
      // The controller is told to leave this model; false tells SetPath's caller the same.
      if (INeedToQuit) INeedToQuit(this);
      return false;
    }
  }
  // Damage or entries that cannot be extracted as listed are said once, when the archive opens.
  if (auto* Arc = dynamic_cast<TArcBaseNonWinFS*>(NonWinFSHandler.get()))
    if (!FRereading && !Arc->OpenWarning().empty()) ShowMessage(Arc->OpenWarning(), MB_ICONWARNING);
  // The location is set to its root before the addresses below are built.
  NonWinFSHandler->SetPath(std::wstring());
  CurrentNonWinFSName = LastNonWinFSTested;
  FInternalPath.clear();
  DisplayName = ExtractFileName(CurrentNonWinFSName);
  // The archive path without a trailing backslash, plus the location's root delimiter for an empty
  // inner path.
  Address = ExcludeTrailingBackslash(CurrentNonWinFSName) + NonWinFSHandler->AddRootDelimiter(std::wstring());
  Path = Address;
  ReplaceFullPIDL(FullPIDL, ILClone(aFullID));
  // The folder holding the archive; at the root, the ".." row points there.
  FUpDirParent = ExtractFileDir(CurrentNonWinFSName);
  ApplyHandlerHeaders();
  FillItemsFromHandler();
  NoteArchiveOpenStep(L"model: root listed");
  SetFocusedItem(0, false);
  // Sorted with the column chosen last, so re-opening keeps the user's order.
  SortList(FSortColumnIndex);
  NoteArchiveOpenStep(L"model: root sorted");
  return true;
}

// Navigates inside the open archive. A relative name is joined to the current inner folder and its
// dot segments are resolved: with Here "docs\", "img" becomes "docs\img".
bool TNonFSFolderListImpl::SetPath(const std::wstring& AValue, bool /*Silent*/) {
  if (!NonWinFSHandler) return false;
  std::wstring Value = AValue;
  const std::wstring Here = NonWinFSHandler->Path();
  if (IsThisPathRelative(Value) && !Value.empty() && !Here.empty()) {
    if (Value[0] != L'/') Value = ResolveDotSegments(Here + Trim(Value));
  }
  // The view's count is zeroed before the rows are freed, so it never reads a freed row.
  if (LVSync) LVSync->SetItemsCount(0);
  ClearFSItems();
  FUpDir = nullptr;
  try {
    // The location decides whether the inner path exists and throws if it does not.
    NonWinFSHandler->SetPath(Value);
  } catch (const std::exception& E) {
    const std::wstring Why = MessageOf(E);
    if (!Why.empty()) {
      ShowMessage(Why, MB_ICONERROR);
      // Goes back to the folder shown before. That call has AValue equal to Here, so a second
      // failure stops there instead of recursing.
      if (AValue != Here) SetPath(Here, true);
    }
    // A failure without a message returns with the list left empty.
    return false;
  }
  FInternalPath = NonWinFSHandler->RemoveEndPathDelim(NonWinFSHandler->Path());
  DisplayName = FInternalPath;
  // For example "C:\x\a.zip" plus the location's delimiter form of "docs".
  Address = ExcludeTrailingBackslash(CurrentNonWinFSName) + NonWinFSHandler->AddRootDelimiter(DisplayName);
  Path = Address;
  // At the root the display name is the archive's file name.
  if (DisplayName.empty()) DisplayName = ExtractFileName(CurrentNonWinFSName);
  FillItemsFromHandler();
  SetFocusedItem(0, false);
  try {
    SortList(FSortColumnIndex);
  } catch (const std::exception&) {
    // An unsortable list is still a list.
  }
  // SortList refocused the previously focused name; the listing starts on the first row instead.
  SetFocusedItem(0, false);
  return true;
}

// Re-reads the archive after it changed and returns to the inner folder and focused row. It leaves
// the model when the archive file is gone.
void TNonFSFolderListImpl::ReReadSource() {
  if (!NonWinFSHandler) return;
  if (!IsPathStillAvailable()) {
    if (INeedToQuit) INeedToQuit(this);
    return;
  }
  const std::wstring Inner = NonWinFSHandler->Path();
  // A refresh (the end of a copy refreshes the panel) keeps what a following deletion may take.
  struct TRereading {
    // A reference to the flag, so the reset reaches the model's member.
    bool& Flag;
    ~TRereading() { Flag = false; }
  } Rereading{FRereading = true};
  PFSItem F = GetFSItemFocused();
  // The ".." row is never refocused by name.
  const std::wstring FocusedName = F && !F->IsUpDir ? F->DisplayName : std::wstring();
  // The archive is read again with a handler of the kind that opened it (not chosen again by
  // content: a handler that cannot detect would then refuse the archive it showed).
  const std::wstring Archive = CurrentNonWinFSName;
  // The archive's PIDL is rebuilt from its path because CloseNonWinFSHandler frees FullPIDL.
  TPIDL PIDL(PathToPIDL(nullptr, Archive));
  if (!PIDL) {
    if (INeedToQuit) INeedToQuit(this);
    return;
  }
  // Moved out first, since CloseNonWinFSHandler resets FHandlerEntry; it is put back after the new
  // location is kept.
  std::unique_ptr<TNonWinFSIniRecord> Entry = std::move(FHandlerEntry);
  std::unique_ptr<TBaseNonWinFS> Fresh = Entry ? LocationOfKind(*Entry) : nullptr;
  bool Opened = false;
  if (Fresh) {
    CloseNonWinFSHandler();
    ReplaceHandler(std::move(Fresh));
    FHandlerEntry = std::move(Entry);
    // OpenArchive reads these two, so they are set as a successful probe would set them.
    LastNonWinFSTested = Archive;
    LastPIDLTested.reset(ILClone(PIDL.get()));
    Opened = OpenArchive(PIDL.get());
  } else {
    CloseNonWinFSHandler();
    // Without a known kind, SetPath probes the archive by content again.
    Opened = SetPath(PIDL.get(), nullptr, 0);
  }
  PIDL.reset();
  if (!Opened) return;
  // Inner was read before the handler was replaced, so it still names the folder that was shown.
  SetPath(NonWinFSHandler->AddRootDelimiter(Inner), true);
  // If the focused entry is gone (deleted or renamed), the focus set by SetPath stays.
  if (!FocusedName.empty()) SetFocusedByCaption(FocusedName);
}

bool TNonFSFolderListImpl::IsPathStillAvailable() {
  // FTP locations count as always available; for any other the archive file must still exist.
  if (NonWinFSHandler && NonWinFSHandler->NonWinFSType() == nwtFTP) return true;
  return !CurrentNonWinFSName.empty() && FileExists(CurrentNonWinFSName);
}

// At the root, Back leaves the archive. Otherwise it goes up one inner level and focuses the
// folder it came from: "a\b\c" goes to "a\b" with "c" focused, and "a" goes to the root with "a"
// focused.
void TNonFSFolderListImpl::Back() {
  if (!NonWinFSHandler) return;
  const std::wstring Here = NonWinFSHandler->RemoveEndPathDelim(NonWinFSHandler->Path());
  if (Here.empty()) {
    if (INeedToQuit) INeedToQuit(this);
    return;
  }
  const size_t K = Here.rfind(L'\\');
  const std::wstring Parent = K == std::wstring::npos ? std::wstring() : Here.substr(0, K);
  const std::wstring Left = K == std::wstring::npos ? Here : Here.substr(K + 1);
  SetPath(NonWinFSHandler->AddRootDelimiter(Parent), true);
  SetFocusedByCaption(Left);
}

void TNonFSFolderListImpl::ListViewKeyDown(WORD& Key, TShiftState) {
  // Backspace goes up and Enter acts as a double-click; any other key is left to the caller.
  if (Key == VK_BACK)
    Back();
  else if (Key == VK_RETURN)
    ListViewDblClick();
}

// ".." goes up, a folder is entered, and any other entry is extracted and run.
void TNonFSFolderListImpl::ListViewDblClick() {
  PFSItem F = GetFSItemFocused();
  if (!F || !NonWinFSHandler) return;
  if (F->IsUpDir) {
    Back();
  } else if (F->IsFolder) {
    SetPath(NonWinFSHandler->AddRootDelimiter(NonWinFSHandler->Path() + F->DisplayName), true);
  } else {
    RunItem(F);
  }
}

// Rooted names are never relative. The name is tried as given, then trimmed left, right and on
// both sides; the first form the location accepts replaces P.
bool TNonFSFolderListImpl::IsThisPathRelative(std::wstring& P) {
  if (!NonWinFSHandler || P.empty() || P[0] == L'\\' || P[0] == L'/') return false;
  if (NonWinFSHandler->FolderIsSubfolderOfThisPath(P)) return true;
  for (const std::wstring& T : {TrimLeft(P), TrimRight(P), Trim(P)})
    if (NonWinFSHandler->FolderIsSubfolderOfThisPath(T)) {
      P = T;
      return true;
    }
  return false;
}

bool TNonFSFolderListImpl::IsThisPathAbsolute(std::wstring& P) {
  if (!NonWinFSHandler) return false;
  std::wstring S = P;
  // Inner paths are stored without a leading backslash, so one is dropped and the rest capped at
  // MaxAbsoluteInner characters.
  if (!S.empty() && S[0] == L'\\') S = S.substr(1, MaxAbsoluteInner);
  // Tested against the whole archive rather than the current folder; the same trimming fallbacks
  // as for relative paths follow.
  if (NonWinFSHandler->FolderIsSubfolderOfThisArc(S)) {
    P = S;
    return true;
  }
  for (const std::wstring& T : {TrimLeft(S), TrimRight(S), Trim(S)})
    if (NonWinFSHandler->FolderIsSubfolderOfThisArc(T)) {
      P = T;
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The list

void TNonFSFolderListImpl::ApplyHandlerHeaders() {
  // The first column is 300 wide whatever the location says. Alignments map to 1 right, 2 centre
  // and 0 left, the codes ApplyArchiveColumns reads back.
  if (!LVSync || !NonWinFSHandler) return;
  THeaderCol Cols;
  NonWinFSHandler->GetHeaders(Cols);
  std::vector<TArchiveColumn> Out;
  for (size_t i = 0; i < Cols.size(); ++i)
    Out.push_back({Cols[i].Caption, i == 0 ? 300 : Cols[i].Width,
                   Cols[i].Alignment == TNonFSAlignment::taRightJustify ? 1
                   : Cols[i].Alignment == TNonFSAlignment::taCenter     ? 2
                                                                        : 0});
  ApplyArchiveColumns(LVSync, Out);
}

void TNonFSFolderListImpl::FillItemsFromHandler() {
  // Folder sizes of the new listing are summed again on demand.
  FFolderSizesSummed = false;
  // A re-read keeps the verified copy state, because a deletion that follows a copy still needs
  // it.
  if (!FRereading) {
    FVerifiedPaths.clear();
    FLastCopiedCount = 0;
  }
  // Counts and totals cover only the rows added below, so filtered entries are left out.
  NbrOfFolders = NbrOfFiles = TotFileSize = TotSelectedItemSize = 0;
  if (LVSync) LVSync->SetItemsCount(0);
  ClearFSItems();
  FUpDir = nullptr;
  if (!NonWinFSHandler) return;

  // The ".." row is always at index 0; GetItemCapabilities and the deletion fallback rely on that.
  PFSItem Up = NewFSItem();
  Up->IsUpDir = true;
  Up->DisplayName = L"..";
  Up->IsFolder = true;
  Up->Empty = true;
  Up->LVSize = LVSizeNone;
  Up->FileData.cFileName = L"..";
  // The ".." row gets a shell PIDL only at the root of a non-FTP location whose holding folder is
  // known; deeper down it has none.
  if (NonWinFSHandler->Path().empty() && NonWinFSHandler->NonWinFSType() != nwtFTP && !FUpDirParent.empty())
    Up->FullID = PathToPIDL(nullptr, FUpDirParent);
  if (Up->FullID) Up->ID = ILFindLastID(Up->FullID);
  Up->ThumbExtractionStatus = tesExtractedIfAny;
  Up->ThumbIsForViewOnly = true;
  Up->ThumbRqstFrmt = UpDirThumbnail;
  Add(Up);
  FUpDir = Up;

  const int N = NonWinFSHandler->ItemCount();
  // One extra slot for the ".." row already added.
  FItems.reserve(static_cast<size_t>(N) + 1);
  for (int i = 0; i < N; ++i) {
    // Rows are the location's own records, not copies, so the fixes below change the location's
    // data.
    PArcQZItem R = NonWinFSHandler->GetPArcQZItem(i);
    // Records without attributes are shown and filtered as normal files.
    if (R->FileData.dwFileAttributes == 0) R->FileData.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    const std::uint64_t Size = static_cast<std::uint64_t>(R->UnpSize());
    // A 5 GiB entry (5368709120 bytes) splits into high 1 and low 1073741824.
    R->FileData.nFileSizeLow = static_cast<DWORD>(Size);
    R->FileData.nFileSizeHigh = static_cast<DWORD>(Size >> 32);
    if (R->FileData.cFileName.empty()) R->FileData.cFileName = R->DisplayName.substr(0, MaxShownName);
    // Archive entries have no shell id of their own.
    R->FullID = nullptr;
    // Entries the filter rejects are skipped entirely: no row, no counts.
    if (!ItemMatchesFilter(R->FileData, FilterAttrs)) continue;
    if (R->IsFolder) {
      ++NbrOfFolders;
    } else {
      ++NbrOfFiles;
      TotFileSize += R->UnpSize();
    }
    Add(R);
  }
  // The view learns the row count only after all rows are in.
  if (LVSync) LVSync->SetItemsCount(Count());
  RefreshAlternativeView();
}

// Rows are prepared lazily, each once (the Empty flag), for the visible index range clamped to the
// list.
void TNonFSFolderListImpl::InitFSItems(int StartIndex, int EndIndex) {
  for (int i = std::max(0, StartIndex); i <= EndIndex && i < Count(); ++i) {
    PFSItem I = FItems[static_cast<size_t>(i)];
    if (!I->Empty) continue;
    I->Bolded = false;
    if (I->IsUpDir) {
      I->ImageIndex = UpDirIconIndex;
      I->ThumbExtractionStatus = tesExtractedIfAny;
    } else {
      // Hidden entries are drawn ghosted and compressed ones in the compressed colour.
      I->IsGhosted = (I->FileData.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
      if (I->FileData.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED)
        I->TextColor = GlobalSettings::Colors::ColorCompressed;
      if (I->LVSize < 0) {
        // The first folder needing a size triggers one summing walk for every folder listed;
        // FFolderSizesSummed limits that to once per listing.
        if (I->IsFolder && !I->DirSizeComputed && !FFolderSizesSummed) {
          SumFolderSizes();
          NoteArchiveOpenStep(L"model: folder sizes summed");
        }
        if (I->IsFolder)
          DirSize(i);
        else
          I->LVSize = I->UnpSize();
      }
      // Until the type column is drawn, the type name is the bare extension, for example ".txt".
      if (!I->GotTypeName) I->Ext().TypeName = ExtractFileExt(I->DisplayName);
    }
    I->Empty = false;
  }
}

// Columns: 0 name, 1 size, 2 type, 3 packed size, 4 CRC, 5 date, 6 method, 7 attributes. The ".."
// row shows only name, size (blank) and type.
void TNonFSFolderListImpl::ListviewGetText(unsigned Index, int Column, std::wstring& CellText,
                                           std::uint8_t FormatSizeSetting) {
  CellText.clear();
  if (Index >= static_cast<unsigned>(Count())) return;
  PFSItem I = FItems[Index];
  // A row drawn before InitFSItems reached it is prepared here, alone.
  if (I->Empty) InitFSItems(static_cast<int>(Index), static_cast<int>(Index));
  const bool Up = I->IsUpDir;
  switch (Column) {
    case 0: CellText = I->DisplayName; break;
    case 1:
      // Sentinel sizes: folder rows show the folder word and ".." shows nothing.
      if (I->LVSize == LVSizeFolder)
        CellText = GetLangConstant(L"QZListDirType");
      else if (I->LVSize == LVSizeNone)
        CellText.clear();
      else
        CellText = FormatFileSize(FormatSizeSetting, static_cast<double>(I->UnpSize()));
      break;
    case 2:
      if (Up) {
        CellText = GetLangConstant(L"QZListUpDirType") + L" " +
                   (NonWinFSHandler ? NonWinFSHandler->GetPluginName() : std::wstring());
      } else {
        if (!I->GotTypeName) {
          // The shell's name for the kind replaces the bare extension from InitFSItems, once per
          // row.
          I->Ext().TypeName = TypeNameOf(I);
          I->GotTypeName = true;
        }
        CellText = I->TypeName();
      }
      break;
    case 3:
      if (!Up) CellText = FormatFileSize(FormatSizeSetting, static_cast<double>(I->PackSize()));
      break;
    case 4:
      // The CRC is shown as a decimal number.
      if (!Up) CellText = std::to_wstring(static_cast<std::uint64_t>(I->FileCRC()));
      break;
    case 5:
      if (!Up) CellText = LocalDateTimeText(I->FileTime());
      break;
    case 6:
      if (!Up) CellText = I->Method();
      break;
    case 7:
      if (!Up) CellText = AttributesToText(I->FileData.dwFileAttributes);
      break;
    default: break;
  }
}

// Icons come from the kind cache; folders also get their open icon.
void TNonFSFolderListImpl::CreateRightIcone(int ItemIndex) {
  PFSItem I = GetFSItem(ItemIndex);
  if (!I) return;
  if (I->IsUpDir) {
    I->ImageIndex = I->ClosedImageIndex = I->OpenImageIndex = UpDirIconIndex;
    return;
  }
  I->ImageIndex = IconOf(I, false);
  // Overlay 1 marks links; -1 means no overlay.
  I->OverlayIndex = I->IsLink ? 1 : -1;
  I->ClosedImageIndex = I->ImageIndex;
  if (I->IsFolder) I->OpenImageIndex = IconOf(I, true);
}

int TNonFSFolderListImpl::IconOf(PFSItem I, bool Open) {
  return KindIcon(I->DisplayName, I->FileData.dwFileAttributes, Open);
}

std::wstring TNonFSFolderListImpl::TypeNameOf(PFSItem I) {
  return KindTypeName(I->DisplayName, I->FileData.dwFileAttributes);
}

// Entries have no thumbnail of their own. Rows with a pending format request return true
// untouched; all others are marked done and false is returned.
bool TNonFSFolderListImpl::GenerateThumbnail(unsigned ItemIndex, bool) {
  PFSItem I = GetFSItem(static_cast<int>(ItemIndex));
  if (!I) return false;
  if (I->IsUpDir) {
    I->ThumbExtractionStatus = tesExtractedIfAny;
    return false;
  }
  if (I->ThumbRqstFrmt) return true;
  if (I->ImageIndex < 0) {
    // An icon is made first if none exists, since the enlarged icon stands in for the thumbnail.
    CreateRightIcone(static_cast<int>(ItemIndex));
    IconReady(I);
  }
  // Items inside an archive have no picture of their own: the view shows the icon enlarged.
  I->ThumbExtractionStatus = tesExtractedIfAny;
  I->ThumbIsForViewOnly = true;
  ThumbnailReady(I);
  return false;
}

// Order: a cached tip not limited to tooltips, then the location's hint, then name, type and size
// for files. The result is cached in the row.
void TNonFSFolderListImpl::GetHintText(unsigned ItemIndex, std::wstring& MyHintText) {
  MyHintText.clear();
  PFSItem I = GetFSItem(static_cast<int>(ItemIndex));
  if (!I) return;
  if (I->IsUpDir) {
    MyHintText = GetLangConstant(L"QZListParentFolder");
    return;
  }
  if (!I->sInfoTip().empty() && !I->sInfoTipOnlyForToolTip) {
    MyHintText = I->sInfoTip();
    return;
  }
  if (NonWinFSHandler) MyHintText = NonWinFSHandler->GetHintText(I);
  if (MyHintText.empty() && !I->IsFolder) {
    const std::wstring& Type = TypeNameOf(I);
    // Format setting 0 is passed for the size in hints.
    MyHintText = I->DisplayName + L"\r\n" + Type + L"\r\n" + FormatFileSize(0, static_cast<double>(I->UnpSize()));
  }
  I->Ext().sInfoTip = MyHintText;
  I->sInfoTipOnlyForToolTip = false;
}

// After sorting, each row's IndexInList is rewritten and the previously focused entry is focused
// again by name.
void TNonFSFolderListImpl::SortList(int ColumnIndex) {
  if (FItems.empty()) return;
  PFSItem F = GetFSItemFocused();
  const std::wstring Name = F ? F->DisplayName : std::wstring();
  FSortColumnIndex = ColumnIndex;
  SortItems();
  SetHeaderIcon(ColumnIndex, FSortOrderAsc);
  for (int i = 0; i < Count(); ++i) FItems[static_cast<size_t>(i)]->IndexInList = i;
  if (!Name.empty()) SetFocusedByCaption(Name);
}

// Text keys for sorting by name, type, method and attributes; any other column gives an empty key.
void TNonFSFolderListImpl::GetColumnText(PFSItem Item, int Column, std::wstring& Text) {
  switch (Column) {
    case 0: Text = Item->FileData.cFileName; break;
    case 2: Text = Item->TypeName(); break;
    case 6: Text = Item->Method(); break;
    case 7: Text = Item->LVAttrs(); break;
    default: Text.clear();
  }
}

void TNonFSFolderListImpl::GetColumnDate(PFSItem Item, int, FILETIME& Time) { Time = Item->FileTime(); }

// Numeric keys: unpacked size, packed size, and the CRC compared as a number.
int64 TNonFSFolderListImpl::GetColumnSize(PFSItem Item, int Column) {
  switch (Column) {
    case 1: return Item->UnpSize();
    case 3: return Item->PackSize();
    case 4: return Item->FileCRC();
    default: return 0;
  }
}

std::wstring TNonFSFolderListImpl::GetItemName(PFSItem FSItem, bool FullPath) {
  if (!FSItem) return {};
  if (!FullPath) return FSItem->DisplayName;
  // The archive address plus the entry's inner path.
  return IncludeTrailingBackslash(Path) + FSItem->FullPath;
}
std::wstring TNonFSFolderListImpl::GetItemName(bool FullPath) { return GetItemName(GetFSItemFocused(), FullPath); }
std::wstring TNonFSFolderListImpl::GetItemName(int Index, bool FullPath) {
  return GetItemName(GetFSItem(Index), FullPath);
}

std::wstring TNonFSFolderListImpl::GetDisplaynameForRenaming(unsigned ItemIndex) {
  PFSItem I = GetFSItem(static_cast<int>(ItemIndex));
  return I ? I->DisplayName : std::wstring();
}

bool TNonFSFolderListImpl::IsItemRenamable(unsigned) {
  return NonWinFSHandler && NonWinFSHandler->CompareCapsToNonFSCaps(NonWinFSHandler->NonFSCaps(), nwcCanModify);
}

// Acts on the focused row; the index argument is ignored. "docs\a.txt" renamed "b.txt" becomes
// "docs\b.txt"; a name holding a separator is used as the full inner path.
bool TNonFSFolderListImpl::RenameItem(unsigned, const std::wstring& NewName) {
  PFSItem F = GetFSItemFocused();
  if (!NonWinFSHandler || !F || F->IsUpDir) return false;
  // The new name stays in the item's folder; a name with a path is taken as the full path.
  std::wstring NewFullPath = NewName;
  if (NewName.find_first_of(L"\\/") == std::wstring::npos) {
    const std::size_t K = F->FullPath.find_last_of(L"\\/");
    NewFullPath = (K == std::wstring::npos ? std::wstring() : F->FullPath.substr(0, K + 1)) + NewName;
  }
  const bool R = NonWinFSHandler->RenameItem(F, NewFullPath, nullptr, false);
  if (R) {
    // The archive is re-read before the new name is focused, since the rows are replaced.
    ReReadSource();
    SetFocusedByCaption(ExtractFileName(NewFullPath));
  } else {
    SayWhyNotDone();
  }
  return R;
}

// A write the location refused before its worker started (read-only archive, an archive that
// no longer opens) is said here; a worker that failed has said why itself.
void TNonFSFolderListImpl::SayWhyNotDone() {
  // Silent when an archive location's worker already reported its own failure.
  auto* Arc = dynamic_cast<TArcBaseNonWinFS*>(NonWinFSHandler.get());
  if (!NonWinFSHandler || (Arc && Arc->LastOperationOnError())) return;
  const std::wstring Why = NonWinFSHandler->GetLastErrorMsg();
  if (!Why.empty()) ShowMessage(Why, MB_ICONERROR);
}

// The Recycle Bin never applies. Without a location every flag except Recyclable is set. Row 0 and
// ".." allow nothing but ParentIsTarget.
void TNonFSFolderListImpl::GetItemCapabilities(int ItemIndex, bool& Renamable, bool& Movable, bool& Copiable,
                                               bool& Recyclable, bool& Deletable, bool& ParentIsTarget) {
  Recyclable = false;
  if (!NonWinFSHandler) {
    Renamable = Movable = Copiable = Deletable = ParentIsTarget = true;
    return;
  }
  const int Caps = NonWinFSHandler->NonFSCaps();
  ParentIsTarget = NonWinFSHandler->CompareCapsToNonFSCaps(Caps, nwcCanPut);
  PFSItem I = GetFSItem(ItemIndex);
  if (ItemIndex == 0 || (I && I->IsUpDir)) {
    Renamable = Movable = Copiable = Deletable = false;
    return;
  }
  // Moving, deleting and renaming all need the modify capability; copying out is always allowed.
  Movable = Deletable = NonWinFSHandler->CompareCapsToNonFSCaps(Caps, nwcCanModify);
  // An entry has no Recycle Bin to go to: Del deletes it, after the same confirmation as
  // Shift+Del, instead of doing nothing.
  Recyclable = Deletable;
  Copiable = true;
  Renamable = Movable;
}

// The sizes of every folder listed here in one walk over the archive's records (asking the
// location folder by folder walks all records once per folder: seconds for a big archive whose
// root shows a hundred folders). The sums are the location's own: every file below the folder.
void TNonFSFolderListImpl::SumFolderSizes() {
  // Set first, so non-archive locations do not retry; their folders are sized one by one in
  // DirSize.
  FFolderSizesSummed = true;
  auto* Arc = dynamic_cast<TArcBaseNonWinFS*>(NonWinFSHandler.get());
  if (!Arc) return;
  std::vector<PArcQZItem> Folders;
  for (PFSItem I : FItems)
    if (I->IsFolder && !I->IsUpDir && !I->DirSizeComputed) Folders.push_back(I);
  Arc->CalcDirSizes(Folders);
}

bool TNonFSFolderListImpl::DirSize(int ItemIndex) {
  PFSItem I = GetFSItem(ItemIndex);
  // The ".." row has no size.
  if (!I || !NonWinFSHandler || I->IsUpDir) return false;
  if (!I->DirSizeComputed) NonWinFSHandler->CalcDirSize(I);
  // The displayed size follows the summed unpacked size.
  I->LVSize = I->UnpSize();
  return true;
}

bool TNonFSFolderListImpl::EnumeratePIDL(PItemIDList, bool, bool, TIDListArray&) {
  // Shell-ID enumeration is refused outright; callers must use EnumeratePath.
  throw Exception(L"TNonFSFolderList doesn't support PIDL enumeration");
}

bool TNonFSFolderListImpl::EnumeratePath(const std::wstring& RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                                         TStringList& ItemList) {
  if (!NonWinFSHandler) return false;
  TStringList* L = &ItemList;
  // The location fills ItemList directly.
  return NonWinFSHandler->EnumerateSubFolders(RootPath, OnlyFolder, Sorted, ShowHidden, L);
}

bool TNonFSFolderListImpl::HasSubFolder(const std::wstring& FullPath) {
  return NonWinFSHandler && NonWinFSHandler->HasSubFolder(FullPath);
}

void TNonFSFolderListImpl::LanguageHasChanged() {
  // Headers are rebuilt and cached tips cleared; they are rebuilt in the new language the next
  // time they are asked for.
  ApplyHandlerHeaders();
  for (PFSItem I : FItems)
    if (I->HasExt()) I->Ext().sInfoTip.clear();
}

void TNonFSFolderListImpl::ShowProperties(bool ForParentFolder) {
  if (!NonWinFSHandler) return;
  const std::wstring Text = NonWinFSHandler->GetItemsProperties(ForParentFolder, GetFSItemFocused());
  // Shown only when the location returned text.
  if (!Text.empty()) ShowMessage(Text, MB_ICONINFORMATION);
}

bool TNonFSFolderListImpl::CanCreateDir() {
  if (!NonWinFSHandler) return false;
  const int Caps = NonWinFSHandler->NonFSCaps();
  // Both capabilities are required; either missing means no new folders.
  return NonWinFSHandler->CompareCapsToNonFSCaps(Caps, nwcCanModify) &&
         NonWinFSHandler->CompareCapsToNonFSCaps(Caps, nwcCanPutMultiple);
}

bool TNonFSFolderListImpl::CreateNewDir(const std::wstring& NewDirPath, const std::wstring& NewDirName) {
  if (!CanCreateDir()) {
    Beep();
    return false;
  }
  std::wstring Where = NewDirPath;
  if (!Where.empty()) Where = NonWinFSHandler->Path().empty() ? std::wstring() : NonWinFSHandler->Path();
  // Created in the location's foreground (false); on success the archive is re-read and the new
  // folder focused.
  const bool Done = NonWinFSHandler->CreateDir(Where + NewDirName, nullptr, false);
  if (!Done) {
    SayWhyNotDone();
    return false;
  }
  ReReadSource();
  SetFocusedByCaption(NewDirName);
  return Done;
}

// ---------------------------------------------------------------------------------------------
// Operations

bool TNonFSFolderListImpl::LaunchFileOperation(PItemIDList FullPIDLCible, TNotifyEvent, TNotifyEvent,
                                               TNotifyEvent OnFileOpDestroyed, TOperationBetweenFrames OperationType,
                                               bool bBackGround, bool bSilent, bool) {
  // Only copy-out and deletion are done here; any other operation beeps and fails.
  if (OperationType != opCopy && OperationType != opRecycle && OperationType != opKill) {
    Beep();
    return false;
  }
  if (!NonWinFSHandler) return false;
  bool R = false;
  if (OperationType == opCopy) {
    // The destination folder's parsing name, which becomes the extraction target.
    const std::wstring Target = ParsingName(FullPIDLCible);
    // By their inner paths: the copy's final action may re-read the archive while it runs, and
    // the rows (records of the location) are new ones afterwards.
    const std::vector<TCopiedRow> Copied = CopiedRows(SelectedOrFocused());
    FLastExtractDestination.clear();
    // The arrival record is cleared, so LastArrived afterwards covers only this copy.
    if (auto* Arc = dynamic_cast<TArcBaseNonWinFS*>(NonWinFSHandler.get())) Arc->ForgetArrivals();
    // Extraction without the dialog when silent; the destination actually used lands in
    // FLastExtractDestination.
    R = ExtractFilesSelected(Target, bSilent, bBackGround, true, false);
    // A copy that waited for its end may be the first half of a move: the deletion that follows
    // must take only what arrived whole at the destination, never an entry that was skipped (the
    // user kept an existing file), failed or damaged. A copy that failed in part still names
    // what did arrive.
    FVerifiedPaths.clear();
    FVerifiedIndexes.clear();
    FLastCopiedCount = 0;
    // Only a foreground copy is verified. A background copy leaves the count at zero, so
    // LastTransferComplete stays false.
    if (!bBackGround) KeepOnlyVerified(Copied, FLastExtractDestination);
  } else {
    // The restriction is consumed by this call, whether or not anything gets deleted.
    const bool Restricted = FDeleteOnlyRestricted;
    const std::vector<std::wstring> Only = std::move(FDeleteOnly);
    FDeleteOnlyRestricted = false;
    FDeleteOnly.clear();
    // Checked after consuming the restriction, so a refused deletion does not keep it for later.
    if (!NonWinFSHandler->CompareCapsToNonFSCaps(NonWinFSHandler->NonFSCaps(), nwcCanModify)) {
      ShowMessage(GetLangConstant(L"QZErrNonFSReadOnly"), MB_ICONERROR);
      return false;
    }
    std::vector<PArcQZItem> List;
    if (Restricted) {
      // The rest of a move: exactly the entries that arrived, whatever is selected now; of a
      // path the archive holds twice, only the entry that arrived.
      const std::unordered_set<std::wstring_view> Arrived(Only.begin(), Only.end());
      std::vector<PFSItem> Named;
      for (PFSItem I : FItems)
        if (!I->IsUpDir && Arrived.count(I->FullPath)) Named.push_back(I);
      const std::vector<std::int64_t> Indexes = ArchiveIndexesOfRows(Named);
      for (std::size_t K = 0; K < Named.size(); ++K)
        if (Named[K]->IsFolder || FVerifiedIndexes.empty() || Indexes[K] < 0 || FVerifiedIndexes.count(Indexes[K]))
          List.push_back(Named[K]);
      FVerifiedIndexes.clear();
      // A restricted deletion with nothing left does nothing rather than falling back to the
      // focused row.
      if (List.empty()) return false;
    } else {
      for (PFSItem I : FItems)
        if (I->Selected && !I->IsUpDir) List.push_back(I);
    }
    if (List.empty()) {
      PFSItem F = GetFSItemFocused();
      // With no selection, the focused row is deleted unless it is ".." or the first row.
      if (!F || F->IsUpDir || F->IndexInList == 0) {
        Beep();
        return false;
      }
      List.push_back(F);
    }
    // In the foreground: the list shows the archive as it is once the entries are gone.
    R = NonWinFSHandler->DeleteItems(List, L"*.*", nullptr, false);
    if (R)
      ReReadSource();
    else
      SayWhyNotDone();
  }
  if (OnFileOpDestroyed) OnFileOpDestroyed(this);
  return R;
}

// A drop whose target is this archive itself puts the dropped paths into the current inner folder.
// Any other target archives or extracts the given items.
bool TNonFSFolderListImpl::LaunchFileOperation(PItemIDList FullPIDLCible, TNotifyEvent, TNotifyEvent OnFileOpLaunched,
                                               TNotifyEvent, const TIDListArray& ArrFullPIDLs,
                                               TOperationBetweenFrames OperationType, TShiftState, bool bBackGround,
                                               bool) {
  if (NonWinFSHandler && FullPIDL && FullPIDLCible && ILIsEqual(FullPIDLCible, FullPIDL)) {
    if (!NonWinFSHandler->CompareCapsToNonFSCaps(NonWinFSHandler->NonFSCaps(), nwcCanModify)) {
      ShowMessage(GetLangConstant(L"QZErrNonFSReadOnly"), MB_ICONERROR);
      return false;
    }
    TStringList Names;
    for (PItemIDList P : ArrFullPIDLs) Names.Add(ParsingName(P));
    if (OnFileOpLaunched) OnFileOpLaunched(this);
    const bool R = NonWinFSHandler->PutFiles(&Names, CurrentNonWinFSName, Path, L"*.*", nullptr, bBackGround);
    if (!R)
      SayWhyNotDone();
    else if (!bBackGround)
      ReReadSource();
    return R;
  }
  // The process's current directory follows a real folder path.
  if (!Path.empty() && DirectoryExists(Path)) SetCurrentDirectoryW(Path.c_str());
  // Both branches below need at least one item; ArchivePIDLs reads the first.
  if (ArrFullPIDLs.empty()) {
    ShowMessage(GetLangConstant(L"QZErrNoItemSelected"), MB_ICONERROR);
    return false;
  }
  if (OperationType == opUnarchive) {
    return UnarchivePIDLs(ParsingName(FullPIDLCible), ArrFullPIDLs, bBackGround);
  }
  if (OperationType == opArchive) return ArchivePIDLs(ParsingName(FullPIDLCible), ArrFullPIDLs, bBackGround);
  return false;
}

bool TNonFSFolderListImpl::ArchivePIDLs(const std::wstring& Target, const TIDListArray& ArrFullPIDLs,
                                        bool bBackGround) {
  // The sources are used by path; one existing folder among them sets ForAtLeastOneFolder.
  std::vector<std::wstring> Items;
  bool AnyFolder = false;
  for (PItemIDList P : ArrFullPIDLs) {
    Items.push_back(ParsingName(P));
    AnyFolder |= DirectoryExists(Items.back());
  }
  TformCreateArchive* Dlg = ArchiveDialog();
  // The stem of one archive of several items: the folder that holds them, or for a drive root
  // its display name made fit for a file name.
  const std::wstring Holder = ExcludeTrailingBackslash(ExtractFilePath(ExcludeTrailingBackslash(Items[0])));
  std::wstring Body = ExtractFileName(Holder);
  if (Body.empty() || Holder.size() <= 3) {
    Body = Holder;
    SHFILEINFOW Info{};
    if (SHGetFileInfoW(IncludeTrailingBackslash(Holder).c_str(), 0, &Info, sizeof(Info), SHGFI_DISPLAYNAME))
      Body = Info.szDisplayName;
    // Control characters and the characters not allowed in file names become '_'.
    for (wchar_t& C : Body)
      if (C < 32 || std::wstring(L"<>:\"/\\|?*").find(C) != std::wstring::npos) C = L'_';
  }
  Dlg->GroupedNameBody = Body;
  // The destination gets a trailing backslash unless it is empty.
  Dlg->SetDstPath(Target.empty() ? Target : IncludeTrailingBackslash(Target));
  // One item keeps its own name; several use the stem with any extension.
  Dlg->SetDstFilenameMask(Items.size() == 1 ? ExtractFileName(ExcludeTrailingBackslash(Items[0])) : Body + L".*");
  Dlg->SetFilter(L"*.*");
  Dlg->SetEnabledCreateOneArcPerItem(Items.size() > 1);
  Dlg->ForMultipleItems = Items.size() > 1;
  Dlg->ForAtLeastOneFolder = AnyFolder;
  // A cancelled dialog starts nothing.
  if (Dlg->ShowModal() != mrOk) return false;
  if (!NonFSProgressFactory) return false;
  auto* T = new TTrdMultiArc(NonFSProgressFactory());
  T->OnTerminate = [this](TThread* Sender) { MultiArcThreadTerminate(Sender); };
  // The pending operation observer moves to the thread, which runs it when it ends.
  T->ActionToPerformAtTerminate = TakeOperationObserver();
  T->Operation = opInsert;
  T->sOperation = GetLangConstant(L"QZOpsTrdArchive");
  T->CompressionInfos = Dlg->CompressionInfo();
  // The sources come from here, not from the dialog.
  T->CompressionInfos.OriginalItems = Items;
  if (Trim(Dlg->DstPath()).empty())
    T->CompressionInfos.DestMask = IncludeTrailingBackslash(Path) + T->CompressionInfos.DestMask;
  return StartMultiArc(T, bBackGround);
}

bool TNonFSFolderListImpl::StartMultiArc(TTrdMultiArc* T, bool bBackGround) {
  // The done signal is taken before Start, so waiting on it is valid however quickly the thread
  // ends.
  auto Done = T->DoneSignal();
  // Reset before every run, so a previous run's error does not count; MultiArcThreadTerminate sets
  // it.
  LastModalThreadOnError = false;
  T->Start();
  if (bBackGround) return true;
  TCustomForm* Main = Application.MainForm();
  // In the foreground the main window is disabled during the wait, so the user cannot act on the
  // panels meanwhile.
  if (Main) EnableWindow(Main->Handle(), FALSE);
  Done->WaitFor(INFINITE);
  if (Main) EnableWindow(Main->Handle(), TRUE);
  // True when the thread reported no error.
  return !LastModalThreadOnError;
}

bool TNonFSFolderListImpl::UnarchivePIDLs(const std::wstring& Target, const TIDListArray& ArrFullPIDLs,
                                          bool bBackGround) {
  TformExtractArchive* Dlg = ExtractDialog();
  Dlg->SetDstPath(Target);
  Dlg->SetFilter(L"*.*");
  if (Dlg->ShowModal() != mrOk) return false;
  if (!NonFSProgressFactory) return false;
  auto* T = new TTrdMultiArc(NonFSProgressFactory());
  T->OnTerminate = [this](TThread* Sender) { MultiArcThreadTerminate(Sender); };
  T->ActionToPerformAtTerminate = TakeOperationObserver();
  T->Operation = opExtract;
  T->sOperation = GetLangConstant(L"QZOpsTrdExtract");
  std::wstring Dst = Dlg->DstPath();
  // A blank destination is the folder the operation was aimed at.
  if (Trim(Dst).empty()) Dst = !Path.empty() && DirectoryExists(Path) ? Path : Target;
  T->adstFullPath = Dst;
  T->CreateFolderToUnArc = Dlg->CreateOneFolderPerArc();
  T->Password = Dlg->Password();
  TStringList Errors;
  for (PItemIDList P : ArrFullPIDLs) {
    TArcToUnarc Entry;
    const std::wstring Name = ParsingName(P);
    // Each source is probed by content: files with a handler are queued, and folders, missing
    // items and unknown formats are collected as errors.
    if (FileExists(Name)) {
      std::unique_ptr<TBaseNonWinFS> L = DoYouHandleThisNonFSW(Name, true);
      if (L) {
        Entry.ArcPath = Name;
        Entry.ArcHandler = L->NonFSPIPath();
        // WCX plug-ins keep their type; every other handler is recorded as the built-in kind.
        Entry.ArcHandlerType = L->NonWinFSType() == nwtARCWCX ? nwtARCWCX : nwtARCQZX;
      } else {
        Errors.Add(ExtractFileName(Name) + L" -- " + GetLangConstant(L"QZArcUnkFormatCaption"));
      }
    } else if (DirectoryExists(Name)) {
      Errors.Add(ExtractFileName(Name) + L" -- " + GetLangConstant(L"QZArcErrArcIsFolder"));
    } else {
      Errors.Add(ExtractFileName(Name) + L" -- " + GetLangConstant(L"QZErrItemNotFound"));
    }
    T->ArcsToUnPack.push_back(Entry);
  }
  // With errors, the run needs the user's consent. No confirm seam or a No deletes the thread
  // unstarted.
  if (Errors.Count() > 0 && !(ConfirmContinueWithErrors && ConfirmContinueWithErrors(Errors))) {
    delete T;
    return false;
  }
  return StartMultiArc(T, bBackGround);
}

// The selection without "..", or else the focused row if it is not "..".
std::vector<PFSItem> TNonFSFolderListImpl::SelectedOrFocused() {
  std::vector<PFSItem> R;
  for (PFSItem I : FItems)
    if (I->Selected && !I->IsUpDir) R.push_back(I);
  if (R.empty()) {
    PFSItem F = GetFSItemFocused();
    if (F && !F->IsUpDir) R.push_back(F);
  }
  return R;
}

// True when Dest holds what the entry holds: a file of its size and time, or a folder with every
// file below the entry so.
bool TNonFSFolderListImpl::StandsAt(PFSItem Item, const std::wstring& Dest) {
  // Only archive locations can be checked against their full record list.
  auto* Arc = dynamic_cast<TArcBaseNonWinFS*>(NonWinFSHandler.get());
  if (!Arc) return false;
  // A directory at Name matches only a folder record; a file matches only a file record of the
  // same size and exactly the same last write time.
  auto FileStands = [](PFSItem R, const std::wstring& Name) {
    WIN32_FILE_ATTRIBUTE_DATA D;
    if (!GetFileAttributesExW(Name.c_str(), GetFileExInfoStandard, &D)) return false;
    if (D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return R->IsFolder;
    const std::uint64_t Size = (static_cast<std::uint64_t>(D.nFileSizeHigh) << 32) | D.nFileSizeLow;
    return !R->IsFolder && Size == static_cast<std::uint64_t>(R->UnpSize()) &&
           CompareFileTime(&D.ftLastWriteTime, &R->FileTime()) == 0;
  };
  const std::wstring Base = IncludeTrailingBackslash(Dest) + Item->DisplayName;
  // A file entry is checked by itself.
  if (!Item->IsFolder) return FileStands(Item, Base);
  if (!FileStands(Item, Base)) return false;
  const std::wstring Prefix = Item->FullPath + L"\\";
  // For a folder, every record below it (files and subfolders alike) must stand under the copied
  // folder.
  for (PArcQZItem R : Arc->FullList())
    if (R->FullPath.compare(0, Prefix.size(), Prefix) == 0 &&
        !FileStands(R, Base + L"\\" + R->FullPath.substr(Prefix.size())))
      return false;
  return true;
}

std::vector<std::int64_t> TNonFSFolderListImpl::ArchiveIndexesOfRows(const std::vector<PFSItem>& Rows) {
  auto* Arc = dynamic_cast<TArcBaseNonWinFS*>(NonWinFSHandler.get());
  // Without an archive location every row's index is -1, meaning unknown.
  return Arc ? Arc->ArchiveIndexesOf(Rows) : std::vector<std::int64_t>(Rows.size(), -1);
}

std::vector<TNonFSFolderListImpl::TCopiedRow> TNonFSFolderListImpl::CopiedRows(const std::vector<PFSItem>& Rows) {
  const std::vector<std::int64_t> Indexes = ArchiveIndexesOfRows(Rows);
  std::vector<TCopiedRow> R;
  for (std::size_t K = 0; K < Rows.size(); ++K)
    R.push_back({Rows[K]->FullPath, Rows[K]->DisplayName, Rows[K]->IsFolder, Indexes[K]});
  return R;
}

// Records which copied rows arrived whole at Dest. The count is set even when Dest is empty, so a
// copy with no destination is never complete.
void TNonFSFolderListImpl::KeepOnlyVerified(const std::vector<TCopiedRow>& Copied, const std::wstring& Dest) {
  FVerifiedPaths.clear();
  FVerifiedIndexes.clear();
  FLastCopiedCount = Copied.size();
  if (Dest.empty()) return;
  auto* Arc = dynamic_cast<TArcBaseNonWinFS*>(NonWinFSHandler.get());
  // With the location's arrival record, verification goes by archive index; otherwise by what
  // stands on disk.
  if (Arc && Arc->LastArrivalsKnown()) {
    // The location says which entries it wrote whole: a file row arrived when its entry did, a
    // folder row when it stands at the destination and every file entry below it arrived.
    const std::unordered_set<std::int64_t> Arrived(Arc->LastArrived().begin(), Arc->LastArrived().end());
    std::vector<std::int64_t> All;
    for (const TCopiedRow& C : Copied) {
      bool Ok;
      if (!C.Folder) {
        // An unknown index (-1) never counts as arrived.
        Ok = C.Index >= 0 && Arrived.count(C.Index);
        if (Ok) FVerifiedIndexes.insert(C.Index);
      } else {
        const DWORD A = GetFileAttributesW((IncludeTrailingBackslash(Dest) + C.Name).c_str());
        Ok = A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
        const std::vector<PArcQZItem>& Records = Arc->FullList();
        // Indexes of all records are computed once, for the first folder that exists at the
        // destination.
        if (Ok && All.empty()) All = Arc->ArchiveIndexesOf(Records);
        const std::wstring Prefix = C.Path + L"\\";
        for (std::size_t K = 0; Ok && K < Records.size(); ++K)
          if (!Records[K]->IsFolder && Records[K]->FullPath.compare(0, Prefix.size(), Prefix) == 0)
            Ok = All[K] >= 0 && Arrived.count(All[K]);
      }
      if (Ok) FVerifiedPaths.push_back(C.Path);
    }
    return;
  }
  // Otherwise by what stands at the destination. The rows by inner path: a whole folder of
  // entries may have been copied.
  std::unordered_map<std::wstring_view, PFSItem> Rows;
  for (PFSItem I : FItems)
    if (!I->IsUpDir) Rows.emplace(I->FullPath, I);
  for (const TCopiedRow& C : Copied) {
    auto It = Rows.find(C.Path);
    if (It != Rows.end() && StandsAt(It->second, Dest)) FVerifiedPaths.push_back(C.Path);
  }
}

// 3 rows copied and 3 verified gives true; nothing copied gives false.
bool TNonFSFolderListImpl::LastTransferComplete() {
  return FLastCopiedCount > 0 && FVerifiedPaths.size() == FLastCopiedCount;
}

void TNonFSFolderListImpl::RestrictNextDeletion(const std::vector<std::wstring>& InnerPaths) {
  // An empty list leaves the next deletion unrestricted.
  FDeleteOnlyRestricted = !InnerPaths.empty();
  FDeleteOnly = InnerPaths;
}

void TNonFSFolderListImpl::MultiArcThreadTerminate(TThread* Sender) {
  // Only non-archive worker threads report here; other senders leave the flag as it was.
  if (auto* T = dynamic_cast<TTrdNonFS*>(Sender)) LastModalThreadOnError = T->TNonFSRun::LastOperOnError;
}

// FocusedFileOnly takes only the focused entry, otherwise the selection. With none, the focused
// row is used; ".." or no row warns, unless silent.
bool TNonFSFolderListImpl::ExtractFilesSelected(const std::wstring& DestinationPath, bool bSilent, bool BackGround,
                                                bool PerformFinalAction, bool FocusedFileOnly) {
  TStringList Paths;
  PFSItem F = GetFSItemFocused();
  if (FocusedFileOnly) {
    if (F && !F->IsUpDir) Paths.Add(F->FullPath);
  } else {
    for (PFSItem I : FItems)
      if (I->Selected && !I->IsUpDir) Paths.Add(I->FullPath);
  }
  if (Paths.Count() == 0) {
    if (!F || F->IsUpDir) {
      if (!bSilent) ShowMessage(GetLangConstant(L"QZErrNoItemSelected"), MB_ICONWARNING);
      return false;
    }
    Paths.Add(F->FullPath);
  }
  return ExtractItems(Paths, DestinationPath, bSilent, BackGround, PerformFinalAction);
}

bool TNonFSFolderListImpl::ExtractFSItem(PFSItem FSItem, const std::wstring& DestinationPath, bool bSilent,
                                         bool BackGround, bool PerformFinalAction) {
  // The ".." row is never extracted.
  if (!FSItem || FSItem->IsUpDir) return false;
  TStringList Paths;
  Paths.Add(FSItem->FullPath);
  return ExtractItems(Paths, DestinationPath, bSilent, BackGround, PerformFinalAction);
}

bool TNonFSFolderListImpl::ExtractItems(const TStringList& arrFullPaths, const std::wstring& DestinationPath,
                                        bool bSilent, bool BackGround, bool /*PerformFinalAction*/) {
  if (!NonWinFSHandler) return false;
  std::wstring Destination = DestinationPath, Filter = L"*.*";
  // Not silent: the dialog may change the destination, filter and password.
  if (!bSilent) {
    TformExtractArchive* Dlg = ExtractDialog();
    Dlg->PrepareForItems(DestinationPath);
    if (Dlg->ShowModal() != mrOk) return false;
    Destination = Dlg->DstPath();
    if (Trim(Destination).empty()) Destination = DestinationPath;
    if (Dlg->CreateOneFolderPerArc())
      Destination = IncludeTrailingBackslash(Destination) + ExtractFileName(CurrentNonWinFSName);
    if (!Trim(Dlg->Filter()).empty()) Filter = Dlg->Filter();
    // The password stays on the location for later operations.
    if (!Dlg->Password().empty()) NonWinFSHandler->Password = Dlg->Password();
  }
  // Recorded before extracting; KeepOnlyVerified reads it after a foreground copy.
  FLastExtractDestination = Destination;
  const bool R = NonWinFSHandler->GetFiles(&arrFullPaths, NonWinFSHandler->CurrentFileDealingWith, Destination,
                                           NonWinFSHandler->Path(), Filter, nullptr, BackGround, bSilent);
  if (!R && !bSilent && !NonWinFSHandler->GetLastErrorMsg().empty())
    ShowMessage(NonWinFSHandler->GetLastErrorMsg(), MB_ICONERROR);
  return R;
}

void TNonFSFolderListImpl::RunItem(PFSItem Item) {
  // Only a Yes, asked or remembered, lets an entry run.
  if (!ConfirmRunItem || !ConfirmRunItem()) return;
  const std::wstring Folder = CreateUniqueTempFolder();
  if (Folder.empty()) return;
  // The folder is remembered, so it is deleted when the program ends rather than while the opened
  // file may still use it.
  RememberArchiveTempFolder(Folder);
  TStringList Paths;
  Paths.Add(Item->FullPath);
  // Extracted silently in the foreground, then opened from the temporary folder by its display
  // name.
  if (NonWinFSHandler->GetFiles(&Paths, NonWinFSHandler->CurrentFileDealingWith, Folder, NonWinFSHandler->Path(),
                                L"*.*", nullptr, false, true))
    OpenFile(IncludeTrailingBackslash(Folder) + Item->DisplayName);
}
