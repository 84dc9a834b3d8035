#include "hashing/duplicates/uDuplicateManager.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/SysUtils.h"

void TDuplicateManager::SetFolders(const TStrings* Value) {
  FFolders.reset();
  if (!Value) return;
  FFolders = std::make_unique<TStringList>();
  FFolders->SetSorted(true);
  FFolders->SetCaseSensitive(false);
  for (int I = 0; I < Value->Count(); ++I) FFolders->Add(Value->Strings(I));
}

TDateTime TDuplicateManager::DateOf(const TDuplicateItem& Item) const {
  switch (FDateToUse) {
    case 2: return Item.LastAccessed;
    case 3: return Item.Created;
    default: return Item.LastModified;
  }
}

bool TDuplicateManager::InFolders(const std::wstring& Folder) const {
  int Index = 0;
  return FFolders && FFolders->Find(Folder, Index);
}

void TDuplicateManager::AutoSelect(int Mode) {
  if (!FGroups) return;
  for (int G = 0; G < FGroups->GetGroupCount(); ++G) {
    TStringList* Group = FGroups->GetGroup(G);
    for (int I = 0; I < Group->Count(); ++I) TDuplicateGroups::Item(Group, I)->Selected = false;
  }
  for (int G = 0; G < FGroups->GetGroupCount(); ++G) {
    TStringList* Group = FGroups->GetGroup(G);
    const int N = Group->Count();
    if (N == 0) continue;
    auto Item = [&](int I) { return TDuplicateGroups::Item(Group, I); };
    switch (Mode) {
      case 1:
      case 2: {
        int Keep = 0;
        if (FDateToUse >= 1 && FDateToUse <= 3)
          for (int I = 1; I < N; ++I) {
            const TDateTime D = DateOf(*Item(I)), Ref = DateOf(*Item(Keep));
            if (Mode == 1 ? D < Ref : D > Ref) Keep = I;
          }
        for (int I = 0; I < N; ++I) Item(I)->Selected = I != Keep;
        break;
      }
      case 3:
        for (int I = 1; I < N; ++I) Item(I)->Selected = true;
        break;
      case 4:
        for (int I = 0; I < N - 1; ++I) Item(I)->Selected = true;
        break;
      case 5:
        if (!FMask.empty())
          for (int I = 0; I < N; ++I)
            Item(I)->Selected = PathMatchSpecW(Item(I)->FileName.c_str(), FMask.c_str()) != FALSE;
        break;
      case 6:
        if (FFolders)
          for (int I = 0; I < N; ++I)
            if (InFolders(DupItemFolder(Item(I)->FullPath))) Item(I)->Selected = true;
        break;
      default: break;
    }
  }
}

std::wstring DupItemFolder(const std::wstring& FullPath) {
  const size_t Slash = FullPath.find_last_of(L"\\/");
  if (Slash == std::wstring::npos) return L"";
  std::wstring Folder = FullPath.substr(0, Slash);
  // A drive root keeps its backslash ("C:\"), as the folder list shows it.
  if (Folder.size() == 2 && Folder[1] == L':') Folder += L'\\';
  return Folder;
}

std::vector<std::wstring> DupItemFolders(const TDuplicateGroups& Groups) {
  TStringList List;
  List.SetSorted(true);
  List.SetCaseSensitive(false);
  for (int G = 0; G < Groups.GetGroupCount(); ++G) {
    const TStringList* Group = Groups.GetGroup(G);
    for (int I = 0; I < Group->Count(); ++I) List.Add(DupItemFolder(TDuplicateGroups::Item(Group, I)->FullPath));
  }
  std::vector<std::wstring> R;
  for (int I = 0; I < List.Count(); ++I) R.push_back(List.Strings(I));
  return R;
}

std::vector<int> GroupsFullySelected(const TDuplicateGroups& Groups) {
  std::vector<int> R;
  for (int G = 0; G < Groups.GetGroupCount(); ++G) {
    const TStringList* Group = Groups.GetGroup(G);
    bool All = Group->Count() > 0;
    for (int I = 0; All && I < Group->Count(); ++I) All = TDuplicateGroups::Item(Group, I)->Selected;
    if (All) R.push_back(G);
  }
  return R;
}

namespace {

// False also when the folder cannot be listed: only a folder seen empty now is treated as one.
bool FolderIsEmpty(const std::wstring& Folder) {
  WIN32_FIND_DATAW F{};
  HANDLE H = FindFirstFileW((Folder + L"\\*").c_str(), &F);
  if (H == INVALID_HANDLE_VALUE) return false;
  bool Empty = true;
  do {
    const std::wstring Name = F.cFileName;
    if (Name != L"." && Name != L"..") Empty = false;
  } while (Empty && FindNextFileW(H, &F));
  FindClose(H);
  return Empty;
}

}  // namespace

TDupCheckResult CheckDupItems(const std::vector<const TDuplicateItem*>& Items) {
  TDupCheckResult R;
  for (const TDuplicateItem* Item : Items) {
    WIN32_FILE_ATTRIBUTE_DATA A{};
    if (!GetFileAttributesExW(Item->FullPath.c_str(), GetFileExInfoStandard, &A)) {
      R.Skipped.push_back(Item->FullPath + L": no longer there");
      continue;
    }
    const bool Folder = (A.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::int64_t Size = Folder ? 0 : (static_cast<std::int64_t>(A.nFileSizeHigh) << 32) | A.nFileSizeLow;
    // The store keeps times to the second or finer: a difference under a second is the same time.
    const double Seconds = std::fabs(FileTimeToLocalDateTime(A.ftLastWriteTime) - Item->LastModified) * 86400.0;
    if (Size != Item->FileSize || (!Folder && Seconds >= 1.0))
      R.Skipped.push_back(Item->FullPath + L": changed since the scan");
    else if (Folder && !FolderIsEmpty(Item->FullPath))
      // An empty folder listed by the scan may have been filled since: removing it would take
      // the new content along.
      R.Skipped.push_back(Item->FullPath + L": no longer empty");
    else
      R.Ready.push_back(Item->FullPath);
  }
  return R;
}
