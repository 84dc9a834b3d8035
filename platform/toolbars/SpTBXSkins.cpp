/*
 * Keeps skins as a matrix of option categories, one per component and state, each holding a body
 * fill, a border and a text colour, and reads and writes that matrix as an INI file whose Options
 * keys are named Component.State.Element. Built-in skins fill the matrix in code through the TFill
 * helpers. A process-wide manager keeps named factories, builds and fills the chosen skin on
 * SetSkin, and then notifies registered listeners and every window of the calling thread. The
 * lookup functions resolve colours against the current skin with fallbacks, and the drawing
 * functions paint backgrounds, borders and glyphs with GDI.
 */
#include "platform/toolbars/SpTBXSkins.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Indexed by component, so the order must match TSpTBXSkinComponentsType; each string is also the
// first part of an INI key.
const wchar_t* const ComponentNames[skncCount] = {L"Dock",          L"DockablePanel", L"DockablePanelTitleBar",
                                                  L"Gutter",        L"MenuBar",       L"OpenToolbarItem",
                                                  L"Panel",         L"Popup",         L"Separator",
                                                  L"Splitter",      L"StatusBar",     L"StatusBarGrip",
                                                  L"TabBackground", L"TabToolbar",    L"Toolbar",
                                                  L"ToolbarGrip",   L"Window",        L"WindowTitleBar",
                                                  L"MenuBarItem",   L"MenuItem",      L"ToolbarItem",
                                                  L"Button",        L"CheckBox",      L"EditButton",
                                                  L"EditFrame",     L"Header",        L"Label",
                                                  L"ListItem",      L"ProgressBar",   L"RadioButton",
                                                  L"Tab",           L"TrackBar",      L"TrackBarButton"};
// Indexed by state, so the order must match TSpTBXSkinStatesType; each string is the middle part
// of an INI key.
const wchar_t* const StateNames[sknsCount] = {L"Normal", L"Disabled", L"HotTrack",
                                              L"Pushed", L"Checked",  L"CheckedAndHotTrack"};

bool SameTextW(const std::wstring& A, const std::wstring& B) {
  return A.size() == B.size() && _wcsicmp(A.c_str(), B.c_str()) == 0;
}

// Writes clNone as "none", system colours as decimal and any other colour as hex from the low byte
// up, so 0x123456 becomes "#563412".
std::wstring ColorText(TColor C) {
  if (C == clNone) return L"none";
  if (C & clSystemColor) return std::to_wstring(C);
  wchar_t Buf[16];
  swprintf(Buf, 16, L"#%02X%02X%02X", C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
  return Buf;
}

// Reverses ColorText: blank, "none" or "clNone" give clNone, a seven-character # value has its
// outer bytes swapped back ("#563412" gives 0x123456), and anything else must be a whole decimal
// number; on false, C is left unchanged.
bool ParseColor(std::wstring S, TColor& C) {
  S = Trim(S);
  if (S.empty() || SameTextW(S, L"none") || SameTextW(S, L"clNone")) {
    C = clNone;
    return true;
  }
  if (S[0] == L'#' && S.size() == 7) {
    wchar_t* End = nullptr;
    unsigned long V = wcstoul(S.c_str() + 1, &End, 16);
    if (*End) return false;
    C = static_cast<TColor>(((V >> 16) & 0xFF) | (V & 0xFF00) | ((V & 0xFF) << 16));
    return true;
  }
  wchar_t* End = nullptr;
  long long V = wcstoll(S.c_str(), &End, 10);
  if (*End || End == S.c_str()) return false;
  C = static_cast<TColor>(V);
  return true;
}

// "<kind>,<c1>,<c2>,<c3>,<c4>" (missing colours are none).
bool ParseEntry(const std::wstring& Text, TSpTBXSkinOptionEntry& E) {
  // Splits at every comma; text without commas yields one part, so Parts[0] always exists.
  std::vector<std::wstring> Parts;
  size_t Start = 0;
  for (;;) {
    size_t P = Text.find(L',', Start);
    Parts.push_back(Text.substr(Start, P == std::wstring::npos ? std::wstring::npos : P - Start));
    if (P == std::wstring::npos) break;
    Start = P + 1;
  }
  TSpTBXSkinOptionEntry R;
  wchar_t* End = nullptr;
  std::wstring K = Trim(Parts[0]);
  long Kind = wcstol(K.c_str(), &End, 10);
  // The kind must be a whole number from 0 to 3; for example "1,#563412" parses kind 1, sets
  // Color1, and leaves the other colours as a new entry holds them.
  if (K.empty() || *End || Kind < 0 || Kind > 3) return false;
  R.SkinType = static_cast<int>(Kind);
  TColor* Colors[4] = {&R.Color1, &R.Color2, &R.Color3, &R.Color4};
  // Parts after the fifth are ignored.
  for (size_t I = 1; I < Parts.size() && I <= 4; ++I)
    if (!ParseColor(Parts[I], *Colors[I - 1])) return false;
  // E changes only when every part parsed, so a bad value keeps the entry it had.
  E = R;
  return true;
}

// Always writes all four colours, in the form ParseEntry reads back.
std::wstring EntryText(const TSpTBXSkinOptionEntry& E) {
  return std::to_wstring(E.SkinType) + L"," + ColorText(E.Color1) + L"," + ColorText(E.Color2) + L"," +
         ColorText(E.Color3) + L"," + ColorText(E.Color4);
}

// Short-hands for filling the matrix.
struct TFill {
  TSpTBXSkinOptions& S;
  // A second colour makes the body a vertical gradient from C1 to C2; without one the body is
  // solid.
  void Body(TSpTBXSkinComponentsType C, TSpTBXSkinStatesType St, TColor C1, TColor C2 = clNone) {
    auto& E = S.Options(C, St).Body;
    E.SkinType = C2 == clNone ? sfSolid : sfVerticalGradient;
    E.Color1 = C1;
    E.Color2 = C2;
  }
  // The built-in skins pass kind 3 for the two-colour three-dimensional border that
  // SpDrawSkinBackground draws.
  void Border(TSpTBXSkinComponentsType C, TSpTBXSkinStatesType St, TColor C1, int Kind = sbRectangle,
              TColor C2 = clNone) {
    auto& E = S.Options(C, St).Borders;
    E.SkinType = Kind;
    E.Color1 = C1;
    E.Color2 = C2;
  }
  void Text(TSpTBXSkinComponentsType C, TSpTBXSkinStatesType St, TColor T) { S.Options(C, St).TextColor = T; }
  // Sets every state first, then overrides the disabled one.
  void TextAll(TSpTBXSkinComponentsType C, TColor Normal, TColor Disabled) {
    for (int St = 0; St < sknsCount; ++St) Text(C, static_cast<TSpTBXSkinStatesType>(St), Normal);
    Text(C, sknsDisabled, Disabled);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSpTBXSkinOptions
// ---------------------------------------------------------------------------------------------

void TSpTBXSkinOptions::CopyOptions(TSpTBXSkinComponentsType From, TSpTBXSkinComponentsType To) {
  // Copies the whole row of states, replacing everything To held.
  for (int St = 0; St < sknsCount; ++St) FOptions[To][St] = FOptions[From][St];
}

void TSpTBXSkinOptions::Reset() {
  for (auto& C : FOptions)
    for (auto& E : C) E = TSpTBXSkinOptionCategory();
}

bool TSpTBXSkinOptions::LoadFromFile(const std::wstring& FileName) {
  // A missing file fails before TMemIniFile is built, and a constructor that throws fails through
  // the catch.
  if (GetFileAttributesW(FileName.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  std::unique_ptr<TMemIniFile> Ini;
  try {
    Ini = std::make_unique<TMemIniFile>(FileName);
  } catch (...) {
    return false;
  }
  std::wstring Name = Trim(Ini->ReadString(L"Skin", L"Name", std::wstring()));
  // A skin needs a non-empty Name in [Skin]; without one, this object is left untouched.
  if (Name.empty()) return false;
  // Options are gathered into a fresh object and copied over at the end, so options absent from
  // the file end up as a fresh object holds them, not as this skin had them.
  TSpTBXSkinOptions Loaded;
  TStringList Keys;
  Ini->ReadSection(L"Options", Keys);
  for (int I = 0; I < Keys.Count(); ++I) {
    std::wstring Key = Keys[I];
    // Keys look like "Toolbar.Normal.Body"; everything after the second dot is the element, so
    // "Toolbar.Normal.Body.X" matches no element and is skipped.
    size_t D1 = Key.find(L'.');
    size_t D2 = D1 == std::wstring::npos ? std::wstring::npos : Key.find(L'.', D1 + 1);
    if (D2 == std::wstring::npos) continue;  // not ours: ignored, the rest still loads
    std::wstring CName = Key.substr(0, D1), SName = Key.substr(D1 + 1, D2 - D1 - 1), What = Key.substr(D2 + 1);
    int C = -1, St = -1;
    for (int J = 0; J < skncCount; ++J)
      if (SameTextW(CName, ComponentNames[J])) C = J;
    for (int J = 0; J < sknsCount; ++J)
      if (SameTextW(SName, StateNames[J])) St = J;
    // Unknown component or state names are skipped, and the rest of the section still loads.
    if (C < 0 || St < 0) continue;
    auto& Cat = Loaded.FOptions[C][St];
    std::wstring Value = Ini->ReadString(L"Options", Key, std::wstring());
    // A value that fails to parse leaves that entry as the fresh object had it.
    if (SameTextW(What, L"Body"))
      ParseEntry(Value, Cat.Body);
    else if (SameTextW(What, L"Borders"))
      ParseEntry(Value, Cat.Borders);
    else if (SameTextW(What, L"TextColor"))
      ParseColor(Value, Cat.TextColor);
  }
  for (int C = 0; C < skncCount; ++C)
    for (int St = 0; St < sknsCount; ++St) FOptions[C][St] = Loaded.FOptions[C][St];
  FSkinName = Name;
  return true;
}

bool TSpTBXSkinOptions::SaveToFile(const std::wstring& FileName) const {
  try {
    TMemIniFile Ini(FileName);
    // Erasing the section first stops keys for options that are now empty from surviving in a
    // rewritten file; other sections of an existing file are kept.
    Ini.EraseSection(L"Options");
    Ini.WriteString(L"Skin", L"Name", FSkinName);
    for (int C = 0; C < skncCount; ++C)
      for (int St = 0; St < sknsCount; ++St) {
        const auto& Cat = FOptions[C][St];
        std::wstring Prefix = std::wstring(ComponentNames[C]) + L"." + StateNames[St] + L".";
        // Empty entries and clNone text colours are not written at all.
        if (!Cat.Body.IsEmpty()) Ini.WriteString(L"Options", Prefix + L"Body", EntryText(Cat.Body));
        if (!Cat.Borders.IsEmpty()) Ini.WriteString(L"Options", Prefix + L"Borders", EntryText(Cat.Borders));
        if (Cat.TextColor != clNone) Ini.WriteString(L"Options", Prefix + L"TextColor", ColorText(Cat.TextColor));
      }
    // TMemIniFile writes to disk only here; any exception along the way returns false.
    Ini.UpdateFile();
    return true;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Built-in skins
// ---------------------------------------------------------------------------------------------

void TSpTBXDefaultSkin::FillOptions() {
  // Sets only the entries named below and resets nothing, which lets a derived skin call this
  // first and then override.
  TFill F{*this};
  const TColor HotBody = 0xF8E4C8, HotBorder = 0xD8A868, PushBody = 0xF0CC98, CheckBody = 0xF4D8B0;
  // The plain background components all share the button-face colour.
  for (auto C : {skncDock, skncPanel, skncWindow, skncToolbar, skncMenuBar, skncStatusBar, skncTabBackground,
                 skncTabToolbar, skncDockablePanel, skncSplitter, skncHeader})
    F.Body(C, sknsNormal, clBtnFace);
  F.Body(skncPopup, sknsNormal, clMenu);
  F.Border(skncPopup, sknsNormal, clBtnShadow);
  F.Body(skncGutter, sknsNormal, clBtnFace);
  F.Body(skncToolbarGrip, sknsNormal, clBtnShadow);
  F.Body(skncSeparator, sknsNormal, clBtnShadow);
  F.Body(skncDockablePanelTitleBar, sknsNormal, clInactiveCaption);
  F.Text(skncDockablePanelTitleBar, sknsNormal, clInactiveCaptionText);
  F.Text(skncDockablePanelTitleBar, sknsDisabled, clGrayText);
  F.Body(skncWindowTitleBar, sknsNormal, clActiveCaption);
  F.Text(skncWindowTitleBar, sknsNormal, clCaptionText);
  // Toolbar items: flat until hot.
  F.TextAll(skncToolbarItem, clBtnText, clGrayText);
  F.Body(skncToolbarItem, sknsHotTrack, HotBody);
  F.Border(skncToolbarItem, sknsHotTrack, HotBorder);
  F.Body(skncToolbarItem, sknsPushed, PushBody);
  F.Border(skncToolbarItem, sknsPushed, HotBorder);
  F.Body(skncToolbarItem, sknsChecked, CheckBody);
  F.Border(skncToolbarItem, sknsChecked, HotBorder);
  F.Body(skncToolbarItem, sknsCheckedAndHotTrack, PushBody);
  F.Border(skncToolbarItem, sknsCheckedAndHotTrack, HotBorder);
  // Copied after the toolbar item rows are complete, so menu bar and open toolbar items get the
  // same states; later changes to toolbar items would not carry over.
  CopyOptions(skncToolbarItem, skncMenuBarItem);
  CopyOptions(skncToolbarItem, skncOpenToolbarItem);
  F.TextAll(skncMenuItem, clMenuText, clGrayText);
  // Hot menu items use the highlight colours rather than the hot body and border used by toolbar
  // items.
  F.Body(skncMenuItem, sknsHotTrack, clHighlight);
  F.Text(skncMenuItem, sknsHotTrack, clHighlightText);
  F.Text(skncMenuItem, sknsCheckedAndHotTrack, clHighlightText);
  F.Body(skncMenuItem, sknsCheckedAndHotTrack, clHighlight);
  // Buttons and edits.
  F.TextAll(skncButton, clBtnText, clGrayText);
  F.Body(skncButton, sknsNormal, clBtnFace);
  F.Border(skncButton, sknsNormal, clBtnShadow);
  F.Body(skncButton, sknsDisabled, clBtnFace);
  F.Border(skncButton, sknsDisabled, clBtnShadow);
  F.Body(skncButton, sknsHotTrack, HotBody);
  F.Border(skncButton, sknsHotTrack, HotBorder);
  F.Body(skncButton, sknsPushed, PushBody);
  F.Border(skncButton, sknsPushed, HotBorder);
  F.Body(skncButton, sknsChecked, CheckBody);
  F.Border(skncButton, sknsChecked, HotBorder);
  // Edit buttons copy the finished button rows, including the text colours set by TextAll.
  CopyOptions(skncButton, skncEditButton);
  F.Body(skncEditFrame, sknsNormal, clWindow);
  F.Border(skncEditFrame, sknsNormal, clBtnShadow);
  F.Border(skncEditFrame, sknsHotTrack, HotBorder);
  F.TextAll(skncEditFrame, clWindowText, clGrayText);
  F.TextAll(skncCheckBox, clBtnText, clGrayText);
  F.Body(skncCheckBox, sknsNormal, clWindow);
  F.Border(skncCheckBox, sknsNormal, clBtnShadow);
  F.Body(skncCheckBox, sknsHotTrack, clWindow);
  F.Border(skncCheckBox, sknsHotTrack, HotBorder);
  F.Body(skncCheckBox, sknsChecked, clWindow);
  F.Border(skncCheckBox, sknsChecked, clBtnShadow);
  F.Body(skncCheckBox, sknsDisabled, clBtnFace);
  F.Border(skncCheckBox, sknsDisabled, clBtnShadow);
  // Radio buttons copy the complete check box rows.
  CopyOptions(skncCheckBox, skncRadioButton);
  F.TextAll(skncLabel, clBtnText, clGrayText);
  F.TextAll(skncPanel, clBtnText, clGrayText);
  F.TextAll(skncListItem, clWindowText, clGrayText);
  F.Body(skncListItem, sknsHotTrack, HotBody);
  // Checked list items use the highlight colours; hot ones use the hot body only, with no border.
  F.Body(skncListItem, sknsChecked, clHighlight);
  F.Text(skncListItem, sknsChecked, clHighlightText);
  F.Body(skncListItem, sknsCheckedAndHotTrack, clHighlight);
  F.Text(skncListItem, sknsCheckedAndHotTrack, clHighlightText);
  // Tabs: the active one (checked) stands out in the window colour.
  F.TextAll(skncTab, clBtnText, clGrayText);
  F.Body(skncTab, sknsNormal, clBtnFace);
  F.Border(skncTab, sknsNormal, clBtnShadow);
  F.Body(skncTab, sknsHotTrack, HotBody);
  F.Border(skncTab, sknsHotTrack, HotBorder);
  F.Body(skncTab, sknsChecked, clWindow);
  F.Border(skncTab, sknsChecked, clBtnShadow);
  F.Body(skncTab, sknsCheckedAndHotTrack, clWindow);
  F.Border(skncTab, sknsCheckedAndHotTrack, HotBorder);
  F.TextAll(skncHeader, clBtnText, clGrayText);
  F.Body(skncProgressBar, sknsNormal, clBtnFace);
  F.Body(skncProgressBar, sknsHotTrack, clHighlight);
  F.TextAll(skncProgressBar, clBtnText, clGrayText);
  F.TextAll(skncStatusBar, clBtnText, clGrayText);
}

void TSpTBXWindowsClassicSkin::FillOptions() {
  // Starts from the default skin and overrides parts of it; anything not touched here stays as the
  // default skin set it.
  TSpTBXDefaultSkin::FillOptions();
  TFill F{*this};
  // Raised when hot, sunken when pressed or checked; no coloured fills.
  for (auto C : {skncToolbarItem, skncMenuBarItem, skncOpenToolbarItem, skncTab}) {
    // With the body reset, hot and pushed items draw only a border: Color1 on the top and left,
    // Color2 on the bottom and right, and the two are swapped when pushed.
    Options(C, sknsHotTrack).Body.Reset();
    F.Border(C, sknsHotTrack, clBtnHighlight, 3, clBtnShadow);
    Options(C, sknsPushed).Body.Reset();
    F.Border(C, sknsPushed, clBtnShadow, 3, clBtnHighlight);
    F.Body(C, sknsChecked, cl3DLight);
    F.Border(C, sknsChecked, clBtnShadow, 3, clBtnHighlight);
    F.Body(C, sknsCheckedAndHotTrack, cl3DLight);
    F.Border(C, sknsCheckedAndHotTrack, clBtnShadow, 3, clBtnHighlight);
  }
  // Replaces the checked tab body set in the loop, so the active tab keeps the face colour inside
  // the loop's border.
  F.Body(skncTab, sknsChecked, clBtnFace);
  // Normal tabs get a three-dimensional border with the highlight colour on the top and left.
  F.Border(skncTab, sknsNormal, clBtnHighlight, 3, clBtnShadow);
  F.Body(skncButton, sknsNormal, clBtnFace);
  F.Border(skncButton, sknsNormal, clBtnHighlight, 3, cl3DDkShadow);
  F.Body(skncButton, sknsHotTrack, clBtnFace);
  F.Border(skncButton, sknsHotTrack, clBtnHighlight, 3, cl3DDkShadow);
  F.Body(skncButton, sknsPushed, clBtnFace);
  F.Border(skncButton, sknsPushed, cl3DDkShadow, 3, clBtnHighlight);
  F.Border(skncPopup, sknsNormal, clBtnHighlight, 3, cl3DDkShadow);
  F.Body(skncDockablePanelTitleBar, sknsNormal, clActiveCaption);
  F.Text(skncDockablePanelTitleBar, sknsNormal, clCaptionText);
}

void TSpTBXEosSkin::FillOptions() {
  // Does not start from the default skin, so any component left out here keeps what the object
  // held before this call.
  TFill F{*this};
  const TColor Night = 0x30261E, Bar = 0x463828, Dock = 0x3A2D22, PopupBody = 0x3C3026, Text = 0xF0EBE6, Dim = 0x8C8278,
               HotBody = 0xA06E46, HotBorder = 0xC89664, CheckBody = 0x7D5537, Line = 0x5A4A3C, TitleBar = 0x5A4030;
  for (auto C : {skncDock, skncTabBackground, skncTabToolbar, skncDockablePanel, skncMenuBar})
    F.Body(C, sknsNormal, Dock);
  for (auto C : {skncPanel, skncWindow, skncStatusBar, skncSplitter, skncGutter}) F.Body(C, sknsNormal, Night);
  F.Body(skncToolbar, sknsNormal, Bar);
  F.Border(skncToolbar, sknsNormal, Line);
  F.Body(skncPopup, sknsNormal, PopupBody);
  F.Border(skncPopup, sknsNormal, Line);
  F.Body(skncToolbarGrip, sknsNormal, Dim);
  F.Body(skncSeparator, sknsNormal, Line);
  F.Body(skncDockablePanelTitleBar, sknsNormal, TitleBar);
  F.TextAll(skncDockablePanelTitleBar, Text, Dim);
  F.Body(skncWindowTitleBar, sknsNormal, TitleBar);
  F.Text(skncWindowTitleBar, sknsNormal, Text);
  F.TextAll(skncToolbarItem, Text, Dim);
  F.Body(skncToolbarItem, sknsHotTrack, HotBody);
  F.Border(skncToolbarItem, sknsHotTrack, HotBorder);
  F.Body(skncToolbarItem, sknsPushed, CheckBody);
  F.Border(skncToolbarItem, sknsPushed, HotBorder);
  F.Body(skncToolbarItem, sknsChecked, CheckBody);
  F.Border(skncToolbarItem, sknsChecked, HotBorder);
  F.Body(skncToolbarItem, sknsCheckedAndHotTrack, HotBody);
  F.Border(skncToolbarItem, sknsCheckedAndHotTrack, HotBorder);
  CopyOptions(skncToolbarItem, skncMenuBarItem);
  // Unlike the default skin, menu items also copy the toolbar item rows.
  CopyOptions(skncToolbarItem, skncMenuItem);
  CopyOptions(skncToolbarItem, skncOpenToolbarItem);
  for (auto C : {skncButton, skncEditButton}) {
    F.TextAll(C, Text, Dim);
    F.Body(C, sknsNormal, Bar);
    F.Border(C, sknsNormal, Line);
    F.Body(C, sknsDisabled, Bar);
    F.Border(C, sknsDisabled, Line);
    F.Body(C, sknsHotTrack, HotBody);
    F.Border(C, sknsHotTrack, HotBorder);
    F.Body(C, sknsPushed, CheckBody);
    F.Border(C, sknsPushed, HotBorder);
    F.Body(C, sknsChecked, CheckBody);
    F.Border(C, sknsChecked, HotBorder);
  }
  F.Body(skncEditFrame, sknsNormal, Night);
  F.Border(skncEditFrame, sknsNormal, Line);
  F.Border(skncEditFrame, sknsHotTrack, HotBorder);
  F.TextAll(skncEditFrame, Text, Dim);
  F.TextAll(skncCheckBox, Text, Dim);
  F.Body(skncCheckBox, sknsNormal, Night);
  F.Border(skncCheckBox, sknsNormal, Dim);
  F.Body(skncCheckBox, sknsHotTrack, Night);
  F.Border(skncCheckBox, sknsHotTrack, HotBorder);
  F.Body(skncCheckBox, sknsChecked, Night);
  F.Border(skncCheckBox, sknsChecked, HotBorder);
  CopyOptions(skncCheckBox, skncRadioButton);
  F.TextAll(skncLabel, Text, Dim);
  F.TextAll(skncPanel, Text, Dim);
  F.TextAll(skncStatusBar, Text, Dim);
  F.TextAll(skncListItem, Text, Dim);
  F.Body(skncListItem, sknsHotTrack, Line);
  F.Body(skncListItem, sknsChecked, CheckBody);
  F.Body(skncListItem, sknsCheckedAndHotTrack, HotBody);
  // Tab text starts as Dim for every state and as Line when disabled; the next lines give hot and
  // checked tabs the Text colour.
  F.TextAll(skncTab, Dim, Line);
  F.Text(skncTab, sknsHotTrack, Text);
  F.Text(skncTab, sknsChecked, Text);
  F.Text(skncTab, sknsCheckedAndHotTrack, Text);
  F.Body(skncTab, sknsNormal, Dock);
  F.Border(skncTab, sknsNormal, Line);
  F.Body(skncTab, sknsHotTrack, Bar);
  F.Border(skncTab, sknsHotTrack, HotBorder);
  F.Body(skncTab, sknsChecked, Bar);
  F.Border(skncTab, sknsChecked, HotBorder);
  F.Body(skncTab, sknsCheckedAndHotTrack, Bar);
  F.Border(skncTab, sknsCheckedAndHotTrack, HotBorder);
  F.Body(skncHeader, sknsNormal, Bar);
  F.Border(skncHeader, sknsNormal, Line);
  F.TextAll(skncHeader, Text, Dim);
  F.Body(skncProgressBar, sknsNormal, Night);
  F.Body(skncProgressBar, sknsHotTrack, HotBody);
  F.TextAll(skncProgressBar, Text, Dim);
}

// ---------------------------------------------------------------------------------------------
// TSpTBXSkinManager
// ---------------------------------------------------------------------------------------------

TSpTBXSkinManager::TSpTBXSkinManager() {
  // Names are matched without regard to case; a factory builds a new object on every SetSkin.
  AddSkin(L"Default", [] { return std::make_unique<TSpTBXDefaultSkin>(); });
  AddSkin(L"Windows Classic", [] { return std::make_unique<TSpTBXWindowsClassicSkin>(); });
  AddSkin(L"Eos", [] { return std::make_unique<TSpTBXEosSkin>(); });
  // The initial skin is filled directly, without a broadcast.
  FCurrent = std::make_unique<TSpTBXDefaultSkin>();
  FCurrent->FillOptions();
}

TSpTBXSkinManager::~TSpTBXSkinManager() = default;

int TSpTBXSkinManager::FindEntry(const std::wstring& Name) const {
  for (size_t I = 0; I < FSkins.size(); ++I)
    if (SameTextW(FSkins[I].Name, Name)) return static_cast<int>(I);
  return -1;
}

void TSpTBXSkinManager::AddSkin(const std::wstring& Name, TSpTBXSkinFactory Factory) {
  // Re-adding a name replaces its factory in place, keeping the first spelling and list position;
  // this also replaces a built-in skin of the same name.
  int I = FindEntry(Name);
  if (I >= 0)
    FSkins[I].Factory = std::move(Factory);
  else
    FSkins.push_back({Name, std::move(Factory)});
}

std::wstring TSpTBXSkinManager::AddSkinFromFile(const std::wstring& FileName) {
  TSpTBXSkinOptions Probe;
  // The file is read once here to check it and learn its name; an unreadable file registers
  // nothing and returns an empty name.
  if (!Probe.LoadFromFile(FileName)) return std::wstring();
  std::wstring Name = Probe.SkinName();
  // The factory reads the file again on each SetSkin, so changes made to the file show the next
  // time the skin is set.
  AddSkin(Name, [FileName, Name] {
    auto S = std::make_unique<TSpTBXSkinOptions>();
    // The file may have gone since it was listed: the skin then draws with the defaults.
    if (!S->LoadFromFile(FileName)) S->SetSkinName(Name);
    return S;
  });
  return Name;
}

void TSpTBXSkinManager::RemoveSkin(const std::wstring& Name) {
  int I = FindEntry(Name);
  // Default can never be removed, whatever its case; removing the entry of the skin in use leaves
  // that skin active.
  if (I >= 0 && !SameTextW(Name, L"Default")) FSkins.erase(FSkins.begin() + I);
}

bool TSpTBXSkinManager::SkinExists(const std::wstring& Name) const { return FindEntry(Name) >= 0; }

std::vector<std::wstring> TSpTBXSkinManager::SkinsList() const {
  std::vector<std::wstring> L;
  for (const auto& E : FSkins) L.push_back(E.Name);
  // Only the returned copy is sorted, without regard to case; registration order is unchanged.
  std::sort(L.begin(), L.end(),
            [](const std::wstring& A, const std::wstring& B) { return _wcsicmp(A.c_str(), B.c_str()) < 0; });
  return L;
}

bool TSpTBXSkinManager::SetSkin(const std::wstring& Name) {
  int I = FindEntry(Name);
  if (I < 0) return false;
  std::unique_ptr<TSpTBXSkinOptions> S = FSkins[I].Factory();
  // A factory that returns null fails without touching the current skin.
  if (!S) return false;
  S->FillOptions();
  // The registered name wins over any name the skin set for itself, such as one read from a file.
  S->SetSkinName(FSkins[I].Name);
  // The previous skin object is freed here, before anyone is notified.
  FCurrent = std::move(S);
  BroadcastSkinChange();
  return true;
}

namespace {
BOOL CALLBACK NotifyChild(HWND W, LPARAM) {
  SendMessageW(W, SkinChangeMessage(), 0, 0);
  return TRUE;
}
BOOL CALLBACK NotifyTopLevel(HWND W, LPARAM) {
  SendMessageW(W, SkinChangeMessage(), 0, 0);
  // EnumChildWindows visits descendants at every depth, so NotifyChild does not recurse.
  EnumChildWindows(W, NotifyChild, 0);
  RedrawWindow(W, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  return TRUE;
}
}  // namespace

void TSpTBXSkinManager::BroadcastSkinChange() {
  // A listener may remove itself (or others) while being told: work on a copy, and skip the
  // ones gone meanwhile.
  auto Copy = FListeners;
  for (auto& L : Copy) {
    // Only the key is compared, so a listener re-added under the same key during the walk still
    // runs its handler from the copy.
    bool Still = std::any_of(FListeners.begin(), FListeners.end(), [&](auto& E) { return E.first == L.first; });
    if (Still && L.second) L.second();
  }
  // Next, every top-level window of this thread and all of its descendants receive
  // SkinChangeMessage and are repainted with frames and children; OnSkinChange runs last.
  EnumThreadWindows(GetCurrentThreadId(), NotifyTopLevel, 0);
  if (OnSkinChange) OnSkinChange();
}

void TSpTBXSkinManager::AddSkinNotification(const void* Key, std::function<void()> Handler) {
  // One handler per key: adding again replaces the old handler and moves it to the end of the call
  // order.
  RemoveSkinNotification(Key);
  FListeners.emplace_back(Key, std::move(Handler));
}

void TSpTBXSkinManager::RemoveSkinNotification(const void* Key) {
  FListeners.erase(std::remove_if(FListeners.begin(), FListeners.end(), [&](auto& E) { return E.first == Key; }),
                   FListeners.end());
}

TSpTBXSkinManager& SkinManager() {
  // Built on first use and destroyed at program exit; its constructor registers the built-in skins
  // and makes Default current.
  static TSpTBXSkinManager Manager;
  return Manager;
}

UINT SkinChangeMessage() {
  // Registered once per process on the first call; every process that registers the same string
  // gets the same message number.
  static UINT Msg = RegisterWindowMessageW(L"QZ_SkinChange");
  return Msg;
}

// ---------------------------------------------------------------------------------------------
// Lookup and painting
// ---------------------------------------------------------------------------------------------

TColor SkinColor(TSpTBXSkinComponentsType Component, TSpTBXSkinStatesType State, TSpTBXSkinElement Element) {
  // A component or state out of range returns clNone without a lookup.
  if (Component < 0 || Component >= skncCount || State < 0 || State >= sknsCount) return clNone;
  const auto& Cat = CurrentSkin().Options(Component, State);
  switch (Element) {
    // Only Color1 is reported, and a body or border whose kind is none gives clNone whatever its
    // colours hold.
    case skeBody: return Cat.Body.SkinType == sfNone ? clNone : Cat.Body.Color1;
    case skeBorder: return Cat.Borders.SkinType == sbNone ? clNone : Cat.Borders.Color1;
    case skeText: return Cat.TextColor;
  }
  return clNone;
}

// Falls back from the state's text colour to clGrayText for disabled, then to the normal state's
// colour, then to clWindowText; a hot item with no hot text colour uses its normal text colour.
TColor SkinTextColor(TSpTBXSkinComponentsType Component, TSpTBXSkinStatesType State) {
  TColor C = SkinColor(Component, State, skeText);
  if (C != clNone) return C;
  if (State == sknsDisabled) return clGrayText;
  C = SkinColor(Component, sknsNormal, skeText);
  return C != clNone ? C : clWindowText;
}

TColor SkinBodyColor(TSpTBXSkinComponentsType Component, TSpTBXSkinStatesType State, TColor Fallback) {
  TColor C = SkinColor(Component, State, skeBody);
  return C != clNone ? C : Fallback;
}

// Priority is disabled, then pushed, then checked, then hot; so an enabled item that is pushed and
// checked gets sknsPushed.
TSpTBXSkinStatesType SkinState(bool Enabled, bool HotTrack, bool Pushed, bool Checked) {
  if (!Enabled) return sknsDisabled;
  if (Pushed) return sknsPushed;
  if (Checked) return HotTrack ? sknsCheckedAndHotTrack : sknsChecked;
  return HotTrack ? sknsHotTrack : sknsNormal;
}

bool SpDrawSkinBackground(TCanvas& Canvas, const RECT& R, TSpTBXSkinComponentsType Component,
                          TSpTBXSkinStatesType State) {
  const auto& Cat = CurrentSkin().Options(Component, State);
  // Returns false when neither body nor border is set, so the caller paints its own background.
  if (Cat.Body.SkinType == sfNone && Cat.Borders.SkinType == sbNone) return false;
  HDC DC = Canvas.Handle();
  RECT Inner = R;
  if (Cat.Body.SkinType != sfNone && Cat.Body.Color1 != clNone) {
    RECT B = R;
    // A rounded border pulls the fill in by a pixel, so the corners outside the rounding stay
    // unpainted.
    if (Cat.Borders.SkinType == sbRounded) InflateRect(&B, -1, -1);
    // A gradient kind with no second colour is drawn solid, and every gradient kind other than
    // horizontal is drawn vertical.
    if (Cat.Body.SkinType == sfSolid || Cat.Body.Color2 == clNone) {
      Canvas.Brush().SetStyle(bsSolid);
      Canvas.Brush().SetColor(Cat.Body.Color1);
      Canvas.FillRect(B);
    } else {
      Canvas.GradientFill(B, Cat.Body.Color1, Cat.Body.Color2,
                          Cat.Body.SkinType == sfHorizontalGradient ? gdHorizontal : gdVertical);
    }
  }
  const auto& Bd = Cat.Borders;
  if (Bd.SkinType != sbNone && Bd.Color1 != clNone) {
    if (Bd.SkinType == 3) {  // three-dimensional: Color1 top and left, Color2 bottom and right
      HPEN P1 = CreatePen(PS_SOLID, 1, ColorToRGB(Bd.Color1));
      HPEN P2 = CreatePen(PS_SOLID, 1, ColorToRGB(Bd.Color2 == clNone ? Bd.Color1 : Bd.Color2));
      HGDIOBJ Old = SelectObject(DC, P1);
      // Color1 runs up the left edge and along the top; Color2 runs down the right edge and back
      // along the bottom to one pixel past the left edge, because LineTo leaves out its end point,
      // so the bottom-left corner is drawn too.
      MoveToEx(DC, Inner.left, Inner.bottom - 1, nullptr);
      LineTo(DC, Inner.left, Inner.top);
      LineTo(DC, Inner.right - 1, Inner.top);
      SelectObject(DC, P2);
      LineTo(DC, Inner.right - 1, Inner.bottom - 1);
      LineTo(DC, Inner.left - 1, Inner.bottom - 1);
      SelectObject(DC, Old);
      DeleteObject(P1);
      DeleteObject(P2);
    } else {
      HPEN P = CreatePen(PS_SOLID, 1, ColorToRGB(Bd.Color1));
      HGDIOBJ OldP = SelectObject(DC, P);
      // The null brush keeps Rectangle and RoundRect from painting over the body just filled.
      HGDIOBJ OldB = SelectObject(DC, GetStockObject(NULL_BRUSH));
      if (Bd.SkinType == sbRounded)
        ::RoundRect(DC, Inner.left, Inner.top, Inner.right, Inner.bottom, 4, 4);
      else
        ::Rectangle(DC, Inner.left, Inner.top, Inner.right, Inner.bottom);
      SelectObject(DC, OldB);
      SelectObject(DC, OldP);
      DeleteObject(P);
    }
  }
  return true;
}

void SpDrawGlyph(TCanvas& Canvas, const RECT& R, TSpTBXGlyphKind Kind, TColor Color, int PPI) {
  HDC DC = Canvas.Handle();
  int CX = (R.left + R.right) / 2, CY = (R.top + R.bottom) / 2;
  // Scales a 96-PPI length, treating a PPI of zero or less as 96; for example, S(3) is 6 at 192
  // PPI.
  auto S = [PPI](int V) { return MulDiv(V, PPI > 0 ? PPI : 96, 96); };
  // Pen and brush share the colour, so polygons and the ellipse are filled solid.
  HPEN P = CreatePen(PS_SOLID, 1, ColorToRGB(Color));
  HBRUSH B = CreateSolidBrush(ColorToRGB(Color));
  HGDIOBJ OldP = SelectObject(DC, P), OldB = SelectObject(DC, B);
  switch (Kind) {
    case sgCheck:
      // The tick is thickened by drawing its two strokes S(3) times, each pass one pixel lower.
      for (int I = 0; I < S(3); ++I) {
        MoveToEx(DC, CX - S(4), CY - S(1) + I, nullptr);
        LineTo(DC, CX - S(1), CY + S(2) + I);
        LineTo(DC, CX + S(5), CY - S(4) + I);
      }
      break;
    case sgRadio: ::Ellipse(DC, CX - S(3), CY - S(3), CX + S(4), CY + S(4)); break;
    case sgArrowDown: {
      POINT Pts[3] = {{CX - S(3), CY - S(1)}, {CX + S(3), CY - S(1)}, {CX, CY + S(2)}};
      ::Polygon(DC, Pts, 3);
      break;
    }
    case sgArrowUp: {
      POINT Pts[3] = {{CX - S(3), CY + S(1)}, {CX + S(3), CY + S(1)}, {CX, CY - S(2)}};
      ::Polygon(DC, Pts, 3);
      break;
    }
    case sgArrowRight: {
      POINT Pts[3] = {{CX - S(1), CY - S(3)}, {CX - S(1), CY + S(3)}, {CX + S(2), CY}};
      ::Polygon(DC, Pts, 3);
      break;
    }
    case sgChevron:
      // Draws two chevrons S(4) apart, each made S(2) pixels thick by strokes shifted one pixel
      // right at a time.
      for (int K = 0; K < 2; ++K)
        for (int I = 0; I < S(2); ++I) {
          MoveToEx(DC, CX - S(3) + I + S(4) * K, CY - S(3), nullptr);
          LineTo(DC, CX + I + S(4) * K, CY);
          LineTo(DC, CX - S(4) + I + S(4) * K, CY + S(4));
        }
      break;
    case sgClose:
      // Each diagonal of the cross is made S(2) pixels thick by strokes shifted one pixel right at
      // a time.
      for (int I = 0; I < S(2); ++I) {
        MoveToEx(DC, CX - S(3) + I, CY - S(3), nullptr);
        LineTo(DC, CX + S(4) + I, CY + S(4));
        MoveToEx(DC, CX + S(3) + I, CY - S(3), nullptr);
        LineTo(DC, CX - S(4) + I, CY + S(4));
      }
      break;
  }
  // The old objects go back into the DC first, because GDI objects should not be deleted while
  // they are still selected.
  SelectObject(DC, OldB);
  SelectObject(DC, OldP);
  DeleteObject(B);
  DeleteObject(P);
}
