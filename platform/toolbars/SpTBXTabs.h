#pragma once
// A tab set: a row of tabs drawn with the skin, above or below what it switches, with close
// buttons, images (a lock for locked tabs), bold captions, reordering by dragging, a chevron
// for tabs that do not fit, and the tab under the mouse for context menus.
//
//   auto* Tabs = new TSpTBXTabSet(Form); Tabs->SetParent(Panel); Tabs->SetAlign(alBottom);
//   Tabs->Add(L"C:\\")->SetFontBold(true);
//   Tabs->OnActiveTabChange = [](TObject*, int Index) { ... };
//   Tabs->OnTabCloseButtonClick = [](TObject*, TSpTBXTabItem* Tab) { ... };  // else it closes
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/ImgList.h"

enum TSpTBXTabPosition { ttpTop, ttpBottom };
enum TSpTBXTabCloseButton { tcbNone, tcbActive, tcbAll };

class TSpTBXTabSet;

class TSpTBXTabItem : public TComponent {
 public:
  explicit TSpTBXTabItem(TSpTBXTabSet* ATabSet);
  std::wstring ClassName() const override { return L"TSpTBXTabItem"; }
  const std::wstring& Caption() const { return FCaption; }
  void SetCaption(const std::wstring& Value);
  const std::wstring& Hint() const { return FHint; }
  void SetHint(const std::wstring& Value) { FHint = Value; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  bool FontBold() const { return FFontBold; }
  void SetFontBold(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TSpTBXTabSet* TabSet() const { return FTabSet; }
  int Index() const;
  void GetStringProps(TStringProps& Props) override;

 private:
  friend class TSpTBXTabSet;
  TSpTBXTabSet* FTabSet;
  unsigned FChosen = 0;  // when the tab was last made active (the tab set's count then)
  std::wstring FCaption;
  std::wstring FHint;
  int FImageIndex = -1;
  bool FFontBold = false;
  bool FVisible = true;
};

class TSpTBXTabSet : public TCustomControl {
 public:
  explicit TSpTBXTabSet(TComponent* AOwner);
  ~TSpTBXTabSet() override;
  std::wstring ClassName() const override { return L"TSpTBXTabSet"; }

  // Tabs
  int Count() const { return static_cast<int>(FTabs.size()); }
  TSpTBXTabItem* Tabs(int Index) const { return FTabs[Index]; }
  TSpTBXTabItem* Add(const std::wstring& Caption);
  TSpTBXTabItem* Insert(int Index, const std::wstring& Caption);
  // Deletes the tab; the active index follows the tab that was active (or -1 when it was that
  // one; the owner then chooses). No event is raised.
  void Delete(int Index);
  void Clear();
  // Moves a tab (the active tab stays active); raises OnTabMoved.
  void Move(int FromIndex, int ToIndex);
  int IndexOf(const TSpTBXTabItem* Tab) const;

  // The active tab, -1 for none. Setting it raises OnActiveTabChange when it changes.
  int ActiveTabIndex() const { return FActiveTabIndex; }
  void SetActiveTabIndex(int Value);

  // Appearance
  TSpTBXTabPosition TabPosition() const { return FTabPosition; }
  void SetTabPosition(TSpTBXTabPosition Value);
  TSpTBXTabCloseButton TabCloseButton() const { return FTabCloseButton; }
  void SetTabCloseButton(TSpTBXTabCloseButton Value);
  // Tabs shrink so that all of them fit (else the ones that do not fit go behind a chevron).
  bool TabAutoFit() const { return FTabAutoFit; }
  void SetTabAutoFit(bool Value);
  int TabMaxSize() const { return FTabMaxSize; }
  void SetTabMaxSize(int Value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  // Tabs can be dragged to another place in the row.
  bool TabDragReorder = true;
  // Room kept free before the first tab and after the last one (96-dpi pixels), for controls
  // that share the strip (the ribbon's File button and its own items).
  int TabsStartMargin = 0;
  int TabsEndMargin = 0;

  // Hit testing (client coordinates).
  int GetTabAtPos(int X, int Y);
  RECT TabRect(int Index);          // empty when the tab is not shown
  RECT CloseButtonRect(int Index);  // empty when it has no close button
  bool ChevronShown();

  // Events. Besides these, the owner's tab menu, double click and middle click come through the
  // control's own OnContextPopup (its MousePos goes to GetTabAtPos), OnDblClick and OnMouseUp;
  // with OnDblClick set, the second press of a double click leaves the tabs as they are.
  std::function<void(TObject* Sender, int TabIndex)> OnActiveTabChange;
  // The close button of a tab was clicked; without a handler the tab is deleted and, when it was
  // the active one, the remaining tab made active most recently becomes active (the first tab
  // when none was ever chosen); closing another tab leaves the active tab as it is.
  std::function<void(TObject* Sender, TSpTBXTabItem* Tab)> OnTabCloseButtonClick;
  std::function<void(TObject* Sender, int FromIndex, int ToIndex)> OnTabMoved;
  // After a tab has been painted (the owner draws extra marks on it).
  std::function<void(TObject* Sender, TCanvas& Canvas, const RECT& R, int Index, bool Active)> OnDrawTabItem;

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
  // Besides its own caption and hint: "Tabs[i].Caption" and "Tabs[i].Hint" of every tab that has
  // no name (a named tab is reached by its own name, below the tab set's).
  void GetStringProps(TStringProps& Props) override;

 protected:
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void Notification(TComponent* AComponent) override;

 private:
  friend class TSpTBXTabItem;
  void Changed();
  void Layout();
  bool HasCloseButton(int Index) const;
  int TextWidth(const TSpTBXTabItem* Tab);
  void ShowChevronMenu();

  std::vector<TSpTBXTabItem*> FTabs;
  std::vector<RECT> FRects;
  bool FLayoutValid = false;
  bool FChevron = false;
  RECT FChevronRect{0, 0, 0, 0};
  int FActiveTabIndex = -1;
  unsigned FChooseCount = 0;
  TSpTBXTabPosition FTabPosition = ttpTop;
  TSpTBXTabCloseButton FTabCloseButton = tcbNone;
  bool FTabAutoFit = false;
  int FTabMaxSize = 0;
  TCustomImageList* FImages = nullptr;
  int FHotTab = -1;
  bool FHotClose = false;
  int FPressedTab = -1;
  bool FPressedClose = false;
  bool FDragging = false;
  POINT FDownPos{0, 0};
};

class TSpTBXTabSheet;

// Tabs with pages: the tab set along one edge and, in the rest, the page of the active tab
// (the ribbon's tabs, the main window's pane sheets).
class TSpTBXTabControl : public TCustomControl {
 public:
  explicit TSpTBXTabControl(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSpTBXTabControl"; }
  TSpTBXTabSet* TabSet() const { return FTabSet; }
  // A new tab and its page (owned by this control's owner).
  TSpTBXTabSheet* AddPage(const std::wstring& Caption);
  int PageCount() const { return static_cast<int>(FPages.size()); }
  TSpTBXTabSheet* Pages(int Index) const { return FPages[Index]; }
  // -1: no tab active and no page shown (a collapsed ribbon).
  int ActiveTabIndex() const { return FTabSet->ActiveTabIndex(); }
  void SetActiveTabIndex(int Value) { FTabSet->SetActiveTabIndex(Value); }
  TSpTBXTabSheet* ActivePage() const;
  void SetTabPosition(TSpTBXTabPosition Value);
  // The height of the tab strip alone.
  int TabStripHeight() const { return FTabSet->Height(); }
  std::function<void(TObject* Sender, int TabIndex)> OnActiveTabChange;
  // The inner tab set has no name: its tabs are "Tabs[i].Caption" and "Tabs[i].Hint" here.
  void GetStringProps(TStringProps& Props) override;

 protected:
  void Notification(TComponent* AComponent) override;

 private:
  void ShowActivePage();
  TSpTBXTabSet* FTabSet;
  std::vector<TSpTBXTabSheet*> FPages;
};

class TSpTBXTabSheet : public TCustomControl {
 public:
  explicit TSpTBXTabSheet(TComponent* AOwner);
  ~TSpTBXTabSheet() override;
  std::wstring ClassName() const override { return L"TSpTBXTabSheet"; }
  TSpTBXTabItem* Item = nullptr;

 protected:
  void Paint() override;
};
