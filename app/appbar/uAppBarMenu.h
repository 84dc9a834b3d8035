#pragma once
// The launcher bar's context menu: run an entry (also with other credentials), add a separator,
// go to an entry's folder, remove one entry or all, switch to big icons, and the bar's editor.
// One menu serves the bar; its Tag is the index of the entry under the mouse when it opened, or
// -1. "Properties" opens the bar's editor and "Add Programs" the application chooser; the editor
// is made when first needed and kept.
#include <memory>

#include "app/appbar/clsAppBar.h"

class TBasicAction;
class TComponent;
class TSpTBXPopupMenu;
class TTBCustomItem;
class TformAppBarParams;

class TAppBarMenu {
 public:
  // BigIcons: the main window's action that switches the bar's icon size (may be null).
  TAppBarMenu(TComponent* Owner, TBasicAction* BigIcons);
  ~TAppBarMenu();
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
  void AppBarAddProgramsClick();
  // Opens the editor modally with the entry under the mouse preselected.
  void AppBarPropertiesClick();
  // The editor (made on first use).
  TformAppBarParams& Editor();
  bool HasEditor() const { return FEditor != nullptr; }

 private:
  int Tag() const;
  TBasicAction* FBigIcons;
  std::unique_ptr<TformAppBarParams> FEditor;
};
