// The report and tree control's columns and header: column properties, order and widths, the
// header's options and sort column (painting it is in VirtualTreesPaint.cpp). VirtualTrees.h
// says how the control is built.
#include "platform/vtree/VirtualTrees.h"

#include <algorithm>

#include "platform/vtree/VirtualTreesDetail.h"

using namespace vtree_detail;

// ---------------------------------------------------------------------------------------------
// Columns and header
// ---------------------------------------------------------------------------------------------

void TVirtualTreeColumn::SetText(const std::wstring& Value) {
  FText = Value;
  FOwner.Changed();
}

void TVirtualTreeColumn::SetWidth(int Value) {
  // The upper bound is never below FMinWidth, so std::clamp always gets a valid range and the
  // minimum wins when the two conflict: with min 20 and max 10, any Value becomes 20. An unchanged
  // width returns before Changed and OnColumnResize.
  Value = std::clamp(Value, FMinWidth, std::max(FMinWidth, FMaxWidth));
  if (Value == FWidth) return;
  FWidth = Value;
  FOwner.Changed();
  // The resize event fires after Changed has already updated the scroll bars.
  if (FOwner.FTree.OnColumnResize) FOwner.FTree.OnColumnResize(&FOwner.FTree, FIndex);
}

void TVirtualTreeColumn::SetMinWidth(int Value) {
  FMinWidth = std::max(0, Value);
  // Raising the minimum above the current width widens the column through SetWidth, which also
  // fires OnColumnResize.
  if (FWidth < FMinWidth) SetWidth(FMinWidth);
}

void TVirtualTreeColumn::SetMaxWidth(int Value) {
  // The maximum is kept at or above the minimum, so a smaller Value is raised to FMinWidth.
  FMaxWidth = std::max(FMinWidth, Value);
  if (FWidth > FMaxWidth) SetWidth(FMaxWidth);
}

void TVirtualTreeColumn::SetPosition(int Value) {
  // Hidden columns are included, so positions stay unique and dense across all columns.
  std::vector<TColumnIndex> Order = FOwner.PositionOrder(false);
  Order.erase(std::find(Order.begin(), Order.end(), FIndex));
  // The upper bound is the count after removal, which places the column last. With A0 B1 C2,
  // C.SetPosition(0) gives the order C, A, B and then the positions C0 A1 B2.
  Value = std::clamp(Value, 0, static_cast<int>(Order.size()));
  Order.insert(Order.begin() + Value, FIndex);
  for (size_t i = 0; i < Order.size(); ++i)
    FOwner.FColumns[static_cast<size_t>(Order[i])]->FPosition = static_cast<int>(i);
  FOwner.Changed();
}

void TVirtualTreeColumn::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  FOwner.Changed();
}

void TVirtualTreeColumn::SetOptions(TVTColumnOptions Value) {
  FOptions = Value;
  FOwner.Changed();
}

void TVirtualTreeColumn::SetVisible(bool Value) {
  SetOptions(Value ? (FOptions | coVisible) : (FOptions & ~coVisible));
}

void TVirtualTreeColumn::SetImageIndex(int Value) {
  // The sort arrow is set on every column after every sort: a column that keeps its image
  // needs no new layout nor paint.
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  FOwner.Changed();
}

int TVirtualTreeColumn::Left() const {
  // Hidden columns have no left edge. Otherwise X is the summed widths of the visible columns
  // placed before this one.
  if (!Visible()) return -1;
  int X = 0;
  for (auto& C : FOwner.FColumns)
    if (C->Visible() && C->FPosition < FPosition) X += C->FWidth;
  return X;
}

TVirtualTreeColumn* TVTHeader::Columns(TColumnIndex Index) const {
  // An out-of-range index gives nullptr rather than failing.
  if (Index < 0 || Index >= Count()) return nullptr;
  return FColumns[static_cast<size_t>(Index)].get();
}

TVirtualTreeColumn* TVTHeader::Add() {
  auto C = std::unique_ptr<TVirtualTreeColumn>(new TVirtualTreeColumn(*this));
  // The new column's index and position both equal the old count, so it is added last.
  C->FIndex = Count();
  C->FPosition = Count();
  FColumns.push_back(std::move(C));
  Changed();
  return FColumns.back().get();
}

void TVTHeader::ClearColumns() {
  FColumns.clear();
  // Changed then sets the main column to NoColumn, because Count() is 0.
  FSortColumn = NoColumn;
  Changed();
}

TColumnIndex TVTHeader::ColumnAtPosition(int Position) const {
  for (auto& C : FColumns)
    if (C->FPosition == Position) return C->FIndex;
  return -1;
}

std::vector<TColumnIndex> TVTHeader::PositionOrder(bool VisibleOnly) const {
  std::vector<TColumnIndex> R;
  for (auto& C : FColumns)
    if (!VisibleOnly || C->Visible()) R.push_back(C->FIndex);
  std::sort(R.begin(), R.end(), [this](TColumnIndex A, TColumnIndex B) {
    // The sort relies on unique FPosition values, which SetPosition and Add keep.
    return FColumns[static_cast<size_t>(A)]->FPosition < FColumns[static_cast<size_t>(B)]->FPosition;
  });
  return R;
}

int TVTHeader::TotalWidth() const {
  int W = 0;
  for (auto& C : FColumns)
    if (C->Visible()) W += C->FWidth;
  return W;
}

TColumnIndex TVTHeader::ColumnAtX(int X) const {
  if (X < 0) return NoColumn;
  int Left = 0;
  for (TColumnIndex I : PositionOrder()) {
    int W = FColumns[static_cast<size_t>(I)]->FWidth;
    // Widths are accumulated in position order. With widths 50 and 30, X=60 fails the first test
    // (60<50), then Left becomes 50 and 60<80 picks the second column. An X past the total width
    // gives NoColumn.
    if (X < Left + W) return I;
    Left += W;
  }
  return NoColumn;
}

void TVTHeader::EndUpdate() {
  // Unbalanced calls are ignored, and only the outermost EndUpdate runs the deferred Changed.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TVTHeader::SetOptions(TVTHeaderOptions Value) {
  FOptions = Value;
  Changed();
}

void TVTHeader::SetHeight(int Value) {
  FHeight = std::max(0, Value);
  Changed();
}

void TVTHeader::SetMainColumn(TColumnIndex Value) {
  FMainColumn = Value;
  Changed();
}

void TVTHeader::SetSortColumn(TColumnIndex Value) {
  FSortColumn = Value;
  Changed();
}

void TVTHeader::SetSortDirection(TSortDirection Value) {
  FSortDirection = Value;
  Changed();
}

void TVTHeader::Changed() {
  // While updating, the main-column repair, scroll bars and invalidation all wait for EndUpdate.
  if (FUpdateCount) return;
  // The main column is kept valid. With 3 columns, 5 becomes 0 and -1 becomes 0. With none, it
  // becomes NoColumn.
  if (FMainColumn >= Count()) FMainColumn = Count() > 0 ? 0 : NoColumn;
  if (FMainColumn < 0 && Count() > 0) FMainColumn = 0;
  FTree.UpdateScrollBars();
  // The tree's EndUpdate paints it all (each invalidation costs a call to the window system).
  if (!FTree.Updating()) FTree.Invalidate();
}
