/*
 * Builds the tables of the eight options pages and the models that move their values between the
 * dialog and the settings globals. Each row's Load and Apply lambdas capture a reference to one
 * global, so the tables are made once and each later Load reads, and each Apply writes, that
 * global as it is at that moment. A page model holds one TOptionValue per row. Load fills those
 * values from the rows, the dialog edits them, and Apply writes back the rows that have an Apply
 * and are visible. The font helpers and the editor, forced-mode and file-colour models serve the
 * parts of pages that are lists rather than rows.
 */
#include "app/dialogs/options/QZOptionsPages.h"

#include <algorithm>

#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/libShellExecute.h"
#include "platform/rtl/SysUtils.h"

using namespace GlobalSettings;

namespace {

// Int carries check states, entries, numbers, colours and language IDs, and Text carries names and
// paths; each helper leaves the other field at its default, so operator== compares like with like.
TOptionValue IntV(int V) { return {V, {}}; }
TOptionValue TextV(const std::wstring& S) { return {0, S}; }

// A row of a kind whose loading and applying the caller sets.
TOptionRow Plain(const wchar_t* Control, const wchar_t* Caption, TOptionKind Kind) {
  // Load and Apply stay empty here: a row without Load keeps its constructed value in the model,
  // and a row without Apply is skipped by TOptionsPageModel::Apply.
  TOptionRow R;
  R.Control = Control;
  R.Caption = Caption;
  R.Kind = Kind;
  return R;
}

// A box over a Boolean global.
TOptionRow Check(const wchar_t* Control, const wchar_t* Caption, bool& Var) {
  TOptionRow R = Plain(Control, Caption, okCheck);
  // Any nonzero Int counts as ticked on Apply, so the 0 or 1 that Load produces comes back
  // unchanged.
  R.Load = [&Var](const TOptionsContext&) { return IntV(Var ? 1 : 0); };
  R.Apply = [&Var](const TOptionValue& V, const TOptionsContext&) { Var = V.Int != 0; };
  return R;
}

// A list or radio group over an integer global holding the entry.
TOptionRow Choice(const wchar_t* Control, const wchar_t* Caption, int& Var, std::vector<std::wstring> Entries,
                  bool Radio = false) {
  TOptionRow R = Plain(Control, Caption, okChoice);
  R.Radio = Radio;
  // Count is read before Entries is moved into the row, because the moved-from vector may be empty
  // afterwards.
  const int Count = static_cast<int>(Entries.size());
  R.Choices = std::move(Entries);
  // A stored value outside the entries shows as the first (and is written only on Apply).
  R.Load = [&Var, Count](const TOptionsContext&) { return IntV(Var >= 0 && Var < Count ? Var : 0); };
  // A negative value, such as -1 for no selection, is stored as 0; a value above the last entry is
  // stored as it is.
  R.Apply = [&Var](const TOptionValue& V, const TOptionsContext&) { Var = std::max(0, V.Int); };
  return R;
}

TOptionRow Color(const wchar_t* Control, const wchar_t* Caption, TColor& Var) {
  TOptionRow R = Plain(Control, Caption, okColor);
  // The colour passes to and from Int by a plain cast in both directions, with no conversion.
  R.Load = [&Var](const TOptionsContext&) { return IntV(static_cast<int>(Var)); };
  R.Apply = [&Var](const TOptionValue& V, const TOptionsContext&) { Var = static_cast<TColor>(V.Int); };
  return R;
}

TOptionRow Text(const wchar_t* Control, const wchar_t* Caption, std::wstring& Var, TOptionKind Kind = okText) {
  TOptionRow R = Plain(Control, Caption, Kind);
  R.Load = [&Var](const TOptionsContext&) { return TextV(Var); };
  R.Apply = [&Var](const TOptionValue& V, const TOptionsContext&) { Var = V.Text; };
  return R;
}

TOptionRow ActionBox(const wchar_t* Control, const wchar_t* Action) {
  // No Apply and an empty Load: the box drives its action directly, so the model keeps nothing for
  // it.
  TOptionRow R = Plain(Control, L"", okAction);
  R.Action = Action;
  R.Load = [](const TOptionsContext&) { return TOptionValue(); };
  return R;
}

// A pane's display mode: entries 0 to 4 are the list styles, 5 the thumb flow over the details.
TOptionRow DisplayMode(const wchar_t* Control, bool Left) {
  TOptionRow R = Plain(Control, L"", okChoice);
  // Built as, for example, "Left Pane: Display mode", so that the two rows differ in caption.
  R.Caption = std::wstring(Left ? L"Left Pane" : L"Right Pane") + L": " + L"Display mode";
  // The entries are the creator's style names for that side, so the table itself holds no names.
  R.ChoicesOf = [Left](const TOptionsContext& C) { return Left ? C.ListDispLeft : C.ListDispRight; };
  R.Load = [Left](const TOptionsContext& C) {
    const auto& L = Left ? C.ListDispLeft : C.ListDispRight;
    const std::wstring& Sel = Left ? C.SelectedDisplayModeLeft : C.SelectedDisplayModeRight;
    // The stored mode is matched by its exact name; a name missing from the list loads as -1,
    // which selects no entry.
    auto It = std::find(L.begin(), L.end(), Sel);
    return IntV(It == L.end() ? -1 : static_cast<int>(It - L.begin()));
  };
  R.Apply = [Left](const TOptionValue& V, const TOptionsContext&) {
    TPaneSettings& P = Left ? LeftPane : RightPane;
    // Example: 3 sets style 3 with the thumb flow off; 5 sets style 0 with the flow on; -1 leaves
    // the style as it is and turns the flow off.
    if (V.Int >= 0 && V.Int <= 4)
      P.Style = V.Int;
    else if (V.Int == 5)
      P.Style = 0;
    P.ThumbFlowVisible = V.Int == 5;
  };
  return R;
}

std::vector<TOptionsPageDef> MakePages() {
  // The page indices are fixed by this order; OptionsPageIndex and the dialog's page constants (3,
  // 4, 7) depend on it.
  std::vector<TOptionsPageDef> P(8);
  // General
  {
    TOptionsPageDef& D = P[0];
    // The fields are the tab item, the sheet name, the caption, the help anchor, and the rows,
    // which are filled below.
    D = {L"tiDisplay", L"tsDisplay", L"General", L"#general", {}};
    TOptionRow Lang = Plain(L"cboLanguage", L"Language", okLanguage);
    // No Apply, because a language choice acts at once; the dialog selects the list entry by the
    // language in use rather than by this value.
    Lang.Load = [](const TOptionsContext&) { return IntV(General::LanguageID); };
    TOptionRow Theme = Plain(L"cboThemes", L"Theme", okTheme);
    Theme.Load = [](const TOptionsContext& C) { return TextV(C.ActiveSkinName); };
    // Chosen at once; Apply keeps the skin that is active then.
    Theme.Apply = [](const TOptionValue&, const TOptionsContext& C) {
      // An empty skin name leaves LastTheme as it was.
      if (!C.ActiveSkinName.empty()) General::LastTheme = C.ActiveSkinName;
    };
    // Built as a box over the global so that it loads; the dialog reads its value on Apply and
    // calls the matching interface-switch callback.
    TOptionRow Classic = Check(L"chkShowClassicUI", L"Use Classic UI instead of Ribbon UI", General::ShowOldToolbars);
    Classic.Apply = nullptr;  // the frame switches the interface instead
    // Inverted: ticked means the system font is not used. There is no Apply; the dialog stores the
    // font with its name and size through ApplyFontChoice.
    TOptionRow Custom = Plain(L"chkUseCustFont", L"Use custom font (not recommended and need a restart)", okCheck);
    Custom.Load = [](const TOptionsContext&) { return IntV(General::GUIFontUseSystem ? 0 : 1); };
    TOptionRow FontName = Plain(L"cbFontName", L"", okFont);
    FontName.Load = [](const TOptionsContext&) { return TextV(GUIFontName); };
    TOptionRow FontSize = Plain(L"spnFontSize", L"Size", okNumber);
    FontSize.Min = 7;
    FontSize.Max = 18;
    // A stored size outside 7 to 18 shows clamped (22 shows as 18), and the dialog stores that
    // clamped value on Apply.
    FontSize.Load = [](const TOptionsContext&) { return IntV(std::clamp(GUIFontSize, 7, 18)); };
    D.Rows = {Lang,
              Theme,
              Choice(L"cboAutoUpdate", L"Check for update frequency", AutoUpdate::Frequency,
                     {L"Daily", L"Weekly", L"Monthly", L"Never"}),
              Check(L"chkCentralToolBar", L"Display Central toolbar", General::CentralToolBarVisible),
              Check(L"chkRunOnce", L"Allow only one Instance of Quazelbrook", General::RunOnce),
              Check(L"ChCkSysTray", L"Put icon in System Tray when minimized", General::PutInSysTray),
              Check(L"ChCkSysTrayOnClose", L"Put icon in System Tray when closed", General::PutInSysTrayOnClose),
              Classic,
              Check(L"chkShowRSS", L"Display RSS news from Author", AutoUpdate::GetNewsRSS),
              Custom,
              FontName,
              FontSize,
              ActionBox(L"chkAppBarBigIcons", L"ActDisplayAppBarWithBigIcons")};
  }
  // File exploration
  {
    TOptionsPageDef& D = P[1];
    D = {L"tiExploration", L"tsExploration", L"File exploration", L"#file-exploration", {}};
    TOptionRow Use64 = Check(L"chkUse64bitmenu", L"Use 64 bits context menu", General::Use64bitsContextMenu);
    // On a process that is not under WOW64, the row gets no control and Apply skips it, so the
    // stored global stays unchanged.
    Use64.VisibleIf = [](const TOptionsContext& C) { return C.Wow64; };
    D.Rows = {DisplayMode(L"cboDispLeft", true),
              DisplayMode(L"cboDispRight", false),
              Check(L"chkIndivTool", L"Display pane toolbar", Files::ShowListToolbar),
              Check(L"chkGrid", L"Display grid lines in pane lists", General::GridLine),
              Check(L"chkHotAndSingleClick", L"Use single click to open items", Files::HotTrackAndSingleClick),
              Use64,
              Check(L"chkUseSystemForFileOperations", L"Use system for file operations",
                    General::UseSystemForFileOperationsForVistaUp),
              Check(L"chkUnderlineFolders", L"Underline folders", General::UnderlineFolders),
              Check(L"chkShowLastAccessColumn", L"Show 'Last accessed date' column", General::ShowColumnLastAccDate),
              Check(L"chkShowCreationColumn", L"Show 'Creation date' column", General::ShowColumnCreationDate),
              Check(L"chkShowAttributesColumn", L"Show 'Attributes' column", General::ShowColumnAttributes),
              ActionBox(L"chkFolderTabBottom", L"ActFolderTabBottom"),
              ActionBox(L"chkAutoShowInfotip", L"ActLVAutoShowInfotip"),
              ActionBox(L"chkCheckBoxes", L"ActLVCheckBoxes"),
              ActionBox(L"chkRectangleMarquee", L"ActLVRectangleMarquee")};
  }
  // Colors
  {
    TOptionsPageDef& D = P[2];
    D = {L"tiColors", L"tsColors", L"Colors", L"#colors", {}};
    TOptionRow Kind = Plain(L"rbColors", L"Colors", okChoice);
    Kind.Radio = true;
    Kind.Choices = {L"System", L"User", L"Immersive"};
    // Immersive wins when both flags are set: 2, otherwise 1 for User, otherwise 0.
    Kind.Load = [](const TOptionsContext&) { return IntV(Colors::ImmersiveSkin ? 2 : Colors::UserColor ? 1 : 0); };
    Kind.Apply = [](const TOptionValue& V, const TOptionsContext& C) {
      // Example: stored User (UserColor true) and System chosen (0): the first test is false, and
      // (0 == 1) != true is true, so Changed is set. UserColor is written whether or not anything
      // changed.
      const bool Changed = (V.Int == 2) != Colors::ImmersiveSkin || (V.Int == 1) != Colors::UserColor;
      Colors::UserColor = V.Int == 1;
      if (Changed) {
        // Only a real change writes the immersive flag and broadcasts, so re-applying the same
        // kind does not repaint every window.
        Colors::ImmersiveSkin = V.Int == 2;
        if (C.BroadcastSkinChange) C.BroadcastSkinChange();
      }
    };
    D.Rows = {Kind,
              Color(L"cpbColorBackground", L"List background", Colors::ColorBackground),
              Color(L"cpbColorTexte", L"Normal item", Colors::ColorTexte),
              Color(L"cpbColorSelection", L"Selected item", Colors::ColorSelection),
              Color(L"cpbColorBackgrSelection", L"Selected item background", Colors::ColorBackgrSelection),
              Color(L"cpbColorCurrTexte", L"Focused item", Colors::ColorCurrTexte),
              Color(L"cpbColorCurrBckGrTexte", L"Focused item background", Colors::ColorCurrBckGrTexte),
              Color(L"cpbColorCompressed", L"Compressed item (NTFS)", Colors::ColorCompressed),
              Check(L"chkOdd", L"Odd lines", Colors::OddLine),
              Color(L"cpbColorOdd", L"", Colors::ColorOdd),
              Check(L"chkBoldSel", L"Selected items in bold text", Colors::SelectedBold)};
  }
  // Files and folders color
  {
    TOptionsPageDef& D = P[3];
    D = {L"tiFileColors", L"tsFileColors", L"Files and Folders color", L"#files-and-folders-color", {}};
    D.Rows = {Check(L"chkHiddenSystem", L"Show hidden and system items", Files::ShowHiddenSystem),
              Check(L"chkTriLogicalOrder", L"Sort with Logical Order", Files::SortWithLogicalOrder),
              Check(L"chkTriFolder", L"Sort folders", Files::SortFolders),
              Check(L"chkAlternateNames", L"Display alternative names (MSDOS 8.3 names)", Files::AlternateNames),
              Choice(L"cbFormatSize", L"Size format", General::FormatSize,
                     {L"Bytes", L"KiloBytes", L"MegaBytes", L"GigaBytes", L"TeraBytes", L"Dynamic"}),
              Check(L"chkFileColors", L"Colorize items following given masks", Files::CustomizeColors)};
  }
  // File edition: the editor list (TEditorsModel).
  P[4] = {L"tiFileEdition", L"tsFileEdition", L"File edition", L"#file-edition", {}};
  // Thumbnails
  {
    TOptionsPageDef& D = P[5];
    D = {L"tiThumbs", L"tsThumbs", L"Thumbnails", L"#thumbnails", {}};
    // A slider rather than a spin box; Min and Max become its range.
    TOptionRow Size = Plain(L"trckThumb", L"Size of the thumbnails", okNumber);
    Size.Slider = true;
    Size.Min = 50;
    Size.Max = 300;
    // The slider shows 96-dpi pixels; the global holds the screen's.
    Size.Load = [](const TOptionsContext& C) {
      // Example at 144 ppi: a stored 150 shows as 150 * 96 / 144 = 100, and applying 100 stores
      // 100 * 144 / 96 = 150 again.
      return IntV(std::clamp(MulDivInt(Thumbnails::Size, 96, C.PixelsPerInch), 50, 300));
    };
    Size.Apply = [](const TOptionValue& V, const TOptionsContext& C) {
      Thumbnails::Size = MulDivInt(V.Int, C.PixelsPerInch, 96);
    };
    D.Rows = {Size,
              Choice(L"rgIExtractImage", L"System thumbnails", Thumbnails::IExtractPrior,
                     {L"Always try to get system thumbnails first", L"Use system thumbnails if internal fails",
                      L"Never use system thumbnails"},
                     true),
              Check(L"chkThumbInInfoTip", L"Show thumbnail in infotips", Files::ThumbnailInInfotip)};
  }
  // Diff
  {
    TOptionsPageDef& D = P[6];
    D = {L"tiDiff", L"tsDiff", L"Diff", L"#diff", {}};
    TOptionRow Ext = Plain(L"chkUseExternalDiffTool", L"Use an external diff tool", okCheck);
    // Inverted: the box means external, while the global holds internal.
    Ext.Load = [](const TOptionsContext&) { return IntV(Comparison::UseInternalDiffTool ? 0 : 1); };
    Ext.Apply = [](const TOptionValue& V, const TOptionsContext&) { Comparison::UseInternalDiffTool = V.Int == 0; };
    D.Rows = {Ext,
              Text(L"btnedExternalDiffToolPath", L"Select the external tool you want to use in the editbox below",
                   Comparison::PathOfExternalDiffTool, okPath),
              Text(L"edExternalDiffToolParams",
                   L"Parameters: %1 is the focused panel's item, %2 the opposite panel's item (empty: \"%1 %2\")",
                   Comparison::ParamsOfExternalDiffTool),
              Color(L"clredMissing", L"Color for missing elements", Comparison::ColorMissing),
              Color(L"clredModified", L"Color for modified elements", Comparison::ColorModified)};
  }
  // Viewers (and the forced modes: TForcedModesModel)
  {
    TOptionsPageDef& D = P[7];
    D = {L"tiViewers", L"tsViewers", L"Viewers", L"#viewer", {}};
    TOptionRow Pdf =
        Choice(L"cboPDFDefaultDisplayMode", L"Default display mode", QuickView::SumatraPDFDefaultDisplayMode,
               {L"Automatic", L"Single page", L"Facing", L"Book view", L"Continuous", L"Continuous facing",
                L"Continuous book view"});
    // Keeps the plain Choice apply and wraps it, so the viewer's own setting is also written as
    // the text of the chosen mode.
    auto Inner = Pdf.Apply;
    Pdf.Apply = [Inner](const TOptionValue& V, const TOptionsContext& C) {
      Inner(V, C);
      SetSumatraPDFSetting(L"DefaultDisplayMode", SumatraPDFDisplayModeText(V.Int));
    };
    // Opens the viewer's maps settings (the dialog saves them itself).
    TOptionRow Maps = Plain(L"btnMapsSettings", L"Open maps settings...", okButton);
    // The button has no state and no Apply; its click handler is in the dialog.
    Maps.Load = [](const TOptionsContext&) { return TOptionValue(); };
    D.Rows = {Pdf,
              Choice(L"rbOpenWith", L"\"Open with\" display mode", QuickView::OpenWithMode,
                     {L"Auto (recommended): Compact if Viewer is embedded, Full if Viewer is a standalone window.",
                      L"Full: Shows all apps directly as icons in the toolbar, for quicker access.",
                      L"Compact: Displays a single dropdown button; all apps are listed in its popup menu."},
                     true),
              Maps};
  }
  return P;
}

}  // namespace

const std::vector<TOptionsPageDef>& OptionsPages() {
  // Built on the first call and shared afterwards. Page models keep references into this vector,
  // so it must not be rebuilt.
  static const std::vector<TOptionsPageDef> Pages = MakePages();
  return Pages;
}

// A case-insensitive match on TabItem; -1 when no page has that tab item, which the dialog treats
// as no requested page.
int OptionsPageIndex(const std::wstring& TabItem) {
  const auto& P = OptionsPages();
  for (size_t i = 0; i < P.size(); ++i)
    if (SameText(P[i].TabItem, TabItem)) return static_cast<int>(i);
  return -1;
}

void TOptionsPageModel::Load(const TOptionsContext& C) {
  // Rows without Load keep their current value, which is the default from construction on a first
  // load.
  for (size_t i = 0; i < FDef.Rows.size(); ++i)
    if (FDef.Rows[i].Load) Values[i] = FDef.Rows[i].Load(C);
}

void TOptionsPageModel::Apply(const TOptionsContext& C) const {
  // Rows are applied in table order, and VisibleIf is evaluated against the context given here,
  // not the one used at load.
  for (size_t i = 0; i < FDef.Rows.size(); ++i) {
    const TOptionRow& R = FDef.Rows[i];
    // A hidden row keeps its setting.
    if (R.Apply && (!R.VisibleIf || R.VisibleIf(C))) R.Apply(Values[i], C);
  }
}

// A linear search by exact, case-sensitive control name; the first match wins.
int TOptionsPageModel::IndexOf(const std::wstring& Control) const {
  for (size_t i = 0; i < FDef.Rows.size(); ++i)
    if (FDef.Rows[i].Control == Control) return static_cast<int>(i);
  return -1;
}

TOptionValue& TOptionsPageModel::Value(const std::wstring& Control) {
  const int i = IndexOf(Control);
  // An unknown name throws rather than returning a dummy slot, so callers can rely on the
  // reference.
  if (i < 0) throw Exception(L"No option control " + Control);
  return Values[static_cast<size_t>(i)];
}

// ---- Font ------------------------------------------------------------------------------------

bool FontNeedsRestart(bool UseCustom, const std::wstring& Name, int Size) {
  // UseCustom equal to GUIFontUseSystem means the choice switches between system and custom.
  // Example: stored system font, box ticked, and name "Tahoma" against a stored "Segoe UI" gives
  // true; the same name and size gives false.
  return UseCustom == General::GUIFontUseSystem && (!SameText(Name, GUIFontName) || Size != GUIFontSize);
}

void ApplyFontChoice(bool UseCustom, const std::wstring& Name, int Size, const std::wstring& IconFontName,
                     int IconFontSize) {
  // When the box is unticked, the icon font passed in is stored in place of Name and Size.
  General::GUIFontUseSystem = !UseCustom;
  GUIFontName = UseCustom ? Name : IconFontName;
  GUIFontSize = UseCustom ? Size : IconFontSize;
}

// ---- List editors ----------------------------------------------------------------------------

void TEditorsModel::Load() {
  // Entry 0 of the shared list is the default editor, and the later entries become rows; an empty
  // list gives an empty default and no rows.
  DefaultEditor = EditFiles.empty() ? std::wstring() : EditFiles[0].AppForEdition;
  Rows.clear();
  for (size_t i = 1; i < EditFiles.size(); ++i)
    Rows.emplace_back(EditFiles[i].ExtensionMask, EditFiles[i].AppForEdition);
}

void TEditorsModel::Apply() const {
  // Entry 0 keeps its old mask, or "*.*" when the list was empty.
  const std::wstring Mask = EditFiles.empty() ? std::wstring(L"*.*") : EditFiles[0].ExtensionMask;
  EditFiles.clear();
  EditFiles.push_back({Mask, Trim(DefaultEditor)});
  for (const auto& [M, Cmd] : Rows) EditFiles.push_back({Trim(M), Trim(Cmd)});
}

std::wstring TEditorsModel::Add(const std::wstring& Masks, const std::wstring& Command,
                                const std::function<bool(const std::wstring&)>& Exists) {
  // The emptiness test is done on trimmed text, but the row is stored as typed; Apply trims it
  // later.
  if (Trim(Masks).empty() || Trim(Command).empty()) return L"QZCommFieldEmpty";
  const std::wstring Cmd = Trim(Command);
  const size_t End = GetCommandLineExeEnd(Cmd);
  const std::wstring Program = Cmd.substr(0, End > 0 ? End - 1 : 0);
  // With no Exists callback the row is refused, as it is when the program part of the command is
  // not found.
  if (!Exists || !Exists(Program)) return L"QZPrefsAppNotExists";
  Rows.emplace_back(Masks, Command);
  return std::wstring();
}

bool TEditorsModel::Move(int Row, int Delta) {
  const int To = Row + Delta;
  // Both positions must lie inside the rows. Example: with 3 rows, Move(2, 1) gives To 3 and is
  // refused.
  if (Row < 0 || Row >= static_cast<int>(Rows.size()) || To < 0 || To >= static_cast<int>(Rows.size())) return false;
  std::swap(Rows[static_cast<size_t>(Row)], Rows[static_cast<size_t>(To)]);
  return true;
}

int TEditorsModel::Delete(int Row) {
  if (Row < 0 || Row >= static_cast<int>(Rows.size())) return -1;
  Rows.erase(Rows.begin() + Row);
  // Example: 3 rows, delete row 2: 2 rows are left, and min(2, 1) = 1 focuses the new last row.
  return Rows.empty() ? -1 : std::min(Row, static_cast<int>(Rows.size()) - 1);
}

void TForcedModesModel::Load() {
  Rows.clear();
  if (!ForcedViewModes) return;
  // Sorts the shared list itself, not a copy, before reading it.
  ForcedViewModes->Sort();
  for (int i = 0; i < ForcedViewModes->Count(); ++i) {
    const std::wstring S = ForcedViewModes->Get(i);
    const size_t Bar = S.find(L'|');
    if (Bar == std::wstring::npos) continue;
    // Example: "*.log|3" gives ("*.log", 3), "*.x|abc" gives mode 0, and an entry without "|" was
    // skipped above.
    Rows.emplace_back(S.substr(0, Bar), StrToIntDef(S.substr(Bar + 1), 0));
  }
}

void TForcedModesModel::Apply() const {
  // A missing list is created here, so ForcedViewModes is set after any Apply.
  if (!ForcedViewModes) ForcedViewModes = std::make_unique<TStringList>();
  ForcedViewModes->Clear();
  for (const auto& [M, Mode] : Rows) ForcedViewModes->Add(M + L"|" + std::to_wstring(Mode));
}

bool TForcedModesModel::Add(const std::wstring& Masks, int Mode) {
  if (Trim(Masks).empty()) return false;
  // Unlike TEditorsModel::Add, the masks are stored trimmed.
  Rows.emplace_back(Trim(Masks), Mode);
  return true;
}

bool AddFileColor(const std::wstring& Masks, int Color) {
  if (Trim(Masks).empty()) return false;
  // The new colour is appended, and FileColors owns it through the unique_ptr.
  auto F = std::make_unique<TFileColor>();
  F->FileExtension = Trim(Masks);
  F->FileColor = static_cast<TColor>(Color);
  FileColors.push_back(std::move(F));
  return true;
}

void DeleteFileColor(int Index) {
  // An index out of range, including -1 for no selection, does nothing.
  if (Index >= 0 && Index < static_cast<int>(FileColors.size())) FileColors.erase(FileColors.begin() + Index);
}
