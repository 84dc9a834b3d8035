// Background requests: the order in which the worker serves them, delivery to the requesting
// window as the callback message, flushing while results are in flight, failing requests,
// shutdown with a request in hand, and the real icon and thumbnail requests.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "foundation/requests/MPThreadManagerQZ.h"
#include "foundation/shell/libQZPIDLFcts.h"

namespace {

// What the worker did, in order, and a gate that holds a request in hand.
struct TServed {
  std::mutex Lock;
  std::vector<std::wstring> Names;
  HANDLE InHand = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // set when a gated request runs
  HANDLE Gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);    // the gated request waits on it
  std::vector<std::wstring> Get() {
    std::lock_guard<std::mutex> l(Lock);
    return Names;
  }
  ~TServed() {
    CloseHandle(InHand);
    CloseHandle(Gate);
  }
};
TServed* Served = nullptr;

class TTestRequest : public TCommonThreadRequest {
 public:
  TCommonThreadRequest* Create() const override { return new TTestRequest; }
  void Assign(const TCommonThreadRequest& Source) override {
    TCommonThreadRequest::Assign(Source);
    auto& s = static_cast<const TTestRequest&>(Source);
    Name = s.Name;
    Gated = s.Gated;
    Fail = s.Fail;
    Throw = s.Throw;
    GateTimeout = s.GateTimeout;
  }
  bool HandleRequest() override {
    {
      std::lock_guard<std::mutex> l(Served->Lock);
      Served->Names.push_back(Name);
    }
    if (Gated) {
      SetEvent(Served->InHand);
      WaitForSingleObject(Served->Gate, GateTimeout);
    }
    if (Throw) throw Exception(L"request failed");
    Result = L"done " + Name;
    return !Fail;
  }
  std::wstring Name, Result;
  bool Gated = false, Fail = false, Throw = false;
  DWORD GateTimeout = 60000;
};

// A window that records what it is given and releases every request once.
struct TDelivery {
  std::uint32_t ID;
  std::wstring Name, Result;
  void* Item;
  int Remaining;
};
std::vector<TDelivery>* Delivered = nullptr;

LRESULT CALLBACK ReceiverProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg == WM_QZTHREADCALLBACK) {
    auto m = TWMThreadRequest::From(Msg, wParam, lParam);
    if (auto* t = dynamic_cast<TTestRequest*>(m.Request))
      Delivered->push_back({m.RequestID, t->Name, t->Result, t->Item, t->RemainingRequests});
    else
      Delivered->push_back({m.RequestID, L"", L"", m.Request->Item, m.Request->RemainingRequests});
    m.Request->Release();
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, wParam, lParam);
}

HWND MakeReceiver() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ReceiverProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QZTestRequestReceiver";
    registered = RegisterClassW(&wc) != 0;
  }
  return CreateWindowExW(0, L"QZTestRequestReceiver", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// Pumps this thread's messages until Done() or a generous bound passes.
template <class F>
bool PumpUntil(F Done, DWORD BoundMs = 30000) {
  auto start = std::chrono::steady_clock::now();
  while (!Done()) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (Done()) return true;
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(BoundMs)) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return true;
}

// Waits (without dispatching anything) until a finished request is posted to Filter.
bool WaitPostedNotPumped(HWND Filter) {
  auto start = std::chrono::steady_clock::now();
  MSG m;
  while (!PeekMessageW(&m, Filter, WM_QZTHREADNOTIFY, WM_QZTHREADNOTIFY, PM_NOREMOVE)) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_POSTMESSAGE);
  }
  return true;
}

class Requests : public testing::Test {
 protected:
  void SetUp() override {
    Served = &FServed;
    Delivered = &FDelivered;
    FBaseline = TCommonThreadRequest::LiveCount();
    Manager = std::make_unique<TCommonThreadManager>();
    Window = MakeReceiver();
    ASSERT_NE(Window, nullptr);
    Manager->RegisterControl(Window);
  }
  void TearDown() override {
    SetEvent(FServed.Gate);
    Manager.reset();
    DestroyWindow(Window);
    // Nothing leaked: every request made by a test is gone.
    EXPECT_EQ(TCommonThreadRequest::LiveCount(), FBaseline);
    Served = nullptr;
    Delivered = nullptr;
  }
  TTestRequest* Make(const std::wstring& Name, int Priority = 50, void* Item = nullptr) {
    auto* r = new TTestRequest;
    r->Name = Name;
    r->Priority = static_cast<TCommonThreadPriority>(Priority);
    r->Window = Window;
    r->ID = 4242;
    r->Item = Item;
    return r;
  }
  // Adds a request that the worker holds in hand until the gate opens.
  void AddGated(const std::wstring& Name, void* Item = nullptr) {
    auto* g = Make(Name, 50, Item);
    g->Gated = true;
    Manager->AddRequest(g, true);
    ASSERT_EQ(WaitForSingleObject(FServed.InHand, 30000), WAIT_OBJECT_0);
  }
  std::vector<std::wstring> DeliveredNames() {
    std::vector<std::wstring> r;
    for (auto& d : FDelivered) r.push_back(d.Name);
    return r;
  }
  TServed FServed;
  std::vector<TDelivery> FDelivered;
  long FBaseline = 0;
  std::unique_ptr<TCommonThreadManager> Manager;
  HWND Window = nullptr;
};

TEST_F(Requests, NewestFirstBetweenSortsHighestPriorityAfterASort) {
  // The gated request is pass 0 (the list is sorted before it is picked). The twelve requests
  // queued meanwhile: passes 1-9 take the newest first; pass 10 sorts, so the highest priority
  // of what is left comes next.
  AddGated(L"G");
  Manager->AddRequest(Make(L"A", 1), true);
  Manager->AddRequest(Make(L"B", 100), true);
  Manager->AddRequest(Make(L"C", 25), true);
  for (int i = 1; i <= 9; ++i) Manager->AddRequest(Make(L"N" + std::to_wstring(i)), true);
  EXPECT_EQ(Manager->RequestCount(), 13);  // the one in hand stays queued until it is done
  SetEvent(FServed.Gate);
  ASSERT_TRUE(PumpUntil([&] { return FDelivered.size() == 13; }));
  std::vector<std::wstring> expected = {L"G",  L"N9", L"N8", L"N7", L"N6", L"N5", L"N4",
                                        L"N3", L"N2", L"N1", L"B",  L"C",  L"A"};
  EXPECT_EQ(FServed.Get(), expected);
  EXPECT_EQ(DeliveredNames(), expected);
  // Delivered as the callback message with the request's id and its result, and the number of
  // requests still queued when each was finished.
  for (auto& d : FDelivered) {
    EXPECT_EQ(d.ID, 4242u);
    EXPECT_EQ(d.Result, L"done " + d.Name);
  }
  EXPECT_EQ(FDelivered.front().Remaining, 12);
  EXPECT_EQ(FDelivered.back().Remaining, 0);
  EXPECT_EQ(Manager->RequestCount(), 0);
}

TEST_F(Requests, FlushDropsQueuedInHandAndPostedResultsOfTheItemOnly) {
  int itemX = 0, itemY = 0;
  // 1. A result already posted back (the worker is done with it, nobody pumped yet).
  Manager->AddRequest(Make(L"posted-x", 50, &itemX), true);
  ASSERT_TRUE(WaitPostedNotPumped(Manager->FilterWindow()));
  // 2. A request in the worker's hands, 3. queued ones for both items.
  AddGated(L"inhand-x", &itemX);
  Manager->AddRequest(Make(L"queued-x", 50, &itemX), true);
  Manager->AddRequest(Make(L"queued-y", 50, &itemY), true);
  Manager->FlushMessageCache(Window, 0, &itemX);
  EXPECT_EQ(Manager->RequestCount(), 1);
  SetEvent(FServed.Gate);
  ASSERT_TRUE(PumpUntil([&] { return !FDelivered.empty(); }));
  // Let everything that could still arrive arrive: the worker is idle once its list is empty.
  ASSERT_TRUE(
      PumpUntil([&] { return Manager->RequestCount() == 0 && TCommonThreadRequest::LiveCount() == FBaseline; }));
  EXPECT_EQ(DeliveredNames(), std::vector<std::wstring>{L"queued-y"});
}

TEST_F(Requests, FlushByIdAndUnregisterDropEverythingOfTheWindow) {
  AddGated(L"inhand");
  auto* other = Make(L"other-id");
  other->ID = 7;
  Manager->AddRequest(other, true);
  Manager->AddRequest(Make(L"same-id"), true);
  Manager->FlushMessageCache(Window, 4242, nullptr);
  EXPECT_EQ(Manager->RequestCount(), 1);
  Manager->UnRegisterControl(Window);
  EXPECT_EQ(Manager->RequestCount(), 0);
  SetEvent(FServed.Gate);
  ASSERT_TRUE(PumpUntil([&] { return TCommonThreadRequest::LiveCount() == FBaseline; }));
  EXPECT_TRUE(FDelivered.empty());
  // Not registered any more: a new request for it is refused and freed.
  EXPECT_THROW(Manager->AddRequest(Make(L"late"), true), EAssertionFailed);
  EXPECT_EQ(TCommonThreadRequest::LiveCount(), FBaseline);
}

TEST_F(Requests, RefusedFreedOrUndeliveredWithoutAWindow) {
  // A request for a window nobody registered.
  auto* stray = Make(L"stray");
  stray->Window = nullptr;
  try {
    Manager->AddRequest(stray, true);
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(),
              L"Error: Attemping to add a thread request for control or message id that is not registered");
  }
  // A registered window that is gone when the result arrives: the result is freed unsent.
  HWND gone = MakeReceiver();
  Manager->RegisterControl(gone);
  AddGated(L"for-gone");
  Manager->FlushMessageCache(nullptr, 0, nullptr);  // (the gated one is dropped too)
  auto* r = Make(L"to-gone");
  r->Window = gone;
  Manager->AddRequest(r, true);
  DestroyWindow(gone);
  SetEvent(FServed.Gate);
  ASSERT_TRUE(PumpUntil([&] { return TCommonThreadRequest::LiveCount() == FBaseline; }));
  EXPECT_TRUE(FDelivered.empty());
  // A disabled manager frees what it is given and delivers nothing.
  Manager->SetEnabled(false);
  EXPECT_FALSE(Manager->HasThread());
  Manager->AddRequest(Make(L"disabled"), true);
  EXPECT_EQ(TCommonThreadRequest::LiveCount(), FBaseline);
  EXPECT_EQ(Manager->RequestCount(), 0);
  Manager->AddRequest(nullptr, true);  // nothing at all
}

TEST_F(Requests, AFailingRequestIsTriedABoundedNumberOfTimes) {
  auto* failing = Make(L"fails");
  failing->Fail = true;
  auto* throwing = Make(L"throws");
  throwing->Throw = true;
  AddGated(L"G");
  Manager->AddRequest(failing, true);
  Manager->AddRequest(throwing, true);
  Manager->AddRequest(Make(L"fine"), true);
  SetEvent(FServed.Gate);
  ASSERT_TRUE(
      PumpUntil([&] { return Manager->RequestCount() == 0 && TCommonThreadRequest::LiveCount() == FBaseline; }));
  auto served = FServed.Get();
  EXPECT_EQ(std::count(served.begin(), served.end(), L"fails"), TCommonEventThread::MaxRequestAttempts);
  EXPECT_EQ(std::count(served.begin(), served.end(), L"throws"), TCommonEventThread::MaxRequestAttempts);
  EXPECT_EQ(DeliveredNames(), (std::vector<std::wstring>{L"G", L"fine"}));
}

TEST_F(Requests, ShutdownEndsTheWorkerWithinItsBound) {
  // A request in hand that would take two minutes: the worker is killed after its 2.4 s.
  auto* slow = Make(L"slow");
  slow->Gated = true;
  slow->GateTimeout = 120000;
  Manager->AddRequest(slow, true);
  ASSERT_EQ(WaitForSingleObject(FServed.InHand, 30000), WAIT_OBJECT_0);
  HANDLE thread = nullptr;
  DuplicateHandle(GetCurrentProcess(), Manager->Thread()->Handle(), GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE,
                  0);
  auto start = std::chrono::steady_clock::now();
  Manager->StopThread();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("stop with a request in hand: %.2f s\n", seconds);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // the worker is gone
  EXPECT_LT(seconds, 60.0);                                  // not the two minutes of the request
  CloseHandle(thread);
  // The killed worker's copy of the request is lost with it; the queue itself is freed.
  FBaseline += 1;
  // A worker with nothing in hand ends at once and on its own.
  auto* m2 = new TCommonThreadManager;
  HWND w2 = MakeReceiver();
  m2->RegisterControl(w2);
  auto* quick = Make(L"quick");
  quick->Window = w2;
  m2->AddRequest(quick, true);
  PumpUntil([&] { return m2->RequestCount() == 0; });
  start = std::chrono::steady_clock::now();
  delete m2;
  std::printf("stop of an idle worker: %.3f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  DestroyWindow(w2);
}

class RealRequests : public Requests {
 protected:
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    InitPIDLGlobals();
  }
};

TEST_F(RealRequests, IconRequestsKeepTheirOwnFieldsAndAnswerTheSystemIndex) {
  wchar_t windir[MAX_PATH];
  GetWindowsDirectoryW(windir, MAX_PATH);
  for (bool open : {false, true}) {
    auto* r = new TShellIconThreadRequest;
    r->SetPIDL(PathToPIDL(nullptr, windir));
    ASSERT_NE(r->PIDL(), nullptr);
    r->Open = open;
    r->Large = open;
    r->OverlayIndex = 3;
    r->ID = QZRequestIcon;
    r->Priority = 1;
    r->Window = Window;
    Manager->AddRequest(r, true);
  }
  struct Seen {
    bool Open, Large;
    int Overlay, Index;
  };
  static std::vector<Seen>* seen;
  std::vector<Seen> got;
  seen = &got;
  // The receiver here reads the icon request itself.
  SetWindowLongPtrW(Window, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                      if (m == WM_QZTHREADCALLBACK) {
                        auto* r = reinterpret_cast<TShellIconThreadRequest*>(lp);
                        seen->push_back({r->Open, r->Large, r->OverlayIndex, r->ImageIndex()});
                        EXPECT_EQ(wp, QZRequestIcon);
                        r->Release();
                        return 0;
                      }
                      return DefWindowProcW(w, m, wp, lp);
                    }));
  ASSERT_TRUE(PumpUntil([&] { return got.size() == 2; }));
  SetWindowLongPtrW(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ReceiverProc));
  // Each copy kept its own fields: one open (and large) request, one closed.
  EXPECT_NE(got[0].Open, got[1].Open);
  for (auto& s : got) {
    EXPECT_EQ(s.Large, s.Open);
    EXPECT_EQ(s.Overlay, 3);
    EXPECT_GE(s.Index, 0);
  }
}

TEST_F(RealRequests, ThumbnailRequestBringsItsOwnBitmapBack) {
  // The request takes the source order of its making ("own decoders only"); changing the
  // global order afterwards ("nothing") does not reach the worker's copy.
  ThumbnailSourceOrder = 2;
  auto* r = new TThumbnailThreadRequest;
  ThumbnailSourceOrder = 3;
  EXPECT_EQ(r->SourceOrder, 2);
  r->SetPIDL(PathToPIDL(nullptr, qztest::FixturePath(L"foundation\\thumbs\\wide_400x100.png")));
  ASSERT_NE(r->PIDL(), nullptr);
  r->Formats.Width = 256;
  r->Formats.Height = 256;
  r->ID = QZRequestThumbnail;
  r->Window = Window;
  static TThumbRequestFormats* holder;
  TThumbRequestFormats mine;
  holder = &mine;
  SetWindowLongPtrW(Window, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                      if (m == WM_QZTHREADCALLBACK) {
                        auto* r = reinterpret_cast<TThumbnailThreadRequest*>(lp);
                        holder->TakeFrom(r->Formats);  // the item takes the bitmap over
                        r->Release();
                        return 0;
                      }
                      return DefWindowProcW(w, m, wp, lp);
                    }));
  Manager->AddRequest(r, true);
  ASSERT_TRUE(PumpUntil([&] { return mine.HasBitmap(); }));
  SetWindowLongPtrW(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ReceiverProc));
  ThumbnailSourceOrder = 0;
  EXPECT_EQ(mine.Width, 256);
  EXPECT_EQ(mine.Height, 64);
}

}  // namespace
