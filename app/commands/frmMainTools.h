#pragma once
// The main window's actions that start tools and dialogs of their own: compare, hash, duplicates,
// new instance, editor, command prompt (the launchers), F7 and the panes' "New" menu (the
// create-item dialog), and the three filter actions. The rows of those commands call them.
#include <map>
#include <memory>
#include <string>

#include "app/launch/uFilterActions.h"
#include "app/launch/uFrameLaunchPane.h"
#include "app/launch/uToolLaunchers.h"

class TFrame2;
class TfrmMainGui;

class TMainTools {
 public:
  explicit TMainTools(TfrmMainGui& Window);
  // F7: the create-item dialog on the focused pane's folder.
  void MakeDir();
  // The filter dialog on the focused pane, for its list, a selection or a deselection.
  void ShowFilter(TFilterUsage Use);
  TToolLaunchers& Launchers() { return FLaunchers; }
  // The panes as the launchers see them now (focused, opposite, which side).
  TLaunchPanes Panes();

 private:
  ILaunchPane* PaneOf(TFrame2* Frame);
  bool IsRightSide(TFrame2* Frame) const;
  TfrmMainGui& FWindow;
  TToolLaunchers FLaunchers;
  std::map<TFrame2*, std::unique_ptr<TFrameLaunchPane>> FPanes;
};
