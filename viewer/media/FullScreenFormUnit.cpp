// The full-screen form; see FullScreenFormUnit.h.
#include "viewer/media/FullScreenFormUnit.h"

namespace {
// Id of the only timer this form runs. RestartTimer, WndProc, FormClosing and the destructor all
// kill it by this id.
constexpr UINT_PTR kHideTimer = 1;
// Idle time in ms after the last real mouse move before the panel and cursor hide.
constexpr UINT kHideAfterMs = 3000;
}  // namespace

// Example: a 1920×1080 form with a 60-high panel gives L = 480 and T = 1020, so the panel spans x
// 480..1440 and y 1020..1080; odd widths lose a pixel to integer division.
RECT FullScreenPanelBounds(int FormWidth, int FormHeight, int PanelHeight) {
  const int L = FormWidth / 4, T = FormHeight - PanelHeight;
  return RECT{L, T, L + FormWidth / 2, T + PanelHeight};
}

TFullScreenForm::TFullScreenForm(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  SetBorderIcons(0);
  SetFormStyle(fsStayOnTop);
  SetKeyPreview(true);
  SetColor(clMaroon);
  SetCaption(L"Full screen");
  OnMouseMove = [this](TObject* S, TShiftState Sh, int X, int Y) { FormMouseMove(S, Sh, X, Y); };
  OnClose = [this](TObject*, TCloseAction&) { FormClosing(); };
}

TFullScreenForm::~TFullScreenForm() {
  // A timer can only have been set on an existing window, so with no handle there is nothing to
  // kill.
  if (HandleAllocated()) KillTimer(Handle(), kHideTimer);
}

void TFullScreenForm::DoShow() {
  // Hooks the display control and its direct children, not deeper ones, so moves over the video
  // also restart the hide timer. The old handlers are kept for FormClosing to put back.
  if (DisplayControl) {
    std::vector<TControl*> Hooked{DisplayControl};
    for (int I = 0; I < DisplayControl->ControlCount(); ++I) Hooked.push_back(DisplayControl->Controls(I));
    for (TControl* C : Hooked) {
      FMouseMoveSavesControlEvents.push_back({C, C->OnMouseMove});
      C->OnMouseMove = [this](TObject* S, TShiftState Sh, int X, int Y) { FormMouseMove(S, Sh, X, Y); };
    }
  }
  // Taken before any hide, so showing again and closing can return to this cursor rather than
  // crNone.
  FSavCursor = Screen.Cursor();
  if (FHideMouseCursor) SetTimer(Handle(), kHideTimer, kHideAfterMs, nullptr);
  TForm::DoShow();
  // Keys come to the form itself (the video control keeps its own parent object, so the
  // keyboard preview of forms would not pass through this one).
  ::SetFocus(Handle());
}

void TFullScreenForm::RestartTimer() {
  KillTimer(Handle(), kHideTimer);
  if (FHideMouseCursor) SetTimer(Handle(), kHideTimer, kHideAfterMs, nullptr);
}

void TFullScreenForm::FormMouseMove(TObject*, TShiftState, int, int) {
  POINT P;
  GetCursorPos(&P);
  // Compared with the real screen position, so a move message without a move does not bring the
  // cursor back; WndProc stores the position at the moment of hiding for this.
  if (P.x == FSavCursorPos.x && P.y == FSavCursorPos.y) return;
  FSavCursorPos = P;
  if (FHideMouseCursor && FHidden) ShowHidePanelAndCursor(true);
  RestartTimer();
}

void TFullScreenForm::ShowHidePanelAndCursor(bool bShow) {
  // FormMouseMove and FormClosing use this flag to decide whether to show the panel and cursor
  // again.
  FHidden = !bShow;
  const TCursor C = bShow ? FSavCursor : crNone;
  if (ControlPanel) ControlPanel->SetVisible(bShow);
  if (DisplayControl) {
    for (int I = 0; I < DisplayControl->ControlCount(); ++I) DisplayControl->Controls(I)->SetCursor(C);
    DisplayControl->SetCursor(C);
  }
  SetCursor(C);
  Screen.SetCursor(C);
}

void TFullScreenForm::FormClosing() {
  if (HandleAllocated()) KillTimer(Handle(), kHideTimer);
  // Shows the panel and cursor before the handlers go back. Clearing the list makes a second call
  // restore nothing twice.
  if (FHidden) ShowHidePanelAndCursor(true);
  for (auto& R : FMouseMoveSavesControlEvents) R.Control->OnMouseMove = R.Saved;
  FMouseMoveSavesControlEvents.clear();
  Screen.SetCursor(FSavCursor);
}

bool TFullScreenForm::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    case WM_TIMER:
      if (W == kHideTimer) {
        KillTimer(Handle(), kHideTimer);
        GetCursorPos(&FSavCursorPos);
        ShowHidePanelAndCursor(false);
        Result = 0;
        return true;
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Every key closes the form, system keys such as Alt combinations included.
      Close();
      Result = 0;
      return true;
    case WM_SYSCOMMAND: {
      // The low four bits of a system command are the system's own, so they are masked before
      // comparing.
      const WPARAM Cmd = W & 0xFFF0;
      // Handled here and not passed on. Monitor power commands are swallowed whatever
      // BlockScreenSaver says.
      if ((Cmd == SC_SCREENSAVE && FBlockScrsvr) || Cmd == SC_MONITORPOWER) {
        Result = -1;
        return true;
      }
      break;
    }
  }
  return TForm::WndProc(Msg, W, L, Result);
}
