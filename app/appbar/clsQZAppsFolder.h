#pragma once
// The shell's apps folder ("shell:appsfolder": every application the Start menu knows, desktop
// programs and packaged applications alike) as file-list items, listed once per program run by
// whichever thread first asks (the application chooser's collection thread) and only read after.
// An entry whose parsing name is no path gets the path of its program where one can be found
// (uResolveAUMIPaths). Where the shell has no apps folder the list stays empty.
#include <vector>

#include "models/list/clsQZShellItem.h"

class TQZAppsFolder {
 public:
  // Created and filled on first use.
  static TQZAppsFolder& Instance();
  // At program end.
  static void FreeInstance();
  TQZAppsFolder();
  virtual ~TQZAppsFolder();
  TQZAppsFolder(const TQZAppsFolder&) = delete;
  TQZAppsFolder& operator=(const TQZAppsFolder&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  PFSItem Items(int Index) const { return FItems[static_cast<size_t>(Index)]; }
  virtual void Refresh();
  void Clear();

 private:
  void FreeItems();
  std::vector<PFSItem> FItems;
};
