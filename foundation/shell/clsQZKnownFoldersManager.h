#pragma once
// The known folders of the system (Documents, Downloads, the control panel ...), read once, and
// the expansion of "{GUID}" path parts into the real folder paths.
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/OwnedPIDL.h"

struct TQZKnownFolder {
  GUID FolderID{};              // the known-folder id
  LPITEMIDLIST PIDL = nullptr;  // owned by the manager; copies share it and must not free it
  std::wstring Path;            // file-system path, or "shell:" + canonical name for a virtual folder
  std::wstring DisplayName;
  std::uint8_t Category = 0;  // 1 virtual, 2 fixed, 3 common, 4 per-user
};

class TQZKnownFoldersManager {
 public:
  // The one manager, created and loaded on first use.
  static TQZKnownFoldersManager& Instance();
  ~TQZKnownFoldersManager();

  // Copies of all records, sorted by display name (case-insensitive) when asked.
  std::vector<TQZKnownFolder> GetAllKnownFolders(bool SortByDisplayName) const;
  std::vector<TQZKnownFolder> GetAllKnownFoldersByCategory(std::uint8_t Category, bool Sort) const;

 private:
  TQZKnownFoldersManager();
  void Load();
  std::vector<TQZKnownFolder> FKnownFolders;
  // The records' PIDLs, freed with the manager (the records only lend them).
  TPIDLListOwner<TCoTaskMemFreePIDL> FOwnedPIDLs;
};

// Replaces every backslash-separated part of Path that is a braced GUID of a known folder by
// that folder's path. Empty parts are kept, so "\\server\..." keeps its leading backslashes.
void ExpandKnownFolderGUIDs(const std::wstring& Path, std::wstring& Result);
// The same with the GUID-to-path lookup given (tests); Resolve returns false when the part is
// not a known folder.
void ExpandKnownFolderGUIDsWith(const std::wstring& Path, std::wstring& Result,
                                const std::function<bool(const std::wstring& Part, std::wstring& Path)>& Resolve);
