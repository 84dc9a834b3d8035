// The program-wide message box and the task dialog: flag mapping, beeps, remembered answers, the
// plain fallback, and both dialogs (the system's and the emulated one) shown and driven.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "foundation/ShotsFolder.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/IniFiles.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"

namespace {

// Where screenshots go for a look (outside the repository).

struct Call {
  TTaskDialog D;
  TTaskDialogParams P;
};

// Replaces the dialog by a recorder that answers Result (and ticks the box when Tick).
class Recorder {
 public:
  // Installs both hooks on construction. Tests create one Recorder per case, so its lists start
  // empty and the destructor resets the hooks before the next case runs.
  Recorder() {
    // The dialog and its parameters are stored before D is changed. Calls therefore shows what the
    // caller passed in (for example VerificationChecked of 0), while the caller gets back the
    // ticked box and the query answer.
    TaskDialogExecutor = [this](TTaskDialog& D, const TTaskDialogParams& P) {
      Calls.push_back({D, P});
      // -1 is the ticked value; EmulatedDialogLayoutAndResults reads the same -1 after a real
      // click on the checkbox.
      if (Tick) D.VerificationChecked = -1;
      // An empty QueryAnswer leaves QueryText as the caller set it.
      if (!QueryAnswer.empty()) D.QueryText = QueryAnswer;
      return Result;
    };
    // Beeps are recorded instead of sounded, so tests can check that exactly one beep of the
    // expected style happened, or none.
    TaskMessageBeep = [this](UINT S) { Beeps.push_back(S); };
  }
  // Clears the executor and installs a beep that calls MessageBeep. Tests that run without a
  // Recorder afterwards therefore show and sound for real.
  ~Recorder() {
    TaskDialogExecutor = nullptr;
    TaskMessageBeep = [](UINT S) { MessageBeep(S); };
  }
  std::vector<Call> Calls;
  std::vector<UINT> Beeps;
  // Returned as the dialog's result unless a test sets another value; 1 is what OK gives elsewhere
  // in these tests.
  int Result = 1;
  bool Tick = false;
  std::wstring QueryAnswer;
};

// Each row runs ShowTaskMessageBox under a fresh Recorder and checks the buttons, icon and beep
// derived from the flags. DefaultButton 0, the content text, an empty instruction and the
// application title as window title hold for every row.
TEST(MsgBox, FlagsGiveButtonsIconAndBeep) {
  struct Case {
    UINT Flags;
    TTaskDialogCommonButtons Buttons;
    TTaskDialogIcon Icon;
    int Beep;  // -1 none
  } cases[] = {
      {0x10, cbOK, tiError, MB_ICONHAND},
      {0x1010, cbOK, tiError, MB_ICONHAND},  // bits above the low byte are ignored
      {0x23, cbYes | cbNo | cbCancel, tiQuestion, MB_ICONQUESTION},
      {0x07, cbOK, tiBlank, -1},
      {0x24, cbYes | cbNo, tiQuestion, MB_ICONQUESTION},
      {0x31, cbOK | cbCancel, tiWarning, MB_ICONEXCLAMATION},
      {0x30, cbOK, tiWarning, MB_ICONEXCLAMATION},
      {0x21, cbOK | cbCancel, tiQuestion, MB_ICONQUESTION},
      {0x40, cbOK, tiInformation, MB_ICONASTERISK},
      {0x34, cbYes | cbNo, tiWarning, MB_ICONEXCLAMATION},
      {0x44, cbYes | cbNo, tiInformation, MB_ICONASTERISK},
      {0x41, cbOK | cbCancel, tiInformation, MB_ICONASTERISK},
      {0x04, cbYes | cbNo, tiBlank, -1},
      {0x02, cbCancel | cbRetry | cbClose, tiBlank, -1},
      {0x05, cbCancel | cbRetry, tiBlank, -1},
      {0x06, cbYes | cbCancel | cbRetry, tiBlank, -1},
      {0x5F, cbOK, tiBlank, -1},
  };
  // The Recorder lives inside the loop, so each flag value starts with empty Calls and Beeps.
  for (const auto& c : cases) {
    Recorder R;
    // The message box returns 6 unchanged, showing that the executor's result is passed straight
    // through.
    R.Result = 6;
    EXPECT_EQ(ShowTaskMessageBox(L"Text", c.Flags), 6);
    ASSERT_EQ(R.Calls.size(), 1u);
    const auto& K = R.Calls[0];
    // The flags are streamed in hex, so a failing row can be found in the table.
    EXPECT_EQ(K.P.CommonButtons, c.Buttons) << std::hex << c.Flags;
    EXPECT_EQ(K.P.MainIcon, c.Icon) << std::hex << c.Flags;
    EXPECT_EQ(K.P.DefaultButton, 0);
    EXPECT_EQ(K.D.Content, L"Text");
    EXPECT_EQ(K.D.MainInstruction, L"");
    EXPECT_EQ(K.D.WindowTitle, Application.Title());
    // Rows with a blank icon expect no beep; every other row expects exactly one beep of the style
    // matching its icon.
    if (c.Beep < 0)
      EXPECT_TRUE(R.Beeps.empty()) << std::hex << c.Flags;
    else
      EXPECT_EQ(R.Beeps, std::vector<UINT>{static_cast<UINT>(c.Beep)}) << std::hex << c.Flags;
  }
  // Titled messages: OK only, default OK, no beep; kind 2 is blank.
  Recorder R;
  ShowTitledMessage(L"c", L"i", 2);
  // ShowAppMessage with kind 1 gives the error icon and puts the application title into the main
  // instruction.
  ShowAppMessage(L"x", 1);
  ASSERT_EQ(R.Calls.size(), 2u);
  EXPECT_EQ(R.Calls[0].P.CommonButtons, cbOK);
  // Unlike ShowTaskMessageBox, which leaves DefaultButton at 0, the titled path sets it to 1.
  EXPECT_EQ(R.Calls[0].P.DefaultButton, 1);
  EXPECT_EQ(R.Calls[0].P.MainIcon, tiBlank);
  EXPECT_EQ(R.Calls[1].P.MainIcon, tiError);
  EXPECT_EQ(R.Calls[1].D.MainInstruction, Application.Title());
  EXPECT_TRUE(R.Beeps.empty());
}

// Clearing TaskDialogIndirectAvailable makes ShowTaskMessageDlg fall back to TaskPlainMessageBox.
// Both globals are saved and put back at the end, so later tests see the real ones.
TEST(MsgBox, PlainFallbackWithoutTaskDialog) {
  auto Saved = TaskDialogIndirectAvailable;
  TaskDialogIndirectAvailable = nullptr;
  std::wstring Text;
  // 0xFFFF is a starting value that no expected style equals, so a plain box that is never reached
  // shows up as a wrong style.
  UINT Style = 0xFFFF;
  auto SavedBox = TaskPlainMessageBox;
  TaskPlainMessageBox = [&](const std::wstring& T, const std::wstring&, UINT S) {
    Text = T;
    Style = S;
    // 7 is returned to show that the plain box's answer reaches the caller unchanged.
    return 7;
  };
  EXPECT_EQ(ShowTaskMessageDlg(L"Content", L"Instr", cbYes | cbNo, 2), 7);
  // The instruction and the content are joined with CR LF into one text, instruction first.
  EXPECT_EQ(Text, L"Instr\r\nContent");
  EXPECT_EQ(Style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  // Kind 3 maps to MB_ICONHAND. In the previous check, kind 2 mapped to MB_ICONQUESTION.
  EXPECT_EQ(MessageBoxStyleOfTask(cbOK | cbCancel, 3), static_cast<UINT>(MB_OKCANCEL | MB_ICONHAND));
  // Cancel, Retry and Close together map to MB_ABORTRETRYIGNORE, and kind 0 adds no icon bits.
  EXPECT_EQ(MessageBoxStyleOfTask(cbCancel | cbRetry | cbClose, 0), static_cast<UINT>(MB_ABORTRETRYIGNORE));
  EXPECT_EQ(MessageBoxStyleOfTask(cbOK | cbRetry, 5), 5u);  // no style of its own: the OR
  TaskDialogIndirectAvailable = Saved;
  TaskPlainMessageBox = SavedBox;
}

// Points CurrentSettingsFile at an ini file in a fresh temporary folder for each test, so answers
// stored by one test do not reach the next.
class Remembered : public testing::Test {
 protected:
  void SetUp() override {
    Scratch = std::make_unique<qztest::TempDir>();
    File = *Scratch / L"Quazelbrook.ini";
    // The old path is saved here and restored in TearDown before the folder is deleted.
    Saved = CurrentSettingsFile;
    CurrentSettingsFile = File;
  }
  void TearDown() override {
    CurrentSettingsFile = Saved;
    Scratch.reset();
  }
  // Reads a new TMemIniFile on each call, so it sees what the code under test wrote to disk. The
  // default of -1 stands for "no entry", matching the code's treatment of a stored -1 as no
  // answer.
  int Stored(const std::wstring& Key) { return TMemIniFile(File).ReadInteger(L"MsgBoxRemChoices", Key, -1); }
  std::unique_ptr<qztest::TempDir> Scratch;
  std::wstring File, Saved;
};

// Walks the remembered-choice cycle: a ticked answer is stored, then reused without a dialog; an
// unticked answer is not stored; a stored -1 is ignored.
TEST_F(Remembered, AnswersAreStoredAndShortCircuit) {
  {
    Recorder R;
    R.Result = 7;
    R.Tick = true;
    EXPECT_EQ(ShowTaskMessageRemembered(L"List_TabRemoveLocked", L"Remove?", L"Remember my choice", cbYes | cbNo, 1),
              7);
    ASSERT_EQ(R.Calls.size(), 1u);
    EXPECT_EQ(R.Calls[0].D.VerificationText, L"Remember my choice");
    // The dialog opens unticked, and the Recorder ticks it as a user would.
    EXPECT_EQ(R.Calls[0].D.VerificationChecked, 0);
    EXPECT_EQ(R.Calls[0].P.MainIcon, tiWarning);
    EXPECT_EQ(R.Beeps, std::vector<UINT>{MB_ICONEXCLAMATION});
  }
  // The Recorder's 7 is now stored under the key in section MsgBoxRemChoices.
  EXPECT_EQ(Stored(L"List_TabRemoveLocked"), 7);
  {
    Recorder R;  // the next call answers at once: no dialog, no beep
    // This Recorder keeps its default Result of 1, so getting 7 back proves that the stored value
    // answered.
    EXPECT_EQ(ShowTaskMessageRemembered(L"List_TabRemoveLocked", L"Remove?", L"Remember my choice", cbYes | cbNo, 1),
              7);
    EXPECT_TRUE(R.Calls.empty());
    EXPECT_TRUE(R.Beeps.empty());
  }
  {
    Recorder R;  // not ticked: nothing stored
    R.Result = 6;
    // Tick stays false here, so the answer 6 is returned but not written.
    EXPECT_EQ(ShowTaskMessageRemembered(L"Fav_CreateCollision", L"?", L"Remember my choice", cbYes | cbNo, 1), 6);
    EXPECT_EQ(Stored(L"Fav_CreateCollision"), -1);
  }
  {
    Recorder R;  // a stored -1 is no answer
    // Writes -1 directly, which is the same value that Stored reports for a missing key.
    WriteRememberedChoice(L"AppBar_ConfirmRemoveItem", -1);
    R.Result = 6;
    R.Tick = true;
    EXPECT_EQ(ShowTaskMessageRemembered(L"AppBar_ConfirmRemoveItem", L"?", L"r", cbYes | cbNo, 2), 6);
    EXPECT_EQ(R.Calls.size(), 1u);
    // The ticked answer overwrites the -1.
    EXPECT_EQ(Stored(L"AppBar_ConfirmRemoveItem"), 6);
  }
}

// Answers that only dismiss the question are not stored, so a remembered choice cannot keep the
// action from ever running.
TEST_F(Remembered, CancelNeverLocksTheActionOut) {
  {
    Recorder R;  // a ticked Cancel on an OK/Cancel question is not remembered
    R.Result = 2;
    R.Tick = true;
    EXPECT_EQ(ShowTaskMessageRemembered(L"Fav_ConfirmRemoveItem", L"Remove?", L"r", cbOK | cbCancel, 2), 2);
    EXPECT_EQ(Stored(L"Fav_ConfirmRemoveItem"), -1);
  }
  {
    Recorder R;  // nor is a Close
    // 8 is the Close result, matching the emulated dialog's Button8.
    R.Result = 8;
    R.Tick = true;
    EXPECT_EQ(ShowTaskMessageRemembered(L"List_FTPConfirmClose", L"?", L"r", cbOK | cbCancel | cbClose, 2), 8);
    EXPECT_EQ(Stored(L"List_FTPConfirmClose"), -1);
  }
  {
    // A Cancel stored by an older version asks again; OK with the box ticked then replaces it.
    WriteRememberedChoice(L"Fav_ConfirmRemoveItem", 2);
    Recorder R;
    R.Result = 1;
    R.Tick = true;
    // A stored 2 counts as no answer: the dialog is shown once, and the ticked OK is written over
    // it.
    EXPECT_EQ(ShowTaskMessageRemembered(L"Fav_ConfirmRemoveItem", L"Remove?", L"r", cbOK | cbCancel, 2), 1);
    EXPECT_EQ(R.Calls.size(), 1u);
    EXPECT_EQ(Stored(L"Fav_ConfirmRemoveItem"), 1);
  }
  {
    // A settings file that cannot be written loses only the remembering.
    CurrentSettingsFile = File + L"-missing-folder\\x.ini";
    // The path lies in a folder that does not exist, so writing fails, yet the dialog's answer
    // still comes back.
    Recorder R;
    R.Result = 6;
    R.Tick = true;
    EXPECT_EQ(ShowTaskMessageRemembered(L"Viewer_FileDeletedWarning", L"?", L"r", cbYes | cbNo, 4), 6);
    EXPECT_EQ(R.Calls.size(), 1u);
    // The path is restored before reading, so Stored looks at the scratch ini, which must not hold
    // the key.
    CurrentSettingsFile = File;
    EXPECT_EQ(Stored(L"Viewer_FileDeletedWarning"), -1);
  }
}

// Checks the defaults filled in by PrepareTaskDialog, the text helpers, and how
// BuildNativeTaskDialogConfig translates texts and flags into the system dialog's config.
TEST(TaskDialog, PreparationAndNativeConfig) {
  TTaskDialog D;
  TTaskDialogParams P;
  PrepareTaskDialog(D, P);
  EXPECT_EQ(P.CommonButtons, cbOK);  // no button at all: OK, and OK is the default
  EXPECT_EQ(P.DefaultButton, 1);
  EXPECT_NE(P.ParentWindow, nullptr);

  // Traced: the input splits on CR LF and empty lines are dropped. The leading space of "
  // first\\nnote " is cut but the trailing one is kept, and the escaped \n stays as it is.
  EXPECT_EQ(SplitTaskDialogLines(L"\r\n first\\nnote \r\n\r\n\r\nsecond\r\n"),
            (std::vector<std::wstring>{L"first\\nnote ", L"second"}));
  // Unescaping is a separate step: a backslash followed by n becomes a real newline.
  EXPECT_EQ(UnescapeTaskDialogText(L"a\\nb"), L"a\nb");

  // The empty line between the two entries is dropped, leaving two custom buttons.
  D.CustomButtons = L"Copy\\nCopy the file\r\n\r\nSkip";
  D.RadioButtons = L"One\nTwo";
  D.VerificationText = L"Do it";
  D.VerificationChecked = 1;
  TTaskDialogParams Q;
  Q.Flags = TaskFlag(tfUseCommandLinks);
  TNativeTaskDialogConfig C;
  BuildNativeTaskDialogConfig(D, Q, C);
  // Custom buttons are numbered from 100 and radio buttons from 200, so "Two" is 201.
  ASSERT_EQ(C.Config.cButtons, 2u);
  EXPECT_EQ(C.Config.pButtons[0].nButtonID, 100);
  // Button texts are unescaped, so the note after the newline becomes the command link's second
  // line.
  EXPECT_STREQ(C.Config.pButtons[0].pszButtonText, L"Copy\nCopy the file");
  EXPECT_EQ(C.Config.pButtons[1].nButtonID, 101);
  ASSERT_EQ(C.Config.cRadioButtons, 2u);
  EXPECT_EQ(C.Config.pRadioButtons[1].nButtonID, 201);
  EXPECT_TRUE(C.Config.dwFlags & TDF_VERIFICATION_FLAG_CHECKED);
  EXPECT_TRUE(C.Config.dwFlags & TDF_USE_COMMAND_LINKS);
  // This config is not OK-only, so Escape cancellation stays off; the OK-only config below gets
  // the flag.
  EXPECT_FALSE(C.Config.dwFlags & TDF_ALLOW_DIALOG_CANCELLATION);
  EXPECT_EQ(C.Config.pszContent, nullptr);  // empty texts are no texts
  TTaskDialog OkOnly;
  TTaskDialogParams O;
  O.CommonButtons = cbOK;
  BuildNativeTaskDialogConfig(OkOnly, O, C);
  EXPECT_TRUE(C.Config.dwFlags & TDF_ALLOW_DIALOG_CANCELLATION);

  // The query edit and the selection combo always use the emulation.
  TTaskDialogParams E;
  E.Flags = TaskFlag(tfShowQueryEdit);
  EXPECT_FALSE(UsesNativeTaskDialog(D, E));
  TTaskDialog S;
  S.SelectionItems = L"a\nb";
  EXPECT_FALSE(UsesNativeTaskDialog(S, TTaskDialogParams()));
  // Without the query edit or selection items, the choice depends only on whether
  // TaskDialogIndirect was found.
  EXPECT_EQ(UsesNativeTaskDialog(TTaskDialog(), TTaskDialogParams()), TaskDialogIndirectAvailable != nullptr);
}

// ---- Real dialogs ----------------------------------------------------------------------------

// Sets the "dialog shown" hook; a watchdog closes a dialog that the test failed to close, so that
// a fault fails the test instead of hanging it.
struct ShownHook {
  // On each show, the hook records the window, arms a 60-second watchdog, and then runs the test's
  // actions. Those actions run while Execute is still inside its modal loop.
  explicit ShownHook(std::function<void(HWND, bool, TForm*)> F) {
    TaskDialogOnShown = [F](HWND Wnd, bool Native, TForm* Form) {
      Current = Wnd;
      // This is a thread timer without a window; its callback runs when the dialog's message loop
      // dispatches WM_TIMER.
      TimerId = SetTimer(nullptr, 0, 60000, Watchdog);
      F(Wnd, Native, Form);
    };
  }
  ~ShownHook() {
    TaskDialogOnShown = nullptr;
    if (TimerId) KillTimer(nullptr, TimerId);
    TimerId = 0;
    Current = nullptr;
  }
  // Runs only if the dialog is still a window after 60 seconds. It tries OK and Cancel through
  // task-dialog messages and posts WM_CLOSE as a last resort.
  static void CALLBACK Watchdog(HWND, UINT, UINT_PTR Id, DWORD) {
    // Killed first, so the timer fires only once.
    KillTimer(nullptr, Id);
    if (Current && IsWindow(Current)) {
      ADD_FAILURE() << "dialog still open after 60 s";
      SendMessageW(Current, TDM_CLICK_BUTTON, IDOK, 0);
      SendMessageW(Current, TDM_CLICK_BUTTON, IDCANCEL, 0);
      PostMessageW(Current, WM_CLOSE, 0, 0);
    }
  }
  // The members are static because Watchdog is a plain callback with no object pointer, so only
  // one hook can be active at a time.
  static inline HWND Current = nullptr;
  static inline UINT_PTR TimerId = 0;
};

// Depth-first search by Name through nested windowed controls. It stops at the first control with
// that name and returns it cast to T, or nullptr if the cast fails or nothing matches.
template <class T>
T* FindControl(TWinControl* Parent, const std::wstring& Name) {
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    TControl* C = Parent->Controls(i);
    if (C->Name() == Name) return dynamic_cast<T*>(C);
    if (auto* W = dynamic_cast<TWinControl*>(C))
      if (T* Found = FindControl<T>(W, Name)) return Found;
  }
  return nullptr;
}

TEST(TaskDialog, NativeDialogIsShownAndDriven) {
  ASSERT_NE(TaskDialogIndirectAvailable, nullptr) << "Wine's comctl32 exports TaskDialogIndirect";
  bool Seen = false;
  ShownHook H([&](HWND Wnd, bool Native, TForm*) {
    Seen = Native;
    SaveFoundationShot(Wnd, L"qz_taskdialog_native.png");
    SendMessageW(Wnd, TDM_CLICK_VERIFICATION, TRUE, FALSE);
    // 201 is the second radio button and 101 the second custom button, following the numbering
    // checked in PreparationAndNativeConfig.
    SendMessageW(Wnd, TDM_CLICK_RADIO_BUTTON, 201, 0);
    SendMessageW(Wnd, TDM_CLICK_BUTTON, 101, 0);
  });
  TTaskDialog D;
  D.WindowTitle = L"Native task dialog";
  D.MainInstruction = L"The file already exists";
  D.Content = L"What should happen with report.txt?";
  D.CustomButtons = L"Replace\\nThe copy overwrites the file\nKeep both\\nThe copy gets a new name";
  D.RadioButtons = L"Only this file\nAll files";
  D.ExpandedInfo = L"Source: C:\\in\\report.txt";
  D.FooterText = L"Footer line";
  D.VerificationText = L"Do not ask again";
  int R = D.Execute(0, 100, TaskFlag(tfUseCommandLinks), tiQuestion, tiInformation);
  EXPECT_TRUE(Seen);
  EXPECT_EQ(R, 101);
  EXPECT_EQ(D.RadioResult, 201);
  // Only a nonzero value is checked for the ticked box.
  EXPECT_NE(D.VerificationChecked, 0);
}

TEST(TaskDialog, NativeWithoutButtonsShowsOK) {
  // (The system's dialog is also told to let Escape cancel, see PreparationAndNativeConfig; Wine's
  // dialog ignores that flag, so Escape is not driven here.)
  ShownHook H([&](HWND Wnd, bool Native, TForm*) {
    EXPECT_TRUE(Native);
    EXPECT_NE(GetDlgItem(Wnd, IDOK), nullptr);
    // With no buttons requested, OK alone is created and there is no Cancel.
    EXPECT_EQ(GetDlgItem(Wnd, IDCANCEL), nullptr);
    SendMessageW(Wnd, TDM_CLICK_BUTTON, IDOK, 0);
  });
  TTaskDialog D;
  D.Content = L"Nothing but OK";
  // Execute with its default arguments returns 1 once OK is clicked.
  EXPECT_EQ(D.Execute(), 1);
}

TEST(TaskDialog, EmulatedDialogLayoutAndResults) {
  int Round = 0;
  ShownHook H([&](HWND Wnd, bool Native, TForm* F) {
    // The query-edit flag forces the emulated dialog (see UsesNativeTaskDialog), so a form is
    // passed in.
    ASSERT_FALSE(Native);
    ASSERT_NE(F, nullptr);
    if (Round == 0) {
      SaveFoundationShot(Wnd, L"qz_taskdialog_emulated.png");
      auto* Link0 = FindControl<TButton>(F, L"Link0");
      auto* Link1 = FindControl<TButton>(F, L"Link1");
      auto* Radio1 = FindControl<TRadioButton>(F, L"Radio1");
      auto* Verify = FindControl<TCheckBox>(F, L"Verification");
      auto* Edit = FindControl<TEdit>(F, L"QueryEdit");
      ASSERT_TRUE(Link0 && Link1 && Radio1 && Verify && Edit);
      EXPECT_EQ(Link0->Caption(), L"Replace");
      EXPECT_EQ(Link0->Hint(), L"The copy overwrites the file");
      // Command links are 40 pixels high with a 2-pixel gap, so Link1 sits 42 pixels below Link0.
      EXPECT_EQ(Link0->Height(), 40);
      EXPECT_EQ(Link1->Top(), Link0->Top() + 42);
      EXPECT_NE(FindControl<TLabel>(F, L"ExpandedLabel"), nullptr);  // always visible
      EXPECT_NE(FindControl<TLabel>(F, L"FooterLabel"), nullptr);
      EXPECT_EQ(FindControl<TButton>(F, L"Button3"), nullptr);  // Close is 8, never 3
      auto* Close = FindControl<TButton>(F, L"Button8");
      auto* Cancel = FindControl<TButton>(F, L"Button2");
      ASSERT_TRUE(Close && Cancel);
      EXPECT_EQ(Close->Caption(), L"Close");     // "&" removed
      EXPECT_GT(Close->Left(), Cancel->Left());  // created from Close down to OK, right to left
      qzui_test::Click(Radio1);
      qzui_test::Click(Verify);
      // The click gives the edit focus, so the typed text goes into it.
      qzui_test::Click(Edit);
      qzui_test::TypeText(L"typed");
      // Pumping lets the clicks and keystrokes be processed before Close ends the modal loop.
      qzui_test::Pump();
      qzui_test::Click(Close);
    }
  });
  TTaskDialog D;
  D.WindowTitle = L"Emulated task dialog";
  D.MainInstruction = L"The file already exists";
  D.Content = L"What should happen with report.txt?";
  D.CustomButtons = L"Replace\\nThe copy overwrites the file\nKeep both\\nThe copy gets a new name";
  D.RadioButtons = L"Only this file\nAll files";
  D.ExpandedInfo = L"Source: C:\\in\\report.txt";
  D.FooterText = L"Footer line";
  D.VerificationText = L"Do not ask again";
  D.QueryText = L"";
  int R = D.Execute(cbCancel | cbClose, 100, TaskFlag(tfUseCommandLinks) | TaskFlag(tfShowQueryEdit), tiWarning,
                    tiInformation);
  // Close gives 8, the second radio gives 201, and the real checkbox click leaves -1.
  EXPECT_EQ(R, 8);
  EXPECT_EQ(D.RadioResult, 201);
  EXPECT_EQ(D.VerificationChecked, -1);
  EXPECT_EQ(D.QueryText, L"typed");
}

TEST(TaskDialog, EmulatedButtonRowWraps) {
  ShownHook H([&](HWND, bool, TForm* F) {
    // Six wide custom buttons do not fit one row of 420 pixels: the row continues 32 lower.
    auto* First = FindControl<TButton>(F, L"Button100");
    auto* Last = FindControl<TButton>(F, L"Button105");
    ASSERT_TRUE(First && Last);
    // Button100 ends up 32 pixels below Button105, so the wrapped row is the one holding the first
    // custom button.
    EXPECT_EQ(Last->Top() + 32, First->Top());
    // Setting ModalResult closes the form and becomes Execute's result, here 104.
    F->SetModalResult(104);
  });
  TTaskDialog D;
  D.Content = L"Pick";
  D.CustomButtons = L"Alpha button\nBravo button\nCharlie button\nDelta button\nEcho button\nFoxtrot button";
  // This call, like the others passing true last, uses the form F that the hook receives.
  EXPECT_EQ(D.Execute(0, 0, 0, tiBlank, tiBlank, 0, 0, nullptr, true), 104);
}

TEST(TaskDialog, EmulatedMainIconByKind) {
  // Kinds past the table (the byte comes from callers) show the last one, the shield.
  struct Case {
    int Kind;
    int Icon;
  } cases[] = {{tiBlank, 0}, {tiWarning, 32515}, {tiError, 32513}, {tiShield, 32517},
               {7, 32517},   {200, 32517},       {255, 32517}};
  for (const auto& c : cases) {
    HICON Shown = nullptr;
    bool HasImage = false;
    ShownHook H([&](HWND, bool, TForm* F) {
      if (auto* Img = FindControl<TImage>(F, L"MainIcon")) {
        HasImage = true;
        // Compared by handle with LoadIconW(nullptr, ...), because system icons loaded this way
        // are shared handles.
        Shown = Img->Picture().Icon().Handle();
      }
      F->SetModalResult(1);
    });
    TTaskDialog D;
    D.Content = L"Icon kind " + std::to_wstring(c.Kind);
    EXPECT_EQ(D.Execute(cbOK, 0, 0, static_cast<TTaskDialogIcon>(c.Kind), tiBlank, 0, 0, nullptr, true), 1);
    // For the blank kind, no MainIcon image is created at all.
    EXPECT_EQ(HasImage, c.Icon != 0) << c.Kind;
    if (c.Icon) {
      EXPECT_EQ(Shown, LoadIconW(nullptr, MAKEINTRESOURCEW(c.Icon))) << c.Kind;
    }
  }
}

// Brightness from 0 (black) to 1 (white).
double Luma(COLORREF C) { return (0.299 * GetRValue(C) + 0.587 * GetGValue(C) + 0.114 * GetBValue(C)) / 255.0; }

// Under each skin, text in the upper panel must differ from the panel's colour by at least 0.4 in
// Luma, and the footer and checkbox by the same amount from the form's colour.
TEST(TaskDialog, EmulatedTextStandsOutUnderEverySkin) {
  InitSkinsHelper();
  // Saved and set again at the end, so later tests run under the skin they started with.
  const std::wstring Before = SkinManager().CurrentSkinName();
  for (const wchar_t* Skin : {L"Default", L"Dark", L"Eos"}) {
    ASSERT_TRUE(SkinManager().SetSkin(Skin)) << testing::PrintToString(std::wstring(Skin));
    const std::string Name = testing::PrintToString(std::wstring(Skin));
    ShownHook H([&](HWND Wnd, bool, TForm* F) {
      auto* Pnl = FindControl<TPanel>(F, L"Pnl");
      ASSERT_NE(Pnl, nullptr);
      const double Back = Luma(ColorToRGB(Pnl->Color()));
      for (const wchar_t* Upper : {L"Instruction", L"ContentLabel", L"ExpandedLabel"}) {
        auto* L = FindControl<TLabel>(F, Upper);
        ASSERT_NE(L, nullptr);
        // Example: black on white differs by 1.0 and passes, while a 0.3 difference fails.
        EXPECT_GE(std::abs(Luma(ColorToRGB(L->Font().Color())) - Back), 0.4) << Name << " " << L->Name();
      }
      auto* Radio = FindControl<TRadioButton>(F, L"Radio0");
      ASSERT_NE(Radio, nullptr);
      EXPECT_GE(std::abs(Luma(ColorToRGB(Radio->Font().Color())) - Back), 0.4) << Name;
      const double Lower = Luma(ColorToRGB(F->Color()));
      for (TControl* C : {static_cast<TControl*>(FindControl<TLabel>(F, L"FooterLabel")),
                          static_cast<TControl*>(FindControl<TCheckBox>(F, L"Verification"))}) {
        ASSERT_NE(C, nullptr);
        EXPECT_GE(std::abs(Luma(ColorToRGB(C->Font().Color())) - Lower), 0.4) << Name << " " << C->Name();
      }
      // The panel is painted in its colour (a corner away from any control).
      qzui_test::Pump();
      // The pixel is read 3 pixels in from the right edge and 2 down, inside the panel's own
      // client area.
      HDC DC = GetDC(Pnl->Handle());
      COLORREF Corner = GetPixel(DC, Pnl->Width() - 3, 2);
      ReleaseDC(Pnl->Handle(), DC);
      EXPECT_EQ(Corner, ColorToRGB(Pnl->Color())) << Name;
      if (std::wstring(Skin) == L"Dark") {
        EXPECT_LT(Back, 0.4);  // a dark background, not white
        SaveFoundationShot(Wnd, L"qz_taskdialog_emulated_dark.png");
      }
      // 8 closes the dialog as Close, which is what the Execute call expects.
      F->SetModalResult(8);
    });
    TTaskDialog D;
    D.WindowTitle = L"Emulated task dialog";
    D.MainInstruction = L"The file already exists";
    D.Content = L"What should happen with report.txt?";
    D.CustomButtons = L"Replace\\nThe copy overwrites the file\nKeep both";
    D.RadioButtons = L"Only this file\nAll files";
    D.ExpandedInfo = L"Source: C:\\in\\report.txt";
    D.FooterText = L"Footer line";
    D.VerificationText = L"Do not ask again";
    EXPECT_EQ(D.Execute(cbCancel | cbClose, 100, TaskFlag(tfUseCommandLinks) | TaskFlag(tfShowQueryEdit), tiWarning,
                        tiInformation, 0, 0, nullptr, true),
              8);
  }
  SkinManager().SetSkin(Before);
}

// Kind 0 is plain and kind 1 masked. Result 1 accepts the typed text, while 2 cancels and leaves V
// as it was.
TEST(MsgBox, InputQueryUsesTheEmulatedEdit) {
  for (int Kind = 0; Kind < 2; ++Kind) {
    bool Masked = false;
    ShownHook H([&](HWND, bool Native, TForm* F) {
      EXPECT_FALSE(Native);
      auto* Edit = FindControl<TEdit>(F, L"QueryEdit");
      ASSERT_NE(Edit, nullptr);
      // Masking is read from the edit's window itself; kind 1 must show '*'.
      Masked = SendMessageW(Edit->Handle(), EM_GETPASSWORDCHAR, 0, 0) == L'*';
      Edit->SetText(L"new value");
      F->SetModalResult(Kind == 0 ? 1 : 2);
    });
    std::wstring V = L"old";
    // V is passed by reference and replaced only when the query is accepted.
    bool Ok = ShowTaskInputQuery(L"Name", L"Type a name", V, static_cast<std::uint8_t>(Kind));
    if (Kind == 0) {
      EXPECT_TRUE(Ok);
      EXPECT_EQ(V, L"new value");
      EXPECT_FALSE(Masked);
    } else {
      EXPECT_FALSE(Ok);  // Cancel: the value stays
      EXPECT_EQ(V, L"old");
      EXPECT_TRUE(Masked);
    }
  }
}

TEST(MsgBox, RealMessageBoxOnTheTaskDialog) {
  // 0x23: Yes, No, Cancel with the question icon, shown by the system's dialog.
  ShownHook H([&](HWND Wnd, bool Native, TForm*) {
    EXPECT_TRUE(Native);
    EXPECT_NE(GetDlgItem(Wnd, IDYES), nullptr);
    EXPECT_NE(GetDlgItem(Wnd, IDNO), nullptr);
    EXPECT_NE(GetDlgItem(Wnd, IDCANCEL), nullptr);
    EXPECT_EQ(GetDlgItem(Wnd, IDOK), nullptr);
    SaveFoundationShot(Wnd, L"qz_messagebox_0x23.png");
    SendMessageW(Wnd, TDM_CLICK_BUTTON, IDNO, 0);
  });
  // There is no Recorder here, so the beep is silenced by hand and restored afterwards.
  auto SavedBeep = TaskMessageBeep;
  TaskMessageBeep = [](UINT) {};
  // Clicking IDNO comes back from ShowTaskMessageBox as 7.
  EXPECT_EQ(ShowTaskMessageBox(L"Save the changes?", 0x23), 7);
  TaskMessageBeep = SavedBeep;
}

}  // namespace
