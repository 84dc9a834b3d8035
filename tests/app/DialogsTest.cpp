// The dialogs of the main window without the window: the options dialog's page models (every key
// of every page through the settings file and back), its list editors and font rule, the dialog's
// apply flow and narrow viewer mode (with pictures of each page); the favourites manager's rows,
// groups and edit rules; the skin files loaded from disk.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "app/dialogs/Favorites.h"
#include "app/dialogs/options/QZOptionsUnit.h"
#include "app/mainwindow/frmMainSkins.h"
#include "common/TempDir.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "panel/navigation/clsQZFavList.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "tests/app/AppShotsSupport.h"

using namespace qzui_test;
using namespace GlobalSettings;

namespace {

void WriteText(const std::wstring& File, const std::string& Text) {
  std::ofstream(UTF8Encode(File).c_str(), std::ios::binary) << Text;
}

std::string Utf8(const std::wstring& S) { return UTF8Encode(S); }

// Settings at their defaults, kept in a scratch file.
class OptionsModels : public testing::Test {
 protected:
  void SetUp() override {
    Defaults = Dir / L"defaults.ini";
    File = Dir / L"Quazelbrook.ini";
    LoadSettings(Defaults);
    C.PixelsPerInch = 96;
    C.Wow64 = true;
    C.ListDispLeft = C.ListDispRight = {L"Details", L"Large", L"Icons", L"List", L"Thumbs", L"Flow"};
  }
  void TearDown() override { LoadSettings(Defaults); }
  // Writes the globals, forgets them and reads them back.
  void RoundTrip() {
    SaveSettings(File, sgAll);
    LoadSettings(Defaults);
    LoadSettings(File);
  }
  qztest::TempDir Dir;
  std::wstring Defaults, File;
  TOptionsContext C;
};

TEST_F(OptionsModels, EveryKeyOfEveryPageRoundTrips) {
  for (const TOptionsPageDef& Def : OptionsPages()) {
    TOptionsPageModel M(Def);
    M.Load(C);
    std::vector<size_t> Probed;
    for (size_t r = 0; r < Def.Rows.size(); ++r) {
      const TOptionRow& R = Def.Rows[r];
      // Rows that act at once or that the frame applies, and rows whose entries come from the
      // creator, are checked on their own below.
      if (!R.Apply || R.ChoicesOf || R.Kind == okTheme) continue;
      TOptionValue& V = M.Values[r];
      switch (R.Kind) {
        case okCheck: V.Int = V.Int ? 0 : 1; break;
        case okChoice: V.Int = (V.Int + 1) % static_cast<int>(R.Choices.size()); break;
        case okNumber: V.Int = V.Int == R.Min + 7 ? R.Min + 8 : R.Min + 7; break;
        case okColor: V.Int = V.Int == 0x123456 ? 0x654321 : 0x123456; break;
        default: V.Text = L"probe " + R.Control; break;
      }
      Probed.push_back(r);
    }
    const std::vector<TOptionValue> Set = M.Values;
    M.Apply(C);
    RoundTrip();
    TOptionsPageModel Back(Def);
    Back.Load(C);
    for (size_t r : Probed) EXPECT_EQ(Back.Values[r], Set[r]) << Utf8(Def.Caption) << ": " << Utf8(Def.Rows[r].Control);
    EXPECT_FALSE(Probed.empty() && Def.TabItem != L"tiFileEdition") << Utf8(Def.Caption);
  }
}

TEST_F(OptionsModels, DisplayModesThemeAndThumbnailDensity) {
  TOptionsPageModel X(OptionsPages()[1]);
  C.SelectedDisplayModeLeft = L"Icons";
  C.SelectedDisplayModeRight = L"unknown";
  X.Load(C);
  EXPECT_EQ(X.Value(L"cboDispLeft").Int, 2);
  EXPECT_EQ(X.Value(L"cboDispRight").Int, -1);
  struct {
    int Entry, Style;
    bool Flow;
  } Cases[] = {{5, 0, true}, {0, 0, false}, {3, 3, false}, {-1, 3, false}};
  for (const auto& K : Cases) {
    LeftPane.ThumbFlowVisible = !K.Flow;
    X.Value(L"cboDispLeft").Int = K.Entry;
    X.Apply(C);
    RoundTrip();
    EXPECT_EQ(LeftPane.Style, K.Style) << K.Entry;
    EXPECT_EQ(LeftPane.ThumbFlowVisible, K.Flow) << K.Entry;
  }

  // The theme is chosen at once; Apply keeps the skin active then.
  TOptionsPageModel G(OptionsPages()[0]);
  G.Load(C);
  C.ActiveSkinName = L"Eos";
  G.Apply(C);
  RoundTrip();
  EXPECT_EQ(General::LastTheme, L"Eos");

  // At 144 dpi a 150-pixel thumbnail (100 at 96 dpi) shows as 100, and 100 keeps 150.
  C.PixelsPerInch = 144;
  Thumbnails::Size = 150;
  TOptionsPageModel T(OptionsPages()[5]);
  T.Load(C);
  EXPECT_EQ(T.Value(L"trckThumb").Int, 100);
  T.Apply(C);
  EXPECT_EQ(Thumbnails::Size, 150);

  // A stored value out of range shows as the first entry; it is written only by Apply.
  QuickView::OpenWithMode = 7;
  TOptionsPageModel V(OptionsPages()[7]);
  V.Load(C);
  EXPECT_EQ(V.Value(L"rbOpenWith").Int, 0);
  EXPECT_EQ(QuickView::OpenWithMode, 7);
}

TEST_F(OptionsModels, FontRule) {
  General::GUIFontUseSystem = true;
  GUIFontName = L"Tahoma";
  GUIFontSize = 9;
  EXPECT_FALSE(FontNeedsRestart(true, L"tahoma", 9));  // to a custom font of the same name and size
  EXPECT_TRUE(FontNeedsRestart(true, L"Courier New", 9));
  EXPECT_TRUE(FontNeedsRestart(true, L"Tahoma", 11));
  EXPECT_FALSE(FontNeedsRestart(false, L"Courier New", 11));  // still the system's
  General::GUIFontUseSystem = false;
  EXPECT_FALSE(FontNeedsRestart(true, L"Tahoma", 12));  // only the size of a custom font
  EXPECT_TRUE(FontNeedsRestart(false, L"Segoe UI", 9));
  ApplyFontChoice(false, L"Courier New", 12, L"Segoe UI", 9);
  EXPECT_TRUE(General::GUIFontUseSystem);
  EXPECT_EQ(GUIFontName, L"Segoe UI");
  ApplyFontChoice(true, L"Courier New", 12, L"Segoe UI", 9);
  RoundTrip();
  EXPECT_FALSE(General::GUIFontUseSystem);
  EXPECT_EQ(GUIFontName, L"Courier New");
  EXPECT_EQ(GUIFontSize, 12);
}

TEST_F(OptionsModels, ListEditors) {
  // Editors: both fields needed, and the program part must exist (a program named without ".exe"
  // and followed by an argument is taken whole, so it does not).
  const std::wstring Exe = Dir / L"edit.exe";
  WriteText(Exe, "MZ");
  auto Exists = [](const std::wstring& F) { return FileExists(F); };
  TEditorsModel E;
  E.Load();
  const size_t Start = E.Rows.size();
  EXPECT_EQ(E.Add(L"", Exe, Exists), L"QZCommFieldEmpty");
  EXPECT_EQ(E.Add(L"*.txt", L"  ", Exists), L"QZCommFieldEmpty");
  EXPECT_EQ(E.Add(L"*.txt", Dir / L"edit -n %1", Exists), L"QZPrefsAppNotExists");
  EXPECT_EQ(E.Add(L"*.txt", Exe + L" -n %1", Exists), L"");
  EXPECT_EQ(E.Add(L" *.ini ", Exe, Exists), L"");
  ASSERT_EQ(E.Rows.size(), Start + 2);
  EXPECT_FALSE(E.Move(static_cast<int>(Start), -1 - static_cast<int>(Start)));
  EXPECT_TRUE(E.Move(static_cast<int>(Start), 1));
  EXPECT_FALSE(E.Move(static_cast<int>(E.Rows.size()) - 1, 1));
  E.DefaultEditor = L"  " + Exe + L"  ";
  E.Apply();
  RoundTrip();
  TEditorsModel Back;
  Back.Load();
  EXPECT_EQ(Back.DefaultEditor, Exe);
  ASSERT_EQ(Back.Rows.size(), Start + 2);
  EXPECT_EQ(Back.Rows[Start].first, L"*.ini");
  EXPECT_EQ(Back.Rows[Start + 1].second, Exe + L" -n %1");
  EXPECT_EQ(Back.Delete(static_cast<int>(Start + 1)), static_cast<int>(Start));  // the last: focus moves up

  // Forced modes: an entry without "|" is not shown and is dropped by Apply; deleting every row
  // leaves none.
  ForcedViewModes = std::make_unique<TStringList>();
  ForcedViewModes->Add(L"*.log|2");
  ForcedViewModes->Add(L"broken");
  ForcedViewModes->Add(L"*.bin|x");
  TForcedModesModel F;
  F.Load();
  ASSERT_EQ(F.Rows.size(), 2u);
  EXPECT_EQ(F.Rows[0], (std::pair<std::wstring, int>{L"*.bin", 0}));
  EXPECT_EQ(F.Rows[1], (std::pair<std::wstring, int>{L"*.log", 2}));
  EXPECT_FALSE(F.Add(L"  ", 3));
  EXPECT_TRUE(F.Add(L"*.md", 9));
  F.Apply();
  RoundTrip();
  ASSERT_TRUE(ForcedViewModes);
  EXPECT_EQ(ForcedViewModes->Count(), 3);
  EXPECT_EQ(GetForcedViewModeForFile(L"a.md"), 9);
  F.Rows.clear();
  F.Apply();
  RoundTrip();
  EXPECT_TRUE(!ForcedViewModes || ForcedViewModes->Count() == 0);

  // File colours change the shared list at once.
  const size_t Colours = FileColors.size();
  EXPECT_FALSE(AddFileColor(L" ", 5));
  EXPECT_TRUE(AddFileColor(L"*.cpp;*.h", 0x0000FF));
  EXPECT_EQ(FileColors.size(), Colours + 1);
  EXPECT_EQ(GetFileColor(L"x.h"), static_cast<TColor>(0x0000FF));
  DeleteFileColor(static_cast<int>(Colours));
  EXPECT_EQ(FileColors.size(), Colours);
}

// ---- The dialog --------------------------------------------------------------------------------

class OptionsDialog : public OptionsModels {
 protected:
  void SetUp() override {
    OptionsModels::SetUp();
    SavedFile = SettingsFileName;
    SettingsFileName = File;
  }
  void TearDown() override {
    SettingsFileName = SavedFile;
    OptionsModels::TearDown();
  }
  std::unique_ptr<TQZOptions> Make() {
    auto D = std::make_unique<TQZOptions>(nullptr);
    D->ListDispLeft = D->ListDispRight = C.ListDispLeft;
    D->SelectedDisplayModeLeft = D->SelectedDisplayModeRight = L"Details";
    D->ListViewerModes = {L"Text", L"Binary", L"Hexa",    L"Unicode", L"U-Hex",
                          L"rtf",  L"MM",     L"Windows", L"Web",     L"SumatraPDF"};
    D->AskRestart = [this](const std::wstring&, UINT) {
      ++Asked;
      return Answer;
    };
    D->Restart = [this] { ++Restarts; };
    return D;
  }
  std::wstring SavedFile;
  int Asked = 0, Answer = IDCANCEL, Restarts = 0;
};

TEST_F(OptionsDialog, ApplyWritesTheVisitedPagesAndOkWithoutChangeSavesNothing) {
  General::RunOnce = false;
  auto D = Make();
  ASSERT_TRUE(ShowAndWait(*D));
  EXPECT_EQ(D->ActivePage(), 0);
  EXPECT_FALSE(D->BtnApply->Enabled());
  // Only the General page was shown: a setting of another page stays as the globals hold it.
  Comparison::ColorMissing = 0x112233;
  auto* RunOnce = dynamic_cast<TCheckBox*>(D->RowControl(0, L"chkRunOnce"));
  ASSERT_NE(RunOnce, nullptr);
  EXPECT_EQ(D->RowControl(6, L"clredMissing"), nullptr);  // never shown, never made
  RunOnce->SetChecked(true);
  EXPECT_TRUE(D->BtnApply->Enabled());
  D->BtnApplyClick();
  EXPECT_FALSE(D->BtnApply->Enabled());
  EXPECT_EQ(Asked, 0);
  {
    TMemIniFile Ini(File);
    EXPECT_TRUE(Ini.ReadBool(L"General", L"RunOnce", false));
    EXPECT_EQ(Ini.ReadInteger(L"Comparison", L"ColorMissing", 0), 0x112233);
  }
  D->Close();
  D.reset();
  // Reopened: ticked; OK without a change writes nothing.
  DeleteFileW(File.c_str());
  D = Make();
  ASSERT_TRUE(ShowAndWait(*D));
  EXPECT_TRUE(dynamic_cast<TCheckBox*>(D->RowControl(0, L"chkRunOnce"))->Checked());
  D->BtnOKClick();
  EXPECT_FALSE(FileExists(File));
  D->Close();
}

TEST_F(OptionsDialog, CancelledRestartAppliesNothing) {
  General::GUIFontUseSystem = true;
  std::wstring Icon;
  int IconSize = 9;
  ScreenIconFont(Icon, IconSize);
  GUIFontName = Icon;
  GUIFontSize = IconSize;
  General::RunOnce = false;
  auto D = Make();
  ASSERT_TRUE(ShowAndWait(*D));
  dynamic_cast<TCheckBox*>(D->RowControl(0, L"chkRunOnce"))->SetChecked(true);
  auto* Custom = dynamic_cast<TCheckBox*>(D->RowControl(0, L"chkUseCustFont"));
  Custom->SetChecked(true);
  D->RowControl(0, L"cbFontName")->SetText(L"Courier New");
  D->BtnApplyClick();
  EXPECT_EQ(Asked, 1);
  EXPECT_FALSE(FileExists(File));
  EXPECT_FALSE(General::RunOnce);
  EXPECT_FALSE(Custom->Checked());  // the page shows the stored values again
  EXPECT_FALSE(D->BtnApply->Enabled());
  // Agreed: applied, saved, and the program restarts.
  Answer = IDOK;
  Custom->SetChecked(true);
  D->RowControl(0, L"cbFontName")->SetText(L"Courier New");
  D->BtnApplyClick();
  EXPECT_EQ(Asked, 2);
  EXPECT_EQ(Restarts, 1);
  EXPECT_FALSE(General::GUIFontUseSystem);
  EXPECT_EQ(GUIFontName, L"Courier New");
  EXPECT_TRUE(FileExists(File));
  D->Close();
}

TEST_F(OptionsDialog, ViewerPageAloneAndPicturesOfEveryPage) {
  const int Full = [&] {
    auto D = Make();
    return D->Width();
  }();
  auto D = Make();
  D->OptionRequestedPage = L"tiViewers";
  ASSERT_TRUE(ShowAndWait(*D));
  EXPECT_EQ(D->ActivePage(), 7);
  EXPECT_FALSE(D->TreeView1->Visible());
  EXPECT_EQ(D->Width(), Full - D->TreeView1->Width());
  EXPECT_TRUE(D->OptionRequestedPage.empty());
  EXPECT_TRUE(EndsStr(L"#viewer", D->HelpAddress()));
  // The maps settings button opens the viewer's maps settings.
  int MapsShown = 0;
  D->ShowMapsSettings = [&] { ++MapsShown; };
  auto* Maps = dynamic_cast<TButton*>(D->RowControl(7, L"btnMapsSettings"));
  ASSERT_NE(Maps, nullptr);
  EXPECT_EQ(Maps->Caption(), L"Open maps settings...");
  Maps->Click();
  EXPECT_EQ(MapsShown, 1);
  D->Close();
  EXPECT_EQ(D->Width(), Full);  // the placement kept is the full dialog's
  EXPECT_TRUE(D->TreeView1->Visible());

  D = Make();
  ASSERT_TRUE(ShowAndWait(*D));
  const std::wstring Shots = AppShotsFolder();
  for (int i = 0; i < D->PageCount(); ++i) {
    D->SetActivePage(i);
    Pump();
    EXPECT_TRUE(D->Page(i).Visited);
    if (!Shots.empty()) {
      EXPECT_TRUE(SaveScreenshot(D->Handle(), Shots + L"\\options-" + std::to_wstring(i) + L".png"));
    }
  }
  D->SetActivePage(2);
  EXPECT_TRUE(EndsStr(L"#colors", D->HelpAddress()));
  D->Close();
}

// ---- Favourites manager ------------------------------------------------------------------------

class FavoritesRows : public testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* N : {L"Alpha", L"Beta", L"Gamma"}) CreateDirectoryW((Dir / N).c_str(), nullptr);
    List.OnAliasCollision = [](const std::wstring&) { return true; };
    for (const wchar_t* N : {L"Alpha", L"Beta", L"Gamma"}) {
      PItemIDList P = PathToPIDL(nullptr, Dir / N);
      List.AddFav(P, std::wstring(L"about ") + N, N);
      FreePIDL(P);
    }
  }
  std::vector<TQZFavItem> Places() {
    std::vector<TQZFavItem> L;
    for (const wchar_t* N : {L"Gamma", L"Alpha"})
      L.push_back({std::wstring(N) + L" place", Dir / N, TPIDL(PathToPIDL(nullptr, Dir / N))});
    return L;
  }
  qztest::TempDir Dir;
  TQZFavList List;
};

TEST_F(FavoritesRows, GroupsRowsAndWhatEachAllows) {
  TFavoritesRows R(List, [this] { return Places(); });
  R.ExpandGroup(R.UserRow());
  ASSERT_EQ(R.Count(), 5);
  EXPECT_EQ(R.Row(0).StateIndex, 1);  // System collapsed
  EXPECT_EQ(R.Row(1).StateIndex, 0);  // User open, one row per favourite in list order
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(R.Row(2 + i).StateIndex, -(i + 3));
    EXPECT_EQ(R.Row(2 + i).Caption, List.GetAlias(i));
    EXPECT_NE(R.Row(2 + i).PIDL.get(), nullptr);
  }
  R.ExpandGroup(0);
  R.ExpandGroup(0);  // twice: each place once
  ASSERT_EQ(R.Count(), 7);
  EXPECT_EQ(R.Row(1).Caption, L"Gamma place");
  EXPECT_EQ(R.UserRow(), 3);
  struct {
    int Row;
    bool Open, Edit;
  } Cases[] = {{0, false, false}, {1, true, false},   {3, false, false},
               {4, true, true},   {-1, false, false}, {9, false, false}};
  for (const auto& C : Cases) {
    EXPECT_EQ(R.CanOpen(C.Row), C.Open) << C.Row;
    EXPECT_EQ(R.CanEditOrRemove(C.Row), C.Edit) << C.Row;
  }
  EXPECT_EQ(R.FavoriteIndex(6), 2);
  R.ToggleGroup(R.UserRow());
  EXPECT_EQ(R.Count(), 4);
  R.ToggleGroup(2);  // a place: nothing
  EXPECT_EQ(R.Count(), 4);
  R.ToggleGroup(0);
  EXPECT_EQ(R.Count(), 2);
}

TEST_F(FavoritesRows, EditRules) {
  TFavoritesRows R(List, nullptr);
  // An empty alias becomes the last part of the path; the comment is trimmed.
  EXPECT_TRUE(R.EditFavorite(1, L"   ", L"  new note ", nullptr));
  EXPECT_EQ(List.GetAlias(1), L"Beta");
  EXPECT_EQ(List.GetComment(1), L"new note");
  // Another favourite's alias: No changes nothing, Yes removes the other one.
  int Asked = 0;
  EXPECT_FALSE(R.EditFavorite(2, L"alpha", L"x", [&](const std::wstring&) { return ++Asked, false; }));
  EXPECT_EQ(List.Count(), 3);
  EXPECT_EQ(List.GetAlias(2), L"Gamma");
  EXPECT_TRUE(R.EditFavorite(2, L"alpha", L"x", [&](const std::wstring&) { return ++Asked, true; }));
  EXPECT_EQ(Asked, 2);
  ASSERT_EQ(List.Count(), 2);
  EXPECT_EQ(List.GetAlias(1), L"alpha");  // Gamma moved down one place
  EXPECT_TRUE(EndsStr(L"Gamma", ExcludeTrailingPathDelimiter(List.GetPath(1))));
  // Its own alias in another case is no clash.
  EXPECT_TRUE(R.EditFavorite(1, L"ALPHA", L"", [&](const std::wstring&) { return ++Asked, false; }));
  EXPECT_EQ(Asked, 2);
}

TEST_F(FavoritesRows, SystemPlacesOncePerPathSorted) {
  auto P = [this](const wchar_t* Name, const std::wstring& Path, bool Pidl = true) {
    return TQZFavItem{Name, Path, TPIDL(Pidl ? PathToPIDL(nullptr, Dir.Folder()) : nullptr)};
  };
  std::vector<TQZFavItem> L;
  L.push_back(P(L"beta", Dir / L"B\\"));
  L.push_back(P(L"Alpha", Dir / L"a"));
  L.push_back(P(L"again", Dir / L"A"));
  L.push_back(P(L"", Dir / L"c"));
  L.push_back(P(L"nopidl", Dir / L"d", false));
  L.push_back(P(L"Empty", L""));
  auto U = UniqueSortedPlaces(std::move(L));
  ASSERT_EQ(U.size(), 2u);
  EXPECT_EQ(U[0].DisplayName, L"Alpha");
  EXPECT_EQ(U[1].DisplayName, L"beta");
  EXPECT_EQ(U[1].Path, Dir / L"B");
  // The real system's places: none twice.
  auto S = CollectSystemPlaces();
  EXPECT_FALSE(S.empty());
  for (size_t i = 0; i < S.size(); ++i)
    for (size_t j = i + 1; j < S.size(); ++j) EXPECT_FALSE(AnsiSameText(S[i].Path, S[j].Path)) << Utf8(S[i].Path);
}

TEST_F(FavoritesRows, DialogKeysButtonsAndPicture) {
  TfrmFavorites D(nullptr, List);
  D.Places = [this] { return Places(); };
  ASSERT_TRUE(ShowAndWait(D));
  EXPECT_EQ(D.ListView1->ItemsCount(), 5);
  D.SelectRow(D.Rows().UserRow());
  EXPECT_FALSE(D.bbOpen->Enabled());
  D.ToggleSelectedGroup(false);  // Left on the open User group closes it
  EXPECT_EQ(D.ListView1->ItemsCount(), 2);
  D.ToggleSelectedGroup(true);
  EXPECT_EQ(D.ListView1->ItemsCount(), 5);
  D.SelectRow(3);
  EXPECT_TRUE(D.bbOpen->Enabled());
  EXPECT_TRUE(D.bbEditItem->Enabled());
  EXPECT_EQ(D.lblComment->Caption(), L"  about Beta");
  D.SelectRow(0);
  D.ToggleSelectedGroup(true);
  D.SelectRow(1);
  EXPECT_TRUE(D.bbOpen->Enabled());
  EXPECT_FALSE(D.bbDeleteItem->Enabled());
  EXPECT_EQ(D.ListView1->ItemsCount(), 7);
  // The list's own header is hidden: the header above it names the columns, and dragging a
  // section's edge resizes the column of the same index.
  EXPECT_FALSE(D.ListView1->ShowColumnHeaders());
  ASSERT_EQ(D.HeaderControl1->SectionCount(), 3);
  EXPECT_EQ(D.HeaderControl1->SectionText(0), L"Alias");
  EXPECT_EQ(D.HeaderControl1->SectionText(1), L"Path");
  EXPECT_EQ(D.HeaderControl1->SectionText(2), L"");
  EXPECT_LT(D.HeaderControl1->Top(), D.ListView1->Top());
  D.HeaderControl1->ResizeSection(1, 180);
  EXPECT_EQ(D.HeaderControl1->SectionWidth(1), 180);
  EXPECT_EQ(D.ListView1->Column(1).Width, 180);
  EXPECT_EQ(D.ListView1->Column(0).Width, 235);
  const std::wstring Shots = AppShotsFolder();
  if (!Shots.empty()) {
    Pump();
    EXPECT_TRUE(SaveScreenshot(D.Handle(), Shots + L"\\favorites-manager.png"));
  }
  // Open on a place without a calling pane still ends the dialog with OK.
  D.bbOpenClick();
  EXPECT_EQ(D.ModalResult(), mrOk);
  D.Close();
}

// ---- Skins from disk -----------------------------------------------------------------------------

TEST(SkinFromDisk, ImportRules) {
  InitSkinsHelper();
  qztest::TempDir Dir;
  const std::wstring Skins = Dir / L"UserData\\Skins\\";
  CreateDirectoryW((Dir / L"a").c_str(), nullptr);
  CreateDirectoryW((Dir / L"b").c_str(), nullptr);
  const std::wstring First = Dir / L"a\\Mine.skn", Second = Dir / L"b\\Mine.skn", Bad = Dir / L"bad.ini";
  WriteText(First, "[Skin]\r\nName=QZ Mine\r\n[Options]\r\nDock.Normal.Body=1,#0000FF\r\n");
  WriteText(Second, "[Skin]\r\nName=QZ Other\r\n[Options]\r\nDock.Normal.Body=1,#00FF00\r\n");
  WriteText(Bad, "[Options]\r\nDock.Normal.Body=1,#00FF00\r\n");
  int Asked = 0, Refused = 0;
  bool Replace = false;
  TSkinImportAnswers A;
  A.ReplaceExisting = [&](const std::wstring&) { return ++Asked, Replace; };
  A.NotASkin = [&](const std::wstring&) { ++Refused; };

  auto R = ImportSkinFile(First, Skins, A);
  EXPECT_EQ(R.SkinName, L"QZ Mine");
  EXPECT_TRUE(R.Copied);
  EXPECT_EQ(SkinManager().CurrentSkinName(), L"QZ Mine");
  EXPECT_TRUE(FileExists(Skins + L"Mine.skn"));
  // The same name again, answered No: the registered skin is made current, nothing added.
  SkinManager().SetSkin(L"Default");
  R = ImportSkinFile(First, Skins, A);
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(R.SkinName, L"QZ Mine");
  EXPECT_FALSE(R.Copied);
  // Another skin in a file of the same name: loaded, the copy already there kept.
  R = ImportSkinFile(Second, Skins, A);
  EXPECT_EQ(R.SkinName, L"QZ Other");
  EXPECT_FALSE(R.Copied);
  {
    TMemIniFile Kept(Skins + L"Mine.skn");
    EXPECT_EQ(Kept.ReadString(L"Skin", L"Name", L""), L"QZ Mine");
  }
  // Not a skin: said, nothing kept, the skin in use stays.
  R = ImportSkinFile(Bad, Skins, A);
  EXPECT_EQ(Refused, 1);
  EXPECT_TRUE(R.SkinName.empty());
  EXPECT_FALSE(FileExists(Skins + L"bad.ini"));
  EXPECT_EQ(SkinManager().CurrentSkinName(), L"QZ Other");
  // Yes replaces the registered skin with the file's.
  Replace = true;
  R = ImportSkinFile(First, Skins, A);
  EXPECT_EQ(R.SkinName, L"QZ Mine");
  SkinManager().SetSkin(L"Default");
  for (const wchar_t* N : {L"QZ Mine", L"QZ Other"}) SkinManager().RemoveSkin(N);
}

}  // namespace
