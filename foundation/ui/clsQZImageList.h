#pragma once
// The shell's system image lists in four sizes (shared by every view, never copied per item) and
// private 32-bit lists of a chosen size, with the helpers that turn one system icon into an icon
// or a bitmap of any size (never enlarged) for hints, thumbnails and dialogs.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "platform/ui/Graphics.h"

class TCustomImageList;

enum TImgListStyle { ilsSmall, ilsLarge, ilsExtraLarge, ilsJumbo };

class TQZImageList {
 public:
  TQZImageList(bool aSystem, TImgListStyle imgStyle);
  ~TQZImageList();
  TQZImageList(const TQZImageList&) = delete;
  TQZImageList& operator=(const TQZImageList&) = delete;

  bool SystemImgLst() const { return FSystemImgList; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  HIMAGELIST Handle() const { return FHandle; }
  TImgListStyle ImagelistStyle() const { return FImagelistStyle; }

  // System lists: fills the list from the shell's icon cache.
  void InitInstanceImageList();
  // Own lists: removes every image.
  void Clear();

  int GetSystemIconIndex(LPITEMIDLIST FullID);
  // The icon of the path; for a path that does not exist, the icon of its extension.
  int GetSystemIconIndex(const std::wstring& Path);
  // A new icon of this list's size that the caller owns. The path overload raises EOSError
  // when the desktop cannot parse the path.
  bool ExtractIcon(const std::wstring& Path, std::unique_ptr<TIcon>& Glyph);
  bool ExtractIconCSIDL(int CSIDL, std::unique_ptr<TIcon>& Glyph);
  bool ExtractIcon(LPITEMIDLIST FullID, std::unique_ptr<TIcon>& Glyph);
  bool ExtractIcon(int Index, std::unique_ptr<TIcon>& Glyph);
  bool ExtractHIcon(LPITEMIDLIST FullID, HICON& HIconSized);
  // Appends icon Index of the file to ImgList; -1 for the extra-large and jumbo lists or when the
  // file has no such icon.
  int ExtractIconFromFile(const std::wstring& FromFile, int Index, TCustomImageList* ImgList);
  void ExtractAllIconsFromFile(const std::wstring& FromFile, TCustomImageList* ImgList);
  HICON ExtractHIconFromFile(const std::wstring& FromFile, int Index);
  // System lists only (-1 otherwise): appends a copy of system icon Index to ImgList.
  int CopyFromSysToImgList(int Index, TCustomImageList* ImgList);
  int CopyFromSysToImgList(const std::wstring& FilePathName, TCustomImageList* ImgList);
  // Appends icon SrcIndex of the source's system list, scaled to this list's size.
  int StretchCopyFromQZImgl(int SrcIndex, TQZImageList& Src);
  int InsertGlyphInImgl(TBitmap& Glyph);
  int InsertGlyphInImgl(TIcon& Glyph);
  int InsertGlyphInImgl(const std::wstring& aFileIconShortPath);
  // Own lists only.
  void SetSize(int AWidth, int AHeight);

 private:
  bool FSystemImgList;
  int FWidth = 16, FHeight = 16;
  HIMAGELIST FHandle = nullptr;
  TImgListStyle FImagelistStyle;
};

TQZImageList& SysImageListSmall();
TQZImageList& SysImageListLarge();
TQZImageList& SysImageListExtraLarge();
TQZImageList& SysImageListJumbo();

// Icon Index of the system list of Style as a new icon of at most Width x Height: unchanged when
// it fits, else scaled down (a system icon is never enlarged). Null when there is no such icon.
std::unique_ptr<TIcon> GetSysImageListIcon(int Index, int Width, int Height, TImgListStyle Style);
// The same as a new 32-bit bitmap on white.
std::unique_ptr<TBitmap> GetSysImageListBitmap(int Index, int Width, int Height, TImgListStyle Style);
std::unique_ptr<TBitmap> IconToBitmap(TIcon& Icon, int Height, int Width);

// The shell's shield as a small 32-bit bitmap with alpha (Vista on); null when unavailable.
TBitmap* ElevationShieldGlyph();
