#pragma once
// TFullScreenForm: the borderless, topmost form that covers one monitor while a medium plays in
// full screen. The back-end moves its video control into it (and the player's controls panel
// over the picture); any key closes it. With HideMouseCursor the cursor and the panel hide after
// 3 s without a mouse move and come back with the next one. While BlockScreenSaver is on the
// screen saver cannot start, and the monitor is never powered off from here.
#include <windows.h>

#include <vector>

#include "platform/ui/Forms.h"

// Where the controls panel goes in full screen: a quarter of the width from the left, half the
// width wide, at the bottom, its own height kept.
RECT FullScreenPanelBounds(int FormWidth, int FormHeight, int PanelHeight);

class TFullScreenForm : public TForm {
 public:
  explicit TFullScreenForm(TComponent* AOwner);
  ~TFullScreenForm() override;
  std::wstring ClassName() const override { return L"TFullScreenForm"; }

  bool BlockScreenSaver() const { return FBlockScrsvr; }
  void SetBlockScreenSaver(bool Value) { FBlockScrsvr = Value; }
  bool HideMouseCursor() const { return FHideMouseCursor; }
  void SetHideMouseCursor(bool Value) { FHideMouseCursor = Value; }
  // The cursor and panel are hidden now.
  bool CursorHidden() const { return FHidden; }

  TWinControl* DisplayControl = nullptr;
  TWinControl* ControlPanel = nullptr;

  // The mouse moved over the form or one of its controls (back-ends forward their video
  // windows' moves here).
  void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  // What closing does: the cursor and panel shown, the controls' mouse handlers given back.
  // Safe to call more than once (a back-end freed in full screen calls it before its controls go).
  void FormClosing();

 protected:
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
  void DoShow() override;

 private:
  struct TControlAndMouseMoveEvents {
    TControl* Control;
    TMouseMoveEvent Saved;
  };
  void ShowHidePanelAndCursor(bool bShow);
  void RestartTimer();

  bool FBlockScrsvr = true;
  bool FHideMouseCursor = false;
  bool FHidden = false;
  TCursor FSavCursor = crDefault;
  POINT FSavCursorPos{-1, -1};
  std::vector<TControlAndMouseMoveEvents> FMouseMoveSavesControlEvents;
};
