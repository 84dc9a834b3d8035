#include "viewer/ipc/QZListerManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "foundation/common/ViewerIPCRules.h"

namespace {

constexpr UINT WM_QZ_VIEWERENDED = WM_APP + 1;    // wParam: the launch number
constexpr UINT WM_QZ_VIEWERREQUEST = WM_APP + 2;  // lParam: a held request (TRequestJob)
const wchar_t* const WindowClassName = L"TQZListerManagerWindow";

// A request on its way from a pipe thread to the main thread and back. Both hold it, so a pipe
// thread that stopped waiting leaves nothing dangling.
struct TRequestJob {
  TIPCData Request, Reply;
  HANDLE Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~TRequestJob() {
    if (Done) CloseHandle(Done);
  }
};
using THeldJob = std::shared_ptr<TRequestJob>;

// The end notice's context: which window to tell and which launch ended.
struct TEndNotice {
  HWND Window;
  unsigned Number;
};

bool WindowExists(HWND W) { return W && IsWindow(W); }

HWND HostHandle(TWinControl* Host) { return Host && Host->HandleAllocated() ? Host->Handle() : nullptr; }

struct TWindowsOfProcess {
  DWORD Pid;
  std::vector<std::pair<HWND, DWORD>> Found;
};

// A routine of the system's calling convention (a lambda does not convert to one on 32-bit).
BOOL CALLBACK CollectWindowOfProcess(HWND W, LPARAM L) {
  auto* C = reinterpret_cast<TWindowsOfProcess*>(L);
  DWORD P = 0;
  DWORD T = GetWindowThreadProcessId(W, &P);
  if (P == C->Pid) C->Found.emplace_back(W, T);
  return TRUE;
}

// The top-level windows of a process, with their threads.
std::vector<std::pair<HWND, DWORD>> TopLevelWindowsOf(DWORD Pid) {
  TWindowsOfProcess C{Pid, {}};
  EnumWindows(CollectWindowOfProcess, reinterpret_cast<LPARAM>(&C));
  return C.Found;
}

bool EqualsNoCase(const std::wstring& A, const std::wstring& B) {
  return CompareStringOrdinal(A.c_str(), static_cast<int>(A.size()), B.c_str(), static_cast<int>(B.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

TQZListerManager::TQZListerManager() {
  FClosing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WNDCLASSW C{};
  C.lpfnWndProc = WindowProc;
  C.hInstance = GetModuleHandleW(nullptr);
  C.lpszClassName = WindowClassName;
  RegisterClassW(&C);  // a second manager finds it registered
  FWindow = CreateWindowExW(0, WindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, C.hInstance, nullptr);
  SetWindowLongPtrW(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  FServerName = L"QZ_" + std::to_wstring(reinterpret_cast<std::uintptr_t>(Application.Handle()));
  IPCSvr = std::make_unique<TIPCServer>(FServerName);
  IPCSvr->OnExecuteRequest = [this](const TIPCData& Request, TIPCData& Reply) { ServeOnPipeThread(Request, Reply); };
  IPCSvr->OnBadMessage = [this](const std::wstring& What) {
    // On the pipe thread: the log line is handed to the main thread like a request would be.
    auto* Text = new std::wstring(L"Viewer pipe: dropped " + What);
    if (!PostMessageW(FWindow, WM_QZ_VIEWERREQUEST, 1, reinterpret_cast<LPARAM>(Text))) delete Text;
  };
  FListening = IPCSvr->Start();
  if (!FListening) Log(L"Viewer pipe: the server \"" + FServerName + L"\" could not be started");
}

TQZListerManager::~TQZListerManager() {
  Clear();
  SetEvent(FClosing);
  IPCSvr.reset();
  // Requests and notices still queued hold memory of their own.
  MSG M;
  while (PeekMessageW(&M, FWindow, WM_QZ_VIEWERREQUEST, WM_QZ_VIEWERREQUEST, PM_REMOVE)) {
    if (M.wParam == 1)
      delete reinterpret_cast<std::wstring*>(M.lParam);
    else
      delete reinterpret_cast<THeldJob*>(M.lParam);
  }
  DestroyWindow(FWindow);
  CloseHandle(FClosing);
}

void TQZListerManager::Log(const std::wstring& Text) {
  if (OnLog)
    OnLog(Text);
  else
    OutputDebugStringW((Text + L"\n").c_str());
}

// ---- Requests --------------------------------------------------------------------------------

void TQZListerManager::ServeOnPipeThread(const TIPCData& Request, TIPCData& Reply) {
  auto Job = std::make_shared<TRequestJob>();
  Job->Request = Request;
  auto* Held = new THeldJob(Job);
  if (!Job->Done || !PostMessageW(FWindow, WM_QZ_VIEWERREQUEST, 0, reinterpret_cast<LPARAM>(Held))) {
    delete Held;
    return;
  }
  HANDLE Waits[2] = {Job->Done, FClosing};
  if (WaitForMultipleObjects(2, Waits, FALSE, RequestBoundMs) == WAIT_OBJECT_0) Reply = Job->Reply;
}

LRESULT CALLBACK TQZListerManager::WindowProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  auto* Self = reinterpret_cast<TQZListerManager*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  if (Self && Msg == WM_QZ_VIEWERENDED) {
    Self->ProcessTerminated(static_cast<unsigned>(W));
    return 0;
  }
  if (Self && Msg == WM_QZ_VIEWERREQUEST) {
    if (W == 1) {
      std::unique_ptr<std::wstring> Text(reinterpret_cast<std::wstring*>(L));
      Self->Log(*Text);
      return 0;
    }
    std::unique_ptr<THeldJob> Held(reinterpret_cast<THeldJob*>(L));
    TRequestJob& Job = **Held;
    try {
      Self->ExecuteIPCRequest(Job.Request, Job.Reply, Job.Request.ClientProcessId);
    } catch (const std::exception&) {
      Job.Reply.Clear();
      Self->Log(L"Viewer pipe: a request failed on the host's side");
    }
    SetEvent(Job.Done);
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

int TQZListerManager::IndexOfID(const std::wstring& ID) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i]->ID == ID) return static_cast<int>(i);
  return -1;
}

void TQZListerManager::ExecuteIPCRequest(const TIPCData& Request, TIPCData& Reply, DWORD ClientProcessId) {
  // A viewer sends one key at a time, each value short: anything else is not one of ours.
  const auto& Values = Request.Values();
  if (Values.size() != 1) {
    Log(L"Viewer pipe: dropped a request with " + std::to_wstring(Values.size()) + L" keys from \"" + Request.ID +
        L"\"");
    return;
  }
  const std::wstring& Key = Values.begin()->first;
  const std::wstring& Value = Values.begin()->second;
  if (Value.size() > MaxRequestValue || Request.ID.size() > 256) {
    Log(L"Viewer pipe: dropped an over-long request \"" + Key + L"\"");
    return;
  }
  const std::wstring AppHandle = std::to_wstring(reinterpret_cast<std::uintptr_t>(Application.Handle()));
  // The keys that need no record.
  if (Key == L"skin" && Value == L"ready") {
    Reply.Clear();
    Reply.ID = AppHandle;
    Reply.WriteString(L"skin", OnQuerySkin ? OnQuerySkin() : std::wstring());
    return;
  }
  if (Key == L"searchparams" && Value == L"ready") {
    Reply.Clear();
    Reply.ID = AppHandle;
    Reply.WriteString(L"searchparams", FSearchParams);
    return;
  }
  const int i = IndexOfID(Request.ID);
  if (i < 0) {
    Log(L"Viewer pipe: dropped \"" + Key + L"\" from an unknown viewer \"" + Request.ID + L"\"");
    return;
  }
  TIPCProcess& R = *FList[static_cast<size_t>(i)];
  if (ClientProcessId != 0 && ClientProcessId != R.ProcessId) {
    Log(L"Viewer pipe: dropped \"" + Key + L"\" for viewer \"" + Request.ID + L"\" sent by another process (" +
        std::to_wstring(ClientProcessId) + L")");
    return;
  }
  Reply.ID = AppHandle;
  if (Key == L"list" && Value == L"ready") {
    for (size_t n = 0; n < R.FileList.size(); ++n) Reply.WriteString(L"list_" + std::to_wstring(n), R.FileList[n]);
  } else if (Key == L"myhandle") {
    const long long H = StrToInt64Def(Value, 0);
    HWND W = reinterpret_cast<HWND>(static_cast<std::intptr_t>(H));
    DWORD Pid = 0;
    // Only a window of that very process: a viewer cannot point the host at someone else's.
    if (H != 0 && IsWindow(W) && GetWindowThreadProcessId(W, &Pid) && Pid == R.ProcessId)
      R.ProcessMainformHandle = W;
    else
      Log(L"Viewer pipe: ignored the window \"" + Value + L"\" reported by viewer \"" + R.ID + L"\"");
  } else if (Key == L"embedded" && Value == L"True") {
    if (WindowExists(R.ProcessMainformHandle) && R.EmbedParent) {
      R.Embedded = true;
      Reply.WriteString(L"parenthandle", std::to_wstring(reinterpret_cast<std::uintptr_t>(R.EmbedParent->Handle())));
      // The viewer makes itself a child once it has the answer; its size is set now and again
      // when the sheet is resized.
      ResizeHandle(R.EmbedParent->Handle());
    } else {
      Log(L"Viewer pipe: \"embedded\" from viewer \"" + R.ID + L"\" before its window or without a host");
    }
  } else if (Key == L"detachingembeddedwindow" && Value == L"ready") {
    if (WindowExists(R.ProcessMainformHandle)) {
      R.Embedded = false;
      R.EmbedParent = nullptr;
      R.EmbedFilename.clear();
      if (OnEmbeddedProcessTerminate) OnEmbeddedProcessTerminate(nullptr);
    }
    Reply.WriteString(L"detachingembeddedwindow", L"True");
  } else if (Key == L"closequery" && Value == L"ready") {
    if (WindowExists(R.ProcessMainformHandle)) {
      if (R.Embedded && R.EmbedParent && OnEmbeddedProcessCloseQuery) {
        OnEmbeddedProcessCloseQuery(R.EmbedParent);
      } else {
        for (const auto& [W, T] : TopLevelWindowsOf(R.ProcessId)) PostMessageW(W, WM_CLOSE, 0, 0);
      }
    }
    Reply.WriteString(L"closequery", L"True");
  } else if (Key == L"filename" && Value == L"ready") {
    Reply.Clear();
    Reply.ID = AppHandle;
    Reply.WriteString(L"filename", R.EmbedFilename);
  } else {
    Log(L"Viewer pipe: dropped an unknown request \"" + Key + L"\" = \"" + Value + L"\"");
    Reply.Clear();
  }
}

// ---- Processes -------------------------------------------------------------------------------

void CALLBACK TQZListerManager::ProcessEnded(void* Context, BOOLEAN) {
  const auto* N = static_cast<const TEndNotice*>(Context);
  PostMessageW(N->Window, WM_QZ_VIEWERENDED, N->Number, 0);
}

bool TQZListerManager::CreateNewQZLister(const TStrings* FileList, bool, bool DeleteFilesOnExit,
                                         TWinControl* EmbedParent, const std::wstring& SearchParams) {
  FSearchParams = SearchParams;
  if (EmbedParent)
    for (int i = static_cast<int>(FList.size()) - 1; i >= 0; --i)
      if (FList[static_cast<size_t>(i)]->EmbedParent == EmbedParent) DeleteProcess(i, false);
  auto R = std::make_unique<TIPCProcess>();
  // The time as a day count, as the viewers have always been named, and a number that keeps two
  // viewers started within one clock tick apart.
  wchar_t Stamp[64];
  std::swprintf(Stamp, 64, L"%.10f-%u", static_cast<double>(Now()), ++FLaunches);
  R->ID = Stamp;
  R->LaunchNumber = FLaunches;
  if (FileList)
    for (int i = 0; i < FileList->Count(); ++i) R->FileList.push_back(FileList->Strings(i));
  R->EmbedParent = EmbedParent;
  R->DeleteFileOnExit = DeleteFilesOnExit;
  std::wstring Exe = ViewerExe;
  if (Exe.empty()) {
    wchar_t Buf[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, Buf, MAX_PATH * 2);
    Exe = Buf;
  }
  std::wstring Cmd = ViewerIPCCommandLine(Exe, DeleteFilesOnExit, FServerName, R->ID, EmbedParent != nullptr);
  STARTUPINFOW SI{};
  SI.cb = sizeof SI;
  PROCESS_INFORMATION PI{};
  if (!CreateProcessW(Exe.c_str(), Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &SI, &PI))
    RaiseLastOSError();
  CloseHandle(PI.hThread);
  R->Process = PI.hProcess;
  R->ProcessId = PI.dwProcessId;
  auto* Notice = new TEndNotice{FWindow, R->LaunchNumber};
  R->EndNotice = Notice;
  if (!RegisterWaitForSingleObject(&R->EndWait, R->Process, ProcessEnded, Notice, INFINITE, WT_EXECUTEONLYONCE))
    R->EndWait = nullptr;
  FList.push_back(std::move(R));
  return true;
}

int TQZListerManager::IndexOfLaunch(unsigned Number) const {
  for (size_t i = FList.size(); i-- > 0;)
    if (FList[i]->LaunchNumber == Number) return static_cast<int>(i);
  return -1;
}

void TQZListerManager::ProcessTerminated(unsigned LaunchNumber) {
  const int i = IndexOfLaunch(LaunchNumber);
  if (i < 0) return;  // removed by the host meanwhile
  const bool HadHost = FList[static_cast<size_t>(i)]->EmbedParent != nullptr;
  FreeRecord(i);
  if (HadHost && OnEmbeddedProcessTerminate)
    OnEmbeddedProcessTerminate(nullptr);
  else if (OnProcessTerminate)
    OnProcessTerminate(nullptr);
}

void TQZListerManager::FreeRecord(int Indice) {
  std::unique_ptr<TIPCProcess> R = std::move(FList[static_cast<size_t>(Indice)]);
  FList.erase(FList.begin() + Indice);
  // Waits for a running end callback, which only posts.
  if (R->EndWait) UnregisterWaitEx(R->EndWait, INVALID_HANDLE_VALUE);
  delete static_cast<TEndNotice*>(R->EndNotice);
  if (R->Process) CloseHandle(R->Process);
}

void TQZListerManager::DeleteProcess(int Indice, bool JustCloseIfEmbedded) {
  if (Indice < 0 || Indice >= static_cast<int>(FList.size())) return;
  TIPCProcess& R = *FList[static_cast<size_t>(Indice)];
  if (JustCloseIfEmbedded && R.Embedded) {
    EmbeddedChangeFile(R.EmbedParent, std::wstring(), false);
    return;
  }
  if (R.Process && WaitForSingleObject(R.Process, 0) == WAIT_TIMEOUT) {
    std::set<DWORD> Threads;
    for (const auto& [W, T] : TopLevelWindowsOf(R.ProcessId)) Threads.insert(T);
    // A viewer embedded in one of our sheets has no top-level window: its form is a child.
    if (HWND W = R.ProcessMainformHandle; Threads.empty() && WindowExists(W)) {
      DWORD Pid = 0;
      DWORD T = GetWindowThreadProcessId(W, &Pid);
      if (Pid == R.ProcessId) Threads.insert(T);
    }
    for (DWORD T : Threads) PostThreadMessageW(T, WM_QUIT, 0, 0);
    if (Threads.empty() || WaitForSingleObject(R.Process, 300) == WAIT_TIMEOUT) {
      // A viewer that does not end leaves no window behind in a host of ours.
      TerminateProcess(R.Process, 0);
    }
  }
  FreeRecord(Indice);
}

void TQZListerManager::DeleteProcess(const std::wstring& Filename, bool JustCloseIfEmbedded) {
  for (int i = static_cast<int>(FList.size()) - 1; i >= 0; --i) {
    const TIPCProcess& R = *FList[static_cast<size_t>(i)];
    if ((!R.FileList.empty() && EqualsNoCase(R.FileList[0], Filename)) || EqualsNoCase(R.EmbedFilename, Filename))
      DeleteProcess(i, JustCloseIfEmbedded);
  }
}

void TQZListerManager::Clear() {
  for (int i = static_cast<int>(FList.size()) - 1; i >= 0; --i) DeleteProcess(i, false);
}

void TQZListerManager::ClearButEmbedded() {
  for (int i = static_cast<int>(FList.size()) - 1; i >= 0; --i)
    if (!FList[static_cast<size_t>(i)]->Embedded) DeleteProcess(i, false);
}

int TQZListerManager::ContainedChildIdx(TWinControl* AParent) const {
  if (!AParent) return -1;
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i]->EmbedParent == AParent) return static_cast<int>(i);
  return -1;
}

void TQZListerManager::EmbeddedChangeFile(TWinControl* Host, const std::wstring& Filename, bool) {
  for (auto& R : FList)
    if (R->EmbedParent == Host && Host && WindowExists(R->ProcessMainformHandle)) {
      R->EmbedFilename = Filename;
      PostMessageW(R->ProcessMainformHandle, WM_FILECHANGED, 0, 0);
      return;
    }
}

void TQZListerManager::EmbeddedOnActivate(TWinControl* Host) {
  const int i = ContainedChildIdx(Host);
  if (i < 0) return;
  const TIPCProcess& R = *FList[static_cast<size_t>(i)];
  if (!WindowExists(R.ProcessMainformHandle)) return;
  PostMessageW(R.ProcessMainformHandle, WM_VIEWERACTIVATE, 0, 0);
  // A viewer kept over the host: the main window came up, and the viewer comes up with it.
  HWND H = HostHandle(Host);
  if (R.Embedded && H && GetAncestor(R.ProcessMainformHandle, GA_PARENT) != H &&
      IsWindowVisible(R.ProcessMainformHandle))
    RaiseOverHost(R.ProcessMainformHandle, GetAncestor(H, GA_ROOT));
}

// A viewer that has not reported its window yet is skipped: a message to no window would land in
// this thread's own queue.
void TQZListerManager::UpdateSkin(const std::wstring&) {
  for (auto& R : FList)
    if (R->ProcessMainformHandle) PostMessageW(R->ProcessMainformHandle, WM_VIEWERSKIN, 0, 0);
}

void TQZListerManager::UpdateLang(int LanguageID) {
  for (auto& R : FList)
    if (R->ProcessMainformHandle)
      PostMessageW(R->ProcessMainformHandle, WM_VIEWERLANGUAGE, static_cast<WPARAM>(LanguageID), 0);
}

void TQZListerManager::PostMessageToProcessByHost(const MSG& Msg, TWinControl* Host) {
  const int i = ContainedChildIdx(Host);
  if (i >= 0 && FList[static_cast<size_t>(i)]->ProcessMainformHandle)
    PostMessageW(FList[static_cast<size_t>(i)]->ProcessMainformHandle, Msg.message, Msg.wParam, Msg.lParam);
}

void TQZListerManager::PostMessageToProcessByIndice(const MSG& Msg, int Indice) {
  if (Indice < 0 || Indice >= static_cast<int>(FList.size())) return;
  if (HWND W = FList[static_cast<size_t>(Indice)]->ProcessMainformHandle)
    PostMessageW(W, Msg.message, Msg.wParam, Msg.lParam);
}

void TQZListerManager::ResizeHandle(HWND AHandle) {
  for (auto& R : FList) {
    if (!AHandle || HostHandle(R->EmbedParent) != AHandle) continue;
    HWND V = R->ProcessMainformHandle;
    if (!R->Embedded || !WindowExists(V)) return;
    const int W = R->EmbedParent->ClientWidth(), H = R->EmbedParent->ClientHeight();
    if (GetAncestor(V, GA_PARENT) == AHandle) {
      SetWindowPos(V, HWND_TOP, 0, 0, W, H, SWP_ASYNCWINDOWPOS);
    } else {
      // A viewer kept over the host (where a child of another process does not show): it follows
      // the host's place on the screen and whether the host shows.
      POINT P{0, 0};
      ClientToScreen(AHandle, &P);
      // Right above the host's window, which comes to the front when it is activated; hidden
      // with the host, and while the host's window is minimised.
      HWND Root = GetAncestor(AHandle, GA_ROOT);
      const bool Show = IsWindowVisible(AHandle) != FALSE && !IsIconic(Root);
      // The host keeps the keyboard after a quick view: the viewer's own hand-over does not work
      // across processes there, so the host takes back a foreground the viewer took itself (when
      // it shows, when it opens a file: on a busy machine that can come well after it showed),
      // never one the user gave it by clicking into it (the viewer marks that on its window).
      // Done last: the activation runs the main window's handlers, which may change the list.
      // Under Wine a viewer that changes its window while it has the keyboard (its owner, its
      // frame, as it does when it shows and opens a file) can leave the foreground to no window
      // at all (the desktop's): no key reaches anyone then, and the host takes that back too,
      // when it was the host or such a viewer that had been in front.
      const HWND Front = GetForegroundWindow();
      const bool ViewerTookIt = Front == V && !GetPropW(V, kViewerUserActivatedProp);
      const bool LostToNobody = !Front || Front == GetDesktopWindow();
      const bool TakeFocusBack = ViewerTookIt || (LostToNobody && FOursInFront && IsWindowVisible(Root));
      if (!LostToNobody) FOursInFront = ViewerTookIt || Front == Root;
      bool Above = false;
      for (HWND X = GetWindow(Root, GW_HWNDPREV); X && !Above; X = GetWindow(X, GW_HWNDPREV)) Above = X == V;
      RECT Now{};
      GetWindowRect(V, &Now);
      if (Above && Now.left == P.x && Now.top == P.y && Now.right - Now.left == W && Now.bottom - Now.top == H &&
          (IsWindowVisible(V) != FALSE) == Show) {
        if (TakeFocusBack) SetForegroundWindow(Root);
        return;  // already there (the window asks at every idle)
      }
      const bool Shown = IsWindowVisible(V) != FALSE;
      HWND After = GetWindow(Root, GW_HWNDPREV);
      SetWindowPos(
          V, After ? After : HWND_TOP, P.x, P.y, W, H,
          SWP_ASYNCWINDOWPOS | SWP_NOACTIVATE | (Above ? SWP_NOZORDER : 0) | (Show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
      if (Show && (!Shown || !Above)) RaiseOverHost(V, Root);
      if (TakeFocusBack) SetForegroundWindow(Root);
    }
    return;
  }
}

// Wine passes a change of the windows' order on to the display only for a window that becomes
// the first visible one of all: a viewer placed right above the main window while a window of
// another program stays on top of everything (or shown again after the main window was brought
// up while it was hidden) keeps its old place on the display, behind the main window, and the
// sheet shows blank. Made the topmost window for a moment, it comes up on the display too; it is
// then put back among ordinary windows, still right above the main window in the system's order.
// Only while the main window (or the viewer) is in front: otherwise the viewer would come up over
// the program the user is in.
void TQZListerManager::RaiseOverHost(HWND Viewer, HWND Root) {
  const HWND Front = GetForegroundWindow();
  if (Front != Root && Front != Viewer) return;
  constexpr UINT Flags = SWP_ASYNCWINDOWPOS | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
  SetWindowPos(Viewer, HWND_TOPMOST, 0, 0, 0, 0, Flags);
  SetWindowPos(Viewer, HWND_NOTOPMOST, 0, 0, 0, 0, Flags);
}

std::wstring TQZListerManager::GetProcessMainformTitle(int Indice) const {
  if (Indice < 0 || Indice >= static_cast<int>(FList.size())) return std::wstring();
  HWND W = FList[static_cast<size_t>(Indice)]->ProcessMainformHandle;
  if (!W) return std::wstring();
  // The viewer's window belongs to its own process: the system answers with the title it keeps
  // for that window and never waits for the viewer's thread. Asking the viewer (WM_GETTEXT) lost
  // the title of a viewer busy for half a second, as one can be while it opens its file on a
  // loaded machine, and held the menu that lists the viewers that long for each such viewer.
  wchar_t Buf[256] = {};
  const int Len = GetWindowTextW(W, Buf, 256);
  return std::wstring(Buf, static_cast<size_t>(std::max(Len, 0)));
}

bool TQZListerManager::IsProcessEmbedded(int Indice) const {
  if (Indice < 0 || Indice >= static_cast<int>(FList.size())) return false;
  return FList[static_cast<size_t>(Indice)]->Embedded;
}

std::wstring TQZListerManager::GetProcessFilenameInHost(TWinControl* Host, bool FullPath) const {
  const int i = ContainedChildIdx(Host);
  if (i < 0) return std::wstring();
  const std::wstring& F = FList[static_cast<size_t>(i)]->EmbedFilename;
  return FullPath ? F : ExtractFileName(F);
}

// ---- The process's manager --------------------------------------------------------------------

namespace {
std::unique_ptr<TQZListerManager>& TheManager() {
  static std::unique_ptr<TQZListerManager> M;
  return M;
}
}  // namespace

TQZListerManager& GetListerManager() {
  if (!TheManager()) TheManager() = std::make_unique<TQZListerManager>();
  return *TheManager();
}

bool ListerManagerExists() { return TheManager() != nullptr; }

void FreeListerManager() { TheManager().reset(); }
