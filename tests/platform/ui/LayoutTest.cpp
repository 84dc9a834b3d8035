// Layout: alignment and anchors of nested containers when their parents resize, constraints,
// splitters, and per-monitor scaling (96 and 144 dpi).
#include "UiTestBase.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

using namespace qzui_test;

// RECT lives in the global namespace: so must its comparison for the test macros to find it.
static bool operator==(const RECT& A, const RECT& B) {
  return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}
static std::ostream& operator<<(std::ostream& O, const RECT& R) {
  return O << "(" << R.left << "," << R.top << ")-(" << R.right << "," << R.bottom << ")";
}

namespace {
RECT Bounds(TControl* C) { return C->BoundsRect(); }
// The window's real position in its parent's client area.
RECT WindowBounds(TControl* C) {
  RECT R;
  GetWindowRect(C->Handle(), &R);
  MapWindowPoints(HWND_DESKTOP, GetParent(C->Handle()), reinterpret_cast<POINT*>(&R), 2);
  return R;
}
template <class T>
T* Make(TWinControl* Parent, TAlign A = alNone) {
  auto* C = new T(Parent);
  C->SetParent(Parent);
  if (A != alNone) C->SetAlign(A);
  return C;
}
}  // namespace

class LayoutTest : public UiTest {};

// A form laid out as the panels of the program are: a toolbar on top, a status bar at the bottom,
// a tree on the left with a splitter, a list in the rest, and inside the list area a nested
// panel with anchored buttons.
TEST_F(LayoutTest, AlignmentAndAnchorsFollowTheFormThroughResizes) {
  auto F = MakeForm(600, 400, L"Layout");
  auto* Top = Make<TPanel>(F.get(), alTop);
  Top->SetHeight(30);
  auto* Status = Make<TStatusBar>(F.get());
  auto* Left = Make<TPanel>(F.get(), alLeft);
  Left->SetWidth(150);
  auto* Split = Make<TSplitter>(F.get(), alLeft);
  Split->SetLeft(200);  // after the tree
  auto* Client = Make<TPanel>(F.get(), alClient);
  auto* Bottom = Make<TPanel>(Client, alBottom);
  Bottom->SetHeight(50);
  auto* Ok = Make<TButton>(Bottom);
  auto* Note = Make<TEdit>(Bottom);
  auto* Centre = Make<TButton>(Bottom);
  ASSERT_TRUE(ShowAndWait(*F));
  // Anchors are taken from the bounds at the time they are set.
  RECT BR = Bottom->ClientRect();
  Ok->SetBounds(BR.right - 90, 10, 80, 28);
  Ok->SetAnchors(akRight | akBottom);
  Note->SetBounds(10, 12, BR.right - 110, 24);
  Note->SetAnchors(akLeft | akTop | akRight);
  Centre->SetBounds((BR.right - 60) / 2, 10, 60, 28);
  Centre->SetAnchors(akTop);
  Pump();

  int SH = Status->Height();
  EXPECT_GT(SH, 10);
  for (auto [W, H] : std::vector<std::pair<int, int>>{{600, 400}, {800, 500}, {420, 300}, {600, 400}}) {
    SCOPED_TRACE(testing::Message() << W << "x" << H);
    F->SetClientSize(W, H);
    Pump();
    EXPECT_EQ(F->ClientWidth(), W);
    EXPECT_EQ(Bounds(Top), (RECT{0, 0, W, 30}));
    EXPECT_EQ(Bounds(Status), (RECT{0, H - SH, W, H}));
    EXPECT_EQ(Bounds(Left), (RECT{0, 30, 150, H - SH}));
    EXPECT_EQ(Bounds(Split), (RECT{150, 30, 153, H - SH}));
    // The panel's bevel takes one pixel on each side of the client's area.
    EXPECT_EQ(Bounds(Client), (RECT{153, 30, W, H - SH}));
    int CW = W - 153, CH = H - SH - 30;
    EXPECT_EQ(Bounds(Bottom), (RECT{1, CH - 1 - 50, CW - 1, CH - 1}));
    int BW = Bottom->ClientWidth();
    EXPECT_EQ(Bounds(Ok), (RECT{BW - 90, 10, BW - 10, 38}));
    EXPECT_EQ(Bounds(Note), (RECT{10, 12, BW - 100, 36}));
    EXPECT_NEAR(Centre->Left() + 30, BW / 2, 1);
    // The windows are where the objects say.
    EXPECT_EQ(WindowBounds(Ok), Bounds(Ok));
    EXPECT_EQ(WindowBounds(Client), Bounds(Client));
  }
}

TEST_F(LayoutTest, AlignedControlsStackInOrderAndHiddenOnesGiveUpTheirSpace) {
  auto F = MakeForm(300, 200, L"Stack");
  auto* A = Make<TPanel>(F.get());
  A->SetBounds(0, 0, 10, 20);
  A->SetAlign(alTop);
  auto* B = Make<TPanel>(F.get());
  B->SetBounds(0, 100, 10, 30);
  B->SetAlign(alTop);
  auto* C = Make<TPanel>(F.get());
  C->SetBounds(0, 50, 10, 40);
  C->SetAlign(alTop);
  // Aligned in the order of their tops: setting a top moves a control in that order.
  EXPECT_EQ(A->Top(), 0);
  EXPECT_EQ(B->Top(), 20);
  EXPECT_EQ(C->Top(), 50);
  C->SetTop(1);
  EXPECT_EQ(A->Top(), 0);
  EXPECT_EQ(C->Top(), 20);
  EXPECT_EQ(B->Top(), 60);
  C->Hide();
  EXPECT_EQ(B->Top(), 20);
  C->Show();
  B->SetHeight(35);  // a size change re-lays out the others
  EXPECT_EQ(B->Height(), 35);
  EXPECT_EQ(A->Width(), 300);
}

// A window built as the main window is: its parts laid out with no windows, then each window
// made once at the place the layout gave it; the same parts built the plain way (each window made
// as it is put in, then moved by each layout) end where these start. A handle asked for meanwhile
// comes at once; a hidden part that waits for its first show still waits.
TEST_F(LayoutTest, ChildWindowsMadeLaterComeWhereTheLayoutPutsThem) {
  struct TParts {
    TPanel *Top, *Left, *Client, *Hidden;
    TStatusBar* Status;
    TButton* Ok;
    TEdit* Note;
  };
  auto Build = [](TForm* F, bool Later) {
    F->DisableAlign();
    if (Later) F->SetChildWindowsLater(true);
    TParts P{};
    P.Top = Make<TPanel>(F, alTop);
    P.Top->SetHeight(30);
    P.Status = Make<TStatusBar>(F);
    P.Left = Make<TPanel>(F, alLeft);
    P.Left->SetWidth(150);
    P.Client = Make<TPanel>(F, alClient);
    P.Ok = Make<TButton>(P.Client, alBottom);
    P.Note = new TEdit(P.Client);
    P.Note->SetBounds(10, 10, 100, 24);
    P.Note->SetParent(P.Client);
    P.Hidden = new TPanel(F);
    P.Hidden->SetVisible(false);
    P.Hidden->SetHandleWhenShown(true);
    P.Hidden->SetParent(F);
    P.Hidden->SetAlign(alRight);
    F->EnableAlign();
    return P;
  };
  auto Plain = MakeForm(500, 300, L"Plain");
  auto Later = MakeForm(500, 300, L"Later");
  Plain->HandleNeeded();
  Later->HandleNeeded();
  TParts A = Build(Plain.get(), false);
  TParts B = Build(Later.get(), true);
  for (TControl* C : std::initializer_list<TControl*>{B.Top, B.Status, B.Left, B.Client, B.Ok, B.Note, B.Hidden})
    EXPECT_FALSE(C->HandleAllocated()) << C->ClassName();
  // Laid out without windows all the same.
  EXPECT_EQ(Bounds(B.Left), (RECT{0, 30, 150, B.Status->Top()}));
  EXPECT_EQ(Bounds(B.Client).right, 500);

  // Asked for, a handle comes at once, with its parents' (and theirs only).
  HWND Note = B.Note->Handle();
  EXPECT_TRUE(Note != nullptr);
  EXPECT_TRUE(B.Client->HandleAllocated());
  EXPECT_FALSE(B.Top->HandleAllocated());

  Later->SetChildWindowsLater(false);
  EXPECT_EQ(B.Note->HandleValue(), Note);
  EXPECT_FALSE(B.Hidden->HandleAllocated());
  const std::pair<TControl*, TControl*> Pairs[] = {{A.Top, B.Top},       {A.Status, B.Status}, {A.Left, B.Left},
                                                   {A.Client, B.Client}, {A.Ok, B.Ok},         {A.Note, B.Note}};
  for (auto [P, L] : Pairs) {
    SCOPED_TRACE(testing::Message() << L->ClassName());
    ASSERT_TRUE(L->HandleAllocated());
    EXPECT_EQ(Bounds(L), Bounds(P));
    EXPECT_EQ(WindowBounds(L), Bounds(L));
    EXPECT_EQ(IsWindowVisible(L->HandleValue()), IsWindowVisible(P->HandleValue()));
  }
  // Later parts added to the form get their windows at once again.
  auto* More = Make<TPanel>(Later.get(), alTop);
  EXPECT_TRUE(More->HandleAllocated());
  B.Hidden->Show();
  EXPECT_TRUE(B.Hidden->HandleAllocated());
  EXPECT_EQ(WindowBounds(B.Hidden), Bounds(B.Hidden));
}

TEST_F(LayoutTest, ConstraintsLimitSizesEvenWhenAligned) {
  auto F = MakeForm(300, 200, L"Constraints");
  auto* L = Make<TPanel>(F.get(), alLeft);
  L->SetConstraints({50, 0, 120, 0});
  L->SetWidth(200);
  EXPECT_EQ(L->Width(), 120);
  L->SetWidth(10);
  EXPECT_EQ(L->Width(), 50);
  auto* Cl = Make<TPanel>(F.get(), alClient);
  Cl->SetConstraints({0, 0, 0, 100});
  EXPECT_EQ(Cl->Height(), 100);
  // The form's own limits apply to the user's resizing too.
  F->SetConstraints({250, 150, 0, 0});
  F->SetBounds(F->Left(), F->Top(), 100, 100);
  EXPECT_EQ(F->Width(), 250);
  EXPECT_EQ(F->Height(), 150);
  MINMAXINFO MM{};
  SendMessageW(F->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&MM));
  EXPECT_EQ(MM.ptMinTrackSize.x, 250);
}

TEST_F(LayoutTest, SplitterDragResizesTheControlBeforeIt) {
  auto F = MakeForm(500, 300, L"Splitter");
  auto* Left = Make<TPanel>(F.get(), alLeft);
  Left->SetWidth(150);
  auto* Split = Make<TSplitter>(F.get(), alLeft);
  Split->SetLeft(300);
  Split->SetWidth(6);
  auto* Rest = Make<TPanel>(F.get(), alClient);
  int Moves = 0;
  Split->OnMoved = [&](TObject*) { ++Moves; };
  ASSERT_TRUE(ShowAndWait(*F));
  ASSERT_EQ(Split->FindResizeControl(), Left);
  POINT From = ScreenPoint(Split);
  Drag(From, POINT{From.x + 80, From.y});
  EXPECT_EQ(Left->Width(), 230);
  EXPECT_EQ(Rest->Left(), 236);
  EXPECT_EQ(Moves, 1);
  // Not beyond the room the client control keeps (MinSize).
  From = ScreenPoint(Split);
  Drag(From, POINT{From.x + 1000, From.y});
  EXPECT_EQ(Left->Width(), 500 - 6 - Split->MinSize);
  From = ScreenPoint(Split);
  Drag(From, POINT{From.x - 1000, From.y});
  EXPECT_EQ(Left->Width(), Split->MinSize);
}

// The form is laid out at 96 dpi. Moving it to a 144-dpi monitor (WM_DPICHANGED) scales every
// size and font by 1.5; moving back restores the 96-dpi layout exactly.
TEST_F(LayoutTest, PerMonitorScalingAt96And144Dpi) {
  auto F = MakeForm(400, 300, L"Dpi");
  ASSERT_EQ(F->CurrentPPI(), 96);
  auto* Top = Make<TPanel>(F.get(), alTop);
  Top->SetHeight(40);
  auto* Lbl = Make<TLabel>(Top);
  Lbl->SetBounds(8, 8, 100, 17);
  Lbl->SetCaption(L"Scaled label");
  auto* Box = Make<TGroupBox>(F.get());
  Box->SetBounds(10, 60, 201, 101);
  Box->SetConstraints({0, 0, 300, 0});
  auto* B = Make<TButton>(Box);
  B->SetBounds(13, 25, 75, 25);
  B->SetAnchors(akRight | akBottom);
  B->Font().SetSize(9);
  auto* Edit = Make<TEdit>(F.get());
  Edit->SetBounds(230, 60, 150, 23);
  Edit->SetAnchors(akLeft | akTop | akRight);
  ASSERT_TRUE(ShowAndWait(*F));  // Wine's monitor is at 96 dpi: nothing changes on show
  ASSERT_EQ(F->CurrentPPI(), GetWindowPPI(F->Handle()));

  struct Snapshot {
    int CW, CH, TopH;
    RECT Lbl, Box, B, Edit;
    int FontH, BFontH, BoxMaxW;
  };
  auto Take = [&] {
    return Snapshot{
        F->ClientWidth(), F->ClientHeight(), Top->Height(),      Bounds(Lbl),        Bounds(Box),
        Bounds(B),        Bounds(Edit),      F->Font().Height(), B->Font().Height(), Box->Constraints().MaxWidth};
  };
  Snapshot At96 = Take();
  int OldPPI = 0, NewPPI = 0;
  F->OnAfterMonitorDpiChanged = [&](TObject*, int O, int N) {
    OldPPI = O;
    NewPPI = N;
  };

  auto MoveTo = [&](int PPI) {
    RECT W;
    GetWindowRect(F->Handle(), &W);
    // The suggested window: the client area scaled, the frame kept (as on the real system, near enough).
    int FrameW = (W.right - W.left) - F->ClientWidth(), FrameH = (W.bottom - W.top) - F->ClientHeight();
    RECT S{W.left, W.top, W.left + MulDiv(F->ClientWidth(), PPI, F->CurrentPPI()) + FrameW,
           W.top + MulDiv(F->ClientHeight(), PPI, F->CurrentPPI()) + FrameH};
    SendMessageW(F->Handle(), WM_DPICHANGED, MAKEWPARAM(PPI, PPI), reinterpret_cast<LPARAM>(&S));
    Pump();
  };

  MoveTo(144);
  EXPECT_EQ(F->CurrentPPI(), 144);
  EXPECT_EQ(B->CurrentPPI(), 144);
  EXPECT_EQ(OldPPI, 96);
  EXPECT_EQ(NewPPI, 144);
  Snapshot At144 = Take();
  EXPECT_EQ(At144.CW, 600);
  EXPECT_EQ(At144.CH, 450);
  EXPECT_EQ(At144.TopH, 60);
  EXPECT_EQ(At144.Lbl.left, 12);
  EXPECT_EQ(At144.Box, (RECT{15, 90, 317, 242}));
  EXPECT_EQ(At144.BoxMaxW, 450);
  EXPECT_EQ(At144.B, (RECT{20, 38, 132, 75}));
  EXPECT_EQ(At144.Edit, (RECT{345, 90, 570, 125}));
  EXPECT_EQ(At144.FontH, MulDiv(At96.FontH, 144, 96));
  EXPECT_EQ(At144.BFontH, -MulDiv(9, 144, 72));
  // The real font handle of the button's window follows.
  LOGFONTW LF{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(B->Handle(), WM_GETFONT, 0, 0)), sizeof LF, &LF);
  EXPECT_EQ(LF.lfHeight, -MulDiv(9, 144, 72));
  // Anchors keep working at the new density.
  F->SetClientWidth(At144.CW + 30);
  Pump();
  EXPECT_EQ(Edit->Width(), At144.Edit.right - At144.Edit.left + 30);
  F->SetClientWidth(At144.CW);
  Pump();

  MoveTo(96);
  Snapshot Back = Take();
  EXPECT_EQ(Back.CW, At96.CW);
  EXPECT_EQ(Back.CH, At96.CH);
  EXPECT_EQ(Back.TopH, At96.TopH);
  EXPECT_EQ(Back.Lbl, At96.Lbl);
  EXPECT_EQ(Back.Box, At96.Box);
  EXPECT_EQ(Back.B, At96.B);
  EXPECT_EQ(Back.Edit, At96.Edit);
  EXPECT_EQ(Back.FontH, At96.FontH);
  EXPECT_EQ(Back.BFontH, At96.BFontH);
  EXPECT_EQ(Back.BoxMaxW, At96.BoxMaxW);
}

// Built at 96 dpi and first shown on a monitor at 144 dpi: the form comes up at 1.5 times its
// size, and goes back exactly when it moves to a 96-dpi monitor.
TEST_F(LayoutTest, AFormFirstShownOnA144DpiMonitorComesUpScaled) {
  WindowPPIHook = [](HWND) { return 144; };
  struct TUnhook {
    ~TUnhook() { WindowPPIHook = nullptr; }
  } Unhook;
  auto F = MakeForm(400, 300, L"Dpi at show");
  auto* Top = Make<TPanel>(F.get(), alTop);
  Top->SetHeight(40);
  auto* B = Make<TButton>(F.get());
  B->SetBounds(13, 60, 75, 25);
  B->Font().SetSize(9);
  auto* Edit = Make<TEdit>(F.get());
  Edit->SetBounds(230, 60, 150, 23);
  Edit->SetAnchors(akLeft | akTop | akRight);
  int FontH = F->Font().Height();
  ASSERT_EQ(F->CurrentPPI(), 96);
  ASSERT_TRUE(ShowAndWait(*F));
  EXPECT_EQ(F->CurrentPPI(), 144);
  EXPECT_EQ(B->CurrentPPI(), 144);
  EXPECT_EQ(F->ClientWidth(), 600);
  EXPECT_EQ(F->ClientHeight(), 450);
  EXPECT_EQ(Top->Height(), 60);
  EXPECT_EQ(Bounds(B), (RECT{20, 90, 132, 128}));
  EXPECT_EQ(Bounds(Edit), (RECT{345, 90, 570, 125}));
  EXPECT_EQ(F->Font().Height(), MulDiv(FontH, 144, 96));
  LOGFONTW LF{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(B->Handle(), WM_GETFONT, 0, 0)), sizeof LF, &LF);
  EXPECT_EQ(LF.lfHeight, -MulDiv(9, 144, 72));
  // Shown again: it is not scaled a second time.
  F->Hide();
  Pump();
  ASSERT_TRUE(ShowAndWait(*F));
  EXPECT_EQ(F->ClientWidth(), 600);

  WindowPPIHook = [](HWND) { return 96; };
  RECT W;
  GetWindowRect(F->Handle(), &W);
  int FrameW = (W.right - W.left) - F->ClientWidth(), FrameH = (W.bottom - W.top) - F->ClientHeight();
  RECT S{W.left, W.top, W.left + 400 + FrameW, W.top + 300 + FrameH};
  SendMessageW(F->Handle(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&S));
  Pump();
  EXPECT_EQ(F->CurrentPPI(), 96);
  EXPECT_EQ(F->ClientWidth(), 400);
  EXPECT_EQ(F->ClientHeight(), 300);
  EXPECT_EQ(Bounds(B), (RECT{13, 60, 88, 85}));
  EXPECT_EQ(Bounds(Edit), (RECT{230, 60, 380, 83}));
  EXPECT_EQ(F->Font().Height(), FontH);
}

TEST_F(LayoutTest, AFrameScalesToTheDensityOfTheFormItIsPutIn) {
  auto F = MakeForm(400, 300, L"Frame host");
  F->ScaleForPPI(144);
  ASSERT_EQ(F->CurrentPPI(), 144);
  // Built at 96 dpi, as frames are.
  auto* Fr = new TFrame(F.get());
  Fr->SetBounds(0, 0, 200, 100);
  auto* E = new TEdit(Fr);
  E->SetParent(Fr);
  E->SetBounds(10, 20, 100, 23);
  Fr->SetParent(F.get());
  EXPECT_EQ(Fr->CurrentPPI(), 144);
  EXPECT_EQ(Fr->Width(), 300);
  EXPECT_EQ(Bounds(E), (RECT{15, 30, 165, 65}));
  // A control added later to the scaled form takes its density as it is.
  auto* Late = new TButton(F.get());
  Late->SetParent(F.get());
  Late->SetBounds(0, 0, Late->ScaleValue(75), Late->ScaleValue(25));
  EXPECT_EQ(Late->CurrentPPI(), 144);
  EXPECT_EQ(Late->Width(), 113);
  // One with a font of its own, made before it had a parent, keeps that font's size in points.
  auto* Own = new TButton(F.get());
  Own->Font().SetSize(9);
  Own->SetParent(F.get());
  EXPECT_FALSE(Own->ParentFont());
  EXPECT_EQ(Own->Font().Height(), -18);
  EXPECT_EQ(Own->Font().Size(), 9);
}

TEST_F(LayoutTest, ParentFontAndParentColorFollowTheParent) {
  auto F = MakeForm(300, 200, L"Fonts");
  auto* P = Make<TPanel>(F.get(), alClient);
  auto* B = Make<TButton>(P);
  auto* Own = Make<TButton>(P);
  Own->Font().SetName(L"Courier New");  // its own font from now on
  F->Font().SetSize(12);
  EXPECT_EQ(P->Font().Size(), 12);
  EXPECT_EQ(B->Font().Size(), 12);
  EXPECT_TRUE(B->ParentFont());
  EXPECT_FALSE(Own->ParentFont());
  EXPECT_NE(Own->Font().Size(), 12);
  F->SetColor(clWhite);
  EXPECT_EQ(P->Color(), clWhite);  // panels take their parent's colour
  P->SetColor(clYellow);
  EXPECT_FALSE(P->ParentColor());
  F->SetColor(clBlue);
  EXPECT_EQ(P->Color(), clYellow);
}
