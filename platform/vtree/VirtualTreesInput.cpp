// The report and tree control's input: the window messages, mouse and keys, incremental search,
// dragging and the in-place editor. VirtualTrees.h says how the control is built.
#include "platform/vtree/VirtualTrees.h"

#include "platform/ui/Forms.h"

#include <algorithm>

#include "platform/vtree/VirtualTreesDetail.h"

using namespace vtree_detail;

// ---------------------------------------------------------------------------------------------
// In-place editor
// ---------------------------------------------------------------------------------------------

TVTEdit::TVTEdit(TBaseVirtualTree& Tree) : TEdit(&Tree), FTree(Tree) { AutoSelect = false; }

// Return and Escape are claimed by the editor itself so that DoKeyDown below receives them; every
// other key follows the plain edit's rule.
bool TVTEdit::WantsKey(WORD Key) {
  if (Key == VK_RETURN || Key == VK_ESCAPE) return true;
  return TEdit::WantsKey(Key);
}

// Return commits through the tree's EndEditNode and Escape discards through CancelEditNode; both
// report the key as handled, so the base edit does nothing more with it.
bool TVTEdit::DoKeyDown(WORD& Key, TShiftState Shift) {
  if (Key == VK_RETURN) {
    FTree.EndEditNode();
    return true;
  }
  if (Key == VK_ESCAPE) {
    FTree.CancelEditNode();
    return true;
  }
  return TEdit::DoKeyDown(Key, Shift);
}

// The character that follows the key-down arrives as L'\r' for Return and 27 for Escape; both are
// eaten here because DoKeyDown has already ended or cancelled the edit.
bool TVTEdit::DoKeyPress(wchar_t& Key) {
  if (Key == L'\r' || Key == 27) return true;  // no beep
  return TEdit::DoKeyPress(Key);
}

// EndEditNode and CancelEditNode hide the editor and hand focus back to the tree, which makes the
// editor lose focus while FEndingEdit is set; the check keeps that exit from starting a second end
// and from turning a cancel into a commit.
void TVTEdit::DoExit() {
  TEdit::DoExit();
  // Leaving the box keeps what was typed.
  if (FTree.IsEditing() && !FTree.FEndingEdit) FTree.EndEditNode();
}

// ---------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------

bool TBaseVirtualTree::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // Each message handled here sets Result and returns true; every other message, and any case that
  // breaks, goes on to TCustomControl::WndProc at the end.
  switch (Msg) {
    // Asks the dialog manager to pass arrow keys and characters to the control rather than using
    // them to move between controls.
    case WM_GETDLGCODE: Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return true;
    case WM_PAINT: {
      // The base paints the rows first; if the bars message can't be posted, the owed bars are
      // drawn at once rather than left waiting.
      const bool R = TCustomControl::WndProc(Msg, W, L, Result);
      // Bars owed are drawn once these rows have reached the screen.
      if (FBarsOwed && !PostMessageW(FHandle, kDrawBarsMsg, 0, 0)) DrawOwedBars();
      return R;
    }
    case WM_NCPAINT:
      // While bars are owed the system's own frame paint (BeginPaint sends it once the frame
      // changed) waits for them: the frame is drawn whole right after the rows.
      if (FBarsOwed) {
        // Returning handled with Result 0 keeps the default frame painting from running while the
        // bars are still owed.
        Result = 0;
        return true;
      }
      break;
    // GetUpdateRect with a null rectangle is nonzero while part of the window still waits to be
    // painted; the bars then wait too, and the coming WM_PAINT posts this message again.
    case kDrawBarsMsg:
      // Rows still to paint come first (their paint posts this again).
      if (!GetUpdateRect(FHandle, nullptr, FALSE)) DrawOwedBars();
      Result = 0;
      return true;
    case WM_VSCROLL:
    case WM_HSCROLL:
      // L is zero when the message comes from the window's own scroll bars; LOWORD(W) is the
      // scroll request. Messages from a scroll bar control go to the base.
      if (!L) {
        HandleScrollMessage(Msg == WM_VSCROLL, LOWORD(W));
        Result = 0;
        return true;
      }
      break;
    case WM_MOUSEWHEEL: {
      // The owner sees the wheel first and can stop the default scroll by setting Handled.
      if (OnMouseWheel) {
        bool Handled = false;
        POINT P{LParamX(L), LParamY(L)};
        OnMouseWheel(this, KeysToShiftState(GET_KEYSTATE_WPARAM(W)), GET_WHEEL_DELTA_WPARAM(W), P, Handled);
        if (Handled) {
          Result = 0;
          return true;
        }
      }
      // The default of 3 lines stays when SystemParametersInfoW fails.
      UINT Lines = 3;
      SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &Lines, 0);
      int Delta = GET_WHEEL_DELTA_WPARAM(W);
      // Multiplying before dividing keeps small deltas: one notch forward (120) with 3 lines and
      // 18-pixel rows gives 120*3*18/120 = 54 pixels up, and a fine wheel step of 40 still gives
      // 18. A negative delta scrolls down.
      DoScroll(FOffsetX, FOffsetY - Delta * static_cast<int>(Lines) * RowHeight() / WHEEL_DELTA);
      Result = 0;
      return true;
    }
    case WM_TIMER:
      // One-shot: the timer is killed when it fires. The edit starts only if the clicked node
      // still has the focus; a double click or a new press clears or kills the pending edit before
      // this.
      if (W == kEditTimer) {
        KillTimer(FHandle, kEditTimer);
        if (FPendingEditNode && FPendingEditNode == FFocusedNode) EditNode(FPendingEditNode, FPendingEditColumn);
        FPendingEditNode = nullptr;
        Result = 0;
        return true;
      }
      // After the pause the typed prefix is forgotten, so the next key starts a new search.
      if (W == kSearchTimer) {
        KillTimer(FHandle, kSearchTimer);
        FSearchBuffer.clear();
        Result = 0;
        return true;
      }
      break;
    case WM_SETCURSOR:
      // Only for the client area of this window: over a resizable header divider the split cursor
      // is set, and TRUE tells the system the cursor is chosen.
      if (LOWORD(L) == HTCLIENT && reinterpret_cast<HWND>(W) == FHandle) {
        POINT P;
        GetCursorPos(&P);
        ::ScreenToClient(FHandle, &P);
        if ((FHeader.FOptions & hoVisible) && P.y < FHeader.FHeight && HeaderDividerAt(P.x) != NoColumn) {
          ::SetCursor(CursorHandle(crHSplit));
          Result = TRUE;
          return true;
        }
      }
      break;
    case WM_MOUSEHOVER:
      // Arrives after UpdateHintCell has armed hover tracking and the mouse has rested; the owner
      // gives the text for the cell under the pointer, and no hint is asked for during a drag.
      if (OnGetHint && FHintNode && FDragMode == dmNone) {
        std::wstring Text;
        OnGetHint(this, FHintNode, FHintColumn, Text);
        SetHint(Text);
        if (!Text.empty()) {
          POINT P;
          GetCursorPos(&P);
          Application.ActivateHint(P);
        }
      }
      Result = 0;
      return true;
    case WM_MOUSELEAVE:
      // The pointer has left the window: hint cell, hot node and hot column are reset, and the
      // message still reaches the base through the break.
      if (OnGetHint) {
        FHintNode = nullptr;
        FHintColumn = InvalidColumn;
        SetHint(std::wstring());
      }
      if (FHotNode) {
        InvalidateNode(FHotNode);
        FHotNode = nullptr;
      }
      if (FHotColumn != NoColumn) {
        FHotColumn = NoColumn;
        Invalidate();
      }
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      // The base releases the capture before MouseUp runs: the drag must survive that.
      FInMouseUp = true;
      bool R = TCustomControl::WndProc(Msg, W, L, Result);
      FInMouseUp = false;
      return R;
    }
    case WM_CAPTURECHANGED:
      // L names the window taking the capture; when it is another window, any drag ends and the
      // repaint removes the band, pressed header or drop marker.
      if (!FInMouseUp && FDragMode != dmNone && reinterpret_cast<HWND>(L) != FHandle) {
        FDragMode = dmNone;
        Invalidate();
      }
      break;
    default: break;
  }
  return TCustomControl::WndProc(Msg, W, L, Result);
}

// The whole control repaints on gaining and losing focus because selection colours, the focus
// rectangle and toHideSelection all depend on HasFocusNow.
void TBaseVirtualTree::DoEnter() {
  Invalidate();
  TCustomControl::DoEnter();
}

void TBaseVirtualTree::DoExit() {
  Invalidate();
  TCustomControl::DoExit();
}

// Returns the column whose right edge in client coordinates (Left + Width - FOffsetX) is within
// kDividerSlop pixels of X; with Left 100, Width 80 and FOffsetX 30 the edge is at 150. Columns
// are tried in position order, so where two edges are close the first in that order wins, and
// non-resizable columns are passed over.
int TBaseVirtualTree::HeaderDividerAt(int X) const {
  if (!(FHeader.FOptions & hoColumnResize)) return NoColumn;
  for (TColumnIndex I : FHeader.PositionOrder()) {
    TVirtualTreeColumn* C = FHeader.Columns(I);
    int R = C->Left() + C->Width() - FOffsetX;
    if (std::abs(X - R) <= kDividerSlop && (C->Options() & coResizable)) return I;
  }
  return NoColumn;
}

void TBaseVirtualTree::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The modifier keys as the keyboard holds them now (injected input may not set them in the
  // mouse message).
  Shift |= KeyboardStateToShiftState() & (ssShift | ssCtrl | ssAlt);
  // Any press commits an open edit before it is handled.
  if (IsEditing()) EndEditNode();
  // The header band is the top FHeader.FHeight pixels, and only while the header is visible.
  bool InHeader = (FHeader.FOptions & hoVisible) && Y < FHeader.FHeight;
  if (InHeader)
    HandleHeaderMouseDown(Button, Shift, X, Y, (Shift & ssDouble) != 0);
  else
    HandleNodeMouseDown(Button, Shift, X, Y);
  // The base is called last, with the merged modifier keys.
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TBaseVirtualTree::HandleHeaderMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y, bool Dbl) {
  TVTHeaderHitInfo HI;
  HI.Button = Button;
  // The double click travels separately as Dbl, so the hit info carries only the modifier keys.
  HI.Shift = Shift & ~static_cast<unsigned>(ssDouble);
  HI.X = X;
  HI.Y = Y;
  TColumnIndex Divider = HeaderDividerAt(X);
  // A left press on a divider either sizes the column to its content (double click with
  // hoDblClickResize) or starts a resize drag that MouseMove follows.
  if (Button == mbLeft && Divider != NoColumn) {
    if (Dbl && (FHeader.FOptions & hoDblClickResize)) {
      TVirtualTreeColumn* C = FHeader.Columns(Divider);
      HDC DC = GetDC(FHandle);
      TCanvas Cv(DC);
      Cv.Font().Assign(FFont);
      int W = 0;
      // Only the rows on screen are measured: a 200-pixel tree with 18-pixel rows gives 11 + 1 =
      // 12 rows, the extra one for a partly shown row, starting at row FOffsetY / RowHeight.
      int Rows = ClientTreeHeight() / RowHeight() + 1;
      PVirtualNode N = GetNodeAtRow(FOffsetY / RowHeight());
      for (int i = 0; N && i < Rows; ++i, N = GetNextVisible(N)) {
        TCellLayout L = LayoutCell(N, Divider, 0);
        // Each row needs the room from the cell's left edge to its content (lines, buttons,
        // images) plus the content's own width; the widest row wins.
        W = std::max<int>(W, static_cast<int>(L.Content.left - L.Cell.left) + GetNodeContentWidth(Cv, N, Divider));
      }
      // The canvas is detached first so that it holds no handle to the DC released next.
      Cv.SetHandle(nullptr);
      ReleaseDC(FHandle, DC);
      // W stays 0 when no row is on screen, and the width is then left as it was; otherwise
      // FTextMargin is added.
      if (W > 0) C->SetWidth(W + FTextMargin);
      return;
    }
    // MouseMove sets the width to FDragStartWidth plus the horizontal distance from FDragStart.
    FDragMode = dmColumnResize;
    FDragColumn = Divider;
    FDragStart = POINT{X, Y};
    FDragStartWidth = FHeader.Columns(Divider)->Width();
    return;
  }
  // ColumnAtX takes tree coordinates, hence the scroll offset added to X.
  TColumnIndex Col = FHeader.ColumnAtX(X + FOffsetX);
  HI.Column = Col;
  // A right press is reported as a header click at once, with no pressed state.
  if (Button == mbRight) {
    if (OnHeaderClick) OnHeaderClick(this, HI);
    return;
  }
  if (Button != mbLeft) return;
  // A double click is reported on its own and starts no press.
  if (Dbl) {
    if (OnHeaderDblClick) OnHeaderDblClick(this, HI);
    return;
  }
  // A left press marks the section pressed; MouseUp reports the click only when released over the
  // same column, and MouseMove may turn the press into a column drag. Col is NoColumn right of the
  // last column, which MouseUp checks.
  FDragMode = dmHeaderPress;
  FDragColumn = Col;
  FDragStart = POINT{X, Y};
  FDragNow = FDragStart;
  FDragMoved = false;
  Invalidate();
}

// Shared by clicks, keys and search. Shift with multi-select selects from the anchor to Node, the
// anchor being set on the first such move; Ctrl alone with multi-select moves only the focus;
// otherwise, unless KeepSelection, Node becomes the single selection and the new anchor.
void TBaseVirtualTree::MoveFocus(PVirtualNode Node, TShiftState Shift, bool KeepSelection) {
  if (!Node) return;
  bool Multi = FOptions.SelectionOptions & toMultiSelect;
  if ((Shift & ssShift) && Multi) {
    if (!FRangeAnchor) FRangeAnchor = FFocusedNode ? FFocusedNode : Node;
    // Ctrl held with Shift is passed on to SelectRange as its third argument.
    SelectRange(FRangeAnchor, Node, (Shift & ssCtrl) != 0);
  } else if ((Shift & ssCtrl) && Multi) {
    // the focus moves alone
  } else if (!KeepSelection) {
    // Nothing changes when Node is already the only selected node; otherwise ClearSelection runs
    // inside BeginUpdate/EndUpdate before Node is selected.
    if (FSelectedCount != 1 || !Selected(Node)) {
      BeginUpdate();
      ClearSelection();
      EndUpdate();
      SetSelected(Node, true);
    }
    FRangeAnchor = Node;
  }
  // In every case the focus moves and the node is scrolled into view.
  SetFocusedNode(Node);
  ScrollIntoView(Node, false);
}

void TBaseVirtualTree::HandleNodeMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Any press cancels a pending slow-click edit; the code below may start a new one.
  KillTimer(FHandle, kEditTimer);
  bool Dbl = Shift & ssDouble;
  // Dbl is read before Shift is cut down to the modifier keys.
  Shift &= ssShift | ssCtrl | ssAlt;
  THitInfo H = GetHitTestInfoAt(X, Y);
  PVirtualNode N = H.HitNode;
  bool Full = FOptions.SelectionOptions & toFullRowSelect;
  // A press counts as on the node when it hits the item and either full-row select is on, the
  // column isn't the main one, or it hits the label, icon, check box or button; in the main column
  // the indent and the space right of the label count as empty space.
  bool OnNode = N && (H.HitPositions & hiOnItem) &&
                (Full || !IsMainColumn(H.HitColumn) ||
                 (H.HitPositions & (hiOnItemLabel | hiOnItemIcon | hiOnItemCheckbox | hiOnItemButton)));
  // The first press of a double click came as an ordinary press, so on a button or check box each
  // press of the pair toggles once.
  if (Dbl && Button == mbLeft && (OnNode || (N && (H.HitPositions & (hiOnItemButton | hiOnItemCheckbox))))) {
    FPendingEditNode = nullptr;
    if (N && (H.HitPositions & hiOnItemButton)) {
      ToggleNode(N);
    } else if (N && (H.HitPositions & hiOnItemCheckbox) && (FOptions.MiscOptions & toCheckSupport)) {
      SetCheckState(N, N->CheckState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal);
    } else if (OnNode) {
      // toToggleOnDblClick acts only on nodes with children; OnNodeDblClick is still raised either
      // way.
      if ((FOptions.MiscOptions & toToggleOnDblClick) && HasChildren(N)) ToggleNode(N);
      if (OnNodeDblClick) OnNodeDblClick(this, H);
    }
    return;
  }
  if (Button == mbLeft) {
    if (N && (H.HitPositions & hiOnItemButton)) {
      ToggleNode(N);
      return;
    }
    if (N && (H.HitPositions & hiOnItemCheckbox) && (FOptions.MiscOptions & toCheckSupport)) {
      SetCheckState(N, N->CheckState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal);
      return;
    }
    if (OnNode) {
      // With toExtendedFocus and a real column the clicked column takes the focus; otherwise the
      // main column does.
      TColumnIndex Col =
          (FOptions.SelectionOptions & toExtendedFocus) && H.HitColumn >= 0 ? H.HitColumn : MainColumnIndex();
      // A click on the focused, only selected node edits it after a pause.
      if ((FOptions.MiscOptions & toEditable) && !Shift && N == FFocusedNode && Selected(N) && FSelectedCount == 1 &&
          Col == FFocusedColumn)
        StartEditTimer(N, Col);
      bool Multi = FOptions.SelectionOptions & toMultiSelect;
      // A Ctrl click without Shift in multi-select flips just this node, makes it the anchor and
      // moves the focus without touching the other selected nodes.
      if ((Shift & ssCtrl) && Multi && !(Shift & ssShift)) {
        SetSelected(N, !Selected(N));
        FRangeAnchor = N;
        SetFocusedColumn(Col);
        SetFocusedNode(N);
      } else {
        // Every other left click goes through MoveFocus, which handles Shift ranges and single
        // selection.
        SetFocusedColumn(Col);
        MoveFocus(N, Shift);
      }
      if (OnNodeClick) OnNodeClick(this, H);
      return;
    }
    // Empty space.
    if (!(Shift & (ssCtrl | ssShift))) ClearSelection();
    if ((FOptions.SelectionOptions & toMultiSelect) && (FOptions.SelectionOptions & toRubberBand)) {
      FDragMode = dmRubber;
      RECT T = TreeRect();
      // The start is kept in tree coordinates so it stays fixed while the band scrolls: client Y
      // 50 with the rows starting at 20 and FOffsetY 100 gives 130.
      FDragStart = POINT{X + FOffsetX, Y - T.top + FOffsetY};
      FDragNow = FDragStart;
      FDragMoved = false;
      // With Ctrl the band adds to the selection: the current selection is kept in FRubberBase,
      // and UpdateRubberBand restores it on every move before adding the rows in the band.
      FRubberAdd = (Shift & ssCtrl) != 0;
      FRubberBase = FRubberAdd ? GetSelectedNodes() : std::vector<PVirtualNode>{};
    }
    return;
  }
  // With toRightClickSelect an unselected node becomes the single selection, while a node already
  // selected only takes the focus and the selection stays.
  if (Button == mbRight && OnNode && (FOptions.SelectionOptions & toRightClickSelect)) {
    if (!Selected(N))
      MoveFocus(N, 0);
    else
      SetFocusedNode(N);
  }
}

void TBaseVirtualTree::StartEditTimer(PVirtualNode Node, TColumnIndex Column) {
  FPendingEditNode = Node;
  FPendingEditColumn = Column;
  // The delay is the double-click time plus 50 ms, so the second press of a double click, which
  // clears FPendingEditNode, comes first. Calling SetTimer again with the same id restarts it.
  SetTimer(FHandle, kEditTimer, GetDoubleClickTime() + 50, nullptr);
}

void TBaseVirtualTree::UpdateHot(int X, int Y) {
  // Only with toHotTrack; both the old and the new hot row are repainted.
  if (!(FOptions.PaintOptions & toHotTrack)) return;
  PVirtualNode N = GetNodeAt(X, Y);
  if (N == FHotNode) return;
  InvalidateNode(FHotNode);
  FHotNode = N;
  InvalidateNode(FHotNode);
}

void TBaseVirtualTree::UpdateRubberBand(int X, int Y) {
  RECT T = TreeRect();
  // FDragNow is in tree coordinates, as FDragStart is.
  FDragNow = POINT{X + FOffsetX, Y - T.top + FOffsetY};
  if (!FDragMoved) {
    // Until the pointer has moved the system drag distance on either axis nothing is selected, so
    // a plain click on empty space selects nothing.
    if (std::abs(FDragNow.x - FDragStart.x) < GetSystemMetrics(SM_CXDRAG) &&
        std::abs(FDragNow.y - FDragStart.y) < GetSystemMetrics(SM_CYDRAG))
      return;
    FDragMoved = true;
  }
  // Scroll when the pointer leaves the rows.
  if (Y < T.top) DoScroll(FOffsetX, FOffsetY - RowHeight());
  if (Y > T.bottom) DoScroll(FOffsetX, FOffsetY + RowHeight());
  int Top = std::min(FDragStart.y, FDragNow.y), Bottom = std::max(FDragStart.y, FDragNow.y);
  int Left = std::min(FDragStart.x, FDragNow.x), Right = std::max(FDragStart.x, FDragNow.x);
  // The rows' width is the total column width, or without columns the larger of the client width
  // and RangeX; the band selects only where it overlaps 0 to that width.
  int RowW = FHeader.Count() ? FHeader.TotalWidth() : std::max(ClientWidth(), RangeX());
  BeginUpdate();
  // The selection is rebuilt on every move: the flags are cleared directly, the count reset, and
  // the kept base selection added back.
  for (PVirtualNode S = GetFirstSelected(); S; S = GetNextSelected(S)) S->States &= ~vsSelected;
  FSelectedCount = 0;
  for (PVirtualNode B : FRubberBase) {
    B->States |= vsSelected;
    ++FSelectedCount;
  }
  if (Left < RowW && Right >= 0) {
    // Rows run from Top / RowHeight to Bottom / RowHeight, cut to the last row: Top 30, Bottom 100
    // with 18-pixel rows gives rows 1 to 5. Disabled nodes are skipped, and nodes already selected
    // are not counted twice.
    int First = std::max(0, Top / RowHeight());
    int Last = std::min(FRoot.ChildRows - 1, Bottom / RowHeight());
    PVirtualNode N = First <= Last ? GetNodeAtRow(First) : nullptr;
    for (int R = First; N && R <= Last; ++R, N = GetNextVisible(N))
      if (!(N->States & vsSelected) && !(N->States & vsDisabled)) {
        N->States |= vsSelected;
        ++FSelectedCount;
      }
  }
  EndUpdate();
  // OnChange gets a null node after every move of the band.
  if (OnChange) OnChange(this, nullptr);
}

void TBaseVirtualTree::MouseMove(TShiftState Shift, int X, int Y) {
  switch (FDragMode) {
    case dmRubber: UpdateRubberBand(X, Y); break;
    case dmColumnResize:
      // Pressing at X 300 on a column 120 wide and moving to X 280 asks for 100.
      if (TVirtualTreeColumn* C = FHeader.Columns(FDragColumn)) C->SetWidth(FDragStartWidth + X - FDragStart.x);
      break;
    case dmHeaderPress:
    case dmColumnDrag:
      FDragNow = POINT{X, Y};
      // A header press becomes a column drag once moved SM_CXDRAG horizontally, and only when the
      // header allows dragging and the column is draggable; each move repaints the pressed section
      // or drop marker.
      if (FDragMode == dmHeaderPress && (FHeader.FOptions & hoDrag) && FHeader.Columns(FDragColumn) &&
          (FHeader.Columns(FDragColumn)->Options() & coDraggable) &&
          std::abs(X - FDragStart.x) >= GetSystemMetrics(SM_CXDRAG)) {
        FDragMode = dmColumnDrag;
        FDragMoved = true;
      }
      Invalidate();
      break;
    default: {
      // With no drag the pointer drives header hot tracking, the hot row and the hint cell.
      TColumnIndex Hot = NoColumn;
      if ((FHeader.FOptions & hoVisible) && (FHeader.FOptions & hoHotTrack) && Y < FHeader.FHeight)
        Hot = FHeader.ColumnAtX(X + FOffsetX);
      if (Hot != FHotColumn) {
        FHotColumn = Hot;
        Invalidate();
      }
      UpdateHot(X, Y);
      UpdateHintCell(X, Y);
      break;
    }
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TBaseVirtualTree::UpdateHintCell(int X, int Y) {
  if (!OnGetHint) return;
  THitInfo H = GetHitTestInfoAt(X, Y);
  // The hint cell is the node and column under the pointer, and only when the pointer is on the
  // item.
  PVirtualNode N = (H.HitPositions & hiOnItem) ? H.HitNode : nullptr;
  TColumnIndex Col = N ? H.HitColumn : InvalidColumn;
  // The rest runs only when the cell changes, so hover tracking is armed once per cell:
  // WM_MOUSEHOVER follows after the pointer rests for the default time, WM_MOUSELEAVE when it
  // leaves the window.
  if (N == FHintNode && Col == FHintColumn) return;
  FHintNode = N;
  FHintColumn = Col;
  // Another cell: the shown hint goes, and the next one waits for the mouse to rest.
  SetHint(std::wstring());
  Application.CancelHint();
  TRACKMOUSEEVENT T{sizeof T, TME_HOVER | TME_LEAVE, FHandle, HOVER_DEFAULT};
  TrackMouseEvent(&T);
}

void TBaseVirtualTree::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  Shift &= ssShift | ssCtrl | ssAlt;
  TDragMode Mode = FDragMode;
  // The drag mode is cleared before dispatch, so anything called from here sees no drag.
  FDragMode = dmNone;
  switch (Mode) {
    case dmRubber:
      // The selection stays as the last band update left it; the kept base is dropped and the
      // repaint removes the band.
      FRubberBase.clear();
      Invalidate();
      break;
    case dmHeaderPress:
      Invalidate();
      // The click is reported only when released over the column that was pressed and that column
      // allows clicks.
      if (Button == mbLeft && FDragColumn >= 0 && FHeader.ColumnAtX(X + FOffsetX) == FDragColumn) {
        TVTHeaderHitInfo HI;
        HI.Column = FDragColumn;
        HI.Button = mbLeft;
        HI.Shift = Shift;
        HI.X = X;
        HI.Y = Y;
        if (OnHeaderClick && (FHeader.Columns(FDragColumn)->Options() & coAllowClick)) OnHeaderClick(this, HI);
      }
      break;
    case dmColumnDrag: {
      Invalidate();
      TVirtualTreeColumn* C = FHeader.Columns(FDragColumn);
      if (!C) break;
      // With columns at positions 0 to 3, dragging position 1 onto the left half of position 3
      // gives 3 - 1 = 2, onto its right half 3; dragging position 2 onto position 0 gives 0, or 1
      // on its right half. Dropped right of all columns it goes last.
      int OldPos = C->Position();
      TColumnIndex Target = FHeader.ColumnAtX(X + FOffsetX);
      int NewPos;
      if (Target == NoColumn)
        NewPos = FHeader.Count() - 1;
      else {
        NewPos = FHeader.Columns(Target)->Position();
        if (NewPos > OldPos) --NewPos;
      }
      // Dropping on the right half of a column puts it after that column.
      if (Target != NoColumn) {
        TVirtualTreeColumn* TC = FHeader.Columns(Target);
        if (X + FOffsetX > TC->Left() + TC->Width() / 2) ++NewPos;
      }
      // Keeps the position within 0 to Count - 1, e.g. after the right-half step past the last
      // column.
      NewPos = std::clamp(NewPos, 0, FHeader.Count() - 1);
      if (NewPos != OldPos) {
        C->SetPosition(NewPos);
        // The handler receives the old position; the column already holds the new one.
        if (OnHeaderDragged) OnHeaderDragged(this, FDragColumn, OldPos);
      }
      break;
    }
    default: break;
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

bool TBaseVirtualTree::DoKeyDown(WORD& Key, TShiftState Shift) {
  PVirtualNode F = FFocusedNode;
  // Rows per page less one, at least 1: a 200-pixel tree with 18-pixel rows gives 10.
  auto PageRows = [this] { return std::max(1, ClientTreeHeight() / RowHeight() - 1); };
  // Moves the focus with the current modifier keys, so Shift extends the selection, and reports
  // handled even when there is no node, so the key is eaten at the ends of the tree.
  auto Go = [&](PVirtualNode N) {
    if (N) MoveFocus(N, Shift);
    return true;
  };
  bool Handled = false;
  switch (Key) {
    case VK_UP:
      // Ctrl without Shift scrolls one row and leaves the focus where it is.
      if (Shift & ssCtrl && !(Shift & ssShift)) {
        DoScroll(FOffsetX, FOffsetY - RowHeight());
        Handled = true;
        break;
      }
      // Without a focused node the first visible node takes the focus.
      Handled = Go(F ? GetPreviousVisible(F) : GetFirstVisible());
      break;
    case VK_DOWN:
      if (Shift & ssCtrl && !(Shift & ssShift)) {
        DoScroll(FOffsetX, FOffsetY + RowHeight());
        Handled = true;
        break;
      }
      Handled = Go(F ? GetNextVisible(F) : GetFirstVisible());
      break;
    case VK_PRIOR:
    case VK_NEXT: {
      int Row = F ? VisibleRowOf(F) : 0;
      // A negative row from VisibleRowOf counts as row 0; the result is then kept within the rows:
      // focus on row 5 with 10 rows a page, Page Up gives -5 and then 0.
      if (Row < 0) Row = 0;
      Row += (Key == VK_NEXT ? 1 : -1) * PageRows();
      Row = std::clamp(Row, 0, std::max(0, FRoot.ChildRows - 1));
      Handled = Go(GetNodeAtRow(Row));
      break;
    }
    case VK_HOME: Handled = Go(GetFirstVisible()); break;
    case VK_END: Handled = Go(GetLastVisible()); break;
    case VK_LEFT:
      // Left collapses an expanded node, otherwise goes to the parent unless the node is
      // top-level, otherwise scrolls 16 pixels left; the key is always handled.
      if (F && Expanded(F)) {
        SetExpanded(F, false);
      } else if (F && F->Parent != &FRoot) {
        Go(F->Parent);
      } else {
        DoScroll(FOffsetX - 16, FOffsetY);
      }
      Handled = true;
      break;
    case VK_RIGHT:
      // Right expands a collapsed node with children, goes into an expanded node's first child,
      // otherwise scrolls 16 pixels right.
      if (F && HasChildren(F) && !Expanded(F)) {
        SetExpanded(F, true);
      } else if (F && Expanded(F)) {
        Go(GetFirstChild(F));
      } else {
        DoScroll(FOffsetX + 16, FOffsetY);
      }
      Handled = true;
      break;
    case VK_ADD:
      if (F) SetExpanded(F, true);
      Handled = true;
      break;
    case VK_SUBTRACT:
      if (F) SetExpanded(F, false);
      Handled = true;
      break;
    case VK_MULTIPLY:
      if (F) FullExpand(F);
      Handled = true;
      break;
    case VK_SPACE:
      // Space acts only while no search is typed; during a search it goes through DoKeyPress into
      // the search text. A check box is toggled first, then Ctrl flips the selection in
      // multi-select, else the node is selected.
      if (FSearchBuffer.empty()) {
        if (F && F->CheckType != ctNone && (FOptions.MiscOptions & toCheckSupport))
          SetCheckState(F, F->CheckState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal);
        else if (F && (Shift & ssCtrl) && (FOptions.SelectionOptions & toMultiSelect))
          SetSelected(F, !Selected(F));
        else if (F && !Selected(F))
          SetSelected(F, true);
        Handled = true;
      }
      break;
    case VK_F2:
      if (F && (FOptions.MiscOptions & toEditable)) {
        // F2 edits the focused column, or the main column when no column has the focus.
        EditNode(F, FFocusedColumn >= 0 ? FFocusedColumn : MainColumnIndex());
        Handled = true;
      }
      break;
    case 'A':
      if ((Shift & ssCtrl) && (FOptions.SelectionOptions & toMultiSelect)) {
        SelectAll(true);
        Handled = true;
      }
      break;
    default: break;
  }
  // Keys not handled here go to the base.
  if (Handled) return true;
  return TCustomControl::DoKeyDown(Key, Shift);
}

bool TBaseVirtualTree::DoKeyPress(wchar_t& Key) {
  // The base sees the character first and may take it.
  if (TCustomControl::DoKeyPress(Key)) return true;
  if (!(FOptions.MiscOptions & toIncrementalSearch)) return false;
  if (Key == L' ' && FSearchBuffer.empty()) return true;  // Space was a key of its own
  // Control characters are left unhandled.
  if (Key < 32 || iswcntrl(Key)) return false;
  TShiftState S = KeyboardStateToShiftState();
  // With Ctrl or Alt held the character is left for others, not searched.
  if (S & (ssCtrl | ssAlt)) return false;
  IncrementalSearchKey(Key);
  return true;
}

// 0 means the node matches; the default of 1 means no node matches when there is no handler.
int TBaseVirtualTree::DoIncrementalSearch(PVirtualNode Node, const std::wstring& Text) {
  int R = 1;
  if (OnIncrementalSearch) OnIncrementalSearch(this, Node, Text, R);
  return R;
}

void TBaseVirtualTree::IncrementalSearchKey(wchar_t Key) {
  // The timer restarts on every key, so the text clears IncrementalSearchTimeout ms after the last
  // key; the key is kept even when the tree is empty.
  if (FHandle) SetTimer(FHandle, kSearchTimer, IncrementalSearchTimeout, nullptr);
  FSearchBuffer += Key;
  if (FRoot.ChildRows == 0) return;
  PVirtualNode Start;
  // The walk starts at the top with ssAlwaysStartOver, without a focused node, or when that node
  // isn't FullyVisible; the first key starts after the focused node, and later keys test the
  // focused node again so a longer text can stay on the current match.
  if (IncrementalSearchStart == ssAlwaysStartOver || !FFocusedNode || !FullyVisible(FFocusedNode))
    Start = GetFirstVisible();
  else if (FSearchBuffer.size() == 1)
    Start = GetNextVisible(FFocusedNode);  // a new search begins after the focused node
  else
    Start = FFocusedNode;
  // Past the last node the walk starts at the first one.
  if (!Start) Start = GetFirstVisible();
  PVirtualNode N = Start;
  // Row follows the visible row of N for TrimPlain and drops to 0 on the wrap.
  int Row = VisibleRowOf(Start);
  int Walked = 0;
  // Each visible node is tried at most once, wrapping at the end, until one matches or the walk is
  // back at Start.
  do {
    if (DoIncrementalSearch(N, FSearchBuffer) == 0) {
      FLastSearchHit = N;
      MoveFocus(N, 0);
      break;
    }
    N = GetNextVisible(N);
    ++Row;
    if (!N) {
      N = GetFirstVisible();
      Row = 0;
    }
    // A long walk makes many nodes: let the plain ones go as it proceeds (never Start or N).
    if (++Walked % 4096 == 0 && TrimThreshold && FMadeNodes > TrimThreshold) TrimPlain(Row, Row, Start, N);
  } while (N && N != Start);
  // After the search, plain nodes are trimmed except the rows now on screen, from the top row to a
  // page plus one below it.
  if (TrimThreshold && FMadeNodes > TrimThreshold) {
    int Top = FOffsetY / RowHeight();
    TrimPlainNodes(Top, Top + ClientTreeHeight() / RowHeight() + 1);
  }
}

// Editing ---------------------------------------------------------------------------------------

bool TBaseVirtualTree::EditNode(PVirtualNode Node, TColumnIndex Column) {
  // A null node, the root or a disabled node can't be edited; an open edit is committed first.
  if (!Node || Node == &FRoot || Disabled(Node)) return false;
  if (IsEditing()) EndEditNode();
  // With columns, a column index the header doesn't know falls back to the main column.
  if (FHeader.Count() && !FHeader.Columns(Column)) Column = MainColumnIndex();
  // Starts from toEditable, and OnEditing may change the answer either way.
  bool Allowed = (FOptions.MiscOptions & toEditable) != 0;
  if (OnEditing) OnEditing(this, Node, Column, Allowed);
  if (!Allowed) return false;
  // The node is scrolled into view before its rectangle is measured.
  ScrollIntoView(Node, false);
  // The editor is made once and then reused for every edit.
  if (!FEditor) {
    FEditor = new TVTEdit(*this);
    FEditor->SetParent(this);
    FreeNotification(FEditor);
  }
  RECT R = GetDisplayRect(Node, Column, false);
  TCellLayout L = LayoutCell(Node, Column, R.top);
  FEditNode = Node;
  FEditColumn = Column;
  FEditor->Font().Assign(FFont);
  // The box runs from the content's left edge to the cell's right edge, at least 40 pixels wide,
  // and takes the row's height.
  FEditor->SetBounds(L.Content.left, R.top, std::max<LONG>(40, L.Cell.right - L.Content.left), R.bottom - R.top);
  FEditor->SetText(GetEditText(Node, Column));
  FEditor->Show();
  FEditor->BringToFront();
  FEditor->SetFocus();
  // Selected here because the constructor turned AutoSelect off.
  FEditor->SelectAll();
  return true;
}

bool TBaseVirtualTree::EndEditNode() {
  // Returns false when nothing is being edited or an end is already running.
  if (!FEditNode || FEndingEdit) return false;
  FEndingEdit = true;
  PVirtualNode N = FEditNode;
  TColumnIndex Col = FEditColumn;
  // The text is read before the editor is hidden, and FEditNode is cleared before anything can
  // call back.
  std::wstring Text = FEditor ? FEditor->Text() : std::wstring();
  FEditNode = nullptr;
  bool HadFocus = FEditor && FEditor->Focused();
  if (FEditor) FEditor->Hide();
  // Focus goes back to the tree only when the editor had it, so a click elsewhere keeps its
  // target.
  if (HadFocus && CanFocus()) SetFocus();
  // The owner gets the new text through OnNewText, then OnEdited, then the node is repainted.
  DoNewText(N, Col, Text);
  if (OnEdited) OnEdited(this, N, Col);
  FEndingEdit = false;
  InvalidateNode(N);
  return true;
}

void TBaseVirtualTree::CancelEditNode() {
  // As EndEditNode but without reading the text; the owner learns only the column, through
  // OnEditCancelled.
  if (!FEditNode || FEndingEdit) return;
  FEndingEdit = true;
  TColumnIndex Col = FEditColumn;
  FEditNode = nullptr;
  bool HadFocus = FEditor && FEditor->Focused();
  if (FEditor) FEditor->Hide();
  if (HadFocus && CanFocus()) SetFocus();
  if (OnEditCancelled) OnEditCancelled(this, Col);
  FEndingEdit = false;
}

void TBaseVirtualTree::DoNewText(PVirtualNode Node, TColumnIndex Column, const std::wstring& Text) {
  if (OnNewText) OnNewText(this, Node, Column, Text);
}
