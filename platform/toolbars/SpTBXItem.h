#pragma once
// Toolbar and menu items: one tree of items that a toolbar shows as buttons and a popup menu (or
// a sub-menu of a toolbar button) shows as menu lines, so a command looks the same wherever it
// appears. An item linked to an action takes its caption, hint, image, check mark, enabled and
// visible state and shortcut from it, and runs it when clicked.
//
//   auto* Copy = new TSpTBXItem(Form);            // owned by the form
//   Copy->SetAction(ActCopy);
//   Toolbar->Items()->Add(Copy);                  // shown on the toolbar
//   auto* Edit = new TSpTBXSubmenuItem(Form);     // a drop-down button / sub-menu
//   Edit->SetCaption(L"&Edit");
//   Edit->Add(new TSpTBXItem(Form))->SetAction(ActPaste);
//
// Items are components: the owner deletes them; a parent item only lists its children (an item
// removed from its parent is not deleted).
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ActnList.h"
#include "platform/ui/Component.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

class TTBCustomItem;
class TSpTBXPopupMenu;

// Sender, and whether the pop-up comes from a linked item (always false here).
using TTBPopupEvent = std::function<void(TTBCustomItem* Sender, bool FromLink)>;

enum TTBItemDisplayMode { nbdmDefault, nbdmImageAndText, nbdmTextOnly, nbdmImageOnly };

class TTBCustomItem : public TComponent, public TActionClient {
 public:
  explicit TTBCustomItem(TComponent* AOwner);
  ~TTBCustomItem() override;
  std::wstring ClassName() const override { return L"TTBCustomItem"; }

  const std::wstring& Caption() const { return FCaption; }
  void SetCaption(const std::wstring& Value);
  const std::wstring& Hint() const { return FHint; }
  void SetHint(const std::wstring& Value) { FHint = Value; }
  // "Caption" and "Hint", so that a form's translation re-texts its menus and toolbar buttons.
  void GetStringProps(TStringProps& Props) override;
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  // A radio item shows a dot instead of a check mark; checking an item of a group (GroupIndex
  // > 0) unchecks the other items of its parent in that group.
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value) { FGroupIndex = Value; }
  bool AutoCheck = false;
  TTBItemDisplayMode DisplayMode() const { return FDisplayMode; }
  void SetDisplayMode(TTBItemDisplayMode Value);
  // On a toolbar: a sub-menu item shows a split button (the body runs Click, the arrow opens
  // the sub-menu) instead of one button that opens the sub-menu.
  bool DropdownCombo() const { return FDropdownCombo; }
  void SetDropdownCombo(bool Value);
  // Images of this item's sub-menu (default: the toolbar's or popup menu's images).
  TCustomImageList* SubMenuImages = nullptr;
  // On a toolbar: a drawn symbol (a TSpTBXGlyphKind of SpTBXSkins.h) in the item's text colour in
  // place of an image, -1 for none. Drawn, not a character: the face of the toolbar may not have
  // the arrows and crosses a font would need, and drawn they follow the skin and the scale.
  int Glyph = -1;

  TBasicAction* Action() const { return FAction; }
  void SetAction(TBasicAction* Value);
  void ActionChanged(TBasicAction* Sender) override;
  void ActionFreed(TBasicAction* Sender) override;

  // Children
  int Count() const { return static_cast<int>(FItems.size()); }
  TTBCustomItem* Items(int Index) const { return FItems[Index]; }
  TTBCustomItem* Parent() const { return FParent; }
  // Appends an item and returns it.
  TTBCustomItem* Add(TTBCustomItem* Item);
  void Insert(int Index, TTBCustomItem* Item);
  // Removes without deleting.
  void Remove(TTBCustomItem* Item);
  // Removes and deletes every child.
  void Clear();
  int IndexOf(const TTBCustomItem* Item) const;

  virtual bool IsSeparator() const { return false; }
  // Whether the item opens a sub-menu when it is clicked.
  virtual bool IsSubmenu() const { return !FItems.empty(); }
  // A control shown in place of the item on a toolbar (edit and combo items), or null.
  virtual TControl* ItemControl() { return nullptr; }

  // The action's Execute, else OnClick; AutoCheck toggles the check first.
  virtual void Click();
  // Runs OnPopup (a sub-menu about to open: fill it now) and updates the children's actions.
  void DoPopup();

  TNotifyEvent OnClick;
  TTBPopupEvent OnPopup;
  // Whoever shows the tree (a toolbar) is told of every change below its root.
  std::function<void(TTBCustomItem* Item, bool Relayout)> OnChanged;

 protected:
  void Notification(TComponent* AComponent) override;
  // Tells the root's listener: Relayout when sizes may change, else a repaint is enough.
  void Changed(bool Relayout);
  void UncheckGroup();

 private:
  std::wstring FCaption;
  std::wstring FHint;
  int FImageIndex = -1;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  TShortCut FShortCut = 0;
  bool FRadioItem = false;
  int FGroupIndex = 0;
  TTBItemDisplayMode FDisplayMode = nbdmDefault;
  bool FDropdownCombo = false;
  TBasicAction* FAction = nullptr;
  std::vector<TTBCustomItem*> FItems;
  TTBCustomItem* FParent = nullptr;
};

// The root of a toolbar's or a popup menu's items.
class TTBRootItem : public TTBCustomItem {
 public:
  explicit TTBRootItem(TComponent* AOwner) : TTBCustomItem(AOwner) {}
  std::wstring ClassName() const override { return L"TTBRootItem"; }
};

class TTBItem : public TTBCustomItem {
 public:
  explicit TTBItem(TComponent* AOwner) : TTBCustomItem(AOwner) {}
  std::wstring ClassName() const override { return L"TTBItem"; }
};

class TSpTBXItem : public TTBItem {
 public:
  explicit TSpTBXItem(TComponent* AOwner) : TTBItem(AOwner) {}
  std::wstring ClassName() const override { return L"TSpTBXItem"; }
};

// An item that always opens a sub-menu (also while it has no children yet: OnPopup fills it).
class TSpTBXSubmenuItem : public TSpTBXItem {
 public:
  explicit TSpTBXSubmenuItem(TComponent* AOwner) : TSpTBXItem(AOwner) {}
  std::wstring ClassName() const override { return L"TSpTBXSubmenuItem"; }
  bool IsSubmenu() const override { return true; }
};

// A sub-menu listing the registered skins as radio items, the current one checked; choosing one
// makes it the current skin. Its lines are rebuilt each time it opens (and by Recreate).
class TSpTBXSkinGroupItem : public TSpTBXSubmenuItem {
 public:
  explicit TSpTBXSkinGroupItem(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSpTBXSkinGroupItem"; }
  void Recreate();
  // Runs after a skin was chosen here (and made current).
  TNotifyEvent OnSkinChange;
  // Orders (or filters) the skin manager's names before the items are made.
  std::function<void(std::vector<std::wstring>& Names)> OnFillStrings;
};

class TSpTBXSeparatorItem : public TTBCustomItem {
 public:
  explicit TSpTBXSeparatorItem(TComponent* AOwner) : TTBCustomItem(AOwner) {}
  std::wstring ClassName() const override { return L"TSpTBXSeparatorItem"; }
  bool IsSeparator() const override { return true; }
};

// A control on a toolbar (an edit box, a combo box ...). The item owns nothing: the control
// belongs to its owner as usual; the toolbar parents and places it.
class TTBControlItem : public TTBCustomItem {
 public:
  explicit TTBControlItem(TComponent* AOwner) : TTBCustomItem(AOwner) {}
  std::wstring ClassName() const override { return L"TTBControlItem"; }
  TControl* Control() const { return FControl; }
  void SetControl(TControl* Value);
  TControl* ItemControl() override { return FControl; }

 protected:
  void Notification(TComponent* AComponent) override;

 private:
  TControl* FControl = nullptr;
};

// An edit box on a toolbar (its TEdit is made with the item's owner).
class TSpTBXEditItem : public TTBControlItem {
 public:
  explicit TSpTBXEditItem(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSpTBXEditItem"; }
  class TEdit* Edit() const {
    return FEdit;
  }
  std::wstring Text() const;
  void SetText(const std::wstring& Value);
  void SetEditWidth(int Value);

 private:
  class TEdit* FEdit = nullptr;
};

// A drop-down list on a toolbar.
class TSpTBXComboBoxItem : public TTBControlItem {
 public:
  explicit TSpTBXComboBoxItem(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSpTBXComboBoxItem"; }
  class TComboBox* ComboBox() const {
    return FCombo;
  }
  void SetEditWidth(int Value);

 private:
  class TComboBox* FCombo = nullptr;
};

// ---- Popup menus --------------------------------------------------------------------------

// How a menu line of an item is laid out and drawn; shared by popup menus and the toolbars'
// chevron menus.
struct TSpTBXMenuMetrics {
  int ItemHeight = 22;
  int SeparatorHeight = 7;
  int GutterWidth = 26;  // image or check mark
  int ArrowWidth = 18;   // sub-menu arrow
  int ShortCutGap = 24;
};

// Shows an item tree as a popup menu drawn with the skin and returns the item chosen (its
// Click has not run yet), or null when the menu was dismissed. Exclude (screen coordinates, may
// be null) is kept uncovered, as for a drop-down below a button.
// FirstIndex skips the root's first items (a toolbar's chevron shows only what did not fit).
TTBCustomItem* SpTrackItemMenu(TTBCustomItem* Root, TCustomImageList* Images, POINT ScreenPos, const RECT* Exclude,
                               bool AlignRight = false, int FirstIndex = 0);

class TSpTBXPopupMenu : public TPopupMenu {
 public:
  explicit TSpTBXPopupMenu(TComponent* AOwner);
  ~TSpTBXPopupMenu() override;
  std::wstring ClassName() const override { return L"TSpTBXPopupMenu"; }
  // The items shown (the TMenuItem tree of TPopupMenu is not used by this class).
  TTBRootItem* Items() const { return FRoot; }
  TCustomImageList* Images() const { return FImagesList; }
  void SetImages(TCustomImageList* Value) { FImagesList = Value; }
  // Shows the menu at a screen position (OnPopup first) and runs the chosen item.
  void Popup(int X, int Y) override;
  // The same, keeping Exclude uncovered; returns the item that ran, or null.
  TTBCustomItem* PopupEx(int X, int Y, const RECT* Exclude);
  TNotifyEvent OnClosePopup;

  // Hook for tests: called with the menu handle that would be tracked (its items carry the
  // states and captions shown) instead of tracking it; returns the command of the item to run
  // (SpMenuItemCommand) or 0.
  static std::function<UINT(HMENU Menu, POINT Pos)> TrackHook;

 private:
  TTBRootItem* FRoot;
  TCustomImageList* FImagesList = nullptr;
};

// Called whenever the menu loop of SpTrackItemMenu waits for input (a menu bar watches the mouse
// from here to switch to a neighbouring menu). Set and cleared by its user.
extern std::function<void()> SpMenuIdleHandler;

// For tests and the track hook: the item of a command of the menu being tracked, and the
// command of an item in it (0 when it is not shown).
TTBCustomItem* SpMenuItemOfCommand(UINT Command);
UINT SpMenuItemCommand(const TTBCustomItem* Item);
// The text a menu line shows for an item: its caption and, after a tab, its shortcut.
std::wstring SpMenuItemText(const TTBCustomItem* Item);
