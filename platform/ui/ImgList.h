#pragma once
// TImageList over a system HIMAGELIST: 32-bit images with alpha, or a shared list (the system
// image lists) that this object uses but never destroys.
#include <windows.h>
#include <commctrl.h>

#include "platform/ui/Component.h"
#include "platform/ui/Graphics.h"

enum TColorDepth { cdDeviceDependent, cd4Bit, cd8Bit, cd16Bit, cd24Bit, cd32Bit };

class TCustomImageList : public TComponent {
 public:
  explicit TCustomImageList(TComponent* AOwner);
  ~TCustomImageList() override;
  std::wstring ClassName() const override { return L"TCustomImageList"; }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Resizing empties the list.
  void SetSize(int AWidth, int AHeight);
  void SetWidth(int V) { SetSize(V, FHeight); }
  void SetHeight(int V) { SetSize(FWidth, V); }
  TColorDepth ColorDepth() const { return FColorDepth; }
  void SetColorDepth(TColorDepth Value);

  HIMAGELIST Handle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  // Uses an existing list; with ShareImages it is not destroyed by this object.
  void SetHandle(HIMAGELIST Value);
  bool ShareImages = false;

  int Count() const;
  // 32-bit bitmaps keep their alpha; a mask is used for others (null: none).
  int Add(TBitmap& Image, TBitmap* Mask = nullptr);
  int AddMasked(TBitmap& Image, TColor MaskColor);
  int AddIcon(HICON Icon);
  // Adds the images of a strip as wide as a whole number of images (the list cuts it); the
  // index of the first, -1 when none was added. The bitmap stays the caller's.
  int AddStrip(HBITMAP Strip);
  void Replace(int Index, TBitmap& Image);
  void Delete(int Index);
  void Clear();
  void Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled = true);
  // Disabled images are drawn from this list when set (the same pictures, greyed ahead);
  // otherwise the system greys the image as it draws it.
  TCustomImageList* DisabledImages = nullptr;
  // A copy of image Index as a 32-bit bitmap with alpha; false when Index is out of range.
  bool GetBitmap(int Index, TBitmap& Image);
  // A new icon owned by the caller, or null.
  HICON GetIcon(int Index);

  TNotifyEvent OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange(this);
  }
  void FreeHandle();
  HIMAGELIST FHandle = nullptr;
  int FWidth = 16, FHeight = 16;
  TColorDepth FColorDepth = cd32Bit;
};

class TImageList : public TCustomImageList {
 public:
  explicit TImageList(TComponent* AOwner) : TCustomImageList(AOwner) {}
  std::wstring ClassName() const override { return L"TImageList"; }
};
