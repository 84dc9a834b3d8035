/*
 * Wraps Win32 and shell calls for the file manager: icon indexes and descriptions of file types,
 * path normalisation, sizes and disk space, temporary files with replace-on-success writes, folder
 * listings, shell copy/move/delete, the folder picker, volume and link queries, and path
 * completion in edit boxes. UpdateFileFolderTexts fills the translated operation titles and size
 * units that ShellFileOperation and FormatFileSize read, so it has to run after each language
 * load. The Windows and temporary folder paths are cached on first use. The auto-completion
 * records live in a module list, and FinalizeFileFolderFcts empties it together with every cache
 * and text.
 */
#include "foundation/shell/libFileFolderFcts.h"

#include <shldisp.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>
#include <winioctl.h>
#include <winnetwk.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "foundation/shell/CEVersionInfo.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "platform/rtl/CoTaskMem.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"

// Progress titles for ShellFileOperation; empty until UpdateFileFolderTexts runs, and an empty
// title lets the shell choose its own.
std::wstring FileOpTitleCopy, FileOpTitleDelete, FileOpTitleMove, FileOpTitleRename;
// Indexed 0 to 5 by FormatFileSize, from bytes up to petabytes.
std::wstring SizeUnitTexts[6];
// Set by GetAppTempFolder only once its folder exists, always with a trailing backslash.
std::wstring AppTempFolderCache;
std::wstring WindowsFolderCache;

namespace {

// One edit window with shell completion attached.
struct TACRecord {
  HWND EditBoxHandle = nullptr;
  // Released in the reverse order: the working directory first, the string source last.
  TComPtr<IUnknown> Strings;
  TComPtr<IAutoComplete2> AutoCompletion;
  TComPtr<ICurrentWorkingDirectory> WorkingDir;
};
// One record per edit window; erasing a record releases its COM objects and so detaches the
// completion.
std::vector<std::unique_ptr<TACRecord>> AutoCompleteRecords;

// GetWindowsDirectoryW returns the length on success or the needed size when the buffer is too
// small; only a result under MAX_PATH is cached, and on failure the next call tries again.
const std::wstring& WindowsFolder() {
  if (WindowsFolderCache.empty()) {
    wchar_t Buf[MAX_PATH + 1];
    UINT N = GetWindowsDirectoryW(Buf, MAX_PATH);
    if (N > 0 && N < MAX_PATH) WindowsFolderCache.assign(Buf, N);
  }
  return WindowsFolderCache;
}

// The first call returns the size with its terminator, the second the length without it, so the
// resize drops the terminator; on failure Path comes back unchanged.
std::wstring FullPathOf(const std::wstring& Path) {
  DWORD N = GetFullPathNameW(Path.c_str(), 0, nullptr, nullptr);
  if (N == 0) return Path;
  std::wstring R(N, L'\0');
  N = GetFullPathNameW(Path.c_str(), N, R.data(), nullptr);
  R.resize(N);
  return R;
}

// The "\\?\" form of a path, so that long paths open too.
std::wstring LongPathForm(const std::wstring& Path) {
  // Examples: "\\srv\share\a" becomes "\\?\UNC\srv\share\a" and "C:\a" becomes "\\?\C:\a";
  // relative paths are made full first, since the prefix turns off the system's own path
  // normalisation.
  if (StartsStr(L"\\\\?\\", Path)) return Path;
  std::wstring Full = FullPathOf(Path);
  if (StartsStr(L"\\\\", Full)) return L"\\\\?\\UNC\\" + Full.substr(2);
  return L"\\\\?\\" + Full;
}

}  // namespace

// The unit keys are in the order that FormatFileSize uses as its index.
void UpdateFileFolderTexts() {
  FileOpTitleCopy = GetLangConstant(L"QZOpsTrdCopy");
  FileOpTitleDelete = GetLangConstant(L"QZOpsTrdDelete");
  FileOpTitleMove = GetLangConstant(L"QZOpsTrdMove");
  FileOpTitleRename = GetLangConstant(L"QZOpsTrdRename");
  static const wchar_t* const Units[6] = {L"QZUnitByte", L"QZUnitKB", L"QZUnitMB",
                                          L"QZUnitGB",   L"QZUnitTB", L"QZUnitPB"};
  for (int i = 0; i < 6; ++i) SizeUnitTexts[i] = GetLangConstant(Units[i]);
}

// Clearing AutoCompleteRecords releases the COM objects of every edit window still attached; the
// cleared caches are rebuilt on next use.
void FinalizeFileFolderFcts() {
  AutoCompleteRecords.clear();
  FileOpTitleCopy.clear();
  FileOpTitleDelete.clear();
  FileOpTitleMove.clear();
  FileOpTitleRename.clear();
  for (auto& S : SizeUnitTexts) S.clear();
  WindowsFolderCache.clear();
  AppTempFolderCache.clear();
}

// ---------------------------------------------------------------------------------------------
// Names, types and icons
// ---------------------------------------------------------------------------------------------

int GetSysIconIndexOfName(const std::wstring& Name, bool OpenIcon, DWORD Attributes) {
  // With SHGFI_USEFILEATTRIBUTES the shell goes by the given attributes and name only, so the file
  // need not exist: a folder is represented by the Windows folder, a file by its extension alone.
  SHFILEINFOW Info{};
  // The index alone: making the icon too costs a millisecond and more under Wine.
  UINT Flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES;
  if (OpenIcon) Flags |= SHGFI_OPENICON;
  std::wstring Query;
  DWORD Attr;
  if (Attributes & FILE_ATTRIBUTE_DIRECTORY) {
    Query = WindowsFolder();
    Attr = FILE_ATTRIBUTE_DIRECTORY;
  } else {
    // Example: "txt" and ".txt" both query ".txt"; an empty name queries AnyFilePseudoName.
    Query = Name.empty() ? std::wstring(AnyFilePseudoName) : (StartsStr(L".", Name) ? Name : L"." + Name);
    Attr = FILE_ATTRIBUTE_NORMAL;
    if (SameText(Query, L".LNK")) Flags |= SHGFI_LINKOVERLAY;
  }
  // 3 is returned as a fallback index when the shell gives no answer.
  if (!SHGetFileInfoW(Query.c_str(), Attr, &Info, sizeof(Info), Flags)) return 3;
  // The icon is destroyed only if the shell made one, since the caller wants the index alone.
  if (Info.hIcon) DestroyIcon(Info.hIcon);
  return Info.iIcon;
}

// The description is taken first through TCEVersionInfo; the fallback reads the first translation
// directly and cuts the value at its first NUL with wcsnlen.
std::wstring GetFileDescription(const std::wstring& FileName) {
  std::wstring Desc;
  {
    TCEVersionInfo VI(FileName);
    Desc = VI.FileDescription;
  }
  if (Desc.empty()) {
    DWORD Dummy = 0;
    DWORD Size = GetFileVersionInfoSizeW(FileName.c_str(), &Dummy);
    if (Size > 0) {
      std::vector<BYTE> Data(Size);
      if (GetFileVersionInfoW(FileName.c_str(), 0, Size, Data.data())) {
        struct LangCp {
          WORD Lang, CodePage;
        }* Trans = nullptr;
        UINT Len = 0;
        if (VerQueryValueW(Data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&Trans), &Len) &&
            Len >= sizeof(LangCp)) {
          wchar_t Key[64];
          wsprintfW(Key, L"\\StringFileInfo\\%04x%04x\\FileDescription", Trans->Lang, Trans->CodePage);
          wchar_t* Val = nullptr;
          UINT VLen = 0;
          if (VerQueryValueW(Data.data(), Key, reinterpret_cast<void**>(&Val), &VLen) && Val && VLen > 0)
            Desc.assign(Val, wcsnlen(Val, VLen));
        }
      }
    }
  }
  // Empty or blank descriptions fall back to the bare file name; the result is trimmed either way.
  if (Trim(Desc).empty()) Desc = ExtractFileName(FileName);
  return Trim(Desc);
}

namespace {
// A value longer than the 2048-character buffer makes the query fail: false is returned and Out
// keeps its old text.
bool AssocString(ASSOCF Flags, ASSOCSTR What, const std::wstring& Ext, const wchar_t* Verb, std::wstring& Out) {
  wchar_t Buf[2048];
  DWORD Len = 2048;
  HRESULT Hr = AssocQueryStringW(Flags, What, Ext.c_str(), Verb, Buf, &Len);
  if (FAILED(Hr)) return false;
  Out = Buf;
  return true;
}
}  // namespace

// Every output is cleared first, so a name without an extension returns all empty; the Get flags
// choose which of the extra strings are queried.
void GetAssociatedExecutable(const std::wstring& FileName, TAssociatedExececutable& Info) {
  Info.FriendlyAppName.clear();
  Info.FriendlyDocName.clear();
  Info.ExecutablePath.clear();
  Info.Prog_ID.clear();
  Info.App_ID.clear();
  Info.App_IconRef.clear();
  Info.App_Publisher.clear();
  std::wstring Ext = ExtractFileExt(FileName);
  if (Ext.empty()) return;
  std::wstring Exe;
  // The "open" verb with ASSOCF_VERIFY; if this lookup fails, the friendly names are still
  // queried.
  if (AssocString(ASSOCF_INIT_IGNOREUNKNOWN | ASSOCF_VERIFY | ASSOCF_REMAPRUNDLL, ASSOCSTR_EXECUTABLE, Ext, L"open",
                  Exe)) {
    Info.ExecutablePath = Exe;
    // "Open with" is no association: the type has none.
    if (SameText(ExtractFileName(Exe), L"OpenWith.exe")) {
      Info.ExecutablePath.clear();
      return;
    }
  }
  if (Info.GetFriendlyAppName)
    AssocString(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_FRIENDLYAPPNAME, Ext, nullptr, Info.FriendlyAppName);
  if (Info.GetFriendlyDocName)
    AssocString(ASSOCF_INIT_DEFAULTTOSTAR, ASSOCSTR_FRIENDLYDOCNAME, Ext, nullptr, Info.FriendlyDocName);
  // The ProgID, AppID, icon and publisher strings are only queried when WindowsVersionCode is
  // above 21; otherwise they stay empty.
  if (WindowsVersionCode > 21) {
    if (Info.GetProg_ID) AssocString(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_PROGID, Ext, L"open", Info.Prog_ID);
    if (Info.GetApp_ID) AssocString(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_APPID, Ext, L"open", Info.App_ID);
    if (Info.GetApp_IconRef)
      AssocString(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_APPICONREFERENCE, Ext, L"open", Info.App_IconRef);
    if (Info.GetApp_Publisher)
      AssocString(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_APPPUBLISHER, Ext, L"open", Info.App_Publisher);
  }
}

// ---------------------------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------------------------

std::wstring GetLongFileName(const std::wstring& Path) {
  // A path that does not exist, or any failing call, gives back Path as it was; the result is
  // trimmed.
  if (GetFileAttributesW(Path.c_str()) == INVALID_FILE_ATTRIBUTES) return Path;
  DWORD N = GetLongPathNameW(Path.c_str(), nullptr, 0);
  if (N == 0) return Path;
  std::wstring R(N, L'\0');
  N = GetLongPathNameW(Path.c_str(), R.data(), N);
  if (N == 0) return Path;
  R.resize(N);
  return Trim(R);
}

// Same two-call pattern as GetLongFileName, but the result is not trimmed.
std::wstring GetShortFileName(const std::wstring& Path) {
  if (GetFileAttributesW(Path.c_str()) == INVALID_FILE_ATTRIBUTES) return Path;
  DWORD N = GetShortPathNameW(Path.c_str(), nullptr, 0);
  if (N == 0) return Path;
  std::wstring R(N, L'\0');
  N = GetShortPathNameW(Path.c_str(), R.data(), N);
  if (N == 0) return Path;
  R.resize(N);
  return R;
}

// True for "C:\x" and "\\srv..." only; "C:x", "\x" and "/x" count as not absolute.
bool IsAbsolutePath(const std::wstring& Path) {
  if (Path.size() >= 3 && Path[1] == L':' && Path[2] == L'\\') return true;
  return Path.size() >= 2 && Path[0] == L'\\' && Path[1] == L'\\';
}

// Examples: "C:\a\.\b\..\c" gives "C:\a\c"; "C:\.." gives "C:\"; "\\srv\share\..\x" gives
// "\\srv\share\x"; the relative "a\..\..\b" gives "..\b".
std::wstring ResolveDotSegments(const std::wstring& Path) {
  if (Trim(Path).empty()) return std::wstring();
  // Any "/" makes "/" the only separator, and backslashes are then ordinary characters.
  const wchar_t Sep = Path.find(L'/') != std::wstring::npos ? L'/' : L'\\';
  const std::wstring DotSep = std::wstring(L".") + Sep, SepDot = std::wstring(1, Sep) + L".";
  // No "." next to a separator: nothing to resolve, and Path is returned untouched, even
  // untrimmed.
  if (Path.find(DotSep) == std::wstring::npos && Path.find(SepDot) == std::wstring::npos) return Path;

  std::vector<std::wstring> Parts = SplitString(Path, std::wstring(1, Sep));
  // The root of the path: a drive ("C:"), a UNC server and share ("\\server\share") or the leading
  // separator of a rooted path. ".." climbs no higher than it.
  size_t Root = 0;
  // Split parts for "\\srv\share\x" are "", "", "srv", "share", "x": the first four form the root,
  // fewer when the path is shorter.
  if (!Parts.empty() && Parts[0].size() == 2 && Parts[0][1] == L':')
    Root = 1;
  else if (Parts.size() >= 2 && Parts[0].empty() && Parts[1].empty())
    Root = std::min<size_t>(4, Parts.size());
  else if (!Parts.empty() && Parts[0].empty())
    Root = 1;

  std::vector<std::wstring> Out(Parts.begin(), Parts.begin() + static_cast<std::ptrdiff_t>(Root));
  for (size_t i = Root; i < Parts.size(); ++i) {
    const std::wstring& P = Parts[i];
    if (P == L".") continue;
    if (P == L"..") {
      // A ".." that follows a kept ".." must not cancel it, so "..\.." stays as two climbs.
      if (Out.size() > Root && Out.back() != L"..") {
        Out.pop_back();
        continue;
      }
      // A relative path keeps a ".." that has nothing left to climb; a rooted path drops it.
      if (Root > 0) continue;  // at the root already
    }
    Out.push_back(P);
  }
  std::wstring R;
  for (size_t i = 0; i < Out.size(); ++i) {
    if (i) R += Sep;
    R += Out[i];
  }
  // "C:" alone would name the drive's current folder, not its root.
  if (Root > 0 && Out.size() == Root) R += Sep;
  // A result of exactly two double quotes is returned as empty.
  if (R == L"\"\"") R.clear();
  return R;
}

// Text without "%" is only trimmed; unknown variables are left as written by the system call.
std::wstring ExpandEnvironmentPath(const std::wstring& Text) {
  if (Text.find(L'%') == std::wstring::npos) return Trim(Text);
  DWORD N = ExpandEnvironmentStringsW(Text.c_str(), nullptr, 0);
  if (N == 0) return Trim(Text);
  std::wstring R(N, L'\0');
  N = ExpandEnvironmentStringsW(Text.c_str(), R.data(), N);
  if (N == 0) return Trim(Text);
  // The returned size counts the terminator, hence N - 1.
  R.resize(N > 0 ? N - 1 : 0);
  return Trim(R);
}

// Example with '_': "C:\a:b?" becomes "C:\a_b_"; ":" survives only at index 1 as a drive colon,
// and backslashes stay, so whole paths can be passed.
std::wstring ReplaceInvalidFileNameChars(const std::wstring& Name, wchar_t ReplaceChar) {
  std::wstring R = Name;
  for (size_t i = 0; i < R.size(); ++i) {
    switch (R[i]) {
      case L'"':
      case L'*':
      case L'/':
      case L'<':
      case L'>':
      case L'?':
      case L'|': R[i] = ReplaceChar; break;
      case L':':
        if (i != 1) R[i] = ReplaceChar;
        break;
      default: break;
    }
  }
  return R;
}

// Each character that PathGetCharTypeW marks invalid, wildcard or separator, such as "\" and "*",
// becomes "_", so the result is a single name part.
std::wstring SanitizeFileName(const std::wstring& Name) {
  std::wstring R = Name;
  for (auto& C : R) {
    UINT T = PathGetCharTypeW(C);
    if (T == GCT_INVALID || (T & (GCT_WILD | GCT_SEPARATOR))) C = L'_';
  }
  return R;
}

// Empty when the drive is not a connected network drive, or when the remote name does not fit in
// 260 characters.
std::wstring GetNetworkDriveRemoteName(wchar_t DriveLetter) {
  wchar_t Local[3] = {DriveLetter, L':', 0};
  wchar_t Remote[261];
  DWORD Len = 260;
  if (WNetGetConnectionW(Local, Remote, &Len) != NO_ERROR) return std::wstring();
  return Remote;
}

// Returns 0 when the folder was created, 1 when it already exists as a folder, 2 when the name is
// taken by something that is not a folder, 3 when creation failed.
int CheckOrCreateFolder(const std::wstring& Path) {
  DWORD A = GetFileAttributesW(Path.c_str());
  if (A != INVALID_FILE_ATTRIBUTES) return (A & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 2;
  return ForceDirectories(Path) ? 0 : 3;
}

// ---------------------------------------------------------------------------------------------
// Sizes, disks and display
// ---------------------------------------------------------------------------------------------

int64 GetFileSizeByName(const std::wstring& FileName, bool NoSizeAsZero) {
  // FindFirstFileW also accepts a mask, and then the first match is measured; no match gives -1,
  // or 0 with NoSizeAsZero.
  WIN32_FIND_DATAW FD;
  TFindHandle H(FindFirstFileW(FileName.c_str(), &FD));
  int64 R = -1;
  if (H) R = GetSizeFromFindData(FD, false);
  if (NoSizeAsZero && R < 0) R = 0;
  return R;
}

// The low part may legitimately equal INVALID_FILE_SIZE, so the error is cleared first and only a
// set error counts as failure, which returns 4294967295.
uint64 GetCompressedSize(const std::wstring& FileName) {
  DWORD High = 0;
  SetLastError(NO_ERROR);
  DWORD Low = GetCompressedFileSizeW(FileName.c_str(), &High);
  if (Low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 4294967295ULL;
  return (static_cast<uint64>(High) << 32) | Low;
}

// Critical-error prompts for an empty removable drive are turned off for the query, so such a
// drive just answers false; the old mode is put back afterwards.
bool IsDriveReady(wchar_t DriveLetter) {
  wchar_t Root[4] = {DriveLetter, L':', L'\\', 0};
  // The calling thread's mode only: the question may be asked off the main thread.
  DWORD Old = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS, &Old);
  DWORD Serial = 0, MaxLen = 0, Flags = 0;
  BOOL Ok = GetVolumeInformationW(Root, nullptr, 0, &Serial, &MaxLen, &Flags, nullptr, 0);
  SetThreadErrorMode(Old, nullptr);
  return Ok != FALSE;
}

// The bytes available to the caller, which may be less than the volume's free space under quotas;
// -1 on failure.
int64 GetDiskFreeBytes(const std::wstring& Path) {
  ULARGE_INTEGER Avail, Total, Free;
  if (!GetDiskFreeSpaceExW(Path.c_str(), &Avail, &Total, &Free)) return -1;
  return static_cast<int64>(Avail.QuadPart);
}

// Outputs are untouched when false is returned; the trailing delimiter is added because
// GetDiskFreeSpaceExW wants a folder path.
bool GetDiskSizeAndFree(const std::wstring& Path, int64& Total, int64& FreeToCaller) {
  try {
    ULARGE_INTEGER Avail, Tot, Free;
    std::wstring P = IncludeTrailingPathDelimiter(Path);
    if (!GetDiskFreeSpaceExW(P.c_str(), &Avail, &Tot, &Free)) return false;
    Total = static_cast<int64>(Tot.QuadPart);
    FreeToCaller = static_cast<int64>(Avail.QuadPart);
    return true;
  } catch (...) {
    return false;
  }
}

// The 0x80 bit of Mode is ignored. Modes 0 to 4 force a unit: mode 2 with 3145728 gives "3 MB".
// Any higher mode picks the unit: 1536 gives "1.5 KB", while 1024 stays in bytes because the test
// is strictly greater, and the unit stops at index 5.
std::wstring FormatFileSize(std::uint8_t Mode, double Size) {
  const double K = 1024.0;
  Mode &= 0x7F;
  if (Mode <= 4) {
    double V = Size;
    for (int i = 0; i < Mode; ++i) V /= K;
    return FormatFloat(L"#,##0.#", V) + L" " + SizeUnitTexts[Mode];
  }
  int Unit = 0;
  double V = Size;
  while (V > K && Unit < 5) {
    V /= K;
    ++Unit;
  }
  return FormatFloat(L"###,###,###,###,###,##0.#", V) + L" " + SizeUnitTexts[Unit];
}

// DT_CALCRECT measures without drawing, and DT_MODIFYSTRING writes the shortened text back into
// Buf. c_str stops at the first NUL of the padding. Outside word mode the five added spaces are
// part of what gets shortened and of Result. Returns false, with Result empty, for a null DC,
// empty text, a width of 0 or less, or a failing DrawTextW.
bool MinimizeTextToWidth(HDC DC, const std::wstring& Text, int MaxWidth, std::wstring& Result, bool WordEllipsis) {
  Result.clear();
  if (!DC || Text.empty() || MaxWidth <= 0) return false;
  std::wstring Buf = WordEllipsis ? Text : Text + L"     ";
  Buf.resize(Buf.size() + 8, L'\0');  // DT_MODIFYSTRING may write up to four more characters
  RECT R{0, 0, MaxWidth, 255};
  UINT Flags = DT_CALCRECT | DT_MODIFYSTRING | (WordEllipsis ? DT_WORD_ELLIPSIS : (DT_PATH_ELLIPSIS | DT_END_ELLIPSIS));
  if (DrawTextW(DC, Buf.data(), -1, &R, Flags) == 0) return false;
  Result = Buf.c_str();
  return true;
}

std::wstring GetSystemErrorText(DWORD ErrorCode) { return SysErrorMessage(ErrorCode); }

// ---------------------------------------------------------------------------------------------
// Temporary files
// ---------------------------------------------------------------------------------------------

bool WriteFileReplacing(const std::wstring& Path, const std::function<bool(HANDLE File)>& Write) {
  // Writes "name.qzpart" next to the target without sharing, then renames it over Path, so the old
  // file stays whole until the new one is complete; on any failure the part file is deleted.
  const std::wstring Temp = Path + L".qzpart";
  TFileHandle F(CreateFileW(Temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!F) return false;
  bool Ok = false;
  try {
    Ok = Write(F.get());
  } catch (...) {
    Ok = false;  // a writer that throws wrote nothing whole: the old file stays
  }
  // Closed by hand: a write the system had buffered can fail only here, and the file then must not
  // replace the old one.
  Ok = CloseHandle(F.release()) && Ok;
  // With MOVEFILE_WRITE_THROUGH the call returns only once the move is on disk.
  if (Ok && MoveFileExW(Temp.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  DeleteFileW(Temp.c_str());
  return false;
}

// At most 16 MiB per WriteFile call, because the count is a DWORD; a call that writes nothing
// counts as failure so that the loop cannot spin forever. Empty Bytes gives an empty file.
bool WriteFileReplacing(const std::wstring& Path, const std::string& Bytes) {
  return WriteFileReplacing(Path, [&Bytes](HANDLE F) {
    size_t Done = 0;
    while (Done < Bytes.size()) {
      DWORD N = 0;
      const DWORD Chunk = static_cast<DWORD>(std::min<size_t>(Bytes.size() - Done, 1u << 24));
      if (!WriteFile(F, Bytes.data() + Done, Chunk, &N, nullptr) || N == 0) return false;
      Done += N;
    }
    return true;
  });
}

// Same size-then-fill pattern as FullPathOf; empty when the system gives no temporary path.
std::wstring GetTempFolder() {
  DWORD N = GetTempPathW(0, nullptr);
  if (N == 0) return std::wstring();
  std::wstring R(N, L'\0');
  N = GetTempPathW(N, R.data());
  if (N == 0) return std::wstring();
  R.resize(N);
  return IncludeTrailingPathDelimiter(R);
}

// The "QZTmp" subfolder of the system temporary folder. When it cannot be made, the system folder
// itself is returned without caching, so the next call tries again; empty when even that is
// unknown.
std::wstring GetAppTempFolder() {
  if (!AppTempFolderCache.empty()) return IncludeTrailingPathDelimiter(AppTempFolderCache);
  std::wstring Temp = GetTempFolder();
  if (Temp.empty()) return Temp;
  std::wstring Mine = Temp + L"QZTmp";
  if (DirectoryExists(Mine) || ForceDirectories(Mine)) {
    AppTempFolderCache = IncludeTrailingPathDelimiter(Mine);
    return AppTempFolderCache;
  }
  return Temp;
}

// Read-only flags are cleared before deleting. A folder link or junction is removed as a link and
// never entered, so its target's contents stay. Failures of single entries are ignored: the result
// is true only when the folder itself is gone.
bool DeleteFolderTree(const std::wstring& Folder) {
  const std::wstring Dir = IncludeTrailingPathDelimiter(Folder);
  WIN32_FIND_DATAW FD;
  TFindHandle H(FindFirstFileExW((Dir + L"*").c_str(), FindExInfoBasic, &FD, FindExSearchNameMatch, nullptr, 0));
  if (H) {
    do {
      const std::wstring Name = FD.cFileName;
      if (Name == L"." || Name == L"..") continue;
      const std::wstring Full = Dir + Name;
      const bool IsLink = FD.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
      if (FD.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(Full.c_str(), FD.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
      if ((FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink)
        DeleteFolderTree(Full);
      else if (FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(Full.c_str());
      else
        DeleteFileW(Full.c_str());
    } while (FindNextFileW(H.get(), &FD));
    // The search handle is closed before the folder is removed, since an open search keeps the
    // folder busy.
    H.reset();
  }
  RemoveDirectoryW(ExcludeTrailingPathDelimiter(Folder).c_str());
  return GetFileAttributesW(ExcludeTrailingPathDelimiter(Folder).c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Tries "...QZTmp\Tmp0", "Tmp1" and so on, and returns the created path without a trailing
// backslash, or empty.
std::wstring CreateUniqueTempFolder() {
  std::wstring Base = GetAppTempFolder() + L"Tmp";
  // Names that exist are skipped; a folder that cannot be written fails every time, so give up
  // after a few failures to create instead of walking the whole number range.
  int Failures = 0;
  for (int i = 0; i >= 0 && Failures < 16; ++i) {
    std::wstring Name = Base + std::to_wstring(i);
    if (GetFileAttributesW(Name.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    if (CreateDirectoryW(Name.c_str(), nullptr)) return Name;
    // ERROR_ALREADY_EXISTS means another creator took the name in between, so it is not counted as
    // a failure.
    if (GetLastError() != ERROR_ALREADY_EXISTS) ++Failures;
  }
  return std::wstring();
}

// GetTempFileNameW with 0 creates the empty file and returns its name; the fallback only builds a
// name and creates nothing.
std::wstring GetUniqueTempFileName(const std::wstring& Folder, const std::wstring& Prefix) {
  wchar_t Buf[MAX_PATH + 1];
  if (GetTempFileNameW(Folder.c_str(), Prefix.c_str(), 0, Buf) != 0) return Buf;
  // Keep the name usable as a path: in the program's temporary folder, not relative to
  // whatever the current folder is.
  return GetAppTempFolder() + Prefix + std::to_wstring(GetTickCount());
}

// Access 0 with backup semantics opens folders too without reading them; volume serial plus file
// index identify one object whatever path, link or short name leads to it.
bool GetFileIdentity(const std::wstring& Path, TFileIdentity& Id) {
  TFileHandle H(CreateFileW(Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!H) return false;
  BY_HANDLE_FILE_INFORMATION I{};
  const bool Ok = GetFileInformationByHandle(H.get(), &I) != 0;
  if (Ok) Id = {I.dwVolumeSerialNumber, I.nFileIndexHigh, I.nFileIndexLow};
  return Ok;
}

// Example: Path "C:\a\b\c" and Folder "C:\a" check "C:\a\b\c", then "C:\a\b", then "C:\a", which
// matches; a path that does not exist yet still matches through an existing parent.
bool IsSameOrBelowFolder(const std::wstring& Path, const std::wstring& Folder) {
  TFileIdentity F;
  if (!GetFileIdentity(Folder, F)) return false;
  // Every existing folder on the way up from Path, up to its root.
  std::wstring P = ExcludeTrailingPathDelimiter(Path);
  while (!P.empty()) {
    TFileIdentity Id;
    if (GetFileIdentity(P, Id) && Id == F) return true;
    const std::size_t K = P.find_last_of(L"\\/");
    // Stops at a path without a separator or one ending in a separator.
    if (K == std::wstring::npos || K + 1 >= P.size()) break;
    // A root ("C:\", "\\?\C:\", "\\srv\share\") is the last step.
    std::wstring Up = P.substr(0, K);
    // After "C:\x" the next step is "C:", so the drive root "C:\" is checked last and the walk
    // ends.
    if (Up.empty() || Up.back() == L':' || Up == L"\\\\?" || Up == L"\\") {
      if (Up.size() >= 2 && Up.back() == L':') {
        TFileIdentity R;
        if (GetFileIdentity(Up + L"\\", R) && R == F) return true;
      }
      break;
    }
    P = std::move(Up);
  }
  return false;
}

// A null time pointer leaves that time unchanged; backup semantics is needed to open a folder.
bool SetFolderTimes(const std::wstring& Folder, const FILETIME* Created, const FILETIME* Accessed,
                    const FILETIME* Written) {
  TFileHandle H(CreateFileW(Folder.c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!H) return false;
  return SetFileTime(H.get(), Created, Accessed, Written) != 0;
}

// CREATE_NEW never reuses an existing file, and DELETE access lets the handle be marked
// delete-on-close and renamed later. The file disappears when the handle closes unless
// KeepOwnTempFile runs first. Up to 100 names are tried on collisions; any other error stops at
// once. On failure Path is cleared, the error is kept and INVALID_HANDLE_VALUE is returned; on
// success the caller owns the handle.
HANDLE CreateOwnTempFile(const std::wstring& Folder, std::wstring& Path, DWORD Access, DWORD Flags) {
  static std::atomic<unsigned> Counter{0};
  const std::wstring Dir = IncludeTrailingPathDelimiter(Folder);
  DWORD Err = ERROR_FILE_EXISTS;
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    // The counter makes names differ within one process during the same tick.
    const std::uint64_t Mix =
        (static_cast<std::uint64_t>(GetCurrentProcessId()) << 20) ^ (GetTickCount64() << 8) ^ ++Counter;
    Path = Dir + L"~qz" + IntToHex(Mix, 8) + L".tmp";
    TFileHandle H(CreateFileW(Path.c_str(), Access | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | Flags, nullptr));
    if (H) {
      // A file that cannot be marked is closed and deleted by name, keeping the marking error for
      // the caller.
      if (SetDeleteOnClose(H.get(), true)) return H.release();
      Err = GetLastError();
      H.reset();
      DeleteFileW(Path.c_str());
      break;
    }
    Err = GetLastError();
    if (Err != ERROR_FILE_EXISTS && Err != ERROR_ALREADY_EXISTS) break;
  }
  Path.clear();
  SetLastError(Err);
  return INVALID_HANDLE_VALUE;
}

// Needs a handle opened with DELETE access; false cancels a deletion that is pending for the
// handle.
bool SetDeleteOnClose(HANDLE File, bool Delete) {
  FILE_DISPOSITION_INFO Info{};
  Info.DeleteFile = Delete ? TRUE : FALSE;
  return SetFileInformationByHandle(File, FileDispositionInfo, &Info, sizeof Info) != 0;
}

bool RenameOpenFile(HANDLE File, const std::wstring& Target, bool Replace) {
  // The system's own form of the path: "\??\C:\a", "\??\UNC\srv\share\a".
  std::wstring Nt;
  if (Target.rfind(L"\\\\?\\", 0) == 0)
    Nt = L"\\??\\" + Target.substr(4);
  else if (Target.rfind(L"\\\\", 0) == 0)
    Nt = L"\\??\\UNC\\" + Target.substr(2);
  else if (Target.size() > 2 && Target[1] == L':')
    Nt = L"\\??\\" + Target;
  else {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // FileName is a trailing array: the buffer is the structure plus the name's bytes, and
  // FileNameLength counts bytes with no terminator.
  std::vector<BYTE> Buf(sizeof(FILE_RENAME_INFO) + Nt.size() * sizeof(wchar_t));
  auto* Ri = reinterpret_cast<FILE_RENAME_INFO*>(Buf.data());
  Ri->ReplaceIfExists = Replace ? TRUE : FALSE;
  Ri->RootDirectory = nullptr;
  Ri->FileNameLength = static_cast<DWORD>(Nt.size() * sizeof(wchar_t));
  memcpy(Ri->FileName, Nt.c_str(), Nt.size() * sizeof(wchar_t));
  return SetFileInformationByHandle(File, FileRenameInfo, Ri, static_cast<DWORD>(Buf.size())) != 0;
}

// The deletion mark is lifted before the rename; if the rename fails it is set again, so the file
// still vanishes on close, and the rename's error is restored after that call.
bool KeepOwnTempFile(HANDLE File, const std::wstring& Target, bool Replace) {
  if (!SetDeleteOnClose(File, false)) return false;
  if (RenameOpenFile(File, Target, Replace)) return true;
  const DWORD Err = GetLastError();
  SetDeleteOnClose(File, true);
  SetLastError(Err);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Folders and files
// ---------------------------------------------------------------------------------------------

std::unique_ptr<TStringList> ListFolder(const std::wstring& Folder, const std::wstring& Mask, int Options,
                                        const TListFolderCallback& Callback, void* CallbackOwner, bool IncludeHidden,
                                        bool FullPaths, bool IncludeFiles) {
  // The mask applies to folders and files alike; folders need lfoFolders, and hidden entries need
  // IncludeHidden. The result holds folders, then files, each group sorted, as names or as full
  // paths. The callback runs after each entry with running counts and can stop the listing through
  // Abort.
  TStringList Folders, Files;
  std::wstring Dir = IncludeTrailingPathDelimiter(Folder);
  WIN32_FIND_DATAW FD;
  TFindHandle H(FindFirstFileW((Dir + Mask).c_str(), &FD));
  if (H) {
    bool Abort = false;
    do {
      std::wstring Name = FD.cFileName;
      if (Name == L"." || Name == L"..") continue;
      if (!IncludeHidden && (FD.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
      std::wstring Text = FullPaths ? Dir + Name : Name;
      if (FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (Options & lfoFolders) Folders.Add(Text);
      } else if (IncludeFiles) {
        Files.Add(Text);
      }
      if (Callback) Callback(CallbackOwner, Folder, Folders.Count(), Abort, Files.Count());
    } while (!Abort && FindNextFileW(H.get(), &FD));
  }
  Folders.Sort();
  Files.Sort();
  auto R = std::make_unique<TStringList>();
  R->AddStrings(Folders);
  R->AddStrings(Files);
  return R;
}

// The pair is the volume serial and the 64-bit file index; false when the index is 0, since that
// identifies nothing.
bool FolderIdentity(const std::wstring& Folder, std::pair<uint64, uint64>& Id) {
  TFileHandle H(CreateFileW(Folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!H) return false;
  BY_HANDLE_FILE_INFORMATION I;
  bool Ok = GetFileInformationByHandle(H.get(), &I) != FALSE;
  if (!Ok) return false;
  Id = {I.dwVolumeSerialNumber, (static_cast<uint64>(I.nFileIndexHigh) << 32) | I.nFileIndexLow};
  return Id.second != 0;
}

// Breadth-first walk through Queue. Each folder is identified first, and one already seen is
// skipped, so junction loops end; folders without an identity are always entered. The callback
// gets each folder with zero counts, then every entry through Inner. The whole result is sorted at
// the end.
std::unique_ptr<TStringList> ListFilesRecursive(const std::wstring& Folder, const std::wstring& Mask,
                                                bool IncludeFolders, const TListFolderCallback& Callback,
                                                void* CallbackOwner, bool IncludeHidden, bool IncludeFiles) {
  auto Result = std::make_unique<TStringList>();
  std::vector<std::wstring> Queue{ExcludeTrailingPathDelimiter(Folder)};
  std::set<std::pair<uint64, uint64>> Seen;
  bool Abort = false;
  for (size_t q = 0; q < Queue.size() && !Abort; ++q) {
    const std::wstring Current = Queue[q];
    std::pair<uint64, uint64> Id;
    if (FolderIdentity(Current, Id) && !Seen.insert(Id).second) continue;  // a loop
    if (Callback) Callback(CallbackOwner, Current, 0, Abort, 0);
    // Files matching the mask, then every sub-folder whatever its name.
    // An abort asked for while this folder is listed also ends the walk after it.
    TListFolderCallback Inner;
    if (Callback)
      Inner = [&](void* Owner, const std::wstring& F, int Nd, bool& Ab, int Nf) {
        Callback(Owner, F, Nd, Ab, Nf);
        if (Ab) Abort = true;
      };
    auto Matches = ListFolder(Current, Mask, lfoFolders, Inner, CallbackOwner, IncludeHidden, true, IncludeFiles);
    for (int i = 0; i < Matches->Count(); ++i) {
      std::wstring P = Matches->Get(i);
      // Attributes are read again because the listing returns names only; an entry that has gone
      // in between is skipped.
      DWORD A = GetFileAttributesW(P.c_str());
      if (A == INVALID_FILE_ATTRIBUTES) continue;
      if (A & FILE_ATTRIBUTE_DIRECTORY) {
        if (IncludeFolders) Result->Add(P);
      } else if (IncludeFiles) {
        Result->Add(P);
      }
    }
    // Sub-folders are listed apart with "*", so a mask such as "*.txt" still reaches every folder
    // below.
    auto Subs = ListFolder(Current, L"*", lfoFolders, nullptr, nullptr, IncludeHidden, true, false);
    for (int i = 0; i < Subs->Count(); ++i) Queue.push_back(Subs->Get(i));
  }
  Result->Sort();
  return Result;
}

std::wstring ApplyRenameMask(const std::wstring& SourceFile, const std::wstring& TargetMask) {
  std::wstring SrcName = ExtractFileName(SourceFile);
  std::wstring Ext = ExtractFileExt(SrcName);
  std::wstring Name = SrcName.substr(0, SrcName.size() - Ext.size());
  // Both separators count: a "/" in the name part would otherwise lead out of the mask's folder.
  size_t Cut = TargetMask.find_last_of(L"\\/:");
  std::wstring MaskName = Cut == std::wstring::npos ? TargetMask : TargetMask.substr(Cut + 1);
  std::wstring MaskFolder = Cut == std::wstring::npos ? std::wstring() : TargetMask.substr(0, Cut + 1);
  // A mask without a folder names the source's own folder, not the root of the current drive.
  if (MaskFolder.empty()) MaskFolder = ExtractFilePath(SourceFile);
  if (!MaskFolder.empty() && MaskFolder.back() == L'/') MaskFolder.back() = L'\\';
  size_t P = MaskName.find(L".*");
  if (P != std::wstring::npos) MaskName.replace(P, 2, Ext);
  MaskName = ReplaceStr(MaskName, L"*", Name);
  std::wstring Built;
  size_t NextChar = 0;
  for (wchar_t C : MaskName) {
    if (C == L'?') {
      if (NextChar < Name.size()) Built += Name[NextChar++];
    } else {
      Built += C;
    }
  }
  // "." and ".." are not names: they would put the result into the folder above.
  if (Built.empty() || Built == L"." || Built == L"..") Built = SrcName;
  return IncludeTrailingPathDelimiter(MaskFolder) + Built;
}

// SHFileOperationW reads NUL-separated lists ending in two NULs, hence the padding. An empty
// Target passes null, as for a delete. True only when the call succeeds and the user aborted
// nothing.
bool ShellFileOperation(const std::wstring& Source, const std::wstring& Target, UINT Operation, FILEOP_FLAGS Flags) {
  std::wstring Src = Source, Dst = Target;
  Src.append(2, L'\0');
  Dst.append(2, L'\0');
  const std::wstring* Title = nullptr;
  switch (Operation) {
    case FO_MOVE: Title = &FileOpTitleMove; break;
    case FO_COPY: Title = &FileOpTitleCopy; break;
    case FO_DELETE: Title = &FileOpTitleDelete; break;
    case FO_RENAME: Title = &FileOpTitleRename; break;
    default: break;
  }
  SHFILEOPSTRUCTW Op{};
  Op.hwnd = nullptr;
  Op.wFunc = Operation;
  Op.pFrom = Src.c_str();
  Op.pTo = Target.empty() ? nullptr : Dst.c_str();
  Op.fFlags = Flags;
  Op.lpszProgressTitle = Title && !Title->empty() ? Title->c_str() : nullptr;
  int R = SHFileOperationW(&Op);
  return R == 0 && !Op.fAnyOperationsAborted;
}

// Throws EOSError when the dialog cannot be created. The dialog starts in Path when it is an
// existing folder, otherwise on the desktop. Several picks are joined with "|" and quotes are
// removed; on cancel, or when no pick has a file-system path, Path stays as it was and false is
// returned.
bool BrowseForFolder(const std::wstring& Title, std::wstring& Path, bool MultiSelect) {
  TComPtr<IFileOpenDialog> Dlg;
  HRESULT Hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&Dlg));
  if (FAILED(Hr))
    throw EOSError(L"BrowseForFolder: " + SysErrorMessage(static_cast<DWORD>(Hr)), static_cast<uint32_t>(Hr));
  bool Ok = false;
  DWORD Opt = 0;
  Dlg->GetOptions(&Opt);
  // FOS_FORCEFILESYSTEM keeps virtual folders out, so every result has a file-system path.
  Opt |= FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_DONTADDTORECENT;
  if (MultiSelect) Opt |= FOS_ALLOWMULTISELECT;
  Dlg->SetOptions(Opt);
  Dlg->SetTitle(Title.c_str());
  std::wstring Start = Trim(Path);
  TComPtr<IShellItem> StartItem;
  if (!Start.empty() && DirectoryExists(Start))
    SHCreateItemFromParsingName(Start.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&StartItem));
  else
    SHGetKnownFolderItem(FOLDERID_Desktop, KF_FLAG_DEFAULT, nullptr, IID_IShellItem,
                         reinterpret_cast<void**>(&StartItem));
  if (StartItem) {
    Dlg->SetFolder(StartItem.get());
    StartItem.reset();
  }
  if (SUCCEEDED(Dlg->Show(nullptr))) {
    TComPtr<IShellItemArray> Items;
    if (SUCCEEDED(Dlg->GetResults(&Items)) && Items) {
      DWORD N = 0;
      Items->GetCount(&N);
      std::wstring Joined;
      for (DWORD i = 0; i < N; ++i) {
        TComPtr<IShellItem> It;
        if (FAILED(Items->GetItemAt(i, &It))) continue;
        TCoTaskString Name;
        if (SUCCEEDED(It->GetDisplayName(SIGDN_FILESYSPATH, &Name))) {
          if (!Joined.empty()) Joined += L'|';
          Joined += Name.get();
        }
      }
      Items.reset();
      if (!Joined.empty()) {
        Path = ReplaceStr(Joined, L"\"", L"");
        Ok = true;
      }
    }
  }
  return Ok;
}

// PIDL stays null when the dialog is cancelled; otherwise it is built from the text left in Path.
bool BrowseForFolderPIDL(const std::wstring& Title, std::wstring& Path, LPITEMIDLIST& PIDL, bool MultiSelect) {
  PIDL = nullptr;
  if (!BrowseForFolder(Title, Path, MultiSelect)) return false;
  PIDL = PathToPIDL(nullptr, Path);
  return true;
}

// Reads both files in 1 MiB blocks and compares them byte for byte; sizes that differ show up as
// block lengths that differ, and two empty files count as identical.
bool FilesAreIdentical(const std::wstring& File1, const std::wstring& File2) {
  // A file that cannot be opened or read is never "identical": the compare and duplicate tools
  // act on the answer.
  TFileHandle H1(CreateFileW(LongPathForm(File1).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!H1) return false;
  TFileHandle H2(CreateFileW(LongPathForm(File2).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!H2) return false;
  const DWORD Block = 1048576;
  std::vector<char> B1(Block), B2(Block);
  bool Same = true;
  for (;;) {
    DWORD N1 = 0, N2 = 0;
    // When the first read fails the second is not tried; either failure ends with false.
    if (!ReadFile(H1.get(), B1.data(), Block, &N1, nullptr) || !ReadFile(H2.get(), B2.data(), Block, &N2, nullptr)) {
      Same = false;  // a read error
      break;
    }
    if (N1 != N2 || (N1 > 0 && std::memcmp(B1.data(), B2.data(), N1) != 0)) {
      Same = false;
      break;
    }
    // Lengths were equal just above, so both files end here together.
    if (N2 == 0) break;
  }
  return Same;
}

// Tests membership of the built-in Administrators group in the calling thread's effective token;
// any failing call gives false.
bool IsAdministrator() {
  SID_IDENTIFIER_AUTHORITY NtAuth = SECURITY_NT_AUTHORITY;
  PSID Admins = nullptr;
  if (!AllocateAndInitializeSid(&NtAuth, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &Admins))
    return false;
  BOOL Member = FALSE;
  if (!CheckTokenMembership(nullptr, Admins, &Member)) Member = FALSE;
  FreeSid(Admins);
  return Member != FALSE;
}

// ---------------------------------------------------------------------------------------------
// Volumes and links
// ---------------------------------------------------------------------------------------------

int ReadNtfsDisable8dot3Setting() {
  // -1 when the value is missing or unreadable; otherwise the raw value.
  DWORD Value = 0, Size = sizeof(Value);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\FileSystem",
                   L"NtfsDisable8dot3NameCreation", RRF_RT_REG_DWORD, nullptr, &Value, &Size) != ERROR_SUCCESS)
    return -1;
  return static_cast<int>(Value);
}

// 0 means enabled and 1 disabled everywhere; any other value, -1 included, is settled by asking
// the volume itself.
bool ShortNamesEnabledFor(const std::wstring& Path) {
  switch (ReadNtfsDisable8dot3Setting()) {
    case 0: return true;
    case 1: return false;
    default: return VolumeShortNamesEnabled(Path);
  }
}

// False only when the volume path is not found; VolumeName is empty when no volume name is
// returned.
bool GetVolumePathAndName(const std::wstring& Path, std::wstring& VolumePath, std::wstring& VolumeName) {
  wchar_t Buf[MAX_PATH + 1];
  if (!GetVolumePathNameW(Path.c_str(), Buf, MAX_PATH)) return false;
  VolumePath = Buf;
  wchar_t Name[MAX_PATH + 1];
  if (GetVolumeNameForVolumeMountPointW(VolumePath.c_str(), Name, MAX_PATH))
    VolumeName = Name;
  else
    VolumeName.clear();
  return true;
}

// True when the volume cannot be found; throws EOSError when the volume cannot be opened or
// queried. A drive such as "C:" is opened as "\\.\C:". The answer is true when bit 1 of the
// returned flags is clear.
bool VolumeShortNamesEnabled(const std::wstring& Path) {
  std::wstring VolPath, VolName;
  if (!GetVolumePathAndName(Path, VolPath, VolName)) return true;
  std::wstring Open = ExcludeTrailingPathDelimiter(VolPath);
  if (Open.size() == 2 && Open[1] == L':') Open = L"\\\\.\\" + Open;
  TFileHandle H(CreateFileW(Open.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!H) {
    DWORD E = GetLastError();
    throw EOSError(L"CreateFile: " + SysErrorMessage(E), E);
  }
  FILE_FS_PERSISTENT_VOLUME_INFORMATION In{}, Out{};
  In.FlagMask = 1;
  In.Version = 1;
  DWORD Got = 0;
  BOOL Ok =
      DeviceIoControl(H.get(), FSCTL_QUERY_PERSISTENT_VOLUME_STATE, &In, sizeof(In), &Out, sizeof(Out), &Got, nullptr);
  // The error is read before closing, which could change it.
  DWORD E = GetLastError();
  H.reset();
  if (!Ok) throw EOSError(L"DeviceIoControl: " + SysErrorMessage(E), E);
  return (Out.VolumeFlags & 1) == 0;
}

// The trailing delimiter is removed so FindFirstFileW reports the entry itself, a link's own
// attributes included; a missing path gives false.
bool IsReparsePoint(const std::wstring& Path) {
  WIN32_FIND_DATAW FD;
  if (!TFindHandle(FindFirstFileW(ExcludeTrailingPathDelimiter(Path).c_str(), &FD))) return false;
  return (FD.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

DWORD GetReparseTag(const std::wstring& Path) {
  WIN32_FIND_DATAW FD;
  if (!TFindHandle(FindFirstFileW(ExcludeTrailingPathDelimiter(Path).c_str(), &FD))) return 0;
  // For a reparse point, dwReserved0 holds its tag; 0 otherwise or when the path is missing.
  return (FD.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FD.dwReserved0 : 0;
}

bool IsSymbolicLink(const std::wstring& Path) { return GetReparseTag(Path) == IO_REPARSE_TAG_SYMLINK; }
bool IsJunction(const std::wstring& Path) { return GetReparseTag(Path) == IO_REPARSE_TAG_MOUNT_POINT; }

// FILE_FLAG_OPEN_REPARSE_POINT reads the link's own count, not its target's; true only for more
// than one name.
bool HasHardLinks(const std::wstring& Path) {
  TFileHandle H(CreateFileW(Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!H) return false;
  BY_HANDLE_FILE_INFORMATION I;
  return GetFileInformationByHandle(H.get(), &I) && I.nNumberOfLinks > 1;
}

// ---------------------------------------------------------------------------------------------
// Auto-completion
// ---------------------------------------------------------------------------------------------

void SetPathAutoComplete(HWND EditWindow, bool FoldersOnly, const std::wstring& Folder) {
  // A window already attached only gets its folder changed. SetCurrentDirectoryW changes the
  // current folder of the whole process, which the completion list also reads.
  for (auto& R : AutoCompleteRecords) {
    if (R->EditBoxHandle == EditWindow) {
      if (DirectoryExists(Folder)) SetCurrentDirectoryW(Folder.c_str());
      if (R->WorkingDir) R->WorkingDir->SetDirectory(Folder.c_str());
      return;
    }
  }
  // On any throw below, the record and the objects made so far are released before they ever reach
  // the list.
  auto Rec = std::make_unique<TACRecord>();
  Rec->EditBoxHandle = EditWindow;
  HRESULT Hr = CoCreateInstance(CLSID_AutoComplete, nullptr, CLSCTX_INPROC_SERVER, IID_IAutoComplete2,
                                reinterpret_cast<void**>(&Rec->AutoCompletion));
  if (FAILED(Hr))
    throw EOSError(L"CoCreateInstance: " + SysErrorMessage(static_cast<DWORD>(Hr)), static_cast<uint32_t>(Hr));
  Hr = CoCreateInstance(CLSID_ACListISF, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                        reinterpret_cast<void**>(&Rec->Strings));
  if (FAILED(Hr))
    throw EOSError(L"CoCreateInstance: " + SysErrorMessage(static_cast<DWORD>(Hr)), static_cast<uint32_t>(Hr));
  if (TComPtr<IACList2> List;
      SUCCEEDED(Rec->Strings->QueryInterface(IID_IACList2, reinterpret_cast<void**>(&List))) && List) {
    // FoldersOnly completes folders only; otherwise any file-system item.
    List->SetOptions(FoldersOnly ? (ACLO_CURRENTDIR | ACLO_MYCOMPUTER | ACLO_FILESYSDIRS)
                                 : (ACLO_CURRENTDIR | ACLO_MYCOMPUTER | ACLO_FILESYSONLY));
  }
  if (DirectoryExists(Folder)) SetCurrentDirectoryW(Folder.c_str());
  Rec->Strings->QueryInterface(IID_ICurrentWorkingDirectory, reinterpret_cast<void**>(&Rec->WorkingDir));
  if (Rec->WorkingDir) Rec->WorkingDir->SetDirectory(Folder.c_str());
  Rec->AutoCompletion->SetOptions(ACO_AUTOSUGGEST | ACO_AUTOAPPEND | ACO_UPDOWNKEYDROPSLIST);
  Hr = Rec->AutoCompletion->Init(EditWindow, Rec->Strings.get(), nullptr, nullptr);
  if (FAILED(Hr))
    throw EOSError(L"IAutoComplete.Init: " + SysErrorMessage(static_cast<DWORD>(Hr)), static_cast<uint32_t>(Hr));
  // Added only after Init succeeded, so the list holds attached windows only.
  AutoCompleteRecords.push_back(std::move(Rec));
}

// Erasing releases the record's COM objects; an unknown window is ignored.
void RemovePathAutoComplete(HWND EditWindow) {
  for (auto It = AutoCompleteRecords.begin(); It != AutoCompleteRecords.end(); ++It) {
    if ((*It)->EditBoxHandle == EditWindow) {
      AutoCompleteRecords.erase(It);
      return;
    }
  }
}

int PathAutoCompleteCount() { return static_cast<int>(AutoCompleteRecords.size()); }
