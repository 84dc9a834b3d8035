/*
 * Window-free rules of the source view: the charset an XML declaration names, fixed tables that
 * map charset names to code pages, a background's brightness, rewriting a style's colour items,
 * the line-number margin's width and caret positions as percentages. The anonymous helpers trim,
 * lower-case ASCII and compare prefixes for these functions.
 */
#include "viewer/sourceview/SciViewRules.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Drops characters below 33 (space and the control characters) from both ends.
std::wstring_view Trim33(std::wstring_view S) {
  while (!S.empty() && S.front() < 33) S.remove_prefix(1);
  while (!S.empty() && S.back() < 33) S.remove_suffix(1);
  return S;
}

std::wstring LowerAscii(std::wstring_view S) {
  std::wstring r(S);
  for (wchar_t& c : r)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return r;
}

// Only S is lower-cased, so Prefix must be written in lower case.
bool StartsWithNoCase(const std::string& S, const char* Prefix) {
  for (size_t i = 0; Prefix[i]; ++i) {
    if (i >= S.size()) return false;
    char c = S[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != Prefix[i]) return false;
  }
  return true;
}

}  // namespace

// Example: '<?xml version="1.0" encoding="UTF-8"?>' is lowered first; after 'encoding=' the first
// character is taken as the quote, and the text up to the next such quote, 'utf-8', is returned.
std::wstring XmlDeclaredCharsetName(std::wstring_view Text) {
  const std::wstring s = LowerAscii(Trim33(Text));
  static constexpr std::wstring_view Decl = L"<?xml version=";
  if (s.compare(0, Decl.size(), Decl) != 0) return std::wstring();
  static constexpr std::wstring_view Enc = L"encoding=";
  const size_t p = s.find(Enc);
  if (p == std::wstring::npos) return std::wstring();
  std::wstring_view t = Trim33(std::wstring_view(s).substr(p + Enc.size(), 256));
  if (t.empty()) return std::wstring();
  const wchar_t q = t.front();
  t = Trim33(t.substr(1, 256));
  const size_t e = t.find(q);
  if (e == std::wstring_view::npos) return std::wstring();
  return std::wstring(Trim33(t.substr(0, e)));
}

int CharsetAliasCodePage(std::wstring_view Name) {
  struct TRow {
    int CodePage;
    const wchar_t* Aliases;
  };
  static const TRow Rows[] = {
      {874,
       L"|cp874|windows-874|tis620|iso-8859-11|iso-ir-166|tis-620|tis620-0|tis620.2529-1|tis620.2533-0|"
       L"tis620.2533-1|thai8|"},
      {10021, L"|macthai|x-mac-thai|mac-thai|"},
      {51932, L"|euc-jp|eucjp|x-euc-jp|"},
      {1361, L"|johab|korean.johab|"},
      {949, L"|ks_c_5601-1987|ksc5601|euc-kr|euckr|x-euc-kr|"},
      {936, L"|gbk|gb2312|"},
  };
  // The bars make a match cover a whole alias, so 'gb' finds nothing although 'gbk' contains it; a
  // blank name gives XmlCharsetUnknown.
  const std::wstring key = L"|" + LowerAscii(Trim33(Name)) + L"|";
  if (key.size() <= 2) return XmlCharsetUnknown;
  for (const TRow& r : Rows)
    if (std::wstring_view(r.Aliases).find(key) != std::wstring_view::npos) return r.CodePage;
  return XmlCharsetUnknown;
}

int UnicodeCharsetCodePage(std::wstring_view Name) {
  struct TRow {
    const wchar_t* Name;
    int CodePage;
  };
  static const TRow Rows[] = {{L"utf-16", 1200},      {L"utf-16le", 1200},        {L"unicode", 1200},
                              {L"ucs-2", 1200},       {L"iso-10646-ucs-2", 1200}, {L"utf-16be", 1201},
                              {L"unicodefffe", 1201}, {L"utf-8", 65001},          {L"unicode-1-1-utf-8", 65001}};
  const std::wstring key = LowerAscii(Trim33(Name));
  for (const TRow& r : Rows)
    if (key == r.Name) return r.CodePage;
  return 0;
}

int PerceivedBrightness(uint32_t Rgb) {
  // Example: grey 0x808080 gives sqrt((0.241+0.691+0.068)·128²) = 128, which BackgroundIsDark
  // counts as dark.
  const double r = Rgb & 0xFF, g = (Rgb >> 8) & 0xFF, b = (Rgb >> 16) & 0xFF;
  // nearbyint in the default rounding mode takes halves to the even neighbour.
  return static_cast<int>(std::nearbyint(std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b)));
}

bool AdaptStyleColors(std::string& Value, const std::function<TColor(TColor)>& Adapt) {
  // Every comma splits, so empty items survive and the join puts them back; 'fore:#000000,bold'
  // gives two items, and only the first is rewritten.
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = Value.find(',', start);
    items.push_back(Value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  for (std::string& item : items) {
    const bool fore = StartsWithNoCase(item, "fore:");
    if (!fore && !StartsWithNoCase(item, "back:")) continue;
    const std::string text = item.substr(5, 20);
    TColor c = fore ? SciClWindowText : SciClWindow;
    bool blank = true;
    for (char ch : text)
      if (static_cast<unsigned char>(ch) > ' ') blank = false;
    // Value is replaced only after every item converts, so this return leaves it as it was.
    if (!blank && !SciStringToColor(text, c)) return false;
    item = std::string(fore ? "fore:" : "back:") + SciColorToString(Adapt(c));
  }
  std::string joined;
  for (size_t i = 0; i < items.size(); ++i) joined += (i ? "," : "") + items[i];
  Value = joined;
  return true;
}

// For example, 150 lines give 32 pixels, and any count from 1000 up gives 40.
int LineNumberMarginWidth(int64_t Lines) {
  if (Lines < 10) return 16;
  if (Lines < 100) return 24;
  if (Lines < 1000) return 32;
  return 40;
}

// Whole-number arithmetic split so that no product leaves 64 bits (the 32-bit build has no
// wider integer): A × B ÷ C = (A ÷ C) × B + (A mod C) × B ÷ C.
static int64_t MulDivWide(int64_t A, int64_t B, int64_t C) {
  // Example: A 250, B 100, C 1000 give q 0, r 250 and a result of 25. Only when r × B would
  // overflow does the remainder's share go through long double.
  const int64_t q = A / C, r = A % C;
  if (r != 0 && B != 0 && (r > INT64_MAX / B || r < -(INT64_MAX / B)))
    return q * B + static_cast<int64_t>(static_cast<long double>(r) * B / C);
  return q * B + r * B / C;
}

int64_t PositionToPercent(int64_t Position, int64_t Length) {
  if (Length <= 0) return 0;
  return MulDivWide(Position, 100, Length);
}

// Length is the dividend here: 50 percent of 1000 gives q 10 and r 0, so 500.
int64_t PercentToPosition(int64_t Percent, int64_t Length) { return MulDivWide(Length, Percent, 100); }
