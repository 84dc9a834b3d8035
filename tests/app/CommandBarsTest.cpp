// The menus, ribbon and toolbars of the main window in a small host form with fake panes: the
// ribbon switches with the classic menu, collapses and flies its pages; the toolbars keep to the
// docks that accept them and come back from "QZToolBars.ini"; and the about box. With
// QZ_APP_SHOTS naming a folder (a Unix path), pictures of the menu layout, of the ribbon in the
// default and the dark skin, of a flying page and of the about box are saved there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ActionsTestSupport.h"
#include "app/commands/frmMainCommandBars.h"
#include "app/dialogs/frmAbout.h"
#include "app/dialogs/frmEmptyForFlyingRibbon.h"
#include "app/update/RSSReader.h"
#include "app/update/uAutoUpdate.h"
#include "AppShotsSupport.h"
#include "common/HttpsPeer.h"
#include "common/TestPaths.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/uQZImages.h"
#include "platform/rtl/IniFiles.h"
#include "platform/ui/ExtCtrls.h"
#include "common/GuiTest.h"

using namespace qzui_test;
using namespace GlobalSettings;

namespace {

// The main window as far as the command bars need it: docks on top, panes with their docks, a
// centre dock between them.
struct THostWindow {
  std::unique_ptr<TForm> Form;
  TMainDocks Docks;
  TFakeHost Host;
  std::unique_ptr<TMainActions> Actions;
  std::unique_ptr<TMainCommandBars> Bars;

  THostWindow() {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetName(L"frmMainGui");
    Form->SetCaption(L"Quazelbrook");
    Form->SetBounds(40, 40, 900, 560);
    auto Dock = [&](TWinControl* Parent, const wchar_t* Name, TTBDockPosition Pos) {
      auto* D = new TSpTBXDock(Form.get());
      D->SetName(Name);
      D->SetParent(Parent);
      D->SetPosition(Pos);
      return D;
    };
    Docks.dckMain = Dock(Form.get(), L"dckMain", dpTop);
    Docks.dckFav = Dock(Form.get(), L"dckFav", dpTop);
    auto* Left = new TPanel(Form.get());
    Left->SetParent(Form.get());
    Left->SetAlign(alLeft);
    Left->SetWidth(400);
    auto* Right = new TPanel(Form.get());
    Right->SetParent(Form.get());
    Right->SetAlign(alClient);
    Docks.dckCentrCenter = Dock(Form.get(), L"dckCentrCenter", dpLeft);
    static const wchar_t* const L[4] = {L"dckLeftL", L"dckTopL", L"dckRightL", L"dckBottomL"};
    static const wchar_t* const R[4] = {L"dckLeftR", L"dckTopR", L"dckRightR", L"dckBottomR"};
    const TTBDockPosition P[4] = {dpLeft, dpTop, dpRight, dpBottom};
    for (int i = 0; i < 4; ++i) {
      Docks.PaneLeft[i] = Dock(Left, L[i], P[i]);
      Docks.PaneRight[i] = Dock(Right, R[i], P[i]);
    }
    Actions = std::make_unique<TMainActions>(Form.get(), Host);
    Form->AddActionList(Actions->AMGeneralActions());
    Bars = std::make_unique<TMainCommandBars>(Form.get(), Form.get(), Docks, *Actions, Host);
    Bars->tcRibbon->SetTop(-1);
  }
  ~THostWindow() {
    Bars.reset();
    Form.reset();
    Actions.reset();
  }
};

class CommandBarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application.ShowHint = false;
    InitSkinsHelper();
    SkinManager().SetSkin(L"Default");
    General::ShowRibbonExpanded = true;
    General::ShowOldToolbars = false;
  }
  void TearDown() override {
    SkinManager().SetSkin(L"Default");
    Pump(10);
  }
};

TEST(MenuCaptionTest, LongTextsAreCutAndAmpersandsDoubled) {
  const struct {
    std::wstring In, Out;
  } Cases[] = {
      {std::wstring(60, L'a'), std::wstring(60, L'a')},
      {std::wstring(61, L'b'), std::wstring(50, L'b') + L"..."},
      {L"C:\\Tom & Jerry", L"C:\\Tom && Jerry"},
      {L"", L""},
  };
  for (const auto& C : Cases) EXPECT_EQ(MenuCaptionOfText(C.In), C.Out) << C.In.size();
}

TEST_F(CommandBarsTest, RibbonAndClassicMenuSwitchAndTheRibbonCollapsesToTheTabItHad) {
  THostWindow W;
  auto& B = *W.Bars;
  ASSERT_TRUE(ShowAndWait(*W.Form));
  B.itSwitchToMenuUIClick();
  Pump();
  EXPECT_FALSE(B.tcRibbon->Visible());
  EXPECT_TRUE(B.tbMainMenu->Visible());
  EXPECT_TRUE(B.tbMainToolbar->Visible());
  EXPECT_TRUE(General::ShowOldToolbars);
  B.itSwitchToRibbonUIClick();
  Pump();
  EXPECT_TRUE(B.tcRibbon->Visible());
  EXPECT_FALSE(B.tbMainMenu->Visible());
  EXPECT_FALSE(General::ShowOldToolbars);
  EXPECT_TRUE(General::ShowRibbonExpanded);  // flipped and flipped back
  // The full height is at the window's density (at 144 dpi it was the 96-dpi one, and the page
  // cut its toolbar in half).
  const int Full = B.OriginalRibbonHeight;
  EXPECT_EQ(B.tcRibbon->Height(), Full);
  EXPECT_GE(Full - B.tcRibbon->TabStripHeight(), B.tbSimpRibHome->Height());

  // Collapse with "Selection" active, expand: "Selection" again; with none active: tab 1.
  B.SetActiveTabNumber(3);
  B.itToggleRibbonCollapseClick();
  EXPECT_FALSE(General::ShowRibbonExpanded);
  EXPECT_EQ(B.tcRibbon->Height(), B.tcRibbon->TabStripHeight());
  EXPECT_EQ(B.ActiveTabNumber(), -1);
  EXPECT_EQ(B.itToggleRibbonCollapse->ImageIndex(), 21);
  B.itToggleRibbonCollapseClick();
  EXPECT_EQ(B.ActiveTabNumber(), 3);
  EXPECT_EQ(B.tcRibbon->Height(), Full);
  EXPECT_EQ(B.itToggleRibbonCollapse->ImageIndex(), 22);
  B.SetActiveTabNumber(-1);
  B.itToggleRibbonCollapseClick();
  B.itToggleRibbonCollapseClick();
  EXPECT_EQ(B.ActiveTabNumber(), 1);
}

// A press of the left button held while the test looks, then released.
void PressAt(POINT P) {
  MoveMouse(P);
  INPUT In{};
  In.type = INPUT_MOUSE;
  In.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &In, sizeof(In));
}
void Release() {
  INPUT In{};
  In.type = INPUT_MOUSE;
  In.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &In, sizeof(In));
}

TEST_F(CommandBarsTest, CollapsedRibbonFliesThePageOfTheClickedTabAndSwitchesOnAPress) {
  THostWindow W;
  auto& B = *W.Bars;
  ASSERT_TRUE(ShowAndWait(*W.Form));
  B.itToggleRibbonCollapseClick();
  Pump();
  TSpTBXTabSet* Tabs = B.tcRibbon->TabSet();
  auto TabCentre = [&](int Index) {
    RECT R = Tabs->TabRect(Index);
    return ScreenPoint(Tabs, (R.left + R.right) / 2, (R.top + R.bottom) / 2);
  };
  // "View" (tab Tag 4) flies its toolbar in the host form, below the strip.
  ClickAt(TabCentre(3));
  ASSERT_TRUE(PumpUntil([&] { return B.popFrmRibbon->Showing(); }));
  ASSERT_NE(B.FlyingHost, nullptr);
  EXPECT_EQ(B.popFrmRibbon->Tag, 4);
  EXPECT_EQ(B.tbSimpRibView->Parent(), B.FlyingHost->ThemedBody);
  EXPECT_EQ(B.FlyingHost->Height(), B.OriginalRibbonHeight - B.tcRibbon->TabStripHeight());
  EXPECT_GE(B.FlyingHost->ThemedBody->ClientHeight(), B.tbSimpRibView->Height());
  const std::wstring Shots = AppShotsFolder();
  if (!Shots.empty()) {
    EXPECT_TRUE(SaveScreenshot(GetDesktopWindow(), Shots + L"\\ribbon-flying-view.png"));
  }
  // A press on "Tools" while View flies: View goes back, Tools flies at once.
  PressAt(TabCentre(4));
  ASSERT_TRUE(PumpUntil([&] { return B.popFrmRibbon->Showing() && B.popFrmRibbon->Tag == 5; }));
  Release();
  Pump();
  EXPECT_TRUE(B.popFrmRibbon->Showing());
  EXPECT_EQ(B.tbSimpRibTools->Parent(), B.FlyingHost->ThemedBody);
  EXPECT_EQ(B.tbSimpRibView->Parent(), B.tcRibbon->Pages(3));
  // The View page's Tag (5) is what was kept when it closed.
  EXPECT_EQ(B.SavRibbonActiveTab, 5);
  // Esc closes the page; no tab stays active and the toolbar is home again.
  B.popFrmRibbon->ClosePopup();
  Pump();
  EXPECT_FALSE(B.popFrmRibbon->Showing());
  EXPECT_EQ(B.ActiveTabNumber(), -1);
  EXPECT_EQ(B.tbSimpRibTools->Parent(), B.tcRibbon->Pages(4));
}

TEST_F(CommandBarsTest, ToolbarsKeepToTheirDocksAndComeBackFromTheIniFile) {
  TScratchDir Dir;
  const std::wstring Ini = Dir.File(L"QZToolBars.ini");
  {
    THostWindow W;
    auto& B = *W.Bars;
    EXPECT_FALSE(W.Docks.dckFav->AcceptsToolbar(B.tbLeft));
    EXPECT_FALSE(W.Docks.PaneRight[0]->AcceptsToolbar(B.tbLeft));
    EXPECT_TRUE(W.Docks.PaneLeft[3]->AcceptsToolbar(B.tbLeft));
    EXPECT_TRUE(W.Docks.dckFav->AcceptsToolbar(B.tbMainToolbar));
    EXPECT_FALSE(W.Docks.dckFav->AcceptsToolbar(B.tbCenterActions));
    EXPECT_TRUE(W.Docks.dckCentrCenter->AcceptsToolbar(B.tbAppBar));
    ASSERT_TRUE(ShowAndWait(*W.Form));
    // Hidden by its action, moved by the user's choice of dock.
    TAction* Centre = W.Actions->Find(L"ActShowHideCentreBar");
    Centre->SetChecked(true);
    Centre->Execute();  // AutoCheck: off
    EXPECT_EQ(W.Host.Bars.back(), (std::pair<std::wstring, bool>{L"tbCenterActions", false}));
    B.tbCenterActions->SetVisible(false);
    B.tbMainToolbar->DockTo(W.Docks.dckFav, 0, 200);
    B.tbLeft->DockTo(W.Docks.PaneLeft[3], 0, 0);
    B.SaveToolbarPositions(Ini);
  }
  TMemIniFile Saved(Ini);
  EXPECT_EQ(Saved.ReadString(L"tbMainToolbar", L"Dock", L""), L"dckFav");
  EXPECT_FALSE(Saved.ReadBool(L"tbCenterActions", L"Visible", true));
  THostWindow W;
  auto& B = *W.Bars;
  B.LoadToolbarPositions(Ini);
  EXPECT_FALSE(B.tbCenterActions->Visible());
  EXPECT_EQ(B.tbMainToolbar->CurrentDock(), W.Docks.dckFav);
  EXPECT_EQ(B.tbLeft->CurrentDock(), W.Docks.PaneLeft[3]);
  EXPECT_EQ(B.tbRight->CurrentDock(), W.Docks.PaneRight[1]);
}

TEST_F(CommandBarsTest, TheFilterBoxTurnsTheFocusKeysOffWhileItHasTheFocus) {
  THostWindow W;
  auto& B = *W.Bars;
  auto* Other = new TEdit(W.Form.get());
  Other->SetParent(W.Docks.PaneRight[0]->Parent());
  Other->SetBounds(100, 300, 80, 22);
  ASSERT_TRUE(ShowAndWait(*W.Form));
  B.SetActiveTabNumber(3);
  Pump();
  B.edFilter->Edit()->SetFocus();
  EXPECT_TRUE(PumpUntil([&] { return W.Actions->Find(L"ActRecycle")->ShortCut() == 0; }));
  EXPECT_EQ(W.Actions->Find(L"ActSelAllItems")->ShortCut(), 0);
  Other->SetFocus();
  EXPECT_TRUE(PumpUntil([&] { return W.Actions->Find(L"ActRecycle")->ShortCut() == VK_DELETE; }));
}

TEST_F(CommandBarsTest, MenusFollowTheFocusedSide) {
  THostWindow W;
  auto& B = *W.Bars;
  // Before any pane had the focus the pane items of the File menu are hidden.
  W.Actions->UpdateRibbonForFocusedPane();
  EXPECT_FALSE(B.itCurrentPath->Visible());
  W.Host.FocusedPane = &W.Host.RightPane;
  W.Host.RightPane.Crumb = L"C:\\" + std::wstring(70, L'x');
  W.Actions->UpdateRibbonForFocusedPane();
  // The ribbon's side items and view pop-up now run the right actions.
  EXPECT_EQ(B.popVM[2]->Action(), W.Actions->Find(L"ActIconsR"));
  W.Host.RightPane.Mode = vmThumbs;
  W.Actions->Find(L"ActThumbsR")->Execute();
  EXPECT_EQ(B.itSimpRibViewModes->Caption(), L"Thumbnails");
  B.MainMenuClick(0);
  EXPECT_EQ(B.itCurrentPath->Caption(), MenuCaptionOfText(W.Host.RightPane.Crumb));
  EXPECT_TRUE(B.itNewItem->Visible());
  EXPECT_TRUE(B.itCurrentPath->Visible());
  EXPECT_FALSE(B.itCurrentPath->Items(0)->Visible());  // "Add left path to Favorites"
  EXPECT_TRUE(B.itCurrentPath->Items(1)->Visible());
  EXPECT_FALSE(B.itCurrentItem->Items(0)->Visible());  // "Open in opposite pane" of the left side
  W.Host.RightPane.InSearch = true;
  B.MainMenuClick(0);
  EXPECT_FALSE(B.itNewItem->Visible());
  W.Host.RightPane.InSearch = false;
  B.MainMenuClick(4);
  EXPECT_FALSE(B.itViewL[0]->Visible());
  EXPECT_TRUE(B.itViewR[0]->Visible());
  B.MainMenuClick(3);
  EXPECT_TRUE(B.itDiskProperties->Enabled());
  W.Host.RightPane.Crumb = L"\\\\server\\share";
  B.MainMenuClick(3);
  EXPECT_FALSE(B.itDiskProperties->Enabled());
}

TEST_F(CommandBarsTest, TrayMenuRestoresAndExits) {
  THostWindow W;
  auto& B = *W.Bars;
  int Opened = 0, Exited = 0;
  B.BuildTrayMenu([&](TObject*) { ++Opened; }, [&](TObject*) { ++Exited; });
  auto* Tray = new TTrayIcon(W.Form.get());
  Tray->PopupMenu = B.popTray;
  Tray->SetHint(L"Quazelbrook");
  Tray->Icon().SetHandle(LoadIconW(nullptr, IDI_APPLICATION), false);
  Tray->SetVisible(true);
  EXPECT_TRUE(Tray->Visible());
  ASSERT_EQ(B.popTray->Items()->Count(), 3);
  EXPECT_EQ(B.popTray->Items()->Items(0)->Caption(), L"Open Quazelbrook");
  B.popTray->Items()->Items(0)->Click();
  B.popTray->Items()->Items(2)->Click();
  EXPECT_EQ(Opened, 1);
  EXPECT_EQ(Exited, 1);
  // "Close to tray" and "Minimize to tray" write their settings.
  General::PutInSysTrayOnClose = false;
  W.Actions->Find(L"ActCloseToTray")->Execute();
  EXPECT_TRUE(General::PutInSysTrayOnClose);
  EXPECT_TRUE(W.Actions->Find(L"ActCloseToTray")->Checked());
  Tray->SetVisible(false);
}

TEST_F(CommandBarsTest, PicturesOfTheMenusAndTheRibbonInTwoSkins) {
  const std::wstring Shots = AppShotsFolder();
  THostWindow W;
  auto& B = *W.Bars;
  W.Host.FocusedPane = &W.Host.LeftPane;
  W.Actions->UpdateRibbonForFocusedPane();
  ASSERT_TRUE(ShowAndWait(*W.Form));
  for (const wchar_t* Skin : {L"Default", L"Dark"}) {
    ASSERT_TRUE(SkinManager().SetSkin(Skin));
    B.itSwitchToRibbonUIClick();
    B.SetActiveTabNumber(1);
    Pump();
    EXPECT_TRUE(B.tbSimpRibHome->Visible());
    if (!Shots.empty()) {
      EXPECT_TRUE(SaveScreenshot(W.Form->Handle(), Shots + L"\\ribbon-" + Skin + L".png"));
      static const wchar_t* const Tabs[] = {L"home", L"manage", L"selection", L"view", L"tools"};
      for (int Tab = 1; Tab <= 5; ++Tab) {
        B.SetActiveTabNumber(Tab);
        Pump();
        EXPECT_TRUE(SaveScreenshot(W.Form->Handle(), Shots + L"\\ribbon-" + Tabs[Tab - 1] + L"-" + Skin + L".png"));
      }
    }
    B.itSwitchToMenuUIClick();
    Pump();
    if (!Shots.empty()) {
      // The classic layout with its File menu open.
      static struct {
        std::wstring Path;
        bool Taken = false;
      } Shot;
      Shot = {Shots + L"\\menu-" + Skin + L".png", false};
      TSpTBXToolbar* Bar = B.tbMainMenu;
      TTBCustomItem* Menu = B.MainMenus[4];
      SetTimer(nullptr, 0, 400, [](HWND, UINT, UINT_PTR Id, DWORD) {
        KillTimer(nullptr, Id);
        Shot.Taken = SaveScreenshot(GetDesktopWindow(), Shot.Path);
        keybd_event(VK_ESCAPE, 0, 0, 0);
        keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
        keybd_event(VK_ESCAPE, 0, 0, 0);
        keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
      });
      RECT R = Bar->ItemRect(Menu);
      SetForegroundWindow(W.Form->Handle());
      MoveMouse(ScreenPoint(Bar, (R.left + R.right) / 2, (R.top + R.bottom) / 2));
      Bar->PopupSubmenu(Menu);
      Pump();
      EXPECT_TRUE(Shot.Taken);
    }
  }
}

// Every picture the bars and menus give is a row of the program's image table, and every button
// of the ribbon and the toolbars has one: a button without (or with an index past the table) is
// named by its caption.
TEST_F(CommandBarsTest, EveryButtonAndMenuItemShowsAPictureOfTheTable) {
  THostWindow W;
  auto& B = *W.Bars;
  ASSERT_EQ(W.Actions->Images()->Count(), qziCount);
  std::function<void(TTBCustomItem*, const std::wstring&, bool)> Walk = [&](TTBCustomItem* Item,
                                                                            const std::wstring& Where, bool OnBar) {
    for (int i = 0; i < Item->Count(); ++i) {
      TTBCustomItem* It = Item->Items(i);
      const std::string Name = UTF8Encode(Where + L" > " + (It->Caption().empty() ? It->Name() : It->Caption()));
      EXPECT_LT(It->ImageIndex(), qziCount) << Name;
      const bool Button = !dynamic_cast<TSpTBXSeparatorItem*>(It) && !dynamic_cast<TTBControlItem*>(It);
      if (OnBar && Button && It->Visible()) {
        EXPECT_GE(It->ImageIndex(), 0) << "no picture for " << Name;
      }
      Walk(It, Where + L" > " + It->Caption(), false);
    }
  };
  for (TSpTBXToolbar* Bar : {B.tbSimpRibHome, B.tbSimpRibManage, B.tbSimpRibSelection, B.tbSimpRibView,
                             B.tbSimpRibTools, B.tbMainToolbar, B.tbCenterActions, B.tbLeft, B.tbRight})
    Walk(Bar->Items(), Bar->Name(), true);
  Walk(B.tbMainMenu->Items(), L"menu", false);
  Walk(B.popRibbonFile->Items(), L"File", false);
  Walk(B.popTray->Items(), L"tray", false);
}

TEST(LauncherDropTest, DroppedItemsGoAfterTheButtonOnTheLeftOrAreAppended) {
  // Three buttons with gaps: [3, 20), [25, 45), [50, 70).
  const RECT Buttons[3] = {{3, 0, 20, 22}, {25, 0, 45, 22}, {50, 0, 70, 22}};
  auto ItemAt = [&](int X, int Y) {
    for (int i = 0; i < 3; ++i)
      if (X >= Buttons[i].left && X < Buttons[i].right && Y >= 0 && Y < 22) return i;
    return -1;
  };
  const struct {
    POINT Drop;
    int Expect;
  } Cases[] = {
      {{100, 10}, -1},                 // right of the last button: appended
      {{70, 10}, -1},  {{22, 10}, 1},  // between the first two: after the first
      {{47, 10}, 2},   {{1, 10}, 0},   // left of the first: before it, found to the right
      {{0, 1}, 0},
  };
  for (const auto& C : Cases) EXPECT_EQ(AppBarDropInsertIndex(C.Drop, 3, ItemAt), C.Expect) << C.Drop.x;
  EXPECT_EQ(AppBarDropInsertIndex({5, 10}, 0, [](int, int) { return -1; }), -1);
}

TEST_F(CommandBarsTest, FavouritesViewersAndColumnsMenus) {
  THostWindow W;
  auto& B = *W.Bars;
  auto& H = W.Host;
  // The favourites bar keeps its first item and shows each favourite, "&" doubled.
  H.Favs = {{L"Tom & Jerry", L"C:\\tj"}, {L"Sys", L"C:\\windows"}};
  H.FavPaths = {L"C:\\users", L"C:\\windows"};
  B.TbFavTabsUpdate(true);
  ASSERT_EQ(B.tbFavTabs->Items()->Count(), 3);
  EXPECT_EQ(B.tbFavTabs->Items()->Items(1)->Caption(), L"Tom && Jerry");
  EXPECT_EQ(B.tbFavTabs->Items()->Items(2)->Tag, 1);
  EXPECT_EQ(H.FavSaves, 1);
  B.TbFavTabsUpdate(false);
  EXPECT_EQ(B.tbFavTabs->Items()->Count(), 3);
  EXPECT_EQ(H.FavSaves, 1);
  // A click opens the favourite in the focused pane, or beside a searching one.
  H.FocusedPane = &H.LeftPane;
  B.tbFavTabs->Items()->Items(2)->Click();
  ASSERT_EQ(H.LeftPane.Browsed.size(), 1u);
  EXPECT_EQ(H.LeftPane.Browsed[0].Folder, L"C:\\windows");
  H.LeftPane.InSearch = true;
  B.TbFavTabsClick(0);
  ASSERT_EQ(H.RightPane.Browsed.size(), 1u);
  EXPECT_EQ(H.RightPane.Browsed[0].Folder, L"C:\\users");
  // Navigate > Favorites: index, blank, alias.
  B.MainMenuClick(5);
  ASSERT_EQ(B.itFavorites->Count(), 2);
  EXPECT_EQ(B.itFavorites->Items(1)->Caption(), L"1 Sys");

  // Viewers: by title, the embedded one left out; "Close all" enabled with them.
  H.ViewerList = {{L"zeta.txt", L"C:\\z", 0, false},
                  {L"Alpha.png", L"C:\\a", 1, false},
                  {L"embedded", L"C:\\e", 2, true},
                  {L"beta.doc", L"C:\\b", 3, false}};
  B.FillViewersMenu(B.itViewers);
  ASSERT_EQ(B.itViewers->Count(), 5);
  EXPECT_EQ(B.itViewers->Items(2)->Caption(), L"Alpha.png");
  EXPECT_EQ(B.itViewers->Items(3)->Caption(), L"beta.doc");
  EXPECT_EQ(B.itViewers->Items(4)->Caption(), L"zeta.txt");
  EXPECT_EQ(B.itViewers->Items(2)->Hint(), L"C:\\a");
  EXPECT_TRUE(B.itViewers->Items(0)->Enabled());
  B.itViewers->Items(3)->Click();
  EXPECT_EQ(H.ViewerShown, 3);
  B.itViewers->Items(0)->Click();
  W.Actions->Find(L"ActCloseAllListers")->Execute();
  EXPECT_EQ(H.ViewersClosed, 2);
  H.ViewerList.clear();
  B.FillViewersMenu(B.itViewers);
  EXPECT_EQ(B.itViewers->Count(), 2);
  EXPECT_FALSE(B.itViewers->Enabled());
  EXPECT_FALSE(B.itViewers->Items(0)->Enabled());

  // Column sorting: the sort column checked with the order's image.
  H.RightPane.Columns = {{L"Name", 0}, {L"Size", 1}, {L"Date", 3}};
  H.RightPane.SortCol = 3;
  H.RightPane.SortAsc = false;
  B.FillColumnSortMenu(B.itColumnSorting, &H.RightPane);
  ASSERT_EQ(B.itColumnSorting->Count(), 3);
  EXPECT_TRUE(B.itColumnSorting->Items(2)->Checked());
  EXPECT_EQ(B.itColumnSorting->Items(2)->ImageIndex(), 21);
  EXPECT_FALSE(B.itColumnSorting->Items(0)->Checked());
  EXPECT_EQ(B.itColumnSorting->Items(0)->ImageIndex(), -1);
  B.itColumnSorting->Items(1)->Click();
  EXPECT_EQ(H.RightPane.SortedBy, 1);
}

TEST_F(CommandBarsTest, ItemCommandsFollowWhatTheFocusedItemAllows) {
  THostWindow W;
  auto& H = W.Host;
  H.FocusedPane = &H.LeftPane;
  H.LeftPane.Caps.Movable = false;
  H.LeftPane.Caps.FolderIsDropTarget = false;
  H.LeftPane.ExistingFile = true;
  W.Actions->UpdateItemCapabilities(&H.LeftPane);
  EXPECT_FALSE(W.Actions->Find(L"ActCutItems")->Enabled());
  EXPECT_TRUE(W.Actions->Find(L"ActCopyItems")->Enabled());
  EXPECT_FALSE(W.Actions->Find(L"ActMakeDir")->Enabled());
  EXPECT_FALSE(W.Actions->Find(L"ActMakeShortcut")->Enabled());
  EXPECT_TRUE(W.Bars->itSimpRibExecuteShell->DropdownCombo());
  H.LeftPane.Caps = TItemCapabilities();
  H.LeftPane.ExistingFile = false;
  W.Actions->UpdateItemCapabilities(&H.LeftPane);
  EXPECT_TRUE(W.Actions->Find(L"ActCutItems")->Enabled());
  EXPECT_FALSE(W.Bars->itSimpRibExecuteShell->DropdownCombo());
}

TEST(AboutBoxTest, CreditsPagesAreReadAsLinesAndLinks) {
  auto Lines = ParseCreditsHtml(
      L"<html><head><style>p{}</style></head><body><h2>Uses</h2><ul>"
      L"<li><a href=\"https://a.example/\">A &amp; B</a>: archives</li>\n<li>Plain   text</li></ul>"
      L"<p>Thanks<br>all</p></body></html>");
  ASSERT_EQ(Lines.size(), 5u);
  EXPECT_EQ(Lines[0].Text, L"Uses");
  EXPECT_TRUE(Lines[0].Heading);
  EXPECT_EQ(Lines[1].Text, L"A & B: archives");
  EXPECT_EQ(Lines[1].Link, L"https://a.example/");
  EXPECT_EQ(Lines[2].Text, L"Plain text");
  EXPECT_EQ(Lines[2].Link, L"");
  EXPECT_EQ(Lines[3].Text, L"Thanks");
  EXPECT_EQ(Lines[4].Text, L"all");
  EXPECT_EQ(HtmlColor(RGB(0x1e, 0xa0, 0xff)), L"#1EA0FF");
}

TEST_F(CommandBarsTest, AboutBoxShowsNameVersionAndPortableSuffixAndOpensLinksOutside) {
  std::vector<std::wstring> Opened;
  auto SavedOpen = TFrmAbout::OpenExternal;
  TFrmAbout::OpenExternal = [&](const std::wstring& A) { Opened.push_back(A); };
  const bool SavedPortable = IsPortableMode;
  const std::wstring Shots = AppShotsFolder();
  for (bool Portable : {false, true}) {
    IsPortableMode = Portable;
    TFrmAbout About(nullptr);
    EXPECT_EQ(About.lblAboutName->Caption(), Portable ? L"Quazelbrook (Portable)" : L"Quazelbrook");
    EXPECT_FALSE(About.lblAboutVersion->Caption().empty());
    ASSERT_TRUE(ShowAndWait(About));
    // A click on a link of the credits page leaves the dialog as it is.
    auto* View = reinterpret_cast<TControl*>(About.WebBrowser);
    const int LineH = View->ScaleValue(20);
    Click(View, mbLeft, 40, View->ScaleValue(6) + LineH + LineH / 2);  // the first credit (line 2)
    EXPECT_TRUE(PumpUntil([&] { return !Opened.empty(); }));
    EXPECT_TRUE(About.Visible());
    if (!Shots.empty()) {
      EXPECT_TRUE(SaveScreenshot(About.Handle(), Shots + (Portable ? L"\\about-portable.png" : L"\\about.png")));
    }
  }
  ASSERT_FALSE(Opened.empty());
  EXPECT_EQ(Opened[0], L"https://www.7-zip.org/");
  IsPortableMode = SavedPortable;
  TFrmAbout::OpenExternal = SavedOpen;
}

}  // namespace

// The news drop-downs of the menu bar and the ribbon, filled from the loopback feed; "Check for
// updates" in the Tools menu and the ribbon's File menu.
TEST_F(CommandBarsTest, NewsMenusFillFromTheFeedAndOpenOnlyWebLinks) {
  qztest::HttpsPeer Peer;
  ASSERT_TRUE(Peer.Running());
  std::string Feed = "<rss version=\"2.0\"><channel>";
  for (int i = 0; i < 12; ++i)
    Feed += "<item><title>Post " + std::to_string(i) + " &amp; co</title><link>" +
            (i == 1 ? std::string("file:///c:/windows/notepad.exe") : "https://example.org/" + std::to_string(i)) +
            "</link><pubDate>D" + std::to_string(i) + "</pubDate></item>";
  Peer.Route("GET /news.xml", 200, Feed + "</channel></rss>", "application/rss+xml");
  const TAutoUpdateHooks SavedHooks = AutoUpdateHooks();
  AutoUpdateHooks().Address = [&Peer](const std::wstring&) { return Peer.Url(L"/news.xml"); };
  std::vector<std::wstring> Opened;
  auto SavedOpen = TFrmAbout::OpenExternal;
  TFrmAbout::OpenExternal = [&](const std::wstring& A) { Opened.push_back(A); };
  TRSSFeedFetcher::FreeInstance();
  {
    THostWindow W;
    auto& B = *W.Bars;
    const bool SavedNews = AutoUpdate::GetNewsRSS;
    AutoUpdate::GetNewsRSS = false;
    B.NewsIdle();
    EXPECT_FALSE(B.btnRSSDropDown1->Visible());
    EXPECT_EQ(Peer.Requests(), "") << "nothing is fetched with the news turned off";
    AutoUpdate::GetNewsRSS = true;
    for (int i = 0; i < 3000 && !B.btnRSSDropDown1->Visible(); ++i) {
      B.NewsIdle();
      Pump(10);
    }
    AutoUpdate::GetNewsRSS = SavedNews;
    ASSERT_TRUE(B.btnRSSDropDown1->Visible());
    for (TSpTBXSubmenuItem* M : {B.btnRSSDropDown, B.btnRSSDropDown1}) {
      ASSERT_EQ(M->Count(), 9);  // seven entries, a separator, "Visit website"
      EXPECT_EQ(M->Caption(), L"Post 0 && co");
      EXPECT_EQ(M->Items(6)->Caption(), L"Post 6 && co");
      EXPECT_EQ(M->Items(2)->Hint(), L"Post 2 & co\r\nD2\r\nhttps://example.org/2");
      EXPECT_TRUE(M->Items(7)->IsSeparator());
      EXPECT_EQ(M->Items(8)->Caption(), L"Visit website");
    }
    EXPECT_TRUE(B.lblLastPosts->Visible());
    B.btnRSSDropDown1->Click();
    B.btnRSSDropDown->Items(1)->Click();  // a file link from the network: not opened
    B.btnRSSDropDown->Items(5)->Click();
    EXPECT_EQ(Opened, (std::vector<std::wstring>{L"https://example.org/0", L"https://example.org/5"}));
    // An empty feed hides both menus and their labels.
    B.FillNewsMenus({});
    EXPECT_FALSE(B.btnRSSDropDown->Visible());
    EXPECT_FALSE(B.lblLastPosts1->Visible());

    auto Find = [](TTBCustomItem* Root, const std::wstring& Caption) {
      for (int i = 0; i < Root->Count(); ++i)
        if (Root->Items(i)->Caption() == Caption) return true;
      return false;
    };
    EXPECT_TRUE(Find(B.MainMenus[3], L"Check for updates"));
    EXPECT_TRUE(Find(B.popRibbonFile->Items(), L"Check for updates"));
  }
  TRSSFeedFetcher::FreeInstance();
  TFrmAbout::OpenExternal = SavedOpen;
  AutoUpdateHooks() = SavedHooks;
}
