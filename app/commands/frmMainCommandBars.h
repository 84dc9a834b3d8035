#pragma once
// The command surfaces of the main window: the ribbon (five tabs of toolbars that collapse into a
// strip whose pages then fly out as pop-ups) or the classic menu bar with its toolbar, the
// dockable toolbars and the docks that accept them, the tray icon's menu, and the state of the
// commands as the focus moves between the panes. Everything shown runs the global actions
// (TMainActions); this unit adds only the surfaces and their rules.
//
// Tabs of the ribbon are counted from 1 (place 0 of the strip is the File button), and the tab
// items carry those numbers as Tags: Home 1, Manage 2, Selection 3, View 4, Tools 5. The pages
// carry Tags of their own: Home 1, Manage 2, Selection 3, Tools 4, View 5. The flying page is
// chosen by the tab's Tag; what is remembered after a page flew is the active page's Tag.
//
//   TMainDocks Docks{...};                      // the window's docks (missing ones: null)
//   TMainCommandBars Bars(Form, Form, Docks, Actions, Host);
//   Bars.LoadToolbarPositions(IniFolder + L"QZToolBars.ini");
//   Bars.ShowRibbon(!ShowOldToolbars);
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/frmMainActions.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/toolbars/SpTBXRibbon.h"
#include "platform/ui/ExtCtrls.h"

class TfrmEmptyForFlyingRibbon;
class TFrmAbout;

struct TMainDocks {
  TSpTBXDock* dckMain = nullptr;  // the main dock (top): menu bar and the main toolbars
  TSpTBXDock* dckFav = nullptr;   // the favourites dock
  TSpTBXDock* dckCentrLeft = nullptr;
  TSpTBXDock* dckCentrCenter = nullptr;
  TSpTBXDock* dckCentrRight = nullptr;
  TSpTBXDock* PaneLeft[4] = {};   // dckLeftL, dckTopL, dckRightL, dckBottomL
  TSpTBXDock* PaneRight[4] = {};  // dckLeftR, dckTopR, dckRightR, dckBottomR
};

// Where items dropped on the launcher bar go: ItemAt gives the bar position of the item at a
// point of the bar (-1: none). Searches leftwards from the drop point for an item and inserts
// after it (-1, append, past the last item); failing that tries the points up to five pixels right
// of the drop point, then six right and two up, and inserts before the item found there; else
// appends.
int AppBarDropInsertIndex(POINT Drop, int Count, const std::function<int(int X, int Y)>& ItemAt);

// A menu caption for a path or a name: "&" doubled, and a text longer than 60 characters cut to
// its first 50 followed by "...".
std::wstring MenuCaptionOfText(const std::wstring& Text);

class TMainCommandBars {
 public:
  // Form owns every component made here; the ribbon goes on RibbonParent (top).
  TMainCommandBars(TCustomForm* Form, TWinControl* RibbonParent, const TMainDocks& Docks, TMainActions& Actions,
                   TMainActionsHost& Host);
  TMainCommandBars(const TMainCommandBars&) = delete;
  TMainCommandBars& operator=(const TMainCommandBars&) = delete;

  // ---- Ribbon
  TSpTBXRibbon* tcRibbon;
  TSpTBXToolbar* tbSimpRibHome;
  TSpTBXToolbar* tbSimpRibManage;
  TSpTBXToolbar* tbSimpRibSelection;
  TSpTBXToolbar* tbSimpRibView;
  TSpTBXToolbar* tbSimpRibTools;
  TSpTBXItem* itToggleRibbonCollapse;
  TSpTBXItem* itSwitchToMenuUI;  // "Switch to classic menu" (hidden in the strip; in the File menu)
  TSpTBXSubmenuItem* itSimpRibViewModes;
  TSpTBXItem* popVM[6];
  TSpTBXEditItem* edFilter;        // the filter box of the Selection page
  TSpTBXPopupMenu* popRibbonFile;  // the File button's menu
  TSpTBXFormPopupMenu* popFrmRibbon;
  TfrmEmptyForFlyingRibbon* FlyingHost = nullptr;  // made on the first flight
  int OriginalRibbonHeight = 0;
  int SavRibbonActiveTab = -1;        // a tab number (from 1), -1 none
  int RibbonTabIndexUnderMouse = -1;  // the Tag of the tab under the mouse while a page flies

  // ---- Classic menu and toolbars
  TSpTBXToolbar* tbMainMenu;
  TSpTBXSubmenuItem* MainMenus[7];  // File 0, Edit 1, Manage 2, Tools 3, View 4, Navigate 5, Themes 6
  TSpTBXSubmenuItem* itNewItem;
  TSpTBXSubmenuItem* itCurrentPath;
  TSpTBXSubmenuItem* itCurrentItem;
  TSpTBXItem* itDiskProperties;
  TSpTBXItem* itSwitchToRibbonUI;
  TSpTBXItem* itViewL[6];
  TSpTBXItem* itViewR[6];
  TSpTBXToolbar* tbMainToolbar;    // "View and tools"
  TSpTBXToolbar* tbCenterActions;  // "Main actions"
  TSpTBXToolbar* tbAppBar;         // "Application launcher"
  TSpTBXToolbar* tbFavTabs;        // "Favorites tab"
  TSpTBXToolbar* tbLeft;
  TSpTBXToolbar* tbRight;

  TSpTBXSubmenuItem* itFavorites;      // Navigate > Favorites
  TSpTBXSubmenuItem* itColumnSorting;  // View > Column sorting
  TSpTBXSubmenuItem* itViewers;        // View > External viewers
  TSpTBXSubmenuItem* itSystemTools;    // Tools > System tools
  TSpTBXItem* itUseShell;
  TSpTBXItem* itSimpRibExecuteShell;
  TSpTBXPopupMenu* PopUpFav;                 // the favourites bar's menu; Tag = the favourite's index
  TSpTBXSkinGroupItem* SpTBXSkinGroupItem1;  // Themes: the skins ("Dark" first)
  TSpTBXItem* QZSkinFromDisk;                // Themes > "Load from disk"
  TSpTBXSubmenuItem* QZLanguages;            // Themes > "Languages"; item Tag = LANGID
  TSpTBXSubmenuItem* QZLanguagesRibbon;      // the same on the ribbon's View page

  // ---- Tray
  TSpTBXPopupMenu* popTray;

  // ---- News ("Latest author's posts:" and the news drop-downs of the menu bar and the ribbon)
  TSpTBXItem* lblLastPosts = nullptr;
  TSpTBXItem* lblLastPosts1 = nullptr;
  TSpTBXSubmenuItem* btnRSSDropDown = nullptr;   // on the classic menu bar
  TSpTBXSubmenuItem* btnRSSDropDown1 = nullptr;  // on the ribbon's strip
  TSpTBXItem* itVisitWebsite = nullptr;          // the ribbon's "Visit website", copied under the news
  // The news part of the idle work: fetches the feed once per run and fills the menus once.
  void NewsIdle();
  // Fills both news menus from the feed (at most seven entries, a separator and "Visit website");
  // an empty feed hides them and their labels.
  void FillNewsMenus(const std::vector<struct TRSSFeedEntryRec>& Items);
  void HideNews();
  // Opens the link of the news entry of that index (http and https links only).
  void btnRSSDropDown1Click(int Index);

  // Classic menu or ribbon.
  void itSwitchToMenuUIClick();
  void itSwitchToRibbonUIClick();
  // The collapse toggle (also a double click on the strip).
  void itToggleRibbonCollapseClick();
  // The start-up state of the ribbon ([General] "ShowRibbonExpanded").
  void ApplyRibbonStartState();
  void tabRibbonClick(int TabIndex);
  void popFrmRibbonOnClosePopup();
  bool RibbonCollapsed() const;
  // A tab number (from 1) of the active tab, -1 for none; and making one active.
  int ActiveTabNumber() const;
  void SetActiveTabNumber(int Number);

  // A main menu opens (its Tag).
  void MainMenuClick(int Tag);
  // Re-binds the ribbon's and menus' side items to the focused side.
  void UpdateForFocusedPane();

  // The favourites bar: rebuilt from the favourites (saved when asked); a click opens one.
  void TbFavTabsUpdate(bool UpdateIni);
  void TbFavTabsClick(int Index);
  // The bar's context menu at a client point; false when no favourite is under it.
  bool TbFavTabsContextPopup(POINT ClientPos, bool Show = true);
  // The viewers submenu ("Close all", a separator, then the open viewers by title).
  void FillViewersMenu(TTBCustomItem* Submenu);
  void ActCloseAllListers1Click(TTBCustomItem* Sender);
  // The column-sorting items of a pane.
  void FillColumnSortMenu(TTBCustomItem* Item, TActionPane* Pane);
  // "Use Shell".
  void TBXItUseShellClick();
  // The open-with drop-down of "Open item" (item capabilities of the pane).
  void ItemCapabilitiesChanged(TActionPane* Pane);

  // The languages of the engine but the built-in one, by file name or name; a click switches at
  // once; the menu checks the language in use when it opens.
  void FillLanguagesMenu(TTBCustomItem* Menu);
  void LanguageItemClick(TTBCustomItem* Item);
  void popLanguagesInitPopup(TTBCustomItem* Menu);

  // "QZToolBars.ini": dock, row, position and visibility of every toolbar of the window.
  void LoadToolbarPositions(const std::wstring& IniFile);
  void SaveToolbarPositions(const std::wstring& IniFile);
  TSpTBXToolbar* ToolbarByName(const std::wstring& Name) const;

  // The tray icon's menu: "Open" restores the window, "Exit" ends the program.
  void BuildTrayMenu(TNotifyEvent OnOpen, TNotifyEvent OnExit);

  // "About": the about box, made once (owned by the application) and shown modally.
  void ShowAbout();

 private:
  TSpTBXItem* AddAction(TTBCustomItem* Parent, const wchar_t* ActionName);
  TSpTBXToolbar* MakeToolbar(const wchar_t* Name, const wchar_t* Caption);
  void BuildRibbon(TWinControl* Parent);
  void MakeNewsItems();
  void BuildMenus();
  void BuildToolbars();
  void SetDockRules();
  TSpTBXToolbar* ToolbarOfTabTag(int Tag) const;
  void FlyPage(int TabIndex);
  // OriginalRibbonHeight is measured while the window is still laid out at 96 dpi; once the
  // window has taken its monitor's density the page part is scaled to the ribbon's density.
  void RibbonHeightFollowsDensity();
  int FRibbonHeightPPI = 96;
  int FRibbonPageHeight = 0;
  // "New shortcut" and "Find files" of the System tools, in the focused pane's folder.
  void SystemCommand(const std::wstring& Name);

  TCustomForm* FForm;
  TMainDocks FDocks;
  TMainActions& FActions;
  TMainActionsHost& FHost;
  bool FInToggle = false;
  TFrmAbout* FAbout = nullptr;
  // Work queued for later runs only while this object lives.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  std::vector<std::pair<std::wstring, std::wstring>> FNewsLinks;  // title, link
  // The ribbon items that follow the focused side (generic name, item).
  std::vector<std::pair<std::wstring, TTBCustomItem*>> FSideItems;
};
