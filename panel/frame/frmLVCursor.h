#pragma once
// TScreenCursorScope: the screen cursor for the time of one command (the hourglass while a
// command works, the app-start cursor while a copy to the clipboard prepares); the default
// cursor comes back when the scope ends, also when the command raises.
#include "platform/ui/Forms.h"

class TScreenCursorScope {
 public:
  explicit TScreenCursorScope(TCursor Cursor) { Screen.SetCursor(Cursor); }
  ~TScreenCursorScope() { Screen.SetCursor(crDefault); }
  TScreenCursorScope(const TScreenCursorScope&) = delete;
  TScreenCursorScope& operator=(const TScreenCursorScope&) = delete;
};
