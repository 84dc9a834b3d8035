#include "viewer/hosts/frmBeatDrop.h"

#include "platform/rtl/SysUtils.h"

namespace {

const UINT WM_QZ_BEATDROPENDED = WM_APP + 0x52;
const UINT WM_QZ_DEVICECHANGED = WM_APP + 0x53;
const UINT WM_QZ_BEATDROPIDLE = WM_APP + 0x54;
const UINT_PTR kMouseTimer = 1;

}  // namespace

TfrmBeatDrop::TfrmBeatDrop(TComponent* AOwner) : THostFrame(AOwner) {
  SetBounds(0, 0, 640, 480);
  SetColor(RGB(0, 0, 0));
  SetTabStop(true);
}

TfrmBeatDrop::~TfrmBeatDrop() { Close(); }

bool TfrmBeatDrop::open(const std::wstring& wsBeatDropPath, HANDLE JobHandle) {
  if (FBeatDropLoaded) return false;
  FBeatDropPath = wsBeatDropPath;
  FJobHandle = JobHandle;
  FLastError.clear();
  FForeground = GetForegroundWindow();
  if (!FileExists(wsBeatDropPath)) return false;
  const std::wstring Cmd =
      L"\"" + wsBeatDropPath + L"\" /HostHwnd=" + std::to_wstring(reinterpret_cast<std::uintptr_t>(Handle()));
  if (!JvProcess.Start(Cmd, JobHandle, SW_HIDE, Handle(), WM_QZ_BEATDROPENDED)) return false;
  FBeatDropLoaded = true;
  for (int i = 0; i < 11 && !hBeatDropHwnd; ++i) {
    Sleep(100);
    FindBeatDropWindow();
  }
  hBeatDropThreadID = JvProcess.MainThreadId();
  FInputAttached = AttachThreadInput(GetCurrentThreadId(), hBeatDropThreadID, TRUE);
  FrameResize();
  HWND Self = Handle();
  std::shared_ptr<std::atomic<bool>> Pending = FRestartPending;
  FAudioDevicesWatcher.reset(new TAudioDevicesWatcher([Self, Pending] {
    // On the audio service's thread: only the news goes over, as a message.
    if (!Pending->exchange(true)) PostMessageW(Self, WM_QZ_DEVICECHANGED, 0, 0);
  }));
  SetTimer(Handle(), kMouseTimer, 200, nullptr);
  // A window not there yet is taken in when it shows (the timer looks for it). Whether the program
  // shows none at all is known only once it has started and waits for input: on a busy machine
  // that can be well after the wait above.
  if (!hBeatDropHwnd) JvProcess.WatchInputIdle(Handle(), WM_QZ_BEATDROPIDLE);
  return true;
}

HWND TfrmBeatDrop::FindBeatDropWindow() {
  if (!FBeatDropLoaded || !JvProcess.Started()) return hBeatDropHwnd;
  if (hBeatDropHwnd) {
    if (JvProcess.OwnsWindow(hBeatDropHwnd)) return hBeatDropHwnd;
    hBeatDropHwnd = nullptr;  // gone: its handle may be another window's by now
    return nullptr;
  }
  HWND W = JvProcess.FindTopLevelWindow();
  if (!W) return nullptr;
  hBeatDropHwnd = W;
  // Taken in as a child of the frame, whenever it is found.
  ::SetParent(W, Handle());
  SetWindowLongPtrW(W, GWL_STYLE, 0x46000000);  // child, clip siblings, clip children
  ShowWindow(W, SW_SHOWNOACTIVATE);
  if (FForeground) SetForegroundWindow(FForeground);
  FForeground = nullptr;
  FrameResize();
  // What was asked for before the window was there goes now, as it would have gone then (the
  // sent character is handled ahead of keys posted before it and not yet read).
  std::vector<std::pair<UINT, WPARAM>> Held;
  Held.swap(FHeldCommands);
  for (const auto& [Msg, Code] : Held) DeliverCommand(W, Msg, Code);
  return W;
}

void TfrmBeatDrop::Close() {
  if (HandleAllocated()) KillTimer(HandleValue(), kMouseTimer);
  if (FAudioDevicesWatcher) FAudioDevicesWatcher->Unregister();
  FAudioDevicesWatcher.reset();
  FHeldCommands.clear();
  FForeground = nullptr;
  if (!FBeatDropLoaded) return;
  if (FInputAttached) AttachThreadInput(GetCurrentThreadId(), hBeatDropThreadID, FALSE);
  FInputAttached = false;
  JvProcess.AskToEnd(HostedProcessCloseWaitMs);
  hBeatDropHwnd = nullptr;
  JvProcess.Release();
  FBeatDropLoaded = false;
}

void TfrmBeatDrop::RestartBeatDrop() {
  Close();
  open(FBeatDropPath, FJobHandle);
}

void TfrmBeatDrop::DeliverCommand(HWND W, UINT Msg, WPARAM Code) {
  if (Msg == WM_CHAR) {
    // Sent, but never waited on forever: the program may hang.
    SendMessageTimeoutW(W, WM_CHAR, Code, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
    return;
  }
  PostMessageW(W, WM_KEYDOWN, Code, 0);
  PostMessageW(W, WM_KEYUP, Code, 0);
}

void TfrmBeatDrop::SendCommand(UINT Msg, WPARAM Code) {
  if (!FBeatDropLoaded) return;
  if (HWND W = FindBeatDropWindow())
    DeliverCommand(W, Msg, Code);
  else
    FHeldCommands.emplace_back(Msg, Code);
}

void TfrmBeatDrop::PresetNextHardCut() { SendCommand(WM_CHAR, 104); }
void TfrmBeatDrop::PresetNextSoftCut() { SendCommand(WM_KEYDOWN, VK_SPACE); }
void TfrmBeatDrop::PresetPrevious() { SendCommand(WM_KEYDOWN, VK_BACK); }

void TfrmBeatDrop::PresetShowHideTitle() {
  if (!FBeatDropLoaded) return;
  SendCommand(WM_KEYDOWN, VK_F9);
  FPresetNameShowing = !FPresetNameShowing;
}

void TfrmBeatDrop::FrameResize() {
  HWND W = FindBeatDropWindow();
  if (!W) return;
  RECT R;
  GetClientRect(Handle(), &R);
  MoveWindow(W, 0, 0, R.right, R.bottom, TRUE);
}

void TfrmBeatDrop::TimerTick() {
  if (FBeatDropLoaded && !hBeatDropHwnd) FindBeatDropWindow();
  POINT P;
  if (!GetCursorPos(&P) || (P.x == FLastMousePos.x && P.y == FLastMousePos.y)) return;
  RECT R;
  GetWindowRect(Handle(), &R);
  if (PtInRect(&R, P) || PtInRect(&R, FLastMousePos)) {
    POINT C = P;
    ::ScreenToClient(Handle(), &C);
    PostMessageW(Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(C.x, C.y));
  }
  FLastMousePos = P;
}

bool TfrmBeatDrop::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    case WM_TIMER:
      if (W != kMouseTimer) break;
      TimerTick();
      Result = 0;
      return true;
    case WM_BEATDROP_CLICKED:
      if (OnBeatDropClicked) OnBeatDropClicked(this);
      Result = 0;
      return true;
    case WM_BEATDROP_FAILED:
      if (OnBeatDropFailed) OnBeatDropFailed(this);
      Result = 0;
      return true;
    case WM_QZ_DEVICECHANGED:
      // Here on the frame's thread, the watcher's callback long returned: Close may free it.
      *FRestartPending = false;
      if (FBeatDropLoaded) {
        ++FDeviceRestarts;
        FLastRestartThreadId = GetCurrentThreadId();
        RestartBeatDrop();
      }
      Result = 0;
      return true;
    case WM_QZ_BEATDROPIDLE:
      // The program waits for input and shows no window: left running (its window is still taken
      // in should it come), and the player hears of it. One that ended is reported as ended.
      if (FBeatDropLoaded && W == JvProcess.ProcessId() && JvProcess.Running() && !FindBeatDropWindow()) {
        FLastError = L"The visualiser did not show its window.";
        if (OnBeatDropFailed) OnBeatDropFailed(this);
      }
      Result = 0;
      return true;
    case WM_QZ_BEATDROPENDED:
      // The program ended by itself: its window is gone with it, and that is a failure.
      if (FBeatDropLoaded && W == JvProcess.ProcessId()) {
        hBeatDropHwnd = nullptr;
        Close();
        FLastError = L"The visualiser has ended.";
        if (OnBeatDropFailed) OnBeatDropFailed(this);
      }
      Result = 0;
      return true;
  }
  return THostFrame::WndProc(Msg, W, L, Result);
}
