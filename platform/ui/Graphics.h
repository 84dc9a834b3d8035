#pragma once
// Drawing over GDI: colours, TFont/TBrush/TPen, TCanvas on any device context, TBitmap on a DIB
// section (24 or 32 bits per pixel, with alpha), TIcon and TPicture. Every GDI object this layer
// makes is counted (GdiObjectsAlive), so tests can show that nothing leaks even where the system
// does not report per-process counts.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Component.h"

// A colour: 0x00BBGGRR, or a system colour (0xFF000000 | COLOR_xxx), or one of the specials.
using TColor = int32_t;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
constexpr TColor clScrollBar = clSystemColor | COLOR_SCROLLBAR;
constexpr TColor clBackground = clSystemColor | COLOR_BACKGROUND;
constexpr TColor clActiveCaption = clSystemColor | COLOR_ACTIVECAPTION;
constexpr TColor clInactiveCaption = clSystemColor | COLOR_INACTIVECAPTION;
constexpr TColor clMenu = clSystemColor | COLOR_MENU;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowFrame = clSystemColor | COLOR_WINDOWFRAME;
constexpr TColor clMenuText = clSystemColor | COLOR_MENUTEXT;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clCaptionText = clSystemColor | COLOR_CAPTIONTEXT;
constexpr TColor clActiveBorder = clSystemColor | COLOR_ACTIVEBORDER;
constexpr TColor clInactiveBorder = clSystemColor | COLOR_INACTIVEBORDER;
constexpr TColor clAppWorkSpace = clSystemColor | COLOR_APPWORKSPACE;
constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
constexpr TColor clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
constexpr TColor clInactiveCaptionText = clSystemColor | COLOR_INACTIVECAPTIONTEXT;
constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;
constexpr TColor cl3DDkShadow = clSystemColor | COLOR_3DDKSHADOW;
constexpr TColor cl3DLight = clSystemColor | COLOR_3DLIGHT;
constexpr TColor clInfoText = clSystemColor | COLOR_INFOTEXT;
constexpr TColor clInfoBk = clSystemColor | COLOR_INFOBK;
constexpr TColor clHotLight = clSystemColor | COLOR_HOTLIGHT;
constexpr TColor clMenuHighlight = clSystemColor | COLOR_MENUHILIGHT;
constexpr TColor clMenuBar = clSystemColor | COLOR_MENUBAR;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080, clNavy = 0x800000,
                 clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF,
                 clLime = 0x00FF00, clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
                 clWhite = 0xFFFFFF, clLtGray = 0xC0C0C0, clDkGray = 0x808080;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The RGB value of a colour (system colours resolved); clNone and clDefault give black.
COLORREF ColorToRGB(TColor Color);

// Live GDI objects made by this layer (fonts, brushes, pens, bitmaps, device contexts).
int GdiObjectsAlive();
namespace qzui_detail {
void GdiCreated(HGDIOBJ H);
void GdiDeleted(HGDIOBJ H);  // calls DeleteObject
void DcCreated();
void DcDeleted(HDC DC);  // calls DeleteDC
}  // namespace qzui_detail

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;
enum TFontQuality { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType };

// A font described by name, height in pixels at PixelsPerInch, style and colour. Size is in
// points; setting it recomputes Height for the font's pixel density. The HFONT is made on demand
// and remade after each change; OnChange tells the owner.
class TFont : public TObject {
 public:
  TFont();
  ~TFont() override;
  std::wstring ClassName() const override { return L"TFont"; }
  void Assign(const TFont& Source);
  bool SameAs(const TFont& Other) const;

  const std::wstring& Name() const { return FName; }
  void SetName(const std::wstring& Value);
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  int Size() const;
  void SetSize(int Points);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TFontQuality Quality() const { return FQuality; }
  void SetQuality(TFontQuality Value);
  int Charset() const { return FCharset; }
  void SetCharset(int Value);
  int Orientation() const { return FOrientation; }  // tenths of a degree
  void SetOrientation(int Value);
  // Pixel density that Height refers to; changing it keeps Height (ScaleForPPI rescales).
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
  // Scales Height from the current density to NewPPI (MulDiv, as the controls do).
  void ScaleForPPI(int NewPPI);

  HFONT Handle();
  LOGFONTW LogFont() const;
  void SetLogFont(const LOGFONTW& LF, int PPI);

  TNotifyEvent OnChange;

 private:
  void Changed();
  void FreeHandle();
  std::wstring FName;
  int FHeight;
  TFontStyles FStyle = 0;
  TColor FColor = clWindowText;
  TFontQuality FQuality = fqDefault;
  int FCharset = DEFAULT_CHARSET;
  int FOrientation = 0;
  int FPixelsPerInch = 96;
  HFONT FHandle = nullptr;
  int FUpdating = 0;
};

// The font a new control starts with: the system's message font at the given density.
void DefaultFontInto(TFont& Font, int PPI);

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBrush : public TObject {
 public:
  TBrush() = default;
  ~TBrush() override;
  std::wstring ClassName() const override { return L"TBrush"; }
  void Assign(const TBrush& Source);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value);
  HBRUSH Handle();
  TNotifyEvent OnChange;

 private:
  void Changed();
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  HBRUSH FHandle = nullptr;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

class TPen : public TObject {
 public:
  TPen() = default;
  ~TPen() override;
  std::wstring ClassName() const override { return L"TPen"; }
  void Assign(const TPen& Source);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  HPEN Handle();
  TNotifyEvent OnChange;

 private:
  void Changed();
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = psSolid;
  HPEN FHandle = nullptr;
};

class TBitmap;

enum TGradientDirection { gdHorizontal, gdVertical };

// Drawing on a device context. The canvas selects its font, brush and pen into the DC before
// each operation that uses them and restores the DC's originals when it lets the DC go.
class TCanvas : public TObject {
 public:
  TCanvas();
  explicit TCanvas(HDC DC);  // a canvas on a DC owned by the caller
  ~TCanvas() override;
  std::wstring ClassName() const override { return L"TCanvas"; }

  HDC Handle() const { return FHandle; }
  void SetHandle(HDC DC);  // null releases the current DC (the originals are selected back)
  bool HandleAllocated() const { return FHandle != nullptr; }

  TFont& Font() { return FFont; }
  TBrush& Brush() { return FBrush; }
  TPen& Pen() { return FPen; }

  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  POINT PenPos() const { return FPenPos; }
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const RECT& R) { Rectangle(R.left, R.top, R.right, R.bottom); }
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Polygon(const std::vector<POINT>& Points);
  void Polyline(const std::vector<POINT>& Points);
  void FillRect(const RECT& R);   // with the brush
  void FrameRect(const RECT& R);  // one-pixel frame in the brush colour
  void DrawFocusRect(const RECT& R);
  void GradientFill(const RECT& R, TColor From, TColor To, TGradientDirection Direction);

  void TextOut(int X, int Y, const std::wstring& Text);
  // Text clipped to R, drawn at X, Y (the background filled with the brush unless bsClear).
  void TextRect(const RECT& R, int X, int Y, const std::wstring& Text);
  SIZE TextExtent(const std::wstring& Text);
  int TextWidth(const std::wstring& Text) { return TextExtent(Text).cx; }
  int TextHeight(const std::wstring& Text) { return TextExtent(Text).cy; }
  // DrawTextW with the canvas font; DT_CALCRECT updates R. Returns the text height.
  int DrawText(const std::wstring& Text, RECT& R, UINT Flags);

  TColor Pixels(int X, int Y);
  void SetPixel(int X, int Y, TColor Color);
  void Draw(int X, int Y, TBitmap& Bitmap);  // honours a 32-bit bitmap's alpha
  void StretchDraw(const RECT& R, TBitmap& Bitmap);
  void DrawIcon(int X, int Y, HICON Icon, int Width = 0, int Height = 0);
  void CopyRect(const RECT& Dest, TCanvas& Source, const RECT& Src);

 protected:
  // Makes sure a DC is there (TBitmap's canvas creates its memory DC here).
  virtual void RequireHandle() {}
  void RequireFont();
  void RequireBrush();
  void RequirePen();

 private:
  void Restore();
  HDC FHandle = nullptr;
  HGDIOBJ FOldFont = nullptr, FOldBrush = nullptr, FOldPen = nullptr;
  TFont FFont;
  TBrush FBrush;
  TPen FPen;
  POINT FPenPos{0, 0};
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };
enum TAlphaFormat { afIgnored, afDefined, afPremultiplied };

// A bitmap on a top-down DIB section: ScanLine(y) points at row y. 32-bit bitmaps keep their alpha
// channel; AlphaFormat says how TCanvas.Draw blends them.
class TBitmap : public TObject {
 public:
  TBitmap();
  TBitmap(int AWidth, int AHeight, TPixelFormat Format = pf32bit);
  ~TBitmap() override;
  std::wstring ClassName() const override { return L"TBitmap"; }
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetWidth(int Value) { SetSize(Value, FHeight); }
  void SetHeight(int Value) { SetSize(FWidth, Value); }
  void SetSize(int AWidth, int AHeight);  // contents are kept where they overlap
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value);
  TAlphaFormat AlphaFormat = afIgnored;
  bool Empty() const { return FWidth == 0 || FHeight == 0; }

  void* ScanLine(int Row);
  int BytesPerLine() const;
  HBITMAP Handle() const { return FHandle; }
  TCanvas& Canvas();
  void Assign(const TBitmap& Source);
  // Takes a copy of a device-dependent or DIB bitmap (the caller keeps H).
  void AssignHandle(HBITMAP H);
  // Leaves the pixels to a new HBITMAP owned by the caller (this bitmap becomes empty).
  HBITMAP ReleaseHandle();
  // BMP files (through the system loader; 32-bit files keep their alpha).
  bool LoadFromFile(const std::wstring& FileName);
  bool SaveToFile(const std::wstring& FileName);

 private:
  friend class TBitmapCanvas;
  void Rebuild(int AWidth, int AHeight, TPixelFormat Format, bool Keep);
  void FreeImage();
  int FWidth = 0, FHeight = 0;
  TPixelFormat FPixelFormat = pf32bit;
  HBITMAP FHandle = nullptr;
  void* FBits = nullptr;
  std::unique_ptr<TCanvas> FCanvas;
  HDC FDC = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
};

// An icon handle with ownership.
class TIcon : public TObject {
 public:
  TIcon() = default;
  ~TIcon() override { ReleaseOwned(); }
  std::wstring ClassName() const override { return L"TIcon"; }
  HICON Handle() const { return FHandle; }
  // Owned icons are destroyed with this object (or when replaced).
  void SetHandle(HICON H, bool Owned = true);
  bool Empty() const { return FHandle == nullptr; }
  int Width() const;
  int Height() const;
  TNotifyEvent OnChange;

 private:
  void ReleaseOwned();
  HICON FHandle = nullptr;
  bool FOwned = false;
};

// What a TImage shows: a bitmap or an icon.
class TPicture : public TObject {
 public:
  std::wstring ClassName() const override { return L"TPicture"; }
  TBitmap& Bitmap();  // makes the picture a bitmap
  TIcon& Icon();      // makes the picture an icon
  bool HasBitmap() const { return FBitmap != nullptr; }
  bool HasIcon() const { return FIcon != nullptr && !FIcon->Empty(); }
  int Width() const;
  int Height() const;
  void Clear();
  void Changed() {
    if (OnChange) OnChange(this);
  }
  TNotifyEvent OnChange;

 private:
  std::unique_ptr<TBitmap> FBitmap;
  std::unique_ptr<TIcon> FIcon;
};
