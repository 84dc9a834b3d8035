/*
 * Drives an FTP client dialogue over a control socket (Sock) and a data socket (DSock), or, in
 * active mode, a listener the server connects back to. Every command goes through FTPCommand,
 * which sends one line and reads the whole reply with ReadResult into ResultCode, ResultString and
 * FullResult; failures leave a message in FLastError through Fail. Login runs Connect, Auth,
 * USER/PASS and the TLS and type setup in that order. A transfer needs DataSocket before its
 * command, then StartTransfer to send it and open the data path, then DataRead or DataWrite, both
 * of which end in EndTransfer. List follows that path into a bounded memory sink and hands the
 * lines to FtpList.
 */
#include "platform/net/ftpsend.h"

#include <cstring>

#include "platform/rtl/SysUtils.h"

namespace {

// Bound on the lines of one multi-line reply; past it ReadResult closes the control connection.
constexpr std::size_t MaxReplyLines = 10000;
// Bound on a listing held in memory by List: 256 shifted left by 20, that is 256 MiB.
constexpr std::size_t MaxListingBytes = 256u << 20;

bool IsReplyDigit(char c) { return c >= '0' && c <= '9'; }

// "(h1,h2,h3,h4,p1,p2)" somewhere in a 227 reply.
bool ParsePASV(const std::string& Reply, std::string& IP, std::string& Port) {
  // Skips the text before the reply code and then the code itself, so that "227" is never taken as
  // the first number.
  std::size_t i = 0;
  while (i < Reply.size() && !IsReplyDigit(Reply[i])) ++i;
  // Skip the reply code itself.
  while (i < Reply.size() && IsReplyDigit(Reply[i])) ++i;
  while (i < Reply.size()) {
    while (i < Reply.size() && !IsReplyDigit(Reply[i])) ++i;
    int v[6];
    int k = 0;
    std::size_t j = i;
    while (k < 6 && j < Reply.size()) {
      if (!IsReplyDigit(Reply[j])) break;
      int n = 0, len = 0;
      while (j < Reply.size() && IsReplyDigit(Reply[j]) && len < 4) n = n * 10 + (Reply[j++] - '0'), ++len;
      if (n > 255) break;
      v[k++] = n;
      if (k < 6) {
        if (j >= Reply.size() || Reply[j] != ',') break;
        ++j;
      }
    }
    if (k == 6) {
      IP = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
      Port = std::to_string(v[4] * 256 + v[5]);
      return true;
    }
    // A failed try has read at least one digit, so j is past i and the search always moves on; the
    // character that ended the try is skipped.
    i = j + 1;
  }
  return false;
}

// A reply as a message quotes it: printable ASCII, anything else as "?", at most 200 characters.
std::wstring Quoted(const std::string& Reply) {
  // Used in the PASV failure messages, so that the reply's control bytes and length cannot spill
  // into them; past 200 characters the quote ends in "...".
  std::wstring q = L"\"";
  for (std::size_t i = 0; i < Reply.size() && i < 200; ++i) {
    const char c = Reply[i];
    q += c >= ' ' && c < 0x7F ? static_cast<wchar_t>(c) : L'?';
  }
  return q + (Reply.size() > 200 ? L"...\"" : L"\"");
}

// "(|||port|)" of a 229 reply.
bool ParseEPSV(const std::string& Reply, std::string& Port) {
  // The delimiter is whichever character follows "(". It must appear three times before the port
  // and once after it. For example, "(|||6446|)" gives 6446. Ports of 0 or above 65535, and more
  // than six digits, are refused.
  std::size_t open = Reply.find('(');
  if (open == std::string::npos || open + 4 >= Reply.size()) return false;
  char d = Reply[open + 1];
  if (Reply[open + 2] != d || Reply[open + 3] != d) return false;
  std::size_t j = open + 4;
  int n = 0, len = 0;
  while (j < Reply.size() && IsReplyDigit(Reply[j]) && len < 6) n = n * 10 + (Reply[j++] - '0'), ++len;
  if (len == 0 || n <= 0 || n > 65535 || j >= Reply.size() || Reply[j] != d) return false;
  Port = std::to_string(n);
  return true;
}

}  // namespace

TFTPSend::TFTPSend() = default;

TFTPSend::~TFTPSend() {
  DSock.CloseSocket();
  Sock.CloseSocket();
}

std::wstring TFTPSend::LastErrorText() const { return FLastError; }

bool TFTPSend::Fail(const std::wstring& Why) {
  FLastError = Why;
  return false;
}

// Clears the previous reply first, so a failure never leaves a stale code behind. The first line
// must start with three digits and then a space, a hyphen or nothing. A hyphen opens a multi-line
// reply, which ends at a line holding the same code and a space, or the bare code. Each line goes
// to OnStatus as it arrives; ResultString ends up as all lines joined by CRLF.
bool TFTPSend::ReadResult() {
  ResultCode = 0;
  ResultString.clear();
  FullResult.clear();
  std::string line;
  if (!Sock.RecvString(line)) {
    ResultString = UTF8Encode(Sock.LastErrorDesc);
    return Fail(Sock.LastErrorDesc);
  }
  FullResult.push_back(line);
  if (OnStatus) OnStatus(true, line);
  if (line.size() < 3 || !IsReplyDigit(line[0]) || !IsReplyDigit(line[1]) || !IsReplyDigit(line[2]) ||
      (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
    Sock.CloseSocket();  // the dialogue cannot be resynchronised
    ResultString = line;
    return Fail(L"The server sent a malformed reply");
  }
  const std::string code = line.substr(0, 3);
  if (line.size() > 3 && line[3] == '-') {
    for (;;) {
      if (FullResult.size() >= MaxReplyLines) {
        Sock.CloseSocket();
        return Fail(L"The server sent a reply that is too long");
      }
      if (!Sock.RecvString(line)) {
        ResultString = UTF8Encode(Sock.LastErrorDesc);
        return Fail(Sock.LastErrorDesc);
      }
      FullResult.push_back(line);
      if (OnStatus) OnStatus(true, line);
      if (line.size() >= 4 && line.compare(0, 3, code) == 0 && line[3] == ' ') break;
      if (line.size() == 3 && line == code) break;
    }
  }
  // code is three checked digits here, so stoi cannot throw.
  ResultCode = std::stoi(code);
  for (std::size_t i = 0; i < FullResult.size(); ++i) {
    if (i) ResultString += "\r\n";
    ResultString += FullResult[i];
  }
  FLastError.clear();
  return true;
}

// Returns the reply code, or 0 when the command was not sent or no reply was read; ResultString
// and FLastError then say why.
int TFTPSend::FTPCommand(const std::string& Value) {
  if (!Sock.Connected()) {
    ResultCode = 0;
    ResultString = "Not connected";
    Fail(L"Not connected to the server");
    return 0;
  }
  // A command is one line: a CR or LF inside it would smuggle in a second command.
  if (Value.find_first_of("\r\n") != std::string::npos) {
    ResultCode = 0;
    ResultString = "Invalid command";
    Fail(L"A name holding a line break cannot be sent to the server");
    return 0;
  }
  if (OnStatus) OnStatus(false, Value);
  if (!Sock.SendString(Value + "\r\n")) {
    ResultCode = 0;
    ResultString = UTF8Encode(Sock.LastErrorDesc);
    Fail(Sock.LastErrorDesc);
    return 0;
  }
  ReadResult();
  return ResultCode;
}

// Resets what an earlier session left behind (data protection, certificate refusal, fingerprint,
// cached TLS session) before connecting, on port 21 when TargetPort is empty. With FullSSL the
// handshake comes before the greeting is read.
bool TFTPSend::Connect() {
  Sock.Timeout = Timeout;
  DSock.Timeout = Timeout;
  FListener.Timeout = Timeout;
  FDataProtected = false;
  FCertificateRefused = false;
  FServerFingerprint.clear();
  FSession.reset();
  if (!Sock.Connect(TargetHost, TargetPort.empty() ? "21" : TargetPort)) return Fail(Sock.LastErrorDesc);
  if (FullSSL && !SecureControl()) return false;
  return true;
}

// A certificate that is not trusted passes only when OnCertificate returns true. The accepted
// certificate's fingerprint is kept, so that DataConnect can demand the same one on the data path.
bool TFTPSend::SecureControl() {
  Sock.SSLVerifyPeer = true;
  if (!Sock.SSLDoConnect(TargetHost)) {
    Fail(Sock.LastErrorDesc);
    Sock.CloseSocket();
    return false;
  }
  const TSSLPeerCertificate& c = Sock.SSLPeer();
  if (!c.Trusted() && !(OnCertificate && OnCertificate(c))) {
    FCertificateRefused = true;
    Fail(L"The server's certificate was not accepted (" + CertificateProblemsText(c) + L")");
    Sock.CloseSocket();
    return false;
  }
  FServerFingerprint = c.Fingerprint;
  return true;
}

// Reads the greeting, passing over 1xx preliminary replies until a final one; anything but 2xx
// refuses. With AutoTLS on a plain connection, AUTH TLS must get 234 before the handshake starts.
bool TFTPSend::Auth() {
  if (!ReadResult()) return false;
  while (ResultCode / 100 == 1)
    if (!ReadResult()) return false;
  if (ResultCode / 100 != 2) return Fail(L"The server refused the connection");
  if (AutoTLS && !FullSSL) {
    if (FTPCommand("AUTH TLS") != 234) return Fail(L"The server does not offer TLS (AUTH TLS)");
    if (!SecureControl()) return false;
  }
  return true;
}

// USER may log in alone (230, or 202) or ask for PASS with 331. On a TLS control connection, PBSZ
// 0 and PROT P ask for protected data connections, and FDataProtected records whether PROT P got a
// 2xx. CanResume is true only when REST 0 gets 350.
bool TFTPSend::Login() {
  ResultCode = 0;
  ResultString.clear();
  FAborted = false;
  if (!Connect()) {
    ResultString = UTF8Encode(FLastError);
    return false;
  }
  if (!Auth()) {
    // A reply that refused keeps its own text; only when none was read does the error message fill
    // ResultString.
    if (ResultString.empty()) ResultString = UTF8Encode(FLastError);
    Sock.CloseSocket();
    return false;
  }
  int r = FTPCommand("USER " + UserName);
  if (r == 331) r = FTPCommand("PASS " + Password);
  if (r != 230 && r != 202) {
    if (FLastError.empty()) FLastError = L"The server refused the login";
    Sock.CloseSocket();
    return false;
  }
  if (Sock.SSLActive()) {
    FTPCommand("PBSZ 0");
    FDataProtected = FTPCommand("PROT P") / 100 == 2;
  }
  // Servers refuse restarts in ASCII mode: the transfer type goes first.
  FTPCommand(BinaryMode ? "TYPE I" : "TYPE A");
  CanResume = FTPCommand("REST 0") == 350;
  return true;
}

// The sockets are closed whatever QUIT gets; the result only says whether the reply was 2xx.
bool TFTPSend::Logout() {
  bool ok = FTPCommand("QUIT") / 100 == 2;
  DSock.CloseSocket();
  FListener.CloseSocket();
  Sock.CloseSocket();
  return ok;
}

bool TFTPSend::NoOp() { return FTPCommand("NOOP") / 100 == 2; }

bool TFTPSend::ChangeWorkingDir(const std::string& Directory) { return FTPCommand("CWD " + Directory) / 100 == 2; }

bool TFTPSend::ChangeToParentDir() { return FTPCommand("CDUP") / 100 == 2; }

// Reads from the first quote to the next single quote; a doubled quote is one quote of the name.
// For example, 257 "/a""b" gives /a"b. No closing quote, or a reply other than 257, gives an empty
// string.
std::string TFTPSend::GetCurrentDir() {
  if (FTPCommand("PWD") != 257) return {};
  // 257 "folder" text; a quote inside the name is doubled.
  const std::string& s = FullResult.empty() ? ResultString : FullResult.back();
  std::size_t q = s.find('"');
  if (q == std::string::npos) return {};
  std::string dir;
  for (std::size_t i = q + 1; i < s.size(); ++i) {
    if (s[i] == '"') {
      if (i + 1 < s.size() && s[i + 1] == '"') {
        dir += '"';
        ++i;
        continue;
      }
      return dir;
    }
    dir += s[i];
  }
  return {};
}

// RNTO is sent only after RNFR got a 3xx intermediate reply.
bool TFTPSend::RenameFile(const std::string& OldName, const std::string& NewName) {
  if (FTPCommand("RNFR " + OldName) / 100 != 3) return false;
  return FTPCommand("RNTO " + NewName) / 100 == 2;
}

bool TFTPSend::DeleteFile(const std::string& FileName) { return FTPCommand("DELE " + FileName) / 100 == 2; }

bool TFTPSend::DeleteDir(const std::string& Directory) { return FTPCommand("RMD " + Directory) / 100 == 2; }

bool TFTPSend::CreateDir(const std::string& Directory) { return FTPCommand("MKD " + Directory) / 100 == 2; }

// Takes the digits after the first space of the reply, at most 18 of them, so the value cannot
// overflow; "213 1048576" gives 1048576. -1 means no 2xx reply or no digits.
std::int64_t TFTPSend::FileSize(const std::string& FileName) {
  if (FTPCommand("SIZE " + FileName) / 100 != 2) return -1;
  std::size_t sp = ResultString.find(' ');
  if (sp == std::string::npos) return -1;
  std::int64_t v = 0;
  std::size_t i = sp + 1, len = 0;
  while (i < ResultString.size() && IsReplyDigit(ResultString[i]) && len < 18)
    v = v * 10 + (ResultString[i++] - '0'), ++len;
  return len ? v : -1;
}

// Runs before the transfer command. A control address holding a colon (IPv6) selects EPSV or EPRT,
// otherwise PASV or PORT. In passive mode the data socket connects at once, and PASV must name the
// control connection's own address and a nonzero port. In active mode it listens on the control
// connection's local address and sends that port.
bool TFTPSend::DataSocket() {
  DSock.CloseSocket();
  FListener.CloseSocket();
  FAborted = false;
  const std::string serverIP = Sock.GetRemoteSinIP();
  const bool v6 = serverIP.find(':') != std::string::npos;
  if (PassiveMode) {
    if (v6) {
      if (FTPCommand("EPSV") != 229 || !ParseEPSV(ResultString, FDataPort))
        return Fail(L"The server refused a passive data connection (EPSV)");
      // EPSV names only a port; the host is the control connection's peer.
      FDataIP = serverIP;
    } else {
      if (FTPCommand("PASV") != 227) return Fail(L"The server refused a passive data connection (PASV)");
      // What the server asked for, and why it is not done, so that the user can tell a broken
      // or hostile server from a network fault.
      const std::wstring asked = L"The server answered PASV with " + Quoted(ResultString);
      if (!ParsePASV(ResultString, FDataIP, FDataPort))
        return Fail(asked + L", which names no data address and port; no data connection was made");
      const std::wstring where = UTF8ToString(FDataIP) + L" port " + UTF8ToString(FDataPort);
      if (FDataIP == "0.0.0.0")
        return Fail(asked + L": a data connection to " + where +
                    L", which is no address to connect to; no data connection was made");
      if (FDataPort == "0")
        return Fail(asked + L": a data connection to " + where + L", which is no port; no data connection was made");
      if (FDataIP != serverIP)
        return Fail(asked + L": a data connection to " + where + L", an address other than the server's own (" +
                    UTF8ToString(serverIP) +
                    L"); it is refused, so that a server cannot send the client's connections to another host");
    }
    if (!DSock.Connect(FDataIP, FDataPort)) return Fail(DSock.LastErrorDesc);
    return true;
  }
  const std::string localIP = Sock.GetLocalSinIP();
  if (!FListener.Listen(localIP)) return Fail(FListener.LastErrorDesc);
  const int port = FListener.GetLocalSinPort();
  std::string cmd;
  if (v6) {
    cmd = "EPRT |2|" + localIP + "|" + std::to_string(port) + "|";
  } else {
    cmd = "PORT " + localIP + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
    for (char& c : cmd)
      if (c == '.') c = ',';
  }
  if (FTPCommand(cmd) / 100 != 2) {
    FListener.CloseSocket();
    return Fail(L"The server refused an active data connection");
  }
  return true;
}

// Runs once the transfer command got its preliminary reply. In active mode one incoming connection
// is accepted, the listener is closed, and a peer at another address than the control connection's
// is refused.
bool TFTPSend::DataConnect() {
  if (!PassiveMode) {
    bool ok = DSock.AcceptFrom(FListener);
    FListener.CloseSocket();
    if (!ok) return Fail(DSock.LastErrorDesc);
    if (DSock.GetRemoteSinIP() != Sock.GetRemoteSinIP()) {
      DSock.CloseSocket();
      return Fail(L"A data connection came from an address other than the server's; the transfer is refused");
    }
  }
  if (FDataProtected) {
    // Servers commonly require the data connection to resume the control connection's session.
    // Taken once it can be resumed (a TLS 1.3 ticket arrives after the handshake), then kept.
    if (!FSession || !FSession->Resumable()) FSession = Sock.SSLGetSession();
    if (!DSock.SSLDoConnect(TargetHost, FSession.get())) {
      Fail(DSock.LastErrorDesc);
      DSock.CloseSocket();
      return false;
    }
    // The certificate accepted for the control connection, not one slipped in on the data path.
    if (DSock.SSLPeer().Fingerprint != FServerFingerprint) {
      DSock.CloseSocket();
      return Fail(L"The data connection presented another certificate than the server's; the transfer is refused");
    }
  }
  return true;
}

// Only sets the flag: DataRead and DataWrite check it before each block, and EndTransfer then
// sends ABOR.
void TFTPSend::Abort() { FAborted = true; }

void TFTPSend::DrainAbortReplies() {
  // The server answers ABOR with "426" and then "226", or, when the transfer had ended before
  // ABOR came, with the transfer's "226" and then the ABOR's own reply: whatever comes soon after
  // the first reply belongs to the abort, and is read so that the next command gets its own.
  if (!ReadResult()) return;
  // At most three more replies are read, and the loop stops at the first wait in which nothing
  // arrives.
  for (int i = 0; i < 3 && Sock.CanRead(500); ++i)
    if (!ReadResult()) return;
}

// Copies until the server closes the data connection (RecvPacket returns 0), a receive error, or
// an abort. A failure of Dest counts as an abort, so the server is told to stop sending.
bool TFTPSend::DataRead(TStream& Dest) {
  std::vector<char> buf(256 * 1024);
  bool ok = true;
  for (;;) {
    if (FAborted) break;
    int r = DSock.RecvPacket(buf.data(), static_cast<int>(buf.size()));
    if (r == 0) break;
    if (r < 0) {
      ok = Fail(DSock.LastErrorDesc);
      break;
    }
    try {
      Dest.WriteBuffer(buf.data(), r);
    } catch (const Exception& e) {
      ok = Fail(e.Message());
      FAborted = true;
      break;
    }
  }
  return EndTransfer(ok, L"The transfer did not end well");
}

// A failure of Source aborts the transfer. Its end (Read giving 0 or less) ends it normally, and
// closing the data connection in EndTransfer marks the end of the file.
bool TFTPSend::DataWrite(TStream& Source) {
  std::vector<char> buf(256 * 1024);
  bool ok = true;
  for (;;) {
    if (FAborted) break;
    int n;
    try {
      n = Source.Read(buf.data(), static_cast<int>(buf.size()));
    } catch (const Exception& e) {
      ok = Fail(e.Message());
      FAborted = true;
      break;
    }
    if (n <= 0) break;
    if (!DSock.SendBuffer(buf.data(), n)) {
      ok = Fail(DSock.LastErrorDesc);
      break;
    }
  }
  return EndTransfer(ok, L"The server did not take the file");
}

// Either aborts (close data, send ABOR, drain the replies) or closes the data connection and reads
// the final reply. A final reply that is not 2xx replaces the message with NotTaken. Otherwise the
// data failure's message is put back, since a successful ReadResult clears FLastError.
bool TFTPSend::EndTransfer(bool Ok, const wchar_t* NotTaken) {
  if (FAborted) {
    // ABOR goes out without the status event: whoever aborted reports it.
    DSock.CloseSocket();
    Sock.SendString("ABOR\r\n");
    DrainAbortReplies();
    if (FLastError.empty()) FLastError = L"The transfer was aborted";
    return false;
  }
  if (DSock.SSLActive()) DSock.SSLShutdown();
  DSock.CloseSocket();
  // The data connection's failure stays the reason, whatever the final reply says ("226" after a
  // reset is common).
  const std::wstring dataFailure = Ok ? std::wstring() : FLastError;
  if (!ReadResult()) return false;
  if (ResultCode / 100 != 2) return Fail(NotTaken);
  if (!Ok) FLastError = dataFailure;
  return Ok;
}

// FinalAtOnce tells the caller that the server gave a final 2xx instead of a 1xx. When the data
// connection fails after the 1xx, a final reply that arrives within CanRead(1000) is read, so that
// it does not answer the next command.
bool TFTPSend::StartTransfer(const std::string& Command, bool* FinalAtOnce) {
  const int r = FTPCommand(Command);
  if (FinalAtOnce) *FinalAtOnce = r / 100 == 2;
  if (r / 100 != 1) {
    DSock.CloseSocket();
    FListener.CloseSocket();
    return false;
  }
  if (!DataConnect()) {
    if (Sock.CanRead(1000)) ReadResult();
    return false;
  }
  return true;
}

namespace {

// A memory sink that refuses more than a bound.
class TBoundedSink : public TStream {
 public:
  std::string Data;
  int32_t Read(void*, int32_t) override { return 0; }
  // A write that would pass MaxListingBytes stores nothing and returns 0.
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (Data.size() + static_cast<std::size_t>(Count) > MaxListingBytes) return 0;
    Data.append(static_cast<const char*>(Buffer), static_cast<std::size_t>(Count));
    return Count;
  }
  // Every seek reports the current size, whatever its offset and origin.
  int64 Seek(int64, TSeekOrigin) override { return static_cast<int64>(Data.size()); }
};

}  // namespace

// NLST keeps the raw lines without parsing them. Otherwise MLSD (when UseMLSDList) or LIST is
// sent, and the lines are parsed into FtpList's items.
bool TFTPSend::List(const std::string& Directory, bool NameList) {
  FtpList.Clear();
  if (!DataSocket()) return false;
  std::string cmd = NameList ? "NLST" : (UseMLSDList ? "MLSD" : "LIST");
  if (!Directory.empty()) cmd += " " + Directory;
  bool finalAtOnce = false;
  // A final reply instead of a preliminary one yields an empty, successful listing.
  if (!StartTransfer(cmd, &finalAtOnce))
    // Some servers answer an empty folder with a final reply and no data.
    return finalAtOnce;
  TBoundedSink sink;
  if (!DataRead(sink)) return false;
  // Splits at LF and drops one CR before it and every empty line, so CRLF and bare-LF listings
  // give the same lines; a last line without LF is kept.
  std::size_t p = 0;
  while (p < sink.Data.size()) {
    std::size_t lf = sink.Data.find('\n', p);
    if (lf == std::string::npos) lf = sink.Data.size();
    std::string line = sink.Data.substr(p, lf - p);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) FtpList.Lines.push_back(std::move(line));
    p = lf + 1;
  }
  if (NameList) return true;
  if (UseMLSDList)
    FtpList.ParseMLSDLines();
  else
    FtpList.ParseLines();
  return true;
}
