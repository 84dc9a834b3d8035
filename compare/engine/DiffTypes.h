#pragma once
// Types shared by the difference engines and everything that reads a difference result, and the
// record-building step both engines use. No Windows headers: the engines also build natively.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

enum TDiffAlgorithm { algND, algNP };

enum TChangeKind : std::uint8_t { ckNone, ckAdd, ckDelete, ckModify };

// One step of a result. Positions are 1-based character positions for strings and 0-based indexes
// for lists; a deletion or addition at the very start carries 0 (strings) or -1 (lists) as the
// position of the other sequence. Only the variant of the run is filled (chr* for strings, int* for
// lists); the other stays 0.
struct TCompareRec {
  TChangeKind Kind = ckNone;
  int oldIndex1 = -1;
  int oldIndex2 = -1;
  wchar_t chr1 = 0;
  wchar_t chr2 = 0;
  std::int32_t int1 = 0;
  std::int32_t int2 = 0;
};

struct TDiffStats {
  int matches = 0;
  int adds = 0;
  int deletes = 0;
  int modifies = 0;
};

// Raised when the search reaches a state it must never reach.
class EDiffError : public Exception {
 public:
  using Exception::Exception;
};

// The record-building step: turns "count elements of this kind at this position" into records,
// inserting the matches skipped since the last step and pairing a run of deletions with a directly
// following run of additions (or the reverse) into modifications, first with first.
class TDiffRecorder {
 public:
  std::vector<TCompareRec> CompareList;
  TCompareRec LastCompareRec;  // the step last appended: its positions are the last consumed ones
  TDiffStats DiffStats;

  // Empties the result; the running record becomes (ckNone, -1, -1).
  void Clear();
  void UseStrings(const std::wstring* s1, const std::wstring* s2) {
    FStr1 = s1;
    FStr2 = s2;
    FList1 = FList2 = nullptr;
  }
  void UseLists(const std::vector<std::uint32_t>* l1, const std::vector<std::uint32_t>* l2) {
    FList1 = l1;
    FList2 = l2;
    FStr1 = FStr2 = nullptr;
  }

  // off is the position of the first element of the step in sequence 1 (1-based for strings).
  void RecordChangeChr(int off, int count, TChangeKind kind);
  void RecordChangeInt(int off, int count, TChangeKind kind);

 private:
  const std::wstring* FStr1 = nullptr;
  const std::wstring* FStr2 = nullptr;
  const std::vector<std::uint32_t>* FList1 = nullptr;
  const std::vector<std::uint32_t>* FList2 = nullptr;
  // The first unpaired record of the run of deletions (additions) at the end of the list, so that
  // pairing a long run costs no walk back over it.
  std::size_t FDeleteRun = 0;
  std::size_t FAddRun = 0;

  wchar_t Chr1(int pos) const;
  wchar_t Chr2(int pos) const;
  std::int32_t Int1(int pos) const;
  std::int32_t Int2(int pos) const;
  void SetElements(TCompareRec& r) const;
  void RecordChange(int off, int count, TChangeKind kind, bool chars);
  // Appends count (> 0) matches after the running record (list variant).
  void AppendMatches(int count);
};
