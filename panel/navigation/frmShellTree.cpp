/*
 * Shows the shell namespace as a folder tree: TShellTreeView wraps the Win32 tree-view control and
 * hands every notification to TframeShellTree. The frame owns one TShellNode per item; the node's
 * pointer is kept in the item's lParam and in FIDList. Children are listed only when a node is
 * first expanded (EnumerateNode). Sub-folder buttons and icons are filled in when an item is first
 * drawn (TVN_GETDISPINFO), and icons come back from the request thread through
 * WM_QZTHREADCALLBACK. Selection is reported after a 500 ms pause, and a drag resting on a node
 * expands it after 2 s. InitShellTree must run before the selection methods find a root.
 */
#include "panel/navigation/frmShellTree.h"

#include <algorithm>

#include "foundation/lang/DKLang.h"
#include "foundation/requests/MPThreadManagerQZ.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/rtl/SysUtils.h"

using qztree::TShellNode;
using qztree::TShellTreeView;

namespace {

// Hidden and super-hidden items are listed only when FShowHidden is set.
constexpr SHCONTF HiddenEnumFlags = SHCONTF_INCLUDEHIDDEN | SHCONTF_INCLUDESUPERHIDDEN;

std::wstring ParsingNameOf(IShellFolder* Folder, PItemIDList Rel) {
  std::wstring Name;
  GetDisplayNameOfChild(Folder, Rel, SHGDN_FORPARSING, Name);
  return Name;
}

// False whenever either PIDL is null.
bool IsDesktop(PItemIDList P) { return P && DesktopPIDL && ILIsEqual(P, DesktopPIDL); }

// The shell folder of a node (a new reference), or null.
IShellFolder* BindNodeFolder(PItemIDList P) {
  IShellFolder* F = nullptr;
  // The desktop is handed out with an added reference, so every caller releases what it gets, just
  // as with a folder from BindToObject.
  if (!DesktopFolder) return nullptr;
  if (IsDesktop(P)) {
    DesktopFolder->AddRef();
    return DesktopFolder;
  }
  if (FAILED(DesktopFolder->BindToObject(P, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&F)))) return nullptr;
  return F;
}

// Below the Control Panel (but not the Control Panel itself), for the 32-bit-on-64-bit rule.
bool BelowControlPanel(PItemIDList P) {
  // ILIsParent with FALSE accepts a descendant at any depth; the equality test excludes the
  // Control Panel node itself.
  return ControlPanelPIDL && ILIsParent(ControlPanelPIDL, P, FALSE) && !ILIsEqual(ControlPanelPIDL, P);
}

constexpr std::uint32_t kTreeIconRequestID = 9990;

// The icon of a node and its overlay, both asked of the shell on the request thread: under Wine
// one icon lookup takes milliseconds, so a screenful of nodes would stall the first paint.
class TTreeIconRequest : public TShellIconThreadRequest {
 public:
  TCommonThreadRequest* Create() const override { return new TTreeIconRequest; }
  // The base class computes the image index; the overlay is then looked up on the same worker
  // thread. It is -1 when there is no PIDL.
  bool HandleRequest() override {
    TShellIconThreadRequest::HandleRequest();
    OverlayIndex = FPIDL ? GetOverlayIndexOfPIDL(FPIDL, false) : -1;
    return true;
  }
};

}  // namespace

bool qztree::IsBrowsableFolder(bool HasFolderAttribute, const std::wstring& ParsingName,
                               const std::function<UINT(const std::wstring& Root)>& DriveType,
                               const std::function<bool(const std::wstring& Path)>& DirectoryExistsFn) {
  // "::" names are shell namespace items and count as browsable as they are. A bare drive such as
  // "D:" becomes "D:\" and is browsable unless GetDriveType reports DRIVE_NO_ROOT_DIR. Any other
  // path must exist as a directory. Both checks are passed in as callbacks.
  if (!HasFolderAttribute || ParsingName.empty()) return false;
  if (ParsingName.size() >= 2 && ParsingName[0] == L':' && ParsingName[1] == L':') return true;
  std::wstring P = ParsingName;
  if (P.size() == 2 && P[1] == L':') P += L'\\';
  if (P.size() == 3 && P[1] == L':' && P[2] == L'\\') return DriveType(P) != DRIVE_NO_ROOT_DIR;
  return DirectoryExistsFn(P);
}

// ---- the tree view ---------------------------------------------------------------------------

TShellTreeView::TShellTreeView(TframeShellTree* AOwner) : TWinControl(AOwner), FFrame(AOwner) {
  SetTabStop(true);
  SetShowHint(true);
  SetColor(clWindow);
}

void TShellTreeView::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  // The window is created from the common control's own WC_TREEVIEWW class.
  P.OwnClass = false;
  P.WinClassName = WC_TREEVIEWW;
  P.Style |= TVS_HASBUTTONS | TVS_EDITLABELS | TVS_SHOWSELALWAYS | TVS_FULLROWSELECT | TVS_INFOTIP;
  P.ExStyle |= WS_EX_CLIENTEDGE;
}

void TShellTreeView::InitWnd() {
  TWinControl::InitWnd();
  // The indent is scaled with the DPI.
  SendMessageW(FHandle, TVM_SETINDENT, static_cast<WPARAM>(ScaleValue(19)), 0);
  if (HIMAGELIST IL = SysImageListSmall().Handle())
    SendMessageW(FHandle, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(IL));
}

bool TShellTreeView::WantsKey(WORD Key) {
  return Key == VK_UP || Key == VK_DOWN || Key == VK_LEFT || Key == VK_RIGHT || Key == VK_RETURN || Key == VK_ESCAPE ||
         Key == VK_PRIOR || Key == VK_NEXT || Key == VK_HOME || Key == VK_END;
}

// Notifications from the control are answered by the frame's Notify.
bool TShellTreeView::CNNotify(NMHDR* Header, LRESULT& Result) { return FFrame->Notify(Header, Result); }

bool TShellTreeView::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // The request thread posts the finished request in L. IconArrived applies it and releases it.
  if (Msg == WM_QZTHREADCALLBACK) {
    FFrame->IconArrived(L);
    Result = 0;
    return true;
  }
  return TWinControl::WndProc(Msg, W, L, Result);
}

HTREEITEM TShellTreeView::Selected() { return TreeView_GetSelection(Handle()); }
HTREEITEM TShellTreeView::Root() { return TreeView_GetRoot(Handle()); }

HTREEITEM TShellTreeView::ItemAt(POINT ClientPt, UINT* Flags) {
  TVHITTESTINFO HT{};
  HT.pt = ClientPt;
  HTREEITEM I = TreeView_HitTest(Handle(), &HT);
  if (Flags) *Flags = HT.flags;
  return I;
}

std::wstring TShellTreeView::ItemText(HTREEITEM Item) {
  // Text longer than the buffer is truncated by the control.
  wchar_t Buf[MAX_PATH * 2];
  TVITEMW TI{};
  TI.mask = TVIF_TEXT;
  TI.hItem = Item;
  TI.pszText = Buf;
  TI.cchTextMax = MAX_PATH * 2;
  Buf[0] = 0;
  TreeView_GetItem(Handle(), &TI);
  return Buf;
}

bool TShellTreeView::IsExpanded(HTREEITEM Item) {
  return (TreeView_GetItemState(Handle(), Item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

RECT TShellTreeView::ItemRect(HTREEITEM Item, bool TextOnly) {
  RECT R{};
  TreeView_GetItemRect(Handle(), Item, &R, TextOnly ? TRUE : FALSE);
  return R;
}

// ---- the frame -------------------------------------------------------------------------------

TframeShellTree::TframeShellTree(TComponent* AOwner) : TFrame(AOwner) {
  FTree = new TShellTreeView(this);
  FTree->SetParent(this);
  FTree->SetAlign(alClient);
  FTimer1 = new TTimer(this);
  FTimer1->SetEnabled(false);
  FTimer1->SetInterval(2000);
  FTimer1->OnTimer = [this](TObject*) {
    // Hover expansion during a drag. The node is expanded only when the control reports children
    // for it, and its listing is done first.
    FTimer1->SetEnabled(false);
    // The hovered node is the one under the drag's cursor.
    HTREEITEM Node = BoldedNode ? BoldedNode->NodeIndex : nullptr;
    if (!Node) {
      POINT P;
      GetCursorPos(&P);
      Node = FTree->ItemAt(FTree->ScreenToClient(P));
    }
    if (Node) {
      TVITEMW TI{};
      TI.mask = TVIF_CHILDREN;
      TI.hItem = Node;
      TreeView_GetItem(FTree->Handle(), &TI);
      if (TI.cChildren) {
        EnumerateNode(Node);
        TreeView_Expand(FTree->Handle(), Node, TVE_EXPAND);
      }
    }
    if (BoldedNode) BoldedNode->TimerOn = false;
  };
  FTimer2 = new TTimer(this);
  FTimer2->SetEnabled(false);
  FTimer2->SetInterval(500);
  FTimer2->OnTimer = [this](TObject*) {
    // Selection changes restart this timer (SelectionChanged), so only a selection that stays put
    // for 500 ms reaches OnNodeSelect.
    FTimer2->SetEnabled(false);
    HTREEITEM S = FTree->Selected();
    if (!S) return;
    if (TShellNode* N = NodeData(S))
      if (OnNodeSelect) OnNodeSelect(N->FullPIDL.get());
  };
  FDropTarget.OnDragOver = [this](IDataObject* D, const TDraggedItems& I, DWORD K, POINT P, DWORD& E) {
    // The drop target reports points in the frame's client coordinates; the tree's handlers work
    // in the tree's client coordinates.
    POINT TP = FTree->ScreenToClient(ClientToScreen(P));
    TreeDragOver(D, I, K, TP, E);
  };
  FDropTarget.OnDragLeave = [this] { TreeDragLeave(); };
  FDropTarget.OnDrop = [this](IDataObject* D, const TDraggedItems& I, DWORD K, POINT P, DWORD& E) {
    POINT TP = FTree->ScreenToClient(ClientToScreen(P));
    TreeDrop(D, I, K, TP, E);
  };
  // The default way of showing listing errors. EnumerateNode skips it while a drag is in progress.
  ShowError = [](const std::wstring& Text) { ShowTaskMessageBox(Text, MB_OK | MB_ICONINFORMATION); };
}

TframeShellTree::~TframeShellTree() {
  // The nodes are freed before the font, while the window may still exist.
  DestroyShellTree();
  if (FBoldFont) DeleteObject(FBoldFont);
}

TShellNode* TframeShellTree::NodeData(HTREEITEM Item) {
  if (!Item || !FTree->HandleAllocated()) return nullptr;
  TVITEMW TI{};
  TI.mask = TVIF_PARAM;
  TI.hItem = Item;
  if (!TreeView_GetItem(FTree->HandleValue(), &TI)) return nullptr;
  return reinterpret_cast<TShellNode*>(TI.lParam);
}

// The desktop root gets its icon synchronously (IconAsked = true) and is listed and expanded at
// once. Redrawing is off during the build so the control paints once.
void TframeShellTree::InitShellTree() {
  SkipNextChange = false;
  HWND TV = FTree->Handle();
  if (HIMAGELIST IL = SysImageListSmall().Handle()) TreeView_SetImageList(TV, IL, TVSIL_NORMAL);
  auto* Root = new TShellNode;
  Root->FullPIDL.reset(ILClone(DesktopPIDL));
  Root->SimplePIDL = Root->FullPIDL.get();
  Root->ImageIndex = GetIconIndexOfPIDL(Root->FullPIDL.get());
  Root->OverlayIndex = GetOverlayIndexOfPIDL(Root->FullPIDL.get(), false);
  Root->ClosedImageIndex = Root->SelectedIndex = Root->ImageIndex;
  Root->IconAsked = true;
  SHGetDataFromIDListW(DesktopFolder, Root->FullPIDL.get(), SHGDFIL_FINDDATA, &Root->FileData, sizeof(Root->FileData));
  // ShellFolder takes over one reference, so one is added; the global DesktopFolder keeps its own.
  if (DesktopFolder) DesktopFolder->AddRef();
  Root->ShellFolder.reset(DesktopFolder);
  // FIDList holds every live node. DestroyShellTree, TVN_DELETEITEM and IconArrived use it to tell
  // whether a pointer still names a node.
  FIDList.insert(Root);
  std::wstring Name;
  GetPIDLDisplayName(Root->FullPIDL.get(), Name);
  SendMessageW(TV, WM_SETREDRAW, FALSE, 0);
  TVINSERTSTRUCTW IS{};
  IS.hParent = TVI_ROOT;
  IS.hInsertAfter = TVI_LAST;
  IS.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  IS.item.pszText = Name.data();
  IS.item.lParam = reinterpret_cast<LPARAM>(Root);
  IS.item.cChildren = 1;
  IS.item.iImage = Root->ImageIndex;
  IS.item.iSelectedImage = Root->SelectedIndex;
  Root->NodeIndex = TreeView_InsertItem(TV, &IS);
  EnumerateNode(Root->NodeIndex);
  TreeView_Expand(TV, Root->NodeIndex, TVE_EXPAND);
  SendMessageW(TV, WM_SETREDRAW, TRUE, 0);
  FDropTarget.Register(TV);
  FInitialised = true;
}

void TframeShellTree::DestroyShellTree() {
  // Timers, the drop target and the thread registration are stopped first, so no callback reaches
  // a node that is being freed.
  FTimer1->SetEnabled(false);
  FTimer2->SetEnabled(false);
  FDropTarget.Revoke();
  BoldedNode = nullptr;
  if (FRegistered && FTree->HandleAllocated()) GlobalThreadManager().UnRegisterControl(FTree->HandleValue());
  FRegistered = false;
  if (FTree->HandleAllocated()) {
    SendMessageW(FTree->HandleValue(), WM_SETREDRAW, FALSE, 0);
    // Deleting all items sends TVN_DELETEITEM for each one, and each of those erases and deletes
    // its node.
    TreeView_DeleteAllItems(FTree->HandleValue());
    SendMessageW(FTree->HandleValue(), WM_SETREDRAW, TRUE, 0);
  }
  // Nodes whose deletion notice did not arrive (no window) are freed here.
  for (TShellNode* N : FIDList) delete N;
  FIDList.clear();
  FInitialised = false;
}

void TframeShellTree::SetShowHidden(bool Value) {
  FShowHidden = Value;
  // The root's children are rebuilt with the new enumeration flags; RefreshNode keeps the
  // selection when it is inside the tree.
  if (FTree->HandleAllocated() && FTree->Root()) RefreshNode(FTree->Root());
}

// The node owns FullPIDL from here on. RelPIDL points into FullPIDL, and Folder gets an added
// reference for the node.
HTREEITEM TframeShellTree::AddChildNode(HTREEITEM Parent, IShellFolder* Folder, PItemIDList RelPIDL,
                                        PItemIDList FullPIDL, const WIN32_FIND_DATAW* FindData) {
  auto* N = new TShellNode;
  N->FullPIDL.reset(FullPIDL);
  N->SimplePIDL = ILFindLastID(FullPIDL);
  Folder->AddRef();
  N->ShellFolder.reset(Folder);
  if (FindData) N->FileData = *FindData;
  FIDList.insert(N);
  std::wstring Name;
  GetDisplayNameOfChild(Folder, RelPIDL, SHGDN_INFOLDER, Name);
  if (Name.empty()) GetPIDLDisplayName(FullPIDL, Name);
  // Whether a node has sub-folders (its button) and is shared (its overlay) is asked of the shell
  // when the node is first drawn or asked for (TVN_GETDISPINFO): the shell answers by listing the
  // folder, so asking for every child of a big folder made expanding it several times slower.
  if (IsWow64 && ControlPanelPIDL && ILIsEqual(FullPIDL, ControlPanelPIDL)) N->AttrsAsked = true;
  TVINSERTSTRUCTW IS{};
  IS.hParent = Parent;
  IS.hInsertAfter = TVI_LAST;
  // Icons are asked of the shell when the node is first drawn (TVN_GETDISPINFO).
  IS.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
  IS.item.pszText = Name.data();
  IS.item.lParam = reinterpret_cast<LPARAM>(N);
  // A node that was already asked gets 0; otherwise the control asks through TVN_GETDISPINFO.
  IS.item.cChildren = N->AttrsAsked ? 0 : I_CHILDRENCALLBACK;
  IS.item.iImage = I_IMAGECALLBACK;
  IS.item.iSelectedImage = I_IMAGECALLBACK;
  IS.item.stateMask = TVIS_CUT | TVIS_OVERLAYMASK;
  // Hidden items are drawn ghosted with the cut state.
  IS.item.state = (N->FileData.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) ? TVIS_CUT : 0;
  N->NodeIndex = TreeView_InsertItem(FTree->Handle(), &IS);
  return N->NodeIndex;
}

void TframeShellTree::AskAttributes(TShellNode* N, HTREEITEM Item) {
  // The shell is asked once per node. If the call fails, or the node has no folder, the node gets
  // no button and no overlay.
  N->AttrsAsked = true;
  SFGAOF Attrs = SFGAO_HASSUBFOLDER | SFGAO_SHARE;
  PCUITEMID_CHILD Items[1] = {N->SimplePIDL};
  if (!N->ShellFolder || FAILED(N->ShellFolder->GetAttributesOf(1, Items, &Attrs))) Attrs = 0;
  N->HasSubFolders = (Attrs & SFGAO_HASSUBFOLDER) != 0;
  // The share overlay is stored as OverlayIndex 0 and set as overlay mask 1, the same +1 mapping
  // IconArrived uses. It is set only when no overlay is known yet.
  if ((Attrs & SFGAO_SHARE) && N->OverlayIndex < 0) {
    N->OverlayIndex = 0;
    TreeView_SetItemState(FTree->HandleValue(), Item, INDEXTOOVERLAYMASK(1), TVIS_OVERLAYMASK);
  }
}

void TframeShellTree::FillDispInfo(NMTVDISPINFOW* Info) {
  auto* N = reinterpret_cast<TShellNode*>(Info->item.lParam);
  if (!N) return;
  if (Info->item.mask & TVIF_CHILDREN) {
    if (!N->AttrsAsked) AskAttributes(N, Info->item.hItem);
    Info->item.cChildren = N->HasSubFolders ? 1 : 0;
  }
  if (!N->IconAsked) {
    // Drawn for the first time: the generic folder icon until the shell's arrives.
    N->IconAsked = true;
    // The generic folder icon index is looked up once and cached in FGenericFolderIcon for every
    // later node.
    if (N->ImageIndex < 0) {
      if (FGenericFolderIcon < 0)
        FGenericFolderIcon = GetSysIconIndexOfName(std::wstring(), false, FILE_ATTRIBUTE_DIRECTORY);
      N->ImageIndex = N->ClosedImageIndex = N->SelectedIndex = FGenericFolderIcon;
    }
    HWND W = FTree->HandleValue();
    // The tree window is registered with the thread manager before its first request, so that
    // results can be posted back to it.
    if (!FRegistered) {
      GlobalThreadManager().RegisterControl(W);
      FRegistered = true;
    }
    // The request carries its own clone of the PIDL and the node pointer. IconArrived checks both
    // before using them, because the node may be gone by then.
    auto* Q = new TTreeIconRequest;
    Q->Window = W;
    Q->ID = kTreeIconRequestID;
    Q->Priority = 100;
    Q->Item = N;
    Q->SetPIDL(ILClone(N->FullPIDL.get()));
    GlobalThreadManager().AddRequest(Q, true);
  }
  // The node under a drag shows its open-folder icon once that icon is known.
  const int Img = N->Bolded && N->OpenedImageIndex >= 0 ? N->OpenedImageIndex : N->ImageIndex;
  if (Info->item.mask & TVIF_IMAGE) Info->item.iImage = Img;
  if (Info->item.mask & TVIF_SELECTEDIMAGE) Info->item.iSelectedImage = N->Bolded ? Img : N->SelectedIndex;
}

void TframeShellTree::IconArrived(LPARAM L) {
  auto* Request = reinterpret_cast<TCommonThreadRequest*>(L);
  if (!Request) return;
  if (auto* Icon = dynamic_cast<TShellIconThreadRequest*>(Request)) {
    auto* N = static_cast<TShellNode*>(Icon->Item);
    // A result is applied only if the node is still in FIDList and still has the same PIDL, since
    // it may have been deleted or renamed in the meantime. The request is released in every case.
    if (FIDList.count(N) && N->FullPIDL && Icon->PIDL() && ILIsEqual(N->FullPIDL.get(), Icon->PIDL()) &&
        Icon->ImageIndex() >= 0) {
      N->ImageIndex = N->ClosedImageIndex = N->SelectedIndex = Icon->ImageIndex();
      if (N->OverlayIndex < 0 && Icon->OverlayIndex >= 0) {
        N->OverlayIndex = Icon->OverlayIndex;
        TreeView_SetItemState(FTree->HandleValue(), N->NodeIndex, INDEXTOOVERLAYMASK(N->OverlayIndex + 1),
                              TVIS_OVERLAYMASK);
      }
      RECT R{};
      if (TreeView_GetItemRect(FTree->HandleValue(), N->NodeIndex, &R, FALSE))
        InvalidateRect(FTree->HandleValue(), &R, FALSE);
    }
  }
  Request->Release();
}

bool TframeShellTree::EnumerateNode(HTREEITEM Node) {
  TShellNode* N = NodeData(Node);
  // Returns true for a node that is already listed. Returns false when there is no node, or when
  // the folder cannot be bound or listed. RefreshNode clears Expanded to allow a new listing.
  if (!N || N->Expanded) return N != nullptr;
  HCURSOR Old = ::SetCursor(LoadCursor(nullptr, IDC_WAIT));
  HWND TV = FTree->Handle();
  SendMessageW(TV, WM_SETREDRAW, FALSE, 0);
  auto Done = [&] {
    SendMessageW(TV, WM_SETREDRAW, TRUE, 0);
    ::SetCursor(Old);
  };
  TComPtr<IShellFolder> Folder(BindNodeFolder(N->FullPIDL.get()));
  TComPtr<IEnumIDList> Enum;
  // No owner window is passed during a drag, so the shell shows no UI then; errors are not
  // reported then either.
  HRESULT HR = Folder ? Folder->EnumObjects(IsDragging ? nullptr : Application.Handle(),
                                            SHCONTF_FOLDERS | (FShowHidden ? HiddenEnumFlags : 0), &Enum)
                      : E_FAIL;
  if (FAILED(HR) || !Enum) {
    Done();
    if (!IsDragging && ShowError && FAILED(HR)) ShowError(SysErrorMessage(static_cast<int>(HR)));
    return false;
  }
  auto DriveType = [](const std::wstring& Root) { return GetDriveTypeW(Root.c_str()); };
  TAbsolutePIDL Owned;
  ULONG Fetched = 0;
  while (Enum->Next(1, &Owned, &Fetched) == S_OK && Owned) {
    PItemIDList Child = Owned.get();
    // A file-system item's find data, read from its PIDL, already says whether it is a folder on
    // disk: asking the disk again for each of thousands of children is what made expanding slow
    // (the shell's attributes of a file-system item are read from the disk, too). Only items
    // without find data (virtual folders, drives) are asked for their attributes.
    WIN32_FIND_DATAW FD{};
    // Find data with an empty file name counts as none.
    const bool HaveFD =
        SUCCEEDED(SHGetDataFromIDListW(Folder.get(), Child, SHGDFIL_FINDDATA, &FD, sizeof(FD))) && FD.cFileName[0];
    SFGAOF A = SFGAO_FOLDER;
    if (HaveFD) {
      A = (FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? SFGAO_FOLDER : 0;
    } else {
      PCUITEMID_CHILD Items[1] = {Child};
      if (FAILED(Folder->GetAttributesOf(1, Items, &A))) A = 0;
    }
    // When find data exists, the directory bit answers the existence check without touching the
    // disk.
    auto DirExists = [&](const std::wstring& P) {
      return HaveFD ? (FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 : DirectoryExists(P);
    };
    if (!qztree::IsBrowsableFolder((A & SFGAO_FOLDER) != 0, ParsingNameOf(Folder.get(), Child), DriveType, DirExists)) {
      continue;
    }
    TAbsolutePIDL Full(ILCombine(N->FullPIDL.get(), Child));
    // Under WOW64 the children of the Control Panel are not added.
    if (!Full || (IsWow64 && BelowControlPanel(Full.get()))) continue;
    PItemIDList Combined = Full.release();  // the node takes it over
    AddChildNode(Node, Folder.get(), ILFindLastID(Combined), Combined, &FD);
  }
  Owned.reset();
  N->Expanded = true;
  Done();
  return true;
}

// A linear search over the direct children, comparing full PIDLs.
HTREEITEM TframeShellTree::FindChild(HTREEITEM Parent, PItemIDList FullPIDL) {
  HWND TV = FTree->Handle();
  for (HTREEITEM C = TreeView_GetChild(TV, Parent); C; C = TreeView_GetNextSibling(TV, C)) {
    TShellNode* N = NodeData(C);
    if (N && ILIsEqual(N->FullPIDL.get(), FullPIDL)) return C;
  }
  return nullptr;
}

void TframeShellTree::SetHasChildren(HTREEITEM Node, bool Value) {
  TVITEMW TI{};
  TI.mask = TVIF_CHILDREN;
  TI.hItem = Node;
  TI.cChildren = Value ? 1 : 0;
  TreeView_SetItem(FTree->Handle(), &TI);
}

void TframeShellTree::SelectNodeByPIDL(PItemIDList FullPIDL) {
  // A target that is not browsable (a file, or a Control Panel child under WOW64) is replaced by
  // its parent. Only one parent is tried; if there is none, nothing is selected.
  if (!FullPIDL || !FTree->HandleAllocated() || !FTree->Root()) return;
  TAbsolutePIDL Owned(ILClone(FullPIDL));
  {
    TComPtr<IShellFolder> Parent;
    PItemIDList Last = nullptr;
    bool Browsable = IsDesktop(Owned.get());
    HRESULT Hr = E_FAIL;
    if (!Browsable) Hr = BindToParentFolder(Owned.get(), nullptr, Parent, Last);
    if (!Browsable && SUCCEEDED(Hr) && Parent) {
      SFGAOF A = SFGAO_FOLDER;
      PCUITEMID_CHILD Items[1] = {Last};
      if (FAILED(Parent->GetAttributesOf(1, Items, &A))) A = 0;
      Browsable = qztree::IsBrowsableFolder((A & SFGAO_FOLDER) != 0, ParsingNameOf(Parent.get(), Last),
                                            [](const std::wstring& R) { return GetDriveTypeW(R.c_str()); },
                                            [](const std::wstring& P) { return DirectoryExists(P); });
    }
    if (!Browsable || (IsWow64 && BelowControlPanel(Owned.get()))) {
      Owned.reset(GetParentPIDL(Owned.get()));
      if (!Owned) return;
    }
  }
  const PItemIDList Target = Owned.get();
  HWND TV = FTree->Handle();
  SendMessageW(TV, WM_SETREDRAW, FALSE, 0);
  HTREEITEM Candidate = nullptr;
  HTREEITEM Cur = FTree->Root();
  // The walk starts at the root. It skips siblings until one is an ancestor of the target or the
  // target itself, lists that node, then moves to the child one level nearer the target. Candidate
  // is the deepest node reached, and it gets selected even when the exact target is never found.
  while (Cur) {
    TShellNode* N = NodeData(Cur);
    if (N && ILIsParent(N->FullPIDL.get(), Target, FALSE)) {
      Candidate = Cur;
      if (ILIsEqual(N->FullPIDL.get(), Target)) break;
      EnumerateNode(Cur);
      // The combined PIDL one level below the node.
      const UINT Depth = ILGetSize(N->FullPIDL.get()) - sizeof(USHORT);
      TAbsolutePIDL OwnedNext(ILClone(Target));
      const PItemIDList Next = OwnedNext.get();
      {
        auto* Id = reinterpret_cast<LPSHITEMID>(reinterpret_cast<BYTE*>(Next) + Depth);
        auto* After = reinterpret_cast<LPSHITEMID>(reinterpret_cast<BYTE*>(Id) + Id->cb);
        After->cb = 0;
      }
      HTREEITEM Child = FindChild(Cur, Next);
      if (!Child) {
        // Not listed (a hidden folder): made from the parent's folder.
        TComPtr<IShellFolder> Folder(BindNodeFolder(N->FullPIDL.get()));
        if (Folder) {
          WIN32_FIND_DATAW FD{};
          SHGetDataFromIDListW(Folder.get(), ILFindLastID(Next), SHGDFIL_FINDDATA, &FD, sizeof(FD));
          PItemIDList Full = ILClone(Next);
          Child = AddChildNode(Cur, Folder.get(), ILFindLastID(Full), Full, &FD);
          Folder.reset();
          // Both the new child and its parent are given a button so the path can be expanded.
          SetHasChildren(Child, true);
          SetHasChildren(Cur, true);
        }
      }
      OwnedNext.reset();
      TreeView_Expand(TV, Cur, TVE_EXPAND);
      // A null child (no folder could be bound) ends the walk at Candidate.
      Cur = Child;
    } else {
      Cur = TreeView_GetNextSibling(TV, Cur);
    }
  }
  if (Candidate) {
    // Selecting raises TVN_SELCHANGED, which reaches OnNodeSelect through the 500 ms timer.
    TreeView_SelectItem(TV, Candidate);
    if (Candidate == FTree->Root()) TreeView_Expand(TV, Candidate, TVE_EXPAND);
  }
  SendMessageW(TV, WM_SETREDRAW, TRUE, 0);
  if (Candidate) TreeView_EnsureVisible(TV, Candidate);
}

void TframeShellTree::SelectNodeByPath(const std::wstring& FullPath) {
  TAbsolutePIDL P(PathToPIDL(Application.Handle(), Trim(FullPath)));
  if (!P) return;
  SelectNodeByPIDL(P.get());
}

// The PIDL still belongs to the node and is valid only until that node is deleted or renamed.
PItemIDList TframeShellTree::GetFullPIDL() {
  TShellNode* N = FTree->HandleAllocated() ? NodeData(FTree->Selected()) : nullptr;
  return N ? N->FullPIDL.get() : nullptr;
}

void TframeShellTree::DeleteChildren(HTREEITEM Node) {
  HWND TV = FTree->Handle();
  HTREEITEM C = TreeView_GetChild(TV, Node);
  while (C) {
    // The next sibling is fetched before the delete, while C is still a valid handle.
    HTREEITEM Next = TreeView_GetNextSibling(TV, C);
    TreeView_DeleteItem(TV, C);
    C = Next;
  }
}

void TframeShellTree::RefreshNode(HTREEITEM Node) {
  TShellNode* N = NodeData(Node);
  if (!N) return;
  HWND TV = FTree->Handle();
  SendMessageW(TV, WM_SETREDRAW, FALSE, 0);
  // The selection is remembered as a PIDL clone, because deleting the children frees the nodes.
  // The hover is reset because BoldedNode may be one of them.
  TShellNode* Sel = NodeData(FTree->Selected());
  TAbsolutePIDL OwnedRemember(Sel ? ILClone(Sel->FullPIDL.get()) : nullptr);
  const PItemIDList Remember = OwnedRemember.get();
  const bool WasExpanded = FTree->IsExpanded(Node);
  if (BoldedNode) ResetHover();
  DeleteChildren(Node);
  N->Expanded = false;
  bool Has = true;
  // The desktop is always assumed to have sub-folders.
  if (!IsDesktop(N->FullPIDL.get()) && N->ShellFolder) Has = HasChildSubFolders(N->ShellFolder.get(), N->SimplePIDL);
  SetHasChildren(Node, Has);
  // The node is listed again only if it was open and still has sub-folders. Afterwards the
  // remembered selection is restored when it lies inside this node.
  if (WasExpanded && Has) {
    EnumerateNode(Node);
    TreeView_Expand(TV, Node, TVE_EXPAND);
  }
  SendMessageW(TV, WM_SETREDRAW, TRUE, 0);
  if (Remember && ILIsParent(N->FullPIDL.get(), Remember, FALSE)) SelectNodeByPIDL(Remember);
}

void TframeShellTree::SelectionChanged() {
  // SkipNextChange swallows exactly one selection change.
  if (SkipNextChange) {
    SkipNextChange = false;
    return;
  }
  FTimer2->SetEnabled(false);
  FTimer2->SetInterval(500);
  FTimer2->SetEnabled(true);
}

void TframeShellTree::LabelEdited(HTREEITEM Item, const wchar_t* Text) {
  TShellNode* N = NodeData(Item);
  if (!N) return;
  // A null text means the edit was cancelled.
  if (!Text) {  // cancelled
    if (OnNodeEditEnd) OnNodeEditEnd(this);
    return;
  }
  const std::wstring S = Text;
  // The text is compared with the name on disk. Items without find data have an empty cFileName,
  // so for them any text goes to SetNameOf.
  if (S == N->FileData.cFileName) {
    if (OnNodeEditEnd) OnNodeEditEnd(this);
    return;
  }
  TAbsolutePIDL OwnedNewRel;
  HRESULT HR = N->ShellFolder ? N->ShellFolder->SetNameOf(Application.Handle(), N->SimplePIDL, S.c_str(),
                                                          SHGDN_INFOLDER | SHGDN_FOREDITING, &OwnedNewRel)
                              : E_FAIL;
  const PItemIDList NewRel = OwnedNewRel.get();
  std::wstring Name;
  TVITEMW TI{};
  TI.mask = TVIF_TEXT;
  TI.hItem = Item;
  // When the rename fails, the label goes back to the shell's current name.
  if (FAILED(HR) || !NewRel) {
    GetDisplayNameOfChild(N->ShellFolder.get(), N->SimplePIDL, SHGDN_INFOLDER, Name);
    TI.pszText = Name.data();
    TreeView_SetItem(FTree->Handle(), &TI);
  } else {
    TAbsolutePIDL Parent(GetParentPIDL(N->FullPIDL.get()));
    PItemIDList NewFull = Parent ? ILCombine(Parent.get(), NewRel) : nullptr;
    Parent.reset();
    if (NewFull) {
      // The rename is announced with the old and new full PIDLs. The node then takes over NewFull
      // and re-reads its find data.
      SHChangeNotify(SHCNE_RENAMEFOLDER, SHCNF_IDLIST, N->FullPIDL.get(), NewFull);
      Sleep(200);  // lets the shell's listeners take the rename before the name is read again
      N->FullPIDL.reset(NewFull);
      N->SimplePIDL = ILFindLastID(NewFull);
      SHGetDataFromIDListW(N->ShellFolder.get(), N->SimplePIDL, SHGDFIL_FINDDATA, &N->FileData, sizeof(N->FileData));
    }
    GetDisplayNameOfChild(N->ShellFolder.get(), N->SimplePIDL, SHGDN_INFOLDER, Name);
    TI.pszText = Name.data();
    TreeView_SetItem(FTree->Handle(), &TI);
  }
  OwnedNewRel.reset();
  // Both outcomes report the node through OnNodeSelect and then end the edit.
  if (OnNodeSelect) OnNodeSelect(N->FullPIDL.get());
  if (OnNodeEditEnd) OnNodeEditEnd(this);
}

LRESULT TframeShellTree::CustomDraw(NMTVCUSTOMDRAW* CD) {
  switch (CD->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      auto* N = reinterpret_cast<TShellNode*>(CD->nmcd.lItemlParam);
      LRESULT R = CDRF_DODEFAULT;
      // Compressed items get their own text colour. Selected items get colours that depend on
      // whether the item has focus.
      if (N && (N->FileData.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED)) CD->clrText = ColorToRGB(ColorCompressed);
      if (CD->nmcd.uItemState & CDIS_SELECTED) {
        const bool Focus = (CD->nmcd.uItemState & CDIS_FOCUS) != 0;
        CD->clrTextBk = ColorToRGB(Focus ? ColorCurrFocusedBckGrTexte : ColorCurrBckGrTexte);
        CD->clrText = ColorToRGB(Focus ? ColorCurrFocusedTexte : ColorCurrTexte);
      }
      if (N && N->Bolded) {
        if (!FBoldFont) {
          LOGFONTW LF{};
          GetObjectW(reinterpret_cast<HFONT>(SendMessageW(FTree->HandleValue(), WM_GETFONT, 0, 0)), sizeof(LF), &LF);
          // The hover font flips the control font's weight, so a control that already uses bold
          // shows the hover node in normal weight. The font is made once and deleted in the
          // destructor.
          LF.lfWeight = LF.lfWeight >= FW_BOLD ? FW_NORMAL : FW_BOLD;
          FBoldFont = CreateFontIndirectW(&LF);
        }
        SelectObject(CD->nmcd.hdc, FBoldFont);
        R |= CDRF_NEWFONT;
      }
      return R;
    }
    default: return CDRF_DODEFAULT;
  }
}

bool TframeShellTree::Notify(NMHDR* Header, LRESULT& Result) {
  switch (Header->code) {
    case TVN_ITEMEXPANDINGW: {
      auto* NM = reinterpret_cast<NMTREEVIEWW*>(Header);
      if (NM->action & TVE_EXPAND) {
        TShellNode* N = reinterpret_cast<TShellNode*>(NM->itemNew.lParam);
        // Returning TRUE cancels the expansion when the listing fails.
        if (N && !N->Expanded && !EnumerateNode(NM->itemNew.hItem)) {
          Result = TRUE;  // stays unenumerated: a later expansion tries again
          return true;
        }
      }
      Result = FALSE;
      return true;
    }
    case TVN_GETDISPINFOW:
      FillDispInfo(reinterpret_cast<NMTVDISPINFOW*>(Header));
      Result = 0;
      return true;
    case TVN_SELCHANGEDW:
      SelectionChanged();
      Result = 0;
      return true;
    case TVN_DELETEITEMW: {
      auto* NM = reinterpret_cast<NMTREEVIEWW*>(Header);
      auto* N = reinterpret_cast<TShellNode*>(NM->itemOld.lParam);
      // Only nodes still in FIDList are deleted, so a node is never freed twice by this handler
      // and DestroyShellTree.
      if (N && FIDList.erase(N)) {
        if (BoldedNode == N) BoldedNode = nullptr;
        delete N;
      }
      Result = 0;
      return true;
    }
    case TVN_BEGINLABELEDITW: {
      auto* NM = reinterpret_cast<NMTVDISPINFOW*>(Header);
      TShellNode* N = reinterpret_cast<TShellNode*>(NM->item.lParam);
      // The desktop, and items the shell will not rename, cannot be edited.
      if (!N || !N->ShellFolder || IsDesktop(N->FullPIDL.get()) ||
          !CanRenameChild(N->ShellFolder.get(), N->SimplePIDL)) {
        Result = TRUE;
        return true;
      }
      FEditingNode = NM->item.hItem;
      if (OnNodeEditBegin) OnNodeEditBegin(this);
      std::wstring Edit;
      // The edit box starts with the shell's editing name instead of the displayed one.
      GetDisplayNameOfChild(N->ShellFolder.get(), N->SimplePIDL, SHGDN_INFOLDER | SHGDN_FOREDITING, Edit);
      if (HWND E = TreeView_GetEditControl(FTree->HandleValue())) SetWindowTextW(E, Edit.c_str());
      Result = FALSE;
      return true;
    }
    case TVN_ENDLABELEDITW: {
      auto* NM = reinterpret_cast<NMTVDISPINFOW*>(Header);
      // Only an edit that this frame started is handled.
      if (FEditingNode && FEditingNode == NM->item.hItem) {
        FEditingNode = nullptr;
        LabelEdited(NM->item.hItem, NM->item.pszText);
      }
      Result = FALSE;  // the text was set from the shell
      return true;
    }
    case TVN_BEGINDRAGW:
    case TVN_BEGINRDRAGW: {
      auto* NM = reinterpret_cast<NMTREEVIEWW*>(Header);
      TShellNode* N = reinterpret_cast<TShellNode*>(NM->itemNew.lParam);
      // The desktop is never dragged.
      if (N && !IsDesktop(N->FullPIDL.get()) && N->ShellFolder)
        DragShellItem(N->ShellFolder.get(), N->SimplePIDL, FTree->HandleValue());
      Result = 0;
      return true;
    }
    case NM_RCLICK: {
      POINT P;
      GetCursorPos(&P);
      NodeContextMenu(FTree->ScreenToClient(P));
      Result = TRUE;
      return true;
    }
    case NM_CUSTOMDRAW: Result = CustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(Header)); return true;
    default: return false;
  }
}

void TframeShellTree::NodeContextMenu(POINT ClientPt) {
  HTREEITEM Node = FTree->ItemAt(ClientPt);
  TShellNode* N = NodeData(Node);
  if (!N || !ContextMenu) return;
  FNodeUnderContextMenu = Node;
  // The frame's two commands are added after the shell's own: QZCtxMenuOwnFirst refreshes the
  // node, and QZCtxMenuOwnFirst+1 selects it, which reaches OnNodeSelect through the timer.
  const int Cmd = ContextMenu->Popup(FTree->Handle(), N->FullPIDL.get(),
                                     {GetLangConstant(L"QZTreeRefresh"), GetLangConstant(L"QZTreeOpenInList")},
                                     FTree->ClientToScreen(ClientPt));
  N = NodeData(FNodeUnderContextMenu);  // the menu may have changed the tree
  if (N) {
    switch (Cmd) {
      case QZCtxMenuOwnFirst: RefreshNode(Node); break;
      case QZCtxMenuOwnFirst + 1: TreeView_SelectItem(FTree->Handle(), Node); break;
      case QZCtxMenuRename:
        if (N->ShellFolder && CanRenameChild(N->ShellFolder.get(), N->SimplePIDL)) {
          FTree->SetFocus();
          TreeView_EditLabel(FTree->Handle(), Node);
        }
        break;
      case QZCtxMenuFind:
        // The search receives the folder's parsing name as a single-line list.
        if (OnSearchInFolder) {
          TStringList L;
          std::wstring Name;
          GetPIDLParsingName(N->FullPIDL.get(), Name);
          L.Add(Name);
          OnSearchInFolder(this, L);
        }
        break;
      default: break;
    }
  }
  FNodeUnderContextMenu = nullptr;
}

void TframeShellTree::ResetHover() {
  // Clears the bold state, the timer flag and the cached effect of the hovered node, and repaints
  // its row.
  if (!BoldedNode) return;
  TShellNode* N = BoldedNode;
  N->Bolded = false;
  N->TimerOn = false;
  N->LastDropEffect = -1;
  BoldedNode = nullptr;
  if (FTree->HandleAllocated()) {
    TreeView_SelectDropTarget(FTree->HandleValue(), nullptr);
    RECT R = FTree->ItemRect(N->NodeIndex, false);
    InvalidateRect(FTree->HandleValue(), &R, TRUE);
  }
}

void TframeShellTree::TreeDragOver(IDataObject* Data, const TDraggedItems& Items, DWORD KeyState, POINT ClientPt,
                                   DWORD& Effect) {
  IsDragging = true;
  UINT Flags = 0;
  HTREEITEM Node = FTree->ItemAt(ClientPt, &Flags);
  // Points in the row but outside the item's parts count as no node.
  if (Node && !(Flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT))) Node = nullptr;
  TShellNode* N = NodeData(Node);
  if (!N) {
    ResetHover();
    FTimer1->SetEnabled(false);
    Effect = DROPEFFECT_NONE;
    return;
  }
  // The effect is computed once for each node visit and then reused from LastDropEffect until the
  // cursor moves to another node.
  if (N == BoldedNode && N->LastDropEffect >= 0) {
    Effect = static_cast<DWORD>(N->LastDropEffect);
    return;
  }
  if (N != BoldedNode) {
    ResetHover();
    FTimer1->SetEnabled(false);
    BoldedNode = N;
    N->Bolded = true;
    // The open-folder icon index is fetched once and kept on the node for later drags.
    if (N->OpenedImageIndex < 0 && N->ShellFolder) {
      SHFILEINFOW SFI{};
      if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(N->FullPIDL.get()), 0, &SFI, sizeof(SFI),
                         SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON))
        N->OpenedImageIndex = SFI.iIcon;
    }
    TreeView_SelectDropTarget(FTree->Handle(), Node);
    RECT R = FTree->ItemRect(Node, false);
    InvalidateRect(FTree->HandleValue(), &R, TRUE);
    // The 2-second hover timer starts only once for each node.
    if (!N->TimerOn) {
      N->TimerOn = true;
      FTimer1->SetInterval(2000);
      FTimer1->SetEnabled(true);
    }
  }
  int E = static_cast<int>(Effect);
  // An OLE key state has the bits of a mouse message's keys.
  const unsigned Shift = KeysToShiftState(KeyState);
  const int Count = Items.PIDLCount();
  // With two or more PIDLs, the first one is passed along as well. DROPEFFECT_SCROLL is added to
  // the result.
  GetDropEffectOnPIDL(Data, FTree->Handle(), Count, E, ClientPt, Shift, N->FullPIDL.get(),
                      Count >= 2 ? Items.Items[0] : nullptr);
  N->LastDropEffect = E;
  Effect = static_cast<DWORD>(E) | DROPEFFECT_SCROLL;
}

void TframeShellTree::TreeDragLeave() {
  IsDragging = false;
  ResetHover();
  FTimer1->SetEnabled(false);
}

void TframeShellTree::TreeDrop(IDataObject* Data, const TDraggedItems& Items, DWORD KeyState, POINT ClientPt,
                               DWORD& Effect) {
  (void)KeyState;
  // Hover and IsDragging are cleared first, whatever happens to the drop.
  TreeDragLeave();
  if (!OnDropItems) return;
  TShellNode* N = NodeData(FTree->ItemAt(ClientPt));
  if (!N) return;
  // More than one PIDL goes to OnDropItems; otherwise the raw data goes to OnDropDataNoPIDL. In
  // both cases the callee receives a clone of the target node's PIDL and the effect as it was
  // passed in.
  if (Items.PIDLCount() > 1) {
    OnDropItems(ILClone(N->FullPIDL.get()), Items.Items, static_cast<int>(Effect));
  } else if (OnDropDataNoPIDL) {
    OnDropDataNoPIDL(Data, ILClone(N->FullPIDL.get()));
  }
}
