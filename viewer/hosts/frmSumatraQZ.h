#pragma once
// The viewer's PDF mode: SumatraPDF runs in its plug-in mode with its window inside pnlSumatra,
// and the viewer relays its commands to that window. The program is started into the viewer's
// job object, so it ends with the viewer. A program that ends, or never shows its window, is
// reported (OnSumatraFailed, LastError) and its window handle is not used after.
#include <windows.h>

#include <functional>
#include <string>

#include "platform/ui/ExtCtrls.h"
#include "viewer/hosts/HostFrame.h"
#include "viewer/hosts/uHostedProcess.h"

class TfrmSumatra : public THostFrame {
 public:
  explicit TfrmSumatra(TComponent* AOwner);
  ~TfrmSumatra() override;
  std::wstring ClassName() const override { return L"TfrmSumatra"; }

  bool open(const std::wstring& FileName, const std::wstring& ProgramPath, HANDLE JobHandle);
  void Close(bool Terminate);
  // Pumps messages until the program's window is there (true), or it ended or LimitMs passed:
  // then it is reported and ended.
  bool WaitForWindow(DWORD LimitMs);

  // The commands: false when there is no window to send them to.
  bool AdjustWindow();
  bool Continuous();
  bool NextPage();
  bool PrevPage();
  bool Print();

  const std::wstring& SumatraPath() const { return FSumatraPath; }
  bool SumatraLoaded() const { return bSumatraLoaded; }
  HWND SumatraWindow() const { return hSumatraHwnd; }
  DWORD SumatraProcessId() const { return JvProcess.ProcessId(); }
  const std::wstring& LastError() const { return FLastError; }
  std::function<void(const std::wstring& Message)> OnSumatraFailed;

  TPanel* pnlSumatra;

 protected:
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
  bool HostLoaded() const override { return bSumatraLoaded; }
  void CloseForRecreation() override { Close(true); }
  void ReopenAfterRecreation() override { open(FFilePath, FSumatraPath, FJobHandle); }
  void FrameResize() override;

 private:
  HWND FindSumatraWindow();
  bool PostCommand(WORD Command);
  void Report(const std::wstring& Message);

  std::wstring FSumatraPath;
  std::wstring FFilePath;
  HANDLE FJobHandle = nullptr;
  bool bSumatraLoaded = false;
  HWND hSumatraHwnd = nullptr;
  DWORD hSumatraThreadID = 0;
  THostedProcess JvProcess;
  bool FInputAttached = false;
  bool FWaitingForWindow = false;  // within WaitForWindow: an end then is one before the file showed
  std::wstring FLastError;
};
