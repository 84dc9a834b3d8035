#pragma once
// The commands of the main window plugged into it: an extension of TfrmMainGui that makes the
// global actions, the ribbon or classic menu, the toolbars and their docks, and the tray menu when
// the window is built, and answers the actions' questions from the window and its panes.
//
//   RegisterMainWindowCommands();   // once, before the main window is made
#include <map>
#include <memory>

#include "app/appbar/clsAppBar.h"
#include "app/appbar/uAppBarMenu.h"
#include "app/commands/frmMainActions.h"
#include "app/commands/frmMainCommandBars.h"
#include "app/commands/frmMainPaneAdapter.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "app/commands/frmMainTools.h"
#include "app/mainwindow/frmMain.h"
#include "models/shellcmds/uAssocHandlerHelperSpTBX.h"

class TMainCommands : public TMainWindowExtension, public TMainActionsHost {
 public:
  explicit TMainCommands(TfrmMainGui& Window) : FWindow(Window) {}
  ~TMainCommands() override;
  TMainActions* Actions() const { return FActions.get(); }
  TMainCommandBars* Bars() const { return FBars.get(); }
  TMainTools* Tools() const { return FTools.get(); }
  TfrmMainGui& Window() const { return FWindow; }
  // The pane adapter of a frame (made on first use), or null.
  TActionPane* PaneOf(TFrame2* Frame);

  // TMainWindowExtension
  void Attach(TfrmMainGui& Window) override;
  void PaneChanged(TFrame2* Pane, bool Left, TPropertyChanged Kind, bool Value) override;
  void EnableKeyShortcuts() override;
  void DisableKeyShortcuts() override;
  void UpdateRibbonForFocusedPane() override;
  void UpdateItemCapabilities(TFrame2* Pane) override;
  void GetUserSettings(bool bUpdate) override;
  void SaveAll(std::uint32_t Flags) override;
  void ShowDiskInfos(TFrame2* Pane) override;
  void SetUserSettings() override;
  void FavoritesAdded() override;
  void LanguageChanged() override;
  // The favourites manager for the pane that asked; the favourites and launcher bar are saved
  // after it closes.
  void ShowFavoritesManager(TFrame2* Pane) override;
  // "Preferences": the options dialog, prepared with the window's view styles and actions.
  void ActPreferencesExecute();
  void SkinsListChanged() override;
  void HashTool(TFrame2* Pane) override;
  void Escape() override;
  void QuickView(TObject* Sender) override;
  void ViewersChanged() override;
  // After the splash: the scheduled update check and the news menus.
  void Idle(bool FirstIdle) override;
  void Detach() override;

  // TMainActionsHost
  TActionPane* Focused() override;
  void FocusLeftWhenNone() override;
  TActionPane* Left() override;
  TActionPane* Right() override;
  TActionPane* Opposite() override;
  bool ExplorationSelected(bool Left) override;
  void OperationBetweenFrames(TOperationBetweenFrames Operation, TActionPane* Source, TActionPane* Target,
                              bool SrcIsParentFolder) override;
  void BeforeDelete(TActionPane* Pane) override;
  void RefreshBoth() override;
  void RunWindowWork(const TMainActionDef& Row) override;
  void PaneWidths(int& Left, int& Right, int& MinLeft, int& MinRight) override;
  void SetLeftPaneWidth(int Width) override;
  void SetToolbarVisible(const std::wstring& Name, bool Visible) override;
  bool ToolbarVisible(const std::wstring& Name) override;
  void SetFavoritesVisible(bool Visible) override;
  void ShowMessageConstant(const std::wstring& Constant, UINT Flags) override;
  void LauncherBigIcons(bool Big) override;
  void ThemeChanged() override;
  void Terminate() override;
  HWND WindowHandle() override;
  bool ShiftHeld() override;
  void Beep(UINT Type) override;
  bool FlyingRibbonShowing() override;
  void CloseFlyingRibbon() override;
  void SetClipboardText(const std::wstring& Text) override;
  void ShowDiskInfos(wchar_t Drive) override;
  bool WindowWorkAvailable(const TMainActionDef& Row) override;
  std::vector<TFavoriteInfo> Favorites() override;
  PIDLIST_ABSOLUTE FavoritePIDL(int Index) override;
  bool FavoritesSortedAscending() override;
  void SaveFavoritesAndAppBar() override;
  std::vector<TViewerInfo> Viewers() override;
  void CloseViewersButEmbedded() override;
  void ShowViewer(int Index) override;

  // File > "New item": the "New" templates (filled at the first idle); a click creates that kind
  // of item in the focused pane's folder.
  void FillNewItemSubmenu();
  void ShellNewFileClick(int Tag);
  // The history drop-down of a pane (Mode: 0 left history, 1 right history, 2 left back or
  // forward, 3 right back or forward) filled into Item; Back picks the direction of modes 2, 3.
  void FillHistoryMenu(TTBCustomItem* Item, int Mode, bool Back);
  // The history menu of a pane below its breadcrumb bar (ActHistory, ActHistoryL, ActHistoryR).
  void PopupHistoryMenu(TFrame2* Frame);
  // "Open item"'s drop-down: the programs registered for the focused file's extension (empty for
  // a folder, nothing focused, or a file that is gone).
  void AssocHandlersInitPopup(TSpTBXSubmenuItem* Submenu);
  // Asked before a program runs: the focused file again; Abort unless it still exists.
  void BeforeExecuteHandler(std::wstring& FilePath, bool& Abort);

  // ---- The favourites commands (the bar, its menu and the path menus); the pop-up's Tag names
  // the favourite it was opened on.
  void FavoriteOpen();
  void FavoritesInvertSort();
  void FavoritesAddPathOf(bool Left);
  void FavoriteRemove();
  void FavoritesRemoveAll();
  void FavoritesRemoveUnavailable();

  // ---- The launcher bar
  TAppBar* AppBarManager() const { return FAppBar.get(); }
  TAppBarMenu* AppBarMenu() const { return FAppBarMenu.get(); }
  TDropComboTarget* AppBarDropTarget() const { return FDropPIDLTargetAppBar.get(); }
  // The drop target's hit test: Index := the bar position of the item under Point (-1: none) and
  // the effect (4, link: add to the bar; 1 copy or 2 move with Shift on a button that takes drops
  // or on a separator; 0 none).
  void DropPIDLTargetAppBarDragOver(TShiftState Shift, POINT Point, int& Effect, int& Index);
  void DropPIDLTargetAppBarDrop(TDropComboTarget& Target, TShiftState Shift, POINT Point, int& Effect);

 private:
  void CreateAppBar();
  // Registers the bar's drop target again when the toolbar's window was made anew.
  void RegisterAppBarDropTarget();
  void AppBarNeedsSelectedFiles(TDropPIDLSource*& Source);
  void AppBarFolderToBrowse(PItemIDList Folder, PItemIDList Preselect);
  std::unique_ptr<TAppBar> FAppBar;
  std::unique_ptr<TAppBarMenu> FAppBarMenu;
  std::unique_ptr<TDropComboTarget> FDropPIDLTargetAppBar;
  HWND DropPIDLTargetAppBarHandle = nullptr;
  // The favourites were changed: sorted, the bar rebuilt and saved.
  void FavoritesChanged(TQZFavList& List);
  // The thumb flow of the last run, once the window shows.
  void StartThumbFlow();
  TSpTBXPopupMenu* FHistoryPopup = nullptr;
  TFrame2* FrameOf(TActionPane* Pane) const;
  TfrmMainGui& FWindow;
  std::map<TFrame2*, std::unique_ptr<TFrame2ActionPane>> FPanes;
  std::unique_ptr<TMainActions> FActions;
  std::unique_ptr<TMainCommandBars> FBars;
  std::unique_ptr<TMainTools> FTools;
  TMainDocks FDocks;
  std::wstring FocusedFilePath();
  void AssocHandlersLabels();
  std::unique_ptr<TAssocHandlerSpTBXHelper> FAssocHandlersHelper;
  class TImageCollection* ImageCollectionAssocHandlers = nullptr;
  class TVirtualImageList* VirtImgLstAssocHandlers16 = nullptr;
};

// Puts the commands into every main window made afterwards.
void RegisterMainWindowCommands();
// Plain text on the clipboard; false when the clipboard could not be opened.
bool SetClipboardUnicodeText(HWND Owner, const std::wstring& Text);
