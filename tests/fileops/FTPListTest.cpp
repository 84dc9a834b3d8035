// The listing parser and the listing rules, without a server: tables of real listing lines.
#include <gtest/gtest.h>

#include "fileops/ftp/FTP.h"
#include "platform/net/ftplist.h"

namespace {

struct LineCase {
  const char* Line;
  bool Parsed;
  const char* Name;
  bool Dir;
  long long Size;
  int Y, M, D, H, Min;  // Y 0: no date expected
};

TFTPList MakeList() {
  TFTPList L;
  AddFrenchListingFormat(L);
  L.TodayYear = 2024;
  L.TodayMonth = 6;
  L.TodayDay = 15;
  return L;
}

}  // namespace

TEST(FTPList, LinesOfManyServers) {
  const LineCase cases[] = {
      {"-rw-r--r--   1 owner    group        1234 Jan 12 12:34 file.txt", true, "file.txt", false, 1234, 2024, 1, 12,
       12, 34},
      {"drwxr-xr-x   2 owner    group        4096 Dec  3  2019 a folder", true, "a folder", true, 4096, 2019, 12, 3, 0,
       0},
      // A date ahead of today without a year is last year's.
      {"-rw-r--r--   1 owner    group          10 Sep 30 08:00 later.txt", true, "later.txt", false, 10, 2023, 9, 30, 8,
       0},
      {"-rw-r--r--   1 owner        77 Feb 29 2020 nogroup.bin", true, "nogroup.bin", false, 77, 2020, 2, 29, 0, 0},
      {"lrwxrwxrwx   1 root     root            7 Mar  1 10:00 bin -> usr/bin", true, "bin", false, 7, 2024, 3, 1, 10,
       0},
      {"-rw-r--r--   1 1000 1000 5 2021-04-05 17:20 iso.txt", true, "iso.txt", false, 5, 2021, 4, 5, 17, 20},
      {"drwxr-xr-x+  3 owner    group        4096 Jan  1 00:00 acl", true, "acl", true, 4096, 2024, 1, 1, 0, 0},
      // French month names as listing lines bring them (UTF-8 read byte by byte).
      {"-rw-r--r-- 1 moi staff 42 f\xC3\xA9v. 14 2022 lettre.doc", true, "lettre.doc", false, 42, 2022, 2, 14, 0, 0},
      {"-rw-r--r-- 1 moi staff 8 ao\xC3\xBBt 02 09:15 ete.txt", true, "ete.txt", false, 8, 2023, 8, 2, 9, 15},
      {"04-27-21  09:12AM       <DIR>          My Folder", true, "My Folder", true, 0, 2021, 4, 27, 9, 12},
      {"04-27-21  12:05PM                 1234 readme.TXT", true, "readme.TXT", false, 1234, 2021, 4, 27, 12, 5},
      {"11-02-1999  11:59PM            99 old.dat", true, "old.dat", false, 99, 1999, 11, 2, 23, 59},
      {"2023-07-01  14:00  <DIR>  iis", true, "iis", true, 0, 2023, 7, 1, 14, 0},
      {"total 48", false, "", false, 0, 0, 0, 0, 0, 0},
      {"", false, "", false, 0, 0, 0, 0, 0, 0},
      {"drwxr-xr-x   2 owner group 4096 Foo 12 12:34 badmonth", false, "", false, 0, 0, 0, 0, 0, 0},
      {"-rw-r--r--   1 owner group 99999999999999999999 Jan 12 12:34 huge", false, "", false, 0, 0, 0, 0, 0, 0},
      {"13-45-21  09:12AM       <DIR>          baddate", false, "", false, 0, 0, 0, 0, 0, 0},
      {"drwxr-xr-x   2 owner    group        4096 Jan 12 12:34 .", true, ".", true, 4096, 2024, 1, 12, 12, 34},
  };
  TFTPList L = MakeList();
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.Line);
    TFTPListRec r;
    bool parsed = false;
    for (const std::string& m : L.Masks)
      if ((parsed = L.ParseByMask(c.Line, m, r))) break;
    ASSERT_EQ(parsed, c.Parsed);
    if (!parsed) continue;
    EXPECT_EQ(r.FileName, c.Name);
    EXPECT_EQ(r.Directory, c.Dir);
    EXPECT_EQ(r.FileSize, c.Size);
    EXPECT_DOUBLE_EQ(r.FileTime, FTPEncodeDateTime(c.Y, c.M, c.D, c.H, c.Min, 0));
  }
  // "." and ".." are never items.
  L.Lines = {cases[0].Line, cases[18].Line, "total 48"};
  L.ParseLines();
  ASSERT_EQ(L.Count(), 1);
  EXPECT_EQ(L.Items(0).FileName, "file.txt");
}

// Listings of systems other than Unix and Windows, as their servers send them, through the whole
// parse (masks first, then the fixed formats).
TEST(FTPList, LinesOfOtherSystems) {
  struct Case {
    const char* Line;
    const char* Format;
    const char* Name;
    bool Dir;
    long long Size;  // -1: the line gives none
    int Y, M, D, H, Min, Sec;
  };
  // clang-format off
  const Case cases[] = {
      {"CII-MANUAL.TEX;1  213/216  29-JAN-1996 03:33:12  [ANONYMOU,ANONYMOUS]   (RWED,RWED,,)",
       "VMS", "CII-MANUAL.TEX", false, 213 * 512, 1996, 1, 29, 3, 33, 12},
      {"DIR1.DIR;1        1/3      12-JUN-2001 10:12  [SYSTEM]  (RWE,RWE,RE,RE)",
       "VMS", "DIR1", true, -1, 2001, 6, 12, 10, 12, 0},
      {"LOGIN.COM;27           2  5-NOV-2019 14:02:51.48 [USER1] (RWED,RWED,RE,)",
       "VMS", "LOGIN.COM", false, 1024, 2019, 11, 5, 14, 2, 51},
      {"+i8388621.29609,m824255902,/,\tdev",
       "EPLF", "dev", true, -1, 1996, 2, 13, 23, 58, 22},
      {"+i8388621.44468,m839956783,r,s10376,\tRFCEPLF",
       "EPLF", "RFCEPLF", false, 10376, 1996, 8, 13, 17, 19, 43},
      {"d [R----F--] supervisor            512       Jan 16 18:53    login",
       "NetWare", "login", true, -1, 2024, 1, 16, 18, 53, 0},
      {"- [R----F--] rhesus             214059       Oct 20 15:27    cx.exe",
       "NetWare", "cx.exe", false, 214059, 2023, 10, 20, 15, 27, 0},
      {"- [RWCEAFMS] jdoe                  40       Mar  3  2005    two words.txt",
       "NetWare", "two words.txt", false, 40, 2005, 3, 3, 0, 0, 0},
      {"     0           DIR   12-30-97   12:32  jbuilder",
       "OS/2", "jbuilder", true, -1, 1997, 12, 30, 12, 32, 0},
      {"  2971     A          07-30-99   18:06  cscope.out",
       "OS/2", "cscope.out", false, 2971, 1999, 7, 30, 18, 6, 0},
      {" 73216           A    02-14-01   14:38  LIST OF FILES.EXE",
       "OS/2", "LIST OF FILES.EXE", false, 73216, 2001, 2, 14, 14, 38, 0},
      {"WYOSPT 3420   2003/05/21  1  200  FB      80  8000  PS  'JOHN.SOURCE'",
       "z/OS", "JOHN.SOURCE", false, -1, 2003, 5, 21, 0, 0, 0},
      {"WYOSPT 3420   2003/05/21  1  200  FB      80 27920  PO  JOHN.PDS",
       "z/OS", "JOHN.PDS", true, -1, 2003, 5, 21, 0, 0, 0},
      {"Migrated                                                JOHN.OLD",
       "z/OS", "JOHN.OLD", false, -1, 0, 0, 0, 0, 0, 0},
      {"QSYS           77824 02/23/00 15:09:55 *DIR       QOpenSys/",
       "AS/400", "QOpenSys", true, -1, 2000, 2, 23, 15, 9, 55},
      {"RHUBARB        12345 05/23/01 10:21:11 *STMF      rhubarb.txt",
       "AS/400", "rhubarb.txt", false, 12345, 2001, 5, 23, 10, 21, 11},
  };
  // clang-format on
  TFTPList L = MakeList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    L.Lines = {c.Line};
    L.ParseLines();
    ASSERT_EQ(L.Count(), 1);
    EXPECT_EQ(L.Skipped(), 0);
    const TFTPListRec& r = L.Items(0);
    EXPECT_EQ(r.Mask, c.Format);
    EXPECT_EQ(r.FileName, c.Name);
    EXPECT_EQ(r.Directory, c.Dir);
    EXPECT_EQ(r.SizeGiven, c.Size >= 0);
    EXPECT_EQ(r.FileSize, c.Size >= 0 ? c.Size : 0);
    EXPECT_DOUBLE_EQ(r.FileTime, c.Y ? FTPEncodeDateTime(c.Y, c.M, c.D, c.H, c.Min, c.Sec) : 0.0);
  }
}

// Whole listings: headers and totals are passed over, a VMS name too long for its line is joined
// with the next, and what no format reads is counted, never silently dropped.
TEST(FTPList, WholeListingsAndLinesLeftOut) {
  TFTPList L = MakeList();
  L.Lines = {"Directory DISK$USER:[ANONYMOUS]",
             "",
             "A-VERY-LONG-FILE-NAME-INDEED.TXT;3",
             "                    10/12  3-MAR-2020 09:00:00  [ANONYMOUS]  (RWED,RWED,,)",
             "SHORT.C;1  4  3-MAR-2020 09:01  [ANONYMOUS]  (RWED,RWED,,)",
             "FILE.TXT;1  %RMS-E-PRV, insufficient privilege",
             "Total of 2 files, 14/24 blocks."};
  L.ParseLines();
  ASSERT_EQ(L.Count(), 2);
  EXPECT_EQ(L.Items(0).FileName, "A-VERY-LONG-FILE-NAME-INDEED.TXT");
  EXPECT_EQ(L.Items(0).FileSize, 10 * 512);
  EXPECT_EQ(L.Items(1).FileName, "SHORT.C");
  EXPECT_EQ(L.Skipped(), 1);  // the line with the error

  L.Lines = {"total 8", "-rw-r--r--   1 owner    group        1234 Jan 12 12:34 file.txt",
             "?????????? ? ? ? ?            ? broken",
             "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname", "something else entirely",
             // a time past the year 9999, and more blocks than any disk holds: not read
             "+r,s1,m999999999999,\tfar", "HUGE.DAT;1  9999999999999999  3-MAR-2020 09:01  [A]  (RWED,RWED,,)"};
  L.ParseLines();
  EXPECT_EQ(L.Count(), 1);
  EXPECT_EQ(L.Skipped(), 4);

  // The format vote's losers are left out too, and said so.
  std::vector<TFTPListRec> items;
  L.Lines = {"-rw-r--r--   1 owner    group        1234 Jan 12 12:34 a.txt",
             "-rw-r--r--   1 owner    group        1234 Jan 12 12:34 b.txt",
             "04-27-21  12:05PM                 1234 odd.TXT"};
  L.ParseLines();
  items = L.ItemList();
  EXPECT_EQ(ApplyFTPListingRules(items, "UNIX Type: L8"), 1);
  EXPECT_EQ(items.size(), 2u);
}

TEST(FTPList, MLSDLines) {
  TFTPList L;
  L.Lines = {"type=cdir;modify=20240101000000; /pub",
             "type=pdir; ..",
             "type=dir;modify=20230102030405;perm=flcdmpe; sub dir",
             "Type=file;Size=1234;Modify=20230102030405.123;Perm=adfrw; file name.txt",
             "size=5; noType",
             "garbage-without-blank"};
  L.ParseMLSDLines();
  ASSERT_EQ(L.Count(), 3);
  EXPECT_EQ(L.Items(0).FileName, "sub dir");
  EXPECT_TRUE(L.Items(0).Directory);
  EXPECT_EQ(L.Items(0).Permission, "flcdmpe");
  EXPECT_EQ(L.Items(1).FileName, "file name.txt");
  EXPECT_EQ(L.Items(1).FileSize, 1234);
  EXPECT_DOUBLE_EQ(L.Items(1).FileTime, FTPEncodeDateTime(2023, 1, 2, 3, 4, 5));
  EXPECT_EQ(L.Items(2).FileName, "noType");
  EXPECT_EQ(L.Skipped(), 1);

  // Links as ProFTPD and Pure-FTPd name them: a link to a folder is a folder to enter, a link to
  // a file stays a file, and neither is walked as what it points at when sized.
  L.Lines = {"type=OS.unix=symlink;modify=20230102030405;size=5; linked",
             "type=OS.unix=slink:/srv/pub/notes.txt;size=9; notes", "type=OS.unix=slink:/srv/pub;size=8; pub"};
  L.ParseMLSDLines();
  ASSERT_EQ(L.Count(), 3);
  std::vector<TFTPListRec> items = L.ItemList();
  ApplyFTPListingRules(items, "UNIX Type: L8");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].Link);
  EXPECT_TRUE(items[0].Directory);
  EXPECT_FALSE(items[1].Directory);
  EXPECT_EQ(items[1].LinkTarget, "/srv/pub/notes.txt");
  EXPECT_TRUE(items[2].Directory);
}

TEST(FTPList, ListingRules) {
  auto rec = [](const char* Name, const char* Mask, const char* Perm = "-rw-r--r--", const char* Line = "") {
    TFTPListRec r;
    r.FileName = Name;
    r.Mask = Mask;
    r.Permission = Perm;
    r.OriginalLine = *Line ? Line : Name;
    return r;
  };
  // Two formats: the one that parsed more lines stays; on a tie the first one met.
  std::vector<TFTPListRec> v = {rec("a", "A"), rec("b", "B"), rec("c", "B"), rec("d", "a")};
  ApplyFTPListingRules(v, "UNIX Type: L8");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].FileName, "b");
  v = {rec("a", "A"), rec("b", "B")};
  ApplyFTPListingRules(v, "");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].FileName, "a");
  // Links: a target with none of the file markers is a folder; ".txt" keeps it a file.
  v = {rec("lib", "A", "lrwxrwxrwx", "lrwx 1 a b 3 Jan 1 2020 lib -> usr/lib"),
       rec("notes", "A", "lrwxrwxrwx", "lrwx 1 a b 3 Jan 1 2020 notes -> notes.TXT"),
       rec("plain", "A", "-rw-r--r--", "-rw 1 a b 3 Jan 1 2020 plain")};
  ApplyFTPListingRules(v, "");
  EXPECT_TRUE(v[0].Directory);
  EXPECT_FALSE(v[1].Directory);
  EXPECT_FALSE(v[2].Directory);
  // A first "total" item goes on Unix servers only.
  v = {rec("total", "A", "-", "total 12"), rec("x", "A")};
  ApplyFTPListingRules(v, "Windows_NT");
  EXPECT_EQ(v.size(), 2u);
  ApplyFTPListingRules(v, "215 UNIX Type: L8");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].FileName, "x");
}

TEST(FTPList, FeatMLSDDetection) {
  EXPECT_TRUE(FeatOffersMLSD({"211-Features:", " SIZE", " mlsd ", " MDTM", "211 End"}));
  EXPECT_TRUE(FeatOffersMLSD({"211-Features:", " MLSD", "211 END of features"}));
  EXPECT_FALSE(FeatOffersMLSD({"211-Features:", " MLST type*;size*;", "211 End"}));
  // "MLSD" outside the block does not count.
  EXPECT_FALSE(FeatOffersMLSD({"MLSD", "211-Features:", " SIZE", "211 End"}));
  EXPECT_FALSE(FeatOffersMLSD({"211-Features:", " SIZE", "211 End", "MLSD"}));
  EXPECT_FALSE(FeatOffersMLSD({"500 Unknown command"}));
}

TEST(FTPList, SafeItemNames) {
  const std::pair<std::wstring, bool> cases[] = {
      {L"file.txt", true},
      {L"..", false},
      {L".", false},
      {L"..\\..\\evil.txt", false},
      {L"a/b", false},
      {L"C:x", false},
      {L"CON", false},
      {L"nul.txt", false},
      {L"tab\there", false},
      {L"del\x7F", false},
      {L"c1\x85", false},
      {L"caf\xE9.txt", true},
      {L"", false},
      // Windows would drop a trailing dot or blank and write another name; a leading blank stays.
      {L"trailing.", false},
      {L"trailing ", false},
      {L" leading", true},
      {std::wstring(255, L'n'), true},
      {std::wstring(256, L'n'), false}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.first.size()));
    EXPECT_EQ(SafeFTPItemName(c.first), c.second);
  }
}
