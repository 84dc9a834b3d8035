/*
 * Implements the message codec and the pipe server and client declared with it. Encode builds a
 * frame whose first four bytes hold its total length, and Decode accepts only a frame that is
 * exactly that long. IPCWriteMessage and IPCReadMessage move whole frames through Transfer, an
 * overlapped loop that ends on the stop event or a deadline. The server's listener thread accepts
 * one pipe instance at a time and hands each connection to a Serve thread, and the manual-reset
 * FStop event ends every wait on every thread. The client opens the pipe with retries and then
 * runs one request and reply per call under a single deadline.
 */
#include "platform/pipeipc/PipeIPC.h"

#include <algorithm>

#include <cstring>

#include "platform/rtl/Handles.h"

namespace {

// Little-endian: 0x01020304 is pushed as the bytes 04 03 02 01.
void PutU32(std::string& S, std::uint32_t V) {
  for (int i = 0; i < 4; ++i) S.push_back(static_cast<char>((V >> (8 * i)) & 0xFF));
}

// Writes the count of code units, then each unit low byte first; only the low 16 bits of a wchar_t
// are kept.
void PutText(std::string& S, const std::wstring& T) {
  PutU32(S, static_cast<std::uint32_t>(T.size()));
  for (wchar_t C : T) {
    S.push_back(static_cast<char>(C & 0xFF));
    S.push_back(static_cast<char>((C >> 8) & 0xFF));
  }
}

// A cursor over S in which every read checks the remaining bytes first, so a short or truncated
// buffer yields false and At never passes S.size().
struct Reader {
  const std::string& S;
  size_t At = 0;
  bool U32(std::uint32_t& V) {
    if (S.size() - At < 4) return false;
    V = 0;
    for (int i = 0; i < 4; ++i) V |= static_cast<std::uint32_t>(static_cast<unsigned char>(S[At + i])) << (8 * i);
    At += 4;
    return true;
  }
  bool Text(std::wstring& T) {
    std::uint32_t N = 0;
    // Dividing the remainder by 2, rather than doubling N, cannot overflow: with 7 bytes left and
    // N = 4, 3 < 4 fails.
    if (!U32(N) || (S.size() - At) / 2 < N) return false;
    T.resize(N);
    for (std::uint32_t i = 0; i < N; ++i)
      T[i] = static_cast<wchar_t>(static_cast<unsigned char>(S[At + 2 * i]) |
                                  (static_cast<unsigned char>(S[At + 2 * i + 1]) << 8));
    At += 2 * static_cast<size_t>(N);
    return true;
  }
};

// One overlapped transfer, waited for with the stop event and until Deadline (GetTickCount64;
// 0: no limit).
bool Transfer(HANDLE Pipe, bool Write, char* Data, DWORD Size, HANDLE Stop, ULONGLONG Deadline = 0) {
  DWORD Done = 0;
  // One ReadFile or WriteFile may complete only part of the request, so the loop repeats until
  // Size bytes are done.
  while (Done < Size) {
    const TKernelHandle Event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!Event) return false;
    OVERLAPPED Ov{};
    Ov.hEvent = Event.get();
    DWORD N = 0;
    BOOL Ok =
        Write ? WriteFile(Pipe, Data + Done, Size - Done, &N, &Ov) : ReadFile(Pipe, Data + Done, Size - Done, &N, &Ov);
    if (!Ok && GetLastError() == ERROR_IO_PENDING) {
      HANDLE Waits[2] = {Ov.hEvent, Stop};
      DWORD Wait = INFINITE;
      if (Deadline) {
        const ULONGLONG Now = GetTickCount64();
        // A deadline already past gives a wait of 0, which times out at once; the cap at INFINITE
        // - 1 keeps a far deadline from being taken as no limit.
        Wait = Now >= Deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(Deadline - Now, INFINITE - 1));
      }
      DWORD W = WaitForMultipleObjects(Stop ? 2 : 1, Waits, FALSE, Wait);
      // The stop event, a timeout or a failed wait all cancel the I/O.
      if (W != WAIT_OBJECT_0) {
        CancelIo(Pipe);
        // Waits for the cancelled I/O to finish, because Ov and the buffer must outlive it.
        GetOverlappedResult(Pipe, &Ov, &N, TRUE);
        return false;
      }
      Ok = GetOverlappedResult(Pipe, &Ov, &N, FALSE);
    }
    // A completion with zero bytes, such as a closed pipe, fails instead of looping forever.
    if (!Ok || N == 0) return false;
    Done += N;
  }
  return true;
}

}  // namespace

std::wstring TIPCData::ReadString(const std::wstring& Key) const {
  auto It = FValues.find(Key);
  return It == FValues.end() ? std::wstring() : It->second;
}

std::int64_t TIPCData::ReadInteger(const std::wstring& Key, std::int64_t Default) const {
  auto It = FValues.find(Key);
  if (It == FValues.end() || It->second.empty()) return Default;
  wchar_t* End = nullptr;
  long long V = wcstoll(It->second.c_str(), &End, 10);
  // The whole text must be a number: "12x" gives Default.
  return End && *End == 0 ? V : Default;
}

std::string TIPCData::Encode() const {
  std::string S;
  // An empty message is 12 bytes: this length, 4 for an empty ID and 4 for a count of 0.
  PutU32(S, 0);  // the length, filled below
  PutText(S, ID);
  PutU32(S, static_cast<std::uint32_t>(FValues.size()));
  for (const auto& [K, V] : FValues) {
    PutText(S, K);
    PutText(S, V);
  }
  const auto Len = static_cast<std::uint32_t>(S.size());
  // The length written here includes these four header bytes.
  for (int i = 0; i < 4; ++i) S[static_cast<size_t>(i)] = static_cast<char>((Len >> (8 * i)) & 0xFF);
  return S;
}

bool TIPCData::Decode(const std::string& Bytes) {
  // Cleared first, so every failure leaves the data empty.
  Clear();
  Reader R{Bytes};
  std::uint32_t Len = 0, Count = 0;
  std::wstring Id;
  if (!R.U32(Len) || Len != Bytes.size() || !R.Text(Id) || !R.U32(Count)) return false;
  // Parsed into a local map and stored only when the whole frame is valid; a duplicate key keeps
  // its last value.
  std::map<std::wstring, std::wstring> Values;
  for (std::uint32_t i = 0; i < Count; ++i) {
    std::wstring K, V;
    if (!R.Text(K) || !R.Text(V)) return false;
    Values[K] = V;
  }
  // Trailing bytes after the last pair reject the frame.
  if (R.At != Bytes.size()) return false;
  ID = Id;
  FValues = std::move(Values);
  return true;
}

std::wstring IPCPipePath(const std::wstring& ServerName) { return L"\\\\.\\pipe\\" + ServerName; }

bool IPCWriteMessage(HANDLE Pipe, const std::string& Bytes, HANDLE Stop, ULONGLONG Deadline) {
  // Copied because Transfer takes a writable buffer.
  std::string Copy = Bytes;
  return Transfer(Pipe, true, Copy.data(), static_cast<DWORD>(Copy.size()), Stop, Deadline);
}

bool IPCReadMessage(HANDLE Pipe, std::string& Bytes, HANDLE Stop, ULONGLONG Deadline, std::wstring* Refused) {
  char Head[4];
  if (!Transfer(Pipe, false, Head, 4, Stop, Deadline)) return false;
  std::uint32_t Len = 0;
  for (int i = 0; i < 4; ++i) Len |= static_cast<std::uint32_t>(static_cast<unsigned char>(Head[i])) << (8 * i);
  // Checked before any allocation, so a peer cannot request more than MaxMessageBytes.
  if (Len < 12 || Len > MaxMessageBytes) {
    if (Refused)
      *Refused = L"a message that gives its length as " + std::to_wstring(Len) + L" bytes (" +
                 (Len < 12 ? L"less than the 12 of an empty message" : L"more than the limit") + L")";
    return false;
  }
  // The header is kept so that Bytes is the whole frame, which Decode checks against its length.
  Bytes.assign(Head, 4);
  Bytes.resize(Len);
  return Transfer(Pipe, false, Bytes.data() + 4, Len - 4, Stop, Deadline);
}

// ---------------------------------------------------------------------------------------------

TIPCServer::TIPCServer(const std::wstring& ServerName) : FServerName(ServerName) {}

TIPCServer::~TIPCServer() { Stop(); }

HANDLE TIPCServer::NewInstance(bool First) {
  // FILE_FLAG_FIRST_PIPE_INSTANCE makes the first instance fail when the name is already in use;
  // overlapped mode is needed for Transfer's waits.
  return CreateNamedPipeW(IPCPipePath(FServerName).c_str(),
                          PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (First ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
}

bool TIPCServer::Start() {
  if (FStarted) return true;
  HANDLE First = NewInstance(true);
  if (First == INVALID_HANDLE_VALUE) return false;
  // FStop is manual-reset so every waiting thread sees it; FSlotFree is auto-reset, and each set
  // wakes one wait.
  TKernelHandle Stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  TKernelHandle SlotFree(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!Stop || !SlotFree) {
    CloseHandle(First);
    return false;
  }
  FStop = Stop.release();
  FSlotFree = SlotFree.release();
  FStarted = true;
  // From here the listener owns First and closes it.
  FListener = std::thread([this, First] { Listen(First); });
  return true;
}

void TIPCServer::Listen(HANDLE Pipe) {
  while (Pipe != INVALID_HANDLE_VALUE) {
    OVERLAPPED Ov{};
    Ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool Connected = ConnectNamedPipe(Pipe, &Ov) != FALSE;
    DWORD E = GetLastError();
    // A client that connected between CreateNamedPipe and ConnectNamedPipe reports
    // ERROR_PIPE_CONNECTED and counts as connected.
    if (!Connected && E == ERROR_PIPE_CONNECTED) Connected = true;
    if (!Connected && E == ERROR_IO_PENDING) {
      HANDLE Waits[2] = {Ov.hEvent, FStop};
      if (WaitForMultipleObjects(2, Waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
        DWORD N = 0;
        Connected = GetOverlappedResult(Pipe, &Ov, &N, FALSE) != FALSE;
      } else {
        // Cancels the pending connect and waits for it before its event is closed.
        CancelIo(Pipe);
        DWORD N = 0;
        GetOverlappedResult(Pipe, &Ov, &N, TRUE);
      }
    }
    CloseHandle(Ov.hEvent);
    // Stop is checked after every attempt, so even a pipe that just connected is closed rather
    // than served.
    if (WaitForSingleObject(FStop, 0) == WAIT_OBJECT_0) {
      CloseHandle(Pipe);
      return;
    }
    if (Connected) {
      // The flag is shared with the thread, so ReapClients can tell which threads have ended
      // without blocking.
      auto Done = std::make_shared<std::atomic<bool>>(false);
      std::lock_guard<std::mutex> L(FLock);
      FClients.push_back({std::thread([this, Pipe, Done] {
                            Serve(Pipe);
                            Done->store(true);
                            // Wakes the listener if it waits at the client bound.
                            SetEvent(FSlotFree);
                          }),
                          Done});
    } else {
      CloseHandle(Pipe);
    }
    // No new instance while the bound is reached: the next client waits for the pipe.
    while (ReapClients() >= MaxServedClients) {
      HANDLE Waits[2] = {FSlotFree, FStop};
      // A stop while at the bound ends listening without creating a new instance.
      if (WaitForMultipleObjects(2, Waits, FALSE, INFINITE) != WAIT_OBJECT_0) return;
    }
    // If creation fails, the loop ends and the listener stops accepting.
    Pipe = NewInstance(false);
  }
}

// Joins only threads whose Done is set, so no join blocks while FLock is held.
std::size_t TIPCServer::ReapClients() {
  std::lock_guard<std::mutex> L(FLock);
  for (auto It = FClients.begin(); It != FClients.end();) {
    if (It->Done->load()) {
      It->Thread.join();
      It = FClients.erase(It);
    } else {
      ++It;
    }
  }
  return FClients.size();
}

void TIPCServer::Serve(HANDLE Pipe) {
  std::string Bytes;
  std::wstring Refused;
  // No deadline applies: the server waits for the next request until the client leaves or Stop is
  // called.
  while (IPCReadMessage(Pipe, Bytes, FStop, 0, &Refused)) {
    TIPCData Request, Reply;
    if (!Request.Decode(Bytes)) {
      if (OnBadMessage) OnBadMessage(L"a message of " + std::to_wstring(Bytes.size()) + L" bytes that does not decode");
      break;
    }
    ULONG Pid = 0;
    if (GetNamedPipeClientProcessId(Pipe, &Pid)) Request.ClientProcessId = Pid;
    try {
      if (OnExecuteRequest) OnExecuteRequest(Request, Reply);
    } catch (...) {
      // A failing handler answers with an empty reply; the connection goes on.
      Reply.Clear();
    }
    // A failed write ends the connection.
    if (!IPCWriteMessage(Pipe, Reply.Encode(), FStop)) break;
  }
  // Refused is set only by a refused length header.
  if (!Refused.empty() && OnBadMessage) OnBadMessage(Refused);
  DisconnectNamedPipe(Pipe);
  CloseHandle(Pipe);
}

// The event is set first so that every wait ends, and the listener is joined before the client
// list is taken, so no client is added after the swap.
void TIPCServer::Stop() {
  if (!FStarted) return;
  SetEvent(FStop);
  if (FListener.joinable()) FListener.join();
  std::vector<TClient> Clients;
  {
    std::lock_guard<std::mutex> L(FLock);
    Clients.swap(FClients);
  }
  for (TClient& C : Clients)
    if (C.Thread.joinable()) C.Thread.join();
  // The events are closed only after every thread that waits on them has been joined.
  CloseHandle(FStop);
  CloseHandle(FSlotFree);
  FStop = FSlotFree = nullptr;
  FStarted = false;
}

// ---------------------------------------------------------------------------------------------

bool TIPCClient::ConnectClient(DWORD TimeoutMs) {
  Disconnect();
  const std::wstring Path = IPCPipePath(FServerName);
  const ULONGLONG Start = GetTickCount64();
  for (;;) {
    FPipe = CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                        nullptr);
    if (FPipe != INVALID_HANDLE_VALUE) return true;
    DWORD E = GetLastError();
    const ULONGLONG Spent = GetTickCount64() - Start;
    // A TimeoutMs of 0 allows a single attempt.
    if (Spent >= TimeoutMs) return false;
    const DWORD Left = static_cast<DWORD>(TimeoutMs - Spent);
    // All instances busy: wait for one; none made yet: wait for the server to come up.
    if (E == ERROR_PIPE_BUSY)
      WaitNamedPipeW(Path.c_str(), Left < 1000 ? Left : 1000);
    else
      Sleep(Left < 20 ? Left : 20);
  }
}

void TIPCClient::Disconnect() {
  if (FPipe != INVALID_HANDLE_VALUE) CloseHandle(FPipe);
  FPipe = INVALID_HANDLE_VALUE;
}

bool TIPCClient::ExecuteRequest(const TIPCData& Request, TIPCData& Reply) {
  Reply.Clear();
  FTimedOut = false;
  std::string Bytes;
  // One deadline covers both the write and the read.
  const ULONGLONG Deadline = GetTickCount64() + ReplyTimeoutMs;
  if (FPipe == INVALID_HANDLE_VALUE || !IPCWriteMessage(FPipe, Request.Encode(), nullptr, Deadline) ||
      !IPCReadMessage(FPipe, Bytes, nullptr, Deadline) || !Reply.Decode(Bytes)) {
    // TimedOut is set only when the deadline has passed; a pipe that closed or sent a bad frame
    // before then leaves it false.
    FTimedOut = FPipe != INVALID_HANDLE_VALUE && GetTickCount64() >= Deadline;
    Disconnect();
    return false;
  }
  return true;
}
