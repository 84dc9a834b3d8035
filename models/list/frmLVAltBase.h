#pragma once
// TfrmLVAlterBase: a second view of a panel's items (the cover flow), docked under the list.
// The list models push their items, selection, focus and freshly extracted pictures into it; the
// view reports the item it brings to the front and asks to be closed. Several models of one
// panel share the view: the one that refilled it last is its CurrentSource, and only that model
// updates it (the others leave it alone until their next refill).
#include <functional>

#include "models/list/clsQZShellItem.h"
#include "platform/ui/Forms.h"

using TOnFocusedItemChanged = std::function<void(TObject* Sender, int NewFocusedIdx)>;

class TfrmLVAlterBase : public TFrame {
 public:
  explicit TfrmLVAlterBase(TComponent* AOwner) : TFrame(AOwner) {}
  std::wstring ClassName() const override { return L"TfrmLVAlterBase"; }

  TObject* ParentLV() const { return FParentLV; }
  virtual void SetParentLV(TObject* Value) = 0;  // the owning panel controller
  TObject* CurrentSource() const { return FCurrentSource; }
  void SetCurrentSource(TObject* Value) { FCurrentSource = Value; }

  virtual void SetFocusedItem(int ItemIndex) = 0;
  virtual void SetSelectedItem(int ItemIndex, bool Selected) = 0;
  virtual void Clear() = 0;
  virtual void AddItem(PFSItem FSItem) = 0;  // the record stays the model's
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void ThumbGenerated(PFSItem FSItem) = 0;
  virtual void IconGenerated(PFSItem FSItem) = 0;

  TOnFocusedItemChanged OnFocusedItemChanged;  // the view brought another item to the front
  TNotifyEvent OnCloseRequest;                 // the user asked to close the view

 protected:
  TObject* FParentLV = nullptr;
  TObject* FCurrentSource = nullptr;
};
