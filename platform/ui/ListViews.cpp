/*
 * Wraps the system list view in owner-data mode. The window holds only the item count, selection
 * and focus, and CNNotify hands over each caption, image and sub-item text on request from
 * GetItem, which asks OnData or falls back to the rows kept in FStored. PushCount is the one path
 * by which FCount reaches the window. While the window is hidden, PushCount gives it at most one
 * item and marks the rest pending in FCountPending; FlushCount, the first WM_PAINT or a posted
 * CM_FLUSHCOUNT deliver the rest later. Style and font changes run through WithoutItems, which
 * empties the window, applies the change, and restores the count, selection, focus and top item.
 * FDisp caches the last item given out and is reset to -1 wherever the owner's rows may have
 * changed.
 */
#include "platform/ui/ListViews.h"

#include <algorithm>

// These size and colour defaults hold until the owner sets others; the look flags start from the
// class's member initialisers.
TListView::TListView(TComponent* AOwner) : TWinControl(AOwner) {
  FTabStop = true;
  FColor = clWindow;
  FWidth = 250;
  FHeight = 150;
}

// The handle is destroyed while the object is still a TListView, so virtual calls made during its
// destruction still reach this class's overrides.
TListView::~TListView() { DestroyHandle(); }

// Maps FViewStyle to the LVS_TYPEMASK bits; vsList and any value not listed give LVS_LIST.
DWORD TListView::ViewStyleBits() const {
  switch (FViewStyle) {
    case vsIcon: return LVS_ICON;
    case vsSmallIcon: return LVS_SMALLICON;
    case vsReport: return LVS_REPORT;
    default: return LVS_LIST;
  }
}

void TListView::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  P.OwnClass = false;
  P.WinClassName = WC_LISTVIEWW;
  // With LVS_OWNERDATA the control stores no item data and asks for it through LVN_GETDISPINFOW.
  // LVS_SHAREIMAGELISTS keeps the control from destroying the image lists set in ApplyImages,
  // which belong to TCustomImageList objects.
  P.Style |= LVS_OWNERDATA | LVS_SHAREIMAGELISTS | ViewStyleBits() | LVS_AUTOARRANGE;
  // The three properties are stored as positives, but the style bits are negatives, so each bit is
  // set when its property is off.
  if (!FShowColumnHeaders) P.Style |= LVS_NOCOLUMNHEADER;
  if (!FMultiSelect) P.Style |= LVS_SINGLESEL;
  if (!FHideSelection) P.Style |= LVS_SHOWSELALWAYS;
  P.ExStyle |= WS_EX_CLIENTEDGE;
}

// Runs once the window exists. The order is extended styles, then columns, image lists and
// colours, with PushCount last so the count lands in a window that already has its columns.
void TListView::InitWnd() {
  TWinControl::InitWnd();
  // Info tips make the control send LVN_GETINFOTIPW, which CNNotify answers from OnInfoTip.
  DWORD Ex = LVS_EX_INFOTIP | LVS_EX_LABELTIP;
  if (FRowSelect) Ex |= LVS_EX_FULLROWSELECT;
  if (FDoubleBuffered) Ex |= LVS_EX_DOUBLEBUFFER;
  SendMessageW(FHandle, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(Ex));
  ApplyColumns();
  ApplyImages();
  ApplyColors();
  PushCount();
}

namespace {
// A private message the window posts to itself after the first paint of a window that still holds
// a pending count; WndProc turns it into FlushCount.
constexpr UINT CM_FLUSHCOUNT = WM_APP + 0x3A1;
}

// Const so that const queries such as ItemFocused can call it; it changes only the mutable
// FCountPending and the window's count. A hidden window is left alone, because PushCount would
// only give it one item again.
void TListView::FlushCount() const {
  if (FCountPending && FHandle && IsWindowVisible(FHandle)) const_cast<TListView*>(this)->PushCount();
}

bool TListView::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // A paint (also one the owner asked for with Invalidate) shows the owner's rows as they are now.
  if (Msg == WM_PAINT) FDisp.Index = -1;
  if (Msg == WM_PAINT && FCountPending) {
    // The first paint lays the one item out; the whole count comes right after.
    Result = DefaultHandler(Msg, W, L);
    // Posting, rather than calling PushCount here, lets the paint in progress finish before the
    // item count changes.
    PostMessageW(FHandle, CM_FLUSHCOUNT, 0, 0);
    return true;
  }
  if (Msg == CM_FLUSHCOUNT) {
    FlushCount();
    Result = 0;
    return true;
  }
  if (Msg == WM_SIZE && (FViewStyle == vsIcon || FViewStyle == vsSmallIcon)) {
    // Some list views arrange the icons for the width before a scroll bar took its part, so the
    // last icon of each row sticks out and the arrow keys go by other rows than those shown.
    // Arranging again once the size has settled puts them right.
    bool Handled = TWinControl::WndProc(Msg, W, L, Result);
    // The base class may leave WM_SIZE unhandled, and the default handler must still run before
    // the arrange so the control knows its new client size.
    if (!Handled) Result = DefaultHandler(Msg, W, L);
    // FArranging stops the arrange from re-entering this branch if LVM_ARRANGE leads back into a
    // WM_SIZE.
    if (!FArranging && FHandle) {
      FArranging = true;
      SendMessageW(FHandle, LVM_ARRANGE, LVA_DEFAULT, 0);
      FArranging = false;
    }
    return true;
  }
  return TWinControl::WndProc(Msg, W, L, Result);
}

void TListView::PushCount() {
  // Without a window FCount is only remembered; InitWnd pushes it once the window is created.
  if (!FHandle) return;
  if (!IsWindowVisible(FHandle)) {
    // A hidden window gets min(FCount, 1) items. FCount 5000 gives 1 with the rest pending; FCount
    // 1 gives 1 with nothing pending; FCount 0 gives 0. LVSICF_NOSCROLL keeps the scroll position
    // where it is.
    SendMessageW(FHandle, LVM_SETITEMCOUNT, static_cast<WPARAM>(std::min(FCount, 1)), LVSICF_NOSCROLL);
    FCountPending = FCount > 1;
    return;
  }
  FCountPending = false;
  int Shown = static_cast<int>(SendMessageW(FHandle, LVM_GETITEMCOUNT, 0, 0));
  // Growing from an empty window to many items goes through one item first. The rect query and
  // UpdateWindow make the window lay that item out before the full count arrives.
  if (Shown == 0 && FCount > 1) {
    SendMessageW(FHandle, LVM_SETITEMCOUNT, 1, LVSICF_NOSCROLL);
    // Lets the window lay out its one item now rather than at the next paint.
    RECT R{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(FHandle, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&R));
    UpdateWindow(FHandle);
  }
  SendMessageW(FHandle, LVM_SETITEMCOUNT, static_cast<WPARAM>(FCount), LVSICF_NOSCROLL);
  // The width is re-applied after each count change so the list style keeps FListColumnWidth
  // rather than a width the control works out for itself.
  if (FViewStyle == vsList) SendMessageW(FHandle, LVM_SETCOLUMNWIDTH, 0, FListColumnWidth);
  // Some list views give new owner-data items of the icon styles no place of their own: every
  // item would sit at the origin, on top of the others, until laid out.
  if (FViewStyle == vsIcon || FViewStyle == vsSmallIcon) SendMessageW(FHandle, LVM_ARRANGE, LVA_DEFAULT, 0);
}

void TListView::WithoutItems(const std::function<void()>& Change) {
  // With no window, or with at most one item, there is nothing costly to measure, so the change
  // runs directly. The list-style column width is set again because the change may have switched
  // to that style.
  if (!FHandle || FCount <= 1) {
    Change();
    if (FHandle && FViewStyle == vsList) SendMessageW(FHandle, LVM_SETCOLUMNWIDTH, 0, FListColumnWidth);
    return;
  }
  // Focus, top item and selection are read before the count drops to zero, since zeroing it loses
  // them.
  int Focus = ItemFocused();
  int Top = TopItem();
  std::vector<int> Sel;
  // LVM_GETNEXTITEM starting from -1 returns the first selected index; each later call returns the
  // next one after I, and -1 ends the loop.
  for (int I = static_cast<int>(SendMessageW(FHandle, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); I >= 0;
       I = static_cast<int>(SendMessageW(FHandle, LVM_GETNEXTITEM, static_cast<WPARAM>(I), LVNI_SELECTED)))
    Sel.push_back(I);
  // Redraw is turned off so the empty intermediate state is never shown.
  SendMessageW(FHandle, WM_SETREDRAW, FALSE, 0);
  SendMessageW(FHandle, LVM_SETITEMCOUNT, 0, 0);
  Change();
  // PushCount restores FCount through its one-item step, because the window now reports zero
  // items.
  PushCount();
  // SetSelected and MakeVisible ignore indices at or past the new count, and Top is clamped to the
  // last item, so a change that shrank the list does no harm here.
  for (int I : Sel) SetSelected(I, true);
  if (Focus >= 0) SetItemFocused(Focus);
  if (Top > 0) MakeVisible(std::min(FCount - 1, Top), false);
  // While a BeginUpdate is open, redraw stays off and is turned back on by the matching EndUpdate.
  if (!FUpdating) SendMessageW(FHandle, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(FHandle, nullptr, TRUE);
}

void TListView::DestroyWnd() { TWinControl::DestroyWnd(); }

void TListView::ApplyStyle() {
  if (!FHandle) return;
  // The four style flags this class controls are cleared and set again from the fields, so the
  // result matches CreateParams. Running inside WithoutItems keeps the control from measuring
  // every owner item when the view or the headers change.
  WithoutItems([this] {
    LONG S = GetWindowLongW(FHandle, GWL_STYLE);
    S &= ~(LVS_TYPEMASK | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    S |= static_cast<LONG>(ViewStyleBits());
    if (!FShowColumnHeaders) S |= LVS_NOCOLUMNHEADER;
    if (!FMultiSelect) S |= LVS_SINGLESEL;
    if (!FHideSelection) S |= LVS_SHOWSELALWAYS;
    SetWindowLongW(FHandle, GWL_STYLE, S);
    // The mask names only the two extended flags that can change, so the info-tip and label-tip
    // bits set in InitWnd stay as they are.
    DWORD Ex = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
    DWORD Val = (FRowSelect ? LVS_EX_FULLROWSELECT : 0) | (FDoubleBuffered ? LVS_EX_DOUBLEBUFFER : 0);
    SendMessageW(FHandle, LVM_SETEXTENDEDLISTVIEWSTYLE, Ex, static_cast<LPARAM>(Val));
    // SWP_FRAMECHANGED makes the window take up the new style bits without moving or resizing it.
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  });
}

void TListView::ApplyImages() {
  if (!FHandle) return;
  // Each of the three lists is set every time; where no list is assigned, a null handle is passed
  // so the window drops the one it had.
  SendMessageW(FHandle, LVM_SETIMAGELIST, LVSIL_SMALL,
               reinterpret_cast<LPARAM>(FSmallImages ? FSmallImages->Handle() : nullptr));
  SendMessageW(FHandle, LVM_SETIMAGELIST, LVSIL_NORMAL,
               reinterpret_cast<LPARAM>(FLargeImages ? FLargeImages->Handle() : nullptr));
  SendMessageW(FHandle, LVM_SETIMAGELIST, LVSIL_STATE,
               reinterpret_cast<LPARAM>(FStateImages ? FStateImages->Handle() : nullptr));
}

void TListView::ApplyColors() {
  if (!FHandle) return;
  // The item text background uses the control's background colour, so labels show no box of their
  // own.
  COLORREF Bk = ColorToRGB(FColor);
  SendMessageW(FHandle, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(Bk));
  SendMessageW(FHandle, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(Bk));
  SendMessageW(FHandle, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(FFont.Color())));
}

void TListView::ApplyColumns() {
  if (!FHandle) return;
  // LVM_DELETECOLUMN on index 0 is repeated until it fails, which empties the window before
  // FColumns is inserted again.
  while (SendMessageW(FHandle, LVM_DELETECOLUMN, 0, 0)) {
  }
  std::vector<TListColumn> Cols = FColumns;
  if (Cols.empty()) Cols.resize(1);  // list and icon styles still have one column
  for (size_t I = 0; I < Cols.size(); ++I) {
    LVCOLUMNW C{};
    C.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    // pszText points into Cols, the local copy, which stays alive until after the insert that
    // reads it.
    C.pszText = const_cast<wchar_t*>(Cols[I].Caption.c_str());
    C.cx = Cols[I].Width;
    C.fmt = Cols[I].Alignment == taRightJustify ? LVCFMT_RIGHT
            : Cols[I].Alignment == taCenter     ? LVCFMT_CENTER
                                                : LVCFMT_LEFT;
    if (I == 0) C.fmt = LVCFMT_LEFT;  // the first column is always left-aligned
    SendMessageW(FHandle, LVM_INSERTCOLUMNW, I, reinterpret_cast<LPARAM>(&C));
  }
}

void TListView::ColorChanged() {
  TWinControl::ColorChanged();
  ApplyColors();
}

void TListView::FontChanged() {
  // The base class's font handling runs with no items, so the control does not measure every owner
  // item for the new font. Colours are applied again afterwards because the font colour is the
  // text colour.
  WithoutItems([this] { TWinControl::FontChanged(); });
  ApplyColors();
}

void TListView::Notification(TComponent* AComponent) {
  // Image lists registered through FreeNotification are forgotten here when they are freed.
  if (AComponent == FSmallImages) FSmallImages = nullptr;
  if (AComponent == FLargeImages) FLargeImages = nullptr;
  if (AComponent == FStateImages) FStateImages = nullptr;
  TWinControl::Notification(AComponent);
}

void TListView::SetItemsCount(int Value) {
  // Negative counts become 0.
  FCount = std::max(0, Value);
  FDisp.Index = -1;  // adds, deletes and clears come through here too
  PushCount();
}

int TListView::AddItem(const TListItem& Item) {
  FStored.push_back(Item);
  SetItemsCount(static_cast<int>(FStored.size()));
  // The new item is the last one in FStored, so its index is FCount - 1.
  return FCount - 1;
}

void TListView::DeleteItem(int Index) {
  // An index out of range leaves both the rows and the selection unchanged.
  if (Index < 0 || Index >= static_cast<int>(FStored.size())) return;
  FStored.erase(FStored.begin() + Index);
  // The selection of the items after it moves up with them.
  std::vector<int> Sel;
  // The window keeps selection by index, so the flags are rebuilt shifted. With items 0 to 4, 1
  // and 3 selected, deleting 1 gives Sel = {2}.
  for (int I = 0; I < FCount; ++I)
    if (Selected(I) && I != Index) Sel.push_back(I > Index ? I - 1 : I);
  SetItemsCount(static_cast<int>(FStored.size()));
  // The old flags would now sit on the wrong rows, so they are cleared before Sel is applied.
  ClearSelection();
  for (int I : Sel) SetSelected(I, true);
  // Every row after Index now shows different data, so the whole client area is repainted.
  if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

void TListView::ClearItems() {
  FStored.clear();
  SetItemsCount(0);
}

void TListView::SortItems(const std::function<bool(const TListItem& A, const TListItem& B)>& Less) {
  // stable_sort keeps equal items in their previous order. The window's selection stays on the
  // same indices, which now hold other rows.
  std::stable_sort(FStored.begin(), FStored.end(), Less);
  FDisp.Index = -1;
  if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

TListItem TListView::GetItem(int Index) {
  TListItem It;
  It.Index = Index;
  // OnData takes precedence over the stored rows. The item comes in with Index already set, so the
  // handler knows which row to fill. Without OnData, an index out of range gives an empty item
  // with only Index set.
  if (OnData) {
    OnData(this, It);
  } else if (Index >= 0 && Index < static_cast<int>(FStored.size())) {
    It = FStored[static_cast<size_t>(Index)];
    // A stored row's own Index is not kept current through sorts and deletes, so it is overwritten
    // with the position asked for.
    It.Index = Index;
  }
  return It;
}

void TListView::SetViewStyle(TViewStyle Value) {
  if (Value == FViewStyle) return;
  FViewStyle = Value;
  ApplyStyle();
}

void TListView::AddColumn(const std::wstring& Caption, int Width, TAlignment Alignment) {
  FColumns.push_back(TListColumn{Caption, Width, Alignment});
  ApplyColumns();
}

void TListView::SetColumnWidth(int Index, int Width) {
  // The width is stored for later column rebuilds only when Index is in range, but it is sent to
  // the window in any case.
  if (Index >= 0 && Index < static_cast<int>(FColumns.size())) FColumns[static_cast<size_t>(Index)].Width = Width;
  if (FHandle) SendMessageW(FHandle, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(Index), Width);
}

int TListView::ColumnWidth(int Index) const {
  // When a window exists, its value is returned, since the user may have dragged the column;
  // otherwise the stored width is used, or 0 for an index out of range.
  if (FHandle) return static_cast<int>(SendMessageW(FHandle, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(Index), 0));
  return Index >= 0 && Index < static_cast<int>(FColumns.size()) ? FColumns[static_cast<size_t>(Index)].Width : 0;
}

void TListView::SetListColumnWidth(int Value) {
  // The width is kept at 1 or more.
  FListColumnWidth = std::max(1, Value);
  if (FHandle && FViewStyle == vsList) SendMessageW(FHandle, LVM_SETCOLUMNWIDTH, 0, FListColumnWidth);
}

void TListView::SetShowColumnHeaders(bool Value) {
  // Each of these flag setters stores the value and calls ApplyStyle, which rebuilds the window
  // style through WithoutItems.
  FShowColumnHeaders = Value;
  ApplyStyle();
}

void TListView::SetMultiSelect(bool Value) {
  FMultiSelect = Value;
  ApplyStyle();
}

void TListView::SetRowSelect(bool Value) {
  FRowSelect = Value;
  ApplyStyle();
}

void TListView::SetHideSelection(bool Value) {
  FHideSelection = Value;
  ApplyStyle();
}

void TListView::SetDoubleBuffered(bool Value) {
  FDoubleBuffered = Value;
  ApplyStyle();
}

void TListView::SetSmallImages(TCustomImageList* Value) {
  FSmallImages = Value;
  // FreeNotification lets Notification clear this pointer when the image list is freed.
  if (Value) FreeNotification(Value);
  ApplyImages();
}

void TListView::SetLargeImages(TCustomImageList* Value) {
  FLargeImages = Value;
  if (Value) FreeNotification(Value);
  ApplyImages();
}

void TListView::SetStateImages(TCustomImageList* Value) {
  FStateImages = Value;
  if (Value) FreeNotification(Value);
  ApplyImages();
}

int TListView::ItemFocused() const {
  // FlushCount runs first so that a query on a now-visible window sees the full count, not the
  // single item it was given while hidden.
  FlushCount();
  if (!FHandle) return -1;
  return static_cast<int>(SendMessageW(FHandle, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

void TListView::SetItemFocused(int Index) {
  FlushCount();
  // An index at or past FCount is ignored. A negative index takes the focus away from whichever
  // item has it, and does nothing when no item does.
  if (!FHandle || Index >= FCount) return;
  LVITEMW I{};
  I.stateMask = LVIS_FOCUSED;
  if (Index < 0) {
    int Old = ItemFocused();
    if (Old < 0) return;
    I.state = 0;
    SendMessageW(FHandle, LVM_SETITEMSTATE, static_cast<WPARAM>(Old), reinterpret_cast<LPARAM>(&I));
    return;
  }
  I.state = LVIS_FOCUSED;
  SendMessageW(FHandle, LVM_SETITEMSTATE, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&I));
}

bool TListView::Selected(int Index) const {
  FlushCount();
  if (!FHandle || Index < 0 || Index >= FCount) return false;
  return (SendMessageW(FHandle, LVM_GETITEMSTATE, static_cast<WPARAM>(Index), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

void TListView::SetSelected(int Index, bool Value) {
  FlushCount();
  if (!FHandle || Index < 0 || Index >= FCount) return;
  LVITEMW I{};
  I.stateMask = LVIS_SELECTED;
  I.state = Value ? LVIS_SELECTED : 0;
  SendMessageW(FHandle, LVM_SETITEMSTATE, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&I));
}

int TListView::SelCount() const {
  FlushCount();
  if (!FHandle) return 0;
  return static_cast<int>(SendMessageW(FHandle, LVM_GETSELECTEDCOUNT, 0, 0));
}

void TListView::ClearSelection() {
  if (!FHandle) return;
  LVITEMW I{};
  I.stateMask = LVIS_SELECTED;
  // Index -1 applies the state to every item; state 0 under the LVIS_SELECTED mask clears them
  // all.
  SendMessageW(FHandle, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&I));
}

void TListView::SelectAll() {
  FlushCount();
  // This works only in multi-select mode.
  if (!FHandle || !FMultiSelect) return;
  LVITEMW I{};
  I.stateMask = LVIS_SELECTED;
  I.state = LVIS_SELECTED;
  SendMessageW(FHandle, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&I));
}

int TListView::GetItemAt(int X, int Y) const {
  FlushCount();
  if (!FHandle) return -1;
  LVHITTESTINFO H{};
  H.pt = POINT{X, Y};
  int R = static_cast<int>(SendMessageW(FHandle, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&H)));
  // The hit test counts only when its flags put the point on the item's icon, label or state
  // image; a point elsewhere in the row gives -1.
  return (R >= 0 && (H.flags & LVHT_ONITEM)) ? R : -1;
}

RECT TListView::DisplayRect(int Index, TDisplayCode Code) const {
  FlushCount();
  RECT R{0, 0, 0, 0};
  // The LVIR code goes into R.left, where LVM_GETITEMRECT expects it. An index out of range and a
  // failed query both give an empty rect.
  if (!FHandle || Index < 0 || Index >= FCount) return R;
  R.left = Code == drIcon           ? LVIR_ICON
           : Code == drLabel        ? LVIR_LABEL
           : Code == drSelectBounds ? LVIR_SELECTBOUNDS
                                    : LVIR_BOUNDS;
  if (!SendMessageW(FHandle, LVM_GETITEMRECT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&R)))
    return RECT{0, 0, 0, 0};
  return R;
}

void TListView::MakeVisible(int Index, bool PartialOK) {
  FlushCount();
  if (FHandle && Index >= 0 && Index < FCount)
    SendMessageW(FHandle, LVM_ENSUREVISIBLE, static_cast<WPARAM>(Index), PartialOK ? TRUE : FALSE);
}

void TListView::Scroll(int DX, int DY) {
  if (FHandle) SendMessageW(FHandle, LVM_SCROLL, static_cast<WPARAM>(DX), DY);
}

int TListView::TopItem() const {
  FlushCount();
  // Without a window this returns 0.
  return FHandle ? static_cast<int>(SendMessageW(FHandle, LVM_GETTOPINDEX, 0, 0)) : 0;
}

POINT TListView::ViewOrigin() const {
  POINT P{0, 0};
  // LVM_GETORIGIN fails in the list and report styles, which leaves P at 0,0.
  if (FHandle) SendMessageW(FHandle, LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&P));
  return P;
}

void TListView::UpdateItems(int First, int Last) {
  FDisp.Index = -1;  // the owner's rows changed
  if (FHandle) SendMessageW(FHandle, LVM_REDRAWITEMS, static_cast<WPARAM>(First), Last);
}

void TListView::BeginUpdate() {
  // Nested calls count up, and only the first one turns redraw off.
  if (FUpdating++ == 0 && FHandle) SendMessageW(FHandle, WM_SETREDRAW, FALSE, 0);
}

void TListView::EndUpdate() {
  // A call with no open BeginUpdate does nothing. The last matching call drops the cached item,
  // turns redraw back on and repaints everything.
  if (FUpdating > 0 && --FUpdating == 0 && FHandle) {
    FDisp.Index = -1;
    SendMessageW(FHandle, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(FHandle, nullptr, TRUE);
  }
}

TItemStates TListView::StateOf(int Index, UINT CDState) const {
  (void)Index;
  // Only the selected, focus and hot bits are translated from the custom-draw item state; isCut is
  // never set here.
  TItemStates S = 0;
  if (CDState & CDIS_SELECTED) S |= isSelected;
  if (CDState & CDIS_FOCUS) S |= isFocused;
  if (CDState & CDIS_HOT) S |= isHot;
  return S;
}

bool TListView::CNNotify(NMHDR* H, LRESULT& Result) {
  switch (H->code) {
    case LVN_GETDISPINFOW: {
      auto* D = reinterpret_cast<NMLVDISPINFOW*>(H);
      LVITEMW& I = D->item;
      // For an index outside the count, false is returned so the base class handles the
      // notification.
      if (I.iItem < 0 || I.iItem >= FCount) return false;
      // The control asks for a row's columns one after another, so GetItem runs once per row. It
      // runs again when the index changes, or when column 0 is asked for, which starts a new pass
      // over the row.
      if (FDisp.Index != I.iItem || I.iSubItem == 0) FDisp = GetItem(I.iItem);
      if (I.mask & LVIF_TEXT) {
        if (I.iSubItem == 0)
          FDispText = FDisp.Caption;
        else
          FDispText = static_cast<size_t>(I.iSubItem - 1) < FDisp.SubItems.size()
                          ? FDisp.SubItems[static_cast<size_t>(I.iSubItem - 1)]
                          : std::wstring();
        if (I.pszText && I.cchTextMax > 0) {
          // The copy is cut to cchTextMax - 1 characters and always terminated. A 300-character
          // caption into a 260-character buffer copies 259 characters and a zero.
          size_t N = std::min(FDispText.size(), static_cast<size_t>(I.cchTextMax - 1));
          std::copy_n(FDispText.c_str(), N, I.pszText);
          I.pszText[N] = 0;
        }
      }
      if ((I.mask & LVIF_IMAGE) && I.iSubItem == 0) I.iImage = FDisp.ImageIndex;
      if ((I.mask & LVIF_STATE) && I.iSubItem == 0) {
        // The state-image, overlay and cut bits are claimed through stateMask and rebuilt from
        // FDisp; the other state bits, such as selection, stay the control's own.
        I.stateMask |= LVIS_STATEIMAGEMASK | LVIS_OVERLAYMASK | LVIS_CUT;
        I.state &= ~(LVIS_STATEIMAGEMASK | LVIS_OVERLAYMASK | LVIS_CUT);
        // In these masks image 0 means none, so the indices are shifted up by one: StateIndex 0
        // becomes state image 1.
        if (FDisp.StateIndex >= 0) I.state |= INDEXTOSTATEIMAGEMASK(static_cast<UINT>(FDisp.StateIndex + 1));
        if (FDisp.OverlayIndex >= 0) I.state |= INDEXTOOVERLAYMASK(static_cast<UINT>(FDisp.OverlayIndex + 1));
        if (FDisp.Cut) I.state |= LVIS_CUT;
      }
      if ((I.mask & LVIF_INDENT) && I.iSubItem == 0) I.iIndent = 0;
      Result = 0;
      return true;
    }
    case LVN_ODCACHEHINT: {
      auto* C = reinterpret_cast<NMLVCACHEHINT*>(H);
      // The range is passed on only when it is ordered and lies within the count. FDisp is dropped
      // either way, since the owner may refresh its rows for the hint.
      if (OnDataHint && C->iFrom >= 0 && C->iTo < FCount && C->iFrom <= C->iTo) OnDataHint(this, C->iFrom, C->iTo);
      FDisp.Index = -1;
      Result = 0;
      return true;
    }
    case LVN_ODFINDITEMW: {
      auto* F = reinterpret_cast<NMLVFINDITEMW*>(H);
      // A Result of -1 means no match. Searches other than by string or prefix, or searches with
      // no text or no items, stop here.
      Result = -1;
      if (!(F->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !F->lvfi.psz || FCount == 0) return true;
      std::wstring Text = F->lvfi.psz;
      int Start = std::clamp(F->iStart, 0, FCount - 1);
      if (OnDataFind) {
        int Index = -1;
        OnDataFind(this, Text, Start, Index);
        Result = Index;
        return true;
      }
      // The search wraps around from Start. With FCount 10 and Start 7, it checks 7, 8, 9, then 0
      // to 6.
      for (int K = 0; K < FCount; ++K) {
        int I = (Start + K) % FCount;
        std::wstring C = GetItem(I).Caption;
        // Only the first Text.size() characters of each caption are compared, case-insensitively
        // under the user's locale, which makes this a prefix match.
        if (C.size() >= Text.size() &&
            CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, C.c_str(), static_cast<int>(Text.size()), Text.c_str(),
                           static_cast<int>(Text.size())) == CSTR_EQUAL) {
          Result = I;
          break;
        }
      }
      return true;
    }
    case LVN_ITEMCHANGED: {
      auto* V = reinterpret_cast<NMLISTVIEW*>(H);
      if (V->uChanged & LVIF_STATE) {
        bool WasSel = V->uOldState & LVIS_SELECTED, IsSel = V->uNewState & LVIS_SELECTED;
        // OnChange fires for every state change, while OnSelectItem fires only when the selected
        // bit actually flips.
        if (OnChange) OnChange(this, V->iItem);
        if (WasSel != IsSel && OnSelectItem) OnSelectItem(this, V->iItem, IsSel);
      }
      Result = 0;
      return true;
    }
    case LVN_ODSTATECHANGED: {
      auto* S = reinterpret_cast<NMLVODSTATECHANGE*>(H);
      // A range of items changed state at once, which is reported to OnChange as -1.
      if (OnChange) OnChange(this, -1);
      (void)S;
      Result = 0;
      return true;
    }
    case LVN_GETINFOTIPW: {
      auto* T = reinterpret_cast<NMLVGETINFOTIPW*>(H);
      std::wstring Tip;
      if (OnInfoTip) OnInfoTip(this, T->iItem, Tip);
      // With no handler, or an empty tip, the buffer receives an empty string.
      if (T->pszText && T->cchTextMax > 0) {
        size_t N = std::min(Tip.size(), static_cast<size_t>(T->cchTextMax - 1));
        std::copy_n(Tip.c_str(), N, T->pszText);
        T->pszText[N] = 0;
      }
      Result = 0;
      return true;
    }
    case LVN_COLUMNCLICK: {
      auto* V = reinterpret_cast<NMLISTVIEW*>(H);
      if (OnColumnClick) OnColumnClick(this, V->iSubItem);
      Result = 0;
      return true;
    }
    case NM_CUSTOMDRAW: {
      auto* CD = reinterpret_cast<NMLVCUSTOMDRAW*>(H);
      DWORD Stage = CD->nmcd.dwDrawStage;
      if (Stage == CDDS_PREPAINT) {
        // Without OnCustomDrawItem, the prepaint stage asks for nothing more, so the per-item
        // stages never arrive.
        Result = OnCustomDrawItem ? (CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT) : CDRF_DODEFAULT;
        return true;
      }
      if (!OnCustomDrawItem) return false;
      int Index = static_cast<int>(CD->nmcd.dwItemSpec);
      if (Stage == CDDS_ITEMPREPAINT || Stage == CDDS_ITEMPOSTPAINT) {
        // The canvas draws on the control's DC only while the handler runs. The brush, and the
        // font when it differs, are reset from the control for each item, so one item's changes do
        // not carry over to the next.
        FCanvas.SetHandle(CD->nmcd.hdc);
        if (!FCanvas.Font().SameAs(FFont)) FCanvas.Font().Assign(FFont);
        FCanvas.Brush().SetColor(FColor);
        bool Default = true;
        TItemStates St = StateOf(Index, CD->nmcd.uItemState);
        if (Stage == CDDS_ITEMPREPAINT) {
          OnCustomDrawItem(this, FCanvas, Index, St, cdPrePaint, Default);
          // Clearing these bits in uItemState makes the control draw the item as neither selected
          // nor focused.
          if (!(St & isSelected)) CD->nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
          if (!(St & isFocused)) CD->nmcd.uItemState &= ~static_cast<UINT>(CDIS_FOCUS);
          // The colours the handler left on the canvas become the item's text and background
          // colours.
          CD->clrText = ColorToRGB(FCanvas.Font().Color());
          CD->clrTextBk = ColorToRGB(FCanvas.Brush().Color());
          if (Default) {
            // The font chosen by the handler (bold, underline) stays selected for the item.
            SelectObject(CD->nmcd.hdc, FCanvas.Font().Handle());
            // CDRF_NEWFONT tells the control a font was selected into the DC, and the post-paint
            // stage is still requested.
            Result = CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT;
          } else {
            Result = CDRF_SKIPDEFAULT;
          }
          // The canvas is let go without restoring the DC's font: the control draws with it.
          FCanvas.SetHandle(nullptr);
          if (Default) SelectObject(CD->nmcd.hdc, FCanvas.Font().Handle());
        } else {
          OnCustomDrawItem(this, FCanvas, Index, St, cdPostPaint, Default);
          FCanvas.SetHandle(nullptr);
          Result = CDRF_DODEFAULT;
        }
        return true;
      }
      return false;
    }
    default: return TWinControl::CNNotify(H, Result);
  }
}
