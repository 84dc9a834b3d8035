#pragma once
// Starting things through the shell with one way of reporting failures, reading default values
// under HKEY_CLASSES_ROOT, splitting a command line after its executable, and dropping data onto
// a file through the drop handler of its type.
#include <windows.h>
#include <shlobj.h>

#include <string>

// ShellExecuteW with the default verb; parameters made of blanks only are no parameters. A
// failure of the table below is shown to the user. Returns the shell's result code.
INT_PTR ShellExecuteReporting(HWND Handle, const std::wstring& FileName, const std::wstring& Params, int ShowCmd);
// Opens an existing file by its path; anything else (or another verb) through the item's PIDL.
void ShellExecutePIDL(HWND Handle, LPITEMIDLIST PIDL, const std::wstring& Verb, int ShowCmd);
// The message of a ShellExecute error code; empty for codes that show nothing.
std::wstring ShellExecuteErrorText(INT_PTR Code);
void ReportShellExecuteError(HWND Handle, INT_PTR Code);
void ShowShellExecuteError(HWND Handle, const std::wstring& Text);
std::wstring ReadClassesRootDefault(const std::wstring& Key);
std::wstring ReadClassesRootSubDefault(const std::wstring& Key, const std::wstring& SubKey);
// 1-based position of the blank after ".exe" or ".dll"; the length + 1 when there is none.
size_t GetCommandLineExeEnd(const std::wstring& CommandLine);
// A copy in CoTaskMemAlloc memory; the receiver frees it with CoTaskMemFree.
wchar_t* StrToCoTaskMem(const std::wstring& Text);
// Drops DataObject onto the file PIDL (relative to ParentFolder) through its type's
// "shellex\DropHandler". False when the type has none; COM failures raise EOSError.
bool DropOnFileDropHandler(IDataObject* DataObject, IShellFolder* ParentFolder, LPITEMIDLIST PIDL, DWORD& Effect);
