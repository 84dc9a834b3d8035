#pragma once
// The folder tree of a panel's side pane: the Desktop at the root and the shell's folders below
// it, each enumerated only when its node is first expanded. Selecting a node opens that folder
// half a second later (so keyboard scrolling opens only where the selection rests); the tree
// follows the panel when it navigates (SelectNodeByPIDL, creating nodes for hidden folders on
// the way); folders are renamed in place, dragged out as shell items, and take drops, a node
// hovered for two seconds during a drag being expanded.
//
// The tree is the common-controls tree view. A node's icon and overlay are asked of the shell
// only when the node is first drawn, so a folder of thousands of sub-folders opens in about the
// time the shell needs to list it.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "foundation/shell/libQZPIDLFcts.h"
#include "panel/navigation/uNavShellHooks.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TframeShellTree;

namespace qztree {

// One node's data (the breadcrumb drop-down has its own, unrelated row record).
struct TShellNode {
  TPIDL FullPIDL;
  PItemIDList SimplePIDL = nullptr;  // last id inside FullPIDL
  int ImageIndex = -1;               // -1: not asked yet
  int OverlayIndex = -1;
  int ClosedImageIndex = -1;
  int OpenedImageIndex = -1;
  int SelectedIndex = -1;
  int LastDropEffect = -1;
  WIN32_FIND_DATAW FileData{};
  bool Expanded = false;  // children enumerated
  bool Bolded = false;
  TComPtr<IShellFolder> ShellFolder;  // the parent folder
  HTREEITEM NodeIndex = nullptr;
  bool TimerOn = false;
  bool IconAsked = false;   // its icon was asked of the request thread
  bool AttrsAsked = false;  // whether it has sub-folders (and is shared) was asked of its folder
  bool HasSubFolders = false;
};

// Whether a shell item is a folder the tree shows: a virtual folder ("::{...}"), a drive with a
// root, or an existing directory; files the shell shows as folders (archives) are not. The file
// system is asked through the two callbacks.
bool IsBrowsableFolder(bool HasFolderAttribute, const std::wstring& ParsingName,
                       const std::function<UINT(const std::wstring& Root)>& DriveType,
                       const std::function<bool(const std::wstring& Path)>& DirectoryExists);

// The tree view control.
class TShellTreeView : public TWinControl {
 public:
  explicit TShellTreeView(TframeShellTree* AOwner);
  std::wstring ClassName() const override { return L"TShellTreeView"; }
  HTREEITEM Selected();
  HTREEITEM Root();
  HTREEITEM ItemAt(POINT ClientPt, UINT* Flags = nullptr);
  std::wstring ItemText(HTREEITEM Item);
  bool IsExpanded(HTREEITEM Item);
  RECT ItemRect(HTREEITEM Item, bool TextOnly);
  bool WantsKey(WORD Key) override;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;
  bool CNNotify(NMHDR* Header, LRESULT& Result) override;

 private:
  TframeShellTree* FFrame;
};

}  // namespace qztree

using TNodeSelect = std::function<void(PItemIDList aPIDL)>;
using TDropItems = std::function<void(PItemIDList aFullPIDLSrc, const TIDListArray& aFullPIDLDest, int Effect)>;
using TDroppedDataNoPIDL = std::function<void(IDataObject* Target, PItemIDList TargetID)>;
using TOnQuerySearchInFolder = std::function<void(TObject* Sender, TStringList& FolderPaths)>;

class TframeShellTree : public TFrame {
 public:
  explicit TframeShellTree(TComponent* AOwner);
  ~TframeShellTree() override;
  std::wstring ClassName() const override { return L"TframeShellTree"; }

  void InitShellTree();
  // True from InitShellTree until DestroyShellTree.
  bool Initialised() const { return FInitialised; }
  void DestroyShellTree();
  bool ShowHidden() const { return FShowHidden; }
  void SetShowHidden(bool Value);
  void SelectNodeByPIDL(PItemIDList FullPIDL);
  void SelectNodeByPath(const std::wstring& FullPath);
  PItemIDList GetFullPIDL();
  void RefreshNode(HTREEITEM Node);

  qztree::TShellTreeView* TreeView() const { return FTree; }
  qztree::TShellNode* NodeData(HTREEITEM Item);
  HTREEITEM FindChild(HTREEITEM Parent, PItemIDList FullPIDL);
  int NodeCount() const { return static_cast<int>(FIDList.size()); }
  // The hover node of a drag (null when none) and whether the expansion timer runs.
  HTREEITEM DropHoverNode() const { return BoldedNode ? BoldedNode->NodeIndex : nullptr; }
  bool HoverTimerRunning() const { return FTimer1->Enabled(); }
  bool SelectTimerRunning() const { return FTimer2->Enabled(); }

  // The drag and drop handlers (the tree's drop target calls them; tests may too).
  void TreeDragOver(IDataObject* Data, const TDraggedItems& Items, DWORD KeyState, POINT ClientPt, DWORD& Effect);
  void TreeDragLeave();
  void TreeDrop(IDataObject* Data, const TDraggedItems& Items, DWORD KeyState, POINT ClientPt, DWORD& Effect);
  // Runs the context menu of the node at a client point (what a right click does).
  void NodeContextMenu(POINT ClientPt);

  TNodeSelect OnNodeSelect;
  TDropItems OnDropItems;
  TDroppedDataNoPIDL OnDropDataNoPIDL;
  TOnQuerySearchInFolder OnSearchInFolder;
  TNotifyEvent OnNodeEditBegin;
  TNotifyEvent OnNodeEditEnd;
  // The panel's shell context menu; without it a right click shows nothing.
  TNavContextMenu* ContextMenu = nullptr;

  bool SkipNextChange = false;
  TColor ColorCurrTexte = clHighlightText, ColorCurrBckGrTexte = clHighlight;
  TColor ColorCurrFocusedTexte = clHighlightText, ColorCurrFocusedBckGrTexte = clHighlight;
  TColor ColorCompressed = clBlue;
  // Shows the error of a folder that cannot be listed (default: the information message box).
  std::function<void(const std::wstring& Text)> ShowError;

 protected:
  friend class qztree::TShellTreeView;
  bool Notify(NMHDR* Header, LRESULT& Result);
  bool EnumerateNode(HTREEITEM Node);
  HTREEITEM AddChildNode(HTREEITEM Parent, IShellFolder* Folder, PItemIDList RelPIDL, PItemIDList FullPIDL,
                         const WIN32_FIND_DATAW* FindData);
  void DeleteChildren(HTREEITEM Node);
  void SetHasChildren(HTREEITEM Node, bool Value);
  void ResetHover();
  void SelectionChanged();
  void LabelEdited(HTREEITEM Item, const wchar_t* Text);
  void FillDispInfo(NMTVDISPINFOW* Info);
  void AskAttributes(qztree::TShellNode* N, HTREEITEM Item);
  void IconArrived(LPARAM L);
  LRESULT CustomDraw(NMTVCUSTOMDRAW* CD);

 private:
  qztree::TShellTreeView* FTree = nullptr;
  TTimer* FTimer1 = nullptr;  // hover expansion, 2000 ms
  TTimer* FTimer2 = nullptr;  // selection, 500 ms
  std::unordered_set<qztree::TShellNode*> FIDList;
  qztree::TShellNode* BoldedNode = nullptr;
  bool IsDragging = false;
  bool FShowHidden = false;
  HTREEITEM FNodeUnderContextMenu = nullptr;
  HTREEITEM FEditingNode = nullptr;  // the end of an edit is reported once
  TNavDropTarget FDropTarget;
  HFONT FBoldFont = nullptr;
  bool FInitialised = false;
  bool FRegistered = false;
  int FGenericFolderIcon = -1;
};
