#pragma once
// The least program doing what the start-up benchmark times (floor_startup.cpp): runs its window
// until it is closed.
int RunStartupFloor(const wchar_t* LeftFolder);
