#include "hashing/duplicates/uDuplicateManager.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/Handles.h"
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
  TFindHandle H(FindFirstFileW((Folder + L"\\*").c_str(), &F));
  if (!H) return false;
  bool Empty = true;
  do {
    const std::wstring Name = F.cFileName;
    if (Name != L"." && Name != L"..") Empty = false;
  } while (Empty && FindNextFileW(H.get(), &F));
  return Empty;
}

// The store keeps times to the second or finer: a difference under a second is the same time.
bool SameTime(const FILETIME& Written, TDateTime Scanned) {
  return std::fabs(FileTimeToLocalDateTime(Written) - Scanned) * 86400.0 < 1.0;
}

// One copy opened for the check. Opening follows links, so a hard or symbolic link has the
// identity (volume and file index) of the file it leads to.
struct TOpenCopy {
  const TDuplicateItem* Item = nullptr;
  TFileHandle Handle;
  std::uint64_t Volume = 0, Index = 0;
  bool SameFile(const TOpenCopy& O) const { return Volume == O.Volume && Index == O.Index; }
};

// Opens Item's file for reading and compares it with the scan; Share is what others may still do
// with it while it is open. False, with the reason added, when it is gone, cannot be opened or
// changed since the scan.
bool OpenCopy(const TDuplicateItem& Item, DWORD Share, TOpenCopy& Copy, std::vector<TDupSkip>& Reasons) {
  Copy.Item = &Item;
  Copy.Handle.reset(CreateFileW(DupLongPath(Item.FullPath).c_str(), GENERIC_READ, Share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!Copy.Handle) {
    const DWORD Error = GetLastError();
    const bool Gone = Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND;
    Reasons.push_back({Gone ? dsrGone : dsrUnreadable, Item.FullPath, L""});
    return false;
  }
  BY_HANDLE_FILE_INFORMATION Info{};
  if (!GetFileInformationByHandle(Copy.Handle.get(), &Info)) {
    Reasons.push_back({dsrUnreadable, Item.FullPath, L""});
    Copy.Handle.reset();
    return false;
  }
  Copy.Volume = Info.dwVolumeSerialNumber;
  Copy.Index = (static_cast<std::uint64_t>(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow;
  const std::int64_t Size = (static_cast<std::int64_t>(Info.nFileSizeHigh) << 32) | Info.nFileSizeLow;
  if ((Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || Size != Item.FileSize ||
      !SameTime(Info.ftLastWriteTime, Item.LastModified)) {
    Reasons.push_back({dsrChanged, Item.FullPath, L""});
    Copy.Handle.reset();
    return false;
  }
  return true;
}

enum TCompare { cmpSame, cmpDiffers, cmpReadError };

// Reads both files from their start to their end.
TCompare SameContent(HANDLE A, HANDLE B, std::vector<std::uint8_t>& BufA, std::vector<std::uint8_t>& BufB,
                     const std::function<void(std::uint64_t)>& Advance) {
  LARGE_INTEGER Zero{};
  if (!SetFilePointerEx(A, Zero, nullptr, FILE_BEGIN) || !SetFilePointerEx(B, Zero, nullptr, FILE_BEGIN))
    return cmpReadError;
  auto ReadFull = [](HANDLE F, std::uint8_t* Buf, DWORD Want, DWORD& Got) {
    Got = 0;
    while (Got < Want) {
      DWORD N = 0;
      if (!ReadFile(F, Buf + Got, Want - Got, &N, nullptr)) return false;
      if (N == 0) break;
      Got += N;
    }
    return true;
  };
  for (;;) {
    DWORD GotA = 0, GotB = 0;
    if (!ReadFull(A, BufA.data(), static_cast<DWORD>(BufA.size()), GotA) ||
        !ReadFull(B, BufB.data(), static_cast<DWORD>(BufB.size()), GotB))
      return cmpReadError;
    if (GotA != GotB || std::memcmp(BufA.data(), BufB.data(), GotA) != 0) return cmpDiffers;
    if (GotA == 0) return cmpSame;
    Advance(GotA);
  }
}

}  // namespace

TDupCheckResult CheckDupItems(const std::vector<const TDuplicateItem*>& Items) {
  TDupCheckResult R;
  for (const TDuplicateItem* Item : Items) {
    WIN32_FILE_ATTRIBUTE_DATA A{};
    if (!GetFileAttributesExW(Item->FullPath.c_str(), GetFileExInfoStandard, &A)) {
      R.Skipped.push_back({dsrGone, Item->FullPath, L""});
      continue;
    }
    const bool Folder = (A.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::int64_t Size = Folder ? 0 : (static_cast<std::int64_t>(A.nFileSizeHigh) << 32) | A.nFileSizeLow;
    if (Size != Item->FileSize || (!Folder && !SameTime(A.ftLastWriteTime, Item->LastModified)))
      R.Skipped.push_back({dsrChanged, Item->FullPath, L""});
    else if (Folder && !FolderIsEmpty(Item->FullPath))
      // An empty folder listed by the scan may have been filled since: removing it would take
      // the new content along.
      R.Skipped.push_back({dsrNotEmpty, Item->FullPath, L""});
    else
      R.Ready.push_back(Item->FullPath);
  }
  return R;
}

std::unique_ptr<TDupRemovalCheck> CheckDupRemoval(const TDuplicateGroups& Groups, bool Copies,
                                                  const std::function<void(std::uint64_t, std::uint64_t)>& Progress) {
  auto R = std::make_unique<TDupRemovalCheck>();
  std::uint64_t Total = 0, Done = 0;
  for (int G = 0; G < Groups.GetGroupCount(); ++G) {
    const TStringList* Group = Groups.GetGroup(G);
    for (int I = 0; I < Group->Count(); ++I)
      if (const TDuplicateItem* Item = TDuplicateGroups::Item(Group, I); Item->Selected && Item->FileSize > 0)
        Total += static_cast<std::uint64_t>(Item->FileSize);
  }
  auto Advance = [&](std::uint64_t N) {
    Done += N;
    if (Progress) Progress(Done, Total);
  };
  std::vector<std::uint8_t> BufA, BufB;
  for (int G = 0; G < Groups.GetGroupCount(); ++G) {
    const TStringList* Group = Groups.GetGroup(G);
    std::vector<const TDuplicateItem*> Ticked, Unticked;
    for (int I = 0; I < Group->Count(); ++I) {
      const TDuplicateItem* Item = TDuplicateGroups::Item(Group, I);
      (Item->Selected ? Ticked : Unticked).push_back(Item);
    }
    if (Ticked.empty()) continue;
    if (!Copies) {
      // Empty files and folders are no copies of one another: each goes or stays on its own.
      TDupCheckResult Items = CheckDupItems(Ticked);
      R->Ready.insert(R->Ready.end(), Items.Ready.begin(), Items.Ready.end());
      if (!Items.Skipped.empty()) R->LeftOut.push_back({G, std::move(Items.Skipped)});
      continue;
    }
    std::vector<TDupSkip> Reasons;
    std::uint64_t GroupBytes = 0;
    for (const TDuplicateItem* Item : Ticked)
      GroupBytes += static_cast<std::uint64_t>(std::max<std::int64_t>(0, Item->FileSize));
    // The ticked copies, each as the scan saw it; they are only read, anyone may go on using them.
    std::vector<TOpenCopy> Going;
    Going.reserve(Ticked.size());
    for (const TDuplicateItem* Item : Ticked) {
      TOpenCopy Copy;
      if (OpenCopy(*Item, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, Copy, Reasons))
        Going.push_back(std::move(Copy));
    }
    if (Unticked.empty()) Reasons.push_back({dsrNoCopyStays, L"", L""});
    if (!Reasons.empty()) {
      R->LeftOut.push_back({G, std::move(Reasons)});
      Advance(GroupBytes);
      continue;
    }
    if (BufA.empty()) {
      BufA.resize(1 << 20);
      BufB.resize(1 << 20);
    }
    // The first unticked copy that is its own file, unchanged, and byte for byte each ticked
    // copy. It is opened so that nobody can write or delete it until the removal is over.
    bool Kept = false;
    for (const TDuplicateItem* Item : Unticked) {
      TOpenCopy Keeper;
      if (!OpenCopy(*Item, FILE_SHARE_READ, Keeper, Reasons)) continue;
      bool Good = true;
      for (const TOpenCopy& Copy : Going)
        if (Keeper.SameFile(Copy)) {
          Reasons.push_back({dsrSameFile, Item->FullPath, Copy.Item->FullPath});
          Good = false;
          break;
        }
      std::uint64_t Compared = 0;
      for (size_t C = 0; Good && C < Going.size(); ++C) {
        switch (SameContent(Keeper.Handle.get(), Going[C].Handle.get(), BufA, BufB, [&](std::uint64_t N) {
          Compared += N;
          Advance(N);
        })) {
          case cmpSame: break;
          case cmpDiffers:
            Reasons.push_back({dsrContentDiffers, Item->FullPath, Going[C].Item->FullPath});
            Good = false;
            break;
          case cmpReadError:
            Reasons.push_back({dsrUnreadable, Item->FullPath, Going[C].Item->FullPath});
            Good = false;
            break;
        }
      }
      // A failed keeper's bytes are counted again by the next one.
      Done -= Compared;
      if (!Good) continue;
      R->HoldOpen(std::move(Keeper.Handle));
      Kept = true;
      break;
    }
    Advance(GroupBytes);
    if (!Kept) {
      R->LeftOut.push_back({G, std::move(Reasons)});
      continue;
    }
    for (const TOpenCopy& Copy : Going) R->Ready.push_back(Copy.Item->FullPath);
  }
  return R;
}
