/*
 * Builds a ribbon's tab strip with a File button at its start and a toolbar of strip items at its
 * end, both parented to the tab set, and forwards left clicks on tabs and double clicks on the
 * strip to the owner's events. ArrangeStrip places both controls and reserves tab-set margins for
 * them, and Resize runs it again after every size change. The pop-up half subclasses the shown
 * form's window so that deactivation or Esc closes it, with Popup, ClosePopup and the subclass
 * procedure sharing FShowing and FHooked.
 */
#include "platform/toolbars/SpTBXRibbon.h"

#include <commctrl.h>

namespace {
constexpr int kFileButtonWidth = 56;
}

TSpTBXRibbon::TSpTBXRibbon(TComponent* AOwner) : TSpTBXTabControl(AOwner) {
  TSpTBXTabSet* Tabs = TabSet();
  Tabs->TabDragReorder = false;
  FFileButton = new TSpTBXButton(this);
  FFileButton->SetParent(Tabs);
  FFileButton->SetCaption(L"File");
  FStripBar = new TSpTBXToolbar(this);
  FStripBar->SetShowGrip(false);
  FStripBar->SetShrinkMode(tbsmNone);
  FStripBar->SetParent(Tabs);
  // Kept in 96-PPI units, like TabsEndMargin in ArrangeStrip, to leave room for the File button
  // and a 4-pixel gap.
  Tabs->TabsStartMargin = kFileButtonWidth + 4;
  Tabs->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button != mbLeft) return;
    // Fires for the already active tab too; a click that hits no tab (index -1) raises nothing.
    int I = TabSet()->GetTabAtPos(X, Y);
    if (I >= 0 && OnTabClick) OnTabClick(this, I);
  };
  Tabs->OnDblClick = [this](TObject*) {
    if (OnStripDblClick) OnStripDblClick(this);
  };
  ArrangeStrip();
}

TSpTBXTabSheet* TSpTBXRibbon::AddRibbonPage(const std::wstring& Caption, int TabTag, int PageTag) {
  TSpTBXTabSheet* P = AddPage(Caption);
  P->Item->Tag = TabTag;
  P->Tag = PageTag;
  return P;
}

TSpTBXTabSheet* TSpTBXRibbon::PageByTag(int PageTag) const {
  for (int I = 0; I < PageCount(); ++I)
    if (Pages(I)->Tag == PageTag) return Pages(I);
  return nullptr;
}

int TSpTBXRibbon::TabIndexByTag(int TabTag) const {
  for (int I = 0; I < TabSet()->Count(); ++I)
    if (TabSet()->Tabs(I)->Tag == TabTag) return I;
  return -1;
}

int TSpTBXRibbon::TabTagAtScreenPos(POINT ScreenPos) {
  TSpTBXTabSet* Tabs = TabSet();
  if (!Tabs->HandleAllocated()) return -1;
  ::ScreenToClient(Tabs->Handle(), &ScreenPos);
  int I = Tabs->GetTabAtPos(ScreenPos.x, ScreenPos.y);
  return I >= 0 ? static_cast<int>(Tabs->Tabs(I)->Tag) : -1;
}

void TSpTBXRibbon::ArrangeStrip() {
  TSpTBXTabSet* Tabs = TabSet();
  const int H = Tabs->Height();
  FFileButton->SetBounds(ScaleValue(2), ScaleValue(2), ScaleValue(kFileButtonWidth), H - ScaleValue(3));
  SIZE Need = FStripBar->PreferredSize();
  int W = Need.cx > 0 ? Need.cx : 0;
  // The toolbar sits against the right edge with a 2-pixel gap; a zero or negative preferred width
  // gives it width 0.
  FStripBar->SetBounds(Tabs->Width() - W - ScaleValue(2), 0, W, H);
  // Converted back to 96 PPI so the tabs stop before the toolbar; if W plus the scaled gap is 96
  // at 144 PPI, the margin becomes MulDiv(96, 96, 144) = 64.
  Tabs->TabsEndMargin = MulDiv(W + ScaleValue(4), 96, CurrentPPI());
  Tabs->Invalidate();
}

void TSpTBXRibbon::Resize() {
  // The base resize runs first so the tab set has its new size before the strip is placed.
  TSpTBXTabControl::Resize();
  ArrangeStrip();
}

// ---- Form pop-up -----------------------------------------------------------------------------

LRESULT CALLBACK FormPopupProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, UINT_PTR, DWORD_PTR Data) {
  auto* Self = reinterpret_cast<TSpTBXFormPopupMenu*>(Data);
  // Default processing runs first, so the window has handled the message before it may be hidden.
  LRESULT R = DefSubclassProc(Wnd, Msg, W, L);
  if (Msg == WM_ACTIVATE && LOWORD(W) == WA_INACTIVE && Self->FShowing)
    Self->ClosePopup();
  else if (Msg == WM_KEYDOWN && W == VK_ESCAPE && Self->FShowing)
    Self->ClosePopup();
  return R;
}

TSpTBXFormPopupMenu::TSpTBXFormPopupMenu(TComponent* AOwner) : TComponent(AOwner) {}

TSpTBXFormPopupMenu::~TSpTBXFormPopupMenu() { Unhook(); }

void TSpTBXFormPopupMenu::SetPopupForm(TCustomForm* Value) {
  if (Value == FForm) return;
  Unhook();
  if (FForm) FForm->RemoveFreeNotification(this);
  FForm = Value;
  if (FForm) FForm->FreeNotification(this);
}

void TSpTBXFormPopupMenu::Notification(TComponent* AComponent) {
  if (AComponent == FForm) {
    FHooked = nullptr;  // the window goes with it
    FForm = nullptr;
    FShowing = false;
  }
  TComponent::Notification(AComponent);
}

void TSpTBXFormPopupMenu::Hook() {
  HWND H = FForm->Handle();
  // If the form's handle was recreated, the old window's subclass is dropped and the new window is
  // hooked.
  if (FHooked == H) return;
  Unhook();
  SetWindowSubclass(H, FormPopupProc, 1, reinterpret_cast<DWORD_PTR>(this));
  FHooked = H;
}

void TSpTBXFormPopupMenu::Unhook() {
  if (FHooked && IsWindow(FHooked)) RemoveWindowSubclass(FHooked, FormPopupProc, 1);
  FHooked = nullptr;
}

void TSpTBXFormPopupMenu::Popup(int X, int Y) {
  if (!FForm) return;
  // Showing again closes the current pop-up first, so OnClosePopup fires before the new show.
  if (FShowing) ClosePopup();
  FForm->SetBounds(X, Y, FForm->Width(), FForm->Height());
  Hook();
  FShowing = true;
  FForm->Show();
  SetWindowPos(FForm->Handle(), HWND_TOP, X, Y, 0, 0, SWP_NOSIZE);
  SetForegroundWindow(FForm->Handle());
  SetActiveWindow(FForm->Handle());
}

bool TSpTBXFormPopupMenu::Showing() const { return FShowing && FForm && FForm->Visible(); }

void TSpTBXFormPopupMenu::ClosePopup() {
  // A nested call made while the first is still hiding returns at once.
  if (!FShowing || FClosing) return;
  FClosing = true;
  FShowing = false;
  if (FForm) FForm->Hide();
  FClosing = false;
  if (OnClosePopup) OnClosePopup(this);
}
