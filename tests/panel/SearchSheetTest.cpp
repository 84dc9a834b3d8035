// The search sheet in the two-panel host over a real folder: entering search mode (lite and
// advanced, masks and folders preset, the normal panel parts hidden), a search with its progress
// and end shown in the status bar and its results listed, abort, a refused hexadecimal phrase,
// the lite mask winning over a loaded one, saving and loading criteria files through the
// buttons, the folder picker's Add/Replace/Cancel, and Exit back to the normal panel.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>

#include "PanelNavSupport.h"
#include "PanelTestSupport.h"
#include "common/TestPaths.h"
#include "foundation/lang/DKLang.h"
#include "foundation/ui/RollPanel.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "panel/frame/frmLVSearch.h"
#include "panel/search/frmSearchFS.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "tests/panel/PanelHostForm.h"

using namespace qzui_test;

namespace {

// Creates or truncates the file and writes the raw bytes of Data with no terminator, so each
// file's content is exactly the string given; a.txt and d.txt are the only ones holding "needle",
// and b.log is the one holding "AB".
void MakeFile(const std::wstring& Path, const std::string& Data) {
  HANDLE H = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD W = 0;
  WriteFile(H, Data.data(), static_cast<DWORD>(Data.size()), &W, nullptr);
  CloseHandle(H);
}

// Each test gets a fresh scratch folder with the settings paths inside it, a data tree, a shown
// host whose panel Frame21 is at that tree, and task dialogs recorded instead of shown.
class SearchSheet : public testing::Test {
 protected:
  void SetUp() override {
    qztest::InitShellOnce();
    OleInitialize(nullptr);
    CreateDirectoryW((Dir / L"prog").c_str(), nullptr);
    CreateDirectoryW((Dir / L"appdata").c_str(), nullptr);
    // The settings folders are created first because the paths are pointed at them here.
    InitSettingsPathsAt(Dir / L"prog\\", Dir / L"appdata");
    Root = Dir / L"data";
    // The tree has four folders under the scratch folder; "other dir" holds no file until the
    // abort test fills it.
    qztest::MakeFolders(Dir.Folder(), {L"data", L"data\\sub", L"data\\sub\\deeper", L"data\\other dir"});
    MakeFile(Root + L"\\a.txt", "hello needle");
    MakeFile(Root + L"\\b.log", "AB here");
    MakeFile(Root + L"\\sub\\c.txt", "nothing");
    MakeFile(Root + L"\\sub\\deeper\\d.txt", "needle again");
    Host = std::make_unique<TPanelHostForm>(nullptr);
    // A fatal assertion here ends the test before any use of P or Host.
    ASSERT_TRUE(ShowAndWait(*Host));
    P = Host->Frame21;
    P->ChangePath(Root);
    Pump();
    // Each dialog is recorded as "instruction|content" and answered with 1, so the tests can count
    // the dialogs and check their text.
    TaskDialogExecutor = [this](TTaskDialog& D, const TTaskDialogParams&) {
      Messages.push_back(D.MainInstruction + L"|" + D.Content);
      return 1;
    };
  }
  void TearDown() override {
    // The executor captures this fixture, so it is cleared before the host goes away; the final
    // Pump lets the host's teardown messages run.
    TaskDialogExecutor = nullptr;
    Host.reset();
    Pump();
  }
  // Passes a null mask list when no masks are given, so the sheet keeps its own default; Root is
  // always the only folder.
  void Enter(TSearchLiteSetting Lite, const std::vector<std::wstring>& Masks = {}) {
    TStringList M, B;
    for (const auto& X : Masks) M.Add(X);
    B.Add(Root);
    P->SearchShow(Masks.empty() ? nullptr : &M, &B, Lite);
    Pump();
  }
  // Runs a search with the Search button and waits for its end.
  void RunSearch() {
    P->pnlSearch->btnSearch->Click();
    // Waits for both the searching flag to drop and Load to be enabled again; a timeout fails the
    // test but returns only from this helper.
    ASSERT_TRUE(PumpUntil([this] { return !P->SearchModeSearching() && P->pnlSearch->btnLoadSearch->Enabled(); }));
    Pump();
  }
  std::vector<std::wstring> Results() {
    std::vector<std::wstring> R;
    // Names are sorted so the checks do not depend on the order in which results arrive.
    for (int i = 0; i < P->MyFrmLVControler->Count(); ++i) R.push_back(P->MyFrmLVControler->ItemDisplayName(i));
    std::sort(R.begin(), R.end());
    return R;
  }
  void Shot(const std::wstring& Name = L"search_sheet.png") {
    // Screenshots are taken only when QZ_SHOTS is set; its Unix path is turned into a Wine path.
    if (const char* D = std::getenv("QZ_SHOTS"))
      SaveScreenshot(Host->Handle(), qztest::UnixToWinePath(D) + L"\\" + Name);
  }
  qztest::TempDir Dir;
  std::wstring Root;
  std::unique_ptr<TPanelHostForm> Host;
  TFrame2* P = nullptr;
  std::vector<std::wstring> Messages;
};

TEST_F(SearchSheet, SearchRunsShowsProgressAndListsTheResults) {
  Enter(slsForceAdvanced, {L"*.txt"});
  TSearchSheet* S = P->pnlSearch;
  EXPECT_TRUE(P->FSearchMode);
  EXPECT_TRUE(S->Visible());
  EXPECT_FALSE(P->pnlCrumbBar->Visible() || P->svTree->Visible() || P->svDrives->Visible());
  EXPECT_FALSE(S->LiteShowing());
  // The preset mask comes back with a trailing ";".
  EXPECT_EQ(S->cboFileMasks->Text(), L"*.txt;");
  EXPECT_EQ(S->edFolderList->Text(), Root);
  EXPECT_EQ(S->rpSearchNameLocation->RollState(), rsExpanded);
  EXPECT_EQ(S->rpSearchDateTime->RollState(), rsCollapsed);
  EXPECT_EQ(S->chkAttr[sabHidden]->State(), cbUnchecked);
  EXPECT_EQ(S->chkAttr[sabArchive]->State(), cbGrayed);

  RunSearch();
  // With "*.txt" at full depth, a.txt, c.txt and d.txt match, b.log is left out, and no folder
  // matches, so the count is 3.
  EXPECT_EQ(Results(), (std::vector<std::wstring>{L"a.txt", L"c.txt", L"d.txt"}));
  EXPECT_EQ(P->stbLbl1->Caption(), L"Search finished");
  EXPECT_EQ(P->stbLbl0->Caption(), L"3 items matching");
  EXPECT_EQ(S->btnSearch->Caption(), L"Search");
  Shot();

  // A phrase, depth 1 (the selected folder only): folders are out, content decides.
  S->cboFileContent->SetText(L"  needle ");
  S->cboSearchDepthOptions->SetItemIndex(1);
  // Called directly so that the sheet re-evaluates which controls are enabled after the
  // programmatic changes; the custom depth box is off for this option.
  S->SearchRbOrChkParamClick();
  EXPECT_FALSE(S->seSearchDepthCustom->Enabled());
  RunSearch();
  EXPECT_EQ(Results(), (std::vector<std::wstring>{L"a.txt"}));
  EXPECT_EQ(S->cboFileContent->Text(), L"needle");
  EXPECT_EQ(P->LastValidSearchExpression, L"needle");

  // Hexadecimal: "41 42" is "AB"; "414" is refused without a search.
  S->cboFileMasks->SetText(L"*.*");
  S->cboSearchDepthOptions->SetItemIndex(0);
  S->chkHexadecimal->SetChecked(true);
  S->cboFileContent->SetText(L"41 42");
  // Depth 0 and "*.*" again, so the only match is the one file whose bytes contain the phrase.
  RunSearch();
  EXPECT_EQ(Results(), (std::vector<std::wstring>{L"b.log"}));
  EXPECT_TRUE(P->LastValidSearchHexa);
  S->cboFileContent->SetText(L"414");
  // The refusal happens inside the click, so no pumping is needed. One dialog is recorded, and the
  // earlier results stay listed.
  S->btnSearch->Click();
  EXPECT_FALSE(P->SearchModeSearching());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0],
            L"Hexadecimal value error|414 is not a valid hexadecimal expression.\r\nHexadecimal "
            L"expression can contain numbers from 0 to 9, letters from a to f and from A to F");
  EXPECT_EQ(Results(), (std::vector<std::wstring>{L"b.log"}));
}

TEST_F(SearchSheet, AbortEndsTheSearchAsAborted) {
  // Three hundred extra files keep the search running long enough for the second click to find it
  // still busy.
  for (int i = 0; i < 300; ++i) MakeFile(Root + L"\\other dir\\f" + std::to_wstring(i) + L".txt", "x");
  Enter(slsForceAdvanced);
  TSearchSheet* S = P->pnlSearch;
  S->btnSearch->Click();
  ASSERT_TRUE(P->SearchModeSearching());
  EXPECT_EQ(S->btnSearch->Caption(), L"Abort");
  EXPECT_FALSE(S->btnSaveSearch->Enabled());
  // The caption goes Search, Abort, "Wait..." and back to Search, and Exit stays disabled until
  // the search has really ended.
  S->btnSearch->Click();  // Abort
  EXPECT_EQ(S->btnSearch->Caption(), L"Wait...");
  EXPECT_FALSE(S->btnExit->Enabled());
  ASSERT_TRUE(PumpUntil([&] { return S->btnExit->Enabled(); }));
  EXPECT_EQ(P->stbLbl1->Caption(), L"Search aborted");
  EXPECT_EQ(S->btnSearch->Caption(), L"Search");
}

TEST_F(SearchSheet, LiteMaskWinsAndCriteriaFilesRoundTripThroughTheButtons) {
  Enter(slsForceAdvanced);
  TSearchSheet* S = P->pnlSearch;
  S->cboFileMasks->SetText(L"*.txt");
  S->cboFileContent->SetText(L"needle");
  S->chkWholeWordOnly->SetChecked(true);
  S->rbSpecifyDate->SetChecked(true);
  S->ChkModDate->SetChecked(true);
  S->SearchRbOrChkParamClick();
  EXPECT_TRUE(S->DTPModDateFrom->Enabled());
  S->DTPModDateFrom->SetDate(EncodeDate(2020, 5, 6));
  S->rbSizeBetween->SetChecked(true);
  S->seSizeNum2->SetText(L"7");
  S->cbSizeUnit2->SetItemIndex(2);
  S->chkAttr[sabArchive]->SetState(cbChecked);
  const std::wstring File = Dir / L"crit.ini";
  // The same stub serves both save and load, so the load below reads back the file that was just
  // written.
  S->SearchFileDialog = [&](bool, std::wstring& Name) {
    Name = File;
    return true;
  };
  S->btnSaveSearch->Click();
  ASSERT_EQ(Messages.size(), 1u);
  // Only the content part is matched, because the instruction text is not fixed by this test.
  EXPECT_NE(Messages[0].find(L"|Criteria saved successfully"), std::wstring::npos) << Messages[0];

  // Entering again resets the criteria; loading brings them back.
  Enter(slsForceAdvanced);
  EXPECT_FALSE(S->rbSpecifyDate->Checked());
  EXPECT_EQ(S->chkAttr[sabArchive]->State(), cbGrayed);
  S->btnLoadSearch->Click();
  const TSearchSheetState L = S->ReadState();
  EXPECT_EQ(L.Masks, L"*.txt");
  EXPECT_EQ(L.Phrase, L"needle");
  EXPECT_TRUE(L.WholeWord);
  EXPECT_EQ(L.DateKind, sdkSpecifyDate);
  EXPECT_TRUE(L.Mod.Checked);
  EXPECT_DOUBLE_EQ(L.Mod.DateFrom, EncodeDate(2020, 5, 6));
  EXPECT_FALSE(L.SizeDontCare);
  EXPECT_EQ(L.SizeNum2, 7);
  EXPECT_EQ(L.SizeUnit2, 2);
  EXPECT_EQ(L.Attrs[sabArchive], sasChecked);
  // Opening the size panel collapses the name and location panel.
  S->SearchPanelHeaderClick(S->rpSearchSizeAttr);
  Pump();
  EXPECT_EQ(S->rpSearchNameLocation->RollState(), rsCollapsed);
  Shot(L"search_sheet_size.png");
  S->SearchPanelHeaderClick(S->rpSearchDateTime);
  Pump();
  Shot(L"search_sheet_dates.png");

  // Lite: the lite mask is the one searched, even after loading a saved search.
  Enter(slsForceLite);
  EXPECT_TRUE(S->LiteShowing());
  S->btnLoadSearch->Click();
  S->cboFileMasksLite->SetText(L"*.log");
  // Loading brings back the phrase "needle", the date and the size bounds. These are cleared here
  // so that only the lite mask decides, and b.log, which lacks "needle", can match.
  S->cboFileContent->SetText(L"");
  S->rbDontRememberDate->SetChecked(true);
  S->rbSizeDontCare->SetChecked(true);
  S->chkAttr[sabArchive]->SetState(cbGrayed);
  RunSearch();
  // After the search, the advanced mask box shows the lite mask, not the loaded "*.txt".
  EXPECT_EQ(S->cboFileMasks->Text(), L"*.log");
  EXPECT_EQ(Results(), (std::vector<std::wstring>{L"b.log"}));
  // Advanced search from lite carries the mask over.
  S->btnAdvSearch->Click();
  Pump();
  EXPECT_FALSE(S->LiteShowing());
  EXPECT_EQ(S->cboFileMasks->Text(), L"*.log");
}

TEST_F(SearchSheet, FolderPickerAndDefaultsAndExit) {
  // With no masks and no folders, the sheet falls back to "c:\\" and "*.*".
  P->SearchShow(nullptr, nullptr, slsForceAdvanced);
  TSearchSheet* S = P->pnlSearch;
  EXPECT_EQ(S->edFolderList->Text(), L"c:\\");
  EXPECT_EQ(S->cboFileMasks->Text(), L"*.*");

  std::wstring Picked;
  bool Pick = false;
  int Answer = 0;
  S->FolderPicker = [&](std::wstring& F) {
    F = Picked;
    return Pick;
  };
  S->FolderUseQuestion = [&](const std::wstring&) { return Answer; };
  // According to the table, answer 100 adds, 101 replaces, 102 cancels, and any other answer adds.
  // A blank list takes the picked folder even with 102, because there is nothing to ask about.
  struct Case {
    const wchar_t* Before;
    bool Pick;
    int Answer;
    std::wstring After;
  } Cases[] = {
      {L"C:\\a", false, 100, L"C:\\a"},          // cancelled picker
      {L"  ", true, 102, Root},                  // empty list: the folder
      {L"C:\\a", true, 100, L"C:\\a;" + Root},   // add
      {L"C:\\a;", true, 100, L"C:\\a;" + Root},  // no second ";"
      {L"C:\\a", true, 101, Root},               // replace
      {L"C:\\a", true, 102, L"C:\\a"},           // cancel
      {L"C:\\a", true, 2, L"C:\\a;" + Root},     // closed otherwise: add
  };
  // Each case restores the list text and the stubs, so the cases do not depend on each other; the
  // picked folder is always Root.
  for (const Case& C : Cases) {
    S->edFolderList->SetText(C.Before);
    Picked = Root;
    Pick = C.Pick;
    Answer = C.Answer;
    S->edFolderListButton->Click();
    EXPECT_EQ(S->edFolderList->Text(), C.After) << testing::PrintToString(std::wstring(C.Before)) << " " << C.Answer;
  }

  bool Quit = false;
  // Exit only reports through OnSearchQuit, so the test hides the sheet itself.
  P->OnSearchQuit = [&](TObject*) { Quit = true; };
  S->btnExit->Click();
  EXPECT_TRUE(Quit);
  P->SearchHide(Root);
  Pump();
  EXPECT_FALSE(P->FSearchMode);
  EXPECT_FALSE(S->Visible());
  EXPECT_TRUE(P->pnlCrumbBar->Visible());
  // At least four entries, because only the two files and two folders at the top level are listed.
  EXPECT_GE(Results().size(), 4u);  // the folder listed again: a.txt, b.log, sub, other dir

  // A second visit searches again.
  Enter(slsForceAdvanced, {L"d.*"});
  RunSearch();
  EXPECT_EQ(Results(), (std::vector<std::wstring>{L"d.txt"}));
}

}  // namespace

// A change of the text scale while the sheet shows: its criteria grow and shrink with it, and a
// collapsed panel opens at the new scale.
TEST_F(SearchSheet, CriteriaFollowTheTextScale) {
  Enter(slsForceAdvanced, {L"*.txt"});
  TSearchSheet* S = P->pnlSearch;
  const int Sheet = S->Height(), Buttons = S->pnlSearchButtons->Height(), Masks = S->cboFileMasks->Width();
  const int Header = S->rpSearchDateTime->HeaderHeight(), Open = S->rpSearchDateTime->ExpandedHeigth();
  // At 150%, a 30-pixel button bar becomes MulDiv(30,150,100)=45. A tolerance of 1 covers rounding
  // in each control, and 3 covers the sheet, whose height adds up several rounded parts.
  P->ApplyTextScale(100, 150);
  EXPECT_NEAR(S->pnlSearchButtons->Height(), MulDiv(Buttons, 150, 100), 1);
  EXPECT_NEAR(S->cboFileMasks->Width(), MulDiv(Masks, 150, 100), 1);
  EXPECT_NEAR(S->rpSearchDateTime->HeaderHeight(), MulDiv(Header, 150, 100), 1);
  EXPECT_EQ(S->rpSearchDateTime->ExpandedHeigth(), MulDiv(Open, 150, 100));
  EXPECT_NEAR(S->Height(), MulDiv(Sheet, 150, 100), 3);
  P->ApplyTextScale(150, 100);
  EXPECT_NEAR(S->pnlSearchButtons->Height(), Buttons, 1);
  EXPECT_NEAR(S->Height(), Sheet, 3);
  // Back at 100%, the expanded height may be off by one; for example, 121 becomes 182 and then
  // 182·100/150 ≈ 121.3.
  EXPECT_NEAR(S->rpSearchDateTime->ExpandedHeigth(), Open, 1);
}
