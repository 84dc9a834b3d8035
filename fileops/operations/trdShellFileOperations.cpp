/*
 * Runs a file-operation thread's items without the program's own engine, in one of three ways. The
 * first is the system file-operation object. The second replays a shell drag-and-drop onto the
 * destination folder. The third hands the list to an elevated copy of the program through a
 * temporary command file. RunSystemFileOperation returns false before doing anything when the
 * object is missing or refuses an item, which leaves the run to the caller. On the elevated side,
 * StartElevatedRun creates a thread whose ReadCommandFile loads and processes the items, and the
 * static hooks ElevatedProgram and StartElevated decide how the worker is launched.
 */
#include "fileops/operations/trdShellFileOperations.h"

#include <shellapi.h>

#include "fileops/operations/libIFileOperation.h"
#include "fileops/engine/uElevatedCmdFile.h"
#include "fileops/engine/uFileOpPaths.h"
#include "fileops/progress/frmFileOpProgr.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "models/shellcmds/ContextMenu.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/ui/Forms.h"

// When empty, the launch uses the running program's own module path.
std::wstring TtrdShellFileOperations::ElevatedProgram;
// The "runas" verb asks for elevation. SEE_MASK_NOASYNC makes the call wait until the launch
// itself is done, and true means the process was started, not that it has finished.
std::function<bool(const std::wstring&, const std::wstring&, HWND)> TtrdShellFileOperations::StartElevated =
    [](const std::wstring& Program, const std::wstring& Parameters, HWND Owner) {
      SHELLEXECUTEINFOW Info{};
      Info.cbSize = sizeof Info;
      Info.fMask = SEE_MASK_NOASYNC;
      Info.hwnd = Owner;
      Info.lpVerb = L"runas";
      Info.lpFile = Program.c_str();
      Info.lpParameters = Parameters.c_str();
      Info.nShow = SW_SHOWDEFAULT;
      return ShellExecuteExW(&Info) != FALSE;
    };

TtrdShellFileOperations::TtrdShellFileOperations(std::shared_ptr<IFileOpProgress> Progress)
    : TtrdFileOperations(std::move(Progress)) {
  // The base thread calls this hook to hand its items to an elevated process.
  LaunchElevatedWorker = [](TtrdFileOperations& Thread) { return LaunchElevatedWorkerFor(Thread); };
}

// ---------------------------------------------------------------------------------------------
// The system file-operation object

bool TtrdShellFileOperations::RunSystemFileOperation() {
  TFileOperation Op;
  if (!Op.InternalIFileOp()) return false;
  // Without undo, a deletion bypasses the Recycle Bin, which is what the okKill kind needs.
  if (OperationKind == okKill) Op.AllowUndo = false;
  const std::wstring Dest = ResolveAgainstFolder(DestPath, CurDir());
  const bool Transfer = OperationKind == okCopy || OperationKind == okMove;
  // A copy or move with no resolvable destination leaves the run to the caller.
  if (Transfer && Dest.empty()) return false;
  // Every item of both lists goes into the queue; one the system refuses sends the whole run to
  // the own engine, before anything was done.
  for (PItemIDList P : ListFullPIDLs.List) {
    HRESULT hr = OperationKind == okCopy   ? Op.AddCopyItemPIDLToQueue(P, Dest, {})
                 : OperationKind == okMove ? Op.AddMoveItemPIDLToQueue(P, Dest, {})
                                           : Op.AddDeleteItemPIDLToQueue(P);
    if (FAILED(hr)) return false;
  }
  for (const std::wstring& Path : ListPaths) {
    const std::wstring Src = ResolveAgainstFolder(Path, CurDir());
    if (Src.empty()) return false;
    HRESULT hr = OperationKind == okCopy   ? Op.AddCopyItemToQueue(Src, Dest, {})
                 : OperationKind == okMove ? Op.AddMoveItemToQueue(Src, Dest, {})
                                           : Op.AddDeleteItemToQueue(Src);
    if (FAILED(hr)) return false;
  }
  // The system shows its own progress, so the taskbar progress of this run is cleared first.
  Synchronize([this] { Progress().SetTaskbarState(tbsNone); });
  HWND Owner = nullptr;
  // The main form's handle is read on the main thread. Its dialogs then stay owned by the main
  // window rather than by the progress form.
  Synchronize([&] {
    if (TCustomForm* M = Application.MainForm(); M && M->HandleAllocated()) Owner = M->Handle();
  });
  const HRESULT hr = Op.PerformOperationsInQueue(Owner);
  // Returning true still means the system object ran. A failure or any aborted step only marks the
  // run as cancelled.
  if (FAILED(hr) || Op.GetAnyOperationsAborted()) SetCancel();
  return true;
}

// ---------------------------------------------------------------------------------------------
// The shell drop

TIDListArray TtrdShellFileOperations::AllItemPIDLs() {
  TIDListArray All;
  for (PItemIDList P : ListFullPIDLs.List) All.push_back(ILClone(P));
  for (const std::wstring& Path : ListPaths) {
    const std::wstring Full = ResolveAgainstFolder(Path, CurDir());
    // A path that does not resolve against the current folder is tried as given, and one that
    // yields no PIDL is left out.
    if (PItemIDList P = PathToPIDL(nullptr, Full.empty() ? Path : Full)) All.push_back(P);
  }
  return All;
}

void TtrdShellFileOperations::ShellDropItems() {
  Synchronize([this] { Progress().SetTaskbarState(tbsNone); });
  TPIDLList Owned;
  Owned.List = AllItemPIDLs();
  TIDListArray& Items = Owned.List;
  // Nothing convertible to a PIDL means nothing to drop, so the run counts as cancelled.
  if (Items.empty()) {
    SetCancel();
    return;
  }
  // Both deletion kinds ask once with the item count and then run the shell "delete" verb on all
  // items together.
  if (OperationKind == okRecycle || OperationKind == okKill) {
    int Answer = IDCANCEL;
    const std::wstring Text = GetLangConstantFmt(L"QZListConfirmVirtDelete", {std::to_wstring(Items.size())});
    Synchronize([&] { Answer = ShowTaskMessageBox(Text, MB_OKCANCEL | MB_ICONQUESTION); });
    if (Answer != IDOK) {
      SetCancel();
      return;
    }
    if (!ExecuteShellVerbOnItems(nullptr, static_cast<HWND>(Application.Handle()), L"delete", Items)) {
      MessageBeep(MB_ICONHAND);
      SetCancel();
    }
    return;
  }

  // A destination PIDL is preferred; otherwise the destination path is resolved and converted.
  TPIDL Dest(DestPathPIDL ? ILClone(DestPathPIDL.get())
                          : PathToPIDL(nullptr, ResolveAgainstFolder(DestPath, CurDir())));
  TComPtr<IShellFolder> Parent;
  PItemIDList Last = nullptr;
  TComPtr<IDropTarget> Target;
  // The destination must be a child its parent folder accepts drops on; only then is its drop
  // target requested.
  bool Ok = Dest && SUCCEEDED(BindToParentFolder(Dest.get(), nullptr, Parent, Last)) && Parent &&
            IsChildDropTarget(Parent.get(), Last);
  if (Ok) {
    PCUITEMID_CHILD L = Last;
    Ok = SUCCEEDED(Parent->GetUIObjectOf(static_cast<HWND>(Application.Handle()), 1, &L, IID_IDropTarget, nullptr,
                                         reinterpret_cast<void**>(&Target))) &&
         Target;
  }
  if (!Ok) {
    MessageBeep(MB_ICONHAND);
    SetCancel();
  } else {
    // Every kind other than copy and move gets DROPEFFECT_LINK, creating shortcuts.
    const DWORD Wanted = OperationKind == okCopy   ? DROPEFFECT_COPY
                         : OperationKind == okMove ? DROPEFFECT_MOVE
                                                   : DROPEFFECT_LINK;
    // The keys that ask for that effect: a target that picks the effect from the keys (as
    // Wine's does, which would move on one drive) then cannot turn a copy into a move.
    const DWORD Keys = MK_LBUTTON | (OperationKind == okCopy   ? MK_CONTROL
                                     : OperationKind == okMove ? MK_SHIFT
                                                               : MK_CONTROL | MK_SHIFT);
    // One data object and one drop per source folder, each item asked of its own folder.
    for (size_t First = 0; First < Items.size() && !Cancelled();) {
      // Only consecutive items with the same parent form one group. For A\x, A\y, B\z, A\w this
      // gives three drops: {x, y}, {z}, {w}.
      TPIDL FirstParent(GetParentPIDL(Items[First]));
      size_t End = First + 1;
      while (End < Items.size()) {
        TPIDL P(GetParentPIDL(Items[End]));
        // A missing parent on either side never matches, so such an item gets a drop of its own.
        const bool Same = P && FirstParent && ILIsEqual(P.get(), FirstParent.get());
        P.reset();
        if (!Same) break;
        ++End;
      }
      FirstParent.reset();
      TComPtr<IShellFolder> Folder;
      PItemIDList Unused = nullptr;
      TComPtr<IDataObject> Data;
      std::vector<PCUITEMID_CHILD> Ids;
      for (size_t i = First; i < End; ++i) Ids.push_back(ILFindLastID(Items[i]));
      bool Dropped = false;
      if (SUCCEEDED(BindToParentFolder(Items[First], nullptr, Folder, Unused)) && Folder &&
          SUCCEEDED(Folder->GetUIObjectOf(static_cast<HWND>(Application.Handle()), static_cast<UINT>(Ids.size()),
                                          Ids.data(), IID_IDataObject, nullptr, reinterpret_cast<void**>(&Data))) &&
          Data) {
        DWORD Effect = Wanted;
        POINTL Pt{0, 0};
        Target->DragEnter(Data.get(), Keys, Pt, &Effect);
        // Wanted is asked again on DragOver; the answer must be nonzero and within Wanted, meaning
        // the single wanted effect.
        Effect = Wanted;
        Target->DragOver(Keys, Pt, &Effect);
        if (Effect != 0 && (Effect & Wanted) == Effect) {
          Effect = Wanted;
          Dropped = SUCCEEDED(Target->Drop(Data.get(), Keys, Pt, &Effect));
        } else {
          // A refused effect still ends the drag, so the target is not left waiting in a drag.
          Target->DragLeave();
        }
        Data.reset();
      }
      Folder.reset();
      // A failed group cancels the run, and the loop condition then stops before the next group.
      if (!Dropped) SetCancel();
      First = End;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The elevated worker

std::wstring TtrdShellFileOperations::ElevatedParameters(const std::wstring& CmdFile, HWND MainWindow,
                                                         const std::wstring& Skin) {
  return L"-QZOperation \"" + CmdFile + L"\" \"" +
         std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(MainWindow))) + L"\" \"" +
         Skin + L"\"";
}

namespace {

bool WriteBytes(const std::wstring& File, const std::string& Bytes) {
  const TFileHandle h(
      CreateFileW(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return false;
  DWORD w = 0;
  // A short write counts as failure.
  return WriteFile(h.get(), Bytes.data(), static_cast<DWORD>(Bytes.size()), &w, nullptr) && w == Bytes.size();
}

// The file's bytes, or false when it is missing, unreadable or larger than a command file can be.
bool ReadBytes(const std::wstring& File, std::string& Bytes) {
  const TFileHandle h(CreateFileW(File.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(h.get(), &size) && size.QuadPart >= 0 &&
            static_cast<unsigned long long>(size.QuadPart) <= MaxCommandFileBytes;
  if (ok) {
    Bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD r = 0;
    // An empty file succeeds without calling ReadFile.
    ok = Bytes.empty() ||
         (ReadFile(h.get(), Bytes.data(), static_cast<DWORD>(Bytes.size()), &r, nullptr) && r == Bytes.size());
  }
  return ok;
}

}  // namespace

bool TtrdShellFileOperations::LaunchElevatedWorkerFor(TtrdFileOperations& Thread) {
  const std::wstring File = GetUniqueTempFileName(IncludeTrailingPathDelimiter(GetAppTempFolder()), L"QZO");
  if (File.empty() ||
      !WriteBytes(File, EncodeCommandFile(FormatCommandFile(Thread.OperationKind, Thread.FileList())))) {
    if (!File.empty()) DeleteFileW(File.c_str());
    return false;
  }
  HWND Main = nullptr;
  std::wstring Skin;
  HWND Owner = static_cast<HWND>(Thread.Progress().WindowHandle());
  // The main window and the skin name belong to the main thread, so they are read there.
  TThread::Synchronize(nullptr, [&] {
    if (TCustomForm* M = Application.MainForm(); M && M->HandleAllocated()) Main = M->Handle();
    // A default skin is sent as an empty name.
    if (!SkinManager().IsDefaultSkin()) Skin = SkinManager().CurrentSkinName();
  });
  std::wstring Program = ElevatedProgram;
  if (Program.empty()) {
    wchar_t Buf[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, Buf, static_cast<DWORD>(std::size(Buf)));
    Program = Buf;
  }
  // A missing hook counts as a failed launch. On success the file is left for the worker to read
  // and delete.
  if (StartElevated && StartElevated(Program, ElevatedParameters(File, Main, Skin), Owner)) return true;
  // Declined or failed: the items stay as they are, and the file goes; the user is told, since
  // the run's own end notice is not shown after a hand-over.
  DeleteFileW(File.c_str());
  IFileOpProgress& P = Thread.Progress();
  TThread::Synchronize(
      nullptr, [&P] { P.DisplayMessage(Btn(btOK), dtError, GetLangConstant(L"QZErrOperFailedRetry"), {}, {}); });
  return false;
}

void TtrdShellFileOperations::ReadCommandFile() {
  // Counters are reset before the file is read, so a failed read leaves none of an earlier run's
  // numbers.
  ResetCounters();
  std::string Bytes;
  const bool Read = ReadBytes(CmdFile, Bytes);
  // Whatever it holds, the file is gone once read.
  DeleteFileW(CmdFile.c_str());
  std::wstring Text;
  TElevatedCommand C;
  // A missing, unreadable, undecodable or unparsable file gives one error with no detail on which
  // step failed.
  if (!Read || !DecodeCommandFile(Bytes, Text) || !ParseCommandFile(Text, C)) {
    Ask(Btn(btOK), dtError, GetLangConstant(L"QZErrOperFailedRetry"), {}, GetLangConstant(L"QZUnexpectedError"));
    SetCancel();
    return;
  }
  OperationKind = C.Kind;
  SetOperationCaption();
  NbTotFiles = NbDoneFiles = VolDone = VolTotal = 0;
  TickDebut = GetTickCount64();
  arrFileList = std::move(C.Items);
  // The volume total is the sum of the item sizes the first instance recorded, and the file total
  // is the item count.
  for (const TOperationItem& It : arrFileList) VolTotal += It.Size;
  NbTotFiles = static_cast<std::int64_t>(arrFileList.size());
  ProcessItems();
}

void StartElevatedRun(const std::wstring& CmdFile, std::function<void()> End) {
  // The worker gets its own progress form, since it runs as a separate process with no
  // first-instance window.
  std::shared_ptr<TfrmFileOpProgr> Progress = TfrmFileOpProgr::Create();
  auto* T = new TtrdShellFileOperations(Progress);
  T->UseCmdFile = true;
  T->CmdFile = CmdFile;
  // End runs when the thread terminates.
  T->ActionToPerformAtTerminate = std::move(End);
  T->Start();
}
