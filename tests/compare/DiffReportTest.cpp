// The unified difference report: golden files of fixture pairs (GNU patch applies them, see
// apply_reports.sh), the header times and zones, and the file the report is saved to.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "compare/DiffReportTestSupport.h"
#include "compare/engine/DiffTextModel.h"
#include "platform/rtl/Classes.h"

namespace {

using namespace difftest;

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

std::wstring Fixture(const std::string& name, const wchar_t* suffix) {
  return qztest::FixturePath(L"compare\\report\\" + UTF8ToString(name) + suffix);
}

TEST(DiffReport, MatchesTheGoldenFiles) {
  // Changes of one line, of runs of several kinds next to each other, an empty side, the line
  // break at the end gained or lost, CR LF files with characters beyond ASCII, equal files.
  for (const char* name : {"modify", "insert", "deletes", "empty", "noeol", "toeol", "crlf", "same"}) {
    const std::string golden = ReadBytes(Fixture(name, L".diff"));
    ASSERT_FALSE(golden.empty()) << name;
    EXPECT_EQ(ReportOfTexts(name, ReadBytes(Fixture(name, L".left.txt")), ReadBytes(Fixture(name, L".right.txt"))),
              golden)
        << name;
  }
}

// A UTF-8 file without a mark whose first character beyond ASCII lies after the first 64 KiB is
// read as UTF-8 by the text compare: the report holds the right characters (patch applies it).
TEST(DiffReport, FilesReadAsTheTextCompareReadsThem) {
  const TDiffTextFile l = LoadDiffTextFile(Fixture("utf8late", L".left.txt"));
  const TDiffTextFile r = LoadDiffTextFile(Fixture("utf8late", L".right.txt"));
  EXPECT_EQ(l.CharSet, csUtf8);
  EXPECT_EQ(r.CharSet, csUtf8);
  ASSERT_EQ(l.Lines.size(), 682u);
  EXPECT_EQ(l.Lines[680], L"Le CAF\u00c9-CR\u00c8ME est servi.");
  EXPECT_EQ(ReportOfLines("utf8late", {l.Lines, l.EndsWithLineBreak}, {r.Lines, r.EndsWithLineBreak}),
            ReadBytes(Fixture("utf8late", L".diff")));
}

// The header lines of a report with no change, for a bias (UTC = local + bias, minutes).
std::string Headers(int bias, TDateTime left, wchar_t separator = L':') {
  TDiffReportSide a, b;
  a.Path = L"C:\\x\\l.txt";
  b.Path = L"C:\\x\\r.txt";
  a.Time = left;
  b.Time = EncodeDateTime(2026, 12, 31, 23, 30, 0, 5);
  return BuildDiffReport({}, a, b, bias, separator);
}

TEST(DiffReport, TimesAreWrittenAtTheOffsetThatFollowsThem) {
  const TDateTime t = EncodeDateTime(2026, 6, 15, 12, 0, 0, 250);
  struct Case {
    int bias;
    const char* text;
  } cases[] = {
      {-330, "--- C:\\x\\l.txt 2026-06-15 17:30:00.250 +0530\r\n+++ C:\\x\\r.txt 2027-01-01 05:00:00.005 +0530\r\n"},
      {300, "--- C:\\x\\l.txt 2026-06-15 07:00:00.250 -0500\r\n+++ C:\\x\\r.txt 2026-12-31 18:30:00.005 -0500\r\n"},
      {0, "--- C:\\x\\l.txt 2026-06-15 12:00:00.250 +0000\r\n+++ C:\\x\\r.txt 2026-12-31 23:30:00.005 +0000\r\n"},
      // Daylight time one hour west of standard time: the bias in force, for both times.
      {-120, "--- C:\\x\\l.txt 2026-06-15 14:00:00.250 +0200\r\n+++ C:\\x\\r.txt 2027-01-01 01:30:00.005 +0200\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Headers(c.bias, t), c.text) << c.bias;
  // A time that could not be read stays the zero date; the locale's time separator is used.
  EXPECT_EQ(Headers(-60, 0, L'.'),
            "--- C:\\x\\l.txt 1899-12-30 00.00.00.000 +0100\r\n+++ C:\\x\\r.txt 2027-01-01 00.30.00.005 +0100\r\n");
}

TEST(DiffReport, RecordsThatDoNotFitTheTextsAreRefused) {
  const std::vector<std::wstring> one{L"a"};
  TDiffReportSide a, b;
  a.Lines = &one;
  b.Lines = &one;
  std::vector<TCompareRec> recs(2);  // two matches of one line each
  EXPECT_THROW(BuildDiffReport(recs, a, b, 0, L':'), EDiffError);
}

TEST(DiffReport, SaveWritesTheReportWithTheFileTimes) {
  qztest::TempDir dir;
  const std::wstring left = dir / L"left.txt", right = dir / L"right.txt", report = dir / L"report.diff";
  const std::vector<std::wstring> l{L"a", L"b"}, r{L"a", L"c"};
  for (const auto& p : {left, right}) {
    TFileStream fs(p, fmCreate);
    fs.WriteBuffer("a\r\n", 3);
  }
  // Known write times: the header shows them at the offset now in force.
  FILETIME ft{};
  SYSTEMTIME st{2026, 3, 0, 4, 5, 6, 7, 890};
  SystemTimeToFileTime(&st, &ft);
  HANDLE h = CreateFileW(left.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);

  std::vector<std::uint32_t> k1{LineHash(l[0], false, false), LineHash(l[1], false, false)};
  std::vector<std::uint32_t> k2{LineHash(r[0], false, false), LineHash(r[1], false, false)};
  TDiff diff;
  ASSERT_TRUE(diff.Execute(k1, k2, algNP));
  TDiffReportSide a, b;
  a.Path = left;
  b.Path = right;
  a.Lines = &l;
  b.Lines = &r;
  SaveDiffReport(report, diff.CompareList(), a, b);
  const std::string text = ReadBytes(report);

  TIME_ZONE_INFORMATION tz{};
  const DWORD zone = GetTimeZoneInformation(&tz);
  const int bias = static_cast<int>(tz.Bias) + (zone == TIME_ZONE_ID_DAYLIGHT   ? static_cast<int>(tz.DaylightBias)
                                                : zone == TIME_ZONE_ID_STANDARD ? static_cast<int>(tz.StandardBias)
                                                                                : 0);
  a.Time = EncodeDateTime(2026, 3, 4, 5, 6, 7, 890);
  // The right file's time is whatever it got when written: its header line is not compared.
  const std::string expected = BuildDiffReport(diff.CompareList(), a, b, bias, L':');
  const std::size_t firstEnd = text.find("\r\n");
  ASSERT_NE(firstEnd, std::string::npos);
  EXPECT_EQ(text.substr(0, firstEnd), expected.substr(0, expected.find("\r\n")));
  EXPECT_NE(text.find("\r\n@@ -2,1 +2,1 @@\r\n-b\r\n+c\r\n"), std::string::npos) << text;

  // A folder that does not exist: the error reaches the caller.
  EXPECT_THROW(SaveDiffReport(dir / L"no\\such\\report.diff", diff.CompareList(), a, b), EFCreateError);
}

}  // namespace
