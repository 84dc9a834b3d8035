/*
 * Connects the main window's two panes to the tool launchers and the create-item and filter
 * dialogs. The constructor fills the launchers' window handles and gives each pane's "New" menu
 * and filter button callbacks that reach this object. Panes builds the focused and opposite pane
 * views for the launchers, creating one TFrameLaunchPane per frame on first use and reusing it
 * after that.
 */
#include "app/commands/frmMainTools.h"

#include "app/launch/formCreateItem.h"
#include "app/launch/uFilterActions.h"
#include "app/mainwindow/frmMain.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "panel/frame/frmLV.h"

TMainTools::TMainTools(TfrmMainGui& Window) : FWindow(Window) {
  FLaunchers.MainWnd = Window.Handle();
  FLaunchers.AppWnd = Application.Handle();
  // Every pane's "New" menu opens the create-item dialog on its own folder.
  for (TFrame2* F : {Window.Frame21, Window.Frame22}) {
    if (!F) continue;
    F->OnQueryShellNew = [this](TObject* Sender, int Index) {
      auto* Frame = dynamic_cast<TFrame2*>(Sender);
      TFrame2* Focused = FWindow.FocusedPane();
      // The target is the other pane: when the menu comes from the focused pane it is the opposite
      // frame, and when it comes from the unfocused pane it is the focused one.
      QueryShellNew(Frame, Index, Frame == Focused ? FWindow.GetOppositeFrame() : Focused, FLaunchers);
    };
    // The crumb bar's filter button edits the filter of its pane (it has taken the focus).
    F->DirIsFilteredButtonClick = [this](TObject*) { ShowFilter(fuFilterList); };
  }
}

// The index -2 is passed to QueryShellNew in place of a menu entry index.
void TMainTools::MakeDir() { QueryShellNew(FWindow.FocusedPane(), -2, FWindow.GetOppositeFrame(), FLaunchers); }

void TMainTools::ShowFilter(TFilterUsage Use) {
  ShowFilterDialog(Use, FWindow.FocusedPane(), FWindow.Frame21, FWindow.Frame22);
}

ILaunchPane* TMainTools::PaneOf(TFrame2* Frame) {
  if (!Frame) return nullptr;
  auto& P = FPanes[Frame];
  // The map keeps one adapter per frame, made on the first request; a null frame gets no entry.
  if (!P) P = std::make_unique<TFrameLaunchPane>(Frame);
  return P.get();
}

bool TMainTools::IsRightSide(TFrame2* Frame) const {
  // Walks the frame's parent chain; a frame placed anywhere below PcRight counts as the right
  // side.
  for (TControl* C = Frame; C; C = C->Parent())
    if (C == static_cast<TControl*>(FWindow.PcRight)) return true;
  return false;
}

TLaunchPanes TMainTools::Panes() {
  TLaunchPanes P;
  TFrame2* Focused = FWindow.FocusedPane();
  P.Focused = PaneOf(Focused);
  P.Opposite = PaneOf(FWindow.GetOppositeFrame());
  // False when no pane is focused.
  P.FocusedIsRight = Focused && IsRightSide(Focused);
  return P;
}
