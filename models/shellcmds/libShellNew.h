#pragma once
// New-item templates: the types Windows registers with a "ShellNew" key (as Explorer's "New"
// menu offers them), read once per run into ShellNewTemplates, and the creation of a new empty
// file, folder, shortcut or template document under a free name ("New Folder (2)").
//
// The scan of HKEY_CLASSES_ROOT is the slow part: it walks the key names in sorted order and stops
// at the first name that is not an extension (they all sort before the others).
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

enum TCreationMode { cmUnknown, cmNullFile, cmFileName, cmCommand, cmDataData, cmDataString };

struct TFileNew {
  std::wstring Extension;  // the registry key name (".txt")
  std::wstring FileType;   // friendly name of the type's ProgID, else the shell's type name
  int IconeIndex = -1;     // small system-image-list index
  TCreationMode CreationMode = cmUnknown;
  std::wstring CreationMedium;             // template file, command line or text content
  std::vector<std::uint8_t> CreationData;  // binary content
  std::wstring RegistryKey;                // the ShellNew key read (below HKEY_CLASSES_ROOT)
};

// Menu tags of the fixed entries; templates use their index in ShellNewTemplates.
constexpr int ShellNewTagFile = -3, ShellNewTagFolder = -2, ShellNewTagShortcut = -1, ShellNewTagSeparator = 99999;

extern std::vector<TFileNew> ShellNewTemplates;
extern bool ShellNewTemplatesLoaded;

// Fills ShellNewTemplates (once per run; ProcessMessages, when given, runs before each key).
void LoadShellNewTemplates(void (*ProcessMessages)() = nullptr);
// Forgets the table so that the next use reads the registry again.
void UnloadShellNewTemplates();

// Folder + Base + ("" or " (k)") + Ext for the first k = 1, 2, ... whose name is not taken by a
// file or a folder. Folder may lack its trailing backslash.
std::wstring FreeShellNewName(const std::wstring& Folder, const std::wstring& Base, const std::wstring& Ext);
// The template file of a "FileName" template: a bare name is looked up in Folders in order (the
// user's templates, the common templates, the Windows folder's "ShellNew"); a name with a folder
// part is itself. Empty when no such file exists.
std::wstring FindShellNewTemplateSource(const std::wstring& Medium, const std::vector<std::wstring>& Folders);
// Splits a "Command" template into program and parameters, every "%2" of the parameters replaced
// by Folder in double quotes (parameters cut to 260 characters).
void ShellNewCommandParts(const std::wstring& Command, const std::wstring& Folder, std::wstring& Program,
                          std::wstring& Parameters);

std::wstring GetSystemDirectoryPath();

// Creates the item of menu tag Index in Folder. NewPath: the path of the new item, or empty when
// another program makes it (the shortcut wizard, the briefcase). A folder that cannot be created
// raises EOSError; a template whose file is missing creates nothing (NewPath is still set).
void CreateNewShellItem(HWND Owner, int Index, const std::wstring& Folder, std::wstring& NewPath,
                        const std::wstring& BaseName);

class TComboBox;
class TCustomImageList;
class TQZImageList;
// The "New" entries as combo-box lines in menu order without the separator (simple file, folder,
// shortcut, then each template as "type [.ext]"): line = tag + 3. ImgList is emptied and gets one
// icon per line; each line's object is its icon's index. Always true.
bool FillNewItemComboBox(TComboBox* Box, TQZImageList& SysImages, TCustomImageList* ImgList);
