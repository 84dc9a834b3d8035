#pragma once
// The root of every object of the control layer: TObject, and TComponent with its owner, name and
// the components it owns. Ownership works as in the form designer's world: a component created
// with an owner is deleted by that owner (forms own their controls, the application owns its
// forms), so `new TButton(Form)` is the normal way to make a control and nobody else deletes it.
// A component without owner belongs to whoever created it (a std::unique_ptr, as a rule).
//
// Each component also lists its translatable string properties (TStringProp): what the form
// translation controller reads and writes by name path in place of run-time type information
// (see LangProps.h).
#include <functional>
#include <string>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
  // The class name as the program shows it in logs ("TButton"); set by each class.
  virtual std::wstring ClassName() const { return L"TObject"; }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// One translatable string property of a component: its path relative to the component
// ("Caption", "Font.Name", "Items" for a whole list, "Panels[2].Text" for a collection item).
struct TStringProp {
  std::wstring Path;
  std::function<std::wstring()> Get;
  std::function<void(const std::wstring&)> Set;
  bool IsList = false;  // a string list, read and written as its whole text (CR LF between lines)
  bool InFont = false;  // a property of the component's font object
};
using TStringProps = std::vector<TStringProp>;

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  std::wstring ClassName() const override { return L"TComponent"; }

  TComponent* Owner() const { return FOwner; }
  const std::wstring& Name() const { return FName; }
  void SetName(const std::wstring& Value) { FName = Value; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents[Index]; }
  // Direct owned component by name (case-insensitive), or null.
  TComponent* FindComponent(const std::wstring& AName) const;
  // Moves this component to another owner (null: no owner, the caller then owns it).
  void ChangeOwner(TComponent* NewOwner);
  // Deletes every owned component, last created first.
  void DestroyComponents();
  bool Destroying() const { return FDestroying; }

  // Translatable string properties of this component alone (not of owned components).
  virtual void GetStringProps(TStringProps& Props);

  // Asks to be told (Notification) when AComponent is deleted, for a component referenced but
  // not owned (a control's popup menu, a form's main menu). Works both ways.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  intptr_t Tag = 0;

 protected:
  // Called when a component owned by this one (or by a descendant, for forms) is going away,
  // so that references to it can be dropped.
  virtual void Notification(TComponent* AComponent) { (void)AComponent; }
  void BeginDestroy() { FDestroying = true; }
  // Tells every component that asked for it that this one is going away (idempotent).
  void SendFreeNotifications();

 private:
  void InsertComponent(TComponent* C);
  void RemoveComponent(TComponent* C);
  TComponent* FOwner = nullptr;
  std::wstring FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  bool FDestroying = false;
};
