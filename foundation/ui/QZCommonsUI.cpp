// The focus guard, over the control layer.
#include "foundation/ui/QZCommonsUI.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"

bool ControlCanFocus(TWinControl* Control) {
  if (!Control || !Control->CanFocus()) return false;
  TCustomForm* form = GetParentForm(Control);
  return !form || (form->Enabled() && form->Visible());
}
