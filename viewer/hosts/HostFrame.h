#pragma once
// What the frames that embed another program's window share: the program's window is a child of
// a window of ours, so when ours is re-created (the frame moved to another parent) the program is
// closed first and started again on the new window; and it is fitted whenever the frame's size
// changes.
#include "platform/ui/Forms.h"

class THostFrame : public TFrame {
 public:
  using TFrame::TFrame;

 protected:
  virtual bool HostLoaded() const = 0;
  virtual void CloseForRecreation() = 0;
  virtual void ReopenAfterRecreation() = 0;
  virtual void FrameResize() = 0;

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override {
    const bool Handled = TFrame::WndProc(Msg, W, L, Result);
    if (Msg == WM_SIZE) FrameResize();
    return Handled;
  }
  void DestroyWnd() override {
    if (HostLoaded()) {
      bInternalHwndDestroyed = true;
      CloseForRecreation();
    }
    TFrame::DestroyWnd();
  }
  void CreateWnd() override {
    TFrame::CreateWnd();
    if (!bInternalHwndDestroyed) return;
    bInternalHwndDestroyed = false;
    ReopenAfterRecreation();
  }

  bool bInternalHwndDestroyed = false;  // the window is being re-created while the program runs
};
