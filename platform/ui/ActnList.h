#pragma once
// Actions: a command with its caption, hint, shortcut, check state and enabled state, shared by
// the menu items and controls linked to it. OnExecute runs the command; OnUpdate runs at idle
// time to set the state (enabled, checked ...), which the linked clients then show.
//
//   auto* Refresh = new TAction(ActionList1);
//   Refresh->SetCaption(L"Refresh"); Refresh->SetShortCut(TextToShortCut(L"F5"));
//   Refresh->OnExecute = [this](TObject*) { ... };
//   Refresh->OnUpdate = [this](TObject* A) { static_cast<TAction*>(A)->SetEnabled(...); };
//   MenuItem->SetAction(Refresh);
#include <string>
#include <vector>

#include "platform/ui/Component.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"

class TCustomActionList;
class TCustomImageList;
class TCustomForm;

class TBasicAction : public TComponent {
 public:
  explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}
  ~TBasicAction() override;
  std::wstring ClassName() const override { return L"TBasicAction"; }
  // Runs OnExecute; true when something ran.
  virtual bool Execute();
  // Runs OnUpdate; true when something ran.
  virtual bool Update();
  void RegisterClient(TActionClient* Client);
  void UnregisterClient(TActionClient* Client);
  // The control or menu item that runs the action now (set around Execute by clients).
  TComponent* ActionComponent = nullptr;
  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

 protected:
  // Tells every linked client that a property changed.
  void Change();
  std::vector<TActionClient*> FClients;
};

class TContainedAction : public TBasicAction {
 public:
  explicit TContainedAction(TComponent* AOwner);
  ~TContainedAction() override;
  std::wstring ClassName() const override { return L"TContainedAction"; }
  TCustomActionList* ActionList() const { return FActionList; }
  void SetActionList(TCustomActionList* Value);
  int Index() const;
  std::wstring Category;

 protected:
  friend class TCustomActionList;
  TCustomActionList* FActionList = nullptr;
};

class TAction : public TContainedAction {
 public:
  explicit TAction(TComponent* AOwner) : TContainedAction(AOwner) {}
  std::wstring ClassName() const override { return L"TAction"; }
  bool Execute() override;
  bool Update() override;

  const std::wstring& Caption() const { return FCaption; }
  void SetCaption(const std::wstring& Value);
  const std::wstring& Hint() const { return FHint; }
  void SetHint(const std::wstring& Value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  std::vector<TShortCut> SecondaryShortCuts;
  bool Checked() const { return FChecked; }
  // Checking an action of a group (GroupIndex > 0) unchecks the others of its list's group.
  void SetChecked(bool Value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  bool AutoCheck = false;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  // Without OnExecute the action disables itself at update time.
  bool DisableIfNoHandler = true;
  bool HandlesShortCut(TShortCut SC) const;

  void GetStringProps(TStringProps& Props) override;

 private:
  std::wstring FCaption;
  std::wstring FHint;
  TShortCut FShortCut = 0;
  bool FChecked = false;
  int FGroupIndex = 0;
  bool FEnabled = true;
  bool FVisible = true;
  int FImageIndex = -1;
};

enum TActionListState { asNormal, asSuspended, asSuspendedEnabled };
using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;

class TCustomActionList : public TComponent {
 public:
  explicit TCustomActionList(TComponent* AOwner);
  ~TCustomActionList() override;
  std::wstring ClassName() const override { return L"TCustomActionList"; }

  int ActionCount() const { return static_cast<int>(FActions.size()); }
  TContainedAction* Actions(int Index) const { return FActions[Index]; }
  // Makes a new action owned by this list's owner and kept in this list.
  TAction* AddAction(const std::wstring& ACaption, TNotifyEvent OnExecute = nullptr, TShortCut SC = 0);
  TCustomImageList* Images = nullptr;
  TActionListState State() const { return FState; }
  // asSuspended: no shortcuts, no updates; asSuspendedEnabled: the same, every action enabled.
  void SetState(TActionListState Value);

  // Runs the action with this shortcut when it is enabled; true when it ran.
  bool IsShortCut(TShortCut SC);
  // OnUpdate of every action (idle time).
  void UpdateActions();
  // The form that owns this list (directly or through its owners), or null.
  TCustomForm* OwnerForm() const { return FForm; }
  void FormGone() { FForm = nullptr; }

  // Run before an action's own handlers; Handled stops them.
  TActionEvent OnExecute;
  TActionEvent OnUpdate;

 private:
  friend class TContainedAction;
  void AddToList(TContainedAction* A);
  void RemoveFromList(TContainedAction* A);
  std::vector<TContainedAction*> FActions;
  TActionListState FState = asNormal;
  TCustomForm* FForm = nullptr;
};

class TActionList : public TCustomActionList {
 public:
  explicit TActionList(TComponent* AOwner) : TCustomActionList(AOwner) {}
  std::wstring ClassName() const override { return L"TActionList"; }
};
