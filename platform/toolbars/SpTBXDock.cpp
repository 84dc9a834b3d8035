/*
 * Lays out, paints and drives skinned toolbars and the docks that hold them, and saves and
 * restores their positions in an INI file. A dock stacks the toolbars it contains in rows ordered
 * by DockRow and DockPos, and sizes itself to the thickness of those rows. Each toolbar lays out
 * its root item's children into FViews, folds items that do not fit behind a chevron, and handles
 * clicks, drop-down menus and grip dragging between docks. A menu-bar toolbar answers Alt+letter
 * and F10 through a subclass on its top-level window and a thread-wide message hook, both set up
 * on its first paint. While one of its menus is open, moving the mouse onto a sibling menu
 * switches to that menu.
 */
#include "platform/toolbars/SpTBXDock.h"

#include <algorithm>
#include <functional>

#include "platform/rtl/Handles.h"
#include "platform/rtl/IniFiles.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/ui/Forms.h"

namespace {

// Every component owned by Owner, and by those, depth first.
void ForEachOwned(TComponent* Owner, const std::function<void(TComponent*)>& F) {
  // Calls F on a component before it recurses into the components that component owns, so every
  // owner is visited ahead of what it owns.
  for (int I = 0; I < Owner->ComponentCount(); ++I) {
    TComponent* C = Owner->Components(I);
    F(C);
    ForEachOwned(C, F);
  }
}

bool SameName(const std::wstring& A, const std::wstring& B) {
  // Matches names without regard to case, for example "MainDock" and "maindock". The size
  // comparison rejects names of different lengths before the string comparison runs.
  return A.size() == B.size() && _wcsicmp(A.c_str(), B.c_str()) == 0;
}

}  // namespace

// Declared ahead because HookFormKeys and the toolbar destructor refer to these callbacks before
// their definitions.
LRESULT CALLBACK MenuBarFormProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR Id, DWORD_PTR);
LRESULT CALLBACK MenuBarGetMessageHook(int Code, WPARAM W, LPARAM L);

namespace {
// The menu bars of this thread that answer Alt+letter, and the message hook that sees those keys
// before the focused control does (systems differ in where an Alt+letter of a child window
// ends up otherwise).
std::vector<TSpTBXToolbar*> GMenuBars;
// Installed by the first menu bar that hooks its form. Removed in the destructor once GMenuBars is
// empty.
HHOOK GKeyHook = nullptr;
// A private message that the hook posts to a bar, so the menu opens after the hook has returned.
const UINT WM_QZMENUKEY = WM_APP + 0x3A1;
}  // namespace

// ---------------------------------------------------------------------------------------------
// TSpTBXDock
// ---------------------------------------------------------------------------------------------

TSpTBXDock::TSpTBXDock(TComponent* AOwner) : TCustomControl(AOwner) {
  // A new dock has no toolbars, so it starts with zero thickness. ArrangeToolbars later grows it
  // to the height of its rows.
  SetAlign(alTop);
  SetHeight(0);
  // The callback captures this. The destructor removes it, so a skin change never reaches a freed
  // dock.
  SkinManager().AddSkinNotification(this, [this] { Invalidate(); });
}

TSpTBXDock::~TSpTBXDock() { SkinManager().RemoveSkinNotification(this); }

void TSpTBXDock::SetPosition(TTBDockPosition Value) {
  FPosition = Value;
  static const TAlign Aligns[] = {alTop, alBottom, alLeft, alRight};
  // Value indexes the table directly, so it must be one of the four positions, in the order top,
  // bottom, left, right.
  SetAlign(Aligns[Value]);
  // The orientation decides how toolbars draw their grips and separators, so each toolbar is
  // repainted.
  for (TSpTBXToolbar* T : Toolbars()) T->Invalidate();
  ArrangeToolbars();
}

bool TSpTBXDock::AcceptsToolbar(TSpTBXToolbar* Bar) {
  // Docking is allowed unless OnRequestDock clears Accept.
  bool Accept = true;
  if (OnRequestDock) OnRequestDock(this, Bar, Accept);
  return Accept;
}

std::vector<TSpTBXToolbar*> TSpTBXDock::Toolbars() const {
  std::vector<TSpTBXToolbar*> L;
  for (TControl* C : FControls)
    if (auto* T = dynamic_cast<TSpTBXToolbar*>(C)) L.push_back(T);
  // The sort is stable, so toolbars with the same row and position keep their order in FControls.
  std::stable_sort(L.begin(), L.end(), [](TSpTBXToolbar* A, TSpTBXToolbar* B) {
    return A->DockRow() != B->DockRow() ? A->DockRow() < B->DockRow() : A->DockPos() < B->DockPos();
  });
  return L;
}

void TSpTBXDock::AlignControls(RECT& R) {
  (void)R;
  ArrangeToolbars();
}

void TSpTBXDock::ArrangeToolbars() {
  // Resizing the dock and setting toolbar bounds can lead back here through WM_SIZE or a realign.
  // The flag turns those nested calls into no-ops.
  if (FArranging) return;
  FArranging = true;
  bool V = Vertical();
  int Length = V ? Height() : Width();
  // Rows in order; empty rows (all their toolbars hidden) take no room and are renumbered.
  std::vector<std::vector<TSpTBXToolbar*>> Rows;
  int LastRow = 0;
  for (TSpTBXToolbar* T : Toolbars()) {
    if (!T->Visible()) continue;
    // Toolbars arrive sorted, so a new band starts whenever DockRow changes. For example, visible
    // bars with rows 0, 2, 2 make two bands, and a row whose bars are all hidden makes none.
    if (Rows.empty() || T->DockRow() != LastRow) Rows.emplace_back();
    LastRow = T->DockRow();
    Rows.back().push_back(T);
  }
  FRowStarts.clear();
  int Across = 0;
  for (size_t RowIx = 0; RowIx < Rows.size(); ++RowIx) {
    auto& Row = Rows[RowIx];
    int Thick = 0;
    // A band is as thick as its thickest toolbar.
    for (TSpTBXToolbar* T : Row) Thick = std::max<int>(Thick, T->PreferredSize().cy);
    // The start of each band is kept for RowAtPos.
    FRowStarts.push_back(Across);
    int Pos = 0;
    for (size_t I = 0; I < Row.size(); ++I) {
      TSpTBXToolbar* T = Row[I];
      int Want = T->PreferredSize().cx;
      // A toolbar starts at its DockPos, but never before the end of the previous toolbar, so
      // toolbars in a row never overlap.
      int Start = std::max(Pos, T->DockPos());
      // Toolbars after this one still need their minimum: push this one left when the row is full.
      int Room = Length > 0 ? Length - Start : Want;
      // Example: Length 300, Pos 250, DockPos 280 and Want 100 give Start 280 and Room 20. Len is
      // then max(20, 24) = 24. Because 304 exceeds 300, Start moves back to 276. While the dock
      // has no length yet (0), every toolbar gets its full width.
      int Len = std::max(std::min(Want, Room), std::min(Want, 24));
      if (Length > 0 && Start + Len > Length) Start = std::max(Pos, Length - Len);
      if (V)
        T->SetAlignedBounds(Across, Start, Thick, Len);
      else
        T->SetAlignedBounds(Start, Across, Len, Thick);
      T->Invalidate();
      Pos = Start + Len;
    }
    Across += Thick;
  }
  // A closing entry gives FRowStarts one more element than there are bands, so each band has a
  // start and an end.
  FRowStarts.push_back(Across);
  int NewThick = Across;
  // The dock resizes only when the total thickness changes. The parent then realigns so that
  // siblings move to match.
  if ((V ? Width() : Height()) != NewThick) {
    if (V)
      SetWidth(NewThick);
    else
      SetHeight(NewThick);
    if (Parent()) Parent()->Realign();
  }
  FArranging = false;
}

int TSpTBXDock::RowAtPos(POINT P) const {
  int Across = Vertical() ? P.x : P.y;
  // Example: with starts {0, 26, 52}, y = 30 gives band 1. A point outside all the bands, such as
  // y = 60, gives 2, which is one past the last band and is what DragTo treats as a new row.
  for (size_t I = 0; I + 1 < FRowStarts.size(); ++I)
    if (Across >= FRowStarts[I] && Across < FRowStarts[I + 1]) return static_cast<int>(I);
  return FRowStarts.empty() ? 0 : static_cast<int>(FRowStarts.size() - 1);
}

void TSpTBXDock::Paint() {
  RECT R = ClientRect();
  // The skin may draw nothing for the dock; clBtnFace fills it in that case.
  if (!SpDrawSkinBackground(Canvas(), R, skncDock, sknsNormal)) {
    Canvas().Brush().SetColor(clBtnFace);
    Canvas().FillRect(R);
  }
}

bool TSpTBXDock::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_SIZE) {
    // The inherited handler runs first, so ArrangeToolbars sees the new size.
    bool R = TCustomControl::WndProc(Msg, W, L, Result);
    ArrangeToolbars();
    return R;
  }
  return TCustomControl::WndProc(Msg, W, L, Result);
}

// ---------------------------------------------------------------------------------------------
// TSpTBXToolbar
// ---------------------------------------------------------------------------------------------

TSpTBXToolbar::TSpTBXToolbar(TComponent* AOwner) : TCustomControl(AOwner) {
  FRoot = new TTBRootItem(this);
  // Changes to the root item's children arrive at ItemsChanged. The destructor clears this hook.
  FRoot->OnChanged = [this](TTBCustomItem* Item, bool Relayout) { ItemsChanged(Item, Relayout); };
  // The toolbar has a default size until a dock or its owner sets bounds.
  SetBounds(0, 0, 100, 26);
  SetShowHint(true);
  SkinManager().AddSkinNotification(this, [this] { Invalidate(); });
}

TSpTBXToolbar::~TSpTBXToolbar() {
  // The subclass is keyed by this pointer, so only this bar's subclass is removed from the form.
  if (FHookedForm) RemoveWindowSubclass(FHookedForm, MenuBarFormProc, reinterpret_cast<UINT_PTR>(this));
  GMenuBars.erase(std::remove(GMenuBars.begin(), GMenuBars.end(), this), GMenuBars.end());
  // The thread's message hook lives only while at least one menu bar is registered.
  if (GMenuBars.empty() && GKeyHook) {
    UnhookWindowsHookEx(GKeyHook);
    GKeyHook = nullptr;
  }
  SkinManager().RemoveSkinNotification(this);
  FRoot->OnChanged = nullptr;
}

void TSpTBXToolbar::Notification(TComponent* AComponent) {
  // Pointers to a freed image list or item are cleared. A freed item among the views forces the
  // next layout to rebuild FViews without it.
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FHotItem) FHotItem = nullptr;
  if (AComponent == FPressedItem) FPressedItem = nullptr;
  for (auto& V : FViews)
    if (V.Item == AComponent) FLayoutValid = false;
  TCustomControl::Notification(AComponent);
}

void TSpTBXToolbar::SetImages(TCustomImageList* Value) {
  // The free-notification registration moves to the new list, so Notification clears FImages if
  // that list is freed.
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (FImages) FImages->FreeNotification(this);
  ItemsChanged(nullptr, true);
}

TSpTBXDock* TSpTBXToolbar::CurrentDock() const { return dynamic_cast<TSpTBXDock*>(Parent()); }

void TSpTBXToolbar::SetParent(TWinControl* AParent) {
  // The old dock is captured before reparenting, so both the dock left behind and the new one
  // rearrange their rows.
  TSpTBXDock* Old = CurrentDock();
  TCustomControl::SetParent(AParent);
  FLayoutValid = false;
  if (Old && Old != AParent) Old->ArrangeToolbars();
  if (TSpTBXDock* D = CurrentDock()) D->ArrangeToolbars();
}

void TSpTBXToolbar::SetDockRow(int Value) {
  // Negative rows are clamped to 0, and SetDockPos below does the same for positions.
  FDockRow = std::max(0, Value);
  RelayoutParent();
}

void TSpTBXToolbar::SetDockPos(int Value) {
  FDockPos = std::max(0, Value);
  RelayoutParent();
}

void TSpTBXToolbar::DockTo(TSpTBXDock* Dock, int Row, int Pos) {
  FDockRow = std::max(0, Row);
  FDockPos = std::max(0, Pos);
  // Reparenting already rearranges the new dock, so a separate relayout is needed only when the
  // dock does not change.
  if (Dock && Dock != Parent())
    SetParent(Dock);
  else
    RelayoutParent();
}

void TSpTBXToolbar::SetMenuBar(bool Value) {
  FMenuBar = Value;
  // A menu bar always shows captions. Clearing MenuBar later leaves FShowCaptions set.
  if (Value) FShowCaptions = true;
  ItemsChanged(nullptr, true);
}

void TSpTBXToolbar::SetShrinkMode(TTBShrinkMode Value) {
  FShrinkMode = Value;
  ItemsChanged(nullptr, true);
}

void TSpTBXToolbar::SetShowCaptions(bool Value) {
  FShowCaptions = Value;
  ItemsChanged(nullptr, true);
}

void TSpTBXToolbar::SetShowGrip(bool Value) {
  FShowGrip = Value;
  ItemsChanged(nullptr, true);
}

void TSpTBXToolbar::RelayoutParent() {
  FLayoutValid = false;
  // In a dock, the dock recomputes the bar's bounds, which resizes and lays it out. Outside a
  // dock, Paint rebuilds the layout because FLayoutValid is false.
  if (TSpTBXDock* D = CurrentDock())
    D->ArrangeToolbars();
  else
    Invalidate();
}

void TSpTBXToolbar::ItemsChanged(TTBCustomItem* Item, bool Relayout) {
  (void)Item;
  // Item changes during the destruction of the bar or its owner are ignored.
  if (Destroying() || (Owner() && Owner()->Destroying())) return;
  if (Relayout) {
    // An item taken off the bar (or deleted) must not stay hot or pressed.
    auto OnBar = [this](TTBCustomItem* It) { return It && FRoot->IndexOf(It) >= 0; };
    if (!OnBar(FHotItem)) FHotItem = nullptr;
    if (!OnBar(FPressedItem)) FPressedItem = nullptr;
    FLayoutValid = false;
    RelayoutParent();
  }
  Invalidate();
}

void TSpTBXToolbar::VisibleChanged() {
  TCustomControl::VisibleChanged();
  // Hiding or showing a toolbar changes the room its row takes.
  if (TSpTBXDock* D = CurrentDock()) D->ArrangeToolbars();
}

void TSpTBXToolbar::Resize() {
  FLayoutValid = false;
  TCustomControl::Resize();
  // The layout is rebuilt at once for the new size rather than on the next paint.
  Layout();
}

bool TSpTBXToolbar::IsVertical() const {
  TSpTBXDock* D = CurrentDock();
  return D && D->Vertical();
}

int TSpTBXToolbar::GripSize() const {
  TSpTBXDock* D = CurrentDock();
  // A grip exists only on a docked, non-menu toolbar whose dock allows dragging.
  return (FShowGrip && !FMenuBar && D && D->AllowDrag) ? ScaleValue(9) : 0;
}

SIZE TSpTBXToolbar::ItemSize(TTBCustomItem* It) {
  bool V = IsVertical();
  // A separator is 6 scaled pixels along the bar and 22 across it, swapped on vertical docks.
  if (It->IsSeparator()) return V ? SIZE{ScaleValue(22), ScaleValue(6)} : SIZE{ScaleValue(6), ScaleValue(22)};
  // An embedded control takes its own width plus 4, and is at least 22 high.
  if (TControl* C = It->ItemControl()) return SIZE{C->Width() + ScaleValue(4), std::max(C->Height(), ScaleValue(22))};
  // An image counts only if the index is inside the list, the bar is not a menu bar, and the item
  // is not text-only. The same test is repeated in DrawItem, so size and drawing agree.
  bool HasImage = FImages && It->ImageIndex() >= 0 && It->ImageIndex() < FImages->Count() && !FMenuBar &&
                  It->DisplayMode() != nbdmTextOnly;
  bool ShowText = FMenuBar || FShowCaptions || !HasImage || It->DisplayMode() == nbdmImageAndText ||
                  It->DisplayMode() == nbdmTextOnly;
  if (It->DisplayMode() == nbdmImageOnly && HasImage) ShowText = false;
  int W = ScaleValue(6), H = ScaleValue(22);
  if (HasImage) {
    W += FImages->Width();
    H = std::max(H, FImages->Height() + ScaleValue(6));
  } else if (It->Glyph >= 0 && !FMenuBar) {
    W += ScaleValue(12);
    if (It->Caption().empty()) ShowText = false;
  }
  if (ShowText && !It->Caption().empty()) {
    Canvas().Font().Assign(Font());
    TWindowDC DC(HandleValue());
    TCanvas M(DC.get());
    M.Font().Assign(Font());
    RECT R{0, 0, 0, 0};
    // DT_CALCRECT only measures: R.right and R.bottom receive the caption's width and height.
    M.DrawText(It->Caption(), R, DT_SINGLELINE | DT_CALCRECT);
    // The canvas lets go of the DC before the DC is released.
    M.SetHandle(nullptr);
    DC.reset();
    // Example at a scale that leaves values unchanged: a 16x16 image with a 40-pixel caption gives
    // W = 6 + 16 + 40 + 4 + 4 = 70.
    W += R.right + (HasImage ? ScaleValue(4) : 0) + ScaleValue(4);
    H = std::max<int>(H, R.bottom + ScaleValue(8));
  }
  // Room for the drop-down arrow: 13 for a split button, 9 for a plain submenu, and none on a menu
  // bar.
  if (It->IsSubmenu() && !FMenuBar) W += ScaleValue(It->DropdownCombo() ? 13 : 9);
  return SIZE{W, H};
}

SIZE TSpTBXToolbar::PreferredSize() {
  bool V = IsVertical();
  int Len = ScaleValue(4) + GripSize(), Thick = ScaleValue(22);
  for (int I = 0; I < FRoot->Count(); ++I) {
    TTBCustomItem* It = FRoot->Items(I);
    if (!It->Visible()) continue;
    SIZE S = ItemSize(It);
    // On vertical docks an item's height is its length along the bar. Embedded controls keep their
    // horizontal measure.
    if (V && !It->ItemControl()) {
      Len += S.cy;
      Thick = std::max<int>(Thick, S.cx);
    } else {
      Len += S.cx;
      Thick = std::max<int>(Thick, S.cy);
    }
  }
  // cx is always the length along the dock and cy the thickness, which is how ArrangeToolbars
  // reads them.
  return SIZE{Len, Thick + ScaleValue(4)};
}

void TSpTBXToolbar::Layout() {
  bool V = IsVertical();
  FLayoutValid = true;  // ItemSize below must not come back here
  FViews.clear();
  FChevronShown = false;
  FFirstHidden = -1;
  int Length = V ? Height() : Width();
  int Thick = V ? Width() : Height();
  int Chevron = ScaleValue(14);
  int Pos = ScaleValue(2) + GripSize();
  // First pass: does everything fit?
  int Total = Pos;
  for (int I = 0; I < FRoot->Count(); ++I) {
    TTBCustomItem* It = FRoot->Items(I);
    if (!It->Visible()) continue;
    SIZE S = ItemSize(It);
    Total += (V && !It->ItemControl()) ? S.cy : S.cx;
  }
  // A chevron appears only in chevron mode, only when the items plus the end margin overrun a
  // known length.
  bool NeedChevron = FShrinkMode == tbsmChevron && Total + ScaleValue(2) > Length && Length > 0;
  // The chevron and a 2-pixel margin are held back from the room the items can use.
  int Limit = NeedChevron ? Length - Chevron - ScaleValue(2) : INT_MAX;
  for (int I = 0; I < FRoot->Count(); ++I) {
    TTBCustomItem* It = FRoot->Items(I);
    if (!It->Visible()) continue;
    SIZE S = ItemSize(It);
    int L = (V && !It->ItemControl()) ? S.cy : S.cx;
    TView View{It, RECT{0, 0, 0, 0}, false};
    // After the first item that does not fit, every later item is hidden too, even a smaller one,
    // so the items keep their order. FFirstHidden is an index into the root, counting invisible
    // items.
    if (FFirstHidden < 0 && Pos + L <= Limit) {
      if (V)
        View.R = RECT{ScaleValue(2), Pos, Thick - ScaleValue(2), Pos + L};
      else
        View.R = RECT{Pos, ScaleValue(2), Pos + L, Thick - ScaleValue(2)};
      View.Shown = true;
      Pos += L;
    } else if (FFirstHidden < 0) {
      FFirstHidden = I;
    }
    FViews.push_back(View);
  }
  if (FFirstHidden >= 0) {
    FChevronShown = true;
    // The chevron sits at the far end and spans the full thickness of the bar.
    FChevronRect = V ? RECT{0, Length - Chevron, Thick, Length} : RECT{Length - Chevron, 0, Length, Thick};
  }
  // Embedded controls sit where their items are; hidden ones go away with them.
  for (auto& View : FViews)
    if (TControl* C = View.Item->ItemControl()) {
      // Embedded controls are moved onto the toolbar, centred across their item's rectangle, and
      // hidden along with any item that did not fit.
      if (C->Parent() != this) C->SetParent(this);
      if (View.Shown) {
        int CT = View.R.top + (View.R.bottom - View.R.top - C->Height()) / 2;
        C->SetBounds(View.R.left + ScaleValue(2), CT, C->Width(), C->Height());
      }
      C->SetVisible(View.Shown);
    }
  FLayoutValid = true;
  // The recorded size lets LayoutCurrent notice a resize that happened without Resize running.
  FLayoutSize = SIZE{Width(), Height()};
}

bool TSpTBXToolbar::LayoutCurrent() const {
  return FLayoutValid && FLayoutSize.cx == Width() && FLayoutSize.cy == Height();
}

TTBCustomItem* TSpTBXToolbar::ItemAtPos(int X, int Y) {
  // The layout is built lazily, so hit tests always work on current rectangles.
  if (!LayoutCurrent()) Layout();
  POINT P{X, Y};
  for (auto& V : FViews)
    if (V.Shown && PtInRect(&V.R, P)) return V.Item;
  return nullptr;
}

RECT TSpTBXToolbar::ItemRect(const TTBCustomItem* Item) {
  if (!LayoutCurrent()) Layout();
  for (auto& V : FViews)
    if (V.Item == Item && V.Shown) return V.R;
  // An item that is hidden, or not on the bar, gets an empty rectangle.
  return RECT{0, 0, 0, 0};
}

void TSpTBXToolbar::SetHotItem(TTBCustomItem* Item) {
  if (Item == FHotItem) return;
  FHotItem = Item;
  // The tooltip follows the item under the mouse.
  SetHint(Item ? Item->Hint() : std::wstring());
  Invalidate();
}

// The keyboard reaches a menu bar through its form: Alt with a letter, or F10 / Alt alone, make
// the system ask the form for its menu (SC_KEYMENU), which the bar answers by opening the menu
// of that letter (the first menu for F10).
LRESULT CALLBACK MenuBarFormProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR Id, DWORD_PTR) {
  // The low four bits of the command are masked off before comparison. For SC_KEYMENU, L carries
  // the character: 0 for F10 or Alt alone, a space for Alt+Space.
  if (Msg == WM_SYSCOMMAND && (W & 0xFFF0) == SC_KEYMENU) {
    auto* Bar = reinterpret_cast<TSpTBXToolbar*>(Id);
    // Exceptions are caught here so they never unwind through the system's window procedure. The
    // message then counts as handled.
    try {
      if (Bar->Showing() && Bar->HandleMenuKey(static_cast<wchar_t>(L))) return 0;
    } catch (...) {
      Application.HandleException(Bar);
      return 0;
    }
  }
  // The form is going away, so the subclass is removed and the bar forgets the form. The
  // destructor then does not touch a destroyed window.
  if (Msg == WM_NCDESTROY) {
    auto* Bar = reinterpret_cast<TSpTBXToolbar*>(Id);
    RemoveWindowSubclass(Wnd, MenuBarFormProc, Id);
    Bar->FHookedForm = nullptr;
  }
  return DefSubclassProc(Wnd, Msg, W, L);
}

void TSpTBXToolbar::HookFormKeys() {
  // Only menu bars hook, and only once a window handle exists.
  if (!FMenuBar || !HandleAllocated()) return;
  HWND Root = GetAncestor(HandleValue(), GA_ROOT);
  // This is called on every paint, so it returns at once while the same root window is still
  // hooked. A bar moved to another form moves its subclass with it.
  if (!Root || Root == FHookedForm) return;
  if (FHookedForm) RemoveWindowSubclass(FHookedForm, MenuBarFormProc, reinterpret_cast<UINT_PTR>(this));
  FHookedForm = SetWindowSubclass(Root, MenuBarFormProc, reinterpret_cast<UINT_PTR>(this), 0) ? Root : nullptr;
  if (std::find(GMenuBars.begin(), GMenuBars.end(), this) == GMenuBars.end()) GMenuBars.push_back(this);
  if (!GKeyHook) GKeyHook = SetWindowsHookExW(WH_GETMESSAGE, MenuBarGetMessageHook, nullptr, GetCurrentThreadId());
}

LRESULT CALLBACK MenuBarGetMessageHook(int Code, WPARAM W, LPARAM L) {
  // Only messages being removed from the queue are looked at, so a message that is merely peeked
  // is not handled twice.
  if (Code == HC_ACTION && W == PM_REMOVE) {
    auto* M = reinterpret_cast<MSG*>(L);
    if (M->message == WM_SYSCHAR && M->hwnd) {
      HWND Root = GetAncestor(M->hwnd, GA_ROOT);
      for (TSpTBXToolbar* Bar : GMenuBars)
        if (Bar->FHookedForm == Root && Bar->HandleAllocated() && Bar->Showing() &&
            Bar->FindMenuKey(static_cast<wchar_t>(M->wParam))) {
          // Opened after this message is gone, outside the hook.
          PostMessageW(Bar->HandleValue(), WM_QZMENUKEY, M->wParam, 0);
          // WM_NULL turns the original key into a no-op, so neither the focused control nor the
          // system acts on it as well.
          M->message = WM_NULL;
          break;
        }
    }
  }
  return CallNextHookEx(GKeyHook, Code, W, L);
}

bool TSpTBXToolbar::HandleMenuKey(wchar_t Key) {
  TTBCustomItem* Target = FindMenuKey(Key);
  // A key with no match returns false, so the form's default handling still runs.
  if (!Target) return false;  // the system's own handling (the window menu for Alt+Space)
  if (Target->IsSubmenu())
    PopupSubmenu(Target);
  else
    Target->Click();
  return true;
}

TTBCustomItem* TSpTBXToolbar::FindMenuKey(wchar_t Key) {
  TTBCustomItem* Target = nullptr;
  // The loop stops at the first match, so the earliest item on the bar wins.
  for (int I = 0; I < FRoot->Count() && !Target; ++I) {
    TTBCustomItem* It = FRoot->Items(I);
    if (!It->Visible() || !It->Enabled() || It->IsSeparator()) continue;
    if (Key == 0 || Key == L' ') {
      // Key 0 (F10 or Alt alone) picks the first submenu. A space picks nothing.
      if (Key == 0 && It->IsSubmenu()) Target = It;
      continue;
    }
    const std::wstring& C = It->Caption();
    // Example: for "Save && &Quit", the & at 5 is followed by another &, so the search resumes at
    // 7 and finds Q. Only the first marked letter is compared, without regard to case.
    for (size_t P = C.find(L'&'); P != std::wstring::npos && P + 1 < C.size(); P = C.find(L'&', P + 2)) {
      if (C[P + 1] == L'&') continue;
      if (towupper(C[P + 1]) == towupper(Key)) Target = It;
      break;
    }
  }
  return Target;
}

void TSpTBXToolbar::Paint() {
  // The handle exists by the time of the first paint, which is why hooking happens here.
  HookFormKeys();
  if (!LayoutCurrent()) Layout();
  TCanvas& C = Canvas();
  RECT R = ClientRect();
  TSpTBXSkinComponentsType Comp = FMenuBar ? skncMenuBar : skncToolbar;
  // A toolbar outside a dock (a ribbon page, a panel) blends with its parent when the skin
  // leaves its own body empty.
  if (!SpDrawSkinBackground(C, R, Comp, sknsNormal)) {
    // When the skin paints nothing, the bar takes the dock's colour.
    C.Brush().SetColor(SkinBodyColor(skncDock, sknsNormal, clBtnFace));
    C.FillRect(R);
  }
  if (int G = GripSize()) {
    TColor GC = SkinBodyColor(skncToolbarGrip, sknsNormal, clBtnShadow);
    C.Brush().SetColor(GC);
    bool V = IsVertical();
    int Mid = V ? R.right / 2 : R.bottom / 2;
    // Five 2x2 dots, 3 scaled pixels apart, are centred on the middle of the bar across it, in the
    // middle of the grip along it.
    for (int I = -2; I <= 2; ++I) {
      int A = Mid + I * ScaleValue(3);
      RECT D = V ? RECT{A, ScaleValue(3), A + 2, ScaleValue(5)} : RECT{ScaleValue(3), A, ScaleValue(5), A + 2};
      if (!V)
        D = RECT{G / 2 - 1, A, G / 2 + 1, A + 2};
      else
        D = RECT{A, G / 2 - 1, A + 2, G / 2 + 1};
      C.FillRect(D);
    }
  }
  for (auto& V : FViews)
    if (V.Shown) DrawItem(C, V);
  if (FChevronShown) {
    RECT Ch = FChevronRect;
    // The chevron is hot-tracked only while no item is hot or pressed. MouseMove invalidates its
    // rectangle to keep this current.
    if (FHotItem == nullptr && FPressedItem == nullptr) {
      POINT P;
      GetCursorPos(&P);
      P = ScreenToClient(P);
      if (PtInRect(&Ch, P)) SpDrawSkinBackground(C, Ch, skncToolbarItem, sknsHotTrack);
    }
    SpDrawGlyph(C, Ch, sgChevron, SkinTextColor(skncToolbarItem, sknsNormal));
  }
}

void TSpTBXToolbar::DrawItem(TCanvas& C, const TView& V) {
  TTBCustomItem* It = V.Item;
  RECT R = V.R;
  if (It->IsSeparator()) {
    TColor Line = SkinBodyColor(skncSeparator, sknsNormal, clBtnShadow);
    C.Brush().SetColor(Line);
    // The separator is a 1-pixel line across the item, inset 2 pixels from each edge.
    RECT L = IsVertical() ? RECT{R.left + 2, (R.top + R.bottom) / 2, R.right - 2, (R.top + R.bottom) / 2 + 1}
                          : RECT{(R.left + R.right) / 2, R.top + 2, (R.left + R.right) / 2 + 1, R.bottom - 2};
    C.FillRect(L);
    return;
  }
  // Embedded controls paint themselves.
  if (It->ItemControl()) return;
  bool Hot = It == FHotItem && It->Enabled();
  // An item shows as pushed only while the mouse is still over it, so a press that drags off the
  // item looks released.
  bool Pushed = It == FPressedItem && Hot;
  TSpTBXSkinComponentsType Comp = FMenuBar ? skncMenuBarItem : skncToolbarItem;
  TSpTBXSkinStatesType St = SkinState(It->Enabled(), Hot, Pushed, It->Checked());
  // Normal and disabled items show the bar's background beneath them.
  if (St != sknsNormal && St != sknsDisabled) SpDrawSkinBackground(C, R, Comp, St);
  bool HasImage = FImages && It->ImageIndex() >= 0 && It->ImageIndex() < FImages->Count() && !FMenuBar &&
                  It->DisplayMode() != nbdmTextOnly;
  bool ShowText = FMenuBar || FShowCaptions || !HasImage || It->DisplayMode() == nbdmImageAndText ||
                  It->DisplayMode() == nbdmTextOnly;
  if (It->DisplayMode() == nbdmImageOnly && HasImage) ShowText = false;
  int ArrowW = (It->IsSubmenu() && !FMenuBar) ? ScaleValue(It->DropdownCombo() ? 13 : 9) : 0;
  RECT Body = R;
  Body.right -= ArrowW;
  int X = Body.left + ScaleValue(3);
  if (HasImage) {
    int IY = Body.top + (Body.bottom - Body.top - FImages->Height()) / 2;
    // Without visible text, the image is centred in the body.
    if (!ShowText || It->Caption().empty()) X = Body.left + (Body.right - Body.left - FImages->Width()) / 2;
    FImages->Draw(C, X, IY, It->ImageIndex(), It->Enabled());
    X += FImages->Width() + ScaleValue(4);
  } else if (It->Glyph >= 0 && !FMenuBar) {
    const bool Alone = It->Caption().empty() || !ShowText;
    RECT G = Alone ? Body : RECT{X, Body.top, X + ScaleValue(12), Body.bottom};
    SpDrawGlyph(C, G, static_cast<TSpTBXGlyphKind>(It->Glyph), SkinTextColor(Comp, St), CurrentPPI());
    if (Alone) ShowText = false;
    X += ScaleValue(12) + ScaleValue(4);
  }
  if (ShowText && !It->Caption().empty()) {
    C.Font().Assign(Font());
    C.Font().SetColor(SkinTextColor(Comp, St));
    C.Brush().SetStyle(bsClear);
    RECT T{X, Body.top, Body.right - ScaleValue(1), Body.bottom};
    if (!HasImage) T.left = Body.left;
    // Without an image, the text fills the body and is centred.
    UINT Flags = DT_SINGLELINE | DT_VCENTER | (HasImage ? 0 : DT_CENTER);
    C.DrawText(It->Caption(), T, Flags);
    C.Brush().SetStyle(bsSolid);
  }
  if (ArrowW) {
    RECT A{R.right - ArrowW, R.top, R.right, R.bottom};
    // A split button shows a divider before its arrow while hot, in the skin's hot border colour
    // or else clBtnShadow.
    if (It->DropdownCombo() && (Hot || Pushed)) {
      C.Brush().SetColor(SkinColor(Comp, sknsHotTrack, skeBorder) != clNone ? SkinColor(Comp, sknsHotTrack, skeBorder)
                                                                            : clBtnShadow);
      RECT L{A.left, A.top + 2, A.left + 1, A.bottom - 2};
      C.FillRect(L);
    }
    SpDrawGlyph(C, A, sgArrowDown, SkinTextColor(Comp, St));
  }
}

namespace {
// While a menu of a menu bar is open, the mouse moving onto another menu of the bar closes this
// one and opens that one, as users expect of a menu bar.
struct TMenuBarTrack {
  TSpTBXToolbar* Bar = nullptr;
  TTBCustomItem* Open = nullptr;
  TTBCustomItem* SwitchTo = nullptr;
  HHOOK Hook = nullptr;
};
// A single global record, so only one menu bar can track switches at a time.
TMenuBarTrack GMenuBarTrack;

void CheckMenuBarSwitch() {
  // Once a switch is pending, later mouse moves are ignored until the loop in PopupSubmenu has
  // acted on it.
  if (!GMenuBarTrack.Bar || GMenuBarTrack.SwitchTo) return;
  POINT P;
  GetCursorPos(&P);
  P = GMenuBarTrack.Bar->ScreenToClient(P);
  TTBCustomItem* It = GMenuBarTrack.Bar->ItemAtPos(P.x, P.y);
  if (It && It != GMenuBarTrack.Open && It->IsSubmenu() && It->Enabled()) {
    GMenuBarTrack.SwitchTo = It;
    // EndMenu closes the open menu. PopupSubmenu then opens SwitchTo.
    EndMenu();
  }
}

// The mouse is watched from the menu loop's message filter and from its idle notification
// (systems differ in which of the two they give a program).
LRESULT CALLBACK MenuBarMsgFilter(int Code, WPARAM W, LPARAM L) {
  if (Code == MSGF_MENU && reinterpret_cast<MSG*>(L)->message == WM_MOUSEMOVE) CheckMenuBarSwitch();
  return CallNextHookEx(GMenuBarTrack.Hook, Code, W, L);
}
}  // namespace

void TSpTBXToolbar::PopupSubmenu(TTBCustomItem* Item) {
  if (!Item || FInPopup) return;
  // The outer call for a menu bar sets up tracking and loops. Its nested calls find
  // GMenuBarTrack.Bar set, so they take the plain path below.
  if (FMenuBar && !GMenuBarTrack.Bar) {
    GMenuBarTrack.Bar = this;
    GMenuBarTrack.Hook = SetWindowsHookExW(WH_MSGFILTER, MenuBarMsgFilter, nullptr, GetCurrentThreadId());
    SpMenuIdleHandler = CheckMenuBarSwitch;
    try {
      while (Item) {
        GMenuBarTrack.Open = Item;
        GMenuBarTrack.SwitchTo = nullptr;
        PopupSubmenu(Item);
        Item = GMenuBarTrack.SwitchTo;
      }
    } catch (...) {
      // Hook, record and idle handler are reset on the error path as well, so a later menu starts
      // clean.
      if (GMenuBarTrack.Hook) UnhookWindowsHookEx(GMenuBarTrack.Hook);
      GMenuBarTrack = TMenuBarTrack();
      SpMenuIdleHandler = nullptr;
      throw;
    }
    if (GMenuBarTrack.Hook) UnhookWindowsHookEx(GMenuBarTrack.Hook);
    GMenuBarTrack = TMenuBarTrack();
    SpMenuIdleHandler = nullptr;
    return;
  }
  RECT R = ItemRect(Item);
  bool V = IsVertical();
  POINT TL = ClientToScreen(POINT{R.left, R.top});
  POINT BR = ClientToScreen(POINT{R.right, R.bottom});
  RECT Screen{TL.x, TL.y, BR.x, BR.y};
  // On a vertical bar the menu opens to the right of the item, on a horizontal one below it.
  POINT At = V ? POINT{Screen.right, Screen.top} : POINT{Screen.left, Screen.bottom};
  FInPopup = true;
  FPressedItem = Item;
  Invalidate();
  // The pushed look is painted before the menu's modal loop starts.
  Update();
  TTBCustomItem* Chosen = nullptr;
  try {
    Item->DoPopup();
    Chosen = SpTrackItemMenu(Item, Item->SubMenuImages ? Item->SubMenuImages : FImages, At, &Screen);
  } catch (...) {
    FInPopup = false;
    FPressedItem = nullptr;
    throw;
  }
  FInPopup = false;
  FPressedItem = nullptr;
  SetHotItem(nullptr);
  Invalidate();
  // The chosen item is clicked only after the bar is back to normal, so its handler sees no
  // pressed item.
  if (Chosen) Chosen->Click();
}

void TSpTBXToolbar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  POINT P{X, Y};
  TSpTBXDock* D = CurrentDock();
  // A press within the grip, measured along the bar, starts a drag.
  if (GripSize() && ((IsVertical() && Y < GripSize()) || (!IsVertical() && X < GripSize())) && D) {
    FDragging = true;
    FDragStart = ClientToScreen(P);
    return;
  }
  if (FChevronShown && PtInRect(&FChevronRect, P)) {
    POINT TL = ClientToScreen(POINT{FChevronRect.left, FChevronRect.top});
    POINT BR = ClientToScreen(POINT{FChevronRect.right, FChevronRect.bottom});
    RECT Screen{TL.x, TL.y, BR.x, BR.y};
    // Capture is released so the chevron menu receives the mouse. FFirstHidden, the index of the
    // first item that did not fit, is passed along with the root.
    ReleaseCapture();
    TTBCustomItem* Chosen =
        SpTrackItemMenu(FRoot, FImages, POINT{Screen.right, Screen.bottom}, &Screen, true, FFirstHidden);
    if (Chosen) Chosen->Click();
    return;
  }
  TTBCustomItem* It = ItemAtPos(X, Y);
  if (!It || !It->Enabled() || It->IsSeparator()) return;
  if (It->IsSubmenu()) {
    RECT R = ItemRect(It);
    // The arrow of a split button is its right-hand strip, on vertical toolbars too (as drawn).
    bool OnArrow = !It->DropdownCombo() || X >= R.right - ScaleValue(13);
    if (OnArrow) {
      ReleaseCapture();
      FClickPending = false;
      PopupSubmenu(It);
      return;
    }
  }
  // The click itself happens in MouseUp.
  FPressedItem = It;
  Invalidate();
}

void TSpTBXToolbar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  if (FDragging) {
    FDragging = false;
    return;
  }
  TTBCustomItem* Pressed = FPressedItem;
  FPressedItem = nullptr;
  Invalidate();
  // The pressed item is cleared first. Click runs only if the release is over that same item.
  if (Pressed && ItemAtPos(X, Y) == Pressed) Pressed->Click();
}

void TSpTBXToolbar::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (FDragging) {
    POINT P = ClientToScreen(POINT{X, Y});
    // Moves of 3 pixels or less on both axes are ignored. After that, each move calls DragTo.
    if (abs(P.x - FDragStart.x) > 3 || abs(P.y - FDragStart.y) > 3) DragTo(P);
    return;
  }
  SetHotItem(ItemAtPos(X, Y));
  if (FChevronShown) InvalidateRect(HandleValue(), &FChevronRect, FALSE);
}

// Moves the toolbar to where the mouse is: into the dock under it when that dock accepts it,
// to the row under the mouse (a new row past the last one), at the mouse position along it.
void TSpTBXToolbar::DragTo(POINT ScreenPos) {
  TSpTBXDock* Target = nullptr;
  HWND W = WindowFromPoint(ScreenPos);
  // The control under the mouse is found, and its parent chain is walked to the nearest dock.
  for (TControl* C = W ? FindControlAncestor(W) : nullptr; C; C = C->Parent())
    if ((Target = dynamic_cast<TSpTBXDock*>(C))) break;
  if (Target && (!Target->AllowDrag || !Target->AcceptsToolbar(this))) Target = nullptr;
  if (!Target) {
    // Near an empty dock (0 pixels thick) the mouse is never over it: take a dock of this form
    // whose edge lies within 8 pixels.
    if (TCustomForm* F = GetParentForm(this))
      ForEachOwned(F, [&](TComponent* C) {
        auto* D = dynamic_cast<TSpTBXDock*>(C);
        if (Target || !D || !D->Visible() || !D->AllowDrag || !D->HandleAllocated()) return;
        RECT R;
        GetWindowRect(D->HandleValue(), &R);
        // The dock's rectangle grows by 8 pixels on every side.
        InflateRect(&R, 8, 8);
        if (PtInRect(&R, ScreenPos) && D->AcceptsToolbar(this)) Target = D;
      });
  }
  if (!Target) return;
  POINT P = Target->ScreenToClient(ScreenPos);
  int Row = Target->RowAtPos(P);
  auto Bars = Target->Toolbars();
  // The rows in use, in order: map the band under the mouse to its DockRow value.
  std::vector<int> RowValues;
  for (TSpTBXToolbar* T : Bars)
    if (T->Visible() && T != this && (RowValues.empty() || RowValues.back() != T->DockRow()))
      RowValues.push_back(T->DockRow());
  // Example: other visible bars in rows 0, 0 and 4 give RowValues {0, 4}. Band 1 then maps to row
  // 4, and band 2 to a new row 5.
  int RowValue =
      Row < static_cast<int>(RowValues.size()) ? RowValues[Row] : (RowValues.empty() ? 0 : RowValues.back() + 1);
  // The toolbar's grip is placed under the mouse.
  int Pos = std::max(0, static_cast<int>(Target->Vertical() ? P.y : P.x) - GripSize() / 2);
  // Nothing happens when nothing changes, so small moves do not relayout the dock.
  if (Target == CurrentDock() && RowValue == FDockRow && abs(Pos - FDockPos) < 2) return;
  DockTo(Target, RowValue, Pos);
}

bool TSpTBXToolbar::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_MOUSELEAVE) {
    bool R = TCustomControl::WndProc(Msg, W, L, Result);
    // While a menu is open, the item keeps its hot look after the mouse leaves.
    if (!FInPopup) SetHotItem(nullptr);
    Invalidate();
    return R;
  }
  // Losing capture ends a drag.
  if (Msg == WM_CAPTURECHANGED) FDragging = false;
  // The items are measured with the font: a new font (another density) lays them out again.
  if (Msg == WM_SETFONT && !Destroying() && !(Owner() && Owner()->Destroying())) {
    bool R = TCustomControl::WndProc(Msg, W, L, Result);
    RelayoutParent();
    return R;
  }
  if (Msg == WM_QZMENUKEY) {
    // The key is posted by MenuBarGetMessageHook and handled here, outside the hook.
    HandleMenuKey(static_cast<wchar_t>(W));
    Result = 0;
    return true;
  }
  return TCustomControl::WndProc(Msg, W, L, Result);
}

// ---------------------------------------------------------------------------------------------
// Saving and restoring positions
// ---------------------------------------------------------------------------------------------

void SpTBIniSavePositions(TComponent* OwnerComponent, const std::wstring& IniFileName,
                          const std::wstring& SectionPrefix) {
  TMemIniFile Ini(IniFileName);
  ForEachOwned(OwnerComponent, [&](TComponent* C) {
    auto* T = dynamic_cast<TSpTBXToolbar*>(C);
    // Sections are keyed by name, so unnamed toolbars are skipped.
    if (!T || T->Name().empty()) return;
    std::wstring S = SectionPrefix + T->Name();
    // The section is cleared first, so no stale keys survive. UpdateFile writes everything at
    // once.
    Ini.EraseSection(S);
    TSpTBXDock* D = T->CurrentDock();
    // An empty dock name records a toolbar that is not docked.
    Ini.WriteString(S, L"Dock", D ? D->Name() : std::wstring());
    Ini.WriteInteger(S, L"DockRow", T->DockRow());
    Ini.WriteInteger(S, L"DockPos", T->DockPos());
    Ini.WriteBool(S, L"Visible", T->Visible());
  });
  Ini.UpdateFile();
}

void SpTBIniLoadPositions(TComponent* OwnerComponent, const std::wstring& IniFileName,
                          const std::wstring& SectionPrefix) {
  std::unique_ptr<TMemIniFile> Ini;
  try {
    Ini = std::make_unique<TMemIniFile>(IniFileName);
  } catch (...) {
    return;  // unreadable: the toolbars stay where the program put them
  }
  std::vector<TSpTBXDock*> Docks;
  std::vector<TSpTBXToolbar*> Bars;
  ForEachOwned(OwnerComponent, [&](TComponent* C) {
    if (auto* D = dynamic_cast<TSpTBXDock*>(C)) Docks.push_back(D);
    if (auto* T = dynamic_cast<TSpTBXToolbar*>(C)) Bars.push_back(T);
  });
  std::vector<TSpTBXDock*> Touched;
  for (TSpTBXToolbar* T : Bars) {
    if (T->Name().empty()) continue;
    std::wstring S = SectionPrefix + T->Name();
    // A toolbar without a section keeps its current state.
    if (!Ini->SectionExists(S)) continue;
    T->SetVisible(Ini->ReadBool(S, L"Visible", T->Visible()));
    std::wstring DockName = Ini->ReadString(S, L"Dock", std::wstring());
    TSpTBXDock* Dock = T->CurrentDock();
    for (TSpTBXDock* D : Docks)
      if (!DockName.empty() && SameName(D->Name(), DockName)) Dock = D;
    // A dock that refuses the toolbar leaves it where it is.
    if (Dock && Dock != T->CurrentDock() && !Dock->AcceptsToolbar(T)) Dock = T->CurrentDock();
    if (!Dock) continue;
    // Missing keys default to the toolbar's current row and position.
    T->DockTo(Dock, Ini->ReadInteger(S, L"DockRow", T->DockRow()), Ini->ReadInteger(S, L"DockPos", T->DockPos()));
    Touched.push_back(Dock);
  }
  // A final pass over the docks that received toolbars. A dock appears once for each toolbar
  // placed in it.
  for (TSpTBXDock* D : Touched) D->ArrangeToolbars();
}
