// Forms and the application: modal results, closing rules, exceptions in handlers, keyboard
// navigation, worker threads reaching the UI, and window/GDI leaks.
#include <atomic>
#include <thread>

#include "UiTestBase.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ControlMakers.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

using namespace qzui_test;

namespace {

// Makes a button that the form both owns and parents, always 90 by 28 at (X, Y), so AddButton(F,
// L"OK", 20, 60, mrOk) covers 20..110 by 60..88; the default Modal of 0 leaves the button's
// ModalResult at zero.
TButton* AddButton(TWinControl* Parent, const std::wstring& Caption, int X, int Y, int Modal = 0) {
  auto* B = new TButton(Parent);
  B->SetParent(Parent);
  B->SetCaption(Caption);
  B->SetBounds(X, Y, 90, 28);
  B->ModalResult = Modal;
  return B;
}

// Shows F modally and, once its modal loop runs, presses Key (after focusing Focus when given);
// returns the modal result.
TModalResult ShowModalPressing(TCustomForm& F, WORD Key, TWinControl* Focus = nullptr) {
  // The timer is a stack object with no owner, so it dies when this function returns; acting on
  // the second 80 ms tick, about 160 ms in, leaves ShowModal time to enter its loop, where the
  // ticks are delivered.
  TTimer T(nullptr);
  T.SetInterval(80);
  int Ticks = 0;
  T.OnTimer = [&](TObject*) {
    // Only the second tick acts, so Key is pressed exactly once per call; focusing first decides
    // which control the key reaches.
    if (++Ticks == 2) {
      if (Focus) Focus->SetFocus();
      PressKey(Key);
    }
  };
  T.Restart();
  const TModalResult R = F.ShowModal();
  // Stops the timer once the modal loop is over, before the locals its handler captures by
  // reference go away.
  T.SetEnabled(false);
  return R;
}

}  // namespace

// Adds nothing of its own; each test uses UiTest's helpers such as MakeForm, Pump and PressKey.
class FormsTest : public UiTest {};

TEST_F(FormsTest, ShowModalReturnsTheModalResultOfTheClickedButton) {
  auto F = MakeForm(300, 120, L"Modal");
  TButton* Ok = AddButton(F.get(), L"OK", 20, 60, mrOk);
  AddButton(F.get(), L"Cancel", 150, 60, mrCancel);
  F->SetPosition(poScreenCenter);
  // Click OK once the modal loop runs; the timer fires inside it.
  TTimer T(nullptr);
  // The second 100 ms tick is about 200 ms in; the Visible guard keeps the click away from a form
  // that is not showing yet.
  T.SetInterval(100);
  int Ticks = 0;
  T.OnTimer = [&](TObject*) {
    if (++Ticks == 2 && F->Visible()) Click(Ok);
  };
  T.Restart();
  TModalResult R = F->ShowModal();
  T.SetEnabled(false);
  EXPECT_EQ(R, mrOk);
  // After the click the loop has ended: the form is hidden and no longer modal.
  EXPECT_FALSE(F->Visible());
  EXPECT_FALSE(F->Modal());
}

TEST_F(FormsTest, ModalCloseQueryCanRefuseAndOnCloseSeesTheResult) {
  auto F = MakeForm(300, 120, L"Modal refuse");
  TButton* Ok = AddButton(F.get(), L"OK", 20, 60, mrOk);
  int Queries = 0;
  // The first query gives Queries = 1 and refuses; the second gives 2 and allows the close.
  F->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = ++Queries >= 2; };
  TModalResult SeenInClose = -1;
  // OnClose runs only after a query allowed the close, so the ModalResult read here is the one the
  // button's click set.
  F->OnClose = [&](TObject* S, TCloseAction&) { SeenInClose = static_cast<TCustomForm*>(S)->ModalResult(); };
  TTimer T(nullptr);
  T.SetInterval(60);
  int Ticks = 0;
  T.OnTimer = [&](TObject*) {
    ++Ticks;
    // Clicks come near 120 ms and 240 ms. The first is refused and the loop goes on, so Queries
    // ends at 2 and ShowModal still returns mrOk.
    if (Ticks == 2 || Ticks == 4) Ok->Click();  // the first is refused, the second closes
  };
  T.Restart();
  EXPECT_EQ(F->ShowModal(), mrOk);
  T.SetEnabled(false);
  EXPECT_EQ(Queries, 2);
  EXPECT_EQ(SeenInClose, mrOk);
}

TEST_F(FormsTest, EscapeClicksTheCancelButtonAndReturnTheDefaultOne) {
  auto F = MakeForm(320, 140, L"Keys");
  auto* E = new TEdit(F.get());
  E->SetParent(F.get());
  E->SetBounds(10, 10, 200, 24);
  TButton* Ok = AddButton(F.get(), L"OK", 20, 80, mrOk);
  // Default lets Return click OK; Cancel, set below, lets Escape click the Cancel button.
  Ok->SetDefault(true);
  TButton* Cancel = AddButton(F.get(), L"Cancel", 150, 80, mrCancel);
  Cancel->SetCancel(true);
  int OkClicks = 0;
  Ok->OnClick = [&](TObject*) { ++OkClicks; };

  std::vector<TModalResult> Seen;
  // The same form runs modally twice; the first run gets Escape with no control focused.
  Seen.push_back(ShowModalPressing(*F, VK_ESCAPE));
  // The edit does not want Return: the default button takes it.
  Seen.push_back(ShowModalPressing(*F, VK_RETURN, E));
  // OkClicks of 1 shows that Return reached OK through its click, and that Escape never clicked
  // OK.
  EXPECT_EQ(Seen, (std::vector<TModalResult>{mrCancel, mrOk}));
  EXPECT_EQ(OkClicks, 1);
}

// The OK/Cancel pair of ControlMakers: OK is the default button and runs its action before the
// form closes with mrOk; Cancel answers Escape with mrCancel and runs nothing.
TEST_F(FormsTest, TheOKCancelPairRunsItsActionThenClosesAndCancelsOnEscape) {
  auto F = MakeForm(320, 140, L"OK and Cancel");
  auto* E = NewEdit(F.get(), L"edText", 10, 10, 200);
  int Runs = 0;
  TModalResult DuringAction = -1;
  // The action records the form's ModalResult at the moment it runs, which is checked at the end.
  const TOKCancelButtons B = NewOKCancel(F.get(), 120, 100, [&] {
    ++Runs;
    DuringAction = F->ModalResult();
  });
  EXPECT_EQ(B.OK->Name(), L"btnOK");
  EXPECT_EQ(B.Cancel->Name(), L"btnCancel");
  EXPECT_EQ(B.OK->Caption(), L"&OK");
  EXPECT_EQ(B.Cancel->Caption(), L"&Cancel");
  // 212 is 92 past the 120 passed in: the 84 of OK's width plus 8.
  EXPECT_EQ(B.Cancel->Left(), 212);
  EXPECT_EQ(B.OK->Width(), 84);
  EXPECT_EQ(B.OK->Height(), 28);
  EXPECT_TRUE(B.OK->Default());
  EXPECT_TRUE(B.Cancel->Cancel());
  // The maker names its buttons, so they can be found through the form by name.
  EXPECT_EQ(F->FindComponent(L"btnOK"), B.OK);

  EXPECT_EQ(ShowModalPressing(*F, VK_ESCAPE), mrCancel);
  // Escape closed the form with mrCancel without running the action.
  EXPECT_EQ(Runs, 0);
  EXPECT_EQ(ShowModalPressing(*F, VK_RETURN, E), mrOk);
  EXPECT_EQ(Runs, 1);
  // DuringAction is read inside the action; a value other than mrOk shows the form's result was
  // not yet set then.
  EXPECT_NE(DuringAction, mrOk);  // the action runs before the form is told to close
}

TEST_F(FormsTest, TabMovesTheFocusInTabOrderAcrossContainers) {
  auto F = MakeForm(400, 200, L"Tabs");
  auto* P = new TPanel(F.get());
  P->SetParent(F.get());
  P->SetBounds(200, 10, 190, 180);
  auto* A = new TEdit(F.get());
  A->SetParent(F.get());
  A->SetBounds(10, 10, 150, 24);
  auto* B = new TEdit(F.get());
  B->SetParent(P);
  B->SetBounds(10, 10, 150, 24);
  auto* C = new TEdit(F.get());
  C->SetParent(F.get());
  C->SetBounds(10, 50, 150, 24);
  auto* Skip = new TButton(F.get());
  Skip->SetParent(F.get());
  Skip->SetBounds(10, 90, 80, 24);
  // Without a tab stop, Skip never appears in the Tab cycle below.
  Skip->SetTabStop(false);
  // Order on the form: A, C, then the panel (with B inside).
  A->SetTabOrder(0);
  C->SetTabOrder(1);
  P->SetTabOrder(2);
  ASSERT_TRUE(ShowAndWait(*F));
  A->SetFocus();
  Pump();
  ASSERT_TRUE(A->Focused());
  std::vector<TWinControl*> Seen;
  // From A: tab order 1 is C; order 2 is the panel, which passes the focus on to B; after B the
  // cycle wraps to A, giving C, B, A.
  for (int i = 0; i < 3; ++i) {
    PressKey(VK_TAB);
    Seen.push_back(F->ActiveControl());
  }
  EXPECT_EQ(Seen, (std::vector<TWinControl*>{C, B, A}));
  // Shift+Tab from A goes back to the last stop, B inside the panel.
  PressKey(VK_TAB, ssShift);
  EXPECT_TRUE(B->Focused());
  // Disabled and hidden controls are skipped.
  C->SetEnabled(false);
  A->SetFocus();
  Pump();
  // With C disabled, the next stop after A is the panel, so the focus lands in B.
  PressKey(VK_TAB);
  EXPECT_TRUE(B->Focused());
}

TEST_F(FormsTest, KeyPreviewSeesKeysFirstAndCanSwallowThem) {
  auto F = MakeForm(300, 100, L"Preview");
  auto* E = new TEdit(F.get());
  E->SetParent(F.get());
  E->SetBounds(10, 10, 200, 24);
  std::wstring Order;
  // With KeyPreview on, the form's OnKeyPress sees each character before the focused edit does.
  F->SetKeyPreview(true);
  F->OnKeyPress = [&](TObject*, wchar_t& K) {
    Order += L"F";
    // A zero key is dropped: the edit's handler does not run and nothing is inserted.
    if (K == L'x') K = 0;     // swallowed
    if (K == L'a') K = L'b';  // replaced
  };
  E->OnKeyPress = [&](TObject*, wchar_t&) { Order += L"E"; };
  ASSERT_TRUE(ShowAndWait(*F));
  E->SetFocus();
  Pump();
  TypeText(L"axc");
  EXPECT_EQ(E->Text(), L"bc");
  // 'a' gives F, is turned into 'b', then E types b; 'x' gives F only; 'c' gives F then E. So the
  // order is FEFFE and the text is "bc".
  EXPECT_EQ(Order, L"FEFFE");
}

TEST_F(FormsTest, ExceptionInClickHandlerReachesOnExceptionAndTheFormLivesOn) {
  auto F = MakeForm(300, 100, L"Exceptions");
  TButton* B = AddButton(F.get(), L"Boom", 10, 10);
  int Clicks = 0;
  B->OnClick = [&](TObject*) {
    ++Clicks;
    // The throw must not leave the message loop; the application catches it and passes it to
    // OnException.
    throw Exception(L"handler failed");
  };
  std::vector<std::wstring> Reported;
  TObject* ReportedSender = nullptr;
  Application.OnException = [&](TObject* Sender, const std::exception& E) {
    // The handler receives a std::exception; only the library's Exception has Message(), anything
    // else is recorded as "?".
    auto* X = dynamic_cast<const Exception*>(&E);
    Reported.push_back(X ? X->Message() : L"?");
    ReportedSender = Sender;
  };
  ASSERT_TRUE(ShowAndWait(*F));
  Click(B);
  Click(B);
  EXPECT_EQ(Clicks, 2);
  // Two clicks give two reports: the handler stays attached after throwing, and each failure is
  // reported on its own.
  EXPECT_EQ(Reported, (std::vector<std::wstring>{L"handler failed", L"handler failed"}));
  EXPECT_NE(ReportedSender, nullptr);
  // Still alive and working.
  EXPECT_TRUE(IsWindow(F->Handle()));
  EXPECT_TRUE(F->Visible());
  // A handler that does not throw still receives clicks on the same button after the two failures.
  B->OnClick = [&](TObject*) { ++Clicks; };
  Click(B);
  EXPECT_EQ(Clicks, 3);
}

TEST_F(FormsTest, ExceptionInTimerAndIdleHandlersIsReportedToo) {
  int Reports = 0;
  Application.OnException = [&](TObject*, const std::exception&) { ++Reports; };
  TTimer T(nullptr);
  T.SetInterval(20);
  T.OnTimer = [&](TObject*) {
    // Disabling before the throw makes the timer fail just once; a plain std::runtime_error still
    // counts as a report.
    T.SetEnabled(false);
    throw std::runtime_error("timer");
  };
  T.Restart();
  int Idles = 0;
  Application.OnIdle = [&](TObject*, bool&) {
    // Only the first idle call throws, so the timer and the idle handler give exactly two reports.
    if (++Idles == 1) throw Exception(L"idle");
  };
  // Pumps until two reports arrive or 3000 ms pass; the check below then rules out a third report.
  PumpUntil([&] { return Reports >= 2; }, 3000);
  EXPECT_EQ(Reports, 2);
}

TEST_F(FormsTest, CloseHidesByDefaultAndCanFreeOrBeRefused) {
  auto F = MakeForm(200, 100, L"Close");
  ASSERT_TRUE(ShowAndWait(*F));
  // With no handlers set, Close only hides the form.
  F->Close();
  EXPECT_FALSE(F->Visible());
  F->Show();
  F->OnCloseQuery = [](TObject*, bool& CanClose) { CanClose = false; };
  // A WM_CLOSE sent straight to the window goes through the same close query, and the refusal
  // keeps the form visible.
  SendMessageW(F->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(F->Visible());
  // Clears the refusing handler so it no longer applies to F.
  F->OnCloseQuery = nullptr;

  // caFree: the form deletes itself once the queued messages are handled.
  auto* G = new TForm(nullptr);
  // G has no owner and no delete here; its caFree close action is what destroys it.
  G->SetCaption(L"Freed");
  bool Destroyed = false;
  G->OnDestroy = [&](TObject*) { Destroyed = true; };
  G->OnClose = [](TObject*, TCloseAction& A) { A = caFree; };
  G->Show();
  G->Close();
  // caFree defers the delete: right after Close the form still exists, and Pump runs the queued
  // messages that free it.
  EXPECT_FALSE(Destroyed);
  Pump();
  EXPECT_TRUE(Destroyed);
}

TEST_F(FormsTest, WorkerThreadUpdatesALabelOnlyThroughSynchronizeAndQueue) {
  auto F = MakeForm(300, 100, L"Worker");
  auto* L = new TLabel(F.get());
  L->SetParent(F.get());
  L->SetBounds(10, 10, 250, 20);
  ASSERT_TRUE(ShowAndWait(*F));
  // The main thread's id lets each call made for the worker check which thread it actually runs
  // on.
  DWORD Main = GetCurrentThreadId();
  std::atomic<int> WrongThread{0};
  std::vector<std::wstring> Seen;

  // The worker holds references to the test's locals; W is declared after them, so it is destroyed
  // before them.
  class TWorker : public TThread {
   public:
    TWorker(TLabel* L, DWORD Main, std::atomic<int>& Wrong, std::vector<std::wstring>& Seen)
        : FLabel(L), FMain(Main), FWrong(Wrong), FSeen(Seen) {}

   protected:
    void Execute() override {
      for (int i = 1; i <= 5; ++i) {
        // Each step sets the label on the main thread and reads it back, so Seen gets steps 1 to 5
        // in order.
        Synchronize([this, i] {
          if (GetCurrentThreadId() != FMain) ++FWrong;
          FLabel->SetCaption(L"step " + std::to_wstring(i));
          FSeen.push_back(FLabel->Caption());
        });
      }
      // Queue hands over the last update without waiting for it; the caption "done" marks the end
      // for the pump below.
      Queue([this] {
        if (GetCurrentThreadId() != FMain) ++FWrong;
        FLabel->SetCaption(L"done");
      });
    }

   private:
    TLabel* FLabel;
    DWORD FMain;
    std::atomic<int>& FWrong;
    std::vector<std::wstring>& FSeen;
  };

  TWorker W(L, Main, WrongThread, Seen);
  W.Start();
  // The message loop (not WaitFor) runs the calls: pump until the queued one arrived.
  EXPECT_TRUE(PumpUntil([&] { return L->Caption() == L"done"; }, 10000));
  // By now the pump has served every Synchronize call and the queued one, so WaitFor only waits
  // for Execute to return.
  W.WaitFor();
  EXPECT_EQ(WrongThread.load(), 0);
  EXPECT_EQ(Seen.size(), 5u);
  EXPECT_EQ(Seen.back(), L"step 5");
  // The window shows what the object says.
  wchar_t Buf[64] = L"";
  // Reads the text of the real window, not the object's Caption, with a 64-character buffer.
  GetWindowTextW(L->Handle(), Buf, 64);
  EXPECT_STREQ(Buf, L"done");
}

TEST_F(FormsTest, SynchronizeRunsWhileAModalFormIsUp) {
  auto F = MakeForm(200, 80, L"Modal worker");
  std::atomic<bool> Ran{false};
  TTimer T(nullptr);
  T.SetInterval(50);
  // Every 50 ms the timer checks Ran and ends the modal loop only once the worker's call has run,
  // so mrOk proves Synchronize was served during ShowModal.
  T.OnTimer = [&](TObject*) {
    if (Ran) F->SetModalResult(mrOk);
  };
  T.Restart();
  std::thread Worker;
  // The thread starts from OnShow, while the modal form comes up; the static Synchronize is called
  // with no thread object.
  F->OnShow = [&](TObject*) { Worker = std::thread([&] { TThread::Synchronize(nullptr, [&] { Ran = true; }); }); };
  EXPECT_EQ(F->ShowModal(), mrOk);
  T.SetEnabled(false);
  // Join before Worker is destroyed: destroying a joinable std::thread calls std::terminate.
  Worker.join();
  EXPECT_TRUE(Ran);
}

TEST_F(FormsTest, ProcessMessagesKeepsTheFormResponsiveDuringLongWork) {
  auto F = MakeForm(200, 80, L"Busy");
  TButton* B = AddButton(F.get(), L"Stop", 10, 10);
  bool Stop = false;
  B->OnClick = [&](TObject*) { Stop = true; };
  ASSERT_TRUE(ShowAndWait(*F));
  POINT P = ScreenPoint(B);
  // Long work on the main thread that calls ProcessMessages: the click still gets through.
  INPUT In[3] = {};
  for (auto& I : In) I.type = INPUT_MOUSE;
  int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  for (auto& I : In) {
    // SendInput scales absolute coordinates to 0..65535 across the primary screen; on a 1920-pixel
    // screen x = 960 gives 960*65535/1919 = 32784.
    I.mi.dx = P.x * 65535 / (W - 1);
    I.mi.dy = P.y * 65535 / (H - 1);
  }
  In[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  In[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  In[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  // Move, press and release are queued before the loop starts, so only the ProcessMessages calls
  // inside the loop can deliver the click.
  SendInput(3, In, sizeof(INPUT));
  DWORD Start = GetTickCount();
  // Unsigned subtraction of GetTickCount values still works when the counter wraps; the loop gives
  // up after kPatienceMs.
  while (!Stop && GetTickCount() - Start < static_cast<DWORD>(kPatienceMs)) {
    Sleep(5);  // the long work, in slices
    Application.ProcessMessages();
  }
  EXPECT_TRUE(Stop);
}

TEST_F(FormsTest, ApplicationWindowAndMainFormOnTaskBar) {
  HWND App = Application.Handle();
  // The application has a window of its own, apart from any form, and it stays hidden.
  ASSERT_TRUE(IsWindow(App));
  EXPECT_FALSE(IsWindowVisible(App));
  Application.SetTitle(L"Quazelbrook test");
  wchar_t Buf[64] = L"";
  GetWindowTextW(App, Buf, 64);
  EXPECT_STREQ(Buf, L"Quazelbrook test");

  auto Main = MakeForm(200, 100, L"Main");
  auto Other = MakeForm(200, 100, L"Other");
  Application.SetMainForm(Main.get());
  Application.MainFormOnTaskBar = true;
  Main->Show();
  Other->Show();
  Pump();
  // With MainFormOnTaskBar, the main form has no owner and WS_EX_APPWINDOW, and the other form is
  // owned by the main form.
  EXPECT_EQ(GetWindow(Main->Handle(), GW_OWNER), nullptr);
  EXPECT_TRUE(GetWindowLongW(Main->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
  EXPECT_EQ(GetWindow(Other->Handle(), GW_OWNER), Main->Handle());
  // Cleared before Main goes out of scope at the end of the test.
  Application.SetMainForm(nullptr);
}

TEST_F(FormsTest, OnMessageSeesMessagesFirstAndCanHandleThem) {
  auto F = MakeForm(200, 100, L"OnMessage");
  ASSERT_TRUE(ShowAndWait(*F));
  // The message number and wParam below serve only as a marker to pick these two messages out.
  const UINT Msg2999 = 2999;
  int Seen = 0;
  Application.OnMessage = [&](MSG& M, bool& Handled) {
    if (M.message == Msg2999 && M.wParam == 27) {
      ++Seen;
      Handled = true;
    }
  };
  PostMessageW(F->Handle(), Msg2999, 27, 0);
  // One message goes to the form's window and one to the thread with no window; OnMessage must see
  // both, so Seen reaches 2.
  PostThreadMessageW(GetCurrentThreadId(), Msg2999, 27, 0);
  Pump();
  EXPECT_EQ(Seen, 2);
}

TEST_F(FormsTest, AThousandFormsLeaveNoWindowsOrGdiObjectsBehind) {
  // Warm up once: classes, fonts of the system and the like are made on first use.
  {
    auto F = MakeForm(200, 150, L"Warm");
    auto* P = new TPanel(F.get());
    P->SetParent(F.get());
    P->SetAlign(alClient);
    F->Show();
    Pump(5);
  }
  // Lets the warm-up form's destruction finish before the baseline counts are taken.
  Pump(20);
  TGuiCounts Before = GuiObjectCounts();
  int ControlsBefore = qzui_detail::ControlsAlive();
  // Each form is freed by its unique_ptr at the end of its iteration, together with the controls
  // it owns; every 100th form (i = 0, 100, ..., 900, ten in all) is shown and pumped first.
  for (int i = 0; i < 1000; ++i) {
    auto F = std::make_unique<TForm>(nullptr);
    F->SetCaption(L"Form " + std::to_wstring(i));
    auto* P = new TPanel(F.get());
    P->SetParent(F.get());
    P->SetAlign(alClient);
    auto* B = new TButton(F.get());
    B->SetParent(P);
    B->SetCaption(L"OK");
    auto* E = new TEdit(F.get());
    E->SetParent(P);
    E->SetTop(40);
    auto* L = new TLabel(F.get());
    L->SetParent(P);
    L->SetCaption(L"Label");
    // The bold style gives the label a font other than the default, so a leaked font would show in
    // the GDI count.
    L->Font().SetStyle(fsBold);
    if (i % 100 == 0) {
      F->Show();
      Pump(1);
    }
  }
  Pump(20);
  TGuiCounts After = GuiObjectCounts();
  // A nonzero baseline guards against a counter that reads 0 and would let the equality checks
  // pass trivially.
  EXPECT_GT(Before.User, 0);
  EXPECT_EQ(After.User, Before.User) << "windows (or USER objects) left behind";
  EXPECT_EQ(After.Gdi, Before.Gdi) << "GDI objects left behind";
  EXPECT_EQ(qzui_detail::ControlsAlive(), ControlsBefore);
  // The counts do see a leak: one form and one font kept alive.
  auto Kept = std::make_unique<TForm>(nullptr);
  TFont KeptFont;
  // Handle() makes the font create its GDI object; both objects stay alive until the end of the
  // test, so the counts must rise.
  KeptFont.Handle();
  TGuiCounts Leaky = GuiObjectCounts();
  EXPECT_GT(Leaky.User, After.User);
  EXPECT_GT(Leaky.Gdi, After.Gdi);
}

TEST_F(FormsTest, AltAndTheUnderlinedLetterReachTheControl) {
  auto F = MakeForm(320, 160, L"Mnemonics");
  auto* L = new TLabel(F.get());
  L->SetParent(F.get());
  L->SetBounds(10, 10, 60, 20);
  L->SetCaption(L"&Name:");
  auto* E = new TEdit(F.get());
  E->SetParent(F.get());
  E->SetBounds(80, 10, 150, 24);
  // A label cannot take the focus, so its mnemonic hands the focus to FocusControl.
  L->FocusControl = E;
  auto* Other = new TEdit(F.get());
  Other->SetParent(F.get());
  Other->SetBounds(80, 40, 150, 24);
  auto* C = new TCheckBox(F.get());
  C->SetParent(F.get());
  C->SetBounds(10, 70, 150, 20);
  C->SetCaption(L"Show &hidden");
  TButton* B = AddButton(F.get(), L"&Apply", 10, 100);
  int Applied = 0;
  B->OnClick = [&](TObject*) { ++Applied; };
  // "&&" shows one literal ampersand, so the only accelerator here is C.
  auto* Amp = AddButton(F.get(), L"Save && &close", 120, 100);
  int Closed = 0;
  Amp->OnClick = [&](TObject*) { ++Closed; };
  ASSERT_TRUE(ShowAndWait(*F));
  // The focus starts on Other, so Alt+N has to move it.
  Other->SetFocus();
  Pump();
  PressKey('N', ssAlt);
  EXPECT_TRUE(E->Focused());
  PressKey('H', ssAlt);
  EXPECT_TRUE(C->Checked());
  PressKey('A', ssAlt);
  EXPECT_EQ(Applied, 1);
  PressKey('S', ssAlt);  // "&&" is a literal ampersand, not an accelerator
  EXPECT_EQ(Closed, 0);
  PressKey('C', ssAlt);
  EXPECT_EQ(Closed, 1);
}

TEST_F(FormsTest, HintsFollowTheMouseAndTheHintWindowCanBeReplaced) {
  auto F = MakeForm(300, 120, L"Hints");
  TButton* B = AddButton(F.get(), L"Copy", 10, 10);
  // The text before '|' is what the hint window shows; the part after it becomes Application.Hint.
  B->SetHint(L"Copy|Copy the selection to the other pane");
  B->SetShowHint(true);
  auto* Plain = new TPanel(F.get());
  Plain->SetParent(F.get());
  Plain->SetBounds(150, 10, 100, 60);
  std::vector<std::wstring> Hints;
  Application.OnHint = [&](TObject*) { Hints.push_back(Application.Hint()); };
  // Records each hint text, then shows it the usual way; the factory below fills in Shown.
  struct TRecordingHint : THintWindow {
    using THintWindow::THintWindow;
    std::vector<std::wstring>* Shown = nullptr;
    void ActivateHint(const RECT& R, const std::wstring& H) override {
      Shown->push_back(H);
      THintWindow::ActivateHint(R, H);
    }
  };
  std::vector<std::wstring> Shown;
  // Saved so the factory can be restored at the end.
  auto OldClass = Application.HintWindowClass;
  // The application calls this factory with an owner to make its hint window; it captures Shown by
  // reference.
  Application.HintWindowClass = [&](TComponent* Owner) {
    auto* W = new TRecordingHint(Owner);
    W->Shown = &Shown;
    return W;
  };
  Application.ShowHint = true;
  Application.HintPause = 50;
  ASSERT_TRUE(ShowAndWait(*F));
  MoveMouse(ScreenPoint(B));
  PumpUntil([&] { return !Shown.empty(); }, 3000);
  ASSERT_FALSE(Hints.empty());
  EXPECT_EQ(Hints.back(), L"Copy the selection to the other pane");
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], L"Copy");
  ASSERT_NE(Application.HintWindow(), nullptr);
  EXPECT_TRUE(IsWindowVisible(Application.HintWindow()->Handle()));
  MoveMouse(ScreenPoint(Plain));
  Pump(80);
  // Plain has no hint, so moving onto it clears Application.Hint and hides the hint window;
  // Pump(80) leaves time for both.
  EXPECT_EQ(Application.Hint(), L"");
  EXPECT_FALSE(IsWindowVisible(Application.HintWindow()->Handle()));
  Application.ShowHint = false;
  Application.HintWindowClass = OldClass;
}

TEST_F(FormsTest, PositionCentresOnTheScreenOrTheMainForm) {
  auto F = MakeForm(300, 200, L"Centred");
  F->SetPosition(poScreenCenter);
  F->Show();
  Pump();
  RECT Work = Screen.WorkAreaRect();
  // A tolerance of 1 covers integer halving: a 200-high form over a 1040-high work area at the top
  // has Top 420, and 420 + 100 = 520 = 1040 / 2.
  EXPECT_NEAR(F->Left() + F->Width() / 2, (Work.left + Work.right) / 2, 1);
  EXPECT_NEAR(F->Top() + F->Height() / 2, (Work.top + Work.bottom) / 2, 1);
  auto Main = MakeForm(500, 400, L"Main");
  // SetBounds replaces the size given to MakeForm, so Main's centre is (20 + 300, 30 + 225), which
  // is (320, 255).
  Main->SetBounds(20, 30, 600, 450);
  Main->Show();
  Application.SetMainForm(Main.get());
  auto D = MakeForm(200, 100, L"Dialog");
  D->SetPosition(poMainFormCenter);
  D->Show();
  Pump();
  EXPECT_NEAR(D->Left() + D->Width() / 2, 20 + 300, 1);
  EXPECT_NEAR(D->Top() + D->Height() / 2, 30 + 225, 1);
  Application.SetMainForm(nullptr);
}

TEST_F(FormsTest, ApplicationEventsComponentsAllGetTheEvents) {
  auto F = MakeForm(200, 100, L"Events");
  auto* A = new TApplicationEvents(F.get());
  auto* B = new TApplicationEvents(F.get());
  std::wstring Order;
  Application.OnIdle = [&](TObject*, bool&) { Order += L"app "; };
  A->OnIdle = [&](TObject*, bool&) { Order += L"A "; };
  B->OnIdle = [&](TObject*, bool&) { Order += L"B "; };
  Application.DoIdle();
  // The application's handler runs first, then the components from the most recently created: B
  // before A.
  EXPECT_EQ(Order, L"app B A ") << "the last created first";
  Order.clear();
  B->OnIdle = [&](TObject*, bool&) {
    Order += L"B ";
    // CancelDispatch stops the round, so A is not called.
    B->CancelDispatch();
  };
  Application.DoIdle();
  EXPECT_EQ(Order, L"app B ");
  // Exceptions go to the components when Application has no handler of its own.
  Application.OnIdle = nullptr;
  A->OnIdle = nullptr;
  B->OnIdle = nullptr;
  std::wstring Got;
  // what() of the library's Exception is read as UTF-8 and is expected to give back the message.
  A->OnException = [&](TObject*, const std::exception& E) { Got = UTF8ToString(E.what()); };
  try {
    throw Exception(L"in a handler");
  } catch (...) {
    // Called inside the catch block so that the exception currently being handled is there to
    // report.
    Application.HandleException(nullptr);
  }
  EXPECT_EQ(Got, L"in a handler");
  // Activation of the application.
  int Act = 0, Deact = 0;
  B->OnActivate = [&](TObject*) { ++Act; };
  B->OnDeactivate = [&](TObject*) { ++Deact; };
  // The first TRUE sets a known active state whatever the state before, and ActBefore is taken
  // after it.
  SendMessageW(F->Handle(), WM_ACTIVATEAPP, TRUE, 0);  // whatever it was: active now
  int ActBefore = Act;
  SendMessageW(F->Handle(), WM_ACTIVATEAPP, FALSE, 0);
  // A repeated FALSE brings no change, so Deact stays at 1; the TRUE after it adds exactly one
  // activation.
  SendMessageW(F->Handle(), WM_ACTIVATEAPP, FALSE, 0);  // no change, no event
  SendMessageW(F->Handle(), WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_EQ(Deact, 1);
  EXPECT_EQ(Act, ActBefore + 1);
  EXPECT_TRUE(Application.Active());
  delete A;  // a freed component is out of the dispatch
  // DoIdle runs with A deleted and out of the list of components that get the event.
  Application.DoIdle();
}

TEST_F(FormsTest, CtrlTabSwitchesTheSheetsOfThePageControlWithTheFocus) {
  auto F = MakeForm(300, 200, L"Sheets");
  auto* PC = new TPageControl(F.get());
  PC->SetParent(F.get());
  PC->SetAlign(alClient);
  TTabSheet* S1 = PC->AddPage(L"One");
  TTabSheet* S2 = PC->AddPage(L"Two");
  auto* E = new TEdit(F.get());
  E->SetParent(S1);
  E->SetBounds(10, 10, 100, 24);
  ASSERT_TRUE(ShowAndWait(*F));
  E->SetFocus();
  Pump();
  // The focus is in an edit on S1: Ctrl+Tab moves to the next sheet, and Ctrl+Shift+Tab moves
  // back.
  PressKey(VK_TAB, ssCtrl);
  EXPECT_EQ(PC->ActivePage(), S2);
  PressKey(VK_TAB, ssCtrl | ssShift);
  EXPECT_EQ(PC->ActivePage(), S1);
}

TEST_F(FormsTest, TabGoesIntoTheActiveSheetOfAPageControlAndSkipsHiddenSheets) {
  auto F = MakeForm(300, 250, L"Tab into sheets");
  auto* Before = new TEdit(F.get());
  Before->SetParent(F.get());
  Before->SetBounds(10, 10, 100, 24);
  auto* PC = new TPageControl(F.get());
  PC->SetParent(F.get());
  PC->SetBounds(10, 40, 280, 150);
  TTabSheet* S1 = PC->AddPage(L"One");
  TTabSheet* S2 = PC->AddPage(L"Two");
  auto* On1 = new TEdit(F.get());
  On1->SetParent(S1);
  On1->SetBounds(10, 10, 100, 24);
  auto* On2 = new TEdit(F.get());
  On2->SetParent(S2);
  On2->SetBounds(10, 10, 100, 24);
  ASSERT_TRUE(ShowAndWait(*F));
  Before->SetFocus();
  Pump();
  // Tab from Before goes first to the page control itself, then into the active sheet S1, then
  // past S2's hidden edit and round to Before.
  PressKey(VK_TAB);
  EXPECT_TRUE(PC->Focused());
  PressKey(VK_TAB);
  EXPECT_TRUE(On1->Focused());
  PressKey(VK_TAB);
  EXPECT_TRUE(Before->Focused()) << "the edit of the hidden sheet is skipped";
}

namespace {

// A form whose window carries a class name of its own, made once by its own constructor.
class TOwnClassForm : public TForm {
 public:
  // WindowLater keeps TForm's constructor from making the window; making it here, after TForm is
  // built, means this class's CreateParams and WndProc overrides apply, which they would not
  // during a base constructor.
  explicit TOwnClassForm(int& Made) : TForm(nullptr, WindowLater), FMade(Made) {
    EXPECT_FALSE(HandleAllocated());
    CreateWnd();
  }

 protected:
  void CreateParams(TCreateParams& P) override {
    TForm::CreateParams(P);
    // The custom class name is checked below with GetClassNameW.
    P.WinClassName = L"QZTest.OwnClassForm";
  }
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override {
    // WM_NCCREATE arrives each time a window is created, so FMade counts creations and must stay
    // at 1.
    if (Msg == WM_NCCREATE) ++FMade;
    return TForm::WndProc(Msg, W, L, Result);
  }

 private:
  // Refers to the caller's counter, which must outlive the form; Made is declared before F.
  int& FMade;
};

}  // namespace

TEST_F(FormsTest, AFormMakingItsWindowLaterMakesItOnceWithItsOwnParameters) {
  int Made = 0;
  auto F = std::make_unique<TOwnClassForm>(Made);
  ASSERT_TRUE(F->HandleAllocated());
  EXPECT_EQ(Made, 1);
  wchar_t Class[64] = {};
  GetClassNameW(F->Handle(), Class, 64);
  EXPECT_STREQ(Class, L"QZTest.OwnClassForm");
  // The form works as any other: its controls get windows inside it, it shows and closes.
  TButton* B = AddButton(F.get(), L"OK", 10, 10);
  ASSERT_TRUE(B->HandleAllocated());
  EXPECT_EQ(GetParent(B->Handle()), F->Handle());
  F->Show();
  EXPECT_TRUE(IsWindowVisible(F->Handle()));
  F->Hide();
  // Show and Hide reuse the existing window instead of creating another.
  EXPECT_EQ(Made, 1);
}
