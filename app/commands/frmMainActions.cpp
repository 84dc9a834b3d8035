// The handlers of the main window's actions. Most are one call on a pane; the few that decide
// more (which pane, Shift variants, the opposite pane, the widths) are spelled out here.
#include "app/commands/frmMainActions.h"

#include <winnetwk.h>

#include <cmath>

#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/uQZImages.h"
#include "platform/rtl/OwnedPIDL.h"

using namespace GlobalSettings;

const wchar_t* const ViewModeActionNames[6] = {L"ActReport", L"ActReportLarge", L"ActIcons",
                                               L"ActList",   L"ActThumbs",      L"ActFlow"};

TMainActions::TMainActions(TComponent* Owner, TMainActionsHost& Host) : FHost(Host) {
  FList = new TActionList(Owner);
  FList->SetName(L"AMGeneralActions");
  // The program's pictures, 16 px at 100 % scaled with the screen and the text, in the skin's colours.
  auto* Images = new TQZProgramImages(Owner, 16);
  Images->SetName(L"ImgListActions16");
  Images->SetScalePercent(QZImageScreenPercent());
  FImages = Images;
  FList->Images = FImages;
  Build();
  BindHandlers();
  FList->OnExecute = [this](TBasicAction* A, bool& Handled) { AMGeneralActionsExecute(A, Handled); };
  // Keys that the window binds beside the designed ones.
  Find(L"actFilterSelection")->SetShortCut(VK_ADD);
  Find(L"actFilterDeselection")->SetShortCut(VK_SUBTRACT);
  Find(L"ActForceInArchive")->SetShortCut(scCtrl | VK_NEXT);
  for (const auto& K : FocusFollowingShortCuts()) FFocusKeys[K.Action] = K.Key;
}

void TMainActions::Build() {
  const auto& Table = MainActionTable();
  for (size_t i = 0; i < Table.size(); ++i) {
    const TMainActionDef& D = Table[i];
    TAction* A = FList->AddAction(D.Caption);
    A->SetName(D.Name);
    if (*D.ShortCut) A->SetShortCut(TextToShortCut(D.ShortCut));
    if (*D.Secondary) A->SecondaryShortCuts.push_back(TextToShortCut(D.Secondary));
    A->AutoCheck = D.AutoCheck;
    A->SetGroupIndex(D.GroupIndex);
    A->SetImageIndex(MainActionImage(D.Name));
    A->DisableIfNoHandler = false;
    FByName[D.Name] = A;
  }
}

TAction* TMainActions::Find(const std::wstring& Name) const {
  auto It = FByName.find(Name);
  return It == FByName.end() ? nullptr : It->second;
}

void TMainActions::Bind(const wchar_t* Name, TNotifyEvent Handler) {
  if (TAction* A = Find(Name)) A->OnExecute = std::move(Handler);
}

void TMainActions::DisableUnless(const wchar_t* Name, std::function<bool()> Available) {
  TAction* A = Find(Name);
  if (!A) return;
  A->OnUpdate = [A, Available](TObject*) {
    if (!Available()) A->SetEnabled(false);
  };
}

TActionPane* TMainActions::F() const { return FHost.Focused(); }

TActionPane* TMainActions::FS() const {
  TActionPane* P = FHost.Focused();
  return P && !P->SearchMode() ? P : nullptr;
}

void TMainActions::RunOn(TActionPane* Pane, TPaneCommand Command) {
  if (Pane) Pane->Run(Command);
}

void TMainActions::BindHandlers() {
  // One call on the pane the table names.
  static const struct {
    const wchar_t* Name;
    TPaneCommand Command;
  } Simple[] = {
      {L"ActShowCtxtMenuDir", pcmCrumbContextPopup},
      {L"ActShowPopupLst", pcmPopupFolderMenu},
      {L"ActPropDir", pcmDirProperties},
      {L"ActGotoRoot", pcmGoToRoot},
      {L"ActGotoRootL", pcmGoToRoot},
      {L"ActGotoRootR", pcmGoToRoot},
      {L"ActRefresh", pcmRefresh},
      {L"ActRefreshL", pcmRefresh},
      {L"ActRefreshR", pcmRefresh},
      {L"ActShowCtxtItem", pcmItemContextPopup},
      {L"ActShowPropItem", pcmItemProperties},
      {L"ActGoUpDir", pcmGoUp},
      {L"ActGoUpDirL", pcmGoUp},
      {L"ActGoUpDirR", pcmGoUp},
      {L"ActHistoryL", pcmHistoryMenu},
      {L"ActHistoryR", pcmHistoryMenu},
      {L"ActExecuteShell", pcmExecuteFocused},
      {L"ActEditPath", pcmEditPath},
      {L"ActCutItems", pcmCut},
      {L"ActCopyItems", pcmCopy},
      {L"ActSelAllItems", pcmSelectAll},
      {L"ActSelOnlyFiles", pcmSelectFiles},
      {L"ActDeselAll", pcmDeselectAll},
      {L"ActInvertSel", pcmInvertSelection},
      {L"ActRestoreSelection", pcmRestoreSelection},
      {L"ActCalcDirsSizes", pcmCalcAllDirSizes},
      {L"ActCalcOneDirSize", pcmCalcOneDirSize},
      {L"ActShowTooltip", pcmShowInfoTip},
      {L"ActShowHideDrivePane", pcmShowDrivesPane},
      {L"ActShowHideDrivePaneL", pcmShowDrivesPane},
      {L"ActShowHideDrivePaneR", pcmShowDrivesPane},
      {L"ActShowHideTreeL", pcmToggleTree},
      {L"ActShowHideTreeR", pcmToggleTree},
      {L"actShowHideFolderTab", pcmToggleFolderTabs},
      {L"actShowHideFolderTabL", pcmToggleFolderTabs},
      {L"actShowHideFolderTabR", pcmToggleFolderTabs},
      {L"actTCFShowHideTabFolders", pcmToggleFolderTabs},
      {L"actTCFScrollLeft", pcmTabPrevious},
      {L"actTCFScrollRight", pcmTabNext},
      {L"actTCFToggleLock", pcmTabToggleLock},
      {L"actTCFAllUnlocked", pcmTabUnlockAll},
      {L"ActFavoritesManager", pcmFavoritesManager},
  };
  std::map<std::wstring, TActionTarget> Targets;
  for (const auto& D : MainActionTable()) Targets[D.Name] = D.Target;
  auto PaneFor = [this](TActionTarget T) -> TActionPane* {
    switch (T) {
      case atFocused: return F();
      case atFocusedNoSearch: return FS();
      case atLeft: return FHost.Left();
      case atRight: return FHost.Right();
      default: return nullptr;
    }
  };
  for (const auto& S : Simple) {
    TActionTarget T = Targets[S.Name];
    TPaneCommand C = S.Command;
    Bind(S.Name, [this, PaneFor, T, C](TObject*) { RunOn(PaneFor(T), C); });
    DisableUnless(S.Name, [this, C] {
      TActionPane* P = FHost.Left();  // every pane offers the same commands
      return !P || P->Offers(C);
    });
  }
  static const struct {
    const wchar_t* Name;
    TPaneCommand Command;
  } Offered[] = {{L"ActPasteItems", pcmPaste},       {L"ActRename", pcmRename},
                 {L"actTCFNew", pcmTabNew},          {L"actTCFNewBack", pcmTabNewBack},
                 {L"actTCFDelete", pcmTabClose},     {L"actTCFDeleteByMenu", pcmTabCloseByMenu},
                 {L"ActHistory", pcmHistoryMenu},    {L"ActForceInArchive", pcmForceInArchive},
                 {L"ActShowHideTree", pcmToggleTree}};
  for (const auto& O : Offered) {
    TPaneCommand C = O.Command;
    DisableUnless(O.Name, [this, C] {
      TActionPane* P = FHost.Left();
      return !P || P->Offers(C);
    });
  }

  // Work of other parts of the window, run there by name; guarded like their targets.
  static const wchar_t* const Delegated[] = {
      L"ActMakeDir",
      L"ActQuickViewOut",
      L"ActQuickView",
      L"ActEdit",
      L"ActSearchForShellItem",
      L"ActEscape",
      L"actDiff",
      L"actDiffPaths",
      L"actHash",
      L"actDupFinder",
      L"ActPreferences",
      L"ActCmdLine",
      L"ActCmdLineAdmin",
      L"actNewInstance",
      L"actNewInstanceAdmin",
      L"actFilterSetting",
      L"actFilterSelection",
      L"actFilterDeselection",
      L"ActInvertSort",
      L"ActOpenThisItem",
      L"ActAddLeftPathToFav",
      L"ActAddRightPathToFav",
      L"ActDeleteThisItem",
      L"ActDeleteAll",
      L"ActDeleteUnexistingPaths",
  };
  for (const wchar_t* Name : Delegated) {
    TActionTarget T = Targets[Name];
    std::wstring N = Name;
    Bind(Name, [this, T, N](TObject*) {
      if (T == atFocused && !F()) return;
      if (T == atFocusedNoSearch && !FS()) return;
      FHost.RunDelegated(N);
    });
    DisableUnless(Name, [this, N] { return FHost.DelegateAvailable(N); });
  }

  Bind(L"ActRefreshBoth", [this](TObject*) { FHost.RefreshBoth(); });
  Bind(L"ActCloseAllListers", [this](TObject*) { FHost.CloseViewersButEmbedded(); });

  // History: the generic actions act on the focused main pane only.
  auto HistoryStep = [this](const wchar_t* LName, const wchar_t* RName, TPaneCommand C) {
    TActionPane* P = FS();
    if (!P) return;
    if (P == FHost.Left() && Find(LName)->Enabled())
      P->Run(C);
    else if (P == FHost.Right() && Find(RName)->Enabled())
      P->Run(C);
    else
      FHost.Beep(0);
  };
  Bind(L"ActBackward", [HistoryStep](TObject*) { HistoryStep(L"ActBackwardL", L"ActBackwardR", pcmHistoryBack); });
  Bind(L"ActForward", [HistoryStep](TObject*) { HistoryStep(L"ActForwardL", L"ActForwardR", pcmHistoryForward); });
  auto SideStep = [this](const wchar_t* Name, bool Left, TPaneCommand C) {
    Bind(Name, [this, Name, Left, C](TObject*) {
      if (!Find(Name)->Enabled()) return;
      RunOn(Left ? FHost.Left() : FHost.Right(), C);
    });
  };
  SideStep(L"ActBackwardL", true, pcmHistoryBack);
  SideStep(L"ActBackwardR", false, pcmHistoryBack);
  SideStep(L"ActForwardL", true, pcmHistoryForward);
  SideStep(L"ActForwardR", false, pcmHistoryForward);
  Bind(L"ActHistory", [this](TObject*) {
    TActionPane* P = F();
    if (P && (P == FHost.Left() || P == FHost.Right())) P->Run(pcmHistoryMenu);
  });

  Bind(L"ActOpenInOppositePaneL", [this](TObject*) { OpenInOppositePane(true); });
  Bind(L"ActOpenInOppositePaneR", [this](TObject*) { OpenInOppositePane(false); });
  Bind(L"ActLeftIsRight", [this](TObject*) {
    TActionPane* P = F();
    if (!P) return;
    TActionPane* O = FHost.Opposite();
    if (!O || P->SearchMode() || O->SearchMode()) {
      FHost.Beep(0);
      return;
    }
    P->BrowseTo(O->FullPIDL(), nullptr);
  });
  Bind(L"ActInvertLists", [this](TObject*) { InvertLists(); });
  Bind(L"ActForceInArchive", [this](TObject*) {
    TActionPane* P = FS();
    if (!P) return;
    P->Run(pcmForceInArchive);
    Find(L"ActExecuteShell")->Execute();
  });

  Bind(L"ActPasteItems", [this](TObject*) {
    TActionPane* P = FS();
    if (!P) return;
    P->Run(pcmPaste);
    TActionPane* O = FHost.Opposite();
    if (O && !O->SearchMode()) O->SetWatchCanRefresh(true);
  });
  Bind(L"ActRecycle", [this](TObject*) { DeleteItems(opRecycle); });
  Bind(L"ActKill", [this](TObject*) { DeleteItems(opKill); });
  Bind(L"ActRename", [this](TObject*) {
    TActionPane* P = F();
    TPaneFocusedItem Item;
    if (P && P->HasItems() && P->FocusedItem(Item)) P->Run(pcmRename);
  });

  static const struct {
    const wchar_t* Name;
    TPaneTextKind Kind;
    bool Short, List;
  } Texts[] = {
      {L"ActCopyFileName", ptkName, false, false},    {L"ActCopyFileDir", ptkDir, false, false},
      {L"ActCopyFilePath", ptkPath, false, false},    {L"ActCopyFileName83", ptkName, true, false},
      {L"ActCopyFileDir83", ptkDir, true, false},     {L"ActCopyFilePath83", ptkPath, true, false},
      {L"ActCopyFileNameList", ptkName, false, true}, {L"ActCopyFileDirList", ptkDir, false, true},
      {L"ActCopyFilePathList", ptkPath, false, true}, {L"ActCopyFileNameList83", ptkName, true, true},
      {L"ActCopyFileDirList83", ptkDir, true, true},  {L"ActCopyFilePathList83", ptkPath, true, true},
  };
  for (const auto& T : Texts) {
    auto K = T.Kind;
    bool S = T.Short, L = T.List;
    Bind(T.Name, [this, K, S, L](TObject*) { CopyTexts(K, S, L); });
  }

  for (const wchar_t* N :
       {L"ActCopyToOtherList", L"ActMoveToOtherList", L"ActMakeShortcut", L"actCreateArchive", L"actUnArchive"})
    DisableUnless(N, [this] { return FHost.OperationDispatchAvailable(); });
  Bind(L"ActCopyToOtherList", [this](TObject*) { PaneToPane(opCopy); });
  Bind(L"ActMoveToOtherList", [this](TObject*) { PaneToPane(opMoveRename); });
  Bind(L"ActMakeShortcut", [this](TObject*) { PaneToPane(opLink); });
  Bind(L"actCreateArchive", [this](TObject*) { PaneToPane(opArchive); });
  Bind(L"actUnArchive", [this](TObject*) { PaneToPane(opUnarchive); });

  Bind(L"ActNetConnect", [this](TObject*) { WNetConnectionDialog(FHost.WindowHandle(), RESOURCETYPE_DISK); });
  Bind(L"ActNetDisconnect", [this](TObject*) { WNetDisconnectDialog(FHost.WindowHandle(), RESOURCETYPE_DISK); });
  Bind(L"ActDiskProperties", [this](TObject*) {
    TActionPane* P = F();
    if (!P) return;
    std::wstring Path = P->CrumbPath();
    if (Path.size() >= 2 && Path[1] == L':') FHost.ShowDiskInfos(static_cast<wchar_t>(std::towupper(Path[0])));
  });
  Bind(L"ActExitQZ", [this](TObject*) { FHost.Terminate(); });

  // Toolbars
  static const struct {
    const wchar_t* Action;
    const wchar_t* Toolbar;
  } Bars[] = {
      {L"ActShowHideAppBar", L"tbAppBar"},  {L"ActShowHideCentreBar", L"tbCenterActions"},
      {L"ActShowMainTB", L"tbMainToolbar"}, {L"ActShowLListTB", L"tbLeft"},
      {L"ActShowRListTB", L"tbRight"},
  };
  for (const auto& B : Bars) {
    std::wstring Bar = B.Toolbar;
    const wchar_t* Name = B.Action;
    Bind(Name, [this, Bar, Name](TObject*) { FHost.SetToolbarVisible(Bar, Find(Name)->Checked()); });
  }
  Bind(L"ActShowHideFavtab", [this](TObject*) {
    const bool Checked = Find(L"ActShowHideFavtab")->Checked();
    FHost.SetFavoritesVisible(Checked);
    if (!FHost.Favorites().empty())
      FHost.SetToolbarVisible(L"tbFavTabs", Checked);
    else if (!FHost.ToolbarVisible(L"tbFavTabs"))
      FHost.ShowMessageConstant(L"QZNoFavorites", MB_ICONERROR);
  });
  Bind(L"ActSendToTray", [this](TObject*) {
    TAction* A = Find(L"ActSendToTray");
    A->SetChecked(!A->Checked());
    General::PutInSysTray = A->Checked();
  });
  Bind(L"ActCloseToTray", [this](TObject*) {
    TAction* A = Find(L"ActCloseToTray");
    A->SetChecked(!A->Checked());
    General::PutInSysTrayOnClose = A->Checked();
  });

  // Switches of both panes and settings
  auto BothPanes = [this](const std::function<void(TActionPane*)>& Fn) {
    if (FHost.Left()) Fn(FHost.Left());
    if (FHost.Right()) Fn(FHost.Right());
  };
  Bind(L"ActShowHideHiddenItems", [this, BothPanes](TObject*) {
    Files::ShowHiddenSystem = Find(L"ActShowHideHiddenItems")->Checked();
    BothPanes([](TActionPane* P) { P->SetShowSystemAndHidden(Files::ShowHiddenSystem); });
  });
  Bind(L"ActSortFolder", [this, BothPanes](TObject*) {
    Files::SortFolders = Find(L"ActSortFolder")->Checked();
    BothPanes([](TActionPane* P) { P->SetSortFolders(Files::SortFolders); });
  });
  Bind(L"ActSortWithLogicalOrder", [this, BothPanes](TObject*) {
    Files::SortWithLogicalOrder = Find(L"ActSortWithLogicalOrder")->Checked();
    BothPanes([](TActionPane* P) { P->SetSortWithLogicalOrder(Files::SortWithLogicalOrder); });
  });
  Bind(L"ActLVCheckBoxes", [this](TObject*) { Files::ShowCheckBoxes = Find(L"ActLVCheckBoxes")->Checked(); });
  Bind(L"ActLVRectangleMarquee",
       [this](TObject*) { Files::ShowRectangleMarquee = Find(L"ActLVRectangleMarquee")->Checked(); });
  Bind(L"ActThumbInInfoTip", [this](TObject*) { Files::ThumbnailInInfotip = Find(L"ActThumbInInfoTip")->Checked(); });
  Bind(L"ActLVAutoShowInfotip",
       [this](TObject*) { Files::AutoShowInfotip = Find(L"ActLVAutoShowInfotip")->Checked(); });
  Bind(L"ActFolderTabBottom", [this, BothPanes](TObject*) {
    General::DisplayFolderTabAtBottom = Find(L"ActFolderTabBottom")->Checked();
    BothPanes([](TActionPane* P) { P->SetTabFolderPositionBottom(General::DisplayFolderTabAtBottom); });
  });
  Bind(L"ActDisplayAppBarWithBigIcons", [this](TObject*) {
    General::DisplayAppBarWithBigIcons = Find(L"ActDisplayAppBarWithBigIcons")->Checked();
    FHost.LauncherBigIcons(General::DisplayAppBarWithBigIcons);
  });
  Bind(L"ActImmersiveTheme", [this](TObject*) {
    Colors::ImmersiveSkin = Find(L"ActImmersiveTheme")->Checked();
    if (!SettingsFileName.empty()) SaveSettings(SettingsFileName, 2);
    FHost.ThemeChanged();
  });

  Bind(L"ActShowHideTree", [this](TObject*) {
    if (TActionPane* P = FS()) {
      P->Run(pcmToggleTree);
      return;
    }
    for (TActionPane* P : {FHost.Left(), FHost.Right()})
      if (P && P->TreeHasFocus()) {
        P->Run(pcmToggleTree);
        return;
      }
  });

  // Folder tabs that need the tab set shown
  static const struct {
    const wchar_t* Name;
    TPaneCommand Command;
  } Tabs[] = {{L"actTCFNew", pcmTabNew},
              {L"actTCFNewBack", pcmTabNewBack},
              {L"actTCFDelete", pcmTabClose},
              {L"actTCFDeleteByMenu", pcmTabCloseByMenu}};
  for (const auto& T : Tabs) {
    TPaneCommand C = T.Command;
    Bind(T.Name, [this, C](TObject*) {
      TActionPane* P = FS();
      if (P && P->TabSetVisible()) P->Run(C);
    });
  }

  // View modes
  for (int i = 0; i < 6; ++i) {
    Bind(ViewModeActionNames[i], [this, i](TObject*) { GenericViewMode(i); });
    Bind((std::wstring(ViewModeActionNames[i]) + L"L").c_str(), [this, i](TObject*) { SetViewModeOf(true, i); });
    Bind((std::wstring(ViewModeActionNames[i]) + L"R").c_str(), [this, i](TObject*) { SetViewModeOf(false, i); });
  }

  // Pane widths
  static const wchar_t* const Widths[] = {L"act20_80", L"act30_70", L"act40_60", L"act50_50",
                                          L"act60_40", L"act70_30", L"act80_20"};
  for (int i = 0; i < 7; ++i) Bind(Widths[i], [this, i](TObject*) { ArrangePanes(20 + 10 * i); });
  Bind(L"actEqualizeBothPanels", [this](TObject*) { EqualizePanes(); });
  Bind(L"actMaximizeLeft", [this](TObject*) { MaximizeLeft(); });
  Bind(L"actMaximizeRight", [this](TObject*) { MaximizeRight(); });
}

void TMainActions::AMGeneralActionsExecute(TBasicAction* Action, bool& Handled) {
  (void)Handled;  // never marks the action handled: its own handler always runs
  TActionPane* P = F();
  if (P && (P->ListHasFocus() || P->TreeHasFocus())) return;
  if (FHost.FlyingRibbonShowing()) {
    if (auto* C = dynamic_cast<TWinControl*>(Action->ActionComponent); C && C->HandleAllocated())
      SendMessageW(C->Handle(), WM_MOUSELEAVE, 0, 0);
    FHost.CloseFlyingRibbon();
    return;
  }
  if (P) P->FocusList();
}

void TMainActions::OpenInOppositePane(bool FromLeft) {
  TActionPane* Src = FromLeft ? FHost.Left() : FHost.Right();
  TActionPane* Dst = FromLeft ? FHost.Right() : FHost.Left();
  if (!Src || !Dst || F() != Src || !Src->Visible() || !Dst->Visible()) return;
  TPaneFocusedItem Item;
  if (!Src->FocusedItem(Item)) return;
  if (Item.IsFolder && !Item.IsUpDir)
    Dst->BrowseTo(Item.FullID, nullptr);
  else
    Dst->BrowseTo(Src->FullPIDL(), Item.FullID);
}

void TMainActions::InvertLists() {
  TActionPane* P = F();
  TActionPane* O = FHost.Opposite();
  if (!P || !O || P->SearchMode() || O->SearchMode()) {
    FHost.Beep(0);
    return;
  }
  TActionPane* L = FHost.Left();
  TActionPane* R = FHost.Right();
  if (!L || !R) return;
  // Both folders are copied before either pane moves.
  TAbsolutePIDL ForLeft(ILClone(R->FullPIDL()));
  TAbsolutePIDL ForRight(ILClone(L->FullPIDL()));
  if (ForLeft && ForRight) {
    L->BrowseTo(ForLeft.get(), nullptr);
    R->BrowseTo(ForRight.get(), nullptr);
  }
}

void TMainActions::DeleteItems(TOperationBetweenFrames Operation) {
  TActionPane* P = F();
  if (!P) return;
  FHost.BeforeDelete(P);
  bool SrcIsParent = P->TreeHasFocus();
  if (Operation != opKill) {
    P->FileOpOnItself(Operation, SrcIsParent);
    return;
  }
  // Kill reports Shift as held for the duration of the call; it is released afterwards unless
  // it really was down before.
  BYTE State[256];
  GetKeyboardState(State);
  const bool WasDown = (State[VK_SHIFT] & 0x80) != 0;
  State[VK_SHIFT] = 0x80;
  SetKeyboardState(State);
  try {
    P->FileOpOnItself(Operation, SrcIsParent);
  } catch (...) {
    if (!WasDown) {
      GetKeyboardState(State);
      State[VK_SHIFT] = 0;
      SetKeyboardState(State);
    }
    throw;
  }
  if (!WasDown) {
    GetKeyboardState(State);
    State[VK_SHIFT] = 0;
    SetKeyboardState(State);
  }
}

void TMainActions::CopyTexts(TPaneTextKind Kind, bool Short, bool List) {
  TActionPane* P = F();
  if (!P) return;
  if (!List) {
    FHost.SetClipboardText(P->FocusedText(Kind, Short));
    return;
  }
  HCURSOR Old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  std::wstring Text;
  try {
    for (const auto& Line : P->SelectedTexts(Kind, Short)) Text += Line + L"\r\n";
  } catch (...) {
    SetCursor(Old);
    throw;
  }
  SetCursor(Old);
  FHost.SetClipboardText(Text);
}

void TMainActions::PaneToPane(TOperationBetweenFrames Operation) {
  TActionPane* P = F();
  if (!P) return;
  const bool SrcIsParent = P->TreeHasFocus();
  const bool Shift = FHost.ShiftHeld();
  if (Operation == opCopy || Operation == opMoveRename || Operation == opLink) {
    if (Shift) {
      if (P->SearchMode())
        FHost.Beep(0);
      else
        FHost.OperationBetweenFrames(Operation, P, P, SrcIsParent);
      return;
    }
    FHost.OperationBetweenFrames(Operation, P, FHost.Opposite(), SrcIsParent);
    return;
  }
  // Archive and unarchive
  if (Shift) {
    FHost.OperationBetweenFrames(Operation, P, P, SrcIsParent);
    return;
  }
  TActionPane* O = FHost.Opposite();
  if (!O || O->SearchMode()) return;
  FHost.OperationBetweenFrames(Operation, P, O, SrcIsParent);
}

void TMainActions::GenericViewMode(int ModeIndex) {
  TActionPane* P = F();
  if (P && P == FHost.Left())
    Find(std::wstring(ViewModeActionNames[ModeIndex]) + L"L")->Execute();
  else if (P && P == FHost.Right())
    Find(std::wstring(ViewModeActionNames[ModeIndex]) + L"R")->Execute();
  else
    FHost.Beep(MB_ICONHAND);
}

void TMainActions::SetViewModeOf(bool Left, int ModeIndex) {
  TActionPane* P = Left ? FHost.Left() : FHost.Right();
  if (!P) return;
  TAction* A = Find(std::wstring(ViewModeActionNames[ModeIndex]) + (Left ? L"L" : L"R"));
  if (ModeIndex == 5) {
    P->SetViewMode(vmReport);
    P->Run(pcmApplyTheme);
    A->SetChecked(true);
    P->Run(pcmShowCoverFlow);
    return;
  }
  static const TLVViewMode Modes[5] = {vmReport, vmReportLarge, vmIcon, vmList, vmThumbs};
  P->Run(pcmHideAlternativeView);
  P->SetViewMode(Modes[ModeIndex]);
  if (ModeIndex <= 1) P->Run(pcmApplyTheme);
  (Left ? LeftPane : RightPane).Style = static_cast<int>(P->ViewMode());
  A->SetChecked(true);
  UpdateRibbonForFocusedPane();
}

void TMainActions::ArrangePanes(int Percent) {
  int L, R, MinL, MinR;
  FHost.PaneWidths(L, R, MinL, MinR);
  // Halves round to even, as the stored layouts expect.
  FHost.SetLeftPaneWidth(static_cast<int>(std::nearbyint((L + R) * (Percent / 100.0))));
  General::SplitterPercent = Percent;
}

void TMainActions::StoreWidthPercent() {
  int L, R, MinL, MinR;
  FHost.PaneWidths(L, R, MinL, MinR);
  if (L + R > 0) General::SplitterPercent = L * 100 / (L + R);
}

void TMainActions::EqualizePanes() {
  int L, R, MinL, MinR;
  FHost.PaneWidths(L, R, MinL, MinR);
  FHost.SetLeftPaneWidth(static_cast<int>(std::nearbyint((L + R) * 0.5)));
  StoreWidthPercent();
}

void TMainActions::MaximizeLeft() {
  int L, R, MinL, MinR;
  FHost.PaneWidths(L, R, MinL, MinR);
  FHost.SetLeftPaneWidth(L + R - MinR);
  StoreWidthPercent();
}

void TMainActions::MaximizeRight() {
  int L, R, MinL, MinR;
  FHost.PaneWidths(L, R, MinL, MinR);
  FHost.SetLeftPaneWidth(MinL);
  StoreWidthPercent();
}

void TMainActions::FolderToBrowse(PCIDLIST_ABSOLUTE Folder, PCIDLIST_ABSOLUTE Preselect) {
  if (TActionPane* P = FS()) P->BrowseTo(Folder, Preselect);
}

void TMainActions::EnableKeyShortcuts() {
  for (const auto& [Name, Key] : FFocusKeys)
    if (TAction* A = Find(Name)) A->SetShortCut(Key);
}

void TMainActions::DisableKeyShortcuts() {
  for (const auto& [Name, Key] : FFocusKeys)
    if (TAction* A = Find(Name)) A->SetShortCut(0);
}

void TMainActions::UpdateRibbonForFocusedPane() {
  const bool Focused = FHost.Focused() != nullptr;
  const bool LeftExplore = FHost.ExplorationSelected(true);
  const bool RightExplore = FHost.ExplorationSelected(false);
  for (const auto& D : MainActionTable()) {
    TAction* A = Find(D.Name);
    switch (D.Rule) {
      case erPaneFocused: A->SetEnabled(Focused); break;
      case erLeftExplore: A->SetEnabled(LeftExplore); break;
      case erRightExplore: A->SetEnabled(RightExplore); break;
      case erAlways: break;
    }
  }
  if (OnFocusedPaneUpdate) OnFocusedPaneUpdate();
}

void TMainActions::UpdateItemCapabilities(TActionPane* Pane) {
  if (!Pane) return;
  const TItemCapabilities C = Pane->FocusedItemCapabilities();
  const bool Focused = FHost.Focused() != nullptr;
  Find(L"ActCutItems")->SetEnabled(C.Movable);
  Find(L"ActCopyItems")->SetEnabled(C.Copiable);
  Find(L"ActPasteItems")->SetEnabled(C.FolderAcceptsPaste);
  Find(L"ActRecycle")->SetEnabled(C.Recyclable);
  Find(L"ActKill")->SetEnabled(C.Deletable);
  Find(L"ActRename")->SetEnabled(C.Renamable);
  // These also need a focused pane.
  Find(L"ActMakeDir")->SetEnabled(Focused && C.FolderIsDropTarget);
  Find(L"ActMakeShortcut")->SetEnabled(Focused && C.FolderIsDropTarget);
  if (OnItemCapabilities) OnItemCapabilities(Pane);
}

void TMainActions::SyncToggles() {
  Find(L"ActSendToTray")->SetChecked(General::PutInSysTray);
  Find(L"ActCloseToTray")->SetChecked(General::PutInSysTrayOnClose);
  Find(L"ActShowHideHiddenItems")->SetChecked(Files::ShowHiddenSystem);
  Find(L"ActSortFolder")->SetChecked(Files::SortFolders);
  Find(L"ActSortWithLogicalOrder")->SetChecked(Files::SortWithLogicalOrder);
  Find(L"ActLVCheckBoxes")->SetChecked(Files::ShowCheckBoxes);
  Find(L"ActLVRectangleMarquee")->SetChecked(Files::ShowRectangleMarquee);
  Find(L"ActThumbInInfoTip")->SetChecked(Files::ThumbnailInInfotip);
  Find(L"ActLVAutoShowInfotip")->SetChecked(Files::AutoShowInfotip);
  Find(L"ActFolderTabBottom")->SetChecked(General::DisplayFolderTabAtBottom);
  Find(L"ActDisplayAppBarWithBigIcons")->SetChecked(General::DisplayAppBarWithBigIcons);
  Find(L"ActImmersiveTheme")->SetChecked(Colors::ImmersiveSkin);
  static const struct {
    const wchar_t* Action;
    const wchar_t* Toolbar;
  } Bars[] = {{L"ActShowHideAppBar", L"tbAppBar"},  {L"ActShowHideCentreBar", L"tbCenterActions"},
              {L"ActShowMainTB", L"tbMainToolbar"}, {L"ActShowLListTB", L"tbLeft"},
              {L"ActShowRListTB", L"tbRight"},      {L"ActShowHideFavtab", L"tbFavTabs"}};
  for (const auto& B : Bars) Find(B.Action)->SetChecked(FHost.ToolbarVisible(B.Toolbar));
}
