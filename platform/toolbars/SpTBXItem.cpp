/*
 * Builds a tree of toolbar and menu items and shows such a tree as a skinned Win32 popup menu.
 * Each item keeps its children in FItems and a back pointer in FParent. Setters store the value
 * and report through Changed, which walks up to the nearest OnChanged listener and says whether
 * layout or only paint is affected. SpTrackItemMenu turns the tree into owner-drawn menu lines and
 * points GSession at its stack-local state while the menu is tracked. The subclassed owner window
 * then measures, draws, fills sub-menus when they open and resolves mnemonic keys through that
 * state.
 */
#include "platform/toolbars/SpTBXItem.h"

#include <commctrl.h>

#include <algorithm>
#include <map>

#include "platform/toolbars/SpTBXSkins.h"
#include "platform/ui/Forms.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/StdCtrls.h"

// ---------------------------------------------------------------------------------------------
// TTBCustomItem
// ---------------------------------------------------------------------------------------------

TTBCustomItem::TTBCustomItem(TComponent* AOwner) : TComponent(AOwner) {}

// Children are detached rather than deleted, since their owner deletes them; clearing FParent
// keeps a child's own destructor from calling Remove on this item later. The final Remove takes
// this item out of its parent's list so the parent holds no dangling pointer.
TTBCustomItem::~TTBCustomItem() {
  if (FAction) FAction->UnregisterClient(this);
  FAction = nullptr;
  for (TTBCustomItem* C : FItems) C->FParent = nullptr;
  FItems.clear();
  if (FParent) FParent->Remove(this);
}

// Only the nearest item with a listener hears the change, and the item passed is the one that
// changed, not the listener's item. When no ancestor has OnChanged, the change is dropped.
void TTBCustomItem::Changed(bool Relayout) {
  TTBCustomItem* I = this;
  while (I) {
    if (I->OnChanged) {
      I->OnChanged(this, Relayout);
      return;
    }
    I = I->FParent;
  }
}

void TTBCustomItem::SetCaption(const std::wstring& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  Changed(true);
}

void TTBCustomItem::GetStringProps(TStringProps& Props) {
  // The getters and setters capture this, so the props are usable only while the item lives.
  Props.push_back({L"Caption", [this] { return FCaption; }, [this](const std::wstring& V) { SetCaption(V); }});
  Props.push_back({L"Hint", [this] { return FHint; }, [this](const std::wstring& V) { SetHint(V); }});
}

void TTBCustomItem::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  // Relayout only when an image appears or disappears: 3 -> 5 needs only a repaint, while -1 -> 2
  // makes room for an image.
  bool Relayout = (FImageIndex < 0) != (Value < 0);
  FImageIndex = Value;
  Changed(Relayout);
}

void TTBCustomItem::UncheckGroup() {
  // An item with no parent or with group 0 unchecks nothing; only siblings in the parent's own
  // list and the same group are affected, and each of them repaints.
  if (!FParent || FGroupIndex <= 0) return;
  for (TTBCustomItem* S : FParent->FItems)
    if (S != this && S->FGroupIndex == FGroupIndex && S->FChecked) {
      S->FChecked = false;
      S->Changed(false);
    }
}

void TTBCustomItem::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  // Unchecking the others happens only when this item becomes checked; clearing a check leaves the
  // group as it is.
  if (Value) UncheckGroup();
  Changed(false);
}

void TTBCustomItem::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  // Keeps the enabled state of a control item's control in step with the item.
  if (TControl* C = ItemControl()) C->SetEnabled(Value);
  Changed(false);
}

void TTBCustomItem::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed(true);
}

void TTBCustomItem::SetShortCut(TShortCut Value) {
  if (FShortCut == Value) return;
  FShortCut = Value;
  Changed(false);
}

void TTBCustomItem::SetRadioItem(bool Value) {
  if (FRadioItem == Value) return;
  FRadioItem = Value;
  Changed(false);
}

void TTBCustomItem::SetDisplayMode(TTBItemDisplayMode Value) {
  if (FDisplayMode == Value) return;
  FDisplayMode = Value;
  Changed(true);
}

void TTBCustomItem::SetDropdownCombo(bool Value) {
  if (FDropdownCombo == Value) return;
  FDropdownCombo = Value;
  Changed(true);
}

void TTBCustomItem::SetAction(TBasicAction* Value) { LinkAction(FAction, Value); }

void TTBCustomItem::ActionChanged(TBasicAction* Sender) {
  // Only a TAction that is the linked action is copied; any other sender is ignored.
  auto* A = dynamic_cast<TAction*>(Sender);
  if (!A || Sender != FAction) return;
  // Relayout covers caption, visibility and gaining or losing an image, and Repaint includes all
  // of them. When only the hint differs, the fields are still copied but no listener is told.
  bool Relayout = FCaption != A->Caption() || FVisible != A->Visible() || (FImageIndex < 0) != (A->ImageIndex() < 0);
  bool Repaint = Relayout || FEnabled != A->Enabled() || FChecked != A->Checked() || FImageIndex != A->ImageIndex() ||
                 FShortCut != A->ShortCut();
  FCaption = A->Caption();
  FHint = A->Hint();
  FEnabled = A->Enabled();
  FVisible = A->Visible();
  FChecked = A->Checked();
  FShortCut = A->ShortCut();
  FImageIndex = A->ImageIndex();
  // An action with group 0 leaves the item's radio and group settings as they were.
  if (A->GroupIndex() > 0) {
    FRadioItem = true;
    FGroupIndex = A->GroupIndex();
  }
  if (TControl* C = ItemControl()) C->SetEnabled(FEnabled);
  if (Repaint) Changed(Relayout);
}

void TTBCustomItem::ActionFreed(TBasicAction* Sender) {
  // Clears the pointer without unregistering, since the action is going away.
  if (Sender == FAction) FAction = nullptr;
}

void TTBCustomItem::Notification(TComponent* AComponent) { (void)AComponent; }

TTBCustomItem* TTBCustomItem::Add(TTBCustomItem* Item) {
  Insert(Count(), Item);
  return Item;
}

void TTBCustomItem::Insert(int Index, TTBCustomItem* Item) {
  // A null item or the item itself is ignored. An item that already has a parent is first removed
  // there, which notifies the old parent's listener.
  if (!Item || Item == this) return;
  if (Item->FParent) Item->FParent->Remove(Item);
  // Out-of-range indexes are clamped: with 3 children, Insert(10, X) appends at 3 and Insert(-1,
  // X) puts X first.
  Index = std::clamp(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  Changed(true);
}

void TTBCustomItem::Remove(TTBCustomItem* Item) {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  // An item that is not a child is ignored. While this item is being destroyed, no change is
  // reported.
  if (It == FItems.end()) return;
  FItems.erase(It);
  Item->FParent = nullptr;
  if (!Destroying()) Changed(true);
}

void TTBCustomItem::Clear() {
  std::vector<TTBCustomItem*> Old;
  // FItems is emptied before any child is deleted, and each child's FParent is cleared. This keeps
  // a child's destructor from calling Remove into the list being walked.
  Old.swap(FItems);
  for (TTBCustomItem* C : Old) {
    C->FParent = nullptr;
    delete C;
  }
  Changed(true);
}

int TTBCustomItem::IndexOf(const TTBCustomItem* Item) const {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  // -1 when the item is not a direct child.
  return It == FItems.end() ? -1 : static_cast<int>(It - FItems.begin());
}

void TTBCustomItem::Click() {
  // A disabled item does nothing. AutoCheck toggles the check unless the linked TAction has
  // AutoCheck set.
  if (!FEnabled) return;
  auto* A = dynamic_cast<TAction*>(FAction);
  if (AutoCheck && !(A && A->AutoCheck)) SetChecked(!FChecked);
  // OnClick wins over the action. The action is executed only when no OnClick is set, with
  // ActionComponent naming this item while Execute runs.
  if (FAction && !OnClick) {
    FAction->ActionComponent = this;
    FAction->Execute();
    // Execute may free the action, and ActionFreed then clears FAction, so the pointer is checked
    // again.
    if (FAction) FAction->ActionComponent = nullptr;
    return;
  }
  if (OnClick) OnClick(this);
}

void TTBCustomItem::DoPopup() {
  // FromLink is always false here. Each child's action is asked to update before the children are
  // shown, so lines built from the children's states come after the update.
  if (OnPopup) OnPopup(this, false);
  for (TTBCustomItem* C : FItems)
    if (C->FAction) C->FAction->Update();
}

// ---------------------------------------------------------------------------------------------
// TSpTBXSkinGroupItem
// ---------------------------------------------------------------------------------------------

TSpTBXSkinGroupItem::TSpTBXSkinGroupItem(TComponent* AOwner) : TSpTBXSubmenuItem(AOwner) {
  // Rebuilding happens on every open because OnPopup is set here; assigning OnPopup elsewhere
  // replaces the rebuild.
  OnPopup = [this](TTBCustomItem*, bool) { Recreate(); };
}

void TSpTBXSkinGroupItem::Recreate() {
  // Deletes the lines made by the last rebuild.
  Clear();
  std::wstring Current = SkinManager().CurrentSkinName();
  std::vector<std::wstring> Names = SkinManager().SkinsList();
  // OnFillStrings may reorder or drop names; only the names left get lines.
  if (OnFillStrings) OnFillStrings(Names);
  for (const std::wstring& Name : Names) {
    // The lines belong to this item's owner like any item; Clear deletes them again.
    auto* It = new TSpTBXItem(Owner());
    It->SetCaption(Name);
    It->SetRadioItem(true);
    // Group 1 on every line, so checking one line unchecks the others of this item.
    It->SetGroupIndex(1);
    // The current skin is matched case-insensitively.
    It->SetChecked(_wcsicmp(Name.c_str(), Current.c_str()) == 0);
    // Name is captured by value, so the handler keeps its name after the Names vector is gone.
    // OnSkinChange runs only when SetSkin reports success.
    It->OnClick = [this, Name](TObject*) {
      if (SkinManager().SetSkin(Name) && OnSkinChange) OnSkinChange(this);
    };
    Add(It);
  }
}

// ---------------------------------------------------------------------------------------------
// Control items
// ---------------------------------------------------------------------------------------------

void TTBControlItem::SetControl(TControl* Value) {
  // Setting the same control does nothing. The old control's free notification is removed before
  // the new one is registered, so Notification can clear FControl when the control is destroyed.
  if (FControl == Value) return;
  if (FControl) FControl->RemoveFreeNotification(this);
  FControl = Value;
  if (FControl) FControl->FreeNotification(this);
  Changed(true);
}

void TTBControlItem::Notification(TComponent* AComponent) {
  if (AComponent == FControl) FControl = nullptr;
  TTBCustomItem::Notification(AComponent);
}

TSpTBXEditItem::TSpTBXEditItem(TComponent* AOwner) : TTBControlItem(AOwner) {
  // The edit is created with the item's owner, not the item, so it lives as long as that owner; it
  // starts 120 wide and hidden.
  FEdit = new TSpTBXEdit(AOwner);
  FEdit->SetWidth(120);
  FEdit->SetVisible(false);  // shown by the toolbar that holds the item
  SetControl(FEdit);
}

std::wstring TSpTBXEditItem::Text() const { return FEdit ? FEdit->Text() : std::wstring(); }
void TSpTBXEditItem::SetText(const std::wstring& Value) {
  if (FEdit) FEdit->SetText(Value);
}
// The width changes the toolbar's layout, so a relayout is reported even when there is no edit.
void TSpTBXEditItem::SetEditWidth(int Value) {
  if (FEdit) FEdit->SetWidth(Value);
  Changed(true);
}

TSpTBXComboBoxItem::TSpTBXComboBoxItem(TComponent* AOwner) : TTBControlItem(AOwner) {
  FCombo = new TSpTBXComboBox(AOwner);
  FCombo->SetWidth(120);
  FCombo->SetVisible(false);
  SetControl(FCombo);
}

// As for the edit item: the width changes the layout, so a relayout is reported.
void TSpTBXComboBoxItem::SetEditWidth(int Value) {
  if (FCombo) FCombo->SetWidth(Value);
  Changed(true);
}

// ---------------------------------------------------------------------------------------------
// Popup menus drawn with the skin
// ---------------------------------------------------------------------------------------------

std::wstring SpMenuItemText(const TTBCustomItem* Item) {
  // A shortcut of 0 adds nothing; otherwise a tab and the shortcut text follow the caption.
  std::wstring T = Item->Caption();
  if (Item->ShortCut()) T += L"\t" + ShortCutToText(Item->ShortCut());
  return T;
}

namespace {

// One menu on screen (with its sub-menus): what its lines stand for and how they are drawn.
struct TTrackSession {
  // Slot i holds the item whose command id is i + 1, because TrackPopupMenuEx returns 0 for a
  // dismissed menu.
  std::vector<TTBCustomItem*> Commands;             // command id - 1 -> item
  // Sub-menus start empty and are filled once, when the system first opens them.
  std::map<HMENU, TTBCustomItem*> PendingSubMenus;  // filled when they open
  // Also marks which menu handles belong to the session, for the owner procedure's checks.
  std::map<HMENU, TCustomImageList*> MenuImages;
  HBRUSH Back = nullptr;
  HFONT Font = nullptr;
  TSpTBXMenuMetrics M;
};
// Non-null only while SpTrackItemMenu runs, and it points at that call's local session.
TTrackSession* GSession = nullptr;
constexpr UINT_PTR SubclassId = 0x51545458;  // "QTTX"

// The session's brush paints any part of the menu not covered by lines.
void ApplyBackground(HMENU Menu) {
  MENUINFO MI{};
  MI.cbSize = sizeof MI;
  MI.fMask = MIM_BACKGROUND;
  MI.hbrBack = GSession->Back;
  SetMenuInfo(Menu, &MI);
}

// Registers the menu's image list, then adds one owner-drawn line per visible item, skipping
// control items. Each line's data holds its item pointer for measuring, drawing and mnemonic
// lookup.
void FillMenu(HMENU Menu, TTBCustomItem* Parent, TCustomImageList* Images, int FirstIndex = 0) {
  GSession->MenuImages[Menu] = Images;
  ApplyBackground(Menu);
  // For [Sep, A, Sep, Sep, B] the lines are A, Sep, B: the leading separator and the second one in
  // a row are skipped.
  bool LastWasSeparator = true;  // no separator at the top, none twice in a row
  for (int I = FirstIndex; I < Parent->Count(); ++I) {
    TTBCustomItem* It = Parent->Items(I);
    if (!It->Visible() || It->ItemControl()) continue;
    MENUITEMINFOW MI{};
    MI.cbSize = sizeof MI;
    MI.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_ID | MIIM_STATE;
    MI.fType = MFT_OWNERDRAW;
    MI.dwItemData = reinterpret_cast<ULONG_PTR>(It);
    if (It->IsSeparator()) {
      if (LastWasSeparator) continue;
      MI.fType |= MFT_SEPARATOR;
      LastWasSeparator = true;
    } else {
      LastWasSeparator = false;
    }
    GSession->Commands.push_back(It);
    // Separators get command ids too; the id is the new size of Commands, so ids start at 1.
    MI.wID = static_cast<UINT>(GSession->Commands.size());
    MI.fState = (It->Enabled() ? 0 : MFS_DISABLED) | (It->Checked() ? MFS_CHECKED : 0);
    if (It->RadioItem()) MI.fType |= MFT_RADIOCHECK;
    // The sub-menu is made empty with its item and images recorded. A sub-menu with no own images
    // uses the images of the menu it opens from.
    if (It->IsSubmenu() && !It->IsSeparator()) {
      HMENU Sub = CreatePopupMenu();
      ApplyBackground(Sub);
      GSession->PendingSubMenus[Sub] = It;
      GSession->MenuImages[Sub] = It->SubMenuImages ? It->SubMenuImages : Images;
      MI.fMask |= MIIM_SUBMENU;
      MI.hSubMenu = Sub;
    }
    InsertMenuItemW(Menu, GetMenuItemCount(Menu), TRUE, &MI);
  }
}

TCustomImageList* ImagesOfItem(const TTBCustomItem* It) {
  // Searches every menu of the session line by line and returns the list of the first menu whose
  // line carries the item; null outside a session or when the item is not shown.
  if (!GSession) return nullptr;
  // The list of the menu the item is in (the parent's sub-menu images, else the root's).
  for (auto& [Menu, Images] : GSession->MenuImages) {
    int N = GetMenuItemCount(Menu);
    for (int I = 0; I < N; ++I) {
      MENUITEMINFOW MI{};
      MI.cbSize = sizeof MI;
      MI.fMask = MIIM_DATA;
      if (GetMenuItemInfoW(Menu, I, TRUE, &MI) && MI.dwItemData == reinterpret_cast<ULONG_PTR>(It)) return Images;
    }
  }
  return nullptr;
}

void MeasureLine(MEASUREITEMSTRUCT* MIS) {
  auto* It = reinterpret_cast<TTBCustomItem*>(MIS->itemData);
  int PPI = SystemPPI();
  // Metrics are design values at 96 PPI: at 144 PPI, S(22) = 33.
  auto S = [PPI](int V) { return MulDiv(V, PPI, 96); };
  if (It->IsSeparator()) {
    MIS->itemHeight = S(GSession->M.SeparatorHeight);
    MIS->itemWidth = S(20);
    return;
  }
  // The text is measured on a screen DC with the session's menu font, the same font DrawLine uses.
  HDC DC = GetDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, GSession->Font);
  SIZE Cap{}, Sc{};
  std::wstring Text = It->Caption();
  RECT R{0, 0, 0, 0};
  DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), &R, DT_SINGLELINE | DT_CALCRECT);
  Cap.cx = R.right;
  Cap.cy = R.bottom;
  if (It->ShortCut()) {
    std::wstring ScText = ShortCutToText(It->ShortCut());
    GetTextExtentPoint32W(DC, ScText.c_str(), static_cast<int>(ScText.size()), &Sc);
  }
  SelectObject(DC, Old);
  ReleaseDC(nullptr, DC);
  // At 96 PPI, a 60-pixel caption without shortcut gives 26 + 8 + 60 + 18 = 112.
  int W = S(GSession->M.GutterWidth) + S(8) + Cap.cx + S(GSession->M.ArrowWidth);
  if (Sc.cx) W += S(GSession->M.ShortCutGap) + Sc.cx;
  MIS->itemWidth = W;
  // The height is ItemHeight or the caption height plus 6, whichever is larger.
  MIS->itemHeight = std::max<int>(S(GSession->M.ItemHeight), Cap.cy + S(6));
}

void DrawLine(DRAWITEMSTRUCT* DIS) {
  auto* It = reinterpret_cast<TTBCustomItem*>(DIS->itemData);
  int PPI = SystemPPI();
  auto S = [PPI](int V) { return MulDiv(V, PPI, 96); };
  TCanvas C(DIS->hDC);
  RECT R = DIS->rcItem;
  // The whole line is filled first, so hot and checked drawing sit on the popup colour.
  TColor Back = SkinBodyColor(skncPopup, sknsNormal, clMenu);
  C.Brush().SetColor(Back);
  C.FillRect(R);
  RECT Gutter{R.left, R.top, R.left + S(GSession->M.GutterWidth), R.bottom};
  if (It->IsSeparator()) {
    TColor Line = SkinBodyColor(skncSeparator, sknsNormal, clBtnShadow);
    // A one-pixel line across the middle, from just right of the gutter to just inside the right
    // edge.
    RECT L{Gutter.right + S(2), (R.top + R.bottom) / 2, R.right - S(2), (R.top + R.bottom) / 2 + 1};
    C.Brush().SetColor(Line);
    C.FillRect(L);
    return;
  }
  // Grey when either the item or the system marks the line disabled.
  bool Enabled = It->Enabled() && !(DIS->itemState & (ODS_DISABLED | ODS_GRAYED));
  bool Hot = (DIS->itemState & ODS_SELECTED) != 0;
  TSpTBXSkinStatesType St = SkinState(Enabled, Hot);
  if (Hot) {
    RECT H = R;
    InflateRect(&H, -S(2), 0);
    // When the skin draws nothing, the system highlight colour fills the hot line.
    if (!SpDrawSkinBackground(C, H, skncMenuItem, Enabled ? sknsHotTrack : sknsDisabled)) {
      C.Brush().SetColor(clHighlight);
      C.FillRect(H);
    }
  }
  // The check mark (a framed box behind the image, or a glyph without one).
  TCustomImageList* Images = ImagesOfItem(It);
  // An index outside the image list counts as no image.
  bool HasImage = Images && It->ImageIndex() >= 0 && It->ImageIndex() < Images->Count();
  if (It->Checked()) {
    RECT B{Gutter.left + S(3), R.top + S(1), Gutter.right - S(3), R.bottom - S(1)};
    if (!SpDrawSkinBackground(C, B, skncMenuItem, Hot ? sknsCheckedAndHotTrack : sknsChecked)) {
      C.Brush().SetColor(clBtnShadow);
      C.FrameRect(B);
    }
    // With an image, the framed box behind it shows the check; without one, a dot for radio items
    // or a check glyph is drawn instead.
    if (!HasImage) SpDrawGlyph(C, Gutter, It->RadioItem() ? sgRadio : sgCheck, SkinTextColor(skncMenuItem, St));
  }
  if (HasImage)
    Images->Draw(C, Gutter.left + (Gutter.right - Gutter.left - Images->Width()) / 2,
                 R.top + (R.bottom - R.top - Images->Height()) / 2, It->ImageIndex(), Enabled);
  // Caption and shortcut.
  TColor Text = SkinTextColor(skncMenuItem, St);
  HGDIOBJ OldF = SelectObject(DIS->hDC, GSession->Font);
  SetBkMode(DIS->hDC, TRANSPARENT);
  SetTextColor(DIS->hDC, ColorToRGB(Text));
  RECT T{Gutter.right + S(8), R.top, R.right - S(GSession->M.ArrowWidth), R.bottom};
  // Accelerator underlines are hidden when the system asks for it; otherwise a single & underlines
  // the next character.
  UINT Flags = DT_SINGLELINE | DT_VCENTER | ((DIS->itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0);
  std::wstring Cap = It->Caption();
  DrawTextW(DIS->hDC, Cap.c_str(), static_cast<int>(Cap.size()), &T, Flags);
  if (It->ShortCut()) {
    std::wstring Sc = ShortCutToText(It->ShortCut());
    // The shortcut is right-aligned in the same rectangle as the caption, which ends before the
    // arrow area.
    DrawTextW(DIS->hDC, Sc.c_str(), static_cast<int>(Sc.size()), &T, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  }
  SelectObject(DIS->hDC, OldF);
  if (It->IsSubmenu()) {
    RECT A{R.right - S(GSession->M.ArrowWidth), R.top, R.right, R.bottom};
    SpDrawGlyph(C, A, sgArrowRight, Text);
    // The system draws its own arrow after us unless the line is taken out of the clip area.
    ExcludeClipRect(DIS->hDC, R.left, R.top, R.right, R.bottom);
  }
}

LRESULT MenuChar(WPARAM W, LPARAM L) {
  // LOWORD(W) is the typed character and L the menu handle.
  wchar_t Key = static_cast<wchar_t>(towupper(LOWORD(W)));
  HMENU Menu = reinterpret_cast<HMENU>(L);
  int N = GetMenuItemCount(Menu);
  for (int I = 0; I < N; ++I) {
    MENUITEMINFOW MI{};
    MI.cbSize = sizeof MI;
    MI.fMask = MIIM_DATA;
    if (!GetMenuItemInfoW(Menu, I, TRUE, &MI) || !MI.dwItemData) continue;
    const std::wstring& Cap = reinterpret_cast<TTBCustomItem*>(MI.dwItemData)->Caption();
    // Doubled ampersands are skipped: in "R&&D &Tools" the search passes the && at 1 and stops at
    // 5, so the key is 'T'.
    size_t P = Cap.find(L'&');
    while (P != std::wstring::npos && P + 1 < Cap.size() && Cap[P + 1] == L'&') P = Cap.find(L'&', P + 2);
    // The first matching line is executed; when no line matches, the key is ignored and the menu
    // stays open.
    if (P != std::wstring::npos && P + 1 < Cap.size() && towupper(Cap[P + 1]) == Key)
      return MAKELRESULT(I, MNC_EXECUTE);
  }
  return MAKELRESULT(0, MNC_IGNORE);
}

// Outside a session, and for messages about other controls or lines without data, everything goes
// to the normal handling. Exceptions are caught and reported here so they do not unwind through
// the system's menu loop.
LRESULT CALLBACK MenuOwnerProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR, DWORD_PTR) {
  if (GSession) {
    try {
      switch (Msg) {
        case WM_MEASUREITEM: {
          auto* MIS = reinterpret_cast<MEASUREITEMSTRUCT*>(L);
          if (MIS->CtlType == ODT_MENU && MIS->itemData) {
            MeasureLine(MIS);
            return TRUE;
          }
          break;
        }
        case WM_DRAWITEM: {
          auto* DIS = reinterpret_cast<DRAWITEMSTRUCT*>(L);
          if (DIS->CtlType == ODT_MENU && DIS->itemData) {
            DrawLine(DIS);
            return TRUE;
          }
          break;
        }
        case WM_INITMENUPOPUP: {
          HMENU Menu = reinterpret_cast<HMENU>(W);
          auto It = GSession->PendingSubMenus.find(Menu);
          if (It != GSession->PendingSubMenus.end()) {
            TTBCustomItem* Item = It->second;
            // The entry is erased before filling, so a sub-menu that opens again keeps its lines
            // instead of getting them twice. DoPopup runs first so OnPopup can add the children
            // that FillMenu then reads.
            GSession->PendingSubMenus.erase(It);
            Item->DoPopup();
            FillMenu(Menu, Item, GSession->MenuImages[Menu]);
          }
          // Any menu of this session is handled here; other menus go on to the window's own
          // handling.
          if (GSession->MenuImages.count(Menu)) return 0;
          break;
        }
        case WM_ENTERIDLE:
          // MSGF_MENU means the menu loop is waiting for input.
          if (W == MSGF_MENU && SpMenuIdleHandler) SpMenuIdleHandler();
          break;
        case WM_MENUCHAR:
          if (GSession->MenuImages.count(reinterpret_cast<HMENU>(L))) return MenuChar(W, L);
          break;
        default: break;
      }
    } catch (...) {
      Application.HandleException(nullptr);
      return 0;
    }
  }
  return DefSubclassProc(Wnd, Msg, W, L);
}

HWND HelperWindow() {
  // Static, so one hidden owner window is registered and created once per process and reused by
  // every menu.
  static HWND Wnd = nullptr;
  if (!Wnd) {
    WNDCLASSW WC{};
    WC.lpfnWndProc = DefWindowProcW;
    WC.hInstance = GetModuleHandleW(nullptr);
    WC.lpszClassName = L"QZSpTBXMenuOwner";
    RegisterClassW(&WC);
    Wnd = CreateWindowExW(WS_EX_TOOLWINDOW, WC.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, WC.hInstance,
                          nullptr);
  }
  return Wnd;
}

HFONT CreateMenuFont() {
  NONCLIENTMETRICSW NCM{};
  NCM.cbSize = sizeof NCM;
  // The system menu font; the session deletes it when tracking ends.
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof NCM, &NCM, 0);
  return CreateFontIndirectW(&NCM.lfMenuFont);
}

}  // namespace

std::function<void()> SpMenuIdleHandler;

TTBCustomItem* SpMenuItemOfCommand(UINT Command) {
  // Command 0 and ids past the end give null, as does any call made outside a session.
  if (!GSession || Command == 0 || Command > GSession->Commands.size()) return nullptr;
  return GSession->Commands[Command - 1];
}

UINT SpMenuItemCommand(const TTBCustomItem* Item) {
  if (!GSession) return 0;
  // First match by linear search; 0 when the item is not in the menu or no menu is being tracked.
  for (size_t I = 0; I < GSession->Commands.size(); ++I)
    if (GSession->Commands[I] == Item) return static_cast<UINT>(I + 1);
  return 0;
}

std::function<UINT(HMENU Menu, POINT Pos)> TSpTBXPopupMenu::TrackHook;

TTBCustomItem* SpTrackItemMenu(TTBCustomItem* Root, TCustomImageList* Images, POINT Pos, const RECT* Exclude,
                               bool AlignRight, int FirstIndex) {
  // Only one session at a time, since GSession is a single pointer.
  if (!Root || GSession) return nullptr;  // one menu at a time, as the system allows
  TTrackSession Session;
  Session.Back = CreateSolidBrush(ColorToRGB(SkinBodyColor(skncPopup, sknsNormal, clMenu)));
  Session.Font = CreateMenuFont();
  // GSession points at this frame's session, so every exit path, normal or exceptional, resets it
  // and frees the brush, font and menu.
  GSession = &Session;
  HMENU Menu = CreatePopupMenu();
  TTBCustomItem* Chosen = nullptr;
  HWND Owner = nullptr;
  bool Subclassed = false;
  try {
    FillMenu(Menu, Root, Root->SubMenuImages ? Root->SubMenuImages : Images, FirstIndex);
    UINT Cmd = 0;
    if (TSpTBXPopupMenu::TrackHook) {
      // With no hook and an empty menu, nothing is tracked and Cmd stays 0, so the result is null.
      Cmd = TSpTBXPopupMenu::TrackHook(Menu, Pos);
    } else if (GetMenuItemCount(Menu) > 0) {
      // The menu's owner gets its drawing messages: the active window of this thread (so the
      // menu closes as usual when the user clicks elsewhere), else a hidden helper.
      Owner = GetActiveWindow();
      if (!Owner) {
        Owner = HelperWindow();
        // The helper is brought to the foreground so a click outside the menu dismisses it.
        SetForegroundWindow(Owner);
      }
      // Subclassing routes the owner's menu messages to MenuOwnerProc; the subclass is removed
      // later only if it was installed.
      Subclassed = SetWindowSubclass(Owner, MenuOwnerProc, SubclassId, 0) != FALSE;
      TPMPARAMS TP{};
      TP.cbSize = sizeof TP;
      if (Exclude) TP.rcExclude = *Exclude;
      // TPM_RETURNCMD makes the call return the chosen id instead of posting a command;
      // TPM_VERTICAL with an Exclude rect places the menu above or below that rect.
      UINT Flags = TPM_RETURNCMD | TPM_RIGHTBUTTON | (AlignRight ? TPM_RIGHTALIGN : TPM_LEFTALIGN) | TPM_VERTICAL;
      Cmd = static_cast<UINT>(TrackPopupMenuEx(Menu, Flags, Pos.x, Pos.y, Owner, Exclude ? &TP : nullptr));
      PostMessageW(Owner, WM_NULL, 0, 0);
    }
    // Resolved while the session still exists, because SpMenuItemOfCommand reads it.
    Chosen = SpMenuItemOfCommand(Cmd);
  } catch (...) {
    if (Subclassed) RemoveWindowSubclass(Owner, MenuOwnerProc, SubclassId);
    DestroyMenu(Menu);
    DeleteObject(Session.Back);
    DeleteObject(Session.Font);
    GSession = nullptr;
    throw;
  }
  if (Subclassed) RemoveWindowSubclass(Owner, MenuOwnerProc, SubclassId);
  // Destroying the root menu also destroys the sub-menus attached to its lines.
  DestroyMenu(Menu);
  DeleteObject(Session.Back);
  DeleteObject(Session.Font);
  GSession = nullptr;
  return Chosen;
}

// The root belongs to the popup menu as its owner.
TSpTBXPopupMenu::TSpTBXPopupMenu(TComponent* AOwner) : TPopupMenu(AOwner) { FRoot = new TTBRootItem(this); }

TSpTBXPopupMenu::~TSpTBXPopupMenu() = default;

void TSpTBXPopupMenu::Popup(int X, int Y) { PopupEx(X, Y, nullptr); }

TTBCustomItem* TSpTBXPopupMenu::PopupEx(int X, int Y, const RECT* Exclude) {
  // OnPopup and the root's DoPopup run before the menu is built, so they can change the items.
  // OnClosePopup runs even when the menu was dismissed.
  if (OnPopup) OnPopup(this);
  FRoot->DoPopup();
  TTBCustomItem* Chosen = SpTrackItemMenu(FRoot, FImagesList, POINT{X, Y}, Exclude);
  if (OnClosePopup) OnClosePopup(this);
  // Click runs only after the session has ended, so the chosen item's handler may open another
  // menu.
  if (Chosen) Chosen->Click();
  return Chosen;
}
