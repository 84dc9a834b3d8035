/*
 * Answers a fixed list of type-name questions on one thread, in list order, while callers take
 * each answer by its key. Run stores each answer under the lock and raises FDone, the count
 * answered; Take waits until FDone passes its question's index. A stop, or a thread that cannot
 * start, sets FDone to the full count so no taker waits forever.
 */
#include "models/shellfolder/TypeNamesAhead.h"

#include <objbase.h>

#include <system_error>

#include "foundation/shell/libQZPIDLFcts.h"

TTypeNamesAhead::TTypeNamesAhead(std::vector<TAsk> Asks) : FAsks(std::move(Asks)) {
  if (FAsks.empty()) return;
  try {
    FThread = TKeptThread([this] { Run(); });
  } catch (const std::system_error&) {
    FDone = FAsks.size();  // no thread: every question is left to the askers
  }
}

TTypeNamesAhead::~TTypeNamesAhead() {
  {
    std::lock_guard<std::mutex> L(FLock);
    FStop = true;
  }
  if (FThread.joinable()) FThread.join();
}

std::wstring TTypeNamesAhead::Answer(const TAsk& Ask) {
  std::wstring Text;
  // By extension first; the item's own PIDL is asked only when that gives no answer.
  if (!GetTypeNameByExtension(Ask.FindData, Text, true))
    GetTypeNameOfQueryPIDL(Ask.QueryPIDL.get(), Text, true, Ask.FindData);
  return Text;
}

void TTypeNamesAhead::Run() {
  const HRESULT Com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  for (const TAsk& A : FAsks) {
    {
      std::lock_guard<std::mutex> L(FLock);
      if (FStop) break;
    }
    std::wstring Text = Answer(A);
    {
      std::lock_guard<std::mutex> L(FLock);
      FAnswers.emplace(A.Key, std::move(Text));
      ++FDone;
    }
    FAnswered.notify_all();
  }
  {
    // Whatever is left unanswered is left to the askers.
    std::lock_guard<std::mutex> L(FLock);
    FDone = FAsks.size();
  }
  FAnswered.notify_all();
  if (SUCCEEDED(Com)) CoUninitialize();
}

bool TTypeNamesAhead::Asked(const std::wstring& Key) const {
  for (const TAsk& A : FAsks)
    if (A.Key == Key) return true;
  return false;
}

bool TTypeNamesAhead::Take(const std::wstring& Key, std::wstring& Text) {
  size_t Index = 0;
  while (Index < FAsks.size() && FAsks[Index].Key != Key) ++Index;
  if (Index == FAsks.size()) return false;
  std::unique_lock<std::mutex> L(FLock);
  // Answers arrive in list order, so question 2 waits until FDone reaches 3.
  FAnswered.wait(L, [&] { return FDone > Index; });
  auto It = FAnswers.find(Key);
  // After a stop the index counts as done with nothing stored: false lets the caller ask itself.
  if (It == FAnswers.end()) return false;
  Text = It->second;
  return true;
}
