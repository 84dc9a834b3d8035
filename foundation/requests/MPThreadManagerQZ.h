#pragma once
// Background requests: icons, thumbnails and cloud-file states are slow to compute, so the list
// models never compute them on the main thread. They wrap each job in a request object and hand
// it to the one request manager of the process, GlobalThreadManager(). The manager owns one
// worker thread that serves the queued requests one at a time; each result comes back to the
// main thread as a window message to the window named in the request.
//
// The protocol, for a caller (a list model, the breadcrumb drop-down, the duplicate finder):
//   1. GlobalThreadManager().RegisterControl(hwnd) once; UnRegisterControl(hwnd) before the
//      window goes (it drops everything still pending for it).
//   2. new TShellIconThreadRequest / TThumbnailThreadRequest / TOnlineStatusThreadRequest ...,
//      set Window = hwnd, ID (QZRequestIcon 9990, QZRequestThumbnail 9991, QZRequestOnlineStatus
//      9992), Priority (icons 1 from the models, 100 from the crumb drop-down; thumbnails 50;
//      cloud states 25), Item = the caller's item, PIDL = the item's absolute PIDL (cloned);
//      then AddRequest(request, true), which takes ownership.
//   3. The window receives WM_QZTHREADCALLBACK (33124) by SendMessage: wParam = the request's ID,
//      lParam = the TCommonThreadRequest* (a TWMThreadRequest). The receiver calls
//      Request->Release() exactly once whatever it does, uses the result only when Request->Item
//      is still in its list with an equal PIDL (ILIsEqual), and never keeps the request.
//   4. Before freeing its items, a caller flushes: FlushMessageCache(hwnd, id, item) (0 = any
//      id, nullptr = any item). A flush is immediate: nothing flushed is delivered afterwards,
//      also not a result that the worker is computing at that moment or that is already on its
//      way back.
//
// The worker never writes into the caller's items: every result lives in the worker's own copy
// of the request (a thumbnail in the request's own TThumbRequestFormats, which the receiver
// takes with TakeBitmap). A result for an item that is gone is simply released, which frees it.
//
// Queue order: requests are appended; the worker takes the newest one, and every 10th pass it
// sorts the queue by Priority so that the highest priority comes next. A request whose
// HandleRequest fails (returns false or raises) is tried again at most MaxRequestAttempts times.
// Shutdown gives the worker 2.4 s to finish the request in hand before it is killed.
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/thumbs/ImageExtract.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"

// Worker -> the manager's filter window (PostMessage, wParam 0, lParam the finished copy).
constexpr UINT WM_QZTHREADNOTIFY = 33123;  // $8163
// Manager -> the requesting window (SendMessage, wParam = ID, lParam = the request).
constexpr UINT WM_QZTHREADCALLBACK = 33124;  // $8164

// The request ids that the callers use.
constexpr std::uint32_t QZRequestIcon = 9990;
constexpr std::uint32_t QZRequestThumbnail = 9991;
constexpr std::uint32_t QZRequestOnlineStatus = 9992;

using TCommonThreadPriority = std::uint8_t;  // 0..100, higher is served first
enum TCommonThreadDirection { etdFirstInFirstOut, etdFirstInLastOut };

class TCommonThread;
class TCommonThreadManager;

// The base of every request.
class TCommonThreadRequest {
 public:
  TCommonThreadRequest();
  virtual ~TCommonThreadRequest();
  TCommonThreadRequest(const TCommonThreadRequest&) = delete;
  TCommonThreadRequest& operator=(const TCommonThreadRequest&) = delete;

  // A new, empty object of the same class (the worker's copy is Create() then Assign()).
  virtual TCommonThreadRequest* Create() const = 0;
  // Copies Window, ID, Item, RemainingRequests, CallbackWndMessage, Priority, Tag and the
  // identity; subclasses copy their own fields too. Not Thread, not the reference count.
  virtual void Assign(const TCommonThreadRequest& Source);
  // Runs on the worker thread (OLE initialised); true when the request is done.
  virtual bool HandleRequest() = 0;
  // Hook to reorder the queue before a result is delivered; empty here.
  virtual void Prioritize(std::vector<TCommonThreadRequest*>& RequestList) { (void)RequestList; }
  // Drops one reference; the last one frees the request.
  void Release();

  std::uint32_t ID = 0;
  TCommonThreadPriority Priority = 50;
  std::intptr_t Tag = 0;      // free for the caller
  HWND Window = nullptr;      // receives the result
  void* Item = nullptr;       // the caller's item; never dereferenced here
  int RemainingRequests = 0;  // requests still queued when this one was finished
  UINT CallbackWndMessage = WM_QZTHREADCALLBACK;
  TCommonThread* Thread() const { return FThread; }
  // Unique per request made by a caller, shared by the worker's copy: how the worker finds the
  // queued request again after handling it.
  std::uint64_t Identity() const { return FIdentity; }

  // Requests alive in this process (a leak check for tests).
  static long LiveCount();

 private:
  friend class TCommonThread;
  friend class TCommonEventThread;
  friend class TCommonThreadManager;
  TCommonThread* FThread = nullptr;
  std::atomic<long> FRefCount{0};
  std::uint64_t FIdentity;
  int FAttempts = 0;        // failed passes of the queued request
  bool FCancelled = false;  // a posted result that a flush withdrew
};

// A request about one PIDL, owned (cloned on Assign, freed with FreePIDL).
class TPIDLThreadRequest : public TCommonThreadRequest {
 public:
  ~TPIDLThreadRequest() override;
  void Assign(const TCommonThreadRequest& Source) override;
  PItemIDList PIDL() const { return FPIDL; }
  // Takes ownership of APIDL (the previous one is freed).
  void SetPIDL(PItemIDList APIDL);

 protected:
  PItemIDList FPIDL = nullptr;  // owned (the derived requests of other layers read it)
};

// The small system-image-list index of the PIDL (its open-state icon when Open is set).
class TShellIconThreadRequest : public TPIDLThreadRequest {
 public:
  TCommonThreadRequest* Create() const override { return new TShellIconThreadRequest; }
  void Assign(const TCommonThreadRequest& Source) override;
  bool HandleRequest() override;
  int ImageIndex() const { return FImageIndex; }
  bool Large = false;
  bool Open = false;
  int OverlayIndex = 0;

 private:
  int FImageIndex = 0;
};

// The thumbnail of the PIDL, into the request's own Formats: the caller sets the box
// (Formats.Width, Formats.Height, Formats.AllowIcon); the receiver takes the bitmap.
// Item is the list item the thumbnail is for.
class TThumbnailThreadRequest : public TPIDLThreadRequest {
 public:
  TCommonThreadRequest* Create() const override { return new TThumbnailThreadRequest; }
  void Assign(const TCommonThreadRequest& Source) override;
  bool HandleRequest() override;
  TThumbRequestFormats Formats;
  // The thumbnail source order (Thumbnails/IExtractPrior): ThumbnailSourceOrder when the
  // request is made, kept by the worker's copy (the global may change meanwhile).
  std::uint8_t SourceOrder = ThumbnailSourceOrder;
};

// The same for callers that are not list models (the duplicate finder); Item is theirs.
class TThumbnailPIDLThreadRequest : public TThumbnailThreadRequest {
 public:
  TCommonThreadRequest* Create() const override { return new TThumbnailPIDLThreadRequest; }
};

// The lParam of WM_QZTHREADCALLBACK, as a message record.
struct TWMThreadRequest {
  UINT Msg;
  std::uint32_t RequestID;
  TCommonThreadRequest* Request;
  LRESULT Result;
  static TWMThreadRequest From(UINT Msg, WPARAM wParam, LPARAM lParam) {
    return {Msg, static_cast<std::uint32_t>(wParam), reinterpret_cast<TCommonThreadRequest*>(lParam), 0};
  }
};

// One Windows thread with a request list. The list and its lock belong to the thread object;
// the manager locks it while it delivers and flushes.
class TCommonThread {
 public:
  explicit TCommonThread(bool CreateSuspended);
  virtual ~TCommonThread();
  TCommonThread(const TCommonThread&) = delete;
  TCommonThread& operator=(const TCommonThread&) = delete;

  void Resume();
  void Terminate();       // sets Terminated and wakes the thread
  void ForceTerminate();  // TerminateThread: the last resort of shutdown
  void TriggerEvent();
  void AddRequest(TCommonThreadRequest* Request, bool DoSetEvent);
  void FlushRequestList();  // frees every queued request

  bool Terminated() const { return FTerminated.load(); }
  bool Running() const { return FRunning.load(); }
  bool Finished() const { return FFinished.load(); }
  HANDLE Handle() const { return FHandle.get(); }
  DWORD ThreadID() const { return FThreadID; }
  bool OLEInitialized() const { return FOLEInitialized; }
  HWND TargetWnd = nullptr;  // receives the done messages
  TCommonThreadDirection Direction = etdFirstInLastOut;

  // The request list and its lock.
  std::recursive_mutex& ListLock() { return FListLock; }
  std::vector<TCommonThreadRequest*>& RequestList() { return FRequestList; }

 protected:
  virtual void Execute() = 0;
  virtual void BeforeExecute();
  virtual void AfterExecute();
  TKernelHandle FEvent;  // manual reset: set while work may be waiting

 private:
  static DWORD WINAPI ThreadProc(LPVOID Param);
  TKernelHandle FHandle;
  DWORD FThreadID = 0;
  bool FOLEInitialized = false;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FRunning{false};
  std::atomic<bool> FFinished{false};
  std::recursive_mutex FListLock;
  std::vector<TCommonThreadRequest*> FRequestList;
};

// The worker of the manager: serves the request list and posts each finished copy to TargetWnd.
class TCommonEventThread : public TCommonThread {
 public:
  explicit TCommonEventThread(bool CreateSuspended);
  UINT TargetWndNotifyMsg = WM_QZTHREADNOTIFY;
  // How often a request whose HandleRequest fails is tried before it is dropped.
  static constexpr int MaxRequestAttempts = 3;
  // Set by the manager: the copies posted and not yet delivered (guarded by the list lock).
  std::vector<TCommonThreadRequest*>* PostedList = nullptr;

 protected:
  void Execute() override;
};

class TCommonThreadManager {
 public:
  TCommonThreadManager();
  virtual ~TCommonThreadManager();
  TCommonThreadManager(const TCommonThreadManager&) = delete;
  TCommonThreadManager& operator=(const TCommonThreadManager&) = delete;

  bool RegisterControl(HWND Window);
  void UnRegisterControl(HWND Window);
  void UnRegisterAll();
  // Queues Request and takes ownership. Nil: nothing. Disabled manager: the request is freed.
  // A Window that is not registered: the request is freed and EAssertionFailed is raised.
  virtual void AddRequest(TCommonThreadRequest* Request, bool DoSetEvent);
  // Drops pending requests and undelivered results of AWindow (nullptr: every window) with
  // ARequestID (0: any) for AItem (nullptr: any).
  void FlushMessageCache(HWND AWindow, std::uint32_t ARequestID, void* AItem);
  void FlushAllMessageCache(HWND Window, void* Item) { FlushMessageCache(Window, 0, Item); }

  bool Enabled() const { return FEnabled; }
  // False while a worker runs: the worker is stopped (waiting for the request in hand).
  void SetEnabled(bool Value);
  int RequestCount();
  // The worker, started on first use.
  TCommonThread* Thread();
  bool HasThread() const { return FThread != nullptr; }
  HWND FilterWindow() const { return FFilterWindow; }
  const std::wstring& AClassName() const { return FAClassName; }
  // Ends the worker: 2.4 s for the request in hand, then TerminateThread.
  void StopThread();

 protected:
  virtual void StartThread();
  virtual void DispatchRequest(TCommonThreadRequest* Request);

 private:
  static LRESULT CALLBACK FilterWndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
  void EnsureFilterWindow();
  void DestroyFilterWindow();
  bool IsRegistered(HWND Window);
  std::wstring FAClassName;
  std::mutex FControlLock;
  std::vector<HWND> FControlList;
  HWND FFilterWindow = nullptr;
  bool FClassRegistered = false;
  bool FEnabled = true;
  std::unique_ptr<TCommonEventThread> FThread;
  std::vector<TCommonThreadRequest*> FPosted;  // guarded by the worker's list lock
};

class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

// The one manager of the process, made (enabled) on first use and freed at program end.
TCommonThreadManager& GlobalThreadManager();
// Frees it early (program end does this by itself); the next GlobalThreadManager() makes a new one.
void FreeGlobalThreadManager();
