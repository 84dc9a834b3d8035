#pragma once
// TrkView: a grid of cells of one size (thumbnails, large icons) over virtual items 0 .. count-1.
// Nothing is kept per item but one selection bit; cells are drawn on demand, only those in view,
// by the owner (OnCellPaint) or from the owner's bitmap and caption (OnGetBitmap, OnGetCaption).
// Cells flow left to right in rows; the view scrolls vertically.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"

enum TsvItemStateFlag : unsigned { svSelected = 1, svFocused = 2, svHot = 4 };
using TsvItemState = unsigned;

class TrkView : public TCustomControl {
 public:
  explicit TrkView(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TrkView"; }

  // Items and layout -------------------------------------------------------------------------------
  int ItemCount() const { return FCount; }
  // Sets the number of items and recomputes the layout. The items are a new list: selection,
  // focus and hot item are cleared (no events; the owner that set the count knows).
  void SetItemCount(int Value);
  int CellWidth() const { return FCellWidth; }
  int CellHeight() const { return FCellHeight; }
  void SetCellSize(int Width, int Height);
  // Gap between cells and around them.
  int CellSpace() const { return FCellSpace; }
  void SetCellSpace(int Value);
  // Spreads the width left over by whole cells among the gaps.
  bool AutoAdjustCells() const { return FAutoAdjust; }
  void SetAutoAdjustCells(bool Value);
  // The band at the bottom of a cell that holds its caption (default drawing).
  int CaptionHeight = 20;
  int ColumnCount() const { return FCols; }
  int RowCount() const;
  // Recomputes the layout (after a resize or a cell size change).
  void CalcView();

  // Geometry (cell rectangles in content coordinates, display rectangles in client ones)
  RECT CellRect(int Index) const;
  RECT DisplayRect(int Index) const;
  int ItemAtXY(int X, int Y) const;  // client point, -1 none
  int VScrollPos() const { return FOffsetY; }
  void SetVScrollPos(int Value);
  int HScrollPos() const { return FOffsetX; }
  void SetHScrollPos(int Value);
  int ContentHeight() const;
  void MakeVisible(int Index);
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void InvalidateItem(int Index);

  // Selection and focus -----------------------------------------------------------------------------
  int ViewIdx() const { return FFocused; }  // focused item, -1 none
  void SetViewIdx(int Value);
  bool Selected(int Index) const;
  void SetSelected(int Index, bool Value);
  int SelCount() const { return FSelCount; }
  void ClearSelection();
  void SelectAll();
  void SelectRange(int From, int To, bool AddToSelection);
  bool MultiSelect = true;
  bool CellSelect = true;  // clicks and keys select (otherwise they only focus)
  bool HotTracking = true;
  bool RubberBand = true;
  int HotIdx() const { return FHot; }

  // Colours of the default drawing
  TColor SelectionColor = clHighlight;
  TColor SelectionTextColor = clHighlightText;
  TColor HotColor = clBtnFace;

  // Events ----------------------------------------------------------------------------------------
  // Draws one cell; DefaultDraw true afterwards also runs the default drawing.
  std::function<void(TrkView* Sender, TCanvas& Canvas, const RECT& Cell, int Index, TsvItemState State,
                     bool& DefaultDraw)>
      OnCellPaint;
  std::function<TBitmap*(TrkView* Sender, int Index)> OnGetBitmap;
  std::function<std::wstring(TrkView* Sender, int Index)> OnGetCaption;
  std::function<void(TrkView* Sender, int OldIndex, int NewIndex)> OnFocusChanged;
  std::function<void(TrkView* Sender)> OnSelectionChange;
  std::function<void(TrkView* Sender, int Index)> OnItemDblClick;  // -1 on empty space

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool DoKeyDown(WORD& Key, TShiftState Shift) override;
  void DoEnter() override;
  void DoExit() override;

 private:
  void DefaultPaintCell(TCanvas& C, const RECT& R, int Index, TsvItemState State);
  void UpdateScrollBar();
  void ScrollTo(int Y);
  void MoveFocus(int Index, TShiftState Shift);
  void UpdateRubber(int X, int Y);
  int GapX() const;

  int FCount = 0;
  int FCellWidth = 128, FCellHeight = 148, FCellSpace = 6;
  bool FAutoAdjust = true;
  int FCols = 1;
  int FOffsetY = 0, FOffsetX = 0;
  int FFocused = -1, FHot = -1, FAnchor = -1;
  std::vector<bool> FSel;
  int FSelCount = 0;
  int FUpdateCount = 0;
  bool FInScroll = false;
  // Rubber band, in content coordinates
  bool FRubber = false, FRubberMoved = false, FInMouseUp = false;
  POINT FRubberStart{0, 0}, FRubberNow{0, 0};
  std::vector<bool> FRubberBase;
};
