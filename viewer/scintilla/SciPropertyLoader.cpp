/*
 * Turns a highlighter file's bytes into entries of a TSciLanguageList. SciHighlighterText decodes
 * the bytes to UTF-8. Load then splits the text into lines, tracks the current [section], joins
 * continuation lines and hands each key=value pair to Entry. Entry tries OwnEntry for lexer,
 * extension, LexerProperties and default entries, then the OnLoadItem callback, then LanguageEntry
 * for one language's styles, keyword lists and texts, and keeps what is left in Others. The
 * helpers in the anonymous namespace do the case-insensitive matching and the number, colour and
 * escape parsing that all these steps share, and an EConvertError thrown while handling an entry
 * skips only that entry.
 */
#include "viewer/scintilla/SciPropertyLoader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/rtl/Masks.h"

namespace {

// Pairs a colour name as written in the files with its TColor. Both SciStringToColor and
// SciColorToString search the table from the top.
struct TColorName {
  const char* Name;
  TColor Value;
};
// The standard colours first: a colour written back takes the first name that fits.
// clang-format off
const TColorName kColorNames[] = {
    {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    {"clLtGray", 0xC0C0C0}, {"clDkGray", 0x808080}, {"clNone", SciClNone}, {"clDefault", 0x20000000},
    {"clScrollBar", SciSysColor(0)}, {"clBackground", SciSysColor(1)}, {"clActiveCaption", SciSysColor(2)},
    {"clInactiveCaption", SciSysColor(3)}, {"clMenu", SciSysColor(4)}, {"clWindow", SciSysColor(5)},
    {"clWindowFrame", SciSysColor(6)}, {"clMenuText", SciSysColor(7)}, {"clWindowText", SciSysColor(8)},
    {"clCaptionText", SciSysColor(9)}, {"clActiveBorder", SciSysColor(10)}, {"clInactiveBorder", SciSysColor(11)},
    {"clAppWorkSpace", SciSysColor(12)}, {"clHighlight", SciSysColor(13)}, {"clHighlightText", SciSysColor(14)},
    {"clBtnFace", SciSysColor(15)}, {"clBtnShadow", SciSysColor(16)}, {"clGrayText", SciSysColor(17)},
    {"clBtnText", SciSysColor(18)}, {"clInactiveCaptionText", SciSysColor(19)},
    {"clBtnHighlight", SciSysColor(20)}, {"cl3DDkShadow", SciSysColor(21)}, {"cl3DLight", SciSysColor(22)},
    {"clInfoText", SciSysColor(23)}, {"clInfoBk", SciSysColor(24)}, {"clHotLight", SciSysColor(26)},
    {"clGradientActiveCaption", SciSysColor(27)}, {"clGradientInactiveCaption", SciSysColor(28)},
    {"clMenuHighlight", SciSysColor(29)}, {"clMenuBar", SciSysColor(30)},
};
// clang-format on

const char* const kMarkerSymbols[] = {
    "sciMCircle",       "sciMRoundRect",
    "sciMArrow",        "sciMSmallRect",
    "sciMShortArrow",   "sciMEmpty",
    "sciMArrowDown",    "sciMMinus",
    "sciMPlus",         "sciMVLine",
    "sciMLCorner",      "sciMTCorner",
    "sciMBoxPlus",      "sciMBoxPlusConnected",
    "sciMBoxMinus",     "sciMBoxMinusConnected",
    "sciMLCornerCurve", "sciMTCornerCurve",
    "sciMCirclePlus",   "sciMCirclePlusConnected",
    "sciMCircleMinus",  "sciMCircleMinusConnected",
    "sciMBackground",   "sciMDotDotDot",
    "sciMArrows",       "sciMPixMap",
};

// Marker keys accepted in section "default"; the markers are stored under these spellings,
// whatever case the file used.
const char* const kMarkerKeys[] = {"MarkerFoldOpen", "MarkerFoldClosed",  "MarkerFoldSub",     "MarkerFoldTail",
                                   "MarkerFoldEnd",  "MarkerFoldOpenMid", "MarkerFoldMidTail", "MarkerBookmark"};

// Scintilla keeps 256 styles and 9 keyword lists; numbers beyond them would be thrown away or
// worse, so such an entry is skipped like one whose colour cannot be read.
constexpr int kMaxStyle = 255;
constexpr int kMaxKeywordList = 8;

// Compares ASCII letters case-insensitively, byte by byte, so "Bold" and "bOLD" match; strings of
// different length never match.
bool Same(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(A[i])) != std::tolower(static_cast<unsigned char>(B[i]))) return false;
  return true;
}

// True when S begins with Prefix, ignoring case, e.g. "NotBold" with "not".
bool StartsSame(std::string_view S, std::string_view Prefix) {
  return S.size() >= Prefix.size() && Same(S.substr(0, Prefix.size()), Prefix);
}

// Strips bytes below 33 (space and control characters) from both ends; the case of the text is
// kept, e.g. "  Ruby\t" gives "Ruby".
std::string TrimLow(std::string_view S) {
  size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) < 33) --e;
  return std::string(S.substr(b, e - b));
}

// Always yields at least one item: "" gives {""}, "a,,b" gives {"a","","b"} and a trailing
// separator gives a trailing empty item.
std::vector<std::string> Split(const std::string& S, char Sep) {
  std::vector<std::string> r;
  size_t start = 0;
  for (;;) {
    size_t p = S.find(Sep, start);
    r.push_back(S.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return r;
}

// Takes 1 to 8 hex digits with no prefix, so the result always fits in 32 bits, e.g. "FF8000"
// gives 0xFF8000; any other character fails.
bool ParseHex(std::string_view S, uint32_t& V) {
  if (S.empty() || S.size() > 8) return false;
  V = 0;
  for (char c : S) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    V = V * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

// One optional sign, then 1 to 11 digits, which cannot overflow int64; V is written even when the
// range check then fails, so callers use it only on true.
bool ParseDecimal(std::string_view S, int64_t Min, int64_t Max, int64_t& V) {
  size_t i = 0;
  bool neg = false;
  if (i < S.size() && (S[i] == '-' || S[i] == '+')) neg = S[i++] == '-';
  if (i == S.size() || S.size() - i > 11) return false;
  int64_t r = 0;
  for (; i < S.size(); ++i) {
    if (S[i] < '0' || S[i] > '9') return false;
    r = r * 10 + (S[i] - '0');
  }
  V = neg ? -r : r;
  return V >= Min && V <= Max;
}

// Integer values: decimal or "$" hexadecimal; anything else gives the default.
int ReadInt(const std::string& S, int Default) {
  uint32_t h;
  // "$FF" gives 255; an 8-digit value such as "$FFFFFFFF" is taken as a 32-bit pattern and becomes
  // -1.
  if (!S.empty() && S[0] == '$') return ParseHex(std::string_view(S).substr(1), h) ? static_cast<int>(h) : Default;
  int64_t v;
  return ParseDecimal(S, INT32_MIN, INT32_MAX, v) ? static_cast<int>(v) : Default;
}

// Anything other than "True", "Yes" (any case) or "1" reads as false, including an empty value.
bool ReadBool(const std::string& S) { return Same(S, "True") || Same(S, "Yes") || S == "1"; }

// A colour value of an entry: empty gives the entry's default; unreadable fails the entry.
TColor ReadColor(const std::string& S, TColor Default) {
  if (S.empty()) return Default;
  TColor c;
  // The EConvertError reaches Load's catch, which drops the whole entry, not just this item.
  if (!SciStringToColor(S, c)) throw EConvertError(L"'" + UTF8ToString(S) + L"' is not a valid colour");
  return c;
}

// "\n", "\r" and "\t" become control characters, any other escaped character stands for itself,
// and a lone backslash at the end is kept.
std::string DecodeEscapes(const std::string& S) {
  std::string r;
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] != '\\' || i + 1 == S.size()) {
      r += S[i];
      continue;
    }
    char c = S[++i];
    switch (c) {
      case 'n': r += '\n'; break;
      case 'r': r += '\r'; break;
      case 't': r += '\t'; break;
      default: r += c; break;  // "\\" and any other escaped character stand for themselves
    }
  }
  return r;
}

// Values are split on commas, so a display name writes a comma as "\|": "A\|B" gives "A,B".
std::string BarsToCommas(const std::string& S) {
  std::string r;
  r.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] == '\\' && i + 1 < S.size() && S[i + 1] == '|') {
      r += ',';
      ++i;
    } else {
      r += S[i];
    }
  }
  return r;
}

// Reads "markertype:sciMBoxPlus, fore:#FF0000, alpha:100"; items without a colon and unknown words
// are ignored, and a later item overrides an earlier one.
TSciMarkerDef ParseMarker(const std::string& Value) {
  TSciMarkerDef m;
  for (const std::string& raw : Split(Value, ',')) {
    std::string item = TrimLow(raw);
    size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    std::string word = TrimLow(item.substr(0, colon)), v = TrimLow(item.substr(colon + 1));
    // An unknown symbol name leaves MarkerType at -1; an unreadable alpha gives 256, and the
    // result is clamped to 0..256.
    if (Same(word, "markertype"))
      m.MarkerType = SciMarkerSymbol(v);
    else if (Same(word, "fore"))
      m.Fore = ReadColor(v, 0xC0C0C0);
    else if (Same(word, "back"))
      m.Back = ReadColor(v, 0xFFFFFF);
    else if (Same(word, "pixmapfile"))
      m.PixmapFile = v;
    else if (Same(word, "alpha"))
      m.Alpha = std::clamp(ReadInt(v, 256), 0, 256);
  }
  return m;
}

// Splits "style.5" into ("style", 5), "style5" into ("style5", 5) and "lexer" into ("lexer", 0).
void SplitKey(const std::string& Key, std::string& Name, int& Num) {
  size_t d = Key.size();
  while (d > 0 && Key[d - 1] >= '0' && Key[d - 1] <= '9') --d;
  Num = 0;
  Name = Key;
  // No trailing digits: the whole key is the name and Num stays 0.
  if (d == Key.size()) return;
  int64_t v;
  // Too many digits for a number: kept as an impossible one, which every table refuses.
  Num = ParseDecimal(std::string_view(Key).substr(d), 0, INT32_MAX, v) ? static_cast<int>(v) : -1;
  // Only a dot right before the digits is removed, so "style5" keeps its digits in Name and is not
  // seen as a style entry.
  if (d > 0 && Key[d - 1] == '.') Name = Key.substr(0, d - 1);
}

}  // namespace

// Tries, in this order, "#RRGGBB", "$" hex, a table name, then a decimal number.
bool SciStringToColor(const std::string& Text, TColor& Color) {
  std::string S = TrimLow(Text);
  uint32_t h;
  if (!S.empty() && S[0] == '#') {
    if (S.size() != 7 || !ParseHex(std::string_view(S).substr(1), h)) return false;
    // "#RRGGBB" is swapped into the 0x00BBGGRR layout: "#FF8000" gives h = 0xFF8000 and the colour
    // 0x0080FF.
    Color = static_cast<TColor>(((h >> 16) & 0xFF) | (h & 0xFF00) | ((h & 0xFF) << 16));
    return true;
  }
  if (!S.empty() && S[0] == '$') {
    if (!ParseHex(std::string_view(S).substr(1), h)) return false;
    Color = static_cast<TColor>(h);
    return true;
  }
  for (const TColorName& n : kColorNames)
    if (Same(S, n.Name)) {
      Color = n.Value;
      return true;
    }
  int64_t v;
  // Decimals from INT32_MIN to UINT32_MAX are accepted and kept as a 32-bit pattern, so "-1" and
  // "4294967295" give the same colour.
  if (!ParseDecimal(S, INT32_MIN, UINT32_MAX, v)) return false;
  Color = static_cast<TColor>(static_cast<uint32_t>(v));
  return true;
}

std::string SciColorToString(TColor Color) {
  // The first matching name wins, so 0xC0C0C0 is written as clSilver, never as clLtGray.
  for (const TColorName& n : kColorNames)
    if (n.Value == Color) return n.Name;
  char buf[16];
  auto c = static_cast<uint32_t>(Color);
  // A value beyond plain RGB keeps its top byte in the "$" notation.
  if (c >> 24)
    std::snprintf(buf, sizeof buf, "$%08X", c);
  else
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}

int SciMarkerSymbol(const std::string& Name) {
  // The position in kMarkerSymbols is the marker number: sciMCircle gives 0 and sciMBoxPlus gives
  // 12.
  for (int i = 0; i < static_cast<int>(std::size(kMarkerSymbols)); ++i)
    if (Same(Name, kMarkerSymbols[i])) return i;
  return -1;
}

void TSciStyleDef::Merge(const TSciStyleDef& O) {
  // "if (Theirs)" tests whether the optional holds a value, not the bool it holds, so an explicit
  // false (from "notbold") still overrides an earlier true.
  auto take = [](auto& Mine, const auto& Theirs) {
    if (Theirs) Mine = Theirs;
  };
  take(Fore, O.Fore);
  take(Back, O.Back);
  take(Font, O.Font);
  take(Size, O.Size);
  take(Bold, O.Bold);
  take(Italic, O.Italic);
  take(Underline, O.Underline);
  take(EolFilled, O.EolFilled);
  take(Visible, O.Visible);
  take(Changeable, O.Changeable);
  take(Hotspot, O.Hotspot);
  take(Case, O.Case);
  take(Name, O.Name);
}

TSciStyleDef ParseSciStyle(const std::string& Value) {
  TSciStyleDef s;
  struct Flag {
    const char* On;
    std::optional<bool> TSciStyleDef::*Field;
  };
  // Each flag is set by its bare word and cleared by the same word prefixed with "not", e.g.
  // "italics" and "notitalics".
  static const Flag flags[] = {{"bold", &TSciStyleDef::Bold},
                               {"italics", &TSciStyleDef::Italic},
                               {"underlined", &TSciStyleDef::Underline},
                               {"eolfilled", &TSciStyleDef::EolFilled},
                               {"visible", &TSciStyleDef::Visible},
                               {"changeable", &TSciStyleDef::Changeable},
                               {"hotspot", &TSciStyleDef::Hotspot}};
  for (const std::string& raw : Split(Value, ',')) {
    std::string item = TrimLow(raw);
    size_t colon = item.find(':');
    if (colon == std::string::npos) {
      for (const Flag& f : flags) {
        if (Same(item, f.On))
          s.*f.Field = true;
        else if (StartsSame(item, "not") && Same(item.substr(3), f.On))
          s.*f.Field = false;
      }
      continue;
    }
    // The value is not trimmed here, so "name: Comment" keeps its leading space; the other words
    // trim their values themselves.
    std::string word = TrimLow(item.substr(0, colon)), v = item.substr(colon + 1);
    if (Same(word, "fore"))
      s.Fore = ReadColor(TrimLow(v), SciClWindowText);
    else if (Same(word, "back"))
      s.Back = ReadColor(TrimLow(v), SciClWindow);
    else if (Same(word, "font"))
      s.Font = TrimLow(v);
    else if (Same(word, "size"))
      s.Size = ReadInt(TrimLow(v), 0);
    else if (Same(word, "name"))
      s.Name = BarsToCommas(v);
    else if (Same(word, "case")) {
      std::string c = TrimLow(v);
      // Only the lower-case letters choose: "U" and "L" show the text as written.
      s.Case = c == "u" ? 1 : c == "l" ? 2 : 0;
    }
  }
  return s;
}

// --- the language list --------------------------------------------------------------------------

TSciLanguage* TSciLanguageList::Find(const std::string& Name) {
  for (int Pass = 0; Pass < 2; ++Pass) {
    // The cache is rebuilt when its size no longer matches Languages (entries added from outside,
    // or duplicate names), and always on the second pass.
    if (Pass == 1 || FLanguageAt.size() != Languages.size()) {
      FLanguageAt.clear();
      for (size_t i = 0; i < Languages.size(); ++i) FLanguageAt.emplace(Languages[i].Name, i);  // the first wins
    }
    auto It = FLanguageAt.find(Name);
    if (It == FLanguageAt.end()) {
      // A miss with an up-to-date cache is final; otherwise the second pass rebuilds the cache and
      // looks again.
      if (FLanguageAt.size() == Languages.size()) return nullptr;
      continue;
    }
    // The index is checked against the vector because Languages may have been reordered or renamed
    // from outside; if it no longer fits, the second pass rebuilds.
    if (It->second < Languages.size() && Languages[It->second].Name == Name) return &Languages[It->second];
  }
  return nullptr;
}

const TSciLanguage* TSciLanguageList::Find(const std::string& Name) const {
  // Only the mutable cache is changed, so casting away const leaves the visible list untouched.
  return const_cast<TSciLanguageList*>(this)->Find(Name);
}

TSciLanguage& TSciLanguageList::Add(const std::string& Name, const std::string& Lexer) {
  // An existing language keeps its lexer unless a non-empty one is given, so a style line cannot
  // reset an earlier "lexer=" entry.
  if (TSciLanguage* L = Find(Name)) {
    if (!Lexer.empty()) L->Lexer = Lexer;
    return *L;
  }
  // A new language uses its own name as lexer when none is given. The returned reference lasts
  // only until the next append to Languages.
  Languages.push_back(TSciLanguage{Name, Lexer.empty() ? Name : Lexer, {}, {}, {}, 0});
  // Updates the cache so that the next Find avoids a rebuild.
  FLanguageAt.emplace(Name, Languages.size() - 1);
  return Languages.back();
}

void TSciLanguageList::AddMasks(const std::string& Language, const std::string& MaskList) {
  auto Stale = [&] {
    // Rebuild when the sizes differ, or when this language's cached entry points to the wrong slot
    // or its mask set has drifted from Masks.
    if (FMaskSets.size() != Extensions.size() || FExtensionAt.size() != Extensions.size()) return true;
    auto It = FExtensionAt.find(Language);
    return It != FExtensionAt.end() &&
           (It->second >= Extensions.size() || Extensions[It->second].Language != Language ||
            FMaskSets[It->second].size() != Extensions[It->second].Masks.size());
  };
  if (Stale()) {
    FExtensionAt.clear();
    FMaskSets.assign(Extensions.size(), {});
    for (size_t i = 0; i < Extensions.size(); ++i) {
      FExtensionAt.emplace(Extensions[i].Language, i);
      FMaskSets[i].insert(Extensions[i].Masks.begin(), Extensions[i].Masks.end());
    }
  }
  auto It = FExtensionAt.find(Language);
  size_t At;
  if (It != FExtensionAt.end()) {
    At = It->second;
  } else {
    At = Extensions.size();
    Extensions.push_back(TExtension{Language, {}});
    FMaskSets.emplace_back();
    FExtensionAt.emplace(Language, At);
  }
  // "*.rb; *.rbw;*.rb" adds "*.rb" and "*.rbw" once each; empty items and masks already listed for
  // the language are skipped.
  for (const std::string& m : Split(MaskList, ';')) {
    std::string mask = TrimLow(m);
    if (!mask.empty() && FMaskSets[At].insert(mask).second) Extensions[At].Masks.push_back(mask);
  }
}

std::string TSciLanguageList::MasksOf(const std::string& Language) const {
  std::string r;
  for (const TExtension& E : Extensions)
    if (E.Language == Language)
      for (const std::string& m : E.Masks) r += (r.empty() ? "" : ";") + m;
  return r;
}

std::vector<std::string> TSciLanguageList::LanguagesForFile(const std::wstring& FileName) const {
  std::wstring name = ExtractFileName(FileName);
  std::vector<std::string> r;
  for (const TExtension& E : Extensions)
    for (const std::string& m : E.Masks)
      if (IsValidMask(UTF8ToString(m)) && MatchesMask(name, UTF8ToString(m))) {
        r.push_back(TrimLow(E.Language));
        break;
      }
  return r;
}

// --- the reader ---------------------------------------------------------------------------------

std::string SciHighlighterText(std::string_view B, const std::wstring& FileName) {
  auto fail = [&](const std::wstring& Why) {
    throw EHighlighterFileError(L"The highlighter file \"" + FileName + L"\" was skipped: " + Why);
  };
  // The checks run before Load clears anything, so a refused file leaves the list, Errors and
  // Others as they were.
  if (B.size() > TSciPropertyLoader::MaxFileSize) fail(L"it is larger than 1 MB.");
  std::wstring w;
  if (B.size() >= 3 && B.substr(0, 3) == "\xEF\xBB\xBF") {
    if (!TryUTF8ToString(B.substr(3), w)) fail(L"it is not valid UTF-8 text.");
  } else if (B.size() >= 2 && (B.substr(0, 2) == "\xFF\xFE" || B.substr(0, 2) == "\xFE\xFF")) {
    // FE FF is big-endian and FF FE little-endian; the bytes FF FE 41 00 decode to "A".
    bool be = B[0] == '\xFE';
    if (B.size() % 2) fail(L"it is not valid UTF-16 text.");
    for (size_t i = 2; i < B.size(); i += 2) {
      auto lo = static_cast<unsigned char>(B[i + (be ? 1 : 0)]), hi = static_cast<unsigned char>(B[i + (be ? 0 : 1)]);
      w += static_cast<wchar_t>(lo | (hi << 8));
    }
  } else {
    // Without a byte-order mark the bytes are taken as the ANSI code page, so plain UTF-8 without
    // a mark is read that way.
    w = AnsiToString(B);
  }
  // A NUL in the decoded text marks the file as binary.
  if (w.find(L'\0') != std::wstring::npos) fail(L"it is not a text file.");
  return UTF8Encode(w);
}

void TSciPropertyLoader::Load(std::string_view Bytes, const std::wstring& FileName) {
  std::string text = SciHighlighterText(Bytes, FileName);
  Errors.clear();
  Others.clear();
  // Lexer properties hold only the current file's entries, while languages, masks and defaults
  // build up across files.
  FLanguages.LexerProperties.clear();

  std::vector<std::string> lines;
  size_t start = 0;
  // Using "<=" keeps a final empty line after a trailing line break. "\r\n", a lone "\r" and a
  // lone "\n" each end one line.
  while (start <= text.size()) {
    size_t e = text.find_first_of("\r\n", start);
    if (e == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, e - start));
    start = e + ((text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1);
  }

  std::string section;
  for (size_t i = 0; i < lines.size(); ++i) {
    int lineIndex = static_cast<int>(i);
    std::string line = TrimLow(lines[i]);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // "[Ruby]" gives "Ruby"; only the first "]" is removed, so "[Ruby] x" gives "Ruby x" and a
      // missing "]" keeps the whole rest.
      section = line.substr(1);
      size_t close = section.find(']');
      if (close != std::string::npos) section.erase(close, 1);
      continue;
    }
    // Joined in place: a run of continuation lines is read in linear time.
    while (!line.empty() && line.back() == '\\' && i + 1 < lines.size()) {
      line.pop_back();
      size_t b = 0;
      while (b < line.size() && static_cast<unsigned char>(line[b]) < 33) ++b;
      line.erase(0, b);
      while (!line.empty() && static_cast<unsigned char>(line.back()) < 33) line.pop_back();
      line += ' ';
      line += TrimLow(lines[++i]);
    }
    size_t eq = line.find('=');
    // A line starting with "=" has no key and is skipped; a line with no "=" is a key with an
    // empty value.
    if (eq == 0) continue;
    // Spaces around "=" are kept in both key and value.
    std::string key = eq == std::string::npos ? line : line.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    try {
      // lineIndex is the 0-based index of the first physical line of a joined entry. Exceptions
      // other than EConvertError leave Load with the entry half read.
      Entry(section, key, value, lineIndex);
    } catch (const EConvertError&) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "Conversion error on line %d. Ignoring.", lineIndex);
      Errors.push_back(buf);
    }
  }

  if (OnPropertiesLoaded) OnPropertiesLoaded();
}

void TSciPropertyLoader::Entry(const std::string& Section, const std::string& Key, const std::string& Value, int Line) {
  (void)Line;
  std::string name;
  int num;
  SplitKey(Key, name, num);
  // OwnEntry runs before OnLoadItem, so the callback never sees lexer, extension, LexerProperties
  // or known default entries.
  if (OwnEntry(Section, Key, name, num, Value)) return;
  std::string category = Section, prop = name, value = Value;
  bool handled = false;
  // The callback works on copies, and its changes to section, name, number and value carry on to
  // LanguageEntry.
  if (OnLoadItem) OnLoadItem(category, prop, num, value, handled);
  if (handled) return;
  if (LanguageEntry(category, prop, num, value)) return;
  // Others keeps the original key and value, not the callback's changes.
  Others.push_back(TrimLow(Key + "=" + Value));
}

bool TSciPropertyLoader::OwnEntry(const std::string& Section, const std::string& Key, const std::string& Name, int Num,
                                  const std::string& Value) {
  // "lexer=ruby" in [Ruby] sets the lexer; "lexer.1" or a lexer key outside a section is not
  // handled here.
  if (Same(Name, "lexer") && Num == 0 && !Section.empty()) {
    FLanguages.Add(Section, Value);
    return true;
  }
  if (Same(Section, "extension")) {
    // ".rb=Ruby" names the masks first, "Ruby=*.rb;*.rbw" the language.
    if (!Key.empty() && Key[0] == '.')
      FLanguages.AddMasks(Value, Key);
    else
      FLanguages.AddMasks(Key, Value);
    return true;
  }
  if (Same(Section, "LexerProperties")) {
    // A repeated key overwrites the earlier value.
    FLanguages.LexerProperties[Key] = Value;
    return true;
  }
  if (Same(Section, "default")) {
    bool known = false;
    DefaultEntry(Key, Value, known);
    // Unknown default keys return false, so they go on to the callback and then to Others.
    return known;
  }
  return false;
}

bool TSciPropertyLoader::LanguageEntry(const std::string& Section, const std::string& Name, int Num,
                                       const std::string& Value) {
  if (Section.empty() || Same(Section, "default")) return false;
  // The language is created before the key is known, so even an entry that ends up in Others
  // creates it, with its section name as lexer.
  TSciLanguage& L = FLanguages.Add(Section, "");
  if (Same(Name, "style")) {
    // Thrown as a conversion error, so Load notes the line in Errors and skips the entry.
    if (Num < 0 || Num > kMaxStyle) throw EConvertError(L"style number out of range");
    TSciStyleDef def = ParseSciStyle(Value);
    const TSciStyleDef& base = FLanguages.Defaults.Style;
    // Left to follow the default style when it changes later.
    if (def.Size && base.Size && *def.Size == *base.Size) def.Size.reset();
    if (def.Font && base.Font && Same(*def.Font, *base.Font)) def.Font.reset();
    // Merged into any earlier definition of the same number, so repeated style lines add up.
    L.Styles[Num].Merge(def);
    return true;
  }
  if (Same(Name, "keywords")) {
    if (Num < 0 || Num > kMaxKeywordList) throw EConvertError(L"keyword list number out of range");
    TSciKeywordList k;
    k.Words = Value;
    // "name:C\|C++ keywords::int char" gives Title "C,C++ keywords" and Words "int char"; without
    // "::" the whole value, "name:" included, becomes the words.
    if (StartsSame(Value, "name:")) {
      size_t sep = Value.find("::", 5);
      if (sep != std::string::npos) {
        k.Title = BarsToCommas(Value.substr(5, sep - 5));
        k.Words = Value.substr(sep + 2);
      }
    }
    // A later list with the same number replaces the earlier one outright.
    L.Keywords[Num] = k;
    return true;
  }
  static const char* const texts[] = {"CommentBoxStart",    "CommentBoxEnd",         "CommentBoxMiddle",
                                      "CommentBlock",       "CommentStreamStart",    "CommentStreamEnd",
                                      "AssignmentOperator", "EndOfStatementOperator"};
  for (const char* t : texts)
    if (Same(Name, t) && Num == 0) {
      // Stored under the canonical spelling from texts, whatever case the file used.
      L.Texts[t] = DecodeEscapes(Value);
      return true;
    }
  if (Same(Name, "NumStyleBits") && Num == 0) {
    // An unreadable value gives 0.
    L.NumStyleBits = ReadInt(Value, 0);
    return true;
  }
  return false;
}

void TSciPropertyLoader::DefaultEntry(const std::string& Key, const std::string& V, bool& Known) {
  TSciEditorDefaults& D = FLanguages.Defaults;
  Known = true;
  struct IntKey {
    const char* Key;
    std::optional<int> TSciEditorDefaults::*F;
  };
  struct BoolKey {
    const char* Key;
    std::optional<bool> TSciEditorDefaults::*F;
  };
  struct ColorKey {
    const char* Key;
    std::optional<TColor> TSciEditorDefaults::*F;
    TColor Default;
  };
  static const IntKey ints[] = {{"WordWrap", &TSciEditorDefaults::WordWrap},
                                {"EOLMode", &TSciEditorDefaults::EOLMode},
                                {"CaretPeriod", &TSciEditorDefaults::CaretPeriod},
                                {"CaretWidth", &TSciEditorDefaults::CaretWidth},
                                {"EdgeColumn", &TSciEditorDefaults::EdgeColumn},
                                {"EdgeMode", &TSciEditorDefaults::EdgeMode},
                                {"FoldMarkerType", &TSciEditorDefaults::FoldMarkerType}};
  static const BoolKey bools[] = {{"ClearUndoAfterSave", &TSciEditorDefaults::ClearUndoAfterSave},
                                  {"LineNumbers", &TSciEditorDefaults::LineNumbers},
                                  {"Gutter", &TSciEditorDefaults::Gutter},
                                  {"CaretLineVisible", &TSciEditorDefaults::CaretLineVisible},
                                  {"ActiveHotspotUnderlined", &TSciEditorDefaults::ActiveHotspotUnderlined},
                                  {"ActiveHotspotSingleLine", &TSciEditorDefaults::ActiveHotspotSingleLine},
                                  {"CodeFolding", &TSciEditorDefaults::CodeFolding},
                                  {"BraceHighlight", &TSciEditorDefaults::BraceHighlight}};
  static const ColorKey colors[] = {
      {"CaretFore", &TSciEditorDefaults::CaretFore, 0x000000},
      {"CaretBack", &TSciEditorDefaults::CaretBack, 0xEEEEEE},
      {"EdgeColor", &TSciEditorDefaults::EdgeColor, 0xC0C0C0},
      {"SelectForeColor", &TSciEditorDefaults::SelectForeColor, SciClHighlightText},
      {"SelectBackColor", &TSciEditorDefaults::SelectBackColor, SciClHighlight},
      {"MarkerForeColor", &TSciEditorDefaults::MarkerForeColor, 0xFF0000},
      {"MarkerBackColor", &TSciEditorDefaults::MarkerBackColor, 0xFFFF00},
      {"FoldMarginHighlightColor", &TSciEditorDefaults::FoldMarginHighlightColor, SciClBtnFace},
      {"FoldMarginColor", &TSciEditorDefaults::FoldMarginColor, SciClBtnFace},
      // Empty: the editor's own text colour and background.
      {"WhitespaceForeColor", &TSciEditorDefaults::WhitespaceForeColor, SciClWindowText},
      {"WhitespaceBackColor", &TSciEditorDefaults::WhitespaceBackColor, SciClWindow},
      {"ActiveHotspotForeColor", &TSciEditorDefaults::ActiveHotspotForeColor, 0xFF0000},
      {"ActiveHotspotBackColor", &TSciEditorDefaults::ActiveHotspotBackColor, SciClNone}};
  if (Same(Key, "style")) {
    D.Style.Merge(ParseSciStyle(V));
    return;
  }
  for (const IntKey& k : ints)
    if (Same(Key, k.Key)) {
      // Unreadable integers give 0, not absent.
      D.*k.F = ReadInt(V, 0);
      return;
    }
  for (const BoolKey& k : bools)
    if (Same(Key, k.Key)) {
      D.*k.F = ReadBool(V);
      return;
    }
  for (const ColorKey& k : colors)
    if (Same(Key, k.Key)) {
      // An empty value gives the key's default colour from the table above; an unreadable one
      // throws and skips the entry.
      D.*k.F = ReadColor(V, k.Default);
      return;
    }
  if (Same(Key, "CaretAlpha")) {
    // Capped at 256 only from above; an unreadable value gives 256.
    D.CaretAlpha = std::min(ReadInt(V, 256), 256);
    return;
  }
  if (Same(Key, "SelectAlpha")) {
    D.SelectAlpha = std::min(ReadInt(V, 256), 256);
    return;
  }
  if (Same(Key, "WordChars")) {
    // Kept as written, escapes not decoded.
    D.WordChars = V;
    return;
  }
  for (const char* m : kMarkerKeys)
    if (Same(Key, m)) {
      // A later entry for the same marker replaces the whole definition.
      D.Markers[m] = ParseMarker(V);
      return;
    }
  Known = false;
}
