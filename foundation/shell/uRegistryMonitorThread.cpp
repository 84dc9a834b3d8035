#include "foundation/shell/uRegistryMonitorThread.h"

TRegistryMonitorThread::TRegistryMonitorThread(HKEY ARegistryHive, const std::wstring& AKeyPath, bool AWatchSubtree)
    : RegistryHive(ARegistryHive), KeyPath(AKeyPath), WatchSubtree(AWatchSubtree) {
  FreeOnTerminate = true;
  FEventStopHandle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

TRegistryMonitorThread::~TRegistryMonitorThread() {
  if (FEventStopHandle) CloseHandle(FEventStopHandle);
}

void TRegistryMonitorThread::TerminatedSet() {
  if (FEventStopHandle) SetEvent(FEventStopHandle);
}

void TRegistryMonitorThread::Execute() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(RegistryHive, KeyPath.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return;
  const DWORD filter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
  FEventHandle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (FEventHandle && RegNotifyChangeKeyValue(key, WatchSubtree, filter, FEventHandle, TRUE) == ERROR_SUCCESS) {
    HANDLE handles[2] = {FEventHandle, FEventStopHandle};
    while (!Terminated()) {
      DWORD w = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      if (w != WAIT_OBJECT_0 || Terminated()) break;
      if (OnChange)
        Synchronize([this] {
          if (OnChange) OnChange(this);
        });
      ResetEvent(FEventHandle);
      if (Terminated()) break;
      if (RegNotifyChangeKeyValue(key, WatchSubtree, filter, FEventHandle, TRUE) != ERROR_SUCCESS) break;
    }
  }
  if (FEventHandle) CloseHandle(FEventHandle);
  FEventHandle = nullptr;
  RegCloseKey(key);
}
