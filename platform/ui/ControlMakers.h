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
TPanel* NewPanel(TWinControl* Parent, const wchar_t* Name, TAlign Align, int Size = 0, TComponent* Owner = nullptr);

// A label at X, Y in a box W wide and H high. With AutoSize the box follows its text whenever the
// text changes (the box given holds until then).
TLabel* NewLabel(TWinControl* Parent, const std::wstring& Caption, int X, int Y, int W, int H = 18,
                 bool AutoSize = false);

// An empty label of a status line, Width wide, docked at Align, its text centred in height.
TLabel* NewLabel(TWinControl* Parent, const wchar_t* Name, TAlign Align, int Width);
