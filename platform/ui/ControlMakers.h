#pragma once
// The small makers that windows built in code lay themselves out with: a bare docked panel, the
// two kinds of label (a fixed box at a place, a status-line label docked beside others), buttons,
// check boxes, radio buttons, edits and combo boxes at a place, the OK/Cancel pair of a dialog,
// and the interface font and shared system image list that windows take from the settings.
// One copy, so that the windows that share a look make their controls the same way.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"

// A borderless panel without caption docked in Parent at Align, Size high (top, bottom) or wide
// (left, right); Size 0 keeps the panel's default. Named when Name is given; owned by Owner when
// one is given, else by Parent.
TPanel* NewPanel(TWinControl* Parent, const wchar_t* Name, TAlign Align, int Size = 0, TComponent* Owner = nullptr);

// A label at X, Y in a box W wide and H high. With AutoSize the box follows its text whenever the
// text changes (the box given holds until then).
TLabel* NewLabel(TWinControl* Parent, const std::wstring& Caption, int X, int Y, int W, int H = 18,
                 bool AutoSize = false);

// An empty label of a status line, Width wide, docked at Align, its text centred in height.
TLabel* NewLabel(TWinControl* Parent, const wchar_t* Name, TAlign Align, int Width);

// The makers below put a control at X, Y in a box W wide and H high in Parent. It is named when
// Name is given (not nullptr) and owned by Owner when one is given, else by Parent.

TButton* NewButton(TWinControl* Parent, const wchar_t* Name, const std::wstring& Caption, int X, int Y, int W,
                   int H = 26, TComponent* Owner = nullptr);

TCheckBox* NewCheckBox(TWinControl* Parent, const wchar_t* Name, const std::wstring& Caption, int X, int Y, int W,
                       int H = 20, TComponent* Owner = nullptr);

TRadioButton* NewRadioButton(TWinControl* Parent, const wchar_t* Name, const std::wstring& Caption, int X, int Y, int W,
                             int H = 20, TComponent* Owner = nullptr);

TEdit* NewEdit(TWinControl* Parent, const wchar_t* Name, int X, int Y, int W, int H = 22, TComponent* Owner = nullptr);

TComboBox* NewComboBox(TWinControl* Parent, const wchar_t* Name, int X, int Y, int W, int H = 22,
                       TComponent* Owner = nullptr);

// The "&OK" and "&Cancel" buttons of a dialog, 84 by 28 and 8 apart from X, Y in the form: OK is
// the default button (Return) and runs OnOK before it closes the form with mrOk; Cancel (Escape)
// closes it with mrCancel.
struct TOKCancelButtons {
  TButton* OK;
  TButton* Cancel;
};
TOKCancelButtons NewOKCancel(TCustomForm* Form, int X, int Y, std::function<void()> OnOK);

// Gives a form the interface font of the settings: the face Name (and Size, when above 0), unless
// the system's font is to be used or no face is named.
void ApplyInterfaceFont(TCustomForm* Form, bool UseSystemFont, const std::wstring& Name, int Size);

// An image list over a list that lives elsewhere (the system's): never destroyed with it.
std::unique_ptr<TImageList> NewSharedImageList(HIMAGELIST Images);
