#pragma once
// Difference of two sequences (the characters of two strings, or two lists of 32-bit values) by a
// linear-space, bidirectional middle-snake search of the O(ND) kind. Runs on the caller's thread;
// OnProcessMessages is called every 200 rounds so that the caller's interface stays live and may
// call Cancel. A nested Execute (from that callback) is refused.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compare/DiffTypes.h"

class TNDDiff {
 public:
  TNDDiff() = default;
  TNDDiff(const TNDDiff&) = delete;
  TNDDiff& operator=(const TNDDiff&) = delete;

  // False when another Execute of this object is running (nothing changes then) or when the run
  // was cancelled (the result is then empty).
  bool Execute(const std::wstring& s1, const std::wstring& s2, bool bIgnoreCase);
  bool Execute(const std::vector<std::uint32_t>& alist1, const std::vector<std::uint32_t>& alist2);
  void Cancel() { FCancelled = true; }
  void Clear() { FResult.Clear(); }

  // A copy of record index; EListError outside 0..Count()-1.
  TCompareRec GetCompare(int index) const;
  int Count() const { return static_cast<int>(FResult.CompareList.size()); }
  const std::vector<TCompareRec>& CompareList() const { return FResult.CompareList; }
  bool Cancelled() const { return FCancelled; }
  const TDiffStats& DiffStats() const { return FResult.DiffStats; }

  std::function<void()> OnProcessMessages;

 private:
  TDiffRecorder FResult;
  bool FCancelled = false;
  bool FExecuting = false;
  bool FIgnoreCase = false;
  bool FChars = false;
  std::vector<int> FDiagBuffer;
  std::vector<int> bDiagBuffer;
  int* fDiag = nullptr;
  int* bDiag = nullptr;
  const wchar_t* FStr1 = nullptr;
  const wchar_t* FStr2 = nullptr;
  const std::uint32_t* FList1 = nullptr;
  const std::uint32_t* FList2 = nullptr;

  template <class T, class Eq>
  void RecursiveDiff(const T* seq1, const T* seq2, int base, const Eq& eq, int off1, int off2, int len1, int len2);
  void ResetDiagonals(int m, int len1, int len2);
  void Record(int off, int count, TChangeKind kind);
  void AllocDiagonals(int len1, int len2);
};
