#pragma once
// The filter actions of the main window: the filter dialog for the focused pane, filled from the
// criteria kept per main pane in the settings, which are stored back on OK; then the pane filters
// its list (Ctrl+F12), or selects or deselects the items that match.
#include "panel/dialogs/frmFilter.h"

class TFrame2;

// Left and Right: the two main panes ("Frame21", "Frame22"); Focused may be either or another
// pane (a search sheet), or null (nothing happens).
void ShowFilterDialog(TFilterUsage Usage, TFrame2* Focused, TFrame2* Left, TFrame2* Right);
// The dialog, made on first use and kept for the run (its rule boxes keep their state).
TfrmFilterSettings* FilterDialog();
