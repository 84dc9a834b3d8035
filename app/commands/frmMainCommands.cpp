/*
 * Gives the main window its commands: an extension, made once per window through the registered
 * factory, that builds the docks, the global actions, the command bars, the tray menu and the
 * launcher bar in Attach, and then serves as the host the actions call back into. Frames are
 * wrapped lazily as action panes (PaneOf) and mapped back (FrameOf), so the actions work on panes
 * while the window keeps working on frames. Idle does the first-idle work and keeps the launcher
 * bar's drop target registered; Detach tears down what must go before the window's controls.
 * Favourites, viewer processes, the "New item" submenu, the history menus and the launcher bar's
 * drag and drop are handled here against the window's own state.
 */
#include "app/commands/frmMainCommands.h"

#include <algorithm>

#include "app/dialogs/Favorites.h"
#include "app/dialogs/options/QZOptionsUnit.h"
#include "viewer/frame/ViewerModes.h"
#include "app/update/uAutoUpdate.h"
#include "app/update/uAutoUpdateRules.h"
#include "app/panedispatch/uOperationBetweenFrames.h"
#include "panel/dialogs/frmDiskInfos.h"
#include "viewer/ipc/QZListerManager.h"

#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/common/StartupPhases.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/shellcmds/libShellNew.h"
#include "models/shellcmds/uAssocHandlerHelperSpTBX.h"
#include "models/shellcmds/uAssocHandlerManager.h"
#include "models/shellcmds/uAssocImageCollection.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "panel/navigation/clsQZHistorique.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXItem.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/dragdrop/DropPIDLSource.h"
#include "platform/ui/ImgList.h"

using namespace GlobalSettings;

// Returns false only when the clipboard cannot be opened or the data is not taken. The clipboard
// is emptied as soon as it opens, before the copy is made. The global block passes to the
// clipboard only when SetClipboardData succeeds, so it is freed here on every other path after
// allocation.
bool SetClipboardUnicodeText(HWND Owner, const std::wstring& Text) {
  if (!OpenClipboard(Owner)) return false;
  EmptyClipboard();
  // The terminating null is copied as well: "abc" gives (3 + 1) * 2 = 8 bytes.
  const size_t Bytes = (Text.size() + 1) * sizeof(wchar_t);
  HGLOBAL Mem = GlobalAlloc(GMEM_MOVEABLE, Bytes);
  bool Ok = false;
  if (Mem) {
    if (void* P = GlobalLock(Mem)) {
      memcpy(P, Text.c_str(), Bytes);
      GlobalUnlock(Mem);
      Ok = SetClipboardData(CF_UNICODETEXT, Mem) != nullptr;
    }
    if (!Ok) GlobalFree(Mem);
  }
  CloseClipboard();
  return Ok;
}

// Each main window made after this gets its own TMainCommands from the factory.
void RegisterMainWindowCommands() {
  RegisterMainWindowExtension([](TfrmMainGui& W) { return std::make_unique<TMainCommands>(W); });
}

TMainCommands::~TMainCommands() = default;

// One action pane per frame, made on first request and kept in FPanes, so asking twice for the
// same frame gives the same pane. A null frame gives null and adds nothing to the map. The pane's
// history-menu request is routed to PopupHistoryMenu.
TActionPane* TMainCommands::PaneOf(TFrame2* Frame) {
  if (!Frame) return nullptr;
  auto& P = FPanes[Frame];
  if (!P) {
    P = std::make_unique<TFrame2ActionPane>(Frame);
    P->OnHistoryMenu = [this](TFrame2* F) { PopupHistoryMenu(F); };
  }
  return P.get();
}

// A linear search over the panes made by PaneOf; a pane not made there gives null.
TFrame2* TMainCommands::FrameOf(TActionPane* Pane) const {
  for (const auto& [Frame, P] : FPanes)
    if (P.get() == Pane) return Frame;
  return nullptr;
}

// The order of building matters: the docks must exist before the command bars that receive FDocks,
// and the actions before the bars that take *FActions. Toolbar positions are loaded before the
// menu or ribbon is chosen, and the launcher bar is made only after the bars that hold tbAppBar.
void TMainCommands::Attach(TfrmMainGui& W) {
  auto NewDock = [&W](TWinControl* Parent, const wchar_t* Name, TTBDockPosition Pos) {
    auto* D = new TSpTBXDock(&W);
    D->SetName(Name);
    D->SetParent(Parent);
    D->SetPosition(Pos);
    return D;
  };
  FDocks.dckMain = W.dckTop;
  FDocks.dckFav = NewDock(&W, L"dckFav", dpTop);
  // The favourites dock starts right under the main dock. For example, with dckTop at Top 0 and
  // Height 50, dckFav gets Top 50.
  FDocks.dckFav->SetTop(W.dckTop->Top() + W.dckTop->Height());
  FDocks.dckCentrLeft = W.dckCentrLeft;
  FDocks.dckCentrCenter = W.dckCentrCenter;
  FDocks.dckCentrRight = W.dckCentrRight;
  // The four docks of each exploration pane go in the same order as TMainDocks::PaneLeft and
  // PaneRight: left, top, right, bottom.
  static const wchar_t* const LNames[4] = {L"dckLeftL", L"dckTopL", L"dckRightL", L"dckBottomL"};
  static const wchar_t* const RNames[4] = {L"dckLeftR", L"dckTopR", L"dckRightR", L"dckBottomR"};
  const TTBDockPosition Pos[4] = {dpLeft, dpTop, dpRight, dpBottom};
  for (int i = 0; i < 4; ++i) {
    FDocks.PaneLeft[i] = NewDock(W.LExploration, LNames[i], Pos[i]);
    FDocks.PaneRight[i] = NewDock(W.RExploration, RNames[i], Pos[i]);
  }
  FTools = std::make_unique<TMainTools>(W);
  FActions = std::make_unique<TMainActions>(&W, *this);
  W.AddActionList(FActions->AMGeneralActions());
  StartupPhase(L"  commands: docks, tools, actions");
  FBars = std::make_unique<TMainCommandBars>(&W, &W, FDocks, *FActions, *this);
  // A Top of -1 places the ribbon above the controls already at the top of the form.
  FBars->tcRibbon->SetTop(-1);
  StartupPhase(L"  commands: toolbars, menus, ribbon built");
  // The tray switches keep the window's own marks in step.
  for (TMainCommandId Id : {mcSendToTray, mcCloseToTray}) {
    TAction* A = FActions->Find(Id);
    auto Inner = A->OnExecute;
    A->OnExecute = [this, Inner](TObject* S) {
      Inner(S);
      FWindow.CloseToTray = General::PutInSysTrayOnClose;
    };
  }
  FBars->BuildTrayMenu([this](TObject*) { FWindow.RestoreFromTray(); },
                       [this](TObject*) { FWindow.ExitApplicationClick(nullptr); });
  W.TrayIcon1->PopupMenu = FBars->popTray;
  // Toolbars where the user left them, then the menu or ribbon as set.
  FBars->LoadToolbarPositions(IniFolder + L"QZToolBars.ini");
  StartupPhase(L"  commands: toolbar positions");
  // No tab is under the mouse, and Home (tab 1) is active, before the ribbon or the menu is first
  // shown.
  FBars->RibbonTabIndexUnderMouse = -1;
  FBars->SetActiveTabNumber(1);
  if (General::ShowOldToolbars)
    FBars->itSwitchToMenuUIClick();
  else
    FBars->itSwitchToRibbonUIClick();
  StartupPhase(L"  commands: ribbon or menu shown");
  // false: the bar is built from the favourites as loaded, so nothing is written back at start.
  FBars->TbFavTabsUpdate(false);
  CreateAppBar();
  StartupPhase(L"  commands: launcher bar");
  FBars->ApplyRibbonStartState();
  FActions->UpdateRibbonForFocusedPane();
  FBars->QZSkinFromDisk->OnClick = [this](TObject*) { FWindow.QZSkinFromDiskClick(); };
  // "Open item" lists the programs registered for the focused file when its drop-down opens.
  // The handler manager keeps its cache, and the names of its pictures in this collection, for
  // the whole process: the collection lives as long (a window's would be gone under the cache).
  static TImageCollection* const SharedAssocImages = new TImageCollection(nullptr);
  ImageCollectionAssocHandlers = SharedAssocImages;
  VirtImgLstAssocHandlers16 = new TVirtualImageList(&W);
  VirtImgLstAssocHandlers16->SetSize(ScaledPixel(16), ScaledPixel(16));
  VirtImgLstAssocHandlers16->ImageCollection = ImageCollectionAssocHandlers;
  // itSimpRibExecuteShell is declared as a plain item; the drop-down handler is attached only when
  // it is in fact a submenu.
  if (auto* Exec = dynamic_cast<TSpTBXSubmenuItem*>(FBars->itSimpRibExecuteShell))
    Exec->OnPopup = [this, Exec](TTBCustomItem*, bool) { AssocHandlersInitPopup(Exec); };
}

// The submenu is cleared on every opening, so a focus on nothing, or on a path that is not an
// existing file, leaves it empty. The helper is made on the first opening that has a file, with
// its labels set then; later language changes refresh those labels through LanguageChanged.
void TMainCommands::AssocHandlersInitPopup(TSpTBXSubmenuItem* Submenu) {
  Submenu->Clear();
  const std::wstring Path = FocusedFilePath();
  if (Path.empty() || !FileExists(Path)) return;
  // The handlers are looked up by extension: "C:\a\b.txt" asks for ".txt".
  const std::wstring Ext = ExtractFileExt(Path);
  TAssocHandlerManager::Instance().LoadHandlersAsync(Ext, nullptr, ImageCollectionAssocHandlers, true);
  if (!FAssocHandlersHelper) {
    FAssocHandlersHelper = std::make_unique<TAssocHandlerSpTBXHelper>(
        [this](TObject*, std::wstring& FilePath, bool& Abort) { BeforeExecuteHandler(FilePath, Abort); });
    AssocHandlersLabels();
  }
  FAssocHandlersHelper->PopulateSubMenuItem(Submenu, Ext, VirtImgLstAssocHandlers16, true, true);
}

std::wstring TMainCommands::FocusedFilePath() {
  TFrame2* F = FWindow.FocusedPane();
  return F ? F->QueryFocusedFilePath(false) : std::wstring();
}

// Runs just before a handler executes. It takes the focused file again, so the handler gets the
// current file rather than the one seen when the menu opened. It aborts when that path is empty or
// no longer exists.
void TMainCommands::BeforeExecuteHandler(std::wstring& FilePath, bool& Abort) {
  // The file may have gone (or the focus moved) since the menu opened.
  if (FWindow.FocusedPane()) FilePath = FocusedFilePath();
  Abort = FilePath.empty() || !FileExists(FilePath);
}

void TMainCommands::AssocHandlersLabels() {
  if (!FAssocHandlersHelper) return;
  FAssocHandlersHelper->MoreLabel = GetLangConstant(L"QZDriveMoreFav");
  FAssocHandlersHelper->OpenWithLabel = GetLangConstant(L"QZOpenWithMenu");
}

// The dialog lives in its own scope, so it is gone before the save. The favourites and the
// launcher bar are saved whenever the dialog closes, whatever the user did in it. Its bar-refresh
// callback does nothing while there are no bars.
void TMainCommands::ShowFavoritesManager(TFrame2* Pane) {
  if (!FWindow.MyQZFavList) return;
  {
    TfrmFavorites Dialog(nullptr, *FWindow.MyQZFavList);
    Dialog.CallingFrame = Pane;
    Dialog.TbFavTabsUpdate = [this](bool Save) {
      if (FBars) FBars->TbFavTabsUpdate(Save);
    };
    Dialog.ShowModal();
  }
  FWindow.SaveAll(saFavoritesAndAppBar);
}

// Each switch callback acts only when the other interface is the current one, so asking for the
// interface already shown does nothing. The dialog gets six view-mode captions per side and the
// selected one: index 5 when the thumb flow shows, otherwise the style clamped to 0..4 (a Style of
// 7 selects index 4).
void TMainCommands::ActPreferencesExecute() {
  TQZOptions D(nullptr);
  D.CallBackSwitchMenuToClassic = [this](TObject*) {
    if (FBars && !General::ShowOldToolbars) FBars->itSwitchToMenuUIClick();
  };
  D.CallBackSwitchMenuToRibbon = [this](TObject*) {
    if (FBars && General::ShowOldToolbars) FBars->itSwitchToRibbonUIClick();
  };
  D.CallBackApplySettings = [this](TObject*) { FWindow.GetUserSettings(true); };
  D.CallBackRefreshLists = [this](TObject*) { FWindow.QueryRefreshBothLists(); };
  for (const wchar_t* Side : {L"L", L"R"}) {
    // The side is chosen by the first character of the literal, "L" or "R".
    auto& List = *Side == L'L' ? D.ListDispLeft : D.ListDispRight;
    for (int i = 0; i < 6; ++i)
      List.push_back(FActions->Find(ViewModeCommand(i, *Side == L'L' ? atLeft : atRight))->Caption());
    const TPaneSettings& P = *Side == L'L' ? LeftPane : RightPane;
    const int Style = P.ThumbFlowVisible ? 5 : std::clamp(P.Style, 0, 4);
    (*Side == L'L' ? D.SelectedDisplayModeLeft : D.SelectedDisplayModeRight) = List[static_cast<size_t>(Style)];
  }
  // Every viewer mode from text to Sumatra, both ends included, in enum order.
  for (int m = vQZmodeText; m <= vQZmodeSumatra; ++m)
    D.ListViewerModes.push_back(ViewerModeCaption(static_cast<TQZViewerMode>(m)));
  D.FindAction = [this](const std::wstring& Name) { return FActions->Find(Name); };
  // The centre toolbar's actual visibility is written to the setting before the dialog reads it.
  if (FBars) General::CentralToolBarVisible = FBars->tbCenterActions->Visible();
  D.ShowModal();
}

void TMainCommands::LanguageChanged() { AssocHandlersLabels(); }

void TMainCommands::SkinsListChanged() {
  if (FBars) FBars->SpTBXSkinGroupItem1->Recreate();
}

// Filling "New item" and starting the thumb flow happen only on the first idle. The drop-target
// check runs on every idle and costs nothing while the bar's window is unchanged. The update check
// and the news wait until the splash is gone and the bars exist.
void TMainCommands::Idle(bool FirstIdle) {
  if (FirstIdle) {
    FillNewItemSubmenu();
    // The thumb flow of the last run, once the window shows: its view draws on a thread of its
    // own, which under Wine can block the showing of the window it lies in.
    StartThumbFlow();
  }
  RegisterAppBarDropTarget();
  // After the splash: the scheduled update check and the news menus.
  if (Splash || !FBars) return;
  if (AutoUpdate::Frequency != ufNever) ScheduleUpdateCheck(false);
  FBars->NewsIdle();
}

// The flying ribbon is closed and the drop target unregistered first; the launcher bar is released
// while tbAppBar still exists, because its buttons live on that toolbar.
void TMainCommands::Detach() {
  if (FBars && FBars->popFrmRibbon->Showing()) FBars->popFrmRibbon->ClosePopup();
  if (FDropPIDLTargetAppBar) FDropPIDLTargetAppBar->Unregister();
  FAppBar.reset();  // its buttons go while the toolbar is still there
}

// Only the window's two main frames affect the side commands; any other pane, or a call before the
// actions exist, changes nothing. Only the kinds listed in the switch act; every other kind is
// ignored.
void TMainCommands::PaneChanged(TFrame2* Pane, bool Left, TPropertyChanged Kind, bool Value) {
  if (!FActions) return;
  const bool Main = Pane && (Pane == FWindow.Frame21 || Pane == FWindow.Frame22);
  if (!Main) return;  // the per-side kinds count only for the two main panes
  const TActionTarget Side = Left ? atLeft : atRight;
  switch (Kind) {
    case pcBackWard: FActions->Find(Left ? mcBackwardL : mcBackwardR)->SetEnabled(Value); break;
    case pcForward: FActions->Find(Left ? mcForwardL : mcForwardR)->SetEnabled(Value); break;
    // The report view checks view mode 0 and the thumbnail view checks mode 4; any other view mode
    // leaves the checks as they are.
    case pcViewStyleWithThumb:
      if (Pane->ViewMode() == vmReport) FActions->Find(ViewModeCommand(0, Side))->SetChecked(true);
      if (Pane->ViewMode() == vmThumbs) FActions->Find(ViewModeCommand(4, Side))->SetChecked(true);
      break;
    case pcPathChanged: {
      // "Go to root" and "Go up" of that side: not at the Desktop.
      const bool NotDesktop = Pane->FullPIDL() && !ILIsEqual(Pane->FullPIDL(), DesktopPIDL);
      FActions->Find(Left ? mcGotoRootL : mcGotoRootR)->SetEnabled(NotDesktop);
      FActions->Find(Left ? mcGoUpDirL : mcGoUpDirR)->SetEnabled(NotDesktop);
      break;
    }
    default: break;
  }
}

void TMainCommands::EnableKeyShortcuts() {
  if (FActions) FActions->EnableKeyShortcuts();
}
void TMainCommands::DisableKeyShortcuts() {
  if (FActions) FActions->DisableKeyShortcuts();
}
void TMainCommands::UpdateRibbonForFocusedPane() {
  if (FActions) FActions->UpdateRibbonForFocusedPane();
}
void TMainCommands::UpdateItemCapabilities(TFrame2* Pane) {
  if (FActions && Pane) FActions->UpdateItemCapabilities(PaneOf(Pane));
}
// The check marks are set first and then every switch's handler runs, so each handler applies the
// state just written. At start (bUpdate false) the folder tabs take their saved position and the
// view modes are left alone. When options are applied (bUpdate true) the view modes are executed
// again.
void TMainCommands::GetUserSettings(bool bUpdate) {
  if (!FActions) return;
  FActions->SyncToggles();
  // The pane toolbars and the centre toolbar show as the settings say, at start and when the
  // options are applied (the options dialog writes these keys, not the toolbars).
  FActions->Find(mcShowLListTB)->SetChecked(Files::ShowListToolbar);
  FActions->Find(mcShowRListTB)->SetChecked(Files::ShowListToolbar);
  FActions->Find(mcShowHideCentreBar)->SetChecked(General::CentralToolBarVisible);
  // The switches of both panes take the settings' values (their handlers apply them).
  for (TMainCommandId Id : {mcShowHideHiddenItems, mcSortFolder, mcSortWithLogicalOrder, mcShowLListTB, mcShowRListTB,
                            mcShowHideCentreBar}) {
    TAction* A = FActions->Find(Id);
    // Calling the handler directly runs it without going through the action's own Execute.
    if (A->OnExecute) A->OnExecute(A);
  }
  if (!bUpdate) {
    // The folder tabs where the last run left them.
    for (TFrame2* F : {FWindow.Frame21, FWindow.Frame22})
      if (F) PaneOf(F)->SetTabFolderPositionBottom(General::DisplayFolderTabAtBottom);
    return;
  }
  // Options applied: the view modes again, the thumb flow first.
  for (auto [P, Side] : {std::pair{&LeftPane, atLeft}, std::pair{&RightPane, atRight}}) {
    if (P->ThumbFlowVisible) {
      FActions->Find(ViewModeCommand(5, Side))->Execute();
    } else if (P->Style >= 0 && P->Style <= 4) {
      FActions->Find(ViewModeCommand(P->Style, Side))->Execute();
    }
  }
}

// The flow checks go back into the settings, so the next start's StartThumbFlow reopens the flows
// that were open.
void TMainCommands::SetUserSettings() {
  if (!FActions) return;
  LeftPane.ThumbFlowVisible = FActions->Find(mcFlowL)->Checked();
  RightPane.ThumbFlowVisible = FActions->Find(mcFlowR)->Checked();
  // Hidden or shown by its own command since: the next start shows it so.
  if (FBars) General::CentralToolBarVisible = FBars->tbCenterActions->Visible();
}
// The launcher bar is written only when the flags include everything or favourites. The toolbar
// positions are written on every call, and a failure there is swallowed.
void TMainCommands::SaveAll(std::uint32_t Flags) {
  // The favourites are the window's; the launcher bar shares their file and their flag.
  if (FAppBar && (Flags & (saEverything | saFavoritesAndAppBar))) FAppBar->SaveToIni();
  // The toolbar positions go with every save, whatever it stores.
  if (FBars) {
    try {
      FBars->SaveToolbarPositions(IniFolder + L"QZToolBars.ini");
    } catch (...) {
      // An unwritable file keeps the old positions; the rest of the save goes on.
    }
  }
}

// Only paths that begin with a drive letter open the dialog: "d:\x" shows drive 'D'. UNC and
// namespace paths do nothing.
void TMainCommands::ShowDiskInfos(TFrame2* Pane) {
  if (!Pane) return;
  std::wstring Path = Pane->FPath;
  if (Path.size() >= 2 && Path[1] == L':') ShowDiskInfos(static_cast<wchar_t>(std::towupper(Path[0])));
}

void TMainCommands::ShowDiskInfos(wchar_t Drive) {
  // Made per request and freed when closed.
  TDiskInfos Dialog(&FWindow);
  Dialog.DiskToAnalyse = static_cast<std::uint8_t>(Drive);
  Dialog.Populate();
  Dialog.ShowModal();
}

// The pane is the one that holds the keyboard focus now: a key or click that comes right after a
// click into the other pane (before the window was idle again) acts there, not on the last one.
TActionPane* TMainCommands::Focused() { return PaneOf(FWindow.FocusedPane()); }
// After this call a pane always counts as focused, the left one by default.
void TMainCommands::FocusLeftWhenNone() {
  if (!FWindow.FrmLVFocused) FWindow.FrmLVFocused = FWindow.Frame21;
}
TActionPane* TMainCommands::Left() { return PaneOf(FWindow.Frame21); }
TActionPane* TMainCommands::Right() { return PaneOf(FWindow.Frame22); }
// The focus is tracked first, so "opposite" is taken against the pane focused now.
TActionPane* TMainCommands::Opposite() {
  FWindow.TrackFocusedPane();
  return PaneOf(FWindow.GetOppositeFrame());
}

// True when that side's tab control shows its exploration page rather than another page.
bool TMainCommands::ExplorationSelected(bool L) {
  TSpTBXTabControl* C = L ? FWindow.PCLeft : FWindow.PcRight;
  return C->ActivePage() == (L ? FWindow.LExploration : FWindow.RExploration);
}

void TMainCommands::OperationBetweenFrames(TOperationBetweenFrames Operation, TActionPane* Source, TActionPane* Target,
                                           bool SrcIsParentFolder) {
  // Unknown panes become null frames in the call.
  QueryOperationBetweenFrames(FrameOf(Source), FrameOf(Target), Operation, SrcIsParentFolder);
}

void TMainCommands::BeforeDelete(TActionPane* Pane) {
  if (TFrame2* F = FrameOf(Pane)) FWindow.PaneChanged(F, pcBeforeDelete, true);
}

void TMainCommands::RefreshBoth() { FWindow.QueryRefreshBothLists(); }
void TMainCommands::RunWindowWork(const TMainActionDef& Row) {
  if (Row.Work.Window) Row.Work.Window(*this);
}

bool TMainCommands::WindowWorkAvailable(const TMainActionDef& Row) { return Row.Work.Window != nullptr; }

// Each minimum is at least 20 pixels: a constraint of 0 gives 20.
void TMainCommands::PaneWidths(int& L, int& R, int& MinL, int& MinR) {
  L = FWindow.PCLeft->Width();
  R = FWindow.PcRight->Width();
  MinL = std::max(FWindow.PCLeft->Constraints().MinWidth, 20);
  MinR = std::max(FWindow.PcRight->Constraints().MinWidth, 20);
}

void TMainCommands::SetLeftPaneWidth(int Width) { FWindow.PCLeft->SetWidth(Width); }

void TMainCommands::SetToolbarVisible(const std::wstring& Name, bool Visible) {
  if (TSpTBXToolbar* T = FBars ? FBars->ToolbarByName(Name) : nullptr) T->SetVisible(Visible);
}

bool TMainCommands::ToolbarVisible(const std::wstring& Name) {
  TSpTBXToolbar* T = FBars ? FBars->ToolbarByName(Name) : nullptr;
  return T && T->Visible();
}

void TMainCommands::ShowMessageConstant(const std::wstring& Constant, UINT Flags) {
  ShowTaskMessageBox(GetLangConstant(Constant), Flags);
}

void TMainCommands::ThemeChanged() { SkinManager().BroadcastSkinChange(); }
void TMainCommands::Terminate() { Application.Terminate(); }
HWND TMainCommands::WindowHandle() { return FWindow.Handle(); }
// GetKeyState is negative while the key is down.
bool TMainCommands::ShiftHeld() { return GetKeyState(VK_SHIFT) < 0; }
void TMainCommands::Beep(UINT Type) { MessageBeep(Type); }
bool TMainCommands::FlyingRibbonShowing() { return FBars && FBars->popFrmRibbon->Showing(); }
void TMainCommands::CloseFlyingRibbon() {
  if (FBars) FBars->popFrmRibbon->ClosePopup();
}
void TMainCommands::SetClipboardText(const std::wstring& Text) { SetClipboardUnicodeText(FWindow.Handle(), Text); }

// ---- Favourites ---------------------------------------------------------------------------------

std::vector<TFavoriteInfo> TMainCommands::Favorites() {
  // One entry per favourite (alias, hint) in list order; empty when there is no list.
  std::vector<TFavoriteInfo> R;
  if (TQZFavList* L = FWindow.MyQZFavList.get())
    for (int i = 0; i < L->Count(); ++i) R.push_back({L->GetAlias(i), L->GetHint(i)});
  return R;
}

PIDLIST_ABSOLUTE TMainCommands::FavoritePIDL(int Index) {
  TQZFavList* L = FWindow.MyQZFavList.get();
  return L ? L->GetPIDL(Index) : nullptr;
}

// With no list, the order counts as ascending.
bool TMainCommands::FavoritesSortedAscending() {
  TQZFavList* L = FWindow.MyQZFavList.get();
  return !L || L->SortOrder() == soAscending;
}

void TMainCommands::SaveFavoritesAndAppBar() { FWindow.SaveAll(saFavoritesAndAppBar); }

void TMainCommands::SetFavoritesVisible(bool Visible) {
  if (FWindow.MyQZFavList) FWindow.MyQZFavList->Visible = Visible;
}

// A count of 1 after adding means the list was empty before. In that case a hidden bar is shown
// and its command checked. The bar is rebuilt and saved on every call.
void TMainCommands::FavoritesAdded() {
  // The first favourite shows a hidden bar.
  if (FWindow.MyQZFavList && FWindow.MyQZFavList->Count() == 1 && !ToolbarVisible(L"tbFavTabs")) {
    SetFavoritesVisible(true);
    SetToolbarVisible(L"tbFavTabs", true);
    if (FActions) FActions->Find(mcShowHideFavtab)->SetChecked(true);
  }
  if (FBars) FBars->TbFavTabsUpdate(true);
}

// Every change sorts the list before the bar is rebuilt and saved, so the bar follows the current
// sort order.
void TMainCommands::FavoritesChanged(TQZFavList& List) {
  List.SortList();
  FBars->TbFavTabsUpdate(true);
}

void TMainCommands::FavoriteOpen() {
  // PopUpFav's Tag holds the index of the favourite the context menu was opened on.
  if (FWindow.MyQZFavList && FBars) FBars->TbFavTabsClick(static_cast<int>(FBars->PopUpFav->Tag));
}

void TMainCommands::FavoritesInvertSort() {
  TQZFavList* L = FWindow.MyQZFavList.get();
  if (!L || !FBars) return;
  L->SetSortOrder(L->SortOrder() == soAscending ? soDescending : soAscending);
  FavoritesChanged(*L);
}

void TMainCommands::FavoritesAddPathOf(bool Left) {
  TQZFavList* L = FWindow.MyQZFavList.get();
  TFrame2* F = Left ? FWindow.Frame21 : FWindow.Frame22;
  // Adds the pane's current folder with an empty alias and hint; a pane without a PIDL adds
  // nothing.
  if (!L || !FBars || !F || !F->FullPIDL()) return;
  L->AddFav(F->FullPIDL(), std::wstring(), std::wstring());
  FavoritesChanged(*L);
}

void TMainCommands::FavoriteRemove() {
  TQZFavList* L = FWindow.MyQZFavList.get();
  if (!L || !FBars) return;
  const int Index = static_cast<int>(FBars->PopUpFav->Tag);
  // A Tag outside the list, such as -1, removes nothing.
  if (Index < 0 || Index >= L->Count()) return;
  L->DeleteFavItem(Index);
  FavoritesChanged(*L);
}

void TMainCommands::FavoritesRemoveAll() {
  TQZFavList* L = FWindow.MyQZFavList.get();
  if (!L || !FBars) return;
  // Deleting from the last index down keeps the lower indices valid while the list shrinks.
  for (int i = L->Count() - 1; i >= 0; --i) L->DeleteFavItem(i);
  FavoritesChanged(*L);
}

void TMainCommands::FavoritesRemoveUnavailable() {
  TQZFavList* L = FWindow.MyQZFavList.get();
  if (!L || !FBars) return;
  // Walks from the end, as above. A favourite is dropped when its PIDL is missing or its path is
  // not available.
  for (int i = L->Count() - 1; i >= 0; --i) {
    TPIDL P(L->GetPIDL(i));
    const bool Available = P && IsPIDLPathAvailable(P.get());
    P.reset();
    if (!Available) L->DeleteFavItem(i);
  }
  FavoritesChanged(*L);
}

// Runs the flow command of each side whose setting says the flow was visible.
void TMainCommands::StartThumbFlow() {
  if (!FActions) return;
  if (LeftPane.ThumbFlowVisible) FActions->Find(mcFlowL)->Execute();
  if (RightPane.ThumbFlowVisible) FActions->Find(mcFlowR)->Execute();
}

void TMainCommands::Escape() { FWindow.ActEscapeExecute(); }

void TMainCommands::QuickView(TObject* Sender) { FWindow.ActQuickViewExecute(Sender); }

// ---- Viewer processes -------------------------------------------------------------------------

std::vector<TViewerInfo> TMainCommands::Viewers() {
  // Without a viewer manager the list is empty. Each entry keeps the process index, which
  // ShowViewer expects back.
  std::vector<TViewerInfo> List;
  if (!ListerManagerExists()) return List;
  TQZListerManager& M = FWindow.Viewers();
  for (int i = 0; i < static_cast<int>(M.ProcessList().size()); ++i) {
    const TIPCProcess& P = *M.ProcessList()[static_cast<size_t>(i)];
    TViewerInfo V;
    V.Title = M.GetProcessMainformTitle(i);
    V.FirstFile = P.FileList.empty() ? std::wstring() : P.FileList.front();
    V.Index = i;
    V.Embedded = M.IsProcessEmbedded(i);
    List.push_back(std::move(V));
  }
  return List;
}

// The viewers menu is rebuilt even when there is no manager.
void TMainCommands::CloseViewersButEmbedded() {
  if (ListerManagerExists()) FWindow.Viewers().ClearButEmbedded();
  ViewersChanged();
}

// An index out of range, a null handle or a window that no longer exists does nothing; a minimised
// viewer is restored before it is brought to the front.
void TMainCommands::ShowViewer(int Index) {
  if (!ListerManagerExists()) return;
  const auto& List = FWindow.Viewers().ProcessList();
  if (Index < 0 || Index >= static_cast<int>(List.size())) return;
  if (HWND W = List[static_cast<size_t>(Index)]->ProcessMainformHandle; W && IsWindow(W)) {
    if (IsIconic(W)) ShowWindow(W, SW_RESTORE);
    SetForegroundWindow(W);
  }
}

void TMainCommands::ViewersChanged() {
  if (FBars && FBars->itViewers) FBars->FillViewersMenu(FBars->itViewers);
}

void TMainCommands::HashTool(TFrame2*) {
  if (TAction* A = FActions ? FActions->Find(mcHash) : nullptr) A->Execute();
}

// ---- "New item" -------------------------------------------------------------------------------

void TMainCommands::FillNewItemSubmenu() {
  // The templates are loaded once. The menu always starts with file, folder and shortcut; a
  // separator follows only when templates exist, then each template captioned by its file type, or
  // by its extension when the type is empty, with its index as Tag.
  if (!FBars) return;
  if (!ShellNewTemplatesLoaded) LoadShellNewTemplates();
  TTBCustomItem* Menu = FBars->itNewItem;
  Menu->Clear();
  auto Add = [&](const std::wstring& Caption, int Tag) {
    // The separator tag only adds a separator and gets no click handler.
    if (Tag == ShellNewTagSeparator) {
      Menu->Add(new TSpTBXSeparatorItem(&FWindow));
      return;
    }
    auto* It = new TSpTBXItem(&FWindow);
    It->SetCaption(Caption);
    It->Tag = Tag;
    It->OnClick = [this, Tag](TObject*) { ShellNewFileClick(Tag); };
    Menu->Add(It);
  };
  Add(GetLangConstant(L"QZCommSimpleFile"), ShellNewTagFile);
  Add(GetLangConstant(L"QZCommFolder"), ShellNewTagFolder);
  Add(GetLangConstant(L"QZCommShortcut"), ShellNewTagShortcut);
  if (!ShellNewTemplates.empty()) Add(std::wstring(), ShellNewTagSeparator);
  for (size_t i = 0; i < ShellNewTemplates.size(); ++i)
    Add(ShellNewTemplates[i].FileType.empty() ? ShellNewTemplates[i].Extension : ShellNewTemplates[i].FileType,
        static_cast<int>(i));
}

// Does nothing without a focused pane or while that pane is in search mode.
void TMainCommands::ShellNewFileClick(int Tag) {
  TFrame2* F = FWindow.FocusedPane();
  if (!F || F->FSearchMode) return;
  // The pane's own "New" menu does the same: the create-item dialog for that kind of item.
  if (F->OnQueryShellNew) F->OnQueryShellNew(F, Tag);
}

// ---- History menus ----------------------------------------------------------------------------

void TMainCommands::FillHistoryMenu(TTBCustomItem* Item, int Mode, bool Back) {
  // Mode 0 and 1 list the whole history of the left or right pane, with the current path checked,
  // and store the mode in Item's Tag. Mode 2 and 3 list the back (Back true) or forward entries of
  // that pane. For example, Mode 3 with Back false lists the right pane's forward entries.
  const bool Left = Mode == 0 || Mode == 2;
  TFrame2* F = Left ? FWindow.Frame21 : FWindow.Frame22;
  if (!F || !F->clsHistorique) return;
  HCURSOR Old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  std::unique_ptr<TStringList> List = std::make_unique<TStringList>();
  std::wstring Current;
  if (Mode <= 1) {
    F->clsHistorique->GetHistoryItems(List);
    Current = F->FPath;
    Item->Tag = Mode;
  } else if (Back) {
    F->clsHistorique->GetPreviousItems(List);
  } else {
    F->clsHistorique->GetNextItems(List);
  }
  Item->Clear();
  for (int i = 0; List && i < List->Count(); ++i) {
    const std::wstring Entry = List->Strings(i);
    std::wstring Text = Entry;
    int Number = 0;
    // An entry that does not parse keeps its whole text and gets number 0.
    if (!ParseHistoryItem(Entry, Text, Number)) Number = 0;
    // "&" is doubled so a path such as "A&B" shows as written rather than marking a shortcut key.
    auto Amp = [](const std::wstring& T) { return StringReplace(T, L"&", L"&&", rfReplaceAll); };
    std::wstring Caption = Amp(Text);
    // Namespace entries ("::{...") show their display name when it resolves; the hint keeps the
    // raw text.
    if (StartsText(L"::{", Text)) {
      if (TPIDL P{PathToPIDL(FWindow.Handle(), Text)}) {
        std::wstring Name;
        GetPIDLDisplayName(P.get(), Name);
        P.reset();
        if (!Name.empty()) Caption = Amp(Name);
      }
    }
    auto* It = new TSpTBXItem(&FWindow);
    It->SetHint(Amp(Text));
    It->SetCaption(Caption);
    // Current stays empty in modes 2 and 3, so nothing is checked there.
    It->SetChecked(!Current.empty() && SameText(Entry, Current));
    It->Tag = Number;
    if (Mode <= 1)
      It->OnClick = [F, Text](TObject*) { F->PopUpHistoryClick(Text); };
    else
      It->OnClick = [F, Text, Number](TObject*) { F->PrevClick(Text, Number); };
    Item->Add(It);
  }
  SetCursor(Old);
}

// Only the two main frames get the menu. The popup is made once, owned by the window, and refilled
// before every showing.
void TMainCommands::PopupHistoryMenu(TFrame2* Frame) {
  if (!Frame || (Frame != FWindow.Frame21 && Frame != FWindow.Frame22)) return;
  if (!FHistoryPopup) {
    FHistoryPopup = new TSpTBXPopupMenu(&FWindow);
    FHistoryPopup->SetName(L"popHistory");
  }
  FillHistoryMenu(FHistoryPopup->Items(), Frame == FWindow.Frame21 ? 0 : 1, false);
  // Below the breadcrumb bar, at its left edge.
  TWinControl* Bar = Frame->pnlCrumbBar;
  // Without a handle for the breadcrumb bar, the menu opens at the screen origin.
  POINT P{0, 0};
  if (Bar && Bar->HandleAllocated()) {
    P.y = Bar->Height();
    ClientToScreen(Bar->Handle(), &P);
  }
  FHistoryPopup->Popup(P.x, P.y);
}

// ---------------------------------------------------------------------------------------------
// The launcher bar

void TMainCommands::CreateAppBar() {
  // Every bar handler used here expects FBars and FActions built already, which Attach ensures.
  TSpTBXToolbar* Bar = FBars->tbAppBar;
  FDropPIDLTargetAppBar = std::make_unique<TDropComboTarget>();
  FDropPIDLTargetAppBar->OnDragOver = [this](TDropComboTarget* T, TShiftState Shift, POINT P, int& Effect) {
    // Drag-over only needs the effect; the index worked out for the hovered item is thrown away.
    int Index = -1;
    DropPIDLTargetAppBarDragOver(Shift, P, Effect, Index);
    (void)T;
  };
  FDropPIDLTargetAppBar->OnLeave = [this](TDropComboTarget*) { FBars->tbAppBar->SetHotItem(nullptr); };
  FDropPIDLTargetAppBar->OnDrop = [this](TDropComboTarget* T, TShiftState Shift, POINT P, int& Effect) {
    DropPIDLTargetAppBarDrop(*T, Shift, P, Effect);
  };
  // The drop target is registered at the first idle, once the toolbar's window is there for good
  // (the idle step registers it again whenever that window is made anew).
  FAppBar = std::make_unique<TAppBar>(Bar);
  FAppBar->IniPath = IniFolder + L"QZFavorites.ini";
  FAppBar->IniSection = L"AppBar";
  FAppBar->OnFolderToBrowse = [this](TObject*, PItemIDList Folder, PItemIDList Preselect) {
    AppBarFolderToBrowse(Folder, Preselect);
  };
  FAppBar->OnAppBarNeedsSelectedFiles = [this](TObject*, TDropPIDLSource*& Source) {
    AppBarNeedsSelectedFiles(Source);
  };
  FAppBarMenu = std::make_unique<TAppBarMenu>(&FWindow, FActions->Find(mcDisplayAppBarWithBigIcons));
  FAppBar->OnContextPopup = [this](TObject*, POINT P, bool& Handled) {
    FAppBarMenu->TBXBarContextPopup(*FAppBar, P, Handled);
  };
  FAppBar->LoadFromIni();
  if (General::DisplayAppBarWithBigIcons) LauncherBigIcons(true);
}

// Registers again only when the toolbar's window is new. The handle is stored only when
// registration succeeds, so a failed attempt is retried at the next idle.
void TMainCommands::RegisterAppBarDropTarget() {
  if (!FDropPIDLTargetAppBar || !FBars) return;
  HWND H = FBars->tbAppBar->HandleAllocated() ? FBars->tbAppBar->Handle() : nullptr;
  if (!H || H == DropPIDLTargetAppBarHandle) return;
  FDropPIDLTargetAppBar->Unregister();
  if (FDropPIDLTargetAppBar->Register(H)) DropPIDLTargetAppBarHandle = H;
}

// Switches the bar between the large and small image lists and saves the choice with the bar.
void TMainCommands::LauncherBigIcons(bool Big) {
  if (!FAppBar) return;
  FBars->tbAppBar->SetImages(Big ? FAppBar->ImageListLarge() : FAppBar->ImageList());
  FAppBar->SaveToIni();
}

// Folders from the bar open in the focused pane, unless that pane is in search mode.
void TMainCommands::AppBarFolderToBrowse(PItemIDList Folder, PItemIDList Preselect) {
  TActionPane* P = Focused();
  if (P && !P->SearchMode() && Folder) P->BrowseTo(Folder, Preselect);
}

// The PIDLs are built relative to the folder of the first selected file, and files outside that
// folder are skipped. Owned keeps each full PIDL alive because ILFindChild returns a pointer into
// it.
void TMainCommands::AppBarNeedsSelectedFiles(TDropPIDLSource*& Source) {
  TFrame2* F = FWindow.FocusedPane();
  if (!Source || !F || !F->MyFrmLVControler) return;
  // The focused pane's selection as real files, offered by the bar's source (no drag runs).
  std::unique_ptr<TStringList> Files = F->MyFrmLVControler->ForceSelectionToRealShellAndReturnList(true, true, false);
  if (!Files || Files->Count() == 0) return;
  TPIDL Folder(PathToPIDL(nullptr, ExtractFilePath(Files->Strings(0))));
  if (!Folder) return;
  TPIDLList Owned;
  std::vector<LPCITEMIDLIST> Children;
  for (int i = 0; i < Files->Count(); ++i) {
    TPIDL Full(PathToPIDL(nullptr, Files->Strings(i)));
    if (!Full || !ILIsParent(Folder.get(), Full.get(), TRUE)) continue;
    Children.push_back(ILFindChild(Folder.get(), Full.get()));
    Owned.List.push_back(Full.release());
  }
  if (!Children.empty()) Source->SetPIDLs(Folder.get(), Children);
}

// Over free space the effect is link: the items would become new buttons. Over an item, only an
// item with Tag 1 can accept the drop, and only when its record has no full PIDL or its shell
// folder accepts a drop; it then copies, or moves with Shift held. Every other item gives no
// effect.
void TMainCommands::DropPIDLTargetAppBarDragOver(TShiftState Shift, POINT Point, int& Effect, int& Index) {
  Index = -1;
  Effect = DROPEFFECT_NONE;
  TSpTBXToolbar* Bar = FBars->tbAppBar;
  TTBCustomItem* It = Bar->ItemAtPos(Point.x, Point.y);
  if (!It) {
    Bar->SetHotItem(nullptr);
    Effect = DROPEFFECT_LINK;  // free space: add the items as buttons
  } else {
    Bar->SetHotItem(It);
    Index = Bar->Items()->IndexOf(It);
    if (It->Tag == 1 && FAppBar && Index >= 0 && Index < FAppBar->Count()) {
      const TRecAppBar& R = *FAppBar->Items(Index);
      if (!R.FullPidl || IsChildDropTarget(R.ShellFolder.get(), R.SimplePIDL))
        Effect = (Shift & ssShift) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    }
  }
}

// The drag-over test runs again to get the effect and the item under the point. An effect of none
// ends the drop.
void TMainCommands::DropPIDLTargetAppBarDrop(TDropComboTarget& Target, TShiftState Shift, POINT Point, int& Effect) {
  int Index = -1;
  DropPIDLTargetAppBarDragOver(Shift, Point, Effect, Index);
  FBars->tbAppBar->SetHotItem(nullptr);
  if (Effect == DROPEFFECT_NONE || !FAppBar) return;
  TPIDLList Dropped;  // the dropped items' PIDLs, freed when done
  std::vector<PItemIDList>& PIDLs = Dropped.List;
  // The PIDLs are read from index 1 on; the entry at index 0 is not added.
  for (int i = 1; i < Target.PIDLCount(); ++i)
    if (PItemIDList P = Target.AbsolutePIDL(i)) PIDLs.push_back(P);
  TSpTBXToolbar* Bar = FBars->tbAppBar;
  auto Position = [Bar](int X, int Y) { return Bar->Items()->IndexOf(Bar->ItemAtPos(X, Y)); };
  if (Index == -1) {
    // Dropped items keep their order. With At 2, three items go to positions 2, 3 and 4; At -1
    // appends them all.
    const int At = AppBarDropInsertIndex(Point, FAppBar->Count(),
                                         [&](int X, int Y) { return Bar->ItemAtPos(X, Y) ? Position(X, Y) : -1; });
    for (std::size_t i = 0; i < PIDLs.size(); ++i) {
      if (At == -1)
        FAppBar->AppendAppToBar(PIDLs[i], true);
      else
        FAppBar->InsertIntoBar(PIDLs[i], At + static_cast<int>(i));
    }
    FAppBar->SaveToIni();
  } else if (Index < FAppBar->Count() && FAppBar->Items(Index)->IsSeparator()) {
    for (std::size_t i = 0; i < PIDLs.size(); ++i) FAppBar->InsertIntoBar(PIDLs[i], Index + static_cast<int>(i));
    FAppBar->SaveToIni();
  } else if (Index < FAppBar->Count()) {
    PItemIDList Folder = FAppBar->ExecuteAppWithParams(Index, PIDLs, Effect, Target.DataObject());
    TFrame2* Left = FWindow.Frame21;
    if (Folder && Left && Left->MyFrmLVControler) {
      const TOperationBetweenFrames Op = Effect == DROPEFFECT_COPY   ? opCopy
                                         : Effect == DROPEFFECT_MOVE ? opMoveRename
                                         : Effect == DROPEFFECT_LINK ? opLink
                                                                     : opNone;
      if (Op != opNone)
        if (TIShellFolderList* M = Left->MyFrmLVControler->ModelInUseForThisFS())
          M->LaunchFileOperation(
              Folder, [Left](TObject* S) { Left->FileOpCreated(S); }, [Left](TObject* S) { Left->FileOpLaunched(S); },
              [Left](TObject* S) { Left->FileOpDestroyed(S); }, PIDLs, Op, Shift, true, false);
    }
  }
  // The focused pane is told that a file operation was launched after every drop that had an
  // effect.
  if (TFrame2* F = FWindow.FrmLVFocused) F->FileOpLaunched(nullptr);
}
