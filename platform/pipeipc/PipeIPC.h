#pragma once
// Key/value messages over a named pipe between two processes of this program (the main window
// and its 64-bit context-menu helper): a client sends a request, the server's handler fills a
// reply, one exchange at a time per connection.
//
// The wire format is the same for 32- and 64-bit programs: every number is a 32-bit little-endian
// count, every text UTF-16 code units. A message is its byte length, then the reply id, then the
// number of pairs, then each key and value as length + code units. Messages above MaxMessageBytes
// are refused (the connection is closed), so a bad peer cannot make the other side allocate
// without bound.
//
// The server listens on its own thread and serves each client on a thread of its own; the handler
// therefore runs on those threads, never on the main thread. At most MaxServedClients are served
// at once: clients that connect and then stall cannot take a thread and handles each without end;
// a client beyond the bound finds the pipe busy and waits (ConnectClient) until one ends.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One message: named texts and a reply id.
class TIPCData {
 public:
  std::wstring ID;  // set by the server's handler on a reply
  // On a request the server received: the sending process (0 when the system does not say).
  // Not part of the message.
  DWORD ClientProcessId = 0;
  void WriteString(const std::wstring& Key, const std::wstring& Value) { FValues[Key] = Value; }
  void WriteInteger(const std::wstring& Key, std::int64_t Value) { FValues[Key] = std::to_wstring(Value); }
  // A missing key reads as empty text or Default.
  std::wstring ReadString(const std::wstring& Key) const;
  std::int64_t ReadInteger(const std::wstring& Key, std::int64_t Default = 0) const;
  bool Exists(const std::wstring& Key) const { return FValues.count(Key) != 0; }
  const std::map<std::wstring, std::wstring>& Values() const { return FValues; }
  void Clear() {
    ID.clear();
    ClientProcessId = 0;
    FValues.clear();
  }

  std::string Encode() const;
  // False when Bytes is not one whole message (the data is then left empty).
  bool Decode(const std::string& Bytes);

 private:
  std::map<std::wstring, std::wstring> FValues;
};

constexpr std::uint32_t MaxMessageBytes = 16u << 20;
// The viewer processes of one main window and its context-menu helper are a handful.
constexpr std::size_t MaxServedClients = 32;

// The full pipe path of a server name ("QZ_123" gives "\\.\pipe\QZ_123").
std::wstring IPCPipePath(const std::wstring& ServerName);

using TIPCRequestHandler = std::function<void(const TIPCData& Request, TIPCData& Reply)>;

class TIPCServer {
 public:
  explicit TIPCServer(const std::wstring& ServerName);
  ~TIPCServer();  // stops and waits for every thread
  TIPCServer(const TIPCServer&) = delete;
  TIPCServer& operator=(const TIPCServer&) = delete;

  const std::wstring& ServerName() const { return FServerName; }
  TIPCRequestHandler OnExecuteRequest;  // set before Start
  // A message that did not decode (the connection is then closed); on the serving thread.
  std::function<void(const std::wstring& What)> OnBadMessage;
  // Creates the first pipe instance (so that a client may connect as soon as this returns) and
  // starts listening. False when the pipe cannot be made (a server of that name runs already).
  bool Start();
  void Stop();

 private:
  void Listen(HANDLE First);
  void Serve(HANDLE Pipe);
  HANDLE NewInstance(bool First);
  // Joins the threads of clients that are gone; the number still served.
  std::size_t ReapClients();
  struct TClient {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  std::wstring FServerName;
  HANDLE FStop = nullptr;      // manual-reset event
  HANDLE FSlotFree = nullptr;  // auto-reset event: a client's thread ended
  std::thread FListener;
  std::mutex FLock;
  std::vector<TClient> FClients;
  bool FStarted = false;
};

class TIPCClient {
 public:
  explicit TIPCClient(const std::wstring& ServerName) : FServerName(ServerName) {}
  ~TIPCClient() { Disconnect(); }
  TIPCClient(const TIPCClient&) = delete;
  TIPCClient& operator=(const TIPCClient&) = delete;

  // Waits up to TimeoutMs for the server's pipe.
  bool ConnectClient(DWORD TimeoutMs);
  bool IsConnected() const { return FPipe != INVALID_HANDLE_VALUE; }
  void Disconnect();
  // One exchange; False (and disconnected) when the server went away, sent garbage or did not
  // answer within ReplyTimeoutMs (TimedOut() then says so).
  bool ExecuteRequest(const TIPCData& Request, TIPCData& Reply);
  // A server that hangs must not hang its client: the host's own answers wait at most a few
  // seconds for its main thread, so this bound is only reached by a host that no longer serves.
  DWORD ReplyTimeoutMs = 15000;
  bool TimedOut() const { return FTimedOut; }

 private:
  std::wstring FServerName;
  HANDLE FPipe = INVALID_HANDLE_VALUE;
  bool FTimedOut = false;
};

// Whole-message I/O on a byte-mode pipe; Stop (may be null) ends a wait, and so does Deadline
// (GetTickCount64; 0 for none). False on any failure; a read that refuses the message's length
// says why in Refused (when given).
bool IPCWriteMessage(HANDLE Pipe, const std::string& Bytes, HANDLE Stop, ULONGLONG Deadline = 0);
bool IPCReadMessage(HANDLE Pipe, std::string& Bytes, HANDLE Stop, ULONGLONG Deadline = 0,
                    std::wstring* Refused = nullptr);
