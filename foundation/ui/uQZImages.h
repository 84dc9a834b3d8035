#pragma once
// The program's own pictures: one named table (resources/images/QZImages.def) whose row number is
// the image index every action, menu item, toolbar and ribbon button, tab and bar element gives.
// The build renders the table's outline pictures into strips of 32-bit pixels at every size the
// program asks for (16, 20, 24 and 32 px at the text scales 100 to 200 %), carried as resources
// "QZIMG<px>" by every program that links this library, beside the program icon (icon 1).
//
// The outlines carry no colour of their own: an image list of them is coloured when it is filled
// with the current skin's text colour, so that light and dark skins show them alike, and filled
// again when the skin changes. Disabled items are drawn from a second list of the same pictures
// in the skin's disabled text colour.
//
//   auto* Images = new TQZProgramImages(Owner, 16);   // the whole table, 16 px at 100 %
//   Images->SetScalePercent(150);                      // 24 px pictures
//   Toolbar->SetImages(Images);  Item->SetImageIndex(qziRefresh);
//   new TQZProgramImages(Owner, 16, {qziParentFolder, qziSortUp, ...});   // a list of its own order
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"

enum TQZImage : int {
#define QZ_IMAGE(Name, Icon) qzi##Name,
#include "resources/images/QZImages.def"
#undef QZ_IMAGE
  qziCount
};

struct TQZImageDef {
  const wchar_t* Name;  // the picture's name in the program ("Refresh")
  const char* Icon;     // the icon set's picture it is drawn from ("arrow_clockwise")
};

// The table, in image-index order (qziCount rows).
const TQZImageDef* QZImageTable();
// The index of a named picture; -1 for a name the table does not hold.
int QZImageByName(const std::wstring& Name);

// The pixel sizes the pictures are carried in, ascending.
const std::vector<int>& QZImagePixelSizes();

// One strip of pictures read from the resources of Module (null: the program): Count pictures of
// Px x Px side by side, 32-bit BGRA rows top-down with straight alpha.
struct TQZImageStrip {
  int Px = 0;
  int Count = 0;
  std::vector<std::uint8_t> Pixels;  // Count * Px * Px * 4 bytes
  // The coverage (alpha) of picture Index at (X, Y).
  std::uint8_t Alpha(int Index, int X, int Y) const {
    return Pixels[(static_cast<size_t>(Y) * Count * Px + static_cast<size_t>(Index) * Px + X) * 4 + 3];
  }
};
// False, with a reason in Error, when the program carries no strip of that size or it is damaged.
bool LoadQZImageStrip(int Px, TQZImageStrip& Strip, std::wstring& Error, HMODULE Module = nullptr);
// The strip for any size: the carried one when there is one, else the nearest larger one (or the
// largest) averaged down to Px. Empty (Count 0) when the program carries no pictures.
TQZImageStrip QZImageStripFor(int Px, HMODULE Module = nullptr);

// A 32-bit bitmap (premultiplied alpha, as image lists and AlphaBlend want it) of the pictures
// Images of Strip side by side, coloured with Color. The caller deletes it.
HBITMAP MakeQZImageBitmap(const TQZImageStrip& Strip, const std::vector<int>& Images, COLORREF Color);

// An icon of picture Image as the program icon is drawn: white on a rounded square of the
// program's blue, so that it reads on any title bar or taskbar. The caller destroys it; null when
// the program carries no pictures.
HICON MakeQZBadgeIcon(int Image, int Px);

// The colours the pictures take in the current skin: its toolbar text colour, and the disabled one.
COLORREF QZImageColor(bool Enabled);

// An image list of the program's pictures, coloured with the skin and kept so.
class TQZProgramImages : public TImageList {
 public:
  // Images: the pictures in the list's own order; empty: the whole table (index = table row).
  TQZProgramImages(TComponent* AOwner, int BaseSize, std::vector<int> Images = {});
  ~TQZProgramImages() override;
  std::wstring ClassName() const override { return L"TQZProgramImages"; }

  int BaseSize() const { return FBaseSize; }
  int ScalePercent() const { return FScalePercent; }
  // The pictures at BaseSize x Percent / 100 pixels (rounded); the list is filled again.
  void SetScalePercent(int Percent);
  // Fills both lists again in the current skin's colours.
  void Refill();
  // The list of the disabled pictures (also set as DisabledImages, which Draw uses).
  TCustomImageList* Disabled() { return FDisabled; }
  // The picture of the table behind image Index of this list; -1 out of range.
  int TableIndex(int Index) const;

 private:
  int FBaseSize;
  int FScalePercent = 100;
  std::vector<int> FImages;
  TImageList* FDisabled;
};

// The percent the program's pictures are scaled by on this screen: its pixels per inch over 96
// times the Windows text scale.
int QZImageScreenPercent();
