#pragma once
// The small control makers both compare frames lay themselves out with.
#include <string>

#include "platform/ui/ControlMakers.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

// The rows of both compare frames' trees, at 96 dpi.
constexpr int kCompareRowHeight = 19;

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
