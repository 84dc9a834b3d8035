// Windows-only: TDateTime and FILETIME/SYSTEMTIME.
#include "platform/rtl/WinDateTime.h"

TDateTime FileTimeToDateTime(const FILETIME& FT) {
  // Joins the two 32-bit halves into the one 64-bit tick count that FILETIME stores.
  return FileTimeTicksToDateTime((static_cast<uint64>(FT.dwHighDateTime) << 32) | FT.dwLowDateTime);
}

FILETIME DateTimeToFileTime(TDateTime D) {
  const uint64 t = DateTimeToFileTimeTicks(D);
  FILETIME ft;
  // The reverse split: the low 32 bits go to dwLowDateTime and the high 32 bits to dwHighDateTime.
  ft.dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

TDateTime SystemTimeToDateTime(const SYSTEMTIME& ST) {
  // wDayOfWeek is not read; the date fields alone fix the day.
  return EncodeDateTime(ST.wYear, ST.wMonth, ST.wDay, ST.wHour, ST.wMinute, ST.wSecond, ST.wMilliseconds);
}

SYSTEMTIME DateTimeToSystemTime(TDateTime D) {
  const TDateParts p = DecodeDateTime(D);
  // Zero-filled, so a field left unset still holds a defined value.
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(p.Year);
  st.wMonth = static_cast<WORD>(p.Month);
  st.wDay = static_cast<WORD>(p.Day);
  // SYSTEMTIME counts weekdays from 0 (Sunday), so the -1 maps a DayOfWeek that starts at 1 onto
  // that range.
  st.wDayOfWeek = static_cast<WORD>(p.DayOfWeek - 1);
  st.wHour = static_cast<WORD>(p.Hour);
  st.wMinute = static_cast<WORD>(p.Minute);
  st.wSecond = static_cast<WORD>(p.Second);
  st.wMilliseconds = static_cast<WORD>(p.MilliSecond);
  return st;
}

TDateTime UTCToLocalDateTime(TDateTime UTC, const TIME_ZONE_INFORMATION* TZ) {
  SYSTEMTIME u = DateTimeToSystemTime(UTC), l;
  // Both directions go through SYSTEMTIME because the Windows zone functions take only that type;
  // a null TZ selects the current zone.
  if (!SystemTimeToTzSpecificLocalTime(TZ, &u, &l)) throw EConvertError(L"Cannot convert the time to local time");
  return SystemTimeToDateTime(l);
}

TDateTime LocalToUTCDateTime(TDateTime Local, const TIME_ZONE_INFORMATION* TZ) {
  SYSTEMTIME l = DateTimeToSystemTime(Local), u;
  if (!TzSpecificLocalTimeToSystemTime(TZ, &l, &u)) throw EConvertError(L"Cannot convert the time to UTC");
  return SystemTimeToDateTime(u);
}
