/*
 * Lays out a count of virtual items as a grid of equal cells that flow left to right and scroll
 * vertically, and handles their selection, focus, hot tracking, painting and mouse and keyboard
 * input. Geometry runs from CalcView, which picks the column count, through CellRect in content
 * coordinates and DisplayRect shifted by the scroll offsets, with ItemAtXY as the inverse.
 * Painting and the rubber band visit only the rows that the client area or the band crosses.
 * Selection is one bool per item in FSel, and each method that changes it also brings FSelCount up
 * to date; SetItemCount resizes it and resets focus, hot item and anchor. BeginUpdate and
 * EndUpdate hold back scroll bar and repaint work until the outermost EndUpdate, and mouse and key
 * input both end in MoveFocus.
 */
#include "platform/thumbview/rkView.h"

#include <algorithm>

TrkView::TrkView(TComponent* AOwner) : TCustomControl(AOwner) {
  SetColor(clWindow);
  // A tab stop lets the control take keyboard focus, so arrow keys reach DoKeyDown.
  SetTabStop(true);
  FWidth = 300;
  FHeight = 200;
}

// Layout ------------------------------------------------------------------------------------------

int TrkView::GapX() const {
  // With auto adjust, the width not used by whole cells is split into FCols + 1 equal gaps, one
  // before each column and one after the last, never narrower than FCellSpace. Example: client
  // 1000, cells 128, space 6 gives 7 columns, spare 1000 - 896 = 104, gap 104 / 8 = 13.
  if (!FAutoAdjust || FCols <= 0) return FCellSpace;
  int Spare = ClientWidth() - FCols * FCellWidth;
  return std::max(FCellSpace, Spare / (FCols + 1));
}

void TrkView::CalcView() {
  int W = ClientWidth();
  // One leading gap, then as many cell-plus-gap pitches as fit, with at least one column even when
  // the client is narrower than a cell. Example: (1000 - 6) / 134 = 7 columns.
  FCols = std::max(1, (W - FCellSpace) / std::max(1, FCellWidth + FCellSpace));
  // UpdateScrollBar may change FCols again when showing or hiding the bar changes the client
  // width.
  UpdateScrollBar();
  Invalidate();
}

// Ceiling division: 15 items in 7 columns need 3 rows.
int TrkView::RowCount() const { return FCount == 0 ? 0 : (FCount + FCols - 1) / FCols; }

int TrkView::ContentHeight() const {
  // The product is formed in 64 bits and capped so that a huge count cannot overflow int. Example:
  // 3 rows of pitch 154 plus a top gap of 6 gives 468.
  int64_t H = static_cast<int64_t>(RowCount()) * (FCellHeight + FCellSpace) + FCellSpace;
  return static_cast<int>(std::min<int64_t>(H, 0x7FFFFFF0));
}

RECT TrkView::CellRect(int Index) const {
  // An out-of-range index gives an all-zero rectangle; callers test right == 0 to mean there is no
  // cell.
  if (Index < 0 || Index >= FCount) return RECT{0, 0, 0, 0};
  int Row = Index / FCols, Col = Index % FCols;
  int G = GapX();
  // X uses the widened gap from GapX while Y always uses FCellSpace. Example: index 8 in 7 columns
  // with gap 13 is row 1, column 1: X = 13 + 141 = 154, Y = 6 + 154 = 160.
  int X = G + Col * (FCellWidth + G);
  int Y = FCellSpace + Row * (FCellHeight + FCellSpace);
  return RECT{X, Y, X + FCellWidth, Y + FCellHeight};
}

RECT TrkView::DisplayRect(int Index) const {
  RECT R = CellRect(Index);
  if (R.right == 0) return R;
  OffsetRect(&R, -FOffsetX, -FOffsetY);
  return R;
}

int TrkView::ItemAtXY(int X, int Y) const {
  // The client point is moved into content coordinates, so this reverses DisplayRect and CellRect.
  int CX = X + FOffsetX, CY = Y + FOffsetY;
  if (CY < FCellSpace || FCount == 0) return -1;
  int Row = (CY - FCellSpace) / (FCellHeight + FCellSpace);
  // A remainder past the cell height within a row pitch falls in the gap under a cell, so it hits
  // nothing.
  if ((CY - FCellSpace) % (FCellHeight + FCellSpace) >= FCellHeight) return -1;
  int G = GapX();
  if (CX < G) return -1;
  int Col = (CX - G) / (FCellWidth + G);
  // Points right of the last column or inside a horizontal gap hit nothing.
  if (Col >= FCols || (CX - G) % (FCellWidth + G) >= FCellWidth) return -1;
  // In a partly filled last row, a column with no item returns -1.
  int64_t I = static_cast<int64_t>(Row) * FCols + Col;
  return I < FCount ? static_cast<int>(I) : -1;
}

void TrkView::SetItemCount(int Value) {
  Value = std::max(0, Value);
  FCount = Value;
  // A new count is a new list: what was selected or focused in the old one means nothing here.
  FSel.assign(static_cast<size_t>(Value), false);
  FSelCount = 0;
  FFocused = FHot = FAnchor = -1;
  CalcView();
  // The old offset is clamped to the new content height.
  ScrollTo(FOffsetY);
}

void TrkView::SetCellSize(int Width, int Height) {
  // Sizes of at least 1 keep every division by the row or column pitch nonzero.
  FCellWidth = std::max(1, Width);
  FCellHeight = std::max(1, Height);
  CalcView();
  ScrollTo(FOffsetY);
}

void TrkView::SetCellSpace(int Value) {
  // Negative spacing is raised to 0.
  FCellSpace = std::max(0, Value);
  CalcView();
}

void TrkView::SetAutoAdjustCells(bool Value) {
  // GapX reads the flag when it runs, so a repaint is enough and the column count stays as it was.
  FAutoAdjust = Value;
  Invalidate();
}

void TrkView::Resize() {
  CalcView();
  // The client may have grown, which lowers the largest valid offset, so the offset is clamped
  // again.
  ScrollTo(FOffsetY);
  TCustomControl::Resize();
}

void TrkView::UpdateScrollBar() {
  // Showing or hiding the bar changes the client area, which can come back here through Resize and
  // CalcView; FInScroll stops that nested call, and the work waits while no handle exists or an
  // update is open.
  if (!HandleAllocated() || FUpdateCount || FInScroll) return;
  FInScroll = true;
  int H = ClientHeight();
  int Range = ContentHeight();
  if (Range > H) {
    SCROLLINFO SI{};
    SI.cbSize = sizeof SI;
    SI.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // nMax is inclusive and the page is the client height, so the position runs from 0 to Range -
    // H. Example: content 468 and client 200 allow 0 to 268.
    SI.nMax = Range - 1;
    SI.nPage = static_cast<UINT>(H);
    SI.nPos = FOffsetY;
    SetScrollInfo(FHandle, SB_VERT, &SI, TRUE);
    ShowScrollBar(FHandle, SB_VERT, TRUE);
  } else {
    ShowScrollBar(FHandle, SB_VERT, FALSE);
  }
  FInScroll = false;
  // Columns are counted again against the client width left after the bar changed.
  int NewCols = std::max(1, (ClientWidth() - FCellSpace) / std::max(1, FCellWidth + FCellSpace));
  if (NewCols != FCols) {
    // The bar took or gave back room for a column.
    FCols = NewCols;
    // A new column count changes the content height, so whether the bar is shown must be decided
    // again.
    UpdateScrollBar();
  }
}

void TrkView::ScrollTo(int Y) {
  // The offset is kept in 0 to content height minus client height, and 0 when everything fits.
  int Max = std::max(0, ContentHeight() - ClientHeight());
  Y = std::clamp(Y, 0, Max);
  if (Y == FOffsetY && !FUpdateCount) {
    // An unchanged offset still refreshes the bar, so a new range from a count or size change
    // reaches it.
    UpdateScrollBar();
    return;
  }
  FOffsetY = Y;
  // Inside BeginUpdate only the offset is stored; EndUpdate later pushes it to the bar and
  // repaints.
  if (HandleAllocated() && !FUpdateCount) {
    SetScrollPos(FHandle, SB_VERT, FOffsetY, TRUE);
    Invalidate();
  }
}

void TrkView::SetVScrollPos(int Value) { ScrollTo(Value); }

void TrkView::SetHScrollPos(int Value) {
  // The horizontal offset is bounded only below and has no scroll bar; drawing and hit testing
  // subtract it.
  FOffsetX = std::max(0, Value);
  Invalidate();
}

void TrkView::MakeVisible(int Index) {
  RECT R = CellRect(Index);
  if (R.right == 0) return;
  int H = ClientHeight();
  // The view scrolls only as far as needed to show the cell with one gap around it: the cell goes
  // to the top edge if it is above the view, or to the bottom edge if it is below. Example: cell
  // top 160 with offset 300 scrolls to 154.
  if (R.top - FCellSpace < FOffsetY)
    ScrollTo(R.top - FCellSpace);
  else if (R.bottom + FCellSpace > FOffsetY + H)
    ScrollTo(R.bottom + FCellSpace - H);
}

void TrkView::EndUpdate() {
  // An EndUpdate with no open update is ignored, and only the outermost one lays out again and
  // applies the held-back offset.
  if (FUpdateCount > 0 && --FUpdateCount == 0) {
    CalcView();
    ScrollTo(FOffsetY);
  }
}

void TrkView::InvalidateItem(int Index) {
  if (!HandleAllocated() || FUpdateCount) return;
  RECT R = DisplayRect(Index);
  if (R.right == 0) return;
  // Two extra pixels cover the focus rectangle that Paint draws outside the cell.
  InflateRect(&R, 2, 2);
  InvalidateRect(FHandle, &R, FALSE);
}

// Selection -------------------------------------------------------------------------------------

bool TrkView::Selected(int Index) const { return Index >= 0 && Index < FCount && FSel[static_cast<size_t>(Index)]; }

void TrkView::SetSelected(int Index, bool Value) {
  // Out-of-range or unchanged requests return early, so OnSelectionChange fires only for a real
  // change.
  if (Index < 0 || Index >= FCount || Selected(Index) == Value) return;
  // In single-select mode the other items are cleared first; ClearSelection sends its own event
  // before this one.
  if (Value && !MultiSelect) ClearSelection();
  FSel[static_cast<size_t>(Index)] = Value;
  FSelCount += Value ? 1 : -1;
  InvalidateItem(Index);
  if (OnSelectionChange) OnSelectionChange(this);
}

void TrkView::ClearSelection() {
  // With nothing selected there is no repaint and no event.
  if (!FSelCount) return;
  std::fill(FSel.begin(), FSel.end(), false);
  FSelCount = 0;
  Invalidate();
  if (OnSelectionChange) OnSelectionChange(this);
}

void TrkView::SelectAll() {
  if (!MultiSelect) return;
  std::fill(FSel.begin(), FSel.end(), true);
  FSelCount = FCount;
  Invalidate();
  if (OnSelectionChange) OnSelectionChange(this);
}

void TrkView::SelectRange(int From, int To, bool AddToSelection) {
  if (FCount == 0) return;
  // Ends are clamped and put in order, so the range works in either direction. Example: From 9, To
  // 4 selects items 4 to 9.
  From = std::clamp(From, 0, FCount - 1);
  To = std::clamp(To, 0, FCount - 1);
  if (From > To) std::swap(From, To);
  if (!AddToSelection) std::fill(FSel.begin(), FSel.end(), false);
  std::fill(FSel.begin() + From, FSel.begin() + To + 1, true);
  // The count is taken again because an added range can overlap items that are already selected.
  FSelCount = static_cast<int>(std::count(FSel.begin(), FSel.end(), true));
  Invalidate();
  if (OnSelectionChange) OnSelectionChange(this);
}

void TrkView::SetViewIdx(int Value) {
  // Any index outside the list becomes -1, meaning no focus.
  if (Value < -1 || Value >= FCount) Value = -1;
  if (Value == FFocused) return;
  int Old = FFocused;
  FFocused = Value;
  // InvalidateItem does nothing for -1, so losing or gaining focus from none is covered.
  InvalidateItem(Old);
  InvalidateItem(Value);
  if (OnFocusChanged) OnFocusChanged(this, Old, Value);
}

void TrkView::MoveFocus(int Index, TShiftState Shift) {
  if (FCount == 0) return;
  Index = std::clamp(Index, 0, FCount - 1);
  // With Shift the range runs from the anchor to the target, and Ctrl keeps the existing selection
  // as well; the anchor is fixed at the first Shift move, from the focused item if there is one.
  if ((Shift & ssShift) && MultiSelect) {
    if (FAnchor < 0) FAnchor = FFocused >= 0 ? FFocused : Index;
    SelectRange(FAnchor, Index, (Shift & ssCtrl) != 0);
  } else if ((Shift & ssCtrl) && MultiSelect) {
    // the focus moves alone
  } else if (CellSelect) {
    // If the target is already the only selected item, nothing is repainted and no event fires.
    if (FSelCount != 1 || !Selected(Index)) {
      if (FSelCount) {
        // The old selection is cleared directly, so only the event from SetSelected is sent.
        std::fill(FSel.begin(), FSel.end(), false);
        FSelCount = 0;
        Invalidate();
      }
      SetSelected(Index, true);
    }
    FAnchor = Index;
  }
  SetViewIdx(Index);
  MakeVisible(Index);
}

// Painting --------------------------------------------------------------------------------------

void TrkView::Paint() {
  TCanvas& C = Canvas();
  RECT Client = ClientRect();
  C.Brush().SetStyle(bsSolid);
  C.Brush().SetColor(FColor);
  C.FillRect(Client);
  if (FCount) {
    int RowH = FCellHeight + FCellSpace;
    // Only rows that can reach the client area are visited. Example: offset 300, pitch 154, client
    // height 200 give rows (300 - 6) / 154 = 1 to 500 / 154 = 3.
    int FirstRow = std::max(0, (FOffsetY - FCellSpace) / RowH);
    int LastRow = (FOffsetY + Client.bottom) / RowH;
    for (int Row = FirstRow; Row <= LastRow; ++Row) {
      for (int Col = 0; Col < FCols; ++Col) {
        int64_t I64 = static_cast<int64_t>(Row) * FCols + Col;
        if (I64 >= FCount) break;
        int I = static_cast<int>(I64);
        RECT R = DisplayRect(I);
        // Cells entirely above or below the client area are skipped.
        if (R.bottom < 0 || R.top > Client.bottom) continue;
        TsvItemState S = 0;
        if (Selected(I)) S |= svSelected;
        if (I == FFocused) S |= svFocused;
        if (I == FHot && HotTracking) S |= svHot;
        HDC DC = C.Handle();
        // The cell is clipped so owner or default drawing stays inside it; the DC is restored
        // before the focus rectangle, which lies 2 pixels outside.
        int Saved = SaveDC(DC);
        IntersectClipRect(DC, R.left, R.top, R.right, R.bottom);
        C.Font().Assign(FFont);
        // With no handler the default drawing runs; a handler can set the flag to get the default
        // drawing too.
        bool Default = !OnCellPaint;
        if (OnCellPaint) OnCellPaint(this, C, R, I, S, Default);
        if (Default) DefaultPaintCell(C, R, I, S);
        RestoreDC(DC, Saved);
        // The focus rectangle is drawn only while the control has keyboard focus, which is why
        // DoEnter and DoExit repaint the focused item.
        if ((S & svFocused) && Focused()) {
          RECT F = R;
          InflateRect(&F, 2, 2);
          // Fixed text and background colours give the focus rectangle the same look whatever
          // colours the cell drawing left in the DC.
          SetTextColor(DC, RGB(0, 0, 0));
          SetBkColor(DC, RGB(255, 255, 255));
          C.DrawFocusRect(F);
        }
      }
    }
  }
  // The band is framed only after the drag threshold has passed; its points are in content
  // coordinates, so they are shifted here.
  if (FRubber && FRubberMoved) {
    RECT R{std::min(FRubberStart.x, FRubberNow.x) - FOffsetX, std::min(FRubberStart.y, FRubberNow.y) - FOffsetY,
           std::max(FRubberStart.x, FRubberNow.x) - FOffsetX, std::max(FRubberStart.y, FRubberNow.y) - FOffsetY};
    C.Brush().SetStyle(bsSolid);
    C.Brush().SetColor(SelectionColor);
    C.FrameRect(R);
  }
}

void TrkView::DefaultPaintCell(TCanvas& C, const RECT& R, int Index, TsvItemState State) {
  bool Sel = State & svSelected;
  C.Brush().SetStyle(bsSolid);
  // Selected takes priority over hot, and hot over the plain background.
  C.Brush().SetColor(Sel ? SelectionColor : (State & svHot) ? HotColor : FColor);
  C.FillRect(R);
  // A 2-pixel margin is kept, and CaptionHeight pixels at the bottom stay free for the caption.
  RECT Pic{R.left + 2, R.top + 2, R.right - 2, R.bottom - CaptionHeight};
  if (OnGetBitmap)
    if (TBitmap* B = OnGetBitmap(this, Index); B && !B->Empty()) {
      // Fitted into the picture area, aspect kept, never enlarged.
      int AW = Pic.right - Pic.left, AH = Pic.bottom - Pic.top;
      int W = B->Width(), H = B->Height();
      if (W > AW || H > AH) {
        // One scale factor for both sides keeps the aspect. Example: a 400 by 300 bitmap in a 124
        // by 126 area gives K = 0.31 and 124 by 93.
        double K = std::min(static_cast<double>(AW) / W, static_cast<double>(AH) / H);
        W = std::max(1, static_cast<int>(W * K));
        H = std::max(1, static_cast<int>(H * K));
      }
      // The picture is centred in the area on both axes.
      RECT D{Pic.left + (AW - W) / 2, Pic.top + (AH - H) / 2, 0, 0};
      D.right = D.left + W;
      D.bottom = D.top + H;
      C.StretchDraw(D, *B);
    }
  if (OnGetCaption) {
    RECT T{R.left + 2, R.bottom - CaptionHeight, R.right - 2, R.bottom};
    C.Font().SetColor(Sel ? SelectionTextColor : FFont.Color());
    C.Brush().SetStyle(bsClear);
    C.DrawText(OnGetCaption(this, Index), T, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
}

// Input ---------------------------------------------------------------------------------------------

bool TrkView::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    // Arrow keys and characters go to the control instead of being used for dialog navigation.
    case WM_GETDLGCODE: Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return true;
    case WM_VSCROLL: {
      // A nonzero lParam means a separate scroll bar control sent this message, so it goes on to
      // the base class.
      if (L) break;
      SCROLLINFO SI{};
      SI.cbSize = sizeof SI;
      SI.fMask = SIF_ALL;
      GetScrollInfo(FHandle, SB_VERT, &SI);
      // A line is one row pitch; a page is the client height less half a row, and at least one
      // row, so part of the old view stays in sight.
      int Line = FCellHeight + FCellSpace, Page = std::max(Line, ClientHeight() - Line / 2);
      int Y = FOffsetY;
      switch (LOWORD(W)) {
        case SB_LINEUP: Y -= Line; break;
        case SB_LINEDOWN: Y += Line; break;
        case SB_PAGEUP: Y -= Page; break;
        case SB_PAGEDOWN: Y += Page; break;
        case SB_THUMBTRACK:
        // The thumb uses nTrackPos from GetScrollInfo, which holds the full 32-bit position.
        case SB_THUMBPOSITION: Y = SI.nTrackPos; break;
        case SB_TOP: Y = 0; break;
        // ScrollTo clamps this to the largest valid offset.
        case SB_BOTTOM: Y = ContentHeight(); break;
        default: break;
      }
      ScrollTo(Y);
      Result = 0;
      return true;
    }
    case WM_MOUSEWHEEL:
      if (!OnMouseWheel) {
        // Each WHEEL_DELTA of rotation scrolls one row pitch; a positive delta scrolls up. An
        // OnMouseWheel handler takes over the wheel.
        ScrollTo(FOffsetY - GET_WHEEL_DELTA_WPARAM(W) * (FCellHeight + FCellSpace) / WHEEL_DELTA);
        Result = 0;
        return true;
      }
      break;
    case WM_MOUSELEAVE:
      if (FHot >= 0) {
        InvalidateItem(FHot);
        FHot = -1;
      }
      break;
    case WM_LBUTTONUP: {
      // While the base class handles the button-up, a capture change is the normal end of a drag
      // and must not be treated as a lost capture.
      FInMouseUp = true;
      bool R = TCustomControl::WndProc(Msg, W, L, Result);
      FInMouseUp = false;
      return R;
    }
    case WM_CAPTURECHANGED:
      // Capture lost in any other way ends the band; the selection it has made so far is kept.
      if (!FInMouseUp && FRubber) {
        FRubber = false;
        Invalidate();
      }
      break;
    default: break;
  }
  return TCustomControl::WndProc(Msg, W, L, Result);
}

void TrkView::DoEnter() {
  InvalidateItem(FFocused);
  TCustomControl::DoEnter();
}

void TrkView::DoExit() {
  InvalidateItem(FFocused);
  TCustomControl::DoExit();
}

void TrkView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Modifier keys held now are added to those reported with the event.
  Shift |= KeyboardStateToShiftState() & (ssShift | ssCtrl | ssAlt);
  bool Dbl = Shift & ssDouble;
  TShiftState Mods = Shift & (ssShift | ssCtrl | ssAlt);
  int I = ItemAtXY(X, Y);
  // A double click reports the item or -1 and leaves the selection alone.
  if (Dbl && Button == mbLeft) {
    if (OnItemDblClick) OnItemDblClick(this, I);
  } else if (Button == mbLeft) {
    if (I >= 0) {
      // Ctrl-click toggles one item and makes it the anchor for a later Shift range.
      if ((Mods & ssCtrl) && !(Mods & ssShift) && MultiSelect) {
        SetSelected(I, !Selected(I));
        FAnchor = I;
        SetViewIdx(I);
      } else {
        MoveFocus(I, Mods);
      }
    } else {
      // A plain click on empty space clears the selection; with Ctrl or Shift it is kept.
      if (!(Mods & (ssCtrl | ssShift))) ClearSelection();
      if (RubberBand && MultiSelect) {
        FRubber = true;
        FRubberMoved = false;
        FRubberStart = POINT{X + FOffsetX, Y + FOffsetY};
        FRubberNow = FRubberStart;
        // With Ctrl the current selection is saved as the base the band adds to; an empty base
        // makes the band replace the selection.
        FRubberBase = (Mods & ssCtrl) ? FSel : std::vector<bool>();
      }
    }
  } else if (Button == mbRight && I >= 0 && !Selected(I)) {
    // A right click on an unselected item selects it alone; on a selected item the selection is
    // kept.
    MoveFocus(I, 0);
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TrkView::UpdateRubber(int X, int Y) {
  FRubberNow = POINT{X + FOffsetX, Y + FOffsetY};
  if (!FRubberMoved) {
    // The band becomes active only once the pointer has moved the system drag distance on some
    // axis.
    if (std::abs(FRubberNow.x - FRubberStart.x) < GetSystemMetrics(SM_CXDRAG) &&
        std::abs(FRubberNow.y - FRubberStart.y) < GetSystemMetrics(SM_CYDRAG))
      return;
    FRubberMoved = true;
  }
  // While the pointer is above or below the client area, each move scrolls half a cell in that
  // direction.
  if (Y < 0) ScrollTo(FOffsetY - FCellHeight / 2);
  if (Y > ClientHeight()) ScrollTo(FOffsetY + FCellHeight / 2);
  // One pixel is added on the far sides so a band with no width or height still intersects the
  // cells it touches.
  RECT Band{std::min(FRubberStart.x, FRubberNow.x), std::min(FRubberStart.y, FRubberNow.y),
            std::max(FRubberStart.x, FRubberNow.x) + 1, std::max(FRubberStart.y, FRubberNow.y) + 1};
  // Each move starts again from the base, so cells the band no longer covers lose the selection
  // the band gave them.
  if (FRubberBase.size() == FSel.size())
    FSel = FRubberBase;
  else
    std::fill(FSel.begin(), FSel.end(), false);
  // Only the rows the band crosses are looked at.
  int RowH = FCellHeight + FCellSpace;
  int FirstRow = std::max(0, (static_cast<int>(Band.top) - FCellSpace) / RowH);
  // Rows are limited to those the band spans and to rows that exist.
  int LastRow = std::min(RowCount() - 1, static_cast<int>(Band.bottom) / RowH);
  for (int Row = FirstRow; Row <= LastRow; ++Row)
    for (int Col = 0; Col < FCols; ++Col) {
      int64_t I = static_cast<int64_t>(Row) * FCols + Col;
      if (I >= FCount) break;
      RECT R = CellRect(static_cast<int>(I)), X2;
      if (IntersectRect(&X2, &R, &Band)) FSel[static_cast<size_t>(I)] = true;
    }
  FSelCount = static_cast<int>(std::count(FSel.begin(), FSel.end(), true));
  Invalidate();
  if (OnSelectionChange) OnSelectionChange(this);
}

void TrkView::MouseMove(TShiftState Shift, int X, int Y) {
  if (FRubber) {
    UpdateRubber(X, Y);
  } else if (HotTracking) {
    // Only the old and new hot cells are repainted.
    int I = ItemAtXY(X, Y);
    if (I != FHot) {
      InvalidateItem(FHot);
      FHot = I;
      InvalidateItem(FHot);
    }
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TrkView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (FRubber) {
    FRubber = false;
    // The saved base is dropped when the drag ends.
    FRubberBase.clear();
    Invalidate();
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

bool TrkView::DoKeyDown(WORD& Key, TShiftState Shift) {
  // With no items every key goes to the base class.
  if (FCount == 0) return TCustomControl::DoKeyDown(Key, Shift);
  int F = FFocused;
  int RowsPerPage = std::max(1, ClientHeight() / (FCellHeight + FCellSpace));
  // -2 means the key was not handled here; -1 cannot be used because it means no focus.
  int Target = -2;
  switch (Key) {
    // With no focus, any movement key goes to the first item.
    case VK_LEFT: Target = F < 0 ? 0 : std::max(0, F - 1); break;
    case VK_RIGHT: Target = F < 0 ? 0 : std::min(FCount - 1, F + 1); break;
    // Up and Down stay put when no row exists in that direction in the same column.
    case VK_UP: Target = F < 0 ? 0 : (F - FCols >= 0 ? F - FCols : F); break;
    case VK_DOWN: Target = F < 0 ? 0 : (F + FCols < FCount ? F + FCols : F); break;
    // Page Up moves RowsPerPage rows up but stops in the first row of the same column. Example:
    // focus 30, 7 columns, 2 rows per page gives max(2, 16) = 16.
    case VK_PRIOR: Target = F < 0 ? 0 : std::max(F % FCols, F - RowsPerPage * FCols); break;
    case VK_NEXT: {
      if (F < 0) {
        Target = 0;
        break;
      }
      int64_t T = static_cast<int64_t>(F) + static_cast<int64_t>(RowsPerPage) * FCols;
      while (T >= FCount) T -= FCols;  // same column, last row that has it
      // The target is never before the current focus.
      Target = static_cast<int>(std::max<int64_t>(T, F));
      break;
    }
    case VK_HOME: Target = 0; break;
    case VK_END: Target = FCount - 1; break;
    case VK_SPACE:
      // Ctrl+Space toggles the focused item; Space alone is used up with no effect.
      if (F >= 0 && (Shift & ssCtrl)) SetSelected(F, !Selected(F));
      return true;
    case 'A':
      if (Shift & ssCtrl) {
        SelectAll();
        return true;
      }
      break;
    default: break;
  }
  if (Target == -2) return TCustomControl::DoKeyDown(Key, Shift);
  // The Shift and Ctrl state goes along, so keys extend or keep the selection as clicks do.
  MoveFocus(Target, Shift);
  return true;
}
