#pragma once
// Controls drawn with the skin: panels, labels, push and flat buttons (with a drop-down menu),
// check boxes and radio buttons, dockable panes with a caption bar and a close button, and the
// borderless top-most popup window that notifications are built on.
//
// Text colours: a text control whose Font colour is clNone (the default here) takes its text
// colour from the skin, so a change of skin recolours it; a program that sets a Font colour
// keeps it.
#include <functional>
#include <string>

#include "platform/toolbars/SpTBXItem.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"

// The colour a control shows behind transparent parts: its parent's skinned background.
TColor SpParentBackgroundColor(TControl* Control);

// A panel filled with the skin's panel background (TBXStyleBackground, or no own colour), else
// with its own Color. Children are laid out as in any panel.
class TSpTBXPanel : public TCustomControl {
 public:
  explicit TSpTBXPanel(TComponent* AOwner);
  ~TSpTBXPanel() override;
  std::wstring ClassName() const override { return L"TSpTBXPanel"; }
  // Draws the skin's panel background whatever Color says.
  bool TBXStyleBackground() const { return FTBXStyleBackground; }
  void SetTBXStyleBackground(bool Value);
  // A one-pixel border in the skin's edit-frame colour.
  bool Borders() const { return FBorders; }
  void SetBorders(bool Value);
  RECT AlignRect() override;
  // The colour the panel shows (the skin's or its own).
  TColor EffectiveColor() const;

 protected:
  void Paint() override;

 private:
  bool FTBXStyleBackground = false;
  bool FBorders = false;
};

// The base of the skinned controls that show a caption in a font.
class TSpTBXTextObject : public TCustomControl {
 public:
  explicit TSpTBXTextObject(TComponent* AOwner);
  ~TSpTBXTextObject() override;
  std::wstring ClassName() const override { return L"TSpTBXTextObject"; }
  bool Wrapping() const { return FWrapping; }
  void SetWrapping(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // The text colour in use: the Font colour, or the skin's for this control and state.
  TColor TextColor(TSpTBXSkinComponentsType Component, TSpTBXSkinStatesType State);

 protected:
  void TextChanged() override { Invalidate(); }
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
  void DrawCaption(const RECT& R, TColor Color, UINT ExtraFlags = 0);
  bool FWrapping = false;
  TAlignment FAlignment = taLeftJustify;
  bool FHot = false;
  // A second click in quick succession is a click too (buttons and check boxes), not a double
  // click that would swallow it.
  bool FDblClickAsClick = false;
};

class TSpTBXLabel : public TSpTBXTextObject {
 public:
  explicit TSpTBXLabel(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSpTBXLabel"; }
  // Underlined while the mouse is over it (clickable texts).
  bool Underline = false;
  // The height the caption needs at the current width (wrapping labels).
  int TextHeightForWidth(int Width);

 protected:
  void Paint() override;
};

class TSpTBXButton : public TSpTBXTextObject {
 public:
  explicit TSpTBXButton(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSpTBXButton"; }
  TCustomImageList* Images = nullptr;
  int ImageIndex = -1;
  // Clicking sets this result on the form (a dialog's buttons).
  TModalResult ModalResult = 0;
  // Enter (Default) or Escape (Cancel) in the form clicks the button, through SpDialogKey.
  bool Default = false;
  bool Cancel = false;
  // A menu opened below the button by its arrow (or by the whole button without OnClick).
  TSpTBXPopupMenu* DropDownMenu = nullptr;
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  // Opens DropDownMenu at the lower left corner of the button.
  virtual void DoDropDown();
  void Click() override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool DoKeyDown(WORD& Key, TShiftState Shift) override;
  virtual bool Flat() const { return false; }
  int ArrowWidth() const;
  bool FPushed = false;
  bool FChecked = false;
};

// A flat button: no frame until the mouse is over it; never takes the focus.
class TSpTBXSpeedButton : public TSpTBXButton {
 public:
  explicit TSpTBXSpeedButton(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSpTBXSpeedButton"; }

 protected:
  bool Flat() const override { return true; }
};

class TSpTBXCheckBox : public TSpTBXTextObject {
 public:
  explicit TSpTBXCheckBox(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSpTBXCheckBox"; }
  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState Value);
  bool Checked() const { return FState == cbChecked; }
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  // A click cycles through the grayed state too.
  bool AllowGrayed = false;
  void Click() override;

 protected:
  void Paint() override;
  bool DoKeyDown(WORD& Key, TShiftState Shift) override;
  virtual bool IsRadio() const { return false; }
  TCheckBoxState FState = cbUnchecked;
};

// A radio button: checking one unchecks the radio buttons of the same parent and GroupIndex.
class TSpTBXRadioButton : public TSpTBXCheckBox {
 public:
  explicit TSpTBXRadioButton(TComponent* AOwner) : TSpTBXCheckBox(AOwner) {}
  std::wstring ClassName() const override { return L"TSpTBXRadioButton"; }
  int GroupIndex = 0;
  void Click() override;

 protected:
  bool IsRadio() const override { return true; }
};

// A list box drawn with the skin: lines in the list-item colours, the line under the mouse
// hot-tracked. OnDrawItem, when set, draws a line itself (the canvas carries the skin's brush
// and font colour for the line's state); HotTrackIndex tells which line is hot.
class TSpTBXListBox : public TListBox {
 public:
  explicit TSpTBXListBox(TComponent* AOwner);
  ~TSpTBXListBox() override;
  std::wstring ClassName() const override { return L"TSpTBXListBox"; }
  bool HotTrack = true;
  int HotTrackIndex() const { return FHotIndex; }
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  bool CNDrawItem(DRAWITEMSTRUCT* DIS) override;
  HBRUSH CNCtlColor(HDC DC) override;

 private:
  int FHotIndex = -1;
  TBrush FSkinBrush;
};

// An edit box in the skin's edit colours.
class TSpTBXEdit : public TEdit {
 public:
  explicit TSpTBXEdit(TComponent* AOwner);
  ~TSpTBXEdit() override;
  std::wstring ClassName() const override { return L"TSpTBXEdit"; }

 protected:
  HBRUSH CNCtlColor(HDC DC) override;

 private:
  TBrush FSkinBrush;
};

// An edit box with a button at its right end (browse, clear ...).
class TSpTBXButtonEdit : public TSpTBXPanel {
 public:
  explicit TSpTBXButtonEdit(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSpTBXButtonEdit"; }
  TSpTBXEdit* Edit() const { return FEdit; }
  TSpTBXSpeedButton* EditButton() const { return FButton; }
  std::wstring Text() const override { return FEdit->Text(); }
  void SetText(const std::wstring& Value) override { FEdit->SetText(Value); }

 private:
  TSpTBXEdit* FEdit;
  TSpTBXSpeedButton* FButton;
};

// A combo box whose edit part takes the skin's edit colours.
class TSpTBXComboBox : public TComboBox {
 public:
  explicit TSpTBXComboBox(TComponent* AOwner);
  ~TSpTBXComboBox() override;
  std::wstring ClassName() const override { return L"TSpTBXComboBox"; }

 protected:
  HBRUSH CNCtlColor(HDC DC) override;

 private:
  TBrush FSkinBrush;
};

using TSpTBXCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// A side pane with a caption bar and a close button. Closing hides it (OnCloseQuery may refuse);
// showing it again (SetVisible) reopens it where it was.
class TSpTBXDockablePanel : public TCustomControl {
 public:
  explicit TSpTBXDockablePanel(TComponent* AOwner);
  ~TSpTBXDockablePanel() override;
  std::wstring ClassName() const override { return L"TSpTBXDockablePanel"; }
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool Value);
  bool ShowCloseButton() const { return FShowCloseButton; }
  void SetShowCloseButton(bool Value);
  int CaptionHeight() const;
  RECT CloseButtonRect() const;
  // Asks OnCloseQuery, hides the pane and raises OnClose; false when refused.
  bool Close();
  RECT AlignRect() override;
  TSpTBXCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnClose;

 protected:
  void Paint() override;
  void TextChanged() override { Invalidate(); }
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 private:
  bool FShowCaption = true;
  bool FShowCloseButton = true;
  bool FCloseHot = false;
  bool FClosePressed = false;
};

// A borderless top-most popup window that does not take the focus unless AllowFocus: the
// ground of notification popups. Show it with ShowNoActivate; AlphaBlendValue fades it.
class TSpTBXPopupWindow : public TForm {
 public:
  explicit TSpTBXPopupWindow(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSpTBXPopupWindow"; }
  bool AllowFocus = false;
  // Shows the window in the top-most band without activating it (or takes the focus with
  // AllowFocus).
  void ShowNoActivate();
  void SetVisible(bool Value) override;
  // 0 (transparent) .. 255 (opaque); makes the window layered on first use.
  int AlphaBlendValue() const { return FAlpha; }
  void SetAlphaBlendValue(int Value);
  // Height of the caption strip the window paints at its top (0: none).
  int CaptionStripHeight = 12;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  void CreateParams(TCreateParams& Params) override;

 private:
  int FAlpha = 255;
};

// Enter and Escape for skinned buttons: clicks the visible, enabled default (Enter) or cancel
// (Escape) TSpTBXButton of the form; true when one ran. A dialog form calls it from its
// DialogKey override (the form's own handling knows only TButton).
bool SpDialogKey(TCustomForm* Form, WORD Key, TShiftState Shift);

// Paints what a notification popup shows around its content: the caption strip (skin panel
// background with a grip in its centre) and a grey frame around the client area.
void SpDrawPopupFrame(TCanvas& Canvas, const RECT& Client, int CaptionStripHeight, int PPI);
