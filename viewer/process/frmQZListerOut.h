#pragma once
// TQZQuickViewer: the main form of a viewer process. Started with "-QZViewer path [i/n]" it shows
// the path in a window of its own (tiled among n viewers opened together); started with
// "-QZViewerIPC" by a main window's viewer manager it asks the host for its files over the pipe,
// and may embed itself as a child of a host control of the main window (a "Preview" sheet),
// follow the host's file changes, skin and language, give the close decision to the host, and
// detach into a window of its own.
//
// A start that cannot go on (wrong arguments, no host answering) reports why through
// ReportViewerStartError and leaves StartFailed set: the mode's runner then shows no window.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/pipeipc/PipeIPC.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Forms.h"
#include "foundation/common/ViewerIPCRules.h"

class TFrmViewer;

// Instruction and text of a start error (default: an error message box).
extern std::function<void(const std::wstring& Instruction, const std::wstring& Text)> ReportViewerStartError;

class TQZQuickViewer : public TForm {
 public:
  // Reads the process's own command line (tests give the arguments, switch first).
  explicit TQZQuickViewer(TComponent* AOwner);
  TQZQuickViewer(TComponent* AOwner, const std::vector<std::wstring>& Params);
  ~TQZQuickViewer() override;
  std::wstring ClassName() const override { return L"TQZQuickViewer"; }

  bool StartFailed() const { return FStartFailed; }
  bool Embedded() const { return FEmbedded; }
  TFrmViewer* FrmViewerOut = nullptr;

  // The frame's handlers.
  void ViewerFileOpened(TObject* Sender);
  void DetachFromHost(TObject* Sender);
  void FrmViewerOutCloseQuery(TObject* Sender);

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 private:
  void FormCreate(const std::vector<std::wstring>& Params);
  void FormShow();
  void Fail(const std::wstring& Instruction, const std::wstring& Text);
  // One request to the host; false when no valid answer came.
  bool Ask(const std::wstring& Key, const std::wstring& Value, TIPCData& Answer);
  void EmbedInto(HWND Host);
  void PlaceOverHost();
  void ApplySkin(const std::wstring& SkinName);
  void WMFileChanged();
  void Activated();
  void RestoreHostFocus();
  void GiveForegroundTo(HWND Window);

  TViewerArgs FArgs;
  std::unique_ptr<TIPCClient> IPCClient;
  std::unique_ptr<TStringList> Filelist;
  bool DeleteFilesOnDestroy = false;
  HWND FParentAppHandle = nullptr;
  HWND FHostWindow = nullptr;  // the top-level window holding the host control
  HWND FOverHost = nullptr;    // the host control this viewer is kept over (not a child of)
  bool FEmbedded = false;
  HWND HwndToRestituteFocus = nullptr;
  std::wstring FMultiInstancePosNum;
  bool FOnFileChangedMessageShowing = false;
  bool FStartFailed = false;
  bool FClosingByHost = false;
  std::wstring FStartTheme;
  bool FForwardingAppCommand = false;  // "LastTheme" as read at start: "Dark" makes the hosted programs dark
};

// The viewer mode's run: the form as the main form and the message loop. Exit code 0, or
// ExitCodeOnFailedStart when the form could not start.
int RunViewerProcess(int ExitCodeOnFailedStart);
