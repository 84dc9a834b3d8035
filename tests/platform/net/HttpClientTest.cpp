// The HTTP client against the loopback HTTPS server: answers, statuses, and each failure the
// callers turn into a message (untrusted certificate, no server, plain http, oversized and
// truncated answers, time-out).
#include <gtest/gtest.h>

#include "common/HttpsPeer.h"
#include "platform/net/HttpClient.h"

namespace {

// Only the address, the size cap and the time-out are set; the default cap 16u << 20 is 16777216
// bytes and the default time-out is 30000 ms, with everything else left as THttpRequest makes it.
THttpResponse Get(const std::wstring& Url, std::uint64_t Max = 16u << 20, unsigned TimeoutMs = 30000) {
  THttpRequest R;
  R.Url = Url;
  R.MaxResponseBytes = Max;
  R.TimeoutMs = TimeoutMs;
  return HttpRequest(R);
}

}  // namespace

TEST(HttpClient, AnswersStatusesAndFailuresAgainstTheLoopbackServer) {
  qztest::HttpsPeer Peer;
  ASSERT_TRUE(Peer.Running()) << "the HTTPS peer did not start";
  // The body is the UTF-8 bytes of "héllo", and the answer must carry them back byte for byte.
  Peer.Route("GET /hello", 200, "h\xC3\xA9llo", "text/plain; charset=utf-8");
  Peer.Route("GET /missing", 404, "gone");
  Peer.Route("GET /big", 200, std::string(5000, 'x'));
  // The body here is three bytes; the case below expects this answer to count as truncated,
  // failing as hfOther.
  Peer.Route("GET /short", 200, "abc", "text/plain", "\"length\": 100");

  // The query "x=1,2" must reach the server unchanged, which the peer's request log confirms
  // below.
  THttpResponse A = Get(Peer.Url(L"/hello?x=1,2"));
  EXPECT_EQ(A.Failure, hfNone) << A.ErrorCode;
  EXPECT_EQ(A.Status, 200);
  EXPECT_EQ(A.Body, "h\xC3\xA9llo");
  EXPECT_EQ(A.ContentType, L"text/plain; charset=utf-8");
  EXPECT_TRUE(A.Ok());
  EXPECT_NE(Peer.Requests().find("\"path\": \"/hello?x=1,2\""), std::string::npos) << Peer.Requests();

  // Every request runs while this array is initialized, in order, before any of the checks in the
  // loop.
  struct {
    const char* Name;
    THttpResponse Got;
    THttpFailure Failure;
    int Status;
  } Cases[] = {
      {"HTTP error", Get(Peer.Url(L"/missing")), hfNone, 404},
      {"untrusted certificate", Get(Peer.BadUrl(L"/hello")), hfCertificate, 0},
      {"nobody listening", Get(L"https://localhost:1/x"), hfNoNetwork, 0},
      {"plain http", Get(L"http://localhost:1/x"), hfNotHttps, 0},
      {"not an address", Get(L"file:///c:/x"), hfBadUrl, 0},
      {"too large", Get(Peer.Url(L"/big"), 4000), hfTooLarge, 0},
      {"truncated", Get(Peer.Url(L"/short")), hfOther, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Got.Failure, C.Failure) << C.Got.ErrorCode;
    EXPECT_EQ(C.Got.Status, C.Status);
    EXPECT_FALSE(C.Got.Ok());
    // Only a case that expects hfNone, the 404 answer, may keep a body.
    EXPECT_TRUE(C.Got.Body.empty() || C.Failure == hfNone);
    EXPECT_FALSE(HttpFailureText(C.Got).empty());
  }
  // Nothing was sent to the untrusted server.
  EXPECT_EQ(Peer.Requests().find("\"/hello\""), std::string::npos);
}

TEST(HttpClient, PostSendsTheBodyWithProgressAndHeaders) {
  qztest::HttpsPeer Peer;
  ASSERT_TRUE(Peer.Running());
  Peer.Route("POST /up", 200, "{}", "application/json");
  THttpRequest R;
  R.Method = L"POST";
  R.Url = Peer.Url(L"/up");
  R.Headers.push_back({L"Content-Type", L"multipart/form-data; boundary=X"});
  // The 200000-byte body is large enough that progress is reported at least three times before the
  // last call reports the full total.
  R.Body = std::string(200000, 'b');
  std::uint64_t Last = 0, Calls = 0;
  // Total must stay fixed and Done must never go backwards between calls.
  R.OnSendProgress = [&](std::uint64_t Done, std::uint64_t Total) {
    EXPECT_EQ(Total, 200000u);
    EXPECT_GE(Done, Last);
    Last = Done;
    ++Calls;
  };
  THttpResponse A = HttpRequest(R);
  EXPECT_TRUE(A.Ok()) << HttpFailureText(A);
  EXPECT_EQ(Last, 200000u);
  EXPECT_GE(Calls, 3u);
  EXPECT_TRUE(Peer.Body(1) == R.Body) << Peer.Body(1).size();
  EXPECT_NE(Peer.Requests().find("multipart/form-data; boundary=X"), std::string::npos);
}

// The scheme is matched without regard to case, and a web scheme with nothing after it is still
// refused.
TEST(HttpClient, UrlKinds) {
  EXPECT_TRUE(IsWebUrl(L"HTTP://a"));
  EXPECT_TRUE(IsWebUrl(L"https://a/b"));
  EXPECT_FALSE(IsWebUrl(L"file://a"));
  EXPECT_FALSE(IsWebUrl(L"javascript:alert(1)"));
  EXPECT_FALSE(IsWebUrl(L"c:\\windows\\calc.exe"));
  EXPECT_FALSE(IsWebUrl(L"https://"));
  EXPECT_FALSE(IsHttpsUrl(L"http://a"));
}
