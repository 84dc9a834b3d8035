/*
 * Provides a blocking TCP socket with optional TLS, built on non-blocking Winsock calls and on
 * OpenSSL 3 loaded at run time from DLLs beside the program. SSLLibrary loads the entry points and
 * one shared client context once per process. TTCPBlockSocket connects, listens or accepts, and
 * SSLDoConnect then runs a handshake on the open socket. That handshake notes certificate problems
 * in a TSSLPeerCertificate through thread-local pointers instead of failing on them. Every wait
 * goes through qznet::WaitSocket bounded by Timeout, and send and receive loop on would-block.
 * FBuffer holds bytes read ahead by RecvString, which RecvPacket serves first; failures are kept
 * in LastError and LastErrorDesc, TLS ones as 10000 plus OpenSSL's code.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
// Before OpenSSL's headers, which take back the names this header gives its constants.
#include <wincrypt.h>

#include "platform/net/blcksock.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/net/SocketWait.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------------------------------------
// OpenSSL, loaded at run time
// ---------------------------------------------------------------------------------------------

class TSSLLibrary {
 public:
// The list of entry points, one a line (the formatter folds an X-macro list unevenly).
// clang-format off
#define QZ_SSL_FUNCS(X) \
  X(OPENSSL_init_ssl) \
  X(TLS_client_method) \
  X(SSL_CTX_new) \
  X(SSL_CTX_free) \
  X(SSL_CTX_set_verify) \
  X(SSL_CTX_ctrl) \
  X(SSL_new) \
  X(SSL_free) \
  X(SSL_set_fd) \
  X(SSL_connect) \
  X(SSL_read) \
  X(SSL_write) \
  X(SSL_shutdown) \
  X(SSL_get_error) \
  X(SSL_set_session) \
  X(SSL_get1_session) \
  X(SSL_SESSION_free) \
  X(SSL_session_reused) \
  X(SSL_ctrl) \
  X(SSL_pending) \
  X(SSL_SESSION_is_resumable) \
  X(SSL_SESSION_dup) \
  X(SSL_set_verify) \
  X(SSL_get0_param) \
  X(SSL_get1_peer_certificate)
// These are looked up in libcrypto, while the list above is looked up in libssl (see QZ_LOAD_SSL
// and QZ_LOAD_CRYPTO).
#define QZ_CRYPTO_FUNCS(X) \
  X(ERR_get_error) \
  X(ERR_error_string_n) \
  X(ERR_clear_error) \
  X(X509_STORE_new) \
  X(X509_STORE_free) \
  X(X509_STORE_add_cert) \
  X(d2i_X509) \
  X(X509_free) \
  X(X509_STORE_CTX_get_error) \
  X(X509_verify_cert_error_string) \
  X(X509_get_subject_name) \
  X(X509_get_issuer_name) \
  X(X509_NAME_print_ex) \
  X(BIO_new) \
  X(BIO_s_mem) \
  X(BIO_free) \
  X(BIO_ctrl) \
  X(X509_get0_notBefore) \
  X(X509_get0_notAfter) \
  X(ASN1_TIME_to_tm) \
  X(X509_digest) \
  X(EVP_sha256) \
  X(X509_VERIFY_PARAM_set1_host) \
  X(X509_VERIFY_PARAM_set1_ip_asc)
// clang-format on
#define QZ_DECLARE(f) decltype(&::f) f = nullptr;
  // Each name becomes a null function pointer typed as the OpenSSL header declares it, so calls
  // through l->f are checked against those declarations.
  QZ_SSL_FUNCS(QZ_DECLARE)
  QZ_CRYPTO_FUNCS(QZ_DECLARE)
#undef QZ_DECLARE
  SSL_CTX* Ctx = nullptr;
  // QZ_LOAD overwrites it for each missing entry point, so after a failed load it names the last
  // one missing.
  std::wstring Error;

  bool Load() {
#ifdef _WIN64
    const wchar_t* const crypto = L"libcrypto-3-x64.dll";
    const wchar_t* const ssl = L"libssl-3-x64.dll";
#else
    const wchar_t* const crypto = L"libcrypto-3.dll";
    const wchar_t* const ssl = L"libssl-3.dll";
#endif
    // Beside the program, never from the current folder or the path.
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe, n);
    // The trailing separator is kept, so "C:\app\viewer.exe" gives "C:\app\"; with no separator,
    // npos + 1 wraps to 0 and the folder is empty.
    dir = dir.substr(0, dir.find_last_of(L"\\/") + 1);
    HMODULE hc = LoadLibraryW((dir + crypto).c_str());
    // libssl is tried only when libcrypto, from the same folder, has loaded.
    HMODULE hs = hc ? LoadLibraryW((dir + ssl).c_str()) : nullptr;
    if (!hc || !hs) {
      Error = std::wstring(L"The OpenSSL libraries (") + ssl + L", " + crypto + L") cannot be loaded from " + dir;
      return false;
    }
    // Every entry point is looked up even after one is missing; any gap fails the load.
    bool ok = true;
#define QZ_LOAD(h, f)                                                                \
  f = reinterpret_cast<decltype(f)>(reinterpret_cast<void*>(GetProcAddress(h, #f))); \
  if (!f) {                                                                          \
    ok = false;                                                                      \
    Error = L"The OpenSSL library lacks " + std::wstring(L"" #f);                    \
  }
#define QZ_LOAD_SSL(f) QZ_LOAD(hs, f)
#define QZ_LOAD_CRYPTO(f) QZ_LOAD(hc, f)
    QZ_SSL_FUNCS(QZ_LOAD_SSL)
    QZ_CRYPTO_FUNCS(QZ_LOAD_CRYPTO)
#undef QZ_LOAD_SSL
#undef QZ_LOAD_CRYPTO
#undef QZ_LOAD
    if (!ok) return false;
    // Called before the first context is made.
    OPENSSL_init_ssl(0, nullptr);
    Ctx = SSL_CTX_new(TLS_client_method());
    if (!Ctx) {
      Error = L"OpenSSL cannot make a TLS context";
      return false;
    }
    // The default, for data connections (the FTP client holds their certificate to the one of
    // the control connection); a connection with SSLVerifyPeer sets its own check.
    SSL_CTX_set_verify(Ctx, SSL_VERIFY_NONE, nullptr);
    // A client-side cache lets SSL_get1_session return sessions that a later connection can
    // resume.
    SSL_CTX_ctrl(Ctx, SSL_CTRL_SET_SESS_CACHE_MODE, SSL_SESS_CACHE_CLIENT, nullptr);
    return true;
  }
};

// call_once makes one load per process, even across threads. After a failure every call returns
// null and copies the saved message into Error when one is given; the loaded object is never
// freed.
TSSLLibrary* SSLLibrary(std::wstring* Error) {
  static TSSLLibrary* lib = nullptr;
  static std::wstring error;
  static std::once_flag once;
  std::call_once(once, [] {
    auto* l = new TSSLLibrary();
    if (l->Load())
      lib = l;
    else
      error = l->Error;  // the half-loaded DLLs stay; the object is small
  });
  if (!lib && Error) *Error = error;
  return lib;
}

namespace {

// The problems the check of the handshake running on this thread found (set for its length).
thread_local unsigned* VerifyProblems = nullptr;
thread_local std::wstring* VerifyOther = nullptr;

// Notes every failure of the chain and lets the handshake go on: the caller decides on the
// certificate once it is known whole (the user may trust it).
int NoteVerifyFailure(int Ok, X509_STORE_CTX* Ctx) {
  // A passed check, or a handshake made without a verify scope, is accepted as it is; every return
  // is 1, so no certificate error ends the handshake.
  if (Ok || !VerifyProblems) return 1;
  TSSLLibrary* l = SSLLibrary();
  const int e = l->X509_STORE_CTX_get_error(Ctx);
  switch (e) {
    // Bits accumulate over the chain: an expired certificate from an unknown issuer sets both
    // cpUnknownIssuer and cpExpired.
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: *VerifyProblems |= cpSelfSigned; break;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: *VerifyProblems |= cpUnknownIssuer; break;
    case X509_V_ERR_CERT_HAS_EXPIRED: *VerifyProblems |= cpExpired; break;
    case X509_V_ERR_CERT_NOT_YET_VALID: *VerifyProblems |= cpNotYetValid; break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: *VerifyProblems |= cpNameMismatch; break;
    default:
      *VerifyProblems |= cpOther;
      // Only the first unmapped error gives the text, as OpenSSL's message followed by the code in
      // parentheses.
      if (VerifyOther && VerifyOther->empty()) {
        const char* t = l->X509_verify_cert_error_string(e);
        *VerifyOther = UTF8ToString(t ? t : "") + L" (" + IntToStr(e) + L")";
      }
      break;
  }
  return 1;
}

// The system's trusted roots as an OpenSSL store (null when none can be read).
X509_STORE* SystemRootStore(TSSLLibrary& l) {
  // The current user's trusted root certificates in the system store.
  HCERTSTORE root = CertOpenSystemStoreW(0, L"ROOT");
  if (!root) return nullptr;
  X509_STORE* store = l.X509_STORE_new();
  PCCERT_CONTEXT c = nullptr;
  while (store && (c = CertEnumCertificatesInStore(root, c)) != nullptr) {
    const unsigned char* p = c->pbCertEncoded;
    X509* x = l.d2i_X509(nullptr, &p, static_cast<long>(c->cbCertEncoded));
    // A certificate OpenSSL cannot parse is skipped.
    if (!x) continue;
    l.X509_STORE_add_cert(store, x);  // a duplicate is refused and harmless
    l.X509_free(x);
  }
  CertCloseStore(root, 0);
  // Clears the errors left by refused duplicates and unparsed certificates, so they do not show up
  // in a later SetSSLError text.
  l.ERR_clear_error();
  return store;
}

// Prints the name into a memory BIO; BIO_CTRL_INFO gives the length and a pointer to its bytes,
// which stay valid until the BIO is freed below.
std::wstring NameText(TSSLLibrary& l, X509_NAME* Name) {
  if (!Name) return {};
  BIO* b = l.BIO_new(l.BIO_s_mem());
  if (!b) return {};
  // RFC 2253 order (most specific first) with its text as UTF-8, not escaped.
  l.X509_NAME_print_ex(b, Name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* p = nullptr;
  const long n = l.BIO_ctrl(b, BIO_CTRL_INFO, 0, &p);
  std::wstring s = p && n > 0 ? UTF8ToString(std::string(p, static_cast<std::size_t>(n))) : std::wstring();
  l.BIO_free(b);
  return s;
}

// Formatted as year-month-day hours:minutes:seconds with "UTC"; empty when the time is missing or
// OpenSSL cannot convert it.
std::wstring TimeText(TSSLLibrary& l, const ASN1_TIME* T) {
  std::tm t{};
  if (!T || l.ASN1_TIME_to_tm(T, &t) != 1) return {};
  wchar_t buf[40];
  swprintf(buf, 40, L"%04d-%02d-%02d %02d:%02d:%02d UTC", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
           t.tm_min, t.tm_sec);
  return buf;
}

// SHA-256 gives 32 bytes, shown as 32 upper-case hex pairs joined by colons (95 characters); a
// byte 0x3F becomes "3F".
std::wstring FingerprintText(TSSLLibrary& l, X509* Cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (l.X509_digest(Cert, l.EVP_sha256(), md, &n) != 1) return {};
  static const wchar_t hex[] = L"0123456789ABCDEF";
  std::wstring s;
  for (unsigned i = 0; i < n; ++i) {
    if (i) s += L':';
    s += hex[md[i] >> 4];
    s += hex[md[i] & 15];
  }
  return s;
}

}  // namespace

// Problems are joined by ", ", so cpSelfSigned|cpExpired reads "self-signed, expired". An
// unchecked certificate with no problems reads "not checked", and a checked one with none gives an
// empty text.
std::wstring CertificateProblemsText(const TSSLPeerCertificate& C) {
  std::wstring s;
  auto add = [&s](const std::wstring& t) { s += (s.empty() ? L"" : L", ") + t; };
  if (C.Problems & cpSelfSigned) add(L"self-signed");
  if (C.Problems & cpUnknownIssuer) add(L"unknown issuer");
  if (C.Problems & cpExpired) add(L"expired");
  if (C.Problems & cpNotYetValid) add(L"not yet valid");
  if (C.Problems & cpNameMismatch) add(L"issued for another name");
  if (C.Problems & cpOther) add(C.OtherProblem.empty() ? std::wstring(L"not verifiable") : C.OtherProblem);
  if (s.empty() && !C.Checked) s = L"not checked";
  return s;
}

bool TSSLSession::Resumable() const { return FSession && SSLLibrary()->SSL_SESSION_is_resumable(FSession) == 1; }

TSSLSession::~TSSLSession() {
  if (FSession) SSLLibrary()->SSL_SESSION_free(FSession);
}

// ---------------------------------------------------------------------------------------------
// Sockets
// ---------------------------------------------------------------------------------------------

namespace {

// Winsock 2.2 is started once per process and never cleaned up; its result is not checked.
void StartWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  });
}

// The numeric form of the address, with no name look-up; empty when it cannot be converted.
std::string AddressText(const sockaddr_storage& a) {
  char host[NI_MAXHOST] = {};
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof(a), host, sizeof(host), nullptr, 0, NI_NUMERICHOST) !=
      0)
    return {};
  return host;
}

int AddressPort(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return 0;
}

}  // namespace

TTCPBlockSocket::TTCPBlockSocket() { StartWinsock(); }

TTCPBlockSocket::~TTCPBlockSocket() { CloseSocket(); }

// Always returns false, so a failing path can be written as return SetError(...).
bool TTCPBlockSocket::SetError(int Code, const std::wstring& Desc) {
  LastError = Code;
  LastErrorDesc = Desc;
  return false;
}

bool TTCPBlockSocket::SetWSAError(const wchar_t* What) {
  int e = WSAGetLastError();
  // A failure with no Winsock code is recorded as a reset connection, so LastError is never 0
  // after a failure.
  if (e == 0) e = WSAECONNRESET;
  return SetError(e, std::wstring(What) + L": " + SysErrorMessage(static_cast<std::uint32_t>(e)));
}

// The text prefers OpenSSL's queued error, then names a closed connection. The code is 10000 plus
// SSL_get_error's value, e.g. SSL_ERROR_SSL (1) gives 10001, or 10000 when there is no TLS object.
// The queue is cleared so the next failure does not report this one.
bool TTCPBlockSocket::SetSSLError(const wchar_t* What, int Ret) {
  TSSLLibrary* l = SSLLibrary();
  int e = FSSL ? l->SSL_get_error(FSSL, Ret) : 0;
  unsigned long q = l->ERR_get_error();
  std::wstring desc = std::wstring(What);
  if (q) {
    char buf[256];
    l->ERR_error_string_n(q, buf, sizeof buf);
    desc += L": " + UTF8ToString(buf);
  } else if (e == SSL_ERROR_SYSCALL || e == SSL_ERROR_ZERO_RETURN) {
    desc += L": the connection was closed";
  } else {
    desc += L" (TLS error " + IntToStr(e) + L")";
  }
  l->ERR_clear_error();
  return SetError(e ? 10000 + e : 10000, desc);
}

// A negative Ms waits for no time at all; a time-out is recorded as WSAETIMEDOUT.
bool TTCPBlockSocket::WaitFor(bool Write, int Ms) {
  const int r = qznet::WaitSocket(FSocket, Write ? qznet::TSocketWait::Write : qznet::TSocketWait::Read,
                                  static_cast<unsigned>(std::max(Ms, 0)));
  if (r == SOCKET_ERROR) return SetWSAError(L"Waiting on the connection");
  if (r == 0) return SetError(WSAETIMEDOUT, L"The connection timed out");
  return true;
}

// Tries each address that getaddrinfo returns, in order, until one connects. Each attempt is
// non-blocking and waits up to Timeout; after a total failure LastError holds the last address's
// failure.
bool TTCPBlockSocket::Connect(const std::string& Host, const std::string& Port) {
  CloseSocket();
  LastError = 0;
  LastErrorDesc.clear();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(Host.c_str(), Port.c_str(), &hints, &res) != 0 || !res)
    return SetError(WSAHOST_NOT_FOUND, L"The server \"" + UTF8ToString(Host) + L"\" cannot be found");
  bool ok = false;
  for (addrinfo* a = res; a && !ok; a = a->ai_next) {
    FSocket = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (FSocket == INVALID_SOCKET) continue;
    u_long nb = 1;
    ioctlsocket(FSocket, FIONBIO, &nb);
    int r = connect(FSocket, a->ai_addr, static_cast<int>(a->ai_addrlen));
    // WSAEWOULDBLOCK from a non-blocking connect means the connection is under way.
    if (r == 0 || WSAGetLastError() == WSAEWOULDBLOCK) {
      r = r == 0 ? 1
                 : qznet::WaitSocket(FSocket, qznet::TSocketWait::Connect, static_cast<unsigned>(std::max(Timeout, 0)));
      int err = 0;
      int len = sizeof err;
      // A ready socket may still have failed to connect; SO_ERROR tells which. A failure that
      // leaves it 0 is recorded as WSAECONNREFUSED.
      if (r > 0) getsockopt(FSocket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
      if (r > 0 && err == 0) {
        ok = true;
      } else {
        SetError(r == 0 ? WSAETIMEDOUT : (err ? err : WSAECONNREFUSED),
                 L"Connecting to " + UTF8ToString(Host) + L":" + UTF8ToString(Port) + L": " +
                     (r == 0 ? std::wstring(L"timed out")
                             : SysErrorMessage(static_cast<std::uint32_t>(err ? err : WSAECONNREFUSED))));
      }
    } else {
      SetWSAError(L"Connecting");
    }
    if (!ok) {
      closesocket(FSocket);
      FSocket = INVALID_SOCKET;
    }
  }
  freeaddrinfo(res);
  if (!ok) return false;
  LastError = 0;
  LastErrorDesc.clear();
  int one = 1;
  // Nagle's delay is turned off, so short command lines leave at once.
  setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&one), sizeof one);
  return true;
}

// The numeric IP with port "0" lets the system pick a free port, which GetLocalSinPort then
// reports; the backlog of 1 takes one incoming connection.
bool TTCPBlockSocket::Listen(const std::string& IP) {
  CloseSocket();
  LastError = 0;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  addrinfo* res = nullptr;
  if (getaddrinfo(IP.c_str(), "0", &hints, &res) != 0 || !res)
    return SetError(WSAEADDRNOTAVAIL, L"No address to listen on");
  FSocket = socket(res->ai_family, SOCK_STREAM, IPPROTO_TCP);
  bool ok = FSocket != INVALID_SOCKET && bind(FSocket, res->ai_addr, static_cast<int>(res->ai_addrlen)) == 0 &&
            listen(FSocket, 1) == 0;
  freeaddrinfo(res);
  if (!ok) {
    SetWSAError(L"Listening for the data connection");
    CloseSocket();
    return false;
  }
  return true;
}

// Waits up to this socket's Timeout for the listener to become readable, then accepts and makes
// the new socket non-blocking like the others.
bool TTCPBlockSocket::AcceptFrom(TTCPBlockSocket& Listener) {
  CloseSocket();
  LastError = 0;
  if (!Listener.WaitFor(false, Timeout))
    return SetError(Listener.LastError, L"The server did not open the data connection");
  FSocket = accept(Listener.FSocket, nullptr, nullptr);
  if (FSocket == INVALID_SOCKET) return SetWSAError(L"Accepting the data connection");
  u_long nb = 1;
  ioctlsocket(FSocket, FIONBIO, &nb);
  return true;
}

// The TLS object is freed before its socket is closed. Buffered bytes are dropped, so a reused
// socket never serves data from an earlier connection.
void TTCPBlockSocket::CloseSocket() {
  if (FSSL) {
    SSLLibrary()->SSL_free(FSSL);
    FSSL = nullptr;
  }
  if (FSocket != INVALID_SOCKET) {
    closesocket(FSocket);
    FSocket = INVALID_SOCKET;
  }
  FBuffer.clear();
}

// Needs a connected socket. On success FPeer describes the server's certificate and its problems;
// the caller decides whether to trust it. On failure the TLS object is freed and the socket is
// left open.
bool TTCPBlockSocket::SSLDoConnect(const std::string& ServerName, const TSSLSession* Reuse) {
  std::wstring why;
  TSSLLibrary* l = SSLLibrary(&why);
  if (!l) return SetError(10000, why);
  if (FSocket == INVALID_SOCKET) return SetError(WSAENOTCONN, L"TLS over a closed connection");
  FSSL = l->SSL_new(l->Ctx);
  if (!FSSL) return SetSSLError(L"TLS set-up", 0);
  l->SSL_set_fd(FSSL, static_cast<int>(FSocket));
  // Clears the certificate details of any earlier handshake.
  FPeer = TSSLPeerCertificate();
  // The server name only when it is a name (not an address).
  in6_addr a6;
  in_addr a4;
  // An IP literal is neither sent as the server name nor checked as a host name; it is matched as
  // an address below.
  const bool isAddress =
      inet_pton(AF_INET, ServerName.c_str(), &a4) == 1 || inet_pton(AF_INET6, ServerName.c_str(), &a6) == 1;
  if (!ServerName.empty() && !isAddress)
    l->SSL_ctrl(FSSL, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(ServerName.c_str()));
  unsigned problems = 0;
  std::wstring other;
  if (SSLVerifyPeer) {
    X509_STORE* roots = SystemRootStore(*l);
    if (roots) {
      // Argument 1 makes the connection take its own reference, so ours is released right away.
      l->SSL_ctrl(FSSL, SSL_CTRL_SET_VERIFY_CERT_STORE, 1, roots);  // the connection holds its own reference
      l->X509_STORE_free(roots);
    }
    X509_VERIFY_PARAM* param = l->SSL_get0_param(FSSL);
    if (isAddress)
      l->X509_VERIFY_PARAM_set1_ip_asc(param, ServerName.c_str());
    else
      l->X509_VERIFY_PARAM_set1_host(param, ServerName.c_str(), 0);
    l->SSL_set_verify(FSSL, SSL_VERIFY_PEER, NoteVerifyFailure);
  }
  // The callback runs inside SSL_connect on this thread.
  struct TVerifyScope {
    TVerifyScope(unsigned* P, std::wstring* O) {
      VerifyProblems = P;
      VerifyOther = O;
    }
    ~TVerifyScope() {
      VerifyProblems = nullptr;
      VerifyOther = nullptr;
    }
  } scope(SSLVerifyPeer ? &problems : nullptr, &other);
  // A copy is offered: a TLS 1.3 session that was offered once is not offered again by the library,
  // and every data connection of an FTP session resumes the same control connection's session.
  if (Reuse && Reuse->Get()) {
    SSL_SESSION* copy = l->SSL_SESSION_dup(Reuse->Get());
    // If the copy cannot be made, the original session is offered.
    l->SSL_set_session(FSSL, copy ? copy : Reuse->Get());
    // SSL_set_session keeps its own reference, so the copy is released here.
    if (copy) l->SSL_SESSION_free(copy);
  }
  // On a non-blocking socket, SSL_connect asks to be called again after the socket can read or
  // write; each such wait is bounded by Timeout.
  for (;;) {
    int r = l->SSL_connect(FSSL);
    if (r == 1) break;
    int e = l->SSL_get_error(FSSL, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(e == SSL_ERROR_WANT_WRITE, Timeout)) {
        l->SSL_free(FSSL);
        FSSL = nullptr;
        return false;
      }
      continue;
    }
    SetSSLError(L"TLS handshake", r);
    l->SSL_free(FSSL);
    FSSL = nullptr;
    return false;
  }
  // The get1 call gives a counted reference, released once the fields are read.
  X509* cert = l->SSL_get1_peer_certificate(FSSL);
  if (cert) {
    FPeer.Subject = NameText(*l, l->X509_get_subject_name(cert));
    FPeer.Issuer = NameText(*l, l->X509_get_issuer_name(cert));
    FPeer.ValidFrom = TimeText(*l, l->X509_get0_notBefore(cert));
    FPeer.ValidTo = TimeText(*l, l->X509_get0_notAfter(cert));
    FPeer.Fingerprint = FingerprintText(*l, cert);
    l->X509_free(cert);
  }
  // A resumed session brings no certificate to check: it is the one of the session's first
  // handshake.
  FPeer.Checked = SSLVerifyPeer && l->SSL_session_reused(FSSL) != 1;
  // A certificate that was not checked reports no problems, even if the callback noted some.
  FPeer.Problems = FPeer.Checked ? problems : 0;
  // A checked handshake that produced no certificate counts as a problem.
  if (!cert && FPeer.Checked) FPeer.Problems |= cpOther;
  FPeer.OtherProblem = other;
  l->ERR_clear_error();
  return true;
}

// Sessions obtained here carry their own reference, which the returned TSSLSession releases in its
// destructor.
bool TTCPBlockSocket::SSLSessionReused() const { return FSSL && SSLLibrary()->SSL_session_reused(FSSL) == 1; }

std::unique_ptr<TSSLSession> TTCPBlockSocket::SSLGetSession() const {
  if (!FSSL) return nullptr;
  SSL_SESSION* s = SSLLibrary()->SSL_get1_session(FSSL);
  return s ? std::make_unique<TSSLSession>(s) : nullptr;
}

// Sends a close notify and drops TLS; the TCP socket stays open, so anything sent or read
// afterwards on it is plain.
void TTCPBlockSocket::SSLShutdown() {
  if (!FSSL) return;
  TSSLLibrary* l = SSLLibrary();
  // One close notify is enough; the peer's answer is not waited for.
  l->SSL_shutdown(FSSL);
  l->SSL_free(FSSL);
  FSSL = nullptr;
}

// Sends in chunks of SendMaxChunk, or 64 KiB when that is not positive. A partial write moves on
// by what was written, and OnStatus sees each written amount; would-block waits up to Timeout on
// each retry.
bool TTCPBlockSocket::SendBuffer(const void* Data, int Len) {
  if (FSocket == INVALID_SOCKET) return SetError(WSAENOTCONN, L"The connection is closed");
  const char* p = static_cast<const char*>(Data);
  int chunk = SendMaxChunk > 0 ? SendMaxChunk : 65536;
  while (Len > 0) {
    int n = Len < chunk ? Len : chunk;
    int r;
    if (FSSL) {
      TSSLLibrary* l = SSLLibrary();
      r = l->SSL_write(FSSL, p, n);
      if (r <= 0) {
        int e = l->SSL_get_error(FSSL, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
          if (!WaitFor(e == SSL_ERROR_WANT_WRITE, Timeout)) return false;
          continue;
        }
        return SetSSLError(L"Sending", r);
      }
    } else {
      r = send(FSocket, p, n, 0);
      if (r == SOCKET_ERROR) {
        if (WSAGetLastError() == WSAEWOULDBLOCK) {
          if (!WaitFor(true, Timeout)) return false;
          continue;
        }
        return SetWSAError(L"Sending");
      }
    }
    p += r;
    Len -= r;
    if (OnStatus) OnStatus(HR_WriteCount, r);
  }
  return true;
}

// Buffered read-ahead is served first, on its own, so one call never mixes buffered and fresh
// bytes. 0 means the peer ended the data, -1 a failure or a time-out recorded in LastError.
int TTCPBlockSocket::RecvPacket(void* Data, int Len) {
  if (FSocket == INVALID_SOCKET) {
    SetError(WSAENOTCONN, L"The connection is closed");
    return -1;
  }
  int r;
  if (!FBuffer.empty()) {
    r = static_cast<int>(FBuffer.size()) < Len ? static_cast<int>(FBuffer.size()) : Len;
    std::memcpy(Data, FBuffer.data(), static_cast<std::size_t>(r));
    FBuffer.erase(0, static_cast<std::size_t>(r));
  } else {
    r = RecvRaw(Data, Len);
  }
  if (r > 0 && OnStatus) OnStatus(HR_ReadCount, r);
  return r;
}

// Returns bytes read, 0 for an orderly end, or -1 with LastError set; a TLS read that needs the
// socket to write first waits for writability.
int TTCPBlockSocket::RecvRaw(void* Data, int Len) {
  for (;;) {
    int r;
    if (FSSL) {
      TSSLLibrary* l = SSLLibrary();
      r = l->SSL_read(FSSL, Data, Len);
      if (r <= 0) {
        int e = l->SSL_get_error(FSSL, r);
        if (e == SSL_ERROR_ZERO_RETURN) return 0;
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
          if (!WaitFor(e == SSL_ERROR_WANT_WRITE, Timeout)) return -1;
          continue;
        }
        // A peer that closes without a close notify ends the data the same way.
        if (e == SSL_ERROR_SYSCALL && l->ERR_get_error() == 0) return 0;
        SetSSLError(L"Receiving", r);
        return -1;
      }
    } else {
      r = recv(FSocket, static_cast<char*>(Data), Len, 0);
      if (r == SOCKET_ERROR) {
        if (WSAGetLastError() == WSAEWOULDBLOCK) {
          if (!WaitFor(false, Timeout)) return -1;
          continue;
        }
        SetWSAError(L"Receiving");
        return -1;
      }
    }
    return r;
  }
}

// A line ends at LF, and a CR before it is dropped; any bytes after the LF stay in FBuffer for the
// next RecvString or RecvPacket. With MaxLen 10, "abcdefghijk\n" fails because its LF is at offset
// 11.
bool TTCPBlockSocket::RecvString(std::string& Line, std::size_t MaxLen) {
  Line.clear();
  for (;;) {
    std::size_t lf = FBuffer.find('\n');
    if (lf != std::string::npos) {
      if (lf > MaxLen) return SetError(WSAEMSGSIZE, L"The server sent a line that is too long");
      Line = FBuffer.substr(0, lf);
      FBuffer.erase(0, lf + 1);
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      return true;
    }
    if (FBuffer.size() > MaxLen) return SetError(WSAEMSGSIZE, L"The server sent a line that is too long");
    char buf[4096];
    // Straight from the connection (what is buffered is already in FBuffer), and without the
    // status hook: lines are the control channel's, not data.
    if (FSocket == INVALID_SOCKET) return SetError(WSAENOTCONN, L"The connection is closed");
    int r = RecvRaw(buf, sizeof buf);
    if (r < 0) return false;
    if (r == 0) return SetError(WSAECONNRESET, L"The server closed the connection");
    FBuffer.append(buf, static_cast<std::size_t>(r));
  }
}

// Bytes in FBuffer, or decrypted bytes held inside OpenSSL, are invisible to select, so they count
// as readable first. LastError is restored, so a plain time-out here is not recorded as a failure.
bool TTCPBlockSocket::CanRead(int Ms) {
  if (FSocket == INVALID_SOCKET) return false;
  if (!FBuffer.empty()) return true;
  if (FSSL && SSLLibrary()->SSL_pending(FSSL) > 0) return true;
  int saved = LastError;
  std::wstring desc = LastErrorDesc;
  bool r = WaitFor(false, Ms);
  LastError = saved;
  LastErrorDesc = desc;
  return r;
}

// Gives an empty text when the socket is not open or has no local address.
std::string TTCPBlockSocket::GetLocalSinIP() const {
  sockaddr_storage a{};
  int len = sizeof a;
  if (getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
  return AddressText(a);
}

// Gives 0 when the socket has no local address; after Listen it is the port the system picked.
int TTCPBlockSocket::GetLocalSinPort() const {
  sockaddr_storage a{};
  int len = sizeof a;
  if (getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return AddressPort(a);
}

// Gives an empty text when there is no connected peer.
std::string TTCPBlockSocket::GetRemoteSinIP() const {
  sockaddr_storage a{};
  int len = sizeof a;
  if (getpeername(FSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
  return AddressText(a);
}
