#pragma once
// The single entry point through which the compare tools run a difference: it owns one engine of
// each kind and forwards to the one chosen by DiffAlgorithm. Also the line keys with which whole
// files are compared as lists of 32-bit values rather than as text.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/engine/DiffTypes.h"
#include "compare/engine/Diff_ND.h"
#include "compare/engine/Diff_NP.h"

class TDiff {
 public:
  TDiff();
  TDiff(const TDiff&) = delete;
  TDiff& operator=(const TDiff&) = delete;

  // False only when refused (another Execute of this front is running; nothing changes then). A
  // cancelled run also returns True: read Cancelled. The algorithm given stays in DiffAlgorithm.
  bool Execute(const std::wstring& s1, const std::wstring& s2, TDiffAlgorithm aDiffAlgorithm, bool bIgnoreCase);
  bool Execute(const std::vector<std::uint32_t>& alist1, const std::vector<std::uint32_t>& alist2,
               TDiffAlgorithm aDiffAlgorithm);
  void Cancel();

  // Forwarded to the engine of DiffAlgorithm.
  int Count() const;
  TCompareRec GetCompare(int index) const;
  const std::vector<TCompareRec>& CompareList() const;
  const TDiffStats& DiffStats() const;
  void Clear();

  bool Cancelled() const { return FCancelled; }
  TDiffAlgorithm DiffAlgorithm() const { return FDiffAlgorithm; }
  void SetDiffAlgorithm(TDiffAlgorithm value) { FDiffAlgorithm = value; }

  // See TDiffEngineBase::SetCostLimit; for both engines.
  void SetCostLimit(int Limit);

  // Called by both engines while they search (see TNDDiff and TNPDiff); may call Cancel.
  void SetOnProcessMessages(std::function<void()> handler);

 private:
  bool FCancelled = false;
  bool FExecuting = false;
  TDiffAlgorithm FDiffAlgorithm = algNP;
  std::unique_ptr<TNDDiff> FDiff_ND;
  std::unique_ptr<TNPDiff> FDiff_NP;
};

// The 32-bit key of a text line: optionally without white space (code units 9-13, 32, 133, 160 and
// the line, paragraph and space separators above 255) and upper-cased with the user's locale, then
// TextCrc32 of what is left.
std::uint32_t LineHash(const std::wstring& Text, bool UpperCase, bool RemoveWhiteSpace);

// Whether two lines are the same under the options of their keys: equal once white space is
// removed (RemoveWhiteSpace) and both are upper-cased (UpperCase) as LineHash does. Two different
// lines can share a key; this is what decides.
bool SameLine(const std::wstring& Line1, const std::wstring& Line2, bool UpperCase, bool RemoveWhiteSpace);
// The text LineHash keys under the options: two lines are the same exactly when these are equal.
std::wstring LineKeyText(const std::wstring& Text, bool UpperCase, bool RemoveWhiteSpace);
// The same into Out, whose room is kept from call to call.
void LineKeyText(const std::wstring& Text, bool UpperCase, bool RemoveWhiteSpace, std::wstring& Out);

// Standard CRC-32 (reflected EDB88320, initial FFFFFFFF, final complement) over the first Length
// code units of Text as UTF-16 little-endian bytes; 0 for a length of 0.
std::uint32_t TextCrc32(const std::wstring& Text, int Length);
std::uint32_t TextCrc32(const wchar_t* Text, std::size_t Length);
