#pragma once
// The audio visualiser embedded in the player: the external program is started with the host's
// window handle, its own top-level window is taken in as a child of the frame, preset commands
// are passed to it as keys, its click and failure notices (messages 1124 and 1125) become events,
// and it is started again when the default playback device changes. The change arrives on a
// system thread; the frame hands it to its own window as a posted message and restarts there,
// after the watcher's callback has returned.
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/ComPtr.h"
#include "viewer/hosts/HostFrame.h"
#include "viewer/hosts/uAudioEndPointWatcher.h"
#include "viewer/hosts/uHostedProcess.h"

constexpr UINT WM_BEATDROP_CLICKED = WM_USER + 100;  // 1124
constexpr UINT WM_BEATDROP_FAILED = WM_USER + 101;   // 1125

class TfrmBeatDrop : public THostFrame {
 public:
  explicit TfrmBeatDrop(TComponent* AOwner);
  ~TfrmBeatDrop() override;
  std::wstring ClassName() const override { return L"TfrmBeatDrop"; }

  bool open(const std::wstring& wsBeatDropPath, HANDLE JobHandle);
  void Close();

  void PresetNextHardCut();
  void PresetNextSoftCut();
  void PresetPrevious();
  void PresetShowHideTitle();

  const std::wstring& BeatDropPath() const { return FBeatDropPath; }
  void SetBeatDropPath(const std::wstring& Value) { FBeatDropPath = Value; }
  bool BeatDropLoaded() const { return FBeatDropLoaded; }
  bool PresetNameShowing() const { return FPresetNameShowing; }
  HWND BeatDropWindow() const { return hBeatDropHwnd; }
  DWORD BeatDropProcessId() const { return JvProcess.ProcessId(); }
  // Why OnBeatDropFailed was last raised by the host itself (the program ended, or shows no
  // window); empty when the program reported its own failure.
  const std::wstring& LastError() const { return FLastError; }
  TAudioDevicesWatcher* AudioDevicesWatcher() const { return FAudioDevicesWatcher.get(); }
  // Restarts done for a device change, and the thread the last one ran on (tests).
  int DeviceRestarts() const { return FDeviceRestarts; }
  DWORD LastRestartThreadId() const { return FLastRestartThreadId; }

  TNotifyEvent OnBeatDropClicked;
  TNotifyEvent OnBeatDropFailed;

 protected:
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
  bool HostLoaded() const override { return FBeatDropLoaded; }
  void CloseForRecreation() override { Close(); }
  void ReopenAfterRecreation() override { open(FBeatDropPath, FJobHandle); }
  void FrameResize() override;

 private:
  HWND FindBeatDropWindow();
  void RestartBeatDrop();
  void TimerTick();
  // A preset command (WM_CHAR or a key's down and up) goes to the program's window; asked for
  // while the program runs but its window is not there yet, it is held and goes when the window is
  // taken in, in the order asked.
  void SendCommand(UINT Msg, WPARAM Code);
  void DeliverCommand(HWND W, UINT Msg, WPARAM Code);

  std::wstring FBeatDropPath;
  bool FBeatDropLoaded = false;
  HWND hBeatDropHwnd = nullptr;
  DWORD hBeatDropThreadID = 0;
  HANDLE FJobHandle = nullptr;
  THostedProcess JvProcess;
  bool FPresetNameShowing = false;
  POINT FLastMousePos{-1, -1};
  TComPtr<TAudioDevicesWatcher> FAudioDevicesWatcher;
  bool FInputAttached = false;
  HWND FForeground = nullptr;  // given the foreground back once the program's window is taken in
  std::vector<std::pair<UINT, WPARAM>> FHeldCommands;
  // A restart asked for and not done yet: a burst of notifications restarts once.
  std::shared_ptr<std::atomic<bool>> FRestartPending = std::make_shared<std::atomic<bool>>(false);
  std::wstring FLastError;
  int FDeviceRestarts = 0;
  DWORD FLastRestartThreadId = 0;
};
