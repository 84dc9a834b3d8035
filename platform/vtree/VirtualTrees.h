#pragma once
// The report and tree control: TVirtualDrawTree (the owner draws each cell) and
// TVirtualStringTree (cells are texts, asked for or stored), both on TBaseVirtualTree.
//
// How it stays cheap with a million rows:
// - The tree holds a child count per node, not a node per row. A node object (TVirtualNode) is
//   made only when somebody needs it: when its row is painted, hit, focused, selected, checked,
//   expanded, hidden, given data or handed out by a navigation call. Rows never touched cost
//   nothing.
// - Every row has the same height (DefaultNodeHeight), so a row's position is its visible row
//   number times that height. Each made node keeps the number of visible rows below it, so the
//   node at a given row is found by walking down one path and only over the made siblings; where
//   every child takes one row (a flat list, also with every row selected) the row is the index.
// - Texts, images and colours are asked for (events) only for the rows being painted.
// Nodes learn their own child count lazily: a node marked as having children (OnInitNode sets
// ivsHasChildren) is asked for its count (OnInitChildren) when it is first expanded or walked.
//
// Node pointers (PVirtualNode) stay valid until the node is deleted: by DeleteNode,
// DeleteChildren, Clear, or by lowering a child count below its index. An owner that keeps no
// node pointers can bound memory when a user pages through a huge list by setting TrimThreshold:
// once that many nodes have been made, top-level nodes that hold nothing (no data, texts,
// selection, focus, check box, children or hidden state) and are out of view are dropped again
// (OnFreeNode runs for them) and made anew when shown. It is off (0) by default, because a
// dropped node leaves any pointer to it dangling.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"
#include "platform/vtree/StableImageCache.h"

// <windowsx.h> names window helpers like the tree's navigation calls.
#undef GetFirstChild
#undef GetNextSibling
#undef GetPrevSibling

class TBaseVirtualTree;

// Text cut to fit Width pixels in the DC's font, ending in "..." when cut (owners that draw their
// own cells use it for texts wider than the cell).
std::wstring ShortenString(HDC DC, const std::wstring& S, int Width);

enum TVirtualNodeState : unsigned {
  vsInitialized = 0x1,
  vsDisabled = 0x2,
  vsExpanded = 0x4,
  vsHasChildren = 0x8,
  vsVisible = 0x10,
  vsSelected = 0x20,
  vsChildrenInitialized = 0x40,
  vsCutOrCopy = 0x80,
  vsDeleting = 0x100,
};
using TVirtualNodeStates = unsigned;

enum TVirtualNodeInitState : unsigned {
  ivsDisabled = 0x1,
  ivsExpanded = 0x2,
  ivsHasChildren = 0x4,
  ivsSelected = 0x8,
};
using TVirtualNodeInitStates = unsigned;

enum TCheckType { ctNone, ctTriStateCheckBox, ctCheckBox, ctButton };
enum TCheckState { csUncheckedNormal, csCheckedNormal, csMixedNormal };

struct TVirtualNode {
  unsigned Index = 0;       // position among its siblings
  unsigned ChildCount = 0;  // children it has, made or not
  TVirtualNode* Parent = nullptr;
  TVirtualNodeStates States = vsVisible;
  TCheckType CheckType = ctNone;
  TCheckState CheckState = csUncheckedNormal;
  // Visible rows of the children (made or not) when this node is expanded.
  int ChildRows = 0;
  // The children made so far, by index.
  std::map<unsigned, std::unique_ptr<TVirtualNode>> Made;
  // Made children that take other than one row (hidden, or expanded with rows below). While it
  // is 0, child i is on the i-th row below this node: rows map to indexes without a search.
  unsigned Irregular = 0;
  std::unique_ptr<unsigned char[]> Data;
  std::unique_ptr<std::vector<std::wstring>> Texts;  // stored texts of a string tree, per column
};
using PVirtualNode = TVirtualNode*;

using TColumnIndex = int;
constexpr TColumnIndex NoColumn = -1;
constexpr TColumnIndex InvalidColumn = -2;

enum TVTColumnOption : unsigned {
  coVisible = 0x1,
  coResizable = 0x2,
  coAllowClick = 0x4,
  coDraggable = 0x8,
  coOwnerDraw = 0x10,
  coFixed = 0x20,
};
using TVTColumnOptions = unsigned;
constexpr TVTColumnOptions DefaultColumnOptions = coVisible | coResizable | coAllowClick | coDraggable;

class TVTHeader;

class TVirtualTreeColumn {
 public:
  const std::wstring& Text() const { return FText; }
  void SetText(const std::wstring& Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  int MinWidth() const { return FMinWidth; }
  void SetMinWidth(int Value);
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int Value);
  // Display position (0 = leftmost); setting it moves the other columns along.
  int Position() const { return FPosition; }
  void SetPosition(int Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TVTColumnOptions Options() const { return FOptions; }
  void SetOptions(TVTColumnOptions Value);
  bool Visible() const { return (FOptions & coVisible) != 0; }
  void SetVisible(bool Value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  int Index() const { return FIndex; }
  // Left edge in header coordinates (before horizontal scrolling), -1 when hidden.
  int Left() const;
  intptr_t Tag = 0;

 private:
  friend class TVTHeader;
  explicit TVirtualTreeColumn(TVTHeader& Owner) : FOwner(Owner) {}
  TVTHeader& FOwner;
  std::wstring FText;
  int FWidth = 50, FMinWidth = 10, FMaxWidth = 10000;
  int FPosition = 0;
  int FIndex = 0;
  TAlignment FAlignment = taLeftJustify;
  TVTColumnOptions FOptions = DefaultColumnOptions;
  int FImageIndex = -1;
};

enum TVTHeaderOption : unsigned {
  hoVisible = 0x1,
  hoColumnResize = 0x2,
  hoDblClickResize = 0x4,
  hoHotTrack = 0x8,
  hoOwnerDraw = 0x10,
  hoShowImages = 0x20,
  hoShowSortGlyphs = 0x40,
  hoDrag = 0x80,
  hoAutoResize = 0x100,  // the AutoSizeIndex column takes the space left
};
using TVTHeaderOptions = unsigned;

enum TSortDirection { sdAscending, sdDescending };

// Parts of a header section. With hoOwnerDraw an owner may paint some of them itself (a skin
// painting only the background) and leave the others to the tree.
enum THeaderPaintElement : unsigned {
  hpeBackground = 0x1,  // the section's fill and edge (and the header right of the last column)
  hpeText = 0x2,
  hpeImage = 0x4,
  hpeSortGlyph = 0x8,
};
using THeaderPaintElements = unsigned;
constexpr THeaderPaintElements hpeAll = hpeBackground | hpeText | hpeImage | hpeSortGlyph;

struct TVTHeaderHitInfo {
  TColumnIndex Column = NoColumn;
  TMouseButton Button = mbLeft;
  TShiftState Shift = 0;
  int X = 0, Y = 0;
};

class TVTHeader {
 public:
  explicit TVTHeader(TBaseVirtualTree& Tree) : FTree(Tree) {}
  int Count() const { return static_cast<int>(FColumns.size()); }
  TVirtualTreeColumn* Columns(TColumnIndex Index) const;
  TVirtualTreeColumn* Add();
  void ClearColumns();
  // Index of the column at a display position (-1 none).
  TColumnIndex ColumnAtPosition(int Position) const;
  // Columns in display order (all, or the visible ones).
  std::vector<TColumnIndex> PositionOrder(bool VisibleOnly = true) const;
  // Sum of the widths of the visible columns (0 without columns).
  int TotalWidth() const;
  // The column at an X in header coordinates (before scrolling), NoColumn past the last one.
  TColumnIndex ColumnAtX(int X) const;
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  TVTHeaderOptions Options() const { return FOptions; }
  void SetOptions(TVTHeaderOptions Value);
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  // The main column holds the tree lines, buttons, check boxes and images of the nodes.
  TColumnIndex MainColumn() const { return FMainColumn; }
  void SetMainColumn(TColumnIndex Value);
  TColumnIndex SortColumn() const { return FSortColumn; }
  void SetSortColumn(TColumnIndex Value);
  TSortDirection SortDirection() const { return FSortDirection; }
  void SetSortDirection(TSortDirection Value);
  TColumnIndex AutoSizeIndex = NoColumn;
  TFont& Font() { return FFont; }
  TCustomImageList* Images = nullptr;

 private:
  friend class TVirtualTreeColumn;
  friend class TBaseVirtualTree;
  void Changed();
  TBaseVirtualTree& FTree;
  std::vector<std::unique_ptr<TVirtualTreeColumn>> FColumns;
  TVTHeaderOptions FOptions = hoColumnResize | hoDrag | hoShowSortGlyphs;
  int FHeight = 20;
  TColumnIndex FMainColumn = 0;
  TColumnIndex FSortColumn = NoColumn;
  TSortDirection FSortDirection = sdAscending;
  int FUpdateCount = 0;
  TFont FFont;
};

// Colours of the parts that the tree draws itself.
struct TVTColors {
  TColor FocusedSelectionColor = clHighlight;
  TColor FocusedSelectionBorderColor = clHighlight;
  TColor UnfocusedSelectionColor = clBtnFace;
  TColor UnfocusedSelectionBorderColor = clBtnFace;
  TColor SelectionTextColor = clHighlightText;
  TColor SelectionRectangleBlendColor = clHighlight;
  TColor SelectionRectangleBorderColor = clHighlight;
  TColor GridLineColor = clBtnFace;
  TColor TreeLineColor = clBtnShadow;
  TColor HotColor = clWindowText;
  TColor OddLineColor = clNone;  // with toShowOddLines: the background of every other row
  TColor DisabledColor = clBtnShadow;
  TColor HeaderColor = clBtnFace;         // background of every section, hot or not
  TColor HeaderHotColor = clHotLight;     // text and sort glyph of the section under the mouse
  TColor HeaderFontColor = clWindowText;  // text and sort glyph of the other sections
};

enum TVTPaintOption : unsigned {
  toShowButtons = 0x1,
  toShowTreeLines = 0x2,
  toShowRoot = 0x4,
  toShowHorzGridLines = 0x8,
  toShowVertGridLines = 0x10,
  toHideFocusRect = 0x20,
  toHideSelection = 0x40,  // no selection drawn while the tree has no focus
  toHotTrack = 0x80,
  toShowOddLines = 0x100,
  toGhostedIfUnfocused = 0x200,
};
enum TVTSelectionOption : unsigned {
  toFullRowSelect = 0x1,
  toMultiSelect = 0x2,
  toRightClickSelect = 0x4,
  toExtendedFocus = 0x8,  // any column can take the focus, not only the main one
  toDisableDrawSelection = 0x10,
  toCenterScrollIntoView = 0x20,
  toRubberBand = 0x40,  // with toMultiSelect: a press on empty space draws a selection rectangle
};
enum TVTMiscOption : unsigned {
  toEditable = 0x1,
  toCheckSupport = 0x2,
  toToggleOnDblClick = 0x4,
  toIncrementalSearch = 0x8,
  toWheelPanning = 0x10,
};
enum TVTAutoOption : unsigned {
  toAutoTriStateTracking = 0x1,  // checking a node checks its children; parents show the mix
  toAutoSpanColumns = 0x2,       // text flows into the empty cells on its right
  toAutoScrollOnExpand = 0x4,
};
struct TVTOptions {
  unsigned PaintOptions = toShowButtons | toShowTreeLines | toShowRoot | toHideSelection;
  unsigned SelectionOptions = toRubberBand;
  unsigned MiscOptions = toIncrementalSearch | toToggleOnDblClick | toWheelPanning;
  unsigned AutoOptions = toAutoTriStateTracking;
};

enum TVTImageKind { ikNormal, ikSelected, ikState, ikOverlay };
enum TVTCellPaintMode { cpmPaint, cpmGetContentMargin };
enum TItemEraseAction { eaColor, eaDefault, eaNone };

enum THitPosition : unsigned {
  hiNowhere = 0x1,
  hiOnItem = 0x2,
  hiOnItemButton = 0x4,
  hiOnItemCheckbox = 0x8,
  hiOnItemIcon = 0x10,
  hiOnItemLabel = 0x20,
  hiOnItemIndent = 0x40,
  hiOnItemRight = 0x80,  // right of the columns
  hiBelowLastRow = 0x100,
};
struct THitInfo {
  PVirtualNode HitNode = nullptr;
  TColumnIndex HitColumn = NoColumn;
  unsigned HitPositions = hiNowhere;
};

struct TVTPaintInfo {
  TCanvas* Canvas = nullptr;
  PVirtualNode Node = nullptr;
  TColumnIndex Column = NoColumn;
  RECT CellRect{};     // the whole cell
  RECT ContentRect{};  // what is left for the content after lines, buttons, check box and images
  bool Selected = false;
  bool Focused = false;  // the focused node (and column, with toExtendedFocus)
  bool Hot = false;
};

enum TVTIncrementalSearchStart { ssFocusedNode, ssAlwaysStartOver };

// The in-place editor: an edit that keeps Return and Escape for itself.
class TVTEdit : public TEdit {
 public:
  explicit TVTEdit(TBaseVirtualTree& Tree);
  std::wstring ClassName() const override { return L"TVTEdit"; }
  bool WantsKey(WORD Key) override;

 protected:
  bool DoKeyDown(WORD& Key, TShiftState Shift) override;
  bool DoKeyPress(wchar_t& Key) override;
  void DoExit() override;

 private:
  TBaseVirtualTree& FTree;
};

class TBaseVirtualTree : public TCustomControl {
 public:
  explicit TBaseVirtualTree(TComponent* AOwner);
  ~TBaseVirtualTree() override;
  std::wstring ClassName() const override { return L"TBaseVirtualTree"; }

  // Structure ----------------------------------------------------------------------------------
  PVirtualNode RootNode() { return &FRoot; }
  unsigned RootNodeCount() const { return FRoot.ChildCount; }
  void SetRootNodeCount(unsigned Value) { SetChildCount(&FRoot, Value); }
  unsigned ChildCount(PVirtualNode Node);
  // Children above the new count are deleted; new ones are not made until needed.
  void SetChildCount(PVirtualNode Node, unsigned Value);
  // Appends a child (root level for null) and returns it, made and initialised.
  PVirtualNode AddChild(PVirtualNode Parent);
  void DeleteNode(PVirtualNode Node);
  void DeleteChildren(PVirtualNode Node, bool ResetHasChildren = false);
  void Clear();
  // Child Index of Parent (null: the root), made when needed; null when out of range.
  PVirtualNode GetNodeByIndex(PVirtualNode Parent, unsigned Index);
  int GetNodeLevel(PVirtualNode Node) const;
  // The node's index, or among all visible rows its row number (-1 when not shown).
  int VisibleRowOf(PVirtualNode Node);
  // Number of visible rows.
  int VisibleCount() const { return FRoot.ChildRows; }
  // The node on a visible row (0-based), null when out of range.
  PVirtualNode GetNodeAtRow(int Row);
  // Made nodes (for tests and memory figures).
  size_t MadeNodeCount() const { return FMadeNodes; }
  // Above this many made nodes, plain top-level nodes out of view are dropped again (see above);
  // 0, the default, never drops one.
  size_t TrimThreshold = 0;
  // Drops the plain top-level nodes outside the rows From..To (see above); returns how many.
  size_t TrimPlainNodes(int FromRow, int ToRow);

  // Navigation (made as they are walked; children are initialised where needed)
  PVirtualNode GetFirst();
  PVirtualNode GetNext(PVirtualNode Node);
  PVirtualNode GetLast();
  PVirtualNode GetFirstChild(PVirtualNode Node);
  PVirtualNode GetLastChild(PVirtualNode Node);
  PVirtualNode GetNextSibling(PVirtualNode Node);
  PVirtualNode GetPreviousSibling(PVirtualNode Node);
  PVirtualNode GetFirstVisible();
  PVirtualNode GetNextVisible(PVirtualNode Node);
  PVirtualNode GetPreviousVisible(PVirtualNode Node);
  PVirtualNode GetLastVisible();
  PVirtualNode GetFirstSelected();
  PVirtualNode GetNextSelected(PVirtualNode Node);
  std::vector<PVirtualNode> GetSelectedNodes();
  PVirtualNode GetFirstChecked(TCheckState State = csCheckedNormal);
  PVirtualNode GetNextChecked(PVirtualNode Node, TCheckState State = csCheckedNormal);

  // Node state
  bool Expanded(PVirtualNode Node) const { return Node && (Node->States & vsExpanded); }
  void SetExpanded(PVirtualNode Node, bool Value);
  void ToggleNode(PVirtualNode Node) { SetExpanded(Node, !Expanded(Node)); }
  void FullExpand(PVirtualNode Node = nullptr);
  void FullCollapse(PVirtualNode Node = nullptr);
  bool HasChildren(PVirtualNode Node) const;
  void SetHasChildren(PVirtualNode Node, bool Value);
  bool IsVisible(PVirtualNode Node) const { return Node && (Node->States & vsVisible); }
  void SetIsVisible(PVirtualNode Node, bool Value);
  // Shown: itself and every parent visible, every parent expanded.
  bool FullyVisible(PVirtualNode Node) const;
  bool Disabled(PVirtualNode Node) const { return Node && (Node->States & vsDisabled); }
  void SetDisabled(PVirtualNode Node, bool Value);
  bool Selected(PVirtualNode Node) const { return Node && (Node->States & vsSelected); }
  void SetSelected(PVirtualNode Node, bool Value);
  unsigned SelectedCount() const { return FSelectedCount; }
  void ClearSelection();
  void SelectAll(bool VisibleOnly = true);
  // Selects the visible rows From..To (in either order), keeping or replacing the selection.
  void SelectRange(PVirtualNode From, PVirtualNode To, bool AddToSelection);
  TCheckType CheckType(PVirtualNode Node) const { return Node ? Node->CheckType : ctNone; }
  void SetCheckType(PVirtualNode Node, TCheckType Value);
  TCheckState CheckState(PVirtualNode Node) const { return Node ? Node->CheckState : csUncheckedNormal; }
  // Sets the state as the user would (OnChecking may refuse it) and, with toAutoTriStateTracking,
  // gives it to every child and recomputes the parents.
  void SetCheckState(PVirtualNode Node, TCheckState Value);

  PVirtualNode FocusedNode() const { return FFocusedNode; }
  void SetFocusedNode(PVirtualNode Value);
  TColumnIndex FocusedColumn() const { return FFocusedColumn; }
  void SetFocusedColumn(TColumnIndex Value);
  PVirtualNode HotNode() const { return FHotNode; }
  PVirtualNode DropTargetNode = nullptr;  // drawn as drop target by owners that ask

  // Node data: NodeDataSize bytes per node, zeroed, kept until the node is freed (OnFreeNode
  // runs first, for owners that keep objects there).
  int NodeDataSize = 0;
  void* GetNodeData(PVirtualNode Node);
  template <class T>
  T* GetNodeData(PVirtualNode Node) {
    return static_cast<T*>(GetNodeData(Node));
  }

  // Geometry and scrolling -----------------------------------------------------------------------
  int DefaultNodeHeight() const { return FDefaultNodeHeight; }
  void SetDefaultNodeHeight(int Value);
  int Indent() const { return FIndent; }
  void SetIndent(int Value);
  int Margin() const { return FMargin; }
  void SetMargin(int Value);
  int TextMargin() const { return FTextMargin; }
  void SetTextMargin(int Value);
  // Offsets are 0 at the top left and negative once scrolled (the content's position).
  int OffsetX() const { return -FOffsetX; }
  int OffsetY() const { return -FOffsetY; }
  void SetOffsetX(int Value);
  void SetOffsetY(int Value);
  POINT OffsetXY() const { return POINT{-FOffsetX, -FOffsetY}; }
  void SetOffsetXY(POINT Value) { DoScroll(-Value.x, -Value.y); }
  // The area below the header where rows are drawn (client coordinates), and its height.
  RECT TreeRect() const;
  int ClientTreeHeight() const;
  // Total height of the rows and total width of the columns (or of the widest row without).
  int RangeY() const;
  int RangeX() const;
  // The node's rectangle in client coordinates: the whole row (Column NoColumn), one cell, or
  // with TextOnly the part where its text goes. Empty when the node is not shown.
  RECT GetDisplayRect(PVirtualNode Node, TColumnIndex Column, bool TextOnly);
  PVirtualNode GetNodeAt(int X, int Y);
  THitInfo GetHitTestInfoAt(int X, int Y);
  bool ScrollIntoView(PVirtualNode Node, bool Center, bool Horizontally = false);
  void InvalidateNode(PVirtualNode Node);
  void RepaintNode(PVirtualNode Node) { InvalidateNode(Node); }
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }
  // Lays the scroll bars out for the nodes as they stand, also between BeginUpdate and EndUpdate,
  // when the tree is at its top: a caller that knows its node count and columns are final and
  // that the tree stays at its top has the bars' frame change (and its paint) made now, while
  // threads of its own still work, and EndUpdate finds them in place. False when not done.
  bool LayOutScrollBarsNow();

  // Editing ---------------------------------------------------------------------------------------
  bool EditNode(PVirtualNode Node, TColumnIndex Column);
  bool EndEditNode();     // accepts the text
  void CancelEditNode();  // drops it
  bool IsEditing() const { return FEditNode != nullptr; }
  TVTEdit* Editor() const { return FEditor; }

  // Incremental search ---------------------------------------------------------------------------
  unsigned IncrementalSearchTimeout = 1000;
  TVTIncrementalSearchStart IncrementalSearchStart = ssFocusedNode;
  const std::wstring& SearchBuffer() const { return FSearchBuffer; }
  // Feeds one typed character to the search, as a key press does (for owners that route keys).
  void IncrementalSearchKey(wchar_t Key);

  // Options, colours, images, header
  TVTOptions& TreeOptions() { return FOptions; }
  void SetPaintOptions(unsigned Value);
  void SetSelectionOptions(unsigned Value) {
    FOptions.SelectionOptions = Value;
    Invalidate();
  }
  void SetMiscOptions(unsigned Value) {
    FOptions.MiscOptions = Value;
    Invalidate();
  }
  void SetAutoOptions(unsigned Value) {
    FOptions.AutoOptions = Value;
    Invalidate();
  }
  TVTColors& Colors() { return FColors; }
  TVTHeader& Header() { return FHeader; }
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TCustomImageList* StateImages() const { return FStateImages; }
  void SetStateImages(TCustomImageList* Value);
  TCustomImageList* CheckImages = nullptr;  // 0 unchecked, 1 checked, 2 mixed; null: drawn boxes
  // The images of Images never change once added (the system's icon lists): they are drawn from
  // copies made on first use.
  bool ImagesAreStable = false;
  bool ScrollBarsVisible(bool Vertical) const;
  void SetScrollBarOptions(bool Horizontal, bool Vertical);

  // Events ----------------------------------------------------------------------------------------
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode ParentNode, PVirtualNode Node,
                     TVirtualNodeInitStates& InitialStates)>
      OnInitNode;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, unsigned& ChildCount)> OnInitChildren;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node)> OnFreeNode;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, TVTImageKind Kind, TColumnIndex Column, bool& Ghosted,
                     int& ImageIndex)>
      OnGetImageIndex;
  std::function<void(TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, const RECT& ItemRect,
                     TColor& ItemColor, TItemEraseAction& EraseAction)>
      OnBeforeItemErase;
  std::function<void(TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, TColumnIndex Column,
                     TVTCellPaintMode CellPaintMode, const RECT& CellRect, RECT& ContentRect)>
      OnBeforeCellPaint;
  std::function<void(TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, TColumnIndex Column,
                     const RECT& CellRect)>
      OnAfterCellPaint;
  std::function<void(TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, const RECT& ItemRect)>
      OnAfterItemPaint;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode OldNode, PVirtualNode NewNode, TColumnIndex OldColumn,
                     TColumnIndex NewColumn, bool& Allowed)>
      OnFocusChanging;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column)> OnFocusChanged;
  // The selection changed (Node: the node that changed, null for many at once).
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node)> OnChange;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, bool& Allowed)> OnExpanding;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node)> OnExpanded;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, bool& Allowed)> OnCollapsing;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node)> OnCollapsed;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, TCheckState& NewState, bool& Allowed)> OnChecking;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node)> OnChecked;
  std::function<void(TBaseVirtualTree* Sender, const TVTHeaderHitInfo& HitInfo)> OnHeaderClick;
  std::function<void(TBaseVirtualTree* Sender, const TVTHeaderHitInfo& HitInfo)> OnHeaderDblClick;
  std::function<void(TBaseVirtualTree* Sender, TColumnIndex Column)> OnColumnResize;
  std::function<void(TBaseVirtualTree* Sender, TColumnIndex Column, int OldPosition)> OnHeaderDragged;
  // Owner drawing of a header section (with hoOwnerDraw): DefaultDraw false skips the tree's own.
  std::function<void(TBaseVirtualTree* Sender, TCanvas& Canvas, TColumnIndex Column, const RECT& R, bool Hot,
                     bool Pressed, bool& DefaultDraw)>
      OnHeaderDraw;
  // Finer owner drawing (with hoOwnerDraw): the owner names the parts of a section it paints
  // itself (Column NoColumn: the header right of the last column, background only), and
  // OnAdvancedHeaderDraw paints them; the tree draws the other parts over them, the text and the
  // sort glyph in the header font or header-hot colour.
  std::function<void(TBaseVirtualTree* Sender, TColumnIndex Column, THeaderPaintElements& Elements)>
      OnHeaderDrawQueryElements;
  std::function<void(TBaseVirtualTree* Sender, TCanvas& Canvas, TColumnIndex Column, const RECT& R, bool Hot,
                     bool Pressed, THeaderPaintElements Elements)>
      OnAdvancedHeaderDraw;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, bool& Allowed)> OnEditing;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column)> OnEdited;
  std::function<void(TBaseVirtualTree* Sender, TColumnIndex Column)> OnEditCancelled;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, const std::wstring& NewText)>
      OnNewText;
  // Result 0 when Node matches SearchText (default: its text starts with it, case ignored).
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, const std::wstring& SearchText, int& Result)>
      OnIncrementalSearch;
  std::function<void(TBaseVirtualTree* Sender, int DeltaX, int DeltaY)> OnScroll;
  // The hint of a cell: asked when the mouse rests on it (the system hover time); an empty
  // text shows none. The hint shows in the application's hint window, so Application.ShowHint
  // and its OnShowHint apply. Without this event the control's own Hint is left to the
  // application as for any control.
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, std::wstring& HintText)>
      OnGetHint;
  std::function<void(TBaseVirtualTree* Sender, const THitInfo& HitInfo)> OnNodeClick;
  std::function<void(TBaseVirtualTree* Sender, const THitInfo& HitInfo)> OnNodeDblClick;

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;
  void Paint() override;
  void Resize() override;
  void ChangeScale(int M, int D) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool DoKeyDown(WORD& Key, TShiftState Shift) override;
  bool DoKeyPress(wchar_t& Key) override;
  void DoEnter() override;
  void DoExit() override;
  void Notification(TComponent* AComponent) override;

  // What the two kinds of tree do differently.
  virtual void PaintCellContent(TVTPaintInfo& PI) = 0;
  virtual std::wstring GetEditText(PVirtualNode Node, TColumnIndex Column) = 0;
  virtual int GetNodeContentWidth(TCanvas& Canvas, PVirtualNode Node, TColumnIndex Column) = 0;
  virtual void DoNewText(PVirtualNode Node, TColumnIndex Column, const std::wstring& Text);
  virtual int DoIncrementalSearch(PVirtualNode Node, const std::wstring& Text);
  // Whether a cell shows nothing (empty cells are spanned with toAutoSpanColumns).
  virtual bool CellIsEmpty(PVirtualNode Node, TColumnIndex Column) {
    (void)Node;
    (void)Column;
    return false;
  }
  // Fills the background of a cell (row colours, odd lines, selection).
  void PaintCellBackground(TVTPaintInfo& PI, TColor RowColor);
  // The colour the text of a cell takes from the tree (selection, disabled, hot).
  TColor CellTextColor(const TVTPaintInfo& PI);
  bool SelectionShown() const;
  // Whether the tree has the focus: asked once per paint while painting, else now.
  bool HasFocusNow() const;
  void FreeNodeData(PVirtualNode Node);
  // Where the parts of a cell go: lines and button, check box, state image, image, content.
  struct TCellLayout {
    RECT Cell{}, Content{}, Button{}, Check{}, StateImage{}, Image{};
    int StateIndex = -1, ImageIndex = -1, OverlayIndex = -1;
    bool Ghosted = false;
  };
  TCellLayout LayoutCell(PVirtualNode Node, TColumnIndex Column, int RowTop);
  bool IsMainColumn(TColumnIndex Column) const;
  TColumnIndex MainColumnIndex() const;
  int NodeIndentX(PVirtualNode Node);  // x of the node's content in the main column, from the cell's left

 private:
  friend class TVTHeader;
  friend class TVTEdit;
  // Node bookkeeping
  size_t TrimPlain(int FromRow, int ToRow, PVirtualNode KeepA, PVirtualNode KeepB);
  PVirtualNode MakeChild(PVirtualNode Parent, unsigned Index);
  void InitNode(PVirtualNode Node);
  void InitChildren(PVirtualNode Node);
  void FreeNode(std::unique_ptr<TVirtualNode>& Node);
  void ForgetNode(PVirtualNode Node);  // focus, hot, anchor, editing
  int NodeRows(PVirtualNode Node) const;
  // Keeps the parent's Irregular count when a node's rows went from OldRows to NewRows.
  static void NoteNodeRows(PVirtualNode Node, int OldRows, int NewRows);
  void RowsChanged(PVirtualNode Parent, int Delta);
  void SetNodeRowsState(PVirtualNode Node, TVirtualNodeStates Flag, bool Value);
  int RowsBeforeChild(PVirtualNode Parent, unsigned Index) const;
  void CountSelected(PVirtualNode Node, int Delta);
  void PropagateCheckDown(PVirtualNode Node, TCheckState State);
  void UpdateParentCheck(PVirtualNode Node);
  void ChangeCheck(PVirtualNode Node, TCheckState State);
  PVirtualNode NextMade(PVirtualNode Node, const std::function<bool(PVirtualNode)>& Pred);

  // Geometry
  RECT CellRect(int RowTop, TColumnIndex Column);
  int RowHeight() const { return FDefaultNodeHeight; }
  void UpdateScrollBars();
  struct TBarPlan {
    bool ShowV = false, ShowH = false;
    int RangeV = 0, PageV = 0, PosY = 0;
    int RangeH = 0, PageH = 0, PosX = 0;
  };
  TBarPlan PlanScrollBars(bool ShownV, bool ShownH) const;
  void ApplyPlannedScrollBars();
  void DoScroll(int NewX, int NewY);
  void HandleScrollMessage(bool Vertical, WORD Code);

  // Painting
  void PaintHeader(TCanvas& C, const RECT& ClientR);
  void PaintRow(TCanvas& C, PVirtualNode Node, int RowTop, int RowNumber, const RECT& ClientR);
  void PaintTreeLines(TCanvas& C, PVirtualNode Node, int RowTop, const RECT& Cell);
  void PaintCheck(TCanvas& C, PVirtualNode Node, const RECT& R);

  // Input
  void HandleNodeMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void HandleHeaderMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y, bool Dbl);
  void MoveFocus(PVirtualNode Node, TShiftState Shift, bool KeepSelection = false);
  void UpdateHot(int X, int Y);
  void UpdateRubberBand(int X, int Y);
  void StartEditTimer(PVirtualNode Node, TColumnIndex Column);
  int HeaderDividerAt(int X) const;  // column whose right edge is near X, NoColumn none

  TVirtualNode FRoot;
  size_t FMadeNodes = 0;
  unsigned FSelectedCount = 0;
  PVirtualNode FFocusedNode = nullptr;
  TColumnIndex FFocusedColumn = NoColumn;
  PVirtualNode FHotNode = nullptr;
  PVirtualNode FRangeAnchor = nullptr;
  TVTHeader FHeader;
  TVTColors FColors;
  TVTOptions FOptions;
  TCustomImageList* FImages = nullptr;
  std::unique_ptr<TStableImageCache> FImageCache;  // with ImagesAreStable
  void DrawListImage(int Index, HDC DC, int X, int Y, UINT Style);
  TCustomImageList* FStateImages = nullptr;
  int FDefaultNodeHeight = 18;
  int FIndent = 18;
  int FMargin = 4;
  int FTextMargin = 4;
  int FOffsetX = 0;  // scrolled away (>= 0)
  int FOffsetY = 0;
  int FUpdateCount = 0;
  bool FScrollH = true, FScrollV = true;
  struct TBarState {
    bool Known = false, Shown = false;
    int Range = 0, Page = 0, Pos = 0;
  };
  TBarState FBarV, FBarH;
  bool FInScrollUpdate = false;
  // The scroll bars changed without being drawn: they are drawn after the next paint of the rows.
  bool FBarsOwed = false;
  void OweBars();
  void DrawOwedBars();
  // Editing
  TVTEdit* FEditor = nullptr;
  PVirtualNode FEditNode = nullptr;
  TColumnIndex FEditColumn = NoColumn;
  PVirtualNode FPendingEditNode = nullptr;
  TColumnIndex FPendingEditColumn = NoColumn;
  bool FEndingEdit = false;
  // Mouse states
  enum TDragMode { dmNone, dmRubber, dmColumnResize, dmColumnDrag, dmHeaderPress };
  TDragMode FDragMode = dmNone;
  POINT FDragStart{0, 0};
  POINT FDragNow{0, 0};
  TColumnIndex FDragColumn = NoColumn;
  int FDragStartWidth = 0;
  bool FDragMoved = false;
  bool FInMouseUp = false;
  TColumnIndex FHotColumn = NoColumn;
  // The cell whose hint is shown or waited for
  PVirtualNode FHintNode = nullptr;
  TColumnIndex FHintColumn = InvalidColumn;
  void UpdateHintCell(int X, int Y);
  std::vector<PVirtualNode> FRubberBase;  // selection at the start of a rubber band (Ctrl held)
  bool FRubberAdd = false;
  // Incremental search
  std::wstring FSearchBuffer;
  PVirtualNode FLastSearchHit = nullptr;
  int FPaintFocused = -1;  // while painting: 1 focused, 0 not; -1 otherwise
};

class TVirtualDrawTree : public TBaseVirtualTree {
 public:
  explicit TVirtualDrawTree(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TVirtualDrawTree"; }
  // Draws a cell's content into PaintInfo.ContentRect (background and selection are drawn).
  std::function<void(TBaseVirtualTree* Sender, const TVTPaintInfo& PaintInfo)> OnDrawNode;
  std::function<void(TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, TColumnIndex Column, int& NodeWidth)>
      OnGetNodeWidth;
  // The text the in-place editor starts with.
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, std::wstring& Text)>
      OnGetEditText;

 protected:
  void PaintCellContent(TVTPaintInfo& PI) override;
  std::wstring GetEditText(PVirtualNode Node, TColumnIndex Column) override;
  int GetNodeContentWidth(TCanvas& Canvas, PVirtualNode Node, TColumnIndex Column) override;
};

enum TVSTTextType { ttNormal, ttStatic };

class TVirtualStringTree : public TBaseVirtualTree {
 public:
  explicit TVirtualStringTree(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TVirtualStringTree"; }
  // A cell's text: what OnGetText says, starting from the stored text (or DefaultText).
  std::wstring Text(PVirtualNode Node, TColumnIndex Column);
  // Stores a cell's text in the node (column NoColumn is column 0).
  void SetText(PVirtualNode Node, TColumnIndex Column, const std::wstring& Value);
  std::wstring DefaultText;
  std::function<void(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType,
                     std::wstring& CellText)>
      OnGetText;
  // Before a text is drawn: change the canvas font (colour, style) here.
  std::function<void(TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, TColumnIndex Column,
                     TVSTTextType TextType)>
      OnPaintText;
  // Fits a column to its widest text among the visible rows of the current page and beyond
  // (at most 1,000 rows are measured).
  void AutoFitColumn(TColumnIndex Column);

 protected:
  void PaintCellContent(TVTPaintInfo& PI) override;
  std::wstring GetEditText(PVirtualNode Node, TColumnIndex Column) override;
  int GetNodeContentWidth(TCanvas& Canvas, PVirtualNode Node, TColumnIndex Column) override;
  void DoNewText(PVirtualNode Node, TColumnIndex Column, const std::wstring& Text) override;
  int DoIncrementalSearch(PVirtualNode Node, const std::wstring& Text) override;
  bool CellIsEmpty(PVirtualNode Node, TColumnIndex Column) override { return Text(Node, Column).empty(); }
};
