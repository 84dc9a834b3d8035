/*
 * Adds the program's skins, colours and control theming to the skin manager. InitSkinsHelper
 * registers the Dark skin and replaces Eos, once; the colour, theming and skin-loading routines
 * call it first. GetThemeColor takes each list-drawing colour from the active skin, the user's
 * saved colours or the system. ApplyThemeToControl sets colours and window themes by control
 * class, and ApplyThemeToControls repeats this down the windowed children. ThemedPanelPaths
 * remembers, by name path, the panels whose colour came from theming, so a later pass recolours
 * them instead of treating that colour as their own.
 */
#include "foundation/ui/SpTBXSkinsHelper.h"

#include <uxtheme.h>

#include <set>

#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/uDarkStyle.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/thumbview/rkView.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/StdCtrls.h"
#include "platform/vtree/VirtualTrees.h"

namespace {

// Name paths of the panels coloured by ApplyThemeToControl. Entries are only ever added, and two
// panels with the same path share one entry.
std::set<std::wstring> ThemedPanelPaths;

// The palette of "Dark".
constexpr TColor DkPanel = 0x363535, DkBody = 0x282727, DkDarkest = 0x191919, DkBorder = 0x353434, DkText = 0xD5D5D5,
                 DkHotText = 0x996699, DkHotItemText = 0x660066, DkChecked = 0x494949, DkHotBody = 0x5C5C5C,
                 DkSeparator = 0x666666, DkDisabled = 0x535353;

// Both colours are set to C, so the entry draws as one uniform colour.
void Solid(TSpTBXSkinOptionEntry& E, TColor C) {
  E.SkinType = sfSolid;
  E.Color1 = E.Color2 = C;
}
void Frame(TSpTBXSkinOptionEntry& E, TColor C) {
  E.SkinType = sbRectangle;
  E.Color1 = E.Color2 = C;
}

// Compares the skin manager's current name, ignoring case, so each call reads the skin active at
// that moment.
bool SkinIs(const wchar_t* Name) { return SameText(SkinManager().CurrentSkinName(), Name); }

}  // namespace

void TSpTBXDarkSkin::FillOptions() {
  // All options are cleared first; any entry not set below keeps its cleared value.
  Reset();
  FSkinName = L"Dark";
  // Returns the entry by reference, so Solid, Frame and the assignments below edit the skin in
  // place.
  auto O = [this](TSpTBXSkinComponentsType C, TSpTBXSkinStatesType S) -> TSpTBXSkinOptionCategory& {
    return Options(C, S);
  };
  for (auto C : {skncDock, skncDockablePanel, skncPanel, skncTabBackground, skncProgressBar, skncTrackBar})
    Solid(O(C, sknsNormal).Body, DkPanel);
  for (auto C : {skncPopup, skncStatusBar, skncSplitter, skncToolbar, skncWindow, skncButton, skncEditButton, skncTab,
                 skncHeader, skncMenuBar, skncTabToolbar})
    Solid(O(C, sknsNormal).Body, DkBody);
  Solid(O(skncDockablePanelTitleBar, sknsNormal).Body, DkDarkest);
  for (auto C : {skncDockablePanel, skncToolbar, skncHeader}) Frame(O(C, sknsNormal).Borders, DkBorder);
  for (auto C : {skncPopup, skncStatusBar, skncWindow, skncEditFrame, skncTab, skncPanel})
    Frame(O(C, sknsNormal).Borders, DkDarkest);
  Solid(O(skncSeparator, sknsNormal).Body, DkSeparator);
  Frame(O(skncButton, sknsNormal).Borders, DkSeparator);
  Frame(O(skncCheckBox, sknsNormal).Borders, DkDisabled);
  // Every component gets the light normal text first; the hot-track, checked and disabled settings
  // below override some of them.
  for (int C = 0; C < skncCount; ++C) O(static_cast<TSpTBXSkinComponentsType>(C), sknsNormal).TextColor = DkText;
  for (auto C : {skncButton, skncTab, skncListItem, skncCheckBox, skncHeader}) O(C, sknsHotTrack).TextColor = DkHotText;
  Frame(O(skncCheckBox, sknsHotTrack).Borders, DkHotText);
  Frame(O(skncEditFrame, sknsHotTrack).Borders, DkHotText);
  O(skncToolbarItem, sknsHotTrack).TextColor = DkHotItemText;
  Solid(O(skncToolbarItem, sknsHotTrack).Body, DkHotBody);
  // Every hot, pushed or checked toolbar-item state gets the same border, whatever its body.
  for (auto S : {sknsHotTrack, sknsPushed, sknsChecked, sknsCheckedAndHotTrack})
    Frame(O(skncToolbarItem, S).Borders, DkChecked);
  Solid(O(skncToolbarItem, sknsChecked).Body, DkChecked);
  Solid(O(skncToolbarItem, sknsPushed).Body, DkChecked);
  Solid(O(skncToolbarItem, sknsCheckedAndHotTrack).Body, DkHotBody);
  O(skncToolbarItem, sknsDisabled).TextColor = DkDisabled;
  O(skncButton, sknsDisabled).TextColor = DkSeparator;
  O(skncLabel, sknsDisabled).TextColor = DkSeparator;
  Solid(O(skncButton, sknsHotTrack).Body, DkHotBody);
  Solid(O(skncButton, sknsPushed).Body, DkChecked);
  // The active tab (and the page it opens onto) stands out from the others in the checked body,
  // with the normal text: without a body of its own it took the system's window colour, white
  // under light settings, behind the skin's light text.
  for (auto S : {sknsChecked, sknsCheckedAndHotTrack}) {
    Solid(O(skncTab, S).Body, DkChecked);
    Frame(O(skncTab, S).Borders, DkDarkest);
    O(skncTab, S).TextColor = DkText;
  }
  Solid(O(skncListItem, sknsHotTrack).Body, DkHotBody);
  Solid(O(skncListItem, sknsChecked).Body, DkChecked);
  O(skncListItem, sknsChecked).TextColor = DkText;
  Solid(O(skncListItem, sknsCheckedAndHotTrack).Body, DkHotBody);
  O(skncListItem, sknsCheckedAndHotTrack).TextColor = DkText;
  // The list roles read the menu-bar item: selected and current lines.
  O(skncMenuBarItem, sknsNormal).TextColor = DkText;
  // These menu-bar entries are what GetThemeColor kinds 0, 2, 3, 4 and 5 read under a skin.
  O(skncMenuBarItem, sknsCheckedAndHotTrack).TextColor = DkText;
  Solid(O(skncMenuBarItem, sknsCheckedAndHotTrack).Body, DkHotBody);
  O(skncMenuBarItem, sknsChecked).TextColor = DkText;
  Solid(O(skncMenuBarItem, sknsChecked).Body, DkChecked);
  // Edit frames take the body colour of windows and buttons.
  Solid(O(skncEditFrame, sknsNormal).Body, DkBody);
  // Menu bar as the toolbar, menu-bar items and menu items as the toolbar items, radio buttons as
  // the check boxes.
  CopyOptions(skncToolbar, skncMenuBar);
  // The copy below would overwrite the list-role entries just set on the menu-bar item, so all its
  // states are saved first.
  TSpTBXSkinOptionCategory Keep[sknsCount];
  for (int S = 0; S < sknsCount; ++S) Keep[S] = O(skncMenuBarItem, static_cast<TSpTBXSkinStatesType>(S));
  CopyOptions(skncToolbarItem, skncMenuBarItem);
  // ... keeping the list roles' entries set above.
  for (auto S : {sknsNormal, sknsChecked, sknsCheckedAndHotTrack}) O(skncMenuBarItem, S) = Keep[S];
  // Menu items take the toolbar item's states unchanged; no list roles depend on them.
  CopyOptions(skncToolbarItem, skncMenuItem);
  CopyOptions(skncCheckBox, skncRadioButton);
}

void TSpTBXMyEosSkin::FillOptions() {
  // Starts from the built-in Eos options and overrides only progress bars, labels, check boxes and
  // radio buttons.
  TSpTBXEosSkin::FillOptions();
  Solid(Options(skncProgressBar, sknsHotTrack).Body, 6867686);
  Options(skncProgressBar, sknsNormal).TextColor = 15658734;
  Options(skncProgressBar, sknsHotTrack).TextColor = 0;
  Options(skncLabel, sknsNormal).TextColor = 0xEEEEEE;
  Options(skncLabel, sknsDisabled).TextColor = 6710874;
  // Labels have no body or border of their own in any state.
  for (int S = 0; S < sknsCount; ++S) {
    Options(skncLabel, static_cast<TSpTBXSkinStatesType>(S)).Body.Reset();
    Options(skncLabel, static_cast<TSpTBXSkinStatesType>(S)).Borders.Reset();
  }
  for (auto S : {sknsNormal, sknsHotTrack, sknsPushed, sknsChecked, sknsCheckedAndHotTrack})
    Options(skncCheckBox, S).TextColor = 0xEEEEEE;
  Options(skncCheckBox, sknsDisabled).TextColor = 6710874;
  // Radio buttons copy the check boxes after the changes above, so both keep the same look.
  CopyOptions(skncCheckBox, skncRadioButton);
}

void InitSkinsHelper() {
  // Later calls return at once, so every routine here can call it without cost.
  static bool Done = false;
  if (Done) return;
  Done = true;
  SkinManager().AddSkin(L"Dark", [] { return std::make_unique<TSpTBXDarkSkin>(); });
  // Eos is removed before the replacement is added under the same name, so the manager builds the
  // program's version.
  SkinManager().RemoveSkin(L"Eos");
  SkinManager().AddSkin(L"Eos", [] { return std::make_unique<TSpTBXMyEosSkin>(); });
}

// Built on the first call from the screen's vertical DPI; with no screen DC, 96 is used, so each
// entry equals its n.
const std::array<int, 50000>& ScaledPixels() {
  static std::unique_ptr<std::array<int, 50000>> Table;
  if (!Table) {
    Table = std::make_unique<std::array<int, 50000>>();
    TWindowDC DC(nullptr);
    int PPI = DC ? GetDeviceCaps(DC.get(), LOGPIXELSY) : 96;
    // Example: at 144 dpi, entry 9 (n = 10) holds MulDiv(10, 144, 96) = 15.
    for (int n = 1; n <= 50000; ++n) (*Table)[static_cast<size_t>(n - 1)] = MulDiv(n, PPI, 96);
  }
  return *Table;
}

bool IsDarkSkinActive() {
  InitSkinsHelper();
  // Only these skin names count as dark; a skin from a file under any other name is treated as
  // light.
  for (const wchar_t* N : {L"Dark", L"Eos", L"Hacker BW", L"Office 2007 Black", L"Office 2010 Black", L"WMP11"})
    if (SkinIs(N)) return true;
  return false;
}

TColor GetThemeColor(int Kind, bool ForceSkin) {
  InitSkinsHelper();
  using namespace GlobalSettings;
  enum { FromSkin, FromUser, FromSystem } Source;
  // The skin decides when ForceSkin is set, or when a skin other than Default or Windows Classic
  // is active with the immersive-skin setting on. Otherwise the user's colours decide if they are
  // enabled, else the system's.
  if ((!SkinIs(L"Default") && !SkinIs(L"Windows Classic") && Colors::ImmersiveSkin) || ForceSkin)
    Source = FromSkin;
  else if (Colors::UserColor)
    Source = FromUser;
  else
    Source = FromSystem;
  struct TRole {
    TSpTBXSkinComponentsType Comp;
    TSpTBXSkinStatesType State;
    TSpTBXSkinElement Elem;
    TColor Fallback;
    TColor System;
  };
  // Each kind names the skin entry its colour lives in, the colour to use when the skin leaves
  // that entry empty, and the colour used under the system source.
  static const TRole Roles[13] = {
      {skncMenuBarItem, sknsNormal, skeText, clWindowText, clWindowText},
      {skncPanel, sknsNormal, skeBody, clWindow, clWindow},
      {skncMenuBarItem, sknsCheckedAndHotTrack, skeText, clHighlightText, clHighlightText},
      {skncMenuBarItem, sknsCheckedAndHotTrack, skeBody, clHighlight, clHighlight},
      {skncMenuBarItem, sknsChecked, skeText, clWindowText, clWindowText},
      {skncMenuBarItem, sknsChecked, skeBody, clWindow, static_cast<TColor>(0xFF00001D)},
      {skncPanel, sknsNormal, skeBody, clNone, 0xFF0000},  // 6: handled below
      {skncPanel, sknsNormal, skeBody, clWindow, clWindow},
      {skncButton, sknsHotTrack, skeText, clWindowText, clNone},
      {skncButton, sknsNormal, skeBody, clWindowText, clWindowText},
      {skncButton, sknsNormal, skeBorder, clWindow, clWindow},
      {skncPanel, sknsNormal, skeBody, clBtnFace, clNone},
      {skncButton, sknsDisabled, skeText, clGrayText, clNone},
  };
  // An unknown kind gives clNone rather than reading past the table.
  if (Kind < 0 || Kind > 12) return clNone;
  // Kind 6 ignores its table entry. Under a skin it is one of two fixed colours, chosen by
  // IsDarkSkinActive; otherwise it is the user's compressed colour or a fixed system value.
  if (Kind == 6) {
    if (Source == FromSkin) return IsDarkSkinActive() ? 0xCA9930 : 0xFF0000;
    return Source == FromUser ? Colors::ColorCompressed : 0xFF0000;
  }
  const TRole& R = Roles[Kind];
  if (Source == FromSkin) {
    TColor C = SkinColor(R.Comp, R.State, R.Elem);
    // A skin that leaves the entry empty yields the role's fallback, so this branch never gives
    // clNone.
    return C == clNone ? R.Fallback : C;
  }
  if (Source == FromUser) {
    switch (Kind) {
      case 0: return Colors::ColorTexte;
      case 1: return Colors::ColorBackground;
      case 2: return Colors::ColorSelection;
      case 3: return Colors::ColorBackgrSelection;
      case 4: return Colors::ColorCurrTexte;
      case 5: return Colors::ColorCurrBckGrTexte;
      case 7: return Colors::ColorOdd;
      default: return R.System;  // kinds 8 to 12 have no user colour
    }
  }
  // The system column; for kinds 8, 11 and 12 it is clNone, and the user source gives the same for
  // them.
  return R.System;
}

void SetControlDarkTheme(HWND Window, bool ForceLight) {
  if (!Window) return;
  // The dark theme needs the Dark skin, the platform's dark-mode support and no request for light.
  // Dark permission is granted before that theme is set, and withdrawn only after the light theme
  // is set.
  if (SkinIs(L"Dark") && DarkModeSupported && !ForceLight) {
    PermitDarkForWindow(Window, true);
    SetWindowTheme(Window, L"DarkMode_Explorer", nullptr);
  } else {
    SetWindowTheme(Window, L"Explorer", nullptr);
    PermitDarkForWindow(Window, false);
  }
}

std::wstring GetControlPath(TControl* Control) {
  if (!Control) return std::wstring();
  std::wstring P = Control->Name();
  // Example: Edit1 on Panel1 on Form1 gives "Form1.Panel1.Edit1"; an unnamed control leaves an
  // empty part between the dots.
  for (TControl* C = Control->Parent(); C; C = C->Parent()) P = C->Name() + L"." + P;
  return P;
}

bool IsThemedPanelPath(const std::wstring& Path) { return ThemedPanelPaths.count(Path) != 0; }

void ApplyThemeToControl(TControl* Control) {
  InitSkinsHelper();
  if (!Control) return;
  auto* Win = dynamic_cast<TWinControl*>(Control);
  // Kind 1 background and kind 0 text, the lists' normal colours.
  auto Colours = [&] {
    Control->SetColor(GetThemeColor(1, false));
    Control->Font().SetColor(GetThemeColor(0, false));
  };
  auto Dark = [&] {
    if (Win && Win->HandleAllocated()) SetControlDarkTheme(Win->Handle(), false);
  };
  auto DarkUnlessPlain = [&] {
    // Without the immersive-skin setting, these controls keep the light window theme even under
    // the Dark skin.
    if (Win && Win->HandleAllocated()) SetControlDarkTheme(Win->Handle(), !GlobalSettings::Colors::ImmersiveSkin);
  };
  // The trees take the dark window theme by the skin alone, without asking the window's dark-mode
  // permission; elsewhere (no dark mode here, or another skin) they go as every control.
  auto TreeDark = [&] {
    if (SkinIs(L"Dark") && DarkModeSupported) {
      if (Win && Win->HandleAllocated()) SetWindowTheme(Win->Handle(), L"DarkMode_Explorer", nullptr);
    } else {
      Dark();
    }
  };
  if (auto* Form = dynamic_cast<TCustomForm*>(Control)) {
    // The form's window theme is set both before and after the app-wide dark preference changes.
    // The form's own dark attribute then follows the Dark skin alone.
    Dark();
    Colours();
    SetAppDarkPreference(SkinIs(L"Dark"));
    Dark();
    if (Form->HandleAllocated()) SetWindowDarkAttribute(Form->Handle(), SkinIs(L"Dark") ? TRUE : FALSE);
  } else if (dynamic_cast<TScrollBox*>(Control)) {
    Colours();
    Dark();
  } else if (dynamic_cast<TFrame*>(Control)) {
    Dark();
  } else if (auto* Panel = dynamic_cast<TSpTBXPanel*>(Control)) {
    // Panel text always takes the skin's kind-0 colour, whatever the colour settings.
    Panel->Font().SetColor(GetThemeColor(0, true));
    std::wstring Path = GetControlPath(Panel);
    // A TBXStyleBackground, or any colour other than clNone, counts as the panel's own look.
    bool OwnLook = Panel->TBXStyleBackground() || Panel->Color() != clNone;
    // A panel with a colour of its own keeps it, unless the theming gave it that colour.
    if (!(OwnLook && !IsThemedPanelPath(Path))) {
      // Kind 11 with the skin forced is the skin's panel body, or clBtnFace when the skin leaves
      // it empty.
      Panel->SetColor(GetThemeColor(11, true));
      ThemedPanelPaths.insert(Path);
    }
  } else if (dynamic_cast<TSpTBXTextObject*>(Control)) {
    Control->Font().SetColor(clNone);  // the skin colours the text
  } else if (dynamic_cast<TListBox*>(Control)) {
    Colours();
    Dark();
  } else if (dynamic_cast<TMemo*>(Control) || dynamic_cast<TComboBox*>(Control) || dynamic_cast<TListView*>(Control)) {
    Colours();
    DarkUnlessPlain();
  } else if (dynamic_cast<TEdit*>(Control)) {
    Colours();
    Dark();
  } else if (dynamic_cast<TDateTimePicker*>(Control)) {
    DarkUnlessPlain();
  } else if (auto* Tree = dynamic_cast<TVirtualStringTree*>(Control)) {
    Colours();
    TVTColors& C = Tree->Colors();
    TColor Selection = GetThemeColor(3, false);
    // Every selection colour and border takes the kind-3 selected-line background, so focused and
    // unfocused selections look alike.
    C.FocusedSelectionColor = C.FocusedSelectionBorderColor = Selection;
    C.UnfocusedSelectionColor = C.UnfocusedSelectionBorderColor = Selection;
    C.SelectionRectangleBlendColor = C.SelectionRectangleBorderColor = Selection;
    // A skin file may leave the separator empty: the tree's own grid colour then, never "none".
    C.GridLineColor = SkinBodyColor(skncSeparator, sknsNormal, clBtnFace);
    Tree->Invalidate();
    TreeDark();
  } else if (dynamic_cast<TVirtualDrawTree*>(Control)) {
    Colours();
    TreeDark();
  } else if (auto* View = dynamic_cast<TrkView*>(Control)) {
    // Only the background is set; the view's font colour is left as it is.
    View->SetColor(GetThemeColor(1, false));
    // Its scroll bars are the window's own, so theming them is theming the window.
    Dark();
  } else {
    // Any other control gets only the window theme; its colours stay as they are.
    Dark();
  }
}

void ApplyThemeToControls(TControl* Control) {
  ApplyThemeToControl(Control);
  // Each control is themed before its children, and children that are not windowed controls are
  // skipped.
  if (auto* W = dynamic_cast<TWinControl*>(Control))
    for (int i = 0; i < W->ControlCount(); ++i)
      if (dynamic_cast<TWinControl*>(W->Controls(i))) ApplyThemeToControls(W->Controls(i));
}

int LoadSkinFilesFrom(const std::wstring& Folder1, const std::wstring& Folder2) {
  InitSkinsHelper();
  int Added = 0;
  std::vector<std::wstring> Folders;
  for (const auto& F : {Folder1, Folder2}) {
    if (F.empty()) continue;
    std::wstring D = IncludeTrailingPathDelimiter(F);
    bool Seen = false;
    // Folders are compared ignoring case, after the trailing delimiter is added, so "C:\A" and
    // "c:\a\" count once.
    for (const auto& G : Folders) Seen = Seen || AnsiSameText(G, D);
    if (!Seen) Folders.push_back(D);  // portable mode: both are the same folder
  }
  for (const auto& D : Folders) {
    WIN32_FIND_DATAW FD;
    // A folder that is missing or cannot be read yields no handle and is skipped.
    TFindHandle H(FindFirstFileW((D + L"*").c_str(), &FD));
    if (!H) continue;
    do {
      // Directory entries, including "." and "..", are skipped; only files directly in the folder
      // are tried.
      if (FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      try {
        // A file counts only when the manager returns a non-empty skin name for it.
        if (!SkinManager().AddSkinFromFile(D + FD.cFileName).empty()) ++Added;
      } catch (...) {
        // One bad file does not keep the others out.
      }
    } while (FindNextFileW(H.get(), &FD));
  }
  return Added;
}

int LoadSkinFiles() {
  auto In = [](const std::wstring& Base) {
    // An empty base folder gives an empty path, which LoadSkinFilesFrom skips.
    return Base.empty() ? std::wstring() : IncludeTrailingPathDelimiter(Base) + L"Skins\\";
  };
  return LoadSkinFilesFrom(In(ProgramFolder), In(UserDataFolder));
}
