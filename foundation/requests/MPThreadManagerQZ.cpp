/*
 * Runs item requests (shell icon indexes, thumbnails) on one background worker per manager and
 * hands each result back to the window that asked for it. A window is registered with the manager;
 * AddRequest queues a request on the worker, which is started on first use. The worker copies a
 * queued request, runs the copy's HandleRequest outside the list lock, then posts the copy to a
 * hidden message-only window. That window's procedure calls DispatchRequest on the owner's thread,
 * which sends the result to the request's window with its CallbackWndMessage. FPosted is shared by
 * worker and manager under the thread's list lock and tracks the results in flight, so
 * FlushMessageCache can cancel them and the destructor can free them.
 */
#include "foundation/requests/MPThreadManagerQZ.h"

#include <ole2.h>

#include <algorithm>

#include "foundation/shell/libQZPIDLFcts.h"

namespace {

// LiveRequests is requests built minus requests destroyed. NextIdentity gives each new request a
// distinct identity starting at 1.
std::atomic<long> LiveRequests{0};
std::atomic<std::uint64_t> NextIdentity{1};

const wchar_t* const NotRegisteredText =
    L"Error: Attemping to add a thread request for control or message id that is not registered";
const wchar_t* const NotTerminatedText = L"The Thread must be terminated before destroying the TCommonThread object";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------------------------------

TCommonThreadRequest::TCommonThreadRequest() : FIdentity(NextIdentity.fetch_add(1)) { ++LiveRequests; }

TCommonThreadRequest::~TCommonThreadRequest() { --LiveRequests; }

long TCommonThreadRequest::LiveCount() { return LiveRequests.load(); }

// The identity is copied too, so a worker's copy matches its queued original. FAttempts,
// FRefCount, FCancelled and FThread are not copied.
void TCommonThreadRequest::Assign(const TCommonThreadRequest& Source) {
  Window = Source.Window;
  ID = Source.ID;
  Item = Source.Item;
  RemainingRequests = Source.RemainingRequests;
  CallbackWndMessage = Source.CallbackWndMessage;
  Priority = Source.Priority;
  Tag = Source.Tag;
  FIdentity = Source.FIdentity;
}

// A count of 2 drops to 1 and the request stays; a count of 1 drops to 0 and it is deleted. A
// count already at or below zero is also deleted, and is reset to 0 first.
void TCommonThreadRequest::Release() {
  if (FRefCount.fetch_sub(1) - 1 <= 0) {
    FRefCount = 0;
    delete this;
  }
}

TPIDLThreadRequest::~TPIDLThreadRequest() { TPIDL Owned(std::exchange(FPIDL, nullptr)); }

void TPIDLThreadRequest::SetPIDL(PItemIDList APIDL) {
  // Setting the pointer already held does nothing. Otherwise only the old pointer goes into the
  // TPIDL temporary.
  if (FPIDL != APIDL) TPIDL Old(std::exchange(FPIDL, APIDL));
}

void TPIDLThreadRequest::Assign(const TCommonThreadRequest& Source) {
  TCommonThreadRequest::Assign(Source);
  // ILClone gives the copy its own item ID list, so copy and original each release their own; a
  // null source stays null.
  if (auto* s = dynamic_cast<const TPIDLThreadRequest*>(&Source)) SetPIDL(s->FPIDL ? ILClone(s->FPIDL) : nullptr);
}

void TShellIconThreadRequest::Assign(const TCommonThreadRequest& Source) {
  TPIDLThreadRequest::Assign(Source);
  if (auto* s = dynamic_cast<const TShellIconThreadRequest*>(&Source)) {
    Large = s->Large;
    Open = s->Open;
    OverlayIndex = s->OverlayIndex;
  }
}

// Always returns true, so every result is posted. A null item gives -1. Open asks the shell for
// the small "open" icon's system image index, and a failed call also gives -1.
bool TShellIconThreadRequest::HandleRequest() {
  if (!FPIDL) {
    FImageIndex = -1;
    return true;
  }
  if (Open) {
    // The open state (an open folder) is the shell's own icon variant of the item.
    SHFILEINFOW info{};
    DWORD_PTR ok = SHGetFileInfoW(reinterpret_cast<LPCWSTR>(FPIDL), 0, &info, sizeof(info),
                                  SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
    FImageIndex = ok ? info.iIcon : -1;
  } else {
    FImageIndex = GetIconIndexOfPIDL(FPIDL);
  }
  return true;
}

void TThumbnailThreadRequest::Assign(const TCommonThreadRequest& Source) {
  TPIDLThreadRequest::Assign(Source);
  if (auto* s = dynamic_cast<const TThumbnailThreadRequest*>(&Source)) {
    Formats.Width = s->Formats.Width;
    Formats.Height = s->Formats.Height;
    Formats.AllowIcon = s->Formats.AllowIcon;
    SourceOrder = s->SourceOrder;
  }
}

bool TThumbnailThreadRequest::HandleRequest() {
  GetPIDLThumbnail(FPIDL, Formats, SourceOrder);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------------------------

TCommonThread::TCommonThread(bool CreateSuspended) {
  // The thread is always created suspended, whatever CreateSuspended says. The owner sets its
  // fields and then calls Resume. A failed creation raises EOSError.
  FHandle.reset(CreateThread(nullptr, 0, &TCommonThread::ThreadProc, this, CREATE_SUSPENDED, &FThreadID));
  if (!FHandle) throw EOSError(L"CreateThread", GetLastError());
  (void)CreateSuspended;  // always made suspended: the derived object is not built yet
}

// A thread not yet finished is asked to stop and given 2.4 s before it is killed. The requests
// still queued are freed after that.
TCommonThread::~TCommonThread() {
  if (FHandle && !FFinished.load()) {
    // Never free an object that a live thread still uses: end it first.
    Terminate();
    if (WaitForSingleObject(FHandle.get(), 2400) != WAIT_OBJECT_0) ForceTerminate();
    OutputDebugStringW(NotTerminatedText);
  }
  FlushRequestList();
}

// FFinished is set only after AfterExecute, which is what the destructor checks before tearing
// down.
DWORD WINAPI TCommonThread::ThreadProc(LPVOID Param) {
  auto* self = static_cast<TCommonThread*>(Param);
  self->FRunning = true;
  // A background worker has nobody to report to: an exception that left it would end the whole
  // program, so each phase's failure ends only that phase (a request's own failure is handled,
  // and counted, where it runs).
  try {
    self->BeforeExecute();
  } catch (...) {
    // the worker runs without what BeforeExecute prepares
  }
  // A thread terminated before it started skips Execute, but AfterExecute still runs.
  if (!self->FTerminated.load()) {
    try {
      self->Execute();
    } catch (...) {
      // the worker ends early
    }
  }
  try {
    self->AfterExecute();
  } catch (...) {
    // the worker has ended either way
  }
  self->FRunning = false;
  self->FFinished = true;
  return 0;
}

// Records success so that only a successful OleInitialize (S_FALSE included, which COM also
// requires to be balanced) is paired with OleUninitialize.
void TCommonThread::BeforeExecute() { FOLEInitialized = SUCCEEDED(OleInitialize(nullptr)); }

void TCommonThread::AfterExecute() {
  if (FOLEInitialized) OleUninitialize();
  FOLEInitialized = false;
}

void TCommonThread::Resume() {
  if (FHandle) ResumeThread(FHandle.get());
}

// The event wakes a worker waiting on it; Resume starts a thread that is still suspended, so it
// can see the flag and end.
void TCommonThread::Terminate() {
  FTerminated = true;
  if (FEvent) SetEvent(FEvent.get());
  Resume();
}

// Marks the thread finished before killing it, so the destructor does not try to stop it again;
// then waits up to 1 s for the handle.
void TCommonThread::ForceTerminate() {
  FRunning = false;
  FFinished = true;
  if (FHandle) {
    TerminateThread(FHandle.get(), 0);
    WaitForSingleObject(FHandle.get(), 1000);
  }
}

void TCommonThread::TriggerEvent() {
  if (FEvent) SetEvent(FEvent.get());
}

// The lock is held only for the push; the event is set after it is released.
void TCommonThread::AddRequest(TCommonThreadRequest* Request, bool DoSetEvent) {
  {
    std::lock_guard<std::recursive_mutex> lock(FListLock);
    FRequestList.push_back(Request);
  }
  if (DoSetEvent) TriggerEvent();
}

void TCommonThread::FlushRequestList() {
  // A worker killed by ForceTerminate may have died holding the lock; it is gone either way.
  std::unique_lock<std::recursive_mutex> lock(FListLock, std::try_to_lock);
  for (auto* r : FRequestList) delete r;
  FRequestList.clear();
}

// A manual-reset event that starts unsignalled. It stays set until Execute finds the list empty,
// so one SetEvent lets the worker drain many requests.
TCommonEventThread::TCommonEventThread(bool CreateSuspended) : TCommonThread(CreateSuspended) {
  FEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

// Each pass handles at most one request. The loop ends on Terminate, or at once when TargetWnd is
// null.
void TCommonEventThread::Execute() {
  auto& list = RequestList();
  unsigned passes = 0;
  while (!Terminated() && TargetWnd) {
    WaitForSingleObject(FEvent.get(), INFINITE);
    if (Terminated()) break;
    Sleep(0);
    TCommonThreadRequest* copy = nullptr;
    std::uint64_t identity = 0;
    try {
      {
        std::lock_guard<std::recursive_mutex> lock(ListLock());
        // Stable sort by ascending Priority on passes 0, 10, 20 and so on. passes only counts
        // handled requests, because the empty case continues before the increment.
        if (passes % 10 == 0)
          std::stable_sort(list.begin(), list.end(), [](const TCommonThreadRequest* a, const TCommonThreadRequest* b) {
            return a->Priority < b->Priority;
          });
        if (list.empty()) {
          ResetEvent(FEvent.get());
          continue;
        }
        // etdFirstInLastOut takes the newest request (back); otherwise the oldest (front).
        TCommonThreadRequest* queued = Direction == etdFirstInLastOut ? list.back() : list.front();
        // Only a copy leaves the lock; the original stays queued, so a flush during HandleRequest
        // can still find and delete it.
        copy = queued->Create();
        copy->Assign(*queued);
        identity = queued->FIdentity;
      }
      copy->FThread = this;
      bool done = false;
      try {
        done = copy->HandleRequest();
      } catch (...) {
        done = false;
      }
      // The original is found again by identity, because the list may have been sorted, flushed or
      // grown while the lock was free.
      std::lock_guard<std::recursive_mutex> lock(ListLock());
      auto it =
          std::find_if(list.begin(), list.end(), [&](TCommonThreadRequest* r) { return r->FIdentity == identity; });
      if (it == list.end()) {
        // Flushed while in hand: nobody wants the result.
        delete copy;
      } else if (!done) {
        delete copy;
        // A failed request stays queued for another try; after MaxRequestAttempts failures it is
        // dropped.
        if (++(*it)->FAttempts >= MaxRequestAttempts) {
          delete *it;
          list.erase(it);
        }
      } else {
        TCommonThreadRequest* queued = *it;
        list.erase(it);
        // The number of requests still queued after this one was removed.
        copy->RemainingRequests = static_cast<int>(list.size());
        // Recorded before posting, so DispatchRequest can match the pointer whenever the message
        // arrives.
        if (PostedList) PostedList->push_back(copy);
        bool posted = false;
        // Up to 201 tries, 10 ms apart (about 2 s), while PostMessageW fails; stops early on
        // Terminate.
        for (int attempt = 0; attempt <= 200 && !Terminated(); ++attempt) {
          if (PostMessageW(TargetWnd, TargetWndNotifyMsg, 0, reinterpret_cast<LPARAM>(copy))) {
            posted = true;
            break;
          }
          Sleep(10);
        }
        if (posted) {
          delete queued;
        } else {
          if (PostedList) PostedList->erase(std::find(PostedList->begin(), PostedList->end(), copy));
          delete copy;
          if (++queued->FAttempts >= MaxRequestAttempts)
            delete queued;
          else
            list.push_back(queued);
        }
      }
      copy = nullptr;
      ++passes;
    } catch (...) {
      delete copy;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Manager
// ---------------------------------------------------------------------------------------------

TCommonThreadManager::TCommonThreadManager() {
  // The object's address makes the class name distinct for each manager.
  FAClassName = L"clsEasyThreadFilter" + std::to_wstring(reinterpret_cast<std::uintptr_t>(this));
}

// Order: forget the windows and flush their results, flush the rest, stop the worker, destroy the
// window. Results whose messages can no longer be handled are then freed from FPosted.
TCommonThreadManager::~TCommonThreadManager() {
  UnRegisterAll();
  FlushMessageCache(nullptr, 0, nullptr);
  StopThread();
  DestroyFilterWindow();
  for (auto* r : FPosted) delete r;
  FPosted.clear();
}

// WM_NCCREATE stores the manager passed as lpCreateParams; returning 1 lets creation go on.
// Messages before it find no manager and go to DefWindowProcW.
LRESULT CALLBACK TCommonThreadManager::FilterWndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return 1;
  }
  auto* self = reinterpret_cast<TCommonThreadManager*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  if (self && Msg == WM_QZTHREADNOTIFY) {
    self->DispatchRequest(reinterpret_cast<TCommonThreadRequest*>(lParam));
    return 0;
  }
  (void)wParam;
  return DefWindowProcW(Wnd, Msg, wParam, lParam);
}

// The class is registered once per manager and the window is created once, until
// DestroyFilterWindow.
void TCommonThreadManager::EnsureFilterWindow() {
  if (FFilterWindow) return;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  if (!FClassRegistered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &TCommonThreadManager::FilterWndProc;
    wc.hInstance = inst;
    wc.lpszClassName = FAClassName.c_str();
    FClassRegistered = RegisterClassW(&wc) != 0;
  }
  // Message-only: it never shows, never gets broadcasts, and needs no desktop.
  FFilterWindow = CreateWindowExW(0, FAClassName.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, inst, this);
}

void TCommonThreadManager::DestroyFilterWindow() {
  if (FFilterWindow) DestroyWindow(FFilterWindow);
  FFilterWindow = nullptr;
  if (FClassRegistered) UnregisterClassW(FAClassName.c_str(), GetModuleHandleW(nullptr));
  FClassRegistered = false;
}

// The same window may be added twice; UnRegisterControl removes one entry.
bool TCommonThreadManager::RegisterControl(HWND Window) {
  EnsureFilterWindow();
  std::lock_guard<std::mutex> lock(FControlLock);
  FControlList.push_back(Window);
  return true;
}

bool TCommonThreadManager::IsRegistered(HWND Window) {
  std::lock_guard<std::mutex> lock(FControlLock);
  return std::find(FControlList.begin(), FControlList.end(), Window) != FControlList.end();
}

// That window's queued requests and results in flight are dropped before the entry is removed.
void TCommonThreadManager::UnRegisterControl(HWND Window) {
  std::lock_guard<std::mutex> lock(FControlLock);
  FlushMessageCache(Window, 0, nullptr);
  auto it = std::find(FControlList.begin(), FControlList.end(), Window);
  if (it != FControlList.end()) FControlList.erase(it);
}

void TCommonThreadManager::UnRegisterAll() {
  std::vector<HWND> all;
  {
    std::lock_guard<std::mutex> lock(FControlLock);
    all = FControlList;
  }
  // Works on a snapshot, because UnRegisterControl takes FControlLock itself.
  for (auto it = all.rbegin(); it != all.rend(); ++it) UnRegisterControl(*it);
}

// The manager owns Request in every case. Null is ignored; when disabled, the request is deleted.
// An unregistered or null window deletes it and raises EAssertionFailed. The worker is started on
// first use.
void TCommonThreadManager::AddRequest(TCommonThreadRequest* Request, bool DoSetEvent) {
  if (!Request) return;
  if (!FEnabled) {
    delete Request;
    return;
  }
  if (!Request->Window || !IsRegistered(Request->Window)) {
    delete Request;
    throw EAssertionFailed(NotRegisteredText);
  }
  Thread()->AddRequest(Request, DoSetEvent);
}

TCommonThread* TCommonThreadManager::Thread() {
  if (!FThread) StartThread();
  return FThread.get();
}

// TargetWnd and PostedList are set while the thread is still suspended; Resume then starts it.
void TCommonThreadManager::StartThread() {
  EnsureFilterWindow();
  FThread = std::make_unique<TCommonEventThread>(true);
  FThread->TargetWnd = FFilterWindow;
  FThread->PostedList = &FPosted;
  FThread->Resume();
}

void TCommonThreadManager::StopThread() {
  if (!FThread) return;
  FThread->Terminate();
  // 2.4 s for the request in hand, then the thread is killed.
  if (WaitForSingleObject(FThread->Handle(), 2400) != WAIT_OBJECT_0) FThread->ForceTerminate();
  FThread.reset();
}

// Disabling waits up to 200 * 200 = 40000 ms (40 s) before the thread is killed, then frees it
// through StopThread. Enabling starts nothing; the next AddRequest does.
void TCommonThreadManager::SetEnabled(bool Value) {
  if (!Value && FThread) {
    FThread->Terminate();
    if (WaitForSingleObject(FThread->Handle(), 200 * 200) != WAIT_OBJECT_0) FThread->ForceTerminate();
    StopThread();
  }
  FEnabled = Value;
}

int TCommonThreadManager::RequestCount() {
  if (!FEnabled || !FThread) return 0;
  std::lock_guard<std::recursive_mutex> lock(FThread->ListLock());
  return static_cast<int>(FThread->RequestList().size());
}

// Runs on the filter window's thread under the list lock, so the worker cannot change FPosted
// meanwhile. An unknown pointer is ignored; a cancelled result, or one whose window is gone, is
// deleted. The count of 2 is one reference for here and one for the window's handler. The lock is
// dropped before this Release, which deletes the request only if the handler already released it.
void TCommonThreadManager::DispatchRequest(TCommonThreadRequest* Request) {
  if (!Request) return;
  std::unique_lock<std::recursive_mutex> lock;
  if (FThread) lock = std::unique_lock<std::recursive_mutex>(FThread->ListLock());
  auto it = std::find(FPosted.begin(), FPosted.end(), Request);
  if (it == FPosted.end()) return;  // not one of ours (or already gone)
  FPosted.erase(it);
  if (Request->FCancelled || !Request->Window || !IsWindow(Request->Window)) {
    delete Request;
    return;
  }
  if (FThread) Request->Prioritize(FThread->RequestList());
  Request->FRefCount = 2;
  SendMessageW(Request->Window, Request->CallbackWndMessage, Request->ID, reinterpret_cast<LPARAM>(Request));
  lock = {};
  Request->Release();
}

// Zero or null arguments match anything: (nullptr, 0, nullptr) matches every request, and (W, 0,
// nullptr) every request of window W. Results in flight are only marked, because their pointers
// still sit in the message queue; DispatchRequest deletes them on arrival.
void TCommonThreadManager::FlushMessageCache(HWND AWindow, std::uint32_t ARequestID, void* AItem) {
  if (!FEnabled) return;
  std::unique_lock<std::recursive_mutex> lock;
  if (FThread) lock = std::unique_lock<std::recursive_mutex>(FThread->ListLock());
  auto matches = [&](const TCommonThreadRequest* r) {
    return (!AWindow || r->Window == AWindow) && (ARequestID == 0 || r->ID == ARequestID) &&
           (!AItem || r->Item == AItem);
  };
  // Results on their way back: their messages stay queued, but they are delivered no more.
  for (auto* r : FPosted)
    if (matches(r)) r->FCancelled = true;
  // Queued requests (the one in hand too: the worker drops its result when it finds it gone).
  if (FThread) {
    auto& list = FThread->RequestList();
    // Walks backwards, so erasing an entry does not skip the one after it.
    for (auto i = list.size(); i-- > 0;) {
      if (matches(list[i])) {
        delete list[i];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The global instance
// ---------------------------------------------------------------------------------------------

namespace {
std::unique_ptr<TCommonThreadManager>& GlobalSlot() {
  static std::unique_ptr<TCommonThreadManager> slot;
  return slot;
}
}  // namespace

// Created on the first call and kept until FreeGlobalThreadManager.
TCommonThreadManager& GlobalThreadManager() {
  auto& slot = GlobalSlot();
  if (!slot) slot = std::make_unique<TCommonThreadManager>();
  return *slot;
}

// Runs the manager's destructor; a later GlobalThreadManager call makes a fresh one.
void FreeGlobalThreadManager() { GlobalSlot().reset(); }
