/*
 * Runs the news feed download once, on a thread, behind one shared instance. Execute fetches at
 * most MaxFeedBytes, parses the body and publishes the entries under FCriticalSection. The main
 * thread polls IsFetchCompleted and IsThreadRunning under the same mutex.
 */
#include "app/update/RSSReader.h"

#include "platform/net/HttpClient.h"
#include "platform/rtl/SysUtils.h"

namespace {
// The shared fetcher: set by RSSFetchInstance, cleared by the destructor.
TRSSFeedFetcher* Instance = nullptr;
}

// The URL counts only on the first call; later calls return the existing fetcher.
TRSSFeedFetcher* TRSSFeedFetcher::RSSFetchInstance(const std::string& strUrl) {
  if (!Instance) Instance = new TRSSFeedFetcher(strUrl);
  return Instance;
}

void TRSSFeedFetcher::FreeInstance() { delete Instance; }

// Waits for a running thread before the members it writes are destroyed.
TRSSFeedFetcher::~TRSSFeedFetcher() {
  if (Started() && !Finished()) WaitFor();
  if (Instance == this) Instance = nullptr;
}

void TRSSFeedFetcher::StartFetch() {
  // A second call is a no-op even after the thread has ended, so the feed is fetched at most once.
  if (Started()) return;
  {
    std::lock_guard<std::mutex> L(FCriticalSection);
    // Set before Start, so a poll right after StartFetch already sees the fetch running.
    FIsThreadRunning = true;
  }
  Start();
}

bool TRSSFeedFetcher::IsFetchCompleted() {
  std::lock_guard<std::mutex> L(FCriticalSection);
  return FFetchCompleted;
}

bool TRSSFeedFetcher::IsThreadRunning() {
  std::lock_guard<std::mutex> L(FCriticalSection);
  return FIsThreadRunning;
}

void TRSSFeedFetcher::Execute() {
  TRSSFeedRec List;
  bool Ok = false;
  try {
    THttpRequest R;
    R.Url = UTF8ToString(FUrl);
    R.MaxResponseBytes = MaxFeedBytes;
    // Terminating the thread cancels the request.
    R.Cancelled = [this] { return Terminated(); };
    THttpResponse A = HttpRequest(R);
    Ok = A.Ok() && ParseRSSFeed(A.Body, List);
  } catch (...) {
    Ok = false;
  }
  std::lock_guard<std::mutex> L(FCriticalSection);
  // On failure FFetchCompleted stays false and the list stays empty; the running flag is cleared
  // either way.
  if (Ok) {
    FUpdatedFeedList = std::move(List);
    FFetchCompleted = true;
  }
  FIsThreadRunning = false;
}
