/*
 * Builds command lines for the tool processes from the state of two panes and starts them through
 * replaceable starter functions that the constructor sets. For a comparison, PickDiffPair chooses
 * the two items, actDiff checks them and makes archive items real files, and LaunchComparison
 * picks the internal window or the external tool. Temporary folders of archive or FTP comparisons
 * are listed in a shared TTempFolders; a thread-pool wait removes them when the process ends, and
 * the destructor removes whatever is left.
 */
#include "app/launch/uToolLaunchers.h"

#include <shellapi.h>

#include <algorithm>
#include <mutex>

#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/libShellExecute.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

namespace {

// Takes the item by value and sets its Pane on that copy.
TLaunchItem From(ILaunchPane& Pane, TLaunchItem Item) {
  Item.Pane = &Pane;
  return Item;
}

bool PathExists(const std::wstring& Path) { return FileExists(Path) || DirectoryExists(Path); }

// The other pane's item of the same file name as Name (focusing it), or, when it has none, its
// focused item after its focus was put back where it was before the look-up.
TLaunchItem SameNameOrFocused(ILaunchPane& Pane, const std::wstring& Name) {
  const int Before = Pane.FocusedIndex();
  if (!Pane.SetFocusedByFileName(Name)) {
    // The restore of the focus is wrapped in the frame's ignore-keyboard flag, which is cleared
    // again right after.
    Pane.SetIgnoreKeyboardPressWhenFocusChanges(true);
    Pane.SetFocusedIndex(Before);
    Pane.SetIgnoreKeyboardPressWhenFocusChanges(false);
  }
  return From(Pane, Pane.FocusedItem());
}

}  // namespace

// Example: the right pane is focused, its selection is {a} and the opposite's is {b}. First=a,
// Second=b, BothPanes and FirstFromFocused stay true, which equals FocusedIsRight, so they swap
// and the left item b comes first.
void PickDiffPair(const TLaunchPanes& Panes, TLaunchItem& First, TLaunchItem& Second) {
  First = {};
  Second = {};
  if (!Panes.Focused || !Panes.Opposite) return;
  ILaunchPane& F = *Panes.Focused;
  ILaunchPane& O = *Panes.Opposite;
  std::vector<TLaunchItem> FL = F.SelectedItems(), OL = O.SelectedItems();
  for (auto& I : FL) I.Pane = &F;
  for (auto& I : OL) I.Pane = &O;
  // FromFocused: the pane the first member came from, when the two come from different panes.
  bool BothPanes = true, FirstFromFocused = true;
  // Two or more in the focused pane: both come from it and no swap is made.
  if (FL.size() >= 2) {
    First = FL[0], Second = FL[1], BothPanes = false;
  } else if (FL.size() == 1 && !OL.empty()) {
    First = FL[0], Second = OL[0];
  } else if (FL.size() == 1) {
    // One in the focused pane and none opposite: the opposite item of the same name, or its
    // focused one.
    First = FL[0], Second = SameNameOrFocused(O, ExtractFileName(FL[0].Path));
  } else if (OL.size() >= 2) {
    First = OL[0], Second = OL[1], BothPanes = false;
  } else if (OL.size() == 1) {
    First = OL[0], Second = SameNameOrFocused(F, ExtractFileName(OL[0].Path));
    FirstFromFocused = false;
  } else {
    // Nothing selected anywhere: the focused item, paired with the opposite's item of the same
    // name or its focused one.
    First = From(F, F.FocusedItem());
    Second = SameNameOrFocused(O, ExtractFileName(First.Path));
  }
  // The left pane's item comes first. (Swapping only when the focused frame is the right one
  // would put the right item first whenever the first member was taken from the opposite pane.)
  if (BothPanes && FirstFromFocused == Panes.FocusedIsRight) std::swap(First, Second);
}

// Example: Params "-a %1 -b", First x, Second y. "%1" is found and replaced by "x" in quotes; "%2"
// is missing, so the quoted y is appended, giving -a "x" -b "y".
std::wstring ExternalDiffParams(const std::wstring& Params, const std::wstring& First, const std::wstring& Second) {
  std::wstring P = Params;
  auto Put = [&P](const wchar_t* Mark, const std::wstring& Path) {
    if (P.find(Mark) != std::wstring::npos)
      P = StringReplace(P, Mark, QuotedPath(Path), rfReplaceAll);
    else
      P += L" " + QuotedPath(Path);
  };
  Put(L"%1", First);
  Put(L"%2", Second);
  return P;
}

void SaveHashList(const std::vector<std::wstring>& Paths, const std::wstring& FileName) {
  TStringList L;
  for (const auto& P : Paths) L.Add(P);
  L.LineBreak = L"\r\n";
  L.WriteBOM = true;
  L.SaveToFile(FileName, TEncoding::Unicode());
}

// Example: with C:\a\b missing and C:\a existing, the loop climbs once and returns C:\a. When
// going up no longer changes the path and it still does not exist, the result is empty.
std::wstring CmdLineFolder(std::wstring D, const std::function<bool(const std::wstring&)>& DirExists) {
  while (!D.empty() && !DirExists(D)) {
    std::wstring Up = ExtractFileDir(D);
    if (Up == D) return L"";
    D = std::move(Up);
  }
  return D;
}

// The temporary folders of running comparisons, shared with the waits on their processes (a wait
// can end after the launchers are gone).
struct TToolLaunchers::TTempFolders {
  std::mutex M;
  std::vector<std::wstring> Folders;
  // Only folders still listed are deleted, so a folder that both the destructor and a wait try to
  // remove is deleted once. All of it runs under the lock.
  void Remove(const std::vector<std::wstring>& Which) {
    std::lock_guard<std::mutex> Lock(M);
    for (const auto& F : Which) {
      auto It = std::find(Folders.begin(), Folders.end(), F);
      if (It == Folders.end()) continue;
      DeleteFolderTree(F);
      Folders.erase(It);
    }
  }
};

namespace {

struct TProcessWait {
  std::function<void()> Done;
  HANDLE Process = nullptr, Wait = nullptr;
};

// Runs once on a thread-pool thread when the process ends: removes the folders, then unregisters
// the wait, closes the process handle and frees the record.
void CALLBACK ProcessEnded(void* Context, BOOLEAN) {
  auto* W = static_cast<TProcessWait*>(Context);
  W->Done();
  UnregisterWait(W->Wait);
  CloseHandle(W->Process);
  delete W;
}

}  // namespace

TToolLaunchers::TToolLaunchers() : FTemp(std::make_shared<TTempFolders>()) {
  // SEE_MASK_NOCLOSEPROCESS returns the process handle and SEE_MASK_FLAG_NO_UI stops the shell's
  // own error box, so the error is reported here, with any code above 32 shown as SE_ERR_NOASSOC.
  // A success that starts no new process also gives a null handle.
  StartWatched = [](HWND Wnd, const std::wstring& File, const std::wstring& Params) -> HANDLE {
    SHELLEXECUTEINFOW SEI{};
    SEI.cbSize = sizeof(SEI);
    SEI.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    SEI.hwnd = Wnd;
    SEI.lpFile = File.c_str();
    SEI.lpParameters = Params.c_str();
    SEI.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&SEI)) {
      INT_PTR Code = reinterpret_cast<INT_PTR>(SEI.hInstApp);
      ReportShellExecuteError(Wnd, Code > 32 ? SE_ERR_NOASSOC : Code);
      return nullptr;
    }
    return SEI.hProcess;
  };
  Start = [](HWND Wnd, const std::wstring& File, const std::wstring& Params) {
    return ShellExecuteReporting(Wnd, File, Params, SW_SHOWNORMAL);
  };
  StartVerb = [](HWND Wnd, const std::wstring& Verb, const std::wstring& File, const std::wstring& Params,
                 const std::wstring& Folder) {
    // Empty verb, parameters or folder are passed as null to ShellExecuteW.
    return reinterpret_cast<INT_PTR>(ShellExecuteW(Wnd, Verb.empty() ? nullptr : Verb.c_str(), File.c_str(),
                                                   Params.empty() ? nullptr : Params.c_str(),
                                                   Folder.empty() ? nullptr : Folder.c_str(), SW_SHOWNORMAL));
  };
  Message = [](const std::wstring& Text, UINT Flags) { ShowTaskMessageBox(Text, Flags); };
  Exe = Application.ExeName();
}

TToolLaunchers::~TToolLaunchers() {
  std::vector<std::wstring> All;
  {
    // The list is copied under the lock and Remove is called after it, because Remove takes the
    // same non-recursive mutex itself.
    std::lock_guard<std::mutex> Lock(FTemp->M);
    All = FTemp->Folders;
  }
  FTemp->Remove(All);
}

std::vector<std::wstring> TToolLaunchers::PendingTempFolders() const {
  std::lock_guard<std::mutex> Lock(FTemp->M);
  return FTemp->Folders;
}

void TToolLaunchers::LaunchComparison(const std::wstring& First, const std::wstring& Second,
                                      const std::vector<std::wstring>& TempFolders) {
  using namespace GlobalSettings::Comparison;
  // By default the program's own executable runs with -QZDiff. The external tool is used only when
  // the internal one is not chosen and the trimmed tool path is not empty and names an existing
  // file.
  std::wstring File = Exe, Params = L"-QZDiff " + QuotedPath(First) + L" " + QuotedPath(Second);
  const std::wstring Tool = Trim(PathOfExternalDiffTool);
  if (!UseInternalDiffTool && !Tool.empty() && FileExists(Tool))
    File = PathOfExternalDiffTool, Params = ExternalDiffParams(ParamsOfExternalDiffTool, First, Second);
  // With no temporary folders there is nothing to clean up, so no wait is set.
  if (TempFolders.empty()) {
    Start(MainWnd, File, Params);
    return;
  }
  {
    // The folders are listed before the start because Remove deletes only listed folders; the
    // callback could otherwise find nothing to remove.
    std::lock_guard<std::mutex> Lock(FTemp->M);
    FTemp->Folders.insert(FTemp->Folders.end(), TempFolders.begin(), TempFolders.end());
  }
  HANDLE Process = StartWatched(MainWnd, File, Params);
  if (!Process) {  // nothing runs that could read them
    FTemp->Remove(TempFolders);
    return;
  }
  auto* W = new TProcessWait;
  // The callback holds the shared_ptr, so the folder list outlives the launchers when the process
  // ends later.
  W->Done = [Temp = FTemp, TempFolders] { Temp->Remove(TempFolders); };
  W->Process = Process;
  // If the wait cannot be registered, the folders stay listed and the destructor removes them.
  if (!RegisterWaitForSingleObject(&W->Wait, Process, ProcessEnded, W, INFINITE, WT_EXECUTEONLYONCE)) {
    CloseHandle(Process);
    delete W;  // the folders stay until the program ends
  }
}

void TToolLaunchers::actDiff(const TLaunchPanes& Panes) {
  if (!Panes.Focused) return;
  TLaunchItem Pair[2];
  PickDiffPair(Panes, Pair[0], Pair[1]);
  if (Pair[0].Path.empty() || Pair[1].Path.empty()) {
    Message(GetLangConstant(L"QZDiffErrSelect2ItemsToCompare"), MB_ICONERROR);
    return;
  }
  // An item without a list record counts as not a folder.
  const bool Folder0 = Pair[0].Item && Pair[0].Item->IsFolder, Folder1 = Pair[1].Item && Pair[1].Item->IsFolder;
  if (Folder0 != Folder1) {
    Message(GetLangConstant(L"QZDiffErrNotSameType"), MB_ICONERROR);
    return;
  }
  // Items of an archive or an FTP site are made real files by the pane they came from.
  for (auto& Member : Pair) {
    // A member whose path exists is used as it is; otherwise its pane must give back exactly one
    // real path.
    if (PathExists(Member.Path)) continue;
    const std::vector<std::wstring> Real =
        Member.Pane ? Member.Pane->ForceFSItemToReal(Member.Item) : std::vector<std::wstring>{};
    if (Real.size() != 1) {
      Message(GetLangConstant(L"QZOpsEndError"), MB_ICONERROR);
      return;
    }
    Member.Path = Real[0];
  }
  LaunchComparison(Pair[0].Path, Pair[1].Path);
}

// Both panes must show real folders. An archive or FTP pane is extracted into a new unique
// temporary folder, which is listed for removal before the extraction runs; the left pane's path
// goes first.
void TToolLaunchers::actDiffPaths(const TLaunchPanes& Panes) {
  if (!Panes.Focused || !Panes.Opposite) return;
  if (Panes.Focused->IsVirtualShellFolder() || Panes.Opposite->IsVirtualShellFolder()) {
    Message(GetLangConstant(L"QZDiffErrVirtualFolder"), MB_ICONERROR);
    return;
  }
  std::vector<std::wstring> Temp;
  auto PanePath = [&Temp](ILaunchPane& P) -> std::wstring {
    if (!P.IsArchiveOrFTP()) return P.Path();
    const std::wstring Tmp = CreateUniqueTempFolder();
    if (Tmp.empty()) return L"";
    Temp.push_back(Tmp);
    const std::wstring Folder = IncludeTrailingPathDelimiter(Tmp);
    return P.ExtractListTo(Folder) ? Folder : L"";
  };
  const std::wstring FocusedPath = PanePath(*Panes.Focused), OppositePath = PanePath(*Panes.Opposite);
  if (Panes.FocusedIsRight)
    LaunchComparison(OppositePath, FocusedPath, Temp);
  else
    LaunchComparison(FocusedPath, OppositePath, Temp);
}

void TToolLaunchers::actHash(const TLaunchPanes& Panes) {
  if (!Panes.Focused) return;
  std::vector<std::wstring> L = Panes.Focused->ForceSelectionToReal(true, false);
  // The whole selection is tried first, then only the focused file.
  if (L.empty()) L = Panes.Focused->ForceSelectionToReal(true, true);
  if (L.empty()) {
    Message(GetLangConstant(L"QZErrNoItemSelected"), MB_ICONERROR);
    return;
  }
  // One item is passed directly; several are written to the list file and that file is passed
  // instead.
  std::wstring Arg = L[0];
  if (L.size() > 1) {
    Arg = HashListFile.empty() ? IncludeTrailingPathDelimiter(GetAppTempFolder()) + L"QZHash.lst" : HashListFile;
    SaveHashList(L, Arg);
  }
  Start(MainWnd, Exe, L"-QZHash " + QuotedPath(Arg));
}

void TToolLaunchers::actDupFinder(const TLaunchPanes& Panes) {
  if (!Panes.Focused) return;
  if (Panes.Focused->IsVirtualShellFolder()) {
    Message(GetLangConstant(L"QZDiffErrVirtualFolder"), MB_ICONERROR);
    return;
  }
  Start(MainWnd, Exe, L"-QZDupFinder " + QuotedPath(Panes.Focused->FolderPath()));
}

void TToolLaunchers::actNewInstance(bool Admin) {
  // "runas" asks for elevation; the shell's result is reported.
  ReportShellExecuteError(AppWnd, StartVerb(AppWnd, Admin ? L"runas" : L"open", Exe, L"-New", L""));
}

void TToolLaunchers::OpenWithEditor(const std::wstring& FilePath, const std::wstring& WorkFolder) {
  std::wstring Program, Params;
  GetEditorForFile(FilePath, Program, Params);
  const INT_PTR R = StartVerb(AppWnd, L"", Program, Params, ExcludeTrailingPathDelimiter(WorkFolder));
  // A missing program gets its own message naming the program; every other result goes to the
  // usual report.
  if (R == ERROR_FILE_NOT_FOUND)
    ShowShellExecuteError(AppWnd, GetLangConstant(L"QZErrFileNotFound") + L"\r\n" + Program);
  else
    ReportShellExecuteError(AppWnd, R);
}

void TToolLaunchers::ActEdit(const TLaunchPanes& Panes) {
  // Does nothing unless the focused item is an editable file, and does nothing if it cannot be
  // made a real file.
  if (!Panes.Focused || !Panes.Focused->FocusedIsEditableFile()) return;
  const std::vector<std::wstring> L = Panes.Focused->ForceSelectionToReal(true, true);
  if (L.empty()) return;
  OpenWithEditor(L[0], Panes.Focused->FolderPath());
}

void TToolLaunchers::ActCmdLine(const TLaunchPanes& Panes, bool Admin) {
  // Without a focused pane the folder is empty, so CmdLineFolder returns empty at once and cmd.exe
  // starts with no working folder.
  const std::wstring D = CmdLineFolder(Panes.Focused ? Panes.Focused->FolderPath() : L"",
                                       [](const std::wstring& S) { return DirectoryExists(S); });
  StartVerb(MainWnd, Admin ? L"runas" : L"open", L"cmd.exe", L"", D);
}
