/*
 * Fronts the two difference engines and builds the line keys of whole-file comparisons. TDiff owns
 * a TNDDiff and a TNPDiff and records the algorithm of each Execute. Every reader, Clear and
 * Cancel goes to that engine, while SetCostLimit and the message callback go to both. KeyedForm is
 * where a line is stripped of white space and upper-cased. LineHash takes the CRC of its result,
 * LineKeyText returns it and SameLine compares two of them, so the three agree on what counts as
 * the same line.
 */
#include "compare/engine/Diff.h"

#include <algorithm>
#include <vector>

#include "compare/engine/DiffCrc32.h"

#include "compare/engine/DiffCaseFolding.h"

TDiff::TDiff() : FDiff_ND(std::make_unique<TNDDiff>()), FDiff_NP(std::make_unique<TNPDiff>()) {}

namespace {
struct ExecGuard {
  bool& executing;
  ~ExecGuard() { executing = false; }
};
}  // namespace

bool TDiff::Execute(const std::wstring& s1, const std::wstring& s2, TDiffAlgorithm aDiffAlgorithm, bool bIgnoreCase) {
  // Refused while a run is in progress, for instance when called from OnProcessMessages, before
  // any state changes. The engine's own return is ignored, so a cancelled run still gives true.
  if (FExecuting) return false;
  FCancelled = false;
  FExecuting = true;
  ExecGuard guard{FExecuting};
  // Stored before the run so that a Cancel from the callback reaches the engine that is running.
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

void TDiff::SetCostLimit(int Limit) {
  // Both engines get the limit whichever algorithm is current, so a later change of algorithm
  // keeps it.
  FDiff_ND->SetCostLimit(Limit);
  FDiff_NP->SetCostLimit(Limit);
}

void TDiff::SetOnProcessMessages(std::function<void()> handler) {
  // Copied into the first engine and moved into the second; the move has to come last.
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

}  // namespace

std::uint32_t TextCrc32(const wchar_t* Text, std::size_t Length) {
  // Where wchar_t is 16 bits, the text already is UTF-16 units and is read in place without a
  // copy. Crc32Units gives 0 for a length of 0.
  if constexpr (sizeof(wchar_t) == sizeof(std::uint16_t)) {
    return Crc32Units(reinterpret_cast<const std::uint16_t*>(Text), Length);
  } else {
    // Native builds, where wchar_t is wider: the same code units as UTF-16.
    std::vector<std::uint16_t> units(Length);
    for (std::size_t i = 0; i < Length; ++i) units[i] = static_cast<std::uint16_t>(Text[i]);
    return Crc32Units(units.data(), Length);
  }
}

std::uint32_t TextCrc32(const std::wstring& Text, int Length) {
  // A non-positive length gives 0, and a longer one is clamped: Length 10 on a 4-character line
  // hashes 4 units.
  if (Length <= 0) return 0;
  return TextCrc32(Text.data(), std::min(static_cast<std::size_t>(Length), Text.size()));
}

namespace {

// Text as LineHash keys it, in Out; returns its length (Out may be longer).
std::size_t KeyedForm(const std::wstring& Text, bool UpperCase, bool RemoveWhiteSpace, std::wstring& Out) {
  std::wstring& s = Out;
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
    // The table has already mapped s, so the text is copied again without its white space. The
    // linguistic pass then works on the original characters rather than on table output.
    if (upper) {
      len = 0;
      for (wchar_t c : Text)
        if (!RemoveWhiteSpace || !IsLineWhiteSpace(c)) s[len++] = c;
    }
    DiffUpperCaseLinguistic(s, len);
  }
  return len;
}

}  // namespace

std::uint32_t LineHash(const std::wstring& Text, bool UpperCase, bool RemoveWhiteSpace) {
  if (!UpperCase && !RemoveWhiteSpace) return TextCrc32(Text.data(), Text.size());
  // The work copy is kept between calls: keys are made for every line of whole files.
  thread_local std::wstring work;
  const std::size_t len = KeyedForm(Text, UpperCase, RemoveWhiteSpace, work);
  // Only the first len units count. With both options, L"a b" leaves L"AB" and a len of 2, while
  // work may still be longer from an earlier line.
  return TextCrc32(work.data(), len);
}

void LineKeyText(const std::wstring& Text, bool UpperCase, bool RemoveWhiteSpace, std::wstring& Out) {
  if (!UpperCase && !RemoveWhiteSpace) {
    Out = Text;
    return;
  }
  // KeyedForm first sizes Out to the whole text; Out is then cut back to the keyed length.
  Out.resize(KeyedForm(Text, UpperCase, RemoveWhiteSpace, Out));
}

std::wstring LineKeyText(const std::wstring& Text, bool UpperCase, bool RemoveWhiteSpace) {
  std::wstring s;
  LineKeyText(Text, UpperCase, RemoveWhiteSpace, s);
  return s;
}

bool SameLine(const std::wstring& Line1, const std::wstring& Line2, bool UpperCase, bool RemoveWhiteSpace) {
  if (!UpperCase && !RemoveWhiteSpace) return Line1 == Line2;
  // Two buffers are needed because both keyed forms must exist at once. Each buffer keeps its room
  // from line to line.
  thread_local std::wstring work1, work2;
  const std::size_t len1 = KeyedForm(Line1, UpperCase, RemoveWhiteSpace, work1);
  const std::size_t len2 = KeyedForm(Line2, UpperCase, RemoveWhiteSpace, work2);
  // The lengths are compared first because each buffer may hold stale units past its len.
  return len1 == len2 && std::equal(work1.data(), work1.data() + len1, work2.data());
}
