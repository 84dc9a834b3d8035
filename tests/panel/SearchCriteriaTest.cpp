// The search sheet without its windows: hexadecimal phrases, the mapping of the sheet to the find
// engine's criteria (depth, presets, specified dates, size units, attributes, a phrase forcing
// folders out), the folder list of entering search mode, and the saved-search file: a round trip
// of every field, what "Ignore dates" reloads as, a missing attributes section and damaged values.
#include <gtest/gtest.h>
#include <windows.h>

#include "common/TempDir.h"
#include "panel/search/frmLVSearchCriteria.h"

namespace {

// Builds a whole date with no time part, as the sheet's date pickers hold it.
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }
// A time of day as a fraction of a day: T(15, 30) is 930 / 1440, about 0.6458, so adding it to a
// date gives that moment.
TDateTime T(int h, int n) { return (h * 60 + n) / 1440.0; }

TEST(SearchCriteria, HexadecimalPhrases) {
  struct Case {
    const wchar_t* Text;
    bool Ok;
    std::string Bytes;
  } Cases[] = {
      {L"41 42", true, "AB"}, {L"4142", true, "AB"}, {L"  6a 6B ", true, "jk"}, {L"414", false, ""},
      {L"4G", false, ""},     {L"", true, ""},       {L"0x41", false, ""},
  };
  for (const Case& C : Cases) {
    // B starts as "unchanged" so a failed parse can be seen to leave the output alone; an empty
    // text succeeds and yields no bytes.
    std::string B = "unchanged";
    EXPECT_EQ(HexTextToBytes(C.Text, B), C.Ok) << testing::PrintToString(std::wstring(C.Text));
    EXPECT_EQ(B, C.Ok ? C.Bytes : std::string("unchanged"));
  }
  TSearchSheetState S;
  S.Hexadecimal = true;
  TSearchCriteria C;
  S.Phrase = L"41 42";
  // With Hexadecimal set, the phrase is converted before it reaches the engine: "41 42" becomes
  // "AB".
  ASSERT_TRUE(SearchSheetToCriteria(S, D(2024, 3, 31), C));
  EXPECT_EQ(C.Content.Phrase(), L"AB");
  S.Phrase = L"414";
  // An odd number of digits cannot be split into bytes, so the whole mapping fails.
  EXPECT_FALSE(SearchSheetToCriteria(S, D(2024, 3, 31), C));
  S.Phrase = L"";
  ASSERT_TRUE(SearchSheetToCriteria(S, D(2024, 3, 31), C));
  EXPECT_EQ(C.Content.Phrase(), L"");
}

TEST(SearchCriteria, SheetMapsToEngineCriteria) {
  const TDateTime Today = D(2024, 3, 31);
  TSearchSheetState S;
  SetDefaultSearchAttributes(S, false);
  S.Masks = L"*.txt;*.log";
  S.Folders = L"C:\\a;C:\\b";
  struct DepthCase {
    TSearchDepthKind Kind;
    int Custom;
    bool Subfolders;
    int Max;
  } Depths[] = {{sdkUnlimited, 5, true, 0}, {sdkOnlySelected, 1, false, 1}, {sdkCustom, 3, true, 3}};
  for (const DepthCase& C : Depths) {
    S.Depth = C.Kind;
    S.CustomDepth = C.Custom;
    TSearchCriteria Cr;
    ASSERT_TRUE(SearchSheetToCriteria(S, Today, Cr));
    EXPECT_EQ(Cr.Files.Subfolders(), C.Subfolders) << C.Kind;
    EXPECT_EQ(Cr.Files.MaxLevel(), C.Max) << C.Kind;
    EXPECT_EQ(Cr.Files.FileName(), L"*.txt;*.log");
    EXPECT_EQ(Cr.Files.Location(), L"C:\\a;C:\\b");
  }

  // Presets: whole dates against the modification date; last year is 365 days, not a calendar year.
  struct DateCase {
    // The sheet is mapped at 15:30 on 2024-03-31 to show that the time is dropped: a week back is
    // 03-24, a month back lands on the leap day 02-29, and 365 days back is 2023-04-01.
    TSearchDateKind Kind;
    TDateTime After;
  } Dates[] = {
      {sdkLastWeek, D(2024, 3, 24)}, {sdkLastMonth, D(2024, 2, 29)}, {sdkLastYear, D(2023, 4, 1)}, {sdkIgnoreDates, 0}};
  for (const DateCase& C : Dates) {
    S.DateKind = C.Kind;
    TSearchCriteria Cr;
    ASSERT_TRUE(SearchSheetToCriteria(S, Today + T(15, 30), Cr));
    EXPECT_DOUBLE_EQ(Cr.TimeStamp.ModifiedAfter, C.After) << C.Kind;
    EXPECT_EQ(Cr.TimeStamp.ModifiedBefore, 0);
  }
  S.DateKind = sdkSpecifyDate;
  // Creat is left unchecked, so CreatedAfter must stay 0 even though it has dates.
  S.Mod = {true, D(2024, 1, 2), T(8, 15), D(2024, 1, 5), 0};
  S.Creat = {false, D(2020, 1, 1), 0, D(2020, 1, 1), 0};
  S.Acc = {true, D(2023, 6, 1), 0, D(2023, 6, 2), T(12, 0)};
  TSearchCriteria Cr;
  ASSERT_TRUE(SearchSheetToCriteria(S, Today, Cr));
  EXPECT_DOUBLE_EQ(Cr.TimeStamp.ModifiedAfter, D(2024, 1, 2) + T(8, 15));
  // A "to" time of 00:00 leaves a whole date: the whole day is included.
  EXPECT_DOUBLE_EQ(Cr.TimeStamp.ModifiedBefore, D(2024, 1, 5));
  // The last minute of the "to" day still lies inside the range.
  EXPECT_TRUE(DateTimeInRange(D(2024, 1, 5) + T(23, 59), Cr.TimeStamp.ModifiedBefore, Cr.TimeStamp.ModifiedAfter));
  // A nonzero "to" time is added to its date: 2023-06-02 at 12:00.
  EXPECT_DOUBLE_EQ(Cr.TimeStamp.AccessedBefore, D(2023, 6, 2) + T(12, 0));
  EXPECT_EQ(Cr.TimeStamp.CreatedAfter, 0);

  // Sizes: number times 1024 to the power of the unit.
  S.SizeDontCare = false;
  // Unit 1 gives 2 × 1024 = 2048.
  S.SizeNum1 = 2;
  S.SizeUnit1 = 1;
  // The fraction of 3.4 is dropped: the expected maximum is 3 × 1024³, not 3.4 × 1024³.
  S.SizeNum2 = 3.4;
  S.SizeUnit2 = 3;
  ASSERT_TRUE(SearchSheetToCriteria(S, Today, Cr));
  EXPECT_EQ(Cr.Size.Min, 2048);
  EXPECT_EQ(Cr.Size.Max, 3LL * 1024 * 1024 * 1024);
  S.SizeDontCare = true;
  ASSERT_TRUE(SearchSheetToCriteria(S, Today, Cr));
  // With DontCare the sum must be 0, so no size bound is set.
  EXPECT_EQ(Cr.Size.Min + Cr.Size.Max, 0);

  // Attributes: checked must be set, unchecked must be clear, grayed is ignored; a phrase forces
  // folders out whatever the Directory box says.
  S.Attrs[sabArchive] = sasChecked;
  // Hidden was unchecked by SetDefaultSearchAttributes above, so it maps to fsUnset; Temporary
  // stays grayed and maps to fsIgnore.
  S.Attrs[sabDirectory] = sasChecked;
  ASSERT_TRUE(SearchSheetToCriteria(S, Today, Cr));
  EXPECT_EQ(Cr.Attributes.Attribute(TAttributesCriteria::Archive), fsSet);
  EXPECT_EQ(Cr.Attributes.Attribute(TAttributesCriteria::Hidden), fsUnset);
  EXPECT_EQ(Cr.Attributes.Attribute(TAttributesCriteria::Temporary), fsIgnore);
  EXPECT_EQ(Cr.Attributes.Attribute(TAttributesCriteria::Directory), fsSet);
  // Once a phrase is given, Directory turns to fsUnset even though its box is checked.
  S.Phrase = L"needle";
  S.CaseSensitive = S.Negate = true;
  ASSERT_TRUE(SearchSheetToCriteria(S, Today, Cr));
  EXPECT_EQ(Cr.Attributes.Attribute(TAttributesCriteria::Directory), fsUnset);
  EXPECT_EQ(Cr.Content.Options, csoCaseSensitive | csoNegate);
}

TEST(SearchCriteria, DefaultsAndBaseFolders) {
  TSearchSheetState S;
  S.Hexadecimal = true;
  S.IgnoreReparsePoints = false;
  S.CaseSensitive = true;
  // The reset clears CaseSensitive but keeps Hexadecimal; the "to" date takes the date part of the
  // given moment and the "from" time takes its time.
  ResetSearchSheetCriteria(S, D(2024, 3, 31) + T(10, 0), true);
  EXPECT_TRUE(S.Hexadecimal);  // kept
  EXPECT_FALSE(S.IgnoreReparsePoints);
  EXPECT_FALSE(S.CaseSensitive);
  EXPECT_DOUBLE_EQ(S.Mod.DateTo, D(2024, 3, 31));
  EXPECT_NEAR(S.Mod.TimeFrom, T(10, 0), 1e-9);
  for (std::uint8_t A : S.Attrs) EXPECT_EQ(A, sasGrayed);
  SetDefaultSearchAttributes(S, false);
  EXPECT_EQ(S.Attrs[sabHidden], sasUnchecked);
  EXPECT_EQ(S.Attrs[sabSystem], sasUnchecked);
  EXPECT_EQ(S.Attrs[sabArchive], sasGrayed);

  qztest::TempDir Dir;
  // Base folders: missing entries are dropped, quotes are stripped, and the file given twice
  // (quoted and plain) appears once; existing files are kept alongside folders.
  CreateDirectoryW((Dir / L"with space").c_str(), nullptr);
  CloseHandle(CreateFileW((Dir / L"file.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  TStringList L;
  L.Add(Dir / L"with space");
  L.Add(Dir / L"missing");
  L.Add(L"\"" + Dir / L"file.txt" + L"\"");
  L.Add(Dir / L"file.txt");
  EXPECT_EQ(JoinSearchBaseDirs(L), Dir / L"with space" + L";" + Dir / L"file.txt");
}

TEST(SearchCriteria, SavedSearchRoundTripsEveryField) {
  TSearchSheetState S;
  S.Masks = L"*.cpp;*.h";
  S.Folders = L"C:\\src;D:\\more src";
  S.Depth = sdkCustom;
  S.CustomDepth = 7;
  S.Phrase = L"needle";
  S.CaseSensitive = true;
  S.WholeWord = true;
  S.Negate = true;
  S.DateKind = sdkSpecifyDate;
  S.Mod = {true, D(2024, 1, 2), T(8, 15), D(2024, 1, 5), T(23, 59)};
  S.Acc = {false, D(2000, 1, 1), 0, D(2000, 1, 1), 0};
  S.Creat = {true, D(2019, 12, 31), T(0, 1), D(2020, 2, 29), 0};
  S.SizeDontCare = false;
  S.SizeNum1 = 10;
  S.SizeUnit1 = 1;
  S.SizeNum2 = 4;
  S.SizeUnit2 = 2;
  // i % 3 cycles the attributes through values 0, 1 and 2, so every state is stored.
  for (int i = 0; i < sabCount; ++i) S.Attrs[i] = static_cast<std::uint8_t>(i % 3);

  TMemIniFile Ini;
  SaveSearchCriteria(Ini, S);
  // Dates are written as yyyy-mm-dd and times as hh:mm:ss; the unchecked Acc row writes no key,
  // and specified dates write no Type key.
  EXPECT_EQ(Ini.ReadString(L"Criteria.TimeStamp", L"ModifiedAfterD", L"-"), L"2024-01-02");
  EXPECT_EQ(Ini.ReadString(L"Criteria.TimeStamp", L"ModifiedBeforeT", L"-"), L"23:59:00");
  EXPECT_FALSE(Ini.ValueExists(L"Criteria.TimeStamp", L"Acc"));
  EXPECT_FALSE(Ini.ValueExists(L"Criteria.TimeStamp", L"Type"));
  EXPECT_EQ(Ini.ReadString(L"Criteria.Content", L"Options.Negate", L"-"), L"1");
  EXPECT_EQ(Ini.ReadInteger(L"Criteria.Files", L"MaxLevel", -1), 7);

  TSearchSheetState R;
  // A date that differs from the file's values, used to show that a row absent from the file keeps
  // its state.
  R.Acc = {false, D(1999, 9, 9), 0, D(1999, 9, 9), 0};
  // The last two arguments are the fallback date and moment for unreadable values (see the damaged
  // case); here they differ from the saved values, so every loaded date must come from the file.
  LoadSearchCriteria(Ini, R, D(2030, 1, 1), D(2030, 1, 1) + T(9, 0));
  EXPECT_EQ(R.Masks, S.Masks);
  EXPECT_EQ(R.Folders, S.Folders);
  EXPECT_EQ(R.Depth, sdkCustom);
  EXPECT_EQ(R.CustomDepth, 7);
  EXPECT_EQ(R.Phrase, L"needle");
  EXPECT_TRUE(R.CaseSensitive && R.WholeWord && R.Negate);
  EXPECT_EQ(R.DateKind, sdkSpecifyDate);
  // Member pointers let the same checks run over the Mod and Creat rows.
  for (auto Row : {&TSearchSheetState::Mod, &TSearchSheetState::Creat}) {
    EXPECT_TRUE((R.*Row).Checked);
    EXPECT_DOUBLE_EQ((R.*Row).DateFrom, (S.*Row).DateFrom);
    EXPECT_NEAR((R.*Row).TimeFrom, (S.*Row).TimeFrom, 1e-9);
    EXPECT_DOUBLE_EQ((R.*Row).DateTo, (S.*Row).DateTo);
    EXPECT_NEAR((R.*Row).TimeTo, (S.*Row).TimeTo, 1e-9);
  }
  EXPECT_FALSE(R.Acc.Checked);
  EXPECT_DOUBLE_EQ(R.Acc.DateFrom, D(1999, 9, 9));  // a row not in the file keeps its state
  EXPECT_FALSE(R.SizeDontCare);
  EXPECT_EQ(R.SizeNum1, 10);
  EXPECT_EQ(R.SizeUnit1, 1);
  EXPECT_EQ(R.SizeNum2, 4);
  EXPECT_EQ(R.SizeUnit2, 2);
  EXPECT_EQ(R.Attrs, S.Attrs);

  // Sizes beyond the 32-bit keys are kept at the limit, not wrapped into negative numbers.
  S.SizeNum2 = 5e9;
  SaveSearchCriteria(Ini, S);
  // 5e9 does not fit a 32-bit key, so the stored value is clamped to 2147483647.
  EXPECT_EQ(Ini.ReadString(L"Criteria.Size", L"Max", L"-"), L"2147483647");

  // Depth 0 and 1, and each preset.
  for (TSearchDepthKind K : {sdkUnlimited, sdkOnlySelected}) {
    S.Depth = K;
    SaveSearchCriteria(Ini, S);
    // Ini and R are reused; each save overwrites the depth and date keys before they are read
    // back.
    LoadSearchCriteria(Ini, R, 0, 0);
    EXPECT_EQ(R.Depth, K);
  }
  for (TSearchDateKind K : {sdkLastWeek, sdkLastMonth, sdkLastYear}) {
    S.DateKind = K;
    SaveSearchCriteria(Ini, S);
    // A preset writes no Mod key, yet reloads as that preset.
    EXPECT_FALSE(Ini.ValueExists(L"Criteria.TimeStamp", L"Mod"));
    LoadSearchCriteria(Ini, R, 0, 0);
    EXPECT_EQ(R.DateKind, K);
  }
}

TEST(SearchCriteria, IgnoredDatesMissingSectionsAndDamagedValues) {
  TSearchSheetState S;
  S.DateKind = sdkIgnoreDates;
  TMemIniFile Ini;
  SaveSearchCriteria(Ini, S);
  EXPECT_FALSE(Ini.ValueExists(L"Criteria.TimeStamp", L"Type"));
  EXPECT_FALSE(Ini.ValueExists(L"Criteria.Size", L"Min"));
  TSearchSheetState R;
  LoadSearchCriteria(Ini, R, 0, 0);
  // Ignored dates reload as specified dates with every row unchecked, which again maps to zero
  // bounds below.
  EXPECT_EQ(R.DateKind, sdkSpecifyDate);
  EXPECT_FALSE(R.Mod.Checked || R.Acc.Checked || R.Creat.Checked);
  TSearchCriteria C;
  ASSERT_TRUE(SearchSheetToCriteria(R, D(2024, 1, 1), C));
  EXPECT_EQ(
      C.TimeStamp.ModifiedAfter + C.TimeStamp.ModifiedBefore + C.TimeStamp.AccessedAfter + C.TimeStamp.CreatedAfter, 0);

  TMemIniFile Damaged;
  Damaged.SetText(
      L"[Criteria.Files]\r\nFilename=*.x\r\nMaxLevel=abc\r\n"
      L"[Criteria.TimeStamp]\r\nMod=1\r\nModifiedAfterD=31/31/2024\r\nModifiedAfterT=25:00:00\r\n"
      L"ModifiedBeforeD=2024-02-30\r\nModifiedBeforeT=10:30:00\r\n"
      L"[Criteria.Size]\r\nDontCare=0\r\nMin=5\r\n"
      L"[Criteria.Attributes]\r\nArchive=7\r\nHidden=2\r\n");
  TSearchSheetState L;
  // The unreadable MaxLevel becomes unlimited; the bad date and 25:00 fall back to 2025-05-05 and
  // 06:00, while the valid "to" time 10:30 is kept.
  LoadSearchCriteria(Damaged, L, D(2025, 5, 5), D(2025, 5, 5) + T(6, 0));
  EXPECT_EQ(L.Masks, L"*.x");
  EXPECT_EQ(L.Depth, sdkUnlimited);
  EXPECT_TRUE(L.Mod.Checked);
  EXPECT_DOUBLE_EQ(L.Mod.DateFrom, D(2025, 5, 5));
  EXPECT_NEAR(L.Mod.TimeFrom, T(6, 0), 1e-9);
  EXPECT_DOUBLE_EQ(L.Mod.DateTo, D(2025, 5, 5));  // 30 February does not exist
  EXPECT_NEAR(L.Mod.TimeTo, T(10, 30), 1e-9);
  EXPECT_FALSE(L.SizeDontCare);
  EXPECT_EQ(L.SizeNum1, 5);
  // Without a Max key the second unit reads as -1.
  EXPECT_EQ(L.SizeUnit2, -1);
  // Archive=7 is no valid state and falls back to grayed.
  EXPECT_EQ(L.Attrs[sabArchive], sasGrayed);
  EXPECT_EQ(L.Attrs[sabHidden], sasGrayed);
  EXPECT_EQ(L.Attrs[sabSystem], sasUnchecked);  // missing: must be clear
  // A missing Temporary key becomes grayed, while System, also missing, becomes unchecked.
  EXPECT_EQ(L.Attrs[sabTemporary], sasGrayed);
}

}  // namespace
