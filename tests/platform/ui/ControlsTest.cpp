// The standard controls driven with real input, and a sample form with every one of them
// (saved as a screenshot for a look by eye when QZ_UI_SCREENSHOT names a file).
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "UiTestBase.h"
#include "common/TestPaths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

using namespace qzui_test;

namespace {
template <class T>
T* Make(TWinControl* Parent, int X, int Y, int W, int H) {
  auto* C = new T(Parent);
  C->SetParent(Parent);
  C->SetBounds(X, Y, W, H);
  return C;
}
}  // namespace

class ControlsTest : public UiTest {};

TEST_F(ControlsTest, CheckBoxCyclesThroughItsStatesAndRadioButtonsExcludeEachOther) {
  auto F = MakeForm(300, 200, L"Checks");
  auto* C = Make<TCheckBox>(F.get(), 10, 10, 150, 20);
  C->SetCaption(L"Three states");
  C->SetAllowGrayed(true);
  int Clicks = 0;
  C->OnClick = [&](TObject*) { ++Clicks; };
  auto* Plain = Make<TCheckBox>(F.get(), 10, 40, 150, 20);
  Plain->SetCaption(L"Two states");
  auto* Box = Make<TGroupBox>(F.get(), 10, 70, 200, 100);
  auto* R1 = Make<TRadioButton>(Box, 10, 25, 150, 20);
  auto* R2 = Make<TRadioButton>(Box, 10, 50, 150, 20);
  auto* Outside = Make<TRadioButton>(F.get(), 220, 10, 70, 20);
  Outside->SetChecked(true);
  ASSERT_TRUE(ShowAndWait(*F));

  std::vector<TCheckBoxState> States;
  for (int i = 0; i < 4; ++i) {
    Click(C);
    States.push_back(C->State());
  }
  EXPECT_EQ(States, (std::vector<TCheckBoxState>{cbGrayed, cbChecked, cbUnchecked, cbGrayed}));
  EXPECT_EQ(Clicks, 4);
  EXPECT_EQ(SendMessageW(C->Handle(), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  C->SetChecked(true);  // by code: OnClick runs too
  EXPECT_EQ(Clicks, 5);
  Click(Plain);
  Click(Plain);
  EXPECT_EQ(Plain->State(), cbUnchecked);
  // Space toggles the focused box.
  Plain->SetFocus();
  Pump();
  PressKey(VK_SPACE);
  EXPECT_TRUE(Plain->Checked());

  Click(R1);
  EXPECT_TRUE(R1->Checked());
  Click(R2);
  EXPECT_TRUE(R2->Checked());
  EXPECT_FALSE(R1->Checked());
  EXPECT_EQ(SendMessageW(R1->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_TRUE(Outside->Checked()) << "another parent, another group";
}

TEST_F(ControlsTest, EditTypingHintPasswordReadOnlyAndChangeEvents) {
  auto F = MakeForm(300, 200, L"Edits");
  auto* E = Make<TEdit>(F.get(), 10, 10, 200, 24);
  E->SetTextHint(L"Search...");
  int Changes = 0;
  E->OnChange = [&](TObject*) { ++Changes; };
  auto* Pwd = Make<TEdit>(F.get(), 10, 40, 200, 24);
  Pwd->SetPasswordChar(L'*');
  auto* RO = Make<TEdit>(F.get(), 10, 70, 200, 24);
  RO->SetText(L"fixed");
  RO->SetReadOnly(true);
  auto* M = Make<TMemo>(F.get(), 10, 100, 200, 80);
  ASSERT_TRUE(ShowAndWait(*F));
  E->SetFocus();
  Pump();
  TypeText(L"h\u00e9llo");
  EXPECT_EQ(E->Text(), L"h\u00e9llo");
  EXPECT_EQ(Changes, 5);
  E->SelectAll();
  EXPECT_EQ(E->SelLength(), 5);
  EXPECT_EQ(E->SelText(), L"h\u00e9llo");
  Pwd->SetFocus();
  Pump();
  TypeText(L"secret");
  EXPECT_EQ(Pwd->Text(), L"secret");
  EXPECT_EQ(SendMessageW(Pwd->Handle(), EM_GETPASSWORDCHAR, 0, 0), L'*');
  RO->SetFocus();
  Pump();
  TypeText(L"x");
  EXPECT_EQ(RO->Text(), L"fixed");
  // The memo takes Return as a line break, and its lines are a string list.
  M->SetFocus();
  Pump();
  TypeText(L"one");
  PressKey(VK_RETURN);
  TypeText(L"two");
  EXPECT_EQ(M->Lines().Count(), 2);
  EXPECT_EQ(M->Lines()[1], L"two");
  M->Lines().Add(L"three");
  EXPECT_EQ(M->Text(), L"one\r\ntwo\r\nthree");
  M->Lines().Delete(0);
  EXPECT_EQ(M->Lines().Text(), L"two\r\nthree\r\n");
  // Text set before the window exists reaches it.
  auto* Late = new TEdit(F.get());
  Late->SetText(L"early");
  Late->SetParent(F.get());
  wchar_t Buf[32] = L"";
  GetWindowTextW(Late->Handle(), Buf, 32);
  EXPECT_STREQ(Buf, L"early");
}

TEST_F(ControlsTest, ComboBoxAndListBoxKeepTheirItemsAndSelection) {
  auto F = MakeForm(400, 250, L"Lists");
  auto* Cb = Make<TComboBox>(F.get(), 10, 10, 200, 24);
  Cb->SetStyle(csDropDownList);
  Cb->Items().Add(L"Alpha");
  Cb->Items().Add(L"Beta");
  Cb->Items().Add(L"Gamma");
  Cb->SetItemIndex(1);
  int Selects = 0;
  Cb->OnSelect = [&](TObject*) { ++Selects; };
  auto* Lb = new TListBox(F.get());
  Lb->Items().Add(L"zeta");  // before the window exists
  Lb->Items().Add(L"alpha");
  Lb->SetSorted(true);
  Lb->SetParent(F.get());
  Lb->SetBounds(10, 50, 200, 120);
  Lb->Items().Add(L"mu");
  int LbClicks = 0;
  Lb->OnClick = [&](TObject*) { ++LbClicks; };
  ASSERT_TRUE(ShowAndWait(*F));
  EXPECT_EQ(Cb->Text(), L"Beta");
  EXPECT_EQ(SendMessageW(Cb->Handle(), CB_GETCOUNT, 0, 0), 3);
  Cb->SetFocus();
  Pump();
  PressKey(VK_DOWN);
  EXPECT_EQ(Cb->ItemIndex(), 2);
  EXPECT_EQ(Cb->Text(), L"Gamma");
  EXPECT_EQ(Selects, 1);
  Cb->Items().Delete(0);
  EXPECT_EQ(SendMessageW(Cb->Handle(), CB_GETCOUNT, 0, 0), 2);

  EXPECT_EQ(Lb->Items().Text(), L"alpha\r\nmu\r\nzeta\r\n");
  wchar_t Buf[32] = L"";
  SendMessageW(Lb->Handle(), LB_GETTEXT, 1, reinterpret_cast<LPARAM>(Buf));
  EXPECT_STREQ(Buf, L"mu");
  RECT Item;
  SendMessageW(Lb->Handle(), LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&Item));
  Click(Lb, mbLeft, Item.left + 5, (Item.top + Item.bottom) / 2);
  EXPECT_EQ(Lb->ItemIndex(), 2);
  EXPECT_EQ(LbClicks, 1);
  // Objects stay with their lines.
  int Tag = 42;
  Lb->Items().AddObject(L"beta", &Tag);
  EXPECT_EQ(Lb->Items().Objects(Lb->Items().IndexOf(L"beta")), &Tag);
  // The window is rebuilt (a style change) with its items and selection.
  Lb->SetItemIndex(0);
  Lb->SetMultiSelect(true);
  EXPECT_EQ(SendMessageW(Lb->Handle(), LB_GETCOUNT, 0, 0), 4);
  EXPECT_TRUE(Lb->Selected(0));
}

// The combo box and the list box share their owner-drawn lines: the line height reaches the
// window before and after it is made, OnDrawItem paints the items, the chosen item outlives a new
// window, and "Items" reads and writes the lines keeping the choice.
TEST_F(ControlsTest, OwnerDrawnComboBoxAndListBoxShareTheirLineHeightDrawingAndItems) {
  auto F = MakeForm(400, 250, L"Owner-drawn lists");
  auto* Cb = Make<TComboBox>(F.get(), 10, 10, 200, 24);
  Cb->SetStyle(csOwnerDrawFixed);
  Cb->SetItemHeight(21);
  auto* Lb = Make<TListBox>(F.get(), 10, 60, 200, 150);
  Lb->SetStyle(lbOwnerDrawFixed);
  Lb->SetItemHeight(19);
  for (TCustomListControl* L : {static_cast<TCustomListControl*>(Cb), static_cast<TCustomListControl*>(Lb)}) {
    L->Items().Add(L"one");
    L->Items().Add(L"two");
    L->Items().Add(L"three");
    L->SetItemIndex(1);
  }
  std::vector<int> CbDrawn, LbDrawn;
  Cb->OnDrawItem = [&](TWinControl* C, int Index, RECT R, UINT) {
    EXPECT_EQ(C, Cb);
    Cb->Canvas().FillRect(R);
    CbDrawn.push_back(Index);
  };
  Lb->OnDrawItem = [&](TWinControl* C, int Index, RECT R, UINT) {
    EXPECT_EQ(C, Lb);
    Lb->Canvas().FillRect(R);
    LbDrawn.push_back(Index);
  };
  ASSERT_TRUE(ShowAndWait(*F));
  EXPECT_EQ(SendMessageW(Cb->Handle(), CB_GETITEMHEIGHT, 0, 0), 21);
  EXPECT_EQ(SendMessageW(Lb->Handle(), LB_GETITEMHEIGHT, 0, 0), 19);
  Cb->SetItemHeight(25);
  Lb->SetItemHeight(23);
  EXPECT_EQ(SendMessageW(Cb->Handle(), CB_GETITEMHEIGHT, 0, 0), 25);
  EXPECT_EQ(SendMessageW(Lb->Handle(), LB_GETITEMHEIGHT, 0, 0), 23);
  UpdateWindow(Lb->Handle());
  UpdateWindow(Cb->Handle());
  Pump();
  EXPECT_NE(std::find(LbDrawn.begin(), LbDrawn.end(), 2), LbDrawn.end());
  EXPECT_NE(std::find(CbDrawn.begin(), CbDrawn.end(), 1), CbDrawn.end());  // the chosen item in the field
  EXPECT_EQ(std::count(LbDrawn.begin(), LbDrawn.end(), -1), 0);
  // A new window (a style change) keeps the items, the choice and the line height.
  Lb->SetMultiSelect(true);
  Cb->SetStyle(csDropDownList);
  Cb->SetStyle(csOwnerDrawFixed);
  EXPECT_EQ(SendMessageW(Lb->Handle(), LB_GETITEMHEIGHT, 0, 0), 23);
  EXPECT_EQ(SendMessageW(Cb->Handle(), CB_GETITEMHEIGHT, 0, 0), 25);
  EXPECT_EQ(Cb->ItemIndex(), 1);
  EXPECT_TRUE(Lb->Selected(1));
  // "Items" as a text property: the lines, and the choice kept where it still stands.
  for (TCustomListControl* L : {static_cast<TCustomListControl*>(Cb), static_cast<TCustomListControl*>(Lb)}) {
    TStringProps Props;
    L->GetStringProps(Props);
    auto It = std::find_if(Props.begin(), Props.end(), [](const TStringProp& P) { return P.Path == L"Items"; });
    ASSERT_NE(It, Props.end());
    EXPECT_TRUE(It->IsList);
    EXPECT_EQ(It->Get(), L"one\r\ntwo\r\nthree\r\n");
    It->Set(L"uno\r\ndos\r\ntres\r\n");
    EXPECT_EQ(L->Items()[1], L"dos");
    EXPECT_EQ(L->ItemIndex(), 1);
  }
}

TEST_F(ControlsTest, PageControlStatusBarTrackBarProgressSpinAndDatePicker) {
  auto F = MakeForm(500, 350, L"Common controls");
  auto* PC = Make<TPageControl>(F.get(), 0, 0, 0, 0);
  PC->SetAlign(alClient);
  TTabSheet* P1 = PC->AddPage(L"First");
  TTabSheet* P2 = PC->AddPage(L"Second");
  TTabSheet* P3 = PC->AddPage(L"Third");
  P3->SetTabVisible(false);
  int Changes = 0;
  bool Allow = true;
  PC->OnChanging = [&](TObject*, bool& A) { A = Allow; };
  PC->OnChange = [&](TObject*) { ++Changes; };
  auto* SB = new TStatusBar(F.get());
  SB->SetParent(F.get());
  SB->AddPanel(120, L"Ready");
  SB->AddPanel(80, L"3 items");
  auto* TB = Make<TTrackBar>(P1, 10, 10, 200, 40);
  TB->SetRange(0, 20);
  int TBChanges = 0;
  TB->OnChange = [&](TObject*) { ++TBChanges; };
  auto* PB = Make<TProgressBar>(P1, 10, 60, 200, 18);
  auto* Spin = Make<TSpinEdit>(P2, 10, 10, 100, 24);
  Spin->SetMinValue(-5);
  Spin->SetMaxValue(10);
  Spin->SetValue(9);
  auto* DT = Make<TDateTimePicker>(P2, 10, 50, 180, 24);
  DT->SetDateTime(EncodeDateTime(2024, 2, 29, 13, 45, 10, 0));
  ASSERT_TRUE(ShowAndWait(*F));

  EXPECT_EQ(PC->ActivePage(), P1);
  EXPECT_TRUE(IsWindowVisible(P1->Handle()));
  EXPECT_FALSE(IsWindowVisible(P2->Handle()));
  EXPECT_EQ(TabCtrl_GetItemCount(PC->Handle()), 2);
  // The sheet fills the tab control's display area.
  RECT Disp = PC->AlignRect();
  EXPECT_EQ(P1->Left(), Disp.left);
  EXPECT_EQ(P1->Width(), Disp.right - Disp.left);
  // Clicking the second tab (a real click on it).
  RECT Tab;
  TabCtrl_GetItemRect(PC->Handle(), 1, &Tab);
  Click(PC, mbLeft, (Tab.left + Tab.right) / 2, (Tab.top + Tab.bottom) / 2);
  EXPECT_EQ(PC->ActivePage(), P2);
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(IsWindowVisible(P2->Handle()));
  EXPECT_FALSE(IsWindowVisible(P1->Handle()));
  Allow = false;
  TabCtrl_GetItemRect(PC->Handle(), 0, &Tab);
  Click(PC, mbLeft, (Tab.left + Tab.right) / 2, (Tab.top + Tab.bottom) / 2);
  EXPECT_EQ(PC->ActivePage(), P2) << "OnChanging refused";
  Allow = true;
  P3->SetTabVisible(true);
  EXPECT_EQ(TabCtrl_GetItemCount(PC->Handle()), 3);
  P1->SetCaption(L"Renamed");
  wchar_t Buf[64] = L"";
  TCITEMW TI{};
  TI.mask = TCIF_TEXT;
  TI.pszText = Buf;
  TI.cchTextMax = 64;
  SendMessageW(PC->Handle(), TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&TI));
  EXPECT_STREQ(Buf, L"Renamed");

  // Spin edit: arrows, keys and clamping.
  Spin->SetFocus();
  Pump();
  PressKey(VK_UP);
  PressKey(VK_UP);
  EXPECT_EQ(Spin->Value(), 10);
  PressKey(VK_DOWN);
  EXPECT_EQ(Spin->Value(), 9);
  Spin->SelectAll();
  TypeText(L"-99");
  EXPECT_EQ(Spin->Value(), -5);
  TypeText(L"x");  // not a digit: refused
  EXPECT_EQ(Spin->Text().find(L'x'), std::wstring::npos);

  TDateParts D = DecodeDateTime(DT->DateTime());
  EXPECT_EQ(D.Year, 2024);
  EXPECT_EQ(D.Month, 2);
  EXPECT_EQ(D.Day, 29);
  EXPECT_EQ(D.Hour, 13);
  SYSTEMTIME ST{};
  SendMessageW(DT->Handle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&ST));
  EXPECT_EQ(ST.wDay, 29);

  PC->SetActivePage(P1);
  TB->SetPosition(5);
  EXPECT_EQ(TBChanges, 1);
  EXPECT_EQ(SendMessageW(TB->Handle(), TBM_GETPOS, 0, 0), 5);
  TB->SetFocus();
  Pump();
  PressKey(VK_RIGHT);
  EXPECT_EQ(TB->Position(), 6);
  EXPECT_EQ(TBChanges, 2);
  TB->SetPosition(99);
  EXPECT_EQ(TB->Position(), 20);
  PB->SetPosition(40);
  PB->StepIt();
  EXPECT_EQ(SendMessageW(PB->Handle(), PBM_GETPOS, 0, 0), 50);

  EXPECT_EQ(SB->Align(), alBottom);
  EXPECT_EQ(SB->Top() + SB->Height(), F->ClientHeight());
  EXPECT_EQ(PC->Top() + PC->Height(), SB->Top());
  EXPECT_EQ(SB->PanelTextShown(0), L"Ready");
  SB->Panels(1)->SetText(L"4 items");
  EXPECT_EQ(SB->PanelTextShown(1), L"4 items");
  SB->SetSimplePanel(true);
  SB->SetSimpleText(L"Copying...");
  EXPECT_EQ(SendMessageW(SB->Handle(), SB_ISSIMPLE, 0, 0), TRUE);
}

TEST_F(ControlsTest, CanvasDrawingOnAPaintBoxReachesTheScreen) {
  auto F = MakeForm(200, 150, L"Paint");
  auto* PB = Make<TPaintBox>(F.get(), 0, 0, 200, 150);
  PB->SetAlign(alClient);
  int Paints = 0;
  PB->OnPaint = [&](TObject*) {
    ++Paints;
    TCanvas& C = PB->Canvas();
    C.Brush().SetColor(clRed);
    C.FillRect(RECT{10, 10, 60, 60});
    C.GradientFill(RECT{70, 10, 190, 60}, clBlack, clWhite, gdHorizontal);
    C.Pen().SetColor(clBlue);
    C.MoveTo(10, 100);
    C.LineTo(190, 100);
  };
  ASSERT_TRUE(ShowAndWait(*F));
  EXPECT_GT(Paints, 0);
  HDC DC = GetDC(PB->Handle());
  COLORREF Red = GetPixel(DC, 30, 30);
  COLORREF Left = GetPixel(DC, 72, 30), Right = GetPixel(DC, 188, 30);
  COLORREF Line = GetPixel(DC, 100, 100);
  ReleaseDC(PB->Handle(), DC);
  EXPECT_EQ(Red, RGB(255, 0, 0));
  EXPECT_LT(GetRValue(Left), 30);
  EXPECT_GT(GetRValue(Right), 220);
  EXPECT_EQ(Line, RGB(0, 0, 255));
}

// A control whose child windows cover its whole client area is not painted (nothing it paints
// could be seen); one with any part of it showing is, and so are the children in every case.
TEST_F(ControlsTest, AControlItsChildWindowsCoverWholeIsNotPainted) {
  struct TChild {
    RECT R;
    bool Visible;
    bool Layered = false;
  };
  struct TCase {
    const char* Name;
    std::vector<TChild> Children;
    bool Painted;
  } Cases[] = {
      {"no child", {}, true},
      {"one child over all", {{{0, 0, 200, 150}, true}}, false},
      {"two children side by side", {{{0, 0, 120, 150}, true}, {{120, 0, 200, 150}, true}}, false},
      {"overlapping children", {{{0, 0, 150, 150}, true}, {{100, 0, 200, 150}, true}}, false},
      {"a strip left bare", {{{0, 0, 199, 150}, true}}, true},
      {"a gap between two", {{{0, 0, 100, 150}, true}, {{101, 0, 200, 150}, true}}, true},
      {"the covering child hidden", {{{0, 0, 200, 150}, false}}, true},
      {"a child reaching past the edges", {{{-10, -10, 210, 160}, true}}, false},
      {"a layered child over all", {{{0, 0, 200, 150}, true, true}}, true},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    auto F = MakeForm(200, 150, L"Covered");
    auto* PB = Make<TPaintBox>(F.get(), 0, 0, 200, 150);
    int Paints = 0, ChildPaints = 0;
    PB->OnPaint = [&](TObject*) { ++Paints; };
    for (const TChild& C : T.Children) {
      auto* Child = Make<TPaintBox>(PB, C.R.left, C.R.top, C.R.right - C.R.left, C.R.bottom - C.R.top);
      Child->SetVisible(C.Visible);
      Child->OnPaint = [&](TObject*) { ++ChildPaints; };
      if (C.Layered)
        SetWindowLongPtrW(Child->Handle(), GWL_EXSTYLE,
                          GetWindowLongPtrW(Child->Handle(), GWL_EXSTYLE) | WS_EX_LAYERED);
    }
    ASSERT_TRUE(ShowAndWait(*F));
    Paints = ChildPaints = 0;
    RedrawWindow(PB->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(Paints > 0, T.Painted);
    int Shown = 0;
    for (const TChild& C : T.Children) Shown += C.Visible && !C.Layered ? 1 : 0;
    EXPECT_GE(ChildPaints, Shown);  // (a layered child paints as the system composes it)
    // Nothing is left to paint: the skipped control is validated, not painted again and again.
    EXPECT_FALSE(GetUpdateRect(PB->Handle(), nullptr, FALSE));
  }
}

namespace {
// A window class of its own that counts the non-client paints its own procedure gets: a control
// over it is subclassed by the layer like any standard control.
int gClassNcPaints = 0;
LRESULT CALLBACK NcCountingProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_NCPAINT) ++gClassNcPaints;
  return DefWindowProcW(Wnd, Msg, W, L);
}
const wchar_t* NcCountingClass() {
  static const bool Registered = [] {
    WNDCLASSEXW WC{};
    WC.cbSize = sizeof WC;
    WC.lpfnWndProc = NcCountingProc;
    WC.hInstance = GetModuleHandleW(nullptr);
    WC.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    WC.lpszClassName = L"QZTestNcCounting";
    return RegisterClassExW(&WC) != 0;
  }();
  return Registered ? L"QZTestNcCounting" : L"";
}
class TNcProbe : public TWinControl {
 public:
  TNcProbe(TComponent* Owner, DWORD Style, DWORD ExStyle) : TWinControl(Owner), FStyle(Style), FExStyle(ExStyle) {}

 protected:
  void CreateParams(TCreateParams& P) override {
    TWinControl::CreateParams(P);
    P.WinClassName = NcCountingClass();
    P.OwnClass = false;
    P.Style |= FStyle;
    P.ExStyle |= FExStyle;
  }

 private:
  DWORD FStyle, FExStyle;
};
}  // namespace

// A child window with nothing outside its client area skips the system's non-client paint (a
// millisecond a window under Wine); one with a frame or scroll bars still gets it, so its frame is
// drawn as before.
TEST_F(ControlsTest, OnlyAChildWithAFrameOrScrollBarsGetsTheNonClientPaint) {
  struct TCase {
    const char* Name;
    DWORD Style, ExStyle;
    bool Framed;
  } Cases[] = {
      {"no frame", 0, 0, false},
      {"a border", WS_BORDER, 0, true},
      {"a client edge", 0, WS_EX_CLIENTEDGE, true},
      {"a static edge", 0, WS_EX_STATICEDGE, true},
      {"a vertical scroll bar", WS_VSCROLL, 0, true},
      {"a horizontal scroll bar", WS_HSCROLL, 0, true},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    auto F = MakeForm(200, 150, L"Frames");
    auto* P = new TNcProbe(F.get(), T.Style, T.ExStyle);
    P->SetParent(F.get());
    P->SetBounds(10, 10, 120, 90);
    ASSERT_TRUE(ShowAndWait(*F));
    gClassNcPaints = 0;
    RedrawWindow(P->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(gClassNcPaints > 0, T.Framed);
    EXPECT_FALSE(GetUpdateRect(P->Handle(), nullptr, FALSE));
    RECT W, C;
    GetWindowRect(P->Handle(), &W);
    GetClientRect(P->Handle(), &C);
    EXPECT_EQ(W.right - W.left > C.right || W.bottom - W.top > C.bottom, T.Framed);
  }
  // A frame added later (a style change and a frame change) brings the paint back.
  auto F = MakeForm(200, 150, L"Frames");
  auto* P = new TNcProbe(F.get(), 0, 0);
  P->SetParent(F.get());
  P->SetBounds(10, 10, 120, 90);
  ASSERT_TRUE(ShowAndWait(*F));
  SetWindowLongPtrW(P->Handle(), GWL_STYLE, GetWindowLongPtrW(P->Handle(), GWL_STYLE) | WS_BORDER);
  SetWindowPos(P->Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  gClassNcPaints = 0;
  RedrawWindow(P->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_GT(gClassNcPaints, 0);
}

namespace {
class TBufferProbe : public TPaintBox {
 public:
  TBufferProbe(TComponent* Owner, bool Buffered) : TPaintBox(Owner) { FDoubleBuffered = Buffered; }
};

}  // namespace

// A control paints into a buffer of its own (a DIB section) and copies it to its window at the
// end: what shows is exactly what drawing straight into the window shows, for fills, gradients,
// lines, edges, text and images with alpha, enabled and greyed.
TEST_F(ControlsTest, ABufferedPaintShowsTheSamePixelsAsAPaintStraightIntoTheWindow) {
  TImageList Images(nullptr);
  Images.SetSize(16, 16);
  TBitmap Glyph;
  Glyph.SetPixelFormat(pf32bit);
  Glyph.SetSize(16, 16);
  Glyph.AlphaFormat = afDefined;
  for (int y = 0; y < 16; ++y) {
    auto* Row = static_cast<DWORD*>(Glyph.ScanLine(y));
    for (int x = 0; x < 16; ++x) {
      const DWORD A = static_cast<DWORD>(x * 16 + 15);  // a ramp from nearly clear to opaque
      Row[x] = (A << 24) | (static_cast<DWORD>(y * 15) << 16) | (0x40u << 8) | static_cast<DWORD>(200 - y * 5);
    }
  }
  ASSERT_EQ(Images.Add(Glyph), 0);
  auto Picture = [&Images](TPaintBox* Box) {
    TCanvas& C = Box->Canvas();
    C.Brush().SetColor(static_cast<TColor>(0x00C08040));
    C.FillRect(RECT{4, 4, 60, 30});
    C.GradientFill(RECT{0, 34, 120, 60}, static_cast<TColor>(0x00FFFFFF), static_cast<TColor>(0x00804000), gdVertical);
    C.Pen().SetColor(clRed);
    C.MoveTo(0, 62);
    C.LineTo(120, 90);
    RECT E{64, 4, 116, 30};
    DrawEdge(C.Handle(), &E, EDGE_SUNKEN, BF_RECT);
    C.Brush().SetStyle(bsClear);
    RECT T{0, 90, 120, 110};
    C.DrawText(L"Quazelbrook 0.1", T, DT_SINGLELINE | DT_LEFT);
    C.Brush().SetStyle(bsSolid);
    Images.Draw(C, 10, 38, 0, true);
    Images.Draw(C, 40, 38, 0, false);
  };
  auto F = MakeForm(300, 160, L"Buffers");
  auto* Direct = new TBufferProbe(F.get(), false);
  auto* Buffered = new TBufferProbe(F.get(), true);
  Direct->SetParent(F.get());
  Buffered->SetParent(F.get());
  Direct->SetBounds(10, 10, 120, 110);
  Buffered->SetBounds(150, 10, 120, 110);
  Direct->OnPaint = [&](TObject*) { Picture(Direct); };
  Buffered->OnPaint = [&](TObject*) { Picture(Buffered); };
  ASSERT_TRUE(ShowAndWait(*F));
  for (TBufferProbe* B : {Direct, Buffered})
    RedrawWindow(B->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  const std::vector<DWORD> A = WindowPixels(Direct->Handle()), B = WindowPixels(Buffered->Handle());
  ASSERT_EQ(A.size(), B.size());
  size_t Differ = 0;
  for (size_t i = 0; i < A.size(); ++i) Differ += A[i] != B[i] ? 1 : 0;
  EXPECT_EQ(Differ, 0u);
  // The picture is really there (not two empty boxes alike).
  EXPECT_NE(std::count(B.begin(), B.end(), B[0]), static_cast<std::ptrdiff_t>(B.size()));
}

// The system sends the wheel to the focused window; the main window's message hook sends it on
// to the control under the mouse (so an inactive pane scrolls without taking the focus). The
// layer gives it what it needs: the control at a screen position and Perform.
TEST_F(ControlsTest, WheelCanBeRoutedToTheControlUnderTheMouse) {
  auto F = MakeForm(300, 200, L"Wheel");
  auto* A = Make<TPanel>(F.get(), 0, 0, 150, 200);
  auto* B = Make<TPanel>(F.get(), 150, 0, 150, 200);
  auto* Focus = Make<TEdit>(A, 10, 10, 100, 24);
  int WA = 0, WB = 0;
  A->OnMouseWheel = [&](TObject*, TShiftState, int D, POINT, bool& H) {
    WA += D;
    H = true;
  };
  B->OnMouseWheel = [&](TObject*, TShiftState, int D, POINT, bool& H) {
    WB += D;
    H = true;
  };
  Application.OnMessage = [](MSG& M, bool& Handled) {
    if (M.message != WM_MOUSEWHEEL) return;
    TControl* C = FindControlAtPos(POINT{GET_X_LPARAM(M.lParam), GET_Y_LPARAM(M.lParam)});
    if (C && C->HandleValue() != M.hwnd) {
      C->Perform(WM_MOUSEWHEEL, M.wParam, M.lParam);
      Handled = true;
    }
  };
  ASSERT_TRUE(ShowAndWait(*F));
  Focus->SetFocus();
  Pump();
  Wheel(B, -WHEEL_DELTA);
  Wheel(B, -WHEEL_DELTA);
  Wheel(A, WHEEL_DELTA);
  EXPECT_EQ(WB, -2 * WHEEL_DELTA);
  EXPECT_EQ(WA, WHEEL_DELTA);
  EXPECT_TRUE(Focus->Focused()) << "the focus stays where it was";
}

TEST_F(ControlsTest, TimerTicksAndStops) {
  TTimer T(nullptr);
  int Ticks = 0;
  T.SetInterval(15);
  T.OnTimer = [&](TObject*) {
    if (++Ticks == 3) T.SetEnabled(false);
  };
  T.Restart();
  PumpUntil([&] { return Ticks >= 3; }, 3000);
  PumpFor(100);
  EXPECT_EQ(Ticks, 3);
}

TEST_F(ControlsTest, CommonDialogsOpenAndCancel) {
  // Each dialog is closed by a timer as soon as it shows; Execute then reports the cancel.
  TTimer T(nullptr);
  T.SetInterval(200);
  int Closed = 0;
  T.OnTimer = [&](TObject*) {
    HWND W = GetForegroundWindow();
    if (W && !FindControl(W) && W != Application.Handle()) {
      PostMessageW(W, WM_COMMAND, IDCANCEL, 0);
      ++Closed;
    }
  };
  T.Restart();
  TOpenDialog Open(nullptr);
  Open.Filter = L"Text files (*.txt)|*.txt|All files (*.*)|*.*";
  Open.Title = L"Open a list";
  EXPECT_FALSE(Open.Execute());
  TSaveDialog Save(nullptr);
  EXPECT_FALSE(Save.Execute());
  TColorDialog Col(nullptr);
  EXPECT_FALSE(Col.Execute());
  TFontDialog Fnt(nullptr);
  EXPECT_FALSE(Fnt.Execute());
  std::wstring Folder = L"C:\\windows";
  EXPECT_FALSE(SelectDirectory(L"Pick a folder", L"", Folder));
  EXPECT_EQ(Folder, L"C:\\windows") << "unchanged when cancelled";
  T.SetEnabled(false);
  EXPECT_EQ(Closed, 5);
}

// Every standard control on one form, for a screenshot looked at by eye (QZ_UI_SCREENSHOT names
// the PNG; the test itself checks only that the screenshot was written).
TEST_F(ControlsTest, SampleFormWithEveryControl) {
  auto F = MakeForm(640, 480, L"Quazelbrook controls");
  auto* M = new TMainMenu(F.get());
  TMenuItem* File = M->Items()->AddItem(L"&File");
  File->AddItem(L"&Open...", nullptr, TextToShortCut(L"Ctrl+O"));
  File->AddSeparator();
  File->AddItem(L"E&xit", nullptr, TextToShortCut(L"Alt+F4"));
  M->Items()->AddItem(L"&View");
  M->Items()->AddItem(L"&Help");
  F->SetMenu(M);
  auto* Top = new TPanel(F.get());
  Top->SetParent(F.get());
  Top->SetAlign(alTop);
  Top->SetHeight(34);
  Top->SetCaption(L"TPanel (alTop)");
  auto* SB = new TStatusBar(F.get());
  SB->SetParent(F.get());
  SB->AddPanel(200, L"Ready");
  SB->AddPanel(120, L"12 items");
  SB->AddPanel(100, L"3.2 MB");
  auto* Left = new TPanel(F.get());
  Left->SetParent(F.get());
  Left->SetAlign(alLeft);
  Left->SetWidth(180);
  Left->SetBevelOuter(bvLowered);
  auto* Split = new TSplitter(F.get());
  Split->SetParent(F.get());
  Split->SetLeft(200);
  auto* PC = new TPageControl(F.get());
  PC->SetParent(F.get());
  PC->SetAlign(alClient);
  TTabSheet* S1 = PC->AddPage(L"Standard");
  PC->AddPage(L"Common");
  PC->AddPage(L"Options");

  auto* Lb = Make<TListBox>(Left, 6, 6, 166, 150);
  for (const wchar_t* S : {L"Documents", L"Downloads", L"Music", L"Pictures", L"Videos"}) Lb->Items().Add(S);
  Lb->SetItemIndex(1);
  auto* Img = Make<TImage>(Left, 6, 166, 64, 64);
  TBitmap& B = Img->Picture().Bitmap();
  B.SetSize(64, 64);
  B.Canvas().GradientFill(RECT{0, 0, 64, 64}, clNavy, clAqua, gdVertical);
  B.Canvas().Brush().SetColor(clYellow);
  B.Canvas().Ellipse(16, 16, 48, 48);
  Img->Picture().Changed();
  auto* Scroll = Make<TScrollBox>(Left, 76, 166, 96, 80);
  for (int i = 0; i < 5; ++i) {
    auto* L = Make<TLabel>(Scroll, 4, 4 + i * 22, 120, 18);
    L->SetCaption(L"Scrolled line " + std::to_wstring(i + 1));
  }

  auto* L1 = Make<TLabel>(S1, 10, 12, 80, 17);
  L1->SetCaption(L"&Name:");
  auto* E1 = Make<TEdit>(S1, 100, 8, 180, 24);
  E1->SetText(L"report.txt");
  L1->FocusControl = E1;
  auto* E2 = Make<TEdit>(S1, 100, 38, 180, 24);
  E2->SetTextHint(L"Type to search...");
  auto* E3 = Make<TEdit>(S1, 290, 38, 110, 24);
  E3->SetPasswordChar(L'*');
  E3->SetText(L"secret");
  auto* E4 = Make<TEdit>(S1, 290, 8, 110, 24);
  E4->SetText(L"Read-only");
  E4->SetReadOnly(true);
  auto* Cb = Make<TComboBox>(S1, 100, 70, 180, 24);
  Cb->Items().Add(L"Copy");
  Cb->Items().Add(L"Move");
  Cb->SetItemIndex(0);
  auto* Cb2 = Make<TComboBox>(S1, 290, 70, 110, 24);
  Cb2->SetStyle(csDropDownList);
  Cb2->Items().Add(L"UTF-8");
  Cb2->SetItemIndex(0);
  auto* Ch1 = Make<TCheckBox>(S1, 10, 104, 130, 20);
  Ch1->SetCaption(L"Checked");
  Ch1->SetChecked(true);
  auto* Ch2 = Make<TCheckBox>(S1, 150, 104, 130, 20);
  Ch2->SetCaption(L"Grayed");
  Ch2->SetAllowGrayed(true);
  Ch2->SetState(cbGrayed);
  auto* G = Make<TGroupBox>(S1, 10, 132, 200, 80);
  G->SetCaption(L"Group box");
  auto* R1 = Make<TRadioButton>(G, 10, 24, 150, 20);
  R1->SetCaption(L"Radio one");
  R1->SetChecked(true);
  auto* R2 = Make<TRadioButton>(G, 10, 48, 150, 20);
  R2->SetCaption(L"Radio two");
  auto* Memo = Make<TMemo>(S1, 220, 132, 180, 80);
  Memo->SetScrollBars(ssVertical);
  Memo->Lines().Add(L"A memo with");
  Memo->Lines().Add(L"several lines");
  auto* PB = Make<TProgressBar>(S1, 10, 222, 200, 18);
  PB->SetPosition(60);
  auto* TB = Make<TTrackBar>(S1, 220, 218, 180, 34);
  TB->SetRange(0, 10);
  TB->SetPosition(7);
  auto* Spin = Make<TSpinEdit>(S1, 10, 252, 80, 24);
  Spin->SetValue(42);
  auto* DT = Make<TDateTimePicker>(S1, 100, 252, 150, 24);
  DT->SetDateTime(EncodeDateTime(2026, 12, 12, 10, 30, 0, 0));
  auto* Ok = Make<TButton>(S1, 240, 290, 75, 28);
  Ok->SetCaption(L"OK");
  Ok->SetDefault(true);
  auto* Cancel = Make<TButton>(S1, 325, 290, 75, 28);
  Cancel->SetCaption(L"Cancel");
  Cancel->SetCancel(true);
  auto* Disabled = Make<TButton>(S1, 10, 290, 90, 28);
  Disabled->SetCaption(L"Disabled");
  Disabled->SetEnabled(false);
  ASSERT_TRUE(ShowAndWait(*F));
  E1->SetFocus();
  Pump(100);

  TScratchDir Dir;
  std::wstring Png = Dir.File(L"controls.png");
  if (const char* Want = std::getenv("QZ_UI_SCREENSHOT")) Png = qztest::UnixToWinePath(Want);
  EXPECT_TRUE(SaveScreenshot(F->Handle(), Png));
  WIN32_FILE_ATTRIBUTE_DATA A{};
  ASSERT_TRUE(GetFileAttributesExW(Png.c_str(), GetFileExInfoStandard, &A));
  EXPECT_GT(A.nFileSizeLow, 1000u);
}

TEST_F(ControlsTest, ScrollBoxGetsScrollBarsForChildrenThatDoNotFitAndScrolls) {
  auto F = MakeForm(300, 200, L"Scroll box");
  auto* S = Make<TScrollBox>(F.get(), 10, 10, 150, 100);
  std::vector<TLabel*> Lines;
  for (int i = 0; i < 8; ++i) {
    auto* L = Make<TLabel>(S, 4, 4 + i * 30, 100, 20);
    L->SetCaption(L"Line " + std::to_wstring(i));
    Lines.push_back(L);
  }
  ASSERT_TRUE(ShowAndWait(*F));
  SCROLLINFO SI{};
  SI.cbSize = sizeof SI;
  SI.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(S->Handle(), SB_VERT, &SI));
  EXPECT_EQ(SI.nMax, Lines[7]->Top() + Lines[7]->Height() - 1);  // labels size to their text
  EXPECT_LT(static_cast<int>(SI.nPage), SI.nMax);
  S->ScrollInView(Lines[7]);
  EXPECT_GT(S->VertPosition(), 0);
  EXPECT_LE(Lines[7]->Top() + Lines[7]->Height(), S->ClientHeight());
  EXPECT_EQ(Lines[0]->Top(), 4 - S->VertPosition());
  Wheel(S, WHEEL_DELTA * 10);  // back to the top
  EXPECT_EQ(S->VertPosition(), 0);
  EXPECT_EQ(Lines[0]->Top(), 4);
}

TEST_F(ControlsTest, TrayIconHandlesItsCallbacks) {
  TTrayIcon T(nullptr);
  T.SetHint(L"Quazelbrook");
  T.Icon().SetHandle(LoadIconW(nullptr, IDI_APPLICATION), false);
  // The notification area may be missing on a bare display; the icon then waits for it.
  T.SetVisible(true);
  int Clicks = 0, Doubles = 0;
  T.OnClick = [&](TObject*) { ++Clicks; };
  T.OnDblClick = [&](TObject*) { ++Doubles; };
  auto* Pop = new TPopupMenu(nullptr);
  std::unique_ptr<TPopupMenu> OwnPop(Pop);
  int Restores = 0;
  TMenuItem* Restore = Pop->Items()->AddItem(L"Restore", [&](TObject*) { ++Restores; });
  T.PopupMenu = Pop;
  TPopupMenu::TrackHook = [&](HMENU, int, int) -> UINT { return Restore->Command(); };
  const UINT Callback = WM_APP + 0x51;
  SendMessageW(T.Handle(), Callback, 0, WM_LBUTTONUP);
  SendMessageW(T.Handle(), Callback, 0, WM_LBUTTONDBLCLK);
  SendMessageW(T.Handle(), Callback, 0, WM_RBUTTONUP);
  Pump();
  TPopupMenu::TrackHook = nullptr;
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(Doubles, 1);
  EXPECT_EQ(Restores, 1);
  EXPECT_EQ(Pop->PopupComponent(), &T);
  T.SetVisible(false);
  EXPECT_FALSE(T.Visible());
}

// OnMouseEnter and OnMouseLeave come once each per visit of the mouse, however often it moves
// inside: on a control of this layer's own class and on a standard (subclassed) one; a
// neighbouring control's visits do not count.
TEST_F(ControlsTest, MouseEnterAndLeaveFireOncePerVisit) {
  auto F = MakeForm(400, 200);
  auto* Own = Make<TPanel>(F.get(), 20, 20, 150, 100);
  auto* Std = Make<TButton>(F.get(), 220, 20, 150, 100);
  Std->SetCaption(L"Button");
  struct Counts {
    int Enter = 0, Leave = 0;
  };
  Counts C[2];
  TControl* Controls[2] = {Own, Std};
  for (int I = 0; I < 2; ++I) {
    Controls[I]->OnMouseEnter = [&C, I](TObject*) { ++C[I].Enter; };
    Controls[I]->OnMouseLeave = [&C, I](TObject*) { ++C[I].Leave; };
  }
  ASSERT_TRUE(ShowAndWait(*F));
  MoveMouse(F->ClientToScreen(POINT{200, 170}));  // on the form, on neither control
  Pump(50);
  C[0] = C[1] = Counts();  // the mouse may have been over one of them when the form came up
  for (int I = 0; I < 2; ++I) {
    SCOPED_TRACE(I == 0 ? "own class" : "standard control");
    TControl* Ctl = Controls[I];
    for (int Visit = 1; Visit <= 2; ++Visit) {
      for (int Step = 0; Step < 5; ++Step) MoveMouse(ScreenPoint(Ctl, 20 + Step * 20, 30 + Step * 10));
      PumpUntil([&] { return C[I].Enter == Visit; }, 2000);
      Pump(50);
      EXPECT_EQ(C[I].Enter, Visit);
      EXPECT_EQ(C[I].Leave, Visit - 1);
      MoveMouse(F->ClientToScreen(POINT{200, 170}));
      PumpUntil([&] { return C[I].Leave == Visit; }, 2000);
      Pump(50);
      EXPECT_EQ(C[I].Enter, Visit);
      EXPECT_EQ(C[I].Leave, Visit);
    }
    EXPECT_EQ(C[1 - I].Enter, I == 0 ? 0 : 2);  // the other control was not visited meanwhile
  }
  // Straight from one control onto the other: one leave there, one enter here.
  MoveMouse(ScreenPoint(Own));
  PumpUntil([&] { return C[0].Enter == 3; }, 2000);
  MoveMouse(ScreenPoint(Std));
  PumpUntil([&] { return C[1].Enter == 3 && C[0].Leave == 3; }, 2000);
  Pump(50);
  EXPECT_EQ(C[0].Enter, 3);
  EXPECT_EQ(C[0].Leave, 3);
  EXPECT_EQ(C[1].Enter, 3);
  EXPECT_EQ(C[1].Leave, 2);
  for (TControl* Ctl : Controls) Ctl->OnMouseEnter = Ctl->OnMouseLeave = nullptr;
}

namespace {
LRESULT CALLBACK CountingSubclass(HWND W, UINT Msg, WPARAM WP, LPARAM LP, UINT_PTR, DWORD_PTR Ref) {
  if (Msg == WM_CHAR) ++*reinterpret_cast<int*>(Ref);
  return DefSubclassProc(W, Msg, WP, LP);
}
}  // namespace

TEST_F(ControlsTest, StandardControlIsRoutedThroughTheLayerAndLetsGoOfItsWindow) {
  const int WindowsBefore = qzui_detail::WindowsAlive();
  auto F = MakeForm(300, 120, L"Routing");
  auto* E = Make<TEdit>(F.get(), 10, 10, 200, 24);
  std::wstring Pressed;
  E->OnKeyPress = [&](TObject*, wchar_t& Key) {
    Pressed += Key;
    if (Key == L'x') Key = L'y';  // the layer may change a key before the control sees it
  };
  ASSERT_TRUE(ShowAndWait(*F));
  HWND First = E->Handle();
  EXPECT_EQ(FindControl(First), E);
  // Other threads find the control of a window too.
  TControl* FromThread = nullptr;
  std::thread([&] { FromThread = FindControl(First); }).join();
  EXPECT_EQ(FromThread, E);

  // A subclass another unit stacks above the layer's sees the messages first; the layer and the
  // control's own procedure still get them.
  int Seen = 0;
  ASSERT_TRUE(SetWindowSubclass(First, CountingSubclass, 9, reinterpret_cast<DWORD_PTR>(&Seen)));
  for (wchar_t C : std::wstring(L"axb")) SendMessageW(First, WM_CHAR, C, 1);
  EXPECT_EQ(Seen, 3);
  EXPECT_EQ(Pressed, L"axb");
  EXPECT_EQ(E->Text(), L"ayb");
  RemoveWindowSubclass(First, CountingSubclass, 9);

  // A new window keeps the text and is the control's; the old one is nobody's.
  E->RecreateWnd();
  HWND Second = E->Handle();
  ASSERT_NE(Second, nullptr);
  EXPECT_EQ(FindControl(Second), E);
  if (Second != First) {
    EXPECT_EQ(FindControl(First), nullptr);
  }
  EXPECT_EQ(E->Text(), L"ayb");
  SendMessageW(Second, EM_SETSEL, 3, 3);
  SendMessageW(Second, WM_CHAR, L'c', 1);
  EXPECT_EQ(Pressed, L"axbc");
  EXPECT_EQ(E->Text(), L"aybc");

  // A window that goes with its subclass still stacked lets go cleanly.
  ASSERT_TRUE(SetWindowSubclass(Second, CountingSubclass, 9, reinterpret_cast<DWORD_PTR>(&Seen)));
  delete E;
  EXPECT_FALSE(IsWindow(Second));
  EXPECT_EQ(FindControl(Second), nullptr);
  F.reset();
  Pump(10);
  EXPECT_EQ(qzui_detail::WindowsAlive(), WindowsBefore);
}
