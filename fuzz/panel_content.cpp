// Content search: any file, phrase, option set and block size scans without a crash, and the
// answer for a file without a mark that is read in the code page (not UTF-8 throughout, or a
// phrase of ASCII alone) equals a plain search of every position (the reference knows nothing of
// blocks, carried units or skip tables). Path-filter patterns are matched on the way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/streams/BufferedStreamReaderWide.h"
#include "panel/search/FindFileContent.h"

namespace {

bool Reference(const std::string& text, const std::string& phrase, TContentSearchOptions o) {
  const TSearchCharTables& t = SearchCharTables();
  const uint8_t* fold = (o & csoCaseSensitive) ? t.ByteIdentity : t.ByteLower;
  auto at = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  bool found = false;
  for (size_t p = 0; !found && p + phrase.size() <= text.size(); ++p) {
    size_t k = 0;
    while (k < phrase.size() && fold[at(p + k)] == fold[static_cast<uint8_t>(phrase[k])]) ++k;
    if (k < phrase.size()) continue;
    if (o & csoWholeWord) {
      const uint8_t before = p > 0 ? at(p - 1) : 0;
      const uint8_t after = p + phrase.size() < text.size() ? at(p + phrase.size()) : 0;
      if (!t.ByteDelimiter[before] || !t.ByteDelimiter[after]) continue;
    }
    found = true;
  }
  return (o & csoNegate) ? !found : found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Byte 0: options; byte 1: block size; byte 2: phrase length; then the phrase (bytes of the
  // ANSI code page), then the file.
  const TContentSearchOptions options = data[0] & 7;
  const int32_t block = 16 + data[1];
  const size_t n = std::min<size_t>(data[2] % 24, size - 3);
  const std::string phraseBytes(reinterpret_cast<const char*>(data + 3), n);
  const std::string file(reinterpret_cast<const char*>(data + 3 + n), size - 3 - n);
  const TStringVariants v = TStringVariants::FromPhrase(AnsiToString(phraseBytes));

  TMemoryStream m;
  if (!file.empty()) m.WriteBuffer(file.data(), static_cast<int64>(file.size()));
  m.SetPosition(0);
  const bool got = StreamContainsPhrase(m, v, options, TScanControl{block, nullptr});

  const bool marked = (file.size() >= 2 && ((uint8_t(file[0]) == 0xFF && uint8_t(file[1]) == 0xFE) ||
                                            (uint8_t(file[0]) == 0xFE && uint8_t(file[1]) == 0xFF))) ||
                      (file.size() >= 3 && file.compare(0, 3, "\xEF\xBB\xBF") == 0);
  TUtf8Judge judge;
  judge.Add(file.data(), file.size());
  const bool readAsUtf8 = judge.Verdict(true) == TUtf8Judge::uvUtf8 &&
                          !TWideBufferedStreamReader::IsAsciiLine(v.Utf8.data(), v.Utf8.size());
  if (!marked && !readAsUtf8 && v.AnsiExact && !v.Ansi.empty() && v.Ansi.size() == phraseBytes.size() &&
      got != Reference(file, v.Ansi, options))
    std::abort();

  // Path-filter patterns: the phrase as a pattern over the file's first bytes.
  WildcardMatch(AnsiToString(phraseBytes), AnsiToString(file.substr(0, 64)));
  return 0;
}
