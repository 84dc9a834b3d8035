// The portable helpers of QZCommons (streams, escapes, Base64).
#include "foundation/common/QZCommons.h"

#include <vector>

#include "foundation/streams/BufferedStreamReaderWide.h"

bool StreamLooksLikeUTF8(TStream& Stream) {
  // The whole stream, in one pass: valid UTF-8 early on says nothing about a later part.
  constexpr int32_t kBlock = 65536;
  // Reading starts at the beginning whatever the caller's position, so the bytes before that
  // position are judged too.
  Stream.SetPosition(0);
  TUtf8Judge judge;
  std::vector<char> buf(static_cast<std::size_t>(kBlock));
  for (;;) {
    const int32_t n = Stream.Read(buf.data(), kBlock);
    if (n <= 0) break;
    judge.Add(buf.data(), static_cast<std::size_t>(n));
    // Once a block has shown the data is not UTF-8, later data cannot change that, so the rest is
    // not read.
    if (judge.Verdict(false) == TUtf8Judge::uvNotUtf8) break;
  }
  // Rewound again so the caller reads the text from its first byte.
  Stream.SetPosition(0);
  return judge.Verdict(true) == TUtf8Judge::uvUtf8;
}

const TEncoding* DetectStreamEncoding(TStream& Stream) {
  // The byte-order marks are looked for at the current position; remain limits each check so
  // ReadBuffer is never asked for more bytes than are left.
  const int64 start = Stream.GetPosition();
  const int64 remain = Stream.GetSize() - start;
  std::uint8_t b[3] = {0, 0, 0};
  if (remain >= 2) {
    Stream.ReadBuffer(b, 2);
    // On a two-byte mark the stream stays just past it.
    if (b[0] == 0xFF && b[1] == 0xFE) return TEncoding::Unicode();
    if (b[0] == 0xFE && b[1] == 0xFF) return TEncoding::BigEndianUnicode();
    // No two-byte mark: back to start so the three-byte check sees the same first bytes.
    Stream.SetPosition(start);
  }
  if (remain >= 3) {
    Stream.ReadBuffer(b, 3);
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return TEncoding::UTF8();
    Stream.SetPosition(start);
  }
  // Without a mark the stream ends at position 0, not at start.
  return StreamLooksLikeUTF8(Stream) ? TEncoding::UTF8() : TEncoding::ANSI();
}

int GetAppCommandFromLParam(std::intptr_t LParam) {
  // The cast to unsigned shifts in zeros even for a negative LParam; the mask keeps 12 bits, 0 to
  // 4095.
  return static_cast<int>((static_cast<std::uintptr_t>(LParam) >> 16) & 0xFFF);
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // -1 marks a non-hex character, so the caller tests both digits before decoding.
  return -1;
}
}  // namespace

std::string DecodePercentEscapes(std::string_view Src, char EscapeChar) {
  std::string r;
  r.reserve(Src.size());
  size_t i = 0;
  const size_t n = Src.size();
  while (i < n) {
    char c = Src[i];
    if (c != EscapeChar) {
      r += c;
      ++i;
      continue;
    }
    if (i + 2 >= n) break;  // escape in the last or second-last position ends the text
    char a = Src[i + 1];
    // A soft break drops the escape and the break character, plus one more CR or LF when it
    // differs from the first: "=\r\n" and "=\n\r" vanish whole, while "=\n\n" leaves the second
    // LF.
    if (a == '\r' || a == '\n') {
      i += 2;
      if (i < n && (Src[i] == '\r' || Src[i] == '\n') && Src[i] != a) ++i;
      continue;
    }
    int h = HexValue(a), l = HexValue(Src[i + 2]);
    // Example: "%41" gives the single byte 0x41; "%4G" fails this test and is copied unchanged.
    if (h >= 0 && l >= 0) {
      r += static_cast<char>(h * 16 + l);
      i += 3;
      continue;
    }
    // Only the escape character is copied; the two characters after it are then read as ordinary
    // text.
    r += c;
    ++i;
  }
  return r;
}

std::string DecodeURLEscapes(std::string_view Src) { return DecodePercentEscapes(Src, '%'); }

std::wstring Base64EncodeWithAlphabet(std::string_view Data, std::wstring_view Alphabet) {
  std::wstring r;
  // Four characters for every started group of three bytes: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
  r.reserve((Data.size() + 2) / 3 * 4);
  auto put = [&](unsigned idx) {
    // Indices past the alphabet's end are dropped, so an alphabet of only 64 characters gives
    // output without padding.
    if (idx < Alphabet.size()) r += Alphabet[idx];
  };
  const auto* d = reinterpret_cast<const std::uint8_t*>(Data.data());
  size_t i = 0;
  for (; i + 3 <= Data.size(); i += 3) {
    put(d[i] >> 2);
    put(((d[i] & 3) << 4) + (d[i + 1] >> 4));
    put(((d[i + 1] & 15) << 2) + (d[i + 2] >> 6));
    put(d[i + 2] & 63);
  }
  size_t rest = Data.size() - i;
  // Two bytes left make three characters and one pad (index 64): "Ma" gives "TWE=".
  if (rest == 2) {
    put(d[i] >> 2);
    put(((d[i] & 3) << 4) + (d[i + 1] >> 4));
    put((d[i + 1] & 15) << 2);
    put(64);
  } else if (rest == 1) {
    // One byte left makes two characters and two pads.
    put(d[i] >> 2);
    put((d[i] & 3) << 4);
    put(64);
    put(64);
  }
  return r;
}

std::wstring Base64Encode(std::string_view Data) {
  // The 65th character, at index 64, is the pad '='.
  return Base64EncodeWithAlphabet(Data, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
}
