// Downloads from a loopback FTP server, timed inside the program (without the Wine start).
//   bench_ftp ours <port> <remote folder> <local folder>   -> "<seconds>": the folder downloaded
//     through the FTP reader (login, listing, one RETR per file into files settled on completion)
//   bench_ftp floor <port> <remote folder> <local folder>  -> "<seconds>": the least Win32 program
//     doing the same work: Winsock only, NLST of the folder, then PASV and RETR per file straight
//     into CreateFileW/WriteFile
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "fileops/ftp/FTP.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Set by wmain before either mode runs; both download paths write below it.
std::wstring Target;

// A name starting with '*' is a folder: it is created, and no stream is returned. For a file, its
// parent folders are created first.
TStream* OnDest(void*, const std::wstring& FileName, bool) {
  if (!FileName.empty() && FileName[0] == L'*') {
    ForceDirectories(Target + L"\\" + FileName.substr(1));
    return nullptr;
  }
  std::wstring full = Target + L"\\" + FileName;
  ForceDirectories(ExtractFilePath(full));
  return new TFTPTempFileTarget(full);
}

// Settings paths are set to the exe's folder before timing starts. The timed span covers creating
// the archive, login, listing, the extraction of every item index from 0 to count−1, and closing.
int Ours(const std::wstring& Port, const std::wstring& Folder) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  InitSettingsPathsAt(ExtractFilePath(exe), ExtractFilePath(exe));
  double t0 = qzbench::NowMs();
  auto a = CreateFTPOutArchive(SevenZipLibraryPath());
  TFTPSettings rec;
  rec.TargetHost = L"127.0.0.1";
  rec.TargetPort = Port;
  rec.UserName = L"anonymous";
  rec.Password = L"bench@";
  TStringList log;
  TStrings* l = &log;
  a->OpenFTP(rec, l);
  std::wstring cur;
  a->FTPListPath(Folder, cur);
  std::vector<std::uint32_t> all(a->GetNumberOfItems());
  for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  a->SetGetDestStreamCallBack(nullptr, OnDest);
  a->ExtractItems(all.data(), static_cast<std::uint32_t>(all.size()), false, nullptr, nullptr);
  a->Close();
  std::printf("%.3f\n", (qzbench::NowMs() - t0) / 1000.0);
  return 0;
}

// ---- the floor: a bare FTP download over Winsock ----

SOCKET Ctl;
// Bytes received on the control connection past the last returned line; Line shares it across
// calls.
std::string Pending;

// Returns the text up to the next '\n', which is dropped while a '\r' before it stays. It throws
// when recv reports that the connection closed or failed.
std::string Line() {
  for (;;) {
    std::size_t lf = Pending.find('\n');
    if (lf != std::string::npos) {
      std::string l = Pending.substr(0, lf);
      Pending.erase(0, lf + 1);
      return l;
    }
    char b[4096];
    int n = recv(Ctl, b, sizeof b, 0);
    if (n <= 0) throw std::runtime_error("control connection closed");
    Pending.append(b, static_cast<std::size_t>(n));
  }
}

// For a multi-line reply such as "230-Welcome", lines are skipped until one starts with "230 ".
// The code comes from the first line, so this example returns 230.
int Reply() {
  std::string l = Line();
  if (l.size() > 3 && l[3] == '-')
    for (std::string e; (e = Line()).compare(0, 4, l.substr(0, 3) + " ") != 0;) {
    }
  return std::atoi(l.c_str());
}

int Cmd(const std::string& c) {
  std::string s = c + "\r\n";
  send(Ctl, s.data(), static_cast<int>(s.size()), 0);
  return Reply();
}

// Always connects to loopback. The PASV reply's host numbers are ignored.
SOCKET Connect(int Port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(Port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect");
  return s;
}

// Sends PASV and reads a single line. From "227 Entering Passive Mode (127,0,0,1,195,80)" the port
// is 195*256+80 = 50000.
SOCKET Pasv() {
  std::string s = "PASV\r\n";
  send(Ctl, s.data(), static_cast<int>(s.size()), 0);
  std::string l = Line();
  int h1, h2, h3, h4, p1, p2;
  std::sscanf(l.c_str() + l.find('(') + 1, "%d,%d,%d,%d,%d,%d", &h1, &h2, &h3, &h4, &p1, &p2);
  return Connect(p1 * 256 + p2);
}

int Floor(const std::wstring& Port, const std::wstring& Folder) {
  WSADATA d;
  WSAStartup(MAKEWORD(2, 2), &d);
  double t0 = qzbench::NowMs();
  Ctl = Connect(std::stoi(Port));
  Reply();
  Cmd("USER anonymous");
  Cmd("PASS bench@");
  Cmd("TYPE I");
  std::string folder = UTF8Encode(Folder);
  Cmd("CWD " + folder);
  SOCKET ds = Pasv();
  // The reply read here is the preliminary one. The completion reply is read after the data
  // connection has been drained and closed.
  Cmd("NLST");
  std::string names;
  std::vector<char> buf(256 * 1024);
  for (int n; (n = recv(ds, buf.data(), static_cast<int>(buf.size()), 0)) > 0;)
    names.append(buf.data(), static_cast<std::size_t>(n));
  closesocket(ds);
  Reply();
  std::size_t p = 0;
  while (p < names.size()) {
    std::size_t lf = names.find('\n', p);
    if (lf == std::string::npos) lf = names.size();
    std::string n = names.substr(p, lf - p);
    p = lf + 1;
    if (!n.empty() && n.back() == '\r') n.pop_back();
    if (n.empty()) continue;
    ds = Pasv();
    // Only a preliminary (1xx) reply starts a transfer. Any other reply closes the data socket and
    // skips the name.
    if (Cmd("RETR " + n) / 100 != 1) {
      closesocket(ds);
      continue;
    }
    // The file is written straight into Target under its UTF-8-decoded name, replacing any file
    // already there.
    HANDLE f =
        CreateFileW((Target + L"\\" + UTF8ToString(n)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    for (int r; (r = recv(ds, buf.data(), static_cast<int>(buf.size()), 0)) > 0;) {
      DWORD w;
      WriteFile(f, buf.data(), static_cast<DWORD>(r), &w, nullptr);
    }
    CloseHandle(f);
    closesocket(ds);
    Reply();
  }
  Cmd("QUIT");
  closesocket(Ctl);
  std::printf("%.3f\n", (qzbench::NowMs() - t0) / 1000.0);
  return 0;
}

}  // namespace

// Any first argument other than "ours" runs the floor. Exceptions from either mode end with exit
// code 1.
int wmain(int argc, wchar_t** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_ftp ours|floor <port> <remote folder> <local folder>\n");
    return 2;
  }
  Target = argv[4];
  try {
    return std::wstring(argv[1]) == L"ours" ? Ours(argv[2], argv[3]) : Floor(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_ftp: %s\n", e.what());
    return 1;
  }
}
