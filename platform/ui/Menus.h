#pragma once
// Menus: TMenuItem trees shown through a main menu (a form's menu bar) or a popup menu, with
// shortcuts, check marks, radio groups and action links; and the shortcut values (TShortCut)
// that menus and actions share.
//
// Items are components: an item is deleted by its owner or by its parent item, whichever goes
// first. The menu's HMENU is built from the tree when needed and rebuilt after changes; the
// command ids are this layer's own, so WM_COMMAND from any of our windows reaches the item.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/ui/Component.h"
#include "platform/ui/Controls.h"

class TCustomImageList;
class TMenu;

// Key | scShift | scCtrl | scAlt, as stored in settings.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
TShortCut ShortCut(WORD Key, TShiftState Shift);
void ShortCutToKey(TShortCut SC, WORD& Key, TShiftState& Shift);
// "Ctrl+Shift+S", "F5", "Del", "Alt+F4" (English key names).
std::wstring ShortCutToText(TShortCut SC);
TShortCut TextToShortCut(const std::wstring& Text);

class TMenuItem : public TComponent, public TActionClient {
 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;
  std::wstring ClassName() const override { return L"TMenuItem"; }

  const std::wstring& Caption() const { return FCaption; }
  void SetCaption(const std::wstring& Value);
  bool IsLine() const { return FCaption == L"-"; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value) { FGroupIndex = Value; }
  bool AutoCheck = false;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  const std::wstring& Hint() const { return FHint; }
  void SetHint(const std::wstring& Value) { FHint = Value; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);

  TBasicAction* Action() const { return FAction; }
  void SetAction(TBasicAction* Value);
  void ActionChanged(TBasicAction* Sender) override;
  void ActionFreed(TBasicAction* Sender) override;

  // Children
  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int Index) const { return FItems[Index]; }
  TMenuItem* Parent() const { return FParent; }
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  // Removes without deleting.
  void Remove(TMenuItem* Item);
  void Delete(int Index) { Remove(FItems[Index]); }
  // Deletes every child.
  void Clear();
  int IndexOf(const TMenuItem* Item) const;
  int MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }
  // The first child whose caption matches (ampersands ignored, case-insensitive), or null.
  TMenuItem* Find(const std::wstring& ACaption) const;
  // Makes a new child item owned by this item's owner; returns it.
  TMenuItem* AddItem(const std::wstring& ACaption, TNotifyEvent Handler = nullptr, TShortCut SC = 0);
  TMenuItem* AddSeparator() { return AddItem(L"-"); }

  // The action's Execute, or OnClick; AutoCheck toggles the check first.
  virtual void Click();
  // Updates the linked action (OnUpdate) of this item and its children.
  void InitiateAction();
  UINT Command() const { return FCommand; }
  HMENU SubMenuHandle() const { return FSubHandle; }
  TMenu* GetParentMenu() const;

  void GetStringProps(TStringProps& Props) override;

  TNotifyEvent OnClick;

  // Runs the item with this command id (from WM_COMMAND); false when it is not one of ours.
  static bool DispatchCommand(WORD Id);
  static TMenuItem* FindByCommand(WORD Id);

 protected:
  void Notification(TComponent* AComponent) override;

 private:
  friend class TMenu;
  friend class TMainMenu;
  friend class TPopupMenu;
  void Changed();
  void AppendTo(HMENU Menu);
  void FreeSubHandle();
  std::wstring MenuText() const;

  std::wstring FCaption;
  bool FChecked = false;
  bool FRadioItem = false;
  int FGroupIndex = 0;
  bool FEnabled = true;
  bool FVisible = true;
  bool FDefault = false;
  TShortCut FShortCut = 0;
  std::wstring FHint;
  int FImageIndex = -1;
  TBasicAction* FAction = nullptr;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on the root item only
  WORD FCommand = 0;
  HMENU FSubHandle = nullptr;
  HBITMAP FBitmap = nullptr;  // the image shown in the menu, made from the menu's image list
};

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  std::wstring ClassName() const override { return L"TMenu"; }
  TMenuItem* Items() const { return FItems; }
  TCustomImageList* Images() const { return FImages; }
  // Images of the items (ImageIndex), shown beside their captions.
  void SetImages(TCustomImageList* Value);
  HMENU Handle();
  // Finds the item with this shortcut and runs it; true when it ran.
  bool IsShortCut(TShortCut SC);
  TMenuItem* FindItemByShortCut(TShortCut SC) const;
  // Rebuilds the HMENU after a change of the tree.
  virtual void Rebuild();

  // WM_INITMENUPOPUP of any of our windows: sub-menu OnClick and action updates.
  static void DispatchPopup(HMENU Menu);

 protected:
  virtual HMENU CreateMenuHandle() = 0;
  void Notification(TComponent* AComponent) override;
  HMENU FHandle = nullptr;
  TMenuItem* FItems = nullptr;
  TCustomImageList* FImages = nullptr;
};

class TMainMenu : public TMenu {
 public:
  explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
  std::wstring ClassName() const override { return L"TMainMenu"; }
  void Rebuild() override;
  void SetWindowHandle(HWND W) { FWindow = W; }

 protected:
  HMENU CreateMenuHandle() override { return CreateMenu(); }

 private:
  HWND FWindow = nullptr;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
 public:
  explicit TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}
  std::wstring ClassName() const override { return L"TPopupMenu"; }
  // Shows the menu at a screen position and runs the chosen item.
  virtual void Popup(int X, int Y);
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value);
  bool AutoPopup = true;
  TPopupAlignment Alignment = paLeft;
  TNotifyEvent OnPopup;
  // Hook for tests: called with the menu handle instead of tracking it (returns the chosen
  // command id, 0 for none).
  static std::function<UINT(HMENU Menu, int X, int Y)> TrackHook;

 protected:
  HMENU CreateMenuHandle() override { return CreatePopupMenu(); }
  void Notification(TComponent* AComponent) override;

 private:
  TComponent* FPopupComponent = nullptr;
};
