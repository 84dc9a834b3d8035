// The ExifTool client: the answer parser on canned answers (whole, truncated, not UTF-8, not one
// file), the framing by sequence number, the pane's lines, and the client against Debian's real
// exiftool and a stand-in that hangs or dies mid-request.
#include "viewer/metadata/ExifTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "viewer/metadata/MetadataFixtures.h"
#include "common/Wait.h"
#include "platform/rtl/SysUtils.h"
#include "viewer/metadata/uQZMetadataMM.h"

namespace {

std::wstring Fixture(const std::wstring& Name) { return qztest::MetadataFixture(Name); }
std::string ReadAll(const std::wstring& Path) { return qztest::ReadFileBytes(Path); }

TEST(ExifToolAnswer, ParsesGroupsTagsNumbersAndEscapes) {
  TETGroupLists G = ParseExifToolJson(ReadAll(Fixture(L"answers\\whole.json")));
  ASSERT_TRUE(G[CatOther]);
  EXPECT_EQ(*G[CatOther],
            (std::vector<std::wstring>{L"Other", L"FileName=File Name=x.jpg", L"Directory=Directory=/tmp/photos"}));
  ASSERT_TRUE(G[CatLocation]);
  TDescValNum Lat = FindExifRecord(*G[CatLocation], L"GPSLatitude");
  EXPECT_TRUE(Lat.Exists);
  EXPECT_EQ(Lat.Description, L"GPS Latitude");
  EXPECT_EQ(Lat.Value, L"48 51' 30.24000000\" N");
  EXPECT_TRUE(Lat.HasNumericValue);
  EXPECT_EQ(Lat.NumericValue, L"48.858400000001");
  TDescValNum Comment = FindExifRecord(*G[CatLocation], L"Comment");
  EXPECT_FALSE(Comment.HasNumericValue);
  EXPECT_EQ(Comment.Value, L"two\\nlines\\tand a tab");  // one line, escapes as two characters
  EXPECT_FALSE(FindExifRecord(*G[CatOther], L"Missing").Exists);
  for (int c : {CatAudio, CatAuthor, CatTime, CatVideo}) EXPECT_FALSE(G[c]) << c;
}

TEST(ExifToolAnswer, BadAnswersGiveTheFieldsThatParse) {
  struct Case {
    const wchar_t* File;
    int Cat;             // the group to look at
    const wchar_t* Key;  // a tag it must hold, or null when the group must be missing
    const wchar_t* Value;
  } Cases[] = {
      {L"truncated.json", CatOther, L"Directory", L"/tmp/photos"},
      {L"truncated.json", CatLocation, L"GPSLatitude", L"48 51' 30.24000000\" N"},
      {L"latin1.json", CatAuthor, L"Artist", L"Zo\uFFFD"},
      {L"latin1.json", CatAuthor, L"Copyright", L"ok"},
      {L"two_files.json", CatAuthor, nullptr, nullptr},
      {L"not_json.txt", CatOther, nullptr, nullptr},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(testing::Message() << c.File << " " << (c.Key ? c.Key : L"-"));
    TETGroupLists G = ParseExifToolJson(ReadAll(Fixture(std::wstring(L"answers\\") + c.File)));
    if (!c.Key) {
      for (auto& g : G) EXPECT_FALSE(g);
      continue;
    }
    ASSERT_TRUE(G[c.Cat]);
    TDescValNum R = FindExifRecord(*G[c.Cat], c.Key);
    EXPECT_TRUE(R.Exists);
    EXPECT_EQ(R.Value, c.Value);
  }
  // The tag cut off mid-way is not made up.
  TETGroupLists T = ParseExifToolJson(ReadAll(Fixture(L"answers\\truncated.json")));
  EXPECT_FALSE(FindExifRecord(*T[CatLocation], L"Comment").Exists);
}

TEST(ExifToolAnswer, RecordLineSplitsAtTheFirstEquals) {
  TDescValNum R = ParseExifRecordLine(L"K=Desc=1.5=1.500000000001");
  EXPECT_EQ(R.Value, L"1.5");
  EXPECT_EQ(R.NumericValue, L"1.500000000001");  // a number longer than the printed value
  R = ParseExifRecordLine(L"K=nothing more");
  EXPECT_TRUE(R.Exists);
  EXPECT_EQ(R.Description, L"");
  EXPECT_EQ(R.Value, L"");
}

TEST(ExifAnswerFramer, DropsLateAnswersOfEarlierRequests) {
  TExifAnswerFramer F(7);
  // A late answer to request 6, then answer 7 arriving in pieces with Windows line ends.
  EXPECT_FALSE(F.Feed("[{\"old\":1}]\n{ready6}\n[{\"new\""));
  EXPECT_FALSE(F.Feed(":2}]\r\n{rea"));
  EXPECT_TRUE(F.Feed("dy7}\r\n"));
  EXPECT_EQ(F.Answer(), "[{\"new\":2}]\r\n");
  TExifAnswerFramer G(3);
  EXPECT_FALSE(G.Feed("\"val\": \"{ready3}\"\n"));  // a value that looks like a mark is no mark
  // A number past 32 bits is no mark of ours either, and no failure.
  TExifAnswerFramer H(0);
  EXPECT_FALSE(H.Feed("[{}]\n{ready4294967296}\n{ready99999999999999999999}\r\n"));
  EXPECT_TRUE(H.Feed("{ready0}\n"));
  EXPECT_EQ(H.Answer(), "[{}]\n{ready4294967296}\n{ready99999999999999999999}\r\n");
}

TEST(MetadataLines, HeadersTagsAndDirectory) {
  std::vector<std::wstring> In = {L"Other", L"Directory=Directory=/tmp/photos", L"FileSize=File Size=5 kB=5120",
                                  L"Location", L"GPSAltitude=GPS Altitude=35 m"};
  EXPECT_EQ(MetadataLinesFromGroups(In),
            (std::vector<std::wstring>{L"General=-", L"   Directory=\\tmp\\photos", L"   File Size=5 kB", L"Location=-",
                                       L"   GPS Altitude=35 m"}));
}

// The time-outs are guards against a hang, not what these tests measure: a new Wine prefix on a
// loaded machine has been seen to take over 15 s to start the first Unix ExifTool, which is no
// fault of the client. The tests of the time-outs set their own.
class ExifToolClient : public ::testing::Test {
 protected:
  ExifToolClient() {
    ET.TimeoutMs = 60000;
    ET.StartTimeoutMs = 60000;
  }
  TExifToolStayOpen ET;
};

TEST_F(ExifToolClient, RealExifToolReadsGpsOrientationAndUtf8) {
  ET.SetExifToolPath(L"Z:\\usr\\bin\\exiftool");
  ET.SetExifToolPath(L"C:\\elsewhere\\ExifTool.exe");  // a second path is ignored
  EXPECT_EQ(ET.ExifToolPath(), L"Z:\\usr\\bin\\exiftool");
  ASSERT_TRUE(ET.GetExifInfo(Fixture(L"gps_rotated.jpg")));
  TDescValNum Lat = ET.GetExifInfoRecord(L"Location", L"GPSLatitude");
  ASSERT_TRUE(Lat.Exists);
  EXPECT_TRUE(Lat.HasNumericValue);
  EXPECT_NEAR(std::stod(Lat.NumericValue), 48.8584, 1e-6);
  EXPECT_NEAR(std::stod(ET.GetExifInfoRecord(L"Location", L"GPSLongitude").NumericValue), 2.2945, 1e-6);
  EXPECT_EQ(ET.GetExifInfoRecord(L"Image", L"Orientation").NumericValue, L"6");
  EXPECT_EQ(ET.GetExifInfoRecord(L"Author", L"Artist").Value, L"Zo\u00EB \u00DCnicode");
  // The next file gets its own answer, not a left-over of the first.
  ASSERT_TRUE(ET.GetExifInfo(Fixture(L"no_gps.jpg")));
  EXPECT_EQ(ET.TagsLocation(), nullptr);
  EXPECT_FALSE(ET.GetExifInfoRecord(L"Location", L"GPSLatitude").Exists);
  EXPECT_EQ(ET.GetExifInfoRecord(L"Other", L"FileName").Value, L"no_gps.jpg");
  // A file that is not there: ExifTool answers with an error, which is no metadata.
  EXPECT_FALSE(ET.GetExifInfo(Fixture(L"missing.jpg")));
  ASSERT_TRUE(ET.GetExifInfo(Fixture(L"gps_rotated.jpg")));
  EXPECT_EQ(ET.GetExifInfoRecord(L"Other", L"FileName").Value, L"gps_rotated.jpg");
  ET.CloseExifTool();
  EXPECT_FALSE(ET.IsStarted());
}

TEST_F(ExifToolClient, KilledExifToolIsStartedAgain) {
  ET.SetExifToolPath(Fixture(L"pid_exiftool"));
  std::wstring PidFile = Fixture(L"exiftool.pid");
  DeleteFileW(PidFile.c_str());
  ASSERT_TRUE(ET.GetExifInfo(Fixture(L"gps_rotated.jpg")));
  std::string Pid = ReadAll(PidFile);
  ASSERT_FALSE(Pid.empty());
  DeleteFileW(PidFile.c_str());
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::wstring Kill = L"/bin/kill -9 " + std::wstring(Pid.begin(), Pid.end() - (Pid.back() == '\n'));
  ASSERT_TRUE(
      CreateProcessW(nullptr, Kill.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  // The kill runs on its own: the old exiftool must be gone before the next request.
  ASSERT_TRUE(qztest::WaitUntil([&] { return !UnixProcessAlive(std::stoul(Pid)); }, [] { Sleep(50); }, 10000));
  // The next request notices the end and starts a new exiftool (which writes a new number).
  EXPECT_TRUE(
      qztest::WaitUntil([&] { return ET.GetExifInfo(Fixture(L"gps_rotated.jpg")); }, [] { Sleep(200); }, 30000));
  EXPECT_TRUE(ET.GetExifInfoRecord(L"Location", L"GPSLatitude").Exists);
  EXPECT_FALSE(ReadAll(PidFile).empty());
}

// A new ExifTool that takes longer to load than an answer may take is not ended for it: the time
// to start is its own; once running, a silent one still ends after the answer's time-out.
TEST_F(ExifToolClient, ASlowStartIsNotTakenForAHang) {
  ET.SetExifToolPath(Fixture(L"slow_exiftool"));
  ET.TimeoutMs = 1000;
  ULONGLONG t0 = GetTickCount64();
  ASSERT_TRUE(ET.GetExifInfo(Fixture(L"answers\\whole.json")));
  EXPECT_GE(GetTickCount64() - t0, 1900u);
  EXPECT_TRUE(ET.IsStarted());
  t0 = GetTickCount64();
  EXPECT_FALSE(ET.GetExifInfo(Fixture(L"hang.txt")));
  EXPECT_LT(GetTickCount64() - t0, static_cast<ULONGLONG>(ET.StartTimeoutMs));
  EXPECT_FALSE(ET.IsStarted());
}

TEST_F(ExifToolClient, HungOrDyingExifToolRecovers) {
  ET.SetExifToolPath(Fixture(L"fake_exiftool"));
  ET.TimeoutMs = 1500;
  ASSERT_TRUE(ET.GetExifInfo(Fixture(L"answers\\whole.json")));
  EXPECT_TRUE(ET.GetExifInfoRecord(L"Location", L"GPSLatitude").Exists);
  // Dies mid-request: the request fails at once, the next one starts a new program.
  ULONGLONG t0 = GetTickCount64();
  EXPECT_FALSE(ET.GetExifInfo(Fixture(L"die.txt")));
  EXPECT_LT(GetTickCount64() - t0, 1400u);
  EXPECT_FALSE(ET.IsStarted());
  ASSERT_TRUE(ET.GetExifInfo(Fixture(L"answers\\whole.json")));
  // Hangs: the request ends after the time-out and the next one is answered by a new program.
  t0 = GetTickCount64();
  EXPECT_FALSE(ET.GetExifInfo(Fixture(L"hang.txt")));
  EXPECT_GE(GetTickCount64() - t0, 1400u);
  EXPECT_FALSE(ET.IsStarted());
  EXPECT_TRUE(ET.ETout().empty());
  ASSERT_TRUE(ET.GetExifInfo(Fixture(L"answers\\latin1.json")));
  EXPECT_EQ(ET.GetExifInfoRecord(L"Author", L"Copyright").Value, L"ok");
  EXPECT_EQ(ET.Tags(CatLocation), nullptr);
}

// Answers hostile in their marks or their size, through the client: a "{ready}" line whose
// number passes 32 bits is text of the answer, and an answer of 16 MB that arrives at once is
// framed whole.
TEST_F(ExifToolClient, OverlongMarksAndHugeAnswersAreFramed) {
  qztest::TempDir Dir;
  auto Write = [&](const std::wstring& Name, const std::string& Bytes) {
    qztest::WriteAll(Dir / Name, Bytes);
    return Dir / Name;
  };
  ET.SetExifToolPath(Fixture(L"fake_exiftool"));
  ASSERT_TRUE(ET.GetExifInfo(Fixture(L"answers\\whole.json")));  // started: no start time from here on
  const std::string Tag = "{\"desc\": \"File Name\", \"val\": \"a.jpg\"}";
  const std::wstring Marks = Write(L"marks.json", "[{\"Other\": {\"FileName\": " + Tag + "}}]\n{ready4294967296}\n");
  ASSERT_NO_THROW(EXPECT_TRUE(ET.GetExifInfo(Marks)));
  EXPECT_EQ(ET.GetExifInfoRecord(L"Other", L"FileName").Value, L"a.jpg");

  std::string Big = "[{\"Other\": {\n";
  int Tags = 0;
  while (Big.size() < (16u << 20)) Big += "  \"T" + std::to_string(Tags++) + "\": {\"desc\": \"T\", \"val\": \"v\"},\n";
  Big += "  \"FileName\": " + Tag + "\n}}]\n";
  ASSERT_TRUE(ET.GetExifInfo(Write(L"big.json", Big)));
  EXPECT_EQ(ET.GetExifInfoRecord(L"Other", L"FileName").Value, L"a.jpg");
  EXPECT_TRUE(ET.GetExifInfoRecord(L"Other", L"T" + std::to_wstring(Tags - 1)).Exists);
  EXPECT_TRUE(ET.IsStarted());
}

// Whether Unix process P ends within 15 s; one still running then is ended, so that a failed
// test leaves nothing running on the machine.
bool UnixProcessEnds(unsigned long P) {
  if (qztest::WaitUntil([&] { return !UnixProcessAlive(P); }, [] { Sleep(100); }, 15000)) return true;
  std::wstring Kill = L"/bin/kill -9 " + std::to_wstring(P);
  STARTUPINFOW ks{};
  ks.cb = sizeof(ks);
  PROCESS_INFORMATION kp{};
  CreateProcessW(nullptr, Kill.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &ks, &kp);
  return false;
}

// The watchdog of the ExifTools started from here comes Delay seconds late (a busy machine): the
// Perl they run loads LateWatchdog.pm, which also lists their process numbers in PidsFile.
struct TLateWatchdog {
  TLateWatchdog(int Delay, const std::wstring& PidsFile) {
    const char* Root = std::getenv("QZ_METADATA_FIXTURES");
    DeleteFileW(PidsFile.c_str());
    SetEnvironmentVariableW(L"PERL5LIB", Root ? UTF8ToString(Root).c_str() : L".");
    SetEnvironmentVariableW(L"PERL5OPT", L"-MLateWatchdog");
    SetEnvironmentVariableW(L"QZ_WATCHDOG_DELAY", std::to_wstring(Delay).c_str());
    SetEnvironmentVariableW(L"QZ_PERL_PIDS", UTF8ToString(WineUnixFileName(PidsFile)).c_str());
  }
  ~TLateWatchdog() {
    for (const wchar_t* V : {L"PERL5LIB", L"PERL5OPT", L"QZ_WATCHDOG_DELAY", L"QZ_PERL_PIDS"})
      SetEnvironmentVariableW(V, nullptr);
  }
};

std::vector<unsigned long> ReadPids(const std::wstring& File) {
  std::istringstream In(ReadAll(File));
  std::vector<unsigned long> Pids;
  for (unsigned long P; In >> P;) Pids.push_back(P);
  return Pids;
}

// A program that is killed runs no destructor: the ExifTool it started must still end (its
// watchdog sees the program's connection end), not poll its closed input for ever.
TEST(ExifToolClientHelper, StartsExifToolAndWaits) {
  wchar_t Out[MAX_PATH * 2];
  if (!GetEnvironmentVariableW(L"QZ_EXIF_HELPER", Out, MAX_PATH * 2)) GTEST_SKIP() << "started by the kill test only";
  static TExifToolStayOpen ET;  // never closed: the process is killed
  ET.SetExifToolPath(L"Z:\\usr\\bin\\exiftool");
  ASSERT_TRUE(ET.GetExifInfo(Fixture(L"no_gps.jpg")));
  std::ofstream(Out) << ET.UnixProcessId();
  Sleep(120000);
}

// Starts the helper above and kills it once its ExifTool answered: that ExifTool must end.
void ExpectExifToolEndsWithAKilledProgram() {
  wchar_t Self[MAX_PATH];
  GetModuleFileNameW(nullptr, Self, MAX_PATH);
  const std::wstring PidFile = Fixture(L"helper_exiftool.pid");
  DeleteFileW(PidFile.c_str());
  SetEnvironmentVariableW(L"QZ_EXIF_HELPER", PidFile.c_str());
  std::wstring Cmd = L"\"" + std::wstring(Self) + L"\" --gtest_filter=ExifToolClientHelper.*";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  const BOOL Ok = CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(L"QZ_EXIF_HELPER", nullptr);
  ASSERT_TRUE(Ok);
  CloseHandle(pi.hThread);
  std::string Pid;
  EXPECT_TRUE(qztest::WaitUntil([&] { return !(Pid = ReadAll(PidFile)).empty(); }, [] { Sleep(100); }, 40000));
  TerminateProcess(pi.hProcess, 3);
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hProcess);
  DeleteFileW(PidFile.c_str());
  ASSERT_FALSE(Pid.empty());
  const unsigned long P = std::stoul(Pid);
  ASSERT_NE(P, 0u);
  EXPECT_TRUE(UnixProcessEnds(P)) << "exiftool " << P << " outlived the program that started it";
}

TEST(ExifToolClientKill, ExifToolEndsWithTheKilledProgram) { ExpectExifToolEndsWithAKilledProgram(); }

// On a busy machine the watchdog can come seconds after ExifTool's own connection: it is waited
// for, and the ExifTool still ends with the killed program (taken without its watchdog, it ran on,
// holding whatever its program had left open).
TEST(ExifToolClientKill, AWatchdogComingLateStillEndsExifTool) {
  TLateWatchdog Late(4, Fixture(L"late_watchdog.pids"));
  ExpectExifToolEndsWithAKilledProgram();
}

// A watchdog that does not come within the start time: the start fails and no ExifTool is left
// running (we end it; its watchdog, coming to a closed port, ends it too).
TEST(ExifToolClientKill, NoWatchdogInTimeLeavesNoExifTool) {
  const std::wstring PidsFile = Fixture(L"no_watchdog.pids");
  TLateWatchdog Late(6, PidsFile);
  TExifToolStayOpen ET;
  ET.SetExifToolPath(L"Z:\\usr\\bin\\exiftool");
  ET.StartTimeoutMs = 2500;
  EXPECT_FALSE(ET.GetExifInfo(Fixture(L"no_gps.jpg")));
  EXPECT_FALSE(ET.IsStarted());
  // On a busy machine the prologue can load after we gave up; it still lists itself first.
  std::vector<unsigned long> Pids;
  EXPECT_TRUE(qztest::WaitUntil([&] { return !(Pids = ReadPids(PidsFile)).empty(); }, [] { Sleep(100); }, 15000));
  ASSERT_FALSE(Pids.empty()) << "the Perl prologue did not run";
  for (unsigned long P : Pids) EXPECT_TRUE(UnixProcessEnds(P)) << "exiftool " << P << " runs without its watchdog";
}

TEST_F(ExifToolClient, MissingProgramFails) {
  ET.SetExifToolPath(Fixture(L"no_such_exiftool"));
  EXPECT_FALSE(ET.GetExifInfo(Fixture(L"gps_rotated.jpg")));
  EXPECT_FALSE(ET.IsStarted());
}

TEST(MetadataList, GpsPhotoThroughTheProcessWideClient) {
  GetExifToolStayOpen().StartTimeoutMs = 60000;  // a guard here, as in ExifToolClient
  std::vector<std::wstring> L;
  ASSERT_TRUE(GetMetadataList(Fixture(L"gps_rotated.jpg"), L, nullptr));
  ASSERT_FALSE(L.empty());
  EXPECT_EQ(L[0], L"General=-");
  EXPECT_NE(std::find(L.begin(), L.end(), L"Location=-"), L.end());
  EXPECT_NE(std::find(L.begin(), L.end(), L"   File Name=gps_rotated.jpg"), L.end());
  GetExifToolStayOpen().CloseExifTool();
}

}  // namespace
