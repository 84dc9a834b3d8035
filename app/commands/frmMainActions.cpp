// The main window's action list built from the table of commands, how a row runs and when it is
// enabled, and the work that several rows share (which pane, Shift variants, the opposite pane,
// the widths).
#include "app/commands/frmMainActions.h"

#include <cmath>

#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/uQZImages.h"
#include "platform/rtl/OwnedPIDL.h"

using namespace GlobalSettings;

// The order of these names is the mode index 0 ... 5 that ViewModeCommand and SetViewModeOf use.
const wchar_t* const ViewModeActionNames[6] = {L"ActReport", L"ActReportLarge", L"ActIcons",
                                               L"ActList",   L"ActThumbs",      L"ActFlow"};

// Picks one of three parallel arrays by side: atLeft gives the L ids, atRight the R ids, and any
// other target the generic ones. For example, ModeIndex 4 with atRight gives mcThumbsR. ModeIndex
// must lie in 0 ... 5 because it indexes the arrays directly.
TMainCommandId ViewModeCommand(int ModeIndex, TActionTarget Side) {
  static const TMainCommandId Generic[6] = {mcReport, mcReportLarge, mcIcons, mcList, mcThumbs, mcFlow};
  static const TMainCommandId Left[6] = {mcReportL, mcReportLargeL, mcIconsL, mcListL, mcThumbsL, mcFlowL};
  static const TMainCommandId Right[6] = {mcReportR, mcReportLargeR, mcIconsR, mcListR, mcThumbsR, mcFlowR};
  const auto& Of = Side == atLeft ? Left : Side == atRight ? Right : Generic;
  return Of[ModeIndex];
}

// The steps run in this order because Find only answers after Build has filled FById. The extra
// keys and the focus keys are therefore looked up last.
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
  FList->OnExecute = [this](TBasicAction* A, bool& Handled) { AMGeneralActionsExecute(A, Handled); };
  // Keys that the window binds beside the designed ones.
  Find(mcFilterSelection)->SetShortCut(VK_ADD);
  Find(mcFilterDeselection)->SetShortCut(VK_SUBTRACT);
  Find(mcForceInArchive)->SetShortCut(scCtrl | VK_NEXT);
  // Saves each focus-following key by action, so that EnableKeyShortcuts can put it back after
  // DisableKeyShortcuts has cleared it. A repeated action keeps the last key.
  for (const auto& K : FocusFollowingShortCuts()) FFocusKeys[K.Action] = K.Key;
}

// FById starts as mcCount nulls, so each row's Id indexes its action directly. This relies on the
// table being in id order. The same order is what lets RowOf turn a slot index back into a table
// row.
void TMainActions::Build() {
  const auto Table = MainActionTable();
  FById.assign(mcCount, nullptr);
  for (const TMainActionDef& D : Table) {
    TAction* A = FList->AddAction(D.Caption);
    A->SetName(D.Name);
    // An empty string means no key, so only the first character is tested.
    if (*D.ShortCut) A->SetShortCut(TextToShortCut(D.ShortCut));
    if (*D.Secondary) A->SecondaryShortCuts.push_back(TextToShortCut(D.Secondary));
    A->AutoCheck = D.AutoCheck;
    A->SetGroupIndex(D.GroupIndex);
    A->SetImageIndex(D.Image);
    // Whether the action is enabled is left to Available and to the update methods.
    A->DisableIfNoHandler = false;
    // The row lives as long as the program (a static table).
    const TMainActionDef* Row = &D;
    A->OnExecute = [this, Row](TObject*) { Execute(*Row); };
    // OnUpdate only ever disables. An action is switched back on only by the SetEnabled(true)
    // calls in UpdateRibbonForFocusedPane and UpdateItemCapabilities.
    A->OnUpdate = [this, A, Row](TObject*) {
      if (!Available(*Row)) A->SetEnabled(false);
    };
    FById[static_cast<size_t>(D.Id)] = A;
    FByName[D.Name] = A;
  }
}

// An own handler runs whatever the row's target is, and it checks its panes itself. Window work is
// dropped when the target needs a focused pane and there is none, or for atFocusedNoSearch when
// that pane is in search mode. A row with neither kind of work does nothing.
void TMainActions::Execute(const TMainActionDef& Row) {
  if (Row.Work.Own) {
    Row.Work.Own(*this, Row);
    return;
  }
  if (!Row.Work.Window) return;
  if (Row.Target == atFocused && !F()) return;
  if (Row.Target == atFocusedNoSearch && !FS()) return;
  FHost.RunWindowWork(Row);
}

bool TMainActions::Available(const TMainActionDef& Row) const {
  // A row without any work is never available.
  if (!Row.Work.Own && !Row.Work.Window) return false;
  if (Row.Work.Window && !FHost.WindowWorkAvailable(Row)) return false;
  if ((Row.Rule & erDispatch) && !FHost.OperationDispatchAvailable()) return false;
  if (Row.Rule & erPaneOffers) {
    TActionPane* P = FHost.Left();  // every pane offers the same commands
    // Arg is read as a pane command here. Without a left pane the check is skipped and the row
    // counts as available.
    if (P && !P->Offers(static_cast<TPaneCommand>(Row.Arg))) return false;
  }
  return true;
}

// Ids outside 0 ... mcCount - 1, mcCount included, give null.
TAction* TMainActions::Find(TMainCommandId Id) const {
  return Id >= 0 && Id < mcCount ? FById[static_cast<size_t>(Id)] : nullptr;
}

TAction* TMainActions::Find(const std::wstring& Name) const {
  auto It = FByName.find(Name);
  return It == FByName.end() ? nullptr : It->second;
}

// A linear search over the slots. The Action test keeps a null argument from matching a slot that
// is null.
const TMainActionDef* TMainActions::RowOf(const TBasicAction* Action) const {
  for (size_t i = 0; i < FById.size(); ++i)
    if (Action && FById[i] == Action) return &MainActionTable()[i];
  return nullptr;
}

TActionPane* TMainActions::F() const { return FHost.Focused(); }

TActionPane* TMainActions::FS() const {
  TActionPane* P = FHost.Focused();
  return P && !P->SearchMode() ? P : nullptr;
}

// atBoth and atProgram have no single pane, so they give null.
TActionPane* TMainActions::PaneFor(TActionTarget Target) const {
  switch (Target) {
    case atFocused: return F();
    case atFocusedNoSearch: return FS();
    case atLeft: return FHost.Left();
    case atRight: return FHost.Right();
    case atBoth:
    case atProgram: break;
  }
  return nullptr;
}

void TMainActions::RunOn(TActionPane* Pane, TPaneCommand Command) {
  if (Pane) Pane->Run(Command);
}

bool TMainActions::Checked(const TMainActionDef& Row) const { return Find(Row.Id)->Checked(); }

// Flips the action's mark and returns the mark after the flip.
bool TMainActions::InvertCheck(const TMainActionDef& Row) {
  TAction* A = Find(Row.Id);
  A->SetChecked(!A->Checked());
  return A->Checked();
}

// When the focused pane's list or tree has the keyboard, nothing happens. While the ribbon's
// flying page is open, the invoking control, if it is a window with a handle, gets WM_MOUSELEAVE
// and the page closes. Otherwise the focused pane's list takes the focus. Handled is left false,
// so the action's own OnExecute still runs.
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
  // Works only when the source side is the focused pane and both panes are visible.
  if (!Src || !Dst || F() != Src || !Src->Visible() || !Dst->Visible()) return;
  TPaneFocusedItem Item;
  if (!Src->FocusedItem(Item)) return;
  // A real folder becomes the other pane's folder. A file or the up-dir entry makes the other pane
  // browse to the source's folder with that item preselected.
  if (Item.IsFolder && !Item.IsUpDir)
    Dst->BrowseTo(Item.FullID, nullptr);
  else
    Dst->BrowseTo(Src->FullPIDL(), Item.FullID);
}

// The focused and opposite panes are only checked here, and a beep refuses the swap if either is
// missing or searching. The swap itself always uses the left and right main panes.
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
  // If either clone fails, neither pane moves, so the two panes never end up on the same folder.
  if (ForLeft && ForRight) {
    L->BrowseTo(ForLeft.get(), nullptr);
    R->BrowseTo(ForRight.get(), nullptr);
  }
}

// BeforeDelete runs first so that viewers showing the items close. When the tree has the focus,
// the tree's folder is the source.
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
  // Bit 0x80 of a key's state byte means the key is down.
  const bool WasDown = (State[VK_SHIFT] & 0x80) != 0;
  State[VK_SHIFT] = 0x80;
  SetKeyboardState(State);
  try {
    P->FileOpOnItself(Operation, SrcIsParent);
  } catch (...) {
    if (!WasDown) {
      // The state is read again before Shift is cleared, so other key changes made during the call
      // are kept. The exception path releases Shift the same way before rethrowing.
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

// Without List, the focused item's text is copied. With List, every selected text is appended with
// CRLF: names a and b give "a\r\nb\r\n". The wait cursor is restored even when listing throws, and
// in that case nothing reaches the clipboard.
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
  // For copy, move and link, Shift makes the focused pane both source and target, which is refused
  // with a beep in search mode. Without Shift, the target is whatever Opposite answers.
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

// Runs the focused main pane's side-specific action, so that side's check mark follows. With a
// search pane or no focused pane, it beeps with MB_ICONHAND.
void TMainActions::GenericViewMode(int ModeIndex) {
  TActionPane* P = F();
  if (P && P == FHost.Left())
    Find(ViewModeCommand(ModeIndex, atLeft))->Execute();
  else if (P && P == FHost.Right())
    Find(ViewModeCommand(ModeIndex, atRight))->Execute();
  else
    FHost.Beep(MB_ICONHAND);
}

void TMainActions::SetViewModeOf(bool Left, int ModeIndex) {
  TActionPane* P = Left ? FHost.Left() : FHost.Right();
  if (!P) return;
  TAction* A = Find(ViewModeCommand(ModeIndex, Left ? atLeft : atRight));
  // Thumb Flow keeps the report mode underneath and shows the cover flow as the alternative view.
  // This branch does not touch the stored style or the ribbon.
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
  // The theme is re-applied only for Details and Large Report (0 and 1).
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
  // Integer division truncates: L = 333 and R = 667 give 33. A total of zero leaves the setting as
  // it was.
  if (L + R > 0) General::SplitterPercent = L * 100 / (L + R);
}

void TMainActions::EqualizePanes() {
  int L, R, MinL, MinR;
  FHost.PaneWidths(L, R, MinL, MinR);
  // An odd total such as 1001 gives 500 (500.5 rounds to even). The percent is then recomputed
  // from the widths the host reports.
  FHost.SetLeftPaneWidth(static_cast<int>(std::nearbyint((L + R) * 0.5)));
  StoreWidthPercent();
}

void TMainActions::MaximizeLeft() {
  int L, R, MinL, MinR;
  FHost.PaneWidths(L, R, MinL, MinR);
  // The left pane takes all but the right pane's minimum: a total of 1000 with MinR = 150 gives
  // 850.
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
  // Ignored unless there is a focused pane that is not in search mode.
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
  // Each row follows the first flag it carries, in the order erPaneFocused, erLeftExplore,
  // erRightExplore. Rows with none of these flags keep their state.
  for (const auto& D : MainActionTable()) {
    TAction* A = Find(D.Id);
    if (D.Rule & erPaneFocused)
      A->SetEnabled(Focused);
    else if (D.Rule & erLeftExplore)
      A->SetEnabled(LeftExplore);
    else if (D.Rule & erRightExplore)
      A->SetEnabled(RightExplore);
  }
  if (OnFocusedPaneUpdate) OnFocusedPaneUpdate();
}

void TMainActions::UpdateItemCapabilities(TActionPane* Pane) {
  if (!Pane) return;
  // A pane that does not override this gets everything allowed, so all these commands are enabled.
  const TItemCapabilities C = Pane->FocusedItemCapabilities();
  const bool Focused = FHost.Focused() != nullptr;
  Find(mcCutItems)->SetEnabled(C.Movable);
  Find(mcCopyItems)->SetEnabled(C.Copiable);
  Find(mcPasteItems)->SetEnabled(C.FolderAcceptsPaste);
  Find(mcRecycle)->SetEnabled(C.Recyclable);
  Find(mcKill)->SetEnabled(C.Deletable);
  Find(mcRename)->SetEnabled(C.Renamable);
  // These also need a focused pane.
  Find(mcMakeDir)->SetEnabled(Focused && C.FolderIsDropTarget);
  Find(mcMakeShortcut)->SetEnabled(Focused && C.FolderIsDropTarget);
  if (OnItemCapabilities) OnItemCapabilities(Pane);
}

// Only sets the marks from the settings and does not run the toggles. The toolbar marks come from
// the host, by toolbar name.
void TMainActions::SyncToggles() {
  Find(mcSendToTray)->SetChecked(General::PutInSysTray);
  Find(mcCloseToTray)->SetChecked(General::PutInSysTrayOnClose);
  Find(mcShowHideHiddenItems)->SetChecked(Files::ShowHiddenSystem);
  Find(mcSortFolder)->SetChecked(Files::SortFolders);
  Find(mcSortWithLogicalOrder)->SetChecked(Files::SortWithLogicalOrder);
  Find(mcLVCheckBoxes)->SetChecked(Files::ShowCheckBoxes);
  Find(mcLVRectangleMarquee)->SetChecked(Files::ShowRectangleMarquee);
  Find(mcThumbInInfoTip)->SetChecked(Files::ThumbnailInInfotip);
  Find(mcLVAutoShowInfotip)->SetChecked(Files::AutoShowInfotip);
  Find(mcFolderTabBottom)->SetChecked(General::DisplayFolderTabAtBottom);
  Find(mcDisplayAppBarWithBigIcons)->SetChecked(General::DisplayAppBarWithBigIcons);
  Find(mcImmersiveTheme)->SetChecked(Colors::ImmersiveSkin);
  static const struct {
    TMainCommandId Action;
    const wchar_t* Toolbar;
  } Bars[] = {{mcShowHideAppBar, L"tbAppBar"},  {mcShowHideCentreBar, L"tbCenterActions"},
              {mcShowMainTB, L"tbMainToolbar"}, {mcShowLListTB, L"tbLeft"},
              {mcShowRListTB, L"tbRight"},      {mcShowHideFavtab, L"tbFavTabs"}};
  for (const auto& B : Bars) Find(B.Action)->SetChecked(FHost.ToolbarVisible(B.Toolbar));
}
