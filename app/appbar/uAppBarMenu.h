#pragma once
// The launcher bar's context menu: run an entry (also with other credentials), add a separator,
// go to an entry's folder, remove one entry or all, switch to big icons, and the bar's editor.
// One menu serves the bar; its Tag is the index of the entry under the mouse when it opened, or
// -1. "Add Programs" (the application chooser) and "Properties" (the bar's editor) stay disabled
// while those windows are not in the program.
#include "app/appbar/clsAppBar.h"

class TBasicAction;
class TComponent;
class TSpTBXPopupMenu;
class TTBCustomItem;

class TAppBarMenu {
 public:
  // BigIcons: the main window's action that switches the bar's icon size (may be null).
  TAppBarMenu(TComponent* Owner, TBasicAction* BigIcons);
  TSpTBXPopupMenu* PopupAppBar;
  TTBCustomItem *AppBarLaunch, *AppBarRunAs, *AppBarAddseparator, *AppBarAddPrograms, *AppBarGotoAppDir,
      *AppBarDeletebutton, *AppBarDeleteAllbuttons, *AppBarBigIcons, *AppBarProperties;
  // The bar whose context menu this is (set at the first pop-up over it).
  TAppBar* AppBarMngr = nullptr;

  // Prepares the menu for the point (toolbar client coordinates); Handled stays False so that the
  // toolbar shows it.
  void TBXBarContextPopup(TAppBar& Bar, POINT MousePos, bool& Handled);

  void AppBarLaunchClick();
  void AppBarRunAsClick();
  void AppBarAddseparatorClick();
  void AppBarGotoAppDirClick();
  void AppBarDeletebuttonClick();
  void AppBarDeleteAllbuttonsClick();

 private:
  int Tag() const;
};
