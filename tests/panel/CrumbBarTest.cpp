// The breadcrumb bar in a real window: the crumbs of shell folders, of an FTP address and of a
// path inside an archive; what writing the same location again does; the strip scrolled so the
// innermost crumb shows; edit mode with Escape, a typed "%VAR%" folder, a relative folder and a
// text that is no folder; hit tests; and the arrow drop-downs: sorted rows with the way to the
// current folder in bold, icons arriving from the request thread, a cascade closed one level at
// a time, a choice reported through OnNewPath, the beep of a folder without sub-folders, the text
// scale, and a list kept on its monitor.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "PanelNavSupport.h"
#include "PanelTestSupport.h"
#include "foundation/requests/MPThreadManagerQZ.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "panel/navigation/QZCrumbBar.h"
#include "platform/ui/ExtCtrls.h"

using namespace qzui_test;

namespace {

// Keeps only the latest OnNewPath report: Take passes the PIDL it held to FreePIDL before storing
// the new one, so the destructor frees just the last. Count grows by one per report, so a test can
// wait until it passes a value it saved before acting.
struct Report {
  std::wstring Path;
  PItemIDList PIDL = nullptr;
  int Count = 0;
  ~Report() { FreePIDL(PIDL); }
  void Take(const std::wstring& P, PItemIDList I) {
    FreePIDL(PIDL);
    Path = P;
    PIDL = I;
    ++Count;
  }
};

// Each test starts with a 700 by 120 form holding the bar along its top, the bar reading shell
// folders through Shell, and every OnNewPath report captured in Got.
class CrumbBarTest : public testing::Test {
 protected:
  void SetUp() override {
    // Shell initialisation happens once per process and comes before any PIDL is built.
    qztest::InitShellOnce();
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(40, 40, 700, 120);
    Form->SetCaption(L"Crumb bar");
    // The fixture never deletes this raw pointer; the bar is created with the form as its owner
    // and made its child.
    Bar = new TQZCrumbBar(Form.get());
    Bar->SetParent(Form.get());
    Bar->SetAlign(alTop);
    Bar->SetHeight(26);
    Bar->ShellModel = &Shell;
    Bar->OnNewPath = [this](const std::wstring& P, PItemIDList I) { Got.Take(P, I); };
    // An ASSERT inside SetUp stops the test when the window never shows, so no test body runs
    // against a hidden bar.
    ASSERT_TRUE(ShowAndWait(*Form));
  }
  void TearDown() override {
    // The form goes first, while Shell, which the bar points at through ShellModel, and the
    // scratch folder still exist; Pump then runs the messages the closing window leaves behind.
    Form.reset();
    Pump();
  }
  // Puts the enumeration model back to the shell model, since some tests swap in a scripted one.
  // The PIDL is freed right after SetPIDL, so the bar has to keep its own copy.
  void ShowFolder(const std::wstring& Path) {
    PItemIDList P = PathToPIDL(nullptr, Path);
    ASSERT_NE(P, nullptr);
    Bar->ModelToUseToEnum = &Shell;
    Bar->SetPIDL(P);
    FreePIDL(P);
    Pump();
  }
  // The crumb strip holds two items per crumb, the button and then its arrow: crumb 3's button is
  // item 6 and its arrow is item 7.
  int ItemOfCrumb(int Crumb, bool Arrow) { return 2 * Crumb + (Arrow ? 1 : 0); }
  // Screen point at the middle of an item, taken at half the strip's height, for simulated mouse
  // moves and clicks.
  POINT ItemCentre(int Item) {
    const auto& It = Bar->DynamicToolBar()->Items[static_cast<size_t>(Item)];
    return Bar->DynamicToolBar()->ClientToScreen(POINT{It.Left + It.Width / 2, Bar->DynamicToolBar()->Height() / 2});
  }

  TIShellFolderList Shell;
  std::unique_ptr<TForm> Form;
  TQZCrumbBar* Bar = nullptr;
  Report Got;
  // The scratch folder is removed when the fixture is destroyed, after TearDown has closed the
  // form.
  TScratchDir Dir;
};

// A new bar shows only the desktop. Checked serves as a marker: setting the desktop again clears
// it, so unlike a folder (see the repeat of Tom & Jerry below) the desktop crumbs are built anew.
TEST_F(CrumbBarTest, TheDesktopIsOneCrumbAndIsAlwaysRebuilt) {
  ASSERT_EQ(Bar->CrumbCount(), 1);
  EXPECT_TRUE(ILIsEqual(Bar->CrumbPIDL(0), DesktopPIDL));
  EXPECT_EQ(Bar->DynamicToolBar()->Items.size(), 2u);
  Bar->DynamicToolBar()->Items[0].Checked = true;
  Bar->SetPIDL(DesktopPIDL);
  EXPECT_FALSE(Bar->DynamicToolBar()->Items[0].Checked) << "the desktop is rebuilt";
}

// The bar sits alone in a 24-pixel panel, so scaling from 100 to 150 percent is checked on the
// holder as 24 * 150 / 100 = 36. The Go button and the drop-down rows scale by the same MulDiv.
TEST_F(CrumbBarTest, ATextScaleChangeScalesTheBarItsGoButtonAndTheListRows) {
  auto* Holder = new TPanel(Form.get());
  Holder->SetParent(Form.get());
  Holder->SetAlign(alTop);
  Holder->SetHeight(24);
  Bar->SetParent(Holder);
  Bar->SetAlign(alClient);
  const int Go = Bar->GoButton()->Width();
  const int Row = Bar->PopupComboVT()->RowHeight();
  Bar->ApplyTextScale(100, 150);
  EXPECT_EQ(Holder->Height(), 36);
  EXPECT_EQ(Bar->GoButton()->Width(), MulDiv(Go, 150, 100));
  EXPECT_EQ(Bar->PopupComboVT()->RowHeight(), MulDiv(Row, 150, 100));
  Pump();
  // Only after the messages are pumped does the scroll window settle to the toolbar's client
  // height.
  EXPECT_EQ(Bar->ScrollWindow()->Height(), Bar->MainToolbar()->ClientHeight());
}

// A drive gives two crumbs: the computer node, then the drive itself.
TEST_F(CrumbBarTest, ADriveShowsTheComputerAndTheDriveAndAFolderOneCrumbPerLevel) {
  ShowFolder(L"C:\\");
  ASSERT_EQ(Bar->CrumbCount(), 2);
  EXPECT_TRUE(ILIsEqual(Bar->CrumbPIDL(0), DrivesPIDL));
  EXPECT_EQ(Bar->CrumbPath(1), L"C:\\");
  EXPECT_EQ(Bar->Path(), L"C:\\");
  EXPECT_EQ(Bar->FolderIconIndex(), GetIconIndexOfPath(L"C:\\"));

  // An ampersand in a name is shown doubled in the caption, so Windows draws it as a character
  // rather than as an accelerator underline.
  qztest::MakeFolders(Dir.Path(), {L"a", L"a\\Tom & Jerry"});
  ShowFolder(Dir.Path());
  // Base counts the crumbs down to the scratch folder wherever it lives, so the two nested levels
  // must add exactly two crumbs.
  const int Base = Bar->CrumbCount();
  ShowFolder(Dir.File(L"a\\Tom & Jerry"));
  ASSERT_EQ(Bar->CrumbCount(), Base + 2);
  EXPECT_EQ(Bar->CrumbPath(Base + 1), Dir.File(L"a\\Tom & Jerry"));
  EXPECT_EQ(Bar->CrumbCaption(Base + 1), L"Tom && Jerry");
  // A plain folder's icon, found by attributes, is the one the shell gives it; so are those of a
  // drive and of the system's and the user's own folders.
  EXPECT_EQ(Bar->FolderIconIndex(), GetIconIndexOfPath(Dir.File(L"a\\Tom & Jerry")));
  // Known folders whose path cannot be read, or that do not exist on this machine, are skipped
  // rather than failed.
  for (int Csidl : {CSIDL_PERSONAL, CSIDL_DESKTOPDIRECTORY, CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_PROGRAM_FILES,
                    CSIDL_PROFILE, CSIDL_FONTS, CSIDL_MYPICTURES}) {
    wchar_t Known[MAX_PATH]{};
    if (FAILED(SHGetFolderPathW(nullptr, Csidl, nullptr, 0, Known)) || !DirectoryExists(Known)) continue;
    ShowFolder(Known);
    EXPECT_EQ(Bar->FolderIconIndex(), GetIconIndexOfPath(Known)) << Known;
  }
  ShowFolder(Dir.File(L"a\\Tom & Jerry"));
  // Even items are crumb buttons whose Tag is the crumb index. Odd items are their arrows.
  EXPECT_EQ(Bar->DynamicToolBar()->Items.size(), static_cast<size_t>(2 * (Base + 2)));
  for (int i = 0; i < Bar->CrumbCount(); ++i) {
    EXPECT_EQ(Bar->DynamicToolBar()->Items[static_cast<size_t>(2 * i)].Tag, i);
    EXPECT_TRUE(Bar->DynamicToolBar()->Items[static_cast<size_t>(2 * i + 1)].IsArrow);
  }
  qztest::SavePanelShot(Form->Handle(), L"crumbs_folder.png");

  // The same folder again changes nothing.
  Bar->DynamicToolBar()->Items[0].Checked = true;
  ShowFolder(Dir.File(L"a\\Tom & Jerry"));
  // The Checked marker surviving shows the crumbs were left in place, not rebuilt.
  EXPECT_TRUE(Bar->DynamicToolBar()->Items[0].Checked);

  // A crumb click reports its folder by PIDL.
  Bar->CrumbClick(ItemOfCrumb(Base, false));
  // Crumb Base is folder "a", the parent of the shown folder, so its click reports Dir\a along
  // with a PIDL equal to the crumb's own.
  EXPECT_EQ(Got.Path, Dir.File(L"a"));
  ASSERT_NE(Got.PIDL, nullptr);
  EXPECT_TRUE(ILIsEqual(Got.PIDL, Bar->CrumbPIDL(Base)));
}

// Both URL forms give three text crumbs for the site root, /dir/ and /dir/sub/, and none of them
// carries a PIDL.
TEST_F(CrumbBarTest, AnFTPAddressShowsTheSiteAndItsFolders) {
  for (const wchar_t* Url : {L"ftp://127.0.0.1:2121/dir/sub/", L"sftp://host/dir/sub"}) {
    Bar->SetPath(Url);
    ASSERT_EQ(Bar->CrumbCount(), 3);
    EXPECT_EQ(Bar->PIDL(), nullptr);
    EXPECT_EQ(Bar->CrumbPath(0), L"/");
    EXPECT_EQ(Bar->CrumbPath(1), L"/dir/");
    EXPECT_EQ(Bar->CrumbPath(2), L"/dir/sub/");
    EXPECT_EQ(Bar->CrumbPIDL(1), nullptr);
  }
  // The loop ended on the sftp address. Its first caption is scheme plus host, and Path drops the
  // trailing slash.
  EXPECT_EQ(Bar->CrumbCaption(0), L"sftp://host");
  EXPECT_EQ(Bar->Path(), L"sftp://host/dir/sub");
  // The port stays in Path; only the trailing slash goes.
  Bar->SetPath(L"ftp://127.0.0.1:2121/dir/sub/");
  EXPECT_EQ(Bar->Path(), L"ftp://127.0.0.1:2121/dir/sub");
  qztest::SavePanelShot(Form->Handle(), L"crumbs_ftp.png");
  // A text crumb reports its slash path with a null PIDL.
  Bar->CrumbClick(ItemOfCrumb(1, false));
  EXPECT_EQ(Got.Path, L"/dir/");
  EXPECT_EQ(Got.PIDL, nullptr);
}

TEST_F(CrumbBarTest, APathThroughAnArchiveShowsShellCrumbsThenTextCrumbs) {
  qztest::MakeFolders(Dir.Path(), {L"data"});
  const std::wstring Zip = Dir.File(L"data\\a.zip");
  // An empty file named a.zip is enough to give the archive crumb a shell PIDL; the scripted model
  // stands for its contents.
  HANDLE H = CreateFileW(Zip.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  CloseHandle(H);
  qztest::ScriptedFolderModel Archive;
  Bar->ModelToUseToEnum = &Archive;
  Bar->SetPath(Zip + L"\\d1\\d2");
  const int N = Bar->CrumbCount();
  // At least four crumbs means something lies above the archive: N-3 is the zip, N-2 is d1, N-1 is
  // d2.
  ASSERT_GE(N, 4);
  EXPECT_EQ(Bar->CrumbPath(N - 3), Zip);
  EXPECT_NE(Bar->CrumbPIDL(N - 3), nullptr);
  // Crumbs inside the archive are text paths relative to it, each with a leading and a trailing
  // backslash.
  EXPECT_EQ(Bar->CrumbPath(N - 2), L"\\d1\\");
  EXPECT_EQ(Bar->CrumbPath(N - 1), L"\\d1\\d2\\");
  EXPECT_EQ(Bar->CrumbCaption(N - 1), L"d2");
  EXPECT_EQ(Bar->CrumbPIDL(N - 1), nullptr);
  EXPECT_EQ(Bar->Path(), Zip + L"\\d1\\d2");
  // The folder icon is the archive file's own icon, not one for d2.
  EXPECT_EQ(Bar->FolderIconIndex(), GetIconIndexOfPath(Zip));
  qztest::SavePanelShot(Form->Handle(), L"crumbs_archive.png");

  // The same path again, with or without a trailing backslash, and a blank one change nothing.
  Bar->DynamicToolBar()->Items[0].Checked = true;
  // A whitespace-only text counts as no change, the same as the path with or without its trailing
  // backslash.
  for (const std::wstring& Again : {Zip + L"\\d1\\d2\\", Zip + L"\\d1\\d2", std::wstring(L"  ")}) {
    Bar->SetPath(Again);
    EXPECT_TRUE(Bar->DynamicToolBar()->Items[0].Checked);
    EXPECT_EQ(Bar->CrumbCount(), N);
  }
  // A path that leads nowhere keeps the crumbs.
  Bar->SetPath(L"Q:\\nowhere\\at\\all");
  EXPECT_EQ(Bar->CrumbCount(), N);
}

TEST_F(CrumbBarTest, TheInnermostCrumbStaysVisibleWhenTheCrumbsDoNotFit) {
  qztest::MakeFolders(Dir.Path(), {L"a long folder name one", L"a long folder name one\\a long folder name two",
                                   L"a long folder name one\\a long folder name two\\a long folder name three"});
  // A width of 260 forces the three long names past the visible part of the strip.
  Form->SetWidth(260);
  Pump();
  ShowFolder(Dir.File(L"a long folder name one\\a long folder name two\\a long folder name three"));
  auto* Strip = Bar->DynamicToolBar();
  const int View = Bar->ScrollWindow()->Width();
  ASSERT_GT(Strip->Width(), View);
  // The strip scrolls by exactly its overflow. For a 600-wide strip in a 200-wide view, the
  // position is 400, Left is -400, and the last item's right edge lands at 200.
  EXPECT_EQ(Bar->ScrollPosition(), Strip->Width() - View);
  EXPECT_EQ(Strip->Left(), -(Strip->Width() - View));
  const auto& Last = Strip->Items.back();
  EXPECT_EQ(Strip->Left() + Last.Left + Last.Width, View);
  qztest::SavePanelShot(Form->Handle(), L"crumbs_scrolled.png");
  // Once everything fits, the scroll goes back to the start.
  Form->SetWidth(2000);
  Pump();
  EXPECT_EQ(Bar->ScrollPosition(), 0);
  EXPECT_EQ(Strip->Left(), 0);
}

TEST_F(CrumbBarTest, EditModeGoesToTypedFoldersAndReportsOtherText) {
  qztest::MakeFolders(Dir.Path(), {L"target", L"target\\rel"});
  // Edit mode makes the shown folder the current one (relative texts are taken from there):
  // the scratch folder must not stay current, or it could not be removed.
  wchar_t OldCwd[MAX_PATH];
  // The old current folder is restored at the end, because edit mode changes it.
  GetCurrentDirectoryW(MAX_PATH, OldCwd);
  ShowFolder(Dir.Path());
  int Begins = 0, Ends = 0;
  Bar->OnBeginEdit = [&](TObject*) { ++Begins; };
  Bar->OnEndEdit = [&](TObject*) { ++Ends; };

  // A click on the folder icon enters edit mode with the path; Escape leaves without navigating.
  const auto& Icon = Bar->MainToolbar()->Items[TCustomQZCrumbBar::kFolderIconItem];
  Click(Bar->MainToolbar(), mbLeft, Icon.Left + Icon.Width / 2, Bar->MainToolbar()->Height() / 2);
  // Edit mode is entered through window messages, so the test pumps until it is on.
  ASSERT_TRUE(PumpUntil([&] { return Bar->Editing(); }));
  EXPECT_EQ(Begins, 1);
  EXPECT_TRUE(Bar->EditCrumb()->Visible());
  EXPECT_TRUE(Bar->GoButton()->Visible());
  EXPECT_FALSE(Bar->MainToolbar()->Visible());
  EXPECT_EQ(Bar->EditCrumb()->Text(), Dir.Path());
  qztest::SavePanelShot(Form->Handle(), L"crumbs_edit.png");
  PressKey(VK_ESCAPE);
  // The test waits for both conditions, leaving edit mode and OnEndEdit firing once, since either
  // may arrive first.
  ASSERT_TRUE(PumpUntil([&] { return !Bar->Editing() && Ends == 1; }));
  EXPECT_EQ(Got.Count, 0);
  EXPECT_TRUE(Bar->MainToolbar()->Visible());

  // Each case gives the text typed, the path expected in the report, and whether that report
  // carries a PIDL.
  struct Case {
    std::wstring Typed;
    std::wstring Path;
    bool ByPIDL;
  } Cases[] = {
      {L" \"%QZ_CRUMB_TEST%\" ", Dir.File(L"target"), true},
      {L"rel", Dir.File(L"target\\rel"), true},
      {L"not a folder\\x", L"not a folder\\x", false},
  };
  // The variable points at target. Showing target makes "rel" resolve to target\rel. The spaces
  // and quotes around "%QZ_CRUMB_TEST%" must be stripped before it expands.
  SetEnvironmentVariableW(L"QZ_CRUMB_TEST", Dir.File(L"target").c_str());
  ShowFolder(Dir.File(L"target"));
  for (const auto& C : Cases) {
    // Only the path length goes in the trace, just to tell iterations apart.
    SCOPED_TRACE(testing::Message() << C.Path.size());
    Bar->SetEditing(true);
    // Enter must reach the edit box, so the test waits until that box has the focus.
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == Bar->EditCrumb()->Handle(); }));
    Bar->EditCrumb()->SetText(C.Typed);
    const int Before = Got.Count;
    PressKey(VK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return Got.Count == Before + 1; }));
    EXPECT_FALSE(Bar->Editing());
    EXPECT_EQ(Got.Path, C.Path);
    EXPECT_EQ(Got.PIDL != nullptr, C.ByPIDL);
  }
  SetCurrentDirectoryW(OldCwd);
  SetEnvironmentVariableW(L"QZ_CRUMB_TEST", nullptr);
}

TEST_F(CrumbBarTest, HitTestsFindTheCrumbUnderTheCursor) {
  qztest::MakeFolders(Dir.Path(), {L"x"});
  ShowFolder(Dir.File(L"x"));
  // The last crumb is folder x, the one shown.
  const int Last = Bar->CrumbCount() - 1;
  // Over the last crumb's arrow, the hit resolves to that crumb's button item, and both the button
  // and its arrow get highlighted.
  MoveMouse(ItemCentre(ItemOfCrumb(Last, true)));
  Pump();
  PItemIDList P = nullptr;
  std::wstring Path;
  qzcrumb::TCrumbItem* Item = nullptr;
  Bar->GetHitInfo(P, Path, Item);
  EXPECT_EQ(Path, Dir.File(L"x"));
  ASSERT_NE(P, nullptr);
  EXPECT_TRUE(ILIsEqual(P, Bar->PIDL()));
  // The PIDL returned by GetHitInfo is freed by the caller.
  FreePIDL(P);
  ASSERT_EQ(Item, &Bar->DynamicToolBar()->Items[static_cast<size_t>(ItemOfCrumb(Last, false))]);
  EXPECT_TRUE(Item->Checked);
  EXPECT_TRUE(Bar->DynamicToolBar()->Items[static_cast<size_t>(ItemOfCrumb(Last, true))].Checked);

  MoveMouse(ItemCentre(ItemOfCrumb(0, false)));
  Pump();
  Bar->GetHitInfo(P, Path, Item);
  EXPECT_EQ(Item, &Bar->DynamicToolBar()->Items[0]);
  // Moving to crumb 0 moves the highlight; the last item loses it.
  EXPECT_FALSE(Bar->DynamicToolBar()->Items.back().Checked) << "the earlier highlight is cleared";
  FreePIDL(P);

  // Outside any crumb: the bar's own folder and no item.
  MoveMouse(Bar->MainToolbar()->ClientToScreen(POINT{2, 2}));
  Pump();
  Bar->GetHitInfo(P, Path, Item);
  EXPECT_EQ(Item, nullptr);
  EXPECT_EQ(Path, Bar->Path());
  ASSERT_NE(P, nullptr);
  FreePIDL(P);
  // DragLeave clears every highlight on the strip.
  Bar->DragLeave();
  for (const auto& It : Bar->DynamicToolBar()->Items) EXPECT_FALSE(It.Checked);

  // A right click asks for the crumb menu at the screen point, which GetHitInfo then resolves.
  POINT Asked{-1, -1};
  // Asked starts at -1 as a sentinel. The handler sets Handled so no menu opens during the test.
  Bar->OnCrumbContextPopup = [&](TObject*, POINT At, bool& Handled) {
    Asked = At;
    Handled = true;
  };
  const POINT On = ItemCentre(ItemOfCrumb(Last, false));
  ClickAt(On, mbRight);
  ASSERT_TRUE(PumpUntil([&] { return Asked.x != -1; }));
  EXPECT_EQ(Asked.x, On.x);
  EXPECT_EQ(Asked.y, On.y);
}

TEST_F(CrumbBarTest, AnArrowDropsDownTheSubFoldersAndCascades) {
  // root holds b, A and c; c holds deep and deep2. Showing root\c\deep puts root three crumbs from
  // the end.
  qztest::MakeFolders(Dir.Path(), {L"root", L"root\\b", L"root\\A", L"root\\c", L"root\\c\\deep", L"root\\c\\deep\\d1",
                                   L"root\\c\\deep\\d1\\d2", L"root\\c\\deep2"});
  ShowFolder(Dir.File(L"root\\c\\deep"));
  const int Root = Bar->CrumbCount() - 3;
  ASSERT_EQ(Bar->CrumbPath(Root), Dir.File(L"root"));
  const auto& Arrow = Bar->DynamicToolBar()->Items[static_cast<size_t>(ItemOfCrumb(Root, true))];
  Click(Bar->DynamicToolBar(), mbLeft, Arrow.Left + Arrow.Width / 2, Bar->DynamicToolBar()->Height() / 2);
  TPopupComboVT* L = Bar->PopupComboVT();
  ASSERT_TRUE(PumpUntil([&] { return L->Visible(); }));
  // Rows come out sorted: A, b, c. Only c is bold, because the current folder lies under it.
  ASSERT_EQ(L->ItemCount(), 3);
  EXPECT_EQ(L->Row(0).DisplayName, L"A");
  EXPECT_EQ(L->Row(1).DisplayName, L"b");
  EXPECT_EQ(L->Row(2).DisplayName, L"c");
  EXPECT_FALSE(L->Row(0).Bolded);
  EXPECT_TRUE(L->Row(2).Bolded) << "the way to the current folder";
  EXPECT_TRUE(Bar->DynamicToolBar()->Items[static_cast<size_t>(ItemOfCrumb(Root, true))].Checked);
  EXPECT_TRUE(L->IsPIDLEnum());
  // The icons come from the request thread.
  for (int i = 0; i < L->ItemCount(); ++i) {
    // For each row, the test waits until its closed image index equals the shell's index for its
    // PIDL.
    const int Want = GetIconIndexOfPIDL(L->Row(i).FullPIDL.get());
    EXPECT_TRUE(PumpUntil([&] { return L->Row(i).ClosedImageIndex == Want; })) << i;
  }
  RECT LR;
  GetWindowRect(L->Handle(), &LR);
  // The bounds are in 96-DPI pixels scaled to the list's PPI: at 144 PPI the height is at most 600
  // and the width at least 180.
  EXPECT_LE(LR.bottom - LR.top, MulDiv(400, L->CurrentPPI(), 96));
  EXPECT_GE(LR.right - LR.left, MulDiv(120, L->CurrentPPI(), 96));
  qztest::SavePanelShot(L->Handle(), L"dropdown.png");

  // Right on "c" opens its list; Escape there closes only that level.
  L->VT()->SetFocusedRow(2);
  // The sub-list of c holds deep and deep2, and deep is bold as the current folder.
  L->ShowSubMenu(2);
  TPopupComboVT* Sub = L->SubForm();
  ASSERT_NE(Sub, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Sub->Visible(); }));
  EXPECT_EQ(Sub->ItemCount(), 2);
  EXPECT_TRUE(Sub->Row(0).Bolded);
  EXPECT_TRUE(L->Row(2).Expanded);
  // The expanded row shows its own open icon, which the request thread brought.
  SHFILEINFOW Open{};
  // With SHGFI_PIDL the PIDL is passed in the path argument; SHGFI_OPENICON asks for the open
  // folder's icon index.
  SHGetFileInfoW(reinterpret_cast<LPCWSTR>(L->Row(2).FullPIDL.get()), 0, &Open, sizeof(Open),
                 SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
  EXPECT_TRUE(PumpUntil([&] { return L->Row(2).OpenedImageIndex == Open.iIcon; }));
  // Cancelling the sub-list closes only that level: the parent stays, row c is no longer expanded,
  // and nothing is reported.
  Sub->CancelList();
  Pump();
  EXPECT_FALSE(Sub->Visible());
  EXPECT_TRUE(L->Visible());
  EXPECT_FALSE(L->IsShowingSubMenu());
  EXPECT_FALSE(L->Row(2).Expanded);
  EXPECT_EQ(Got.Count, 0);

  // Resting on a row's arrow for half a second opens its list too.
  const RECT Row2 = L->VT()->RowRect(2);
  // Six pixels in from the right edge, on the vertical middle of row c, is where the row's arrow
  // sits.
  MoveMouse(L->VT()->ClientToScreen(POINT{L->VT()->ClientWidth() - 6, (Row2.top + Row2.bottom) / 2}));
  ASSERT_TRUE(PumpUntil([&] { return L->SubForm() && L->SubForm()->Visible(); }));
  EXPECT_TRUE(L->Row(2).Expanded);
  L->SubForm()->CancelList();
  Pump();
  EXPECT_TRUE(L->Visible());

  // Enter in the second level closes everything and reports its row.
  L->ShowSubMenu(2);
  // SubForm is read again after reopening rather than reusing the earlier pointer.
  Sub = L->SubForm();
  ASSERT_TRUE(PumpUntil([&] { return Sub->Visible(); }));
  // Row 1 of the sub-list is deep2. Choosing it closes the whole cascade, reports deep2 by PIDL,
  // empties the list and clears the arrow's highlight.
  Sub->VT()->SetFocusedRow(1);
  Sub->SelectRow(1);
  Pump();
  EXPECT_FALSE(L->Visible());
  EXPECT_EQ(Got.Count, 1);
  EXPECT_EQ(Got.Path, Dir.File(L"root\\c\\deep2"));
  ASSERT_NE(Got.PIDL, nullptr);
  EXPECT_EQ(L->ItemCount(), 0) << "the list is emptied on closing";
  EXPECT_FALSE(Bar->DynamicToolBar()->Items[static_cast<size_t>(ItemOfCrumb(Root, true))].Checked);
}

TEST_F(CrumbBarTest, AFolderWithoutSubFoldersBeepsAndAnEmptySubListLosesItsArrow) {
  qztest::MakeFolders(Dir.Path(), {L"p", L"p\\empty"});
  ShowFolder(Dir.File(L"p\\empty"));
  const int Last = Bar->CrumbCount() - 1;
  // The empty folder has no sub-folders, so its arrow shows no list.
  Bar->CrumbClick(ItemOfCrumb(Last, true));  // no exception leaves the click
  Pump();
  EXPECT_FALSE(Bar->PopupComboVT()->Visible());

  // The arrow of p lists its single sub-folder, "empty".
  Bar->CrumbClick(ItemOfCrumb(Last - 1, true));
  TPopupComboVT* L = Bar->PopupComboVT();
  ASSERT_TRUE(PumpUntil([&] { return L->Visible(); }));
  ASSERT_EQ(L->ItemCount(), 1);
  const_cast<qzcombo::TShellNode&>(L->Row(0)).HasSubFolder = true;  // as a shell that guesses
  // With nothing found under the row, no sub-form is created and the forced flag is cleared, so
  // the row loses its arrow.
  L->ShowSubMenu(0);
  EXPECT_EQ(L->SubForm(), nullptr);
  EXPECT_FALSE(L->Row(0).HasSubFolder);
  // Cancelling the top level closes it with no report.
  L->CancelList();
  Pump();
  EXPECT_FALSE(L->Visible());
  EXPECT_EQ(Got.Count, 0);
}

TEST_F(CrumbBarTest, TheRootArrowListsTheDesktopFirstThenASeparator) {
  // The root arrow lists the desktop, then a separator row, then at least one more row, and keeps
  // the root arrow item checked while open.
  Bar->RootArrowClick();
  TPopupComboVT* L = Bar->PopupComboVT();
  ASSERT_TRUE(PumpUntil([&] { return L->Visible(); }));
  ASSERT_GE(L->ItemCount(), 3);
  EXPECT_TRUE(ILIsEqual(L->Row(0).FullPIDL.get(), DesktopPIDL));
  EXPECT_TRUE(L->Row(1).IsSeparator);
  EXPECT_TRUE(Bar->MainToolbar()->Items[TCustomQZCrumbBar::kRootArrowItem].Checked);
  qztest::SavePanelShot(L->Handle(), L"dropdown_root.png");
  // Losing the focus closes the list without a choice.
  SetForegroundWindow(Form->Handle());
  // Bringing the form to the foreground takes the focus from the list, which hides it and clears
  // the root arrow's check.
  ASSERT_TRUE(PumpUntil([&] { return !L->Visible(); }));
  EXPECT_EQ(Got.Count, 0);
  EXPECT_FALSE(Bar->MainToolbar()->Items[TCustomQZCrumbBar::kRootArrowItem].Checked);
}

TEST_F(CrumbBarTest, TextCrumbsDropDownTheModelsPaths) {
  qztest::ScriptedFolderModel Ftp;
  // Children is keyed by crumb 1's path, trailing slash included. Its b-before-a order is shown as
  // is, unlike the sorted shell lists.
  Ftp.Children[L"/dir/"] = {L"/dir/b", L"/dir/a"};
  Bar->ModelToUseToEnum = &Ftp;
  Bar->SetPath(L"ftp://127.0.0.1/dir/sub/");
  Bar->CrumbClick(ItemOfCrumb(1, true));
  TPopupComboVT* L = Bar->PopupComboVT();
  ASSERT_TRUE(PumpUntil([&] { return L->Visible(); }));
  ASSERT_EQ(L->ItemCount(), 2);
  EXPECT_EQ(L->Row(0).DisplayName, L"b") << "the model's order is kept";
  EXPECT_EQ(L->Row(0).FullPath, L"/dir/b");
  EXPECT_EQ(L->Row(0).FullPIDL.get(), nullptr);
  // Row 1 is /dir/a, reported by its text path with no PIDL.
  L->SelectRow(1);
  Pump();
  EXPECT_EQ(Got.Path, L"/dir/a");
  EXPECT_EQ(Got.PIDL, nullptr);
  // A text crumb the model knows no sub-folders of beeps.
  Bar->CrumbClick(ItemOfCrumb(2, true));
  // Crumb 2, /dir/sub/, has no entry in Children, so no list opens.
  Pump();
  EXPECT_FALSE(L->Visible());
}

}  // namespace

namespace {

// Runs on the primary monitor with a 300 by 200 list. Near the bottom, Top becomes bottom minus
// 200 so the whole height fits. Near the right edge, the list opens to the left of Caller: right -
// 150 - 300. In the last case, 200 - 300 = -100, which the max below clamps to the monitor's left
// edge.
TEST(PopupComboVT, AListIsKeptOnItsMonitor) {
  TPopupComboVT L(nullptr);
  // cbSize has to be set before GetMonitorInfoW fills the structure.
  MONITORINFO MI{sizeof(MI), {}, {}, 0};
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &MI);
  const RECT M = MI.rcMonitor;
  struct Case {
    int Left, Top, Caller;
    int WantLeft, WantTop;
  } Cases[] = {
      {100, 100, 0, 100, 100},                                         // fits
      {100, M.bottom - 50, 0, 100, M.bottom - 200},                    // moved up
      {M.right - 100, 100, M.right - 150, M.right - 150 - 300, 100},   // opens left of its caller
      {M.right - 100, M.bottom - 10, 200, 200 - 300, M.bottom - 200},  // both; then kept on screen
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Left << "," << C.Top);
    L.SetBounds(C.Left, C.Top, 300, 200);
    // The size stays 300 by 200; only Left and Top are corrected.
    L.CorrectFormPosition(C.Caller);
    EXPECT_EQ(L.Top(), C.WantTop);
    EXPECT_EQ(L.Left(), std::max<int>(C.WantLeft, M.left));
  }
}

TEST(PopupComboVT, TextRowsAndSeparators) {
  TPopupComboVT L(nullptr);
  TStringList Texts;
  Texts.Add(L"one");
  // A "-" text becomes a separator row.
  Texts.Add(L"-");
  Texts.Add(L"two");
  L.SetItems(Texts);
  // The added item lands at row 0, pushing one, the separator and two down to rows 1 to 3.
  L.AddItem(L"first", L"key", -1, 0);
  ASSERT_EQ(L.ItemCount(), 4);
  EXPECT_EQ(L.Row(0).DisplayName, L"first");
  EXPECT_EQ(L.Row(0).Tag, L"key");
  EXPECT_TRUE(L.Row(2).IsSeparator);
  EXPECT_FALSE(L.Row(3).IsSeparator);
  EXPECT_EQ(L.Row(3).FullPIDL.get(), nullptr);
  // Setting the item index moves the tree's focused row to match.
  L.SetItemIndex(3);
  EXPECT_EQ(L.VT()->FocusedRow(), 3);
  // CleanAllItems leaves no rows at all.
  L.CleanAllItems();
  EXPECT_EQ(L.ItemCount(), 0);
}

}  // namespace
