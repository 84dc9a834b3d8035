#pragma once
// Shell links (".lnk" files): the one place that talks to the shell's link object. Opening a link
// to a folder shows the folder, a drop on such a link goes into the folder, the copy engine makes
// links for its shortcut operation. All operations are free functions and none raises: a failure
// gives False, an empty text or nullptr. They run on any thread whose COM apartment is
// initialised; CreateShellLinkToPIDL initialises COM itself (the copy engine calls it from its
// worker) and balances what it initialised.
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "foundation/shell/libQZPIDLFcts.h"

using PItemIDList = LPITEMIDLIST;

struct TShellLinkInfo {
  std::wstring PathName;  // target path
  std::wstring Arguments;
  std::wstring Description;
  std::wstring WorkingDirectory;
  std::wstring IconLocation;
  int IconIndex = 0;
  int ShowCmd = 0;              // SW_ value
  WORD HotKey = 0;              // virtual key in the low byte, modifiers in the high byte
  TPIDL PIDL;                   // target id list
  bool UsePIDLWhenSet = false;  // left as the caller set it
};

// Saves a link to PIDL (with Description when not empty) as LinkFileName. True only when the
// link file was written.
bool CreateShellLinkToPIDL(PItemIDList PIDL, const std::wstring& Description, const std::wstring& LinkFileName);
// Everything a link file holds; False when any step fails (fields read before keep their values).
bool ReadShellLinkInfo(const std::wstring& LinkFileName, TShellLinkInfo& Info);
// The target path (the shell may search for a moved target); empty on failure.
std::wstring GetShellLinkTargetPath(const std::wstring& LinkFileName);
// The target id list without search or update of the link; nullptr when it cannot be resolved.
PItemIDList GetShellLinkTargetPIDL(const std::wstring& LinkFileName);
PItemIDList GetLinkTargetPIDLOfChild(IShellFolder* Folder, PItemIDList RelPIDL);
PItemIDList GetLinkTargetPIDLOfPIDL(PItemIDList PIDL);
