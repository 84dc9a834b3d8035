#pragma once
// Difference of two sequences (the characters of two strings, or two lists of 32-bit values) by a
// linear-space, bidirectional middle-snake search of the O(ND) kind. A range of lists whose search
// goes deeper than twice CostLimit rounds is split where the search got furthest instead, as the
// O(NP) engine does: its script is then valid but may not be the shortest. Runs on the caller's thread;
// OnProcessMessages is called every 200 rounds so that the caller's interface stays live and may
// call Cancel. A nested Execute (from that callback) is refused.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compare/engine/DiffEngineBase.h"

class TNDDiff : public TDiffEngineBase {
 public:
  // False when another Execute of this object is running (nothing changes then) or when the run
  // was cancelled (the result is then empty).
  bool Execute(const std::wstring& s1, const std::wstring& s2, bool bIgnoreCase);
  bool Execute(const std::vector<std::uint32_t>& alist1, const std::vector<std::uint32_t>& alist2);

 private:
  bool FIgnoreCase = false;
  std::vector<int> FDiagBuffer;
  std::vector<int> bDiagBuffer;
  int* fDiag = nullptr;
  int* bDiag = nullptr;

  // Both Execute overloads once the result is set up; base is the position of the first element
  // (1 for strings, 0 for lists).
  template <class T, class Eq>
  bool Run(const T* a, const T* b, int n1, int n2, int base, const Eq& eq);
  template <class T, class Eq>
  void RecursiveDiff(const T* seq1, const T* seq2, int base, const Eq& eq, int off1, int off2, int len1, int len2);
  void ResetDiagonals(int m, int len1, int len2);
  void AllocDiagonals(int len1, int len2);
};
