#include "viewer/sourceview/SourceViewDisplay.h"

#include <algorithm>

#include "foundation/QZCommons.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/QuazelbrookSetting.h"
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
  const COLORREF a = ColorToRGB(A), b = ColorToRGB(B);
  auto mix = [&](int Shift) {
    const int x = (a >> Shift) & 0xFF, y = (b >> Shift) & 0xFF;
    return static_cast<COLORREF>((x + (y - x) * Weight / 256) & 0xFF) << Shift;
  };
  return static_cast<TColor>(mix(0) | mix(8) | mix(16));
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
  FFrame->editor->LanguageManager().Languages() = TSciLanguageList{};
  ReloadScintillaStyles();
  if (Ini) {
    FFrame->SetMinimapOnRight(Ini->ViShowMinimapOnRight);
    FFrame->SetMinimapVisible(Ini->ViShowMinimapOnCodeView);
    FFrame->SetShowNonPrintable(Ini->ViTextPrintNonVisible);
    FFrame->editor->SetWordWrap(Ini->ViTextWrap ? sciWrap : sciNoWrap);
  }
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
  FFrame->EvaluateIfColorsNeedInversion();
  if (FFrame->CurrentLanguage() != L"null")
    FFrame->SetStyles(LexersFolder() + SciLanguageFileName(UTF8Encode(FFrame->CurrentLanguage())));
}

bool TSourceViewDisplay::Open(const std::wstring& FileName) {
  auto Fits = FFrame->getAllHighlighterByFileName(FileName);
  if (!Fits || Fits->Count() == 0) return false;
  if (GetFileSizeByName(FileName, true) > SourceViewMaxFileSize) return false;
  const TEncoding* Encoding = DetectFileEncoding(FileName);
  FFrame->SetVisible(true);
  FFrame->OpenFile(FileName, Encoding);
  if (TFrmViewerIni* Ini = ViewerIni()) FFrame->editor->SetWordWrap(Ini->ViTextWrap ? sciWrap : sciNoWrap);
  try {
    FFrame->SetStyles(LexersFolder() + SciLanguageFileName(UTF8Encode(FFrame->CurrentLanguage())));
  } catch (const Exception&) {
    // A damaged highlighter file leaves the language with the styles it had: the text shows.
  }
  return true;
}

void TSourceViewDisplay::Close() {
  FFrame->editor->SetReadOnly(false);
  FFrame->editor->ClearAll();
  FFrame->editor->SetReadOnly(true);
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
