// The views of a panel's list: the rules that need no window (item colours, type-ahead, the
// rename box's bounds and selection steps, the rubber band's bookkeeping, the large report
// lines, the type-ahead buffer), the three adapters' geometry, and the view manager over a real
// folder of the Wine prefix driven with real input: the five view modes, a refresh that adds and
// removes items, check boxes, hot tracking, single-click activation, the rubber band, type-ahead
// and the rename box. Pictures of the modes under the default and the dark skin are saved when
// QZ_MODELS_SHOTS names a folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/TestPaths.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "models/list/clsColumnHeaders.h"
#include "models/views/formSelRect.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "models/views/frmLVSyncs.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Rules without a window

TEST(ViewRules, ItemColoursAndStyles) {
  // Each of the eight colours is a distinct value, so every expected Background or Text in the
  // table below points to exactly one input slot, and swapping two slots would fail instead of
  // passing by chance.
  const TColor Win = 0x101010, Txt = 0x202020, Sel = 0x303030, BackSel = 0x404040, CurT = 0x505050, CurB = 0x606060,
               Odd = 0x707070, Comp = 0x808080;
  // One row of the table. The eleven flags fill TItemPaintInput field by field. Answer is what the
  // colour event hands back as CustomColor. Back, Text and Style are what ResolveItemPaint must
  // return.
  struct Case {
    const char* Name;
    bool Custom, OddLines, SelBold, Underline, OddRow, Selected, Focused, Bolded, Folder, Compressed, HasEvent;
    TColor Answer;
    TColor Back, Text;
    TFontStyles Style;
  };
  // clang-format off
  const Case Cases[] = {
      {"plain", true, false, false, false, false, false, false, false, false, false, true, NoTextColor, Win, Txt, 0},
      {"own colour", true, false, false, false, false, false, false, false, false, false, true, 0x0000FF, Win, 0x0000FF, 0},
      {"compressed, no own colour", true, false, false, false, false, false, false, false, false, true, true, NoTextColor, Win, Comp, 0},
      {"no colour event", true, false, false, false, false, false, false, false, false, true, false, NoTextColor, Win, clWindowText, 0},
      {"odd row", true, true, false, false, true, false, false, false, false, false, true, NoTextColor, Odd, Txt, 0},
      {"odd row without the setting", true, false, false, false, true, false, false, false, false, false, true, NoTextColor, Win, Txt, 0},
      {"selected", true, true, false, false, true, true, false, false, false, false, true, NoTextColor, BackSel, Sel, 0},
      {"focused wins over selected", true, false, false, false, false, true, true, false, false, false, true, NoTextColor, CurB, Sel, 0},
      {"focused only", true, false, false, false, false, false, true, false, false, false, true, 0x0000FF, CurB, CurT, 0},
      {"system: selected", false, true, false, false, true, true, false, false, false, false, true, 0x0000FF, clHighlight, clHighlightText, 0},
      {"system: focused", false, false, false, false, false, false, true, false, false, false, true, NoTextColor, clHighlight, clHighlightText, 0},
      {"selected bold", true, false, true, false, false, true, false, false, false, false, true, NoTextColor, BackSel, Sel, fsBold},
      {"selected bold drop target: normal", true, false, true, false, false, true, false, true, false, false, true, NoTextColor, BackSel, Sel, 0},
      {"drop target", true, false, false, false, false, false, false, true, false, false, true, NoTextColor, Win, Txt, fsBold},
      {"underlined folder", true, false, false, true, false, false, false, false, true, false, true, NoTextColor, Win, Txt, fsUnderline},
      {"folder without the setting", true, false, false, false, false, false, false, false, true, false, true, NoTextColor, Win, Txt, 0},
  };
  // clang-format on
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TItemPaintInput In;
    In.CustomColors = C.Custom;
    In.OddLines = C.OddLines;
    In.SelectedBold = C.SelBold;
    In.UnderlineFolders = C.Underline;
    In.OddRow = C.OddRow;
    In.Selected = C.Selected;
    In.Focused = C.Focused;
    In.Bolded = C.Bolded;
    In.Folder = C.Folder;
    In.Compressed = C.Compressed;
    In.HasColorEvent = C.HasEvent;
    In.CustomColor = C.Answer;
    // The comma expressions set all eight colour slots in one statement. Compressed_ is the colour
    // for compressed items, not the Compressed flag set above.
    In.Window = Win, In.Text = Txt, In.Selection = Sel, In.BackSelection = BackSel, In.CurrText = CurT,
    In.CurrBack = CurB, In.Odd = Odd, In.Compressed_ = Comp;
    // As the table reads, an own colour from the event reaches the text only on a plain row: "own
    // colour" gives 0x0000FF, while "focused only" gives CurT with the same Answer. A compressed
    // row falls back to Comp when the event answers NoTextColor, and to clWindowText when there is
    // no event. The system colours apply whenever Custom is false.
    TItemPaint P = ResolveItemPaint(In);
    EXPECT_EQ(P.Background, C.Back);
    EXPECT_EQ(P.TextColor, C.Text);
    EXPECT_EQ(P.Style, C.Style);
  }
}

TEST(ViewRules, TypeAheadWalksOnceFromTheRightStart) {
  // Row 0 is "..", and the names starting with b or B sit at 2, 3 and 5, so the cases can check
  // case-insensitive matching, the start after the focus, and the wrap past the end.
  const std::vector<std::wstring> Names = {L"..", L"Alpha", L"beta", L"Berry", L"gamma", L"Bert"};
  auto Text = [&](int I) { return Names[static_cast<size_t>(I)]; };
  const int N = static_cast<int>(Names.size());
  struct Case {
    int Focused;
    const wchar_t* Buffer;
    int Expected;
  };
  // Worked case {5, "b", 2}: one character starts after the focused row 5. That is past the end,
  // so the search wraps to row 0 (".."), then row 1 (Alpha), then row 2 (beta), which matches.
  // With {3, "be", 3} the buffer has two characters, so row 3 (Berry) is tried first and kept.
  const Case Cases[] = {
      {-1, L"b", 2},                    // nothing focused: from the top
      {2, L"b", 3},                     // one character: a new search starts after the focused item
      {3, L"be", 3},                    // more characters: the focused item itself is tried first
      {3, L"ber", 3},  {4, L"ber", 5},  // from the focused item on
      {5, L"b", 2},                     // wraps at the end
      {1, L"BERT", 5},                  // case ignored
      {1, L"x", -1},                    // no match: nothing
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Focused << " " << std::string(C.Buffer, C.Buffer + wcslen(C.Buffer)));
    std::wstring B = C.Buffer;
    // TypeAheadStart picks the first row from the focus, the row count and the buffer length.
    // TypeAheadFind then searches from there with Text. Every case here expects a row index, or -1
    // when nothing matches.
    EXPECT_EQ(TypeAheadFind(N, TypeAheadStart(C.Focused, N, B.size()), B, Text), C.Expected);
  }
  EXPECT_EQ(TypeAheadFind(0, TypeAheadStart(-1, 0, 1), L"a", Text), -1);  // an empty list is not searched
}

TEST(ViewRules, RenameBoxBounds) {
  struct Case {
    const char* Name;
    RECT Label;
    TLVViewMode Mode;
    POINT Origin;
    int FrameWidth;
    RECT Expected;
  };
  // Traces: in icon mode the 60-wide label 100..160 has its centre at 130 and grows to 180, giving
  // 40..220. Report mode keeps widths. The origin (20,30) shifts the label to 30,35..130,55. A
  // 200-wide label at 500 in a 600 frame is pushed back to 400..600. In thumbs, -40..60 grows to
  // 180 around 10, giving -80..100, and is then shifted right to 0..180. A 900-wide label is cut
  // to the frame's 600.
  const Case Cases[] = {
      {"icon mode: short label widened to 180 around its centre",
       {100, 50, 160, 70},
       vmIcon,
       {0, 0},
       600,
       {40, 50, 220, 70}},
      {"report: left as it is", {100, 50, 160, 70}, vmReport, {0, 0}, 600, {100, 50, 160, 70}},
      {"moved into the frame", {10, 5, 110, 25}, vmReport, {20, 30}, 600, {30, 35, 130, 55}},
      {"near the right edge: shifted left", {500, 5, 700, 25}, vmReport, {0, 0}, 600, {400, 5, 600, 25}},
      {"negative left: shifted right", {-40, 5, 60, 25}, vmThumbs, {0, 0}, 600, {0, 5, 180, 25}},
      {"never wider than the frame", {0, 5, 900, 25}, vmReport, {0, 0}, 600, {0, 5, 600, 25}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The last argument, 180, is the width that short labels are widened to in icon and thumbnail
    // modes. The report cases show it is not applied there.
    RECT R = FitRenameBox(C.Label, C.Mode, C.Origin, C.FrameWidth, 180);
    EXPECT_EQ(R.left, C.Expected.left);
    EXPECT_EQ(R.top, C.Expected.top);
    EXPECT_EQ(R.right, C.Expected.right);
    EXPECT_EQ(R.bottom, C.Expected.bottom);
  }
}

TEST(ViewRules, RenameSelectionCycles) {
  struct Step {
    int Tag, Start, Length;
  };
  struct Case {
    const wchar_t* Text;
    bool Folder;
    std::vector<Step> Steps;  // from tag 0 on
  };
  // For "report.final.txt", tag 1 selects the name before the last dot (0, 12), tag 2 the
  // extension after it (13, 3), and tag 0 everything (0, 16), and then the cycle repeats.
  // "Makefile" has no dot, so tag 2 gives an empty selection at its end (8, 0). A leading dot
  // only, or a folder, keeps tag 0 and selects the whole name.
  const Case Cases[] = {
      {L"report.final.txt", false, {{1, 0, 12}, {2, 13, 3}, {0, 0, 16}, {1, 0, 12}}},
      {L"Makefile", false, {{1, 0, 8}, {2, 8, 0}, {0, 0, 8}}},
      {L".profile", false, {{0, 0, 8}, {0, 0, 8}}},      // no base name: everything
      {L"photos.2024", true, {{0, 0, 11}, {0, 0, 11}}},  // folders: everything
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Text, C.Text + wcslen(C.Text)));
    // Each step is given the tag the previous step returned, so the cases check the order of the
    // cycle. Start and Length begin at -1, so a step that left them unset would fail.
    int Tag = 0;
    for (const Step& S : C.Steps) {
      int Start = -1, Length = -1;
      Tag = EditLabelSelectionStep(C.Text, C.Folder, Tag, Start, Length);
      EXPECT_EQ(Tag, S.Tag);
      EXPECT_EQ(Start, S.Start);
      EXPECT_EQ(Length, S.Length);
    }
  }
}

TEST(ViewRules, RubberBandGivesLeftItemsTheirSnapshotBack) {
  // Snap is the selection as it was when the band began. Each call is given the rows the band
  // covered before and the rows it covers now.
  std::vector<bool> Sel = {true, false, false, true, false};
  const std::vector<bool> Snap = Sel;
  auto Set = [&](int I, bool V) { Sel[static_cast<size_t>(I)] = V; };
  // Rows 1 to 3 enter the band and become selected. Row 3 was selected already and stays so.
  UpdateSelRectItems({}, {1, 2, 3}, Snap, Set);
  EXPECT_EQ(Sel, (std::vector<bool>{true, true, true, true, false}));
  // Rows 1 and 2 leave the band and get their snapshot value (false) back. Row 3 stays inside, and
  // row 4 enters and is selected.
  UpdateSelRectItems({1, 2, 3}, {3, 4}, Snap, Set);
  EXPECT_EQ(Sel, (std::vector<bool>{true, false, false, true, true}));
  // Once every row has left the band, the selection equals the snapshot again.
  UpdateSelRectItems({3, 4}, {}, Snap, Set);
  EXPECT_EQ(Sel, Snap);
}

TEST(ViewRules, LargeReportLinesSkipEmptyColumns) {
  // Each non-empty value is paired with its column title as "Title: value", and the pairs are
  // joined with CRLF. An empty value drops its whole line, and when every value is empty the
  // result is an empty string.
  EXPECT_EQ(LargeReportLines({L"Name", L"Size", L"Type"}, {L"a.txt", L"", L"Text"}), L"Name: a.txt\r\nType: Text");
  EXPECT_EQ(LargeReportLines({L"Name"}, {L""}), L"");
}

TEST(ViewRules, TypeAheadBuffer) {
  TIncrementalSearch S(nullptr, 1000);
  // A key counts as down when the high bit 0x80 of its entry is set, as in a GetKeyboardState
  // array. Here only Shift is held in ShiftDown.
  BYTE None[256] = {}, ShiftDown[256] = {};
  ShiftDown[VK_SHIFT] = 0x80;
  EXPECT_EQ(S.UpdateBuffer(L'a', None), L"a");
  EXPECT_EQ(S.UpdateBuffer(L'B', ShiftDown), L"aB");
  EXPECT_EQ(S.UpdateBuffer(L'\x1B', ShiftDown), L"aB");  // a modifier keeps it
  EXPECT_EQ(S.UpdateBuffer(L'\x08', None), L"");         // a plain non-printable key clears it
  EXPECT_TRUE(TIncrementalSearch::IsPrintable(L' '));
  EXPECT_TRUE(TIncrementalSearch::IsPrintable(L'\u00E9'));
  EXPECT_FALSE(TIncrementalSearch::IsPrintable(L'\x7F'));
}

// ---------------------------------------------------------------------------------------------
// The manager over a real folder

void MakeFile(const std::wstring& Name, size_t Size) {
  // CREATE_ALWAYS truncates an existing file. A failed ASSERT inside this void helper only returns
  // from the helper, so the calling test goes on.
  HANDLE H = CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  std::string B(Size, 'q');
  DWORD W = 0;
  WriteFile(H, B.data(), static_cast<DWORD>(B.size()), &W, nullptr);
  CloseHandle(H);
}

std::wstring ShotsFolder() {
  // An unset or empty QZ_MODELS_SHOTS turns screenshots off. Otherwise the Unix path is turned
  // into its Wine form, and the folder is created, with the result ignored, so an existing folder
  // is fine.
  const char* V = std::getenv("QZ_MODELS_SHOTS");
  if (!V || !*V) return std::wstring();
  std::wstring Folder = qztest::UnixToWinePath(V);
  CreateDirectoryW(Folder.c_str(), nullptr);
  return Folder;
}

void Shot(HWND W, const std::wstring& Name) {
  std::wstring F = ShotsFolder();
  // Called after every mode and after each rename box. It does nothing unless ShotsFolder named a
  // folder.
  if (!F.empty()) qzui_test::SaveScreenshot(W, F + L"\\" + Name);
}

// What a panel does for its view manager, reduced to what these tests need: every question is
// answered from the shell-folder model; a left press selects the item under it (Ctrl toggles).
class Views : public testing::Test {
 protected:
  // Runs once for the suite, before any form exists: OLE, the PIDL globals and the skin helper are
  // set up for every test below.
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    InitPIDLGlobals();
    InitSkinsHelper();
  }
  void SetUp() override {
    // The five settings are kept in this order, and TearDown restores them by index, so both lists
    // must change together.
    Saved = {GlobalSettings::Files::ShowCheckBoxes, GlobalSettings::Files::HotTrackAndSingleClick,
             GlobalSettings::Files::ShowRectangleMarquee, GlobalSettings::Colors::OddLine,
             GlobalSettings::Colors::UserColor};
    SavedSize = GlobalSettings::Thumbnails::Size;
    GlobalSettings::Thumbnails::Size = 100;  // the setting's default
    CreateDirectoryW(Dir.File(L"Documents").c_str(), nullptr);
    CreateDirectoryW(Dir.File(L"Pictures").c_str(), nullptr);
    const wchar_t* Ext[] = {L".txt", L".jpg", L".zip", L".exe", L".doc", L".mp3"};
    for (int I = 0; I < 60; ++I)
      MakeFile(Dir.File(L"file" + std::wstring(I < 10 ? L"0" : L"") + std::to_wstring(I) + Ext[I % 6]), 100 + I * 37);
    MakeFile(Dir.File(L"Zebra notes.txt"), 10);
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(40, 40, 200, 200);
    Form->SetClientSize(720, 420);
    Form->SetCaption(L"Views");
    V = new TfrmLVSyncsManager(Form.get());
    V->SetParent(Form.get());
    V->SetAlign(alClient);
    // The callbacks are wired before InitFS and SetPath, so they are in place when the model first
    // hands its rows to the manager.
    Wire();
    M.InitFS(V, Form.get());
    // A no-op Beep keeps the model silent while keys are typed into the views.
    M.Beep = [] {};
    ASSERT_TRUE(M.SetPath(Dir.Path(), false));
    ASSERT_TRUE(qzui_test::ShowAndWait(*Form));
    // The current list view takes the keyboard focus, so the typed keys and arrows of the later
    // tests go to it.
    V->CurrentListView()->SetFocus();
    qzui_test::Pump();
  }
  // The model is detached from the manager before Form.reset, which also destroys the form's
  // children. The skin goes back to Default because FiveModes leaves Dark set.
  void TearDown() override {
    GlobalSettings::Files::ShowCheckBoxes = Saved[0];
    GlobalSettings::Files::HotTrackAndSingleClick = Saved[1];
    GlobalSettings::Files::ShowRectangleMarquee = Saved[2];
    GlobalSettings::Colors::OddLine = Saved[3];
    GlobalSettings::Colors::UserColor = Saved[4];
    GlobalSettings::Thumbnails::Size = SavedSize;
    M.InitFS(nullptr, nullptr);
    Form.reset();
    SkinManager().SetSkin(L"Default");
  }
  void Wire() {
    // Every query checks the index against the model's count first. An out-of-range row then
    // answers false, or leaves the text, image or colour as the caller passed it.
    V->OnQuerySelectedState = [this](int I, bool& S) { S = Valid(I) && M.Items(I)->Selected; };
    V->OnQueryBoldedState = [this](int I, bool& B) { B = Valid(I) && M.Items(I)->Bolded; };
    V->OnQueryFolderState = [this](int I, bool& F) { F = Valid(I) && M.Items(I)->IsFolder; };
    V->OnQueryIsUpDirDotDot = [this](int I, bool& U) { U = Valid(I) && M.Items(I)->IsUpDir; };
    V->OnQueryIsNTFSCompressed = [this](int I, bool& C) { C = Valid(I) && M.Items(I)->IsNTFSCompressed; };
    V->OnLVQueryGetText = [this](int I, int Col, std::wstring& T) {
      if (Valid(I)) M.ListviewGetText(static_cast<unsigned>(I), Col, T, 0);
    };
    V->OnLVQueryImageIndex = [this](int I, int Col, bool Overlay, bool& Ghosted, int& Image) {
      if (Valid(I)) M.ListviewGetImageIndex(static_cast<unsigned>(I), Col, Overlay, Ghosted, Image);
    };
    V->OnLVQueryCustomColor = [this](int I, TColor& C) {
      if (Valid(I)) C = M.GetItemTextColor(static_cast<unsigned>(I));
    };
    V->OnLVQueryInitItem = [this](int I) {
      if (Valid(I)) M.InitFSItems(I, I);
    };
    V->OnQuerySelectionSnapShot = [this](std::vector<bool>& S) {
      S.clear();
      for (int I = 0; I < M.Count(); ++I) S.push_back(M.Items(I)->Selected);
    };
    // The ".." row can never be selected from the list, whatever the list asks.
    V->OnLVItemSelChngdByList = [this](int I, bool& S) {
      if (!Valid(I) || M.Items(I)->IsUpDir) return;
      M.Items(I)->Selected = S;
      V->RepaintItem(I);
    };
    // A click on a check box toggles the row's selection and records the index for
    // CheckBoxesHotTrackingAndSingleClick.
    V->OnLVItemCheckClicked = [this](int I) {
      Checked.push_back(I);
      M.Items(I)->Selected = !M.Items(I)->Selected;
      V->RepaintItem(I);
    };
    // Only left presses on a row count, and both GetItemAt calls must find it. Without Ctrl the
    // whole selection is cleared first. With Ctrl the row toggles, and ".." is never selected.
    V->OnLVQueryMouseDown = [this](TMouseButton B, TShiftState S, int X, int Y) {
      int I = V->GetItemAt(X, Y);
      if (B != mbLeft || I < 0 || V->SyncBase()->GetItemAt(X, Y) < 0) return;
      if (!(S & ssCtrl)) {
        for (int K = 0; K < M.Count(); ++K) M.Items(K)->Selected = false;
        V->RepaintAll();
      }
      if (!M.Items(I)->IsUpDir) M.Items(I)->Selected = (S & ssCtrl) ? !M.Items(I)->Selected : true;
      V->RepaintItem(I);
    };
    V->OnLVItemDblClick = [this](int I) { Activated.push_back(I); };
    // Only records the new name and does not close the box. RenameBox relies on this when it
    // checks IsEditing after Enter.
    V->OnQueryEdited = [this](int I, std::wstring& Text) {
      EditedItem = I;
      EditedText = Text;
    };
    V->OnEditionAborted = [this](TObject*) { ++Aborted; };
  }
  bool Valid(int I) const { return I >= 0 && I < M.Count(); }
  // Looks up by display name, not file name, and gives -1 when no row has that name.
  int IndexOf(const std::wstring& Name) {
    for (int I = 0; I < M.Count(); ++I)
      if (M.Items(I)->DisplayName == Name) return I;
    return -1;
  }
  std::vector<int> SelectedItems() {
    std::vector<int> R;
    for (int I = 0; I < M.Count(); ++I)
      if (M.Items(I)->Selected) R.push_back(I);
    return R;
  }
  // True when the focused row's display rectangle overlaps the list's client area, even by one
  // pixel.
  bool FocusedInView() {
    RECT D = V->GetDisplayRect(V->FocusedItemIndex());
    RECT C = V->CurrentListView()->ClientRect(), X;
    return IntersectRect(&X, &D, &C) != 0;
  }
  // Gives the screen point for simulated mouse input. In report mode the rectangle is cut to its
  // first 150 pixels, so the point lands near the row's left end rather than in the middle of all
  // the columns.
  POINT ItemCentre(int I) {
    RECT D = V->GetDisplayRect(I);
    if (V->ViewMode() == vmReport) D.right = std::min<LONG>(D.right, D.left + 150);
    return qzui_test::ScreenPoint(V->CurrentListView(), (D.left + D.right) / 2, (D.top + D.bottom) / 2);
  }

  qzui_test::TScratchDir Dir;
  std::unique_ptr<TForm> Form;
  TfrmLVSyncsManager* V = nullptr;
  TIShellFolderList M;
  std::vector<int> Checked, Activated;
  int EditedItem = -1, Aborted = 0;
  std::wstring EditedText;
  std::vector<bool> Saved;
  int SavedSize = 0;
};

TEST_F(Views, FiveModesKeepCountSelectionAndFocus) {
  const int Count = M.Count();
  // 64 is what SetUp creates. The two ShowCheckBoxes/OddLine/UserColor settings below only change
  // painting, so every mode must keep this count.
  ASSERT_EQ(Count, 64);  // "..", two folders, 61 files
  ASSERT_EQ(V->ItemsCount(), Count);
  M.Items(5)->Selected = true;
  M.Items(40)->Selected = true;
  M.SetFocusedItem(50, true);
  const std::vector<int> Sel = SelectedItems();
  GlobalSettings::Files::ShowCheckBoxes = true;
  GlobalSettings::Colors::OddLine = true;
  GlobalSettings::Colors::UserColor = true;
  V->SetColorWindowBackground(RGB(250, 250, 250));
  V->ColorOdd = RGB(236, 240, 248);
  V->ColorBackgrSelection = RGB(200, 220, 250);
  V->ColorSelection = RGB(0, 0, 0);
  V->ColorCurrBckGrTexte = RGB(120, 160, 230);
  V->ColorCurrTexte = RGB(255, 255, 255);
  // Colours by file category.
  auto& Colors = ::FileColors;
  // The global FileColors list is swapped out, so the two masks below are its only entries. The
  // old list is swapped back after both skins.
  std::vector<std::unique_ptr<TFileColor>> SavedColors;
  SavedColors.swap(Colors);
  const bool SavedCustomize = GlobalSettings::Files::CustomizeColors,
             SavedImmersive = GlobalSettings::Colors::ImmersiveSkin;
  GlobalSettings::Files::CustomizeColors = true;
  // The second mask lists two patterns separated by ';', so .exe and .zip rows share one colour
  // while .jpg rows get another.
  for (auto [Masks, Color] : {std::pair{L"*.jpg", RGB(0, 128, 0)}, std::pair{L"*.exe;*.zip", RGB(192, 0, 0)}}) {
    Colors.push_back(std::make_unique<TFileColor>());
    Colors.back()->FileExtension = Masks;
    Colors.back()->FileColor = static_cast<TColor>(Color);
  }
  // The list ends with vmReport again, so the column widths recorded on the first report pass are
  // checked after the large report has replaced them with its single column.
  const TLVViewMode Modes[] = {vmReport, vmReportLarge, vmIcon, vmList, vmThumbs, vmReport};
  std::vector<int> ReportWidths;
  const wchar_t* Names[] = {L"report", L"reportlarge", L"icon", L"list", L"thumbs", L"report_again"};
  for (const wchar_t* Skin : {L"Default", L"Dark"}) {
    ASSERT_TRUE(SkinManager().SetSkin(Skin));
    if (std::wstring(Skin) == L"Dark") {
      // What the panel does with an immersive skin: the list takes the skin's colours.
      GlobalSettings::Colors::ImmersiveSkin = true;
      V->SetColorTexte(GetThemeColor(0, false));
      V->SetColorWindowBackground(GetThemeColor(1, false));
      V->ColorSelection = GetThemeColor(2, false);
      V->ColorBackgrSelection = GetThemeColor(3, false);
      V->ColorCurrTexte = GetThemeColor(4, false);
      V->ColorCurrBckGrTexte = GetThemeColor(5, false);
      V->ColorOdd = GetThemeColor(7, false);
    }
    for (size_t K = 0; K < std::size(Modes); ++K) {
      SCOPED_TRACE(testing::Message() << "mode " << Modes[K]);
      V->SetViewMode(Modes[K]);
      qzui_test::Pump();
      EXPECT_EQ(V->ViewMode(), Modes[K]);
      EXPECT_EQ(V->ItemsCount(), Count);
      EXPECT_EQ(V->FocusedItemIndex(), 50);
      EXPECT_TRUE(FocusedInView());
      EXPECT_EQ(SelectedItems(), Sel);
      EXPECT_TRUE(V->CurrentListView()->Visible());
      if (Modes[K] == vmReport) {
        // The report comes back with its columns as they were (the large report's one wide
        // column leaves no trace).
        TVTHeader& H = V->VirtualTree->Header();
        // The widths are taken only once, on the first report pass under the Default skin. A
        // hidden column is stored as -1, so a change of visibility fails the check as well as a
        // change of width.
        if (ReportWidths.empty())
          for (int C = 0; C < H.Count(); ++C)
            ReportWidths.push_back(H.Columns(C)->Visible() ? H.Columns(C)->Width() : -1);
        for (int C = 0; C < H.Count() && C < static_cast<int>(ReportWidths.size()); ++C)
          EXPECT_EQ(H.Columns(C)->Visible() ? H.Columns(C)->Width() : -1, ReportWidths[static_cast<size_t>(C)]) << C;
      }
      EXPECT_EQ(GetFocus(), V->CurrentListView()->HandleValue());  // the focus followed
      // Names the picture after the mode and the skin, for example views_icon_Dark.png.
      Shot(Form->Handle(), std::wstring(L"views_") + Names[K] + L"_" + Skin + L".png");
    }
  }
  Colors.swap(SavedColors);
  GlobalSettings::Files::CustomizeColors = SavedCustomize;
  GlobalSettings::Colors::ImmersiveSkin = SavedImmersive;
}

TEST_F(Views, RefreshThatAddsAndRemovesItemsKeepsSelectionFocusAndScroll) {
  const int Keep = IndexOf(L"file45.exe");
  ASSERT_GE(Keep, 0);
  M.Items(IndexOf(L"file40.doc"))->Selected = true;
  M.Items(IndexOf(L"file46.doc"))->Selected = true;
  M.Items(IndexOf(L"file44.zip"))->Selected = true;  // removed below
  M.SetFocusedItem(Keep, true);
  // Scrolls 30 default rows down. The manager's offsets are negative when scrolled down, as the
  // next assertion requires.
  V->SetVertOffset(-(V->VirtualTree->DefaultNodeHeight() * 30));
  qzui_test::Pump();
  const POINT Offset = V->OffsetXY();
  ASSERT_LT(Offset.y, 0);
  ASSERT_TRUE(FocusedInView());
  ASSERT_TRUE(DeleteFileW(Dir.File(L"file44.zip").c_str()));
  // Two files are removed and file44b.doc is added, so the count goes from 64 to 63.
  ASSERT_TRUE(DeleteFileW(Dir.File(L"file02.zip").c_str()));
  MakeFile(Dir.File(L"file44b.doc"), 5);
  M.ReReadSource();
  qzui_test::Pump();
  EXPECT_EQ(V->ItemsCount(), 63);
  // The focus is checked by name, so the row index may shift while the focus stays on file45.exe.
  EXPECT_EQ(M.Items(V->FocusedItemIndex())->DisplayName, L"file45.exe");
  std::vector<std::wstring> Sel;
  for (int I : SelectedItems()) Sel.push_back(M.Items(I)->DisplayName);
  EXPECT_EQ(Sel, (std::vector<std::wstring>{L"file40.doc", L"file46.doc"}));
  // The scroll offset must be exactly the one before the refresh, even though rows were removed
  // and added.
  EXPECT_EQ(V->OffsetXY().y, Offset.y);
}

TEST_F(Views, AdapterGeometry) {
  // The report tree: nothing right of the last column, even on a row.
  V->SetViewMode(vmReport);
  qzui_test::Pump();
  RECT Row = V->GetDisplayRect(3);
  int Total = V->VirtualTree->Header().TotalWidth();
  ASSERT_LT(Total, V->VirtualTree->ClientWidth());  // 720 pixels leave room right of the columns
  int Y = (Row.top + Row.bottom) / 2;
  // The row is hit 5 pixels left of the columns' total width but not 5 pixels right of it, so
  // empty space right of the last column counts as no item.
  EXPECT_EQ(V->GetItemAt(Total - 5, Y), 3);
  EXPECT_EQ(V->GetItemAt(Total + 5, Y), -1);
  // Both -1 and ItemsCount() are one step outside the rows, and each must give an empty rectangle.
  RECT Outside1 = V->GetDisplayRect(-1), Outside2 = V->GetDisplayRect(V->ItemsCount());
  EXPECT_TRUE(IsRectEmpty(&Outside1));
  EXPECT_TRUE(IsRectEmpty(&Outside2));

  // The large report: the rename box starts "Size" pixels right of the row and is 300 wide.
  const int SavedSize = GlobalSettings::Thumbnails::Size;
  GlobalSettings::Thumbnails::Size = 100;
  V->SetViewMode(vmReportLarge);
  qzui_test::Pump();
  RECT Cell = V->VirtualTree->GetDisplayRect(V->VirtualTree->GetNodeByIndex(nullptr, 2), 0, false);
  RECT L = V->GetLabelRect(2);
  EXPECT_GE(L.left, Cell.left + ScaledPixel(100));
  // The box is at least 300 scaled pixels wide, or as wide as what is left of the client width
  // right of its start when that is less.
  EXPECT_GE(L.right - L.left, std::min(ScaledPixel(300), V->VirtualTree->ClientWidth() - static_cast<int>(L.left)));

  // The thumbnail view: cell size from "Size", display rectangles follow the scroll position.
  V->SetViewMode(vmThumbs);
  qzui_test::Pump();
  // The cell is Size + 4 wide and Size + 24 high in scaled pixels. Where ScaledPixel(n) is n, Size
  // 100 gives 104 by 124.
  EXPECT_EQ(V->SmartView->CellWidth(), ScaledPixel(100) + ScaledPixel(4));
  EXPECT_EQ(V->SmartView->CellHeight(), ScaledPixel(100) + ScaledPixel(24));
  RECT Before = V->GetDisplayRect(30);
  V->SetVertOffset(100);
  RECT After = V->GetDisplayRect(30);
  // The offset is passed here in unscaled pixels, and the rectangle moves up by exactly that
  // amount.
  EXPECT_EQ(After.top, Before.top - 100);
  EXPECT_EQ(V->OffsetXY().y, 100);
  RECT Label = V->GetLabelRect(30);
  // The label is the bottom 25 scaled pixels of the cell.
  EXPECT_EQ(Label.top, After.bottom - ScaledPixel(25));
  V->SetItemsCount(0);
  EXPECT_EQ(V->ItemsCount(), 0);
  EXPECT_EQ(V->SmartView->RowCount(), 0);
  GlobalSettings::Thumbnails::Size = SavedSize;
  // Restores the model's count after the empty-view check, so the manager and the model agree
  // again before TearDown.
  V->SetItemsCount(M.Count());
}

TEST_F(Views, CheckBoxesHotTrackingAndSingleClick) {
  GlobalSettings::Files::ShowCheckBoxes = true;
  for (TLVViewMode Mode : {vmReport, vmList, vmThumbs}) {
    SCOPED_TRACE(testing::Message() << "mode " << Mode);
    V->SetViewMode(Mode);
    qzui_test::Pump();
    Checked.clear();
    const int Item = 10;
    V->MakeVisible(Item, false);
    qzui_test::Pump();
    RECT Box = V->GetDisplayRect(Item);
    int S = V->VirtImgListCheckState->Width();
    // Half a check-box image width right of the row's left edge is the middle of the box. The same
    // point is used for hovering and for clicking.
    POINT InBox = qzui_test::ScreenPoint(V->CurrentListView(), Box.left + S / 2, (Box.top + Box.bottom) / 2);
    qzui_test::MoveMouse(InBox);
    qzui_test::PumpUntil([&] { return V->HotItem() == Item; }, 3000);
    EXPECT_EQ(V->HotItem(), Item);
    qzui_test::ClickAt(InBox);
    qzui_test::PumpUntil([&] { return !Checked.empty(); }, 3000);
    EXPECT_EQ(Checked, std::vector<int>{Item});
    // The ".." row that is hit has no check box.
    Checked.clear();
    V->MakeVisible(0, false);
    qzui_test::Pump();
    RECT Up = V->GetDisplayRect(0);
    // The same point on row 0 (".."), which has no check box, must record nothing.
    qzui_test::ClickAt(qzui_test::ScreenPoint(V->CurrentListView(), Up.left + S / 2, (Up.top + Up.bottom) / 2));
    qzui_test::Pump();
    EXPECT_TRUE(Checked.empty());
  }
  // Single-click activation.
  GlobalSettings::Files::ShowCheckBoxes = false;
  // With check boxes off and single-click on, one click on a row's centre activates it as a
  // double-click would.
  GlobalSettings::Files::HotTrackAndSingleClick = true;
  V->SetViewMode(vmReport);
  qzui_test::Pump();
  Activated.clear();
  qzui_test::ClickAt(ItemCentre(7));
  qzui_test::PumpUntil([&] { return !Activated.empty(); });
  EXPECT_EQ(Activated, std::vector<int>{7});
  // Resting on an item focuses it while the window is active.
  qzui_test::MoveMouse(ItemCentre(9));
  EXPECT_TRUE(qzui_test::PumpUntil([&] { return V->FocusedItemIndex() == 9; }));
}

TEST_F(Views, RubberBandSelectsWhatItCrosses) {
  GlobalSettings::Files::ShowRectangleMarquee = true;
  V->SetViewMode(vmReport);
  qzui_test::Pump();
  int Total = V->VirtualTree->Header().TotalWidth();
  RECT R3 = V->GetDisplayRect(3), R6 = V->GetDisplayRect(6);
  // Right of the columns is empty space: the band starts there and crosses rows 3 to 6.
  POINT From = qzui_test::ScreenPoint(V->VirtualTree, Total + 30, (R3.top + R3.bottom) / 2);
  POINT To = qzui_test::ScreenPoint(V->VirtualTree, Total - 40, (R6.top + R6.bottom) / 2);
  qzui_test::Drag(From, To, 10);
  qzui_test::Pump();
  EXPECT_EQ(SelectedItems(), (std::vector<int>{3, 4, 5, 6}));
  // The band is gone after the release.
  EXPECT_FALSE(V->SelRectShown());
  // A press on an item never starts a band; a drag below the threshold selects nothing.
  for (int I = 0; I < M.Count(); ++I) M.Items(I)->Selected = false;
  POINT Near = qzui_test::ScreenPoint(V->VirtualTree, Total + 30, (R3.top + R3.bottom) / 2);
  // A 1-pixel drag in 2 steps stays below the drag threshold.
  qzui_test::Drag(Near, POINT{Near.x + 1, Near.y + 1}, 2);
  qzui_test::Pump();
  EXPECT_TRUE(SelectedItems().empty());
}

TEST_F(Views, TypeAheadFocusesByName) {
  V->SetViewMode(vmReport);
  qzui_test::Pump();
  V->VirtualTree->SetFocus();
  M.SetFocusedItem(0, true);
  qzui_test::TypeText(L"ze");
  EXPECT_TRUE(qzui_test::PumpUntil([&] { return V->FocusedItemIndex() == IndexOf(L"Zebra notes.txt"); }));
  EXPECT_TRUE(FocusedInView());
  // In the list view too, where the control's own search must not interfere.
  V->SetViewMode(vmList);
  qzui_test::Pump();
  V->WinListView->SetFocus();
  M.SetFocusedItem(0, true);
  // Waits for the buffer from the earlier "ze" to empty, so "file3" starts a new search instead of
  // extending the old one.
  qzui_test::PumpUntil([&] { return V->TypeAheadBuffer().empty(); });
  qzui_test::TypeText(L"file3");
  EXPECT_TRUE(qzui_test::PumpUntil([&] { return V->FocusedItemIndex() == IndexOf(L"file30.txt"); }));
}

TEST_F(Views, RenameBox) {
  for (TLVViewMode Mode : {vmReport, vmIcon}) {
    SCOPED_TRACE(testing::Message() << "mode " << Mode);
    V->SetViewMode(Mode);
    qzui_test::Pump();
    int I = IndexOf(L"file12.txt");
    M.SetFocusedItem(I, true);
    qzui_test::Pump();
    // The rename starts on file12.txt, and the box opens with the name before the extension
    // selected, as in EditLabelSelectionStep's tag 1.
    V->EditBegin(I, M.Items(I)->DisplayName);
    qzui_test::Pump();
    ASSERT_TRUE(V->IsEditing());
    HWND Edit = V->edLabelEdit->Edit()->HandleValue();
    DWORD S = 0, E = 0;
    SendMessageW(Edit, EM_GETSEL, reinterpret_cast<WPARAM>(&S), reinterpret_cast<LPARAM>(&E));
    EXPECT_EQ(S, 0u);
    EXPECT_EQ(E, 6u);  // "file12" without the extension
    if (Mode == vmIcon) {
      EXPECT_GE(V->edLabelEdit->Width(), ScaledPixel(180));
      RECT Cell = V->GetDisplayRect(I);
      // Over the icon's cell (centred on it unless the frame's edge is near).
      int Centre = V->SmartView->Left() + (Cell.left + Cell.right) / 2;
      EXPECT_GE(V->edLabelEdit->Left(), 0);
      EXPECT_LT(V->edLabelEdit->Left(), Centre);
      EXPECT_GT(V->edLabelEdit->Left() + V->edLabelEdit->Width(), Centre);
    }
    Shot(Form->Handle(), Mode == vmIcon ? L"views_rename_icon.png" : L"views_rename_report.png");
    qzui_test::PressKey(VK_F2);
    qzui_test::Pump();
    SendMessageW(Edit, EM_GETSEL, reinterpret_cast<WPARAM>(&S), reinterpret_cast<LPARAM>(&E));
    // F2 steps the selection to the extension: "file12.txt" has its dot at 6, so the selection
    // runs from 7 to 10.
    EXPECT_EQ(S, 7u);  // the extension
    EXPECT_EQ(E, 10u);
    // Enter hands the text to the panel and leaves the box open until the panel stops it.
    qzui_test::PressKey(VK_END);
    // End clears the selection, so "x" is appended and the panel receives "file12.txtx".
    qzui_test::TypeText(L"x");
    qzui_test::PressKey(VK_RETURN);
    qzui_test::PumpUntil([&] { return EditedItem == I; });
    EXPECT_EQ(EditedText, L"file12.txtx");
    EXPECT_TRUE(V->IsEditing());
    // The box's button is Enter too.
    EditedItem = -1;
    // The box's button hands the text to the panel as Enter does, and the box stays open.
    qzui_test::Click(V->edLabelEdit->EditButton());
    EXPECT_TRUE(qzui_test::PumpUntil([&] { return EditedItem == I; }));
    EXPECT_TRUE(V->IsEditing());
    // Escape closes it without a name.
    int AbortedBefore = Aborted;
    qzui_test::PressKey(VK_ESCAPE);
    qzui_test::PumpUntil([&] { return !V->IsEditing(); });
    EXPECT_FALSE(V->IsEditing());
    EXPECT_FALSE(V->edLabelEdit->Visible());
    EXPECT_EQ(Aborted, AbortedBefore + 1);
    EditedItem = -1;
  }
}

TEST_F(Views, CtrlArrowsScrollWithoutMovingTheFocus) {
  V->SetViewMode(vmThumbs);
  qzui_test::Pump();
  V->SmartView->SetFocus();
  M.SetFocusedItem(2, true);
  V->SetVertOffset(0);
  qzui_test::Pump();
  qzui_test::PressKey(VK_DOWN, ssCtrl);
  // Each Ctrl+Down scrolls by 32 scaled pixels, and Ctrl+Up scrolls back by the same amount. The
  // focus stays on row 2 throughout.
  EXPECT_TRUE(qzui_test::PumpUntil([&] { return V->OffsetXY().y == ScaledPixel(32); }));
  qzui_test::PressKey(VK_DOWN, ssCtrl);
  EXPECT_TRUE(qzui_test::PumpUntil([&] { return V->OffsetXY().y == 2 * ScaledPixel(32); }));
  qzui_test::PressKey(VK_UP, ssCtrl);
  EXPECT_TRUE(qzui_test::PumpUntil([&] { return V->OffsetXY().y == ScaledPixel(32); }));
  EXPECT_EQ(V->FocusedItemIndex(), 2);
}

TEST_F(Views, RestingOnAnItemAsksThePanelForItsTip) {
  std::vector<int> Tips;
  // Records every tip request, so the check can be made on the first one, which must be for the
  // row under the cursor.
  V->OnLVQueryDisplayInfotip = [&](int I) { Tips.push_back(I); };
  for (TLVViewMode Mode : {vmThumbs, vmReport}) {
    SCOPED_TRACE(testing::Message() << "mode " << Mode);
    V->SetViewMode(Mode);
    qzui_test::Pump();
    Tips.clear();
    qzui_test::MoveMouse(ItemCentre(4));
    EXPECT_TRUE(qzui_test::PumpUntil([&] { return !Tips.empty(); }));
    EXPECT_EQ(Tips.front(), 4);
  }
}

TEST_F(Views, NewItemsCountMessage) {
  // The new count is carried in wParam and applied when the posted message is handled, hence the
  // wait.
  PostMessageW(V->Handle(), WM_QZ_NEWITEMSCOUNT, 12, 0);
  qzui_test::PumpUntil([&] { return V->ItemsCount() == 12; });
  EXPECT_EQ(V->ItemsCount(), 12);
  // Puts the model's count back so TearDown finds the manager in step with the model.
  V->SetItemsCount(M.Count());
}

}  // namespace

namespace {

// Long press, with the timer's end run by hand: the press is where the cursor is when the form
// sees it, and the answer depends only on where the cursor is and what the child can do.
TEST(LongPress, FiresOnlyForAStillPressOnAFocusedOrDisabledChild) {
  auto Form = std::make_unique<TForm>(nullptr);
  Form->SetBounds(60, 60, 200, 200);
  Form->SetClientSize(300, 200);
  auto* Edit = new TEdit(Form.get());
  Edit->SetParent(Form.get());
  Edit->SetBounds(10, 10, 200, 24);
  auto* Off = new TPanel(Form.get());
  Off->SetParent(Form.get());
  Off->SetBounds(10, 100, 200, 60);
  // A disabled panel cannot take the focus, but a still press on it must still fire.
  Off->SetEnabled(false);
  ASSERT_TRUE(qzui_test::ShowAndWait(*Form));
  Edit->SetFocus();
  qzui_test::Pump();
  int UpCalls = 0;
  // This handler lets the test check that the tracker hands the edit's mouse-up back after each
  // press, and still runs it when a release ends a press.
  Edit->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++UpCalls; };

  TLongPressTracker T(Form.get());
  EXPECT_EQ(T.Form(), Form.get());
  // The duration is one and a half double-click times, rounded. A 500 ms double-click time gives
  // 750.
  EXPECT_EQ(T.Duration(), static_cast<unsigned>(std::lrint(1.5 * GetDoubleClickTime())));
  std::vector<TControl*> Fired;
  T.OnLongPress = [&](TControl* C) { Fired.push_back(C); };
  // The cursor is set on the control before the form hears the press through WM_PARENTNOTIFY. It
  // is then moved DX pixels, and the timer's end is run by hand, so no real waiting or clicking is
  // needed.
  auto Press = [&](TControl* On, int DX) {
    POINT P = qzui_test::ScreenPoint(On);
    SetCursorPos(P.x, P.y);
    T.FormMessage(WM_PARENTNOTIFY, WM_LBUTTONDOWN);
    EXPECT_TRUE(T.Tracking());
    SetCursorPos(P.x + DX, P.y);
    T.TimerFired();
  };
  Press(Edit, 1);  // a still press on the focused edit
  EXPECT_EQ(Fired, std::vector<TControl*>{Edit});
  Fired.clear();
  // 3·SM_CXDRAG + 3 pixels is past the drag threshold. With SM_CXDRAG at 4 that is 15 pixels, and
  // nothing fires.
  Press(Edit, 3 * GetSystemMetrics(SM_CXDRAG) + 3);  // moved past the drag threshold
  EXPECT_TRUE(Fired.empty());
  Press(Off, 0);  // a disabled child
  EXPECT_EQ(Fired, std::vector<TControl*>{Off});
  // The child's own mouse-up is back after every press, and a release ends a press at once.
  ASSERT_TRUE(Edit->OnMouseUp);
  // Between presses the edit's own handler is in place again and runs once.
  Edit->OnMouseUp(Edit, mbLeft, 0, 0, 0);
  EXPECT_EQ(UpCalls, 1);
  POINT P = qzui_test::ScreenPoint(Edit);
  SetCursorPos(P.x, P.y);
  T.FormMessage(WM_PARENTNOTIFY, WM_LBUTTONDOWN);
  // A release while the tracker is following a press stops it at once, and the edit's handler
  // still runs, which makes the count 2.
  Edit->OnMouseUp(Edit, mbLeft, 0, 0, 0);
  EXPECT_FALSE(T.Tracking());
  EXPECT_EQ(UpCalls, 2);
}

}  // namespace
