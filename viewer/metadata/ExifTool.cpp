#include <winsock2.h>

#include "viewer/metadata/ExifTool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "platform/net/SocketWait.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The arguments of the stay-open mode, after the program: JSON grouped by category, long form
// (description, printed value and number), no binary data.
const wchar_t* const kArgs =
    L"-stay_open true -@ - -common_args -g2 -c \"%2d %2d' %2.8f\" -charset filename=UTF-8 -d \"%c\" "
    L"-json -l --b";

// Every wait on ExifTool's sockets ends by our own clock (see SocketWait.h): the channel is
// non-blocking and its calls are tried again after short sleeps.
using qznet::RetryWithin;
using qznet::SetNonBlocking;

// Bytes from S within WaitMs: their count; 0 at the end of the stream; kRecvNone when nothing
// came in time; kRecvError on a failure.
constexpr int kRecvNone = -1, kRecvError = -2;
int RecvWithin(SOCKET S, char* Buf, int Len, ULONGLONG WaitMs) {
  auto r = RetryWithin(WaitMs, [&] {
    const int n = recv(S, Buf, Len, 0);
    return std::make_pair(n, n >= 0 ? 0 : WSAGetLastError());
  });
  if (r.first >= 0) return r.first;
  return r.second == WSAEWOULDBLOCK ? kRecvNone : kRecvError;
}

// A connection on the listening socket L within WaitMs (INVALID_SOCKET when none came).
SOCKET AcceptWithin(SOCKET L, ULONGLONG WaitMs) {
  return RetryWithin(WaitMs,
                     [&] {
                       const SOCKET N = accept(L, nullptr, nullptr);
                       return std::make_pair(N, N != INVALID_SOCKET ? 0 : WSAGetLastError());
                     })
      .first;
}

void EnsureWinsock() {
  static bool Done = [] {
    WSADATA d;
    return WSAStartup(MAKEWORD(2, 2), &d) == 0;
  }();
  (void)Done;
}

// A connected pair of loopback sockets: Ours (not inherited) and Theirs (inheritable, blocking,
// not overlapped, so that a child's plain reads and writes work on it).
bool SocketPair(SOCKET& Ours, SOCKET& Theirs) {
  EnsureWinsock();
  Ours = Theirs = INVALID_SOCKET;
  SOCKET L = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (L == INVALID_SOCKET) return false;
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int Len = sizeof(A);
  bool ok = bind(L, reinterpret_cast<sockaddr*>(&A), sizeof(A)) == 0 &&
            getsockname(L, reinterpret_cast<sockaddr*>(&A), &Len) == 0 && listen(L, 1) == 0;
  if (ok) {
    Theirs = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
    ok = Theirs != INVALID_SOCKET && connect(Theirs, reinterpret_cast<sockaddr*>(&A), sizeof(A)) == 0;
  }
  if (ok) {
    Ours = accept(L, nullptr, nullptr);
    ok = Ours != INVALID_SOCKET;
  }
  closesocket(L);
  if (!ok) {
    if (Theirs != INVALID_SOCKET) closesocket(Theirs);
    if (Ours != INVALID_SOCKET) closesocket(Ours);
    Ours = Theirs = INVALID_SOCKET;
    return false;
  }
  SetHandleInformation(reinterpret_cast<HANDLE>(Ours), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(reinterpret_cast<HANDLE>(Theirs), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetNonBlocking(Ours);
  return true;
}

// A Windows program starts with "MZ"; Debian's ExifTool is a Perl script.
bool IsUnixProgram(const std::wstring& Path) {
  if (WineUnixFileName(Path).empty()) return false;
  HANDLE h =
      CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char b[2] = {};
  DWORD n = 0;
  ReadFile(h, b, 2, &n, nullptr);
  CloseHandle(h);
  return !(n == 2 && b[0] == 'M' && b[1] == 'Z');
}

// Starts a Unix program with no window and without waiting (Wine gives no handle to wait on).
void StartUnixCommand(const std::wstring& CommandLine) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::wstring cl = CommandLine;
  if (CreateProcessW(nullptr, cl.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
  }
}

}  // namespace

// Whether Unix process Pid runs (a zombie does not): its state in /proc, read through drive Z:.
bool UnixProcessAlive(unsigned long Pid) {
  std::wstring P = L"Z:\\proc\\" + std::to_wstring(Pid) + L"\\stat";
  HANDLE h =
      CreateFileW(P.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char b[512];
  DWORD n = 0;
  ReadFile(h, b, sizeof(b) - 1, &n, nullptr);
  CloseHandle(h);
  b[n] = 0;
  const char* e = strrchr(b, ')');  // "pid (name) S ..."
  return e && e[1] == ' ' && e[2] != 'Z' && e[2] != 'X';
}

std::string WineUnixFileName(const std::wstring& Path) {
  using Fn = char*(CDECL*)(LPCWSTR);
  static Fn f = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!f || Path.empty()) return {};
  char* p = f(Path.c_str());
  if (!p) return {};
  std::string s = p;
  HeapFree(GetProcessHeap(), 0, p);
  return s;
}

TExifToolStayOpen::TExifToolStayOpen() = default;

TExifToolStayOpen::~TExifToolStayOpen() {
  if (FETIsStarted) CloseExifTool();
}

bool TExifToolStayOpen::StartupET(bool) {
  FETout.clear();
  if (FETIsStarted) return true;
  if (FExifToolPath.empty()) return false;
  FUnixProgram = IsUnixProgram(FExifToolPath);
  return FUnixProgram ? StartUnixExifTool() : StartWindowsExifTool();
}

// A Windows ExifTool gets one end of a socket pair as its standard input and output.
bool TExifToolStayOpen::StartWindowsExifTool() {
  SOCKET Ours, Theirs;
  if (!SocketPair(Ours, Theirs)) return false;
  std::wstring cl = L"\"" + FExifToolPath + L"\" " + kArgs;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  si.hStdInput = si.hStdOutput = reinterpret_cast<HANDLE>(Theirs);
  si.hStdError = nullptr;
  PROCESS_INFORMATION pi{};
  const DWORD Flags = CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS | CREATE_DEFAULT_ERROR_MODE;
  BOOL ok = CreateProcessW(nullptr, cl.data(), nullptr, nullptr, TRUE,
                           Flags | (FParentJobHandle ? CREATE_BREAKAWAY_FROM_JOB : 0), nullptr, nullptr, &si, &pi);
  if (!ok && FParentJobHandle)  // the caller's job may not allow breaking away
    ok = CreateProcessW(nullptr, cl.data(), nullptr, nullptr, TRUE, Flags, nullptr, nullptr, &si, &pi);
  closesocket(Theirs);  // the child has its own copy
  if (!ok) {
    closesocket(Ours);
    return false;
  }
  if (pi.hProcess) {
    if (FParentJobHandle) AssignProcessToJobObject(FParentJobHandle, pi.hProcess);
    CloseHandle(pi.hProcess);
  }
  if (pi.hThread) CloseHandle(pi.hThread);
  FChannel = Ours;
  FETIsStarted = true;
  FUnixPid = 0;
  return true;
}

// A Unix ExifTool (Debian's, under Wine) connects back to us. Wine hands socket handles to a Unix
// child as its standard input and output only when the parent has a console (a test program),
// not from the viewer's window: so a small Perl prologue (Perl is there, ExifTool is written in
// it) connects to a loopback port we listen on, proves it is the one started (a token), reports
// its process number (which exec hands on to ExifTool: the only way to end a Unix ExifTool that
// hangs, as Wine gives no process handle for it) and becomes ExifTool, reading and writing that
// connection. Its warnings go nowhere: an ExifTool outliving a crashed viewer must not hold the
// viewer's standard error open.
bool TExifToolStayOpen::StartUnixExifTool() {
  EnsureWinsock();
  SOCKET L = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (L == INVALID_SOCKET) return false;
  SetHandleInformation(reinterpret_cast<HANDLE>(L), HANDLE_FLAG_INHERIT, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int Len = sizeof(A);
  if (bind(L, reinterpret_cast<sockaddr*>(&A), sizeof(A)) != 0 ||
      getsockname(L, reinterpret_cast<sockaddr*>(&A), &Len) != 0 || listen(L, 4) != 0) {
    closesocket(L);
    return false;
  }
  std::random_device Rd;
  char Token[33];
  std::snprintf(Token, sizeof Token, "%08x%08x%08x%08x", Rd(), Rd(), Rd(), Rd());
  // The prologue first forks a watchdog that holds a second connection and reads nothing from it:
  // when that connection ends (the program closed the client, or ended in any way) it ends the
  // ExifTool it was forked from, which would otherwise keep polling its closed input for ever.
  // A watchdog that cannot connect (we gave up on this start and closed the port) or whose
  // connection was closed before it wrote ends its ExifTool too: none runs unwatched.
  std::wstring cl =
      L"/usr/bin/perl -MIO::Socket::INET -e \"my ($p, $t) = splice(@ARGV, 0, 2); my $x = $$; "
      L"my $s = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $p) or exit 127; "
      L"open(STDERR, '>', '/dev/null'); "
      L"if (!fork()) { $SIG{PIPE} = 'IGNORE'; close($s); close(STDIN); close(STDOUT); "
      L"my $w = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $p); "
      L"if ($w) { syswrite($w, qq($t watch\\n)); sysread($w, my $b, 1) } kill(9, $x) if getppid() == $x; exit 0 } "
      L"open(STDIN, '<&', $s) or exit 127; open(STDOUT, '>&', $s) or exit 127; close($s); "
      L"syswrite(STDOUT, qq($t $x\\n)); exec {$ARGV[0]} @ARGV or exit 127\" " +
      std::to_wstring(ntohs(A.sin_port)) + L" " + UTF8ToString(Token) + L" \"" +
      UTF8ToString(WineUnixFileName(FExifToolPath)) + L"\" " + kArgs;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cl.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS | CREATE_DEFAULT_ERROR_MODE,
                      nullptr, nullptr, &si, &pi)) {
    closesocket(L);
    return false;
  }
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  // The connections that start with the token (ExifTool's and its watchdog's, in either order);
  // anything else that connects is turned away. A program that cannot be run never connects. Both
  // have the whole start time: on a busy machine the forked watchdog can come seconds after
  // ExifTool, and an ExifTool taken without one outlives a viewer that is killed.
  const std::string Expect = std::string(Token) + " ";
  ULONGLONG End = GetTickCount64() + StartTimeoutMs;
  SOCKET C = INVALID_SOCKET, W = INVALID_SOCKET;
  std::string Line, Main;
  SetNonBlocking(L);
  while (C == INVALID_SOCKET || W == INVALID_SOCKET) {
    const ULONGLONG Now = GetTickCount64();
    if (Now >= End) break;
    SOCKET N = AcceptWithin(L, End - Now);
    if (N == INVALID_SOCKET) {
      if (WSAGetLastError() == WSAEWOULDBLOCK) break;  // no one came in time
      continue;                                        // a connection that failed while being accepted
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(N), HANDLE_FLAG_INHERIT, 0);
    SetNonBlocking(N);
    Line.clear();
    while (Line.find('\n') == std::string::npos && Line.size() < 128) {
      const ULONGLONG T = GetTickCount64();
      char c;
      if (T >= End || RecvWithin(N, &c, 1, End - T) != 1) break;
      Line += c;
    }
    const bool Ours = Line.compare(0, Expect.size(), Expect) == 0 && Line.find('\n') != std::string::npos;
    if (Ours && Line.compare(Expect.size(), 5, "watch") == 0 && W == INVALID_SOCKET) {
      W = N;
    } else if (Ours && C == INVALID_SOCKET) {
      C = N;
      Main = Line;
    } else {
      closesocket(N);
    }
  }
  Line = Main;
  closesocket(L);
  if (C == INVALID_SOCKET) {
    if (W != INVALID_SOCKET) closesocket(W);  // its watchdog ends the program, should it run
    return false;
  }
  FChannel = C;
  FWatchdog = W;
  FETIsStarted = true;
  FUnixPid = strtoul(Line.c_str() + Expect.size(), nullptr, 10);
  // No watchdog in time: this ExifTool is ended (its watchdog, should it still come, finds the
  // port closed and ends it too) and the start fails; the next request starts another.
  if (FUnixPid == 0 || W == INVALID_SOCKET) {
    DropChannel(true);
    return false;
  }
  return true;
}

void TExifToolStayOpen::DropChannel(bool EndProcess) {
  if (FChannel != INVALID_SOCKET) closesocket(FChannel);
  FChannel = INVALID_SOCKET;
  if (FWatchdog != INVALID_SOCKET) closesocket(FWatchdog);
  FWatchdog = INVALID_SOCKET;
  // A Unix ExifTool whose input is closed keeps polling it; it is ended by its number.
  if (EndProcess && FUnixPid) StartUnixCommand(L"/bin/kill -9 " + std::to_wstring(FUnixPid));
  FUnixPid = 0;
  FETIsStarted = false;
}

void TExifToolStayOpen::CloseExifTool() {
  if (!FETIsStarted) return;
  SendText("-stay_open\r\nFalse\r\n-execute\r\n");
  // The end of the process shows as the end of the channel.
  bool Ended = false;
  ULONGLONG End = GetTickCount64() + 5000;
  char Buf[4096];
  for (ULONGLONG Now; !Ended && (Now = GetTickCount64()) < End;) {
    const int n = RecvWithin(FChannel, Buf, sizeof(Buf), End - Now);
    Ended = n == 0 || n == kRecvError;
  }
  DropChannel(!Ended);
}

bool TExifToolStayOpen::SendText(const std::string& Bytes) {
  size_t Done = 0;
  while (Done < Bytes.size()) {
    // The channel is non-blocking: a full socket buffer is waited out, for at most the time-out.
    auto r = RetryWithin(TimeoutMs, [&] {
      const int n = send(FChannel, Bytes.data() + Done, static_cast<int>(Bytes.size() - Done), 0);
      return std::make_pair(n, n >= 0 ? 0 : WSAGetLastError());
    });
    if (r.first <= 0) return false;
    Done += r.first;
  }
  return true;
}

bool TExifToolStayOpen::Alive() const { return !FUnixPid || UnixProcessAlive(FUnixPid); }

void TExifToolStayOpen::DrainStale() {
  if (!Alive()) {  // ExifTool has ended (or was ended)
    DropChannel(false);
    return;
  }
  char Buf[4096];
  for (;;) {
    const int n = RecvWithin(FChannel, Buf, sizeof(Buf), 0);
    if (n == kRecvNone) return;
    if (n == 0 || n == kRecvError) {  // ExifTool has ended
      DropChannel(false);
      return;
    }
  }
}

bool TExifToolStayOpen::ReadAnswer(unsigned Seq, std::string& Answer, unsigned WaitMs) {
  TExifAnswerFramer Framer(Seq);
  ULONGLONG End = GetTickCount64() + WaitMs;
  char Buf[4096];
  for (;;) {
    ULONGLONG Now = GetTickCount64();
    if (Now >= End) {
      DropChannel(true);  // hung: the next request starts a new ExifTool
      return false;
    }
    // Short waits: the end of a Unix ExifTool shows only in its process state.
    const int n = RecvWithin(FChannel, Buf, sizeof(Buf), std::min<ULONGLONG>(End - Now, 100));
    if (n == kRecvError) {
      DropChannel(true);
      return false;
    }
    if (n == kRecvNone) {
      if (!Alive()) {  // ended mid-answer
        DropChannel(false);
        return false;
      }
      continue;
    }
    if (n == 0) {  // ExifTool ended (or was ended) mid-answer
      DropChannel(false);
      return false;
    }
    if (Framer.Feed(std::string_view(Buf, n))) {
      Answer = Framer.Answer();
      return true;
    }
  }
}

std::string TExifToolStayOpen::FileArgument(const std::wstring& FileName) const {
  if (FUnixProgram) {
    std::string U = WineUnixFileName(FileName);
    if (!U.empty()) return U;
  }
  return UTF8Encode(FileName);
}

bool TExifToolStayOpen::GetExifInfo(const std::wstring& FileName) {
  for (auto& g : FGroups) g.reset();
  FTagAllList.reset();
  FTagSelectedGroupList.reset();
  FCurrentFileName = FileName;
  FETout.clear();
  // An ExifTool that ended since the last request is noticed here and started again.
  if (FETIsStarted) DrainStale();
  if (!FETIsStarted) {
    if (!StartupET(true)) return false;
    FFirstAnswer = true;
  }
  // A line break in the name would be read as further arguments.
  if (FileName.find_first_of(L"\r\n") != std::wstring::npos) return false;
  unsigned Seq = ++FSeq;
  std::string Req =
      FileArgument(FileName) + "\r\n-lang\r\n" + UTF8Encode(FLanguage) + "\r\n-execute" + std::to_string(Seq) + "\r\n";
  std::string Answer;
  if (!SendText(Req)) {
    DropChannel(true);
    return false;
  }
  const unsigned Wait = TimeoutMs + (FFirstAnswer ? StartTimeoutMs : 0);
  FFirstAnswer = false;
  if (!ReadAnswer(Seq, Answer, Wait)) return false;
  FETout = SplitAnswerLines(Answer);
  if (FETout.size() > 1) FGroups = ParseExifToolJson(Answer);
  return FETout.size() > 1;
}

TDescValNum TExifToolStayOpen::GetExifInfoRecord(const std::wstring& GroupName, const std::wstring& Key) const {
  auto Cat = ETGroupByName(GroupName);
  if (!Cat || !FGroups[*Cat]) return {};
  return FindExifRecord(*FGroups[*Cat], Key);
}

const std::vector<std::wstring>* TExifToolStayOpen::Tags(TETGroupCategories Cat) const {
  return FGroups[Cat] ? &*FGroups[Cat] : nullptr;
}

const std::vector<std::wstring>& TExifToolStayOpen::TagsAll() {
  if (!FTagAllList) {
    FTagAllList = std::make_unique<std::vector<std::wstring>>();
    for (auto& g : FGroups)
      if (g) FTagAllList->insert(FTagAllList->end(), g->begin(), g->end());
  }
  return *FTagAllList;
}

const std::vector<std::wstring>& TExifToolStayOpen::TagsSelectedGroups() {
  if (!FTagSelectedGroupList) {
    FTagSelectedGroupList = std::make_unique<std::vector<std::wstring>>();
    for (auto c : FSelectedGroups)
      if (FGroups[c])
        FTagSelectedGroupList->insert(FTagSelectedGroupList->end(), FGroups[c]->begin(), FGroups[c]->end());
  }
  return *FTagSelectedGroupList;
}

TExifToolStayOpen& GetExifToolStayOpen() {
  static TExifToolStayOpen Instance;
  return Instance;
}
