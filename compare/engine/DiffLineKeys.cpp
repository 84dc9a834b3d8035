#include "compare/engine/DiffLineKeys.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "compare/engine/Diff.h"
#include "compare/engine/DiffCaseFolding.h"
#include "compare/engine/DiffCrc32.h"

TLineKeyer::TLineKeyer(bool UpperCase, bool RemoveWhiteSpace)
    : FUpperCase(UpperCase), FRemoveWhiteSpace(RemoveWhiteSpace) {
  // What LineHash does to each ASCII character: white space (9 to 13 and the blank) is dropped,
  // the rest upper-cased one code unit at a time, as its table (or, without one, the whole-text
  // mapping, which also maps unit by unit) does.
  const wchar_t* upper = UpperCase ? DiffUpperCaseTable() : nullptr;
  for (std::uint32_t c = 0; c < 128; ++c) {
    if (RemoveWhiteSpace && ((c >= 9 && c <= 13) || c == 32)) {
      FMap[c] = kDrop;
      continue;
    }
    std::uint32_t u = c;
    if (UpperCase) {
      if (upper) {
        u = static_cast<std::uint16_t>(upper[c]);
      } else {
        std::wstring one(1, static_cast<wchar_t>(c));
        DiffUpperCaseLinguistic(one, 1);
        u = static_cast<std::uint16_t>(one[0]);
      }
    }
    FMap[c] = u;
    FNarrow = FNarrow && u < 0x100;
  }
}

std::uint32_t TLineKeyer::Key(const std::wstring& Line) const { return LineHash(Line, FUpperCase, FRemoveWhiteSpace); }

std::uint32_t TLineKeyer::KeyAscii(const char* P, std::size_t N) { return KeyMapped(P, N); }

std::uint32_t TLineKeyer::KeyLine(const std::wstring& Line) {
  for (wchar_t c : Line)
    if (static_cast<std::uint32_t>(c) >= 0x80) return Key(Line);
  return KeyMapped(Line.data(), Line.size());
}

template <class C>
std::uint32_t TLineKeyer::KeyMapped(const C* P, std::size_t N) {
  // A dropped character is written and then overwritten by the next one kept.
  std::size_t len = 0;
  if (FNarrow) {
    if (FBytes.size() < N) FBytes.resize(N < 2048 ? 2048 : N);
    std::uint8_t* out = FBytes.data();
    for (std::size_t i = 0; i < N; ++i) {
      const std::uint32_t u = FMap[static_cast<std::uint32_t>(P[i]) & 0x7F];
      out[len] = static_cast<std::uint8_t>(u);
      len += (u >> 16) ^ 1;
    }
    return Crc32NarrowBytes(out, len);
  }
  if (FUnits.size() < N) FUnits.resize(N < 2048 ? 2048 : N);
  std::uint16_t* out = FUnits.data();
  for (std::size_t i = 0; i < N; ++i) {
    const std::uint32_t u = FMap[static_cast<std::uint32_t>(P[i]) & 0x7F];
    out[len] = static_cast<std::uint16_t>(u);
    len += (u >> 16) ^ 1;
  }
  return Crc32Units(out, len);
}

namespace {

void ReadLineKeysInto(TWideBufferedStreamReader& Reader, bool UpperCase, bool RemoveWhiteSpace,
                      std::vector<std::uint32_t>& Keys) {
  TLineKeyer keyer(UpperCase, RemoveWhiteSpace);
  // Room for lines of 16 bytes on average, so that long files are not copied while they grow.
  const int64 left = Reader.GetSize() - Reader.GetPosition();
  if (left > 0) Keys.reserve(Keys.size() + static_cast<std::size_t>(std::min<int64>(left / 16 + 16, 1 << 22)));
  if (Reader.Charset() == csAnsi || Reader.Charset() == csUtf8) {
    // The byte lines are the lines GetWideLine would widen; ASCII ones are keyed as they are.
    std::string bytes;
    std::wstring wide;
    const std::size_t first = Keys.size();
    while (Reader.GetLine(bytes) >= 0) {
      if (Reader.NeedsRereading()) {
        // Not UTF-8 after all: the lines keyed as UTF-8 are keyed again in the code page.
        Keys.resize(first);
        Reader.Rewind();
        continue;
      }
      if (TWideBufferedStreamReader::IsAsciiLine(bytes.data(), bytes.size())) {
        Keys.push_back(keyer.KeyAscii(bytes.data(), bytes.size()));
      } else {
        Reader.WidenLine(bytes, wide);
        Keys.push_back(keyer.Key(wide));
      }
    }
    return;
  }
  std::wstring line;
  while (Reader.GetWideLine(line) >= 0) Keys.push_back(keyer.Key(line));
}

}  // namespace

void ReadLineKeys(TWideBufferedStreamReader& Reader, bool UpperCase, bool RemoveWhiteSpace,
                  std::vector<std::uint32_t>& Keys) {
  // The keys grow in a vector of this call's own: the caller's vector may share a cache line
  // with one that another thread fills at the same time.
  std::vector<std::uint32_t> own;
  ReadLineKeysInto(Reader, UpperCase, RemoveWhiteSpace, own);
  if (Keys.empty())
    Keys.swap(own);
  else
    Keys.insert(Keys.end(), own.begin(), own.end());
}

void ReadLineKeysOfTwo(TWideBufferedStreamReader& Reader1, TWideBufferedStreamReader& Reader2, bool UpperCase,
                       bool RemoveWhiteSpace, std::vector<std::uint32_t>& Keys1, std::vector<std::uint32_t>& Keys2) {
  std::exception_ptr error1, error2;
  std::thread worker([&] {
    try {
      ReadLineKeys(Reader1, UpperCase, RemoveWhiteSpace, Keys1);
    } catch (...) {
      error1 = std::current_exception();
    }
  });
  try {
    ReadLineKeys(Reader2, UpperCase, RemoveWhiteSpace, Keys2);
  } catch (...) {
    error2 = std::current_exception();
  }
  worker.join();
  if (error1) std::rethrow_exception(error1);
  if (error2) std::rethrow_exception(error2);
}

namespace {

// An open-addressed table of (key, id) over the classes met so far, each class with the first
// line that showed it and, once needed, that line's text as the options compare it.
class TLineClassTable {
 public:
  TLineClassTable(std::size_t Lines, bool UpperCase, bool RemoveWhiteSpace)
      : FUpperCase(UpperCase), FRemoveWhiteSpace(RemoveWhiteSpace) {
    std::size_t size = 16;
    while (size < 2 * Lines) size *= 2;
    FSlots.assign(size, TSlot{});
    FMask = size - 1;
  }

  std::uint32_t Id(const std::wstring& Line, std::uint32_t Key) {
    const bool folds = FUpperCase || FRemoveWhiteSpace;
    bool haveText = false;
    std::size_t i = static_cast<std::size_t>(Key * 0x9E3779B1u) & FMask;
    for (; FSlots[i].Id != 0; i = (i + 1) & FMask) {
      const TSlot& s = FSlots[i];
      if (s.Key != Key) continue;
      const std::uint32_t id = s.Id - 1;
      const std::wstring& first = *FFirst[id];
      // The same bytes are the same line under any options; otherwise the options decide.
      if (first == Line) return id;
      if (!folds) continue;
      if (!haveText) {
        LineKeyText(Line, FUpperCase, FRemoveWhiteSpace, FText);
        haveText = true;
      }
      if (FFirstText[id].empty() && !first.empty()) LineKeyText(first, FUpperCase, FRemoveWhiteSpace, FFirstText[id]);
      if (FFirstText[id] == FText) return id;
    }
    const auto id = static_cast<std::uint32_t>(FFirst.size());
    FSlots[i] = TSlot{Key, id + 1};
    FFirst.push_back(&Line);
    FFirstText.emplace_back();
    return id;
  }

 private:
  struct TSlot {
    std::uint32_t Key = 0;
    std::uint32_t Id = 0;  // id + 1; 0 marks a free slot
  };
  bool FUpperCase, FRemoveWhiteSpace;
  std::vector<TSlot> FSlots;
  std::size_t FMask = 0;
  std::vector<const std::wstring*> FFirst;
  std::vector<std::wstring> FFirstText;  // empty until compared (or when the text is empty)
  std::wstring FText;
};

}  // namespace

void LineClassIds(const std::vector<std::wstring>& Lines1, const std::vector<std::uint32_t>& Keys1,
                  const std::vector<std::wstring>& Lines2, const std::vector<std::uint32_t>& Keys2, bool UpperCase,
                  bool RemoveWhiteSpace, std::vector<std::uint32_t>& Ids1, std::vector<std::uint32_t>& Ids2) {
  if (Keys1.size() != Lines1.size() || Keys2.size() != Lines2.size())
    throw EDiffError(L"LineClassIds: one key per line is needed");
  TLineClassTable table(Lines1.size() + Lines2.size(), UpperCase, RemoveWhiteSpace);
  Ids1.resize(Lines1.size());
  for (std::size_t i = 0; i < Lines1.size(); ++i) Ids1[i] = table.Id(Lines1[i], Keys1[i]);
  Ids2.resize(Lines2.size());
  for (std::size_t i = 0; i < Lines2.size(); ++i) Ids2[i] = table.Id(Lines2[i], Keys2[i]);
}
