#pragma once
// Files, folders and volumes: shell type names and icon indexes by name, long and short names,
// path clean-up, sizes and their display, disk space, temporary folders, rename masks, folder
// listings, associations, the shell's copy/move/delete engine, a folder picker, the 8.3-name
// policy, reparse points and hard links, a block-wise file comparison and shell path
// auto-completion for edit fields. None of these keeps a window or a thread of its own.
#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/Classes.h"

// Pane-to-pane and model operation codes.
enum TOperationBetweenFrames { opNone, opCopy, opMoveRename, opRecycle, opKill, opLink, opArchive, opUnarchive };

// Progress titles of ShellFileOperation and the six size units; filled by UpdateFileFolderTexts
// (the main window calls it on every change of language), empty until then.
extern std::wstring FileOpTitleCopy, FileOpTitleDelete, FileOpTitleMove, FileOpTitleRename;
extern std::wstring SizeUnitTexts[6];
// The program's temporary folder once it exists; empty until then.
extern std::wstring AppTempFolderCache;
extern std::wstring WindowsFolderCache;

// Fills the ten texts above from the current language.
void UpdateFileFolderTexts();
// Clears the texts and the caches, frees the auto-completion records (program end).
void FinalizeFileFolderFcts();

struct TAssociatedExececutable {
  std::wstring FriendlyAppName, FriendlyDocName, ExecutablePath, Prog_ID, App_ID, App_IconRef, App_Publisher;
  bool GetFriendlyAppName = false, GetFriendlyDocName = false, GetProg_ID = false, GetApp_ID = false,
       GetApp_IconRef = false, GetApp_Publisher = false;
};

// ---- Names, types and icons ----------------------------------------------------------------
// (GetFileTypeName and AnyFilePseudoName are in libQZPIDLFcts.h: the PIDL type names fall back
// on them, and that unit stays below this one.)
// Small system-image-list index of a name (extension) or, with the folder attribute, of a folder;
// 3 when the shell cannot tell.
int GetSysIconIndexOfName(const std::wstring& Name, bool OpenIcon, DWORD Attributes);
// The "FileDescription" of the version resource; the bare file name when there is none.
std::wstring GetFileDescription(const std::wstring& FileName);
void GetAssociatedExecutable(const std::wstring& FileName, TAssociatedExececutable& Info);

// ---- Paths ----------------------------------------------------------------------------------
std::wstring GetLongFileName(const std::wstring& Path);
std::wstring GetShortFileName(const std::wstring& Path);
bool IsAbsolutePath(const std::wstring& Path);
// Removes "." parts and ".." parts with the part before them; a ".." never removes the drive
// ("C:") or the root of the path, so the result stays inside the path's root.
std::wstring ResolveDotSegments(const std::wstring& Path);
std::wstring ExpandEnvironmentPath(const std::wstring& Text);
std::wstring ReplaceInvalidFileNameChars(const std::wstring& Name, wchar_t ReplaceChar);
std::wstring SanitizeFileName(const std::wstring& Name);
std::wstring GetNetworkDriveRemoteName(wchar_t DriveLetter);
// 0 created, 1 the folder exists, 2 a file of that name exists, 3 cannot be created.
int CheckOrCreateFolder(const std::wstring& Path);

// ---- Sizes, disks and display ---------------------------------------------------------------
// -1 for a folder or a name that is not found, -2 for no attributes; 0 for those with NoSizeAsZero.
int64 GetFileSizeByName(const std::wstring& FileName, bool NoSizeAsZero);
uint64 GetCompressedSize(const std::wstring& FileName);
bool IsDriveReady(wchar_t DriveLetter);
int64 GetDiskFreeBytes(const std::wstring& Path);
bool GetDiskSizeAndFree(const std::wstring& Path, int64& Total, int64& FreeToCaller);
// Mode 0 B, 1 KB, 2 MB, 3 GB, 4 TB; any other mode: automatic (only the low 7 bits count).
std::wstring FormatFileSize(std::uint8_t Mode, double Size);
// Text shortened to MaxWidth pixels on DC with an ellipsis; false (Result empty) on bad input.
bool MinimizeTextToWidth(HDC DC, const std::wstring& Text, int MaxWidth, std::wstring& Result, bool WordEllipsis);
std::wstring GetSystemErrorText(DWORD ErrorCode);

// ---- Temporary files ------------------------------------------------------------------------
std::wstring GetTempFolder();
// The temp folder + "QZTmp\" once it can be made; the plain temp folder until then.
std::wstring GetAppTempFolder();
// The first "Tmp<n>" that did not exist and was created in the app temp folder (no trailing
// backslash); empty when none could be made after a bounded number of attempts.
std::wstring CreateUniqueTempFolder();
// Removes Folder with everything below it (read-only files too; links to folders are removed, not
// followed). True when nothing of it is left.
bool DeleteFolderTree(const std::wstring& Folder);
// A new empty file made by GetTempFileNameW in Folder; when that fails, a name made of Prefix
// and the tick count in the program's temporary folder (never a relative path).
std::wstring GetUniqueTempFileName(const std::wstring& Folder, const std::wstring& Prefix);
// Writes a file beside Path (Path + ".qzpart") that takes Path's place only once it is whole, so a
// write that fails (a full disk, no write rights) leaves a former file as it was. Write gets the
// open temporary file and returns false to give up. False when nothing was replaced.
bool WriteFileReplacing(const std::wstring& Path, const std::function<bool(HANDLE File)>& Write);
bool WriteFileReplacing(const std::wstring& Path, const std::string& Bytes);

// ---- Identity of files and folders -----------------------------------------------------------
// One file or folder has many spellings (case, its 8.3 name, another drive letter or a share
// leading to it, Wine's Z: view): two paths name the same one when their volume serial numbers
// and file indexes agree.
struct TFileIdentity {
  DWORD Volume = 0, IndexHigh = 0, IndexLow = 0;
  bool operator==(const TFileIdentity& O) const {
    return Volume == O.Volume && IndexHigh == O.IndexHigh && IndexLow == O.IndexLow;
  }
};
// False when Path cannot be opened (missing, or no access).
bool GetFileIdentity(const std::wstring& Path, TFileIdentity& Id);
// Path is Folder itself or lies below it, by identity: Path, or an existing folder on its way up
// to its root, is Folder. Path need not exist. False when Folder cannot be opened.
bool IsSameOrBelowFolder(const std::wstring& Path, const std::wstring& Folder);

// Gives a folder its dates (any of them may be null: left as it is); false when it cannot.
bool SetFolderTimes(const std::wstring& Folder, const FILETIME* Created, const FILETIME* Accessed,
                    const FILETIME* Written);

// ---- Files written under a temporary name -----------------------------------------------------
// A copy or an extracted file is written as "~qz<hex>.tmp" beside its destination and takes its
// own name only once complete. Until then it is marked for deletion at its last close, so a run
// that fails, is cancelled or whose process dies leaves nothing behind: the system removes the
// file with the last handle.
//
// A new such file in Folder (plain or "\\?\" form), open with Access plus DELETE and marked;
// Path receives its name. INVALID_HANDLE_VALUE with the system's error in GetLastError.
HANDLE CreateOwnTempFile(const std::wstring& Folder, std::wstring& Path, DWORD Access = GENERIC_WRITE,
                         DWORD Flags = FILE_FLAG_SEQUENTIAL_SCAN);
// Sets or clears an open file's mark for deletion at its last close (DELETE access needed).
bool SetDeleteOnClose(HANDLE File, bool Delete);
// Gives an open file (DELETE access) the name Target, an absolute path in the plain or "\\?\"
// form; a file there is replaced only with Replace, else the call fails with ERROR_ALREADY_EXISTS.
bool RenameOpenFile(HANDLE File, const std::wstring& Target, bool Replace);
// The temporary file is complete: it loses its mark and takes the name Target (see
// RenameOpenFile). On failure it stays marked (it goes when closed) and GetLastError says why.
bool KeepOwnTempFile(HANDLE File, const std::wstring& Target, bool Replace);

// ---- Folders and files ----------------------------------------------------------------------
// Called after each entry: (owner, folder, folders so far, Abort, files so far).
using TListFolderCallback =
    std::function<void(void* Owner, const std::wstring& Folder, int FolderCount, bool& Abort, int FileCount)>;
enum : int { lfoFolders = 1 };

// Sorted folders first, then sorted files; the caller owns the list.
std::unique_ptr<TStringList> ListFolder(const std::wstring& Folder, const std::wstring& Mask, int Options,
                                        const TListFolderCallback& Callback, void* CallbackOwner, bool IncludeHidden,
                                        bool FullPaths, bool IncludeFiles);
// Full paths below Folder, breadth first, sorted. Files (and, with IncludeFolders, folders) are
// taken when their names match Mask; every sub-folder is entered whatever its name, and a folder
// reached twice (a junction or link loop) is entered once.
std::unique_ptr<TStringList> ListFilesRecursive(const std::wstring& Folder, const std::wstring& Mask,
                                                bool IncludeFolders, const TListFolderCallback& Callback,
                                                void* CallbackOwner, bool IncludeHidden, bool IncludeFiles);
std::wstring ApplyRenameMask(const std::wstring& SourceFile, const std::wstring& TargetMask);
// SHFileOperationW (FO_MOVE 1, FO_COPY 2, FO_DELETE 3, FO_RENAME 4); true when it returned 0
// and nothing was aborted. Source and Target may hold several names separated by zero characters.
bool ShellFileOperation(const std::wstring& Source, const std::wstring& Target, UINT Operation, FILEOP_FLAGS Flags);
bool BrowseForFolder(const std::wstring& Title, std::wstring& Path, bool MultiSelect);
bool BrowseForFolderPIDL(const std::wstring& Title, std::wstring& Path, LPITEMIDLIST& PIDL, bool MultiSelect);
// True only when both files could be read to their ends and hold the same bytes.
bool FilesAreIdentical(const std::wstring& File1, const std::wstring& File2);
bool IsAdministrator();

// ---- Volumes and links ----------------------------------------------------------------------
// The NtfsDisable8dot3NameCreation policy value; -1 when it cannot be read.
int ReadNtfsDisable8dot3Setting();
bool ShortNamesEnabledFor(const std::wstring& Path);
// Raises Exception "CreateFile: ..." or "DeviceIoControl: ..." when the volume cannot be asked.
bool VolumeShortNamesEnabled(const std::wstring& Path);
bool GetVolumePathAndName(const std::wstring& Path, std::wstring& VolumePath, std::wstring& VolumeName);
bool IsReparsePoint(const std::wstring& Path);
DWORD GetReparseTag(const std::wstring& Path);
bool IsSymbolicLink(const std::wstring& Path);
bool IsJunction(const std::wstring& Path);
bool HasHardLinks(const std::wstring& Path);
// Volume serial and file index of a folder, so that one reached twice through a junction or a
// link is recognised. False when the folder cannot be opened (it is then entered anyway).
bool FolderIdentity(const std::wstring& Folder, std::pair<uint64, uint64>& Id);

// ---- Auto-completion ------------------------------------------------------------------------
// Attaches (or updates) shell path completion on the edit's window. COM failures raise EOSError.
void SetPathAutoComplete(HWND EditWindow, bool FoldersOnly, const std::wstring& Folder);
void RemovePathAutoComplete(HWND EditWindow);
// Number of edits with completion attached.
int PathAutoCompleteCount();
