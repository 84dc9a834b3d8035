// The program as it runs (QuazelbrookMain), with a scripted user: the steps named in the
// environment variable QZ_HOST_STEPS (comma-separated) are done one after the other in the main
// window through real input and the window's own actions, the last of them usually an exit. The
// exit tests start it as a process and look at how it ends: its exit code, and whether it ends.
// QZ_HOST_SETTINGS names the folder of its settings (a scratch folder of the test).
//
// Steps, in the left pane until the step right (then in the right pane until the step left):
// click (on its first file), click:NAME (on that row), hover (the pointer rests on the first file
// until its info tip shows), the keys end, enter, back (Backspace), selectall (Ctrl+A), search
// (Ctrl+F), history (Ctrl+H), f5, f6, f7, f8, del and altf4 (Alt+F4); ok (OK in the operation
// dialog), newfolder:NAME (the create-item dialog's name and OK), extractok (OK in "Extract
// archive"), inarchive (wait until the pane shows an archive), idle (no operation dialog open, no
// operation running, and 1.5 s for the operation's threads), answer (the default button of a
// message box of the program), compare (Tools > Compare items), exit (File > Exit), wait (a
// second), where (the pane's folder on standard error), report (on standard error: the pane whose
// list has the keyboard focus and the number of rows selected in each pane), stuckatexit (the exit
// then waits for ever at its end). Settings and favourites: addfav (File > Current path > Add left
// path to Favorites), favopen:NAME (a click on that favourite's button of the favourites bar, the
// right pane focused), sortfolders and tabsbottom (their View switches), skin:NAME (that skin, as
// the Skins menu sets it), state (the favourites, the switches, the skin and the right pane's
// folder on standard error), flow (wait until the left pane's thumb flow has drawn its covers).
// Command bars, for pictures of the window: ribbon:N (a click on the ribbon's tab N, from 1),
// classic (File > Switch to classic menu), menu:N (a click on the classic menu bar's menu N, from
// 0; it stays open), act:NAME (the main window's action of that name, as its menu item or button
// runs it). A step that cannot be done ends the run with exit code 3 and says why on standard
// error.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

#include "app/QuazelbrookProgram.h"
#include "app/launch/formCreateItem.h"
#include "app/mainwindow/frmMain.h"
#include "fileops/archive/frmUnArchive.h"
#include "fileops/operations/frmFileOp.h"
#include "fileops/progress/frmFileOpProgr.h"
#include "foundation/ui/QZHintWindow.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "models/controller/frmLVControler.h"
#include "models/views/frmLVSyncs.h"
#include "panel/frame/frmLV.h"
#include "panel/coverflow/frmLVAltCoverFlow.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXRibbon.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "platform/ui/ActnList.h"
#include "common/GuiTest.h"

namespace {

std::deque<std::wstring> Steps;
ULONGLONG StepStart = 0;  // when the current step was first tried (0: not yet)
bool InStep = false;
bool OnRight = false;  // the steps act on the right pane (after the step "right")

[[noreturn]] void Fail(const std::wstring& Why) {
  std::fprintf(stderr, "main window host: %s\n", UTF8Encode(Why).c_str());
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);  // in the middle of the run: no clean-up to run
  for (;;) Sleep(INFINITE);
}

std::wstring TakeEnv(const wchar_t* Name) {
  wchar_t Buf[4096];
  DWORD N = GetEnvironmentVariableW(Name, Buf, 4096);
  // The processes the program starts (the compare window) run without the script.
  SetEnvironmentVariableW(Name, nullptr);
  return N && N < 4096 ? std::wstring(Buf, N) : std::wstring();
}

TAction* FindAction(const std::wstring& Name) {
  for (TCustomActionList* List : frmMainGui->ActionLists())
    for (int i = 0; i < List->ActionCount(); ++i)
      if (auto* A = dynamic_cast<TAction*>(List->Actions(i)); A && SameText(A->Name(), Name)) return A;
  Fail(L"no action " + Name);
}

int FirstFileRow(TFrame2* Pane) {
  TFrmLVControler* C = Pane->MyFrmLVControler;
  for (int i = 0; i < C->Count(); ++i)
    if (!C->ItemIsUpDirDotDot(i) && !C->GetItemFSItem(i)->IsFolder) return i;
  Fail(L"the left pane lists no file");
}

POINT RowPoint(TFrame2* Pane, int Row) {
  RECT R = Pane->frmLVSyncsManager1->GetDisplayRect(Row);
  return Pane->frmLVSyncsManager1->ListClientToScreen(POINT{R.left + 20, (R.top + R.bottom) / 2});
}

int RowNamed(TFrame2* Pane, const std::wstring& Name) {
  TFrmLVControler* C = Pane->MyFrmLVControler;
  for (int i = 0; i < C->Count(); ++i)
    if (SameText(C->ItemDisplayName(i), Name)) return i;
  return -1;
}

TformFileOp* OperationDialog(TFrame2* Pane) {
  auto* D = dynamic_cast<TformFileOp*>(Pane->MyFrmLVControler->ModelInUseForThisFS()->DialogFileOp);
  return D && D->Visible() ? D : nullptr;
}

using TAct = std::function<void()>;

// The current step: Done once it is over; Act, when set, is the input it gives, run once the
// step is left (input pumps messages: a dialog it opens runs its loop inside it, and the next
// steps run from the ticks of that loop).
struct TStepResult {
  bool Done = false;
  TAct Act;
};

TStepResult DoStep(const std::wstring& S) {
  TFrame2* Pane = OnRight ? frmMainGui->Frame22 : frmMainGui->Frame21;
  const bool First = StepStart == 0;
  if (First) StepStart = GetTickCount64();
  const ULONGLONG Elapsed = GetTickCount64() - StepStart;
  auto Key = [](WORD K, TShiftState Shift = 0) {
    return TStepResult{true, [K, Shift] { qzui_test::PressKey(K, Shift); }};
  };
  auto Waited = [&](bool Ready, const wchar_t* What) {
    if (!Ready && Elapsed > 30000) {
      std::wstring Rows;
      for (int i = 0; i < Pane->MyFrmLVControler->Count() && i < 8; ++i)
        Rows += L" " + Pane->MyFrmLVControler->ItemDisplayName(i);
      Fail(std::wstring(L"waited in vain for ") + What + L" (pane in " + Pane->FPath + L", rows:" + Rows + L")");
    }
    return Ready;
  };
  if (S == L"click" || S.rfind(L"click:", 0) == 0) {
    // Done once the list has the keyboard focus on the row: input goes through the X server, and
    // a key sent before the click arrived would go elsewhere.
    const int Row = S == L"click" ? FirstFileRow(Pane) : RowNamed(Pane, S.substr(6));
    if (!Waited(Row >= 0, S.c_str())) return {};
    // Clicked again when it had no effect within 3 s (a click that came while the list was laid
    // out anew).
    static ULONGLONG LastClick = 0;
    if (First || GetTickCount64() - LastClick > 3000) {
      LastClick = GetTickCount64();
      POINT P = RowPoint(Pane, Row);
      return {false, [P] { qzui_test::ClickAt(P); }};
    }
    TWinControl* List = Pane->frmLVSyncsManager1->CurrentListView();
    const std::wstring What = S + L" (row " + std::to_wstring(Row) + L", focused row " +
                              std::to_wstring(Pane->MyFrmLVControler->GetFocusedItemIndex()) +
                              (List->Focused() ? L", list focused)" : L", list not focused)");
    return {Waited(Pane->MyFrmLVControler->GetFocusedItemIndex() == Row && List->Focused(), What.c_str()), nullptr};
  }
  if (S == L"hover") {
    if (First) qzui_test::MoveMouse(RowPoint(Pane, FirstFileRow(Pane)));
    return {Waited(TFrame2::InfoTip() && TFrame2::InfoTip()->Visible(), L"an info tip"), nullptr};
  }
  if (S == L"end") return Key(VK_END);
  if (S == L"enter") return Key(VK_RETURN);
  if (S == L"back") return Key(VK_BACK);
  if (S == L"histback") return Key(VK_LEFT, ssAlt);
  if (S == L"selectall") return Key('A', ssCtrl);
  if (S == L"search") return Key('F', ssCtrl);
  if (S == L"history") return Key('H', ssCtrl);
  if (S == L"f5") return Key(VK_F5);
  if (S == L"f6") return Key(VK_F6);
  if (S == L"f7") return Key(VK_F7);
  if (S == L"f8") return Key(VK_F8);
  if (S == L"del") return Key(VK_DELETE);
  if (S == L"altf4") return Key(VK_F4, ssAlt);
  if (S == L"ok") {
    // The operation dialog of the left pane: OK, then it closes.
    TformFileOp* D = OperationDialog(Pane);
    if (!Waited(D != nullptr, L"the operation dialog")) return {};
    TButton* OK = D->btOK;
    return {true, [OK] { qzui_test::Click(OK); }};
  }
  if (S.rfind(L"newfolder:", 0) == 0) {
    TformCreateItem* D = CreateItemDialog();
    if (!Waited(D->Visible(), L"the create-item dialog")) return {};
    D->edItemName->SetText(S.substr(10));
    TButton* OK = D->btnOK;
    return {true, [OK] { qzui_test::Click(OK); }};
  }
  if (S == L"inarchive") {
    TFrmLVControler* C = Pane->MyFrmLVControler;
    return {Waited(C->ModelInUse() != C->ModelInUseForThisFS(), S.c_str()), nullptr};
  }
  if (S == L"idle") {
    // No operation dialog open, no operation running (a progress window whose thread runs), and
    // a quiet moment for the threads the last one started.
    bool Running = false;
    for (int i = 0; i < Screen.FormCount(); ++i)
      if (auto* P = dynamic_cast<TfrmFileOpProgr*>(Screen.Forms(i)); P && P->ThreadRunning) Running = true;
    return {Waited(!OperationDialog(Pane) && !Running, L"the operation to end") && Elapsed >= 1500, nullptr};
  }
  if (S == L"answer") {
    // A message box of the program (a dialog window of this thread): Enter answers it.
    HWND Box = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND W, LPARAM L) -> BOOL {
          wchar_t Class[16] = {};
          GetClassNameW(W, Class, 16);
          if (IsWindowVisible(W) && std::wstring(Class) == L"#32770") *reinterpret_cast<HWND*>(L) = W;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&Box));
    if (!Waited(Box != nullptr, L"a message")) return {};
    // Its default button is clicked: a key would go to whichever window is in front (the info
    // tip of the row under the pointer may be).
    const LRESULT Def = SendMessageW(Box, DM_GETDEFID, 0, 0);
    HWND Button = HIWORD(Def) == DC_HASDEFID ? GetDlgItem(Box, LOWORD(Def)) : nullptr;
    if (!Button) Button = GetDlgItem(Box, IDOK);
    if (!Button) Button = GetDlgItem(Box, IDYES);
    if (!Button) Fail(L"a message without a default button");
    RECT R;
    GetWindowRect(Button, &R);
    const POINT P{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
    return {true, [P] { qzui_test::ClickAt(P); }};
  }
  if (S == L"extractok") {
    // "Extract archive" (F5 out of an archive): OK with the destination it proposes.
    TformExtractArchive* D = nullptr;
    for (int i = 0; i < Screen.FormCount() && !D; ++i) {
      D = dynamic_cast<TformExtractArchive*>(Screen.Forms(i));
      if (D && !D->Visible()) D = nullptr;
    }
    if (!Waited(D != nullptr, L"the extract dialog")) return {};
    TButton* OK = D->btnOK;
    return {true, [OK] { qzui_test::Click(OK); }};
  }
  if (S == L"report") {
    // Which pane's list has the keyboard focus, and how many rows each pane has selected.
    std::string Line = "main window host: focus";
    TFrame2* Sides[] = {frmMainGui->Frame21, frmMainGui->Frame22};
    const char* Names[] = {"left", "right"};
    for (int i = 0; i < 2; ++i)
      if (Sides[i]->frmLVSyncsManager1->CurrentListView()->Focused()) Line += std::string(" ") + Names[i];
    for (int i = 0; i < 2; ++i)
      Line += std::string(", ") + Names[i] + " selected " +
              std::to_string(Sides[i]->MyFrmLVControler->NbrOfSelectedItems());
    std::fprintf(stderr, "%s\n", Line.c_str());
    return {true, nullptr};
  }
  if (S == L"addfav") return {true, [] { FindAction(L"ActAddLeftPathToFav")->Execute(); }};
  if (S == L"sortfolders") return {true, [] { FindAction(L"ActSortFolder")->Execute(); }};
  if (S == L"tabsbottom") return {true, [] { FindAction(L"ActFolderTabBottom")->Execute(); }};
  if (S.rfind(L"skin:", 0) == 0) {
    const std::wstring Name = S.substr(5);
    return {true, [Name] {
              if (!SkinManager().SetSkin(Name)) Fail(L"no skin " + Name);
            }};
  }
  if (S.rfind(L"favopen:", 0) == 0) {
    // The right pane takes the focus, then the favourite's button of the bar is clicked.
    TFrame2* Right = frmMainGui->Frame22;
    TWinControl* List = Right->frmLVSyncsManager1->CurrentListView();
    if (First) {
      return {false, [List] { qzui_test::Click(List, mbLeft, 5, 5); }};
    }
    if (!Waited(frmMainGui->FrmLVFocused == Right, L"the right pane to take the focus")) return {};
    auto* Bar = dynamic_cast<TSpTBXToolbar*>(frmMainGui->FindComponent(L"tbFavTabs"));
    if (!Bar || !Bar->Visible()) Fail(L"the favourites bar is hidden");
    TTBCustomItem* Button = nullptr;
    for (int i = 1; i < Bar->Items()->Count(); ++i)
      if (Bar->Items()->Items(i)->Caption() == S.substr(8)) Button = Bar->Items()->Items(i);
    if (!Button) Fail(L"the favourites bar has no " + S.substr(8));
    const RECT R = Bar->ItemRect(Button);
    POINT P{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
    ClientToScreen(Bar->Handle(), &P);
    return {true, [P] { qzui_test::ClickAt(P); }};
  }
  if (S == L"state") {
    TFrame2* Right = frmMainGui->Frame22;
    const bool Bottom = Right->TCFolderTabs && Right->TCFolderTabs->TabPosition() == ttpBottom;
    std::wstring Favs = L";";
    for (int i = 0; frmMainGui->MyQZFavList && i < frmMainGui->MyQZFavList->Count(); ++i)
      Favs += frmMainGui->MyQZFavList->GetAlias(i) + L";";
    std::fprintf(stderr,
                 "main window host: favourites %s, sort folders %d, tabs at bottom %d, skin %s, right pane in %s\n",
                 UTF8Encode(Favs).c_str(), Right->bSortFolders ? 1 : 0, Bottom ? 1 : 0,
                 UTF8Encode(SkinManager().CurrentSkinName()).c_str(), UTF8Encode(Right->FPath).c_str());
    return {true, nullptr};
  }
  if (S.rfind(L"ribbon:", 0) == 0) {
    auto* Ribbon = dynamic_cast<TSpTBXRibbon*>(frmMainGui->FindComponent(L"tcRibbon"));
    if (!Ribbon || !Ribbon->Visible()) Fail(L"the ribbon is hidden");
    const RECT R = Ribbon->TabSet()->TabRect(StrToIntDef(S.substr(7), 0) - 1);
    if (IsRectEmpty(&R)) Fail(L"the ribbon has no tab " + S.substr(7));
    POINT P{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
    ClientToScreen(Ribbon->TabSet()->Handle(), &P);
    return {true, [P] { qzui_test::ClickAt(P); }};
  }
  if (S == L"classic") {
    auto* Ribbon = dynamic_cast<TSpTBXRibbon*>(frmMainGui->FindComponent(L"tcRibbon"));
    if (!Ribbon || !Ribbon->FileButton()->DropDownMenu) Fail(L"the ribbon has no File menu");
    return {true, [Ribbon] { Ribbon->FileButton()->DropDownMenu->Items()->Items(0)->Click(); }};
  }
  if (S.rfind(L"menu:", 0) == 0) {
    auto* Bar = dynamic_cast<TSpTBXToolbar*>(frmMainGui->FindComponent(L"tbMainMenu"));
    if (!Bar || !Bar->Visible()) Fail(L"the classic menu bar is hidden");
    const int N = StrToIntDef(S.substr(5), -1);
    TTBCustomItem* Menu = nullptr;
    for (int i = 0, Seen = 0; !Menu && i < Bar->Items()->Count(); ++i)
      if (dynamic_cast<TSpTBXSubmenuItem*>(Bar->Items()->Items(i)) && Seen++ == N) Menu = Bar->Items()->Items(i);
    if (!Menu) Fail(L"the classic menu bar has no menu " + S.substr(5));
    const RECT R = Bar->ItemRect(Menu);
    POINT P{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
    ClientToScreen(Bar->Handle(), &P);
    return {true, [P] { qzui_test::ClickAt(P); }};
  }
  if (S.rfind(L"act:", 0) == 0) {
    TAction* A = FindAction(S.substr(4));
    return {true, [A] { A->Execute(); }};
  }
  if (S == L"flow") {
    // The left pane's thumb flow (opened at start as the settings say) has drawn its covers.
    auto* Flow = dynamic_cast<TfrmLVAlterCoverFlow*>(frmMainGui->Frame21->AlternativeFrmLV());
    if (!Waited(Flow && Flow->fc && Flow->Visible(), L"the left pane's thumb flow")) return {};
    if (!Flow->GLAvailable()) Fail(L"the thumb flow has no OpenGL context");
    return {Waited(Flow->fc->Thread().fFramesDrawn >= 10, L"the thumb flow to draw"), nullptr};
  }
  if (S == L"compare") return {true, [] { FindAction(L"actDiff")->Execute(); }};
  if (S == L"exit") return {true, [] { FindAction(L"ActExitQZ")->Execute(); }};
  if (S == L"wait") return {Elapsed >= 1000, nullptr};
  if (S == L"stuckatexit") {
    // Something the exit waits for that never comes (as a thread blocked for good would).
    std::atexit([] { Sleep(INFINITE); });
    return {true, nullptr};
  }
  if (S == L"left" || S == L"right") {
    OnRight = S == L"right";
    return {true, nullptr};
  }
  if (S == L"where") {
    std::fprintf(stderr, "main window host: %s pane in %s\n", OnRight ? "right" : "left",
                 UTF8Encode(Pane->FPath).c_str());
    return {true, nullptr};
  }
  Fail(L"unknown step " + S);
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (InStep || Steps.empty() || !frmMainGui || !frmMainGui->Visible() || !frmMainGui->Frame21) return;
  InStep = true;
  TStepResult R = DoStep(Steps.front());
  if (R.Done) {
    Steps.pop_front();
    StepStart = 0;
  }
  InStep = false;
  if (R.Act) R.Act();
}

}  // namespace

int main() {
  const std::wstring Settings = TakeEnv(L"QZ_HOST_SETTINGS");
  if (!Settings.empty()) {
    CreateDirectoryW((Settings + L"\\prog").c_str(), nullptr);
    CreateDirectoryW((Settings + L"\\appdata").c_str(), nullptr);
    InitSettingsPathsAt(Settings + L"\\prog", Settings + L"\\appdata");
    // The settings live in the scratch folder, the program's own files (Resources\7zip\7z.dll,
    // skins) in the run tree beside this program, as they do beside Quazelbrook.exe.
    wchar_t Exe[MAX_PATH];
    const DWORD N = GetModuleFileNameW(nullptr, Exe, MAX_PATH);
    ProgramFolder = ExtractFilePath(std::wstring(Exe, N));
  }
  std::wstring Script = TakeEnv(L"QZ_HOST_STEPS");
  for (std::size_t P = 0; P <= Script.size();) {
    std::size_t Comma = Script.find(L',', P);
    if (Comma == std::wstring::npos) Comma = Script.size();
    if (Comma > P) Steps.push_back(Script.substr(P, Comma - P));
    P = Comma + 1;
  }
  // A thread timer: its ticks come through every message loop of this thread, modal ones too.
  SetTimer(nullptr, 0, 100, Tick);
  return QuazelbrookMain();
}
