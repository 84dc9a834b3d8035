/* Holds the Wine desktop of a test or run session open, and ends with the session.
 *
 * Wine starts its desktop process (explorer.exe /desktop) for the first program that needs the
 * desktop and ends it about a second after the last such program has gone. The desktop process
 * keeps the standard error of the program that caused its start, so each restart during a test
 * run leaves that test's output pipe open after the test has ended, and CTest waits for it until
 * the test's time-out. Started once per session with no pipes, this program makes the desktop
 * process start with none and stay up until the session ends.
 *
 *   desktop-keeper.exe READY-FILE   (the file is made once the desktop is up) */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
  (void)instance;
  (void)previous;
  (void)show;
  /* Asking for the desktop window connects this thread to the desktop and starts its process. */
  if (!GetDesktopWindow()) return 1;
  if (*command_line) {
    HANDLE ready = CreateFileA(command_line, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  }
  for (;;) Sleep(INFINITE);
}
