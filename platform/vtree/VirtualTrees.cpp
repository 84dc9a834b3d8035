#include "platform/vtree/VirtualTrees.h"

#include "platform/ui/Forms.h"

#include <algorithm>

namespace {
constexpr UINT_PTR kEditTimer = 1;
constexpr UINT_PTR kSearchTimer = 2;
// Posted to itself: the scroll bars changed without being drawn are drawn now, unless rows still
// wait for their paint (which posts it again).
constexpr UINT kDrawBarsMsg = WM_APP + 0x3B0;
constexpr int kDividerSlop = 3;
constexpr int kCheckSize = 13;

RECT MakeRect(int L, int T, int R, int B) { return RECT{L, T, R, B}; }
int LParamX(LPARAM L) { return static_cast<short>(LOWORD(L)); }
int LParamY(LPARAM L) { return static_cast<short>(HIWORD(L)); }
}  // namespace

std::wstring ShortenString(HDC DC, const std::wstring& S, int Width) {
  SIZE Sz{};
  if (S.empty() || Width <= 0) return Width <= 0 ? std::wstring() : S;
  GetTextExtentPoint32W(DC, S.c_str(), static_cast<int>(S.size()), &Sz);
  if (Sz.cx <= Width) return S;
  const std::wstring Dots = L"...";
  GetTextExtentPoint32W(DC, Dots.c_str(), 3, &Sz);
  int Room = Width - Sz.cx;
  if (Room <= 0) return std::wstring();
  int Fit = 0;
  GetTextExtentExPointW(DC, S.c_str(), static_cast<int>(S.size()), Room, &Fit, nullptr, &Sz);
  return S.substr(0, static_cast<size_t>(Fit)) + Dots;
}

// ---------------------------------------------------------------------------------------------
// Columns and header
// ---------------------------------------------------------------------------------------------

void TVirtualTreeColumn::SetText(const std::wstring& Value) {
  FText = Value;
  FOwner.Changed();
}

void TVirtualTreeColumn::SetWidth(int Value) {
  Value = std::clamp(Value, FMinWidth, std::max(FMinWidth, FMaxWidth));
  if (Value == FWidth) return;
  FWidth = Value;
  FOwner.Changed();
  if (FOwner.FTree.OnColumnResize) FOwner.FTree.OnColumnResize(&FOwner.FTree, FIndex);
}

void TVirtualTreeColumn::SetMinWidth(int Value) {
  FMinWidth = std::max(0, Value);
  if (FWidth < FMinWidth) SetWidth(FMinWidth);
}

void TVirtualTreeColumn::SetMaxWidth(int Value) {
  FMaxWidth = std::max(FMinWidth, Value);
  if (FWidth > FMaxWidth) SetWidth(FMaxWidth);
}

void TVirtualTreeColumn::SetPosition(int Value) {
  std::vector<TColumnIndex> Order = FOwner.PositionOrder(false);
  Order.erase(std::find(Order.begin(), Order.end(), FIndex));
  Value = std::clamp(Value, 0, static_cast<int>(Order.size()));
  Order.insert(Order.begin() + Value, FIndex);
  for (size_t i = 0; i < Order.size(); ++i) FOwner.FColumns[static_cast<size_t>(Order[i])]->FPosition = static_cast<int>(i);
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

void TVirtualTreeColumn::SetVisible(bool Value) { SetOptions(Value ? (FOptions | coVisible) : (FOptions & ~coVisible)); }

void TVirtualTreeColumn::SetImageIndex(int Value) {
  // The sort arrow is set on every column after every sort: a column that keeps its image
  // needs no new layout nor paint.
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  FOwner.Changed();
}

int TVirtualTreeColumn::Left() const {
  if (!Visible()) return -1;
  int X = 0;
  for (auto& C : FOwner.FColumns)
    if (C->Visible() && C->FPosition < FPosition) X += C->FWidth;
  return X;
}

TVirtualTreeColumn* TVTHeader::Columns(TColumnIndex Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FColumns[static_cast<size_t>(Index)].get();
}

TVirtualTreeColumn* TVTHeader::Add() {
  auto C = std::unique_ptr<TVirtualTreeColumn>(new TVirtualTreeColumn(*this));
  C->FIndex = Count();
  C->FPosition = Count();
  FColumns.push_back(std::move(C));
  Changed();
  return FColumns.back().get();
}

void TVTHeader::ClearColumns() {
  FColumns.clear();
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
    if (X < Left + W) return I;
    Left += W;
  }
  return NoColumn;
}

void TVTHeader::EndUpdate() {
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
  if (FUpdateCount) return;
  if (FMainColumn >= Count()) FMainColumn = Count() > 0 ? 0 : NoColumn;
  if (FMainColumn < 0 && Count() > 0) FMainColumn = 0;
  FTree.UpdateScrollBars();
  // The tree's EndUpdate paints it all (each invalidation costs a call to the window system).
  if (!FTree.Updating()) FTree.Invalidate();
}

// ---------------------------------------------------------------------------------------------
// In-place editor
// ---------------------------------------------------------------------------------------------

TVTEdit::TVTEdit(TBaseVirtualTree& Tree) : TEdit(&Tree), FTree(Tree) { AutoSelect = false; }

bool TVTEdit::WantsKey(WORD Key) {
  if (Key == VK_RETURN || Key == VK_ESCAPE) return true;
  return TEdit::WantsKey(Key);
}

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

bool TVTEdit::DoKeyPress(wchar_t& Key) {
  if (Key == L'\r' || Key == 27) return true;  // no beep
  return TEdit::DoKeyPress(Key);
}

void TVTEdit::DoExit() {
  TEdit::DoExit();
  // Leaving the box keeps what was typed.
  if (FTree.IsEditing() && !FTree.FEndingEdit) FTree.EndEditNode();
}

// ---------------------------------------------------------------------------------------------
// Tree: construction
// ---------------------------------------------------------------------------------------------

TBaseVirtualTree::TBaseVirtualTree(TComponent* AOwner) : TCustomControl(AOwner), FHeader(*this) {
  FRoot.States = vsVisible | vsExpanded | vsInitialized | vsChildrenInitialized;
  SetColor(clWindow);
  SetTabStop(true);
  FWidth = 200;
  FHeight = 150;
}

TBaseVirtualTree::~TBaseVirtualTree() {
  // Owners free what they keep in node data while the tree still knows its nodes.
  BeginDestroy();
  FEditNode = nullptr;
  for (auto It = FRoot.Made.begin(); It != FRoot.Made.end(); ++It) FreeNode(It->second);
  FRoot.Made.clear();
}

void TBaseVirtualTree::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.ClassStyle |= CS_DBLCLKS;
}

void TBaseVirtualTree::InitWnd() {
  TCustomControl::InitWnd();
  FBarV = FBarH = TBarState{};
  UpdateScrollBars();
}

void TBaseVirtualTree::Notification(TComponent* AComponent) {
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FStateImages) FStateImages = nullptr;
  if (AComponent == CheckImages) CheckImages = nullptr;
  if (AComponent == FHeader.Images) FHeader.Images = nullptr;
  if (AComponent == FEditor) {
    FEditor = nullptr;
    FEditNode = nullptr;
  }
  TCustomControl::Notification(AComponent);
}

void TBaseVirtualTree::DrawListImage(int Index, HDC DC, int X, int Y, UINT Style) {
  if (!ImagesAreStable) {
    ImageList_DrawEx(FImages->Handle(), Index, DC, X, Y, 0, 0, CLR_NONE, CLR_NONE, Style);
    return;
  }
  if (!FImageCache) FImageCache = std::make_unique<TStableImageCache>();
  FImageCache->Draw(FImages->Handle(), Index, DC, X, Y, Style);
}

void TBaseVirtualTree::SetImages(TCustomImageList* Value) {
  FImages = Value;
  if (FImageCache) FImageCache->Clear();
  if (Value) FreeNotification(Value);
  Invalidate();
}

void TBaseVirtualTree::SetStateImages(TCustomImageList* Value) {
  FStateImages = Value;
  if (Value) FreeNotification(Value);
  Invalidate();
}

void TBaseVirtualTree::SetPaintOptions(unsigned Value) {
  FOptions.PaintOptions = Value;
  Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------------------------

int TBaseVirtualTree::NodeRows(PVirtualNode N) const {
  if (!(N->States & vsVisible)) return 0;
  return 1 + ((N->States & vsExpanded) ? N->ChildRows : 0);
}

void TBaseVirtualTree::NoteNodeRows(PVirtualNode N, int OldRows, int NewRows) {
  if (!N->Parent || (OldRows != 1) == (NewRows != 1)) return;
  if (NewRows != 1)
    ++N->Parent->Irregular;
  else
    --N->Parent->Irregular;
}

void TBaseVirtualTree::RowsChanged(PVirtualNode P, int Delta) {
  while (P && Delta) {
    int Old = P == &FRoot ? 0 : NodeRows(P);
    P->ChildRows += Delta;
    if (P == &FRoot) break;
    NoteNodeRows(P, Old, NodeRows(P));
    if (!(P->States & vsVisible) || !(P->States & vsExpanded)) break;
    P = P->Parent;
  }
  if (Delta) {
    UpdateScrollBars();
    Invalidate();
  }
}

void TBaseVirtualTree::SetNodeRowsState(PVirtualNode N, TVirtualNodeStates Flag, bool Value) {
  int Old = NodeRows(N);
  if (Value)
    N->States |= Flag;
  else
    N->States &= ~Flag;
  int New = NodeRows(N);
  NoteNodeRows(N, Old, New);
  if (New != Old) RowsChanged(N->Parent, New - Old);
}

PVirtualNode TBaseVirtualTree::MakeChild(PVirtualNode P, unsigned Index) {
  if (Index >= P->ChildCount) return nullptr;
  auto It = P->Made.find(Index);
  if (It != P->Made.end()) return It->second.get();
  auto N = std::make_unique<TVirtualNode>();
  N->Index = Index;
  N->Parent = P;
  PVirtualNode R = N.get();
  P->Made.emplace(Index, std::move(N));
  ++FMadeNodes;
  InitNode(R);
  return R;
}

void TBaseVirtualTree::InitNode(PVirtualNode N) {
  if (N->States & vsInitialized) return;
  N->States |= vsInitialized;
  TVirtualNodeInitStates S = 0;
  if (OnInitNode) OnInitNode(this, N->Parent == &FRoot ? nullptr : N->Parent, N, S);
  // A new child of a checked or unchecked parent takes its state.
  PVirtualNode P = N->Parent;
  if ((FOptions.AutoOptions & toAutoTriStateTracking) && P != &FRoot && P->CheckType == ctTriStateCheckBox &&
      (N->CheckType == ctCheckBox || N->CheckType == ctTriStateCheckBox) && P->CheckState != csMixedNormal)
    N->CheckState = P->CheckState;
  if (S & ivsHasChildren) N->States |= vsHasChildren;
  if (S & ivsDisabled) N->States |= vsDisabled;
  if (S & ivsSelected) SetSelected(N, true);
  if (S & ivsExpanded) SetExpanded(N, true);
}

void TBaseVirtualTree::InitChildren(PVirtualNode N) {
  if (N->States & vsChildrenInitialized) return;
  N->States |= vsChildrenInitialized;
  if ((N->States & vsHasChildren) && N->ChildCount == 0) {
    unsigned C = 0;
    if (OnInitChildren) OnInitChildren(this, N, C);
    SetChildCount(N, C);
  }
}

void TBaseVirtualTree::ForgetNode(PVirtualNode N) {
  if (FFocusedNode == N) FFocusedNode = nullptr;
  if (FHotNode == N) FHotNode = nullptr;
  if (FRangeAnchor == N) FRangeAnchor = nullptr;
  if (FLastSearchHit == N) FLastSearchHit = nullptr;
  if (DropTargetNode == N) DropTargetNode = nullptr;
  if (FPendingEditNode == N) FPendingEditNode = nullptr;
  if (FHintNode == N) FHintNode = nullptr;
  if (FEditNode == N) {
    FEditNode = nullptr;
    if (FEditor) FEditor->Hide();
  }
  auto It = std::find(FRubberBase.begin(), FRubberBase.end(), N);
  if (It != FRubberBase.end()) FRubberBase.erase(It);
}

void TBaseVirtualTree::FreeNodeData(PVirtualNode N) {
  if ((N->States & vsInitialized) && OnFreeNode && !(N->States & vsDeleting)) {
    N->States |= vsDeleting;
    OnFreeNode(this, N);
  }
  N->Data.reset();
  N->Texts.reset();
}

void TBaseVirtualTree::FreeNode(std::unique_ptr<TVirtualNode>& Holder) {
  PVirtualNode N = Holder.get();
  if (!N) return;
  for (auto& [I, C] : N->Made) FreeNode(C);
  N->Made.clear();
  FreeNodeData(N);
  if (N->States & vsSelected) --FSelectedCount;
  NoteNodeRows(N, NodeRows(N), 1);
  ForgetNode(N);
  --FMadeNodes;
  Holder.reset();
}

unsigned TBaseVirtualTree::ChildCount(PVirtualNode Node) {
  if (!Node) Node = &FRoot;
  InitChildren(Node);
  return Node->ChildCount;
}

void TBaseVirtualTree::SetChildCount(PVirtualNode N, unsigned Value) {
  if (!N) N = &FRoot;
  N->States |= vsChildrenInitialized;
  if (Value == N->ChildCount) return;
  unsigned SelBefore = FSelectedCount;
  if (Value < N->ChildCount) {
    auto It = N->Made.lower_bound(Value);
    while (It != N->Made.end()) {
      FreeNode(It->second);
      It = N->Made.erase(It);
    }
  }
  N->ChildCount = Value;
  if (N != &FRoot) {
    if (Value > 0)
      N->States |= vsHasChildren;
    else
      N->States &= ~vsHasChildren;
  }
  int Rows = static_cast<int>(Value - N->Made.size());
  for (auto& [I, C] : N->Made) Rows += NodeRows(C.get());
  int Old = N->ChildRows;
  if (N != &FRoot && !(N->States & vsExpanded)) {
    N->ChildRows = Rows;  // no visible change
  } else {
    RowsChanged(N, Rows - Old);
  }
  // A node left without children is collapsed (after its rows went from the rows above it).
  if (N != &FRoot && Value == 0) SetNodeRowsState(N, vsExpanded, false);
  if (FSelectedCount != SelBefore && OnChange) OnChange(this, nullptr);
  if (FOffsetY > 0) DoScroll(FOffsetX, FOffsetY);  // clamp
  UpdateScrollBars();
  Invalidate();
}

PVirtualNode TBaseVirtualTree::AddChild(PVirtualNode Parent) {
  PVirtualNode P = Parent ? Parent : &FRoot;
  InitChildren(P);
  SetChildCount(P, P->ChildCount + 1);
  return MakeChild(P, P->ChildCount - 1);
}

void TBaseVirtualTree::DeleteChildren(PVirtualNode Node, bool ResetHasChildren) {
  PVirtualNode P = Node ? Node : &FRoot;
  SetChildCount(P, 0);
  if (ResetHasChildren || P == &FRoot)
    P->States &= ~vsHasChildren;
  P->States &= ~vsChildrenInitialized;
  if (P == &FRoot) P->States |= vsChildrenInitialized;
}

void TBaseVirtualTree::DeleteNode(PVirtualNode Node) {
  if (!Node || Node == &FRoot) return;
  PVirtualNode P = Node->Parent;
  unsigned Index = Node->Index;
  bool WasSelected = Node->States & vsSelected;
  int OldRows = NodeRows(Node);
  auto It = P->Made.find(Index);
  FreeNode(It->second);
  P->Made.erase(It);
  // Later siblings move up by one.
  std::map<unsigned, std::unique_ptr<TVirtualNode>> Moved;
  for (auto J = P->Made.upper_bound(Index); J != P->Made.end();) {
    J->second->Index--;
    Moved.emplace(J->first - 1, std::move(J->second));
    J = P->Made.erase(J);
  }
  for (auto& [I, C] : Moved) P->Made.emplace(I, std::move(C));
  P->ChildCount--;
  if (P != &FRoot && P->ChildCount == 0) P->States &= ~vsHasChildren;
  if (P != &FRoot && !(P->States & vsExpanded))
    P->ChildRows -= OldRows;
  else
    RowsChanged(P, -OldRows);
  if (P != &FRoot && P->ChildCount == 0) SetNodeRowsState(P, vsExpanded, false);
  if (WasSelected && OnChange) OnChange(this, nullptr);
  if (FOffsetY > 0) DoScroll(FOffsetX, FOffsetY);
  Invalidate();
}

void TBaseVirtualTree::Clear() {
  CancelEditNode();
  SetChildCount(&FRoot, 0);
  FOffsetX = FOffsetY = 0;
  UpdateScrollBars();
}

PVirtualNode TBaseVirtualTree::GetNodeByIndex(PVirtualNode Parent, unsigned Index) {
  PVirtualNode P = Parent ? Parent : &FRoot;
  InitChildren(P);
  return MakeChild(P, Index);
}

size_t TBaseVirtualTree::TrimPlainNodes(int FromRow, int ToRow) { return TrimPlain(FromRow, ToRow, nullptr, nullptr); }

size_t TBaseVirtualTree::TrimPlain(int FromRow, int ToRow, PVirtualNode KeepA, PVirtualNode KeepB) {
  size_t Dropped = 0;
  int Row = 0;  // row of the child being looked at
  unsigned Prev = 0;
  for (auto It = FRoot.Made.begin(); It != FRoot.Made.end();) {
    PVirtualNode N = It->second.get();
    Row += static_cast<int>(It->first - Prev);
    Prev = It->first + 1;
    int Rows = NodeRows(N);
    bool Plain = (N->States & ~(vsInitialized | vsChildrenInitialized)) == vsVisible && N->ChildCount == 0 &&
                 N->Made.empty() && N->CheckType == ctNone && !N->Data && !N->Texts && N != FFocusedNode &&
                 N != FHotNode && N != FRangeAnchor && N != FEditNode && N != FPendingEditNode &&
                 N != FLastSearchHit && N != DropTargetNode && N != KeepA && N != KeepB && N != FHintNode &&
                 (Row < FromRow || Row > ToRow) &&
                 std::find(FRubberBase.begin(), FRubberBase.end(), N) == FRubberBase.end();
    Row += Rows;
    if (Plain) {
      // A plain node counts as one row, made or not: no row count changes.
      FreeNode(It->second);
      It = FRoot.Made.erase(It);
      ++Dropped;
    } else {
      ++It;
    }
  }
  return Dropped;
}

int TBaseVirtualTree::GetNodeLevel(PVirtualNode Node) const {
  int L = -1;
  for (PVirtualNode N = Node; N && N != &FRoot; N = N->Parent) ++L;
  return L;
}

bool TBaseVirtualTree::FullyVisible(PVirtualNode Node) const {
  if (!Node || Node == &FRoot) return false;
  if (!(Node->States & vsVisible)) return false;
  for (PVirtualNode P = Node->Parent; P != &FRoot; P = P->Parent)
    if (!(P->States & vsVisible) || !(P->States & vsExpanded)) return false;
  return true;
}

int TBaseVirtualTree::RowsBeforeChild(PVirtualNode P, unsigned Index) const {
  int R = static_cast<int>(Index);
  if (P->Irregular == 0) return R;
  for (auto It = P->Made.begin(); It != P->Made.end() && It->first < Index; ++It) R += NodeRows(It->second.get()) - 1;
  return R;
}

int TBaseVirtualTree::VisibleRowOf(PVirtualNode Node) {
  if (!FullyVisible(Node)) return -1;
  int Row = 0;
  for (PVirtualNode N = Node; N != &FRoot; N = N->Parent) {
    Row += RowsBeforeChild(N->Parent, N->Index);
    if (N->Parent != &FRoot) Row += 1;
  }
  return Row;
}

PVirtualNode TBaseVirtualTree::GetNodeAtRow(int Row) {
  // Making a node runs OnInitNode, which may hide or expand it: look again until the answer holds.
  for (int Attempt = 0; Attempt < 16; ++Attempt) {
    if (Row < 0 || Row >= FRoot.ChildRows) return nullptr;
    int Total = FRoot.ChildRows;
    PVirtualNode P = &FRoot;
    int R = Row;
    PVirtualNode Found = nullptr;
    while (!Found) {
      if (P->Irregular == 0) {  // one row per child: the row is the index
        Found = MakeChild(P, static_cast<unsigned>(R));
        if (!Found) return nullptr;
        break;
      }
      unsigned Prev = 0;
      PVirtualNode Down = nullptr;
      for (auto& [Idx, C] : P->Made) {
        int Gap = static_cast<int>(Idx - Prev);
        if (R < Gap) break;
        R -= Gap;
        int Rows = NodeRows(C.get());
        if (R < Rows) {
          if (R == 0) {
            Found = C.get();
          } else {
            R -= 1;
            Down = C.get();
          }
          break;
        }
        R -= Rows;
        Prev = Idx + 1;
      }
      if (Found) break;
      if (Down) {
        P = Down;
        continue;
      }
      // Among the children not made yet (one row each).
      unsigned Target = Prev + static_cast<unsigned>(R);
      Found = MakeChild(P, Target);
      if (!Found) return nullptr;
    }
    if (FRoot.ChildRows == Total && FullyVisible(Found)) return Found;
  }
  return nullptr;
}

// Navigation ------------------------------------------------------------------------------------

namespace {
PVirtualNode FirstMadeAfter(PVirtualNode P, unsigned Index) {
  auto It = P->Made.upper_bound(Index);
  return It == P->Made.end() ? nullptr : It->second.get();
}
}  // namespace

PVirtualNode TBaseVirtualTree::GetFirst() { return GetNodeByIndex(&FRoot, 0); }

PVirtualNode TBaseVirtualTree::GetFirstChild(PVirtualNode Node) {
  PVirtualNode P = Node ? Node : &FRoot;
  InitChildren(P);
  return MakeChild(P, 0);
}

PVirtualNode TBaseVirtualTree::GetLastChild(PVirtualNode Node) {
  PVirtualNode P = Node ? Node : &FRoot;
  InitChildren(P);
  return P->ChildCount ? MakeChild(P, P->ChildCount - 1) : nullptr;
}

PVirtualNode TBaseVirtualTree::GetNextSibling(PVirtualNode Node) {
  if (!Node || Node == &FRoot) return nullptr;
  return MakeChild(Node->Parent, Node->Index + 1);
}

PVirtualNode TBaseVirtualTree::GetPreviousSibling(PVirtualNode Node) {
  if (!Node || Node == &FRoot || Node->Index == 0) return nullptr;
  return MakeChild(Node->Parent, Node->Index - 1);
}

PVirtualNode TBaseVirtualTree::GetNext(PVirtualNode Node) {
  if (!Node) return nullptr;
  InitChildren(Node);
  if (Node->ChildCount) return MakeChild(Node, 0);
  for (PVirtualNode N = Node; N != &FRoot; N = N->Parent)
    if (PVirtualNode S = MakeChild(N->Parent, N->Index + 1)) return S;
  return nullptr;
}

PVirtualNode TBaseVirtualTree::GetLast() {
  PVirtualNode N = GetLastChild(&FRoot);
  while (N) {
    PVirtualNode C = GetLastChild(N);
    if (!C) break;
    N = C;
  }
  return N;
}

PVirtualNode TBaseVirtualTree::GetFirstVisible() { return GetNodeAtRow(0); }

PVirtualNode TBaseVirtualTree::GetLastVisible() { return GetNodeAtRow(FRoot.ChildRows - 1); }

PVirtualNode TBaseVirtualTree::GetNextVisible(PVirtualNode Node) {
  if (!Node) return nullptr;
  auto FirstVisibleFrom = [this](PVirtualNode P, unsigned From) -> PVirtualNode {
    for (unsigned I = From; I < P->ChildCount;) {
      auto It = P->Made.find(I);
      PVirtualNode C = It != P->Made.end() ? It->second.get() : MakeChild(P, I);
      if (C && (C->States & vsVisible)) return C;
      ++I;
    }
    return nullptr;
  };
  if ((Node->States & vsExpanded) && (Node->States & vsVisible) && Node->ChildCount)
    if (PVirtualNode C = FirstVisibleFrom(Node, 0)) return C;
  for (PVirtualNode N = Node; N != &FRoot; N = N->Parent)
    if (PVirtualNode S = FirstVisibleFrom(N->Parent, N->Index + 1)) return S;
  return nullptr;
}

PVirtualNode TBaseVirtualTree::GetPreviousVisible(PVirtualNode Node) {
  if (!Node || Node == &FRoot) return nullptr;
  int Row = VisibleRowOf(Node);
  if (Row <= 0) return nullptr;
  return GetNodeAtRow(Row - 1);
}

PVirtualNode TBaseVirtualTree::NextMade(PVirtualNode Node, const std::function<bool(PVirtualNode)>& Pred) {
  // Pre-order over the made nodes only.
  PVirtualNode N = Node;
  for (;;) {
    if (!N) {
      N = FRoot.Made.empty() ? nullptr : FRoot.Made.begin()->second.get();
    } else if (!N->Made.empty()) {
      N = N->Made.begin()->second.get();
    } else {
      PVirtualNode Up = N;
      N = nullptr;
      while (Up != &FRoot) {
        if (PVirtualNode S = FirstMadeAfter(Up->Parent, Up->Index)) {
          N = S;
          break;
        }
        Up = Up->Parent;
      }
    }
    if (!N) return nullptr;
    if (Pred(N)) return N;
  }
}

PVirtualNode TBaseVirtualTree::GetFirstSelected() {
  if (!FSelectedCount) return nullptr;
  return NextMade(nullptr, [](PVirtualNode N) { return (N->States & vsSelected) != 0; });
}

PVirtualNode TBaseVirtualTree::GetNextSelected(PVirtualNode Node) {
  if (!FSelectedCount) return nullptr;
  return NextMade(Node, [](PVirtualNode N) { return (N->States & vsSelected) != 0; });
}

std::vector<PVirtualNode> TBaseVirtualTree::GetSelectedNodes() {
  std::vector<PVirtualNode> R;
  for (PVirtualNode N = GetFirstSelected(); N; N = GetNextSelected(N)) R.push_back(N);
  return R;
}

PVirtualNode TBaseVirtualTree::GetFirstChecked(TCheckState State) {
  return NextMade(nullptr, [State](PVirtualNode N) { return N->CheckType != ctNone && N->CheckState == State; });
}

PVirtualNode TBaseVirtualTree::GetNextChecked(PVirtualNode Node, TCheckState State) {
  return NextMade(Node, [State](PVirtualNode N) { return N->CheckType != ctNone && N->CheckState == State; });
}

// Node states -----------------------------------------------------------------------------------

bool TBaseVirtualTree::HasChildren(PVirtualNode Node) const {
  return Node && ((Node->States & vsHasChildren) || Node->ChildCount > 0);
}

void TBaseVirtualTree::SetHasChildren(PVirtualNode Node, bool Value) {
  if (!Node || Node == &FRoot) return;
  if (Value) {
    Node->States |= vsHasChildren;
    if (Node->ChildCount == 0) Node->States &= ~vsChildrenInitialized;
  } else {
    SetChildCount(Node, 0);
    Node->States &= ~vsHasChildren;
  }
  InvalidateNode(Node);
}

void TBaseVirtualTree::SetExpanded(PVirtualNode Node, bool Value) {
  if (!Node || Node == &FRoot || Expanded(Node) == Value) return;
  if (Value) {
    if (!HasChildren(Node)) return;
    bool Allowed = true;
    if (OnExpanding) OnExpanding(this, Node, Allowed);
    if (!Allowed) return;
    InitChildren(Node);
    if (Node->ChildCount == 0) {
      Node->States &= ~vsHasChildren;
      InvalidateNode(Node);
      return;
    }
    SetNodeRowsState(Node, vsExpanded, true);
    if (OnExpanded) OnExpanded(this, Node);
  } else {
    bool Allowed = true;
    if (OnCollapsing) OnCollapsing(this, Node, Allowed);
    if (!Allowed) return;
    SetNodeRowsState(Node, vsExpanded, false);
    // A focus inside the closed branch moves to the node that closed.
    for (PVirtualNode F = FFocusedNode; F && F != &FRoot; F = F->Parent)
      if (F->Parent == Node) {
        SetFocusedNode(Node);
        break;
      }
    if (OnCollapsed) OnCollapsed(this, Node);
  }
  if (FOffsetY > 0) DoScroll(FOffsetX, FOffsetY);
  Invalidate();
}

void TBaseVirtualTree::FullExpand(PVirtualNode Node) {
  BeginUpdate();
  PVirtualNode Stop = Node ? GetNextSibling(Node) : nullptr;
  for (PVirtualNode N = Node ? Node : GetFirst(); N && N != Stop; N = GetNext(N)) SetExpanded(N, true);
  EndUpdate();
}

void TBaseVirtualTree::FullCollapse(PVirtualNode Node) {
  BeginUpdate();
  PVirtualNode P = Node ? Node : &FRoot;
  std::function<void(PVirtualNode)> Close = [&](PVirtualNode N) {
    for (auto& [I, C] : N->Made) Close(C.get());
    if (N != &FRoot) SetExpanded(N, false);
  };
  Close(P);
  EndUpdate();
}

void TBaseVirtualTree::SetIsVisible(PVirtualNode Node, bool Value) {
  if (!Node || Node == &FRoot || IsVisible(Node) == Value) return;
  SetNodeRowsState(Node, vsVisible, Value);
  if (!Value && FFocusedNode && !FullyVisible(FFocusedNode)) {
    // keep the focus where it is; owners move it (hidden rows can stay focused)
  }
  if (FOffsetY > 0) DoScroll(FOffsetX, FOffsetY);
  Invalidate();
}

void TBaseVirtualTree::SetDisabled(PVirtualNode Node, bool Value) {
  if (!Node || Node == &FRoot) return;
  if (Value)
    Node->States |= vsDisabled;
  else
    Node->States &= ~vsDisabled;
  InvalidateNode(Node);
}

void TBaseVirtualTree::SetSelected(PVirtualNode Node, bool Value) {
  if (!Node || Node == &FRoot || Selected(Node) == Value) return;
  if (Value && !(FOptions.SelectionOptions & toMultiSelect) && FSelectedCount) {
    for (PVirtualNode S = GetFirstSelected(); S; S = GetNextSelected(S)) S->States &= ~vsSelected;
    FSelectedCount = 0;
    Invalidate();
  }
  if (Value) {
    Node->States |= vsSelected;
    ++FSelectedCount;
  } else {
    Node->States &= ~vsSelected;
    --FSelectedCount;
  }
  InvalidateNode(Node);
  if (OnChange) OnChange(this, Node);
}

void TBaseVirtualTree::ClearSelection() {
  if (!FSelectedCount) return;
  // One repaint for all: finding each node's row would cost more than drawing the page.
  for (PVirtualNode S = GetFirstSelected(); S; S = GetNextSelected(S)) S->States &= ~vsSelected;
  Invalidate();
  FSelectedCount = 0;
  if (OnChange) OnChange(this, nullptr);
}

void TBaseVirtualTree::SelectAll(bool VisibleOnly) {
  if (!(FOptions.SelectionOptions & toMultiSelect)) return;
  for (PVirtualNode N = VisibleOnly ? GetFirstVisible() : GetFirst(); N;
       N = VisibleOnly ? GetNextVisible(N) : GetNext(N))
    if (!(N->States & vsSelected) && !(N->States & vsDisabled)) {
      N->States |= vsSelected;
      ++FSelectedCount;
    }
  Invalidate();
  if (OnChange) OnChange(this, nullptr);
}

void TBaseVirtualTree::SelectRange(PVirtualNode From, PVirtualNode To, bool AddToSelection) {
  int A = VisibleRowOf(From), B = VisibleRowOf(To);
  if (A < 0 || B < 0) return;
  if (A > B) std::swap(A, B);
  if (!AddToSelection && FSelectedCount) {
    for (PVirtualNode S = GetFirstSelected(); S; S = GetNextSelected(S)) S->States &= ~vsSelected;
    FSelectedCount = 0;
  }
  PVirtualNode N = GetNodeAtRow(A);
  for (int R = A; N && R <= B; ++R, N = GetNextVisible(N))
    if (!(N->States & vsSelected) && !(N->States & vsDisabled)) {
      N->States |= vsSelected;
      ++FSelectedCount;
    }
  Invalidate();
  if (OnChange) OnChange(this, nullptr);
}

void TBaseVirtualTree::SetCheckType(PVirtualNode Node, TCheckType Value) {
  if (!Node || Node == &FRoot) return;
  Node->CheckType = Value;
  InvalidateNode(Node);
}

void TBaseVirtualTree::SetCheckState(PVirtualNode Node, TCheckState Value) {
  if (!Node || Node == &FRoot || Node->CheckType == ctNone) return;
  TCheckState New = Value;
  bool Allowed = true;
  if (OnChecking) OnChecking(this, Node, New, Allowed);
  if (!Allowed) return;
  ChangeCheck(Node, New);
  if (OnChecked) OnChecked(this, Node);
}

void TBaseVirtualTree::ChangeCheck(PVirtualNode Node, TCheckState State) {
  Node->CheckState = State;
  InvalidateNode(Node);
  if (!(FOptions.AutoOptions & toAutoTriStateTracking)) return;
  if (State != csMixedNormal && Node->CheckType == ctTriStateCheckBox) PropagateCheckDown(Node, State);
  UpdateParentCheck(Node->Parent);
}

void TBaseVirtualTree::PropagateCheckDown(PVirtualNode Node, TCheckState State) {
  InitChildren(Node);
  for (unsigned I = 0; I < Node->ChildCount; ++I) {
    PVirtualNode C = MakeChild(Node, I);
    if (!C || (C->CheckType != ctCheckBox && C->CheckType != ctTriStateCheckBox) || (C->States & vsDisabled)) continue;
    C->CheckState = State;
    if (C->CheckType == ctTriStateCheckBox) PropagateCheckDown(C, State);
  }
  Invalidate();
}

void TBaseVirtualTree::UpdateParentCheck(PVirtualNode P) {
  while (P && P != &FRoot && P->CheckType == ctTriStateCheckBox) {
    // Children not made yet would take the parent's state when made (or unchecked under a mix).
    TCheckState Unmade = P->CheckState == csCheckedNormal ? csCheckedNormal : csUncheckedNormal;
    bool AnyChecked = false, AnyUnchecked = false, AnyMixed = false;
    unsigned Counted = 0;
    for (auto& [I, C] : P->Made) {
      if (C->CheckType == ctNone) continue;
      ++Counted;
      switch (C->CheckState) {
        case csCheckedNormal: AnyChecked = true; break;
        case csUncheckedNormal: AnyUnchecked = true; break;
        default: AnyMixed = true; break;
      }
    }
    if (P->ChildCount > P->Made.size()) (Unmade == csCheckedNormal ? AnyChecked : AnyUnchecked) = true;
    if (!Counted && P->ChildCount == P->Made.size()) return;
    TCheckState S = AnyMixed || (AnyChecked && AnyUnchecked) ? csMixedNormal
                    : AnyChecked                              ? csCheckedNormal
                                                              : csUncheckedNormal;
    if (S == P->CheckState) return;
    P->CheckState = S;
    InvalidateNode(P);
    P = P->Parent;
  }
}

void TBaseVirtualTree::SetFocusedNode(PVirtualNode Value) {
  if (Value == &FRoot) Value = nullptr;
  if (Value == FFocusedNode) return;
  bool Allowed = true;
  if (OnFocusChanging) OnFocusChanging(this, FFocusedNode, Value, FFocusedColumn, FFocusedColumn, Allowed);
  if (!Allowed) return;
  if (IsEditing()) EndEditNode();
  InvalidateNode(FFocusedNode);
  FFocusedNode = Value;
  InvalidateNode(FFocusedNode);
  if (OnFocusChanged) OnFocusChanged(this, FFocusedNode, FFocusedColumn);
}

void TBaseVirtualTree::SetFocusedColumn(TColumnIndex Value) {
  if (Value == FFocusedColumn) return;
  bool Allowed = true;
  if (OnFocusChanging) OnFocusChanging(this, FFocusedNode, FFocusedNode, FFocusedColumn, Value, Allowed);
  if (!Allowed) return;
  FFocusedColumn = Value;
  InvalidateNode(FFocusedNode);
  if (OnFocusChanged) OnFocusChanged(this, FFocusedNode, FFocusedColumn);
}

void* TBaseVirtualTree::GetNodeData(PVirtualNode Node) {
  if (!Node || Node == &FRoot || NodeDataSize <= 0) return nullptr;
  if (!Node->Data) {
    Node->Data.reset(new unsigned char[static_cast<size_t>(NodeDataSize)]);
    std::fill_n(Node->Data.get(), NodeDataSize, 0);
  }
  return Node->Data.get();
}

// ---------------------------------------------------------------------------------------------
// Geometry and scrolling
// ---------------------------------------------------------------------------------------------

void TBaseVirtualTree::SetDefaultNodeHeight(int Value) {
  FDefaultNodeHeight = std::max(1, Value);
  UpdateScrollBars();
  Invalidate();
}

void TBaseVirtualTree::SetIndent(int Value) {
  FIndent = std::max(0, Value);
  Invalidate();
}

void TBaseVirtualTree::SetMargin(int Value) {
  FMargin = std::max(0, Value);
  Invalidate();
}

void TBaseVirtualTree::SetTextMargin(int Value) {
  FTextMargin = std::max(0, Value);
  Invalidate();
}

RECT TBaseVirtualTree::TreeRect() const {
  RECT R = ClientRect();
  if (FHeader.FOptions & hoVisible) R.top = std::min<LONG>(R.bottom, R.top + FHeader.FHeight);
  return R;
}

int TBaseVirtualTree::ClientTreeHeight() const {
  RECT R = TreeRect();
  return std::max<LONG>(0, R.bottom - R.top);
}

int TBaseVirtualTree::RangeY() const {
  int64_t H = static_cast<int64_t>(FRoot.ChildRows) * FDefaultNodeHeight;
  return static_cast<int>(std::min<int64_t>(H, 0x7FFFFFF0));
}

int TBaseVirtualTree::RangeX() const {
  if (FHeader.Count()) return FHeader.TotalWidth();
  return ClientWidth();
}

bool TBaseVirtualTree::IsMainColumn(TColumnIndex Column) const {
  return FHeader.Count() == 0 ? Column == NoColumn : Column == FHeader.FMainColumn;
}

TColumnIndex TBaseVirtualTree::MainColumnIndex() const { return FHeader.Count() ? FHeader.FMainColumn : NoColumn; }

RECT TBaseVirtualTree::CellRect(int RowTop, TColumnIndex Column) {
  if (Column == NoColumn || !FHeader.Columns(Column)) {
    int W = FHeader.Count() ? FHeader.TotalWidth() : std::max(ClientWidth(), RangeX());
    return MakeRect(-FOffsetX, RowTop, W - FOffsetX, RowTop + RowHeight());
  }
  TVirtualTreeColumn* C = FHeader.Columns(Column);
  int L = C->Left() - FOffsetX;
  return MakeRect(L, RowTop, L + C->Width(), RowTop + RowHeight());
}

int TBaseVirtualTree::NodeIndentX(PVirtualNode Node) {
  int Slots = GetNodeLevel(Node) + ((FOptions.PaintOptions & toShowRoot) ? 1 : 0);
  return FMargin + Slots * FIndent;
}

TBaseVirtualTree::TCellLayout TBaseVirtualTree::LayoutCell(PVirtualNode Node, TColumnIndex Column, int RowTop) {
  TCellLayout L;
  L.Cell = CellRect(RowTop, Column);
  L.Content = L.Cell;
  int Mid = RowTop + RowHeight() / 2;
  int X = L.Cell.left;
  if (IsMainColumn(Column)) {
    int Slots = GetNodeLevel(Node) + ((FOptions.PaintOptions & toShowRoot) ? 1 : 0);
    if (Slots > 0 && HasChildren(Node) && (FOptions.PaintOptions & toShowButtons)) {
      int SlotLeft = X + FMargin + (Slots - 1) * FIndent;
      int BX = SlotLeft + (FIndent - 9) / 2;
      L.Button = MakeRect(BX, Mid - 4, BX + 9, Mid + 5);
    }
    X += NodeIndentX(Node);
    if (Node->CheckType != ctNone && (FOptions.MiscOptions & toCheckSupport)) {
      int W = CheckImages ? CheckImages->Width() : kCheckSize;
      int H = CheckImages ? CheckImages->Height() : kCheckSize;
      L.Check = MakeRect(X, Mid - H / 2, X + W, Mid - H / 2 + H);
      X += W + 2;
    }
    if (FStateImages && OnGetImageIndex) {
      bool G = false;
      int I = -1;
      OnGetImageIndex(this, Node, ikState, Column, G, I);
      if (I >= 0) {
        L.StateIndex = I;
        L.StateImage = MakeRect(X, Mid - FStateImages->Height() / 2, X + FStateImages->Width(),
                                Mid - FStateImages->Height() / 2 + FStateImages->Height());
        X += FStateImages->Width() + 2;
      }
    }
  } else {
    X += FMargin;
  }
  if (FImages && OnGetImageIndex) {
    bool G = false;
    int I = -1;
    OnGetImageIndex(this, Node, Selected(Node) ? ikSelected : ikNormal, Column, G, I);
    if (I < 0 && Selected(Node)) OnGetImageIndex(this, Node, ikNormal, Column, G, I);
    if (I >= 0) {
      L.ImageIndex = I;
      L.Ghosted = G;
      bool G2 = false;
      int O = -1;
      OnGetImageIndex(this, Node, ikOverlay, Column, G2, O);
      L.OverlayIndex = O;
      L.Image = MakeRect(X, Mid - FImages->Height() / 2, X + FImages->Width(), Mid - FImages->Height() / 2 + FImages->Height());
      X += FImages->Width() + 2;
    }
  }
  L.Content.left = std::min<LONG>(X, L.Cell.right);
  return L;
}

RECT TBaseVirtualTree::GetDisplayRect(PVirtualNode Node, TColumnIndex Column, bool TextOnly) {
  int Row = VisibleRowOf(Node);
  if (Row < 0) return RECT{0, 0, 0, 0};
  int Top = TreeRect().top + Row * RowHeight() - FOffsetY;
  if (Column == NoColumn && FHeader.Count() == 0) Column = NoColumn;
  if (Column == NoColumn && !TextOnly) return CellRect(Top, NoColumn);
  if (Column == NoColumn) Column = MainColumnIndex();
  TCellLayout L = LayoutCell(Node, Column, Top);
  if (!TextOnly) return L.Cell;
  RECT R = L.Content;
  HDC DC = GetDC(HandleValue());
  TCanvas C(DC);
  C.Font().Assign(FFont);
  int W = GetNodeContentWidth(C, Node, Column);
  C.SetHandle(nullptr);
  ReleaseDC(HandleValue(), DC);
  R.right = std::min<LONG>(L.Cell.right, R.left + W);
  return R;
}

PVirtualNode TBaseVirtualTree::GetNodeAt(int X, int Y) {
  (void)X;
  RECT T = TreeRect();
  if (Y < T.top || Y >= T.bottom) return nullptr;
  int Row = (Y - T.top + FOffsetY) / RowHeight();
  return GetNodeAtRow(Row);
}

THitInfo TBaseVirtualTree::GetHitTestInfoAt(int X, int Y) {
  THitInfo H;
  RECT T = TreeRect();
  if (Y < T.top || Y >= T.bottom) return H;
  int Row = (Y - T.top + FOffsetY) / RowHeight();
  if (Row >= FRoot.ChildRows) {
    H.HitPositions = hiNowhere | hiBelowLastRow;
    return H;
  }
  PVirtualNode N = GetNodeAtRow(Row);
  if (!N) return H;
  H.HitNode = N;
  TColumnIndex Col = FHeader.Count() ? FHeader.ColumnAtX(X + FOffsetX) : NoColumn;
  if (FHeader.Count() && Col == NoColumn) {
    H.HitColumn = NoColumn;
    H.HitPositions = hiOnItemRight;
    return H;
  }
  H.HitColumn = Col;
  int RowTop = T.top + Row * RowHeight() - FOffsetY;
  TCellLayout L = LayoutCell(N, Col, RowTop);
  POINT P{X, Y};
  H.HitPositions = hiOnItem;
  if (IsMainColumn(Col)) {
    if (PtInRect(&L.Button, P)) {
      H.HitPositions |= hiOnItemButton;
    } else if (PtInRect(&L.Check, P)) {
      H.HitPositions |= hiOnItemCheckbox;
    } else if (PtInRect(&L.Image, P) || PtInRect(&L.StateImage, P)) {
      H.HitPositions |= hiOnItemIcon;
    } else if (X < L.Content.left) {
      H.HitPositions |= hiOnItemIndent;
    } else {
      HDC DC = GetDC(HandleValue());
      TCanvas C(DC);
      C.Font().Assign(FFont);
      int W = GetNodeContentWidth(C, N, Col);
      C.SetHandle(nullptr);
      ReleaseDC(HandleValue(), DC);
      H.HitPositions |= X < L.Content.left + W ? hiOnItemLabel : hiOnItemRight;
    }
  } else {
    H.HitPositions |= hiOnItemLabel;
  }
  return H;
}

void TBaseVirtualTree::InvalidateNode(PVirtualNode Node) {
  if (!Node || Node == &FRoot || !HandleAllocated() || FUpdateCount) return;
  int Row = VisibleRowOf(Node);
  if (Row < 0) return;
  RECT T = TreeRect();
  int Top = T.top + Row * RowHeight() - FOffsetY;
  if (Top >= T.bottom || Top + RowHeight() <= T.top) return;
  RECT R = MakeRect(0, Top, T.right, Top + RowHeight());
  InvalidateRect(HandleValue(), &R, FALSE);
}

void TBaseVirtualTree::BeginUpdate() { ++FUpdateCount; }

void TBaseVirtualTree::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) {
    if (FOffsetY > 0 || FOffsetX > 0) DoScroll(FOffsetX, FOffsetY);
    UpdateScrollBars();
    Invalidate();
  }
}

bool TBaseVirtualTree::LayOutScrollBarsNow() {
  if (!HandleAllocated() || FInScrollUpdate || FOffsetX != 0 || FOffsetY != 0) return false;
  const int Saved = FUpdateCount;
  FUpdateCount = 0;
  UpdateScrollBars();
  FUpdateCount = Saved;
  return true;
}

bool TBaseVirtualTree::ScrollBarsVisible(bool Vertical) const {
  if (!FHandle) return false;
  LONG S = GetWindowLongW(FHandle, GWL_STYLE);
  return (S & (Vertical ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

void TBaseVirtualTree::SetScrollBarOptions(bool Horizontal, bool Vertical) {
  FScrollH = Horizontal;
  FScrollV = Vertical;
  if (!FScrollH) FOffsetX = 0;
  UpdateScrollBars();
  Invalidate();
}

namespace {
void SetBarFigures(HWND W, int Bar, int Range, int Page, int Pos, bool Redraw) {
  SCROLLINFO SI{};
  SI.cbSize = sizeof SI;
  SI.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  SI.nMax = Range - 1;
  SI.nPage = static_cast<UINT>(Page);
  SI.nPos = Pos;
  SetScrollInfo(W, Bar, &SI, Redraw);
}
}  // namespace

TBaseVirtualTree::TBarPlan TBaseVirtualTree::PlanScrollBars(bool ShownV, bool ShownH) const {
  // The bars' final state, worked out from the window's client size without bars. Showing one
  // bar takes room from the other direction and can make the other bar needed, so the same two
  // rounds the window itself would go through are run here on figures: vertical from the height
  // left by the horizontal bar, then horizontal from the width left by the vertical one. From
  // either start state two rounds settle (a bar that appears in the second round cannot remove
  // the other); where both "no bars" and "both bars" would fit, the start state decides, as it
  // does when the window goes through the rounds itself.
  RECT C = ClientRect();
  const int BarW = GetSystemMetrics(SM_CXVSCROLL), BarH = GetSystemMetrics(SM_CYHSCROLL);
  const int FullW = (C.right - C.left) + (ShownV ? BarW : 0);
  const int FullH = (C.bottom - C.top) + (ShownH ? BarH : 0);
  const int HeaderH = (FHeader.FOptions & hoVisible) ? FHeader.FHeight : 0;
  TBarPlan P;
  P.ShowV = ShownV;
  P.ShowH = ShownH;
  P.PosY = FOffsetY;
  P.PosX = FOffsetX;
  for (int Pass = 0; Pass < 2; ++Pass) {
    const int ClientH = std::max(0, FullH - (P.ShowH ? BarH : 0));
    P.PageV = std::max(0, ClientH - std::min(ClientH, HeaderH));
    P.RangeV = RangeY();
    P.PosY = std::clamp(P.PosY, 0, std::max(0, P.RangeV - P.PageV));
    P.ShowV = FScrollV && P.RangeV > P.PageV;
    P.PageH = std::max(0, FullW - (P.ShowV ? BarW : 0));
    P.RangeH = FHeader.Count() ? FHeader.TotalWidth() : P.PageH;
    P.PosX = FScrollH ? std::clamp(P.PosX, 0, std::max(0, P.RangeH - P.PageH)) : 0;
    P.ShowH = FScrollH && FHeader.Count() && P.RangeH > P.PageH;
  }
  return P;
}

void TBaseVirtualTree::UpdateScrollBars() {
  if (!HandleAllocated() || FUpdateCount || FInScrollUpdate) return;
  FInScrollUpdate = true;
  // Each bar is touched only when its figures change: showing or hiding one makes the system
  // lay the window out again, which costs more than painting a page.
  auto Apply = [this](int Bar, bool Show, int Range, int Page, int Pos, TBarState& Last) {
    if (Show) {
      if (!Last.Shown || Last.Range != Range || Last.Page != Page || Last.Pos != Pos)
        SetBarFigures(FHandle, Bar, Range, Page, Pos, true);
      if (!Last.Shown) ShowScrollBar(FHandle, Bar, TRUE);
    } else if (Last.Shown || !Last.Known) {
      ShowScrollBar(FHandle, Bar, FALSE);
    }
    Last = TBarState{true, Show, Range, Page, Pos};
  };
  ApplyPlannedScrollBars();
  // Normally nothing is left to change here. The rounds below catch what the plan cannot see:
  // a window too small for its bars, or a handler of the size change that altered the columns.
  for (int Pass = 0; Pass < 2; ++Pass) {
    int H = ClientTreeHeight();
    FOffsetY = std::clamp(FOffsetY, 0, std::max(0, RangeY() - H));
    Apply(SB_VERT, FScrollV && RangeY() > H, RangeY(), H, FOffsetY, FBarV);
    int W = ClientWidth();
    FOffsetX = FScrollH ? std::clamp(FOffsetX, 0, std::max(0, RangeX() - W)) : 0;
    Apply(SB_HORZ, FScrollH && FHeader.Count() && RangeX() > W, RangeX(), W, FOffsetX, FBarH);
  }
  FInScrollUpdate = false;
}

void TBaseVirtualTree::ApplyPlannedScrollBars() {
  const LONG Style = GetWindowLongW(FHandle, GWL_STYLE);
  const bool ShownV = (Style & WS_VSCROLL) != 0, ShownH = (Style & WS_HSCROLL) != 0;
  const TBarPlan P = PlanScrollBars(ShownV, ShownH);
  FOffsetY = P.PosY;
  FOffsetX = P.PosX;
  // Both bars change at once and nothing is drawn on the way: a bar's style bit is set or
  // cleared directly (the system would otherwise show or hide it with a frame change and a
  // paint of its own, one per bar), its figures are set with no redraw, and one frame change at
  // the end lays the window out and paints the frame with the bars in their final state. When
  // the same bars stay, only a bar whose figures changed is drawn again.
  //
  // In a window on screen the bars are not drawn here at all, but right after the rows they come
  // with (see WndProc): a list that gets a new count gets its bars with it, and under Wine drawing
  // a scroll bar takes several milliseconds (a round trip to the server per part), which the first
  // rows of a folder would otherwise wait for.
  const LONG Want = (Style & ~(WS_VSCROLL | WS_HSCROLL)) | (P.ShowV ? WS_VSCROLL : 0) | (P.ShowH ? WS_HSCROLL : 0);
  const bool FrameChanges = Want != Style;
  const bool AfterRows = IsWindowVisible(FHandle) != FALSE;
  auto Set = [this, FrameChanges, AfterRows](int Bar, bool Show, int Range, int Page, int Pos, TBarState& Last) {
    if (Show && (!Last.Shown || Last.Range != Range || Last.Page != Page || Last.Pos != Pos)) {
      SetBarFigures(FHandle, Bar, Range, Page, Pos, !FrameChanges && !AfterRows);
      if (AfterRows) OweBars();
    }
    Last = TBarState{true, Show, Range, Page, Pos};
  };
  if (FrameChanges) SetWindowLongW(FHandle, GWL_STYLE, Want);
  Set(SB_VERT, P.ShowV, P.RangeV, P.PageV, P.PosY, FBarV);
  Set(SB_HORZ, P.ShowH, P.RangeH, P.PageH, P.PosX, FBarH);
  if (FrameChanges) {
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                     (AfterRows ? SWP_NOREDRAW | SWP_DEFERERASE : 0));
    if (AfterRows) {
      // The client area changed size and nothing was drawn: the rows are painted anew, the bars
      // after them.
      InvalidateRect(FHandle, nullptr, FALSE);
      OweBars();
    }
  }
}

void TBaseVirtualTree::OweBars() {
  if (FBarsOwed) return;
  FBarsOwed = true;
  if (!PostMessageW(FHandle, kDrawBarsMsg, 0, 0)) DrawOwedBars();
}

void TBaseVirtualTree::DrawOwedBars() {
  if (!FBarsOwed) return;
  FBarsOwed = false;
  // The whole frame: the bars and the corner between them (nothing when the bars went away).
  SendMessageW(FHandle, WM_NCPAINT, 1, 0);
}

void TBaseVirtualTree::DoScroll(int NewX, int NewY) {
  int MaxY = std::max(0, RangeY() - ClientTreeHeight());
  int MaxX = std::max(0, RangeX() - ClientWidth());
  NewY = std::clamp(NewY, 0, MaxY);
  NewX = FScrollH ? std::clamp(NewX, 0, MaxX) : 0;
  int DX = FOffsetX - NewX, DY = FOffsetY - NewY;
  if (!DX && !DY) return;
  FOffsetX = NewX;
  FOffsetY = NewY;
  if (HandleAllocated() && !FUpdateCount) {
    if (FBarV.Shown && FBarV.Pos != FOffsetY) SetScrollPos(FHandle, SB_VERT, FOffsetY, TRUE);
    if (FBarH.Shown && FBarH.Pos != FOffsetX) SetScrollPos(FHandle, SB_HORZ, FOffsetX, TRUE);
    FBarV.Pos = FOffsetY;
    FBarH.Pos = FOffsetX;
    if (FEditor && IsEditing()) {
      RECT R = GetDisplayRect(FEditNode, FEditColumn, false);
      TCellLayout L = LayoutCell(FEditNode, FEditColumn, R.top);
      FEditor->SetBounds(L.Content.left, R.top, std::max<LONG>(20, R.right - L.Content.left), R.bottom - R.top);
    }
    Invalidate();
  }
  if (OnScroll) OnScroll(this, DX, DY);
}

void TBaseVirtualTree::SetOffsetX(int Value) { DoScroll(-Value, FOffsetY); }
void TBaseVirtualTree::SetOffsetY(int Value) { DoScroll(FOffsetX, -Value); }

void TBaseVirtualTree::HandleScrollMessage(bool Vertical, WORD Code) {
  SCROLLINFO SI{};
  SI.cbSize = sizeof SI;
  SI.fMask = SIF_ALL;
  GetScrollInfo(FHandle, Vertical ? SB_VERT : SB_HORZ, &SI);
  int Pos = Vertical ? FOffsetY : FOffsetX;
  int Line = Vertical ? RowHeight() : 16;
  int Page = Vertical ? std::max(RowHeight(), ClientTreeHeight() - RowHeight()) : std::max(16, ClientWidth() - 16);
  switch (Code) {
    case SB_LINEUP: Pos -= Line; break;
    case SB_LINEDOWN: Pos += Line; break;
    case SB_PAGEUP: Pos -= Page; break;
    case SB_PAGEDOWN: Pos += Page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: Pos = SI.nTrackPos; break;
    case SB_TOP: Pos = 0; break;
    case SB_BOTTOM: Pos = Vertical ? RangeY() : RangeX(); break;
    default: return;
  }
  if (Vertical)
    DoScroll(FOffsetX, Pos);
  else
    DoScroll(Pos, FOffsetY);
}

bool TBaseVirtualTree::ScrollIntoView(PVirtualNode Node, bool Center, bool Horizontally) {
  if (!Node || Node == &FRoot) return false;
  for (PVirtualNode P = Node->Parent; P != &FRoot; P = P->Parent) SetExpanded(P, true);
  int Row = VisibleRowOf(Node);
  if (Row < 0) return false;
  int Y = Row * RowHeight();
  int H = ClientTreeHeight();
  int NewY = FOffsetY;
  if (Center || (FOptions.SelectionOptions & toCenterScrollIntoView)) {
    if (Y < FOffsetY || Y + RowHeight() > FOffsetY + H) NewY = Y - (H - RowHeight()) / 2;
  } else if (Y < FOffsetY) {
    NewY = Y;
  } else if (Y + RowHeight() > FOffsetY + H) {
    NewY = Y + RowHeight() - H;
  }
  int NewX = FOffsetX;
  if (Horizontally && FHeader.Count()) {
    TCellLayout L = LayoutCell(Node, MainColumnIndex(), 0);
    int Left = L.Content.left + FOffsetX;
    if (Left < FOffsetX || Left > FOffsetX + ClientWidth()) NewX = Left - FMargin;
  }
  int OldX = FOffsetX, OldY = FOffsetY;
  DoScroll(NewX, NewY);
  return OldX != FOffsetX || OldY != FOffsetY;
}

// ---------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------

bool TBaseVirtualTree::SelectionShown() const {
  if (FOptions.SelectionOptions & toDisableDrawSelection) return false;
  if ((FOptions.PaintOptions & toHideSelection) && !HasFocusNow()) return false;
  return true;
}

// A new density grows the rows and the header with the text and images they hold (a row of the
// old height cut both at 144 dpi). Column widths stay: owners keep them in pixels of their own.
void TBaseVirtualTree::ChangeScale(int M, int D) {
  TCustomControl::ChangeScale(M, D);
  if (M == D) return;
  FDefaultNodeHeight = std::max(1, MulDiv(FDefaultNodeHeight, M, D));
  FHeader.SetHeight(MulDiv(FHeader.Height(), M, D));
  UpdateScrollBars();
  Invalidate();
}

void TBaseVirtualTree::Resize() {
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
  C.FillRect(Client);
  RECT T = TreeRect();
  if ((FHeader.FOptions & hoVisible) && FHeader.FHeight > 0) PaintHeader(C, Client);
  HDC DC = C.Handle();
  int Saved = SaveDC(DC);
  IntersectClipRect(DC, T.left, T.top, T.right, T.bottom);
  int H = RowHeight();
  int FirstRow = FOffsetY / H;
  int Y = T.top + FirstRow * H - FOffsetY;
  PVirtualNode N = GetNodeAtRow(FirstRow);
  int Row = FirstRow;
  while (N && Y < T.bottom) {
    PaintRow(C, N, Y, Row, Client);
    N = GetNextVisible(N);
    Y += H;
    ++Row;
  }
  if (TrimThreshold && FMadeNodes > TrimThreshold) TrimPlainNodes(FirstRow, Row);
  if (FDragMode == dmRubber && FDragMoved) {
    RECT R = MakeRect(std::min(FDragStart.x, FDragNow.x) - FOffsetX, std::min(FDragStart.y, FDragNow.y) - FOffsetY + T.top,
                      std::max(FDragStart.x, FDragNow.x) - FOffsetX, std::max(FDragStart.y, FDragNow.y) - FOffsetY + T.top);
    C.Brush().SetStyle(bsSolid);
    C.Brush().SetColor(FColors.SelectionRectangleBorderColor);
    C.FrameRect(R);
  }
  RestoreDC(DC, Saved);
}

TColor TBaseVirtualTree::CellTextColor(const TVTPaintInfo& PI) {
  if (Disabled(PI.Node)) return FColors.DisabledColor;
  if (PI.Selected && HasFocusNow() && !(FOptions.SelectionOptions & toDisableDrawSelection))
    return FColors.SelectionTextColor;
  if (PI.Hot && (FOptions.PaintOptions & toHotTrack)) return FColors.HotColor;
  return FFont.Color();
}

void TBaseVirtualTree::PaintCellBackground(TVTPaintInfo& PI, TColor RowColor) {
  (void)RowColor;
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
    if (!OwnerDraw || !OnHeaderDrawQueryElements || !OnAdvancedHeaderDraw) return 0;
    THeaderPaintElements E = 0;
    OnHeaderDrawQueryElements(this, Column, E);
    return E & Offered;
  };
  HDC DC = C.Handle();
  int Saved = SaveDC(DC);
  IntersectClipRect(DC, HR.left, HR.top, HR.right, HR.bottom);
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
  for (TColumnIndex I : FHeader.PositionOrder()) {
    TVirtualTreeColumn* Col = FHeader.Columns(I);
    int L = Col->Left() - FOffsetX;
    RECT R = MakeRect(L, HR.top, L + Col->Width(), HR.bottom);
    if (R.right < HR.left || R.left > HR.right) continue;
    bool Hot = (FHeader.FOptions & hoHotTrack) && FHotColumn == I;
    bool Pressed = FDragMode == dmHeaderPress && FDragColumn == I;
    bool Default = true;
    if (OwnerDraw && OnHeaderDraw) {
      C.Font().Assign(FHeader.FFont);
      OnHeaderDraw(this, C, I, R, Hot, Pressed, Default);
    }
    if (!Default) continue;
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
    InflateRect(&TR, -FTextMargin - 1, 0);
    if (Pressed) OffsetRect(&TR, 1, 1);
    if ((FHeader.FOptions & hoShowImages) && FHeader.Images && Col->ImageIndex() >= 0) {
      if (!(Owner & hpeImage)) {
        int IY = TR.top + (TR.bottom - TR.top - FHeader.Images->Height()) / 2;
        FHeader.Images->Draw(C, TR.left, IY, Col->ImageIndex());
      }
      TR.left += FHeader.Images->Width() + 2;
    }
    bool Glyph = (FHeader.FOptions & hoShowSortGlyphs) && FHeader.FSortColumn == I;
    if (Glyph) TR.right -= 12;
    if (!(Owner & hpeText)) {
      C.Font().Assign(FHeader.FFont);
      C.Font().SetColor(TextColor);
      C.Brush().SetStyle(bsClear);
      UINT Align =
          Col->Alignment() == taRightJustify ? DT_RIGHT : Col->Alignment() == taCenter ? DT_CENTER : DT_LEFT;
      C.DrawText(Col->Text(), TR, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | Align);
    }
    if (Glyph && !(Owner & hpeSortGlyph)) {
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
  int Slots = Level + (ShowRoot ? 1 : 0);
  if (Slots == 0) return;
  HDC DC = C.Handle();
  LOGBRUSH LB{BS_SOLID, ColorToRGB(FColors.TreeLineColor), 0};
  HPEN Pen = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &LB, 0, nullptr);
  HGDIOBJ Old = SelectObject(DC, Pen);
  int Mid = RowTop + RowHeight() / 2;
  int Bottom = RowTop + RowHeight();
  auto SlotX = [&](int S) { return Cell.left + FMargin + S * FIndent + FIndent / 2; };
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
  bool First = Node->Parent == &FRoot && VisibleRowOf(Node) == 0;
  MoveToEx(DC, X, First ? Mid : RowTop, nullptr);
  LineTo(DC, X, HasNextVisibleSibling(Node) ? Bottom : Mid);
  MoveToEx(DC, X, Mid, nullptr);
  LineTo(DC, X + FIndent / 2 + 1, Mid);
  // Ancestors that go on below this row.
  int S = Slots - 2;
  for (PVirtualNode A = Node->Parent; A != &FRoot && S >= 0; A = A->Parent, --S) {
    if (HasNextVisibleSibling(A)) {
      MoveToEx(DC, SlotX(S), RowTop, nullptr);
      LineTo(DC, SlotX(S), Bottom);
    }
  }
  SelectObject(DC, Old);
  DeleteObject(Pen);
}

void TBaseVirtualTree::PaintCheck(TCanvas& C, PVirtualNode Node, const RECT& R) {
  if (CheckImages) {
    int I = Node->CheckState == csCheckedNormal ? 1 : Node->CheckState == csMixedNormal ? 2 : 0;
    CheckImages->Draw(C, R.left, R.top, I, !Disabled(Node));
    return;
  }
  RECT B = R;
  UINT S = DFCS_BUTTONCHECK | DFCS_FLAT;
  if (Node->CheckState == csCheckedNormal) S |= DFCS_CHECKED;
  if (Node->CheckState == csMixedNormal) S = DFCS_BUTTON3STATE | DFCS_CHECKED | DFCS_FLAT;
  if (Disabled(Node)) S |= DFCS_INACTIVE;
  DrawFrameControl(C.Handle(), &B, DFC_BUTTON, S);
}

void TBaseVirtualTree::PaintRow(TCanvas& C, PVirtualNode N, int RowTop, int RowNumber, const RECT& Client) {
  RECT RowR = MakeRect(Client.left, RowTop, Client.right, RowTop + RowHeight());
  TColor RowColor = FColor;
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
  if (FHeader.Count())
    Cols = FHeader.PositionOrder();
  else
    Cols.push_back(NoColumn);
  bool Sel = Selected(N) && SelectionShown();
  for (size_t K = 0; K < Cols.size(); ++K) {
    TColumnIndex Col = Cols[K];
    TCellLayout L = LayoutCell(N, Col, RowTop);
    if (L.Cell.right < Client.left || L.Cell.left > Client.right) continue;
    // Text running on into empty cells to its right.
    size_t Spanned = K;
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
    PI.Focused = N == FFocusedNode && (!(FOptions.SelectionOptions & toExtendedFocus) || Col == FFocusedColumn ||
                                       (FOptions.SelectionOptions & toFullRowSelect));
    PI.Hot = N == FHotNode;
    HDC DC = C.Handle();
    int Saved = SaveDC(DC);
    IntersectClipRect(DC, L.Cell.left, L.Cell.top, L.Cell.right, L.Cell.bottom);
    C.Font().Assign(FFont);
    if (OnBeforeCellPaint) OnBeforeCellPaint(this, C, N, Col, cpmPaint, PI.CellRect, PI.ContentRect);
    PaintCellBackground(PI, RowColor);
    if (IsMainColumn(Col) && (FOptions.PaintOptions & toShowTreeLines)) PaintTreeLines(C, N, RowTop, L.Cell);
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
  if (N == FFocusedNode && HasFocusNow() && !(FOptions.PaintOptions & toHideFocusRect)) {
    RECT F = RowR;
    if (FHeader.Count()) {
      F.left = -FOffsetX;
      F.right = FHeader.TotalWidth() - FOffsetX;
    }
    if (!(FOptions.SelectionOptions & toFullRowSelect)) {
      TColumnIndex Col = (FOptions.SelectionOptions & toExtendedFocus) && FFocusedColumn >= 0 ? FFocusedColumn
                                                                                                 : MainColumnIndex();
      TCellLayout L = LayoutCell(N, Col, RowTop);
      F = L.Content;
      F.right = std::min<LONG>(L.Cell.right, F.left + GetNodeContentWidth(C, N, Col));
    }
    C.Font().Assign(FFont);
    SetTextColor(C.Handle(), RGB(0, 0, 0));
    SetBkColor(C.Handle(), RGB(255, 255, 255));
    C.DrawFocusRect(F);
  }
  if (OnAfterItemPaint) OnAfterItemPaint(this, C, N, RowR);
}

// ---------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------

bool TBaseVirtualTree::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    case WM_GETDLGCODE:
      Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return true;
    case WM_PAINT: {
      const bool R = TCustomControl::WndProc(Msg, W, L, Result);
      // Bars owed are drawn once these rows have reached the screen.
      if (FBarsOwed && !PostMessageW(FHandle, kDrawBarsMsg, 0, 0)) DrawOwedBars();
      return R;
    }
    case WM_NCPAINT:
      // While bars are owed the system's own frame paint (BeginPaint sends it once the frame
      // changed) waits for them: the frame is drawn whole right after the rows.
      if (FBarsOwed) {
        Result = 0;
        return true;
      }
      break;
    case kDrawBarsMsg:
      // Rows still to paint come first (their paint posts this again).
      if (!GetUpdateRect(FHandle, nullptr, FALSE)) DrawOwedBars();
      Result = 0;
      return true;
    case WM_VSCROLL:
    case WM_HSCROLL:
      if (!L) {
        HandleScrollMessage(Msg == WM_VSCROLL, LOWORD(W));
        Result = 0;
        return true;
      }
      break;
    case WM_MOUSEWHEEL: {
      if (OnMouseWheel) {
        bool Handled = false;
        POINT P{LParamX(L), LParamY(L)};
        OnMouseWheel(this, KeysToShiftState(GET_KEYSTATE_WPARAM(W)), GET_WHEEL_DELTA_WPARAM(W), P, Handled);
        if (Handled) {
          Result = 0;
          return true;
        }
      }
      UINT Lines = 3;
      SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &Lines, 0);
      int Delta = GET_WHEEL_DELTA_WPARAM(W);
      DoScroll(FOffsetX, FOffsetY - Delta * static_cast<int>(Lines) * RowHeight() / WHEEL_DELTA);
      Result = 0;
      return true;
    }
    case WM_TIMER:
      if (W == kEditTimer) {
        KillTimer(FHandle, kEditTimer);
        if (FPendingEditNode && FPendingEditNode == FFocusedNode) EditNode(FPendingEditNode, FPendingEditColumn);
        FPendingEditNode = nullptr;
        Result = 0;
        return true;
      }
      if (W == kSearchTimer) {
        KillTimer(FHandle, kSearchTimer);
        FSearchBuffer.clear();
        Result = 0;
        return true;
      }
      break;
    case WM_SETCURSOR:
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
      if (!FInMouseUp && FDragMode != dmNone && reinterpret_cast<HWND>(L) != FHandle) {
        FDragMode = dmNone;
        Invalidate();
      }
      break;
    default:
      break;
  }
  return TCustomControl::WndProc(Msg, W, L, Result);
}

void TBaseVirtualTree::DoEnter() {
  Invalidate();
  TCustomControl::DoEnter();
}

void TBaseVirtualTree::DoExit() {
  Invalidate();
  TCustomControl::DoExit();
}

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
  if (IsEditing()) EndEditNode();
  bool InHeader = (FHeader.FOptions & hoVisible) && Y < FHeader.FHeight;
  if (InHeader)
    HandleHeaderMouseDown(Button, Shift, X, Y, (Shift & ssDouble) != 0);
  else
    HandleNodeMouseDown(Button, Shift, X, Y);
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TBaseVirtualTree::HandleHeaderMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y, bool Dbl) {
  TVTHeaderHitInfo HI;
  HI.Button = Button;
  HI.Shift = Shift & ~static_cast<unsigned>(ssDouble);
  HI.X = X;
  HI.Y = Y;
  TColumnIndex Divider = HeaderDividerAt(X);
  if (Button == mbLeft && Divider != NoColumn) {
    if (Dbl && (FHeader.FOptions & hoDblClickResize)) {
      TVirtualTreeColumn* C = FHeader.Columns(Divider);
      HDC DC = GetDC(FHandle);
      TCanvas Cv(DC);
      Cv.Font().Assign(FFont);
      int W = 0;
      int Rows = ClientTreeHeight() / RowHeight() + 1;
      PVirtualNode N = GetNodeAtRow(FOffsetY / RowHeight());
      for (int i = 0; N && i < Rows; ++i, N = GetNextVisible(N)) {
        TCellLayout L = LayoutCell(N, Divider, 0);
        W = std::max<int>(W, static_cast<int>(L.Content.left - L.Cell.left) + GetNodeContentWidth(Cv, N, Divider));
      }
      Cv.SetHandle(nullptr);
      ReleaseDC(FHandle, DC);
      if (W > 0) C->SetWidth(W + FTextMargin);
      return;
    }
    FDragMode = dmColumnResize;
    FDragColumn = Divider;
    FDragStart = POINT{X, Y};
    FDragStartWidth = FHeader.Columns(Divider)->Width();
    return;
  }
  TColumnIndex Col = FHeader.ColumnAtX(X + FOffsetX);
  HI.Column = Col;
  if (Button == mbRight) {
    if (OnHeaderClick) OnHeaderClick(this, HI);
    return;
  }
  if (Button != mbLeft) return;
  if (Dbl) {
    if (OnHeaderDblClick) OnHeaderDblClick(this, HI);
    return;
  }
  FDragMode = dmHeaderPress;
  FDragColumn = Col;
  FDragStart = POINT{X, Y};
  FDragNow = FDragStart;
  FDragMoved = false;
  Invalidate();
}

void TBaseVirtualTree::MoveFocus(PVirtualNode Node, TShiftState Shift, bool KeepSelection) {
  if (!Node) return;
  bool Multi = FOptions.SelectionOptions & toMultiSelect;
  if ((Shift & ssShift) && Multi) {
    if (!FRangeAnchor) FRangeAnchor = FFocusedNode ? FFocusedNode : Node;
    SelectRange(FRangeAnchor, Node, (Shift & ssCtrl) != 0);
  } else if ((Shift & ssCtrl) && Multi) {
    // the focus moves alone
  } else if (!KeepSelection) {
    if (FSelectedCount != 1 || !Selected(Node)) {
      BeginUpdate();
      ClearSelection();
      EndUpdate();
      SetSelected(Node, true);
    }
    FRangeAnchor = Node;
  }
  SetFocusedNode(Node);
  ScrollIntoView(Node, false);
}

void TBaseVirtualTree::HandleNodeMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  KillTimer(FHandle, kEditTimer);
  bool Dbl = Shift & ssDouble;
  Shift &= ssShift | ssCtrl | ssAlt;
  THitInfo H = GetHitTestInfoAt(X, Y);
  PVirtualNode N = H.HitNode;
  bool Full = FOptions.SelectionOptions & toFullRowSelect;
  bool OnNode = N && (H.HitPositions & hiOnItem) &&
                (Full || !IsMainColumn(H.HitColumn) ||
                 (H.HitPositions & (hiOnItemLabel | hiOnItemIcon | hiOnItemCheckbox | hiOnItemButton)));
  if (Dbl && Button == mbLeft && (OnNode || (N && (H.HitPositions & (hiOnItemButton | hiOnItemCheckbox))))) {
    FPendingEditNode = nullptr;
    if (N && (H.HitPositions & hiOnItemButton)) {
      ToggleNode(N);
    } else if (N && (H.HitPositions & hiOnItemCheckbox) && (FOptions.MiscOptions & toCheckSupport)) {
      SetCheckState(N, N->CheckState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal);
    } else if (OnNode) {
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
      TColumnIndex Col = (FOptions.SelectionOptions & toExtendedFocus) && H.HitColumn >= 0 ? H.HitColumn : MainColumnIndex();
      // A click on the focused, only selected node edits it after a pause.
      if ((FOptions.MiscOptions & toEditable) && !Shift && N == FFocusedNode && Selected(N) && FSelectedCount == 1 &&
          Col == FFocusedColumn)
        StartEditTimer(N, Col);
      bool Multi = FOptions.SelectionOptions & toMultiSelect;
      if ((Shift & ssCtrl) && Multi && !(Shift & ssShift)) {
        SetSelected(N, !Selected(N));
        FRangeAnchor = N;
        SetFocusedColumn(Col);
        SetFocusedNode(N);
      } else {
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
      FDragStart = POINT{X + FOffsetX, Y - T.top + FOffsetY};
      FDragNow = FDragStart;
      FDragMoved = false;
      FRubberAdd = (Shift & ssCtrl) != 0;
      FRubberBase = FRubberAdd ? GetSelectedNodes() : std::vector<PVirtualNode>{};
    }
    return;
  }
  if (Button == mbRight && OnNode && (FOptions.SelectionOptions & toRightClickSelect)) {
    if (!Selected(N)) MoveFocus(N, 0);
    else SetFocusedNode(N);
  }
}

void TBaseVirtualTree::StartEditTimer(PVirtualNode Node, TColumnIndex Column) {
  FPendingEditNode = Node;
  FPendingEditColumn = Column;
  SetTimer(FHandle, kEditTimer, GetDoubleClickTime() + 50, nullptr);
}

void TBaseVirtualTree::UpdateHot(int X, int Y) {
  if (!(FOptions.PaintOptions & toHotTrack)) return;
  PVirtualNode N = GetNodeAt(X, Y);
  if (N == FHotNode) return;
  InvalidateNode(FHotNode);
  FHotNode = N;
  InvalidateNode(FHotNode);
}

void TBaseVirtualTree::UpdateRubberBand(int X, int Y) {
  RECT T = TreeRect();
  FDragNow = POINT{X + FOffsetX, Y - T.top + FOffsetY};
  if (!FDragMoved) {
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
  int RowW = FHeader.Count() ? FHeader.TotalWidth() : std::max(ClientWidth(), RangeX());
  BeginUpdate();
  for (PVirtualNode S = GetFirstSelected(); S; S = GetNextSelected(S)) S->States &= ~vsSelected;
  FSelectedCount = 0;
  for (PVirtualNode B : FRubberBase) {
    B->States |= vsSelected;
    ++FSelectedCount;
  }
  if (Left < RowW && Right >= 0) {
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
  if (OnChange) OnChange(this, nullptr);
}

void TBaseVirtualTree::MouseMove(TShiftState Shift, int X, int Y) {
  switch (FDragMode) {
    case dmRubber:
      UpdateRubberBand(X, Y);
      break;
    case dmColumnResize:
      if (TVirtualTreeColumn* C = FHeader.Columns(FDragColumn)) C->SetWidth(FDragStartWidth + X - FDragStart.x);
      break;
    case dmHeaderPress:
    case dmColumnDrag:
      FDragNow = POINT{X, Y};
      if (FDragMode == dmHeaderPress && (FHeader.FOptions & hoDrag) && FHeader.Columns(FDragColumn) &&
          (FHeader.Columns(FDragColumn)->Options() & coDraggable) &&
          std::abs(X - FDragStart.x) >= GetSystemMetrics(SM_CXDRAG)) {
        FDragMode = dmColumnDrag;
        FDragMoved = true;
      }
      Invalidate();
      break;
    default: {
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
  PVirtualNode N = (H.HitPositions & hiOnItem) ? H.HitNode : nullptr;
  TColumnIndex Col = N ? H.HitColumn : InvalidColumn;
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
  FDragMode = dmNone;
  switch (Mode) {
    case dmRubber:
      FRubberBase.clear();
      Invalidate();
      break;
    case dmHeaderPress:
      Invalidate();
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
      NewPos = std::clamp(NewPos, 0, FHeader.Count() - 1);
      if (NewPos != OldPos) {
        C->SetPosition(NewPos);
        if (OnHeaderDragged) OnHeaderDragged(this, FDragColumn, OldPos);
      }
      break;
    }
    default:
      break;
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

bool TBaseVirtualTree::DoKeyDown(WORD& Key, TShiftState Shift) {
  PVirtualNode F = FFocusedNode;
  auto PageRows = [this] { return std::max(1, ClientTreeHeight() / RowHeight() - 1); };
  auto Go = [&](PVirtualNode N) {
    if (N) MoveFocus(N, Shift);
    return true;
  };
  bool Handled = false;
  switch (Key) {
    case VK_UP:
      if (Shift & ssCtrl && !(Shift & ssShift)) {
        DoScroll(FOffsetX, FOffsetY - RowHeight());
        Handled = true;
        break;
      }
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
      if (Row < 0) Row = 0;
      Row += (Key == VK_NEXT ? 1 : -1) * PageRows();
      Row = std::clamp(Row, 0, std::max(0, FRoot.ChildRows - 1));
      Handled = Go(GetNodeAtRow(Row));
      break;
    }
    case VK_HOME:
      Handled = Go(GetFirstVisible());
      break;
    case VK_END:
      Handled = Go(GetLastVisible());
      break;
    case VK_LEFT:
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
    default:
      break;
  }
  if (Handled) return true;
  return TCustomControl::DoKeyDown(Key, Shift);
}

bool TBaseVirtualTree::DoKeyPress(wchar_t& Key) {
  if (TCustomControl::DoKeyPress(Key)) return true;
  if (!(FOptions.MiscOptions & toIncrementalSearch)) return false;
  if (Key == L' ' && FSearchBuffer.empty()) return true;  // Space was a key of its own
  if (Key < 32 || iswcntrl(Key)) return false;
  TShiftState S = KeyboardStateToShiftState();
  if (S & (ssCtrl | ssAlt)) return false;
  IncrementalSearchKey(Key);
  return true;
}

int TBaseVirtualTree::DoIncrementalSearch(PVirtualNode Node, const std::wstring& Text) {
  int R = 1;
  if (OnIncrementalSearch) OnIncrementalSearch(this, Node, Text, R);
  return R;
}

void TBaseVirtualTree::IncrementalSearchKey(wchar_t Key) {
  if (FHandle) SetTimer(FHandle, kSearchTimer, IncrementalSearchTimeout, nullptr);
  FSearchBuffer += Key;
  if (FRoot.ChildRows == 0) return;
  PVirtualNode Start;
  if (IncrementalSearchStart == ssAlwaysStartOver || !FFocusedNode || !FullyVisible(FFocusedNode))
    Start = GetFirstVisible();
  else if (FSearchBuffer.size() == 1)
    Start = GetNextVisible(FFocusedNode);  // a new search begins after the focused node
  else
    Start = FFocusedNode;
  if (!Start) Start = GetFirstVisible();
  PVirtualNode N = Start;
  int Row = VisibleRowOf(Start);
  int Walked = 0;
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
  if (TrimThreshold && FMadeNodes > TrimThreshold) {
    int Top = FOffsetY / RowHeight();
    TrimPlainNodes(Top, Top + ClientTreeHeight() / RowHeight() + 1);
  }
}

// Editing ---------------------------------------------------------------------------------------

bool TBaseVirtualTree::EditNode(PVirtualNode Node, TColumnIndex Column) {
  if (!Node || Node == &FRoot || Disabled(Node)) return false;
  if (IsEditing()) EndEditNode();
  if (FHeader.Count() && !FHeader.Columns(Column)) Column = MainColumnIndex();
  bool Allowed = (FOptions.MiscOptions & toEditable) != 0;
  if (OnEditing) OnEditing(this, Node, Column, Allowed);
  if (!Allowed) return false;
  ScrollIntoView(Node, false);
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
  FEditor->SetBounds(L.Content.left, R.top, std::max<LONG>(40, L.Cell.right - L.Content.left), R.bottom - R.top);
  FEditor->SetText(GetEditText(Node, Column));
  FEditor->Show();
  FEditor->BringToFront();
  FEditor->SetFocus();
  FEditor->SelectAll();
  return true;
}

bool TBaseVirtualTree::EndEditNode() {
  if (!FEditNode || FEndingEdit) return false;
  FEndingEdit = true;
  PVirtualNode N = FEditNode;
  TColumnIndex Col = FEditColumn;
  std::wstring Text = FEditor ? FEditor->Text() : std::wstring();
  FEditNode = nullptr;
  bool HadFocus = FEditor && FEditor->Focused();
  if (FEditor) FEditor->Hide();
  if (HadFocus && CanFocus()) SetFocus();
  DoNewText(N, Col, Text);
  if (OnEdited) OnEdited(this, N, Col);
  FEndingEdit = false;
  InvalidateNode(N);
  return true;
}

void TBaseVirtualTree::CancelEditNode() {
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

// ---------------------------------------------------------------------------------------------
// Draw tree
// ---------------------------------------------------------------------------------------------

TVirtualDrawTree::TVirtualDrawTree(TComponent* AOwner) : TBaseVirtualTree(AOwner) {}

void TVirtualDrawTree::PaintCellContent(TVTPaintInfo& PI) {
  PI.Canvas->Font().SetColor(CellTextColor(PI));
  PI.Canvas->Brush().SetStyle(bsClear);
  if (OnDrawNode) OnDrawNode(this, PI);
}

std::wstring TVirtualDrawTree::GetEditText(PVirtualNode Node, TColumnIndex Column) {
  std::wstring S;
  if (OnGetEditText) OnGetEditText(this, Node, Column, S);
  return S;
}

int TVirtualDrawTree::GetNodeContentWidth(TCanvas& Canvas, PVirtualNode Node, TColumnIndex Column) {
  int W = 0;
  if (OnGetNodeWidth) OnGetNodeWidth(this, Canvas, Node, Column, W);
  return W;
}

// ---------------------------------------------------------------------------------------------
// String tree
// ---------------------------------------------------------------------------------------------

TVirtualStringTree::TVirtualStringTree(TComponent* AOwner) : TBaseVirtualTree(AOwner) {}

std::wstring TVirtualStringTree::Text(PVirtualNode Node, TColumnIndex Column) {
  std::wstring S = DefaultText;
  size_t C = Column < 0 ? 0 : static_cast<size_t>(Column);
  if (Node && Node->Texts && C < Node->Texts->size()) S = (*Node->Texts)[C];
  if (OnGetText && Node) OnGetText(this, Node, Column, ttNormal, S);
  return S;
}

void TVirtualStringTree::SetText(PVirtualNode Node, TColumnIndex Column, const std::wstring& Value) {
  if (!Node) return;
  size_t C = Column < 0 ? 0 : static_cast<size_t>(Column);
  if (!Node->Texts) Node->Texts = std::make_unique<std::vector<std::wstring>>();
  if (Node->Texts->size() <= C) Node->Texts->resize(C + 1);
  (*Node->Texts)[C] = Value;
  InvalidateNode(Node);
}

void TVirtualStringTree::PaintCellContent(TVTPaintInfo& PI) {
  TCanvas& C = *PI.Canvas;
  C.Font().SetColor(CellTextColor(PI));
  if (PI.Hot && (TreeOptions().PaintOptions & toHotTrack)) C.Font().SetStyle(C.Font().Style() | fsUnderline);
  if (OnPaintText) OnPaintText(this, C, PI.Node, PI.Column, ttNormal);
  std::wstring S = Text(PI.Node, PI.Column);
  if (S.empty()) return;
  RECT R = PI.ContentRect;
  R.left += TextMargin();
  R.right -= TextMargin();
  UINT Align = DT_LEFT;
  if (TVirtualTreeColumn* Col = Header().Columns(PI.Column))
    Align = Col->Alignment() == taRightJustify ? DT_RIGHT : Col->Alignment() == taCenter ? DT_CENTER : DT_LEFT;
  C.Brush().SetStyle(bsClear);
  C.DrawText(S, R, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | Align);
}

std::wstring TVirtualStringTree::GetEditText(PVirtualNode Node, TColumnIndex Column) { return Text(Node, Column); }

int TVirtualStringTree::GetNodeContentWidth(TCanvas& Canvas, PVirtualNode Node, TColumnIndex Column) {
  std::wstring S = Text(Node, Column);
  return Canvas.TextWidth(S) + 2 * TextMargin();
}

void TVirtualStringTree::DoNewText(PVirtualNode Node, TColumnIndex Column, const std::wstring& Text) {
  // Without a handler the text is kept in the node.
  if (OnNewText)
    OnNewText(this, Node, Column, Text);
  else
    SetText(Node, Column, Text);
}

int TVirtualStringTree::DoIncrementalSearch(PVirtualNode Node, const std::wstring& Text) {
  if (OnIncrementalSearch) return TBaseVirtualTree::DoIncrementalSearch(Node, Text);
  std::wstring S = this->Text(Node, Header().Count() ? Header().MainColumn() : NoColumn);
  if (S.size() < Text.size()) return 1;
  int R = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, S.c_str(), static_cast<int>(Text.size()), Text.c_str(),
                         static_cast<int>(Text.size()));
  return R == CSTR_EQUAL ? 0 : 1;
}

void TVirtualStringTree::AutoFitColumn(TColumnIndex Column) {
  TVirtualTreeColumn* C = Header().Columns(Column);
  if (!C || !HandleAllocated()) return;
  HDC DC = GetDC(HandleValue());
  TCanvas Cv(DC);
  Cv.Font().Assign(Font());
  int W = 0, Count = 0;
  for (PVirtualNode N = GetFirstVisible(); N && Count < 1000; N = GetNextVisible(N), ++Count) {
    int Indent = IsMainColumn(Column) ? NodeIndentX(N) : Margin();
    W = std::max(W, Indent + GetNodeContentWidth(Cv, N, Column));
  }
  Cv.SetHandle(nullptr);
  ReleaseDC(HandleValue(), DC);
  if (W > 0) C->SetWidth(W + TextMargin());
}
