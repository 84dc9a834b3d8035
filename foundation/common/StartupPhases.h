#pragma once
// The start-up phase log: with the environment variable QZ_STARTUP_PHASES naming a file, the
// program notes the time of each step of its start (process entry, settings, window, each pane's
// parts, the listings, the first paint) and, at StartupPhasesEnd, appends them to that file, one
// line per step:
//   <ms since the process was created>\t<ms since the previous step>\t<step>
// Without the variable every call returns at once. Main thread only; nothing is noted after the
// end.
void StartupPhase(const wchar_t* Step);
// Writes the steps noted so far (the first call only) and stops noting.
void StartupPhasesEnd();
// True while steps are being noted (the variable is set and the end has not come).
bool StartupPhasesOn();
