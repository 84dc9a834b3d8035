/*
 * Lays out and paints the hint. CalcHintRect measures the body with the window's copy of the font,
 * widens the hint for a visible thumbnail, and stacks a bold header above the body, recording the
 * header's height in HeaderHeight. Paint and UpdateBitmap read HeaderHeight to place the rule, the
 * header text, the thumbnail and the body. UpdateBitmap makes the thumbnail image on first use and
 * recomputes the layout with a width limit of 500; it resizes the window only while the window is
 * shown.
 */
#include "foundation/ui/QZHintWindow.h"

#include <algorithm>

#include "foundation/ui/SpTBXSkinsHelper.h"
#include "platform/rtl/Handles.h"

TQZHintWindow::TQZHintWindow(TComponent* AOwner) : THintWindow(AOwner), FCaller(AOwner) {
  // The font starts as the main form's when there is one; otherwise FFont stays as it was
  // constructed.
  if (auto* M = Application.MainForm()) FFont.Assign(M->Font());
}

RECT TQZHintWindow::MeasureText(const std::wstring& Text, int MaxWidth, bool Bold, bool WordBreak) {
  TFont F;
  F.Assign(FFont);
  if (Bold) F.SetStyle(F.Style() | fsBold);
  // DT_CALCRECT only fills R with the text's extent. Without DT_WORDBREAK the body is not wrapped
  // at MaxWidth, so it keeps its own line breaks, and CalcHintRect clamps the width afterwards.
  RECT R{0, 0, MaxWidth, MaxWidth};
  TWindowDC DC(nullptr);
  TSelectObject Font(DC.get(), F.Handle());
  DrawTextW(DC.get(), Text.c_str(), static_cast<int>(Text.size()), &R,
            DT_CALCRECT | DT_LEFT | DT_NOPREFIX | (WordBreak ? DT_WORDBREAK : 0));
  return R;
}

RECT TQZHintWindow::CalcHintRect(int MaxWidth, const std::wstring& AHint, void* AData) {
  (void)AData;
  HeaderHeight = 0;
  WideCaption = AHint;
  RECT Body = MeasureText(AHint, MaxWidth, false, false);
  // Example: a body 200 wide and 30 high with MaxWidth 500 gives min(206, 500) + 20 = 226 wide and
  // 32 high.
  RECT R{0, 0, std::min<LONG>(Body.right + 6, MaxWidth) + 20, Body.bottom + 2};
  if (ThumbnailShowing()) {
    R.right += ABitmap->Width() + 5;
    R.bottom = std::max<LONG>(R.bottom, ABitmap->Height() + 10);
  }
  if (!Header.empty()) {
    RECT H = MeasureText(Header, MaxWidth, true, true);
    H.right += 6 + 20;  // the standard hint measure, widened by 10 on each side
    H.bottom += 2 + 2;
    R.right = std::max(R.right, H.right);
    // The header sits above the body, so its height adds to the total, and HeaderHeight becomes
    // the offset for the rule, the thumbnail and the body.
    R.bottom += H.bottom;
    HeaderHeight = H.bottom;
  }
  return R;
}

void TQZHintWindow::ActivateHint(const RECT& Rect, const std::wstring& AHint) {
  WideCaption = AHint;
  THintWindow::ActivateHint(Rect, AHint);
}

void TQZHintWindow::HideHint() {
  if (HandleAllocated()) ShowWindow(HandleValue(), SW_HIDE);
  FVisible = false;
  Tag = -1;
  if (ABitmap) ABitmap->Hide();
}

void TQZHintWindow::UpdateBitmap(const TBitmap* Thumb) {
  if (!Thumb || Thumb->Empty()) {
    if (ABitmap) ABitmap->Hide();
  } else {
    if (!ABitmap) {
      ABitmap = new TImage(this);
      ABitmap->SetParent(this);
      ABitmap->SetProportional(true);
      ABitmap->SetCenter(false);
      ABitmap->SetStretch(false);
    }
    // HeaderHeight here is still the one from the previous layout; the top is set again once
    // CalcHintRect has recomputed it.
    ABitmap->SetBounds(5, HeaderHeight + 5, Thumb->Width(), Thumb->Height());
    TBitmap& B = ABitmap->Picture().Bitmap();
    B.Assign(*Thumb);
    ABitmap->Show();
  }
  // Laid out again at the current top-left corner (the header height is known from here on).
  RECT R = CalcHintRect(500, WideCaption, nullptr);
  if (ThumbnailShowing()) ABitmap->SetTop(HeaderHeight + 5);
  OffsetRect(&R, Left(), Top());
  // Only a shown hint is moved and resized; a hidden one is laid out again when it is next
  // activated.
  if (Visible()) ActivateHint(R, WideCaption);
  Invalidate();
}

void TQZHintWindow::Paint() {
  TCanvas& C = Canvas();
  RECT R = ClientRect();
  C.Brush().SetColor(GetThemeColor(5, false));
  C.FillRect(R);
  const TColor Ink = GetThemeColor(4, false);
  C.Brush().SetStyle(bsClear);
  C.Font().Assign(FFont);
  C.Font().SetColor(Ink);
  if (!Header.empty()) {
    C.Font().SetStyle(FFont.Style() | fsBold);
    C.Pen().SetColor(Ink);
    C.MoveTo(0, HeaderHeight);
    C.LineTo(R.right - 5, HeaderHeight);
    RECT H{R.left + 5, R.top, R.right - 5, HeaderHeight};
    C.DrawText(Header, H, DT_LEFT | DT_VCENTER | DT_NOPREFIX | DT_WORDBREAK);
    C.Font().SetStyle(FFont.Style());
  }
  RECT B = R;
  if (ThumbnailShowing()) B.left += ABitmap->Width() + 5;
  B.top += HeaderHeight;
  InflateRect(&B, -5, -5);
  C.DrawText(WideCaption, B, DT_LEFT | DT_NOPREFIX);
}
