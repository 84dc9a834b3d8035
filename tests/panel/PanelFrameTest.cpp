// The panel frame in the two-panel host over real folders: browsing by double click, Backspace,
// crumb, tree, drive bar and history; the refresh that follows changes made outside the program
// (created, renamed, deleted files; a deleted folder) keeping focus, selection and scroll; the
// 500 ms throttle; the status bars and gauge for a fixture folder; the shared info tip; and the
// panes' settings kept across a restart of the host.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

#include "CoverFlowPixels.h"
#include "PanelNavSupport.h"
#include "PanelTestSupport.h"
#include "foundation/lang/DKLang.h"
#include "foundation/thumbs/ImageExtract.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/QZHintWindow.h"
#include "panel/navigation/QZCrumbBar.h"
#include "panel/navigation/clsQZHistorique.h"
#include "panel/navigation/frmShellTree.h"
#include "panel/navigation/uFramePanelDrives.h"
#include "platform/ui/ActnList.h"
#include "platform/vtree/VirtualTrees.h"
#include "tests/panel/PanelHostForm.h"

using namespace qzui_test;

namespace {

void MakeFile(const std::wstring& Path, int Size) {
  HANDLE H = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  std::string Data(static_cast<size_t>(Size), 'x');
  DWORD W = 0;
  WriteFile(H, Data.data(), static_cast<DWORD>(Data.size()), &W, nullptr);
  CloseHandle(H);
}

TEST(PanelRules, FolderDateIsMinusOneForRootsFilesAndMissingPaths) {
  TScratchDir D;
  MakeFile(D.File(L"f.txt"), 1);
  EXPECT_NE(GetFolderDosDateTime(D.Path()), -1);
  EXPECT_EQ(GetFolderDosDateTime(L"C:\\"), -1);
  EXPECT_EQ(GetFolderDosDateTime(D.File(L"f.txt")), -1);
  EXPECT_EQ(GetFolderDosDateTime(D.File(L"missing")), -1);
  EXPECT_EQ(GetFolderDosDateTime(L""), -1);
}

TEST(PanelRules, GaugePercentAndColour) {
  struct Case {
    std::uint64_t Total, Free;
    int Percent;
    COLORREF Colour;
  } Cases[] = {
      {0, 0, 100, RGB(200, 0, 0)},      // a volume of 0 bytes is full
      {400, 300, 25, RGB(50, 150, 0)},  // 25 % used
      {1000, 1000, 0, RGB(0, 200, 0)},  // empty
      {1000, 0, 100, RGB(200, 0, 0)},   // full
      {1000, 2000, 0, RGB(0, 200, 0)},  // more free than total (quota) is not negative
      {3, 1, 67, RGB(134, 66, 0)},      // rounded to the nearest
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Total << " " << C.Free);
    EXPECT_EQ(DiskUsedPercent(C.Total, C.Free), C.Percent);
    EXPECT_EQ(GaugeColorForPercent(C.Percent), C.Colour);
  }
}

class PanelFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    qztest::InitShellAndScratchSettings(Dir);
    Root = Dir.File(L"data");
    CreateDirectoryW(Root.c_str(), nullptr);
    qztest::MakeFolders(Root, {L"Alpha", L"Alpha\\Deep", L"Beta"});
    MakeFile(Root + L"\\one.txt", 1000);
    MakeFile(Root + L"\\two.txt", 2000);
    MakeFile(Root + L"\\three.txt", 3000);
    for (int i = 0; i < 40; ++i) MakeFile(Root + L"\\Beta\\b" + std::to_wstring(100 + i) + L".txt", 10);
    Host = std::make_unique<TPanelHostForm>(nullptr);
    ASSERT_TRUE(ShowAndWait(*Host));
    L = Host->Frame21;
    L->ChangePath(Root);
    Host->Frame22->ChangePath(Root + L"\\Beta");
    Pump();
  }
  void TearDown() override {
    Host.reset();
    Pump();
  }
  int IndexOf(TFrame2* F, const std::wstring& Name) {
    for (int i = 0; i < F->MyFrmLVControler->Count(); ++i)
      if (F->MyFrmLVControler->ItemDisplayName(i) == Name) return i;
    return -1;
  }
  std::wstring Focused(TFrame2* F) {
    int I = F->MyFrmLVControler->GetFocusedItemIndex();
    return I < 0 ? L"" : F->MyFrmLVControler->ItemDisplayName(I);
  }
  // Focuses an item through the list and opens it with a real double click on its row.
  void DoubleClickItem(TFrame2* F, const std::wstring& Name) {
    int I = IndexOf(F, Name);
    ASSERT_GE(I, 0) << "no row";
    F->frmLVSyncsManager1->MakeVisible(I, false);
    Pump();
    RECT R = F->frmLVSyncsManager1->GetLabelRect(I);
    DoubleClick(F->frmLVSyncsManager1->CurrentListView(), R.left + 5, (R.top + R.bottom) / 2);
    Pump();
  }
  // Waits past the refresh throttle, pumping.
  void WaitThrottle(TFrame2* F) {
    PumpUntil([F] { return GetTickCount() - F->LastRefreshTime >= kRefreshThrottleMs; });
  }

  TScratchDir Dir;
  std::wstring Root;
  std::unique_ptr<TPanelHostForm> Host;
  TFrame2* L = nullptr;
};

TEST_F(PanelFrameTest, BrowsesByDoubleClickBackspaceHistoryAndCrumb) {
  EXPECT_EQ(L->Name(), L"Frame21");
  EXPECT_EQ(Host->Frame22->Name(), L"Frame22");
  EXPECT_EQ(L->FPath, Root);
  std::vector<std::pair<TPropertyChanged, bool>> Events;
  L->OnPropertyChanged = [&](TObject*, TPropertyChanged P, bool V) { Events.push_back({P, V}); };

  DoubleClickItem(L, L"Alpha");
  EXPECT_EQ(L->FPath, Root + L"\\Alpha");
  EXPECT_NE(std::find(Events.begin(), Events.end(), std::make_pair(pcBackWard, true)), Events.end());
  EXPECT_EQ(L->Lecteur, towupper(Root[0]));

  // Backspace climbs and focuses the folder just left.
  L->frmLVSyncsManager1->CurrentListView()->SetFocus();
  PressKey(VK_BACK);
  Pump();
  EXPECT_EQ(L->FPath, Root);
  EXPECT_EQ(Focused(L), L"Alpha");

  // History back and forward.
  L->tbHistPrevClick(L);
  EXPECT_EQ(L->FPath, Root + L"\\Alpha");
  L->tbHistNextClick(L);
  EXPECT_EQ(L->FPath, Root);
  EXPECT_EQ(L->clsHistorique->Count(), 3);  // moving in the history does not extend it
  // The mouse's back and forward buttons.
  EXPECT_EQ(SendMessageW(L->Handle(), WM_APPCOMMAND, 0, MAKELPARAM(0, APPCOMMAND_BROWSER_BACKWARD)), 1);
  EXPECT_EQ(L->FPath, Root + L"\\Alpha");
  EXPECT_EQ(SendMessageW(L->Handle(), WM_APPCOMMAND, 0, MAKELPARAM(0, APPCOMMAND_BROWSER_FORWARD)), 1);
  EXPECT_EQ(L->FPath, Root);

  // A crumb: the bar shows the folder's ancestors; clicking the parent's crumb browses there.
  L->ChangePath(Root + L"\\Alpha\\Deep");
  TQZCrumbBar* Bar = L->QZCrumbBar1;
  int Crumb = -1;
  for (int i = 0; i < Bar->CrumbCount(); ++i)
    if (Bar->CrumbPath(i) == Root) Crumb = i;
  ASSERT_GE(Crumb, 0);
  Bar->CrumbClick(2 * Crumb);
  Pump();
  EXPECT_EQ(L->FPath, Root);
  EXPECT_EQ(Focused(L), L"Alpha");  // the way to the folder left is focused
  qztest::SavePanelShot(Host->Handle(), L"panel_host_browse.png");
}

TEST_F(PanelFrameTest, HistoryEntryWithoutPIDLIsBrowsedByItsPath) {
  // An entry kept by path alone (as archive and FTP folders are).
  L->clsHistorique->AddPath(Root + L"\\Beta", nullptr);
  L->ChangePath(Root + L"\\Alpha");
  L->tbHistPrevClick(L);
  EXPECT_EQ(L->FPath, Root + L"\\Beta");
  EXPECT_EQ(L->clsHistorique->PathAt(L->clsHistorique->CurrentIndex()), L->FPath);
}

TEST_F(PanelFrameTest, TreeAndDriveBarBrowse) {
  // The tree pane opens with a click on its button and follows the panel.
  Click(L->svTree->Button());
  Pump();
  ASSERT_TRUE(L->svTree->Opened());
  {
    PItemIDList Sel = L->frmShellTree1->GetFullPIDL();
    std::wstring N;
    if (Sel) GetPIDLParsingName(Sel, N);
    EXPECT_EQ(N, Root);
    EXPECT_EQ(L->FPath, Root);
  }
  EXPECT_TRUE(L->splTree->Visible());
  // Selecting a folder in the tree browses there (after the tree's selection delay).
  PItemIDList Beta = PathToPIDL(nullptr, Root + L"\\Beta");
  L->frmShellTree1->SelectNodeByPIDL(Beta);
  FreePIDL(Beta);
  EXPECT_TRUE(PumpUntil([&] { return L->FPath == Root + L"\\Beta"; }));
  qztest::SavePanelShot(Host->Handle(), L"panel_host_tree.png");

  // The drive bar: a drive's button goes back to the folder last shown on that drive.
  Click(L->svDrives->Button());
  Pump();
  EXPECT_TRUE(L->svDrives->Opened());
  EXPECT_EQ(L->FPath, Root + L"\\Beta");
  EXPECT_EQ(L->DriveMemory[towupper(Root[0]) - L'A'], Root + L"\\Beta");
  qztest::SavePanelShot(Host->Handle(), L"panel_host_drives.png");
  std::wstring DriveRoot = Root.substr(0, 3);
  PItemIDList Drive = PathToPIDL(nullptr, DriveRoot);
  L->ChangePath(std::uint8_t{2});       // Computer
  EXPECT_FALSE(L->svDrives->Opened());  // every navigation closes the drive pane
  L->DriveButtonClick(Drive);
  EXPECT_EQ(L->FPath, Root + L"\\Beta");
  // A button clicked for real opens its location.
  L->ShowDrivesPane();
  Pump();
  TQZspTBXButton* Btn = L->FrmPanelDrive1->DriveButton(towupper(Root[0]));
  ASSERT_NE(Btn, nullptr);
  L->ChangePath(std::uint8_t{2});
  L->ShowDrivesPane();
  Pump();
  Click(Btn);
  Pump();
  EXPECT_EQ(L->FPath, Root + L"\\Beta");
  FreePIDL(Drive);
}

TEST_F(PanelFrameTest, OutsideChangesRefreshKeepingFocusSelectionAndScroll) {
  L->ChangePath(Root + L"\\Beta");
  auto* C = L->MyFrmLVControler;
  // Focus and select some rows, and scroll.
  C->SetItemSelected(IndexOf(L, L"b105.txt"), true);
  C->SetItemSelected(IndexOf(L, L"b130.txt"), true);
  C->SetFocusedItem(IndexOf(L, L"b130.txt"));
  L->frmLVSyncsManager1->MakeVisible(IndexOf(L, L"b139.txt"), false);
  Pump();
  const POINT Offset = L->frmLVSyncsManager1->OffsetXY();
  const int Before = static_cast<int>(C->Count());

  // Created by another process.
  std::wstring Cmd = L"cmd.exe /c echo x > \"" + Root + L"\\Beta\\b000.txt\"";
  STARTUPINFOW SI{};
  SI.cb = sizeof(SI);
  PROCESS_INFORMATION PI{};
  ASSERT_TRUE(
      CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &SI, &PI));
  WaitForSingleObject(PI.hProcess, INFINITE);
  CloseHandle(PI.hProcess);
  CloseHandle(PI.hThread);
  ASSERT_TRUE(PumpUntil([&] { return C->Count() == Before + 1; }));
  EXPECT_EQ(Focused(L), L"b130.txt");
  EXPECT_TRUE(C->GetItemSelected(IndexOf(L, L"b105.txt")));
  EXPECT_TRUE(C->GetItemSelected(IndexOf(L, L"b130.txt")));
  EXPECT_FALSE(C->GetItemSelected(IndexOf(L, L"b000.txt")));
  EXPECT_EQ(L->frmLVSyncsManager1->OffsetXY().y, Offset.y);

  // Renamed, then deleted, right after: each is shown (the throttle delays, never drops).
  MoveFileW((Root + L"\\Beta\\b000.txt").c_str(), (Root + L"\\Beta\\b001.txt").c_str());
  ASSERT_TRUE(PumpUntil([&] { return IndexOf(L, L"b001.txt") >= 0 && IndexOf(L, L"b000.txt") < 0; }));
  DeleteFileW((Root + L"\\Beta\\b130.txt").c_str());
  ASSERT_TRUE(PumpUntil([&] { return IndexOf(L, L"b130.txt") < 0; }));
  // The focused row was deleted: the row now at its index is focused; the other selection stays.
  EXPECT_GE(C->GetFocusedItemIndex(), 0);
  EXPECT_TRUE(C->GetItemSelected(IndexOf(L, L"b105.txt")));
  qztest::SavePanelShot(Host->Handle(), L"panel_host_refreshed.png");
}

TEST_F(PanelFrameTest, RefreshRequestsAreThrottledAndForcedOnesReRead) {
  WaitThrottle(L);
  L->tbToolRefreshClick(L, true);
  const DWORD First = L->LastRefreshTime;
  MakeFile(Root + L"\\late.txt", 5);
  L->ShellChangeNotifier.SetActive(false);  // only the requests below may refresh
  L->tbToolRefreshClick(L, true);           // inside 500 ms: ignored
  EXPECT_EQ(L->LastRefreshTime, First);
  EXPECT_LT(IndexOf(L, L"late.txt"), 0);
  WaitThrottle(L);
  L->tbToolRefreshClick(L, true);
  EXPECT_GE(IndexOf(L, L"late.txt"), 0);
  // WM_APPCOMMAND 3 (refresh) is a forced refresh.
  MakeFile(Root + L"\\later.txt", 5);
  WaitThrottle(L);
  LRESULT R = SendMessageW(L->Handle(), WM_APPCOMMAND, 0, MAKELPARAM(0, APPCOMMAND_BROWSER_REFRESH));
  EXPECT_EQ(R, 1);
  EXPECT_GE(IndexOf(L, L"later.txt"), 0);
}

TEST_F(PanelFrameTest, DeletedFolderClimbsToNearestExistingParent) {
  L->ChangePath(Root + L"\\Alpha\\Deep");
  ASSERT_EQ(L->FPath, Root + L"\\Alpha\\Deep");
  // The watcher holds the folder open, and under Wine a folder held open is removed only when
  // the last handle closes: it is stopped first, as the folder would otherwise stay.
  L->ShellChangeNotifier.SetActive(false);
  ASSERT_TRUE(RemoveDirectoryW((Root + L"\\Alpha\\Deep").c_str())) << GetLastError();
  // Focusing the list checks that the folder still exists.
  Host->Frame22->frmLVSyncsManager1->CurrentListView()->SetFocus();
  Pump();
  L->frmLVSyncsManager1->CurrentListView()->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return L->FPath == Root + L"\\Alpha"; }));
  // Two levels gone at once.
  qztest::MakeFolders(Root, {L"Alpha\\Deep"});
  L->ChangePath(Root + L"\\Alpha\\Deep");
  L->ShellChangeNotifier.SetActive(false);
  ASSERT_TRUE(RemoveDirectoryW((Root + L"\\Alpha\\Deep").c_str())) << GetLastError();
  ASSERT_TRUE(RemoveDirectoryW((Root + L"\\Alpha").c_str())) << GetLastError();
  Host->Frame22->frmLVSyncsManager1->CurrentListView()->SetFocus();
  Pump();
  L->frmLVSyncsManager1->CurrentListView()->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return L->FPath == Root; }));
  EXPECT_LT(IndexOf(L, L"Alpha"), 0);
}

TEST_F(PanelFrameTest, StatusBarsShowTheFolderAndSelection) {
  // data: Alpha, Beta, one.txt (1000), two.txt (2000), three.txt (3000), and ".." when shown.
  EXPECT_EQ(L->stbLbl0->Caption(),
            Format(GetLangConstant(L"QZListStats"), {L"5", L"2", L"3", FormatFileSize(5, 6000)}));
  EXPECT_NE(L->stbLbl0->Hint().find(GetLangConstant(L"QZListStatsHint")), std::wstring::npos);
  auto* C = L->MyFrmLVControler;
  C->SetItemSelected(IndexOf(L, L"two.txt"), true);
  C->SetItemSelected(IndexOf(L, L"Beta"), true);
  L->SetAppHintToSelectionState();
  EXPECT_EQ(L->stbLbl2->Caption(), Format(GetLangConstant(L"QZListStatsSelection"),
                                          {L"2", L"1", L"1", L"0", FormatFileSize(5, 2000), FormatFileSize(0, 2000)}));
  // The gauge and free space, from the volume's figures.
  L->DiskSpace = [](const std::wstring&, std::uint64_t& Free, std::uint64_t& Total) {
    Free = 3ull << 30;
    Total = 4ull << 30;
    return true;
  };
  L->SetWidth(1100);  // room for the whole free-space text
  L->UpdateDiskGauge();
  EXPECT_EQ(L->pbDiskGauge->Percent(), 25);
  EXPECT_EQ(L->pbDiskGauge->Caption(), L"25%");
  EXPECT_EQ(L->stbLbl1->Caption(), Format(GetLangConstant(L"QZDiskFreeSpaceByteUnit"),
                                          {FormatFileSize(5, 3.0 * (1 << 30)), FormatFileSize(0, 3.0 * (1 << 30)),
                                           FormatFileSize(5, 4.0 * (1 << 30)), FormatFileSize(0, 4.0 * (1 << 30))}));
  EXPECT_TRUE(L->pbDiskGauge->Visible());
  L->DiskSpace = [](const std::wstring&, std::uint64_t&, std::uint64_t&) { return false; };
  L->UpdateDiskGauge();
  EXPECT_FALSE(L->pbDiskGauge->Visible());
  EXPECT_EQ(L->stbLbl1->Caption(), L"");
  EXPECT_EQ(L->pnlStatusBars->Height(), L->SpTBXStatusBar1->Height() + L->SpTBXStatusBar2->Height());
  // The crumb bar's hint names the path.
  EXPECT_NE(L->QZCrumbBar1->Hint().find(L"[" + Root + L"]"), std::wstring::npos);
  qztest::SavePanelShot(Host->Handle(), L"panel_host_status.png");
}

TEST_F(PanelFrameTest, FolderSizeOfTheFocusedFolderSelectsIt) {
  auto* C = L->MyFrmLVControler;
  int Beta = IndexOf(L, L"Beta");
  C->SetFocusedItem(Beta);
  L->CalcDirSize(false);
  EXPECT_TRUE(C->GetItemSelected(Beta));
  EXPECT_FALSE(L->PanelInfoSizeDir->Visible());
  std::wstring SizeText;
  C->GetNodeText(static_cast<unsigned>(Beta), 2, SizeText, 0);
  EXPECT_EQ(SizeText.find(L"folder"), std::wstring::npos) << "size computed";
  // On a file it only toggles the selection.
  int One = IndexOf(L, L"one.txt");
  C->SetFocusedItem(One);
  L->CalcDirSize(false);
  EXPECT_TRUE(C->GetItemSelected(One));
  L->CalcDirSize(false);
  EXPECT_FALSE(C->GetItemSelected(One));
}

TEST_F(PanelFrameTest, AllFolderSizesLeaveTheFocusOnTheLastFolderDone) {
  auto* C = L->MyFrmLVControler;
  C->SetFocusedItem(IndexOf(L, L"one.txt"));
  L->CalcDirSize(true);
  EXPECT_FALSE(L->PanelInfoSizeDir->Visible());
  for (const wchar_t* Name : {L"Alpha", L"Beta"}) {
    std::wstring SizeText;
    C->GetNodeText(static_cast<unsigned>(IndexOf(L, Name)), 2, SizeText, 0);
    EXPECT_EQ(SizeText.find(L"folder"), std::wstring::npos) << "size of " << testing::PrintToString(Name);
  }
  // The last folder in list order (folders come first, sorted by name).
  int Last = std::max(IndexOf(L, L"Alpha"), IndexOf(L, L"Beta"));
  EXPECT_EQ(C->GetFocusedItemIndex(), Last);
  EXPECT_FALSE(C->GetItemSelected(Last));  // all folders: nothing selected
  // Outside the report view Space-like toggling only.
  L->SetViewMode(vmThumbs);
  C->SetFocusedItem(IndexOf(L, L"Beta"));
  L->CalcDirSize(false);
  EXPECT_TRUE(C->GetItemSelected(IndexOf(L, L"Beta")));
}

TEST_F(PanelFrameTest, InfoTipIsSharedAndOutlivesThePanelThatMadeIt) {
  auto* C = L->MyFrmLVControler;
  C->SetItemSelected(IndexOf(L, L"one.txt"), true);
  L->DisplayItemInfoTip(IndexOf(L, L"two.txt"), false);
  TQZHintWindow* Tip = TFrame2::InfoTip();
  ASSERT_NE(Tip, nullptr);
  EXPECT_TRUE(Tip->Visible());
  EXPECT_EQ(Tip->Owner(), &Application);
  EXPECT_FALSE(Tip->Header.empty());  // the selection header
  qztest::SavePanelShot(Tip->Handle(), L"panel_infotip.png");
  // The host (and both panels) go; the tip stays usable by the next panels.
  Host.reset();
  Pump();
  Host = std::make_unique<TPanelHostForm>(nullptr);
  ASSERT_TRUE(ShowAndWait(*Host));
  Host->Frame22->ChangePath(Root);
  Host->Frame22->MyFrmLVControler->SetItemSelected(0, true);
  Host->Frame22->DisplayItemInfoTip(IndexOf(Host->Frame22, L"one.txt"), false);
  EXPECT_EQ(TFrame2::InfoTip(), Tip);
  EXPECT_TRUE(Tip->Visible());
  Host->Frame22->HideInfoTip();
}

TEST_F(PanelFrameTest, FilteredFolderButtonShowsItsPictureHintAndOpensTheFilterSettings) {
  int Clicks = 0;
  L->DirIsFilteredButtonClick = [&](TObject* Sender) {
    EXPECT_EQ(Sender, L);
    ++Clicks;
  };
  TQZCrumbBar* Bar = L->QZCrumbBar1;
  EXPECT_FALSE(Bar->FilteredButtonVisible());
  TFilterAttributes Filter;
  Filter.CurFilterFN = L"*.txt";
  Filter.bFilterOnFN = true;
  L->ResetFilter(Filter);
  // A refresh inside 500 ms of the last one is dropped by design; the folder's watcher may have
  // refreshed the pane just now (its events come late on a busy machine).
  WaitThrottle(L);
  L->tbToolRefreshClick(L, true);
  // The button follows the folder's listing, which ends on its own thread's time.
  ASSERT_TRUE(PumpUntil([&] { return Bar->FilteredButtonVisible(); }));
  qzcrumb::TCrumbToolbar* Strip = Bar->MainToolbar();
  const qzcrumb::TCrumbItem& Button = Strip->Items[TCustomQZCrumbBar::kFilteredItem];
  ASSERT_GT(Button.Width, 0);
  // Its picture: the button's square is not one flat colour.
  RECT Square{Button.Left, 0, Button.Left + Button.Width, Strip->Height()};
  std::vector<DWORD> Pixels = WindowPixels(Strip->Handle(), false, &Square);
  ASSERT_FALSE(Pixels.empty());
  EXPECT_GT(std::count_if(Pixels.begin(), Pixels.end(), [&](DWORD P) { return P != Pixels.front(); }), 10);
  // The hint, once the mouse rests on it.
  const int X = Button.Left + Button.Width / 2, Y = Strip->Height() / 2;
  MoveMouse(ScreenPoint(Strip, X - 1, Y));
  MoveMouse(ScreenPoint(Strip, X, Y));
  ASSERT_TRUE(PumpUntil([&] { return Application.HintWindow() && Application.HintWindow()->Visible(); }));
  EXPECT_EQ(Strip->Hint(), GetLangConstant(L"frmLVCrumbFilterHint"));
  EXPECT_NE(GetLangConstant(L"frmLVCrumbFilterHint").find(L"currently filtered"), std::wstring::npos);
  qztest::SavePanelShot(Host->Handle(), L"panel_filtered_button.png");
  // A click opens the filter settings, with the list focused.
  Click(Strip, mbLeft, X, Y);
  Pump();
  EXPECT_EQ(Clicks, 1);
  // Without a filter the button goes.
  L->ResetFilter(TFilterAttributes{});
  WaitThrottle(L);
  L->tbToolRefreshClick(L, true);
  EXPECT_TRUE(PumpUntil([&] { return !Bar->FilteredButtonVisible(); }));
}

TEST_F(PanelFrameTest, LargeReportIsLaidOutAgainWhenAFolderBringsOtherColumns) {
  L->SetViewMode(vmReportLarge);
  TVTHeader* H = L->frmLVSyncsManager1->ReportHeader();
  ASSERT_NE(H, nullptr);
  auto OneWideColumn = [&] {
    for (int I = 1; I < H->Count(); ++I)
      if (H->Columns(I)->Visible()) return false;
    return H->Count() > 0 && !(H->Options() & hoVisible);
  };
  ASSERT_TRUE(OneWideColumn());
  // The Computer folder shows the shell's columns, the folder after it the default ones: each
  // time the large report keeps one column over the whole width and no header.
  L->ChangePath(DrivesPIDL, nullptr);
  Pump();
  EXPECT_TRUE(OneWideColumn());
  L->ChangePath(Root);
  Pump();
  EXPECT_TRUE(OneWideColumn());
  L->SetViewMode(vmReport);
  EXPECT_TRUE(H->Options() & hoVisible);
}

TEST_F(PanelFrameTest, TextScaleAndLanguageChangeFollowTheSettings) {
  const int Crumb = L->pnlCrumbBar->Height();
  const int Tools = L->virtImgLstTools->Width();
  const int Compact = L->svTree->CompactWidth;
  L->ApplyTextScale(100, 150);
  EXPECT_EQ(L->pnlCrumbBar->Height(), MulDiv(Crumb, 150, 100));
  EXPECT_EQ(L->virtImgLstTools->Width(), MulDiv(Tools, 150, 100));
  EXPECT_EQ(L->svTree->CompactWidth, MulDiv(Compact, 150, 100));
  EXPECT_EQ(L->FrmPanelDrive1->ButtonHeight(), MulDiv(L->FrmPanelDrive1->DefaultButtonHeight(), 150, 100));
  L->ApplyTextScale(150, 100);
  EXPECT_EQ(L->pnlCrumbBar->Height(), Crumb);
  EXPECT_EQ(L->virtImgLstTools->Width(), Tools);
  // A language change makes the panel's own texts again (here: after they were spoilt).
  L->stbLbl0->SetCaption(L"stale");
  L->QZCrumbBar1->SetBarHint(L"stale");
  L->DKLCLanguageChanged();
  EXPECT_EQ(L->stbLbl0->Caption(),
            Format(GetLangConstant(L"QZListStats"), {L"5", L"2", L"3", FormatFileSize(5, 6000)}));
  EXPECT_NE(L->QZCrumbBar1->Hint().find(L"[" + Root + L"]"), std::wstring::npos);
}

TEST_F(PanelFrameTest, NarrowStatusBarDropsTheByteCountsAndDateColumnsShowTheTime) {
  L->DiskSpace = [](const std::wstring&, std::uint64_t& Free, std::uint64_t& Total) {
    Free = 123456789012ull;
    Total = 270000000000ull;
    return true;
  };
  L->UpdateDiskGauge();
  const std::wstring Full = L->stbLbl1->Hint().substr(0, L->stbLbl1->Hint().find(L"\r\n"));
  const std::wstring Short = Format(GetLangConstant(L"QZDiskFreeSpaceDynUnit"),
                                    {FormatFileSize(5, 123456789012.0), FormatFileSize(5, 270000000000.0)});
  // Wide: the whole text; narrow: the short one, never a cut one.
  L->SetWidth(1100);
  Pump();
  EXPECT_EQ(L->stbLbl1->Caption(), Full);
  L->SetWidth(500);
  Pump();
  EXPECT_EQ(L->stbLbl1->Caption(), Short);
  qztest::SavePanelShot(Host->Handle(), L"panel_narrow_status.png");
  // The modification date column fits a date with its time.
  HDC DC = GetDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, L->frmLVSyncsManager1->CurrentListView()->Font().Handle());
  const std::wstring Sample = DateTimeToStr(EncodeDate(2028, 12, 28) + EncodeTime(20, 58, 58, 0));
  SIZE S{};
  GetTextExtentPoint32W(DC, Sample.c_str(), static_cast<int>(Sample.size()), &S);
  SelectObject(DC, Old);
  ReleaseDC(nullptr, DC);
  TVTHeader* H = L->frmLVSyncsManager1->ReportHeader();
  ASSERT_GT(H->Count(), 4);
  EXPECT_GT(H->Columns(4)->Width(), S.cx);
}

TEST_F(PanelFrameTest, InfoTipOfAPictureShowsItsThumbnailOnceItArrives) {
  // A 48 x 32 red picture.
  TBitmap Picture;
  Picture.SetSize(48, 32);
  Picture.Canvas().Brush().SetColor(RGB(255, 0, 0));
  Picture.Canvas().FillRect(RECT{0, 0, 48, 32});
  ASSERT_TRUE(Picture.SaveToFile(Root + L"\\pic.bmp"));
  L->tbToolRefreshClick(L, true);
  Pump();
  const int Pic = IndexOf(L, L"pic.bmp");
  ASSERT_GE(Pic, 0);
  const bool Saved = GlobalSettings::Files::ThumbnailInInfotip;
  GlobalSettings::Files::ThumbnailInInfotip = true;  // the program's default
  L->DisplayItemInfoTip(Pic, false);
  GlobalSettings::Files::ThumbnailInInfotip = Saved;
  TQZHintWindow* Tip = TFrame2::InfoTip();
  ASSERT_NE(Tip, nullptr);
  ASSERT_TRUE(Tip->Visible());
  // The tip asked for the thumbnail; its answer (the request thread's, made here so that the
  // test does not wait on the thread) reaches the tip through the model, which shows it.
  PFSItem Item = L->MyFrmLVControler->GetItemFSItem(Pic);
  EXPECT_NE(Item->ThumbExtractionStatus, tesNothing);
  Item->ThumbRqstFrmt = std::make_shared<TThumbRequestFormats>();
  Item->ThumbRqstFrmt->SetBitmap(Picture.ReleaseHandle());
  Item->ThumbIsForViewOnly = false;
  Item->ThumbExtractionStatus = tesExtractedIfAny;
  auto* Model = dynamic_cast<TCommonFrmLVModel*>(L->MyFrmLVControler->ModelInUse());
  ASSERT_TRUE(Model && Model->OnThumbnailResult);
  Model->OnThumbnailResult(Item);
  EXPECT_TRUE(Tip->Visible());
  EXPECT_TRUE(Tip->ThumbnailShowing());
  qztest::SavePanelShot(Tip->Handle(), L"panel_infotip_thumb.png");
  // A folder's tip has no picture.
  L->DisplayItemInfoTip(IndexOf(L, L"Alpha"), false);
  EXPECT_FALSE(Tip->Visible() && Tip->ThumbnailShowing());
  L->HideInfoTip();
}

TEST_F(PanelFrameTest, PaneSettingsPersistAcrossARestart) {
  L->ChangePath(Root + L"\\Alpha");
  L->SetViewMode(vmList);
  L->spShellTreeClick(L);
  Host->Frame22->ChangePath(Root + L"\\Beta");
  Host->SavePanes();
  Host.reset();
  Pump();
  // Cleared as a new process would start.
  GlobalSettings::RootPaths::CheminLV1.clear();
  GlobalSettings::RootPaths::CheminLV2.clear();
  GlobalSettings::LeftPane = TPaneSettings{};
  GlobalSettings::RightPane = TPaneSettings{};
  Host = std::make_unique<TPanelHostForm>(nullptr);
  Host->LoadPanes();
  ASSERT_TRUE(ShowAndWait(*Host));
  EXPECT_EQ(Host->Frame21->FPath, Root + L"\\Alpha");
  EXPECT_EQ(Host->Frame21->ViewMode(), vmList);
  EXPECT_TRUE(Host->Frame21->svTree->Opened());
  EXPECT_EQ(Host->Frame22->FPath, Root + L"\\Beta");
  EXPECT_EQ(Host->Frame22->ViewMode(), vmReport);
  // A saved folder that vanished opens its nearest existing parent.
  Host->SavePanes();
  Host.reset();
  RemoveDirectoryW((Root + L"\\Alpha\\Deep").c_str());
  RemoveDirectoryW((Root + L"\\Alpha").c_str());
  Host = std::make_unique<TPanelHostForm>(nullptr);
  Host->LoadPanes();
  EXPECT_EQ(Host->Frame21->FPath, Root);
}

}  // namespace

// The cover flow docked above the list: fed with the panel's items, following its focus and its
// folders, asking the panel for previews; closing it hides the dock at once and frees the view
// from the message loop.
TEST_F(PanelFrameTest, CoverFlowDocksAboveTheListAndIsFreedAfterItsCloseRequest) {
  auto* V = new TfrmLVAlterCoverFlow(nullptr);
  L->ShowAlternativeView(V);
  Pump();
  ASSERT_EQ(L->AlternativeFrmLV(), V);
  EXPECT_EQ(V->Owner(), L);
  ASSERT_NE(L->dckpnlAltView, nullptr);
  EXPECT_TRUE(L->dckpnlAltView->Visible());
  const int Thumb = GlobalSettings::Thumbnails::Size > 0 ? GlobalSettings::Thumbnails::Size : 100;
  const int Expected =
      std::min(L->Height() / 3, static_cast<int>(std::lround(1.5 * Thumb * Screen.PixelsPerInch() / 96.0)));
  EXPECT_EQ(L->dckpnlAltView->Height(), Expected);
  // Dock, splitter, then the list.
  EXPECT_EQ(L->dckpnlAltView->Top(), 0);
  EXPECT_EQ(L->SpTBXSplitter1->Top(), L->dckpnlAltView->Height());
  EXPECT_GE(L->frmLVSyncsManager1->Top(), L->SpTBXSplitter1->Top() + L->SpTBXSplitter1->Height());

  // The covers are the list's rows, ".." included; the front cover follows the list's focus.
  ASSERT_TRUE(V->fc);
  EXPECT_EQ(V->fc->Count(), L->MyFrmLVControler->Count());
  const int Two = IndexOf(L, L"two.txt");
  ASSERT_GT(Two, 0);
  L->MyFrmLVControler->SetFocusedItem(Two);
  EXPECT_EQ(V->fc->CurrentItem(), Two);
  EXPECT_EQ(V->lblItemName->Caption(), L"two.txt");
  // A cover brought to the front focuses its row in the list.
  ASSERT_TRUE(V->OnFocusedItemChanged);
  V->OnFocusedItemChanged(V, 1);
  EXPECT_EQ(L->MyFrmLVControler->GetFocusedItemIndex(), 1);
  // The panel gives the covers their items and asks for their thumbnails.
  EXPECT_EQ(L->CoverFlowItem(Two), L->MyFrmLVControler->GetItemFSItem(Two));
  EXPECT_EQ(L->CoverFlowItem(-1), nullptr);
  if (V->GLAvailable()) {
    // The renderer asks for the covers in view: the files show a default icon at once (".."
    // has no picture of its own here).
    EXPECT_TRUE(PumpUntil([&] {
      for (int i = 1; i < V->fc->Count(); ++i)
        if (V->fc->getItem(i)->Kind != L"0") return true;
      return false;
    }));
    EXPECT_TRUE(PumpUntil([&] { return V->fc->Thread().TextureCount() >= 2; }));
    qztest::SavePanelShot(Host->Handle(), L"panel_host_coverflow.png");
  }
  // Another folder refills the covers.
  L->ChangePath(Root + L"\\Beta");
  Pump();
  EXPECT_EQ(V->fc->Count(), 41);

  // The close request (the view's close button) hides the dock; the view is gone after the loop ran.
  ASSERT_TRUE(V->OnCloseRequest);
  V->OnCloseRequest(V);
  EXPECT_EQ(L->AlternativeFrmLV(), nullptr);
  EXPECT_FALSE(L->dckpnlAltView->Visible());
  EXPECT_FALSE(L->SpTBXSplitter1->Visible());
  EXPECT_EQ(L->FindComponent(L"frmLVAlterCoverFlow"), V);  // not freed inside its own handler
  Pump();
  EXPECT_EQ(L->FindComponent(L"frmLVAlterCoverFlow"), nullptr);
  // The list no longer feeds a view; a new one can be docked, and the panel frees it on closing.
  L->ChangePath(Root);
  Pump();
  auto* Second = new TfrmLVAlterCoverFlow(nullptr);
  L->ShowAlternativeView(Second);
  Pump();
  EXPECT_EQ(L->AlternativeFrmLV(), Second);
  EXPECT_EQ(Second->fc->Count(), L->MyFrmLVControler->Count());
  // With the owner's details-view command, the close request runs that command instead.
  TAction Details(nullptr);
  int Ran = 0;
  Details.OnExecute = [&](TObject*) { ++Ran; };
  L->DetailsAction = &Details;
  Second->OnCloseRequest(Second);
  EXPECT_EQ(Ran, 1);
  EXPECT_EQ(L->AlternativeFrmLV(), Second);
  L->DetailsAction = nullptr;
}
