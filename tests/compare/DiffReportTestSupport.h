#pragma once
// A report of two texts given as file contents, as the text compare would write it: lines split at
// LF (a CR before it dropped), compared as the ids of their classes.
#include <cstdint>
#include <string>
#include <vector>

#include "compare/engine/Diff.h"
#include "compare/engine/DiffLineKeys.h"
#include "compare/engine/DiffReport.h"

namespace difftest {

struct TextLines {
  std::vector<std::wstring> Lines;
  bool EndsWithLineBreak = true;
};

inline TextLines SplitText(const std::string& Bytes) {
  TextLines t;
  std::size_t from = 0;
  while (from < Bytes.size()) {
    std::size_t end = Bytes.find('\n', from);
    const bool last = end == std::string::npos;
    if (last) end = Bytes.size();
    std::size_t stop = end;
    if (!last && stop > from && Bytes[stop - 1] == '\r') --stop;
    t.Lines.push_back(UTF8ToString(std::string_view(Bytes).substr(from, stop - from)));
    t.EndsWithLineBreak = !last;
    from = end + 1;
  }
  return t;
}

// The report of two sides' lines as the text compare makes it (the lines compared as ids of their
// classes), with the fixed header values of the golden reports: both times, one hour east of UTC.
inline std::string ReportOfLines(const std::string& Name, const TextLines& l, const TextLines& r) {
  std::vector<std::uint32_t> k1, k2, ids1, ids2;
  for (const auto& s : l.Lines) k1.push_back(LineHash(s, false, false));
  for (const auto& s : r.Lines) k2.push_back(LineHash(s, false, false));
  LineClassIds(l.Lines, k1, r.Lines, k2, false, false, ids1, ids2);
  TDiff diff;
  diff.Execute(ids1, ids2, algNP);
  TDiffReportSide a, b;
  a.Path = L"a/" + UTF8ToString(Name) + L".left.txt";
  b.Path = L"b/" + UTF8ToString(Name) + L".right.txt";
  a.Time = EncodeDateTime(2026, 1, 2, 3, 4, 5, 678);
  b.Time = EncodeDateTime(2026, 7, 8, 9, 10, 11, 12);
  a.Lines = &l.Lines;
  b.Lines = &r.Lines;
  a.EndsWithLineBreak = l.EndsWithLineBreak;
  b.EndsWithLineBreak = r.EndsWithLineBreak;
  return BuildDiffReport(diff.CompareList(), a, b, -60, L':');
}

// The same for two texts given as file contents (UTF-8), split at LF.
inline std::string ReportOfTexts(const std::string& Name, const std::string& Left, const std::string& Right) {
  return ReportOfLines(Name, SplitText(Left), SplitText(Right));
}

}  // namespace difftest
