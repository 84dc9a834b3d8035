/*
 * Converts between the system find record and the compact TFSFindData kept per item, frees
 * model-owned items, and copies items. A copy gets its own extension record and its own 8.3 name
 * buffer; the other fields are assigned member by member.
 */
#include "models/list/clsQZShellItem.h"

#include "foundation/shell/libQZPIDLFcts.h"

#include <algorithm>
#include <cwchar>

// A SelfManaged item is returned untouched, and the caller's pointer is not cleared. Otherwise the
// caller's pointer is set to null, so its list slot no longer refers to freed memory.
void DisposeFSItem(PFSItem& Item) {
  if (!Item || Item->SelfManaged) return;
  FreePIDL(Item->FullID);
  Item->ID = nullptr;
  if (Item->ShellFolder) Item->ShellFolder->Release();
  delete Item;
  Item = nullptr;
}

TFSItem& TFSItem::operator=(const TFSItem& Other) {
  if (this == &Other) return *this;
  // The extension copy is made before any field is written, so a failed allocation leaves the
  // target item as it was.
  std::unique_ptr<TFSItemExt> Copy = Other.FExt ? std::make_unique<TFSItemExt>(*Other.FExt) : nullptr;
  IsUpDir = Other.IsUpDir;
  IsFolder = Other.IsFolder;
  IsFileSystem = Other.IsFileSystem;
  Empty = Other.Empty;
  Selected = Other.Selected;
  Focused = Other.Focused;
  Bolded = Other.Bolded;
  GotTypeName = Other.GotTypeName;
  IsShared = Other.IsShared;
  IsLink = Other.IsLink;
  IsGhosted = Other.IsGhosted;
  IsNTFSCompressed = Other.IsNTFSCompressed;
  IconIsExtracting = Other.IconIsExtracting;
  OnlineStatusIsExtracting = Other.OnlineStatusIsExtracting;
  ThumbIsForViewOnly = Other.ThumbIsForViewOnly;
  sInfoTipOnlyForToolTip = Other.sInfoTipOnlyForToolTip;
  DirSizeComputed = Other.DirSizeComputed;
  SelfManaged = Other.SelfManaged;
  ThumbExtractionStatus = Other.ThumbExtractionStatus;
  OnlineStorageStatus = Other.OnlineStorageStatus;
  IndexInList = Other.IndexInList;
  LVSize = Other.LVSize;
  FileData = Other.FileData;
  ImageIndex = Other.ImageIndex;
  OpenImageIndex = Other.OpenImageIndex;
  ClosedImageIndex = Other.ClosedImageIndex;
  OverlayIndex = Other.OverlayIndex;
  TextColor = Other.TextColor;
  ShellFolder = Other.ShellFolder;
  FullID = Other.FullID;
  ID = Other.ID;
  DisplayName = Other.DisplayName;
  FullPath = Other.FullPath;
  ThumbRqstFrmt = Other.ThumbRqstFrmt;
  FExt = std::move(Copy);
  // This goes through the setter rather than copying the buffer pointer, so each item owns its own
  // 8.3 name.
  SetAlternateFileName(Other.cAlternateFileName());
  return *this;
}

WIN32_FIND_DATAW TFSFindData::ToFindData() const {
  WIN32_FIND_DATAW F{};
  F.dwFileAttributes = dwFileAttributes;
  F.ftCreationTime = ftCreationTime;
  F.ftLastAccessTime = ftLastAccessTime;
  F.ftLastWriteTime = ftLastWriteTime;
  F.nFileSizeHigh = nFileSizeHigh;
  F.nFileSizeLow = nFileSizeLow;
  // At most MAX_PATH - 1 characters are copied into the zeroed record, so a terminating null
  // always remains. For example, a 300-character name keeps its first 259.
  cFileName.copy(F.cFileName, std::min<size_t>(cFileName.size(), MAX_PATH - 1));
  return F;
}

void TFSItem::SetFileData(const WIN32_FIND_DATAW& FindData) {
  FileData.dwFileAttributes = FindData.dwFileAttributes;
  FileData.nFileSizeHigh = FindData.nFileSizeHigh;
  FileData.nFileSizeLow = FindData.nFileSizeLow;
  FileData.ftCreationTime = FindData.ftCreationTime;
  FileData.ftLastAccessTime = FindData.ftLastAccessTime;
  FileData.ftLastWriteTime = FindData.ftLastWriteTime;
  // The length is bounded by MAX_PATH, so a record whose name array holds no null still yields at
  // most 260 characters.
  FileData.cFileName.assign(FindData.cFileName, wcsnlen(FindData.cFileName, MAX_PATH));
  // The buffer is zeroed and at most 14 characters are copied, so the name stays null-terminated
  // even when the source array is full.
  wchar_t Short[15] = {};
  wcsncpy(Short, FindData.cAlternateFileName, 14);
  SetAlternateFileName(Short);
}

void TFSItem::SetAlternateFileName(const wchar_t* Name) {
  const size_t N = Name ? wcslen(Name) : 0;
  if (N == 0) {
    FShortName.reset();
    return;
  }
  std::unique_ptr<wchar_t[]> Copy(new wchar_t[N + 1]);
  // N + 1 characters are copied so the terminating null comes along.
  std::copy(Name, Name + N + 1, Copy.get());
  FShortName = std::move(Copy);
}
