#include "app/commands/frmMainCommands.h"

#include "app/update/uAutoUpdate.h"
#include "app/update/uAutoUpdateRules.h"
#include "app/panedispatch/uOperationBetweenFrames.h"
#include "panel/frmDiskInfos.h"

#include "foundation/DKLang.h"
#include "foundation/QuazelbrookSetting.h"
#include "foundation/StartupPhases.h"
#include "foundation/libQZPIDLFcts.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "platform/ui/ExtCtrls.h"

using namespace GlobalSettings;

bool SetClipboardUnicodeText(HWND Owner, const std::wstring& Text) {
  if (!OpenClipboard(Owner)) return false;
  EmptyClipboard();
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

void RegisterMainWindowCommands() {
  RegisterMainWindowExtension([](TfrmMainGui& W) { return std::make_unique<TMainCommands>(W); });
}

TMainCommands::~TMainCommands() = default;

TActionPane* TMainCommands::PaneOf(TFrame2* Frame) {
  if (!Frame) return nullptr;
  auto& P = FPanes[Frame];
  if (!P) P = std::make_unique<TFrame2ActionPane>(Frame);
  return P.get();
}

TFrame2* TMainCommands::FrameOf(TActionPane* Pane) const {
  for (const auto& [Frame, P] : FPanes)
    if (P.get() == Pane) return Frame;
  return nullptr;
}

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
  FDocks.dckFav->SetTop(W.dckTop->Top() + W.dckTop->Height());
  FDocks.dckCentrLeft = W.dckCentrLeft;
  FDocks.dckCentrCenter = W.dckCentrCenter;
  FDocks.dckCentrRight = W.dckCentrRight;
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
  FBars->tcRibbon->SetTop(-1);
  StartupPhase(L"  commands: toolbars, menus, ribbon built");
  // The tray switches keep the window's own marks in step.
  for (const wchar_t* Name : {L"ActSendToTray", L"ActCloseToTray"}) {
    TAction* A = FActions->Find(Name);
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
  FBars->RibbonTabIndexUnderMouse = -1;
  FBars->SetActiveTabNumber(1);
  if (General::ShowOldToolbars) FBars->itSwitchToMenuUIClick();
  else FBars->itSwitchToRibbonUIClick();
  StartupPhase(L"  commands: ribbon or menu shown");
  FBars->TbFavTabsUpdate(false);
  FBars->ApplyRibbonStartState();
  FActions->UpdateRibbonForFocusedPane();
}

void TMainCommands::Idle(bool) {
  if (Splash || !FBars) return;
  if (AutoUpdate::Frequency != ufNever) ScheduleUpdateCheck(false);
  FBars->NewsIdle();
}

void TMainCommands::Detach() {
  if (FBars && FBars->popFrmRibbon->Showing()) FBars->popFrmRibbon->ClosePopup();
}

void TMainCommands::PaneChanged(TFrame2* Pane, bool Left, TPropertyChanged Kind, bool Value) {
  if (!FActions) return;
  const bool Main = Pane && (Pane == FWindow.Frame21 || Pane == FWindow.Frame22);
  if (!Main) return;  // the per-side kinds count only for the two main panes
  const wchar_t* Side = Left ? L"L" : L"R";
  switch (Kind) {
    case pcBackWard: FActions->Find(std::wstring(L"ActBackward") + Side)->SetEnabled(Value); break;
    case pcForward: FActions->Find(std::wstring(L"ActForward") + Side)->SetEnabled(Value); break;
    case pcViewStyleWithThumb:
      if (Pane->ViewMode() == vmReport) FActions->Find(std::wstring(L"ActReport") + Side)->SetChecked(true);
      if (Pane->ViewMode() == vmThumbs) FActions->Find(std::wstring(L"ActThumbs") + Side)->SetChecked(true);
      break;
    case pcPathChanged: {
      // "Go to root" and "Go up" of that side: not at the Desktop.
      const bool NotDesktop = Pane->FullPIDL() && !ILIsEqual(Pane->FullPIDL(), DesktopPIDL);
      FActions->Find(std::wstring(L"ActGotoRoot") + Side)->SetEnabled(NotDesktop);
      FActions->Find(std::wstring(L"ActGoUpDir") + Side)->SetEnabled(NotDesktop);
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
void TMainCommands::GetUserSettings(bool) {
  if (FActions) FActions->SyncToggles();
}
void TMainCommands::SaveAll(std::uint32_t) {
  // The toolbar positions go with every save, whatever it stores.
  if (FBars) {
    try {
      FBars->SaveToolbarPositions(IniFolder + L"QZToolBars.ini");
    } catch (...) {
      // An unwritable file keeps the old positions; the rest of the save goes on.
    }
  }
}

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

TActionPane* TMainCommands::Focused() { return PaneOf(FWindow.FrmLVFocused); }
void TMainCommands::FocusLeftWhenNone() {
  if (!FWindow.FrmLVFocused) FWindow.FrmLVFocused = FWindow.Frame21;
}
TActionPane* TMainCommands::Left() { return PaneOf(FWindow.Frame21); }
TActionPane* TMainCommands::Right() { return PaneOf(FWindow.Frame22); }
TActionPane* TMainCommands::Opposite() { return PaneOf(FWindow.GetOppositeFrame()); }

bool TMainCommands::ExplorationSelected(bool L) {
  TSpTBXTabControl* C = L ? FWindow.PCLeft : FWindow.PcRight;
  return C->ActivePage() == (L ? FWindow.LExploration : FWindow.RExploration);
}

void TMainCommands::OperationBetweenFrames(TOperationBetweenFrames Operation, TActionPane* Source, TActionPane* Target,
                                           bool SrcIsParentFolder) {
  QueryOperationBetweenFrames(FrameOf(Source), FrameOf(Target), Operation, SrcIsParentFolder);
}

void TMainCommands::BeforeDelete(TActionPane* Pane) {
  if (TFrame2* F = FrameOf(Pane)) FWindow.PaneChanged(F, pcBeforeDelete, true);
}

void TMainCommands::RefreshBoth() { FWindow.QueryRefreshBothLists(); }
void TMainCommands::RunDelegated(const std::wstring& ActionName) {
  // The tools, the create-item dialog and the filters run here; the search, quick view and the
  // dialogs of other parts plug in beside them.
  if (FTools && FTools->Handles(ActionName)) FTools->Run(ActionName);
}

bool TMainCommands::DelegateAvailable(const std::wstring& ActionName) {
  return FTools && FTools->Handles(ActionName);
}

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
bool TMainCommands::ShiftHeld() { return GetKeyState(VK_SHIFT) < 0; }
void TMainCommands::Beep(UINT Type) { MessageBeep(Type); }
bool TMainCommands::FlyingRibbonShowing() { return FBars && FBars->popFrmRibbon->Showing(); }
void TMainCommands::CloseFlyingRibbon() {
  if (FBars) FBars->popFrmRibbon->ClosePopup();
}
void TMainCommands::SetClipboardText(const std::wstring& Text) { SetClipboardUnicodeText(FWindow.Handle(), Text); }
