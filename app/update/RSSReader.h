#pragma once
// The maker's news feed (RSS 2.0): fetched once per run on a thread of its own, parsed into
// entries that the main window's idle work turns into its news menus.
//
//   TRSSFeedFetcher* F = TRSSFeedFetcher::RSSFetchInstance(Url);   // shared; later URLs ignored
//   if (!F->IsFetchCompleted()) F->StartFetch();                    // runs once per program run
//   else for (const auto& E : F->FeedItems()) ...
//
// A failed download or a feed that cannot be read (not UTF-8, not well-formed, too large) never
// completes: the menus stay empty and nothing is shown.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"

struct TRSSFeedEntryRec {
  std::string Title, Link, PubDate;  // UTF-8
};
using TRSSFeedRec = std::vector<TRSSFeedEntryRec>;

// channel/item/title, link, pubDate below the document element, in feed order. False when the
// text is not UTF-8 or not well-formed XML (Entries is then left empty). No Windows.
bool ParseRSSFeed(std::string_view Xml, TRSSFeedRec& Entries);

class TRSSFeedFetcher : public TThread {
 public:
  static TRSSFeedFetcher* RSSFetchInstance(const std::string& strUrl);
  // Frees the shared instance (waits for its thread): at program end, and between tests.
  static void FreeInstance();
  ~TRSSFeedFetcher() override;
  void StartFetch();
  bool IsFetchCompleted();
  bool IsThreadRunning();
  // Read by the main thread only after IsFetchCompleted returned true.
  const TRSSFeedRec& FeedItems() const { return FUpdatedFeedList; }
  // The largest feed read (a larger answer is dropped).
  static constexpr std::uint64_t MaxFeedBytes = 2u << 20;

 protected:
  void Execute() override;

 private:
  explicit TRSSFeedFetcher(const std::string& Url) : FUrl(Url) {}
  std::string FUrl;
  TRSSFeedRec FUpdatedFeedList;
  std::mutex FCriticalSection;
  bool FFetchCompleted = false;
  bool FIsThreadRunning = false;
};
