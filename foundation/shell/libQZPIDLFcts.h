#pragma once
// The PIDL toolkit: paths to item id lists and back, names, attributes, icons and info tips of
// shell items, drop effects, the text form of PIDLs for settings files, and the special-folder
// PIDLs that the whole program shares.
//
// Ownership: an absolute PIDL belongs to whoever made it; a last id points into the absolute PIDL
// that holds it and is never freed alone; every PIDL is freed with FreePIDL, which leaves the
// shared special-folder PIDLs alone.
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "platform/rtl/ComPtr.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/rtl/SysUtils.h"

using PItemIDList = LPITEMIDLIST;
using TIDListArray = std::vector<PItemIDList>;

// Shared globals, set once by InitPIDLGlobals (run at start-up) and released at the end.
extern IShellFolder* DesktopFolder;
extern PItemIDList DesktopPIDL;
extern PItemIDList DesktopDirectoryPIDL;
extern PItemIDList DrivesPIDL;
extern PItemIDList NetworkPIDL;
extern PItemIDList RecycleBinPIDL;
extern PItemIDList ControlPanelPIDL;
extern IShellFolder* ControlPanelParentFolder;
extern PItemIDList ControlPanelLastID;
extern PItemIDList SystemFolderPIDL;
extern PItemIDList LibrariesPIDL;
extern bool PIDLGlobalsReady;

void InitPIDLGlobals();

// Names and paths.
PItemIDList PathToPIDL(HWND Owner, const std::wstring& Path);
void GetDisplayNameOfChild(IShellFolder* Folder, PItemIDList RelPIDL, DWORD Flags, std::wstring& Name);
void GetPIDLDisplayName(PItemIDList PIDL, std::wstring& Name);
void GetPathDisplayName(const std::wstring& Path, std::wstring& Name);
void GetPIDLParsingName(PItemIDList PIDL, std::wstring& Name);
void GetSpecialFolderParsingName(int CSIDL, std::wstring& Path);
void GetSpecialFolderPIDL(PItemIDList& PIDL, int CSIDL);
void GetKnownFolderPIDL(PItemIDList& PIDL, const GUID& FolderID);
void GetKnownFolderPath(const GUID& FolderID, std::wstring& Path);
// The parent folder of an absolute PIDL and its last id (inside PIDL). Folder is a reference of
// the caller's own, except the shared desktop folder, which is lent without one (when the parent
// is the desktop or the bind failed): a caller that releases must not release that one.
HRESULT BindToParentFolder(PItemIDList PIDL, IShellFolder* RootFolder, IShellFolder*& Folder, PItemIDList& LastID);
// The same, Folder always a reference of the caller's own (the lent desktop folder AddRef'd).
HRESULT BindToParentFolder(PItemIDList PIDL, IShellFolder* RootFolder, TComPtr<IShellFolder>& Folder,
                           PItemIDList& LastID);
PItemIDList GetParentPIDL(PItemIDList PIDL);

// Storage and lifetime.
void FreePIDL(PItemIDList& PIDL);
bool IsHeldPIDL(PItemIDList PIDL);
// The owning PIDL of the program's code: frees with FreePIDL, so a shared special-folder PIDL that
// reaches it is left alone.
struct TFreePIDL {
  void operator()(PItemIDList P) const { FreePIDL(P); }
};
using TPIDL = TPIDLOwner<TFreePIDL>;
using TPIDLList = TPIDLListOwner<TFreePIDL>;
void PIDLToBytes(PItemIDList PIDL, std::string& Bytes);
void PIDLToString(PItemIDList PIDL, std::wstring& Text);
// The PIDL a text form describes, in a buffer from the shell allocator (the caller owns it).
// A damaged text (a value that is not a byte, an item chain that does not end with its
// terminator) gives nullptr instead of a corrupt PIDL.
PItemIDList StringToPIDL(const std::wstring& Text);
// A PIDL text stored in chunks of 1,024 characters under Prefix + "-" + j (j from 1); reading
// stops at the first empty or missing chunk. Writers of several PIDLs erase their section first.
void WritePIDLTextChunks(TCustomIniFile& Ini, const std::wstring& Section, const std::wstring& Prefix,
                         const std::wstring& Text);
std::wstring ReadPIDLTextChunks(TCustomIniFile& Ini, const std::wstring& Section, const std::wstring& Prefix);

// Attributes of a child (one attribute bit asked).
bool IsChildFolder(IShellFolder* Folder, PItemIDList RelPIDL);
bool IsChildLink(IShellFolder* Folder, PItemIDList RelPIDL);
bool IsChildGhosted(IShellFolder* Folder, PItemIDList RelPIDL);
bool IsChildShared(IShellFolder* Folder, PItemIDList RelPIDL);
bool IsChildFileSystem(IShellFolder* Folder, PItemIDList RelPIDL);
bool CanRenameChild(IShellFolder* Folder, PItemIDList RelPIDL);
bool HasChildSubFolders(IShellFolder* Folder, PItemIDList RelPIDL);
bool CanMoveChild(IShellFolder* Folder, PItemIDList RelPIDL);
bool CanLinkChild(IShellFolder* Folder, PItemIDList RelPIDL);
bool CanCopyChild(IShellFolder* Folder, PItemIDList RelPIDL);
bool CanDeleteChild(IShellFolder* Folder, PItemIDList RelPIDL);
bool IsChildDropTarget(IShellFolder* Folder, PItemIDList RelPIDL);
bool IsPIDLFolder(PItemIDList PIDL);
bool IsPIDLLink(PItemIDList PIDL);
bool IsPIDLFileSystem(PItemIDList PIDL);

// Icons and tips.
int GetIconIndexOfChild(IShellFolder* Folder, PItemIDList RelPIDL, PItemIDList AbsPIDL);
int GetIconIndexOfPIDL(PItemIDList PIDL);
int GetIconIndexOfPath(const std::wstring& Path);
int GetOverlayIndexOfPIDL(PItemIDList PIDL, bool ZeroIfNone);
bool GetInfoTipOfChild(IShellFolder* Folder, PItemIDList RelPIDL, std::wstring& Tip, const std::wstring& Header);

// The stand-in name of a file of no particular type in shell queries.
inline constexpr const wchar_t* AnyFilePseudoName = L"QZ%any:file";
// "[.ext] " + the shell's type name (the bare type name for the pseudo name); with the folder
// attribute the type name of a folder. Empty when the shell query fails.
void GetFileTypeName(const std::wstring& NameOrExtension, DWORD Attributes, std::wstring& TypeName);

// Find data and dates.
bool IsFindDataDirectory(const WIN32_FIND_DATAW& FindData);
int64 GetSizeFromFindData(const WIN32_FIND_DATAW& FindData, bool ZeroIfNegative);
void GetTypeNameOfPIDL(IShellFolder* Folder, PItemIDList RelPIDL, std::wstring& TypeName, bool WithExtension,
                       const WIN32_FIND_DATAW& FindData);
// GetTypeNameOfPIDL in two steps, so that the shell's query (the slow part) can run on another
// thread: the absolute PIDL it asks about (to be freed with ILFree; null when there is none),
// made on the folder's thread, and the type name asked with it, on any thread.
PItemIDList TypeNameQueryPIDL(IShellFolder* Folder, PItemIDList RelPIDL);
void GetTypeNameOfQueryPIDL(PItemIDList QueryPIDL, std::wstring& TypeName, bool WithExtension,
                            const WIN32_FIND_DATAW& FindData);
// The text GetTypeNameOfPIDL gives a plain file-system item (not a link, program or marked
// folder), asked of the shell by the name's extension and attributes alone, so its cost does not
// grow with the folder's size. False, TypeName empty, where that answer could differ from the
// item's own: no extension, an extension without a described registered type, a non-ASCII text.
bool GetTypeNameByExtension(const WIN32_FIND_DATAW& FindData, std::wstring& TypeName, bool WithExtension);
void GetModifiedDateText(const WIN32_FIND_DATAW& FindData, std::wstring& Text);
void GetAccessedDateText(const WIN32_FIND_DATAW& FindData, std::wstring& Text);
void GetCreatedDateText(const WIN32_FIND_DATAW& FindData, std::wstring& Text);
void AttributesToText(const WIN32_FIND_DATAW& FindData, std::wstring& Text);
std::wstring AttributesToText(DWORD Attributes);
TDateTime FileTimeToLocalDateTime(const FILETIME& FileTime);
void LocalDateTimeToFileTime(FILETIME& FileTime, TDateTime DateTime);

// Location tests (False for nullptr).
bool IsPIDLPathAvailable(PItemIDList PIDL);
bool IsPIDLOutsideFileSystem(PItemIDList PIDL);
bool IsPIDLFolderNotFile(PItemIDList PIDL);
bool IsPIDLFileNotFolder(PItemIDList PIDL);

// The drop effect the shell grants for dropping DataObject on TargetPIDL. KeyState holds the
// control layer's shift-state bits (ssShift, ssCtrl, ssAlt, ssLeft, ssRight, ssMiddle).
void GetDropEffectOnPIDL(IDataObject* DataObject, HWND Wnd, int ItemCount, int& Effect, POINT Point, unsigned KeyState,
                         PItemIDList TargetPIDL, PItemIDList SourcePIDL);
