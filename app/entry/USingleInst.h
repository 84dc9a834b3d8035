#pragma once
// One main window per user when single-instance mode is on. A second start in the default mode
// finds the running main window by its window class, hands it its whole command line with
// WM_COPYDATA, asks it to come to the front, and ends; the running window reads the pane switches
// of the received text (GetPaneSwitches) and opens those folders.
//
// The wire format between the two processes: WM_COPYDATA, wParam 0, dwData the signature,
// cbData the byte length of the text plus 1, lpData the UTF-8 text and one NUL byte; the reply is
// 1 (accepted) or 0 (refused: wrong signature, or no handler yet). The restore message is the one
// registered for "USINGLEINST_ENSURERESTORE", wParam and lParam 0.
//
// A running window that does not answer (hung, or stopped in a debugger) must not hang every new
// start: the sender waits a bounded time and, without an answer, starts its own window. The
// receiver never reads past cbData, whatever a foreign sender puts there.
#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"

using TSingleInstParamHandler = std::function<void(const std::wstring& Param)>;

// The payload of the copy-data message for a command line.
std::string EncodeHandOverCommandLine(const std::wstring& CmdLine);
// The command line of a received payload: the UTF-8 text up to its NUL, reading at most Size bytes
// (a payload without a NUL ends at Size); invalid sequences become U+FFFD.
std::wstring DecodeHandOverCommandLine(const void* Data, std::size_t Size);

class TSingleInst {
 public:
  TSingleInst();
  virtual ~TSingleInst() = default;

  // True when this process should go on starting its main window; false when a running main
  // window took this start over (it got the command line, or there was none, and came to the
  // front).
  bool CanStartApp();
  // Gives the main window its class name (the name a second start looks for). The control layer
  // makes a form's window in the form's constructor, so the main window calls RecreateWnd at the
  // start of its own constructor for its override of CreateParams to take effect.
  void CreateParams(TCreateParams& Params);
  // Called first by the main window's window procedure: true when the message was the hand-over
  // or the restore message (Result set), false for every other message.
  bool HandleMessages(HWND Wdw, UINT Msg, WPARAM W, LPARAM L, LRESULT& Result);
  // Hands this process's command line to the running window Wnd: true when it took it.
  bool HandOverToRunningInstance(HWND Wnd);

  // Set by the main window while it is created; until then hand-overs are refused.
  TSingleInstParamHandler OnProcessParam;
  UINT EnsureRestoreMsg() const { return fEnsureRestoreMsg; }
  // The longest wait for each answer of the running window.
  UINT SendTimeoutMs = 5000;

  virtual void GetWindowClassName(std::wstring& Name);
  virtual DWORD GetSignature();

 protected:
  virtual HWND FindRunningInstance();
  virtual bool SendCommandLine(HWND Wnd);
  virtual LRESULT ReceiveCommandLine(const COPYDATASTRUCT& Data);
  virtual void RestoreMainWindow();

 private:
  UINT fEnsureRestoreMsg;
};

// The process's single-instance object, created on first use by the registered factory (the base
// class when none was registered).
TSingleInst& GetSingleInst();
void RegisterSingleInstClass(std::function<std::unique_ptr<TSingleInst>()> Factory);
