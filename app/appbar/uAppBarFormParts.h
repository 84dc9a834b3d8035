#pragma once
// The controls of the launcher bar's dialogs are laid out in code: each one named, put on its
// parent and placed in one call.
#include "platform/ui/StdCtrls.h"

template <class T>
T* NewChild(TComponent* Owner, TWinControl* Parent, const wchar_t* Name, int X, int Y, int W, int H) {
  auto* C = new T(Owner);
  if (Name && *Name) C->SetName(Name);
  C->SetParent(Parent);
  C->SetBounds(X, Y, W, H);
  return C;
}

inline TButton* NewButton(TComponent* Owner, TWinControl* Parent, const wchar_t* Name, const wchar_t* Caption,
                          const wchar_t* Hint, int X, int Y, int W, int H) {
  auto* B = NewChild<TButton>(Owner, Parent, Name, X, Y, W, H);
  B->SetCaption(Caption);
  B->SetHint(Hint);
  B->SetShowHint(true);
  return B;
}
