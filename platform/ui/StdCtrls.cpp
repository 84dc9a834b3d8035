/*
 * Implements the standard controls (label, button, single-line edit, memo, combo box, check box,
 * radio button, list box, group box) as wrappers around the system window classes. Each
 * CreateParams picks the system class and style bits from the control's fields, and InitWnd pushes
 * into a newly made window the state that was kept in fields while there was no handle. Setters
 * store the field and then either send the matching message to a live window or call RecreateWnd
 * when the style only takes effect at creation. The parent routes notifications to CNCommand,
 * which turns them into Click and the On... events. List items live in TListControlStrings, which
 * mirrors each change into the window, while TMemoStrings re-reads and rewrites the memo's whole
 * text on every call.
 */
#include "platform/ui/StdCtrls.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"

namespace {
// The buffer has room for the terminating null; it is then cut to the count actually copied, since
// the reported length can be larger than what GetWindowTextW returns.
std::wstring WindowText(HWND W) {
  int N = GetWindowTextLengthW(W);
  std::wstring S(static_cast<size_t>(N) + 1, L'\0');
  int Got = GetWindowTextW(W, S.data(), N + 1);
  S.resize(static_cast<size_t>(std::max(0, Got)));
  return S;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TListControlStrings
// ---------------------------------------------------------------------------------------------

void TListControlStrings::Check(int Index) const {
  // Valid indexes run from 0 to Count()-1; anything else goes to Error with the index in the
  // message.
  if (Index < 0 || Index >= Count()) Error(L"List index out of bounds (%d)", Index);
}

// Binary search for the first slot whose string compares greater than S, so a duplicate goes after
// its equals. With items "a","b","b","c" and S "b": Mid 2 gives Lo 3, Mid 3 gives Hi 3, and the
// result is 3.
int TListControlStrings::SortedIndex(const std::wstring& S) const {
  int Lo = 0, Hi = Count();
  while (Lo < Hi) {
    int Mid = (Lo + Hi) / 2;
    if (CompareStrings(FItems[Mid].S, S) <= 0)
      Lo = Mid + 1;
    else
      Hi = Mid;
  }
  return Lo;
}

// Inside a BeginUpdate/EndUpdate block nothing fires; EndUpdate raises one OnChange for the whole
// block.
void TListControlStrings::Changed() {
  if (FUpdateCount == 0 && OnChange) OnChange();
}

std::wstring TListControlStrings::Get(int Index) const {
  Check(Index);
  return FItems[Index].S;
}

void* TListControlStrings::GetItemObject(int Index) const {
  Check(Index);
  return FItems[Index].Obj;
}

void TListControlStrings::PutObject(int Index, void* AObject) {
  Check(Index);
  FItems[Index].Obj = AObject;
}

// Keeps the item's object. In a sorted list the new string may belong somewhere else, so the item
// is deleted and reinserted; the 0 passed as the index is ignored because InsertObject recomputes
// the position.
void TListControlStrings::Put(int Index, const std::wstring& S) {
  Check(Index);
  void* Obj = FItems[Index].Obj;
  if (Sorted) {
    Delete(Index);
    InsertObject(0, S, Obj);
    return;
  }
  FItems[Index].S = S;
  // While an update block is open the window is left alone, and EndUpdate refills it through Sync.
  if (Wnd() && FUpdateCount == 0) {
    // The message set is told apart by its insert message, which picks the list box or the combo
    // box variant of the selection messages.
    LRESULT Sel = SendMessageW(Wnd(), FMsg.Insert == LB_INSERTSTRING ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
    // The window has no replace message, so the entry is deleted and inserted again. The selection
    // read before the delete is put back only when it was this entry.
    SendMessageW(Wnd(), FMsg.Delete, static_cast<WPARAM>(Index), 0);
    SendMessageW(Wnd(), FMsg.Insert, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(S.c_str()));
    if (Sel == Index)
      SendMessageW(Wnd(), FMsg.Insert == LB_INSERTSTRING ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(Index), 0);
  }
  Changed();
}

void TListControlStrings::Insert(int Index, const std::wstring& S) { InsertObject(Index, S, nullptr); }

void TListControlStrings::InsertObject(int Index, const std::wstring& S, void* AObject) {
  // In a sorted list the caller's Index is ignored. Otherwise Count() is allowed, which appends.
  if (Sorted)
    Index = SortedIndex(S);
  else if (Index < 0 || Index > Count())
    Error(L"List index out of bounds (%d)", Index);
  FItems.insert(FItems.begin() + Index, Item{S, AObject});
  if (Wnd() && FUpdateCount == 0)
    SendMessageW(Wnd(), FMsg.Insert, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(S.c_str()));
  Changed();
}

int TListControlStrings::Add(const std::wstring& S) { return AddObject(S, nullptr); }

int TListControlStrings::AddObject(const std::wstring& S, void* AObject) {
  int I = Sorted ? SortedIndex(S) : Count();
  bool WasSorted = Sorted;
  Sorted = false;
  InsertObject(I, S, AObject);
  Sorted = WasSorted;
  return I;
}

void TListControlStrings::Delete(int Index) {
  Check(Index);
  FItems.erase(FItems.begin() + Index);
  // The window entry is removed at the same index, keeping FItems and the window aligned.
  if (Wnd() && FUpdateCount == 0) SendMessageW(Wnd(), FMsg.Delete, static_cast<WPARAM>(Index), 0);
  Changed();
}

void TListControlStrings::Clear() {
  FItems.clear();
  // One reset message empties the window, rather than one delete per item.
  if (Wnd() && FUpdateCount == 0) SendMessageW(Wnd(), FMsg.Reset, 0, 0);
  Changed();
}

// Only the outermost EndUpdate acts. Changes made inside the block reached FItems but not the
// window, so Sync rebuilds the window before the single OnChange.
void TListControlStrings::EndUpdate() {
  TStrings::EndUpdate();
  if (FUpdateCount == 0) {
    Sync();
    Changed();
  }
}

void TListControlStrings::Sync() {
  // A stable sort keeps strings that compare equal in their current order. This also runs without
  // a window, which is how SetSorted sorts FItems.
  if (Sorted)
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const Item& A, const Item& B) { return CompareStrings(A.S, B.S) < 0; });
  HWND W = Wnd();
  if (!W) return;
  // Redraw is off while the list is emptied and refilled, then the whole control is invalidated
  // once. Index -1 appends. Only the strings are sent; the objects stay in FItems.
  SendMessageW(W, WM_SETREDRAW, FALSE, 0);
  SendMessageW(W, FMsg.Reset, 0, 0);
  for (const Item& I : FItems)
    SendMessageW(W, FMsg.Insert, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(I.S.c_str()));
  SendMessageW(W, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(W, nullptr, TRUE);
}

// ---------------------------------------------------------------------------------------------
// TLabel
// ---------------------------------------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {
  // A label has no background of its own and takes its parent's colour.
  FParentColor = true;
  FWidth = 65;
  FHeight = 17;
}

void TLabel::CreateParams(TCreateParams& P) {
  TControl::CreateParams(P);
  P.OwnClass = false;
  P.WinClassName = L"STATIC";
  // SS_NOTIFY makes the static control send STN_CLICKED and STN_DBLCLK, which CNCommand turns into
  // events.
  P.Style |= SS_NOTIFY;
  // Word wrap only affects left-aligned text: right and centre styles are used whether or not
  // FWordWrap is set.
  if (FAlignment == taRightJustify)
    P.Style |= SS_RIGHT;
  else if (FAlignment == taCenter)
    P.Style |= SS_CENTER;
  else
    P.Style |= FWordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
  if (!FShowAccelChar) P.Style |= SS_NOPREFIX;
  // SS_CENTERIMAGE centres a single line vertically, so it is used only when the text does not
  // wrap.
  if (FLayout == tlCenter && !FWordWrap) P.Style |= SS_CENTERIMAGE;
}

// There is no equality check, so setting AutoSize to true again re-measures the text.
void TLabel::SetAutoSize(bool Value) {
  FAutoSize = Value;
  AdjustBounds();
}
void TLabel::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  // The wrap style is fixed when the window is made, so the window is recreated, and the size is
  // then measured again under the new wrap mode.
  RecreateWnd();
  AdjustBounds();
}
void TLabel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  RecreateWnd();
}
void TLabel::SetLayout(TTextLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  RecreateWnd();
}
void TLabel::SetShowAccelChar(bool Value) {
  // SS_NOPREFIX changes both how the text is drawn and how wide it measures, hence the recreate
  // followed by the re-measure.
  if (Value == FShowAccelChar) return;
  FShowAccelChar = Value;
  RecreateWnd();
  AdjustBounds();
}

void TLabel::FontChanged() {
  TControl::FontChanged();
  AdjustBounds();
}

// Measures the caption with DrawTextW and DT_CALCRECT on a screen DC with the label's font
// selected. Empty text is measured as a space, so the height stays one line instead of zero. With
// wrapping the width stays fixed (at least 1) and only the height follows the text; without it the
// rectangle is 100000 wide, so the text stays on one line and sets the width.
void TLabel::AdjustBounds() {
  if (!FAutoSize || Destroying()) return;
  TWindowDC ScreenDC(nullptr);
  const HDC DC = ScreenDC.get();
  TSelectObject Font(DC, FFont.Handle());
  std::wstring T = FText.empty() ? L" " : FText;
  RECT R{0, 0, FWordWrap ? std::max(1, FWidth) : 100000, 0};
  UINT Flags = DT_CALCRECT | DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0) | (FShowAccelChar ? 0 : DT_NOPREFIX);
  DrawTextW(DC, T.c_str(), static_cast<int>(T.size()), &R, Flags);
  // The font is deselected and the DC released before SetBounds, so nothing is held while the
  // control moves.
  Font.reset();
  ScreenDC.reset();
  int W = FWordWrap ? FWidth : R.right, H = R.bottom;
  int L = FLeft;
  // A right-justified, non-wrapping label keeps its right edge. Left 10, width 65, new width 40: L
  // = 10 + 65 - 40 = 35, and the right edge stays at 75.
  if (FAlignment == taRightJustify && !FWordWrap) L = FLeft + FWidth - W;
  if (W != FWidth || H != FHeight || L != FLeft) SetBounds(L, FTop, W, H);
}

HBRUSH TLabel::CNCtlColor(HDC DC) {
  // A disabled label draws its text in clGrayText. With a transparent text background the brush
  // returned below fills the rest of the control.
  SetTextColor(DC, ColorToRGB(FEnabled ? FFont.Color() : clGrayText));
  SetBkMode(DC, TRANSPARENT);
  SetBkColor(DC, ColorToRGB(FColor));
  return BackgroundBrush();
}

// Single clicks go through Click; double clicks only reach OnDblClick.
void TLabel::CNCommand(WORD Code) {
  if (Code == STN_CLICKED)
    Click();
  else if (Code == STN_DBLCLK && OnDblClick)
    OnDblClick(this);
}

// ---------------------------------------------------------------------------------------------
// TButton
// ---------------------------------------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  FTabStop = true;
  FWidth = 75;
  FHeight = 25;
}

void TButton::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  P.OwnClass = false;
  P.WinClassName = L"BUTTON";
  // The default-button style is chosen at creation; SetDefault changes it later without a
  // recreate.
  P.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool Value) {
  if (Value == FDefault) return;
  FDefault = Value;
  // BM_SETSTYLE with TRUE changes the look in place and redraws the button.
  if (FHandle) SendMessageW(FHandle, BM_SETSTYLE, Value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
  // The form's modal result is set before the base Click runs the handlers, so a click handler
  // sees it already set.
  if (ModalResult != 0)
    if (TCustomForm* F = GetParentForm(this)) F->SetModalResult(ModalResult);
  TWinControl::Click();
}

void TButton::CNCommand(WORD Code) {
  if (Code == BN_CLICKED) Click();
}

// ---------------------------------------------------------------------------------------------
// TCustomEdit, TEdit
// ---------------------------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  FTabStop = true;
  FColor = clWindow;
  FWidth = 121;
  FHeight = 23;
}

void TCustomEdit::InitWnd() {
  TWinControl::InitWnd();
  // A limit of 0 is not sent here, so a new window keeps the system's default limit.
  if (FMaxLength > 0) SendMessageW(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
  if (FReadOnly) SendMessageW(FHandle, EM_SETREADONLY, TRUE, 0);
}

void TCustomEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  if (FHandle) SendMessageW(FHandle, EM_SETREADONLY, Value, 0);
}

void TCustomEdit::SetMaxLength(int Value) {
  // Negative values become 0. Sent as is, 0 puts back the system's default limit on a live window.
  FMaxLength = std::max(0, Value);
  if (FHandle) SendMessageW(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

int TCustomEdit::SelStart() const {
  DWORD S = 0, E = 0;
  // Without a window both values stay 0, so SelStart and SelLength then give 0.
  if (FHandle) SendMessageW(FHandle, EM_GETSEL, reinterpret_cast<WPARAM>(&S), reinterpret_cast<LPARAM>(&E));
  return static_cast<int>(S);
}

void TCustomEdit::SetSelStart(int Value) {
  if (FHandle) SendMessageW(FHandle, EM_SETSEL, static_cast<WPARAM>(Value), Value);
}

int TCustomEdit::SelLength() const {
  DWORD S = 0, E = 0;
  if (FHandle) SendMessageW(FHandle, EM_GETSEL, reinterpret_cast<WPARAM>(&S), reinterpret_cast<LPARAM>(&E));
  return static_cast<int>(E - S);
}

void TCustomEdit::SetSelLength(int Value) {
  if (FHandle) {
    int S = SelStart();
    // Keeps the current start and moves the end to start + Value.
    SendMessageW(FHandle, EM_SETSEL, static_cast<WPARAM>(S), S + Value);
  }
}

std::wstring TCustomEdit::SelText() const {
  std::wstring T = Text();
  int S = SelStart(), L = SelLength();
  // A start past the end of the text gives an empty string; substr also cuts a length that runs
  // past the end.
  if (S < 0 || S > static_cast<int>(T.size())) return std::wstring();
  return T.substr(static_cast<size_t>(S), static_cast<size_t>(L));
}

void TCustomEdit::SetSelText(const std::wstring& Value) {
  // TRUE makes the replacement undoable.
  if (FHandle) SendMessageW(FHandle, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Value.c_str()));
}

void TCustomEdit::SelectAll() {
  // Start 0 and end -1 select the whole text.
  if (FHandle) SendMessageW(FHandle, EM_SETSEL, 0, -1);
}

bool TCustomEdit::Modified() const { return FHandle && SendMessageW(FHandle, EM_GETMODIFY, 0, 0) != 0; }

void TCustomEdit::SetModified(bool Value) {
  if (FHandle) SendMessageW(FHandle, EM_SETMODIFY, Value, 0);
}

void TCustomEdit::CNCommand(WORD Code) {
  // EN_CHANGE arrives for edits typed by the user and for text set in code alike.
  if (Code == EN_CHANGE && OnChange) OnChange(this);
}

void TCustomEdit::GetStringProps(TStringProps& Props) {
  TWinControl::GetStringProps(Props);
  // The lambdas capture this, so the entry is valid only while the control lives.
  Props.push_back({L"Text", [this] { return Text(); }, [this](const std::wstring& V) { SetText(V); }});
}

TEdit::TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

void TEdit::CreateParams(TCreateParams& P) {
  TCustomEdit::CreateParams(P);
  P.OwnClass = false;
  P.WinClassName = L"EDIT";
  // ES_AUTOHSCROLL lets the text scroll past the right edge instead of stopping at the control's
  // width.
  P.Style |= ES_AUTOHSCROLL;
  P.ExStyle |= WS_EX_CLIENTEDGE;
  // ES_PASSWORD turns masking on at creation, and InitWnd then sends the actual mask character.
  if (FPasswordChar) P.Style |= ES_PASSWORD;
  if (FNumbersOnly) P.Style |= ES_NUMBER;
  if (FCharCase == ecUpperCase) P.Style |= ES_UPPERCASE;
  if (FCharCase == ecLowerCase) P.Style |= ES_LOWERCASE;
  if (FAlignment == taRightJustify) P.Style |= ES_RIGHT;
  if (FAlignment == taCenter) P.Style |= ES_CENTER;
  if (FReadOnly) P.Style |= ES_READONLY;
}

void TEdit::InitWnd() {
  TCustomEdit::InitWnd();
  if (FPasswordChar) SendMessageW(FHandle, EM_SETPASSWORDCHAR, FPasswordChar, 0);
  // FALSE as the wParam hides the cue banner while the edit has the focus.
  if (!FTextHint.empty()) SendMessageW(FHandle, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(FTextHint.c_str()));
}

void TEdit::SetTextHint(const std::wstring& Value) {
  FTextHint = Value;
  if (FHandle) {
    SendMessageW(FHandle, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(FTextHint.c_str()));
    Invalidate();
  }
}

void TEdit::SetPasswordChar(wchar_t Value) {
  if (Value == FPasswordChar) return;
  FPasswordChar = Value;
  if (FHandle) {
    // A character of 0 shows the text unmasked again.
    SendMessageW(FHandle, EM_SETPASSWORDCHAR, Value, 0);
    Invalidate();
  }
}

void TEdit::SetNumbersOnly(bool Value) {
  if (Value == FNumbersOnly) return;
  FNumbersOnly = Value;
  if (FHandle) {
    LONG S = GetWindowLongW(FHandle, GWL_STYLE);
    // ES_NUMBER can be switched on a live window, so no recreate is needed, unlike char case and
    // alignment below.
    SetWindowLongW(FHandle, GWL_STYLE, Value ? (S | ES_NUMBER) : (S & ~ES_NUMBER));
  }
}

void TEdit::SetCharCase(TEditCharCase Value) {
  if (Value == FCharCase) return;
  FCharCase = Value;
  RecreateWnd();
}

void TEdit::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  RecreateWnd();
}

void TEdit::GetStringProps(TStringProps& Props) {
  TCustomEdit::GetStringProps(Props);
  Props.push_back({L"TextHint", [this] { return FTextHint; }, [this](const std::wstring& V) { SetTextHint(V); }});
}

bool TEdit::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // When the focus comes with the left mouse button held down, the click places the caret and
  // there is no select-all. The base handler runs first so the edit has taken the focus before
  // SelectAll.
  if (Msg == WM_SETFOCUS && AutoSelect && !(GetKeyState(VK_LBUTTON) < 0)) {
    bool R = TCustomEdit::WndProc(Msg, W, L, Result);
    SelectAll();
    return R;
  }
  return TCustomEdit::WndProc(Msg, W, L, Result);
}

// ---------------------------------------------------------------------------------------------
// TMemo
// ---------------------------------------------------------------------------------------------

std::vector<std::wstring> TMemoStrings::Split() const {
  std::vector<std::wstring> L;
  std::wstring T = FMemo.Text();
  size_t Start = 0;
  while (Start < T.size()) {
    size_t E = T.find_first_of(L"\r\n", Start);
    if (E == std::wstring::npos) {
      L.push_back(T.substr(Start));
      break;
    }
    L.push_back(T.substr(Start, E - Start));
    Start = E + 1;
    if (T[E] == L'\r' && Start < T.size() && T[Start] == L'\n') ++Start;
  }
  return L;
}

// Lines are joined by CR+LF, with none after the last one, which Split reads back as the same
// lines.
void TMemoStrings::Join(const std::vector<std::wstring>& L) {
  std::wstring T;
  for (size_t i = 0; i < L.size(); ++i) {
    if (i) T += L"\r\n";
    T += L[i];
  }
  FMemo.SetText(T);
}

// Every accessor re-reads and re-splits the whole memo text, so each call costs the length of the
// text.
int TMemoStrings::Count() const { return static_cast<int>(Split().size()); }

std::wstring TMemoStrings::Get(int Index) const {
  auto L = Split();
  if (Index < 0 || Index >= static_cast<int>(L.size())) Error(L"List index out of bounds (%d)", Index);
  return L[Index];
}

void TMemoStrings::Put(int Index, const std::wstring& S) {
  auto L = Split();
  if (Index < 0 || Index >= static_cast<int>(L.size())) Error(L"List index out of bounds (%d)", Index);
  L[Index] = S;
  Join(L);
}

void TMemoStrings::Insert(int Index, const std::wstring& S) {
  auto L = Split();
  if (Index < 0 || Index > static_cast<int>(L.size())) Error(L"List index out of bounds (%d)", Index);
  // Inserting at the end becomes Add, which appends to the control instead of rewriting the whole
  // text.
  if (Index == static_cast<int>(L.size())) {
    Add(S);
    return;
  }
  L.insert(L.begin() + Index, S);
  Join(L);
}

void TMemoStrings::Delete(int Index) {
  auto L = Split();
  if (Index < 0 || Index >= static_cast<int>(L.size())) Error(L"List index out of bounds (%d)", Index);
  L.erase(L.begin() + Index);
  Join(L);
}

void TMemoStrings::Clear() { FMemo.SetText(std::wstring()); }

int TMemoStrings::Add(const std::wstring& S) {
  // The index returned is the old line count. A break is added only when the text does not already
  // end in one: "a\r\n" plus "b" gives "a\r\nb" and returns 1.
  int N = Count();
  std::wstring T = FMemo.Text();
  bool NeedBreak = !T.empty() && T.back() != L'\n' && T.back() != L'\r';
  FMemo.AppendText(NeedBreak ? L"\r\n" + S : S);
  return N;
}

// FLines works on this memo's text, so it reads and writes through Text and SetText.
TMemo::TMemo(TComponent* AOwner) : TCustomEdit(AOwner), FLines(*this) {
  FWidth = 185;
  FHeight = 89;
}

void TMemo::CreateParams(TCreateParams& P) {
  TCustomEdit::CreateParams(P);
  P.OwnClass = false;
  P.WinClassName = L"EDIT";
  P.Style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
  // Without ES_AUTOHSCROLL a multi-line edit wraps at its width, which is how WordWrap is carried
  // out.
  if (!FWordWrap) P.Style |= ES_AUTOHSCROLL;
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) P.Style |= WS_VSCROLL;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) P.Style |= WS_HSCROLL;
  if (FReadOnly) P.Style |= ES_READONLY;
  P.ExStyle |= WS_EX_CLIENTEDGE;
}

void TMemo::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  RecreateWnd();
}

void TMemo::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  RecreateWnd();
}

// Without a window the text is kept in FText. With one, the caret goes to the end and the empty
// selection is replaced, FALSE making this not undoable; the existing text is not reset.
void TMemo::AppendText(const std::wstring& S) {
  if (!FHandle) {
    FText += S;
    return;
  }
  int N = GetWindowTextLengthW(FHandle);
  SendMessageW(FHandle, EM_SETSEL, static_cast<WPARAM>(N), N);
  SendMessageW(FHandle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(S.c_str()));
}

bool TMemo::WantsKey(WORD Key) {
  // The memo claims Tab only with WantTabs, Return and Escape only with WantReturns, and every
  // other key always.
  switch (Key) {
    case VK_TAB: return WantTabs;
    case VK_RETURN:
    case VK_ESCAPE: return WantReturns;
    default: return true;
  }
}

void TMemo::GetStringProps(TStringProps& Props) {
  // This calls TWinControl's list rather than TCustomEdit's, so a memo offers Lines as a list
  // entry instead of a Text entry.
  TWinControl::GetStringProps(Props);
  TStringProp P{L"Lines", [this] { return FLines.Text(); }, [this](const std::wstring& V) { FLines.SetText(V); }};
  P.IsList = true;
  Props.push_back(P);
}

// ---------------------------------------------------------------------------------------------
// TCustomListControl: what the combo box and the list box share
// ---------------------------------------------------------------------------------------------

TCustomListControl::TCustomListControl(TComponent* AOwner, TListControlStrings::Messages M)
    : TWinControl(AOwner), FItems(*this, M) {
  // FItems is built with the message set of the concrete control, which decides whether the list
  // box or the combo box messages are sent.
  FTabStop = true;
  FColor = clWindow;
}

void TCustomListControl::DestroyWnd() {
  // The current index is read from the window before it goes, so the next InitWnd can restore it.
  FItemIndex = ItemIndex();
  TWinControl::DestroyWnd();
}

void TCustomListControl::SetSorted(bool Value) {
  // Turning sorting on sorts the existing items; turning it off leaves the current order in place.
  FItems.Sorted = Value;
  if (Value) {
    FItems.BeginUpdate();
    // The empty update block makes EndUpdate call Sync, which sorts FItems and refills the window.
    FItems.EndUpdate();  // sorts and refills
  }
}

void TCustomListControl::SetItemHeight(int Value) {
  // The height is at least 1 and only reaches a window that is owner-drawn.
  FItemHeight = std::max(1, Value);
  if (FHandle && OwnerDrawn()) ItemHeightChanged();
}

// The one owner-draw routine of the combo box's and the list box's items. The canvas comes with
// the control's font and the colours of the item's state (the highlight when selected), so that
// an OnDrawItem handler only fills and draws. Without a handler the item's text is drawn. Index
// -1 (an empty list box that has the focus, a combo box's field with nothing chosen) is only
// filled: handlers see real items only. The focus rectangle follows the keyboard cues.
bool TCustomListControl::CNDrawItem(DRAWITEMSTRUCT* D) {
  // The canvas borrows the DC only for this message. Its handle is cleared on both exits,
  // including when a handler throws, so it never keeps a DC it does not own.
  FCanvas.SetHandle(D->hDC);
  FCanvas.Font().Assign(FFont);
  const bool Sel = (D->itemState & ODS_SELECTED) != 0;
  FCanvas.Brush().SetColor(Sel ? clHighlight : FColor);
  if (Sel) FCanvas.Font().SetColor(clHighlightText);
  // itemID is unsigned, so the system's "no item" value becomes -1 here.
  const int Index = static_cast<int>(D->itemID);
  try {
    if (Index >= 0 && OnDrawItem) {
      OnDrawItem(this, Index, D->rcItem, D->itemState);
    } else {
      FCanvas.FillRect(D->rcItem);
      // The index is checked against FItems before the text is read.
      if (Index >= 0 && Index < FItems.Count()) {
        RECT R = D->rcItem;
        R.left += 2;
        FCanvas.DrawText(FItems[Index], R, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      }
    }
    if ((D->itemState & ODS_FOCUS) && !(D->itemState & ODS_NOFOCUSRECT)) FCanvas.DrawFocusRect(D->rcItem);
  } catch (...) {
    FCanvas.SetHandle(nullptr);
    throw;
  }
  FCanvas.SetHandle(nullptr);
  return true;
}

bool TCustomListControl::CNMeasureItem(MEASUREITEMSTRUCT* M) {
  // Every item gets the same height, FItemHeight.
  M->itemHeight = static_cast<UINT>(FItemHeight);
  return true;
}

void TCustomListControl::GetStringProps(TStringProps& Props) {
  TWinControl::GetStringProps(Props);
  TStringProp P{L"Items", [this] { return FItems.Text(); },
                [this](const std::wstring& V) {
                  // The selected index is kept across the replacement. If the new list is shorter,
                  // SetItemIndex turns an index beyond it into -1.
                  int I = ItemIndex();
                  FItems.SetText(V);
                  SetItemIndex(I);
                }};
  P.IsList = true;
  Props.push_back(P);
}

// ---------------------------------------------------------------------------------------------
// TComboBox
// ---------------------------------------------------------------------------------------------

namespace {
// The edit inside a drop-down combo box gets the keys: run the combo's key events for it.
LRESULT CALLBACK ComboEditProc(HWND W, UINT Msg, WPARAM WP, LPARAM LP, UINT_PTR, DWORD_PTR Ref) {
  // Ref is the TComboBox pointer that InitWnd gave to SetWindowSubclass.
  auto* C = reinterpret_cast<TComboBox*>(Ref);
  if (Msg == WM_NCDESTROY) {
    // The subclass is removed with the same id 2 it was installed with before the edit is
    // destroyed.
    RemoveWindowSubclass(W, ComboEditProc, 2);
    return DefSubclassProc(W, Msg, WP, LP);
  }
  if (Msg == WM_KEYDOWN || Msg == WM_KEYUP || Msg == WM_CHAR || Msg == WM_SYSKEYDOWN || Msg == WM_SYSKEYUP) {
    // The key events may change Key, and the changed value goes on to the default handling. A true
    // result swallows the message.
    WPARAM Key = WP;
    bool Swallowed = false;
    try {
      Swallowed = C->RunKeyEvents(Msg, Key);
    } catch (...) {
      // An exception from a handler goes to Application.HandleException here and the message is
      // swallowed, rather than letting it unwind through the system's window procedure.
      Application.HandleException(C);
      return 0;
    }
    if (Swallowed) return 0;
    return DefSubclassProc(W, Msg, Key, LP);
  }
  return DefSubclassProc(W, Msg, WP, LP);
}
}  // namespace

TComboBox::TComboBox(TComponent* AOwner)
    : TCustomListControl(AOwner, {CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_SETITEMDATA}) {
  FWidth = 145;
  FHeight = 23;
}

// csOwnerDrawFixed gets CBS_DROPDOWN from the chain; OR-ing CBS_DROPDOWNLIST then makes it a
// drop-down list, because that style's bits include CBS_DROPDOWN's. CBS_HASSTRINGS keeps the
// strings in the window for owner drawing.
void TComboBox::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  P.OwnClass = false;
  P.WinClassName = L"COMBOBOX";
  P.Style |= WS_VSCROLL | CBS_AUTOHSCROLL;
  P.Style |= FStyle == csDropDownList ? CBS_DROPDOWNLIST : FStyle == csSimple ? CBS_SIMPLE : CBS_DROPDOWN;
  if (FStyle == csOwnerDrawFixed) P.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
}

void TComboBox::InitWnd() {
  TWinControl::InitWnd();
  // WM_MEASUREITEM arrives while the window is being made, before it is ours: set both heights.
  if (OwnerDrawn()) SendItemHeight();
  // Items are refilled before the selection is restored, since FItemIndex refers to them.
  FItems.Sync();
  // A saved index wins. Otherwise an editable style gets back its free text.
  if (FItemIndex >= 0)
    SendMessageW(FHandle, CB_SETCURSEL, static_cast<WPARAM>(FItemIndex), 0);
  else if (!IsListStyle() && !FText.empty())
    SetWindowTextW(FHandle, FText.c_str());
  if (!FTextHint.empty()) SendMessageW(FHandle, CB_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(FTextHint.c_str()));
  COMBOBOXINFO CI{};
  CI.cbSize = sizeof CI;
  // Only the editable styles have an inner edit, and only that edit is subclassed so it runs the
  // combo's key events.
  if (!IsListStyle() && GetComboBoxInfo(FHandle, &CI) && CI.hwndItem)
    SetWindowSubclass(CI.hwndItem, ComboEditProc, 2, reinterpret_cast<DWORD_PTR>(this));
  // Bounds are applied again because the window height includes the dropped list, which depends on
  // the item height.
  ApplyWindowBounds(FLeft, FTop, FWidth, FHeight);
}

void TComboBox::ApplyWindowBounds(int L, int T, int W, int H) {
  // The window height of a combo box is its height with the list dropped down.
  int Item = FHandle ? static_cast<int>(SendMessageW(FHandle, CB_GETITEMHEIGHT, 0, 0)) : 16;
  // csSimple shows its list inside the given height. Otherwise, for example, H 23, item height 16
  // and 8 rows give 23 + 128 + 2 = 153. Without a window an item height of 16 is assumed.
  int Drop = FStyle == csSimple ? H : H + Item * std::max(1, FDropDownCount) + 2;
  SetWindowPos(FHandle, nullptr, L, T, W, Drop, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void TComboBox::SetStyle(TComboBoxStyle Value) {
  if (Value == FStyle) return;
  // The index is saved before RecreateWnd, so InitWnd restores it in the new style's window.
  FItemIndex = ItemIndex();
  FStyle = Value;
  RecreateWnd();
}

int TComboBox::ItemIndex() const {
  // With a window this is the window's selection, which is -1 when nothing is chosen.
  if (FHandle) return static_cast<int>(SendMessageW(FHandle, CB_GETCURSEL, 0, 0));
  return FItemIndex;
}

void TComboBox::SetItemIndex(int Value) {
  // Any value out of range becomes -1, meaning no selection. Without a window FText follows a
  // chosen item so Text() sees it, but -1 leaves FText unchanged.
  if (Value < -1 || Value >= FItems.Count()) Value = -1;
  FItemIndex = Value;
  if (FHandle)
    SendMessageW(FHandle, CB_SETCURSEL, static_cast<WPARAM>(Value), 0);
  else if (Value >= 0)
    FText = FItems[Value];
}

std::wstring TComboBox::Text() const {
  if (FHandle) return WindowText(FHandle);
  // Without a window, list styles show the selected item's text and editable styles show the
  // stored free text.
  if (IsListStyle()) return FItemIndex >= 0 ? FItems[FItemIndex] : std::wstring();
  return FText;
}

void TComboBox::SetText(const std::wstring& Value) {
  if (IsListStyle()) {
    // Only an item's text can show: select it.
    SetItemIndex(FItems.IndexOf(Value));
    return;
  }
  FText = Value;
  if (FHandle) {
    int I = FItems.IndexOf(Value);
    if (I >= 0)
      SendMessageW(FHandle, CB_SETCURSEL, static_cast<WPARAM>(I), 0);
    else {
      // Setting the selection to -1 also empties the edit field, so the text is written after it.
      SendMessageW(FHandle, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      SetWindowTextW(FHandle, Value.c_str());
    }
  }
}

void TComboBox::SetDropDownCount(int Value) {
  // At least one row; a live window is resized to the new drop height.
  FDropDownCount = std::max(1, Value);
  if (FHandle) ApplyWindowBounds(FLeft, FTop, FWidth, FHeight);
}

void TComboBox::SetTextHint(const std::wstring& Value) {
  FTextHint = Value;
  if (FHandle) SendMessageW(FHandle, CB_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(Value.c_str()));
}

// Without a window the list is never reported as dropped down.
bool TComboBox::DroppedDown() const { return FHandle && SendMessageW(FHandle, CB_GETDROPPEDSTATE, 0, 0) != 0; }

void TComboBox::SetDroppedDown(bool Value) {
  if (FHandle) SendMessageW(FHandle, CB_SHOWDROPDOWN, Value, 0);
}

void TComboBox::Clear() {
  // Emptying the items alone does not clear a free text, so the text is cleared too.
  FItems.Clear();
  SetText(std::wstring());
}

bool TComboBox::WantsKey(WORD Key) {
  switch (Key) {
    // Tab never goes to the combo box; Return and Escape go to it only while the list is open.
    case VK_TAB: return false;
    case VK_RETURN:
    case VK_ESCAPE: return DroppedDown();
    default: return true;
  }
}

void TComboBox::SendItemHeight() {
  // Index -1 sets the height of the selection field, and 0 the height of the list items.
  SendMessageW(FHandle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), FItemHeight);
  SendMessageW(FHandle, CB_SETITEMHEIGHT, 0, FItemHeight);
}

void TComboBox::ItemHeightChanged() {
  // The item height changes the drop height, so the window bounds are applied again.
  SendItemHeight();
  ApplyWindowBounds(FLeft, FTop, FWidth, FHeight);
}

void TComboBox::CNCommand(WORD Code) {
  switch (Code) {
    case CBN_SELCHANGE:
      // The cached index is updated before Click so handlers and later calls see the new choice.
      // OnChange runs only when there is no OnSelect.
      FItemIndex = ItemIndex();
      Click();
      if (OnSelect)
        OnSelect(this);
      else if (OnChange)
        OnChange(this);
      break;
    // Typing in the edit field raises OnChange without changing the cached index.
    case CBN_EDITCHANGE:
      if (OnChange) OnChange(this);
      break;
    case CBN_DROPDOWN:
      if (OnDropDown) OnDropDown(this);
      break;
    case CBN_CLOSEUP:
      if (OnCloseUp) OnCloseUp(this);
      break;
    // The combo box reports focus changes as commands, so DoEnter and DoExit are called from here.
    case CBN_SETFOCUS: DoEnter(); break;
    case CBN_KILLFOCUS: DoExit(); break;
    default: break;
  }
}

void TComboBox::GetStringProps(TStringProps& Props) {
  TCustomListControl::GetStringProps(Props);
  Props.push_back({L"TextHint", [this] { return FTextHint; }, [this](const std::wstring& V) { SetTextHint(V); }});
}

// ---------------------------------------------------------------------------------------------
// TCheckBox, TRadioButton
// ---------------------------------------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
  FTabStop = true;
  FParentColor = true;
  FWidth = 97;
  FHeight = 17;
}

void TCheckBox::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  P.OwnClass = false;
  P.WinClassName = L"BUTTON";
  P.Style |= BS_3STATE;  // the state is ours: the control only shows it
  // With taLeftJustify the caption sits to the left of the box.
  if (FAlignment == taLeftJustify) P.Style |= BS_LEFTTEXT;
}

void TCheckBox::InitWnd() {
  TWinControl::InitWnd();
  SendMessageW(FHandle, BM_SETCHECK,
               FState == cbChecked  ? BST_CHECKED
               : FState == cbGrayed ? BST_INDETERMINATE
                                    : BST_UNCHECKED,
               0);
}

void TCheckBox::SetState(TCheckBoxState Value) {
  // Setting the same state does nothing; any real change, including one made in code, runs Click.
  if (Value == FState) return;
  FState = Value;
  if (FHandle)
    SendMessageW(FHandle, BM_SETCHECK,
                 Value == cbChecked  ? BST_CHECKED
                 : Value == cbGrayed ? BST_INDETERMINATE
                                     : BST_UNCHECKED,
                 0);
  Click();
}

void TCheckBox::SetAllowGrayed(bool Value) {
  FAllowGrayed = Value;
  // Switching AllowGrayed off while grayed unchecks the box, which runs Click.
  if (!Value && FState == cbGrayed) SetState(cbUnchecked);
}

void TCheckBox::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  RecreateWnd();
}

void TCheckBox::Toggle() {
  // Cycles Unchecked, Grayed (only with AllowGrayed), Checked and back to Unchecked; without
  // AllowGrayed it only flips between Unchecked and Checked.
  switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCheckBox::CNCommand(WORD Code) {
  // A 3-state button does not change itself when clicked, so the click is carried out by Toggle.
  if (Code == BN_CLICKED) Toggle();
}

void TCheckBox::ActionChanged(TBasicAction* Sender) {
  TWinControl::ActionChanged(Sender);
  if (auto* A = dynamic_cast<TAction*>(Sender)) {
    // Only TAction carries a check state; a grayed box showing an unchecked action becomes
    // unchecked.
    TCheckBoxState S = A->Checked() ? cbChecked : cbUnchecked;
    if (S != FState) {
      FState = S;  // follows the action without running it again
      if (FHandle) SendMessageW(FHandle, BM_SETCHECK, S == cbChecked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) {
  FParentColor = true;
  FWidth = 113;
  FHeight = 17;
}

void TRadioButton::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  P.OwnClass = false;
  P.WinClassName = L"BUTTON";
  // A plain radio button does not check itself; SetChecked keeps the state and the group.
  P.Style |= BS_RADIOBUTTON;
}

void TRadioButton::InitWnd() {
  TWinControl::InitWnd();
  SendMessageW(FHandle, BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Checking unchecks every other TRadioButton among the parent's controls. Those calls pass false,
// so they run no Click, and one already unchecked returns at once. Click runs only when this
// button becomes checked.
void TRadioButton::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  SetTabStop(Value);  // the checked button of a group is the one Tab reaches
  if (FHandle) SendMessageW(FHandle, BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED, 0);
  if (Value) {
    if (FParent)
      for (int i = 0; i < FParent->ControlCount(); ++i)
        if (auto* R = dynamic_cast<TRadioButton*>(FParent->Controls(i)); R && R != this) R->SetChecked(false);
    Click();
  }
}

void TRadioButton::CNCommand(WORD Code) {
  if (Code == BN_CLICKED) {
    // Clicking a button that is already checked does nothing.
    if (!FChecked) SetChecked(true);
  }
}

void TRadioButton::ActionChanged(TBasicAction* Sender) {
  TWinControl::ActionChanged(Sender);
  // The check follows the action directly: other buttons of the group are not unchecked and Click
  // does not run.
  if (auto* A = dynamic_cast<TAction*>(Sender)) {
    if (A->Checked() != FChecked) {
      FChecked = A->Checked();
      if (FHandle) SendMessageW(FHandle, BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TListBox
// ---------------------------------------------------------------------------------------------

TListBox::TListBox(TComponent* AOwner)
    : TCustomListControl(AOwner, {LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_SETITEMDATA}) {
  FWidth = 121;
  FHeight = 97;
}

void TListBox::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  P.OwnClass = false;
  P.WinClassName = L"LISTBOX";
  // LBS_NOTIFY gives LBN_SELCHANGE; LBS_NOINTEGRALHEIGHT keeps the exact height set;
  // LBS_HASSTRINGS keeps strings in the window even when owner-drawn.
  P.Style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | LBS_HASSTRINGS;
  if (FMultiSelect) P.Style |= LBS_EXTENDEDSEL;
  if (FStyle == lbOwnerDrawFixed) P.Style |= LBS_OWNERDRAWFIXED;
  P.ExStyle |= WS_EX_CLIENTEDGE;
}

void TListBox::InitWnd() {
  TWinControl::InitWnd();
  // Items come first, because the saved selection refers to their indexes.
  FItems.Sync();
  if (OwnerDrawn()) SendMessageW(FHandle, LB_SETITEMHEIGHT, 0, FItemHeight);
  // A multi-select list gets back the indexes saved by DestroyWnd; a single-select list gets back
  // FItemIndex.
  if (FMultiSelect)
    for (int I : FSelection) SendMessageW(FHandle, LB_SETSEL, TRUE, I);
  else if (FItemIndex >= 0)
    SendMessageW(FHandle, LB_SETCURSEL, static_cast<WPARAM>(FItemIndex), 0);
}

void TListBox::DestroyWnd() {
  // The saved set is emptied first, so indexes from an earlier window are not kept when there is
  // no window or no multi-select.
  FSelection.clear();
  if (FMultiSelect && FHandle)
    for (int i = 0; i < Count(); ++i)
      if (Selected(i)) FSelection.push_back(i);
  TCustomListControl::DestroyWnd();
}

int TListBox::ItemIndex() const {
  if (!FHandle) return FItemIndex;
  // For a multi-select list the index is the caret (focused) item rather than a selection.
  if (FMultiSelect) return static_cast<int>(SendMessageW(FHandle, LB_GETCARETINDEX, 0, 0));
  return static_cast<int>(SendMessageW(FHandle, LB_GETCURSEL, 0, 0));
}

void TListBox::SetItemIndex(int Value) {
  if (Value < -1 || Value >= Count()) Value = -1;
  FItemIndex = Value;
  if (!FHandle) return;
  if (FMultiSelect) {
    // -1 as the item applies the change to every item, so the whole selection is cleared before
    // the one item is selected and gets the caret.
    SendMessageW(FHandle, LB_SETSEL, FALSE, -1);
    if (Value >= 0) {
      SendMessageW(FHandle, LB_SETSEL, TRUE, Value);
      SendMessageW(FHandle, LB_SETCARETINDEX, static_cast<WPARAM>(Value), FALSE);
    }
  } else {
    SendMessageW(FHandle, LB_SETCURSEL, static_cast<WPARAM>(Value), 0);
  }
}

void TListBox::SetMultiSelect(bool Value) {
  if (Value == FMultiSelect) return;
  FMultiSelect = Value;
  RecreateWnd();
}

bool TListBox::Selected(int Index) const {
  // Out-of-range indexes are never selected. Without a window the answer comes from the saved
  // fields.
  if (Index < 0 || Index >= Count()) return false;
  if (!FHandle)
    return FMultiSelect ? std::find(FSelection.begin(), FSelection.end(), Index) != FSelection.end()
                        : Index == FItemIndex;
  if (FMultiSelect) return SendMessageW(FHandle, LB_GETSEL, static_cast<WPARAM>(Index), 0) > 0;
  return ItemIndex() == Index;
}

void TListBox::SetSelected(int Index, bool Value) {
  if (Index < 0 || Index >= Count()) return;
  // In single-select mode, selecting means making it the item index, and deselecting clears the
  // index only when it is this item.
  if (!FMultiSelect) {
    if (Value)
      SetItemIndex(Index);
    else if (ItemIndex() == Index)
      SetItemIndex(-1);
    return;
  }
  if (FHandle)
    SendMessageW(FHandle, LB_SETSEL, Value, Index);
  else if (Value)
    FSelection.push_back(Index);
  else
    FSelection.erase(std::remove(FSelection.begin(), FSelection.end(), Index), FSelection.end());
}

int TListBox::SelCount() const {
  // Single-select counts 1 or 0; multi-select asks the window or counts the saved set.
  if (!FMultiSelect) return ItemIndex() >= 0 ? 1 : 0;
  if (FHandle) return static_cast<int>(SendMessageW(FHandle, LB_GETSELCOUNT, 0, 0));
  return static_cast<int>(FSelection.size());
}

// Without a window the top index is 0, and setting it is ignored.
int TListBox::TopIndex() const { return FHandle ? static_cast<int>(SendMessageW(FHandle, LB_GETTOPINDEX, 0, 0)) : 0; }

void TListBox::SetTopIndex(int Value) {
  if (FHandle) SendMessageW(FHandle, LB_SETTOPINDEX, static_cast<WPARAM>(Value), 0);
}

void TListBox::SetStyle(TListBoxStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  RecreateWnd();
}

void TListBox::ItemHeightChanged() {
  // With a fixed owner-draw style, index 0 sets the height shared by all items; the invalidate
  // redraws them at that height.
  SendMessageW(FHandle, LB_SETITEMHEIGHT, 0, FItemHeight);
  Invalidate();
}

void TListBox::CNCommand(WORD Code) {
  if (Code == LBN_SELCHANGE) {
    // The cached index is updated before Click, so handlers see the new selection.
    FItemIndex = ItemIndex();
    Click();
  }
}

// ---------------------------------------------------------------------------------------------
// TGroupBox
// ---------------------------------------------------------------------------------------------

TGroupBox::TGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  FParentColor = true;
  FWidth = 185;
  FHeight = 105;
}

// Children are placed below the caption: the negated font height plus a scaled margin of 4 at the
// top, and the same margin on the other sides.
RECT TGroupBox::AlignRect() {
  RECT R = TCustomControl::AlignRect();
  int H = -FFont.Height();
  R.top += H + ScaleValue(4);
  R.left += ScaleValue(4);
  R.right -= ScaleValue(4);
  R.bottom -= ScaleValue(4);
  return R;
}

void TGroupBox::Paint() {
  TCanvas& C = Canvas();
  RECT R = ClientRect();
  // Empty text is measured as "0", so the frame is still placed half a text line down.
  SIZE T = C.TextExtent(FText.empty() ? L"0" : FText);
  RECT Frame = R;
  // The frame starts at half the caption height, so its top line runs through the middle of the
  // caption.
  Frame.top += T.cy / 2;
  DrawEdge(C.Handle(), &Frame, EDGE_ETCHED, BF_RECT);
  if (!FText.empty()) {
    // The caption's strip starts at scaled 8 and is filled with the control colour to hide the
    // frame line, with a scaled 2 of padding on each side of the text.
    RECT TR{ScaleValue(8), 0, ScaleValue(8) + T.cx + ScaleValue(4), T.cy};
    C.Brush().SetColor(FColor);
    C.FillRect(TR);
    C.Font().SetColor(FEnabled ? FFont.Color() : clGrayText);
    // A clear brush keeps DrawText from painting a background of its own over the strip.
    C.Brush().SetStyle(bsClear);
    TR.left += ScaleValue(2);
    C.DrawText(FText, TR, DT_SINGLELINE | DT_LEFT | DT_TOP);
  }
}
