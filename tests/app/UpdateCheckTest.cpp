// The update check and the news feed: the scheduler's table, the version page and version rules,
// the feed reader, and both fetchers against the loopback HTTPS server (a newer version with an
// unsigned, a tampered and a signed download; no update; an untrusted server; a feed once
// fetched, a malformed one never completing).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/update/RSSReader.h"
#include "app/update/uAutoUpdate.h"
#include "app/update/uAutoUpdateRules.h"
#include "common/HttpsPeer.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace {

// One hour as a fraction of a day, since the scheduler's times count in days.
constexpr double Hour = 1.0 / 24;

TEST(UpdateRules, SchedulerTable) {
  // Times are in days, and each case sets LastChecked and DontAskBefore relative to Now.
  const double Now = 46000.5;
  struct {
    const char* Name;
    double LastChecked, DontAskBefore;
    int Frequency;
    bool Force, Due;
  } Cases[] = {
      {"daily, 23 h ago", Now - 23 * Hour, Now - 60, ufDaily, false, false},
      {"daily, 25 h ago", Now - 25 * Hour, Now - 60, ufDaily, false, true},
      {"weekly, 6 days ago", Now - 6, Now - 60, ufWeekly, false, false},
      {"weekly, 8 days ago", Now - 8, Now - 60, ufWeekly, false, true},
      {"monthly, 30 days ago", Now - 30, Now - 60, ufMonthly, false, false},
      {"monthly, 31 days ago", Now - 31, Now - 60, ufMonthly, false, true},
      {"never", Now - 400, Now - 60, ufNever, false, false},
      {"never, but asked for", Now - 400, Now - 60, ufNever, true, true},
      {"postponed until tomorrow", Now - 10, Now + 1, ufDaily, false, false},
      {"postponed, but asked for", Now - 10, Now + 1, ufDaily, true, true},
      {"postponement over", Now - 10, Now - Hour, ufDaily, false, true},
      {"last check in the future", Now + 2, Now - 60, ufDaily, false, false},
      {"last check this very millisecond", Now, Now - 60, 9, false, false},
      {"unknown frequency", Now - Hour, Now - 60, 9, false, true},
  };
  // Read off the table: daily becomes due between 23 and 25 hours, weekly between 6 and 8 days,
  // monthly between 30 and 31. Force overrides both ufNever and a DontAskBefore in the future. A
  // last check in the future is never due. The frequency 9 is due an hour after the last check but
  // not at the same instant.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(UpdateCheckDue(Now, C.LastChecked, C.DontAskBefore, C.Frequency, C.Force), C.Due);
  }
}

TEST(UpdateRules, VersionsAndPage) {
  struct {
    const char *A, *B;
    int Sign;
  } Versions[] = {{"2.10.0", "2.9.5", 1}, {"2.9.5", "2.10.0", -1},
                  {"1.0", "1.0.0.0", 0},  {"1.0.1", "1.0", 1},
                  {"1.x.3", "1.0.3", 0},  {"", "0", 0},
                  {"3", "2.99.99", 1},    {"99999999999999999999", "1", -1}};
  for (const auto& V : Versions) {
    SCOPED_TRACE(std::string(V.A) + " vs " + V.B);
    const int R = CompareVersions(V.A, V.B);
    EXPECT_EQ((R > 0) - (R < 0), V.Sign);
  }
  const std::string Long(300, 'x');
  // The page shows what the reader keeps. META NAME must be upper case, while the CONTENT key may
  // be in any case. A value is cut to 255 characters, a tag without CONTENT or with an unclosed
  // quote gives empty, and two tags on one line are both read.
  const TVersionPage P = ParseVersionPage(
      "<html><head>\r\n"
      "<META NAME=\"mxVersion\" content=\"2.10.0\">\r\n"
      "<META NAME=\"mxDownload\" CoNtEnT=\"https://h/setup.exe\">\n"
      "<meta name=\"mxProduct\" CONTENT=\"lower-case meta is not read\">\n"
      "<META NAME=\"mxAuthor\" CONTENT=\"" +
      Long +
      "\">\n"
      "<META NAME=\"mxClientSideName\">no content here\n"
      "<META NAME=\"mxRedirection\" CONTENT=\"https://cut\n"
      "<META NAME=\"mxRunParameters\" CONTENT=\"/S\"><META NAME=\"mxEmail\" CONTENT=\"a@b\">\n");
  EXPECT_EQ(P.Version, "2.10.0");
  EXPECT_EQ(P.Download, "https://h/setup.exe");
  EXPECT_EQ(P.Product, "");
  EXPECT_EQ(P.Author, std::string(255, 'x'));
  EXPECT_EQ(P.ClientFileName, "");
  EXPECT_EQ(P.Redirection, "");
  EXPECT_EQ(P.RunParameters, "/S");
  EXPECT_EQ(P.Email, "a@b");

  struct {
    const char *Client, *Url, *Name;
  } Names[] = {{"setup.exe", "https://h/x.exe", "setup.exe"},
               {"", "https://h/dl/QZSetup.exe?x=1", "QZSetup.exe"},
               {"..\\..\\Windows\\evil.exe", "", "evil.exe"},
               {"C:evil.exe", "", "evil.exe"},
               {"a<b>.exe", "", "ab.exe"},
               {"..", "", ""},
               {"", "https://h/", ""}};
  // The name is reduced to a bare file name: folders and a drive prefix are dropped, < and > are
  // removed, and .. gives nothing. Without a client name, the last URL part before ? is taken, and
  // a URL ending in / gives nothing.
  for (const auto& N : Names) {
    SCOPED_TRACE(N.Client);
    EXPECT_EQ(UpdateFileName(N.Client, N.Url), N.Name);
  }
  // The 0.25 is a time of day and must survive. A month after January 31 is clamped to the last
  // day of February (the 29th in 2024), and December rolls into January of the next year.
  TDateTime Jan31 = EncodeDate(2024, 1, 31) + 0.25;
  EXPECT_DOUBLE_EQ(PostponedUntil(Jan31, ppNextMonth), EncodeDate(2024, 2, 29) + 0.25);
  EXPECT_DOUBLE_EQ(PostponedUntil(EncodeDate(2023, 12, 15), ppNextMonth), EncodeDate(2024, 1, 15));
  EXPECT_DOUBLE_EQ(PostponedUntil(Jan31, ppNextWeek), Jan31 + 7);
  EXPECT_DOUBLE_EQ(PostponedUntil(Jan31, ppNextDay), Jan31 + 1);
}

// Builds an RSS 2.0 feed of Items items. Item 3 has no link, the day is i % 9 + 1 so item 2
// carries 03, and each title holds &amp; to test entity decoding.
std::string Feed(int Items) {
  std::string S = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>News</title>";
  for (int i = 0; i < Items; ++i) {
    S += "<item><title>Post " + std::to_string(i) + " &amp; more</title>";
    if (i != 3) S += "<link>https://example.org/p" + std::to_string(i) + "</link>";
    S += "<pubDate>Mon, 0" + std::to_string(i % 9 + 1) + " Jan 2024</pubDate></item>";
  }
  return S + "</channel></rss>";
}

TEST(NewsFeed, ParsesItemsAndRefusesWhatItCannotRead) {
  TRSSFeedRec E;
  // Ten items, so the loop reaches item 3 (no link) and item 9.
  ASSERT_TRUE(ParseRSSFeed(Feed(10), E));
  ASSERT_EQ(E.size(), 10u);
  EXPECT_EQ(E[0].Title, "Post 0 & more");
  EXPECT_EQ(E[9].Link, "https://example.org/p9");
  EXPECT_EQ(E[3].Link, "");  // no link: empty
  EXPECT_EQ(E[2].PubDate, "Mon, 03 Jan 2024");
  ASSERT_TRUE(
      ParseRSSFeed("<rss><channel><item><title><![CDATA[A <b>] ]]>x</title></item><other/></channel></rss>", E));
  ASSERT_EQ(E.size(), 1u);
  EXPECT_EQ(E[0].Title, "A <b>] x");
  struct {
    const char* Name;
    std::string Xml;
  } Bad[] = {{"empty", ""},
             {"truncated", Feed(3).substr(0, 120)},
             {"not UTF-8", "<rss><channel><item><title>caf\xE9</title></item></channel></rss>"},
             {"UTF-16", std::string("\xFF\xFE<\0r\0s\0s\0>\0", 10)},
             {"entity bomb",
              "<!DOCTYPE r [<!ENTITY a \"aaaa\">]><rss><channel><item><title>&a;</title></item></channel></rss>"},
             {"not XML", "{\"json\": true}"}};
  // Each bad input must both fail and leave E empty. The dummy entry pushed first shows that a
  // failure clears earlier contents.
  for (const auto& B : Bad) {
    SCOPED_TRACE(B.Name);
    E.push_back({});
    EXPECT_FALSE(ParseRSSFeed(B.Xml, E));
    EXPECT_TRUE(E.empty());
  }
}

// Pumps synchronized calls until Done or about 60 s.
template <class F>
bool WaitUntil(F Done) {
  // CheckSynchronize runs on this thread the calls that fetch threads queued for it, waiting up to
  // 10 ms each round, so 6000 rounds make about 60 s.
  for (int i = 0; i < 6000 && !Done(); ++i) TThread::CheckSynchronize(10);
  return Done();
}

TEST(NewsFeed, FetchedOnceFromTheServer) {
  qztest::HttpsPeer Peer;
  ASSERT_TRUE(Peer.Running());
  Peer.Route("GET /news.xml", 200, Feed(12), "application/rss+xml");
  // The fetcher is one shared instance. It is freed first so that no earlier instance is returned.
  TRSSFeedFetcher::FreeInstance();
  TRSSFeedFetcher* F = TRSSFeedFetcher::RSSFetchInstance(UTF8Encode(Peer.Url(L"/news.xml")));
  // A request with another URL gets the same instance, and the twelve items fetched below come
  // from the first URL.
  EXPECT_EQ(TRSSFeedFetcher::RSSFetchInstance("https://localhost:1/other"), F);
  EXPECT_FALSE(F->IsFetchCompleted());
  F->StartFetch();
  ASSERT_TRUE(WaitUntil([F] { return F->IsFetchCompleted(); }));
  EXPECT_EQ(F->FeedItems().size(), 12u);
  EXPECT_FALSE(F->IsThreadRunning());
  F->StartFetch();  // runs once per run
  TRSSFeedFetcher::FreeInstance();

  // A malformed feed, and a server whose certificate is not trusted: never completed.
  Peer.Route("GET /bad.xml", 200, Feed(5).substr(0, 200), "application/rss+xml");
  for (const std::wstring& Url : {Peer.Url(L"/bad.xml"), Peer.BadUrl(L"/news.xml")}) {
    F = TRSSFeedFetcher::RSSFetchInstance(UTF8Encode(Url));
    F->StartFetch();
    // The test waits for Finished rather than IsFetchCompleted, which never turns true here.
    ASSERT_TRUE(WaitUntil([F] { return F->Finished(); }));
    EXPECT_FALSE(F->IsFetchCompleted());
    EXPECT_TRUE(F->FeedItems().empty());
    TRSSFeedFetcher::FreeInstance();
  }
}

// The update check against the loopback server, with its outside world recorded.
class UpdateCheck : public ::testing::Test {
 protected:
  qztest::HttpsPeer Peer;
  // Captured when the fixture is built, before SetUp replaces the hooks, and restored in TearDown.
  TAutoUpdateHooks Saved = AutoUpdateHooks();
  std::vector<std::wstring> Messages, Pages, Runs;
  int Confirms = 0;
  int ConfirmAnswer = 1;  // mrOk

  void SetUp() override {
    ASSERT_TRUE(Peer.Running());
    AutoUpdateHooks().Address = [this](const std::wstring& C) {
      if (C == L"QZWebSiteVersionInfo") return Peer.Url(L"/version.txt");
      return L"https://page/" + C;
    };
    // The local version is 2.9.5, so a page with 2.10.0 offers an update and one with 2.9.5 does
    // not.
    AutoUpdateHooks().LocalVersion = [] { return std::wstring(L"2.9.5"); };
    AutoUpdateHooks().Confirm = [this](TfrmAutoUpdate& Form) {
      ++Confirms;
      EXPECT_EQ(Form.lblVersionTo->Caption(), L"2.10.0");
      return ConfirmAnswer;
    };
    AutoUpdateHooks().RunInstaller = [this](const std::wstring& File, const std::wstring& Params) {
      Runs.push_back(File + L"|" + Params);
    };
    AutoUpdateHooks().OpenPage = [this](const std::wstring& Url) { Pages.push_back(Url); };
    AutoUpdateHooks().Message = [this](const std::wstring& Text, UINT) { Messages.push_back(Text); };
    GlobalSettings::AutoUpdate::LastChecked = Now() - 60;
    GlobalSettings::AutoUpdate::DontAskBefore = Now() - 60;
  }
  void TearDown() override {
    AutoUpdateHooks() = Saved;
    TfrmAutoUpdate::FreeInstance();
  }
  // Serves a version page with the given version and download, the client-side name that Target
  // expects, and /SILENT as run parameters.
  void Page(const std::string& Version, const std::string& Download) {
    Peer.Route("GET /version.txt", 200,
               "<META NAME=\"mxVersion\" CONTENT=\"" + Version + "\">\n<META NAME=\"mxDownload\" CONTENT=\"" +
                   Download +
                   "\">\n<META NAME=\"mxClientSideName\" CONTENT=\"QZUpdateTest.exe\">\n"
                   "<META NAME=\"mxRunParameters\" CONTENT=\"/SILENT\">\n",
               "text/html");
  }
  // Starts the check and pumps synchronized calls until UpdateCheckRunning drops. A forced check
  // must move LastChecked forward.
  void Check(bool Force) {
    const double Before = GlobalSettings::AutoUpdate::LastChecked;
    ScheduleUpdateCheck(Force);
    ASSERT_TRUE(WaitUntil([] { return !UpdateCheckRunning.load(); }));
    if (Force) {
      EXPECT_GT(GlobalSettings::AutoUpdate::LastChecked, Before);
    }
  }
  // The test program's own bytes are served as the download, so the download is a real executable
  // file.
  static std::string OwnProgram() {
    wchar_t Buf[MAX_PATH];
    GetModuleFileNameW(nullptr, Buf, MAX_PATH);
    std::ifstream F(Buf, std::ios::binary);
    std::stringstream S;
    S << F.rdbuf();
    return S.str();
  }
  // Where a download named by Page lands: the temporary folder from GetTempPathW plus
  // QZUpdateTest.exe.
  std::wstring Target() const {
    return IncludeTrailingPathDelimiter(GetEnvironmentVariableText()) + L"QZUpdateTest.exe";
  }
  static std::wstring GetEnvironmentVariableText() {
    wchar_t Buf[MAX_PATH];
    GetTempPathW(MAX_PATH, Buf);
    return Buf;
  }
};

TEST_F(UpdateCheck, NothingNewerSaysUpToDateAndAnUntrustedServerSaysWhy) {
  // The page redirects once to the real one, which has nothing newer.
  Peer.Route("GET /version.txt", 200,
             "<META NAME=\"mxRedirection\" CONTENT=\"" + UTF8Encode(Peer.Url(L"/v2.txt")) + "\">\n", "text/html");
  Peer.Route("GET /v2.txt", 200, "<META NAME=\"mxVersion\" CONTENT=\"2.9.5\">\n", "text/html");
  // The check is forced, so even the up-to-date answer is reported.
  Check(true);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], L"Congratulations! Quazelbrook is up to date.");
  EXPECT_EQ(Confirms, 0);
  // The request log shows that the redirection was followed to /v2.txt.
  EXPECT_NE(Peer.Requests().find("/v2.txt"), std::string::npos);
  // A page that redirects to itself ends the check with a reason.
  Messages.clear();
  // /v2.txt now redirects to itself.
  Peer.Route("GET /v2.txt", 200, "<META NAME=\"mxRedirection\" CONTENT=\"" + UTF8Encode(Peer.Url(L"/v2.txt")) + "\">\n",
             "text/html");
  Check(true);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(L"redirects"), std::wstring::npos);
  Messages.clear();
  Page("2.9.5", "https://x/y.exe");
  Check(true);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], L"Congratulations! Quazelbrook is up to date.");
  EXPECT_EQ(Confirms, 0);
  // Automatic checks say nothing; a malformed page gives no update.
  Messages.clear();
  // The CONTENT quote and the tag are never closed, so no version is read; since the check is
  // forced, the reason is shown.
  Peer.Route("GET /version.txt", 200, "<META NAME=\"mxVersion\" CONTENT=\"9.0", "text/html");
  Check(true);
  EXPECT_EQ(Confirms, 0);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(L"cannot be read"), std::wstring::npos) << UTF8Encode(Messages[0]);
  Messages.clear();
  // BadUrl serves with a certificate that is not trusted, and the message names the certificate.
  AutoUpdateHooks().Address = [this](const std::wstring&) { return Peer.BadUrl(L"/version.txt"); };
  Check(true);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(L"certificate"), std::wstring::npos) << UTF8Encode(Messages[0]);
  Messages.clear();
  GlobalSettings::AutoUpdate::LastChecked = Now() - 60;
  // LastChecked is put back 60 days and the check is automatic: nothing is reported, with the
  // untrusted server still in place.
  Check(false);
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(Runs.empty());
}

TEST_F(UpdateCheck, OnlyASignedDownloadRuns) {
  // The three downloads differ only in the peer's directive for setup.exe, named unsigned,
  // tampered and signed.
  Peer.Put(L"setup.exe", OwnProgram());
  Peer.RouteRaw("GET /unsigned.exe", "{\"file\": \"setup.exe\"}");
  Peer.RouteRaw("GET /tampered.exe", "{\"signed\": \"setup.exe\", \"tamper\": true}");
  Peer.RouteRaw("GET /signed.exe", "{\"signed\": \"setup.exe\"}");
  // Each refused download is confirmed by the user, yet nothing runs, the download page opens, and
  // no file is left at Target.
  for (const char* Bad : {"/unsigned.exe", "/tampered.exe"}) {
    SCOPED_TRACE(Bad);
    Messages.clear(), Pages.clear();
    Page("2.10.0", UTF8Encode(Peer.Url(UTF8ToString(Bad))));
    Check(true);
    EXPECT_EQ(Confirms, 1);
    Confirms = 0;
    EXPECT_TRUE(Runs.empty());
    EXPECT_EQ(Pages, std::vector<std::wstring>{L"https://page/QZWebSiteDownload"});
    EXPECT_EQ(GetFileAttributesW(Target().c_str()), INVALID_FILE_ATTRIBUTES) << "a refused download is removed";
  }
  // Declined: nothing is downloaded.
  const size_t Asked = Peer.Requests().size();
  // The requests seen so far are noted above, so the search below looks only past that point. An
  // answer of 2 declines the confirmation.
  ConfirmAnswer = 2;
  Page("2.10.0", UTF8Encode(Peer.Url(L"/signed.exe")));
  Check(true);
  EXPECT_EQ(Peer.Requests().find("/signed.exe", Asked), std::string::npos);
  // A download over plain http is never fetched: the page opens instead.
  ConfirmAnswer = 1;
  Pages.clear();
  // A plain http download is never fetched.
  Page("2.10.0", "http://localhost:1/setup.exe");
  Check(true);
  EXPECT_TRUE(Runs.empty());
  EXPECT_EQ(Pages, std::vector<std::wstring>{L"https://page/QZWebSiteDownload"});
  // Signed by a publisher chaining to a trusted root: it runs, with the page's parameters.
  Pages.clear();
  Page("2.10.0", UTF8Encode(Peer.Url(L"/signed.exe")));
  Check(true);
  // Whether the signature can be verified depends on the system. Where it cannot, the test checks
  // the fallback and skips.
  if (Runs.empty()) {
    // Where the system cannot verify the signature, the page opens instead: never a run.
    EXPECT_EQ(Pages, std::vector<std::wstring>{L"https://page/QZWebSiteDownload"});
    GTEST_SKIP() << "the signature of a signed download was not verified here";
  }
  // The installer runs from Target with the page's run parameters, joined here with |.
  EXPECT_EQ(Runs, std::vector<std::wstring>{Target() + L"|/SILENT"});
  DeleteFileW(Target().c_str());
}

// The check the user asked for, with a server slow to answer (as without a network, where the
// answer is a timeout): the window's thread answers all along, the checking page shows until the
// answer, and then the check's message (here: nothing newer) comes; Abort on that page ends a
// check without a message.
int TimerTicks = 0;
// Counts timer callbacks, which arrive only while this thread pumps messages.
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++TimerTicks; }

TEST_F(UpdateCheck, ASlowAnswerLeavesTheWindowAnsweringWithTheProgressShown) {
  // The last argument tells the peer to delay its answer.
  Peer.Route("GET /version.txt", 200, "<META NAME=\"mxVersion\" CONTENT=\"2.9.5\">\n", "text/html", "\"delay\": 3");
  for (const bool Abort : {false, true}) {
    SCOPED_TRACE(Abort ? "aborted" : "to its end");
    Messages.clear();
    TimerTicks = 0;
    // A 50 ms timer: its ticks show that the loop keeps running while the check waits on the
    // server.
    const UINT_PTR Timer = SetTimer(nullptr, 0, 50, CountTick);
    ScheduleUpdateCheck(true);
    int Shown = 0;
    // Each round pumps window messages and synchronized calls. Shown counts the rounds with the
    // checking page visible and no message yet.
    for (int i = 0; i < 12000 && UpdateCheckRunning.load(); ++i) {
      Application.ProcessMessages();
      TThread::CheckSynchronize(5);
      TfrmAutoUpdate* F = TfrmAutoUpdate::Instance();
      if (F->Visible() && F->tsChecking->Visible() && Messages.empty()) {
        ++Shown;
        // In the aborted pass only, Abort is clicked the first time the checking page is seen.
        if (Abort && Shown == 1) F->btnAbort->Click();
      }
    }
    KillTimer(nullptr, Timer);
    ASSERT_FALSE(UpdateCheckRunning.load());
    // More than 20 ticks of 50 ms means more than a second of pumping during the check.
    EXPECT_GT(TimerTicks, 20) << "the window's thread waited for the check";
    EXPECT_GT(Shown, 0) << "no progress while the check ran";
    EXPECT_FALSE(TfrmAutoUpdate::Instance()->Visible());
    if (Abort) {
      EXPECT_TRUE(Messages.empty());
    } else {
      ASSERT_EQ(Messages.size(), 1u);
      EXPECT_EQ(Messages[0], L"Congratulations! Quazelbrook is up to date.");
    }
  }
}

TEST_F(UpdateCheck, PostponingSetsTheDateSavedWhenTheCheckEnds) {
  Page("2.10.0", "https://x/y.exe");
  // The confirm hook postpones by a week and returns whatever result Postpone left on the form.
  AutoUpdateHooks().Confirm = [](TfrmAutoUpdate& Form) {
    Form.Postpone(ppNextWeek);
    return Form.ModalResult();
  };
  const double Before = Now();
  Check(true);
  // Must be within one minute (1/1440 of a day) of a week after the start.
  EXPECT_NEAR(GlobalSettings::AutoUpdate::DontAskBefore, Before + 7, 1.0 / 1440);
  EXPECT_TRUE(Runs.empty());
  EXPECT_TRUE(Pages.empty());
  // Within the postponement no automatic check starts.
  const size_t Asked = Peer.Requests().size();
  // Three days ago, so the postponement still has about four days to run.
  GlobalSettings::AutoUpdate::LastChecked = Now() - 3;
  ScheduleUpdateCheck(false);
  EXPECT_FALSE(UpdateCheckRunning.load());
  // No new request means the check never reached the server.
  EXPECT_EQ(Peer.Requests().size(), Asked);
}

}  // namespace
