// The launcher bar's icons: where an item's icon lives (icon handlers, links, folder settings,
// the registry's associations), the ".ico" cache named after an MD5 digest, and the image lists.
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/appbar/clsAppBar.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "hashing/digests/DECHash.h"
#include "models/shellcmds/libShellLink.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ImgList.h"

// The cache file name of an entry: Path followed by IconFilePath, as UTF-16 little-endian bytes,
// through MD5, written as 32 upper-case hex digits (a digest byte 0x3A gives "3A"). The same path
// and icon file always give the same name, and changing either gives a new file rather than
// overwriting the old one.
std::wstring GetIconCacheName(const TRecAppBar& Rec) {
  const std::wstring Text = Rec.Path + Rec.IconFilePath;
  std::string Bytes;
  Bytes.reserve(Text.size() * 2);
  for (wchar_t C : Text) {
    Bytes += static_cast<char>(C & 0xFF);
    Bytes += static_cast<char>((C >> 8) & 0xFF);
  }
  THash_MD5 H;
  const TBytes D = H.CalcBuffer(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  static const wchar_t Hex[] = L"0123456789ABCDEF";
  std::wstring R;
  for (std::uint8_t B : D) {
    R += Hex[B >> 4];
    R += Hex[B & 15];
  }
  return R;
}

std::wstring TAppBar::SmallCacheFolder() {
  // Both folders sit under UserDataFolder and end in a backslash, so a cache name is appended
  // directly.
  return IncludeTrailingPathDelimiter(UserDataFolder) + L"Resources\\AppBarIcons\\Small\\";
}
std::wstring TAppBar::LargeCacheFolder() {
  return IncludeTrailingPathDelimiter(UserDataFolder) + L"Resources\\AppBarIcons\\Large\\";
}

// Writes Icon as a one-image, 32-bit .ico of Size by Size pixels; false on a null icon, a size of
// zero or less, a failed bitmap or a failed write.
bool SaveIconToFile(const std::wstring& FileName, HICON Icon, int Size) {
  if (!Icon || Size <= 0) return false;
  BITMAPINFO Bi{};
  Bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Bi.bmiHeader.biWidth = Size;
  Bi.bmiHeader.biHeight = Size;  // bottom-up, as an icon stores its rows
  Bi.bmiHeader.biPlanes = 1;
  Bi.bmiHeader.biBitCount = 32;
  void* Bits = nullptr;
  void* MaskBits = nullptr;
  HDC DC = CreateCompatibleDC(nullptr);
  // Two 32-bit DIB sections of the same shape: one receives the icon's colours, the other its
  // mask.
  HBITMAP Color = CreateDIBSection(DC, &Bi, DIB_RGB_COLORS, &Bits, nullptr, 0);
  HBITMAP Mask = CreateDIBSection(DC, &Bi, DIB_RGB_COLORS, &MaskBits, nullptr, 0);
  bool Ok = false;
  if (Color && Mask) {
    const std::size_t N = static_cast<std::size_t>(Size) * Size;
    auto* Px = static_cast<std::uint32_t*>(Bits);
    auto* Mx = static_cast<std::uint32_t*>(MaskBits);
    HGDIOBJ Old = SelectObject(DC, Color);
    // Cleared to zero first, so a pixel the icon leaves undrawn reads as transparent black.
    std::fill(Px, Px + N, 0u);
    DrawIconEx(DC, 0, 0, Icon, Size, Size, 0, nullptr, DI_NORMAL);
    SelectObject(DC, Mask);
    std::fill(Mx, Mx + N, 0u);
    DrawIconEx(DC, 0, 0, Icon, Size, Size, 0, nullptr, DI_MASK);
    SelectObject(DC, Old);
    // GdiFlush makes the drawing reach the bits before they are read.
    GdiFlush();
    // An icon without alpha draws with alpha 0 everywhere: its mask says what shows.
    const bool HasAlpha = std::any_of(Px, Px + N, [](std::uint32_t P) { return (P >> 24) != 0; });
    // The AND mask holds one bit per pixel, with each row padded to 4 bytes: Size 16 or 32 gives 4
    // bytes a row, and Size 48 gives 8.
    const int MaskStride = ((Size + 31) / 32) * 4;
    std::vector<std::uint8_t> AndMask(static_cast<std::size_t>(MaskStride) * Size, 0);
    for (int y = 0; y < Size; ++y)
      for (int x = 0; x < Size; ++x) {
        std::uint32_t& P = Px[y * Size + x];
        // With alpha, a pixel of alpha 0 is transparent; without it, a pixel whose mask is not
        // black is. Opaque pixels then get alpha 255, so the file's alpha agrees with its mask.
        const bool Transparent = HasAlpha ? (P >> 24) == 0 : (Mx[y * Size + x] & 0xFFFFFF) != 0;
        if (!HasAlpha) P = Transparent ? 0 : (P | 0xFF000000u);
        // Bits run from the high bit: x = 9 sets 0x40 in byte 1 of its row.
        if (Transparent) AndMask[y * MaskStride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    BITMAPINFOHEADER H = Bi.bmiHeader;
    H.biHeight = Size * 2;  // colour rows and mask rows
    // For Size 16: 40 header bytes + 1024 colour bytes + 64 mask bytes = 1128.
    const DWORD ImageBytes = static_cast<DWORD>(sizeof H + N * 4 + AndMask.size());
    std::string File;
    auto Put16 = [&File](std::uint16_t V) { File.append(reinterpret_cast<const char*>(&V), 2); };
    auto Put32 = [&File](std::uint32_t V) { File.append(reinterpret_cast<const char*>(&V), 4); };
    // Directory: reserved 0, type 1 for an icon, one image.
    Put16(0);
    Put16(1);
    Put16(1);
    // Width and height bytes; 0 stands for 256, so larger sizes also write 0.
    File += static_cast<char>(Size >= 256 ? 0 : Size);
    File += static_cast<char>(Size >= 256 ? 0 : Size);
    // Colour count and reserved byte, then 1 plane and 32 bits per pixel.
    File += '\0';
    File += '\0';
    Put16(1);
    Put16(32);
    Put32(ImageBytes);
    // The image starts right after the 6-byte directory and its one 16-byte entry.
    Put32(6 + 16);
    File.append(reinterpret_cast<const char*>(&H), sizeof H);
    File.append(static_cast<const char*>(Bits), N * 4);
    File.append(reinterpret_cast<const char*>(AndMask.data()), AndMask.size());
    // A stream that cannot be created or written turns into false; the GDI objects below are freed
    // either way.
    try {
      TFileStream F(FileName, fmCreate);
      F.WriteBuffer(File.data(), static_cast<int64>(File.size()));
      Ok = true;
    } catch (const Exception&) {
      Ok = false;
    }
  }
  if (Color) DeleteObject(Color);
  if (Mask) DeleteObject(Mask);
  DeleteDC(DC);
  return Ok;
}

// Splits "file,index" in place: "\"C:\a.dll\",-12" gives C:\a.dll and -12. Quotes go first, no
// comma sets index 0, and an index that is no number reads as 0. A blank IconPath returns with
// both left as they were.
void SplitIconLocation(std::wstring& IconPath, int& IconIndex) {
  if (Trim(IconPath).empty()) return;
  IconPath.erase(std::remove(IconPath.begin(), IconPath.end(), L'"'), IconPath.end());
  const std::size_t Comma = IconPath.find(L',');
  if (Comma == std::wstring::npos) {
    IconIndex = 0;
    return;
  }
  // At most 100 characters after the comma are read.
  IconIndex = StrToIntDef(Trim(IconPath.substr(Comma + 1, 100)), 0);
  IconPath.erase(Comma);
}

namespace {

// Opens a key read-only in the 64-bit view; with Value, reads its value Name (empty: the default).
bool RegRead(HKEY Root, const std::wstring& Key, std::wstring* Value = nullptr, const wchar_t* Name = nullptr) {
  HKEY K = nullptr;
  // True whenever the key opens, even when the value is missing, empty or no text, in which case
  // Value is empty; callers testing the result learn only that the key exists.
  if (RegOpenKeyExW(Root, Key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &K) != ERROR_SUCCESS) return false;
  if (Value) {
    Value->clear();
    DWORD Type = 0, Bytes = 0;
    if (RegQueryValueExW(K, Name, nullptr, &Type, nullptr, &Bytes) == ERROR_SUCCESS &&
        (Type == REG_SZ || Type == REG_EXPAND_SZ) && Bytes > 0) {
      // One character more than the reported size keeps the text terminated; the value ends at its
      // first NUL, and REG_EXPAND_SZ values are not expanded.
      std::wstring Buf(Bytes / sizeof(wchar_t) + 1, L'\0');
      if (RegQueryValueExW(K, Name, nullptr, &Type, reinterpret_cast<BYTE*>(Buf.data()), &Bytes) == ERROR_SUCCESS)
        *Value = Buf.c_str();
    }
  }
  RegCloseKey(K);
  return true;
}

bool HKCR(const std::wstring& Key, std::wstring* Value = nullptr, const wchar_t* Name = nullptr) {
  return RegRead(HKEY_CLASSES_ROOT, Key, Value, Name);
}

// The icon location an application's registered command gives: the program path without quotes,
// "%1", "%l" or switches.
std::wstring CommandIconPath(const std::wstring& Application) {
  // Takes the first of the four verb keys that opens. For "C:\P\a.exe" -n "%1" the quotes and %1
  // go, then the text after ".exe" where " -" follows is cut, leaving C:\P\a.exe.
  std::wstring Cmd;
  bool Found = false;
  for (const wchar_t* Verb : {L"open", L"connect", L"read", L"edit"})
    if (HKCR(L"Applications\\" + Application + L"\\shell\\" + Verb + L"\\command", &Cmd)) {
      Found = true;
      break;
    }
  if (!Found) return {};
  Cmd.erase(std::remove(Cmd.begin(), Cmd.end(), L'"'), Cmd.end());
  for (const wchar_t* Arg : {L"%1", L"%l"})
    for (std::size_t P; (P = Cmd.find(Arg)) != std::wstring::npos;) Cmd.erase(P, 2);
  // Everything from the first '/' on is taken as switches.
  if (std::size_t P = Cmd.find(L'/'); P != std::wstring::npos) Cmd.erase(P);
  if (std::size_t P = UpperCase(Cmd).find(L".EXE -"); P != std::wstring::npos) Cmd.erase(P + 4);
  return Trim(Cmd);  // the blank that stood before a switch is no part of the path
}

std::wstring SpecialFolder(int CSIDL) {
  wchar_t Buf[MAX_PATH] = {};
  // Empty when the folder cannot be found.
  return SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL, nullptr, 0, Buf)) ? std::wstring(Buf) : std::wstring();
}

}  // namespace

// Finds an item's icon location and handles. The first step that finds a location sets Final and
// skips the later searches, but step 9 always runs. SmallIcon and LargeIcon are handed to the
// caller, who destroys them.
void TAppBar::ResolveIconLocation(PItemIDList PIDL, IShellFolder* ShellFolder, std::wstring& IconPath, int& IconIndex,
                                  HICON& SmallIcon, HICON& LargeIcon) {
  // 1. The folder icon, once per bar.
  if (FolderIconPath.empty()) {
    std::wstring Class;
    // Reads HKCR\Folder\defaulticon, then the default icon of Folder's CLSID; the location is kept
    // on the bar for later calls.
    if (!HKCR(L"Folder\\defaulticon", &FolderIconPath)) {
      if (!HKCR(L"Folder\\CLSID", &Class) || !HKCR(L"CLSID\\" + Class + L"\\DefaultIcon", &FolderIconPath))
        FolderIconPath.clear();
    }
    // Used when both registry routes give nothing.
    if (FolderIconPath.empty()) FolderIconPath = L"Shell32.dll,3";
  }
  // 2.
  IconPath.clear();
  // Outputs start empty, so each later step only sets what it finds.
  IconIndex = 0;
  SmallIcon = LargeIcon = nullptr;
  std::wstring Path;
  GetPIDLParsingName(PIDL, Path);
  // Path is the item's parsing name; its upper-case extension drives steps 3 and 7.
  const std::wstring Ext = UpperCase(ExtractFileExt(Path));
  // 3. Files that hold icons give their first one.
  if (Ext == L".ICO" || Ext == L".EXE" || Ext == L".DLL" || Ext == L".CUR" || Ext == L".ANI") {
    // Only the first icon, index 0, is asked for; a file whose small icon cannot be taken falls
    // through to the later steps.
    ExtractIconExW(Path.c_str(), 0, &LargeIcon, &SmallIcon, 1);
    if (SmallIcon) {
      IconPath = Path;
      IconIndex = 0;
      return;
    }
    // A large icon without a small one is not returned.
    if (LargeIcon) DestroyIcon(LargeIcon);
    LargeIcon = nullptr;
  }
  bool Final = false;
  // 4. The item's icon handler.
  if (ShellFolder && PIDL) {
    PCUITEMID_CHILD Last = ILFindLastID(PIDL);
    TComPtr<IExtractIconW> X;
    if (SUCCEEDED(
            ShellFolder->GetUIObjectOf(nullptr, 1, &Last, IID_IExtractIconW, nullptr, reinterpret_cast<void**>(&X))) &&
        X) {
      wchar_t Buf[MAX_PATH] = {};
      int Index = 0;
      UINT Flags = 0;
      // GIL_FORSHELL asks for the location the shell itself would use.
      if (SUCCEEDED(X->GetIconLocation(GIL_FORSHELL, Buf, MAX_PATH, &Index, &Flags))) {
        std::wstring Loc = Buf;  // cut at its first NUL
        // A location flagged as no file name is kept only if such a file exists; "*" is refused as
        // well.
        if ((Flags & GIL_NOTFILENAME) && !FileExists(Loc)) Loc.clear();
        if (Loc == L"*") Loc.clear();
        if (!Loc.empty()) {
          IconPath = Loc;
          IconIndex = Index;
          Final = true;
        }
      }
    }
  }
  if (!Final) {
    // 5. Links, folder settings, plain folders.
    IconIndex = 0;
    std::wstring Class, ProgID, Application;
    TShellLinkInfo Link;
    // A link's own icon location, expanded, is the first guess.
    if (IsPIDLLink(PIDL) && ReadShellLinkInfo(Path, Link)) {
      IconIndex = Link.IconIndex;
      IconPath = ExpandEnvironmentPath(Link.IconLocation);
    }
    const bool IsDir = !Path.empty() && DirectoryExists(Path);
    const std::wstring DesktopIni = IncludeTrailingPathDelimiter(Path) + L"desktop.ini";
    // For a folder with a desktop.ini: IconResource, else IconFile with IconIndex, with a relative
    // IconFile resolved against the folder; with neither, its CLSID is kept for step 7. A folder
    // without one gets the bar's folder icon.
    if (IsDir && FileExists(DesktopIni)) {
      TMemIniFile Ini(DesktopIni);
      IconPath = Ini.ReadString(L".ShellClassInfo", L"IconResource", L"");
      if (IconPath.empty()) {
        IconPath = Ini.ReadString(L".ShellClassInfo", L"IconFile", L"");
        IconIndex = Ini.ReadInteger(L".ShellClassInfo", L"IconIndex", 0);
        if (!IconPath.empty() && !FileExists(IconPath) && FileExists(Path + L"\\" + IconPath))
          IconPath = Path + L"\\" + IconPath;
      }
      if (IconPath.empty()) Class = Ini.ReadString(L".ShellClassInfo", L"CLSID", L"");
    } else if (IsDir) {
      IconPath = FolderIconPath;
    }
    if (!IconPath.empty()) {
      Final = true;
    } else {
      // 6.
      const bool IsFile = !Path.empty() && FileExists(Path);
      // An existing file without an extension, and a non-file path that is no "::{" shell path and
      // has no class, end here with no location, so step 9 gives them Shell32.dll, index 0.
      if (IsFile && Ext.empty()) {
        Final = true;
      } else if (!IsFile && Path.rfind(L"::{", 0) != 0 && Class.empty()) {
        Final = true;
      } else if (!IsFile && Class.empty()) {
        // A shell path's "::{" parts become "{" to form a class: "::{X}" gives "{X}".
        Class = Path;
        for (std::size_t P; (P = Class.find(L"::{")) != std::wstring::npos;) Class.replace(P, 3, L"{");
      }
    }
    // 7. The registry's associations.
    bool Split = false;
    if (!Final) {
      // An icon handler registered for the extension's ProgID gives the handler's in-process DLL,
      // index 0.
      if (!Ext.empty() && HKCR(Ext, &ProgID) && !ProgID.empty()) {
        std::wstring Handler;
        if (HKCR(ProgID + L"\\shellex\\IconHandler", &Handler) && !Handler.empty()) {
          std::wstring Lib;
          if (HKCR(L"CLSID\\" + Handler + L"\\InprocServer32", &Lib)) {
            IconPath = Lib;
            IconIndex = 0;
            Final = true;
          }
        }
      }
      if (!Final) {
        ProgID.clear();
        if (!Ext.empty() && Class.empty()) {
          // The user's choice for the extension: its ProgID, or, when that value is empty but the
          // key exists, its Application.
          const std::wstring Key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" + Ext;
          if (RegRead(HKEY_CURRENT_USER, Key, &ProgID, L"ProgID") && ProgID.empty())
            RegRead(HKEY_CURRENT_USER, Key, &Application, L"Application");
        }
        // With no extension or with a class found, the class's DefaultIcon is used, if any.
        if (Ext.empty() || !Class.empty()) {
          if (!Class.empty()) HKCR(L"CLSID\\" + Class + L"\\DefaultIcon", &IconPath);
          Split = true;
        } else {
          if (ProgID.empty() && Application.empty()) {
            // With no user choice the extension's own defaultIcon is read, and if that key is
            // missing its default value becomes the ProgID.
            if (!HKCR(Ext + L"\\defaultIcon", &IconPath)) HKCR(Ext, &ProgID);
          }
          if (ProgID.empty() && IconPath.empty() && Application.empty()) {
            // nothing known of this type
          } else if (!ProgID.empty()) {
            // A ProgID with no key of its own gives nothing; otherwise its DefaultIcon is used,
            // else its CLSID's DefaultIcon, else the defaultIcon of the ProgID its "old default"
            // value names.
            if (!HKCR(ProgID)) {
              IconPath.clear();
            } else if (HKCR(ProgID + L"\\DefaultIcon", &IconPath)) {
              Split = true;
            } else if (HKCR(ProgID + L"\\CLSID", &Class)) {
              if (HKCR(L"CLSID\\" + Class)) HKCR(L"CLSID\\" + Class + L"\\DefaultIcon", &IconPath);
              Split = true;
            } else {
              std::wstring Old;
              HKCR(ProgID, &Old, L"old default");
              if (!Old.empty()) HKCR(Old + L"\\defaultIcon", &IconPath);
              Split = true;
            }
          } else if (!Application.empty()) {
            // A program chosen for the extension gives the path of its registered command, index
            // 0.
            IconPath = CommandIconPath(Application);
            IconIndex = 0;
            Split = true;
          } else {
            Split = true;
          }
        }
      }
    }
    // 8. "file,index".
    if (Split) SplitIconLocation(IconPath, IconIndex);
  }
  // 9. The library's fallbacks and the item's own icons.
  if (IconPath.empty()) {
    // No location at all gives Shell32.dll, index 0.
    IconPath = L"Shell32.dll";
    IconIndex = 0;
  }
  // A bare or relative name that is no file as written is tried in the Windows folder, then in the
  // system folder; if neither has it, it stays as it was.
  if (!FileExists(IconPath)) {
    const std::wstring InWindows = IncludeTrailingPathDelimiter(SpecialFolder(CSIDL_WINDOWS)) + IconPath;
    const std::wstring InSystem = IncludeTrailingPathDelimiter(SpecialFolder(CSIDL_SYSTEM)) + IconPath;
    if (FileExists(InWindows))
      IconPath = InWindows;
    else if (FileExists(InSystem))
      IconPath = InSystem;
  }
  // The handles come from the system image lists by PIDL; without a PIDL or a small icon both are
  // null, and the large one alone is null when only it fails.
  if (PIDL && SysImageListSmall().ExtractHIcon(PIDL, SmallIcon) && SmallIcon) {
    if (!SysImageListLarge().ExtractHIcon(PIDL, LargeIcon)) LargeIcon = nullptr;
  } else {
    SmallIcon = nullptr;
    LargeIcon = nullptr;
  }
}

// Takes ownership of both handles, and every path through destroys them. With none given, the
// location is resolved first, which also fills IconFilePath and SysIconID. The small icon is saved
// at SM_CXSMICON pixels and the large at twice that, e.g. 16 and 32; a large icon is saved only
// beside a small one.
void TAppBar::ExtractAndSaveIcon(TRecAppBar& Rec, HICON HSMIcon, HICON HLGIcon) {
  const std::wstring Small = SmallCacheFolder(), Large = LargeCacheFolder();
  // If a cache folder cannot be made, the icons are dropped and the user is told which data folder
  // could not be written.
  if (!ForceDirectories(Small) || !ForceDirectories(Large)) {
    if (HSMIcon) DestroyIcon(HSMIcon);
    if (HLGIcon) DestroyIcon(HLGIcon);
    ShowTaskMessageDlg(GetLangConstantFmt(L"QZIniErrWriteCaption", {UserDataFolder}),
                       GetLangConstant(L"QZIniErrWriteTitle"), cbOK, tiError);
    return;
  }
  if (!HSMIcon && !HLGIcon) {
    Rec.IconFilePath.clear();
    ResolveIconLocation(Rec.FullPidl.get(), Rec.ShellFolder.get(), Rec.IconFilePath, Rec.SysIconID, HSMIcon, HLGIcon);
  }
  if (HSMIcon) {
    // IconFilePath is expanded before the name is made, as LoadIconFromDiskAndApply does, so both
    // compute the same cache name.
    Rec.IconFilePath = ExpandEnvironmentPath(Rec.IconFilePath);
    const std::wstring Name = GetIconCacheName(Rec) + L".ico";
    const int W = GetSystemMetrics(SM_CXSMICON);
    SaveIconToFile(Small + Name, HSMIcon, W);
    DestroyIcon(HSMIcon);
    if (HLGIcon) SaveIconToFile(Large + Name, HLGIcon, 2 * W);
  }
  if (HLGIcon) DestroyIcon(HLGIcon);
}

// Gives the entry an icon in both bar image lists and stores its index in LocalIconID; true when
// one was added. It tries, in order, the two cache files (made first if either is missing), the
// icon file at SysIconID and the system image lists by PIDL; -1 and false when all fail.
bool TAppBar::LoadIconFromDiskAndApply(TRecAppBar& Rec) {
  Rec.IconFilePath = ExpandEnvironmentPath(Rec.IconFilePath);
  std::wstring Name = GetIconCacheName(Rec) + L".ico";
  if (!FileExists(SmallCacheFolder() + Name) || !FileExists(LargeCacheFolder() + Name)) {
    ExtractAndSaveIcon(Rec, nullptr, nullptr);
  }
  // Shell32.dll at index 0, the generic fallback of ResolveIconLocation, skips the cache and the
  // icon file and takes the item's own icon from the system lists.
  const bool Generic = LowerCase(ExtractFileName(Rec.IconFilePath)) == L"shell32.dll" && Rec.SysIconID == 0;
  const int W = GetSystemMetrics(SM_CXSMICON);
  // Both lists take one icon each, so that an entry's index is the same in both.
  auto AddPair = [&](HICON S, HICON L) {
    int I = -1;
    if (S) {
      I = FImageList->AddIcon(S);
      // If the large list refuses its icon, the small one is removed too; a missing large icon is
      // replaced by the small one.
      if (I >= 0 && FImageListLarge->AddIcon(L ? L : S) < 0) {
        FImageList->Delete(I);
        I = -1;
      }
    }
    // The handles are destroyed whether or not they were added.
    if (S) DestroyIcon(S);
    if (L) DestroyIcon(L);
    Rec.LocalIconID = I;
    return I != -1;
  };
  // A cache file that does not read back as an icon is made again, once.
  for (int Attempt = 0; Attempt < 2 && !Generic; ++Attempt) {
    if (!FileExists(SmallCacheFolder() + Name) || !FileExists(LargeCacheFolder() + Name)) break;
    auto S =
        static_cast<HICON>(LoadImageW(nullptr, (SmallCacheFolder() + Name).c_str(), IMAGE_ICON, W, W, LR_LOADFROMFILE));
    auto L = static_cast<HICON>(
        LoadImageW(nullptr, (LargeCacheFolder() + Name).c_str(), IMAGE_ICON, 2 * W, 2 * W, LR_LOADFROMFILE));
    if (S && L) return AddPair(S, L);
    if (S) DestroyIcon(S);
    if (L) DestroyIcon(L);
    // Both files are deleted together; the first failure makes them again and recomputes the name
    // from the newly resolved location, and the second falls through to the next source.
    DeleteFileW((SmallCacheFolder() + Name).c_str());
    DeleteFileW((LargeCacheFolder() + Name).c_str());
    if (Attempt == 0) {
      ExtractAndSaveIcon(Rec, nullptr, nullptr);
      Name = GetIconCacheName(Rec) + L".ico";
    }
  }
  // The locations "*" and "%1" name no file and are not extracted.
  if (!Generic && !Rec.IconFilePath.empty() && Rec.IconFilePath != L"*" && Rec.IconFilePath != L"%1") {
    HICON S = nullptr, L = nullptr;
    ExtractIconExW(Rec.IconFilePath.c_str(), Rec.SysIconID, &L, &S, 1);
    if (S) return AddPair(S, L);
    if (L) DestroyIcon(L);
  }
  HICON S = nullptr, L = nullptr;
  // Last source: the system image lists, by the entry's PIDL.
  if (Rec.FullPidl && SysImageListSmall().ExtractHIcon(Rec.FullPidl.get(), S) && S) {
    if (!SysImageListLarge().ExtractHIcon(Rec.FullPidl.get(), L)) L = nullptr;
    return AddPair(S, L);
  }
  Rec.LocalIconID = -1;
  return false;
}
