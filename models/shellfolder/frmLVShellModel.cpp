#include "models/shellfolder/frmLVShellModel.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/lang/DKLang.h"
#include "foundation/thumbs/ImageExtract.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "foundation/requests/uOnlineStorageStatus.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/libShellExecute.h"
#include "foundation/ui/uOpenWithImageViewer.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "models/shellfolder/DirectoryPass.h"
#include "models/shellfolder/ShellChildIds.h"
#include "models/list/clsColumnHeaders.h"
#include "models/shellcmds/libShellLink.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/ui/Forms.h"

namespace {

constexpr SHCONTF ListFlags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;  // 96
constexpr SHCONTF HiddenFlags = SHCONTF_INCLUDEHIDDEN | 0x10000;     // + SHCONTF_INCLUDESUPERHIDDEN
constexpr int MaxFallbackDepth = 64;                                 // climbing never needs more levels than a path has

bool IsDesktopPIDL(PItemIDList P) { return P && (P->mkid.cb == 0 || (DesktopPIDL && ILIsEqual(P, DesktopPIDL))); }

std::wstring WithoutBackslash(std::wstring S) {
  if (!S.empty() && S.back() == L'\\') S.pop_back();
  return S;
}

// The folder part of a path given without trailing backslash ("C:" for "C:\x", itself for "C:").
std::wstring ParentText(const std::wstring& T) {
  size_t P = T.find_last_of(L'\\');
  return P == std::wstring::npos ? T : T.substr(0, P);
}

std::wstring UpperExt(const std::wstring& Name) {
  size_t Dot = Name.find_last_of(L".\\:");
  if (Dot == std::wstring::npos || Name[Dot] != L'.') return {};
  std::wstring E = Name.substr(Dot);
  CharUpperBuffW(E.data(), static_cast<DWORD>(E.size()));
  return E;
}

using qzshell::ChildAttributes;
using qzshell::FolderChildIds;
using qzshell::TChildIds;
using qzshell::TShownNames;

}  // namespace

// One directory entry made a row as the listing makes it: its id from the find data, its shown
// name and attributes from the shell where it describes them. False when no row was made.
template <class TIds, class TNames>
bool TIShellFolderList::AddDirEntry(IShellFolder* Folder, PItemIDList FolderPIDL, const WIN32_FIND_DATAW& FD, TIds& Ids,
                                    TNames& Shown, bool ShellNames, std::wstring& ShownName) {
  TPIDL Rel{Ids.Make(FD)};
  if (!Rel.get()) return false;
  TPIDL Full{ILCombine(FolderPIDL, Rel.get())};
  if (!Full.get()) return false;
  if (FD.dwFileAttributes == 0) {  // nothing to go by: the shell says what it is
    AddFSItem(Folder, Full.get(), FD, ShellNames);
    return true;
  }
  SFGAOF Attrs = 0;
  Shown.Describe(Rel.get(), FD, ShownName, Attrs);
  if (ShownName.empty()) ShownName = FD.cFileName;
  AppendFSItem(Folder, Full.get(), FD, std::move(ShownName), Attrs);
  (void)Full.release();
  return true;
}

std::wstring GetCLSIDDisplayName(const std::wstring& ParsingName) {
  if (ParsingName.size() < 3) return {};
  std::wstring Key = L"CLSID\\" + ParsingName.substr(2, 256);
  wchar_t Buf[MAX_PATH]{};
  DWORD Size = sizeof(Buf) - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CLASSES_ROOT, Key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, Buf, &Size) != ERROR_SUCCESS)
    return {};
  return Buf;
}

TIShellFolderList::TIShellFolderList() {
  FIsWindowsFS = true;
  Beep = [] { MessageBeep(0); };
  AskUser = [](const std::wstring& Text, UINT Flags) { return ShowTaskMessageBox(Text, Flags); };
  ProcessMessages = [] { Application.ProcessMessages(); };
}

TIShellFolderList::~TIShellFolderList() {
  FEarlyPass.reset();
  ClearFSItems();
}

void TIShellFolderList::InitFS(TListModelView* LVSyncsManager, TWinControl* ThreadCallbackDestinator) {
  TCommonFrmLVModel::InitFS(LVSyncsManager, ThreadCallbackDestinator);
  OnlineStorageFolder = false;
}

TQZColumnHeader* TIShellFolderList::Headers() const { return LVSync ? LVSync->GetQZColumnHeaders() : nullptr; }

// ---------------------------------------------------------------------------------------------
// Opening a location

bool TIShellFolderList::SetPath(const std::wstring& Value, bool Silent) {
  std::wstring Text = Value.substr(0, Value.find(L'\0'));
  if (FullPIDL && IsPIDLFileSystem(FullPIDL) && !Path.empty()) SetCurrentDirectoryW(Path.c_str());
  if (Text.find(L'/') == std::wstring::npos && (Text.empty() || Text[0] != L':'))
    Text = IncludeTrailingPathDelimiter(Text);
  return SetPathText(Text, Silent, Value);
}

bool TIShellFolderList::SetPathText(const std::wstring& Start, bool Silent, const std::wstring& Value) {
  std::wstring Text = Start;
  const bool Unc = Value.rfind(L"\\\\", 0) == 0;
  for (int R = 0;;) {
    try {
      if (DirectoryExists(Text) && SetCurrentDirectoryW(Text.c_str())) {
        wchar_t Buf[32768];
        DWORD N = GetCurrentDirectoryW(32768, Buf);
        if (N > 0 && N < 32768) Text.assign(Buf, wcsnlen(Buf, N));
      }
      PItemIDList P = PathToPIDL(OwnerWindow, Text);
      if (!P) throw Exception(WithoutBackslash(Text) + L"\r\n" + GetSystemErrorText(ERROR_PATH_NOT_FOUND));
      TPIDL G{P};
      if (IsPIDLFileNotFolder(P)) {
        TPIDL Parent{GetParentPIDL(P)};
        SetPath(Parent.get(), P, 0);
      } else {
        while (!IsPIDLFolderNotFile(G.get()) && G.get()->mkid.cb != 0) ILRemoveLastID(G.get());
        SetCurrentDirectoryW(L"c:\\");
        SetPath(G.get(), nullptr, 0);
      }
      return true;
    } catch (const Exception& E) {
      if (R == 0 && !Silent) {
        if (ShowError) ShowError(E.Message());
        R = 1;
        continue;
      }
      if (R >= 20) {
        SetPath(Unc ? NetworkPIDL : DesktopPIDL, nullptr, 0);
        return true;
      }
      std::wstring T = WithoutBackslash(Text);
      if (T == L"\\\\" || Text == L"\\\\") {
        SetPath(NetworkPIDL, nullptr, 0);
        return true;
      }
      if (CompareStringOrdinal(T.c_str(), -1, ParentText(T).c_str(), -1, TRUE) == CSTR_EQUAL) {
        SetPath(DesktopPIDL, nullptr, 0);
        return true;
      }
      Text = IncludeTrailingPathDelimiter(ParentText(T));
      ++R;
    }
  }
}

bool TIShellFolderList::SetPath(PItemIDList aFullID, PItemIDList PreselectedPIDL, int SelectPosition) {
  // Every fallback below calls SetPath again; a location that keeps failing (the desktop while
  // the desktop is shown, a folder that is its own fallback) must not recurse without end.
  if (FSetPathDepth >= MaxFallbackDepth) return true;
  struct DepthGuard {
    int& D;
    explicit DepthGuard(int& d) : D(d) { ++D; }
    ~DepthGuard() { --D; }
  } Depth(FSetPathDepth);

  BoldedListItem = nullptr;
  FocusedIndex = 0;
  if (!aFullID) aFullID = DrivesPIDL;
  if (!aFullID) return true;
  // A pass started ahead and not taken (the listing went elsewhere) ends with this SetPath.
  // So does the question whether its drive is ready.
  struct TEarlyPassEnd {
    std::unique_ptr<TDirectoryPass>& P;
    TKeptThread& Drive;
    bool Outermost;
    ~TEarlyPassEnd() {
      if (!Outermost) return;
      P.reset();
      Drive.join();
    }
  } EarlyPassEnd{FEarlyPass, FDriveAsked, FSetPathDepth == 1};
  TPIDL P{ILClone(aFullID)};
  TPIDL Focus;
  if (PreselectedPIDL) Focus.reset(ILClone(PreselectedPIDL));
  if (P.get()->mkid.cb != 0 && IsPIDLFileSystem(P.get())) {
    std::wstring Name;
    GetPIDLParsingName(P.get(), Name);
    if (!Name.empty() && FileExists(Name)) {
      ILRemoveLastID(P.get());
      if (!Focus.get()) Focus.reset(ILClone(aFullID));
    } else if (Name.size() >= 3 && Name[1] == L':' && Name[2] == L'\\' && !IsDesktopPIDL(P.get())) {
      StartEarlyPass(IncludeTrailingPathDelimiter(Name));
      // Asked once the folder is listed; under Wine it takes a millisecond or two, and it waits
      // while the directory's first query runs: its own thread asks it meanwhile.
      const wchar_t Drive = static_cast<wchar_t>(towupper(Name[0]));
      if (Drive >= L'A' && Drive <= L'Z') AskDriveReady(Drive);
    }
  }
  // The location to show when P cannot be listed: retrying P itself is allowed once.
  auto FallBack = [&](PItemIDList Target) {
    if (!Target) return;
    if (ILIsEqual(Target, P.get())) {
      if (FRetryingSame) return;
      FRetryingSame = true;
      TPIDL T{ILClone(Target)};
      SetPath(T.get(), nullptr, 0);
      FRetryingSame = false;
      return;
    }
    TPIDL T{ILClone(Target)};
    SetPath(T.get(), nullptr, 0);
  };

  if (IsDesktopPIDL(P.get())) {
    if (!FillList(OwnerWindow, DesktopFolder, EnumFileSystemTroughShell, P.get())) {
      FallBack(FullPIDL);
      return true;
    }
  } else {
    TComPtr<IShellFolder> Folder;
    if (!DesktopFolder ||
        FAILED(DesktopFolder->BindToObject(P.get(), nullptr, IID_IShellFolder, reinterpret_cast<void**>(&Folder))) ||
        !Folder) {
      if (LVSync) LVSync->SetItemsCount(Count());
      if (Beep) Beep();
      return true;
    }
    bool Listed = false;
    try {
      Listed = FillList(OwnerWindow, Folder.get(), EnumFileSystemTroughShell, P.get());
    } catch (...) {
      Folder.reset();
      FallBack(FullPIDL ? FullPIDL : DrivesPIDL);
      return true;
    }
    Folder.reset();
    if (!Listed) {
      TPIDL Parent{GetParentPIDL(P.get())};
      if (Parent.get() && P.get()->mkid.cb != 0)
        FallBack(Parent.get());
      else
        FallBack(FullPIDL ? FullPIDL : DrivesPIDL);
      return true;
    }
  }

  // Listed: describe the location.
  GetDisplayNameOfChild(FIParentFolder.get(), SimplePIDL, SHGDN_NORMAL, DisplayName);
  GetDisplayNameOfChild(FIParentFolder.get(), SimplePIDL, SHGDN_FORPARSING, Path);
  GetDisplayNameOfChild(FIParentFolder.get(), SimplePIDL, SHGDN_FORADDRESSBAR, Address);
  if (IsDesktopPIDL(FullPIDL)) {
    GetDisplayNameOfChild(DesktopFolder, FullPIDL, SHGDN_NORMAL, DisplayName);
    GetDisplayNameOfChild(DesktopFolder, FullPIDL, SHGDN_FORPARSING, Path);
    GetDisplayNameOfChild(DesktopFolder, FullPIDL, SHGDN_FORADDRESSBAR, Address);
  }
  if (GlobalSettings::Files::AlternateNames) {
    std::wstring Short = GetShortFileName(Path);
    if (!Short.empty()) Path = Short;
  }
  if (Path.size() >= 3 && Path[1] == L':' && Path[2] == L'\\') {
    wchar_t Drive = static_cast<wchar_t>(towupper(Path[0]));
    if (Drive >= L'A' && Drive <= L'Z' && !DriveReady(Drive) && !ILIsEqual(FullPIDL, DrivesPIDL)) {
      SetPath(DrivesPIDL, nullptr, 0);
      return true;
    }
  }
  if (!IsDesktopPIDL(FullPIDL)) {
    PFSItem Up = MakeUpDirItem();
    if (Up) FItems.insert(FItems.begin(), Up);
  }
  OnlineStorageFolder = !Path.empty() && (IsPathInSyncRoot(Path) || IsSyncRootPath(Path));
  for (int i = 0; i < Count(); ++i) FItems[static_cast<size_t>(i)]->IndexInList = i;
  if (LVSync) {
    LVSync->BeginUpdate();
    LVSync->SetItemsCount(Count());
  }
  PathIsVirtualFolder = IsPIDLOutsideFileSystem(FullPIDL);
  if (WindowsVersionCode > 16 && LibrariesPIDL && !IsDesktopPIDL(LibrariesPIDL) &&
      ILIsParent(LibrariesPIDL, FullPIDL, FALSE))
    PathIsVirtualFolder = ILIsEqual(LibrariesPIDL, FullPIDL) != FALSE;
  if (IsDesktopPIDL(FullPIDL)) ContainsAtLeast1Virtual = false;
  if (Count() > 0) SetFocusedItem(0, false);
  // The column set is settled while the sort made while listing may still end its last merges:
  // that sort compares the texts it was handed, which the column set does not change, and the
  // check that takes its order (SortList) finds out when the rows are keyed otherwise now.
  UpdateColumnSet();
  // A listing that shows its first rows: the scroll bars for its final count and columns are
  // laid out meanwhile too, instead of at the end of the update (under Wine the bars' frame
  // change and paint take several milliseconds).
  if (LVSync && SelectPosition == 0 && !Focus.get()) LVSync->LayOutScrollBars();
  EndSortAhead(true);
  if (Count() > 1) SortList(FSortColumnIndex);
  if (LVSync) LVSync->EndUpdate();
  SetFocusedItem(SelectPosition, true);
  if (Focus.get()) FocusChild(Focus.get());
  RefreshAlternativeView();
  return true;
}

bool TIShellFolderList::FocusChild(PItemIDList PIDL) {
  // A child of the listed folder is found by the bytes of its last id (what the shell's own
  // comparison does first), or, without a byte match, by the full comparison.
  const bool Child = [&] {
    TPIDL Parent(GetParentPIDL(PIDL));
    return Parent && FullPIDL && ILIsEqual(Parent.get(), FullPIDL);
  }();
  // Only children of the listed folder are listed (besides ".."): anything else, such as the
  // ".." row's own folder, matches no row, and the full comparison of every row would only
  // end where this ends, at row 0.
  if (!Child) {
    if (!FItems.empty()) SetFocusedItem(0, true);
    return false;
  }
  PItemIDList Last = ILFindLastID(PIDL);
  for (int i = 0; i < Count(); ++i) {
    PFSItem Item = FItems[static_cast<size_t>(i)];
    if (!Item->IsUpDir && Item->ID && Item->ID->mkid.cb == Last->mkid.cb && memcmp(Item->ID, Last, Last->mkid.cb) == 0)
      return SetFocusedItem(i, true);
  }
  return SetFocusedByPidl(PIDL);
}

void TIShellFolderList::StartEarlyPass(const std::wstring& Folder) {
  FEarlyPass.reset();
  // A 32-bit process lists the system folder with the file-system redirection turned off for
  // its own thread only (FillList): its pass is not started ahead.
  if (IsWow64) return;
  FEarlyPass = std::make_unique<TDirectoryPass>(Folder, TDirectoryPass::TFirstQuery::OnReader);
}

std::unique_ptr<TDirectoryPass> TIShellFolderList::TakeEarlyPass(const std::wstring& Folder) {
  std::unique_ptr<TDirectoryPass> P = std::move(FEarlyPass);
  if (P && P->Folder() != Folder) P.reset();
  return P;
}

void TIShellFolderList::AskDriveReady(wchar_t Drive) {
  FDriveAsked.join();
  FDriveAskedFor = Drive;
  try {
    FDriveAsked = TKeptThread([this, Drive] { FDriveAskedReady = IsDriveReady(Drive); });
  } catch (...) {
    FDriveAskedFor = 0;  // asked when needed
  }
}

bool TIShellFolderList::DriveReady(wchar_t Drive) {
  if (FDriveAskedFor == Drive && FDriveAsked.joinable()) {
    FDriveAsked.join();
    return FDriveAskedReady;
  }
  return IsDriveReady(Drive);
}

PFSItem TIShellFolderList::MakeUpDirItem() {
  PItemIDList Parent = GetParentPIDL(FullPIDL);
  if (!Parent) return nullptr;
  PFSItem Up = NewFSItem();
  Up->FullID = Parent;
  IShellFolder* Folder = nullptr;
  PCUITEMID_CHILD Last = nullptr;
  if (SUCCEEDED(SHBindToParent(Parent, IID_IShellFolder, reinterpret_cast<void**>(&Folder), &Last)) && Folder) {
    Up->ShellFolder = Folder;
    Up->ID = const_cast<PItemIDList>(Last);
  } else {
    Up->ID = ILFindLastID(Parent);
    TPIDL Grand{GetParentPIDL(Parent)};
    if (!Grand.get() || Grand.get()->mkid.cb == 0) {
      Up->ShellFolder = DesktopFolder;
      if (DesktopFolder) DesktopFolder->AddRef();
    } else if (DesktopFolder) {
      DesktopFolder->BindToObject(Grand.get(), nullptr, IID_IShellFolder, reinterpret_cast<void**>(&Up->ShellFolder));
    }
  }
  Up->IsUpDir = true;
  Up->DisplayName = L"..";
  GetDisplayNameOfChild(Up->ShellFolder, Up->ID, SHGDN_NORMAL, Up->Ext().TypeName);
  if (Parent->mkid.cb == 0) GetDisplayNameOfChild(DesktopFolder, Parent, SHGDN_NORMAL, Up->Ext().TypeName);
  SFGAOF A = ChildAttributes(Up->ShellFolder, Up->ID, SFGAO_FOLDER | SFGAO_FILESYSTEM);
  Up->IsFolder = (A & SFGAO_FOLDER) != 0 || Parent->mkid.cb == 0;
  Up->IsFileSystem = (A & SFGAO_FILESYSTEM) != 0;
  Up->Empty = true;
  if (UpDirThumbnail && UpDirThumbnail->HasBitmap()) {
    auto Holder = std::make_shared<TThumbRequestFormats>();
    Holder->SetBitmap(static_cast<HBITMAP>(CopyImage(UpDirThumbnail->Bitmap(), IMAGE_BITMAP, 0, 0, 0)));
    BITMAP B{};
    if (GetObjectW(UpDirThumbnail->Bitmap(), sizeof(B), &B)) {
      Holder->Width = B.bmWidth;
      Holder->Height = B.bmHeight;
    }
    Up->ThumbRqstFrmt = Holder;
  }
  Up->ThumbExtractionStatus = tesExtractedIfAny;
  Up->ThumbIsForViewOnly = true;
  Up->LVSize = LVSizeNone;
  Up->TextColor = NoTextColor;
  Up->Ext().sInfoTip = GetLangConstant(L"QZListParentFolder");
  Up->OverlayIndex = -1;
  return Up;
}

void TIShellFolderList::ResetListing() {
  if (LVSync) LVSync->SetItemsCount(0);
  ClearFSItems();
  NbrOfFolders = NbrOfFiles = TotFileSize = NbrOfSelectedItems = TotSelectedItemSize = 0;
  ContainsAtLeast1Virtual = false;
  OnlineStorageFolder = false;
}

bool TIShellFolderList::FillList(HWND Owner, IShellFolder* Folder, bool EnumThroughShell, PItemIDList PIDL) {
  if (!Folder || !PIDL) return false;
  TPIDL Clone{ILClone(PIDL)};
  // No answer of the previous listing may reach the items freed now.
  if (Requests) Requests->Flush(this);
  ResetListing();
  ForgetTypeNames();
  FIconIndexes.clear();
  FOverlaySupport = -1;
  std::wstring Name;
  GetPIDLParsingName(PIDL, Name);
  void* Redirection = nullptr;
  if (SystemFolderPIDL && ILIsParent(SystemFolderPIDL, PIDL, FALSE)) Redirection = DisableWow64Redirection();
  struct RedirectionGuard {
    void* C;
    ~RedirectionGuard() {
      if (C) RevertWow64Redirection(C);
    }
  } RG{Redirection};

  // A file-system folder that is gone (deleted while shown, a drive without medium) cannot be
  // listed, whatever the shell's enumerator says of it: the caller then shows its parent.
  if (Name.size() >= 3 && Name[1] == L':' && Name[2] == L'\\' && !DirectoryExists(Name)) return false;
  // A file-system folder is read in one pass over the directory, by both roads: the shell then
  // makes each child's id from its find data and is asked only what it alone knows (see
  // TShownNames). Its enumerator would hide just the items with the hidden attribute, as the
  // filter here does. Anything else, and a folder that cannot be read so, the shell lists alone.
  bool Listed = false;
  if (!Name.empty() && DirectoryExists(Name) && !IsDesktopPIDL(PIDL) && Name.rfind(L"\\\\", 0) != 0) {
    const std::wstring Dir = IncludeTrailingPathDelimiter(Name);
    // A big directory is read on a thread of its own while its entries become items here.
    std::unique_ptr<TDirectoryPass> Reading = TakeEarlyPass(Dir);
    if (!Reading) Reading = std::make_unique<TDirectoryPass>(Dir);
    TDirectoryPass& Pass = *Reading;
    if (!Pass.Opened()) {
      if (!EnumThroughShell) {
        if (Name.size() < 2 || Name.compare(Name.size() - 2, 2, L":\\") != 0) return false;
        Listed = true;
      }
    } else {
      // Each entry becomes an item as it is read: a big folder's find data are not held twice.
      TChildIds Ids(Folder);
      TShownNames Shown(Folder, EnumThroughShell);
      FFillFolder = Dir;
      // The rows are sorted by name while the directory is read on; a listing that does not
      // end here leaves nothing of that behind. One that ends here leaves the sort to end its
      // last merges while the location is described (SetPath ends it before the sort's
      // settings may change).
      BeginSortAhead();
      struct TSortAheadEnd {
        TIShellFolderList& M;
        bool Keep = false;
        ~TSortAheadEnd() {
          if (!Keep) M.EndSortAhead(false);
        }
      } SortAheadEnd{*this};
      bool DesktopIni = false;
      std::wstring ShownName;
      while (const WIN32_FIND_DATAW* Entry = Pass.Next()) {
        const WIN32_FIND_DATAW& FD = *Entry;
        if (wcscmp(FD.cFileName, L".") == 0 || wcscmp(FD.cFileName, L"..") == 0) continue;
        if (CompareStringOrdinal(FD.cFileName, -1, L"desktop.ini", -1, TRUE) == CSTR_EQUAL) DesktopIni = true;
        if (!ItemMatchesFilter(FD, FilterAttrs)) continue;
        if (!bShowHiddenSystem && (FD.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
        if (AddDirEntry(Folder, PIDL, FD, Ids, Shown, EnumThroughShell, ShownName)) {
          FeedSortAhead(false);
          // A big folder: the type names of the kinds read first are asked while it is read on,
          // so that its first rows rarely wait for the shell when they are drawn (NTFS reads a
          // directory in name order, so these are mostly the kinds of the first screen; other
          // file systems give a sample of the folder's kinds).
          if (Count() == kTypeNamesAheadFrom) AskTypeNamesOfRows(0, Count() - 1, kTypeNamesAheadKinds);
        }
      }
      FeedSortAhead(true);
      // A desktop.ini can give the folder's items names of their own: the shell names each (and
      // the folders' names sorted ahead no longer hold).
      if (DesktopIni && EnumThroughShell) {
        EndSortAhead(false);
        for (PFSItem Item : FItems) {
          GetDisplayNameOfChild(Folder, Item->ID, SHGDN_INFOLDER, ShownName);
          if (!ShownName.empty()) Item->DisplayName = ShownName;
        }
      }
      FFillFolder.clear();
      FPassListed = {FListGeneration, DesktopIni};
      SortAheadEnd.Keep = true;
      Listed = true;
    }
  }
  if (!Listed) {
    TComPtr<IEnumIDList> Enum;
    SHCONTF Flags = ListFlags | (bShowHiddenSystem ? HiddenFlags : 0);
    if (Folder->EnumObjects(Owner, Flags, &Enum) != S_OK || !Enum) return false;
    bool Failed = false;
    try {
      PItemIDList Child = nullptr;
      ULONG Fetched = 0;
      while (Enum->Next(1, &Child, &Fetched) == S_OK && Child) {
        TPIDL C{Child};
        WIN32_FIND_DATAW FD{};
        const bool FS = ChildAttributes(Folder, C.get(), SFGAO_FILESYSTEM) != 0;
        auto FindByName = [&] {
          std::wstring PN;
          GetDisplayNameOfChild(Folder, C.get(), SHGDN_FORPARSING, PN);
          if (PN.size() <= 3) return;
          WIN32_FIND_DATAW F2;
          if (TFindHandle(FindFirstFileW(PN.c_str(), &F2))) FD = F2;
        };
        if (FAILED(SHGetDataFromIDListW(Folder, C.get(), SHGDFIL_FINDDATA, &FD, sizeof(FD)))) {
          FD = WIN32_FIND_DATAW{};
          if (FS) FindByName();
        }
        if (!ItemMatchesFilter(FD, FilterAttrs)) continue;
        if (FS && FD.nFileSizeLow == 0xFFFFFFFF) FindByName();
        TPIDL Full{ILCombine(PIDL, C.get())};
        if (ChildAttributes(
                Folder, C.get(),
                SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_LINK | SFGAO_SHARE | SFGAO_STREAM | SFGAO_HASSUBFOLDER) == 0)
          ContainsAtLeast1Virtual = true;
        if (Full.get()) AddFSItem(Folder, Full.get(), FD, EnumThroughShell);
      }
    } catch (...) {
      Failed = true;
    }
    Enum.reset();
    if (Failed) return false;
  }

  FreePIDL(FullPIDL);
  FullPIDL = Clone.release();
  SimplePIDL = ILFindLastID(FullPIDL);
  if (FIShellFolder.get() != Folder) {
    Folder->AddRef();
    FIShellFolder.reset(Folder);
  }
  FIParentFolder.reset();
  TPIDL Parent{GetParentPIDL(FullPIDL)};
  if (Parent.get() && Parent.get()->mkid.cb != 0 && DesktopFolder)
    DesktopFolder->BindToObject(Parent.get(), nullptr, IID_IShellFolder, reinterpret_cast<void**>(&FIParentFolder));
  if (!FIParentFolder && DesktopFolder) {
    DesktopFolder->AddRef();
    FIParentFolder.reset(DesktopFolder);
  }
  return true;
}

void TIShellFolderList::AddFSItem(IShellFolder* Folder, PItemIDList PIDL, const WIN32_FIND_DATAW& FindData,
                                  bool ShellNames) {
  PItemIDList Full = ILClone(PIDL);
  if (!Full) return;
  PItemIDList Id = ILFindLastID(Full);
  std::wstring Name;
  if (!ShellNames && FindData.cFileName[0])
    Name = FindData.cFileName;
  else {
    GetDisplayNameOfChild(Folder, Id, SHGDN_INFOLDER, Name);
    if (Name.empty()) Name = FindData.cFileName;
  }
  SFGAOF A = ChildAttributes(Folder, Id, SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_SHARE | SFGAO_LINK);
  AppendFSItem(Folder, Full, FindData, std::move(Name), A);
}

void TIShellFolderList::AppendFSItem(IShellFolder* Folder, PItemIDList FullID, const WIN32_FIND_DATAW& FindData,
                                     std::wstring&& DisplayName, SFGAOF A) {
  std::unique_ptr<TFSItem, void (*)(TFSItem*)> Item(NewFSItem(), [](TFSItem* I) { DisposeFSItem(I); });
  Item->FullID = FullID;
  Item->ID = ILFindLastID(Item->FullID);
  Item->ShellFolder = Folder;
  if (Folder) Folder->AddRef();
  Item->DisplayName = std::move(DisplayName);
  // A child of a file-system folder read from the directory: its parsing name is the folder's
  // path and its name; asking the shell would give the same text at many times the cost.
  if (!FFillFolder.empty() && FindData.cFileName[0])
    Item->FullPath = FFillFolder + FindData.cFileName;
  else
    GetDisplayNameOfChild(Folder, Item->ID, SHGDN_FORPARSING, Item->FullPath);
  Item->ImageIndex = -1;
  if (Item->DisplayName.empty() && Item->FullPath.rfind(L"::{", 0) == 0) {
    Item->DisplayName = GetCLSIDDisplayName(Item->FullPath);
    if (Item->DisplayName.empty()) Item->DisplayName = Item->FullPath;
  }
  Item->SetFileData(FindData);
  Item->LVSize = LVSizeNotComputed;
  Item->TextColor = NoTextColor;
  Item->IsFileSystem = (A & SFGAO_FILESYSTEM) != 0;
  if (Item->IsFileSystem && FindData.dwFileAttributes != 0)
    Item->IsFolder = (FindData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  else if (IsWow64 && ControlPanelPIDL && ILIsParent(ControlPanelPIDL, Item->FullID, TRUE))
    Item->IsFolder = false;
  else
    Item->IsFolder = (A & SFGAO_FOLDER) != 0;
  Item->IsShared = (A & SFGAO_SHARE) != 0;
  Item->IsLink = (A & SFGAO_LINK) != 0;
  // The thumbnail holder is made when a thumbnail is first asked for: most rows never are.
  if (Item->IsFolder)
    ++NbrOfFolders;
  else
    ++NbrOfFiles;
  TotFileSize += GetSizeFromFindData(FindData, true);
  Add(Item.release());
}

void TIShellFolderList::UpdateColumnSet() {
  TQZColumnHeader* H = Headers();
  if (H) H->SetIsOnlineStorageFolder(OnlineStorageFolder);
  bool Default = (!PathIsVirtualFolder && !ContainsAtLeast1Virtual) || IsDesktopPIDL(FullPIDL) || !H ||
                 !FIShellFolder || H->GetColumnsTitles(FIShellFolder.get(), FullPIDL) == -1;
  if (H) {
    if (Default)
      H->InsertDefaultColumnHeaders();
    else
      H->ApplyColumnTitles(PathIsVirtualFolder);
  }
  const bool Shell = !Default;
  const bool Changed = Shell != FLastColumnsShell;
  FLastColumnsShell = Shell;
  if (Changed && ColumnSetChanged) ColumnSetChanged();
}

bool TIShellFolderList::UsesShellColumns() const {
  TQZColumnHeader* H = Headers();
  return H ? !H->IsDefaultColumns : FLastColumnsShell;
}

bool TIShellFolderList::ColumnsAreShell() { return UsesShellColumns(); }
bool TIShellFolderList::ColumnIsDate(int C) { return !UsesShellColumns() && (C == 4 || C == 5 || C == 6); }
bool TIShellFolderList::ColumnIsSize(int C) { return !UsesShellColumns() && (C == 1 || C == 2); }

void TIShellFolderList::GetColumnText(PFSItem Item, int Column, std::wstring& Text) {
  if (const std::wstring* T = ColumnTextInItem(Item, Column))
    Text = *T;
  else
    Text.clear();
}

const std::wstring* TIShellFolderList::SortAheadText(PFSItem Item, int Column) {
  // A folder read from its directory shows the plain columns, whose first is the file name.
  return Column == 0 && !FFillFolder.empty() ? &Item->FileData.cFileName : nullptr;
}

const std::wstring* TIShellFolderList::ColumnTextInItem(PFSItem Item, int Column) {
  if (UsesShellColumns()) {
    if (Column != 0 && Column >= 0 && Column < static_cast<int>(Item->VirtColDetails().size()))
      return &Item->VirtColDetails()[static_cast<size_t>(Column)];
    return &Item->DisplayName;
  }
  switch (Column) {
    case 0: return &Item->FileData.cFileName;
    case 3: return &Item->TypeName();
    case 7: return &Item->LVAttrs();
    default: return nullptr;
  }
}

void TIShellFolderList::GetColumnDate(PFSItem Item, int Column, FILETIME& Time) {
  Time = Column == 5   ? Item->FileData.ftLastAccessTime
         : Column == 6 ? Item->FileData.ftCreationTime
                       : Item->FileData.ftLastWriteTime;
}

int64 TIShellFolderList::GetColumnSize(PFSItem Item, int Column) {
  if (Column == 2)
    return Item->LVSize == LVSizeNotComputed
               ? static_cast<int64>((static_cast<std::uint64_t>(Item->FileData.nFileSizeHigh) << 32) |
                                    Item->FileData.nFileSizeLow)
               : Item->LVSize;
  if (Column == 1) return Item->OnlineStorageStatus;
  return 0;
}

void TIShellFolderList::SortList(int ColumnIndex) {
  if (FItems.empty()) return;
  // Sorting moves items, it frees none: the focused item is found again by its address (a PIDL
  // comparison per row costs the shell far more than the sort).
  PFSItem Focused = GetFSItem(static_cast<int>(FocusedIndex));
  FSortColumnIndex = ColumnIndex;
  SortItems();
  SetHeaderIcon(ColumnIndex, FSortOrderAsc);
  for (int i = 0; i < Count(); ++i) FItems[static_cast<size_t>(i)]->IndexInList = i;
  if (Focused) SetFocusedItem(Focused->IndexInList, true);
}

int TIShellFolderList::ComparePIDLs(int ColumnIndex, PItemIDList PIDL1, PItemIDList PIDL2) {
  if (!FIShellFolder) return 0;
  HRESULT R = FIShellFolder->CompareIDs(static_cast<LPARAM>(ColumnIndex), PIDL1, PIDL2);
  return static_cast<std::int8_t>(static_cast<std::uint32_t>(R) & 0xFF);
}

// ---------------------------------------------------------------------------------------------
// Navigation from the list

void TIShellFolderList::ReReadSource() {
  PFSItem F = GetFSItem(static_cast<int>(FocusedIndex));
  TPIDL Focus{F && F->FullID ? ILClone(F->FullID) : nullptr};
  TPIDL Here{FullPIDL ? ILClone(FullPIDL) : nullptr};
  // The selection and the view's scroll position survive the new listing; items that are gone
  // drop out of the selection.
  std::unordered_map<std::wstring, bool> WasSelected;
  for (PFSItem Item : FItems)
    if (Item->Selected && !Item->IsUpDir)
      WasSelected[Item->FullPath.empty() ? Item->DisplayName : Item->FullPath] = true;
  POINT Offset = LVSync ? LVSync->GetScrollOffset() : POINT{0, 0};
  if (!ReReadChangedEntries(Focus.get())) SetPath(Here.get(), Focus.get(), 0);
  if (!WasSelected.empty())
    for (PFSItem Item : FItems)
      if (!Item->IsUpDir && WasSelected.count(Item->FullPath.empty() ? Item->DisplayName : Item->FullPath))
        Item->Selected = true;
  if (LVSync) {
    LVSync->SetScrollOffset(Offset);
    LVSync->RepaintAll();
  }
}

// ---------------------------------------------------------------------------------------------
// Refreshing only the entries that changed
//
// A folder watcher that knows which entries changed spares a big folder its full listing: each
// named entry is looked up on the disk, its old row (if any) removed and a new row made by the
// listing's own steps (filters, hidden items, child id, shown name and attributes), and placed
// where the current sort puts it by the model's own comparison. Wherever the result could differ
// from a full listing the caller lists the folder anew: names that differ only in letter case
// from other rows, ties in the sort, a desktop.ini (it can rename the items), folders the shell
// lists or describes itself, and anything the disk answers unexpectedly.

void TIShellFolderList::SetChangedEntries(std::vector<std::wstring> Names) {
  FChangedEntries = std::move(Names);
  FHasChangedEntries = true;
  FChangedEntriesGeneration = FListGeneration;
}

namespace {

std::wstring UpperName(std::wstring S) {
  CharUpperBuffW(S.data(), static_cast<DWORD>(S.size()));
  return S;
}

// The entry Name of the folder Dir as a listing reads it. False when the disk's answer is not a
// plain "there" or "not there".
bool LookUpEntry(const std::wstring& Dir, const std::wstring& Name, bool& Found, WIN32_FIND_DATAW& FD) {
  Found = false;
  TFindHandle H(FindFirstFileW((Dir + Name).c_str(), &FD));
  if (!H) {
    const DWORD E = GetLastError();
    return E == ERROR_FILE_NOT_FOUND || E == ERROR_PATH_NOT_FOUND || E == ERROR_NO_MORE_FILES;
  }
  Found = true;
  return true;
}

}  // namespace

bool TIShellFolderList::ReReadChangedEntries(PItemIDList Focus) {
  if (!FHasChangedEntries) return false;
  FHasChangedEntries = false;
  std::vector<std::wstring> Names = std::move(FChangedEntries);
  FChangedEntries.clear();
  std::sort(Names.begin(), Names.end());
  Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
  if (Names.empty() || FChangedEntriesGeneration != FListGeneration) return false;
  // Only what the listing reads from the directory itself, shown with the plain columns (and
  // with no alternative view holding the rows while they change).
  if (!FullPIDL || IsDesktopPIDL(FullPIDL) || !FIShellFolder || PathIsVirtualFolder || ContainsAtLeast1Virtual ||
      OnlineStorageFolder || UsesShellColumns() || FItems.empty() || !FItems[0]->IsUpDir || AlternativeView())
    return false;
  if (SystemFolderPIDL && ILIsParent(SystemFolderPIDL, FullPIDL, FALSE)) return false;
  std::wstring Folder;
  GetPIDLParsingName(FullPIDL, Folder);
  if (Folder.empty() || Folder.rfind(L"\\\\", 0) == 0 || !DirectoryExists(Folder)) return false;
  const std::wstring Dir = IncludeTrailingPathDelimiter(Folder);
  // The rows must come from the directory's own listing, one without a desktop.ini that names
  // the items (asking the disk for a name it does not hold costs a scan of the whole directory
  // under Wine, so the listing's answer is kept).
  if (FPassListed.Generation != FListGeneration || (EnumFileSystemTroughShell && FPassListed.DesktopIni)) return false;

  std::unordered_set<std::wstring> Reported, ReportedUpper;
  std::vector<size_t> Lengths;
  for (const std::wstring& N : Names) {
    if (N.empty() || N == L"." || N == L".." || N.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos) return false;
    if (CompareStringOrdinal(N.c_str(), -1, L"desktop.ini", -1, TRUE) == CSTR_EQUAL) return false;
    Reported.insert(N);
    ReportedUpper.insert(UpperName(N));
    if (std::find(Lengths.begin(), Lengths.end(), N.size()) == Lengths.end()) Lengths.push_back(N.size());
  }
  // The rows of the reported names go; a row whose name differs from one of them in letter case
  // only leaves the lookup below unsure of which entry the disk means.
  std::vector<bool> Gone(FItems.size(), false);
  size_t GoneCount = 0;
  for (size_t i = 1; i < FItems.size(); ++i) {
    const std::wstring& N = FItems[i]->FileData.cFileName;
    if (std::find(Lengths.begin(), Lengths.end(), N.size()) == Lengths.end()) continue;
    if (Reported.count(N)) {
      Gone[i] = true;
      ++GoneCount;
    } else if (ReportedUpper.count(UpperName(N))) {
      return false;
    }
  }
  // What the disk holds now under each name. A name the disk does not hold costs a scan of the
  // whole directory under Wine: past a bound, the full listing is the faster road.
  const ULONGLONG LookUpStart = GetTickCount64();
  std::vector<WIN32_FIND_DATAW> Present;
  for (const std::wstring& N : Names) {
    if (GetTickCount64() - LookUpStart > ChangedEntriesLookUpMs) return false;
    bool Found = false;
    WIN32_FIND_DATAW FD;
    if (!LookUpEntry(Dir, N, Found, FD)) return false;
    if (!Found) continue;
    if (N != FD.cFileName) {
      // The disk answered with another letter case (a case-only rename, whose new name is
      // reported too) or another name altogether (an 8.3 name).
      if (Reported.count(FD.cFileName)) continue;
      return false;
    }
    if (!ItemMatchesFilter(FD, FilterAttrs)) continue;
    if (!bShowHiddenSystem && (FD.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
    Present.push_back(FD);
  }

  // From here on rows change. A folder-size walk in progress ends, as with a new listing.
  CalcDirSizeContinue = false;
  ++FListGeneration;
  FPassListed.Generation = FListGeneration;
  BoldedListItem = nullptr;
  FocusedIndex = 0;
  NbrOfSelectedItems = TotSelectedItemSize = 0;
  if (GoneCount) {
    size_t Kept = 0;
    for (size_t i = 0; i < FItems.size(); ++i) {
      PFSItem Item = FItems[i];
      if (!Gone[i]) {
        FItems[Kept++] = Item;
        continue;
      }
      if (Item->IsFolder)
        --NbrOfFolders;
      else
        --NbrOfFiles;
      TotFileSize -= GetSizeFromFindData(Item->FileData.ToFindData(), true);
      DisposeFSItem(Item);
    }
    FItems.resize(Kept);
  }
  // The ".." row is made anew as a listing makes it (it carries its folder's times).
  if (PFSItem Up = MakeUpDirItem()) {
    DisposeFSItem(FItems[0]);
    FItems[0] = Up;
  }
  // What a new listing does not carry over: focus, drop highlight, folder sizes summed, and the
  // details filled for the rows drawn so far (they are filled again as the rows are drawn, as
  // after a listing; the selection's figures count only rows with their details).
  for (size_t i = 0; i < FItems.size(); ++i) {
    PFSItem Item = FItems[i];
    Item->IndexInList = static_cast<int>(i);
    Item->Focused = Item->Bolded = false;
    if (Item->IsUpDir) continue;
    Item->Empty = true;
    Item->LVSize = LVSizeNotComputed;
  }

  // The new rows, made as the listing makes them, at the end for now.
  const size_t OldCount = FItems.size();
  {
    TChildIds Ids(FIShellFolder.get());
    TShownNames Shown(FIShellFolder.get(), EnumFileSystemTroughShell);
    FFillFolder = Dir;
    struct TFillFolderEnd {
      std::wstring& F;
      ~TFillFolderEnd() { F.clear(); }
    } FillFolderEnd{FFillFolder};
    std::wstring ShownName;
    for (const WIN32_FIND_DATAW& FD : Present)
      AddDirEntry(FIShellFolder.get(), FullPIDL, FD, Ids, Shown, EnumFileSystemTroughShell, ShownName);
  }

  // Each new row goes where the sort puts it; a tie leaves its place to the directory's order,
  // which only a full listing knows. A sort by another column than the name fills every row's
  // details first, as the sort after a listing does.
  if (FSortColumnIndex != 0) InitFSItems(0, Count() - 1);
  std::vector<PFSItem> Added(FItems.begin() + static_cast<std::ptrdiff_t>(OldCount), FItems.end());
  bool Tie = false;
  auto Less = [this, &Tie](PFSItem A, PFSItem B) {
    const int C = CompareFSItems(A, B);
    if (C == 0 && A != B) Tie = true;
    return C < 0;
  };
  std::sort(Added.begin(), Added.end(), Less);
  std::vector<size_t> At(Added.size());
  for (size_t k = 0; k < Added.size() && !Tie; ++k) {
    // The first old row after the new one (row 0, "..", stays on top).
    size_t Lo = 1, Hi = OldCount;
    while (Lo < Hi) {
      const size_t Mid = (Lo + Hi) / 2;
      const int C = CompareFSItems(FItems[Mid], Added[k]);
      if (C == 0) Tie = true;
      if (C > 0)
        Hi = Mid;
      else
        Lo = Mid + 1;
    }
    if (Lo > 1 && CompareFSItems(FItems[Lo - 1], Added[k]) == 0) Tie = true;
    At[k] = Lo;
  }
  if (Tie) return false;
  std::vector<PFSItem> Merged;
  Merged.reserve(FItems.size());
  for (size_t i = 0, k = 0; i <= OldCount; ++i) {
    while (k < Added.size() && At[k] == i) Merged.push_back(Added[k++]);
    if (i < OldCount) Merged.push_back(FItems[i]);
  }
  FItems.swap(Merged);
  for (size_t i = 0; i < FItems.size(); ++i) FItems[i]->IndexInList = static_cast<int>(i);

  // The view and the focus as after a listing: the view forgets the rows it has set up, so that
  // each row it draws is filled again.
  if (LVSync) {
    LVSync->BeginUpdate();
    LVSync->SetItemsCount(0);
    LVSync->SetItemsCount(Count());
    LVSync->EndUpdate();
  }
  SetFocusedItem(0, true);
  if (Focus) FocusChild(Focus);
  RefreshAlternativeView();
  return true;
}

void TIShellFolderList::Back() {
  TPIDL Parent{FullPIDL && FullPIDL->mkid.cb != 0 ? GetParentPIDL(FullPIDL) : nullptr};
  if (!Parent.get()) {
    if (Beep) Beep();
    return;
  }
  TPIDL Left{ILClone(FullPIDL)};
  SetPath(Parent.get(), Left.get(), 0);
}

void TIShellFolderList::ListViewKeyDown(WORD& Key, TShiftState) {
  if (Key == VK_BACK)
    Back();
  else if (Key == VK_RETURN)
    ListViewDblClick();
}

void TIShellFolderList::ListViewDblClick() {
  PFSItem Item = GetFSItemFocused();
  if (!Item) return;
  if (Item->IsUpDir) {
    Back();
    return;
  }
  if (Item->IsFolder) {
    TPIDL Target{ILClone(Item->FullID)};
    SetPath(Target.get(), nullptr, 0);
    return;
  }
  if (Item->IsLink) {
    TPIDL Target{GetShellLinkTargetPIDL(Item->FullPath)};
    if (Target.get()) {
      if (IsPIDLFolder(Target.get())) {
        try {
          SetPath(Target.get(), nullptr, 0);
          if (LVSync) LVSync->SetFocusedItemIndex(0);
        } catch (...) {
          // a link to a folder that cannot be opened leaves the pane where it is
        }
      } else if (OpenItem) {
        OpenItem(Item);
      } else {
        ShellExecutePIDL(OwnerWindow, Item->FullID, std::wstring(), SW_SHOWNORMAL);
      }
      return;
    }
  }
  if (OpenItem) {
    OpenItem(Item);
    return;
  }
  SetCurrentDirectoryW(Path.c_str());
  if (!OpenImageInPhotosApp(OwnerWindow, Item->FullPath))
    ShellExecutePIDL(OwnerWindow, Item->FullID, std::wstring(), SW_SHOWNORMAL);
  SetCurrentDirectoryW(L"c:\\");
}

std::wstring TIShellFolderList::GetItemName(PFSItem FSItem, bool FullPath) {
  if (!FSItem) return {};
  if (!FullPath) return FSItem->FileData.cFileName;
  std::wstring Name;
  GetDisplayNameOfChild(FSItem->ShellFolder, FSItem->ID, SHGDN_FORPARSING, Name);
  return Name;
}

std::wstring TIShellFolderList::GetItemName(int Index, bool FullPath) {
  return GetItemName(GetFSItem(Index), FullPath);
}

std::wstring TIShellFolderList::GetItemName(bool FullPath) {
  PFSItem Item = GetFSItemFocused();
  std::wstring Name = GetItemName(Item, FullPath);
  if (FullPath && Name.empty() && Item) Name = Item->FullPath;
  return Name;
}

// ---------------------------------------------------------------------------------------------
// Typed paths and the small enumerators

bool TIShellFolderList::IsThisPathRelative(std::wstring& RelativePath) {
  if (Path.empty()) return false;
  const std::wstring Base = IncludeTrailingPathDelimiter(Path);
  std::wstring Variants[4];
  Variants[0] = RelativePath;
  size_t B = RelativePath.find_first_not_of(L' ');
  Variants[1] = B == std::wstring::npos ? std::wstring() : RelativePath.substr(B);
  size_t E = RelativePath.find_last_not_of(L' ');
  Variants[2] = E == std::wstring::npos ? std::wstring() : RelativePath.substr(0, E + 1);
  Variants[3] = B == std::wstring::npos ? std::wstring() : RelativePath.substr(B, E - B + 1);
  for (const std::wstring& V : Variants)
    if (!V.empty() && DirectoryExists(Base + V + L"\\")) {
      RelativePath = V;
      return true;
    }
  return false;
}

bool TIShellFolderList::IsThisPathAbsolute(std::wstring& AbsolutePath) {
  return !AbsolutePath.empty() && DirectoryExists(AbsolutePath + L"\\");
}

bool TIShellFolderList::IsPathStillAvailable() { return IsPIDLPathAvailable(FullPIDL); }

bool TIShellFolderList::EnumeratePIDL(PItemIDList RootPIDL, bool, bool ShowHidden, TIDListArray& ItemList) {
  for (PItemIDList& P : ItemList) FreePIDL(P);
  ItemList.clear();
  if (!IsPIDLFolderNotFile(RootPIDL) || !DesktopFolder) return false;
  TComPtr<IShellFolder> Folder;
  if (IsDesktopPIDL(RootPIDL)) {
    DesktopFolder->AddRef();
    Folder.reset(DesktopFolder);
  } else if (FAILED(
                 DesktopFolder->BindToObject(RootPIDL, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&Folder))) ||
             !Folder) {
    return true;
  }
  TComPtr<IEnumIDList> Enum;
  SHCONTF Flags = SHCONTF_FOLDERS | (ShowHidden ? HiddenFlags : 0);
  if (Folder->EnumObjects(nullptr, Flags, &Enum) == S_OK && Enum) {
    PItemIDList Child = nullptr;
    ULONG Fetched = 0;
    while (Enum->Next(1, &Child, &Fetched) == S_OK && Child) {
      TPIDL C{Child};
      if (ChildAttributes(Folder.get(), C.get(), SFGAO_STREAM)) continue;
      if (PItemIDList Full = ILCombine(RootPIDL, C.get())) ItemList.push_back(Full);
    }
  }
  return true;
}

bool TIShellFolderList::EnumeratePath(const std::wstring& RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                                      TStringList& ItemList) {
  // The list is the caller's object: "freed" here means emptied.
  ItemList.Clear();
  std::wstring Folder = RootPath;
  size_t Slash = Folder.find_last_of(L'\\');
  std::wstring FolderPart = Slash == std::wstring::npos ? std::wstring() : Folder.substr(0, Slash + 1);
  if (!DirectoryExists(FolderPart.empty() ? RootPath : FolderPart)) return false;
  ItemList.SetSorted(false);
  ItemList.SetCaseSensitive(false);
  WIN32_FIND_DATAW FD;
  TFindHandle H(FindFirstFileW(RootPath.c_str(), &FD));
  if (H) {
    do {
      if (wcscmp(FD.cFileName, L".") == 0 || wcscmp(FD.cFileName, L"..") == 0) continue;
      if (OnlyFolder && !(FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      if (!ShowHidden && (FD.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
      ItemList.Add(FolderPart + FD.cFileName);
    } while (FindNextFileW(H.get(), &FD));
  }
  if (Sorted) ItemList.Sort();
  return true;
}

bool TIShellFolderList::HasSubFolder(const std::wstring& FullPath) {
  if (!DirectoryExists(FullPath)) return false;
  TAbsolutePIDL P(ILCreateFromPathW(FullPath.c_str()));
  if (!P) return false;
  TComPtr<IShellFolder> Folder;
  PCUITEMID_CHILD Last = nullptr;
  bool R = false;
  if (SUCCEEDED(SHBindToParent(P.get(), IID_IShellFolder, reinterpret_cast<void**>(&Folder), &Last)) && Folder)
    R = ChildAttributes(Folder.get(), const_cast<PItemIDList>(Last), SFGAO_HASSUBFOLDER) != 0;
  return R;
}

// ---------------------------------------------------------------------------------------------
// Row details, icons, thumbnails and tips

int TIShellFolderList::OverlayOf(PFSItem Item) {
  const bool ZeroIfNone = Item->IsShared && GlobalSettings::General::ForceSharedOverlay;
  // Folders without overlay handlers (every folder under Wine) are asked once per listing, not
  // once per row: binding the parent again for each row costs milliseconds in a big folder.
  if (Item->ShellFolder && Item->ShellFolder == FIShellFolder.get()) {
    if (FOverlaySupport < 0) {
      TComPtr<IShellIconOverlay> Ov;
      FOverlaySupport =
          SUCCEEDED(FIShellFolder->QueryInterface(IID_IShellIconOverlay, reinterpret_cast<void**>(&Ov))) && Ov;
    }
    if (!FOverlaySupport) return ZeroIfNone ? 0 : -1;
  }
  return GetOverlayIndexOfPIDL(Item->FullID, ZeroIfNone);
}

namespace {

// The kind an item's type name is kept under for its listing: the upper-case extension of a
// plain file, a backslash for a plain folder; empty for what is asked by item each time (links,
// programs, marked folders, virtual items).
std::wstring TypeNameKey(PFSItem Item) {
  const DWORD Attrs = Item->FileData.dwFileAttributes;
  const bool PlainFolder = Item->IsFolder && !(Attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
  const bool Plain = Item->IsFileSystem && (!Item->IsFolder || PlainFolder) && !Item->IsLink &&
                     Item->FileData.cFileName[0] && Attrs != 0;
  if (!Plain) return {};
  std::wstring Key = Item->IsFolder ? std::wstring(L"\\") : UpperExt(Item->FileData.cFileName);
  if (Key == L".EXE" || Key == L".LNK" || Key == L".URL") return {};
  return Key;
}

}  // namespace

void TIShellFolderList::ForgetTypeNames() {
  FTypeNamesAhead.clear();
  FTypeNames.clear();
}

void TIShellFolderList::TypeNameOf(PFSItem Item) {
  // A plain file's type follows from its extension alone, and a plain folder's is that of every
  // folder (only folders marked read-only or system can describe themselves): the shell is asked
  // once per extension and listing. Links, programs and marked folders are asked each time.
  // Where the answer by extension reads exactly as the item's own (a described registered type,
  // a plain folder) it is taken: asking by item costs more the bigger the folder is.
  const std::wstring Key = TypeNameKey(Item);
  if (!Key.empty()) {
    if (auto It = FTypeNames.find(Key); It != FTypeNames.end()) {
      Item->Ext().TypeName = It->second;
      return;
    }
    for (const auto& Ahead : FTypeNamesAhead)
      if (Ahead->Take(Key, Item->Ext().TypeName)) {
        FTypeNames.emplace(Key, Item->TypeName());
        return;
      }
  }
  const WIN32_FIND_DATAW FindData = Item->FileData.ToFindData();
  if (Key.empty() || !GetTypeNameByExtension(FindData, Item->Ext().TypeName, TypeNamesWithExtension))
    GetTypeNameOfPIDL(Item->ShellFolder, Item->ID, Item->Ext().TypeName, TypeNamesWithExtension, FindData);
  if (!Key.empty()) FTypeNames.emplace(Key, Item->TypeName());
}

void TIShellFolderList::AskTypeNamesAhead(int FirstRow, int LastRow) {
  // Rows of virtual folders take the shell's own columns, not the type name (as InitFSItems).
  if ((PathIsVirtualFolder || ContainsAtLeast1Virtual) && !IsDesktopPIDL(FullPIDL)) return;
  AskTypeNamesOfRows(FirstRow, LastRow, static_cast<size_t>(-1));
}

bool TIShellFolderList::TypeNameAskedAhead(const std::wstring& Key) const {
  return std::any_of(FTypeNamesAhead.begin(), FTypeNamesAhead.end(),
                     [&Key](const auto& Ahead) { return Ahead->Asked(Key); });
}

void TIShellFolderList::AskTypeNamesOfRows(int FirstRow, int LastRow, size_t MaxKinds) {
  std::vector<TTypeNamesAhead::TAsk> Asks;
  for (int i = std::max(FirstRow, 0); i <= LastRow && i < Count() && Asks.size() < MaxKinds; ++i) {
    PFSItem Item = FItems[static_cast<size_t>(i)];
    if (!Item->Empty || Item->IsUpDir) continue;
    std::wstring Key = TypeNameKey(Item);
    if (Key.empty() || FTypeNames.count(Key) || TypeNameAskedAhead(Key) ||
        std::any_of(Asks.begin(), Asks.end(), [&Key](const TTypeNamesAhead::TAsk& A) { return A.Key == Key; }))
      continue;
    Asks.push_back(
        {std::move(Key), Item->FileData.ToFindData(), TAbsolutePIDL(TypeNameQueryPIDL(Item->ShellFolder, Item->ID))});
  }
  if (!Asks.empty()) FTypeNamesAhead.push_back(std::make_unique<TTypeNamesAhead>(std::move(Asks)));
}

void TIShellFolderList::InitFSItems(int StartIndex, int EndIndex) {
  TQZColumnHeader* H = Headers();
  const bool ShellDetails =
      (PathIsVirtualFolder || ContainsAtLeast1Virtual) && !IsDesktopPIDL(FullPIDL) && H && H->Count() > 0;
  for (int i = std::max(StartIndex, 0); i <= EndIndex && i < Count(); ++i) {
    PFSItem Item = FItems[static_cast<size_t>(i)];
    if (!Item->Empty) continue;
    Item->Bolded = false;
    if (Item->IsUpDir) {
      Item->ImageIndex = UpDirIconIndex;
      Item->ThumbExtractionStatus = tesExtractedIfAny;
    } else {
      Item->OverlayIndex = OverlayOf(Item);
      Item->IsGhosted = (Item->FileData.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
      Item->IsNTFSCompressed = (Item->FileData.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED) != 0;
      const WIN32_FIND_DATAW FindData = Item->FileData.ToFindData();
      if (Item->LVSize < 0) Item->LVSize = GetSizeFromFindData(FindData, false);
      if (ShellDetails) {
        H->GetColumnDetails(Item->ShellFolder, Item->ID, Item->FullID, Item);
      } else {
        TypeNameOf(Item);
        Item->GotTypeName = true;
        TFSItemExt& Ext = Item->Ext();
        GetModifiedDateText(FindData, Ext.LVModifDate);
        GetAccessedDateText(FindData, Ext.LVAccessDate);
        GetCreatedDateText(FindData, Ext.LVCreatDate);
        AttributesToText(FindData, Ext.LVAttrs);
      }
    }
    Item->Empty = false;
  }
}

void TIShellFolderList::ListviewGetText(unsigned Index, int Column, std::wstring& CellText,
                                        std::uint8_t FormatSizeSetting) {
  if (Index >= FItems.size()) return;
  PFSItem Item = FItems[Index];
  if (Column == 0) {
    if (!PathIsVirtualFolder && GlobalSettings::Files::AlternateNames && Index != 0 &&
        Item->cAlternateFileName()[0] != 0 && Item->cAlternateFileName()[0] != L' ')
      CellText = Item->cAlternateFileName();
    else
      CellText = Item->DisplayName;
    return;
  }
  if (UsesShellColumns()) {
    if (Column > 0 && Column < static_cast<int>(Item->VirtColDetails().size()))
      CellText = Item->VirtColDetails()[static_cast<size_t>(Column)];
    return;
  }
  switch (Column) {
    case 2:
      CellText = Item->LVSize == LVSizeFolder ? GetLangConstant(L"QZListDirType")
                 : Item->LVSize == LVSizeNone ? std::wstring()
                 : Item->LVSize == LVSizeNotComputed
                     ? std::wstring()
                     : FormatFileSize(FormatSizeSetting, static_cast<double>(Item->LVSize));
      break;
    case 3: CellText = Item->IsUpDir ? GetLangConstant(L"QZListUpDirType") : Item->TypeName(); break;
    case 4: CellText = Item->LVModifDate(); break;
    case 5: CellText = Item->LVAccessDate(); break;
    case 6: CellText = Item->LVCreatDate(); break;
    case 7: CellText = Item->LVAttrs(); break;
    default: CellText.clear();
  }
}

void TIShellFolderList::GetHintText(unsigned ItemIndex, std::wstring& MyHintText) {
  if (ItemIndex >= FItems.size()) return;
  PFSItem Item = FItems[ItemIndex];
  if (Item->IsUpDir) {
    MyHintText = GetLangConstant(L"QZListParentFolder") + L" (" + Item->TypeName() + L")";
    return;
  }
  if (!Item->sInfoTip().empty()) {
    MyHintText = Item->sInfoTip();
    return;
  }
  auto CompressedLine = [&]() -> std::wstring {
    if (Item->LVAttrs().find(L'C') == std::wstring::npos || !FileExists(Item->FullPath)) return {};
    std::uint64_t OnDisk = GetCompressedSize(Item->FullPath);
    if (OnDisk == static_cast<std::uint64_t>(-1)) return {};
    return L"\r\n" + GetLangConstantFmt(L"QZListCompressedHint", {FormatFileSize(5, static_cast<double>(OnDisk))});
  };
  std::wstring Header = Item->FileData.cFileName[0] ? std::wstring(Item->FileData.cFileName) : Item->DisplayName;
  std::wstring Tip;
  GetInfoTipOfChild(Item->ShellFolder, Item->ID, Tip, Header);
  if (!Tip.empty()) Tip += CompressedLine();
  if (!Item->IsFileSystem || Item->IsFolder) {
    TQZColumnHeader* H = Headers();
    if (Tip.empty() && PathIsVirtualFolder && H) {
      for (int c = 0; c < H->Count(); ++c) {
        if (c) Tip += L"\r\n";
        Tip += H->ColumnItem(c)->Name + L": ";
        if (c < static_cast<int>(Item->VirtColDetails().size())) Tip += Item->VirtColDetails()[static_cast<size_t>(c)];
      }
    }
  } else if (Tip.empty()) {
    Tip = std::wstring(Item->FileData.cFileName) + L"\r\n" + Item->TypeName() + L"\r\n" +
          FormatFileSize(5, static_cast<double>(std::max<int64>(Item->LVSize, 0))) + CompressedLine();
  }
  Item->Ext().sInfoTip = Tip;
  MyHintText = Tip;
}

int TIShellFolderList::GenericIconIndex(const std::wstring& Key, bool Open, DWORD Attrs) {
  // The generic icon depends on the type alone (and on being a folder): asked once per listing,
  // not for every row painted.
  const bool Dir = (Attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  std::wstring K = std::wstring(1, Open ? L'o' : L'c') + (Dir ? L'd' : L'f') + Key;
  auto It = FIconIndexes.find(K);
  if (It != FIconIndexes.end()) return It->second;
  const int Index = GetSysIconIndexOfName(Key, Open, Attrs);
  FIconIndexes.emplace(std::move(K), Index);
  return Index;
}

void TIShellFolderList::CreateRightIcone(int ItemIndex) {
  PFSItem Item = GetFSItem(ItemIndex);
  if (!Item) return;
  if (Item->ImageIndex < 0 && !Item->IconIsExtracting) {
    std::wstring FileName = Item->FileData.cFileName;
    std::wstring Key = UpperExt(FileName.empty() ? Item->FullPath : FileName);
    if (Key.empty()) Key = FileName;
    const DWORD Attrs = Item->FileData.dwFileAttributes;
    Item->ImageIndex = Key.empty() ? -1 : GenericIconIndex(Key, false, Attrs);
    // Types whose icon is their own (programs, icons, cursors, messages), folders, links and
    // virtual items are asked of the shell in the background; every other type's generic icon
    // is final.
    static const std::wstring OwnIcons = L";;.EXE;.ANI;.ICO;.CUR;.MSG;";
    const bool Own = (!Key.empty() && OwnIcons.find(L";" + Key + L";") != std::wstring::npos) || Item->IsFolder ||
                     !Item->IsFileSystem || PathIsVirtualFolder || Item->IsLink || Item->ImageIndex < 0;
    if (Own) {
      Item->OverlayIndex = -1;
      Item->ClosedImageIndex = Item->ImageIndex;
      Item->OpenImageIndex = -1;
      Item->IconIsExtracting = true;
      SendItemRequest(rqShellIcon, rqShellIconPriority, Item);
      if (Item->IsFolder) Item->OpenImageIndex = GenericIconIndex(Key, true, Attrs);
    } else {
      Item->OpenImageIndex = Item->ImageIndex;
      Item->OverlayIndex = OverlayOf(Item);
      Item->ClosedImageIndex = Item->ImageIndex;
    }
  }
  if (OnlineStorageFolder && Item->OnlineStorageStatus == OnlineStatusNotAsked && !Item->OnlineStatusIsExtracting) {
    Item->OnlineStatusIsExtracting = true;
    SendItemRequest(rqOnlineStatus, rqOnlineStatusPriority, Item);
  }
}

bool TIShellFolderList::GenerateThumbnail(unsigned ItemIndex, bool AllowIcons) {
  PFSItem Item = GetFSItem(static_cast<int>(ItemIndex));
  if (!Item) return false;
  if (Item->ThumbExtractionStatus != tesNothing) return true;
  Item->ThumbIsForViewOnly = false;
  if (Item->IsUpDir || (Item->IsFolder && !GlobalSettings::Thumbnails::ExtractForFolder)) return false;
  ThumbnailSourceOrder = static_cast<std::uint8_t>(GlobalSettings::Thumbnails::IExtractPrior);
  Item->ThumbExtractionStatus = tesExtracting;
  if (!Item->ThumbRqstFrmt) Item->ThumbRqstFrmt = std::make_shared<TThumbRequestFormats>();
  Item->ThumbRqstFrmt->Width = GlobalSettings::Thumbnails::Size;
  Item->ThumbRqstFrmt->Height = GlobalSettings::Thumbnails::Size;
  Item->ThumbRqstFrmt->AllowIcon = AllowIcons;
  SendItemRequest(rqThumbnail, rqThumbnailPriority, Item, GlobalSettings::Thumbnails::Size,
                  GlobalSettings::Thumbnails::Size, AllowIcons);
  return true;
}

void TIShellFolderList::ThumbnailWithoutPicture(PFSItem Item) {
  if (Item->ImageIndex == -1) Item->ImageIndex = GetIconIndexOfChild(Item->ShellFolder, Item->ID, Item->FullID);
  if (!Item->ThumbRqstFrmt) Item->ThumbRqstFrmt = std::make_shared<TThumbRequestFormats>();
  int W = Item->ThumbRqstFrmt->Width > 0 ? Item->ThumbRqstFrmt->Width : GlobalSettings::Thumbnails::Size;
  int H = Item->ThumbRqstFrmt->Height > 0 ? Item->ThumbRqstFrmt->Height : GlobalSettings::Thumbnails::Size;
  if (Item->ImageIndex < 0) return;
  std::unique_ptr<TBitmap> Bmp = GetSysImageListBitmap(Item->ImageIndex, W, H, ilsJumbo);
  if (!Bmp) return;
  Item->ThumbRqstFrmt->SetBitmap(Bmp->ReleaseHandle());
  Item->ThumbIsForViewOnly = Item->ThumbRqstFrmt->HasBitmap();
}

void TIShellFolderList::AfterThumbnailResult() {
  if (LargeReportView && RelayoutView) RelayoutView();
}

void TIShellFolderList::WMCommonThreadCallback(TModelRequestResult& Result) {
  TCommonFrmLVModel::WMCommonThreadCallback(Result);
  if (Result.Id != rqShellIcon) return;
  if (PFSItem Item = FindListedRequestItem(Result); Item && Item->OverlayIndex == -1)
    Item->OverlayIndex = OverlayOf(Item);
}

void TIShellFolderList::LanguageHasChanged() {
  if (TQZColumnHeader* H = Headers()) H->SetDefaultColumnsTitles();
  UpdateColumnSet();
  for (PFSItem Item : FItems)
    if (!Item->IsUpDir && Item->HasExt()) Item->Ext().sInfoTip.clear();
  if (!FItems.empty() && FItems[0]->IsUpDir) FItems[0]->Ext().sInfoTip = GetLangConstant(L"QZListParentFolder");
}
