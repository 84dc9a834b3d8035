/*
 * Builds a difference result one engine step at a time. A step reports a run of matches, additions
 * or deletions at a position. RecordChange first fills in the matches skipped since the previous
 * step, then pairs a run of deletions and a directly following run of additions (or the reverse)
 * into modifications. LastCompareRec carries the positions consumed so far, and FDeleteRun and
 * FAddRun hold the first unpaired record of the current run. UseStrings or UseLists must therefore
 * point at the sequences before the first step. Clear must also run before a new result, since it
 * resets the run markers and the running record.
 */
#include "compare/engine/DiffTypes.h"

void TDiffRecorder::Clear() {
  CompareList.clear();
  // Its positions go back to -1, so the next step starts before the first element.
  LastCompareRec = TCompareRec{};
  DiffStats = TDiffStats{};
  FDeleteRun = FAddRun = 0;
}

wchar_t TDiffRecorder::Chr1(int pos) const {
  // Positions here are 1-based. Outside the string, or with no string set, the result is 0.
  return (FStr1 && pos >= 1 && static_cast<std::size_t>(pos) <= FStr1->size()) ? (*FStr1)[pos - 1] : 0;
}

wchar_t TDiffRecorder::Chr2(int pos) const {
  return (FStr2 && pos >= 1 && static_cast<std::size_t>(pos) <= FStr2->size()) ? (*FStr2)[pos - 1] : 0;
}

// List positions are 0-based, and out of range gives 0.
std::int32_t TDiffRecorder::Int1(int pos) const {
  return (FList1 && pos >= 0 && static_cast<std::size_t>(pos) < FList1->size())
             ? static_cast<std::int32_t>((*FList1)[pos])
             : 0;
}

std::int32_t TDiffRecorder::Int2(int pos) const {
  return (FList2 && pos >= 0 && static_cast<std::size_t>(pos) < FList2->size())
             ? static_cast<std::int32_t>((*FList2)[pos])
             : 0;
}

void TDiffRecorder::AppendMatches(int count) {
  // What count steps of appendMatch in RecordChange do for lists, as one loop over the new records.
  TCompareRec& L = LastCompareRec;
  // The list is resized once and then filled, which spares a long match run one push_back per
  // record. Because out[count-1] is read below, count must be positive.
  const std::size_t first = CompareList.size();
  CompareList.resize(first + static_cast<std::size_t>(count));
  TCompareRec* out = CompareList.data() + first;
  const std::uint32_t* l1 = FList1 ? FList1->data() : nullptr;
  const std::uint32_t* l2 = FList2 ? FList2->data() : nullptr;
  const long long n1 = FList1 ? static_cast<long long>(FList1->size()) : 0;
  const long long n2 = FList2 ? static_cast<long long>(FList2->size()) : 0;
  // Both positions continue from the running record, and each match advances both by one.
  int i1 = L.oldIndex1, i2 = L.oldIndex2;
  for (int i = 0; i < count; ++i) {
    ++i1;
    ++i2;
    TCompareRec& r = out[i];
    r.Kind = ckNone;
    r.oldIndex1 = i1;
    r.oldIndex2 = i2;
    // The character fields only carry over from the running record, which a list run leaves at 0.
    r.chr1 = L.chr1;
    r.chr2 = L.chr2;
    r.int1 = (i1 >= 0 && i1 < n1) ? static_cast<std::int32_t>(l1[i1]) : 0;
    r.int2 = (i2 >= 0 && i2 < n2) ? static_cast<std::int32_t>(l2[i2]) : 0;
  }
  L = out[count - 1];
  DiffStats.matches += count;
}

void TDiffRecorder::RecordChangeChr(int off, int count, TChangeKind kind) { RecordChange(off, count, kind, true); }

void TDiffRecorder::RecordChangeInt(int off, int count, TChangeKind kind) { RecordChange(off, count, kind, false); }

void TDiffRecorder::RecordChange(int off, int count, TChangeKind kind, bool chars) {
  TCompareRec& L = LastCompareRec;
  if (chars) {
    // For strings the start of -1 becomes 0, so the first match or change takes position 1.
    if (L.oldIndex1 < 0) L.oldIndex1 = 0;
    if (L.oldIndex2 < 0) L.oldIndex2 = 0;
  }
  auto appendMatch = [&] {
    L.Kind = ckNone;
    ++L.oldIndex1;
    ++L.oldIndex2;
    if (chars) {
      L.chr1 = Chr1(L.oldIndex1);
      L.chr2 = Chr2(L.oldIndex2);
    } else {
      L.int1 = Int1(L.oldIndex1);
      L.int2 = Int2(L.oldIndex2);
    }
    CompareList.push_back(L);
    ++DiffStats.matches;
  };

  // Elements skipped since the last step are matches.
  if (chars) {
    while (L.oldIndex1 < off - 1) appendMatch();
  } else if (L.oldIndex1 < off - 1) {
    AppendMatches(off - 1 - L.oldIndex1);
  }

  switch (kind) {
    case ckNone:
      if (chars)
        for (int i = 0; i < count; ++i) appendMatch();
      else if (count > 0)
        AppendMatches(count);
      break;
    case ckAdd:
      for (int i = 0; i < count; ++i) {
        // Example: the list ends in D(3), D(4) with FDeleteRun at D(3), and two additions follow.
        // The first turns D(3) into a modification with the next oldIndex2. The second turns D(4)
        // into one, which is the last record, so the run is fully paired. A third addition would
        // be a plain ckAdd. Each pairing moves one count from deletes to modifies.
        if (L.Kind == ckDelete) {
          // Pair with the first unpaired deletion of the run just before.
          const std::size_t last = CompareList.size() - 1, j = FDeleteRun++;
          TCompareRec& r = CompareList[j];
          r.Kind = ckModify;
          --DiffStats.deletes;
          ++DiffStats.modifies;
          ++L.oldIndex2;
          r.oldIndex2 = L.oldIndex2;
          if (chars)
            r.chr2 = Chr2(L.oldIndex2);
          else
            r.int2 = Int2(L.oldIndex2);
          // Setting the running kind to ckModify stops further additions from pairing with a run
          // that has no unpaired deletion left.
          if (j == last) L.Kind = ckModify;
        } else {
          // A new run of additions begins here, so a deletion run that follows will pair with its
          // first record.
          if (CompareList.empty() || CompareList.back().Kind != ckAdd) FAddRun = CompareList.size();
          L.Kind = ckAdd;
          ++L.oldIndex2;
          if (chars) {
            L.chr1 = 0;
            L.chr2 = Chr2(L.oldIndex2);
          } else {
            L.int1 = 0;
            L.int2 = Int2(L.oldIndex2);
          }
          CompareList.push_back(L);
          ++DiffStats.adds;
        }
      }
      break;
    case ckDelete:
      for (int i = 0; i < count; ++i) {
        // Mirrors the addition case: deletions pair with the additions just before, first with
        // first, and take their left position from the running record.
        if (L.Kind == ckAdd) {
          const std::size_t last = CompareList.size() - 1, j = FAddRun++;
          TCompareRec& r = CompareList[j];
          r.Kind = ckModify;
          --DiffStats.adds;
          ++DiffStats.modifies;
          ++L.oldIndex1;
          r.oldIndex1 = L.oldIndex1;
          if (chars)
            r.chr1 = Chr1(L.oldIndex1);
          else
            r.int1 = Int1(L.oldIndex1);
          if (j == last) L.Kind = ckModify;
        } else {
          if (CompareList.empty() || CompareList.back().Kind != ckDelete) FDeleteRun = CompareList.size();
          L.Kind = ckDelete;
          ++L.oldIndex1;
          if (chars) {
            L.chr1 = Chr1(L.oldIndex1);
            L.chr2 = 0;
          } else {
            L.int1 = Int1(L.oldIndex1);
            L.int2 = 0;
          }
          CompareList.push_back(L);
          ++DiffStats.deletes;
        }
      }
      break;
    // A ckModify step appends nothing, beyond the skipped matches filled in above.
    case ckModify: break;
  }
}
