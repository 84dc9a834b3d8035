// The VirusTotal client: the answer reader, the look-up rules (every file with a digest gets its
// report; the pictures by share of positives), the key's form, and the requests against the
// loopback HTTPS server standing in for the service (one report request for all digests, the
// upload's multipart body against a golden body, statuses and a server nobody trusts).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/HttpsPeer.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "hashing/hashtool/uVirusTotal.h"
#include "platform/rtl/SysUtils.h"

namespace {

// 64 hex digits in mixed case, the only form the key checks below accept.
const std::wstring Key = L"0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";

// The file name takes the digest's first four characters so items differ. The SHA-256 entry is
// added only when given, and Prepare copies it into VTPermalink.
std::unique_ptr<THashInput> Item(const std::wstring& Md5, const std::wstring& Sha256 = L"") {
  auto I = std::make_unique<THashInput>();
  I->FileToHash = L"C:\\f\\" + Md5.substr(0, 4);
  I->Hashes.push_back({L"CRC (32)", L"00000000"});
  I->Hashes.push_back({L"MD5 (128)", Md5});
  if (!Sha256.empty()) I->Hashes.push_back({L"SHA-2 (256)", Sha256});
  return I;
}

// Binary mode keeps CR LF and other bytes as stored, so the golden body compares byte for byte.
std::string ReadFile(const std::wstring& Path) {
  std::ifstream F(Path.c_str(), std::ios::binary);
  std::stringstream S;
  S << F.rdbuf();
  return S.str();
}

// An entry is kept for every array element, even 7 and null. Fields of the wrong type read as zero
// or empty. Only text that is not JSON makes the parser return false.
TEST(VirusTotal, AnswersAreReadWithoutFailing) {
  std::vector<VTObject> R;
  ASSERT_TRUE(ParseVTReports(
      R"([{"response_code": 1, "resource": "AA", "md5": "aa", "sha256": "s", "total": 60, "positives": 3,
           "permalink": "https://vt/p", "verbose_msg": "ok"},
          {"response_code": 0, "resource": "BB", "total": 9, "permalink": "ignored", "verbose_msg": "absent"},
          {"response_code": "1", "resource": 5, "total": "x"}, 7, null])",
      R));
  ASSERT_EQ(R.size(), 5u);
  EXPECT_EQ(R[0].positives, 3);
  EXPECT_EQ(R[0].total, 60);
  EXPECT_EQ(R[0].permalink, "https://vt/p");
  // Total, positives and permalink are read only with response code 1, while verbose_msg is read
  // for any code.
  EXPECT_EQ(R[1].total, 0);  // read only with code 1
  EXPECT_EQ(R[1].permalink, "");
  EXPECT_EQ(R[1].verbose_msg, "absent");
  EXPECT_EQ(R[2].response_code, 0);  // fields of another type: zeros and empty texts
  EXPECT_EQ(R[2].resource, "");
  // A single object outside an array reads as a one-entry list, and R is replaced rather than
  // appended to.
  ASSERT_TRUE(ParseVTReports(R"({"response_code": -2, "resource": "CC"})", R));
  ASSERT_EQ(R.size(), 1u);
  EXPECT_EQ(R[0].response_code, -2);
  // R holds one entry from the call above, so each failure must also clear it.
  for (const char* Bad : {"", "{", "[{\"response_code\": 1,", "<html>", "\xFF\xFE{}"}) {
    SCOPED_TRACE(Bad);
    EXPECT_FALSE(ParseVTReports(Bad, R));
    EXPECT_TRUE(R.empty());
  }
}

// Prepare lists one MD5 per readable item in list order, duplicates kept. Apply then hands each
// report to every item whose digest equals its resource exactly.
TEST(VirusTotal, EveryFileWithTheDigestGetsTheReport) {
  THashList L;
  L.push_back(Item(L"AA", std::wstring(64, L'A')));
  L.push_back(Item(L"AA"));  // the same file twice
  L.push_back(Item(L"BB"));
  L.push_back(Item(L"CC"));
  L.push_back(Item(L"DD"));
  L.push_back(Item(L"EE"));
  L.push_back(std::make_unique<THashInput>());  // could not be read: not asked for
  TVTCounters C;
  // The third argument becomes the column text of items no report answers, as item 5 shows below.
  const std::vector<std::wstring> D = PrepareVTLookup(L, C, L"No response");
  EXPECT_EQ(D, (std::vector<std::wstring>{L"AA", L"AA", L"BB", L"CC", L"DD", L"EE"}));
  EXPECT_EQ(C.iVTNbrSubmission, 6);
  EXPECT_EQ(L[0]->VTPermalink, std::wstring(64, L'A'));
  EXPECT_EQ(L[6]->VTResponseCode, 0);
  std::vector<VTObject> R(5);
  // Reports 0 to 2 carry code 1 with 60 scans and 3, 15 and 0 positives. Report 3 is queued with
  // code -2.
  R[0] = {"", "", 60, 3, 1, "https://vt/a", "", "AA"};
  R[1] = {"", "", 60, 15, 1, "https://vt/b", "", "BB"};
  R[2] = {"", "", 60, 0, 1, "https://vt/c", "", "CC"};
  R[3] = {"", "", 0, 0, -2, "", "queued", "DD"};
  // "ee" does not equal "EE", so item 5 gets no report and falls back to code -1.
  R[4] = {"", "", 0, 0, 0, "", "absent", "ee"};  // digests match exactly: no item
  ApplyVTReports(L, R, C, {L"Busy...", L"Unknown"});
  struct {
    size_t I;
    int Code;
    const wchar_t* Text;
    int Icon;
  } Want[] = {{0, 1, L"3/60", vtiFewPositives}, {1, 1, L"3/60", vtiFewPositives}, {2, 1, L"15/60", vtiManyPositives},
              {3, 1, L"0/60", vtiClean},        {4, -2, L"Busy...", vtiQueued},   {5, -1, L"No response", vtiNoAnswer}};
  for (const auto& W : Want) {
    SCOPED_TRACE(W.I);
    EXPECT_EQ(L[W.I]->VTResponseCode, W.Code);
    EXPECT_EQ(L[W.I]->VTColText, W.Text);
    EXPECT_EQ(L[W.I]->VTColIcon, W.Icon);
  }
  EXPECT_EQ(L[1]->VTPermalink, L"https://vt/a");
  // Reported counts items with code 1, so the AA pair makes four. Positives (3+15+0=18) and scans
  // (3×60=180) add each report once. Unknown counts items 4 and 5.
  EXPECT_EQ(C.iVTNbrReported, 4);
  EXPECT_EQ(C.iVTNbrPositive, 18);
  EXPECT_EQ(C.iVTNbrScans, 180);
  EXPECT_EQ(C.iVTNbrOfUnk, 2);
  // With 0 scans the share is not computed. 15/60 counts as many and 14/60 as few, so the split
  // lies between them.
  EXPECT_EQ(VTIconOf(5, 0), vtiManyPositives);  // no scans: no division
  EXPECT_EQ(VTIconOf(14, 60), vtiFewPositives);
}

// Keys must be exactly 64 hex digits: one short, one long, a 'g' or an empty key all fail.
TEST(VirusTotal, KeysBoundaryAndUploadBody) {
  EXPECT_TRUE(IsVirusTotalKey(Key));
  EXPECT_FALSE(IsVirusTotalKey(Key.substr(1)));
  EXPECT_FALSE(IsVirusTotalKey(Key + L"0"));
  EXPECT_FALSE(IsVirusTotalKey(std::wstring(63, L'a') + L"g"));
  EXPECT_FALSE(IsVirusTotalKey(L""));
  EXPECT_EQ(VTBoundary(0xABCDEF), "00ABCDEF_Synapse_boundary");
  EXPECT_EQ(VTBoundary(2147483647u), "00000000_Synapse_boundary");
  // The content holds a NUL, so its 19 bytes are given with an explicit length. The name carries a
  // UTF-8 sequence, and the whole body must equal the golden file.
  const std::string Body = BuildVTScanBody(UTF8Encode(Key), "caf\xC3\xA9 report.bin",
                                           std::string("line one\r\n\0\xFF binary", 19), "BOUNDARY");
  EXPECT_TRUE(Body == ReadFile(qztest::FixturePath(L"hashing\\vt_scan_body.golden")));
}

TEST(VirusTotal, RequestsAgainstTheLoopbackService) {
  qztest::HttpsPeer Peer;
  ASSERT_TRUE(Peer.Running());
  const std::wstring SavedApi = VirusTotalApiBase();
  // The client's base URL is redirected to the local peer here and put back at the end.
  VirusTotalApiBase() = Peer.Url(L"");
  Peer.Route("GET /vtapi/v2/file/report", 200,
             R"([{"response_code": 1, "resource": "AA", "total": 60, "positives": 3, "permalink": "https://vt/a"},
                 {"response_code": 0, "resource": "BB"}])",
             "application/json");
  {
    TVirusTotal VT;
    VT.SetAPIKey(Key);
    for (const wchar_t* D : {L"AA", L"BB", L"CC", L"DD", L"EE", L"FF"}) VT.AddHashResource(D);
    EXPECT_TRUE(VT.Execute()) << UTF8Encode(VT.LastFailure);
    EXPECT_EQ(VT.VirusTotalResponse.VTResponseCode, 200);
    // Six digests were asked but the scripted answer holds two objects, so the objects come from
    // the answer alone.
    ASSERT_EQ(VT.VirusTotalResponse.VTObjects.size(), 2u);
    EXPECT_EQ(VT.VirusTotalResponse.VTObjects[0].positives, 3);
    // One request with all six digests, key first, no encoding.
    const std::string Log = Peer.Requests();
    EXPECT_NE(Log.find("\"path\": \"/vtapi/v2/file/report?apikey=" + UTF8Encode(Key) + "&resource=AA,BB,CC,DD,EE,FF\""),
              std::string::npos)
        << Log;
    // The peer logs one line per request, so one line means one request for all six digests.
    EXPECT_EQ(std::count(Log.begin(), Log.end(), '\n'), 1);
  }
  // Each non-200 status makes Execute return false, and the status is still kept.
  for (int Status : {204, 403, 500}) {
    SCOPED_TRACE(Status);
    Peer.Route("GET /vtapi/v2/file/report", Status, "", "text/plain");
    TVirusTotal VT;
    VT.SetAPIKey(Key);
    VT.AddHashResource(L"AA");
    EXPECT_FALSE(VT.Execute());
    EXPECT_EQ(VT.VirusTotalResponse.VTResponseCode, Status);
  }
  {
    Peer.Route("GET /vtapi/v2/file/report", 200, "{\"response_code\": 1, \"resource\": \"A", "application/json");
    TVirusTotal VT;
    VT.SetAPIKey(Key);
    VT.AddHashResource(L"AA");
    // Execute succeeds on the 200 status alone; the truncated JSON only leaves VTObjects empty.
    EXPECT_TRUE(VT.Execute());  // status 200, but nothing to read
    EXPECT_TRUE(VT.VirusTotalResponse.VTObjects.empty());
  }
  // The upload: the body the service receives is the golden one, with the boundary announced.
  qztest::TempDir Dir;
  // Same name and 19 bytes as the golden body, so only the boundary differs.
  qztest::WriteAll(Dir / L"caf\u00e9 report.bin", std::string("line one\r\n\0\xFF binary", 19));
  Peer.Route(
      "POST /vtapi/v2/file/scan", 200,
      R"({"response_code": 1, "permalink": "https://vt/scan", "verbose_msg": "Scan request successfully queued"})",
      "application/json");
  {
    TVirusTotal VT;
    VT.SetAPIKey(Key);
    std::uint32_t Last = 0, Total = 0;
    // Receives bytes sent and the total; after the upload both must equal the file's 19 bytes.
    VT.POSTProgressCallback = [&](void*, std::uint32_t Done, std::uint32_t T) {
      Last = Done;
      Total = T;
    };
    int Code = 0;
    std::string Link, Msg;
    EXPECT_EQ(VT.SubmitFile(Dir / L"caf\u00e9 report.bin", Code, Link, Msg), 200) << UTF8Encode(VT.LastFailure);
    EXPECT_EQ(Code, 1);
    EXPECT_EQ(Link, "https://vt/scan");
    EXPECT_EQ(Msg, "Scan request successfully queued");
    EXPECT_EQ(Total, 19u);
    EXPECT_EQ(Last, 19u);
    const std::string Log = Peer.Requests();
    const size_t At = Log.find("multipart/form-data; boundary=");
    ASSERT_NE(At, std::string::npos) << Log;
    // The boundary starts right after the 30-character "multipart/form-data; boundary=" and is 25
    // long: 8 hex digits plus the 17-character suffix.
    const std::string Boundary = Log.substr(At + 30, 25);
    EXPECT_EQ(Boundary.substr(8), "_Synapse_boundary");
    const int N = static_cast<int>(std::count(Log.begin(), Log.end(), '\n'));
    // N, the number of requests logged so far, picks the upload's body from the peer.
    std::string Got = Peer.Body(N);
    // Every copy of the generated boundary becomes the placeholder the golden file was built with.
    for (size_t P; (P = Got.find(Boundary)) != std::string::npos;) Got.replace(P, Boundary.size(), "BOUNDARY");
    EXPECT_TRUE(Got == ReadFile(qztest::FixturePath(L"hashing\\vt_scan_body.golden"))) << Got.size();
    // A file that cannot be opened: 400 and nothing sent.
    EXPECT_EQ(VT.SubmitFile(Dir / L"missing.bin", Code, Link, Msg), 400);
    const std::string After = Peer.Requests();
    EXPECT_EQ(std::count(After.begin(), After.end(), '\n'), N);
  }
  // A server nobody trusts gets nothing, and the reason is kept.
  VirusTotalApiBase() = Peer.BadUrl(L"");
  {
    TVirusTotal VT;
    VT.SetAPIKey(Key);
    VT.AddHashResource(L"AA");
    EXPECT_FALSE(VT.Execute());
    // No HTTP answer arrives from a server whose certificate fails, so the status stays 0 and
    // LastFailure names the certificate.
    EXPECT_EQ(VT.VirusTotalResponse.VTResponseCode, 0);
    EXPECT_NE(VT.LastFailure.find(L"certificate"), std::wstring::npos);
  }
  VirusTotalApiBase() = SavedApi;
}

}  // namespace
