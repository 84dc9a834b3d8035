#pragma once
// TTypeNamesAhead: the type names of a listing's first rows, asked of the shell on a thread of
// its own, so that the shell's queries (3-4 ms each under Wine for a type the system does not
// describe, which is asked by item) run while the main thread paints the window's other parts.
//
// The list model asks for one row of each kind (upper-case extension, or "\" for plain folders)
// that its first screen shows and that it has not named yet; the thread answers exactly as the
// model would (by extension where that reads the same, else by the item's own absolute PIDL) and
// the model takes each answer when a row of that kind is first drawn, waiting for it when the
// thread has not got there yet. Nothing of the model and no shell object crosses the thread: each
// question carries its own find data and its own copy of the PIDL, and the thread has its own
// apartment.
//
//   TTypeNamesAhead Ahead(std::move(Asks));   // starts the thread
//   std::wstring Text;
//   if (Ahead.Take(L".DOCX", Text)) ...        // the answer, waited for; false: not asked here
#include <windows.h>
#include <shlobj.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "models/list/KeptThread.h"
#include "platform/rtl/OwnedPIDL.h"

class TTypeNamesAhead {
 public:
  struct TAsk {
    std::wstring Key;           // the model's kind of the item
    WIN32_FIND_DATAW FindData;  // the item's find data
    TAbsolutePIDL QueryPIDL;    // the item's absolute PIDL as the type query takes it
  };
  explicit TTypeNamesAhead(std::vector<TAsk> Asks);
  // Stops after the question being asked and waits for the thread.
  ~TTypeNamesAhead();
  TTypeNamesAhead(const TTypeNamesAhead&) = delete;
  TTypeNamesAhead& operator=(const TTypeNamesAhead&) = delete;

  // The answer for a kind that was asked here, waited for; false when the kind was not asked or
  // the thread could not answer it (the caller then asks itself).
  bool Take(const std::wstring& Key, std::wstring& Text);
  // Whether the kind was asked here.
  bool Asked(const std::wstring& Key) const;
  // The same answer, asked on the calling thread (what the thread does for each question).
  static std::wstring Answer(const TAsk& Ask);

 private:
  void Run();
  std::vector<TAsk> FAsks;
  std::mutex FLock;
  std::condition_variable FAnswered;
  std::map<std::wstring, std::wstring> FAnswers;
  size_t FDone = 0;  // questions answered, in order
  bool FStop = false;
  TKeptThread FThread;  // kept: the listings' readers and sorts use the same threads
};
