// SaveDiffReport: what the report needs of the system (file times, time zone, time separator).
#include <windows.h>

#include "compare/engine/DiffReport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Handles.h"

namespace {

// The last-write time of Path (of the file a link leads to), UTC; 0 when it cannot be read.
TDateTime LastWriteTime(const std::wstring& Path) {
  TFileHandle h(CreateFileW(Path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return 0;
  FILETIME ft{};
  const BOOL ok = GetFileTime(h.get(), nullptr, nullptr, &ft);
  if (!ok) return 0;
  try {
    return FileTimeTicksToDateTime((static_cast<uint64>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  } catch (const Exception&) {
    return 0;
  }
}

// The offset now in force: UTC = local + bias, in minutes.
int CurrentBias() {
  TIME_ZONE_INFORMATION tz{};
  switch (GetTimeZoneInformation(&tz)) {
    case TIME_ZONE_ID_DAYLIGHT: return static_cast<int>(tz.Bias + tz.DaylightBias);
    case TIME_ZONE_ID_STANDARD: return static_cast<int>(tz.Bias + tz.StandardBias);
    case TIME_ZONE_ID_UNKNOWN: return static_cast<int>(tz.Bias);
    default: return 0;
  }
}

wchar_t TimeSeparator() {
  wchar_t sep[8] = L":";
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, sep, 8) < 2) return L':';
  return sep[0];
}

}  // namespace

std::wstring DiffReportStampNow() { return DiffReportStamp(NowUTC(), CurrentBias(), TimeSeparator()); }

void SaveDiffReport(const std::wstring& Path, const std::vector<TCompareRec>& Records, TDiffReportSide Left,
                    TDiffReportSide Right) {
  Left.Time = LastWriteTime(Left.Path);
  Right.Time = LastWriteTime(Right.Path);
  const std::string text = BuildDiffReport(Records, Left, Right, CurrentBias(), TimeSeparator());
  TFileStream fs(Path, fmCreate);
  if (!text.empty()) fs.WriteBuffer(text.data(), static_cast<int64>(text.size()));
}
