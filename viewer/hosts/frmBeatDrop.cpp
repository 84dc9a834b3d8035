#include "viewer/hosts/frmBeatDrop.h"

#include "platform/rtl/SysUtils.h"

namespace {

const UINT WM_QZ_BEATDROPENDED = WM_APP + 0x52;
const UINT WM_QZ_DEVICECHANGED = WM_APP + 0x53;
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
  HWND Foreground = GetForegroundWindow();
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
  if (hBeatDropHwnd && Foreground) SetForegroundWindow(Foreground);
  FrameResize();
  HWND Self = Handle();
  std::shared_ptr<std::atomic<bool>> Pending = FRestartPending;
  FAudioDevicesWatcher = new TAudioDevicesWatcher([Self, Pending] {
    // On the audio service's thread: only the news goes over, as a message.
    if (!Pending->exchange(true)) PostMessageW(Self, WM_QZ_DEVICECHANGED, 0, 0);
  });
  SetTimer(Handle(), kMouseTimer, 200, nullptr);
  if (!hBeatDropHwnd) {
    // Left running: the window is taken in whenever it shows up. The player hears of it now.
    FLastError = L"The visualiser did not show its window.";
    if (OnBeatDropFailed) OnBeatDropFailed(this);
  }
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
  return W;
}

void TfrmBeatDrop::Close() {
  if (HandleAllocated()) KillTimer(HandleValue(), kMouseTimer);
  if (FAudioDevicesWatcher) {
    FAudioDevicesWatcher->Unregister();
    FAudioDevicesWatcher->Release();
    FAudioDevicesWatcher = nullptr;
  }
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

void TfrmBeatDrop::PostKey(WORD Key) {
  HWND W = FindBeatDropWindow();
  if (!W) return;
  PostMessageW(W, WM_KEYDOWN, Key, 0);
  PostMessageW(W, WM_KEYUP, Key, 0);
}

void TfrmBeatDrop::PresetNextHardCut() {
  // Sent, but never waited on forever: the program may hang.
  if (HWND W = FindBeatDropWindow()) SendMessageTimeoutW(W, WM_CHAR, 104, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
}

void TfrmBeatDrop::PresetNextSoftCut() { PostKey(VK_SPACE); }
void TfrmBeatDrop::PresetPrevious() { PostKey(VK_BACK); }

void TfrmBeatDrop::PresetShowHideTitle() {
  if (!FindBeatDropWindow()) return;
  PostKey(VK_F9);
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
