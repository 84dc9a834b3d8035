#pragma once
// The views of a panel's list: one frame (TfrmLVSyncsManager) that holds the three list
// controls a panel can show its items in, the report tree, the thumbnail grid and the system
// list view, and shows one of them for each of the five view modes.
//
// Why it is shaped so:
// - The three controls are virtual: they hold an item count and nothing per item. Texts,
//   images, colours and the selection are asked for through the manager's events, which the
//   panel answers from its current model. The selection lives in the model; a control's own
//   selection is never drawn.
// - The manager talks to the active control only through an adapter (TfrmLVSyncBase), so that
//   models and panel see one list with one count, one focused index, one scroll offset and one
//   set of item rectangles whatever the mode.
// - What the three controls share is done here once: painting with the panel's colours (in
//   frmLVSyncsPaint.cpp), check boxes, hot tracking and single-click activation, the rubber band,
//   type-ahead, long press and the rename box.
// - The rules that need no window (colours of an item, the type-ahead walk, the rename box's
//   bounds and selection steps, the rubber band's bookkeeping) are free functions, tested alone.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/list/uBaseFrmLVModel.h"
#include "platform/thumbview/rkView.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Menus.h"
#include "platform/vtree/VirtualTrees.h"

class TQZColumnHeader;
class TSpTBXButtonEdit;
class TSelRectForm;

// The five view modes of a panel, in the order the settings store them.
enum TLVViewMode { vmReport, vmReportLarge, vmIcon, vmList, vmThumbs };

// Messages and timers of the manager's window.
constexpr UINT WM_QZ_NEWITEMSCOUNT = 1582;  // WParam: the new item count (a running search)
constexpr UINT_PTR HoverSelectTimerId = 1;
constexpr UINT_PTR TypeAheadTimerId = 2;
constexpr UINT_PTR ThumbHintTimerId = 3;  // the mouse rests on a cell of the thumbnail view

// ---------------------------------------------------------------------------------------------
// Rules without a window

// What decides how one item is drawn.
struct TItemPaintInput {
  bool CustomColors = false;  // [Colors] "UserColor" or "ImmersiveSkin"
  bool OddLines = false;      // [Colors] "OddLine" (report tree only)
  bool SelectedBold = false;  // [Colors] "SelectedBold"
  bool UnderlineFolders = false;
  bool OddRow = false;
  bool Selected = false;
  bool Focused = false;
  bool Bolded = false;  // the drop target
  bool Folder = false;
  bool Compressed = false;
  bool HasColorEvent = false;       // whether the panel answers the custom colour at all
  TColor CustomColor = 0x1FFFFFFF;  // its answer; 0x1FFFFFFF: none
  TFontStyles BaseStyle = 0;
  // The manager's colours.
  TColor Window = clWindow, Text = clWindowText, Selection = clHighlightText, BackSelection = clHighlight,
         CurrText = clHighlightText, CurrBack = clHighlight, Odd = clWindow, Compressed_ = clBlue;
};
struct TItemPaint {
  TColor Background = clWindow;
  TColor TextColor = clWindowText;
  TFontStyles Style = 0;
};
TItemPaint ResolveItemPaint(const TItemPaintInput& In);

// Type-ahead: the first item, walking once from Start (wrapping at the end), whose column-0
// text starts with Buffer, compared without case in the user's locale; -1 when none or when the
// list is empty. Start: the focused index, the one after it for a new search (one character),
// 0 when nothing is focused.
int TypeAheadStart(int Focused, int Count, size_t BufferLength);
int TypeAheadFind(int Count, int Start, const std::wstring& Buffer, const std::function<std::wstring(int)>& TextOf);

// The rename box's bounds in the frame: the label rectangle (control coordinates) widened to
// 180 pixels (scaled) around its centre in the icon modes, no wider than the frame, moved into
// the frame and kept inside it.
RECT FitRenameBox(RECT Label, TLVViewMode Mode, POINT ControlOrigin, int FrameClientWidth, int MinIconWidth);

// One step of the rename box's selection: Tag 1 selects the base name, 2 the extension, 0 all;
// folders and names without a base name select all. Returns the new tag; SelStart/SelLength are
// the characters to select.
int EditLabelSelectionStep(const std::wstring& Text, bool IsFolder, int Tag, int& SelStart, int& SelLength);

// The rubber band moved: Previous are the items it covered, Now those it covers. Items that
// left it get their snapshot state back, every item under it is selected. Calls Set(Item, State).
void UpdateSelRectItems(const std::vector<int>& Previous, const std::vector<int>& Now,
                        const std::vector<bool>& SnapShot, const std::function<void(int, bool)>& Set);

// The detail text of a large report row without a tooltip: "Title: text" per non-empty column,
// joined by CR LF.
std::wstring LargeReportLines(const std::vector<std::wstring>& Titles, const std::vector<std::wstring>& Texts);

// ---------------------------------------------------------------------------------------------
// Adapters: the same list operations over each control.

class TfrmLVSyncBase {
 public:
  virtual ~TfrmLVSyncBase() = default;
  virtual int GetItemsCount() = 0;
  virtual void SetItemsCount(int Value) = 0;
  virtual int GetFocusedItemIndex() = 0;
  virtual void SetFocusedItemIndex(int Value) = 0;
  virtual POINT GetOffsetXY() = 0;
  virtual void SetOffsetXY(POINT Value) = 0;
  virtual void ApplyViewMode(TLVViewMode Mode) = 0;
  virtual void RepaintItem(int ItemIndex) = 0;
  virtual void RepaintAll() = 0;
  virtual RECT GetDisplayRect(unsigned ItemIndex) = 0;
  virtual int GetItemAt(int X, int Y) = 0;
  virtual void MakeVisible(int ItemIndex, bool Partial) = 0;
  virtual void SetVertOffset(int Y) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual POINT ClientToScreen(POINT P) = 0;
  virtual POINT ScreenToClient(POINT P) = 0;
  virtual RECT GetLabelRect(int ItemIndex) = 0;
  virtual void ApplyTextScale(int OldScalePercent, int NewScalePercent) = 0;
  virtual TWinControl* Control() = 0;
  // See TListModelView::LayOutScrollBars.
  virtual void LayOutScrollBars() {}
};

class TfrmLVVTVSync : public TfrmLVSyncBase {
 public:
  explicit TfrmLVVTVSync(TVirtualDrawTree* VTV) : FVTV(VTV) {}
  int GetItemsCount() override { return static_cast<int>(FVTV->RootNodeCount()); }
  void SetItemsCount(int Value) override { FVTV->SetRootNodeCount(static_cast<unsigned>(std::max(0, Value))); }
  int GetFocusedItemIndex() override;
  void SetFocusedItemIndex(int Value) override;
  POINT GetOffsetXY() override { return FVTV->OffsetXY(); }
  void SetOffsetXY(POINT Value) override { FVTV->SetOffsetXY(Value); }
  void ApplyViewMode(TLVViewMode Mode) override;
  void RepaintItem(int ItemIndex) override;
  void RepaintAll() override { FVTV->Invalidate(); }
  RECT GetDisplayRect(unsigned ItemIndex) override;
  int GetItemAt(int X, int Y) override;
  void MakeVisible(int ItemIndex, bool Partial) override;
  void SetVertOffset(int Y) override { FVTV->SetOffsetY(Y); }
  void BeginUpdate() override { FVTV->BeginUpdate(); }
  void EndUpdate() override { FVTV->EndUpdate(); }
  void LayOutScrollBars() override { FVTV->LayOutScrollBarsNow(); }
  POINT ClientToScreen(POINT P) override { return FVTV->ClientToScreen(P); }
  POINT ScreenToClient(POINT P) override { return FVTV->ScreenToClient(P); }
  RECT GetLabelRect(int ItemIndex) override;
  void ApplyTextScale(int, int) override {}
  TWinControl* Control() override { return FVTV; }
  // The root node of an item (made when needed), null outside the count.
  PVirtualNode FindNodeByIndex(int ItemIndex);
  // The larger of the small icon height + 2 and the text height + 4, in the tree's font.
  int ComputeRowHeight();
  TQZColumnHeader* QZColumnHeaders = nullptr;
  TLVViewMode Mode() const { return FMode; }

 private:
  TVirtualDrawTree* FVTV;
  TLVViewMode FMode = vmReport;
};

class TfrmLVListViewSync : public TfrmLVSyncBase {
 public:
  explicit TfrmLVListViewSync(TListView* LV);
  int GetItemsCount() override { return FLV->ItemsCount(); }
  void SetItemsCount(int Value) override { FLV->SetItemsCount(std::max(0, Value)); }
  int GetFocusedItemIndex() override { return FLV->ItemFocused(); }
  void SetFocusedItemIndex(int Value) override;
  POINT GetOffsetXY() override;
  void SetOffsetXY(POINT Value) override;
  void ApplyViewMode(TLVViewMode Mode) override;
  void RepaintItem(int ItemIndex) override;
  void RepaintAll() override { FLV->Invalidate(); }
  RECT GetDisplayRect(unsigned ItemIndex) override;
  int GetItemAt(int X, int Y) override { return FLV->GetItemAt(X, Y); }
  void MakeVisible(int ItemIndex, bool Partial) override { FLV->MakeVisible(ItemIndex, Partial); }
  void SetVertOffset(int Y) override;
  void BeginUpdate() override { FLV->BeginUpdate(); }
  void EndUpdate() override { FLV->EndUpdate(); }
  POINT ClientToScreen(POINT P) override { return FLV->ClientToScreen(P); }
  POINT ScreenToClient(POINT P) override { return FLV->ScreenToClient(P); }
  RECT GetLabelRect(int ItemIndex) override;
  void ApplyTextScale(int, int) override {}
  TWinControl* Control() override { return FLV; }

 private:
  TListView* FLV;
};

class TfrmSmartViewSync : public TfrmLVSyncBase {
 public:
  explicit TfrmSmartViewSync(TrkView* SV) : FSV(SV) {}
  int GetItemsCount() override { return FSV->ItemCount(); }
  void SetItemsCount(int Value) override { FSV->SetItemCount(std::max(0, Value)); }
  int GetFocusedItemIndex() override { return FSV->ViewIdx(); }
  void SetFocusedItemIndex(int Value) override { FSV->SetViewIdx(Value); }
  POINT GetOffsetXY() override { return POINT{FSV->HScrollPos(), FSV->VScrollPos()}; }
  void SetOffsetXY(POINT Value) override;
  void ApplyViewMode(TLVViewMode Mode) override;
  void RepaintItem(int ItemIndex) override { FSV->InvalidateItem(ItemIndex); }
  void RepaintAll() override { FSV->Invalidate(); }
  RECT GetDisplayRect(unsigned ItemIndex) override { return FSV->DisplayRect(static_cast<int>(ItemIndex)); }
  int GetItemAt(int X, int Y) override { return FSV->ItemAtXY(X, Y); }
  void MakeVisible(int ItemIndex, bool) override { FSV->MakeVisible(ItemIndex); }
  void SetVertOffset(int Y) override { FSV->SetVScrollPos(Y); }
  void BeginUpdate() override { FSV->BeginUpdate(); }
  void EndUpdate() override { FSV->EndUpdate(); }
  POINT ClientToScreen(POINT P) override { return FSV->ClientToScreen(P); }
  POINT ScreenToClient(POINT P) override { return FSV->ScreenToClient(P); }
  RECT GetLabelRect(int ItemIndex) override;
  void ApplyTextScale(int, int) override {}
  TWinControl* Control() override { return FSV; }

 private:
  TrkView* FSV;
};

// The type-ahead buffer: printable keys are appended; the owner's timer 2 empties it.
class TIncrementalSearch {
 public:
  TIncrementalSearch(TWinControl* AOwnerCtrl, unsigned TimeoutMS) : FOwnerCtrl(AOwnerCtrl), FTimeout(TimeoutMS) {}
  ~TIncrementalSearch() { StopTimer(); }
  static bool IsPrintable(wchar_t Key);
  static bool IsModifierKey(const BYTE (&KeyState)[256]);
  std::wstring UpdateBuffer(wchar_t Key, const BYTE (&KeyState)[256]);
  const std::wstring& Buffer() const { return FBuffer; }
  void Reset() { FBuffer.clear(); }
  void StartTimer();
  void StopTimer();
  void ResetAndStop() {
    Reset();
    StopTimer();
  }

 private:
  std::wstring FBuffer;
  TWinControl* FOwnerCtrl;
  unsigned FTimeout;
};

// Long press: a left press that stays within the drag threshold for 1.5 x the double-click time.
// It watches a form's window (the presses reach it as WM_PARENTNOTIFY) and the child under the
// press.
class TLongPressTracker : public TComponent {
 public:
  explicit TLongPressTracker(TComponent* AOwner);
  ~TLongPressTracker() override;
  std::wstring ClassName() const override { return L"TLongPressTracker"; }
  TWinControl* Form() const { return FForm; }
  void SetForm(TWinControl* Value);
  unsigned Duration() const { return FTimer->Interval(); }
  void SetDuration(unsigned Value) { FTimer->SetInterval(Value); }
  bool Tracking() const { return FTimer->Enabled(); }
  std::function<void(TControl* Control)> OnLongPress;
  // What the form's window procedure does with a message (public for the subclass procedure).
  void FormMessage(UINT Msg, WPARAM W);
  // Ends a press (the child's mouse-up runs this).
  void ChildMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void TimerFired();

 protected:
  void Notification(TComponent* AComponent) override;

 private:
  void HookForm();
  void UnhookForm();
  void StartTracking();
  void RestoreChild();
  TControl* FChild = nullptr;
  POINT FClickPos{0, 0};
  TWinControl* FForm = nullptr;
  HWND FHookedWnd = nullptr;
  TMouseEvent FOldChildOnMouseUp;
  TTimer* FTimer;
};
// The deepest visible child of Parent whose client rectangle holds the screen point (Parent
// itself when none).
TControl* FindControlAtPoint(TWinControl* Parent, POINT ScreenPos);

// ---------------------------------------------------------------------------------------------
// The manager

using TOnQuerySelectedState = std::function<void(int ItemIndex, bool& IsSelected)>;
using TOnQueryBoldedState = std::function<void(int ItemIndex, bool& IsBolded)>;
using TOnQueryFolderState = std::function<void(int ItemIndex, bool& IsFolder)>;
using TOnQueryIsUpDirDotDot = std::function<void(int ItemIndex, bool& IsUpDir)>;
using TOnQueryIsNTFSCompressed = std::function<void(int ItemIndex, bool& IsNTFSCompressed)>;
using TOnQueryText = std::function<void(int ItemIndex, int aColumn, std::wstring& CellText)>;
using TOnQueryTooltip = std::function<void(int ItemIndex, std::wstring& aHint)>;
using TOnQueryImageIndex =
    std::function<void(int ItemIndex, int Column, bool Overlay, bool& vGhosted, int& vImageIndex)>;
using TOnQueryThumbnail = std::function<void(int ItemIndex, RECT rDest, TCanvas& aCanvas)>;
using TOnQueryCustomColor = std::function<void(int ItemIndex, TColor& CustColor)>;
using TOnActionOnItem = std::function<void(int ItemIndex)>;
using TOnQueryAfterNodePaint = std::function<void(int ItemIndex, TCanvas& aCanvas, RECT aCellRect, int aColumnIndex)>;
using TOnQuerySelectionSnapShot = std::function<void(std::vector<bool>& SelectionArray)>;
using TOnContextPopup = std::function<void(int ItemIndex, POINT MousePos)>;
using TOnQueryFocusChanged = std::function<void(TWinControl* Sender, int OldIndex, int NewIndex)>;
using TOnQueryKeyDown = std::function<void(WORD& Key, TShiftState Shift)>;
using TOnQueryMouseUpDown = std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TOnQueryMouseMove = std::function<void(TShiftState Shift, int X, int Y)>;
using TOnQueryHeaderClick = std::function<void(int Column, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TOnQueryEdited = std::function<void(int ItemIndex, std::wstring& NewLabelValue)>;

class TfrmLVSyncsManager : public TFrame, public TListModelView {
 public:
  explicit TfrmLVSyncsManager(TComponent* AOwner);
  ~TfrmLVSyncsManager() override;
  std::wstring ClassName() const override { return L"TfrmLVSyncsManager"; }

  // Components
  TVirtualDrawTree* VirtualTree;
  TrkView* SmartView;
  TListView* WinListView;
  TSpTBXButtonEdit* edLabelEdit;
  TCustomImageList* VirtImgListCheckState;

  // List -------------------------------------------------------------------------------------
  TLVViewMode ViewMode() const { return FViewMode; }
  void SetViewMode(TLVViewMode Value);
  int ItemsCount() { return FSyncBase->GetItemsCount(); }
  void SetItemsCountValue(int Value);
  int FocusedItemIndex() { return FSyncBase->GetFocusedItemIndex(); }
  void SetFocusedItemIndexValue(int Value) { FSyncBase->SetFocusedItemIndex(Value); }
  POINT OffsetXY() { return FSyncBase->GetOffsetXY(); }
  void SetOffsetXY(POINT Value) { FSyncBase->SetOffsetXY(Value); }
  void SetVertOffset(int Y) { FSyncBase->SetVertOffset(Y); }
  RECT GetDisplayRect(int ItemIndex);
  RECT GetLabelRect(int ItemIndex);
  POINT ListClientToScreen(POINT P) { return FSyncBase->ClientToScreen(P); }
  POINT ListScreenToClient(POINT P) { return FSyncBase->ScreenToClient(P); }
  TQZColumnHeader* QZColumnHeaders() const { return FQZColumnHeaders.get(); }
  TWinControl* CurrentListView() const { return FCurrentListView; }
  TVTHeader* ReportHeader() const { return FReportHeader; }
  TfrmLVSyncBase* SyncBase() const { return FSyncBase; }
  int HeaderHeight() const;
  bool IsViewModeWithThumbs() const { return FViewMode == vmReportLarge || FViewMode == vmThumbs; }
  bool IsEditing() const { return FIsEditing; }
  int HotItem() const { return FHotItem; }
  bool SelRectShown() const;
  void SetListCursor(TCursor Value);
  void SetListModeIndentation(int Value);
  void SetShowGridLineInReport(bool Value);
  void SetColorWindowBackground(TColor Value);
  void SetColorTexte(TColor Value);
  TColor ColorWindowBackground() const { return FColorWindowBackground; }
  TColor ColorTexte = clWindowText, ColorSelection = clHighlightText, ColorBackgrSelection = clHighlight,
         ColorCurrTexte = clHighlightText, ColorCurrBckGrTexte = clHighlight, ColorOdd = clWindow,
         ColorCompressed = clBlue;
  TPopupMenu* CheckBoxPopupMenu = nullptr;
  void EditBegin(int ItemIndex, const std::wstring& LabelValue);
  void EditStop();
  void EditLabelCycleSelection(int ItemIndex);
  int EditTag() const { return FEditTag; }
  const std::wstring& TypeAheadBuffer() const { return FIncrementalSearch->Buffer(); }

  // TListModelView (what the models ask of their view)
  int GetItemsCount() override { return ItemsCount(); }
  void SetItemsCount(int Count) override { SetItemsCountValue(Count); }
  int GetFocusedItemIndex() override { return FocusedItemIndex(); }
  void SetFocusedItemIndex(int Index) override { SetFocusedItemIndexValue(Index); }
  void MakeVisible(int Index, bool Partial) override;
  void RepaintItem(int Index) override;
  void RepaintAll() override { FSyncBase->RepaintAll(); }
  int GetItemAt(int X, int Y) override { return FSyncBase->GetItemAt(X, Y); }
  void SetSortingHeaderIcon(int ColumnIndex, int aImageIndex) override;
  void BeginUpdate() override { FSyncBase->BeginUpdate(); }
  void EndUpdate() override { FSyncBase->EndUpdate(); }
  void LayOutScrollBars() override { FSyncBase->LayOutScrollBars(); }
  TQZColumnHeader* GetQZColumnHeaders() override { return FQZColumnHeaders.get(); }
  POINT GetScrollOffset() override { return OffsetXY(); }
  void SetScrollOffset(POINT Value) override { SetOffsetXY(Value); }

  // Events (the panel answers them from its model)
  TOnQuerySelectedState OnQuerySelectedState;
  TOnQueryBoldedState OnQueryBoldedState;
  TOnQueryFolderState OnQueryFolderState;
  TOnQueryIsUpDirDotDot OnQueryIsUpDirDotDot;
  TOnQueryIsNTFSCompressed OnQueryIsNTFSCompressed;
  TOnQueryText OnLVQueryGetText;
  TOnQueryTooltip OnLVQueryGetTooltip;
  TOnQueryImageIndex OnLVQueryImageIndex;
  TOnQueryThumbnail OnLVQueryThumbnail;
  TOnQueryCustomColor OnLVQueryCustomColor;
  TOnActionOnItem OnLVQueryInitItem;
  TOnQueryAfterNodePaint OnQueryAfterNodePaint;
  TOnActionOnItem OnLVQueryDisplayInfotip;
  TOnActionOnItem OnLVItemDblClick;
  TOnActionOnItem OnLVItemCheckClicked;
  TOnQuerySelectedState OnLVItemSelChngdByList;
  TOnQuerySelectionSnapShot OnQuerySelectionSnapShot;
  TOnActionOnItem OnLVQueryItemLongPress;
  TOnContextPopup OnLVContextPopup;
  TOnQueryFocusChanged OnLVFocusChanged;
  TOnQueryKeyDown OnLVQueryKeyDown;
  TOnQueryMouseUpDown OnLVQueryMouseDown, OnLVQueryMouseUp;
  TOnQueryMouseMove OnLVQueryMouseMove;
  TOnQueryHeaderClick OnLVQueryHeaderClick;
  TNotifyEvent OnLVEnter, OnLVExit;
  TOnQueryEdited OnQueryEdited;
  TNotifyEvent OnEditionAborted;

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  void CreateWnd() override;
  void DoEnter() override;

 private:
  // Painting (frmLVSyncsPaint.cpp)
  void HookPainting();
  TItemPaint ItemPaint(int ItemIndex, bool Focused, bool OddRow, TFontStyles BaseStyle, bool WithOddLines);
  bool ItemSelected(int ItemIndex);
  bool ItemIsUpDir(int ItemIndex);
  bool ItemIsFolder(int ItemIndex);
  void DrawCheckBox(TCanvas& Canvas, int ItemIndex, const RECT& ItemRect);
  int CheckBoxImage(int ItemIndex);
  RECT GetCheckBoxRect(int ItemIndex);
  int CheckBoxHitTest(int X, int Y);
  std::wstring CellText(int ItemIndex, int Column);
  void ApplyInterfaceFont(TFont& Font);
  // Input
  void HookInput(TWinControl* C);
  void ListMouseDown(TWinControl* C, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ListMouseMove(TWinControl* C, TShiftState Shift, int X, int Y);
  void ListMouseUp(TWinControl* C, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ListClick();
  void ListDblClick();
  void ListContextPopup(POINT MousePos, bool& Handled);
  void ListKeyDown(TWinControl* C, WORD& Key, TShiftState Shift);
  void ListKeyPress(wchar_t& Key);
  bool HandleCheckBoxClick();
  bool HandleCheckBoxPopup();
  bool HandleSelRect(TWinControl* C, TShiftState Shift, int X, int Y, bool Down);
  void UpdateItemsUnderSelRect(const RECT& R);
  void StartHoverSelectTimer(int Item);
  void WMTimer(UINT_PTR Id);
  void FocusChanged(int OldIndex, int NewIndex);
  void ListEnter(TWinControl* C);
  void ListExit(TWinControl* C);
  void LongPressMouseUp(TMouseButton Button, int X, int Y);
  // Rename box
  void EditKeyDown(WORD& Key);
  void EditKeyUp(WORD& Key);
  void EditExit();

  unsigned FListViewHoverTime = 400;
  bool FLongPressed = false;
  TLongPressTracker* LongPressTacker = nullptr;
  void WatchLongPresses();
  std::unique_ptr<TfrmLVListViewSync> FLVSync;
  std::unique_ptr<TfrmLVVTVSync> FVTVSync;
  std::unique_ptr<TfrmSmartViewSync> FSVSync;
  TfrmLVSyncBase* FSyncBase = nullptr;
  std::unique_ptr<TQZColumnHeader> FQZColumnHeaders;
  TLVViewMode FViewMode = vmReport;
  TWinControl* FCurrentListView = nullptr;
  TCursor FListCursor = crDefault;
  int FEditLabelOnItemIndex = -1;
  int FEditTag = 0;
  bool FEditClosing = false;
  TVTHeader* FReportHeader = nullptr;
  int FPreviousIndexFocused = -1;
  TColor FColorWindowBackground = clWindow;
  bool FIsEditing = false;
  int FHotTrackToSelect = -1;
  int FHotItem = -1;
  POINT FSelRectOriginPt{0, 0};
  std::unique_ptr<TSelRectForm> SelRectForm;
  TWinControl* FSelRectControl = nullptr;
  std::vector<bool> FSelectionSnapShot;
  std::vector<int> FItemsUnderSelRect;
  int FListModeIndentation = 2;
  std::unique_ptr<TIncrementalSearch> FIncrementalSearch;
  std::unique_ptr<TCustomImageList> FSmallImages, FLargeImages, FStateImages;
  int FLastListViewFocus = -1;
  int FThumbHintItem = -1;                // the cell the thumbnail view's hint waits for
  PVirtualNode FCellPaintNode = nullptr;  // the report cell being painted and its colours
  TItemPaint FCellPaint;
};
