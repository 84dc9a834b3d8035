/*
 * Wraps GDI fonts, brushes, pens, device contexts and DIB-section bitmaps in objects that create
 * their handle on the first Handle() call and delete it when a property that affects it changes.
 * Creations and deletions go through small helpers that keep a shared atomic count of live GDI
 * objects. TCanvas draws through a DC: before each operation it selects the current font, brush or
 * pen and remembers the first object it displaced, then puts those back on Restore, on a DC switch
 * or on destruction. The OnChange callbacks that the canvas installs on its font, brush and pen
 * also put the old object back, so the next operation selects the fresh handle. TBitmap owns a
 * top-down DIB section and a memory DC made on first canvas use, and TPicture holds either a
 * bitmap or an icon.
 */
#include "platform/ui/Graphics.h"
#include "platform/ui/TextExtent.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
// Running balance of GDI objects and memory DCs created through the helpers below and not yet
// deleted; atomic so changes from different threads do not race.
std::atomic<int> gGdiAlive{0};
}

// Each counted creation adds one and each counted deletion subtracts one; TBitmap::ReleaseHandle
// also subtracts one when it gives its bitmap away.
int GdiObjectsAlive() { return gGdiAlive.load(); }

namespace qzui_detail {
// A null handle from a failed create is not counted, so a failure leaves the balance unchanged.
void GdiCreated(HGDIOBJ H) {
  if (H) ++gGdiAlive;
}
// Deletes and uncounts in one step; null is a no-op, so callers may pass a cached handle that was
// never created.
void GdiDeleted(HGDIOBJ H) {
  if (H) {
    DeleteObject(H);
    --gGdiAlive;
  }
}
// Counts without a handle check; the caller calls it right after CreateCompatibleDC.
void DcCreated() { ++gGdiAlive; }
void DcDeleted(HDC DC) {
  if (DC) {
    DeleteDC(DC);
    --gGdiAlive;
  }
}
}  // namespace qzui_detail

using qzui_detail::GdiCreated;
using qzui_detail::GdiDeleted;

// Top byte all ones marks a system colour whose low byte indexes GetSysColor, e.g. 0xFF000005
// gives GetSysColor(5); clNone and clDefault give black (0); anything else keeps its low three
// bytes, e.g. 0x00FF8040 stays 0x00FF8040.
COLORREF ColorToRGB(TColor Color) {
  if (Color == clNone || Color == clDefault) return 0;
  if ((static_cast<uint32_t>(Color) & 0xFF000000u) == 0xFF000000u) return GetSysColor(Color & 0xFF);
  return static_cast<COLORREF>(Color) & 0x00FFFFFF;
}

// ---------------------------------------------------------------------------------------------
// TFont
// ---------------------------------------------------------------------------------------------

TFont::TFont() : FName(L"Tahoma"), FHeight(-11) {}

TFont::~TFont() { FreeHandle(); }

void TFont::FreeHandle() {
  GdiDeleted(FHandle);
  FHandle = nullptr;
}

// Every change that affects the HFONT ends here: the cached handle is dropped so the next Handle()
// builds a new one, and listeners are told unless SetLogFont is batching (FUpdating above zero).
void TFont::Changed() {
  FreeHandle();
  if (FUpdating == 0 && OnChange) OnChange(this);
}

// The target keeps its own FPixelsPerInch. The early returns avoid dropping a handle that would
// come out the same.
void TFont::Assign(const TFont& Source) {
  if (&Source == this) return;
  if (SameAs(Source) && FPixelsPerInch == Source.FPixelsPerInch) return;
  // Only the colour differs (a list giving each row its own text colour): the handle, which does
  // not hold the colour, is kept rather than made again for every row.
  if (FName == Source.FName && FHeight == Source.FHeight && FPixelsPerInch == Source.FPixelsPerInch &&
      FStyle == Source.FStyle && FQuality == Source.FQuality && FCharset == Source.FCharset &&
      FOrientation == Source.FOrientation) {
    SetColor(Source.FColor);
    return;
  }
  // Height is converted between densities, e.g. a -12 source at 96 ppi copied into a 144-ppi font
  // gives MulDiv(-12, 144, 96) = -18; a source density of 0 copies the height unchanged.
  FName = Source.FName;
  // Keep the visual size when the source refers to another density.
  if (Source.FPixelsPerInch == FPixelsPerInch || Source.FPixelsPerInch == 0)
    FHeight = Source.FHeight;
  else
    FHeight = MulDiv(Source.FHeight, FPixelsPerInch, Source.FPixelsPerInch);
  FStyle = Source.FStyle;
  FColor = Source.FColor;
  FQuality = Source.FQuality;
  FCharset = Source.FCharset;
  FOrientation = Source.FOrientation;
  Changed();
}

// Compares colour but not density; Assign checks density separately.
bool TFont::SameAs(const TFont& O) const {
  return FName == O.FName && FHeight == O.FHeight && FStyle == O.FStyle && FColor == O.FColor &&
         FQuality == O.FQuality && FCharset == O.FCharset && FOrientation == O.FOrientation;
}

void TFont::SetName(const std::wstring& Value) {
  // An empty name is ignored, so this setter never leaves the font without a face name.
  if (Value.empty() || Value == FName) return;
  FName = Value;
  Changed();
}
void TFont::SetHeight(int Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}
// Negative heights are character heights: -16 at 96 ppi gives -MulDiv(-16, 72, 96) = 12 points.
int TFont::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }
// The reverse conversion: 9 points at 120 ppi gives -MulDiv(9, 120, 72) = -15.
void TFont::SetSize(int Points) { SetHeight(-MulDiv(Points, FPixelsPerInch, 72)); }
void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}
void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  // The colour is not part of the HFONT; keep the handle.
  if (FUpdating == 0 && OnChange) OnChange(this);
}
void TFont::SetQuality(TFontQuality Value) {
  if (Value == FQuality) return;
  FQuality = Value;
  Changed();
}
void TFont::SetCharset(int Value) {
  if (Value == FCharset) return;
  FCharset = Value;
  Changed();
}
void TFont::SetOrientation(int Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  Changed();
}
// The new density is recorded even when rounding leaves the height unchanged, and Changed runs
// only if the height moves; e.g. -12 from 96 to 144 ppi becomes -18.
void TFont::ScaleForPPI(int NewPPI) {
  if (NewPPI <= 0 || NewPPI == FPixelsPerInch) return;
  int H = MulDiv(FHeight, NewPPI, FPixelsPerInch);
  FPixelsPerInch = NewPPI;
  if (H == FHeight) return;
  FHeight = H;
  Changed();
}

// Bold maps to FW_BOLD and everything else to FW_NORMAL. Escapement and orientation both take
// FOrientation so rotated text also rotates its glyphs. The face name is cut to LF_FACESIZE - 1
// characters, and the last slot stays zero from the value-initialised struct.
LOGFONTW TFont::LogFont() const {
  LOGFONTW LF{};
  LF.lfHeight = FHeight;
  LF.lfWeight = (FStyle & fsBold) ? FW_BOLD : FW_NORMAL;
  LF.lfItalic = (FStyle & fsItalic) ? 1 : 0;
  LF.lfUnderline = (FStyle & fsUnderline) ? 1 : 0;
  LF.lfStrikeOut = (FStyle & fsStrikeOut) ? 1 : 0;
  LF.lfCharSet = static_cast<BYTE>(FCharset);
  LF.lfEscapement = LF.lfOrientation = FOrientation;
  // FQuality indexes this table directly, so its order must match the TFontQuality enum.
  static const BYTE Q[] = {DEFAULT_QUALITY,        DRAFT_QUALITY,       PROOF_QUALITY,
                           NONANTIALIASED_QUALITY, ANTIALIASED_QUALITY, CLEARTYPE_QUALITY};
  LF.lfQuality = Q[FQuality];
  LF.lfOutPrecision = OUT_DEFAULT_PRECIS;
  LF.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  LF.lfPitchAndFamily = DEFAULT_PITCH;
  wcsncpy(LF.lfFaceName, FName.c_str(), LF_FACESIZE - 1);
  return LF;
}

// Raising FUpdating silences notifications while fields are filled, so listeners hear one Changed
// at the end. A weight of FW_BOLD or more counts as bold. Quality is not read from LF and keeps
// its current value, and a PPI of zero or less keeps the current density.
void TFont::SetLogFont(const LOGFONTW& LF, int PPI) {
  ++FUpdating;
  FPixelsPerInch = PPI > 0 ? PPI : FPixelsPerInch;
  FName = LF.lfFaceName;
  FHeight = LF.lfHeight;
  FStyle = (LF.lfWeight >= FW_BOLD ? 1u : 0u) * fsBold | (LF.lfItalic ? 1u : 0u) * fsItalic |
           (LF.lfUnderline ? 1u : 0u) * fsUnderline | (LF.lfStrikeOut ? 1u : 0u) * fsStrikeOut;
  FCharset = LF.lfCharSet;
  FOrientation = LF.lfEscapement;
  --FUpdating;
  Changed();
}

// Built on demand and owned by the font. Changed deletes it, and the canvas's OnChange handler
// then puts its old font back into the DC.
HFONT TFont::Handle() {
  if (!FHandle) {
    LOGFONTW LF = LogFont();
    FHandle = CreateFontIndirectW(&LF);
    GdiCreated(FHandle);
  }
  return FHandle;
}

// Measures text on a screen DC without a canvas, putting the DC's previous font back before the DC
// is released.
SIZE ScreenTextExtent(TFont& Font, const std::wstring& Text) {
  HDC DC = GetDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, Font.Handle());
  SIZE S{0, 0};
  GetTextExtentPoint32W(DC, Text.c_str(), static_cast<int>(Text.size()), &S);
  SelectObject(DC, Old);
  ReleaseDC(nullptr, DC);
  return S;
}

// Fills Font with the system message font at PPI. The per-DPI call is used when user32 exports it;
// otherwise the system-DPI metrics are scaled, e.g. -12 at a 96-dpi system asked for 144 gives
// -18. The last resort is 8-point Tahoma, which at 96 ppi is -MulDiv(8, 96, 72) = -11.
void DefaultFontInto(TFont& Font, int PPI) {
  NONCLIENTMETRICSW M{};
  M.cbSize = sizeof M;
  LOGFONTW LF{};
  bool Got = false;
  // The per-DPI variant gives the message font at the requested density where the system has it.
  using Fn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  // A function-local static, so the export is looked up once per process and reused.
  static Fn ForDpi = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
  if (ForDpi && ForDpi(SPI_GETNONCLIENTMETRICS, sizeof M, &M, 0, PPI)) {
    LF = M.lfMessageFont;
    Got = true;
  } else if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof M, &M, 0)) {
    LF = M.lfMessageFont;
    HDC DC = GetDC(nullptr);
    int Sys = GetDeviceCaps(DC, LOGPIXELSY);
    ReleaseDC(nullptr, DC);
    if (Sys > 0 && Sys != PPI) LF.lfHeight = MulDiv(LF.lfHeight, PPI, Sys);
    Got = true;
  }
  // An empty face name is treated like a failed query.
  if (!Got || LF.lfFaceName[0] == 0) {
    wcscpy(LF.lfFaceName, L"Tahoma");
    LF.lfHeight = -MulDiv(8, PPI, 72);
  }
  // Positive heights are negated so the font always holds the negative, character-height form that
  // Size() expects.
  if (LF.lfHeight > 0) LF.lfHeight = -LF.lfHeight;
  Font.SetLogFont(LF, PPI);
}

// ---------------------------------------------------------------------------------------------
// TBrush, TPen
// ---------------------------------------------------------------------------------------------

TBrush::~TBrush() { GdiDeleted(FHandle); }
// Drops the cached brush so the next Handle() rebuilds it from the new colour and style, then
// notifies.
void TBrush::Changed() {
  GdiDeleted(FHandle);
  FHandle = nullptr;
  if (OnChange) OnChange(this);
}
void TBrush::Assign(const TBrush& S) {
  if (S.FColor == FColor && S.FStyle == FStyle) return;
  FColor = S.FColor;
  FStyle = S.FStyle;
  Changed();
}
// Setting a colour on a clear brush makes it solid, so even the same colour counts as a change
// while the brush is clear.
void TBrush::SetColor(TColor Value) {
  if (Value == FColor && FStyle != bsClear) return;
  FColor = Value;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}
void TBrush::SetStyle(TBrushStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}
// bsClear becomes BS_HOLLOW, which paints nothing although the colour is still stored. Hatch
// styles are mapped by their offset from bsHorizontal.
HBRUSH TBrush::Handle() {
  if (!FHandle) {
    LOGBRUSH LB{};
    LB.lbColor = ColorToRGB(FColor);
    switch (FStyle) {
      case bsSolid: LB.lbStyle = BS_SOLID; break;
      case bsClear: LB.lbStyle = BS_HOLLOW; break;
      default:
        LB.lbStyle = BS_HATCHED;
        LB.lbHatch = static_cast<ULONG_PTR>(FStyle - bsHorizontal);  // HS_HORIZONTAL..HS_DIAGCROSS
        break;
    }
    FHandle = CreateBrushIndirect(&LB);
    GdiCreated(FHandle);
  }
  return FHandle;
}

TPen::~TPen() { GdiDeleted(FHandle); }
void TPen::Changed() {
  GdiDeleted(FHandle);
  FHandle = nullptr;
  if (OnChange) OnChange(this);
}
// Unlike TBrush::Assign, this always drops the handle and notifies, even when nothing differs.
void TPen::Assign(const TPen& S) {
  FColor = S.FColor;
  FWidth = S.FWidth;
  FStyle = S.FStyle;
  Changed();
}
void TPen::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}
void TPen::SetWidth(int Value) {
  // Negative widths are ignored; zero is kept, which GDI draws as a one-pixel cosmetic pen.
  if (Value == FWidth || Value < 0) return;
  FWidth = Value;
  Changed();
}
void TPen::SetStyle(TPenStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}
HPEN TPen::Handle() {
  if (!FHandle) {
    // FStyle indexes this table directly, so its order must match the TPenStyle enum.
    static const int S[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    FHandle = CreatePen(S[FStyle], FWidth, ColorToRGB(FColor));
    GdiCreated(FHandle);
  }
  return FHandle;
}

// ---------------------------------------------------------------------------------------------
// TCanvas
// ---------------------------------------------------------------------------------------------

namespace {
// The density of the screen, which is what a canvas draws on.
int ScreenPixelsPerInch() {
  // Computed once; falls back to 96 when no screen DC is available or it reports zero or less.
  static const int PPI = [] {
    HDC DC = GetDC(nullptr);
    const int P = DC ? GetDeviceCaps(DC, LOGPIXELSY) : 96;
    if (DC) ReleaseDC(nullptr, DC);
    return P > 0 ? P : 96;
  }();
  return PPI;
}
}  // namespace

TCanvas::TCanvas() {
  FFont.SetColor(clBlack);
  // A canvas's font is at the screen's density: a control's font assigned to it keeps its size
  // on the screen (with the canvas at 96 dpi, a 144-dpi control's text was drawn at its 96-dpi size).
  FFont.ScaleForPPI(ScreenPixelsPerInch());
  // An object changed while selected stays selected until the next operation re-selects it.
  FFont.OnChange = [this](TObject*) {
    // Putting the DC's original font back takes the stale handle out of the DC; clearing FOldFont
    // lets the next RequireFont record the original again.
    if (FOldFont && FHandle) SelectObject(FHandle, FOldFont), FOldFont = nullptr;
  };
  FBrush.OnChange = [this](TObject*) {
    if (FOldBrush && FHandle) SelectObject(FHandle, FOldBrush), FOldBrush = nullptr;
  };
  FPen.OnChange = [this](TObject*) {
    if (FOldPen && FHandle) SelectObject(FHandle, FOldPen), FOldPen = nullptr;
  };
}

// Delegates so the font scaling and OnChange hooks are in place before the DC is attached.
TCanvas::TCanvas(HDC DC) : TCanvas() { SetHandle(DC); }

// Puts the DC's original objects back; the DC itself is not released here.
TCanvas::~TCanvas() { Restore(); }

// The FOld* fields hold the first object each Require step displaced, which is the DC's own, so
// putting them back leaves the DC as it was received.
void TCanvas::Restore() {
  if (!FHandle) return;
  if (FOldFont) SelectObject(FHandle, FOldFont);
  if (FOldBrush) SelectObject(FHandle, FOldBrush);
  if (FOldPen) SelectObject(FHandle, FOldPen);
  FOldFont = FOldBrush = FOldPen = nullptr;
}

// The old DC gets its objects back before the switch, and a new DC starts with its current
// position at the origin, matching FPenPos.
void TCanvas::SetHandle(HDC DC) {
  if (DC == FHandle) return;
  Restore();
  FHandle = DC;
  if (FHandle) {
    FPenPos = POINT{0, 0};
    MoveToEx(FHandle, 0, 0, nullptr);
  }
}

// RequireHandle is virtual; the bitmap canvas overrides it to make its memory DC. The text colour
// is set on every call because the DC's text colour is not tracked.
void TCanvas::RequireFont() {
  RequireHandle();
  HGDIOBJ Old = SelectObject(FHandle, FFont.Handle());
  if (!FOldFont) FOldFont = Old;
  SetTextColor(FHandle, ColorToRGB(FFont.Color()));
}

// Background colour and mode follow the brush: a solid brush gives text an opaque background in
// the brush colour, and any other style draws it transparent.
void TCanvas::RequireBrush() {
  RequireHandle();
  HGDIOBJ Old = SelectObject(FHandle, FBrush.Handle());
  if (!FOldBrush) FOldBrush = Old;
  SetBkColor(FHandle, ColorToRGB(FBrush.Color()));
  SetBkMode(FHandle, FBrush.Style() == bsSolid ? OPAQUE : TRANSPARENT);
}

void TCanvas::RequirePen() {
  RequireHandle();
  HGDIOBJ Old = SelectObject(FHandle, FPen.Handle());
  if (!FOldPen) FOldPen = Old;
}

// FPenPos mirrors the DC's current position so callers can read it without querying GDI.
void TCanvas::MoveTo(int X, int Y) {
  RequireHandle();
  MoveToEx(FHandle, X, Y, nullptr);
  FPenPos = POINT{X, Y};
}

void TCanvas::LineTo(int X, int Y) {
  RequirePen();
  ::LineTo(FHandle, X, Y);
  FPenPos = POINT{X, Y};
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  RequirePen();
  RequireBrush();
  ::Rectangle(FHandle, X1, Y1, X2, Y2);
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  RequirePen();
  RequireBrush();
  ::RoundRect(FHandle, X1, Y1, X2, Y2, X3, Y3);
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  RequirePen();
  RequireBrush();
  ::Ellipse(FHandle, X1, Y1, X2, Y2);
}

// An empty list draws nothing and selects nothing.
void TCanvas::Polygon(const std::vector<POINT>& Points) {
  if (Points.empty()) return;
  RequirePen();
  RequireBrush();
  ::Polygon(FHandle, Points.data(), static_cast<int>(Points.size()));
}

void TCanvas::Polyline(const std::vector<POINT>& Points) {
  if (Points.empty()) return;
  RequirePen();
  ::Polyline(FHandle, Points.data(), static_cast<int>(Points.size()));
}

// The brush is passed directly, but RequireBrush still ensures a DC and sets the background colour
// and mode.
void TCanvas::FillRect(const RECT& R) {
  RequireBrush();
  ::FillRect(FHandle, &R, FBrush.Handle());
}

void TCanvas::FrameRect(const RECT& R) {
  RequireBrush();
  ::FrameRect(FHandle, &R, FBrush.Handle());
}

void TCanvas::DrawFocusRect(const RECT& R) {
  RequireHandle();
  ::DrawFocusRect(FHandle, &R);
}

// Channels widen to 16 bits by shifting left 8, e.g. 0xFF becomes 0xFF00.
void TCanvas::GradientFill(const RECT& R, TColor From, TColor To, TGradientDirection Direction) {
  RequireHandle();
  COLORREF A = ColorToRGB(From), B = ColorToRGB(To);
  TRIVERTEX V[2] = {};
  V[0].x = R.left;
  V[0].y = R.top;
  V[0].Red = static_cast<COLOR16>(GetRValue(A) << 8);
  V[0].Green = static_cast<COLOR16>(GetGValue(A) << 8);
  V[0].Blue = static_cast<COLOR16>(GetBValue(A) << 8);
  V[1].x = R.right;
  V[1].y = R.bottom;
  V[1].Red = static_cast<COLOR16>(GetRValue(B) << 8);
  V[1].Green = static_cast<COLOR16>(GetGValue(B) << 8);
  V[1].Blue = static_cast<COLOR16>(GetBValue(B) << 8);
  GRADIENT_RECT G{0, 1};
  if (!::GdiGradientFill(FHandle, V, 2, &G, 1,
                         Direction == gdHorizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V)) {
    // Band by band where the system has no gradient fill.
    int Span = Direction == gdHorizontal ? R.right - R.left : R.bottom - R.top;
    // Linear interpolation per band: a span of 3 from 0 to 255 gives 0, 127, 255. The max(1, ...)
    // keeps a one-band span from dividing by zero, and an empty or inverted rect gives a span of 0
    // or less, so no bands.
    for (int i = 0; i < Span; ++i) {
      int r = GetRValue(A) + (GetRValue(B) - GetRValue(A)) * i / std::max(1, Span - 1);
      int g = GetGValue(A) + (GetGValue(B) - GetGValue(A)) * i / std::max(1, Span - 1);
      int b = GetBValue(A) + (GetBValue(B) - GetBValue(A)) * i / std::max(1, Span - 1);
      HBRUSH Br = CreateSolidBrush(RGB(r, g, b));
      RECT Band = Direction == gdHorizontal ? RECT{R.left + i, R.top, R.left + i + 1, R.bottom}
                                            : RECT{R.left, R.top + i, R.right, R.top + i + 1};
      ::FillRect(FHandle, &Band, Br);
      DeleteObject(Br);
    }
  }
}

// FPenPos moves past the drawn text by TextWidth, so consecutive calls can chain.
void TCanvas::TextOut(int X, int Y, const std::wstring& Text) {
  RequireFont();
  RequireBrush();
  ::ExtTextOutW(FHandle, X, Y, 0, nullptr, Text.c_str(), static_cast<UINT>(Text.size()), nullptr);
  FPenPos = POINT{X + TextWidth(Text), Y};
}

void TCanvas::TextRect(const RECT& R, int X, int Y, const std::wstring& Text) {
  RequireFont();
  RequireBrush();
  // Text is always clipped to R; R is filled with the background colour only when the brush is not
  // clear.
  UINT Opt = ETO_CLIPPED | (FBrush.Style() != bsClear ? ETO_OPAQUE : 0);
  ::ExtTextOutW(FHandle, X, Y, Opt, &R, Text.c_str(), static_cast<UINT>(Text.size()), nullptr);
}

SIZE TCanvas::TextExtent(const std::wstring& Text) {
  RequireFont();
  SIZE S{0, 0};
  // Empty text still reports the font's line height, with width 0.
  if (Text.empty()) {
    TEXTMETRICW TM;
    GetTextMetricsW(FHandle, &TM);
    S.cy = TM.tmHeight;
    return S;
  }
  GetTextExtentPoint32W(FHandle, Text.c_str(), static_cast<int>(Text.size()), &S);
  return S;
}

int TCanvas::DrawText(const std::wstring& Text, RECT& R, UINT Flags) {
  RequireFont();
  RequireBrush();
  // Returns DrawTextW's result; with DT_CALCRECT in Flags, R is updated to the measured rectangle
  // instead of drawing.
  return ::DrawTextW(FHandle, Text.c_str(), static_cast<int>(Text.size()), &R, Flags);
}

TColor TCanvas::Pixels(int X, int Y) {
  RequireHandle();
  COLORREF C = GetPixel(FHandle, X, Y);
  // CLR_INVALID, e.g. for a point outside the clip region, maps to clNone; other values pass
  // through as COLORREF.
  return C == CLR_INVALID ? clNone : static_cast<TColor>(C);
}

void TCanvas::SetPixel(int X, int Y, TColor Color) {
  RequireHandle();
  ::SetPixelV(FHandle, X, Y, ColorToRGB(Color));
}

void TCanvas::Draw(int X, int Y, TBitmap& Bitmap) {
  // Natural size, so StretchDraw takes the plain BitBlt path unless the bitmap has alpha.
  StretchDraw(RECT{X, Y, X + Bitmap.Width(), Y + Bitmap.Height()}, Bitmap);
}

// Three paths: straight alpha is premultiplied into a temporary copy and blended; other
// non-ignored alpha formats are blended as they stand; everything else is copied by BitBlt at
// natural size or by HALFTONE StretchBlt when scaled.
void TCanvas::StretchDraw(const RECT& R, TBitmap& Bitmap) {
  if (Bitmap.Empty()) return;
  RequireHandle();
  HDC Src = Bitmap.Canvas().Handle();
  int W = R.right - R.left, H = R.bottom - R.top;
  if (Bitmap.PixelFormat() == pf32bit && Bitmap.AlphaFormat != afIgnored) {
    if (Bitmap.AlphaFormat == afDefined) {
      // AlphaBlend wants premultiplied pixels: blend from a premultiplied copy.
      TBitmap Pre(Bitmap.Width(), Bitmap.Height(), pf32bit);
      for (int y = 0; y < Bitmap.Height(); ++y) {
        auto* s = static_cast<const uint8_t*>(Bitmap.ScanLine(y));
        auto* d = static_cast<uint8_t*>(Pre.ScanLine(y));
        for (int x = 0; x < Bitmap.Width(); ++x, s += 4, d += 4) {
          // Premultiplying, e.g. a blue of 200 at alpha 128 gives 200 * 128 / 255 = 100.
          d[0] = static_cast<uint8_t>(s[0] * s[3] / 255);
          d[1] = static_cast<uint8_t>(s[1] * s[3] / 255);
          d[2] = static_cast<uint8_t>(s[2] * s[3] / 255);
          d[3] = s[3];
        }
      }
      BLENDFUNCTION BF{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      ::GdiAlphaBlend(FHandle, R.left, R.top, W, H, Pre.Canvas().Handle(), 0, 0, Bitmap.Width(), Bitmap.Height(), BF);
      return;
    }
    // Any alpha format other than afIgnored and afDefined reaches this point and is handed to
    // AlphaBlend without change.
    BLENDFUNCTION BF{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::GdiAlphaBlend(FHandle, R.left, R.top, W, H, Src, 0, 0, Bitmap.Width(), Bitmap.Height(), BF);
    return;
  }
  if (W == Bitmap.Width() && H == Bitmap.Height())
    ::BitBlt(FHandle, R.left, R.top, W, H, Src, 0, 0, SRCCOPY);
  else {
    SetStretchBltMode(FHandle, HALFTONE);
    ::StretchBlt(FHandle, R.left, R.top, W, H, Src, 0, 0, Bitmap.Width(), Bitmap.Height(), SRCCOPY);
  }
}

void TCanvas::DrawIcon(int X, int Y, HICON Icon, int Width, int Height) {
  RequireHandle();
  DrawIconEx(FHandle, X, Y, Icon, Width, Height, 0, nullptr, DI_NORMAL);
}

// Both DCs are ensured first, so a source bitmap canvas makes its memory DC here; differing rect
// sizes stretch the copy.
void TCanvas::CopyRect(const RECT& Dest, TCanvas& Source, const RECT& Src) {
  RequireHandle();
  Source.RequireHandle();
  ::StretchBlt(FHandle, Dest.left, Dest.top, Dest.right - Dest.left, Dest.bottom - Dest.top, Source.Handle(), Src.left,
               Src.top, Src.right - Src.left, Src.bottom - Src.top, SRCCOPY);
}

// ---------------------------------------------------------------------------------------------
// TBitmap
// ---------------------------------------------------------------------------------------------

class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap& B) : FBitmap(B) {}
  // Makes the bitmap's memory DC on first use and selects the DIB into it, saving the DC's
  // original bitmap in FOldBitmap so FreeImage can put it back. The DC belongs to the bitmap and
  // outlives canvas detaches; after Rebuild detaches the canvas, the next call attaches it again.
  void RequireHandle() override {
    if (!Handle()) {
      if (!FBitmap.FDC) {
        FBitmap.FDC = CreateCompatibleDC(nullptr);
        qzui_detail::DcCreated();
        if (FBitmap.FHandle) FBitmap.FOldBitmap = SelectObject(FBitmap.FDC, FBitmap.FHandle);
      }
      SetHandle(FBitmap.FDC);
    }
  }

 private:
  TBitmap& FBitmap;
};

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int AWidth, int AHeight, TPixelFormat Format) : FPixelFormat(Format) {
  Rebuild(AWidth, AHeight, Format, false);
}

// Order matters: the canvas goes first so it puts its objects back into the DC, then the image is
// deselected and deleted, and only then the DC itself.
TBitmap::~TBitmap() {
  FCanvas.reset();
  FreeImage();
  if (FDC) qzui_detail::DcDeleted(FDC);
}

// Deselecting first, because GDI cannot delete a bitmap that is still selected into a DC.
void TBitmap::FreeImage() {
  if (FDC && FOldBitmap) {
    SelectObject(FDC, FOldBitmap);
    FOldBitmap = nullptr;
  }
  GdiDeleted(FHandle);
  FHandle = nullptr;
  FBits = nullptr;
}

static int BitsOf(TPixelFormat F) {
  switch (F) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    // 15- and 16-bit formats both take 16 bits per pixel.
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
  }
}

// Rows are padded to a multiple of 4 bytes: width 3 at 24 bits gives ((72 + 31) / 32) * 4 = 12
// bytes, not 9.
int TBitmap::BytesPerLine() const { return ((FWidth * BitsOf(FPixelFormat) + 31) / 32) * 4; }

// Negative sizes clamp to 0, and a zero dimension or a failed CreateDIBSection leaves the bitmap
// empty (0x0, no handle). The new DIB is made before the old one is freed so Keep can copy the old
// pixels into its top-left corner, clipped to the smaller size.
void TBitmap::Rebuild(int AWidth, int AHeight, TPixelFormat Format, bool Keep) {
  AWidth = std::max(0, AWidth);
  AHeight = std::max(0, AHeight);
  HBITMAP NewH = nullptr;
  void* NewBits = nullptr;
  if (AWidth > 0 && AHeight > 0) {
    // Palette formats are kept as 24-bit: nothing in the program draws with palettes.
    int Bits = BitsOf(Format);
    if (Bits < 16) Bits = 24;
    BITMAPINFO BI{};
    BI.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    BI.bmiHeader.biWidth = AWidth;
    BI.bmiHeader.biHeight = -AHeight;  // top-down
    BI.bmiHeader.biPlanes = 1;
    BI.bmiHeader.biBitCount = static_cast<WORD>(Bits);
    BI.bmiHeader.biCompression = BI_RGB;
    NewH = CreateDIBSection(nullptr, &BI, DIB_RGB_COLORS, &NewBits, nullptr, 0);
    GdiCreated(NewH);
    // New pixels start zeroed, including alpha.
    if (NewBits) std::memset(NewBits, 0, static_cast<size_t>(((AWidth * Bits + 31) / 32) * 4) * AHeight);
    if (Keep && FHandle && NewH) {
      HDC Dst = CreateCompatibleDC(nullptr);
      HGDIOBJ Old = SelectObject(Dst, NewH);
      // The old DIB is still selected into FDC here, and Canvas() makes that DC if it does not
      // exist yet.
      HDC Src = Canvas().Handle();
      BitBlt(Dst, 0, 0, std::min(AWidth, FWidth), std::min(AHeight, FHeight), Src, 0, 0, SRCCOPY);
      SelectObject(Dst, Old);
      DeleteDC(Dst);
    }
  }
  // The canvas is detached before FreeImage so it puts its objects back while the DC is still
  // valid.
  if (FCanvas) FCanvas->SetHandle(nullptr);
  FreeImage();
  FHandle = NewH;
  FBits = NewBits;
  FWidth = NewH ? AWidth : 0;
  FHeight = NewH ? AHeight : 0;
  FPixelFormat = Format;
  // An existing DC takes the new DIB at once; the canvas attaches again on the next Canvas() call.
  if (FDC && FHandle) FOldBitmap = SelectObject(FDC, FHandle);
}

void TBitmap::SetSize(int AWidth, int AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) return;
  Rebuild(AWidth, AHeight, FPixelFormat, true);
}

// An empty bitmap only records the format; otherwise the pixels are redrawn into a new DIB through
// Rebuild with Keep.
void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == FPixelFormat) return;
  if (Empty()) {
    FPixelFormat = Value;
    return;
  }
  Rebuild(FWidth, FHeight, Value, true);
}

void* TBitmap::ScanLine(int Row) {
  if (!FBits || Row < 0 || Row >= FHeight) return nullptr;
  // GdiFlush completes pending GDI drawing so the memory read reflects it. Rows are top-down, so
  // row 0 is the top, and an out-of-range row gives nullptr.
  GdiFlush();
  return static_cast<uint8_t*>(FBits) + static_cast<size_t>(Row) * BytesPerLine();
}

TCanvas& TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(*this);
  // Every call ensures the DC, so the returned canvas always has a handle while the bitmap has
  // one.
  static_cast<TBitmapCanvas*>(FCanvas.get())->RequireHandle();
  return *FCanvas;
}

void TBitmap::Assign(const TBitmap& Source) {
  if (&Source == this) return;
  Rebuild(Source.FWidth, Source.FHeight, Source.FPixelFormat, false);
  AlphaFormat = Source.AlphaFormat;
  if (FBits && Source.FBits) {
    GdiFlush();
    // The same width and format give the same stride, so one copy of the whole buffer suffices.
    std::memcpy(FBits, Source.FBits, static_cast<size_t>(BytesPerLine()) * FHeight);
  }
}

// Copies the pixels of H; the caller keeps H. Only 32 bpp stays 32, and all other depths are
// converted to 24 by GetDIBits. A null or unreadable handle leaves the bitmap empty.
void TBitmap::AssignHandle(HBITMAP H) {
  BITMAP BM{};
  if (!H || !GetObjectW(H, sizeof BM, &BM)) {
    Rebuild(0, 0, FPixelFormat, false);
    return;
  }
  TPixelFormat F = BM.bmBitsPixel == 32 ? pf32bit : pf24bit;
  // The absolute value accepts bottom-up sources; the negative height asked for below returns rows
  // top-down to match the DIB.
  Rebuild(BM.bmWidth, std::abs(BM.bmHeight), F, false);
  if (!FHandle) return;
  BITMAPINFO BI{};
  BI.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  BI.bmiHeader.biWidth = FWidth;
  BI.bmiHeader.biHeight = -FHeight;
  BI.bmiHeader.biPlanes = 1;
  BI.bmiHeader.biBitCount = static_cast<WORD>(BitsOf(F));
  BI.bmiHeader.biCompression = BI_RGB;
  HDC DC = GetDC(nullptr);
  GetDIBits(DC, H, 0, FHeight, FBits, &BI, DIB_RGB_COLORS);
  ReleaseDC(nullptr, DC);
}

// Gives the DIB to the caller: it is detached from the canvas and DC and uncounted, so this bitmap
// no longer deletes it. The memory DC stays for reuse, and the bitmap is left empty.
HBITMAP TBitmap::ReleaseHandle() {
  if (FCanvas) FCanvas->SetHandle(nullptr);
  if (FDC && FOldBitmap) {
    SelectObject(FDC, FOldBitmap);
    FOldBitmap = nullptr;
  }
  HBITMAP H = FHandle;
  if (H) --gGdiAlive;  // no longer ours to count
  FHandle = nullptr;
  FBits = nullptr;
  FWidth = FHeight = 0;
  return H;
}

bool TBitmap::LoadFromFile(const std::wstring& FileName) {
  HBITMAP H = static_cast<HBITMAP>(
      LoadImageW(nullptr, FileName.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!H) return false;
  AssignHandle(H);
  DeleteObject(H);
  // False when loading fails or the loaded image converts to an empty bitmap.
  return !Empty();
}

bool TBitmap::SaveToFile(const std::wstring& FileName) {
  if (Empty()) return false;
  int Bits = FPixelFormat == pf32bit ? 32 : 24;
  // Bottom-up rows, the form every reader of BMP files knows.
  BITMAPFILEHEADER FH{};
  BITMAPINFOHEADER IH{};
  IH.biSize = sizeof IH;
  IH.biWidth = FWidth;
  IH.biHeight = FHeight;
  IH.biPlanes = 1;
  IH.biBitCount = static_cast<WORD>(Bits);
  IH.biCompression = BI_RGB;
  // E.g. 10x2 at 24 bits: Line = ((240 + 31) / 32) * 4 = 32, DataSize 64, file size 14 + 40 + 64 =
  // 118 bytes.
  DWORD Line = static_cast<DWORD>(BytesPerLine());
  DWORD DataSize = Line * static_cast<DWORD>(FHeight);
  FH.bfType = 0x4D42;
  FH.bfOffBits = sizeof FH + sizeof IH;
  FH.bfSize = FH.bfOffBits + DataSize;
  HANDLE F = CreateFileW(FileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (F == INVALID_HANDLE_VALUE) return false;
  DWORD W = 0;
  bool Ok = WriteFile(F, &FH, sizeof FH, &W, nullptr) && W == sizeof FH && WriteFile(F, &IH, sizeof IH, &W, nullptr) &&
            W == sizeof IH;
  // Rows go out last to first because a positive biHeight declares bottom-up order.
  for (int y = FHeight - 1; Ok && y >= 0; --y) Ok = WriteFile(F, ScanLine(y), Line, &W, nullptr) && W == Line;
  if (!CloseHandle(F)) Ok = false;
  // Any failed write or close removes the partial file.
  if (!Ok) DeleteFileW(FileName.c_str());
  return Ok;
}

// ---------------------------------------------------------------------------------------------
// TIcon, TPicture
// ---------------------------------------------------------------------------------------------

void TIcon::ReleaseOwned() {
  // Only owned icons are destroyed; a borrowed handle is just forgotten.
  if (FHandle && FOwned) DestroyIcon(FHandle);
  FHandle = nullptr;
  FOwned = false;
}

void TIcon::SetHandle(HICON H, bool Owned) {
  // Passing the current handle again only updates ownership, so it can never destroy the icon
  // being set.
  if (H == FHandle) {
    FOwned = Owned;
    return;
  }
  ReleaseOwned();
  FHandle = H;
  FOwned = Owned;
  if (OnChange) OnChange(this);
}

static SIZE IconSize(HICON H) {
  SIZE S{0, 0};
  ICONINFO II{};
  // GetIconInfo returns fresh mask and colour bitmaps that the caller must delete. A monochrome
  // icon has only a mask with its two halves stacked, so its height is halved, e.g. a 32x64 mask
  // gives 32x32.
  if (H && GetIconInfo(H, &II)) {
    BITMAP BM{};
    if (II.hbmColor && GetObjectW(II.hbmColor, sizeof BM, &BM))
      S = SIZE{BM.bmWidth, BM.bmHeight};
    else if (II.hbmMask && GetObjectW(II.hbmMask, sizeof BM, &BM))
      S = SIZE{BM.bmWidth, BM.bmHeight / 2};
    if (II.hbmColor) DeleteObject(II.hbmColor);
    if (II.hbmMask) DeleteObject(II.hbmMask);
  }
  return S;
}

// Not cached: each call queries the icon again.
int TIcon::Width() const { return IconSize(FHandle).cx; }
int TIcon::Height() const { return IconSize(FHandle).cy; }

// A picture holds at most one image, so asking for the bitmap discards any icon, and Icon() does
// the reverse.
TBitmap& TPicture::Bitmap() {
  FIcon.reset();
  if (!FBitmap) FBitmap = std::make_unique<TBitmap>();
  return *FBitmap;
}

TIcon& TPicture::Icon() {
  FBitmap.reset();
  if (!FIcon) FIcon = std::make_unique<TIcon>();
  return *FIcon;
}

int TPicture::Width() const { return FBitmap ? FBitmap->Width() : FIcon ? FIcon->Width() : 0; }
int TPicture::Height() const { return FBitmap ? FBitmap->Height() : FIcon ? FIcon->Height() : 0; }

void TPicture::Clear() {
  FBitmap.reset();
  FIcon.reset();
  Changed();
}
