/*
 * Watches one registry key on a worker thread. Execute opens the key, arms RegNotifyChangeKeyValue
 * on an auto-reset event and waits on it together with the stop event that TerminatedSet signals.
 * Each change calls OnChange on the main thread through Synchronize, then re-arms the notification
 * for the next change. If the key cannot be opened, the thread just ends.
 */
#include "foundation/shell/uRegistryMonitorThread.h"

TRegistryMonitorThread::TRegistryMonitorThread(HKEY ARegistryHive, const std::wstring& AKeyPath, bool AWatchSubtree)
    : RegistryHive(ARegistryHive), KeyPath(AKeyPath), WatchSubtree(AWatchSubtree) {
  FreeOnTerminate = true;
  // Manual-reset, so once Terminate sets it, it stays signalled and every later wait returns at
  // once.
  FEventStopHandle.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

TRegistryMonitorThread::~TRegistryMonitorThread() = default;

void TRegistryMonitorThread::TerminatedSet() {
  if (FEventStopHandle) SetEvent(FEventStopHandle.get());
}

void TRegistryMonitorThread::Execute() {
  TRegKey key;
  if (RegOpenKeyExW(RegistryHive, KeyPath.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return;
  const DWORD filter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
  FEventHandle.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (FEventHandle &&
      RegNotifyChangeKeyValue(key.get(), WatchSubtree, filter, FEventHandle.get(), TRUE) == ERROR_SUCCESS) {
    HANDLE handles[2] = {FEventHandle.get(), FEventStopHandle.get()};
    while (!Terminated()) {
      DWORD w = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      // Any other result, whether the stop event (WAIT_OBJECT_0 + 1) or a failed wait, ends the
      // loop.
      if (w != WAIT_OBJECT_0 || Terminated()) break;
      if (OnChange)
        Synchronize([this] {
          if (OnChange) OnChange(this);
        });
      ResetEvent(FEventHandle.get());
      if (Terminated()) break;
      // A registration reports one change only, so it is made again before the next wait.
      if (RegNotifyChangeKeyValue(key.get(), WatchSubtree, filter, FEventHandle.get(), TRUE) != ERROR_SUCCESS) break;
    }
  }
  FEventHandle.reset();
}
