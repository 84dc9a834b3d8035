/*
 * Converts PIDL bytes to and from their "#"-and-decimal text and splits or joins that text in
 * fixed-size chunks. ParsePIDLText rejects any malformed number before it calls
 * IsWellFormedIDList, so a damaged text never yields partial bytes.
 */
#include "foundation/shell/libQZPIDLText.h"

std::wstring PIDLBytesToText(const std::uint8_t* Bytes, std::size_t Count) {
  std::wstring r;
  // Each byte takes two to four characters, so three per byte is a typical size.
  r.reserve(Count * 3);
  for (std::size_t i = 0; i < Count; ++i) {
    r += L'#';
    r += std::to_wstring(static_cast<unsigned>(Bytes[i]));
  }
  return r;
}

bool IsWellFormedIDList(const std::uint8_t* Bytes, std::size_t Count) {
  std::size_t pos = 0;
  for (;;) {
    // The two size bytes of the next id, or of the terminator, must fit; for example {4,0,a,b,0,0}
    // with Count 6 passes.
    if (pos + 2 > Count) return false;
    std::size_t cb = static_cast<std::size_t>(Bytes[pos]) | (static_cast<std::size_t>(Bytes[pos + 1]) << 8);
    if (cb == 0) return pos + 2 == Count;
    // A size below 2 would never advance pos, and a size past the end would read outside the
    // buffer.
    if (cb < 2 || cb > Count - pos) return false;
    pos += cb;
  }
}

bool ParsePIDLText(std::wstring_view Text, std::vector<std::uint8_t>& Bytes) {
  Bytes.clear();
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  const std::size_t n = Text.size();
  if (n == 0 || Text[0] != L'#') return false;
  while (i < n) {
    if (Text[i] != L'#') return false;
    ++i;
    std::size_t start = i;
    unsigned value = 0;
    while (i < n && Text[i] >= L'0' && Text[i] <= L'9') {
      value = value * 10 + static_cast<unsigned>(Text[i] - L'0');
      if (value > 255) return false;
      ++i;
    }
    std::size_t digits = i - start;
    // A lone "#" has no digits and fails, as does "#07"; "#0" is accepted.
    if (digits == 0 || (digits > 1 && Text[start] == L'0')) return false;
    out.push_back(static_cast<std::uint8_t>(value));
  }
  if (!IsWellFormedIDList(out.data(), out.size())) return false;
  Bytes = std::move(out);
  return true;
}

std::vector<std::wstring> SplitPIDLTextChunks(const std::wstring& Text) {
  std::vector<std::wstring> r;
  for (std::size_t p = 0; p < Text.size(); p += PIDLTextChunkSize) r.push_back(Text.substr(p, PIDLTextChunkSize));
  return r;
}

std::wstring PIDLTextChunkKey(const std::wstring& Prefix, int J) { return Prefix + L"-" + std::to_wstring(J); }

std::wstring JoinPIDLTextChunks(const std::function<std::wstring(int J)>& ReadChunk) {
  std::wstring r;
  for (int j = 1;; ++j) {
    std::wstring c = ReadChunk(j);
    if (c.empty()) break;
    r += c;
  }
  return r;
}
