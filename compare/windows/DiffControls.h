#pragma once
// The small control makers both compare frames lay themselves out with.
#include <string>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

// The rows of both compare frames' trees, at 96 dpi.
constexpr int kCompareRowHeight = 19;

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

// The path bar above a side: a bold edit (edPathA or edPathB) and a "..." button (btnPathA or
// btnPathB) that runs OnPick.
struct TPathBar {
  TPanel* Panel;
  TButton* Button;
  TEdit* Edit;
};
inline TPathBar NewPathBar(TWinControl* Side, const wchar_t* Name, int Height, bool Left, TNotifyEvent OnPick) {
  TPanel* path = NewPanel(Side, Name, alTop, Height);
  auto* button = new TButton(path);
  button->SetName(Left ? L"btnPathA" : L"btnPathB");
  button->SetParent(path);
  button->SetCaption(L"...");
  button->SetWidth(28);
  button->SetAlign(alRight);
  button->OnClick = std::move(OnPick);
  auto* edit = new TEdit(path);
  edit->SetName(Left ? L"edPathA" : L"edPathB");
  edit->SetParent(path);
  edit->SetAlign(alClient);
  edit->Font().SetName(L"Arial");
  edit->Font().SetStyle(fsBold);
  return {path, button, edit};
}

// A typed path without the blanks around it.
inline std::wstring Trimmed(const std::wstring& S) {
  std::size_t b = 0, e = S.size();
  while (b < e && S[b] <= L' ') ++b;
  while (e > b && S[e - 1] <= L' ') --e;
  return S.substr(b, e - b);
}
