/*
 * Declares wrappers for the Windows common controls. Each class except TTabSheet overrides
 * CreateParams and InitWnd for its own window, and keeps its settings in fields. TPageControl and
 * TTabSheet are friends and link both ways: the control lists sheet pointers in FPages and keeps
 * FActivePage, and each sheet keeps FPageControl pointing back. TStatusBar owns its TStatusPanel
 * objects through unique_ptr, and each panel holds a reference to its bar, whose protected update
 * methods it may call as a friend. The range controls route SetMin and SetMax through SetRange.
 */
#pragma once
// Common controls: TPageControl with TTabSheet, TStatusBar with panels, TProgressBar, TTrackBar,
// TDateTimePicker and TSpinEdit.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdCtrls.h"

// Forward declarations, because TTabSheet names TPageControl before that class is defined.
class TPageControl;
class TCustomImageList;

class TTabSheet : public TWinControl {
 public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;
  std::wstring ClassName() const override { return L"TTabSheet"; }
  // Null while the sheet belongs to no page control.
  TPageControl* PageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* Value);
  int PageIndex() const;
  void SetPageIndex(int Value);
  // Index among the visible tabs, -1 when the tab is hidden.
  int TabIndex() const;
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool Value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

 protected:
  void TextChanged() override;

 private:
  // TPageControl may set FPageControl directly, so both sides of the link change together.
  friend class TPageControl;
  // A non-owning back pointer. Sheets are components and are deleted by their owner, not by the
  // page control.
  TPageControl* FPageControl = nullptr;
  bool FTabVisible = true;
  int FImageIndex = -1;
};

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

class TPageControl : public TWinControl {
 public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;
  std::wstring ClassName() const override { return L"TPageControl"; }
  int PageCount() const { return static_cast<int>(FPages.size()); }
  // No bounds check, so Index must lie in 0..PageCount()-1.
  TTabSheet* Pages(int Index) const { return FPages[Index]; }
  // Null when no sheet is active.
  TTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* Value);
  int ActivePageIndex() const;
  void SetActivePageIndex(int Value);
  // Makes a new sheet owned by this control's owner (or by it).
  TTabSheet* AddPage(const std::wstring& ACaption);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  // Moves to the next (or previous) visible sheet, wrapping; runs OnChanging/OnChange.
  void SelectNextPage(bool GoForward);
  RECT AlignRect() override;
  // The handler gets AllowChange by reference, so it can write a decision back to the caller.
  TTabChangingEvent OnChanging;
  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;
  bool CNNotify(NMHDR* Header, LRESULT& Result) override;
  void AlignControls(RECT& R) override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page);
  void UpdateTabs();
  void ShowActive();
  // Non-owning pointers in page order. A sheet's place here is what the index methods work from.
  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
  TCustomImageList* FImages = nullptr;
  bool FUpdatingTabs = false;
};

enum TStatusPanelStyle { psText, psOwnerDraw };
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };

class TStatusBar;

// Not a component but a plain object, owned only by its TStatusBar. The reference member makes
// copy assignment implicitly deleted, and the bar must outlive the panel.
class TStatusPanel {
 public:
  explicit TStatusPanel(TStatusBar& Owner) : FOwner(Owner) {}
  const std::wstring& Text() const { return FText; }
  void SetText(const std::wstring& Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TStatusPanelStyle Style() const { return FStyle; }
  void SetStyle(TStatusPanelStyle Value);
  TStatusPanelBevel Bevel() const { return FBevel; }
  void SetBevel(TStatusPanelBevel Value);
  int Index() const;

 private:
  friend class TStatusBar;
  TStatusBar& FOwner;
  std::wstring FText;
  // 50 pixels by default, the same default AddPanel takes.
  int FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
  TStatusPanelStyle FStyle = psText;
  TStatusPanelBevel FBevel = pbLowered;
};

using TDrawPanelEvent = std::function<void(TStatusBar* StatusBar, TStatusPanel* Panel, const RECT& Rect)>;

class TStatusBar : public TWinControl {
 public:
  explicit TStatusBar(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TStatusBar"; }
  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  // No bounds check. The pointer stays valid across AddPanel, because growing FPanels moves only
  // the unique_ptr and not the panel it points to.
  TStatusPanel* Panels(int Index) const { return FPanels[Index].get(); }
  TStatusPanel* AddPanel(int AWidth = 50, const std::wstring& AText = L"");
  void ClearPanels();
  bool SimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool Value);
  const std::wstring& SimpleText() const { return FSimpleText; }
  void SetSimpleText(const std::wstring& Value);
  bool SizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool Value);
  // Canvas valid inside OnDrawPanel.
  TCanvas& Canvas() { return FCanvas; }
  TDrawPanelEvent OnDrawPanel;
  // The text of a panel as the window holds it (for tests and readers).
  std::wstring PanelTextShown(int Index) const;

  void GetStringProps(TStringProps& Props) override;

 protected:
  // Lets TStatusPanel setters call the protected UpdatePanel and UpdatePanels of their owner bar.
  friend class TStatusPanel;
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;
  void FontChanged() override;
  bool CNDrawItem(DRAWITEMSTRUCT* DIS) override;
  void Resize() override;
  void UpdatePanels();
  void UpdatePanel(int Index);
  int PreferredHeight();

 private:
  // Owns the panels. Their order in the vector is their order on the bar.
  std::vector<std::unique_ptr<TStatusPanel>> FPanels;
  bool FSimplePanel = false;
  std::wstring FSimpleText;
  bool FSizeGrip = true;
  TCanvas FCanvas;
};

enum TProgressBarStyle { pbstNormal, pbstMarquee };
enum TProgressBarOrientation { pbHorizontal, pbVertical };

class TProgressBar : public TWinControl {
 public:
  explicit TProgressBar(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TProgressBar"; }
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  void SetRange(int AMin, int AMax);
  // SetMin and SetMax pass the other end unchanged; for example, with a range of 0..100,
  // SetMax(50) calls SetRange(0, 50).
  void SetMin(int V) { SetRange(V, FMax); }
  void SetMax(int V) { SetRange(FMin, V); }
  int Position() const;
  void SetPosition(int Value);
  // A public field with no setter, so changing it affects only later StepIt calls. It may be
  // negative.
  int Step = 10;
  // Reads the current position and hands the sum to SetPosition. For example, at 95 with Step 10
  // it requests 105; any limit to Max is up to SetPosition.
  void StepIt() { SetPosition(Position() + Step); }
  void StepBy(int Delta) { SetPosition(Position() + Delta); }
  TProgressBarStyle Style() const { return FStyle; }
  void SetStyle(TProgressBarStyle Value);
  TProgressBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TProgressBarOrientation Value);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;

 private:
  // The default range is 0..100, with the bar empty.
  int FMin = 0, FMax = 100, FPosition = 0;
  TProgressBarStyle FStyle = pbstNormal;
  TProgressBarOrientation FOrientation = pbHorizontal;
};

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickStyle { tsNone, tsAuto, tsManual };

class TTrackBar : public TWinControl {
 public:
  explicit TTrackBar(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TTrackBar"; }
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  void SetRange(int AMin, int AMax);
  // Same pattern as the progress bar: SetMin and SetMax go through SetRange with the other end
  // kept.
  void SetMin(int V) { SetRange(V, FMax); }
  void SetMax(int V) { SetRange(FMin, V); }
  int Position() const;
  // Runs OnChange when the position changes.
  void SetPosition(int Value);
  int Frequency() const { return FFrequency; }
  void SetFrequency(int Value);
  int PageSize() const { return FPageSize; }
  void SetPageSize(int Value);
  int LineSize() const { return FLineSize; }
  void SetLineSize(int Value);
  TTrackBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TTrackBarOrientation Value);
  TTickStyle TickStyle() const { return FTickStyle; }
  void SetTickStyle(TTickStyle Value);
  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;
  // Handles the scroll messages for the track bar. Code and Pos carry the scroll code and thumb
  // position.
  void CNScroll(UINT Msg, WORD Code, int Pos) override;

 private:
  // The defaults give a 0..10 range, a tick at every value, a page step of 2 and a line step of 1.
  int FMin = 0, FMax = 10, FPosition = 0, FFrequency = 1, FPageSize = 2, FLineSize = 1;
  TTrackBarOrientation FOrientation = trHorizontal;
  TTickStyle FTickStyle = tsAuto;
};

enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateFormat { dfShort, dfLong };

class TDateTimePicker : public TWinControl {
 public:
  explicit TDateTimePicker(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TDateTimePicker"; }
  TDateTime DateTime() const;
  void SetDateTime(TDateTime Value);
  TDateTime Date() const;
  void SetDate(TDateTime Value);
  TDateTime Time() const;
  void SetTime(TDateTime Value);
  TDateTimeKind Kind() const { return FKind; }
  void SetKind(TDateTimeKind Value);
  TDTDateFormat DateFormat() const { return FDateFormat; }
  void SetDateFormat(TDTDateFormat Value);
  // A custom display format ("yyyy-MM-dd HH:mm"); empty: the kind's default.
  const std::wstring& Format() const { return FFormat; }
  void SetFormat(const std::wstring& Value);
  bool ShowCheckbox() const { return FShowCheckbox; }
  void SetShowCheckbox(bool Value);
  bool Checked() const;
  void SetChecked(bool Value);
  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;
  void DestroyWnd() override;
  bool CNNotify(NMHDR* Header, LRESULT& Result) override;

 private:
  // Sends the stored fields (FDateTime, FChecked and the display settings) to the window.
  void PushToWindow();
  // The value as this object holds it. DateTime() and Date() are non-inline and need not simply
  // return this field.
  TDateTime FDateTime;
  TDateTimeKind FKind = dtkDate;
  TDTDateFormat FDateFormat = dfShort;
  std::wstring FFormat;
  bool FShowCheckbox = false;
  // True by default, so a picker whose checkbox is turned on starts checked.
  bool FChecked = true;
};

// TDateTime <-> SYSTEMTIME (local time, milliseconds kept).
SYSTEMTIME DateTimeToSystemTimeQZ(TDateTime D);
// The inverse of DateTimeToSystemTimeQZ above.
TDateTime SystemTimeToDateTimeQZ(const SYSTEMTIME& S);

// An edit for whole numbers with up and down buttons (and the arrow keys).
class TSpinEdit : public TCustomEdit {
 public:
  explicit TSpinEdit(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSpinEdit"; }
  // The number shown, clamped to MinValue..MaxValue (MinValue when the text is not a number).
  int Value() const;
  void SetValue(int V);
  int MinValue() const { return FMinValue; }
  void SetMinValue(int V);
  int MaxValue() const { return FMaxValue; }
  void SetMaxValue(int V);
  // A public field, 1 by default.
  int Increment = 1;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;
  void DestroyWnd() override;
  bool DoKeyDown(WORD& Key, TShiftState Shift) override;
  bool DoKeyPress(wchar_t& Key) override;
  void PlaceButtons();
  // Limits V to FMinValue..FMaxValue.
  int Clamp(int V) const;

 private:
  // The handle of the up-down window, kept beside the edit's own handle. Null by default.
  HWND FUpDown = nullptr;
  int FMinValue = 0;
  // The default range is 0..100, the same as the progress bar.
  int FMaxValue = 100;
};
