/*
 * Wraps the shell's link object for reading and writing .lnk files. LoadLink creates the object,
 * loads the file through IPersistFile and resolves it. The readers differ only in the resolve
 * flags they pass and in whether S_FALSE counts as success. ReadShellLinkInfo copies every
 * property into a TShellLinkInfo and stops at the first failed getter. The two PIDL helpers reach
 * a link's target from a folder child or an absolute id list by first turning it into its parsing
 * name.
 */
#include "models/shellcmds/libShellLink.h"

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/ComPtr.h"

namespace {

// Loads a link file and resolves it; RequireOK: Load and Resolve must both give S_OK exactly.
bool LoadLink(const std::wstring& LinkFileName, DWORD ResolveFlags, TComPtr<IShellLinkW>& Link, bool RequireOK) {
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&Link))))
    return false;
  TComPtr<IPersistFile> File;
  if (FAILED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File)))) return false;
  HRESULT R = File->Load(LinkFileName.c_str(), STGM_READ);
  // With RequireOK an S_FALSE from Load or Resolve fails; without it any success code passes, so
  // only GetShellLinkTargetPIDL is this strict.
  if (RequireOK ? R != S_OK : FAILED(R)) return false;
  R = Link->Resolve(nullptr, ResolveFlags);
  return RequireOK ? R == S_OK : SUCCEEDED(R);
}

}  // namespace

bool CreateShellLinkToPIDL(PItemIDList PIDL, const std::wstring& Description, const std::wstring& LinkFileName) {
  // S_OK and S_FALSE (COM already initialised on this thread) both count as success; a thread in
  // another apartment mode fails here and is then never uninitialised below.
  const HRESULT Init = CoInitialize(nullptr);
  bool Saved = false;
  {
    // The enclosing block ends the lifetimes of Link and File before the CoUninitialize below.
    TComPtr<IShellLinkW> Link;
    TComPtr<IPersistFile> File;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&Link))) &&
        SUCCEEDED(Link->SetIDList(PIDL)) &&
        (Description.empty() || SUCCEEDED(Link->SetDescription(Description.c_str()))) &&
        SUCCEEDED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File))) &&
        SUCCEEDED(File->Save(LinkFileName.c_str(), TRUE)))
      // The shell can report success for a save that wrote nothing (a read-only folder).
      Saved = GetFileAttributesW(LinkFileName.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // Only what this call initialised is undone, and only after a failure (a caller's thread
  // keeps COM after a successful save).
  if (SUCCEEDED(Init) && !Saved) CoUninitialize();
  return Saved;
}

bool ReadShellLinkInfo(const std::wstring& LinkFileName, TShellLinkInfo& Info) {
  TComPtr<IShellLinkW> Link;
  // SLR_NO_UI keeps Resolve from showing a dialog when the link cannot be resolved.
  if (!LoadLink(LinkFileName, SLR_NO_UI | SLR_ANY_MATCH, Link, false)) return false;
  wchar_t Buf[MAX_PATH];
  auto Text = [&](HRESULT R, std::wstring& Field) {
    if (FAILED(R)) return false;
    // Forces a terminator in case a getter filled the whole buffer.
    Buf[MAX_PATH - 1] = 0;
    Field = Buf;
    return true;
  };
  // Each getter starts from an empty buffer, so one that succeeds without writing leaves an empty
  // field instead of the previous field's text.
  Buf[0] = 0;
  if (!Text(Link->GetPath(Buf, MAX_PATH, nullptr, 0), Info.PathName)) return false;
  Buf[0] = 0;
  if (!Text(Link->GetArguments(Buf, MAX_PATH), Info.Arguments)) return false;
  Buf[0] = 0;
  if (!Text(Link->GetDescription(Buf, MAX_PATH), Info.Description)) return false;
  Buf[0] = 0;
  if (!Text(Link->GetWorkingDirectory(Buf, MAX_PATH), Info.WorkingDirectory)) return false;
  Buf[0] = 0;
  int Index = 0;
  if (!Text(Link->GetIconLocation(Buf, MAX_PATH, &Index), Info.IconLocation)) return false;
  Info.IconIndex = Index;
  int Show = 0;
  if (FAILED(Link->GetShowCmd(&Show))) return false;
  Info.ShowCmd = Show;
  WORD Key = 0;
  if (FAILED(Link->GetHotkey(&Key))) return false;
  Info.HotKey = Key;
  PItemIDList P = nullptr;
  if (FAILED(Link->GetIDList(&P))) return false;
  Info.PIDL.reset(P);
  return true;
}

std::wstring GetShellLinkTargetPath(const std::wstring& LinkFileName) {
  TComPtr<IShellLinkW> Link;
  if (!LoadLink(LinkFileName, SLR_ANY_MATCH, Link, false)) return {};
  wchar_t Buf[MAX_PATH]{};
  if (FAILED(Link->GetPath(Buf, MAX_PATH, nullptr, SLGP_UNCPRIORITY))) return {};
  Buf[MAX_PATH - 1] = 0;
  return Buf;
}

// SLR_NOUPDATE and SLR_NOSEARCH keep Resolve from rewriting the link or searching for a moved
// target; the caller owns the returned id list.
PItemIDList GetShellLinkTargetPIDL(const std::wstring& LinkFileName) {
  TComPtr<IShellLinkW> Link;
  if (!LoadLink(LinkFileName, SLR_NOUPDATE | SLR_NOSEARCH, Link, true)) return nullptr;
  PItemIDList P = nullptr;
  if (FAILED(Link->GetIDList(&P))) return nullptr;
  return P;
}

PItemIDList GetLinkTargetPIDLOfChild(IShellFolder* Folder, PItemIDList RelPIDL) {
  std::wstring Name;
  // Only the name is used: a failed lookup leaves it empty and gives nullptr without opening any
  // file.
  GetDisplayNameOfChild(Folder, RelPIDL, SHGDN_FORPARSING, Name);
  return Name.empty() ? nullptr : GetShellLinkTargetPIDL(Name);
}

PItemIDList GetLinkTargetPIDLOfPIDL(PItemIDList PIDL) {
  IShellFolder* Folder = nullptr;
  PItemIDList Last = nullptr;
  if (FAILED(BindToParentFolder(PIDL, DesktopFolder, Folder, Last)) || !Folder) return nullptr;
  // The shared desktop folder comes without a reference.
  TComPtr<IShellFolder> Bound(Folder != DesktopFolder ? Folder : nullptr);
  return GetLinkTargetPIDLOfChild(Folder, Last);
}
