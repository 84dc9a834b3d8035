// The report and tree control's core: construction, nodes and their lazy counts, geometry and
// scrolling, and the draw and string trees. The header, painting and input live beside it
// (VirtualTreesHeader.cpp, VirtualTreesPaint.cpp, VirtualTreesInput.cpp); VirtualTrees.h says
// how the control is built.
#include "platform/vtree/VirtualTrees.h"

#include <algorithm>

#include "platform/vtree/VirtualTreesDetail.h"

using namespace vtree_detail;

// Returns S cut to fit Width pixels in DC's current font, with "..." added. S comes back whole
// when it fits or is empty. The result is empty when Width is not positive or the dots alone fill
// it. Example: Width 100 and dots 12 wide give the longest prefix fitting 88 pixels, plus the
// dots.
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
  // With Room as the maximum extent, Fit receives how many leading characters fit within it.
  GetTextExtentExPointW(DC, S.c_str(), static_cast<int>(S.size()), Room, &Fit, nullptr, &Sz);
  return S.substr(0, static_cast<size_t>(Fit)) + Dots;
}

// ---------------------------------------------------------------------------------------------
// Tree: construction
// ---------------------------------------------------------------------------------------------

TBaseVirtualTree::TBaseVirtualTree(TComponent* AOwner) : TCustomControl(AOwner), FHeader(*this) {
  // The root is always visible, expanded and initialised, so row counts can end at it and InitNode
  // and InitChildren never run for it; its children come only through SetChildCount.
  FRoot.States = vsVisible | vsExpanded | vsInitialized | vsChildrenInitialized;
  SetColor(clWindow);
  SetTabStop(true);
  FWidth = 200;
  FHeight = 150;
}

TBaseVirtualTree::~TBaseVirtualTree() {
  // Owners free what they keep in node data while the tree still knows its nodes.
  BeginDestroy();
  // Cleared before freeing so ForgetNode does not reach the editor while the tree is being torn
  // down.
  FEditNode = nullptr;
  // Each top-level made node frees its own subtree, children first, running OnFreeNode on
  // initialised nodes.
  for (auto It = FRoot.Made.begin(); It != FRoot.Made.end(); ++It) FreeNode(It->second);
  FRoot.Made.clear();
}

void TBaseVirtualTree::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // CS_DBLCLKS makes the window receive double-click messages.
  Params.ClassStyle |= CS_DBLCLKS;
}

void TBaseVirtualTree::InitWnd() {
  TCustomControl::InitWnd();
  // A new window starts with both bar states unknown, so the first UpdateScrollBars sets each bar
  // explicitly.
  FBarV = FBarH = TBarState{};
  UpdateScrollBars();
}

void TBaseVirtualTree::Notification(TComponent* AComponent) {
  // Each reference to a component being freed is dropped; those components were registered through
  // FreeNotification.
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
  // Without ImagesAreStable every image is drawn straight from the list; the cache holds only
  // lists whose images do not change once added.
  if (!ImagesAreStable) {
    ImageList_DrawEx(FImages->Handle(), Index, DC, X, Y, 0, 0, CLR_NONE, CLR_NONE, Style);
    return;
  }
  if (!FImageCache) FImageCache = std::make_unique<TStableImageCache>();
  FImageCache->Draw(FImages->Handle(), Index, DC, X, Y, Style);
}

void TBaseVirtualTree::SetImages(TCustomImageList* Value) {
  FImages = Value;
  // Copies made from the previous list no longer apply.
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
  // A hidden node takes no rows, a collapsed one takes one, and an expanded one takes one plus its
  // children's rows. For example, an expanded node with three visible leaf children takes 4.
  if (!(N->States & vsVisible)) return 0;
  return 1 + ((N->States & vsExpanded) ? N->ChildRows : 0);
}

void TBaseVirtualTree::NoteNodeRows(PVirtualNode N, int OldRows, int NewRows) {
  // A parent's Irregular counts its made children whose rows are not exactly 1. It changes only
  // when a node crosses between 1 and not-1: 1 to 4 raises it, 4 to 7 or 4 to 0 leaves it. While
  // it is 0, a child's index is its row.
  if (!N->Parent || (OldRows != 1) == (NewRows != 1)) return;
  if (NewRows != 1)
    ++N->Parent->Irregular;
  else
    --N->Parent->Irregular;
}

// Adds Delta to P's ChildRows and carries the change up only while each node is visible and
// expanded, since only then do its children's rows count in its parent. The walk stops at the
// root.
void TBaseVirtualTree::RowsChanged(PVirtualNode P, int Delta) {
  while (P && Delta) {
    // The node's rows before the change are needed by NoteNodeRows; the root has no parent to
    // tell.
    int Old = P == &FRoot ? 0 : NodeRows(P);
    P->ChildRows += Delta;
    if (P == &FRoot) break;
    NoteNodeRows(P, Old, NodeRows(P));
    // For a hidden or collapsed node the change in ChildRows leaves its own rows as they were, so
    // nothing above it changes.
    if (!(P->States & vsVisible) || !(P->States & vsExpanded)) break;
    P = P->Parent;
  }
  if (Delta) {
    UpdateScrollBars();
    Invalidate();
  }
}

void TBaseVirtualTree::SetNodeRowsState(PVirtualNode N, TVirtualNodeStates Flag, bool Value) {
  // Flips vsVisible or vsExpanded and hands the resulting difference in rows to the parent chain;
  // for example, expanding a node with ChildRows 3 passes +3 up.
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
  // Index is checked against the declared count, so an index at or past ChildCount yields null
  // rather than a new node.
  if (Index >= P->ChildCount) return nullptr;
  auto It = P->Made.find(Index);
  if (It != P->Made.end()) return It->second.get();
  // A new node is one row, the same as an unmade child, so making it changes no row count by
  // itself.
  auto N = std::make_unique<TVirtualNode>();
  N->Index = Index;
  N->Parent = P;
  PVirtualNode R = N.get();
  P->Made.emplace(Index, std::move(N));
  ++FMadeNodes;
  // InitNode runs once the node is in Made, so handlers that call back (SetExpanded, SetSelected)
  // find it there.
  InitNode(R);
  return R;
}

void TBaseVirtualTree::InitNode(PVirtualNode N) {
  if (N->States & vsInitialized) return;
  // The flag is set before the handler runs, so a nested call for the same node returns at once.
  N->States |= vsInitialized;
  TVirtualNodeInitStates S = 0;
  // A top-level node's parent is passed as null, not the root.
  if (OnInitNode) OnInitNode(this, N->Parent == &FRoot ? nullptr : N->Parent, N, S);
  // A new child of a checked or unchecked parent takes its state.
  PVirtualNode P = N->Parent;
  if ((FOptions.AutoOptions & toAutoTriStateTracking) && P != &FRoot && P->CheckType == ctTriStateCheckBox &&
      (N->CheckType == ctCheckBox || N->CheckType == ctTriStateCheckBox) && P->CheckState != csMixedNormal)
    N->CheckState = P->CheckState;
  if (S & ivsHasChildren) N->States |= vsHasChildren;
  if (S & ivsDisabled) N->States |= vsDisabled;
  // Selection and expansion go through their setters so FSelectedCount and row counts follow.
  if (S & ivsSelected) SetSelected(N, true);
  if (S & ivsExpanded) SetExpanded(N, true);
}

void TBaseVirtualTree::InitChildren(PVirtualNode N) {
  if (N->States & vsChildrenInitialized) return;
  // Set first, so OnInitChildren runs at most once until the flag is cleared, even when nested
  // calls reach this node.
  N->States |= vsChildrenInitialized;
  // Only a node marked as having children but with no count yet asks the handler; a count set
  // directly is kept.
  if ((N->States & vsHasChildren) && N->ChildCount == 0) {
    unsigned C = 0;
    if (OnInitChildren) OnInitChildren(this, N, C);
    SetChildCount(N, C);
  }
}

void TBaseVirtualTree::ForgetNode(PVirtualNode N) {
  // Every pointer the tree keeps to a node is cleared here before the node is freed, so none is
  // left dangling.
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
  // OnFreeNode runs at most once per node (vsDeleting guards it) and only for nodes it was
  // initialised for.
  if ((N->States & vsInitialized) && OnFreeNode && !(N->States & vsDeleting)) {
    N->States |= vsDeleting;
    OnFreeNode(this, N);
  }
  N->Data.reset();
  N->Texts.reset();
}

void TBaseVirtualTree::FreeNode(std::unique_ptr<TVirtualNode>& Holder) {
  // Frees a node with its made subtree, children first, and settles the selection count. ChildRows
  // is left to the caller.
  PVirtualNode N = Holder.get();
  if (!N) return;
  for (auto& [I, C] : N->Made) FreeNode(C);
  N->Made.clear();
  FreeNodeData(N);
  if (N->States & vsSelected) --FSelectedCount;
  // Reporting the node as one row takes its share out of the parent's Irregular, which matches a
  // node no longer in Made, where unmade children count one row each.
  NoteNodeRows(N, NodeRows(N), 1);
  ForgetNode(N);
  --FMadeNodes;
  Holder.reset();
}

unsigned TBaseVirtualTree::ChildCount(PVirtualNode Node) {
  // A null node means the root; asking for the count initialises the children lazily.
  if (!Node) Node = &FRoot;
  InitChildren(Node);
  return Node->ChildCount;
}

void TBaseVirtualTree::SetChildCount(PVirtualNode N, unsigned Value) {
  // Sets the count without asking OnInitChildren. Shrinking frees made children at Value and
  // above, and rows are then counted anew.
  if (!N) N = &FRoot;
  N->States |= vsChildrenInitialized;
  if (Value == N->ChildCount) return;
  unsigned SelBefore = FSelectedCount;
  if (Value < N->ChildCount) {
    // Made is ordered by index, so lower_bound finds the first child past the new count.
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
  // After trimming, Made holds only indices below Value, so this never goes negative. Example:
  // Value 10 with made children 2 (4 rows) and 5 (hidden, 0 rows) gives 8 + 4 + 0 = 12.
  int Rows = static_cast<int>(Value - N->Made.size());
  for (auto& [I, C] : N->Made) Rows += NodeRows(C.get());
  int Old = N->ChildRows;
  // A collapsed node's children add no rows to its parent, so the sum is stored directly;
  // otherwise the difference is carried up.
  if (N != &FRoot && !(N->States & vsExpanded)) {
    N->ChildRows = Rows;  // no visible change
  } else {
    RowsChanged(N, Rows - Old);
  }
  // A node left without children is collapsed (after its rows went from the rows above it).
  if (N != &FRoot && Value == 0) SetNodeRowsState(N, vsExpanded, false);
  // OnChange runs once, and only when freeing children removed selected nodes.
  if (FSelectedCount != SelBefore && OnChange) OnChange(this, nullptr);
  // Scrolling to the current offsets clamps them to the range, which may have shrunk.
  if (FOffsetY > 0) DoScroll(FOffsetX, FOffsetY);  // clamp
  UpdateScrollBars();
  Invalidate();
}

PVirtualNode TBaseVirtualTree::AddChild(PVirtualNode Parent) {
  // Initialising first makes the new child's index follow any count the handler supplies.
  PVirtualNode P = Parent ? Parent : &FRoot;
  InitChildren(P);
  SetChildCount(P, P->ChildCount + 1);
  return MakeChild(P, P->ChildCount - 1);
}

void TBaseVirtualTree::DeleteChildren(PVirtualNode Node, bool ResetHasChildren) {
  PVirtualNode P = Node ? Node : &FRoot;
  // Freeing the children goes through SetChildCount, which also collapses the node.
  SetChildCount(P, 0);
  if (ResetHasChildren || P == &FRoot) P->States &= ~vsHasChildren;
  // The next InitChildren asks OnInitChildren again unless vsHasChildren was cleared; the root
  // stays initialised.
  P->States &= ~vsChildrenInitialized;
  if (P == &FRoot) P->States |= vsChildrenInitialized;
}

void TBaseVirtualTree::DeleteNode(PVirtualNode Node) {
  // Deleting a node frees it and its subtree, then shifts later made siblings down by one index.
  // Unmade siblings are only positions and need no change.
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
  // As in SetChildCount, a collapsed parent's rows reach nothing above it.
  if (P != &FRoot && !(P->States & vsExpanded))
    P->ChildRows -= OldRows;
  else
    RowsChanged(P, -OldRows);
  // A parent left with no children is collapsed after its rows were settled.
  if (P != &FRoot && P->ChildCount == 0) SetNodeRowsState(P, vsExpanded, false);
  if (WasSelected && OnChange) OnChange(this, nullptr);
  if (FOffsetY > 0) DoScroll(FOffsetX, FOffsetY);
  Invalidate();
}

void TBaseVirtualTree::Clear() {
  // Editing ends first, so the editor is not left on a node about to be freed.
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

// Frees top-level made nodes that hold nothing an unmade node would not: visible and otherwise
// plain, no children, no check box, data or texts, no tree pointer to them, and a row outside
// FromRow..ToRow. Returns how many were freed.
size_t TBaseVirtualTree::TrimPlain(int FromRow, int ToRow, PVirtualNode KeepA, PVirtualNode KeepB) {
  size_t Dropped = 0;
  int Row = 0;  // row of the child being looked at
  unsigned Prev = 0;
  for (auto It = FRoot.Made.begin(); It != FRoot.Made.end();) {
    PVirtualNode N = It->second.get();
    // Unmade children between made ones are one row each. Example: Prev 3 and key 7 add 4.
    Row += static_cast<int>(It->first - Prev);
    Prev = It->first + 1;
    int Rows = NodeRows(N);
    // With the init flags masked off, the states must be exactly vsVisible, so selected, disabled,
    // expanded, hidden or parent nodes are kept.
    bool Plain = (N->States & ~(vsInitialized | vsChildrenInitialized)) == vsVisible && N->ChildCount == 0 &&
                 N->Made.empty() && N->CheckType == ctNone && !N->Data && !N->Texts && N != FFocusedNode &&
                 N != FHotNode && N != FRangeAnchor && N != FEditNode && N != FPendingEditNode && N != FLastSearchHit &&
                 N != DropTargetNode && N != KeepA && N != KeepB && N != FHintNode && (Row < FromRow || Row > ToRow) &&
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
  // Top-level nodes are level 0 and the root is -1.
  int L = -1;
  for (PVirtualNode N = Node; N && N != &FRoot; N = N->Parent) ++L;
  return L;
}

bool TBaseVirtualTree::FullyVisible(PVirtualNode Node) const {
  // True when the node and each ancestor below the root is visible and each ancestor is expanded;
  // the root itself never counts.
  if (!Node || Node == &FRoot) return false;
  if (!(Node->States & vsVisible)) return false;
  for (PVirtualNode P = Node->Parent; P != &FRoot; P = P->Parent)
    if (!(P->States & vsVisible) || !(P->States & vsExpanded)) return false;
  return true;
}

int TBaseVirtualTree::RowsBeforeChild(PVirtualNode P, unsigned Index) const {
  // Rows taken by P's children before Index: just Index while all made children are one row,
  // otherwise each earlier made sibling adds its rows minus one. Example: Index 5 with child 2
  // expanded over 3 rows gives 5 + 4 - 1 = 8.
  int R = static_cast<int>(Index);
  if (P->Irregular == 0) return R;
  for (auto It = P->Made.begin(); It != P->Made.end() && It->first < Index; ++It) R += NodeRows(It->second.get()) - 1;
  return R;
}

int TBaseVirtualTree::VisibleRowOf(PVirtualNode Node) {
  // Sums, for each level, the rows before the node among its siblings plus one for the parent's
  // own row; -1 when the node is not in a shown row.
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
      // Finds the node at Row by descending from the root, making only the nodes on the way down.
      if (P->Irregular == 0) {  // one row per child: the row is the index
        Found = MakeChild(P, static_cast<unsigned>(R));
        if (!Found) return nullptr;
        break;
      }
      unsigned Prev = 0;
      PVirtualNode Down = nullptr;
      // Made children are walked in index order, and each gap of unmade ones is skipped first at
      // one row each.
      for (auto& [Idx, C] : P->Made) {
        int Gap = static_cast<int>(Idx - Prev);
        if (R < Gap) break;
        R -= Gap;
        int Rows = NodeRows(C.get());
        if (R < Rows) {
          // R 0 is the child's own row; otherwise one step past that row leads into its children.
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
    // The answer holds only when making nodes changed no row count and the node is still shown;
    // otherwise the search runs again on the new counts.
    if (FRoot.ChildRows == Total && FullyVisible(Found)) return Found;
  }
  return nullptr;
}

// Navigation ------------------------------------------------------------------------------------

namespace {
PVirtualNode FirstMadeAfter(PVirtualNode P, unsigned Index) {
  // Gives the first made child after Index, skipping unmade ones.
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

// Pre-order over all nodes regardless of visibility or expansion, making and initialising each
// node it passes.
PVirtualNode TBaseVirtualTree::GetNext(PVirtualNode Node) {
  if (!Node) return nullptr;
  InitChildren(Node);
  if (Node->ChildCount) return MakeChild(Node, 0);
  for (PVirtualNode N = Node; N != &FRoot; N = N->Parent)
    if (PVirtualNode S = MakeChild(N->Parent, N->Index + 1)) return S;
  return nullptr;
}

PVirtualNode TBaseVirtualTree::GetLast() {
  // Descends through last children to the deepest last node, initialising children on the way.
  PVirtualNode N = GetLastChild(&FRoot);
  while (N) {
    PVirtualNode C = GetLastChild(N);
    if (!C) break;
    N = C;
  }
  return N;
}

PVirtualNode TBaseVirtualTree::GetFirstVisible() { return GetNodeAtRow(0); }

// With no rows this asks for row -1 and returns null.
PVirtualNode TBaseVirtualTree::GetLastVisible() { return GetNodeAtRow(FRoot.ChildRows - 1); }

PVirtualNode TBaseVirtualTree::GetNextVisible(PVirtualNode Node) {
  if (!Node) return nullptr;
  // Scans P's children from From in index order, making any that are unmade, until one is visible.
  auto FirstVisibleFrom = [this](PVirtualNode P, unsigned From) -> PVirtualNode {
    for (unsigned I = From; I < P->ChildCount;) {
      auto It = P->Made.find(I);
      PVirtualNode C = It != P->Made.end() ? It->second.get() : MakeChild(P, I);
      if (C && (C->States & vsVisible)) return C;
      ++I;
    }
    return nullptr;
  };
  // A visible expanded node goes first to its first visible child, then to the first visible later
  // sibling of itself or of its nearest ancestor.
  if ((Node->States & vsExpanded) && (Node->States & vsVisible) && Node->ChildCount)
    if (PVirtualNode C = FirstVisibleFrom(Node, 0)) return C;
  for (PVirtualNode N = Node; N != &FRoot; N = N->Parent)
    if (PVirtualNode S = FirstVisibleFrom(N->Parent, N->Index + 1)) return S;
  return nullptr;
}

PVirtualNode TBaseVirtualTree::GetPreviousVisible(PVirtualNode Node) {
  if (!Node || Node == &FRoot) return nullptr;
  // Works through row numbers, so the answer matches what is drawn above the node.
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
  // A zero count skips the walk.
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
  // Only made nodes are examined.
  return NextMade(nullptr, [State](PVirtualNode N) { return N->CheckType != ctNone && N->CheckState == State; });
}

PVirtualNode TBaseVirtualTree::GetNextChecked(PVirtualNode Node, TCheckState State) {
  return NextMade(Node, [State](PVirtualNode N) { return N->CheckType != ctNone && N->CheckState == State; });
}

// Node states -----------------------------------------------------------------------------------

bool TBaseVirtualTree::HasChildren(PVirtualNode Node) const {
  // A node marked as having children counts even before its children were counted.
  return Node && ((Node->States & vsHasChildren) || Node->ChildCount > 0);
}

void TBaseVirtualTree::SetHasChildren(PVirtualNode Node, bool Value) {
  if (!Node || Node == &FRoot) return;
  if (Value) {
    Node->States |= vsHasChildren;
    // The count is asked for anew on the next InitChildren.
    if (Node->ChildCount == 0) Node->States &= ~vsChildrenInitialized;
  } else {
    SetChildCount(Node, 0);
    Node->States &= ~vsHasChildren;
  }
  InvalidateNode(Node);
}

void TBaseVirtualTree::SetExpanded(PVirtualNode Node, bool Value) {
  // Expanding asks OnExpanding and counts the children; a node found to have none loses its mark
  // instead. Collapsing asks OnCollapsing and pulls focus out of the branch. Offsets are clamped
  // afterwards.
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
  // The pre-order walk runs from Node until Node's next sibling is reached; GetNext makes every
  // node on the way.
  PVirtualNode Stop = Node ? GetNextSibling(Node) : nullptr;
  for (PVirtualNode N = Node ? Node : GetFirst(); N && N != Stop; N = GetNext(N)) SetExpanded(N, true);
  EndUpdate();
}

void TBaseVirtualTree::FullCollapse(PVirtualNode Node) {
  BeginUpdate();
  PVirtualNode P = Node ? Node : &FRoot;
  // Children close before their parent, and only made nodes are visited.
  std::function<void(PVirtualNode)> Close = [&](PVirtualNode N) {
    for (auto& [I, C] : N->Made) Close(C.get());
    if (N != &FRoot) SetExpanded(N, false);
  };
  Close(P);
  EndUpdate();
}

void TBaseVirtualTree::SetIsVisible(PVirtualNode Node, bool Value) {
  if (!Node || Node == &FRoot || IsVisible(Node) == Value) return;
  // SetNodeRowsState carries the row change up.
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
  // Without multi-select, earlier selections are cleared with one repaint before the new node is
  // marked.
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
  // OnChange runs for each node whose selection changes.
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
  // Walks all nodes, making each, or only visible ones; disabled nodes are skipped. This works
  // only under multi-select.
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
  // Rows between both ends inclusive, in either order; nothing changes when either end is not in a
  // shown row.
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
  // Only the kind of box changes; the check state is kept.
  Node->CheckType = Value;
  InvalidateNode(Node);
}

void TBaseVirtualTree::SetCheckState(PVirtualNode Node, TCheckState Value) {
  if (!Node || Node == &FRoot || Node->CheckType == ctNone) return;
  TCheckState New = Value;
  bool Allowed = true;
  // OnChecking may change New or refuse; nodes without a check box are ignored.
  if (OnChecking) OnChecking(this, Node, New, Allowed);
  if (!Allowed) return;
  ChangeCheck(Node, New);
  if (OnChecked) OnChecked(this, Node);
}

void TBaseVirtualTree::ChangeCheck(PVirtualNode Node, TCheckState State) {
  Node->CheckState = State;
  InvalidateNode(Node);
  // With tri-state tracking, a definite state on a tri-state node is pushed to its children, and
  // the parents are worked out again.
  if (!(FOptions.AutoOptions & toAutoTriStateTracking)) return;
  if (State != csMixedNormal && Node->CheckType == ctTriStateCheckBox) PropagateCheckDown(Node, State);
  UpdateParentCheck(Node->Parent);
}

void TBaseVirtualTree::PropagateCheckDown(PVirtualNode Node, TCheckState State) {
  InitChildren(Node);
  // Every child is made. Disabled children and those without a check box keep their state, and
  // their subtrees are not visited.
  for (unsigned I = 0; I < Node->ChildCount; ++I) {
    PVirtualNode C = MakeChild(Node, I);
    if (!C || (C->CheckType != ctCheckBox && C->CheckType != ctTriStateCheckBox) || (C->States & vsDisabled)) continue;
    C->CheckState = State;
    if (C->CheckType == ctTriStateCheckBox) PropagateCheckDown(C, State);
  }
  Invalidate();
}

void TBaseVirtualTree::UpdateParentCheck(PVirtualNode P) {
  // Works out a tri-state parent from its made children plus its unmade ones, taken as Unmade. It
  // climbs until a parent is not tri-state or its state does not change. Example: a checked parent
  // of 5 with 2 made, one unchecked, becomes mixed.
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
    // No checkable made child and no unmade child leave nothing to decide.
    if (!Counted && P->ChildCount == P->Made.size()) return;
    TCheckState S = AnyMixed || (AnyChecked && AnyUnchecked) ? csMixedNormal
                    : AnyChecked                             ? csCheckedNormal
                                                             : csUncheckedNormal;
    if (S == P->CheckState) return;
    P->CheckState = S;
    InvalidateNode(P);
    P = P->Parent;
  }
}

void TBaseVirtualTree::SetFocusedNode(PVirtualNode Value) {
  // The root is never focused; null stands for it.
  if (Value == &FRoot) Value = nullptr;
  if (Value == FFocusedNode) return;
  bool Allowed = true;
  if (OnFocusChanging) OnFocusChanging(this, FFocusedNode, Value, FFocusedColumn, FFocusedColumn, Allowed);
  if (!Allowed) return;
  // Editing ends before the focus moves, and both old and new rows are repainted.
  if (IsEditing()) EndEditNode();
  InvalidateNode(FFocusedNode);
  FFocusedNode = Value;
  InvalidateNode(FFocusedNode);
  if (OnFocusChanged) OnFocusChanged(this, FFocusedNode, FFocusedColumn);
}

void TBaseVirtualTree::SetFocusedColumn(TColumnIndex Value) {
  if (Value == FFocusedColumn) return;
  bool Allowed = true;
  // The focused node is passed as both old and new, since only the column changes.
  if (OnFocusChanging) OnFocusChanging(this, FFocusedNode, FFocusedNode, FFocusedColumn, Value, Allowed);
  if (!Allowed) return;
  FFocusedColumn = Value;
  InvalidateNode(FFocusedNode);
  if (OnFocusChanged) OnFocusChanged(this, FFocusedNode, FFocusedColumn);
}

void* TBaseVirtualTree::GetNodeData(PVirtualNode Node) {
  // A zeroed block of NodeDataSize bytes is allocated on first request and freed in FreeNodeData;
  // null for a null node, the root, or a size that is not positive.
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
  // Height is kept at one pixel or more.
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
  // The header's height is taken off the top, clamped so top never passes bottom.
  if (FHeader.FOptions & hoVisible) R.top = std::min<LONG>(R.bottom, R.top + FHeader.FHeight);
  return R;
}

int TBaseVirtualTree::ClientTreeHeight() const {
  RECT R = TreeRect();
  return std::max<LONG>(0, R.bottom - R.top);
}

int TBaseVirtualTree::RangeY() const {
  // Counted in 64 bits and capped at 0x7FFFFFF0, so very many rows cannot overflow the int result.
  int64_t H = static_cast<int64_t>(FRoot.ChildRows) * FDefaultNodeHeight;
  return static_cast<int>(std::min<int64_t>(H, 0x7FFFFFF0));
}

int TBaseVirtualTree::RangeX() const {
  // Without columns the range is the client width, so nothing scrolls sideways.
  if (FHeader.Count()) return FHeader.TotalWidth();
  return ClientWidth();
}

bool TBaseVirtualTree::IsMainColumn(TColumnIndex Column) const {
  return FHeader.Count() == 0 ? Column == NoColumn : Column == FHeader.FMainColumn;
}

TColumnIndex TBaseVirtualTree::MainColumnIndex() const { return FHeader.Count() ? FHeader.FMainColumn : NoColumn; }

RECT TBaseVirtualTree::CellRect(int RowTop, TColumnIndex Column) {
  // No column or an unknown one covers the whole row width; a column covers its own span; both are
  // shifted by FOffsetX.
  if (Column == NoColumn || !FHeader.Columns(Column)) {
    int W = FHeader.Count() ? FHeader.TotalWidth() : std::max(ClientWidth(), RangeX());
    return MakeRect(-FOffsetX, RowTop, W - FOffsetX, RowTop + RowHeight());
  }
  TVirtualTreeColumn* C = FHeader.Columns(Column);
  int L = C->Left() - FOffsetX;
  return MakeRect(L, RowTop, L + C->Width(), RowTop + RowHeight());
}

int TBaseVirtualTree::NodeIndentX(PVirtualNode Node) {
  // Example: level 1 under toShowRoot with margin 4 and indent 18 gives 4 + 2 × 18 = 40.
  int Slots = GetNodeLevel(Node) + ((FOptions.PaintOptions & toShowRoot) ? 1 : 0);
  return FMargin + Slots * FIndent;
}

TBaseVirtualTree::TCellLayout TBaseVirtualTree::LayoutCell(PVirtualNode Node, TColumnIndex Column, int RowTop) {
  // Laid out left to right: button in the last indent slot, indentation, check box, state image,
  // then normal image; Content starts after them. Other columns get only margin and image.
  TCellLayout L;
  L.Cell = CellRect(RowTop, Column);
  L.Content = L.Cell;
  int Mid = RowTop + RowHeight() / 2;
  int X = L.Cell.left;
  if (IsMainColumn(Column)) {
    int Slots = GetNodeLevel(Node) + ((FOptions.PaintOptions & toShowRoot) ? 1 : 0);
    if (Slots > 0 && HasChildren(Node) && (FOptions.PaintOptions & toShowButtons)) {
      int SlotLeft = X + FMargin + (Slots - 1) * FIndent;
      // A 9-pixel button is centred in its slot: indent 18 puts it 4 pixels in, spanning Mid-4 to
      // Mid+5.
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
    // A selected node without a selected image falls back to its normal one.
    if (I < 0 && Selected(Node)) OnGetImageIndex(this, Node, ikNormal, Column, G, I);
    if (I >= 0) {
      L.ImageIndex = I;
      L.Ghosted = G;
      bool G2 = false;
      int O = -1;
      OnGetImageIndex(this, Node, ikOverlay, Column, G2, O);
      L.OverlayIndex = O;
      L.Image = MakeRect(X, Mid - FImages->Height() / 2, X + FImages->Width(),
                         Mid - FImages->Height() / 2 + FImages->Height());
      X += FImages->Width() + 2;
    }
  }
  // Content never starts past the cell's right edge.
  L.Content.left = std::min<LONG>(X, L.Cell.right);
  return L;
}

RECT TBaseVirtualTree::GetDisplayRect(PVirtualNode Node, TColumnIndex Column, bool TextOnly) {
  // A node not in a shown row gives an empty rect.
  int Row = VisibleRowOf(Node);
  if (Row < 0) return RECT{0, 0, 0, 0};
  int Top = TreeRect().top + Row * RowHeight() - FOffsetY;
  if (Column == NoColumn && FHeader.Count() == 0) Column = NoColumn;
  if (Column == NoColumn && !TextOnly) return CellRect(Top, NoColumn);
  if (Column == NoColumn) Column = MainColumnIndex();
  TCellLayout L = LayoutCell(Node, Column, Top);
  if (!TextOnly) return L.Cell;
  // Text-only results run from the content start over the measured width, clipped to the cell and
  // measured in the tree's font on a window DC.
  RECT R = L.Content;
  HDC DC = GetDC(HandleValue());
  TCanvas C(DC);
  C.Font().Assign(FFont);
  int W = GetNodeContentWidth(C, Node, Column);
  // The canvas lets go of the DC before it is released.
  C.SetHandle(nullptr);
  ReleaseDC(HandleValue(), DC);
  R.right = std::min<LONG>(L.Cell.right, R.left + W);
  return R;
}

PVirtualNode TBaseVirtualTree::GetNodeAt(int X, int Y) {
  (void)X;
  RECT T = TreeRect();
  if (Y < T.top || Y >= T.bottom) return nullptr;
  // Example: tree top 20, offset 45, row height 18 and Y 30 give (10 + 45) / 18 = row 3.
  int Row = (Y - T.top + FOffsetY) / RowHeight();
  return GetNodeAtRow(Row);
}

THitInfo TBaseVirtualTree::GetHitTestInfoAt(int X, int Y) {
  // Outside the tree area the info stays empty. Below the last row it is nowhere; right of all
  // columns it is right of the item. In the main column it is tested as button, check box, icons,
  // indent, then label or right by text width.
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
  // Only the node's row is repainted, and only when it shows. Nothing is drawn before the window
  // exists or inside BeginUpdate, where EndUpdate repaints everything.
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
  // Updates nest; only the outermost EndUpdate clamps offsets, lays out the bars and repaints.
  if (FUpdateCount > 0 && --FUpdateCount == 0) {
    if (FOffsetY > 0 || FOffsetX > 0) DoScroll(FOffsetX, FOffsetY);
    UpdateScrollBars();
    Invalidate();
  }
}

bool TBaseVirtualTree::LayOutScrollBarsNow() {
  // Lays out the bars even inside BeginUpdate, but only while unscrolled and not already in a bar
  // update; returns whether it ran.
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
  // Positions run 0..Range-1, with the page as the visible part.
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
  // Adding back the bars now shown gives the client size with no bars.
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
    // A horizontal bar appears only with columns.
    P.ShowH = FScrollH && FHeader.Count() && P.RangeH > P.PageH;
  }
  return P;
}

void TBaseVirtualTree::UpdateScrollBars() {
  if (!HandleAllocated() || FUpdateCount || FInScrollUpdate) return;
  // Showing a bar resizes the window and can come back here through size handling; the flag stops
  // that re-entry.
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
  // The bars shown now are the plan's start state.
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
      // The figures are set without a redraw and the bar is drawn after the rows.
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
  // At most one pending message at a time; if posting fails, the bars are drawn at once.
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
  // Offsets are clamped to the range, and X stays 0 without horizontal scrolling. Bars are set
  // only when their position differs. An open editor is moved with its cell. OnScroll receives old
  // minus new: Y going 100 to 40 gives DY 60.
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

// The value is taken negated: SetOffsetY(-40) scrolls to 40.
void TBaseVirtualTree::SetOffsetX(int Value) { DoScroll(-Value, FOffsetY); }
void TBaseVirtualTree::SetOffsetY(int Value) { DoScroll(FOffsetX, -Value); }

void TBaseVirtualTree::HandleScrollMessage(bool Vertical, WORD Code) {
  SCROLLINFO SI{};
  SI.cbSize = sizeof SI;
  SI.fMask = SIF_ALL;
  GetScrollInfo(FHandle, Vertical ? SB_VERT : SB_HORZ, &SI);
  int Pos = Vertical ? FOffsetY : FOffsetX;
  // A line is one row or 16 pixels; a page is the view less one line, never under one line.
  // Example: height 300 and rows 20 give 280.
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
    // The whole range is asked for, and DoScroll clamps it to the last page.
    case SB_BOTTOM: Pos = Vertical ? RangeY() : RangeX(); break;
    default: return;
  }
  if (Vertical)
    DoScroll(FOffsetX, Pos);
  else
    DoScroll(Pos, FOffsetY);
}

bool TBaseVirtualTree::ScrollIntoView(PVirtualNode Node, bool Center, bool Horizontally) {
  // Every ancestor is expanded first. It scrolls the least needed, or centres the row when asked
  // or by option; it returns whether anything moved.
  if (!Node || Node == &FRoot) return false;
  for (PVirtualNode P = Node->Parent; P != &FRoot; P = P->Parent) SetExpanded(P, true);
  int Row = VisibleRowOf(Node);
  if (Row < 0) return false;
  int Y = Row * RowHeight();
  int H = ClientTreeHeight();
  int NewY = FOffsetY;
  if (Center || (FOptions.SelectionOptions & toCenterScrollIntoView)) {
    // Example: row top 500, view 300, row 20 give 500 - 140 = 360.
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
    // Sideways only with columns, and only when the content's left edge lies off screen.
    if (Left < FOffsetX || Left > FOffsetX + ClientWidth()) NewX = Left - FMargin;
  }
  int OldX = FOffsetX, OldY = FOffsetY;
  DoScroll(NewX, NewY);
  return OldX != FOffsetX || OldY != FOffsetY;
}

// ---------------------------------------------------------------------------------------------
// Draw tree
// ---------------------------------------------------------------------------------------------

TVirtualDrawTree::TVirtualDrawTree(TComponent* AOwner) : TBaseVirtualTree(AOwner) {}

void TVirtualDrawTree::PaintCellContent(TVTPaintInfo& PI) {
  PI.Canvas->Font().SetColor(CellTextColor(PI));
  PI.Canvas->Brush().SetStyle(bsClear);
  // The draw tree paints nothing itself: OnDrawNode draws with the text colour set and a clear
  // brush.
  if (OnDrawNode) OnDrawNode(this, PI);
}

std::wstring TVirtualDrawTree::GetEditText(PVirtualNode Node, TColumnIndex Column) {
  std::wstring S;
  if (OnGetEditText) OnGetEditText(this, Node, Column, S);
  return S;
}

int TVirtualDrawTree::GetNodeContentWidth(TCanvas& Canvas, PVirtualNode Node, TColumnIndex Column) {
  int W = 0;
  // Width comes from OnGetNodeWidth, or 0 without it.
  if (OnGetNodeWidth) OnGetNodeWidth(this, Canvas, Node, Column, W);
  return W;
}

// ---------------------------------------------------------------------------------------------
// String tree
// ---------------------------------------------------------------------------------------------

TVirtualStringTree::TVirtualStringTree(TComponent* AOwner) : TBaseVirtualTree(AOwner) {}

std::wstring TVirtualStringTree::Text(PVirtualNode Node, TColumnIndex Column) {
  // DefaultText, replaced by text stored for the column (negative columns use slot 0), which
  // OnGetText may replace in turn.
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
  // Storage grows to reach the column, leaving slots between empty.
  if (Node->Texts->size() <= C) Node->Texts->resize(C + 1);
  (*Node->Texts)[C] = Value;
  InvalidateNode(Node);
}

void TVirtualStringTree::PaintCellContent(TVTPaintInfo& PI) {
  TCanvas& C = *PI.Canvas;
  C.Font().SetColor(CellTextColor(PI));
  if (PI.Hot && (TreeOptions().PaintOptions & toHotTrack)) C.Font().SetStyle(C.Font().Style() | fsUnderline);
  // OnPaintText may change the canvas font before the text is fetched and drawn.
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
  // Margins on both sides match the inset applied when painting.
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
  // Returns 0 when the main column's text starts with Text, ignoring case, and 1 otherwise; a
  // shorter text never matches.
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
  // Measures at most the first 1000 visible rows from the top, including indentation, and sets the
  // widest plus one margin; nothing changes when no width was measured.
  for (PVirtualNode N = GetFirstVisible(); N && Count < 1000; N = GetNextVisible(N), ++Count) {
    int Indent = IsMainColumn(Column) ? NodeIndentX(N) : Margin();
    W = std::max(W, Indent + GetNodeContentWidth(Cv, N, Column));
  }
  Cv.SetHandle(nullptr);
  ReleaseDC(HandleValue(), DC);
  if (W > 0) C->SetWidth(W + TextMargin());
}
