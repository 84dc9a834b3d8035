#pragma once
// TQZListerManager: the host side of the viewer processes. The main window never shows a file in
// its own process: every quick view runs in a viewer process of this executable ("-QZViewerIPC",
// the viewer's main form), either in its own window or embedded in a host control of the main
// window (a side's "Preview" sheet). The manager starts those processes, keeps one record per
// process, answers their requests on a named pipe ("QZ_" + the application window's handle) and
// drives them with four posted messages (ViewerIPCRules.h).
//
// Requests arrive on the pipe server's threads; each one is handed to the main thread and answered
// from there, so records, host controls and events are touched by the main thread alone. A pipe
// thread waits for the main thread at most RequestBoundMs, and the main thread never waits for a
// viewer except the 300 ms a removed viewer gets to end. A request that is malformed, too long,
// out of order or from a process that is not the viewer it names is dropped and logged (OnLog).
//
// A process that ends (or is killed) is noticed on the main thread: its record goes and
// OnEmbeddedProcessTerminate or OnProcessTerminate tells the host.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pipeipc/PipeIPC.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Component.h"

class TWinControl;

// One viewer process.
struct TIPCProcess {
  std::wstring ID;  // the viewer's identity in its requests (unique in this process)
  HANDLE Process = nullptr;
  DWORD ProcessId = 0;
  HANDLE EndWait = nullptr;   // the wait that reports the process's end
  void* EndNotice = nullptr;  // its context
  unsigned LaunchNumber = 0;  // names the record in the end notice
  std::vector<std::wstring> FileList;
  HWND ProcessMainformHandle = nullptr;
  TWinControl* EmbedParent = nullptr;
  bool Embedded = false;
  std::wstring EmbedFilename;
  bool DeleteFileOnExit = false;
};

class TQZListerManager {
 public:
  TQZListerManager();
  ~TQZListerManager();  // Clear, then the server stops
  TQZListerManager(const TQZListerManager&) = delete;
  TQZListerManager& operator=(const TQZListerManager&) = delete;

  // Starts a viewer over FileList (RunAs is accepted and ignored). With a host, the viewer already
  // in that host is closed first. Raises EOSError when the process cannot be started.
  bool CreateNewQZLister(const TStrings* FileList, bool RunAs, bool DeleteFilesOnExit, TWinControl* EmbedParent,
                         const std::wstring& SearchParams);
  // Removes every viewer whose first file or shown file is Filename (without case), last first.
  // JustCloseIfEmbedded: an embedded viewer stays and is told to show nothing.
  void DeleteProcess(const std::wstring& Filename, bool JustCloseIfEmbedded);
  void DeleteProcess(int Indice, bool JustCloseIfEmbedded);
  void Clear();
  void ClearButEmbedded();
  bool ContainsChild(TWinControl* AParent) const { return ContainedChildIdx(AParent) >= 0; }
  int ContainedChildIdx(TWinControl* AParent) const;
  void EmbeddedChangeFile(TWinControl* Host, const std::wstring& Filename, bool DeleteFileOnExit);
  void EmbeddedOnActivate(TWinControl* Host);
  void UpdateSkin(const std::wstring& SkinName);
  void UpdateLang(int LanguageID);
  void PostMessageToProcessByHost(const MSG& Msg, TWinControl* Host);
  void PostMessageToProcessByIndice(const MSG& Msg, int Indice);
  // The embedded viewer of the host control with this window handle takes its client area (and,
  // kept over the host rather than in it, its place on the screen and its visibility).
  void ResizeHandle(HWND AHandle);
  std::wstring GetProcessMainformTitle(int Indice) const;
  bool IsProcessEmbedded(int Indice) const;
  std::wstring GetProcessFilenameInHost(TWinControl* Host, bool FullPath) const;

  const std::vector<std::unique_ptr<TIPCProcess>>& ProcessList() const { return FList; }
  const std::wstring& ServerName() const { return FServerName; }
  bool Listening() const { return FListening; }

  TNotifyEvent OnProcessTerminate;
  TNotifyEvent OnEmbeddedProcessTerminate;
  // Sender: the host control.
  TNotifyEvent OnEmbeddedProcessCloseQuery;
  // Dropped requests and other troubles worth a line in a log (default: the debugger output).
  std::function<void(const std::wstring&)> OnLog;
  // The skin the host shows, asked by a viewer after WM_VIEWERSKIN.
  std::function<std::wstring()> OnQuerySkin;

  // The handler of one request (normally reached through the pipe; on the main thread).
  // ClientProcessId 0: not known.
  void ExecuteIPCRequest(const TIPCData& Request, TIPCData& Reply, DWORD ClientProcessId);

  // The program started as a viewer (empty: this process's own executable).
  std::wstring ViewerExe;

  // How long a pipe thread waits for the main thread to answer.
  static constexpr DWORD RequestBoundMs = 4000;
  // The longest value a viewer may send.
  static constexpr size_t MaxRequestValue = 32768;

 private:
  int IndexOfID(const std::wstring& ID) const;
  int IndexOfLaunch(unsigned Number) const;
  void Log(const std::wstring& Text);
  void ProcessTerminated(unsigned LaunchNumber);
  void FreeRecord(int Indice);
  // Brings a viewer kept over a host (not a child of it) up on the display, right above the
  // host's window Root.
  static void RaiseOverHost(HWND Viewer, HWND Root);
  static LRESULT CALLBACK WindowProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L);
  static void CALLBACK ProcessEnded(void* Context, BOOLEAN TimedOut);
  void ServeOnPipeThread(const TIPCData& Request, TIPCData& Reply);

  std::vector<std::unique_ptr<TIPCProcess>> FList;
  std::unique_ptr<TIPCServer> IPCSvr;
  std::wstring FServerName;
  std::wstring FSearchParams;
  HWND FWindow = nullptr;  // message-only: end notices and requests reach the main thread here
  HANDLE FClosing = nullptr;
  unsigned FLaunches = 0;
  bool FListening = false;
  // Whether the front window was, when last seen, the host's window or a viewer kept over it
  // that the user had not clicked into: a foreground then lost to no window is taken back.
  bool FOursInFront = false;
};

// The manager of this process, made on first use (on the main thread).
TQZListerManager& GetListerManager();
// Whether one was made (the main window's shutdown closes the viewers only then).
bool ListerManagerExists();
// Frees it (the viewers are closed).
void FreeListerManager();
