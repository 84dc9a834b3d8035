/*
 * Wraps the Scintilla frame as the viewer's source-view display. The constructor builds the frame
 * hidden and applies the viewer settings, then clears the language list and loads the shared
 * highlighter file and the skin's colours through ReloadScintillaStyles. Open and OpenWithLanguage
 * load a file, then its language's styles file from the Lexers folder. The other members pass the
 * frame's state and the editor's messages through to the viewer's text tools, ExportHTML writes
 * the styled text as a page, and the factory yields no display when building the frame throws.
 */
#include "viewer/sourceview/SourceViewDisplay.h"

#include <algorithm>
#include <map>
#include <set>

#include "foundation/common/QZCommons.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "platform/rtl/SysUtils.h"
#include "viewer/frame/frmViewer.h"
#include "viewer/scintilla/SciLanguageManager.h"
#include "viewer/sourceview/frmDSci.h"
#include "viewer/sourceview/SciViewRules.h"

namespace {

std::wstring ExeFolder() {
  wchar_t Buf[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameW(nullptr, Buf, static_cast<DWORD>(std::size(Buf)));
  return ExtractFilePath(std::wstring(Buf, n));
}

// A colour between two others: Weight parts of B in 256.
TColor Blend(TColor A, TColor B, int Weight) {
  // Each channel moves Weight/256 of the way from A to B, truncated: white towards black with
  // weight 20 gives 255 + (−255 × 20 ÷ 256) = 255 − 19 = 236.
  const COLORREF a = ColorToRGB(A), b = ColorToRGB(B);
  auto mix = [&](int Shift) {
    const int x = (a >> Shift) & 0xFF, y = (b >> Shift) & 0xFF;
    return static_cast<COLORREF>((x + (y - x) * Weight / 256) & 0xFF) << Shift;
  };
  return static_cast<TColor>(mix(0) | mix(8) | mix(16));
}

// A language's styles file in the Lexers folder; empty (nothing is read) for a name that is no
// plain file name.
std::wstring LanguageStylesFile(const std::wstring& Language) {
  const std::wstring Name = SciLanguageFileName(UTF8Encode(Language));
  return Name.empty() ? std::wstring() : LexersFolder() + Name;
}

}  // namespace

std::wstring LexersFolder() {
  return (ProgramFolder.empty() ? ExeFolder() : IncludeTrailingPathDelimiter(ProgramFolder)) + L"Lexers\\";
}

TSourceViewDisplay::TSourceViewDisplay(TWinControl* Parent) : FFrame(new TfrmScintilla(Parent, Parent)) {
  FFrame->SetAlign(alClient);
  FFrame->SetVisible(false);
  FFrame->editor->SetWrapVisualFlags(SC_WRAPVISUALFLAG_START);
  TFrmViewerIni* Ini = ViewerIni();
  if (Ini) {
    FFrame->editor->Font().SetName(Ini->ViANSIFontName);
    FFrame->editor->Font().SetSize(Ini->ViANSIFontSize);
  }
  // The minimap's panel grows with an interface font larger than the 9 points it is laid out for.
  if (ViewerFontsScaled(GUIFontSize, Screen.PixelsPerInch()))
    FFrame->SetDocumentMapWidth(MulDiv(FFrame->DocumentMapPanel()->Parent()->Width(), GUIFontSize, 9));
  // The language list is emptied before the shared highlighter file is read, so the only languages
  // are those from files loaded afterwards.
  FFrame->editor->LanguageManager().Languages() = TSciLanguageList{};
  ReloadScintillaStyles();
  if (Ini) {
    FFrame->SetMinimapOnRight(Ini->ViShowMinimapOnRight);
    FFrame->SetMinimapVisible(Ini->ViShowMinimapOnCodeView);
    FFrame->SetShowNonPrintable(Ini->ViTextPrintNonVisible);
    FFrame->editor->SetWordWrap(Ini->ViTextWrap ? sciWrap : sciNoWrap);
  }
  FFrame->OnScintillaUpdateUI = [this](TObject*) {
    if (OnUpdateUI) OnUpdateUI();
  };
  // The frame's popup menu is the editor's: the editor's own menu (undo, cut, paste ...) offers
  // what a read-only view cannot do.
  FFrame->editor->SPerform(SCI_USEPOPUP, SC_POPUP_NEVER, 0);
  FFrame->editor->OnContextPopup = [this](TObject*, POINT P, bool& Handled) {
    // Scintilla gives P in the editor's client coordinates, while Popup wants screen ones. Setting
    // Handled keeps a default menu from following. Without a frame menu nothing is shown, and
    // Handled stays as it was.
    TPopupMenu* Menu = FFrame->PopupMenu();
    if (!Menu) return;
    ::ClientToScreen(FFrame->editor->Handle(), &P);
    Menu->SetPopupComponent(FFrame->editor);
    Menu->Popup(P.x, P.y);
    Handled = true;
  };
  // Closing the minimap with its own button turns the setting off, so later views open without it.
  FFrame->OnCloseMinimap = [](TObject*) {
    if (TFrmViewerIni* I = ViewerIni()) I->ViShowMinimapOnCodeView = false;
  };
}

TControl* TSourceViewDisplay::Control() { return FFrame; }

void TSourceViewDisplay::ReloadScintillaStyles() {
  FFrame->ClearStyles();
  FFrame->SetStyles(LexersFolder() + SciSharedHighlighterFile);
  const TColor Back = GetThemeColor(1, false), Fore = GetThemeColor(0, false);
  FFrame->SetColorBackGround(Back);
  FFrame->SetColorForeGround(Fore);
  FFrame->SetColorBackGroundSel(GetThemeColor(3, false));
  FFrame->SetColorForeGroundSel(GetThemeColor(2, false));
  // The caret line: a shade of the background towards the text.
  FFrame->SetColorBackGroundFoc(Blend(Back, Fore, 20));
  FFrame->SetColorForeGroundFoc(Fore);
  // Inversion is judged from the background just set, and the language's file is asked for only
  // after that, so its style items pass through AdaptStyleColors with this judgement.
  FFrame->EvaluateIfColorsNeedInversion();
  if (FFrame->CurrentLanguage() != L"null") FFrame->SetStyles(LanguageStylesFile(FFrame->CurrentLanguage()));
}

bool TSourceViewDisplay::Open(const std::wstring& FileName) {
  // A file is taken only when at least one highlighter fits its name and it is no larger than
  // SourceViewMaxFileSize; returning false leaves the frame hidden and untouched.
  auto Fits = FFrame->getAllHighlighterByFileName(FileName);
  if (!Fits || Fits->Count() == 0) return false;
  if (GetFileSizeByName(FileName, true) > SourceViewMaxFileSize) return false;
  // A non-null encoding here spares OpenFile its own detection from the stream.
  const TEncoding* Encoding = DetectFileEncoding(FileName);
  FFrame->SetVisible(true);
  FFrame->OpenFile(FileName, Encoding);
  if (TFrmViewerIni* Ini = ViewerIni()) FFrame->editor->SetWordWrap(Ini->ViTextWrap ? sciWrap : sciNoWrap);
  try {
    FFrame->SetStyles(LanguageStylesFile(FFrame->CurrentLanguage()));
  } catch (const Exception&) {
    // A damaged highlighter file leaves the language with the styles it had: the text shows.
  }
  return true;
}

void TSourceViewDisplay::Close() {
  // A read-only Scintilla document ignores ClearAll, so it is made writable for the clearing and
  // read-only again afterwards.
  FFrame->editor->SetReadOnly(false);
  FFrame->editor->ClearAll();
  FFrame->editor->SetReadOnly(true);
}

HWND TSourceViewDisplay::EditorWindow() { return FFrame->editor->Handle(); }

std::intptr_t TSourceViewDisplay::Send(UINT Msg, std::uintptr_t W, std::intptr_t L) {
  return FFrame->editor->SPerform(Msg, W, L);
}

std::wstring TSourceViewDisplay::EncodingCaption() {
  // Pointers are compared with the shared encoding instances; any other encoding, or none, is
  // captioned ANSI.
  const TEncoding* E = FFrame->CodePage();
  if (E == TEncoding::Unicode()) return L" - Unicode (LE)";
  if (E == TEncoding::BigEndianUnicode()) return L" - Unicode (BE)";
  if (E == TEncoding::UTF8()) return L" - UTF8";
  return L" - ANSI";
}

bool TSourceViewDisplay::EncodingIsUTF8() { return FFrame->CodePage() == TEncoding::UTF8(); }

bool TSourceViewDisplay::EncodingIsUTF16() {
  return FFrame->CodePage() == TEncoding::Unicode() || FFrame->CodePage() == TEncoding::BigEndianUnicode();
}

std::wstring TSourceViewDisplay::CurrentLanguage() { return FFrame->CurrentLanguage(); }

std::wstring TSourceViewDisplay::LanguageExtensions() { return FFrame->CurrentExtensions(); }

std::vector<std::wstring> TSourceViewDisplay::FileLexers() {
  std::vector<std::wstring> R;
  // Duplicates are dropped case-sensitively and the frame's order is kept, so the first entry is
  // still the one the frame picked for the file.
  if (TStringList* L = FFrame->LexerForMask())
    for (int i = 0; i < L->Count(); ++i)
      if (std::find(R.begin(), R.end(), L->Strings(i)) == R.end()) R.push_back(L->Strings(i));
  return R;
}

std::vector<std::wstring> TSourceViewDisplay::AllLexers() {
  // The case-insensitive comparator both sorts the names and merges those that differ only in
  // case, keeping the first one inserted; the 'null' language is never listed.
  std::set<std::wstring, bool (*)(const std::wstring&, const std::wstring&)> Names(
      [](const std::wstring& A, const std::wstring& B) { return _wcsicmp(A.c_str(), B.c_str()) < 0; });
  for (const auto& E : FFrame->editor->LanguageManager().Languages().Extensions)
    if (E.Language != "null") Names.insert(UTF8ToString(E.Language));
  return {Names.begin(), Names.end()};
}

bool TSourceViewDisplay::OpenWithLanguage(const std::wstring& FileName, const std::wstring& Language) {
  // Unlike Open, no highlighter has to fit the name: only existence and the size limit are
  // checked, and the caller's Language is set before its styles file is read.
  if (!FileExists(FileName) || GetFileSizeByName(FileName, true) > SourceViewMaxFileSize) return false;
  FFrame->SetVisible(true);
  FFrame->OpenFile(FileName, DetectFileEncoding(FileName));
  FFrame->SetCurrentLanguage(Language);
  try {
    FFrame->SetStyles(LanguageStylesFile(Language));
  } catch (const Exception&) {
    // As in Open: the text shows with the styles there are.
  }
  FFrame->SetCurrentLanguage(Language);
  return true;
}

void TSourceViewDisplay::SetMinimapVisible(bool Visible) { FFrame->SetMinimapVisible(Visible); }

bool TSourceViewDisplay::MinimapVisible() { return FFrame->MinimapVisible(); }

void TSourceViewDisplay::SetWrap(bool Wrap) { FFrame->editor->SetWordWrap(Wrap ? sciWrap : sciNoWrap); }

void TSourceViewDisplay::SetShowNonPrintable(bool Show) { FFrame->SetShowNonPrintable(Show); }

namespace {

std::string HtmlColor(std::intptr_t Rgb) {
  // Scintilla colours keep red in the low byte, while the page wants #RRGGBB, so 0x0000FF prints
  // as #FF0000. Eight bytes hold '#', six digits and the terminator.
  char B[8];
  snprintf(B, sizeof B, "#%02X%02X%02X", static_cast<unsigned>(Rgb & 0xFF), static_cast<unsigned>((Rgb >> 8) & 0xFF),
           static_cast<unsigned>((Rgb >> 16) & 0xFF));
  return B;
}

void HtmlEscape(std::string& Out, char C) {
  switch (C) {
    case '<': Out += "&lt;"; break;
    case '>': Out += "&gt;"; break;
    case '&': Out += "&amp;"; break;
    case '"': Out += "&quot;"; break;
    // Carriage returns are dropped, so CRLF line ends become LF inside the page.
    case '\r': break;
    default: Out += C;
  }
}

}  // namespace

bool TSourceViewDisplay::ExportHTML(const std::wstring& FileName, const std::wstring& Title) {
  HWND W = EditorWindow();
  auto Send = [W](UINT M, WPARAM A = 0, LPARAM B = 0) { return SendMessageW(W, M, A, B); };
  const std::intptr_t Length = Send(SCI_GETLENGTH);
  // Styling the whole document first gives every byte its final style before SCI_GETSTYLEAT reads
  // them.
  Send(SCI_COLOURISE, 0, -1);
  const char* Text = reinterpret_cast<const char*>(Send(SCI_GETCHARACTERPOINTER));
  const bool Utf8 = Send(SCI_GETCODEPAGE) == SC_CP_UTF8;
  std::string Body;
  std::map<int, bool> Used;
  int Style = -1;
  // A span opens at each change of style and closes before the next, so 'a<b' in style 0 becomes
  // <span class="s0">a&lt;b</span>. An empty document gives an empty body and no style rules.
  for (std::intptr_t i = 0; i < Length; ++i) {
    const int S = static_cast<int>(Send(SCI_GETSTYLEAT, static_cast<WPARAM>(i)));
    if (S != Style) {
      if (Style >= 0) Body += "</span>";
      Body += "<span class=\"s" + std::to_string(S) + "\">";
      // The map records each style met and keeps them in number order for the style rules.
      Used[S] = true;
      Style = S;
    }
    HtmlEscape(Body, Text[i]);
  }
  if (Style >= 0) Body += "</span>";
  std::string Css;
  for (const auto& U : Used) {
    const int S = U.first;
    Css += ".s" + std::to_string(S) + " { color: " + HtmlColor(Send(SCI_STYLEGETFORE, S)) +
           "; background: " + HtmlColor(Send(SCI_STYLEGETBACK, S)) + ";" +
           (Send(SCI_STYLEGETBOLD, S) ? " font-weight: bold;" : "") +
           (Send(SCI_STYLEGETITALIC, S) ? " font-style: italic;" : "") + " }\n";
  }
  std::string T;
  for (char C : UTF8Encode(Title)) HtmlEscape(T, C);
  // The declared charset follows the editor's code page: UTF-8, or else the system's ANSI code
  // page by number.
  const std::string Page = std::string("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"") +
                           (Utf8 ? "utf-8" : "windows-" + std::to_string(GetACP())) + "\">\n<title>" + T +
                           "</title>\n<style>\nbody { background: " + HtmlColor(Send(SCI_STYLEGETBACK, STYLE_DEFAULT)) +
                           "; }\npre { font-family: monospace; }\n" + Css + "</style>\n</head>\n<body>\n<pre>" + Body +
                           "</pre>\n</body>\n</html>\n";
  return WriteFileReplacing(FileName, Page);
}

TViewerDisplayFactory SourceViewDisplayFactory() {
  return [](TWinControl* Parent) -> std::unique_ptr<IViewerDisplay> {
    try {
      return std::make_unique<TSourceViewDisplay>(Parent);
    } catch (const Exception&) {
      // No Scintilla libraries: the frame shows the file in its other text modes.
      return nullptr;
    }
  };
}
