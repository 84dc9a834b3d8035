#pragma once
// The line reader of the text tools (source view, text compare): recognises the byte-order mark
// (ANSI, UTF-16 little- and big-endian, UTF-8) and UTF-8 without a mark, tells text from binary,
// reads lines of at most MaxLineLength - 1 characters as wide strings and reports the line-end
// style of the file.
//
// Without a mark, the whole file decides between UTF-8 and the ANSI code page, in the one pass
// that reads it: a file that is valid UTF-8 throughout is UTF-8, wherever its first character
// beyond ASCII lies. The start of the file gives a first answer at creation; reading the lines
// settles it. A sequence that is not UTF-8, met after lines were already given as UTF-8, makes the
// file ANSI for good, and those lines must be read again (GetWideLines does that itself).
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/streams/BufferedStreamReader.h"

enum TStreamCharSet { csAnsi, csUnicode, csUnicodeSwapped, csUtf8 };
enum TEOLStyle { esUnknown, esDos, esUnix, esMac, esMixed };
enum TFileTypeFamily { ftfBinary, ftfText };

// What text bytes say about UTF-8, judged block after block as they are read: nothing beyond
// ASCII, valid UTF-8 with characters beyond it, or not UTF-8. A character cut by the end of a
// block is judged with the next block; at the end of the text it is not UTF-8.
class TUtf8Judge {
 public:
  enum TVerdict { uvAscii, uvUtf8, uvNotUtf8 };
  void Add(const char* P, std::size_t N);
  TVerdict Verdict(bool AtEnd) const;

 private:
  std::string FCarry;  // the start of a character cut by the end of the last block
  bool FBeyondAscii = false;
  bool FBroken = false;
};

class TWideBufferedStreamReader : public TBufferedStreamReader {
 public:
  // Detects the character set and the type family from the start of the stream, then returns to
  // the position the stream had.
  TWideBufferedStreamReader(TStream* AStream, bool AOwned, int32_t ABufSize);

  // The next line without its line break, in the detected encoding; its length in UTF-16 units,
  // -1 at the end. A longer line comes back in pieces of MaxLineLength - 1 units at most, never
  // cut inside a character.
  int GetWideLine(std::wstring& VString);
  // True when the line last given was such a piece: the rest of the same line follows, with no
  // line break between them.
  bool LastLineCut() const { return FLastLineCut; }
  // Every line left, as GetWideLine gives them; read again from the start in the code page when
  // a file without a mark turns out not to be UTF-8 after lines were given as UTF-8.
  void GetWideLines(std::vector<std::wstring>& Lines);
  // True when that happened: the lines given so far are wrong and must be read again (Rewind).
  bool NeedsRereading() const { return FNeedsRereading; }
  // Back to where reading began, with the line state cleared; the character set stays as settled.
  void Rewind();
  // The same as 8-bit bytes (ANSI and UTF-8 files): the line GetWideLine gives, before it is
  // converted. WidenLine converts such a line exactly as GetWideLine does.
  using TBufferedStreamReader::GetLine;
  int GetLine(std::string& VString);
  void WidenLine(const std::string& Bytes, std::wstring& VString) const;
  // True when every byte is below 0x80: such a line widens byte for byte in every encoding.
  static bool IsAsciiLine(const char* P, std::size_t N);
  // The next UTF-16 code unit, 0 at the end.
  wchar_t GetWideChar(bool bSwapBytes);
  // Raw bytes of the source as UTF-16 little-endian units: ACount units from the position, or
  // the whole source from its start.
  std::wstring ReadWideString(int32_t ACount);
  std::wstring DataWideString();

  int MaxLineLength() const { return FMaxLineLength; }
  void SetMaxLineLength(int Value);
  TStreamCharSet Charset() const { return FCharSet; }
  TEOLStyle EOLStyle() const { return FEOLStyle; }
  TFileTypeFamily FileTypeFamily() const { return FFileTypeFamily; }

 private:
  bool FLastLineWithEOL = false;
  bool FLastLineCut = false;
  TStreamCharSet FCharSet = csAnsi;
  std::uint16_t FMaxLineLength = 2048;
  TEOLStyle FEOLStyle = esUnknown;
  TFileTypeFamily FFileTypeFamily = ftfText;
  bool FMarkSkipped = false;
  bool FHasMark = false;   // the character set came from a byte-order mark
  bool FSettled = true;    // false while a file without a mark may still turn out UTF-8 or ANSI
  bool FGaveUtf8 = false;  // a line beyond ASCII was given decoded as UTF-8
  bool FNeedsRereading = false;
  int64 FStart = 0;        // where reading began
  int32_t FUnitBytes = 2;  // bytes of the unit NextUnit took last
  std::wstring FWideLine;  // line assembly buffers, kept between calls
  std::string FByteLine;

  static constexpr int32_t kUtf8Window = 65536;  // bytes looked at for UTF-8 without a mark
  void DetectCharSet();
  // Settles the character set by a line beyond ASCII of a file without a mark.
  void JudgeLine(const std::string& Bytes);
  void SetEOLStyle(TEOLStyle Style);
  void SkipMark();
  // The next unit of a UTF-16 file; false at the end.
  bool NextUnit(wchar_t& U);
  // After a CR or LF: consumes the second half of a CR LF or LF CR pair and records the style.
  void EndOfLineUnits(wchar_t First);
  void EndOfLineBytes(std::uint8_t First);
  int ReadByteLine(std::string& Line, bool Utf8);
};
