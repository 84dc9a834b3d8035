#pragma once
// Thumbnails. A thumbnail is asked for with a TThumbRequestFormats: the caller sets the box the
// picture must fit into and whether a plain icon is an acceptable answer; the extraction fills
// in a bitmap and its real size. Three sources, in an order the user picks
// (ThumbnailSourceOrder, the setting Thumbnails/IExtractPrior):
//   - thumbnail plug-ins (clsQZXPluginManagment), always asked first;
//   - the shell's thumbnail handlers (IShellItemImageFactory);
//   - our own decoders: every format an installed WIC decoder reads, QOI, and the previews
//     stored in drawing files (DWGView).
// GetItemThumbnail runs on the background request thread for the list views; the viewer calls
// the own decoders and the shell extraction directly. Own decoders never enlarge: the bitmap
// has exactly the fitted size, made on the window colour. Bitmaps are GDI DIB sections, so the
// unit needs no control layer; DrawWithTransparency draws them on any DC (a TCanvas's Handle).
#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"

class TThumbRequestFormats {
 public:
  TThumbRequestFormats() = default;
  ~TThumbRequestFormats();
  TThumbRequestFormats(const TThumbRequestFormats&) = delete;
  TThumbRequestFormats& operator=(const TThumbRequestFormats&) = delete;

  // The thumbnail (owned), nullptr while none. Setting a new one frees the old one and the
  // premultiplied copy made from it.
  HBITMAP Bitmap() const { return FBitmap; }
  void SetBitmap(HBITMAP ABitmap);
  // Hands the bitmap to the caller (who frees it with DeleteObject); the holder is then empty.
  HBITMAP TakeBitmap();
  // Moves Source's bitmap and size into this holder (a result arriving for a list item).
  void TakeFrom(TThumbRequestFormats& Source);
  bool HasBitmap() const { return FBitmap != nullptr; }
  bool HasBitmapPremult() const { return FBmpPremult != nullptr; }
  // Premultiplied-alpha copy of a 32-bit Bitmap, made on first use.
  HBITMAP BitmapPremult();
  int BitsPerPixel() const;  // of Bitmap; 0 without one

  bool AllowIcon = true;  // the shell may answer with the item's icon
  int Height = 0;         // in: the box; out: the bitmap
  int Width = 0;
  // Out: the picture was decoded from damaged data (cut short or corrupt; the decoder greyed
  // what it could not read).
  bool Damaged = false;

  // Alpha-blends a 32-bit bitmap (half opacity when Ghosted), stretches any other.
  void DrawWithTransparency(HDC DC, int Left, int Top, int AWidth, int AHeight, bool Ghosted);

 private:
  HBITMAP FBitmap = nullptr;
  HBITMAP FBmpPremult = nullptr;
};

// 0 system thumbnails first, 1 own decoders first, 2 own decoders only (Thumbnails/IExtractPrior).
extern std::uint8_t ThumbnailSourceOrder;

// The size w by h fitted into the box (never enlarged; ties round to even).
void FitSizeInBox(int w, int h, int BoxWidth, int BoxHeight, int& NewWidth, int& NewHeight);
// Src's size scaled into Dest keeping the aspect ratio and centred in it.
void FitRectKeepAspect(const RECT& Src, const RECT& Dest, RECT& R);
// The desktop work area, or the whole screen.
void GetWorkAreaRect(RECT& Rect);

// The shell's thumbnail of one child (IShellItemImageFactory; IExtractImage before Vista).
bool ExtractThumbnail(IShellFolder* Folder, PItemIDList RelPIDL, TThumbRequestFormats& Formats);
inline bool GetShellThumbnail(IShellFolder* Folder, PItemIDList RelPIDL, TThumbRequestFormats& Formats) {
  return ExtractThumbnail(Folder, RelPIDL, Formats);
}
bool ExtractThumbnailOfPath(const std::wstring& Path, TThumbRequestFormats& Formats);
// The own decoders. Dimensions: "<width> x <height>" of the source whenever a decoder read it.
// Refusal (when given): why a picture too large to decode was not (PictureSizeRefusal).
bool GetImageFileThumbnail(const std::wstring& Path, std::wstring& Dimensions, TThumbRequestFormats& Formats,
                           std::wstring* Refusal = nullptr);
// Every source in the configured order (Order: the ThumbnailSourceOrder to use).
bool GetItemThumbnail(PItemIDList PIDL, const std::wstring& Path, TThumbRequestFormats& Formats, std::uint8_t Order);
bool GetItemThumbnail(PItemIDList PIDL, const std::wstring& Path, TThumbRequestFormats& Formats);
// GetItemThumbnail of the PIDL's parsing name; any failure gives false.
bool GetPIDLThumbnail(PItemIDList PIDL, TThumbRequestFormats& Formats, std::uint8_t Order);
bool GetPIDLThumbnail(PItemIDList PIDL, TThumbRequestFormats& Formats);
// The plug-ins' thumbnail into a new 24-bit bitmap of Width by Height (nullptr when none).
bool GetPluginThumbnail(const std::wstring& Path, HBITMAP& Thumb, int Height, int Width);

// The lower-case extensions (without dot) that the installed WIC decoders read.
const std::vector<std::wstring>& WICExtensions();
// Decodes an encoded picture in memory (PNG, BMP, ...) through WIC into a 32-bit DIB section
// (straight alpha) of its own size, or fitted into BoxWidth x BoxHeight when a box is given (never
// enlarged); AWidth/AHeight get the bitmap's size. A picture that declares more pixels than
// PictureSize's bound is refused before it is decoded (Refusal, when given, then says why).
HBITMAP DecodeImageBytes(const void* Data, std::size_t Size, int& AWidth, int& AHeight, int BoxWidth = 0,
                         int BoxHeight = 0, std::wstring* Refusal = nullptr);
// Top-down DIB sections (Bits gets the pixels; may be null) and their description.
BITMAPINFO TopDownBitmapInfo(int AWidth, int AHeight, int BitCount);
HBITMAP CreateTopDownDIB(int AWidth, int AHeight, int BitCount, void** Bits);
HBITMAP CreateDIB32(int AWidth, int AHeight, void** Bits);  // BGRA
