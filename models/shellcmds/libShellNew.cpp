/*
 * Reads the registry's ShellNew templates into the shared ShellNewTemplates table, then creates
 * new items from that table or from the fixed file, folder and shortcut tags.
 * LoadShellNewTemplates sets ShellNewTemplatesLoaded and walks the sorted root key names of
 * HKEY_CLASSES_ROOT. For each extension with a ShellNew key it records the type name, icon and
 * creation mode. CreateNewShellItem loads the table on first use and picks a free name with
 * FreeShellNewName. It then writes the file, copies a template file found by
 * FindShellNewTemplateSource, or starts another program.
 */
#include "models/shellcmds/libShellNew.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "foundation/shell/libWindowsOSFunctions.h"
#include "foundation/ui/libShellExecute.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/rtl/SysUtils.h"

std::vector<TFileNew> ShellNewTemplates;
bool ShellNewTemplatesLoaded = false;

namespace {

struct RegKey {
  TRegKey H;
  bool Open(HKEY Root, const std::wstring& Name) {
    return RegOpenKeyExW(Root, Name.c_str(), 0, KEY_READ, &H) == ERROR_SUCCESS;
  }
};

bool KeyExists(const std::wstring& Name) {
  RegKey K;
  return K.Open(HKEY_CLASSES_ROOT, Name);
}

// A value of the key: false when it does not exist.
bool ReadValue(HKEY Key, const wchar_t* Name, DWORD& Type, std::vector<std::uint8_t>& Data) {
  // A first call without a buffer only asks for the size.
  DWORD Size = 0;
  if (RegQueryValueExW(Key, Name, nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS) return false;
  Data.assign(Size, 0);
  // A value with no data still counts as present, with Data empty.
  if (Size && RegQueryValueExW(Key, Name, nullptr, &Type, Data.data(), &Size) != ERROR_SUCCESS) return false;
  Data.resize(Size);
  return true;
}

// Reads the bytes as UTF-16 and cuts at the first NUL; an odd last byte is dropped. Example: 10
// bytes holding "abcd" and its terminator give 5 characters, then "abcd".
std::wstring AsText(const std::vector<std::uint8_t>& Data) {
  std::wstring S(reinterpret_cast<const wchar_t*>(Data.data()), Data.size() / sizeof(wchar_t));
  return S.substr(0, S.find(L'\0'));
}

// The first value found wins, in the order NullFile, FileName, Command, Data. A Data value that is
// empty text or of another type, such as REG_DWORD, leaves cmUnknown, and the loader then drops
// the template.
void ReadCreationMode(HKEY Key, TFileNew& T) {
  DWORD Type = 0;
  std::vector<std::uint8_t> Data;
  if (ReadValue(Key, L"NullFile", Type, Data)) {
    T.CreationMode = cmNullFile;
  } else if (ReadValue(Key, L"FileName", Type, Data)) {
    T.CreationMode = cmFileName;
    T.CreationMedium = AsText(Data);
  } else if (ReadValue(Key, L"Command", Type, Data)) {
    T.CreationMode = cmCommand;
    T.CreationMedium = AsText(Data);
  } else if (ReadValue(Key, L"Data", Type, Data) && (Type == REG_SZ || Type == REG_EXPAND_SZ) && !Data.empty()) {
    T.CreationMode = cmDataString;
    T.CreationMedium = AsText(Data);
  } else if (ReadValue(Key, L"Data", Type, Data) && Type == REG_BINARY) {
    T.CreationMode = cmDataData;
    T.CreationData = Data;
  }
}

std::wstring SpecialFolder(HWND Owner, int CSIDL) {
  wchar_t Buf[MAX_PATH]{};
  if (TAbsolutePIDL P; SUCCEEDED(SHGetSpecialFolderLocation(Owner, CSIDL, &P)) && P) {
    if (!SHGetPathFromIDListW(P.get(), Buf)) Buf[0] = 0;
  }
  return Buf;
}

bool Exists(const std::wstring& Name) { return GetFileAttributesW(Name.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool WriteNewFile(const std::wstring& Name, const void* Data, DWORD Size) {
  // CREATE_NEW fails when the name exists, so no existing file is ever overwritten.
  TFileHandle H(CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!H) return false;
  DWORD Written = 0;
  bool Ok = Size == 0 || (WriteFile(H.get(), Data, Size, &Written, nullptr) && Written == Size);
  // The handle is closed first so that the partly written file can be deleted.
  H.reset();
  if (!Ok) DeleteFileW(Name.c_str());
  return Ok;
}

}  // namespace

void LoadShellNewTemplates(void (*ProcessMessages)()) {
  // Set before any work, so a root key that cannot be opened still counts as loaded and later
  // callers do not scan again.
  ShellNewTemplatesLoaded = true;
  ShellNewTemplates.clear();
  RegKey Root;
  if (!Root.Open(HKEY_CLASSES_ROOT, std::wstring())) return;
  TStringList Names;
  wchar_t Name[256];
  for (DWORD i = 0;; ++i) {
    DWORD Len = 256;
    // Len is reset each round because the call overwrites it with the name's length; a name too
    // long for the buffer fails and is skipped.
    LONG R = RegEnumKeyExW(Root.H.get(), i, Name, &Len, nullptr, nullptr, nullptr, nullptr);
    if (R == ERROR_NO_MORE_ITEMS) break;
    if (R == ERROR_SUCCESS) Names.Add(std::wstring(Name, Len));
  }
  Names.Sort();
  for (int i = 0; i < Names.Count(); ++i) {
    if (ProcessMessages) ProcessMessages();
    const std::wstring Ext = Names.Get(i);
    if (CompareStringOrdinal(Ext.c_str(), -1, L".lnk", -1, TRUE) == CSTR_EQUAL) continue;
    // Relies on the sort: the first name that starts with neither '.' nor '*' ends the scan.
    if (Ext.empty() || (Ext[0] != L'.' && Ext[0] != L'*')) break;
    const std::wstring ProgID = ReadClassesRootDefault(Ext);
    const std::wstring FriendlyName = ProgID.empty() ? std::wstring() : ReadClassesRootDefault(ProgID);
    std::wstring KeyName;
    // A ShellNew key under the extension's ProgID is preferred over one directly under the
    // extension.
    if (!ProgID.empty() && KeyExists(Ext + L"\\" + ProgID + L"\\ShellNew"))
      KeyName = Ext + L"\\" + ProgID + L"\\ShellNew";
    else if (KeyExists(Ext + L"\\ShellNew"))
      KeyName = Ext + L"\\ShellNew";
    else
      continue;
    RegKey Key;
    if (!Key.Open(HKEY_CLASSES_ROOT, KeyName)) continue;
    TFileNew T;
    T.Extension = Ext;
    SHFILEINFOW Info{};
    // SHGFI_USEFILEATTRIBUTES lets the shell answer from the extension alone, with no file on
    // disk; any icon handle it returns is destroyed, since only the index is kept.
    SHGetFileInfoW(Ext.c_str(), 0, &Info, sizeof(Info),
                   SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    if (Info.hIcon) DestroyIcon(Info.hIcon);
    T.FileType = !FriendlyName.empty() ? FriendlyName : std::wstring(Info.szTypeName);
    T.IconeIndex = Info.iIcon;
    ReadCreationMode(Key.H.get(), T);
    T.RegistryKey = KeyName;
    if (T.CreationMode == cmUnknown) continue;
    // Every double-quote character is removed, so a quoted program path or template name loses its
    // quotes.
    if (T.CreationMode == cmFileName || T.CreationMode == cmCommand)
      T.CreationMedium.erase(std::remove(T.CreationMedium.begin(), T.CreationMedium.end(), L'"'),
                             T.CreationMedium.end());
    ShellNewTemplates.push_back(std::move(T));
  }
}

void UnloadShellNewTemplates() {
  ShellNewTemplates.clear();
  ShellNewTemplatesLoaded = false;
}

std::wstring FreeShellNewName(const std::wstring& Folder, const std::wstring& Base, const std::wstring& Ext) {
  const std::wstring Dir = IncludeTrailingPathDelimiter(Folder);
  for (unsigned k = 1;; ++k) {
    std::wstring Name = Dir + Base + (k == 1 ? std::wstring() : L" (" + std::to_wstring(k) + L")") + Ext;
    // Any entry takes the name: a folder cannot be made where a file of its name is, nor a file
    // over a folder.
    if (!Exists(Name)) return Name;
  }
}

std::wstring FindShellNewTemplateSource(const std::wstring& Medium, const std::vector<std::wstring>& Folders) {
  if (Medium.empty()) return {};
  // A medium with a folder or drive part is used as given, and only when something exists there.
  if (Medium.find_first_of(L"\\/:") != std::wstring::npos) return Exists(Medium) ? Medium : std::wstring();
  for (const std::wstring& F : Folders) {
    if (F.empty()) continue;
    std::wstring Candidate = IncludeTrailingPathDelimiter(F) + Medium;
    DWORD A = GetFileAttributesW(Candidate.c_str());
    // Among the folders, the first one holding a non-folder entry of that name wins; empty
    // entries, from special folders without a path, are skipped.
    if (A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY)) return Candidate;
  }
  return {};
}

void ShellNewCommandParts(const std::wstring& Command, const std::wstring& Folder, std::wstring& Program,
                          std::wstring& Parameters) {
  const size_t E = GetCommandLineExeEnd(Command);  // 1-based position of the blank after the program
  // E is 1-based, so E - 1 is the program's length. Example: "prog.exe /n %2" with Folder C:\X
  // gives E = 9, Program "prog.exe" and Parameters /n "C:\X".
  Program = Command.substr(0, std::min(E - 1, Command.size()));
  Parameters = E < Command.size() ? Command.substr(E, 260) : std::wstring();
  for (size_t P = 0; (P = Parameters.find(L"%2", P)) != std::wstring::npos;) {
    const std::wstring Quoted = L"\"" + Folder + L"\"";
    Parameters.replace(P, 2, Quoted);
    // Skips past the inserted text so that a "%2" inside Folder is not replaced again.
    P += Quoted.size();
  }
}

std::wstring GetSystemDirectoryPath() {
  wchar_t Buf[MAX_PATH]{};
  UINT N = GetSystemDirectoryW(Buf, MAX_PATH);
  // N is 0 on failure and at least MAX_PATH when the buffer is too small; both give an empty
  // directory part.
  return IncludeTrailingPathDelimiter(std::wstring(Buf, N < MAX_PATH ? N : 0));
}

void CreateNewShellItem(HWND Owner, int Index, const std::wstring& Folder, std::wstring& NewPath,
                        const std::wstring& BaseName) {
  if (!ShellNewTemplatesLoaded) LoadShellNewTemplates();
  NewPath.clear();
  auto NewEmptyFile = [&](const std::wstring& Base) {
    std::wstring Name = FreeShellNewName(Folder, Base, std::wstring());
    return WriteNewFile(Name, nullptr, 0) ? Name : std::wstring();
  };
  if (Index == ShellNewTagFile) {
    NewPath = NewEmptyFile(BaseName.empty() ? L"New File" : BaseName);
    return;
  }
  if (Index == ShellNewTagFolder) {
    std::wstring Name = FreeShellNewName(Folder, BaseName.empty() ? L"New Folder" : BaseName, std::wstring());
    if (!CreateDirectoryW(Name.c_str(), nullptr)) RaiseLastOSError();
    NewPath = Name;
    return;
  }
  if (Index == ShellNewTagShortcut) {
    std::wstring Target = Folder;
    // From WindowsVersionCode 14 an empty "New File" is made first and handed to the wizard as its
    // target; below that, the folder itself is.
    if (WindowsVersionCode >= 14) {
      Target = NewEmptyFile(L"New File");
      if (Target.empty()) {
        ReportShellExecuteError(Owner, SE_ERR_ACCESSDENIED);
        return;
      }
    }
    INT_PTR R = reinterpret_cast<INT_PTR>(ShellExecuteW(
        Owner, nullptr, L"rundll32.exe", (L"appwiz.cpl,NewLinkHere " + Target).c_str(), nullptr, SW_SHOWNORMAL));
    ReportShellExecuteError(Owner, R);
    return;
  }
  if (Index < 0 || Index >= static_cast<int>(ShellNewTemplates.size())) return;
  const TFileNew& T = ShellNewTemplates[static_cast<size_t>(Index)];
  if (CompareStringOrdinal(T.Extension.c_str(), -1, L".bfc", -1, TRUE) == CSTR_EQUAL) {
    INT_PTR R = reinterpret_cast<INT_PTR>(ShellExecuteW(Owner, nullptr, L"rundll32.exe",
                                                        (L"syncui.dll,Briefcase_Create !d! " + Folder).c_str(),
                                                        Folder.c_str(), SW_SHOWNORMAL));
    ReportShellExecuteError(Owner, R);
    return;
  }
  // Example: FileType "Text Document" and Extension ".txt" give "New Text Document.txt", or "New
  // Text Document (2).txt" when that name is taken.
  const std::wstring Name = FreeShellNewName(Folder, BaseName.empty() ? L"New " + T.FileType : BaseName, T.Extension);
  switch (T.CreationMode) {
    case cmNullFile: WriteNewFile(Name, nullptr, 0); break;
    case cmFileName: {
      std::vector<std::wstring> Folders{SpecialFolder(Owner, CSIDL_TEMPLATES),
                                        SpecialFolder(Owner, CSIDL_COMMON_TEMPLATES)};
      std::wstring Windows = SpecialFolder(Owner, CSIDL_WINDOWS);
      if (!Windows.empty()) Folders.push_back(IncludeTrailingPathDelimiter(Windows) + L"ShellNew");
      std::wstring Source = FindShellNewTemplateSource(T.CreationMedium, Folders);
      // The name was free when chosen; nothing is copied when no source file is found.
      if (!Source.empty()) CopyFileW(Source.c_str(), Name.c_str(), FALSE);
      break;
    }
    case cmCommand: {
      std::wstring Program, Parameters;
      ShellNewCommandParts(T.CreationMedium, Folder, Program, Parameters);
      // This code creates no file here; the started program gets Folder as its working directory.
      INT_PTR R = reinterpret_cast<INT_PTR>(
          ShellExecuteW(Owner, nullptr, Program.c_str(), Parameters.c_str(), Folder.c_str(), SW_SHOWNORMAL));
      ReportShellExecuteError(Owner, R);
      break;
    }
    case cmDataData: WriteNewFile(Name, T.CreationData.data(), static_cast<DWORD>(T.CreationData.size())); break;
    case cmDataString: {
      std::string Bytes;
      // Keeps only each character's low byte: "ab" becomes the two bytes 0x61 0x62.
      for (wchar_t C : T.CreationMedium) Bytes += static_cast<char>(C & 0xFF);
      WriteNewFile(Name, Bytes.data(), static_cast<DWORD>(Bytes.size()));
      break;
    }
    case cmUnknown: break;
  }
  NewPath = Name;
}
