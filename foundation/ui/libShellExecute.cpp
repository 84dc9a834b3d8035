/*
 * Runs shell commands and reports their failures to the user with a message box. It also reads
 * default values from HKEY_CLASSES_ROOT, finds where the program name ends in a command line,
 * copies strings into COM task memory, and drops a data object onto a file through the drop
 * handler registered for its type. COM failures surface as EOSError carrying the HRESULT.
 */
#include "foundation/ui/libShellExecute.h"

#include <objbase.h>
#include <shellapi.h>

#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/SysUtils.h"

namespace {
void RaiseCom(HRESULT Hr, const wchar_t* What) {
  if (FAILED(Hr))
    throw EOSError(std::wstring(What) + L": " + SysErrorMessage(static_cast<DWORD>(Hr)), static_cast<uint32_t>(Hr));
}
}  // namespace

// Codes without an entry, including success values above 32, give an empty text, and no message is
// shown for them.
std::wstring ShellExecuteErrorText(INT_PTR Code) {
  switch (Code) {
    case 2: return L"File not found";
    case 3: return L"Path not found";
    case 5: return L"Access denied";
    case 8: return L"Out of memory";
    case 26: return L"A sharing violation occured";
    case 27: return L"File association information not complete";
    case 28: return L"DDE operation timed out";
    case 29: return L"DDE operation failed";
    case 30: return L"DDE operation busy";
    case 31: return L"File association not available";
    case 32: return L"Dynamic-link library not found";
    default: return std::wstring();
  }
}

void ShowShellExecuteError(HWND, const std::wstring& Text) { ShowTaskMessageDlg(Text, L"Error", cbOK, tiError); }

void ReportShellExecuteError(HWND Handle, INT_PTR Code) {
  std::wstring T = ShellExecuteErrorText(Code);
  if (!T.empty()) ShowShellExecuteError(Handle, T);
}

INT_PTR ShellExecuteReporting(HWND Handle, const std::wstring& FileName, const std::wstring& Params, int ShowCmd) {
  // Blank or whitespace-only parameters are passed as null; any other text is passed untrimmed.
  const wchar_t* P = Trim(Params).empty() ? nullptr : Params.c_str();
  INT_PTR R = reinterpret_cast<INT_PTR>(ShellExecuteW(Handle, nullptr, FileName.c_str(), P, nullptr, ShowCmd));
  ReportShellExecuteError(Handle, R);
  return R;
}

void ShellExecutePIDL(HWND Handle, LPITEMIDLIST PIDL, const std::wstring& Verb, int ShowCmd) {
  // A plain open of an existing file system item runs its path; other verbs and virtual items are
  // invoked through the ID list.
  if ((Verb.empty() || Verb == L"open") && IsPIDLFileSystem(PIDL)) {
    std::wstring Path;
    GetPIDLParsingName(PIDL, Path);
    if (FileExists(Path)) {
      ShellExecuteReporting(Handle, Path, L"", SW_SHOWNORMAL);
      return;
    }
  }
  SHELLEXECUTEINFOW I{};
  I.cbSize = sizeof(I);
  I.fMask = SEE_MASK_INVOKEIDLIST;
  I.lpIDList = PIDL;
  I.lpVerb = Verb.empty() ? nullptr : Verb.c_str();
  I.nShow = ShowCmd;
  if (!ShellExecuteExW(&I)) ReportShellExecuteError(Handle, reinterpret_cast<INT_PTR>(I.hInstApp));
}

std::wstring ReadClassesRootDefault(const std::wstring& Key) {
  wchar_t Buf[256] = {};
  // RegQueryValueW takes the size in bytes. The forced terminator caps the result at 255
  // characters, and a missing key gives an empty string.
  LONG Size = sizeof(Buf);
  if (RegQueryValueW(HKEY_CLASSES_ROOT, Key.c_str(), Buf, &Size) != ERROR_SUCCESS) return std::wstring();
  Buf[255] = 0;
  return Buf;
}

std::wstring ReadClassesRootSubDefault(const std::wstring& Key, const std::wstring& SubKey) {
  return ReadClassesRootDefault(SubKey.empty() ? Key : Key + L"\\" + SubKey);
}

// Returns the index just past the first space that follows ".EXE" or ".DLL", in any case. Example:
// "a.exe -x" gives 6, where the arguments start. Without such a space the result is the length
// plus one, as if one followed.
size_t GetCommandLineExeEnd(const std::wstring& CommandLine) {
  const size_t Len = CommandLine.size();
  for (size_t i = 5; i <= Len; ++i) {
    if (CommandLine[i - 1] != L' ') continue;
    std::wstring Ext = UpperCase(CommandLine.substr(i - 5, 4));
    if (Ext == L".EXE" || Ext == L".DLL") return i;
  }
  return Len + 1;
}

// The caller frees the result with CoTaskMemFree; allocation failure gives null.
wchar_t* StrToCoTaskMem(const std::wstring& Text) {
  auto* P = static_cast<wchar_t*>(CoTaskMemAlloc((Text.size() + 1) * sizeof(wchar_t)));
  if (!P) return nullptr;
  std::copy(Text.begin(), Text.end(), P);
  P[Text.size()] = 0;
  return P;
}

// Maps the target's extension to a ProgID and then to the CLSID in ProgID\shellex\DropHandler. A
// missing key returns false with nothing done. Otherwise the handler loads the target read-only
// and receives the data at 0,0 as a left-button drag.
bool DropOnFileDropHandler(IDataObject* DataObject, IShellFolder* ParentFolder, LPITEMIDLIST PIDL, DWORD& Effect) {
  std::wstring Target;
  GetDisplayNameOfChild(ParentFolder, PIDL, SHGDN_FORPARSING, Target);
  std::wstring ProgID = ReadClassesRootDefault(ExtractFileExt(Target));
  if (ProgID.empty()) return false;
  std::wstring ClsText = ReadClassesRootSubDefault(ProgID, L"shellex\\DropHandler");
  if (ClsText.empty()) return false;
  CLSID Cls;
  RaiseCom(CLSIDFromString(ClsText.c_str(), &Cls), L"CLSIDFromString");
  TComPtr<IPersistFile> File;
  RaiseCom(CoCreateInstance(Cls, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, reinterpret_cast<void**>(&File)),
           L"CoCreateInstance");
  HRESULT Hr = File->Load(Target.c_str(), STGM_READ);
  TComPtr<IDropTarget> Drop;
  if (SUCCEEDED(Hr)) Hr = File->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&Drop));
  File.reset();
  RaiseCom(Hr, L"IPersistFile");
  POINTL Pt{0, 0};
  Hr = Drop->DragEnter(DataObject, MK_LBUTTON, Pt, &Effect);
  if (SUCCEEDED(Hr)) {
    // An effect of 0 after DragEnter means the handler refuses the data, so the drag is left
    // instead of dropped.
    if (Effect == 0)
      Hr = Drop->DragLeave();
    else
      Hr = Drop->Drop(DataObject, MK_LBUTTON, Pt, &Effect);
  }
  Drop.reset();
  RaiseCom(Hr, L"IDropTarget");
  return true;
}
