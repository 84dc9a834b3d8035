#pragma once
// A panel with a clickable header that rolls the panel up to its header and out again, in steps
// of 100 pixels, optionally growing and shrinking its parent by the same amount (the dialogs
// that show more or less of themselves). The header's button shows an image of ImageList, or
// the minimise and restore glyphs of the caption-button font.
//
// The animation ends when the panel itself reaches its height, whether or not the parent follows,
// and ends on the exact heights (panel and parent) whatever the step; a toggle that arrives while
// it runs (the animation pumps messages) is ignored.
#include <string>

#include "foundation/ui/uNotificationPopupForm.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/ImgList.h"

// A skinned panel that tells when the mouse enters or leaves it and underlines its centred
// caption meanwhile.
class TMLPanel : public TSpTBXPanel {
 public:
  explicit TMLPanel(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TMLPanel"; }
  bool MouseIsHovering = false;
  TNotifyEvent OnMouseHitStatusChanged;
  void SetHovering(bool Value);

 protected:
  void Paint() override;
  void TextChanged() override { Invalidate(); }
};

enum TRollpanelState { rsExpanded, rsCollapsed };

class TRollPanel : public TSpTBXPanel {
 public:
  explicit TRollPanel(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TRollPanel"; }

  TRollpanelState RollState() const { return FRollState; }
  void SetRollState(TRollpanelState Value);
  void HeaderClicked();
  bool Animating() const { return FAnimating; }

  const std::wstring& HeaderCaption() const { return FHeaderCaption; }
  void SetHeaderCaption(const std::wstring& Value);
  int HeaderHeight() const { return PanelHeader->Height(); }
  void SetHeaderHeight(int Value);
  TColor HeaderColor() const { return FHeaderColor; }
  void SetHeaderColor(TColor Value);
  TColor HeaderTextColor = clNone;
  TColor HoverTextColor = clNone;
  int ExpandedHeigth() const { return FExpandedHeigth; }
  void SetExpandedHeigth(int Value) { FExpandedHeigth = Value; }
  bool ApplyHeightVariationToParent = false;
  TCustomImageList* ImageList() const { return FImageList; }
  void SetImageList(TCustomImageList* Value);
  int CollapsedImage() const { return FCollapsedImage; }
  void SetCollapsedImage(int Value);
  int ExpandedImage() const { return FExpandedImage; }
  void SetExpandedImage(int Value);
  bool RollAnimation = true;
  TNotifyEvent OnHeaderClick;
  // Runs between two steps of the animation (default: the pending messages).
  std::function<void()> OnAnimationStep;

  TMLPanel* PanelHeader;
  TSpTBXDesktopAlertButton* PanelButton;

 protected:
  void FontChanged() override;
  void UpdateGlyph();
  void HeaderHovered();
  void Roll();
  int ValidImage(int Index) const;

  TCustomImageList* FImageList = nullptr;
  int FCollapsedImage = -1, FExpandedImage = -1;
  TColor FHeaderColor = static_cast<TColor>(0xF0FBFF);
  TRollpanelState FRollState = rsExpanded;
  int FExpandedHeigth = 0;
  std::wstring FHeaderCaption;
  int FHeaderHeight = 22;
  bool FAnimating = false;
};
