// Portable: TDateTime encoding and decoding, the clock (asks Windows under _WIN32) and
// FormatDateTime.
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

// ---------------------------------------------------------------------------------------------
// Dates
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int64 kMSecsPerDay = 86400000;

// Days from 1899-12-30 for a proleptic Gregorian date (Y-M-D valid).
int64 DaysFromCivil(int64 y, unsigned m, unsigned d) {
  // Shifts the year to start in March so the leap day falls at its end; January and February are
  // treated as months 10 and 11 of the year before.
  y -= m <= 2;
  // Floors the 400-year era for negative years, so yoe below always lands in 0..399.
  const int64 era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, 0..365, with March as month 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Worked example, 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080; 4*146097 +
  // 135080 - 719468 is 0, and adding 25569 moves that to the 1899-12-30 base.
  return era * 146097 + static_cast<int64>(doe) - 719468 + 25569;  // 1970-01-01 is day 25569
}

void CivilFromDays(int64 z, int& y, int& m, int& d) {
  // Undoes the two offsets DaysFromCivil adds, so z counts days within the same March-based
  // 400-year eras.
  z -= 25569;
  z += 719468;
  const int64 era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Year within the era, correcting for the leap days that fall every 4, 100 and 400 years.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64 yy = static_cast<int64>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 belong to the civil year after the March-based one.
  y = static_cast<int>(yy + (m <= 2));
}

// The day parts of 0001-01-01 and of the day after 9999-12-31.
constexpr double kFirstDay = -693593.0;
// InDateRange compares against kFirstDay - 1, so a time on 0001-01-01 such as -693593.5 still
// passes, since its day part truncates to -693593.
constexpr double kDayAfterLast = 2958466.0;

// True for a day count within the years 1..9999 (false for NaN too).
bool InDateRange(double D) { return D > kFirstDay - 1 && D < kDayAfterLast; }

// TDateTime <-> milliseconds on a linear scale from 1899-12-30 00:00. Before that date the day
// part of a TDateTime counts back while its fraction still counts the time of day forward.
// A value outside the years 1..9999 (a damaged file, a stray number) raises instead of
// overflowing the integer scale.
int64 ToLinearMs(TDateTime D) {
  // Checked before any integer conversion, so out-of-range doubles and NaN never reach the int64
  // arithmetic.
  if (!InDateRange(D))
    throw EConvertError(L"'" + FloatToStr(D, TFormatSettings::Invariant()) + L"' is not a valid date and time");
  double day = std::trunc(D);
  // The fraction is taken as positive because it counts the time of day forward even for negative
  // days. Example: -1.25 gives day -1 and fraction 0.25, so ms = -86400000 + 21600000 = -64800000.
  double frac = std::fabs(D - day);
  int64 ms = static_cast<int64>(day) * kMSecsPerDay + static_cast<int64>(std::llround(frac * kMSecsPerDay));
  // The last millisecond of 9999-12-31 must not round over into a year 10000.
  constexpr int64 kEnd = static_cast<int64>(kDayAfterLast) * kMSecsPerDay;
  // Rounding to the nearest millisecond can push a value just below kDayAfterLast onto kEnd;
  // clamping keeps it on 9999-12-31.
  return ms < kEnd ? ms : kEnd - 1;
}

TDateTime FromLinearMs(int64 ms) {
  // C++ division truncates toward zero, so a negative remainder is moved into 0..86399999 with the
  // day stepped down. Example: -64800000 gives day -1 and rem 21600000, then -1 - 0.25 = -1.25,
  // the inverse of ToLinearMs.
  int64 day = ms / kMSecsPerDay;
  int64 rem = ms % kMSecsPerDay;
  if (rem < 0) {
    rem += kMSecsPerDay;
    --day;
  }
  double t = static_cast<double>(rem) / kMSecsPerDay;
  return day >= 0 ? static_cast<double>(day) + t : static_cast<double>(day) - t;
}

// Same floor split as FromLinearMs, kept in integers; msOfDay always ends in 0..86399999.
void SplitLinear(int64 ms, int64& day, int64& msOfDay) {
  day = ms / kMSecsPerDay;
  msOfDay = ms % kMSecsPerDay;
  if (msOfDay < 0) {
    msOfDay += kMSecsPerDay;
    --day;
  }
}

}  // namespace

// Century years are leap years only when divisible by 400: 1900 is not, 2000 is.
bool IsLeapYear(int Year) { return (Year % 4 == 0) && ((Year % 100 != 0) || (Year % 400 == 0)); }

int DaysInAMonth(int Year, int Month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Returning 0 for a bad month makes every Day fail TryEncodeDate's range check.
  if (Month < 1 || Month > 12) return 0;
  return days[Month - 1] + ((Month == 2 && IsLeapYear(Year)) ? 1 : 0);
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date) {
  // Every check runs before Date is written, so on false Date keeps its old value.
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInAMonth(Year, Month)) return false;
  Date = static_cast<double>(DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)));
  return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time) {
  if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999) return false;
  // Example: 12:00:00.000 is 43200000 ms, giving 0.5. The largest value, 86399999, fits in int.
  Time = static_cast<double>(((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
  TDateTime d;
  if (!TryEncodeDate(Year, Month, Day, d)) throw EConvertError(L"Invalid argument to date encode");
  return d;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  TDateTime t;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, t)) throw EConvertError(L"Invalid argument to time encode");
  return t;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec) {
  TDateTime d = EncodeDate(Year, Month, Day);
  TDateTime t = EncodeTime(Hour, Min, Sec, MSec);
  // Before 1899-12-30 the time is subtracted so the fraction still counts forward, matching
  // ToLinearMs. Example: date -1 with time 0.25 gives -1.25.
  return d >= 0 ? d + t : d - t;
}

bool TryFloatToDateTime(double Value, TDateTime& Result) {
  // Only the range is checked; any fraction is accepted, and NaN fails.
  if (!InDateRange(Value)) return false;
  Result = Value;
  return true;
}

TDateParts DecodeDateTime(TDateTime D) {
  TDateParts p;
  int64 day, ms;
  // Throws EConvertError via ToLinearMs for values outside the years 1..9999.
  SplitLinear(ToLinearMs(D), day, ms);
  CivilFromDays(day, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MilliSecond = static_cast<int>(ms % 1000);
  // DayOfWeek runs 1..7 with 1 for Sunday. Day 0 gives (0+6)%7 = 6, so 7; day 1 (1899-12-31) gives
  // 0, so 1.
  int64 w = (day + 6) % 7;  // 1899-12-30 was a Saturday
  if (w < 0) w += 7;
  p.DayOfWeek = static_cast<int>(w) + 1;
  return p;
}

void DecodeDate(TDateTime D, int& Year, int& Month, int& Day) {
  TDateParts p = DecodeDateTime(D);
  Year = p.Year;
  Month = p.Month;
  Day = p.Day;
}

void DecodeTime(TDateTime D, int& Hour, int& Min, int& Sec, int& MSec) {
  TDateParts p = DecodeDateTime(D);
  Hour = p.Hour;
  Min = p.Minute;
  Sec = p.Second;
  MSec = p.MilliSecond;
}

int DayOfWeek(TDateTime D) { return DecodeDateTime(D).DayOfWeek; }

// Floors on the linear scale, so -1.25 gives -1 and TimeOf(-1.25) gives 0.25.
TDateTime DateOf(TDateTime D) {
  int64 day, ms;
  SplitLinear(ToLinearMs(D), day, ms);
  return static_cast<double>(day);
}

TDateTime TimeOf(TDateTime D) {
  int64 day, ms;
  SplitLinear(ToLinearMs(D), day, ms);
  return static_cast<double>(ms) / kMSecsPerDay;
}

// 1601-01-01 is 109205 days before 1899-12-30.
static constexpr int64 kFileTimeEpochMs = 109205LL * kMSecsPerDay;

TDateTime FileTimeTicksToDateTime(uint64 Ticks) {
  // FILETIME ticks are 100 ns, so dividing by 10000 yields whole milliseconds; sub-millisecond
  // ticks are dropped.
  return FromLinearMs(static_cast<int64>(Ticks / 10000) - kFileTimeEpochMs);
}

uint64 DateTimeToFileTimeTicks(TDateTime D) {
  int64 ms = ToLinearMs(D) + kFileTimeEpochMs;
  // Dates before 1601-01-01 clamp to 0 ticks.
  return ms < 0 ? 0 : static_cast<uint64>(ms) * 10000;
}

// 25569 days separate 1899-12-30 from 1970-01-01.
TDateTime UnixToDateTime(int64 Seconds) { return FromLinearMs((Seconds + 25569LL * 86400) * 1000); }

int64 DateTimeToUnix(TDateTime D) {
  int64 ms = ToLinearMs(D) - 25569LL * kMSecsPerDay;
  // Rounds toward negative infinity for times before 1970: -1 ms gives -1 s, and -1000 ms also
  // gives -1.
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

TDateTime Now() {
#ifdef _WIN32
  SYSTEMTIME st;
  GetLocalTime(&st);
  return EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
#else
  std::timespec ts;
  std::timespec_get(&ts, TIME_UTC);
  std::time_t t = ts.tv_sec;
  std::tm tmv{};
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets below.
  localtime_r(&t, &tmv);
  // A leap second can make tm_sec 60, which EncodeTime would reject; it is clamped to 59.
  return EncodeDateTime(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min,
                        std::min(tmv.tm_sec, 59), static_cast<int>(ts.tv_nsec / 1000000));
#endif
}

TDateTime NowUTC() {
#ifdef _WIN32
  SYSTEMTIME st;
  GetSystemTime(&st);
  return EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
#else
  std::timespec ts;
  std::timespec_get(&ts, TIME_UTC);
  // Builds the value directly on the linear scale from UTC seconds plus the milliseconds in
  // tv_nsec, without going through EncodeDateTime.
  return FromLinearMs((static_cast<int64>(ts.tv_sec) + 25569LL * 86400) * 1000 + ts.tv_nsec / 1000000);
#endif
}

TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }

std::wstring FormatDateTime(std::wstring_view Format, TDateTime D) { return FormatDateTime(Format, D, FormatSettings); }

namespace {

// Left-pads with zeros and never truncates: Pad(7, 2) gives "07", Pad(123, 2) gives "123".
std::wstring Pad(int v, int width) {
  std::wstring s = IntToStr(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), L'0');
  return s;
}

void FormatDT(std::wstring& out, std::wstring_view f, const TDateParts& p, const TFormatSettings& FS, int depth) {
  // Named formats from FS (ddddd, dddddd, t, tt, c) recurse; beyond depth 2 the nested format
  // produces nothing, which stops settings that refer to each other from recursing without end.
  if (depth > 2) return;
  // Is there an AM/PM marker? Then hours use a 12-hour clock.
  bool twelve = false;
  {
    // First pass, skipping quoted text. A marker anywhere switches every h in the format to
    // 12-hour, including ones before the marker.
    wchar_t q = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      wchar_t c = f[i];
      if (q) {
        if (c == q) q = 0;
        continue;
      }
      if (c == L'"' || c == L'\'') {
        q = c;
        continue;
      }
      if ((c == L'a' || c == L'A') && (AnsiSameText(f.substr(i, 5), L"am/pm") || AnsiSameText(f.substr(i, 3), L"a/p") ||
                                       AnsiSameText(f.substr(i, 4), L"ampm")))
        twelve = true;
    }
  }
  wchar_t lastToken = 0;
  size_t i = 0;
  while (i < f.size()) {
    wchar_t c = f[i];
    wchar_t u = UpCase(c);
    // The run is counted case-insensitively, so "Mmm" is a run of 3.
    size_t run = 1;
    while (i + run < f.size() && UpCase(f[i + run]) == u) ++run;
    // Quoted text is copied without quotes; an unterminated quote copies to the end of the format.
    if (c == L'"' || c == L'\'') {
      size_t e = f.find(c, i + 1);
      if (e == std::wstring_view::npos) e = f.size();
      out.append(f.substr(i + 1, e - i - 1));
      i = std::min(e + 1, f.size());
      continue;
    }
    switch (u) {
      case L'Y':
        // "y" or "yy" gives two digits (2024 gives "24"); three or more give four digits. The
        // whole run is consumed.
        out += run <= 2 ? Pad(p.Year % 100, 2) : Pad(p.Year, 4);
        i += run;
        break;
      case L'M': {
        // m or mm right after an hour token means minutes. Separators and literals do not update
        // lastToken, so "h:mm" shows minutes.
        if ((lastToken == L'H') && run <= 2) {
          out += run == 1 ? IntToStr(p.Minute) : Pad(p.Minute, 2);
          i += run;
          break;
        }
        if (run == 1)
          out += IntToStr(p.Month);
        else if (run == 2)
          out += Pad(p.Month, 2);
        else if (run == 3)
          out += FS.ShortMonthNames[p.Month - 1];
        else
          out += FS.LongMonthNames[p.Month - 1];
        // Runs longer than 4 are consumed four at a time: "mmmmm" gives the long month name, then
        // the month number.
        i += std::min<size_t>(run, 4);
        break;
      }
      case L'D':
        if (run == 1)
          out += IntToStr(p.Day);
        else if (run == 2)
          out += Pad(p.Day, 2);
        else if (run == 3)
          out += FS.ShortDayNames[p.DayOfWeek - 1];
        else if (run == 4)
          out += FS.LongDayNames[p.DayOfWeek - 1];
        else if (run == 5)
          FormatDT(out, FS.ShortDateFormat, p, FS, depth + 1);
        else
          FormatDT(out, FS.LongDateFormat, p, FS, depth + 1);
        // ddddd uses the short date format and dddddd the long one; longer runs are consumed six
        // at a time.
        i += std::min<size_t>(run, 6);
        break;
      case L'H': {
        int h = p.Hour;
        if (twelve) {
          // 12-hour clock: hour 0 shows as 12 and hour 13 as 1.
          h %= 12;
          if (h == 0) h = 12;
        }
        out += run == 1 ? IntToStr(h) : Pad(h, 2);
        i += std::min<size_t>(run, 2);
        break;
      }
      case L'N':
        out += run == 1 ? IntToStr(p.Minute) : Pad(p.Minute, 2);
        i += std::min<size_t>(run, 2);
        break;
      case L'S':
        out += run == 1 ? IntToStr(p.Second) : Pad(p.Second, 2);
        i += std::min<size_t>(run, 2);
        break;
      case L'Z':
        // z and zz give unpadded milliseconds; zzz pads them to three digits.
        out += run < 3 ? IntToStr(p.MilliSecond) : Pad(p.MilliSecond, 3);
        i += std::min<size_t>(run, 3);
        break;
      case L'T':
        FormatDT(out, run == 1 ? FS.ShortTimeFormat : FS.LongTimeFormat, p, FS, depth + 1);
        i += std::min<size_t>(run, 2);
        break;
      case L'C':
        FormatDT(out, FS.ShortDateFormat, p, FS, depth + 1);
        // The time is appended only when it is nonzero, so midnight shows the date alone.
        if (p.Hour || p.Minute || p.Second || p.MilliSecond) {
          out += L' ';
          FormatDT(out, FS.LongTimeFormat, p, FS, depth + 1);
        }
        i += 1;
        break;
      case L'A':
        if (AnsiSameText(f.substr(i, 5), L"am/pm")) {
          std::wstring m = p.Hour < 12 ? L"am" : L"pm";
          // The case of the am/pm and a/p output follows the marker's first letter; "ampm" uses
          // the strings from FS instead.
          if (f[i] == L'A') m = UpperCase(m);
          out += m;
          i += 5;
        } else if (AnsiSameText(f.substr(i, 3), L"a/p")) {
          std::wstring m = p.Hour < 12 ? L"a" : L"p";
          if (f[i] == L'A') m = UpperCase(m);
          out += m;
          i += 3;
        } else if (AnsiSameText(f.substr(i, 4), L"ampm")) {
          out += p.Hour < 12 ? FS.TimeAMString : FS.TimePMString;
          i += 4;
        } else {
          out += c;
          i += 1;
        }
        break;
      case L'/':
        // A zero separator drops the character entirely.
        if (FS.DateSeparator) out += FS.DateSeparator;
        i += 1;
        break;
      case L':':
        if (FS.TimeSeparator) out += FS.TimeSeparator;
        i += 1;
        break;
      default:
        out += c;
        i += 1;
        // continue skips the lastToken update, so literal characters between h and m still make m
        // mean minutes.
        continue;
    }
    if (u == L'H' || u == L'Y' || u == L'M' || u == L'D' || u == L'N' || u == L'S' || u == L'Z') lastToken = u;
  }
}

}  // namespace

std::wstring FormatDateTime(std::wstring_view Format, TDateTime D, const TFormatSettings& FS) {
  std::wstring out;
  // An empty format falls back to "c".
  FormatDT(out, Format.empty() ? std::wstring_view(L"c") : Format, DecodeDateTime(D), FS, 0);
  return out;
}

std::wstring DateToStr(TDateTime D) { return FormatDateTime(L"ddddd", D); }
std::wstring TimeToStr(TDateTime D) { return FormatDateTime(L"tt", D); }
std::wstring DateTimeToStr(TDateTime D) { return FormatDateTime(L"c", D); }
