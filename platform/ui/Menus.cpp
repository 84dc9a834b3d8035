/*
 * Keeps a tree of TMenuItem objects and turns it into Win32 menus on demand. TMenu::Handle creates
 * the HMENU, and AppendTo adds each visible item along with its sub-menus. A property change calls
 * Changed, which rebuilds the whole menu from its root. Each item asks for a command id at
 * construction and is kept in a process-wide map under it, so DispatchCommand and DispatchPopup
 * can find the item behind a chosen id or an opening sub-menu. gMenuLoopDepth counts popups being
 * tracked, and rebuilds are skipped while it is above zero. The free functions convert between a
 * key with modifiers, its text and the packed TShortCut value.
 */
#include "platform/ui/Menus.h"

#include <algorithm>
#include <cwctype>
#include <map>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"

namespace {
std::map<WORD, TMenuItem*>& Commands() {
  // A function-local static exists before the first item registers, whatever the static
  // initialisation order.
  static std::map<WORD, TMenuItem*> M;
  return M;
}

WORD NewCommandId() {
  static WORD Next = 0x100;
  // Ids below 0x100 are left to dialogs (IDOK ...) and the system; wrap and skip ids in use.
  for (int Tries = 0; Tries < 0xF000; ++Tries) {
    // Ids run from 0x101 up to 0xEFFF and then wrap to 0x100, so they stay below the 0xF000 range
    // of system commands.
    if (++Next >= 0xF000) Next = 0x100;
    if (!Commands().count(Next)) return Next;
  }
  // 0 is returned when every id is taken, and such an item gets no entry in the map.
  return 0;
}

int gMenuLoopDepth = 0;

// Digits and letters name themselves, and function keys and numpad digits are numbered. Any other
// key is looked up in the keyboard layout, and a key with no name gives an empty string.
std::wstring KeyName(WORD Key) {
  switch (Key) {
    case VK_BACK: return L"BkSp";
    case VK_TAB: return L"Tab";
    case VK_ESCAPE: return L"Esc";
    case VK_RETURN: return L"Enter";
    case VK_SPACE: return L"Space";
    case VK_PRIOR: return L"PgUp";
    case VK_NEXT: return L"PgDn";
    case VK_END: return L"End";
    case VK_HOME: return L"Home";
    case VK_LEFT: return L"Left";
    case VK_UP: return L"Up";
    case VK_RIGHT: return L"Right";
    case VK_DOWN: return L"Down";
    case VK_INSERT: return L"Ins";
    case VK_DELETE: return L"Del";
    default: break;
  }
  if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z')) return std::wstring(1, static_cast<wchar_t>(Key));
  if (Key >= VK_F1 && Key <= VK_F24) return L"F" + std::to_wstring(Key - VK_F1 + 1);
  if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD9) return L"Num " + std::to_wstring(Key - VK_NUMPAD0);
  UINT Scan = MapVirtualKeyW(Key, MAPVK_VK_TO_VSC);
  if (!Scan) return std::wstring();
  wchar_t Buf[64] = L"";
  // GetKeyNameTextW takes the scan code in bits 16 to 23 and the extended-key flag in bit 24.
  // Numpad divide needs that flag to be named apart from the main slash key.
  LONG L = static_cast<LONG>(Scan << 16);
  if (Key == VK_DIVIDE) L |= 1 << 24;
  if (GetKeyNameTextW(L, Buf, 64) > 0) return Buf;
  return std::wstring();
}

bool SameTextCI(const std::wstring& A, const std::wstring& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (std::towupper(A[i]) != std::towupper(B[i])) return false;
  return true;
}

std::wstring StripAmpersands(const std::wstring& S) {
  std::wstring R;
  // Single ampersands, the mnemonic markers, are dropped, and "&&" becomes one "&": "&Save &&
  // Exit" gives "Save & Exit".
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] == L'&') {
      if (i + 1 < S.size() && S[i + 1] == L'&') {
        R += L'&';
        ++i;
      }
      continue;
    }
    R += S[i];
  }
  return R;
}
}  // namespace

TShortCut ShortCut(WORD Key, TShiftState Shift) {
  // The key lives in the low byte, so a key with bits in the high byte cannot be packed and gives
  // 0, meaning no shortcut.
  if (Key & 0xFF00) return 0;
  TShortCut SC = Key;
  if (Shift & ssShift) SC |= scShift;
  if (Shift & ssCtrl) SC |= scCtrl;
  if (Shift & ssAlt) SC |= scAlt;
  return SC;
}

void ShortCutToKey(TShortCut SC, WORD& Key, TShiftState& Shift) {
  Key = SC & 0xFF;
  Shift = 0;
  if (SC & scShift) Shift |= ssShift;
  if (SC & scCtrl) Shift |= ssCtrl;
  if (SC & scAlt) Shift |= ssAlt;
}

std::wstring ShortCutToText(TShortCut SC) {
  // Modifiers are always written as Shift, Ctrl, Alt, followed by the key name; Ctrl with 'S'
  // gives "Ctrl+S". A key with no name gives empty text.
  std::wstring Name = KeyName(SC & 0xFF);
  if (Name.empty()) return std::wstring();
  std::wstring R;
  if (SC & scShift) R += L"Shift+";
  if (SC & scCtrl) R += L"Ctrl+";
  if (SC & scAlt) R += L"Alt+";
  return R + Name;
}

TShortCut TextToShortCut(const std::wstring& Text) {
  // Modifier prefixes are stripped in any order and any case, then the rest is matched against
  // KeyName for codes 8 to 255, taking the lowest match. "ctrl+shift+s" gives scCtrl | scShift
  // with key 'S'.
  std::wstring S = Text;
  TShortCut Mods = 0;
  for (;;) {
    auto Starts = [&](const wchar_t* P) {
      size_t N = wcslen(P);
      // Requiring S to be longer than the prefix means a bare "Ctrl+" is not stripped to nothing;
      // it is looked up as a key name as it stands.
      return S.size() > N && SameTextCI(S.substr(0, N), P);
    };
    if (Starts(L"Shift+")) {
      Mods |= scShift;
      S = S.substr(6);
    } else if (Starts(L"Ctrl+")) {
      Mods |= scCtrl;
      S = S.substr(5);
    } else if (Starts(L"Alt+")) {
      Mods |= scAlt;
      S = S.substr(4);
    } else
      break;
  }
  if (S.empty()) return 0;
  for (WORD K = 8; K <= 255; ++K)
    if (SameTextCI(KeyName(K), S)) return static_cast<TShortCut>(K | Mods);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// TMenuItem
// ---------------------------------------------------------------------------------------------

std::function<UINT(HMENU, int, int)> TPopupMenu::TrackHook;

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {
  // The item registers under its id so that a chosen menu command can be routed back to it.
  FCommand = NewCommandId();
  if (FCommand) Commands()[FCommand] = this;
}

TMenuItem::~TMenuItem() {
  BeginDestroy();
  SendFreeNotifications();
  if (FAction) FAction->UnregisterClient(this);
  // Each child's destructor calls Remove on this item, which shrinks FItems and so ends the loop.
  while (!FItems.empty()) {
    TMenuItem* C = FItems.back();
    delete C;  // removes itself from FItems
  }
  if (FParent) FParent->Remove(this);
  FreeSubHandle();
  qzui_detail::GdiDeleted(FBitmap);
  // The id returns to the pool that NewCommandId draws from.
  if (FCommand) Commands().erase(FCommand);
}

void TMenuItem::FreeSubHandle() {
  // The sub-menu handle belongs to the parent's HMENU (destroyed with it); forget it.
  FSubHandle = nullptr;
  // The whole subtree is cleared, because every nested sub-menu belongs to the same HMENU.
  for (TMenuItem* C : FItems) C->FreeSubHandle();
}

TMenuItem* TMenuItem::FindByCommand(WORD Id) {
  auto It = Commands().find(Id);
  return It == Commands().end() ? nullptr : It->second;
}

bool TMenuItem::DispatchCommand(WORD Id) {
  TMenuItem* I = FindByCommand(Id);
  // Ids that no item holds return false, so the caller can handle them some other way.
  if (!I) return false;
  I->Click();
  return true;
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* I = this;
  while (I->FParent) I = I->FParent;
  return I->FMenu;
}

void TMenuItem::Changed() {
  if (Destroying()) return;
  // Every change rebuilds the whole menu from its root, not just this item; during destruction
  // nothing is rebuilt.
  if (TMenu* M = GetParentMenu()) M->Rebuild();
}

void TMenuItem::SetCaption(const std::wstring& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Changed();
}

void TMenuItem::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  // Radio items: one checked per group among the siblings.
  if (Value && FRadioItem && FParent)
    for (TMenuItem* S : FParent->FItems)
      if (S != this && S->FRadioItem && S->FGroupIndex == FGroupIndex) S->FChecked = false;
  Changed();
}

void TMenuItem::SetRadioItem(bool Value) {
  FRadioItem = Value;
  Changed();
}

void TMenuItem::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Changed();
}

void TMenuItem::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Changed();
}

void TMenuItem::SetDefault(bool Value) {
  if (Value == FDefault) return;
  FDefault = Value;
  Changed();
}

void TMenuItem::SetShortCut(TShortCut Value) {
  if (Value == FShortCut) return;
  FShortCut = Value;
  Changed();
}

void TMenuItem::SetImageIndex(int Value) {
  // There is no equality check here, so the same value still triggers a rebuild.
  FImageIndex = Value;
  Changed();
}

void TMenuItem::SetAction(TBasicAction* Value) { LinkAction(FAction, Value); }

void TMenuItem::ActionChanged(TBasicAction* Sender) {
  auto* A = dynamic_cast<TAction*>(Sender);
  if (!A) return;
  // Every property is copied from the action, but the menu is rebuilt only when something it shows
  // differed; the hint is not part of the comparison. A group index above 0 makes the item a radio
  // item in that group.
  bool Diff = FCaption != A->Caption() || FEnabled != A->Enabled() || FVisible != A->Visible() ||
              FChecked != A->Checked() || FShortCut != A->ShortCut() || FImageIndex != A->ImageIndex() ||
              (A->GroupIndex() > 0) != FRadioItem;
  FCaption = A->Caption();
  FHint = A->Hint();
  FEnabled = A->Enabled();
  FVisible = A->Visible();
  FChecked = A->Checked();
  FShortCut = A->ShortCut();
  FImageIndex = A->ImageIndex();
  if (A->GroupIndex() > 0) {
    FRadioItem = true;
    FGroupIndex = A->GroupIndex();
  }
  if (Diff) Changed();
}

void TMenuItem::ActionFreed(TBasicAction* Sender) {
  if (Sender == FAction) FAction = nullptr;
}

void TMenuItem::Notification(TComponent* AComponent) { (void)AComponent; }

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (!Item || Item == this) return;
  // An item being moved is detached from its old parent first. Index is clamped, so an index out
  // of range inserts at the nearer end.
  if (Item->FParent) Item->FParent->Remove(Item);
  Index = std::clamp(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  Changed();
}

void TMenuItem::Remove(TMenuItem* Item) {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  if (It == FItems.end()) return;
  FItems.erase(It);
  Item->FParent = nullptr;
  // The removed item's sub-menu handles belonged to this menu's HMENU, so they are forgotten.
  Item->FreeSubHandle();
  Changed();
}

void TMenuItem::Clear() {
  while (!FItems.empty()) delete FItems.back();
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  return It == FItems.end() ? -1 : static_cast<int>(It - FItems.begin());
}

TMenuItem* TMenuItem::Find(const std::wstring& ACaption) const {
  // Captions are compared without ampersands and without regard to case, so "&File" finds "File".
  std::wstring Want = StripAmpersands(ACaption);
  for (TMenuItem* I : FItems)
    if (SameTextCI(StripAmpersands(I->FCaption), Want)) return I;
  return nullptr;
}

TMenuItem* TMenuItem::AddItem(const std::wstring& ACaption, TNotifyEvent Handler, TShortCut SC) {
  // The new item is created with this item's owner, or with this item itself when it has none.
  auto* I = new TMenuItem(Owner() ? Owner() : this);
  I->FCaption = ACaption;
  I->FShortCut = SC;
  I->OnClick = std::move(Handler);
  Add(I);
  return I;
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  // AutoCheck toggles the check unless the linked TAction checks itself. When an action is linked
  // and no OnClick is set, the action runs instead.
  if (AutoCheck && !(FAction && dynamic_cast<TAction*>(FAction) && static_cast<TAction*>(FAction)->AutoCheck))
    SetChecked(!FChecked);
  if (FAction && !OnClick) {
    FAction->Execute();
    return;
  }
  if (OnClick) OnClick(this);
}

void TMenuItem::InitiateAction() {
  // Actions are updated depth-first, so their state reaches the items before the menu is shown.
  if (FAction) FAction->Update();
  for (TMenuItem* C : FItems) C->InitiateAction();
}

std::wstring TMenuItem::MenuText() const {
  std::wstring T = FCaption;
  // The shortcut text follows a tab, which menus draw right-aligned.
  if (FShortCut) T += L"\t" + ShortCutToText(FShortCut);
  return T;
}

namespace {
// A 32-bit bitmap with premultiplied alpha, as menus draw them.
HBITMAP MenuBitmap(TCustomImageList* Images, int Index) {
  TBitmap B;
  if (!Images || !Images->GetBitmap(Index, B)) return nullptr;
  for (int y = 0; y < B.Height(); ++y) {
    auto* P = static_cast<uint8_t*>(B.ScanLine(y));
    for (int x = 0; x < B.Width(); ++x, P += 4) {
      // Each colour channel is scaled by alpha: a channel of 200 with alpha 128 becomes 200 * 128
      // / 255 = 100.
      P[0] = static_cast<uint8_t>(P[0] * P[3] / 255);
      P[1] = static_cast<uint8_t>(P[1] * P[3] / 255);
      P[2] = static_cast<uint8_t>(P[2] * P[3] / 255);
    }
  }
  HBITMAP H = B.ReleaseHandle();
  qzui_detail::GdiCreated(H);  // held by the menu item from now on
  return H;
}
}  // namespace

void TMenuItem::AppendTo(HMENU Menu) {
  // Any bitmap from an earlier build is released first. Invisible items add nothing, and their
  // children are not built.
  qzui_detail::GdiDeleted(FBitmap);
  FBitmap = nullptr;
  if (!FVisible) return;
  MENUITEMINFOW MI{};
  MI.cbSize = sizeof MI;
  MI.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_DATA;
  MI.wID = FCommand;
  // dwItemData carries the item's pointer alongside its command id.
  MI.dwItemData = reinterpret_cast<ULONG_PTR>(this);
  if (IsLine()) {
    MI.fMask = MIIM_ID | MIIM_FTYPE;
    MI.fType = MFT_SEPARATOR;
  } else {
    MI.fType = MFT_STRING | (FRadioItem ? MFT_RADIOCHECK : 0);
    MI.fState = (FChecked ? MFS_CHECKED : 0) | (FEnabled ? 0 : MFS_DISABLED) | (FDefault ? MFS_DEFAULT : 0);
    std::wstring T = MenuText();
    // T stays alive through InsertMenuItemW, which copies the string into the menu.
    MI.dwTypeData = T.data();
    MI.cch = static_cast<UINT>(T.size());
    if (FImageIndex >= 0)
      if (TMenu* M = GetParentMenu(); M && M->Images() && (FBitmap = MenuBitmap(M->Images(), FImageIndex))) {
        MI.fMask |= MIIM_BITMAP;
        MI.hbmpItem = FBitmap;
      }
    // Sub-items get a new popup, filled recursively; it becomes part of Menu and is destroyed with
    // it.
    if (!FItems.empty()) {
      FSubHandle = CreatePopupMenu();
      for (TMenuItem* C : FItems) C->AppendTo(FSubHandle);
      MI.fMask |= MIIM_SUBMENU;
      MI.hSubMenu = FSubHandle;
    }
    InsertMenuItemW(Menu, GetMenuItemCount(Menu), TRUE, &MI);
    return;
  }
  InsertMenuItemW(Menu, GetMenuItemCount(Menu), TRUE, &MI);
}

void TMenuItem::GetStringProps(TStringProps& Props) {
  // The setters go through SetCaption and SetHint, so changes made through these properties take
  // the same path as direct calls.
  Props.push_back({L"Caption", [this] { return FCaption; }, [this](const std::wstring& V) { SetCaption(V); }});
  Props.push_back({L"Hint", [this] { return FHint; }, [this](const std::wstring& V) { SetHint(V); }});
}

// ---------------------------------------------------------------------------------------------
// TMenu
// ---------------------------------------------------------------------------------------------

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
  // The root item holds the top-level items, and FMenu lets GetParentMenu find this menu from any
  // item in the tree.
  FItems = new TMenuItem(nullptr);
  FItems->FMenu = this;
}

TMenu::~TMenu() {
  BeginDestroy();
  SendFreeNotifications();
  // FMenu is cleared first so that the items' Changed calls during deletion find no menu to
  // rebuild.
  FItems->FMenu = nullptr;
  delete FItems;
  if (FHandle) DestroyMenu(FHandle);
}

void TMenu::SetImages(TCustomImageList* Value) {
  // The free notification moves from the old list to the new one, and the menu is rebuilt so its
  // bitmaps come from the new list.
  if (FImages) RemoveFreeNotification(FImages);
  FImages = Value;
  if (Value) FreeNotification(Value);
  Rebuild();
}

void TMenu::Notification(TComponent* AComponent) {
  if (AComponent == FImages) {
    FImages = nullptr;
    if (!Destroying()) Rebuild();
  }
}

HMENU TMenu::Handle() {
  if (!FHandle) {
    // The menu is built lazily on first use and kept until Rebuild or destruction.
    FHandle = CreateMenuHandle();
    for (int i = 0; i < FItems->Count(); ++i) FItems->Items(i)->AppendTo(FHandle);
  }
  return FHandle;
}

void TMenu::Rebuild() {
  if (!FHandle || Destroying()) return;
  if (gMenuLoopDepth > 0) return;  // the menu is on screen; rebuilt when it closes
  // The sub-menu handles are cleared before DestroyMenu, which destroys them along with the top
  // menu.
  FItems->FreeSubHandle();
  DestroyMenu(FHandle);
  FHandle = nullptr;
  Handle();
}

void TMainMenu::Rebuild() {
  if (!FHandle || Destroying() || gMenuLoopDepth > 0) return;
  // The new bar is built and set on the window before the old one is destroyed, so the window
  // never holds a destroyed menu.
  HMENU Old = FHandle;
  FItems->FreeSubHandle();
  FHandle = nullptr;
  Handle();
  if (FWindow && IsWindow(FWindow)) {
    ::SetMenu(FWindow, FHandle);
    DrawMenuBar(FWindow);
  }
  DestroyMenu(Old);
}

TMenuItem* TMenu::FindItemByShortCut(TShortCut SC) const {
  // The search is depth-first and returns the first match in menu order; SC 0 matches nothing.
  std::function<TMenuItem*(TMenuItem*)> Walk = [&](TMenuItem* P) -> TMenuItem* {
    for (int i = 0; i < P->Count(); ++i) {
      TMenuItem* I = P->Items(i);
      if (I->ShortCut() == SC && SC != 0) return I;
      if (TMenuItem* F = Walk(I)) return F;
    }
    return nullptr;
  };
  return Walk(FItems);
}

bool TMenu::IsShortCut(TShortCut SC) {
  TMenuItem* I = FindItemByShortCut(SC);
  if (!I) return false;
  // Actions are updated before the visible and enabled check, so the check sees their current
  // state.
  I->InitiateAction();
  // A hidden or disabled item (or one under a hidden or disabled parent) lets the key pass.
  for (TMenuItem* P = I; P && P != FItems; P = P->Parent())
    if (!P->Visible() || !P->Enabled()) return false;
  I->Click();
  return true;
}

void TMenu::DispatchPopup(HMENU Menu) {
  // The item whose sub-menu handle is opening is found by a linear walk over every registered
  // item.
  for (auto& [Id, Item] : Commands()) {
    if (Item->FSubHandle != Menu) continue;
    // The sub-menu's item runs OnClick as the sub-menu opens (menus filled on demand), then the
    // actions of its items update; the sub-menu is refilled from the (maybe changed) items.
    if (Item->OnClick) Item->OnClick(Item);
    for (TMenuItem* C : Item->FItems) C->InitiateAction();
    while (GetMenuItemCount(Menu) > 0) DeleteMenu(Menu, 0, MF_BYPOSITION);
    for (TMenuItem* C : Item->FItems) {
      C->FreeSubHandle();
      C->AppendTo(Menu);
    }
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// TPopupMenu
// ---------------------------------------------------------------------------------------------

void TPopupMenu::SetPopupComponent(TComponent* Value) {
  // Free notifications clear FPopupComponent when that component is freed.
  if (FPopupComponent) RemoveFreeNotification(FPopupComponent);
  FPopupComponent = Value;
  if (Value) FreeNotification(Value);
}

void TPopupMenu::Notification(TComponent* AComponent) {
  TMenu::Notification(AComponent);
  if (AComponent == FPopupComponent) FPopupComponent = nullptr;
}

void TPopupMenu::Popup(int X, int Y) {
  if (OnPopup) OnPopup(this);
  FItems->InitiateAction();
  // Built fresh each time: OnPopup may have changed the items.
  if (FHandle) {
    FItems->FreeSubHandle();
    DestroyMenu(FHandle);
    FHandle = nullptr;
  }
  HMENU M = Handle();
  UINT Cmd = 0;
  // While the menu is tracked the depth is above zero, so changes made by handlers do not rebuild
  // the menu under it. The depth is restored on both the normal and the exception path.
  ++gMenuLoopDepth;
  try {
    // TrackHook, when set, replaces the system tracking and returns the chosen command id.
    if (TrackHook) {
      Cmd = TrackHook(M, X, Y);
    } else {
      // The owner window is the popup component's form when it has a handle, otherwise the
      // application window.
      HWND Owner = nullptr;
      if (auto* C = dynamic_cast<TControl*>(FPopupComponent)) {
        TCustomForm* F = GetParentForm(C);
        if (F && F->HandleAllocated()) Owner = F->HandleValue();
      }
      if (!Owner) Owner = Application.Handle();
      UINT Align = Alignment == paRight ? TPM_RIGHTALIGN : Alignment == paCenter ? TPM_CENTERALIGN : TPM_LEFTALIGN;
      // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and 0 when the menu is
      // dismissed.
      Cmd = static_cast<UINT>(TrackPopupMenuEx(M, Align | TPM_RIGHTBUTTON | TPM_RETURNCMD, X, Y, Owner, nullptr));
    }
  } catch (...) {
    --gMenuLoopDepth;
    throw;
  }
  --gMenuLoopDepth;
  // The command runs after the depth is back to zero, so Click handlers that change items rebuild
  // normally.
  if (Cmd) TMenuItem::DispatchCommand(static_cast<WORD>(Cmd));
}
