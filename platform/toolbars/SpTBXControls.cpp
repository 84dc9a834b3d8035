/*
 * Skinned controls (panels, labels, buttons, check and radio boxes, list, edit and combo boxes, a
 * dockable panel and a popup window) take colours and backgrounds from the skin helpers and fall
 * back to system colours when the skin defines none. Most register a skin notification in the
 * constructor that repaints them and remove it in the destructor under the same key. Drawn
 * controls first fill with the colour from SpParentBackgroundColor, then draw through the caption
 * and hover state shared in TSpTBXTextObject. Standard Windows controls get their colours through
 * SkinCtlColor in their CNCtlColor handlers. SpDialogKey sends Enter and Escape to the focused,
 * default or cancel button.
 */
#include "platform/toolbars/SpTBXControls.h"
#include "platform/rtl/Handles.h"

#include <algorithm>

// Returns the colour a child should fill behind itself so that it blends with its parent; with no
// parent it uses the panel skin colour.
TColor SpParentBackgroundColor(TControl* Control) {
  TWinControl* P = Control ? Control->Parent() : nullptr;
  if (!P) return SkinBodyColor(skncPanel, sknsNormal, clBtnFace);
  if (auto* Panel = dynamic_cast<TSpTBXPanel*>(P)) return Panel->EffectiveColor();
  // The popup window fills its client with this same panel skin colour in WM_PAINT, so its
  // children match it.
  if (dynamic_cast<TSpTBXPopupWindow*>(P)) return SkinBodyColor(skncPanel, sknsNormal, clBtnFace);
  if (auto* Pane = dynamic_cast<TSpTBXDockablePanel*>(P))
    return SkinBodyColor(skncDockablePanel, sknsNormal, Pane->Color());
  // Anything else, a form included, shows its own colour: the program's theme gives its forms
  // their colours at each change of skin, and a skinned text must not sit in a box of another
  // colour on them.
  return P->Color();
}

// ---------------------------------------------------------------------------------------------
// TSpTBXPanel
// ---------------------------------------------------------------------------------------------

TSpTBXPanel::TSpTBXPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 185, 41);
  // clNone means follow the skin; see EffectiveColor.
  FColor = clNone;
  // The notification is keyed by this control, the same key the destructor removes.
  SkinManager().AddSkinNotification(this, [this] { Invalidate(); });
}

TSpTBXPanel::~TSpTBXPanel() { SkinManager().RemoveSkinNotification(this); }

void TSpTBXPanel::SetTBXStyleBackground(bool Value) {
  FTBXStyleBackground = Value;
  Invalidate();
}

void TSpTBXPanel::SetBorders(bool Value) {
  FBorders = Value;
  // Borders change AlignRect, so children must be aligned again.
  Realign();
  Invalidate();
}

RECT TSpTBXPanel::AlignRect() {
  RECT R = TCustomControl::AlignRect();
  // Children are kept 1 pixel inside so the frame drawn in Paint stays visible.
  if (FBorders) InflateRect(&R, -1, -1);
  return R;
}

TColor TSpTBXPanel::EffectiveColor() const {
  // The skin panel colour is used when skin style is asked for or no colour was set; otherwise the
  // set colour wins.
  if (FTBXStyleBackground || FColor == clNone) return SkinBodyColor(skncPanel, sknsNormal, clBtnFace);
  return FColor;
}

void TSpTBXPanel::Paint() {
  RECT R = ClientRect();
  Canvas().Brush().SetColor(EffectiveColor());
  Canvas().FillRect(R);
  if (FBorders) {
    TColor B = SkinColor(skncEditFrame, sknsNormal, skeBorder);
    // The system shadow colour is used when the skin has no edit-frame border.
    Canvas().Brush().SetColor(B == clNone ? clBtnShadow : B);
    Canvas().FrameRect(R);
  }
  TCustomControl::Paint();
}

// ---------------------------------------------------------------------------------------------
// Text controls
// ---------------------------------------------------------------------------------------------

TSpTBXTextObject::TSpTBXTextObject(TComponent* AOwner) : TCustomControl(AOwner) {
  // With font colour clNone, TextColor takes the colour from the skin.
  FFont.SetColor(clNone);
  SkinManager().AddSkinNotification(this, [this] { Invalidate(); });
}

TSpTBXTextObject::~TSpTBXTextObject() { SkinManager().RemoveSkinNotification(this); }

void TSpTBXTextObject::SetWrapping(bool Value) {
  FWrapping = Value;
  Invalidate();
}

void TSpTBXTextObject::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

TColor TSpTBXTextObject::TextColor(TSpTBXSkinComponentsType Component, TSpTBXSkinStatesType State) {
  TColor C = FFont.Color();
  // A font colour set explicitly wins; clNone or clDefault defers to the skin text colour for the
  // component and state.
  return C != clNone && C != clDefault ? C : SkinTextColor(Component, State);
}

void TSpTBXTextObject::DrawCaption(const RECT& R, TColor Color, UINT ExtraFlags) {
  TCanvas& C = Canvas();
  C.Font().Assign(FFont);
  C.Font().SetColor(Color);
  C.Brush().SetStyle(bsClear);
  // Wrapped text breaks at words from the top; unwrapped text is one line centred vertically,
  // since DT_VCENTER applies only to single lines.
  UINT Flags = ExtraFlags | (FWrapping ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER) |
               (FAlignment == taCenter         ? DT_CENTER
                : FAlignment == taRightJustify ? DT_RIGHT
                                               : DT_LEFT);
  RECT T = R;
  C.DrawText(Text(), T, Flags);
  // A solid brush is restored for later fills.
  C.Brush().SetStyle(bsSolid);
}

bool TSpTBXTextObject::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // When FDblClickAsClick is set, the second press of a double click is handled as a normal press,
  // so fast clicks each count.
  if (Msg == WM_LBUTTONDBLCLK && FDblClickAsClick) Msg = WM_LBUTTONDOWN;
  // Only the first move after leaving marks the control hot and repaints; leaving clears it again.
  if (Msg == WM_MOUSEMOVE && !FHot) {
    FHot = true;
    Invalidate();
  } else if (Msg == WM_MOUSELEAVE) {
    FHot = false;
    Invalidate();
  } else if (Msg == WM_SETFOCUS || Msg == WM_KILLFOCUS) {
    Invalidate();
  }
  return TCustomControl::WndProc(Msg, W, L, Result);
}

TSpTBXLabel::TSpTBXLabel(TComponent* AOwner) : TSpTBXTextObject(AOwner) { SetBounds(0, 0, 100, 17); }

int TSpTBXLabel::TextHeightForWidth(int Width) {
  // Text is measured on a screen DC, so it works before the control has a handle.
  TWindowDC DC(nullptr);
  TCanvas C(DC.get());
  C.Font().Assign(FFont);
  RECT R{0, 0, Width, 0};
  // With DT_CALCRECT the text is not drawn and R.bottom becomes the height needed at this width.
  C.DrawText(Text(), R, DT_CALCRECT | (FWrapping ? DT_WORDBREAK : DT_SINGLELINE));
  // The canvas lets go of the DC before the TWindowDC releases it.
  C.SetHandle(nullptr);
  return R.bottom;
}

void TSpTBXLabel::Paint() {
  RECT R = ClientRect();
  Canvas().Brush().SetColor(SpParentBackgroundColor(this));
  Canvas().FillRect(R);
  TSpTBXSkinStatesType St = SkinState(IsEnabledChain(), false);
  TFontStyles Old = FFont.Style();
  // Underline is added only while hovered and taken off after drawing, so FFont stays unchanged.
  if (Underline && FHot) FFont.SetStyle(Old | fsUnderline);
  DrawCaption(R, TextColor(skncLabel, St), DT_NOPREFIX);
  if (Underline && FHot) FFont.SetStyle(Old);
  TCustomControl::Paint();
}

// ---------------------------------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------------------------------

TSpTBXButton::TSpTBXButton(TComponent* AOwner) : TSpTBXTextObject(AOwner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
  FAlignment = taCenter;
  // Double clicks count as clicks.
  FDblClickAsClick = true;
}

void TSpTBXButton::SetChecked(bool Value) {
  FChecked = Value;
  Invalidate();
}

// The arrow zone on the right exists only when a drop-down menu is set.
int TSpTBXButton::ArrowWidth() const { return DropDownMenu ? ScaleValue(14) : 0; }

void TSpTBXButton::DoDropDown() {
  if (!DropDownMenu) return;
  // The menu opens at the button's lower-left corner, with the button's screen rectangle passed in
  // Ex.
  POINT P = ClientToScreen(POINT{0, Height()});
  POINT TL = ClientToScreen(POINT{0, 0});
  RECT Ex{TL.x, TL.y, TL.x + Width(), TL.y + Height()};
  // The pushed look is set before PopupEx and cleared after it returns.
  FPushed = true;
  Invalidate();
  DropDownMenu->PopupEx(P.x, P.y, &Ex);
  FPushed = false;
  Invalidate();
}

void TSpTBXButton::Click() {
  // ModalResult goes to the parent form before any click handling.
  if (ModalResult != 0)
    if (TCustomForm* F = GetParentForm(this)) F->SetModalResult(ModalResult);
  // With no OnClick and no Action, the whole button opens the menu; otherwise only the arrow zone
  // does, in MouseDown.
  if (DropDownMenu && !OnClick && !Action()) {
    DoDropDown();
    return;
  }
  TSpTBXTextObject::Click();
}

void TSpTBXButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TSpTBXTextObject::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // On a split button, a press in the arrow zone releases capture, drops the pending click and
  // opens the menu instead of pushing the button.
  if (DropDownMenu && X >= Width() - ArrowWidth() && (OnClick || Action())) {
    ReleaseCapture();
    FClickPending = false;
    DoDropDown();
    return;
  }
  FPushed = true;
  Invalidate();
}

void TSpTBXButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    FPushed = false;
    Invalidate();
  }
  TSpTBXTextObject::MouseUp(Button, Shift, X, Y);
}

bool TSpTBXButton::DoKeyDown(WORD& Key, TShiftState Shift) {
  // Space and Enter click only with no modifiers held.
  if ((Key == VK_SPACE || Key == VK_RETURN) && Shift == 0) {
    Click();
    return true;
  }
  return TSpTBXTextObject::DoKeyDown(Key, Shift);
}

void TSpTBXButton::Paint() {
  RECT R = ClientRect();
  TCanvas& C = Canvas();
  C.Brush().SetColor(SpParentBackgroundColor(this));
  C.FillRect(R);
  bool Enabled = IsEnabledChain();
  TSpTBXSkinStatesType St = SkinState(Enabled, FHot, FPushed, FChecked);
  TSpTBXSkinComponentsType Comp = Flat() ? skncToolbarItem : skncButton;
  // Flat buttons draw a background only in a state other than sknsNormal; others always draw one,
  // with a classic raised or sunken edge when the skin draws nothing.
  if (!Flat() || St != sknsNormal) {
    if (!SpDrawSkinBackground(C, R, Comp, St)) {
      C.Brush().SetColor(clBtnFace);
      C.FillRect(R);
      DrawEdge(C.Handle(), &R, FPushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
  }
  RECT Body = R;
  // The image and caption stay clear of the arrow zone.
  Body.right -= ArrowWidth();
  int ImgW = 0;
  // The image is drawn only for an index within the image list.
  if (Images && ImageIndex >= 0 && ImageIndex < Images->Count()) {
    ImgW = Images->Width();
    // The image is centred when there is no caption; otherwise it sits on the left and the caption
    // starts after it.
    int X = Text().empty() ? (Body.left + Body.right - ImgW) / 2 : Body.left + ScaleValue(6);
    Images->Draw(C, X, (Body.top + Body.bottom - Images->Height()) / 2, ImageIndex, Enabled);
    if (!Text().empty()) Body.left = X + ImgW + ScaleValue(2);
  }
  if (!Text().empty()) DrawCaption(Body, TextColor(Comp, St), DT_HIDEPREFIX);
  if (ArrowWidth()) {
    RECT A{R.right - ArrowWidth(), R.top, R.right, R.bottom};
    SpDrawGlyph(C, A, sgArrowDown, TextColor(Comp, St));
  }
  // The focus rectangle sits 3 pixels inside and is not drawn on flat buttons.
  if (Focused() && !Flat()) {
    RECT F = R;
    InflateRect(&F, -3, -3);
    C.DrawFocusRect(F);
  }
  TCustomControl::Paint();
}

namespace {
TSpTBXButton* FindSkinnedButton(TWinControl* Root, bool Default) {
  // Depth-first search over visible, enabled controls for the first skinned button with Default
  // set (or Cancel); a hidden or disabled container is skipped with all its children.
  for (int I = 0; I < Root->ControlCount(); ++I) {
    TControl* C = Root->Controls(I);
    if (!C->Visible() || !C->Enabled()) continue;
    if (auto* B = dynamic_cast<TSpTBXButton*>(C); B && (Default ? B->Default : B->Cancel)) return B;
    if (auto* W = dynamic_cast<TWinControl*>(C))
      if (TSpTBXButton* B = FindSkinnedButton(W, Default)) return B;
  }
  return nullptr;
}
}  // namespace

bool SpDialogKey(TCustomForm* Form, WORD Key, TShiftState Shift) {
  // Other keys, and any key with Ctrl or Alt, return false so the caller can go on handling them.
  if (!Form || (Shift & (ssCtrl | ssAlt)) || (Key != VK_RETURN && Key != VK_ESCAPE)) return false;
  // Enter on a focused skinned button clicks that button instead of the default one.
  if (Key == VK_RETURN)
    if (auto* B = dynamic_cast<TSpTBXButton*>(Form->ActiveControl()); B && B->Focused()) {
      B->Click();
      return true;
    }
  // Enter looks for the Default button, Escape for the Cancel button.
  if (TSpTBXButton* B = FindSkinnedButton(Form, Key == VK_RETURN)) {
    B->Click();
    return true;
  }
  return false;
}

TSpTBXSpeedButton::TSpTBXSpeedButton(TComponent* AOwner) : TSpTBXButton(AOwner) {
  // A speed button takes no focus with Tab.
  SetTabStop(false);
  SetBounds(0, 0, 23, 22);
}

// ---------------------------------------------------------------------------------------------
// Check boxes and radio buttons
// ---------------------------------------------------------------------------------------------

TSpTBXCheckBox::TSpTBXCheckBox(TComponent* AOwner) : TSpTBXTextObject(AOwner) {
  SetBounds(0, 0, 120, 21);
  SetTabStop(true);
  FDblClickAsClick = true;
}

void TSpTBXCheckBox::SetState(TCheckBoxState Value) {
  if (FState == Value) return;
  FState = Value;
  Invalidate();
}

void TSpTBXCheckBox::Click() {
  // The state cycles unchecked, checked, grayed when AllowGrayed, then back to unchecked; the base
  // Click runs after the change, so handlers see the new state.
  if (FState == cbUnchecked)
    SetState(cbChecked);
  else if (FState == cbChecked)
    SetState(AllowGrayed ? cbGrayed : cbUnchecked);
  else
    SetState(cbUnchecked);
  TSpTBXTextObject::Click();
}

void TSpTBXRadioButton::Click() {
  // A radio button only checks itself; clicking one that is checked changes nothing.
  if (FState != cbChecked) {
    SetState(cbChecked);
    if (TWinControl* P = Parent())
      for (int I = 0; I < P->ControlCount(); ++I)
        if (auto* R = dynamic_cast<TSpTBXRadioButton*>(P->Controls(I)))
          if (R != this && R->GroupIndex == GroupIndex) R->SetState(cbUnchecked);
  }
  TSpTBXTextObject::Click();
}

bool TSpTBXCheckBox::DoKeyDown(WORD& Key, TShiftState Shift) {
  // Space toggles only with no modifiers held.
  if (Key == VK_SPACE && Shift == 0) {
    Click();
    return true;
  }
  return TSpTBXTextObject::DoKeyDown(Key, Shift);
}

void TSpTBXCheckBox::Paint() {
  RECT R = ClientRect();
  TCanvas& C = Canvas();
  C.Brush().SetColor(SpParentBackgroundColor(this));
  C.FillRect(R);
  bool Enabled = IsEnabledChain();
  TSpTBXSkinComponentsType Comp = IsRadio() ? skncRadioButton : skncCheckBox;
  // Any state other than unchecked, grayed included, is passed as checked to the skin.
  TSpTBXSkinStatesType St = SkinState(Enabled, FHot, false, FState != cbUnchecked);
  int S = ScaleValue(13);
  // A 13-unit box, 1 pixel from the left and centred vertically.
  RECT Box{R.left + 1, (R.top + R.bottom - S) / 2, R.left + 1 + S, (R.top + R.bottom - S) / 2 + S};
  if (!SpDrawSkinBackground(C, Box, Comp, St)) {
    C.Brush().SetColor(clWindow);
    C.FillRect(Box);
    C.Brush().SetColor(clBtnShadow);
    C.FrameRect(Box);
  }
  // The mark and caption use the check or radio text colour when the skin defines one for this
  // state or the normal state; otherwise the label text colour.
  TColor Mark = SkinColor(Comp, St, skeText) != clNone || SkinColor(Comp, sknsNormal, skeText) != clNone
                    ? TextColor(Comp, St)
                    : TextColor(skncLabel, St);
  if (FState == cbChecked)
    SpDrawGlyph(C, Box, IsRadio() ? sgRadio : sgCheck, Mark);
  else if (FState == cbGrayed) {
    // Grayed is drawn as a filled square 3 pixels inside the box.
    RECT G = Box;
    InflateRect(&G, -3, -3);
    C.Brush().SetColor(clGrayText);
    C.FillRect(G);
  }
  RECT T{Box.right + ScaleValue(5), R.top, R.right, R.bottom};
  DrawCaption(T, Mark, DT_HIDEPREFIX);
  if (Focused()) {
    RECT F = T;
    // The focus rectangle covers the caption width plus 4 pixels, but no more than the caption
    // area.
    F.right = std::min<LONG>(F.right, T.left + Canvas().TextWidth(Text()) + 4);
    InflateRect(&F, 1, -1);
    C.DrawFocusRect(F);
  }
  TCustomControl::Paint();
}

// ---------------------------------------------------------------------------------------------
// Lists and edits
// ---------------------------------------------------------------------------------------------

namespace {
// The skin's colours for a standard control's background and text (edit frames, list items),
// set on its DC; the brush lives in the control.
HBRUSH SkinCtlColor(HDC DC, TBrush& Brush, TSpTBXSkinComponentsType Component, TColor Back, TColor Text) {
  TColor B = SkinBodyColor(Component, sknsNormal, Back);
  TColor T = SkinColor(Component, sknsNormal, skeText);
  // The control's text colour is used when the skin has none; the returned brush belongs to Brush.
  SetTextColor(DC, ColorToRGB(T != clNone ? T : Text));
  SetBkColor(DC, ColorToRGB(B));
  Brush.SetColor(B);
  return Brush.Handle();
}
}  // namespace

TSpTBXListBox::TSpTBXListBox(TComponent* AOwner) : TListBox(AOwner) {
  // Owner drawing with fixed heights makes every item go through CNDrawItem.
  SetStyle(lbOwnerDrawFixed);
  SkinManager().AddSkinNotification(this, [this] { Invalidate(); });
}

TSpTBXListBox::~TSpTBXListBox() { SkinManager().RemoveSkinNotification(this); }

HBRUSH TSpTBXListBox::CNCtlColor(HDC DC) { return SkinCtlColor(DC, FSkinBrush, skncEditFrame, clWindow, clWindowText); }

bool TSpTBXListBox::CNDrawItem(DRAWITEMSTRUCT* D) {
  // A negative item ID means there is no item to draw; nothing is drawn.
  if (static_cast<int>(D->itemID) < 0) return true;
  int Index = static_cast<int>(D->itemID);
  bool Sel = (D->itemState & ODS_SELECTED) != 0;
  bool Hot = HotTrack && Index == FHotIndex;
  TSpTBXSkinStatesType St = SkinState(IsEnabledChain(), Hot, false, Sel);
  TCanvas& C = Canvas();
  // The canvas is attached to the DC from the draw message and detached on every exit, the
  // exception path included.
  C.SetHandle(D->hDC);
  C.Font().Assign(Font());
  TColor Back = SkinBodyColor(skncEditFrame, sknsNormal, clWindow);
  TColor Line = SkinColor(skncListItem, St, skeBody);
  TColor Text = SkinColor(skncListItem, St, skeText);
  if (Line == clNone && Sel) Line = clHighlight;
  if (Text == clNone) Text = Sel ? clHighlightText : SkinTextColor(skncListItem, sknsNormal);
  // Brush and font colours are set before OnDrawItem, so a handler can draw with the skin colours.
  C.Brush().SetColor(Line != clNone ? Line : Back);
  C.Font().SetColor(Text);
  try {
    if (OnDrawItem) {
      OnDrawItem(this, Index, D->rcItem, D->itemState);
    } else {
      C.Brush().SetColor(Back);
      C.FillRect(D->rcItem);
      if (St != sknsNormal) SpDrawSkinBackground(C, D->rcItem, skncListItem, St);
      // Selected items get the system highlight when the skin defines no item body colour.
      if (Sel && SkinColor(skncListItem, St, skeBody) == clNone) {
        C.Brush().SetColor(clHighlight);
        C.FillRect(D->rcItem);
      }
      // The text is drawn only for an index within the items.
      if (Index < Count()) {
        RECT R = D->rcItem;
        R.left += ScaleValue(3);
        C.Brush().SetStyle(bsClear);
        C.DrawText(Items()[Index], R, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        C.Brush().SetStyle(bsSolid);
      }
    }
  } catch (...) {
    C.SetHandle(nullptr);
    throw;
  }
  C.SetHandle(nullptr);
  return true;
}

bool TSpTBXListBox::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (HotTrack && (Msg == WM_MOUSEMOVE || Msg == WM_MOUSELEAVE) && HandleAllocated()) {
    int Hot = -1;
    if (Msg == WM_MOUSEMOVE) {
      LRESULT R = SendMessageW(HandleValue(), LB_ITEMFROMPOINT, 0, L);
      // A nonzero high word means the point is outside the client area, so no item is hot.
      if (!HIWORD(R)) Hot = LOWORD(R);
    }
    // Only the old and new hot rows are repainted; leaving the control clears the hot row.
    if (Hot != FHotIndex) {
      RECT R;
      if (FHotIndex >= 0 &&
          SendMessageW(HandleValue(), LB_GETITEMRECT, FHotIndex, reinterpret_cast<LPARAM>(&R)) != LB_ERR)
        InvalidateRect(HandleValue(), &R, FALSE);
      FHotIndex = Hot;
      if (Hot >= 0 && SendMessageW(HandleValue(), LB_GETITEMRECT, Hot, reinterpret_cast<LPARAM>(&R)) != LB_ERR)
        InvalidateRect(HandleValue(), &R, FALSE);
    }
  }
  return TListBox::WndProc(Msg, W, L, Result);
}

TSpTBXEdit::TSpTBXEdit(TComponent* AOwner) : TEdit(AOwner) {
  SkinManager().AddSkinNotification(this, [this] { Invalidate(); });
}

TSpTBXEdit::~TSpTBXEdit() { SkinManager().RemoveSkinNotification(this); }

HBRUSH TSpTBXEdit::CNCtlColor(HDC DC) { return SkinCtlColor(DC, FSkinBrush, skncEditFrame, clWindow, clWindowText); }

TSpTBXButtonEdit::TSpTBXButtonEdit(TComponent* AOwner) : TSpTBXPanel(AOwner) {
  // A bordered panel holding a speed button docked right and an edit filling the rest of the area
  // inside the 1-pixel border.
  SetBounds(0, 0, 160, 23);
  SetBorders(true);
  FButton = new TSpTBXSpeedButton(this);
  FButton->SetParent(this);
  FButton->SetAlign(alRight);
  FButton->SetWidth(ScaleValue(21));
  FButton->SetCaption(L"...");
  FEdit = new TSpTBXEdit(this);
  FEdit->SetParent(this);
  FEdit->SetAlign(alClient);
}

TSpTBXComboBox::TSpTBXComboBox(TComponent* AOwner) : TComboBox(AOwner) {
  SkinManager().AddSkinNotification(this, [this] { Invalidate(); });
}

TSpTBXComboBox::~TSpTBXComboBox() { SkinManager().RemoveSkinNotification(this); }

HBRUSH TSpTBXComboBox::CNCtlColor(HDC DC) {
  return SkinCtlColor(DC, FSkinBrush, skncEditFrame, clWindow, clWindowText);
}

// ---------------------------------------------------------------------------------------------
// TSpTBXDockablePanel
// ---------------------------------------------------------------------------------------------

TSpTBXDockablePanel::TSpTBXDockablePanel(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 180, 200);
  SkinManager().AddSkinNotification(this, [this] { Invalidate(); });
}

TSpTBXDockablePanel::~TSpTBXDockablePanel() { SkinManager().RemoveSkinNotification(this); }

void TSpTBXDockablePanel::SetShowCaption(bool Value) {
  FShowCaption = Value;
  Realign();
  Invalidate();
}

void TSpTBXDockablePanel::SetShowCloseButton(bool Value) {
  FShowCloseButton = Value;
  Invalidate();
}

// The caption band is 20 scaled units high, or 0 when hidden.
int TSpTBXDockablePanel::CaptionHeight() const { return FShowCaption ? ScaleValue(20) : 0; }

RECT TSpTBXDockablePanel::CloseButtonRect() const {
  // With no caption or close button the rectangle is empty, so mouse tests never hit it.
  if (!FShowCaption || !FShowCloseButton) return RECT{0, 0, 0, 0};
  int H = CaptionHeight(), S = ScaleValue(16);
  int W = ClientWidth();
  // A 16-unit square 2 units from the right, centred in the caption band.
  return RECT{W - S - ScaleValue(2), (H - S) / 2, W - ScaleValue(2), (H - S) / 2 + S};
}

RECT TSpTBXDockablePanel::AlignRect() {
  RECT R = TCustomControl::AlignRect();
  // Children start below the caption band.
  R.top += CaptionHeight();
  return R;
}

bool TSpTBXDockablePanel::Close() {
  bool CanClose = true;
  // OnCloseQuery can veto; otherwise the panel is hidden before OnClose runs, and the result tells
  // whether it closed.
  if (OnCloseQuery) OnCloseQuery(this, CanClose);
  if (!CanClose) return false;
  SetVisible(false);
  if (OnClose) OnClose(this);
  return true;
}

void TSpTBXDockablePanel::Paint() {
  TCanvas& C = Canvas();
  RECT R = ClientRect();
  C.Brush().SetColor(SkinBodyColor(skncDockablePanel, sknsNormal, clBtnFace));
  C.FillRect(R);
  if (FShowCaption) {
    RECT Cap{0, 0, R.right, CaptionHeight()};
    if (!SpDrawSkinBackground(C, Cap, skncDockablePanelTitleBar, sknsNormal)) {
      C.Brush().SetColor(clInactiveCaption);
      C.FillRect(Cap);
    }
    TSpTBXSkinStatesType St = IsEnabledChain() ? sknsNormal : sknsDisabled;
    C.Font().Assign(Font());
    C.Font().SetColor(SkinTextColor(skncDockablePanelTitleBar, St));
    C.Brush().SetStyle(bsClear);
    // Caption text stops 22 units from the right, leaving room for the close button.
    RECT T{ScaleValue(5), 0, R.right - ScaleValue(22), Cap.bottom};
    C.DrawText(Text(), T, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    C.Brush().SetStyle(bsSolid);
    if (FShowCloseButton) {
      RECT B = CloseButtonRect();
      // The hover background shows only while hot, and the pushed look while the button is held
      // down.
      if (FCloseHot) SpDrawSkinBackground(C, B, skncToolbarItem, FClosePressed ? sknsPushed : sknsHotTrack);
      SpDrawGlyph(C, B, sgClose, SkinTextColor(skncDockablePanelTitleBar, St));
    }
  }
  TCustomControl::Paint();
}

void TSpTBXDockablePanel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  RECT B = CloseButtonRect();
  POINT P{X, Y};
  if (Button == mbLeft && PtInRect(&B, P)) {
    FClosePressed = true;
    Invalidate();
  }
}

void TSpTBXDockablePanel::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  // Closing needs the press and the release both inside the close button.
  if (Button != mbLeft || !FClosePressed) return;
  FClosePressed = false;
  RECT B = CloseButtonRect();
  POINT P{X, Y};
  Invalidate();
  if (PtInRect(&B, P)) Close();
}

void TSpTBXDockablePanel::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  RECT B = CloseButtonRect();
  POINT P{X, Y};
  bool Hot = PtInRect(&B, P) != FALSE;
  if (Hot != FCloseHot) {
    FCloseHot = Hot;
    // Only the close button's rectangle is repainted.
    InvalidateRect(HandleValue(), &B, FALSE);
  }
}

bool TSpTBXDockablePanel::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_MOUSELEAVE && FCloseHot) {
    FCloseHot = false;
    Invalidate();
  }
  return TCustomControl::WndProc(Msg, W, L, Result);
}

// ---------------------------------------------------------------------------------------------
// TSpTBXPopupWindow
// ---------------------------------------------------------------------------------------------

TSpTBXPopupWindow::TSpTBXPopupWindow(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetBounds(0, 0, 329, 90);
}

void TSpTBXPopupWindow::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  // A tool window, always on top; it does not activate unless AllowFocus is set, and it is layered
  // when the alpha is below 255 at creation.
  Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  if (!AllowFocus) Params.ExStyle |= WS_EX_NOACTIVATE;
  if (FAlpha < 255) Params.ExStyle |= WS_EX_LAYERED;
}

void TSpTBXPopupWindow::ShowNoActivate() {
  if (AllowFocus) {
    TForm::SetVisible(true);
    return;
  }
  HWND W = Handle();
  ScaleToMonitorOnce();
  // The form's normal show path is bypassed, so the visible flag and DoShow are set here, and the
  // window is shown and kept topmost without being activated.
  FVisible = true;
  DoShow();
  ShowWindow(W, SW_SHOWNOACTIVATE);
  SetWindowPos(W, HWND_TOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
  UpdateWindow(W);
}

void TSpTBXPopupWindow::SetVisible(bool Value) {
  // Only showing a hidden window that takes no focus goes through ShowNoActivate; hiding and every
  // other case use the form.
  if (Value && !AllowFocus && !FVisible)
    ShowNoActivate();
  else
    TForm::SetVisible(Value);
}

void TSpTBXPopupWindow::SetAlphaBlendValue(int Value) {
  // The alpha is clamped to 0 to 255; before the handle exists it is only stored for CreateParams,
  // and after that the layered style is added on the fly.
  FAlpha = std::clamp(Value, 0, 255);
  if (!HandleAllocated()) return;
  HWND W = HandleValue();
  LONG Ex = GetWindowLongW(W, GWL_EXSTYLE);
  if (!(Ex & WS_EX_LAYERED)) SetWindowLongW(W, GWL_EXSTYLE, Ex | WS_EX_LAYERED);
  SetLayeredWindowAttributes(W, 0, static_cast<BYTE>(FAlpha), LWA_ALPHA);
}

bool TSpTBXPopupWindow::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    case WM_MOUSEACTIVATE:
      if (!AllowFocus) {
        // Clicks on a window that takes no focus do not activate it.
        Result = MA_NOACTIVATE;
        return true;
      }
      break;
    // Erasing is skipped because WM_PAINT fills the whole client area.
    case WM_ERASEBKGND: Result = 1; return true;
    case WM_PAINT: {
      PAINTSTRUCT PS;
      HDC DC = BeginPaint(HandleValue(), &PS);
      RECT R;
      GetClientRect(HandleValue(), &R);
      // The background and frame go through a temporary canvas, then the form canvas is attached
      // to the same DC for OnPaint and detached, with EndPaint called even when the handler
      // throws.
      TCanvas C(DC);
      C.Brush().SetColor(SkinBodyColor(skncPanel, sknsNormal, clBtnFace));
      C.FillRect(R);
      SpDrawPopupFrame(C, R, ScaleValue(CaptionStripHeight), CurrentPPI());
      C.SetHandle(nullptr);
      if (OnPaint) {
        Canvas().SetHandle(DC);
        Canvas().Font().Assign(Font());
        try {
          OnPaint(this);
        } catch (...) {
          Canvas().SetHandle(nullptr);
          EndPaint(HandleValue(), &PS);
          throw;
        }
        Canvas().SetHandle(nullptr);
      }
      EndPaint(HandleValue(), &PS);
      Result = 0;
      return true;
    }
    default:
      // The skin change message is not a constant case label, so it is tested here; the whole
      // window is repainted.
      if (Msg == SkinChangeMessage()) {
        InvalidateRect(HandleValue(), nullptr, TRUE);
        Result = 0;
        return true;
      }
      break;
  }
  return TForm::WndProc(Msg, W, L, Result);
}

void SpDrawPopupFrame(TCanvas& Canvas, const RECT& Client, int CaptionStripHeight, int PPI) {
  // The strip is drawn only when a height is given; the outer frame always is.
  if (CaptionStripHeight > 0) {
    RECT Strip{Client.left, Client.top, Client.right, Client.top + CaptionStripHeight};
    if (!SpDrawSkinBackground(Canvas, Strip, skncPanel, sknsNormal)) {
      Canvas.Brush().SetColor(clBtnFace);
      Canvas.FillRect(Strip);
    }
    // A 50-pixel grip of dots in the centre, 3 pixels from the top.
    int GripW = MulDiv(50, PPI, 96);
    int Left = (Client.left + Client.right - GripW) / 2, Top = Client.top + MulDiv(3, PPI, 96);
    TColor Dark = SkinBodyColor(skncToolbarGrip, sknsNormal, clBtnShadow);
    Canvas.Brush().SetColor(Dark);
    // Each step draws a 2 by 2 dot and another 2 to the right and 3 lower, every 4 pixels; a
    // 50-pixel grip gets 13 pairs.
    for (int X = Left; X + 2 <= Left + GripW; X += 4) {
      RECT D{X, Top, X + 2, Top + 2};
      Canvas.FillRect(D);
      RECT D2{X + 2, Top + 3, X + 4, Top + 5};
      Canvas.FillRect(D2);
    }
  }
  Canvas.Brush().SetColor(static_cast<TColor>(0x808080));
  Canvas.FrameRect(Client);
}
