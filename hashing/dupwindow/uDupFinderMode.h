#pragma once
// The "-QZDupFinder" mode's run: the duplicate finder's window until it is closed. Kept apart from
// the window's header so that the program's entry needs none of the engine's declarations.
int RunDupFinderWindow();
