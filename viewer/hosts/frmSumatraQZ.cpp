/*
 * Starts SumatraPDF in its plug-in mode with pnlSumatra's window as the parent of its window, then
 * adopts that window lazily and drives it by posting WM_COMMAND. open launches the process through
 * JvProcess with a message to post when it ends. FindSumatraWindow adopts the panel's first child
 * once the process owns it, attaches input and sizes it, and drops it when the process no longer
 * owns it. Failures go through Report, which sets LastError and calls OnSumatraFailed. Close
 * detaches input, optionally asks the process to end and releases it.
 */
#include "viewer/hosts/frmSumatraQZ.h"

#include <shlobj.h>

#include "platform/rtl/SysUtils.h"

namespace {

// Posted to this frame when the hosted program ends; WndProc compares its wParam with the current
// process id.
const UINT WM_QZ_SUMATRAENDED = WM_APP + 0x51;

// Gives the local application data folder with a trailing backslash, or an empty string when the
// shell leaves the zeroed buffer empty.
std::wstring LocalAppDataFolder() {
  wchar_t Buf[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, Buf);
  std::wstring Folder = Buf;
  if (!Folder.empty() && Folder.back() != L'\\') Folder += L'\\';
  return Folder;
}

}  // namespace

TfrmSumatra::TfrmSumatra(TComponent* AOwner) : THostFrame(AOwner) {
  pnlSumatra = new TPanel(this);
  pnlSumatra->SetParent(this);
  pnlSumatra->SetAlign(alClient);
  pnlSumatra->SetBevelOuter(bvNone);
}

TfrmSumatra::~TfrmSumatra() { Close(false); }

bool TfrmSumatra::open(const std::wstring& FileName, const std::wstring& ProgramPath, HANDLE JobHandle) {
  FSumatraPath = ProgramPath;
  FLastError.clear();
  // An empty name closes any running program without a report. A missing program or file returns
  // false and leaves the current program running.
  if (FileName.empty()) {
    Close(true);
    return false;
  }
  if (!FileExists(ProgramPath) || !FileExists(FileName)) return false;
  Close(true);
  // The command is the quoted program, then -appdata with the sumatrapdf folder under local app
  // data, then -plugin with the panel's window handle in decimal, then the quoted file name.
  const std::wstring Cmd = L"\"" + ProgramPath + L"\" -appdata \"" + LocalAppDataFolder() + L"sumatrapdf\" -plugin " +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(pnlSumatra->Handle())) + L" \"" + FileName +
                           L"\"";
  // Handle() and WM_QZ_SUMATRAENDED tell JvProcess where to post the end notice that WndProc
  // handles.
  if (!JvProcess.Start(Cmd, JobHandle, SW_SHOWNOACTIVATE, Handle(), WM_QZ_SUMATRAENDED)) {
    Report(L"SumatraPDF could not be started.");
    return false;
  }
  bSumatraLoaded = true;
  // This is a provisional thread id; FindSumatraWindow replaces it with the thread that owns the
  // adopted window.
  hSumatraThreadID = JvProcess.MainThreadId();
  FJobHandle = JobHandle;
  FFilePath = FileName;
  return true;
}

HWND TfrmSumatra::FindSumatraWindow() {
  if (!bSumatraLoaded) return nullptr;
  if (hSumatraHwnd && !JvProcess.OwnsWindow(hSumatraHwnd)) {
    // Gone (the program ended or closed it): never used again.
    hSumatraHwnd = nullptr;
    Report(L"SumatraPDF closed its window.");
    Close(true);
    return nullptr;
  }
  // The child is adopted only once the hosted process owns it. Until then each call returns null
  // and WaitForWindow keeps polling.
  if (!hSumatraHwnd) {
    HWND Child = GetWindow(pnlSumatra->Handle(), GW_CHILD);
    if (!JvProcess.OwnsWindow(Child)) return nullptr;
    hSumatraHwnd = Child;
    hSumatraThreadID = GetWindowThreadProcessId(Child, nullptr);
    // Joining the input queues shares focus and keyboard state with the hosted window. Close
    // undoes this only if the attach succeeded.
    FInputAttached = AttachThreadInput(hSumatraThreadID, GetCurrentThreadId(), TRUE);
    FrameResize();
  }
  return hSumatraHwnd;
}

bool TfrmSumatra::WaitForWindow(DWORD LimitMs) {
  const ULONGLONG End = GetTickCount64() + LimitMs;
  // Sets FWaitingForWindow for exactly the span of the loop on every return path, so WndProc can
  // tell an end that came before the window appeared.
  struct TWaiting {
    bool& Flag;
    explicit TWaiting(bool& F) : Flag(F) { Flag = true; }
    ~TWaiting() { Flag = false; }
  } Waiting(FWaitingForWindow);
  // Each round pumps all pending messages, which can handle the end notice and clear
  // bSumatraLoaded, then sleeps up to 20 ms or until input arrives. For example, with LimitMs
  // 3000, a program that is still running without a window after 3 s is reported and closed.
  while (bSumatraLoaded && !FindSumatraWindow()) {
    if (!JvProcess.Running()) {
      Report(L"SumatraPDF ended without showing the file.");
      Close(true);
      return false;
    }
    if (GetTickCount64() > End) {
      Report(L"SumatraPDF did not show its window.");
      Close(true);
      return false;
    }
    MSG M;
    while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&M);
      DispatchMessageW(&M);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return hSumatraHwnd != nullptr;
}

void TfrmSumatra::Close(bool Terminate) {
  // Returns at once when no program is loaded, so a second call, or the destructor after an
  // earlier Close, does nothing.
  if (!bSumatraLoaded) return;
  if (FInputAttached) AttachThreadInput(hSumatraThreadID, GetCurrentThreadId(), FALSE);
  FInputAttached = false;
  // Terminate is false when the process has already ended, and in the destructor; then only the
  // handles are given up.
  if (Terminate) JvProcess.AskToEnd(HostedProcessCloseWaitMs);
  hSumatraHwnd = nullptr;
  JvProcess.Release();
  bSumatraLoaded = false;
}

void TfrmSumatra::Report(const std::wstring& Message) {
  FLastError = Message;
  if (OnSumatraFailed) OnSumatraFailed(Message);
}

// Looks up or adopts the window first. The result is false when there is none or the post fails.
bool TfrmSumatra::PostCommand(WORD Command) {
  HWND W = FindSumatraWindow();
  return W && PostMessageW(W, WM_COMMAND, Command, 0);
}

// Each command is a WM_COMMAND identifier of the hosted program, posted without waiting for it to
// be handled.
bool TfrmSumatra::AdjustWindow() { return PostCommand(410); }
bool TfrmSumatra::Continuous() { return PostCommand(413); }
bool TfrmSumatra::NextPage() { return PostCommand(430); }
bool TfrmSumatra::PrevPage() { return PostCommand(431); }

bool TfrmSumatra::Print() {
  HWND W = FindSumatraWindow();
  if (!W) return false;
  SetForegroundWindow(W);
  return PostCommand(3023);
}

void TfrmSumatra::FrameResize() {
  // Only a window the process still owns is resized, and it is sized to fill the panel's client
  // area.
  if (!hSumatraHwnd || !JvProcess.OwnsWindow(hSumatraHwnd)) return;
  RECT R;
  GetClientRect(pnlSumatra->Handle(), &R);
  MoveWindow(hSumatraHwnd, 0, 0, R.right, R.bottom, TRUE);
}

bool TfrmSumatra::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_QZ_SUMATRAENDED) {
    // Only the end of the program now hosted counts; a note of an earlier one may arrive late.
    // The note can come in while the window is waited for (it is handled among the messages the
    // wait lets through): that end is one before the file was shown, whichever saw it first.
    if (bSumatraLoaded && W == JvProcess.ProcessId()) {
      const bool BeforeShown = FWaitingForWindow && !hSumatraHwnd;
      hSumatraHwnd = nullptr;
      // The process has already ended, so the handle is cleared and Close(false) only releases it
      // and detaches input.
      Close(false);
      Report(BeforeShown ? L"SumatraPDF ended without showing the file." : L"SumatraPDF has ended.");
    }
    Result = 0;
    return true;
  }
  return THostFrame::WndProc(Msg, W, L, Result);
}
