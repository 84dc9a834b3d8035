// The main window for real: two panes over folders of a scratch folder, the settings it keeps
// across a restart (placement, splitter, pane folders, view styles, column order and widths),
// the start folder of each start mode, the focused pane and its opposite following real focus
// changes, the wheel routed to the pane under the mouse, and the events log.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/entry/UMySingleInst.h"
#include "app/mainwindow/SplashForm.h"
#include "app/mainwindow/frmMain.h"
#include "app/mainwindow/rules/frmMainRules.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/list/clsColumnHeaders.h"
#include "models/views/frmLVSyncs.h"
#include "panel/navigation/frmShellTree.h"
#include "panel/navigation/QZCrumbBar.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/rtl/IniFiles.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "platform/vtree/VirtualTrees.h"
#include "tests/common/TempDir.h"

namespace {

// What the commands and the operation dispatch see of the window: the calls, in order.
struct TRecorder {
  std::vector<std::wstring> Calls;
  std::vector<std::uint32_t> SaveFlags;
};
TRecorder* Recording = nullptr;

class TRecordingExtension : public TMainWindowExtension {
 public:
  void Attach(TfrmMainGui& W) override { Add(W.Frame21 && W.Frame22 ? L"Attach with panes" : L"Attach"); }
  void GetUserSettings(bool bUpdate) override { Add(bUpdate ? L"GetUserSettings(true)" : L"GetUserSettings(false)"); }
  void SaveAll(std::uint32_t Flags) override {
    if (Recording) Recording->SaveFlags.push_back(Flags);
  }
  void Escape() override { Add(L"Escape"); }
  void Idle(bool First) override {
    if (First) Add(L"first idle");
  }
  void UpdateRibbonForFocusedPane() override { Add(L"focused pane"); }
  void Detach() override { Add(L"Detach"); }

 private:
  static void Add(const std::wstring& S) {
    if (Recording) Recording->Calls.push_back(S);
  }
};

const bool ExtensionRegistered = [] {
  RegisterMainWindowExtension([](TfrmMainGui&) { return std::make_unique<TRecordingExtension>(); });
  return true;
}();

using qzui_test::Pump;
using qzui_test::PumpUntil;

void MakeFile(const std::wstring& Path) { qztest::WriteAll(Path, "x"); }

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    static const bool Once = [] {
      RegisterMySingleInst();
      OleInitialize(nullptr);
      InitPIDLGlobals();
      UpdateFileFolderTexts();
      return true;
    }();
    (void)Once;
    CreateDirectoryW((Dir / L"prog").c_str(), nullptr);
    CreateDirectoryW((Dir / L"appdata").c_str(), nullptr);
    InitSettingsPathsAt(Dir / L"prog\\", Dir / L"appdata");
    Root = Dir / L"data";
    for (const wchar_t* F : {L"", L"\\Alpha", L"\\Alpha\\Deep", L"\\Beta"})
      CreateDirectoryW((Root + F).c_str(), nullptr);
    for (int i = 0; i < 200; ++i) MakeFile(Root + L"\\Beta\\b" + std::to_wstring(1000 + i) + L".txt");
    MakeFile(Root + L"\\one.txt");
  }
  void TearDown() override {
    Window.reset();
    Pump();
  }
  // A start as a new process would make it: the settings globals at their defaults, then the
  // window reads the settings file.
  void Start() {
    Build();
    ASSERT_TRUE(qzui_test::ShowAndWait(*Window));
    Pump();
  }
  // The window built, not shown yet.
  void Build() {
    GlobalSettings::RootPaths::CheminLV1.clear();
    GlobalSettings::RootPaths::CheminLV2.clear();
    GlobalSettings::LeftPane = TPaneSettings{};
    GlobalSettings::RightPane = TPaneSettings{};
    Window = std::make_unique<TfrmMainGui>(nullptr);
    delete Splash;
    Splash = nullptr;
  }
  void Stop() {
    Window.reset();
    Pump();
  }
  void WriteSettings(const std::string& Text) {
    CreateDirectoryW(IniFolder.c_str(), nullptr);
    qztest::WriteAll(SettingsFileName, Text);
  }
  std::wstring Setting(const std::wstring& Section, const std::wstring& Key) {
    TMemIniFile Ini(SettingsFileName);
    return Ini.ReadString(Section, Key, L"<none>");
  }
  void FocusList(TFrame2* Pane) {
    Pane->frmLVSyncsManager1->CurrentListView()->SetFocus();
    Pump();
  }

  qztest::TempDir Dir;
  std::wstring Root;
  std::unique_ptr<TfrmMainGui> Window;
};

TEST_F(MainWindowTest, BuildsTwoPanesInTheirSheets) {
  Start();
  TfrmMainGui& W = *Window;
  ASSERT_TRUE(W.Frame21 && W.Frame22);
  EXPECT_EQ(W.Frame21->Name(), L"Frame21");
  EXPECT_EQ(W.Frame22->Name(), L"Frame22");
  EXPECT_TRUE(W.PCLeft->ContainsControl(W.Frame21));
  EXPECT_TRUE(W.PcRight->ContainsControl(W.Frame22));
  EXPECT_EQ(W.PCLeft->ActivePage(), W.LExploration);
  // With no settings the left pane opens the Desktop and the right one the Computer folder.
  EXPECT_TRUE(ILIsEqual(W.Frame21->FullPIDL(), DesktopPIDL));
  EXPECT_TRUE(ILIsEqual(W.Frame22->FullPIDL(), DrivesPIDL));
  // The single-instance class name, so that a second start finds this window.
  wchar_t Class[64] = {};
  GetClassNameW(W.Handle(), Class, 64);
  EXPECT_EQ(std::wstring(Class).rfind(L"Quazelbrook.", 0), 0u) << Class;
  // The panes share the width by "SplitterPercent" (50 by default).
  int L = W.PCLeft->Width(), R = W.PcRight->Width();
  EXPECT_LE(std::abs(L - R), 8) << L << " " << R;
}

// What no one sees at start is made when it is first needed: the windows of the closed tree and
// drive panes, of the other list views and of the size box, and the drop targets (registered at
// the first idle, once the window has painted). Each then works where it shows.
TEST_F(MainWindowTest, HiddenPartsAndDropTargetsComeWhenNeeded) {
  Build();
  for (TFrame2* P : {Window->Frame21, Window->Frame22}) {
    SCOPED_TRACE(P->Name());
    EXPECT_TRUE(P->frmLVSyncsManager1->CurrentListView()->HandleAllocated());
    EXPECT_FALSE(P->svTree->Content()->HandleAllocated());
    EXPECT_FALSE(P->frmShellTree1->HandleAllocated());
    EXPECT_FALSE(P->svDrives->Content()->HandleAllocated());
    EXPECT_FALSE(P->frmLVSyncsManager1->WinListView->HandleAllocated());
    EXPECT_FALSE(P->PanelInfoSizeDir->HandleAllocated());
    EXPECT_EQ(P->DropFileTarget1->Target(), nullptr);
  }
  // The events log and the preview sheets wait hidden without windows.
  for (TControl* C : {static_cast<TControl*>(Window->ErrorLog), static_cast<TControl*>(Window->Memo1),
                      static_cast<TControl*>(Window->LVisual), static_cast<TControl*>(Window->RVisual)}) {
    SCOPED_TRACE(C->Name());
    EXPECT_FALSE(C->HandleAllocated());
  }
  ASSERT_TRUE(qzui_test::ShowAndWait(*Window));
  Pump();
  EXPECT_FALSE(Window->LVisual->HandleAllocated());
  EXPECT_FALSE(Window->Memo1->HandleAllocated());
  // The left preview sheet shown: made, shown and laid out where the pane was.
  Window->PCLeft->SetActiveTabIndex(1);
  Pump();
  ASSERT_TRUE(Window->LVisual->HandleAllocated());
  EXPECT_TRUE(IsWindowVisible(Window->LVisual->Handle()));
  EXPECT_FALSE(IsWindowVisible(Window->LExploration->Handle()));
  EXPECT_EQ(Window->LVisual->Width(), Window->LExploration->Width());
  EXPECT_EQ(Window->LVisual->Height(), Window->LExploration->Height());
  Window->PCLeft->SetActiveTabIndex(0);
  Pump();
  EXPECT_TRUE(IsWindowVisible(Window->LExploration->Handle()));
  for (TFrame2* P : {Window->Frame21, Window->Frame22}) {
    SCOPED_TRACE(P->Name());
    EXPECT_EQ(P->DropFileTarget1->Target(), P->frmLVSyncsManager1->CurrentListView()->HandleValue());
    EXPECT_EQ(P->DropEditPathTarget->Target(), P->QZCrumbBar1->HandleValue());
  }
  // The tree pane opened: its windows are made, shown and laid out inside the pane.
  TFrame2* L = Window->Frame21;
  L->svTree->SetOpened(true);
  Pump();
  ASSERT_TRUE(L->frmShellTree1->HandleAllocated());
  EXPECT_TRUE(IsWindowVisible(L->frmShellTree1->Handle()));
  RECT Tree, Pane;
  GetWindowRect(L->frmShellTree1->Handle(), &Tree);
  GetWindowRect(L->Handle(), &Pane);
  EXPECT_GT(Tree.right - Tree.left, 50);
  EXPECT_GT(Tree.bottom - Tree.top, 50);
  EXPECT_TRUE(Tree.left >= Pane.left && Tree.right <= Pane.right && Tree.top >= Pane.top && Tree.bottom <= Pane.bottom);
  EXPECT_TRUE(L->frmShellTree1->Initialised());
  L->svTree->SetOpened(false);
  Pump();
  EXPECT_FALSE(IsWindowVisible(L->frmShellTree1->Handle()));
  // The list view of the list mode: made when the mode shows it, and the drop target follows.
  L->frmLVSyncsManager1->SetViewMode(vmList);
  Pump();
  TWinControl* List = L->frmLVSyncsManager1->CurrentListView();
  ASSERT_TRUE(List->HandleAllocated());
  EXPECT_TRUE(IsWindowVisible(List->Handle()));
  EXPECT_EQ(L->DropFileTarget1->Target(), List->HandleValue());
  L->frmLVSyncsManager1->SetViewMode(vmReport);
  Pump();
  EXPECT_EQ(L->DropFileTarget1->Target(), L->frmLVSyncsManager1->CurrentListView()->HandleValue());
}

// The tree is filled when its pane opens: at start when the settings keep it open.
TEST_F(MainWindowTest, ATreePaneOpenAtStartIsFilledAndFollowsThePane) {
  WriteSettings("[LeftPane]\r\nTreeVisibleLV1=1\r\n");
  Start();
  TFrame2* L = Window->Frame21;
  ASSERT_TRUE(L->svTree->Opened());
  EXPECT_TRUE(L->frmShellTree1->Initialised());
  L->ChangePath(Root + L"\\Alpha");
  Pump();
  PItemIDList Sel = L->frmShellTree1->GetFullPIDL();
  std::wstring N;
  if (Sel) GetPIDLParsingName(Sel, N);
  EXPECT_EQ(N, Root + L"\\Alpha");
}

TEST_F(MainWindowTest, SettingsSurviveARestart) {
  WriteSettings("[General]\r\nWinMaximized=0\r\nWinLeft=40\r\nWinTop=30\r\nWinWidth=900\r\nWinHeight=600\r\n");
  Start();
  EXPECT_EQ(Window->WindowState(), wsNormal);
  Window->Frame21->ChangePath(Root + L"\\Alpha");
  Window->Frame22->ChangePath(Root + L"\\Beta");
  Window->Frame22->SetViewMode(vmList);
  TQZColumnHeader* H = Window->Frame21->frmLVSyncsManager1->QZColumnHeaders();
  ASSERT_TRUE(H);
  Window->Frame21->ChangePath(Root);  // a file-system folder: the default columns
  Pump();
  ASSERT_TRUE(H->IsDefaultColumns);
  TVTHeader& VH = H->myLV->Header();
  VH.Columns(0)->SetWidth(333);
  VH.Columns(2)->SetPosition(0);  // "Size" dragged to the front
  Window->Frame21->ChangePath(Root + L"\\Alpha");
  Window->PCLeft->SetWidth(Window->PCLeft->Width() / 2);
  Window->Splitter1Moved();
  int Percent = GlobalSettings::General::SplitterPercent;
  Stop();

  // What the file holds after the close.
  EXPECT_EQ(Setting(L"General", L"WinMaximized"), L"0");
  EXPECT_EQ(Setting(L"General", L"SplitterPercent"), std::to_wstring(Percent));
  EXPECT_EQ(Setting(L"RightPane", L"StyleLV2"), std::to_wstring(static_cast<int>(vmList)));
  std::wstring Widths = Setting(L"LeftPane", L"ColumnsWidthLV1");
  EXPECT_EQ(Widths.rfind(L"333;", 0), 0u) << Widths;
  std::wstring Order = Setting(L"LeftPane", L"ColOrderLV1");
  ASSERT_EQ(Order.size(), 8u) << Order;
  EXPECT_EQ(Order[2], L'0') << Order;  // column 2 is at position 0

  Start();
  TfrmMainGui& W = *Window;
  EXPECT_EQ(W.Frame21->FPath, Root + L"\\Alpha");
  EXPECT_EQ(W.Frame22->FPath, Root + L"\\Beta");
  EXPECT_EQ(W.Frame22->ViewMode(), vmList);
  EXPECT_EQ(W.Frame21->ViewMode(), vmReport);
  EXPECT_EQ(W.WindowState(), wsNormal);
  RECT R;
  GetWindowRect(W.Handle(), &R);
  EXPECT_EQ(R.right - R.left, 900);
  EXPECT_EQ(R.bottom - R.top, 600);
  EXPECT_EQ(GlobalSettings::General::SplitterPercent, Percent);
  EXPECT_LE(std::abs(W.PCLeft->Width() - (W.PCLeft->Width() + W.PcRight->Width()) * Percent / 100), 1);
  W.Frame21->ChangePath(Root);
  Pump();
  TQZColumnHeader* H2 = W.Frame21->frmLVSyncsManager1->QZColumnHeaders();
  EXPECT_EQ(H2->myLV->Header().Columns(0)->Width(), 333);
  EXPECT_EQ(H2->myLV->Header().Columns(2)->Position(), 0);
}

TEST_F(MainWindowTest, MaximizedWindowKeepsItsNormalSize) {
  WriteSettings("[General]\r\nWinMaximized=1\r\nWinLeft=50\r\nWinTop=40\r\nWinWidth=700\r\nWinHeight=500\r\n");
  Start();
  EXPECT_EQ(Window->WindowState(), wsMaximized);
  Stop();
  EXPECT_EQ(Setting(L"General", L"WinMaximized"), L"1");
  EXPECT_EQ(Setting(L"General", L"WinWidth"), L"700");
  Start();
  EXPECT_EQ(Window->WindowState(), wsMaximized);
  ShowWindow(Window->Handle(), SW_RESTORE);
  Pump();
  RECT R;
  GetWindowRect(Window->Handle(), &R);
  EXPECT_EQ(R.right - R.left, 700);
  EXPECT_EQ(R.bottom - R.top, 500);
  Stop();
  // Built at its maximized size but closed before it ever showed: the stored size still stands.
  WriteSettings("[General]\r\nWinMaximized=1\r\nWinLeft=50\r\nWinTop=40\r\nWinWidth=700\r\nWinHeight=500\r\n");
  GlobalSettings::LeftPane = TPaneSettings{};
  GlobalSettings::RightPane = TPaneSettings{};
  Window = std::make_unique<TfrmMainGui>(nullptr);
  delete Splash;
  Splash = nullptr;
  Stop();
  EXPECT_EQ(Setting(L"General", L"WinWidth"), L"700");
  EXPECT_EQ(Setting(L"General", L"WinHeight"), L"500");
}

// With no settings file the window starts on the defaults and writes them back; a start over
// what it wrote writes the same again.
TEST_F(MainWindowTest, KeyTableRoundTripsWithItsDefaults) {
  Start();
  Stop();
  struct Row {
    const wchar_t* Section;
    const wchar_t* Key;
    const wchar_t* Value;
  } rows[] = {
      {L"General", L"SplitterPercent", L"50"},    {L"General", L"WinMaximized", L"1"},
      {L"LeftPane", L"StyleLV1", L"0"},           {L"RightPane", L"StyleLV2", L"0"},
      {L"LeftPane", L"ColOrderLV1", L"01234567"}, {L"RightPane", L"ColOrderLV2", L"01234567"},
      {L"LeftPane", L"SortOnLV1", L"0"},          {L"LeftPane", L"SortOrderLV1", L"1"},
      {L"LeftPane", L"TreeVisibleLV1", L"0"},     {L"RightPane", L"TreeVisibleLV2", L"0"},
  };
  for (const Row& r : rows) EXPECT_EQ(Setting(r.Section, r.Key), r.Value) << r.Section << " " << r.Key;
  // The default widths, the date columns widened as far as a date with its time needs.
  const std::wstring Widths = Setting(L"LeftPane", L"ColumnsWidthLV1");
  EXPECT_EQ(Widths.rfind(L"270;26;90;120;", 0), 0u) << Widths;
  std::vector<int> W;
  for (size_t At = 0, Semi; (Semi = Widths.find(L';', At)) != std::wstring::npos; At = Semi + 1)
    W.push_back(std::stoi(Widths.substr(At, Semi - At)));
  ASSERT_EQ(W.size(), 8u);
  for (int i : {4, 5, 6}) EXPECT_GE(W[static_cast<size_t>(i)], 120) << i;
  EXPECT_EQ(W[7], 50);
  std::string First = qztest::ReadAll(SettingsFileName);
  Start();
  Stop();
  EXPECT_EQ(qztest::ReadAll(SettingsFileName), First);
}

TEST(SplashTexts, TagLineDropsTheProgramName) {
  EXPECT_EQ(SplashTagLine(L"Quazelbrook - Dual-pane file manager"), L"Dual-pane file manager");
  EXPECT_EQ(SplashTagLine(L"Quazelbrook x64 - Dual-pane file manager"), L"Dual-pane file manager");
  EXPECT_EQ(SplashTagLine(L"Another description"), L"Another description");
}

// Each start mode of a pane, and a saved folder that is gone.
TEST_F(MainWindowTest, StartFolderByMode) {
  std::wstring Deep;
  {
    PItemIDList P = PathToPIDL(nullptr, Root + L"\\Alpha\\Deep");
    ASSERT_TRUE(P);
    PIDLToString(P, Deep);
    FreePIDL(P);
  }
  RemoveDirectoryW((Root + L"\\Alpha\\Deep").c_str());
  RemoveDirectoryW((Root + L"\\Alpha").c_str());
  std::string AnsiRoot = UTF8Encode(Root);
  std::string Ini =
      "[LeftPane]\r\nAllWaysSameDirLV1=-1\r\n[RightPane]\r\nAllWaysSameDirLV2=5\r\nAllWaysDirLV2=" + AnsiRoot +
      "\\Beta\r\n[RootPaths]\r\nCheminLV1-1=" + UTF8Encode(Deep) + "\r\n";
  WriteSettings(Ini);
  Start();
  // The saved folder and its parent are gone: the nearest existing parent opens.
  EXPECT_EQ(Window->Frame21->FPath, Root);
  EXPECT_EQ(Window->Frame22->FPath, Root + L"\\Beta");  // 5 is the fixed path, like 0
  Stop();
  WriteSettings("[LeftPane]\r\nAllWaysSameDirLV1=2\r\n[RightPane]\r\nAllWaysSameDirLV2=1\r\n");
  Start();
  EXPECT_TRUE(ILIsEqual(Window->Frame21->FullPIDL(), DrivesPIDL));
  EXPECT_TRUE(ILIsEqual(Window->Frame22->FullPIDL(), DesktopPIDL));
  Stop();
  // A damaged saved folder is no folder: the default one opens.
  WriteSettings("[RootPaths]\r\nCheminLV1-1=#999#1\r\n");
  Start();
  EXPECT_TRUE(ILIsEqual(Window->Frame21->FullPIDL(), DesktopPIDL));
}

// "StyleLV1"=9 and "StyleLV2"=7 open in "Details" and are stored as 0.
TEST_F(MainWindowTest, StylesOutOfRangeBecomeDetails) {
  WriteSettings("[LeftPane]\r\nStyleLV1=9\r\n[RightPane]\r\nStyleLV2=7\r\n");
  Start();
  EXPECT_EQ(Window->Frame21->ViewMode(), vmReport);
  EXPECT_EQ(Window->Frame22->ViewMode(), vmReport);
  EXPECT_EQ(GlobalSettings::LeftPane.Style, 0);
  EXPECT_EQ(GlobalSettings::RightPane.Style, 0);
}

TEST_F(MainWindowTest, FocusedPaneAndOppositeFollowRealFocus) {
  Start();
  TfrmMainGui& W = *Window;
  W.Frame21->ChangePath(Root);
  W.Frame22->ChangePath(Root + L"\\Beta");
  Pump();
  // No pane had the focus yet: the left one counts as focused.
  EXPECT_EQ(W.FocusedPaneOrLeft(), W.Frame21);
  FocusList(W.Frame22);
  EXPECT_EQ(W.FrmLVFocused, W.Frame22);
  EXPECT_EQ(W.GetOppositeFrame(), W.Frame21);
  FocusList(W.Frame21);
  EXPECT_EQ(W.FrmLVFocused, W.Frame21);
  EXPECT_EQ(W.GetOppositeFrame(), W.Frame22);
  // Into the right pane's folder tree: that pane is focused, and the tree keeps the focus.
  W.Frame22->spShellTreeClick(W.Frame22);
  Pump();
  ASSERT_TRUE(W.Frame22->svTree->Opened());
  W.Frame22->frmShellTree1->TreeView()->SetFocus();
  Pump();
  EXPECT_EQ(W.FrmLVFocused, W.Frame22);
  EXPECT_EQ(GetFocus(), W.Frame22->frmShellTree1->TreeView()->Handle());
  FocusList(W.Frame21);
  // Leaving the panes keeps the last one.
  W.Memo1->Parent()->SetVisible(true);
  W.Memo1->SetFocus();
  Pump();
  EXPECT_EQ(W.FrmLVFocused, W.Frame21);

  // The right side shows its search sheet: the opposite of the left pane is the search pane.
  TSpTBXTabSheet* Search = W.PcRight->AddPage(L"Search");
  Search->SetName(L"PcRight_QZSearch");
  auto* SearchPane = new TFrame2(Search);
  SearchPane->SetName(L"FrameSearch");
  SearchPane->SetParent(Search);
  SearchPane->SetAlign(alClient);
  SearchPane->LVInit();
  W.PcRight->SetActiveTabIndex(2);
  Pump();
  EXPECT_EQ(W.GetOppositeFrame(), SearchPane);
  W.PcRight->SetActiveTabIndex(1);  // the "Preview" sheet: the main pane again
  EXPECT_EQ(W.GetOppositeFrame(), W.Frame22);
  W.PcRight->SetActiveTabIndex(0);
  Pump();
}

// Renaming in one pane while the other shows the same folder re-reads the other one; drags mark
// both panes; opening one side's drive pane closes the other side's.
TEST_F(MainWindowTest, PaneNotificationsReachTheOtherPane) {
  Start();
  TfrmMainGui& W = *Window;
  W.Frame21->ChangePath(Root);
  W.Frame22->ChangePath(Root);
  Pump();
  // (First, while no folder changes: a pane that re-reads its folder folds its drive pane.)
  W.Frame21->ShowDrivesPane();
  Pump();
  EXPECT_TRUE(W.Frame21->svDrives->Opened());
  W.Frame22->ShowDrivesPane();
  Pump();
  EXPECT_TRUE(W.Frame22->svDrives->Opened());
  EXPECT_FALSE(W.Frame21->svDrives->Opened());
  int64 Before = W.Frame22->MyFrmLVControler->Count();
  MakeFile(Root + L"\\renamed.txt");
  W.PaneChanged(W.Frame21, pcRenamedNode, true);
  EXPECT_EQ(W.Frame22->MyFrmLVControler->Count(), Before + 1);
  // Different folders: nothing is re-read.
  W.Frame22->ChangePath(Root + L"\\Beta");
  Pump();
  Before = W.Frame22->MyFrmLVControler->Count();
  MakeFile(Root + L"\\Beta\\new.txt");
  W.PaneChanged(W.Frame21, pcRenamedNode, true);
  EXPECT_EQ(W.Frame22->MyFrmLVControler->Count(), Before);

  W.PaneChanged(W.Frame22, pcBeginDrag, true);
  EXPECT_TRUE(W.Frame21->DragDropFromThisApp && W.Frame22->DragDropFromThisApp);
  W.PaneChanged(W.Frame22, pcEndDrag, true);
  EXPECT_FALSE(W.Frame21->DragDropFromThisApp || W.Frame22->DragDropFromThisApp);
}

// The elevated worker's "done" message re-reads both panes' folders that changed.
TEST_F(MainWindowTest, WorkerDoneMessageRefreshesBothPanes) {
  Start();
  TfrmMainGui& W = *Window;
  W.Frame21->ChangePath(Root);
  W.Frame22->ChangePath(Root + L"\\Beta");
  Pump();
  int64 Left = W.Frame21->MyFrmLVControler->Count(), Right = W.Frame22->MyFrmLVControler->Count();
  W.Frame21->WatchCanRefresh = W.Frame22->WatchCanRefresh = false;  // as while an operation runs
  MakeFile(Root + L"\\made by the worker.txt");
  MakeFile(Root + L"\\Beta\\made by the worker.txt");
  W.Frame21->ChangeInFolder = W.Frame22->ChangeInFolder = true;
  SendMessageW(W.Handle(), WM_QZ_REFRESHBOTHPANES, 0, 0);
  EXPECT_EQ(W.Frame21->MyFrmLVControler->Count(), Left + 1);
  EXPECT_EQ(W.Frame22->MyFrmLVControler->Count(), Right + 1);
  W.Frame21->WatchCanRefresh = W.Frame22->WatchCanRefresh = true;
}

// The wheel scrolls the pane under the mouse, not the focused one, and the focus stays.
TEST_F(MainWindowTest, WheelScrollsThePaneUnderTheMouse) {
  WriteSettings("[General]\r\nWinMaximized=0\r\nWinLeft=0\r\nWinTop=0\r\nWinWidth=800\r\nWinHeight=400\r\n");
  Start();
  TfrmMainGui& W = *Window;
  W.Frame21->ChangePath(Root);
  W.Frame22->ChangePath(Root + L"\\Beta");
  Pump();
  FocusList(W.Frame21);
  TWinControl* RightList = W.Frame22->frmLVSyncsManager1->CurrentListView();
  TWinControl* LeftList = W.Frame21->frmLVSyncsManager1->CurrentListView();
  auto Top = [&] { return W.Frame22->frmLVSyncsManager1->GetScrollOffset().y; };
  ASSERT_EQ(Top(), 0);
  POINT P = qzui_test::ScreenPoint(RightList);
  // As the system sends it: to the focused window, with the cursor position over the other pane.
  PostMessageW(LeftList->Handle(), WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-WHEEL_DELTA * 2)) << 16,
               MAKELPARAM(P.x, P.y));
  EXPECT_TRUE(PumpUntil([&] { return Top() != 0; }));
  EXPECT_EQ(GetFocus(), LeftList->Handle());
  EXPECT_EQ(W.FrmLVFocused, W.Frame21);
}

// The extensions (commands, operation dispatch) are attached once the panes exist, get the
// settings, the first idle, Escape (message 2999 with wParam 27), the focused pane and SaveAll's
// flags: a pane's new folder is saved at once with the pane-folders flag.
TEST_F(MainWindowTest, ExtensionsAreCalledWhereTheyAct) {
  TRecorder R;
  Recording = &R;
  Start();
  TfrmMainGui& W = *Window;
  ASSERT_GE(R.Calls.size(), 3u);
  EXPECT_EQ(R.Calls[0], L"Attach with panes");
  EXPECT_EQ(R.Calls[1], L"GetUserSettings(false)");
  EXPECT_NE(std::find(R.Calls.begin(), R.Calls.end(), L"first idle"), R.Calls.end());
  EXPECT_TRUE(R.SaveFlags.empty());  // nothing is saved while the window is built
  W.Frame21->ChangePath(Root + L"\\Alpha");
  ASSERT_FALSE(R.SaveFlags.empty());
  EXPECT_EQ(R.SaveFlags.back(), 0x80000u);
  EXPECT_NE(Setting(L"RootPaths", L"CheminLV1-1"), L"<none>");
  PostMessageW(W.Handle(), WM_QZ_APPESCAPE, VK_ESCAPE, 0);
  Pump();
  EXPECT_NE(std::find(R.Calls.begin(), R.Calls.end(), L"Escape"), R.Calls.end());
  FocusList(W.Frame22);
  EXPECT_EQ(R.Calls.back(), L"focused pane");
  Stop();
  EXPECT_EQ(R.SaveFlags.back(), 0x1u);
  EXPECT_EQ(R.Calls.back(), L"Detach");
  Recording = nullptr;
}

// "Close to tray" hides the window instead of closing it, unless Windows is ending the session;
// "Exit" from the tray closes for real.
TEST_F(MainWindowTest, CloseGoesToTrayUnlessTheSessionEnds) {
  Start();
  TfrmMainGui& W = *Window;
  W.CloseToTray = true;
  EXPECT_FALSE(W.CloseQuery());
  Pump();
  EXPECT_FALSE(IsWindowVisible(W.Handle()));
  W.RestoreFromTray();
  Pump();
  EXPECT_TRUE(IsWindowVisible(W.Handle()));
  EXPECT_EQ(SendMessageW(W.Handle(), WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_TRUE(W.CloseQuery());
  W.FSessionEnding = false;
  // Minimizing with "PutInSysTray" on goes to the tray too.
  GlobalSettings::General::PutInSysTray = true;
  SendMessageW(W.Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Pump();
  EXPECT_FALSE(IsWindowVisible(W.Handle()));
  GlobalSettings::General::PutInSysTray = false;
  W.RestoreFromTray();
  Pump();
  EXPECT_TRUE(IsWindowVisible(W.Handle()));
  bool Closed = false;
  W.OnClose = [&](TObject*, TCloseAction&) { Closed = true; };
  W.ExitApplicationClick(nullptr);
  EXPECT_TRUE(Closed);
  EXPECT_FALSE(W.CloseToTray);
}

// Unexpected errors go to the events log, never to a dialog; a log past 1,000 lines starts over.
TEST_F(MainWindowTest, EventsLogTakesUnexpectedErrors) {
  Start();
  TfrmMainGui& W = *Window;
  try {
    throw EInOutError(L"The disk went away");
  } catch (...) {
    Application.HandleException(W.Frame21);
  }
  std::wstring Text = W.Memo1->Text();
  EXPECT_NE(Text.find(L" - Unexpected error\r\nThe disk went away\r\nTFrame2\r\n" + std::wstring(81, L'-')),
            std::wstring::npos)
      << Text;
  for (int i = 0; i < 400 && W.Memo1->Lines().Count() <= EventsLogMaxLines; ++i) W.LogUnexpectedError(L"again", L"E");
  ASSERT_GT(W.Memo1->Lines().Count(), EventsLogMaxLines);
  W.LogUnexpectedError(L"the last", L"E");
  EXPECT_EQ(W.Memo1->Lines().Count(), 4);  // just the new entry
  EXPECT_NE(W.Memo1->Text().find(L"the last"), std::wstring::npos);
}

}  // namespace
