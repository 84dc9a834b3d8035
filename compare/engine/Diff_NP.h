#pragma once
// Difference of two sequences (the characters of two strings, or two lists of 32-bit values) with
// O(NP)-style furthest-reaching paths run from both ends at once. Each range is split where the two
// directions first meet when that meeting is provably on a shortest path, else at the middle snake
// of a shortest path, so that the result is a shortest edit script; the pieces still to be
// searched wait on an explicit work stack (no recursion). A range of lists whose search costs
// more than CostLimit rounds is split where the search got furthest instead, so that no pair of
// files takes quadratic time; its script is then valid but may not be the shortest. Runs on the
// caller's thread; OnProcessMessages is called every 1,024 rounds of a range's search (and after
// every few million diagonals) so that the caller's interface stays live and may call Cancel. A
// nested Execute (from that callback) is refused.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compare/engine/DiffEngineBase.h"

// One work item: Len1 elements of sequence 1 from Offset1 against Len2 elements of sequence 2 from
// Offset2, positions in the sequence's own base (1 for strings, 0 for lists).
struct TDiffRange {
  int Offset1;
  int Offset2;
  int Len1;
  int Len2;
};

class TNPDiff : public TDiffEngineBase {
 public:
  bool Execute(const std::wstring& s1, const std::wstring& s2, bool bIgnoreCase);
  bool Execute(const std::vector<std::uint32_t>& alist1, const std::vector<std::uint32_t>& alist2);

 private:
  std::vector<TDiffRange> FDiffList;  // the work stack
  bool FIgnoreCase = false;
  std::vector<int> DiagBufferF;
  std::vector<int> DiagBufferB;
  std::vector<int> DelBufferF;  // deletions of the path behind each entry of DiagBufferF
  std::vector<int> DelBufferB;
  std::vector<int> FSnakeF;  // vectors of the middle-snake search
  std::vector<int> FSnakeB;
  const std::wstring* FStr1 = nullptr;
  const std::wstring* FStr2 = nullptr;
  const std::vector<std::uint32_t>* FList1 = nullptr;
  const std::vector<std::uint32_t>* FList2 = nullptr;

  void PushRange(int Offset1, int Offset2, int Len1, int Len2) { FDiffList.push_back({Offset1, Offset2, Len1, Len2}); }
  // The run of both Execute overloads once the sequences are set; Base is the position of the
  // first element (1 for strings, 0 for lists).
  bool Run(int Len1, int Len2, int Base);
  bool PopRange();
  template <class T, class Eq>
  void DiffRange(const T* seq1, const T* seq2, int base, const Eq& eq, int off1, int off2, int len1, int len2);
  template <class T, class Eq>
  bool MiddleSnake(const T* a, int n, const T* b, int m, const Eq& eq, int& sx, int& sy);
  void Finish();
};
