// The archive list model with the rest of the desktop: drag and drop, the clipboard and new items
// from the "New" menu. Items inside an archive have no file-system paths, so they go out through
// temporary folders (the program's TmpN folders, removed when it ends) and come in as the
// location's PutFiles.
#include <windows.h>
#include <shlobj.h>

#include "fileops/archive/frmLVNonFSModel.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "models/shellcmds/libShellNew.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/dragdrop/DropPIDLSource.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ActnList.h"

void RememberArchiveTempFolder(const std::wstring& Folder);

namespace {

bool CanPut(TBaseNonWinFS* H) { return H && H->CompareCapsToNonFSCaps(H->NonFSCaps(), nwcCanPut); }

bool IsAbsoluteFileSystemPath(const std::wstring& P) {
  return (P.size() >= 3 && P[1] == L':' && (P[2] == L'\\' || P[2] == L'/')) || P.rfind(L"\\\\", 0) == 0;
}

// The ids of the files a drag or the clipboard offers, freed as ILFree does.
using TAbsolutePIDLList = TPIDLListOwner<TCoTaskMemFreePIDL>;

// The file-system items of a drop (its shell items below their folder).
std::vector<std::wstring> DroppedFiles(TDropComboTarget* T) {
  std::vector<std::wstring> R;
  for (int i = 1; i < T->PIDLCount(); ++i) {
    TAbsolutePIDL P(T->AbsolutePIDL(i));
    if (!P) continue;
    wchar_t Buf[MAX_PATH * 4] = {};
    if (SHGetPathFromIDListEx(P.get(), Buf, MAX_PATH * 4, GPFIDL_DEFAULT) && Buf[0]) R.push_back(Buf);
  }
  if (R.empty()) R = T->Files();
  return R;
}

}  // namespace

std::wstring FreeArchiveItemName(const std::wstring& Base, const std::wstring& Ext,
                                 const std::function<bool(const std::wstring& Name)>& Exists) {
  std::wstring Name = Base + Ext;
  for (int n = 2; Exists && Exists(Name); ++n) Name = Base + L"[" + std::to_wstring(n) + L"]" + Ext;
  return Name;
}

void TNonFSFolderListImpl::GetDropEffectOnPath(TDropComboTarget* aDropTarget, int& Effect, TShiftState, POINT) {
  // Only shell items come in (data without items would have no folder on disk to be saved to).
  Effect = CanPut(NonWinFSHandler.get()) && aDropTarget && aDropTarget->PIDLCount() >= 2 ? DROPEFFECT_COPY : 0;
}

void TNonFSFolderListImpl::GetDropEffectOnItem(TDropComboTarget* aDropTarget, int, int& Effect, TShiftState, POINT) {
  // A copy, not a move: the archive takes copies, and a source told "moved" would remove its items.
  Effect = CanPut(NonWinFSHandler.get()) && aDropTarget && aDropTarget->PIDLCount() >= 2 ? DROPEFFECT_COPY : 0;
}

bool TNonFSFolderListImpl::PutItemsInto(const std::vector<std::wstring>& Items, const std::wstring& Folder,
                                        bool BackGround) {
  if (!NonWinFSHandler || Items.empty()) return false;
  if (!CanPut(NonWinFSHandler.get()) ||
      !NonWinFSHandler->CompareCapsToNonFSCaps(NonWinFSHandler->NonFSCaps(), nwcCanModify)) {
    ShowMessage(GetLangConstant(L"QZErrNonFSReadOnly"), MB_ICONERROR);
    return false;
  }
  TStringList Names;
  for (const auto& I : Items) Names.Add(I);
  const std::wstring Container =
      NonWinFSHandler->CurrentFileDealingWith.empty() ? CurrentNonWinFSName : NonWinFSHandler->CurrentFileDealingWith;
  const std::wstring Dest = Folder.empty() ? Container : IncludeTrailingBackslash(Container) + Folder;
  const bool R = NonWinFSHandler->PutFiles(&Names, Container, Dest, L"*.*", nullptr, BackGround);
  if (!R)
    SayWhyNotDone();
  else if (!BackGround)
    ReReadSource();
  return R;
}

void TNonFSFolderListImpl::DoDrop(TDropComboTarget* DDTarget, TShiftState, POINT Point, int& Effect,
                                  bool DragDropFromThisApp, TNotifyEvent, TNotifyEvent OnFileOpLaunched,
                                  TNotifyEvent OnFileOpDestroyed) {
  if (!DDTarget || Effect == 0 || static_cast<unsigned>(Effect) == 0x80000000u) return;
  if (DDTarget->PIDLCount() < 2 || !NonWinFSHandler) {
    Effect = 0;
    return;
  }
  // Onto a folder row: into that folder; elsewhere: into the folder shown.
  std::wstring Folder = ExcludeTrailingBackslash(NonWinFSHandler->Path());
  const int Row = (Point.x == -1 && Point.y == -1) || !LVSync ? -1 : LVSync->GetItemAt(Point.x, Point.y);
  PFSItem Item = GetFSItem(Row);
  if (Item && Item->IsFolder && !Item->IsUpDir) Folder = Item->FullPath;
  const std::vector<std::wstring> Files = DroppedFiles(DDTarget);
  if (Files.empty()) {
    Effect = 0;
    return;
  }
  if (OnFileOpLaunched) OnFileOpLaunched(this);
  if (!PutItemsInto(Files, Folder, DragDropFromThisApp))
    Effect = 0;
  else
    Effect = DROPEFFECT_COPY;
  if (OnFileOpDestroyed) OnFileOpDestroyed(this);
}

void TNonFSFolderListImpl::PasteItemFromClipboard(TDropComboTarget*) {
  TComPtr<IDataObject> Data;
  if (OleGetClipboard(&Data) != S_OK || !Data) return;
  std::vector<std::wstring> Files = ReadDropFiles(Data.get());
  Data.reset();
  // What was cut stays where it was: the archive takes a copy.
  if (!Files.empty() && NonWinFSHandler) PutItemsInto(Files, ExcludeTrailingBackslash(NonWinFSHandler->Path()), false);
}

void TNonFSFolderListImpl::BeginDrag(TDropPIDLSource* DDSource) {
  if (!DDSource || !NonWinFSHandler) return;
  PFSItem Focused = GetFSItemFocused();
  const bool TempSelect = Focused && !Focused->IsUpDir && !Focused->Selected;
  if (TempSelect) Focused->Selected = true;
  const std::wstring Folder = CreateUniqueTempFolder();
  if (Folder.empty()) {
    if (TempSelect) Focused->Selected = false;
    ShowMessage(GetLangConstant(L"QZOpsMngrErrTmpFolderFailed"), MB_ICONWARNING);
    return;
  }
  RememberArchiveTempFolder(Folder);
  LastTmpFolderForDD = IncludeTrailingBackslash(Folder);
  // Empty placeholders under the items' names; the drop fills them (DoDragSourceOnDrop).
  TAbsolutePIDLList Full;
  for (PFSItem I : FItems) {
    if (!I->Selected || I->IsUpDir) continue;
    const std::wstring P = LastTmpFolderForDD + I->DisplayName;
    if (I->IsFolder) {
      CreateDirectoryW(P.c_str(), nullptr);
    } else {
      HANDLE H = CreateFileW(P.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (H != INVALID_HANDLE_VALUE) CloseHandle(H);
    }
    if (LPITEMIDLIST Id = ILCreateFromPathW(P.c_str())) Full.List.push_back(Id);
  }
  TAbsolutePIDL FolderId(ILCreateFromPathW(Folder.c_str()));
  if (FolderId && !Full.List.empty()) {
    std::vector<LPCITEMIDLIST> Children;
    for (LPITEMIDLIST P : Full.List) Children.push_back(ILFindLastID(P));
    DDSource->SetPIDLs(FolderId.get(), Children);
    DDSource->DragTypes = DROPEFFECT_COPY;
    DDSource->OnDrop = [this](TDropPIDLSource*, DWORD DragType, bool& ContinueDrop) {
      DoDragSourceOnDrop(nullptr, static_cast<int>(DragType), ContinueDrop);
    };
    DDSource->Execute();
    DDSource->OnDrop = nullptr;
    DDSource->Clear();
  }
  if (TempSelect) Focused->Selected = false;
}

void TNonFSFolderListImpl::DoDragSourceOnDrop(TObject*, int, bool& ContinueDrop) {
  ContinueDrop = false;
  try {
    // The real contents replace the placeholders, without questions, before the target takes them.
    ContinueDrop = ExtractFilesSelected(LastTmpFolderForDD, true, false, true, false);
  } catch (const Exception&) {
    ContinueDrop = false;
  }
}

bool TNonFSFolderListImpl::PlaceItemsOnClipboard(TDropPIDLSource* DDSource, bool Cut) {
  if (!NonWinFSHandler || !ConfirmCopyCut || !ConfirmCopyCut(Cut)) return false;
  const std::wstring Folder = CreateUniqueTempFolder();
  if (Folder.empty()) {
    ShowMessage(GetLangConstant(L"QZOpsMngrErrTmpFolderFailed"), MB_ICONWARNING);
    return false;
  }
  RememberArchiveTempFolder(Folder);
  if (!ExtractFilesSelected(Folder, true, false, false, false)) {
    ShowMessage(GetLangConstant(L"QZOpsMngrErrUnArcFailed"), MB_ICONERROR);
    return false;
  }
  // Everything extracted goes on the clipboard; the archive itself is never changed by a cut.
  TAbsolutePIDLList Full;
  WIN32_FIND_DATAW Fd;
  HANDLE H = FindFirstFileW((IncludeTrailingBackslash(Folder) + L"*").c_str(), &Fd);
  if (H != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring N = Fd.cFileName;
      if (N == L"." || N == L"..") continue;
      if (LPITEMIDLIST Id = ILCreateFromPathW((IncludeTrailingBackslash(Folder) + N).c_str())) Full.List.push_back(Id);
    } while (FindNextFileW(H, &Fd));
    FindClose(H);
  }
  TAbsolutePIDL FolderId(ILCreateFromPathW(Folder.c_str()));
  bool Done = false;
  if (FolderId && !Full.List.empty()) {
    std::vector<LPCITEMIDLIST> Children;
    for (LPITEMIDLIST P : Full.List) Children.push_back(ILFindLastID(P));
    TDropPIDLSource Own;
    TDropPIDLSource* Src = DDSource ? DDSource : &Own;
    Src->SetPIDLs(FolderId.get(), Children);
    Done = Src->CopyToClipboard(Cut);
    Src->Clear();
  }
  return Done;
}

int TNonFSFolderListImpl::ContextMenuPopup(POINT, bool, TNotifyEvent) {
  return CanPut(NonWinFSHandler.get()) ? 0xFFFF : 0xFFFD;
}

std::wstring TNonFSFolderListImpl::CreateShortcut(int SenderTag, const std::wstring& FilePath,
                                                  const std::wstring& FileName) {
  if (IsAbsoluteFileSystemPath(FilePath) || IsAbsoluteFileSystemPath(FileName)) {
    std::wstring Result;
    if (CreateNewItem) CreateNewItem(SenderTag, FilePath, Result, FileName);
    return Result;
  }
  if (!NonWinFSHandler) return {};
  if (SenderTag == ShellNewTagFolder) {
    CreateNewDir(FilePath.empty() ? Path : FilePath, FileName);
    return {};
  }
  std::wstring Ext;
  if (SenderTag >= 0 && static_cast<std::size_t>(SenderTag) < ShellNewTemplates.size())
    Ext = ShellNewTemplates[static_cast<std::size_t>(SenderTag)].Extension;
  const std::wstring Here = NonWinFSHandler->Path();
  const std::wstring Name = FreeArchiveItemName(FileName, Ext, [&](const std::wstring& N) {
    return NonWinFSHandler->FileExistsInArc(Here + N) || NonWinFSHandler->FolderExistsInArc(Here + N);
  });
  const std::wstring Folder = CreateUniqueTempFolder();
  if (Folder.empty()) {
    ShowMessage(GetLangConstant(L"QZOpsMngrErrTmpFolderFailed"), MB_ICONWARNING);
    return {};
  }
  std::wstring Made;
  try {
    // The shell adds the template's extension itself.
    if (CreateNewItem) CreateNewItem(SenderTag, Folder, Made, Name.substr(0, Name.size() - Ext.size()));
  } catch (const Exception& E) {
    ShowMessage(E.Message(), MB_ICONERROR);
  }
  const std::wstring Want = IncludeTrailingBackslash(Folder) + Name;
  if (Made.empty() || GetFileAttributesW(Made.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // Another program makes the item, or nothing was made: an empty file keeps the name chosen.
    HANDLE H = CreateFileW(Want.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (H != INVALID_HANDLE_VALUE) CloseHandle(H);
    Made = Want;
  }
  std::wstring Result;
  const std::wstring Final = ExtractFileName(ExcludeTrailingBackslash(Made));
  if (GetFileAttributesW(Made.c_str()) != INVALID_FILE_ATTRIBUTES &&
      PutItemsInto({Made}, ExcludeTrailingBackslash(Here), false)) {
    SetFocusedByCaption(Final);
    Result = IncludeTrailingBackslash(Path) + Final;
  }
  DeleteFolderTree(Folder);
  return Result;
}
