/*
 * Shows a task dialog record either through the system's TaskDialogIndirect or through a form
 * built from controls. Execute first runs PrepareTaskDialog to fill in defaults. It then hands the
 * record to TaskDialogExecutor when that is set, or else tries the system's dialog when
 * UsesNativeTaskDialog allows it, falling back to ExecuteEmulated when the system's call fails or
 * ends without a button. Both paths enter the dialog's window in PendingShown, and a 250 ms timer
 * later reports it through TaskDialogOnShown unless the dialog has closed by then. The emulation
 * places controls top to bottom with a running Y, then writes the query, selection, verification
 * and radio results back to the record.
 */
#include "foundation/ui/SynTaskDialogQMR.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "foundation/ui/SpTBXSkinsHelper.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/TextExtent.h"

std::function<void(HWND, bool, TForm*)> TaskDialogOnShown;
std::function<int(TTaskDialog&, const TTaskDialogParams&)> TaskDialogExecutor;

namespace {

// Null when GetVersionExW fails or reports a major version of 5 or less, when comctl32 can be
// neither found among the loaded modules nor loaded, or when it does not export
// TaskDialogIndirect.
TTaskDialogIndirectProc FindTaskDialogIndirect() {
  OSVERSIONINFOW V{};
  V.dwOSVersionInfoSize = sizeof(V);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&V) || V.dwMajorVersion <= 5) return nullptr;
#pragma GCC diagnostic pop
  HMODULE M = GetModuleHandleW(L"comctl32.dll");
  if (!M) M = LoadLibraryW(L"comctl32.dll");
  if (!M) return nullptr;
  return reinterpret_cast<TTaskDialogIndirectProc>(reinterpret_cast<void*>(GetProcAddress(M, "TaskDialogIndirect")));
}

// Enumeration callback: any match sets the bool behind P, and returning 0 stops the enumeration at
// the first face found.
int CALLBACK FontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM P) {
  *reinterpret_cast<bool*>(P) = true;
  return 0;
}

// The zero-initialised LOGFONTW keeps the copied name terminated, since at most LF_FACESIZE - 1
// characters are copied.
bool FontInstalled(const wchar_t* Name) {
  TWindowDC DC(nullptr);
  LOGFONTW LF{};
  LF.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(LF.lfFaceName, Name, LF_FACESIZE - 1);
  bool Found = false;
  EnumFontFamiliesExW(DC.get(), &LF, FontFound, reinterpret_cast<LPARAM>(&Found), 0);
  return Found;
}

// Native icon resource ids by kind (no module handle).
const int NativeMainIcons[7] = {17, 84, 99, 98, 81, 0, 78};
// Both tables are indexed by TTaskDialogIcon kind 0 to 6, and callers clamp the kind with
// std::min(kind, 6).
const int NativeFooterIcons[7] = {17, 84, 99, 98, 65533, 65532, 0};
// The system icons of the emulation by kind (0: none).
const int EmulatedIcons[7] = {0, 32515, 32514, 32513, 32516, 0, 32517};

// Dialogs waiting for their "shown" notice: the emulated form, or null for the system's dialog.
std::map<HWND, TForm*> PendingShown;

// The timer is killed first so it fires only once; a window whose entry was already erased
// (destroyed or closed) reports nothing, and the entry is erased before the hook runs, so a hook
// that re-enters sees no stale entry.
void CALLBACK ShownTimer(HWND Wnd, UINT, UINT_PTR Id, DWORD) {
  KillTimer(Wnd, Id);
  auto It = PendingShown.find(Wnd);
  if (It == PendingShown.end()) return;
  TForm* Form = It->second;
  PendingShown.erase(It);
  if (TaskDialogOnShown) TaskDialogOnShown(Wnd, Form == nullptr, Form);
}

// Tells TaskDialogOnShown about the dialog once it has had time to paint.
void NoticeShown(HWND Wnd, TForm* Form) {
  // Without a hook nothing is stored and no timer is started.
  if (!TaskDialogOnShown) return;
  // A second notice for the same window overwrites the form, and SetTimer with the same id on the
  // same window replaces the running timer rather than adding one.
  PendingShown[Wnd] = Form;
  SetTimer(Wnd, 0x5154, 250, ShownTimer);
}

// TDN_CREATED registers the system's window with a null form, so the hook gets Native true;
// TDN_DESTROYED drops the entry so a timer still pending finds nothing. Every notification returns
// S_OK.
HRESULT CALLBACK NativeCallback(HWND Wnd, UINT Msg, WPARAM, LPARAM, LONG_PTR) {
  if (Msg == TDN_CREATED) NoticeShown(Wnd, nullptr);
  if (Msg == TDN_DESTROYED) PendingShown.erase(Wnd);
  return S_OK;
}

}  // namespace

// Resolved once during static initialisation; every later check only tests this pointer.
TTaskDialogIndirectProc TaskDialogIndirectAvailable = FindTaskDialogIndirect();

// Created on first use with the first installed face of the three; PrepareTaskDialog later
// overwrites it with the program's font, so the chosen face only lasts until the first dialog.
TFont& TaskDialogFont() {
  static std::unique_ptr<TFont> F;
  if (!F) {
    F = std::make_unique<TFont>();
    const wchar_t* Name = FontInstalled(L"Segoe UI") ? L"Segoe UI" : FontInstalled(L"Tahoma") ? L"Tahoma" : L"Arial";
    F->SetName(Name);
    F->SetSize(9);
  }
  return *F;
}

// Only the two-character sequence backslash-n is replaced: L"a\\nb" becomes "a", line feed, "b",
// and other backslashes stay as they are.
std::wstring UnescapeTaskDialogText(const std::wstring& S) { return ReplaceStr(S, L"\\n", L"\n"); }

// After trimming, it alternately skips characters below 32 and takes the run that follows:
// "One\r\n\r\nTwo" gives {"One", "Two"}. Tabs count as separators, and an empty or blank input
// gives an empty vector.
std::vector<std::wstring> SplitTaskDialogLines(const std::wstring& S) {
  std::vector<std::wstring> R;
  std::wstring T = Trim(S);
  size_t i = 0;
  while (i < T.size()) {
    while (i < T.size() && T[i] < 32) ++i;
    size_t j = i;
    while (j < T.size() && T[j] >= 32) ++j;
    if (j > i) R.push_back(T.substr(i, j - i));
    i = j;
  }
  return R;
}

void PrepareTaskDialog(TTaskDialog& D, TTaskDialogParams& P) {
  // The dialog speaks in the program's font: the main form's, else the system's icon font.
  if (Application.MainForm()) {
    // The font is shared with the emulation, which assigns it to its form unless ClassicStyle is
    // set.
    TaskDialogFont().Assign(Application.MainForm()->Font());
  } else {
    LOGFONTW LF{};
    // When there is no main form and the query fails or yields an empty face, the font keeps
    // whatever it had.
    if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(LF), &LF, 0) && LF.lfFaceName[0]) {
      TaskDialogFont().SetName(LF.lfFaceName);
      TaskDialogFont().SetHeight(LF.lfHeight);
    }
  }
  // Only when there is neither a common nor a custom button: the dialog gets OK, and OK becomes
  // the default unless a default was given.
  if (P.CommonButtons == 0 && D.CustomButtons.empty()) {
    P.CommonButtons = cbOK;
    if (P.DefaultButton == 0) P.DefaultButton = tdrOK;
  }
  if (D.WindowTitle.empty()) {
    if (Application.MainForm())
      D.WindowTitle = Application.MainForm()->Caption();
    else
      D.WindowTitle = Application.Title();
  }
  // Parent order: the active form, then the main form, each only when its handle already exists,
  // else the application's window.
  if (!P.ParentWindow) {
    if (Screen.ActiveForm() && Screen.ActiveForm()->HandleAllocated())
      P.ParentWindow = Screen.ActiveForm()->Handle();
    else if (Application.MainForm() && Application.MainForm()->HandleAllocated())
      P.ParentWindow = Application.MainForm()->Handle();
    else
      P.ParentWindow = Application.Handle();
  }
}

// The system's dialog has no query edit and no selection combo, so either of them, or NonNative,
// sends Execute to the emulation.
bool UsesNativeTaskDialog(const TTaskDialog& D, const TTaskDialogParams& P) {
  return TaskDialogIndirectAvailable && !P.NonNative && !(P.Flags & TaskFlag(tfShowQueryEdit)) &&
         D.SelectionItems.empty();
}

void BuildNativeTaskDialogConfig(const TTaskDialog& D, const TTaskDialogParams& P, TNativeTaskDialogConfig& Out) {
  // Config points into Out's own Texts and Buttons, so Out must stay where it is, uncopied and
  // unmoved, as long as Config is in use.
  Out = TNativeTaskDialogConfig();
  // Every text the configuration points to lives in Out.Texts (reserved: no reallocation).
  Out.Texts.reserve(16 + SplitTaskDialogLines(D.CustomButtons).size() + SplitTaskDialogLines(D.RadioButtons).size());
  auto KeepAs = [&](const std::wstring& S, bool Plain) -> const wchar_t* {
    // An empty text becomes a null pointer, which leaves that element out of the system's dialog.
    if (S.empty()) return nullptr;
    Out.Texts.push_back(Plain ? S : UnescapeTaskDialogText(S));
    return Out.Texts.back().c_str();
  };
  // Keep always unescapes (verification, expand control texts, button lines); KeepText unescapes
  // only when PlainTexts is false.
  auto Keep = [&](const std::wstring& S) { return KeepAs(S, false); };
  auto KeepText = [&](const std::wstring& S) { return KeepAs(S, D.PlainTexts); };
  TASKDIALOGCONFIG& C = Out.Config;
  C.cbSize = sizeof(C);
  C.hwndParent = P.ParentWindow;
  C.pszWindowTitle = KeepText(D.WindowTitle);
  C.pszMainInstruction = KeepText(D.MainInstruction);
  C.pszContent = KeepText(D.Content);
  C.pszVerificationText = Keep(D.VerificationText);
  C.pszExpandedInformation = KeepText(D.ExpandedInfo);
  C.pszExpandedControlText = Keep(D.ExpandedControlText);
  C.pszCollapsedControlText = Keep(D.CollapsedControlText);
  C.pszFooter = KeepText(D.FooterText);
  C.dwCommonButtons = P.CommonButtons;
  // A kind above 6 is treated as kind 6.
  C.pszMainIcon = MAKEINTRESOURCEW(NativeMainIcons[std::min<int>(P.MainIcon, 6)]);
  C.pszFooterIcon = MAKEINTRESOURCEW(NativeFooterIcons[std::min<int>(P.FooterIcon, 6)]);
  C.nDefaultButton = P.DefaultButton;
  C.nDefaultRadioButton = P.DefaultRadio;
  C.cxWidth = static_cast<UINT>(P.Width);
  auto Custom = SplitTaskDialogLines(D.CustomButtons);
  auto Radios = SplitTaskDialogLines(D.RadioButtons);
  // Custom ids start at 100 and radio ids at 200, all in one vector with the custom ones first:
  // two custom and three radio lines give ids 100, 101, 200, 201, 202, and the radio array starts
  // at data() + 2.
  for (size_t i = 0; i < Custom.size(); ++i)
    Out.Buttons.push_back({static_cast<int>(tdrFirstCustom + i), Keep(Custom[i])});
  for (size_t i = 0; i < Radios.size(); ++i)
    Out.Buttons.push_back({static_cast<int>(tdrFirstRadio + i), Keep(Radios[i])});
  Out.CustomCount = static_cast<int>(Custom.size());
  Out.RadioCount = static_cast<int>(Radios.size());
  // With a count of zero, the count and pointer stay null from the reset at the top.
  if (Out.CustomCount) {
    C.cButtons = static_cast<UINT>(Out.CustomCount);
    C.pButtons = Out.Buttons.data();
  }
  if (Out.RadioCount) {
    C.cRadioButtons = static_cast<UINT>(Out.RadioCount);
    C.pRadioButtons = Out.Buttons.data() + Out.CustomCount;
  }
  // Keeps bits 0-15, the system's flags, and drops the emulation's query bits 17 and 18.
  TTaskDialogFlags F = P.Flags & 0xFFFF;
  // The checked flag is set only when there is a verification text to carry it.
  if (!D.VerificationText.empty() && D.VerificationChecked) F |= TaskFlag(tfVerificationFlagChecked);
  // A lone OK with no custom buttons may be cancelled (Esc or the close box), as in the emulation,
  // where that OK also acts as the cancel button.
  if (Out.CustomCount == 0 && P.CommonButtons == cbOK) F |= TaskFlag(tfAllowDialogCancellation);
  C.dwFlags = F;
  C.pfCallback = NativeCallback;
}

namespace {

// DT_CALCRECT with DT_WORDBREAK only measures: it returns the height of the text wrapped at Width
// in the given font on a screen DC, and draws nothing.
int TextHeight(TFont& Font, const std::wstring& Text, int Width) {
  TWindowDC DC(nullptr);
  TSelectObject Selected(DC.get(), Font.Handle());
  RECT R{0, 0, Width, 0};
  DrawTextW(DC.get(), Text.c_str(), static_cast<int>(Text.size()), &R, DT_CALCRECT | DT_WORDBREAK);
  return R.bottom - R.top;
}

int TextWidth(TFont& Font, const std::wstring& Text) { return ScreenTextExtent(Font, Text).cx; }

// Removes every '&', so "&&" vanishes as well; captions are shown and measured without accelerator
// marks.
std::wstring StripAmpersand(const std::wstring& S) { return ReplaceStr(S, L"&", L""); }

// Brightness from 0 (black) to 1 (white).
double Luma(TColor C) {
  COLORREF R = ColorToRGB(C);
  // Weights 0.299, 0.587 and 0.114 over 255: white gives 1.0, black 0.0, RGB(128,128,128) about
  // 0.502.
  return (0.299 * GetRValue(R) + 0.587 * GetGValue(R) + 0.114 * GetBValue(R)) / 255.0;
}

// Readable needs a brightness gap of at least 0.4: black on white (1.0) passes, mid grey on white
// (about 0.498) passes, silver RGB(192,192,192) on white (about 0.247) fails.
bool Readable(TColor Text, TColor Back) { return std::abs(Luma(Text) - Luma(Back)) >= 0.4; }

// The colours of the dialog: the upper panel takes background and texts from the skin's button,
// the lower area (button row, verification box, footer) from the skin's panel. A skin that
// leaves a background unset, or whose two colours would be hard to tell apart, gets the system's
// plain colours for that area, so that text never sits light on white or dark on black.
struct TEmulatedColours {
  TColor Back, Instruction, Text;
  TColor LowerBack, LowerText;
};

TEmulatedColours EmulatedColours(bool ClassicStyle) {
  const TColor Plain = ClassicStyle ? clBtnFace : clWhite;
  // With system colours the backgrounds are the plain ones, but the upper text colours are still
  // read from the skin and then checked against the background.
  const bool System = CurrentSkin().UsesSystemColors();
  TEmulatedColours C;
  C.Back = System ? Plain : SkinBodyColor(skncButton, sknsNormal, Plain);
  C.Text = SkinTextColor(skncButton, sknsNormal);
  C.Instruction = SkinTextColor(skncButton, sknsHotTrack);
  if (!Readable(C.Text, C.Back)) {
    C.Back = Plain;
    C.Text = clWindowText;
  }
  // The fallback is the body text, which was already checked, or reset, against the same
  // background.
  if (!Readable(C.Instruction, C.Back)) C.Instruction = C.Text;
  C.LowerBack = System ? cl3DLight : SkinBodyColor(skncPanel, sknsNormal, cl3DLight);
  C.LowerText = System ? clWindowText : SkinTextColor(skncPanel, sknsNormal);
  if (!Readable(C.LowerText, C.LowerBack)) {
    C.LowerBack = cl3DLight;
    C.LowerText = clWindowText;
  }
  return C;
}

// The emulated dialog, laid out as the system's: icon, texts, command links, radio buttons,
// the query edit or selection combo, a row of buttons, the verification box and the footer.
int ExecuteEmulated(TTaskDialog& D, const TTaskDialogParams& P) {
  // Every control is created with the form as owner; the form itself is freed by the unique_ptr
  // when this function returns.
  auto Form = std::make_unique<TForm>(&Application);
  Form->SetName(L"TaskDialogForm");
  Form->SetBorderStyle(bsDialog);
  Form->SetBorderIcons(0);
  Form->SetPosition(poScreenCenter);
  const TEmulatedColours Colours = EmulatedColours(P.ClassicStyle);
  Form->SetColor(Colours.LowerBack);
  if (!P.ClassicStyle) Form->Font().Assign(TaskDialogFont());
  // Because the height is negative, B - 4 gives a larger font and 6 - B a positive row height:
  // with B = -12 the instruction uses -16 and each radio row is 18 pixels.
  const int B = Form->Font().Height();  // negative
  const int M = P.ClassicStyle ? 10 : 24;
  TFont& F = Form->Font();

  // An explicit Width wins; otherwise 480 when the instruction or content measures over 300 pixels
  // on one line or the custom button text is longer than 40 characters, else 420.
  int W = P.Width;
  if (W <= 0)
    W = (TextWidth(F, D.MainInstruction) > 300 || TextWidth(F, D.Content) > 300 || D.CustomButtons.size() > 40) ? 480
                                                                                                                : 420;
  // Provisional height; the form's final height is set from Y once everything is placed.
  Form->SetClientSize(W, 200);
  Form->SetCaption(D.WindowTitle);

  auto* Panel = new TPanel(Form.get());
  Panel->SetName(L"Pnl");
  Panel->SetParent(Form.get());
  Panel->SetBevelOuter(bvNone);
  Panel->SetShowCaption(false);
  Panel->SetBounds(0, 0, W, 200);
  Panel->SetColor(Colours.Back);

  // X is the left edge and Y the top of the next control in the upper panel.
  int X, Y;
  int IconBottom = 0;
  // A kind beyond the table counts as the last one, as in the system's dialog.
  if (const int MainIcon = EmulatedIcons[std::min<int>(P.MainIcon, 6)]) {
    // With no module handle, LoadIconW loads the system icon with that id.
    HICON H = LoadIconW(nullptr, MAKEINTRESOURCEW(MainIcon));
    auto* Img = new TImage(Form.get());
    Img->SetName(L"MainIcon");
    Img->SetParent(Panel);
    Img->Picture().Icon().SetHandle(H, false);
    int IW = GetSystemMetrics(SM_CXICON), IH = GetSystemMetrics(SM_CYICON);
    Img->SetBounds(M, M, IW, IH);
    // The text column starts right of the icon with a margin on either side: a 32-pixel icon with
    // M = 24 gives X = 80.
    X = IW + 2 * M;
    Y = M + (P.ClassicStyle ? 8 : 0);
    // IconBottom later decides where the footer bevel starts.
    IconBottom = M + IH;
  } else {
    X = Y = P.ClassicStyle ? 10 : 48;
  }

  // Each label is as wide as the space right of X less 8, is as tall as its wrapped text, and
  // moves Y down by that height plus 16; ShowAccelChar off keeps '&' literal.
  auto AddLabel = [&](const std::wstring& Text, int Height, bool Bold, const wchar_t* Name) {
    auto* L = new TLabel(Form.get());
    L->SetName(Name);
    L->SetParent(Panel);
    L->SetAutoSize(false);
    L->SetWordWrap(true);
    L->SetShowAccelChar(false);
    L->Font().Assign(F);
    L->Font().SetHeight(Height);
    if (Bold) L->Font().SetStyle(fsBold);
    std::wstring T = D.PlainTexts ? Text : UnescapeTaskDialogText(Text);
    L->SetCaption(T);
    int H = TextHeight(L->Font(), T, W - X - 8);
    L->SetBounds(X, Y, W - X - 8, H);
    Y += H + 16;
    return L;
  };
  if (!D.MainInstruction.empty()) {
    // Only the classic style makes the instruction bold; its font is 2 (classic) or 4 (otherwise)
    // units larger than the body.
    auto* L = AddLabel(D.MainInstruction, P.ClassicStyle ? B - 2 : B - 4, P.ClassicStyle, L"Instruction");
    L->Font().SetColor(P.ClassicStyle ? Colours.Text : Colours.Instruction);
  }
  if (!D.Content.empty()) AddLabel(D.Content, B, false, L"ContentLabel")->Font().SetColor(Colours.Text);
  if (!D.ExpandedInfo.empty()) AddLabel(D.ExpandedInfo, B, false, L"ExpandedLabel")->Font().SetColor(Colours.Text);

  auto Custom = SplitTaskDialogLines(D.CustomButtons);
  // Command links need both the flag and at least one custom button; without the flag, the custom
  // buttons join the bottom row instead.
  const bool Links = (P.Flags & TaskFlag(tfUseCommandLinks)) && !Custom.empty();
  TButton* DefaultBtn = nullptr;
  if (Links) {
    Y += 8;
    for (size_t i = 0; i < Custom.size(); ++i) {
      std::wstring Line = Custom[i];
      std::wstring Cap = Line, Note;
      // A literal backslash-n splits the caption from a note shown as the hint: "Save\\nKeeps the
      // file" gives caption "Save" and hint "Keeps the file".
      size_t Esc = Line.find(L"\\n");
      if (Esc != std::wstring::npos) {
        Cap = Line.substr(0, Esc);
        Note = UnescapeTaskDialogText(Line.substr(Esc + 2));
      }
      auto* Btn = new TButton(Form.get());
      Btn->SetName(L"Link" + std::to_wstring(i));
      Btn->SetParent(Panel);
      Btn->Font().Assign(F);
      Btn->Font().SetHeight(P.ClassicStyle ? B - 2 : B - 3);
      if (P.ClassicStyle) Btn->Font().SetStyle(fsBold);
      Btn->SetCaption(Cap);
      Btn->SetHint(Note);
      Btn->SetShowHint(!Note.empty());
      // ShowModal returns 100 + i when this link is pressed.
      Btn->ModalResult = tdrFirstCustom + static_cast<int>(i);
      Btn->SetBounds(X, Y, W - X - (P.ClassicStyle ? 10 : 16), 40);
      if (Btn->ModalResult == P.DefaultButton) DefaultBtn = Btn;
      Y += 40 + 2;
    }
    Y += 24;
  }

  std::vector<TRadioButton*> Radios;
  auto RadioLines = SplitTaskDialogLines(D.RadioButtons);
  if (!RadioLines.empty()) {
    for (size_t i = 0; i < RadioLines.size(); ++i) {
      std::wstring Line = RadioLines[i], Cap = Line, Note;
      size_t Esc = Line.find(L"\\n");
      if (Esc != std::wstring::npos) {
        Cap = Line.substr(0, Esc);
        Note = UnescapeTaskDialogText(Line.substr(Esc + 2));
      }
      auto* R = new TRadioButton(Form.get());
      R->SetName(L"Radio" + std::to_wstring(i));
      R->SetParent(Panel);
      R->SetCaption(Cap);
      R->Font().SetColor(Colours.Text);
      R->SetHint(Note);
      R->SetShowHint(!Note.empty());
      // Indented 16 pixels; the row height 6 - B follows the font size.
      R->SetBounds(X + 16, Y, W - 32 - X, 6 - B);
      // The first radio is always checked, and so is the one whose id 200 + i equals DefaultRadio.
      bool Check = (i == 0) || (tdrFirstRadio + static_cast<int>(i) == P.DefaultRadio);
      if (Check) R->SetChecked(true);
      Radios.push_back(R);
      Y += 6 - B;
    }
    Y += 24;
  }

  TComboBox* Combo = nullptr;
  TEdit* Edit = nullptr;
  // The query flag makes the combo editable; otherwise it is a fixed list. QueryText selects a
  // matching item, and an editable combo with no match shows QueryText as typed text.
  if (!D.SelectionItems.empty()) {
    Combo = new TComboBox(Form.get());
    Combo->SetName(L"Selection");
    Combo->SetParent(Panel);
    Combo->SetStyle((P.Flags & TaskFlag(tfShowQueryEdit)) ? csDropDown : csDropDownList);
    for (const auto& L : SplitTaskDialogLines(D.SelectionItems)) Combo->Items().Add(L);
    Combo->SetBounds(X, Y, W - 32 - X, 22);
    Combo->SetItemIndex(Combo->Items().IndexOf(D.QueryText));
    if (Combo->ItemIndex() < 0 && Combo->Style() == csDropDown) Combo->SetText(D.QueryText);
    Y += 42;
  } else if (P.Flags & TaskFlag(tfShowQueryEdit)) {
    Edit = new TEdit(Form.get());
    Edit->SetName(L"QueryEdit");
    Edit->SetParent(Panel);
    Edit->SetBounds(X, Y, W - 16 - X, 22);
    Edit->SetText(D.QueryText);
    if (P.Flags & TaskFlag(tfMaskQueryEdit)) Edit->SetPasswordChar(L'*');
    ApplyThemeToControl(Edit);
    Y += 42;
  }
  // The panel ends below the last upper control; everything below it shows the form's lower
  // background.
  Panel->SetHeight(Y);

  int R = 0;
  // There is a bottom row when there are common buttons, a verification text, or custom buttons
  // not shown as links.
  const bool Row = P.CommonButtons != 0 || !D.VerificationText.empty() || (!Custom.empty() && !Links);
  if (Row) {
    Y += 16;
    R = W;
    // Buttons are placed right to left from R = W, each 52 pixels wider than its caption; when the
    // next left edge would fall below X / 2, the button starts a new row 32 pixels lower. With W =
    // 420, X = 80 and 100-pixel buttons, R goes 320, 220, 120, then 20 < 40 wraps back to 320.
    auto AddButton = [&](const std::wstring& Caption, int Result) {
      std::wstring Cap = StripAmpersand(Caption);
      int BW = TextWidth(F, Cap) + 52;
      R -= BW;
      if (R < X / 2) {
        R = W - BW;
        Y += 32;
      }
      auto* Btn = new TButton(Form.get());
      Btn->SetName(L"Button" + std::to_wstring(Result));
      Btn->SetParent(Form.get());
      Btn->SetCaption(Cap);
      Btn->ModalResult = Result;
      Btn->SetBounds(R, Y, P.ClassicStyle ? BW - 10 : BW - 12, P.ClassicStyle ? 22 : 28);
      // OK is the default button, and when it is the only common button it is also the cancel
      // button, so Esc returns tdrOK.
      if (Result == tdrOK) {
        Btn->SetDefault(true);
        if (P.CommonButtons == cbOK) Btn->SetCancel(true);
      }
      if (Result == tdrCancel) Btn->SetCancel(true);
      if (Result == P.DefaultButton) DefaultBtn = Btn;
    };
    // Custom buttons are added last to first, then common ones in this table's order; since each
    // lands left of the previous one, the row reads left to right as OK, Yes, No, Cancel, Retry,
    // Close, then the custom buttons in list order.
    if (!Links)
      for (size_t i = Custom.size(); i-- > 0;) AddButton(Custom[i], tdrFirstCustom + static_cast<int>(i));
    struct {
      TTaskDialogCommonButtons Bit;
      const wchar_t* Caption;
      int Result;
    } const Common[] = {{cbClose, L"&Close", tdrClose},   {cbRetry, L"&Retry", tdrRetry},
                        {cbCancel, L"Cancel", tdrCancel}, {cbNo, L"&No", tdrNo},
                        {cbYes, L"&Yes", tdrYes},         {cbOK, L"OK", tdrOK}};
    for (const auto& C : Common)
      if (P.CommonButtons & C.Bit) AddButton(C.Caption, C.Result);
  }

  TCheckBox* Verify = nullptr;
  if (!D.VerificationText.empty()) {
    // The check box shares the last button row when its text fits between X and the leftmost
    // button (R); otherwise it goes on a new row 32 pixels lower with the full width.
    if (TextWidth(F, D.VerificationText) + X + 16 > R) {
      Y += 32;
      R = W;
    }
    Verify = new TCheckBox(Form.get());
    Verify->SetName(L"Verification");
    Verify->SetParent(Form.get());
    Verify->SetCaption(UnescapeTaskDialogText(D.VerificationText));
    Verify->Font().SetColor(Colours.LowerText);
    Verify->SetBounds(X, Y, R - X, 24);
    Verify->SetChecked(D.VerificationChecked != 0);
    Y += 36;
  } else if (Row) {
    Y += 36;
  }

  if (!D.FooterText.empty()) {
    if (Row) {
      // The separator starts at the text column when the main icon reaches below it, else near the
      // left edge.
      int Left = IconBottom > Y ? X : 2;
      auto* Bevel = new TPanel(Form.get());
      Bevel->SetName(L"FooterBevel");
      Bevel->SetParent(Form.get());
      Bevel->SetBevelOuter(bvLowered);
      Bevel->SetShowCaption(false);
      Bevel->SetBounds(Left, Y, W - Left - 2, 2);
      Y += 16;
    } else {
      Y += 16;
    }
    int FooterIcon = EmulatedIcons[std::min<int>(P.FooterIcon, 6)];
    if (P.FooterIcon == tiNotUsed) FooterIcon = 32517;  // the shield in the footer
    if (FooterIcon) {
      HICON H = LoadIconW(nullptr, MAKEINTRESOURCEW(FooterIcon));
      // The footer icon is drawn at half the system icon size on a bitmap filled with the form's
      // colour.
      int IW = GetSystemMetrics(SM_CXICON) / 2, IH = GetSystemMetrics(SM_CYICON) / 2;
      auto* Img = new TImage(Form.get());
      Img->SetName(L"FooterIcon");
      Img->SetParent(Form.get());
      TBitmap& Bmp = Img->Picture().Bitmap();
      Bmp.SetSize(IW, IH);
      Bmp.Canvas().Brush().SetColor(Form->Color());
      Bmp.Canvas().FillRect(RECT{0, 0, IW, IH});
      DrawIconEx(Bmp.Canvas().Handle(), 0, 0, H, IW, IH, 0, nullptr, DI_NORMAL);
      Img->SetBounds(24, Y, IW, IH);
      X = IW + 40;
    } else {
      X = 24;
    }
    auto* L = new TLabel(Form.get());
    L->SetName(L"FooterLabel");
    L->SetParent(Form.get());
    L->SetAutoSize(false);
    L->SetWordWrap(true);
    L->SetShowAccelChar(false);
    L->Font().SetColor(Colours.LowerText);
    std::wstring T = D.PlainTexts ? D.FooterText : UnescapeTaskDialogText(D.FooterText);
    L->SetCaption(T);
    // The wrap width matches the label's width, so the measured height fits the caption.
    int H = TextHeight(F, T, W - X - 8);
    L->SetBounds(X, Y, W - X - 8, H);
    Y += H + 16;
  }

  Form->SetClientSize(W, Y);
  // Focus goes to the default button if one was matched, else to the edit, else to the combo.
  if (DefaultBtn)
    Form->SetActiveControl(DefaultBtn);
  else if (Edit)
    Form->SetActiveControl(Edit);
  else if (Combo)
    Form->SetActiveControl(Combo);

  TForm* Raw = Form.get();
  // Once shown, the form's handle is registered with the form itself, so the hook gets Native
  // false.
  Form->OnShow = [Raw](TObject*) { NoticeShown(Raw->Handle(), Raw); };
  int Result = Form->ShowModal();
  // Drops the entry if the dialog closed before its timer fired, since the handle goes with the
  // form.
  if (Form->HandleAllocated()) PendingShown.erase(Form->Handle());
  if (Combo) {
    // The combo's index is -1 when an editable combo holds typed text that matches no item.
    D.SelectionResult = Combo->ItemIndex();
    D.QueryText = Combo->Text();
  } else if (Edit) {
    D.QueryText = Edit->Text();
  }
  // The emulation writes -1 when checked and 0 when not.
  if (Verify) D.VerificationChecked = Verify->Checked() ? -1 : 0;
  // 200 + the index of the checked radio, or 0 when none is checked; if several are checked, the
  // last one counts.
  D.RadioResult = 0;
  for (size_t i = 0; i < Radios.size(); ++i)
    if (Radios[i]->Checked()) D.RadioResult = tdrFirstRadio + static_cast<int>(i);
  return Result;
}

}  // namespace

int TTaskDialog::Execute(TTaskDialogCommonButtons CommonButtons, int DefaultButton, TTaskDialogFlags Flags,
                         TTaskDialogIcon MainIcon, TTaskDialogFooterIcon FooterIcon, int DefaultRadio, int Width,
                         HWND ParentWindow, bool NonNative, bool ClassicStyle) {
  TTaskDialogParams P{CommonButtons, DefaultButton, Flags,        MainIcon,  FooterIcon,
                      DefaultRadio,  Width,         ParentWindow, NonNative, ClassicStyle};
  // Preparation runs before the executor seam, so a test executor sees the filled-in defaults and
  // parent.
  PrepareTaskDialog(*this, P);
  if (TaskDialogExecutor) return TaskDialogExecutor(*this, P);
  if (UsesNativeTaskDialog(*this, P)) {
    TNativeTaskDialogConfig Cfg;
    BuildNativeTaskDialogConfig(*this, P, Cfg);
    int Button = 0, Radio = 0;
    BOOL Checked = FALSE;
    HRESULT Hr = TaskDialogIndirectAvailable(&Cfg.Config, &Button, &Radio, &Checked);
    // Without a display the system's dialog returns at once without a button: use ours.
    if (SUCCEEDED(Hr) && Button > 0) {
      RadioResult = Radio;
      // The system's path writes 1 or 0 here.
      VerificationChecked = Checked ? 1 : 0;
      return Button;
    }
  }
  // Also reached when the system's dialog is not allowed, when its call fails, or when it returns
  // no button.
  return ExecuteEmulated(*this, P);
}
