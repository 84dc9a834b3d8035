#pragma once
// TDirectoryWatch: watches one folder (not its subfolders) for changes of file and folder names,
// attributes, size, last-write time and security, and tells a window about them by posting it a
// message. The waiting is done by a thread of its own; the owner's window receives the message
// in the main thread, so nothing of the owner is touched by the watching thread.
//
// The watch also keeps the names of the entries it was told about (added, removed, modified,
// both names of a rename), so that a refresh can look at just those entries instead of reading
// a big folder again. Whenever the system could not say what changed (its buffer overflowed, the
// watch failed, the folder itself went away) or too many names gathered, the changes count as
// unknown until they are taken: the refresh then reads the whole folder. The system queues the
// changes in the directory handle between two reads, so nothing is lost while the names are
// handed over.
#include <windows.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class TDirectoryWatch {
 public:
  TDirectoryWatch() = default;
  ~TDirectoryWatch() { SetActive(false); }
  TDirectoryWatch(const TDirectoryWatch&) = delete;
  TDirectoryWatch& operator=(const TDirectoryWatch&) = delete;

  // More changed names than this between two refreshes count as unknown.
  static constexpr size_t kMaxNames = 512;

  // The window told about changes and the message it is posted (WParam: the watch generation).
  HWND NotifyWindow = nullptr;
  UINT NotifyMessage = 0;
  // The bytes the system may fill with changes per read (set before the watch starts).
  DWORD BufferSize = 64 * 1024;

  const std::wstring& Directory() const { return FDirectory; }
  // A new folder restarts the watch when it is active.
  void SetDirectory(const std::wstring& Value);
  bool Active() const { return FActive; }
  // False when the folder cannot be watched (the watch then stays inactive).
  bool SetActive(bool Value);
  // Messages of an earlier watch carry an older generation and are to be ignored.
  unsigned Generation() const { return FGeneration; }

  // The changes seen since the last TakeChanges (or the start of the watch): the names of the
  // entries concerned, or Known False when the watch cannot say which entries changed.
  struct TChanges {
    bool Known = true;
    std::vector<std::wstring> Names;
  };
  // Hands the changes over and starts gathering anew.
  TChanges TakeChanges();
  // What TakeChanges would give now, left in place.
  TChanges PeekChanges();
  // Nothing was seen since the last TakeChanges: a notification that arrives now was already
  // handled by the refresh that took its changes.
  bool NothingPending();
  // What was seen so far counts as unknown (a refresh that must read everything takes it).
  void ForgetNames();

 private:
  struct TChangeRead;  // one overlapped read of the changes (DirectoryWatch.cpp)
  void Run(TChangeRead& Read, HANDLE Stop, unsigned Generation);
  // Adds the names of one filled buffer; False when it cannot be read as the system's records.
  bool AddNames(const BYTE* Buffer, DWORD Bytes);
  void MarkUnknown();
  TChanges ChangesLocked() const;  // FLock held
  std::wstring FDirectory;
  bool FActive = false;
  unsigned FGeneration = 0;
  HANDLE FStop = nullptr;
  std::thread FThread;
  std::mutex FLock;  // guards the two fields below
  bool FUnknown = false;
  std::set<std::wstring> FNames;
};
