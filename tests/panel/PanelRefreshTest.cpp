// The panel's refresh after changes made by another process in a folder of a few thousand files:
// the folder watcher names the entries, the list updates just those rows (the others stay the
// same objects), and what the panel then shows (rows in order, selection, focus, scroll) is what
// a full re-read of the folder shows; a refresh the user asks for reads the folder whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "PanelNavSupport.h"
#include "PanelTestSupport.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "tests/panel/PanelHostForm.h"

using namespace qzui_test;

namespace {

constexpr int kMark = -777;  // put on a row the changes leave alone

void MakeFile(const std::wstring& Path, int Size) {
  HANDLE H = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  std::string Data(static_cast<size_t>(Size), 'x');
  DWORD W = 0;
  WriteFile(H, Data.data(), static_cast<DWORD>(Data.size()), &W, nullptr);
  CloseHandle(H);
}

std::wstring Name(int I) {
  wchar_t N[32];
  swprintf(N, 32, L"f %04d.txt", I);
  return N;
}

// What the panel shows.
struct Shown {
  std::vector<std::wstring> Rows;  // name, size and selection of each row
  std::wstring Focused;
  LONG ScrollY = 0;
  unsigned Files = 0, Folders = 0;  // the status bar's figures
  int64 Bytes = 0;
  std::vector<std::wstring> Drawn;  // the texts of rows in view, as the list drew them
  bool operator==(const Shown&) const = default;
};

class PanelRefreshTest : public testing::Test {
 protected:
  void SetUp() override {
    qztest::InitShellAndScratchSettings(Dir);
    Root = Dir.File(L"big");
    CreateDirectoryW(Root.c_str(), nullptr);
    for (int i = 0; i < 2000; ++i) MakeFile(Root + L"\\" + Name(i), i % 50);
    Host = std::make_unique<TPanelHostForm>(nullptr);
    ASSERT_TRUE(ShowAndWait(*Host));
    L = Host->Frame21;
    L->ChangePath(Root);
    Pump();
  }
  void TearDown() override {
    Host.reset();
    Pump();
  }
  int IndexOf(const std::wstring& N) {
    for (int i = 0; i < L->MyFrmLVControler->Count(); ++i)
      if (L->MyFrmLVControler->ItemFileName(i, false) == N) return i;
    return -1;
  }
  bool MarkKept() {
    for (int i = 0; i < L->MyFrmLVControler->Count(); ++i)
      if (L->MyFrmLVControler->GetItemFSItem(i)->OpenImageIndex == kMark) return true;
    return false;
  }
  Shown Now() {
    auto* C = L->MyFrmLVControler;
    Shown S;
    for (int i = 0; i < C->Count(); ++i) {
      PFSItem It = C->GetItemFSItem(i);
      S.Rows.push_back(C->ItemFileName(i, false) + L" " + std::to_wstring(It->FileData.nFileSizeLow) +
                       (C->GetItemSelected(i) ? L" selected" : L""));
    }
    const int F = C->GetFocusedItemIndex();
    S.Focused = F < 0 ? L"" : C->ItemFileName(F, false);
    S.ScrollY = L->frmLVSyncsManager1->OffsetXY().y;
    S.Files = C->NbrOfFiles();
    S.Folders = C->NbrOfFolders();
    S.Bytes = C->TotFileSize();
    UpdateWindow(L->frmLVSyncsManager1->CurrentListView()->Handle());
    for (int i = IndexOf(Name(1080)); i >= 0 && i <= IndexOf(Name(1100)); ++i) {
      std::wstring Row;
      for (int Col = 0; Col <= 7; ++Col) {
        std::wstring T;
        C->GetNodeText(static_cast<unsigned>(i), Col, T, L->FormatSizeSetting);
        Row += T + L"|";
      }
      S.Drawn.push_back(Row);
    }
    return S;
  }
  void RunCommand(std::wstring Cmd) {
    STARTUPINFOW SI{};
    SI.cb = sizeof(SI);
    PROCESS_INFORMATION PI{};
    ASSERT_TRUE(CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, Root.c_str(),
                               &SI, &PI));
    WaitForSingleObject(PI.hProcess, INFINITE);
    CloseHandle(PI.hProcess);
    CloseHandle(PI.hThread);
  }

  TScratchDir Dir;
  std::wstring Root;
  std::unique_ptr<TPanelHostForm> Host;
  TFrame2* L = nullptr;
};

TEST_F(PanelRefreshTest, OutsideChangesUpdateTheirRowsAsAFullReReadWould) {
  auto* C = L->MyFrmLVControler;
  ASSERT_EQ(C->Count(), 2001);
  C->SetItemSelected(IndexOf(Name(10)), true);
  C->SetItemSelected(IndexOf(Name(300)), true);
  C->SetItemSelected(IndexOf(Name(1200)), true);
  C->SetFocusedItem(IndexOf(Name(1000)));
  L->frmLVSyncsManager1->MakeVisible(IndexOf(Name(1100)), false);
  Pump();
  C->GetItemFSItem(IndexOf(Name(1500)))->OpenImageIndex = kMark;

  // Another process: a file created (sorting among the others), one deleted, one renamed, the
  // selected one written to.
  RunCommand(L"cmd.exe /c echo new> \"f 0999b.txt\" & del \"" + Name(100) + L"\" & ren \"" + Name(200) +
             L"\" \"g 0200.txt\" & echo longer text> \"" + Name(300) + L"\"");
  ASSERT_TRUE(qztest::PumpUntil([&] {
    const int Changed = IndexOf(Name(300));
    return IndexOf(L"f 0999b.txt") >= 0 && IndexOf(Name(100)) < 0 && IndexOf(Name(200)) < 0 &&
           IndexOf(L"g 0200.txt") >= 0 && Changed >= 0 && C->GetItemFSItem(Changed)->FileData.nFileSizeLow > 10;
  }));
  EXPECT_TRUE(MarkKept()) << "the rows were read again";
  const Shown Refreshed = Now();
  EXPECT_EQ(Refreshed.Focused, Name(1000));
  EXPECT_EQ(IndexOf(L"f 0999b.txt"), IndexOf(Name(999)) + 1);
  EXPECT_TRUE(C->GetItemSelected(IndexOf(Name(300))));
  qztest::SavePanelShot(Host->Handle(), L"panel_refreshed_by_names.png");

  // The user's refresh reads the folder whole: the same rows.
  L->ShellChangeNotifier.SetActive(false);  // only the refresh below may change the list
  qztest::PumpUntil([&] { return GetTickCount() - L->LastRefreshTime >= kRefreshThrottleMs; });
  L->tbToolRefreshClick(L, true);
  EXPECT_FALSE(MarkKept());
  const Shown Read = Now();
  EXPECT_EQ(Read.Focused, Refreshed.Focused);
  EXPECT_EQ(Read.ScrollY, Refreshed.ScrollY);
  ASSERT_EQ(Read.Rows.size(), Refreshed.Rows.size());
  for (size_t i = 0; i < Read.Rows.size(); ++i) EXPECT_EQ(Read.Rows[i], Refreshed.Rows[i]) << "row " << i;
  EXPECT_EQ(Read.Files, Refreshed.Files);
  EXPECT_EQ(Read.Folders, Refreshed.Folders);
  EXPECT_EQ(Read.Bytes, Refreshed.Bytes);
  ASSERT_EQ(Read.Drawn.size(), 21u);
  EXPECT_EQ(Read.Drawn, Refreshed.Drawn);
  qztest::SavePanelShot(Host->Handle(), L"panel_read_whole.png");
}

TEST_F(PanelRefreshTest, ChangesTheWatcherCannotNameReadTheFolderWhole) {
  auto* C = L->MyFrmLVControler;
  C->GetItemFSItem(IndexOf(Name(1500)))->OpenImageIndex = kMark;
  // As after an overflow of the system's buffer: what the watcher saw is unknown.
  L->ShellChangeNotifier.ForgetNames();
  MakeFile(Root + L"\\f 0500b.txt", 3);
  ASSERT_TRUE(qztest::PumpUntil([&] { return IndexOf(L"f 0500b.txt") >= 0; }));
  EXPECT_FALSE(MarkKept());
  EXPECT_EQ(IndexOf(L"f 0500b.txt"), IndexOf(Name(500)) + 1);
  // Named again afterwards.
  C->GetItemFSItem(IndexOf(Name(1500)))->OpenImageIndex = kMark;
  MakeFile(Root + L"\\f 0600b.txt", 3);
  ASSERT_TRUE(qztest::PumpUntil([&] { return IndexOf(L"f 0600b.txt") >= 0; }));
  EXPECT_TRUE(MarkKept());
}

}  // namespace
