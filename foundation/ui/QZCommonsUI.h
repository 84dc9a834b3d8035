#pragma once
// The focus guard that code runs before it moves the focus, over the control layer.

class TWinControl;

// The control's CanFocus and, outside the design environment, its form enabled and visible.
// Call before every focus change made by code. (User-interface thread.)
bool ControlCanFocus(TWinControl* Control);
