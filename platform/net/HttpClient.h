#pragma once
// The program's one HTTP client: the update check, the news feed and the hash tool's VirusTotal
// look-ups all go through HttpRequest, over WinHTTP (the system's client, so the system's
// certificate store decides what is trusted; the program never turns certificate checks off).
//
//   THttpRequest R;
//   R.Url = L"https://example.org/feed.xml";
//   THttpResponse A = HttpRequest(R);
//   if (!A.Ok()) ShowError(HttpFailureText(A));   // no network, bad certificate, HTTP 404 ...
//
// Only https addresses are accepted unless the request says otherwise; a redirect never leaves
// https. The answer is read up to MaxResponseBytes; more ends the request as hfTooLarge, so a
// hostile peer cannot fill the memory. The call blocks: callers that must not wait run it on a
// thread. Cancel (polled between blocks) ends it early as hfCancelled.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

enum THttpFailure {
  hfNone,         // an answer arrived (its status may still be an HTTP error)
  hfBadUrl,       // the address cannot be read
  hfNotHttps,     // a plain http address where https is required
  hfNoNetwork,    // the host cannot be resolved or reached
  hfTimeout,      // the peer stopped answering
  hfCertificate,  // the peer's certificate is not trusted, expired or names another host
  hfTooLarge,     // the answer is larger than allowed
  hfCancelled,    // the caller cancelled
  hfOther,        // any other failure of the transfer (see ErrorCode)
};

struct THttpRequest {
  std::wstring Method = L"GET";
  std::wstring Url;
  std::vector<std::pair<std::wstring, std::wstring>> Headers;
  std::string Body;  // sent as it is (POST)
  bool HttpsOnly = true;
  std::uint64_t MaxResponseBytes = 16u << 20;
  unsigned TimeoutMs = 30000;
  // Called with the bytes sent so far and the body's size while the body goes out.
  std::function<void(std::uint64_t Done, std::uint64_t Total)> OnSendProgress;
  // Called with the bytes received and the announced length (0 when unknown).
  std::function<void(std::uint64_t Done, std::uint64_t Total)> OnReceiveProgress;
  // Polled between blocks: true ends the request as hfCancelled.
  std::function<bool()> Cancelled;
};

struct THttpResponse {
  THttpFailure Failure = hfNone;
  unsigned long ErrorCode = 0;  // the system's error code of a failed transfer
  int Status = 0;               // HTTP status when an answer arrived
  std::wstring ContentType;
  std::string Body;
  // An answer arrived with status 200.
  bool Ok() const { return Failure == hfNone && Status == 200; }
};

THttpResponse HttpRequest(const THttpRequest& Request);

// A short English text for the user: what failed and, where it helps, why ("The server's
// certificate is not trusted.", "The server answered 404 (Not Found)."). Empty for a 200.
std::wstring HttpFailureText(const THttpResponse& Response);

// Whether Url is an absolute http or https address (the only links the program opens from
// downloaded text).
bool IsWebUrl(const std::wstring& Url);
bool IsHttpsUrl(const std::wstring& Url);
