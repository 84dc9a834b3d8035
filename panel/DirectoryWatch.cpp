/*
 * Watches one directory on a background thread for name, attribute, size, write-time and security
 * changes. Each notification posts NotifyMessage to NotifyWindow with the watch's generation as
 * wParam. Activation opens the change handle and a manual-reset stop event, then starts the
 * thread. Deactivation signals the event, joins the thread and closes the event.
 */
#include "panel/DirectoryWatch.h"

namespace {
constexpr DWORD kWatchFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                               FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                               FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SECURITY;
}

void TDirectoryWatch::SetDirectory(const std::wstring& Value) {
  if (Value == FDirectory) return;
  const bool WasActive = FActive;
  SetActive(false);
  FDirectory = Value;
  // An active watch is restarted so that it follows the new path.
  if (WasActive) SetActive(true);
}

// Returns false only when activation fails because the directory is empty or cannot be watched;
// the watch then stays inactive.
bool TDirectoryWatch::SetActive(bool Value) {
  if (Value == FActive) return true;
  if (!Value) {
    SetEvent(FStop);
    if (FThread.joinable()) FThread.join();
    CloseHandle(FStop);
    FStop = nullptr;
    FActive = false;
    return true;
  }
  if (FDirectory.empty()) return false;
  HANDLE Change = FindFirstChangeNotificationW(FDirectory.c_str(), FALSE, kWatchFilter);
  if (Change == INVALID_HANDLE_VALUE) return false;
  FStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Each start gets a new generation, so the receiver can tell messages from an older watch apart.
  ++FGeneration;
  FThread = std::thread(&TDirectoryWatch::Run, this, Change, FStop, FGeneration);
  FActive = true;
  return true;
}

void TDirectoryWatch::Run(HANDLE Change, HANDLE Stop, unsigned Generation) {
  HANDLE Handles[2] = {Stop, Change};
  const HWND Wnd = NotifyWindow;
  const UINT Msg = NotifyMessage;
  for (;;) {
    DWORD R = WaitForMultipleObjects(2, Handles, FALSE, INFINITE);
    // Stop comes first, so it wins when both handles are signalled. Any other result, including
    // failure, ends the loop, and the thread closes the change handle itself.
    if (R != WAIT_OBJECT_0 + 1) break;
    if (Wnd) PostMessageW(Wnd, Msg, Generation, 0);
    if (!FindNextChangeNotification(Change)) break;
  }
  FindCloseChangeNotification(Change);
}
