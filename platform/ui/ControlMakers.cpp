/*
 * Builds common controls in code with one fixed sequence of steps. Each maker allocates the
 * control with Owner or, failing that, Parent as its owner. It names the control, sets its parent,
 * and then sets its caption and bounds (or, for panels, the docking size and alignment).
 * NewOKCancel connects two buttons to the form's modal result. ApplyInterfaceFont and
 * NewSharedImageList give a form its settings font and a non-owning wrapper around an existing
 * image list.
 */
#include "platform/ui/ControlMakers.h"

TPanel* NewPanel(TWinControl* Parent, const wchar_t* Name, TAlign Align, int Size, TComponent* Owner) {
  // With no Owner the parent component owns the panel, so the panel is freed along with its
  // parent.
  auto* P = new TPanel(Owner ? Owner : Parent);
  if (Name) P->SetName(Name);
  P->SetParent(Parent);
  P->SetBevelOuter(bvNone);
  P->SetCaption(L"");
  // Size goes only to the dimension that docking leaves free. For example, alTop with Size 30 sets
  // Height 30 and the layout supplies the width, while alClient or alNone ignores Size. It is set
  // before SetAlign so that the layout SetAlign starts sees the given size.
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

namespace {
// A control made by NewX, named and set in its parent, its caption and bounds set after in the
// order a form built by hand sets them.
template <class T>
T* Place(T* C, TWinControl* Parent, const wchar_t* Name, const std::wstring* Caption, int X, int Y, int W, int H) {
  if (Name) C->SetName(Name);
  // The parent comes before caption and bounds, so when the parent already has a window the
  // control's window exists and the later calls apply to it directly.
  C->SetParent(Parent);
  if (Caption) C->SetCaption(*Caption);
  C->SetBounds(X, Y, W, H);
  return C;
}
}  // namespace

TButton* NewButton(TWinControl* Parent, const wchar_t* Name, const std::wstring& Caption, int X, int Y, int W, int H,
                   TComponent* Owner) {
  return Place(new TButton(Owner ? Owner : Parent), Parent, Name, &Caption, X, Y, W, H);
}

TCheckBox* NewCheckBox(TWinControl* Parent, const wchar_t* Name, const std::wstring& Caption, int X, int Y, int W,
                       int H, TComponent* Owner) {
  return Place(new TCheckBox(Owner ? Owner : Parent), Parent, Name, &Caption, X, Y, W, H);
}

TRadioButton* NewRadioButton(TWinControl* Parent, const wchar_t* Name, const std::wstring& Caption, int X, int Y, int W,
                             int H, TComponent* Owner) {
  return Place(new TRadioButton(Owner ? Owner : Parent), Parent, Name, &Caption, X, Y, W, H);
}

TEdit* NewEdit(TWinControl* Parent, const wchar_t* Name, int X, int Y, int W, int H, TComponent* Owner) {
  return Place(new TEdit(Owner ? Owner : Parent), Parent, Name, nullptr, X, Y, W, H);
}

TComboBox* NewComboBox(TWinControl* Parent, const wchar_t* Name, int X, int Y, int W, int H, TComponent* Owner) {
  return Place(new TComboBox(Owner ? Owner : Parent), Parent, Name, nullptr, X, Y, W, H);
}

TOKCancelButtons NewOKCancel(TCustomForm* Form, int X, int Y, std::function<void()> OnOK) {
  // Cancel sits 92 pixels to the right, which is the 84 width plus an 8 gap. X = 100 puts OK at
  // 100 to 184 and Cancel at 192 to 276.
  TOKCancelButtons R{NewButton(Form, L"btnOK", L"&OK", X, Y, 84, 28),
                     NewButton(Form, L"btnCancel", L"&Cancel", X + 92, Y, 84, 28)};
  R.OK->SetDefault(true);
  // OnOK is moved into the handler and runs before the modal result is set. If it throws,
  // SetModalResult is never reached and the form stays open.
  R.OK->OnClick = [Form, OnOK = std::move(OnOK)](TObject*) {
    if (OnOK) OnOK();
    Form->SetModalResult(mrOk);
  };
  R.Cancel->SetCancel(true);
  R.Cancel->ModalResult = mrCancel;
  return R;
}

void ApplyInterfaceFont(TCustomForm* Form, bool UseSystemFont, const std::wstring& Name, int Size) {
  // An empty face name leaves the form's font untouched. A Size of 0 or below changes the face but
  // keeps the current size.
  if (UseSystemFont || Name.empty()) return;
  Form->Font().SetName(Name);
  if (Size > 0) Form->Font().SetSize(Size);
}

std::unique_ptr<TImageList> NewSharedImageList(HIMAGELIST Images) {
  // Without an owner component, the returned unique_ptr alone decides when the list is freed.
  auto L = std::make_unique<TImageList>(nullptr);
  L->ShareImages = true;
  L->SetHandle(Images);
  return L;
}
