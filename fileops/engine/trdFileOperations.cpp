#include "fileops/engine/trdFileOperations.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

#include "fileops/engine/uFileOpPaths.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Handles.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Twice the classic 64 KiB: fewer system calls per byte, while the buffer still stays in the
// processor's cache between the read and the write (buffers of 512 KiB and more halved the
// throughput of large files in measurements).
constexpr DWORD CopyBufferSize = 128u * 1024;
// Files from this size on are sized before the first write; smaller ones take one or a few writes.
constexpr std::int64_t PresizeFromBytes = 1 << 20;
// The per-file bar moves after this many bytes (the labels follow the window's own rhythm).
constexpr std::int64_t PushEveryBytes = 5000000;
constexpr std::uint64_t PushIntervalMs = 25;
// Attributes a file may be given; the rest belong to the file system.
constexpr DWORD SettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                     FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;

std::wstring L(const std::wstring& Path) { return ToLongPath(Path); }

DWORD AttributesOf(const std::wstring& Path) { return GetFileAttributesW(L(Path).c_str()); }
bool IsFolderAttr(DWORD A) { return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY); }
bool IsFileAttr(DWORD A) { return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY); }

std::wstring Txt(const wchar_t* Name, std::initializer_list<TVarRec> Args) { return GetLangConstantFmt(Name, Args); }

// The size and date of a file as the collision question shows them, one line per file; empty for
// a file that cannot be read.
std::wstring FileFacts(const wchar_t* Constant, const std::wstring& Path) {
  WIN32_FILE_ATTRIBUTE_DATA D{};
  if (!GetFileAttributesExW(L(Path).c_str(), GetFileExInfoStandard, &D)) return std::wstring();
  WIN32_FIND_DATAW F{};
  F.ftLastWriteTime = D.ftLastWriteTime;
  std::wstring Date;
  GetModifiedDateText(F, Date);
  const double Size = static_cast<double>((static_cast<std::uint64_t>(D.nFileSizeHigh) << 32) | D.nFileSizeLow);
  return L"\r\n" + Txt(Constant, {FormatFileSize(0, Size), Date});
}

bool FindEntry(const std::wstring& Path, WIN32_FIND_DATAW& FD) {
  return static_cast<bool>(TFindHandle(FindFirstFileExW(L(ExcludeTrailingPathDelimiter(Path)).c_str(), FindExInfoBasic,
                                                        &FD, FindExSearchNameMatch, nullptr, 0)));
}

std::int64_t SizeOf(const WIN32_FIND_DATAW& FD) {
  return (static_cast<std::int64_t>(FD.nFileSizeHigh) << 32) | FD.nFileSizeLow;
}

// A symbolic link or a junction (mount point) to a folder: handled as itself, never entered when
// its content would be moved or deleted.
bool IsLinkFolder(const WIN32_FIND_DATAW& FD) {
  return (FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (FD.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         (FD.dwReserved0 == IO_REPARSE_TAG_SYMLINK || FD.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

// The same file reached by two names (case, short names, links): same volume and file index.
bool FolderIsEmpty(const std::wstring& Folder) {
  WIN32_FIND_DATAW fd;
  TFindHandle h(FindFirstFileExW(L(IncludeTrailingPathDelimiter(Folder) + L"*").c_str(), FindExInfoBasic, &fd,
                                 FindExSearchNameMatch, nullptr, 0));
  if (!h) return true;
  bool empty = true;
  do {
    if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0) empty = false;
  } while (empty && FindNextFileW(h.get(), &fd));
  return empty;
}

bool SameFileObject(const std::wstring& A, const std::wstring& B) {
  auto info = [](const std::wstring& P, BY_HANDLE_FILE_INFORMATION& I) {
    const TFileHandle h(CreateFileW(L(P).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h && GetFileInformationByHandle(h.get(), &I) != 0;
  };
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  if (!info(A, ia) || !info(B, ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

// Replaces the first occurrence of OldFolder (with trailing backslash), ignoring case.
std::wstring ReplaceFolderOnce(const std::wstring& Path, const std::wstring& OldFolder, const std::wstring& NewFolder) {
  const std::wstring o = IncludeTrailingPathDelimiter(OldFolder), n = IncludeTrailingPathDelimiter(NewFolder);
  size_t p = PosText(o, Path);
  if (p == 0) return Path;
  return Path.substr(0, p - 1) + n + Path.substr(p - 1 + o.size());
}

std::wstring DriveRoot(const std::wstring& Path) {
  return IncludeTrailingPathDelimiter(ExtractFileDrive(FromLongPath(Path)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Done signal
// ---------------------------------------------------------------------------------------------

TFileOpDoneSignal::TFileOpDoneSignal() : FEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
TFileOpDoneSignal::~TFileOpDoneSignal() = default;
void TFileOpDoneSignal::Set() { SetEvent(FEvent.get()); }
bool TFileOpDoneSignal::IsSet() const { return WaitForSingleObject(FEvent.get(), 0) == WAIT_OBJECT_0; }

void StartFileOperationAndWait(TtrdFileOperations* Thread, const bool& EveryOpsAreDone,
                               const std::function<void(bool)>& Enable) {
  auto Done = Thread->DoneSignal();
  Thread->Start();
  if (Enable) Enable(false);
  // The caller's controls come back however the wait ends, by an exception from a message too.
  struct TEnableAgain {
    const std::function<void(bool)>& Enable;
    ~TEnableAgain() {
      if (Enable) Enable(true);
    }
  } enableAgain{Enable};
  while (!EveryOpsAreDone && !Done->IsSet()) Done->WaitFor(100);
}

bool TFileOpDoneSignal::WaitFor(unsigned TimeoutMs) const {
  const ULONGLONG until = GetTickCount64() + TimeoutMs;
  if (!TThread::IsMainThread()) return WaitForSingleObject(FEvent.get(), TimeoutMs) == WAIT_OBJECT_0;
  for (;;) {
    TThread::CheckSynchronize(0);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (IsSet()) return true;
    ULONGLONG now = GetTickCount64();
    if (now >= until) return false;
    const HANDLE event = FEvent.get();
    MsgWaitForMultipleObjects(1, &event, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(until - now, 50)), QS_ALLINPUT);
  }
}

// ---------------------------------------------------------------------------------------------
// Thread
// ---------------------------------------------------------------------------------------------

TtrdFileOperations::TtrdFileOperations(std::shared_ptr<IFileOpProgress> Progress)
    : FProgress(std::move(Progress)),
      FDone(std::make_shared<TFileOpDoneSignal>()),
      FPush(std::make_shared<TPushSlot>()) {
  if (!FProgress) throw EThread(L"An operation thread needs a progress window");
  FreeOnTerminate = true;
  TThread::Synchronize(nullptr, [this] { FProgress->SetCurrentThread(this); });
}

void TtrdFileOperations::TakeRequest(const TOperationRequest& Request) {
  switch (Request.Kind) {
    case opCopy: OperationKind = okCopy; break;
    case opMoveRename: OperationKind = okMove; break;
    case opRecycle: OperationKind = okRecycle; break;
    case opKill: OperationKind = okKill; break;
    case opLink: OperationKind = okCreateShortcut; break;
    default: throw EThread(L"The copy engine does not run archive requests");
  }
  const TOperationOptions& O = Request.Options;
  ListPaths = Request.SourcePaths;
  TPIDLList& Items = OperationKind == okCreateShortcut ? ListPIDLsForShortCut : ListFullPIDLs;
  for (PItemIDList P : Request.SourcePIDLs)
    if (P) Items.List.push_back(ILClone(P));
  DestPath = Request.TargetPath;
  DestPathPIDL.reset(Request.TargetPIDL ? ILClone(Request.TargetPIDL) : nullptr);
  SetCurDir(Request.CurrentDirectory);
  SrcAndDstPopulatedByCaller = O.PairsGiven;
  UseSystemClipboard = O.ShellTransfer;
  UseSystemForFileOperationsForVistaUp = O.UseSystemForFileOperations && !O.ShellTransfer;
  if (!O.ConfirmOverwrites) ActOnExistingDestination = aqConfirmOnce;
  ProgressOnTop = O.ProgressOnTop;
  ActionToPerformAtTerminate = Request.OnEnded;
}

TtrdFileOperations::~TtrdFileOperations() {
  if (ActionToPerformAtTerminate) {
    try {
      Synchronize([this] { FProgress->ExecuteTerminatingAction(); });
    } catch (...) {
      // The owner's action failed on the main thread; the run is over all the same.
    }
  }
  if (FBuffer) VirtualFree(FBuffer, 0, MEM_RELEASE);
  {
    std::lock_guard<std::mutex> g(FPush->Lock);
    FPush->Closed = true;
  }
  try {
    DoThreadEnds();
  } catch (...) {
    // The run is over: the done signal below must be set whatever the end hook met, or the
    // owners waiting for it would wait for ever.
  }
  // The window goes with the last reference; queued pushes may still hold one.
  FProgress.reset();
  FEveryOpAreDone = true;
  FDone->Set();
}

void TtrdFileOperations::SetCurDir(const std::wstring& Value) {
  if (!Value.empty() && IsAbsoluteFilePath(Value) && IsFolderAttr(AttributesOf(Value)))
    FCurDir = ExcludeTrailingPathDelimiter(FromLongPath(Value));
}

void TtrdFileOperations::SetOperationCaption() {
  static const wchar_t* const Caption[] = {L"QZOpsTrdCopy", L"QZOpsTrdMove", L"QZOpsTrdDeleteToBin", L"QZOpsTrdKill",
                                           L"QZOpsTrdShortcut"};
  static const wchar_t* const EndNotice[] = {L"QZOpsEndCopy", L"QZOpsEndMove", L"QZOpsEndRecycle", L"QZOpsEndKill",
                                             L"QZOpsEndShortcut"};
  const unsigned k = std::min<unsigned>(OperationKind, okCreateShortcut);
  sOperation = GetLangConstant(Caption[k]);
  FEndNoticeConstant = EndNotice[k];
}

void TtrdFileOperations::OnDKLCLanguageChanged() {
  SetOperationCaption();
  FForceLabels = true;
  UpdateProgressDisplay();
}

void TtrdFileOperations::ResetCounters() {
  NbTotFiles = NbDoneFiles = VolTotal = VolDone = VolCurFile = 0;
  CurrentFileSize = 1;
  CurrentFileProgress = 0;
  FichierSrcEnCours.clear();
  FichierDstEnCours.clear();
  TickDebut = 0;
  FForceLabels = true;
  SetOperationCaption();
  UpdateProgressDisplay(true);
}

void TtrdFileOperations::UpdateProgressDisplay(bool Wait) {
  TFileOpProgressInfo I;
  I.Kind = OperationKind;
  I.sOperation = sOperation;
  I.NbTotFiles = NbTotFiles;
  I.NbDoneFiles = NbDoneFiles;
  I.VolTotal = VolTotal;
  I.VolDone = VolDone;
  I.VolCurFile = VolCurFile;
  I.CurrentFileSize = CurrentFileSize;
  I.CurrentFileProgress = CurrentFileProgress;
  I.FichierSrcEnCours = FromLongPath(FichierSrcEnCours);
  I.FichierDstEnCours = OperationKind == okRecycle ? FRecycleDisplayName
                        : OperationKind == okKill  ? std::wstring()
                                                   : FromLongPath(FichierDstEnCours);
  I.RecycleDisplayName = FRecycleDisplayName;
  I.TickDebut = TickDebut;
  I.ForceFullRefresh = FForceLabels;
  FForceLabels = false;
  if (Wait) {
    {
      // A queued call still on its way shows these counters too, never older ones.
      std::lock_guard<std::mutex> g(FPush->Lock);
      FPush->Info = I;
      FPush->Fresh = false;
    }
    Synchronize([this, &I] { FProgress->UpdateProgressDisplay(I); });
    return;
  }
  // The worker does not wait for the window: the latest counters wait in the slot and one queued
  // call shows them. The call holds the slot and the window, never the thread.
  // At most one queued call every PushIntervalMs: posting to the main thread costs more than
  // copying a small file.
  std::lock_guard<std::mutex> g(FPush->Lock);
  const bool force = I.ForceFullRefresh || (FPush->Fresh && FPush->Info.ForceFullRefresh);
  FPush->Info = std::move(I);
  FPush->Info.ForceFullRefresh = force;
  FPush->Fresh = true;
  const std::uint64_t now = GetTickCount64();
  if (FPush->Pending || now - FPush->LastPost < PushIntervalMs) return;
  FPush->Pending = true;
  FPush->LastPost = now;
  std::shared_ptr<TPushSlot> slot = FPush;
  std::shared_ptr<IFileOpProgress> progress = FProgress;
  TThread::ForceQueue(nullptr, [slot, progress] {
    TFileOpProgressInfo info;
    {
      std::lock_guard<std::mutex> g2(slot->Lock);
      if (slot->Closed) return;  // the run has ended: its window shows the end already
      info = slot->Info;
      slot->Pending = false;
      slot->Fresh = false;
    }
    progress->UpdateProgressDisplay(info);
  });
}

bool TtrdFileOperations::Cancelled() {
  FProgress->WaitWhilePaused();
  return FProgress->Cancelled();
}

TFileOpAnswer TtrdFileOperations::Ask(TBtnTypes Buttons, TDlgType Type, const std::wstring& Text,
                                      const std::wstring& FileToRename, const std::wstring& Log) {
  UpdateProgressDisplay(true);  // the window shows where the run stands before it asks
  TFileOpAnswer a;
  Synchronize([&] { a = FProgress->DisplayMessage(Buttons, Type, Text, FromLongPath(FileToRename), Log); });
  return a;
}

TOperationStatus TtrdFileOperations::AskFailure(const std::wstring& Text) {
  TFileOpAnswer a =
      Ask(Btn(btYes) | Btn(btCancel) | Btn(btElevate), dtError, Text, {}, GetLangConstant(L"QZUnexpectedError"));
  // An item passed over after a failure is counted: the end notice must not say the run succeeded.
  if (a.Result != dmmrTryElevated) {
    ++FFailedCount;
    FLastOperOnError = true;
  }
  return a.Result == dmmrCancel ? osErrorCancel : a.Result == dmmrTryElevated ? osElevate : osSkipped;
}

bool TtrdFileOperations::Elevate(TOperationStatus Result) {
  (void)Result;
  Synchronize([this] { FProgress->SetAskedForElevation(); });
  bool started = false;
  if (LaunchElevatedWorker) started = LaunchElevatedWorker(*this);
  // Nothing took the rest of the run: it stops here, and the end notice says so.
  if (!started) SetCancel();
  return started;
}

void TtrdFileOperations::ShellDropItems() {
  // Virtual items need the shell's drop target, which its own unit supplies.
  SetCancel();
}

void TtrdFileOperations::ReadCommandFile() {
  // The elevated worker's unit supplies the command file reader.
  SetCancel();
}

bool TtrdFileOperations::ReadChunk(HANDLE File, void* Buffer, DWORD Size, DWORD& Read) {
  return ReadFile(File, Buffer, Size, &Read, nullptr) != 0;
}

bool TtrdFileOperations::WriteChunk(HANDLE File, const void* Buffer, DWORD Size, DWORD& Written) {
  return WriteFile(File, Buffer, Size, &Written, nullptr) != 0;
}

int TtrdFileOperations::ShellRecycle(const std::wstring& Path) {
  std::wstring from = FromLongPath(Path);
  from.push_back(L'\0');  // the list ends with two null characters
  SHFILEOPSTRUCTW op = {};
  op.hwnd = static_cast<HWND>(FProgress->WindowHandle());
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = 0x4454;  // silent, no confirmation, allow undo, no error UI, want nuke warning
  int r = SHFileOperationW(&op);
  if (r == 0 && op.fAnyOperationsAborted) r = ERROR_CANCELLED;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Execute
// ---------------------------------------------------------------------------------------------

void TtrdFileOperations::Execute() {
  const HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  NbTotFiles = NbDoneFiles = VolDone = 0;
  TickDebut = GetTickCount64();
  SetOperationCaption();
  if (PIDLGlobalsReady && RecycleBinPIDL) GetPIDLDisplayName(RecycleBinPIDL, FRecycleDisplayName);
  if (ActionToPerformAtTerminate)
    Synchronize([this] { FProgress->SetLastActionToExecute(ActionToPerformAtTerminate); });

  try {
    RunPaths();
  } catch (...) {
    // Whatever stopped the run, it did not succeed: the end notice must not say it did.
    SetCancel();
    FEveryOpAreDone = true;
    if (SUCCEEDED(co)) CoUninitialize();
    throw;
  }
  FEveryOpAreDone = true;
  if (SUCCEEDED(co)) CoUninitialize();
}

void TtrdFileOperations::RunPaths() {
  bool handled = false;
  if (UseSystemForFileOperationsForVistaUp && OperationKind != okCreateShortcut && GetWindowsVersionCode() >= 14)
    handled = RunSystemFileOperation();
  if (handled) {
  } else if (UseSystemClipboard) {
    ShellDropItems();
  } else if (UseCmdFile) {
    Synchronize([this] { FProgress->SetThreadRunning(true); });
    ReadCommandFile();
  } else {
    Synchronize([this] { FProgress->SetThreadRunning(true); });
    ResetCounters();
    bool ok = true;
    if (OperationKind != okRecycle && OperationKind != okKill && !CheckDestination()) ok = false;
    if (ok) {
      // Every source becomes absolute against CurDir; the process's current folder plays no part.
      for (size_t i = 0; i < ListPaths.size(); ++i) {
        if (SrcAndDstPopulatedByCaller && (i % 2) == 1 && ListPaths[i].empty()) continue;
        std::wstring r = ResolveAgainstFolder(ListPaths[i], FCurDir);
        if (!r.empty()) ListPaths[i] = r;
      }
      ok = CheckSelfOverlap();
    }
    if (!ok) {
      ListPaths.clear();
      SetCancel();
    } else {
      NbTotFiles = static_cast<std::int64_t>(ListPaths.size());
      if (!SrcAndDstPopulatedByCaller && (OperationKind == okMove || OperationKind == okRecycle)) {
        if (OperationKind == okRecycle) VolTotal = static_cast<std::int64_t>(ListPaths.size());
        for (size_t i = ListPaths.size(); i-- > 0 && !Cancelled();) {
          TOperationStatus r;
          if (OperationKind == okMove) {
            r = MoveItem(ListPaths[i], IncludeTrailingPathDelimiter(DestPath) + ExtractFileName(ListPaths[i]), true);
            if (r == osDone || r == osSkipped) ListPaths.erase(ListPaths.begin() + static_cast<std::ptrdiff_t>(i));
          } else {
            r = RecycleItem(ListPaths[i], true);
            if (r == osDone) ListPaths.erase(ListPaths.begin() + static_cast<std::ptrdiff_t>(i));
          }
        }
      }
      const bool work = OperationKind == okCreateShortcut ? !ListPIDLsForShortCut.List.empty() : !ListPaths.empty();
      if (!Cancelled() && work) {
        TickDebut = GetTickCount64();
        FForceLabels = true;
        if (OperationKind != okCreateShortcut) {
          Synchronize([this] { FProgress->SetTaskbarState(tbsIndeterminate); });
          GatherItems();
          Synchronize([this] { FProgress->SetTaskbarState(tbsNormal); });
        }
      }
      if (!Cancelled()) {
        UpdateProgressDisplay(true);
        ProcessItems();
      }
    }
  }
}

bool TtrdFileOperations::CheckDestination() {
  if (Trim(DestPath).empty()) {
    Ask(Btn(btOK), dtError, GetLangConstant(L"QZErrDestPathNotSet"));
    return false;
  }
  if (StartsStr(L"::{", Trim(DestPath))) {
    Ask(Btn(btOK), dtError, GetLangConstant(L"QZErrDestPathVirtual"));
    return false;
  }
  const std::wstring abs = ResolveAgainstFolder(DestPath, FCurDir);
  if (abs.empty()) {
    Ask(Btn(btOK), dtError, GetLangConstant(L"QZErrDestRelativeAndSrcAmbiguous"));
    return false;
  }
  DestPath = abs;
  if (IsFolderAttr(AttributesOf(DestPath))) return true;
  TFileOpAnswer a = Ask(Btn(btOK) | Btn(btCancel), dtConfirmation, Txt(L"QZOpsTrdConfirmCreateDstDir", {DestPath}));
  if (a.Result != dmmrOK) return false;
  const int r = CheckOrCreateFolder(L(DestPath));
  if (r == 0 || r == 1) return true;
  Ask(Btn(btOK), dtError, GetLangConstant(L"QZErrDestPathCannotCreate"));
  return false;
}

// Copying or moving an item onto itself, or a folder into itself or below itself, would read what
// it is writing: the run is refused before anything is touched.
bool TtrdFileOperations::CheckSelfOverlap() {
  if (OperationKind != okCopy && OperationKind != okMove) return true;
  auto refuse = [this](const std::wstring& Src) {
    Ask(Btn(btOK), dtError,
        Txt(OperationKind == okMove ? L"QZOpsTrdErrMoveItem" : L"QZOpsTrdErrCopyItem", {FromLongPath(Src)}));
    return false;
  };
  // By identity, not by text: the destination may spell the source another way (its short
  // name, another drive letter leading to it, a share).
  auto overlaps = [](const std::wstring& Src, const std::wstring& Dst) {
    if (Src.empty() || Dst.empty()) return false;
    if (SameFilePath(Src, Dst)) return true;
    if (IsFolderAttr(AttributesOf(Src))) return IsPathInsideFolder(Dst, Src) || IsSameOrBelowFolder(L(Dst), L(Src));
    return IsFileAttr(AttributesOf(Dst)) && SameFileObject(Src, Dst);
  };
  if (SrcAndDstPopulatedByCaller) {
    for (size_t i = 1; i < ListPaths.size(); i += 2)
      if (overlaps(ListPaths[i - 1], ListPaths[i])) return refuse(ListPaths[i - 1]);
    return true;
  }
  for (const std::wstring& src : ListPaths) {
    if (src.empty()) continue;
    if (overlaps(src, DestinationOf(src))) return refuse(src);
  }
  return true;
}

std::wstring TtrdFileOperations::DestinationOf(const std::wstring& Src) const {
  return IncludeTrailingPathDelimiter(DestPath) + ExtractFileName(ExcludeTrailingPathDelimiter(Src));
}

// ---------------------------------------------------------------------------------------------
// Gathering
// ---------------------------------------------------------------------------------------------

void TtrdFileOperations::AddOperationItem(const std::wstring& Src, const std::wstring& Dst, std::int64_t Size) {
  TOperationItem it;
  it.SrcItem = Src;
  it.DstItem = Dst;
  it.Size = Size;
  arrFileList.push_back(std::move(it));
}

void TtrdFileOperations::GatherItems() {
  const bool bytes = OperationKind == okCopy || OperationKind == okMove;
  if (SrcAndDstPopulatedByCaller) {
    for (size_t i = 1; i < ListPaths.size(); i += 2) {
      std::int64_t size = 0;
      WIN32_FIND_DATAW fd;
      if (bytes && FindEntry(ListPaths[i - 1], fd) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        size = SizeOf(fd);
      AddOperationItem(ListPaths[i - 1], ListPaths[i], size);
      VolTotal += bytes ? size : 1;
    }
  } else {
    for (const std::wstring& path : ListPaths) {
      WIN32_FIND_DATAW fd;
      const bool found = FindEntry(path, fd);
      if (found && (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const bool expand = !(IsLinkFolder(fd) && OperationKind != okCopy);
        if (expand && (OperationKind == okRecycle || OperationKind == okKill)) {
          if (!FolderIsEmpty(path)) {
            bool include = ActOnDirNotEmpty == aqConfirmOnce;
            if (ActOnDirNotEmpty == aqConfirmAll) {
              TFileOpAnswer a = Ask(Btn(btYes) | Btn(btNo) | Btn(btCancel) | Btn(btNoToAll) | Btn(btYesToAll),
                                    dtConfirmation, Txt(L"QZOpsTrdDeleteNonEmptyDir", {FromLongPath(path)}));
              switch (a.Result) {
                case dmmrYes: include = true; break;
                case dmmrYesToAll:
                  include = true;
                  ActOnDirNotEmpty = aqConfirmOnce;
                  break;
                case dmmrNoToAll: ActOnDirNotEmpty = aqSilent; break;
                case dmmrCancel: SetCancel(); return;
                default: break;
              }
            }
            if (!include) continue;
          }
        }
        AddOperationItem(path, DestinationOf(path), 0);
        RepertoireParent = ExcludeTrailingPathDelimiter(path);
        if (expand) ScanFolder(IncludeTrailingPathDelimiter(path));
      } else {
        const std::int64_t size = bytes ? (found ? SizeOf(fd) : 0) : 0;
        VolTotal += bytes ? size : 1;
        AddOperationItem(path, DestinationOf(path), size);
      }
      if (Cancelled()) return;
    }
  }
  NbTotFiles = static_cast<std::int64_t>(arrFileList.size());

  if (bytes && arrFileList.size() >= 2) {
    const UINT type = GetDriveTypeW(DriveRoot(DestPath).c_str());
    if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED || type == DRIVE_RAMDISK) {
      const std::int64_t avail = GetDiskFreeBytes(IncludeTrailingPathDelimiter(FromLongPath(DestPath)));
      if (avail >= 0 && VolTotal > avail) {
        bool go = true;
        Synchronize([&] { go = FProgress->ContinueDespiteLowDiskSpace(); });
        if (!go) SetCancel();
      }
    }
  }
}

void TtrdFileOperations::ScanFolder(const std::wstring& Folder) {
  const bool bytes = OperationKind == okCopy || OperationKind == okMove;
  const std::wstring parent = ExtractFilePath(RepertoireParent);  // with trailing backslash
  WIN32_FIND_DATAW fd;
  TFindHandle h(FindFirstFileExW(L(Folder + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH));
  if (!h) return;
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L".." || Trim(name).empty()) continue;
    const std::wstring src = Folder + name;
    // The destination keeps the whole path below the top folder's parent, however long.
    const std::wstring dst = IncludeTrailingPathDelimiter(DestPath) + src.substr(std::min(parent.size(), src.size()));
    const bool folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder && !IsLinkFolder(fd)) {
      AddOperationItem(src, dst, 0);
      ScanFolder(src + L"\\");
    } else {
      const std::int64_t size = bytes && !folder ? SizeOf(fd) : 0;
      VolTotal += bytes ? size : 1;
      AddOperationItem(src, dst, size);
    }
  } while (!Cancelled() && FindNextFileW(h.get(), &fd));
  h.reset();
  NbTotFiles = static_cast<std::int64_t>(arrFileList.size());
  UpdateProgressDisplay();
}

// ---------------------------------------------------------------------------------------------
// Processing
// ---------------------------------------------------------------------------------------------

void TtrdFileOperations::FileDone(std::int64_t Size) {
  VolDone += Size;
  CurrentFileProgress = 0;
  ++NbDoneFiles;
  FForceLabels = true;
  UpdateProgressDisplay();
}

void TtrdFileOperations::ProcessItems() {
  if (OperationKind == okCreateShortcut) {
    for (PItemIDList p : ListPIDLsForShortCut.List) CreateShortcut(p);
    return;
  }
  FCountsItems = true;  // the own loop knows each item's outcome
  for (size_t i = 0; i < arrFileList.size(); ++i) {
    FichierSrcEnCours = arrFileList[i].SrcItem;
    FichierDstEnCours = arrFileList[i].DstItem;
    TOperationStatus r = osPending;
    // One query serves the folder test here and the copy's size, times and attributes.
    FSrcInfoPath = arrFileList[i].SrcItem;
    FSrcInfoValid = GetFileAttributesExW(L(FSrcInfoPath).c_str(), GetFileExInfoStandard, &FSrcInfo) != 0;
    const DWORD sa = FSrcInfoValid ? FSrcInfo.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
    const int FailedBefore = FFailedCount.load();
    const bool FolderItem = IsFolderAttr(sa) && arrFileList[i].OperationStatus == osPending;
    if (IsFolderAttr(sa) && arrFileList[i].OperationStatus == osPending) {
      ++NbDoneFiles;
      if (OperationKind == okCopy || OperationKind == okMove) {
        std::wstring newPath;
        switch (CreateDestFolder(arrFileList[i].DstItem, newPath)) {
          case dmmrCancel: SetCancel(); return;
          case dmmrTryElevated: Elevate(osElevate); return;
          case dmmrRename: RenameDestinations(arrFileList[i].DstItem, newPath, i); [[fallthrough]];
          default:
            FichierDstEnCours = arrFileList[i].DstItem;
            SetFileAttributesW(L(arrFileList[i].DstItem).c_str(), sa & SettableAttributes);
            // A folder this run made takes its source's dates once its content is written.
            if (FCreatedFolders.count(AnsiLowerCase(ExcludeTrailingPathDelimiter(FromLongPath(FichierDstEnCours)))))
              FFolderDates.push_back(
                  {FichierDstEnCours, FSrcInfo.ftCreationTime, FSrcInfo.ftLastAccessTime, FSrcInfo.ftLastWriteTime});
            r = osDone;
        }
      }
      if (OperationKind != okCopy) {
        arrDirListToDel.push_back(arrFileList[i].SrcItem);
        r = osPending;
      }
    } else {
      const TOperationStatus st = arrFileList[i].OperationStatus;
      const std::wstring& src = arrFileList[i].SrcItem;
      if (OperationKind == okCopy && st == osPending)
        r = CopyOneFile(src, arrFileList[i].DstItem);
      else if (OperationKind == okMove && st == osPending)
        r = MoveItem(src, arrFileList[i].DstItem, false);
      else if (OperationKind == okMove && st == osElevateDelSrc)
        r = DeleteItem(src, true);
      else if (OperationKind == okKill && (st == osPending || st == osElevateDelSrc))
        r = DeleteItem(src, true);
      else if (OperationKind == okRecycle && st == osPending)
        r = RecycleItem(src, false);
      else
        r = st;
    }
    switch (r) {
      case osPending: break;
      case osErrorCancel: SetCancel(); return;
      case osElevate:
      case osElevateDelSrc:
        if (r == osElevateDelSrc) arrFileList[i].OperationStatus = r;
        Elevate(r);
        return;
      default: arrFileList[i].OperationStatus = r;
    }
    // The end notice's counts: a folder whose removal waits for the end is done with its
    // content; an item passed over after a failure is counted as failed, not as skipped.
    if (r == osDone || (r == osPending && FolderItem))
      ++FDoneCount;
    else if (r == osSkipped && FFailedCount.load() == FailedBefore)
      ++FSkippedCount;
    if (Cancelled()) {
      ApplyFolderDates();
      return;
    }
  }
  ApplyFolderDates();

  for (size_t i = arrDirListToDel.size(); i-- > 0;) {
    const std::wstring& dir = arrDirListToDel[i];
    const DWORD a = AttributesOf(dir);
    if (a == INVALID_FILE_ATTRIBUTES) continue;  // gone with a parent already
    TOperationStatus r;
    if (OperationKind == okRecycle) {
      // Only an emptied folder goes: what the run left in it (skipped or refused items) stays.
      if (!(a & FILE_ATTRIBUTE_REPARSE_POINT) && !FolderIsEmpty(dir)) continue;
      SetFileAttributesW(L(dir).c_str(), FILE_ATTRIBUTE_NORMAL);
      r = RecycleItem(dir, false);
    } else {
      SetFileAttributesW(L(dir).c_str(), FILE_ATTRIBUTE_NORMAL);
      r = DeleteItem(dir, false);
    }
    // A folder that stays keeps its attributes.
    if (r != osDone && AttributesOf(dir) != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(L(dir).c_str(), a);
    if (r == osErrorCancel) {
      SetCancel();
      return;
    }
    if (r == osElevate || r == osElevateDelSrc) {
      Elevate(r);
      return;
    }
    if (Cancelled()) return;
  }
  FForceLabels = true;
  UpdateProgressDisplay(true);
}

// Writing into a folder changes its dates: the copied folders get their sources' dates last,
// deepest first.
void TtrdFileOperations::ApplyFolderDates() {
  for (size_t i = FFolderDates.size(); i-- > 0;) {
    const TFolderDates& d = FFolderDates[i];
    SetFolderTimes(L(d.Path), &d.Created, &d.Accessed, &d.Written);
  }
  FFolderDates.clear();
}

bool TtrdFileOperations::EnsureBuffer() {
  if (!FBuffer) FBuffer = VirtualAlloc(nullptr, CopyBufferSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  return FBuffer != nullptr;
}

TOperationStatus TtrdFileOperations::CopyOneFile(const std::wstring& Src, std::wstring Dst) {
  WIN32_FILE_ATTRIBUTE_DATA si{};
  bool haveSrc;
  if (FSrcInfoValid && Src == FSrcInfoPath) {
    si = FSrcInfo;
    haveSrc = true;
  } else {
    haveSrc = GetFileAttributesExW(L(Src).c_str(), GetFileExInfoStandard, &si) != 0;
  }
  FSrcInfoValid = false;
  const std::int64_t srcSize = haveSrc ? (static_cast<std::int64_t>(si.nFileSizeHigh) << 32 | si.nFileSizeLow) : 0;

  DWORD da = INVALID_FILE_ATTRIBUTES;
  {
    const TOperationStatus r = CopyCollision(Src, Dst, srcSize, da);
    if (r != osPending) return r;
  }

  TOperationStatus lock = osPending;
  TFileHandle hs(OpenFileLockAware(Src, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, lock));
  if (!hs) {
    if (lock == osErrorCancel) {
      SetCancel();
      return osErrorCancel;
    }
    if (lock == osSkipped || ActOnCannotReadFile != aqConfirmAll) {
      FileDone(srcSize);
      return osSkipped;
    }
    TFileOpAnswer a = Ask(Btn(btCancel) | Btn(btIgnore) | Btn(btIgnoreAll) | Btn(btElevate), dtError,
                          Txt(L"QZOpsTrdErrCantRead", {FromLongPath(Src)}));
    if (a.Result == dmmrCancel) return osErrorCancel;
    if (a.Result == dmmrTryElevated) return osElevate;
    if (a.Result == dmmrIgnoreAll) ActOnCannotReadFile = aqConfirmOnce;
    FileDone(srcSize);
    return osSkipped;
  }
  // Size, times and attributes as read just before the file was opened (one query, not three:
  // each costs a round trip to the system).
  if (!haveSrc) {
    LARGE_INTEGER sz{};
    GetFileSizeEx(hs.get(), &sz);
    GetFileTime(hs.get(), &si.ftCreationTime, &si.ftLastAccessTime, &si.ftLastWriteTime);
    si.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    VolCurFile = sz.QuadPart;
  } else {
    VolCurFile = srcSize;
  }

  // The source is closed before the question: the user may act on it meanwhile.
  auto createError = [&](DWORD Err) -> TOperationStatus {
    hs.reset();
    const TOperationStatus r = AskFailure(Txt(L"QZOpsTrdErrCreateFile", {FromLongPath(Dst), GetSystemErrorText(Err)}));
    if (r == osSkipped) FileDone(VolCurFile);
    return r;
  };

  // The destination's folder.
  std::wstring folder = ExtractFileDir(FromLongPath(Dst));
  if (!SameFilePath(folder, FLastEnsuredFolder) && !IsFolderAttr(AttributesOf(folder))) {
    std::wstring nf;
    switch (CreateDestFolder(folder, nf)) {
      case dmmrCancel: return osErrorCancel;
      case dmmrTryElevated: return osElevate;
      case dmmrRename:
        Dst = ReplaceFolderOnce(Dst, folder, nf);
        folder = ExtractFileDir(FromLongPath(Dst));
        da = AttributesOf(Dst);
        break;
      default: break;
    }
  }
  FLastEnsuredFolder = folder;

  // An existing destination must be replaceable before anything is copied: a file that another
  // handle holds would fail only at the very end.
  if (IsFileAttr(da)) {
    const TFileHandle hd(OpenFileLockAware(Dst, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, lock));
    if (!hd) {
      const DWORD err = GetLastError();
      hs.reset();
      if (lock == osErrorCancel) {
        SetCancel();
        return osErrorCancel;
      }
      if (lock == osSkipped) {
        FileDone(VolCurFile);
        return osSkipped;
      }
      return createError(err);
    }
  }

  // The copy is marked for deletion until it is complete: a run that dies meanwhile leaves
  // nothing, not even the presized file (the system deletes it with the process's handles). A new
  // file is written under its own name, which saves a rename per file; a file that replaces
  // another is written under a temporary name beside it and takes the name only when complete, so
  // that the old file stays whole until then.
  TCopyTarget target;
  target.UnderFinalName = CopyUnderFinalName && da == INVALID_FILE_ATTRIBUTES;
  if (target.UnderFinalName) {
    // Shared with no one: under its final name an incomplete file must not be read as the copy.
    target.Handle.reset(CreateFileW(L(Dst).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!target.Handle) {
      const DWORD e = GetLastError();
      if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) {
        // Something took the name since it was looked up (or in a folder this run made): the
        // file goes through the collision questions.
        hs.reset();
        FForceDstCheck = true;
        const TOperationStatus r = CopyOneFile(Src, Dst);
        FForceDstCheck = false;
        return r;
      }
      return createError(e);
    }
    if (!SetDeleteOnClose(target.Handle.get(), true)) {
      const DWORD e = GetLastError();
      target.Handle.reset();
      DeleteFileW(L(Dst).c_str());  // made by this call, empty
      return createError(e);
    }
    target.Path = Dst;
  } else {
    target.Handle.reset(CreateOwnTempFile(L(folder), target.Path));
    if (!target.Handle) {
      const DWORD e = GetLastError();
      return createError(e);
    }
  }
  DWORD err = 0;

  // Sized once to its final length, so the file system allocates it in one go; a disk that cannot
  // hold it is known before the first byte.
  err = 0;
  const bool presize = VolCurFile > PresizeFromBytes;
  if (presize) {
    const std::int64_t avail = GetDiskFreeBytes(IncludeTrailingPathDelimiter(folder));
    if (avail >= 0 && VolCurFile > avail) {
      err = ERROR_DISK_FULL;
    } else {
      LARGE_INTEGER pos;
      pos.QuadPart = VolCurFile;
      if (!SetFilePointerEx(target.Handle.get(), pos, nullptr, FILE_BEGIN) || !SetEndOfFile(target.Handle.get()))
        err = GetLastError();
      pos.QuadPart = 0;
      SetFilePointerEx(target.Handle.get(), pos, nullptr, FILE_BEGIN);
    }
  }
  if (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL) {
    bool copy = ActOnNoDiskSpace == aqConfirmOnce;
    if (ActOnNoDiskSpace == aqConfirmAll) {
      TFileOpAnswer a =
          Ask(Btn(btYes) | Btn(btCancel) | Btn(btIgnore) | Btn(btYesToAll) | Btn(btIgnoreAll), dtConfirmation,
              Txt(L"QZOpsTrdErrDiskFullBestEffort", {FromLongPath(Src), GetSystemErrorText(ERROR_DISK_FULL)}), {},
              GetLangConstant(L"QZOpsTrdErrDiskFullTitle"));
      switch (a.Result) {
        case dmmrCancel:
          SetCancel();
          target.Drop();
          return osErrorCancel;
        case dmmrYesToAll:
          ActOnNoDiskSpace = aqConfirmOnce;
          copy = true;
          break;
        case dmmrYes: copy = true; break;
        case dmmrIgnoreAll: ActOnNoDiskSpace = aqSilent; break;
        default: break;
      }
    }
    if (!copy) {
      target.Drop();
      hs.reset();
      FileDone(VolCurFile);
      return osSkipped;
    }
    // Copy as much as fits: the temporary file grows as it is written; when the disk is full
    // the write fails, and the copy is removed like every incomplete one.
    LARGE_INTEGER zero{};
    SetFilePointerEx(target.Handle.get(), zero, nullptr, FILE_BEGIN);
    SetEndOfFile(target.Handle.get());
  } else if (err != 0) {
    target.Drop();
    return createError(err);
  }

  if (!EnsureBuffer()) {
    target.Drop();
    return createError(ERROR_NOT_ENOUGH_MEMORY);
  }

  std::int64_t copied = 0;
  const TOperationStatus result = CopyData(hs.get(), target.Handle.get(), Src, Dst, copied);
  return CopyFinish(result, std::move(hs), target, Src, Dst, da, si, copied, presize);
}

// A destination that exists already: the questions, which may rename Dst (and are asked again
// for the new name). osPending: the copy goes on, DstAttr holding what is at Dst now
// (INVALID_FILE_ATTRIBUTES when nothing is, or when the look-up was saved).
TOperationStatus TtrdFileOperations::CopyCollision(const std::wstring& Src, std::wstring& Dst, std::int64_t SrcSize,
                                                   DWORD& DstAttr) {
  DstAttr = INVALID_FILE_ATTRIBUTES;
  // In a folder this run made, nothing else is expected: the look-up is saved, and a file that
  // is there all the same makes the final rename fail and the file go through this check.
  const bool fresh = !FForceDstCheck && FCreatedFolders.count(AnsiLowerCase(ExtractFileDir(FromLongPath(Dst)))) > 0;
  for (; !fresh;) {
    DstAttr = AttributesOf(Dst);
    if (DstAttr == INVALID_FILE_ATTRIBUTES) break;
    TFileOpAnswer a;
    if (DstAttr & FILE_ATTRIBUTE_DIRECTORY) {
      a = Ask(Btn(btIgnore) | Btn(btRename), dtError, Txt(L"QZOpsTrdErrCreateFileCollision", {FromLongPath(Dst)}), Dst);
      if (a.Result != dmmrRename || a.RenamePath.empty()) {
        FileDone(SrcSize);
        return osSkipped;
      }
    } else {
      if (SameFileObject(Src, Dst)) {
        // The source is never opened for writing: it stays exactly as it is.
        Ask(Btn(btOK), dtError, Txt(L"QZOpsTrdErrCopyItem", {FromLongPath(Src)}));
        FileDone(SrcSize);
        return osSkipped;
      }
      if (ActOnExistingDestination == aqSilent) {
        FileDone(SrcSize);
        return osSkipped;
      }
      if (ActOnExistingDestination == aqConfirmOnce) break;
      a = Ask(Btn(btYes) | Btn(btNo) | Btn(btCancel) | Btn(btNoToAll) | Btn(btYesToAll) | Btn(btRename), dtConfirmation,
              Txt(L"QZOpsTrdErrCreateCollision", {FromLongPath(Dst)}) + L"\r\n" +
                  FileFacts(L"QZOpsTrdCollisionExisting", Dst) + FileFacts(L"QZOpsTrdCollisionNew", Src),
              Dst);
      if (a.Result == dmmrCancel) return osErrorCancel;
      if (a.Result == dmmrNo || a.Result == dmmrNoToAll) {
        if (a.Result == dmmrNoToAll) ActOnExistingDestination = aqSilent;
        FileDone(SrcSize);
        return osSkipped;
      }
      if (a.Result == dmmrYesToAll) ActOnExistingDestination = aqConfirmOnce;
      if (a.Result != dmmrRename) break;  // overwrite
      if (a.RenamePath.empty()) {
        FileDone(SrcSize);
        return osSkipped;
      }
    }
    Dst = ResolveAgainstFolder(a.RenamePath, ExtractFileDir(FromLongPath(Dst)));
    std::wstring nf;
    switch (CreateDestFolder(ExtractFileDir(Dst), nf)) {
      case dmmrCancel: return osErrorCancel;
      case dmmrTryElevated: return osElevate;
      case dmmrRename: Dst = ReplaceFolderOnce(Dst, ExtractFileDir(Dst), nf); break;
      default: break;
    }
  }
  return osPending;
}

// The data, in chunks of CopyBufferSize, with the progress pushed on the way; a read or write
// that fails is asked about (AskFailure). Copied: the bytes written.
TOperationStatus TtrdFileOperations::CopyData(HANDLE Source, HANDLE Target, const std::wstring& Src,
                                              const std::wstring& Dst, std::int64_t& Copied) {
  std::int64_t pushed = 0;
  Copied = 0;
  TOperationStatus result = osDone;
  bool readFailed = false, writeFailed = false;
  CurrentFileSize = VolCurFile > 0 ? VolCurFile : 1;
  CurrentFileProgress = 0;
  for (;;) {
    if (Cancelled()) {
      result = osErrorCancel;
      break;
    }
    DWORD rd = 0;
    if (!ReadChunk(Source, FBuffer, CopyBufferSize, rd)) {
      readFailed = true;
      break;
    }
    if (rd == 0) break;
    DWORD wr = 0;
    if (!WriteChunk(Target, FBuffer, rd, wr) || wr != rd) {
      writeFailed = true;
      break;
    }
    Copied += rd;
    VolDone += rd;
    CurrentFileProgress = Copied;
    if (Copied - pushed > PushEveryBytes) {
      UpdateProgressDisplay();
      pushed = Copied;
    }
    // The size the source had when it was opened is copied; no read is spent to find its end.
    if (Copied >= VolCurFile) break;
  }
  // A source that shrank while it was read ends early: that is a read error, not a short copy.
  if (!readFailed && !writeFailed && result == osDone && Copied < VolCurFile) readFailed = true;

  if (readFailed || writeFailed) {
    result = AskFailure(readFailed ? Txt(L"QZOpsTrdErrFileRead", {FromLongPath(Src)})
                                   : Txt(L"QZOpsTrdErrFileWrite", {FromLongPath(Dst)}));
    if (result == osSkipped) VolDone += VolCurFile - Copied;  // a skipped file counts its size once
  }
  return result;
}

// After the data: a complete copy takes its name (FinishCopy), an incomplete one is removed; the
// source is closed and the counters move on. A name taken meanwhile sends the file through the
// collision questions once more.
TOperationStatus TtrdFileOperations::CopyFinish(TOperationStatus Result, TFileHandle Source, TCopyTarget& Target,
                                                const std::wstring& Src, std::wstring Dst, DWORD DstAttr,
                                                const WIN32_FILE_ATTRIBUTE_DATA& SrcInfo, std::int64_t Copied,
                                                bool Presized) {
  if (Result == osDone) {
    Result = FinishCopy(std::move(Target.Handle), Target.UnderFinalName ? std::wstring() : Target.Path, Dst, DstAttr,
                        SrcInfo, Copied, Presized);
    if (Result == osRetryItem) {
      // Something took the name meanwhile: the file goes through the collision questions.
      Source.reset();
      VolDone -= Copied;
      FForceDstCheck = true;
      Result = CopyOneFile(Src, Dst);
      FForceDstCheck = false;
      return Result;
    }
  } else {
    Target.Drop();
  }
  Source.reset();
  if (Result == osDone || Result == osSkipped) ++NbDoneFiles;
  CurrentFileSize = 1;
  CurrentFileProgress = 0;
  FForceLabels = true;
  UpdateProgressDisplay();
  return Result;
}

// Under the final name the mark alone removes the incomplete copy: by then the name may be
// someone else's.
void TtrdFileOperations::TCopyTarget::Drop() {
  Handle.reset();
  if (!UnderFinalName) DeleteFileW(L(Path).c_str());
}

// The copy is complete in its temporary file: trim, times, size check, then it takes the
// destination's name (replacing the old file only now) and the source's attributes. An empty
// TempPath: the copy was written under the destination's own name and only loses its mark.
TOperationStatus TtrdFileOperations::FinishCopy(TFileHandle Temp, const std::wstring& TempPath, const std::wstring& Dst,
                                                DWORD OldAttr, const WIN32_FILE_ATTRIBUTE_DATA& SrcInfo,
                                                std::int64_t Copied, bool Presized) {
  bool ok = !Presized || SetEndOfFile(Temp.get());
  ok = SetFileTime(Temp.get(), &SrcInfo.ftCreationTime, &SrcInfo.ftLastAccessTime, &SrcInfo.ftLastWriteTime) && ok;
  // Every write reported all its bytes; a trimmed file is measured once more.
  LARGE_INTEGER size{};
  ok = (!Presized || (GetFileSizeEx(Temp.get(), &size) && size.QuadPart == Copied)) && ok;
  if (!ok) {
    Temp.reset();
    if (!TempPath.empty()) DeleteFileW(L(TempPath).c_str());
    return AskFailure(Txt(L"QZOpsTrdErrFileWrite", {FromLongPath(Dst)}));
  }
  auto takeSourceAttributes = [&] {
    const DWORD attr = SrcInfo.dwFileAttributes & SettableAttributes;
    // A new file already carries the archive attribute alone.
    if (attr != FILE_ATTRIBUTE_ARCHIVE) SetFileAttributesW(L(Dst).c_str(), attr ? attr : FILE_ATTRIBUTE_NORMAL);
    return osDone;
  };
  if (TempPath.empty()) {
    // Written under its own name: it only loses its mark.
    const bool kept = SetDeleteOnClose(Temp.get(), false);
    Temp.reset();
    if (!kept) return AskFailure(Txt(L"QZOpsTrdErrFileWrite", {FromLongPath(Dst)}));
    return takeSourceAttributes();
  }
  if (OldAttr != INVALID_FILE_ATTRIBUTES && (OldAttr & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(L(Dst).c_str(), OldAttr & ~FILE_ATTRIBUTE_READONLY);
  // Renamed through the open handle (one call); by name when the system cannot do that.
  const bool replace = OldAttr != INVALID_FILE_ATTRIBUTES;  // the user chose to overwrite
  bool renamed = KeepOwnTempFile(Temp.get(), L(Dst), replace);
  const DWORD renameErr = renamed ? 0 : GetLastError();
  if (!renamed && !replace && (renameErr == ERROR_ALREADY_EXISTS || renameErr == ERROR_FILE_EXISTS)) {
    Temp.reset();  // still marked: the temporary file goes with the handle
    DeleteFileW(L(TempPath).c_str());
    return osRetryItem;
  }
  // The rename by name below needs the complete file to outlive its handle.
  if (!renamed) SetDeleteOnClose(Temp.get(), false);
  Temp.reset();
  while (!renamed) {
    if (MoveFileExW(L(TempPath).c_str(), L(Dst).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) break;
    const DWORD err = GetLastError();
    TDlgMessModalResult lockAnswer = AskLockedFile(Dst);
    if (lockAnswer == dmmrOK) continue;
    if (OldAttr != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(L(Dst).c_str(), OldAttr);
    DeleteFileW(L(TempPath).c_str());
    if (lockAnswer == dmmrCancel) return osErrorCancel;
    if (lockAnswer == dmmrIgnore || lockAnswer == dmmrIgnoreAll) {
      if (lockAnswer == dmmrIgnoreAll) ActOnLockedFile = aqConfirmOnce;
      return osSkipped;
    }
    return AskFailure(Txt(L"QZOpsTrdErrCreateFile", {FromLongPath(Dst), GetSystemErrorText(err)}));
  }
  return takeSourceAttributes();
}

TOperationStatus TtrdFileOperations::MoveItem(const std::wstring& Src, const std::wstring& Dst, bool TopLevel) {
  bool refused = false;
  if (!TopLevel) {
    refused = !CheckSourceAttributes(Src);
    if (Cancelled()) return osErrorCancel;
  }
  bool moved = false;
  if (!refused && SameText(ExtractFileDrive(FromLongPath(Src)), ExtractFileDrive(FromLongPath(Dst)))) {
    if (MoveFileW(L(Src).c_str(), L(Dst).c_str())) {
      moved = true;
    } else {
      switch (AskLockedFile(Src)) {
        case dmmrOK: moved = MoveFileW(L(Src).c_str(), L(Dst).c_str()) != 0; break;
        case dmmrCancel: SetCancel(); return osErrorCancel;
        case dmmrIgnore: refused = true; break;
        case dmmrIgnoreAll:
          ActOnLockedFile = aqConfirmOnce;
          refused = true;
          break;
        default: break;
      }
    }
  }
  if (TopLevel) {
    if (refused) return osSkipped;
    if (!moved) return osErrorCancel;  // the line stays for the own loop
  }
  if (moved || refused) {
    if (AttributesOf(Dst) != INVALID_FILE_ATTRIBUTES) {
      CurrentFileSize = 1;
      WIN32_FIND_DATAW fd;
      if (moved && FindEntry(Dst, fd) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) VolDone += SizeOf(fd);
      ++NbDoneFiles;
      FForceLabels = true;
      UpdateProgressDisplay();
      return osDone;
    }
    return osSkipped;
  }
  if (IsFolderAttr(AttributesOf(Src))) return osPending;
  WIN32_FILE_ATTRIBUTE_DATA before{};
  GetFileAttributesExW(L(Src).c_str(), GetFileExInfoStandard, &before);
  const TOperationStatus r = CopyOneFile(Src, Dst);
  if (r != osDone || Cancelled()) return r;
  // The source goes only when its copy is there, whole.
  WIN32_FILE_ATTRIBUTE_DATA after{};
  if (!GetFileAttributesExW(L(Dst).c_str(), GetFileExInfoStandard, &after) ||
      after.nFileSizeHigh != before.nFileSizeHigh || after.nFileSizeLow != before.nFileSizeLow)
    return osSkipped;
  SetFileAttributesW(L(Src).c_str(), FILE_ATTRIBUTE_NORMAL);
  const TOperationStatus d = DeleteItem(Src, false);
  if (d != osDone && AttributesOf(Src) != INVALID_FILE_ATTRIBUTES)
    SetFileAttributesW(L(Src).c_str(), before.dwFileAttributes);
  return d;
}

TOperationStatus TtrdFileOperations::RecycleItem(const std::wstring& Path, bool TopLevel) {
  // A volume without a usable Recycle Bin would delete for good: the user decides that, once a run.
  const std::wstring root = DriveRoot(Path);
  auto known = FNoRecycleBin.find(root);
  if (known == FNoRecycleBin.end()) {
    bool noBin = IsVolumeNukeOnDelete(FromLongPath(Path));
    if (!noBin) {
      // A bin that cannot even be asked about (Wine without its trash folder) deletes for good.
      SHQUERYRBINFO q = {};
      q.cbSize = sizeof q;
      noBin = FAILED(SHQueryRecycleBinW(root.c_str(), &q));
    }
    known = FNoRecycleBin.emplace(root, noBin).first;
  }
  const bool noBin = known->second;
  if (noBin && ActOnNukeOnDelete == aqConfirmAll) {
    if (TopLevel) return osErrorCancel;  // asked in the own loop
    bool ok = false;
    Synchronize([&] { ok = FProgress->ConfirmNukeOnDelete(ExtractFileDrive(FromLongPath(Path))); });
    if (!ok) {
      SetCancel();
      return osErrorCancel;
    }
    ActOnNukeOnDelete = aqConfirmOnce;
  }
  if (IsFileAttr(AttributesOf(Path))) {
    VolDone += 1;
    ++NbDoneFiles;
    CurrentFileSize = 1;
    CurrentFileProgress = 0;
    UpdateProgressDisplay();
  }
  if (!TopLevel && !CheckSourceAttributes(Path)) return Cancelled() ? osErrorCancel : osSkipped;
  int r = ShellRecycle(Path);
  if (r != 0 && !TopLevel) {
    switch (AskLockedFile(Path)) {
      case dmmrOK: r = ShellRecycle(Path); break;
      case dmmrCancel: SetCancel(); break;
      case dmmrIgnore: return osSkipped;
      case dmmrIgnoreAll: ActOnLockedFile = aqConfirmOnce; return osSkipped;
      default: break;
    }
  }
  if (r == 0) return osDone;
  if (TopLevel) return osErrorCancel;
  TFileOpAnswer a = Ask(Btn(btYes) | Btn(btNo) | Btn(btElevate), dtError,
                        Txt(L"QZOpsTrdErrFileDelete", {FromLongPath(Path)}), {}, GetLangConstant(L"QZUnexpectedError"));
  // "Continue": the item was not recycled, so it is skipped, not done.
  if (a.Result == dmmrYes) return osSkipped;
  if (a.Result == dmmrTryElevated) return osElevate;
  SetCancel();
  return osErrorCancel;
}

TOperationStatus TtrdFileOperations::CannotDelete(const std::wstring& Path, bool Folder, bool AsItem, bool& Retry) {
  Retry = false;
  auto skip = [&] {
    if (!AsItem || Folder) FileDone(1);
    return osSkipped;
  };
  if (ActOnCannotDelete == aqConfirmOnce) return skip();
  if (ActOnCannotDelete == aqSilent) return osErrorCancel;
  TFileOpAnswer a = Ask(Btn(btCancel) | Btn(btRetry) | Btn(btIgnore) | Btn(btIgnoreAll) | Btn(btElevate), dtError,
                        Txt(Folder ? L"QZOpsTrdErrFolderDelete" : L"QZOpsTrdErrFileDelete", {FromLongPath(Path)}), {},
                        GetLangConstant(L"QZUnexpectedError"));
  switch (a.Result) {
    case dmmrCancel: SetCancel(); return osErrorCancel;
    case dmmrRetry: Retry = true; return osPending;
    case dmmrIgnoreAll: ActOnCannotDelete = aqConfirmOnce; return skip();
    case dmmrTryElevated: Synchronize([this] { FProgress->SetAskedForElevation(); }); return osElevateDelSrc;
    default: return skip();
  }
}

TOperationStatus TtrdFileOperations::DeleteItem(const std::wstring& Path, bool AsItem) {
  const DWORD a = AttributesOf(Path);
  if (a == INVALID_FILE_ATTRIBUTES) {
    FileDone(1);
    return osSkipped;
  }
  if (a & FILE_ATTRIBUTE_DIRECTORY) {
    for (;;) {
      if (RemoveDirectoryW(L(Path).c_str())) return osDone;
      bool retry = false;
      TOperationStatus r = CannotDelete(Path, true, AsItem, retry);
      if (!retry) return r;
    }
  }
  TOperationStatus r = osDone;
  bool counted = false;
  if (AsItem && !CheckSourceAttributes(Path)) {
    if (Cancelled()) return osErrorCancel;
    r = osSkipped;
  } else {
    SetFileAttributesW(L(Path).c_str(), FILE_ATTRIBUTE_NORMAL);
    for (;;) {
      if (DeleteFileW(L(Path).c_str())) {
        r = osDone;
        break;
      }
      TDlgMessModalResult lk = AskLockedFile(Path);
      if (lk == dmmrOK && DeleteFileW(L(Path).c_str())) {
        r = osDone;
        break;
      }
      if (lk == dmmrCancel) {
        SetCancel();
        r = osErrorCancel;
        break;
      }
      if (lk == dmmrIgnore || lk == dmmrIgnoreAll) {
        if (lk == dmmrIgnoreAll) ActOnLockedFile = aqConfirmOnce;
        FileDone(1);
        counted = true;
        r = osSkipped;
        break;
      }
      bool retry = false;
      r = CannotDelete(Path, false, AsItem, retry);
      if (!retry) break;
    }
    // A file that stays keeps its attributes.
    if (r != osDone && AttributesOf(Path) != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(L(Path).c_str(), a);
  }
  if (AsItem && !counted && r != osErrorCancel) {
    VolDone += 1;
    ++NbDoneFiles;
    CurrentFileSize = 1;
    CurrentFileProgress = 0;
    UpdateProgressDisplay();
  }
  return r;
}

void TtrdFileOperations::CreateShortcut(PItemIDList PIDL) {
  TComPtr<IShellFolder> parent;
  PCUITEMID_CHILD last = nullptr;
  if (FAILED(SHBindToParent(PIDL, IID_IShellFolder, reinterpret_cast<void**>(&parent), &last))) return;
  std::wstring name;
  GetDisplayNameOfChild(parent.get(), const_cast<PItemIDList>(reinterpret_cast<LPCITEMIDLIST>(last)), SHGDN_INFOLDER,
                        name);
  parent.reset();
  if (name.empty()) return;
  TComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return;
  link->SetIDList(PIDL);
  link->SetDescription(L"");
  TComPtr<IPersistFile> file;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    const std::wstring target = IncludeTrailingPathDelimiter(DestPath) + name + L".lnk";
    file->Save(target.c_str(), TRUE);
  }
}

// ---------------------------------------------------------------------------------------------
// Questions and policies
// ---------------------------------------------------------------------------------------------

TDlgMessModalResult TtrdFileOperations::CreateDestFolder(const std::wstring& Path, std::wstring& NewPath) {
  NewPath = Path;
  const int r = CheckOrCreateFolder(L(ExcludeTrailingPathDelimiter(Path)));
  if (r == 0) FCreatedFolders.insert(AnsiLowerCase(ExcludeTrailingPathDelimiter(FromLongPath(Path))));
  if (r == 0 || r == 1) return dmmrOK;
  if (r == 2) {
    TFileOpAnswer a =
        Ask(Btn(btCancel) | Btn(btRename), dtError, Txt(L"QZOpsTrdErrCreateDirCollision", {FromLongPath(Path)}), Path);
    if (a.Result == dmmrCancel) return dmmrCancel;
    if (a.Result == dmmrRename && !a.RenamePath.empty()) {
      std::wstring again;
      const std::wstring renamed = ResolveAgainstFolder(a.RenamePath, ExtractFileDir(FromLongPath(Path)));
      TDlgMessModalResult rr = CreateDestFolder(renamed, again);
      if (rr == dmmrOK || rr == dmmrRename) {
        NewPath = again;
        return dmmrRename;
      }
      return rr;
    }
    return dmmrOK;
  }
  TFileOpAnswer a = Ask(Btn(btCancel) | Btn(btElevate), dtError, Txt(L"QZOpsTrdErrCreateDir", {FromLongPath(Path)}));
  if (a.Result == dmmrCancel) return dmmrCancel;
  if (a.Result == dmmrTryElevated) return dmmrTryElevated;
  return dmmrOK;
}

void TtrdFileOperations::RenameDestinations(const std::wstring& OldPath, const std::wstring& NewPath,
                                            size_t FromIndex) {
  const std::wstring o = IncludeTrailingPathDelimiter(OldPath), n = IncludeTrailingPathDelimiter(NewPath);
  if (AnsiSameText(o, n)) return;
  for (size_t i = FromIndex; i < arrFileList.size(); ++i) {
    std::wstring d = IncludeTrailingPathDelimiter(arrFileList[i].DstItem);
    std::wstring r = ReplaceFolderOnce(d, o, n);
    arrFileList[i].DstItem = r.substr(0, r.size() - 1);
  }
}

bool TtrdFileOperations::CheckSourceAttributes(const std::wstring& Path) {
  const DWORD a = AttributesOf(Path);
  if (a == INVALID_FILE_ATTRIBUTES) return true;
  auto ask = [&](TActionOnQuestion& Policy, const wchar_t* Constant, bool& Result) -> bool {
    // true: decided (Result holds it); false: go on with the next test
    if (Policy == aqSilent) {
      Result = false;
      return true;
    }
    if (Policy == aqConfirmOnce) return false;
    TFileOpAnswer ans = Ask(Btn(btYes) | Btn(btNo) | Btn(btCancel) | Btn(btNoToAll) | Btn(btYesToAll), dtConfirmation,
                            Txt(Constant, {FromLongPath(Path)}));
    switch (ans.Result) {
      case dmmrCancel:
        SetCancel();
        Result = false;
        return true;
      case dmmrNoToAll:
        Policy = aqSilent;
        Result = false;
        return true;
      case dmmrYesToAll: Policy = aqConfirmOnce; return false;
      case dmmrYes: return false;
      default: Result = false; return true;
    }
  };
  bool result = true;
  if ((a & FILE_ATTRIBUTE_READONLY) && ask(ActOnReadOnly, L"QZOpsTrdConfirmReadOnly", result)) return result;
  if (!(a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) return true;
  if (ask(ActOnSystemHidden, L"QZOpsTrdConfirmSystemHidden", result)) return result;
  return true;
}

TDlgMessModalResult TtrdFileOperations::AskLockedFile(const std::wstring& Path) {
  bool seen = false;
  TDlgMessModalResult answer = dmmrNone;
  do {
    answer = dmmrNone;
    if (FProgress->IsFileLocked(FromLongPath(Path))) {
      seen = true;
      if (ActOnLockedFile != aqConfirmAll)
        answer = dmmrIgnore;
      else
        Synchronize([&] { answer = FProgress->ShowLockedFileDialog(FromLongPath(Path)); });
    } else if (seen && answer == dmmrNone) {
      answer = dmmrOK;
    }
  } while (answer == dmmrRetry);
  return answer;
}

HANDLE TtrdFileOperations::OpenFileLockAware(const std::wstring& Path, DWORD Access, DWORD Share, DWORD Creation,
                                             DWORD Flags, TOperationStatus& LockOutcome) {
  LockOutcome = osPending;
  for (;;) {
    HANDLE h = CreateFileW(L(Path).c_str(), Access, Share, nullptr, Creation, Flags, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD err = GetLastError();
    switch (AskLockedFile(Path)) {
      case dmmrOK: continue;
      case dmmrCancel: LockOutcome = osErrorCancel; break;
      case dmmrIgnore: LockOutcome = osSkipped; break;
      case dmmrIgnoreAll:
        LockOutcome = osSkipped;
        ActOnLockedFile = aqConfirmOnce;
        break;
      default: break;
    }
    SetLastError(err);
    return INVALID_HANDLE_VALUE;
  }
}
