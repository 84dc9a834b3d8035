/*
 * Runs a difference through one of two engines and makes the 32-bit keys by which lines of text
 * are compared as lists of values. TDiff owns a TNDDiff and a TNPDiff. Each Execute stores the
 * algorithm it was given, and Count, GetCompare, CompareList, DiffStats, Clear and Cancel all go
 * to the engine of that stored algorithm. LineHash optionally drops white space and upper-cases a
 * line, then passes what is left to TextCrc32, a table-driven CRC over the code units as UTF-16
 * little-endian bytes.
 */
#include "compare/Diff.h"

#include <array>

#include "compare/DiffCaseFolding.h"

TDiff::TDiff() : FDiff_ND(std::make_unique<TNDDiff>()), FDiff_NP(std::make_unique<TNPDiff>()) {}

namespace {
// Clears the running flag whenever Execute leaves, including by an exception from an engine, so
// that one failed run does not make the front refuse every later call.
struct ExecGuard {
  bool& executing;
  ~ExecGuard() { executing = false; }
};
}  // namespace

bool TDiff::Execute(const std::wstring& s1, const std::wstring& s2, TDiffAlgorithm aDiffAlgorithm,
                    bool bIgnoreCase) {
  // A call made while a run is in progress, such as one from OnProcessMessages, is refused here
  // before any state changes. The engine's own result is not read, so a cancelled run still
  // returns true.
  if (FExecuting) return false;
  FCancelled = false;
  FExecuting = true;
  ExecGuard guard{FExecuting};
  // Stored before the run so that a Cancel made from the callback during the run reaches the
  // engine that is running.
  FDiffAlgorithm = aDiffAlgorithm;
  if (FDiffAlgorithm == algND)
    FDiff_ND->Execute(s1, s2, bIgnoreCase);
  else
    FDiff_NP->Execute(s1, s2, bIgnoreCase);
  return true;
}

bool TDiff::Execute(const std::vector<std::uint32_t>& alist1, const std::vector<std::uint32_t>& alist2,
                    TDiffAlgorithm aDiffAlgorithm) {
  if (FExecuting) return false;
  FCancelled = false;
  FExecuting = true;
  ExecGuard guard{FExecuting};
  FDiffAlgorithm = aDiffAlgorithm;
  if (FDiffAlgorithm == algND)
    FDiff_ND->Execute(alist1, alist2);
  else
    FDiff_NP->Execute(alist1, alist2);
  return true;
}

void TDiff::Cancel() {
  FCancelled = true;
  if (FDiffAlgorithm == algND)
    FDiff_ND->Cancel();
  else
    FDiff_NP->Cancel();
}

int TDiff::Count() const { return FDiffAlgorithm == algND ? FDiff_ND->Count() : FDiff_NP->Count(); }

TCompareRec TDiff::GetCompare(int index) const {
  return FDiffAlgorithm == algND ? FDiff_ND->GetCompare(index) : FDiff_NP->GetCompare(index);
}

const std::vector<TCompareRec>& TDiff::CompareList() const {
  return FDiffAlgorithm == algND ? FDiff_ND->CompareList() : FDiff_NP->CompareList();
}

const TDiffStats& TDiff::DiffStats() const {
  return FDiffAlgorithm == algND ? FDiff_ND->DiffStats() : FDiff_NP->DiffStats();
}

void TDiff::Clear() {
  if (FDiffAlgorithm == algND)
    FDiff_ND->Clear();
  else
    FDiff_NP->Clear();
}

void TDiff::SetOnProcessMessages(std::function<void()> handler) {
  // Copied into the first engine and moved into the second. The move has to come last, because it
  // empties handler.
  FDiff_ND->OnProcessMessages = handler;
  FDiff_NP->OnProcessMessages = std::move(handler);
}

namespace {

bool IsLineWhiteSpace(wchar_t c) {
  const unsigned u = static_cast<unsigned short>(c);
  if (u <= 255) return (u >= 9 && u <= 13) || u == 32 || u == 133 || u == 160;
  // Space separators (Zs), the line separator (Zl) and the paragraph separator (Zp) above 255.
  return u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
         u == 0x3000;
}

// Slicing-by-8 tables of the reflected CRC-32: the same values as the byte-wise table, eight
// bytes (four code units) per step.
struct Crc32Tables {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  Crc32Tables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int j = 0; j < 8; ++j) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};

const Crc32Tables& CrcTables() {
  static const Crc32Tables tables;
  return tables;
}

}  // namespace

std::uint32_t TextCrc32(const wchar_t* Text, std::size_t Length) {
  if (Length == 0) return 0;
  const auto& t = CrcTables().t;
  // Code units as UTF-16 little-endian bytes, whatever the width of wchar_t on this platform.
  auto unit = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint16_t>(Text[i])); };
  std::uint32_t crc = 0xFFFFFFFFu;
  std::size_t i = 0;
  for (; i + 4 <= Length; i += 4) {
    // Four code units are eight bytes. Units i and i+1 give bytes 0 to 3, low byte first, and the
    // running CRC is folded into those four. Byte k of the block is looked up in t[7-k].
    const std::uint32_t lo = (unit(i) | (unit(i + 1) << 16)) ^ crc;
    const std::uint32_t hi = unit(i + 2) | (unit(i + 3) << 16);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
          t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  // The 0 to 3 units left over are taken byte by byte, low byte then high. With Length 6, units 0
  // to 3 make one block and units 4 and 5 take four single-byte steps.
  for (; i < Length; ++i) {
    const std::uint32_t u = unit(i);
    crc = t[0][(crc ^ u) & 0xFF] ^ (crc >> 8);
    crc = t[0][(crc ^ (u >> 8)) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

std::uint32_t TextCrc32(const std::wstring& Text, int Length) {
  // A non-positive length gives 0, and a longer one is clamped to the string: Length 10 on a
  // 4-character line hashes 4 units.
  if (Length <= 0) return 0;
  return TextCrc32(Text.data(), std::min(static_cast<std::size_t>(Length), Text.size()));
}

std::uint32_t LineHash(const std::wstring& Text, bool UpperCase, bool RemoveWhiteSpace) {
  if (!UpperCase && !RemoveWhiteSpace) return TextCrc32(Text.data(), Text.size());
  // The work copy is kept between calls: keys are made for every line of whole files.
  thread_local std::wstring work;
  std::wstring& s = work;
  // Removing white space only shortens the text, so its own length is room enough; len counts what
  // is written.
  s.resize(Text.size());
  wchar_t* const out = s.data();
  const wchar_t* upper = UpperCase ? DiffUpperCaseTable() : nullptr;
  bool surrogates = false;
  std::size_t len = 0;
  for (wchar_t c : Text) {
    const auto u = static_cast<std::uint16_t>(c);
    // Printable ASCII, the bulk of most text, is never white space but the blank.
    if (RemoveWhiteSpace && (u <= 32 || u >= 127) && IsLineWhiteSpace(c)) continue;
    surrogates = surrogates || (u >= 0xD800 && u <= 0xDFFF);
    out[len++] = upper ? upper[u] : c;
  }
  // Without a table, or with characters beyond the basic plane, the whole text is mapped at once.
  if (UpperCase && (!upper || surrogates)) {
    // The table pass has already mapped s, so the raw text is copied again without its white
    // space. The linguistic pass then starts from the original characters rather than from table
    // output.
    if (upper) {
      len = 0;
      for (wchar_t c : Text)
        if (!RemoveWhiteSpace || !IsLineWhiteSpace(c)) s[len++] = c;
    }
    DiffUpperCaseLinguistic(s, len);
  }
  // With both options and a table, L"a b" keeps 'A' and 'B', so len is 2 and the key is the CRC of
  // L"AB". Units of work past len, left from longer lines, are ignored.
  return TextCrc32(s.data(), len);
}
