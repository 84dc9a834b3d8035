/*
 * Keeps a row of tab items and, in TSpTBXTabControl, pairs each tab with a page. Every edit to a
 * tab or to a tab-set setting ends in Changed(), which only marks the layout stale and repaints.
 * Layout() then recomputes the tab rectangles lazily when Paint or a hit test next needs them. The
 * mouse handlers share hot, pressed, close-button and drag state, and activate, reorder or close
 * tabs through the same public methods callers use. The tab control shows the page whose Item is
 * the active tab and hides every other page.
 */
#include "platform/toolbars/SpTBXTabs.h"

#include <algorithm>
#include <memory>

#include "platform/rtl/Handles.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/toolbars/SpTBXSkins.h"

// ---------------------------------------------------------------------------------------------
// TSpTBXTabItem
// ---------------------------------------------------------------------------------------------

TSpTBXTabItem::TSpTBXTabItem(TSpTBXTabSet* ATabSet) : TComponent(ATabSet), FTabSet(ATabSet) {}

// Each setter returns early on an equal value, so re-setting the same caption, image, boldness or
// visibility costs no relayout or repaint.
void TSpTBXTabItem::SetCaption(const std::wstring& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  FTabSet->Changed();
}

void TSpTBXTabItem::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  FTabSet->Changed();
}

void TSpTBXTabItem::SetFontBold(bool Value) {
  if (FFontBold == Value) return;
  FFontBold = Value;
  FTabSet->Changed();
}

void TSpTBXTabItem::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  FTabSet->Changed();
}

// A linear search through the owning set; -1 if the tab is no longer in it.
int TSpTBXTabItem::Index() const { return FTabSet->IndexOf(this); }

namespace {
// "Tabs[i].Caption" and "Tabs[i].Hint" of the tabs (of the unnamed ones only, unless NamedToo).
void AddTabProps(TStringProps& Props, TSpTBXTabSet* Tabs, bool NamedToo) {
  // The "Tabs[i]" names use the tab's position at the time of this call, but each getter and
  // setter is bound to the tab object itself, not to that index.
  for (int I = 0; I < Tabs->Count(); ++I) {
    TSpTBXTabItem* T = Tabs->Tabs(I);
    if (!NamedToo && !T->Name().empty()) continue;
    std::wstring At = L"Tabs[" + std::to_wstring(I) + L"].";
    Props.push_back({At + L"Caption", [T] { return T->Caption(); }, [T](const std::wstring& V) { T->SetCaption(V); }});
    Props.push_back({At + L"Hint", [T] { return T->Hint(); }, [T](const std::wstring& V) { T->SetHint(V); }});
  }
}
}  // namespace

void TSpTBXTabItem::GetStringProps(TStringProps& Props) {
  Props.push_back({L"Caption", [this] { return FCaption; }, [this](const std::wstring& V) { SetCaption(V); }});
  Props.push_back({L"Hint", [this] { return FHint; }, [this](const std::wstring& V) { SetHint(V); }});
}

// ---------------------------------------------------------------------------------------------
// TSpTBXTabSet
// ---------------------------------------------------------------------------------------------

TSpTBXTabSet::TSpTBXTabSet(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 300, 26);
  SetShowHint(true);
  // Keyed by this; the destructor removes the same key, so the handler runs only while the tab set
  // exists.
  SkinManager().AddSkinNotification(this, [this] { Invalidate(); });
}

TSpTBXTabSet::~TSpTBXTabSet() { SkinManager().RemoveSkinNotification(this); }

void TSpTBXTabSet::Notification(TComponent* AComponent) {
  // When the image list is freed, it is dropped here so that Layout and Paint skip images instead
  // of using it.
  if (AComponent == FImages) FImages = nullptr;
  TCustomControl::Notification(AComponent);
}

// Layout is deferred: the next Paint, TabRect, GetTabAtPos or ChevronShown rebuilds it.
void TSpTBXTabSet::Changed() {
  FLayoutValid = false;
  Invalidate();
}

TSpTBXTabItem* TSpTBXTabSet::Add(const std::wstring& Caption) { return Insert(Count(), Caption); }

// The index is clamped, so Insert(10, ...) with 3 tabs appends at 3. An active index at or after
// the insertion point moves up one: with active 1, inserting at 1 makes it 2, and the same tab
// stays active without raising an event.
TSpTBXTabItem* TSpTBXTabSet::Insert(int Index, const std::wstring& Caption) {
  auto* T = new TSpTBXTabItem(this);
  T->FCaption = Caption;
  Index = std::clamp(Index, 0, Count());
  FTabs.insert(FTabs.begin() + Index, T);
  if (FActiveTabIndex >= Index) ++FActiveTabIndex;
  Changed();
  return T;
}

// Out-of-range indices are ignored. Hot and pressed indices are reset because the indices after
// Index now name other tabs.
void TSpTBXTabSet::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  TSpTBXTabItem* T = FTabs[Index];
  FTabs.erase(FTabs.begin() + Index);
  delete T;
  if (FActiveTabIndex == Index)
    FActiveTabIndex = -1;
  else if (FActiveTabIndex > Index)
    --FActiveTabIndex;
  FHotTab = FPressedTab = -1;
  Changed();
}

void TSpTBXTabSet::Clear() {
  while (Count()) Delete(Count() - 1);
}

// The active tab is remembered by pointer and found again after the move. With A B C and C active
// (2), Move(0, 2) gives B C A and active 1. OnTabMoved receives the indices as they were passed.
void TSpTBXTabSet::Move(int FromIndex, int ToIndex) {
  if (FromIndex < 0 || FromIndex >= Count() || ToIndex < 0 || ToIndex >= Count() || FromIndex == ToIndex) return;
  TSpTBXTabItem* Active = FActiveTabIndex >= 0 ? FTabs[FActiveTabIndex] : nullptr;
  TSpTBXTabItem* T = FTabs[FromIndex];
  FTabs.erase(FTabs.begin() + FromIndex);
  FTabs.insert(FTabs.begin() + ToIndex, T);
  FActiveTabIndex = Active ? IndexOf(Active) : -1;
  Changed();
  if (OnTabMoved) OnTabMoved(this, FromIndex, ToIndex);
}

int TSpTBXTabSet::IndexOf(const TSpTBXTabItem* Tab) const {
  auto It = std::find(FTabs.begin(), FTabs.end(), Tab);
  return It == FTabs.end() ? -1 : static_cast<int>(It - FTabs.begin());
}

// Anything outside -1..Count()-1 becomes -1. Each activation stamps the tab with a growing
// counter, which MouseUp uses to find the most recently active tab. The event fires only on a real
// change, and also for -1.
void TSpTBXTabSet::SetActiveTabIndex(int Value) {
  if (Value < -1 || Value >= Count()) Value = -1;
  if (Value == FActiveTabIndex) return;
  FActiveTabIndex = Value;
  if (Value >= 0) FTabs[Value]->FChosen = ++FChooseCount;
  Changed();
  if (OnActiveTabChange) OnActiveTabChange(this, Value);
}

void TSpTBXTabSet::SetTabPosition(TSpTBXTabPosition Value) {
  FTabPosition = Value;
  Changed();
}

void TSpTBXTabSet::SetTabCloseButton(TSpTBXTabCloseButton Value) {
  FTabCloseButton = Value;
  Changed();
}

void TSpTBXTabSet::SetTabAutoFit(bool Value) {
  FTabAutoFit = Value;
  Changed();
}

void TSpTBXTabSet::SetTabMaxSize(int Value) {
  // Negative values are stored as 0, which means no cap in Layout.
  FTabMaxSize = std::max(0, Value);
  Changed();
}

// The free notification moves from the old list to the new one, so Notification is told only about
// the list in use.
void TSpTBXTabSet::SetImages(TCustomImageList* Value) {
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (FImages) FImages->FreeNotification(this);
  Changed();
}

bool TSpTBXTabSet::HasCloseButton(int Index) const {
  return FTabCloseButton == tcbAll || (FTabCloseButton == tcbActive && Index == FActiveTabIndex);
}

// Measures with a temporary window DC, applying bold when the tab is bold so widths match what
// Paint draws. The canvas is detached from the DC handle before the canvas and DC are destroyed.
int TSpTBXTabSet::TextWidth(const TSpTBXTabItem* Tab) {
  TWindowDC DC(HandleValue());
  TCanvas C(DC.get());
  C.Font().Assign(Font());
  if (Tab->FontBold()) C.Font().SetStyle(Font().Style() | fsBold);
  int W = C.TextWidth(Tab->Caption());
  C.SetHandle(nullptr);
  return W;
}

void TSpTBXTabSet::Resize() {
  FLayoutValid = false;
  TCustomControl::Resize();
}

// Tabs at the top start 2 (scaled) below the top edge; tabs at the bottom stop 2 above the bottom
// edge. A hidden tab keeps width 0 and an empty rect, which makes hit tests and Paint skip it.
void TSpTBXTabSet::Layout() {
  int N = Count();
  FRects.assign(N, RECT{0, 0, 0, 0});
  FChevron = false;
  int H = Height();
  int Top = FTabPosition == ttpTop ? ScaleValue(2) : 0;
  int Bottom = FTabPosition == ttpTop ? H : H - ScaleValue(2);
  std::vector<int> Widths(N, 0);
  int Total = 0;
  for (int I = 0; I < N; ++I) {
    if (!FTabs[I]->Visible()) continue;
    // Each width is text + 16 padding, plus the image width + 4 when an image is set, plus 16 for
    // a close button, and is capped by TabMaxSize when that is non-zero.
    int W = TextWidth(FTabs[I]) + ScaleValue(16);
    if (FImages && FTabs[I]->ImageIndex() >= 0) W += FImages->Width() + ScaleValue(4);
    if (HasCloseButton(I)) W += ScaleValue(16);
    if (FTabMaxSize > 0) W = std::min(W, ScaleValue(FTabMaxSize));
    Widths[I] = W;
    Total += W;
  }
  int Avail = Width() - ScaleValue(4 + TabsStartMargin + TabsEndMargin);
  // Auto-fit scales every width by Avail/Total, with a floor of 40. Unscaled, widths 100 and 200
  // with Avail 150 become 50 and 100. The floor can still leave the sum above Avail, and then the
  // chevron below appears anyway.
  if (Total > Avail && FTabAutoFit && Total > 0) {
    // Everyone gives up the same share of its width, down to a readable minimum.
    for (int I = 0; I < N; ++I)
      if (Widths[I]) Widths[I] = std::max(ScaleValue(40), MulDiv(Widths[I], Avail, Total));
  }
  int X = ScaleValue(2 + TabsStartMargin);
  int Limit = Width() - ScaleValue(TabsEndMargin);
  int Sum = 0;
  for (int W : Widths) Sum += W;
  // When the tabs overflow, 16 is reserved at the right for the chevron and Limit moves left by
  // that much.
  if (Sum + X > Limit) {
    FChevron = true;
    Limit = Width() - ScaleValue(16 + TabsEndMargin);
    FChevronRect = RECT{Limit, Top, Limit + ScaleValue(16), Bottom};
  }
  for (int I = 0; I < N; ++I) {
    if (!Widths[I]) continue;
    // Once a tab fails to fit, X is set to Limit, so every later tab fails too. The active tab is
    // the one exception: it is placed past Limit only if it is the first tab that does not fit.
    if (X + Widths[I] > Limit && !(FChevron && I == FActiveTabIndex && X < Limit)) {
      X = Limit;  // this tab and the rest wait behind the chevron
      continue;
    }
    FRects[I] = RECT{X, Top, X + Widths[I], Bottom};
    X += Widths[I];
  }
  FLayoutValid = true;
}

bool TSpTBXTabSet::ChevronShown() {
  if (!FLayoutValid) Layout();
  return FChevron;
}

RECT TSpTBXTabSet::TabRect(int Index) {
  if (!FLayoutValid) Layout();
  // Hidden tabs, tabs behind the chevron and bad indices all give an empty rect.
  if (Index < 0 || Index >= static_cast<int>(FRects.size())) return RECT{0, 0, 0, 0};
  return FRects[Index];
}

// The button is a 14 square, 4 in from the tab's right edge and centred vertically. A tab spanning
// 2..26 gives CY 14 and a button from 7 to 21.
RECT TSpTBXTabSet::CloseButtonRect(int Index) {
  RECT R = TabRect(Index);
  if (IsRectEmpty(&R) || !HasCloseButton(Index)) return RECT{0, 0, 0, 0};
  int S = ScaleValue(14);
  int CY = (R.top + R.bottom) / 2;
  return RECT{R.right - S - ScaleValue(4), CY - S / 2, R.right - ScaleValue(4), CY - S / 2 + S};
}

int TSpTBXTabSet::GetTabAtPos(int X, int Y) {
  if (!FLayoutValid) Layout();
  POINT P{X, Y};
  // Empty rects contain no point, so hidden and overflowed tabs are never hit.
  for (int I = 0; I < Count(); ++I)
    if (PtInRect(&FRects[I], P)) return I;
  return -1;
}

void TSpTBXTabSet::Paint() {
  if (!FLayoutValid) Layout();
  TCanvas& C = Canvas();
  RECT R = ClientRect();
  // Without a skin entry, each fill falls back to system colours: button face for the strip and
  // inactive tabs, window colour for the active tab.
  if (!SpDrawSkinBackground(C, R, skncTabBackground, sknsNormal)) {
    C.Brush().SetColor(clBtnFace);
    C.FillRect(R);
  }
  // The edge between the tabs and the page, broken under the active tab.
  TColor Edge = SkinColor(skncTab, sknsChecked, skeBorder);
  // The page edge uses the checked tab's border colour, or button shadow when the skin has none.
  if (Edge == clNone) Edge = clBtnShadow;
  RECT Line = FTabPosition == ttpTop ? RECT{0, R.bottom - 1, R.right, R.bottom} : RECT{0, 0, R.right, 1};
  C.Brush().SetColor(Edge);
  C.FillRect(Line);
  for (int I = 0; I < Count(); ++I) {
    RECT T = FRects[I];
    if (IsRectEmpty(&T)) continue;
    bool Active = I == FActiveTabIndex;
    TSpTBXSkinStatesType St = SkinState(IsEnabledChain(), I == FHotTab, false, Active);
    RECT Body = T;
    // Inactive tabs are shortened by 2 on the side away from the page, so the active tab stands
    // taller.
    if (!Active) {
      if (FTabPosition == ttpTop)
        Body.top += ScaleValue(2);
      else
        Body.bottom -= ScaleValue(2);
    }
    if (!SpDrawSkinBackground(C, Body, skncTab, St)) {
      C.Brush().SetColor(Active ? clWindow : clBtnFace);
      C.FillRect(Body);
    }
    if (Active) {  // open towards the page
      // The active tab's fill is painted over the edge line under it, so the tab opens into the
      // page.
      TColor Fill = SkinBodyColor(skncTab, St, clWindow);
      C.Brush().SetColor(Fill);
      RECT Gap = FTabPosition == ttpTop ? RECT{T.left + 1, T.bottom - 1, T.right - 1, T.bottom}
                                        : RECT{T.left + 1, T.top, T.right - 1, T.top + 1};
      C.FillRect(Gap);
    }
    int X = T.left + ScaleValue(8);
    if (FImages && FTabs[I]->ImageIndex() >= 0 && FTabs[I]->ImageIndex() < FImages->Count()) {
      FImages->Draw(C, X, (Body.top + Body.bottom - FImages->Height()) / 2, FTabs[I]->ImageIndex(), IsEnabledChain());
      X += FImages->Width() + ScaleValue(4);
    }
    // The text area stops 6 before the right edge, plus 16 more when the tab has a close button,
    // so an ellipsis never runs under the button.
    RECT Text{X, Body.top, T.right - ScaleValue(6) - (HasCloseButton(I) ? ScaleValue(16) : 0), Body.bottom};
    C.Font().Assign(Font());
    if (FTabs[I]->FontBold()) C.Font().SetStyle(Font().Style() | fsBold);
    C.Font().SetColor(SkinTextColor(skncTab, St));
    // Text is drawn on a clear brush, and the brush is set back to solid for the fills that
    // follow.
    C.Brush().SetStyle(bsClear);
    C.DrawText(FTabs[I]->Caption(), Text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    C.Brush().SetStyle(bsSolid);
    if (HasCloseButton(I)) {
      RECT B = CloseButtonRect(I);
      if (I == FHotTab && FHotClose)
        SpDrawSkinBackground(C, B, skncToolbarItem, FPressedClose ? sknsPushed : sknsHotTrack);
      SpDrawGlyph(C, B, sgClose, SkinTextColor(skncTab, St));
    }
    // The owner receives the full tab rect, not the shortened body.
    if (OnDrawTabItem) OnDrawTabItem(this, C, T, I, Active);
  }
  if (FChevron) SpDrawGlyph(C, FChevronRect, sgChevron, SkinTextColor(skncTab, sknsNormal));
}

void TSpTBXTabSet::ShowChevronMenu() {
  // Every tab, the active one checked: choosing one activates it.
  TTBRootItem Root(nullptr);
  // Menu items carry their tab index in Tag, which comes back from the chosen item; no choice
  // gives -1.
  std::vector<std::unique_ptr<TTBItem>> Lines;
  for (int I = 0; I < Count(); ++I) {
    auto L = std::make_unique<TTBItem>(nullptr);
    L->SetCaption(FTabs[I]->Caption());
    L->SetChecked(I == FActiveTabIndex);
    L->SetRadioItem(true);
    L->Tag = I;
    Root.Add(L.get());
    Lines.push_back(std::move(L));
  }
  POINT TL = ClientToScreen(POINT{FChevronRect.left, FChevronRect.top});
  POINT BR = ClientToScreen(POINT{FChevronRect.right, FChevronRect.bottom});
  RECT Screen{TL.x, TL.y, BR.x, BR.y};
  TTBCustomItem* Chosen = SpTrackItemMenu(&Root, nullptr, POINT{Screen.right, Screen.bottom}, &Screen, true);
  int Choice = Chosen ? static_cast<int>(Chosen->Tag) : -1;
  // Items are detached from Root so that Root holds no pointers to items Lines frees first. Lines
  // is declared later, so it is destroyed before Root.
  for (auto& L : Lines) Root.Remove(L.get());
  if (Choice >= 0) SetActiveTabIndex(Choice);
}

void TSpTBXTabSet::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  // Only the left button presses or activates tabs.
  if (Button != mbLeft) return;
  // A double click is the owner's (it may have closed the tab, so another one lies under the
  // mouse now): its second press neither activates nor presses anything.
  if ((Shift & ssDouble) && OnDblClick) return;
  POINT P{X, Y};
  if (FChevron && PtInRect(&FChevronRect, P)) {
    // Capture is released before the chevron menu runs its own tracking.
    ReleaseCapture();
    ShowChevronMenu();
    return;
  }
  int I = GetTabAtPos(X, Y);
  // A tab is activated on press, not release. A press on its close button only arms the button,
  // and FDownPos is kept for the drag threshold.
  FPressedTab = I;
  FDownPos = P;
  FDragging = false;
  RECT B = CloseButtonRect(I);
  FPressedClose = I >= 0 && PtInRect(&B, P);
  if (I >= 0 && !FPressedClose) SetActiveTabIndex(I);
  Invalidate();
}

void TSpTBXTabSet::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  POINT P{X, Y};
  int I = GetTabAtPos(X, Y);
  RECT B = CloseButtonRect(I);
  bool OnClose = I >= 0 && PtInRect(&B, P);
  // The repaint and hint update happen only when the hot tab or hot close button changes, not on
  // every move.
  if (I != FHotTab || OnClose != FHotClose) {
    FHotTab = I;
    FHotClose = OnClose;
    SetHint(I >= 0 ? FTabs[I]->Hint() : std::wstring());
    Invalidate();
  }
  if ((Shift & ssLeft) && FPressedTab >= 0 && !FPressedClose && TabDragReorder) {
    // Dragging starts after a horizontal move beyond the system drag width; only horizontal
    // distance counts.
    if (!FDragging && abs(X - FDownPos.x) > GetSystemMetrics(SM_CXDRAG)) FDragging = true;
    // Moving over another tab swaps places with it (when past its middle, so it does not flicker
    // back and forth between two tabs of different widths).
    if (FDragging && I >= 0 && I != FPressedTab) {
      RECT T = TabRect(I);
      int Mid = (T.left + T.right) / 2;
      // If the dragged tab is 0 and tab 1 spans 100..200, they swap once X reaches 150.
      // FPressedTab then follows the dragged tab to its new index, so later moves keep dragging
      // the same tab.
      if ((I > FPressedTab && X >= Mid) || (I < FPressedTab && X <= Mid)) {
        int From = FPressedTab;
        FPressedTab = I;
        Move(From, I);
      }
    }
  }
}

void TSpTBXTabSet::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // Press state is cleared before any handler runs, so a handler that deletes tabs finds no stale
  // press indices.
  int Pressed = FPressedTab;
  bool WasClose = FPressedClose;
  FPressedTab = -1;
  FPressedClose = false;
  FDragging = false;
  Invalidate();
  if (!WasClose || Pressed < 0) return;
  RECT B = CloseButtonRect(Pressed);
  POINT P{X, Y};
  // A close needs both the press and the release on the same tab's close button.
  if (!PtInRect(&B, P)) return;
  // A handler replaces the default close completely: nothing is deleted here.
  if (OnTabCloseButtonClick) {
    OnTabCloseButtonClick(this, FTabs[Pressed]);
    return;
  }
  bool WasActive = Pressed == FActiveTabIndex;
  Delete(Pressed);
  if (!WasActive || !Count()) return;
  // Of the remaining tabs, the one with the highest activation stamp wins. With stamps 3, 5 and 0
  // that is the second tab; with all stamps 0 it is the first. This SetActiveTabIndex call is what
  // raises OnActiveTabChange, since Delete raises no event.
  int Next = 0;
  for (int I = 1; I < Count(); ++I)
    if (FTabs[I]->FChosen > FTabs[Next]->FChosen) Next = I;
  SetActiveTabIndex(Next);
}

void TSpTBXTabSet::GetStringProps(TStringProps& Props) {
  TCustomControl::GetStringProps(Props);
  AddTabProps(Props, this, false);  // a named tab is reached by its own name
}

bool TSpTBXTabSet::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // Hot state is cleared only when there is one, and the message is still passed on.
  if (Msg == WM_MOUSELEAVE && FHotTab >= 0) {
    FHotTab = -1;
    FHotClose = false;
    Invalidate();
  }
  return TCustomControl::WndProc(Msg, W, L, Result);
}

// ---------------------------------------------------------------------------------------------
// TSpTBXTabControl
// ---------------------------------------------------------------------------------------------

TSpTBXTabControl::TSpTBXTabControl(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 300, 150);
  FTabSet = new TSpTBXTabSet(this);
  FTabSet->SetParent(this);
  FTabSet->SetAlign(alTop);
  FTabSet->SetHeight(26);
  // Showing the page comes before the owner's event, so the handler already sees the new page
  // visible.
  FTabSet->OnActiveTabChange = [this](TObject*, int Index) {
    ShowActivePage();
    if (OnActiveTabChange) OnActiveTabChange(this, Index);
  };
}

void TSpTBXTabControl::GetStringProps(TStringProps& Props) {
  TCustomControl::GetStringProps(Props);
  AddTabProps(Props, FTabSet, true);  // the inner tab set has no name: its tabs are reached only here
}

void TSpTBXTabControl::Notification(TComponent* AComponent) {
  // Any freed component is removed from FPages; for a non-page the remove changes nothing.
  FPages.erase(std::remove(FPages.begin(), FPages.end(), AComponent), FPages.end());
  TCustomControl::Notification(AComponent);
}

TSpTBXTabSheet* TSpTBXTabControl::AddPage(const std::wstring& Caption) {
  auto* P = new TSpTBXTabSheet(Owner() ? Owner() : this);
  // The free notification lets Notification drop the page from FPages when its owner frees it.
  P->FreeNotification(this);
  P->Item = FTabSet->Add(Caption);
  // A page gets its window (and its controls theirs) when it first shows: most pages wait hidden,
  // and under Wine every window made at start costs about a millisecond.
  P->SetVisible(false);
  P->SetHandleWhenShown(true);
  P->SetParent(this);
  P->SetAlign(alClient);
  FPages.push_back(P);
  // The first page added to a control with no active tab becomes active. It is already in FPages
  // with its Item set, so ShowActivePage, reached through the tab set's event, can find it.
  if (FTabSet->ActiveTabIndex() < 0 && FPages.size() == 1) FTabSet->SetActiveTabIndex(0);
  return P;
}

TSpTBXTabSheet* TSpTBXTabControl::ActivePage() const {
  int I = FTabSet->ActiveTabIndex();
  if (I < 0) return nullptr;
  // Pages are matched by their tab object, not by index, so moving tabs keeps each page with its
  // tab.
  for (TSpTBXTabSheet* P : FPages)
    if (P->Item == FTabSet->Tabs(I)) return P;
  return nullptr;
}

void TSpTBXTabControl::ShowActivePage() {
  TSpTBXTabSheet* A = ActivePage();
  // Only the active page is shown; with no active tab every page stays hidden.
  if (A) A->SetVisible(true);
  for (TSpTBXTabSheet* P : FPages)
    if (P != A) P->SetVisible(false);
}

void TSpTBXTabControl::SetTabPosition(TSpTBXTabPosition Value) {
  FTabSet->SetTabPosition(Value);
  // The strip's alignment follows the position, so tabs at the bottom sit under the pages.
  FTabSet->SetAlign(Value == ttpTop ? alTop : alBottom);
}

TSpTBXTabSheet::TSpTBXTabSheet(TComponent* AOwner) : TCustomControl(AOwner) {
  SkinManager().AddSkinNotification(this, [this] { Invalidate(); });
}

TSpTBXTabSheet::~TSpTBXTabSheet() { SkinManager().RemoveSkinNotification(this); }

void TSpTBXTabSheet::Paint() {
  RECT R = ClientRect();
  // The page uses the checked tab body colour with the same window-colour fallback as Paint, so
  // page and active tab join without a seam.
  Canvas().Brush().SetColor(SkinBodyColor(skncTab, sknsChecked, clWindow));
  Canvas().FillRect(R);
  TCustomControl::Paint();
}
