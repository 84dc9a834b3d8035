#pragma once
// TShellCtxtMenuManager: the one place where the program asks for a shell context menu. A caller
// clears it, sets the event, adds the items' PIDLs and its captions, and calls ShowMenu; the
// chosen command comes back through OnShellCtxtMenuReturned (read LastResult there; the command
// numbers are those of ContextMenu.h). Every menu ends with Clear, so between menus the manager
// holds nothing.
//
// The menu is shown in process, or, when Use64bitsStub is set (a 32-bit program on 64-bit
// Windows, which would otherwise miss the 64-bit shell extensions), by the helper program
// "QZCtxtMenuX64.exe" next to the executable. The helper is started with the name of a pipe that
// the manager serves, reports its window ("myhandle"), is woken with message 1524 (wParam X,
// lParam Y), asks for the PIDLs, captions and skin, shows the menu and sends "MenuResult". Any
// failure on that path (no helper, no pipe, no process) shows the menu in process instead.
//
// The pipe's requests are served on the pipe's threads: what they read (PIDLs, captions, the
// position) is guarded by one lock, and the result's event and Clear are handed to the main
// thread, as after an in-process menu.
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "models/shellcmds/ContextMenu.h"
#include "platform/pipeipc/PipeIPC.h"
#include "platform/rtl/Handles.h"

constexpr UINT WM_QZCTXTMENU_SHOW = 1524;  // to the helper: show the menu at (wParam, lParam)
constexpr const wchar_t* CtxtMenuHelperName = L"QZCtxtMenuX64.exe";

class TShellCtxtMenuManager : public TWinControl {
 public:
  explicit TShellCtxtMenuManager(TComponent* AOwner);
  ~TShellCtxtMenuManager() override;
  std::wstring ClassName() const override { return L"TShellCtxtMenuManager"; }

  TIDListArray PidlArray() const;  // clones stay the manager's
  int LastResult() const { return FLastResult.load(); }
  POINT TopLeft{0, 0};
  TNotifyEvent OnShellCtxtMenuReturned;
  HWND ParentHandle = nullptr;
  bool NoRenameInMenu = false;
  bool Use64bitsStub = false;
  std::wstring StringToAdd0, StringToAdd1, StringToAdd2;
  // The folder of the helper program (empty: the executable's folder).
  std::wstring HelperFolder;
  // Tells the user that a menu cannot be shown for items of different folders ("This operation is
  // not supported here"; default: the program's message box, warning icon).
  std::function<void(const std::wstring& Text)> ShowMessage;

  void Clear();
  void AddFullPidl(PItemIDList NewPidl);
  void AddFullPath(const std::wstring& NewPath);
  void AddCSIDL(int NewCSIDL);
  void ShowMenu(int X, int Y);
  void ShowMenuAsApp(int X, int Y);
  void ShowMenuX64(int X, int Y);
  void LaunchOrSignalMenuHelper();
  // One request of the helper (called on a pipe thread).
  void HandleMenuHelperRequest(const TIPCData& Request, TIPCData& Reply);

  HWND ChildAppHandle() const { return FChildAppHandle.load(); }
  bool HelperRunning() const;
  // The pipe's name (empty until the first helper request).
  std::wstring PipeName() const { return IPCSvr ? IPCSvr->ServerName() : std::wstring(); }

 private:
  void MenuHelperTerminated();
  void FireReturned();       // the event, then Clear
  mutable std::mutex FLock;  // FPidlArray, the captions, TopLeft
  std::vector<TPIDL> FPidlArray;
  std::wstring FSkinName;  // the skin when the menu was asked for (the pipe's threads read it)
  std::atomic<int> FLastResult{cmNothing};
  std::atomic<HWND> FChildAppHandle{nullptr};
  std::unique_ptr<TIPCServer> IPCSvr;
  TKernelHandle JvProcess;  // the running helper, empty when none
  std::thread FProcessWatch;
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);  // queued calls check it
};

// The singleton (made on first call); every call sets ParentHandle.
TShellCtxtMenuManager* GetShellCtxtMenuManager(TComponent* Control, HWND ParentHandle);
// Frees the singleton (the end of the program; tests).
void FreeShellCtxtMenuManager();
