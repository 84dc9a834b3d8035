// Waits on sockets that end by our own clock.
//
// Under Wine a select() with a time-out now and then never comes back: its wait for the server's
// answer outlives the time-out while bytes sit in the socket (caught in a backtrace of a viewer
// hung on ExifTool's answer, about once in twenty-five starts on a busy machine). So no wait here
// blocks inside Winsock: a non-blocking call, or a select() with a zero time-out (answered at
// once), is tried again after short sleeps until it is done or the time is up.
#pragma once

#include <winsock2.h>

#include <algorithm>
#include <utility>

namespace qznet {

inline void SetNonBlocking(SOCKET S) {
  u_long On = 1;
  ioctlsocket(S, FIONBIO, &On);
}

// Calls Try (which gives {result, error code}) until its error is not "would block" or WaitMs
// have passed. The sleeps grow from 1 to 8 ms: a socket that becomes ready is seen within a few
// milliseconds.
template <class F>
auto RetryWithin(unsigned long long WaitMs, F Try) {
  const ULONGLONG End = GetTickCount64() + WaitMs;
  DWORD Pause = 1;
  for (;;) {
    auto r = Try();
    if (r.second != WSAEWOULDBLOCK || GetTickCount64() >= End) return r;
    Sleep(Pause);
    Pause = std::min<DWORD>(Pause * 2, 8);
  }
}

enum class TSocketWait { Read, Write, Connect };

// Whether S becomes readable (bytes, the end, or a connection to accept), writable, or (Connect)
// connected or failed to connect, within WaitMs: 1 ready, 0 time-out, SOCKET_ERROR on a failure.
inline int WaitSocket(SOCKET S, TSocketWait What, unsigned long long WaitMs) {
  return RetryWithin(WaitMs,
                     [&] {
                       fd_set Set, Except;
                       FD_ZERO(&Set);
                       FD_ZERO(&Except);
                       FD_SET(S, &Set);
                       FD_SET(S, &Except);
                       timeval Now{0, 0};
                       const int r = What == TSocketWait::Read    ? select(0, &Set, nullptr, nullptr, &Now)
                                     : What == TSocketWait::Write ? select(0, nullptr, &Set, nullptr, &Now)
                                                                  : select(0, nullptr, &Set, &Except, &Now);
                       if (r == SOCKET_ERROR)
                         return std::make_pair(r, WSAGetLastError() == WSAEINTR ? WSAEWOULDBLOCK : WSAGetLastError());
                       return std::make_pair(r, r == 0 ? WSAEWOULDBLOCK : 0);
                     })
      .first;
}

}  // namespace qznet
