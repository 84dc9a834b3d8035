#pragma once
// TFSItem: one row of every list model (shell folder, archive, FTP site, search results) and of
// every view that shows it. Items are allocated one by one by their model, which owns them and
// frees them with its list; views and background requests hold plain pointers and must find an
// item in its model's list again before they touch it.
//
// Details are filled lazily (only rows that a view draws get their texts, icons and thumbnails),
// so most fields start at a sentinel that says "not known yet": see the constants below and
// NewFSItem, which is the one way to make an item.
#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

using PItemIDList = LPITEMIDLIST;

// The thumbnail holder of an item (size asked, icons allowed, result bitmap). Declared by the
// thumbnail extraction; the item only owns it, so a shared owner (which needs no complete type
// to free it) is enough here.
class TThumbRequestFormats;
using TThumbHolder = std::shared_ptr<TThumbRequestFormats>;

enum TThumbExtractionStatus : std::uint8_t { tesNothing, tesExtracting, tesExtractedIfAny };

// Sentinels of the lazily filled fields.
constexpr std::int64_t LVSizeNotComputed = -10;  // set when the item is created
constexpr std::int64_t LVSizeFolder = -1;        // a folder whose size is not computed: "[folder]"
constexpr std::int64_t LVSizeNone = -2;          // no size (the ".." row, items without file data)
constexpr TColor NoTextColor = 0x1FFFFFFF;       // no colour (not looked up, or no mask matches)
constexpr std::uint8_t OnlineStatusNotAsked = 255;

// The find data an item keeps: what every row shows and sorts by (attributes, the three times,
// the size) and its file name, under the system record's member names. The system record holds
// two fixed name arrays (520 and 28 bytes) that most names fill a tenth of; here the name is a
// string and the 8.3 name is kept apart, only when there is one (TFSItem::cAlternateFileName).
struct TFSFindData {
  DWORD dwFileAttributes = 0;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  FILETIME ftCreationTime{};
  FILETIME ftLastAccessTime{};
  FILETIME ftLastWriteTime{};
  std::wstring cFileName;

  // The system record for the helpers that take one (the 8.3 name left empty).
  WIN32_FIND_DATAW ToFindData() const;
};

// What only some items ever fill: texts built when a row is first drawn or a tip first shown,
// the shell's own column texts, the drag-over cache and the archive and FTP entries' fields.
// Allocated on the first write (TFSItem::Ext): an item that is listed but never drawn has none.
struct TFSItemExt {
  std::wstring TypeName;  // for ".." the parent folder's display name
  std::wstring sInfoTip;
  std::wstring LVModifDate, LVCreatDate, LVAccessDate, LVAttrs;
  std::vector<std::wstring> VirtColDetails;  // texts of the shell's own columns
  int LastDropEffect = -1;                   // drop effect when the item was last dragged over; -1 none
  TShiftState LastShiftState = 0;            // key state of that computation
  // Archive and FTP entries only.
  std::wstring HostOS, Method;
  std::int64_t PackSize = 0, UnpSize = 0, UnpVer = 0, FileCRC = 0;
  FILETIME FileTime{};
};

// The fields a sort reads (flags, attributes, size, times, index) come first, so that they share
// the item's first cache line. Fields kept in TFSItemExt are read through the accessors of the
// same name (empty or zero while the item has no extension) and written through Ext().
struct TFSItem {
  bool IsUpDir = false;  // the ".." row, always at index 0 when present
  bool IsFolder = false;
  bool IsFileSystem = false;
  bool Empty = true;  // details not filled yet (InitFSItems)
  bool Selected = false;
  bool Focused = false;
  bool Bolded = false;  // highlighted as the current drop target
  bool GotTypeName = false;
  bool IsShared = false;
  bool IsLink = false;
  bool IsGhosted = false;
  bool IsNTFSCompressed = false;
  bool IconIsExtracting = false;
  bool OnlineStatusIsExtracting = false;
  bool ThumbIsForViewOnly = false;  // the picture is an icon enlarged for display
  bool sInfoTipOnlyForToolTip = false;
  bool DirSizeComputed = false;  // archive folders: their size has been summed
  bool SelfManaged = false;      // owned by another structure: ClearFSItems leaves it alone
  TThumbExtractionStatus ThumbExtractionStatus = tesNothing;
  std::uint8_t OnlineStorageStatus = OnlineStatusNotAsked;
  int IndexInList = 0;  // renumbered after every sort
  std::int64_t LVSize = LVSizeNotComputed;
  TFSFindData FileData;  // all zero for items without file-system data
  int ImageIndex = -1;
  int OpenImageIndex = -1;
  int ClosedImageIndex = -1;
  int OverlayIndex = -1;
  TColor TextColor = NoTextColor;
  IShellFolder* ShellFolder = nullptr;  // the folder that holds the item (a reference, released with it)
  PItemIDList FullID = nullptr;         // absolute PIDL, owned
  PItemIDList ID = nullptr;             // last id of FullID (points into it)
  std::wstring DisplayName;
  std::wstring FullPath;  // parsing name
  TThumbHolder ThumbRqstFrmt;

  TFSItem() = default;
  TFSItem(const TFSItem& Other) : TFSItem() { *this = Other; }
  TFSItem& operator=(const TFSItem& Other);
  TFSItem(TFSItem&&) = default;
  TFSItem& operator=(TFSItem&&) = default;

  // The find data of an enumeration: the compact part in FileData, the 8.3 name apart.
  void SetFileData(const WIN32_FIND_DATAW& FindData);

  // The extension, made on first use: the way to write a field that lives there.
  TFSItemExt& Ext() {
    if (!FExt) FExt = std::make_unique<TFSItemExt>();
    return *FExt;
  }
  bool HasExt() const { return FExt != nullptr; }

  // The 8.3 name from the find data; "" when there is none.
  const wchar_t* cAlternateFileName() const { return FShortName ? FShortName.get() : L""; }
  void SetAlternateFileName(const wchar_t* Name);
  const std::wstring& TypeName() const { return X().TypeName; }
  const std::wstring& sInfoTip() const { return X().sInfoTip; }
  const std::wstring& LVModifDate() const { return X().LVModifDate; }
  const std::wstring& LVCreatDate() const { return X().LVCreatDate; }
  const std::wstring& LVAccessDate() const { return X().LVAccessDate; }
  const std::wstring& LVAttrs() const { return X().LVAttrs; }
  const std::vector<std::wstring>& VirtColDetails() const { return X().VirtColDetails; }
  const std::wstring& HostOS() const { return X().HostOS; }
  const std::wstring& Method() const { return X().Method; }
  std::int64_t PackSize() const { return X().PackSize; }
  std::int64_t UnpSize() const { return X().UnpSize; }
  std::int64_t UnpVer() const { return X().UnpVer; }
  std::int64_t FileCRC() const { return X().FileCRC; }
  const FILETIME& FileTime() const { return X().FileTime; }
  int LastDropEffect() const { return X().LastDropEffect; }
  TShiftState LastShiftState() const { return X().LastShiftState; }

 private:
  static inline const TFSItemExt EmptyExt{};
  const TFSItemExt& X() const { return FExt ? *FExt : EmptyExt; }
  std::unique_ptr<TFSItemExt> FExt;
  std::unique_ptr<wchar_t[]> FShortName;  // most names have none, and under 14 characters when they do
};
using PFSItem = TFSItem*;

// A new item with every sentinel set (Empty, LVSize -10, ImageIndex -1, status 255, no colour).
inline PFSItem NewFSItem() { return new TFSItem(); }

// Frees an item that its model owns: its PIDL (FreePIDL), its folder reference, its thumbnail
// holder and the record. Items marked SelfManaged are not freed.
void DisposeFSItem(PFSItem& Item);
