// Painting of the view manager's three controls: rows and cells of the report tree, cells of the
// thumbnail view, items of the list view with its data callbacks, check boxes, the skinned
// header, and the controls' own tips kept quiet (the panel shows its own). Every control paints
// an item with the same colours and font style (ResolveItemPaint), from what the panel answers.
#include <algorithm>

#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/clsQZImageList.h"
#include "models/list/clsColumnHeaders.h"
#include "models/views/frmLVSyncs.h"

namespace {

// Custom colours count as on when either the user-colour or the immersive-skin setting is set.
// ItemPaint passes this to ResolveItemPaint, and the list view uses it to decide whether to fill
// the focused item's selection bounds itself.
bool CustomColorsOn() { return GlobalSettings::Colors::UserColor || GlobalSettings::Colors::ImmersiveSkin; }

// Draws one system image-list icon at (X,Y), with Overlay stacked on top when it is non-negative.
// A null list or a negative Index draws nothing, not even the overlay. Ghosted blends only the
// base icon at 50%, and the overlay stays solid.
void DrawSysIcon(TCanvas& C, HIMAGELIST List, int Index, int Overlay, int X, int Y, bool Ghosted) {
  if (!List || Index < 0) return;
  UINT Style = ILD_TRANSPARENT | (Ghosted ? ILD_BLEND50 : 0);
  ImageList_DrawEx(List, Index, C.Handle(), X, Y, 0, 0, CLR_NONE, CLR_NONE, Style);
  if (Overlay >= 0) ImageList_DrawEx(List, Overlay, C.Handle(), X, Y, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
}

}  // namespace

// Selected, up-dir and folder states all come from the panel's query events. With no handler
// attached each one answers false, so an unhooked manager paints every item as plain, unselected
// and not a folder.
bool TfrmLVSyncsManager::ItemSelected(int ItemIndex) {
  bool S = false;
  if (OnQuerySelectedState) OnQuerySelectedState(ItemIndex, S);
  return S;
}

bool TfrmLVSyncsManager::ItemIsUpDir(int ItemIndex) {
  bool U = false;
  if (OnQueryIsUpDirDotDot) OnQueryIsUpDirDotDot(ItemIndex, U);
  return U;
}

bool TfrmLVSyncsManager::ItemIsFolder(int ItemIndex) {
  bool F = false;
  if (OnQueryFolderState) OnQueryFolderState(ItemIndex, F);
  return F;
}

// Returns the panel's text for one cell, or an empty string when no handler is attached.
std::wstring TfrmLVSyncsManager::CellText(int ItemIndex, int Column) {
  std::wstring T;
  if (OnLVQueryGetText) OnLVQueryGetText(ItemIndex, Column, T);
  return T;
}

// Gathers every input ResolveItemPaint needs: the global colour settings, the panel's per-item
// answers and the manager's current colour fields. Odd-line shading needs both WithOddLines and
// the OddLine setting, so the thumbnail and list views, which pass false, never stripe.
TItemPaint TfrmLVSyncsManager::ItemPaint(int ItemIndex, bool Focused, bool OddRow, TFontStyles BaseStyle,
                                         bool WithOddLines) {
  TItemPaintInput In;
  In.CustomColors = CustomColorsOn();
  In.OddLines = WithOddLines && GlobalSettings::Colors::OddLine;
  In.SelectedBold = GlobalSettings::Colors::SelectedBold;
  In.UnderlineFolders = GlobalSettings::General::UnderlineFolders;
  In.OddRow = OddRow;
  In.Selected = ItemSelected(ItemIndex);
  In.Focused = Focused;
  if (OnQueryBoldedState) OnQueryBoldedState(ItemIndex, In.Bolded);
  // The panel is asked about folders only when folders are underlined, because otherwise its
  // answer would go unused.
  In.Folder = In.UnderlineFolders && ItemIsFolder(ItemIndex);
  In.HasColorEvent = static_cast<bool>(OnLVQueryCustomColor);
  if (OnLVQueryCustomColor) {
    OnLVQueryCustomColor(ItemIndex, In.CustomColor);
    // Compression is asked only when the panel gives NoTextColor, that is, no colour of its own
    // for the item. It is never asked when there is no colour handler at all.
    if (In.CustomColor == NoTextColor && OnQueryIsNTFSCompressed) OnQueryIsNTFSCompressed(ItemIndex, In.Compressed);
  }
  In.BaseStyle = BaseStyle;
  In.Window = FColorWindowBackground;
  In.Text = ColorTexte;
  In.Selection = ColorSelection;
  In.BackSelection = ColorBackgrSelection;
  In.CurrText = ColorCurrTexte;
  In.CurrBack = ColorCurrBckGrTexte;
  In.Odd = ColorOdd;
  In.Compressed_ = ColorCompressed;
  return ResolveItemPaint(In);
}

// Picks the check-box image: 1 for a selected item, 0 for the hot item while no selection
// rectangle is shown, and -1 for none. Nothing shows when check boxes are off, the index is
// negative or the item is the up-dir entry. For example, a hot, unselected item 4 with no rubber
// band gives 0.
int TfrmLVSyncsManager::CheckBoxImage(int ItemIndex) {
  if (!GlobalSettings::Files::ShowCheckBoxes || ItemIndex < 0 || ItemIsUpDir(ItemIndex)) return -1;
  if (ItemSelected(ItemIndex)) return 1;
  if (ItemIndex == FHotItem && !SelRectShown()) return 0;
  return -1;
}

// The square is as wide as the check-state image, sits at the item's left edge and is centred
// vertically. A 20-pixel row with a 16-pixel image gives Top = top + 2.
RECT TfrmLVSyncsManager::GetCheckBoxRect(int ItemIndex) {
  RECT D = FSyncBase->GetDisplayRect(static_cast<unsigned>(ItemIndex));
  int S = VirtImgListCheckState->Width();
  int Top = D.top + (D.bottom - D.top - S) / 2;
  return RECT{D.left, Top, D.left + S, Top + S};
}

// Returns the item only when the point lies inside its check-box square, so a click elsewhere on
// the row gives -1.
int TfrmLVSyncsManager::CheckBoxHitTest(int X, int Y) {
  int I = FSyncBase->GetItemAt(X, Y);
  if (I < 0) return -1;
  RECT R = GetCheckBoxRect(I);
  POINT P{X, Y};
  return PtInRect(&R, P) ? I : -1;
}

// Uses the same centring as GetCheckBoxRect, but on the caller's rectangle. The drawn box and the
// hit-tested box therefore coincide only when ItemRect matches the item's display rect.
void TfrmLVSyncsManager::DrawCheckBox(TCanvas& Canvas, int ItemIndex, const RECT& ItemRect) {
  int Image = CheckBoxImage(ItemIndex);
  if (Image < 0) return;
  int S = VirtImgListCheckState->Width();
  VirtImgListCheckState->Draw(Canvas, ItemRect.left, ItemRect.top + (ItemRect.bottom - ItemRect.top - S) / 2, Image);
}

// Wires the paint, data, hint and focus events of all three controls. Each handler captures this
// and a control pointer, and the tree, view and list controls are dereferenced here, so they must
// already exist.
void TfrmLVSyncsManager::HookPainting() {
  // ---- Report tree ----
  TVirtualDrawTree* T = VirtualTree;
  T->OnInitNode = [this](TBaseVirtualTree*, PVirtualNode Parent, PVirtualNode Node, TVirtualNodeInitStates&) {
    // Only top-level nodes are announced to the panel, by node index.
    if (!Parent && OnLVQueryInitItem) OnLVQueryInitItem(static_cast<int>(Node->Index));
  };
  T->OnBeforeCellPaint = [this, T](TBaseVirtualTree*, TCanvas& C, PVirtualNode N, TColumnIndex, TVTCellPaintMode Mode,
                                   const RECT& Cell, RECT&) {
    // Only the cpmPaint pass fills the background; every other mode leaves the cell untouched.
    if (Mode != cpmPaint) return;
    ApplyInterfaceFont(C.Font());
    TVTColors& Col = T->Colors();
    // All four selection colours are set to the current-item background, and only when they
    // differ. This keeps the tree's own selection drawing in line with the custom focus colour.
    if (Col.FocusedSelectionColor != ColorCurrBckGrTexte) {
      Col.FocusedSelectionColor = Col.FocusedSelectionBorderColor = ColorCurrBckGrTexte;
      Col.UnfocusedSelectionColor = Col.UnfocusedSelectionBorderColor = ColorCurrBckGrTexte;
    }
    int I = static_cast<int>(N->Index);
    int Row = T->VisibleRowOf(N);
    // Row & 1 takes the visible row position, not the node index, so hidden rows don't break the
    // alternating stripes.
    TItemPaint P = ItemPaint(I, N == T->FocusedNode(), Row & 1, C.Font().Style(), true);
    // The cell's content is drawn right after with the same answers.
    FCellPaintNode = N;
    FCellPaint = P;
    C.Brush().SetStyle(bsSolid);
    C.Brush().SetColor(P.Background);
    C.FillRect(Cell);
  };
  T->OnDrawNode = [this, T](TBaseVirtualTree*, const TVTPaintInfo& PI) {
    TCanvas& C = *PI.Canvas;
    int I = static_cast<int>(PI.Node->Index);
    // Reuses the answers cached by OnBeforeCellPaint when the node matches, otherwise asks again.
    // The cache is cleared at once, so it serves at most one draw.
    TItemPaint P = PI.Node == FCellPaintNode ? FCellPaint
                                             : ItemPaint(I, PI.Node == T->FocusedNode(), T->VisibleRowOf(PI.Node) & 1,
                                                         T->Font().Style(), true);
    FCellPaintNode = nullptr;
    C.Font().SetColor(P.TextColor);
    C.Font().SetStyle(P.Style);
    C.Brush().SetStyle(bsClear);
    RECT R = PI.ContentRect;
    // Large report mode draws only in column 0. It places a thumbnail square of the scaled
    // thumbnail size at the left, the small icon in that square's top-right corner, inset 3 scaled
    // pixels, and wrapped text to its right.
    if (FViewMode == vmReportLarge) {
      if (PI.Column > 0) return;
      int E = ScaledPixel(GlobalSettings::Thumbnails::Size);
      RECT Square{PI.CellRect.left, PI.CellRect.top, PI.CellRect.left + E, PI.CellRect.top + E};
      if (OnLVQueryThumbnail) OnLVQueryThumbnail(I, Square, C);
      bool Ghosted = false;
      int Icon = -1, Overlay = -1;
      if (OnLVQueryImageIndex) {
        // The first query gives the base icon and its ghosting. The second, with the overlay flag
        // set, gives the overlay index, and its ghost flag is discarded.
        OnLVQueryImageIndex(I, 0, false, Ghosted, Icon);
        bool G2 = false;
        OnLVQueryImageIndex(I, 0, true, G2, Overlay);
      }
      int IconSize = SysImageListSmall().Width();
      DrawSysIcon(C, SysImageListSmall().Handle(), Icon, Overlay, Square.right - ScaledPixel(3) - IconSize,
                  Square.top + ScaledPixel(3), Ghosted);
      std::wstring Text;
      if (OnLVQueryGetTooltip) OnLVQueryGetTooltip(I, Text);
      // When the panel gives no tooltip text, the lines pair every header column's title with the
      // item's text for that column.
      if (Text.empty()) {
        std::vector<std::wstring> Titles, Texts;
        TVTHeader& H = T->Header();
        for (int K = 0; K < H.Count(); ++K) {
          Titles.push_back(H.Columns(K)->Text());
          Texts.push_back(CellText(I, K));
        }
        Text = LargeReportLines(Titles, Texts);
      }
      RECT TR{PI.CellRect.left + E + T->TextMargin(), PI.CellRect.top + ScaledPixel(2),
              PI.CellRect.right - T->TextMargin(), PI.CellRect.bottom - ScaledPixel(2)};
      C.DrawText(Text, TR, DT_WORD_ELLIPSIS | DT_NOPREFIX | DT_WORDBREAK);
      return;
    }
    // A normal report cell is inset by the text margin on both sides, with one extra pixel off the
    // right and bottom. Its text is drawn on one line, bottom-aligned, and right-aligned when the
    // column is right-justified.
    std::wstring S = CellText(I, PI.Column);
    R.left += T->TextMargin();
    R.right -= T->TextMargin() + 1;
    R.bottom -= 1;
    if (R.right <= R.left) return;
    // ShortenString runs only when the measured text is wider than the room left, and nothing is
    // drawn when the margins leave no width.
    if (C.TextWidth(S) > R.right - R.left) S = ShortenString(C.Handle(), S, R.right - R.left);
    UINT Flags = DT_SINGLELINE | DT_NOPREFIX | DT_BOTTOM;
    TVirtualTreeColumn* Col = PI.Column >= 0 ? T->Header().Columns(PI.Column) : nullptr;
    if (Col && Col->Alignment() == taRightJustify) Flags |= DT_RIGHT;
    C.DrawText(S, R, Flags);
  };
  T->OnGetImageIndex = [this](TBaseVirtualTree*, PVirtualNode N, TVTImageKind Kind, TColumnIndex Column, bool& Ghosted,
                              int& Index) {
    Index = -1;
    // In large report mode the tree gets -1 because OnDrawNode draws the icons itself. State
    // images are never supplied, since DrawCheckBox draws the check boxes.
    if (FViewMode == vmReportLarge || Kind == ikState || !OnLVQueryImageIndex) return;
    OnLVQueryImageIndex(static_cast<int>(N->Index), Column, Kind == ikOverlay, Ghosted, Index);
  };
  T->OnAfterCellPaint = [this](TBaseVirtualTree*, TCanvas& C, PVirtualNode N, TColumnIndex Column, const RECT& Cell) {
    if (OnQueryAfterNodePaint) OnQueryAfterNodePaint(static_cast<int>(N->Index), C, Cell, Column);
  };
  T->OnAfterItemPaint = [this, T](TBaseVirtualTree*, TCanvas& C, PVirtualNode N, const RECT& ItemRect) {
    // The focus rectangle is drawn only while the tree has focus. It is clipped to the header's
    // total width so it stops at the last column.
    if (N == T->FocusedNode() && T->Focused()) {
      RECT F = ItemRect;
      F.right = std::min<LONG>(F.right, F.left + T->Header().TotalWidth());
      C.Brush().SetStyle(bsSolid);
      C.DrawFocusRect(F);
    }
    DrawCheckBox(C, static_cast<int>(N->Index), ItemRect);
  };
  T->OnGetNodeWidth = [this, T](TBaseVirtualTree*, TCanvas& C, PVirtualNode N, TColumnIndex Column, int& W) {
    int I = static_cast<int>(N->Index);
    // The item is initialised before measuring so its text is available. The width is the text
    // width plus one margin on each side.
    if (OnLVQueryInitItem) OnLVQueryInitItem(I);
    W = C.TextWidth(CellText(I, Column)) + 2 * T->TextMargin();
  };
  T->OnHeaderClick = [this](TBaseVirtualTree*, const TVTHeaderHitInfo& HI) {
    if (OnLVQueryHeaderClick) OnLVQueryHeaderClick(HI.Column, HI.Button, HI.Shift, HI.X, HI.Y);
  };
  T->OnHeaderDrawQueryElements = [](TBaseVirtualTree*, TColumnIndex, THeaderPaintElements& E) {
    // The default skin custom-draws no header elements. Any other skin has its background drawn by
    // OnAdvancedHeaderDraw.
    E = SkinManager().IsDefaultSkin() ? 0u : static_cast<unsigned>(hpeBackground);
  };
  T->OnAdvancedHeaderDraw = [T](TBaseVirtualTree*, TCanvas& C, TColumnIndex, const RECT& R, bool Hot, bool Pressed,
                                THeaderPaintElements) {
    TSpTBXSkinStatesType S = Pressed ? sknsPushed : Hot ? sknsHotTrack : sknsNormal;
    // When the skin draws no background, the header is filled with the skin's body colour, falling
    // back to clBtnFace. The header font colours then follow the skin's normal and hot-track text
    // colours.
    if (!SpDrawSkinBackground(C, R, skncHeader, S)) {
      C.Brush().SetStyle(bsSolid);
      C.Brush().SetColor(SkinBodyColor(skncHeader, S, clBtnFace));
      C.FillRect(R);
    }
    T->Colors().HeaderFontColor = SkinTextColor(skncHeader, sknsNormal);
    T->Colors().HeaderHotColor = SkinTextColor(skncHeader, sknsHotTrack);
  };
  T->OnGetHint = [this](TBaseVirtualTree*, PVirtualNode N, TColumnIndex Column, std::wstring& Hint) {
    // The tree's own hint is always emptied. The panel is only told which item wants an infotip,
    // and it shows that tip itself.
    Hint.clear();
    if (N && Column >= 0 && OnLVQueryDisplayInfotip) OnLVQueryDisplayInfotip(static_cast<int>(N->Index));
  };
  T->OnFocusChanging = [this](TBaseVirtualTree*, PVirtualNode Old, PVirtualNode, TColumnIndex, TColumnIndex NewColumn,
                              bool& Allowed) {
    // Focus may move only to a real column or to no column. The old index is kept so that
    // OnFocusChanged can report the pair.
    Allowed = NewColumn >= 0 || NewColumn == NoColumn;
    FPreviousIndexFocused = Old ? static_cast<int>(Old->Index) : -1;
  };
  T->OnFocusChanged = [this](TBaseVirtualTree*, PVirtualNode N, TColumnIndex) {
    int New = N ? static_cast<int>(N->Index) : -1;
    // FocusChanged fires only when the focused index really changes.
    if (New != FPreviousIndexFocused) FocusChanged(FPreviousIndexFocused, New);
  };

  // ---- Thumbnail view ----
  TrkView* V = SmartView;
  V->OnCellPaint = [this, V](TrkView*, TCanvas& C, const RECT& Cell, int I, TsvItemState State, bool& DefaultDraw) {
    // The view's default drawing is always replaced, in this order: background, thumbnail, icon,
    // caption, check box, focus rectangle, then the panel's after-paint hook.
    DefaultDraw = false;
    C.Font().SetStyle(V->Font().Style());
    ApplyInterfaceFont(C.Font());
    if (OnLVQueryInitItem) OnLVQueryInitItem(I);
    // An item counts as focused when it is the manager's focused index or when the view flags it
    // as focused.
    bool Focused = I == FSyncBase->GetFocusedItemIndex() || (State & svFocused);
    TItemPaint P = ItemPaint(I, Focused, false, V->Font().Style(), false);
    C.Brush().SetStyle(bsSolid);
    C.Brush().SetColor(P.Background);
    C.FillRect(Cell);
    // In thumbnail mode a band of 20 scaled pixels at the bottom of the cell holds the caption,
    // and the thumbnail gets the rest.
    const int Band = ScaledPixel(20);
    if (FViewMode == vmThumbs && OnLVQueryThumbnail) {
      RECT Thumb = Cell;
      Thumb.bottom -= Band;
      OnLVQueryThumbnail(I, Thumb, C);
    }
    bool Ghosted = false, G2 = false;
    int Icon = -1, Overlay = -1;
    if (OnLVQueryImageIndex) {
      OnLVQueryImageIndex(I, 0, false, Ghosted, Icon);
      OnLVQueryImageIndex(I, 0, true, G2, Overlay);
    }
    // Icon mode centres the extra-large icon 6 scaled pixels below the cell top. Other modes put
    // the small icon in the top-right corner, inset 3 scaled pixels.
    if (FViewMode == vmIcon) {
      TQZImageList& L = SysImageListExtraLarge();
      DrawSysIcon(C, L.Handle(), Icon, Overlay, (Cell.left + Cell.right - L.Width()) / 2, Cell.top + ScaledPixel(6),
                  Ghosted);
    } else {
      TQZImageList& L = SysImageListSmall();
      DrawSysIcon(C, L.Handle(), Icon, Overlay, Cell.right - ScaledPixel(3) - L.Width(), Cell.top + ScaledPixel(3),
                  Ghosted);
    }
    C.Font().SetColor(P.TextColor);
    C.Font().SetStyle(P.Style);
    C.Brush().SetStyle(bsClear);
    std::wstring S = CellText(I, 0);
    if (FViewMode == vmThumbs) {
      RECT TR{Cell.left + ScaledPixel(2), Cell.bottom - Band, Cell.right - ScaledPixel(2), Cell.bottom};
      C.DrawText(S, TR, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    } else {
      // Outside thumbnail mode the caption starts below the extra-large icon's height plus the
      // same 6-pixel inset, and it may wrap.
      RECT TR{Cell.left + ScaledPixel(2), Cell.top + SysImageListExtraLarge().Height() + ScaledPixel(6),
              Cell.right - ScaledPixel(2), Cell.bottom};
      C.DrawText(S, TR, DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX | DT_EDITCONTROL);
    }
    DrawCheckBox(C, I, Cell);
    if (Focused && V->Focused()) {
      C.Brush().SetStyle(bsSolid);
      C.DrawFocusRect(Cell);
    }
    if (OnQueryAfterNodePaint) OnQueryAfterNodePaint(I, C, Cell, 0);
  };
  V->OnFocusChanged = [this, V](TrkView*, int Old, int New) {
    // When focus would drop to none while the old item still exists, focus is put back on that
    // item and no change is reported.
    if (New < 0 && Old >= 0 && Old < V->ItemCount()) {
      V->SetViewIdx(Old);
      return;
    }
    FPreviousIndexFocused = Old;
    if (Old != New) FocusChanged(Old, New);
  };

  // ---- List view ----
  TListView* L = WinListView;
  L->OnData = [this](TListView*, TListItem& It) {
    // Supplies the virtual item's caption, icon, overlay and ghosting, shown as cut. The state
    // image follows the same rule as CheckBoxImage.
    int I = It.Index;
    It.Caption = CellText(I, 0);
    bool Ghosted = false, G2 = false;
    int Icon = -1, Overlay = -1;
    if (OnLVQueryImageIndex) {
      OnLVQueryImageIndex(I, 0, false, Ghosted, Icon);
      OnLVQueryImageIndex(I, 0, true, G2, Overlay);
    }
    It.ImageIndex = Icon;
    It.OverlayIndex = Overlay;
    It.Cut = Ghosted;
    It.StateIndex = -1;
    if (GlobalSettings::Files::ShowCheckBoxes && !ItemIsUpDir(I))
      It.StateIndex = ItemSelected(I) ? 1 : (I == FHotItem && !SelRectShown()) ? 0 : -1;
  };
  L->OnDataHint = [this](TListView* LV, int From, int To) {
    // Pre-initialises the requested range. It is skipped when the range starts below zero or runs
    // past the item count.
    if (!OnLVQueryInitItem || From < 0 || To >= LV->ItemsCount()) return;
    for (int I = From; I <= To; ++I) OnLVQueryInitItem(I);
  };
  L->OnCustomDrawItem = [this](TListView* LV, TCanvas& C, int I, TItemStates& State, TCustomDrawStage Stage,
                               bool& DefaultDraw) {
    DefaultDraw = true;
    if (Stage == cdPrePaint) {
      // The control's own selected and focused states are cleared so Windows paints no selection.
      // The colours come from ItemPaint instead.
      State &= ~static_cast<unsigned>(isSelected);
      bool Focused = I == LV->ItemFocused();
      State &= ~static_cast<unsigned>(isFocused);
      TItemPaint P = ItemPaint(I, Focused, false, LV->Font().Style(), false);
      C.Font().SetColor(P.TextColor);
      C.Font().SetStyle(P.Style);
      C.Brush().SetColor(P.Background);
      // With custom colours on, the focused item's selection bounds are filled by hand with the
      // resolved background.
      if (Focused && CustomColorsOn()) {
        RECT S = LV->DisplayRect(I, drSelectBounds);
        C.Brush().SetStyle(bsSolid);
        C.FillRect(S);
      }
      return;
    }
    // Every stage other than pre-paint draws the check box and the panel's after-paint hook over
    // the item's full bounds.
    RECT B = LV->DisplayRect(I, drBounds);
    DrawCheckBox(C, I, B);
    if (OnQueryAfterNodePaint) OnQueryAfterNodePaint(I, C, B, 0);
  };
  L->OnInfoTip = [this](TListView*, int I, std::wstring& Tip) {
    Tip.clear();
    if (OnLVQueryDisplayInfotip) OnLVQueryDisplayInfotip(I);
  };
  L->OnChange = [this, L](TListView*, int) {
    int Now = L->ItemFocused();
    // Only a real change of the focused item goes further, and the new value is recorded even when
    // it is -1. FocusChanged needs both an old and a new item, so moving from no focus to an item
    // only resets FPreviousIndexFocused to -1.
    if (Now == FLastListViewFocus) return;
    int Old = FLastListViewFocus;
    FLastListViewFocus = Now;
    if (Now >= 0) {
      FPreviousIndexFocused = Old;
      if (Old >= 0 && Old != Now) FocusChanged(Old, Now);
    }
  };
}
