// The shell-folder model's commands on items: renaming, new folders and "New" items, folder
// sizes, the shell context menu and properties, the capabilities that enable the panel's
// commands, file operations (through the copy engine's dialog, or the shell for virtual
// locations), the clipboard verbs, drops of shell items, and real files for virtual items.
#include <shlwapi.h>

#include <algorithm>
#include <deque>
#include <set>

#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/libShellExecute.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "models/shellcmds/ContextMenu.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "models/shellcmds/libShellLink.h"
#include "models/shellcmds/libShellNew.h"
#include "models/shellcmds/uShellCtxtMenuManager.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

namespace {

// Strips trailing backslashes but never below three characters, so a drive root keeps its own:
// "D:\Data\\" gives "D:\Data", and "C:\\" gives "C:\".
std::wstring WithoutBackslash(std::wstring S) {
  while (S.size() > 3 && S.back() == L'\\') S.pop_back();
  return S;
}

// Scope guard: while it lives, WOW64 file-system redirection is off when Wanted. The destructor
// reverts only when DisableWow64Redirection returned a non-null cookie, so a refused or unwanted
// switch is never undone.
struct RedirectionOff {
  void* Cookie = nullptr;
  explicit RedirectionOff(bool Wanted) {
    if (Wanted) Cookie = DisableWow64Redirection();
  }
  ~RedirectionOff() {
    if (Cookie) RevertWow64Redirection(Cookie);
  }
};

// The Asked attribute bits of one child of Folder. The result is 0 when the folder or the child is
// null or the call fails. It is masked by Asked because the shell may set further bits: asking
// SFGAO_CANCOPY | SFGAO_CANMOVE and getting back CANCOPY | FOLDER yields CANCOPY alone.
SFGAOF AttributesOf(IShellFolder* Folder, PItemIDList Child, SFGAOF Asked) {
  SFGAOF A = Asked;
  // GetAttributesOf takes an array of child ids; C is a one-element array holding the child.
  PCUITEMID_CHILD C = Child;
  if (!Folder || !Child || FAILED(Folder->GetAttributesOf(1, &C, &A))) return 0;
  return A & Asked;
}

// Sources grouped by their folder, in the order the folders first appear: each group's ids are
// asked of that folder, never of another one.
struct SourceGroup {
  TAbsolutePIDL Parent;
  TIDListArray Children;  // last ids, pointing into the caller's PIDLs
};
// Linear search over the groups built so far, compared by ILIsEqual. A source whose parent id
// cannot be made has a null Parent, which never matches, so it forms a group of its own. Example:
// A\x, B\y, A\z gives [A: x, z] then [B: y].
std::vector<SourceGroup> GroupByParent(const TIDListArray& Sources) {
  std::vector<SourceGroup> Groups;
  for (PItemIDList P : Sources) {
    TAbsolutePIDL Parent(GetParentPIDL(P));
    auto It = std::find_if(Groups.begin(), Groups.end(), [&](const SourceGroup& G) {
      return Parent && G.Parent && ILIsEqual(Parent.get(), G.Parent.get());
    });
    if (It == Groups.end()) {
      Groups.push_back(SourceGroup{std::move(Parent), {}});
      It = Groups.end() - 1;
    }
    // ILFindLastID returns a pointer into P: the group is valid only while the caller's PIDLs
    // live.
    It->Children.push_back(ILFindLastID(P));
  }
  return Groups;
}

// The clipboard's sequence number after a cut whose data says nothing of a move (Wine's shell
// marks none): a paste of that same content moves.
DWORD CutWithoutMark = 0;

// Reads the DWORD stored under the registered preferred-drop-effect format. False when the format
// is absent, is not an HGLOBAL, or holds fewer than four bytes; Effect is left untouched then. The
// medium is released after any successful GetData.
bool ClipboardPreferredEffect(IDataObject* Data, DWORD& Effect) {
  // lindex -1 asks for the whole content.
  FORMATETC FE{static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT)), nullptr, DVASPECT_CONTENT,
               -1, TYMED_HGLOBAL};
  STGMEDIUM M{};
  if (FAILED(Data->GetData(&FE, &M))) return false;
  bool Found = false;
  if (M.tymed == TYMED_HGLOBAL && GlobalSize(M.hGlobal) >= sizeof(DWORD))
    if (auto* P = static_cast<const DWORD*>(GlobalLock(M.hGlobal))) {
      Effect = *P;
      Found = true;
      GlobalUnlock(M.hGlobal);
    }
  ReleaseStgMedium(&M);
  return Found;
}

}  // namespace

// The focused item comes last, so it may not follow list order. The result is empty when nothing
// is selected and the focus is on ".." or absent.
std::vector<PFSItem> TIShellFolderList::CommandItems() {
  std::vector<PFSItem> R;
  for (PFSItem Item : FItems)
    if (Item->Selected && !Item->IsUpDir) R.push_back(Item);
  PFSItem Focused = GetFSItemFocused();
  if (Focused && !Focused->Selected && !Focused->IsUpDir) R.push_back(Focused);
  return R;
}

// ---------------------------------------------------------------------------------------------
// Renaming

bool TIShellFolderList::IsItemRenamable(unsigned ItemIndex) {
  PFSItem Item = GetFSItem(static_cast<int>(ItemIndex));
  return Item && CanRenameChild(Item->ShellFolder, Item->ID);
}

std::wstring TIShellFolderList::GetDisplaynameForRenaming(unsigned ItemIndex) {
  PFSItem Item = GetFSItem(static_cast<int>(ItemIndex));
  if (!Item) return {};
  // Folders and items without file attributes (virtual ones) get the name the shell offers for
  // editing. Plain files get their parsing name in the folder, which is the real file name with
  // its extension.
  const DWORD Flags = Item->IsFolder || Item->FileData.dwFileAttributes == 0 ? SHGDN_INFOLDER | SHGDN_FOREDITING
                                                                             : SHGDN_INFOLDER | SHGDN_FORPARSING;
  std::wstring Name;
  GetDisplayNameOfChild(Item->ShellFolder, Item->ID, Flags, Name);
  return Name;
}

// OldPath is taken by value so it can be cut at its first NUL. With no NUL, substr(0, npos) keeps
// the whole string.
bool TIShellFolderList::RenameFileSystemItem(std::wstring OldPath, std::wstring& NewPath) {
  OldPath = OldPath.substr(0, OldPath.find(L'\0'));
  // An exact, case-sensitive match changes nothing and counts as success.
  if (OldPath == NewPath) return true;
  // OtherName is false for a change of case only ("a.txt" to "A.txt"). The file found at NewPath
  // is then the item itself, so no collision is asked and the plain move below runs.
  const bool OtherName = CompareStringOrdinal(OldPath.c_str(), -1, NewPath.c_str(), -1, TRUE) != CSTR_EQUAL;
  // Only an existing file counts as a collision. An existing folder at NewPath makes the plain
  // MoveFileW below fail instead.
  if (OtherName && !DirectoryExists(NewPath) && FileExists(NewPath)) {
    if (AskUser(GetLangConstantFmt(L"QZOpsTrdErrCreateCollision", {NewPath}), MB_YESNO | MB_ICONWARNING) != IDYES) {
      NewPath = OldPath;
      return true;
    }
    // The existing file goes only when the move succeeds: one replacing move, never a delete
    // first (a failed move would otherwise lose it).
    if (MoveFileExW(OldPath.c_str(), NewPath.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    AskUser(GetLangConstantFmt(L"QZOpsTrdErrOverwrite", {NewPath}), MB_ICONERROR);
    return false;
  }
  // Without MOVEFILE_REPLACE_EXISTING this move fails when NewPath exists.
  return MoveFileW(OldPath.c_str(), NewPath.c_str()) != FALSE;
}

// Two routes. A file-system item with a file name is first moved directly inside Path. When that
// fails, or the item is virtual, the shell's SetNameOf renames it, by parsing name for file-system
// items and by editing name otherwise. A "No" to the collision question returns true with nothing
// renamed.
bool TIShellFolderList::RenameItem(unsigned ItemIndex, const std::wstring& NewName) {
  PFSItem Item = GetFSItem(static_cast<int>(ItemIndex));
  if (!Item || Item->IsUpDir) return false;
  // Redirection is off only when the listed folder lies under the system folder, so the real
  // system files are renamed rather than their redirected counterparts.
  RedirectionOff Redirection(SystemFolderPIDL && FullPIDL && ILIsParent(SystemFolderPIDL, FullPIDL, FALSE));
  if (Item->IsFileSystem && Item->FileData.cFileName[0]) {
    const std::wstring Old = IncludeTrailingPathDelimiter(Path) + Item->FileData.cFileName;
    std::wstring New = ResolveDotSegments(IncludeTrailingPathDelimiter(Path) + NewName);
    if (RenameFileSystemItem(Old, New)) return true;
  }
  const DWORD Flags = Item->IsFileSystem ? SHGDN_INFOLDER | SHGDN_FORPARSING : SHGDN_INFOLDER | SHGDN_FOREDITING;
  TAbsolutePIDL NewID;
  if (!FIShellFolder ||
      FIShellFolder->SetNameOf(Application.Handle(), Item->ID, NewName.c_str(), Flags, &NewID) != S_OK)
    return false;
  // The renamed item's new absolute id: the listed folder joined with the child id SetNameOf
  // returned.
  TAbsolutePIDL NewFull(ILCombine(FullPIDL, NewID.get()));
  // The notification needs the old id as well, so it is sent before Item->FullID is freed and
  // replaced.
  SHChangeNotify(SHCNE_RENAMEFOLDER, SHCNF_IDLIST, Item->FullID, NewFull.get());
  FreePIDL(Item->FullID);
  // The item gets its own clone of the new id; ID points into that clone, not into NewFull, which
  // dies at return.
  Item->FullID = ILClone(NewFull.get());
  Item->ID = ILFindLastID(Item->FullID);
  NewID.reset();
  TAbsolutePIDL Folder(ILClone(FullPIDL));  // SetPath replaces FullPIDL
  // Listing the folder again with NewFull preselected puts the focus on the renamed row.
  SetPath(Folder.get(), NewFull.get(), 0);
  return true;
}

// ---------------------------------------------------------------------------------------------
// New folders and "New" items

bool TIShellFolderList::CreateNewDir(const std::wstring& NewDirPath, const std::wstring& NewDirName) {
  // Dir is chosen in this order. An absolute NewDirName is used alone. An empty NewDirPath gives
  // the listed Path with a backslash. Otherwise NewDirPath is taken as given, with no separator
  // added, so it must end in one itself.
  std::wstring Dir = NewDirPath;
  if (IsAbsolutePath(NewDirName))
    Dir.clear();
  else if (NewDirPath.empty())
    Dir = IncludeTrailingPathDelimiter(Path);
  const std::wstring Full = Dir + NewDirName;
  if (DirectoryExists(Full)) {
    AskUser(GetLangConstant(L"QZOpsTrdConfirmDirExists"), MB_ICONWARNING);
    return false;
  }
  if (!ForceDirectories(Full)) {
    AskUser(GetLangConstantFmt(L"QZOpsTrdErrCreateDir", {Full}), MB_ICONWARNING);
    return false;
  }
  TAbsolutePIDL Folder(ILClone(FullPIDL));  // SetPath replaces FullPIDL
  SetPath(Folder.get(), nullptr, 0);
  Folder.reset();
  TPIDL NewPIDL(PathToPIDL(OwnerWindow, Full));
  // Focus by PIDL first; the name fallback takes the first path component, the row that is now
  // visible in the list.
  bool Focused = NewPIDL && SetFocusedByPidl(NewPIDL.get());
  NewPIDL.reset();
  if (!Focused) SetFocusedByFileName(NewDirName.substr(0, NewDirName.find(L'\\')));
  return true;
}

std::wstring TIShellFolderList::CreateShortcut(int SenderTag, const std::wstring& FilePath,
                                               const std::wstring& FileName) {
  // The folder tag goes to CreateNewDir and returns an empty result whatever that call achieved.
  if (SenderTag == ShellNewTagFolder) {
    CreateNewDir(FilePath, FileName);
    return {};
  }
  std::wstring Result;
  // A virtual folder with no explicit path has no place on disk for the new item, so only the beep
  // is given.
  if (PathIsVirtualFolder && FilePath.empty()) {
    if (Beep) Beep();
    return Result;
  }
  const std::wstring Dir = FilePath.empty() ? Path : FilePath;
  CreateNewShellItem(Application.Handle(), SenderTag, Dir, Result, FileName);
  if (Result.empty()) return Result;
  // CREATE_NEW never overwrites an existing file, and the temporary TFileHandle closes the handle
  // at once. Result then holds only the chosen name, not a path.
  if (!FileExists(Result) && !DirectoryExists(Result)) {
    // Another program makes the item: an empty file keeps the name the user chose.
    const std::wstring Empty = IncludeTrailingPathDelimiter(Dir) + FileName;
    TFileHandle(CreateFileW(Empty.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    Result = FileName;
  }
  TAbsolutePIDL Folder(ILClone(FullPIDL));  // SetPath replaces FullPIDL
  SetPath(Folder.get(), nullptr, 0);
  Folder.reset();
  std::wstring Last = Result;
  while (!Last.empty() && Last.back() == L'\\') Last.pop_back();
  SetFocusedByFileName(Last.substr(Last.find_last_of(L'\\') + 1));
  return Result;
}

// ---------------------------------------------------------------------------------------------
// Folder sizes

void TIShellFolderList::ClearFSItems() {
  // Clearing CalcDirSizeContinue stops a DirSize walk at its next check. The generation is bumped
  // before the base class frees the items, so a running walk sees that its item is gone.
  CalcDirSizeContinue = false;
  ++FListGeneration;
  TCommonFrmLVModel::ClearFSItems();
}

// Breadth-first walk over a queue of folders, summing the sizes the find data gives and queueing
// subfolders. ProcessMessages runs after each entry, so the list may be refreshed during the walk.
// The result is always true; a missing item gives no walk.
bool TIShellFolderList::DirSize(int ItemIndex) {
  PFSItem Item = GetFSItem(ItemIndex);
  if (!Item) return true;
  CalcDirSizeContinue = true;
  const unsigned Generation = FListGeneration;
  // The start folder is stored without a trailing backslash, so the "*.*" pattern gets exactly one
  // separator. A root such as "C:\" stays as it is.
  std::deque<std::wstring> Pending{WithoutBackslash(Item->FullPath)};
  int64 Total = 0;
  std::set<std::pair<uint64, uint64>> Seen;
  while (!Pending.empty() && CalcDirSizeContinue) {
    const std::wstring Folder = Pending.front();
    Pending.pop_front();
    // A folder met twice (a junction or link leading back up the tree) is walked once, so that
    // a loop ends the walk.
    std::pair<uint64, uint64> Id;
    // When FolderIdentity fails, the folder is walked without the loop check.
    if (FolderIdentity(Folder, Id) && !Seen.insert(Id).second) continue;
    WIN32_FIND_DATAW FD;
    TFindHandle H(FindFirstFileW((IncludeTrailingPathDelimiter(Folder) + L"*.*").c_str(), &FD));
    // A folder that cannot be opened is skipped; its contents add nothing to the total.
    if (!H) continue;
    do {
      // "." and ".." are never queued: queueing them would walk the same folders again and again.
      const bool Dot = wcscmp(FD.cFileName, L".") == 0 || wcscmp(FD.cFileName, L"..") == 0;
      if ((FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !Dot) {
        Pending.push_back(IncludeTrailingPathDelimiter(Folder) + FD.cFileName);
      } else {
        Total += GetSizeFromFindData(FD, true);
      }
      if (ProcessMessages) ProcessMessages();
    } while (CalcDirSizeContinue && FindNextFileW(H.get(), &FD));
  }
  // The items of the listing the walk began in may have been freed meanwhile (a refresh while
  // messages were handled): the size then belongs to no item any more.
  if (Generation == FListGeneration) Item->LVSize = Total;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Menus, properties and capabilities

int TIShellFolderList::ContextMenuPopup(POINT TopLeft, bool ForParentFolder, TNotifyEvent CallBackMethod) {
  try {
    // The menu's window is the callback control's when there is one, else OwnerWindow, else the
    // application window. Any exception from the menu code gives -1.
    HWND Wnd = FThreadCallbackDestinator ? FThreadCallbackDestinator->Handle() : OwnerWindow;
    TShellCtxtMenuManager* M = GetShellCtxtMenuManager(FThreadCallbackDestinator, Wnd ? Wnd : Application.Handle());
    M->Clear();
    M->OnShellCtxtMenuReturned = CallBackMethod;
    int Added = 0;
    PFSItem Focused = GetFSItemFocused();
    if (ForParentFolder) {
      M->AddFullPidl(FullPIDL);
      ++Added;
    } else {
      for (PFSItem Item : CommandItems()) {
        M->AddFullPidl(Item->FullID);
        ++Added;
      }
      // With nothing selected and the focus on "..", the menu is built for the ".." row's own id.
      if (Added == 0 && Focused && Focused->IsUpDir) {
        M->AddFullPidl(Focused->FullID);
        ++Added;
      }
    }
    // StringToAdd0 to StringToAdd2 are the manager's extra entries, filled from language
    // constants. Slot 0 is used only for exactly one item. Slot 1 is used for a focused folder or
    // the folder's own menu. Slot 2 differs between the folder's own menu and a focused
    // file-system item.
    if (Added == 1 && !ForParentFolder) M->StringToAdd0 = GetLangConstant(L"QZViewWithQZ");
    if ((Focused && Focused->IsFolder) || ForParentFolder) {
      M->StringToAdd1 = GetLangConstant(L"QZListAddToQZFav");
      if (ForParentFolder) M->StringToAdd2 = GetLangConstant(L"QZListCreateItem");
    } else if (Focused && Focused->IsFileSystem) {
      M->StringToAdd2 = GetLangConstant(L"QZGetHashAndVT");
    }
    M->NoRenameInMenu = ForParentFolder;
    M->ShowMenu(TopLeft.x, TopLeft.y);
    return 0;
  } catch (...) {
    return -1;
  }
}

// Properties of the listed folder, or of the focused item; nothing happens when no item has the
// focus.
void TIShellFolderList::ShowProperties(bool ForParentFolder) {
  PItemIDList P = FullPIDL;
  if (!ForParentFolder) {
    PFSItem Focused = GetFSItemFocused();
    if (!Focused) return;
    P = Focused->FullID;
  }
  ShellExecutePIDL(Application.Handle(), P, L"properties", SW_SHOWNORMAL);
}

void TIShellFolderList::GetItemCapabilities(int ItemIndex, bool& Renamable, bool& Movable, bool& Copiable,
                                            bool& Recyclable, bool& Deletable, bool& ParentIsTarget) {
  // All five are false unless an item exists, is not ".." (or something is selected), and the list
  // holds more than one row. ParentIsTarget is always set, from the listed folder's own id in its
  // parent.
  Renamable = Movable = Copiable = Recyclable = Deletable = false;
  PFSItem Item = GetFSItem(ItemIndex);
  if (Item && (!Item->IsUpDir || NbrOfSelectedItems != 0) && Count() != 1) {
    const SFGAOF A =
        AttributesOf(Item->ShellFolder, Item->ID, SFGAO_CANMOVE | SFGAO_CANCOPY | SFGAO_CANDELETE | SFGAO_CANRENAME);
    Movable = (A & SFGAO_CANMOVE) != 0;
    Copiable = (A & SFGAO_CANCOPY) != 0;
    Deletable = Recyclable = (A & SFGAO_CANDELETE) != 0;
    Renamable = (A & SFGAO_CANRENAME) != 0;
  }
  ParentIsTarget = IsChildDropTarget(FIParentFolder.get(), SimplePIDL);
}

// ---------------------------------------------------------------------------------------------
// File operations

bool TIShellFolderList::LaunchFileOperation(PItemIDList FullPIDLCible, TNotifyEvent OnFileOpCreated,
                                            TNotifyEvent OnFileOpLaunched, TNotifyEvent OnFileOpDestroyed,
                                            TOperationBetweenFrames OperationType, bool bBackGround, bool bSilent,
                                            bool SrcIsParentFolder) {
  // Sources are the listed folder alone, or the selection without "..", or failing that the
  // focused item. The shift state is read from the keyboard now.
  TIDListArray Sources;
  if (SrcIsParentFolder) {
    Sources.push_back(FullPIDL);
  } else {
    for (PFSItem Item : FItems)
      if (Item->Selected && !Item->IsUpDir) Sources.push_back(Item->FullID);
    if (Sources.empty()) {
      PFSItem Focused = GetFSItemFocused();
      if (!Focused || Focused->IsUpDir) {
        AskUser(GetLangConstant(L"QZErrNoItemSelected"), MB_ICONWARNING);
        return false;
      }
      Sources.push_back(Focused->FullID);
    }
  }
  return LaunchFileOperation(FullPIDLCible, OnFileOpCreated, OnFileOpLaunched, OnFileOpDestroyed, Sources,
                             OperationType, KeyboardStateToShiftState(), bBackGround, bSilent);
}

bool TIShellFolderList::LaunchFileOperation(PItemIDList FullPIDLCible, TNotifyEvent OnFileOpCreated,
                                            TNotifyEvent OnFileOpLaunched, TNotifyEvent OnFileOpDestroyed,
                                            const TIDListArray& ArrFullPIDLs, TOperationBetweenFrames OperationType,
                                            TShiftState Shift, bool bBackGround, bool bSilent) {
  // Redirection stays off for the whole operation, including any dialog run modally below.
  RedirectionOff Redirection(true);
  const bool Transfer = OperationType == opCopy || OperationType == opMoveRename;
  const bool Deletion = OperationType == opRecycle || OperationType == opKill;
  // Every source is checked for the needed capability before anything starts. The first failure
  // stops all of it: moving three items where the second lacks SFGAO_CANMOVE reports that item by
  // name and moves none.
  if (Transfer || Deletion) {
    const SFGAOF Needed = OperationType == opCopy         ? SFGAO_CANCOPY
                          : OperationType == opMoveRename ? SFGAO_CANMOVE
                                                          : SFGAO_CANDELETE;
    const wchar_t* Message = OperationType == opCopy         ? L"QZOpsTrdErrCopyItem"
                             : OperationType == opMoveRename ? L"QZOpsTrdErrMoveItem"
                                                             : L"QZOpsTrdErrSuppressItem";
    for (PItemIDList Source : ArrFullPIDLs) {
      PItemIDList Last = nullptr;
      TComPtr<IShellFolder> Parent;
      const HRESULT Hr = BindToParentFolder(Source, DesktopFolder, Parent, Last);
      bool Ok = SUCCEEDED(Hr) && Parent && AttributesOf(Parent.get(), Last, Needed) != 0;
      if (!Ok) {
        std::wstring Name;
        if (Parent) GetDisplayNameOfChild(Parent.get(), Last, SHGDN_NORMAL, Name);
        if (!bSilent) AskUser(GetLangConstantFmt(Message, {Name}), MB_ICONERROR);
        return false;
      }
    }
    // The operation counts as virtual when the target or any source lies outside the file system.
    bool Virtual = IsPIDLOutsideFileSystem(FullPIDLCible);
    for (PItemIDList Source : ArrFullPIDLs) Virtual = Virtual || IsPIDLOutsideFileSystem(Source);
    const std::wstring Count = std::to_wstring(ArrFullPIDLs.size());
    // A virtual transfer imitates a left-button drag at point (0,0) onto the target's drop target,
    // once per source folder. Result is true only when every group was dropped.
    if (Virtual && Transfer) {
      bool Result = false;
      PItemIDList TargetLast = nullptr;
      TComPtr<IShellFolder> TargetParent;
      const HRESULT Hr = BindToParentFolder(FullPIDLCible, DesktopFolder, TargetParent, TargetLast);
      std::wstring TargetName;
      if (SUCCEEDED(Hr) && TargetParent && IsChildDropTarget(TargetParent.get(), TargetLast)) {
        GetDisplayNameOfChild(
            TargetParent.get(), TargetLast,
            IsChildFileSystem(TargetParent.get(), TargetLast) ? SHGDN_FORPARSING : SHGDN_FORADDRESSBAR, TargetName);
        const std::wstring Question = GetLangConstantFmt(
            OperationType == opCopy ? L"QZListConfirmVirtCopy" : L"QZListConfirmVirtMove", {Count, TargetName});
        if (!bSilent && AskUser(Question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return false;
        TComPtr<IDropTarget> Target;
        PCUITEMID_CHILD TL = TargetLast;
        if (SUCCEEDED(TargetParent->GetUIObjectOf(Application.Handle(), 1, &TL, IID_IDropTarget, nullptr,
                                                  reinterpret_cast<void**>(&Target))) &&
            Target) {
          // One data object per source folder: every item is asked of its own folder.
          std::vector<SourceGroup> Groups = GroupByParent(ArrFullPIDLs);
          Result = true;
          for (SourceGroup& G : Groups) {
            TComPtr<IShellFolder> SourceFolder;
            TComPtr<IDataObject> Data;
            std::vector<PCUITEMID_CHILD> Ids(G.Children.begin(), G.Children.end());
            bool Dropped = false;
            if (G.Parent &&
                SUCCEEDED(DesktopFolder->BindToObject(G.Parent.get(), nullptr, IID_IShellFolder,
                                                      reinterpret_cast<void**>(&SourceFolder))) &&
                SourceFolder &&
                SUCCEEDED(SourceFolder->GetUIObjectOf(Application.Handle(), static_cast<UINT>(Ids.size()), Ids.data(),
                                                      IID_IDataObject, nullptr, reinterpret_cast<void**>(&Data))) &&
                Data) {
              DWORD Effect = OperationType == opCopy ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
              POINTL Pt{0, 0};
              // DragEnter and DragOver may narrow Effect. When they leave it at 0, DragLeave ends
              // the drag without a drop.
              Target->DragEnter(Data.P, MK_LBUTTON, Pt, &Effect);
              Target->DragOver(MK_LBUTTON, Pt, &Effect);
              if (Effect != 0)
                Dropped = Target->Drop(Data.P, MK_LBUTTON, Pt, &Effect) == S_OK;
              else
                Target->DragLeave();
            }
            Result = Result && Dropped;
          }
        }
      }
      TargetParent.reset();
      if (!Result && !bSilent) AskUser(GetLangConstant(L"QZOpsTrdErrUnk"), MB_ICONERROR);
      return Result;
    }
    // A virtual recycle or kill both go through the shell's "delete" verb; the two are not told
    // apart here.
    if (Virtual && Deletion) {
      if (!bSilent &&
          AskUser(GetLangConstantFmt(L"QZListConfirmVirtDelete", {Count}), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
      bool Result = ExecuteShellVerbOnItems(nullptr, Application.Handle(), L"delete", ArrFullPIDLs);
      if (!bSilent && !Result) MessageBeep(MB_ICONHAND);
      return Result;
    }
  }

  // Everything else goes to the copy engine's dialog: file-system transfers and deletions, and any
  // other operation type.
  if (!FileOpDialogFactory) return false;
  TFileOpDialog* Dialog = FileOpDialogFactory(Application.MainForm(), std::wstring(), std::wstring());
  if (!Dialog) return false;
  DialogFileOp = Dialog;
  // The dialog frees itself when it closes in the background: the model forgets it then.
  Dialog->OnFrmFileOpCreated = OnFileOpCreated;
  Dialog->OnFrmFileOpLaunched = OnFileOpLaunched;
  // Dialog is captured so that an older dialog closing does not clear DialogFileOp when it already
  // names a newer one.
  Dialog->OnFrmFileOpDestroyed = [this, Dialog, OnFileOpDestroyed](TObject* Sender) {
    if (DialogFileOp == Dialog) DialogFileOp = nullptr;
    if (OnFileOpDestroyed) OnFileOpDestroyed(Sender);
  };
  Dialog->OnOperationEnded = TakeOperationObserver();
  Dialog->SetShowDetails(true);
  Dialog->SetLVSmImageListHandle(SysImageListSmall().Handle());
  Dialog->SetCurrentDirectory(Path);
  // Each source is cloned for the dialog, which gets its parent folder, its last id inside the
  // clone, and a flag that is true for the last source only.
  for (size_t i = 0; i < ArrFullPIDLs.size(); ++i) {
    PItemIDList Clone = ILClone(ArrFullPIDLs[i]);
    PItemIDList Last = nullptr;
    TComPtr<IShellFolder> Parent;
    BindToParentFolder(Clone, DesktopFolder, Parent, Last);
    const int Index = Dialog->AddFOToList();
    Dialog->ListFOParams(Index, Parent.get(), ILFindLastID(Clone), Clone, -1, i + 1 == ArrFullPIDLs.size());
  }
  Dialog->PIDLTarget = ILClone(FullPIDLCible);
  Dialog->ShiftState = Shift;
  Dialog->OperationType = OperationType;
  Dialog->DoOnBackGround = bBackGround;
  // In the background the dialog frees itself. Run modally, it is forgotten and deleted here once
  // Execute returns.
  if (bBackGround) {
    Dialog->Execute(false);
  } else {
    Dialog->Execute(true);
    if (DialogFileOp == Dialog) DialogFileOp = nullptr;
    delete Dialog;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Clipboard

bool TIShellFolderList::InvokeClipboardVerb(const std::string& Verb) {
  // Paste invokes the verb on the listed folder's own id within its parent, or within the desktop
  // when it has no parent. When the shell offers no such verb, the clipboard is dropped on the
  // folder instead.
  if (Verb == "paste") {
    IShellFolder* Parent = FIParentFolder ? FIParentFolder.get() : DesktopFolder;
    TIDListArray Self{SimplePIDL};
    if (!SimplePIDL) return false;
    if (InvokeShellVerbInFolder(Verb, Parent, Self)) return true;
    return DropClipboardOn(Parent, SimplePIDL);
  }
  TIDListArray Ids;
  // The ids are children of the listed folder, so the verb is invoked through FIShellFolder.
  for (PFSItem Item : CommandItems()) Ids.push_back(Item->ID);
  if (Ids.empty()) {
    AskUser(GetLangConstant(L"QZErrNoItemSelected"), MB_ICONWARNING);
    return false;
  }
  if (!InvokeShellVerbInFolder(Verb, FIShellFolder.get(), Ids)) return false;
  // After a cut whose data carries no preferred effect, the clipboard sequence number is
  // remembered. Any later clipboard change alters that number, so the move applies only to this
  // same content.
  if (Verb == "cut") {
    TComPtr<IDataObject> Data;
    DWORD Effect = 0;
    if (OleGetClipboard(&Data) == S_OK && Data && !ClipboardPreferredEffect(Data.P, Effect))
      CutWithoutMark = GetClipboardSequenceNumber();
  }
  return true;
}

// The effect is chosen this way. A preferred effect with the move bit moves (2 moves). A preferred
// effect without it copies (5, copy and link, copies). With no preferred effect, the content
// counts as cut, and moves, only when the sequence number still matches.
bool TIShellFolderList::DropClipboardOn(IShellFolder* Parent, PItemIDList Child) {
  // A shell whose folder menu offers no "paste" verb (Wine's) still lets the program paste:
  // files are copied (or moved, after a cut) into the folder by the system's file operation,
  // anything else is dropped on the folder's drop target.
  TComPtr<IDataObject> Data;
  if (OleGetClipboard(&Data) != S_OK || !Data) return false;
  DWORD Preferred = 0;
  DWORD Effect = DROPEFFECT_COPY;
  if (ClipboardPreferredEffect(Data.P, Preferred) ? (Preferred & DROPEFFECT_MOVE) != 0
                                                  : CutWithoutMark && GetClipboardSequenceNumber() == CutWithoutMark)
    Effect = DROPEFFECT_MOVE;
  std::wstring TargetPath;
  GetDisplayNameOfChild(Parent, Child, SHGDN_FORPARSING, TargetPath);
  std::wstring Files;
  // Files becomes a NUL-separated list: "a", "b" give "a\0b\0", and the pop below leaves "a\0b".
  for (const std::wstring& F : ReadDropFiles(Data.P))
    if (!F.empty()) Files += F + L'\0';
  bool Ok = false;
  // The file operation is used only when the target's parsing name is an existing directory;
  // otherwise the data goes to the target's drop target.
  if (!Files.empty() && DirectoryExists(TargetPath)) {
    Files.pop_back();  // the helper adds the list's own end
    Ok = ShellFileOperation(Files, TargetPath, Effect == DROPEFFECT_MOVE ? FO_MOVE : FO_COPY, FOF_ALLOWUNDO);
  } else {
    TComPtr<IDropTarget> Target;
    PCUITEMID_CHILD C = Child;
    if (!Parent ||
        FAILED(Parent->GetUIObjectOf(Application.Handle(), 1, &C, IID_IDropTarget, nullptr,
                                     reinterpret_cast<void**>(&Target))) ||
        !Target)
      return false;
    // The keys a user holds for that effect (Ctrl copies, Shift moves), so that a target that
    // decides by the keys agrees.
    const DWORD Asked = Effect;
    const DWORD Keys = MK_LBUTTON | (Asked == DROPEFFECT_MOVE ? MK_SHIFT : MK_CONTROL);
    POINTL Pt{0, 0};
    // The target must grant the asked effect at DragEnter, or the drag is left and nothing is
    // dropped.
    if (FAILED(Target->DragEnter(Data.P, Keys, Pt, &Effect)) || !(Effect & Asked)) {
      Target->DragLeave();
      return false;
    }
    // DragEnter may return several bits; the drop asks exactly the chosen one.
    Effect = Asked;
    Ok = Target->Drop(Data.P, Keys, Pt, &Effect) == S_OK;
  }
  // What was cut is gone from its place: it cannot be pasted a second time.
  if (Ok && Effect == DROPEFFECT_MOVE) {
    OleSetClipboard(nullptr);
    CutWithoutMark = 0;
  }
  return Ok;
}

void TIShellFolderList::PasteItemFromClipboard(TDropComboTarget*) {
  // Whether the clipboard holds something to paste is the shell's to say: its verb does nothing
  // when there is nothing.
  InvokeClipboardVerb("paste");
}

// ---------------------------------------------------------------------------------------------
// Dragging and dropping shell items

bool TIShellFolderList::BeginDragPIDLs(
    const std::function<void(PItemIDList Folder, const TIDListArray& Children)>& Execute) {
  // A focused, unselected item other than ".." is selected just for the drag, so it travels in
  // list order with the selection. On an exception it is deselected again before the exception is
  // passed on.
  PFSItem Focused = GetFSItemFocused();
  const bool TempSelect = Focused && !Focused->IsUpDir && !Focused->Selected;
  if (TempSelect) Focused->Selected = true;
  TIDListArray Children;
  for (PFSItem Item : FItems)
    if (Item->Selected && !Item->IsUpDir) Children.push_back(Item->ID);
  try {
    if (!Children.empty() && Execute) Execute(FullPIDL, Children);
  } catch (...) {
    if (TempSelect) Focused->Selected = false;
    throw;
  }
  // The focused item may be gone when the drop refreshed this list.
  if (TempSelect && GetFSItem(static_cast<int>(Focused->IndexInList)) == Focused) Focused->Selected = false;
  return !Children.empty();
}

void TIShellFolderList::GetDropEffectOnPIDLs(IDataObject* Data, HWND Wnd, const TIDListArray& DropPIDLs, PFSItem Item,
                                             int& Effect, TShiftState ShiftState, POINT Point) {
  // Only the first dropped item (the folder joined with its first child) stands for the source.
  // With fewer than two ids there is no source.
  TAbsolutePIDL Source(DropPIDLs.size() >= 2 ? ILCombine(DropPIDLs[0], DropPIDLs[1]) : nullptr);
  GetDropEffectOnPIDL(Data, Wnd, static_cast<int>(DropPIDLs.size()), Effect, Point, ShiftState,
                      Item ? Item->FullID : FullPIDL, Source.get());
}

void TIShellFolderList::DoDropPIDLs(IDataObject* Data, const TIDListArray& DropPIDLs, PFSItem Item,
                                    TShiftState ShiftState, int& Effect, bool DragDropFromThisApp,
                                    TNotifyEvent OnFileOpCreated, TNotifyEvent OnFileOpLaunched,
                                    TNotifyEvent OnFileOpDestroyed) {
  // With no row, the target is the listed folder, reached through its parent folder and its own
  // last id.
  PItemIDList TargetFull = Item ? Item->FullID : FullPIDL;
  IShellFolder* TargetFolder = Item ? Item->ShellFolder : FIParentFolder.get();
  PItemIDList TargetID = Item ? Item->ID : SimplePIDL;
  bool TargetIsFolder = Item ? Item->IsFolder : true;
  const bool TargetIsLink = Item ? Item->IsLink : false;
  // The left button is added so the operation treats the drop as a left-button drop.
  ShiftState |= ssLeft;
  if (DropPIDLs.size() < 2) return;  // data without shell items: the drop layer's own path
  // DROPEFFECT_SCROLL alone carries no data effect, so nothing is dropped.
  if (Effect == 0 || static_cast<DWORD>(Effect) == DROPEFFECT_SCROLL) return;
  TPIDLList Sources;
  // Absolute source ids are made from the folder and each child; an id that cannot be combined is
  // skipped.
  for (size_t i = 1; i < DropPIDLs.size(); ++i)
    if (PItemIDList P = ILCombine(DropPIDLs[0], DropPIDLs[i])) Sources.List.push_back(P);
  TPIDLList Retarget;
  // A drop on a shortcut to an existing folder goes into that folder. Retarget keeps the target's
  // id alive while TargetFull points to it.
  if (TargetIsLink) {
    std::wstring LinkName;
    GetDisplayNameOfChild(TargetFolder, TargetID, SHGDN_FORPARSING, LinkName);
    const std::wstring LinkTarget = GetShellLinkTargetPath(LinkName);
    if (!LinkTarget.empty() && DirectoryExists(LinkTarget)) {
      if (PItemIDList P = PathToPIDL(OwnerWindow, LinkTarget)) {
        Retarget.List.push_back(P);
        TargetFull = P;
        TargetIsFolder = true;
      }
    }
  }
  if (Sources.List.empty()) return;
  if (TargetIsFolder) {
    // Only single effects map to an operation; a combined value such as 3 (copy and move) gives
    // opNone.
    const TOperationBetweenFrames Op = Effect == DROPEFFECT_COPY   ? opCopy
                                       : Effect == DROPEFFECT_MOVE ? opMoveRename
                                       : Effect == DROPEFFECT_LINK ? opLink
                                                                   : opNone;
    // DragDropFromThisApp decides whether the operation runs in the background.
    LaunchFileOperation(TargetFull, OnFileOpCreated, OnFileOpLaunched, OnFileOpDestroyed, Sources.List, Op, ShiftState,
                        DragDropFromThisApp, false);
  } else {
    // A drop on a file goes to that file's drop handler, which may change the effect reported
    // back.
    DWORD E = static_cast<DWORD>(Effect);
    DropOnFileDropHandler(Data, TargetFolder, TargetID, E);
    Effect = static_cast<int>(E);
  }
}

// ---------------------------------------------------------------------------------------------
// Real files for virtual items

std::unique_ptr<TStringList> TIShellFolderList::ExtractPIDLsFromVirtual2FileSystem(const TIDListArray& FullPIDLs,
                                                                                   const std::wstring& DestFolder,
                                                                                   bool) {
  // Virtual items are copied silently, in the foreground, into DestFolder. The paths returned are
  // then read back from DestFolder itself rather than built from the copied names.
  auto Result = std::make_unique<TStringList>();
  TPIDL Dest(PathToPIDL(OwnerWindow, DestFolder));
  if (!Dest || FullPIDLs.empty()) return Result;
  const bool Copied = LaunchFileOperation(Dest.get(), nullptr, nullptr, nullptr, FullPIDLs, opCopy, 0, false, true);
  Dest.reset();
  // A refused or failed copy returns an empty list, never null.
  if (!Copied) return Result;
  std::unique_ptr<TStringList> Listed = ListFolder(DestFolder, L"*.*", lfoFolders, nullptr, nullptr, true, true, true);
  if (Listed)
    for (int i = 0; i < Listed->Count(); ++i) Result->Add(Listed->Strings(i));
  return Result;
}

std::unique_ptr<TStringList> TIShellFolderList::ExtractFSItemFromVirtual2FileSystem(PFSItem FSItem,
                                                                                    const std::wstring& DestFolder,
                                                                                    bool SkipFolders) {
  if (!FSItem) return std::make_unique<TStringList>();
  return ExtractPIDLsFromVirtual2FileSystem(TIDListArray{FSItem->FullID}, DestFolder, SkipFolders);
}

std::unique_ptr<TStringList> TIShellFolderList::ExtractSelectionFromVirtual2FileSystem(const std::wstring& DestFolder,
                                                                                       bool SkipFolders,
                                                                                       bool FocusedFileOnly) {
  // Candidates are the selection without "..", skipping folders when SkipFolders is set. The
  // focused item is used when the selection yields none, or always with FocusedFileOnly.
  std::vector<PFSItem> Candidates;
  if (!FocusedFileOnly)
    for (PFSItem Item : FItems)
      if (Item->Selected && !Item->IsUpDir && !(SkipFolders && Item->IsFolder)) Candidates.push_back(Item);
  if (Candidates.empty())
    if (PFSItem Focused = GetFSItemFocused(); Focused && !Focused->IsUpDir) Candidates.push_back(Focused);
  auto Result = std::make_unique<TStringList>();
  TIDListArray Virtual;
  for (PFSItem Item : Candidates) {
    // File-system items are given by their own path. All virtual ones are copied together in one
    // operation.
    if (!IsPIDLOutsideFileSystem(Item->FullID))
      Result->Add(Item->FullPath);
    else
      Virtual.push_back(Item->FullID);
  }
  if (!Virtual.empty()) {
    std::unique_ptr<TStringList> Copied = ExtractPIDLsFromVirtual2FileSystem(Virtual, DestFolder, SkipFolders);
    for (int i = 0; i < Copied->Count(); ++i) Result->Add(Copied->Strings(i));
  }
  // The result is sorted, so its order is not the list's order.
  Result->Sort();
  return Result;
}
