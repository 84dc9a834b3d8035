#pragma once
// The operation confirmation dialog of the main window's panes: the panes' shell-folder models
// get it from here, so that copies, moves, shortcuts and deletions between the panes and inside
// one pane are confirmed in "Operation confirmation". The keys, menus, ribbon and toolbar buttons
// that start those operations are the window's global actions (F5, F6, F8 and their Shift
// variants, Del, Shift+Del), which call the pane-to-pane dispatch.
//
// Plugged in as an extension of the main window: RegisterOperationDispatch, before the window is
// made.
void RegisterOperationDispatch();
