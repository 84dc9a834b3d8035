// The commands in the real main window: the ribbon over the panes, the actions on the focused
// pane, the toolbars' state kept in "QZToolBars.ini" across a restart. With QZ_APP_SHOTS naming a
// folder (a Unix path), pictures of the window with its ribbon in the default and the dark skin
// and with the classic menu are saved there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "app/commands/frmMainCommands.h"
#include "app/entry/UMySingleInst.h"
#include "app/mainwindow/SplashForm.h"
#include "AppShotsSupport.h"
#include "common/TestPaths.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "models/controller/frmLVControler.h"
#include "models/views/frmLVSyncs.h"
#include "panel/CoverFlowPixels.h"
#include "panel/coverflow/frmLVAltCoverFlow.h"
#include "panel/frame/frmLVSearch.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/IniFiles.h"
#include "common/GuiTest.h"
#include "tests/common/TempDir.h"
#include "common/TestPaths.h"
#include "viewer/ipc/QZListerManager.h"

using namespace qzui_test;
using namespace GlobalSettings;

namespace {

// The window in front, for a failure that expected ours there: its class, caption and process.
std::string ForegroundWindowText() {
  HWND W = GetForegroundWindow();
  if (!W) return "no window in front";
  wchar_t Class[128] = L"", Caption[256] = L"";
  GetClassNameW(W, Class, 128);
  GetWindowTextW(W, Caption, 256);
  DWORD Pid = 0;
  GetWindowThreadProcessId(W, &Pid);
  return "in front: class \"" + UTF8Encode(Class) + "\", caption \"" + UTF8Encode(Caption) + "\", " +
         (Pid == GetCurrentProcessId() ? std::string("this process") : "process " + std::to_string(Pid));
}

class MainCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    static const bool Once = [] {
      RegisterMySingleInst();
      OleInitialize(nullptr);
      InitPIDLGlobals();
      UpdateFileFolderTexts();
      InitSkinsHelper();
      RegisterMainWindowCommands();
      return true;
    }();
    (void)Once;
    CreateDirectoryW((Dir / L"prog").c_str(), nullptr);
    CreateDirectoryW((Dir / L"appdata").c_str(), nullptr);
    InitSettingsPathsAt(Dir / L"prog\\", Dir / L"appdata");
    Root = Dir / L"data";
    for (const wchar_t* F : {L"", L"\\Alpha", L"\\Beta"}) CreateDirectoryW((Root + F).c_str(), nullptr);
    General::ShowOldToolbars = false;
    General::ShowRibbonExpanded = true;
  }
  void TearDown() override {
    Window.reset();
    SkinManager().SetSkin(L"Default");
    Pump();
  }
  void Start() {
    RootPaths::CheminLV1.clear();
    RootPaths::CheminLV2.clear();
    LeftPane = TPaneSettings{};
    RightPane = TPaneSettings{};
    // The thumb flow (an OpenGL view) only where a test asks for it.
    LeftPane.ThumbFlowVisible = ThumbFlow;
    RightPane.ThumbFlowVisible = false;
    Window = std::make_unique<TfrmMainGui>(nullptr);
    delete Splash;
    Splash = nullptr;
    ASSERT_TRUE(ShowAndWait(*Window));
    Pump();
  }
  // Focuses the left pane's list on its item of that name; its row, -1 when the pane has none.
  int FocusLeftItem(const std::wstring& Name) {
    TFrmLVControler* L = Window->Frame21->MyFrmLVControler;
    int Row = -1;
    for (int i = 0; i < L->Count(); ++i)
      if (L->ItemDisplayName(i) == Name) Row = i;
    if (Row < 0) return Row;
    Window->Frame21->frmLVSyncsManager1->CurrentListView()->SetFocus();
    if (!PumpUntil([&] { return Window->FrmLVFocused == Window->Frame21; })) return -1;
    L->SetFocusedItem(Row);
    return Row;
  }
  TMainCommands* Commands() {
    for (auto& E : Window->Extensions())
      if (auto* C = dynamic_cast<TMainCommands*>(E.get())) return C;
    return nullptr;
  }
  qztest::TempDir Dir;
  std::wstring Root;
  std::unique_ptr<TfrmMainGui> Window;
  bool ThumbFlow = false;  // the left pane's thumb flow at the start (first start: on)
};

TEST_F(MainCommandsTest, TheRibbonAndActionsWorkOnTheFocusedPane) {
  Start();
  TMainCommands* C = Commands();
  ASSERT_NE(C, nullptr);
  TMainCommandBars* B = C->Bars();
  EXPECT_TRUE(B->tcRibbon->Visible());
  EXPECT_FALSE(B->tbMainMenu->Visible());
  EXPECT_EQ(B->tcRibbon->Top(), 0);  // above the other bars
  for (const wchar_t* F : {L"\\Alpha\\a.txt", L"\\Beta\\b1.txt", L"\\Beta\\b2.txt"})
    CloseHandle(CreateFileW((Root + F).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  Window->Frame21->ChangePath(Root + L"\\Alpha");
  Window->Frame22->ChangePath(Root + L"\\Beta");
  Pump();
  Window->Frame22->frmLVSyncsManager1->CurrentListView()->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Window->FrmLVFocused == Window->Frame22; }));
  EXPECT_TRUE(C->Actions()->Find(L"ActGoUpDir")->Enabled());
  C->Actions()->Find(L"ActGoUpDir")->Execute();
  EXPECT_TRUE(PumpUntil([&] { return Window->Frame22->FPath == Root; }));
  EXPECT_EQ(Window->Frame21->FPath, Root + L"\\Alpha");
  // A key right after a click into the other pane, before the window was idle again (a busy
  // machine, a fast hand): Ctrl+A selects in the pane that now has the focus.
  Window->Frame21->frmLVSyncsManager1->CurrentListView()->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Window->FrmLVFocused == Window->Frame21; }));
  Window->Frame22->frmLVSyncsManager1->CurrentListView()->SetFocus();
  C->Actions()->Find(L"ActSelAllItems")->Execute();
  EXPECT_EQ(Window->FrmLVFocused, Window->Frame22);
  EXPECT_EQ(Window->Frame22->MyFrmLVControler->NbrOfSelectedItems(), 2);
  EXPECT_EQ(Window->Frame21->MyFrmLVControler->NbrOfSelectedItems(), 0);
  C->Actions()->Find(L"ActDeselAll")->Execute();
  // The ribbon's side items follow the right pane.
  EXPECT_EQ(B->popVM[0]->Action(), C->Actions()->Find(L"ActReportR"));
  // Duplicate pane: the focused pane goes where the other one is.
  C->Actions()->Find(L"ActLeftIsRight")->Execute();
  EXPECT_TRUE(PumpUntil([&] { return Window->Frame22->FPath == Root + L"\\Alpha"; }));
  // The close-to-tray switch is the window's too.
  General::PutInSysTrayOnClose = false;
  C->Actions()->Find(L"ActCloseToTray")->Execute();
  EXPECT_TRUE(Window->CloseToTray);
  C->Actions()->Find(L"ActCloseToTray")->Execute();
  EXPECT_FALSE(Window->CloseToTray);

  const std::wstring Shots = AppShotsFolder();
  if (!Shots.empty()) {
    for (const wchar_t* Skin : {L"Default", L"Dark"}) {
      ASSERT_TRUE(SkinManager().SetSkin(Skin));
      Pump();
      EXPECT_TRUE(SaveScreenshot(GetDesktopWindow(), Shots + L"\\main-ribbon-" + Skin + L".png"));
    }
    B->itSwitchToMenuUIClick();
    Pump();
    EXPECT_TRUE(SaveScreenshot(GetDesktopWindow(), Shots + L"\\main-menu-Dark.png"));
  }
}

TEST_F(MainCommandsTest, HiddenRibbonPagesGetTheirWindowsWhenFirstShown) {
  Start();
  TMainCommandBars* B = Commands()->Bars();
  ASSERT_EQ(B->ActiveTabNumber(), 1);
  TSpTBXToolbar* Bars[] = {B->tbSimpRibHome, B->tbSimpRibManage, B->tbSimpRibSelection, B->tbSimpRibView,
                           B->tbSimpRibTools};
  ASSERT_TRUE(B->tbSimpRibHome->HandleAllocated());
  EXPECT_TRUE(IsWindowVisible(B->tbSimpRibHome->Handle()));
  for (int N = 2; N <= 5; ++N) {
    SCOPED_TRACE(N);
    TSpTBXToolbar* T = Bars[N - 1];
    EXPECT_FALSE(T->Parent()->HandleAllocated());
    EXPECT_FALSE(T->HandleAllocated());
    // Shown: the page and its bar are made, shown and laid out like the first page's.
    B->SetActiveTabNumber(N);
    Pump();
    ASSERT_TRUE(T->HandleAllocated());
    EXPECT_TRUE(IsWindowVisible(T->Handle()));
    EXPECT_FALSE(IsWindowVisible(B->tbSimpRibHome->Handle()));
    RECT Bar, Page;
    GetWindowRect(T->Handle(), &Bar);
    GetWindowRect(T->Parent()->Handle(), &Page);
    EXPECT_EQ(Bar.left, Page.left);
    EXPECT_EQ(Bar.top, Page.top);
    EXPECT_EQ(Page.right - Page.left, B->tcRibbon->Width());
    EXPECT_GT(T->Items()->Count(), 0);
  }
  B->SetActiveTabNumber(1);
  Pump();
  EXPECT_TRUE(IsWindowVisible(B->tbSimpRibHome->Handle()));
}

TEST_F(MainCommandsTest, CloseToTrayHidesTheWindowAndTheTrayMenuBringsItBack) {
  Start();
  TMainCommands* C = Commands();
  ASSERT_NE(C, nullptr);
  General::PutInSysTrayOnClose = false;
  C->Actions()->Find(L"ActCloseToTray")->Execute();
  ASSERT_TRUE(Window->CloseToTray);
  Window->Close();
  Pump();
  EXPECT_FALSE(IsWindowVisible(Window->Handle()));
  EXPECT_TRUE(Window->TrayIcon1->Visible());
  EXPECT_EQ(Window->TrayIcon1->PopupMenu, C->Bars()->popTray);
  C->Bars()->popTray->Items()->Items(0)->Click();  // "Open Quazelbrook"
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(Window->Handle()) != FALSE; }));
  EXPECT_FALSE(Window->TrayIcon1->Visible());
  C->Actions()->Find(L"ActCloseToTray")->Execute();
  EXPECT_FALSE(Window->CloseToTray);
}

// "Display pane toolbar" and "Display Central toolbar" of the options act when the options are
// applied and at the next start; a centre toolbar hidden by its own command stays hidden.
TEST_F(MainCommandsTest, ThePaneAndCentreToolbarOptionsActAtOnceAndAtTheNextStart) {
  Start();
  {
    TMainCommands* C = Commands();
    ASSERT_NE(C, nullptr);
    ASSERT_TRUE(C->Bars()->tbCenterActions->Visible());
    ASSERT_TRUE(C->Bars()->tbLeft->Visible());
    Files::ShowListToolbar = false;
    General::CentralToolBarVisible = false;
    Window->GetUserSettings(true);  // what the options dialog's OK runs
    EXPECT_FALSE(C->Bars()->tbLeft->Visible());
    EXPECT_FALSE(C->Bars()->tbRight->Visible());
    EXPECT_FALSE(C->Bars()->tbCenterActions->Visible());
    EXPECT_FALSE(C->Actions()->Find(L"ActShowHideCentreBar")->Checked());
    EXPECT_FALSE(C->Actions()->Find(L"ActShowLListTB")->Checked());
  }
  Window.reset();  // saves everything
  Pump();
  Start();
  {
    TMainCommands* C = Commands();
    EXPECT_FALSE(C->Bars()->tbLeft->Visible());
    EXPECT_FALSE(C->Bars()->tbRight->Visible());
    EXPECT_FALSE(C->Bars()->tbCenterActions->Visible());
    Files::ShowListToolbar = true;
    General::CentralToolBarVisible = true;
    Window->GetUserSettings(true);
    EXPECT_TRUE(C->Bars()->tbLeft->Visible());
    EXPECT_TRUE(C->Bars()->tbRight->Visible());
    EXPECT_TRUE(C->Bars()->tbCenterActions->Visible());
    // Hidden by its own command: kept so at the next start.
    C->Actions()->Find(L"ActShowHideCentreBar")->Execute();
    ASSERT_FALSE(C->Bars()->tbCenterActions->Visible());
  }
  Window.reset();
  Pump();
  Start();
  EXPECT_FALSE(Commands()->Bars()->tbCenterActions->Visible());
  EXPECT_TRUE(Commands()->Bars()->tbLeft->Visible());
}

TEST_F(MainCommandsTest, ToolbarsAndTheMenuChoiceComeBackAfterARestart) {
  Start();
  {
    TMainCommands* C = Commands();
    ASSERT_NE(C, nullptr);
    TAction* Centre = C->Actions()->Find(L"ActShowHideCentreBar");
    EXPECT_TRUE(Centre->Checked());
    Centre->Execute();
    EXPECT_FALSE(C->Bars()->tbCenterActions->Visible());
    C->Bars()->itSwitchToMenuUIClick();
  }
  Window.reset();  // saves everything
  Pump();
  TMemIniFile Ini(IniFolder + L"QZToolBars.ini");
  EXPECT_FALSE(Ini.ReadBool(L"tbCenterActions", L"Visible", true));
  EXPECT_TRUE(General::ShowOldToolbars);
  Start();
  TMainCommands* C = Commands();
  EXPECT_FALSE(C->Bars()->tbCenterActions->Visible());
  EXPECT_FALSE(C->Actions()->Find(L"ActShowHideCentreBar")->Checked());
  EXPECT_TRUE(C->Bars()->tbMainMenu->Visible());
  EXPECT_FALSE(C->Bars()->tcRibbon->Visible());
}

// The tools from the running window: compare and hash start a real process with the selected
// items (a small program that records its command line stands for the program itself), and F7
// opens the create-item dialog on the focused pane's folder.
TEST_F(MainCommandsTest, CompareAndHashStartProcessesOnTheSelectedItems) {
  Start();
  TMainCommands* C = Commands();
  ASSERT_NE(C, nullptr);
  for (const wchar_t* F : {L"\\Alpha\\one.txt", L"\\Alpha\\two.txt"})
    CloseHandle(CreateFileW((Root + F).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  Window->Frame21->ChangePath(Root + L"\\Alpha");
  Window->Frame22->ChangePath(Root + L"\\Beta");
  Pump();
  Window->Frame21->frmLVSyncsManager1->CurrentListView()->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Window->FrmLVFocused == Window->Frame21; }));
  TFrmLVControler* L = Window->Frame21->MyFrmLVControler;
  for (int i = 0; i < L->Count(); ++i)
    if (!L->ItemIsUpDirDotDot(i)) L->SetItemSelected(i, true);

  wchar_t Self[MAX_PATH];
  GetModuleFileNameW(nullptr, Self, MAX_PATH);
  const std::wstring Recorder = ExtractFilePath(Self) + L"qz_cmdline_recorder.exe";
  ASSERT_TRUE(FileExists(Recorder));
  C->Tools()->Launchers().Exe = Recorder;
  C->Tools()->Launchers().HashListFile = Dir / L"QZHash.lst";  // the hash tool would delete it
  const std::wstring Out = Dir / L"cmdline.txt";
  SetEnvironmentVariableW(L"QZ_RECORD_TO", Out.c_str());
  auto Recorded = [&](const wchar_t* Action) {
    DeleteFileW(Out.c_str());
    EXPECT_TRUE(C->Actions()->Find(Action)->Enabled()) << Action;
    C->Actions()->Find(Action)->Execute();
    EXPECT_TRUE(PumpUntil([&] { return FileExists(Out); })) << Action;
    std::wstring Text;
    // Shared for delete too: the recorder renames its file into place, and the handle of that
    // rename (delete access) can still be open when the name shows.
    HANDLE H = CreateFileW(Out.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    wchar_t Buf[2048] = {};
    DWORD N = 0;
    if (H == INVALID_HANDLE_VALUE) return L"<not opened: error " + std::to_wstring(GetLastError()) + L">";
    ReadFile(H, Buf, sizeof(Buf) - 2, &N, nullptr);
    CloseHandle(H);
    return std::wstring(Buf, N / 2);
  };
  const std::wstring A = Root + L"\\Alpha\\one.txt", B = Root + L"\\Alpha\\two.txt";
  std::wstring Line = Recorded(L"actDiff");
  EXPECT_NE(Line.find(L"-QZDiff \"" + A + L"\" \"" + B + L"\""), std::wstring::npos) << Line;
  Line = Recorded(L"actHash");
  EXPECT_NE(Line.find(L"-QZHash \""), std::wstring::npos) << UTF8Encode(Line);
  EXPECT_NE(Line.find(L"\"" + (Dir / L"QZHash.lst") + L"\""), std::wstring::npos) << Line;  // two items: the list
  SetEnvironmentVariableW(L"QZ_RECORD_TO", nullptr);
  EXPECT_TRUE(C->Actions()->Find(L"ActMakeDir")->Enabled());
}

// The favourites from the panes and the favourites bar: a pane's request adds its folder and
// shows the hidden bar, a click on the bar opens it in the focused pane, the bar's menu actions
// add, invert, remove and prune, and the list is in "QZFavorites.ini" after a restart.
TEST_F(MainCommandsTest, FavouritesFromThePanesAndTheBarSurviveARestart) {
  Start();
  TMainCommands* C = Commands();
  ASSERT_NE(C, nullptr);
  TMainCommandBars* B = C->Bars();
  B->tbFavTabs->SetVisible(false);
  Window->Frame21->ChangePath(Root + L"\\Alpha");
  Window->Frame22->ChangePath(Root + L"\\Beta");
  Pump();
  // A first run has the default favourites; the test starts from none.
  C->Actions()->Find(L"ActDeleteAll")->Execute();
  ASSERT_EQ(Window->MyQZFavList->Count(), 0);
  B->tbFavTabs->SetVisible(false);
  ASSERT_TRUE(Window->Frame21->OnQueryAddToFavorites);
  Window->Frame21->OnQueryAddToFavorites(Window->Frame21, Window->Frame21->FullPIDL(), L"Alpha");
  ASSERT_EQ(Window->MyQZFavList->Count(), 1);
  EXPECT_TRUE(B->tbFavTabs->Visible()) << "the first favourite shows the bar";
  ASSERT_EQ(B->tbFavTabs->Items()->Count(), 2);
  EXPECT_EQ(B->tbFavTabs->Items()->Items(1)->Caption(), L"Alpha");
  EXPECT_NE(TMemIniFile(IniFolder + L"QZFavorites.ini").ReadString(L"Favorites", L"Alias0", L""), L"")
      << "saved when added";
  // A click on the bar's button opens the favourite in the focused (right) pane.
  Window->Frame22->frmLVSyncsManager1->CurrentListView()->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Window->FrmLVFocused == Window->Frame22; }));
  const RECT R = B->tbFavTabs->ItemRect(B->tbFavTabs->Items()->Items(1));
  POINT P{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
  ClientToScreen(B->tbFavTabs->Handle(), &P);
  ClickAt(P);
  EXPECT_TRUE(PumpUntil([&] { return Window->Frame22->FPath == Root + L"\\Alpha"; }))
      << UTF8Encode(Window->Frame22->FPath);

  // The bar's menu actions (the menu's Tag is the favourite it opened on).
  EXPECT_TRUE(C->Actions()->Find(L"ActAddRightPathToFav")->Enabled());
  Window->Frame22->ChangePath(Root + L"\\Beta");
  Pump();
  C->Actions()->Find(L"ActAddRightPathToFav")->Execute();
  ASSERT_EQ(Window->MyQZFavList->Count(), 2);
  EXPECT_EQ(Window->MyQZFavList->GetAlias(1), L"Beta");
  C->Actions()->Find(L"ActInvertSort")->Execute();
  EXPECT_EQ(Window->MyQZFavList->GetAlias(0), L"Beta");
  EXPECT_EQ(B->tbFavTabs->Items()->Items(1)->Caption(), L"Beta");
  B->PopUpFav->Tag = 1;  // Alpha
  C->Actions()->Find(L"ActOpenThisItem")->Execute();
  EXPECT_TRUE(PumpUntil([&] { return Window->Frame22->FPath == Root + L"\\Alpha"; }));
  C->Actions()->Find(L"ActDeleteThisItem")->Execute();
  ASSERT_EQ(Window->MyQZFavList->Count(), 1);
  EXPECT_EQ(Window->MyQZFavList->GetAlias(0), L"Beta");
  C->Actions()->Find(L"ActAddLeftPathToFav")->Execute();
  ASSERT_EQ(Window->MyQZFavList->Count(), 2);
  // A favourite whose folder is gone is pruned; the other stays.
  Window->Frame22->ChangePath(Root);
  Pump();
  ASSERT_TRUE(RemoveDirectoryW((Root + L"\\Beta").c_str()));
  C->Actions()->Find(L"ActDeleteUnexistingPaths")->Execute();
  ASSERT_EQ(Window->MyQZFavList->Count(), 1);
  EXPECT_EQ(Window->MyQZFavList->GetAlias(0), L"Alpha");
  // The Navigate menu lists them.
  B->MainMenuClick(5);
  ASSERT_EQ(B->itFavorites->Count(), 1);
  EXPECT_EQ(B->itFavorites->Items(0)->Caption(), L"0 Alpha");

  Window.reset();
  Pump();
  Start();
  TMainCommands* C2 = Commands();
  ASSERT_EQ(Window->MyQZFavList->Count(), 1);
  EXPECT_EQ(Window->MyQZFavList->GetAlias(0), L"Alpha");
  EXPECT_EQ(C2->Bars()->tbFavTabs->Items()->Items(1)->Caption(), L"Alpha");
  C2->Actions()->Find(L"ActDeleteAll")->Execute();
  EXPECT_EQ(Window->MyQZFavList->Count(), 0);
  EXPECT_EQ(C2->Bars()->tbFavTabs->Items()->Count(), 1);
}

// Settings that the window applies at once and at the next start: "Sort folders", "Sort with
// Logical Order", the folder tabs' place, grid lines, the skin and the thumb flow.
TEST_F(MainCommandsTest, SwitchesApplyAtOnceAndHoldAfterARestart) {
  ThumbFlow = true;
  Start();
  TMainCommands* C = Commands();
  ASSERT_NE(C, nullptr);
  // At first start the left pane shows its thumb flow, the right one not.
  ASSERT_TRUE(PumpUntil([&] { return C->Actions()->Find(L"ActFlowL")->Checked(); }));
  EXPECT_NE(Window->Frame21->AlternativeFrmLV(), nullptr);
  EXPECT_EQ(Window->Frame22->AlternativeFrmLV(), nullptr);
  C->Actions()->Find(L"ActReportL")->Execute();
  EXPECT_FALSE(C->Actions()->Find(L"ActFlowL")->Checked());
  EXPECT_TRUE(Window->Frame21->bSortWithLogicalOrder);
  EXPECT_EQ(Window->Frame21->bSortFolders, Files::SortFolders);
  TAction* Sort = C->Actions()->Find(L"ActSortFolder");
  const bool Was = Sort->Checked();
  Sort->Execute();
  EXPECT_EQ(Window->Frame21->bSortFolders, !Was);
  EXPECT_EQ(Window->Frame22->bSortFolders, !Was);
  C->Actions()->Find(L"ActSortWithLogicalOrder")->Execute();
  EXPECT_FALSE(Window->Frame22->bSortWithLogicalOrder);
  TAction* Bottom = C->Actions()->Find(L"ActFolderTabBottom");
  EXPECT_TRUE(Bottom->Checked());
  EXPECT_EQ(Window->Frame21->TCFolderTabs->TabPosition(), ttpBottom);
  Bottom->Execute();
  EXPECT_EQ(Window->Frame21->TCFolderTabs->TabPosition(), ttpTop);
  EXPECT_EQ(Window->Frame22->TCFolderTabs->TabPosition(), ttpTop);
  ASSERT_TRUE(SkinManager().SetSkin(L"Dark"));
  EXPECT_EQ(TMemIniFile(SettingsFileName).ReadString(L"General", L"LastTheme", L""), L"Dark") << "stored at once";
  C->Actions()->Find(L"ActFlowR")->Execute();
  EXPECT_NE(Window->Frame22->AlternativeFrmLV(), nullptr);
  Window.reset();
  Pump();
  {
    TMemIniFile Ini(SettingsFileName);
    Ini.WriteBool(L"General", L"GridLine", true);
    Ini.UpdateFile();
  }
  SkinManager().SetSkin(L"Default");
  // The saved folders and panes are read again, as a new run does.
  LoadSettings(SettingsFileName);
  Window = std::make_unique<TfrmMainGui>(nullptr);
  delete Splash;
  Splash = nullptr;
  ASSERT_TRUE(ShowAndWait(*Window));
  C = Commands();
  EXPECT_EQ(Window->Frame21->bSortFolders, !Was);
  EXPECT_EQ(C->Actions()->Find(L"ActSortFolder")->Checked(), !Was);
  EXPECT_FALSE(Window->Frame21->bSortWithLogicalOrder);
  EXPECT_FALSE(C->Actions()->Find(L"ActFolderTabBottom")->Checked());
  EXPECT_EQ(Window->Frame22->TCFolderTabs->TabPosition(), ttpTop);
  EXPECT_TRUE(Window->Frame21->ShowGridLines);
  EXPECT_EQ(SkinManager().CurrentSkinName(), L"Dark");
  ASSERT_TRUE(PumpUntil([&] { return C->Actions()->Find(L"ActFlowR")->Checked(); }));
  EXPECT_FALSE(C->Actions()->Find(L"ActFlowL")->Checked());
  EXPECT_EQ(Window->Frame21->AlternativeFrmLV(), nullptr);
  EXPECT_NE(Window->Frame22->AlternativeFrmLV(), nullptr);
}

// The thumb flow draws with OpenGL on a thread of its own while the window that holds it is
// shown, laid out and activated; under Wine the two threads could block each other for good.
// The window with the thumb flow open starts and closes again and again; every start shows the
// window and draws the covers.
TEST_F(MainCommandsTest, TheWindowStartsWithTheThumbFlowOpenTimeAfterTime) {
  ThumbFlow = true;
  for (int Round = 1; Round <= 10; ++Round) {
    SCOPED_TRACE(Round);
    Start();
    auto Flow = [&] { return dynamic_cast<TfrmLVAlterCoverFlow*>(Window->Frame21->AlternativeFrmLV()); };
    ASSERT_TRUE(PumpUntil([&] { return Flow() && Flow()->fc; }));
    ASSERT_TRUE(Flow()->GLAvailable()) << "no OpenGL context";
    ASSERT_TRUE(PumpUntil([&] { return Flow()->fc->Thread().fFramesDrawn >= 10; }));
    // A resize of the window while it draws.
    Window->SetBounds(Window->Left(), Window->Top(), Window->Width() - 40 * (Round % 2), Window->Height());
    ASSERT_TRUE(PumpUntil([&] { return Flow()->fc->Thread().fFramesDrawn >= 20; }));
    Window.reset();
    Pump();
  }
}

// The thumb flow's covers reach the screen: a folder of red pictures opened in the left pane, the
// flow's area read back through GDI shows red covers (the pictures' thumbnails) and is what the
// renderer drew, not what lay there before (the list's rows).
TEST_F(MainCommandsTest, TheThumbFlowShowsThePicturesOfAFolder) {
  const std::wstring Pics = Root + L"\\Pictures";
  CreateDirectoryW(Pics.c_str(), nullptr);
  for (int i = 0; i < 4; ++i) {
    TBitmap Picture;
    Picture.SetSize(160, 120);
    Picture.Canvas().Brush().SetColor(RGB(230, 0, 0));
    Picture.Canvas().FillRect(RECT{0, 0, 160, 120});
    ASSERT_TRUE(Picture.SaveToFile(Pics + L"\\red" + std::to_wstring(i) + L".bmp"));
  }
  ThumbFlow = true;
  Start();
  auto Flow = [&] { return dynamic_cast<TfrmLVAlterCoverFlow*>(Window->Frame21->AlternativeFrmLV()); };
  ASSERT_TRUE(PumpUntil([&] { return Flow() && Flow()->fc; }));
  ASSERT_TRUE(Flow()->GLAvailable()) << "no OpenGL context";
  Window->Frame21->ChangePath(Pics);
  const HWND Area = Flow()->pnlCoverFlow->Handle();
  EXPECT_TRUE(PumpUntil([&] { return qztest::RedPixels(WindowPixels(Area)) > 400; }))
      << qztest::RedPixels(WindowPixels(Area)) << " red pixels";
  EXPECT_TRUE(PumpUntil([&] { return qztest::ScreenMatchesFrame(*Flow()->fc, Area) > 0.98; }))
      << qztest::ScreenMatchesFrame(*Flow()->fc, Area);
  EXPECT_GT(qztest::DistinctColours(WindowPixels(Area)), 20u);
  const std::wstring Shots = AppShotsFolder();
  if (!Shots.empty()) {
    EXPECT_TRUE(SaveScreenshot(GetDesktopWindow(), Shots + L"\\main-thumbflow.png"));
  }
}

// SaveAll stores what its flags name: the favourites with 0x2000000, the tabs of one side with
// 0x200000 or 0x400000.
TEST_F(MainCommandsTest, SaveAllStoresWhatItsFlagsName) {
  Start();
  const std::wstring Favs = IniFolder + L"QZFavorites.ini";
  DeleteFileW(Favs.c_str());
  Window->Frame21->ChangePath(Root + L"\\Alpha");
  Pump();
  while (Window->MyQZFavList->Count() > 0) Window->MyQZFavList->DeleteFavItem(0);
  Window->MyQZFavList->AddFav(Window->Frame21->FullPIDL(), L"", L"Alpha");
  Window->SaveAll(saLeftTabs);
  EXPECT_FALSE(FileExists(Favs));
  TMemIniFile Settings(SettingsFileName);
  EXPECT_TRUE(Settings.SectionExists(Window->Frame21->TabFolderSection()));
  EXPECT_FALSE(Settings.SectionExists(Window->Frame22->TabFolderSection()));
  Window->SaveAll(saFavoritesAndAppBar);
  EXPECT_EQ(TMemIniFile(Favs).ReadString(L"Favorites", L"Alias0", L""), L"Alpha");
}

// The search from the main window: Ctrl+F opens a search sheet on the focused pane's side with
// the pane's folder; Esc closes it again and the side shows its exploration pane.
TEST_F(MainCommandsTest, CtrlFOpensTheSearchSheetAndEscClosesIt) {
  Start();
  TMainCommands* C = Commands();
  Window->Frame22->ChangePath(Root + L"\\Alpha");
  Pump();
  Window->Frame22->frmLVSyncsManager1->CurrentListView()->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Window->FrmLVFocused == Window->Frame22; }));
  ASSERT_TRUE(C->Actions()->Find(L"ActSearchForShellItem")->Enabled());
  PressKey('F', ssCtrl);
  ASSERT_TRUE(PumpUntil([&] { return Window->PcRight->ActivePage()->Name() == L"PcRight_QZSearch"; }));
  TFrame2* Search = nullptr;
  for (int i = 0; i < Window->PcRight->ActivePage()->ControlCount(); ++i)
    if (auto* F = dynamic_cast<TFrame2*>(Window->PcRight->ActivePage()->Controls(i))) Search = F;
  ASSERT_NE(Search, nullptr);
  EXPECT_TRUE(Search->FSearchMode);
  ASSERT_NE(Search->pnlSearch, nullptr);
  EXPECT_EQ(Search->pnlSearch->edFolderList->Text(), Root + L"\\Alpha");
  // The left pane's opposite is the search pane now.
  EXPECT_TRUE(PumpUntil([&] { return Window->FrmLVFocused == Search; }));
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return Window->PcRight->ActivePage() == Window->RExploration; }));
  EXPECT_EQ(Window->PcRight->PageCount(), 2);
  EXPECT_NE(Window->FrmLVFocused, Search);
}

// A command run right after the focus went into the other pane, before the window was idle
// again, acts on the pane that has the focus now: Ctrl+F's search opens on the right side.
TEST_F(MainCommandsTest, ACommandRightAfterAClickActsOnThePaneClicked) {
  Start();
  Window->Frame21->ChangePath(Root);
  Window->Frame22->ChangePath(Root + L"\\Alpha");
  Pump();
  ASSERT_GE(FocusLeftItem(L"Alpha"), 0);
  ASSERT_EQ(Window->FrmLVFocused, Window->Frame21);
  // The focus moves with no message handled in between (a key that was already queued).
  SetFocus(Window->Frame22->frmLVSyncsManager1->CurrentListView()->Handle());
  Window->ActSearchForShellItemExecute();
  EXPECT_EQ(Window->PcRight->ActivePage()->Name(), L"PcRight_QZSearch");
  EXPECT_NE(Window->PCLeft->ActivePage()->Name(), L"PCLeft_QZSearch");
}

// F3 and Shift+F3 show files in viewer processes of the program: the preview on the other side
// follows the focused file, Esc closes it, the viewers menu lists the viewer in its own window,
// a rename closes the viewer of that file, and a viewer killed from outside leaves the window
// working and its preview sheet empty.
// The share of dark pixels on the screen (not in a window: what the X server shows) in the upper
// left part of a preview sheet's text area. The viewer shows files of "M"s there, which darken a
// good part of it; the sheet itself, or a pane over the viewer, leaves it light.
double DarkShareOnScreen(TWinControl* Sheet) {
  RECT R{0, 0, std::min(Sheet->ClientWidth(), 320), std::min(Sheet->ClientHeight(), 200)};
  R.top = 60;  // below the viewer's toolbar
  MapWindowPoints(Sheet->Handle(), nullptr, reinterpret_cast<POINT*>(&R), 2);
  std::vector<DWORD> Pixels = WindowPixels(GetDesktopWindow(), false, &R);
  size_t Dark = 0;
  for (DWORD P : Pixels) Dark += ((P >> 16 & 0xFF) + (P >> 8 & 0xFF) + (P & 0xFF)) < 3 * 0x60;
  return Pixels.empty() ? 0.0 : static_cast<double>(Dark) / static_cast<double>(Pixels.size());
}

TEST_F(MainCommandsTest, QuickViewsRunInViewerProcesses) {
  std::string Ms;
  for (int i = 0; i < 40; ++i) Ms += std::string(60, 'M') + "\r\n";
  for (const wchar_t* F : {L"\\Alpha\\one.txt", L"\\Alpha\\two.txt"}) qztest::WriteAll(Root + F, Ms);
  Start();
  TMainCommands* C = Commands();
  TQZListerManager& M = Window->Viewers();
  M.ViewerExe = qztest::ExeFolder() + L"Quazelbrook.exe";
  C->Actions()->Find(L"ActReportL")->Execute();
  Window->Frame21->ChangePath(Root + L"\\Alpha");
  Window->Frame22->ChangePath(Root + L"\\Beta");
  Pump();
  TFrmLVControler* L = Window->Frame21->MyFrmLVControler;
  auto RowOf = [&](const wchar_t* Name) {
    for (int i = 0; i < L->Count(); ++i)
      if (L->ItemDisplayName(i) == Name) return i;
    return -1;
  };
  auto FocusLeftOn = [&](const wchar_t* Name) {
    // The user comes back to the window (a viewer in its own window has the foreground).
    SetForegroundWindow(Window->Handle());
    Window->Frame21->frmLVSyncsManager1->CurrentListView()->SetFocus();
    PumpUntil([&] { return Window->FrmLVFocused == Window->Frame21; });
    L->SetFocusedItem(RowOf(Name));
    Pump();
  };
  auto Title = [&](TWinControl* Host) {
    const int i = M.ContainedChildIdx(Host);
    return i < 0 ? std::wstring(L"-") : M.GetProcessMainformTitle(i);
  };
  ASSERT_GE(RowOf(L"one.txt"), 0);
  // Away from the screen's corner: a viewer drawn at the wrong place shows.
  SetWindowPos(Window->Handle(), nullptr, 70, 50, 1160, 940, SWP_NOZORDER);
  Pump();
  FocusLeftOn(L"one.txt");
  ASSERT_TRUE(C->Actions()->Find(L"ActQuickView")->Enabled());
  PressKey(VK_F3, ssShift);
  ASSERT_TRUE(PumpUntil([&] { return Window->PcRight->ActivePage() == Window->RVisual; }));
  ASSERT_TRUE(PumpUntil(
      [&] { return M.IsProcessEmbedded(M.ContainedChildIdx(Window->RVisual)) && Title(Window->RVisual) == L"one.txt"; },
      30000));
  EXPECT_EQ(Window->EmbeddedViewFilePathLeft, Root + L"\\Alpha\\one.txt");
  // What the screen shows in the sheet is the viewer's text: when it opens, once the focus is
  // back in the window, and once the main window is brought to the front again.
  auto PreviewOnScreen = [&](const wchar_t* Shot) {
    // Twice, a moment apart (the viewer draws nothing for a moment while it opens a file; a
    // viewer left behind the window stays so).
    const bool Shown = PumpUntil(
        [&] {
          if (DarkShareOnScreen(Window->RVisual) <= 0.12) return false;
          PumpFor(400);
          return DarkShareOnScreen(Window->RVisual) > 0.12;
        },
        15000);
    if (const std::wstring Shots = AppShotsFolder(); !Shots.empty())
      SaveScreenshot(GetDesktopWindow(), Shots + L"\\" + Shot + L".png");
    return Shown;
  };
  EXPECT_TRUE(PreviewOnScreen(L"main-preview")) << DarkShareOnScreen(Window->RVisual);
  // The window keeps the keyboard: the arrow keys move in the pane, and the preview follows.
  EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == Window->Handle(); })) << ForegroundWindowText();
  PumpFor(1000);  // the focus comes back to the pane after the quick view
  EXPECT_TRUE(PreviewOnScreen(L"main-preview-focus-back")) << DarkShareOnScreen(Window->RVisual);
  EXPECT_EQ(Window->FrmLVFocused, Window->Frame21);
  PressKey(VK_DOWN);
  EXPECT_TRUE(PumpUntil([&] { return Title(Window->RVisual) == L"two.txt"; }, 20000));
  SetWindowPos(Window->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(Window->Handle());
  Window->Frame21->frmLVSyncsManager1->CurrentListView()->SetFocus();
  EXPECT_TRUE(PreviewOnScreen(L"main-preview-window-to-front")) << DarkShareOnScreen(Window->RVisual);
  // Minimised, the window takes its preview along; restored, the preview is back over it.
  HWND Shown = M.ProcessList()[0]->ProcessMainformHandle;
  ShowWindow(Window->Handle(), SW_MINIMIZE);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(Shown); }));
  ShowWindow(Window->Handle(), SW_RESTORE);
  SetForegroundWindow(Window->Handle());
  EXPECT_TRUE(PreviewOnScreen(L"main-preview-restored")) << DarkShareOnScreen(Window->RVisual);
  // The preview follows the focus (the pane's focus notice), in the same process.
  const DWORD Pid = M.ProcessList()[0]->ProcessId;
  FocusLeftOn(L"two.txt");
  Window->FollowFocusedItem(Window->Frame21, static_cast<unsigned>(RowOf(L"two.txt")));
  EXPECT_TRUE(PumpUntil([&] { return Title(Window->RVisual) == L"two.txt"; }, 20000));
  EXPECT_TRUE(PreviewOnScreen(L"main-preview-followed")) << DarkShareOnScreen(Window->RVisual);
  ASSERT_EQ(M.ProcessList().size(), 1u);
  EXPECT_EQ(M.ProcessList()[0]->ProcessId, Pid);
  // Esc: the right side shows its exploration sheet; the viewer stays, showing nothing.
  PumpFor(1000);  // the focus comes back to the pane after the quick view
  FocusLeftOn(L"two.txt");
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return Window->PcRight->ActivePage() == Window->RExploration; }));
  ASSERT_EQ(M.ProcessList().size(), 1u);
  EXPECT_EQ(M.ProcessList()[0]->EmbedFilename, L"");
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(M.ProcessList()[0]->ProcessMainformHandle); }));
  EXPECT_TRUE(Window->EmbeddedViewFilePathLeft.empty());
  // The window comes to the front while the preview is closed, and another program keeps a
  // window of its own on top of every other (away from the preview): the preview opened again
  // still comes over the window.
  SetForegroundWindow(Window->Handle());
  SetWindowPos(Window->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  Pump();
  HWND OnTop = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"on top",
                               WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 60, 40, nullptr, nullptr, nullptr, nullptr);
  Pump();
  FocusLeftOn(L"two.txt");
  PressKey(VK_F3, ssShift);
  ASSERT_TRUE(PumpUntil([&] { return Window->PcRight->ActivePage() == Window->RVisual; }));
  EXPECT_TRUE(PreviewOnScreen(L"main-preview-under-a-topmost-window")) << DarkShareOnScreen(Window->RVisual);
  DestroyWindow(OnTop);
  PumpFor(1000);
  FocusLeftOn(L"two.txt");
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return Window->PcRight->ActivePage() == Window->RExploration; }));

  // F3: a viewer in its own window, listed in the viewers menu.
  FocusLeftOn(L"two.txt");
  PressKey(VK_F3);
  ASSERT_TRUE(
      PumpUntil([&] { return M.ProcessList().size() == 2 && M.GetProcessMainformTitle(1) == L"two.txt"; }, 30000))
      << M.ProcessList().size() << " viewers, focus " << (Window->FrmLVFocused == Window->Frame21) << ", foreground "
      << (GetForegroundWindow() == Window->Handle()) << ", title " << UTF8Encode(M.GetProcessMainformTitle(1));
  C->ViewersChanged();
  TTBCustomItem* Menu = C->Bars()->itViewers;
  ASSERT_EQ(Menu->Count(), 3);
  EXPECT_EQ(Menu->Items(2)->Caption(), L"two.txt");
  EXPECT_EQ(Menu->Items(2)->Hint(), Root + L"\\Alpha\\two.txt");
  // Renaming two.txt closes that viewer; the embedded one stays for the next quick view.
  FocusLeftOn(L"two.txt");
  Window->PaneChanged(Window->Frame21, pcBeforeRename, true);
  ASSERT_EQ(M.ProcessList().size(), 1u);
  EXPECT_TRUE(M.ProcessList()[0]->Embedded);

  // The embedded viewer killed while showing: the preview goes, the window goes on.
  FocusLeftOn(L"two.txt");
  PressKey(VK_F3, ssShift);
  ASSERT_TRUE(PumpUntil(
      [&] { return Window->PcRight->ActivePage() == Window->RVisual && Title(Window->RVisual) == L"two.txt"; }, 30000));
  HWND Viewer = M.ProcessList()[0]->ProcessMainformHandle;
  TerminateProcess(M.ProcessList()[0]->Process, 9);
  EXPECT_TRUE(PumpUntil([&] { return M.ProcessList().empty(); }));
  EXPECT_TRUE(PumpUntil([&] { return Window->PcRight->ActivePage() == Window->RExploration; }));
  EXPECT_FALSE(IsWindow(Viewer));
  EXPECT_EQ(GetWindow(Window->RVisual->Handle(), GW_CHILD), nullptr);
  C->ViewersChanged();
  EXPECT_EQ(C->Bars()->itViewers->Count(), 2);
  C->Actions()->Find(L"ActGoUpDir")->Execute();
  EXPECT_TRUE(PumpUntil([&] { return Window->Frame21->FPath == Root; }));
}

// The everyday keys on ordinary files: F2 renames in place, Ctrl+C and Ctrl+V copy through the
// clipboard into the other pane's folder, Ctrl+T opens a tab, Backward is enabled after the
// first navigation, and the history menu lists the visited folders.
TEST_F(MainCommandsTest, EverydayKeysWorkOnOrdinaryFiles) {
  CloseHandle(CreateFileW((Root + L"\\Alpha\\one.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  Start();
  TMainCommands* C = Commands();
  C->Actions()->Find(L"ActReportL")->Execute();
  Window->Frame21->ChangePath(Root);
  Pump();
  Window->Frame21->ChangePath(Root + L"\\Alpha");
  Window->Frame22->ChangePath(Root + L"\\Beta");
  Pump();
  EXPECT_TRUE(C->Actions()->Find(L"ActBackwardL")->Enabled());
  TFrmLVControler* L = Window->Frame21->MyFrmLVControler;
  const int Row = FocusLeftItem(L"one.txt");
  ASSERT_GE(Row, 0);
  L->SetItemSelected(Row, true);
  Pump();
  for (const wchar_t* A : {L"ActRename", L"ActCutItems", L"ActCopyItems", L"ActPasteItems", L"actTCFNew"})
    EXPECT_TRUE(C->Actions()->Find(A)->Enabled()) << UTF8Encode(A);
  PressKey('C', ssCtrl);
  Pump();
  Window->Frame22->frmLVSyncsManager1->CurrentListView()->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Window->FrmLVFocused == Window->Frame22; }));
  PressKey('V', ssCtrl);
  EXPECT_TRUE(PumpUntil([&] { return FileExists(Root + L"\\Beta\\one.txt"); }, 20000));
  EXPECT_TRUE(FileExists(Root + L"\\Alpha\\one.txt"));
  // Ctrl+T: a second tab in the right pane.
  const int Tabs = Window->Frame22->TCFolderTabs->Count();
  Window->Frame22->frmLVSyncsManager1->CurrentListView()->SetFocus();
  Pump();
  PressKey('T', ssCtrl);
  EXPECT_TRUE(PumpUntil([&] { return Window->Frame22->TCFolderTabs->Count() == Tabs + 1; }));
  // F2 in the left pane: the rename box opens on the focused file.
  Window->Frame21->frmLVSyncsManager1->CurrentListView()->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Window->FrmLVFocused == Window->Frame21; }));
  PressKey(VK_F2);
  EXPECT_TRUE(PumpUntil([&] { return Window->Frame21->frmLVSyncsManager1->IsEditing(); }));
  PressKey(VK_ESCAPE);
  Pump();
  // The history menu (Ctrl+H) lists the visited folders, the current one checked; choosing one
  // goes there.
  std::vector<std::wstring> Captions;
  TSpTBXPopupMenu::TrackHook = [&](HMENU, POINT) -> UINT {
    TTBRootItem* Items = nullptr;
    for (int i = 0; i < Window->ComponentCount(); ++i)
      if (auto* M = dynamic_cast<TSpTBXPopupMenu*>(Window->Components(i)); M && M->Name() == L"popHistory")
        Items = M->Items();
    if (!Items) return 0;
    TTBCustomItem* Chosen = nullptr;
    for (int i = 0; i < Items->Count(); ++i) {
      Captions.push_back(Items->Items(i)->Caption() + (Items->Items(i)->Checked() ? L" *" : L""));
      if (Items->Items(i)->Hint() == Root) Chosen = Items->Items(i);
    }
    return Chosen ? SpMenuItemCommand(Chosen) : 0;
  };
  Window->Frame21->frmLVSyncsManager1->CurrentListView()->SetFocus();
  Pump();
  EXPECT_TRUE(C->Actions()->Find(L"ActHistory")->Enabled());
  PressKey('H', ssCtrl);
  Pump();
  TSpTBXPopupMenu::TrackHook = nullptr;
  EXPECT_NE(std::find(Captions.begin(), Captions.end(), Root + L"\\Alpha *"), Captions.end());
  EXPECT_NE(std::find(Captions.begin(), Captions.end(), Root), Captions.end());
  EXPECT_TRUE(PumpUntil([&] { return Window->Frame21->FPath == Root; }));
  // File > "New item" holds the new-item kinds after the first idle.
  EXPECT_GE(C->Bars()->itNewItem->Count(), 3);
}

// Every action of the table is enabled (with a pane focused on a folder with a file focused,
// history both ways) or waits for a window that is not in the build; the list is printed.
// Themes: "Dark" first, "Load from disk"; a language switch is stored at once; "Open item" lists
// the programs of a focused file only while the file is there.
TEST_F(MainCommandsTest, ThemesLanguagesAndOpenWith) {
  CloseHandle(CreateFileW((Root + L"\\Alpha\\one.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  Start();
  TMainCommands* C = Commands();
  ASSERT_NE(C, nullptr);
  TMainCommandBars* B = C->Bars();
  B->SpTBXSkinGroupItem1->Recreate();
  ASSERT_GT(B->SpTBXSkinGroupItem1->Count(), 1);
  EXPECT_EQ(B->SpTBXSkinGroupItem1->Items(0)->Caption(), L"Dark");
  EXPECT_NE(B->QZSkinFromDisk, nullptr);
  EXPECT_EQ(B->QZLanguages->Count(), GetLanguageCount() - 1);
  WriteIniIntegerRetrying(SettingsFileName, L"General", L"LanguageID", 1);
  Window->DKLCLanguageChanged();
  EXPECT_EQ(TMemIniFile(SettingsFileName).ReadInteger(L"General", L"LanguageID", 0),
            static_cast<int>(GetCurrentLangID()));

  Window->Frame21->ChangePath(Root + L"\\Alpha");
  Pump();
  ASSERT_GE(FocusLeftItem(L"one.txt"), 0);
  Pump();
  auto* Exec = dynamic_cast<TSpTBXSubmenuItem*>(B->itSimpRibExecuteShell);
  ASSERT_NE(Exec, nullptr);
  C->AssocHandlersInitPopup(Exec);
  EXPECT_GT(Exec->Count(), 0);  // at least the label and the system's Open With
  std::wstring Path;
  bool Abort = false;
  C->BeforeExecuteHandler(Path, Abort);
  EXPECT_FALSE(Abort);
  EXPECT_TRUE(EndsStr(L"one.txt", Path));
  DeleteFileW((Root + L"\\Alpha\\one.txt").c_str());
  C->BeforeExecuteHandler(Path, Abort);
  EXPECT_TRUE(Abort);  // the file went: the program is not run
  C->AssocHandlersInitPopup(Exec);
  EXPECT_EQ(Exec->Count(), 0);
}

TEST_F(MainCommandsTest, EveryActionIsEnabledOrWaitsForWorkNotBuilt) {
  CloseHandle(CreateFileW((Root + L"\\Alpha\\one.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  Start();
  TMainCommands* C = Commands();
  for (TFrame2* F : {Window->Frame21, Window->Frame22}) {
    F->ChangePath(Root);
    F->ChangePath(Root + L"\\Alpha");
    F->ChangePath(Root + L"\\Beta");
    F->tbHistPrevClick(nullptr);  // in Alpha, with a place behind and one ahead
  }
  Pump();
  Window->Frame21->frmLVSyncsManager1->CurrentListView()->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Window->FrmLVFocused == Window->Frame21; }));
  TFrmLVControler* L = Window->Frame21->MyFrmLVControler;
  for (int i = 0; i < L->Count(); ++i)
    if (L->ItemDisplayName(i) == L"one.txt") L->SetFocusedItem(i);
  Pump();
  C->Actions()->AMGeneralActions()->UpdateActions();
  // A row without work of its own nor of the window's waits for it: disabled, and it does nothing.
  std::string Report;
  for (const TMainActionDef& D : MainActionTable()) {
    TAction* A = C->Actions()->Find(D.Id);
    if (!D.Work.Own && !D.Work.Window) {
      Report += "  - `" + UTF8Encode(D.Name) + "` (\"" + UTF8Encode(D.Caption) + "\")\n";
      EXPECT_FALSE(A->Enabled()) << UTF8Encode(D.Name);
      A->Execute();  // does nothing
    } else {
      EXPECT_TRUE(A->Enabled()) << UTF8Encode(D.Name) << " is disabled";
    }
  }
  std::printf("actions waiting for work not built:\n%s", Report.c_str());
}

}  // namespace
