// The filter dialog and the filtering it drives: the mask list matcher with "[...]" sets, the mask
// check on OK (only with the name rule on), "Clear form", the rule read back from the controls
// (local bounds to UTC and back), the 10-point scaling, and a panel over a real folder filtered
// and selected with set masks.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>

#include "PanelNavSupport.h"
#include "PanelTestSupport.h"
#include "common/TestPaths.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "panel/dialogs/frmFilter.h"
#include "platform/rtl/Masks.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "tests/panel/PanelHostForm.h"

using namespace qzui_test;

namespace {

// Screenshots are saved only when QZ_SHOTS is set; its value is a Unix path that UnixToWinePath
// turns into a Windows path.
void Shot(HWND Window, const std::wstring& Name) {
  if (const char* Dir = std::getenv("QZ_SHOTS")) SaveScreenshot(Window, qztest::UnixToWinePath(Dir) + L"\\" + Name);
}

TEST(FilterMasks, ListsWithSetsNegationAndTheNoDotRule) {
  // Sets like "[ab]" match one character ignoring case, "[!ab]" negates, "[0-9]" is a range, masks
  // split on ";" with blanks trimmed, "*.*" also matches a name with no dot, a malformed part such
  // as "[a-" matches nothing while other parts still apply, empty parts match nothing, and "?" is
  // exactly one character.
  struct Case {
    const wchar_t *Name, *Masks;
    bool Expected;
  } Cases[] = {
      {L"apple.txt", L"[ab]*.txt", true},
      {L"Berry.TXT", L"[ab]*.txt", true},
      {L"cherry.txt", L"[ab]*.txt", false},
      {L"cherry.txt", L"[!ab]*", true},
      {L"apple.txt", L"[!ab]*", false},
      {L"file7.log", L"file[0-9].log", true},
      {L"fileA.log", L"file[0-9].log", false},
      {L"a.doc", L" *.txt ; *.doc ", true},
      {L"README", L"*.*", true},
      {L"README", L"READ*.*", true},
      {L"README", L"*.txt", false},
      {L"x.txt", L"[a-;*.txt", true},  // the bad part matches nothing
      {L"[a-", L"[a-", false},
      {L"x", L";;", false},
      {L"?.txt", L"?.txt", true},
      {L"ab.txt", L"?.txt", false},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(MatchesMaskList(C.Name, C.Masks), C.Expected)
        << testing::PrintToString(std::wstring(C.Name)) << " with " << testing::PrintToString(std::wstring(C.Masks));
  // Validation rejects the whole list when any part is malformed, though matching only ignores
  // that part; an unclosed set is malformed too.
  EXPECT_TRUE(IsValidMaskList(L"*.txt;[a-c]*;file?"));
  EXPECT_FALSE(IsValidMaskList(L"*.txt;[a-"));
  EXPECT_FALSE(IsValidMaskList(L"[abc"));
}

// Task dialogs are routed to a recorder that stores instruction, content and icon and answers 1,
// so no message box blocks a test.
class FilterDialog : public testing::Test {
 protected:
  void SetUp() override {
    qztest::InitShellOnce();
    // The hook captures this, so TearDown destroys the dialog first and then clears the hook
    // before the recorded vectors go.
    TaskDialogExecutor = [this](TTaskDialog& D, const TTaskDialogParams& P) {
      Messages.push_back(D.MainInstruction + L"|" + D.Content);
      Icons.push_back(P.MainIcon);
      return 1;
    };
    Dlg = std::make_unique<TfrmFilterSettings>(nullptr);
  }
  void TearDown() override {
    Dlg.reset();
    TaskDialogExecutor = nullptr;
  }
  std::unique_ptr<TfrmFilterSettings> Dlg;
  std::vector<std::wstring> Messages;
  std::vector<TTaskDialogIcon> Icons;
};

TEST_F(FilterDialog, OkRefusesAMalformedMaskOnlyWhenTheNameRuleIsOn) {
  Dlg->FilterUsage = fuSelect;
  // fuSelect gives the caption "Selection settings".
  ASSERT_TRUE(ShowAndWait(*Dlg));
  EXPECT_EQ(Dlg->Caption(), L"Selection settings");
  Dlg->edFilterName->SetText(L"*.txt;[a-");
  // With the name rule on, a malformed mask keeps the dialog open (ModalResult stays mrNone) and
  // shows one error message.
  Dlg->btnOK->Click();
  EXPECT_EQ(Dlg->ModalResult(), mrNone);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], L"Invalid mask|The mask pattern is not a valid one, please verify and correct it.");
  EXPECT_EQ(Icons[0], tiError);

  Dlg->edFilterName->SetText(L"[a-c]*.txt");
  Dlg->btnOK->Click();
  EXPECT_EQ(Dlg->ModalResult(), mrOk);
  EXPECT_EQ(Messages.size(), 1u);

  // ModalResult is reset by hand so the next click's result can be seen.
  Dlg->SetModalResult(mrNone);
  Dlg->edFilterName->SetText(L"[a-");
  Dlg->chkFileName->SetChecked(false);
  // The click handler is called directly after SetChecked; it disables the edit, and with the rule
  // off OK no longer checks the mask.
  Dlg->chkFileNameClick();
  EXPECT_FALSE(Dlg->edFilterName->Enabled());
  Dlg->btnOK->Click();
  EXPECT_EQ(Dlg->ModalResult(), mrOk);
  EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(FilterDialog, CaptionFollowsTheUsage) {
  const std::pair<TFilterUsage, const wchar_t*> Cases[] = {{fuFilterList, L"Filter settings"},
                                                           {fuDeselect, L"Deselection settings"}};
  for (const auto& [Usage, Caption] : Cases) {
    TfrmFilterSettings D(nullptr);
    D.FilterUsage = Usage;
    ASSERT_TRUE(ShowAndWait(D));
    EXPECT_EQ(D.Caption(), Caption);
    // Only the list-filter dialog is photographed.
    if (Usage == fuFilterList) Shot(D.Handle(), L"filter_dialog.png");
    D.Hide();
  }
}

TEST_F(FilterDialog, ClearFormResetsOnlyTheMaskAndTheRules) {
  TFilterAttributes F;
  F.CurFilterFN = L"*.doc";
  LocalDateTimeToFileTime(F.CurFilterModDateFrom, EncodeDateTime(2024, 3, 10, 13, 45, 0, 0));
  F.CurFilterAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  // The loaded state is a mask, a modified-from bound of 13:45 local time and two attribute bits;
  // the rule boxes are then set by hand before Clear.
  Dlg->SetFilterAttributes(F);
  for (TCheckBox* B : {Dlg->chkModDate, Dlg->chkAttrs}) B->SetChecked(true);
  Dlg->chkFileName->SetChecked(false);
  // Clear puts the mask back to "*.*", turns the name rule on and every date and attribute rule
  // off; the attribute boxes keep their ticks but are disabled, and the date picker keeps the
  // loaded day while disabled.
  Dlg->btnClear->Click();
  EXPECT_EQ(Dlg->edFilterName->Text(), L"*.*");
  EXPECT_TRUE(Dlg->chkFileName->Checked());
  EXPECT_FALSE(Dlg->chkModDate->Checked() || Dlg->chkCreatDate->Checked() || Dlg->chkLastAccDate->Checked() ||
               Dlg->chkAttrs->Checked());
  EXPECT_TRUE(Dlg->chkHidden->Checked() && Dlg->chkArchive->Checked());
  EXPECT_FALSE(Dlg->chkHidden->Enabled());
  EXPECT_FALSE(Dlg->DTPModDateFrom->Enabled());
  EXPECT_DOUBLE_EQ(Dlg->DTPModDateFrom->Date(), EncodeDate(2024, 3, 10));
}

TEST_F(FilterDialog, ControlsReadBackAsUtcBoundsBitsAndRules) {
  Dlg->chkFileName->SetChecked(true);
  // The blanks around the mask are trimmed when read back.
  Dlg->edFilterName->SetText(L"  [ab]*.txt  ");
  Dlg->chkModDate->SetChecked(true);
  Dlg->DTPModDateFrom->SetDate(EncodeDate(2024, 3, 10));
  // The time picker takes a fraction of a day: the 13:45 date-time minus its date.
  Dlg->DTPModTimeFrom->SetTime(EncodeDateTime(1999, 1, 1, 13, 45, 0, 0) - EncodeDate(1999, 1, 1));
  Dlg->DTPModDateTo->SetDate(EncodeDate(2024, 3, 11));
  // Time 0 is midnight, so the upper bound is the very start of 2024-03-11.
  Dlg->DTPModTimeTo->SetTime(0);
  Dlg->chkAttrs->SetChecked(true);
  for (TCheckBox* B : {Dlg->chkReadOnly, Dlg->chkSystem, Dlg->chkCompressed}) B->SetChecked(true);
  const TFilterAttributes F = Dlg->ReadFilterAttributes();
  EXPECT_EQ(F.CurFilterFN, L"[ab]*.txt");
  EXPECT_TRUE(F.bFilterOnFN && F.bFilterOnModDate && F.bFilterOnAttr);
  EXPECT_FALSE(F.bFilterOnCreatDate || F.bFilterOnLastAccDate || F.bFilterOnFNIncFolder);
  // 1, 4 and 2048 are FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_SYSTEM and
  // FILE_ATTRIBUTE_COMPRESSED, one per ticked box.
  EXPECT_EQ(F.CurFilterAttributes, 1 | 4 | 2048);
  // Date and time pickers are joined into one bound, stored as a UTC FILETIME; converting it back
  // gives the local value.
  EXPECT_NEAR(FileTimeToLocalDateTime(F.CurFilterModDateFrom), EncodeDateTime(2024, 3, 10, 13, 45, 0, 0), 1e-6);
  EXPECT_NEAR(FileTimeToLocalDateTime(F.CurFilterModDateTo), EncodeDate(2024, 3, 11), 1e-6);
  // UTC: the local bound shifted by the zone's offset.
  FILETIME Local{};
  // SYSTEMTIME fields run year, month, day of week (ignored by the conversion), day, hour, minute,
  // second, milliseconds: 2024-03-10 13:45 local.
  SYSTEMTIME S{2024, 3, 0, 10, 13, 45, 0, 0};
  SystemTimeToFileTime(&S, &Local);
  FILETIME Utc{};
  LocalFileTimeToFileTime(&Local, &Utc);
  EXPECT_EQ(CompareFileTime(&Utc, &F.CurFilterModDateFrom), 0);

  // And back into a fresh dialog: the same controls.
  TfrmFilterSettings Other(nullptr);
  Other.SetFilterAttributes(F);
  EXPECT_EQ(Other.edFilterName->Text(), L"[ab]*.txt");
  // 13:45 as a fraction of a day is 825 / 1440, about 0.5729.
  EXPECT_NEAR(Other.DTPModTimeFrom->Time(), (13 * 60 + 45) / 1440.0, 1e-6);
  EXPECT_TRUE(Other.chkReadOnly->Checked() && Other.chkSystem->Checked() && Other.chkCompressed->Checked());
  EXPECT_FALSE(Other.chkHidden->Checked() || Other.chkArchive->Checked());
  EXPECT_FALSE(Other.chkAttrs->Checked());  // the rule boxes are the owner's
}

TEST_F(FilterDialog, TenPointMainFontWidensTheDialogByTenNinths) {
  // The design width comes from a dialog built while the usual main form is in place.
  const int DesignWidth = Dlg->ClientWidth();
  TForm Main(nullptr);
  Main.Font().SetSize(10);
  TCustomForm* Old = Application.MainForm();
  // The dialog scales from the main form's font when it is constructed, so the main form is
  // swapped only around that construction and restored at once for later tests.
  Application.SetMainForm(&Main);
  TfrmFilterSettings Scaled(nullptr);
  Application.SetMainForm(Old);
  // At 96 DPI the 10-point font widens the dialog by 10/9, e.g. a 360-pixel client width becomes
  // MulDiv(360, 10, 9) = 400; at other DPIs the width is expected unchanged.
  if (Screen.PixelsPerInch() == 96)
    EXPECT_EQ(Scaled.ClientWidth(), MulDiv(DesignWidth, 10, 9));
  else
    EXPECT_EQ(Scaled.ClientWidth(), DesignWidth);
}

// One subfolder and five empty files in a scratch folder, listed by a panel in a shown host form.
class FilterInPanel : public testing::Test {
 protected:
  void SetUp() override {
    qztest::InitShellOnce();
    OleInitialize(nullptr);
    Root = Dir.Folder();
    qztest::MakeFolders(Root, {L"adir"});
    for (const wchar_t* N : {L"apple.txt", L"berry.txt", L"cherry.txt", L"apple.doc", L"date7.txt"}) {
      // The files are left empty; only their names matter.
      HANDLE H = CreateFileW((Root + L"\\" + N).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      CloseHandle(H);
    }
    Host = std::make_unique<TPanelHostForm>(nullptr);
    ASSERT_TRUE(ShowAndWait(*Host));
    P = Host->Frame21;
    P->ChangePath(Root);
    // Pumping lets the panel finish listing before a test reads it.
    Pump();
  }
  void TearDown() override {
    // The host goes first, then pending messages are drained, so nothing is left for the panel
    // before the scratch folder is removed.
    Host.reset();
    Pump();
  }
  // Display names of every item or only the selected ones, sorted so that listing order does not
  // matter.
  std::vector<std::wstring> Names(bool SelectedOnly) {
    std::vector<std::wstring> R;
    TFrmLVControler* C = P->MyFrmLVControler;
    for (int i = 0; i < C->Count(); ++i)
      if (!SelectedOnly || C->GetItemSelected(i)) R.push_back(C->ItemDisplayName(i));
    std::sort(R.begin(), R.end());
    return R;
  }
  qztest::TempDir Dir;
  std::wstring Root;
  std::unique_ptr<TPanelHostForm> Host;
  TFrame2* P = nullptr;
};

TEST_F(FilterInPanel, DialogRuleWithSetsFiltersAndSelects) {
  TfrmFilterSettings Dlg(nullptr);
  // "[ab]*.txt" keeps apple.txt and berry.txt and "*[0-9].*" keeps date7.txt, so cherry.txt and
  // apple.doc disappear.
  Dlg.edFilterName->SetText(L"[ab]*.txt;*[0-9].*");
  const TFilterAttributes F = Dlg.ReadFilterAttributes();
  P->MyFrmLVControler->SetFilterAttrs(F);
  // The folder is reloaded so the new filter takes effect.
  P->ChangePath(Root);
  Pump();
  // Folders are not filtered by name (the dialog's rule leaves them listed).
  std::vector<std::wstring> Listed = Names(false);
  // The ".." parent entry is dropped before comparing.
  Listed.erase(std::remove(Listed.begin(), Listed.end(), L".."), Listed.end());
  EXPECT_EQ(Listed, (std::vector<std::wstring>{L"adir", L"apple.txt", L"berry.txt", L"date7.txt"}));
  Shot(Host->Handle(), L"filter_panel.png");

  // An empty TFilterAttributes lifts the filter, and the reload lists every item again before
  // selecting.
  P->MyFrmLVControler->SetFilterAttrs(TFilterAttributes{});
  P->ChangePath(Root);
  Pump();
  // "[!ab]*" selects the names that start with neither a nor b: cherry.txt and date7.txt.
  Dlg.edFilterName->SetText(L"[!ab]*");
  P->MyFrmLVControler->SetSelectionAttrs(Dlg.ReadFilterAttributes());
  P->MyFrmLVControler->SelectByFilter();
  EXPECT_EQ(Names(true), (std::vector<std::wstring>{L"cherry.txt", L"date7.txt"}));
  Dlg.edFilterName->SetText(L"[c]*");
  P->MyFrmLVControler->SetSelectionAttrs(Dlg.ReadFilterAttributes());
  // Deselecting with "[c]*" takes cherry.txt out of the selection and leaves date7.txt.
  P->MyFrmLVControler->DeSelectByFilter();
  EXPECT_EQ(Names(true), (std::vector<std::wstring>{L"date7.txt"}));
}

}  // namespace
