// The report and tree control's painting: rows, cells, lines, buttons, check boxes, selection
// and the header, drawn only for what is visible. VirtualTrees.h says how the control is built.
#include "platform/vtree/VirtualTrees.h"

#include <algorithm>

#include "platform/vtree/VirtualTreesDetail.h"

using namespace vtree_detail;

// ---------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------

bool TBaseVirtualTree::SelectionShown() const {
  // No selection is shown with toDisableDrawSelection, nor with toHideSelection while the control
  // lacks focus.
  if (FOptions.SelectionOptions & toDisableDrawSelection) return false;
  if ((FOptions.PaintOptions & toHideSelection) && !HasFocusNow()) return false;
  return true;
}

// A new density grows the rows and the header with the text and images they hold (a row of the
// old height cut both at 144 dpi). Column widths stay: owners keep them in pixels of their own.
void TBaseVirtualTree::ChangeScale(int M, int D) {
  // The base scales first; when M equals D nothing else changes.
  TCustomControl::ChangeScale(M, D);
  if (M == D) return;
  // MulDiv rounds: a 16-pixel row going from 96 to 144 dpi becomes 24, and the height never drops
  // below 1.
  FDefaultNodeHeight = std::max(1, MulDiv(FDefaultNodeHeight, M, D));
  FHeader.SetHeight(MulDiv(FHeader.Height(), M, D));
  UpdateScrollBars();
  Invalidate();
}

void TBaseVirtualTree::Resize() {
  // With hoAutoResize the AutoSizeIndex column takes the client width the other columns leave:
  // client 500, total 420 with that column at 100 gives 320 for the others and 180 for it. Its own
  // width is left out only when visible, and below MinWidth the width stays.
  if (FHeader.Count() && (FHeader.FOptions & hoAutoResize)) {
    if (TVirtualTreeColumn* C = FHeader.Columns(FHeader.AutoSizeIndex)) {
      int Others = FHeader.TotalWidth() - (C->Visible() ? C->Width() : 0);
      int W = ClientWidth() - Others;
      if (W >= C->MinWidth()) C->SetWidth(W);
    }
  }
  UpdateScrollBars();
  Invalidate();
  TCustomControl::Resize();
}

// FPaintFocused is -1 outside Paint, and the window system is asked then.
bool TBaseVirtualTree::HasFocusNow() const { return FPaintFocused >= 0 ? FPaintFocused != 0 : Focused(); }

void TBaseVirtualTree::Paint() {
  // Asked once: the focus is a question to the window system, and selected rows ask it per cell.
  FPaintFocused = Focused() ? 1 : 0;
  struct TForget {
    int& F;
    ~TForget() { F = -1; }
  } Forget{FPaintFocused};
  TCanvas& C = Canvas();
  RECT Client = ClientRect();
  C.Brush().SetStyle(bsSolid);
  C.Brush().SetColor(FColor);
  // The whole client area gets the background first; header and rows paint over it.
  C.FillRect(Client);
  RECT T = TreeRect();
  if ((FHeader.FOptions & hoVisible) && FHeader.FHeight > 0) PaintHeader(C, Client);
  HDC DC = C.Handle();
  int Saved = SaveDC(DC);
  // Rows are clipped to the tree rectangle so they can't draw over the header; the DC is restored
  // at the end.
  IntersectClipRect(DC, T.left, T.top, T.right, T.bottom);
  int H = RowHeight();
  int FirstRow = FOffsetY / H;
  // The first row may start above the rows' top: an offset of 40 with 18-pixel rows gives row 2 at
  // T.top + 36 - 40 = T.top - 4, cut by the clip.
  int Y = T.top + FirstRow * H - FOffsetY;
  PVirtualNode N = GetNodeAtRow(FirstRow);
  int Row = FirstRow;
  while (N && Y < T.bottom) {
    PaintRow(C, N, Y, Row, Client);
    N = GetNextVisible(N);
    Y += H;
    ++Row;
  }
  // Plain nodes outside the painted rows FirstRow to Row are let go once too many have been made.
  if (TrimThreshold && FMadeNodes > TrimThreshold) TrimPlainNodes(FirstRow, Row);
  if (FDragMode == dmRubber && FDragMoved) {
    // The band is kept in tree coordinates and turned back into client ones by taking off the
    // offsets and adding the rows' top; it shows only once the drag has moved.
    RECT R =
        MakeRect(std::min(FDragStart.x, FDragNow.x) - FOffsetX, std::min(FDragStart.y, FDragNow.y) - FOffsetY + T.top,
                 std::max(FDragStart.x, FDragNow.x) - FOffsetX, std::max(FDragStart.y, FDragNow.y) - FOffsetY + T.top);
    C.Brush().SetStyle(bsSolid);
    C.Brush().SetColor(FColors.SelectionRectangleBorderColor);
    C.FrameRect(R);
  }
  RestoreDC(DC, Saved);
}

TColor TBaseVirtualTree::CellTextColor(const TVTPaintInfo& PI) {
  // Disabled wins; selected text uses the selection colour only while focused and drawn as
  // selected, so unfocused selected rows keep the font colour.
  if (Disabled(PI.Node)) return FColors.DisabledColor;
  if (PI.Selected && HasFocusNow() && !(FOptions.SelectionOptions & toDisableDrawSelection))
    return FColors.SelectionTextColor;
  if (PI.Hot && (FOptions.PaintOptions & toHotTrack)) return FColors.HotColor;
  return FFont.Color();
}

void TBaseVirtualTree::PaintCellBackground(TVTPaintInfo& PI, TColor RowColor) {
  (void)RowColor;
  // Only selected cells get a background; without full-row select only the main and the focused
  // column, and only as wide as their content.
  if (!PI.Selected) return;
  bool Full = (FOptions.SelectionOptions & toFullRowSelect) != 0;
  if (!Full && !IsMainColumn(PI.Column) && PI.Column != FFocusedColumn) return;
  RECT R = Full ? PI.CellRect : PI.ContentRect;
  if (!Full) {
    int W = GetNodeContentWidth(*PI.Canvas, PI.Node, PI.Column);
    R.right = std::min<LONG>(R.right, R.left + W);
  }
  bool F = HasFocusNow();
  PI.Canvas->Brush().SetStyle(bsSolid);
  // Fill and border colours follow focus.
  PI.Canvas->Brush().SetColor(F ? FColors.FocusedSelectionColor : FColors.UnfocusedSelectionColor);
  PI.Canvas->FillRect(R);
  PI.Canvas->Brush().SetColor(F ? FColors.FocusedSelectionBorderColor : FColors.UnfocusedSelectionBorderColor);
  PI.Canvas->FrameRect(R);
}

void TBaseVirtualTree::PaintHeader(TCanvas& C, const RECT& Client) {
  RECT HR = MakeRect(Client.left, Client.top, Client.right, Client.top + FHeader.FHeight);
  const bool OwnerDraw = (FHeader.FOptions & hoOwnerDraw) != 0;
  // The parts of a section (or of the space right of the columns) that the owner paints.
  auto OwnerParts = [&](TColumnIndex Column, THeaderPaintElements Offered) -> THeaderPaintElements {
    // The owner paints parts only with hoOwnerDraw and both handlers set, and only the parts
    // offered for that place.
    if (!OwnerDraw || !OnHeaderDrawQueryElements || !OnAdvancedHeaderDraw) return 0;
    THeaderPaintElements E = 0;
    OnHeaderDrawQueryElements(this, Column, E);
    return E & Offered;
  };
  HDC DC = C.Handle();
  int Saved = SaveDC(DC);
  IntersectClipRect(DC, HR.left, HR.top, HR.right, HR.bottom);
  // Right is where the last column ends on screen; the space beyond it gets the background, or the
  // owner paints it as NoColumn.
  int Right = FHeader.TotalWidth() - FOffsetX;
  if (Right < HR.right) {
    RECT Rest = MakeRect(std::max<int>(Right, HR.left), HR.top, HR.right, HR.bottom);
    if (THeaderPaintElements E = OwnerParts(NoColumn, hpeBackground)) {
      C.Font().Assign(FHeader.FFont);
      OnAdvancedHeaderDraw(this, C, NoColumn, Rest, false, false, E);
    } else {
      C.Brush().SetStyle(bsSolid);
      C.Brush().SetColor(FColors.HeaderColor);
      C.FillRect(Rest);
    }
  }
  // Sections are drawn in position order; those wholly outside the header are skipped.
  for (TColumnIndex I : FHeader.PositionOrder()) {
    TVirtualTreeColumn* Col = FHeader.Columns(I);
    int L = Col->Left() - FOffsetX;
    RECT R = MakeRect(L, HR.top, L + Col->Width(), HR.bottom);
    if (R.right < HR.left || R.left > HR.right) continue;
    bool Hot = (FHeader.FOptions & hoHotTrack) && FHotColumn == I;
    bool Pressed = FDragMode == dmHeaderPress && FDragColumn == I;
    bool Default = true;
    // OnHeaderDraw may take the whole section by clearing Default.
    if (OwnerDraw && OnHeaderDraw) {
      C.Font().Assign(FHeader.FFont);
      OnHeaderDraw(this, C, I, R, Hot, Pressed, Default);
    }
    if (!Default) continue;
    // The owner paints the parts it names; the code below paints every part it didn't: background
    // with edge, image, text and sort glyph.
    THeaderPaintElements Owner = OwnerParts(I, hpeAll);
    if (Owner) {
      C.Font().Assign(FHeader.FFont);
      OnAdvancedHeaderDraw(this, C, I, R, Hot, Pressed, Owner);
    }
    if (!(Owner & hpeBackground)) {
      // Hot tracking shows in the text colour; the background stays that of the header.
      C.Brush().SetStyle(bsSolid);
      C.Brush().SetColor(FColors.HeaderColor);
      C.FillRect(R);
      RECT E = R;
      DrawEdge(DC, &E, Pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
    const TColor TextColor = Hot ? FColors.HeaderHotColor : FColors.HeaderFontColor;
    RECT TR = R;
    // The text is inset FTextMargin + 1 on each side, and moved one pixel down and right while
    // pressed.
    InflateRect(&TR, -FTextMargin - 1, 0);
    if (Pressed) OffsetRect(&TR, 1, 1);
    if ((FHeader.FOptions & hoShowImages) && FHeader.Images && Col->ImageIndex() >= 0) {
      if (!(Owner & hpeImage)) {
        int IY = TR.top + (TR.bottom - TR.top - FHeader.Images->Height()) / 2;
        FHeader.Images->Draw(C, TR.left, IY, Col->ImageIndex());
      }
      // Room for the image is kept even when the owner draws it, so the text stays in place.
      TR.left += FHeader.Images->Width() + 2;
    }
    bool Glyph = (FHeader.FOptions & hoShowSortGlyphs) && FHeader.FSortColumn == I;
    // 12 pixels on the right are kept for the sort glyph.
    if (Glyph) TR.right -= 12;
    if (!(Owner & hpeText)) {
      C.Font().Assign(FHeader.FFont);
      C.Font().SetColor(TextColor);
      C.Brush().SetStyle(bsClear);
      UINT Align = Col->Alignment() == taRightJustify ? DT_RIGHT : Col->Alignment() == taCenter ? DT_CENTER : DT_LEFT;
      C.DrawText(Col->Text(), TR, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | Align);
    }
    if (Glyph && !(Owner & hpeSortGlyph)) {
      // A triangle 7 pixels wide and 4 high beside the text: ascending points up, descending down.
      int GX = TR.right + 3, GY = (R.top + R.bottom) / 2;
      std::vector<POINT> Tri;
      if (FHeader.FSortDirection == sdAscending)
        Tri = {{GX, GY + 2}, {GX + 7, GY + 2}, {GX + 3, GY - 2}};
      else
        Tri = {{GX, GY - 2}, {GX + 7, GY - 2}, {GX + 3, GY + 2}};
      C.Brush().SetStyle(bsSolid);
      C.Brush().SetColor(TextColor);
      C.Pen().SetColor(TextColor);
      C.Polygon(Tri);
    }
  }
  if (FDragMode == dmColumnDrag && FDragMoved) {
    // Where the dragged column would go.
    TColumnIndex Target = FHeader.ColumnAtX(FDragNow.x + FOffsetX);
    // The drop marker is a 3-pixel bar at the target column's left edge, or after the last column.
    int X = Target >= 0 ? FHeader.Columns(Target)->Left() - FOffsetX : FHeader.TotalWidth() - FOffsetX;
    C.Brush().SetStyle(bsSolid);
    C.Brush().SetColor(clHighlight);
    C.FillRect(MakeRect(X - 1, HR.top, X + 2, HR.bottom));
  }
  RestoreDC(DC, Saved);
}

void TBaseVirtualTree::PaintTreeLines(TCanvas& C, PVirtualNode Node, int RowTop, const RECT& Cell) {
  bool ShowRoot = FOptions.PaintOptions & toShowRoot;
  int Level = GetNodeLevel(Node);
  // One slot per level, plus one for the top level with toShowRoot; slot S is centred at Cell.left
  // + FMargin + S * FIndent + FIndent / 2, so FMargin 4 and FIndent 18 give 13 for slot 0 and 31
  // for slot 1. The cosmetic PS_ALTERNATE pen draws every other pixel.
  int Slots = Level + (ShowRoot ? 1 : 0);
  if (Slots == 0) return;
  HDC DC = C.Handle();
  LOGBRUSH LB{BS_SOLID, ColorToRGB(FColors.TreeLineColor), 0};
  HPEN Pen = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &LB, 0, nullptr);
  HGDIOBJ Old = SelectObject(DC, Pen);
  int Mid = RowTop + RowHeight() / 2;
  int Bottom = RowTop + RowHeight();
  auto SlotX = [&](int S) { return Cell.left + FMargin + S * FIndent + FIndent / 2; };
  // A later sibling that hasn't been made yet counts as visible; a made one counts only with
  // vsVisible.
  auto HasNextVisibleSibling = [&](PVirtualNode N) {
    PVirtualNode P = N->Parent;
    for (unsigned I = N->Index + 1; I < P->ChildCount; ++I) {
      auto It = P->Made.find(I);
      if (It == P->Made.end() || (It->second->States & vsVisible)) return true;
    }
    return false;
  };
  // Own slot: a branch to the node.
  int X = SlotX(Slots - 1);
  // The very first row's line starts at its middle, with nothing above it.
  bool First = Node->Parent == &FRoot && VisibleRowOf(Node) == 0;
  MoveToEx(DC, X, First ? Mid : RowTop, nullptr);
  // The vertical line goes on to the bottom when a sibling follows, else stops at the middle as an
  // elbow; the stub then reaches just past half an indent.
  LineTo(DC, X, HasNextVisibleSibling(Node) ? Bottom : Mid);
  MoveToEx(DC, X, Mid, nullptr);
  LineTo(DC, X + FIndent / 2 + 1, Mid);
  // Ancestors that go on below this row.
  int S = Slots - 2;
  // Going up one level per slot leftwards, each ancestor with a following sibling gets a
  // full-height line through this row.
  for (PVirtualNode A = Node->Parent; A != &FRoot && S >= 0; A = A->Parent, --S) {
    if (HasNextVisibleSibling(A)) {
      MoveToEx(DC, SlotX(S), RowTop, nullptr);
      LineTo(DC, SlotX(S), Bottom);
    }
  }
  // The old pen is selected back before the new one is deleted.
  SelectObject(DC, Old);
  DeleteObject(Pen);
}

void TBaseVirtualTree::PaintCheck(TCanvas& C, PVirtualNode Node, const RECT& R) {
  if (CheckImages) {
    // Image 0 is unchecked, 1 checked, 2 mixed; the last argument draws disabled nodes greyed.
    int I = Node->CheckState == csCheckedNormal ? 1 : Node->CheckState == csMixedNormal ? 2 : 0;
    CheckImages->Draw(C, R.left, R.top, I, !Disabled(Node));
    return;
  }
  RECT B = R;
  UINT S = DFCS_BUTTONCHECK | DFCS_FLAT;
  if (Node->CheckState == csCheckedNormal) S |= DFCS_CHECKED;
  // A mixed state replaces the flags with a three-state checked box.
  if (Node->CheckState == csMixedNormal) S = DFCS_BUTTON3STATE | DFCS_CHECKED | DFCS_FLAT;
  if (Disabled(Node)) S |= DFCS_INACTIVE;
  DrawFrameControl(C.Handle(), &B, DFC_BUTTON, S);
}

void TBaseVirtualTree::PaintRow(TCanvas& C, PVirtualNode N, int RowTop, int RowNumber, const RECT& Client) {
  RECT RowR = MakeRect(Client.left, RowTop, Client.right, RowTop + RowHeight());
  TColor RowColor = FColor;
  // With toShowOddLines, odd row numbers take OddLineColor unless it is clNone; OnBeforeItemErase
  // may change the colour or skip the erase with eaNone.
  if ((FOptions.PaintOptions & toShowOddLines) && (RowNumber & 1) && FColors.OddLineColor != clNone)
    RowColor = FColors.OddLineColor;
  TItemEraseAction Erase = eaDefault;
  if (OnBeforeItemErase) OnBeforeItemErase(this, C, N, RowR, RowColor, Erase);
  if (Erase != eaNone) {
    C.Brush().SetStyle(bsSolid);
    C.Brush().SetColor(RowColor);
    C.FillRect(RowR);
  }
  std::vector<TColumnIndex> Cols;
  // Without columns the row is a single cell painted as NoColumn.
  if (FHeader.Count())
    Cols = FHeader.PositionOrder();
  else
    Cols.push_back(NoColumn);
  // Asked once per row; SelectionShown may ask about focus.
  bool Sel = Selected(N) && SelectionShown();
  for (size_t K = 0; K < Cols.size(); ++K) {
    TColumnIndex Col = Cols[K];
    TCellLayout L = LayoutCell(N, Col, RowTop);
    // Cells wholly outside the client area are skipped.
    if (L.Cell.right < Client.left || L.Cell.left > Client.right) continue;
    // Text running on into empty cells to its right.
    size_t Spanned = K;
    // With toAutoSpanColumns a non-empty cell reaches over the empty cells after it: columns A, B,
    // C with B and C empty give A the right edge of C, and K then jumps past the covered cells.
    if ((FOptions.AutoOptions & toAutoSpanColumns) && !CellIsEmpty(N, Col)) {
      while (Spanned + 1 < Cols.size() && CellIsEmpty(N, Cols[Spanned + 1])) ++Spanned;
      if (Spanned > K) {
        RECT Last = CellRect(RowTop, Cols[Spanned]);
        L.Cell.right = Last.right;
        L.Content.right = Last.right;
      }
    }
    TVTPaintInfo PI;
    PI.Canvas = &C;
    PI.Node = N;
    PI.Column = Col;
    PI.CellRect = L.Cell;
    PI.ContentRect = L.Content;
    PI.Selected = Sel;
    // The focus mark goes on each cell of the focused row unless toExtendedFocus, which limits it
    // to the focused column, or full-row select, which gives it back to every cell.
    PI.Focused = N == FFocusedNode && (!(FOptions.SelectionOptions & toExtendedFocus) || Col == FFocusedColumn ||
                                       (FOptions.SelectionOptions & toFullRowSelect));
    PI.Hot = N == FHotNode;
    HDC DC = C.Handle();
    int Saved = SaveDC(DC);
    // Each cell is clipped to its rectangle; the grid line is drawn after the restore, on the
    // cell's last pixel column.
    IntersectClipRect(DC, L.Cell.left, L.Cell.top, L.Cell.right, L.Cell.bottom);
    C.Font().Assign(FFont);
    // OnBeforeCellPaint may change both rectangles before the background, lines, button, check,
    // images, content and OnAfterCellPaint follow in that order.
    if (OnBeforeCellPaint) OnBeforeCellPaint(this, C, N, Col, cpmPaint, PI.CellRect, PI.ContentRect);
    PaintCellBackground(PI, RowColor);
    if (IsMainColumn(Col) && (FOptions.PaintOptions & toShowTreeLines)) PaintTreeLines(C, N, RowTop, L.Cell);
    // The expand button is a framed square with a minus; a collapsed node also gets the vertical
    // stroke that makes a plus.
    if (L.Button.right > L.Button.left) {
      C.Brush().SetStyle(bsSolid);
      C.Brush().SetColor(FColor);
      C.Pen().SetColor(FColors.TreeLineColor);
      C.Rectangle(L.Button);
      C.Pen().SetColor(FFont.Color());
      int MX = (L.Button.left + L.Button.right) / 2, MY = (L.Button.top + L.Button.bottom) / 2;
      C.MoveTo(L.Button.left + 2, MY);
      C.LineTo(L.Button.right - 2, MY);
      if (!Expanded(N)) {
        C.MoveTo(MX, L.Button.top + 2);
        C.LineTo(MX, L.Button.bottom - 2);
      }
    }
    if (L.Check.right > L.Check.left) PaintCheck(C, N, L.Check);
    if (L.StateIndex >= 0 && FStateImages) FStateImages->Draw(C, L.StateImage.left, L.StateImage.top, L.StateIndex);
    if (L.ImageIndex >= 0 && FImages) {
      UINT Style = ILD_TRANSPARENT;
      // Ghosted images and nodes marked cut or copied are drawn half blended.
      if (L.Ghosted || (N->States & vsCutOrCopy)) Style |= ILD_BLEND50;
      DrawListImage(L.ImageIndex, DC, L.Image.left, L.Image.top, Style);
      if (L.OverlayIndex >= 0) DrawListImage(L.OverlayIndex, DC, L.Image.left, L.Image.top, ILD_TRANSPARENT);
    }
    PaintCellContent(PI);
    if (OnAfterCellPaint) OnAfterCellPaint(this, C, N, Col, PI.CellRect);
    RestoreDC(DC, Saved);
    if (FOptions.PaintOptions & toShowVertGridLines) {
      C.Brush().SetStyle(bsSolid);
      C.Brush().SetColor(FColors.GridLineColor);
      C.FillRect(MakeRect(L.Cell.right - 1, RowTop, L.Cell.right, RowTop + RowHeight()));
    }
    K = Spanned;
  }
  if (FOptions.PaintOptions & toShowHorzGridLines) {
    C.Brush().SetStyle(bsSolid);
    C.Brush().SetColor(FColors.GridLineColor);
    C.FillRect(MakeRect(Client.left, RowR.bottom - 1, Client.right, RowR.bottom));
  }
  // With columns the focus rectangle spans all of them, shifted by the scroll; without full-row
  // select it shrinks to the content of the focused column, or the main one, and no wider than the
  // cell.
  if (N == FFocusedNode && HasFocusNow() && !(FOptions.PaintOptions & toHideFocusRect)) {
    RECT F = RowR;
    if (FHeader.Count()) {
      F.left = -FOffsetX;
      F.right = FHeader.TotalWidth() - FOffsetX;
    }
    if (!(FOptions.SelectionOptions & toFullRowSelect)) {
      TColumnIndex Col =
          (FOptions.SelectionOptions & toExtendedFocus) && FFocusedColumn >= 0 ? FFocusedColumn : MainColumnIndex();
      TCellLayout L = LayoutCell(N, Col, RowTop);
      F = L.Content;
      F.right = std::min<LONG>(L.Cell.right, F.left + GetNodeContentWidth(C, N, Col));
    }
    C.Font().Assign(FFont);
    SetTextColor(C.Handle(), RGB(0, 0, 0));
    SetBkColor(C.Handle(), RGB(255, 255, 255));
    C.DrawFocusRect(F);
  }
  // Last, the owner may draw over the finished row.
  if (OnAfterItemPaint) OnAfterItemPaint(this, C, N, RowR);
}
