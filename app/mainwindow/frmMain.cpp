// The main window: start-up and shutdown, window messages, idle work and application events, and
// the glue between the panes (see the header). The settings it applies and takes back are in
// frmMainSettings.cpp.
#include "app/mainwindow/frmMain.h"
#include "viewer/ipc/QZListerManager.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "app/entry/ProgramMainBlock.h"
#include "app/entry/UHandleNonCMDParams.h"
#include "app/entry/USingleInst.h"
#include "app/mainwindow/ShowPaintTrace.h"
#include "app/mainwindow/SplashForm.h"
#include "app/mainwindow/StartupWarmUp.h"
#include "app/mainwindow/rules/frmMainRules.h"
#include "foundation/shell/CEVersionInfo.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/common/StartupPhases.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/DKLangController.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/thumbs/clsQZXPluginManagment.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/uDarkStyle.h"
#include "foundation/ui/uQZImages.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "foundation/ui/uTextScaleMonitor.h"
#include "models/controller/frmLVControler.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "models/views/frmLVSyncs.h"
#include "panel/navigation/QZCrumbBar.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/TextExtent.h"

TSplash* Splash = nullptr;
TfrmMainGui* frmMainGui = nullptr;

namespace {
// Whether a pane shows what it was sent to: a folder of the shell, or an FTP site (which has no
// shell folder of its own).
bool PaneOpened(TFrame2* Pane) {
  if (Pane->FullPIDL()) return true;
  TFrmLVControler* C = Pane->MyFrmLVControler;
  return C && C->ModelInUseForNonWinFSFTP() && C->ModelInUse() == C->ModelInUseForNonWinFSFTP();
}

std::vector<TMainWindowExtensionFactory>& ExtensionFactories() {
  static std::vector<TMainWindowExtensionFactory> F;
  return F;
}

TPanel* NewBarPanel(TComponent* Owner, TWinControl* Parent, TAlign Align) {
  auto* P = new TPanel(Owner);
  P->SetParent(Parent);
  P->SetAlign(Align);
  P->SetBevelOuter(bvNone);
  return P;
}

TSpTBXDock* NewDock(TComponent* Owner, TWinControl* Parent, TTBDockPosition Position, const wchar_t* Name) {
  auto* D = new TSpTBXDock(Owner);
  D->SetName(Name);
  D->SetParent(Parent);
  D->SetPosition(Position);
  return D;
}

bool ShowsSearchSheet(TSpTBXTabControl* Side) {
  TSpTBXTabSheet* A = Side->ActivePage();
  return A && A->Name() == Side->Name() + L"_QZSearch";
}

// The pane (a TFrame2 of this window) that holds a window, or null.
TFrame2* PaneOfWindow(HWND Wnd) {
  for (TControl* C = Wnd ? FindControlAncestor(Wnd) : nullptr; C; C = C->Parent())
    if (auto* F = dynamic_cast<TFrame2*>(C)) return F;
  return nullptr;
}

}  // namespace

TFrame2* FirstPaneOn(TWinControl* Sheet) {
  for (int i = 0; Sheet && i < Sheet->ControlCount(); ++i)
    if (auto* F = dynamic_cast<TFrame2*>(Sheet->Controls(i))) return F;
  return nullptr;
}

bool FocusPaneList(TFrame2* Pane) {
  if (!Pane) return false;
  TWinControl* L = Pane->frmLVSyncsManager1->CurrentListView();
  if (!L || !ControlCanFocus(L)) return false;
  L->SetFocus();
  return true;
}

void RegisterMainWindowExtension(TMainWindowExtensionFactory Factory) {
  ExtensionFactories().push_back(std::move(Factory));
}

// ---- Start-up -------------------------------------------------------------------------------

TfrmMainGui::TfrmMainGui(TComponent* AOwner) : TForm(AOwner, WindowLater) {
  // The window class name comes from the single-instance object (what a second start looks for):
  // the window is made here, with this form's CreateParams.
  StartupPhase(L"main window: object made");
  CreateWnd();
  StartupPhase(L"main window: window made with its class");
  frmMainGui = this;
  SetName(L"frmMainGui");
  STARTUPINFOW SI{};
  SI.cb = sizeof(SI);
  GetStartupInfoW(&SI);
  if (SI.dwFlags & STARTF_USESHOWWINDOW) FStartupShowCmd = SI.wShowWindow;

  GetSingleInst().OnProcessParam = [this](const std::wstring& CmdLine) { ProcessCommandLine(CmdLine); };
  if (!Splash) {
    Splash = new TSplash(nullptr);
    int Scale = TTextScaleMonitor::Instance().CurrentScale();
    if (Scale != 100)
      Splash->SetClientSize(MulDiv(Splash->ClientWidth(), Scale, 100), MulDiv(Splash->ClientHeight(), Scale, 100));
    Splash->Show();
  }
  StartupPhase(L"splash");
  UpdateTitle();
  StartupPhase(L"title");

  ShowSplashStep(L"frmSplashLoadSettings");
  LoadSettings(SettingsFileName);
  StartupPhase(L"settings read");

  // The layout: the top dock for menus and toolbars, the status bar and the events log at the
  // bottom, and between them the two sides with the splitter and the centre docks.
  ApplyStartPlacement();
  // Every part added below (the panes, the bars the extensions dock) changes the room left to the
  // others: the window is laid out once, when they are all there.
  DisableAlign();
  // Nor does any part get its window before then: each is made once, at the place and size the
  // layout gives it, instead of being made small and moved by every layout pass.
  SetChildWindowsLater(true);
  dckTop = NewDock(this, this, dpTop, L"dckTop");
  StatusBar = NewBarPanel(this, this, alBottom);
  StatusBar->SetName(L"StatusBar");
  StatusBar->SetHeight(20);
  stbHint = NewBarPanel(this, StatusBar, alClient);
  stbHint->SetName(L"stbHint");
  stbHint->SetAlignment(taLeftJustify);
  stbHint->SetCaption(std::wstring());
  dckBottom = NewDock(this, this, dpBottom, L"dckBottom");
  // The events log shows in few runs: its windows are made when it shows or is first written to.
  ErrorLog = new TPanel(this);
  ErrorLog->SetVisible(false);
  ErrorLog->SetHandleWhenShown(true);
  ErrorLog->SetParent(this);
  ErrorLog->SetAlign(alBottom);
  ErrorLog->SetBevelOuter(bvNone);
  ErrorLog->SetName(L"ErrorLog");
  ErrorLog->SetHeight(120);
  Memo1 = new TMemo(this);
  Memo1->SetName(L"Memo1");
  Memo1->SetParent(ErrorLog);
  Memo1->SetAlign(alClient);
  Memo1->SetScrollBars(ssBoth);
  Memo1->SetReadOnly(true);
  SpTBXMainPanel = NewBarPanel(this, this, alClient);
  SpTBXMainPanel->SetName(L"SpTBXMainPanel");

  PCLeft = new TSpTBXTabControl(this);
  PCLeft->SetName(L"PCLeft");
  PCLeft->SetParent(SpTBXMainPanel);
  PCLeft->SetAlign(alLeft);
  // The share the settings give it (the panes are laid out once, at the size they show).
  PCLeft->SetWidth(std::max(0, ClientWidth() - 5) * GlobalSettings::General::SplitterPercent / 100);
  Splitter1 = new TSplitter(this);
  Splitter1->SetName(L"Splitter1");
  Splitter1->SetParent(SpTBXMainPanel);
  Splitter1->SetAlign(alLeft);
  Splitter1->SetLeft(PCLeft->Width());
  Splitter1->SetWidth(5);
  Splitter1->OnMoved = [this](TObject*) { Splitter1Moved(); };
  dckCentrLeft = NewDock(this, SpTBXMainPanel, dpLeft, L"dckCentrLeft");
  dckCentrCenter = NewDock(this, SpTBXMainPanel, dpLeft, L"dckCentrCenter");
  dckCentrRight = NewDock(this, SpTBXMainPanel, dpLeft, L"dckCentrRight");
  for (TSpTBXDock* D : {dckCentrLeft, dckCentrCenter, dckCentrRight}) D->SetWidth(0);
  PcRight = new TSpTBXTabControl(this);
  PcRight->SetName(L"PcRight");
  PcRight->SetParent(SpTBXMainPanel);
  PcRight->SetAlign(alClient);
  for (TSpTBXTabControl* Side : {PCLeft, PcRight}) {
    // The sheets are switched by the commands (quick view, search), not by a tab strip (which
    // never shows, so never needs a window).
    Side->TabSet()->SetVisible(false);
    Side->TabSet()->SetHandleWhenShown(true);
  }
  LExploration = PCLeft->AddPage(L"Exploration");
  LExploration->SetName(L"LExploration");
  LVisual = PCLeft->AddPage(L"Preview");
  LVisual->SetName(L"LVisual");
  RExploration = PcRight->AddPage(L"Exploration");
  RExploration->SetName(L"RExploration");
  RVisual = PcRight->AddPage(L"Preview");
  RVisual->SetName(L"RVisual");
  LExploration->DisableAlign();
  RExploration->DisableAlign();
  PCLeft->OnActiveTabChange = [this](TObject*, int I) { PCLeftActiveTabChange(I); };
  PcRight->OnActiveTabChange = [this](TObject*, int I) { PcRightActiveTabChange(I); };

  TrayIcon1 = new TTrayIcon(this);
  DKLanguageController1 = new TDKLanguageController(this);
  DKLanguageController1->OnLanguageChanged = [this](TObject*) { DKLCLanguageChanged(); };
  TrayIcon1->SetHint(L"Quazelbrook");
  TrayIcon1->OnClick = [this](TObject*) { RestoreFromTray(); };
  OnCloseQuery = [this](TObject*, bool& CanClose) {
    if (CloseToTray && !FSessionEnding) {
      CanClose = false;
      SendToTray();
    }
  };

  StartupPhase(L"main window layout, tray icon");
  ShowSplashStep(L"frmSplashInitAppl");
  StartupPhase(L"splash step");
  InitSkinsHelper();
  LoadSkinFiles();
  StartupPhase(L"skin files");
  Application.HintPause = 200;
  Application.HintHidePause = 3000;
  Frame21 = MakePane(LExploration, L"Frame21");
  StartupPhase(L"left pane made");
  Frame22 = MakePane(RExploration, L"Frame22");
  StartupPhase(L"right pane made");
  ApplyGUIFont();
  StartupPhase(L"GUI font");

  ShowSplashStep(L"frmSplashInitLists");
  StartupPhase(L"splash step");
  for (TFrame2* Pane : {Frame21, Frame22}) {
    try {
      Pane->LVInit();
      StartupPhase(L"pane initialised (LVInit)");
    } catch (...) {
      ShowAppMessage(L"A severe error occured. Quazelbrook has not started correctly.", 2);
    }
  }

  // The favourites, before the bars that show them are built.
  MyQZFavList = std::make_unique<TQZFavList>();
  MyQZFavList->LoadFromIni(IniFolder + L"QZFavorites.ini", L"Favorites");
  MyQZFavList->SortList();
  StartupPhase(L"favourites");

  for (auto& Make : ExtensionFactories())
    if (auto E = Make(*this)) FExtensions.push_back(std::move(E));
  StartupPhase(L"extensions made");
  ForEachExtension([this](TMainWindowExtension& E) { E.Attach(*this); });
  for (TWinControl* C : {static_cast<TWinControl*>(RExploration), static_cast<TWinControl*>(LExploration),
                         static_cast<TWinControl*>(this)})
    C->EnableAlign();
  StartupPhase(L"extensions attached (menus, ribbon, toolbars)");

  try {
    GetUserSettings(false);
  } catch (...) {
  }

  StartupPhase(L"settings applied");
  // The bars are built: the warm-up's folder icons no longer compete with their making, and are
  // ready when the start folders' crumb bars ask for them.
  if (TStartupWarmUp* WarmUp = TStartupWarmUp::Running()) WarmUp->GoOn();
  ShowSplashStep(L"frmSplashApplySettings");
  StartupPhase(L"splash step");
  for (auto [Pane, P] :
       {std::pair{Frame21, &GlobalSettings::LeftPane}, std::pair{Frame22, &GlobalSettings::RightPane}}) {
    TFrmLVControler* C = Pane->MyFrmLVControler;
    if (!C) continue;
    if (P->SortOn < 0 || P->SortOn >= MainPaneColumnCount) P->SortOn = 0;
    C->SetSortOrderAsc(P->SortOrder);
    C->SetSortColumn(P->SortOn);
  }
  bPopulatedShellNew = false;

  // Laid out and set up: every part gets its window now, where it shows.
  SetChildWindowsLater(false);
  StartupPhase(L"windows made");
  // The command line's folders ("-QZLeft"/"-QZRight") win over the start folders; a pane they
  // send elsewhere does not list its start folder first (a big folder listed only to be left at
  // once would double the start-up), and one whose folder cannot be opened gets its start folder.
  ProcessCommandLine(GetCommandLineW());
  StartupPhase(L"command-line folders listed");
  if (!PaneOpened(Frame21))
    OpenStartFolder(Frame21, GlobalSettings::LeftPane.AllWaysSameDir, GlobalSettings::RootPaths::CheminLV1,
                    GlobalSettings::LeftPane.AllWaysDir, true);
  if (!PaneOpened(Frame22))
    OpenStartFolder(Frame22, GlobalSettings::RightPane.AllWaysSameDir, GlobalSettings::RootPaths::CheminLV2,
                    GlobalSettings::RightPane.AllWaysDir, false);
  StartupPhase(L"start folders listed");

  FormResize();
  // The skin of the last run ("Alien" the first time), applied and followed from now on.
  SkinManager().OnSkinChange = [this] { SkinChanged(); };
  if (!SkinManager().SetSkin(GlobalSettings::General::LastTheme)) SkinManager().SetSkin(L"Default");
  if (!SkinManager().IsDefaultSkin()) SkinChanged();
  StartupPhase(L"skin");
  Frame21->FrameExit();
  Frame22->FrameExit();
  if (GlobalSettings::General::PutInSysTray &&
      (FStartupShowCmd == SW_SHOWMINIMIZED || FStartupShowCmd == SW_SHOWMINNOACTIVE))
    PostMessageW(Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  RegisterDriveNotifications();
  StartupPhase(L"drive notifications");
  int TextScale = TTextScaleMonitor::Instance().CurrentScale();
  if (TextScale == 100) {
    if (GUIFontSize != 9) ApplyTextScale(100, GUIFontSize * 100 / 9);
  } else {
    ApplyTextScale(100, TextScale);
  }

  Application.OnIdle = [this](TObject* S, bool& Done) { AppEventsIdle(S, Done); };
  Application.OnException = [this](TObject* S, const std::exception& E) { AppEventsException(S, E); };
  Application.OnHint = [this](TObject* S) { AppEventsHint(S); };
  Application.OnActivate = [this](TObject* S) { AppEventsActivate(S); };
  Application.OnDeactivate = [this](TObject*) {
    for (TFrame2* Pane : {Frame21, Frame22})
      if (Pane && Pane->frmLVSyncsManager1->IsEditing()) Pane->frmLVSyncsManager1->EditStop();
  };
  Application.OnShowHint = [](std::wstring&, bool&, THintInfo& Info) { Info.HintMaxWidth = 500; };
  Application.OnMessage = [this](MSG& Msg, bool& Handled) { ApplicationEvents1Message(Msg, Handled); };
  FCreating = false;
  StartupPhase(L"main window built");
}

void TfrmMainGui::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  GetSingleInst().CreateParams(Params);
  Params.WndParent = GetDesktopWindow();
}

void TfrmMainGui::WirePaneEvents(TFrame2* F) {
  F->SetOnPropertyChanged([this](TObject* S, TPropertyChanged K, bool V) { PaneChanged(S, K, V); });
  F->OnQueryAddToFavorites = [this](TObject* S, PItemIDList PIDL, const std::wstring& Name) {
    AddToFavorites(dynamic_cast<TFrame2*>(S), PIDL, Name);
  };
  F->OnFocusLastFor500ms = [this](TObject* S, unsigned I) { FollowFocusedItem(S, I); };
  F->OnQueryFocusedItemChanged = [this](TObject* S) { FocusedItemChanged(S); };
  F->OnQueryHashVT = [this](TObject* S) { QueryHashVT(dynamic_cast<TFrame2*>(S)); };
}

TFrame2* TfrmMainGui::MakePane(TSpTBXTabSheet* Sheet, const wchar_t* Name) {
  auto* F = new TFrame2(Sheet);
  F->SetName(Name);
  F->SetParent(Sheet);
  F->SetAlign(alClient);
  F->SetVisible(true);
  WirePaneEvents(F);
  F->OnQueryMoreDiskInfos = [this](TObject* S) {
    ForEachExtension([S](TMainWindowExtension& E) { E.ShowDiskInfos(dynamic_cast<TFrame2*>(S)); });
  };
  F->OnQueryFavoritesShow = [this](TObject* S) {
    ForEachExtension([S](TMainWindowExtension& E) { E.ShowFavoritesManager(dynamic_cast<TFrame2*>(S)); });
  };
  F->OnQuerySearch = [this](TObject* S, TStringList& Folders) { SearchInFolder(S, &Folders); };
  F->DragDropFromThisApp = false;
  // No drop can come before the window shows: registering the drop targets (about 2 ms a window
  // under Wine) waits for the first idle.
  F->DropTargetsOnIdle = true;
  // At most one drive pane is open: opening one closes the other side's.
  TNotifyEvent Opened = F->svDrives->OnOpened;
  F->svDrives->OnOpened = [this, F, Opened](TObject* S) {
    if (Opened) Opened(S);
    HideOppositeDrivesPane(F);
  };
  return F;
}

void TfrmMainGui::ShowSplashStep(const wchar_t* Constant) {
  if (!Splash) return;
  Splash->SetStep(GetLangConstant(Constant));
  Application.ProcessMessages();
}

void TfrmMainGui::UpdateTitle() {
  std::wstring Title;
  try {
    TCEVersionInfo V(GetExeFileName());
    Title = MainWindowTitle(IsPortableMode, GetLangConstant(L"QZPortable"), V.ProductVersion);
    Application.SetTitle(Title);
    SetCaption(Title);
  } catch (...) {
  }
  if (IsAdministrator()) {
    SetCaption(Caption() + L" (Admin instance)");
    // The window and the taskbar show the administrator's picture (image 25 at the ribbon's 24 px).
    static HICON Admin = MakeQZBadgeIcon(qziAdminInstance, MulDiv(24, SystemPPI(), 96));
    for (HWND W : {Handle(), Application.Handle()})
      if (Admin && W) {
        SendMessageW(W, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Admin));
        SendMessageW(W, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Admin));
      }
  }
}

void TfrmMainGui::ApplyGUIFont() {
  Font().SetName(GUIFontName);
  Font().SetSize(GUIFontSize);
  const SIZE S = ScreenTextExtent(Font(), L"\u00C9{_j");
  StatusBar->SetHeight(S.cy + 6);
  for (TFrame2* Pane : {Frame21, Frame22})
    if (Pane) Pane->Font().Assign(Font());
  if (Frame21) Frame21->Invalidate();
}

void TfrmMainGui::ApplyTextScale(int OldScalePercent, int NewScalePercent) {
  if (OldScalePercent == NewScalePercent) return;
  // The panes follow the window's font (ApplyGUIFont); the images of the commands follow the
  // scale in the commands' own handling.
  for (TFrame2* Pane : {Frame21, Frame22})
    if (Pane) Pane->ApplyTextScale(OldScalePercent, NewScalePercent);
}

void TfrmMainGui::OpenStartFolder(TFrame2* Pane, int Mode, const std::wstring& SavedPIDLText,
                                  const std::wstring& FixedPath, bool Left) {
  switch (StartFolderKindOf(Mode)) {
    case sfkFixedPath: Pane->ChangePath(FixedPath); return;
    case sfkSpecialCode: Pane->ChangePath(static_cast<std::uint8_t>(Mode)); return;
    case sfkLastFolder: break;
  }
  TPIDL F(SavedPIDLText.empty() ? nullptr : StringToPIDL(SavedPIDLText));
  // A folder that is gone gives way to its nearest existing parent; the walk ends at the Desktop
  // (always there) or where no parent can be had.
  while (F && F.get()->mkid.cb != 0 && !IsPIDLPathAvailable(F.get())) F.reset(GetParentPIDL(F.get()));
  if (F) {
    Pane->ChangePath(F.get(), nullptr);
  } else {
    Pane->ChangePath(Left ? DesktopPIDL : DrivesPIDL, nullptr);
  }
}

namespace {
// A path of the disk that names nothing there: not an FTP address, nor a place inside an archive
// (below an existing file).
bool IsMissingFolder(const std::wstring& Path) {
  if (StartsText(L"ftp://", Path) || StartsText(L"ftps://", Path)) return false;
  if (GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  for (std::wstring Up = ExcludeTrailingPathDelimiter(ExtractFilePath(Path)); Up.size() > 1;
       Up = ExcludeTrailingPathDelimiter(ExtractFilePath(Up))) {
    const DWORD A = GetFileAttributesW(Up.c_str());
    if (A != INVALID_FILE_ATTRIBUTES) return (A & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (ExtractFilePath(Up) == Up || ExtractFilePath(Up).empty()) break;
  }
  return true;
}

}  // namespace

void TfrmMainGui::ProcessCommandLine(const std::wstring& CmdLine) {
  TPaneSwitches S = GetPaneSwitches(CmdLine);
  for (auto [Pane, Path] : {std::pair{Frame21, &S.Left}, std::pair{Frame22, &S.Right}}) {
    if (Path->empty() || !Pane) continue;
    Pane->ChangePath(*Path);
    // A start folder that could not be opened (one that does not exist, in particular a path of
    // the Unix namespace, which the shell only names when it exists) leaves the pane to its start
    // folder: the user is told, once the window shows.
    if (FCreating && !PaneOpened(Pane))
      FUnopenedFolders += *Path + L"\r\n";
    else if (FCreating && IsMissingFolder(*Path) &&
             !SameText(ExcludeTrailingPathDelimiter(Pane->FPath), ExcludeTrailingPathDelimiter(*Path)))
      FUnopenedFolders += *Path + L"\r\n";
  }
}

void TfrmMainGui::ShowUnopenedFolders() {
  std::wstring Text;
  Text.swap(FUnopenedFolders);
  ShowTaskMessageBox(Text + GetLangConstant(L"QZErrItemNotFound"), MB_OK | MB_ICONWARNING);
}

void TfrmMainGui::RegisterDriveNotifications() {
  SHChangeNotifyEntry Entry{DrivesPIDL, FALSE};
  FSHChangeNotifyID =
      SHChangeNotifyRegister(Handle(), 0xFF, SHCNE_DRIVEADD | SHCNE_DRIVEREMOVED, WM_QZ_DRIVESCHANGED, 1, &Entry);
}

// ---- Saving and shutdown --------------------------------------------------------------------

void TfrmMainGui::SaveAll(std::uint32_t Flags) {
  for (auto [Pane, Text] : {std::pair{Frame21, &GlobalSettings::RootPaths::CheminLV1},
                            std::pair{Frame22, &GlobalSettings::RootPaths::CheminLV2}}) {
    if (!Pane) continue;
    if (PItemIDList F = Pane->FullPIDL()) PIDLToString(F, *Text);
  }
  if (!DirectoryExists(IniFolder)) ForceDirectories(IniFolder);
  SetUserSettings();
  SaveSettings(SettingsFileName, Flags);
  ForEachExtension([Flags](TMainWindowExtension& E) { E.SaveAll(Flags); });
  if (MyQZFavList && (Flags & (saEverything | saFavoritesAndAppBar)))
    MyQZFavList->SaveToIni(IniFolder + L"QZFavorites.ini", L"Favorites");
  if (Frame21 && (Flags & (saEverything | saLeftTabs))) Frame21->SaveTabFolderToIni();
  if (Frame22 && (Flags & (saEverything | saRightTabs))) Frame22->SaveTabFolderToIni();
}

TfrmMainGui::~TfrmMainGui() {
  // In the program's run, everything from here to the end of the process is bounded: a thread or
  // helper that does not end must not keep the program alive.
  if (BoundExitOnDestroy) BoundTheExit(15000);
  StartupPhase(L"closing (the start had no idle time)");
  StartupPhasesEnd();
  FDestroying = true;
  if (FSHChangeNotifyID) SHChangeNotifyDeregister(FSHChangeNotifyID);
  FSHChangeNotifyID = 0;
  if (TQZHintWindow* Tip = TFrame2::InfoTip(); Tip && Frame21) Frame21->HideInfoTip();
  RefreshOnActivate = false;
  if (SkinManager().OnSkinChange) SkinManager().OnSkinChange = nullptr;
  try {
    SaveAll(saEverything);
  } catch (const std::exception& E) {
    LogEntryMessage(UnexpectedErrorEntry(UTF8ToString(E.what()), ExceptionClassName(E)));
  }
  ForEachExtension([](TMainWindowExtension& E) { E.Detach(); });
  // The viewer processes close with the window; their events no longer reach it.
  if (ListerManagerExists()) {
    TQZListerManager& M = GetListerManager();
    M.OnProcessTerminate = M.OnEmbeddedProcessTerminate = M.OnEmbeddedProcessCloseQuery = nullptr;
    M.OnLog = nullptr;
    M.Clear();
  }
  Application.OnIdle = nullptr;
  Application.OnException = nullptr;
  Application.OnHint = nullptr;
  Application.OnActivate = nullptr;
  Application.OnDeactivate = nullptr;
  Application.OnShowHint = nullptr;
  Application.OnMessage = nullptr;
  if (GetSingleInst().OnProcessParam) GetSingleInst().OnProcessParam = nullptr;
  FrmLVFocused = nullptr;
  delete Frame21;
  Frame21 = nullptr;
  delete Frame22;
  Frame22 = nullptr;
  // After the panes: their requests for thumbnails are over.
  PluginManager.reset();
  FExtensions.clear();
  if (frmMainGui == this) frmMainGui = nullptr;
}

void TfrmMainGui::SendToTray() {
  Hide();
  TrayIcon1->SetVisible(true);
}

void TfrmMainGui::RestoreFromTray() {
  TrayIcon1->SetVisible(false);
  if (IsIconic(Handle())) ShowWindow(Handle(), SW_RESTORE);
  Show();
  SetForegroundWindow(Handle());
}

void TfrmMainGui::ExitApplicationClick(TObject*) {
  CloseToTray = false;
  Close();
}

// ---- Messages -------------------------------------------------------------------------------

bool TfrmMainGui::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_PAINT) StartupPhase(L"main window painting");
  if (GetSingleInst().HandleMessages(Handle(), Msg, W, L, Result)) return true;
  switch (Msg) {
    case WM_QZ_REFRESHBOTHPANES:
      for (TFrame2* Pane : {Frame21, Frame22})
        if (Pane) Pane->RefreshListIfChangeInFolder();
      Result = 0;
      return true;
    case WM_QZ_ENDSEARCHMODE:
      QuitSearchMode(FrmLVFocused);
      Result = 0;
      return true;
    case WM_QZ_DRIVESCHANGED:
      for (TFrame2* Pane : {Frame21, Frame22})
        if (Pane) Pane->UpdateVolumeList();
      Result = 0;
      return true;
    case WM_THEMECHANGED: Result = 0; return true;
    case WM_MOVE: PlaceEmbeddedViewers(); break;
    case WM_APPCOMMAND:
      if (!ForwardMediaKey(W, L)) break;
      Result = 1;
      return true;
    case WM_TIMER:
      if (W != QuickViewFocusTimerId) break;
      KillTimer(Handle(), QuickViewFocusTimerId);
      if (TWinControl* Sheet = PCLeft->ActivePage(); Sheet && ControlCanFocus(Sheet)) Sheet->SetFocus();
      if (FLastFocusedCtrlBeforeQuickView && ControlCanFocus(FLastFocusedCtrlBeforeQuickView))
        FLastFocusedCtrlBeforeQuickView->SetFocus();
      FLastFocusedCtrlBeforeQuickView = nullptr;
      Result = 0;
      return true;
    case WM_POWERBROADCAST:
      if (W == PBT_APMRESUMEAUTOMATIC) InitDarkModeSupport();
      break;
    case WM_QUERYENDSESSION:
      FSessionEnding = true;
      Result = 1;
      return true;
    case WM_SYSCOMMAND:
      switch (W & 0xFFF0) {
        case SC_MINIMIZE:
          if (GlobalSettings::General::PutInSysTray) {
            SendToTray();
            Result = 0;
            return true;
          }
          if (!FAlignDisabled) {
            FAlignDisabled = true;
            DisableAlign();
            SpTBXMainPanel->SetVisible(false);
          }
          break;
        case SC_RESTORE:
          Result = DefaultHandler(Msg, W, L);
          if (FAlignDisabled) {
            FAlignDisabled = false;
            SpTBXMainPanel->SetVisible(true);
            EnableAlign();
          }
          return true;
        case SC_CLOSE:
          if (TCustomForm* A = Screen.ActiveForm(); A && A != this && !A->Modal()) A->Close();
          break;
        default: break;
      }
      break;
    case WM_SETTINGCHANGE: {
      Result = DefaultHandler(Msg, W, L);
      const auto* Area = reinterpret_cast<const wchar_t*>(L);
      if (Area && std::wstring(Area) == L"WindowMetrics") {
        TTextScaleMonitor& M = TTextScaleMonitor::Instance();
        M.ScaleChanged();
        if (M.PreviousScale() != M.CurrentScale() &&
            ShowTaskMessageBox(GetLangConstant(L"QZPrefsNeedARestart"), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK) {
          // "-New": with single-instance mode on, the new process would otherwise meet this
          // window, hand its empty command line over and end, and the program would be gone.
          std::wstring Exe = GetExeFileName();
          ShellExecuteW(Application.Handle(), nullptr, Exe.c_str(), L"-New", nullptr, SW_SHOWNORMAL);
          PostMessageW(Application.Handle(), WM_QUIT, 0, 0);
        }
      }
      return true;
    }
    default: break;
  }
  return TForm::WndProc(Msg, W, L, Result);
}

void TfrmMainGui::ApplicationEvents1Message(MSG& Msg, bool& Handled) {
  if (Msg.message == WM_QZ_APPESCAPE && Msg.wParam == VK_ESCAPE) {
    ForEachExtension([](TMainWindowExtension& E) { E.Escape(); });
    return;
  }
  if (Msg.message == WM_MOUSEWHEEL) {
    // The wheel scrolls the control under the mouse, never the focused one.
    POINT P{static_cast<short>(LOWORD(Msg.lParam)), static_cast<short>(HIWORD(Msg.lParam))};
    HWND Target = WindowFromPoint(P);
    if (Target && FindControlAncestor(Target) && Target != Msg.hwnd) {
      SendMessageW(Target, WM_MOUSEWHEEL, Msg.wParam, Msg.lParam);
      Handled = true;
    }
    return;
  }
}

// ---- Idle work and application events -------------------------------------------------------

void TfrmMainGui::AppEventsIdle(TObject* Sender, bool& Done) {
  if (FDestroying) return;
  StartupPhase(L"first idle");
  TrackFocusedPane();
  PlaceEmbeddedViewers();
  if (!FUnopenedFolders.empty()) ShowUnopenedFolders();
  if (!bPopulatedShellNew) {
    if (Splash) Splash->SetStep(GetLangConstant(L"frmSplashInitTools"));
    HCURSOR Old = ::SetCursor(LoadCursor(nullptr, IDC_WAIT));
    try {
      ForEachExtension([](TMainWindowExtension& E) { E.Idle(true); });
      bPopulatedShellNew = true;
      Frame21->FrameResize();
      Frame22->FrameResize();
      Invalidate();
      RefreshOnActivate = true;
    } catch (...) {
      ::SetCursor(Old);
      throw;
    }
    ::SetCursor(Old);
  } else {
    ForEachExtension([](TMainWindowExtension& E) { E.Idle(false); });
  }
  Frame21->OnIdle(Sender, Done);
  Frame22->OnIdle(Sender, Done);
  Done = true;
  if (StartupPhasesOn()) {
    StartupPhase(L"first idle work done");
    StartupPhasesEnd();
  }
}

void TfrmMainGui::LogUnexpectedError(const std::wstring& Message, const std::wstring& ClassName) {
  // Appended in place: rewriting the whole text for each line costs as much as the log is long.
  HWND M = Memo1->Handle();
  SendMessageW(M, EM_LIMITTEXT, 0, 0);                                       // past the default 32 K characters
  int Lines = static_cast<int>(SendMessageW(M, EM_GETLINECOUNT, 0, 0)) - 1;  // the text ends with CR LF
  if (EventsLogNeedsClearing(Lines)) SetWindowTextW(M, L"");
  std::wstring Entry = UnexpectedErrorEntry(Message, ClassName) + L"\r\n";
  int End = GetWindowTextLengthW(M);
  SendMessageW(M, EM_SETSEL, End, End);
  SendMessageW(M, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Entry.c_str()));
}

void TfrmMainGui::AppEventsException(TObject* Sender, const std::exception& E) {
  if (Application.Terminated()) return;
  std::wstring Message;
  if (const auto* X = dynamic_cast<const Exception*>(&E))
    Message = X->Message();
  else
    Message = UTF8ToString(E.what());
  LogUnexpectedError(Message, Sender ? Sender->ClassName() : std::wstring());
}

void TfrmMainGui::AppEventsHint(TObject*) {
  if (TFrame2::InfoTip() && Frame21) Frame21->HideInfoTip();
  stbHint->SetCaption(StatusHintText(Application.Hint()));
}

void TfrmMainGui::AppEventsActivate(TObject*) {
  // The window is first activated while it is being shown: it is painted whole before the queue
  // is read, so that it never shows unpainted parts while queued work runs (and a program waiting
  // for it to answer finds it drawn).
  if (!FShownPainted && HandleAllocated() && IsWindowVisible(Handle())) {
    FShownPainted = true;
    RedrawWindow(Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    StartupPhase(L"shown window painted");
  }
  Application.ProcessMessages();
  if (Screen.ActiveForm() != this || FDestroying) return;
  TellEmbeddedViewersActivated();
  if (!RefreshOnActivate) return;
  for (TFrame2* Pane : {Frame21, Frame22}) Pane->RefreshListIfChangeInFolder();
  if (FrmLVFocused && !FrmLVFocused->frmLVSyncsManager1->IsEditing()) FocusPaneList(FrmLVFocused);
}

void TfrmMainGui::Resize() {
  TForm::Resize();
  if (!FCreating && !FAlignDisabled) FormResize();
}

void TfrmMainGui::FormResize() {
  if (!PCLeft || !PcRight) return;
  int Docks = dckCentrLeft->Width() + dckCentrCenter->Width() + dckCentrRight->Width();
  int W = SplitLeftWidth(SpTBXMainPanel->Width(), PCLeft->Width(), PcRight->Width(), ClientWidth(), Docks,
                         GlobalSettings::General::SplitterPercent);
  if (W > 0) PCLeft->SetWidth(W);
}

void TfrmMainGui::Splitter1Moved() {
  GlobalSettings::General::SplitterPercent =
      SplitterPercentOf(PCLeft->Width(), PcRight->Width(), GlobalSettings::General::SplitterPercent);
}

void TfrmMainGui::QueryRefreshBothLists() {
  if (TFrame2::InfoTip() && Frame21) Frame21->HideInfoTip();
  Application.ProcessMessages();
  HCURSOR Old = ::SetCursor(LoadCursor(nullptr, IDC_WAIT));
  try {
    Frame21->tbToolRefreshClick(nullptr, false);
    Frame22->tbToolRefreshClick(nullptr, false);
  } catch (...) {
    ::SetCursor(Old);
    throw;
  }
  ::SetCursor(Old);
  if (FrmLVFocused && FrmLVFocused->frmLVSyncsManager1->ItemsCount() > 0) FocusPaneList(FrmLVFocused);
}

// ---- Panes ----------------------------------------------------------------------------------

bool TfrmMainGui::IsLeftPane(TObject* Pane) const { return Pane == Frame21; }

TFrame2* TfrmMainGui::FocusedPaneOrLeft() {
  TFrame2* F = FocusedPane();
  return IsPaneOfThisWindow(F) ? F : Frame21;
}

void TfrmMainGui::PaneChanged(TObject* Sender, TPropertyChanged PropertyName, bool PropertyValue) {
  auto* Pane = dynamic_cast<TFrame2*>(Sender);
  bool Main = Sender == Frame21 || Sender == Frame22;
  bool Left = Sender == Frame21;
  switch (PropertyName) {
    case pcFrame2Focused:
      ForEachExtension([PropertyValue](TMainWindowExtension& E) {
        if (PropertyValue)
          E.EnableKeyShortcuts();
        else
          E.DisableKeyShortcuts();
      });
      break;
    case pcFileOperation:
      ForEachExtension([PropertyValue](TMainWindowExtension& E) {
        if (PropertyValue)
          E.DisableKeyShortcuts();
        else
          E.EnableKeyShortcuts();
      });
      break;
    case pcBeginDrag:
    case pcEndDrag:
      for (TFrame2* P : {Frame21, Frame22})
        if (P) P->DragDropFromThisApp = PropertyName == pcBeginDrag;
      break;
    case pcPathChanged:
      ForEachExtension([Pane](TMainWindowExtension& E) { E.UpdateItemCapabilities(Pane); });
      // While the window is built, the panes' start folders are not all open yet: saving then
      // would store a pane that has not reached its folder.
      if (!FCreating && !FDestroying) SaveAll(saPaneFolders);
      break;
    case pcQueryQuickView: ForEachExtension([Sender](TMainWindowExtension& E) { E.QuickView(Sender); }); break;
    case pcRenamedNode:
      if (Main && Frame21 && Frame22 && Frame21->FullPIDL() && Frame22->FullPIDL() &&
          ILIsEqual(Frame21->FullPIDL(), Frame22->FullPIDL())) {
        TFrame2* Other = Left ? Frame22 : Frame21;
        Other->tbToolRefreshClick(nullptr, true);
        FocusPaneList(Pane);
      }
      break;
    case pcTabChanged:
      if (Main && !FCreating) SaveAll(Left ? saLeftTabs : saRightTabs);
      break;
    case pcBeforeRename:
    case pcBeforeDelete: CloseViewersOf(Pane, PropertyName == pcBeforeDelete); break;
    default: break;
  }
  ForEachExtension([&](TMainWindowExtension& E) { E.PaneChanged(Pane, Main && Left, PropertyName, PropertyValue); });
}

void TfrmMainGui::PaneEnter(TObject* Sender) {
  auto* Pane = dynamic_cast<TFrame2*>(Sender);
  if (!Pane) return;
  FrmLVFocused = Pane;
  ForEachExtension([](TMainWindowExtension& E) { E.UpdateRibbonForFocusedPane(); });
  // Entering the pane gives its list the focus; a click into its tree, drive bar or breadcrumb
  // edit keeps the focus there (the pane still shows itself active).
  TWinControl* List = Pane->frmLVSyncsManager1->CurrentListView();
  TControl* Focused = FindControlAncestor(GetFocus());
  if (!Focused || Focused == Pane || (List && Focused == List))
    Pane->FrameEnter();
  else
    Pane->QZCrumbBar1->SetActive(true);
  ForEachExtension([this](TMainWindowExtension& E) { E.UpdateItemCapabilities(FrmLVFocused); });
}

void TfrmMainGui::PaneExit(TObject* Sender) {
  auto* Pane = dynamic_cast<TFrame2*>(Sender);
  if (!Pane) return;
  Pane->FrameExit();
  FrmLVFocused = Pane;
}

bool TfrmMainGui::IsPaneOfThisWindow(TFrame2* Pane) const {
  if (!Pane) return false;
  if (Pane == Frame21 || Pane == Frame22) return true;
  // A search pane: compared by address only, so that one already freed is never touched.
  for (TSpTBXTabControl* Side : {PCLeft, PcRight})
    for (int i = 0; i < Side->PageCount(); ++i)
      for (int j = 0; j < Side->Pages(i)->ControlCount(); ++j)
        if (Side->Pages(i)->Controls(j) == Pane) return true;
  return false;
}

void TfrmMainGui::TrackFocusedPane() {
  if (FDestroying) return;
  TFrame2*& Inside = FFocusInside;
  TFrame2* Now = PaneOfWindow(GetFocus());
  if (!IsPaneOfThisWindow(Now)) Now = nullptr;
  if (!IsPaneOfThisWindow(Inside)) Inside = nullptr;  // a search pane that is gone
  if (!IsPaneOfThisWindow(FrmLVFocused)) FrmLVFocused = nullptr;
  if (Now == Inside) return;
  TFrame2* Was = Inside;
  Inside = Now;
  if (Was) PaneExit(Was);
  if (Now) PaneEnter(Now);
}

TFrame2* TfrmMainGui::GetOppositeFrame() {
  TrackFocusedPane();
  if (!IsPaneOfThisWindow(FrmLVFocused)) FrmLVFocused = Frame21;
  TSpTBXTabControl* Opposite = PCLeft->ContainsControl(FrmLVFocused) ? PcRight : PCLeft;
  if (!ShowsSearchSheet(Opposite)) return Opposite == PcRight ? Frame22 : Frame21;
  return FirstPaneOn(Opposite->ActivePage());
}

void TfrmMainGui::HideOppositeDrivesPane(TFrame2* Pane) {
  TFrame2* Other = Pane == Frame21 ? Frame22 : Pane == Frame22 ? Frame21 : nullptr;
  if (Other && Other->svDrives->Opened()) Other->HideDrivesPane();
}

void TfrmMainGui::FocusedItemChanged(TObject* Sender) {
  if (auto* Pane = dynamic_cast<TFrame2*>(Sender))
    ForEachExtension([Pane](TMainWindowExtension& E) { E.UpdateItemCapabilities(Pane); });
}

void TfrmMainGui::FollowFocusedItem(TObject* Sender, unsigned) {
  bool LeftPreview = PCLeft->ActivePage() == LVisual, RightPreview = PcRight->ActivePage() == RVisual;
  if (!LeftPreview && !RightPreview) return;
  auto* Pane = dynamic_cast<TFrame2*>(Sender);
  if (!Pane) return;
  // The preview on the other side follows the focused item; the commands' quick view compares
  // the item with the one it shows.
  if ((PCLeft->ContainsControl(Pane) && RightPreview) || (PcRight->ContainsControl(Pane) && LeftPreview))
    FollowEmbeddedViewer(Pane);
}

void TfrmMainGui::AddToFavorites(TFrame2*, PItemIDList PIDL, const std::wstring& Name) {
  if (!MyQZFavList || !PIDL) return;
  MyQZFavList->AddFav(PIDL, std::wstring(), Name);
  MyQZFavList->SortList();
  ForEachExtension([](TMainWindowExtension& E) { E.FavoritesAdded(); });
}

void TfrmMainGui::QueryHashVT(TFrame2* Pane) {
  if (Pane) FocusPaneList(Pane);
  ForEachExtension([Pane](TMainWindowExtension& E) { E.HashTool(Pane); });
}

void TfrmMainGui::PCLeftActiveTabChange(int TabIndex) {
  PlaceEmbeddedViewers();
  if (TabIndex == 1) ForEachExtension([this](TMainWindowExtension& E) { E.QuickView(LVisual); });
  ForEachExtension([](TMainWindowExtension& E) { E.UpdateRibbonForFocusedPane(); });
}

void TfrmMainGui::PcRightActiveTabChange(int TabIndex) {
  PlaceEmbeddedViewers();
  if (TabIndex == 1) ForEachExtension([this](TMainWindowExtension& E) { E.QuickView(RVisual); });
  ForEachExtension([](TMainWindowExtension& E) { E.UpdateRibbonForFocusedPane(); });
}

// ---- The mode -------------------------------------------------------------------------------

namespace {
std::unique_ptr<TStartupWarmUp>& EarlyWarmUp() {
  static std::unique_ptr<TStartupWarmUp> W;
  return W;
}

// While the window shows, the type names of the kinds of items the panes' first rows hold are
// asked on threads of their own: the lists paint after the bars, and each kind the system does not
// describe costs the shell a few milliseconds. (A screenful of rows at any usual window size.)
void AskPanesTypeNamesAhead(TfrmMainGui& Window) {
  constexpr int FirstScreenRows = 64;
  for (TFrame2* Pane : {Window.Frame21, Window.Frame22}) {
    TFrmLVControler* C = Pane ? Pane->MyFrmLVControler : nullptr;
    TIShellFolderList* Shell = C ? C->ModelInUseForThisFS() : nullptr;
    if (Shell && C->ModelInUse() == Shell) Shell->AskTypeNamesAhead(0, FirstScreenRows - 1);
  }
}

}  // namespace

void StartMainWindowWarmUp() {
  if (!EarlyWarmUp()) EarlyWarmUp() = std::make_unique<TStartupWarmUp>();
}

void EndMainWindowWarmUp() { EarlyWarmUp().reset(); }

int RunMainWindowMode() {
  // The shell's icon set-up runs beside the building of the window (joined once it is built, or
  // when the building fails).
  std::unique_ptr<TStartupWarmUp> WarmUp = std::move(EarlyWarmUp());
  if (!WarmUp) WarmUp = std::make_unique<TStartupWarmUp>();
  StartupPhase(L"warm-up thread started");
  OleInitialize(nullptr);
  StartupPhase(L"OLE");
  InitPIDLGlobals();
  StartupPhase(L"PIDL globals");
  Application.CreateForm<TfrmMainGui>();
  if (frmMainGui) AskPanesTypeNamesAhead(*frmMainGui);
  WarmUp.reset();
  StartupPhase(L"warm-up thread joined");
  delete Splash;
  Splash = nullptr;
  StartupPhase(L"splash freed");
  ShowPaintTraceBegin();
  if (frmMainGui) frmMainGui->BoundExitOnDestroy = true;
  Application.Run();  // frees the window at its end
  ShowPaintTraceEnd();
  return 0;
}
