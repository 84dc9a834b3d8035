#pragma once
// Blocking TCP sockets over Winsock with optional TLS through OpenSSL, which is loaded at run time
// from the DLLs beside the program ("libssl-3-x64.dll" and "libcrypto-3-x64.dll"; without "-x64"
// in the 32-bit build): what the FTP client needs of a socket layer. Every wait is bounded by
// Timeout; a failure leaves LastError (not 0) and LastErrorDesc, never an exception.
//
// TLS: SSLDoConnect does the client handshake over the connected socket. With SSLVerifyPeer the
// server's chain is checked against the system's trusted roots (the Windows "ROOT" store, read
// again for every such handshake) and its name against the name connected to; the handshake
// then goes on whatever the check found, and SSLPeer() tells the caller, who decides (FTP
// servers often present self-signed certificates the user chooses to trust). A session taken from
// one connection (SSLGetSession) can be offered on another, as FTPS servers that require the data
// connections to resume the control connection's session expect.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct ssl_st;
struct ssl_session_st;

// What the check of a server's certificate found (bits of TSSLPeerCertificate::Problems).
enum TSSLCertProblem : unsigned {
  cpSelfSigned = 1,     // signed by itself and not among the trusted roots
  cpUnknownIssuer = 2,  // its chain does not end at a trusted root
  cpExpired = 4,
  cpNotYetValid = 8,
  cpNameMismatch = 16,  // issued for another name than the server's
  cpOther = 32          // another failure of the chain (OtherProblem says which)
};

// The server's certificate as the user is shown it, and the outcome of its check.
struct TSSLPeerCertificate {
  std::wstring Subject, Issuer;     // distinguished names, most specific part first
  std::wstring ValidFrom, ValidTo;  // "yyyy-mm-dd hh:nn:ss UTC"
  std::wstring Fingerprint;         // SHA-256 of the DER form: 32 hexadecimal pairs with ":"
  unsigned Problems = 0;            // TSSLCertProblem bits; 0 when the check passed
  std::wstring OtherProblem;        // the library's text of a cpOther failure
  bool Checked = false;             // whether the chain and name were checked at all
  bool Trusted() const { return Checked && Problems == 0 && !Fingerprint.empty(); }
};

// The problems of a check as text for logs ("self-signed, expired"); empty when none.
std::wstring CertificateProblemsText(const TSSLPeerCertificate& Certificate);

// Why OnStatus is called.
enum THookSocketReason { HR_ReadCount, HR_WriteCount };

// The OpenSSL functions the sockets use, loaded once per process.
class TSSLLibrary;
// The loaded library, or null when it cannot be loaded (Error then says why).
TSSLLibrary* SSLLibrary(std::wstring* Error = nullptr);

// A TLS session of a connection, to be offered by another; freed with the object.
class TSSLSession {
 public:
  explicit TSSLSession(ssl_session_st* S) : FSession(S) {}
  ~TSSLSession();
  TSSLSession(const TSSLSession&) = delete;
  TSSLSession& operator=(const TSSLSession&) = delete;
  ssl_session_st* Get() const { return FSession; }
  // Whether the session can be offered (a TLS 1.3 one only once its ticket arrived).
  bool Resumable() const;

 private:
  ssl_session_st* FSession;
};

class TTCPBlockSocket {
 public:
  TTCPBlockSocket();
  ~TTCPBlockSocket();
  TTCPBlockSocket(const TTCPBlockSocket&) = delete;
  TTCPBlockSocket& operator=(const TTCPBlockSocket&) = delete;

  int Timeout = 60000;       // milliseconds, for every connect, send and receive
  int SendMaxChunk = 65536;  // at most this many bytes per send
  // Called with the byte count of every receive and send (HR_ReadCount, HR_WriteCount).
  std::function<void(THookSocketReason Reason, std::int64_t Value)> OnStatus;

  int LastError = 0;
  std::wstring LastErrorDesc;

  bool Connect(const std::string& Host, const std::string& Port);
  // Listens on IP (any port); GetLocalSinPort tells which.
  bool Listen(const std::string& IP);
  // Waits (Timeout) for one connection on the listening socket Listener and takes it.
  bool AcceptFrom(TTCPBlockSocket& Listener);
  void CloseSocket();
  bool Connected() const { return FSocket != NoSocket; }

  // Whether SSLDoConnect checks the server's chain and name (SSLPeer().Checked).
  bool SSLVerifyPeer = false;
  bool SSLDoConnect(const std::string& ServerName, const TSSLSession* Reuse = nullptr);
  bool SSLActive() const { return FSSL != nullptr; }
  // The server's certificate of the last handshake (its fingerprint always; the check's outcome
  // with SSLVerifyPeer).
  const TSSLPeerCertificate& SSLPeer() const { return FPeer; }
  bool SSLSessionReused() const;
  std::unique_ptr<TSSLSession> SSLGetSession() const;
  // Ends TLS (close notify) but keeps the socket.
  void SSLShutdown();

  // All of Data, in chunks of SendMaxChunk; false on failure.
  bool SendBuffer(const void* Data, int Len);
  bool SendString(const std::string& S) { return SendBuffer(S.data(), static_cast<int>(S.size())); }
  // Some bytes (up to Len): the count, 0 when the peer closed the connection, -1 on failure.
  int RecvPacket(void* Data, int Len);
  // One line without its CR LF; false on failure, timeout, closed connection, or a line longer
  // than MaxLen (a peer must not make us hold unbounded text).
  bool RecvString(std::string& Line, std::size_t MaxLen = 8192);
  // Whether data can be read within Ms milliseconds.
  bool CanRead(int Ms);

  std::string GetLocalSinIP() const;
  int GetLocalSinPort() const;
  std::string GetRemoteSinIP() const;

 private:
  bool SetError(int Code, const std::wstring& Desc);
  bool SetWSAError(const wchar_t* What);
  bool SetSSLError(const wchar_t* What, int Ret);
  bool WaitFor(bool Write, int Ms);
  // Bytes from the connection itself (not FBuffer): the count, 0 at its end, -1 on failure.
  int RecvRaw(void* Data, int Len);
  // The Winsock SOCKET (kept as its integer type, so that this header needs no Winsock headers).
  static constexpr std::uintptr_t NoSocket = ~std::uintptr_t(0);
  std::uintptr_t FSocket = NoSocket;
  ssl_st* FSSL = nullptr;
  TSSLPeerCertificate FPeer;
  // Bytes received beyond the last line handed out by RecvString.
  std::string FBuffer;
};
