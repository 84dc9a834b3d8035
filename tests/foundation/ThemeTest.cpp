// Theming: the list-drawing colours by skin, user and system, the dark-skin test, the program's
// skins, dark-mode gating by build, control theming by class (the lists, trees and thumbnail grid
// included), and skin files from the folders.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "common/TempDir.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/uDarkStyle.h"
#include "platform/thumbview/rkView.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/StdCtrls.h"
#include "platform/vtree/VirtualTrees.h"

namespace {

using namespace GlobalSettings;

class Theme : public testing::Test {
 protected:
  void SetUp() override {
    InitSkinsHelper();
    SavedImmersive = Colors::ImmersiveSkin;
    SavedUser = Colors::UserColor;
  }
  void TearDown() override {
    Colors::ImmersiveSkin = SavedImmersive;
    Colors::UserColor = SavedUser;
    SkinManager().SetSkin(L"Default");
    InitDarkModeSupport();
  }
  bool SavedImmersive = true, SavedUser = false;
};

TEST_F(Theme, ColoursBySkinUserAndSystem) {
  SkinManager().SetSkin(L"Default");
  Colors::ImmersiveSkin = true;  // "Default" never colours the lists by itself
  Colors::UserColor = true;
  Colors::ColorBackground = 0x123456;
  Colors::ColorCompressed = 0x00AA00;
  EXPECT_EQ(GetThemeColor(1, false), 0x123456);
  EXPECT_EQ(GetThemeColor(6, false), 0x00AA00);
  EXPECT_EQ(GetThemeColor(8, false), clNone);  // no user colour for these
  EXPECT_EQ(GetThemeColor(9, false), clWindowText);
  EXPECT_EQ(GetThemeColor(10, false), clWindow);
  EXPECT_EQ(GetThemeColor(11, false), clNone);
  Colors::UserColor = false;
  EXPECT_EQ(GetThemeColor(1, false), clWindow);
  EXPECT_EQ(GetThemeColor(5, false), static_cast<TColor>(0xFF00001D));  // menu highlight
  EXPECT_EQ(GetThemeColor(6, false), 0xFF0000);
  EXPECT_EQ(GetThemeColor(13, false), clNone);
  EXPECT_EQ(GetThemeColor(-1, true), clNone);
  // ForceSkin takes the skin's panel colour (or the fallback when the skin leaves it unset).
  TColor Panel = SkinColor(skncPanel, sknsNormal, skeBody);
  EXPECT_EQ(GetThemeColor(1, true), Panel == clNone ? clWindow : Panel);
  EXPECT_EQ(GetThemeColor(6, true), 0xFF0000);

  ASSERT_TRUE(SkinManager().SetSkin(L"Dark"));
  struct Case {
    int Kind;
    TColor Color;
  } dark[] = {
      {0, 0xD5D5D5}, {1, 0x363535},  {6, 0xCA9930},  {7, 0x363535},  {8, 0x996699},
      {9, 0x282727}, {10, 0x666666}, {11, 0x363535}, {12, 0x666666},
  };
  for (const auto& c : dark) EXPECT_EQ(GetThemeColor(c.Kind, false), c.Color) << c.Kind;
  Colors::ImmersiveSkin = false;  // not immersive: the system colours again
  EXPECT_EQ(GetThemeColor(1, false), clWindow);
  EXPECT_EQ(GetThemeColor(1, true), 0x363535);

  Colors::ImmersiveSkin = true;
  ASSERT_TRUE(SkinManager().SetSkin(L"Eos"));
  EXPECT_EQ(GetThemeColor(6, false), 0xCA9930);
  EXPECT_EQ(SkinColor(skncLabel, sknsNormal, skeText), 0xEEEEEE);  // the program's Eos
  EXPECT_EQ(SkinColor(skncLabel, sknsDisabled, skeText), 6710874);
  EXPECT_EQ(SkinColor(skncRadioButton, sknsNormal, skeText), 0xEEEEEE);
  EXPECT_EQ(SkinColor(skncProgressBar, sknsHotTrack, skeBody), 6867686);
}

TEST_F(Theme, DarkSkinNames) {
  for (const wchar_t* N : {L"Hacker BW", L"Office 2007 Black", L"Office 2010 Black", L"WMP11", L"Pale"})
    SkinManager().AddSkin(N, [] { return std::make_unique<TSpTBXSkinOptions>(); });
  struct Case {
    const wchar_t* Name;
    bool Dark;
  } cases[] = {
      {L"Dark", true},
      {L"Eos", true},
      {L"Hacker BW", true},
      {L"Office 2007 Black", true},
      {L"Office 2010 Black", true},
      {L"WMP11", true},
      {L"Default", false},
      {L"Windows Classic", false},
      {L"Pale", false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SkinManager().SetSkin(c.Name)) << c.Name;
    EXPECT_EQ(IsDarkSkinActive(), c.Dark) << c.Name;
  }
  for (const wchar_t* N : {L"Hacker BW", L"Office 2007 Black", L"Office 2010 Black", L"WMP11", L"Pale"})
    SkinManager().RemoveSkin(N);
}

// Fake theme-library exports.
int ModeCalls = 0, ModeAnswerAt = 0, Refreshes = 0, Flushes = 0;
std::vector<std::pair<HWND, BOOL>> Permits;
void WINAPI FakeRefresh() { ++Refreshes; }
void WINAPI FakeFlush() { ++Flushes; }
int WINAPI FakeMode(int Mode) { return ++ModeCalls == ModeAnswerAt ? Mode : 1; }
BOOL WINAPI FakeAllow(HWND W, BOOL A) {
  Permits.push_back({W, A});
  return TRUE;
}
int Dummy;
void* FakeExport(int Ordinal) {
  switch (Ordinal) {
    case 104: return reinterpret_cast<void*>(&FakeRefresh);
    case 133: return reinterpret_cast<void*>(&FakeAllow);
    case 135: return reinterpret_cast<void*>(&FakeMode);
    case 136: return reinterpret_cast<void*>(&FakeFlush);
    default: return &Dummy;
  }
}

TEST_F(Theme, DarkModeGating) {
  // Wine's theme library lacks the dark-mode exports: unsupported, and nothing breaks.
  InitDarkModeSupport();
  EXPECT_FALSE(DarkModeSupported);
  SetAppDarkPreference(true);
  EXPECT_EQ(PermitDarkForWindow(nullptr, true), FALSE);

  struct Case {
    unsigned Major, Build;
    bool Supported;
    int Attr;
  } cases[] = {
      {10, 17134, false, 0}, {10, 17763, true, 19}, {10, 18985, true, 20}, {10, 19041, true, 20}, {6, 19041, false, 20},
  };
  for (const auto& c : cases) {
    InitDarkModeSupportFor(c.Major, 0, c.Build | 0xF0000000u, FakeExport);
    EXPECT_EQ(DarkModeSupported, c.Supported) << c.Build;
    EXPECT_EQ(WindowsBuildNumber, c.Build);
    EXPECT_EQ(DarkTitleBarAttribute(WindowsBuildNumber), c.Attr) << c.Build;
  }
  // One export missing: unsupported (an ordinal alone may be an unrelated routine).
  InitDarkModeSupportFor(10, 0, 19041, [](int O) { return O == 137 ? nullptr : FakeExport(O); });
  EXPECT_FALSE(DarkModeSupported);
  InitDarkModeSupportFor(10, 0, 19041, nullptr);
  EXPECT_FALSE(DarkModeSupported);

  // The mode setter is asked until it answers the mode, at most ten times.
  InitDarkModeSupportFor(10, 0, 19041, FakeExport);
  ModeCalls = 0, ModeAnswerAt = 3, Refreshes = 0, Flushes = 0;
  SetAppDarkPreference(true);
  EXPECT_EQ(ModeCalls, 3);
  EXPECT_EQ(Refreshes, 1);
  EXPECT_EQ(Flushes, 1);
  ModeCalls = 0, ModeAnswerAt = 0;
  SetAppDarkPreference(false);
  EXPECT_EQ(ModeCalls, 10);
}

TEST_F(Theme, ControlsThemedByClass) {
  InitDarkModeSupportFor(10, 0, 19041, FakeExport);  // as on Windows 10
  ASSERT_TRUE(SkinManager().SetSkin(L"Dark"));
  Colors::ImmersiveSkin = false;
  auto Form = std::make_unique<TForm>(nullptr);
  Form->SetName(L"F");
  auto* Edit = new TEdit(Form.get());
  Edit->SetParent(Form.get());
  auto* Memo = new TMemo(Form.get());
  Memo->SetParent(Form.get());
  auto* Own = new TSpTBXPanel(Form.get());
  Own->SetName(L"Own");
  Own->SetParent(Form.get());
  Own->SetColor(0x00FF00);  // a colour given at design
  auto* Plain = new TSpTBXPanel(Form.get());
  Plain->SetName(L"Plain");
  Plain->SetParent(Form.get());
  Plain->SetColor(clNone);
  auto* Label = new TSpTBXLabel(Form.get());
  Label->SetParent(Plain);
  Label->Font().SetColor(0x0000FF);
  Form->HandleNeeded();
  Permits.clear();
  ApplyThemeToControls(Form.get());
  // Not immersive: the edit still gets the dark theme, the memo the light one.
  auto PermitOf = [](HWND W) {
    int R = -1;
    for (auto& P : Permits)
      if (P.first == W) R = P.second;
    return R;
  };
  EXPECT_EQ(PermitOf(Edit->Handle()), TRUE);
  EXPECT_EQ(PermitOf(Memo->Handle()), FALSE);
  EXPECT_EQ(Own->Color(), 0x00FF00);
  EXPECT_EQ(Plain->Color(), 0x363535);
  EXPECT_TRUE(IsThemedPanelPath(L"F.Plain"));
  EXPECT_FALSE(IsThemedPanelPath(L"F.Own"));
  EXPECT_EQ(Label->Font().Color(), clNone);  // the skin colours skinned text
  // A panel themed once follows later skins; one with its own colour keeps it.
  ASSERT_TRUE(SkinManager().SetSkin(L"Default"));
  ApplyThemeToControls(Form.get());
  TColor Kind11 = GetThemeColor(11, true);
  EXPECT_EQ(Plain->Color(), Kind11);
  EXPECT_EQ(Own->Color(), 0x00FF00);
  EXPECT_EQ(GetControlPath(Label), L"F.Plain.");

  // Under Wine's own (unsupported) dark mode a form still takes the dark skin's colours.
  InitDarkModeSupport();
  ASSERT_TRUE(SkinManager().SetSkin(L"Dark"));
  Colors::ImmersiveSkin = true;
  ApplyThemeToControls(Form.get());
  EXPECT_EQ(Form->Color(), 0x363535);
  EXPECT_EQ(Form->Font().Color(), 0xD5D5D5);
  EXPECT_EQ(Edit->Color(), 0x363535);
}

TEST_F(Theme, ListsTreesAndThumbnailsThemed) {
  InitDarkModeSupportFor(10, 0, 19041, FakeExport);  // as on Windows 10
  Colors::ImmersiveSkin = true;
  Colors::UserColor = false;
  auto Form = std::make_unique<TForm>(nullptr);
  auto* List = new TListView(Form.get());
  List->SetParent(Form.get());
  auto* Report = new TVirtualStringTree(Form.get());
  Report->SetParent(Form.get());
  auto* Drawn = new TVirtualDrawTree(Form.get());
  Drawn->SetParent(Form.get());
  auto* Grid = new TrkView(Form.get());
  Grid->SetParent(Form.get());
  for (TWinControl* W : std::initializer_list<TWinControl*>{List, Report, Drawn, Grid}) W->HandleNeeded();
  auto PermitOf = [](HWND W) {
    int R = -1;
    for (auto& P : Permits)
      if (P.first == W) R = P.second;
    return R;
  };
  struct Case {
    const wchar_t* Skin;
    TColor Back, Text, Selection, Grid;
    int Permit;  // what the list view and the grid ask of dark mode
  } cases[] = {
      {L"Dark", 0x363535, 0xD5D5D5, 0x5C5C5C, 0x666666, TRUE},
      {L"Default", clWindow, clWindowText, clHighlight, clBtnShadow, FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.Skin)));
    ASSERT_TRUE(SkinManager().SetSkin(c.Skin));
    Permits.clear();
    ApplyThemeToControls(Form.get());
    // The list view: colours, on the control itself too.
    EXPECT_EQ(List->Color(), c.Back);
    EXPECT_EQ(List->Font().Color(), c.Text);
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(List->Handle(), LVM_GETBKCOLOR, 0, 0)), ColorToRGB(c.Back));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(List->Handle(), LVM_GETTEXTCOLOR, 0, 0)), ColorToRGB(c.Text));
    EXPECT_EQ(PermitOf(List->Handle()), c.Permit);
    // The report tree: colours, every selection colour, the grid lines.
    EXPECT_EQ(Report->Color(), c.Back);
    EXPECT_EQ(Report->Font().Color(), c.Text);
    const TVTColors& RC = Report->Colors();
    for (TColor Sel :
         {RC.FocusedSelectionColor, RC.FocusedSelectionBorderColor, RC.UnfocusedSelectionColor,
          RC.UnfocusedSelectionBorderColor, RC.SelectionRectangleBlendColor, RC.SelectionRectangleBorderColor})
      EXPECT_EQ(Sel, c.Selection);
    EXPECT_EQ(RC.GridLineColor, c.Grid);
    // The owner-drawn tree: colours only; its selection is its own.
    EXPECT_EQ(Drawn->Color(), c.Back);
    EXPECT_EQ(Drawn->Font().Color(), c.Text);
    EXPECT_EQ(Drawn->Colors().FocusedSelectionColor, clHighlight);
    EXPECT_EQ(Drawn->Colors().UnfocusedSelectionColor, clBtnFace);
    EXPECT_EQ(Drawn->Colors().GridLineColor, clBtnFace);
    // The thumbnail grid: its background, and its scroll bars (the window's own) themed.
    EXPECT_EQ(Grid->Color(), c.Back);
    EXPECT_EQ(PermitOf(Grid->Handle()), c.Permit);
    // Under "Dark" the trees take the dark theme directly; otherwise they go as any control.
    EXPECT_EQ(PermitOf(Report->Handle()), c.Permit ? -1 : FALSE);
    EXPECT_EQ(PermitOf(Drawn->Handle()), c.Permit ? -1 : FALSE);
  }
  // Plain colours under "Dark": the list view stays light, the trees still follow the skin.
  ASSERT_TRUE(SkinManager().SetSkin(L"Dark"));
  Colors::ImmersiveSkin = false;
  Permits.clear();
  ApplyThemeToControls(Form.get());
  EXPECT_EQ(List->Color(), clWindow);
  EXPECT_EQ(PermitOf(List->Handle()), FALSE);
  EXPECT_EQ(PermitOf(Report->Handle()), -1);
  EXPECT_EQ(Report->Colors().GridLineColor, 0x666666);
}

TEST_F(Theme, SkinFilesFromTheFolders) {
  qztest::TempDir Scratch;
  const std::wstring Dir = Scratch.Path();
  TSpTBXSkinOptions S;
  S.SetSkinName(L"Test Night");
  S.Options(skncPanel, sknsNormal).Body = {1, 0x101010, 0x101010, clNone, clNone};
  ASSERT_TRUE(S.SaveToFile(Dir + L"night.skn"));
  HANDLE H = CreateFileW((Dir + L"junk.skn").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD N;
  WriteFile(H, "\x01\x02garbage", 9, &N, nullptr);
  CloseHandle(H);
  CreateDirectoryW((Dir + L"sub").c_str(), nullptr);
  // The same folder twice (portable mode) is read once; the bad file is skipped, not fatal.
  EXPECT_EQ(LoadSkinFilesFrom(Dir, Dir), 1);
  EXPECT_TRUE(SkinManager().SkinExists(L"Test Night"));
  ASSERT_TRUE(SkinManager().SetSkin(L"Test Night"));
  EXPECT_EQ(GetThemeColor(1, true), 0x101010);
  SkinManager().SetSkin(L"Default");
  SkinManager().RemoveSkin(L"Test Night");
  // The program's own folders (the run tree has "Skins").
  std::wstring SavedP = ProgramFolder, SavedU = UserDataFolder;
  ProgramFolder = Dir;
  UserDataFolder = Dir + L"none";
  EXPECT_EQ(LoadSkinFiles(), 0);  // no "Skins" below
  CreateDirectoryW((Dir + L"Skins").c_str(), nullptr);
  MoveFileW((Dir + L"night.skn").c_str(), (Dir + L"Skins\\night.skn").c_str());
  EXPECT_EQ(LoadSkinFiles(), 1);
  ProgramFolder = SavedP;
  UserDataFolder = SavedU;
  SkinManager().RemoveSkin(L"Test Night");
}

TEST_F(Theme, ScaledPixels) {
  HDC DC = GetDC(nullptr);
  int PPI = GetDeviceCaps(DC, LOGPIXELSY);
  ReleaseDC(nullptr, DC);
  const auto& T = ScaledPixels();
  EXPECT_EQ(T[0], MulDiv(1, PPI, 96));
  EXPECT_EQ(T[95], PPI);
  EXPECT_EQ(T[49999], MulDiv(50000, PPI, 96));
  EXPECT_EQ(ScaledPixel(96), PPI);
}

}  // namespace
