#pragma once
// Watches one registry key and calls its owner on the main thread whenever the key changes.
#include <windows.h>

#include <functional>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Handles.h"

class TRegistryMonitorThread : public TThread {
 public:
  // Created suspended and free on terminate; the owner sets OnChange and starts it. Ending it:
  // Terminate(), which also wakes the wait at once.
  TRegistryMonitorThread(HKEY RegistryHive, const std::wstring& KeyPath, bool WatchSubtree);
  ~TRegistryMonitorThread() override;

  HKEY RegistryHive;
  std::wstring KeyPath;
  bool WatchSubtree;
  std::function<void(TRegistryMonitorThread*)> OnChange;
  int Tag = 0;
  std::wstring TextTag;

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  TKernelHandle FEventHandle;
  TKernelHandle FEventStopHandle;
};
