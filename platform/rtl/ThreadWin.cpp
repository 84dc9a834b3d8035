// Windows-only: TThread and the main-thread dispatcher behind Synchronize and Queue.
//
// Workers put their calls into one process-wide list and post a message to a hidden
// message-only window created on the main thread; whatever message loop runs there (the
// application's, a modal dialog's, a test's) dispatches that message and the window runs the
// calls. WaitFor and CheckSynchronize run them too, so a main thread that waits for a worker
// cannot deadlock with the worker's Synchronize.
#include <windows.h>
#include <process.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/rtl/Classes.h"

namespace {

constexpr UINT WM_QZ_SYNC = WM_APP + 0x3A1;

struct SyncEntry {
  TThreadMethod Method;
  TThread* Thread = nullptr;
  bool Synchronous = false;
  HANDLE Done = nullptr;  // synchronous calls: signalled when Method has run
  std::exception_ptr Error;
};

struct Dispatcher {
  std::mutex Lock;
  std::deque<std::shared_ptr<SyncEntry>> Pending;
  HANDLE Signal = nullptr;  // manual reset: set while Pending is not empty
  HWND Window = nullptr;
  DWORD MainThread = 0;
  std::function<void(std::exception_ptr)> QueuedExceptionHandler;
};

Dispatcher& D() {
  static Dispatcher* d = new Dispatcher();  // lives as long as the process; workers may outlive statics
  return *d;
}

LRESULT CALLBACK DispatcherWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_QZ_SYNC) {
    // No exception may cross a window procedure; CheckSynchronize hands those of queued calls
    // to the handler and keeps those of synchronous calls for their worker.
    TThread::CheckSynchronize(0);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

void CreateDispatcherWindow() {
  Dispatcher& d = D();
  if (d.Window) return;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DispatcherWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QZThreadDispatcher";
  RegisterClassExW(&wc);
  d.Window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

// The thread that runs static initialisation is the main thread; the dispatcher window belongs
// to it.
struct DispatcherInit {
  DispatcherInit() {
    Dispatcher& d = D();
    d.MainThread = GetCurrentThreadId();
    d.Signal = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CreateDispatcherWindow();
  }
} gDispatcherInit;

void ReportQueuedException(std::exception_ptr e) {
  Dispatcher& d = D();
  if (d.QueuedExceptionHandler) {
    d.QueuedExceptionHandler(e);
    return;
  }
  std::wstring msg = L"Unhandled exception in a queued call";
  try {
    std::rethrow_exception(e);
  } catch (const Exception& ex) {
    msg += L": " + ex.Message();
  } catch (const std::exception& ex) {
    msg += L": " + UTF8ToString(ex.what());
  } catch (...) {
  }
  OutputDebugStringW(msg.c_str());
  std::fprintf(stderr, "%s\n", UTF8Encode(msg).c_str());
}

void Enqueue(const std::shared_ptr<SyncEntry>& e) {
  Dispatcher& d = D();
  {
    std::lock_guard<std::mutex> lk(d.Lock);
    d.Pending.push_back(e);
    SetEvent(d.Signal);
  }
  if (d.Window) PostMessageW(d.Window, WM_QZ_SYNC, 0, 0);
}

class TAnonymousThread : public TThread {
 public:
  explicit TAnonymousThread(std::function<void()> P) : FProc(std::move(P)) { FreeOnTerminate = true; }

 protected:
  void Execute() override { FProc(); }

 private:
  std::function<void()> FProc;
};

}  // namespace

struct TThreadRunner {
  static unsigned __stdcall Proc(void* p) {
    auto* t = static_cast<TThread*>(p);
    if (t->FAbandoned.load()) return 0;
    t->Run();
    return 0;  // Run may have freed t
  }
};

TThread::TThread() {
  unsigned id = 0;
  uintptr_t h = _beginthreadex(nullptr, 0, &TThreadRunner::Proc, this, CREATE_SUSPENDED, &id);
  if (!h) throw EThread(L"Thread creation error: " + SysErrorMessage(GetLastError()));
  FHandle = reinterpret_cast<THandle>(h);
  FThreadID = id;
}

TThread::~TThread() {
  const bool self = GetCurrentThreadId() == FThreadID;
  if (!FStarted) {
    // Never started: let the thread run to its end without calling Execute.
    FAbandoned = true;
    ResumeThread(FHandle);
    WaitForSingleObject(FHandle, INFINITE);
  } else if (!self && !FFinished.load()) {
    Terminate();
    WaitFor();
  } else if (!self) {
    WaitForSingleObject(FHandle, INFINITE);
  }
  RemoveQueuedEvents(this);
  CloseHandle(FHandle);
}

void TThread::Start() {
  if (FStarted) throw EThread(L"Cannot call Start on a running or suspended thread");
  FStarted = true;
  ResumeThread(FHandle);
}

void TThread::Terminate() {
  FTerminated = true;
  TerminatedSet();
}

void TThread::Run() {
  try {
    Execute();
  } catch (const Exception& e) {
    FHasFatalException = true;
    FFatalMessage = e.Message();
  } catch (const std::exception& e) {
    FHasFatalException = true;
    FFatalMessage = UTF8ToString(e.what());
  } catch (...) {
    FHasFatalException = true;
    FFatalMessage = L"Unknown exception";
  }
  try {
    DoTerminate();
  } catch (...) {
    // OnTerminate failed on the main thread; the thread still ends normally.
  }
  const bool freeMe = FreeOnTerminate;
  FFinished = true;
  if (freeMe) delete this;
}

void TThread::DoTerminate() {
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::SetPriority(TThreadPriority P) {
  static const int map[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,       THREAD_PRIORITY_BELOW_NORMAL,
                            THREAD_PRIORITY_NORMAL,       THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                            THREAD_PRIORITY_TIME_CRITICAL};
  SetThreadPriority(FHandle, map[P]);
}

std::uint32_t TThread::WaitFor() {
  if (FreeOnTerminate) throw EThread(L"Cannot call WaitFor on a FreeOnTerminate thread");
  if (GetCurrentThreadId() == FThreadID) throw EThread(L"A thread cannot wait for itself");
  if (!FStarted) throw EThread(L"Cannot wait for a thread that was not started");
  if (IsMainThread()) {
    HANDLE hs[2] = {FHandle, D().Signal};
    for (;;) {
      DWORD r = MsgWaitForMultipleObjects(2, hs, FALSE, INFINITE, QS_SENDMESSAGE);
      if (r == WAIT_OBJECT_0) break;
      if (r == WAIT_OBJECT_0 + 1) {
        CheckSynchronize(0);
      } else if (r == WAIT_OBJECT_0 + 2) {
        // Let messages sent from other threads through (a worker may be blocked in SendMessage).
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
      } else {
        break;
      }
    }
  } else {
    WaitForSingleObject(FHandle, INFINITE);
  }
  return static_cast<std::uint32_t>(ReturnValue);
}

void TThread::Synchronize(TThread* AThread, const TThreadMethod& Method) {
  if (IsMainThread()) {
    Method();
    return;
  }
  auto e = std::make_shared<SyncEntry>();
  e->Method = Method;
  e->Thread = AThread;
  e->Synchronous = true;
  e->Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!e->Done) throw EThread(L"Synchronize: cannot create an event");
  Enqueue(e);
  WaitForSingleObject(e->Done, INFINITE);
  CloseHandle(e->Done);
  e->Done = nullptr;
  if (e->Error) std::rethrow_exception(e->Error);
}

void TThread::Queue(TThread* AThread, const TThreadMethod& Method) {
  if (IsMainThread()) {
    Method();
    return;
  }
  ForceQueue(AThread, Method);
}

void TThread::ForceQueue(TThread* AThread, const TThreadMethod& Method) {
  auto e = std::make_shared<SyncEntry>();
  e->Method = Method;
  e->Thread = AThread;
  Enqueue(e);
}

void TThread::RemoveQueuedEvents(TThread* AThread) {
  Dispatcher& d = D();
  std::lock_guard<std::mutex> lk(d.Lock);
  for (auto it = d.Pending.begin(); it != d.Pending.end();) {
    if ((*it)->Thread == AThread && !(*it)->Synchronous)
      it = d.Pending.erase(it);
    else
      ++it;
  }
  if (d.Pending.empty()) ResetEvent(d.Signal);
}

bool TThread::CheckSynchronize(unsigned Timeout) {
  if (!IsMainThread()) return false;
  Dispatcher& d = D();
  if (Timeout > 0) WaitForSingleObject(d.Signal, Timeout);
  bool any = false;
  for (;;) {
    std::shared_ptr<SyncEntry> e;
    {
      std::lock_guard<std::mutex> lk(d.Lock);
      if (d.Pending.empty()) {
        ResetEvent(d.Signal);
        break;
      }
      e = d.Pending.front();
      d.Pending.pop_front();
    }
    any = true;
    if (e->Synchronous) {
      try {
        e->Method();
      } catch (...) {
        e->Error = std::current_exception();
      }
      SetEvent(e->Done);
    } else {
      try {
        e->Method();
      } catch (...) {
        ReportQueuedException(std::current_exception());
      }
    }
  }
  return any;
}

void TThread::SetQueuedExceptionHandler(std::function<void(std::exception_ptr)> Handler) {
  D().QueuedExceptionHandler = std::move(Handler);
}

bool TThread::IsMainThread() { return GetCurrentThreadId() == D().MainThread; }
std::uint32_t TThread::MainThreadID() { return D().MainThread; }
std::uint32_t TThread::CurrentThreadID() { return GetCurrentThreadId(); }
void TThread::Sleep(unsigned Milliseconds) { ::Sleep(Milliseconds); }
void* TThread::DispatcherWindow() { return D().Window; }

TThread* TThread::CreateAnonymousThread(std::function<void()> Proc) { return new TAnonymousThread(std::move(Proc)); }
