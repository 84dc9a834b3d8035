// Windows-only: TEvent over a Windows event object.
#include <windows.h>

#include "platform/rtl/SyncObjs.h"

// An empty Name passes null, giving an unnamed event; on failure RaiseLastOSError throws EOSError
// carrying CreateEventW's error code.
TEvent::TEvent(bool ManualReset, bool InitialState, const std::wstring& Name) {
  FHandle = CreateEventW(nullptr, ManualReset, InitialState, Name.empty() ? nullptr : Name.c_str());
  if (!FHandle) RaiseLastOSError();
}

TEvent::~TEvent() {
  if (FHandle) CloseHandle(FHandle);
}

void TEvent::SetEvent() { ::SetEvent(FHandle); }
void TEvent::ResetEvent() { ::ResetEvent(FHandle); }

// Any result other than signaled, timeout or abandoned (WAIT_FAILED, say) stores GetLastError in
// FLastError and yields wrError.
TWaitResult TEvent::WaitFor(std::uint32_t Timeout) {
  switch (WaitForSingleObject(FHandle, Timeout)) {
    case WAIT_OBJECT_0: return wrSignaled;
    case WAIT_TIMEOUT: return wrTimeout;
    case WAIT_ABANDONED: return wrAbandoned;
    default: FLastError = GetLastError(); return wrError;
  }
}
