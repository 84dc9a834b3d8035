/*
 * Checks file-name mask matching, the registry wrapper and date conversions against fixed
 * expectations. The registry test creates keys named after the process id under HKCU and, if it
 * may, HKLM, and deletes them before it ends. The date test compares its own FILETIME and
 * SYSTEMTIME conversions with SystemTimeToFileTime. It also checks UTC-to-local conversion in a
 * hand-built central European TIME_ZONE_INFORMATION.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/rtl/Masks.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/WinDateTime.h"

namespace {

// The table shows that matching ignores letter case, inside sets too ("[a-c]*" takes "Banana") and
// for accented letters. It also shows that "*" may match nothing while "?" needs exactly one
// character.
TEST(Mask, WildcardsAndSets) {
  struct Case {
    const wchar_t* mask;
    const wchar_t* name;
    bool match;
  } cases[] = {
      {L"*.txt", L"readme.TXT", true},
      {L"*.txt", L"readme.txt.bak", false},
      {L"a?c", L"abc", true},
      {L"a?c", L"ac", false},
      {L"*", L"", true},
      {L"?*", L"", false},
      {L"[a-c]*", L"Banana", true},
      {L"[a-c]*", L"date", false},
      {L"[!a-c]*", L"date", true},
      {L"[!a-c]*", L"apple", false},
      {L"file[0-9][0-9].log", L"file42.log", true},
      {L"file[0-9][0-9].log", L"file4x.log", false},
      {L"[xyz]", L"Y", true},
      {L"*.*", L"noext", false},  // literal: the "." is required
      {L"*a*b*c*", L"xxaxxbxxcxx", true},
      {L"*a*b*c*", L"xxaxxcxxbxx", false},
      {L"\u00e9t\u00e9*", L"\u00c9T\u00c9 2024", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.mask << " / " << c.name;
  // Malformed sets are refused, with the position in the message.
  for (const wchar_t* bad : {L"[a-", L"[abc", L"x[", L"[a-]"}) {
    // Each bad mask is refused both by IsValidMask and by the TMask constructor, so the two must
    // agree on what a complete set is.
    EXPECT_FALSE(IsValidMask(bad)) << bad;
    EXPECT_THROW(TMask{bad}, EMaskException) << bad;
  }
  for (const wchar_t* good : {L"", L"*.*", L"[!]]", L"[]"}) EXPECT_TRUE(IsValidMask(good)) << good;
  // A hostile mask does not take exponential time.
  EXPECT_FALSE(MatchesMask(std::wstring(5000, L'a') + L"b", L"*a*a*a*a*a*a*a*a*a*a*c"));
}

// The inner block's TRegistry works under HKCU and is destroyed before the 32/64-bit view checks
// begin.
TEST(Registry, ValuesKeysAndViews) {
  const std::wstring key = L"\\Software\\QZRtlTest_" + std::to_wstring(GetCurrentProcessId());
  {
    TRegistry r;
    r.RootKey = HKEY_CURRENT_USER;
    ASSERT_TRUE(r.OpenKey(key + L"\\Sub", true));
    r.WriteString(L"Text", L"caf\u00e9");
    r.WriteInteger(L"Number", -5);
    r.WriteBool(L"Flag", true);
    r.WriteInt64(L"Big", int64(1) << 40);
    r.WriteMultiString(L"Lines", {L"a", L"", L"b"});
    const std::uint8_t bin[3] = {1, 2, 3};
    r.WriteBinaryData(L"Bin", bin, 3);
    EXPECT_EQ(r.ReadString(L"Text"), L"caf\u00e9");
    EXPECT_EQ(r.ReadInteger(L"Number"), -5);
    EXPECT_TRUE(r.ReadBool(L"Flag"));
    EXPECT_EQ(r.ReadInt64(L"Big"), int64(1) << 40);
    // The empty middle entry does not come back: only "a" and "b" are read from the multi-string
    // value.
    EXPECT_EQ(r.ReadMultiString(L"Lines"), (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(r.ReadBinaryData(L"Bin"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(r.GetDataType(L"Number"), rdInteger);
    EXPECT_EQ(r.ReadString(L"Missing"), L"");
    EXPECT_THROW(r.ReadInteger(L"Text"), ERegistryException);
    EXPECT_THROW(r.ReadInteger(L"Missing"), ERegistryException);
    TStringList names;
    r.GetValueNames(names);
    // Six values were written (Text, Number, Flag, Big, Lines, Bin), so six names are listed.
    EXPECT_EQ(names.Count(), 6);
    EXPECT_TRUE(r.DeleteValue(L"Flag"));
    EXPECT_FALSE(r.ValueExists(L"Flag"));
    // Reopening the parent read-only replaces the current key. Its only subkey, "Sub", was created
    // by the OpenKey call above.
    ASSERT_TRUE(r.OpenKeyReadOnly(key));
    EXPECT_TRUE(r.HasSubKeys());
    r.GetKeyNames(names);
    EXPECT_EQ(names.CommaText(), L"Sub");
    EXPECT_THROW(r.WriteString(L"x", L"y"), ERegistryException);  // opened read-only
    r.CloseKey();
    EXPECT_TRUE(r.DeleteKey(key));
    EXPECT_FALSE(r.KeyExists(key));
  }
  // The 32-bit view of HKLM\Software is a key of its own on a 64-bit system.
  const std::wstring hklm = L"\\Software\\QZRtlView_" + std::to_wstring(GetCurrentProcessId());
  // The constructor takes the access mask, and KEY_WOW64_32KEY sends every path of r32 to the
  // 32-bit view.
  TRegistry r32(KEY_ALL_ACCESS | KEY_WOW64_32KEY);
  r32.RootKey = HKEY_LOCAL_MACHINE;
  if (!r32.OpenKey(hklm, true)) GTEST_SKIP() << "HKLM not writable here";
  r32.WriteInteger(L"View", 32);
  r32.CloseKey();
  TRegistry r64(KEY_READ | KEY_WOW64_64KEY);
  r64.RootKey = HKEY_LOCAL_MACHINE;
  EXPECT_FALSE(r64.KeyExists(hklm));
  // substr(9) drops the 9 characters of "\Software", so this opens
  // "\Software\Wow6432Node\QZRtlView_<pid>", where the 64-bit view sees the key written through
  // r32.
  EXPECT_TRUE(r64.OpenKeyReadOnly(L"\\Software\\Wow6432Node" + hklm.substr(9)));
  EXPECT_EQ(r64.ReadInteger(L"View"), 32);
  EXPECT_TRUE(r32.DeleteKey(hklm));
  EXPECT_FALSE(r32.KeyExists(hklm));
}

// Bias -60 makes local time UTC+1, and DaylightBias -60 adds a second hour in summer. wDay 5
// together with the zeroed wDayOfWeek selects the last Sunday of the month.
TIME_ZONE_INFORMATION CentralEurope() {
  TIME_ZONE_INFORMATION tz = {};
  tz.Bias = -60;
  tz.DaylightBias = -60;
  tz.StandardDate.wMonth = 10;  // last Sunday of October, 03:00
  tz.StandardDate.wDay = 5;
  tz.StandardDate.wHour = 3;
  tz.DaylightDate.wMonth = 3;  // last Sunday of March, 02:00
  tz.DaylightDate.wDay = 5;
  tz.DaylightDate.wHour = 2;
  return tz;
}

// FILETIME counts from 1601-01-01, which FileTimeToDateTime puts 109205 days before TDateTime day
// zero.
TEST(WinDates, FileTimeSystemTimeAndDaylightSaving) {
  SYSTEMTIME st = {};
  st.wYear = 1601;
  st.wMonth = 1;
  st.wDay = 1;
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  EXPECT_EQ(FileTimeToDateTime(ft), -109205.0);
  // Our conversions agree with Windows' own, to the millisecond, on both sides of 1899.
  for (TDateTime d : {EncodeDateTime(2024, 3, 31, 0, 59, 59, 999), EncodeDateTime(1899, 12, 29, 6, 30, 0, 0),
                      EncodeDateTime(1970, 1, 1, 0, 0, 0, 1), EncodeDateTime(2106, 2, 7, 6, 28, 16, 0)}) {
    SYSTEMTIME s = DateTimeToSystemTime(d);
    FILETIME viaWindows;
    ASSERT_TRUE(SystemTimeToFileTime(&s, &viaWindows));
    FILETIME ours = DateTimeToFileTime(d);
    EXPECT_EQ(ours.dwLowDateTime, viaWindows.dwLowDateTime) << d;
    EXPECT_EQ(ours.dwHighDateTime, viaWindows.dwHighDateTime) << d;
    EXPECT_EQ(FileTimeToDateTime(ours), d);
    EXPECT_EQ(SystemTimeToDateTime(s), d);
  }
  // Summer time starts at 02:00 local, which is 01:00 UTC, so 00:59 UTC gives 01:59 and 01:00 UTC
  // gives 03:00. On 27 October, 01:30 UTC is past the 03:00 summer-time return (also 01:00 UTC),
  // so the expected local time is 02:30.
  const TIME_ZONE_INFORMATION tz = CentralEurope();
  struct Case {
    TDateTime utc, local;
  } cases[] = {
      {EncodeDateTime(2024, 1, 15, 12, 0, 0, 0), EncodeDateTime(2024, 1, 15, 13, 0, 0, 0)},
      {EncodeDateTime(2024, 7, 1, 12, 0, 0, 0), EncodeDateTime(2024, 7, 1, 14, 0, 0, 0)},
      {EncodeDateTime(2024, 3, 31, 0, 59, 0, 0), EncodeDateTime(2024, 3, 31, 1, 59, 0, 0)},  // before the switch
      {EncodeDateTime(2024, 3, 31, 1, 0, 0, 0), EncodeDateTime(2024, 3, 31, 3, 0, 0, 0)},    // after it
      {EncodeDateTime(2024, 10, 27, 1, 30, 0, 0), EncodeDateTime(2024, 10, 27, 2, 30, 0, 0)},
  };
  for (const auto& c : cases) {
    // Comparing text formatted to the minute, not the doubles, lets values that differ only below
    // a minute still pass.
    EXPECT_EQ(FormatDateTime(L"yyyy-mm-dd hh:nn", UTCToLocalDateTime(c.utc, &tz)),
              FormatDateTime(L"yyyy-mm-dd hh:nn", c.local));
  }
  // Away from the ambiguous hour the way back gives the same instant.
  EXPECT_EQ(LocalToUTCDateTime(EncodeDateTime(2024, 7, 1, 14, 0, 0, 0), &tz), EncodeDateTime(2024, 7, 1, 12, 0, 0, 0));
}

}  // namespace
