#pragma once
// The show's message trace, a measuring aid: with the environment variable QZ_PAINT_TRACE naming
// a file (a Windows path), every message our windows handle from the main window's show on (for
// at most 3 seconds) is noted with its window, the time it took and how deep it was sent inside
// other messages, and appended to that file when the trace ends, one line per message:
//   <ms since the trace began>\t<ms taken>\t<depth>\t<message>\t<class>\t<name>
// Paints, erases and non-client paints counted per window, and moves after a window's first
// paint, are what the show's cost is made of. Without the variable nothing is noted. Main thread
// only.
void ShowPaintTraceBegin();
// Writes what was noted (the first call only) and stops noting.
void ShowPaintTraceEnd();
