// Input: one option byte (block size, line length, case), then the bytes of a text file. The
// file is read line by line; its lines, keyed, are split in two halves that are compared with
// both engines, and so are its first two lines as characters. The keys of the whole file, read
// again through the fast path, must be the keys of its lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "compare/engine/Diff.h"
#include "compare/engine/DiffCaseFolding.h"
#include "compare/engine/DiffLineKeys.h"
#include "foundation/streams/BufferedStreamReaderWide.h"
#include "platform/rtl/Classes.h"

namespace {

// Checks that the records are a valid edit script of a and b (every match pairs elements that are
// equal, case folded when case is ignored; positions step through both sequences; the elements
// the records carry are those of the sequences) and returns its length.
template <class Seq>
int EditCount(const std::vector<TCompareRec>& recs, const Seq& a, const Seq& b, int base, bool ignoreCase) {
  std::size_t i = 0, j = 0;
  int edits = 0;
  for (const TCompareRec& r : recs) {
    const bool one = r.Kind != ckAdd, two = r.Kind != ckDelete;
    if (one && (i >= a.size() || r.oldIndex1 != static_cast<int>(i) + base)) std::abort();
    if (two && (j >= b.size() || r.oldIndex2 != static_cast<int>(j) + base)) std::abort();
    if (r.Kind == ckNone && a[i] != b[j] && !(ignoreCase && DiffCharLower(a[i]) == DiffCharLower(b[j]))) std::abort();
    if constexpr (std::is_same_v<typename Seq::value_type, wchar_t>) {
      if (r.chr1 != (one ? a[i] : 0) || r.chr2 != (two ? b[j] : 0) || r.int1 || r.int2) std::abort();
    } else {
      if (r.int1 != (one ? static_cast<std::int32_t>(a[i]) : 0) ||
          r.int2 != (two ? static_cast<std::int32_t>(b[j]) : 0) || r.chr1 || r.chr2)
        std::abort();
    }
    edits += r.Kind == ckNone ? 0 : r.Kind == ckModify ? 2 : 1;
    i += one;
    j += two;
  }
  if (i != a.size() || j != b.size()) std::abort();
  return edits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t opt = data[0];
  static const int32_t blocks[] = {2, 3, 5, 7, 16, 61440};
  TMemoryStream m;
  if (size > 1) m.WriteBuffer(data + 1, static_cast<int64>(size - 1));
  m.SetPosition(0);
  TWideBufferedStreamReader reader(&m, false, blocks[opt % 6]);
  const int maxLen = (opt & 0x40) ? 2 + (opt >> 3) % 8 : 2048;
  reader.SetMaxLineLength(maxLen);

  // Every line, read again in the code page when the file turns out not to be UTF-8 late.
  std::vector<std::wstring> lines;
  reader.GetWideLines(lines);
  for (const std::wstring& line : lines)
    if (line.size() > static_cast<std::size_t>(maxLen - 1)) std::abort();
  if (lines.size() > 4 * size + 4) std::abort();  // every line consumes input, bar one last empty line
  std::wstring line;
  if (reader.GetWideLine(line) != -1) std::abort();

  std::vector<std::uint32_t> keys;
  for (const std::wstring& l : lines) keys.push_back(LineHash(l, (opt & 0x80) != 0, true));
  // The file keys (ASCII lines keyed from their bytes) are the keys of the wide lines.
  {
    m.SetPosition(0);
    TWideBufferedStreamReader again(&m, false, blocks[opt % 6]);
    again.SetMaxLineLength(maxLen);
    std::vector<std::uint32_t> fileKeys;
    ReadLineKeys(again, (opt & 0x80) != 0, true, fileKeys);
    if (fileKeys != keys) std::abort();
  }
  const std::vector<std::uint32_t> k1(keys.begin(), keys.begin() + static_cast<long>(keys.size() / 2));
  const std::vector<std::uint32_t> k2(keys.begin() + static_cast<long>(keys.size() / 2), keys.end());
  TDiff diff;
  diff.Execute(k1, k2, algND);
  const int nd = EditCount(diff.CompareList(), k1, k2, 0, false);
  diff.Execute(k1, k2, algNP);
  if (EditCount(diff.CompareList(), k1, k2, 0, false) != nd) std::abort();

  if (lines.size() >= 2) {
    const bool ignoreCase = (opt & 0x20) != 0;
    diff.Execute(lines[0], lines[1], algND, ignoreCase);
    const int ndc = EditCount(diff.CompareList(), lines[0], lines[1], 1, ignoreCase);
    diff.Execute(lines[0], lines[1], algNP, ignoreCase);
    if (EditCount(diff.CompareList(), lines[0], lines[1], 1, ignoreCase) != ndc) std::abort();
  }
  return 0;
}
