#pragma once
// Docks and toolbars. A dock is a strip along one side of its parent (top, bottom, left,
// right) that lays out the toolbars it holds in rows, sized to them; a toolbar shows its items
// as buttons (image, caption, check state, drop-down arrow), separators and embedded controls,
// and puts what does not fit behind a chevron. The user drags a toolbar by its grip within its
// dock or into another dock that accepts it. Positions and visibility are saved to and
// restored from an ini file by SpTBIniSavePositions / SpTBIniLoadPositions.
//
//   auto* Top = new TSpTBXDock(Form); Top->SetParent(Form); Top->SetPosition(dpTop);
//   auto* Bar = new TSpTBXToolbar(Form); Bar->SetName(L"tbMain"); Bar->SetCaption(L"Main actions");
//   Bar->SetParent(Top);
//   Bar->Items()->Add(new TSpTBXItem(Form))->SetAction(ActRefresh);
#include <functional>
#include <string>
#include <vector>

#include "platform/toolbars/SpTBXItem.h"
#include "platform/ui/Controls.h"

class TSpTBXToolbar;

enum TTBDockPosition { dpTop, dpBottom, dpLeft, dpRight };
enum TTBShrinkMode { tbsmNone, tbsmWrap, tbsmChevron };

using TTBRequestDockEvent = std::function<void(TObject* Sender, TSpTBXToolbar* Bar, bool& Accept)>;

class TSpTBXDock : public TCustomControl {
 public:
  explicit TSpTBXDock(TComponent* AOwner);
  ~TSpTBXDock() override;
  std::wstring ClassName() const override { return L"TSpTBXDock"; }

  TTBDockPosition Position() const { return FPosition; }
  // Also aligns the dock to that side of its parent.
  void SetPosition(TTBDockPosition Value);
  bool Vertical() const { return FPosition == dpLeft || FPosition == dpRight; }
  // Toolbars may be dragged out of and into this dock.
  bool AllowDrag = true;
  // Asked before a toolbar is docked here by the user or by loading positions.
  TTBRequestDockEvent OnRequestDock;
  bool AcceptsToolbar(TSpTBXToolbar* Bar);

  // The toolbars held, in row and position order.
  std::vector<TSpTBXToolbar*> Toolbars() const;
  // Lays the toolbars out again and sizes the dock to them.
  void ArrangeToolbars();
  // The row a point (client coordinates) falls in; the row count for a point past the last row.
  int RowAtPos(POINT P) const;

 protected:
  void Paint() override;
  void AlignControls(RECT& R) override;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 private:
  TTBDockPosition FPosition = dpTop;
  bool FArranging = false;
  std::vector<int> FRowStarts;  // offsets (across the dock) of each row, plus the end
};

class TSpTBXToolbar : public TCustomControl {
 public:
  explicit TSpTBXToolbar(TComponent* AOwner);
  ~TSpTBXToolbar() override;
  std::wstring ClassName() const override { return L"TSpTBXToolbar"; }

  TTBRootItem* Items() const { return FRoot; }
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);

  // The dock the toolbar sits in (its parent), or null.
  TSpTBXDock* CurrentDock() const;
  int DockRow() const { return FDockRow; }
  void SetDockRow(int Value);
  int DockPos() const { return FDockPos; }
  void SetDockPos(int Value);
  // Moves the toolbar into a dock at a row and position (no acceptance test: the caller's).
  void DockTo(TSpTBXDock* Dock, int Row, int Pos);

  // The menu bar look: captions only, sub-menus open on a press, no chevron arrows.
  bool MenuBar() const { return FMenuBar; }
  void SetMenuBar(bool Value);
  TTBShrinkMode ShrinkMode() const { return FShrinkMode; }
  void SetShrinkMode(TTBShrinkMode Value);
  // Shows captions beside images on every item.
  bool ShowCaptions() const { return FShowCaptions; }
  void SetShowCaptions(bool Value);
  // The grip by which the user drags the toolbar (only inside a dock that allows dragging).
  bool ShowGrip() const { return FShowGrip; }
  void SetShowGrip(bool Value);

  // The length (along the toolbar) and thickness it needs to show every item.
  SIZE PreferredSize();
  // Item layout
  TTBCustomItem* ItemAtPos(int X, int Y);
  // The rectangle of a shown item (client coordinates); empty when hidden behind the chevron.
  RECT ItemRect(const TTBCustomItem* Item);
  bool ChevronShown() const { return FChevronShown; }
  RECT ChevronRect() const { return FChevronRect; }
  // Index (in Items) of the first item hidden behind the chevron, or -1.
  int FirstHiddenIndex() const { return FFirstHidden; }
  // Opens a sub-menu item's menu below its button and runs the choice.
  void PopupSubmenu(TTBCustomItem* Item);

  TTBCustomItem* HotItem() const { return FHotItem; }
  // Shows an item as hot (a drop target under a dragged file) or none.
  void SetHotItem(TTBCustomItem* Item);

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  void Paint() override;
  void Resize() override;
  void VisibleChanged() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void Notification(TComponent* AComponent) override;

 public:
  void SetParent(TWinControl* AParent) override;

 private:
  struct TView {
    TTBCustomItem* Item;
    RECT R;
    bool Shown;
  };
  bool IsVertical() const;
  int GripSize() const;
  SIZE ItemSize(TTBCustomItem* It);
  void Layout();
  bool LayoutCurrent() const;
  void ItemsChanged(TTBCustomItem* Item, bool Relayout);
  void DrawItem(TCanvas& C, const TView& V);
  void DragTo(POINT ScreenPos);
  void RelayoutParent();
  void HookFormKeys();
  bool HandleMenuKey(wchar_t Key);
  TTBCustomItem* FindMenuKey(wchar_t Key);
  friend LRESULT CALLBACK MenuBarGetMessageHook(int, WPARAM, LPARAM);
  friend LRESULT CALLBACK MenuBarFormProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  HWND FHookedForm = nullptr;

  TTBRootItem* FRoot;
  TCustomImageList* FImages = nullptr;
  int FDockRow = 0;
  int FDockPos = 0;
  bool FMenuBar = false;
  TTBShrinkMode FShrinkMode = tbsmChevron;
  bool FShowCaptions = false;
  bool FShowGrip = true;
  std::vector<TView> FViews;
  bool FLayoutValid = false;
  SIZE FLayoutSize{-1, -1};  // the size the layout was made for
  bool FChevronShown = false;
  RECT FChevronRect{0, 0, 0, 0};
  int FFirstHidden = -1;
  TTBCustomItem* FHotItem = nullptr;
  TTBCustomItem* FPressedItem = nullptr;
  bool FDragging = false;
  POINT FDragStart{0, 0};
  bool FInPopup = false;
};

// Saves dock, row, position and visibility of every toolbar that OwnerComponent owns (directly
// or through owned components) to the ini file, one section per toolbar: SectionPrefix + the
// toolbar's name, keys "Dock", "DockRow", "DockPos", "Visible". Toolbars without a name are
// skipped. Raises the ini file's error when the file cannot be written.
void SpTBIniSavePositions(TComponent* OwnerComponent, const std::wstring& IniFileName,
                          const std::wstring& SectionPrefix);
// Restores what the save wrote. A toolbar without a section, or whose saved dock does not exist
// or refuses it, keeps its place; a missing or damaged file changes nothing.
void SpTBIniLoadPositions(TComponent* OwnerComponent, const std::wstring& IniFileName,
                          const std::wstring& SectionPrefix);
