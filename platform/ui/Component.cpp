/*
 * Implements the ownership tree and the two-way free-notification links. Construction inserts a
 * component into its owner's list. Destruction marks it as destroying, notifies its linked
 * components, deletes what it owns, and finally unlinks it from its owner, which tells the owner
 * chain.
 */
#include "platform/ui/Component.h"

#include <algorithm>
#include <cwctype>

namespace {
// Compares character by character after towupper, with lengths checked first. "Button1" matches
// "BUTTON1", while "Btn" fails against "Btn1" on length alone.
bool SameName(const std::wstring& A, const std::wstring& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (std::towupper(A[i]) != std::towupper(B[i])) return false;
  return true;
}
}  // namespace

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

// FDestroying is set first so Destroying() is already true during the notifications. Links are cut
// before the children die, and the owner is told last.
TComponent::~TComponent() {
  FDestroying = true;
  SendFreeNotifications();
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* C) {
  FComponents.push_back(C);
  C->FOwner = this;
}

// Tolerates C not being in the list. The loop that follows calls Notification on this component
// and each owner above it up to the root, so a form hears about a control owned by one of its own
// components.
void TComponent::RemoveComponent(TComponent* C) {
  auto it = std::find(FComponents.begin(), FComponents.end(), C);
  if (it != FComponents.end()) FComponents.erase(it);
  C->FOwner = nullptr;
  // Let the owner chain drop references (a form forgets its active control, a menu its item).
  for (TComponent* O = this; O; O = O->FOwner) O->Notification(C);
}

// Leaving the old owner runs RemoveComponent, which notifies that owner's whole chain.
void TComponent::ChangeOwner(TComponent* NewOwner) {
  if (NewOwner == FOwner) return;
  if (FOwner) FOwner->RemoveComponent(this);
  if (NewOwner) NewOwner->InsertComponent(this);
}

// A while loop on back() is used instead of an iterator, because each delete erases its entry from
// FComponents.
void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* C = FComponents.back();
    delete C;  // its destructor removes it from this list
  }
}

// An empty name never matches. Only direct children are searched, and the first match in creation
// order wins.
TComponent* TComponent::FindComponent(const std::wstring& AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* C : FComponents)
    if (SameName(C->FName, AName)) return C;
  return nullptr;
}

void TComponent::GetStringProps(TStringProps& Props) { (void)Props; }

// Ignores null and self. Each side is added only if it is absent, so repeated calls create no
// duplicates.
void TComponent::FreeNotification(TComponent* A) {
  if (!A || A == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), A) == FFreeNotifies.end()) FFreeNotifies.push_back(A);
  if (std::find(A->FFreeNotifies.begin(), A->FFreeNotifies.end(), this) == A->FFreeNotifies.end())
    A->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* A) {
  if (!A) return;
  auto drop = [](std::vector<TComponent*>& V, TComponent* C) {
    auto it = std::find(V.begin(), V.end(), C);
    if (it != V.end()) V.erase(it);
  };
  drop(FFreeNotifies, A);
  drop(A->FFreeNotifies, this);
}

// Each entry is popped, and this component is removed from the other's list before Notification
// runs, so the other's later destruction cannot call back here. Once the list is empty, a second
// call does nothing.
void TComponent::SendFreeNotifications() {
  while (!FFreeNotifies.empty()) {
    TComponent* Other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    auto it = std::find(Other->FFreeNotifies.begin(), Other->FFreeNotifies.end(), this);
    if (it != Other->FFreeNotifies.end()) Other->FFreeNotifies.erase(it);
    Other->Notification(this);
  }
}
