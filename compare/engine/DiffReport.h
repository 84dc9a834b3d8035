#pragma once
// The unified difference report of a text compare: two header lines naming both files with their
// times, then one hunk per run of changes of one kind, without context lines. The numbers follow
// the unified form, so that patch tools apply a report to the left file and get the right one.
#include <string>
#include <vector>

#include "compare/engine/DiffTypes.h"
#include "platform/rtl/SysUtils.h"

struct TDiffReportSide {
  std::wstring Path;
  TDateTime Time = 0;  // last write, UTC; 0 when it could not be read (written as it stands)
  const std::vector<std::wstring>* Lines = nullptr;
  bool EndsWithLineBreak = true;  // false: the last line has no line break after it
};

// The report as UTF-8 without byte-order mark, every line ending with CR LF. Records is the result
// of the line compare of Left.Lines against Right.Lines. Both times are written at the offset
// Bias (minutes, UTC = local + Bias, daylight time included), and that offset follows them as
// +hhmm or -hhmm. A change of line end at the very end of a file shows as a modification of the
// last line, marked "\ No newline at end of file" on the side that has none.
std::string BuildDiffReport(const std::vector<TCompareRec>& Records, const TDiffReportSide& Left,
                            const TDiffReportSide& Right, int Bias, wchar_t TimeSeparator);

// A header time of the reports: Time (UTC) at the offset Bias, "yyyy-mm-dd hh:nn:ss.zzz +hhmm".
std::wstring DiffReportStamp(TDateTime Time, int Bias, wchar_t TimeSeparator);
// The moment now at the offset in force and with the user's time separator.
std::wstring DiffReportStampNow();

// BuildDiffReport with the file times read from both paths (following links), the time-zone bias
// now in force and the user's time separator, written to Path. A file that cannot be written
// raises EFCreateError or EWriteError; a time that cannot be read is written as 0.
void SaveDiffReport(const std::wstring& Path, const std::vector<TCompareRec>& Records, TDiffReportSide Left,
                    TDiffReportSide Right);
