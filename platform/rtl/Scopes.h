#pragma once
// Scopes that undo at their end what they did at their start, also when the scope is left by an
// exception: TUpdateScope pairs BeginUpdate and EndUpdate of anything that has them (lists,
// string lists, model views, controls), TCursorScope sets a cursor for the time of a command.
#include <windows.h>

#include <type_traits>
#include <utility>

// BeginUpdate now, EndUpdate at the end of the scope; a null target is no update.
template <class T>
class TUpdateScope {
 public:
  explicit TUpdateScope(T* Target) : FTarget(Target) {
    if (FTarget) FTarget->BeginUpdate();
  }
  ~TUpdateScope() {
    if (FTarget) FTarget->EndUpdate();
  }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

 private:
  T* FTarget;
};

// The system's cursor as a cursor target: what the mouse shows now, over any window.
struct TSystemCursor {
  HCURSOR Cursor() const { return ::GetCursor(); }
  void SetCursor(HCURSOR C) const { ::SetCursor(C); }
};
inline TSystemCursor SystemCursor;

// Sets the cursor of Target (anything with Cursor() and SetCursor(), such as the application's
// screen or TSystemCursor) for the time of a scope. At its end the cursor given as Restore comes
// back, or, without one, the cursor Target had before.
template <class TTarget>
class TCursorScope {
 public:
  using TValue = std::remove_cvref_t<decltype(std::declval<const TTarget&>().Cursor())>;
  TCursorScope(TTarget& Target, TValue Cursor) : TCursorScope(Target, Cursor, Target.Cursor()) {}
  TCursorScope(TTarget& Target, TValue Cursor, TValue Restore) : FTarget(Target), FRestore(Restore) {
    FTarget.SetCursor(Cursor);
  }
  ~TCursorScope() { FTarget.SetCursor(FRestore); }
  TCursorScope(const TCursorScope&) = delete;
  TCursorScope& operator=(const TCursorScope&) = delete;

 private:
  TTarget& FTarget;
  TValue FRestore;
};
