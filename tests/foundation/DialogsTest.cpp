// The confirmation dialog (buttons, "to all", view log, rename) and the password dialog, shown
// under the test display and driven with real clicks; the password dialog also at a larger font.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/lang/DKLang.h"
#include "foundation/ShotsFolder.h"
#include "foundation/ui/frmConfirmationdlg.h"
#include "foundation/ui/frmGetPassWord.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"

namespace {

// Runs Drive on every dialog shown while it lives; a dialog left open is closed after 10 s.
struct Driver {
  // Installs the global ConfirmDialogOnShown hook, which counts each dialog shown and hands it to
  // Drive. The hook captures this, so the Driver must live as long as any dialog it drives.
  explicit Driver(std::function<void(TCustomForm*)> F) : Drive(std::move(F)) {
    ConfirmDialogOnShown = [this](TCustomForm* D) {
      ++Shown;
      Drive(D);
    };
  }
  // Clearing the hook on destruction leaves later dialogs undriven.
  ~Driver() { ConfirmDialogOnShown = nullptr; }
  std::function<void(TCustomForm*)> Drive;
  int Shown = 0;
};

// ShowModal blocks while the Driver's hook clicks a button; the result is the dialog's dmmr code.
int RunDialog(TBtnTypes Buttons, TDlgType Type, const std::wstring& Text) {
  auto* D = new TfrmConfirmDialog(nullptr);
  D->Design(Buttons, Type, L"", Text);
  int R = D->ShowModal();
  qzui_test::Pump();  // the dialog frees itself
  return R;
}

TEST(ConfirmDialog, ResultsWithAndWithoutToAll) {
  struct Case {
    TBtnTypes Buttons;
    const wchar_t* Press;
    bool Tick;
    int Result;
    // Whether the "apply to all" panel is visible: only for the three-button sets, Yes/No/Cancel
    // and Retry/Ignore/Cancel.
    bool BoxShown;
  } cases[] = {
      {Btn(btYes) | Btn(btNo) | Btn(btCancel), L"btnYes", false, dmmrYes, true},
      {Btn(btYes) | Btn(btNo) | Btn(btCancel), L"btnYes", true, dmmrYesToAll, true},
      {Btn(btYes) | Btn(btNo) | Btn(btCancel), L"btnNo", true, dmmrNoToAll, true},
      {Btn(btYes) | Btn(btNo) | Btn(btCancel), L"btnNo", false, dmmrNo, true},
      {Btn(btYes) | Btn(btNo) | Btn(btCancel), L"btnCancel", true, dmmrCancel, true},
      {Btn(btRetry) | Btn(btIgnore) | Btn(btCancel), L"btnIgnore", true, dmmrIgnoreAll, true},
      {Btn(btRetry) | Btn(btIgnore) | Btn(btCancel), L"btnRetry", false, dmmrRetry, true},
      {Btn(btRetry) | Btn(btCancel), L"btnRetry", false, dmmrRetry, false},
      {Btn(btOK), L"btnOK", false, dmmrOK, false},
      {Btn(btElevate) | Btn(btCancel), L"btnElevate", false, dmmrTryElevated, false},
  };
  // Cancel stays dmmrCancel even with the tick, and Retry without a tick gives dmmrRetry. The tick
  // turns Yes, No and Ignore into their "to all" results.
  for (const auto& c : cases) {
    bool BoxShown = false;
    Driver Dr([&](TCustomForm* F) {
      auto* D = static_cast<TfrmConfirmDialog*>(F);
      // Read before ticking, as the dialog was designed.
      BoxShown = D->pnlApplyToAll->Visible();
      if (c.Tick) qzui_test::Click(D->chkApplytoAll);
      // Pumping lets the box's click be handled before the button is pressed, so the tick counts
      // in the result.
      qzui_test::Pump();
      // Every button the dialog has is listed; only the one whose Name matches the case is
      // clicked.
      for (TButton* B : {D->btnYes, D->btnNo, D->btnOK, D->btnCancel, D->btnRetry, D->btnIgnore, D->btnElevate})
        if (B->Name() == c.Press) qzui_test::Click(B);
    });
    EXPECT_EQ(RunDialog(c.Buttons, dtWarning, L"Overwrite?"), c.Result)
        << testing::PrintToString(std::wstring(c.Press));
    EXPECT_EQ(BoxShown, c.BoxShown) << testing::PrintToString(std::wstring(c.Press));
  }
}

TEST(ConfirmDialog, TickingToAllGivesTheFocusBack) {
  HWND Focused = nullptr, Expected = nullptr;
  bool Ticked = false;
  Driver Dr([&](TCustomForm* F) {
    auto* D = static_cast<TfrmConfirmDialog*>(F);
    // Focus is put on No first; ticking the box must hand the focus back to No rather than keep it
    // on the box.
    D->btnNo->SetFocus();
    qzui_test::Pump();
    Expected = D->btnNo->Handle();
    qzui_test::Click(D->chkApplytoAll);
    qzui_test::Pump();
    Focused = GetFocus();
    Ticked = D->chkApplytoAll->Checked();
    qzui_test::Click(D->btnNo);
  });
  EXPECT_EQ(RunDialog(Btn(btYes) | Btn(btNo) | Btn(btCancel), dtConfirmation, L"Replace?"), dmmrNoToAll);
  EXPECT_TRUE(Ticked);
  EXPECT_EQ(Focused, Expected);
}

TEST(ConfirmDialog, TextSizeAmpersandAndLog) {
  int Round = 0;
  Driver Dr([&](TCustomForm* F) {
    auto* D = static_cast<TfrmConfirmDialog*>(F);
    if (Round == 0) {
      EXPECT_EQ(D->lblText->Caption(), L"Tom && Jerry.txt exists");  // "&" shown, not underlining
      EXPECT_EQ(D->lblText->Height(), 100);                          // one line: still 100 high
      // When the application has a title, the dialog's caption must equal it; with an empty title
      // the caption is compared with itself.
      EXPECT_EQ(D->Caption(), Application.Title().empty() ? D->Caption() : Application.Title());
      EXPECT_TRUE(D->btnViewLog->Visible());
      SaveFoundationShot(D->Handle(), L"qz_confirm_dialog.png");
      // H is the height before the log is shown, the base for the 96-pixel growth.
      int H = D->ClientHeight();
      qzui_test::Click(D->btnViewLog);
      qzui_test::Pump();
      EXPECT_EQ(D->ClientHeight(), H + 96);
      EXPECT_TRUE(D->MemLog->Visible());
      EXPECT_FALSE(D->btnViewLog->Enabled());
      SendMessageW(D->btnViewLog->Handle(), BM_CLICK, 0, 0);  // disabled: nothing more
      qzui_test::Pump();
      EXPECT_EQ(D->ClientHeight(), H + 96);
      SaveFoundationShot(D->Handle(), L"qz_confirm_dialog_log.png");
      qzui_test::Click(D->btnCancel);
    } else {
      EXPECT_LE(D->lblText->Width(), 750);  // long text wraps at 750
      EXPECT_GT(D->lblText->Width(), 650);
      EXPECT_GT(D->lblText->Height(), 100);
      qzui_test::Click(D->btnOK);
    }
  });
  // Built by hand instead of through RunDialog so the log has a line before the dialog is designed
  // and shown.
  auto* D = new TfrmConfirmDialog(nullptr);
  D->MemLog->Lines().Add(L"12:00 copying a.txt");
  // The single "&" in the text is doubled in the label's caption, as Round 0 checks.
  D->Design(Btn(btOK) | Btn(btCancel) | Btn(btViewLog) | Btn(btRename), dtError, L"", L"Tom & Jerry.txt exists");
  EXPECT_EQ(D->ShowModal(), dmmrCancel);
  qzui_test::Pump();
  // Round switches the driver to the wrapping checks for the second dialog.
  Round = 1;
  std::wstring Long;
  // 300 words of about eight characters each, far wider than 750 pixels on one line.
  for (int i = 0; i < 300; ++i) Long += L"word" + std::to_wstring(i) + L" ";
  EXPECT_EQ(RunDialog(Btn(btOK), dtInformation, Long), dmmrOK);
}

TEST(ConfirmDialog, Rename) {
  // The chooser is global, so it is saved here and restored at the end.
  auto SavedChooser = ConfirmRenameChooser;
  // The user picks a new name.
  FileToRenameIfAny = L"C:\\out\\report.txt";
  std::wstring Offered;
  // The chooser receives the current path by reference and, by returning true, replaces it. The
  // dialog then ends with dmmrRename, and FileToRenameIfAny holds the new path.
  ConfirmRenameChooser = [&](std::wstring& P) {
    Offered = P;
    P = L"C:\\out\\report (2).txt";
    return true;
  };
  {
    Driver Dr([&](TCustomForm* F) { qzui_test::Click(static_cast<TfrmConfirmDialog*>(F)->btnRename); });
    EXPECT_EQ(RunDialog(Btn(btYes) | Btn(btNo) | Btn(btRename), dtWarning, L"Exists"), dmmrRename);
  }
  EXPECT_EQ(Offered, L"C:\\out\\report.txt");
  EXPECT_EQ(FileToRenameIfAny, L"C:\\out\\report (2).txt");

  // The user cancels the name: the follow-up question decides (Ignore, Cancel, or Rename again).
  struct Case {
    const wchar_t* Follow;
    int Result;
    // Whether the chooser accepts a name when it is asked a second time, after Rename is pressed
    // in the follow-up.
    bool SecondChoice;
  } cases[] = {{L"btnIgnore", dmmrIgnore, false}, {L"btnCancel", dmmrCancel, false}, {L"btnRename", dmmrRename, true}};
  for (const auto& c : cases) {
    FileToRenameIfAny = L"C:\\out\\report.txt";
    int Asked = 0;
    ConfirmRenameChooser = [&](std::wstring& P) {
      // Asked counts the chooser's calls; the first one, from the original dialog, always refuses.
      if (++Asked == 2 && c.SecondChoice) {
        P = L"C:\\out\\other.txt";
        return true;
      }
      return false;
    };
    std::wstring FollowText;
    Driver Dr([&](TCustomForm* F) {
      auto* D = static_cast<TfrmConfirmDialog*>(F);
      // Only the original dialog has no owner; the follow-up is owned by it.
      if (D->Owner() == nullptr) {
        qzui_test::Click(D->btnRename);
        return;
      }
      FollowText = D->lblText->Caption();
      EXPECT_TRUE(D->btnCancel->Visible() && D->btnIgnore->Visible() && D->btnRename->Visible());
      EXPECT_FALSE(D->btnYes->Visible() || D->btnOK->Visible());
      for (TButton* B : {D->btnCancel, D->btnIgnore, D->btnRename})
        if (B->Name() == c.Follow) qzui_test::Click(B);
    });
    EXPECT_EQ(RunDialog(Btn(btYes) | Btn(btRename), dtWarning, L"Exists"), c.Result) << c.Follow;
    // The original dialog and its follow-up; a second Rename that succeeds opens no third dialog.
    EXPECT_EQ(Dr.Shown, 2);
    // The follow-up's label shows the language text with each "&" doubled.
    EXPECT_EQ(FollowText, ReplaceStr(GetLangConstant(L"QZOpsTrdSaveAsAborted"), L"&", L"&&"));
    EXPECT_EQ(FileToRenameIfAny, c.SecondChoice ? L"C:\\out\\other.txt" : L"C:\\out\\report.txt") << c.Follow;
  }
  ConfirmRenameChooser = SavedChooser;
}

// Windows of this thread, top-level and child.
int ThreadWindowCount() {
  int N = 0;
  // The count is passed through LPARAM as a pointer to N. EnumChildWindows reaches every
  // descendant, not only direct children. The comma expression increments and then returns TRUE to
  // go on.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND W, LPARAM L) -> BOOL {
        ++*reinterpret_cast<int*>(L);
        EnumChildWindows(
            W, [](HWND, LPARAM L2) -> BOOL { return ++*reinterpret_cast<int*>(L2), TRUE; }, L);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&N));
  return N;
}

TEST(ConfirmDialog, EveryQuestionFreesItsFormAndShield) {
  auto SavedChooser = ConfirmRenameChooser;
  // A chooser that always refuses makes each Rename lead to a follow-up question.
  ConfirmRenameChooser = [](std::wstring&) { return false; };
  std::vector<HWND> Seen;
  std::vector<HICON> Shields;
  int WindowsWhileShown = 0;
  Driver Dr([&](TCustomForm* F) {
    auto* D = static_cast<TfrmConfirmDialog*>(F);
    // The largest count seen while any dialog is up, checked against the baseline below.
    WindowsWhileShown = std::max(WindowsWhileShown, ThreadWindowCount());
    Seen.push_back(D->Handle());
    Seen.push_back(D->btnElevate->Handle());
    // BM_GETIMAGE gives the icon on the elevate button, if any; it is kept so the test can check
    // afterwards that it was destroyed.
    if (auto I = reinterpret_cast<HICON>(SendMessageW(D->btnElevate->Handle(), BM_GETIMAGE, IMAGE_ICON, 0)))
      Shields.push_back(I);
    if (D->Owner())
      qzui_test::Click(D->btnIgnore);  // the follow-up of an abandoned rename
    else if (D->btnRename->Visible())
      qzui_test::Click(D->btnRename);
    else
      qzui_test::Click(D->btnCancel);
  });
  // Even rounds: a plain question; odd ones: Rename abandoned, so a nested question owned by the
  // first is answered too.
  auto Ask = [](int i) {
    return i % 2 ? RunDialog(Btn(btYes) | Btn(btRename) | Btn(btElevate), dtWarning, L"Exists")
                 : RunDialog(Btn(btYes) | Btn(btNo) | Btn(btCancel) | Btn(btElevate), dtConfirmation, L"Replace?");
  };
  EXPECT_EQ(Ask(0), dmmrCancel);  // what is made once per process (fonts, hint window) exists now
  qzui_test::Pump();
  // The baseline is taken after the first question, so the loop's 20 questions must bring the
  // counts back to it.
  const int Windows = ThreadWindowCount();
  const DWORD User = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  const DWORD Gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  Seen.clear();
  Shields.clear();
  // In odd rounds, Rename is pressed, the chooser refuses and the follow-up answered with Ignore
  // gives dmmrIgnore; even rounds are cancelled.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Ask(i), i % 2 ? dmmrIgnore : dmmrCancel) << i;
  qzui_test::Pump();
  EXPECT_EQ(Seen.size(), 2u * 30);  // 20 questions and 10 follow-ups
  // Two handles per dialog, the dialog and its elevate button; none may still be a window.
  for (HWND W : Seen) EXPECT_FALSE(IsWindow(W));
  EXPECT_GE(WindowsWhileShown, Windows + 15);  // the count sees a dialog's windows
  EXPECT_EQ(ThreadWindowCount(), Windows);
  // (Wine reports 0 for both counts; Windows gives real figures.)
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), User);
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), Gdi);
  std::printf("windows %d, USER objects %lu, GDI objects %lu before and after\n", Windows,
              static_cast<unsigned long>(User), static_cast<unsigned long>(Gdi));
  ICONINFO II{};
  for (HICON I : Shields) EXPECT_FALSE(GetIconInfo(I, &II));  // destroyed with its dialog
  ConfirmRenameChooser = SavedChooser;
}

TEST(PasswordDialog, ArchiveAndFtp) {
  // Ftp 1 shows the user field with a name filled in; Ok picks the button, which gives 1 for OK
  // and 2 for Cancel.
  for (int Ftp = 0; Ftp < 2; ++Ftp) {
    for (int Ok = 0; Ok < 2; ++Ok) {
      bool UserShown = true;
      std::wstring Msg;
      Driver Dr([&](TCustomForm* F) {
        auto* P = static_cast<TformGetPassword*>(F);
        UserShown = P->edTypeUserName->Visible();
        Msg = P->lblMsg->Caption();
        // The password is masked with "*" at first; ticking the box sets the password character to
        // 0.
        EXPECT_EQ(SendMessageW(P->edTypePwd->Handle(), EM_GETPASSWORDCHAR, 0, 0), L'*');
        wchar_t Box[64] = {};
        GetWindowTextW(P->chkShowPwd->Handle(), Box, 64);
        EXPECT_STREQ(Box, L"&Show password");  // the box says what it does
        qzui_test::Click(P->edTypePwd);
        qzui_test::TypeText(L"s3cret");
        qzui_test::Click(P->chkShowPwd);
        qzui_test::Pump();
        EXPECT_EQ(SendMessageW(P->edTypePwd->Handle(), EM_GETPASSWORDCHAR, 0, 0), 0);  // shown in clear
        if (Ftp && Ok) SaveFoundationShot(P->Handle(), L"qz_password_dialog.png");
        qzui_test::Click(Ok ? P->btnOK : P->btnCancel);
      });
      auto P = std::make_unique<TformGetPassword>(nullptr);
      P->ArcPathName = L"C:\\archives\\secret.7z";
      if (Ftp) {
        P->ShowUserField = true;
        P->edTypeUserName->SetText(L"anna");
      }
      // A stale password is set before showing, to check that showing empties the field.
      P->edTypePwd->SetText(L"stale");
      int R = P->ShowModal();
      EXPECT_EQ(R, Ok ? 1 : 2);
      EXPECT_EQ(UserShown, Ftp == 1);
      EXPECT_NE(Msg.find(L"A password is needed for"), std::wstring::npos) << Msg;
      EXPECT_NE(Msg.find(L"secret.7z"), std::wstring::npos) << Msg;
      EXPECT_EQ(P->edTypePwd->Text(), L"s3cret");  // emptied on show, then typed
      if (Ftp) {
        // The user name filled in before showing is kept.
        EXPECT_EQ(P->edTypeUserName->Text(), L"anna");
      }
    }
  }
}

// The extent of a text in a font (DrawText's own measure); Width > 0 wraps at that width.
SIZE TextExtent(TFont& Font, const std::wstring& Text, int Width, UINT Flags) {
  HDC DC = GetDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, Font.Handle());
  // A Width of 0 or less uses 10000, so in practice the text does not wrap.
  RECT R{0, 0, Width > 0 ? Width : 10000, 0};
  // DT_CALCRECT only computes the rectangle; the old object is selected back before the DC is
  // released.
  DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), &R, Flags | DT_CALCRECT);
  SelectObject(DC, Old);
  ReleaseDC(nullptr, DC);
  return SIZE{R.right - R.left, R.bottom - R.top};
}

TEST(PasswordDialog, LayoutFollowsTheMainFormFont) {
  if (Screen.PixelsPerInch() != 96) GTEST_SKIP() << "the dialog scales with the font at 96 dpi only";
  TCustomForm* SavedMain = Application.MainForm();
  // Main-form font size (0: no main form, the control layer's 8-point font) and the dialog's.
  struct Case {
    int MainSize, Size;
  } cases[] = {{0, 8}, {9, 9}, {12, 12}};
  for (const auto& c : cases) {
    // The size the driver checks for this case.
    const int Size = c.Size;
    SCOPED_TRACE(c.MainSize);
    auto Main = std::make_unique<TForm>(nullptr);
    Main->Font().SetSize(c.MainSize);
    // MainSize 0 clears the main form, so the dialog falls back to the 8-point font.
    Application.SetMainForm(c.MainSize ? Main.get() : nullptr);
    Driver Dr([&](TCustomForm* F) {
      auto* P = static_cast<TformGetPassword*>(F);
      if (Size == 12) SaveFoundationShot(P->Handle(), L"qz_password_dialog_12pt.png");
      if (Size < 12) {  // the layout as designed
        EXPECT_EQ(P->ClientWidth(), 426);
        EXPECT_EQ(P->ClientHeight(), 158);
      }
      std::vector<TControl*> Shown;
      for (int i = 0; i < P->ControlCount(); ++i)
        if (P->Controls(i)->Visible()) Shown.push_back(P->Controls(i));
      EXPECT_EQ(Shown.size(), 9u);  // icon, message, two labels and edits, box, two buttons
      for (TControl* C : Shown) {
        SCOPED_TRACE(testing::PrintToString(C->Name()));
        EXPECT_EQ(C->Font().Size(), Size);  // the main form's size, never enlarged once more
        RECT B = C->BoundsRect();
        EXPECT_GE(B.left, 0);
        EXPECT_GE(B.top, 0);
        EXPECT_LE(B.right, P->ClientWidth());
        EXPECT_LE(B.bottom, P->ClientHeight());
        // Each pair of shown controls is checked: none may overlap another, and each must lie
        // within the client area.
        for (TControl* D : Shown) {
          RECT O, DB = D->BoundsRect();
          if (D != C) {
            EXPECT_FALSE(IntersectRect(&O, &B, &DB)) << testing::PrintToString(D->Name());
          }
        }
      }
      // Every text fits in its control.
      SIZE Msg = TextExtent(P->lblMsg->Font(), P->lblMsg->Caption(), P->lblMsg->Width(), DT_WORDBREAK | DT_NOPREFIX);
      EXPECT_LE(Msg.cy, P->lblMsg->Height());
      EXPECT_GT(Msg.cy, TextExtent(P->lblMsg->Font(), L"A", 0, 0).cy);  // two lines, the path on its own
      for (TLabel* L : {P->lbUser, P->lbPassword}) {
        SIZE T = TextExtent(L->Font(), L->Caption(), 0, DT_SINGLELINE);
        EXPECT_LE(T.cx, L->Width());
        EXPECT_LE(T.cy, L->Height());
      }
      SIZE Box = TextExtent(P->chkShowPwd->Font(), P->chkShowPwd->Caption(), 0, DT_SINGLELINE);
      // Besides its text, the box needs the width of its check glyph (SM_CXMENUCHECK) plus 6
      // pixels.
      EXPECT_LE(Box.cx + GetSystemMetrics(SM_CXMENUCHECK) + 6, P->chkShowPwd->Width());
      EXPECT_LE(Box.cy, P->chkShowPwd->Height());
      for (TButton* Btn : {P->btnOK, P->btnCancel}) {
        SIZE T = TextExtent(Btn->Font(), Btn->Caption(), 0, DT_SINGLELINE);
        // Buttons keep at least 8 pixels across and 6 down beyond the caption.
        EXPECT_LE(T.cx + 8, Btn->Width());
        EXPECT_LE(T.cy + 6, Btn->Height());
      }
      for (TEdit* E : {P->edTypeUserName, P->edTypePwd}) {
        RECT CR;
        GetClientRect(E->Handle(), &CR);
        // Each edit's client area is at least one line of "Ag" high, which covers ascender and
        // descender.
        EXPECT_GE(CR.bottom - CR.top, TextExtent(E->Font(), L"Ag", 0, DT_SINGLELINE).cy);
      }
      qzui_test::Click(P->btnCancel);
    });
    auto P = std::make_unique<TformGetPassword>(nullptr);
    // A long path, to force the message onto more lines at each font size.
    P->ArcPathName = L"C:\\archives\\a rather long folder name\\and another one below it\\secret.7z";
    P->ShowUserField = true;
    EXPECT_EQ(P->ShowModal(), 2);
    EXPECT_EQ(Dr.Shown, 1);
  }
  // Restores the main form the test found.
  Application.SetMainForm(SavedMain);
}

TEST(PathAutoComplete, RecordsPerEdit) {
  // The shell's auto-completion is a COM object, so COM is initialized on this thread first.
  CoInitialize(nullptr);
  auto Form = std::make_unique<TForm>(nullptr);
  auto* E1 = new TEdit(Form.get());
  E1->SetParent(Form.get());
  auto* E2 = new TEdit(Form.get());
  E2->SetParent(Form.get());
  E2->SetTop(40);
  wchar_t T[MAX_PATH];
  GetTempPathW(MAX_PATH, T);
  try {
    SetPathAutoComplete(E1->Handle(), true, T);
    SetPathAutoComplete(E2->Handle(), false, T);
  } catch (const EOSError& E) {
    GTEST_SKIP() << "the shell's auto-completion is not available here: " << E.what();
  }
  // One record per edit handle.
  EXPECT_EQ(PathAutoCompleteCount(), 2);
  SetPathAutoComplete(E1->Handle(), true, L"C:\\");  // an update, not a second record
  EXPECT_EQ(PathAutoCompleteCount(), 2);
  RemovePathAutoComplete(E2->Handle());
  EXPECT_EQ(PathAutoCompleteCount(), 1);
  RemovePathAutoComplete(E2->Handle());  // none left for it: nothing happens
  EXPECT_EQ(PathAutoCompleteCount(), 1);
  RemovePathAutoComplete(E1->Handle());
  EXPECT_EQ(PathAutoCompleteCount(), 0);
  SetCurrentDirectoryW(T);
}

}  // namespace
