#pragma once
// The small makers that windows built in code lay themselves out with: a bare docked panel and
// the two kinds of label (a fixed box at a place, a status-line label docked beside others).
// One copy, so that the windows that share a look make their controls the same way.
#include <string>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

// A borderless panel without caption docked in Parent at Align, Size high (top, bottom) or wide
// (left, right); Size 0 keeps the panel's default. Named when Name is given; owned by Owner when
// one is given, else by Parent.
inline TPanel* NewPanel(TWinControl* Parent, const wchar_t* Name, TAlign Align, int Size = 0,
                        TComponent* Owner = nullptr) {
  auto* P = new TPanel(Owner ? Owner : Parent);
  if (Name) P->SetName(Name);
  P->SetParent(Parent);
  P->SetBevelOuter(bvNone);
  P->SetCaption(L"");
  if (Size && (Align == alTop || Align == alBottom)) P->SetHeight(Size);
  if (Size && (Align == alLeft || Align == alRight)) P->SetWidth(Size);
  P->SetAlign(Align);
  return P;
}

// A label at X, Y in a box W wide and H high. With AutoSize the box follows its text whenever the
// text changes (the box given holds until then).
inline TLabel* NewLabel(TWinControl* Parent, const std::wstring& Caption, int X, int Y, int W, int H = 18,
                        bool AutoSize = false) {
  auto* L = new TLabel(Parent);
  L->SetParent(Parent);
  L->SetAutoSize(AutoSize);
  L->SetCaption(Caption);
  L->SetBounds(X, Y, W, H);
  return L;
}

// An empty label of a status line, Width wide, docked at Align, its text centred in height.
inline TLabel* NewLabel(TWinControl* Parent, const wchar_t* Name, TAlign Align, int Width) {
  auto* L = new TLabel(Parent);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetAutoSize(false);
  L->SetWidth(Width);
  L->SetLayout(tlCenter);
  L->SetAlign(Align);
  L->SetCaption(L"");
  return L;
}
