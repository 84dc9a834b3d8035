/*
 * Implements actions and the lists that hold them. A TBasicAction keeps a vector of TActionClient
 * pointers. It calls each client's ActionChanged when a setter really changes a value (through
 * Change), and ActionFreed when the action dies. A TContainedAction joins a TCustomActionList, and
 * the list registers itself with the nearest owning form and with Application. The list passes
 * shortcuts (IsShortCut) and idle updates (UpdateActions) on to its actions. TAction::Execute
 * calls Update first, and the list's OnExecute and OnUpdate can claim an event before the action's
 * own handlers. The list's State can suspend all of this.
 */
#include "platform/ui/ActnList.h"

#include <algorithm>

#include "platform/ui/Forms.h"

// ---------------------------------------------------------------------------------------------
// TBasicAction
// ---------------------------------------------------------------------------------------------

TBasicAction::~TBasicAction() {
  BeginDestroy();
  // The clients are copied and the vector emptied before ActionFreed is called. A client that
  // calls UnregisterClient from ActionFreed then finds nothing to erase, and the loop never walks
  // a vector that is changing.
  auto Clients = FClients;
  FClients.clear();
  for (TActionClient* C : Clients) C->ActionFreed(this);
}

// Returns false when no OnExecute is set; TAction::Execute and IsShortCut pass that on as not
// handled.
bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

// Duplicates are ignored, so a client appears at most once and gets one ActionChanged per Change.
void TBasicAction::RegisterClient(TActionClient* C) {
  if (std::find(FClients.begin(), FClients.end(), C) == FClients.end()) FClients.push_back(C);
}

void TBasicAction::UnregisterClient(TActionClient* C) {
  auto It = std::find(FClients.begin(), FClients.end(), C);
  if (It != FClients.end()) FClients.erase(It);
}

void TBasicAction::Change() {
  auto Clients = FClients;  // a client may unlink itself while updating
  // Each client in the snapshot is called only while it is still registered, so a client unlinked
  // by an earlier client's ActionChanged is skipped.
  for (TActionClient* C : Clients)
    if (std::find(FClients.begin(), FClients.end(), C) != FClients.end()) C->ActionChanged(this);
}

// ---------------------------------------------------------------------------------------------
// TContainedAction, TAction
// ---------------------------------------------------------------------------------------------

TContainedAction::TContainedAction(TComponent* AOwner) : TBasicAction(AOwner) {
  // An owner that is itself an action list becomes the action's list, so new TAction(ActionList1)
  // joins ActionList1.
  if (auto* L = dynamic_cast<TCustomActionList*>(AOwner)) SetActionList(L);
}

// Leaving the list on destruction keeps the list's FActions free of a pointer to a freed action.
TContainedAction::~TContainedAction() { SetActionList(nullptr); }

void TContainedAction::SetActionList(TCustomActionList* Value) {
  // Setting the same list is a no-op; otherwise the action leaves the old list before joining the
  // new one.
  if (Value == FActionList) return;
  if (FActionList) FActionList->RemoveFromList(this);
  FActionList = Value;
  if (FActionList) FActionList->AddToList(this);
}

// Finds the action's position in the list's FActions by a linear search, or -1 when it is in no
// list.
int TContainedAction::Index() const {
  if (!FActionList) return -1;
  auto& L = FActionList->FActions;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : static_cast<int>(It - L.begin());
}

bool TAction::Execute() {
  // A list in either suspended state blocks execution entirely.
  if (FActionList && FActionList->State() != asNormal) return false;
  // Update runs first so OnUpdate can disable the action just before it would run; a disabled
  // action returns false.
  Update();
  if (!FEnabled) return false;
  // A checked item of a group stays checked when run again.
  if (AutoCheck && (!FChecked || FGroupIndex == 0)) SetChecked(!FChecked);
  // The list's OnExecute sees the action after any auto-check toggle. Setting Handled skips the
  // action's own OnExecute, and Execute reports true.
  if (FActionList && FActionList->OnExecute) {
    bool Handled = false;
    FActionList->OnExecute(this, Handled);
    if (Handled) return true;
  }
  return TBasicAction::Execute();
}

bool TAction::Update() {
  if (FActionList && FActionList->State() != asNormal) return false;
  if (FActionList && FActionList->OnUpdate) {
    bool Handled = false;
    FActionList->OnUpdate(this, Handled);
    if (Handled) return true;
  }
  // TBasicAction::Update returns true when OnUpdate exists, so the state is then left to it. Only
  // with no handler at all, and DisableIfNoHandler set, does an action without OnExecute get
  // disabled.
  if (TBasicAction::Update()) return true;
  if (DisableIfNoHandler && !OnExecute) SetEnabled(false);
  return false;
}

void TAction::SetCaption(const std::wstring& Value) {
  // Each setter returns early on an unchanged value, so Change, and with it every client's
  // ActionChanged, runs only on real changes.
  if (Value == FCaption) return;
  FCaption = Value;
  Change();
}

void TAction::SetHint(const std::wstring& Value) {
  if (Value == FHint) return;
  FHint = Value;
  Change();
}

void TAction::SetShortCut(TShortCut Value) {
  if (Value == FShortCut) return;
  FShortCut = Value;
  Change();
}

void TAction::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  // This runs only when checking, only in a positive group and only in a list. Other checked
  // TActions of the same group are unchecked through FChecked directly, not SetChecked, so nothing
  // recurses; each one then notifies its own clients.
  if (Value && FGroupIndex > 0 && FActionList) {
    for (int i = 0; i < FActionList->ActionCount(); ++i) {
      auto* A = dynamic_cast<TAction*>(FActionList->Actions(i));
      if (A && A != this && A->FGroupIndex == FGroupIndex && A->FChecked) {
        A->FChecked = false;
        A->Change();
      }
    }
  }
  // This action's clients are told last, after the group's other members.
  Change();
}

void TAction::SetGroupIndex(int Value) {
  if (Value == FGroupIndex) return;
  FGroupIndex = Value;
  // Joining a group with a checked member: keep one checked.
  if (FChecked && Value > 0) {
    // FChecked is reset first so that SetChecked(true) gets past its unchanged-value guard and
    // unchecks the group's other members.
    FChecked = false;
    SetChecked(true);
  }
  Change();
}

void TAction::SetEnabled(bool Value) {
  // While the list is asSuspendedEnabled every request is forced to true, so nothing can disable
  // an action in that state.
  if (FActionList && FActionList->State() == asSuspendedEnabled) Value = true;
  if (Value == FEnabled) return;
  FEnabled = Value;
  Change();
}

void TAction::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Change();
}

void TAction::SetImageIndex(int Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  Change();
}

bool TAction::HandlesShortCut(TShortCut SC) const {
  // Zero means no shortcut and never matches, even an action whose FShortCut is 0.
  if (SC == 0) return false;
  if (FShortCut == SC) return true;
  return std::find(SecondaryShortCuts.begin(), SecondaryShortCuts.end(), SC) != SecondaryShortCuts.end();
}

void TAction::GetStringProps(TStringProps& Props) {
  // Each entry pairs a name with a getter and a setter capturing this, valid only while the action
  // lives. Category is assigned directly and does not call Change.
  Props.push_back({L"Caption", [this] { return FCaption; }, [this](const std::wstring& V) { SetCaption(V); }});
  Props.push_back({L"Hint", [this] { return FHint; }, [this](const std::wstring& V) { SetHint(V); }});
  Props.push_back({L"Category", [this] { return Category; }, [this](const std::wstring& V) { Category = V; }});
}

// ---------------------------------------------------------------------------------------------
// TCustomActionList
// ---------------------------------------------------------------------------------------------

TCustomActionList::TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {
  // Walks up the owner chain and registers with the first TCustomForm found, remembered in FForm.
  // A list without a form still registers with Application.
  for (TComponent* O = AOwner; O; O = O->Owner())
    if (auto* F = dynamic_cast<TCustomForm*>(O)) {
      FForm = F;
      F->AddActionList(this);
      break;
    }
  Application.RegisterActionList(this);
}

TCustomActionList::~TCustomActionList() {
  BeginDestroy();
  // The list leaves Application and its form before DestroyComponents, so neither can reach it
  // while its actions are destroyed.
  Application.UnregisterActionList(this);
  if (FForm) FForm->RemoveActionList(this);
  // Actions owned by this list go with it (DestroyComponents); the others just leave it.
  DestroyComponents();
  // Actions still listed after DestroyComponents are owned elsewhere. Their FActionList is cleared
  // directly, not through SetActionList, so they never call back into RemoveFromList here.
  auto Left = FActions;
  for (TContainedAction* A : Left) A->FActionList = nullptr;
  FActions.clear();
}

void TCustomActionList::AddToList(TContainedAction* A) {
  if (std::find(FActions.begin(), FActions.end(), A) == FActions.end()) FActions.push_back(A);
}

void TCustomActionList::RemoveFromList(TContainedAction* A) {
  auto It = std::find(FActions.begin(), FActions.end(), A);
  if (It != FActions.end()) FActions.erase(It);
}

TAction* TCustomActionList::AddAction(const std::wstring& ACaption, TNotifyEvent Handler, TShortCut SC) {
  // The action is owned by the list's owner when there is one, so it is freed with that owner
  // rather than with the list.
  auto* A = new TAction(Owner() ? Owner() : this);
  A->SetActionList(this);
  A->SetCaption(ACaption);
  A->SetShortCut(SC);
  A->OnExecute = std::move(Handler);
  return A;
}

void TCustomActionList::SetState(TActionListState Value) {
  if (Value == FState) return;
  FState = Value;
  // Entering asSuspendedEnabled enables every TAction once; SetEnabled then keeps them enabled
  // while the state lasts.
  if (Value == asSuspendedEnabled)
    for (TContainedAction* A : FActions)
      if (auto* T = dynamic_cast<TAction*>(A)) T->SetEnabled(true);
}

bool TCustomActionList::IsShortCut(TShortCut SC) {
  if (FState != asNormal || SC == 0) return false;
  // Iterates over a copy because Execute runs user handlers that may add or remove actions. Only
  // the first action handling SC is tried, and its result is returned even when it is false.
  auto Copy = FActions;
  for (TContainedAction* C : Copy) {
    auto* A = dynamic_cast<TAction*>(C);
    if (!A || !A->HandlesShortCut(SC)) continue;
    // Execute updates first; a disabled action lets the key go on to the control.
    return A->Execute();
  }
  return false;
}

void TCustomActionList::UpdateActions() {
  if (FState != asNormal) return;
  // Works on a copy, and skips any action that an earlier action's OnUpdate removed from the list.
  auto Copy = FActions;
  for (TContainedAction* A : Copy)
    if (std::find(FActions.begin(), FActions.end(), A) != FActions.end()) A->Update();
}

// Field is the client's own action pointer, passed by reference. The client leaves the old action
// and joins the new one, then calls ActionChanged so it shows the new action's state at once.
void TActionClient::LinkAction(TBasicAction*& Field, TBasicAction* Value) {
  if (Value == Field) return;
  if (Field) Field->UnregisterClient(this);
  Field = Value;
  if (Field) {
    Field->RegisterClient(this);
    ActionChanged(Field);
  }
}
