/*
 * Sends one blocking HTTP request over WinHTTP and reads its answer. HttpRequest checks the
 * address, splits it into host and path, then opens a session, a connection and a request, each
 * held by a THInternet so that every return closes them (request first, session last). The body
 * goes out in 64 KiB blocks, and the answer is read within MaxResponseBytes, with Cancelled polled
 * between blocks. FailureOf turns WinHTTP error codes into THttpFailure; the secure-failure flags
 * that StatusCallback records make an unlisted error count as a certificate failure.
 * HttpFailureText turns the result into a message for the user.
 */
#include "platform/net/HttpClient.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cwctype>

namespace {

// Closes a WinHTTP handle when it goes.
struct THInternet {
  // Null until a WinHTTP open call succeeds; a failed open leaves it null, and the destructor then
  // closes nothing.
  HINTERNET H = nullptr;
  THInternet() = default;
  explicit THInternet(HINTERNET h) : H(h) {}
  THInternet(const THInternet&) = delete;
  THInternet& operator=(const THInternet&) = delete;
  ~THInternet() {
    if (H) WinHttpCloseHandle(H);
  }
  explicit operator bool() const { return H != nullptr; }
};

bool StartsWithNoCase(const std::wstring& S, const wchar_t* Prefix) {
  size_t N = wcslen(Prefix);
  if (S.size() < N) return false;
  for (size_t i = 0; i < N; ++i)
    if (std::towlower(S[i]) != Prefix[i]) return false;
  return true;
}

// SecureFlags is non-zero only when the status callback reported a secure failure during the send;
// an error not listed here then counts as hfCertificate rather than hfOther.
THttpFailure FailureOf(DWORD Error, DWORD SecureFlags) {
  switch (Error) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN: return hfNoNetwork;
    case ERROR_WINHTTP_TIMEOUT: return hfTimeout;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: return hfCertificate;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return hfBadUrl;
    default: return SecureFlags ? hfCertificate : hfOther;
  }
}

// The secure-failure flags WinHTTP reports through its status callback before it fails a send.
void CALLBACK StatusCallback(HINTERNET, DWORD_PTR Context, DWORD Status, LPVOID Info, DWORD InfoLength) {
  // Context is the address of HttpRequest's SecureFlags, set as the request's context value; Info
  // points to the flags word.
  if (Status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && Context && Info && InfoLength >= sizeof(DWORD))
    *reinterpret_cast<DWORD*>(Context) = *static_cast<DWORD*>(Info);
}

}  // namespace

bool IsWebUrl(const std::wstring& Url) {
  return (StartsWithNoCase(Url, L"http://") && Url.size() > 7) || IsHttpsUrl(Url);
}

bool IsHttpsUrl(const std::wstring& Url) { return StartsWithNoCase(Url, L"https://") && Url.size() > 8; }

THttpResponse HttpRequest(const THttpRequest& Request) {
  THttpResponse R;
  // Returns a copy of R with the status and any partly read body cleared, so a failed call never
  // hands back half an answer.
  auto Fail = [&R](THttpFailure F, DWORD Code) {
    R.Failure = F;
    R.ErrorCode = Code;
    R.Status = 0;
    R.Body.clear();
    return R;
  };
  if (!IsWebUrl(Request.Url)) return Fail(hfBadUrl, 0);
  if (Request.HttpsOnly && !IsHttpsUrl(Request.Url)) return Fail(hfNotHttps, 0);

  URL_COMPONENTSW U{};
  U.dwStructSize = sizeof U;
  // Non-zero lengths with null pointers make WinHttpCrackUrl point into Request.Url instead of
  // copying; the lengths come back filled in.
  U.dwSchemeLength = U.dwHostNameLength = U.dwUrlPathLength = U.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(Request.Url.c_str(), static_cast<DWORD>(Request.Url.size()), 0, &U) || !U.lpszHostName ||
      U.dwHostNameLength == 0)
    return Fail(hfBadUrl, GetLastError());
  std::wstring Host(U.lpszHostName, U.dwHostNameLength);
  std::wstring Path = U.lpszUrlPath ? std::wstring(U.lpszUrlPath, U.dwUrlPathLength) : std::wstring();
  if (U.lpszExtraInfo) Path.append(U.lpszExtraInfo, U.dwExtraInfoLength);
  if (Path.empty()) Path = L"/";
  const bool Secure = U.nScheme == INTERNET_SCHEME_HTTPS;

  THInternet Session(WinHttpOpen(L"Quazelbrook", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
  if (!Session) return Fail(hfOther, GetLastError());
  int T = static_cast<int>(Request.TimeoutMs);
  // The one time-out applies to name resolution, connecting, sending and receiving alike.
  WinHttpSetTimeouts(Session.H, T, T, T, T);
  DWORD Redirect = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  // Redirects are followed, but not from https to http.
  WinHttpSetOption(Session.H, WINHTTP_OPTION_REDIRECT_POLICY, &Redirect, sizeof Redirect);
  THInternet Connect(WinHttpConnect(Session.H, Host.c_str(), U.nPort, 0));
  if (!Connect) return Fail(FailureOf(GetLastError(), 0), GetLastError());
  THInternet Req(WinHttpOpenRequest(Connect.H, Request.Method.c_str(), Path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                    WINHTTP_DEFAULT_ACCEPT_TYPES, Secure ? WINHTTP_FLAG_SECURE : 0));
  if (!Req) return Fail(FailureOf(GetLastError(), 0), GetLastError());
  DWORD SecureFlags = 0;
  // Only secure-failure notices reach the callback; it learns where to write them through the
  // context value set just below.
  WinHttpSetStatusCallback(Req.H, StatusCallback, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
  DWORD_PTR Ctx = reinterpret_cast<DWORD_PTR>(&SecureFlags);
  WinHttpSetOption(Req.H, WINHTTP_OPTION_CONTEXT_VALUE, &Ctx, sizeof Ctx);

  std::wstring Headers;
  // Each header becomes "Name: Value\r\n"; the length -1 passed below tells WinHTTP the block is
  // null-terminated.
  for (const auto& [Name, Value] : Request.Headers) Headers += Name + L": " + Value + L"\r\n";
  const DWORD Total = static_cast<DWORD>(Request.Body.size());
  // The send announces Total as the body's length but carries no data; WinHttpWriteData supplies
  // it.
  if (!WinHttpSendRequest(Req.H, Headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : Headers.c_str(),
                          Headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, Total, 0))
    return Fail(FailureOf(GetLastError(), SecureFlags), GetLastError());
  // The body in blocks, so that a large upload reports its progress and can be cancelled.
  constexpr DWORD Block = 64 * 1024;
  DWORD Sent = 0;
  // Reported once as 0 of Total even when the body is empty.
  if (Request.OnSendProgress) Request.OnSendProgress(0, Total);
  while (Sent < Total) {
    if (Request.Cancelled && Request.Cancelled()) return Fail(hfCancelled, 0);
    // A write that reports 0 bytes is treated as a failure, so the loop cannot spin without
    // progress.
    DWORD N = std::min(Block, Total - Sent), Written = 0;
    if (!WinHttpWriteData(Req.H, Request.Body.data() + Sent, N, &Written) || Written == 0)
      return Fail(FailureOf(GetLastError(), SecureFlags), GetLastError());
    Sent += Written;
    if (Request.OnSendProgress) Request.OnSendProgress(Sent, Total);
  }
  if (!WinHttpReceiveResponse(Req.H, nullptr)) return Fail(FailureOf(GetLastError(), SecureFlags), GetLastError());

  DWORD Status = 0, Size = sizeof Status;
  WinHttpQueryHeaders(Req.H, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &Status, &Size, WINHTTP_NO_HEADER_INDEX);
  R.Status = static_cast<int>(Status);
  // A Content-Type longer than the buffer makes the query fail and ContentType stays empty; Size
  // comes back in bytes without the terminator.
  wchar_t Type[256];
  Size = sizeof Type;
  if (WinHttpQueryHeaders(Req.H, WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX, Type, &Size,
                          WINHTTP_NO_HEADER_INDEX))
    R.ContentType.assign(Type, Size / sizeof(wchar_t));
  // Stays 0 without a Content-Length header, and then only the running check in the loop limits
  // the body.
  std::uint64_t Announced = 0;
  {
    wchar_t Len[32];
    Size = sizeof Len;
    if (WinHttpQueryHeaders(Req.H, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, Len, &Size,
                            WINHTTP_NO_HEADER_INDEX))
      Announced = wcstoull(Len, nullptr, 10);
  }
  // An announced length over the limit ends the request before any body byte is read.
  if (Announced > Request.MaxResponseBytes) return Fail(hfTooLarge, 0);
  for (;;) {
    if (Request.Cancelled && Request.Cancelled()) return Fail(hfCancelled, 0);
    DWORD Avail = 0;
    if (!WinHttpQueryDataAvailable(Req.H, &Avail)) return Fail(FailureOf(GetLastError(), SecureFlags), GetLastError());
    if (Avail == 0) break;
    // With a 16 MiB limit, a body of 16 MiB less 100 bytes plus 200 available bytes fails here.
    if (R.Body.size() + Avail > Request.MaxResponseBytes) return Fail(hfTooLarge, 0);
    size_t At = R.Body.size();
    R.Body.resize(At + Avail);
    DWORD Read = 0;
    if (!WinHttpReadData(Req.H, R.Body.data() + At, Avail, &Read))
      return Fail(FailureOf(GetLastError(), SecureFlags), GetLastError());
    // The buffer grows by what was announced as available and is then cut back to what was
    // actually read.
    R.Body.resize(At + Read);
    if (Read == 0) break;
    if (Request.OnReceiveProgress) Request.OnReceiveProgress(R.Body.size(), Announced);
  }
  // A body shorter than announced is a broken transfer, not an answer.
  if (Announced && R.Body.size() < Announced) return Fail(hfOther, ERROR_WINHTTP_CONNECTION_ERROR);
  return R;
}

// A failure wins over the status; for hfNone a 200 gives an empty text, and a 404 gives "The
// server answered with the error 404.".
std::wstring HttpFailureText(const THttpResponse& Response) {
  switch (Response.Failure) {
    case hfNone: break;
    case hfBadUrl: return L"The address is not valid.";
    case hfNotHttps: return L"The address is not a secure (https) address.";
    case hfNoNetwork: return L"The server cannot be reached. Check the network connection.";
    case hfTimeout: return L"The server did not answer in time.";
    case hfCertificate:
      return L"The server's certificate is not trusted (unknown issuer, expired, or issued for another name).";
    case hfTooLarge: return L"The server's answer is larger than allowed.";
    case hfCancelled: return L"The request was cancelled.";
    case hfOther: return L"The transfer failed (error " + std::to_wstring(Response.ErrorCode) + L").";
  }
  if (Response.Status == 200) return std::wstring();
  return L"The server answered with the error " + std::to_wstring(Response.Status) + L".";
}
