#include "compare/engine/DiffReport.h"

#include <cstdio>
#include <cstdlib>

namespace {

const wchar_t kNoNewline[] = L"\\ No newline at end of file";

// "yyyy-mm-dd hh:nn:ss.zzz " of Time shifted to the offset Bias; 0 stays the zero date.
std::wstring ReportTime(TDateTime Time, int Bias, wchar_t TimeSeparator) {
  const TDateParts p = DecodeDateTime(Time == 0 ? 0 : Time - Bias / 1440.0);
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%04d-%02d-%02d %02d%lc%02d%lc%02d.%03d ", p.Year, p.Month, p.Day, p.Hour,
                static_cast<wint_t>(TimeSeparator), p.Minute, static_cast<wint_t>(TimeSeparator), p.Second,
                p.MilliSecond);
  return buf;
}

// +hhmm east of UTC (a negative bias) and at UTC itself, -hhmm west of it.
std::wstring Zone(int Bias) {
  const int minutes = std::abs(Bias);
  wchar_t buf[16];
  std::swprintf(buf, 16, L"%lc%02d%02d", static_cast<wint_t>(Bias <= 0 ? L'+' : L'-'), minutes / 60, minutes % 60);
  return buf;
}

}  // namespace

std::wstring DiffReportStamp(TDateTime Time, int Bias, wchar_t TimeSeparator) {
  return ReportTime(Time, Bias, TimeSeparator) + Zone(Bias);
}

namespace {

struct Hunk {
  TChangeKind Kind = ckNone;
  int Start1 = 0, Count1 = 0, Start2 = 0, Count2 = 0;  // starts: lines of each file before the hunk
  std::vector<std::wstring> Lines;
};

// A unified hunk header: a side without lines names the line after which the other side's lines go.
std::wstring Header(const Hunk& h) {
  wchar_t buf[96];
  std::swprintf(buf, 96, L"@@ -%d,%d +%d,%d @@", h.Count1 ? h.Start1 + 1 : h.Start1, h.Count1,
                h.Count2 ? h.Start2 + 1 : h.Start2, h.Count2);
  return buf;
}

}  // namespace

std::string BuildDiffReport(const std::vector<TCompareRec>& Records, const TDiffReportSide& Left,
                            const TDiffReportSide& Right, int Bias, wchar_t TimeSeparator) {
  static const std::vector<std::wstring> kNone;
  const std::vector<std::wstring>& L1 = Left.Lines ? *Left.Lines : kNone;
  const std::vector<std::wstring>& L2 = Right.Lines ? *Right.Lines : kNone;
  const int N1 = static_cast<int>(L1.size()), N2 = static_cast<int>(L2.size());
  const std::wstring zone = Zone(Bias);
  std::vector<std::wstring> out;
  out.push_back(L"--- " + Left.Path + L" " + ReportTime(Left.Time, Bias, TimeSeparator) + zone);
  out.push_back(L"+++ " + Right.Path + L" " + ReportTime(Right.Time, Bias, TimeSeparator) + zone);

  Hunk hunk;
  auto flush = [&] {
    if (!hunk.Lines.empty()) {
      out.push_back(Header(hunk));
      out.insert(out.end(), hunk.Lines.begin(), hunk.Lines.end());
    }
    hunk = Hunk{};
  };
  int n1 = 0, n2 = 0;  // lines of each file the records before this one covered
  for (const TCompareRec& r : Records) {
    TChangeKind kind = r.Kind;
    const bool one = kind != ckAdd, two = kind != ckDelete;
    if ((one && n1 >= N1) || (two && n2 >= N2)) throw EDiffError(L"The compare result does not fit the texts");
    // A last line without a line break matches no line that has one: patching must change it.
    if (kind == ckNone) {
      const bool last1 = n1 == N1 - 1 && !Left.EndsWithLineBreak, last2 = n2 == N2 - 1 && !Right.EndsWithLineBreak;
      if ((last1 || last2) && !(last1 && last2)) kind = ckModify;
    }
    if (kind != hunk.Kind) {
      flush();
      hunk.Kind = kind;
      hunk.Start1 = n1;
      hunk.Start2 = n2;
    }
    if (kind == ckNone) {
      ++n1;
      ++n2;
      continue;
    }
    if (kind != ckAdd) {
      hunk.Lines.push_back(L"-" + L1[static_cast<std::size_t>(n1)]);
      if (n1 == N1 - 1 && !Left.EndsWithLineBreak) hunk.Lines.push_back(kNoNewline);
      ++hunk.Count1;
      ++n1;
    }
    if (kind != ckDelete) {
      hunk.Lines.push_back(L"+" + L2[static_cast<std::size_t>(n2)]);
      if (n2 == N2 - 1 && !Right.EndsWithLineBreak) hunk.Lines.push_back(kNoNewline);
      ++hunk.Count2;
      ++n2;
    }
  }
  flush();

  std::string text;
  for (const std::wstring& line : out) text += UTF8Encode(line) + "\r\n";
  return text;
}
