#pragma once
// The small control makers both compare frames lay themselves out with.
#include <string>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

// A bare panel docked at Align, Size high (top, bottom) or wide (left, right).
inline TPanel* NewPanel(TWinControl* Parent, const wchar_t* Name, TAlign Align, int Size) {
  auto* P = new TPanel(Parent);
  P->SetName(Name);
  P->SetParent(Parent);
  P->SetBevelOuter(bvNone);
  P->SetCaption(L"");
  if (Align == alTop || Align == alBottom) P->SetHeight(Size);
  if (Align == alLeft || Align == alRight) P->SetWidth(Size);
  P->SetAlign(Align);
  return P;
}

// An empty label of a status line, its text centred in height.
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

// A typed path without the blanks around it.
inline std::wstring Trimmed(const std::wstring& S) {
  std::size_t b = 0, e = S.size();
  while (b < e && S[b] <= L' ') ++b;
  while (e > b && S[e - 1] <= L' ') --e;
  return S.substr(b, e - b);
}
