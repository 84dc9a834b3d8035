/*
 * A second, read-only Scintilla editor shows the main editor's document zoomed out, and
 * TQZSciMinimap keeps a rectangle over the lines the main editor shows. UpdateVisibleRect gathers
 * both editors' line metrics and lets PlaceVisibleRect decide where the rectangle goes and whether
 * the minimap must scroll. SetVisibleRect invalidates the old and the new place, and the editor's
 * WM_PAINT draws the rectangle only where Scintilla has just drawn. Pointer messages never reach
 * Scintilla: they go to the Overlay methods, which turn a minimap pixel into a document line and
 * set the main editor's first visible line. FUpdating keeps UpdateVisibleRect from running inside
 * itself.
 */
#include "viewer/minimap/uQZSciMinimap.h"

#include <algorithm>

#include "viewer/minimap/MinimapGeometry.h"

// The minimap's editor: Scintilla draws the text, the window adds the rectangle on top and hands
// all pointer input to the minimap instead of Scintilla (no selection, no caret, no zoom by
// Ctrl+wheel, no context menu).
class TQZSciMinimap::TMinimapEditor : public TScintilla {
 public:
  // FMap is the owning minimap; every pointer message and every repaint of the rectangle goes
  // through it.
  TMinimapEditor(TQZSciMinimap* Owner) : TScintilla(Owner), FMap(Owner) {}

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override {
    // The low word of L is cast to a signed short so that, while the mouse is captured, a point
    // above the window gives a negative Y instead of a large positive one.
    const int Y = static_cast<short>(HIWORD(L));
    switch (Msg) {
      case WM_PAINT: {
        // What Scintilla is about to draw is where the rectangle must be drawn again: drawing it
        // elsewhere too would darken it twice. Scintilla draws first (its own procedure, now),
        // the rectangle over it.
        HRGN Update = CreateRectRgn(0, 0, 0, 0);
        // The update region is read before Scintilla paints, because painting validates the window
        // and leaves the region empty. FALSE keeps the background from being erased.
        const bool HasUpdate = GetUpdateRgn(Handle(), Update, FALSE) != NULLREGION;
        Result = DefaultHandler(Msg, W, L);
        if (HasUpdate) {
          HDC DC = GetDC(Handle());
          // Clipping to the region Scintilla repainted keeps the half-transparent fill off pixels
          // that are already darkened.
          SelectClipRgn(DC, Update);
          FMap->PaintVisibleRect(DC);
          ReleaseDC(Handle(), DC);
        }
        DeleteObject(Update);
        return true;
      }
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        // The capture keeps WM_MOUSEMOVE coming during a drag that leaves the window. WM_LBUTTONUP
        // and WM_CAPTURECHANGED end the drag.
        SetCapture(Handle());
        FMap->OverlayMouseDown(mbLeft, Y);
        break;
      case WM_RBUTTONDOWN:
      // OverlayMouseDown ignores every button but the left one, so this only keeps the right
      // button away from Scintilla.
      case WM_RBUTTONDBLCLK: FMap->OverlayMouseDown(mbRight, Y); break;
      case WM_MOUSEMOVE: FMap->OverlayMouseMove(Y); break;
      case WM_LBUTTONUP:
        FMap->OverlayMouseUp(mbLeft);
        if (GetCapture() == Handle()) ReleaseCapture();
        break;
      case WM_RBUTTONUP: FMap->OverlayMouseUp(mbRight); break;
      // Losing the capture, for example to another window, ends a drag the same way a left-button
      // release does.
      case WM_CAPTURECHANGED: FMap->OverlayMouseUp(mbLeft); break;
      case WM_MOUSEWHEEL:
        // A wheel delta of zero scrolls neither way.
        if (static_cast<short>(HIWORD(W)) > 0)
          FMap->OverlayMouseWheelUp();
        else if (static_cast<short>(HIWORD(W)) < 0)
          FMap->OverlayMouseWheelDown();
        break;
      // These messages are swallowed: they fall through to Result = 0 and true, so Scintilla never
      // acts on them.
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
      case WM_MBUTTONDBLCLK:
      case WM_MOUSEHWHEEL:
      case WM_CONTEXTMENU: break;
      case WM_SETCURSOR:
        ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        Result = TRUE;
        return true;
      default: return TScintilla::WndProc(Msg, W, L, Result);
    }
    Result = 0;
    return true;
  }

 private:
  TQZSciMinimap* FMap;
};

// FVisibleRect starts as a 20-pixel strip across the top. The first UpdateVisibleRect replaces it.
TQZSciMinimap::TQZSciMinimap(TComponent* AOwner, TWinControl* AParent, TScintilla* AMasterScintilla)
    : TCustomControl(AOwner) {
  FUpdating = false;
  FDragging = false;
  SetParent(AParent);
  SetAlign(alClient);
  FMinimap = new TMinimapEditor(this);
  FMinimap->SetBorderStyle(bsNone);
  FMinimap->SetTabStop(false);
  FMinimap->SetParent(this);
  FMinimap->SetAlign(alClient);
  FMinimap->SetReadOnly(true);
  // Any zoom change of the minimap's editor is undone. MinimapZoomChanged calls SetZoom only when
  // the zoom differs, so the OnZoom that SetZoom raises stops there.
  FMinimap->OnZoom = [this](TObject*) { MinimapZoomChanged(); };
  FVisibleRect = RECT{0, 0, Width(), 20};
  FMainView = AMasterScintilla;
  if (FMainView) InitMinimap();
}

TQZSciMinimap::~TQZSciMinimap() {
  // The document belongs to the main editor: the minimap lets go of it before it goes.
  if (FMinimap && FMinimap->HandleAllocated()) FMinimap->SetDocPointer(nullptr);
}

TScintilla* TQZSciMinimap::Minimap() const { return FMinimap; }

void TQZSciMinimap::InitMinimap() {
  if (!FMinimap || !FMainView) return;
  // Both editors then work on one document: edits and lexing in the main editor show up here
  // without any copying.
  FMinimap->SetDocPointer(FMainView->GetDocPointer());
  FMinimap->SetZoom(MinimapZoom);
  FMinimap->SetVScrollBar(false);
  FMinimap->SetHScrollBar(false);
  FMinimap->SetReadOnly(true);
  // Margins 0 to 3 get width 0, so the text starts at the left edge.
  for (int m = 0; m <= 3; ++m) FMinimap->SetMarginWidthN(m, 0);
  FMinimap->SetCaretStyle(CARETSTYLE_INVISIBLE);
  UpdateVisibleRect();
  FMinimap->Invalidate();
}

void TQZSciMinimap::RefreshStyling() {
  if (!FMinimap || !FMainView) return;
  FMinimap->LanguageManager().AssignLook(FMainView->LanguageManager());
  // The highlighter's default look gives margins to every editor; the minimap keeps none.
  for (int m = 0; m <= 3; ++m) FMinimap->SetMarginWidthN(m, 0);
  FMinimap->SetCaretStyle(CARETSTYLE_INVISIBLE);
}

void TQZSciMinimap::Resize() {
  TCustomControl::Resize();
  AdaptOnResize();
}

void TQZSciMinimap::MinimapZoomChanged() {
  if (FMinimap && FMinimap->GetZoom() != MinimapZoom) FMinimap->SetZoom(MinimapZoom);
}

// The height is at least 1, so the pixel-to-line divisions here and in PlaceVisibleRect never
// divide by zero.
int TQZSciMinimap::MinimapLineHeight() { return std::max(FMinimap->TextHeight(0), 1); }

void TQZSciMinimap::UpdateVisibleRect() {
  // The early return on FUpdating stops the re-entry that the minimap's own LineScroll can cause
  // through the host's scroll notifications.
  if (!FMinimap || !FMainView || FUpdating) return;
  if (!FMinimap->HandleAllocated() || !FMainView->HandleAllocated()) return;
  FUpdating = true;
  try {
    TScintilla& M = *FMainView;
    TScintilla& m = *FMinimap;
    TMinimapMetrics Mx;
    const Sci_Position firstVisual = M.GetFirstVisibleLine();
    // The main editor's first and last lines are found as visual lines, which respect folding, and
    // then turned into document lines. For example, a client 600 pixels high with 15-pixel lines
    // shows 40 lines, so Last is the document line of firstVisual + 39.
    Mx.Top = M.DocLineFromVisible(firstVisual);
    const int th = std::max(M.TextHeight(0), 1);
    Mx.Last = M.DocLineFromVisible(firstVisual + M.ClientHeight() / th - 1);
    Mx.LineHeight = MinimapLineHeight();
    Mx.Height = m.ClientHeight();
    Mx.LineCount = m.GetLineCount();
    Mx.First = m.GetFirstVisibleLine();
    bool Scrolled = false;
    const TMinimapPlacement P = PlaceVisibleRect(Mx, [&](int64_t NewFirst) {
      // The minimap scrolls by the difference from its current first line, and the line it really
      // shows afterwards is returned, because the control may stop short.
      m.LineScroll(0, static_cast<Sci_Position>(NewFirst - m.GetFirstVisibleLine()));
      Scrolled = true;
      return static_cast<int64_t>(m.GetFirstVisibleLine());
    });
    // Scintilla scrolls by moving what it drew, the rectangle with it: all of it is drawn anew.
    if (Scrolled) m.Invalidate();
    // P.Y is relative to the minimap editor's client, so the editor's own position in the control
    // is added. The rectangle spans the editor's full width.
    SetVisibleRect(
        RECT{m.Left(), m.Top() + static_cast<int>(P.Y), m.Left() + m.Width(), m.Top() + static_cast<int>(P.Y + P.H)});
  } catch (...) {
    // The guard is reset before the exception goes on; otherwise every later update would return
    // early.
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TQZSciMinimap::SetVisibleRect(const RECT& R) {
  // When the rectangle is unchanged, nothing is repainted.
  if (EqualRect(&R, &FVisibleRect)) return;
  if (FMinimap && FMinimap->HandleAllocated()) {
    RECT Both;
    UnionRect(&Both, &R, &FVisibleRect);
    // Invalidating the union repaints the old place, which removes the old rectangle, and the new
    // place, where WM_PAINT draws the new one. FALSE skips erasing.
    InvalidateRect(FMinimap->Handle(), &Both, FALSE);
  }
  FVisibleRect = R;
}

void TQZSciMinimap::PaintVisibleRect(HDC DC) {
  const RECT& R = FVisibleRect;
  if (R.bottom <= R.top || R.right <= R.left) return;
  // Black at half opacity over the text...
  HDC Mem = CreateCompatibleDC(DC);
  HBITMAP Bmp = CreateCompatibleBitmap(DC, 1, 1);
  HGDIOBJ Old = SelectObject(Mem, Bmp);
  SetPixel(Mem, 0, 0, RGB(0, 0, 0));
  // A single black pixel is stretched over the rectangle with a constant alpha of 127 of 255,
  // about half. AlphaFormat 0 ignores per-pixel alpha.
  BLENDFUNCTION Blend{AC_SRC_OVER, 0, 127, 0};
  GdiAlphaBlend(DC, R.left, R.top, R.right - R.left, R.bottom - R.top, Mem, 0, 0, 1, 1, Blend);
  SelectObject(Mem, Old);
  DeleteObject(Bmp);
  DeleteDC(Mem);
  // ...and a red border two pixels wide.
  HBRUSH Red = CreateSolidBrush(RGB(255, 0, 0));
  const int b = 2;
  // The four edges lie inside the rectangle, so the border does not widen the area the rectangle
  // covers.
  RECT Edges[4] = {{R.left, R.top, R.right, R.top + b},
                   {R.left, R.bottom - b, R.right, R.bottom},
                   {R.left, R.top, R.left + b, R.bottom},
                   {R.right - b, R.top, R.right, R.bottom}};
  for (const RECT& E : Edges) FillRect(DC, &E, Red);
  DeleteObject(Red);
}

void TQZSciMinimap::OverlayMouseDown(TMouseButton Button, int Y) {
  if (Button != mbLeft || !FMinimap || !FMainView) return;
  const int mth = MinimapLineHeight();
  // off is the pixel height of the lines scrolled out above the minimap, so Y + off is a pixel in
  // the whole document as the minimap lays it out.
  const int off = static_cast<int>(FMinimap->GetFirstVisibleLine()) * mth;
  if (Y >= FVisibleRect.top && Y < FVisibleRect.bottom) {
    FDragging = true;
    // The grab point is stored relative to the rectangle's top in document pixels.
    // OverlayMouseMove then passes Y - FDragOffsetY, which equals the rectangle's top at
    // mouse-down plus off plus the distance dragged.
    FDragOffsetY = Y - FVisibleRect.top - off;
  } else {
    // A click outside the rectangle centres the main editor on the document pixel clicked.
    CenterVisibleRectOn(Y + off);
  }
}

void TQZSciMinimap::OverlayMouseMove(int Y) {
  if (FDragging) ScrollMainViewToPixel(Y - FDragOffsetY);
}

void TQZSciMinimap::OverlayMouseUp(TMouseButton Button) {
  if (Button == mbLeft) FDragging = false;
}

void TQZSciMinimap::OverlayMouseWheelUp() {
  // The wheel scrolls the main editor, not the minimap, by three lines: negative is up. The
  // minimap follows when the host calls RefreshScrollPos.
  if (FMainView) FMainView->LineScroll(0, -3);
}

void TQZSciMinimap::OverlayMouseWheelDown() {
  if (FMainView) FMainView->LineScroll(0, 3);
}

void TQZSciMinimap::CenterVisibleRectOn(int P) {
  const int h = FVisibleRect.bottom - FVisibleRect.top;
  // Subtracting half the rectangle's height puts the clicked point in the middle of the rectangle.
  ScrollMainViewToPixel(P - h / 2);
}

void TQZSciMinimap::ScrollMainViewToPixel(int P) {
  if (!FMinimap || !FMainView) return;
  P = std::max(P, 0);
  const Sci_Position visual = P / MinimapLineHeight() + FMinimap->VisibleFromDocLine(0);
  const Sci_Position line = FMinimap->DocLineFromVisible(visual);
  FMainView->SetFirstVisibleLine(
      static_cast<Sci_Position>(MainLineForMinimapLine(FMainView->GetLineCount(), line, FMinimap->GetLineCount())));
}
