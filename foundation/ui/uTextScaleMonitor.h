#pragma once
// The Windows text scale (the accessibility setting that enlarges text, in percent) and its value
// before the last change, kept up to date by a registry monitor thread. Nobody is notified of a
// change: consumers compare PreviousScale and CurrentScale (the main window offers a restart on a
// metrics change, panels rescale with the pair).
#include <windows.h>

class TRegistryMonitorThread;

class TTextScaleMonitor {
 public:
  // The one monitor of the process, made (and its watch started) on first use.
  static TTextScaleMonitor& Instance();
  // Frees the monitor (at program end); its thread ends and frees itself.
  static void ReleaseInstance();

  int CurrentScale() const { return FCurrentScale; }
  int PreviousScale() const { return FPreviousScale; }
  // "TextScaleFactor" of HKCU\Software\Microsoft\Accessibility, 100 when missing.
  static int ReadTextScale();
  // Reads the scale again (the monitor's change handler, on the main thread).
  void ScaleChanged();

 private:
  TTextScaleMonitor();
  ~TTextScaleMonitor();
  int FCurrentScale = 100;
  int FPreviousScale = 100;
  TRegistryMonitorThread* FMonitor = nullptr;
};
