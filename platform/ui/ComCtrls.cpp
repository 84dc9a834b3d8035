/*
 * Wraps common controls as TWinControl descendants: a tab control holding TTabSheet pages, a
 * status bar with panels, a progress bar, a track bar, a date-time picker and an edit with arrows.
 * Each class keeps its properties in fields and sets its window class and styles in CreateParams.
 * InitWnd pushes the fields to the window, and while a handle exists each setter sends one
 * message. A property that only a window style can carry calls RecreateWnd. Getters read the
 * window when a handle exists and the field otherwise. Notifications arrive through CNNotify,
 * CNScroll, CNDrawItem or WndProc, which update the fields and fire OnChange.
 */
#include "platform/ui/ComCtrls.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "platform/rtl/Handles.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"

// ---------------------------------------------------------------------------------------------
// TTabSheet
// ---------------------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  FVisible = false;  // the page control shows its active sheet only
  FParentFont = true;
  FColor = clBtnFace;
}

TTabSheet::~TTabSheet() {
  BeginDestroy();
  // Leaving the page control removes the sheet from FPages and moves the active page if needed.
  if (FPageControl) FPageControl->RemovePage(this);
  FPageControl = nullptr;
}

// The sheet leaves the old control, is reparented, then joins the new one, which may make it
// active.
void TTabSheet::SetPageControl(TPageControl* Value) {
  if (Value == FPageControl) return;
  if (FPageControl) FPageControl->RemovePage(this);
  FPageControl = Value;
  SetParent(Value);
  if (Value) Value->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  auto& P = FPageControl->FPages;
  // The position in FPages counts sheets with hidden tabs too, unlike TabIndex.
  return static_cast<int>(std::find(P.begin(), P.end(), this) - P.begin());
}

void TTabSheet::SetPageIndex(int Value) {
  if (!FPageControl) return;
  auto& P = FPageControl->FPages;
  P.erase(std::find(P.begin(), P.end(), this));
  // The sheet is taken out first, so the clamp runs over the other sheets' count; a too-large
  // index puts the sheet last.
  Value = std::clamp(Value, 0, static_cast<int>(P.size()));
  P.insert(P.begin() + Value, this);
  FPageControl->UpdateTabs();
}

// Counts visible tabs only: with sheets A, B (tab hidden) and C, C's TabIndex is 1 while its
// PageIndex is 2.
int TTabSheet::TabIndex() const {
  if (!FPageControl || !FTabVisible) return -1;
  int N = 0;
  for (TTabSheet* S : FPageControl->FPages) {
    if (S == this) return N;
    if (S->FTabVisible) ++N;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool Value) {
  if (Value == FTabVisible) return;
  FTabVisible = Value;
  if (FPageControl) {
    // Hiding the active sheet's tab moves to the next visible one before the tabs are rebuilt.
    if (!Value && FPageControl->FActivePage == this) FPageControl->SelectNextPage(true);
    FPageControl->UpdateTabs();
  }
}

void TTabSheet::SetImageIndex(int Value) {
  FImageIndex = Value;
  if (FPageControl) FPageControl->UpdateTabs();
}

void TTabSheet::TextChanged() {
  if (FPageControl) FPageControl->UpdateTabs();
}

// ---------------------------------------------------------------------------------------------
// TPageControl
// ---------------------------------------------------------------------------------------------

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
  FTabStop = true;
  FWidth = 289;
  FHeight = 193;
}

TPageControl::~TPageControl() {
  BeginDestroy();
  // The sheets are detached without RemovePage, so their destructors, which may run later, do not
  // call into this control.
  for (TTabSheet* S : FPages) S->FPageControl = nullptr;
  FPages.clear();
}

void TPageControl::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  // The standard tab control draws only the tabs; the sheets are child windows placed in its
  // display area.
  P.OwnClass = false;
  P.WinClassName = WC_TABCONTROLW;
  P.Style |= TCS_TABS | TCS_FOCUSONBUTTONDOWN;
}

void TPageControl::InitWnd() {
  TWinControl::InitWnd();
  // The tabs are built once the handle exists, since UpdateTabs does nothing without one.
  UpdateTabs();
}

void TPageControl::SetImages(TCustomImageList* Value) {
  FImages = Value;
  // The image list reaches the window only while a handle exists.
  if (FHandle) TabCtrl_SetImageList(FHandle, Value ? Value->Handle() : nullptr);
  UpdateTabs();
}

TTabSheet* TPageControl::AddPage(const std::wstring& ACaption) {
  // The sheet is owned by the control's owner when there is one, as TCustomActionList::AddAction
  // does with actions.
  auto* S = new TTabSheet(Owner() ? Owner() : this);
  S->SetCaption(ACaption);
  S->SetPageControl(this);
  return S;
}

void TPageControl::InsertPage(TTabSheet* Page) {
  if (std::find(FPages.begin(), FPages.end(), Page) == FPages.end()) FPages.push_back(Page);
  UpdateTabs();
  // The first page with a visible tab becomes active when none is; otherwise only the layout is
  // redone.
  if (!FActivePage && Page->FTabVisible)
    SetActivePage(Page);
  else
    Realign();
}

void TPageControl::RemovePage(TTabSheet* Page) {
  auto It = std::find(FPages.begin(), FPages.end(), Page);
  if (It == FPages.end()) return;
  bool WasActive = FActivePage == Page;
  FPages.erase(It);
  // Removing the active page makes the first remaining sheet with a visible tab active, or none.
  if (WasActive) {
    FActivePage = nullptr;
    for (TTabSheet* S : FPages)
      if (S->FTabVisible) {
        FActivePage = S;
        break;
      }
  }
  // While the control is being destroyed, the window is not touched.
  if (!Destroying()) {
    UpdateTabs();
    ShowActive();
  }
}

void TPageControl::UpdateTabs() {
  // FUpdatingTabs stops a nested call from rebuilding while a rebuild runs.
  if (!FHandle || FUpdatingTabs || Destroying()) return;
  FUpdatingTabs = true;
  // Rebuilds every tab. Only sheets with visible tabs get an item, each carrying the sheet pointer
  // in lParam, so item positions match TabIndex.
  TabCtrl_DeleteAllItems(FHandle);
  int N = 0;
  for (TTabSheet* S : FPages) {
    if (!S->FTabVisible) continue;
    std::wstring T = S->Caption();
    TCITEMW I{};
    I.mask = TCIF_TEXT | TCIF_PARAM | TCIF_IMAGE;
    I.pszText = T.data();
    I.iImage = S->FImageIndex;
    I.lParam = reinterpret_cast<LPARAM>(S);
    SendMessageW(FHandle, TCM_INSERTITEMW, static_cast<WPARAM>(N++), reinterpret_cast<LPARAM>(&I));
  }
  // The selection is set again after the rebuild, because the items were deleted and inserted
  // anew.
  if (FActivePage) TabCtrl_SetCurSel(FHandle, FActivePage->TabIndex());
  FUpdatingTabs = false;
  Realign();
}

RECT TPageControl::AlignRect() {
  RECT R = ClientRect();
  // With tabs, TabCtrl_AdjustRect shrinks the client rect to the display area; with none, a
  // 2-pixel border is left.
  if (FHandle && TabCtrl_GetItemCount(FHandle) > 0)
    TabCtrl_AdjustRect(FHandle, FALSE, &R);
  else if (FHandle)
    InflateRect(&R, -2, -2);
  return R;
}

void TPageControl::AlignControls(RECT& R) {
  // Every sheet, shown or hidden, gets the same rectangle, so switching pages needs no new layout.
  for (TTabSheet* S : FPages) S->SetAlignedBounds(R.left, R.top, R.right - R.left, R.bottom - R.top);
}

void TPageControl::ShowActive() {
  if (Destroying()) return;
  // Focus moves to the page control when a sheet about to be hidden holds it, so it is not left on
  // an invisible window.
  bool FocusInside = false;
  for (TTabSheet* S : FPages)
    if (S != FActivePage && S->Visible() && S->Focused()) FocusInside = true;
  for (TTabSheet* S : FPages) {
    bool Show = S == FActivePage;
    if (S->Visible() == Show) continue;
    // The new sheet is shown and raised before its OnShow; the old one gets OnHide before it is
    // hidden.
    if (Show) {
      S->SetVisible(true);
      S->BringToFront();
      if (S->OnShow) S->OnShow(S);
    } else {
      if (S->OnHide) S->OnHide(S);
      S->SetVisible(false);
    }
  }
  if (FocusInside && CanFocus()) SetFocus();
}

void TPageControl::SetActivePage(TTabSheet* Value) {
  // A sheet that belongs to another page control is ignored.
  if (Value && Value->FPageControl != this) return;
  if (Value == FActivePage) return;
  FActivePage = Value;
  // Selects the new page's tab, -1 clearing the selection; OnChanging and OnChange are not fired
  // here.
  if (FHandle) TabCtrl_SetCurSel(FHandle, Value ? Value->TabIndex() : -1);
  ShowActive();
}

int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int Value) {
  SetActivePage(Value >= 0 && Value < PageCount() ? FPages[Value] : nullptr);
}

void TPageControl::SelectNextPage(bool GoForward) {
  int N = PageCount();
  if (N == 0) return;
  // Starts from the active index (0 when none) and walks up to N steps with wraparound. With 4
  // pages and page 3 active, forward tries 0, 1, 2, then skips 3.
  int Start = std::max(0, ActivePageIndex());
  for (int k = 1; k <= N; ++k) {
    int I = GoForward ? (Start + k) % N : (Start - k + N) % N;
    TTabSheet* S = FPages[I];
    if (!S->FTabVisible || S == FActivePage) continue;
    bool Allow = true;
    // OnChanging can veto; then nothing changes and OnChange is not fired.
    if (OnChanging) OnChanging(this, Allow);
    if (!Allow) return;
    SetActivePage(S);
    if (OnChange) OnChange(this);
    return;
  }
}

bool TPageControl::CNNotify(NMHDR* H, LRESULT& Result) {
  if (H->code == TCN_SELCHANGING) {
    bool Allow = true;
    if (OnChanging) OnChanging(this, Allow);
    // Returning TRUE to TCN_SELCHANGING keeps the current tab.
    Result = Allow ? FALSE : TRUE;
    return true;
  }
  if (H->code == TCN_SELCHANGE) {
    // The window has already moved its selection, so the sheet whose TabIndex matches is stored
    // directly, without SetActivePage.
    int Sel = TabCtrl_GetCurSel(FHandle);
    for (TTabSheet* S : FPages)
      if (S->TabIndex() == Sel) {
        FActivePage = S;
        break;
      }
    ShowActive();
    if (OnChange) OnChange(this);
    Result = 0;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// TStatusBar
// ---------------------------------------------------------------------------------------------

void TStatusPanel::SetText(const std::wstring& V) {
  if (V == FText) return;
  FText = V;
  // Text, alignment, style and bevel redraw one part, while a width change moves every edge, so
  // SetWidth resends all parts.
  FOwner.UpdatePanel(Index());
}
void TStatusPanel::SetWidth(int V) {
  FWidth = V;
  FOwner.UpdatePanels();
}
void TStatusPanel::SetAlignment(TAlignment V) {
  FAlignment = V;
  FOwner.UpdatePanel(Index());
}
void TStatusPanel::SetStyle(TStatusPanelStyle V) {
  FStyle = V;
  FOwner.UpdatePanel(Index());
}
void TStatusPanel::SetBevel(TStatusPanelBevel V) {
  FBevel = V;
  FOwner.UpdatePanel(Index());
}
// Linear search through the owner's panels; -1 when the panel is not found.
int TStatusPanel::Index() const {
  for (int i = 0; i < FOwner.PanelCount(); ++i)
    if (FOwner.Panels(i) == this) return i;
  return -1;
}

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner) {
  FAlign = alBottom;
  FWidth = 200;
  FHeight = 19;
}

void TStatusBar::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  P.OwnClass = false;
  P.WinClassName = STATUSCLASSNAMEW;
  // The bar never places itself; its alBottom alignment and PreferredHeight decide its bounds.
  P.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
  // The size grip is a window style, which is why SetSizeGrip recreates the window.
  if (FSizeGrip) P.Style |= SBARS_SIZEGRIP;
}

int TStatusBar::PreferredHeight() {
  TEXTMETRICW TM{};
  {
    // Measures the bar's font on a screen DC; the braces end the font selection and release the DC
    // before the result is used.
    TWindowDC DC(nullptr);
    TSelectObject Font(DC.get(), FFont.Handle());
    GetTextMetricsW(DC.get(), &TM);
  }
  return TM.tmHeight + ScaleValue(6);
}

void TStatusBar::InitWnd() {
  TWinControl::InitWnd();
  UpdatePanels();
  int H = PreferredHeight();
  // The height follows the font, here once the handle exists and again in FontChanged.
  if (H != FHeight) SetBounds(FLeft, FTop, FWidth, H);
}

void TStatusBar::FontChanged() {
  TWinControl::FontChanged();
  int H = PreferredHeight();
  if (H != FHeight) SetBounds(FLeft, FTop, FWidth, H);
}

void TStatusBar::Resize() {
  // The panels are resent on each resize, before the inherited handling.
  UpdatePanels();
  TWinControl::Resize();
}

TStatusPanel* TStatusBar::AddPanel(int AWidth, const std::wstring& AText) {
  // The panels are owned through unique_ptr. Their fields are set directly, then one UpdatePanels
  // sends them all.
  FPanels.push_back(std::make_unique<TStatusPanel>(*this));
  TStatusPanel* P = FPanels.back().get();
  P->FWidth = AWidth;
  P->FText = AText;
  UpdatePanels();
  return P;
}

void TStatusBar::ClearPanels() {
  FPanels.clear();
  UpdatePanels();
}

void TStatusBar::SetSimplePanel(bool Value) {
  FSimplePanel = Value;
  UpdatePanels();
}

void TStatusBar::SetSimpleText(const std::wstring& Value) {
  FSimpleText = Value;
  // Index 255 addresses the simple-mode text. The text is sent only while simple mode shows;
  // otherwise UpdatePanels sends it later.
  if (FHandle && FSimplePanel)
    SendMessageW(FHandle, SB_SETTEXTW, 255 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(FSimpleText.c_str()));
}

void TStatusBar::SetSizeGrip(bool Value) {
  if (Value == FSizeGrip) return;
  FSizeGrip = Value;
  RecreateWnd();
}

void TStatusBar::UpdatePanel(int Index) {
  if (!FHandle || FSimplePanel || Index < 0 || Index >= PanelCount()) return;
  TStatusPanel* P = FPanels[Index].get();
  std::wstring T = P->Text();
  // Alignment travels in the text: one leading tab centres it and two right-align it.
  // PanelTextShown strips them again.
  if (P->Alignment() == taCenter)
    T = L"\t" + T;
  else if (P->Alignment() == taRightJustify)
    T = L"\t\t" + T;
  WPARAM Flags = static_cast<WPARAM>(Index);
  // An owner-drawn panel passes the panel pointer instead of text, and CNDrawItem finds the panel
  // by itemID.
  if (P->Style() == psOwnerDraw) Flags |= SBT_OWNERDRAW;
  if (P->Bevel() == pbNone) Flags |= SBT_NOBORDERS;
  if (P->Bevel() == pbRaised) Flags |= SBT_POPOUT;
  SendMessageW(FHandle, SB_SETTEXTW, Flags,
               P->Style() == psOwnerDraw ? reinterpret_cast<LPARAM>(P) : reinterpret_cast<LPARAM>(T.c_str()));
}

void TStatusBar::UpdatePanels() {
  if (!FHandle) return;
  // Switches the window between simple and multi-part mode first, then fills whichever is shown.
  SendMessageW(FHandle, SB_SIMPLE, FSimplePanel, 0);
  if (FSimplePanel) {
    SendMessageW(FHandle, SB_SETTEXTW, 255 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(FSimpleText.c_str()));
    return;
  }
  // Edges are running sums of the widths: widths 100, 50 and 80 give 100, 150, -1, where -1
  // stretches the last part to the right end. With no panels one part fills the bar.
  std::vector<int> Edges;
  int X = 0;
  for (auto& P : FPanels) {
    X += P->Width();
    Edges.push_back(X);
  }
  if (!Edges.empty()) Edges.back() = -1;  // the last panel takes the rest
  if (Edges.empty()) Edges.push_back(-1);
  SendMessageW(FHandle, SB_SETPARTS, Edges.size(), reinterpret_cast<LPARAM>(Edges.data()));
  for (int i = 0; i < PanelCount(); ++i) UpdatePanel(i);
}

std::wstring TStatusBar::PanelTextShown(int Index) const {
  // Without a handle this returns the stored text, or empty for an index out of range; with one,
  // the window's text without the alignment tabs.
  if (!FHandle) return Index < PanelCount() && Index >= 0 ? FPanels[Index]->Text() : std::wstring();
  // The length is in the low word; the buffer gets room for the terminator and is cut at the first
  // null.
  int N = LOWORD(SendMessageW(FHandle, SB_GETTEXTLENGTHW, static_cast<WPARAM>(Index), 0));
  std::wstring S(static_cast<size_t>(N) + 1, L'\0');
  SendMessageW(FHandle, SB_GETTEXTW, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(S.data()));
  S.resize(wcslen(S.c_str()));
  while (!S.empty() && S[0] == L'\t') S.erase(0, 1);
  return S;
}

bool TStatusBar::CNDrawItem(DRAWITEMSTRUCT* D) {
  int I = static_cast<int>(D->itemID);
  if (I < 0 || I >= PanelCount() || !OnDrawPanel) return false;
  // The shared canvas wraps the item's DC only for the handler's call, and is detached on both
  // return and exception.
  FCanvas.SetHandle(D->hDC);
  FCanvas.Font().Assign(FFont);
  FCanvas.Brush().SetColor(FColor);
  try {
    OnDrawPanel(this, FPanels[I].get(), D->rcItem);
  } catch (...) {
    FCanvas.SetHandle(nullptr);
    throw;
  }
  FCanvas.SetHandle(nullptr);
  return true;
}

void TStatusBar::GetStringProps(TStringProps& Props) {
  TWinControl::GetStringProps(Props);
  Props.push_back({L"SimpleText", [this] { return FSimpleText; }, [this](const std::wstring& V) { SetSimpleText(V); }});
  for (int i = 0; i < PanelCount(); ++i) {
    TStatusPanel* P = FPanels[i].get();
    // Each panel's entry captures the panel pointer, so it is valid only until ClearPanels.
    Props.push_back({L"Panels[" + std::to_wstring(i) + L"].Text", [P] { return P->Text(); },
                     [P](const std::wstring& V) { P->SetText(V); }});
  }
}

// ---------------------------------------------------------------------------------------------
// TProgressBar
// ---------------------------------------------------------------------------------------------

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {
  FWidth = 150;
  FHeight = 17;
}

void TProgressBar::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  P.OwnClass = false;
  P.WinClassName = PROGRESS_CLASSW;
  if (FOrientation == pbVertical) P.Style |= PBS_VERTICAL;
  if (FStyle == pbstMarquee) P.Style |= PBS_MARQUEE;
}

void TProgressBar::InitWnd() {
  TWinControl::InitWnd();
  // The range is sent before the position so the window clamps the position against the right
  // range.
  SendMessageW(FHandle, PBM_SETRANGE32, static_cast<WPARAM>(FMin), FMax);
  SendMessageW(FHandle, PBM_SETPOS, static_cast<WPARAM>(FPosition), 0);
  // The marquee animation starts with a 30 ms interval.
  if (FStyle == pbstMarquee) SendMessageW(FHandle, PBM_SETMARQUEE, TRUE, 30);
}

void TProgressBar::SetRange(int AMin, int AMax) {
  FMin = AMin;
  // An inverted range collapses to AMin..AMin, and the stored position is clamped into it.
  FMax = std::max(AMin, AMax);
  FPosition = std::clamp(FPosition, FMin, FMax);
  if (FHandle) SendMessageW(FHandle, PBM_SETRANGE32, static_cast<WPARAM>(FMin), FMax);
}

int TProgressBar::Position() const {
  // With a handle the window's position is returned, which can differ from FPosition.
  return FHandle ? static_cast<int>(SendMessageW(FHandle, PBM_GETPOS, 0, 0)) : FPosition;
}

void TProgressBar::SetPosition(int Value) {
  FPosition = std::clamp(Value, FMin, FMax);
  if (FHandle) SendMessageW(FHandle, PBM_SETPOS, static_cast<WPARAM>(FPosition), 0);
}

void TProgressBar::SetStyle(TProgressBarStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  // Style and orientation are window styles, so a change recreates the window; InitWnd then
  // resends range and position.
  RecreateWnd();
}

void TProgressBar::SetOrientation(TProgressBarOrientation Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  RecreateWnd();
}

// ---------------------------------------------------------------------------------------------
// TTrackBar
// ---------------------------------------------------------------------------------------------

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
  FTabStop = true;
  FParentColor = true;
  FWidth = 150;
  FHeight = 45;
}

void TTrackBar::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  P.OwnClass = false;
  P.WinClassName = TRACKBAR_CLASSW;
  P.Style |= FOrientation == trVertical ? TBS_VERT : TBS_HORZ;
  if (FTickStyle == tsAuto) P.Style |= TBS_AUTOTICKS;
  if (FTickStyle == tsNone) P.Style |= TBS_NOTICKS;
}

void TTrackBar::InitWnd() {
  TWinControl::InitWnd();
  SendMessageW(FHandle, TBM_SETRANGEMIN, FALSE, FMin);
  SendMessageW(FHandle, TBM_SETRANGEMAX, FALSE, FMax);
  SendMessageW(FHandle, TBM_SETTICFREQ, static_cast<WPARAM>(FFrequency), 0);
  SendMessageW(FHandle, TBM_SETPAGESIZE, 0, FPageSize);
  SendMessageW(FHandle, TBM_SETLINESIZE, 0, FLineSize);
  SendMessageW(FHandle, TBM_SETPOS, TRUE, FPosition);
}

void TTrackBar::SetRange(int AMin, int AMax) {
  FMin = AMin;
  FMax = std::max(AMin, AMax);
  if (FHandle) {
    // Only the second message asks for a redraw, so the range change paints once.
    SendMessageW(FHandle, TBM_SETRANGEMIN, FALSE, FMin);
    SendMessageW(FHandle, TBM_SETRANGEMAX, TRUE, FMax);
  }
  // A position left outside the new range goes through SetPosition, which updates the window and
  // fires OnChange.
  if (FPosition < FMin || FPosition > FMax) SetPosition(std::clamp(FPosition, FMin, FMax));
}

int TTrackBar::Position() const {
  return FHandle ? static_cast<int>(SendMessageW(FHandle, TBM_GETPOS, 0, 0)) : FPosition;
}

void TTrackBar::SetPosition(int Value) {
  Value = std::clamp(Value, FMin, FMax);
  // This returns early only when both the field and the window already hold the value, so a window
  // out of step with the field is still corrected.
  if (Value == FPosition && Position() == Value) return;
  FPosition = Value;
  if (FHandle) SendMessageW(FHandle, TBM_SETPOS, TRUE, Value);
  if (OnChange) OnChange(this);
}

void TTrackBar::SetFrequency(int V) {
  // The tick frequency is kept at least 1.
  FFrequency = std::max(1, V);
  if (FHandle) SendMessageW(FHandle, TBM_SETTICFREQ, static_cast<WPARAM>(FFrequency), 0);
}
void TTrackBar::SetPageSize(int V) {
  FPageSize = V;
  if (FHandle) SendMessageW(FHandle, TBM_SETPAGESIZE, 0, V);
}
void TTrackBar::SetLineSize(int V) {
  FLineSize = V;
  if (FHandle) SendMessageW(FHandle, TBM_SETLINESIZE, 0, V);
}
void TTrackBar::SetOrientation(TTrackBarOrientation V) {
  if (V == FOrientation) return;
  FOrientation = V;
  RecreateWnd();
}
void TTrackBar::SetTickStyle(TTickStyle V) {
  if (V == FTickStyle) return;
  FTickStyle = V;
  RecreateWnd();
}

// Every scroll notification rereads the window's position; OnChange fires only when it differs
// from FPosition.
void TTrackBar::CNScroll(UINT, WORD, int) {
  int P = static_cast<int>(SendMessageW(FHandle, TBM_GETPOS, 0, 0));
  if (P != FPosition) {
    FPosition = P;
    if (OnChange) OnChange(this);
  }
}

// ---------------------------------------------------------------------------------------------
// TDateTimePicker
// ---------------------------------------------------------------------------------------------

SYSTEMTIME DateTimeToSystemTimeQZ(TDateTime D) {
  // Copies field by field; DayOfWeek is lowered by one to SYSTEMTIME's numbering, which starts at
  // 0.
  TDateParts P = DecodeDateTime(D);
  SYSTEMTIME S{};
  S.wYear = static_cast<WORD>(P.Year);
  S.wMonth = static_cast<WORD>(P.Month);
  S.wDay = static_cast<WORD>(P.Day);
  S.wHour = static_cast<WORD>(P.Hour);
  S.wMinute = static_cast<WORD>(P.Minute);
  S.wSecond = static_cast<WORD>(P.Second);
  S.wMilliseconds = static_cast<WORD>(P.MilliSecond);
  S.wDayOfWeek = static_cast<WORD>(P.DayOfWeek - 1);
  return S;
}

// wDayOfWeek is ignored; EncodeDateTime rebuilds the value from the date and time fields.
TDateTime SystemTimeToDateTimeQZ(const SYSTEMTIME& S) {
  return EncodeDateTime(S.wYear, S.wMonth, S.wDay, S.wHour, S.wMinute, S.wSecond, S.wMilliseconds);
}

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner) {
  FTabStop = true;
  FColor = clWindow;
  FWidth = 186;
  FHeight = 23;
  FDateTime = ::Now();
}

void TDateTimePicker::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  P.OwnClass = false;
  P.WinClassName = DATETIMEPICK_CLASSW;
  // The time kind uses the time format with spin arrows; the date kind uses the long or short date
  // format.
  if (FKind == dtkTime)
    P.Style |= DTS_TIMEFORMAT | DTS_UPDOWN;
  else
    P.Style |= FDateFormat == dfLong ? DTS_LONGDATEFORMAT : DTS_SHORTDATEFORMAT;
  // DTS_SHOWNONE adds the checkbox, whose cleared state the window reports as GDT_NONE.
  if (FShowCheckbox) P.Style |= DTS_SHOWNONE;
}

void TDateTimePicker::PushToWindow() {
  if (!FHandle) return;
  SYSTEMTIME S = DateTimeToSystemTimeQZ(FDateTime);
  // FChecked picks GDT_VALID or GDT_NONE, which is how the check state reaches the window.
  SendMessageW(FHandle, DTM_SETSYSTEMTIME, FChecked ? GDT_VALID : GDT_NONE, reinterpret_cast<LPARAM>(&S));
}

void TDateTimePicker::InitWnd() {
  TWinControl::InitWnd();
  if (!FFormat.empty()) SendMessageW(FHandle, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(FFormat.c_str()));
  PushToWindow();
}

void TDateTimePicker::DestroyWnd() {
  // The window's value and check state are copied to the fields before the handle goes, so InitWnd
  // restores them on recreation.
  FDateTime = DateTime();
  FChecked = Checked();
  TWinControl::DestroyWnd();
}

TDateTime TDateTimePicker::DateTime() const {
  if (!FHandle) return FDateTime;
  SYSTEMTIME S{};
  // When the window has no valid time, as with the checkbox cleared, the stored FDateTime is
  // returned.
  if (SendMessageW(FHandle, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&S)) != GDT_VALID) return FDateTime;
  return SystemTimeToDateTimeQZ(S);
}

void TDateTimePicker::SetDateTime(TDateTime Value) {
  FDateTime = Value;
  PushToWindow();
}

TDateTime TDateTimePicker::Date() const { return DateOf(DateTime()); }
// Keeps the current time of day and replaces only the date; SetTime does the reverse.
void TDateTimePicker::SetDate(TDateTime Value) { SetDateTime(DateOf(Value) + TimeOf(DateTime())); }
TDateTime TDateTimePicker::Time() const { return TimeOf(DateTime()); }
void TDateTimePicker::SetTime(TDateTime Value) { SetDateTime(DateOf(DateTime()) + TimeOf(Value)); }

void TDateTimePicker::SetKind(TDateTimeKind Value) {
  if (Value == FKind) return;
  // The value is saved from the window before RecreateWnd replaces it.
  FDateTime = DateTime();
  FKind = Value;
  RecreateWnd();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat Value) {
  if (Value == FDateFormat) return;
  FDateTime = DateTime();
  FDateFormat = Value;
  RecreateWnd();
}

void TDateTimePicker::SetFormat(const std::wstring& Value) {
  FFormat = Value;
  // An empty format sends 0, which returns the window to the default format of its style.
  if (FHandle) SendMessageW(FHandle, DTM_SETFORMATW, 0, Value.empty() ? 0 : reinterpret_cast<LPARAM>(FFormat.c_str()));
}

void TDateTimePicker::SetShowCheckbox(bool Value) {
  if (Value == FShowCheckbox) return;
  FDateTime = DateTime();
  FShowCheckbox = Value;
  RecreateWnd();
}

bool TDateTimePicker::Checked() const {
  // Without a checkbox or a handle the field answers; with both, the box counts as checked when
  // the window reports a valid time.
  if (!FHandle || !FShowCheckbox) return FChecked;
  SYSTEMTIME S{};
  return SendMessageW(FHandle, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&S)) == GDT_VALID;
}

void TDateTimePicker::SetChecked(bool Value) {
  // Saves the current value first so PushToWindow resends it with the new check state.
  FDateTime = DateTime();
  FChecked = Value;
  PushToWindow();
}

bool TDateTimePicker::CNNotify(NMHDR* H, LRESULT& Result) {
  if (H->code == DTN_DATETIMECHANGE) {
    auto* C = reinterpret_cast<NMDATETIMECHANGE*>(H);
    // When the box is cleared (not GDT_VALID) the last value is kept, but OnChange still fires.
    if (C->dwFlags == GDT_VALID) FDateTime = SystemTimeToDateTimeQZ(C->st);
    if (OnChange) OnChange(this);
    Result = 0;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// TSpinEdit
// ---------------------------------------------------------------------------------------------

TSpinEdit::TSpinEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
  FText = L"0";
  FWidth = 121;
  FHeight = 24;
}

void TSpinEdit::CreateParams(TCreateParams& P) {
  TCustomEdit::CreateParams(P);
  P.OwnClass = false;
  P.WinClassName = L"EDIT";
  // WS_CLIPCHILDREN keeps the edit from painting over its up-down child.
  P.Style |= ES_AUTOHSCROLL | WS_CLIPCHILDREN;
  P.ExStyle |= WS_EX_CLIENTEDGE;
}

void TSpinEdit::InitWnd() {
  TCustomEdit::InitWnd();
  // The arrows live inside the edit, at its right, with the text kept clear of them.
  FUpDown = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, FHandle, nullptr,
                            qzui_detail::Instance(), nullptr);
  // The arrows get the widest range, but their own position is never used, because WndProc answers
  // UDN_DELTAPOS.
  SendMessageW(FUpDown, UDM_SETRANGE32, static_cast<WPARAM>(-0x7FFFFFFF), 0x7FFFFFFF);
  PlaceButtons();
}

void TSpinEdit::DestroyWnd() {
  // The handle is only forgotten here: the window is destroyed with its parent edit.
  FUpDown = nullptr;  // a child of the edit: goes with it
  TCustomEdit::DestroyWnd();
}

void TSpinEdit::PlaceButtons() {
  if (!FHandle || !FUpDown) return;
  RECT R;
  GetClientRect(FHandle, &R);
  int W = GetSystemMetrics(SM_CXVSCROLL);
  SetWindowPos(FUpDown, nullptr, R.right - W, 0, W, R.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  // W is the system's vertical scroll bar width; the arrows take the full client height.
  SendMessageW(FHandle, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, W + 1));
}

int TSpinEdit::Clamp(int V) const {
  // Only a range with max above min clamps: min 0 and max 10 turn 15 into 10 and -3 into 0.
  if (FMaxValue > FMinValue) return std::clamp(V, FMinValue, FMaxValue);
  return V;  // no range when both are equal (as 0, 0)
}

int TSpinEdit::Value() const {
  std::wstring T = Text();
  wchar_t* End = nullptr;
  long V = std::wcstol(T.c_str(), &End, 10);
  // Empty or non-numeric text reads as FMinValue. A number parsed from leading digits, as in
  // 12abc, is clamped to 32 bits, then to the spin range.
  if (T.empty() || End == T.c_str()) return FMinValue;
  return Clamp(static_cast<int>(std::clamp<long>(V, INT32_MIN, INT32_MAX)));
}

void TSpinEdit::SetValue(int V) {
  V = Clamp(V);
  SetText(std::to_wstring(V));
}

void TSpinEdit::SetMinValue(int V) {
  // Reading and setting the value again after a limit change clamps the shown text into the new
  // range.
  FMinValue = V;
  SetValue(Value());
}

void TSpinEdit::SetMaxValue(int V) {
  FMaxValue = V;
  SetValue(Value());
}

bool TSpinEdit::DoKeyDown(WORD& Key, TShiftState Shift) {
  if (Key == VK_UP || Key == VK_DOWN) {
    // Up and Down step by Increment and select the text; the key is consumed.
    SetValue(Value() + (Key == VK_UP ? Increment : -Increment));
    SelectAll();
    return true;
  }
  return TCustomEdit::DoKeyDown(Key, Shift);
}

bool TSpinEdit::DoKeyPress(wchar_t& Key) {
  // Digits, a leading minus where negative values are allowed, and editing keys.
  if (Key < L' ' || (Key >= L'0' && Key <= L'9')) return false;
  if (Key == L'-' && FMinValue < 0) return false;
  // Control characters below space pass for editing. Any other key not allowed beeps, and
  // returning true swallows it.
  MessageBeep(0);
  return true;
}

bool TSpinEdit::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_NOTIFY && FUpDown) {
    auto* H = reinterpret_cast<NMHDR*>(L);
    if (H->hwndFrom == FUpDown && H->code == UDN_DELTAPOS) {
      auto* U = reinterpret_cast<NMUPDOWN*>(L);
      // Only the sign of iDelta counts: each arrow click moves by Increment, however large the
      // delta.
      SetValue(Value() + (U->iDelta > 0 ? Increment : -Increment));
      Result = 1;  // the position is ours, not the arrows'
      return true;
    }
  }
  if (Msg == WM_KILLFOCUS) {
    // Leaving the edit shows the value it stands for.
    std::wstring Shown = std::to_wstring(Value());
    // Only differing text is rewritten: 007 becomes 7, and 99 above a max of 50 becomes 50.
    if (Text() != Shown) SetText(Shown);
  }
  bool R = TCustomEdit::WndProc(Msg, W, L, Result);
  // The arrows are placed again after the inherited WM_SIZE handling, once the client rect has its
  // new size.
  if (Msg == WM_SIZE) PlaceButtons();
  return R;
}
