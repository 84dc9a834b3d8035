#pragma once
// TListView: the system list view in owner-data mode. The control keeps only the item count,
// the selection and the focus; captions, images and sub-item texts are asked for (OnData) when
// the control draws or measures an item, so a million items cost no more than ten.
//
// Lists that are small and filled by code (an input list of a dialog) can keep their rows in the
// wrapper instead: AddItem/DeleteItem/Item/SortItems store them here and serve them through the
// same owner-data path when OnData is not assigned.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

// One item as the control asks for it (filled by OnData) or as it is stored.
struct TListItem {
  int Index = -1;
  std::wstring Caption;
  std::vector<std::wstring> SubItems;
  int ImageIndex = -1;
  int StateIndex = -1;    // image of the state image list, -1 none
  int OverlayIndex = -1;  // overlay image (0-based, as registered with the image list), -1 none
  bool Cut = false;       // drawn ghosted
  intptr_t Data = 0;
};

enum TItemState : unsigned { isNone = 0, isSelected = 1, isFocused = 2, isHot = 4, isCut = 8 };
using TItemStates = unsigned;
enum TCustomDrawStage { cdPrePaint, cdPostPaint };
enum TDisplayCode { drBounds, drIcon, drLabel, drSelectBounds };

struct TListColumn {
  std::wstring Caption;
  int Width = 100;
  TAlignment Alignment = taLeftJustify;
};

class TListView : public TWinControl {
 public:
  explicit TListView(TComponent* AOwner);
  ~TListView() override;
  std::wstring ClassName() const override { return L"TListView"; }

  // Items ---------------------------------------------------------------------------------------
  int ItemsCount() const { return FCount; }
  // Sets the number of items (owner data); the scroll position and selection are kept where
  // they still fit.
  void SetItemsCount(int Value);
  // Stored rows (used when OnData is not assigned).
  int AddItem(const TListItem& Item);
  void DeleteItem(int Index);
  void ClearItems();
  TListItem& Item(int Index) { return FStored.at(static_cast<size_t>(Index)); }
  void SortItems(const std::function<bool(const TListItem& A, const TListItem& B)>& Less);
  // The item as the control would show it (from OnData or the stored rows).
  TListItem GetItem(int Index);

  // Look ----------------------------------------------------------------------------------------
  TViewStyle ViewStyle() const { return FViewStyle; }
  void SetViewStyle(TViewStyle Value);
  void AddColumn(const std::wstring& Caption, int Width, TAlignment Alignment = taLeftJustify);
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  TListColumn Column(int Index) const { return FColumns.at(static_cast<size_t>(Index)); }
  void SetColumnWidth(int Index, int Width);
  int ColumnWidth(int Index) const;
  // Width of the columns of the list style. The control is never left to measure it: some
  // list views measure every item's label for it, which asks the owner for all items.
  int ListColumnWidth() const { return FListColumnWidth; }
  void SetListColumnWidth(int Value);
  bool ShowColumnHeaders() const { return FShowColumnHeaders; }
  void SetShowColumnHeaders(bool Value);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool RowSelect() const { return FRowSelect; }
  void SetRowSelect(bool Value);
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value);
  bool DoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value);
  TCustomImageList* SmallImages() const { return FSmallImages; }
  void SetSmallImages(TCustomImageList* Value);
  TCustomImageList* LargeImages() const { return FLargeImages; }
  void SetLargeImages(TCustomImageList* Value);
  TCustomImageList* StateImages() const { return FStateImages; }
  void SetStateImages(TCustomImageList* Value);

  // Selection, focus, geometry ---------------------------------------------------------------------
  int ItemFocused() const;
  void SetItemFocused(int Index);
  bool Selected(int Index) const;
  void SetSelected(int Index, bool Value);
  int SelCount() const;
  void ClearSelection();
  void SelectAll();
  // The item at a client point, -1 none.
  int GetItemAt(int X, int Y) const;
  RECT DisplayRect(int Index, TDisplayCode Code) const;
  void MakeVisible(int Index, bool PartialOK);
  void Scroll(int DX, int DY);
  int TopItem() const;
  POINT ViewOrigin() const;
  void UpdateItems(int First, int Last);
  void BeginUpdate();
  void EndUpdate();
  // Only while drawing (custom-draw events).
  TCanvas& Canvas() { return FCanvas; }

  // Events --------------------------------------------------------------------------------------
  std::function<void(TListView* Sender, TListItem& Item)> OnData;
  std::function<void(TListView* Sender, int StartIndex, int EndIndex)> OnDataHint;
  // Type-ahead of the control: the index of the first item from Start on whose caption starts
  // with Text (-1 none). Without it the control searches the captions itself.
  std::function<void(TListView* Sender, const std::wstring& Text, int Start, int& Index)> OnDataFind;
  // Before an item is drawn (the canvas font and brush colour become its text and background
  // colours) and after it is drawn. DefaultDraw false: the owner drew it all. Clearing
  // isSelected or isFocused in State before the paint makes the control draw the item as
  // neither (owners that keep the selection themselves).
  std::function<void(TListView* Sender, TCanvas& Canvas, int Index, TItemStates& State, TCustomDrawStage Stage,
                     bool& DefaultDraw)>
      OnCustomDrawItem;
  std::function<void(TListView* Sender, int Index)> OnChange;  // -1: many items at once
  std::function<void(TListView* Sender, int Index, bool Selected)> OnSelectItem;
  std::function<void(TListView* Sender, int Index, std::wstring& InfoTip)> OnInfoTip;
  std::function<void(TListView* Sender, int Column)> OnColumnClick;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;
  void DestroyWnd() override;
  bool CNNotify(NMHDR* Header, LRESULT& Result) override;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
  void ColorChanged() override;
  void FontChanged() override;
  void Notification(TComponent* AComponent) override;

 private:
  DWORD ViewStyleBits() const;
  void ApplyStyle();
  void ApplyImages();
  void ApplyColors();
  void ApplyColumns();
  TItemStates StateOf(int Index, UINT CDState) const;
  // Hands the count to the window. Some list views measure every item when the count grows from
  // nothing or the layout changes: the window is given one item first, and layout changes run
  // with no items (focus, selection and scroll position are put back afterwards).
  void PushCount();
  void WithoutItems(const std::function<void()>& Change);
  // A window not shown yet holds one item; the count follows once it is visible.
  void FlushCount() const;
  mutable bool FCountPending = false;
  bool FArranging = false;  // re-arranging after a size change
  int FCount = 0;
  std::vector<TListItem> FStored;
  std::vector<TListColumn> FColumns;
  TViewStyle FViewStyle = vsList;
  bool FShowColumnHeaders = true;
  bool FMultiSelect = true;
  bool FRowSelect = false;
  bool FHideSelection = false;
  bool FDoubleBuffered = true;
  TCustomImageList* FSmallImages = nullptr;
  TCustomImageList* FLargeImages = nullptr;
  TCustomImageList* FStateImages = nullptr;
  TCanvas FCanvas;
  TListItem FDisp;  // the item last given to the control (its text must outlive the notification)
  std::wstring FDispText;
  int FUpdating = 0;
  int FListColumnWidth = 150;
};
