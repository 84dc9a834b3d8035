/*
 * Keeps the desktop's IShellFolder and PIDLs of several special folders for the whole run, and
 * offers the shell queries the panes build on: paths, PIDLs and their text form, display and
 * parsing names, attribute tests, icons, overlays, info tips, type names, local dates and drop
 * effects. InitPIDLGlobals fills the globals once; a static owner object calls it at start-up and
 * frees them at program end. Most queries on an absolute PIDL bind its parent folder through
 * BindToParentFolder (wrapped by TBoundParent) and then ask about the last item. FreePIDL leaves
 * the held globals alone, so callers may pass any of them to it.
 */
#include "foundation/shell/libQZPIDLFcts.h"

#include <shlwapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "foundation/shell/clsQZKnownFoldersManager.h"
#include "foundation/shell/libQZPIDLText.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "platform/rtl/CoTaskMem.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/OwnedPIDL.h"

// Root of every parse and every absolute name query. PathToPIDL returns null while it is missing.
// It holds one reference, taken by SHGetDesktopFolder and released by the static owner.
IShellFolder* DesktopFolder = nullptr;
PItemIDList DesktopPIDL = nullptr;
PItemIDList DesktopDirectoryPIDL = nullptr;
PItemIDList DrivesPIDL = nullptr;
PItemIDList NetworkPIDL = nullptr;
PItemIDList RecycleBinPIDL = nullptr;
PItemIDList ControlPanelPIDL = nullptr;
IShellFolder* ControlPanelParentFolder = nullptr;
// Points into ControlPanelPIDL's own memory, so it is never freed on its own; the owner only
// clears it.
PItemIDList ControlPanelLastID = nullptr;
PItemIDList SystemFolderPIDL = nullptr;
PItemIDList LibrariesPIDL = nullptr;
// Set at the end of the first InitPIDLGlobals even when some lookups failed, so later calls
// neither repeat nor retry them.
bool PIDLGlobalsReady = false;

namespace {

// Shift-state bits of the control layer.
constexpr unsigned kssShift = 1, kssAlt = 2, kssCtrl = 4, kssLeft = 8, kssRight = 16, kssMiddle = 32;

// The known-folder ID that LibrariesPIDL is asked for.
const GUID FOLDERID_QZLibraries = {0xA302545D, 0xDEFF, 0x464B, {0xAB, 0xE8, 0x61, 0xC8, 0x64, 0x8D, 0x93, 0x9B}};

// The attribute mask is in/out: passing only Bit keeps the shell from working out the other
// attributes. A null folder or child, or a failed call, counts as "not set".
bool ChildHasAttribute(IShellFolder* Folder, PItemIDList RelPIDL, SFGAOF Bit) {
  if (!Folder || !RelPIDL) return false;
  SFGAOF a = Bit;
  PCUITEMID_CHILD child = RelPIDL;
  if (FAILED(Folder->GetAttributesOf(1, &child, &a))) return false;
  return (a & Bit) != 0;
}

// Empty when the name cannot be had, because GetDisplayNameOfChild clears it first.
std::wstring ParsingNameThroughDesktop(PItemIDList PIDL) {
  std::wstring n;
  GetDisplayNameOfChild(DesktopFolder, PIDL, SHGDN_FORPARSING, n);
  return n;
}

// True when PIDL is SystemFolderPIDL or lies below it (only meaningful under WOW64).
bool IsUnderSystemFolder(PItemIDList PIDL) {
  if (!SystemFolderPIDL || !PIDL) return false;
  return ILIsParent(SystemFolderPIDL, PIDL, FALSE) != FALSE;
}

// Fills Target only while it is null, so a repeated init does not leak. The shell's PIDL is freed
// by its holder after being cloned, and Target owns the clone.
void GetSpecialFolderClone(PItemIDList& Target, int CSIDL) {
  if (Target) return;
  TAbsolutePIDL p;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL, &p)) && p) Target = ILClone(p.get());
}

// Each held PIDL and interface pointer is cleared and handed to a temporary holder, which releases
// it at the end of that statement. ControlPanelLastID is only cleared because it lives inside
// ControlPanelPIDL, which is freed just before.
struct TPIDLGlobalsOwner {
  TPIDLGlobalsOwner() { InitPIDLGlobals(); }
  ~TPIDLGlobalsOwner() {
    PItemIDList* held[] = {&DesktopPIDL,    &DesktopDirectoryPIDL, &DrivesPIDL,       &NetworkPIDL,
                           &RecycleBinPIDL, &LibrariesPIDL,        &ControlPanelPIDL, &SystemFolderPIDL};
    for (PItemIDList* p : held) TAbsolutePIDL(std::exchange(*p, nullptr));
    ControlPanelLastID = nullptr;
    TComPtr<IShellFolder>(std::exchange(ControlPanelParentFolder, nullptr));
    TComPtr<IShellFolder>(std::exchange(DesktopFolder, nullptr));
  }
} PIDLGlobalsOwner;

// The parent folder of an absolute PIDL, a reference of its own released when this goes.
struct TBoundParent {
  TComPtr<IShellFolder> Owned;
  // May be the desktop even when Hr failed: the binder falls back to it. Callers that must not
  // accept this check Hr.
  IShellFolder* Folder = nullptr;
  PItemIDList Last = nullptr;
  HRESULT Hr = E_FAIL;
  explicit TBoundParent(PItemIDList PIDL) {
    Hr = BindToParentFolder(PIDL, DesktopFolder, Owned, Last);
    Folder = Owned.get();
  }
};

}  // namespace

// Each step fills only a global that is still empty. The control panel is parsed from its
// namespace name first, and the CSIDL lookup is used only when that gives nothing.
void InitPIDLGlobals() {
  if (PIDLGlobalsReady) return;
  // This may run at static start-up before the OS unit's own initialiser: IsWow64 must be known
  // before the System32 PIDL is taken with redirection off.
  InitWindowsOSFunctions();
  if (!DesktopFolder) SHGetDesktopFolder(&DesktopFolder);
  GetSpecialFolderClone(DesktopPIDL, CSIDL_DESKTOP);
  GetSpecialFolderClone(DesktopDirectoryPIDL, CSIDL_DESKTOPDIRECTORY);
  GetSpecialFolderClone(DrivesPIDL, CSIDL_DRIVES);
  GetSpecialFolderClone(NetworkPIDL, CSIDL_NETWORK);
  GetSpecialFolderClone(RecycleBinPIDL, CSIDL_BITBUCKET);
  if (!ControlPanelPIDL) {
    try {
      // A throw from the parse is treated like a null result, so the CSIDL fallback below still
      // runs.
      ControlPanelPIDL = PathToPIDL(nullptr, L"::{26EE0668-A00A-44D7-9371-BEB064C98683}");
    } catch (...) {
      ControlPanelPIDL = nullptr;
    }
    if (ControlPanelPIDL) {
      TComPtr<IShellFolder> parent;
      PItemIDList last = nullptr;
      // The parent folder's reference and the last ID are kept until program end; the ID stays
      // valid as long as ControlPanelPIDL does.
      if (SUCCEEDED(BindToParentFolder(ControlPanelPIDL, DesktopFolder, parent, last)) && parent) {
        ControlPanelParentFolder = parent.release();
        ControlPanelLastID = last;
      }
    } else {
      GetSpecialFolderClone(ControlPanelPIDL, CSIDL_CONTROLS);
    }
  }
  if (!SystemFolderPIDL) {
    // Redirection is off only around this one lookup and restored at once, so the thread's other
    // file calls keep it.
    void* cookie = DisableWow64Redirection();
    GetSpecialFolderClone(SystemFolderPIDL, CSIDL_SYSTEM);
    RevertWow64Redirection(cookie);
  }
  if (!LibrariesPIDL) {
    PItemIDList p = nullptr;
    // SHGetKnownFolderIDList's allocation is kept as it is; on failure LibrariesPIDL stays null.
    if (SUCCEEDED(SHGetKnownFolderIDList(FOLDERID_QZLibraries, 0, nullptr, &p))) LibrariesPIDL = p;
  }
  PIDLGlobalsReady = true;
}

// The caller owns the returned PIDL. The result is null when there is no desktop folder, when the
// parse fails, or when a missing Unix-style path is refused.
PItemIDList PathToPIDL(HWND Owner, const std::wstring& Path) {
  if (!DesktopFolder) return nullptr;
  std::wstring p = Path;
  // The "\\?\" prefix is stripped, so "\\?\C:\x" is parsed as "C:\x".
  if (p.rfind(L"\\\\?\\", 0) == 0) p.erase(0, 4);
  // A path of the Unix namespace ("/home/x"): Wine's desktop folder parses those, and faults in
  // doing so when the path does not exist (an access violation inside the shell). Nothing is
  // lost by asking only for what exists: such a path names nothing to browse.
  if (p.size() >= 1 && p[0] == L'/' && p.rfind(L"//", 0) != 0 &&
      GetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES)
    return nullptr;
  PItemIDList r = nullptr;
  ULONG eaten = 0;
  // ParseDisplayName takes a writable buffer; p is a copy, so the caller's Path is not touched.
  // The count of eaten characters is not used.
  if (FAILED(DesktopFolder->ParseDisplayName(Owner, nullptr, p.data(), &eaten, &r, nullptr))) return nullptr;
  return r;
}

// Name is cleared first, so every failure, thrown exceptions included, leaves it empty.
// StrRetToStrW needs RelPIDL for a STRRET that is an offset into the item. Only parsing names go
// through ExpandKnownFolderGUIDs.
void GetDisplayNameOfChild(IShellFolder* Folder, PItemIDList RelPIDL, DWORD Flags, std::wstring& Name) {
  Name.clear();
  if (!Folder) return;
  try {
    STRRET sr{};
    if (FAILED(Folder->GetDisplayNameOf(RelPIDL, Flags, &sr))) return;
    TCoTaskString s;
    if (FAILED(StrRetToStrW(&sr, RelPIDL, &s)) || !s) return;
    Name = s.get();
    if (Flags & SHGDN_FORPARSING) {
      std::wstring expanded;
      ExpandKnownFolderGUIDs(Name, expanded);
      Name = expanded;
    }
  } catch (...) {
    Name.clear();
  }
}

// A null PIDL fails the bind with no folder and gives an empty name. A one-item PIDL is asked of
// the desktop itself.
void GetPIDLDisplayName(PItemIDList PIDL, std::wstring& Name) {
  Name.clear();
  TBoundParent Parent(PIDL);
  if (FAILED(Parent.Hr) && !Parent.Folder) return;
  GetDisplayNameOfChild(Parent.Folder, Parent.Last, SHGDN_NORMAL, Name);
}

void GetPathDisplayName(const std::wstring& Path, std::wstring& Name) {
  Name.clear();
  TPIDL p(PathToPIDL(nullptr, Path));
  if (!p) return;
  GetPIDLDisplayName(p.get(), Name);
}

// The desktop answers parsing names for multi-item absolute PIDLs, so no bind is needed here.
void GetPIDLParsingName(PItemIDList PIDL, std::wstring& Name) {
  Name.clear();
  if (!PIDL) return;
  GetDisplayNameOfChild(DesktopFolder, PIDL, SHGDN_FORPARSING, Name);
}

void GetSpecialFolderParsingName(int CSIDL, std::wstring& Path) {
  Path.clear();
  PItemIDList Raw = nullptr;
  GetSpecialFolderPIDL(Raw, CSIDL);
  TPIDL p(Raw);
  if (!p) return;
  GetPIDLParsingName(p.get(), Path);
}

// Unlike GetSpecialFolderClone, this always replaces PIDL. It is null when the CSIDL has no
// location, and otherwise the caller owns the clone.
void GetSpecialFolderPIDL(PItemIDList& PIDL, int CSIDL) {
  PIDL = nullptr;
  TAbsolutePIDL p;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL, &p)) && p) PIDL = ILClone(p.get());
}

void GetKnownFolderPIDL(PItemIDList& PIDL, const GUID& FolderID) {
  PIDL = nullptr;
  PItemIDList p = nullptr;
  if (SUCCEEDED(SHGetKnownFolderIDList(FolderID, 0, nullptr, &p))) PIDL = p;
}

void GetKnownFolderPath(const GUID& FolderID, std::wstring& Path) {
  Path.clear();
  TCoTaskString p;
  if (SUCCEEDED(SHGetKnownFolderPath(FolderID, 0, nullptr, &p)) && p) Path = p.get();
}

// LastID points into PIDL's memory and is valid only as long as PIDL is. Folder is the lent
// desktop, with no added reference, for a one-item PIDL or when the bind fails. Example:
// desktop→drives→C:→Windows is bound as the folder of desktop→drives→C:, with LastID "Windows".
HRESULT BindToParentFolder(PItemIDList PIDL, IShellFolder* RootFolder, IShellFolder*& Folder, PItemIDList& LastID) {
  Folder = nullptr;
  LastID = nullptr;
  if (!PIDL) return E_POINTER;
  LastID = ILFindLastID(PIDL);
  if (LastID == PIDL) {
    Folder = DesktopFolder;
    return S_OK;
  }
  IShellFolder* root = RootFolder ? RootFolder : DesktopFolder;
  if (!root) return E_FAIL;
  TAbsolutePIDL parent(ILClone(PIDL));
  if (!parent) return E_OUTOFMEMORY;
  ILRemoveLastID(parent.get());
  HRESULT hr = root->BindToObject(parent.get(), nullptr, IID_IShellFolder, reinterpret_cast<void**>(&Folder));
  // The failed HRESULT is still returned alongside this fallback, so callers can tell a real
  // parent from the desktop.
  if (!Folder) Folder = DesktopFolder;
  return hr;
}

HRESULT BindToParentFolder(PItemIDList PIDL, IShellFolder* RootFolder, TComPtr<IShellFolder>& Folder,
                           PItemIDList& LastID) {
  Folder.reset();
  IShellFolder* F = nullptr;
  const HRESULT hr = BindToParentFolder(PIDL, RootFolder, F, LastID);
  // The desktop folder is only lent: the caller's holder gets a reference of its own.
  if (F && F == DesktopFolder) F->AddRef();
  Folder.reset(F);
  return hr;
}

// The caller owns the clone. A one-item PIDL gives an empty PIDL, which is the desktop.
PItemIDList GetParentPIDL(PItemIDList PIDL) {
  if (!PIDL) return nullptr;
  PItemIDList p = ILClone(PIDL);
  if (!p) return nullptr;
  ILRemoveLastID(p);
  return p;
}

// Compares pointers, not content: an equal clone of a held PIDL is not held and will be freed.
bool IsHeldPIDL(PItemIDList PIDL) {
  return PIDL && (PIDL == DesktopPIDL || PIDL == DesktopDirectoryPIDL || PIDL == DrivesPIDL || PIDL == NetworkPIDL ||
                  PIDL == RecycleBinPIDL || PIDL == ControlPanelPIDL || PIDL == ControlPanelLastID ||
                  PIDL == SystemFolderPIDL || PIDL == LibrariesPIDL);
}

// The variable is nulled in every case, so a second call does nothing.
void FreePIDL(PItemIDList& PIDL) {
  if (PIDL && !IsHeldPIDL(PIDL)) ILFree(PIDL);
  PIDL = nullptr;
}

void PIDLToBytes(PItemIDList PIDL, std::string& Bytes) {
  Bytes.clear();
  if (!PIDL) return;
  // ILGetSize counts the terminating zero-length ID, so the bytes form a complete PIDL.
  UINT size = ILGetSize(PIDL);
  Bytes.assign(reinterpret_cast<const char*>(PIDL), size);
}

void PIDLToString(PItemIDList PIDL, std::wstring& Text) {
  std::string b;
  PIDLToBytes(PIDL, b);
  Text = PIDLBytesToText(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
}

PItemIDList StringToPIDL(const std::wstring& Text) {
  std::vector<std::uint8_t> bytes;
  if (!ParsePIDLText(Text, bytes)) return nullptr;
  // Allocated with CoTaskMemAlloc, so ILFree and the PIDL holders can free it. The result is null
  // when the text does not parse.
  void* mem = CoTaskMemAlloc(bytes.size());
  if (!mem) return nullptr;
  memcpy(mem, bytes.data(), bytes.size());
  return static_cast<PItemIDList>(mem);
}

void WritePIDLTextChunks(TCustomIniFile& Ini, const std::wstring& Section, const std::wstring& Prefix,
                         const std::wstring& Text) {
  auto chunks = SplitPIDLTextChunks(Text);
  // Keys are numbered from 1, as ReadPIDLTextChunks asks for them.
  for (size_t j = 0; j < chunks.size(); ++j)
    Ini.WriteString(Section, PIDLTextChunkKey(Prefix, static_cast<int>(j) + 1), chunks[j]);
}

std::wstring ReadPIDLTextChunks(TCustomIniFile& Ini, const std::wstring& Section, const std::wstring& Prefix) {
  const std::wstring none;
  // A missing key reads as empty text.
  return JoinPIDLTextChunks([&](int j) { return Ini.ReadString(Section, PIDLTextChunkKey(Prefix, j), none); });
}

// Each of these asks the parent folder for one SFGAO bit of one child; a null folder or child
// gives false.
bool IsChildFolder(IShellFolder* F, PItemIDList R) { return ChildHasAttribute(F, R, SFGAO_FOLDER); }
bool IsChildLink(IShellFolder* F, PItemIDList R) { return ChildHasAttribute(F, R, SFGAO_LINK); }
bool IsChildGhosted(IShellFolder* F, PItemIDList R) { return ChildHasAttribute(F, R, SFGAO_GHOSTED); }
bool IsChildShared(IShellFolder* F, PItemIDList R) { return ChildHasAttribute(F, R, SFGAO_SHARE); }
bool IsChildFileSystem(IShellFolder* F, PItemIDList R) { return ChildHasAttribute(F, R, SFGAO_FILESYSTEM); }
bool CanRenameChild(IShellFolder* F, PItemIDList R) { return ChildHasAttribute(F, R, SFGAO_CANRENAME); }
bool HasChildSubFolders(IShellFolder* F, PItemIDList R) { return ChildHasAttribute(F, R, SFGAO_HASSUBFOLDER); }
bool CanMoveChild(IShellFolder* F, PItemIDList R) { return ChildHasAttribute(F, R, SFGAO_CANMOVE); }
bool CanLinkChild(IShellFolder* F, PItemIDList R) { return ChildHasAttribute(F, R, SFGAO_CANLINK); }
bool CanCopyChild(IShellFolder* F, PItemIDList R) { return ChildHasAttribute(F, R, SFGAO_CANCOPY); }
bool CanDeleteChild(IShellFolder* F, PItemIDList R) { return ChildHasAttribute(F, R, SFGAO_CANDELETE); }
bool IsChildDropTarget(IShellFolder* F, PItemIDList R) {
  // The desktop PIDL is taken as a drop target without asking the folder.
  if (R && R == DesktopPIDL) return true;
  return ChildHasAttribute(F, R, SFGAO_DROPTARGET);
}

namespace {
// FailWhenUnbound decides whether a failed bind may still be answered by the desktop fallback.
// IsPIDLFolder allows it; the link and file-system tests do not.
template <class Test>
bool TestAbsolute(PItemIDList PIDL, Test T, bool FailWhenUnbound) {
  TBoundParent Parent(PIDL);
  if (FailWhenUnbound && FAILED(Parent.Hr)) return false;
  return Parent.Folder && T(Parent.Folder, Parent.Last);
}
}  // namespace

bool IsPIDLFolder(PItemIDList PIDL) { return PIDL && TestAbsolute(PIDL, IsChildFolder, false); }
bool IsPIDLLink(PItemIDList PIDL) { return PIDL && TestAbsolute(PIDL, IsChildLink, true); }
bool IsPIDLFileSystem(PItemIDList PIDL) { return PIDL && TestAbsolute(PIDL, IsChildFileSystem, true); }

// IShellIcon answers without reading file information. Only S_OK counts, because another success
// code gives no usable index. Otherwise the small system-image index comes from SHGetFileInfoW on
// the absolute PIDL, and it is -1 when both fail.
int GetIconIndexOfChild(IShellFolder* Folder, PItemIDList RelPIDL, PItemIDList AbsPIDL) {
  if (Folder && RelPIDL) {
    TComPtr<IShellIcon> si;
    if (SUCCEEDED(Folder->QueryInterface(IID_IShellIcon, reinterpret_cast<void**>(&si))) && si) {
      int idx = -1;
      HRESULT hr = si->GetIconOf(RelPIDL, GIL_FORSHELL, &idx);
      si.reset();
      if (hr == S_OK) return idx;
    }
  }
  if (AbsPIDL) {
    SHFILEINFOW fi{};
    if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(AbsPIDL), 0, &fi, sizeof(fi),
                       SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_SHELLICONSIZE))
      return fi.iIcon;
  }
  return -1;
}

int GetIconIndexOfPIDL(PItemIDList PIDL) {
  if (!PIDL) return -1;
  TBoundParent Parent(PIDL);
  return GetIconIndexOfChild(Parent.Folder, Parent.Last, PIDL);
}

int GetIconIndexOfPath(const std::wstring& Path) {
  // ILCreateFromPathW gives no PIDL for a path it cannot resolve, and then the result is -1.
  TAbsolutePIDL p(ILCreateFromPathW(Path.c_str()));
  if (!p) return -1;
  return GetIconIndexOfPIDL(p.get());
}

int GetOverlayIndexOfPIDL(PItemIDList PIDL, bool ZeroIfNone) {
  int r = -1;
  if (PIDL) {
    TBoundParent Parent(PIDL);
    if (Parent.Folder) {
      TComPtr<IShellIconOverlay> ov;
      if (SUCCEEDED(Parent.Folder->QueryInterface(IID_IShellIconOverlay, reinterpret_cast<void**>(&ov))) && ov) {
        int idx = 0;
        // The overlay index comes back one-based, and one is subtracted: 2 becomes 1. No overlay
        // or a failure leaves -1.
        if (SUCCEEDED(ov->GetOverlayIndex(Parent.Last, &idx))) r = idx - 1;
      }
    }
  }
  if (ZeroIfNone && r == -1) r = 0;
  return r;
}

// Returns true whenever a folder and a child are given, even with no tip.
bool GetInfoTipOfChild(IShellFolder* Folder, PItemIDList RelPIDL, std::wstring& Tip, const std::wstring& Header) {
  Tip.clear();
  if (!Folder || !RelPIDL) return false;
  TComPtr<IQueryInfo> qi;
  PCUITEMID_CHILD child = RelPIDL;
  if (SUCCEEDED(Folder->GetUIObjectOf(nullptr, 1, &child, IID_IQueryInfo, nullptr, reinterpret_cast<void**>(&qi))) &&
      qi) {
    TCoTaskString s;
    if (SUCCEEDED(qi->GetInfoTip(0, &s)) && s) Tip = s.get();
  }
  // Header is put on a line of its own above the tip unless the tip already starts with it,
  // ignoring case. Example: Header "a.txt" and tip "Size: 3 KB" give "a.txt\nSize: 3 KB".
  if (!Tip.empty() && !Header.empty() && !AnsiSameText(Tip.substr(0, Header.size()), Header))
    Tip = Header + L"\n" + Tip;
  return true;
}

bool IsFindDataDirectory(const WIN32_FIND_DATAW& FindData) {
  return (FindData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int64 GetSizeFromFindData(const WIN32_FIND_DATAW& FindData, bool ZeroIfNegative) {
  int64 r;
  // Zero attributes give -2 and a folder gives -1, the same codes as GetFileSizeByName. A file
  // joins the two halves: high 1 and low 5 give 4294967301.
  if (FindData.dwFileAttributes == 0)
    r = -2;
  else if (IsFindDataDirectory(FindData))
    r = -1;
  else
    r = static_cast<int64>((static_cast<uint64>(FindData.nFileSizeHigh) << 32) | FindData.nFileSizeLow);
  if (ZeroIfNegative && r < 0) r = 0;
  return r;
}

// SHGFI_USEFILEATTRIBUTES lets the shell answer from the extension alone, so the file need not
// exist. "txt" and ".txt" both become ".txt" and give "[.txt] " plus the type. An empty name
// becomes "." and is asked as AnyFilePseudoName, which gives the bare type.
void GetFileTypeName(const std::wstring& NameOrExtension, DWORD Attributes, std::wstring& TypeName) {
  TypeName.clear();
  try {
    SHFILEINFOW Info{};
    if (Attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Every folder has the same type: ask about one that surely exists.
      wchar_t Exe[MAX_PATH];
      DWORD N = GetModuleFileNameW(nullptr, Exe, MAX_PATH);
      std::wstring Folder = ExtractFileDir(std::wstring(Exe, N));
      if (SHGetFileInfoW(Folder.c_str(), FILE_ATTRIBUTE_DIRECTORY, &Info, sizeof(Info), SHGFI_TYPENAME))
        TypeName = Info.szTypeName;
      return;
    }
    std::wstring Name = NameOrExtension;
    if (!StartsStr(L".", Name)) Name = L"." + Name;
    bool Pseudo = false;
    if (Name == L".") {
      Name = AnyFilePseudoName;
      Pseudo = true;
    }
    if (!SHGetFileInfoW(Name.c_str(), FILE_ATTRIBUTE_NORMAL, &Info, sizeof(Info),
                        SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
      return;
    if (Pseudo)
      TypeName = Info.szTypeName;
    else
      TypeName = L"[" + AnsiLowerCase(Name) + L"] " + Info.szTypeName;
  } catch (...) {
    TypeName.clear();
  }
}

namespace {

// The type column's text for a file asked with its extension: "[.ext]  " and the shell's type.
std::wstring TypeTextWithExtension(const std::wstring& Ext, const std::wstring& Type) {
  // Two spaces follow the bracket here, where GetFileTypeName puts one.
  return L"[" + AnsiLowerCase(Ext) + L"]  " + Type;
}

}  // namespace

// The caller owns the result. When the folder cannot report its own PIDL, the relative PIDL is
// cloned as it is, and the shell then reads it from the desktop.
PItemIDList TypeNameQueryPIDL(IShellFolder* Folder, PItemIDList RelPIDL) {
  // The item's absolute PIDL is not known here; the shell answers the type name of a child
  // through its parent folder's PIDL combined with the child.
  PItemIDList abs = nullptr;
  TComPtr<IPersistFolder2> pf;
  if (Folder && SUCCEEDED(Folder->QueryInterface(IID_IPersistFolder2, reinterpret_cast<void**>(&pf))) && pf) {
    TAbsolutePIDL parent;
    if (SUCCEEDED(pf->GetCurFolder(&parent)) && parent) abs = ILCombine(parent.get(), RelPIDL);
  }
  if (!abs && RelPIDL) abs = ILClone(RelPIDL);
  return abs;
}

void GetTypeNameOfQueryPIDL(PItemIDList QueryPIDL, std::wstring& TypeName, bool WithExtension,
                            const WIN32_FIND_DATAW& FindData) {
  TypeName.clear();
  try {
    if (QueryPIDL) {
      SHFILEINFOW fi{};
      if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(QueryPIDL), 0, &fi, sizeof(fi), SHGFI_PIDL | SHGFI_TYPENAME))
        TypeName = fi.szTypeName;
    }
  } catch (...) {
    TypeName.clear();
  }
  const bool folder = IsFindDataDirectory(FindData);
  // A file without an extension in the WithExtension branch keeps the bare type, with neither a
  // bracket nor a leading space.
  if (TypeName.empty()) {
    // The type of any file of that extension ("[.ext] " and the type), or of any folder.
    GetFileTypeName(folder ? std::wstring() : ExtractFileExt(FindData.cFileName), FindData.dwFileAttributes, TypeName);
  } else if (WithExtension && !folder) {
    const std::wstring ext = ExtractFileExt(FindData.cFileName);
    if (!ext.empty()) TypeName = TypeTextWithExtension(ext, TypeName);
  } else {
    TypeName = L" " + TypeName;
  }
}

void GetTypeNameOfPIDL(IShellFolder* Folder, PItemIDList RelPIDL, std::wstring& TypeName, bool WithExtension,
                       const WIN32_FIND_DATAW& FindData) {
  TAbsolutePIDL abs;
  try {
    // A throw while the PIDL is built leaves it null, so the type comes from the extension or
    // folder fallback.
    abs.reset(TypeNameQueryPIDL(Folder, RelPIDL));
  } catch (...) {
    abs.reset();
  }
  GetTypeNameOfQueryPIDL(abs.get(), TypeName, WithExtension, FindData);
}

namespace {

// The default value of a key under HKEY_CLASSES_ROOT; empty when there is none.
std::wstring ClassesRootDefault(const std::wstring& Key) {
  wchar_t Buf[260];
  // The size is in bytes, as RegGetValueW counts it. A value longer than 260 characters fails the
  // call and reads as empty.
  DWORD Size = sizeof(Buf);
  if (RegGetValueW(HKEY_CLASSES_ROOT, Key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, Buf, &Size) != ERROR_SUCCESS)
    return {};
  return Buf;
}

}  // namespace

// Returns false whenever the item's own query must decide. That is the case when the extension is
// under two characters, when ExtractFileExt and PathFindExtensionW disagree, when there is no
// ProgID, or when the ProgID has no description.
bool GetTypeNameByExtension(const WIN32_FIND_DATAW& FindData, std::wstring& TypeName, bool WithExtension) {
  TypeName.clear();
  std::wstring Shell;
  if (IsFindDataDirectory(FindData)) {
    // Every plain folder has the type of the program's own folder.
    GetFileTypeName(std::wstring(), FILE_ATTRIBUTE_DIRECTORY, Shell);
    if (Shell.empty()) return false;
    TypeName = L" " + Shell;
    return true;
  }
  // The shell names the type of a file whose extension has a registered type with a description
  // from that description, asked by item or by name; an unknown type is named differently by the
  // two queries, so those stay with the item's own.
  const std::wstring Ext = ExtractFileExt(FindData.cFileName);
  if (Ext.size() < 2 || !AnsiSameText(Ext, PathFindExtensionW(FindData.cFileName))) return false;
  const std::wstring ProgId = ClassesRootDefault(Ext);
  if (ProgId.empty() || ClassesRootDefault(ProgId).empty()) return false;
  try {
    SHFILEINFOW Info{};
    if (!SHGetFileInfoW(FindData.cFileName, FindData.dwFileAttributes, &Info, sizeof(Info),
                        SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
      return false;
    Shell = Info.szTypeName;
  } catch (...) {
    return false;
  }
  // The item's query may pass its text through the ANSI code page.
  if (Shell.empty() || std::any_of(Shell.begin(), Shell.end(), [](wchar_t C) { return C > 0x7F; })) return false;
  TypeName = WithExtension ? TypeTextWithExtension(Ext, Shell) : L" " + Shell;
  return true;
}

namespace {

// The system's conversion to local time looks the time zone up on every call: under Wine that is
// tens of microseconds a date, the most of a listing's details (three dates a row). The offset of
// local time to UTC is asked once per quarter of an hour met, at its first and its last millisecond:
// where both agree it holds for the whole quarter (zones change at most once in that time, and
// only at whole minutes of a quarter hour); a quarter with a change in it is converted date by
// date. The offsets are kept in a small table shared by all threads, each entry one atomic word,
// and for a minute at most, so that a change of the time zone is seen within a minute.
class TLocalOffsets {
 public:
  // The local time of Utc (100 ns units since 1601), false when the system cannot convert it.
  bool ToLocal(std::uint64_t Utc, std::uint64_t& Local) {
    const std::uint64_t Slot = Utc / QuarterHour;
    const std::uint64_t Minute = (GetTickCount64() / 60000) & StampMask;
    std::atomic<std::uint64_t>& Entry = FEntries[Slot % Size];
    std::uint64_t E = Entry.load(std::memory_order_relaxed);
    // An entry is used only when it is valid (bit 0), is for this quarter (bits 33 and up) and was
    // stamped in the current tick minute (bits 1 to 20). An entry from an earlier minute is
    // therefore asked again.
    if (!(E & 1) || (E >> 33) != Slot || ((E >> 1) & StampMask) != Minute) {
      // The last instant the system tells apart is the quarter's last millisecond.
      std::int64_t First = 0, Last = 0;
      // The slot check keeps Slot within the 31 bits it has in an entry. Any quarter whose two
      // ends disagree is converted date by date and never cached.
      if (Slot >= (std::uint64_t{1} << 31) || !OffsetAt(Slot * QuarterHour, First) ||
          !OffsetAt((Slot + 1) * QuarterHour - MilliUnits, Last) || First != Last)
        return Convert(Utc, Local);
      // Offsets are whole minutes within a day either way.
      E = (Slot << 33) | (static_cast<std::uint64_t>(First / MinuteUnits + OffsetBias) << 21) | (Minute << 1) | 1;
      // An entry is one atomic word, so a reader sees an older or a newer entry whole and never a
      // mix of two.
      Entry.store(E, std::memory_order_relaxed);
    }
    const std::int64_t Offset = (static_cast<std::int64_t>((E >> 21) & 0xFFF) - OffsetBias) * MinuteUnits;
    // A negative offset wraps in the unsigned sum and so subtracts: −300 minutes takes 5 hours off
    // Utc.
    Local = Utc + static_cast<std::uint64_t>(Offset);
    return true;
  }

 private:
  // 15 minutes in 100-ns units, which is 9,000,000,000.
  static constexpr std::uint64_t QuarterHour = 15ull * 60 * 10000000;
  static constexpr std::int64_t MinuteUnits = 60ll * 10000000;
  static constexpr std::uint64_t MilliUnits = 10000;
  static constexpr std::int64_t OffsetBias = 2048;     // offsets of -2048..2047 minutes
  static constexpr std::uint64_t StampMask = 0xFFFFF;  // 20 bits of minutes
  static constexpr size_t Size = 1024;
  static bool Convert(std::uint64_t Utc, std::uint64_t& Local) {
    const FILETIME F{static_cast<DWORD>(Utc), static_cast<DWORD>(Utc >> 32)};
    SYSTEMTIME U, L;
    FILETIME LF;
    // SystemTimeToTzSpecificLocalTime with a null zone uses the current one. The SYSTEMTIME keeps
    // whole milliseconds, so any part below a millisecond is dropped.
    if (!FileTimeToSystemTime(&F, &U) || !SystemTimeToTzSpecificLocalTime(nullptr, &U, &L) ||
        !SystemTimeToFileTime(&L, &LF))
      return false;
    Local = (std::uint64_t(LF.dwHighDateTime) << 32) | LF.dwLowDateTime;
    return true;
  }
  static bool OffsetAt(std::uint64_t Utc, std::int64_t& Offset) {
    std::uint64_t Local;
    if (!Convert(Utc, Local)) return false;
    // Both instants asked are whole milliseconds, so the dropped sub-millisecond part never enters
    // the offset.
    Offset = static_cast<std::int64_t>(Local - Utc);
    // A whole number of minutes of less than a day and a half, as every zone's; else the system's
    // conversion is used date by date.
    return Offset % MinuteUnits == 0 && Offset / MinuteUnits > -OffsetBias && Offset / MinuteUnits < OffsetBias;
  }
  // Zero-initialised, so bit 0 is clear and every entry starts out empty.
  std::atomic<std::uint64_t> FEntries[Size] = {};
};

TLocalOffsets LocalOffsets;

}  // namespace

TDateTime FileTimeToLocalDateTime(const FILETIME& FileTime) {
  // An all-zero FILETIME means "no date" and gives 0; every failed step below also gives 0.
  if (FileTime.dwLowDateTime == 0 && FileTime.dwHighDateTime == 0) return 0;
  const std::uint64_t Utc = (std::uint64_t(FileTime.dwHighDateTime) << 32) | FileTime.dwLowDateTime;
  std::uint64_t LocalUnits;
  if (!LocalOffsets.ToLocal(Utc, LocalUnits)) return 0;
  const FILETIME LocalTime{static_cast<DWORD>(LocalUnits), static_cast<DWORD>(LocalUnits >> 32)};
  SYSTEMTIME local;
  if (!FileTimeToSystemTime(&LocalTime, &local)) return 0;
  TDateTime d = 0;
  TDateTime t = 0;
  if (!TryEncodeDate(local.wYear, local.wMonth, local.wDay, d)) return 0;
  if (!TryEncodeTime(local.wHour, local.wMinute, local.wSecond, local.wMilliseconds, t)) return 0;
  return d + t;
}

void LocalDateTimeToFileTime(FILETIME& FileTime, TDateTime DateTime) {
  // FileTime is zeroed first and stays zero when the parts do not form a valid time. The
  // conversion back to UTC is LocalFileTimeToFileTime, not the offset table.
  FileTime = FILETIME{};
  TDateParts p = DecodeDateTime(DateTime);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(p.Year);
  st.wMonth = static_cast<WORD>(p.Month);
  st.wDay = static_cast<WORD>(p.Day);
  st.wHour = static_cast<WORD>(p.Hour);
  st.wMinute = static_cast<WORD>(p.Minute);
  st.wSecond = static_cast<WORD>(p.Second);
  st.wMilliseconds = static_cast<WORD>(p.MilliSecond);
  FILETIME local;
  if (SystemTimeToFileTime(&st, &local)) LocalFileTimeToFileTime(&local, &FileTime);
}

namespace {
void DateText(const FILETIME& ft, std::wstring& Text) {
  Text.clear();
  try {
    TDateTime d = FileTimeToLocalDateTime(ft);
    // A date of 0, meaning none or failed, leaves the text empty.
    if (d != 0) Text = DateTimeToStr(d);
  } catch (...) {
    Text.clear();
  }
}
}  // namespace

void GetModifiedDateText(const WIN32_FIND_DATAW& F, std::wstring& Text) { DateText(F.ftLastWriteTime, Text); }
void GetAccessedDateText(const WIN32_FIND_DATAW& F, std::wstring& Text) { DateText(F.ftLastAccessTime, Text); }
void GetCreatedDateText(const WIN32_FIND_DATAW& F, std::wstring& Text) { DateText(F.ftCreationTime, Text); }

std::wstring AttributesToText(DWORD A) {
  static const struct {
    DWORD Bit;
    const wchar_t* Token;
  } Table[] = {{1, L"R"},    {2, L"H"},     {4, L"S"},        {16, L"D"},        {32, L"A"},       {64, L"X"},
               {128, L"N"},  {256, L"T"},   {512, L"P"},      {1024, L"L"},      {2048, L"C"},     {4096, L"O"},
               {8192, L"I"}, {16384, L"E"}, {524288, L"(P)"}, {1048576, L"(U)"}, {4194304, L"(M)"}};
  std::wstring r;
  // One token per set bit, in table order, and bits not in the table are ignored. Example: 0x21 (1
  // | 32) gives "RA".
  for (const auto& e : Table)
    if (A & e.Bit) r += e.Token;
  return r;
}

void AttributesToText(const WIN32_FIND_DATAW& FindData, std::wstring& Text) {
  Text = AttributesToText(FindData.dwFileAttributes);
}

bool IsPIDLPathAvailable(PItemIDList PIDL) {
  if (!PIDL) return false;
  std::wstring n = ParsingNameThroughDesktop(PIDL);
  // Names starting with "::{" count as available without a check, as do existing files, existing
  // folders and UNC names. A drive path "X:\…" that exists as neither is unavailable, and every
  // other name, an empty one included, is available.
  if (n.rfind(L"::{", 0) == 0) return true;
  if (DirectoryExists(n) || FileExists(n) || PathIsUNCW(n.c_str())) return true;
  if (n.size() >= 3 && n[1] == L':' && n[2] == L'\\') return false;
  return true;
}

bool IsPIDLOutsideFileSystem(PItemIDList PIDL) {
  if (!PIDL) return false;
  // Under WOW64 the System32 subtree counts as outside. Otherwise a parsing name that is neither
  // an existing folder nor an existing file counts as outside, an empty one included.
  if (IsWow64 && IsUnderSystemFolder(PIDL)) return true;
  std::wstring n = ParsingNameThroughDesktop(PIDL);
  return !DirectoryExists(n) && !FileExists(n);
}

bool IsPIDLFolderNotFile(PItemIDList PIDL) {
  if (!PIDL) return false;
  std::wstring n = ParsingNameThroughDesktop(PIDL);
  // A name that exists as a file is never taken as a folder here, even when the shell marks it
  // SFGAO_FOLDER.
  return !n.empty() && !FileExists(n) && IsPIDLFolder(PIDL);
}

bool IsPIDLFileNotFolder(PItemIDList PIDL) {
  if (!PIDL) return false;
  std::wstring n = ParsingNameThroughDesktop(PIDL);
  // The mirror of IsPIDLFolderNotFile: a named item is a file when it exists as one or when the
  // shell does not call it a folder.
  return !n.empty() && (FileExists(n) || !IsPIDLFolder(PIDL));
}

void GetDropEffectOnPIDL(IDataObject* DataObject, HWND Wnd, int ItemCount, int& Effect, POINT Point, unsigned KeyState,
                         PItemIDList TargetPIDL, PItemIDList SourcePIDL) {
  TBoundParent Parent(TargetPIDL);
  IShellFolder* folder = Parent.Folder;
  PItemIDList last = Parent.Last;
  // A null target gives no parent folder and an effect of 0.
  if (!folder || !last) {
    Effect = 0;
    return;
  }
  // With items dragged, a drop into the folder they come from, compared by content through
  // ILIsEqual, or onto an item that is no drop target gives 0.
  if (ItemCount > 0) {
    TPIDL srcParent(GetParentPIDL(SourcePIDL));
    bool same = srcParent && ILIsEqual(srcParent.get(), TargetPIDL);
    srcParent.reset();
    if (same || !IsChildDropTarget(folder, last)) {
      Effect = 0;
      return;
    }
  }
  TComPtr<IDropTarget> dt;
  PCUITEMID_CHILD child = last;
  if (FAILED(folder->GetUIObjectOf(Wnd, 1, &child, IID_IDropTarget, nullptr, reinterpret_cast<void**>(&dt))) || !dt) {
    Effect = 0;
    return;
  }
  DWORD flags = 0;
  if (KeyState & kssShift) flags |= MK_SHIFT;
  if (KeyState & kssCtrl) flags |= MK_CONTROL;
  if (KeyState & kssAlt) flags |= MK_ALT;
  if (KeyState & kssRight) flags |= MK_RBUTTON;
  if (KeyState & kssMiddle) flags |= MK_MBUTTON;
  // Left is assumed unless only right or middle is given. KeyState 0 gives MK_LBUTTON; kssRight
  // alone gives MK_RBUTTON without it.
  if ((KeyState & kssLeft) || !(KeyState & (kssRight | kssMiddle))) flags |= MK_LBUTTON;
  if (Wnd) ClientToScreen(Wnd, &Point);
  // All three effects are offered, and the target narrows them.
  DWORD eff = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  POINTL pt{Point.x, Point.y};
  if (FAILED(dt->DragEnter(DataObject, flags, pt, &eff))) {
    Effect = 0;
  } else {
    // Effect is what DragOver leaves in eff. DragEnter's answer is replaced by it.
    dt->DragOver(flags, pt, &eff);
    Effect = static_cast<int>(eff);
  }
}
