/*
 * Serves shell context menus through one manager made by GetShellCtxtMenuManager. Callers fill it
 * with PIDL clones and captions, and ShowMenu either pops the menu in process or hands it to a
 * helper process over a named pipe. FireReturned raises the event and then Clear. The helper is
 * started once and later only woken by a posted message, while a watcher thread waits for its exit
 * and queues MenuHelperTerminated to the main thread. FLock guards what the pipe threads read, and
 * FAlive lets queued calls do nothing once the manager is destroyed.
 */
#include "models/shellcmds/uShellCtxtMenuManager.h"

#include "foundation/lang/DKLang.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/ui/Forms.h"

namespace {

std::unique_ptr<TShellCtxtMenuManager> GManager;
// Set only around the make_unique below, so the constructor can refuse to be built in any other
// way.
bool GConstructing = false;

// Keeps the path up to and including its last backslash, so "C:\App\qz.exe" gives "C:\App\". A
// path with no backslash gives npos + 1 = 0 and so an empty string.
std::wstring ExecutableFolder() {
  wchar_t Buf[MAX_PATH * 4];
  DWORD N = GetModuleFileNameW(nullptr, Buf, static_cast<DWORD>(std::size(Buf)));
  std::wstring P(Buf, N);
  return P.substr(0, P.find_last_of(L'\\') + 1);
}

// The handle as a decimal number, so 0x1A2B gives "6699". It is used for the pipe's name and the
// replies' ID.
std::wstring HandleText(HWND H) { return std::to_wstring(reinterpret_cast<std::uintptr_t>(H)); }

}  // namespace

TShellCtxtMenuManager* GetShellCtxtMenuManager(TComponent* Control, HWND ParentHandle) {
  (void)Control;  // menus are owned by the manager's calls, which free them before returning
  if (!GManager) {
    GConstructing = true;
    GManager = std::make_unique<TShellCtxtMenuManager>(nullptr);
    GConstructing = false;
  }
  // Every call overwrites ParentHandle, so the latest caller's window parents the next menu.
  GManager->ParentHandle = ParentHandle;
  return GManager.get();
}

void FreeShellCtxtMenuManager() { GManager.reset(); }

TShellCtxtMenuManager::TShellCtxtMenuManager(TComponent* AOwner) : TWinControl(AOwner) {
  if (!GConstructing || GManager) throw Exception(L"Cannot create multiple ShellCtxtManager");
  FVisible = false;
  FSkinName = SkinManager().CurrentSkinName();
  ShowMessage = [](const std::wstring& Text) { ShowTaskMessageBox(Text, MB_ICONWARNING); };
}

TShellCtxtMenuManager::~TShellCtxtMenuManager() {
  // FAlive goes first so that calls already queued see it expired. TerminateProcess ends the
  // watcher's infinite wait, so the join below returns.
  FAlive.reset();
  IPCSvr.reset();
  if (JvProcess) TerminateProcess(JvProcess.get(), 0);
  if (FProcessWatch.joinable()) FProcessWatch.join();
  JvProcess.reset();
}

TIDListArray TShellCtxtMenuManager::PidlArray() const {
  // The pointers are copied under the lock, so callers use them without holding it. The PIDLs stay
  // in FPidlArray.
  std::lock_guard<std::mutex> L(FLock);
  TIDListArray Lent;
  for (const TPIDL& P : FPidlArray) Lent.push_back(P.get());
  return Lent;
}

void TShellCtxtMenuManager::Clear() {
  FLastResult = cmNothing;
  std::lock_guard<std::mutex> L(FLock);
  StringToAdd0.clear();
  StringToAdd1.clear();
  StringToAdd2.clear();
  FPidlArray.clear();
}

void TShellCtxtMenuManager::AddFullPidl(PItemIDList NewPidl) {
  if (!NewPidl) return;
  std::lock_guard<std::mutex> L(FLock);
  // A clone is stored, so the caller keeps ownership of NewPidl.
  FPidlArray.emplace_back(ILClone(NewPidl));
}

void TShellCtxtMenuManager::AddFullPath(const std::wstring& NewPath) {
  TPIDL P(PathToPIDL(Application.Handle(), NewPath));
  // A null result from PathToPIDL is dropped by AddFullPidl's check.
  AddFullPidl(P.get());
}

void TShellCtxtMenuManager::AddCSIDL(int NewCSIDL) {
  TAbsolutePIDL P;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, NewCSIDL, &P)) && P) AddFullPidl(P.get());
}

void TShellCtxtMenuManager::ShowMenu(int X, int Y) {
  if (Use64bitsStub)
    ShowMenuX64(X, Y);
  else
    ShowMenuAsApp(X, Y);
}

void TShellCtxtMenuManager::FireReturned() {
  // The event, then Clear, even when the event fails.
  try {
    if (OnShellCtxtMenuReturned) OnShellCtxtMenuReturned(this);
  } catch (...) {
    Clear();
    throw;
  }
  Clear();
}

void TShellCtxtMenuManager::ShowMenuAsApp(int X, int Y) {
  FLastResult = cmNothing;
  {
    std::lock_guard<std::mutex> L(FLock);
    TopLeft = POINT{X, Y};
  }
  // Whatever happens, the caller hears of the end and the manager is left empty.
  try {
    // Works on a snapshot, so the lock is not held during the modal Popup while pipe threads may
    // want it.
    TIDListArray Pidls = PidlArray();
    if (!Pidls.empty()) {
      TShellContextMenu Menu(nullptr, ParentHandle);
      if (Menu.Init(Pidls)) {
        Menu.ItemStringToAdd0 = StringToAdd0;
        Menu.ItemStringToAdd1 = StringToAdd1;
        Menu.ItemStringToAdd2 = StringToAdd2;
        FLastResult = Menu.Popup(X, Y, NoRenameInMenu);
      } else if (Menu.MixedParents() && ShowMessage) {
        ShowMessage(GetLangConstant(L"QZListErrNotSupported"));
      }
    }
  } catch (...) {
    // The caller still hears of the end, but a failure of FireReturned is swallowed so the menu's
    // own exception is the one rethrown.
    try {
      FireReturned();
    } catch (...) {
      // The menu's own failure is the one the caller hears of.
    }
    throw;
  }
  FireReturned();
}

void TShellCtxtMenuManager::ShowMenuX64(int X, int Y) {
  FLastResult = cmNothing;
  {
    std::lock_guard<std::mutex> L(FLock);
    TopLeft = POINT{X, Y};
    FSkinName = SkinManager().CurrentSkinName();
    // With no items it returns without raising the event or calling Clear.
    if (FPidlArray.empty()) return;
  }
  try {
    // One server per manager; its name comes from ParentHandle as it was when the server was first
    // made.
    if (!IPCSvr) {
      auto Server = std::make_unique<TIPCServer>(L"QZ_" + HandleText(ParentHandle));
      Server->OnExecuteRequest = [this](const TIPCData& Request, TIPCData& Reply) {
        HandleMenuHelperRequest(Request, Reply);
      };
      if (!Server->Start()) throw Exception(L"cannot create the pipe " + Server->ServerName());
      IPCSvr = std::move(Server);
    }
    LaunchOrSignalMenuHelper();
  } catch (const std::exception&) {
    ShowMenuAsApp(X, Y);
  }
}

bool TShellCtxtMenuManager::HelperRunning() const {
  // The helper counts as running while a zero-timeout wait on its process still times out.
  return JvProcess && WaitForSingleObject(JvProcess.get(), 0) == WAIT_TIMEOUT;
}

void TShellCtxtMenuManager::LaunchOrSignalMenuHelper() {
  std::wstring Folder = HelperFolder.empty() ? ExecutableFolder() : HelperFolder;
  if (!Folder.empty() && Folder.back() != L'\\') Folder += L'\\';
  const std::wstring Path = Folder + CtxtMenuHelperName;
  if (GetFileAttributesW(Path.c_str()) == INVALID_FILE_ATTRIBUTES) throw Exception(L"not found : " + Path);
  // A helper already started is only woken. If it has not yet reported its window, nothing is
  // posted here, and its "myhandle" request posts the show instead.
  if (JvProcess) {
    POINT P;
    {
      std::lock_guard<std::mutex> L(FLock);
      P = TopLeft;
    }
    if (HWND Child = FChildAppHandle.load()) PostMessageW(Child, WM_QZCTXTMENU_SHOW, static_cast<WPARAM>(P.x), P.y);
    return;
  }
  std::wstring Skin;
  {
    std::lock_guard<std::mutex> L(FLock);
    Skin = FSkinName;
  }
  // The command line holds the quoted path, the switch, the pipe's name and the quoted skin name.
  std::wstring CommandLine = L"\"" + Path + L"\" -QZCtxtX64 " + IPCSvr->ServerName() + L" \"" + Skin + L"\"";
  STARTUPINFOW SI{};
  SI.cb = sizeof(SI);
  PROCESS_INFORMATION PI{};
  if (!CreateProcessW(Path.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &SI, &PI))
    throw EOSError(L"cannot start " + Path, GetLastError());
  TKernelHandle(PI.hThread).reset();  // the helper's thread is never waited for
  // A joinable std::thread must be joined before it is assigned to, or the assignment calls
  // std::terminate.
  if (FProcessWatch.joinable()) FProcessWatch.join();
  JvProcess.reset(PI.hProcess);
  std::weak_ptr<int> Alive = FAlive;
  HANDLE Process = PI.hProcess;
  // The watcher keeps its own copy of the process handle and runs the cleanup on the main thread,
  // but only while FAlive lives.
  FProcessWatch = std::thread([this, Alive, Process] {
    WaitForSingleObject(Process, INFINITE);
    TThread::Queue(nullptr, [this, Alive] {
      if (Alive.lock()) MenuHelperTerminated();
    });
  });
}

void TShellCtxtMenuManager::MenuHelperTerminated() {
  // The watcher has finished its wait, so the join is short. Emptying JvProcess makes the next
  // ShowMenuX64 start a new helper.
  if (FProcessWatch.joinable()) FProcessWatch.join();
  JvProcess.reset();
}

void TShellCtxtMenuManager::HandleMenuHelperRequest(const TIPCData& Request, TIPCData& Reply) {
  const std::wstring AppHandle = HandleText(Application.Handle());
  // A non-zero "myhandle" is the helper announcing its window; it is remembered and shown the menu
  // at TopLeft.
  const auto MyHandle = static_cast<std::uintptr_t>(Request.ReadInteger(L"myhandle"));
  if (MyHandle != 0) {
    HWND Child = reinterpret_cast<HWND>(MyHandle);
    FChildAppHandle = Child;
    POINT P;
    {
      std::lock_guard<std::mutex> L(FLock);
      P = TopLeft;
    }
    PostMessageW(Child, WM_QZCTXTMENU_SHOW, static_cast<WPARAM>(P.x), P.y);
  }
  // Each key sent as "ready" gets its answer, with the reply tagged by the application window's
  // handle.
  if (Request.ReadString(L"list") == L"ready") {
    Reply.ID = AppHandle;
    std::lock_guard<std::mutex> L(FLock);
    for (size_t i = 0; i < FPidlArray.size(); ++i) {
      std::wstring Text;
      PIDLToString(FPidlArray[i].get(), Text);
      Reply.WriteString(L"list_" + std::to_wstring(i), Text);
    }
  }
  const std::wstring* Captions[3] = {&StringToAdd0, &StringToAdd1, &StringToAdd2};
  for (int i = 0; i < 3; ++i) {
    const std::wstring Key = L"StringToAdd" + std::to_wstring(i);
    if (Request.ReadString(Key) != L"ready") continue;
    Reply.ID = AppHandle;
    std::lock_guard<std::mutex> L(FLock);
    Reply.WriteString(Key, *Captions[i]);
  }
  if (Request.ReadString(L"SkinName") == L"ready") {
    Reply.ID = AppHandle;
    std::lock_guard<std::mutex> L(FLock);
    Reply.WriteString(L"SkinName", FSkinName);
  }
  if (Request.Exists(L"MenuResult")) {
    const int Result = static_cast<int>(Request.ReadInteger(L"MenuResult"));
    FLastResult = Result;
    // A result of 0 is stored but raises no event and leaves the items in place; any other result
    // queues FireReturned to the main thread.
    if (Result != 0) {
      std::weak_ptr<int> Alive = FAlive;
      TThread::Queue(nullptr, [this, Alive] {
        if (Alive.lock()) FireReturned();
      });
    }
  }
}
