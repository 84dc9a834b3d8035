#pragma once
// An FTP client over the blocking sockets: login (plain, explicit TLS with "AUTH TLS", or TLS
// from the first byte), commands with their replies, passive and active data connections (with
// TLS resuming the control connection's session when the control connection is secured), listings
// into a TFTPList, and transfers between a data connection and a stream.
//
// Texts are bytes: the caller chooses their encoding (paths are sent as given). Every reply line
// and every command is passed to OnStatus. Replies are read strictly: a line that does not start
// with a three-digit code, an over-long line or reply, a timeout or a closed connection fails the
// command (ResultCode 0, the reason in ResultString and in the socket's LastErrorDesc), and a
// passive data address other than the server's own is refused, so a server cannot point the
// client at another host.
// <windows.h> first, so that DeleteFile means the same member in every unit that sees this class
// (the header defines it as a macro).
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/blcksock.h"
#include "platform/net/ftplist.h"
#include "platform/rtl/Classes.h"

class TFTPSend {
 public:
  TFTPSend();
  virtual ~TFTPSend();
  TFTPSend(const TFTPSend&) = delete;
  TFTPSend& operator=(const TFTPSend&) = delete;

  std::string TargetHost, TargetPort = "21", UserName, Password;
  int Timeout = 60000;   // milliseconds
  bool FullSSL = false;  // TLS from the first byte
  bool AutoTLS = false;  // "AUTH TLS" after connecting
  bool PassiveMode = true;
  bool BinaryMode = true;
  bool DirectFile = false;  // kept for callers; transfers always go through streams
  bool CanResume = false;   // set at login when the server accepts "REST"
  bool UseMLSDList = false;
  // Every command sent (Response false) and every reply line received (Response true).
  std::function<void(bool Response, const std::string& Value)> OnStatus;
  // The control connection's certificate failed the check (chain, dates or name): true to go on
  // with it. Without a handler such a server is refused. Data connections must present the
  // certificate the control connection was accepted with.
  std::function<bool(const TSSLPeerCertificate& Certificate)> OnCertificate;
  // Whether the last login stopped because the server's certificate was not accepted.
  bool CertificateRefused() const { return FCertificateRefused; }

  TTCPBlockSocket Sock;   // control connection
  TTCPBlockSocket DSock;  // data connection
  TFTPList FtpList;

  int ResultCode = 0;
  std::string ResultString;             // the last reply, its lines joined by CR LF
  std::vector<std::string> FullResult;  // the last reply's lines
  // Why the last operation failed when no reply says it (connection, TLS, refused address).
  std::wstring LastErrorText() const;

  bool Login();
  bool Logout();
  bool NoOp();
  // Sends Value and reads the reply; the code (0 when no valid reply came).
  int FTPCommand(const std::string& Value);
  bool ChangeWorkingDir(const std::string& Directory);
  bool ChangeToParentDir();
  std::string GetCurrentDir();
  // Lists Directory (empty: the current folder) into FtpList (MLSD when UseMLSDList); NameList
  // asks for names only (NLST).
  bool List(const std::string& Directory, bool NameList);
  bool RenameFile(const std::string& OldName, const std::string& NewName);
  bool DeleteFile(const std::string& FileName);
  bool DeleteDir(const std::string& Directory);
  bool CreateDir(const std::string& Directory);
  // The size the server gives ("SIZE"), -1 when it gives none.
  std::int64_t FileSize(const std::string& FileName);
  // Ends the running transfer: "ABOR" and the data connection closed.
  void Abort();
  bool Aborted() const { return FAborted; }

 protected:
  // Prepares the data connection (PASV or PORT) before a transfer command.
  bool DataSocket();
  // After the transfer command's 1xx reply: connects or accepts, then TLS when the control
  // connection is secured.
  bool DataConnect();
  // Reads the data connection to its end into Dest, then the command's final reply.
  bool DataRead(TStream& Dest);
  // Writes Source from its position to its end, then closes and reads the final reply.
  bool DataWrite(TStream& Source);
  // Sends a transfer command; true once its 1xx reply came and the data connection stands.
  // FinalAtOnce tells whether the command was answered at once with a final 2xx reply.
  bool StartTransfer(const std::string& Command, bool* FinalAtOnce = nullptr);
  // After the data: the final reply (2xx, else NotTaken), or the abort when one was asked.
  bool EndTransfer(bool Ok, const wchar_t* NotTaken);
  bool ReadResult();
  // Reads the replies that follow an ABOR.
  void DrainAbortReplies();
  bool Connect();
  bool Auth();
  // The control connection's TLS handshake with the check of the server's certificate.
  bool SecureControl();
  bool Fail(const std::wstring& Why);

  std::string FDataIP, FDataPort;
  TTCPBlockSocket FListener;  // active mode
  std::unique_ptr<TSSLSession> FSession;
  bool FDataProtected = false;
  bool FAborted = false;
  bool FCertificateRefused = false;
  std::wstring FServerFingerprint;  // of the control connection's accepted certificate
  std::wstring FLastError;
};
