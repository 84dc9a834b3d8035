/*
 * Builds the main window's command surfaces: a classic menu bar with toolbars placed in the form's
 * docks, a five-page ribbon, and pop-up menus for the tray, the favourites bar, the ribbon's File
 * button and a flying ribbon page. Items are bound to actions that TMainActions finds by name.
 * Items that act on one pane carry an L or R suffix, and they are pointed at the other side's
 * actions whenever the focused pane changes or a menu opens. While the ribbon is collapsed
 * (General::ShowRibbonExpanded false), clicking a tab moves that page's toolbar into a pop-up form
 * and moves it back when the pop-up closes. NewsIdle polls an RSS fetcher and fills the two news
 * drop-downs.
 */
#include "app/commands/frmMainCommandBars.h"

#include <memory>

#include "app/dialogs/frmAbout.h"
#include "app/dialogs/frmEmptyForFlyingRibbon.h"
#include "app/update/RSSReader.h"
#include "app/update/uAutoUpdate.h"
#include "app/mainwindow/rules/frmMainRules.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/libShellExecute.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "foundation/ui/uQZImages.h"
#include "platform/net/HttpClient.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/StdCtrls.h"

#include <shldisp.h>

using namespace GlobalSettings;

// Text over 60 characters is cut to its first 50 plus "...", and only then is each '&' doubled, so
// the menu shows it instead of taking it as an accelerator. For example, a 61-character path
// becomes 53 characters, and "A&B" becomes "A&&B". A cut text that holds ampersands can therefore
// run past 53 characters.
std::wstring MenuCaptionOfText(const std::wstring& Text) {
  std::wstring T = Text.size() > 60 ? Text.substr(0, 50) + L"..." : Text;
  std::wstring R;
  for (wchar_t C : T) {
    R += C;
    if (C == L'&') R += L'&';
  }
  return R;
}

namespace {

// ShellExecuteW, reporting a failure as the shell says it.
void ShellExecuteReportingError(HWND Owner, const std::wstring& Verb, const std::wstring& File,
                                const std::wstring& Params, const std::wstring& Dir) {
  // ShellExecuteW returns an HINSTANCE whose value is 32 or less on failure, and that value is the
  // shell's error code. Empty parameters or an empty directory are passed as null instead of as an
  // empty string.
  INT_PTR R = reinterpret_cast<INT_PTR>(ShellExecuteW(Owner, Verb.c_str(), File.c_str(),
                                                      Params.empty() ? nullptr : Params.c_str(),
                                                      Dir.empty() ? nullptr : Dir.c_str(), SW_SHOWNORMAL));
  if (R <= 32) ReportShellExecuteError(Owner, R);
}

// A method of the shell's automation object without arguments.
void ShellApplicationCall(const std::wstring& Method) {
  // If the shell automation object cannot be created, nothing happens and no error is reported.
  TComPtr<IShellDispatch> Shell;
  if (FAILED(CoCreateInstance(CLSID_Shell, nullptr, CLSCTX_INPROC_SERVER, IID_IShellDispatch,
                              reinterpret_cast<void**>(&Shell))))
    return;
  // The names here match the Params column of the SysTools rows that have no program. Any other
  // name does nothing.
  if (Method == L"FileRun")
    Shell->FileRun();
  else if (Method == L"SetTime")
    Shell->SetTime();
  else if (Method == L"ShutdownWindows")
    Shell->ShutdownWindows();
  else if (Method == L"TileHorizontally")
    Shell->TileHorizontally();
  else if (Method == L"TileVertically")
    Shell->TileVertically();
  else if (Method == L"CascadeWindows")
    Shell->CascadeWindows();
  else if (Method == L"MinimizeAll")
    Shell->MinimizeAll();
}

}  // namespace

// ItemAt returns a negative value where no item lies. The result is the index to insert a dropped
// item at, or -1. For example, with Count 4, a drop whose leftward scan hits item 1 gives 2, while
// a hit on item 3 gives 4, which is not below Count, so the result is -1.
int AppBarDropInsertIndex(POINT Drop, int Count, const std::function<int(int X, int Y)>& ItemAt) {
  // Scanning left along the drop row down to x 0 makes a drop in the gap between two buttons find
  // the button on its left.
  for (int X = Drop.x; X >= 0; --X) {
    int P = ItemAt(X, Drop.y);
    if (P >= 0) return P + 1 >= Count ? -1 : P + 1;
  }
  // Nothing lay to the left, so the drop is before the first item. An item within 5 pixels to the
  // right is returned as it is, so the drop goes in front of it.
  for (int Dx = 0; Dx <= 5; ++Dx) {
    int P = ItemAt(Drop.x + Dx, Drop.y);
    if (P >= 0) return P;
  }
  // The last probe is 6 pixels to the right and 2 pixels higher. A miss there gives -1.
  int P = ItemAt(Drop.x + 6, Drop.y - 2);
  return P >= 0 ? P : -1;
}

namespace {

// The address is read from the language constants, so a language can supply its own. An empty
// constant opens nothing.
void OpenWebPage(const wchar_t* Constant) {
  std::wstring Address = GetLangConstant(Constant);
  if (!Address.empty()) TFrmAbout::OpenExternal(Address);
}

// Tab items in strip order with their Tags, and the Tags of their pages.
const struct {
  const wchar_t* Caption;
  // TabTag is what ToolbarOfTabTag, FlyPage and the closing of the flying page use to pick a
  // page's toolbar. It equals the tab's position plus one.
  int TabTag;
  // PageTag differs from TabTag only for View (page tag 5) and Tools (page tag 4).
  int PageTag;
} RibbonTabs[5] = {{L"Home", 1, 1}, {L"Manage", 2, 2}, {L"Selection", 3, 3}, {L"View", 4, 5}, {L"Tools", 5, 4}};

}  // namespace

// The build steps run in a fixed order. The news items come first because BuildMenus and
// BuildRibbon place them on their bars. SetDockRules copies the toolbar pointers into its
// handlers, so it must follow the steps that create those toolbars. The language menus need
// QZLanguages from BuildMenus and QZLanguagesRibbon from BuildRibbon.
TMainCommandBars::TMainCommandBars(TCustomForm* Form, TWinControl* RibbonParent, const TMainDocks& Docks,
                                   TMainActions& Actions, TMainActionsHost& Host)
    : FForm(Form), FDocks(Docks), FActions(Actions), FHost(Host) {
  MakeNewsItems();
  BuildToolbars();
  BuildMenus();
  BuildRibbon(RibbonParent);
  SetDockRules();
  // Each of the two language lists gets the same items, and each marks the current language on its
  // own when it pops up.
  for (TSpTBXSubmenuItem* L : {QZLanguages, QZLanguagesRibbon}) {
    FillLanguagesMenu(L);
    L->OnPopup = [this, L](TTBCustomItem*, bool) { popLanguagesInitPopup(L); };
  }
  // The tray menu stays empty until BuildTrayMenu fills it.
  popTray = new TSpTBXPopupMenu(Form);
  popTray->SetImages(FActions.Images());
  popTray->SetName(L"popTray");
  FActions.OnFocusedPaneUpdate = [this] { UpdateForFocusedPane(); };
  FActions.OnItemCapabilities = [this](TActionPane* P) { ItemCapabilitiesChanged(P); };
  // Handled is always set, so the bar's default pop-up never shows, even where
  // TbFavTabsContextPopup finds no favourite under the point.
  tbFavTabs->OnContextPopup = [this](TObject*, POINT P, bool& Handled) {
    TbFavTabsContextPopup(P);
    Handled = true;
  };
}

// The item is owned by the form and added at the end of Parent. It is returned so that callers can
// keep the items they change later, such as side items or the disk-properties item.
TSpTBXItem* TMainCommandBars::AddAction(TTBCustomItem* Parent, const wchar_t* ActionName) {
  auto* It = new TSpTBXItem(FForm);
  It->SetAction(FActions.Find(ActionName));
  Parent->Add(It);
  return It;
}

// Toolbars are docked once filled: each item added to a docked bar lays its dock out again.
TSpTBXToolbar* TMainCommandBars::MakeToolbar(const wchar_t* Name, const wchar_t* Caption) {
  auto* T = new TSpTBXToolbar(FForm);
  T->SetName(Name);
  T->SetCaption(Caption);
  T->SetImages(FActions.Images());
  return T;
}

// Two label-and-button pairs are made: the pair without a suffix goes on the classic menu bar, and
// the pair ending in 1 goes on the ribbon strip. FillNewsMenus fills both pairs and shows them,
// and HideNews hides them.
void TMainCommandBars::MakeNewsItems() {
  // The news: hidden until the feed has entries.
  auto NewsLabel = [this](const wchar_t* Name) {
    auto* L = new TSpTBXItem(FForm);
    L->SetName(Name);
    L->SetCaption(L"Latest author's posts:");
    L->SetDisplayMode(nbdmTextOnly);
    L->SetEnabled(false);
    L->SetVisible(false);
    return L;
  };
  auto NewsButton = [this](const wchar_t* Name) {
    auto* B = new TSpTBXSubmenuItem(FForm);
    B->SetName(Name);
    B->SetDisplayMode(nbdmTextOnly);
    // As a drop-down combo, the button part and the arrow act apart: the arrow opens the list of
    // posts, and the click below opens the entry whose title is on the button.
    B->SetDropdownCombo(true);
    B->SetVisible(false);
    // Both buttons open entry 0. FillNewsMenus puts that entry's title on the button.
    B->OnClick = [this](TObject*) { btnRSSDropDown1Click(0); };
    return B;
  };
  lblLastPosts1 = NewsLabel(L"lblLastPosts1");
  btnRSSDropDown1 = NewsButton(L"btnRSSDropDown1");
  lblLastPosts = NewsLabel(L"lblLastPosts");
  btnRSSDropDown = NewsButton(L"btnRSSDropDown");
}

void TMainCommandBars::BuildToolbars() {
  auto Fill = [this](TSpTBXToolbar* T, std::initializer_list<const wchar_t*> Names) {
    for (const wchar_t* N : Names) {
      // An empty name in the list stands for a separator, tested by its first character being the
      // terminator.
      if (!*N)
        T->Items()->Add(new TSpTBXSeparatorItem(FForm));
      else
        AddAction(T->Items(), N);
    }
  };
  tbMainToolbar = MakeToolbar(L"tbMainToolbar", L"View and tools");
  // With the ribbon (the usual case) the classic menu and its toolbar stay hidden: their windows
  // are made when they first show.
  tbMainToolbar->SetHandleWhenShown(true);
  Fill(tbMainToolbar, {L"ActShowHideHiddenItems", L"", L"ActReport", L"ActReportLarge", L"ActIcons", L"ActList",
                       L"ActThumbs", L"ActFlow", L"", L"ActShowHideTree", L"ActShowHideDrivePane", L"",
                       L"ActSearchForShellItem", L"ActCmdLine", L"ActPreferences"});
  // Within dckMain, the menu bar gets 0 as the second argument, this toolbar gets 1 and the
  // launcher gets 2.
  tbMainToolbar->DockTo(FDocks.dckMain, 1, 0);
  tbAppBar = MakeToolbar(L"tbAppBar", L"Application launcher");
  // No items are added to the launcher bar here.
  tbAppBar->DockTo(FDocks.dckMain, 2, 0);
  tbCenterActions = MakeToolbar(L"tbCenterActions", L"Main actions");
  Fill(tbCenterActions, {L"ActCopyToOtherList", L"ActMoveToOtherList", L"ActMakeShortcut", L"", L"ActRename",
                         L"ActRecycle", L"ActKill", L"ActMakeDir", L"", L"ActRefreshBoth", L"ActInvertLists"});
  tbCenterActions->DockTo(FDocks.dckCentrCenter, 0, 0);
  tbFavTabs = MakeToolbar(L"tbFavTabs", L"Favorites tab");
  tbFavTabs->SetShowCaptions(true);
  AddAction(tbFavTabs->Items(), L"ActFavoritesManager");  // the bar's first item stays; favourites follow
  tbFavTabs->DockTo(FDocks.dckFav, 0, 0);
  tbLeft = MakeToolbar(L"tbLeft", L"Left pane");
  Fill(tbLeft, {L"ActBackwardL", L"ActForwardL", L"ActGoUpDirL", L"ActGotoRootL", L"ActRefreshL", L"ActHistoryL", L"",
                L"ActShowHideTreeL", L"ActShowHideDrivePaneL", L"actShowHideFolderTabL"});
  // Each pane toolbar goes into the pane's second dock, index 1 of its dock list.
  tbLeft->DockTo(FDocks.PaneLeft[1], 0, 0);
  tbRight = MakeToolbar(L"tbRight", L"Right pane");
  Fill(tbRight, {L"ActBackwardR", L"ActForwardR", L"ActGoUpDirR", L"ActGotoRootR", L"ActRefreshR", L"ActHistoryR", L"",
                 L"ActShowHideTreeR", L"ActShowHideDrivePaneR", L"actShowHideFolderTabR"});
  tbRight->DockTo(FDocks.PaneRight[1], 0, 0);
}

// Each top menu has its Tag set to its position, 0 for File through 6 for Themes. The position is
// passed to MainMenuClick when the menu pops up, so the menus' contents are brought up to date
// each time they open.
void TMainCommandBars::BuildMenus() {
  tbMainMenu = MakeToolbar(L"tbMainMenu", L"Menu");
  tbMainMenu->SetMenuBar(true);
  tbMainMenu->SetHandleWhenShown(true);
  static const wchar_t* const Captions[7] = {L"&File", L"&Edit",     L"&Manage", L"&Tools",
                                             L"&View", L"&Navigate", L"T&hemes"};
  for (int i = 0; i < 7; ++i) {
    MainMenus[i] = new TSpTBXSubmenuItem(FForm);
    MainMenus[i]->SetCaption(Captions[i]);
    MainMenus[i]->Tag = i;
    if (i != 3)
      MainMenus[i]->OnPopup = [this, i](TTBCustomItem*, bool) { MainMenuClick(i); };
    else
      MainMenus[i]->OnPopup = [this](TTBCustomItem*, bool) { MainMenuClick(3); };
  }
  auto Sep = [this](TTBCustomItem* P) { P->Add(new TSpTBXSeparatorItem(FForm)); };
  // As in the other Fill helpers, an empty name adds a separator.
  auto Fill = [&](TTBCustomItem* P, std::initializer_list<const wchar_t*> Names) {
    for (const wchar_t* N : Names) {
      if (!*N)
        Sep(P);
      else
        AddAction(P, N);
    }
  };
  auto Sub = [this](TTBCustomItem* P, const wchar_t* Caption, int Image) {
    auto* S = new TSpTBXSubmenuItem(FForm);
    S->SetCaption(Caption);
    S->SetImageIndex(Image);
    P->Add(S);
    return S;
  };
  // With no image given, the index is -1.
  auto Item = [this](TTBCustomItem* P, const wchar_t* Caption, TNotifyEvent Click, int Image = -1) {
    auto* I = new TSpTBXItem(FForm);
    I->SetCaption(Caption);
    I->SetImageIndex(Image);
    I->OnClick = std::move(Click);
    P->Add(I);
    return I;
  };
  // File
  TTBCustomItem* M = MainMenus[0];
  // The New item submenu gets no items here. MainMenuClick hides it for virtual paths and in
  // search mode.
  itNewItem = Sub(M, L"New item", qziCreateItem);
  itCurrentPath = Sub(M, L"Current path", qziPathMenu);
  // Both sides' actions are added, and MainMenuClick hides whichever belongs to the side that is
  // not being used.
  Fill(itCurrentPath, {L"ActAddLeftPathToFav", L"ActAddRightPathToFav", L"ActPropDir", L"ActShowCtxtMenuDir"});
  itCurrentItem = Sub(M, L"Current item", qziItemMenu);
  Fill(itCurrentItem, {L"ActOpenInOppositePaneL", L"ActOpenInOppositePaneR", L"ActShowPropItem", L"ActShowCtxtItem"});
  Sep(M);
  Fill(M, {L"actNewInstance", L"actNewInstanceAdmin", L"", L"ActPreferences"});
  itSwitchToRibbonUI = Item(
      M, L"Switch to Ribbon", [this](TObject*) { itSwitchToRibbonUIClick(); }, qziRibbonMode);
  Fill(M, {L"", L"ActSendToTray", L"ActCloseToTray", L"", L"ActExitQZ"});
  // Edit
  Fill(MainMenus[1], {L"ActCutItems", L"ActCopyItems", L"ActPasteItems", L"", L"ActSelAllItems", L"ActSelOnlyFiles",
                      L"ActDeselAll", L"ActInvertSel", L"ActRestoreSelection", L"", L"actFilterSetting",
                      L"actFilterSelection", L"actFilterDeselection", L""});
  TTBCustomItem* Names = Sub(MainMenus[1], L"Copy names", qziCopyName);
  Fill(Names, {L"ActCopyFileName", L"ActCopyFileDir", L"ActCopyFilePath", L"ActCopyFileName83", L"ActCopyFileDir83",
               L"ActCopyFilePath83", L"", L"ActCopyFileNameList", L"ActCopyFileDirList", L"ActCopyFilePathList",
               L"ActCopyFileNameList83", L"ActCopyFileDirList83", L"ActCopyFilePathList83"});
  // Manage
  Fill(MainMenus[2],
       {L"ActCopyToOtherList", L"ActMoveToOtherList", L"ActMakeShortcut", L"ActRename", L"ActRecycle", L"ActKill",
        L"ActMakeDir", L"", L"actCreateArchive", L"actUnArchive", L"", L"ActCalcDirsSizes", L"ActCalcOneDirSize"});
  // Tools
  M = MainMenus[3];
  Fill(M, {L"ActQuickViewOut", L"ActQuickView", L"ActEdit", L"", L"actDiff", L"actDiffPaths", L"actHash",
           L"actDupFinder", L"", L"ActCmdLine", L"ActCmdLineAdmin", L"", L"ActNetConnect", L"ActNetDisconnect"});
  // The item is kept so that MainMenuClick can enable it only when the pane's path starts with a
  // drive letter.
  itDiskProperties = AddAction(M, L"ActDiskProperties");
  Fill(M, {L"ActFavoritesManager", L""});
  itSystemTools = Sub(M, L"System tools", qziSystemTools);
  // Each row either runs a program with parameters or, when the program is null, calls the named
  // shell automation method through ShellApplicationCall.
  static const struct {
    const wchar_t* Caption;
    const wchar_t* Exe;     // a program with parameters, or null
    const wchar_t* Params;  // or the method of "Shell.Application"
  } SysTools[] = {
      {L"Run dialog box", nullptr, L"FileRun"},
      {L"Display properties", L"rundll32.exe", L"shell32.dll,Control_RunDLL desk.cpl"},
      {L"Installed software", L"rundll32.exe", L"shell32.dll,Control_RunDLL AppWiz.cpl"},
      {L"Date and time properties", nullptr, L"SetTime"},
      {L"Shut down", nullptr, L"ShutdownWindows"},
      {L"Tile horizontally", nullptr, L"TileHorizontally"},
      {L"Tile vertically", nullptr, L"TileVertically"},
      {L"Cascade", nullptr, L"CascadeWindows"},
      {L"Minimize all", nullptr, L"MinimizeAll"},
  };
  // These two tools act on the focused pane's folder, so they go through SystemCommand instead of
  // the table.
  Item(itSystemTools, L"New shortcut", [this](TObject*) { SystemCommand(L"NewShortcut"); });
  Item(itSystemTools, L"Find files", [this](TObject*) { SystemCommand(L"FindFiles"); });
  for (const auto& T : SysTools) {
    // The row's fields are copied into strings captured by value, so the click handler owns its
    // own copies.
    std::wstring Exe = T.Exe ? T.Exe : L"", Params = T.Params;
    Item(itSystemTools, T.Caption, [Exe, Params](TObject*) {
      if (Exe.empty())
        ShellApplicationCall(Params);
      else
        ShellExecuteReportingError(nullptr, L"open", Exe, Params, std::wstring());
    });
  }
  Sep(M);
  Item(
      M, L"Visit website", [](TObject*) { OpenWebPage(L"QZWebSite"); }, qziWebsite);
  Item(
      M, L"Donate", [](TObject*) { OpenWebPage(L"QZWebSiteDonate"); }, qziWebsite);
  Item(
      M, L"Help and documentation", [](TObject*) { OpenWebPage(L"QZWebSiteDoc"); }, qziWebsite);
  Item(
      M, L"Report an issue or request a feature", [](TObject*) { OpenWebPage(L"QZWebSiteReport"); }, qziWebsite);
  Item(
      M, L"Version history", [](TObject*) { OpenWebPage(L"QZWebSiteChangeLog"); }, qziWebsite);
  Item(
      M, L"Check for updates", [](TObject*) { ScheduleUpdateCheck(true); }, qziWebsite);
  Item(
      M, L"About", [this](TObject*) { ShowAbout(); }, qziAbout);
  // View
  M = MainMenus[4];
  // Six view-mode items are added for each side, with L or R added to the name from
  // ViewModeActionNames. MainMenuClick shows only the row for the focused side.
  for (int i = 0; i < 6; ++i) itViewL[i] = AddAction(M, (std::wstring(ViewModeActionNames[i]) + L"L").c_str());
  for (int i = 0; i < 6; ++i) itViewR[i] = AddAction(M, (std::wstring(ViewModeActionNames[i]) + L"R").c_str());
  Sep(M);
  Fill(M, {L"ActShowHideHiddenItems", L"ActSortFolder", L"ActSortWithLogicalOrder", L"ActLVCheckBoxes",
           L"ActLVRectangleMarquee", L"ActThumbInInfoTip", L"ActLVAutoShowInfotip", L""});
  // FSideItems pairs a generic action name with an item, so that the item can later be pointed at
  // the name plus L or R. ActShowListTB is an exception: its actions are ActShowLListTB and
  // ActShowRListTB, so UpdateForFocusedPane handles it apart.
  FSideItems.push_back({L"ActShowHideDrivePane", AddAction(M, L"ActShowHideDrivePaneL")});
  FSideItems.push_back({L"ActShowHideTree", AddAction(M, L"ActShowHideTreeL")});
  FSideItems.push_back({L"actShowHideFolderTab", AddAction(M, L"actShowHideFolderTabL")});
  FSideItems.push_back({L"ActShowListTB", AddAction(M, L"ActShowLListTB")});
  Fill(M, {L"ActFolderTabBottom", L"", L"ActShowMainTB", L"ActShowHideCentreBar", L"ActShowHideAppBar",
           L"ActShowHideFavtab", L"ActDisplayAppBarWithBigIcons", L""});
  itColumnSorting = Sub(M, L"Column sorting", qziInvertSort);
  itViewers = Sub(M, L"External viewers", qziExternalViewer);
  // The viewers list is rebuilt each time the submenu opens, and again each time the View menu
  // opens.
  itViewers->OnPopup = [this](TTBCustomItem*, bool) { FillViewersMenu(itViewers); };
  itUseShell = Item(
      M, L"Use Shell", [this](TObject*) { TBXItUseShellClick(); }, qziUseShell);
  itUseShell->AutoCheck = true;
  // The check starts from the saved setting, and TBXItUseShellClick writes the item's check back
  // into that setting.
  itUseShell->SetChecked(General::BrowseTroughShell);
  TTBCustomItem* Splitter = Sub(M, L"Splitter", qziPanesEqual);
  Fill(Splitter, {L"act20_80", L"act30_70", L"act40_60", L"act50_50", L"act60_40", L"act70_30", L"act80_20", L"",
                  L"actEqualizeBothPanels", L"actMaximizeLeft", L"actMaximizeRight"});
  // Navigate
  Fill(MainMenus[5], {L"ActGoUpDir", L"ActGotoRoot", L"ActBackward", L"ActForward", L"ActHistory", L"", L"ActRefresh",
                      L"ActRefreshBoth", L"ActEditPath", L"", L"ActLeftIsRight", L"ActInvertLists", L"ActExecuteShell",
                      L"ActForceInArchive", L""});
  itFavorites = Sub(MainMenus[5], L"Favorites", qziFavoritesBar);
  // The viewers submenu starts with "Close all" and a separator.
  auto* CloseAll = new TSpTBXItem(FForm);
  CloseAll->SetCaption(L"Close all");
  CloseAll->SetImageIndex(qziCloseAllViewers);
  CloseAll->Tag = -1;
  CloseAll->OnClick = [this, CloseAll](TObject*) { ActCloseAllListers1Click(CloseAll); };
  itViewers->Add(CloseAll);
  Sep(itViewers);
  // The favourites bar's menu.
  PopUpFav = new TSpTBXPopupMenu(FForm);
  PopUpFav->SetName(L"PopUpFav");
  PopUpFav->SetImages(FActions.Images());
  Fill(PopUpFav->Items(), {L"ActOpenThisItem", L"ActDeleteThisItem", L"", L"ActAddLeftPathToFav",
                           L"ActAddRightPathToFav", L"ActInvertSort", L"ActDeleteUnexistingPaths", L"ActDeleteAll", L"",
                           L"ActShowHideFavtab", L"ActFavoritesManager"});
  // Themes
  auto* Skins = new TSpTBXSkinGroupItem(FForm);
  Skins->SetName(L"SpTBXSkinGroupItem1");
  Skins->SetCaption(L"Skins");
  Skins->SetImageIndex(qziSkinsMenu);
  // The skin names are put in order by OrderThemeMenuNames before the group lists them.
  Skins->OnFillStrings = [](std::vector<std::wstring>& Names) { OrderThemeMenuNames(Names); };
  MainMenus[6]->Add(Skins);
  SpTBXSkinGroupItem1 = Skins;
  // No click handler is given to this item here.
  QZSkinFromDisk = Item(MainMenus[6], L"Load from disk", nullptr, qziSkinsMenu);
  QZSkinFromDisk->SetName(L"QZSkinFromDisk");
  Sep(MainMenus[6]);
  AddAction(MainMenus[6], L"ActImmersiveTheme");
  Sep(MainMenus[6]);
  QZLanguages = Sub(MainMenus[6], L"Languages", qziLanguages);
  QZLanguages->SetName(L"QZLanguages");
  // The menus go on the bar filled: each item added to a menu already on it laid the dock out.
  for (TSpTBXSubmenuItem* Menu : MainMenus) tbMainMenu->Items()->Add(Menu);
  // The news label and button come after the seven menus, at the right end of the menu bar.
  tbMainMenu->Items()->Add(lblLastPosts);
  tbMainMenu->Items()->Add(btnRSSDropDown);
  tbMainMenu->DockTo(FDocks.dckMain, 0, 0);
}

// The ribbon starts 64 pixels taller than its tab strip. Each of the five pages gets a toolbar
// parented directly to it, not docked. That lets FlyPage move a toolbar to the flying form and the
// closing of that form move it back.
void TMainCommandBars::BuildRibbon(TWinControl* Parent) {
  tcRibbon = new TSpTBXRibbon(FForm);
  tcRibbon->SetName(L"tcRibbon");
  tcRibbon->SetParent(Parent);
  tcRibbon->SetAlign(alTop);
  tcRibbon->SetHeight(tcRibbon->TabStripHeight() + 64);
  // Pointers to the member fields let the loop assign each member toolbar as it makes it.
  TSpTBXToolbar** Bars[5] = {&tbSimpRibHome, &tbSimpRibManage, &tbSimpRibSelection, &tbSimpRibView, &tbSimpRibTools};
  static const wchar_t* const BarNames[5] = {L"tbSimpRibHome", L"tbSimpRibManage", L"tbSimpRibSelection",
                                             L"tbSimpRibView", L"tbSimpRibTools"};
  for (int i = 0; i < 5; ++i) {
    TSpTBXTabSheet* Page = tcRibbon->AddRibbonPage(RibbonTabs[i].Caption, RibbonTabs[i].TabTag, RibbonTabs[i].PageTag);
    auto* T = new TSpTBXToolbar(FForm);
    T->SetName(BarNames[i]);
    T->SetImages(FActions.Images());
    T->SetShowGrip(false);
    T->SetShowCaptions(true);
    T->SetParent(Page);
    // Each page's toolbar sits at the page's top-left corner in a fixed area 2000 by 60 pixels.
    T->SetBounds(0, 0, 2000, 60);
    *Bars[i] = T;
  }
  auto Fill = [this](TSpTBXToolbar* T, std::initializer_list<const wchar_t*> Names) {
    for (const wchar_t* N : Names) {
      if (!*N)
        T->Items()->Add(new TSpTBXSeparatorItem(FForm));
      else
        AddAction(T->Items(), N);
    }
  };
  // Home: the items that follow the focused side first.
  for (const wchar_t* N : {L"ActBackward", L"ActForward", L"ActGoUpDir", L"ActGotoRoot", L"ActRefresh", L"ActHistory"})
    FSideItems.push_back({N, AddAction(tbSimpRibHome->Items(), (std::wstring(N) + L"L").c_str())});
  Fill(tbSimpRibHome, {L"", L"ActCopyToOtherList", L"ActMoveToOtherList", L"ActCutItems", L"ActCopyItems",
                       L"ActPasteItems", L"ActRecycle", L"ActRename", L"ActMakeDir", L""});
  // "Open item" with its open-with drop-down (shown for an existing file).
  auto* Exec = new TSpTBXSubmenuItem(FForm);
  Exec->SetAction(FActions.Find(L"ActExecuteShell"));
  tbSimpRibHome->Items()->Add(Exec);
  itSimpRibExecuteShell = Exec;
  Fill(tbSimpRibHome, {L"ActSearchForShellItem"});
  Fill(tbSimpRibManage, {L"ActMakeShortcut", L"actCreateArchive", L"actUnArchive", L"ActKill", L"", L"ActCalcDirsSizes",
                         L"ActCalcOneDirSize", L"ActShowPropItem", L"ActPropDir", L"", L"ActCopyFileName",
                         L"ActCopyFilePath", L"ActDiskProperties"});
  Fill(tbSimpRibSelection,
       {L"ActSelAllItems", L"ActSelOnlyFiles", L"ActDeselAll", L"ActInvertSel", L"ActRestoreSelection", L"",
        L"actFilterSetting", L"actFilterSelection", L"actFilterDeselection"});
  // The filter box: the keys that follow the focus are off while it has the focus.
  edFilter = new TSpTBXEditItem(FForm);
  edFilter->SetEditWidth(140);
  edFilter->Edit()->SetName(L"edFilter");
  // Each enter is paired with the matching exit, so the shortcuts come back as soon as the box
  // loses the focus.
  edFilter->Edit()->OnEnter = [this](TObject*) { FActions.DisableKeyShortcuts(); };
  edFilter->Edit()->OnExit = [this](TObject*) { FActions.EnableKeyShortcuts(); };
  tbSimpRibSelection->Items()->Add(edFilter);
  // The six sub-items start on the left pane's view-mode actions. UpdateForFocusedPane later moves
  // them to the focused side, detaches the button's own action and sets its caption and image by
  // hand.
  itSimpRibViewModes = new TSpTBXSubmenuItem(FForm);
  itSimpRibViewModes->SetDropdownCombo(true);
  tbSimpRibView->Items()->Add(itSimpRibViewModes);
  for (int i = 0; i < 6; ++i) {
    popVM[i] = new TSpTBXItem(FForm);
    popVM[i]->SetAction(FActions.Find(std::wstring(ViewModeActionNames[i]) + L"L"));
    itSimpRibViewModes->Add(popVM[i]);
  }
  // Until the first focused-pane update, the button takes its caption and image from ActReportL.
  itSimpRibViewModes->SetAction(FActions.Find(L"ActReportL"));
  Fill(tbSimpRibView, {L"", L"ActShowHideHiddenItems", L"ActSortFolder", L"ActShowHideTree", L"ActShowHideDrivePane",
                       L"actShowHideFolderTab", L"", L"act50_50", L"actMaximizeLeft", L"actMaximizeRight", L""});
  // The languages, as in the classic menu (the toolbar layer has no linked items: a second list).
  QZLanguagesRibbon = new TSpTBXSubmenuItem(FForm);
  QZLanguagesRibbon->SetName(L"QZLanguagesRibbon");
  QZLanguagesRibbon->SetCaption(L"Languages");
  QZLanguagesRibbon->SetImageIndex(qziLanguages);
  tbSimpRibView->Items()->Add(QZLanguagesRibbon);
  Fill(tbSimpRibTools, {L"ActQuickViewOut", L"ActQuickView", L"ActEdit", L"", L"actDiff", L"actHash", L"actDupFinder",
                        L"", L"ActCmdLine", L"actNewInstance", L"ActPreferences"});

  // The strip: the File button with its menu, the collapse toggle and the hidden switch.
  popRibbonFile = new TSpTBXPopupMenu(FForm);
  popRibbonFile->SetImages(FActions.Images());
  tcRibbon->FileButton()->SetCaption(L"File");
  tcRibbon->FileButton()->DropDownMenu = popRibbonFile;
  itSwitchToMenuUI = new TSpTBXItem(FForm);
  itSwitchToMenuUI->SetCaption(L"Switch to classic menu");
  itSwitchToMenuUI->SetImageIndex(qziClassicMenu);
  itSwitchToMenuUI->OnClick = [this](TObject*) { itSwitchToMenuUIClick(); };
  TTBRootItem* FileMenu = popRibbonFile->Items();
  FileMenu->Add(itSwitchToMenuUI);
  FileMenu->Add(new TSpTBXSeparatorItem(FForm));
  for (const wchar_t* N : {L"actNewInstance", L"ActPreferences", L"ActSendToTray", L"ActCloseToTray"})
    AddAction(FileMenu, N);
  FileMenu->Add(new TSpTBXSeparatorItem(FForm));
  static const struct {
    const wchar_t* Caption;
    const wchar_t* Constant;
  } Web[] = {{L"Visit website", L"QZWebSite"},
             {L"Donate", L"QZWebSiteDonate"},
             {L"Help and documentation", L"QZWebSiteDoc"},
             {L"Report an issue or request a feature", L"QZWebSiteReport"},
             {L"Version history", L"QZWebSiteChangeLog"}};
  // Each click handler captures a pointer to a static string, which lives for the whole program.
  // The "Visit website" item is remembered so that FillNewsMenus can copy its caption, hint, image
  // and click handler into the news menus.
  for (const auto& W : Web) {
    auto* I = new TSpTBXItem(FForm);
    I->SetCaption(W.Caption);
    I->SetImageIndex(qziWebsite);
    const wchar_t* C = W.Constant;
    I->OnClick = [C](TObject*) { OpenWebPage(C); };
    FileMenu->Add(I);
    if (W.Constant == std::wstring(L"QZWebSite")) itVisitWebsite = I;
  }
  auto* CheckUpdates = new TSpTBXItem(FForm);
  CheckUpdates->SetCaption(L"Check for updates");
  CheckUpdates->SetImageIndex(qziWebsite);
  CheckUpdates->OnClick = [](TObject*) { ScheduleUpdateCheck(true); };
  FileMenu->Add(CheckUpdates);
  auto* About = new TSpTBXItem(FForm);
  About->SetCaption(L"About");
  About->SetImageIndex(qziAbout);
  About->OnClick = [this](TObject*) { ShowAbout(); };
  FileMenu->Add(About);
  FileMenu->Add(new TSpTBXSeparatorItem(FForm));
  AddAction(FileMenu, L"ActExitQZ");

  // This is the ribbon copy of the news pair, hidden until a feed arrives.
  tcRibbon->StripToolbar()->Items()->Add(lblLastPosts1);
  tcRibbon->StripToolbar()->Items()->Add(btnRSSDropDown1);

  itToggleRibbonCollapse = new TSpTBXItem(FForm);
  itToggleRibbonCollapse->SetName(L"itToggleRibbonCollapse");
  itToggleRibbonCollapse->SetDisplayMode(nbdmTextOnly);
  itToggleRibbonCollapse->SetCaption(L"Collapse");
  itToggleRibbonCollapse->SetHint(L"Collapse or expand the ribbon");
  itToggleRibbonCollapse->SetImageIndex(qziSortUp);
  itToggleRibbonCollapse->OnClick = [this](TObject*) { itToggleRibbonCollapseClick(); };
  tcRibbon->StripToolbar()->Items()->Add(itToggleRibbonCollapse);
  // This item never shows. It is one more entry on the strip that switches to the classic menu.
  auto* HiddenSwitch = new TSpTBXItem(FForm);
  HiddenSwitch->SetCaption(L"Switch to classic menu");
  HiddenSwitch->SetVisible(false);
  HiddenSwitch->OnClick = [this](TObject*) { itSwitchToMenuUIClick(); };
  tcRibbon->StripToolbar()->Items()->Add(HiddenSwitch);
  // The strip is laid out once all its items are added.
  tcRibbon->ArrangeStrip();

  // The heights are recorded at the ribbon's density when it was built. The page part is the full
  // height minus the tab strip, and RibbonHeightFollowsDensity scales it whenever the density
  // changes.
  OriginalRibbonHeight = tcRibbon->Height();
  FRibbonHeightPPI = tcRibbon->CurrentPPI();
  FRibbonPageHeight = OriginalRibbonHeight - tcRibbon->TabStripHeight();
  tcRibbon->OnTabClick = [this](TObject*, int I) { tabRibbonClick(I); };
  // A double-click on the strip does the same as the Collapse/Expand item.
  tcRibbon->OnStripDblClick = [this](TObject*) { itToggleRibbonCollapseClick(); };
  popFrmRibbon = new TSpTBXFormPopupMenu(FForm);
  popFrmRibbon->SetName(L"popFrmRibbon");
  popFrmRibbon->OnClosePopup = [this](TObject*) { popFrmRibbonOnClosePopup(); };
}

// Each dock accepts only the toolbars listed for it, and docks that are null are skipped. For
// example, dragging tbLeft onto dckMain is refused. tbMainToolbar is accepted on the centre docks,
// on dckMain and on dckFav. The lists are copied into the handlers, so the toolbars must already
// exist when this runs.
void TMainCommandBars::SetDockRules() {
  auto Accept = [](TSpTBXDock* D, std::vector<TSpTBXToolbar*> Bars) {
    if (!D) return;
    D->OnRequestDock = [Bars](TObject*, TSpTBXToolbar* Bar, bool& Ok) {
      Ok = std::find(Bars.begin(), Bars.end(), Bar) != Bars.end();
    };
  };
  for (TSpTBXDock* D : FDocks.PaneLeft) Accept(D, {tbLeft});
  for (TSpTBXDock* D : FDocks.PaneRight) Accept(D, {tbRight});
  for (TSpTBXDock* D : {FDocks.dckCentrLeft, FDocks.dckCentrCenter, FDocks.dckCentrRight})
    Accept(D, {tbCenterActions, tbMainToolbar, tbAppBar});
  // The main dock also holds the menu bar.
  Accept(FDocks.dckMain, {tbCenterActions, tbMainToolbar, tbAppBar, tbMainMenu});
  Accept(FDocks.dckFav, {tbFavTabs, tbMainToolbar});
}

// ---- Classic menu or ribbon ----------------------------------------------------------------

void TMainCommandBars::itSwitchToMenuUIClick() {
  // Only the ribbon, the menu bar and the main toolbar change here. The other classic bars keep
  // the visibility they have.
  tcRibbon->SetVisible(false);
  tbMainMenu->SetVisible(true);
  tbMainToolbar->SetVisible(true);
  General::ShowOldToolbars = true;
}

// itSwitchToRibbonUIClick flips the flag first because itToggleRibbonCollapseClick acts on the
// flag and then flips it back. The net effect is that the current state is applied again. For
// example, with the flag true it becomes false, the toggle sees "collapsed", restores the full
// height and the saved tab, and sets the flag true again.
void TMainCommandBars::itSwitchToRibbonUIClick() {
  General::ShowRibbonExpanded = !General::ShowRibbonExpanded;
  itToggleRibbonCollapseClick();
  tbMainMenu->SetVisible(false);
  tbMainToolbar->SetVisible(false);
  General::ShowOldToolbars = false;
  // Above every other top-aligned bar (they are ordered by their tops).
  tcRibbon->SetTop(-1);
  tcRibbon->SetVisible(true);
}

bool TMainCommandBars::RibbonCollapsed() const { return !General::ShowRibbonExpanded; }

// The tab number is 1-based: index 0 gives 1, and no active tab gives -1.
int TMainCommandBars::ActiveTabNumber() const {
  int I = tcRibbon->ActiveTabIndex();
  return I < 0 ? -1 : I + 1;
}

// Numbers outside 1 to the tab count, including -1 and 0, clear the active tab. With five tabs, 5
// selects index 4, and 6 selects none.
void TMainCommandBars::SetActiveTabNumber(int Number) {
  tcRibbon->SetActiveTabIndex(Number > 0 && Number <= tcRibbon->TabSet()->Count() ? Number - 1 : -1);
}

void TMainCommandBars::itToggleRibbonCollapseClick() {
  // The tab-change handler is detached while the tabs are cleared or selected again, so those
  // changes do not reach it. The Guard puts the handler back on every way out of this method.
  auto Saved = tcRibbon->OnActiveTabChange;
  tcRibbon->OnActiveTabChange = nullptr;
  struct Restore {
    TSpTBXRibbon* R;
    // The reference is to the local Saved. Guard is declared after Saved, so it is destroyed
    // first, while Saved still exists.
    decltype(Saved)& S;
    ~Restore() { R->OnActiveTabChange = S; }
  } Guard{tcRibbon, Saved};
  // An open flying page is closed before the height changes, so its toolbar goes back to its page.
  if (popFrmRibbon->Showing()) popFrmRibbon->ClosePopup();
  // The stored full height is brought up to the current density before it is used below.
  RibbonHeightFollowsDensity();
  if (General::ShowRibbonExpanded) {
    // Collapsing leaves only the tab strip. The tab number is saved and the active tab is cleared.
    tcRibbon->SetHeight(tcRibbon->TabStripHeight());
    SavRibbonActiveTab = ActiveTabNumber();
    SetActiveTabNumber(-1);
    itToggleRibbonCollapse->SetImageIndex(qziSortDown);
    itToggleRibbonCollapse->SetCaption(L"Expand");
  } else {
    tcRibbon->SetHeight(OriginalRibbonHeight);
    // With no saved tab, expanding opens the first one.
    if (SavRibbonActiveTab < 0) SavRibbonActiveTab = 1;
    SetActiveTabNumber(SavRibbonActiveTab);
    itToggleRibbonCollapse->SetImageIndex(qziSortUp);
    itToggleRibbonCollapse->SetCaption(L"Collapse");
  }
  // The flag is flipped last, after the height and the tab match the new state.
  General::ShowRibbonExpanded = !General::ShowRibbonExpanded;
  tcRibbon->ArrangeStrip();
}

// Only the page part scales, by MulDiv, which rounds. For example, a 64-pixel page at 96 PPI
// becomes 96 pixels at 144 PPI, and the full height becomes the new tab-strip height plus 96. When
// the density is unchanged, nothing is recomputed.
void TMainCommandBars::RibbonHeightFollowsDensity() {
  const int PPI = tcRibbon->CurrentPPI();
  if (PPI == FRibbonHeightPPI) return;
  // The tab strip has its own height at the new density (it is measured from its font); the
  // page part scales.
  FRibbonPageHeight = MulDiv(FRibbonPageHeight, PPI, FRibbonHeightPPI);
  OriginalRibbonHeight = tcRibbon->TabStripHeight() + FRibbonPageHeight;
  FRibbonHeightPPI = PPI;
}

// The stored state is applied without flipping the flag. When expanded, the active tab is cleared
// and then set again to the same number, and the full height is restored; with no tab active it
// stays cleared. When collapsed, only the tab strip shows and the toggle offers "Expand".
void TMainCommandBars::ApplyRibbonStartState() {
  RibbonHeightFollowsDensity();
  if (General::ShowRibbonExpanded) {
    int Kept = ActiveTabNumber();
    SetActiveTabNumber(-1);
    SetActiveTabNumber(Kept);
    tcRibbon->SetHeight(OriginalRibbonHeight);
  } else {
    SetActiveTabNumber(-1);
    tcRibbon->SetHeight(tcRibbon->TabStripHeight());
    itToggleRibbonCollapse->SetImageIndex(qziSortDown);
    itToggleRibbonCollapse->SetCaption(L"Expand");
  }
}

// Tab tags 1 to 5 map to the five page toolbars in the order of RibbonTabs. Any other tag gives
// null, which callers check.
TSpTBXToolbar* TMainCommandBars::ToolbarOfTabTag(int Tag) const {
  switch (Tag) {
    case 1: return tbSimpRibHome;
    case 2: return tbSimpRibManage;
    case 3: return tbSimpRibSelection;
    case 4: return tbSimpRibView;
    case 5: return tbSimpRibTools;
    default: return nullptr;
  }
}

// Indexes outside the tab set are ignored. With the ribbon expanded, the click only records the
// 1-based tab and sends the focus back to the pane's list. With it collapsed, the page flies,
// unless that same tab's page is already flying, since tab tags equal the tab number.
void TMainCommandBars::tabRibbonClick(int TabIndex) {
  if (TabIndex < 0 || TabIndex >= tcRibbon->TabSet()->Count()) return;
  if (!RibbonCollapsed()) {
    SavRibbonActiveTab = TabIndex + 1;
    if (TActionPane* P = FHost.Focused()) P->FocusList();
    return;
  }
  if (popFrmRibbon->Showing() && ActiveTabNumber() == popFrmRibbon->Tag) return;
  FlyPage(TabIndex);
}

void TMainCommandBars::FlyPage(int TabIndex) {
  // The host form is made on the first flight only and reused after that. Its owner is the main
  // form.
  if (!FlyingHost) {
    FlyingHost = new TfrmEmptyForFlyingRibbon(FForm, FForm);
    popFrmRibbon->SetPopupForm(FlyingHost);
  }
  // The host is sized in the ribbon's pixels: it takes the ribbon's density first, or its own
  // scaling on the first show would scale those pixels once more.
  FlyingHost->ScaleForPPI(tcRibbon->CurrentPPI());
  RibbonHeightFollowsDensity();
  // The host spans the ribbon's width and the height of the page part, so the moved toolbar has
  // the room it had on its page.
  FlyingHost->SetBounds(FlyingHost->Left(), FlyingHost->Top(), tcRibbon->Width(),
                        OriginalRibbonHeight - tcRibbon->TabStripHeight());
  // The tab's tag picks the toolbar and is stored in the pop-up's Tag, which the close handler
  // reads to put the toolbar back.
  const int Tag = static_cast<int>(tcRibbon->TabSet()->Tabs(TabIndex)->Tag);
  SavRibbonActiveTab = Tag;
  if (TSpTBXToolbar* Bar = ToolbarOfTabTag(Tag)) {
    Bar->SetParent(FlyingHost->ThemedBody);
    Bar->SetBounds(0, 0, Bar->Width(), Bar->Height());
  }
  popFrmRibbon->Tag = Tag;
  // The pop-up opens at the ribbon's left edge just below the tab strip, converted to screen
  // coordinates.
  POINT P{0, tcRibbon->TabStripHeight()};
  ::ClientToScreen(tcRibbon->Handle(), &P);
  popFrmRibbon->Popup(P.x, P.y);
}

// When the flying page closes, its toolbar goes back to a page. If the close came from a left
// click on a different tab, that tab is selected and flies next. Otherwise the active tab is
// cleared, so the ribbon looks collapsed again.
void TMainCommandBars::popFrmRibbonOnClosePopup() {
  POINT Cursor;
  GetCursorPos(&Cursor);
  RibbonTabIndexUnderMouse = tcRibbon->TabTagAtScreenPos(Cursor);
  int U = RibbonTabIndexUnderMouse;
  // The high bit of GetAsyncKeyState is set while the left button is down. U is kept only for a
  // pressed click on a tab other than the one that flew.
  if (!(U > 0 && (GetAsyncKeyState(VK_LBUTTON) & 0x8000) && U != popFrmRibbon->Tag)) U = -1;
  TSpTBXTabSheet* Active = tcRibbon->ActivePage();
  if (Active) SavRibbonActiveTab = static_cast<int>(Active->Tag);
  if (TSpTBXToolbar* Bar = ToolbarOfTabTag(static_cast<int>(popFrmRibbon->Tag))) {
    // Back onto the active page (the page of the tab that flew); with none, onto its own page.
    TSpTBXTabSheet* Home =
        Active ? Active : tcRibbon->Pages(tcRibbon->TabIndexByTag(static_cast<int>(popFrmRibbon->Tag)));
    Bar->SetParent(Home);
    Bar->SetBounds(0, 0, Bar->Width(), Bar->Height());
  }
  if (U > 0) {
    // Tags above 5 are treated as the first tab.
    int Index = tcRibbon->TabIndexByTag(U > 5 ? 1 : U);
    tcRibbon->SetActiveTabIndex(Index);
    // The next page flies once this close has finished (the click is still being delivered).
    std::weak_ptr<bool> Alive = FAlive;
    // The queued call runs only while FAlive still has an owner, so a window torn down before the
    // queue runs gets no call.
    TThread::ForceQueue(nullptr, [this, Alive, Index] {
      if (Alive.lock()) tabRibbonClick(Index);
    });
  } else {
    tcRibbon->SetActiveTabIndex(-1);
  }
}

// ---- Menus ---------------------------------------------------------------------------------

void TMainCommandBars::MainMenuClick(int Tag) {
  TActionPane* P = FHost.Focused();
  if (!P) P = FHost.Left();
  if (!P) return;
  switch (Tag) {
    case 0:
      // New item is hidden for virtual paths and in search mode. In search mode the path and item
      // captions keep their earlier text.
      itNewItem->SetVisible(!P->PathIsVirtual() && !P->SearchMode());
      if (!P->SearchMode()) {
        itCurrentPath->SetCaption(MenuCaptionOfText(P->DisplayPath()));
        itCurrentItem->SetCaption(MenuCaptionOfText(P->FocusedDisplayName()));
      }
      // The side items of the two pop-ups only for the focused side.
      for (TTBCustomItem* Menu :
           {static_cast<TTBCustomItem*>(itCurrentPath), static_cast<TTBCustomItem*>(itCurrentItem)})
        for (int i = 0; i < Menu->Count(); ++i) {
          // Only items whose action definition targets one side are shown or hidden. Items with
          // any other target keep their visibility.
          TTBCustomItem* It = Menu->Items(i);
          const TMainActionDef* Row = FActions.RowOf(It->Action());
          if (Row && Row->Target == atLeft) It->SetVisible(P == FHost.Left());
          if (Row && Row->Target == atRight) It->SetVisible(P == FHost.Right());
        }
      break;
    case 3: {
      std::wstring Path = P->CrumbPath();
      // Only a path that starts with a letter and a colon enables the item. "c:\data" gives 'C'
      // and enables it, while a network path such as "\\server\share" gives 0 and disables it.
      wchar_t D = Path.size() >= 2 && Path[1] == L':' ? static_cast<wchar_t>(std::towupper(Path[0])) : 0;
      itDiskProperties->SetEnabled(D >= L'A' && D <= L'Z');
      break;
    }
    case 4: {
      FActions.Find(L"ActShowHideCentreBar")->SetChecked(tbCenterActions->Visible());
      // Any pane other than the right one counts as the left.
      const bool Left = P != FHost.Right();
      // Only the drive-pane and tree items are moved to a side and checked here. The folder-tab
      // and list-toolbar entries keep the actions UpdateForFocusedPane gave them.
      for (auto& [Generic, Item] : FSideItems) {
        if (Generic == L"ActShowHideDrivePane") {
          Item->SetAction(FActions.Find(Generic + (Left ? L"L" : L"R")));
          Item->SetChecked(P->DrivesPaneOpen());
        } else if (Generic == L"ActShowHideTree") {
          Item->SetAction(FActions.Find(Generic + (Left ? L"L" : L"R")));
          Item->SetChecked(P->TreeOpen());
        }
      }
      for (int i = 0; i < 6; ++i) {
        itViewL[i]->SetVisible(P == FHost.Left());
        itViewR[i]->SetVisible(P == FHost.Right());
      }
      FillColumnSortMenu(itColumnSorting, P);
      FillViewersMenu(itViewers);
      break;
    }
    case 5: {
      // The favourites are rebuilt each time the menu opens. Each caption is the position and the
      // alias, as in "0 Documents", and the position is also the Tag passed to TbFavTabsClick.
      itFavorites->Clear();
      const auto Favs = FHost.Favorites();
      for (int i = 0; i < static_cast<int>(Favs.size()); ++i) {
        auto* It = new TSpTBXItem(FForm);
        It->SetCaption(std::to_wstring(i) + L" " + Favs[i].Alias);
        It->SetHint(Favs[i].Hint);
        It->Tag = i;
        It->OnClick = [this, i](TObject*) { TbFavTabsClick(i); };
        itFavorites->Add(It);
      }
      break;
    }
    default: break;
  }
}

// When no pane has the focus, the File menu's path and item submenus are hidden, and nothing else
// changes unless the focused pane is the left or right one. For example, a right pane in vmList
// gives Shown 3, so the drop-down takes its caption and image from entry 3 of ViewModeActionNames
// plus R. A checked flow action for that side overrides this with entry 5.
void TMainCommandBars::UpdateForFocusedPane() {
  TActionPane* P = FHost.Focused();
  for (TTBCustomItem* It : {static_cast<TTBCustomItem*>(itNewItem), static_cast<TTBCustomItem*>(itCurrentPath),
                            static_cast<TTBCustomItem*>(itCurrentItem)})
    It->SetVisible(P != nullptr);
  const bool Left = P && P == FHost.Left();
  const bool Right = P && P == FHost.Right();
  if (!Left && !Right) return;
  const wchar_t* Side = Left ? L"L" : L"R";
  for (auto& [Generic, Item] : FSideItems) {
    if (Generic == L"ActShowListTB")
      Item->SetAction(FActions.Find(Left ? L"ActShowLListTB" : L"ActShowRListTB"));
    else
      Item->SetAction(FActions.Find(Generic + Side));
  }
  for (int i = 0; i < 6; ++i) popVM[i]->SetAction(FActions.Find(std::wstring(ViewModeActionNames[i]) + Side));
  // The drop-down shows the side's current mode (Thumb Flow while it carries its mark).
  static const TLVViewMode Modes[5] = {vmReport, vmReportLarge, vmIcon, vmList, vmThumbs};
  // If the view mode matches none of the five listed, the first entry is shown.
  int Shown = 0;
  for (int i = 0; i < 5; ++i)
    if (P->ViewMode() == Modes[i]) Shown = i;
  if (FActions.Find(std::wstring(L"ActFlow") + Side)->Checked()) Shown = 5;
  TAction* A = FActions.Find(std::wstring(ViewModeActionNames[Shown]) + Side);
  // The action is detached so that it cannot replace the caption and image set just below.
  itSimpRibViewModes->SetAction(nullptr);
  itSimpRibViewModes->SetCaption(A->Caption());
  itSimpRibViewModes->SetImageIndex(A->ImageIndex());
}

// ---- Favourites bar, viewers, column sorting --------------------------------------------------

void TMainCommandBars::TbFavTabsUpdate(bool UpdateIni) {
  // Every item except the first, the Favorites manager button, is removed and deleted from the
  // end. The favourites are then added again with their ampersands doubled and their position as
  // Tag, and they are saved only when asked.
  TTBCustomItem* Root = tbFavTabs->Items();
  while (Root->Count() > 1) {
    TTBCustomItem* It = Root->Items(Root->Count() - 1);
    Root->Remove(It);
    delete It;
  }
  const auto Favs = FHost.Favorites();
  for (int i = 0; i < static_cast<int>(Favs.size()); ++i) {
    auto* It = new TSpTBXItem(FForm);
    std::wstring Caption;
    for (wchar_t C : Favs[i].Alias) {
      Caption += C;
      if (C == L'&') Caption += L'&';
    }
    It->SetCaption(Caption);
    It->SetHint(Favs[i].Hint);
    It->Tag = i;
    It->OnClick = [this, i](TObject*) { TbFavTabsClick(i); };
    Root->Add(It);
  }
  if (UpdateIni) FHost.SaveFavoritesAndAppBar();
}

// An index with no PIDL does nothing. The focused pane browses unless it is in search mode.
// Otherwise, or with no focused pane, the opposite pane browses unless it is searching.
void TMainCommandBars::TbFavTabsClick(int Index) {
  TAbsolutePIDL PIDL(FHost.FavoritePIDL(Index));
  if (!PIDL) return;
  TActionPane* P = FHost.Focused();
  if (P && !P->SearchMode()) {
    P->BrowseTo(PIDL.get(), nullptr);
  } else {
    TActionPane* O = FHost.Opposite();
    if (O && !O->SearchMode()) O->BrowseTo(PIDL.get(), nullptr);
  }
}

bool TMainCommandBars::TbFavTabsContextPopup(POINT ClientPos, bool Show) {
  // The sort icon and the bar's check are refreshed on every right-click, before anything is
  // hit-tested.
  FActions.Find(L"ActInvertSort")->SetImageIndex(FHost.FavoritesSortedAscending() ? qziSortDown : qziSortUp);
  FActions.Find(L"ActShowHideFavtab")->SetChecked(tbFavTabs->Visible());
  TTBCustomItem* It = tbFavTabs->ItemAtPos(ClientPos.x, ClientPos.y);
  // Only favourites answer, at item index 1 and later. The manager button at index 0, or empty
  // space, gives false with no menu.
  if (!It || tbFavTabs->Items()->IndexOf(It) < 1) return false;
  PopUpFav->Tag = It->Tag;
  if (Show) {
    POINT S = ClientPos;
    ::ClientToScreen(tbFavTabs->Handle(), &S);
    PopUpFav->Popup(S.x, S.y);
  }
  return true;
}

// The top two items, "Close all" and its separator, are kept, and the rest are deleted and
// rebuilt. Embedded viewers are left out. Each new item is put in front of the first later item
// whose caption compares greater, ignoring case. For example, with "Beta" and "Delta" listed,
// "Charlie" goes where "Delta" was.
void TMainCommandBars::FillViewersMenu(TTBCustomItem* Submenu) {
  while (Submenu->Count() > 2) {
    TTBCustomItem* It = Submenu->Items(Submenu->Count() - 1);
    Submenu->Remove(It);
    delete It;
  }
  for (const TViewerInfo& V : FHost.Viewers()) {
    if (V.Embedded) continue;
    auto* It = new TSpTBXItem(FForm);
    It->SetCaption(V.Title);
    It->SetHint(V.FirstFile);
    It->Tag = V.Index;
    It->OnClick = [this, It](TObject*) { ActCloseAllListers1Click(It); };
    // Sorted by title in the system's order: before the first caption that sorts after it.
    int At = Submenu->Count();
    for (int i = 2; i < Submenu->Count(); ++i)
      if (CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, Submenu->Items(i)->Caption().c_str(), -1,
                         V.Title.c_str(), -1) == CSTR_GREATER_THAN) {
        At = i;
        break;
      }
    Submenu->Insert(At, It);
  }
  // The submenu and its "Close all" item are enabled only when at least one viewer was listed.
  Submenu->SetEnabled(Submenu->Count() > 2);
  if (Submenu->Count() > 0) Submenu->Items(0)->SetEnabled(Submenu->Enabled());
}

void TMainCommandBars::ActCloseAllListers1Click(TTBCustomItem* Sender) {
  // A null sender, or the "Close all" item (Tag -1), closes every viewer that is not embedded.
  if (!Sender || Sender->Tag == -1) {
    FHost.CloseViewersButEmbedded();
    return;
  }
  // A viewer that closed since the menu was filled has no matching index, so nothing happens.
  for (const TViewerInfo& V : FHost.Viewers())
    if (V.Index == Sender->Tag) {
      FHost.ShowViewer(V.Index);
      return;
    }
}

// The submenu is emptied and, when there is a pane, gets one item for each visible column. The
// pane's current sort column is checked and shows an up or down arrow for the sort direction. Each
// click handler holds the pane pointer and sorts that pane by its column.
void TMainCommandBars::FillColumnSortMenu(TTBCustomItem* Item, TActionPane* Pane) {
  Item->Clear();
  if (!Pane) return;
  for (const TPaneColumn& C : Pane->VisibleColumns()) {
    auto* It = new TSpTBXItem(FForm);
    It->SetCaption(C.Caption);
    It->Tag = C.Index;
    int Column = C.Index;
    It->OnClick = [Pane, Column](TObject*) { Pane->SortByColumn(Column); };
    if (C.Index == Pane->SortColumn()) {
      It->SetChecked(true);
      It->SetImageIndex(Pane->SortAscending() ? qziSortUp : qziSortDown);
    }
    Item->Add(It);
  }
}

void TMainCommandBars::TBXItUseShellClick() {
  // The setting follows the item's check, and both panes enumerate again with the new choice.
  General::BrowseTroughShell = itUseShell->Checked();
  for (TActionPane* P : {FHost.Left(), FHost.Right()})
    if (P) P->EnumTroughShell(General::BrowseTroughShell, true);
  if (FHost.Focused() != FHost.Right() && FHost.ExplorationSelected(true) && FHost.Left()) FHost.Left()->FocusList();
}

void TMainCommandBars::ItemCapabilitiesChanged(TActionPane* Pane) {
  // With no pane, the drop-down part is turned off.
  itSimpRibExecuteShell->SetDropdownCombo(Pane && Pane->FocusedItemIsExistingFile());
}

// ---- Languages -----------------------------------------------------------------------------

void TMainCommandBars::FillLanguagesMenu(TTBCustomItem* Menu) {
  Menu->Clear();
  // Index 0, the built-in language, is not offered.
  for (int i = 1; i < GetLanguageCount(); ++i) {
    const TDKLang_LangResource* R = GetLangResourceByIndex(i);
    auto* It = new TSpTBXItem(FForm);
    It->SetCaption(
        LanguageMenuCaption(R && R->Kind == dklrkFile, R ? R->wsName : std::wstring(), GetLanguageNameByIndex(i)));
    It->Tag = static_cast<int>(GetLangIDByIndex(i));
    It->OnClick = [this, It](TObject*) { LanguageItemClick(It); };
    Menu->Add(It);
  }
}

void TMainCommandBars::LanguageItemClick(TTBCustomItem* Item) {
  try {
    SetCurrentLangID(static_cast<LANGID_t>(Item->Tag));
  } catch (const Exception& E) {
    // A language file that no longer parses: the language in use stays.
    ShowAppMessage(E.Message(), 1);
  }
}

void TMainCommandBars::popLanguagesInitPopup(TTBCustomItem* Menu) {
  for (int i = 0; i < Menu->Count(); ++i) {
    TTBCustomItem* It = Menu->Items(i);
    // Negative tags are never checked, and only the item whose ID equals the current language gets
    // a check.
    It->SetChecked(It->Tag >= 0 && static_cast<LANGID_t>(It->Tag) == GetCurrentLangID());
  }
}

// The focused pane's breadcrumb path, with a trailing delimiter, is the folder for both commands.
// With no focused pane, nothing runs. A new shortcut is not made while the pane is in search mode.
void TMainCommandBars::SystemCommand(const std::wstring& Name) {
  TActionPane* P = FHost.Focused();
  if (!P) return;
  std::wstring Folder = IncludeTrailingPathDelimiter(P->CrumbPath());
  if (Name == L"NewShortcut") {
    if (!P->SearchMode())
      ShellExecuteReportingError(FHost.WindowHandle(), L"open", L"rundll32.exe", L"appwiz.cpl,NewLinkHere " + Folder,
                                 Folder);
  } else if (Name == L"FindFiles") {
    ShellExecuteReportingError(FHost.WindowHandle(), L"find", Folder, std::wstring(), Folder);
  }
}

// ---- Toolbars, tray, about -----------------------------------------------------------------

TSpTBXToolbar* TMainCommandBars::ToolbarByName(const std::wstring& Name) const {
  for (TSpTBXToolbar* T : {tbMainMenu, tbMainToolbar, tbCenterActions, tbAppBar, tbFavTabs, tbLeft, tbRight})
    if (T->Name() == Name) return T;
  return nullptr;
}

void TMainCommandBars::LoadToolbarPositions(const std::wstring& IniFile) {
  SpTBIniLoadPositions(FForm, IniFile, std::wstring());
  // FActions.SyncToggles runs after the bars are placed from the file.
  FActions.SyncToggles();
}

void TMainCommandBars::SaveToolbarPositions(const std::wstring& IniFile) {
  SpTBIniSavePositions(FForm, IniFile, std::wstring());
}

void TMainCommandBars::BuildTrayMenu(TNotifyEvent OnOpen, TNotifyEvent OnExit) {
  // The menu is cleared first, so calling this again does not add the items twice.
  popTray->Items()->Clear();
  auto* Open = new TSpTBXItem(FForm);
  Open->SetCaption(L"Open Quazelbrook");
  Open->SetImageIndex(qziProgram);
  Open->OnClick = std::move(OnOpen);
  popTray->Items()->Add(Open);
  popTray->Items()->Add(new TSpTBXSeparatorItem(FForm));
  auto* Exit = new TSpTBXItem(FForm);
  Exit->SetCaption(L"Exit Quazelbrook");
  Exit->SetImageIndex(qziExit);
  Exit->OnClick = std::move(OnExit);
  popTray->Items()->Add(Exit);
}

void TMainCommandBars::ShowAbout() {
  // The About form is made once, owned by the application, and shown modally again on later calls.
  if (!FAbout) FAbout = new TFrmAbout(&Application);
  FAbout->ShowModal();
}

// ---- News -----------------------------------------------------------------------------------

void TMainCommandBars::HideNews() {
  // Only items that are showing are hidden, so repeated calls change nothing.
  for (TTBCustomItem* I : {static_cast<TTBCustomItem*>(lblLastPosts), static_cast<TTBCustomItem*>(lblLastPosts1),
                           static_cast<TTBCustomItem*>(btnRSSDropDown), static_cast<TTBCustomItem*>(btnRSSDropDown1)})
    if (I->Visible()) I->SetVisible(false);
}

// An empty feed hides the news. Otherwise at most 7 entries are kept, with their titles and links
// decoded from UTF-8, and both drop-downs are rebuilt. Each drop-down shows the first title on its
// button and lists one item for each kept entry. A copy of "Visit website" is added when the
// ribbon made one.
void TMainCommandBars::FillNewsMenus(const std::vector<TRSSFeedEntryRec>& Items) {
  if (Items.empty()) return HideNews();
  // Titles in captions have their ampersands doubled so they show as written.
  auto Amp = [](const std::wstring& S) { return StringReplace(S, L"&", L"&&", rfReplaceAll); };
  FNewsLinks.clear();
  for (size_t i = 0; i < Items.size() && i < 7; ++i)
    FNewsLinks.push_back({UTF8ToString(Items[i].Title), UTF8ToString(Items[i].Link)});
  auto HintOf = [&Items](size_t i) {
    return UTF8ToString(Items[i].Title) + L"\r\n" + UTF8ToString(Items[i].PubDate) + L"\r\n" +
           UTF8ToString(Items[i].Link);
  };
  for (TSpTBXSubmenuItem* B : {btnRSSDropDown, btnRSSDropDown1}) {
    B->Clear();
    // Entry 0 exists here because the empty feed returned above.
    B->SetCaption(Amp(FNewsLinks[0].first));
    B->SetHint(HintOf(0));
    for (size_t i = 0; i < FNewsLinks.size(); ++i) {
      auto* I = new TSpTBXItem(FForm);
      I->SetCaption(Amp(FNewsLinks[i].first));
      I->SetHint(HintOf(i));
      I->Tag = static_cast<int>(i);
      I->OnClick = [this, i](TObject*) { btnRSSDropDown1Click(static_cast<int>(i)); };
      B->Add(I);
    }
    if (!itVisitWebsite) continue;
    B->Add(new TSpTBXSeparatorItem(FForm));
    auto* Site = new TSpTBXItem(FForm);
    Site->SetCaption(itVisitWebsite->Caption());
    Site->SetHint(itVisitWebsite->Hint());
    Site->OnClick = itVisitWebsite->OnClick;
    Site->SetImageIndex(itVisitWebsite->ImageIndex());
    B->Add(Site);
  }
  for (TTBCustomItem* I : {static_cast<TTBCustomItem*>(lblLastPosts), static_cast<TTBCustomItem*>(lblLastPosts1),
                           static_cast<TTBCustomItem*>(btnRSSDropDown), static_cast<TTBCustomItem*>(btnRSSDropDown1)})
    I->SetVisible(true);
}

void TMainCommandBars::btnRSSDropDown1Click(int Index) {
  // An index from a menu that was filled for an earlier feed may be out of range, and then nothing
  // opens.
  if (Index < 0 || Index >= static_cast<int>(FNewsLinks.size())) return;
  // The feed comes from the network: only web links are opened, nothing the shell would run.
  const std::wstring& Link = FNewsLinks[Index].second;
  if (IsWebUrl(Link)) TFrmAbout::OpenExternal(Link);
}

// This runs again and again. With news turned off, the items are hidden. A fetch that has not
// started is started. While a fetch runs, an empty list is passed, which keeps the items hidden.
// Once it completes, the menus are filled one time, because a visible ribbon button means they are
// already filled. If the finished feed is empty, the items stay hidden.
void TMainCommandBars::NewsIdle() {
  if (!AutoUpdate::GetNewsRSS) return HideNews();
  TRSSFeedFetcher* F = TRSSFeedFetcher::RSSFetchInstance(UTF8Encode(AutoUpdateHooks().Address(L"QZWebSiteFeed")));
  const bool Completed = F->IsFetchCompleted();
  if (Completed || F->IsThreadRunning()) {
    if (!btnRSSDropDown1->Visible()) FillNewsMenus(Completed ? F->FeedItems() : TRSSFeedRec());
  } else {
    F->StartFetch();
  }
}
