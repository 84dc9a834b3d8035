/*
 * Turns highlighter files into editor settings. LoadFolder reads the shared file and then the
 * folder's other files through LoadFile, which fills FLanguages with a TSciPropertyLoader and
 * merges each file's lexer properties into FProperties. After each file it reapplies the default
 * look and reselects the current language. SelectLanguage sets the lexer, then every stored
 * property, then the keywords and styles. AssignLook copies another manager's state but reapplies
 * only the defaults and styles, never the lexer.
 */
#include "viewer/scintilla/SciLanguageManager.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/FixedPitchFont.h"

namespace {

// Links a marker entry of the "default" section's Markers map to the Scintilla marker number it
// configures; the bookmark uses marker 0.
struct TMarkerSlot {
  const char* Key;
  int Number;
};
const TMarkerSlot kMarkerSlots[] = {
    {"MarkerFoldOpen", SC_MARKNUM_FOLDEROPEN},       {"MarkerFoldClosed", SC_MARKNUM_FOLDER},
    {"MarkerFoldSub", SC_MARKNUM_FOLDERSUB},         {"MarkerFoldTail", SC_MARKNUM_FOLDERTAIL},
    {"MarkerFoldEnd", SC_MARKNUM_FOLDEREND},         {"MarkerFoldOpenMid", SC_MARKNUM_FOLDEROPENMID},
    {"MarkerFoldMidTail", SC_MARKNUM_FOLDERMIDTAIL}, {"MarkerBookmark", 0},
};

}  // namespace

// "/" is removed before the checks, so "c/cpp" becomes "ccpp.ini". An empty name or one of dots
// only ("..") counts as all dots and yields an empty result.
std::wstring SciLanguageFileName(const std::string& Language) {
  std::string name = Language;
  name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
  // The name comes from a highlighter file: one that is a path ("..\..\x", "C:\x") would have
  // a file outside the Lexers folder read. Such a language has no file of its own.
  const bool Dots = name.find_first_not_of('.') == std::string::npos;
  // Any character Windows forbids in a file name, or any control character below 32, also yields
  // no file.
  if (Dots || name.find_first_of("\\:*?\"<>|") != std::string::npos ||
      std::any_of(name.begin(), name.end(), [](char C) { return static_cast<unsigned char>(C) < 32; }))
    return {};
  return UTF8ToString(name) + L".ini";
}

void TSciLanguageManager::LoadFile(const std::wstring& FileName) {
  TSciPropertyLoader loader(FLanguages);
  loader.OnLoadItem = OnLoadItem;
  // Properties are merged, not replaced: a later file overwrites a name it repeats, and names it
  // lacks keep earlier values.
  loader.OnPropertiesLoaded = [this] {
    for (const auto& [name, value] : FLanguages.LexerProperties) FProperties[name] = value;
  };
  loader.LoadFromFile(FileName);
  // Both lists hold only the last file read, so after LoadFolder they describe its final file.
  LastErrors = loader.Errors;
  LastOthers = loader.Others;
  ApplyDefaults();
  // Reselecting applies the new file to the language already shown; before any selection that is
  // the plain-text lexer "null".
  SelectLanguage(FSelected.empty() ? std::string("null") : FSelected);
}

bool TSciLanguageManager::LoadFolder(const std::wstring& Folder, std::vector<std::wstring>& Messages) {
  std::wstring dir = IncludeTrailingPathDelimiter(Folder);
  // The shared file always loads first, so any sorted file that repeats one of its properties
  // overrides it.
  std::vector<std::wstring> files{dir + SciSharedHighlighterFile};
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"*.ini").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    std::vector<std::wstring> names;
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !SameText(fd.cFileName, SciSharedHighlighterFile))
        names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    // Case-insensitive sorting keeps the load order, and so which file wins a repeated property,
    // independent of directory enumeration order.
    std::sort(names.begin(), names.end(),
              [](const std::wstring& A, const std::wstring& B) { return CompareText(A, B) < 0; });
    for (const std::wstring& n : names) files.push_back(dir + n);
  }
  bool all = true;
  for (const std::wstring& f : files) {
    // Only Exception-derived errors are caught and turned into messages; any other exception ends
    // the whole folder load.
    try {
      LoadFile(f);
    } catch (const Exception& E) {
      Messages.push_back(E.Message());
      all = false;
    }
  }
  return all;
}

void TSciLanguageManager::ApplyStyle(int N, const TSciStyleDef& S) {
  TScintillaBase& E = *FEditor;
  if (S.Fore) E.StyleSetFore(N, *S.Fore);
  if (S.Back) E.StyleSetBack(N, *S.Back);
  // Code is shown in columns: a style's face that the system lacks or that is proportional gives
  // way to a fixed-pitch one, as the editor's own font does.
  if (S.Font) E.StyleSetFont(N, UTF8Encode(FixedPitchFontName(UTF8ToString(*S.Font))).c_str());
  // A size of zero or less is ignored and the inherited size stays.
  if (S.Size && *S.Size > 0) E.StyleSetSize(N, *S.Size);
  if (S.Bold) E.StyleSetBold(N, *S.Bold);
  if (S.Italic) E.StyleSetItalic(N, *S.Italic);
  if (S.Underline) E.StyleSetUnderline(N, *S.Underline);
  if (S.EolFilled) E.StyleSetEOLFilled(N, *S.EolFilled);
  if (S.Case) E.StyleSetCase(N, *S.Case);
  if (S.Visible) E.StyleSetVisible(N, *S.Visible);
  if (S.Changeable) E.StyleSetChangeable(N, *S.Changeable);
  if (S.Hotspot) E.StyleSetHotSpot(N, *S.Hotspot);
}

void TSciLanguageManager::ApplyDefaults() {
  TScintillaBase& E = *FEditor;
  const TSciEditorDefaults& D = FLanguages.Defaults;
  ApplyStyle(STYLE_DEFAULT, D.Style);
  // StyleClearAll copies STYLE_DEFAULT into every style, so the default must be set first or all
  // styles would inherit the old look.
  E.StyleClearAll();
  if (D.WordWrap) E.SetWrapMode(*D.WordWrap);
  if (D.WordChars) E.SetWordChars(*D.WordChars);
  if (D.EOLMode) E.SetEOLMode(*D.EOLMode);
  if (D.ClearUndoAfterSave) E.SetClearUndoAfterSave(*D.ClearUndoAfterSave);
  if (D.LineNumbers) {
    E.SetMarginTypeN(0, SC_MARGIN_NUMBER);
    // 32 pixels shows line numbers; false hides the margin with width 0. Gutter works the same
    // with 16.
    E.SetMarginWidthN(0, *D.LineNumbers ? 32 : 0);
  }
  if (D.Gutter) {
    E.SetMarginTypeN(1, SC_MARGIN_SYMBOL);
    E.SetMarginWidthN(1, *D.Gutter ? 16 : 0);
  }
  if (D.CaretFore) E.SetCaretFore(*D.CaretFore);
  if (D.CaretBack) E.SetCaretLineBack(*D.CaretBack);
  if (D.CaretPeriod) E.SetCaretPeriod(*D.CaretPeriod);
  if (D.CaretWidth) E.SetCaretWidth(*D.CaretWidth);
  if (D.CaretLineVisible) E.SetCaretLineVisible(*D.CaretLineVisible);
  if (D.CaretAlpha) E.SetCaretLineBackAlpha(*D.CaretAlpha);
  if (D.EdgeColumn) E.SetEdgeColumn(*D.EdgeColumn);
  if (D.EdgeColor) E.SetEdgeColour(*D.EdgeColor);
  if (D.EdgeMode) E.SetEdgeMode(*D.EdgeMode);
  if (D.SelectForeColor) E.SetSelFore(true, *D.SelectForeColor);
  if (D.SelectBackColor) E.SetSelBack(true, *D.SelectBackColor);
  if (D.SelectAlpha) E.SetSelAlpha(*D.SelectAlpha);
  if (D.FoldMarginHighlightColor) E.SetFoldMarginHiColour(true, *D.FoldMarginHighlightColor);
  if (D.FoldMarginColor) E.SetFoldMarginColour(true, *D.FoldMarginColor);
  if (D.WhitespaceForeColor) E.SetWhitespaceFore(true, *D.WhitespaceForeColor);
  if (D.WhitespaceBackColor) E.SetWhitespaceBack(true, *D.WhitespaceBackColor);
  if (D.ActiveHotspotForeColor) E.SetHotspotActiveFore(true, *D.ActiveHotspotForeColor);
  // SciClNone means no active hotspot background, so the call is skipped and the current setting
  // stays.
  if (D.ActiveHotspotBackColor && *D.ActiveHotspotBackColor != SciClNone)
    E.SetHotspotActiveBack(true, *D.ActiveHotspotBackColor);
  if (D.ActiveHotspotUnderlined) E.SetHotspotActiveUnderline(*D.ActiveHotspotUnderlined);
  if (D.ActiveHotspotSingleLine) E.SetHotspotSingleLine(*D.ActiveHotspotSingleLine);
  if (D.CodeFolding) E.SetProperty("fold", *D.CodeFolding ? "1" : "0");
  for (const TMarkerSlot& slot : kMarkerSlots) {
    auto it = D.Markers.find(slot.Key);
    if (it == D.Markers.end()) continue;
    const TSciMarkerDef& m = it->second;
    // A negative MarkerType keeps the marker's current symbol while its colours and alpha are
    // still set.
    if (m.MarkerType >= 0) E.MarkerDefine(slot.Number, m.MarkerType);
    E.MarkerSetFore(slot.Number, m.Fore);
    E.MarkerSetBack(slot.Number, m.Back);
    E.MarkerSetAlpha(slot.Number, m.Alpha);
  }
}

void TSciLanguageManager::ApplyLexerProperties() {
  for (const auto& [name, value] : FProperties)
    if (!name.empty() && !value.empty()) FEditor->SetProperty(name.c_str(), value.c_str());
}

void TSciLanguageManager::AssignLook(const TSciLanguageManager& Source) {
  FLanguages = Source.FLanguages;
  FProperties = Source.FProperties;
  // Unlike LoadFile, this never calls SelectLanguage, so the shared document's lexer and keywords
  // are not made anew.
  FSelected = Source.FSelected.empty() ? std::string("null") : Source.FSelected;
  ApplyDefaults();
  ApplyLanguageStyles(FLanguages.Find(FSelected));
}

void TSciLanguageManager::ApplyLanguageStyles(const TSciLanguage* L) {
  ApplyStyle(STYLE_DEFAULT, FLanguages.Defaults.Style);
  FEditor->StyleClearAll();
  if (L)
    for (const auto& [n, s] : L->Styles) ApplyStyle(n, s);
}

void TSciLanguageManager::SelectLanguage(const std::string& Name) {
  FSelected = Name;
  const TSciLanguage* L = FLanguages.Find(Name);
  std::string lexer = L ? L->Lexer : Name;
  // "container" becomes an empty lexer name, which leaves the editor with no lexer.
  FEditor->SetLexerLanguage(lexer == "container" ? std::string() : lexer);
  ApplyLexerProperties();
  // Set after the stored properties, so these values win over the same property from any file.
  if (lexer == "xml")
    FEditor->SetProperty("html.tags.case.sensitive", "1");
  else if (lexer == "hypertext")
    FEditor->SetProperty("html.tags.case.sensitive", "0");
  if (L)
    for (const auto& [n, k] : L->Keywords) FEditor->SetKeyWords(n, k.Words.c_str());
  // Styles come last, after the lexer change, and restart from the default style.
  ApplyLanguageStyles(L);
}
