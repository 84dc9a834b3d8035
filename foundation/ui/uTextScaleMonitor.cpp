#include "foundation/ui/uTextScaleMonitor.h"

#include "foundation/shell/uRegistryMonitorThread.h"
#include "platform/rtl/Handles.h"

namespace {
TTextScaleMonitor* TheMonitor = nullptr;
const wchar_t* const AccessibilityKey = L"Software\\Microsoft\\Accessibility";
}  // namespace

TTextScaleMonitor& TTextScaleMonitor::Instance() {
  if (!TheMonitor) TheMonitor = new TTextScaleMonitor();
  return *TheMonitor;
}

void TTextScaleMonitor::ReleaseInstance() {
  TTextScaleMonitor* M = TheMonitor;
  TheMonitor = nullptr;
  delete M;
}

int TTextScaleMonitor::ReadTextScale() {
  DWORD Value = 0, Size = sizeof Value, Type = 0;
  TRegKey Key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, AccessibilityKey, 0, KEY_READ, &Key) != ERROR_SUCCESS) return 100;
  LONG R = RegQueryValueExW(Key.get(), L"TextScaleFactor", nullptr, &Type, reinterpret_cast<BYTE*>(&Value), &Size);
  return R == ERROR_SUCCESS && Type == REG_DWORD ? static_cast<int>(Value) : 100;
}

TTextScaleMonitor::TTextScaleMonitor() {
  FPreviousScale = 100;
  FCurrentScale = ReadTextScale();
  FMonitor = new TRegistryMonitorThread(HKEY_CURRENT_USER, AccessibilityKey, false);
  FMonitor->OnChange = [](TRegistryMonitorThread*) {
    if (TheMonitor) TheMonitor->ScaleChanged();
  };
  // The thread frees itself when it ends (also when the key is missing or goes away); the
  // pointer is forgotten then, on the main thread, before the object goes.
  FMonitor->OnTerminate = [](TThread*) {
    if (TheMonitor) TheMonitor->FMonitor = nullptr;
  };
  FMonitor->Start();
}

TTextScaleMonitor::~TTextScaleMonitor() {
  if (FMonitor) FMonitor->Terminate();  // it frees itself
}

void TTextScaleMonitor::ScaleChanged() {
  int Scale = ReadTextScale();
  if (Scale == FCurrentScale) return;
  FPreviousScale = FCurrentScale;
  FCurrentScale = Scale;
}
