// The commands in the real main window: the ribbon over the panes, the actions on the focused
// pane, the toolbars' state kept in "QZToolBars.ini" across a restart. With QZ_APP_SHOTS naming a
// folder (a Unix path), pictures of the window with its ribbon in the default and the dark skin
// and with the classic menu are saved there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/commands/frmMainCommands.h"
#include "app/entry/UMySingleInst.h"
#include "app/mainwindow/SplashForm.h"
#include "AppShotsSupport.h"
#include "common/TestPaths.h"
#include "foundation/QuazelbrookSetting.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libQZPIDLFcts.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "models/frmLVControler.h"
#include "models/frmLVSyncs.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/ui/testing/GuiTest.h"
#include "tests/common/TempDir.h"

using namespace qzui_test;
using namespace GlobalSettings;

namespace {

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
    Window = std::make_unique<TfrmMainGui>(nullptr);
    delete Splash;
    Splash = nullptr;
    ASSERT_TRUE(ShowAndWait(*Window));
    Pump();
  }
  TMainCommands* Commands() {
    for (auto& E : Window->Extensions())
      if (auto* C = dynamic_cast<TMainCommands*>(E.get())) return C;
    return nullptr;
  }
  qztest::TempDir Dir;
  std::wstring Root;
  std::unique_ptr<TfrmMainGui> Window;
};


TEST_F(MainCommandsTest, TheRibbonAndActionsWorkOnTheFocusedPane) {
  Start();
  TMainCommands* C = Commands();
  ASSERT_NE(C, nullptr);
  TMainCommandBars* B = C->Bars();
  EXPECT_TRUE(B->tcRibbon->Visible());
  EXPECT_FALSE(B->tbMainMenu->Visible());
  EXPECT_EQ(B->tcRibbon->Top(), 0);  // above the other bars
  Window->Frame21->ChangePath(Root + L"\\Alpha");
  Window->Frame22->ChangePath(Root + L"\\Beta");
  Pump();
  Window->Frame22->frmLVSyncsManager1->CurrentListView()->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Window->FrmLVFocused == Window->Frame22; }));
  EXPECT_TRUE(C->Actions()->Find(L"ActGoUpDir")->Enabled());
  C->Actions()->Find(L"ActGoUpDir")->Execute();
  EXPECT_TRUE(PumpUntil([&] { return Window->Frame22->FPath == Root; }));
  EXPECT_EQ(Window->Frame21->FPath, Root + L"\\Alpha");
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
    HANDLE H = CreateFileW(Out.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    wchar_t Buf[2048] = {};
    DWORD N = 0;
    if (H != INVALID_HANDLE_VALUE) {
      ReadFile(H, Buf, sizeof(Buf) - 2, &N, nullptr);
      CloseHandle(H);
    }
    return std::wstring(Buf, N / 2);
  };
  const std::wstring A = Root + L"\\Alpha\\one.txt", B = Root + L"\\Alpha\\two.txt";
  std::wstring Line = Recorded(L"actDiff");
  EXPECT_NE(Line.find(L"-QZDiff \"" + A + L"\" \"" + B + L"\""), std::wstring::npos) << Line;
  Line = Recorded(L"actHash");
  EXPECT_NE(Line.find(L"-QZHash \""), std::wstring::npos) << Line;
  EXPECT_NE(Line.find(L"\"" + (Dir / L"QZHash.lst") + L"\""), std::wstring::npos) << Line;  // two items: the list
  SetEnvironmentVariableW(L"QZ_RECORD_TO", nullptr);
  EXPECT_TRUE(C->Actions()->Find(L"ActMakeDir")->Enabled());
}

}  // namespace
