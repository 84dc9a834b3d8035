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

struct TFSItem {
  bool IsUpDir = false;               // the ".." row, always at index 0 when present
  IShellFolder* ShellFolder = nullptr; // the folder that holds the item (a reference, released with it)
  PItemIDList FullID = nullptr;       // absolute PIDL, owned
  PItemIDList ID = nullptr;           // last id of FullID (points into it)
  WIN32_FIND_DATAW FileData{};        // all zero for items without file-system data
  bool Empty = true;                  // details not filled yet (InitFSItems)
  bool Selected = false;
  bool Focused = false;
  bool Bolded = false;                // highlighted as the current drop target
  bool GotTypeName = false;
  bool IsFolder = false;
  bool IsShared = false;
  bool IsLink = false;
  bool IsFileSystem = false;
  bool IsGhosted = false;
  bool IsNTFSCompressed = false;
  bool IconIsExtracting = false;
  bool OnlineStatusIsExtracting = false;
  bool ThumbIsForViewOnly = false;    // the picture is an icon enlarged for display
  bool sInfoTipOnlyForToolTip = false;
  bool DirSizeComputed = false;       // archive folders: their size has been summed
  bool SelfManaged = false;           // owned by another structure: ClearFSItems leaves it alone
  TThumbExtractionStatus ThumbExtractionStatus = tesNothing;
  std::uint8_t OnlineStorageStatus = OnlineStatusNotAsked;
  int LastDropEffect = -1;
  TShiftState LastShiftState = 0;
  int ImageIndex = -1;
  int OpenImageIndex = -1;
  int ClosedImageIndex = -1;
  int IndexInList = 0;                // renumbered after every sort
  int OverlayIndex = -1;
  TColor TextColor = NoTextColor;
  std::int64_t LVSize = LVSizeNotComputed;
  std::wstring DisplayName;
  std::wstring FullPath;              // parsing name
  std::wstring TypeName;              // for ".." the parent folder's display name
  std::wstring sInfoTip;
  std::wstring LVModifDate, LVCreatDate, LVAccessDate, LVAttrs;
  std::vector<std::wstring> VirtColDetails;  // texts of the shell's own columns
  TThumbHolder ThumbRqstFrmt;
  // Archive and FTP entries only.
  std::wstring HostOS, Method;
  std::int64_t PackSize = 0, UnpSize = 0, UnpVer = 0, FileCRC = 0;
  FILETIME FileTime{};
};
using PFSItem = TFSItem*;

// A new item with every sentinel set (Empty, LVSize -10, ImageIndex -1, status 255, no colour).
inline PFSItem NewFSItem() { return new TFSItem(); }

// Frees an item that its model owns: its PIDL (FreePIDL), its folder reference, its thumbnail
// holder and the record. Items marked SelfManaged are not freed.
void DisposeFSItem(PFSItem& Item);
