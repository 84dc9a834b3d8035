// The operation confirmation dialog: the destination checks of OK, the recent destinations, the
// item list (allowed, dropped, removed), the operation choice and a real run started by OK.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "common/CountingDesktop.h"
#include "common/TempDir.h"
#include "fileops/operations/frmFileOp.h"
#include "fileops/engine/trdFileOperations.h"
#include "foundation/lang/DKLang.h"
#include "ShotsFolder.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "common/GuiTest.h"

namespace {

using qztest::ReadAll;
using qztest::TempDir;
using qztest::WriteAll;

bool Exists(const std::wstring& P) { return GetFileAttributesW(P.c_str()) != INVALID_FILE_ATTRIBUTES; }

void AddPath(TformFileOp& F, const std::wstring& Path, bool Sort) {
  PItemIDList P = PathToPIDL(nullptr, Path);
  ASSERT_NE(P, nullptr) << "no PIDL for the item";
  TComPtr<IShellFolder> Parent;
  PItemIDList Last = nullptr;
  BindToParentFolder(P, nullptr, Parent, Last);
  const int i = F.AddFOToList();
  F.ListFOParams(i, Parent.get(), ILFindLastID(P), P, -1, Sort);
}

struct DialogFixture : ::testing::Test {
  TempDir Dir;
  std::vector<std::wstring> Refusals;
  TformFileOp* Make(TOperationBetweenFrames Op, const std::wstring& Target) {
    InitPIDLGlobals();
    auto* F = new TformFileOp(nullptr, Dir / L"settings.ini", L"");
    F->OnRefuse = [this](const std::wstring& T) { Refusals.push_back(T); };
    F->SetCurrentDirectory(Dir.Folder());
    F->OperationType = Op;
    F->PIDLTarget = Target.empty() ? nullptr : PathToPIDL(nullptr, Target);
    return F;
  }
};

}  // namespace

// The destination checks of OK, without the disk: which folder the run's target becomes, and
// what is refused.
TEST(FileOpDestination, Checks) {
  const std::set<std::wstring> Folders{L"C:\\", L"C:\\Data", L"C:\\Data\\Sub", L"\\\\srv\\share\\"};
  auto Exists = [&](const std::wstring& P) { return Folders.count(P) > 0; };
  struct Case {
    const wchar_t* Text;
    const wchar_t* CurDir;
    const wchar_t* Dest;
    const wchar_t* Target;
    const wchar_t* Error;
  };
  const Case Cases[] = {
      {L"", L"C:\\Data", L"", L"", L"QZErrDestPathNotSet"},
      {L"   ", L"C:\\Data", L"", L"", L"QZErrDestPathNotSet"},
      {L"..", L"C:\\Data\\Sub", L"C:\\Data\\", L"C:\\Data\\", L""},
      {L".", L"C:\\Data\\Sub", L"C:\\Data\\Sub\\", L"C:\\Data\\Sub\\", L""},
      {L"C:\\Data\\Sub\\..\\New\\Deep", L"", L"C:\\Data\\New\\Deep\\", L"C:\\Data\\", L""},
      {L"\\", L"C:\\Data", L"", L"", L"QZOpsTrdErrCreateDir"},
      {L"sub", L"", L"", L"", L"QZErrDestRelativeAndSrcAmbiguous"},
      {L"..", L"", L"", L"", L"QZErrDestRelativeAndSrcAmbiguous"},
      {L"New", L"C:\\Data", L"New\\", L"C:\\Data\\", L""},
      {L"Q:\\x\\y", L"C:\\Data", L"", L"", L"QZOpsTrdErrCreateDir"},  // a drive that is not there
      {L"\\\\srv\\share\\a\\b", L"", L"\\\\srv\\share\\a\\b\\", L"\\\\srv\\share\\", L""},
      {L"\\\\nosrv\\none\\a", L"", L"", L"", L"QZOpsTrdErrCreateDir"},
      {L"::{645FF040-5081-101B-9F08-00AA002F954E}", L"", L"::{645FF040-5081-101B-9F08-00AA002F954E}", L"", L""},
  };
  for (const Case& C : Cases) {
    TFileOpDestination D = CheckFileOpDestination(C.Text, C.CurDir, Exists);
    const std::wstring W = C.Text;
    const std::string Row(W.begin(), W.end());
    EXPECT_EQ(D.ErrorConstant, C.Error) << Row;
    EXPECT_EQ(D.Dest, C.Dest) << Row;
    EXPECT_EQ(D.TargetFolder, C.Target) << Row;
  }
}

// At most 50, newest first, and a destination used again moves to the top.
TEST(FileOpDestination, RecentList) {
  std::vector<std::wstring> R;
  for (int i = 0; i < 60; ++i) AddRecentDestination(R, L"C:\\d" + std::to_wstring(i) + L"\\");
  ASSERT_EQ(R.size(), 50u);
  EXPECT_EQ(R.front(), L"C:\\d59\\");
  EXPECT_EQ(R.back(), L"C:\\d10\\");
  AddRecentDestination(R, L"c:\\D30\\");
  EXPECT_EQ(R.size(), 50u);
  EXPECT_EQ(R.front(), L"c:\\D30\\");
  EXPECT_EQ(std::count_if(R.begin(), R.end(), [](const std::wstring& S) { return SameText(S, L"C:\\d30\\"); }), 1);
}

// The operation choice: Definitely shows the warning, the Recycle Bin as target selects deletion
// to the bin, items the shell does not allow are marked, none allowed is refused.
TEST_F(DialogFixture, OperationChoiceAndWarning) {
  WriteAll(Dir / L"a.txt", "a");
  TformFileOp* F = Make(opKill, Dir.Folder());
  AddPath(*F, Dir / L"a.txt", true);
  F->Execute(false);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return F->Visible(); }));
  EXPECT_TRUE(F->rbDelete->Checked());
  EXPECT_TRUE(F->rbDefinitely->Checked());
  EXPECT_TRUE(F->lblWarning->Visible());
  F->rbRecycle->SetChecked(true);
  EXPECT_EQ(F->OperationType, opRecycle);
  EXPECT_FALSE(F->lblWarning->Visible());
  F->rbCopy->SetChecked(true);
  EXPECT_EQ(F->OperationType, opCopy);
  EXPECT_FALSE(F->rgDelete->Enabled());
  EXPECT_TRUE(F->GetFO(0)->FOAllowed);
  EXPECT_FALSE(F->GetFO(0)->FOVirtual);
  // An item whose file went away is virtual (drawn red).
  DeleteFileW((Dir / L"a.txt").c_str());
  F->RefreshAllowedItems(opCopy);
  EXPECT_TRUE(F->GetFO(0)->FOVirtual);
  F->Close();
  qzui_test::Pump();

  InitPIDLGlobals();
  if (RecycleBinPIDL) {
    TformFileOp* B = Make(opCopy, L"");
    B->PIDLTarget = ILClone(RecycleBinPIDL);
    WriteAll(Dir / L"b.txt", "b");
    AddPath(*B, Dir / L"b.txt", true);
    B->Execute(false);
    ASSERT_TRUE(qzui_test::PumpUntil([&] { return B->Visible(); }));
    EXPECT_EQ(B->OperationType, opRecycle);
    EXPECT_TRUE(B->rbDelete->Checked());
    EXPECT_TRUE(B->rbRecycle->Checked());
    B->Close();
    qzui_test::Pump();
  }
}

// The list: a dropped item already listed adds nothing, a new one is added and sorted in, and
// "Remove selected" removes the selected rows.
TEST_F(DialogFixture, ListDropAndRemove) {
  for (const wchar_t* N : {L"c.txt", L"a.txt", L"b.txt"}) WriteAll(Dir / N, "x");
  TformFileOp* F = Make(opCopy, Dir.Folder());
  AddPath(*F, Dir / L"c.txt", false);
  AddPath(*F, Dir / L"a.txt", true);
  ASSERT_EQ(F->FOCount(), 2);
  EXPECT_EQ(F->GetFO(0)->FODisplayName.substr(0, 1), L"a");
  PItemIDList A = PathToPIDL(nullptr, Dir / L"a.txt");
  EXPECT_FALSE(F->AddDroppedPIDL(A, true));
  FreePIDL(A);
  PItemIDList B = PathToPIDL(nullptr, Dir / L"b.txt");
  EXPECT_TRUE(F->AddDroppedPIDL(B, true));
  FreePIDL(B);
  ASSERT_EQ(F->FOCount(), 3);
  EXPECT_EQ(F->GetFO(1)->FOFilePath, Dir / L"b.txt");
  F->Execute(false);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return F->Visible(); }));
  qzui_test::Pump();
  SaveFoundationShot(F->Handle(), L"fileops_dialog_copy.png");
  F->lvItems->SetSelected(0, true);
  F->lvItems->SetSelected(2, true);
  qzui_test::Pump();
  EXPECT_TRUE(F->btRemoveSelected->Enabled());
  qzui_test::Click(F->btRemoveSelected);
  qzui_test::Pump();
  ASSERT_EQ(F->FOCount(), 1);
  EXPECT_EQ(F->GetFO(0)->FOFilePath, Dir / L"b.txt");
  F->Close();
  qzui_test::Pump();
}

// An item whose parent is the desktop (the Computer folder) dropped on the list, removed and
// dropped again: the desktop folder the dialog was lent keeps the references it had, each listed
// item holding one of its own while listed.
TEST_F(DialogFixture, DesktopItemDroppedTwiceKeepsTheDesktopReferences) {
  TformFileOp* F = Make(opCopy, Dir.Folder());
  ASSERT_NE(DrivesPIDL, nullptr);
  {
    qztest::TCountingDesktop Desktop;
    const ULONG Before = Desktop.Count();
    for (int Round = 0; Round < 2; ++Round) {
      EXPECT_TRUE(F->AddDroppedPIDL(DrivesPIDL, true));
      ASSERT_EQ(F->FOCount(), 1);
      EXPECT_EQ(F->GetFO(0)->ParentShellFolder.get(), &Desktop);
      EXPECT_EQ(Desktop.Count(), Before + 1);
      F->RemoveFO(0);
      EXPECT_EQ(Desktop.Count(), Before) << "round " << Round;
    }
    EXPECT_TRUE(F->AddDroppedPIDL(DrivesPIDL, false));
    F->ClearFOList();
    EXPECT_EQ(Desktop.Count(), Before);
  }
  std::wstring Name;
  GetDisplayNameOfChild(DesktopFolder, DrivesPIDL, SHGDN_NORMAL, Name);
  EXPECT_FALSE(Name.empty()) << "the desktop folder still answers";
  delete F;
}

// OK: refusals leave the dialog open with its contents; ".." copies into the parent of the
// current folder, the recent list and the settings are written.
TEST_F(DialogFixture, OkRefusesThenRuns) {
  CreateDirectoryW((Dir / L"src").c_str(), nullptr);
  WriteAll(Dir / L"src\\one.txt", "1");
  WriteAll(Dir / L"src\\two.txt", "2");
  TformFileOp* F = Make(opCopy, Dir / L"src");
  F->SetCurrentDirectory(Dir / L"src");
  AddPath(*F, Dir / L"src\\one.txt", false);
  AddPath(*F, Dir / L"src\\two.txt", true);
  F->DoOnBackGround = false;
  bool Destroyed = false;
  F->OnFrmFileOpDestroyed = [&](TObject*) { Destroyed = true; };
  F->Execute(false);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return F->Visible(); }));

  F->edDestination->SetText(L"  ");
  EXPECT_FALSE(F->btOKClick());
  F->edDestination->SetText(L"\\");
  EXPECT_FALSE(F->btOKClick());
  ASSERT_EQ(Refusals.size(), 2u);
  EXPECT_EQ(Refusals[0], GetLangConstant(L"QZErrDestPathNotSet"));
  EXPECT_EQ(Refusals[1], GetLangConstantFmt(L"QZOpsTrdErrCreateDir", {std::wstring(L"\\")}));
  EXPECT_TRUE(F->Visible());
  EXPECT_EQ(F->FOCount(), 2);

  F->edDestination->SetText(L"..");
  EXPECT_TRUE(F->btOKClick());
  qzui_test::PumpUntil([&] { return Destroyed; });
  EXPECT_TRUE(Destroyed);
  EXPECT_EQ(ReadAll(Dir / L"one.txt"), "1");
  EXPECT_EQ(ReadAll(Dir / L"two.txt"), "2");
  EXPECT_TRUE(Exists(Dir / L"src\\one.txt"));
  TMemIniFile Ini(Dir / L"settings.ini");
  EXPECT_EQ(Ini.ReadString(L"RecentDest", L"Rec1", L"?"), Dir.Path());
  EXPECT_TRUE(Ini.ValueExists(L"FileOp", L"FormHeight"));
}

// No item allowed: OK answers "QZErrNoFileToHandle" and nothing runs.
TEST_F(DialogFixture, NothingToHandle) {
  TformFileOp* F = Make(opCopy, Dir.Folder());
  F->edDestination->SetText(Dir.Folder());
  bool Started = false;
  F->OnThreadReady = [&](TtrdFileOperations&) { Started = true; };
  EXPECT_FALSE(F->btOKClick());
  ASSERT_EQ(Refusals.size(), 1u);
  EXPECT_EQ(Refusals[0], GetLangConstant(L"QZErrNoFileToHandle"));
  EXPECT_FALSE(Started);
  delete F;
}
