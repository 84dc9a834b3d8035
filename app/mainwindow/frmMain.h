#pragma once
// TfrmMainGui, the main window of the default mode: two file panes side by side ("Frame21" on the
// left, "Frame22" on the right), each on the "Exploration" sheet of its side's tab control
// (PCLeft, PcRight; the "Preview" sheet beside it holds an embedded viewer), a splitter between
// them that keeps its share in [General] "SplitterPercent", a top dock for the menus, ribbon and
// toolbars, a hint status bar and the events log of unexpected errors.
//
// The window owns its start-up (reported step by step on the splash), the settings it applies to
// its panes and takes back from them, its window messages and idle work, and the glue between the
// panes: which pane has the focus, which one is "the other pane", and what the panes' notifications
// change. The commands (menus, ribbon, toolbars, tray menu, global actions) and the pane-to-pane
// operations are not here: they plug in as extensions (TMainWindowExtension), registered before
// the window is made, and the window calls them at the points where they act.
//
// Life: the program's main-window runner creates it (Application.CreateForm), frees the splash,
// and runs the message loop; closing the window ends the loop, and the destructor saves everything
// and frees the panes. Main thread only.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panel/navigation/clsQZFavList.h"
#include "panel/frame/frmLV.h"
#include "platform/ui/Forms.h"

class TSpTBXDock;
class TSpTBXTabControl;
class TSpTBXTabSheet;
class TSplitter;
class TPanel;
class TMemo;
class TTrayIcon;
class TfrmMainGui;
class TQZListerManager;

// Messages the main window accepts from the program's own workers and from the shell.
constexpr UINT WM_QZ_REFRESHBOTHPANES = WM_USER + 1;  // the elevated worker is done
constexpr UINT WM_QZ_ENDSEARCHMODE = WM_USER + 2;     // a pane leaves its search mode
constexpr UINT WM_QZ_DRIVESCHANGED = WM_USER + 3;     // a drive was added or removed
// Posted to the application's queue from anywhere: with wParam 27 it runs Escape.
constexpr UINT WM_QZ_APPESCAPE = 2999;
// Timer of the window: focus back after the embedded quick view.
constexpr UINT_PTR QuickViewFocusTimerId = 1;

// Groups of SaveAll (other bits go to SaveSettings unchanged).
enum : std::uint32_t {
  saEverything = 0x1,
  saPaneFolders = 0x80000,
  saLeftTabs = 0x200000,
  saRightTabs = 0x400000,
  saFavoritesAndAppBar = 0x2000000,
};

// What the commands and the operation dispatch add to the main window. Every member has a default
// that does nothing, so an extension overrides only where it acts.
class TMainWindowExtension {
 public:
  virtual ~TMainWindowExtension() = default;
  // The window is built and its panes initialised; the top dock waits for menus and toolbars.
  virtual void Attach(TfrmMainGui& Window) { (void)Window; }
  // A pane reported a change, after the window's own handling. Kinds that concern one side
  // (back, forward, view style, path) come with Left telling the side; Left is false for a pane
  // that is neither of the two main panes.
  virtual void PaneChanged(TFrame2* Pane, bool Left, TPropertyChanged Kind, bool Value) {
    (void)Pane, (void)Left, (void)Kind, (void)Value;
  }
  // Keyboard shortcuts of the window off while a pane edits in place or runs an operation.
  virtual void EnableKeyShortcuts() {}
  virtual void DisableKeyShortcuts() {}
  // The focused pane changed (or its focused item): enable the commands that apply to it.
  virtual void UpdateRibbonForFocusedPane() {}
  virtual void UpdateItemCapabilities(TFrame2* Pane) { (void)Pane; }
  // Settings: applied after the window's own (bUpdate as GetUserSettings), taken back before
  // they are written.
  virtual void GetUserSettings(bool bUpdate) { (void)bUpdate; }
  virtual void SetUserSettings() {}
  // SaveAll's further stores (tabs, favourites, launcher bar, toolbar positions) by its flags.
  virtual void SaveAll(std::uint32_t Flags) { (void)Flags; }
  // Requests the window forwards: Escape (message 2999), the embedded quick view, a side's
  // drive pane action, the hash tool, the favourites manager.
  virtual void Escape() {}
  virtual void QuickView(TObject* Sender) { (void)Sender; }
  virtual void ShowDrivesPane(bool Left) { (void)Left; }
  virtual void HashTool(TFrame2* Pane) { (void)Pane; }
  virtual void ShowFavoritesManager(TFrame2* Pane) { (void)Pane; }
  virtual void ShowDiskInfos(TFrame2* Pane) { (void)Pane; }
  // A favourite was added from a pane (the list is sorted): the bar shows it and it is saved.
  virtual void FavoritesAdded() {}
  // The interface language changed (after the window's own texts): the texts the commands keep.
  virtual void LanguageChanged() {}
  // A skin was loaded from a file: the skin menus list it.
  virtual void SkinsListChanged() {}
  // A viewer process ended or was opened: the list of open viewers changed.
  virtual void ViewersChanged() {}
  // Idle work of the commands (the first idle fills the "New" submenu).
  virtual void Idle(bool FirstIdle) { (void)FirstIdle; }
  // The window is about to be destroyed (after the last SaveAll, before the panes are freed).
  virtual void Detach() {}
};
using TMainWindowExtensionFactory = std::function<std::unique_ptr<TMainWindowExtension>(TfrmMainGui& Window)>;
// Registers an extension for every main window made afterwards (the program does it before the
// window is created).
void RegisterMainWindowExtension(TMainWindowExtensionFactory Factory);

// The splash shown while the main window is built (no owner; freed by the program after the
// window is made).
class TSplash;
extern TSplash* Splash;

class TfrmMainGui : public TForm {
 public:
  explicit TfrmMainGui(TComponent* AOwner);
  ~TfrmMainGui() override;
  std::wstring ClassName() const override { return L"TfrmMainGui"; }

  // ---- Components ----------------------------------------------------------------------------
  TSpTBXDock* dckTop;         // menus or ribbon and toolbars (filled by the commands)
  TPanel* SpTBXMainPanel;     // the panes and what lies between them
  TSpTBXTabControl* PCLeft;   // left side: "Exploration" and "Preview"
  TSpTBXTabControl* PcRight;  // right side: the same
  TSpTBXTabSheet* LExploration;
  TSpTBXTabSheet* LVisual;
  TSpTBXTabSheet* RExploration;
  TSpTBXTabSheet* RVisual;
  TSplitter* Splitter1;
  TSpTBXDock* dckCentrLeft;  // the centre docks between the panes (the centre toolbar)
  TSpTBXDock* dckCentrCenter;
  TSpTBXDock* dckCentrRight;
  TSpTBXDock* dckBottom;
  TPanel* StatusBar;  // the window's own status bar
  TPanel* stbHint;    // the application's hint
  TPanel* ErrorLog;   // "Events Log": hidden until something shows it
  TMemo* Memo1;
  TTrayIcon* TrayIcon1;
  class TDKLanguageController* DKLanguageController1;

  TFrame2* Frame21 = nullptr;
  TFrame2* Frame22 = nullptr;
  TFrame2* FrmLVFocused = nullptr;  // the pane that had the focus last (null until one had it)
  bool bPopulatedShellNew = false;
  bool FSessionEnding = false;
  ULONG FSHChangeNotifyID = 0;
  bool RefreshOnActivate = false;
  bool FShownPainted = false;  // the first activation has painted the shown window
  // The window is the process's main window (its run ends the process): its destruction starts
  // the bound within which the process must end.
  bool BoundExitOnDestroy = false;
  TWinControl* FLastFocusedCtrlBeforeQuickView = nullptr;
  std::wstring EmbeddedViewFilePathLeft, EmbeddedViewFilePathRight;
  // The check mark of "Close to tray" (its action keeps it in step; [General] "PutInSysTrayOnClose"
  // at start). Minimizing goes to the tray by [General] "PutInSysTray".
  bool CloseToTray = false;
  // The favourites ("QZFavorites.ini", section "Favorites"), loaded before the bars are built.
  std::unique_ptr<TQZFavList> MyQZFavList;

  // ---- Start-up and shutdown -----------------------------------------------------------------
  // Everything the window keeps: flag 1 everything, 0x80000 the pane folders, 0x200000 and
  // 0x400000 the left and right tabs, 0x2000000 favourites and launcher bar.
  void SaveAll(std::uint32_t Flags);
  void UpdateTitle();
  void ApplyGUIFont();
  void ApplyTextScale(int OldScalePercent, int NewScalePercent);
  void SendToTray();
  void RestoreFromTray();
  // Tray menu "Exit Quazelbrook": closes for real, whatever "Close to tray" says.
  void ExitApplicationClick(TObject* Sender);
  // Opens the folders of a command line ("-QZLeft"/"-QZRight"); the single-instance hand-over
  // calls it with the text a second start sent.
  void ProcessCommandLine(const std::wstring& CmdLine);
  // Folders of a command line that could not be opened, told once the window shows.
  std::wstring FUnopenedFolders;
  void ShowUnopenedFolders();
  // The folder a pane opens at start, by its start mode (-1 the last one, 0 or 5 the fixed path,
  // other values a special-folder code).
  void OpenStartFolder(TFrame2* Pane, int Mode, const std::wstring& SavedPIDLText, const std::wstring& FixedPath,
                       bool Left);

  // ---- Skins ---------------------------------------------------------------------------------
  // The skin changed (the skin manager's event; at start for a skin other than "Default"): it is
  // stored at once and the window and every pane follow it.
  void SkinChanged();
  void ApplyPaneColours(TFrame2* Pane);
  // Themes > "Load from disk": a skin file chosen by the user becomes the skin (frmMainSkins.cpp).
  void QZSkinFromDiskClick();
  // The language changed: what lives outside the forms follows, and it is stored at once.
  void DKLCLanguageChanged();

  // ---- Settings ------------------------------------------------------------------------------
  void GetUserSettings(bool bUpdate);
  void SetUserSettings();

  // ---- Messages, idle work, events -----------------------------------------------------------
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
  void AppEventsIdle(TObject* Sender, bool& Done);
  void AppEventsException(TObject* Sender, const std::exception& E);
  void AppEventsHint(TObject* Sender);
  void AppEventsActivate(TObject* Sender);
  void ApplicationEvents1Message(MSG& Msg, bool& Handled);
  void FormResize();
  void Splitter1Moved();
  void QueryRefreshBothLists();
  // The window's log of unexpected errors (what AppEventsException writes).
  void LogUnexpectedError(const std::wstring& Message, const std::wstring& ClassName);

  // ---- Panes ---------------------------------------------------------------------------------
  void PaneChanged(TObject* Sender, TPropertyChanged PropertyName, bool PropertyValue);
  void PaneEnter(TObject* Sender);
  void PaneExit(TObject* Sender);
  // The pane shown on the other side of the focused pane (the left pane counts as focused when
  // none was yet): that side's search pane while it shows its search sheet, else its main pane.
  TFrame2* GetOppositeFrame();
  // The focused pane, the left one when none had the focus yet.
  TFrame2* FocusedPaneOrLeft();
  // The pane that holds the keyboard focus now (null until one had it): the one place every
  // command asks, so that a key pressed right after a click into the other pane, before the
  // window was idle again, acts on the pane clicked, not on the one left.
  TFrame2* FocusedPane() {
    TrackFocusedPane();
    return FrmLVFocused;
  }
  bool IsLeftPane(TObject* Pane) const;
  // One of the two main panes or a search pane on one of the sides.
  bool IsPaneOfThisWindow(TFrame2* Pane) const;
  // Follows the keyboard focus into a pane (run after every message batch, and before an action
  // asks for the focused pane): the pane that now holds the focus becomes FrmLVFocused through
  // PaneExit/PaneEnter.
  void TrackFocusedPane();
  void HideOppositeDrivesPane(TFrame2* Pane);
  void FocusedItemChanged(TObject* Sender);
  void FollowFocusedItem(TObject* Sender, unsigned FocusIndex);
  // A pane's request to add a folder (its PIDL, kept by the caller) to the favourites.
  void AddToFavorites(TFrame2* Pane, PItemIDList PIDL, const std::wstring& Name);
  // A pane's request for the hash tool on its selection (the pane takes the focus first).
  void QueryHashVT(TFrame2* Pane);

  // ---- Search sheets (frmMainSearch.cpp) ----------------------------------------------------
  // Opens the search on the focused pane's side: FolderPaths (may be null) names the folders to
  // search and the files whose names are the masks; a side's search sheet is reused.
  void SearchInFolder(TObject* Sender, TStringList* FolderPaths);
  // Ctrl+F: the selection, else the pane's folder.
  void ActSearchForShellItemExecute();
  // Esc: backs out of the folder-size box, the info tip, a running search, the search sheet and
  // the drive pane, in that order.
  void ActEscapeExecute();
  void QuitSearchMode(TFrame2* Frame);
  bool CloseSearchSheet(TSpTBXTabControl* TabControl, TFrame2* Frame);
  void SearchQuit(TObject* Sender);
  void SearchQueryOpenFolder(TObject* Sender, PItemIDList FolderFullID, PItemIDList PreselectedPIDL);
  // ---- Viewer processes (frmMainViewers.cpp) -------------------------------------------------
  // The process's viewer manager, with the window's answers to its questions.
  TQZListerManager& Viewers();
  // F3: the selection in a viewer of its own. Shift+F3 (Sender: a preview sheet when that sheet
  // was shown, else anything): the focused item in the other side's "Preview" sheet.
  void ActQuickViewOutExecute();
  void ActQuickViewExecute(TObject* Sender);
  // The preview follows the pane's focused item when it is another one than it shows.
  void FollowEmbeddedViewer(TFrame2* Pane);
  // The viewer in Host shows nothing and its side shows its exploration sheet again.
  void CloseEmbeddedViewer(TWinControl* Host);
  void EmbeddedViewerTerminated(TObject* Sender);
  void ViewerProcessTerminated(TObject* Sender);
  // Escape's preview cases for the focused pane F; true when it acted.
  bool EscapeClosesPreview(TFrame2* F);
  // Before a rename (the focused item) or a delete (every selected item): their viewers close.
  void CloseViewersOf(TFrame2* Pane, bool AllSelected);
  // A media key goes to the viewer of a shown preview (the left first); true when sent.
  bool ForwardMediaKey(WPARAM W, LPARAM L);
  void TellEmbeddedViewersActivated();
  // The embedded viewers follow their sheets (the window moved, a sheet shown or hidden).
  void PlaceEmbeddedViewers();

  void PCLeftActiveTabChange(int TabIndex);
  void PcRightActiveTabChange(int TabIndex);

  const std::vector<std::unique_ptr<TMainWindowExtension>>& Extensions() const { return FExtensions; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Resize() override;

 private:
  TFrame2* MakePane(TSpTBXTabSheet* Sheet, const wchar_t* Name);
  // The events every pane of the window reports (main and search panes).
  void WirePaneEvents(TFrame2* F);
  void ApplyPaneSettings(TFrame2* Pane, TPaneSettings& P, bool bUpdate);
  void StorePaneSettings(TFrame2* Pane, TPaneSettings& P);
  void RegisterDriveNotifications();
  void ShowSplashStep(const wchar_t* Constant);
  // The stored placement, applied before the panes are built (a maximized window is maximized at
  // once, hidden, so that the panes are laid out at the size they show).
  void ApplyStartPlacement();
  template <class Fn>
  void ForEachExtension(Fn&& F) {
    for (auto& E : FExtensions) F(*E);
  }
  std::vector<std::unique_ptr<TMainWindowExtension>> FExtensions;
  TFrame2* FFocusInside = nullptr;  // the pane that held the focus at the last look
  bool FAlignDisabled = false;
  bool FCreating = true;
  bool FDestroying = false;
  int FStartupShowCmd = SW_SHOWNORMAL;
  bool FSkinDialogUsed = false;  // "Load from disk" starts in the user's skins folder the first time
  std::wstring FLastSkinFile;
};

extern TfrmMainGui* frmMainGui;

// The first pane (TFrame2) among a sheet's controls, or null.
TFrame2* FirstPaneOn(TWinControl* Sheet);
// The pane's list takes the focus when it can; false when it cannot.
bool FocusPaneList(TFrame2* Pane);

// The main-window mode: makes the window, frees the splash and runs the message loop.
int RunMainWindowMode();
// Starts the shell's icon warm-up of the main window mode ahead of the mode's own start (at the
// entry, before the application's window and the language): RunMainWindowMode then uses it.
void StartMainWindowWarmUp();
// Joins a warm-up started so that the mode never took (a start that handed its folders over).
void EndMainWindowWarmUp();
