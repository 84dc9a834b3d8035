/*
 * Builds the options dialog in code and ties its controls to the page tables and models. The
 * constructor lays out the page list, the button bar, the header and the content panel, and
 * creates one model per page. A page's controls are made by BuildPage only when SetActivePage
 * first shows it; ShowPage then loads the model once and pushes the values into the controls under
 * FLoading, so change handlers stay quiet. Edits enable Apply, and BtnApplyClick pulls each
 * visited page back into its model, applies the General page first because of the font restart,
 * runs the owner's callbacks and saves. The language, theme, action boxes, PDF mode and
 * file-colour list act at once instead.
 */
#include "app/dialogs/options/QZOptionsUnit.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "app/entry/UHandleNonCMDParams.h"
#include "app/mainwindow/rules/frmMainRules.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/libShellExecute.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/StdCtrls.h"
#include "viewer/metadata/frmMapsSettings.h"

using namespace GlobalSettings;

namespace {

// The client size before any stored placement is applied, and the width of the page list.
constexpr int DesignWidth = 720, DesignHeight = 520, TreeWidth = 170;
// Indices in OptionsPages of the pages that get list editors after their rows; they must match the
// table's order.
constexpr int PageFileColors = 3, PageEditors = 4, PageViewers = 7;

int CALLBACK FontFamily(const LOGFONTW* LF, const TEXTMETRICW*, DWORD, LPARAM P) {
  auto* Names = reinterpret_cast<std::vector<std::wstring>*>(P);
  // Names beginning with '@' are the vertical-writing variants of families and are left out;
  // returning 1 continues the enumeration.
  if (LF->lfFaceName[0] != L'@') Names->push_back(LF->lfFaceName);
  return 1;
}

std::vector<std::wstring> ScreenFonts() {
  std::vector<std::wstring> Names;
  HDC DC = GetDC(nullptr);
  LOGFONTW LF{};
  LF.lfCharSet = DEFAULT_CHARSET;
  // With DEFAULT_CHARSET a family is reported once per character set, hence the sort and unique
  // below.
  EnumFontFamiliesExW(DC, &LF, FontFamily, reinterpret_cast<LPARAM>(&Names), 0);
  ReleaseDC(nullptr, DC);
  std::sort(Names.begin(), Names.end(),
            [](const std::wstring& A, const std::wstring& B) { return CompareText(A, B) < 0; });
  // unique removes only exact repeats, which the case-insensitive sort has placed next to each
  // other.
  Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
  return Names;
}

std::wstring ProgramFilesFolder() {
  wchar_t B[MAX_PATH] = {};
  // If the call fails, the zeroed buffer gives an empty path.
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, B);
  return B;
}

std::wstring ColorText(TColor C) {
  wchar_t B[16];
  const COLORREF R = ColorToRGB(C);
  // System colours are resolved to RGB first. Example: RGB(255, 128, 0) gives "#FF8000".
  swprintf(B, 16, L"#%02X%02X%02X", GetRValue(R), GetGValue(R), GetBValue(R));
  return B;
}

// The list editors' "▲", "▼" and "✘" need a font that holds them: the system's symbol font, else
// one of the machine's fonts that has them (Wine links no fallback font for them).
void UseGlyphFont(TControl* Button) {
  // The lookup runs once per process; an empty result leaves the button's font alone.
  static const std::wstring Name = [] {
    const std::vector<std::wstring> Fonts = ScreenFonts();
    for (const wchar_t* F : {L"Segoe UI Symbol", L"DejaVu Sans"})
      if (std::find(Fonts.begin(), Fonts.end(), F) != Fonts.end()) return std::wstring(F);
    return std::wstring();
  }();
  if (!Name.empty()) Button->Font().SetName(Name);
}

// The radio button checked in a group (-1 none), and checking one.
int RadioIndex(TControl* Group) {
  // The index is the child's position in the group; BuildRow puts only radio buttons in its
  // groups, so this equals the entry index.
  auto* G = static_cast<TWinControl*>(Group);
  for (int k = 0; k < G->ControlCount(); ++k)
    if (auto* Rb = dynamic_cast<TRadioButton*>(G->Controls(k)); Rb && Rb->Checked()) return k;
  return -1;
}

void SetRadioIndex(TControl* Group, int Index) {
  auto* G = static_cast<TWinControl*>(Group);
  for (int k = 0; k < G->ControlCount(); ++k)
    if (auto* Rb = dynamic_cast<TRadioButton*>(G->Controls(k))) Rb->SetChecked(k == Index);
}

bool PickFile(TComponent* Owner, TEdit* Edit) {
  TOpenDialog D(Owner);
  const std::wstring Cur = ExtractFilePath(Edit->Text());
  // Starts in the folder of the current path when that folder exists, otherwise in the
  // program-files folder.
  D.InitialDir = !Cur.empty() && DirectoryExists(Cur) ? Cur : ProgramFilesFolder();
  D.Options = ofFileMustExist | ofPathMustExist | ofEnableSizing | ofHideReadOnly;
  if (Files::ShowHiddenSystem) D.Options |= ofForceShowHidden;
  if (!D.Execute()) return false;
  Edit->SetText(D.FileName);
  return true;
}

}  // namespace

void ScreenIconFont(std::wstring& Name, int& Size) {
  LOGFONTW LF{};
  Name = L"Segoe UI";
  // The defaults are kept when the icon font cannot be read.
  Size = 9;
  if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(LF), &LF, 0)) {
    Name = LF.lfFaceName;
    HDC DC = GetDC(nullptr);
    const int Ppi = GetDeviceCaps(DC, LOGPIXELSY);
    ReleaseDC(nullptr, DC);
    // Example: lfHeight -12 at 96 ppi gives 12 * 72 / 96 = 9 points; a zero height keeps 9.
    if (LF.lfHeight) Size = MulDiv(std::abs(static_cast<int>(LF.lfHeight)), 72, Ppi > 0 ? Ppi : 96);
  }
}

TQZOptions::TQZOptions(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"QZOptions");
  SetCaption(L"Quazelbrook Options");
  SetPosition(poDesigned);
  if (Application.MainForm()) Font().Assign(Application.MainForm()->Font());
  SetClientSize(DesignWidth, DesignHeight);
  // BtnApplyClick calls these two members rather than the functions they wrap, so replacing them
  // changes its prompt and its restart.
  AskRestart = [](const std::wstring& Text, UINT Flags) { return ShowTaskMessageBox(Text, Flags); };
  Restart = [] {
    // "-New": with single-instance mode on, the new process would otherwise hand its empty command
    // line to this one, which is ending, and the program would be gone.
    ShellExecuteReporting(Application.Handle(), GetExeFileName(), L"-New", SW_SHOWNORMAL);
    // The program ends only after the new process has been launched.
    Application.Terminate();
  };

  // The stored placement, kept on the desktop.
  {
    int L = 0, T = 0, H = 0, W = 0;
    bool Max = false;
    LoadFormPlacement(L"Options", L, T, nullptr, Max, H, W);
    // A missing stored size keeps the design size.
    if (W <= 0) W = Width();
    if (H <= 0) H = Height();
    RECT Desk{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &Desk, 0);
    // Example: top 900 and height 520 with a work area ending at 1040 runs past it, so the form
    // moves to the work area's top; the left edge is checked in the same way.
    if (T < Desk.top || T + H > Desk.bottom) T = Desk.top;
    if (L < Desk.left || L + W > Desk.right) L = Desk.left;
    SetBounds(L, T, W, H);
  }

  TreeView1 = new TListBox(this);
  TreeView1->SetName(L"TreeView1");
  TreeView1->SetParent(this);
  TreeView1->SetAlign(alLeft);
  TreeView1->SetWidth(TreeWidth);
  for (const TOptionsPageDef& D : OptionsPages()) TreeView1->Items().Add(D.Caption);
  // A list index is a page index, because the items are added in OptionsPages order.
  TreeView1->OnClick = [this](TObject*) { SetActivePage(TreeView1->ItemIndex()); };

  pnlBtn = new TPanel(this);
  pnlBtn->SetName(L"pnlBtn");
  pnlBtn->SetParent(this);
  pnlBtn->SetBevelOuter(bvNone);
  pnlBtn->SetAlign(alBottom);
  pnlBtn->SetHeight(40);
  auto Button = [this](const wchar_t* Name, const wchar_t* Caption, int Right) {
    auto* B = new TButton(this);
    B->SetName(Name);
    B->SetParent(pnlBtn);
    B->SetCaption(Caption);
    // Each button sits Right pixels from the right edge. With 86-pixel buttons, the 92-pixel steps
    // leave 6 pixels between them, and the right anchor keeps those gaps when the form is resized.
    B->SetBounds(pnlBtn->Width() - Right, 7, 86, 26);
    B->SetAnchors(akRight | akTop);
    return B;
  };
  // The panel takes the client width before the buttons are placed, so the offsets are measured
  // from the form's right edge.
  pnlBtn->SetWidth(ClientWidth());
  btnHelp = Button(L"btnHelp", L"&Help", 376);
  BtnApply = Button(L"BtnApply", L"&Apply", 284);
  BtnOK = Button(L"BtnOK", L"OK", 192);
  BtnCancel = Button(L"BtnCancel", L"Cancel", 100);
  // Stays disabled until an edit calls SimpleApplyEnable.
  BtnApply->SetEnabled(false);
  BtnOK->SetDefault(true);
  BtnCancel->SetCancel(true);
  // Cancel only closes: edits held in page models are dropped, while changes that acted at once
  // stay.
  BtnCancel->ModalResult = mrCancel;
  BtnApply->OnClick = [this](TObject*) { BtnApplyClick(); };
  BtnOK->OnClick = [this](TObject*) { BtnOKClick(); };
  btnHelp->OnClick = [this](TObject*) { ShellExecuteReporting(Handle(), HelpAddress(), L"", SW_SHOWNORMAL); };

  pnlHeader = new TPanel(this);
  pnlHeader->SetName(L"pnlHeader");
  pnlHeader->SetParent(this);
  pnlHeader->SetBevelOuter(bvNone);
  pnlHeader->SetAlign(alTop);
  pnlHeader->SetHeight(36);
  lblHeader = new TLabel(this);
  lblHeader->SetName(L"lblHeader");
  lblHeader->SetParent(pnlHeader);
  lblHeader->SetBounds(12, 8, 400, 24);
  lblHeader->Font().SetSize(12);
  lblHeader->Font().SetStyle(fsBold);

  TCOptions = new TPanel(this);
  TCOptions->SetName(L"TCOptions");
  TCOptions->SetParent(this);
  TCOptions->SetBevelOuter(bvNone);
  TCOptions->SetAlign(alClient);

  // One model per page, made now but loaded only on the page's first visit.
  for (const TOptionsPageDef& D : OptionsPages()) {
    TPageUI P;
    P.Model = std::make_unique<TOptionsPageModel>(D);
    FPages.push_back(std::move(P));
  }
  OnShow = [this](TObject*) { FormShow(); };
  OnClose = [this](TObject*, TCloseAction&) { FormClose(); };
}

TQZOptions::~TQZOptions() = default;

// Built fresh for each row, load and apply, so it reflects the current DPI, skin and actions.
TOptionsContext TQZOptions::Context() const {
  TOptionsContext C;
  C.PixelsPerInch = Screen.PixelsPerInch();
  C.ListDispLeft = ListDispLeft;
  C.ListDispRight = ListDispRight;
  C.SelectedDisplayModeLeft = SelectedDisplayModeLeft;
  C.SelectedDisplayModeRight = SelectedDisplayModeRight;
  C.ListViewerModes = ListViewerModes;
  C.ActiveSkinName = SkinManager().CurrentSkinName();
  BOOL Wow = FALSE;
  // If the call fails, Wow stays FALSE and the 64-bit row is hidden.
  IsWow64Process(GetCurrentProcess(), &Wow);
  C.Wow64 = Wow != FALSE;
  C.FindAction = FindAction;
  C.BroadcastSkinChange = [] { SkinManager().BroadcastSkinChange(); };
  return C;
}

void TQZOptions::FormShow() {
  ApplyThemeToControls(this);
  // A page named in OptionRequestedPage opens on its own: the list is hidden, the form is narrowed
  // by the list's width, and the request is cleared so the next show takes the normal path.
  const int Requested = OptionsPageIndex(OptionRequestedPage);
  if (Requested >= 0) {
    FTreeHidden = true;
    FTreeWidth = TreeView1->Width();
    TreeView1->SetVisible(false);
    SetWidth(Width() - FTreeWidth);
    OptionRequestedPage.clear();
    SetActivePage(Requested);
  } else {
    // FActive keeps the last page across shows of the same form; it is -1 before the first.
    SetActivePage(FActive < 0 ? 0 : FActive);
    TreeView1->SetFocus();
  }
}

void TQZOptions::FormClose() {
  if (FTreeHidden) {
    // The placement kept is the full dialog's.
    SetVisible(false);
    // Undoes FormShow's narrowing before the placement is saved.
    SetWidth(Width() + FTreeWidth);
    TreeView1->SetVisible(true);
    FTreeHidden = false;
  }
  SaveFormPlacement(L"Options", Handle(), nullptr);
}

void TQZOptions::SetActivePage(int i) {
  // Out-of-range indices, such as -1 from a click with no list selection, are ignored.
  if (i < 0 || i >= PageCount()) return;
  if (!FPages[static_cast<size_t>(i)].Sheet) BuildPage(i);
  for (int j = 0; j < PageCount(); ++j)
    if (FPages[static_cast<size_t>(j)].Sheet) FPages[static_cast<size_t>(j)].Sheet->SetVisible(j == i);
  FActive = i;
  // Keeps the list in step when the page was chosen in code.
  if (TreeView1->ItemIndex() != i) TreeView1->SetItemIndex(i);
  lblHeader->SetCaption(OptionsPages()[static_cast<size_t>(i)].Caption);
  // ShowPage returns at once on later visits, so a page's edits survive switching away and back.
  ShowPage(i);
}

std::wstring TQZOptions::HelpAddress() const {
  const int i = std::max(0, FActive);
  // With FActive at -1 the anchor of page 0 is used; the anchor is appended to the documentation
  // address constant.
  return GetLangConstant(L"QZWebSiteDocPreferences") + OptionsPages()[static_cast<size_t>(i)].HelpAnchor;
}

TControl* TQZOptions::RowControl(int Page, const std::wstring& Name) {
  if (Page < 0 || Page >= PageCount()) return nullptr;
  TPageUI& P = FPages[static_cast<size_t>(Page)];
  const int i = P.Model->IndexOf(Name);
  // Null when the page is not built yet (Controls empty), the name is not a row, or the row is
  // hidden.
  return i < 0 || P.Controls.empty() ? nullptr : P.Controls[static_cast<size_t>(i)];
}

void TQZOptions::SimpleApplyEnable() {
  // Changes made while values are being pushed in do not count as edits.
  if (!FLoading) BtnApply->SetEnabled(true);
}

// ---- Building the pages ------------------------------------------------------------------------

void TQZOptions::BuildPage(int i) {
  TPageUI& P = FPages[static_cast<size_t>(i)];
  auto* S = new TScrollBox(this);
  S->SetName(OptionsPages()[static_cast<size_t>(i)].Sheet);
  S->SetParent(TCOptions);
  S->SetAlign(alClient);
  P.Sheet = S;
  // One slot per row, null until made. Hidden rows stay null, and PushValues and PullValues skip
  // them.
  P.Controls.assign(P.Model->Def().Rows.size(), nullptr);
  // Y is the top of the next control, and each builder moves it down by what it added.
  int Y = 8;
  for (size_t r = 0; r < P.Model->Def().Rows.size(); ++r) BuildRow(i, r, Y);
  if (i == PageFileColors) BuildFileColors(S, Y);
  if (i == PageEditors) BuildEditors(S, Y);
  if (i == PageViewers) BuildForcedModes(S, Y);
  // Themed after every control exists, including the list editors.
  ApplyThemeToControls(S);
}

void TQZOptions::BuildRow(int Page, size_t Row, int& Y) {
  TPageUI& P = FPages[static_cast<size_t>(Page)];
  const TOptionRow& R = P.Model->Def().Rows[Row];
  const TOptionsContext C = Context();
  // A hidden row gets neither a control nor a label.
  if (R.VisibleIf && !R.VisibleIf(C)) return;
  TScrollBox* S = P.Sheet;
  const int X = 12, W = 480;
  auto Caption = [&](const std::wstring& Text) {
    if (Text.empty()) return;
    auto* L = new TLabel(this);
    L->SetParent(S);
    L->SetCaption(Text);
    L->SetBounds(X, Y + 3, 200, 18);
  };
  TControl* Made = nullptr;
  switch (R.Kind) {
    case okCheck:
    case okAction: {
      auto* B = new TCheckBox(this);
      B->SetParent(S);
      B->SetBounds(X, Y, W, 20);
      if (R.Kind == okAction) {
        // Without the action, the box shows the action's name and is disabled and unticked.
        TAction* A = FindAction ? FindAction(R.Action) : nullptr;
        B->SetCaption(A ? A->Caption() : R.Action);
        B->SetEnabled(A && A->Enabled());
        B->SetChecked(A && A->Checked());
        // The action runs only when the box and the action disagree, so setting the box to the
        // action's own state runs nothing.
        B->OnClick = [this, A, B](TObject*) {
          if (!FLoading && A && A->Checked() != B->Checked()) A->Execute();
        };
      } else {
        B->SetCaption(R.Caption);
        // The control name decides which dependent controls to refresh, since the table holds no
        // link between rows.
        B->OnClick = [this, Name = R.Control](TObject*) {
          SimpleApplyEnable();
          if (FLoading) return;
          if (Name == L"chkUseCustFont" || Name == L"chkOdd" || Name == L"chkUseExternalDiffTool" ||
              Name == L"chkFileColors")
            UpdateFontControls();
          // Ticking alternate names checks the fixed drives for short-name support.
          if (Name == L"chkAlternateNames") CheckShortNames();
        };
      }
      Made = B;
      Y += 24;
      break;
    }
    case okChoice: {
      const std::vector<std::wstring> Entries = R.Choices_(C);
      if (R.Radio) {
        auto* G = new TGroupBox(this);
        G->SetParent(S);
        G->SetCaption(R.Caption);
        // Example: 3 entries give 24 + 66 = 90 pixels for the group.
        G->SetBounds(X, Y, W, 24 + 22 * static_cast<int>(Entries.size()));
        for (size_t e = 0; e < Entries.size(); ++e) {
          auto* Rb = new TRadioButton(this);
          Rb->SetParent(G);
          Rb->SetCaption(Entries[e]);
          Rb->SetBounds(10, 18 + 22 * static_cast<int>(e), W - 20, 20);
          // Any radio click refreshes the enabling, because the Colors choice decides which colour
          // boxes can be edited.
          Rb->OnClick = [this](TObject*) {
            SimpleApplyEnable();
            UpdateFontControls();
          };
        }
        Made = G;
        Y += G->Height() + 8;
      } else {
        Caption(R.Caption);
        auto* Cb = new TComboBox(this);
        Cb->SetParent(S);
        Cb->SetStyle(csDropDownList);
        Cb->SetBounds(X + 210, Y, 260, 24);
        for (const std::wstring& E : Entries) Cb->Items().Add(E);
        Cb->OnSelect = [this, Cb, Name = R.Control](TObject*) {
          SimpleApplyEnable();
          // Stored at once: the viewer asks for it at its next start.
          if (!FLoading && Name == L"cboPDFDefaultDisplayMode") {
            // With no selection, max(0, ...) stores the first mode; the file is written only when
            // a settings file name is set.
            QuickView::SumatraPDFDefaultDisplayMode = std::max(0, Cb->ItemIndex());
            if (!SettingsFileName.empty())
              WriteIniIntegerRetrying(SettingsFileName, L"QuickView", L"SumatraPDFDefaultDisplayMode",
                                      QuickView::SumatraPDFDefaultDisplayMode);
          }
        };
        Made = Cb;
        Y += 30;
      }
      break;
    }
    case okNumber: {
      Caption(R.Caption);
      if (R.Slider) {
        auto* T = new TTrackBar(this);
        T->SetParent(S);
        T->SetBounds(X + 210, Y, 200, 30);
        // The row's Min and Max bound the slider, for example 50 to 300 for the thumbnail size.
        T->SetRange(R.Min, R.Max);
        T->SetPageSize(16);
        auto* V = new TLabel(this);
        V->SetParent(S);
        V->SetBounds(X + 420, Y + 6, 60, 18);
        // The label beside the slider shows its position as it moves.
        T->OnChange = [this, T, V](TObject*) {
          V->SetCaption(std::to_wstring(T->Position()));
          SimpleApplyEnable();
        };
        Made = T;
        Y += 38;
      } else {
        auto* Sp = new TSpinEdit(this);
        Sp->SetParent(S);
        Sp->SetBounds(X + 210, Y, 80, 24);
        Sp->SetMinValue(R.Min);
        Sp->SetMaxValue(R.Max);
        Sp->OnChange = [this](TObject*) { SimpleApplyEnable(); };
        Made = Sp;
        Y += 30;
      }
      break;
    }
    case okColor: {
      Caption(R.Caption);
      auto* Box = new TPanel(this);
      Box->SetParent(S);
      Box->SetBevelOuter(bvLowered);
      Box->SetBounds(X + 210, Y, 120, 22);
      // The panel's own colour is the value: PullValues reads it back, and the caption shows it in
      // hex.
      Box->OnClick = [this, Box](TObject*) {
        TColorDialog D(this);
        D.Color = Box->Color();
        if (!D.Execute(Handle())) return;
        Box->SetColor(D.Color);
        Box->SetCaption(ColorText(D.Color));
        SimpleApplyEnable();
      };
      Made = Box;
      Y += 28;
      break;
    }
    case okText:
    case okPath: {
      auto* L = new TLabel(this);
      L->SetParent(S);
      L->SetCaption(R.Caption);
      L->SetBounds(X, Y, W, 18);
      Y += 20;
      auto* E = new TEdit(this);
      E->SetParent(S);
      // A path box is narrowed by 34 pixels to leave room for its picker button.
      E->SetBounds(X, Y, R.Kind == okPath ? W - 34 : W, 22);
      E->OnChange = [this](TObject*) { SimpleApplyEnable(); };
      if (R.Kind == okPath) {
        auto* B = new TButton(this);
        B->SetParent(S);
        B->SetCaption(L"...");
        B->SetBounds(X + W - 30, Y, 30, 22);
        B->OnClick = [this, E](TObject*) {
          if (PickFile(this, E)) SimpleApplyEnable();
        };
      }
      Made = E;
      Y += 30;
      break;
    }
    case okFont: {
      auto* Cb = new TComboBox(this);
      Cb->SetParent(S);
      // csDropDown allows typing a name not in the list, and PullValues stores the typed text.
      Cb->SetStyle(csDropDown);
      Cb->SetBounds(X + 20, Y, 260, 24);
      for (const std::wstring& F : ScreenFonts()) Cb->Items().Add(F);
      Cb->OnChange = [this](TObject*) { SimpleApplyEnable(); };
      Made = Cb;
      Y += 30;
      break;
    }
    case okLanguage: {
      Caption(R.Caption);
      auto* Cb = new TComboBox(this);
      Cb->SetParent(S);
      Cb->SetStyle(csDropDownList);
      Cb->SetBounds(X + 210, Y, 260, 24);
      std::vector<std::pair<std::wstring, int>> Langs;
      // Index 0 is skipped. Each entry keeps its LANGID in the item's object slot, so the pairing
      // survives the sort by caption.
      for (int l = 1; l < GetLanguageCount(); ++l) {
        const TDKLang_LangResource* Res = GetLangResourceByIndex(l);
        Langs.emplace_back(LanguageMenuCaption(Res && Res->Kind == dklrkFile, Res ? Res->wsName : std::wstring(),
                                               GetLanguageNameByIndex(l)),
                           static_cast<int>(GetLangIDByIndex(l)));
      }
      std::sort(Langs.begin(), Langs.end(),
                [](const auto& A, const auto& B) { return CompareText(A.first, B.first) < 0; });
      for (const auto& [Name, Id] : Langs)
        Cb->Items().AddObject(Name, reinterpret_cast<void*>(static_cast<intptr_t>(Id)));
      Cb->OnSelect = [this, Cb](TObject*) {
        // Selections made while loading are ignored; the language changes at once, and a failure
        // is shown as a message instead of propagating.
        if (FLoading || Cb->ItemIndex() < 0) return;
        try {
          SetCurrentLangID(static_cast<LANGID_t>(reinterpret_cast<intptr_t>(Cb->Items().Objects(Cb->ItemIndex()))));
        } catch (const Exception& E) {
          ShowAppMessage(E.Message(), 1);
        }
      };
      Made = Cb;
      Y += 30;
      break;
    }
    case okTheme: {
      Caption(R.Caption);
      auto* Cb = new TComboBox(this);
      Cb->SetParent(S);
      Cb->SetStyle(csDropDownList);
      Cb->SetBounds(X + 210, Y, 260, 24);
      for (const std::wstring& N : OptionsThemeNames(SkinManager().SkinsList())) Cb->Items().Add(N);
      Cb->OnSelect = [this, Cb](TObject*) {
        if (FLoading || Cb->ItemIndex() < 0) return;
        // The skin changes at once; PullValues later reads the active skin rather than this list.
        SkinManager().SetSkin(Cb->Items().Get(Cb->ItemIndex()));
        ApplyThemeToControls(this);
        SimpleApplyEnable();
      };
      Made = Cb;
      Y += 30;
      break;
    }
    case okButton: {
      auto* B = new TButton(this);
      B->SetParent(S);
      B->SetCaption(R.Caption);
      B->SetBounds(X, Y, 200, 26);
      if (R.Control == L"btnMapsSettings")
        B->OnClick = [this](TObject*) {
          // A ShowMapsSettings hook, when set, replaces the shared dialog.
          if (ShowMapsSettings)
            ShowMapsSettings();
          else
            MapsSettingsDialog().ShowModal();  // created once, kept for the process
        };
      Made = B;
      Y += 32;
      break;
    }
  }
  // The control takes the row's name; for a radio row the group box gets it.
  if (Made) Made->SetName(R.Control);
  P.Controls[Row] = Made;
}

void TQZOptions::BuildFileColors(TScrollBox* S, int& Y) {
  auto* L = new TLabel(this);
  L->SetParent(S);
  L->SetAutoSize(false);
  L->SetWordWrap(true);
  L->SetCaption(
      L"Insert masks below. Separate them with semicolons if there are more than one. Then select the "
      L"color and finally press the 'Add' button.");
  L->SetBounds(12, Y, 480, 34);
  Y += 38;
  FFileColorMask = new TEdit(this);
  FFileColorMask->SetName(L"edFileCOlor");
  FFileColorMask->SetParent(S);
  FFileColorMask->SetBounds(12, Y, 250, 22);
  FFileColorBox = new TPanel(this);
  FFileColorBox->SetName(L"cpbFileColor");
  FFileColorBox->SetParent(S);
  FFileColorBox->SetBevelOuter(bvLowered);
  FFileColorBox->SetBounds(270, Y, 80, 22);
  // New entries start from this colour, and it is restored after each Add.
  FFileColorBox->SetColor(GetThemeColor(0, false));
  FFileColorBox->OnClick = [this](TObject*) {
    TColorDialog D(this);
    D.Color = FFileColorBox->Color();
    if (D.Execute(Handle())) FFileColorBox->SetColor(D.Color);
  };
  auto* Add = new TButton(this);
  Add->SetName(L"btnAdd");
  Add->SetParent(S);
  Add->SetCaption(L"Add");
  Add->SetBounds(358, Y, 70, 22);
  Add->OnClick = [this](TObject*) {
    // Edits FileColors in place, so the change stands even if the dialog is cancelled; blank masks
    // add nothing and leave the boxes filled.
    if (!AddFileColor(FFileColorMask->Text(), FFileColorBox->Color())) return;
    FFileColorMask->SetText(L"");
    FFileColorBox->SetColor(GetThemeColor(0, false));
    RefreshFileColors();
    SimpleApplyEnable();
  };
  auto* Del = new TButton(this);
  Del->SetName(L"btnDeleteFileColor");
  Del->SetParent(S);
  Del->SetCaption(L"\u2718");
  Del->SetBounds(436, Y, 30, 22);
  UseGlyphFont(Del);
  Del->OnClick = [this](TObject*) {
    // No selection passes -1, which DeleteFileColor ignores.
    DeleteFileColor(FFileColorList->ItemIndex());
    RefreshFileColors();
    SimpleApplyEnable();
  };
  Y += 30;
  FFileColorList = new TListBox(this);
  FFileColorList->SetName(L"lbFileColorValue");
  FFileColorList->SetParent(S);
  FFileColorList->SetBounds(12, Y, 454, 140);
  // A double click takes the row out into the add controls, to be changed and added again.
  FFileColorList->OnDblClick = [this](TObject*) {
    const int i = FFileColorList->ItemIndex();
    // List positions match FileColors indices, because RefreshFileColors lists the vector in
    // order.
    if (i < 0 || i >= static_cast<int>(FileColors.size())) return;
    FFileColorMask->SetText(FileColors[static_cast<size_t>(i)]->FileExtension);
    FFileColorBox->SetColor(FileColors[static_cast<size_t>(i)]->FileColor);
    DeleteFileColor(i);
    RefreshFileColors();
    SimpleApplyEnable();
  };
  Y += 148;
  RefreshFileColors();
}

void TQZOptions::RefreshFileColors() {
  if (!FFileColorList) return;
  // Rebuilt in FileColors order each time, which keeps list positions equal to vector indices.
  FFileColorList->Clear();
  for (const auto& F : FileColors)
    FFileColorList->Items().Add(F->FileExtension + L"  \u2192  " + ColorText(F->FileColor));
}

void TQZOptions::BuildEditors(TScrollBox* S, int& Y) {
  auto Label = [&](const wchar_t* Text) {
    auto* L = new TLabel(this);
    L->SetParent(S);
    L->SetCaption(Text);
    L->SetBounds(12, Y, 480, 18);
    Y += 20;
  };
  auto PathEdit = [&](const wchar_t* Name) {
    auto* E = new TEdit(this);
    E->SetName(Name);
    E->SetParent(S);
    E->SetBounds(12, Y, 446, 22);
    E->OnChange = [this](TObject*) { SimpleApplyEnable(); };
    auto* B = new TButton(this);
    B->SetParent(S);
    B->SetCaption(L"...");
    B->SetBounds(462, Y, 30, 22);
    B->OnClick = [this, E](TObject*) { PickFile(this, E); };
    Y += 30;
    return E;
  };
  Label(L"Default file editor");
  edFileEditDefault = PathEdit(L"edFileEditDefault");
  Label(L"Custom file masks (separated by semicolons. Example: *.txt;*.ini)");
  edFileEditExt = new TEdit(this);
  edFileEditExt->SetName(L"edFileEditExt");
  edFileEditExt->SetParent(S);
  edFileEditExt->SetBounds(12, Y, 480, 22);
  Y += 30;
  Label(L"Custom editor command (%1, if present, represents the file to be edited)");
  edFileEditApp = PathEdit(L"edFileEditApp");
  auto Btn = [&](const wchar_t* Name, const wchar_t* Caption, int X, std::function<void()> Click) {
    auto* B = new TButton(this);
    B->SetName(Name);
    B->SetParent(S);
    B->SetCaption(Caption);
    // The Add button at the left edge is 70 wide; the 30-wide glyph buttons get the symbol font.
    B->SetBounds(X, Y, X == 12 ? 70 : 30, 24);
    if (X != 12) UseGlyphFont(B);
    B->OnClick = [Click](TObject*) { Click(); };
  };
  Btn(L"btnAddF4", L"Add", 12, [this] {
    const std::wstring Err =
        FEditors.Add(edFileEditExt->Text(), edFileEditApp->Text(), [](const std::wstring& F) { return FileExists(F); });
    if (!Err.empty()) {
      ShowTaskMessageBox(GetLangConstant(Err), MB_ICONHAND);
      // Focus moves to the command box only when the program was not found.
      if (Err == L"QZPrefsAppNotExists") edFileEditApp->SetFocus();
      return;
    }
    edFileEditExt->SetText(L"");
    edFileEditApp->SetText(L"");
    RefreshEditors();
    SimpleApplyEnable();
  });
  // The buttons act on the focused row, not on the selection.
  auto Selected = [this] { return LVFileEdit->ItemFocused(); };
  Btn(L"btnFileEditUp", L"\u25B2", 100, [this, Selected] {
    const int R = Selected();
    // Example: on the first row, Move(0, -1) is refused and beeps, with no refresh.
    if (!FEditors.Move(R, -1)) return (void)MessageBeep(MB_OK);
    RefreshEditors();
    LVFileEdit->SetItemFocused(R - 1);
    LVFileEdit->SetSelected(R - 1, true);
    SimpleApplyEnable();
  });
  Btn(L"btnFileEditDown", L"\u25BC", 134, [this, Selected] {
    const int R = Selected();
    if (!FEditors.Move(R, 1)) return (void)MessageBeep(MB_OK);
    RefreshEditors();
    LVFileEdit->SetItemFocused(R + 1);
    LVFileEdit->SetSelected(R + 1, true);
    SimpleApplyEnable();
  });
  Btn(L"btnFileEditDelete", L"\u2718", 168, [this, Selected] {
    // Delete gives the row to focus next; -1 when the list is now empty or nothing was focused.
    const int Next = FEditors.Delete(Selected());
    RefreshEditors();
    if (Next >= 0) {
      LVFileEdit->SetItemFocused(Next);
      LVFileEdit->SetSelected(Next, true);
    }
    SimpleApplyEnable();
  });
  Y += 30;
  LVFileEdit = new TListView(this);
  LVFileEdit->SetName(L"LVFileEdit");
  LVFileEdit->SetParent(S);
  LVFileEdit->SetViewStyle(vsReport);
  LVFileEdit->SetRowSelect(true);
  LVFileEdit->SetHideSelection(false);
  LVFileEdit->AddColumn(L"File Masks", 160);
  LVFileEdit->AddColumn(L"Editor Program", 300);
  LVFileEdit->SetBounds(12, Y, 480, 160);
  // A virtual list: rows are read from FEditors.Rows when drawn, so RefreshEditors only resets the
  // count and repaints.
  LVFileEdit->OnData = [this](TListView*, TListItem& It) {
    if (It.Index < 0 || It.Index >= static_cast<int>(FEditors.Rows.size())) return;
    It.Caption = FEditors.Rows[static_cast<size_t>(It.Index)].first;
    It.SubItems = {FEditors.Rows[static_cast<size_t>(It.Index)].second};
  };
  // A double click takes the row out into the boxes.
  LVFileEdit->OnDblClick = [this, Selected](TObject*) {
    const int R = Selected();
    if (R < 0 || R >= static_cast<int>(FEditors.Rows.size())) return;
    edFileEditExt->SetText(FEditors.Rows[static_cast<size_t>(R)].first);
    edFileEditApp->SetText(FEditors.Rows[static_cast<size_t>(R)].second);
    // The row leaves the list once its text is in the boxes, and Add puts it back.
    FEditors.Delete(R);
    RefreshEditors();
    SimpleApplyEnable();
  };
  Y += 168;
}

void TQZOptions::RefreshEditors() {
  if (!LVFileEdit) return;
  LVFileEdit->SetItemsCount(static_cast<int>(FEditors.Rows.size()));
  // With no rows, the range is 0 to 0.
  LVFileEdit->UpdateItems(0, std::max(0, static_cast<int>(FEditors.Rows.size()) - 1));
}

void TQZOptions::BuildForcedModes(TScrollBox* S, int& Y) {
  auto* G = new TLabel(this);
  G->SetParent(S);
  G->SetCaption(L"Force View Modes");
  G->SetBounds(12, Y, 300, 18);
  Y += 22;
  edFileExtToForceViewMode = new TEdit(this);
  edFileExtToForceViewMode->SetName(L"edFileExtToForceViewMode");
  edFileExtToForceViewMode->SetParent(S);
  edFileExtToForceViewMode->SetBounds(12, Y, 200, 22);
  cboViewModes = new TComboBox(this);
  cboViewModes->SetName(L"cboViewModes");
  cboViewModes->SetParent(S);
  cboViewModes->SetStyle(csDropDownList);
  cboViewModes->SetBounds(220, Y, 160, 24);
  // The creator's mode names; an entry's index is the mode number stored in a row.
  for (const std::wstring& M : ListViewerModes) cboViewModes->Items().Add(M);
  if (!ListViewerModes.empty()) cboViewModes->SetItemIndex(0);
  auto* Add = new TButton(this);
  Add->SetName(L"btnAddFileExtToForceViewMode");
  Add->SetParent(S);
  Add->SetCaption(L"Add");
  Add->SetBounds(388, Y, 64, 24);
  Add->OnClick = [this](TObject*) {
    // No selected mode gives mode 0.
    if (!FForced.Add(edFileExtToForceViewMode->Text(), std::max(0, cboViewModes->ItemIndex()))) return;
    edFileExtToForceViewMode->SetText(L"");
    RefreshForcedModes();
    SimpleApplyEnable();
  };
  auto* Del = new TButton(this);
  Del->SetName(L"btnDeleteExistingViewMode");
  Del->SetParent(S);
  Del->SetCaption(L"\u2718");
  Del->SetBounds(458, Y, 30, 24);
  UseGlyphFont(Del);
  Del->OnClick = [this](TObject*) {
    const int i = lvFileViewMode->ItemIndex();
    // Rows change only in FForced; the shared list is written on Apply.
    if (i < 0 || i >= static_cast<int>(FForced.Rows.size())) return;
    FForced.Rows.erase(FForced.Rows.begin() + i);
    RefreshForcedModes();
    SimpleApplyEnable();
  };
  Y += 30;
  lvFileViewMode = new TListBox(this);
  lvFileViewMode->SetName(L"lvFileViewMode");
  lvFileViewMode->SetParent(S);
  lvFileViewMode->SetBounds(12, Y, 476, 120);
  lvFileViewMode->OnDblClick = [this](TObject*) {
    const int i = lvFileViewMode->ItemIndex();
    if (i < 0 || i >= static_cast<int>(FForced.Rows.size())) return;
    edFileExtToForceViewMode->SetText(FForced.Rows[static_cast<size_t>(i)].first);
    cboViewModes->SetItemIndex(FForced.Rows[static_cast<size_t>(i)].second);
    // The row is taken back into the boxes and removed, to be added again.
    FForced.Rows.erase(FForced.Rows.begin() + i);
    RefreshForcedModes();
    SimpleApplyEnable();
  };
  Y += 128;
}

void TQZOptions::RefreshForcedModes() {
  if (!lvFileViewMode) return;
  lvFileViewMode->Clear();
  for (const auto& [Mask, Mode] : FForced.Rows) {
    // A mode without a name (an entry of a newer program) shows by its number.
    const std::wstring Name = Mode >= 0 && Mode < static_cast<int>(ListViewerModes.size())
                                  ? ListViewerModes[static_cast<size_t>(Mode)]
                                  : L"#" + std::to_wstring(Mode);
    lvFileViewMode->Items().Add(Mask + L"  \u2192  " + Name);
  }
}

// ---- Loading and applying ---------------------------------------------------------------------

void TQZOptions::ShowPage(int i) {
  TPageUI& P = FPages[static_cast<size_t>(i)];
  // Only the first visit loads; later visits keep the page's edits.
  if (P.Model->Visited) return;
  P.Model->Visited = true;
  P.Model->Load(Context());
  // The editor and forced-mode models load together with their page, from the shared lists as they
  // are at that time.
  if (i == PageEditors) FEditors.Load();
  if (i == PageViewers) FForced.Load();
  PushValues(i);
  // The page's own loading fired change handlers.
  BtnApply->SetEnabled(false);
}

void TQZOptions::PushValues(int i) {
  TPageUI& P = FPages[static_cast<size_t>(i)];
  // FLoading stays set while every control is filled, so their change handlers neither enable
  // Apply nor act.
  FLoading = true;
  const auto& Rows = P.Model->Def().Rows;
  for (size_t r = 0; r < Rows.size(); ++r) {
    TControl* C = P.Controls[r];
    const TOptionValue& V = P.Model->Values[r];
    // Hidden rows have no control.
    if (!C) continue;
    switch (Rows[r].Kind) {
      case okCheck: static_cast<TCheckBox*>(C)->SetChecked(V.Int != 0); break;
      case okChoice:
        if (Rows[r].Radio)
          SetRadioIndex(C, V.Int);
        else
          static_cast<TComboBox*>(C)->SetItemIndex(V.Int);
        break;
      case okNumber:
        if (Rows[r].Slider)
          static_cast<TTrackBar*>(C)->SetPosition(V.Int);
        else
          static_cast<TSpinEdit*>(C)->SetValue(V.Int);
        break;
      case okColor:
        static_cast<TPanel*>(C)->SetColor(static_cast<TColor>(V.Int));
        static_cast<TPanel*>(C)->SetCaption(ColorText(static_cast<TColor>(V.Int)));
        break;
      case okText:
      case okPath:
      case okFont: C->SetText(V.Text); break;
      case okLanguage: {
        auto* Cb = static_cast<TComboBox*>(C);
        // Selected by the language in use, not by the model's value.
        for (int k = 0; k < Cb->Items().Count(); ++k)
          if (static_cast<LANGID_t>(reinterpret_cast<intptr_t>(Cb->Items().Objects(k))) == GetCurrentLangID())
            Cb->SetItemIndex(k);
        break;
      }
      case okTheme: {
        auto* Cb = static_cast<TComboBox*>(C);
        // IndexOf gives -1 for a skin name that is not listed, which leaves no selection.
        Cb->SetItemIndex(Cb->Items().IndexOf(V.Text));
        break;
      }
      // Action boxes took their state from their actions when built, and buttons hold none.
      default: break;
    }
  }
  if (i == PageFileColors) RefreshFileColors();
  if (i == PageEditors) {
    edFileEditDefault->SetText(FEditors.DefaultEditor);
    RefreshEditors();
  }
  if (i == PageViewers) RefreshForcedModes();
  FLoading = false;
  // Runs after FLoading is cleared, because it returns early while loading.
  UpdateFontControls();
}

void TQZOptions::PullValues(int i) {
  TPageUI& P = FPages[static_cast<size_t>(i)];
  const auto& Rows = P.Model->Def().Rows;
  for (size_t r = 0; r < Rows.size(); ++r) {
    TControl* C = P.Controls[r];
    TOptionValue& V = P.Model->Values[r];
    if (!C) continue;
    switch (Rows[r].Kind) {
      case okCheck: V.Int = static_cast<TCheckBox*>(C)->Checked() ? 1 : 0; break;
      // A radio group with nothing checked gives -1, which Choice's Apply stores as 0.
      case okChoice: V.Int = Rows[r].Radio ? RadioIndex(C) : static_cast<TComboBox*>(C)->ItemIndex(); break;
      case okNumber:
        V.Int = Rows[r].Slider ? static_cast<TTrackBar*>(C)->Position() : static_cast<TSpinEdit*>(C)->Value();
        break;
      case okColor: V.Int = static_cast<int>(static_cast<TPanel*>(C)->Color()); break;
      case okText:
      case okPath:
      case okFont: V.Text = C->Text(); break;
      // The theme comes from the active skin, since the list already acted.
      case okTheme: V.Text = SkinManager().CurrentSkinName(); break;
      default: break;
    }
  }
  // The default editor box is not a row, so it is pulled here.
  if (i == PageEditors) FEditors.DefaultEditor = edFileEditDefault->Text();
}

// The controls that follow other boxes: the font list and size with the custom-font box (the
// screen's icon font while it is unticked), the odd-line colour, the diff tool's boxes, the
// file-colour editor.
void TQZOptions::UpdateFontControls() {
  if (FLoading) return;
  // Page numbers follow the table: 0 General, 2 Colors, 3 Files and Folders color, 6 Diff. Rows on
  // pages not yet built give null and are skipped.
  auto Box = [this](int Page, const wchar_t* Name) { return dynamic_cast<TCheckBox*>(RowControl(Page, Name)); };
  if (TCheckBox* Custom = Box(0, L"chkUseCustFont")) {
    TControl* Name = RowControl(0, L"cbFontName");
    auto* Size = dynamic_cast<TSpinEdit*>(RowControl(0, L"spnFontSize"));
    if (Name) Name->SetEnabled(Custom->Checked());
    if (Size) Size->SetEnabled(Custom->Checked());
    if (!Custom->Checked() && Name && Size) {
      std::wstring N;
      int S = 9;
      ScreenIconFont(N, S);
      // The icon font is written under FLoading, so filling the boxes does not count as an edit.
      FLoading = true;
      Name->SetText(N);
      Size->SetValue(S);
      FLoading = false;
    }
  }
  if (TCheckBox* Odd = Box(2, L"chkOdd"))
    if (TControl* C = RowControl(2, L"cpbColorOdd")) C->SetEnabled(Odd->Checked());
  if (TControl* G = RowControl(2, L"rbColors")) {
    // Only the User entry enables the colour boxes; System, Immersive or no choice disables them.
    const bool User = RadioIndex(G) == 1;
    for (const wchar_t* N : {L"cpbColorBackground", L"cpbColorTexte", L"cpbColorSelection", L"cpbColorBackgrSelection",
                             L"cpbColorCurrTexte", L"cpbColorCurrBckGrTexte", L"cpbColorCompressed"})
      if (TControl* C = RowControl(2, N)) C->SetEnabled(User);
  }
  if (TCheckBox* Ext = Box(6, L"chkUseExternalDiffTool"))
    for (const wchar_t* N : {L"btnedExternalDiffToolPath", L"edExternalDiffToolParams"})
      if (TControl* C = RowControl(6, N)) C->SetEnabled(Ext->Checked());
  if (TCheckBox* Colors = Box(3, L"chkFileColors"))
    for (TControl* C : std::initializer_list<TControl*>{FFileColorMask, FFileColorBox, FFileColorList})
      if (C) C->SetEnabled(Colors->Checked());
}

void TQZOptions::CheckShortNames() {
  auto* B = dynamic_cast<TCheckBox*>(RowControl(3, L"chkAlternateNames"));
  if (!B || !B->Checked()) return;
  const DWORD Drives = GetLogicalDrives();
  // Bit d of the drive mask stands for a letter: bit 2 gives "C:\".
  for (int d = 0; d < 26; ++d) {
    if (!(Drives & (1u << d))) continue;
    const std::wstring Root = std::wstring(1, static_cast<wchar_t>(L'A' + d)) + L":\\";
    if (GetDriveTypeW(Root.c_str()) != DRIVE_FIXED) continue;
    if (!ShortNamesEnabledFor(Root)) {
      ShowTaskMessageBox(GetLangConstantFmt(L"QZErrVolume8dot3NotEnabled", {Root}), MB_ICONEXCLAMATION);
      // Stops at the first fixed drive without short names, so at most one message appears.
      return;
    }
  }
}

void TQZOptions::BtnApplyClick() {
  const TOptionsContext C = Context();
  bool RestartFollows = false;
  TOptionsPageModel& General = Page(0);
  // General goes first, so that declining the font restart leaves every page unapplied.
  if (General.Visited) {
    PullValues(0);
    const bool Custom = General.Value(L"chkUseCustFont").Int != 0;
    const std::wstring FontName = General.Value(L"cbFontName").Text;
    const int FontSize = General.Value(L"spnFontSize").Int;
    if (FontNeedsRestart(Custom, FontName, FontSize)) {
      if (AskRestart(GetLangConstant(L"QZPrefsNeedARestart"), MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
        // Nothing is applied: the General page shows the stored values again.
        General.Visited = false;
        ShowPage(0);
        return;
      }
      RestartFollows = true;
    }
    // The font and classic-UI rows have no Apply, so General.Apply leaves them alone; they are
    // stored and switched right after.
    General.Apply(C);
    std::wstring IconName;
    int IconSize = 9;
    ScreenIconFont(IconName, IconSize);
    ApplyFontChoice(Custom, FontName, FontSize, IconName, IconSize);
    if (General.Value(L"chkShowClassicUI").Int != 0) {
      if (CallBackSwitchMenuToClassic) CallBackSwitchMenuToClassic(this);
    } else if (CallBackSwitchMenuToRibbon) {
      CallBackSwitchMenuToRibbon(this);
    }
  }
  // Pages never visited were never loaded, so their globals are left as they are.
  for (int i = 1; i < PageCount(); ++i) {
    if (!Page(i).Visited) continue;
    PullValues(i);
    Page(i).Apply(C);
    if (i == PageEditors) FEditors.Apply();
    if (i == PageViewers) FForced.Apply();
  }
  for (int k = 0; k < 2; ++k)
    if (CallBackApplySettings) CallBackApplySettings(this);
  if (CallBackRefreshLists) CallBackRefreshLists(this);
  // Settings are saved only when a settings file name is set.
  if (!SettingsFileName.empty()) SaveSettings(SettingsFileName, sgAll);
  BtnApply->SetEnabled(false);
  BringToFront();
  // The restart comes last, after the settings are saved.
  if (RestartFollows && Restart) Restart();
}

void TQZOptions::BtnOKClick() {
  // OK applies only pending edits; with Apply disabled it just closes with mrOk.
  if (BtnApply->Enabled()) BtnApplyClick();
  SetModalResult(mrOk);
}
