#pragma once
// A data object of shell items as a drag from a folder window carries them: Folder's children
// Names ("Shell IDList Array"). One reference, the caller's.
#include <string>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/dragdrop/DropPIDLSource.h"

namespace qztest {

inline TPIDLDataObject* ShellItemsData(const std::wstring& Folder, const std::vector<std::wstring>& Names) {
  PItemIDList F = PathToPIDL(nullptr, Folder);
  std::vector<PItemIDList> Abs;
  std::vector<LPCITEMIDLIST> Rel;
  for (const auto& N : Names) {
    const bool slash = !Folder.empty() && Folder.back() == L'\\';
    Abs.push_back(PathToPIDL(nullptr, Folder + (slash ? L"" : L"\\") + N));
    Rel.push_back(ILFindLastID(Abs.back()));
  }
  auto* D = new TPIDLDataObject();
  D->SetPIDLs(F, Rel);
  for (PItemIDList& P : Abs) FreePIDL(P);
  FreePIDL(F);
  return D;
}

}  // namespace qztest
