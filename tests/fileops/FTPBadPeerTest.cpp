// The client against a server of the test's own that misbehaves on cue: malformed, over-long and
// truncated replies, and a passive data address that is not the server's. Each ends the operation
// with a clear message and a log line, never a crash or a hang.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <thread>

#include "SevenZipRunTree.h"
#include "fileops/ftp/FTP.h"

namespace {

// Accepts one connection on 127.0.0.1 and answers each line it receives with the next reply of
// the script (the first reply is the greeting; a reply starting "\x01" follows the one before it
// without a command); after the script it closes the connection.
class TScriptedPeer {
 public:
  explicit TScriptedPeer(std::vector<std::string> Script) : FScript(std::move(Script)) {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
    FListen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(FListen, 1);
    int len = sizeof a;
    getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    Port = ntohs(a.sin_port);
    FThread = std::thread([this] { Run(); });
  }
  ~TScriptedPeer() {
    closesocket(FListen);
    FThread.join();
  }
  int Port = 0;

 private:
  void Run() {
    SOCKET c = accept(FListen, nullptr, nullptr);
    if (c == INVALID_SOCKET) return;
    std::string pending;
    for (std::size_t i = 0; i < FScript.size(); ++i) {
      std::string reply = FScript[i];
      if (!reply.empty() && reply[0] == '\x01') {  // the rest of the previous reply, a little later
        reply.erase(0, 1);
        Sleep(50);
      } else if (i > 0) {  // wait for the next command line
        char b[512];
        while (pending.find('\n') == std::string::npos) {
          int n = recv(c, b, sizeof b, 0);
          if (n <= 0) break;
          pending.append(b, static_cast<std::size_t>(n));
        }
        pending.erase(0, pending.find('\n') + 1);
      }
      send(c, reply.data(), static_cast<int>(reply.size()), 0);
    }
    Sleep(200);
    closesocket(c);
  }
  std::vector<std::string> FScript;
  SOCKET FListen;
  std::thread FThread;
};

const std::string Login = "220 ready\r\n";
// Greeting, USER, PASS, TYPE I, REST 0, SYST, FEAT, PWD.
const std::vector<std::string> LoggedIn = {
    Login,          "331 pass\r\n",          "230 in\r\n",          "200 type\r\n",
    "350 rest\r\n", "215 UNIX Type: L8\r\n", "211 no features\r\n", "257 \"/\" here\r\n"};

}  // namespace

TEST(FTPBadPeer, BadRepliesEndTheLoginClearly) {
  UseRunTreeSevenZip();
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"malformed greeting", {"hello there\r\n"}},
      // A reply whose line arrives in pieces is read whole (here the login then fails at PASS).
      {"reply in pieces", {Login, "331 pa", "\x01ss\r\n", "530 no\r\n"}},
      {"over-long greeting", {std::string(20000, 'x')}},
      {"truncated multi-line reply", {"220-first line\r\n220-and no end"}},
      {"closed after the greeting", {Login}},
      {"reply code other than expected", {Login, "331 pass\r\n", "421 go away\r\n"}},
  };
  for (auto& [what, script] : cases) {
    SCOPED_TRACE(what);
    TScriptedPeer peer(script);
    TStringList log;  // outlives the reader, which logs its logout when freed
    auto a = CreateFTPOutArchive(SevenZipLibraryPath());
    TFTPSettings rec;
    rec.TargetHost = L"127.0.0.1";
    rec.TargetPort = IntToStr(peer.Port);
    rec.UserName = L"u";
    rec.Password = L"p";
    rec.Timeout = 3000;
    TStrings* l = &log;
    try {
      a->OpenFTP(rec, l);
      ADD_FAILURE() << "logged in";
    } catch (const EFTPError& e) {
      EXPECT_FALSE(e.Message().empty());
    }
    ASSERT_GE(log.Count(), 3);
    if (std::string(what) == "reply in pieces") {
      EXPECT_NE(log.Text().find(L" : 331 pass\r\n"), std::wstring::npos);
    }
    EXPECT_NE(log[log.Count() - 1].find(L"LOGIN FAILED!"), std::wstring::npos);
  }
}

TEST(FTPBadPeer, DataAddressOfAnotherHostIsRefused) {
  UseRunTreeSevenZip();
  std::vector<std::string> script = LoggedIn;
  script.push_back("200 noop\r\n");                                  // NOOP
  script.push_back("257 \"/\" here\r\n");                            // PWD: the folder to list
  script.push_back("257 \"/\" here\r\n");                            // PWD: the folder listed
  script.push_back("227 Entering Passive Mode (10,1,2,3,4,5)\r\n");  // PASV
  TScriptedPeer peer(script);
  TStringList log;
  auto a = CreateFTPOutArchive(SevenZipLibraryPath());
  TFTPSettings rec;
  rec.TargetHost = L"127.0.0.1";
  rec.TargetPort = IntToStr(peer.Port);
  rec.UserName = L"u";
  rec.Password = L"p";
  rec.Timeout = 3000;
  TStrings* l = &log;
  ASSERT_TRUE(a->OpenFTP(rec, l));
  std::wstring cur;
  EXPECT_FALSE(a->FTPListPath(L"", cur));
  EXPECT_NE(a->Connection()->LastErrorText().find(L"10.1.2.3"), std::wstring::npos);
  EXPECT_EQ(a->GetNumberOfItems(), 0u);
}
