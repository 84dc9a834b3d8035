/*
 * Wraps a system image list that Handle creates lazily from the current size and colour depth;
 * changing the size or depth of an owned list destroys it, so the next Handle call remakes it
 * empty. Add, AddMasked and Replace give the list a throwaway HBITMAP taken from a copy of the
 * caller's bitmap and delete it after the call, so the caller's bitmap is never handed over. Each
 * call that changes the list fires OnChange through Changed. ShareImages, cleared whenever Handle
 * creates a list, keeps FreeHandle from destroying an adopted one.
 */
#include "platform/ui/ImgList.h"

#include "platform/ui/Controls.h"

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomImageList::~TCustomImageList() { FreeHandle(); }

void TCustomImageList::FreeHandle() {
  // The pointer is dropped even for a shared list, which is left to whoever owns it.
  if (FHandle && !ShareImages) ImageList_Destroy(FHandle);
  FHandle = nullptr;
}

void TCustomImageList::SetSize(int AWidth, int AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) return;
  FWidth = AWidth;
  FHeight = AHeight;
  // Without a handle only the fields change, and the next created list uses them; a shared list
  // keeps its images and its own icon size.
  if (FHandle && !ShareImages) {
    FreeHandle();
    Changed();
  }
}

void TCustomImageList::SetColorDepth(TColorDepth Value) {
  if (Value == FColorDepth) return;
  FColorDepth = Value;
  if (FHandle && !ShareImages) {
    FreeHandle();
    Changed();
  }
}

HIMAGELIST TCustomImageList::Handle() {
  if (!FHandle) {
    qzui_detail::EnsureCommonControls();
    // Indexed by TColorDepth, whose six values line up with these six flags, so cd32Bit picks
    // ILC_COLOR32; the list starts with room for 4 images and grows by 4.
    static const UINT Flags[] = {ILC_COLORDDB, ILC_COLOR4, ILC_COLOR8, ILC_COLOR16, ILC_COLOR24, ILC_COLOR32};
    FHandle = ImageList_Create(FWidth, FHeight, Flags[FColorDepth] | ILC_MASK, 4, 4);
    // A list made here is owned, whatever ShareImages held before.
    ShareImages = false;
  }
  return FHandle;
}

void TCustomImageList::SetHandle(HIMAGELIST Value) {
  if (Value == FHandle) return;
  FreeHandle();
  FHandle = Value;
  // The adopted list's icon size overrides FWidth and FHeight, so adopting a 32x32 list makes
  // Width() return 32.
  if (FHandle) {
    int W = 0, H = 0;
    ImageList_GetIconSize(FHandle, &W, &H);
    FWidth = W;
    FHeight = H;
  }
  Changed();
}

int TCustomImageList::Count() const { return FHandle ? ImageList_GetImageCount(FHandle) : 0; }

int TCustomImageList::Add(TBitmap& Image, TBitmap* Mask) {
  // The list copies the pixels; the bitmap must not be selected into a DC meanwhile.
  TBitmap Copy;
  Copy.Assign(Image);
  HBITMAP Bmp = Copy.ReleaseHandle();
  HBITMAP MaskBmp = nullptr;
  TBitmap MaskCopy;
  // A 32-bit image going into a 32-bit list carries its transparency in its alpha channel, so the
  // mask is not passed.
  if (Mask && !(Image.PixelFormat() == pf32bit && FColorDepth == cd32Bit)) {
    MaskCopy.Assign(*Mask);
    MaskBmp = MaskCopy.ReleaseHandle();
  }
  // Handle() creates the list on the first add; ImageList_Add returns the index of the new image,
  // or -1.
  int I = ImageList_Add(Handle(), Bmp, MaskBmp);
  // The list has copied the pixels, so the temporary handle is freed here.
  DeleteObject(Bmp);
  if (MaskBmp) DeleteObject(MaskBmp);
  Changed();
  return I;
}

int TCustomImageList::AddMasked(TBitmap& Image, TColor MaskColor) {
  TBitmap Copy;
  Copy.Assign(Image);
  // Converted to 24 bits so the key colour is matched on plain RGB pixels, with no alpha byte
  // involved.
  Copy.SetPixelFormat(pf24bit);
  HBITMAP Bmp = Copy.ReleaseHandle();
  int I = ImageList_AddMasked(Handle(), Bmp, ColorToRGB(MaskColor));
  DeleteObject(Bmp);
  Changed();
  return I;
}

int TCustomImageList::AddIcon(HICON Icon) {
  if (!Icon) return -1;
  // Index -1 appends the icon; the result is its new index, or -1.
  int I = ImageList_ReplaceIcon(Handle(), -1, Icon);
  Changed();
  return I;
}

int TCustomImageList::AddStrip(HBITMAP Strip) {
  if (!Strip) return -1;
  // Passed straight through with no copy; the strip stays the caller's.
  int I = ImageList_Add(Handle(), Strip, nullptr);
  Changed();
  return I;
}

void TCustomImageList::Replace(int Index, TBitmap& Image) {
  // Count() is 0 without a handle, so past this check FHandle is not null.
  if (Index < 0 || Index >= Count()) return;
  TBitmap Copy;
  Copy.Assign(Image);
  HBITMAP Bmp = Copy.ReleaseHandle();
  ImageList_Replace(FHandle, Index, Bmp, nullptr);
  DeleteObject(Bmp);
  Changed();
}

void TCustomImageList::Delete(int Index) {
  if (!FHandle || Index < 0 || Index >= Count()) return;
  ImageList_Remove(FHandle, Index);
  Changed();
}

void TCustomImageList::Clear() {
  if (!FHandle) return;
  // Index -1 removes every image; the list itself and its size are kept.
  ImageList_Remove(FHandle, -1);
  Changed();
}

void TCustomImageList::Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled) {
  if (!FHandle || Index < 0 || Index >= Count() || !Canvas.Handle()) return;
  // The disabled picture comes from DisabledImages at the same index and is drawn as enabled so it
  // is not greyed a second time; the check against this stops the list from recursing into itself.
  if (!Enabled && DisabledImages && DisabledImages != this && Index < DisabledImages->Count()) {
    DisabledImages->Draw(Canvas, X, Y, Index, true);
    return;
  }
  IMAGELISTDRAWPARAMS P{};
  P.cbSize = sizeof P;
  P.himl = FHandle;
  P.i = Index;
  P.hdcDst = Canvas.Handle();
  P.x = X;
  P.y = Y;
  P.rgbBk = CLR_NONE;
  P.rgbFg = CLR_DEFAULT;
  P.fStyle = ILD_NORMAL;
  if (!Enabled) {
    P.fState = ILS_SATURATE;
    P.Frame = 0;
  }
  // When the saturated draw fails, the image is drawn again as a 50% blend with no state.
  if (!ImageList_DrawIndirect(&P) && !Enabled) {
    P.fState = 0;
    P.fStyle = ILD_BLEND50;
    ImageList_DrawIndirect(&P);
  }
}

bool TCustomImageList::GetBitmap(int Index, TBitmap& Image) {
  if (!FHandle || Index < 0 || Index >= Count()) return false;
  Image.SetPixelFormat(pf32bit);
  Image.SetSize(FWidth, FHeight);
  Image.AlphaFormat = afDefined;
  // Every byte, alpha included, is zeroed first so any area the image does not cover stays
  // transparent; ILD_PRESERVEALPHA then keeps the image's own alpha in the bitmap.
  for (int y = 0; y < FHeight; ++y) memset(Image.ScanLine(y), 0, static_cast<size_t>(FWidth) * 4);
  IMAGELISTDRAWPARAMS P{};
  P.cbSize = sizeof P;
  P.himl = FHandle;
  P.i = Index;
  P.hdcDst = Image.Canvas().Handle();
  P.rgbBk = CLR_NONE;
  P.rgbFg = CLR_DEFAULT;
  P.fStyle = ILD_NORMAL | ILD_PRESERVEALPHA;
  ImageList_DrawIndirect(&P);
  return true;
}

HICON TCustomImageList::GetIcon(int Index) {
  if (!FHandle || Index < 0 || Index >= Count()) return nullptr;
  // The icon is a new one; the caller must destroy it.
  return ImageList_GetIcon(FHandle, Index, ILD_NORMAL);
}
