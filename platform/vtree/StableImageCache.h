#pragma once
// TStableImageCache: draws the images of an image list whose images never change once added
// (the system's icon lists) from copies made on first use. Drawing an image with an alpha
// channel through the image list makes and frees a bitmap at every call; a list painting a
// screenful of rows draws dozens. The copy is the image as ImageList_DrawEx draws it in the
// given style, kept with its transparency, and is drawn in one blend.
#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class TStableImageCache {
 public:
  TStableImageCache() = default;
  ~TStableImageCache();
  TStableImageCache(const TStableImageCache&) = delete;
  TStableImageCache& operator=(const TStableImageCache&) = delete;

  // Draws image Index of List at X, Y on DC as ImageList_DrawEx(List, Index, DC, X, Y, 0, 0,
  // CLR_NONE, CLR_NONE, Style) does. An index the list does not hold (yet) is drawn by the list.
  void Draw(HIMAGELIST List, int Index, HDC DC, int X, int Y, UINT Style);
  // Forgets every copy (the list was replaced, or its images were made anew).
  void Clear();

 private:
  struct TCopy {
    HBITMAP Bitmap = nullptr;  // 32 bits, alpha premultiplied
    int Width = 0, Height = 0;
  };
  // Makes the copy of one image: drawn once on black and once on white, which gives each pixel's
  // colour and how much of the background shows through it.
  static TCopy MakeCopy(HIMAGELIST List, int Index, UINT Style);
  static constexpr size_t kMostCopies = 1024;
  HIMAGELIST FList = nullptr;                        // the list of the copies
  std::unordered_map<std::uint64_t, TCopy> FCopies;  // by index and style
  HDC FDC = nullptr;
};
