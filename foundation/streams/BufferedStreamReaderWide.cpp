#include "foundation/streams/BufferedStreamReaderWide.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr wchar_t kCR = 13;
constexpr wchar_t kLF = 10;

// Raw bytes as UTF-16 little-endian units; an odd last byte becomes a unit of its own.
std::wstring BytesAsUnits(const std::string& bytes) {
  std::wstring s;
  s.reserve((bytes.size() + 1) / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    unsigned u = static_cast<std::uint8_t>(bytes[i]);
    if (i + 1 < bytes.size()) u |= static_cast<unsigned>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
    s.push_back(static_cast<wchar_t>(u));
  }
  return s;
}

}  // namespace

void TUtf8Judge::Add(const char* P, std::size_t N) {
  if (FBroken || N == 0) return;
  std::size_t from = 0;
  if (!FCarry.empty()) {
    // Complete the character cut by the last block with the bytes it still needs.
    const auto lead = static_cast<std::uint8_t>(FCarry[0]);
    const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    from = std::min(len - FCarry.size(), N);
    FCarry.append(P, from);
    if (FCarry.size() < len) return;
    FBroken = !IsValidUTF8(FCarry);
    FBeyondAscii = true;
    FCarry.clear();
    if (FBroken) return;
  }
  P += from;
  N -= from;
  if (TWideBufferedStreamReader::IsAsciiLine(P, N)) return;
  // A lead byte among the last three whose character does not end in this block is kept for
  // the next one.
  std::size_t end = N;
  for (std::size_t back = 1; back <= 3 && back <= N; ++back) {
    const auto b = static_cast<std::uint8_t>(P[N - back]);
    if (b < 0x80) break;
    if (b >= 0xC0) {
      const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (len > back) end = N - back;
      break;
    }
  }
  FCarry.assign(P + end, N - end);
  FBroken = !IsValidUTF8(std::string_view(P, end));
  FBeyondAscii = true;
}

TUtf8Judge::TVerdict TUtf8Judge::Verdict(bool AtEnd) const {
  if (FBroken || (AtEnd && !FCarry.empty())) return uvNotUtf8;
  return FBeyondAscii ? uvUtf8 : uvAscii;
}

TWideBufferedStreamReader::TWideBufferedStreamReader(TStream* AStream, bool AOwned, int32_t ABufSize)
    : TBufferedStreamReader(AStream, AOwned, ABufSize) {
  FStart = Seek(0, soCurrent);
  Seek(0, soBeginning);
  DetectCharSet();
  FHasMark = FCharSet != csAnsi;
  Seek(0, soBeginning);
  FFileTypeFamily = (FCharSet == csAnsi && IsBinaryData(FMaxLineLength)) ? ftfBinary : ftfText;
  if (FCharSet == csAnsi && FFileTypeFamily == ftfText) {
    // Without a mark, the start of the file gives a first answer; the lines read settle it.
    Seek(0, soBeginning);
    const std::string head = ReadString(kUtf8Window);
    TUtf8Judge judge;
    judge.Add(head.data(), head.size());
    switch (judge.Verdict(head.size() < static_cast<std::size_t>(kUtf8Window))) {
      case TUtf8Judge::uvNotUtf8: break;
      case TUtf8Judge::uvUtf8:
        FCharSet = csUtf8;
        FSettled = false;
        break;
      case TUtf8Judge::uvAscii: FSettled = false; break;
    }
  }
  Seek(FStart, soBeginning);
}

void TWideBufferedStreamReader::JudgeLine(const std::string& Bytes) {
  if (FSettled || IsAsciiLine(Bytes.data(), Bytes.size())) return;
  if (IsValidUTF8(Bytes)) {
    FCharSet = csUtf8;
    FGaveUtf8 = true;
    return;
  }
  // Not UTF-8: the code page, for this line and every other one.
  FNeedsRereading = FGaveUtf8;
  FCharSet = csAnsi;
  FSettled = true;
}

void TWideBufferedStreamReader::Rewind() {
  Seek(FStart, soBeginning);
  FMarkSkipped = false;
  FLastLineWithEOL = false;
  FEOLStyle = esUnknown;
  FGaveUtf8 = false;
  FNeedsRereading = false;
}

void TWideBufferedStreamReader::GetWideLines(std::vector<std::wstring>& Lines) {
  const std::size_t first = Lines.size();
  for (std::wstring line; GetWideLine(line) >= 0; line = std::wstring()) {
    if (FNeedsRereading) {
      Lines.resize(first);
      Rewind();
      continue;
    }
    Lines.push_back(std::move(line));
  }
}

void TWideBufferedStreamReader::SetMaxLineLength(int Value) {
  if (Value > 2048) throw Exception(L"Please choose a shorter line length value. Maximum autorized : 2048");
  // A line must be able to hold at least one character, else reading would never advance.
  if (Value < 2) throw Exception(L"Please choose a longer line length value. Minimum : 2");
  FMaxLineLength = static_cast<std::uint16_t>(Value);
}

void TWideBufferedStreamReader::DetectCharSet() {
  const int64 start = Seek(0, soCurrent);
  const int64 left = GetSize() - start;
  FCharSet = csAnsi;
  if (left > 1) {
    const std::string two = ReadString(2);
    if (two == "\xFF\xFE") {
      FCharSet = csUnicode;
      return;
    }
    if (two == "\xFE\xFF") {
      FCharSet = csUnicodeSwapped;
      return;
    }
    Seek(start, soBeginning);
  }
  if (left > 2 && ReadString(3) == "\xEF\xBB\xBF") FCharSet = csUtf8;
}

void TWideBufferedStreamReader::SetEOLStyle(TEOLStyle Style) {
  if (FEOLStyle == esUnknown)
    FEOLStyle = Style;
  else if (FEOLStyle != Style)
    FEOLStyle = esMixed;
}

void TWideBufferedStreamReader::SkipMark() {
  if (FMarkSkipped) return;
  FMarkSkipped = true;
  const int64 pos = Seek(0, soCurrent);
  if ((FCharSet == csUnicode || FCharSet == csUnicodeSwapped) && pos == 0)
    Seek(2, soBeginning);
  else if (FCharSet == csUtf8 && FHasMark && pos < 3)
    Seek(3, soBeginning);
}

wchar_t TWideBufferedStreamReader::GetWideChar(bool bSwapBytes) {
  if (FBytesLeft < 2) FillBuffer();
  if (FBytesLeft == 0) return 0;
  if (FBytesLeft == 1) return static_cast<wchar_t>(TakeByte());
  const unsigned b0 = TakeByte(), b1 = TakeByte();
  return static_cast<wchar_t>(bSwapBytes ? (b0 << 8) | b1 : b0 | (b1 << 8));
}

bool TWideBufferedStreamReader::NextUnit(wchar_t& U) {
  if (FBytesLeft < 2) FillBuffer();
  if (FBytesLeft == 0) return false;
  FUnitBytes = FBytesLeft >= 2 ? 2 : 1;
  U = GetWideChar(FCharSet == csUnicodeSwapped);
  return true;
}

void TWideBufferedStreamReader::EndOfLineUnits(wchar_t First) {
  // The unit read after the break is given back when it is not part of it (a unit just taken is
  // always still in the block).
  wchar_t next = 0;
  const bool have = NextUnit(next);
  if (First == kLF) {
    if (have && next != kCR) UntakeBytes(FUnitBytes);
    SetEOLStyle(esUnix);
  } else if (have && next == kLF) {
    SetEOLStyle(esDos);
  } else {
    if (have) UntakeBytes(FUnitBytes);
    SetEOLStyle(esMac);
  }
}

void TWideBufferedStreamReader::EndOfLineBytes(std::uint8_t First) {
  const bool have = HaveByte();
  const std::uint8_t next = have ? TakeByte() : 0;
  if (First == kLF) {
    if (have && next != kCR) UntakeBytes(1);
    SetEOLStyle(esUnix);
  } else if (have && next == kLF) {
    SetEOLStyle(esDos);
  } else {
    if (have) UntakeBytes(1);
    SetEOLStyle(esMac);
  }
}

int TWideBufferedStreamReader::GetWideLine(std::wstring& VString) {
  SkipMark();
  FLastLineCut = false;
  if (FCharSet == csAnsi || FCharSet == csUtf8) {
    const int n = ReadByteLine(FByteLine, FCharSet == csUtf8 || !FSettled);
    if (n < 0) {
      VString.clear();
      return -1;
    }
    JudgeLine(FByteLine);
    WidenLine(FByteLine, VString);
    return static_cast<int>(VString.size());
  }

  VString.clear();
  if (FBytesLeft == 0 && !FillBuffer()) {
    if (!FLastLineWithEOL) return -1;
    FLastLineWithEOL = false;
    return 0;
  }
  FWideLine.clear();
  const std::size_t limit = static_cast<std::size_t>(FMaxLineLength) - 1;
  bool lineBreak = false;
  wchar_t u = 0;
  for (;;) {
    if (FWideLine.size() >= limit) {
      // Cut here; the rest follows as the next line. A break right at the cut ends this line
      // rather than making an empty line of its own.
      if (NextUnit(u)) {
        if (u == kCR || u == kLF) {
          EndOfLineUnits(u);
        } else {
          UntakeBytes(FUnitBytes);
          FLastLineCut = true;
        }
      }
      break;
    }
    if (!NextUnit(u)) break;
    if (u == kCR || u == kLF) {
      EndOfLineUnits(u);
      lineBreak = true;
      break;
    }
    // A surrogate pair is never split between two pieces of a long line.
    if (u >= 0xD800 && u <= 0xDBFF && !FWideLine.empty() && FWideLine.size() + 2 > limit) {
      UntakeBytes(FUnitBytes);
      FLastLineCut = true;
      break;
    }
    FWideLine.push_back(u);
  }
  if (FWideLine.empty()) {
    if (lineBreak) FLastLineWithEOL = true;
  } else {
    FLastLineWithEOL = false;
  }
  VString = FWideLine;
  return static_cast<int>(VString.size());
}

void TWideBufferedStreamReader::WidenLine(const std::string& Bytes, std::wstring& VString) const {
  // ASCII is the same in UTF-8 and every ANSI code page: widen it directly.
  if (IsAsciiLine(Bytes.data(), Bytes.size())) {
    const std::size_t len = Bytes.size();
    VString.resize(len);
    const char* src = Bytes.data();
    wchar_t* dst = VString.data();
    for (std::size_t i = 0; i < len; ++i) dst[i] = static_cast<wchar_t>(static_cast<std::uint8_t>(src[i]));
  }
  // UTF-8 that does not decode is shown in the ANSI code page.
  else if (FCharSet != csUtf8 || !TryUTF8ToString(Bytes, VString))
    VString = AnsiToString(Bytes);
}

bool TWideBufferedStreamReader::IsAsciiLine(const char* P, std::size_t N) {
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= N; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, P + i, 8);
    high |= w;
  }
  for (; i < N; ++i) high |= static_cast<std::uint8_t>(P[i]);
  return (high & 0x8080808080808080ull) == 0;
}

int TWideBufferedStreamReader::GetLine(std::string& VString) {
  SkipMark();
  const int n = ReadByteLine(VString, FCharSet == csUtf8 || !FSettled);
  if (n >= 0) JudgeLine(VString);
  return n;
}

int TWideBufferedStreamReader::ReadByteLine(std::string& Line, bool Utf8) {
  Line.clear();
  FLastLineCut = false;
  if (!HaveByte()) {
    if (!FLastLineWithEOL) return -1;
    FLastLineWithEOL = false;
    return 0;
  }
  const std::size_t limit = static_cast<std::size_t>(FMaxLineLength) - 1;
  bool lineBreak = false;
  for (;;) {
    if (Line.size() >= limit) {
      if (HaveByte()) {
        const std::uint8_t b = TakeByte();
        if (b == kCR || b == kLF) {
          EndOfLineBytes(b);
        } else {
          UntakeBytes(1);
          FLastLineCut = true;
        }
      }
      break;
    }
    if (!HaveByte()) break;
    // Far from the limit, whole runs of the block up to the next CR or LF are taken at once.
    const std::size_t room = limit - Line.size();
    if (room > 4) {
      const std::uint8_t* p = FBuffer.data() + FBufp;
      const int32_t n = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(FBytesLeft), room - 4));
      // Control bytes are rare in text: skip eight bytes at a time while none is at or below CR.
      int32_t i = 0;
      for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        if (((w - ones * 14) & ~w & highs) != 0) break;  // some byte below 14
      }
      while (i < n && p[i] != kCR && p[i] != kLF) ++i;
      Line.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(i));
      FBufp += i;
      FBytesLeft -= i;
      if (i == n) continue;
    }
    const std::uint8_t b = TakeByte();
    if (b == kCR || b == kLF) {
      EndOfLineBytes(b);
      lineBreak = true;
      break;
    }
    // UTF-8: a character that would not fit whole goes to the next piece.
    if (Utf8 && b >= 0xC0 && !Line.empty()) {
      const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (Line.size() + len > limit) {
        UntakeBytes(1);
        FLastLineCut = true;
        break;
      }
    }
    Line.push_back(static_cast<char>(b));
  }
  if (Line.empty()) {
    if (lineBreak) FLastLineWithEOL = true;
  } else {
    FLastLineWithEOL = false;
  }
  return static_cast<int>(Line.size());
}

std::wstring TWideBufferedStreamReader::ReadWideString(int32_t ACount) {
  const int32_t units = std::max<int32_t>(0, std::min<int32_t>(ACount, std::numeric_limits<int32_t>::max() / 2));
  return BytesAsUnits(ReadString(units * 2));
}

std::wstring TWideBufferedStreamReader::DataWideString() { return BytesAsUnits(DataString()); }
