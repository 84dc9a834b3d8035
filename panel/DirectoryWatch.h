#pragma once
// TDirectoryWatch: watches one folder (not its subfolders) for changes of file and folder names,
// attributes, size, last-write time and security, and tells a window about them by posting it a
// message. The waiting is done by a thread of its own; the owner's window receives the message
// in the main thread, so nothing of the owner is touched by the watching thread.
#include <windows.h>

#include <string>
#include <thread>

class TDirectoryWatch {
 public:
  TDirectoryWatch() = default;
  ~TDirectoryWatch() { SetActive(false); }
  TDirectoryWatch(const TDirectoryWatch&) = delete;
  TDirectoryWatch& operator=(const TDirectoryWatch&) = delete;

  // The window told about changes and the message it is posted (WParam: the watch generation).
  HWND NotifyWindow = nullptr;
  UINT NotifyMessage = 0;

  const std::wstring& Directory() const { return FDirectory; }
  // A new folder restarts the watch when it is active.
  void SetDirectory(const std::wstring& Value);
  bool Active() const { return FActive; }
  // False when the folder cannot be watched (the watch then stays inactive).
  bool SetActive(bool Value);
  // Messages of an earlier watch carry an older generation and are to be ignored.
  unsigned Generation() const { return FGeneration; }

 private:
  void Run(HANDLE Change, HANDLE Stop, unsigned Generation);
  std::wstring FDirectory;
  bool FActive = false;
  unsigned FGeneration = 0;
  HANDLE FStop = nullptr;
  std::thread FThread;
};
