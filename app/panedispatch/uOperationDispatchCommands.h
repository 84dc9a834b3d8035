#pragma once
// The operation keys of the main window until its full command set arrives: F5 copies and F6
// moves the focused pane's selection to the opposite pane (Shift: into the same pane), F8
// recycles and Shift+F8 deletes it for good, each through the operation confirmation dialog,
// which the panes' shell-folder models get from here. When the pane's folder tree has the focus,
// the folder shown is the source instead of the selection.
//
// Plugged in as an extension of the main window: RegisterOperationDispatch, before the window is
// made.
void RegisterOperationDispatch();
