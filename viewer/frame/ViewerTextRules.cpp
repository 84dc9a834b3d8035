/*
 * Computes what the viewer's text tools show or search for: the dump text of a selection, the
 * go-to value with its range and text-view offset, the status bar's texts, a saved selection's
 * bytes, hexadecimal search bytes, and the find box's line and text colour. The helpers in the
 * anonymous namespace format and read hexadecimal digits, trim blanks, turn one byte into its
 * character in a code page and fill one "%s".
 */
#include "viewer/frame/ViewerTextRules.h"

#include <windows.h>

#include <cwchar>

#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"

namespace {

const wchar_t HexDigits[] = L"0123456789ABCDEF";

// Filled from the right, so 0x1A3 at width 4 is "01A3"; digits above the width are dropped.
std::wstring Hex(std::uint64_t V, int Width) {
  std::wstring S(static_cast<size_t>(Width), L'0');
  for (int i = Width - 1; i >= 0; --i, V >>= 4) S[static_cast<size_t>(i)] = HexDigits[V & 15];
  return S;
}

int HexValue(wchar_t C) {
  if (C >= L'0' && C <= L'9') return C - L'0';
  if (C >= L'a' && C <= L'f') return C - L'a' + 10;
  if (C >= L'A' && C <= L'F') return C - L'A' + 10;
  return -1;
}

std::wstring Trimmed(const std::wstring& S) {
  const size_t B = S.find_first_not_of(L" \t\r\n");
  if (B == std::wstring::npos) return std::wstring();
  return S.substr(B, S.find_last_not_of(L" \t\r\n") - B + 1);
}

// One byte at a time: a byte the code page cannot turn alone into one character fails the strict
// conversion and shows as a dot, as do results below 32.
wchar_t ByteChar(std::uint8_t B, unsigned CodePage) {
  if (B < 32 || B == 127) return L'.';
  wchar_t W = 0;
  const char C = static_cast<char>(B);
  if (MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, &C, 1, &W, 1) != 1 || W < 32) return L'.';
  return W;
}

std::wstring ReplaceOne(std::wstring Pattern, const std::wstring& Value) {
  const size_t P = Pattern.find(L"%s");
  if (P != std::wstring::npos) Pattern.replace(P, 2, Value);
  return Pattern;
}

}  // namespace

std::wstring HexViewDump(const std::string& Data, std::int64_t Offset, bool Wide, bool BigEndian, unsigned CodePage) {
  // The offset column: "FF", "FFFF", ... until it reaches the selection's end.
  const std::uint64_t End = static_cast<std::uint64_t>(Offset) + Data.size();
  // Two digits are added while the reach falls short of the end, up to 16: offset 0x100 with 32
  // bytes ends at 0x120, beyond 0xFF, so the column takes four digits.
  int Width = 2;
  std::uint64_t Reach = 0xFF;
  while (Reach < End && Width < 16) {
    Width += 2;
    Reach = Width >= 16 ? ~0ULL : (Reach << 8) | 0xFF;
  }
  const size_t Unit = Wide ? 2 : 1;
  // Both layouts fill 16 bytes a line, which is why each line's offset grows by 16; a trailing odd
  // byte of Wide data is left out.
  const size_t PerLine = Wide ? 8 : 16;
  const size_t Units = Data.size() / Unit;
  std::wstring Out;
  std::uint64_t LineOffset = static_cast<std::uint64_t>(Offset);
  for (size_t First = 0; First < Units; First += PerLine) {
    std::wstring HexPart, Chars;
    const size_t N = std::min(PerLine, Units - First);
    for (size_t i = 0; i < N; ++i) {
      const auto* P = reinterpret_cast<const std::uint8_t*>(Data.data()) + (First + i) * Unit;
      if (Wide) {
        const unsigned V = BigEndian ? (P[0] << 8) | P[1] : (P[1] << 8) | P[0];
        HexPart += Hex(V, 4) + L" ";
        Chars += V < 32 || (V >= 0xD800 && V <= 0xDFFF) ? L'.' : static_cast<wchar_t>(V);
      } else {
        HexPart += Hex(P[0], 2) + L" ";
        Chars += ByteChar(P[0], CodePage);
      }
    }
    // A short last line is padded by the width of each missing unit (five or three characters) so
    // that its character column lines up.
    HexPart.append((PerLine - N) * (Wide ? 5 : 3), L' ');
    Out += Hex(LineOffset, Width) + L": | " + HexPart + L"| " + Chars + L"\r\n";
    LineOffset += 16;
  }
  return Out;
}

// A sign is read only in the decimal modes; a sign alone, an empty text or a digit outside the
// base fails and leaves Value unchanged.
bool ParseGotoValue(TGotoMode Mode, const std::wstring& Text, std::int64_t& Value) {
  const std::wstring T = Trimmed(Text);
  if (T.empty()) return false;
  std::uint64_t V = 0;
  size_t i = 0;
  bool Negative = false;
  if (Mode != gmHexOffset && (T[0] == L'-' || T[0] == L'+')) {
    Negative = T[0] == L'-';
    i = 1;
  }
  if (i >= T.size()) return false;
  const unsigned Base = Mode == gmHexOffset ? 16 : 10;
  for (; i < T.size(); ++i) {
    const int D = HexValue(T[i]);
    if (D < 0 || static_cast<unsigned>(D) >= Base) return false;
    // V x Base + D must stay within the largest signed 64-bit value: hexadecimal 7FFFFFFFFFFFFFFF
    // passes, 8000000000000000 fails.
    if (V > (0x7FFFFFFFFFFFFFFFULL - static_cast<unsigned>(D)) / Base) return false;  // beyond 64 bits
    V = V * Base + static_cast<unsigned>(D);
  }
  Value = Negative ? -static_cast<std::int64_t>(V) : static_cast<std::int64_t>(V);
  return true;
}

bool GotoValueInRange(TGotoMode Mode, std::int64_t Value, std::int64_t Size) {
  if (Mode == gmPercent) return Value >= 0 && Value <= 100;
  return Value >= 1 && Value <= std::max<std::int64_t>(Size, 1);
}

// Value 5 is byte 8 in Unicode (two bytes a character) and byte 4 otherwise.
std::int64_t GotoTextViewOffset(std::int64_t Value, bool Unicode) { return Unicode ? 2 * Value - 2 : Value - 1; }

TViewerStatusTexts ViewerStatusTexts(std::int64_t Row, std::int64_t Column, std::int64_t P, std::int64_t SelLength,
                                     std::int64_t FileSize) {
  TViewerStatusTexts T;
  T.Row = ReplaceOne(GetLangConstant(L"QZViewPosRow"), Row > 0 ? std::to_wstring(Row) : L"--");
  T.Column = ReplaceOne(GetLangConstant(L"QZViewPosColumn"), Column > 0 ? std::to_wstring(Column) : L"--");
  // The 0-based offset fills the pattern twice, in decimal and then as eight hexadecimal digits; a
  // position of 0 or below counts as offset 0.
  const std::int64_t Off = std::max<std::int64_t>(P - 1, 0);
  T.Offset = ReplaceOne(ReplaceOne(GetLangConstant(L"QZViewPosOffset"), std::to_wstring(Off)),
                        Hex(static_cast<std::uint64_t>(Off), 8));
  T.SelLength =
      ReplaceOne(GetLangConstant(L"QZViewPosSelLength"), std::to_wstring(std::max<std::int64_t>(SelLength, 0)));
  T.FileSize = ReplaceOne(ReplaceOne(GetLangConstant(L"QZViewPosFileSize"), std::to_wstring(FileSize)),
                          FormatFileSize(5, static_cast<double>(FileSize)));
  return T;
}

std::string WithByteOrderMark(const std::string& Data, const std::string& Mark) {
  // Only the first Mark.size() bytes are compared, so Data shorter than the mark gets the mark put
  // in front.
  if (Data.compare(0, Mark.size(), Mark) == 0) return Data;
  return Mark + Data;
}

bool ConvertHexExpression(const std::wstring& Text, std::string& Bytes) {
  std::wstring T = Trimmed(Text);
  if (T.empty()) return false;
  // An odd count gets a leading zero: "ABC" becomes the bytes 0x0A and 0xBC. Inner blanks are not
  // hexadecimal digits and fail, leaving Bytes unchanged.
  if (T.size() % 2) T.insert(T.begin(), L'0');
  std::string Out;
  Out.reserve(T.size() / 2);
  for (size_t i = 0; i < T.size(); i += 2) {
    const int Hi = HexValue(T[i]), Lo = HexValue(T[i + 1]);
    if (Hi < 0 || Lo < 0) return false;
    Out += static_cast<char>(Hi * 16 + Lo);
  }
  Bytes = std::move(Out);
  return true;
}

// Example: CR LF "foo" CR LF "bar" gives "foo"; a selection of line breaks only gives an empty
// text.
std::wstring SearchSelectionLine(const std::wstring& Selection) {
  const size_t B = Selection.find_first_not_of(L"\r\n");
  if (B == std::wstring::npos) return std::wstring();
  const size_t E = Selection.find_first_of(L"\r\n", B);
  return Selection.substr(B, E == std::wstring::npos ? std::wstring::npos : E - B);
}

TColor FindFailTextColor(TColor FailColor) {
  const COLORREF C = static_cast<COLORREF>(ColorToRGB(FailColor));
  // Red, green and blue summing to at most 384 count as dark: pure red (255) gets white text,
  // light grey (192 each, 576) black.
  return GetRValue(C) + GetGValue(C) + GetBValue(C) <= 384 ? clWhite : clBlack;
}
