/*
 * Implements a hover-aware header panel and the roll panel built on it. TRollPanel puts a TMLPanel
 * header at its top with a button inside it, and both send clicks to HeaderClicked. HeaderClicked
 * flips the state through SetRollState, which records the expanded height, updates the glyph and
 * calls Roll. Roll steps the height by a scaled 100 pixels while pumping messages, then snaps to
 * the exact target. FAnimating covers the whole run, so toggles arriving meanwhile are dropped.
 * FontChanged rescales the header from its 9-point design height.
 */
#include "foundation/ui/RollPanel.h"

#include <cstdlib>

#include "foundation/ui/SpTBXSkinsHelper.h"

// ---------------------------------------------------------------------------------------------
// TMLPanel
// ---------------------------------------------------------------------------------------------

TMLPanel::TMLPanel(TComponent* AOwner) : TSpTBXPanel(AOwner) {
  OnMouseEnter = [this](TObject*) { SetHovering(true); };
  OnMouseLeave = [this](TObject*) { SetHovering(false); };
}

void TMLPanel::SetHovering(bool Value) {
  // Repeated enter or leave notifications change nothing, so the repaint and the callback fire
  // only on a real change.
  if (Value == MouseIsHovering) return;
  MouseIsHovering = Value;
  Invalidate();
  if (OnMouseHitStatusChanged) OnMouseHitStatusChanged(this);
}

void TMLPanel::Paint() {
  TCanvas& C = Canvas();
  RECT R = ClientRect();
  C.Brush().SetColor(EffectiveColor());
  C.FillRect(R);
  C.Font().Assign(Font());
  if (MouseIsHovering) C.Font().SetStyle(C.Font().Style() | fsUnderline);
  TColor Ink = Font().Color();
  // A font colour of clNone leaves the text to the skin's dockable-panel title bar, normal or
  // disabled as the panel is.
  if (Ink == clNone) Ink = SkinTextColor(skncDockablePanelTitleBar, Enabled() ? sknsNormal : sknsDisabled);
  C.Font().SetColor(Ink);
  C.Brush().SetStyle(bsClear);
  C.DrawText(Caption(), R, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// ---------------------------------------------------------------------------------------------
// TRollPanel
// ---------------------------------------------------------------------------------------------

TRollPanel::TRollPanel(TComponent* AOwner) : TSpTBXPanel(AOwner) {
  // The height at creation counts as the expanded height until a collapse records the current one.
  FExpandedHeigth = Height();
  FHeaderHeight = ScaledPixel(22);
  PanelHeader = new TMLPanel(this);
  PanelHeader->SetParent(this);
  PanelHeader->SetAlign(alTop);
  PanelHeader->SetHeight(FHeaderHeight);
  PanelHeader->SetColor(FHeaderColor);
  PanelHeader->SetCursor(crHandPoint);
  PanelHeader->SetTabStop(false);
  PanelHeader->OnClick = [this](TObject*) { HeaderClicked(); };
  PanelHeader->OnMouseHitStatusChanged = [this](TObject*) { HeaderHovered(); };
  PanelButton = new TSpTBXDesktopAlertButton(this);
  PanelButton->SetParent(PanelHeader);
  PanelButton->SetAlign(alRight);
  PanelButton->SetWidth(FHeaderHeight);
  PanelButton->SetCursor(crHandPoint);
  PanelButton->OnClick = [this](TObject*) { HeaderClicked(); };
  PanelButton->Font().SetName(CaptionButtonFont());
  PanelButton->Font().SetStyle(fsBold);
  // The caption starts from the component's name as it stands during construction.
  SetHeaderCaption(L"Header_" + Name());
  FontChanged();
  UpdateGlyph();
}

void TRollPanel::SetHeaderCaption(const std::wstring& Value) {
  FHeaderCaption = Value;
  PanelHeader->SetCaption(Value);
  PanelHeader->Invalidate();
}

void TRollPanel::SetHeaderHeight(int Value) {
  FHeaderHeight = Value;
  PanelHeader->SetHeight(Value);
}

void TRollPanel::SetHeaderColor(TColor Value) {
  FHeaderColor = Value;
  PanelHeader->SetColor(Value);
}

void TRollPanel::SetImageList(TCustomImageList* Value) {
  FImageList = Value;
  PanelButton->Images = Value;
  // Stored indices are checked again against the new list; any that are out of range, or set with
  // no list, become -1.
  FCollapsedImage = ValidImage(FCollapsedImage);
  FExpandedImage = ValidImage(FExpandedImage);
  UpdateGlyph();
}

int TRollPanel::ValidImage(int Index) const {
  return FImageList && Index >= 0 && Index < FImageList->Count() ? Index : -1;
}

void TRollPanel::SetCollapsedImage(int Value) {
  FCollapsedImage = ValidImage(Value);
  // The button is redrawn only when a usable index results; a rejected value is stored as -1
  // without a redraw.
  if (FCollapsedImage >= 0) UpdateGlyph();
}

void TRollPanel::SetExpandedImage(int Value) {
  FExpandedImage = ValidImage(Value);
  if (FExpandedImage >= 0) UpdateGlyph();
}

void TRollPanel::UpdateGlyph() {
  // Without a valid image for the current state, the button falls back to the minimise or restore
  // tool type of the alert button.
  const int Image = FRollState == rsExpanded ? FExpandedImage : FCollapsedImage;
  if (FImageList && Image >= 0) {
    PanelButton->Images = FImageList;
    PanelButton->ImageIndex = Image;
    PanelButton->SetToolType(abtImage);
  } else {
    PanelButton->Images = nullptr;
    PanelButton->ImageIndex = -1;
    PanelButton->SetToolType(FRollState == rsExpanded ? abtMinimize : abtRestore);
  }
  PanelButton->SetCaption(CaptionButtonGlyph(FRollState == rsExpanded ? cgMinimize : cgRestore));
  PanelButton->Invalidate();
}

void TRollPanel::FontChanged() {
  TSpTBXPanel::FontChanged();
  // Does nothing while there is no header to resize.
  if (!PanelHeader) return;
  PanelHeader->Font().Assign(Font());
  PanelHeader->Font().SetStyle(Font().Style() | fsBold);
  const int Size = Font().Size() > 0 ? Font().Size() : 9;
  // The header scales with the font from a 9-point design: FHeaderHeight 22 at a 12-point font
  // gives MulDiv(22, 12, 9) = 29. A size of zero or less counts as 9.
  PanelHeader->SetHeight(MulDiv(FHeaderHeight, Size, 9));
  // A collapsed panel is exactly its header, so it follows the new header height.
  if (FRollState == rsCollapsed) SetHeight(PanelHeader->Height());
  PanelButton->Font().SetSize(Size);
  PanelButton->SetWidth(PanelHeader->Height());
}

void TRollPanel::HeaderHovered() {
  PanelHeader->Font().SetColor(PanelHeader->MouseIsHovering ? HoverTextColor : HeaderTextColor);
  PanelHeader->Invalidate();
}

void TRollPanel::HeaderClicked() {
  // Clicks that arrive while Roll pumps messages are dropped, and they raise no OnHeaderClick.
  if (FAnimating) return;
  SetRollState(FRollState == rsExpanded ? rsCollapsed : rsExpanded);
  if (OnHeaderClick) OnHeaderClick(this);
}

void TRollPanel::SetRollState(TRollpanelState Value) {
  if (Value == FRollState || FAnimating) return;
  // The user may have resized the expanded panel; its current height is what expanding restores
  // later.
  if (FRollState == rsExpanded) FExpandedHeigth = Height();
  FRollState = Value;
  UpdateGlyph();
  Roll();
}

void TRollPanel::Roll() {
  FAnimating = true;
  const int Step = ScaledPixel(100);
  // Example: expanded at 350, header 22, step 100. Collapsing goes 350, 250, 150, 50; the
  // remaining 28 is less than a step, so the panel snaps to 22.
  const int Target = FRollState == rsCollapsed ? HeaderHeight() : FExpandedHeigth;
  TWinControl* P = Parent();
  const bool WithParent = ApplyHeightVariationToParent && P;
  // The parent changes by what the panel changes, from where both stand now.
  const int ParentTarget = WithParent ? P->Height() + (Target - Height()) : 0;
  try {
    // With RollAnimation false the loop is skipped, and both heights jump straight to their
    // targets.
    while (RollAnimation && std::abs(Target - Height()) >= Step) {
      const int D = Target > Height() ? Step : -Step;
      if (WithParent) P->SetHeight(P->Height() + D);
      SetHeight(Height() + D);
      // Each step either runs the owner's hook or processes pending messages so the change gets
      // drawn; a re-entrant toggle from those messages meets FAnimating.
      if (OnAnimationStep)
        OnAnimationStep();
      else
        Application.ProcessMessages();
    }
  } catch (...) {
    // The flag is cleared before rethrowing, so a failed step does not leave the panel refusing
    // every later toggle.
    FAnimating = false;
    throw;
  }
  // The parent goes to the target computed at the start rather than by a last step, so it ends
  // exact even when the panel's final move is shorter than a step.
  if (WithParent) P->SetHeight(ParentTarget);
  SetHeight(Target);
  FAnimating = false;
}
