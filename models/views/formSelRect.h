#pragma once
// TSelRectForm: the rubber band of the list views, a half-transparent rectangle in the highlight
// colour over the list that the user drags it across.
//
// It is a layered top-level window without activation that lets the mouse through: layered
// child windows are not drawn everywhere, and the list control keeps the mouse capture while the
// band is dragged, so the band never needs input of its own. It follows its control in screen
// coordinates.
#include <windows.h>

class TWinControl;

class TSelRectForm {
 public:
  TSelRectForm();
  ~TSelRectForm();
  TSelRectForm(const TSelRectForm&) = delete;
  TSelRectForm& operator=(const TSelRectForm&) = delete;

  // Shows the band over Control at R (Control's client coordinates); an empty R shows nothing
  // yet but counts as shown.
  void ShowAt(TWinControl* Control, const RECT& R);
  void Hide();
  bool Visible() const { return FVisible; }
  TWinControl* Control() const { return FControl; }
  RECT BoundsInControl() const { return FRect; }
  HWND Handle() const { return FWnd; }

 private:
  HWND FWnd = nullptr;
  bool FVisible = false;
  TWinControl* FControl = nullptr;
  RECT FRect{0, 0, 0, 0};
};
