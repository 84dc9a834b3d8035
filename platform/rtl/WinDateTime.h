#pragma once
// TDateTime and the Windows time structures. Windows-only (WinDateTime.cpp).
#include <windows.h>

#include "platform/rtl/SysUtils.h"

// No time-zone change: a UTC FILETIME gives a UTC TDateTime.
TDateTime FileTimeToDateTime(const FILETIME& FT);
FILETIME DateTimeToFileTime(TDateTime D);
TDateTime SystemTimeToDateTime(const SYSTEMTIME& ST);
SYSTEMTIME DateTimeToSystemTime(TDateTime D);
// UTC <-> local time with the rules of the given zone (the current zone when TZ is null),
// daylight saving time as it applied at that date, not as it applies today.
// EConvertError when Windows refuses the conversion.
TDateTime UTCToLocalDateTime(TDateTime UTC, const TIME_ZONE_INFORMATION* TZ = nullptr);
TDateTime LocalToUTCDateTime(TDateTime Local, const TIME_ZONE_INFORMATION* TZ = nullptr);
