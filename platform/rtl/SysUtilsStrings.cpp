// Portable: case folding and comparison, searching and trimming, paths and integers (no Windows
// beyond the case tables it asks for under _WIN32).
#include "platform/rtl/SysUtils.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#endif

// ---------------------------------------------------------------------------------------------
// Case and comparison
// ---------------------------------------------------------------------------------------------

wchar_t UpCase(wchar_t C) { return (C >= L'a' && C <= L'z') ? static_cast<wchar_t>(C - 32) : C; }

// ASCII only; every other character comes back unchanged.
static wchar_t LoCase(wchar_t C) { return (C >= L'A' && C <= L'Z') ? static_cast<wchar_t>(C + 32) : C; }

// Simple one-to-one uppercase mapping for Latin-1, Latin Extended-A, Greek, Cyrillic, Latin
// Extended Additional and fullwidth a-z. Characters that have no mapping here come back unchanged,
// and the result is always one character.
wchar_t WideUpperChar(wchar_t C) {
  std::uint32_t c = static_cast<std::uint32_t>(C);
  if (c < 0x80) return UpCase(C);
  // Latin-1 small letters sit 0x20 above their capitals; 0xF7 is skipped because it is the
  // division sign, not a letter.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<wchar_t>(c - 0x20);
  if (c == 0xFF) return static_cast<wchar_t>(0x178);
  if (c == 0xB5) return static_cast<wchar_t>(0x39C);
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131) return L'I';
    if (c == 0x17F) return L'S';
    // In these two runs the capital is on the odd code point and the small letter on the even one,
    // the reverse of the rest of the block.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? C : static_cast<wchar_t>(c - 1);
    // These characters have no simple partner in the pairing scheme and stay as they are.
    if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x178) return C;
    // Elsewhere in the block, the capitals are even and the small letters odd.
    return (c & 1) ? static_cast<wchar_t>(c - 1) : C;
  }
  // Greek small letters sit 0x20 above their capitals, except final sigma, which maps separately
  // to capital sigma.
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<wchar_t>(c - 0x20);
  if (c == 0x3C2) return static_cast<wchar_t>(0x3A3);
  if (c == 0x3AC) return static_cast<wchar_t>(0x386);
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<wchar_t>(c - 0x25);
  if (c == 0x3CC) return static_cast<wchar_t>(0x38C);
  if (c == 0x3CD || c == 0x3CE) return static_cast<wchar_t>(c - 0x3F);
  if (c >= 0x430 && c <= 0x44F) return static_cast<wchar_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<wchar_t>(c - 0x50);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
    return (c & 1) ? static_cast<wchar_t>(c - 1) : C;
  if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? C : static_cast<wchar_t>(c - 1);
  if (c == 0x4CF) return static_cast<wchar_t>(0x4C0);
  // Latin Extended Additional pairs are even/odd, except 0x1E96..0x1E9F, which have no simple
  // pair.
  if (c >= 0x1E00 && c <= 0x1EFF && c != 0x1E9E && !(c >= 0x1E96 && c <= 0x1E9F))
    return (c & 1) ? static_cast<wchar_t>(c - 1) : C;
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<wchar_t>(c - 0x20);
  return C;
}

// ASCII only: non-ASCII letters pass through unchanged. AnsiUpperCase covers them.
std::wstring UpperCase(std::wstring_view S) {
  std::wstring r(S);
  for (auto& c : r) c = UpCase(c);
  return r;
}

std::wstring LowerCase(std::wstring_view S) {
  std::wstring r(S);
  for (auto& c : r) c = LoCase(c);
  return r;
}

std::wstring AnsiUpperCase(std::wstring_view S) {
  std::wstring r(S);
#ifdef _WIN32
  // Converts in place; the empty check keeps an empty buffer away from the API call.
  if (!r.empty()) CharUpperBuffW(r.data(), static_cast<DWORD>(r.size()));
#else
  // The portable path, one character at a time, with the table in WideUpperChar.
  for (auto& c : r) c = WideUpperChar(c);
#endif
  return r;
}

std::wstring AnsiLowerCase(std::wstring_view S) {
  std::wstring r(S);
#ifdef _WIN32
  if (!r.empty()) CharLowerBuffW(r.data(), static_cast<DWORD>(r.size()));
#else
  // Inverse of the simple upper mapping for the ranges it covers.
  for (auto& c : r) {
    std::uint32_t u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
      c = LoCase(c);
      continue;
    }
    // Tries the code points at the offsets WideUpperChar subtracts and keeps the first one whose
    // uppercase is c, so the order matters. For U+0400, 0x420 and 0x401 both fail the test, and
    // 0x450 passes. Characters with no candidate stay unchanged.
    for (std::uint32_t cand : {u + 0x20, u + 1, u + 0x50, u + 0x25, u + 0x3F}) {
      if (cand != u && WideUpperChar(static_cast<wchar_t>(cand)) == c) {
        c = static_cast<wchar_t>(cand);
        break;
      }
    }
  }
#endif
  return r;
}

namespace {
template <class F>
int CompareFolded(std::wstring_view A, std::wstring_view B, F fold) {
  size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    std::uint32_t a = static_cast<std::uint32_t>(fold(A[i])), b = static_cast<std::uint32_t>(fold(B[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
}
}  // namespace

int CompareStr(std::wstring_view A, std::wstring_view B) {
  return CompareFolded(A, B, [](wchar_t c) { return c; });
}
bool SameStr(std::wstring_view A, std::wstring_view B) { return A == B; }
// Folds ASCII only, so accented letters compare by their raw code points.
int CompareText(std::wstring_view A, std::wstring_view B) { return CompareFolded(A, B, UpCase); }
// The length test is a quick exit: texts of different length are never equal.
bool SameText(std::wstring_view A, std::wstring_view B) { return A.size() == B.size() && CompareText(A, B) == 0; }
// Folds with WideUpperChar on every platform, including Windows.
int AnsiCompareText(std::wstring_view A, std::wstring_view B) { return CompareFolded(A, B, WideUpperChar); }
bool AnsiSameText(std::wstring_view A, std::wstring_view B) {
  return A.size() == B.size() && AnsiCompareText(A, B) == 0;
}
// Ordinal, the same as CompareStr, with no locale involved.
int AnsiCompareStr(std::wstring_view A, std::wstring_view B) { return CompareStr(A, B); }
bool AnsiSameStr(std::wstring_view A, std::wstring_view B) { return A == B; }

// ---------------------------------------------------------------------------------------------
// Searching and trimming
// ---------------------------------------------------------------------------------------------

size_t Pos(std::wstring_view Sub, std::wstring_view S, size_t Offset) {
  // Offset and the result are 1-based, and 0 means not found: Pos(L"lo", L"hello") returns 4. An
  // empty Sub or an Offset past the end gives 0.
  if (Sub.empty() || Offset < 1 || Offset > S.size()) return 0;
  size_t p = S.find(Sub, Offset - 1);
  return p == std::wstring_view::npos ? 0 : p + 1;
}

size_t Pos(wchar_t C, std::wstring_view S, size_t Offset) {
  if (Offset < 1 || Offset > S.size()) return 0;
  size_t p = S.find(C, Offset - 1);
  return p == std::wstring_view::npos ? 0 : p + 1;
}

size_t PosText(std::wstring_view Sub, std::wstring_view S, size_t Offset) {
  // Case-insensitive with the WideUpperChar folding, testing each window of Sub's length in turn.
  if (Sub.empty() || Offset < 1 || Offset > S.size() || Sub.size() > S.size()) return 0;
  for (size_t i = Offset - 1; i + Sub.size() <= S.size(); ++i) {
    if (AnsiCompareText(S.substr(i, Sub.size()), Sub) == 0) return i + 1;
  }
  return 0;
}

std::wstring Copy(std::wstring_view S, int64 Index, int64 Count) {
  // Delphi-style, 1-based: an Index below 1 is treated as 1, and Count is clipped to the text.
  // Copy(L"hello", 4, 10) gives L"lo"; Count <= 0 or an Index past the end gives an empty string.
  if (Index < 1) Index = 1;
  if (Count <= 0 || Index > static_cast<int64>(S.size())) return std::wstring();
  size_t start = static_cast<size_t>(Index - 1);
  size_t n = static_cast<size_t>(std::min<int64>(Count, static_cast<int64>(S.size() - start)));
  return std::wstring(S.substr(start, n));
}

size_t LastDelimiter(std::wstring_view Delimiters, std::wstring_view S) {
  // Returns the 1-based position of the last character that appears in Delimiters, or 0 if there
  // is none.
  size_t p = S.find_last_of(Delimiters);
  return p == std::wstring_view::npos ? 0 : p + 1;
}

bool StartsStr(std::wstring_view SubText, std::wstring_view Text) {
  return Text.size() >= SubText.size() && Text.substr(0, SubText.size()) == SubText;
}
bool EndsStr(std::wstring_view SubText, std::wstring_view Text) {
  return Text.size() >= SubText.size() && Text.substr(Text.size() - SubText.size()) == SubText;
}
bool StartsText(std::wstring_view SubText, std::wstring_view Text) {
  // Case-insensitive with WideUpperChar folding; an empty SubText always matches.
  return Text.size() >= SubText.size() && AnsiSameText(Text.substr(0, SubText.size()), SubText);
}
bool EndsText(std::wstring_view SubText, std::wstring_view Text) {
  return Text.size() >= SubText.size() && AnsiSameText(Text.substr(Text.size() - SubText.size()), SubText);
}
bool ContainsStr(std::wstring_view Text, std::wstring_view SubText) {
  // An empty SubText counts as found.
  return SubText.empty() || Text.find(SubText) != std::wstring_view::npos;
}
bool ContainsText(std::wstring_view Text, std::wstring_view SubText) {
  return SubText.empty() || PosText(SubText, Text) != 0;
}

std::wstring Trim(std::wstring_view S) {
  size_t b = 0, e = S.size();
  while (b < e && S[b] <= L' ') ++b;
  while (e > b && S[e - 1] <= L' ') --e;
  return std::wstring(S.substr(b, e - b));
}
std::wstring TrimLeft(std::wstring_view S) {
  size_t b = 0;
  while (b < S.size() && S[b] <= L' ') ++b;
  return std::wstring(S.substr(b));
}
std::wstring TrimRight(std::wstring_view S) {
  size_t e = S.size();
  while (e > 0 && S[e - 1] <= L' ') --e;
  return std::wstring(S.substr(0, e));
}

std::wstring StringReplace(std::wstring_view S, std::wstring_view OldPattern, std::wstring_view NewPattern,
                           unsigned Flags) {
  // An empty pattern would never advance the search, so the text is returned unchanged.
  if (OldPattern.empty()) return std::wstring(S);
  std::wstring r;
  size_t i = 0;
  bool ic = (Flags & rfIgnoreCase) != 0;
  while (i < S.size()) {
    size_t p;
    // Matching resumes after each replacement, so inserted text is never searched again: "aaa"
    // with "aa" to "b" gives "ba".
    if (ic) {
      size_t q = PosText(OldPattern, S, i + 1);
      p = q ? q - 1 : std::wstring_view::npos;
    } else {
      p = S.find(OldPattern, i);
    }
    if (p == std::wstring_view::npos) break;
    r.append(S.substr(i, p - i));
    r.append(NewPattern);
    i = p + OldPattern.size();
    // Without rfReplaceAll, only the first match is replaced.
    if (!(Flags & rfReplaceAll)) break;
  }
  // The min guards a stop where i has already reached the end of S.
  r.append(S.substr(std::min(i, S.size())));
  return r;
}

std::wstring ReplaceStr(std::wstring_view S, std::wstring_view From, std::wstring_view To) {
  return StringReplace(S, From, To, rfReplaceAll);
}

// Every character in Delimiters splits the text, and adjacent or trailing delimiters give empty
// items: "a,,b," with "," gives "a", "", "b", "". Empty input gives no items at all.
std::vector<std::wstring> SplitString(std::wstring_view S, std::wstring_view Delimiters) {
  std::vector<std::wstring> r;
  size_t start = 0;
  for (size_t i = 0; i < S.size(); ++i) {
    if (Delimiters.find(S[i]) != std::wstring_view::npos) {
      r.emplace_back(S.substr(start, i - start));
      start = i + 1;
    }
  }
  if (!S.empty()) r.emplace_back(S.substr(start));
  return r;
}

std::wstring StringOfChar(wchar_t C, int64 Count) {
  // A zero or negative count gives an empty string.
  return Count > 0 ? std::wstring(static_cast<size_t>(Count), C) : std::wstring();
}

std::wstring AnsiQuotedStr(std::wstring_view S, wchar_t Quote) {
  std::wstring r(1, Quote);
  for (wchar_t c : S) {
    r += c;
    // Quote characters inside the text are doubled, so it's becomes 'it''s'.
    if (c == Quote) r += c;
  }
  r += Quote;
  return r;
}
std::wstring QuotedStr(std::wstring_view S) { return AnsiQuotedStr(S, L'\''); }

// P is a 0-based index that must point at the opening quote, or an empty string comes back and P
// is unchanged. A doubled quote gives one quote character, and P ends just past the closing quote,
// or at the end when none exists.
std::wstring AnsiExtractQuotedStr(std::wstring_view S, size_t& P, wchar_t Quote) {
  std::wstring r;
  if (P >= S.size() || S[P] != Quote) return r;
  ++P;
  while (P < S.size()) {
    if (S[P] == Quote) {
      if (P + 1 < S.size() && S[P + 1] == Quote) {
        r += Quote;
        P += 2;
        continue;
      }
      ++P;
      return r;
    }
    r += S[P++];
  }
  return r;
}

std::wstring AnsiDequotedStr(std::wstring_view S, wchar_t Quote) {
  if (S.empty() || S[0] != Quote) return std::wstring(S);
  size_t p = 0;
  std::wstring r = AnsiExtractQuotedStr(S, p, Quote);
  // Not a proper quoted string (no closing quote, or text after it): leave it as it is.
  if (p != S.size() || S.size() < 2 || S.back() != Quote) return std::wstring(S);
  return r;
}

// ---------------------------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------------------------

static const std::wstring_view kPathDelims = L"\\:";

bool IsPathDelimiter(std::wstring_view S, size_t Index) {
  // Index is 1-based; positions out of range give false.
  return Index >= 1 && Index <= S.size() && S[Index - 1] == PathDelim;
}

std::wstring IncludeTrailingPathDelimiter(std::wstring_view S) {
  std::wstring r(S);
  // Adds at most one delimiter; a text that already ends with one is returned as it is.
  if (r.empty() || r.back() != PathDelim) r += PathDelim;
  return r;
}

std::wstring ExcludeTrailingPathDelimiter(std::wstring_view S) {
  std::wstring r(S);
  // Removes only one trailing delimiter.
  if (!r.empty() && r.back() == PathDelim) r.pop_back();
  return r;
}

std::wstring ExtractFilePath(std::wstring_view FileName) {
  // Keeps the trailing delimiter or drive colon, cutting just after the last character from
  // kPathDelims.
  return std::wstring(FileName.substr(0, LastDelimiter(kPathDelims, FileName)));
}

std::wstring ExtractFileDir(std::wstring_view FileName) {
  size_t i = LastDelimiter(kPathDelims, FileName);
  // Drops the trailing PathDelim, unless the character before it is also in kPathDelims, so the
  // delimiter after a drive colon or a doubled delimiter is kept.
  if (i > 1 && FileName[i - 1] == PathDelim && kPathDelims.find(FileName[i - 2]) == std::wstring_view::npos) --i;
  return std::wstring(FileName.substr(0, i));
}

std::wstring ExtractFileName(std::wstring_view FileName) {
  return std::wstring(FileName.substr(LastDelimiter(kPathDelims, FileName)));
}

std::wstring ExtractFileExt(std::wstring_view FileName) {
  // The dot is included, and a dot found before the last path delimiter or drive colon does not
  // count: a name with no dot in its last part gives an empty string.
  size_t i = LastDelimiter(L".\\:", FileName);
  if (i > 0 && FileName[i - 1] == L'.') return std::wstring(FileName.substr(i - 1));
  return std::wstring();
}

std::wstring ChangeFileExt(std::wstring_view FileName, std::wstring_view Extension) {
  size_t i = LastDelimiter(L".\\:", FileName);
  // With no extension, i is set past the end so the whole name is kept and Extension, which should
  // carry its own dot, is appended.
  if (i == 0 || FileName[i - 1] != L'.') i = FileName.size() + 1;
  return std::wstring(FileName.substr(0, i - 1)) + std::wstring(Extension);
}

std::wstring ExtractFileDrive(std::wstring_view FileName) {
  // A drive letter form gives the two characters up to and including DriveDelim.
  if (FileName.size() >= 2 && FileName[1] == DriveDelim) return std::wstring(FileName.substr(0, 2));
  // For a name that begins with two PathDelim characters, the result runs up to, but not
  // including, the second delimiter after them, i.e. the server and share parts. Without that
  // delimiter it runs to the end.
  if (FileName.size() >= 2 && FileName[0] == PathDelim && FileName[1] == PathDelim) {
    size_t n = 0, i = 2;
    while (i < FileName.size()) {
      if (FileName[i] == PathDelim && ++n == 2) break;
      ++i;
    }
    return std::wstring(FileName.substr(0, i));
  }
  return std::wstring();
}

// ---------------------------------------------------------------------------------------------
// Integers
// ---------------------------------------------------------------------------------------------

std::wstring IntToStr(int64 Value) {
  // Negating in uint64 gives the correct magnitude even for INT64_MIN.
  if (Value < 0) return L"-" + UIntToStr(0 - static_cast<uint64>(Value));
  return UIntToStr(static_cast<uint64>(Value));
}

std::wstring UIntToStr(uint64 Value) {
  // 20 digits of UINT64_MAX plus the terminator fit; digits are filled from the end. The do-while
  // makes 0 print as "0".
  wchar_t buf[24];
  int i = 23;
  buf[i] = 0;
  do {
    buf[--i] = static_cast<wchar_t>(L'0' + Value % 10);
    Value /= 10;
  } while (Value);
  return std::wstring(buf + i);
}

std::wstring IntToHex(uint64 Value, int Digits) {
  static const wchar_t hex[] = L"0123456789ABCDEF";
  std::wstring r;
  do {
    // Uppercase digits, built from the lowest nibble upward.
    r.insert(r.begin(), hex[Value & 15]);
    Value >>= 4;
  } while (Value);
  // Digits is a minimum width; longer values are never cut.
  if (static_cast<int>(r.size()) < Digits) r.insert(0, static_cast<size_t>(Digits) - r.size(), L'0');
  return r;
}

// Accepts leading spaces (but not trailing ones), an optional sign, and a '$' or "0x" hex prefix.
// A sign or prefix with no digits after it fails.
bool TryStrToInt64(std::wstring_view S, int64& Value) {
  size_t i = 0;
  while (i < S.size() && S[i] == L' ') ++i;
  bool neg = false;
  if (i < S.size() && (S[i] == L'-' || S[i] == L'+')) neg = S[i++] == L'-';
  bool hex = false;
  if (i < S.size() && S[i] == L'$') {
    hex = true;
    ++i;
  } else if (i + 1 < S.size() && S[i] == L'0' && (S[i + 1] == L'x' || S[i + 1] == L'X')) {
    hex = true;
    i += 2;
  }
  if (i >= S.size()) return false;
  uint64 v = 0;
  // The limit is 2^63 for negative values, UINT64_MAX for positive hex (so "$FFFFFFFFFFFFFFFF"
  // wraps to -1), and INT64_MAX for positive decimals.
  const uint64 limit = neg ? static_cast<uint64>(INT64_MAX) + 1 : (hex ? UINT64_MAX : static_cast<uint64>(INT64_MAX));
  for (; i < S.size(); ++i) {
    wchar_t c = S[i];
    unsigned d;
    if (c >= L'0' && c <= L'9')
      d = static_cast<unsigned>(c - L'0');
    else if (hex && c >= L'a' && c <= L'f')
      d = static_cast<unsigned>(c - L'a' + 10);
    else if (hex && c >= L'A' && c <= L'F')
      d = static_cast<unsigned>(c - L'A' + 10);
    else
      return false;
    unsigned base = hex ? 16 : 10;
    // Tests v * base + d <= limit without overflowing: "9223372036854775808" fails, while
    // "-9223372036854775808" is accepted.
    if (v > (limit - d) / base) return false;
    v = v * base + d;
  }
  // 0 - v wraps in uint64, so a magnitude of 2^63 becomes INT64_MIN.
  Value = neg ? static_cast<int64>(0 - v) : static_cast<int64>(v);
  return true;
}

bool TryStrToInt(std::wstring_view S, int& Value) {
  int64 v;
  if (!TryStrToInt64(S, v)) return false;
  // Hex literals may name the full 32-bit pattern ("$FFFFFFFF" = -1), as stored colours do.
  bool hex = S.find(L'$') != std::wstring_view::npos || S.find(L'x') != std::wstring_view::npos ||
             S.find(L'X') != std::wstring_view::npos;
  if (hex && v >= 0 && v <= 0xFFFFFFFFLL) {
    Value = static_cast<int>(static_cast<std::uint32_t>(v));
    return true;
  }
  // Decimal text must fit the int range, so "4294967295" fails even though its hex form passes.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  Value = static_cast<int>(v);
  return true;
}

int StrToInt(std::wstring_view S) {
  int v;
  if (!TryStrToInt(S, v)) throw EConvertError(L"'" + std::wstring(S) + L"' is not a valid integer value");
  return v;
}
int64 StrToInt64(std::wstring_view S) {
  int64 v;
  if (!TryStrToInt64(S, v)) throw EConvertError(L"'" + std::wstring(S) + L"' is not a valid integer value");
  return v;
}
int StrToIntDef(std::wstring_view S, int Default) {
  int v;
  return TryStrToInt(S, v) ? v : Default;
}
int64 StrToInt64Def(std::wstring_view S, int64 Default) {
  int64 v;
  return TryStrToInt64(S, v) ? v : Default;
}

std::wstring BoolToStr(bool B, bool UseBoolStrs) {
  if (UseBoolStrs) return B ? L"True" : L"False";
  // The numeric form uses -1 for true.
  return B ? L"-1" : L"0";
}

bool TryStrToBool(std::wstring_view S, bool& Value) {
  std::wstring t = Trim(S);
  // Compares with ASCII case folding, after trimming.
  if (SameText(t, L"True")) {
    Value = true;
    return true;
  }
  if (SameText(t, L"False")) {
    Value = false;
    return true;
  }
  double d;
  // Any number is accepted, with '.' or ',' as the decimal point, and nonzero means true: "0,0"
  // gives false and "2" gives true.
  if (TryStrToFloatAnySep(t, d)) {
    Value = d != 0;
    return true;
  }
  return false;
}

bool StrToBoolDef(std::wstring_view S, bool Default) {
  bool b;
  return TryStrToBool(S, b) ? b : Default;
}
