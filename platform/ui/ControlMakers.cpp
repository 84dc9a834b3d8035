#include "platform/ui/ControlMakers.h"

TPanel* NewPanel(TWinControl* Parent, const wchar_t* Name, TAlign Align, int Size, TComponent* Owner) {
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

TLabel* NewLabel(TWinControl* Parent, const std::wstring& Caption, int X, int Y, int W, int H, bool AutoSize) {
  auto* L = new TLabel(Parent);
  L->SetParent(Parent);
  L->SetAutoSize(AutoSize);
  L->SetCaption(Caption);
  L->SetBounds(X, Y, W, H);
  return L;
}

TLabel* NewLabel(TWinControl* Parent, const wchar_t* Name, TAlign Align, int Width) {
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
