#pragma once
// The highlighter files of the source-code view and what they describe: each language's Lexilla
// lexer, keyword lists and styles, the file-name masks that pick a language, lexer properties and
// the editor's default look ("Lexers\_QZSciHighlighter.ini" plus one ini-like file per language).
//
// TSciPropertyLoader reads a file into a TSciLanguageList, the plain description that the
// language manager (SciLanguageManager.h) later applies to an editor. Nothing here needs Windows,
// so the reader also builds natively for fuzzing. Entries are kept as 8-bit UTF-8 text whatever
// the file's encoding (a byte-order mark picks UTF-8 or UTF-16, else the ANSI code page).
//
// Failures: an entry whose colour cannot be read is skipped and noted in Errors (0-based line);
// a file that is no highlighter file at all (too big, binary, undecodable) raises
// EHighlighterFileError naming the file, and the list is left as it was before that file.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/rtl/SysUtils.h"

// The control layer's colour: 0x00BBGGRR, or a system colour index with the top byte set.
using TColor = int32_t;

class EHighlighterFileError : public Exception {
 public:
  using Exception::Exception;
};

// Colours of the system set, as the highlighter files name them.
constexpr TColor SciSysColor(int Index) { return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(Index)); }
constexpr TColor SciClWindow = SciSysColor(5);      // COLOR_WINDOW
constexpr TColor SciClWindowText = SciSysColor(8);  // COLOR_WINDOWTEXT
constexpr TColor SciClHighlight = SciSysColor(13);  // COLOR_HIGHLIGHT
constexpr TColor SciClHighlightText = SciSysColor(14);
constexpr TColor SciClBtnFace = SciSysColor(15);
constexpr TColor SciClNone = 0x1FFFFFFF;

// Reads a colour in the files' notation ("#RRGGBB", a "cl" name, "$00BBGGRR", a decimal number);
// false when it cannot be read. Colour text back: a name when one fits, else "#RRGGBB".
bool SciStringToColor(const std::string& S, TColor& Color);
std::string SciColorToString(TColor Color);

// One style: only what a definition set is present, so definitions apply over each other.
struct TSciStyleDef {
  std::optional<TColor> Fore, Back;
  std::optional<std::string> Font;
  std::optional<int> Size;
  std::optional<bool> Bold, Italic, Underline, EolFilled, Visible, Changeable, Hotspot;
  std::optional<int> Case;  // SC_CASE_MIXED 0, SC_CASE_UPPER 1, SC_CASE_LOWER 2
  std::optional<std::string> Name;
  // Takes every item that Over sets.
  void Merge(const TSciStyleDef& Over);
};

// Parses a style definition ("fore:#FF0000,bold,font:Consolas"); EConvertError on a colour that
// cannot be read.
TSciStyleDef ParseSciStyle(const std::string& Value);

// A marker of the fold margin or the bookmark: symbol number (-1 when not given), colours, alpha.
struct TSciMarkerDef {
  int MarkerType = -1;
  TColor Fore = 0xC0C0C0;  // silver
  TColor Back = 0xFFFFFF;  // white
  std::string PixmapFile;
  int Alpha = 256;
};
// Marker symbol names ("sciMBoxPlus") to Scintilla's marker numbers; -1 when unknown.
int SciMarkerSymbol(const std::string& Name);

struct TSciKeywordList {
  std::string Title;  // the list's display name, "" when the file gave none
  std::string Words;  // separated by spaces
};

struct TSciLanguage {
  std::string Name;
  std::string Lexer;                   // Lexilla's name; "container": no lexer
  std::map<int, TSciStyleDef> Styles;  // style number -> definition (over the default style)
  std::map<int, TSciKeywordList> Keywords;
  std::map<std::string, std::string> Texts;  // comment and operator texts, escapes decoded
  int NumStyleBits = 0;
};

// The editor settings of section "default"; absent ones leave the editor as it is.
struct TSciEditorDefaults {
  TSciStyleDef Style;
  std::optional<int> WordWrap, EOLMode, CaretPeriod, CaretWidth, CaretAlpha, EdgeColumn, EdgeMode, FoldMarkerType,
      SelectAlpha;
  std::optional<std::string> WordChars;
  std::optional<bool> ClearUndoAfterSave, LineNumbers, Gutter, CaretLineVisible, ActiveHotspotUnderlined,
      ActiveHotspotSingleLine, CodeFolding, BraceHighlight;
  std::optional<TColor> CaretFore, CaretBack, EdgeColor, SelectForeColor, SelectBackColor, MarkerForeColor,
      MarkerBackColor, FoldMarginHighlightColor, FoldMarginColor, WhitespaceForeColor, WhitespaceBackColor,
      ActiveHotspotForeColor, ActiveHotspotBackColor;
  std::map<std::string, TSciMarkerDef> Markers;  // "MarkerFoldOpen" ... "MarkerBookmark"
};

// Everything the highlighter files loaded so far describe.
class TSciLanguageList {
 public:
  struct TExtension {
    std::string Language;
    std::vector<std::string> Masks;
  };
  std::vector<TSciLanguage> Languages;
  std::vector<TExtension> Extensions;                  // in the order of the files
  std::map<std::string, std::string> LexerProperties;  // applied by the reader at the end of a file
  TSciEditorDefaults Defaults;

  TSciLanguage* Find(const std::string& Name);  // names compared exactly
  const TSciLanguage* Find(const std::string& Name) const;
  TSciLanguage& Add(const std::string& Name, const std::string& Lexer);  // or the existing one
  void AddMasks(const std::string& Language, const std::string& MaskList);
  // The masks given for a language, ";"-joined ("" when none).
  std::string MasksOf(const std::string& Language) const;
  // The languages whose masks match the file name (without its folder), in map order; a
  // language is listed once per entry that matches.
  std::vector<std::string> LanguagesForFile(const std::wstring& FileName) const;

 private:
  // Lookups by name and the masks already listed per language, so that a file of many languages
  // or masks reads in linear time. They follow the public lists and are made again when those
  // were changed from outside.
  mutable std::unordered_map<std::string, size_t> FLanguageAt;
  std::unordered_map<std::string, size_t> FExtensionAt;
  std::vector<std::unordered_set<std::string>> FMaskSets;  // one per entry of Extensions
};

// The reader. OnLoadItem sees every entry the reader does not handle itself before the language
// handling does (the view adapts colours there); setting Handled ends the entry.
class TSciPropertyLoader {
 public:
  using TLoadItemEvent =
      std::function<void(std::string& Category, std::string& PropName, int& Num, std::string& Value, bool& Handled)>;
  // Bigger files are refused: the shipped ones are a few KB.
  static constexpr size_t MaxFileSize = 1 << 20;

  explicit TSciPropertyLoader(TSciLanguageList& Languages) : FLanguages(Languages) {}

  // Reads one file's bytes; FileName only names it in errors.
  void Load(std::string_view Bytes, const std::wstring& FileName);
  void LoadFromFile(const std::wstring& FileName);

  TLoadItemEvent OnLoadItem;
  // Called once a file is read, after the lexer properties were stored.
  std::function<void()> OnPropertiesLoaded;
  std::vector<std::string> Errors;  // "Conversion error on line %d. Ignoring." per skipped entry
  std::vector<std::string> Others;  // entries without a meaning here, trimmed

 private:
  void Entry(const std::string& Section, const std::string& Key, const std::string& Value, int Line);
  bool OwnEntry(const std::string& Section, const std::string& Key, const std::string& Name, int Num,
                const std::string& Value);
  bool LanguageEntry(const std::string& Section, const std::string& Name, int Num, const std::string& Value);
  void DefaultEntry(const std::string& Name, const std::string& Value, bool& Known);
  TSciLanguageList& FLanguages;
};

// Decodes a highlighter file's bytes to UTF-8 (byte-order mark, else the ANSI code page);
// EHighlighterFileError when the bytes are not text.
std::string SciHighlighterText(std::string_view Bytes, const std::wstring& FileName);
