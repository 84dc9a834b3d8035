#pragma once
// Turns an entry of the shell's apps folder whose parsing name is no path into the program that
// runs it. Such a name is an application user model identifier: a package family name, "!" and an
// application id (a packaged application: its package's manifest names the executable), or any
// other text, for which the Start menu's shortcuts (by display name) and then the registry's App
// Paths (for an identifier like company.product.PROGRAM.EXE.version) are asked. A source that
// cannot answer (no package, a manifest that does not parse, a shortcut whose target is gone, a
// missing or mistyped registry value) hands over to the next one; the last answer is the parsing
// name itself.
//
// The packaging functions are not on every system (older Windows, Wine): they are looked up when
// first needed and their absence only skips the packaged source.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

using PItemIDList = LPITEMIDLIST;

void ResolveAUMIPath(PItemIDList FullID, const std::wstring& ParsingName, const std::wstring& DisplayName,
                     std::wstring& Path);

// True when Text holds "!": Family is the text before the first "!", AppId the text after it.
// Without "!" Family is the whole text and AppId empty.
bool SplitAUMI(const std::wstring& Text, std::wstring& Family, std::wstring& AppId);
// The package folder + the manifest's executable of a packaged application's identifier; empty
// when it is none, or when the package, its folder or the executable cannot be found.
std::wstring ResolvePackagedAppPath(const std::wstring& Text);
// The "Executable" attribute (as written) of the first Applications/Application whose "Id" equals
// AppId without regard to case (any, when AppId is empty); empty when the file is missing or does
// not parse, or when no such application has an executable.
std::wstring GetManifestExecutable(const std::wstring& ManifestFile, const std::wstring& AppId);
// The link map of the Start menu (all users', then the user's): built once, on first need.
void BuildStartMenuLinkMap();
// Frees the link map: at program end, and for tests that change the Start menu.
void FreeStartMenuLinkMap();
// Adds, for every ".lnk" file of Folder and its sub-folders (a sub-folder is scanned when it is
// met), the link's name without extension and its target. Links that cannot be read, or whose
// target is not there any more, are left out.
void ScanStartMenuLinks(const std::wstring& Folder, std::vector<std::pair<std::wstring, std::wstring>>& List);
// The target stored for a link name (without regard to case; the first one), empty for none.
std::wstring FindStartMenuLinkTarget(const std::wstring& Name);
// "PROGRAM.EXE" of "company.product.PROGRAM.EXE.version": the part before the first part (not the
// first) that ends with "EXE", a dot and that part; empty when there is none.
std::wstring ExtractExeNameFromAUMI(const std::wstring& Text);
// App Paths of the program, machine-wide first, then the user's.
std::wstring GetAppPathOfExe(const std::wstring& ExeName);
// The default value of RootKey's App Paths key of ExeName (64-bit view); empty when the key does
// not open or its value is missing, empty or not a text.
std::wstring ReadAppPath(HKEY RootKey, const std::wstring& ExeName);
// Not empty and an existing file or folder.
bool IsExistingPath(const std::wstring& Text);

// The packaging functions of the system (both null when it has none). Tests put their own.
using TGetPackagesByPackageFamily = LONG(WINAPI*)(PCWSTR PackageFamilyName, UINT32* Count, PWSTR* PackageFullNames,
                                                  UINT32* BufferLength, WCHAR* Buffer);
using TGetPackagePathByFullName = LONG(WINAPI*)(PCWSTR PackageFullName, UINT32* PathLength, PWSTR Path);
struct TPackagingFunctions {
  TGetPackagesByPackageFamily GetPackagesByPackageFamily = nullptr;
  TGetPackagePathByFullName GetPackagePathByFullName = nullptr;
};
TPackagingFunctions& PackagingFunctions();
